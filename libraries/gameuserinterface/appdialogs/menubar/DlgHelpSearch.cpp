/*
 * Holds the help search text and runs the search. Offered text replaces the field until a typing
 * event sets m_userTyped, which then blocks further offers.
 */
#include "menubar/DlgHelpSearch.h"

#include "menubar/HelpAddress.h"

void DlgHelpSearch::SetSearchText(const std::string& text)
{
    if (m_userTyped)
        return;
    m_text = text;
    m_userTyped = false;
}

void DlgHelpSearch::Type(const std::string& text)
{
    m_text = text;
    OnChildEvent("EDIT", 108);
}

void DlgHelpSearch::OnChildEvent(const std::string& id, int32_t code)
{
    if (id == "SRCH" && (code == 1 || code == 2))
        Search();
    else if (id == "EDIT" && code == 109)
        Search();
    else if (id == "EDIT" && code == 108)
        m_userTyped = true;
}

void DlgHelpSearch::Search()
{
    const std::string words = HelpAddress::JoinSearchWords(m_text);
    if (!words.empty() && m_services.shellOpen)
        m_services.shellOpen(HelpAddress::HelpPage(words));
    // Runs for an empty text too, and last, because in the menu bar it closes the search window.
    if (m_services.endHelpMode)
        m_services.endHelpMode();
}
