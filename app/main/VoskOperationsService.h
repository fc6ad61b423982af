#pragma once

#include "services/AppOperationsService.h"
#include "text/CXString.h"

// The asset database repair of the "repairdatabase" switch and the scripts'
// start-up (the core libraries checked, compiled when their sources changed,
// and the script classes registered); every other start-up step goes to the
// operations service installed before it.
class VoskOperationsService final : public AppOperationsService
{
public:
    explicit VoskOperationsService(AppOperationsService& next) : m_next(next) {}

    // Runs on the calling thread, which start-up keeps waiting, at the level
    // the database asks for and at least the built-ins level.
    void RepairDatabaseAtStartup() override;
    // On a worker at start-up; script users wait for the check's signal.
    // It waits until this program holds the database (and so the folder the
    // libraries are built in); a shutdown meanwhile ends it.
    void CheckCoreScriptLibraries() override;
    void InstallContent(const CXString& path) override { m_next.InstallContent(path); }
    void DownloadContent(const CXString& link) override { m_next.DownloadContent(link); }

private:
    static constexpr int kDatabaseWaitPollMillis = 20;
    AppOperationsService& m_next;
};
