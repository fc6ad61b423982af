/*
 * Connects a script's Browser object to an HTML window and the browser element inside it. Script
 * calls come in through the kNatives table to the Native methods, which check the window or
 * element, read arguments from the stack and mostly pass on to plain methods. Links, resizes,
 * closing and menu choices go the other way, as messages through the object's router. Scripts work
 * in client rectangles while the window stores outer ones, so GetClientRect and SetClientRect
 * convert between them. Script object, window and element can end at different times, so each way
 * of parting clears the pointers on both sides before a window is closed.
 */
#include "browser/GameBrowser.h"
#include "browser/ScriptWindowConstructors.h"

#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "context/HolvarScriptContext.h"
#include "spec/MarrowinSpec.h"
#include "dialog/IDialog.h"
#include "element/UIWindowSystem.h"
#include "bus/NuMessageData.h"
#include "menu/ContextualMenu.h"
#include "menu/GSOMenu.h"
#include "menu/MenuSoup.h"
#include "index/AssetIndex.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "scroll/IScrollBar.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "values/GSScriptInstance.h"
#include "window/HTMLWindow.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

using GSRuntime::GSStack;

namespace GameBrowserLocal {

// Filled by LoadScriptClasses and read by the constructor. A browser constructed while this is
// null gets no script class, so the classes have to be loaded first.
std::atomic<GSRuntime::GSClass*> g_class{nullptr};
// Counts the natives added by RegisterNatives; signatures the machine already knew are left out.
std::atomic<size_t> g_registered{0};
// Per thread: each world's thread has the bar, pointer and driving list of
// the windows its own scripts open (a drive's world runs beside the game
// window's, and neither may touch the other's windows).
thread_local ScriptWindowMenuBar* t_menuBar = nullptr;
// Like its two neighbours, a plain pointer that nothing here deletes. Whoever installs an object
// must install null, on the same thread, before that object goes away.
thread_local ScriptMenuPosition* t_menuPosition = nullptr;
thread_local VWindowList* t_driverWindows = nullptr;

using Method = void (GameBrowser::*)(GSStack*);

// One script method: the text it is looked up by and the member function that runs it. The
// parameter types are part of the text, which is how the two LoadHTMLString overloads stay apart.
struct Entry
{
    const char* signature;
    Method method;
};

// Natives read their arguments by position starting at 1, in the order of the signature, so a
// changed parameter list has to be matched in the method. The number of entries must equal
// kNativeCount or the build stops.
const Entry kNatives[] = {
    {"$void@Browser::SetParam(int,string)", &GameBrowser::NativeSetParam},
    {"$void@Browser::LoadHTMLFile(Asset,string)", &GameBrowser::NativeLoadHTMLFile},
    {"$void@Browser::LoadHTMLString(string)", &GameBrowser::NativeLoadHTMLString},
    {"$void@Browser::LoadHTMLString(Asset,string)", &GameBrowser::NativeLoadHTMLStringOfAsset},
    {"$void@Browser::CloseWindow()", &GameBrowser::NativeCloseWindow},
    {"$void@Browser::SetCloseEnabled(bool)", &GameBrowser::NativeSetCloseEnabled},
    {"$void@Browser::SetScrollEnabled(bool)", &GameBrowser::NativeSetScrollEnabled},
    {"$void@Browser::SetWindowStyle(int)", &GameBrowser::NativeSetWindowStyle},
    {"$void@Browser::SetWindowPriority(int)", &GameBrowser::NativeSetWindowPriority},
    {"$void@Browser::SetButtonOverlayStyle(int,int)", &GameBrowser::NativeSetButtonOverlayStyle},
    {"$void@Browser::SetWindowRect(int,int,int,int)", &GameBrowser::NativeSetWindowRect},
    {"$void@Browser::SetWindowLeft(int)", &GameBrowser::NativeSetWindowLeft},
    {"$void@Browser::SetWindowRight(int)", &GameBrowser::NativeSetWindowRight},
    {"$void@Browser::SetWindowTop(int)", &GameBrowser::NativeSetWindowTop},
    {"$void@Browser::SetWindowBottom(int)", &GameBrowser::NativeSetWindowBottom},
    {"$int@Browser::GetWindowLeft()", &GameBrowser::NativeGetWindowLeft},
    {"$int@Browser::GetWindowRight()", &GameBrowser::NativeGetWindowRight},
    {"$int@Browser::GetWindowTop()", &GameBrowser::NativeGetWindowTop},
    {"$int@Browser::GetWindowBottom()", &GameBrowser::NativeGetWindowBottom},
    {"$void@Browser::SetWindowGrow(int,int,int,int)", &GameBrowser::NativeSetWindowGrow},
    {"$void@Browser::SetWindowVisible(bool)", &GameBrowser::NativeSetWindowVisible},
    {"$bool@Browser::GetWindowVisible()", &GameBrowser::NativeGetWindowVisible},
    {"$void@Browser::SetRememberPosition(Asset,string)", &GameBrowser::NativeSetRememberPosition},
    {"$void@Browser::SetElementFocus(string)", &GameBrowser::NativeSetElementFocus},
    {"$void@Browser::SetElementProperty(string,string,string)", &GameBrowser::NativeSetElementProperty},
    {"$string@Browser::GetElementProperty(string,string)", &GameBrowser::NativeGetElementProperty},
    {"$void@Browser::SetHolvarText(string,string)", &GameBrowser::NativeSetHolvarText},
    {"$void@Browser::SetElementObjectProperty(string,string,object)", &GameBrowser::NativeSetElementObjectProperty},
    {"$void@Browser::SetWindowTitle(string)", &GameBrowser::NativeSetWindowTitle},
    {"$void@Browser::ResetScrollBar()", &GameBrowser::NativeResetScrollBar},
    {"$void@Browser::BringToFront()", &GameBrowser::NativeBringToFront},
    {"$void@Browser::Defocus()", &GameBrowser::NativeDefocus},
    {"$void@Browser::PopupMenu(Menu)", &GameBrowser::NativePopupMenu},
    {"$void@Browser::ResizeHeightToFit()", &GameBrowser::NativeResizeHeightToFit},
    {"$Asset@Browser::GetAsset()", &GameBrowser::NativeGetAsset},
    {"$bool@Browser::IsWindowMinimised()", &GameBrowser::NativeIsWindowMinimised},
    {"$void@Browser::MinimiseWindow(string,string)", &GameBrowser::NativeMinimiseWindow},
    {"$void@Browser::RestoreWindow()", &GameBrowser::NativeRestoreWindow},
    {"$void@Browser::AnimateWindowTo(int,int,int,int,float)", &GameBrowser::NativeAnimateWindowTo},
    {"$void@Browser::GetAttention()", &GameBrowser::NativeGetAttention},
    {"$void@Browser::SetMovableByDraggingBackground(bool)", &GameBrowser::NativeSetMovableByDraggingBackground},
};

// Raises a script exception on the current script thread. The callers here return straight after
// it and do no further work on the page.
void Raise(const char* text)
{
    GSRuntime::GSThread::Exception(GSRuntime::GSThread::Current(), text, false);
}

bool StartsWithNoCase(const char* text, const char* prefix)
{
    // Text shorter than the prefix fails at its terminating zero, before anything behind it is
    // read. The casts keep characters above 127 from reaching tolower as negative numbers, which
    // it does not accept.
    for (; *prefix; ++text, ++prefix)
        if (!*text || std::tolower(uint8_t(*text)) != std::tolower(uint8_t(*prefix)))
            return false;
    return true;
}

// Zero means that there is no element or no window system. RequestClientRect and
// NativeResizeHeightToFit test for it and then skip their fitting to the screen.
float ScreenWidth(const IElement* e)
{
    const UIWindowSystem* system = e ? e->GetWindowSystem() : nullptr;
    return system ? system->Width() : 0.0f;
}

float ScreenHeight(const IElement* e)
{
    const UIWindowSystem* system = e ? e->GetWindowSystem() : nullptr;
    return system ? system->Height() : 0.0f;
}

static_assert(sizeof kNatives / sizeof kNatives[0] == GameBrowser::kNativeCount);

} // namespace GameBrowserLocal

// Turns plain text into HTML text: line ends become <br> and the three markup characters become
// entities. Null gives an empty string; quotes pass unchanged.
std::string QuoteForHTML(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n' || *p == '\r') {
            // A pair of different line-end characters counts as one break, two equal ones as two.
            // So "a\r\n\nb" becomes "a<br><br>b": the first \n is skipped with its \r, the second
            // stands alone. At the end of the text p[1] is the terminating zero.
            if ((p[1] == '\n' || p[1] == '\r') && p[1] != p[0])
                ++p;
            out += "<br>";
        } else if (*p == '&') {
            out += "&amp;";
        } else if (*p == '<') {
            out += "&lt;";
        } else if (*p == '>') {
            out += "&gt;";
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

GameLiveHTML::GameLiveHTML(GameBrowser* owner) : m_owner(owner)
{
    // Registering with the owner lets DetachElement reach every handler, including the clones for
    // embedded browsers, and cut it loose.
    if (m_owner)
        m_owner->AddHandler(this);
}

GameLiveHTML::~GameLiveHTML()
{
    if (m_owner)
        m_owner->RemoveHandler(this);
}

// An embedded browser gets a handler of its own with the same owner, so its links reach the same
// script. Without an owner there is nobody to report to and the result is null.
LiveHTML* GameLiveHTML::CloneForEmbedded()
{
    return m_owner ? new GameLiveHTML(m_owner) : nullptr;
}

void GameLiveHTML::OnLiveLink(const CXURL& url)
{
    // Posted, not sent at once, so the script does not run in the middle of the element's link
    // handling.
    if (m_owner)
        m_owner->SendScriptMessage("Browser-URL", url.Format().TextOrEmpty(), false);
}

void GameLiveHTML::OnResize()
{
    if (m_owner)
        m_owner->SendScriptMessage("Browser-Resize", "", false);
}

// Install and Get work on the calling thread's pointer, here and in the two classes below. A bar
// installed on one thread is not seen on another.
void ScriptWindowMenuBar::Install(ScriptWindowMenuBar* bar) { GameBrowserLocal::t_menuBar = bar; }

ScriptWindowMenuBar* ScriptWindowMenuBar::Get() { return GameBrowserLocal::t_menuBar; }

void ScriptMenuPosition::Install(ScriptMenuPosition* source) { GameBrowserLocal::t_menuPosition = source; }

ScriptMenuPosition* ScriptMenuPosition::Get() { return GameBrowserLocal::t_menuPosition; }

void ScriptDriverWindows::Install(VWindowList* list) { GameBrowserLocal::t_driverWindows = list; }

VWindowList* ScriptDriverWindows::Get() { return GameBrowserLocal::t_driverWindows; }

GameBrowser::GameBrowser(GSRuntime::GSContext* context) : m_context(context)
{
    // The pipe's near end is fixed once here; PopupMenu later changes just the far end, from one
    // menu to the next.
    m_menuPipe.localEnd = &m_menuEnd;
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && context)
        SetScriptClass(cls, context);
}

// The element may outlive this object (its window is deleted at the window
// system's next update): its live-link handler must not point back here.
void GameBrowser::DetachElement()
{
    if (IBrowser* element = m_element.Get()) {
        element->SetLiveHandler(nullptr);
        element->GetBox().SetLocaleSource(nullptr);
        element->GetBox().SetLocalisePages(false);
    }
    m_element.Set(nullptr);
    // Handlers of embedded browsers live on with their elements, cut loose.
    std::vector<GameLiveHTML*> handlers;
    // The list is moved into a local before the loop, so m_handlers is already empty while
    // handlers are orphaned and a change to it cannot upset the iteration.
    handlers.swap(m_handlers);
    for (GameLiveHTML* handler : handlers)
        handler->Orphan();
}

GameBrowser::~GameBrowser()
{
    // The open menu goes first, and is disconnected before it closes, so that nothing it sends
    // while closing comes to an object under destruction.
    if (auto* menu = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget())) {
        m_menuPipe.Disconnect();
        menu->Close();
    }
    DetachElement();
    // The window loses its owner before Close, so closing it cannot call back into this object.
    // CloseWindow follows the same order.
    if (HTMLWindowBase* window = m_window) {
        m_window = nullptr;
        window->SetBrowserOwner(nullptr);
        window->Close();
    }
}

void GameBrowser::RegisterNatives()
{
    // Browsers pop up script menus: the Menu class comes with them, and the
    // constructors of both.
    GSOMenu::RegisterNatives();
    ScriptWindowConstructors::RegisterNatives();
    static std::once_flag once;
    // The table is walked once per process, whichever thread comes first. A signature that is
    // already present keeps its earlier function.
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GameBrowserLocal::Entry& e : GameBrowserLocal::kNatives) {
            if (machine.FindNative("Browser", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GameBrowser>("Browser", e.signature, e.method));
            ++GameBrowserLocal::g_registered;
        }
    });
}

size_t GameBrowser::CountRegistered()
{
    return GameBrowserLocal::g_registered.load();
}

bool GameBrowser::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("browser.gsl", "Browser", cls);
    // Stored whether or not the class was found, so the pointer of an earlier load is replaced
    // either way. The return value speaks for Browser alone, not for the menu classes loaded next.
    GameBrowserLocal::g_class.store(cls);
    GSOMenu::LoadScriptClasses();
    return found;
}

GSRuntime::GSClass* GameBrowser::ScriptClass()
{
    return GameBrowserLocal::g_class.load();
}

bool GameBrowser::HasLiveScript() const
{
    return instance != 0;
}

// Sends a message to this object through its router. With now set it is handled before the call
// returns; otherwise it is queued. Without a router, or when no message can be had, nothing is
// sent.
void GameBrowser::SendScriptMessage(const char* major, const char* minor, bool now)
{
    if (!router)
        return;
    GSRuntime::GSMessage* message = RequestMessageByName(major, minor, 0, 0);
    if (!message)
        return;
    if (now)
        SendMessage(message);
    else
        PostMessage(message);
    // The reference obtained from RequestMessageByName is given back after either way of sending.
    message->Release();
}

// Makes this object the element's link handler owner and locale source; DetachElement undoes both.
// A null element just clears the stored pointer.
void GameBrowser::AttachElement(IBrowser* element)
{
    m_element.Set(element);
    if (!element)
        return;
    // The constructor enters the handler in m_handlers, so it needs no separate registration here.
    auto* live = new GameLiveHTML(this);
    element->SetLiveHandler(live);
    element->scriptOwned = true;
    element->GetBox().SetLocaleSource(this);
    element->GetBox().SetLocalisePages(true);
}

void GameBrowser::AttachWindow(HTMLWindowBase* window)
{
    // A window that is replaced is let go but not closed: it loses its element's handlers and its
    // owner and stays open.
    if (m_window) {
        DetachElement();
        m_window->SetBrowserOwner(nullptr);
    }
    m_window = window;
    if (!window)
        return;
    window->SetBrowserOwner(this);
    AttachElement(window->GetBrowserElement());
    // The same level as window style 1 and as priority 2, until the script picks another.
    window->SetZLevel(1000);
    window->Activate(false);
}

// Runs when the window closes by itself, not through CloseWindow. It saves the position while
// m_window still exists, lets go of element and window, then tells the script.
void GameBrowser::OnWindowClosed()
{
    if (m_window && !m_asset.IsNull() && !m_rememberName.empty()) {
        int32_t l = 0, t = 0, r = 0, b = 0;
        GetClientRect(l, t, r, b);
        // Four 32-bit numbers of at most 11 characters, three commas and the terminating zero need
        // 48 bytes, so 64 hold every value.
        char value[64];
        std::snprintf(value, sizeof(value), "%d,%d,%d,%d", l, t, r, b);
        // The key is the asset's ID text followed directly by the name, built the same way as in
        // SetRememberPosition, which reads the value back.
        const std::string key = std::string(m_asset.ToString().TextOrEmpty()) + m_rememberName;
        KOBSetSettingString(kLocations, key.c_str(), Zel::PString(value));
    }
    DetachElement();
    if (m_window)
        m_window->SetBrowserOwner(nullptr);
    m_window = nullptr;
    // The script hears of it at once, when m_window is already null, so window natives called from
    // its handler do nothing. The asset is forgotten afterwards, so GetAsset still has it during
    // the handler.
    if (HasLiveScript())
        SendScriptMessage("Browser-Closed", "", true);
    m_asset = KUID::Null();
}

// Closes the window at the script's or the program's request. Because the owner is cleared first,
// this path stores no position and sends no "Browser-Closed" of its own.
void GameBrowser::CloseWindow()
{
    DetachElement();
    if (HTMLWindowBase* window = m_window) {
        m_window = nullptr;
        window->SetBrowserOwner(nullptr);
        window->Close();
    }
}

// Gives the page area in screen units, with fractions cut off. Without a window it returns false
// and leaves the four outputs untouched, so callers must test the result or set them beforehand.
bool GameBrowser::GetClientRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const
{
    if (!m_window)
        return false;
    const IRect2 client = m_window->OuterToClient(IRect2(m_window->left, m_window->top, m_window->right, m_window->bottom));
    l = int32_t(client.left);
    t = int32_t(client.top);
    r = int32_t(client.right);
    b = int32_t(client.bottom);
    return true;
}

void GameBrowser::SetClientRect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!m_window)
        return;
    // An empty or reversed rectangle is given 32 units: l = 100 and r = 90 make r = 132.
    if (r <= l)
        r = l + 32;
    if (b <= t)
        b = t + 32;
    IRect2 outer = m_window->ClientToOuter(IRect2(float(l), float(t), float(r), float(b)));
    // Below the menu bar, when one reserves the top of the screen.
    const UIWindowSystem* system = m_window->GetWindowSystem();
    const UIHelpModeHost* bar = system ? system->GetHelpHost() : nullptr;
    // The window is moved down, not cut. With 30 reserved, an outer rectangle from 10 to 210
    // becomes 30 to 230 and keeps its height of 200.
    if (const float reserved = bar ? bar->GetReservedHeight() : 0.0f; bar && reserved > outer.top) {
        outer.bottom += reserved - outer.top;
        outer.top = reserved;
    }
    m_window->SetAspectRatio(0.0f);
    // Least and most size are both set to the new size, which fixes the window at it. A script
    // that wants it resizable has to call SetWindowGrow after placing it.
    m_window->SetSizeLimits(std::trunc(outer.Width()), std::trunc(outer.Height()), std::trunc(outer.Width()),
                            std::trunc(outer.Height()));
    m_window->left = outer.left;
    m_window->top = outer.top;
    m_window->right = outer.right;
    m_window->bottom = outer.bottom;
    // Comes after all four edges are written, so the layout is worked out from the complete
    // rectangle.
    m_window->OnResized();
}

// Places the window as the script asks, unless its position is remembered. Then the player's
// placement wins: the request counts as a least size, and the window can grow but is neither
// shrunk nor moved to the requested spot.
void GameBrowser::RequestClientRect(int32_t l, int32_t t, int32_t r, int32_t b)
{
    if (!m_window)
        return;
    if (m_rememberName.empty()) {
        SetClientRect(l, t, r, b);
        return;
    }
    int32_t cl = 0, ct = 0, cr = 0, cb = 0;
    GetClientRect(cl, ct, cr, cb);
    // Already large enough both ways, so the request is dropped. A window of 300 by 200 asked for
    // 400 by 150 goes on and becomes 400 by 200.
    if (cr - cl >= r - l && cb - ct >= b - t)
        return;
    // The outer rectangle, frame and all, is moved back onto the screen.
    IRect2 outer = m_window->ClientToOuter(IRect2(float(cl), float(ct), float(cl + std::max(cr - cl, r - l)),
                                                  float(ct + std::max(cb - ct, b - t))));
    const float sw = GameBrowserLocal::ScreenWidth(m_window), sh = GameBrowserLocal::ScreenHeight(m_window);
    if (sw > 0.0f && outer.right > sw) {
        // Moves the window left by its overhang, but not past the left edge. On a screen 1024
        // wide, 700 to 1124 becomes 600 to 1024; with a left edge at 40 and the same overhang of
        // 100 it moves by 40. The vertical case below works alike.
        const float shift = std::min(outer.right - sw, std::max(outer.left, 0.0f));
        outer.left -= shift;
        outer.right -= shift;
    }
    if (sh > 0.0f && outer.bottom > sh) {
        const float shift = std::min(outer.bottom - sh, std::max(outer.top, 0.0f));
        outer.top -= shift;
        outer.bottom -= shift;
    }
    // Converted back because SetClientRect takes a client rectangle and adds the frame again.
    const IRect2 client = m_window->OuterToClient(outer);
    SetClientRect(int32_t(client.left), int32_t(client.top), int32_t(client.right), int32_t(client.bottom));
}

// Sets the name under which the position is kept and moves the window to a stored position, if
// there is one. The name takes effect even when nothing is stored, since RequestClientRect looks
// at it; null or empty turns remembering off.
void GameBrowser::SetRememberPosition(const KUID& asset, const char* name)
{
    m_rememberName = name ? name : "";
    if (m_rememberName.empty() || !m_window)
        return;
    const std::string key = std::string(asset.ToString().TextOrEmpty()) + m_rememberName;
    const Zel::PString value = KOBGetSettingString(kLocations, key.c_str());
    int32_t l = 0, t = 0, r = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing characters: "10,20,300,200" reads 4 items, "10,20,300,200x"
    // reads 5 and is ignored, as is a missing or shorter value.
    if (std::sscanf(value.TextOrEmpty(), "%d,%d,%d,%d%c", &l, &t, &r, &b, &tail) != 4)
        return;
    // A stored rectangle is used if it still overlaps the screen. On a screen 1024 wide, a left
    // edge of 1100 is passed over and the window stays where it is.
    if (b > 0 && float(t) < GameBrowserLocal::ScreenHeight(m_window) && r > 0 &&
        float(l) < GameBrowserLocal::ScreenWidth(m_window))
        SetClientRect(l, t, r, b);
}

// Tells whether a page name stays below the asset's folder. Leading slashes are dropped first,
// exactly as LoadHTMLFile drops them, so the name judged is the name opened. Empty names and names
// with a colon are refused.
bool GameBrowser::IsSafePageName(const char* name)
{
    if (!name || !name[0])
        return false;
    std::string text = name;
    while (!text.empty() && (text[0] == '/' || text[0] == '\\'))
        text.erase(0, 1);
    if (text.empty())
        return false;
    if (text.size() >= 2 && std::isalpha(uint8_t(text[0])) && text[1] == ':')
        return false;
    if (text.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    // Compares each part between slashes as a whole: "a/../b" is refused, "a..b" passes. After the
    // last part, start becomes size + 1 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool GameBrowser::LoadHTMLFile(const KUID& asset, HolvarAssetAccessor* folder, const char* name)
{
    // Checked again although the native has done so, because this method can also be called
    // directly.
    if (!IsSafePageName(name))
        return false;
    IBrowser* element = m_element.Get();
    if (!element)
        return false;
    // From here on the browser belongs to this asset: GetAsset, the string table lookup and the
    // key of the saved position use it.
    m_asset = asset;
    std::string file = name;
    while (!file.empty() && (file[0] == '/' || file[0] == '\\'))
        file.erase(0, 1);
    m_page.Clear(false);
    m_page.LoadFromFile(folder, CXString(file.c_str()));
    CXURL url;
    // The address ends in "/.", so by the usual URL rules a relative link such as "pic.png"
    // resolves inside the asset's own address.
    const std::string address = std::string("file://holvar/asset/") + asset.ToStringWithPrefix("").Text() + "/.";
    url.Parse(address.c_str());
    element->ShowHTML(url, m_page);
    return true;
}

// Shows text as a page with an empty address, so relative links have no asset to start from. It
// leaves m_asset as it was.
void GameBrowser::LoadHTMLString(const char* text, bool assetForm)
{
    IBrowser* element = m_element.Get();
    if (!element)
        return;
    const char* t = text ? text : "";
    // The asset form also accepts an opening tag with attributes, such as <html lang="en">; the
    // plain form needs the bare tag. Letter case does not matter, but leading spaces do.
    m_page.Clear(!GameBrowserLocal::StartsWithNoCase(t, assetForm ? "<html" : "<html>"));
    m_page.AppendText(t);
    element->ShowHTML(CXURL(), m_page);
}

void GameBrowser::SetParam(int32_t index, const char* text)
{
    if (index < 0 || index > 15)
        return;
    // The text goes in as an argument to "%s", so percent signs in a script's text are not taken
    // as format codes.
    m_page.SetParam(uint32_t(index), "%s", text ? text : "");
}

// Looks the key up in the "string-table" of m_config. No asset, no config or no table gives an
// empty string.
std::string GameBrowser::GetLocalisedString(const std::string& key)
{
    if (m_asset.IsNull() || m_config.IsNull())
        return std::string();
    TagContainer table = m_config.GetSoup(Zel::PString("string-table"));
    return !table.IsNull() ? std::string(table.GetString(Zel::PString(key.c_str())).TextOrEmpty()) : std::string();
}

std::string GameBrowser::GetParameter(uint32_t index)
{
    return index < HTMLBuffer::kParameterCount ? m_page.GetParam(index) : std::string();
}

// ---- natives ------------------------------------------------------------------

void GameBrowser::NativeSetParam(GSStack* stack)
{
    const int32_t index = GSRuntime::GSNativeArgInt(stack, 1);
    Zel::PString text;
    if (!GSNativeArgs(stack).GetString(2, text, true))
        return;
    SetParam(index, text.TextOrEmpty());
}

void GameBrowser::NativeLoadHTMLFile(GSStack* stack)
{
    if (!GetElement())
        return;
    GSOAsset* asset = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, asset, false))
        return;
    const SpecReference& spec = asset->GetSpec();
    // An asset object can exist without its spec, and the folder accessor used below comes from
    // the spec.
    if (!spec) {
        GameBrowserLocal::Raise("Browser.LoadHTMLFile> missing asset");
        return;
    }
    Zel::PString name;
    if (!args.GetString(2, name, false))
        return;
    // Downloaded scripts name the file: it must stay inside the asset's folder.
    if (!IsSafePageName(name.TextOrEmpty())) {
        GameBrowserLocal::Raise("Browser.LoadHTMLFile> file name outside the asset");
        return;
    }
    LoadHTMLFile(asset->GetKUID(), spec->GetAccessor(), name.TextOrEmpty());
}

void GameBrowser::NativeLoadHTMLString(GSStack* stack)
{
    if (!GetElement())
        return;
    Zel::PString text;
    if (!GSNativeArgs(stack).GetString(1, text, true))
        return;
    LoadHTMLString(text.TextOrEmpty(), false);
}

void GameBrowser::NativeLoadHTMLStringOfAsset(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    GSOAsset* asset = nullptr;
    Zel::PString text;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, asset, false) || !args.GetString(2, text, true))
        return;
    m_asset = asset->GetKUID();
    if (!asset->GetSpec()) {
        char message[160];
        std::snprintf(message, sizeof(message), "Browser.LoadHTMLString> Unable to load HTML Asset %s",
                      asset->GetKUID().ToString().TextOrEmpty());
        GameBrowserLocal::Raise(message);
        return;
    }
    const char* t = text.TextOrEmpty();
    // The same steps as the asset form of LoadHTMLString, but shown under the asset's address so
    // that the page can refer to the asset's files.
    m_page.Clear(!GameBrowserLocal::StartsWithNoCase(t, "<html"));
    m_page.AppendText(t);
    CXURL url;
    const std::string address =
        std::string("file://holvar/asset/") + asset->GetKUID().ToStringWithPrefix("").Text() + "/.";
    url.Parse(address.c_str());
    element->ShowHTML(url, m_page);
}

void GameBrowser::NativeSetRememberPosition(GSStack* stack)
{
    if (!m_window)
        return;
    GSOAsset* asset = nullptr;
    Zel::PString name;
    GSNativeArgs args(stack);
    if (!args.GetObject(1, asset, false) || !args.GetString(2, name, true))
        return;
    SetRememberPosition(asset->GetKUID(), name.TextOrEmpty());
}

void GameBrowser::NativeCloseWindow(GSStack*)
{
    CloseWindow();
}

void GameBrowser::NativeSetScrollEnabled(GSStack* stack)
{
    if (IBrowser* element = GetElement())
        element->GetBox().SetScrollBarDisabled(GSRuntime::GSNativeArgInt(stack, 1) == 0);
}

void GameBrowser::NativeSetWindowPriority(GSStack* stack)
{
    if (!m_window)
        return;
    const int32_t value = GSRuntime::GSNativeArgInt(stack, 1);
    // 0, 1 and 2 are names for levels 200, 800 and 1000. Other values are taken as the level
    // itself, so 900 gives level 900.
    const int32_t level = value == 0 ? 200 : value == 1 ? 800 : value == 2 ? 1000 : value;
    // Asking again for the current level leaves the window's place among its neighbours alone.
    if (level == m_window->GetZLevel())
        return;
    m_window->SetZLevel(level);
    m_window->SendToBack();
    m_window->Activate(false);
}

void GameBrowser::NativeSetButtonOverlayStyle(GSStack* stack)
{
    SetButtonOverlayStyle(GSRuntime::GSNativeArgInt(stack, 1), GSRuntime::GSNativeArgInt(stack, 2));
}

void GameBrowser::SetButtonOverlayStyle(int32_t left, int32_t right)
{
    if (!m_window)
        return;
    int32_t cl, ct, cr, cb;
    // The client rectangle is read before the buttons change, because they may alter the frame
    // around it, and set again afterwards. The page area thus stays put and the outer rectangle
    // adapts. The four numbers are used only when placed is true.
    const bool placed = GetElement() && GetClientRect(cl, ct, cr, cb);
    m_window->SetOverlayButtons(left, right);
    if (placed)
        SetClientRect(cl, ct, cr, cb);
}

void GameBrowser::NativeSetWindowRect(GSStack* stack)
{
    if (!m_window || !GetElement())
        return;
    RequestClientRect(GSRuntime::GSNativeArgInt(stack, 1), GSRuntime::GSNativeArgInt(stack, 2),
                      GSRuntime::GSNativeArgInt(stack, 3), GSRuntime::GSNativeArgInt(stack, 4));
}

void GameBrowser::NativeSetWindowLeft(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (!GetElement() || !GetClientRect(cl, ct, cr, cb))
        return;
    const int32_t x = GSRuntime::GSNativeArgInt(stack, 1);
    // Moves the window and keeps its width: from 100 to 400 with x = 150 gives 150 to 450. Since
    // the size does not grow, a window with a remembered position ignores this.
    RequestClientRect(x, ct, cr + x - cl, cb);
}

void GameBrowser::NativeSetWindowRight(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (!GetElement() || !GetClientRect(cl, ct, cr, cb))
        return;
    // Unlike SetWindowLeft this resizes: the left edge stays, so 100 to 400 with an argument of
    // 350 becomes 250 wide.
    RequestClientRect(cl, ct, GSRuntime::GSNativeArgInt(stack, 1), cb);
}

void GameBrowser::NativeSetWindowTop(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (!GetElement() || !GetClientRect(cl, ct, cr, cb))
        return;
    const int32_t y = GSRuntime::GSNativeArgInt(stack, 1);
    // Moves the window vertically with its height kept, as SetWindowLeft does horizontally.
    RequestClientRect(cl, y, cr, cb + y - ct);
}

void GameBrowser::NativeSetWindowBottom(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (!GetElement() || !GetClientRect(cl, ct, cr, cb))
        return;
    // Changes the height and leaves the top edge where it is.
    RequestClientRect(cl, ct, cr, GSRuntime::GSNativeArgInt(stack, 1));
}

// The four edge getters report client edges, and push a value only while there is both an element
// and a window.
void GameBrowser::NativeGetWindowLeft(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (GetElement() && GetClientRect(cl, ct, cr, cb))
        stack->PushInt(cl);
}

void GameBrowser::NativeGetWindowRight(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (GetElement() && GetClientRect(cl, ct, cr, cb))
        stack->PushInt(cr);
}

void GameBrowser::NativeGetWindowTop(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (GetElement() && GetClientRect(cl, ct, cr, cb))
        stack->PushInt(ct);
}

void GameBrowser::NativeGetWindowBottom(GSStack* stack)
{
    int32_t cl, ct, cr, cb;
    if (GetElement() && GetClientRect(cl, ct, cr, cb))
        stack->PushInt(cb);
}

// Takes least width and height, then most width and height. The rectangles start at 0,0 because
// only their sizes count once the frame is added. A later SetClientRect fixes the size again and
// replaces these limits.
void GameBrowser::NativeSetWindowGrow(GSStack* stack)
{
    if (!m_window || !GetElement())
        return;
    // Client sizes; the limits are the window's outer ones.
    const IRect2 least = m_window->ClientToOuter(
        IRect2(0, 0, float(GSRuntime::GSNativeArgInt(stack, 1)), float(GSRuntime::GSNativeArgInt(stack, 2))));
    const IRect2 most = m_window->ClientToOuter(
        IRect2(0, 0, float(GSRuntime::GSNativeArgInt(stack, 3)), float(GSRuntime::GSNativeArgInt(stack, 4))));
    m_window->SetSizeLimits(least.Width(), least.Height(), most.Width(), most.Height());
}

void GameBrowser::NativeSetWindowVisible(GSStack* stack)
{
    if (m_window)
        m_window->SetVisible(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

void GameBrowser::NativeGetWindowVisible(GSStack* stack)
{
    if (m_window)
        stack->PushInt(m_window->IsVisible() ? 1 : 0);
}

void GameBrowser::NativeSetElementFocus(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    Zel::PString id;
    if (GSNativeArgs(stack).GetString(1, id, false))
        element->FocusElement(id.TextOrEmpty());
}

void GameBrowser::NativeSetElementProperty(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    Zel::PString id, name, value;
    GSNativeArgs args(stack);
    if (!args.GetString(1, id, false) || !args.GetString(2, name, false) || !args.GetString(3, value, true))
        return;
    element->SetElementProperty(id.TextOrEmpty(), name.TextOrEmpty(), value.TextOrEmpty());
}

void GameBrowser::NativeGetElementProperty(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    Zel::PString id, name;
    GSNativeArgs args(stack);
    if (!args.GetString(1, id, false) || !args.GetString(2, name, false))
        return;
    const Zel::PString value = element->GetElementProperty(id.TextOrEmpty(), name.TextOrEmpty());
    stack->PushString(GSRuntime::GSNativeSelfContext(this), value.TextOrEmpty());
}

void GameBrowser::NativeSetHolvarText(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    Zel::PString id, text;
    GSNativeArgs args(stack);
    if (!args.GetString(1, id, false) || !args.GetString(2, text, true))
        return;
    element->SetElementText(id.TextOrEmpty(), text.TextOrEmpty());
}

void GameBrowser::NativeResetScrollBar(GSStack*)
{
    if (IBrowser* element = GetElement())
        element->GetBox().GetScrollBar()->SetValue(0.0f, true);
}

void GameBrowser::NativeBringToFront(GSStack*)
{
    if (m_window)
        m_window->Activate(false);
}

void GameBrowser::Defocus()
{
    // A modal window keeps its focus and its place in front.
    if (!m_window || m_window->IsModal())
        return;
    IElement::DropFocus(m_window);
    m_window->SendToBack();
}

void GameBrowser::NativeDefocus(GSStack*)
{
    Defocus();
}

void GameBrowser::NativeResizeHeightToFit(GSStack*)
{
    IBrowser* element = GetElement();
    int32_t cl, ct, cr, cb;
    if (!element || !GetClientRect(cl, ct, cr, cb))
        return;
    const uint32_t h = element->MeasureContentHeight();
    // Adds 32 units below the measured content: a top edge of 100 and a height of 300 give a
    // client bottom of 432.
    IRect2 outer = m_window->ClientToOuter(IRect2(float(cl), float(ct), float(cr), float(ct) + float(h) + 32.0f));
    const float sh = GameBrowserLocal::ScreenHeight(m_window);
    // The bottom edge may come no nearer than 50 units to the screen's lower edge: at a height of
    // 768 it stops at 718.
    if (sh > 0.0f && outer.bottom > sh - 50.0f)
        outer.bottom = sh - 50.0f;
    m_window->ResizeWithinLimits(outer.Width(), outer.Height());
}

// Gives the script object of the current asset, or 0 when there is no asset or the context is not
// a HolvarScriptContext.
uint64_t GameBrowser::GetAssetObject() const
{
    auto* context = dynamic_cast<HolvarScriptContext*>(m_context);
    if (!context || m_asset.IsNull())
        return 0;
    return context->GetScriptAsset(m_asset);
}

// There is no flag for this state: a window is minimised as long as this thread's menu bar has a
// button for it. Without a bar the answer is false.
bool GameBrowser::IsWindowMinimised() const
{
    ScriptWindowMenuBar* bar = ScriptWindowMenuBar::Get();
    return bar && m_window && bar->HasWindowButton(m_window);
}

// Hides the window behind a button in the menu bar. Caption and tooltip must both have text, and a
// window that already has a button is left alone.
void GameBrowser::MinimiseWindow(const char* caption, const char* tooltip)
{
    ScriptWindowMenuBar* bar = ScriptWindowMenuBar::Get();
    if (!bar || !m_window || !caption || !*caption || !tooltip || !*tooltip || bar->HasWindowButton(m_window))
        return;
    // The button is added before the window is hidden, and without a bar the window is not hidden
    // at all, so there is a button to bring it back.
    bar->AddWindowButton(caption, tooltip, m_window);
    m_window->SetVisible(false);
}

void GameBrowser::RestoreWindow()
{
    ScriptWindowMenuBar* bar = ScriptWindowMenuBar::Get();
    if (!bar || !m_window || !bar->HasWindowButton(m_window))
        return;
    // Removing the button is what ends the minimised state; the window is then shown and
    // activated.
    bar->RemoveWindowButton(m_window);
    m_window->SetVisible(true);
    m_window->Activate(true);
}

void GameBrowser::GetAttention()
{
    if (!IsWindowMinimised())
        return;
    // Not null here, since IsWindowMinimised has just found a button in this same bar.
    ScriptWindowMenuBar* bar = ScriptWindowMenuBar::Get();
    const std::string caption = bar->GetWindowButtonCaption(m_window);
    // The star marks the caption once: "Mail" becomes "*Mail", and further calls leave it so.
    if (caption.empty() || caption[0] != '*')
        bar->SetWindowButtonCaption(m_window, "*" + caption);
    bar->SetAttention(true, 2.0);
}

// The window and its dialog layer let presses through (or not) together.
static void SetClickThroughLayers(HTMLWindowBase* window, bool through)
{
    window->SetClickThrough(through);
    // Focus is the reverse of click-through: a layer that lets presses pass must not take the
    // focus either.
    window->SetFocusable(!through, false);
    if (IDialog* dialog = window->GetDialog()) {
        dialog->SetClickThrough(through);
        dialog->SetFocusable(!through, false);
    }
}

void GameBrowser::SetMovableByDraggingBackground(bool movable)
{
    // Dragging by the background needs a frame layer; without one the call does nothing.
    if (!m_window || !m_window->HasFrameLayer())
        return;
    m_window->SetDragByBackground(movable);
    SetClickThroughLayers(m_window, movable);
}

// Swaps frame, level, mouse and scroll settings as one set while the page area stays in place. The
// client rectangle is read first and set again last, because each frame adds a different border.
void GameBrowser::SetWindowStyle(int32_t style)
{
    IBrowser* element = GetElement();
    int32_t cl, ct, cr, cb;
    if (!element || !GetClientRect(cl, ct, cr, cb))
        return;
    using Frame = HTMLWindowBase::FrameLayer;
    // Clears what style 4 or SetMovableByDraggingBackground may have left behind, so the new style
    // starts without click-through.
    SetClickThroughLayers(m_window, false);
    // These starting values hold for style 0 and for numbers not listed: invisible frame, level
    // 800, mouse on, no scroll bar. The cases name just what differs.
    Frame frame = Frame::kWindowFrameInvisible;
    int32_t level = 800;
    bool mouse = true, scroll = false;
    switch (style) {
    case 1:
        frame = Frame::kWindowFrame, level = 1000, scroll = true;
        break;
    case 2:
        frame = Frame::kNone, mouse = false;
        break;
    case 3:
        frame = Frame::kHUDFrame, scroll = true;
        break;
    case 4:
        frame = Frame::kWindowFrameSlim, level = 1000, scroll = true;
        break;
    default:
        break;
    }
    // Windows without a frame of their own belong to the driving module, while there is one.
    if (frame == Frame::kNone || frame == Frame::kWindowFrameInvisible)
        VWindow::SetModuleList(m_window, ScriptDriverWindows::Get());
    m_window->SetFrameLayer(frame);
    m_window->SetFrame(frame != Frame::kNone);
    m_window->SetZLevel(level);
    m_window->SetTakesMouse(mouse);
    element->GetBox().SetScrollBarDisabled(!scroll);
    // Style 4 turns click-through on again, which has to come after the general reset above.
    if (style == 4)
        SetClickThroughLayers(m_window, true);
    m_window->Activate(false);
    // Called directly, not through RequestClientRect, so a remembered position does not get in the
    // way. It also fixes the size again, so SetWindowGrow has to follow a change of style.
    SetClientRect(cl, ct, cr, cb);
}

void GameBrowser::NativeGetAsset(GSStack* stack)
{
    stack->PushValue(GetAssetObject());
}

void GameBrowser::NativeIsWindowMinimised(GSStack* stack)
{
    stack->PushInt(IsWindowMinimised() ? 1 : 0);
}

void GameBrowser::NativeMinimiseWindow(GSStack* stack)
{
    Zel::PString caption, tooltip;
    GSNativeArgs args(stack);
    if (args.GetString(1, caption, false) && args.GetString(2, tooltip, false))
        MinimiseWindow(caption.TextOrEmpty(), tooltip.TextOrEmpty());
}

void GameBrowser::NativeRestoreWindow(GSStack*)
{
    RestoreWindow();
}

void GameBrowser::NativeGetAttention(GSStack*)
{
    GetAttention();
}

void GameBrowser::NativeSetMovableByDraggingBackground(GSStack* stack)
{
    SetMovableByDraggingBackground(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

void GameBrowser::NativeSetCloseEnabled(GSStack* stack)
{
    if (m_window)
        m_window->SetCloseEnabled(GSRuntime::GSNativeArgInt(stack, 1) != 0);
}

void GameBrowser::NativeSetWindowTitle(GSStack* stack)
{
    if (!m_window || !GetElement())
        return;
    Zel::PString title;
    if (GSNativeArgs(stack).GetString(1, title, false))
        m_window->SetText(title);
}

void GameBrowser::NativeSetWindowStyle(GSStack* stack)
{
    SetWindowStyle(GSRuntime::GSNativeArgInt(stack, 1));
}

// The window moves to the outer rectangle of the given client rectangle.
void GameBrowser::NativeAnimateWindowTo(GSStack* stack)
{
    if (!m_window || !GetElement())
        return;
    const IRect2 target = m_window->ClientToOuter(
        IRect2(float(GSRuntime::GSNativeArgInt(stack, 1)), float(GSRuntime::GSNativeArgInt(stack, 2)),
               float(GSRuntime::GSNativeArgInt(stack, 3)), float(GSRuntime::GSNativeArgInt(stack, 4))));
    // Goes straight to the window without RequestClientRect, so a remembered position does not
    // hold the movement back.
    m_window->AnimateTo(target, GSRuntime::GSNativeArgFloat(stack, 5));
}

// Gives the ID when the wrapped object is an asset that has its spec. A null object fails the cast
// and counts as no asset; out is written only when the result is true.
bool ScriptObjectArgument::GetInstalledAsset(KUID& out) const
{
    auto* asset = dynamic_cast<GSOAsset*>(m_object);
    if (!asset || !asset->GetSpec())
        return false;
    out = asset->GetKUID();
    return true;
}

void GameBrowser::NativeSetElementObjectProperty(GSStack* stack)
{
    IBrowser* element = GetElement();
    if (!element)
        return;
    Zel::PString id, name;
    GSRuntime::GSObjectReference* object = nullptr;
    GSNativeArgs args(stack);
    if (!args.GetString(1, id, false) || !args.GetString(2, name, false) || !args.GetObject(3, object, false))
        return;
    // The wrapper is a temporary that ends with this statement, so the element has to take what it
    // needs from it during the call.
    element->SetElementObjectProperty(id.TextOrEmpty(), name.TextOrEmpty(), ScriptObjectArgument(object));
}

// Opens a script's menu at the stored pointer position, or in the middle of the screen when there
// is none. It needs a window, through which the window system is found.
void GameBrowser::PopupMenu(const TagContainer& soup)
{
    UIWindowSystem* system = m_window ? m_window->GetWindowSystem() : nullptr;
    if (!system)
        return;
    float x = system->Width() * 0.5f, y = system->Height() * 0.5f;
    if (ScriptMenuPosition* position = ScriptMenuPosition::Get()) {
        float px = 0.0f, py = 0.0f;
        if (position->GetStoredPosition(px, py))
            x = px, y = py;
    }
    // A browser has one script menu at a time. The earlier one is disconnected before it closes,
    // so its closing does not reach this browser.
    if (auto* earlier = dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget())) {
        m_menuPipe.Disconnect();
        earlier->Close();
    }
    ContextualMenu* menu = ContextualMenu::Create(system, x, y, soup, nullptr, false, false);
    // From now on the pipe's target is this menu, which is how GetPopupMenu and the destructor
    // find it.
    m_menuPipe.ConnectTo(menu);
}

IElement* GameBrowser::GetPopupMenu() const
{
    return dynamic_cast<ContextualMenu*>(m_menuPipe.GetTarget());
}

// Turns a chosen menu item into a script message. It returns 1 for messages it does not deal with
// and 0 for those it has taken. Type, message name and the item's "native-command" ID must all
// fit.
int GameBrowser::HandleMenuMessage(NuMessageData& message)
{
    auto* selected = dynamic_cast<MenuSelectMessageData*>(&message);
    if (!selected || message.name != NuMessageNames::MenuItemSelected() ||
        MenuSoup::GetID(selected->item) != "native-command")
        return 1;
    const TagContainer& item = selected->item;
    const Zel::PString major = item.GetString(Zel::PString("major")), minor = item.GetString(Zel::PString("minor"));
    // The node the message goes to, 0 when the item names none.
    const uint32_t node = uint32_t(item.GetInt(Zel::PString("game-object"), 0));
    // The choice counts as taken even without a router; there is just nothing to send it through.
    if (!router)
        return 0;
    if (GSRuntime::GSMessage* post = RequestMessageByName(major.TextOrEmpty(), minor.TextOrEmpty(), node, 0)) {
        // Posted, so the script acts on the choice after the menu has finished handling it.
        PostMessage(post);
        post->Release();
    }
    return 0;
}

void GameBrowser::NativePopupMenu(GSStack* stack)
{
    GSOMenu* menu = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, menu, false) || !m_window)
        return;
    PopupMenu(menu->GetSoup());
}
