#pragma once

#include <cstdint>

// The operations of the server interface by number, as clients and crash
// dumps name them: queued commands run on the queue thread, direct ones on
// the caller's, and three slots do nothing.
namespace E2 {

enum ServerSlotKind : uint8_t
{
    kNone = 0,
    kQueued,
    kDirect
};

struct ServerSlot
{
    int32_t number;
    const char* name;
    ServerSlotKind kind;
};

inline constexpr int32_t kServerSlotCount = 145;
// The first slot the main interface adds to the base's 140.
inline constexpr int32_t kFirstQueueSlot = 140;

// Null outside 0 to 144.
const ServerSlot* GetServerSlot(int32_t number);
// By exact name; null when none has it.
const ServerSlot* FindServerSlot(const char* name);
int32_t CountServerSlots(ServerSlotKind kind);

} // namespace E2
