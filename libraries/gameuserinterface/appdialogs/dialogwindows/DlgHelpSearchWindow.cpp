/*
 * Joins an edit box to a DlgHelpSearch in both directions. User edits arrive in OnElement and go
 * to Type, while offered texts come through SetSearchText and are written to the box. The
 * m_syncing flag keeps the second route from being mistaken for the first.
 */
#include "dialogwindows/DlgHelpSearchWindow.h"

#include "controls/IEditBox.h"

DlgHelpSearchWindow::DlgHelpSearchWindow(UIWindowSystem* system, DlgHelpSearch::Services services,
                                         DialogRect** ownerSlot)
    : LayoutDialogWindow(system, "lyrHelpSearch", ownerSlot),
      m_search(std::make_unique<DlgHelpSearch>(std::move(services)))
{
    ReadLayout("Interface/planner/DlgHelpSearch.txt");
    Show(0, 0);
    if (IElement* edit = Find("EDIT"))
        edit->TakeFocus();
}

void DlgHelpSearchWindow::SetSearchText(const std::string& text)
{
    m_search->SetSearchText(text);
    auto* edit = dynamic_cast<IEditBox*>(Find("EDIT"));
    if (!edit || m_search->IsUserTyped())
        return;
    // A change event raised by SetText would otherwise reach OnElement and be passed to Type as if
    // the user had entered it.
    m_syncing = true;
    edit->SetText(m_search->GetText(), true);
    edit->SetSelection(0, int32_t(edit->GetText().size()));
    m_syncing = false;
}

void DlgHelpSearchWindow::OnElement(const std::string& id, int32_t code)
{
    if (m_syncing)
        return;
    if (id == "EDIT" && code == IEditBox::kTextChanged) {
        if (auto* edit = dynamic_cast<IEditBox*>(Find("EDIT")))
            m_search->Type(edit->GetText());
        return;
    }
    // Text the search has not yet heard of is handed over first, so the event below acts on what
    // the box shows.
    if (id == "EDIT" && code == 109)
        if (auto* edit = dynamic_cast<IEditBox*>(Find("EDIT")))
            if (edit->GetText() != m_search->GetText())
                m_search->Type(edit->GetText());
    m_search->OnChildEvent(id, code);
}
