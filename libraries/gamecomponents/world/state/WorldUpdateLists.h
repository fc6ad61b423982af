#pragma once

#include <cstdint>

class WorldUpdateList;
class WorldClock;

// The link an object carries to sit in one of the world's per-frame update
// lists; the owner unlinks it before it goes (the destructor does too).
class WorldUpdateNode
{
public:
    WorldUpdateNode() = default;
    WorldUpdateNode(const WorldUpdateNode&) = delete;
    WorldUpdateNode& operator=(const WorldUpdateNode&) = delete;
    virtual ~WorldUpdateNode();

    // Signals: true when the update did work (only then may the time slice end).
    // Turntables: the return value is ignored. Triggers: false leaves the list.
    virtual bool UpdateNode(float step) = 0;

    bool IsLinked() const { return m_list != nullptr; }
    WorldUpdateList* GetList() const { return m_list; }
    void Unlink();

private:
    friend class WorldUpdateList;
    WorldUpdateNode* m_previous = nullptr;
    WorldUpdateNode* m_next = nullptr;
    WorldUpdateList* m_list = nullptr;
};

// An intrusive list of objects that run once a frame (signals, turntables,
// triggers). World thread only. The list keeps a resume cursor for walks
// that stop early (the time-sliced signal walk).
class WorldUpdateList
{
public:
    WorldUpdateList() = default;
    WorldUpdateList(const WorldUpdateList&) = delete;
    WorldUpdateList& operator=(const WorldUpdateList&) = delete;
    ~WorldUpdateList();

    // A node already in a list is not linked again.
    bool Link(WorldUpdateNode* node);
    void Unlink(WorldUpdateNode* node);
    WorldUpdateNode* First() const { return m_first; }
    WorldUpdateNode* Last() const { return m_last; }
    static WorldUpdateNode* Next(const WorldUpdateNode* node) { return node->m_next; }
    uint32_t Count() const { return m_count; }

    // Where the next time-sliced walk starts (null: at the head).
    WorldUpdateNode* Cursor() const { return m_cursor; }
    void SetCursor(WorldUpdateNode* node) { m_cursor = node; }

private:
    WorldUpdateNode* m_first = nullptr;
    WorldUpdateNode* m_last = nullptr;
    WorldUpdateNode* m_cursor = nullptr;
    uint32_t m_count = 0;
};

bool LinkUpdateNode(WorldUpdateList& list, WorldUpdateNode* node);

// The signal walk gives every frame about 5 ms: once more than kSignalBudgetMs
// (kernel clock) have passed, it stops after the next signal that did work,
// and the next frame goes on from there, so every signal gets its turn
// however long the list.
inline constexpr int64_t kSignalBudgetMs = 5;
// Returns the number of signals updated.
uint32_t UpdateSignals(WorldUpdateList& list, float step);
void UpdateTurntables(WorldUpdateList& list, float step);
// Nothing while the clock is paused without override; a trigger whose update
// answers false is unlinked.
void UpdateTriggers(WorldUpdateList& list, const WorldClock& clock, float step);
