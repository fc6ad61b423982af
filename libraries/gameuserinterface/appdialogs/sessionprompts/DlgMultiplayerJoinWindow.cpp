/*
 * Puts the join dialog's logic on screen: the window owns a DlgMultiplayerJoin, passes itself as
 * host, and hands it clock ticks, element events and close requests. The logic answers by changing
 * its state, which Apply copies to the elements. Apply is skipped once the logic has closed,
 * except at the end of UpdateFrame, which applies each time.
 */
#include "sessionprompts/DlgMultiplayerJoinWindow.h"

#include "droplist/IDropList.h"
#include "static/IStatic.h"

DlgMultiplayerJoinWindow::DlgMultiplayerJoinWindow(UIWindowSystem* system, JoinDownloads& downloads,
                                                   DlgMultiplayerJoin::Callback callback,
                                                   const std::vector<std::string>& assetNames, Clock clock)
    : LayoutDialogWindow(system, "lyrMultiplayerJoin"), m_clock(std::move(clock))
{
    ReadLayout("Interface/MultiplayerJoinDlg.txt");
    m_join = std::make_unique<DlgMultiplayerJoin>(*this, downloads, std::move(callback));
    Show(0, kCloseButton);
    if (auto* caption = dynamic_cast<IStatic*>(Find("CAPT")))
        caption->SetWrap(true);
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        list->noSort = true;
        for (const std::string& name : assetNames)
            list->GetEntryList().AddEntry(Zel::PString(name.c_str()), 0, KUID(), 0, false, false);
    }
}

void DlgMultiplayerJoinWindow::UpdateFrame()
{
    LayoutDialogWindow::UpdateFrame();
    // A null clock reads as 0.0, which lets the first check through and holds back the later ones.
    m_join->CheckProgress(m_clock ? m_clock() : 0.0);
    Apply();
}

// m_join is read again after its Close, which may have run the callback, so the callback must not
// destroy this window.
void DlgMultiplayerJoinWindow::Close()
{
    // The dialog decides: while downloads run a close only stops them.
    if (!IsWindowClosed())
        m_join->Close();
    if (!m_join->IsClosed())
        Apply();
}

void DlgMultiplayerJoinWindow::OnElement(const std::string& id, int32_t code)
{
    if (id == "VW_R" && code == 1) {
        Close();
        return;
    }
    m_join->OnChildEvent(id, code);
    if (!m_join->IsClosed())
        Apply();
}

void DlgMultiplayerJoinWindow::Apply()
{
    const auto text = [this](const char* id, const std::string& key) {
        // An empty key means the logic has no text of its own yet, so the layout's stays.
        if (IElement* element = Find(id); element && !key.empty())
            element->SetText(Zel::PString(Localise(key).c_str()));
    };
    text("CAPT", m_join->GetCaption());
    text("DWNL", m_join->GetDownloadLabel());
    text("CNCL", m_join->GetCancelLabel());
    if (IElement* download = Find("DWNL"))
        download->SetDisabled(!m_join->IsDownloadEnabled());
    if (IElement* cancel = Find("CNCL"))
        cancel->SetDisabled(!m_join->IsCancelEnabled());
}
