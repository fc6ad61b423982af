#pragma once

#include <cstdint>
#include <vector>

#include "controls/UIEditTextControl.h"
#include "filters/UISearchFilter.h"
#include "owner/UICustomControl.h"
#include "views/UIPanorama.h"

class UIColumnView;
class UIDateTimeControl;
class UIDisclosureButton;
class UIIconControl;
class UIPopupMenuButton;
class UIPushButton;
class UIStaticTextControl;
struct UIColumnViewColumn;

// The panel's search box: an edit box whose "UIEditTextControl::text-changed"
// becomes "UISearchField::value-changed".
class UISearchField : public UIEditTextControl
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override;
};

// One condition row of a custom filter: a choice of the header's filterable
// columns, a value editor chosen by the column's filter kind ("null" none,
// "list" a drop-down of its choices, "date" a date picker, anything else an
// edit box), and add and remove icons. It reports "UISearchFilterPanelRow::add",
// "::delete" and "::changed" to its panel.
class UISearchFilterPanelRow : public UIPanorama
{
public:
    static constexpr int32_t kTextLimit = 8388608;

    UISearchFilterPanelRow();
    ~UISearchFilterPanelRow() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Close() override;
    // Opens the row; successive rows start on successive columns.
    virtual void BuildRow(const std::vector<UISearchFilterPanelRow*>& rows, UIColumnView* header);

    // The chosen filterable column's id, or -1.
    int32_t GetConditionField();
    CXString GetConditionValue();
    void SetConditionField(int32_t columnId);
    // "today" and "now" for a date, otherwise milliseconds in decimal.
    void SetConditionValue(const CXString& text);

    UIPopupMenuButton* GetFieldChoice() const { return m_fieldChoice; }
    UIEditTextControl* GetTextValue() const { return m_textValue; }
    UIPopupMenuButton* GetListValue() const { return m_listValue; }
    UIDateTimeControl* GetDateValue() const { return m_dateValue; }
    UIIconControl* GetAddIcon() const { return m_addIcon; }
    UIIconControl* GetRemoveIcon() const { return m_removeIcon; }

    // Midnight (local time) at the start of the day of the moment.
    static int64_t StartOfDayMillis(int64_t millis);

private:
    // The filterable columns of the header, in order.
    std::vector<const UIColumnViewColumn*> FilterableColumns() const;
    const UIColumnViewColumn* ChosenColumn();
    void RebuildValueEditor();
    void CloseValueEditors();

    UIColumnView* m_header = nullptr;
    UIPopupMenuButton* m_fieldChoice = nullptr;
    UIEditTextControl* m_textValue = nullptr;
    UIPopupMenuButton* m_listValue = nullptr;
    UIDateTimeControl* m_dateValue = nullptr;
    UIIconControl* m_addIcon = nullptr;
    UIIconControl* m_removeIcon = nullptr;
};

// The filter bar above a list: a choice of filter (0 "Unfiltered", 1 to n the
// saved filters, n + 1 "Custom…", then, with saving enabled and n > 0, "-" and
// "Edit Filters…"), a free-text search field and, for a custom filter, a stack
// of condition rows on the columns of the list's header. Every change of what
// GetCurrentFilter describes is announced as "search-filter-changed"; a change
// of GetPanelHeight as "search-filter-layout-changed". Saving asks for a title
// and sends "search-filter-save" (the title its first parameter); "Edit
// Filters…" sends "edit-search-filters"; choosing "Custom…" sends
// "configure-custom-search-filter", and when nobody handles it the panel adds
// one empty row. Main thread only.
class UISearchFilterPanel : public UICustomControl
{
public:
    static constexpr int32_t kBarHeight = 28;
    static constexpr int32_t kRowHeight = 30;

    UISearchFilterPanel();
    ~UISearchFilterPanel() override;

    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Close() override;
    void FrameChanged() override;
    virtual void BuildPanel(UIColumnView* header, bool searchFieldEnabled);
    virtual void RebuildFilterMenu();

    void AddSavedFilter(const UISearchFilter& filter);
    void ClearSavedFilters();
    void SetSavingEnabled(bool enabled);
    // The index is clamped into [0, n + 1].
    void SelectFilter(int32_t index);
    bool SelectFilterByName(const CXString& name);
    void ApplyFilter(const UISearchFilter& filter);
    // With a search column id of 0 or more, the search text is one more condition.
    UISearchFilter GetCurrentFilter(int32_t searchColumnId);
    int32_t GetPanelHeight() const;

    int32_t GetCurrentChoice() const { return m_currentChoice; }
    int32_t GetEditItem() const { return m_editItem; }
    const std::vector<UISearchFilterPanelRow*>& GetRows() const { return m_rows; }
    UIDisclosureButton* GetDisclosureButton() const { return m_disclosure; }
    UIStaticTextControl* GetLabel() const { return m_label; }
    UIPopupMenuButton* GetFilterChoice() const { return m_filterChoice; }
    UISearchField* GetSearchField() const { return m_searchField; }
    UIPushButton* GetSaveButton() const { return m_saveButton; }

private:
    int32_t SavedCount() const { return static_cast<int32_t>(m_savedFilters.size()); }
    void SwitchToCustom();
    void CloseRows();
    void SetRowsFrom(const UISearchFilter& filter);
    UISearchFilterPanelRow* AddRowAfter(UISearchFilterPanelRow* after);
    void RemoveRow(UISearchFilterPanelRow* row);
    UISearchFilterPanelRow* RowOf(const CXMessage& message) const;
    void Changed();

    UIDisclosureButton* m_disclosure = nullptr;
    UIStaticTextControl* m_label = nullptr;
    UIPopupMenuButton* m_filterChoice = nullptr;
    UISearchField* m_searchField = nullptr;
    UIPushButton* m_saveButton = nullptr;
    std::vector<UISearchFilterPanelRow*> m_rows;
    UIColumnView* m_header = nullptr;
    bool m_savingEnabled = false;
    int32_t m_currentChoice = -1;
    int32_t m_editItem = -1;
    bool m_searchFieldEnabled = true;
    std::vector<UISearchFilter> m_savedFilters;
};
