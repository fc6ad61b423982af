#pragma once

#include "origin/DlgOrigin.h"

#include "geo/GlobalCoordinates.h"

#include <functional>
#include <string>

class W2WorldState;

// The origin dialog's services over a real world: the origin is the ground
// part's (the one the route's files carry), the region's is read from the
// route's region spec, and a confirmed change moves the season to the new
// latitude and marks the route modified in the world's undo history. The
// window closes itself once the dialog has (CloseWindow does nothing here).
//
// World thread only: every call runs inside a job of the world.
class WorldOriginServices final : public OriginServices
{
public:
    using Localiser = std::function<std::string(const std::string& key)>;

    WorldOriginServices(W2WorldState& world, Localiser localise);

    // A spare origin when the world has no ground part, so the dialog always
    // has something to edit; nothing reads it.
    GlobalCoordinates& GetWorldOrigin() override;
    const GlobalCoordinates* GetRegionOrigin() const override;
    void SetWorldAltitude(float metres) override;
    void OnOriginApplied() override;
    std::string Localise(const std::string& key) const override;
    void CloseWindow() override {}

private:
    W2WorldState& m_world;
    Localiser m_localise;
    GlobalCoordinates m_spare;
    mutable GlobalCoordinates m_region;
};
