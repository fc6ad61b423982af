#pragma once

#include "restrictions/KOBAssetInfo.h"
#include "tasks/CXTask.h"
#include "toplevel/UIWindow.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class ContentSearchPanel;
class HolvarContentList;
class HolvarContentListQuery;
class UICageStaticText;
class UIEditTextControl;

// The content manager window: the search panel (presets, filter rows and the
// quick-search field), the list of the assets its filter matches and a
// status line with their count. Every change of the filter starts a query
// on its own thread; the window's step takes its rows when it is done (one
// query at a time, the latest filter wins).
class HolvarContentWindow : public UIWindow, public CXTask
{
public:
    HolvarContentWindow();
    ~HolvarContentWindow() override;

    // Opens and shows a new content manager window.
    static HolvarContentWindow* OpenNew();
    // Closes every open content manager window (at shutdown).
    static void CloseAll();

    void Open() override;
    void Close() override;
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    void Step() override;

    // Puts the text into the panel's quick-search field and queries again.
    void SetQuickSearch(const CXString& text);
    // Starts a query for the current filter (after the running one).
    void Requery();
    bool IsQuerying() const;
    HolvarContentList* List() const { return m_list; }
    UIEditTextControl* QuickSearch() const;
    ContentSearchPanel* SearchPanel() const { return m_panel; }
    const std::string& StatusText() const { return m_status; }
    // The records of the selected rows, in row order.
    std::vector<KOBAssetInfo> SelectedRecords() const;

private:
    void StartQuery();
    // Places the panes under the panel's current height.
    void LayoutPanes();

    ContentSearchPanel* m_panel = nullptr;
    HolvarContentList* m_list = nullptr;
    UICageStaticText* m_statusLine = nullptr;
    std::unique_ptr<HolvarContentListQuery> m_query;
    bool m_requeryPending = false;
    uint64_t m_seenJobs = 0;
    CXString m_quickText;
    std::string m_status;

    // Main thread only.
    static std::set<HolvarContentWindow*>& Open_();
};
