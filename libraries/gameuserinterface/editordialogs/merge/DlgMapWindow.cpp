/*
 * Connects the route drop list and the two buttons to a DlgMap. User input is passed to the dialog
 * in a job, and Sync then reads the dialog's state back to grey accept or close the window.
 * m_syncing keeps the constructor's own filling of the list from counting as a pick.
 */
#include "merge/DlgMapWindow.h"

#include "merge/DlgMap.h"

#include "controls/IButton.h"
#include "droplist/IDropList.h"

#include <vector>

DlgMapWindow::DlgMapWindow(UIWindowSystem* system, DlgMap& dialog, Runner run, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "lyrMap", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/Map.txt");
    std::vector<RouteChooserServices::Route> routes;
    int32_t selected = -1;
    // Copies are taken inside the job, so the list can be filled outside it without touching the
    // dialog.
    m_run([&] {
        routes = m_dialog.GetRoutes();
        selected = m_dialog.GetSelected();
    });
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("MAPN"))) {
        list->GetEntryList().DeleteAllEntries();
        // Each entry's value is its row in the dialog's (sorted) list.
        for (size_t i = 0; i < routes.size(); ++i)
            list->GetEntryList().AddEntry(Zel::PString(routes[i].name.c_str()), int32_t(i), routes[i].kuid, 0, false,
                                          false);
        if (selected >= 0)
            list->SelectValue(selected);
    }
    m_syncing = false;
    // Accept starts greyed; the Sync that follows opens it if the loaded route was found and
    // preselected.
    Show(kAcceptDisabled, kCloseButton);
    Sync();
}

DlgMapWindow::~DlgMapWindow() = default;

void DlgMapWindow::Sync()
{
    if (IsWindowClosed())
        return;
    bool closed = false;
    int32_t accept = kAcceptDisabled;
    m_run([&] {
        closed = m_dialog.IsClosed();
        // RenderFrame has to run before GetLeftOverlay, which only returns the state last worked
        // out.
        m_dialog.RenderFrame();
        accept = m_dialog.GetLeftOverlay();
    });
    if (closed) {
        CloseWindow();
        return;
    }
    if (IButton* button = GetOverlay(0))
        button->SetDisabled(accept != kAccept);
}

void DlgMapWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "MAPN" && (code == UIEvent::kValueChanged || code == UIEvent::kClicked)) {
        auto* list = dynamic_cast<IDropList*>(Find("MAPN"));
        // With no list or no selected entry the row is -1, which clears the dialog's selection and
        // greys accept in Sync.
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        m_run([&] { m_dialog.Select(row); });
    } else if ((id == "VW_L" || id == "VW_R") && code == 1) {
        // On accept this job also runs the opener's callback; the window itself closes in the Sync
        // below.
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    } else {
        return;
    }
    Sync();
}

bool DlgMapWindow::OnAction(const std::string& action)
{
    // An action that presses neither button is left unhandled; otherwise the dialog may have
    // closed, so Sync follows.
    if (!PressOkOrCancel(action))
        return false;
    Sync();
    return true;
}

void DlgMapWindow::OnOutsideClose()
{
    CancelUnlessClosed();
}
