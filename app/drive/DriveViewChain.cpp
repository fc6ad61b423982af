/*
 * Keeps one source for the whole process behind a mutex. String runs it for a frame, and the
 * handles it lists come back to Release, which frees them last made first.
 */
#include "DriveViewChain.h"

#include "server/ServerInterfaceMain.h"

#include <mutex>

namespace drive {

namespace {
std::mutex g_lock;
DriveViewChain::Source& Slot()
{
    static DriveViewChain::Source source;
    return source;
}
} // namespace

void DriveViewChain::Install(Source source)
{
    std::lock_guard<std::mutex> hold(g_lock);
    Slot() = std::move(source);
}

uint64_t DriveViewChain::String(E2::ServerInterfaceMain& server, std::vector<uint64_t>& made)
{
    // Copied under the lock and called after it, so a source may itself call Install without
    // deadlock.
    Source source;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        source = Slot();
    }
    return source ? source(server, made) : 0;
}

void DriveViewChain::Release(E2::ServerInterfaceMain& server, std::vector<uint64_t>& made)
{
    // The chain first: it holds its effects.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        server.ReleaseServerObject(&*it);
    made.clear();
}

} // namespace drive
