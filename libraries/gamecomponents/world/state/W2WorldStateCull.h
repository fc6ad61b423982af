#pragma once

#include "time/CXTimingScope.h"

#include <cstdint>
#include <functional>
#include <memory>

class W2WorldState;
class W2WorldStateCull;

// The per-world registers through which objects ask for a share of the frame:
// level-of-detail updaters served in 5 ms time slices, time updaters advanced
// with the scaled step, visible mesh objects visited once a frame, and the
// secondary nodes that map and mesh objects keep here.
//
// Every object carries its own links and the list it is in, so registering
// and removing are constant-time and an object is in at most one list of each
// kind. The lists are intrusive and take no lock: they belong to the world
// thread (a merge source's objects unregister from the thread destroying it).
// Removing the object under a pass's cursor moves the cursor on first, so an
// update may remove itself or any other object.
class W2WorldStateCull
{
public:
    struct List;

    // The links an object embeds; list is null while it is in none.
    struct Node
    {
        Node* prev = nullptr;
        Node* next = nullptr;
        List* list = nullptr;

        Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        // A node that is destroyed unlinks itself.
        virtual ~Node();
        bool IsLinked() const { return list != nullptr; }
    };

    class LODUpdater : public Node
    {
    public:
        virtual void UpdateLOD() = 0;
    };

    class TimeUpdater : public Node
    {
    public:
        // False: the updater leaves the list.
        virtual bool UpdateTime(float step) = 0;
    };

    class VisibleMeshObject : public Node
    {
    public:
        virtual void VisitVisible() = 0;
    };

    using SecondaryNode = Node;

    struct List
    {
        W2WorldStateCull* owner = nullptr;
        Node* head = nullptr;
        Node* tail = nullptr;
        // Where a running walk goes next; moved on when that node is removed.
        Node* cursor = nullptr;
        // The node a walk stops at when it comes round to it again.
        Node* stop = nullptr;

        void LinkAtHead(Node* node);
        void Unlink(Node* node);
    };

    // Seconds on a monotonic clock; the LOD pass measures its budget with it.
    using Clock = std::function<double()>;

    explicit W2WorldStateCull(W2WorldState* world);
    // Every object still registered is unlinked (its node is left empty).
    ~W2WorldStateCull();
    W2WorldStateCull(const W2WorldStateCull&) = delete;
    W2WorldStateCull& operator=(const W2WorldStateCull&) = delete;

    // Adds are ignored for an object already in a list of its kind (this
    // world's or another's); removes for one not in this world's list.
    void AddLODUpdater(LODUpdater* updater);
    void RemoveLODUpdater(LODUpdater* updater);
    bool HasLODUpdater(const LODUpdater* updater) const;
    void AddTimeUpdater(TimeUpdater* updater);
    void RemoveTimeUpdater(TimeUpdater* updater);
    bool HasTimeUpdater(const TimeUpdater* updater) const;
    void AddVisibleMeshObject(VisibleMeshObject* object);
    void RemoveVisibleMeshObject(VisibleMeshObject* object);
    bool HasVisibleMeshObject(const VisibleMeshObject* object) const;
    void AddSecondaryNode(SecondaryNode* node);
    void RemoveSecondaryNode(SecondaryNode* node);
    bool HasSecondaryNode(const SecondaryNode* node) const;

    // The time-sliced LOD pass: from the cursor round the list once, or
    // until 5 ms have passed (the clock is read on every 1001st step); the
    // next pass goes on from where this one stopped. Skipped while loading
    // is suspended.
    void UpdateLOD();
    // Every time updater in list order with the scaled step.
    void UpdateTime(float step);
    // Every visible mesh object once.
    void VisitVisible();

    int32_t LODUpdateCount() const { return m_lodUpdates; }
    int32_t TimeUpdateCount() const { return m_timeUpdates; }
    // The LOD updater the next pass begins with (null: the list's head).
    const LODUpdater* LODCursor() const { return static_cast<const LODUpdater*>(m_lod.cursor); }
    const CXTimingScope& Scope() const { return *m_scope; }

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // The process-wide developer switch "developer-suspend-loading".
    static void SetLoadingSuspended(bool suspended);
    static bool IsLoadingSuspended();

    static constexpr double kLODBudgetSeconds = 0.005;
    static constexpr int32_t kStepsBetweenClockReads = 1000;

private:
    static bool Contains(const List& list, const Node* node) { return node && node->list == &list; }
    static void Clear(List& list);

    int32_t m_timeUpdates = 0;
    int32_t m_lodUpdates = 0;
    List m_time;
    List m_lod;
    List m_secondary;
    List m_visible;
    W2WorldState* m_world;
    std::unique_ptr<CXTimingScope> m_scope;
    Clock m_clock;
};
