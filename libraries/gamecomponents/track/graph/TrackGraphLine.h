#pragma once

#include "graph/TrackGraphObserver.h"
#include "permits/GameMutex.h"
#include "graph/TrackTypes.h"
#include "graph/Trackpos.h"

#include <cstdint>
#include <vector>

class TrackGraphLine;

// What a route search looks for: a line (null: any neighbour is a goal) and
// the directions in which it may be entered or left.
struct RouteTarget
{
    TrackGraphLine* line = nullptr;
    uint8_t allowStartToEnd = 1;
    uint8_t allowEndToStart = 1;
};

struct RouteSearchParams
{
    int32_t mode = 0; // the train's priority number, 0 for none
    float weightForward = 1.0f;
    float weightReversed = 1.0f;
    uint8_t avoidHeldLines = 0;
    RouteTarget target;
    // Whether a line's permits are held (null: its game mutex says).
    bool (*isHeld)(const TrackGraphLine* line) = nullptr;
};

// The cost and reversal count of a route after one more line.
struct RouteStep
{
    float cost;
    int32_t reversals;
};

// One node of a route search: the lines so far, the cost and the reversal
// count, each with its value before the last step.
struct RoutePath
{
    std::vector<TrackGraphLine*> lines;
    float cost = 0.0f;
    float costBefore = 0.0f;
    int32_t reversals = 0;
    int32_t reversalsBefore = 0;

    TrackGraphLine* Last() const { return lines.empty() ? nullptr : lines.back(); }
    // Appends a line with its cost (reversal penalty, held lines, priority).
    void Append(TrackGraphLine* line, const RouteSearchParams& params);
    // Takes back the last Append: all four values and the line.
    void Undo(const RoutePath& before);
};

// The chain of stretches between two junctions (or a junction and a track
// end): built on demand by the world cell, it receives its stretches in walk
// order and keeps its ends and length. Lines are not saved. A line lives while
// a stretch names it as its current or previous line. Its observers learn
// when it gains or loses a stretch reference, when an object on it comes or
// goes, and when it is destroyed.
//
// World thread only; no lock.
class TrackGraphLine : public GameMutexObserver, public TrackGraphObservedObject
{
public:
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    static constexpr uint32_t kMutexKind = 8;

    explicit TrackGraphLine(WorldCel* cel);
    ~TrackGraphLine();
    TrackGraphLine(const TrackGraphLine&) = delete;
    TrackGraphLine& operator=(const TrackGraphLine&) = delete;

    // False when the stretch touches neither end of a non-empty line (it is
    // still listed and the ends are unchanged).
    bool AddStretch(TrackStretch* stretch, bool runsWithLine);
    // Empties the line; every stretch keeps it as its previous line.
    void Clear();
    // Keys the line's game mutex by its lowest stretch id (the same on every
    // peer); no key while the line is empty. The mutex before goes with its
    // permits; a new one is made when the cell has permit services.
    void UpdateMutex();
    // A permit on the line's mutex for a requester's node (0: the line alone;
    // 0x80000001 / 0x80000002 shared by direction), owned by the caller; null
    // without a mutex or when no identity is issued for the requester.
    GamePermit* RequestPermit(uint32_t requesterNode, int32_t mask);
    // A train's permit, shared by the way it comes from the lines it occupies.
    GamePermit* RequestPermitForTrain(uint32_t trainNode, const std::vector<TrackGraphLine*>& occupied);
    // The place where the line touches its end (or start) vertex, on its
    // stretch there, facing into the line; the cell's fallback position when
    // the vertex is gone or none of its links is on the line.
    Trackpos GetEndTrackpos(bool atEnd) const;
    // Some permit on the line's mutex is granted.
    bool IsHeld() const { return GetGameMutex() && GetGameMutex()->IsHeld(); }
    bool HasMutex() const { return m_hasMutex; }
    uint32_t GetMutexNumber() const { return m_mutexNumber; }

    const std::vector<TrackStretch*>& GetStretches() const { return m_stretches; }
    uint32_t GetStartVertex() const { return m_startVertex; }
    uint32_t GetEndVertex() const { return m_endVertex; }
    uint32_t GetStartStretch() const { return m_startStretch; }
    uint32_t GetEndStretch() const { return m_endStretch; }
    float GetLength() const { return m_length; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority < 1 ? 1 : priority > 3 ? 3 : priority; }
    WorldCel* GetCel() const { return m_cel; }

    bool TouchesVertex(uint32_t vertex) const
    {
        return vertex != kNone && (vertex == m_startVertex || vertex == m_endVertex);
    }
    // One touches an end vertex of the other.
    bool Touches(const TrackGraphLine& other) const
    {
        return TouchesVertex(other.m_startVertex) || TouchesVertex(other.m_endVertex) ||
               other.TouchesVertex(m_startVertex) || other.TouchesVertex(m_endVertex);
    }
    // The permit mask a train asks of the line, shared by the way it comes:
    // 0x80000001 from a line it occupies at this line's end vertex,
    // 0x80000002 from one at its start vertex (the last such line decides),
    // 0 (the line alone) when it occupies no neighbour.
    uint32_t GetTrainPermitMask(const std::vector<TrackGraphLine*>& occupied) const;
    // Whether every stretch may be run the way travelling the line from its
    // start vertex (or its end vertex) takes it: no marked object faces against.
    // A line without marked objects answers without reading its stretches.
    bool CanTravel(bool fromStart) const;
    uint32_t CountMarkedObjects() const { return m_markedObjects; }
    bool IsRing() const { return m_startVertex == m_endVertex; }
    // False when this line's start vertex joins it to the other line across
    // the vertex; true otherwise (the other lies beyond the end vertex).
    bool IsBeyondEndVertex(const TrackGraphLine* other) const;
    // 2 when the other touches this line's start vertex, plus 1 for its end; 0 for null.
    int32_t GetDirectionToTrack(const TrackGraphLine* other) const;

    // The cheapest sequence of lines from the start line to the target;
    // appends it (start line first) to the path and adds its cost. False
    // (path and cost unchanged) when the target cannot be reached.
    static bool FindRoute(TrackGraphLine* start, std::vector<TrackGraphLine*>& path, float& cost, bool forward,
                          const RouteSearchParams& params);

    // Appends to the stretches (the last one is where the train stands) the
    // stretches that drive the path of lines, up to the far end of its last
    // line. Stops early, keeping what it appended, when a walk runs off the
    // track or takes more than a line's stretch count + 2 steps.
    static void ExpandRoute(const std::vector<TrackGraphLine*>& path, std::vector<TrackStretch*>& stretches);

    // Reference counting by the stretches (current and previous line).
    void AddReference() { ++m_references; }
    // Deletes the line when the last reference goes.
    void Release();

    // The cost and reversal count of a route whose last two lines are x and y
    // (either may be null) once it goes on to the line: a route that enters y
    // and leaves it again through the vertex it came in by has reversed, and
    // pays 1000 in place of y.
    static RouteStep StepCost(TrackGraphLine* x, TrackGraphLine* y, TrackGraphLine* line, float cost,
                                     float costBefore, int32_t reversals, const RouteSearchParams& params);

private:
    friend struct RoutePath;
    friend class TrackStretch;
    // The lines a route may go on to from this one, through its start vertex
    // (direction -1), its end vertex (1) or both (0), each once, start first;
    // at most 16.
    int Neighbours(int direction, TrackGraphLine** out);
    // The lines onward through one end, as its vertex's links give them; kept
    // until the cell's graph changes (a link, a side, a stretch or a line).
    // Asks the cache for what a search reads of the line (its neighbours
    // too) before it needs them: the search waits on memory, not on work.
    void PrefetchSearchFields() const
    {
        __builtin_prefetch(&m_startVertex);
        __builtin_prefetch(&m_onward[0]);
        __builtin_prefetch(&m_onward[1]);
    }
    struct Onward
    {
        uint64_t generation = 0; // 0: not known
        uint8_t count = 0;
        TrackGraphLine* lines[4] = {nullptr, nullptr, nullptr, nullptr};
    };

    WorldCel* m_cel;
    std::vector<TrackStretch*> m_stretches;
    // What a route search reads of every line it reaches, in one cache line:
    // a far search reaches thousands of lines.
    alignas(64) uint32_t m_startVertex = kNone;
    uint32_t m_endVertex = kNone;
    uint32_t m_searchMark[2] = {kNone, kNone};
    float m_searchCost[2] = {0.0f, 0.0f};
    float m_length = 0.0f;
    int32_t m_priority = 2;
    // Marked objects on the line's stretches, counted as they come and go.
    uint32_t m_markedObjects = 0;
    uint32_t m_startStretch = kNone;
    uint32_t m_endStretch = kNone;
    int32_t m_references = 0;
    Onward m_onward[2];
    bool m_hasMutex = false;
    uint32_t m_mutexNumber = kNone;
};
