#pragma once

#include "text/CXString.h"

#include <cstdint>

class CXStreamSharedReadCache;
class CXStreamSharedReadCachePayload;

// The process-wide table of shared read payloads by file path, for the
// content database's accessors: a payload registers itself when it is made
// and leaves when it goes; the table holds no reference of its own.
class CXStreamSharedReadCachePayloadTable
{
public:
    // Open flag that skips loading the shared block.
    static constexpr uint32_t kNoBlock = 0x02;
    // The block every payload keeps: the first min(size, 1 MiB) bytes.
    static constexpr uint64_t kBlockLength = 1048576;

    static void Register(const CXString& path, CXStreamSharedReadCachePayload* payload);
    // Only the given payload's entry is removed.
    static void Unregister(const CXString& path, CXStreamSharedReadCachePayload* payload);
    // The payload registered for the path with a reference for the caller, or
    // null (also for one already being destroyed).
    static CXStreamSharedReadCachePayload* Find(const CXString& path);
    // A new reader over the path's payload: null when none is registered or
    // its source is not open. Loads the block first unless the flags hold
    // kNoBlock. The caller owns the stream.
    static CXStreamSharedReadCache* OpenReader(const CXString& path, uint32_t flags);
};
