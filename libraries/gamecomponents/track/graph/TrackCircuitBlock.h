#pragma once

#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

// What a block tells its script node.
class TrackCircuitSink
{
public:
    virtual ~TrackCircuitSink() = default;
    // Delivered at once ("TrackCircuit", "ChangedState").
    virtual void SendMessage(const class TrackCircuitBlock& block, const char* major, const char* minor) = 0;
};

// A detector of a block: a place on the track.
class TrackCircuitDetector
{
public:
    virtual ~TrackCircuitDetector() = default;
    virtual Trackpos GetTrackpos() const = 0;
};

// A named section of track whose occupation by trains is reported. Its extent
// is walked from every detector both ways up to a boundary object, the end of
// the track or 25000 m, following junctions as they are set and spreading to
// every track linked at a junction lever it passes. Each covered range is a
// piece of one stretch, from where the walk entered it to where it left it or
// stopped.
//
// World thread only; no lock.
class TrackCircuitBlock
{
public:
    static constexpr float kWalkLimit = 25000.0f;

    TrackCircuitBlock(WorldCel* cel, std::string name, TrackCircuitSink* sink);

    const std::string& GetName() const { return m_name; }
    void AddDetector(TrackCircuitDetector* detector);
    void RemoveDetector(TrackCircuitDetector* detector);
    void Rebuild();

    bool ContainsPosition(const Trackpos& position) const;
    size_t CountRanges() const { return m_ranges.size(); }
    const std::set<uint32_t>& GetCoveredStretches() const { return m_coveredStretches; }

    // A train (any identity) joins or leaves; the message goes out only when
    // the block turns from free to occupied or from occupied to free.
    void AddOccupant(const void* train);
    void RemoveOccupant(const void* train);
    bool IsOccupied() const { return !m_occupants.empty(); }

private:
    using Key = std::tuple<uint32_t, uint8_t, float>;
    static Key KeyOf(const Trackpos& p) { return Key(uint32_t(p.stretchId), p.forward, p.distance); }
    void Send();

    WorldCel* m_cel;
    std::string m_name;
    TrackCircuitSink* m_sink;
    std::set<TrackCircuitDetector*> m_detectors;
    std::map<Key, std::pair<Trackpos, Trackpos>> m_ranges;
    std::set<uint32_t> m_coveredStretches;
    std::set<const void*> m_occupants;
};
