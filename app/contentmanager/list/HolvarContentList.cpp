#include "list/HolvarContentList.h"

#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskInstallContent.h"
#include "window/AssetDetailsWindow.h"

#include "thumbnails/HolvarContentImages.h"

#include "assetapi/KOBAssetInfo.h"
#include "draw/CageGraf.h"
#include "draw/UIBitmap.h"
#include "index/AssetIndex.h"
#include "text/CXTextCompare.h"
#include "views/UIColumnView.h"
#include "owner/UICustomControlDropTarget.h"
#include "shell/CXOSSoupDrag.h"
#include "strings/InterfaceTextDB.h"
#include "filters/KOBFilterElementGroup.h"
#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

#include <algorithm>
#include <cctype>
#include <set>

HolvarContentListQuery::HolvarContentListQuery(std::unique_ptr<KOBFilterElementGroup> filter,
                                               std::vector<HolvarContentSortKey> keys)
    : CXThread("HolvarContentList"), m_filter(std::move(filter)), m_keys(std::move(keys))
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
    HolvarContentSortRows(m_cells, m_keys, rows);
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

namespace {

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int NaturalOrder(const std::string& a, const std::string& b)
{
    return CXCompareNatural(a.c_str(), b.c_str());
}

} // namespace

int HolvarContentRowOrder::Compare(const KOBAssetInfo& a, const KOBAssetInfo& b, int32_t columnId) const
{
    switch (columnId) {
    case HolvarContentCells::kName:
        return CXCompareNatural(a.name.Text(), b.name.Text());
    case HolvarContentCells::kAssetId: {
        const int user = Order(uint32_t(a.kuid.userId), uint32_t(b.kuid.userId));
        if (user != 0)
            return user;
        const int content = Order(uint32_t(a.kuid.contentId), uint32_t(b.kuid.contentId));
        return content != 0 ? content : Order(uint32_t(a.kuid.version), uint32_t(b.kuid.version));
    }
    case HolvarContentCells::kFileSize:
        return Order(uint32_t(a.size), uint32_t(b.size));
    case HolvarContentCells::kModified:
        return Order(uint64_t(a.modified), uint64_t(b.modified));
    case HolvarContentCells::kInstalled:
        return Order(uint64_t(a.installed), uint64_t(b.installed));
    case HolvarContentCells::kUploaded:
        return Order(uint64_t(a.listed), uint64_t(b.listed));
    case HolvarContentCells::kBuild:
        return Order(a.build, b.build);
    default:
        return NaturalOrder(m_cells.CellText(a, columnId), m_cells.CellText(b, columnId));
    }
}

bool HolvarContentRowOrder::Less(const KOBAssetInfo& a, const KOBAssetInfo& b) const
{
    for (const HolvarContentSortKey& key : m_keys) {
        int order = Compare(a, b, key.columnId);
        if (!key.ascending)
            order = -order;
        if (order != 0)
            return order < 0;
    }
    return false;
}

void HolvarContentSortRows(const HolvarContentCells& cells, const std::vector<HolvarContentSortKey>& keys,
                           std::vector<KOBAssetInfo>& rows)
{
    const HolvarContentRowOrder order(cells, keys);
    for (size_t i = 1; i < rows.size(); ++i) {
        if (order.Less(rows[i], rows[i - 1])) {
            std::sort(rows.begin(), rows.end(),
                      [&](const KOBAssetInfo& a, const KOBAssetInfo& b) { return order.Less(a, b); });
            return;
        }
    }
}

HolvarContentList::HolvarContentList()
{
    SetFullRowSelection(true);
    SetMultipleSelection(true);
    m_thumbnails = KOBGetSettingBool("holvarcontent", "manage_content_as_thumbnails", false);
    SetDefaultRowHeight(m_thumbnails ? kThumbnailRowHeight : kListRowHeight);
    const CXString face("Times New Roman");
    m_labelFont = CXFontSpec(12, CXFontSpec::kBold, face);
    m_labelFont.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    for (int32_t state = 0; state < 7; ++state) {
        const CXColor colour = state == 0 ? CXColor{0.0f, 0.0f, 0.0f, 1.0f} : StateColour(state);
        m_normalFonts[state] = CXFontSpec(12, 0, face);
        m_normalFonts[state].SetColour(colour);
        // The drawing context draws text opaque: half-way to the white
        // background is what alpha 0.5 would give.
        m_faintFonts[state] = CXFontSpec(12, 0, face);
        m_faintFonts[state].SetColour(
            CXColor{0.5f + colour.r * 0.5f, 0.5f + colour.g * 0.5f, 0.5f + colour.b * 0.5f, 0.5f});
    }
}

int32_t HolvarContentList::RowState(const KOBAssetInfo& r, bool selected)
{
    const bool local = r.IsLocal();
    const bool faulty = (r.status[1] & KOBAssetInfo::kFaulty) != 0;
    const bool brokenDependencies =
        (r.status[1] & (KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies)) != 0;
    if (selected)
        return 1;
    if (r.status[0] & KOBAssetInfo::kObsolete)
        return 2;
    if (local && (faulty || brokenDependencies))
        return 3;
    if (local)
        return 4;
    if (faulty)
        return 5;
    return 6;
}

CXColor HolvarContentList::StateColour(int32_t state)
{
    switch (state) {
    case 1:
        return CXColor{1.0f, 1.0f, 1.0f, 1.0f};
    case 2:
        return CXColor{0.8f, 0.8f, 0.8f, 1.0f};
    case 3:
        return CXColor{0.7f, 0.0f, 0.0f, 1.0f};
    case 4:
        return CXColor{0.0f, 0.0f, 0.0f, 1.0f};
    case 5:
        return CXColor{1.0f, 0.8f, 0.8f, 1.0f};
    default:
        return CXColor{0.6f, 0.6f, 0.6f, 1.0f};
    }
}

std::vector<HolvarContentSortKey> HolvarContentList::GetSortKeys() const
{
    std::vector<HolvarContentSortKey> keys;
    std::vector<UIColumnViewSortKey> header;
    if (m_header && m_header->GetSortKeys(header) && !header.empty())
        keys.push_back(HolvarContentSortKey{header.front().columnId, header.front().ascending});
    keys.push_back(HolvarContentSortKey{HolvarContentCells::kName, true});
    return keys;
}

void HolvarContentList::Resort()
{
    if (m_records.empty())
        return;
    const std::vector<KUID> selected = SelectedKUIDs();
    const std::vector<HolvarContentSortKey> keys = GetSortKeys();
    const HolvarContentRowOrder order(m_cells, keys);
    bool sorted = true;
    for (size_t i = 1; i < m_records.size() && sorted; ++i)
        sorted = !order.Less(m_records[i], m_records[i - 1]);
    if (sorted)
        return;
    HolvarContentSortRows(m_cells, keys, m_records);
    RebuildRows(selected);
}

void HolvarContentList::DrawRow(CageGraf& graf, int32_t row, int32_t x, int32_t top, int32_t bottom, bool highlight)
{
    // The base draws the background and the selection.
    DrawRowBackground(graf, row, top, bottom, highlight);
    const KOBAssetInfo* record = RecordAt(row);
    if (!record)
        return;
    const int32_t state = RowState(*record, IsRowSelected(row));
    if (m_thumbnails)
        DrawThumbnailRow(graf, *record, state, top, bottom);
    else
        DrawListRow(graf, *record, state, x, bottom);
}

void HolvarContentList::DrawListRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t x,
                                    int32_t bottom)
{
    if (!m_header) {
        const std::string text = RowText(record);
        graf.DrawText(x + 4, bottom - 5, text.data(), text.size(), m_normalFonts[state]);
        return;
    }
    for (int32_t i = 0; i < m_header->GetColumnCount(); ++i) {
        const UIColumnViewColumn* column = m_header->GetColumn(i);
        if (!column || !column->visible)
            continue;
        const std::string text = m_cells.CellText(record, column->columnId);
        if (!text.empty() && column->width > 20) {
            CXFontSpec& font =
                column->columnId == HolvarContentCells::kName || column->columnId == HolvarContentCells::kStatus
                    ? m_normalFonts[state]
                    : m_faintFonts[state];
            graf.DrawTextFitted(x + 20, bottom - 5, text.data(), text.size(), font, column->width - 20);
        }
        x += column->width;
    }
}

void HolvarContentList::DrawThumbnailRow(CageGraf& graf, const KOBAssetInfo& record, int32_t state, int32_t top,
                                         int32_t bottom)
{
    static constexpr struct
    {
        const char* label;
        int32_t column;
    } kLines[9] = {{"$holvarcontent_label_name", HolvarContentCells::kName},
                   {"$holvarcontent_label_author", HolvarContentCells::kAuthor},
                   {"$holvarcontent_label_status", HolvarContentCells::kStatus},
                   {"$holvarcontent_label_assetid", HolvarContentCells::kAssetId},
                   {"$holvarcontent_label_holvarversion", HolvarContentCells::kBuild},
                   {"$holvarcontent_label_size_on_disk", HolvarContentCells::kFileSize},
                   {"$holvarcontent_label_modification_date", HolvarContentCells::kModified},
                   {"$holvarcontent_label_installation_date", HolvarContentCells::kInstalled},
                   {"$holvarcontent_label_tsy_upload_date", HolvarContentCells::kUploaded}};
    // The picture keeps the 4:3 of a 240 x 180 thumbnail.
    const int32_t p = (bottom - top - 16) * 240 / 180;
    const CageRect box = CageRect::Make(8, top + 8, p + 8, bottom - 8);
    const std::shared_ptr<UIBitmap> picture = HolvarContentImages::Global().GetThumbnail(record.kuid, this);
    if (picture)
        graf.DrawBitmap(*picture, box, CXColor{1.0f, 1.0f, 1.0f, 1.0f});
    else
        graf.FillRect(box, CXColor{0.9f, 0.9f, 0.9f, 1.0f});
    graf.FrameRect(CageRect::Make(7, top + 7, p + 9, bottom - 7), CXColor{0.5f, 0.5f, 0.5f, 1.0f});
    for (int32_t line = 0; line < 9; ++line) {
        const int32_t y = top + 32 + 20 * line;
        const Zel::PString label = InterfaceTextDB::GetString(kLines[line].label, true);
        const std::string labelText(label.TextOrEmpty());
        const int32_t width = int32_t(m_labelFont.MeasureWidthOf(labelText.data(), labelText.size()));
        graf.DrawText(p + 172 - width, y, labelText.data(), labelText.size(), m_labelFont);
        const std::string value = m_cells.CellText(record, kLines[line].column);
        graf.DrawText(p + 182, y, value.data(), value.size(), m_normalFonts[state]);
    }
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
    const std::vector<KUID> selected = SelectedKUIDs();
    m_records = std::move(records);
    // A query sorts its rows for the keys it was given; the header may have
    // changed since.
    HolvarContentSortRows(m_cells, GetSortKeys(), m_records);
    RebuildRows(selected);
}

void HolvarContentList::RebuildRows(const std::vector<KUID>& selectedKUIDs)
{
    const std::set<KUID> selected(selectedKUIDs.begin(), selectedKUIDs.end());
    BeginUpdate();
    RemoveAllRows();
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
