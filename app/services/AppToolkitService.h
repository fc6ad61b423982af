#pragma once

#include "AppServiceSlot.h"

class CXMessageTarget;
struct MSG;

// The desktop toolkit: keyboard routing, its window list, the hidden control
// host and the quit request.
class AppToolkitService : public AppServiceSlot<AppToolkitService>
{
public:
    virtual ~AppToolkitService() = default;

    // The toolkit's keyboard routing; true when it took the message.
    virtual bool RouteKey(MSG& /*message*/) { return false; }
    // The first top-level window other than the hidden control host, shown
    // or (with includeHidden) not; null when none is left.
    virtual CXMessageTarget* FrontmostWindow(bool /*includeHidden*/) { return nullptr; }
    // Sets the quit flag and posts WM_QUIT with exit code 0.
    virtual void RequestQuit();
    virtual void DestroyControlHost() {}
};
