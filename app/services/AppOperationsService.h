#pragma once

#include "AppServiceSlot.h"
#include "text/CXString.h"

// The asset database's operations that start-up queues.
class AppOperationsService : public AppServiceSlot<AppOperationsService>
{
public:
    virtual ~AppOperationsService() = default;

    // The worker job that checks (and compiles when needed) the core script
    // libraries and signals the event script users wait on.
    virtual void CheckCoreScriptLibraries() {}
    // The start-up steps of the installer's options; the defaults say that
    // they are not available yet. The repair runs at the level the database
    // asks for, 50 at least, and start-up waits for it.
    virtual void RepairDatabaseAtStartup();
    virtual void InstallContent(const CXString& path);
    // A "holvar://install/<kuid>" link; anything else does nothing.
    virtual void DownloadContent(const CXString& link);
};
