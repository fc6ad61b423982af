/*
 * Finds the installed gameplay menus and turns one into a running menu entry. MakeContext builds
 * the script context and its Interface object together on first need, and Create hands that
 * context to each entry, so the entries share it. Step and DispatchControlSetKey drive the same
 * pair and do nothing until it exists. The AppMenuInterfaceHost methods at the end answer the
 * Interface object from the window system the services supply, which may be absent.
 */
#include "AppGameplayMenus.h"

#include "AppInterfaceParts.h"
#include "element/UIWindowSystem.h"
#include "graph/Trackpos.h"

#include "context/HolvarScriptContext.h"
#include "filters/KOBSearchField.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "interface/GSOInterface.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2AssetServices.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <utility>

namespace AppGameplayMenusLocal {

// The category code the content database gives the gameplay-menu kind.
constexpr const char* kMenuCategory = "GMNU";

// The type test limits the lookup to gameplay-menu specs; callers take an empty reference to mean
// the asset cannot be used as a menu.
SpecReference MenuSpec(const KUID& kuid)
{
    return W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<GSOGameplayMenuSpec>);
}

} // namespace AppGameplayMenusLocal

// The Interface host reads the context through its pointer, set once the context is made.
AppGameplayMenus::AppGameplayMenus(AppGameplayMenuHost::Services services)
    : m_interfaceHost(services.windows, nullptr), m_host(std::move(services))
{
}

// Defaulted here rather than in the header, because the unique_ptr members need the complete
// context and interface types to delete them.
AppGameplayMenus::~AppGameplayMenus() = default;

HolvarScriptContext& AppGameplayMenus::MakeContext()
{
    if (m_context)
        return *m_context;
    m_context = std::make_unique<HolvarScriptContext>();
    // The host was constructed with a null context, so it gets the real one before an interface is
    // built on that host.
    m_interfaceHost.SetScriptContext(m_context.get());
    // The menus run outside a world: their "Interface" is this context's own.
    m_interface = std::make_unique<GSOInterface>(m_interfaceHost, m_context.get());
    m_interface->RegisterStaticFactory();
    return *m_context;
}

std::vector<KUID> AppGameplayMenus::FindInstalled()
{
    KUIDSet found;
    KOBFindLocalAssetsByCategory(AppGameplayMenusLocal::kMenuCategory, found, false);
    std::vector<KUID> menus;
    // One refresh serves the whole call: if two assets miss, the first is looked up twice and the
    // second, already looked up after the refresh, is only logged.
    bool retried = false;
    for (const KUID& kuid : found) {
        SpecReference spec = AppGameplayMenusLocal::MenuSpec(kuid);
        if (!spec && !retried) {
            // A lookup made before the asset was installed may still be
            // remembered as missing: look it up afresh, once.
            retried = true;
            KOBMarkAssetLookupCacheStale();
            spec = AppGameplayMenusLocal::MenuSpec(kuid);
        }
        if (spec)
            menus.push_back(kuid);
        else
            Zel::LogWarning("AppGameplayMenus::FindInstalled> %s has no gameplay menu spec", kuid.ToString().TextOrEmpty());
    }
    std::sort(menus.begin(), menus.end());
    return menus;
}

std::unique_ptr<GSOGameplayMenu> AppGameplayMenus::Create(const KUID& kuid)
{
    const SpecReference spec = AppGameplayMenusLocal::MenuSpec(kuid);
    if (!spec) {
        const std::string text =
            std::string("AppGameplayMenus::Create> ") + kuid.ToString().TextOrEmpty() + " is no installed gameplay menu";
        Zel::LogWarning("%s", text.c_str());
        return nullptr;
    }
    // Checked before MakeContext runs, so a refused call leaves no context behind.
    if (!GSOGameplayMenu::ScriptClass()) {
        Zel::LogWarning("AppGameplayMenus::Create> the gameplay menu script classes have not started");
        return nullptr;
    }
    // The context is made on the thread that runs the entries.
    return GSOGameplayMenu::CreateGameplayMenu(m_host, &MakeContext(), spec);
}

std::string AppGameplayMenus::GetName(const KUID& kuid)
{
    return m_host.GetAssetName(kuid);
}

void AppGameplayMenus::Step(float seconds)
{
    // Each pointer is tested because both stay null until MakeContext has run.
    if (m_interface)
        m_interface->UpdateControlSets();
    if (m_context)
        m_context->Update(seconds);
}

bool AppGameplayMenus::DispatchControlSetKey(const KeyboardMap::KeyEvent& event)
{
    return m_interface && m_interface->DispatchControlSetKey(kMenuContext, event);
}

bool AppMenuInterfaceHost::GetDisplaySize(int32_t& width, int32_t& height) const
{
    // Calling an empty std::function throws, so the getter itself is tested before the window
    // system it returns. On false, width and height are left untouched.
    UIWindowSystem* system = m_windows ? m_windows() : nullptr;
    if (!system)
        return false;
    width = int32_t(system->Width());
    height = int32_t(system->Height());
    return true;
}

void AppMenuInterfaceHost::ShowHelpPopup(const std::string& content, const KUID& asset, const std::string& name,
                                         float width, float height)
{
    ShowHelpPopupIn(m_windows ? m_windows() : nullptr, HelpPopupRequest{content, asset, name, width, height});
}

Trackpos AppMenuInterfaceHost::GetLastClickedTrack() const
{
    return Trackpos();
}
