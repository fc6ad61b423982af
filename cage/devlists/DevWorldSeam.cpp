/*
 * Holds the process's registered worlds as weak handles behind one mutex, and the installed frame
 * times as one atomic pointer, so that both can be reached from several threads.
 */
#include "devlists/DevWorldSeam.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<std::weak_ptr<DevGameWorld>>& Worlds()
{
    static std::vector<std::weak_ptr<DevGameWorld>> worlds;
    return worlds;
}

std::atomic<DevFrameTimes*> g_frameTimes{nullptr};

} // namespace

void DevGameWorldRegistry::Register(const std::shared_ptr<DevGameWorld>& world)
{
    if (!world)
        return;
    std::lock_guard<std::mutex> guard(RegistryLock());
    Worlds().push_back(world);
}

void DevGameWorldRegistry::Unregister(const DevGameWorld* world)
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& worlds = Worlds();
    // Goes backwards because each erase shifts the later entries down; handles whose world is
    // already gone are dropped along the way.
    for (size_t i = worlds.size(); i > 0; --i) {
        std::shared_ptr<DevGameWorld> live = worlds[i - 1].lock();
        if (!live || live.get() == world)
            worlds.erase(worlds.begin() + static_cast<std::ptrdiff_t>(i - 1));
    }
}

std::shared_ptr<DevGameWorld> DevGameWorldRegistry::GetCurrentGameWorld()
{
    std::lock_guard<std::mutex> guard(RegistryLock());
    auto& worlds = Worlds();
    for (size_t i = worlds.size(); i > 0; --i) {
        // The strong handle made here keeps the world alive for the caller after the mutex is
        // released.
        if (std::shared_ptr<DevGameWorld> live = worlds[i - 1].lock())
            return live;
    }
    return nullptr;
}

DevFrameTimes& DevFrameTimes::Get()
{
    static DevFrameTimes defaults;
    DevFrameTimes* installed = g_frameTimes.load(std::memory_order_acquire);
    return installed ? *installed : defaults;
}

void DevFrameTimes::Install(DevFrameTimes* times)
{
    g_frameTimes.store(times, std::memory_order_release);
}
