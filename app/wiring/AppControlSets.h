#pragma once

#include "dialogwindows/LayoutDialogWindow.h"

// The dialogs' control sets from the asset database: the set a dialog names
// by its KUID text is the installed "controlset" asset, whose controls
// (ControlSetAssetSpec::GetControls: the user's keys, else a base-content
// set's defaults) bind their events to their keys where their context list
// meets the dialog's mask. A text that names no installed control set binds
// nothing. Any thread: each call looks the set up again, so keys the user
// reassigned count from the next dialog on.
class AppControlSets final : public LayoutDialogWindow::ControlSetSource
{
public:
    std::vector<KeyboardMap::KeyBinding> GetBindings(const std::string& controlSet, uint32_t contextMask) override;

    // The program's one source, installed for every dialog (never destroyed).
    static void InstallForProgram();
};
