/*
 * Keeps a process-wide map from world address to weak handle, with every access under one mutex.
 * Lookups lock each handle in turn and pass over worlds that have already ended.
 */
#include "gamewindow/GameWorldRegistry.h"

#include <map>
#include <mutex>

namespace gameworldregistry {
std::mutex& Mutex()
{
    // A function-local static is built on first use, so registration works even during the
    // start-up of other static objects.
    static std::mutex mutex;
    return mutex;
}

std::map<const GameWorld*, std::weak_ptr<GameWorld>>& Worlds()
{
    static std::map<const GameWorld*, std::weak_ptr<GameWorld>> worlds;
    return worlds;
}
} // namespace gameworldregistry

void GameWorldRegistry::Register(const std::shared_ptr<GameWorld>& world)
{
    if (!world)
        return;
    std::lock_guard<std::mutex> hold(gameworldregistry::Mutex());
    // Registering a world again, or a new one at a reused address, replaces the old entry.
    gameworldregistry::Worlds()[world.get()] = world;
}

void GameWorldRegistry::Unregister(const GameWorld* world)
{
    std::lock_guard<std::mutex> hold(gameworldregistry::Mutex());
    // The pointer serves only as a key and is not dereferenced; an unknown one changes nothing.
    gameworldregistry::Worlds().erase(world);
}

std::shared_ptr<GameWorld> GameWorldRegistry::GetCurrent()
{
    std::lock_guard<std::mutex> hold(gameworldregistry::Mutex());
    for (const auto& entry : gameworldregistry::Worlds())
        if (std::shared_ptr<GameWorld> world = entry.second.lock())
            return world;
    return nullptr;
}

size_t GameWorldRegistry::Count()
{
    std::lock_guard<std::mutex> hold(gameworldregistry::Mutex());
    // Includes ended worlds that have not been unregistered.
    return gameworldregistry::Worlds().size();
}

void GameWorldRegistry::ForEach(const std::function<void(const std::shared_ptr<GameWorld>&)>& visit)
{
    std::lock_guard<std::mutex> hold(gameworldregistry::Mutex());
    for (const auto& entry : gameworldregistry::Worlds())
        if (std::shared_ptr<GameWorld> world = entry.second.lock())
            visit(world);
}
