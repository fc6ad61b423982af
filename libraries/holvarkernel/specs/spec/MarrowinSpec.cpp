/*
 * Runs a spec's start-up once and counts the references that hold it. EnsureInitialised lets the
 * first thread run Init and then Link, while other threads yield until both are done; Link records
 * whether the spec is valid and then precaches it or hands it to the manager as failed.
 * SpecReference changes the use count under the manager's spec lock, which also guards the
 * last-use time.
 */
#include "spec/MarrowinSpec.h"

#include "files/HolvarAssetAccessor.h"
#include "manager/KOBSpecLookup.h"
#include "manager/SpecsManager.h"
#include "spec/SpecReference.h"
#include "workers/KOBPumpMainThread.h"

#include <pthread.h>
#include <sched.h>

namespace {

uint64_t CallingThread()
{
    // static_cast compiles only where pthread_t is an integer type.
    return static_cast<uint64_t>(pthread_self());
}

} // namespace

MarrowinSpec::MarrowinSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : m_kuid(kuid), m_config(config), m_accessor(CXAutoReference<HolvarAssetAccessor>::Share(accessor)),
      m_displayName(KOBGetAssetName(kuid))
{
    if (kuid.IsNull())
        m_flags.store(kFlagNullKUID);
    m_lastUse = KOBApplicationClock();
    SpecsManager::CountSpecBorn();
}

MarrowinSpec::~MarrowinSpec()
{
    SpecsManager::CountSpecDied();
    if (SpecsManager* manager = SpecsManager::Get())
        manager->RemoveSpec(this);
    ClearSafePointers();
}

void MarrowinSpec::Init()
{
    m_initialised.store(true);
}

// The base has nothing to link, so it succeeds. An override that returns false makes Link move the
// spec to the failed ones.
bool MarrowinSpec::LinkSpecs()
{
    return true;
}

void MarrowinSpec::PrecacheNow() {}

uint32_t MarrowinSpec::GetUseCount() const
{
    std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
    return m_useCount;
}

double MarrowinSpec::GetLastUseTime() const
{
    std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
    return m_lastUse;
}

// False means a null spec or a re-entry from the initialising thread. True says that
// initialisation has finished, not that linking succeeded.
bool MarrowinSpec::EnsureInitialised(MarrowinSpec* spec)
{
    if (!spec)
        return false;
    {
        std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
        spec->m_lastUse = KOBApplicationClock();
    }
    const uint64_t self = CallingThread();
    {
        std::unique_lock<std::mutex> hold(SpecsManager::InitialisationMutex());
        if (spec->m_initStarted.load()) {
            // Unlocked before waiting, since the initialising thread may need this mutex to
            // initialise other specs.
            hold.unlock();
            if (spec->m_initThread.load() == self)
                return false; // re-entry from inside Init or LinkSpecs
            // Another thread initialises; it never waits for us, so yielding
            // until it is done ends.
            while (spec->m_initThread.load() != MarrowinSpec::kNoThread)
                sched_yield();
            return true;
        }
        // The thread is stored before the started flag, so whoever sees the flag cannot mistake an
        // unset thread for a finished start.
        spec->m_initThread.store(self);
        spec->m_initStarted.store(true);
    }
    spec->Init();
    spec->Link();
    // Cleared last, so waiting threads go on only after Link has set the valid flag.
    spec->m_initThread.store(kNoThread);
    return true;
}

void MarrowinSpec::Link()
{
    bool valid = false;
    if (!IsNullKUID())
        valid = LinkSpecs();
    // Set before PrecacheNow, which can therefore rely on it.
    if (valid)
        m_flags.fetch_or(kFlagValid);
    else
        m_flags.fetch_and(uint8_t(~kFlagValid));
    if (valid) {
        PrecacheNow();
        return;
    }
    if (SpecsManager* manager = SpecsManager::Get())
        manager->MoveToFailed(this);
}

SpecReference::SpecReference(MarrowinSpec* spec) : m_spec(spec)
{
    if (m_spec) {
        std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
        ++m_spec->m_useCount;
    }
}

SpecReference::SpecReference(const SpecReference& other) : SpecReference(other.m_spec) {}

SpecReference::SpecReference(SpecReference&& other) noexcept : m_spec(other.m_spec)
{
    other.m_spec = nullptr;
}

SpecReference& SpecReference::operator=(const SpecReference& other)
{
    if (this != &other) {
        // The new spec is counted before the old one is released.
        SpecReference copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SpecReference& SpecReference::operator=(SpecReference&& other) noexcept
{
    // Without this check, a move onto itself would release the spec and end up null.
    if (this != &other) {
        Release();
        m_spec = other.m_spec;
        other.m_spec = nullptr;
    }
    return *this;
}

// Takes over a count that the caller has already made.
SpecReference SpecReference::Adopt(MarrowinSpec* spec)
{
    SpecReference reference;
    reference.m_spec = spec;
    return reference;
}

SpecReference SpecReference::AcquireWatched(const CXSafePointer<MarrowinSpec>& watched)
{
    std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
    MarrowinSpec* spec = watched.Get();
    if (spec)
        ++spec->m_useCount;
    // The counting constructor would lock the same non-recursive mutex again and deadlock, so the
    // count is raised by hand and adopted.
    return Adopt(spec);
}

void SpecReference::Release()
{
    if (!m_spec)
        return;
    {
        std::lock_guard<std::mutex> hold(SpecsManager::SpecLock());
        // The count is unsigned and would wrap below zero. Reaching zero deletes nothing here.
        if (m_spec->m_useCount > 0)
            --m_spec->m_useCount;
        m_spec->m_lastUse = KOBApplicationClock();
    }
    m_spec = nullptr;
}
