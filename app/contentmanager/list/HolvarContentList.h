#pragma once

#include "list/HolvarContentCells.h"

#include "fonts/CXFontSpec.h"
#include "restrictions/KOBAssetInfo.h"
#include "threads/CXThread.h"
#include "views/UITreeView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KOBFilterElementGroup;
class UIColumnView;

// A key of the list's order: a column and its direction.
struct HolvarContentSortKey
{
    int32_t columnId = HolvarContentCells::kName;
    bool ascending = true;
};

// The order of the content list's rows: by each key in turn (negated when
// descending); rows equal under every key are not less. Names and the text
// columns (status, author, type) compare in natural order, the KUID by user
// id, content id and version, sizes and time stamps as unsigned numbers.
class HolvarContentRowOrder
{
public:
    HolvarContentRowOrder(const HolvarContentCells& cells, const std::vector<HolvarContentSortKey>& keys)
        : m_cells(cells), m_keys(keys)
    {
    }
    bool Less(const KOBAssetInfo& a, const KOBAssetInfo& b) const;
    // Negative, zero or positive, ascending.
    int Compare(const KOBAssetInfo& a, const KOBAssetInfo& b, int32_t columnId) const;

private:
    const HolvarContentCells& m_cells;
    const std::vector<HolvarContentSortKey>& m_keys;
};

// Sorts the rows unless they are in order already (the check is cheap, the
// sort is not, and a query sorts before it hands its rows over).
void HolvarContentSortRows(const HolvarContentCells& cells, const std::vector<HolvarContentSortKey>& keys,
                           std::vector<KOBAssetInfo>& rows);

// One query of the content list on its own thread ("HolvarContentList"):
// the assets the filter matches, with their records, in the order of the
// keys. The main thread polls IsDone and takes the rows once.
class HolvarContentListQuery : public CXThread
{
public:
    HolvarContentListQuery(std::unique_ptr<KOBFilterElementGroup> filter,
                           std::vector<HolvarContentSortKey> keys = {HolvarContentSortKey{}});
    ~HolvarContentListQuery() override;

    void Run() override;
    bool IsDone() const { return m_done.load(); }
    // The rows once done (empty before); moves them out.
    std::vector<KOBAssetInfo> TakeRows();

private:
    std::unique_ptr<KOBFilterElementGroup> m_filter;
    std::vector<HolvarContentSortKey> m_keys;
    // The thread's own copy: the texts of the status, author and type columns.
    HolvarContentCells m_cells;
    std::mutex m_lock;
    std::vector<KOBAssetInfo> m_rows;
    std::atomic<bool> m_done{false};
};

// The content manager's list of assets: one row per asset, drawn cell by
// cell under the window's column header (or, in thumbnail mode, as a
// picture with nine labelled lines), keeping the selection (by KUID) across
// refreshes and re-sorts.
class HolvarContentList : public UITreeView
{
public:
    static constexpr int32_t kListRowHeight = 19;
    static constexpr int32_t kThumbnailRowHeight = 200;

    HolvarContentList();

    // The header the cells follow and the sort keys come from; not owned.
    void SetColumnHeader(UIColumnView* header) { m_header = header; }
    UIColumnView* ColumnHeader() const { return m_header; }
    // Read once from the user setting "manage_content_as_thumbnails".
    bool IsThumbnailMode() const { return m_thumbnails; }

    void SetRecords(std::vector<KOBAssetInfo> records);
    const std::vector<KOBAssetInfo>& Records() const { return m_records; }
    // The record of a row, or null.
    const KOBAssetInfo* RecordAt(int32_t row) const;
    std::vector<KUID> SelectedKUIDs() const;
    // The row's text: the cells of the name, status and asset id columns.
    std::string RowText(const KOBAssetInfo& record) const;
    const HolvarContentCells& Cells() const { return m_cells; }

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
    void DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight) override;

private:
    void RebuildRows(const std::vector<KUID>& selected);
    void DrawListRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t x, int32_t bottom);
    void DrawThumbnailRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t top, int32_t bottom);

    HolvarContentCells m_cells;
    std::vector<KOBAssetInfo> m_records;
    UIColumnView* m_header = nullptr;
    bool m_thumbnails = false;
    CXFontSpec m_labelFont;
    CXFontSpec m_normalFonts[7];
    CXFontSpec m_faintFonts[7];
};
