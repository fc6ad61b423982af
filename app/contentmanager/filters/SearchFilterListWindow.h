#pragma once

#include "filters/SearchFilterDefinition.h"

#include "toplevel/UIWindow.h"
#include "views/UITreeView.h"

#include <set>
#include <string>
#include <vector>

// One row per saved filter, by name; type-to-select finds a filter by the
// longest leading part of the typed text that its name contains.
class SearchFilterList : public UITreeView
{
public:
    void AddFilter(const SearchFilterDefinition& filter);
    // The selected rows' filters, ordered by order key, then name.
    std::set<SearchFilterDefinition> GetSelected() const;
    void Clear();
    const std::vector<SearchFilterDefinition>& Filters() const { return m_filters; }

    // The length of the longest leading part of the typed text that occurs
    // in the name, ASCII case-insensitive (0 for an empty name).
    static int32_t MatchScore(const std::string& name, const std::string& typed);
    int32_t MatchTypeAhead(int32_t row, const std::string& text) override;

private:
    std::vector<SearchFilterDefinition> m_filters;
};

// The window in which saved filters are reviewed and deleted. It follows
// every change of the saved list; several changes in one turn of the message
// loop are folded into one refresh.
class SearchFilterListWindow : public UIWindow
{
public:
    SearchFilterListWindow();
    ~SearchFilterListWindow() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Refresh();

    SearchFilterList* List() const { return m_list; }
    int32_t RefreshCount() const { return m_refreshes; }

private:
    SearchFilterList* m_list = nullptr;
    bool m_refreshPending = true;
    bool m_listening = false;
    // Once opened, the list is a child: closing the window deletes it.
    bool m_listInTree = false;
    int32_t m_refreshes = 0;
};
