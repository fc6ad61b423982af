#pragma once

#include "box/IHTMLBox.h"
#include "bus/NuMessagePipe.h"
#include "bus/NuMessageRecipient.h"
#include "browser/IBrowser.h"
#include "context/GSGameObject.h"
#include "html/HTMLBuffer.h"
#include "kuid/KUID.h"
#include "memory/CXSafePointer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class HTMLWindowBase;
class HolvarAssetAccessor;
class UIWindowSystem;
class VWindowList;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSObjectReference;
class GSStack;
} // namespace GSRuntime

// The native side of the script class "Browser": a script's own HTML window
// (or a menu tile's browser element). It fills the window with pages of its
// asset, places and sizes it, remembers its place per asset in the user
// settings group "script-dialog-locations", and tells the script what the
// user does: "Browser-URL" (a followed "live" link, queued), "Browser-Closed"
// (the window closed by the user or the system, at once, once) and
// "Browser-Button" (an overlay button). Closing from the script
// (CloseWindow) sends nothing and remembers nothing.
//
// Page names from scripts are confined to the asset's folder: names with
// "..", a drive letter, a scheme or an absolute path raise. World thread.
class GameLiveHTML;

// The in-game menu bar's buttons for minimised script windows, installed by
// the program while its menu bar lives (none: windows cannot be minimised,
// and the calls that need the bar do nothing). Installed per thread: a
// world's scripts reach only the bar of their own world's thread.
class ScriptWindowMenuBar
{
public:
    virtual ~ScriptWindowMenuBar() = default;
    virtual bool HasWindowButton(IElement* window) const = 0;
    // A button with that caption (shortened to fit) and tooltip; the window is hidden.
    virtual void AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window) = 0;
    virtual void RemoveWindowButton(IElement* window) = 0;
    virtual std::string GetWindowButtonCaption(IElement* window) const = 0;
    virtual void SetWindowButtonCaption(IElement* window, const std::string& caption) = 0;
    // Flashes the bar for a while.
    virtual void SetAttention(bool on, double seconds) = 0;

    static void Install(ScriptWindowMenuBar* bar);
    static ScriptWindowMenuBar* Get();
};

// Where script windows open their pop-up menus: the interface module's
// stored position for the first pointer. Installed by the program while its
// interface module lives; none: the centre of the screen. Per thread, as the bar.
class ScriptMenuPosition
{
public:
    virtual ~ScriptMenuPosition() = default;
    virtual bool GetStoredPosition(float& x, float& y) = 0;

    static void Install(ScriptMenuPosition* source);
    static ScriptMenuPosition* Get();
};

// The driving module's window list (`VWindowList`), installed by the
// program while a driving module lives (none: the user is not driving). New
// browser windows join it, and so do windows given style 2 or an invisible
// frame; without it those are taken off any list. Per thread, as the bar: a
// world of its own (the drive's) keeps its windows on a list of its own.
class ScriptDriverWindows
{
public:
    static void Install(VWindowList* list);
    static VWindowList* Get();
};

class GameBrowser : public GSRuntime::GSGameObject, public HTMLLocaleSource
{
public:
    static constexpr const char* kLocations = "script-dialog-locations";
    static constexpr size_t kNativeCount = 41;

    explicit GameBrowser(GSRuntime::GSContext* context = nullptr);
    ~GameBrowser() override;

    // Each also does the Menu class's (GSOMenu).
    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    void AttachWindow(HTMLWindowBase* window);
    // Binds to an element without a window (a menu tile's).
    void AttachElement(IBrowser* element);
    void OnWindowClosed();
    // From the script: no message, no remembered place.
    void CloseWindow();

    bool GetClientRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) const;
    void SetClientRect(int32_t l, int32_t t, int32_t r, int32_t b);
    void RequestClientRect(int32_t l, int32_t t, int32_t r, int32_t b);
    void SetRememberPosition(const KUID& asset, const char* name);
    // A window that is not modal drops the focus and goes to the back of its level.
    void Defocus();
    // The script Asset object of the page's asset (one count for the caller), or 0.
    uint64_t GetAssetObject() const;
    // Minimising puts the window on the menu bar as a button (caption and
    // tooltip not empty) and hides it; restoring takes the button away and
    // shows the window with the focus. Attention marks the button's caption
    // with a leading "*" and flashes the bar for 2 s.
    bool IsWindowMinimised() const;
    void MinimiseWindow(const char* caption, const char* tooltip);
    void RestoreWindow();
    void GetAttention();
    // A window moved by dragging its background lets presses through and takes no focus.
    void SetMovableByDraggingBackground(bool movable);
    // The window's frame and manner: 1 a window frame, 2 no frame and no
    // mouse, 3 a HUD frame, 4 a slim frame that lets presses through, any
    // other an invisible frame; the client area stays where it was.
    void SetWindowStyle(int32_t style);
    // The kinds of the window's two overlay buttons (0 and 0: none); the
    // client rectangle stays, the strip they stand in widens the window.
    void SetButtonOverlayStyle(int32_t left, int32_t right);
    // Opens a pop-up menu of the soup; a picked "native-command" item posts
    // its (major, minor) from this browser's node to its "game-object" node.
    // A later menu replaces the earlier one; the menu closes with the browser.
    void PopupMenu(const TagContainer& soup);
    IElement* GetPopupMenu() const;
    // 0 when the message was a picked item of the popup menu, else 1.
    int HandleMenuMessage(NuMessageData& message);

    // The asset's page file with the parameters filled in, shown under the
    // asset's page address. False (and nothing loaded) for a name that would
    // leave the asset's folder.
    bool LoadHTMLFile(const KUID& asset, HolvarAssetAccessor* folder, const char* name);
    // The string forms; assetForm tests "<html" rather than "<html>".
    void LoadHTMLString(const char* text, bool assetForm);
    void SetParam(int32_t index, const char* text);
    // Whether a page name stays inside its asset's folder.
    static bool IsSafePageName(const char* name);

    IBrowser* GetElement() const { return m_element.Get(); }
    HTMLWindowBase* GetWindow() const { return m_window; }
    HTMLBuffer& GetPage() { return m_page; }
    const KUID& GetHTMLAsset() const { return m_asset; }
    void SetAssetConfig(const TagContainer& config) { m_config = config; }
    // The asset the page belongs to (a property page's object's): the
    // script's GetAsset answers it and its string table localises.
    void SetAssetSpec(const KUID& asset, const TagContainer& config)
    {
        m_asset = asset;
        m_config = config;
    }

    // Sends (now) or posts a script message from this browser's node, destination 0.
    void SendScriptMessage(const char* major, const char* minor, bool now);
    // Bound to a script class with a live instance.
    virtual bool HasLiveScript() const;

    std::string GetLocalisedString(const std::string& key) override;
    std::string GetParameter(uint32_t index) override;

    // Natives.
    void NativeSetParam(GSRuntime::GSStack* stack);
    void NativeLoadHTMLFile(GSRuntime::GSStack* stack);
    void NativeLoadHTMLString(GSRuntime::GSStack* stack);
    void NativeLoadHTMLStringOfAsset(GSRuntime::GSStack* stack);
    void NativeSetRememberPosition(GSRuntime::GSStack* stack);
    void NativeCloseWindow(GSRuntime::GSStack* stack);
    void NativeSetScrollEnabled(GSRuntime::GSStack* stack);
    void NativeSetWindowPriority(GSRuntime::GSStack* stack);
    void NativeSetButtonOverlayStyle(GSRuntime::GSStack* stack);
    void NativeSetWindowRect(GSRuntime::GSStack* stack);
    void NativeSetWindowLeft(GSRuntime::GSStack* stack);
    void NativeSetWindowRight(GSRuntime::GSStack* stack);
    void NativeSetWindowTop(GSRuntime::GSStack* stack);
    void NativeSetWindowBottom(GSRuntime::GSStack* stack);
    void NativeGetWindowLeft(GSRuntime::GSStack* stack);
    void NativeGetWindowRight(GSRuntime::GSStack* stack);
    void NativeGetWindowTop(GSRuntime::GSStack* stack);
    void NativeGetWindowBottom(GSRuntime::GSStack* stack);
    void NativeSetWindowGrow(GSRuntime::GSStack* stack);
    void NativeSetWindowVisible(GSRuntime::GSStack* stack);
    void NativeGetWindowVisible(GSRuntime::GSStack* stack);
    void NativeSetElementFocus(GSRuntime::GSStack* stack);
    void NativeSetElementProperty(GSRuntime::GSStack* stack);
    void NativeGetElementProperty(GSRuntime::GSStack* stack);
    void NativeSetHolvarText(GSRuntime::GSStack* stack);
    void NativeResetScrollBar(GSRuntime::GSStack* stack);
    void NativeBringToFront(GSRuntime::GSStack* stack);
    void NativeDefocus(GSRuntime::GSStack* stack);
    void NativeResizeHeightToFit(GSRuntime::GSStack* stack);
    void NativeGetAsset(GSRuntime::GSStack* stack);
    void NativeIsWindowMinimised(GSRuntime::GSStack* stack);
    void NativeMinimiseWindow(GSRuntime::GSStack* stack);
    void NativeRestoreWindow(GSRuntime::GSStack* stack);
    void NativeGetAttention(GSRuntime::GSStack* stack);
    void NativeSetMovableByDraggingBackground(GSRuntime::GSStack* stack);
    void NativeSetCloseEnabled(GSRuntime::GSStack* stack);
    void NativeSetWindowStyle(GSRuntime::GSStack* stack);
    void NativeAnimateWindowTo(GSRuntime::GSStack* stack);
    void NativeSetElementObjectProperty(GSRuntime::GSStack* stack);
    void NativePopupMenu(GSRuntime::GSStack* stack);
    void NativeSetWindowTitle(GSRuntime::GSStack* stack);

    void AddHandler(GameLiveHTML* handler) { m_handlers.push_back(handler); }
    void RemoveHandler(GameLiveHTML* handler) { std::erase(m_handlers, handler); }

private:
    void DetachElement();

    // The browser's end of its menu pipe.
    class MenuEnd : public NuMessageRecipient
    {
    public:
        explicit MenuEnd(GameBrowser* owner) : m_owner(owner) {}
        int HandleMessage(NuMessageData& message) override { return m_owner->HandleMenuMessage(message); }

    private:
        GameBrowser* m_owner;
    };
    MenuEnd m_menuEnd{this};
    NuMessagePipe m_menuPipe;

    GSRuntime::GSContext* m_context = nullptr;
    std::vector<GameLiveHTML*> m_handlers;
    HTMLBuffer m_page{true};
    CXSafePointer<IBrowser> m_element;
    HTMLWindowBase* m_window = nullptr;
    KUID m_asset = KUID::Null();
    std::string m_rememberName;
    TagContainer m_config;
};

// The live-link handler a script browser installs in its element.
// Each registers with its owner, which cuts them loose when it lets go of
// its element or goes, so a handler never calls a browser that is gone.
class GameLiveHTML : public LiveHTML
{
public:
    explicit GameLiveHTML(GameBrowser* owner);
    ~GameLiveHTML() override;
    void OnLiveLink(const CXURL& url) override;
    void OnResize() override;
    LiveHTML* CloneForEmbedded() override;
    void Orphan() { m_owner = nullptr; }

private:
    GameBrowser* m_owner;
};

// A script object as a page element sees it: an Asset object with a spec
// offers its KUID; any other object offers nothing.
class ScriptObjectArgument : public HTMLObjectArgument
{
public:
    explicit ScriptObjectArgument(GSRuntime::GSObjectReference* object) : m_object(object) {}
    bool GetInstalledAsset(KUID& out) const override;

private:
    GSRuntime::GSObjectReference* m_object;
};

// "BrowserInterface"'s text escaping: line ends (CR LF, LF CR, CR, LF) become
// "<br>", "&", "<" and ">" their entities; nothing else changes.
std::string QuoteForHTML(const char* text);
