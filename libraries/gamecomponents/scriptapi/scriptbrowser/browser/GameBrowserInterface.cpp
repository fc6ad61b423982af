/*
 * Lets scripts open HTML windows, escape or mask text for pages and tint the world view. Start-up
 * stores the script class and registers a factory with a context; the factory builds the object
 * when that context asks for it, and script calls then reach the native methods with their
 * arguments on a stack. The window system and the interface module are held as functions and asked
 * again at each use, so a window opens in whichever system is current. The class pointer, overlay
 * and window listener are atomics shared by all contexts. LoadScriptClasses has to come before the
 * factory is registered, because registration does nothing while the class pointer is null.
 */
#include "browser/GameBrowserInterface.h"

#include "args/GSNativeArgs.h"
#include "browser/GameBrowser.h"
#include "browser/TextMasking.h"
#include "context/GSContext.h"
#include "element/UIWindowSystem.h"
#include "state/W2WorldState.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "window/HTMLWindow.h"

#include <atomic>
#include <mutex>

using GSRuntime::GSStack;

namespace GameBrowserInterfaceLocal {

std::atomic<GSRuntime::GSClass*> g_class{nullptr};

struct Entry
{
    const char* signature;
    void (GameBrowserInterface::*method)(GSStack*);
};

// The argument types in a signature must agree with the indices its method reads: SetOverlayColor
// declares five floats, and its native reads arguments 1 to 5.
const Entry kNatives[] = {
    {"$Browser@BrowserInterface::CreateBrowser()", &GameBrowserInterface::NativeCreateBrowser},
    {"$string@BrowserInterface::Quote(string)", &GameBrowserInterface::NativeQuote},
    {"$string@BrowserInterface::MaskProfanity(string)", &GameBrowserInterface::NativeMaskProfanity},
    {"$void@BrowserInterface::SetOverlayColor(float,float,float,float,float)",
     &GameBrowserInterface::NativeSetOverlayColor},
};

// Held but not owned: nothing here deletes the overlay, so its installer has to install null
// before destroying it.
std::atomic<ScriptColourOverlay*> g_overlay{nullptr};
std::atomic<GameBrowserInterface::WindowListener> g_windowListener{nullptr};

// Adding a row without raising kNativeCount stops the build.
static_assert(sizeof kNatives / sizeof kNatives[0] == GameBrowserInterface::kNativeCount);

} // namespace GameBrowserInterfaceLocal

// Wraps the fixed pointer in a source and leaves the module source empty, so NewBrowser on such an
// object never changes a mode.
GameBrowserInterface::GameBrowserInterface(GSRuntime::GSContext* context, UIWindowSystem* system)
    : GameBrowserInterface(context, SystemSource([system] { return system; }))
{
}

GameBrowserInterface::GameBrowserInterface(GSRuntime::GSContext* context, SystemSource source, ModuleSource module)
    : m_context(context), m_source(std::move(source)), m_module(std::move(module))
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && context)
        SetScriptClass(cls, context);
}

void GameBrowserInterface::RegisterNatives()
{
    static std::once_flag once;
    // Runs once per process however many callers race; a signature the machine already knows is
    // skipped rather than added twice.
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GameBrowserInterfaceLocal::Entry& e : GameBrowserInterfaceLocal::kNatives)
            if (!machine.FindNative("BrowserInterface", e.signature))
                machine.AddNative(new GSRuntime::GSCPPNativeFunction<GameBrowserInterface>("BrowserInterface",
                                                                                           e.signature, e.method));
    });
}

bool GameBrowserInterface::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("browser.gsl", "BrowserInterface", cls);
    // Stored even when the lookup fails, so a failed call replaces a pointer kept from an earlier
    // one.
    GameBrowserInterfaceLocal::g_class.store(cls);
    return found;
}

GSRuntime::GSClass* GameBrowserInterface::ScriptClass()
{
    return GameBrowserInterfaceLocal::g_class.load();
}

void GameBrowserInterface::RegisterStaticFactory(GSRuntime::GSContext* context, UIWindowSystem* system)
{
    RegisterStaticFactory(context, SystemSource([system] { return system; }));
}

void GameBrowserInterface::RegisterWorldFactory(GSRuntime::GSContext* context, W2WorldState& world)
{
    // The world is captured by reference and must outlive the registered factory. The cast gives
    // null for no window system or one of another type, and CreateBrowser then returns null.
    RegisterStaticFactory(
        context, SystemSource([&world] { return dynamic_cast<UIWindowSystem*>(world.GetWindowSystem()); }),
        ModuleSource([&world] { return world.GetInterfaceModule(); }));
}

void GameBrowserInterface::RegisterStaticFactory(GSRuntime::GSContext* context, SystemSource source,
                                                 ModuleSource module)
{
    if (!context || !ScriptClass())
        return;
    // Both sources are copied into the lambda because it runs long after this call has returned.
    // The object is built for the context that asks.
    context->RegisterStaticClassFactory(ScriptClass(), [source, module](GSRuntime::GSClass*,
                                                                        GSRuntime::GSContext* asking) {
        auto* object = new GameBrowserInterface(asking, source, module);
        // Without a script instance the object could not serve the script, so it is deleted and
        // the context gets null.
        if (!object->instance) {
            delete object;
            return static_cast<GSRuntime::GSObject*>(nullptr);
        }
        // The context holds the new object's one count.
        return static_cast<GSRuntime::GSObject*>(object);
    });
}

void GameBrowserInterface::SetWindowListener(WindowListener listener)
{
    GameBrowserInterfaceLocal::g_windowListener.store(listener);
}

GameBrowser* GameBrowserInterface::CreateBrowser()
{
    // An empty source counts as no window system; calling an empty std::function would throw.
    UIWindowSystem* system = m_source ? m_source() : nullptr;
    if (!system)
        return nullptr;
    auto* window = new HTMLWindow(system);
    IElement::AttachChild(system, window);
    // The list is null while no driving module is installed on this thread.
    VWindow::SetModuleList(window, ScriptDriverWindows::Get());
    auto* browser = new GameBrowser(m_context);
    // A static object made by its context's factory is on no router: the
    // browser joins its context's, so that its messages reach the scripts.
    if (GSRouter* r = router ? router : (m_context ? m_context->router : nullptr))
        r->AddNode(browser);
    browser->AttachWindow(window);
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it.
    // The browser is already bound to the window by now.
    if (WindowListener listener = GameBrowserInterfaceLocal::g_windowListener.load())
        listener(m_context, window);
    if (IBrowser* element = window->GetBrowserElement()) {
        element->background[0] = element->background[1] = element->background[2] = 0.0f;
        element->background[3] = 1.0f;
    }
    return browser;
}

GameBrowser* GameBrowserInterface::NewBrowser()
{
    GameBrowser* browser = CreateBrowser();
    // The module is asked for only when a browser was made and a module source exists, so a failed
    // creation leaves the mode alone.
    W2InterfaceModuleHooks* module = browser && m_module ? m_module() : nullptr;
    if (module && module->GetRole() == W2InterfaceModuleHooks::Role::Driver)
        module->SetMode(0, true);
    return browser;
}

void GameBrowserInterface::NativeCreateBrowser(GSStack* stack)
{
    // Uses CreateBrowser, not NewBrowser, so this call leaves a driver module's mode unchanged.
    GameBrowser* browser = CreateBrowser();
    if (!browser) {
        GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(),
                                       "BrowserInterface.CreateBrowser> called before user interface initialised",
                                       false);
        return;
    }
    stack->PushNewNativeObject(browser, GameBrowser::ScriptClass());
}

void GameBrowserInterface::NativeQuote(GSStack* stack)
{
    Zel::PString text;
    if (!GSNativeArgs(stack).GetString(1, text, true))
        return;
    stack->PushString(GSRuntime::GSNativeSelfContext(this), QuoteForHTML(text.TextOrEmpty()).c_str());
}

void GameBrowserInterface::NativeMaskProfanity(GSStack* stack)
{
    Zel::PString text;
    if (!GSNativeArgs(stack).GetString(1, text, true))
        return;
    // Masking edits its string in place, so it works on a copy of the argument.
    std::string masked = text.TextOrEmpty();
    MaskProfanity(masked);
    stack->PushString(GSRuntime::GSNativeSelfContext(this), masked.c_str());
}

void ScriptColourOverlay::Install(ScriptColourOverlay* overlay) { GameBrowserInterfaceLocal::g_overlay.store(overlay); }

ScriptColourOverlay* ScriptColourOverlay::Get() { return GameBrowserInterfaceLocal::g_overlay.load(); }

void GameBrowserInterface::SetOverlayColor(float red, float green, float blue, float alpha, float seconds)
{
    if (ScriptColourOverlay* overlay = ScriptColourOverlay::Get()) {
        const float colour[4] = {red, green, blue, alpha};
        // Zero, negative and NaN times all become 0, which sets the colour at once: -2 gives 0,
        // 1.5 stays 1.5.
        overlay->SetColour(colour, seconds > 0.0f ? seconds : 0.0f);
    }
}

void GameBrowserInterface::NativeSetOverlayColor(GSStack* stack)
{
    SetOverlayColor(GSRuntime::GSNativeArgFloat(stack, 1), GSRuntime::GSNativeArgFloat(stack, 2),
                    GSRuntime::GSNativeArgFloat(stack, 3), GSRuntime::GSNativeArgFloat(stack, 4),
                    GSRuntime::GSNativeArgFloat(stack, 5));
}
