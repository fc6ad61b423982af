/*
 * Steps a world's scripts each frame, finishing queued object set-up before the router runs, and
 * serves their requests for libraries, assets, menu-bar buttons and page links. Libraries are made
 * on first request and held in one owned list until unload or teardown. A library's Init or
 * destructor may ask for libraries in turn, so the list is changed before either runs. Work of
 * other layers goes through process-wide function pointers; where none is installed, the request
 * is skipped or logged.
 */
#include "context/HolvarScriptContext.h"

#include "args/GSNativeArgs.h"
#include "context/HolvarSystemMenuBar.h"
#include "containers/TagContainer.h"

#include "host/ORUHostContext.h"
#include "kinds/SpecKinds.h"
#include "log/ZelLogChannel.h"
#include "manager/KOBSpecLookup.h"
#include "objects/HolvarScriptLibrary.h"
#include "assetapi/KOBAssetData.h"
#include "net/CXURL.h"
#include "restrictions/AssetRestrictionList.h"
#include "spec/SpecReference.h"
#include "router/GSRouter.h"
#include "system/CXShell.h"
#include "text/CXString.h"
#include "threads/CXThread.h"
#include "time/CXTimingScope.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string_view>

namespace {

// Shared by all contexts and null until installed. Atomic, because worlds run on different
// threads; users load the pointer once into a local, so the test and the call see the same one.
std::atomic<HolvarScriptContext::TeardownHook> g_teardownHook{nullptr};
std::atomic<HolvarScriptContext::AssetDetailsOpener> g_assetDetailsOpener{nullptr};

} // namespace

HolvarScriptContext::TeardownHook HolvarScriptContext::SetTeardownHook(TeardownHook hook)
{
    return g_teardownHook.exchange(hook);
}

HolvarScriptContext::AssetDetailsOpener HolvarScriptContext::SetAssetDetailsOpener(AssetDetailsOpener opener)
{
    return g_assetDetailsOpener.exchange(opener);
}

namespace {

std::atomic<HolvarScriptContext::ScriptAssetMaker> g_assetMaker{nullptr};
std::atomic<HolvarScriptContext::ScriptAssetInfoMaker> g_assetInfoMaker{nullptr};
std::atomic<HolvarScriptContext::ScriptAssetSpecMaker> g_assetSpecMaker{nullptr};

CXResult OpenWithDesktop(const CXString& url)
{
    return CXShellOpen(url);
}
// Never null: SetShellOpener puts the desktop opener back when given null, so DispatchCommand
// calls it without a test.
std::atomic<HolvarScriptContext::ShellOpener> g_shellOpener{&OpenWithDesktop};

// The maker's web sites and its retailer's, whose pages may be opened from
// the game's own pages.
constexpr const char* kTrustedDomains[] = {
    "q8mgames.com",     "holvar.com",     "holvarsimulator.com", "tessary.com",
    "holvarforums.com", "holvarwiki.com", "q8mstore.com",
};

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsOnDomain(std::string_view host, std::string_view domain)
{
    if (EqualNoCase(host, domain))
        return true;
    return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
           EqualNoCase(host.substr(host.size() - domain.size()), domain);
}

// The KUID of a link's path ("/<kuid:1:2>"), or null.
KUID PathKUID(std::string_view path)
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    const std::string text(path);
    return KUID::Parse(text.c_str(), true);
}

} // namespace

HolvarScriptContext::HolvarScriptContext()
{
    // The program's allocator and label handler, then this context's record.
    ORUInstallHostCallbacks();
    nativeContext = ORUHostContext::Allocate();
    if (!nativeContext)
        Zel::LogWarning("HolvarScriptContext::HolvarScriptContext> no native-interface context");
}

// Libraries go while the native context still exists, and the teardown hook runs after both.
// Derived parts are already destroyed, so a virtual call made by an ending library gets this
// class's version, such as a GetGlobalContext that returns null.
HolvarScriptContext::~HolvarScriptContext()
{
    failedLibraries.Clear();
    DeleteLibraries(true);
    ORUHostContext::End(nativeContext);
    nativeContext = nullptr;
    if (TeardownHook hook = g_teardownHook.load())
        hook(this);
}

bool HolvarScriptContext::DispatchCommand(const Zel::PString& command)
{
    return DispatchCommand(command, CommandOrigin::ContentPage);
}

// True means the link was dealt with, not that anything opened: an install link with a null KUID,
// a refused menu switch and a web page on another domain all return true.
bool HolvarScriptContext::DispatchCommand(const Zel::PString& command, CommandOrigin origin)
{
    CXURL url;
    url.Parse(command.Text());
    const std::string_view scheme(url.scheme);
    const std::string_view host(url.host);
    const std::string_view path(url.path);
    if (EqualNoCase(scheme, "holvar")) {
        if (EqualNoCase(host, "install")) {
            const KUID kuid = PathKUID(path);
            if (!kuid.IsNull())
                OpenAssetDetails(kuid);
        } else if (EqualNoCase(host, "menu")) {
            // For "/gameplay/" and a KUID, one slash is dropped, the first 9 characters match and
            // the KUID is parsed from position 9. A shorter path cannot match, so substr(9) stays
            // in range.
            std::string_view rest = path;
            if (!rest.empty() && rest.front() == '/')
                rest.remove_prefix(1);
            if (rest.substr(0, 9) == "gameplay/") {
                const KUID kuid = PathKUID(rest.substr(9));
                if (kuid.IsNull()) {
                } else if (origin != CommandOrigin::BuiltInPage) {
                    Zel::LogWarning("HolvarScriptContext::DispatchCommand> menu switch to %s refused: the link is "
                                    "not on a built-in page",
                                    kuid.ToString().Text());
                } else {
                    QueueMenuUserInterfaceLoad(kuid);
                }
            }
        }
        // "upload" and other hosts are taken and do nothing.
        return true;
    }
    if (EqualNoCase(scheme, "help") || EqualNoCase(scheme, "wiki"))
        return true;
    if (EqualNoCase(scheme, "http") || EqualNoCase(scheme, "https")) {
        if (IsTrustedURL(url)) {
            const Zel::PString text = url.Format();
            g_shellOpener.load()(CXString(text.Text()));
        }
        return true;
    }
    return false;
}

bool HolvarScriptContext::IsTrustedURL(const CXURL& url)
{
    const std::string_view host(url.host);
    if (host.empty())
        return false;
    for (const char* domain : kTrustedDomains)
        if (IsOnDomain(host, domain))
            return true;
    return false;
}

bool HolvarScriptContext::IsAssetAllowed(const KUID& kuid) const
{
    return !assetRestrictions || assetRestrictions->IsAllowed(kuid);
}

// The frame is counted even without a router, but queued clients then keep waiting. Otherwise
// objects queued before the frame go through their stages before the router steps.
bool HolvarScriptContext::Update(float seconds)
{
    CXTimingScope timing(CXString::Format("%s | Script", CXThreadNameForId(CXGetCurrentThreadId())), true);
    ++updateCount;
    if (!router)
        return false;
    InitAll();
    return router->Update(seconds);
}

uint64_t HolvarScriptContext::GetScriptAssetFromInfo(const KOBAssetInfo& info)
{
    const ScriptAssetInfoMaker maker = g_assetInfoMaker.load();
    return maker ? maker(this, info) : 0;
}

uint64_t HolvarScriptContext::GetScriptAssetFromSpec(SpecReference spec)
{
    const ScriptAssetSpecMaker maker = g_assetSpecMaker.load();
    return maker && spec ? maker(this, spec) : 0;
}

void HolvarScriptContext::SetScriptAssetMakers(ScriptAssetInfoMaker fromInfo, ScriptAssetSpecMaker fromSpec)
{
    g_assetInfoMaker.store(fromInfo);
    g_assetSpecMaker.store(fromSpec);
}

uint64_t HolvarScriptContext::GetScriptAsset(const KUID& kuid)
{
    const ScriptAssetMaker maker = g_assetMaker.load();
    return maker ? maker(this, kuid) : 0;
}

HolvarScriptContext::ScriptAssetMaker HolvarScriptContext::SetScriptAssetMaker(ScriptAssetMaker maker)
{
    return g_assetMaker.exchange(maker);
}

HolvarScriptContext::ShellOpener HolvarScriptContext::SetShellOpener(ShellOpener opener)
{
    return g_shellOpener.exchange(opener ? opener : &OpenWithDesktop);
}

// Known failures are answered first, then libraries already listed, then the spec lookup; creation
// comes last. Only a missing spec is remembered as a failure: an unresolved KUID, a locked list, a
// null from the maker or a failing Init is tried again at the next request.
HolvarScriptLibrary* HolvarScriptContext::GetScriptLibrary(const KUID& kuid)
{
    if (failedLibraries.Contains(kuid))
        return nullptr;
    const KUID resolved = KOBResolveLocalObsoletion(kuid);
    if (resolved.IsNull())
        return nullptr;
    auto finished = [](HolvarScriptLibrary* library) {
        library->CallScriptInit();
        return library;
    };
    for (HolvarScriptLibrary* library : libraries)
        if (library->GetAssetKUID() == resolved)
            return finished(library);

    KUID wanted = resolved;
    SpecReference spec;
    KOBGetSpecFromAsset(spec, assetRestrictions, wanted, &SpecTypeTestFor<GSOLibrarySpec>, false, false);
    if (!spec) {
        // Kept under the KUID as asked for, not the resolved one, because the test at the top runs
        // before resolution.
        failedLibraries.Insert(kuid);
        return nullptr;
    }
    // The lookup may end at a spec that a listed library already holds although the KUIDs above
    // did not match; comparing spec addresses keeps one object per spec.
    for (HolvarScriptLibrary* library : libraries)
        if (library->GetSpec().Get() == spec.Get())
            return finished(library);

    // A library marked this way is made and owned by the global context, under that context's own
    // list lock. Where there is none, or it is this one, loading goes on here.
    const bool global = spec->GetConfig().GetBool(Zel::PString("always-load-in-global-context"), false);
    if (global)
        if (HolvarScriptContext* other = GetGlobalContext(); other && other != this)
            return other->GetScriptLibrary(spec->GetKUID());

    // Checked only here, so libraries already in the list are still handed out while it is locked.
    if (libraryListLock != 0) {
        Zel::LogWarning("HolvarScriptContext::GetScriptLibrary> attempted while list is locked");
        return nullptr;
    }
    const HolvarScriptLibrary::Maker maker = HolvarScriptLibrary::GetMaker();
    HolvarScriptLibrary* library = maker ? maker(this, spec) : nullptr;
    if (!library) {
        Zel::LogWarning("HolvarScriptContext::GetScriptLibrary> unable to create instance of Library %s",
                        kuid.ToString().Text());
        return nullptr;
    }
    // Listed before its Init runs: a script that asks for this library during Init finds this
    // object instead of making a second one.
    libraries.push_back(library);
    OnLibraryCreated(library);
    library->CallScriptInit();
    if (library->HasFailed()) {
        Zel::LogWarning("HolvarScriptContext::GetScriptLibrary> script failure on Library %s", kuid.ToString().Text());
        // Erased by value, since Init may have loaded other libraries behind this one, and before
        // the delete, so nothing its destructor starts can find it in the list.
        std::erase(libraries, library);
        delete library;
        return nullptr;
    }
    return library;
}

void HolvarScriptContext::UnloadLibraries(bool all)
{
    failedLibraries.Clear();
    DeleteLibraries(all);
}

void HolvarScriptContext::DeleteLibraries(bool all)
{
    // A library's destructor may reach the list (scripts it ends ask for
    // libraries): take each out before it goes.
    for (size_t i = 0; i < libraries.size();) {
        HolvarScriptLibrary* library = libraries[i];
        if (!all && library->LoadsInGlobalContext()) {
            ++i;
            continue;
        }
        libraries.erase(libraries.begin() + std::ptrdiff_t(i));
        delete library;
    }
}

void HolvarScriptContext::FlushDeferredLibraryProperties()
{
    if (!deferLibraryProperties)
        return;
    deferLibraryProperties = false;
    // Applying properties can run script that loads or unloads libraries, so the walk uses a copy
    // and looks each pointer up in the live list before using it. One deleted meanwhile is
    // skipped; one added meanwhile is not visited.
    const std::vector<HolvarScriptLibrary*> current = libraries;
    for (HolvarScriptLibrary* library : current)
        if (std::find(libraries.begin(), libraries.end(), library) != libraries.end())
            library->ApplyProperties();
}

void HolvarScriptContext::ForgetSystemMenuButtons()
{
    for (HolvarScriptLibrary* library : libraries)
        library->ForgetSystemMenuButton();
}

namespace {

std::atomic<HolvarScriptContext::MenuSoupReader> g_menuSoupReader{nullptr};
// This program is the standard variant of the application.
constexpr int32_t kApplicationVariant = 0;
constexpr double kIconChangeHoldSeconds = 2.0;

} // namespace

HolvarScriptContext::MenuSoupReader HolvarScriptContext::SetMenuSoupReader(MenuSoupReader reader)
{
    return g_menuSoupReader.exchange(reader);
}

void HolvarScriptContext::SetSystemMenuIcon(HolvarScriptLibrary* library, const KUID& icon, const std::string& text,
                                            const std::string& tooltip, bool blink)
{
    HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get();
    if (!bar || !library)
        return;
    // The library may still hold a button of an earlier bar, whose address must not reach this
    // one. Once forgotten, a non-null icon adds a new button.
    if (library->menuButton && !bar->HasButton(library->menuButton))
        library->ForgetSystemMenuButton();
    if (library->menuButton) {
        if (icon.IsNull()) {
            library->menuHelper.reset();
            bar->RemoveButton(library->menuButton);
            library->menuButton = nullptr;
            return;
        }
        // Read before the update overwrites it. New texts with the same icon do not open the bar,
        // and neither does a first button.
        const bool changed = bar->GetButtonIcon(library->menuButton) != icon;
        bar->UpdateButton(library->menuButton, icon, text, tooltip);
        if (changed && blink)
            bar->HoldOpen(kIconChangeHoldSeconds);
        return;
    }
    if (!icon.IsNull())
        library->menuButton = bar->AddButton(icon, text, "click", tooltip, library->GetMenuRecipient());
}

// For a button of 100, 0, 132, 32, variants 1 and 2 give x = (100 + 132) * 0.5 = 116 and y = 32 +
// 4 = 36; with a reserved height of 40, the others give x = 100 and y = 40.
void HolvarScriptContext::SystemMenuPosition(int32_t variant, const float button[4], float reservedHeight, float& x,
                                             float& y)
{
    if (variant == 1 || variant == 2) {
        x = (button[0] + button[2]) * 0.5f;
        y = button[3] + 4.0f;
        return;
    }
    x = button[0];
    y = reservedHeight;
}

void HolvarScriptContext::ShowSystemMenu(HolvarScriptLibrary* library, const TagContainer& soup)
{
    HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get();
    if (!bar || !library || !library->menuButton || !bar->HasButton(library->menuButton))
        return;
    float button[4];
    if (!bar->GetButtonRect(library->menuButton, button[0], button[1], button[2], button[3]))
        return;
    // Done only once the button's rectangle is known, so a failure above leaves the old menu open,
    // and before the new helper replaces the old one, through which that menu is found.
    CloseSystemMenu(library);
    float x = 0.0f, y = 0.0f;
    SystemMenuPosition(kApplicationVariant, button, bar->GetReservedHeight(), x, y);
    NuMessageRecipient* menu = bar->OpenMenu(x, y, soup);
    if (menu)
        library->menuHelper = std::make_unique<GSOLibraryContextualMenuHelper>(router, menu);
}

void HolvarScriptContext::NativeShowSystemMenu(HolvarScriptLibrary* library, GSRuntime::GSStack* stack)
{
    GSRuntime::GSObjectReference* menu = nullptr;
    const MenuSoupReader reader = g_menuSoupReader.load();
    TagContainer soup;
    if (!GSNativeArgs(stack).GetObject(1, menu, false) || !reader || !reader(menu, soup))
        return;
    ShowSystemMenu(library, soup);
}

void HolvarScriptContext::CloseSystemMenu(HolvarScriptLibrary* library)
{
    if (!library || !library->menuHelper)
        return;
    // Taken first, since the helper holds the library's link to the menu. The helper then goes
    // before the menu closes, so closing finds no pipe into it. A menu that closed by itself gives
    // null, and only the helper is dropped.
    NuMessageRecipient* menu = library->menuHelper->GetMenu();
    library->menuHelper.reset();
    if (HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get(); bar && menu)
        bar->CloseMenu(menu);
}

void HolvarScriptContext::OpenAssetDetails(const KUID& kuid)
{
    const AssetDetailsOpener opener = g_assetDetailsOpener.load();
    if (!opener || !opener(*this, kuid))
        Zel::LogWarning("HolvarScriptContext::OpenAssetDetails> no asset-details window for %s", kuid.ToString().Text());
}

void HolvarScriptContext::QueueMenuUserInterfaceLoad(const KUID& kuid)
{
    Zel::LogWarning("HolvarScriptContext::QueueMenuUserInterfaceLoad> no world to load the menu %s",
                    kuid.ToString().Text());
}
