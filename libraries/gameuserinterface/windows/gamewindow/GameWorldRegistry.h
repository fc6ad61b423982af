#pragma once

#include "gamewindow/GameWorld.h"

#include <functional>
#include <memory>

// The worlds running in some game window, process-wide. Entries are weak:
// a tool window that looks a world up gets a shared handle that keeps the
// world alive while it uses it, and the registry never keeps a world alive
// by itself. Any thread; one mutex guards the set.
namespace GameWorldRegistry {
void Register(const std::shared_ptr<GameWorld>& world);
void Unregister(const GameWorld* world);
// The registered world of the lowest address that is still alive, or null.
std::shared_ptr<GameWorld> GetCurrent();
size_t Count();
// Calls visit with every registered world still alive, in the registry's
// order (by address), under the registry's lock: visit only posts to a world
// and never reaches the registry again.
void ForEach(const std::function<void(const std::shared_ptr<GameWorld>&)>& visit);
} // namespace GameWorldRegistry
