#pragma once

#include "windows/EditedWorldDialogWindow.h"

#include <string>

class DlgMergeRoute;

// The merge dialog's window: "planner/Merge.txt" with its terrain page (the
// move buttons "MOVU", "MOVD", "MOVL" and "MOVR" shift the other route a
// cell at a time, "OFFS" says how far), accept ("VW_L", greyed while the
// routes' ground overlaps or the layer plan is refused) and close ("VW_R");
// "_ERR" says why accept is greyed. The layers page ("TABL") and the mini
// maps are not offered here: the tabs are greyed and the layers join as the
// dialog plans them unchanged.
// A button goes to the dialog; the window closes once the dialog has.
// Escape or a close from outside cancels.
// Calls on the dialog go through the runner (EditedWorldDialogWindow).
class DlgMergeRouteWindow : public EditedWorldDialogWindow<DlgMergeRoute>
{
public:
    DlgMergeRouteWindow(UIWindowSystem* system, DlgMergeRoute& dialog, Runner run, DialogRect** ownerSlot = nullptr);
    ~DlgMergeRouteWindow() override;

    // The text "_ERR" shows (empty when the merge may go ahead).
    const std::string& GetShownError() const { return m_error; }
    // The text "OFFS" shows: how far the other route was moved, in cells.
    const std::string& GetShownOffset() const { return m_offset; }

protected:
    void OnElement(const std::string& id, int32_t code) override;
    bool OnAction(const std::string& action) override;
    void OnOutsideClose() override;

private:
    // Shows the dialog's state; closes once the dialog has.
    void Sync();

    std::string m_error;
    std::string m_offset;
};
