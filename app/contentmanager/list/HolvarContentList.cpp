/*
 * Keeps a sortable list of assets that is filled by queries on threads of their own. A query gets
 * a copy of the filter, if there is one, finds the assets, reads their records and leaves them for
 * the main thread, which collects them once the thread has ended. Row i stands for record i, so
 * whatever reorders or replaces the records rebuilds the rows and restores the selection by KUID.
 * StartQuery and CollectResults take turns; finished threads stay in a process-wide set until
 * ReapFinished deletes them. Drawing, selection and type-ahead read the collected records.
 */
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
#include "filters/KOBFilterStreams.h"
#include "list/HolvarContentCommands.h"
#include "log/ZelLogChannel.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tasks/CXMessage.h"
#include "workers/CXWorkerHost.h"

#include <algorithm>
#include <cctype>
#include <set>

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
    case HolvarContentListSearchInfo::kName:
        return CXCompareNatural(a.name.Text(), b.name.Text());
    case HolvarContentListSearchInfo::kAssetId: {
        // User, content and version decide in that order, each as unsigned, so a negative userId
        // sorts after all positive ones: -1 counts as 4294967295.
        const int user = Order(uint32_t(a.kuid.userId), uint32_t(b.kuid.userId));
        if (user != 0)
            return user;
        const int content = Order(uint32_t(a.kuid.contentId), uint32_t(b.kuid.contentId));
        return content != 0 ? content : Order(uint32_t(a.kuid.version), uint32_t(b.kuid.version));
    }
    case HolvarContentListSearchInfo::kFileSize:
        return Order(uint32_t(a.size), uint32_t(b.size));
    case HolvarContentListSearchInfo::kModified:
        return Order(uint64_t(a.modified), uint64_t(b.modified));
    case HolvarContentListSearchInfo::kInstalled:
        return Order(uint64_t(a.installed), uint64_t(b.installed));
    case HolvarContentListSearchInfo::kUploaded:
        return Order(uint64_t(a.listed), uint64_t(b.listed));
    case HolvarContentListSearchInfo::kBuild:
        return Order(a.build, b.build);
    default:
        // Other columns are ordered by the text their cells show, built anew for both records at
        // each comparison.
        return NaturalOrder(m_searchInfo.GetCellText(a, columnId), m_searchInfo.GetCellText(b, columnId));
    }
}

bool HolvarContentRowOrder::Less(const KOBAssetInfo& a, const KOBAssetInfo& b) const
{
    // The first key on which the records differ decides. With size descending, then name, sizes 5
    // and 9 compare as -1, turned to 1, so the 9 comes first; equal sizes go on to the name.
    // Records equal on all keys give false, as std::sort requires.
    for (const HolvarContentSortKey& key : m_keys) {
        int order = Compare(a, b, key.columnId);
        if (!key.ascending)
            order = -order;
        if (order != 0)
            return order < 0;
    }
    return false;
}

// Sorts the records and, given a list, keeps its rows in step. The rows must then be that list's
// own records, because the selection is read through them before the sort and RebuildRows fills
// from them after it. The query thread passes null and so touches no view.
void HolvarContentSortRows(const HolvarContentListSearchInfo& searchInfo, const std::vector<HolvarContentSortKey>& keys,
                           HolvarContentList* list, std::vector<KOBAssetInfo>& rows)
{
    if (rows.empty())
        return;
    KUIDSet selected;
    if (list) {
        list->GetSelectedKUIDs(selected);
        list->BeginUpdate();
    }
    const HolvarContentRowOrder order(searchInfo, keys);
    bool sorted = false;
    // Looks for one neighbouring pair out of order and sorts only then. 1, 2, 2 has none and costs
    // two comparisons; 3, 1, 2 stops at the first pair. Rows already in order are not rebuilt.
    for (size_t i = 1; i < rows.size() && !sorted; ++i) {
        if (order.Less(rows[i], rows[i - 1])) {
            std::sort(rows.begin(), rows.end(),
                      [&](const KOBAssetInfo& a, const KOBAssetInfo& b) { return order.Less(a, b); });
            sorted = true;
        }
    }
    if (list) {
        // The rows' texts follow their records to their new places.
        if (sorted)
            list->RebuildRows(selected);
        list->Invalidate();
        list->EndUpdate();
    }
}

namespace holvarcontentlist {

// Every query thread that exists, by address; main thread (a lock all the
// same: the set is the process's).
struct ThreadSet
{
    std::mutex lock;
    std::set<HolvarContentListThread*> threads;
};

ThreadSet& Threads()
{
    // Allocated once and never deleted, so it can still be used while other static objects are
    // being destroyed at exit.
    static ThreadSet* set = new ThreadSet();
    return *set;
}

// Frees a large row vector off the main thread.
void FreeAssetInfoVector(std::unique_ptr<std::vector<KOBAssetInfo>> rows)
{
    if (!rows || rows->empty())
        return;
    if (!CXWorkerHost::Exists()) {
        rows.reset();
        return;
    }
    // The job and this function each hold a reference for a while. Clearing inside the job
    // destroys the records there, whichever reference goes last.
    std::shared_ptr<std::vector<KOBAssetInfo>> shared(rows.release());
    CXWorkerHost::Get().QueueJob(nullptr, [shared]() mutable {
        shared->clear();
        shared.reset();
    });
}

} // namespace holvarcontentlist

// Shares the search info, so the query can outlive the list that started it, and registers the
// thread. Only ReapFinished takes it out of the set again, so deleting a thread elsewhere would
// leave a dangling address there.
HolvarContentListThread::HolvarContentListThread(HolvarContentListSearchInfo* searchInfo)
    : CXThread("HolvarContentList"), m_searchInfo(CXAutoReference<HolvarContentListSearchInfo>::Share(searchInfo))
{
    holvarcontentlist::ThreadSet& set = holvarcontentlist::Threads();
    std::lock_guard<std::mutex> hold(set.lock);
    set.threads.insert(this);
}

HolvarContentListThread::~HolvarContentListThread()
{
    // Deleted only once its body has ended; a result nobody took goes too.
    StopAndWait();
}

// To be called before Start: Run reads both members without a lock. A null filter lists every
// asset, and no keys leave the records in the order they were read.
void HolvarContentListThread::SetQuery(std::unique_ptr<KOBFilterElement> filter, std::vector<HolvarContentSortKey> keys)
{
    m_filter = std::move(filter);
    m_keys = std::move(keys);
}

void HolvarContentListThread::Run()
{
    KUIDSet found;
    if (m_filter)
        m_filter->FindMatchingAssets(found);
    else
        KOBFilterElementGroup().FindMatchingAssets(found);
    auto rows = std::make_unique<std::vector<KOBAssetInfo>>();
    KOBGetAssetInfoForSet(found, *rows, -3);
    // An asset removed meanwhile has no record any more.
    rows->erase(std::remove_if(rows->begin(), rows->end(), [](const KOBAssetInfo& r) { return !r.valid; }),
                rows->end());
    HolvarContentSortRows(*m_searchInfo, m_keys, nullptr, *rows);
    // The rows are handed over only when complete; the list takes them after IsRunning has turned
    // false, so no lock guards them.
    m_rows = std::move(rows);
    m_filter.reset();
    // Gives up the body's own use; the list gives up another, and both must be gone before the
    // thread is deleted.
    ReleaseUse();
}

// Deletes the threads that nobody uses and whose body has ended. Both tests matter: Run releases
// its use shortly before it returns, so a thread with no uses may still be running.
void HolvarContentListThread::ReapFinished()
{
    std::vector<HolvarContentListThread*> done;
    {
        holvarcontentlist::ThreadSet& set = holvarcontentlist::Threads();
        std::lock_guard<std::mutex> hold(set.lock);
        for (auto it = set.threads.begin(); it != set.threads.end();) {
            if ((*it)->Uses() <= 0 && !(*it)->IsRunning()) {
                done.push_back(*it);
                it = set.threads.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HolvarContentListThread* thread : done)
        delete thread;
}

// Waits on a copy of the addresses, so the set is not locked during the waits; threads must not be
// reaped elsewhere meanwhile. A thread still in use by a list has ended afterwards but stays until
// that list lets go of it.
void HolvarContentListThread::StopAll()
{
    std::vector<HolvarContentListThread*> all;
    {
        holvarcontentlist::ThreadSet& set = holvarcontentlist::Threads();
        std::lock_guard<std::mutex> hold(set.lock);
        all.assign(set.threads.begin(), set.threads.end());
    }
    for (HolvarContentListThread* thread : all)
        thread->StopAndWait();
    ReapFinished();
}

size_t HolvarContentListThread::Count()
{
    holvarcontentlist::ThreadSet& set = holvarcontentlist::Threads();
    std::lock_guard<std::mutex> hold(set.lock);
    return set.threads.size();
}

// Appends the records for the KUIDs. A content list already has them in memory, and they come out
// in its row order, not in the order of the KUIDs; for other views they are read anew, and those
// without a valid record are left out.
void HolvarContentGetAssetInfos(UIElement* view, const KUIDBlockList& kuids, std::vector<KOBAssetInfo>& out)
{
    if (auto* list = dynamic_cast<HolvarContentList*>(view)) {
        KUIDSet wanted;
        for (uint64_t i = 0; i < kuids.Size(); ++i)
            wanted.Insert(kuids.At(i));
        for (const KOBAssetInfo& record : list->Records())
            if (wanted.Contains(record.kuid))
                out.push_back(record);
        return;
    }
    std::vector<KOBAssetInfo> read;
    KOBGetAssetInfoParallel(kuids, read, -3);
    for (KOBAssetInfo& record : read)
        if (record.valid)
            out.push_back(std::move(record));
}

HolvarContentList::HolvarContentList()
    : m_searchInfo(CXAutoReference<HolvarContentListSearchInfo>::Adopt(new HolvarContentListSearchInfo()))
{
    SetFullRowSelection(true);
    SetMultipleSelection(true);
    m_thumbnails = KOBGetSettingBool("holvarcontent", "manage_content_as_thumbnails", false);
    SetDefaultRowHeight(m_thumbnails ? kThumbnailRowHeight : kListRowHeight);
    const CXString face("Times New Roman");
    m_labelFont = CXFontSpec(12, CXFontSpec::kBold, face);
    m_labelFont.SetColour(CXColor{0.0f, 0.0f, 0.0f, 1.0f});
    // Slot 0 is plain black; RowState yields 1 to 6, so these fonts can be indexed by it directly.
    for (int32_t state = 0; state < 7; ++state) {
        const CXColor colour = state == 0 ? CXColor{0.0f, 0.0f, 0.0f, 1.0f} : StateColour(state);
        m_normalFonts[state] = CXFontSpec(12, 0, face);
        m_normalFonts[state].SetColour(colour);
        // The drawing context draws text opaque: half-way to the white
        // background is what alpha 0.5 would give.
        m_faintFonts[state] = CXFontSpec(12, 0, face);
        // Halves the distance to white: the dark red 0.7, 0, 0 of state 3 becomes 0.85, 0.5, 0.5.
        m_faintFonts[state].SetColour(
            CXColor{0.5f + colour.r * 0.5f, 0.5f + colour.g * 0.5f, 0.5f + colour.b * 0.5f, 0.5f});
    }
}

HolvarContentList::~HolvarContentList()
{
    // A running query ends on its own; the next reap deletes it with its rows.
    if (m_thread) {
        if (m_thread->IsRunning())
            m_thread->RequestStop();
        // The thread has its own filter copy and a reference to the search info, so it needs
        // nothing from this list after the release.
        m_thread->ReleaseUse();
        m_thread = nullptr;
    }
}

void HolvarContentList::SetFilter(std::unique_ptr<KOBFilterElement> filter)
{
    std::lock_guard<std::mutex> hold(m_filterLock);
    m_filter = std::move(filter);
    m_refreshWanted = true;
}

void HolvarContentList::RequestRefresh()
{
    std::lock_guard<std::mutex> hold(m_filterLock);
    m_refreshWanted = true;
}

bool HolvarContentList::IsRefreshWanted() const
{
    std::lock_guard<std::mutex> hold(m_filterLock);
    return m_refreshWanted;
}

void HolvarContentList::StartQuery()
{
    // One query at a time: a refresh wanted meanwhile waits for this one to
    // be collected.
    if (m_thread)
        return;
    CXMessage begin("begin-refresh", this);
    RaiseMessage(begin);
    m_thread = new HolvarContentListThread(m_searchInfo.Get());
    std::unique_ptr<KOBFilterElement> copy;
    bool filtered = false;
    {
        std::lock_guard<std::mutex> hold(m_filterLock);
        if (m_filter) {
            filtered = true;
            // The thread gets a copy of its own through the stream form, so
            // the list may replace its filter while the query runs.
            CXStreamDynamicBuffer stream;
            KOBWriteFilterElement(m_filter.get(), stream);
            stream.Seek(0, 0);
            copy.reset(KOBReadFilterElement(stream));
        }
        // Cleared under the same lock as the copy, so a filter set after this point raises the
        // flag again and is not missed.
        m_refreshWanted = false;
    }
    if (filtered) {
        if (!copy)
            Zel::LogWarning("HolvarContentList::StartQuery> the filter could not be copied: listing every asset");
        // A copy that failed goes in as null, which Run takes as no filter. The keys are read
        // here, so the thread need not touch the header.
        m_thread->SetQuery(std::move(copy), GetSortKeys());
    }
    m_thread->Start();
}

void HolvarContentList::CollectResults()
{
    if (!m_thread || m_thread->IsRunning())
        return;
    KUIDSet selected;
    // The selection is read through the old records and so has to be taken before they are moved
    // away.
    GetSelectedKUIDs(selected);
    std::unique_ptr<std::vector<KOBAssetInfo>> rows = m_thread->TakeRows();
    auto old = std::make_unique<std::vector<KOBAssetInfo>>(std::move(m_records));
    holvarcontentlist::FreeAssetInfoVector(std::move(old));
    m_records = rows ? std::move(*rows) : std::vector<KOBAssetInfo>();
    rows.reset();
    RebuildRows(KUIDSet());
    // Selected assets stay selected wherever they now stand.
    SelectKUIDs(selected);
    m_thread->ReleaseUse();
    m_thread = nullptr;
    // The header may have changed while the query ran, so the rows are put in its current order;
    // nothing moves if they already are.
    Resort();
    CXMessage end("end-refresh", this);
    RaiseMessage(end);
}

int32_t HolvarContentList::RowState(const KOBAssetInfo& r, bool selected)
{
    const bool local = r.IsLocal();
    const bool faulty = (r.status[1] & KOBAssetInfo::kFaulty) != 0;
    const bool brokenDependencies =
        (r.status[1] & (KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies)) != 0;
    // The first match wins: a selected row is 1 whatever its faults, and an obsolete local asset
    // with faults is 2, not 3. A broken dependency counts only for a local asset; otherwise the
    // state is 5 for a faulty one and 6 for the rest.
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
    // Only the header's leading key is taken; the name follows to settle ties and is the sole key
    // when there is no header or it has no sort.
    if (m_header && m_header->GetSortKeys(header) && !header.empty())
        keys.push_back(HolvarContentSortKey{header.front().columnId, header.front().ascending});
    keys.push_back(HolvarContentSortKey{HolvarContentListSearchInfo::kName, true});
    return keys;
}

void HolvarContentList::Resort()
{
    HolvarContentSortRows(*m_searchInfo, GetSortKeys(), this, m_records);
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
        const std::string text = m_searchInfo->GetCellText(record, column->columnId);
        // Text starts 20 into its column, so columns of 20 or less show none. With visible widths
        // 200 and 80 the second text starts at x + 220 and is fitted to 60.
        if (!text.empty() && column->width > 20) {
            CXFontSpec& font = column->columnId == HolvarContentListSearchInfo::kName ||
                                       column->columnId == HolvarContentListSearchInfo::kStatus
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
    } kLines[9] = {{"$holvarcontent_label_name", HolvarContentListSearchInfo::kName},
                   {"$holvarcontent_label_author", HolvarContentListSearchInfo::kAuthor},
                   {"$holvarcontent_label_status", HolvarContentListSearchInfo::kStatus},
                   {"$holvarcontent_label_assetid", HolvarContentListSearchInfo::kAssetId},
                   {"$holvarcontent_label_holvarversion", HolvarContentListSearchInfo::kBuild},
                   {"$holvarcontent_label_size_on_disk", HolvarContentListSearchInfo::kFileSize},
                   {"$holvarcontent_label_modification_date", HolvarContentListSearchInfo::kModified},
                   {"$holvarcontent_label_installation_date", HolvarContentListSearchInfo::kInstalled},
                   {"$holvarcontent_label_tsy_upload_date", HolvarContentListSearchInfo::kUploaded}};
    // The picture keeps the 4:3 of a 240 x 180 thumbnail.
    const int32_t p = (bottom - top - 16) * 240 / 180;
    // A row 196 high gives p = 180 * 240 / 180 = 240, hence a box of 240 by 180 with a margin of
    // 8, and the frame one unit outside it.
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
        // Labels end at p + 172 and values start at p + 182, which leaves a gap of 10 between them
        // whatever the label's length.
        graf.DrawText(p + 172 - width, y, labelText.data(), labelText.size(), m_labelFont);
        const std::string value = m_searchInfo->GetCellText(record, kLines[line].column);
        graf.DrawText(p + 182, y, value.data(), value.size(), m_normalFonts[state]);
    }
}

std::string HolvarContentList::RowText(const KOBAssetInfo& record) const
{
    return m_searchInfo->GetCellText(record, HolvarContentListSearchInfo::kName) + "    " +
           m_searchInfo->GetCellText(record, HolvarContentListSearchInfo::kAssetId) + "    " +
           m_searchInfo->GetCellText(record, HolvarContentListSearchInfo::kStatus) + "    " +
           m_searchInfo->GetCellText(record, HolvarContentListSearchInfo::kFileSize);
}

void HolvarContentList::RebuildRows(const KUIDSet& selected)
{
    BeginUpdate();
    RemoveAllRows();
    // The row number doubles as the index into the records; RecordAt and the drawing rely on it.
    // Selection goes with the removed rows and is put back from the set.
    for (size_t i = 0; i < m_records.size(); ++i) {
        const std::string text = RowText(m_records[i]);
        InsertRow(int32_t(i), 0, CXString(text.data(), text.size()), uint64_t(i), false);
        if (selected.Contains(m_records[i].kuid))
            SetRowSelected(int32_t(i), true);
    }
    EndUpdate();
}

void HolvarContentList::SelectKUIDs(const KUIDSet& kuids)
{
    BeginUpdate();
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        const KOBAssetInfo* record = RecordAt(i);
        // Also clears rows that are not in the set, so the set replaces the selection.
        SetRowSelected(i, record && kuids.Contains(record->kuid));
    }
    EndUpdate();
}

const KOBAssetInfo* HolvarContentList::RecordAt(int32_t row) const
{
    return row >= 0 && size_t(row) < m_records.size() ? &m_records[size_t(row)] : nullptr;
}

// Keeps row order, which the contextual menu gets; the set overload serves to restore a selection.
void HolvarContentList::GetSelectedKUIDs(KUIDBlockList& out) const
{
    for (int32_t i = 0; i < GetRowCount(); ++i)
        if (IsRowSelected(i) && RecordAt(i))
            out.Append(RecordAt(i)->kuid);
}

void HolvarContentList::GetSelectedKUIDs(KUIDSet& out) const
{
    for (int32_t i = 0; i < GetRowCount(); ++i)
        if (IsRowSelected(i) && RecordAt(i))
            out.Insert(RecordAt(i)->kuid);
}

void HolvarContentList::ShowContextMenu(CagePoint screenPoint)
{
    KUIDBlockList kuids;
    GetSelectedKUIDs(kuids);
    HolvarContentShowContextualMenu(this, screenPoint, kuids);
}

void HolvarContentList::HandleMessage(CXResult& result, const CXMessage& message)
{
    if (message.Is("Drag-Enter") || message.Is("Drag-Within") || message.Is("Drag-Receive")) {
        const auto& drag = static_cast<const CageDragMessage&>(message);
        if (!drag.drag || !drag.drag->HasFiles()) {
            // Refused at every stage, so a drag without files is turned away before it is dropped.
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
    // All or nothing: "oak" scores 3 for "Oak Tree" and 0 for "Old Oak". A name shorter than the
    // text scores 0.
    return name.compare(0, text.size(), text) == 0 ? int32_t(text.size()) : 0;
}
