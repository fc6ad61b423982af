#pragma once

#include <cstddef>

// The natives of the static script class "Constructors" that make script
// windows and menus: "NewMenu" (an empty Menu in the caller's context) and
// "NewBrowser" (a window of the context's BrowserInterface, which knows the
// window system; without one the script raises instead). The class's other
// natives belong to the world's constructors. World thread.
class ScriptWindowConstructors
{
public:
    static constexpr size_t kNativeCount = 2;

    // Once a process; GameBrowser::RegisterNatives calls it.
    static void RegisterNatives();
};
