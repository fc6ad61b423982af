#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgFindObject;

// The find-object dialog's window: "planner/FindObject.txt" with the kind
// filter "TYPE" and the rows of "LIST" as the dialog fills them, and the
// frame's accept (greyed without a selected row) and cancel. A chosen
// filter refills the list; a click on a row views it and keeps the window;
// accept views the selection and closes; cancel, Escape or a close from
// outside puts the camera back. Calls on the dialog go through the runner
// (EditedWorldDialogWindow).
class DlgFindObjectWindow : public EditedWorldDialogWindow<DlgFindObject>
{
public:
    DlgFindObjectWindow(UIWindowSystem* system, DlgFindObject& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgFindObjectWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The list's rows as the dialog holds them.
    void FillList();
    // Accept greyed without a selection; closes once the dialog has.
    void Sync();
};
