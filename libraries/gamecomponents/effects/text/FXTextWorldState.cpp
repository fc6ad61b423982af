/*
 * Forwards each text job to the world state and returns its answer.
 */
#include "FXTextWorldState.h"

#include "state/W2WorldState.h"

bool FXTextWorldState::PostJob(std::function<void()> job)
{
    return m_world.PostJob(std::move(job));
}
