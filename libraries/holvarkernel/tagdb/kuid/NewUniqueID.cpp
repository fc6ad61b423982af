#include "kuid/NewUniqueID.h"

#include <atomic>

namespace {

// Constant-initialised, so it is 1 before any start-up code asks for an id.
std::atomic<uint64_t> g_nextUniqueID{1};

} // namespace

uint64_t NewUniqueID()
{
    for (;;) {
        const uint64_t id = g_nextUniqueID.fetch_add(1, std::memory_order_relaxed);
        if (id != 0)
            return id;
    }
}
