/*
 * Shows the saved search filters as rows and lets the user delete the selected ones. Row i stands
 * for entry i of the list's filter vector, so both are cleared and refilled together. Opening the
 * window registers it as a listener of the saved list; a change then arrives as a message, which
 * posts one check to the window itself, and the check rebuilds the rows. Deleting goes to the
 * saved list only, and the rows follow through that same path.
 */
#include "filters/SearchFilterListWindow.h"

#include "filters/SavedSearchFilters.h"

#include "shell/CXMenu.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    // Going through unsigned char keeps bytes above 127 from reaching std::tolower as negative
    // values, which it does not accept.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

void SearchFilterList::AddFilter(const SearchFilterDefinition& filter)
{
    m_filters.push_back(filter);
    InsertRow(GetRowCount(), 0, filter.DisplayName(), uint64_t(m_filters.size() - 1), false);
}

std::set<SearchFilterDefinition> SearchFilterList::GetSelected() const
{
    // The set holds copies, so the caller may change the saved list while walking it.
    std::set<SearchFilterDefinition> out;
    for (int32_t i = 0; i < GetRowCount() && size_t(i) < m_filters.size(); ++i) {
        if (IsRowSelected(i))
            out.insert(m_filters[size_t(i)]);
    }
    return out;
}

void SearchFilterList::Clear()
{
    RemoveAllRows();
    m_filters.clear();
}

int32_t SearchFilterList::MatchScore(const std::string& name, const std::string& typed)
{
    if (name.empty())
        return 0;
    const std::string haystack = Lower(name);
    const std::string needle = Lower(typed);
    // Shortens the typed text from its end until it occurs: "engx" against "Steam Engine" fails at
    // length 4 and scores 3 with "eng".
    for (size_t length = needle.size(); length > 0; --length) {
        if (haystack.find(needle.substr(0, length)) != std::string::npos)
            return int32_t(length);
    }
    return 0;
}

int32_t SearchFilterList::MatchTypeAhead(int32_t row, const std::string& text)
{
    if (row < 0 || size_t(row) >= m_filters.size())
        return 0;
    return MatchScore(std::string(m_filters[size_t(row)].DisplayName().View()), text);
}

SearchFilterListWindow::SearchFilterListWindow() : m_list(new SearchFilterList()) {}

SearchFilterListWindow::~SearchFilterListWindow()
{
    if (m_listening)
        SavedSearchFilters::Global().RemoveListener(this);
    // A window that was never opened never gave its list to the element tree;
    // an opened one's list went with its children when it closed.
    if (!m_listInTree)
        delete m_list;
}

void SearchFilterListWindow::Open()
{
    UIWindow::Open();
    m_list->Open();
    AddChild(m_list);
    m_listInTree = true;
    m_list->SetAnchors(0, 0, 0, 0, 2, 2);
    // Listening starts before the first Refresh, so no change can fall between the two unseen.
    SavedSearchFilters::Global().AddListener(this);
    m_listening = true;
    Refresh();
    m_list->Focus();
}

void SearchFilterListWindow::Close()
{
    if (m_listening) {
        SavedSearchFilters::Global().RemoveListener(this);
        m_listening = false;
    }
    UIWindow::Close();
}

void SearchFilterListWindow::Refresh()
{
    m_refreshPending = false;
    ++m_refreshes;
    std::vector<SearchFilterDefinition> filters;
    SavedSearchFilters::Global().GetFilters(filters);
    m_list->BeginUpdate();
    m_list->Clear();
    for (const SearchFilterDefinition& filter : filters)
        m_list->AddFilter(filter);
    m_list->EndUpdate();
}

void SearchFilterListWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is(SavedSearchFilters::kModifiedMessage)) {
        // The first change sets the flag and posts; further ones find it set, so three changes in
        // a row give one rebuild.
        if (!m_refreshPending) {
            m_refreshPending = true;
            CXMessagePostTask::Get().PostNow(this, "check-filter-list");
        }
        result = CXResultOK;
        return;
    }
    if (message.Is("check-filter-list")) {
        // A Refresh that ran since the post has cleared the flag, and then nothing is left to do.
        if (m_refreshPending)
            Refresh();
        result = CXResultOK;
        return;
    }
    if (message.Is("prepare-contextual-menu")) {
        if (const CXMenuMessage* menu = CXMenuMessage::From(message); menu && menu->menu &&
                                                                      m_list->CountSelectedRows() > 0)
            menu->menu->AddItem(CXString("Delete Filter"), CXString("delete-selected-filter"));
        result = CXResultOK;
        return;
    }
    if (message.Is("delete-selected-filter")) {
        for (const SearchFilterDefinition& filter : m_list->GetSelected())
            SavedSearchFilters::Global().Delete(filter);
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}
