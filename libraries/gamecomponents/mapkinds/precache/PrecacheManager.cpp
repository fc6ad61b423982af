/*
 * Runs a spec's precache as a job on one private world and blocks the asking thread until that job
 * has run or been dropped; a request made on the world's own thread runs inline instead.
 * PrecacheNow takes the request mark and counts itself as pending, Run makes the world if needed
 * and posts the job, and a shared Done carries the end of the job back to the waiter. The world
 * pointer and the shut-down mark are touched only under one recursive lock, while the pending
 * count and current asset are atomics.
 */
#include "PrecacheManager.h"
#include "PrecacheInstance.h"

#include "manager/KOBSpecLookup.h"
#include "state/W2WorldState.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace PrecacheManagerLocal {

// Recursive because Run calls EnsureWorld while it already holds the lock.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Under Lock().
W2WorldState* g_world = nullptr;
bool g_shutDown = false;

std::atomic<int64_t> g_pending{0};
std::atomic<uint64_t> g_current{0};

// What a waiting request blocks on. The job owns one end: when the job runs
// it signals after the precache, and when the queue drops it unrun its
// destruction signals, so no waiter is left behind.
struct Done
{
    std::mutex mutex;
    std::condition_variable changed;
    // Stays true once set, so a signal sent before Wait begins is not lost and a second signal
    // does no harm.
    bool signalled = false;

    void Signal()
    {
        std::lock_guard<std::mutex> hold(mutex);
        signalled = true;
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return signalled; });
    }
};

struct SignalOnDestruction
{
    explicit SignalOnDestruction(std::shared_ptr<Done> d) : done(std::move(d)) {}
    SignalOnDestruction(const SignalOnDestruction&) = delete;
    SignalOnDestruction& operator=(const SignalOnDestruction&) = delete;
    ~SignalOnDestruction() { done->Signal(); }
    std::shared_ptr<Done> done;
};

// The content id goes through uint32_t so that a negative one cannot sign-extend over the upper
// half. KUID(12, 34, 2) gives 0x0400000C above and 0x22 below.
uint64_t Pack(const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    return (uint64_t(packed) << 32) | uint32_t(content);
}

} // namespace PrecacheManagerLocal

bool PrecacheManager::EnsureWorld()
{
    std::lock_guard<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
    if (PrecacheManagerLocal::g_world)
        return true;
    if (PrecacheManagerLocal::g_shutDown)
        return false;
    // A failure here is not remembered, so the next request tries again.
    if (!WaitForRendererInit())
        return false;
    PrecacheManagerLocal::g_world = new W2WorldState(nullptr, nullptr, nullptr, CXString("PrecacheManager"));
    return true;
}

void PrecacheManager::Shutdown()
{
    W2WorldState* world;
    {
        std::lock_guard<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
        world = PrecacheManagerLocal::g_world;
        PrecacheManagerLocal::g_world = nullptr;
        PrecacheManagerLocal::g_shutDown = true;
    }
    delete world;
}

bool PrecacheManager::IsPrecacheThread()
{
    std::lock_guard<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
    return PrecacheManagerLocal::g_world && PrecacheManagerLocal::g_world->IsCurrentThread();
}

int64_t PrecacheManager::GetPendingCount()
{
    return PrecacheManagerLocal::g_pending.load();
}

uint64_t PrecacheManager::GetCurrentAssetPacked()
{
    return PrecacheManagerLocal::g_current.load();
}

KUID PrecacheManager::GetCurrentAsset()
{
    const uint64_t packed = GetCurrentAssetPacked();
    return KUID::Unpack(uint32_t(packed >> 32), int32_t(uint32_t(packed)));
}

W2WorldState* PrecacheManager::GetWorldForTests()
{
    std::lock_guard<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
    return PrecacheManagerLocal::g_world;
}

void PrecacheManager::ResetForTests()
{
    Shutdown();
    std::lock_guard<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
    PrecacheManagerLocal::g_shutDown = false;
}

void PrecacheManager::Run(PrecacheInstance& instance)
{
    PrecacheManagerLocal::g_current.store(PrecacheManagerLocal::Pack(instance.GetKUID()));
    // Held until the job is posted, so Shutdown cannot take the world between the check and
    // PostJob.
    std::unique_lock<std::recursive_mutex> hold(PrecacheManagerLocal::Lock());
    if (!EnsureWorld())
        return;
    W2WorldState* world = PrecacheManagerLocal::g_world;
    if (world->IsCurrentThread()) {
        instance.Precache(world);
        return;
    }
    auto done = std::make_shared<PrecacheManagerLocal::Done>();
    auto signal = std::make_shared<PrecacheManagerLocal::SignalOnDestruction>(done);
    // A refused job is destroyed at once, and with it the signal.
    world->PostJob([&instance, world, signal] {
        instance.Precache(world);
        signal->done->Signal();
    });
    // Without this the local reference would keep the signal alive, and a job dropped unrun would
    // leave Wait blocked for good.
    signal.reset();
    // The job may take this lock on the other thread, so waiting with it held would deadlock.
    hold.unlock();
    done->Wait();
}

void PrecacheInstance::PrecacheNow()
{
    // fetch_and returns the old flags, so of two racing callers one sees the bit. It is cleared
    // before the run, so a request made meanwhile survives for the next call.
    if ((m_precacheFlags.fetch_and(uint8_t(~kPrecacheRequested)) & kPrecacheRequested) == 0)
        return;
    ++PrecacheManagerLocal::g_pending;
    PrecacheManager::Run(*this);
    --PrecacheManagerLocal::g_pending;
}
