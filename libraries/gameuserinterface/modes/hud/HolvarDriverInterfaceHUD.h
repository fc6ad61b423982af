#pragma once

#include "hud/DrivingHUDPanels.h"
#include "hud/HUDCanvas.h"
#include "module/lyrWorldEditor.h"

#include "streams/CXStreamDynamicBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HolvarDriverInterface;
class DrivingWorld;

// The 2-D layer over the driving view: the driver bar's selection, the map
// view flag, the pause button, the driver's menu entries, and what it draws
// each frame (underwater tint, location read-out, paused caption, floating
// script messages, the scripts' overlay colour). It saves the game through a
// save dialog with a generated default name. It runs on the thread of the
// world it belongs to, with no threads or locks of its own.
class HolvarDriverInterfaceHUD : public lyrWorldEditor
{
public:
    static constexpr double kFloatingMessageSeconds = 2.0;
    static constexpr float kFrameStep = 0.03f;
    static constexpr float kMapViewDistance = 2000.0f;
    // The driver bar's two scroll buttons.
    static constexpr const char* kScrollUpId = "DBUP";
    static constexpr const char* kScrollDownId = "DBDN";

    struct FloatingMessage
    {
        std::string text;
        double added;
    };

    HolvarDriverInterfaceHUD(HolvarDriverInterface& module, DrivingWorld& world);
    ~HolvarDriverInterfaceHUD() override;

    void BeginSession();
    virtual void Refresh(float dt);
    virtual void OnMetricModeChanged() {}
    virtual void SetInterfaceVisible(bool on);
    void Draw(HUDCanvas& canvas);
    void OnChildEvent(const std::string& sourceId, int32_t code) override;
    // "menu-item-selected" messages of the menu bar; true when consumed.
    bool HandleMessage(const std::string& major, const std::string& minor);

    void OpenSaveDialog(bool quitAfterSaving);
    void ShowMap(bool on, bool fromCameraZoom);
    bool IsMapView() const;
    bool GetMapViewFlag() const { return m_mapView; }
    void ToggleDriverBar() { SetDriverBarsVisible(!GetDriverBarsVisible()); }
    void SetDriverBarsVisible(bool on) { m_panels->SetBarsVisible(on); }
    bool GetDriverBarsVisible() const { return m_panels->GetBarsVisible(); }
    void TogglePause();
    void SetPaused(bool on);
    bool HasPauseButton() const { return m_pauseButton; }
    bool IsPauseButtonSelected() const { return m_pauseSelected; }
    bool IsPauseButtonDisabled() const { return m_pauseDisabled; }
    void ToggleNextJunction(bool forward);

    void AddFloatingMessage(const std::string& text);
    const std::vector<FloatingMessage>& GetFloatingMessages() const { return m_messages; }
    void SetOverlayColour(const HUDCanvas::Colour& colour, float seconds);
    const HUDCanvas::Colour& GetOverlayColour() const { return m_overlay; }
    // index 0..6: "QUIT", "PAUS", "SAVE", "PREF", "MTDS", "FIND", "DHLP"; the
    // flash time of that menu-bar button, or false for another index.
    bool HighlightMenuBarButton(int32_t index, bool on);
    double GetButtonFlash(const std::string& id) const;
    // The menu bar's button menu shown or hidden until asked again.
    void ShowDriverButtonMenu(bool on);
    // The score element's text (empty: nothing shown).
    void SetScore(const std::string& text) { m_panels->SetScore(text); }
    std::string GetScore() const { return m_panels->GetScore(); }

    // The driver bar: the selected driver's id, -1 for none.
    int32_t GetSelectedDriverId() const { return m_panels->GetSelectedDriverId(); }
    void SelectDriverById(int32_t id) { m_panels->SelectDriverId(id); }
    // Selects entry i of the world's driver list: its train becomes the target.
    void SelectDriverEntry(size_t index);
    // The driver bar, order bar and mini map (the stub panels when the game
    // UI gives none).
    DrivingHUDPanels& GetPanels() const { return *m_panels; }
    // The view was resized: the panels are placed again.
    void OnViewResize(float width, float height);
    // The map zoom takes a camera distance (a restored view).
    void SetMapZoomFromDistance(float distance);
    float GetSavedCameraDistance() const { return m_savedCameraDistance; }

    // The multiplayer veil: shown, and then stopping clicks, while the local
    // peer is still joining; the panel group is hidden meanwhile.
    bool IsVeilVisible() const { return m_veilVisible; }
    // The script-exception notice: shown while the world's exception log is
    // not empty, its "EXCP" button flashing at most once a second; a click
    // opens the exception dialog (one at a time).
    void OnScriptExceptionsChanged();
    bool IsExceptionNoticeVisible() const { return m_noticeVisible; }
    double GetExceptionFlashTime() const { return m_noticeFlash; }
    bool IsExceptionDialogOpen() const { return m_exceptionDialogOpen; }
    const DrivingHUDPanels::Rect& GetExceptionNoticeRect() const { return m_noticeRect; }
    float GetSavedMapScale() const { return m_savedMapScale; }
    // The HUD element shown or hidden with the interface the user asked
    // for; hidden, it draws nothing.
    void SetElementVisible(bool on) { m_elementVisible = on; }
    bool IsElementVisible() const { return m_elementVisible; }
    bool IsPanelGroupVisible() const { return m_panelGroupVisible; }
    void SetPanelGroupVisible(bool on) { m_panelGroupVisible = on; }
    const std::vector<std::string>& GetMenuItems() const { return m_menuItems; }
    const std::string& GetRememberedSaveName() const { return m_rememberedName; }
    const std::string& GetProposedSaveName() const { return m_proposedName; }
    bool IsSaveDialogOpen() const { return m_saveDialogOpen; }
    // Builds the default save name from the localised pattern and a date text.
    static std::string BuildDefaultSaveName(const std::string& pattern, const std::string& session,
                                            const std::string& dateTime);
    // The user's short date and 24-hour time now, as the default name shows it.
    static std::string LocalDateTimeText();

private:
    void OnSaveDialogClosed(bool accepted, const std::string& name, const std::string& overwriteKuid);
    void FinishSave(const std::string& name, const std::string& overwriteKuid);
    void DrawLocation(HUDCanvas& canvas);
    void DrawFloatingMessages(HUDCanvas& canvas, double now);
    void StepOverlay();
    void ExchangeMapAndCamera(bool on, bool fromCameraZoom);
    void UpdateVeil();
    double Now() const;

    HolvarDriverInterface& m_module;
    DrivingWorld& m_world;
    bool m_mapView = false;
    float m_savedCameraDistance = 25.0f;
    float m_savedMapScale = 1000.0f;
    CXStreamDynamicBuffer m_viewBuffer;
    bool m_noDriver = false;
    std::vector<FloatingMessage> m_messages;
    HUDCanvas::Colour m_overlay;
    HUDCanvas::Colour m_overlayTarget;
    float m_overlayFade = 0.0f;
    bool m_saveDialogOpen = false;
    std::string m_rememberedName;
    std::string m_proposedName;
    bool m_quitAfterSave = false;
    bool m_pauseButton = false;
    bool m_pauseSelected = false;
    bool m_pauseDisabled = false;
    bool m_panelGroupVisible = true;
    bool m_elementVisible = true;
    std::unique_ptr<DrivingHUDPanels> m_panels;
    bool m_veilVisible = false;
    bool m_noticeVisible = false;
    double m_noticeFlash = 0.0;
    double m_nextNoticeFlash = -1.0;
    bool m_exceptionDialogOpen = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Position (x0, y0) and size request (x1, y1) of the notice window.
    DrivingHUDPanels::Rect m_noticeRect;
    std::vector<std::string> m_menuItems;
    std::vector<std::pair<std::string, double>> m_flash;
};
