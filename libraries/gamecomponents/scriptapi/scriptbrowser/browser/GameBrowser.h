#pragma once

#include "box/IHTMLBox.h"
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

namespace GSRuntime {
class GSClass;
class GSContext;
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

class GameBrowser : public GSRuntime::GSGameObject, public HTMLLocaleSource
{
public:
    static constexpr const char* kLocations = "script-dialog-locations";
    static constexpr size_t kNativeCount = 29;

    explicit GameBrowser(GSRuntime::GSContext* context = nullptr);
    ~GameBrowser() override;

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

    void AddHandler(GameLiveHTML* handler) { m_handlers.push_back(handler); }
    void RemoveHandler(GameLiveHTML* handler) { std::erase(m_handlers, handler); }

private:
    void DetachElement();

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

// "BrowserInterface"'s text escaping: line ends (CR LF, LF CR, CR, LF) become
// "<br>", "&", "<" and ">" their entities; nothing else changes.
std::string QuoteForHTML(const char* text);
