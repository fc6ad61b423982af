#pragma once

#include "MapObjectSpecRules.h"
#include "PFXObjectEffects.h"
#include "kinds/SoundSpecs.h"
#include "kinds/SpecKinds.h"
#include "objects/MapKindSpec.h"
#include "spec/MeshObjectSpecMixin.h"

#include <mutex>

// The spec of plain scenery assets: a mesh spec (mesh table, precache) with
// the map-object flag word and the placement rules of its configuration.
// Its objects are stubs when the spec is simple, full map objects otherwise.
class MapObjectAssetSpec final : public MapObjectSpec, public MeshObjectSpecMixin, public MapKindSpec
{
public:
    MapObjectAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    void Init() override;
    bool LinkSpecs() override;
    // Without a script of its own the asset runs the core "MapObject" class
    // only when it has a smoke emitter or an interior; other scenery has no
    // class (and so no per-session profile data).
    void SetDefaultScript() override;
    void PrecacheNow() override { PrecacheNowLogged(); }
    // An asset older than 3.0 without "mesh-table" (its night mode not
    // "none"): with a "night" text n, "default" and "night" (the mesh
    // "n/n.im", detail level 0); without one, a warning "missing 'night'
    // tag" and "default" alone.
    void LoadDefaultMeshes() override;
    bool PrecacheKindData(MeshPrecacheSubject&) override { return PrecacheMapObjectData(); }
    HolvarBaseSpec& GetBaseSpec() override { return *this; }
    MapKindBase* ConstructObject(MapKindWorld* world) override;

    const MapObjectPlacement& GetPlacement() const { return m_placement; }
    // Its particle effects and sound script are every kind's (MapKindSpec).
    using MapKindSpec::GetEmitterSpecIds;
    using MapKindSpec::GetSoundScript;
    bool IsSimple() const;
    // The asset names a script of its own ("script"), and an interior.
    bool SuppliesOwnScript() const;
    bool HasInterior() const;
    // The "interior" asset's spec once LinkSpecs found it to be an interior
    // (null otherwise). Finding it makes the spec's objects camera targets
    // that take clicks and have an interior (bits 35, 11 and 36).
    SpecReference GetInteriorSpec() const;
    static constexpr int kBitCameraTarget = 35, kBitHasInterior = 36;

    using MapObjectSpec::GetKUID;

private:
    // Links the "interior" asset's spec; a tag naming none, or an asset of
    // another kind, links nothing.
    void LinkInterior();

    MapObjectPlacement m_placement;
    // Replaced under the lock: a spec may be linked again while others read it.
    mutable std::mutex m_interiorLock;
    SpecReference m_interior;
};

class SpecsManager;

// Start-up: the factory of "scenery" assets, ahead of the kinds' own: scenery
// with a "trackside" tag stands on the track (the kinds' trackside spec),
// other scenery gets this mesh spec, so its objects can show their meshes.
void RegisterMapObjectSpecFactories(SpecsManager& manager);
