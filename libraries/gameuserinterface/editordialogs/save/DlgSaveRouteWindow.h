#pragma once

#include "windows/EditedWorldDialogWindow.h"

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
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgSaveRouteWindow : public EditedWorldDialogWindow<DlgSaveRoute>
{
public:
    DlgSaveRouteWindow(UIWindowSystem* system, DlgSaveRoute& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgSaveRouteWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The controls as the dialog holds them; closes the window once the dialog has.
    void Sync();

    // Whether the dialog had each name box ("LROU", "LSES") focused at the last sync.
    bool m_focused[2] = {};
};
