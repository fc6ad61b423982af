/*
 * Shows a find dialog's rows in two drop lists and feeds the user's choices back to it. Control
 * events arrive in OnElement or OnAction, become calls on the dialog inside m_run, and end in
 * Sync, which copies the dialog's state back to the window. Data leaves each m_run block through
 * locals, and the controls are touched only after it. m_syncing is raised while the code fills a
 * list, so that OnElement drops the events this may cause.
 */
#include "find/DlgFindObjectWindow.h"

#include "find/DlgFindObject.h"

#include "controls/IButton.h"
#include "droplist/IDropList.h"

#include <vector>

namespace
{
void FillRows(IDropList& list, const std::vector<DlgFindObject::Row>& rows)
{
    // The window fills its lists itself, in the dialog's order: a list's own
    // refill at its first frame would sort the kinds and choose the first row.
    list.noFillRequests = true;
    list.GetEntryList().DeleteAllEntries();
    for (const DlgFindObject::Row& row : rows)
        list.GetEntryList().AddEntry(Zel::PString(row.text.c_str()), row.value, KUID(), 0, false, false);
}
} // namespace

DlgFindObjectWindow::DlgFindObjectWindow(UIWindowSystem* system, DlgFindObject& dialog, Runner run,
                                         DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "LyrFindObject", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/FindObject.txt");
    std::vector<DlgFindObject::Row> types;
    // The kinds are copied out first, so the list is filled after the runner has returned.
    m_run([&] { types = m_dialog.GetTypeRows(); });
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("TYPE"))) {
        FillRows(*list, types);
        // Chosen under m_syncing, so SelectType is not called here; FillList below shows the rows
        // the dialog already holds.
        list->SelectValue(0);
    }
    m_syncing = false;
    FillList();
    Show(kAcceptDisabled, kCloseButton);
    Sync();
}

DlgFindObjectWindow::~DlgFindObjectWindow() = default;

void DlgFindObjectWindow::FillList()
{
    std::vector<DlgFindObject::Row> rows;
    m_run([&] { rows = m_dialog.GetListRows(); });
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST")))
        FillRows(*list, rows);
    m_syncing = false;
}

void DlgFindObjectWindow::Sync()
{
    if (IsWindowClosed())
        return;
    bool closed = false, selected = false;
    m_run([&] {
        closed = m_dialog.IsClosed();
        selected = m_dialog.GetSelectedRow() >= 0;
    });
    // A closed dialog ends the work here, before the accept button is touched.
    if (closed) {
        CloseWindow();
        return;
    }
    if (IButton* accept = GetOverlay(0))
        accept->SetDisabled(!selected);
}

void DlgFindObjectWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "TYPE" && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find("TYPE"));
        // -1 stands for no choice, also when the control is missing.
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        m_run([&] { m_dialog.SelectType(row); });
        FillList();
    } else if (id == "LIST" && (code == UIEvent::kValueChanged || code == UIEvent::kClicked)) {
        // The dialog's rows are in the list's order: the selected value names its row.
        auto* list = dynamic_cast<IDropList*>(Find("LIST"));
        // 0 means nothing is selected, so a row whose value is 0 can't be chosen through this
        // path.
        const int32_t value = list ? list->GetSelectedValue(0) : 0;
        m_run([&] {
            // Turns the value into a row index: with row values 12, 40 and 7, a selected 40 gives
            // row 1. No match leaves -1, which clears the way for Sync to grey accept.
            int32_t row = -1;
            for (size_t i = 0; i < m_dialog.GetListRows().size(); ++i)
                if (m_dialog.GetListRows()[i].value == value && value != 0)
                    row = int32_t(i);
            m_dialog.SelectRow(row);
            if (row >= 0 && code == UIEvent::kClicked)
                m_dialog.OnChildEvent("LIST", 1);
        });
    } else if ((id == "VW_L" || id == "VW_R") && code == 1) {
        m_run([&] { m_dialog.OnChildEvent(id, 1); });
    } else {
        // Other events can't have changed the dialog, so Sync is skipped.
        return;
    }
    Sync();
}

bool DlgFindObjectWindow::OnAction(const std::string& action)
{
    if (!PressOkOrCancel(action))
        return false;
    Sync();
    return true;
}

void DlgFindObjectWindow::OnOutsideClose()
{
    CancelUnlessClosed();
}
