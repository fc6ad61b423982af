#pragma once

#include "interface/GSOInterface.h"

class GSOWorld;
class W2InterfaceModuleHooks;
class W2WorldState;

// What the Interface natives take from the world's interface modules and
// windows, whose classes lie above the script classes: the driver module's
// HUD and decouple mode, the window system's size, the game's dialogs, help
// popups and the tooltip window. The program installs one (app/wiring);
// without it a world answers as one with no driver module and no windows.
// Asked on the world thread for the module running there.
class GSOInterfaceModuleParts
{
public:
    virtual ~GSOInterfaceModuleParts() = default;
    // driver: the world's running driver module.
    virtual bool HasHUD(W2InterfaceModuleHooks& driver) = 0;
    virtual void ShowDriverButtonMenu(W2InterfaceModuleHooks& driver, bool on) = 0;
    virtual void HighlightButtonBarElement(W2InterfaceModuleHooks& driver, int32_t index, bool on) = 0;
    virtual void SetScore(W2InterfaceModuleHooks& driver, const std::string& text) = 0;
    virtual void AddFloatingDriverMessage(W2InterfaceModuleHooks& driver, const std::string& text) = 0;
    virtual void SetMapView(W2InterfaceModuleHooks& driver, bool on) = 0;
    virtual bool IsMapView(W2InterfaceModuleHooks& driver) = 0;
    virtual void SetDecoupleMode(W2InterfaceModuleHooks& driver, bool on) = 0;
    virtual bool IsDecoupleMode(W2InterfaceModuleHooks& driver) = 0;
    virtual bool IsMessageWindowVisible(W2InterfaceModuleHooks& driver) = 0;
    virtual int32_t CountUnseenMessages(W2InterfaceModuleHooks& driver) = 0;
    virtual void SetDriverOrderBarVisible(W2InterfaceModuleHooks& driver, bool on) = 0;
    virtual bool IsDriverOrderBarVisible(W2InterfaceModuleHooks& driver) = 0;
    virtual bool IsInterfaceVisible(W2InterfaceModuleHooks& driver) = 0;
    virtual bool GetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name, std::string& value) = 0;
    virtual void SetMiniMapProperty(W2InterfaceModuleHooks& driver, const Zel::PString& name,
                                    const std::string& value) = 0;
    // The world's units mode changed (metric or not): the module tells its
    // session script and shows the units.
    virtual void OnUnitsModeChanged(W2InterfaceModuleHooks& /*driver*/, bool /*metric*/) {}
    // The world's windows.
    virtual bool GetDisplaySize(W2WorldState& world, int32_t& width, int32_t& height) = 0;
    virtual void ShowGameOptions(W2WorldState& world, const KUID* library) = 0;
    virtual void ShowLoginDetails(W2WorldState& world) = 0;
    virtual void ShowHelpPopup(W2WorldState& world, const std::string& content, const KUID& asset,
                               const std::string& name, float x, float y) = 0;
    virtual void SetTooltipLevel(W2WorldState& world, GameBrowser& browser, int32_t level) = 0;
    virtual void PlaceTooltip(W2WorldState& world, GameBrowser& browser) = 0;

    // Null uninstalls. Any thread; asked on the world thread.
    static void Install(GSOInterfaceModuleParts* parts);
    static GSOInterfaceModuleParts* Get();
};

// The Interface natives' host over a running world: its settings' help
// switches, its junction overlays' icon scale, the World object's last
// clicked track, its script context, and the installed module parts for
// the rest. World thread only.
class GSOInterfaceWorldHost final : public GSOInterfaceHost
{
public:
    GSOInterfaceWorldHost(W2WorldState& world, const GSOWorld& object, HolvarScriptContext* scripts);
    // The world's Interface object; null while the world has no scripts.
    static GSOInterface* InterfaceOf(const W2WorldState& world);

    bool HasDriverModule() const override;
    bool HasHUD() const override;
    void ShowDriverButtonMenu(bool on) override;
    void HighlightButtonBarElement(int32_t index, bool on) override;
    void SetScore(const std::string& text) override;
    void AddFloatingDriverMessage(const std::string& text) override;
    void SetMapView(bool on) override;
    bool IsMapView() const override;
    void SetDecoupleMode(bool on) override;
    bool IsDecoupleMode() const override;
    bool IsMessageWindowVisible() const override;
    int32_t CountUnseenMessages() const override;
    void SetDriverOrderBarVisible(bool on) override;
    bool IsDriverOrderBarVisible() const override;
    bool IsInterfaceVisible() const override;
    bool GetMiniMapProperty(const Zel::PString& name, std::string& value) override;
    void SetMiniMapProperty(const Zel::PString& name, const std::string& value) override;
    bool GetOnScreenHelp() const override;
    void SetOnScreenHelp(bool on) override;
    bool GetOnScreenVehicleHelp() const override;
    void SetOnScreenVehicleHelp(bool on) override;
    void SetHelperIconScale(float scale) override;
    float GetHelperIconScale() const override;
    bool GetDisplaySize(int32_t& width, int32_t& height) const override;
    void ShowGameOptions(const KUID* library) override;
    void ShowLoginDetails() override;
    void ShowHelpPopup(const std::string& content, const KUID& asset, const std::string& name, float x,
                       float y) override;
    void SetTooltipLevel(GameBrowser& browser, int32_t level) override;
    void PlaceTooltip(GameBrowser& browser) override;
    Trackpos GetLastClickedTrack() const override;
    const GSOTrackSearchOwners* GetTrackOwners() const override;
    HolvarScriptContext* GetScriptContext() const override { return m_scripts; }
    void OnUnitsModeChanged(bool metric) override;

private:
    // The driver module and the installed parts, or null.
    W2InterfaceModuleHooks* Driver() const;

    W2WorldState& m_world;
    const GSOWorld& m_object;
    HolvarScriptContext* m_scripts;
    float m_iconScale = 1.0f;
};
