#pragma once

#include "list/HolvarContentCells.h"

#include "restrictions/KOBAssetInfo.h"
#include "threads/CXThread.h"
#include "views/UITreeView.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class KOBFilterElementGroup;

// One query of the content list on its own thread ("HolvarContentList"):
// the assets the filter matches, with their records, sorted by name (then
// KUID). The main thread polls IsDone and takes the rows once.
class HolvarContentListQuery : public CXThread
{
public:
    explicit HolvarContentListQuery(std::unique_ptr<KOBFilterElementGroup> filter);
    ~HolvarContentListQuery() override;

    void Run() override;
    bool IsDone() const { return m_done.load(); }
    // The rows once done (empty before); moves them out.
    std::vector<KOBAssetInfo> TakeRows();

private:
    std::unique_ptr<KOBFilterElementGroup> m_filter;
    std::mutex m_lock;
    std::vector<KOBAssetInfo> m_rows;
    std::atomic<bool> m_done{false};
};

// The content manager's list of assets: one row per asset, its cells in
// column order, keeping the selection (by KUID) across refreshes.
class HolvarContentList : public UITreeView
{
public:
    HolvarContentList();

    void SetRecords(std::vector<KOBAssetInfo> records);
    const std::vector<KOBAssetInfo>& Records() const { return m_records; }
    // The record of a row, or null.
    const KOBAssetInfo* RecordAt(int32_t row) const;
    std::vector<KUID> SelectedKUIDs() const;
    // The row's text: the cells of the name, status and asset id columns.
    std::string RowText(const KOBAssetInfo& record) const;
    const HolvarContentCells& Cells() const { return m_cells; }

    int32_t MatchTypeAhead(int32_t row, const std::string& text) override;
    // Dropped files and folders are installed by a content job.
    void HandleMessage(CXResult& result, const CXMessage& message) override;
    // A double click shows the asset's details.
    void ActivateRow(int32_t row) override;

private:
    HolvarContentCells m_cells;
    std::vector<KOBAssetInfo> m_records;
};
