#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgProperties;

// The properties dialog's window: "planner/Properties.txt" with the object's
// name in "NAME", its layer and bound layer as drop lists ("LYRS", "BNDL";
// hidden with their captions when the dialog shows no layer rows) and the
// frame's accept and close buttons. The script property page ("HTML") is not
// offered: its place shows "BLNK". A typed name, a chosen layer, Enter and
// the frame's buttons go to the dialog; a refused layer choice shows the
// dialog's layer again; the window closes when the dialog has, and a close
// from outside cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgPropertiesWindow : public EditedWorldDialogWindow<DlgProperties>
{
public:
    DlgPropertiesWindow(UIWindowSystem* system, DlgProperties& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgPropertiesWindow() override;

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // The lists' entries, the chosen layers, the name and the accept button
    // as the dialog holds them; closes the window once the dialog has.
    void Sync();
};
