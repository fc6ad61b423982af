#pragma once

#include "tasks/KOBTask.h"

// Works out again the display name of every asset that has files here (an
// original, a local copy or an editing copy), in the interface language,
// then sorts the names again; on its own thread
// ("KOBTaskRefreshLocalisedAssetNames"). One refresh runs at a time in the
// process: a second one completes at once without work. A cancelled refresh
// keeps the names it made and leaves the index's stale-names mark set, so a
// later one does the work again.
class KOBTaskRefreshLocalisedAssetNames : public KOBTaskThread
{
public:
    KOBTaskRefreshLocalisedAssetNames();

    void Run() override;

    // Whether a refresh runs anywhere in the process.
    static bool IsRunning();
};
