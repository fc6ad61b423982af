/*
 * Shows the restriction prompt's state in a layout window. The constructor builds the logic first,
 * since its mode decides whether a layout is read at all. Element events then go to the logic, and
 * Apply copies the resulting texts, rows and visibility back until the prompt closes.
 */
#include "sessionprompts/DlgPromptRevertWindow.h"

#include "droplist/IDropList.h"
#include "static/IStatic.h"

#include <cmath>

DlgPromptRevertWindow::DlgPromptRevertWindow(UIWindowSystem* system, DlgPromptRevert::Callback callback,
                                             std::vector<KUID> restricted, uint32_t mode,
                                             DlgPromptRevert::AssetLookup lookup)
    : LayoutDialogWindow(system, "dialogs/DlgPromptRevert")
{
    m_prompt = std::make_unique<DlgPromptRevert>(*this, std::move(callback), std::move(restricted), mode,
                                                 std::move(lookup));
    // With mode 2 or above the constructor stops here: no layout is read, but m_prompt exists, so
    // GetPrompt stays valid.
    if (!m_prompt->HasLayer())
        return;
    ReadLayout("Interface/DlgPromptRevert.txt");
    Show(0, 0);
    if (auto* caption = dynamic_cast<IStatic*>(Find("CAPT")))
        caption->SetWrap(true);
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST")))
        list->noSort = true;
    const float height = Height();
    const float wanted = m_prompt->WindowHeight(height);
    // Mode 1 returns the height it was given, so the exact comparison holds and the layout's size
    // is kept.
    if (wanted != height)
        SetSize(std::floor(Width()), wanted);
    Apply();
}

void DlgPromptRevertWindow::OnElement(const std::string& id, int32_t code)
{
    m_prompt->OnChildEvent(id, code);
    if (!m_prompt->IsClosed())
        Apply();
}

void DlgPromptRevertWindow::OnOutsideClose()
{
    // m_cancelled starts true and only "CONF" clears it, so closing from outside reports a cancel.
    m_prompt->Close();
}

void DlgPromptRevertWindow::Apply()
{
    const auto text = [this](const char* id, const std::string& key) {
        if (IElement* element = Find(id); element && !key.empty())
            element->SetText(Zel::PString(Localise(key).c_str()));
    };
    text("CAPT", m_prompt->GetCaption());
    text("CNCL", m_prompt->GetCancelLabel());
    text("DTLS", m_prompt->GetDetailsLabel());
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        const std::vector<std::string>& rows = m_prompt->GetRows();
        // m_rowsShown remembers how many rows the list already has: after three are added, hiding
        // and showing the details adds none again.
        for (; m_rowsShown < rows.size(); ++m_rowsShown)
            list->GetEntryList().AddEntry(Zel::PString(rows[m_rowsShown].c_str()), 0, KUID(), 0, false, false);
        list->SetVisible(m_prompt->IsListVisible());
    }
    if (IElement* confirm = Find("CONF"))
        confirm->SetVisible(m_prompt->IsConfirmVisible());
    if (IElement* cancel = Find("CNCL"))
        cancel->SetVisible(m_prompt->IsCancelVisible());
}
