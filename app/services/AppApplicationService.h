#pragma once

#include "AppServiceSlot.h"

#include <cstdint>

struct MSG;

// The application object: menus and their accelerators, the render platform,
// the launch window, and its step on the main task host. The defaults have
// only the step, which runs the main-thread service step (KOBPumpMainThread),
// and with no window to show ask to quit.
class AppApplicationService : public AppServiceSlot<AppApplicationService>
{
public:
    virtual ~AppApplicationService() = default;

    virtual void CreateApplicationObject();
    virtual void DeleteApplicationObject();
    // The render platform's created flag, so that nobody waits for it.
    virtual void MarkRenderPlatformCreated() {}
    // Writes the cached menu images when they changed.
    virtual void SaveMenuImageCache() {}
    // The menu accelerators; true when one took the message.
    virtual bool TranslateAccelerator(MSG& /*message*/) { return false; }
    virtual void DestroyAllMenus() {}
    // The asset database's change events, on its threads.
    virtual void OnDatabaseEvent(uint32_t /*flags*/) {}
    // Waits for the renderer and switches the render setting back when it
    // failed; the default says the test is not available yet.
    virtual void TestRenderer();
    // The command line's "drive" (with its "session", "frames", "throttle"
    // and "screenshot"): loads and drives the route without a window; false
    // when it could not. The default says the drive is not available yet.
    virtual bool Drive();
};
