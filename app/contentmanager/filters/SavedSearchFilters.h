#pragma once

#include "filters/SearchFilterDefinition.h"

#include <set>
#include <vector>

class CXMessageTarget;
class TagContainer;

// The user's saved search filters, kept in the user settings the asset
// database holds (section "saved-search-filters"):
//
//   filters { "0" { filter-name "..." data { "0" { f 13 s "$srch_boolean_true" } ... } } ... }
//
// Children of "filters" and of "data" are read by position, never by name, and
// renumbered from "0" on every save; a missing "f" reads as 0, a missing "s" as
// the empty text. The order key is not stored.
//
// The list is loaded on first use and seeded with eight built-in filters
// whenever it is empty after loading; the built-ins are written only once the
// list next changes. Values are stored language-neutral (see SearchFilterRow):
// a document written with localised boolean or category texts of the current
// language reads back as the keys.
//
// Main thread only; no lock. Every change is saved at once and announced as
// "SavedSearchFilters::modified" posted to each listener (delivered on a later
// turn of the message loop; a listener destroyed first never sees it).
class SavedSearchFilters
{
public:
    static constexpr const char* kSection = "saved-search-filters";
    static constexpr const char* kModifiedMessage = "SavedSearchFilters::modified";

    // The process-wide list.
    static SavedSearchFilters& Global();

    // Appends a copy of every saved filter; loads (and seeds) an empty list first.
    void GetFilters(std::vector<SearchFilterDefinition>& out);
    // Replaces the filter of the same name in place (no re-sort), or appends
    // and sorts the list; then saves and notifies. Works on the list in
    // memory: callers read it with GetFilters first.
    void AddOrReplace(const SearchFilterDefinition& filter);
    // Removes the first filter of the same name, keeping the others' order,
    // then saves and notifies; an absent name changes and sends nothing.
    void Delete(const SearchFilterDefinition& filter);

    void AddListener(CXMessageTarget* listener);
    void RemoveListener(CXMessageTarget* listener);
    void NotifyModified();

    void Load();
    void Save();
    void BuildDefaults();

    // The built-in filters in their order.
    static std::vector<SearchFilterDefinition> DefaultFilters();
    // The document of a list, and a list read from one.
    static TagContainer WriteDocument(const std::vector<SearchFilterDefinition>& filters);
    static void ReadDocument(const TagContainer& document, std::vector<SearchFilterDefinition>& out);

    // For tests: forget the list in memory (the stored section stays).
    void ForgetLoadedList() { m_filters.clear(); }

private:
    std::vector<SearchFilterDefinition> m_filters;
    std::set<CXMessageTarget*> m_listeners;
};
