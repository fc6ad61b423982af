/*
 * Passes the dialog's session data requests and its changed flag to the world's load-save part,
 * keeping nothing itself.
 */
#include "rules/WorldProfileEditServices.h"

#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

SessionData* WorldProfileEditServices::GetSessionData(bool create)
{
    return m_world.GetLoadSave()->GetSessionData(create);
}

void WorldProfileEditServices::SetSessionChanged()
{
    m_world.GetLoadSave()->SetSessionChanged(true);
}
