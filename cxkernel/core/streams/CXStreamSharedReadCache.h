#pragma once

#include "memory/CXAutoReference.h"
#include "streams/CXStream.h"
#include "streams/CXStreamSharedReadCachePayload.h"

#include <cstdint>

// One reader of a shared payload: its window is the payload's block, so reads
// inside the block are plain copies with no lock and no device access; other
// reads go to the source under the payload's lock. Created open, read-only;
// Close and writes are not handled (-2).
class CXStreamSharedReadCache : public CXStream
{
public:
    static constexpr uint32_t kInitialFlags = 0x13D;

    explicit CXStreamSharedReadCache(CXStreamSharedReadCachePayload* payload);
    ~CXStreamSharedReadCache() override;

    uint64_t GetSize() override;
    // Readers share one block; none hands out events.
    CXGenericEvent* CreateEvent(int32_t) override { return nullptr; }
    // Takes whatever block the payload has, or loads one, keeping the position.
    void AttachBlock(int64_t offset, uint64_t length);

    CXStreamSharedReadCachePayload* Payload() const { return m_payload.Get(); }

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override;
    int64_t SeekRaw(int64_t position) override;

private:
    // Puts the cursor at a position: inside the block through the window,
    // outside it with no window at all.
    void SetPosition(int64_t position);

    CXAutoReference<CXStreamSharedReadCachePayload> m_payload;
};
