#include "AppDlgPromptAssets.h"

#include "text/CXString.h"

#include <utility>

DlgPromptAssets::DlgPromptAssets(DialogHost& host, const std::string& message, const KUIDSet& assets,
                                 const KUID& savedGame, Callback onContinue, const NameLookup& names)
    : m_host(host), m_savedGame(savedGame), m_onContinue(std::move(onContinue)), m_caption(message),
      m_title(host.Localise("$generic_results_warning"))
{
    for (const KUID& kuid : assets) {
        std::string name = names ? names(kuid) : std::string();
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
        Close();
    } else if (id == "R_WV") {
        Close();
    }
}

void DlgPromptAssets::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_host.CloseWindow();
}
