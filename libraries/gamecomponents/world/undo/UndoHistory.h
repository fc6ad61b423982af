#pragma once

#include <cstdint>
#include <deque>
#include <memory>

class UndoStateBuffer;
class W2WorldState;
struct WorldBox;

// The editor's undo and redo for one world: the open step, the steps that
// can be undone and those that can be redone (newest first), and the flag
// that tells the route's savers the route has changed (the session's is the
// loader's session-changed flag, which this sets).
//
// Edits open a step (BeginStep), record into it through OpenStep, and close
// it (EndStep, or the next BeginStep). An empty step is dropped; an invalid
// one discards the whole history, since no later undo could apply states
// that were never written. The undo list is trimmed by the bytes of its
// ordinary state records (kMaxStateBytes), never dropping the newest step.
//
// World thread only; no lock.
class UndoHistory
{
public:
    static constexpr uint64_t kMaxStateBytes = 0x200000;

    explicit UndoHistory(W2WorldState& world);
    ~UndoHistory();
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Ends the open step, empties the redo list and opens the given step
    // (null: a new empty one), which it returns.
    UndoStateBuffer* BeginStep(std::unique_ptr<UndoStateBuffer> step = nullptr);
    void EndStep();
    void PushStep(std::unique_ptr<UndoStateBuffer> step);
    // Drops the open step; with revert it is applied first.
    void CancelStep(bool revert);
    // box receives the area that changed; false with nothing to apply.
    bool Undo(WorldBox& box);
    bool Redo(WorldBox& box);
    void Clear();

    UndoStateBuffer* OpenStep() const { return m_open.get(); }
    size_t UndoCount() const { return m_undo.size(); }
    size_t RedoCount() const { return m_redo.size(); }
    bool IsRouteModified() const { return m_routeModified; }
    void SetRouteModified(bool modified) { m_routeModified = modified; }

    // The open step of a world's history, or null (the recording point of
    // tools and the world's own clean-up operations).
    static UndoStateBuffer* OpenStepOf(W2WorldState* world);

private:
    void TakeFlags(const UndoStateBuffer& step);

    W2WorldState& m_world;
    std::deque<std::unique_ptr<UndoStateBuffer>> m_undo;
    std::deque<std::unique_ptr<UndoStateBuffer>> m_redo;
    std::unique_ptr<UndoStateBuffer> m_open;
    bool m_routeModified = false;
};
