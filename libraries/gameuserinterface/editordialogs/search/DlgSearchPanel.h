#pragma once

#include "search/SearchPanelFilters.h"
#include "search/SearchPickList.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class AssetIndex;

// What the search panel needs of the editor and the application besides the
// tool choice: the global clock, the list refresh, the current tab's asset,
// message boxes, the editor's commands and its ten camera bookmarks.
class SearchPanelServices : public SearchPanelAssets
{
public:
    enum class BookmarkOp
    {
        Go,
        Set,
        Clear
    };
    // Seconds on the global clock.
    virtual double Now() = 0;
    // The editor refreshes its asset lists (each through FindAssets).
    virtual void RefreshAssetLists() = 0;
    // The current tool tab's asset, the null KUID when it has none.
    virtual KUID GetCurrentTabAsset() = 0;
    // style 33: Yes and No (Yes answers OnReplaceConfirmed); 16: OK.
    virtual void ShowMessage(const std::string& text, int32_t style) = 0;
    virtual void RunEditorCommand(const char* command) = 0;
    virtual bool IsBookmarkSet(int32_t bookmark) = 0;
    // The editor saves its bookmarks after Set and Clear.
    virtual void Bookmark(int32_t bookmark, BookmarkOp op) = 0;
    // The editor's main layer takes the keyboard focus.
    virtual void FocusEditorLayer() = 0;
};

// The editor's asset search panel without its element window: the filter
// rows and keywords, the search and its deadlines, the rows' places while
// one is dragged, the saved filters, history and their prompts' answers, the
// pick list and the bookmark buttons. The window forwards its elements'
// events here and shows the state it reads back. UI thread only.
class DlgSearchPanel
{
public:
    static constexpr double kHistoryDelay = 20.0;
    static constexpr double kSearchDelay = 1.0;
    static constexpr float kFirstRowTop = 60.0f;
    static constexpr float kRowPitch = 30.0f;
    static constexpr float kRowHeight = 26.0f;
    static constexpr const char* kSearchCommand = "com_menu_search_panel";

    // Creates the default filters and fills the pick list from the settings.
    DlgSearchPanel(SearchPanelServices& services, SearchPanelEditor& editor, AssetIndex& index,
                   SearchPanelDayStart dayStart);
    // Writes the pick list back to the settings.
    ~DlgSearchPanel();
    DlgSearchPanel(const DlgSearchPanel&) = delete;
    DlgSearchPanel& operator=(const DlgSearchPanel&) = delete;

    // ---- the filter and the search ----
    const SearchPanelFilter& Filter() const { return m_filter; }
    bool HasActiveFilter() const { return m_filter.IsActive(); }
    // Appends the assets of the category the filter lets through.
    void FindAssets(const char* categoryPattern, std::vector<KUID>& out);
    // The history deadline now + 20 s, the search deadline now (immediate)
    // or now + 1 s; the title goes back to "$srch_title".
    void ScheduleSearch(bool immediate);
    // The per-frame check: the history first, then the list refresh.
    void Update();
    double HistoryDeadline() const { return m_historyDeadline; }
    double SearchDeadline() const { return m_searchDeadline; }
    const std::string& Title() const { return m_title; }

    // ---- what the boxes' events do ----
    void OnKeywordsChanged(const std::string& text);
    // Enter in the keywords box: search at once, and when the current tab
    // has no asset give it the first result the editor accepts.
    void OnKeywordsEntered();
    void AddFilterRow();
    // A new field resets the row's value (a choice field takes its default).
    void OnFilterTypeChanged(size_t row, int32_t field);
    void OnFilterValueChanged(size_t row, const std::string& value);
    void OnFilterValueEntered(size_t row);
    void RemoveFilterRow(size_t row);
    // The clear button: the filter goes to the history first (when new).
    void Clear();

    // ---- moving a row by its handle ----
    void StartRowDrag(size_t row);
    // The pointer's y relative to the panel.
    void DragRow(float pointerY);
    void DropRow();
    bool IsDragging() const { return m_dragged >= 0; }
    // The dragged row's index, -1 when none.
    int32_t DraggedRow() const { return m_dragged; }
    // Row tops in the pane as laid out now, in row order.
    std::vector<float> RowTops() const { return m_rowTops; }
    // How far the fixed elements below the rows are moved down.
    float FixedElementsOffset() const { return m_fixedOffset; }
    // The panel's wanted height: the pick list and its item area, 30 per row
    // (and one more while a row is dragged) and the fixed parts.
    float GetWantedHeight(float pickListHeight, float itemAreaHeight) const;
    // The window's height on a screen: the wanted height, at most the screen
    // less 100 (the pane then scrolls).
    float GetWindowHeight(float pickListHeight, float itemAreaHeight, float screenHeight) const;

    // ---- saved filters and history ----
    SearchPanelFilterStore& Store() { return m_store; }
    void OnSaveButton() { m_savePromptOpen = true; m_saveName.clear(); }
    bool IsSavePromptOpen() const { return m_savePromptOpen; }
    // The save prompt's answer: result 0 confirms the name, any other
    // closes the prompt.
    void OnSaveNameEntered(int32_t result, const std::string& name);
    void OnReplaceConfirmed();
    void LoadFilter(const std::string& key, bool fromHistory, const std::string& itemName);
    // The delete prompt's choice, by the filter's key.
    void OnDeleteChosen(const std::string& key);

    // ---- pick list and bookmarks ----
    SearchPickList& PickList() { return m_pickList; }
    bool ChooseAsset(const KUID& kuid);
    void OnPickListClicked();
    void OnAssetsDropped(const std::vector<KUID>& kuids);
    bool IsThumbnailView() const { return m_thumbnails; }
    std::vector<SearchPanelMenuItem> PickListMenu() const;
    // A click (button 1) or other-button click (2) on bookmark i: jumps to a
    // set bookmark on button 1, else opens its menu; true when a menu opened.
    bool OnBookmarkClicked(int32_t bookmark, int32_t button);
    std::vector<SearchPanelMenuItem> BookmarkMenu(int32_t bookmark) const;
    // A menu item's id: bookmark, pick-list and filter items (the bookmark
    // for bookmark items). An empty id is ignored.
    void OnMenuItem(const std::string& id, bool fromHistory, const std::string& itemName, int32_t bookmark);
    void UpdateBookmarkButtons();
    const std::array<bool, 10>& BookmarkButtons() const { return m_bookmarks; }
    // Keys: Backspace or Delete with the pick list focused remove its
    // selection; Escape in search mode runs the search toggle's command.
    // True when consumed.
    bool OnKey(int32_t key, bool pickListFocused);
    void SetSearchMode(bool on) { m_searchMode = on; }
    bool IsSearchMode() const { return m_searchMode; }

private:
    void LayOutRows();
    void ResetRow(SearchPanelRow& row, int32_t field);

    SearchPanelServices& m_services;
    SearchPanelEditor& m_editor;
    AssetIndex& m_index;
    SearchPanelDayStart m_dayStart;
    SearchPanelFilter m_filter;
    SearchPanelFilterStore m_store;
    SearchPickList m_pickList;
    std::string m_title;
    std::string m_saveName;
    std::vector<float> m_rowTops;
    std::array<bool, 10> m_bookmarks{};
    double m_historyDeadline = 0.0;
    double m_searchDeadline = 0.0;
    float m_fixedOffset = 0.0f;
    float m_draggedTop = 0.0f;
    int32_t m_dragged = -1;
    bool m_savePromptOpen = false;
    bool m_thumbnails = false;
    bool m_searchMode = false;
};
