#pragma once

#include "AppServiceSlot.h"

#include <cstdint>

// What the program opens the asset database with.
struct AppDatabaseOpenParams
{
    // Called on the database's own threads with the change bits of each event.
    void (*onChange)(uint32_t changes) = nullptr;
    uint8_t allowRecovery = 1;
    uint8_t runContentService = 1;
    uint8_t reserved[2] = {1, 1};
};

// The asset database as start-up and shutdown use it. The defaults open a
// database with nothing loaded.
class AppDatabaseService : public AppServiceSlot<AppDatabaseService>
{
public:
    virtual ~AppDatabaseService() = default;

    // The once-only core set-up: the random generator mixed again, the
    // thread-local slot and the string kind when not yet done, the basic
    // data-node translators. Later calls return at once.
    virtual void InitialiseCore();
    // Library paths, an old trash folder moved, the folder layout made.
    virtual void SetupDatabaseFolders() {}
    // True when the database is open; it then loads on its own thread.
    virtual bool OpenAssetDatabase(const AppDatabaseOpenParams&) { return true; }
    // Writes pending changes now; closing marks the last writes.
    virtual void FlushAssetDatabase(bool /*closing*/) {}
    // Finishes pending work, stops its tasks, writes what is left, releases
    // the inter-process lock.
    virtual void CloseAssetDatabase() {}
};
