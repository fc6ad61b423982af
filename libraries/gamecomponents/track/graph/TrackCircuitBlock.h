#pragma once

#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

class TrackCircuitBlockManager;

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
// A rebuild tells only what changed: objects of a range that went or moved
// are told they left, objects of a new range that they entered, and only the
// stretches whose coverage changed take or drop the block's name.
//
// Counted: the creator's reference is the first; the release of the last one
// deletes the block, which then leaves its registry and its stretches.
//
// World thread only; no lock.
class TrackCircuitBlock : public DynamicReferenceCount
{
public:
    static constexpr float kWalkLimit = 25000.0f;
    // Range ends closer than this are the same end.
    static constexpr float kSameEnd = 1e-4f;

    TrackCircuitBlock(WorldCel* cel, std::string name, TrackCircuitSink* sink);
    ~TrackCircuitBlock() override;

    const std::string& GetName() const { return m_name; }
    void AddDetector(TrackCircuitDetector* detector);
    void RemoveDetector(TrackCircuitDetector* detector);
    // The detector first in the set, null when none.
    TrackCircuitDetector* GetFirstDetector() const { return m_detectors.empty() ? nullptr : *m_detectors.begin(); }
    void Rebuild();

    bool ContainsPosition(const Trackpos& position) const;
    size_t CountRanges() const { return m_ranges.size(); }
    const std::set<uint32_t>& GetCoveredStretches() const { return m_coveredStretches; }

    // Adds the objects standing between two ends of one range (same stretch,
    // same facing; anything else adds nothing).
    void CollectObjectsInRange(const Trackpos& start, const Trackpos& end, std::set<TrackObject*>& out) const;
    void NotifyObjects(const std::set<TrackObject*>& objects, bool inside) const;

    // A train (any identity) joins or leaves; the message goes out only when
    // the block turns from free to occupied or from occupied to free.
    void AddOccupant(const void* train);
    void RemoveOccupant(const void* train);
    bool IsOccupied() const { return !m_occupants.empty(); }

private:
    friend class TrackCircuitBlockManager;
    using Key = std::tuple<uint32_t, uint8_t, float>;
    using Ranges = std::map<Key, std::pair<Trackpos, Trackpos>>;
    static Key KeyOf(const Trackpos& p) { return Key(uint32_t(p.stretchId), p.forward, p.distance); }
    void Walk(Ranges& ranges) const;
    void Send();

    WorldCel* m_cel;
    std::string m_name;
    TrackCircuitSink* m_sink;
    TrackCircuitBlockManager* m_manager = nullptr;
    std::set<TrackCircuitDetector*> m_detectors;
    Ranges m_ranges;
    std::set<uint32_t> m_coveredStretches;
    std::set<const void*> m_occupants;
};

// One counted reference to a block; moving hands it on, the destructor
// releases it.
class TrackCircuitBlockRef
{
public:
    TrackCircuitBlockRef() = default;
    // Takes over a reference the caller already holds.
    explicit TrackCircuitBlockRef(TrackCircuitBlock* adopted) : m_block(adopted) {}
    TrackCircuitBlockRef(TrackCircuitBlockRef&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    TrackCircuitBlockRef& operator=(TrackCircuitBlockRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    TrackCircuitBlockRef(const TrackCircuitBlockRef&) = delete;
    TrackCircuitBlockRef& operator=(const TrackCircuitBlockRef&) = delete;
    ~TrackCircuitBlockRef() { Reset(); }

    void Reset()
    {
        if (TrackCircuitBlock* b = std::exchange(m_block, nullptr))
            b->Release();
    }
    TrackCircuitBlock* Get() const { return m_block; }
    TrackCircuitBlock* operator->() const { return m_block; }
    explicit operator bool() const { return m_block != nullptr; }

private:
    TrackCircuitBlock* m_block = nullptr;
};
