#pragma once

#include "sync/ZelSyncObject.h"

namespace Zel {

// An event, auto-reset (a wait that sees it set resets it) or manual-reset
// (it stays set until Reset).
class WEvent : public SyncObject
{
public:
    explicit WEvent(bool manualReset = false, bool initiallySet = false, const char* name = nullptr);

    // Nothing to give back: an event is not owned.
    bool Unlock() override { return true; }

    bool Set();
    bool Reset();
};

} // namespace Zel
