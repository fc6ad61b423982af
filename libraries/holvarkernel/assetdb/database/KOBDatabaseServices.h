#pragma once

#include <cstdint>

// What the database's life cycle needs of the layers above it: the spec
// manager, the account service's hooks, the content-service client, the
// running database task, the operation log and the main thread's message
// queue. The program installs its implementation at start-up; the defaults do
// nothing, which is all a database without those layers needs.
class KOBDatabaseServices
{
public:
    // Posted to the main thread when a write failed with less than 50 MiB free.
    static constexpr uint32_t kMessageLowDiskSpace = 3532;

    virtual ~KOBDatabaseServices() = default;

    virtual void CreateSpecManager() {}
    virtual void DeleteSpecManager() {}
    // The patch-list and login-notice hooks of the account service.
    virtual void InstallAccountHooks() {}
    virtual void RemoveAccountHooks() {}
    virtual void StopDatabaseTask() {}
    virtual void StopContentService() {}
    virtual void ClearContentService() {}
    // A restored prebuilt database starts the content-service state afresh.
    virtual void ResetContentServiceState() {}
    virtual void ShutdownOperationLog() {}
    // The idle steps of the author-name cache, the image cache and the
    // description fetch.
    virtual void RunIdleSteps() {}
    // A clean-up of the interned-string pool that had to wait for the main
    // thread.
    virtual void RetryDeferredStringCleanup() {}
    virtual void PostMainThreadMessage(uint32_t /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) {}

    // The installed services, or the defaults.
    static KOBDatabaseServices& Get();
    // Null puts the defaults back; returns the previous ones.
    static KOBDatabaseServices* Install(KOBDatabaseServices* services);
};
