/*
 * Gives worlds without a clock of their own the application's clock.
 */
#include "environment/EnvironmentWorld.h"

#include "workers/KOBPumpMainThread.h"

double EnvironmentWorld::GetGlobalClock() const
{
    return KOBApplicationClock();
}
