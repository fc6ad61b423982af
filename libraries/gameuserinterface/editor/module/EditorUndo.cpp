/*
 * Merges the world's undo history and a separate ground buffer into one sequence of undo and redo.
 * Each closed ground step stores the world's step count at that moment, and Undo compares it with
 * the present count to find the newer kind. Undoing a ground step first captures the present state
 * of what it touched, which is what Redo later restores. The list of undone kinds in EditorUndo
 * must stay in step with the ground's own redo list, so a new edit clears both. After a step is
 * applied, objects and track are fitted to the changed ground.
 */
#include "module/EditorUndo.h"

#include "Objects.h"
#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "sections/GSECTION.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

#include <functional>

// The ground's undo buffer with, per closed step, the world's step count
// when it closed and what it touched; a second buffer holds the redo steps.
class EditorUndo::GroundSteps final : public GroundUndoHistory
{
public:
    GroundSteps(W2WorldState& world, Ground& ground)
        : m_world(world), m_ground(ground), m_undo(std::make_unique<GroundUndoBuffer>(ground)),
          m_redo(std::make_unique<GroundUndoBuffer>(ground))
    {
    }

    std::function<void()> onNewStep; // a new edit ends the redo

    bool HasOpenStep() const override { return m_undo->HasOpenStep(); }
    void BeginStep() override
    {
        // Closes through this class and not the buffer, so that the earlier step also gets its
        // mark and touched list.
        if (m_undo->HasOpenStep())
            EndStep();
        m_undo->BeginStep();
        m_touched.clear();
    }
    void EndStep() override
    {
        // Both are read before the buffer's EndStep, after which the step is no longer open to ask
        // about.
        const bool empty = m_undo->StepIsEmpty();
        const bool open = m_undo->HasOpenStep();
        m_undo->EndStep();
        if (!open || empty)
            return; // an empty step is dropped
        Close(std::move(m_touched));
        m_touched.clear();
        ClearRedo();
        // Lets EditorUndo drop its list of undone kinds, which would otherwise name ground steps
        // that ClearRedo has just removed.
        if (onNewStep)
            onNewStep();
        if (UndoHistory* history = m_world.GetUndoHistory())
            history->SetRouteModified(true);
    }
    bool StepIsEmpty() const override { return m_undo->StepIsEmpty(); }
    void RecordModifyVertex(const WorldCoordinate& position) override
    {
        // Noted only while a step is open, so the list describes exactly that step; the buffer
        // gets the call either way.
        if (m_undo->HasOpenStep())
            m_touched.push_back({Touch::Vertex, position, 0, 0, 0});
        m_undo->RecordModifyVertex(position);
    }
    void RecordModifySection(GSECTION& section) override
    {
        // Keeps the cell number, not the pointer, so the section is looked up afresh at undo or
        // redo.
        if (m_undo->HasOpenStep())
            m_touched.push_back({Touch::Section, WorldCoordinate(), section.Cell(), 0, 0});
        m_undo->RecordModifySection(section);
    }
    void RecordWaterCell(GSECTION& section, int ix, int iy) override
    {
        if (m_undo->HasOpenStep())
            m_touched.push_back({Touch::Water, WorldCoordinate(), section.Cell(), ix, iy});
        m_undo->RecordWaterCell(section, ix, iy);
    }
    void SetRouteModified() override
    {
        if (UndoHistory* history = m_world.GetUndoHistory())
            history->SetRouteModified(true);
    }

    // Whether the newest ground step is newer than every world step left.
    bool NewestIsGround(size_t worldSteps) const { return !m_marks.empty() && m_marks.back() >= worldSteps; }
    // Both fill the box with the ground the step touched.
    bool UndoNewest(WorldBox& box)
    {
        if (m_undo->HasOpenStep())
            EndStep();
        if (m_marks.empty())
            return false;
        // What the step touched, as it is now, becomes its redo.
        std::vector<Touch> touched = std::move(m_steps.back());
        // Steps and marks are parallel lists and must lose their last entries together.
        m_steps.pop_back();
        m_marks.pop_back();
        box = BoxOf(touched);
        // Has to run before UndoLastStep below, while the ground still shows the state that redo
        // must bring back.
        const bool kept = Capture(*m_redo, touched);
        // An entry is added even when nothing was captured, so the list still matches the undone
        // steps one for one.
        m_redoTouched.push_back({std::move(touched), kept});
        return m_undo->UndoLastStep();
    }
    bool RedoNewest(WorldBox& box)
    {
        if (m_redoTouched.empty())
            return false;
        Redone redone = std::move(m_redoTouched.back());
        m_redoTouched.pop_back();
        // No step went into the redo buffer for this entry, so replaying its newest step would
        // bring back a different edit.
        if (!redone.kept)
            return false; // what it touched has gone
        box = BoxOf(redone.touched);
        // Records straight into the buffer, not through EndStep, which would clear the remaining
        // redo steps. Close takes a fresh world count, so the step finds its place in the order
        // again.
        if (Capture(*m_undo, redone.touched))
            Close(std::move(redone.touched));
        if (UndoHistory* history = m_world.GetUndoHistory())
            history->SetRouteModified(true);
        return m_redo->UndoLastStep();
    }
    void ClearRedo()
    {
        m_redo = std::make_unique<GroundUndoBuffer>(m_ground);
        m_redoTouched.clear();
    }
    size_t Count() const { return m_marks.size(); }
    void Clear()
    {
        m_undo = std::make_unique<GroundUndoBuffer>(m_ground);
        m_marks.clear();
        m_steps.clear();
        m_touched.clear();
        ClearRedo();
    }

private:
    // One thing a step changed. A vertex uses the position, a section the cell, and water the cell
    // with ix and iy.
    struct Touch
    {
        enum Kind
        {
            Vertex,
            Section,
            Water
        } kind;
        WorldCoordinate position;
        // Two signed 16-bit section coordinates, the first in the low half: 0x0002FFFF stands for
        // (-1, 2).
        uint32_t cell;
        int ix, iy;
    };

    // The ground a step's heights shape: a vertex's squares reach the next
    // vertex, 20 m off; a whole section is its cell. Water moves no ground.
    static WorldBox BoxOf(const std::vector<Touch>& touched)
    {
        WorldBox box;
        for (const Touch& t : touched) {
            WorldBox one;
            if (t.kind == Touch::Vertex) {
                WorldCoordinate at = t.position;
                one.InitAround(at, 20.0f);
            } else if (t.kind == Touch::Section) {
                WorldCoordinate centre(int16_t(t.cell & 0xFFFF), int16_t(t.cell >> 16), 360.0f, 360.0f, 0.0f, true);
                // From the middle at 360 m, a reach of 360 m covers the section from 0 to 720 m.
                one.InitAround(centre, 360.0f);
            } else {
                continue;
            }
            if (box.IsEmpty())
                box = one;
            else
                box.Merge(one);
        }
        // A step that touched only water leaves the box empty, and RefitToGround then does
        // nothing.
        if (!box.IsEmpty())
            box.SetUnboundedZ();
        return box;
    }
    // May give null, in which case Capture skips the item.
    GSECTION* SectionOfCell(uint32_t cell)
    {
        return m_ground.FindSection(
            WorldCoordinate(int16_t(cell & 0xFFFF), int16_t(cell >> 16), 0.0f, 0.0f, 0.0f, true), true);
    }
    // One step of the buffer recording the touched items as they are; false
    // (no step kept) when none of them is there any more.
    bool Capture(GroundUndoBuffer& into, const std::vector<Touch>& touched)
    {
        const size_t before = into.StepCount();
        into.BeginStep();
        for (const Touch& t : touched) {
            if (t.kind == Touch::Vertex) {
                into.RecordModifyVertex(t.position);
            } else if (GSECTION* section = SectionOfCell(t.cell)) {
                if (t.kind == Touch::Section)
                    into.RecordModifySection(*section);
                else
                    into.RecordWaterCell(*section, t.ix, t.iy);
            }
        }
        into.EndStep();
        // The buffer drops empty steps, so an unchanged count means that nothing could be
        // recorded.
        return into.StepCount() > before;
    }
    // The mark is the number of world steps standing now. With 2 of them the mark is 2, and the
    // ground step is newest while the count is 2. A third world step makes 2 >= 3 false, so that
    // one is undone first.
    void Close(std::vector<Touch> touched)
    {
        UndoHistory* history = m_world.GetUndoHistory();
        m_marks.push_back(history ? history->UndoCount() : 0);
        m_steps.push_back(std::move(touched));
    }

    W2WorldState& m_world;
    Ground& m_ground;
    std::unique_ptr<GroundUndoBuffer> m_undo, m_redo;
    // Parallel to m_steps, oldest first.
    std::vector<size_t> m_marks;
    struct Redone
    {
        std::vector<Touch> touched;
        bool kept; // its state went into the redo buffer
    };
    std::vector<std::vector<Touch>> m_steps;
    std::vector<Redone> m_redoTouched;
    // What the open step has touched so far; it moves into m_steps when the step closes.
    std::vector<Touch> m_touched;
};

EditorUndo::EditorUndo(W2WorldState& world, Ground* ground)
    : m_world(world), m_ground(ground ? std::make_unique<GroundSteps>(world, *ground) : nullptr)
{
    // The callback may hold this, because EditorUndo cannot be copied and owns the object that
    // calls it.
    if (m_ground)
        m_ground->onNewStep = [this] { m_redo.clear(); };
}

EditorUndo::~EditorUndo() = default;

UndoHistory* EditorUndo::GetWorldHistory() const
{
    return m_world.GetUndoHistory();
}

UndoStateBuffer* EditorUndo::BeginWorldStep()
{
    UndoHistory* history = GetWorldHistory();
    if (!history)
        return nullptr;
    // Redo ends as soon as the step opens, even if nothing is then recorded in it.
    m_redo.clear();
    if (m_ground)
        m_ground->ClearRedo();
    return history->BeginStep();
}

void EditorUndo::EndWorldStep()
{
    if (UndoHistory* history = GetWorldHistory())
        history->EndStep();
}

GroundUndoHistory* EditorUndo::GetGroundHistory()
{
    return m_ground.get();
}

void EditorUndo::Clear()
{
    if (UndoHistory* history = GetWorldHistory())
        history->Clear();
    if (m_ground)
        m_ground->Clear();
    m_redo.clear();
}

size_t EditorUndo::WorldStepCount() const
{
    const UndoHistory* history = GetWorldHistory();
    // Asked anew each time, since other code also pushes steps into the world's history.
    return history ? history->UndoCount() : 0;
}

size_t EditorUndo::GroundStepCount() const
{
    return m_ground ? m_ground->Count() : 0;
}

bool EditorUndo::CanUndo() const
{
    return WorldStepCount() + GroundStepCount() > 0;
}

bool EditorUndo::Undo()
{
    UndoHistory* history = GetWorldHistory();
    // Open steps of both kinds are closed first, so that unfinished work is what gets undone and
    // the counts compared below include it.
    if (history && history->OpenStep())
        history->EndStep();
    if (m_ground && m_ground->HasOpenStep())
        m_ground->EndStep();
    WorldBox box;
    if (m_ground && m_ground->NewestIsGround(WorldStepCount())) {
        if (!m_ground->UndoNewest(box))
            return false;
        // Noted only after success; Redo takes the kinds from the back, so steps return in the
        // reverse order of their undoing.
        m_redo.push_back(true);
        AfterStepApplied(box);
        return true;
    }
    if (!history)
        return false;
    if (!history->Undo(box))
        return false;
    m_redo.push_back(false);
    AfterStepApplied(box);
    return true;
}

bool EditorUndo::Redo()
{
    if (m_redo.empty())
        return false;
    const bool ground = m_redo.back();
    // Taken off before the attempt, so a redo that fails is not tried again.
    m_redo.pop_back();
    WorldBox box;
    if (ground) {
        if (!m_ground || !m_ground->RedoNewest(box))
            return false;
        AfterStepApplied(box);
        return true;
    }
    UndoHistory* history = GetWorldHistory();
    if (!history || history->RedoCount() == 0 || !history->Redo(box)) {
        // Another edit of the world ended its redo: nothing older can come back either.
        m_redo.clear();
        if (m_ground)
            m_ground->ClearRedo();
        return false;
    }
    AfterStepApplied(box);
    return true;
}

void EditorUndo::RefitToGround(const WorldBox& box, Objects* objects)
{
    // An empty box means that no ground moved, as after a water step.
    if (box.IsEmpty())
        return;
    if (objects) {
        // Whatever their height, the objects over the ground stand on it again.
        WorldBox column = box;
        column.SetUnboundedZ();
        objects->RefreshInBox(column);
    }
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world))
        cel->InvalidateGridRect(GroundVertexRect::OfBox(box));
}

void EditorUndo::AfterStepApplied(const WorldBox& box)
{
    // Objects::Find may give null, which skips the objects but still refits the track.
    RefitToGround(box, Objects::Find(&m_world));
    // Vertices the step left without a stretch go, outside every step.
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(m_world))
        cel->DeleteOrphanVertices();
}
