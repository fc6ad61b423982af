/*
 * Builds the warning prompt's rows and shows them in a layout window. The window passes its
 * overlay presses to the prompt object, which decides between continuing and cancelling, then
 * closes the window through its DialogHost reference. The prompt's closed flag is what makes later
 * presses and closes do nothing.
 */
#include "AppDlgPromptAssets.h"

#include "droplist/IDropList.h"
#include "static/IStatic.h"
#include "text/CXString.h"

#include <utility>

DlgPromptAssets::DlgPromptAssets(DialogHost& host, const std::string& message, const KUIDSet& assets,
                                 const KUID& savedGame, Callback onContinue, const NameLookup& names)
    : m_host(host), m_savedGame(savedGame), m_onContinue(std::move(onContinue)), m_caption(message),
      m_title(host.Localise("$generic_results_warning"))
{
    for (const KUID& kuid : assets) {
        std::string name = names ? names(kuid) : std::string();
        // A missing lookup and an asset without a name end the same way, so each asset still gets
        // a row.
        if (name.empty())
            name = m_host.Localise("$cm_unknown");
        const CXString text = kuid.ToStringWithPrefix("");
        m_rows.push_back(std::string(text.Text() ? text.Text() : "") + ", " + name);
    }
}

void DlgPromptAssets::OnChildEvent(const std::string& id, int32_t code)
{
    if (m_closed || code != 1)
        return;
    if (id == "L_WV") {
        // Closing first would let a callback that opens another prompt
        // find this one still open; the callback runs before the close.
        Callback run = m_onContinue;
        if (run)
            run(*this);
        // If the callback has already closed the prompt it was handed, this returns at once and
        // the host is not asked twice.
        Close();
    } else if (id == "R_WV") {
        Close();
    }
}

void DlgPromptAssets::Close()
{
    if (m_closed)
        return;
    // Set before the host is called, so a close that comes back here during CloseWindow stops at
    // the check above.
    m_closed = true;
    m_host.CloseWindow();
}

DlgPromptAssetsWindow::DlgPromptAssetsWindow(UIWindowSystem* system, const std::string& message,
                                             const KUIDSet& assets, const KUID& savedGame,
                                             DlgPromptAssets::Callback onContinue,
                                             const DlgPromptAssets::NameLookup& names, std::function<void()> onClosed)
    : LayoutDialogWindow(system, "DlgPromptAssets"), m_onClosed(std::move(onClosed))
{
    // Made first because OnElement, OnOutsideClose and the filling below use m_prompt without a
    // null check.
    m_prompt = std::make_unique<DlgPromptAssets>(*this, message, assets, savedGame, std::move(onContinue), names);
    ReadLayout("Interface/DlgAssetPrompt.txt");
    Show(DlgPromptAssets::kLeftOverlay, DlgPromptAssets::kRightOverlay);
    SetTitle(m_prompt->GetTitle());
    if (auto* caption = dynamic_cast<IStatic*>(Find("CAPT"))) {
        caption->SetWrap(true);
        caption->SetText(Zel::PString(m_prompt->GetCaption().c_str()));
    }
    if (auto* list = dynamic_cast<IDropList*>(Find("LIST"))) {
        // The rows stay in the set's order; the list keeps to the bottom and
        // right edges as the window's size changes.
        list->noSort = true;
        list->SetAnchors(list->AnchorLeft(), true, list->AnchorTop(), true);
        for (const std::string& row : m_prompt->GetRows())
            list->GetEntryList().AddEntry(Zel::PString(row.c_str()), 0, KUID(), 0, false, false);
    }
}

DlgPromptAssetsWindow::~DlgPromptAssetsWindow()
{
    // An empty onClosed, the default, tests false and is skipped.
    if (std::function<void()> closed = std::move(m_onClosed))
        closed();
}

void DlgPromptAssetsWindow::OnElement(const std::string& id, int32_t code)
{
    if (id == "VW_L")
        m_prompt->OnChildEvent("L_WV", code);
    else if (id == "VW_R")
        m_prompt->OnChildEvent("R_WV", code);
}

void DlgPromptAssetsWindow::OnOutsideClose()
{
    // Going through the prompt sets its closed flag, so a press arriving afterwards cannot run the
    // continue callback.
    m_prompt->Close();
}
