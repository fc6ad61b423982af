#pragma once

#include "factories/WorldItemKinds.h"

// The world-item services of the kinds built here: trackside objects,
// detectors and insulators (class "tsO2", and the track marks and triggers of
// older lists) are made for the world's MapKindWorld from their asset's spec,
// or as plain trackside objects without one; signals ("sgOb"), junction
// levers ("jnOb"), level crossings ("obCr") and turntables ("ttOb") from
// their asset's spec when it is of their kind; placed cameras ("cmOb") with
// their marker asset's spec when it is installed, without it otherwise, their
// look-at point the record's target. Every other kind goes to the
// services this one wraps. Install it where the world's services are
// installed, wrapping the track's.
class MapKindItemServices : public WorldItemKindServices
{
public:
    explicit MapKindItemServices(WorldItemKindServices* inner = nullptr) : m_inner(inner) {}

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
};
