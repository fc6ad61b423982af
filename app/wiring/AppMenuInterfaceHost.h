#pragma once

#include "interface/GSOInterface.h"

#include <functional>

class UIWindowSystem;

// The Interface natives' host of the main menu's gameplay-menu scripts,
// which run outside a world of their own: they answer as a world with no
// driver module and no world settings (no HUD, on-screen help off), while
// the display size and the help pop-ups are those of the window system the
// menu's dialogs open in. Without one (null) a pop-up is not shown and the
// size is unknown. Menu thread only. (Defined in AppGameplayMenus.cpp.)
class AppMenuInterfaceHost final : public GSOInterfaceHost
{
public:
    AppMenuInterfaceHost(std::function<UIWindowSystem*()> windows, HolvarScriptContext* scripts)
        : m_windows(std::move(windows)), m_scripts(scripts)
    {
    }

    bool HasDriverModule() const override { return false; }
    bool HasHUD() const override { return false; }
    void ShowDriverButtonMenu(bool) override {}
    void HighlightButtonBarElement(int32_t, bool) override {}
    void SetScore(const std::string&) override {}
    void AddFloatingDriverMessage(const std::string&) override {}
    void SetMapView(bool) override {}
    bool IsMapView() const override { return false; }
    void SetDecoupleMode(bool) override {}
    bool IsDecoupleMode() const override { return false; }
    bool IsMessageWindowVisible() const override { return false; }
    int32_t CountUnseenMessages() const override { return 0; }
    void SetDriverOrderBarVisible(bool) override {}
    bool IsDriverOrderBarVisible() const override { return false; }
    bool IsInterfaceVisible() const override { return true; }
    bool GetMiniMapProperty(const Zel::PString&, std::string&) override { return false; }
    void SetMiniMapProperty(const Zel::PString&, const std::string&) override {}
    bool GetOnScreenHelp() const override { return false; }
    void SetOnScreenHelp(bool) override {}
    bool GetOnScreenVehicleHelp() const override { return false; }
    void SetOnScreenVehicleHelp(bool) override {}
    void SetHelperIconScale(float scale) override { m_iconScale = scale; }
    float GetHelperIconScale() const override { return m_iconScale; }
    bool GetDisplaySize(int32_t& width, int32_t& height) const override;
    void ShowGameOptions(const KUID*) override {}
    void ShowLoginDetails() override {}
    void ShowHelpPopup(const std::string& content, const KUID& asset, const std::string& name, float width,
                       float height) override;
    void SetTooltipLevel(GameBrowser&, int32_t) override {}
    void PlaceTooltip(GameBrowser&) override {}
    Trackpos GetLastClickedTrack() const override;
    const GSOTrackSearchOwners* GetTrackOwners() const override { return nullptr; }
    HolvarScriptContext* GetScriptContext() const override { return m_scripts; }
    void SetScriptContext(HolvarScriptContext* scripts) { m_scripts = scripts; }

private:
    std::function<UIWindowSystem*()> m_windows;
    HolvarScriptContext* m_scripts;
    float m_iconScale = 1.0f;
};
