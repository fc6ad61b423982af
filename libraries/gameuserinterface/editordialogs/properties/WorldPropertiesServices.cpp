/*
 * Holds at most one pending undo step: RecordUndoState must make it before the subject is changed,
 * and a push or a drop then uses it up.
 */
#include "properties/WorldPropertiesServices.h"

#include "state/W2WorldState.h"
#include "undo/UndoHistory.h"
#include "undo/UndoStateBuffer.h"

WorldPropertiesServices::WorldPropertiesServices(W2WorldState& world, const UndoItemRef& subject, PropertiesHost& host)
    : m_world(world), m_subject(subject), m_host(host)
{
}

WorldPropertiesServices::~WorldPropertiesServices() = default;

void WorldPropertiesServices::RecordUndoState()
{
    m_step = std::make_unique<UndoStateBuffer>(m_world);
    m_step->RecordModify(m_subject);
}

void WorldPropertiesServices::PushUndoStep(bool, bool)
{
    // The step's own records say whether the route or the session changed.
    UndoHistory* history = m_world.GetUndoHistory();
    if (history && m_step)
        history->PushStep(std::move(m_step));
    // When the world has no history this discards the recorded step, so none is left for a later
    // push.
    m_step.reset();
}

void WorldPropertiesServices::DropUndoStep()
{
    m_step.reset();
}
