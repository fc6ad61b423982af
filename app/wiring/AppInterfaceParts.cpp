#include "AppInterfaceParts.h"

#include "driver/HolvarDriverInterface.h"
#include "element/UIWindowSystem.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "state/W2WorldState.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

HolvarDriverInterface* AsDriver(W2InterfaceModuleHooks& module)
{
    return dynamic_cast<HolvarDriverInterface*>(&module);
}

HolvarDriverInterfaceHUD* HUDOf(W2InterfaceModuleHooks& module)
{
    HolvarDriverInterface* driver = AsDriver(module);
    return driver ? driver->GetHUD() : nullptr;
}

const Zel::PString& MapScaleName()
{
    static const Zel::PString name("minimap-scale");
    return name;
}

// The program's driving module has no driver button menu, score element or
// message window, and opens no dialogs for scripts: those natives find
// nothing to act on here.
class AppInterfaceParts final : public GSOInterfaceModuleParts
{
public:
    bool HasHUD(W2InterfaceModuleHooks& driver) override { return HUDOf(driver) != nullptr; }
    void ShowDriverButtonMenu(W2InterfaceModuleHooks&, bool) override {}
    void HighlightButtonBarElement(W2InterfaceModuleHooks& driver, int32_t index, bool on) override
    {
        if (HolvarDriverInterfaceHUD* hud = HUDOf(driver))
            hud->HighlightMenuBarButton(index, on);
    }
    void SetScore(W2InterfaceModuleHooks&, const std::string&) override {}
    void AddFloatingDriverMessage(W2InterfaceModuleHooks& driver, const std::string& text) override
    {
        if (HolvarDriverInterfaceHUD* hud = HUDOf(driver))
            hud->AddFloatingMessage(text);
    }
    void SetMapView(W2InterfaceModuleHooks& driver, bool on) override
    {
        if (HolvarDriverInterfaceHUD* hud = HUDOf(driver))
            hud->ShowMap(on, false);
    }
    bool IsMapView(W2InterfaceModuleHooks& driver) override
    {
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        return hud && hud->IsMapView();
    }
    void SetDecoupleMode(W2InterfaceModuleHooks& driver, bool on) override
    {
        if (HolvarDriverInterface* module = AsDriver(driver))
            module->SetDecoupleMode(on);
    }
    bool IsDecoupleMode(W2InterfaceModuleHooks& driver) override
    {
        HolvarDriverInterface* module = AsDriver(driver);
        return module && module->GetDecoupleState();
    }
    void OnUnitsModeChanged(W2InterfaceModuleHooks& driver, bool metric) override
    {
        // The module keeps the units its HUD shows; they follow the world's.
        if (HolvarDriverInterface* module = AsDriver(driver)) {
            if (module->GetWorld().GetMetricMode() != metric)
                module->GetWorld().ToggleMetricMode();
            module->ApplyMetricMode();
        }
    }
    bool IsMessageWindowVisible(W2InterfaceModuleHooks&) override { return false; }
    int32_t CountUnseenMessages(W2InterfaceModuleHooks&) override { return 0; }
    void SetDriverOrderBarVisible(W2InterfaceModuleHooks& driver, bool on) override
    {
        if (HolvarDriverInterfaceHUD* hud = HUDOf(driver))
            hud->SetDriverBarsVisible(on);
    }
    bool IsDriverOrderBarVisible(W2InterfaceModuleHooks& driver) override
    {
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        return hud && hud->GetDriverBarsVisible();
    }
    bool IsInterfaceVisible(W2InterfaceModuleHooks& driver) override
    {
        HolvarDriverInterface* module = AsDriver(driver);
        return !module || module->IsInterfaceVisible();
    }
    bool GetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name, std::string& value) override
    {
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        if (!hud || !hud->GetPanels().HasMiniMap())
            return false;
        value = name == MapScaleName() ? std::to_string(hud->GetPanels().GetMapScale()) : std::string();
        return true;
    }
    void SetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name, const std::string& value) override
    {
        HolvarDriverInterfaceHUD* hud = HUDOf(driver);
        if (!hud || !hud->GetPanels().HasMiniMap() || name != MapScaleName())
            return;
        char* end = nullptr;
        const float scale = std::strtof(value.c_str(), &end);
        if (end != value.c_str() && std::isfinite(scale) && scale > 0.0f)
            hud->GetPanels().SetMapScale(scale);
    }
    bool GetDisplaySize(W2WorldState& world, int32_t& width, int32_t& height) override
    {
        auto* system = dynamic_cast<UIWindowSystem*>(world.GetWindowSystem());
        if (!system)
            return false;
        width = int32_t(system->Width());
        height = int32_t(system->Height());
        return true;
    }
    void ShowGameOptions(W2WorldState&, const KUID*) override {}
    void ShowLoginDetails(W2WorldState&) override {}
    void ShowHelpPopup(W2WorldState&, const std::string&, const KUID&, const std::string&, float, float) override {}
    void SetTooltipLevel(W2WorldState&, GameBrowser&, int32_t) override {}
    void PlaceTooltip(W2WorldState&, GameBrowser&) override {}
};

} // namespace

void InstallInterfaceParts()
{
    static std::once_flag once;
    // Never freed: a world thread still running at exit may ask.
    std::call_once(once, [] { GSOInterfaceModuleParts::Install(new AppInterfaceParts()); });
}
