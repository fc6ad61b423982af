/*
 * Shows the route's and the session's layers in two lists and hands what the user does there to
 * the LayerPanel. Panel calls go through m_run in lambdas that write into locals read right
 * afterwards, so the runner has to finish the job before it returns. Refresh fills the lists from
 * the panel and ApplyRows sends them back. m_syncing is set while the code itself changes the
 * lists, so that OnElement does not take those changes for the user's.
 */
#include "layers/LayerPanelWindow.h"

#include "layers/DlgDeleteLayerWindow.h"

#include "element/UIWindowSystem.h"
#include "log/ZelLogChannel.h"

#include <vector>

LayerPanelWindow::LayerPanelWindow(UIWindowSystem* system, LayerPanel& panel, Runner run,
                                   Opener opener, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "LayerPanel", panel, std::move(run), ownerSlot), m_opener(std::move(opener))
{
    ReadLayout("Interface/planner/LayerPanel.txt");
    m_route = dynamic_cast<ILayerList*>(Find("RLYR"));
    m_session = dynamic_cast<ILayerList*>(Find("SLYR"));
    if (!m_route || !m_session)
        Zel::LogError("LayerPanelWindow::LayerPanelWindow> the layout has no layer lists");
    // A list the layout lacks stays null and is skipped here and wherever the lists are used, so
    // the window still works with the other one.
    for (auto [list, kind] : {std::pair{m_route, 1}, std::pair{m_session, 2}})
        if (list) {
            list->SetListKind(kind);
            list->SetInterface(this);
        }
    Show(0, kCloseButton);
    Refresh();
}

LayerPanelWindow::~LayerPanelWindow()
{
    // The question's window writes its close into this window's slot.
    if (m_deleteWindow)
        m_deleteWindow->Close();
}

// Rows, locks and the current layer are read in one job, so both lists show the same state of the
// table; the lists are touched only after it.
void LayerPanelWindow::Refresh()
{
    if (IsWindowClosed())
        return;
    std::vector<LayerPanel::Row> route, session;
    bool routeLocked = false, sessionLocked = false;
    uint8_t active = 0;
    m_run([&] {
        route = m_dialog.Rows(1);
        session = m_dialog.Rows(2);
        routeLocked = m_dialog.IsKindLocked(1);
        sessionLocked = m_dialog.IsKindLocked(2);
        active = m_dialog.GetActiveLayer();
    });
    // An event from a half-filled list would otherwise reach ApplyRows and send incomplete rows to
    // the panel.
    m_syncing = true;
    for (auto [list, rows, locked] : {std::tuple{m_route, &route, routeLocked}, std::tuple{m_session, &session, sessionLocked}}) {
        if (!list)
            continue;
        // A rename still in progress is ended while its entry exists; the next call deletes the
        // entries.
        list->FinishRename();
        list->DeleteAllEntries();
        for (const LayerPanel::Row& row : *rows)
            list->AddLayer(row.id, row.flags, Zel::PString(row.name.c_str()));
        list->SetListLocked(locked);
        // The current layer is selected in its own list only.
        if (!list->SelectLayer(active))
            list->ClearSelection();
    }
    m_syncing = false;
}

// Sends the rows of both lists, whichever one changed; the panel finds the differing ones itself,
// and the opener hears of it only if something was written.
void LayerPanelWindow::ApplyRows()
{
    std::vector<LayerPanel::Row> rows;
    for (ILayerList* list : {m_route, m_session})
        if (list)
            for (const LayerEntry* entry : list->rows)
                rows.push_back({entry->id, entry->flags, entry->name.TextOrEmpty()});
    bool applied = false;
    m_run([&] { applied = m_dialog.Apply(rows); });
    if (applied)
        Changed();
}

void LayerPanelWindow::Changed()
{
    if (m_opener.changed)
        m_opener.changed();
}

void LayerPanelWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if ((id == "RLYR" || id == "SLYR") && code == UIEvent::kValueChanged) {
        // The lists are read again even when nothing was applied, so a name the panel turned down
        // goes back to the table's.
        ApplyRows();
        Refresh();
    } else if ((id == "RLYR" || id == "SLYR") && code == ILayerList::kSelectionChanged) {
        ILayerList* list = id == "RLYR" ? m_route : m_session;
        uint8_t layer = 0;
        if (list && list->GetSelectedLayerId(layer))
            SelectLayer(layer);
    } else if (id == "LDEL" && code == 1) {
        DeleteSelected();
    } else if (id == "LADD" && code == 1) {
        if (m_opener.addLayer)
            m_opener.addLayer();
    }
}

bool LayerPanelWindow::DeleteSelected()
{
    uint8_t layer = 0;
    // The session list is asked only when the route list has no selection.
    const bool selected = (m_route && m_route->GetSelectedLayerId(layer)) ||
                          (m_session && m_session->GetSelectedLayerId(layer));
    if (!selected || IsWindowClosed())
        return false;
    // The old window was built on the dialog that OpenDelete drops, so it has to close first.
    if (m_deleteWindow)
        m_deleteWindow->Close();
    DlgDeleteLayer* dialog = nullptr;
    m_run([&] { dialog = m_dialog.OpenDelete(layer); });
    if (!dialog)
        return false;
    // The callback uses this window, which is why the destructor and OnOutsideClose close the
    // question before the panel's window goes.
    m_deleteWindow = new DlgDeleteLayerWindow(GetWindowSystem(), *dialog, m_run, [this] {
                                                  Refresh();
                                                  Changed();
                                              },
                                              &m_deleteWindow);
    return true;
}

void LayerPanelWindow::OnOutsideClose()
{
    if (m_deleteWindow)
        m_deleteWindow->Close();
}

bool LayerPanelWindow::ValidateMove(uint8_t from, uint8_t to)
{
    // Starts as false, so the move counts as refused unless the job says otherwise.
    bool valid = false;
    m_run([&] { valid = m_dialog.ValidateMove(from, to); });
    return valid;
}

bool LayerPanelWindow::NeedsMoveWarning(uint8_t from, uint8_t to)
{
    bool warn = false;
    m_run([&] { warn = m_dialog.NeedsMoveWarning(from, to); });
    return warn;
}

// The panel may refuse the choice, so the current layer is read back and shown instead of the
// clicked one. A click on a layer of a locked route thus puts the selection back on the layer that
// was current.
void LayerPanelWindow::SelectLayer(uint8_t id)
{
    uint8_t active = 0;
    m_run([&] {
        m_dialog.Select(id);
        active = m_dialog.GetActiveLayer();
    });
    // The other list lets go of its selection.
    m_syncing = true;
    for (ILayerList* list : {m_route, m_session})
        if (list && !list->SelectLayer(active))
            list->ClearSelection();
    m_syncing = false;
}

Zel::PString LayerPanelWindow::GetLayerName(uint8_t id)
{
    std::string name;
    m_run([&] { name = m_dialog.GetLayerName(id); });
    return Zel::PString(name.c_str());
}

bool LayerPanelWindow::MoveLayer(uint8_t from, uint8_t to)
{
    bool moved = false;
    m_run([&] { moved = m_dialog.MoveLayer(from, to); });
    // A refused move changes nothing, so the opener is not told; the rows are not read again here.
    if (moved)
        Changed();
    return moved;
}

bool LayerPanelWindow::IsLayerNameUsed(const Zel::PString& name)
{
    bool used = false;
    const std::string text = name.TextOrEmpty();
    m_run([&] { used = m_dialog.IsNameUsed(text); });
    return used;
}
