#pragma once

#include "traffic/Carz.h"

#include "kuid/KUID.h"

#include <functional>
#include <map>
#include <vector>

class MOCrossing;
class WorldCel;

// The road network of a world's track cell, as road traffic reads it: the
// stretches by id with their spline spec's traffic values (through a narrow
// spec lookup), the joins at vertices as the junctions are set, the flag
// word's no-traffic bit (0) and crossing blocking mark (bit 1), and the
// level crossings on each road. A crossing lies at the middle of each of
// its road stretches. A world without a scene view shows all its track, so
// every stretch counts as shown.
//
// World thread only; no lock.
class TrackRoadNetwork final : public RoadNetwork
{
public:
    // The traffic values of a track asset's spline spec ("carrate",
    // "traffic-speed", "isfreeway", "numlanes") and its track spec's
    // "grounded"; false when the asset has no spline spec or is no road.
    using SpecLookup = std::function<bool(const KUID& track, RoadStretchInfo& out)>;

    TrackRoadNetwork(WorldCel& cel, SpecLookup specs);

    // The road spec lookup through the spec manager's spline specs.
    static bool LookUpSplineSpec(const KUID& track, RoadStretchInfo& out);

    // The crossings whose roads the cars see until the next refresh.
    void RefreshCrossings(const std::vector<const MOCrossing*>& crossings);
    // The stretches whose spec makes them roads with traffic, in id order.
    std::vector<int32_t> CollectRoads() const;

    bool GetStretch(int32_t id, RoadStretchInfo& out) const override;
    bool IsShown(int32_t id) const override;
    bool IsBlocked(int32_t id) const override;
    bool IsExcluded(int32_t id) const override;
    bool Next(int32_t id, bool atEnd, int32_t& next, bool& enterAtStart) const override;
    void GetCrossings(int32_t id, std::vector<RoadCrossing>& out) const override;
    void GetPosition(const RoadPos& pos, float offset, float out[3]) const override;
    bool GetTrackpos(const RoadPos& pos, Trackpos& out) const override;

    static constexpr uint32_t kFlagNoTraffic = 0x0001;
    static constexpr uint32_t kFlagCrossingBlocked = 0x0002;

private:
    class TrackStretch* Stretch(int32_t id) const;

    WorldCel& m_cel;
    SpecLookup m_specs;
    std::map<int32_t, std::vector<RoadCrossing>> m_crossings;
};
