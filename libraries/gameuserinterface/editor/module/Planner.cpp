#include "module/Planner.h"

#include "ground/GroundWorldMember.h"
#include "state/W2WorldState.h"

Planner::Planner(W2WorldState& world, ModuleClosePoster::Poster poster)
    : WorldEditor(&world, std::move(poster)), m_world(world), m_undo(world, GroundWorldMember::FindGround(world))
{
}

void* Planner::GetUndoHistory() const
{
    return m_world.GetUndoHistory();
}
