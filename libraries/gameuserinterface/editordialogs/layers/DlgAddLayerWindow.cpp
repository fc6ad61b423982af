/*
 * Collects a name and a container for a new layer and passes them to the dialog, which does the
 * adding. Edits and buttons arrive in OnElement, the accept action in OnAction, and both finish
 * with Sync, which shows the dialog's error, greys accept or closes the window. m_syncing covers
 * the code's own changes to the controls, so these don't come back as user input.
 */
#include "layers/DlgAddLayerWindow.h"

#include "layers/LayerDialogs.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "droplist/IDropList.h"

#include <vector>

DlgAddLayerWindow::DlgAddLayerWindow(UIWindowSystem* system, DlgAddLayer& dialog, Runner run, DialogRect** ownerSlot)
    : EditedWorldDialogWindow(system, "DlgAddLayer", dialog, std::move(run), ownerSlot)
{
    ReadLayout("Interface/planner/DlgAddLayer.txt");
    std::vector<DlgAddLayer::Entry> containers;
    m_run([&] { containers = m_dialog.GetContainers(); });
    m_syncing = true;
    if (auto* list = dynamic_cast<IDropList*>(Find("CONT"))) {
        // Each entry's value is its row index, so OnElement can hand the selected value straight
        // to SelectContainer.
        for (size_t row = 0; row < containers.size(); ++row)
            list->GetEntryList().AddEntry(Zel::PString(containers[row].text.c_str()), int32_t(row), KUID(), 0, false,
                                          false);
        // Row 0 is also the dialog's initial selection, so both sides agree without a call to it.
        list->SelectValue(0);
    }
    m_syncing = false;
    Show(kAcceptDisabled, kCloseButton);
    if (auto* name = dynamic_cast<IEditBox*>(Find("NAME"))) {
        // One line: Enter adds the layer.
        name->multiLine = false;
        name->TakeFocus();
    }
    Sync();
}

DlgAddLayerWindow::~DlgAddLayerWindow() = default;

void DlgAddLayerWindow::Sync()
{
    if (IsWindowClosed())
        return;
    std::string error, name;
    bool closed = false;
    // One run takes all three values, so they belong to the same state of the dialog.
    m_run([&] {
        error = m_dialog.GetError();
        name = m_dialog.GetName();
        closed = m_dialog.IsClosed();
    });
    if (closed) {
        CloseWindow();
        return;
    }
    m_syncing = true;
    if (IElement* text = Find("CERR"))
        text->SetText(Zel::PString(error.empty() ? " " : error.c_str()));
    if (IButton* accept = GetOverlay(0))
        accept->SetDisabled(name.empty());
    m_syncing = false;
}

void DlgAddLayerWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing || IsWindowClosed())
        return;
    if (id == "NAME" && code == IEditBox::kTextChanged) {
        if (auto* box = dynamic_cast<IEditBox*>(Find("NAME"))) {
            // The text is read from the control before the runner is entered.
            const std::string text = box->GetText();
            m_run([&] { m_dialog.SetName(text); });
        }
    } else if (id == "NAME" && code == 109) {
        m_run([&] { m_dialog.OnChildEvent("NAME", 109); });
    } else if (id == "CONT" && code == UIEvent::kValueChanged) {
        auto* list = dynamic_cast<IDropList*>(Find("CONT"));
        const int32_t row = list ? list->GetSelectedValue(-1) : -1;
        m_run([&] { m_dialog.SelectContainer(row); });
    } else if ((id == "VW_L" || id == "VW_R") && code == 1) {
        // Accept adds a named layer only, as its greyed button shows.
        m_run([&] {
            // The dialog's accept path for VW_L doesn't stop early on an empty name but ends in
            // its error message; this test keeps such a press silent.
            if (id == "VW_R" || !m_dialog.GetName().empty())
                m_dialog.OnChildEvent(id, 1);
        });
    } else {
        return;
    }
    Sync();
}

bool DlgAddLayerWindow::OnAction(const std::string& action)
{
    if (action != "std_ok" || IsWindowClosed())
        return false;
    // Takes the same path as Enter in the name box: the dialog ignores it while the name is empty.
    m_run([&] { m_dialog.OnChildEvent("NAME", 109); });
    Sync();
    return true;
}

void DlgAddLayerWindow::OnOutsideClose()
{
    // On a dialog that has closed already this does nothing.
    m_run([&] { m_dialog.OnChildEvent("VW_R", 1); });
}
