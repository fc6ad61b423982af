#pragma once

#include "kuid/KUID.h"

#include <cstdint>

class W2WorldState;

// The private, otherwise empty world ("PrecacheManager") in which specs build
// their render resources ahead of use. It is made at the first request once
// the renderer is up and lives until Shutdown; it is never made again after
// that. Jobs run one at a time on its command thread, in the order the
// requests took the precache lock.
//
// The pending count (requests in progress) and the current asset (the KUID
// whose precache started last) are atomics for the loading screen and the
// interface, read without the lock.
//
// Lock: one recursive precache lock over the world pointer and the shut-down
// mark; a request holds it while it hands its job over and lets go before it
// waits. A request made on the precache thread runs inline; after Shutdown
// has taken the world, one made there finds no world and returns. Shutdown
// destroys the world outside the lock, so a job that asks for another
// precache never waits on the thread that is joining it. A job the closing
// queue never runs still signals its waiter.
class PrecacheManager
{
public:
    // True when the world exists or could be made (false after Shutdown or
    // when the renderer failed to start).
    static bool EnsureWorld();
    static void Shutdown();
    // The calling thread is the precache world's command thread.
    static bool IsPrecacheThread();

    static int64_t GetPendingCount();
    // (version << 25 | user id & 0x1FFFFFF) << 32 | content id.
    static uint64_t GetCurrentAssetPacked();
    static KUID GetCurrentAsset();

    // For tests: the world, null while none.
    static W2WorldState* GetWorldForTests();
    // For tests: destroys the world and clears the shut-down mark.
    static void ResetForTests();

private:
    friend class PrecacheInstance;
    static void Run(class PrecacheInstance& instance);
};
