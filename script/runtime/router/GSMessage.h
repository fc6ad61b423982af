#pragma once

#include "containers/TagContainer.h"
#include "memory/DynamicReferenceCount.h"

#include <cstdint>

namespace GSRuntime {

// A routed script message: major and minor name ids of its router, source and
// destination node ids (0 = none / broadcast), a delay (milliseconds when made,
// the due router time once in the delay queue) and an optional parameter soup.
class GSMessage : public DynamicReferenceCount
{
public:
    static constexpr uint64_t kDelayMask = (uint64_t(1) << 62) - 1;
    static constexpr uint32_t kFlagForwarded = 1;
    static constexpr uint32_t kFlagRuntime = 2;
    static constexpr uint16_t kAnyMinor = 1;

    GSMessage() = default;
    ~GSMessage() override = default;

    // Same ids, delay, flags and payload (shared).
    GSMessage* Clone() const;
    uint64_t Delay() const { return delay & kDelayMask; }
    void SetDelay(uint64_t value) { delay = value & kDelayMask; }
    bool IsForwarded() const { return (flags & kFlagForwarded) != 0; }

    uint16_t major = 0;
    uint16_t minor = 0;
    uint32_t sourceId = 0;
    uint32_t destinationId = 0;
    uint64_t delay = 0;
    uint32_t flags = 0;
    TagContainer payload;
};

} // namespace GSRuntime
