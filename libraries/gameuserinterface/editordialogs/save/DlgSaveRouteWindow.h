#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

#include <functional>
#include <string>

class DlgSaveRoute;

// The route save dialog's window: "planner/SaveRoute.txt" with the caption
// in "CAPT", the route choice ("SOVR" over it, "SNEW" as a new route with
// its name in "LROU"), the session choice ("S_NO", "S_OW", "S_NW" with the
// new session's name in "LSES") and the frame's accept and close buttons.
// The radios and boxes show the dialog's controls (checked, greyed, text; a
// name box the dialog activates takes the focus with its text selected);
// clicks, typed names, Enter and the frame's buttons go to the dialog, and
// the window closes when the dialog has.
//
// The dialog may live on another thread than the window (the edited
// world's): every call on it goes through the runner, which runs the body
// where the dialog lives and returns once it has run. The window system owns
// the window; the dialog outlives it.
class DlgSaveRouteWindow : public LayoutDialogWindow
{
public:
    using Runner = std::function<void(const std::function<void()>& body)>;

    DlgSaveRouteWindow(UIWindowSystem* system, DlgSaveRoute& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgSaveRouteWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The controls as the dialog holds them; closes the window once the dialog has.
    void Sync();

    DlgSaveRoute& m_dialog;
    Runner m_run;
    bool m_syncing = false;
    // Whether the dialog had each name box ("LROU", "LSES") focused at the last sync.
    bool m_focused[2] = {};
};
