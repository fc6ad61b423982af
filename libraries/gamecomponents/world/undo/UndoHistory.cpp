/*
 * Moves undo steps between an open slot, an undo list and a redo list. A step is recorded while
 * open, goes to the front of the undo list when closed, and on undo or redo is applied and
 * replaced by its inverse on the opposite list. Each closed or applied step also passes its route
 * and session marks on.
 */
#include "undo/UndoHistory.h"

#include "coordinates/WorldBox.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"
#include "undo/UndoStateBuffer.h"

UndoHistory::UndoHistory(W2WorldState& world) : m_world(world) {}

UndoHistory::~UndoHistory()
{
    Clear();
}

UndoStateBuffer* UndoHistory::OpenStepOf(W2WorldState* world)
{
    UndoHistory* history = world ? world->GetUndoHistory() : nullptr;
    return history ? history->OpenStep() : nullptr;
}

void UndoHistory::TakeFlags(const UndoStateBuffer& step)
{
    if (step.RouteTouched())
        m_routeModified = true;
    if (step.SessionTouched())
        if (W2WorldStateLoadSave* loadSave = m_world.GetLoadSave())
            loadSave->SetSessionChanged(true);
}

UndoStateBuffer* UndoHistory::BeginStep(std::unique_ptr<UndoStateBuffer> step)
{
    if (m_open)
        EndStep();
    m_redo.clear();
    m_open = step ? std::move(step) : std::make_unique<UndoStateBuffer>(m_world);
    return m_open.get();
}

void UndoHistory::EndStep()
{
    if (!m_open)
        return;
    std::unique_ptr<UndoStateBuffer> step = std::move(m_open);
    if (step->IsEmpty()) {
        // A step without records can still have touched the route or session, so its marks are
        // kept.
        TakeFlags(*step);
        return;
    }
    PushStep(std::move(step));
}

void UndoHistory::PushStep(std::unique_ptr<UndoStateBuffer> step)
{
    if (!step)
        return;
    // Taken before the validity check, so an invalid step still marks the world as changed.
    TakeFlags(*step);
    m_redo.clear();
    if (step->IsInvalid()) {
        step.reset();
        Clear();
        return;
    }
    m_undo.push_front(std::move(step));
    uint64_t total = 0;
    for (const auto& s : m_undo)
        total += s->OrdinaryStateBytes();
    // With steps of 1, 0.5 and 1 MiB, newest first, the total of 2.5 exceeds the 2 MiB limit;
    // dropping the oldest leaves 1.5.
    while (total > kMaxStateBytes && m_undo.size() > 1) {
        total -= m_undo.back()->OrdinaryStateBytes();
        m_undo.pop_back();
    }
}

void UndoHistory::CancelStep(bool revert)
{
    if (!m_open)
        return;
    // Moved out first, so OpenStep is null while the step is applied and the reverting edits are
    // not recorded into it.
    std::unique_ptr<UndoStateBuffer> step = std::move(m_open);
    if (revert && !step->IsEmpty()) {
        WorldBox scratch;
        step->Undo(scratch);
    }
}

bool UndoHistory::Undo(WorldBox& box)
{
    // The open step closes as any other would: an empty one is dropped, an
    // invalid one discards the history rather than being applied.
    EndStep();
    if (m_undo.empty())
        return false;
    std::unique_ptr<UndoStateBuffer> step = std::move(m_undo.front());
    m_undo.pop_front();
    m_redo.push_front(step->Undo(box));
    TakeFlags(*step);
    return true;
}

bool UndoHistory::Redo(WorldBox& box)
{
    // No EndStep is needed: BeginStep empties this list, and Undo closes the open step before
    // filling it.
    if (m_redo.empty())
        return false;
    std::unique_ptr<UndoStateBuffer> step = std::move(m_redo.front());
    m_redo.pop_front();
    m_undo.push_front(step->Undo(box));
    TakeFlags(*step);
    return true;
}

void UndoHistory::Clear()
{
    m_undo.clear();
    m_redo.clear();
    m_open.reset();
}
