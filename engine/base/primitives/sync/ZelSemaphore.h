#pragma once

#include "sync/ZelSyncObject.h"

namespace Zel {

// A counting semaphore. Invalid counts (negative, initial above maximum,
// maximum below 1) leave the handle null, and every wait on it then fails.
class Semaphore : public SyncObject
{
public:
    Semaphore(int32_t initialCount, int32_t maximumCount, const char* name = nullptr);

    // Adds count units; false when that would pass the maximum.
    bool Release(int32_t count) override;
    bool Unlock() override;
};

} // namespace Zel
