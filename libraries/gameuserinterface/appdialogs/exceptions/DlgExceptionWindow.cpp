/*
 * Connects the exception list's logic to the elements of a window read from a layout. The
 * constructor creates the logic and copies its rows into the list element; afterwards each element
 * event hands over the list's selection, then runs the logic, and Apply writes the resulting
 * visibility, text and enabled state back.
 */
#include "exceptions/DlgExceptionWindow.h"

#include "droplist/IDropList.h"
#include "static/IStatic.h"

DlgExceptionWindow::DlgExceptionWindow(UIWindowSystem* system, ScriptExceptionSource& log,
                                       DlgException::Callback callback)
    : LayoutDialogWindow(system, "lyrException")
{
    ReadLayout("Interface/exception.txt");
    m_dialog = std::make_unique<DlgException>(*this, log, std::move(callback));
    Show(0, kCloseButton);
    if (auto* text = dynamic_cast<IStatic*>(Find("TEXT")))
        text->SetWrap(true);
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        // Keeps the entries in the order of the logic's rows.
        list->noSort = true;
        for (const DlgException::Row& row : m_dialog->GetRows())
            list->GetEntryList().AddEntry(Zel::PString(row.label.c_str()), row.value, KUID(), 0, false, false);
    }
    Apply();
}

void DlgExceptionWindow::OnElement(const std::string& id, int32_t code)
{
    if (id == "VW_R" && code == 1) {
        Close();
        return;
    }
    // An entry's value equals its row's position, so it can be passed on as a row number.
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST")))
        m_dialog->Select(list->GetSelectedValue(-1));
    m_dialog->OnChildEvent(id, code);
    // Once the logic is closed, the elements are left alone.
    if (!m_dialog->IsClosed())
        Apply();
}

void DlgExceptionWindow::Apply()
{
    if (IElement* list = Find("LIST"))
        list->SetVisible(m_dialog->IsListVisible());
    if (IElement* text = Find("TEXT")) {
        text->SetVisible(m_dialog->IsTextVisible());
        text->SetText(Zel::PString(m_dialog->GetText().c_str()));
    }
    if (IElement* more = Find("MORE"))
        more->SetDisabled(!m_dialog->IsMoreEnabled());
    if (IElement* back = Find("BACK"))
        back->SetDisabled(!m_dialog->IsBackEnabled());
}
