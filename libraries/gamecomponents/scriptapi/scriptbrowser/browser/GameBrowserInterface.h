#pragma once

#include "context/GSGameObject.h"

#include <cstddef>

class GameBrowser;
class UIWindowSystem;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native side of the static script class "BrowserInterface": creates
// script browser windows in the world's window system and escapes text for
// pages. Creating a browser before the interface exists raises instead of
// reaching for a window system that is not there. World thread.
class GameBrowserInterface : public GSRuntime::GSGameObject
{
public:
    static constexpr size_t kNativeCount = 3;

    GameBrowserInterface(GSRuntime::GSContext* context, UIWindowSystem* system);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // A new window with a browser bound to it; null without a window system.
    GameBrowser* CreateBrowser();

    void NativeCreateBrowser(GSRuntime::GSStack* stack);
    void NativeQuote(GSRuntime::GSStack* stack);
    void NativeMaskProfanity(GSRuntime::GSStack* stack);

private:
    GSRuntime::GSContext* m_context;
    UIWindowSystem* m_system;
};
