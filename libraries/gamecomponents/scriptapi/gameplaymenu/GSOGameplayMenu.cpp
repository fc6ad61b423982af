/*
 * Runs the script object behind a main menu entry together with its tile and browser. Create binds
 * the script class, joins the router and calls the script's Init; from then on SetMode drives the
 * entry, telling the script first and then adjusting the tile. Calls into the script first look up
 * the method, so a class without it is skipped. Mode 2 is the open state that IsUsable demands of
 * the natives inherited from the base.
 */
#include "gameplaymenu/GSOGameplayMenu.h"

#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "context/GSContext.h"
#include "context/HolvarScriptContext.h"
#include "gameplaytile/IGameplayMenuTile.h"
#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptStartup.h"
#include "router/GSRouter.h"
#include "spec/HolvarBaseSpec.h"

#include <atomic>
#include <mutex>

using GSRuntime::GSStack;

namespace GSOGameplayMenuLocal {

using MenuNative = GSRuntime::GSCPPNativeFunction<GSOGameplayMenu>;

constexpr const char* kCloseSignature = "$void@GameplayMenu::CloseGameplayMenu()";
constexpr const char* kSetModeSignature = "$void@GameplayMenu::SetGameplayMenuMode(Browser,int)";
constexpr const char* kRefreshSignature = "$void@GameplayMenu::KOBRequestRefresh()";
constexpr const char* kInitSignature = "$void@HolvarGameObject::Init(Asset)";
// A mode change glides the placed tile for this long.
constexpr float kModeGlideSeconds = 0.3f;

std::atomic<size_t> g_menuRegistered{0};
std::atomic<GSRuntime::GSClass*> g_menuClass{nullptr};

} // namespace GSOGameplayMenuLocal

using namespace GSOGameplayMenuLocal;

GSOGameplayMenu::GSOGameplayMenu(GSOGameplayMenuHost& host, GSRuntime::GSContext* owner)
    : GSOGameplayMenuBase(host, owner), m_tile(std::make_unique<IGameplayMenuTile>()),
      m_tileRect(std::make_unique<IRect2>()),
      m_browser(std::make_unique<GameBrowser>(owner))
{
    // The script's pages show in the tile, with no window around them.
    m_browser->AttachElement(&m_tile->GetBrowser());
}

std::unique_ptr<GSOGameplayMenu> GSOGameplayMenu::Create(GSOGameplayMenuHost& host, GSRuntime::GSContext* owner,
                                                        GSRuntime::GSClass* cls, uint64_t asset)
{
    auto menu = std::make_unique<GSOGameplayMenu>(host, owner);
    // The asset reference is used up on every path: released here on failure, passed on to Init,
    // or released when the script has no Init.
    if (!owner || !cls || !menu->SetScriptClass(cls, owner) || !menu->instance) {
        if (asset)
            GSRuntime::GSReleaseReference(asset);
        return nullptr;
    }
    // Joined before Init is called, so the script's Init already runs with its node on the router.
    if (owner->router)
        owner->router->AddNode(menu.get());
    if (menu->HasScriptMethod(kInitSignature)) {
        GSRuntime::GSCallScriptFunction(cls, menu->Header(), owner, kInitSignature, asset);
    } else if (asset) {
        GSRuntime::GSReleaseReference(asset);
    }
    return menu;
}

std::unique_ptr<GSOGameplayMenu> GSOGameplayMenu::CreateGameplayMenu(GSOGameplayMenuHost& host,
                                                                    HolvarScriptContext* context,
                                                                    const SpecReference& spec)
{
    auto* base = spec ? dynamic_cast<HolvarBaseSpec*>(spec.Get()) : nullptr;
    const Zel::PString kuid = spec ? spec->GetKUID().ToString() : Zel::PString();
    GSRuntime::GSClass* cls = base ? base->GetGSClass() : nullptr;
    // Tested before GetScriptAssetFromSpec, so no asset reference is taken for an entry that
    // cannot run. Past this point spec is known to be set, since the class came from it.
    if (!context || !cls) {
        Zel::LogWarning("GSOGameplayMenu::CreateGameplayMenu> %s has no script class to run",
                        kuid.TextOrEmpty());
        return nullptr;
    }
    std::unique_ptr<GSOGameplayMenu> menu = Create(host, context, cls, context->GetScriptAssetFromSpec(spec));
    if (!menu) {
        Zel::LogWarning("GSOGameplayMenu::CreateGameplayMenu> the class of %s makes no gameplay menu",
                        kuid.TextOrEmpty());
        return nullptr;
    }
    const Zel::PString help = spec->GetConfig().GetString(TagContainer::MakeTagName("help-label"));
    menu->SetHelpLabel(help.TextOrEmpty());
    return menu;
}

GSOGameplayMenu::~GSOGameplayMenu()
{
    // The router holds the browser as a node, so it is removed while the object still exists.
    if (m_browser && m_browser->router)
        m_browser->router->RemoveNode(m_browser.get());
    m_browser.reset();
    m_tile.reset();
}

void GSOGameplayMenu::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        // A native the machine already has is neither replaced nor counted, so CountRegistered can
        // stay at 0 after a successful call.
        if (!machine.FindNative("GameplayMenu", kCloseSignature)) {
            machine.AddNative(new MenuNative("GameplayMenu", kCloseSignature, &GSOGameplayMenu::NativeCloseGameplayMenu));
            ++g_menuRegistered;
        }
    });
}

size_t GSOGameplayMenu::CountRegistered()
{
    return g_menuRegistered.load();
}

bool GSOGameplayMenu::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("gameplaymenu.gsl", "GameplayMenu", cls);
    // A failed lookup stores null, so ScriptClass does not go on returning a class from an earlier
    // load.
    g_menuClass.store(found ? cls : nullptr);
    return found;
}

GSRuntime::GSClass* GSOGameplayMenu::ScriptClass()
{
    return g_menuClass.load();
}

bool GSOGameplayMenu::AcceptScriptClass(GSRuntime::GSClass* cls)
{
    return cls && cls->IsA("GameplayMenu");
}

bool GSOGameplayMenu::IsUsable()
{
    return GSRuntime::GSAssert(m_mode == 2, kClosed);
}

void GSOGameplayMenu::FinishDeleteMap()
{
    // Read before the base call, which clears the pending route. The refresh is sent only when
    // there was a deletion to carry out.
    const bool pending = !GetPendingRouteDeletion().IsNull();
    GSOGameplayMenuBase::FinishDeleteMap();
    if (pending)
        RequestRefresh();
}

void GSOGameplayMenu::FinishDeleteSession()
{
    const bool pending = !GetPendingSessionDeletion().IsNull();
    GSOGameplayMenuBase::FinishDeleteSession();
    if (pending)
        RequestRefresh();
}

bool GSOGameplayMenu::HasScriptMethod(const char* signature)
{
    // Looked up first: references handed to a call that cannot start would
    // never be released.
    GSRuntime::GSClass* cls = GSRuntime::GSObject::ScriptClass();
    int32_t area = 0, method = -1;
    // The index starts at -1, so a lookup that succeeds without giving a method still counts as
    // not found.
    return instance && cls && cls->FindFunctionInHierarchy(signature, &area, &method, nullptr) && method >= 0;
}

void GSOGameplayMenu::SetMode(int32_t mode)
{
    if (mode == m_mode)
        return;
    // Stored before anything else because TellScriptMode passes m_mode on. Going from 2 to 1, the
    // script is told, the focus element is dropped and the tile glides to shown 1 and framed 1;
    // going to 0, both glide to 0.
    m_mode = mode;
    m_tile->SetClickMode(mode == 1);
    TellScriptMode();
    if (mode != 2 && m_tile->HasContent())
        m_tile->SetContent(nullptr);
    if (m_tile->IsPlaced())
        m_tile->SetTarget(mode != 0 ? 1.0f : 0.0f, mode == 1 ? 1.0f : 0.0f, *m_tileRect, kModeGlideSeconds);
}

void GSOGameplayMenu::SetTileRect(const IRect2& rect)
{
    *m_tileRect = rect;
    m_tile->SetTarget(m_mode != 0 ? 1.0f : 0.0f, m_mode == 1 ? 1.0f : 0.0f, rect, 0.0f);
}

void GSOGameplayMenu::SetTileFocus(IElement* object)
{
    m_tile->SetContent(object);
}

void GSOGameplayMenu::SetHelpLabel(const std::string& text)
{
    // An empty label leaves the tile's present help text alone.
    if (!text.empty())
        m_tile->SetHelpText(Zel::PString(text.c_str()));
}

void GSOGameplayMenu::TellScriptMode()
{
    if (!HasScriptMethod(kSetModeSignature))
        return;
    uint64_t browser = 0;
    if (m_browser) {
        // Instance and router node are made on demand, so a browser whose class was not loaded at
        // one mode change gets them at a later one. Without an instance the script receives 0 as
        // its browser.
        if (!m_browser->instance && GameBrowser::ScriptClass())
            m_browser->SetScriptClass(GameBrowser::ScriptClass(), context);
        if (!m_browser->router && router)
            router->AddNode(m_browser.get());
        browser = m_browser->GetInstance(nullptr);
        // The reference added here is for the call's argument; the browser object keeps its own.
        if (browser)
            GSRuntime::GSAddReference(browser);
    }
    GSRuntime::GSCallScriptFunction(GSRuntime::GSObject::ScriptClass(), Header(), context, kSetModeSignature, browser,
                                    m_mode);
}

void GSOGameplayMenu::RequestRefresh()
{
    if (HasScriptMethod(kRefreshSignature))
        GSRuntime::GSCallScriptFunction(GSRuntime::GSObject::ScriptClass(), Header(), context, kRefreshSignature);
}

void GSOGameplayMenu::NativeCloseGameplayMenu(GSStack*)
{
    // Which entry is open is the main menu's to decide.
    GSRuntime::GSAssert(m_mode == 2, kClosed);
}
