#pragma once

#include "AppServiceSlot.h"

// The asset database's operations that start-up queues.
class AppOperationsService : public AppServiceSlot<AppOperationsService>
{
public:
    virtual ~AppOperationsService() = default;

    // The worker job that checks (and compiles when needed) the core script
    // libraries and signals the event script users wait on.
    virtual void CheckCoreScriptLibraries() {}
};
