#include "module/EditorUndo.h"

#include "coordinates/WorldBox.h"
#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"

// The ground's buffer with a mark per closed step: the world's step count
// when it closed.
class EditorUndo::GroundSteps final : public GroundUndoHistory
{
public:
    GroundSteps(W2WorldState& world, Ground& ground) : m_world(world), m_buffer(ground) {}

    bool HasOpenStep() const override { return m_buffer.HasOpenStep(); }
    void BeginStep() override
    {
        if (m_buffer.HasOpenStep())
            EndStep();
        m_buffer.BeginStep();
    }
    void EndStep() override
    {
        const bool empty = m_buffer.StepIsEmpty();
        const bool open = m_buffer.HasOpenStep();
        m_buffer.EndStep();
        if (!open || empty)
            return; // an empty step is dropped
        UndoHistory* history = m_world.GetUndoHistory();
        m_marks.push_back(history ? history->UndoCount() : 0);
        if (history)
            history->SetRouteModified(true);
    }
    bool StepIsEmpty() const override { return m_buffer.StepIsEmpty(); }
    void RecordModifyVertex(const WorldCoordinate& position) override { m_buffer.RecordModifyVertex(position); }
    void RecordModifySection(GSECTION& section) override { m_buffer.RecordModifySection(section); }
    void RecordWaterCell(GSECTION& section, int ix, int iy) override { m_buffer.RecordWaterCell(section, ix, iy); }
    void SetRouteModified() override
    {
        if (UndoHistory* history = m_world.GetUndoHistory())
            history->SetRouteModified(true);
    }

    // Whether the newest ground step is newer than every world step left.
    bool NewestIsGround(size_t worldSteps) const { return !m_marks.empty() && m_marks.back() >= worldSteps; }
    bool UndoNewest()
    {
        if (m_buffer.HasOpenStep())
            EndStep();
        if (m_marks.empty())
            return false;
        m_marks.pop_back();
        return m_buffer.UndoLastStep();
    }
    size_t Count() const { return m_marks.size(); }

private:
    W2WorldState& m_world;
    GroundUndoBuffer m_buffer;
    std::vector<size_t> m_marks;
};

EditorUndo::EditorUndo(W2WorldState& world, Ground* ground)
    : m_world(world), m_ground(ground ? std::make_unique<GroundSteps>(world, *ground) : nullptr)
{
}

EditorUndo::~EditorUndo() = default;

UndoHistory* EditorUndo::GetWorldHistory() const
{
    return m_world.GetUndoHistory();
}

UndoStateBuffer* EditorUndo::BeginWorldStep()
{
    UndoHistory* history = GetWorldHistory();
    return history ? history->BeginStep() : nullptr;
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

size_t EditorUndo::WorldStepCount() const
{
    const UndoHistory* history = GetWorldHistory();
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
    if (history && history->OpenStep())
        history->EndStep();
    if (m_ground && m_ground->HasOpenStep())
        m_ground->EndStep();
    if (m_ground && m_ground->NewestIsGround(WorldStepCount()))
        return m_ground->UndoNewest();
    if (!history)
        return false;
    WorldBox box;
    return history->Undo(box);
}
