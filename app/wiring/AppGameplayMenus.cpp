#include "AppGameplayMenus.h"

#include "context/HolvarScriptContext.h"
#include "filters/KOBSearchField.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "kinds/SpecKinds.h"
#include "manager/KOBSpecLookup.h"
#include "persistence/W2AssetServices.h"
#include "log/ZelLogChannel.h"

#include <algorithm>
#include <utility>

namespace AppGameplayMenusLocal {

// The category code the content database gives the gameplay-menu kind.
constexpr const char* kMenuCategory = "GMNU";

SpecReference MenuSpec(const KUID& kuid)
{
    return W2AssetServices::Get().GetSpec(kuid, &SpecTypeTestFor<GSOGameplayMenuSpec>);
}

} // namespace AppGameplayMenusLocal

AppGameplayMenus::AppGameplayMenus(AppGameplayMenuHost::Services services) : m_host(std::move(services)) {}

AppGameplayMenus::~AppGameplayMenus() = default;

std::vector<KUID> AppGameplayMenus::FindInstalled()
{
    KUIDSet found;
    KOBFindLocalAssetsByCategory(AppGameplayMenusLocal::kMenuCategory, found, false);
    std::vector<KUID> menus;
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
    if (!GSOGameplayMenu::ScriptClass()) {
        Zel::LogWarning("AppGameplayMenus::Create> the gameplay menu script classes have not started");
        return nullptr;
    }
    // The context is made on the thread that runs the entries.
    if (!m_context)
        m_context = std::make_unique<HolvarScriptContext>();
    return GSOGameplayMenu::CreateGameplayMenu(m_host, m_context.get(), spec);
}

std::string AppGameplayMenus::GetName(const KUID& kuid)
{
    return m_host.GetAssetName(kuid);
}

void AppGameplayMenus::Step(float seconds)
{
    if (m_context)
        m_context->Update(seconds);
}
