#pragma once

#include "factories/WorldItemKinds.h"
#include "spec/SpecReference.h"

#include <functional>

// The world-item services of map objects: "mobs" records become stubs and
// "mOBJ" records full map objects of their scenery spec, for the world's
// MapKindWorld (or none); an object whose asset is missing or simple, or that
// a list cannot make whole, is replaced by a stub that keeps its KUID,
// placement and layer.
// Every other kind goes to the services this one wraps. Install it where the
// world's services are installed, wrapping the kinds'.
class MapObjectItemServices : public WorldItemKindServices
{
public:
    // The spec of a "mOBJ" record's asset (null when missing or not scenery).
    using SpecLookup = std::function<SpecReference(const KUID&)>;

    explicit MapObjectItemServices(WorldItemKindServices* inner = nullptr) : m_inner(inner) {}
    // The asset database's scenery spec of the KUID.
    static SpecReference FindSceneryDefault(const KUID& kuid);
    // Tests look specs up without a database.
    void SetSpecLookup(SpecLookup lookup) { m_findSpec = std::move(lookup); }

    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                             uint32_t cameraMode) override;
    bool HasSpec(WorldListItem* item) override;
    bool ShouldBecomeStub(WorldListItem* item) override;
    WorldListItem* MakeStubFrom(W2WorldState* world, const KUID& kuid, WorldListItem* failed) override;
    void ClearFlags(WorldListItem* item, uint32_t mask) override;
    void OnLoaded(WorldListItem* item) override;
    void SetPosition(WorldListItem* item, const WorldCoordinate& position) override;
    void SetRotation(WorldListItem* item, float heading, bool fine) override;
    void SetPositionAndRotation(WorldListItem* item, const WorldCoordinate& position, float heading) override;
    void SetName(WorldListItem* item, const CXString& name) override;
    void SetTrackpos(WorldListItem* item, const WorldTrackposRecord& trackpos) override;
    void SetTarget(WorldListItem* item, const WorldCoordinate& target) override;
    void SetTriggerRadius(WorldListItem* item, float radius, int32_t mode) override;
    bool StretchLength(W2WorldState* world, int32_t stretchId, float& length) override;

private:
    WorldItemKindServices* m_inner;
    SpecLookup m_findSpec = &MapObjectItemServices::FindSceneryDefault;
};
