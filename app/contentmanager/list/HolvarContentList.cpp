#include "list/HolvarContentList.h"

#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskInstallContent.h"
#include "window/AssetDetailsWindow.h"

#include "assetapi/KOBAssetInfo.h"
#include "owner/UICustomControlDropTarget.h"
#include "shell/CXOSSoupDrag.h"
#include "strings/InterfaceTextDB.h"
#include "filters/KOBFilterElementGroup.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

#include <algorithm>
#include <cctype>
#include <set>

HolvarContentListQuery::HolvarContentListQuery(std::unique_ptr<KOBFilterElementGroup> filter)
    : CXThread("HolvarContentList"), m_filter(std::move(filter))
{
}

HolvarContentListQuery::~HolvarContentListQuery()
{
    StopAndWait();
}

void HolvarContentListQuery::Run()
{
    KUIDSet found;
    if (m_filter)
        m_filter->FindMatchingAssets(found);
    std::vector<KOBAssetInfo> rows;
    KOBGetAssetInfoForSet(found, rows, -3);
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const KOBAssetInfo& r) { return !r.valid; }), rows.end());
    std::sort(rows.begin(), rows.end(), [](const KOBAssetInfo& a, const KOBAssetInfo& b) {
        const int order = a.name.View().compare(b.name.View());
        return order != 0 ? order < 0 : a.kuid < b.kuid;
    });
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_rows = std::move(rows);
    }
    m_done.store(true);
}

std::vector<KOBAssetInfo> HolvarContentListQuery::TakeRows()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return std::move(m_rows);
}

HolvarContentList::HolvarContentList()
{
    SetFullRowSelection(true);
    SetDefaultRowHeight(19);
}

std::string HolvarContentList::RowText(const KOBAssetInfo& record) const
{
    return m_cells.CellText(record, HolvarContentCells::kName) + "    " +
           m_cells.CellText(record, HolvarContentCells::kAssetId) + "    " +
           m_cells.CellText(record, HolvarContentCells::kStatus) + "    " +
           m_cells.CellText(record, HolvarContentCells::kFileSize);
}

void HolvarContentList::SetRecords(std::vector<KOBAssetInfo> records)
{
    std::set<KUID> selected;
    for (const KUID& kuid : SelectedKUIDs())
        selected.insert(kuid);
    BeginUpdate();
    RemoveAllRows();
    m_records = std::move(records);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const std::string text = RowText(m_records[i]);
        InsertRow(int32_t(i), 0, CXString(text.data(), text.size()), uint64_t(i), false);
        if (selected.count(m_records[i].kuid))
            SetRowSelected(int32_t(i), true);
    }
    EndUpdate();
}

const KOBAssetInfo* HolvarContentList::RecordAt(int32_t row) const
{
    return row >= 0 && size_t(row) < m_records.size() ? &m_records[size_t(row)] : nullptr;
}

std::vector<KUID> HolvarContentList::SelectedKUIDs() const
{
    std::vector<KUID> out;
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        if (IsRowSelected(i) && RecordAt(i))
            out.push_back(RecordAt(i)->kuid);
    }
    return out;
}

void HolvarContentList::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("Drag-Enter") || message.Is("Drag-Within") || message.Is("Drag-Receive")) {
        const auto& drag = static_cast<const CageDragMessage&>(message);
        if (!drag.drag || !drag.drag->HasFiles()) {
            result = CXResultWrongKind;
            return;
        }
        if (message.Is("Drag-Receive")) {
            KOBTaskInstallContent::PathSet paths;
            for (const CXString& file : drag.drag->GetFiles())
                paths.insert(file);
            const Zel::PString title = InterfaceTextDB::GetString("$kobtask_inst_title", true);
            KOBTaskHolvarContent::StartWithWindow(CXString(title.TextOrEmpty()), new KOBTaskInstallContent(paths, true),
                                                  true);
        }
        result = CXResultOK;
        return;
    }
    UITreeView::HandleMessage(result, message);
}

void HolvarContentList::ActivateRow(int32_t row)
{
    if (const KOBAssetInfo* record = RecordAt(row)) {
        if (AssetDetailsWindow* window = AssetDetailsWindow::ShowForAsset(record->kuid))
            window->BringToFront();
    }
}

int32_t HolvarContentList::MatchTypeAhead(int32_t row, const std::string& text)
{
    const KOBAssetInfo* record = RecordAt(row);
    if (!record || text.empty())
        return 0;
    std::string name(record->name.View());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name.compare(0, text.size(), text) == 0 ? int32_t(text.size()) : 0;
}
