#pragma once

#include "sync/ZelSyncObject.h"

namespace Zel {

// A re-entrant mutex with a waitable handle, so it can join a MultiWait.
// Objects are private to the process: a name is not used to share one.
class Mutex : public SyncObject
{
public:
    explicit Mutex(bool initialOwner = false, const char* name = nullptr);

    bool Release(int32_t count) override;
    bool Unlock() override;
};

} // namespace Zel
