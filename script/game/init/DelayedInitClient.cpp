/*
 * Catches up one client's set-up, rereading its flags so a stage can cancel later ones.
 */
#include "init/DelayedInitClient.h"

void DelayedInitClient::RunRemainingStages()
{
    if (!(initFlags & kStage1Done))
        DelayedInitStage1();
    if (!(initFlags & kStage2Done))
        DelayedInitStage2();
    if (!(initFlags & kStage3Done))
        DelayedInitStage3();
}
