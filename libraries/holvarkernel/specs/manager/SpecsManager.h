#pragma once

#include "kuid/KUIDSet.h"
#include "spec/SpecReference.h"
#include "tasks/ThreadCommandQueue.h"
#include "threads/CXThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class MWSpecFactory;
class HolvarBaseSpecFactory;

// The process-wide registry of spec factories and the cache of every loaded
// spec, at most one per KUID. Specs are shared through use counts; one unused
// for its idle time is deleted by the periodic purge. Loads asked for without
// waiting run on the manager's own thread "SpecsManager", which also keeps
// the set of KUIDs whose background load failed until the asset database
// reports added or changed records.
//
// Lock order: factories mutex, specs mutex, spec lock, the kernel's
// safe-pointer mutex. The background-load mutex is taken alone and released
// while a load runs; the initialisation mutex only to claim or test an
// initialisation. Both recursive mutexes may be taken again by destructors
// that run under them.
class SpecsManager : public CXThread
{
public:
    static constexpr uint32_t kBuckets = 4093;
    static constexpr int64_t kPeriodMillis = 1000;
    // Database change bits that may make a failed asset loadable.
    static constexpr uint32_t kRetryFailedLoadsMask = 1 | 2;

    // Starts the thread and publishes the manager.
    SpecsManager();
    // The specs must have been cleared before (Clear).
    ~SpecsManager() override;

    // The manager, or null.
    static SpecsManager* Get();

    // Takes ownership; kinds are compared exactly with the "kind" tag.
    void RegisterFactory(MWSpecFactory* factory);
    void UnregisterFactory(MWSpecFactory* factory);
    uint64_t GetFactoryCount();
    // The factories in look-up order: the first of a kind serves it.
    std::vector<MWSpecFactory*> GetFactories();
    // Puts the registered factories in this order at once, so no look-up
    // meets a part of it; false, changing nothing, unless the order lists
    // every registered factory exactly once.
    bool OrderFactories(const std::vector<MWSpecFactory*>& order);

    // The spec of the configuration's kind, cached for the KUID; the one
    // another thread cached first when there is one; empty when the factory
    // made none.
    SpecReference CreateSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);
    // The cached spec whatever its initialisation, when it passes the test.
    SpecReference GetCachedSpec(const KUID& kuid, SpecTypeTest test = nullptr);
    // Only an initialised, valid spec.
    SpecReference FindReadySpec(const KUID& kuid, SpecTypeTest test = nullptr);
    // With wait: loads on the calling thread. Without: a ready spec, or empty
    // after queuing a background load; the caller asks again later. failed
    // (may be null) says the asset cannot be provided.
    SpecReference GetSpec(const KUID& kuid, SpecTypeTest test, bool wait, bool* failed);
    void RequestBackgroundLoad(const KUID& kuid, bool* failed);

    // The next request for the KUID loads a fresh spec; holders keep theirs.
    void UncacheKUID(const KUID& kuid);
    // Uncaches the spec when it is the one cached for its KUID, then
    // releases the reference.
    void DropSpec(SpecReference& spec);
    // Deletes unused specs: idle 0 all of them, else those unused since
    // 1 + idle / 2 seconds of the application clock. True when one went.
    bool PurgeUnusedSpecs(uint32_t idle);
    // Shutdown: the thread stopped first (no load runs while specs go), then
    // factories and specs deleted; specs still in use are reported.
    void Clear();
    // From every spec destructor.
    void RemoveSpec(MarrowinSpec* spec);

    // The asset database's change bits: a change that adds or alters records
    // lets failed background loads be tried again.
    void OnDatabaseChange(uint32_t changes);
    void SetSuspendLoading(bool suspend);
    bool IsLoadingSuspended() const { return m_suspendLoading.load(); }

    // Waits until no background load is pending, at most timeoutMillis of
    // real time; true when none is.
    bool WaitForBackgroundLoads(int64_t timeoutMillis);
    uint64_t GetSpecCount();
    uint64_t GetFailedSpecCount();

    // Specs alive in the process (constructed, not yet destroyed).
    static int64_t LiveSpecCount();
    static void CountSpecBorn();
    static void CountSpecDied();

    // The spec lock: use counts and last-use times of every spec.
    static std::mutex& SpecLock();
    // The specs mutex, also taken by a spec's link step.
    static std::recursive_mutex& SpecsMutex();
    static std::mutex& InitialisationMutex();

    void Run() override;

private:
    friend class MarrowinSpec;

    SpecReference AddSpec(MarrowinSpec* spec);
    MarrowinSpec* FindInTable(const KUID& kuid);
    void InsertInTable(MarrowinSpec* spec);
    bool RemoveFromTable(MarrowinSpec* spec);
    void RemoveFromListLocked(MarrowinSpec* spec);
    // The link step's failure: out of the cache, onto the failed list.
    void MoveToFailed(MarrowinSpec* spec);
    void RunBackgroundLoad();

    std::recursive_mutex m_factoriesMutex;
    std::vector<MWSpecFactory*> m_factories;
    std::unique_ptr<HolvarBaseSpecFactory> m_baseFactory;

    std::list<MarrowinSpec*> m_specs;
    std::vector<MarrowinSpec*> m_failed;
    std::vector<std::vector<MarrowinSpec*>> m_table;

    std::mutex m_loadMutex;
    std::condition_variable m_loadsDone;
    std::deque<KUID> m_loadQueue;
    KUIDSet m_pending;
    KUIDSet m_failedLoads;

    std::atomic<bool> m_suspendLoading{false};
    ThreadCommandQueue m_commands;
};

// A KUID for log lines: "<NULL>", "<KUID:TEMPORARY>", the ready spec's
// description, or the KUID's text.
CXString DescribeKUID(const KUID& kuid);
