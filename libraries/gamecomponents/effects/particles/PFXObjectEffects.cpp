/*
 * Turns the effect containers of an object's configuration into registered specs, and registered
 * specs into emitters by posting commands to a particle manager. Specs are shared by id through
 * the process-wide registry, while each started object holds the keys of its own emitters. Start
 * has to come before Add and the enable calls, and Stop drops the keys and the manager, so later
 * calls do nothing until the next Start.
 */
#include "PFXObjectEffects.h"

#include "PFXEmitterRegistry.h"
#include "PFXManager.h"
#include "kuid/NewUniqueID.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "variables/SPVariable.h"

#include <cstdio>

PFXPointAttachment::PFXPointAttachment(W2AttachmentPoint& point, W2RenderWorld* world)
    : m_snapshot(point.CreateSnapshot(world))
{
}

PFXPointAttachment::~PFXPointAttachment()
{
    m_snapshot->Destroy();
}

bool PFXPointAttachment::GetTransform(uint32_t renderFrame, WorldCoordinate& position, Zel::Quaternion& orientation,
                                      bool& visible)
{
    const W2AttachmentPointSnapshot::State state = m_snapshot->Read(renderFrame);
    // The outputs are left unwritten here, so a caller must not read them after false.
    if (state.noPoint)
        return false;
    position = WorldCoordinate(state.originCell.x, state.originCell.y, state.worldPosition.x, state.worldPosition.y,
                               state.worldPosition.z, false);
    orientation = state.worldOrientation;
    // A hidden point still gives its transform and true; only this output tells it from a shown
    // one.
    visible = state.shown;
    return true;
}

void PFXObjectEffectSpecs::Register(const TagContainer& config, const SpecReference& asset, bool vehicle)
{
    Clear();
    char name[32] = "smoke0";
    // The name tested runs one behind n: the first pass tests smoke0 with n at 1, and its end
    // writes smoke1. A gap ends the scan, so with smoke0, smoke1 and smoke3 the last is not
    // registered.
    for (int n = 1; config.HasTag(TagContainer::MakeTagName(name)); ++n) {
        const TagContainer stored = config.GetSoup(TagContainer::MakeTagName(name));
        if (stored.GetTagCount() != 0) {
            TagContainer effect = TagContainer::MakeNew();
            effect.CopyFrom(stored);
            for (const char* tag : {"ground-collision", "collision-dynamic", "collision-static"})
                effect.SetBool(TagContainer::MakeTagName(tag), vehicle);
            const uint64_t id = NewUniqueID();
            // The id is kept only if the registry took the spec, so GetIds lists no effect that
            // failed.
            if (PFXManagerStatic::Get().CreateEmitterSpec(id, effect, asset))
                m_ids.push_back(id);
        }
        std::snprintf(name, sizeof name, "smoke%d", n);
    }
}

uint64_t PFXObjectEffectSpecs::Keep(CXAutoReference<PFXEmitterSpec> spec)
{
    // A null spec registers nothing and gives 0 in place of an id.
    if (!spec.Get())
        return 0;
    const uint64_t id = NewUniqueID();
    PFXManagerStatic::Get().RegisterEmitterSpec(id, std::move(spec));
    m_kept.push_back(id);
    return id;
}

void PFXObjectEffectSpecs::Clear()
{
    for (const std::vector<uint64_t>* ids : {&m_ids, &m_kept})
        for (const uint64_t id : *ids)
            PFXManagerStatic::Get().RemoveEmitterSpec(id);
    // Emptying both lists lets Clear run again, as Register and the destructor do, without
    // removing an id twice.
    m_ids.clear();
    m_kept.clear();
}

size_t PFXObjectEmitters::Start(PFXManager& manager, W2RenderWorld* world, const std::vector<uint64_t>& specIds,
                                W2AttachmentPoint& ownPoint, const PointLookup& findPoint,
                                std::shared_ptr<SPVariableGroup> variables, uint64_t ownerId)
{
    // Must come before m_manager is replaced, since the old keys belong to the old manager.
    Stop();
    m_manager = &manager;
    m_world = world;
    m_ownerId = ownerId;
    m_variables = std::move(variables);
    for (const uint64_t specId : specIds) {
        const CXAutoReference<PFXEmitterSpec> spec = PFXManagerStatic::Get().FindEmitterSpec(specId);
        // A skipped spec leaves no key, so emitter numbers can differ from positions in specIds:
        // with the second of three specs gone, number 1 is the third spec's emitter.
        if (!spec.Get())
            continue;
        W2AttachmentPoint* point = findPoint && spec->attachment.Length() != 0 ? findPoint(spec->attachment) : nullptr;
        Add(specId, point ? *point : ownPoint);
    }
    return m_keys.size();
}

bool PFXObjectEmitters::Add(uint64_t specId, W2AttachmentPoint& point)
{
    if (!m_manager || !PFXManagerStatic::Get().FindEmitterSpec(specId).Get())
        return false;
    const uint64_t key = NewUniqueID();
    // The command carries a bare pointer to the variables, so m_variables has to hold them until
    // Stop. The key is recorded only once the post succeeds.
    if (!m_manager->PostCreateEmitter(key, specId, std::make_unique<PFXPointAttachment>(point, m_world),
                                      m_variables.get(), m_ownerId))
        return false;
    m_keys.push_back(key);
    return true;
}

void PFXObjectEmitters::Stop()
{
    if (!m_manager)
        return;
    // These go in ahead of the command that holds the variables, so the emitters are destroyed
    // before that hold ends.
    for (const uint64_t key : m_keys)
        m_manager->PostDestroyEmitter(key);
    m_keys.clear();
    // The last hold on the variables goes on the manager's thread, after the
    // commands that may still read them.
    if (m_variables) {
        std::shared_ptr<SPVariableGroup> variables = std::move(m_variables);
        m_manager->Post([variables] {});
    }
    m_variables.reset();
    m_manager = nullptr;
    m_world = nullptr;
}

bool PFXObjectEmitters::SetEnabledAt(size_t index, bool enabled)
{
    if (!m_manager || index >= m_keys.size())
        return false;
    m_manager->PostSetEmitterEnabled(m_keys[index], enabled);
    return true;
}

void PFXObjectEmitters::SetEnabled(bool enabled)
{
    if (!m_manager)
        return;
    for (const uint64_t key : m_keys)
        m_manager->PostSetEmitterEnabled(key, enabled);
}
