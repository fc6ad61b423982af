#pragma once

#include "filters/SearchFilterDefinition.h"
#include "filters/UISearchFilterPanel.h"

#include <memory>
#include <vector>

class KOBFilterElementGroup;
class UIColumnView;

// The content manager's filter bar: the toolkit's search filter panel over
// the asset search fields (one column per field, its value editor by the
// field's kind), the user's saved filters as presets, and the conversion of
// what it shows (preset or custom rows, then the quick-search text as a
// keyword condition) into an asset filter. Registered with the saved filters
// while open, so a filter saved anywhere shows up here a turn later.
// Main thread only.
class ContentSearchPanel : public UISearchFilterPanel
{
public:
    static constexpr int32_t kQuickSearchField = 11;

    ContentSearchPanel();
    ~ContentSearchPanel() override;

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    // The base's menu, with the content manager's texts for its own items.
    void RebuildFilterMenu() override;

    // The current filter: every asset when nothing narrows it.
    std::unique_ptr<KOBFilterElementGroup> BuildFilter();
    // The rows of the current state, the quick-search row last when asked.
    std::vector<SearchFilterRow> CurrentRows(bool withQuickSearch);
    // The group's direct members as custom rows.
    void SetRowsFromFilter(const KOBFilterElementGroup& group);
    // Shows a definition: the preset of its name, else its rows as custom rows.
    void ApplyDefinition(const SearchFilterDefinition& definition);
    // Reloads the presets, keeping what is shown.
    void RefreshPresets();

    UIColumnView* FieldSet() const { return m_fieldSet.get(); }
    const std::vector<SearchFilterDefinition>& Presets() const { return m_presets; }

    // The field set's columns: one per search field in id order.
    static std::vector<struct UIColumnViewColumn> FieldColumns();

private:
    std::unique_ptr<UIColumnView> m_fieldSet;
    std::vector<SearchFilterDefinition> m_presets;
    bool m_listening = false;
};
