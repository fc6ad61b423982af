#pragma once

#include "list/HolvarContentListSearchInfo.h"

#include "fonts/CXFontSpec.h"
#include "memory/CXAutoReference.h"
#include "restrictions/KOBAssetInfo.h"
#include "threads/CXThread.h"
#include "views/UITreeView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class HolvarContentList;
class KOBFilterElement;
class KUIDBlockList;
class KUIDSet;
class UIColumnView;

// A key of the list's order: a column and its direction.
struct HolvarContentSortKey
{
    int32_t columnId = HolvarContentListSearchInfo::kName;
    bool ascending = true;
};

// The order of the content list's rows: by each key in turn (negated when
// descending); rows equal under every key are not less. Names and the text
// columns (status, author, type) compare in natural order, the KUID by user
// id, content id and version, sizes and time stamps as unsigned numbers.
class HolvarContentRowOrder
{
public:
    HolvarContentRowOrder(const HolvarContentListSearchInfo& searchInfo, const std::vector<HolvarContentSortKey>& keys)
        : m_searchInfo(searchInfo), m_keys(keys)
    {
    }
    bool Less(const KOBAssetInfo& a, const KOBAssetInfo& b) const;
    // Negative, zero or positive, ascending.
    int Compare(const KOBAssetInfo& a, const KOBAssetInfo& b, int32_t columnId) const;

private:
    const HolvarContentListSearchInfo& m_searchInfo;
    const std::vector<HolvarContentSortKey>& m_keys;
};

// Sorts the rows unless they are in order already (the check is cheap, the
// sort is not, and a query sorts before it hands its rows over). With a
// list, the list's selected assets stay selected and it is redrawn.
void HolvarContentSortRows(const HolvarContentListSearchInfo& searchInfo, const std::vector<HolvarContentSortKey>& keys,
                           HolvarContentList* list, std::vector<KOBAssetInfo>& rows);

// One query of a content list on its own thread ("HolvarContentList"): the
// assets the filter copy matches (every asset without one), their records,
// in the order of the keys. It is used twice, by the list that attached it
// and by its body; each use ends with ReleaseUse. The main thread deletes a
// thread whose uses are over and whose body has ended (ReapFinished, and
// StopAll at shutdown); the body never stops early.
class HolvarContentListThread : public CXThread
{
public:
    explicit HolvarContentListThread(HolvarContentListSearchInfo* searchInfo);
    ~HolvarContentListThread() override;

    // Before Start: the filter copy (null: every asset) and the sort keys.
    void SetQuery(std::unique_ptr<KOBFilterElement> filter, std::vector<HolvarContentSortKey> keys);
    void Run() override;
    // Once the body has ended: its rows, taken once (null afterwards).
    std::unique_ptr<std::vector<KOBAssetInfo>> TakeRows() { return std::move(m_rows); }
    void ReleaseUse() { m_uses.fetch_sub(1, std::memory_order_acq_rel); }
    // The list that attached it has gone; the body runs on to its end.
    using CXThread::RequestStop;
    int32_t Uses() const { return m_uses.load(std::memory_order_acquire); }

    // Main thread, every turn: deletes the threads that are done with.
    static void ReapFinished();
    // Shutdown: stops every thread, waits for its body and deletes those
    // whose uses are over.
    static void StopAll();
    // How many exist (attached, running or waiting to be reaped).
    static size_t Count();

private:
    CXAutoReference<HolvarContentListSearchInfo> m_searchInfo;
    std::unique_ptr<KOBFilterElement> m_filter;
    std::vector<HolvarContentSortKey> m_keys;
    std::unique_ptr<std::vector<KOBAssetInfo>> m_rows;
    std::atomic<int32_t> m_uses{2};
};

// The records of those KUIDs the view shows, in its row order when it is a
// content list; otherwise read from the database.
void HolvarContentGetAssetInfos(UIElement* view, const KUIDBlockList& kuids, std::vector<KOBAssetInfo>& out);

// The content manager's list of assets: one row per asset, drawn cell by
// cell under the window's column header (or, in thumbnail mode, as a
// picture with nine labelled lines), keeping the selection (by KUID) across
// refreshes and re-sorts. Its rows come from one query at a time on a
// HolvarContentListThread: the main thread starts a query when a refresh is
// wanted and takes the rows in one step once the body has ended; a filter
// set meanwhile is served by the next query.
//
// Lock order: the filter lock alone (it guards the filter and the
// refresh-wanted flag; nothing is called while it is held).
class HolvarContentList : public UITreeView
{
public:
    static constexpr int32_t kListRowHeight = 19;
    static constexpr int32_t kThumbnailRowHeight = 200;

    HolvarContentList();
    ~HolvarContentList() override;

    // Takes the filter (null lists every asset) and wants a refresh.
    void SetFilter(std::unique_ptr<KOBFilterElement> filter);
    // Wants a refresh with the current filter (the database changed).
    void RequestRefresh();
    bool IsRefreshWanted() const;
    // Starts a query unless one is attached ("begin-refresh" goes up to
    // the window); the refresh stays wanted until a query starts.
    void StartQuery();
    // Takes the rows of an ended query ("end-refresh" follows); nothing
    // while it runs or when none is attached.
    void CollectResults();
    // The attached query, or null.
    HolvarContentListThread* QueryThread() const { return m_thread; }

    // The header the cells follow and the sort keys come from; not owned.
    void SetColumnHeader(UIColumnView* header) { m_header = header; }
    UIColumnView* ColumnHeader() const { return m_header; }
    // Read once from the user setting "manage_content_as_thumbnails".
    bool IsThumbnailMode() const { return m_thumbnails; }

    const std::vector<KOBAssetInfo>& Records() const { return m_records; }
    // The record of a row, or null.
    const KOBAssetInfo* RecordAt(int32_t row) const;
    void GetSelectedKUIDs(KUIDBlockList& out) const;
    void GetSelectedKUIDs(KUIDSet& out) const;
    // Inside one update batch: each row selected exactly when its KUID is in the set.
    void SelectKUIDs(const KUIDSet& kuids);
    // The row's text: the cells of the name, status and asset id columns.
    std::string RowText(const KOBAssetInfo& record) const;
    const HolvarContentListSearchInfo& SearchInfo() const { return *m_searchInfo; }

    // The header's first visible sort-key column with its direction, then
    // always the name ascending.
    std::vector<HolvarContentSortKey> GetSortKeys() const;
    // Sorts the rows by the current keys; the selected assets stay selected.
    void Resort();

    // The colour state of a row (1 selected, 2 obsolete, 3 installed and
    // faulty, 4 installed, 5 faulty, 6 anything else).
    static int32_t RowState(const KOBAssetInfo& record, bool selected);
    static CXColor StateColour(int32_t state);

    int32_t MatchTypeAhead(int32_t row, const std::string& text) override;
    // Dropped files and folders are installed by a content job.
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    // A double click shows the asset's details.
    void ActivateRow(int32_t row) override;
    // The asset menu for the selected rows.
    void ShowContextMenu(CagePoint screenPoint) override;
    void DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight) override;

private:
    friend void HolvarContentSortRows(const HolvarContentListSearchInfo&, const std::vector<HolvarContentSortKey>&,
                                      HolvarContentList*, std::vector<KOBAssetInfo>&);

    // Row count and texts from the records, the KUIDs in the set selected.
    void RebuildRows(const KUIDSet& selected);
    void DrawListRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t x, int32_t bottom);
    void DrawThumbnailRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t top, int32_t bottom);

    CXAutoReference<HolvarContentListSearchInfo> m_searchInfo;
    mutable std::mutex m_filterLock;
    std::unique_ptr<KOBFilterElement> m_filter;
    bool m_refreshWanted = true;
    HolvarContentListThread* m_thread = nullptr;
    std::vector<KOBAssetInfo> m_records;
    UIColumnView* m_header = nullptr;
    bool m_thumbnails = false;
    CXFontSpec m_labelFont;
    CXFontSpec m_normalFonts[7];
    CXFontSpec m_faintFonts[7];
};
