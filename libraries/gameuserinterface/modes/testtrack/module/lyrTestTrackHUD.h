#pragma once

#include "hud/HolvarDriverInterfaceHUD.h"
#include "hud/TestTrackHUD.h"
#include "hud/TestTrackHUDPanels.h"
#include "module/TestTrackHUDLink.h"

#include <memory>

class ContextualMenu;
class DriverHUDWorld;
class IDriverOrderBar;

// The test track's heads-up layer: the driver HUD with the test's menu, time
// panel and graph panel (their logic is TestTrackHUD). The world clock's
// pausers are its pause registry: the HUD itself (the play toggle is the
// driver HUD's pause), and "RWND" and "FFWD" while held. Its dialogs open
// through the given windows.
//
// The driver order bar stands under the panels, at x = 10 with the driving
// HUD's width (W - 293) and height (80) above the screen's bottom, and shows
// the orders of the focus train's driver (none: an empty bar). It shows
// while the driver bars are shown and the interface is, hidden at first and
// whenever the interface is shown or hidden; the time panel then stands
// above it. The course save writes its commands. Its order menu offers an
// order of each of the test's driver commands, queued for that driver.
class lyrTestTrackHUD : public HolvarDriverInterfaceHUD
{
public:
    lyrTestTrackHUD(TestTrack& module, TestTrackHUDWindows& dialogs, TestTrackCourseSaver& saver,
                    GraphSampleBuffer::Attachment& display, float screenHeight);
    ~lyrTestTrackHUD() override;

    TestTrackHUD& GetTestHUD() { return *m_logic; }
    // The drawn panels under the root element, their events taken by the
    // HUD's logic and their values refreshed with it each frame; built
    // again (for a new screen size) they replace the ones before. When the
    // HUD's graph display is an IGraphDisplay the graph panel shows it.
    void BuildPanels(IElement& root, float screenWidth);
    TestTrackHUDPanels* GetTestPanels() const { return m_panels.get(); }
    // Null before the panels are built.
    IDriverOrderBar* GetOrderBar() const { return m_orderBar.get(); }
    // The order bar's commands as a course's "driver-commands" (empty without any).
    TagContainer WriteOrderBarCommands() const;
    void Refresh(float dt) override;
    void SetInterfaceVisible(bool on) override;
    // The test's menu items first, then the driver HUD's.
    bool HandleTestMessage(const std::string& major, const std::string& minor);
    bool ArePanelsVisible() const { return m_panelsVisible; }
    // The add-graph menu ("GADD") and the options menu ("GOPT"), opened on
    // the window system the panels' root stands in (none: no menu); a second
    // click of their button closes the open one; an open menu takes the
    // focus at the next frame. Their choices go to the HUD's logic as menu
    // items (a variable path, "save", "grid", ...).
    void ToggleAddMenu();
    void ToggleOptionsMenu();
    bool IsAddMenuOpen() const;
    bool IsOptionsMenuOpen() const;
    // The open menu (null: none open).
    ContextualMenu* GetAddMenu() const;
    ContextualMenu* GetOptionsMenu() const;
    void SetScreenHeight(float height) { m_screenHeight = height; }

private:
    class Windows;
    // The focus train's driver's orders bound, shown as the bars are.
    void UpdateOrderBar();
    class Menus;

    TestTrack& m_module;
    std::unique_ptr<Windows> m_windows;
    TestTrackHUDLink m_link;
    GraphSampleBuffer::Attachment& m_display;
    std::unique_ptr<TestTrackHUD> m_logic;
    std::unique_ptr<TestTrackHUDPanels> m_panels;
    std::unique_ptr<Menus> m_menus;
    IElement* m_root = nullptr;
    // The bar's world before the bar: the bar reads it until it goes.
    std::unique_ptr<DriverHUDWorld> m_orderWorld;
    std::unique_ptr<IDriverOrderBar> m_orderBar;
    bool m_focusMenu = false;
    // The order bar's open order menu once it was given the focus (null: none open).
    ContextualMenu* m_focusedOrderMenu = nullptr;
    float m_screenHeight;
    bool m_panelsVisible = true;
};
