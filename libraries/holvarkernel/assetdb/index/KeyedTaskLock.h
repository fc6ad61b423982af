#pragma once

#include "locks/HolvarRecursiveSharedLock.h"

#include <cstdint>
#include <vector>

class AssetRecordLock;

// One key's lock in a lock host: the task lock, the number of holders,
// waiters and queued callers that count on it, and the operations held back
// until the last of them lets go. Owned by the host; counts and operations
// change only under the host lock.
template <typename Key>
class KeyedTaskLock
{
public:
    using DeferredOperation = void (*)(AssetRecordLock* holder);

    explicit KeyedTaskLock(const Key& key) : key(key) {}
    KeyedTaskLock(const KeyedTaskLock&) = delete;
    KeyedTaskLock& operator=(const KeyedTaskLock&) = delete;

    HolvarRecursiveSharedLock lock{""};
    int32_t useCount = 0;
    Key key;
    std::vector<DeferredOperation> deferred;
};
