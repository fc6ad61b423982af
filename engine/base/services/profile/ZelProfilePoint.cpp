/*
 * Keeps the array of registered profile points and the per-thread statistics blocks they own. A
 * point's identifier is its index in a gapless array, so removing a point moves the last one into
 * the hole. One lock guards the array and its count, while blocks are published through atomics so
 * that readers need no lock.
 */
#include "profile/ZelProfilePoint.h"

#include <cstdlib>
#include <mutex>

namespace Zel {

namespace {

// Trivially destructible, so the registry outlives every point destroyed
// during exit.
struct PointRegistry
{
    std::mutex lock;
    ProfilePoint* points[ProfileMaxPoints];
    int32_t count;
};

constinit PointRegistry g_registry{};

} // namespace

ProfilePoint::~ProfilePoint()
{
    ProfileUnregisterPoint(this);
}

const ProfileFrameRecord* ProfilePoint::Block(int32_t threadIndex) const
{
    if (threadIndex < 0 || threadIndex >= ProfileMaxThreads)
        return nullptr;
    return m_blocks[threadIndex].load(std::memory_order_acquire);
}

ProfileFrameRecord* ProfilePoint::WritableBlock(int32_t threadIndex)
{
    // Only the thread holding this index stores here, so a relaxed load is enough. The records
    // start zeroed by calloc, and the release store pairs with the acquire load in Block.
    ProfileFrameRecord* block = m_blocks[threadIndex].load(std::memory_order_relaxed);
    if (!block) {
        block = static_cast<ProfileFrameRecord*>(std::calloc(ProfileFrameSlots, sizeof(ProfileFrameRecord)));
        if (!block)
            return nullptr;
        m_blocks[threadIndex].store(block, std::memory_order_release);
    }
    return block;
}

int32_t ProfileRegisterPoint(ProfilePoint* point)
{
    std::lock_guard<std::mutex> hold(g_registry.lock);
    // Read again under the lock: two threads may both have seen the point unregistered, and the
    // second must get the first one's identifier rather than another entry.
    int32_t identifier = point->m_identifier.load(std::memory_order_relaxed);
    if (identifier != ProfilePointUnregistered)
        return identifier;
    if (g_registry.count >= ProfileMaxPoints) {
        identifier = ProfilePointRegistryFull;
    } else {
        identifier = g_registry.count++;
        g_registry.points[identifier] = point;
    }
    point->m_identifier.store(identifier, std::memory_order_release);
    return identifier;
}

void ProfileUnregisterPoint(ProfilePoint* point)
{
    if (!point)
        return;
    {
        std::lock_guard<std::mutex> hold(g_registry.lock);
        const int32_t identifier = point->m_identifier.load(std::memory_order_relaxed);
        if (identifier >= 0 && identifier < g_registry.count && g_registry.points[identifier] == point) {
            // With identifiers 0, 1 and 2, removing 0 puts point 2 at place 0 and leaves a count
            // of 2, so an identifier held across a removal can name another point.
            const int32_t last = --g_registry.count;
            if (identifier != last) {
                ProfilePoint* moved = g_registry.points[last];
                g_registry.points[identifier] = moved;
                // The moved point answers to its new place.
                moved->m_identifier.store(identifier, std::memory_order_release);
            }
            g_registry.points[last] = nullptr;
        }
        point->m_identifier.store(ProfilePointUnregistered, std::memory_order_release);
    }
    for (auto& block : point->m_blocks)
        std::free(block.exchange(nullptr, std::memory_order_acq_rel));
}

int32_t ProfileRegisteredPointCount()
{
    std::lock_guard<std::mutex> hold(g_registry.lock);
    return g_registry.count;
}

ProfilePoint* ProfileRegisteredPoint(int32_t identifier)
{
    std::lock_guard<std::mutex> hold(g_registry.lock);
    if (identifier < 0 || identifier >= g_registry.count)
        return nullptr;
    return g_registry.points[identifier];
}

} // namespace Zel
