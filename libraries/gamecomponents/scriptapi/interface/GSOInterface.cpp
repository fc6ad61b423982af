/*
 * Gives scripts the "Interface" class by pairing native signatures with methods that read their
 * parameters from the script stack, act through the host or the log, and push a result. The
 * machine-wide set-up (natives, script class) is shared in statics, while windows, control set
 * maps, warned names, the tooltip and the units mode belong to one object. LoadScriptClasses has
 * to succeed before an object is built, or the constructor finds no class to bind, and
 * RegisterStaticFactory comes after both. Control set keys run the other way: a key event reaches
 * the maps, a binding fires, and a message goes to the owner's script.
 */
#include "interface/GSOInterface.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "memory/CXSafePointer.h"
#include "window/HTMLWindow.h"
#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "context/HolvarScriptContext.h"
#include "frame/GSORaise.h"
#include "graph/Trackpos.h"
#include "kuids/GSOKUID.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "objects/HolvarScriptLibrary.h"
#include "objects/ScriptableObject.h"
#include "router/GSMessage.h"
#include "specs/ControlSetAssetSpec.h"
#include "specs/SpecOfType.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "system/VoskLog.h"
#include "text/CXString.h"
#include "interp/GSThread.h"
#include "token/GSOSecurityToken.h"
#include "tracksearch/GSOTrackSearch.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <string>

using GSRuntime::GSStack;

// CheckAchievementToken uses this KUID twice: to find the loaded library and to name it when
// asking the token for a right.
const KUID GSOInterface::kAchievementsLibrary(447264, 1000, 0);

namespace GSOInterfaceLocal {

using Native = GSRuntime::GSCPPNativeFunction<GSOInterface>;

const struct
{
    // Return type after "$", then the class, method and parameter types. RegisterNatives also
    // looks this exact text up, so a changed spelling counts as a different native.
    const char* signature;
    // Its position in the parameter list is what the method passes as index: the first parameter
    // is 1.
    Native::Function method;
} kNatives[] = {
    {"$void@Interface::Log(string)", &GSOInterface::NativeLog},
    {"$void@Interface::LogCallStack(string)", &GSOInterface::NativeLogCallStack},
    {"$void@Interface::Print(string)", &GSOInterface::NativePrint},
    {"$void@Interface::ShowDriverButtonMenu(bool)", &GSOInterface::NativeShowDriverButtonMenu},
    {"$void@Interface::HighlightButtonBarElement(int,bool)", &GSOInterface::NativeHighlightButtonBarElement},
    {"$bool@Interface::GetOnScreenHelp()", &GSOInterface::NativeGetOnScreenHelp},
    {"$void@Interface::ShowOnScreenHelp(bool)", &GSOInterface::NativeShowOnScreenHelp},
    {"$bool@Interface::GetOnScreenVehicleHelp()", &GSOInterface::NativeGetOnScreenVehicleHelp},
    {"$void@Interface::ShowOnScreenVehicleHelp(bool)", &GSOInterface::NativeShowOnScreenVehicleHelp},
    {"$void@Interface::ShowVehicleProductFilters(bool)", &GSOInterface::NativeNothing},
    {"$void@Interface::SetHelperIconScale(float)", &GSOInterface::NativeSetHelperIconScale},
    {"$void@Interface::SetScore(string)", &GSOInterface::NativeSetScore},
    {"$void@Interface::SetTooltip(Browser)", &GSOInterface::NativeSetTooltip},
    {"$void@Interface::ShowHelpPopup(string,Asset,string,float,float)", &GSOInterface::NativeShowHelpPopup},
    {"$void@Interface::AddFloatingDriverMessage(string)", &GSOInterface::NativeAddFloatingDriverMessage},
    {"$bool@Interface::GetMetricMode()", &GSOInterface::NativeGetMetricMode},
    {"$void@Interface::SetMetricMode(bool)", &GSOInterface::NativeSetMetricMode},
    {"$void@Interface::EnableMessageBar(bool)", &GSOInterface::NativeNothing},
    {"$void@Interface::WarnObsolete(string)", &GSOInterface::NativeWarnObsolete},
    {"$void@Interface::Exception(string)", &GSOInterface::NativeException},
    {"$void@Interface::SetMapView(bool)", &GSOInterface::NativeSetMapView},
    {"$bool@Interface::GetMapView()", &GSOInterface::NativeGetMapView},
    {"$void@Interface::SetDecoupleMode(bool)", &GSOInterface::NativeSetDecoupleMode},
    {"$bool@Interface::GetDecoupleMode()", &GSOInterface::NativeGetDecoupleMode},
    {"$void@Interface::SetMessageWindowVisible(bool)", &GSOInterface::NativeNothing},
    {"$bool@Interface::GetMessageWindowVisible()", &GSOInterface::NativeGetMessageWindowVisible},
    {"$bool@Interface::HasUnseenMessages()", &GSOInterface::NativeHasUnseenMessages},
    {"$void@Interface::SetDriverOrderBarVisible(bool)", &GSOInterface::NativeSetDriverOrderBarVisible},
    {"$bool@Interface::GetDriverOrderBarVisible()", &GSOInterface::NativeGetDriverOrderBarVisible},
    {"$void@Interface::SetResults(string)", &GSOInterface::NativeSetResults},
    {"$bool@Interface::GetInterfaceVisible()", &GSOInterface::NativeGetInterfaceVisible},
    {"$void@Interface::SetElementProperty(string,string,string)", &GSOInterface::NativeSetElementProperty},
    {"$string@Interface::GetElementProperty(string,string)", &GSOInterface::NativeGetElementProperty},
    {"$string@Interface::GetTimeStamp()", &GSOInterface::NativeGetTimeStamp},
    {"$GSTrackSearch@Interface::GetClickTrackSearch()", &GSOInterface::NativeGetClickTrackSearch},
    {"$int@Interface::GetDisplayWidth()", &GSOInterface::NativeGetDisplayWidth},
    {"$int@Interface::GetDisplayHeight()", &GSOInterface::NativeGetDisplayHeight},
    {"$int@Interface::GetApproximateDisplayPPI()", &GSOInterface::NativeGetApproximateDisplayPPI},
    {"$int@Interface::GetDeviceFormFactor()", &GSOInterface::NativeGetDeviceFormFactor},
    {"$void@Interface::ShowGameOptionsPanel(KUID)", &GSOInterface::NativeShowGameOptionsPanel},
    {"$void@Interface::ShowVYLoginDetails()", &GSOInterface::NativeShowVYLoginDetails},
    {"$bool@Interface::SetAchievementAwarded(string,SecurityToken)", &GSOInterface::NativeSetAchievementAwarded},
    {"$void@Interface::SetAchievementProgress(string,float,float,SecurityToken)",
     &GSOInterface::NativeSetAchievementProgress},
    {"$void@Interface::SetAchievementVariable(string,float,SecurityToken)",
     &GSOInterface::NativeSetAchievementVariable},
    {"$void@Interface::ShowPlannerUI()", &GSOInterface::NativeNothing},
};
// Adding or removing a row means changing kNativeCount in the header too, or the build stops here.
static_assert(sizeof kNatives / sizeof kNatives[0] == GSOInterface::kNativeCount);

// Counts the natives RegisterNatives added itself; a signature the machine already had is not
// counted, so the total can stay below kNativeCount.
std::atomic<size_t> g_registered{0};
// Null until LoadScriptClasses finds the class, and null again if a later load fails.
std::atomic<GSRuntime::GSClass*> g_class{nullptr};

bool Flag(GSStack* stack, int i)
{
    // Any non-zero value counts as true, not just 1.
    return GSRuntime::GSNativeArg(stack, i) != 0;
}

void PushBool(GSStack* stack, bool value)
{
    stack->PushInt(value ? 1 : 0);
}

// The text of a string parameter; empty: allowed or refused by the reader.
bool Text(GSStack* stack, int i, bool allowEmpty, std::string& out)
{
    Zel::PString text;
    // On failure out keeps its old value and the caller is expected to return without acting.
    if (!GSNativeArgs(stack).GetString(i, text, allowEmpty))
        return false;
    out = text.TextOrEmpty();
    return true;
}

// One line "function %s, line %d" per frame, innermost first.
void LogStack(GSStack* stack)
{
    if (!stack)
        return;
    Zel::String text;
    stack->WriteBacktrace(text);
    // Text() can be null, and a std::string must not be built from a null pointer.
    const std::string lines = text.Text() ? text.Text() : "";
    // Splits at newlines and drops empty lines. With "a\n\nb", at goes 0, 2, 3: "a" is logged, the
    // empty piece at 2 is skipped, and "b" has no newline after it, so it is logged and the loop
    // ends.
    for (size_t at = 0; at < lines.size();) {
        const size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty())
            VoskLog::LogToCurrent(1, line.c_str());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
}

} // namespace GSOInterfaceLocal

using namespace GSOInterfaceLocal;

GSOInterface::GSOInterface(GSOInterfaceHost& host, GSRuntime::GSContext* owner) : m_host(host)
{
    GSRuntime::GSClass* cls = ScriptClass();
    // The object joins the router only once its script class is bound. Without an owner or a
    // loaded class it still exists, but scripts have no instance to reach.
    if (owner && cls && SetScriptClass(cls, owner) && owner->router)
        owner->router->AddNode(this);
    auto* scripts = dynamic_cast<HolvarScriptContext*>(owner);
    // The first Interface built for a context takes the registry slot; a later one leaves it
    // alone. m_registryOf stays null in that case, so the destructor knows the slot was not its
    // own.
    if (scripts && !scripts->controlSets) {
        scripts->controlSets = this;
        m_registryOf = scripts;
    }
}

GSOInterface::~GSOInterface()
{
    // The slot is cleared only if it still points here, so another registry put there meanwhile is
    // not lost.
    if (m_registryOf && m_registryOf->controlSets == this)
        m_registryOf->controlSets = nullptr;
    // The scripts' windows close first; a window's close tells its browser.
    std::vector<std::unique_ptr<CXSafePointer<HTMLWindowBase>>> windows;
    // The list is moved to a local first. If a closing window leads back to UnregisterHTMLWindow,
    // that call then edits the empty member and not the vector being walked below.
    windows.swap(m_windows);
    // Each pointer is asked at its own turn, because closing one window may already have taken a
    // later one with it.
    for (const auto& window : windows)
        if (HTMLWindowBase* open = window->Get())
            open->Close();
    windows.clear();
    m_controlSets.clear();
    m_warned.clear();
    // The factory made by RegisterStaticFactory holds a raw this, so the context has to drop its
    // static object before this one is gone.
    if (context)
        context->ForgetStaticObject(ScriptClass(), this);
}

void GSOInterface::RegisterNatives()
{
    // Later calls do nothing, and threads that call at the same time wait until the first has
    // finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // The scripts' windows are kept by their world's Interface.
        GameBrowserInterface::SetWindowListener([](GSRuntime::GSContext* context, HTMLWindowBase* window) {
            // The window finds its Interface through the context's registry slot. If the context
            // is of another kind, or the slot is empty or held by another class, the window is not
            // tracked.
            auto* scripts = dynamic_cast<HolvarScriptContext*>(context);
            if (auto* face = scripts ? dynamic_cast<GSOInterface*>(scripts->controlSets) : nullptr)
                face->RegisterHTMLWindow(window);
        });
        GSMachine& machine = GSMachine::Get();
        for (const auto& n : kNatives) {
            // A native already in the machine under this signature is kept as it is.
            if (machine.FindNative("Interface", n.signature))
                continue;
            machine.AddNative(new Native("Interface", n.signature, n.method));
            ++g_registered;
        }
    });
}

size_t GSOInterface::CountRegistered()
{
    return g_registered.load();
}

bool GSOInterface::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("interface.gsl", "Interface", cls);
    // A failed search stores null, so a class found by an earlier load is not handed out any
    // longer.
    g_class.store(found ? cls : nullptr);
    return found;
}

GSRuntime::GSClass* GSOInterface::ScriptClass()
{
    return g_class.load();
}

void GSOInterface::RegisterStaticFactory()
{
    GSRuntime::GSClass* cls = ScriptClass();
    // Needs the bound instance as well as the class, so a call before the constructor has bound
    // them registers nothing.
    if (!context || !cls || !instance)
        return;
    context->RegisterStaticClassFactory(cls, [this](GSRuntime::GSClass*, GSRuntime::GSContext*) -> GSRuntime::GSObject* {
        // The context keeps the count it is handed; the object keeps its own.
        GSRuntime::GSAddReference(instance);
        return this;
    });
}

void GSOInterface::WarnObsolete(const Zel::PString& name)
{
    // A linear search by name; the list grows by one for each new name and is emptied only by the
    // destructor.
    if (std::find(m_warned.begin(), m_warned.end(), name) != m_warned.end())
        return;
    m_warned.push_back(name);
    VoskLog::LogToCurrent(2, CXString::Format("Interface.WarnObsolete> %s", name.TextOrEmpty()).Text());
    // When no script thread is running, as for a call from C++, the warning line is logged without
    // a call stack.
    if (GSRuntime::GSThread* thread = GSRuntime::GSThread::Current())
        LogStack(&thread->stack);
}

void GSOInterface::LoadControlSet(ScriptableObject* object)
{
    if (!object)
        return;
    const SpecReference spec = object->GetSpec();
    if (!spec)
        return;
    const KUID kuid = spec->GetConfig().GetAsKUID(Zel::PString("controlset"), KUID::Null());
    // The check comes before the lookup, so an object that already has a map costs no second
    // search for the spec.
    if (kuid.IsNull() || HasControlSet(object))
        return;
    // The map goes in before the control set is looked up. A failed lookup therefore still counts
    // as loaded, and a new attempt needs RemoveControlSet first.
    KeyboardMap* map = m_controlSets.emplace(object, std::make_unique<KeyboardMap>()).first->second.get();
    SpecReference found;
    GetSpecOfType<ControlSetSpec>(found, kuid, 0);
    auto* controlSet = found.As<ControlSetAssetSpec>();
    if (!controlSet)
        return;
    TagContainer controls = TagContainer::MakeNew();
    controlSet->GetControls(controls);
    // The callback keeps the map's raw address, which stays valid because the map is held by a
    // unique_ptr and does not move when other entries come and go. The object is passed as the
    // owner and comes back as a void pointer, so the cast must name the same type,
    // ScriptableObject. Whether this is the release phase is asked of the map while the binding
    // fires.
    map->LoadControlSet(0xFFFFFFFFu, controls, [this, map](const std::string& event, void* owner) {
        OnControlSetEvent(event, static_cast<ScriptableObject*>(owner), map->IsFiringOnKeyUp());
    }, object);
}

void GSOInterface::RemoveControlSet(ScriptableObject* object)
{
    // The key is the object's bare address, so this has to run before the object goes. A leftover
    // entry would post to a dead owner, and a new object at the same address would be taken as
    // already loaded. Removing an object without a map does nothing.
    m_controlSets.erase(object);
}

const KeyboardMap* GSOInterface::GetControlSet(ScriptableObject* object) const
{
    const auto it = m_controlSets.find(object);
    return it == m_controlSets.end() ? nullptr : it->second.get();
}

void GSOInterface::OnControlSetEvent(const std::string& eventName, ScriptableObject* owner, bool released)
{
    if (!owner)
        return;
    // A binding named "horn" posts "horn" when pressed and "horn-up" when released.
    const std::string minor = released ? eventName + "-up" : eventName;
    // A request may yield no message, and then the event is dropped. Otherwise the reference held
    // here is released after posting.
    if (GSRuntime::GSMessage* message = owner->RequestMessageByName("ControlSet", minor.c_str(), owner->nodeId, 0)) {
        owner->PostMessage(message);
        message->Release();
    }
}

bool GSOInterface::DispatchControlSetKey(uint32_t contextMask, const KeyboardMap::KeyEvent& event)
{
    // Posting cannot change the maps, so the walk is over the live map.
    bool fired = false;
    // HandleKeyEvent stands left of the "or" on purpose: with fired first, the maps after the
    // first hit would never see the key.
    for (auto& [object, map] : m_controlSets)
        fired = map->HandleKeyEvent(contextMask, event) || fired;
    return fired;
}

void GSOInterface::UpdateControlSets()
{
    for (auto& [object, map] : m_controlSets)
        map->UpdateHeldBindings();
}

void GSOInterface::SetUnitsMode(int32_t mode)
{
    // Compares modes, not metric against imperial: going from 0 to 3 still tells the host, with
    // true both times.
    if (mode == m_unitsMode)
        return;
    // Stored before the host is told, since IsMetric reads the stored mode.
    m_unitsMode = mode;
    m_host.OnUnitsModeChanged(IsMetric());
}

void GSOInterface::PostLayoutChanged()
{
    if (GSRuntime::GSMessage* message = RequestMessageByName("Interface", "LayoutChanged", 0, 0)) {
        PostMessage(message);
        message->Release();
    }
}

GameBrowser* GSOInterface::GetTooltipBrowser()
{
    if (m_tooltipNode == GSRuntime::GSNode::kNotAttached)
        return nullptr;
    // The node is looked up afresh on every call and its type checked, so an id whose node has
    // gone or is no browser gives null.
    auto* browser = router ? dynamic_cast<GameBrowser*>(router->GetNode(m_tooltipNode)) : nullptr;
    if (!browser || !browser->GetWindow()) {
        // Forgetting the id here means a lookup can change state: the next call returns at once
        // without asking the router.
        m_tooltipNode = GSRuntime::GSNode::kNotAttached;
        return nullptr;
    }
    return browser;
}

void GSOInterface::RegisterHTMLWindow(HTMLWindowBase* window)
{
    if (!window)
        return;
    // A window already kept is not added twice, so one entry per live window holds.
    for (const auto& kept : m_windows)
        if (kept->Get() == window)
            return;
    // Windows that went make room first.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(), [](const auto& kept) { return !kept->Get(); }),
                    m_windows.end());
    m_windows.push_back(std::make_unique<CXSafePointer<HTMLWindowBase>>(window));
}

void GSOInterface::UnregisterHTMLWindow(HTMLWindowBase* window)
{
    // Entries whose window has gone are swept out along with the named one, so a null argument
    // just tidies the list.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [&](const auto& kept) { return !kept->Get() || kept->Get() == window; }),
                    m_windows.end());
}

size_t GSOInterface::CountHTMLWindows() const
{
    // Entries of windows that went may still sit in the list until the next change to it, so its
    // size would be too high.
    return size_t(std::count_if(m_windows.begin(), m_windows.end(), [](const auto& kept) { return kept->Get(); }));
}

void GSOInterface::ForgetTooltipBrowser(GameBrowser* browser)
{
    // Another browser's closing leaves the tooltip alone. A browser off the router can match when
    // there is no tooltip, and then the same "none" value is written again.
    if (browser && browser->nodeId == m_tooltipNode)
        m_tooltipNode = GSRuntime::GSNode::kNotAttached;
}

void GSOInterface::NativeLog(GSStack* stack)
{
    std::string text;
    if (Text(stack, 1, true, text))
        VoskLog::LogToCurrent(1, CXString::Format("SCRIPT> %s", text.c_str()).Text());
}

void GSOInterface::NativeLogCallStack(GSStack* stack)
{
    std::string text;
    if (!Text(stack, 1, true, text))
        return;
    VoskLog::LogToCurrent(1, CXString::Format("GSOInterface::NativeLogCallStack> %s", text.c_str()).Text());
    // Uses the stack the native was called with, while WarnObsolete has to ask for the current
    // thread. The "-" below marks the end of the frames.
    LogStack(stack);
    VoskLog::LogToCurrent(1, "-");
}

void GSOInterface::NativePrint(GSStack* stack)
{
    std::string text;
    // The quotes keep an empty text visible in the log, as ''.
    if (Text(stack, 1, true, text))
        VoskLog::LogToCurrent(1, CXString::Format("Interface.Print> '%s'", text.c_str()).Text());
}

void GSOInterface::NativeShowDriverButtonMenu(GSStack* stack)
{
    if (m_host.HasHUD())
        m_host.ShowDriverButtonMenu(Flag(stack, 1));
}

void GSOInterface::NativeHighlightButtonBarElement(GSStack* stack)
{
    const int32_t index = GSRuntime::GSNativeArgInt(stack, 1);
    // An index outside 0 to 6 is ignored without raising an exception, so the host can rely on the
    // range.
    if (m_host.HasHUD() && index >= 0 && index <= 6)
        m_host.HighlightButtonBarElement(index, Flag(stack, 2));
}

void GSOInterface::NativeGetOnScreenHelp(GSStack* stack)
{
    PushBool(stack, m_host.GetOnScreenHelp());
}

void GSOInterface::NativeShowOnScreenHelp(GSStack* stack)
{
    m_host.SetOnScreenHelp(Flag(stack, 1));
}

void GSOInterface::NativeGetOnScreenVehicleHelp(GSStack* stack)
{
    PushBool(stack, m_host.GetOnScreenVehicleHelp());
}

void GSOInterface::NativeShowOnScreenVehicleHelp(GSStack* stack)
{
    m_host.SetOnScreenVehicleHelp(Flag(stack, 1));
}

// Shared by four signatures that are accepted and have no effect. It pushes nothing, so it suits
// only natives that return void.
void GSOInterface::NativeNothing(GSStack*) {}

void GSOInterface::NativeSetHelperIconScale(GSStack* stack)
{
    // Limits the scale to 0.5 through 1.0: a script's 0.2 becomes 0.5 and 3.0 becomes 1.0.
    m_host.SetHelperIconScale(std::clamp(GSRuntime::GSNativeArgFloat(stack, 1), 0.5f, 1.0f));
}

void GSOInterface::NativeSetScore(GSStack* stack)
{
    std::string text;
    // Empty text is allowed, so a script can blank the score. The parameter is read before the HUD
    // is asked for, so it is checked in either case.
    if (Text(stack, 1, true, text) && m_host.HasHUD())
        m_host.SetScore(text);
}

void GSOInterface::NativeSetTooltip(GSStack* stack)
{
    GameBrowser* browser = nullptr;
    // A null parameter is valid and takes the tooltip away; an object that is not a Browser raises
    // before anything has changed.
    if (GSRuntime::GSNativeArg(stack, 1) != 0 && !GSNativeArgs(stack).GetObject(1, browser, false)) {
        GSORaisef("incorrect parameter type at parameter %d", 1);
        return;
    }
    // The former browser is lowered before the new one is raised. Setting the same browser again
    // therefore goes from 4000 to 800 and back to 4000; in the other order it would end at the
    // window level.
    if (GameBrowser* former = GetTooltipBrowser())
        m_host.SetTooltipLevel(*former, kWindowLevel);
    // A browser off the router could not be found again: shown, not kept.
    m_tooltipNode = browser ? browser->nodeId : GSRuntime::GSNode::kNotAttached;
    if (browser) {
        m_host.SetTooltipLevel(*browser, kTooltipLevel);
        m_host.PlaceTooltip(*browser);
    }
}

void GSOInterface::NativeShowHelpPopup(GSStack* stack)
{
    std::string content, name;
    GSOAsset* asset = nullptr;
    // Stops at the first parameter that fails, so asset is used only after it was read as an
    // Asset.
    if (!Text(stack, 1, false, content) || !GSNativeArgs(stack).GetObject(2, asset, false) ||
        !Text(stack, 3, false, name))
        return;
    m_host.ShowHelpPopup(content, asset->GetKUID(), name, GSRuntime::GSNativeArgFloat(stack, 4),
                         GSRuntime::GSNativeArgFloat(stack, 5));
}

void GSOInterface::NativeAddFloatingDriverMessage(GSStack* stack)
{
    std::string text;
    if (Text(stack, 1, false, text) && m_host.HasHUD())
        m_host.AddFloatingDriverMessage(text);
}

void GSOInterface::NativeGetMetricMode(GSStack* stack)
{
    PushBool(stack, IsMetric());
}

void GSOInterface::NativeSetMetricMode(GSStack* stack)
{
    // Switching metric on while the mode is 3 moves it to 0 and tells the host, although both
    // modes are metric.
    SetMetric(Flag(stack, 1));
}

void GSOInterface::NativeWarnObsolete(GSStack* stack)
{
    Zel::PString name;
    if (GSNativeArgs(stack).GetString(1, name, false))
        WarnObsolete(name);
}

void GSOInterface::NativeException(GSStack* stack)
{
    std::string text;
    if (Text(stack, 1, false, text))
        GSORaise(text.c_str());
}

void GSOInterface::NativeSetMapView(GSStack* stack)
{
    if (m_host.HasHUD())
        m_host.SetMapView(Flag(stack, 1));
}

void GSOInterface::NativeGetMapView(GSStack* stack)
{
    // The HUD is tested first, so the host is not asked about the map view without one and the
    // answer is false.
    PushBool(stack, m_host.HasHUD() && m_host.IsMapView());
}

void GSOInterface::NativeSetDecoupleMode(GSStack* stack)
{
    // Decoupling needs just the driver module, so unlike the map view it works while the HUD is
    // down.
    if (m_host.HasDriverModule())
        m_host.SetDecoupleMode(Flag(stack, 1));
}

void GSOInterface::NativeGetDecoupleMode(GSStack* stack)
{
    PushBool(stack, m_host.HasDriverModule() && m_host.IsDecoupleMode());
}

void GSOInterface::NativeGetMessageWindowVisible(GSStack* stack)
{
    PushBool(stack, m_host.HasHUD() && m_host.IsMessageWindowVisible());
}

void GSOInterface::NativeHasUnseenMessages(GSStack* stack)
{
    PushBool(stack, m_host.HasHUD() && m_host.CountUnseenMessages() != 0);
}

void GSOInterface::NativeSetDriverOrderBarVisible(GSStack* stack)
{
    if (m_host.HasHUD())
        m_host.SetDriverOrderBarVisible(Flag(stack, 1));
}

void GSOInterface::NativeGetDriverOrderBarVisible(GSStack* stack)
{
    PushBool(stack, m_host.HasHUD() && m_host.IsDriverOrderBarVisible());
}

void GSOInterface::NativeSetResults(GSStack* stack)
{
    std::string text;
    Text(stack, 1, true, text);
}

void GSOInterface::NativeGetInterfaceVisible(GSStack* stack)
{
    // The default is true here, unlike the other HUD getters: without a HUD the interface counts
    // as visible.
    PushBool(stack, !m_host.HasHUD() || m_host.IsInterfaceVisible());
}

namespace {

bool IsMiniMap(const std::string& element)
{
    std::string lower = element;
    // Lowers A to Z by adding 32 ('M' 77 becomes 'm' 109) and leaves other bytes alone, so
    // "MiniMap" matches whatever the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower == "minimap";
}

} // namespace

void GSOInterface::NativeSetElementProperty(GSStack* stack)
{
    std::string element, property, value;
    // The value may be empty, but the element and property names may not.
    if (!Text(stack, 1, false, element) || !Text(stack, 2, false, property) || !Text(stack, 3, true, value))
        return;
    if (IsMiniMap(element) && m_host.HasHUD())
        m_host.SetMiniMapProperty(Zel::PString(property.c_str()), value);
}

void GSOInterface::NativeGetElementProperty(GSStack* stack)
{
    std::string element, property, value;
    if (!Text(stack, 1, false, element) || !Text(stack, 2, false, property))
        return;
    // A string is pushed only when the element is the mini map, the HUD is up and the host has the
    // property; otherwise the call ends with nothing pushed.
    if (IsMiniMap(element) && m_host.HasHUD() && m_host.GetMiniMapProperty(Zel::PString(property.c_str()), value))
        stack->PushString(context, value.c_str());
}

void GSOInterface::NativeGetTimeStamp(GSStack* stack)
{
    // Whole seconds, handed over as decimal text, so the size of a script integer does not limit
    // them.
    const auto now = uint64_t(std::time(nullptr));
    stack->PushString(context, std::to_string(now).c_str());
}

void GSOInterface::NativeGetClickTrackSearch(GSStack* stack)
{
    auto* search = new GSOTrackSearch(context, m_host.GetLastClickedTrack(), nullptr, m_host.GetTrackOwners());
    // Without a script instance there is nothing to hand over, so the new object is deleted here
    // and the call returns no value.
    if (!search->instance) {
        delete search;
        return;
    }
    // The search's only count passes to the script.
    stack->PushValue(search->instance);
}

void GSOInterface::NativeGetDisplayWidth(GSStack* stack)
{
    // The host's return value is not looked at; 1024 by 768 is the answer when the host leaves
    // both numbers untouched.
    int32_t width = 1024, height = 768;
    m_host.GetDisplaySize(width, height);
    stack->PushInt(width);
}

void GSOInterface::NativeGetDisplayHeight(GSStack* stack)
{
    int32_t width = 1024, height = 768;
    m_host.GetDisplaySize(width, height);
    stack->PushInt(height);
}

void GSOInterface::NativeGetApproximateDisplayPPI(GSStack* stack)
{
    stack->PushInt(120);
}

void GSOInterface::NativeGetDeviceFormFactor(GSStack* stack)
{
    // A desktop.
    stack->PushInt(0);
}

void GSOInterface::NativeShowGameOptionsPanel(GSStack* stack)
{
    GSOKUID* named = nullptr;
    // As in NativeSetTooltip, null is a valid choice, here the dialog without a library's page,
    // and a wrong type raises.
    if (GSRuntime::GSNativeArg(stack, 1) != 0 && !GSNativeArgs(stack).GetObject(1, named, false)) {
        GSORaisef("incorrect parameter type at parameter %d", 1);
        return;
    }
    if (named) {
        // The pointer passed on is to this local copy, so it is good only for the length of the
        // call.
        const KUID library = named->Value();
        m_host.ShowGameOptions(&library);
    } else {
        m_host.ShowGameOptions(nullptr);
    }
}

void GSOInterface::NativeShowVYLoginDetails(GSStack*)
{
    m_host.ShowLoginDetails();
}

bool GSOInterface::CheckAchievementToken(GSStack* stack, int tokenParam, const char* right, const char* failure)
{
    std::string name;
    GSOSecurityToken* token = nullptr;
    // A bad name or token parameter returns false without the failure text, which is kept for
    // tokens that were read but refused. The name is checked here but not handed back.
    if (!Text(stack, 1, false, name) || !GSNativeArgs(stack).GetObject(tokenParam, token, false))
        return false;
    HolvarScriptContext* scripts = m_host.GetScriptContext();
    HolvarScriptLibrary* library = scripts ? scripts->GetScriptLibrary(kAchievementsLibrary) : nullptr;
    // A missing context or library refuses the token as well. The order matters: HasRight is given
    // the library, so it must be known not to be null first.
    if (!library || !token->HasRight(kAchievementsLibrary, library, right) || token->IsOwnerLocallyModified()) {
        GSORaise(failure);
        return false;
    }
    return true;
}

void GSOInterface::NativeSetAchievementAwarded(GSStack* stack)
{
    if (CheckAchievementToken(stack, 2, "Achievements.Award", "Interface.SetAchievementAwarded> invalid security token"))
        PushBool(stack, false);
}

void GSOInterface::NativeSetAchievementProgress(GSStack* stack)
{
    // The token is parameter 4 here, after the name and two floats.
    CheckAchievementToken(stack, 4, "Achievements.UpdateProgress",
                          "Interface.SetAchievementProgress> invalid security token");
}

void GSOInterface::NativeSetAchievementVariable(GSStack* stack)
{
    // With a single float after the name, the token is parameter 3.
    CheckAchievementToken(stack, 3, "Achievements.UpdateVariable",
                          "Interface.SetAchievementVariable> invalid security token");
}
