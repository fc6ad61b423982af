#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgAddLayer;

// The new-layer dialog's window: "planner/DlgAddLayer.txt" with the name in
// "NAME" (focused at opening), the container (route or session, the current
// layer's first) as the drop list "CONT", the dialog's error in "CERR" and
// the frame's accept and close buttons; accept is greyed without a name. A
// typed name, a chosen container, Enter and the frame's buttons go to the
// dialog; the window closes when the dialog has, and a close from outside
// cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgAddLayerWindow : public EditedWorldDialogWindow<DlgAddLayer>
{
public:
    DlgAddLayerWindow(UIWindowSystem* system, DlgAddLayer& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgAddLayerWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The error and the accept button as the dialog holds them; closes the
    // window once the dialog has.
    void Sync();
};
