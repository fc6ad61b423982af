#pragma once

#include "windows/EditedWorldDialogWindow.h"

class DlgMap;

// The route chooser's window: "planner/Map.txt" with the routes by name in
// "MAPN" (the loaded one selected), accept ("VW_L", greyed until a route is
// selected) and close ("VW_R"). A pick selects the dialog's row; accept and
// close go to the dialog, which calls its opener back on accept; the window
// closes once the dialog has. Escape or a close from outside cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgMapWindow : public EditedWorldDialogWindow<DlgMap>
{
public:
    DlgMapWindow(UIWindowSystem* system, DlgMap& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgMapWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // Greys accept as the dialog says; closes once the dialog has.
    void Sync();
};
