#pragma once

#include "factories/WorldItemKinds.h"

// The item services with the track's own kinds: stretches and vertices read
// from track files are made here, for the cell whose load is running; every
// other kind goes to the services this one wraps (none: nothing else is made).
// Install it where the world's services are installed.
class TrackItemServices : public WorldItemKindServices
{
public:
    explicit TrackItemServices(WorldItemKindServices* inner = nullptr) : m_inner(inner) {}

    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                             uint32_t cameraMode) override;
    bool HasSpec(WorldListItem* item) override { return m_inner && m_inner->HasSpec(item); }
    bool ShouldBecomeStub(WorldListItem* item) override { return m_inner && m_inner->ShouldBecomeStub(item); }
    WorldListItem* MakeStubFrom(W2WorldState* world, const KUID& kuid, WorldListItem* failed) override
    {
        return m_inner ? m_inner->MakeStubFrom(world, kuid, failed) : nullptr;
    }
    void ClearFlags(WorldListItem* item, uint32_t mask) override
    {
        if (m_inner)
            m_inner->ClearFlags(item, mask);
    }
    void OnLoaded(WorldListItem* item) override
    {
        if (m_inner)
            m_inner->OnLoaded(item);
    }
    void SetPosition(WorldListItem* item, const WorldCoordinate& p) override
    {
        if (m_inner)
            m_inner->SetPosition(item, p);
    }
    void SetRotation(WorldListItem* item, float heading, bool fine) override
    {
        if (m_inner)
            m_inner->SetRotation(item, heading, fine);
    }
    void SetPositionAndRotation(WorldListItem* item, const WorldCoordinate& p, float heading) override
    {
        if (m_inner)
            m_inner->SetPositionAndRotation(item, p, heading);
    }
    void SetName(WorldListItem* item, const CXString& name) override
    {
        if (m_inner)
            m_inner->SetName(item, name);
    }
    void SetTrackpos(WorldListItem* item, const WorldTrackposRecord& at) override
    {
        if (m_inner)
            m_inner->SetTrackpos(item, at);
    }
    void SetTarget(WorldListItem* item, const WorldCoordinate& target) override
    {
        if (m_inner)
            m_inner->SetTarget(item, target);
    }
    void SetTriggerRadius(WorldListItem* item, float radius, int32_t mode) override
    {
        if (m_inner)
            m_inner->SetTriggerRadius(item, radius, mode);
    }
    // The stretch of the cell whose load is running.
    bool StretchLength(W2WorldState* world, int32_t stretchId, float& length) override;

private:
    WorldItemKindServices* m_inner;
};
