#pragma once

#include "kuid/KUID.h"
#include "net/CXURL.h"

#include <deque>
#include <mutex>
#include <set>

class DownloadManager;
class DownloadTask;

// Descriptions of assets the database knows from the content service but
// does not hold: fetched from the service's asset-description page one
// asset at a time, at most once per asset per run, and stored in the
// asset's index record. Requests come from any thread; Poll runs on the
// thread of the database's idle step. One lock guards everything.
class KOBAssetDescriptionCache
{
public:
    static constexpr const char* kDescriptionPath = "/games/gamefiles/holvar/scripts/asset_description.php";

    static KOBAssetDescriptionCache& Get();
    KOBAssetDescriptionCache();

    // The manager requests go through, and the service's web host (scheme,
    // host, port; https unless set otherwise).
    void SetDownloadManager(DownloadManager* manager);
    void SetServiceHost(const CXURL& host);

    // True when a fetch for the KUID runs or is queued; false for a KUID of
    // a negative user id, one fetched already in this run, or without a
    // manager.
    bool Request(const KUID& kuid);
    // Takes in a finished fetch and starts the next one.
    void Poll();
    // Drops the running fetch and what was fetched; the queue stays.
    void Clear();

    // For tests.
    KUID Current();
    size_t QueuedCount();
    CXURL DescriptionURL(const KUID& kuid);

private:
    // Under the lock.
    void StartLocked(const KUID& kuid);
    CXURL URLLocked(const KUID& kuid) const;

    std::mutex m_lock;
    DownloadManager* m_manager = nullptr;
    CXURL m_host;
    DownloadTask* m_fetch = nullptr;
    KUID m_current;
    std::set<KUID> m_done;
    std::deque<KUID> m_queue;
};
