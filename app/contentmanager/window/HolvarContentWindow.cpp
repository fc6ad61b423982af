/*
 * Runs the main asset list window as a task on the main task host. A change in the search panel
 * leads to Requery, which hands the list a new filter; Step then collects finished results and
 * starts the next query when the list wants one. The list answers with begin-refresh and
 * end-refresh messages, which drive the spinner, the query timing and the status line. Step also
 * watches the job and asset counts, so the list follows changes made elsewhere. The constructor
 * enters the window in a shared set, Open attaches the task once the controls exist, and Close
 * detaches it.
 */
#include "window/HolvarContentWindow.h"

#include <algorithm>

#include "filters/ContentFilterBuilder.h"
#include "list/HolvarContentCommands.h"
#include "list/HolvarContentList.h"
#include "results/ResultsLogWindow.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskGenThumbnails.h"
#include "thumbnails/HolvarContentImages.h"
#include "window/AssetDetailsWindow.h"
#include "window/ContentSearchPanel.h"
#include "window/KOBTaskGenThumbnailsOptionsPrompt.h"

#include "controls/UIEditTextControl.h"
#include "controls/UISimpleControls.h"
#include "datanode/DNMemoryValue.h"
#include "dbtasks/KOBDatabaseStatus.h"
#include "draw/CageGraf.h"
#include "owner/UICustomControl.h"
#include "scroll/UIScrollBar.h"
#include "settings/CXApplicationSettings.h"
#include "views/UIColumnView.h"
#include "views/UIPanorama.h"
#include "views/UIScrollFrame.h"
#include "kuid/KUIDGenerator.h"
#include "shell/CXMenu.h"
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementGroup.h"
#include "labels/UICageStaticText.h"
#include "log/ZelLogChannel.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXTaskHost.h"
#include "time/CXTime.h"

namespace {

std::string Localised(const char* key)
{
    return std::string(InterfaceTextDB::GetString(key, true).TextOrEmpty());
}

void ReplaceField(std::string& text, const std::string& field, int64_t value)
{
    const std::string number = std::to_string(value);
    // Replaces each occurrence and goes on behind the inserted digits. A text without the field is
    // left as it is.
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + number.size()))
        text.replace(at, field.size(), number);
}

// The frame around the list: white inside, a light grey outline.
class ContentBorderFrame : public UICustomControl
{
public:
    void Paint(CageGraf& graf) override
    {
        const int32_t w = GetWidth();
        const int32_t h = GetHeight();
        graf.FillRect(CageRect::Make(1, 1, w - 1, h - 1), CXColor{1.0f, 1.0f, 1.0f, 1.0f});
        graf.FrameRect(CageRect::Make(0, 0, w - 1, h - 1), CXColor{0.8f, 0.8f, 0.8f, 1.0f});
    }
};

// Start values for one list column, which DefaultColumns copies into the toolkit's column type.
struct ColumnRow
{
    int32_t id;
    int32_t width;
    int32_t maximum;
    bool visible;
};

// The array has one place per column id: a missing row would be filled with zeros and become a
// hidden column of id 0 and width 0, and an extra row would not compile. The three visible columns
// take 320 + 300 + 200 = 820 units, more than the 700 of the default placement, which is why the
// list needs its sideways bar.
constexpr ColumnRow kColumns[HolvarContentListSearchInfo::kColumnCount] = {
    {HolvarContentListSearchInfo::kName, 320, 4000, true},
    {HolvarContentListSearchInfo::kStatus, 300, 500, true},
    {HolvarContentListSearchInfo::kAssetId, 200, 200, true},
    {HolvarContentListSearchInfo::kAuthor, 300, 500, false},
    {HolvarContentListSearchInfo::kFileSize, 200, 200, false},
    {HolvarContentListSearchInfo::kModified, 200, 200, false},
    {HolvarContentListSearchInfo::kInstalled, 200, 200, false},
    {HolvarContentListSearchInfo::kUploaded, 200, 200, false},
    {HolvarContentListSearchInfo::kBuild, 200, 200, false},
    {HolvarContentListSearchInfo::kType, 300, 500, false},
};

} // namespace

HolvarContentWindow::HolvarContentWindow() : CXTask("HolvarContentWindow")
{
    // Registered on construction, so OpenWindows and CloseAll already see the window before Open
    // has run.
    Open_().insert(this);
}

HolvarContentWindow::~HolvarContentWindow()
{
    Open_().erase(this);
    // Detached here as well, for a window deleted without Close. The host must not step an object
    // that no longer exists.
    CXMainTaskHost().Detach(this);
}

HolvarContentWindow* HolvarContentWindow::OpenNew()
{
    auto* window = new HolvarContentWindow();
    window->Open();
    window->SetVisible(true);
    // The progress of jobs already running stays in sight over the list.
    ResultsLogWindow::BringAllToFront();
    return window;
}

std::set<HolvarContentWindow*>& HolvarContentWindow::Open_()
{
    // Made once and never deleted, so windows destroyed during program exit can still remove
    // themselves.
    static std::set<HolvarContentWindow*>* windows = new std::set<HolvarContentWindow*>();
    return *windows;
}

std::vector<HolvarContentWindow*> HolvarContentWindow::OpenWindows()
{
    // A copy the caller can keep while windows come and go. The set is ordered by pointer, so the
    // order says nothing about which window was opened first.
    return std::vector<HolvarContentWindow*>(Open_().begin(), Open_().end());
}

void HolvarContentWindow::ShowAssets(const KUIDSet& assets)
{
    KUIDSet shown = assets;
    // An empty set would be no row, which lists everything: the null KUID
    // is a row that matches nothing.
    if (shown.IsEmpty())
        shown.Insert(KUID::Null());
    auto group = std::make_unique<KOBFilterElementGroup>();
    group->Add(new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, shown));
    SetFilter(std::move(group));
}

void HolvarContentWindow::SetFilter(std::unique_ptr<KOBFilterElementGroup> filter)
{
    // The filter doesn't go to the list directly. The panel takes it as rows and Requery reads
    // them back, so the bar and the list agree. With a null filter the panel is left alone and its
    // present filter is queried again.
    if (m_panel && filter)
        m_panel->SetRowsFromFilter(*filter);
    Requery();
}

void HolvarContentWindow::CloseAll()
{
    // Copied because a window that is destroyed erases itself from the set, which would invalidate
    // the loop's iterator.
    const std::set<HolvarContentWindow*> windows = Open_();
    for (HolvarContentWindow* window : windows)
        window->RaiseMessage("ForceClose");
}

void HolvarContentWindow::Open()
{
    UIWindow::Open();
    SetText(CXString(Localised("$holvarcontent_apptitle").c_str()));
    SetResizable(true);

    m_border = new ContentBorderFrame();
    m_border->Open();
    AddChild(m_border);
    m_frame = new UIScrollFrame();
    m_frame->Open();
    AddChild(m_frame);
    m_canvas = new UIPanorama();
    m_canvas->Open();
    // The canvas's extent follows the list alone.
    m_canvas->SetIncludeVisibleArea(false);
    m_frame->AddChild(m_canvas);
    m_scrollBar = new UIScrollBar(0);
    m_scrollBar->Open();
    m_frame->AddChild(m_scrollBar);
    // The columns are wider than the default window: they scroll sideways.
    m_sideBar = new UIScrollBar(1);
    m_sideBar->Open();
    m_frame->AddChild(m_sideBar);
    m_list = new HolvarContentList();
    m_list->Open();
    m_canvas->AddChild(m_list);
    m_list->RegisterDropTarget();
    m_list->Focus();

    // The vertical ranges are chained through the scroll bar, so canvas, bar and list share one
    // position. Without the second link the list would not follow the bar.
    CXLinkedRange::Link(&m_canvas->verticalRange, &m_scrollBar->range);
    CXLinkedRange::Link(&m_scrollBar->range, &m_list->verticalRange);
    m_header = new UIColumnView();
    m_header->Open();
    m_frame->AddChild(m_header);
    m_list->SetColumnHeader(m_header);
    // The same chain sideways, ending at the header, so the column titles move along with the
    // columns below them.
    CXLinkedRange::Link(&m_canvas->horizontalRange, &m_sideBar->range);
    CXLinkedRange::Link(&m_sideBar->range, &m_header->horizontalRange);
    // In thumbnail mode the header is hidden, but its columns still sort.
    if (m_list->IsThumbnailMode())
        m_header->SetVisible(false);
    for (const UIColumnViewColumn& column : DefaultColumns())
        m_header->AddColumn(column);
    m_frame->SetContent(m_canvas, m_sideBar, m_scrollBar);
    // A null header tells the frame that thumbnail mode shows none, matching the SetVisible call
    // above.
    m_frame->SetView(m_list, m_list->IsThumbnailMode() ? nullptr : m_header);

    m_panel = new ContentSearchPanel();
    // The panel's own Open already selects the starting filter. The Requery at the end of this
    // method passes it to the list.
    m_panel->Open();
    AddChild(m_panel);
    m_spinner = new UIProgressSpinner();
    m_spinner->Open();
    AddChild(m_spinner);
    m_spinner->SetVisible(false);
    m_statusLine = new UICageStaticText();
    m_statusLine->Open();
    AddChild(m_statusLine);
    m_statusLine->SetAnchors(4, -16, 0, 0, 2, 1);

    // The default placement, set first so that RestorePlacement can override it with a stored one.
    SetAnchors(100, 100, 800, 600, 0, 0);
    const CXAutoReference<CXApplicationSettings> settings = CXApplicationSettings::Get();
    RestorePlacement(CXString("HolvarContentWindow"), settings);
    m_header->SetLayoutStore(CXString("HolvarContentWindow::UIColumnView"), settings);
    LayoutPanes();

    // Jobs that ended before the window opened count as seen, otherwise the first Step would query
    // a second time.
    m_seenJobs = KOBTaskHolvarContent::CompletedJobCount();
    // Step can run from here on, so the controls it uses have to be built by now.
    CXMainTaskHost().Attach(this);
    Requery();
}

void HolvarContentWindow::LayoutPanes()
{
    // A frame change can come before Open has built the controls, and then there is nothing to lay
    // out.
    if (!m_panel || !m_list)
        return;
    // For example, with a panel 60 high, a header of 20 and a window 700 wide, the frame starts at
    // 70, the border one unit higher at 69, and the spinner covers 334 to 366 across and 110 to
    // 142 down. A hidden header counts as 0, which moves the spinner up by 20.
    const int32_t p = m_panel->GetPanelHeight();
    const int32_t k = m_header && m_header->IsVisible() ? m_header->GetHeaderHeight() : 0;
    const int32_t half = GetWidth() / 2;
    m_panel->SetAnchors(0, 0, 0, p, 2, 0);
    m_frame->SetAnchors(0, p + 10, 0, -21, 2, 2);
    m_border->SetAnchors(-1, p + 9, 1, -19, 2, 2);
    m_spinner->SetAnchors(half - 16, p + 30 + k, half + 16, p + 62 + k, 0, 0);
}

void HolvarContentWindow::FrameChanged()
{
    UIWindow::FrameChanged();
    // The spinner is centred on the width.
    LayoutPanes();
}

std::vector<UIColumnViewColumn> HolvarContentWindow::DefaultColumns()
{
    std::vector<UIColumnViewColumn> columns;
    for (const ColumnRow& row : kColumns) {
        UIColumnViewColumn column;
        column.columnId = row.id;
        column.title = CXString(Localised(HolvarContentListSearchInfo::ColumnTitleKey(row.id)).c_str());
        column.width = row.width;
        column.minimumWidth = 40;
        column.maximumWidth = row.maximum;
        column.visible = row.visible;
        column.sortable = true;
        // Just the name column is a sort key, so a fresh list is sorted by name, ascending.
        column.sortKey = row.id == HolvarContentListSearchInfo::kName;
        column.ascending = true;
        columns.push_back(std::move(column));
    }
    return columns;
}

// Joins a selection text and a count text. With 3 selected and 20 of 500 shown, the first is the
// multiple form with 3 and the second the count form with 20 and 500. When shown equals total, the
// second has its own text with the total alone.
std::string HolvarContentWindow::StatusLine(int64_t selected, int64_t shown, int64_t total)
{
    std::string first;
    if (selected == 0) {
        first = Localised("$cm_status_sel_none");
    } else if (selected == 1) {
        first = Localised("$cm_status_sel_single");
    } else {
        first = Localised("$cm_status_sel_multiple");
        ReplaceField(first, "$(ITEM_COUNT)", selected);
    }
    std::string second;
    if (shown == total) {
        second = Localised("$cm_status_disp_all");
        ReplaceField(second, "$(ITEM_COUNT)", total);
    } else {
        second = Localised("$cm_status_disp_count");
        ReplaceField(second, "$(VIS_COUNT)", shown);
        ReplaceField(second, "$(TOTAL)", total);
    }
    return first + " " + second;
}

void HolvarContentWindow::UpdateStatusLine()
{
    if (!m_list)
        return;
    // The total counts all assets and not just those the filter found, so the line tells whether
    // the list is narrowed.
    m_status = StatusLine(m_list->CountSelectedRows(), m_list->GetRowCount(), int64_t(KOBGetAssetCount()));
    if (m_statusLine)
        m_statusLine->SetText(CXString(m_status.c_str()));
}

UIEditTextControl* HolvarContentWindow::QuickSearch() const
{
    // Null until Open has created the panel, so callers check the result.
    return m_panel ? m_panel->GetSearchField() : nullptr;
}

void HolvarContentWindow::Close()
{
    // Detached first, so that Step doesn't run on a window whose controls are being closed.
    CXMainTaskHost().Detach(this);
    UIWindow::Close();
}

void HolvarContentWindow::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("begin-refresh") && message.Subject() == m_list) {
        m_quickText = QuickSearch() ? QuickSearch()->GetText() : CXString();
        // Read at the start of the query, so an asset that lands while the query runs still shows
        // up in Step as a difference.
        m_queriedCount = KOBGetAssetCount();
        m_queryStartedAt = CXUnixTimeMillis();
        if (m_spinner)
            m_spinner->SetVisible(true);
        result = CXResultOK;
        return;
    }
    if (message.Is("end-refresh") && message.Subject() == m_list) {
        const int64_t now = CXUnixTimeMillis();
        // The time comes from the wall clock, which can be set back, so a negative difference
        // becomes 0. Without a recorded start the duration is 0 too.
        m_lastQueryMillis = m_queryStartedAt > 0 ? std::max<int64_t>(0, now - m_queryStartedAt) : 0;
        // Step's waiting time runs from the end of the query, not from its start.
        m_countCheckedAt = now;
        ListRefreshed();
        result = CXResultOK;
        return;
    }
    if (message.Is("edit-select-all") && m_list) {
        m_list->BeginUpdate();
        m_list->SetAllSelected(true);
        m_list->EndUpdate();
        result = CXResultOK;
        return;
    }
    if (message.Is(KOBTaskGenThumbnailsOptionsPrompt::kConfirmMessage)) {
        // A message whose subject is not the prompt starts no task, though it is still answered as
        // handled.
        if (auto* prompt = dynamic_cast<KOBTaskGenThumbnailsOptionsPrompt*>(message.Subject())) {
            const Zel::PString title = InterfaceTextDB::GetString("$kobtask_gen_thumbnails_title", true);
            KOBTaskHolvarContent::StartWithWindow(CXString(title.TextOrEmpty()),
                                                  new KOBTaskGenThumbnails(prompt->Assets(), prompt->OnlyMissing(),
                                                                           prompt->MainThumbnail(),
                                                                           prompt->TrainIcon()),
                                                  false);
        }
        result = CXResultOK;
        return;
    }
    // One branch serves the whole family of context commands, told apart by name inside Run. The
    // ids and the records are passed in the same row order.
    if ((message.Name().StartsWith("context-") || message.Is("edit-copy")) && m_list) {
        const std::vector<KOBAssetInfo> records = SelectedRecords();
        std::vector<KUID> assets;
        for (const KOBAssetInfo& record : records)
            assets.push_back(record.kuid);
        result = HolvarContentCommands::Run(message.Name(), assets, records, this) ? CXResultOK : CXResultWrongState;
        return;
    }
    if (message.Is("activate") && message.Subject() == this) {
        // A job's progress stays in front of the list it fills.
        ResultsLogWindow::BringAllToFront();
        // Passed on to the base after the extra work, unlike most branches here, so the normal
        // handling of an activation still happens.
        UIWindow::HandleMessage(result, message);
        return;
    }
    if (message.Is("tree-view-updated") && message.Subject() == m_list) {
        UpdateStatusLine();
        UIWindow::HandleMessage(result, message);
        return;
    }
    if (message.Is("UIColumnView-column-position-change") && m_list) {
        if (m_frame)
            m_frame->Layout();
        m_list->Invalidate();
        result = CXResultOK;
        return;
    }
    if (message.Is("UIColumnView-sort-order-change") && m_list) {
        // The filter hasn't changed, so the list is asked to sort again and no new query is made.
        m_list->Resort();
        result = CXResultOK;
        return;
    }
    if (message.Is("search-filter-layout-changed")) {
        LayoutPanes();
        result = CXResultOK;
        return;
    }
    if (message.Is("search-filter-changed")) {
        // A changed filter can also change the number of rows and so the panel's height, so the
        // panes are laid out before the query.
        LayoutPanes();
        Requery();
        result = CXResultOK;
        return;
    }
    if (message.Is("configure-custom-search-filter") && m_panel) {
        SearchFilterDefinition starter;
        // The rows are given by field id. The third value is a key of the string table and not
        // display text; it is put through LocalisedValue on its way into the panel. The definition
        // has no name, so it appears as custom rows.
        starter.rows = {SearchFilterRow{0, CXString()}, SearchFilterRow{19, CXString()},
                        SearchFilterRow{13, CXString("$srch_boolean_true")}};
        m_panel->ApplyDefinition(starter);
        result = CXResultOK;
        return;
    }
    UIWindow::HandleMessage(result, message);
}

std::vector<KOBAssetInfo> HolvarContentWindow::SelectedRecords() const
{
    std::vector<KOBAssetInfo> records;
    // Rows without a record are skipped. The records are copied, so a command can go on using them
    // after the list has been refreshed. Without a list the result is empty.
    for (int32_t i = 0; m_list && i < m_list->GetRowCount(); ++i) {
        if (m_list->IsRowSelected(i) && m_list->RecordAt(i))
            records.push_back(*m_list->RecordAt(i));
    }
    return records;
}

void HolvarContentWindow::SetQuickSearch(const CXString& text)
{
    // A text set from code raises no change notice of its own.
    if (UIEditTextControl* field = QuickSearch())
        field->SetText(text);
    Requery();
}

bool HolvarContentWindow::IsQuerying() const
{
    // True for a query that is running and also for one that is wanted but not started, so Step
    // doesn't ask for another in between.
    return m_list && (m_list->QueryThread() || m_list->IsRefreshWanted());
}

void HolvarContentWindow::Requery()
{
    // Builds the filter afresh from the panel, quick-search text included. Step starts the query
    // once the list reports that a refresh is wanted.
    if (m_panel && m_list)
        m_list->SetFilter(m_panel->BuildFilter());
}

void HolvarContentWindow::Step()
{
    // A content job that ended may have changed what the filter finds.
    const uint64_t jobs = KOBTaskHolvarContent::CompletedJobCount();
    // Only a difference counts, so several jobs ending between two steps cause one query. The
    // details windows are asked by posted message because this code runs inside the task step.
    if (jobs != m_seenJobs) {
        m_seenJobs = jobs;
        Requery();
        AssetDetailsWindow::RequestRefreshAll();
    }
    // While a long job runs (thousands of assets installing), what has
    // landed so far is listed: at most once a second, and with four times
    // the last query's time between queries, so a large list spends at most
    // a fifth of the time being listed again.
    if (!IsQuerying()) {
        const int64_t now = CXUnixTimeMillis();
        // A query that took 2500 ms sets a wait of 10000 ms. For very short queries
        // kCountCheckMillis is the lower limit.
        if (now - m_countCheckedAt >= std::max<int64_t>(kCountCheckMillis, 4 * m_lastQueryMillis)) {
            // Set even when the count turns out unchanged, so the next look also waits its full
            // time.
            m_countCheckedAt = now;
            if (KOBGetAssetCount() != m_queriedCount)
                Requery();
        }
    }
    // Pictures generated meanwhile redraw the rows that asked for them.
    if (m_list && m_list->IsThumbnailMode())
        HolvarContentImages::Global().NotifyViews();
    if (m_list) {
        // Finished results are collected before a new query is started. A Requery made earlier in
        // this same step can have its query started here, without waiting for the next one.
        m_list->CollectResults();
        if (m_list->IsRefreshWanted())
            m_list->StartQuery();
    }
    HolvarContentListThread::ReapFinished();
}

// Runs when the list reports end-refresh. If the bar stood at 5000 and the new content is only
// 1200 high, the position goes back to 0; at 1000 it stays. An empty list has no valid position
// below its end, so it goes to 0 as well.
void HolvarContentWindow::ListRefreshed()
{
    if (m_spinner)
        m_spinner->SetVisible(false);
    // Scrolled past the new end: back to the top.
    if (m_scrollBar && m_scrollBar->range.Value() >= m_list->GetContentHeight(false))
        m_scrollBar->range.SetValue(0.0);
    UpdateStatusLine();
    LayoutPanes();
    // The logged text is the one captured at begin-refresh, since the field may have been edited
    // while the query ran.
    Zel::LogProgress("HolvarContentWindow::Step> %zu assets listed for '%s'", m_list->Records().size(),
                     m_quickText.Text());
}
