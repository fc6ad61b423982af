#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgUnlockRoute;

// The unlock question's window: "planner/DlgUnlockRoute.txt" with its text,
// "UNLK" (greyed unless the dialog offers to unlock: the user's own route or
// one without a KUID), "CLON", "CNCL" and the "DONT" check box. A button goes
// to the dialog; the window closes once the dialog has (a failed clone keeps
// it open). A close from outside or Escape cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgUnlockRouteWindow : public EditedWorldDialogWindow<DlgUnlockRoute>
{
public:
    DlgUnlockRouteWindow(UIWindowSystem* system, DlgUnlockRoute& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgUnlockRouteWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;
};
