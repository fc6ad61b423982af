/*
 * Turns clicks in the unlock layout into events for the dialog and, after a button, lets
 * CloseWhenDialogClosed follow the dialog's state. Each call on the dialog runs inside m_run, so
 * answers come back through captured locals. VW_R and std_cancel both reach the dialog as CNCL,
 * while a close from outside calls its Close directly.
 */
#include "route/DlgUnlockRouteWindow.h"

#include "route/DlgUnlockRoute.h"

#include "controls/IButton.h"
#include "controls/IRadio.h"

DlgUnlockRouteWindow::DlgUnlockRouteWindow(UIWindowSystem* system, DlgUnlockRoute& dialog, Runner run,
                                           DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgUnlockRoute", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/DlgUnlockRoute.txt");
    bool unlock = false;
    m_run([&] { unlock = m_dialog.IsUnlockEnabled(); });
    if (auto* button = dynamic_cast<IButton*>(Find("UNLK")))
        button->SetDisabled(!unlock);
    Show(0, kCloseButton);
    CloseWhenDialogClosed();
}

DlgUnlockRouteWindow::~DlgUnlockRouteWindow() = default;

void DlgUnlockRouteWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    // The box reports either its own change code or a plain 1. Both read the state back from the
    // control, so a repeated event stores the same value; a missing box counts as unchecked.
    if (id == "DONT" && (code == IRadio::kCheckedChanged || code == 1)) {
        auto* box = dynamic_cast<IRadio*>(Find("DONT"));
        const bool on = box && box->IsChecked();
        m_run([&] { m_dialog.SetDontShowAgain(on); });
        return;
    }
    if (code != 1)
        return;
    if (id == "UNLK" || id == "CLON" || id == "CNCL")
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    else if (id == "VW_R")
        m_run([&] { m_dialog.OnChildEvent("CNCL", 1); });
    else
        return;
    CloseWhenDialogClosed();
}

bool DlgUnlockRouteWindow::OnAction(const std::string& action)
{
    if (action != "std_cancel" || IsWindowClosed())
        return false;
    m_run([&] { m_dialog.OnChildEvent("CNCL", 1); });
    CloseWhenDialogClosed();
    return true;
}

void DlgUnlockRouteWindow::OnOutsideClose()
{
    m_run([&] { m_dialog.Close(); });
}
