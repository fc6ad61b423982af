#pragma once

#include "PFXEmitter.h"
#include "containers/TagContainer.h"
#include "particles/PFXEmitterSpec.h"
#include "spec/SpecReference.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PFXManager;
class SPVariableGroup;
class W2AttachmentPoint;
class W2AttachmentPointSnapshot;
class W2RenderWorld;

// An emitter's attachment over a render point: the point lives on the
// world's thread, the emitter reads it on the physics thread, so it reads a
// snapshot of the point, which outlives the point (a point gone reads as no
// transform, and the emitter stays where it was).
class PFXPointAttachment final : public PFXAttachment
{
public:
    // World thread (the point's).
    PFXPointAttachment(W2AttachmentPoint& point, W2RenderWorld* world);
    ~PFXPointAttachment() override;
    PFXPointAttachment(const PFXPointAttachment&) = delete;
    PFXPointAttachment& operator=(const PFXPointAttachment&) = delete;

    // False once the point is gone (from the capture after it went).
    bool GetTransform(uint32_t renderFrame, WorldCoordinate& position, Zel::Quaternion& orientation,
                      bool& visible) override;

private:
    W2AttachmentPointSnapshot* m_snapshot;
};

// The particle-effect specs of one object spec: its configuration's effect
// containers ("smoke0", then "smoke1", "smoke2" and on while the next name is
// there) registered once in the process-wide registry, each under a new id.
// Before a container is read its three collision tags are set, true for a
// vehicle and false for any other object; the stored configuration is left
// as it is (a copy is read). A container without tags registers nothing but
// still moves the name on. The specs leave the registry with this object.
//
// Filled while the spec initialises, read-only afterwards.
class PFXObjectEffectSpecs
{
public:
    PFXObjectEffectSpecs() = default;
    ~PFXObjectEffectSpecs() { Clear(); }
    PFXObjectEffectSpecs(const PFXObjectEffectSpecs&) = delete;
    PFXObjectEffectSpecs& operator=(const PFXObjectEffectSpecs&) = delete;

    // Registers the configuration's effects (after clearing any before);
    // the asset is the spec whose files the effects read.
    void Register(const TagContainer& config, const SpecReference& asset, bool vehicle);
    // Registers a spec made in code under a new id, kept apart from the
    // configuration's and removed with them; the id.
    uint64_t Keep(CXAutoReference<PFXEmitterSpec> spec);
    // Removes every registered spec; emitters made from one keep it.
    void Clear();
    const std::vector<uint64_t>& GetIds() const { return m_ids; }

private:
    std::vector<uint64_t> m_ids;
    std::vector<uint64_t> m_kept;
};

// The emitters of one object in one world's particle manager. Starting
// posts one create command a spec, at the point the spec names (found by the
// lookup) or, when the object has no point of that name, at its own point;
// stopping posts their destruction. The variables the emitters read are
// shared with the manager's thread, which lets go of them after it has run
// every command posted before the stop, so an object may go at once.
//
// World thread only; the manager outlives the object's emitters.
class PFXObjectEmitters
{
public:
    // The object's point of a name, null when it has none.
    using PointLookup = std::function<W2AttachmentPoint*(const Zel::PString& name)>;

    PFXObjectEmitters() = default;
    ~PFXObjectEmitters() { Stop(); }
    PFXObjectEmitters(const PFXObjectEmitters&) = delete;
    PFXObjectEmitters& operator=(const PFXObjectEmitters&) = delete;

    // Posts the specs' emitters (stopping any before); a spec that is no
    // longer registered makes none. The owner id is the object's physics
    // id, so its particles do not collide with the object. The number posted.
    size_t Start(PFXManager& manager, W2RenderWorld* world, const std::vector<uint64_t>& specIds,
                 W2AttachmentPoint& ownPoint, const PointLookup& findPoint,
                 std::shared_ptr<SPVariableGroup> variables, uint64_t ownerId);
    // One more emitter of a spec at a point, after a start; false when
    // not started or the spec is not registered.
    bool Add(uint64_t specId, W2AttachmentPoint& point);
    void Stop();
    void SetEnabled(bool enabled);
    // Emitter number index (in the order posted) on or off; false for a
    // number not below the count or when not started.
    bool SetEnabledAt(size_t index, bool enabled);

    // The emitters' keys in the manager, in the order they were posted.
    const std::vector<uint64_t>& GetKeys() const { return m_keys; }

private:
    PFXManager* m_manager = nullptr;
    W2RenderWorld* m_world = nullptr;
    uint64_t m_ownerId = 0;
    std::shared_ptr<SPVariableGroup> m_variables;
    std::vector<uint64_t> m_keys;
};
