/*
 * Keeps chunks by client priority and draws each bucket with the state of another list.
 * DrawPriorityBoth checks the priority's switch and calls DrawPriority for both halves.
 * DrawPriority takes the remainder of the priority by three to choose between the opaque draw and
 * two of the alpha draws.
 */
#include "drawlists/ClientHackDrawList.h"

#include "drawlists/AlphaDrawList.h"
#include "drawlists/DrawListSwitches.h"
#include "drawlists/OpaqueDrawList.h"

namespace E2 {

namespace {

// The order matters: each level has its plain, AtoC and Blend names in turn, which PriorityKind
// relies on. Index 7 is ClientPriority2AtoC, and 7 % 3 = 1 gives alpha to coverage.
const char* const kClientPriorityNames[ClientHackDrawList::kPriorities] = {
    "ClientPriority0",      "ClientPriority0AtoC",  "ClientPriority0Blend", "ClientPriority1",
    "ClientPriority1AtoC",  "ClientPriority1Blend", "ClientPriority2",      "ClientPriority2AtoC",
    "ClientPriority2Blend", "ClientPriority3",      "ClientPriority3AtoC",  "ClientPriority3Blend",
    "ClientPriority4",      "ClientPriority4AtoC",  "ClientPriority4Blend", "ClientPriority5",
    "ClientPriority5AtoC",  "ClientPriority5Blend"};

} // namespace

ClientHackDrawList::ClientHackDrawList() : DrawList(kClient)
{
    for (int32_t p = 0; p < kPriorities; ++p)
        m_switches[p] = DrawListSwitches::Register(kClientPriorityNames[p]);
}

const char* ClientHackDrawList::PriorityName(int32_t priority)
{
    return priority >= 0 && priority < kPriorities ? kClientPriorityNames[priority] : nullptr;
}

int32_t ClientHackDrawList::PriorityKind(int32_t priority)
{
    return priority >= 0 && priority < kPriorities ? priority % 3 : -1;
}

void ClientHackDrawList::Clear()
{
    for (DrawBucket& bucket : m_buckets)
        bucket.Clear();
}

bool ClientHackDrawList::Add(int32_t half, int32_t priority, ChunkProxy* chunk, MaterialProxy* material,
                             NodeInstanceRecord* node)
{
    if (half < 0 || half > 1 || priority < 0 || priority >= kPriorities)
        return false;
    // Half 1, priority 4 lands in bucket 1 * 18 + 4 = 22 of 36.
    return m_buckets[half * kPriorities + priority].Add(chunk, material, node);
}

int32_t ClientHackDrawList::DrawPriority(int32_t half, int32_t priority, DrawListContext& context,
                                         const DrawMethod& method)
{
    // The switch is not consulted here, so a direct call draws even when the priority is switched
    // off.
    if (half < 0 || half > 1 || priority < 0 || priority >= kPriorities)
        return 0;
    const DrawBucket& bucket = m_buckets[half * kPriorities + priority];
    if (bucket.IsEmpty())
        return 0;
    switch (PriorityKind(priority)) {
    case 0:
        return OpaqueDrawList::DrawOpaque(bucket, context, method);
    case 1:
        return AlphaDrawList::DrawAlpha(bucket, 0, context, method);
    default:
        // The blended kind is 2 here but 1 in the alpha list, whose depth writes follow the
        // method.
        return AlphaDrawList::DrawAlpha(bucket, 1, context, method);
    }
}

int32_t ClientHackDrawList::DrawPriorityBoth(int32_t priority, DrawListContext& context, const DrawMethod& method)
{
    if (priority < 0 || priority >= kPriorities || !DrawListSwitches::IsOn(m_switches[priority]))
        return 0;
    return DrawPriority(0, priority, context, method) + DrawPriority(1, priority, context, method);
}

} // namespace E2
