#pragma once

#include "context/GSContext.h"
#include "init/DelayedInitManager.h"
#include "kuid/KUID.h"
#include "kuid/KUIDSet.h"
#include "streams/CXResult.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

class AssetRestrictionList;
class HolvarControlSetRegistry;
class KOBAssetInfo;
class SpecReference;
class CXString;
class CXURL;
class HolvarScriptLibrary;
class TagContainer;

namespace GSRuntime {
class GSObjectReference;
class GSStack;
} // namespace GSRuntime
struct ORUHostContext;

// The game's script context: the one context in which all scripts of a world
// run (the world state derives from it). To the generic context it adds the
// delayed initialisation of the scriptable objects made in it, the per-frame
// script step, the command links of the game's HTML pages, the script
// libraries shared by every script of the world (one object per library
// asset, owned by the context) with the set of library KUIDs known to have
// no library spec, and the native-interface context of native plug-in
// libraries. Used on the thread that runs the
// world's scripts; the allocator handed to the native interface counts its
// bytes process-wide.
class HolvarScriptContext : public GSRuntime::GSContext, public DelayedInitManager
{
public:
    // Where a command link comes from. Pages the installation or built-in
    // assets bring may switch the game's menu; pages of other content may not.
    enum class CommandOrigin : uint8_t
    {
        ContentPage,
        BuiltInPage
    };

    // Builds a script Asset object of the context for a KUID (one count for
    // the caller), or 0; installed by the Asset class.
    using ScriptAssetMaker = uint64_t (*)(HolvarScriptContext* context, const KUID& kuid);
    using ScriptAssetInfoMaker = uint64_t (*)(HolvarScriptContext* context, const KOBAssetInfo& info);
    using ScriptAssetSpecMaker = uint64_t (*)(HolvarScriptContext* context, const SpecReference& spec);
    // Hands a trusted web address to the desktop; tests record instead.
    using ShellOpener = CXResult (*)(const CXString& url);
    // Lets the script classes release what they keep per context (asset and
    // KUID objects, online access, pause requests) while it is still whole.
    using TeardownHook = void (*)(HolvarScriptContext* context);
    // Opens the asset-details window for a context's "install" link, where
    // the program shows its in-game windows; false when none can open it.
    // Called on the context's thread; installed by the program.
    using AssetDetailsOpener = bool (*)(HolvarScriptContext& context, const KUID& kuid);

    HolvarScriptContext();
    ~HolvarScriptContext() override;

    // A command link of the content page: see the origin form.
    virtual bool DispatchCommand(const Zel::PString& command);
    // True when the command was taken. "holvar" links open the asset-details
    // window ("install/<kuid>"), do nothing ("upload/...", other hosts) or
    // queue a gameplay menu's load ("menu/gameplay/<kuid>", built-in pages
    // only); "help" and "wiki" are taken; an http or https link opens in the
    // desktop's browser only on a trusted domain. Any other scheme: false.
    bool DispatchCommand(const Zel::PString& command, CommandOrigin origin);

    // The URL's host is one of the trusted domains or a subdomain of one.
    static bool IsTrustedURL(const CXURL& url);
    // The world's session list allows the asset (every asset without one).
    bool IsAssetAllowed(const KUID& kuid) const;

    // One frame of the context's scripts: pending delayed initialisations,
    // then the router for the elapsed time; false without a router.
    bool Update(float seconds);

    // A script Asset object for the KUID (one count for the caller), or 0.
    virtual uint64_t GetScriptAsset(const KUID& kuid);
    // The Asset object of the snapshot's KUID, handed the whole snapshot (its
    // information needs no reading); one count for the caller, or 0.
    uint64_t GetScriptAssetFromInfo(const KOBAssetInfo& info);
    // The Asset object of the spec's KUID, holding the spec (no resolution or
    // restriction applies); one count for the caller, or 0 for no spec.
    uint64_t GetScriptAssetFromSpec(SpecReference spec);
    static ScriptAssetMaker SetScriptAssetMaker(ScriptAssetMaker maker);
    static void SetScriptAssetMakers(ScriptAssetInfoMaker fromInfo, ScriptAssetSpecMaker fromSpec);
    static ShellOpener SetShellOpener(ShellOpener opener);
    // Returns the previous hook; null removes it.
    static TeardownHook SetTeardownHook(TeardownHook hook);
    // Returns the previous opener; null removes it.
    static AssetDetailsOpener SetAssetDetailsOpener(AssetDetailsOpener opener);

    // The library object of the KUID's newest installed replacement, made
    // and initialised on first use; every request for the same spec gives
    // the same object. Null (logged) for a KUID without a library spec
    // (remembered until the next unload), while the list is locked, and when
    // the object cannot be made or its script fails.
    HolvarScriptLibrary* GetScriptLibrary(const KUID& kuid);
    // Forgets the library KUIDs known to fail and deletes the libraries:
    // every one with all, else those not kept in the global context.
    void UnloadLibraries(bool all);
    // Ends the saved-session loader's deferral: every library hands its
    // stored properties to its script.
    void FlushDeferredLibraryProperties();
    // The user interface that owned the libraries' menu-bar buttons is gone.
    void ForgetSystemMenuButtons();

    // A library's button on the calling thread's in-game menu bar
    // (`HolvarSystemMenuBar`); nothing without one. A null icon removes the
    // library's button; otherwise the button takes the icon and texts, made
    // when the library has none, and a changed icon with blink set slides
    // the bar open for two seconds.
    void SetSystemMenuIcon(HolvarScriptLibrary* library, const KUID& icon, const std::string& text,
                           const std::string& tooltip, bool blink);
    // Opens the menu soup as the library's system menu below its button
    // (nothing without a button), replacing one it had open.
    void ShowSystemMenu(HolvarScriptLibrary* library, const TagContainer& soup);
    // The Library native's body: parameter 1 is the Menu.
    void NativeShowSystemMenu(HolvarScriptLibrary* library, GSRuntime::GSStack* stack);
    // Closes the library's open system menu.
    void CloseSystemMenu(HolvarScriptLibrary* library);
    // Where a system menu opens for a button (left, top, right, bottom):
    // application variants 1 and 2 centre it below the button, 4 pixels
    // down; the others put it at the button's left edge just below the bar.
    static void SystemMenuPosition(int32_t variant, const float button[4], float reservedHeight, float& x, float& y);
    // Reads a script Menu object's soup; installed by the Menu class.
    using MenuSoupReader = bool (*)(GSRuntime::GSObjectReference* menu, TagContainer& soup);
    static MenuSoupReader SetMenuSoupReader(MenuSoupReader reader);
    const std::vector<HolvarScriptLibrary*>& GetLibraries() const { return libraries; }
    const KUIDSet& GetFailedLibraries() const { return failedLibraries; }

    ORUHostContext* GetNativeContext() const { return nativeContext; }

    HolvarScriptContext* world = this;
    int32_t libraryListLock = 0;
    bool deferLibraryProperties = false;
    KUIDSet failedLibraries;
    // The world's session list, or null (no restriction).
    const AssetRestrictionList* assetRestrictions = nullptr;
    // The control sets of the context's objects (the world's Interface), or
    // null; the registry clears it when it goes.
    HolvarControlSetRegistry* controlSets = nullptr;

protected:
    // A library was added to the list, before its Init runs.
    virtual void OnLibraryCreated(HolvarScriptLibrary* library) { (void)library; }
    // The context that keeps libraries marked always-load-in-global-context;
    // none here, so they load in this one.
    virtual HolvarScriptContext* GetGlobalContext() { return nullptr; }
    // The world's asset-details window for the KUID, from which the user
    // fetches it: the installed opener's (logged when there is none or it
    // cannot open one).
    virtual void OpenAssetDetails(const KUID& kuid);
    // Queues the load of a gameplay menu's user interface on the world's
    // command queue; the world state does it.
    virtual void QueueMenuUserInterfaceLoad(const KUID& kuid);

private:
    void DeleteLibraries(bool all);

    ORUHostContext* nativeContext = nullptr;
    // In the order they were made; owned.
    std::vector<HolvarScriptLibrary*> libraries;
};
