/*
 * Keeps items in pages allocated on demand and addressed by id, and hands out ids through two
 * cursors, one per parity. Add searches for an id, AddWithId takes the caller's; both grow the
 * bound and end in Place, while departures go through Remove, so the slot, the item's back
 * pointer, the spatial index and the membership stamp change together. Remove asks the item
 * registry whether the id stays reserved for undo. The list owns its items: RemoveAll, which the
 * destructor runs, deletes them.
 */
#include "items/WorldList.h"

#include "coordinates/SpatialCellIndex.h"
#include "items/WorldItemRegistry.h"
#include "items/WorldLogScope.h"
#include "memory/PackedHeap.h"

#include <atomic>
#include <cstring>
#include <new>

template <typename T>
PackedHeap& BlockArray<T>::Heap()
{
    static PackedHeap* heap = new PackedHeap("#BlockArray");
    return *heap;
}

// Grows the page table to exactly p + 1 entries when needed, then makes the page. Only page
// pointers are copied, so existing pages keep their address.
template <typename T>
T* BlockArray<T>::GetPage(uint32_t id)
{
    const uint64_t p = PageIndexOf(id);
    if (p >= m_pageTableLength) {
        T** table = new T*[p + 1];
        for (uint64_t i = 0; i < m_pageTableLength; ++i)
            table[i] = m_pages[i];
        for (uint64_t i = m_pageTableLength; i <= p; ++i)
            table[i] = nullptr;
        delete[] m_pages;
        m_pages = table;
        m_pageTableLength = p + 1;
    }
    if (!m_pages[p]) {
        void* page = Heap().Alloc(kSlotsPerPage * sizeof(T));
        // Zeroed slots read as null items, so ids nobody placed count as empty.
        std::memset(page, 0, kSlotsPerPage * sizeof(T));
        m_pages[p] = static_cast<T*>(page);
    }
    return m_pages[p];
}

template <typename T>
void BlockArray<T>::FreePages()
{
    for (uint64_t i = 0; i < m_pageTableLength; ++i)
        if (m_pages[i])
            Heap().Free(m_pages[i]);
    delete[] m_pages;
    m_pages = nullptr;
    m_pageTableLength = 0;
    m_slotCount = 0;
}

template class BlockArray<WorldListItem*>;

WorldListItem::~WorldListItem()
{
    // Leaving the list comes before the registry entry goes: Remove looks the handle up to decide
    // whether the id stays reserved.
    if (m_list)
        m_list->Remove(this);
    WorldItemRegistry::Erase(this);
}

bool WorldListItem::ChangeId(uint32_t newId)
{
    if (m_id == newId)
        return true;
    WorldList* list = m_list;
    if (!list)
        return false;
    // With a live handle this reserves the old id. If the new id is then refused, the item is in
    // no list and the caller must place it again.
    list->Remove(this);
    return list->AddWithId(this, newId);
}

void WorldListItem::UpdateSpatialIndex()
{
    if (m_list && m_list->GetSpatialIndex())
        m_list->GetSpatialIndex()->Update(this);
}

namespace worldlist {

// One sequence for every list, so that no two lists share a stamp.
uint64_t NextMembershipStamp()
{
    static std::atomic<uint64_t> stamps{0};
    // fetch_add returns the old value, so the first stamp is 1; relaxed order is enough because
    // only uniqueness counts.
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace worldlist

WorldList::WorldList(W2WorldState* owner, int32_t dataVersion, uint8_t listClass)
    : m_owner(owner), m_listClass(listClass), m_dataVersion(dataVersion),
      m_membershipStamp(worldlist::NextMembershipStamp())
{
}

WorldList::~WorldList()
{
    RemoveAll();
}

bool WorldList::IsUsable(uint32_t id) const
{
    return GetItem(id) == nullptr && m_reservedIds.count(id) == 0;
}

uint32_t WorldList::SearchFrom(uint32_t& cursor)
{
    // Steps by two to keep the cursor's parity. With bound 6 and ids 0 and 2 taken, the even
    // cursor stops at 4; were 4 taken too, it would stop at 6, where the table must grow first.
    const uint64_t bound = m_slotCount;
    uint64_t b = cursor;
    while (b < bound && !IsUsable(uint32_t(b)))
        b += 2;
    cursor = uint32_t(b);
    return cursor;
}

uint32_t WorldList::FindFreeId(int32_t mode)
{
    if (mode == kModeLowest) {
        const uint32_t even = SearchFrom(m_nextEvenId);
        const uint32_t odd = SearchFrom(m_nextOddId);
        return even < odd ? even : odd;
    }
    return SearchFrom(CursorOf(mode == kModeEven ? kModeEven : kModeOdd));
}

uint32_t WorldList::TakeFreeId(int32_t mode)
{
    const uint32_t id = FindFreeId(mode);
    if (id >= kMaxId)
        return kWorldNoId;
    if (id == m_nextEvenId)
        m_nextEvenId = id + 2;
    else if (id == m_nextOddId)
        m_nextOddId = id + 2;
    return id;
}

void WorldList::UnreserveId(uint32_t id)
{
    if (id == kWorldNoId)
        return;
    m_reservedIds.erase(id);
    // The search only runs upward, so a cursor left above the freed id would miss it.
    uint32_t& cursor = (id & 1) ? m_nextOddId : m_nextEvenId;
    if (id < cursor)
        cursor = id;
}

bool WorldList::GrowTo(uint32_t id, bool inPairs)
{
    if (id >= kMaxId)
        return false;
    if (id < m_slotCount)
        return true;
    uint64_t need = uint64_t(id) + 1 - m_slotCount;
    // Rounds up to two new slots: with bound 4, id 4 needs 1, made 2, so the bound becomes 6 and
    // covers id 5 as well.
    if (inPairs)
        need = (need + 1) & ~uint64_t(1);
    m_slotCount += need;
    return true;
}

void WorldList::Place(WorldListItem* item, uint32_t id)
{
    WorldListItem** page = GetPage(id);
    page[SlotOf(id)] = item;
    item->m_list = this;
    item->m_id = id;
    m_membershipStamp = worldlist::NextMembershipStamp();
    item->OnAddToList();
    if (m_spatialIndex)
        m_spatialIndex->Insert(item);
}

uint32_t WorldList::Add(WorldListItem* item, int32_t mode)
{
    if (!item || item->m_list)
        return kWorldNoId;
    if (mode != kModeEven && mode != kModeLowest)
        mode = kModeOdd;
    const uint32_t id = FindFreeId(mode);
    if (!GrowTo(id, true)) {
        WorldLogScope::Log(kWorldLogError, "WorldList::Add> no free item id below %u in listClass=%d", kMaxId,
                           int(m_listClass));
        return kWorldNoId;
    }
    (id & 1 ? m_nextOddId : m_nextEvenId) = id + 2;
    Place(item, id);
    return id;
}

bool WorldList::AddWithId(WorldListItem* item, uint32_t id)
{
    if (!item || item->m_list)
        return false;
    if (id >= kMaxId) {
        WorldLogScope::Log(kWorldLogError, "WorldList::AddWithId> item id %u is out of range (listClass=%d)", id,
                           int(m_listClass));
        return false;
    }
    if (id < m_slotCount && GetItem(id))
        return false;
    GrowTo(id, false);
    Place(item, id);
    return true;
}

void WorldList::Remove(WorldListItem* item)
{
    if (!item || item->m_list != this)
        return;
    if (m_spatialIndex)
        m_spatialIndex->Remove(item);
    item->OnRemoveFromList();
    const uint32_t id = item->m_id;
    if (WorldListItem** slot = Find(id))
        *slot = nullptr;
    item->m_list = nullptr;
    item->m_id = kWorldNoId;
    m_membershipStamp = worldlist::NextMembershipStamp();
    // Only a live handle can bring the item back under this id; an entry whose
    // handle was released leaves the id free.
    if (WorldItemRegistry::HasLiveHandle(item)) {
        m_reservedIds.insert(id);
    } else {
        uint32_t& cursor = (id & 1) ? m_nextOddId : m_nextEvenId;
        if (id < cursor)
            cursor = id;
    }
}

void WorldList::RemoveAll()
{
    if (m_spatialIndex)
        m_spatialIndex->Clear();
    const uint64_t bound = m_slotCount;
    for (uint64_t id = NextPagedId(0, bound); id < bound; id = NextPagedId(id + 1, bound)) {
        if (WorldListItem* item = GetItem(uint32_t(id))) {
            // Remove runs before delete so that a derived OnRemoveFromList is still reached; from
            // the base destructor only the base version would be.
            Remove(item);
            delete item;
        }
    }
    FreePages();
    m_nextEvenId = 0;
    m_nextOddId = 1;
    // Comes last because the Remove calls above reserve the ids of items with live handles.
    m_reservedIds.clear();
}

uint32_t WorldList::CountItems() const
{
    uint32_t count = 0;
    ForEach([&](WorldListItem*) { ++count; });
    return count;
}

void WorldList::PushDataVersion(int32_t version)
{
    m_versionStack.push_back(m_dataVersion);
    m_dataVersion = version;
}

void WorldList::PopDataVersion()
{
    if (m_versionStack.empty())
        return;
    m_dataVersion = m_versionStack.back();
    m_versionStack.pop_back();
}

void WorldList::CheckReferences()
{
    ForEach([](WorldListItem* item) { item->CheckReferences(); });
}

void WorldList::CollectDependencies(KUIDSet& set, uint32_t mask)
{
    // The item bit is always required: mask 4 becomes 5, so an item with category 4 alone is left
    // out.
    const uint32_t m = mask | kWorldCategoryItem;
    ForEach([&](WorldListItem* item) {
        if ((item->GetCategoryMask() & m) == m)
            item->CollectDependencies(set, m);
    });
}

void WorldList::DeleteItems(uint32_t mask, uint32_t value)
{
    if (mask == 0 && m_spatialIndex)
        m_spatialIndex->Clear();
    // Mask 6 with value 2 deletes trackside items without profile data; mask 0 matches each item.
    // Pages and bound stay, unlike in RemoveAll.
    ForEach([&](WorldListItem* item) {
        if ((item->GetCategoryMask() & mask) == (value & mask)) {
            Remove(item);
            delete item;
        }
    });
}
