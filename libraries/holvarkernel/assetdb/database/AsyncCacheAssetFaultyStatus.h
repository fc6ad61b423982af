#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"

class HolvarAssetAccessor;
class KOBResultsSink;

// A background validation of one asset whose result is stored in its record
// afterwards (a worker job: validation reads the asset's files, so the
// record is locked only to store the answer).
class AsyncCacheAssetFaultyStatus
{
public:
    AsyncCacheAssetFaultyStatus(const KUID& kuid, HolvarAssetAccessor* storage, KOBResultsSink* results);
    ~AsyncCacheAssetFaultyStatus();

    // Validates, stores the faulty and warnings bits unless the program is
    // shutting down, marks the record validated, and hands the findings to
    // the results log when one was given.
    void Exec();

    // Runs the job on the worker pool; it is freed when done.
    static void Queue(AsyncCacheAssetFaultyStatus* job);

private:
    KUID m_kuid;
    CXAutoReference<HolvarAssetAccessor> m_storage;
    KOBResultsSink* m_results;
};
