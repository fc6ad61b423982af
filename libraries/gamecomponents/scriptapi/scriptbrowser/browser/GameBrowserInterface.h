#pragma once

#include "context/GSGameObject.h"

#include <cstddef>
#include <functional>

class GameBrowser;
class HTMLWindowBase;
class UIWindowSystem;
class W2InterfaceModuleHooks;
class W2WorldState;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The driving module's colour overlay over the world view, installed while
// a driver module with an overlay runs (none: overlay colours do nothing).
// A time above 0 fades to the colour over that many seconds; otherwise the
// colour is set at once and any fade ends. World thread.
class ScriptColourOverlay
{
public:
    virtual ~ScriptColourOverlay() = default;
    virtual void SetColour(const float colour[4], float seconds) = 0;

    static void Install(ScriptColourOverlay* overlay);
    static ScriptColourOverlay* Get();
};

// The native side of the static script class "BrowserInterface": creates
// script browser windows in the world's window system and escapes text for
// pages. Creating a browser before the interface exists raises instead of
// reaching for a window system that is not there. World thread.
class GameBrowserInterface : public GSRuntime::GSGameObject
{
public:
    static constexpr size_t kNativeCount = 4;

    // Where new windows go: the window system of the moment (an interface
    // module's, which changes with the module), or null for none.
    using SystemSource = std::function<UIWindowSystem*()>;
    // The interface module of the moment, or null for none.
    using ModuleSource = std::function<W2InterfaceModuleHooks*()>;

    GameBrowserInterface(GSRuntime::GSContext* context, UIWindowSystem* system);
    // module: the module NewBrowser puts back in mode 0 when it is a driver
    // module (none: no module).
    GameBrowserInterface(GSRuntime::GSContext* context, SystemSource source, ModuleSource module = {});

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // Gives the context's scripts their BrowserInterface: one object over the
    // window system (which must outlive the context), made when first asked.
    static void RegisterStaticFactory(GSRuntime::GSContext* context, UIWindowSystem* system);
    static void RegisterStaticFactory(GSRuntime::GSContext* context, SystemSource source, ModuleSource module = {});
    // For a world's context: windows open in the world's current module's
    // window system (none while the world has no interface).
    static void RegisterWorldFactory(GSRuntime::GSContext* context, W2WorldState& world);

    // A new window with a browser bound to it; null without a window system.
    // The window listener hears of the window with the asking context.
    GameBrowser* CreateBrowser();
    // Constructors.NewBrowser: CreateBrowser, then a driver module showing
    // the world goes back to mode 0 with its display updated (a test track
    // editing its train begins its test under the new window).
    GameBrowser* NewBrowser();
    // The world's Interface keeps its scripts' windows to close them with the
    // world; null: none. Any thread; called on the context's.
    using WindowListener = void (*)(GSRuntime::GSContext* context, HTMLWindowBase* window);
    static void SetWindowListener(WindowListener listener);
    // The driving module's overlay colour; nothing without an overlay.
    static void SetOverlayColor(float red, float green, float blue, float alpha, float seconds);

    void NativeCreateBrowser(GSRuntime::GSStack* stack);
    void NativeQuote(GSRuntime::GSStack* stack);
    void NativeMaskProfanity(GSRuntime::GSStack* stack);
    void NativeSetOverlayColor(GSRuntime::GSStack* stack);

private:
    GSRuntime::GSContext* m_context;
    SystemSource m_source;
    ModuleSource m_module;
};
