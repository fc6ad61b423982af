#pragma once

#include "restrictions/KOBAssetInfo.h"
#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class ContentSearchPanel;
class KOBFilterElementGroup;
class KUIDSet;
class HolvarContentList;
class UICageStaticText;
class UIColumnView;
class UIEditTextControl;
class UIPanorama;
class UIProgressSpinner;
class UIScrollBar;
class UIScrollFrame;

// The content manager window: the search panel (presets, filter rows and the
// quick-search field), the list of the assets its filter matches under its
// column header in a scroll frame, a spinner while a query runs and a
// status line with the selection and the count. Every change of the filter
// goes to the list, whose query thread runs one query at a time (the latest
// filter wins); the window's step starts the list's queries and takes in
// their rows, and the list's "begin-refresh" and "end-refresh" show and hide
// the spinner. The window's
// bounds and the header's layout are kept in the application settings
// under "HolvarContentWindow" and "HolvarContentWindow::UIColumnView".
class HolvarContentWindow : public UIWindow, public CXTask
{
public:
    // How often the asset count is compared while nothing is being queried.
    static constexpr int64_t kCountCheckMillis = 1000;
    HolvarContentWindow();
    ~HolvarContentWindow() override;

    // Opens and shows a new content manager window.
    static HolvarContentWindow* OpenNew();
    // Closes every open content manager window (at shutdown).
    static void CloseAll();

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void FrameChanged() override;
    void Step() override;

    // Puts the text into the panel's quick-search field and queries again.
    void SetQuickSearch(const CXString& text);
    // Lists exactly these assets (none for an empty set): one asset-id row
    // in the search panel, which the next query uses.
    void ShowAssets(const KUIDSet& assets);
    // The filter's direct members become the search panel's rows; the list
    // follows on the next query.
    void SetFilter(std::unique_ptr<KOBFilterElementGroup> filter);
    // The open content windows, in no particular order.
    static std::vector<HolvarContentWindow*> OpenWindows();
    // Gives the list the panel's current filter: a query for it follows
    // (after the running one).
    void Requery();
    bool IsQuerying() const;
    HolvarContentList* List() const { return m_list; }
    UIColumnView* ColumnHeader() const { return m_header; }
    UIScrollFrame* ScrollFrame() const { return m_frame; }
    UIProgressSpinner* Spinner() const { return m_spinner; }
    UIScrollBar* HorizontalScrollBar() const { return m_sideBar; }
    // The status text from the counts: S selected, N shown of T in the database.
    static std::string StatusLine(int64_t selected, int64_t shown, int64_t total);
    void UpdateStatusLine();
    // The columns the header starts with.
    static std::vector<struct UIColumnViewColumn> DefaultColumns();
    UIEditTextControl* QuickSearch() const;
    ContentSearchPanel* SearchPanel() const { return m_panel; }
    const std::string& StatusText() const { return m_status; }
    // The records of the selected rows, in row order.
    std::vector<KOBAssetInfo> SelectedRecords() const;

private:
    // Places the panes under the panel's current height.
    void LayoutPanes();
    // The list took in a query's rows.
    void ListRefreshed();

    ContentSearchPanel* m_panel = nullptr;
    UIElement* m_border = nullptr;
    UIScrollFrame* m_frame = nullptr;
    UIPanorama* m_canvas = nullptr;
    UIScrollBar* m_scrollBar = nullptr;
    UIScrollBar* m_sideBar = nullptr;
    UIColumnView* m_header = nullptr;
    HolvarContentList* m_list = nullptr;
    UIProgressSpinner* m_spinner = nullptr;
    UICageStaticText* m_statusLine = nullptr;
    uint64_t m_seenJobs = 0;
    // The database's asset count when the last query started, and when it
    // was last compared.
    uint64_t m_queriedCount = 0;
    int64_t m_countCheckedAt = 0;
    // When the running query started and how long the last one took.
    int64_t m_queryStartedAt = 0;
    int64_t m_lastQueryMillis = 0;
    CXString m_quickText;
    std::string m_status;

    // Main thread only.
    static std::set<HolvarContentWindow*>& Open_();
};
