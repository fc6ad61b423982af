/*
 * Keeps named children in one array of entries and finds them by scan or, from eight children on,
 * through a hash index of positions. The array and the container itself may each live on the heap
 * or in an arena, and teardown follows m_entriesOnHeap and m_arena separately. Loaded entries
 * borrow their names from the arena, so code that destroys or reorders entries must settle the
 * borrowed flag first. Changes that move positions drop the index, and the next lookup that needs
 * it builds it again.
 */
#include "containers/TDBContainerTag.h"

#include "containers/TDBArena.h"
#include "containers/TDBDataTag.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace {

// Below this many children a scan is cheaper than keeping an index.
constexpr size_t kIndexThreshold = 8;

// Orders null names first, then by bytes, with a shorter name before a longer one it begins: "ab"
// sorts before "abc". Names sharing one entry are equal, which ends the comparison early.
bool NameLess(const Zel::PString& a, const Zel::PString& b)
{
    if (a.Entry() == b.Entry())
        return false;
    if (a.IsNull())
        return true;
    if (b.IsNull())
        return false;
    const uint32_t la = a.Length();
    const uint32_t lb = b.Length();
    const int r = std::memcmp(a.Text(), b.Text(), std::min(la, lb));
    return r != 0 ? r < 0 : la < lb;
}

uint32_t HashEntry(const Zel::PStringEntry* entry)
{
    // The hash is taken from the entry's address, not its text, so equal names must share one
    // interned entry to be found.
    const uint64_t key = reinterpret_cast<uintptr_t>(entry) >> 4;
    return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32);
}

} // namespace

TDBContainerTag::~TDBContainerTag()
{
    // This container's own arena reference is still held, so the batch never
    // frees the arena under it.
    std::optional<TDBArena::ReleaseBatch> batch;
    if (m_arena)
        batch.emplace(m_arena);
    // Values of the same arena that only this container holds are destroyed
    // here, and their arena references given back together.
    int32_t destroyed = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        Entry& entry = m_entries[i];
        // Must come before the entry's destructor, which would otherwise release a name reference
        // that the arena owns.
        Unborrow(entry);
        if (m_arena && TDBDataTag::DestroyLoneValue(entry.chunk.Get(), m_arena)) {
            // The value is already destroyed, so the handle lets go of it without a second
            // release.
            entry.chunk.Detach();
            ++destroyed;
        }
        entry.~Entry();
    }
    if (destroyed > 0)
        m_arena->ReleaseRefs(destroyed);
    if (m_entriesOnHeap)
        ::operator delete(static_cast<void*>(m_entries));
}

void TDBContainerTag::Unborrow(Entry& entry)
{
    // A borrowed name is let go of without releasing the arena's reference.
    if (entry.borrowedName) {
        entry.name.Detach();
        entry.borrowedName = false;
    }
}

void TDBContainerTag::CountBorrowedNames()
{
    for (uint32_t i = 0; i < m_count; ++i) {
        Entry& entry = m_entries[i];
        if (entry.borrowedName) {
            // The counted copy is made while the arena's reference still holds the name; only then
            // is the borrowed handle emptied and replaced.
            Zel::PString counted(entry.name);
            Unborrow(entry);
            entry.name = std::move(counted);
        }
    }
}

void TDBContainerTag::Grow(size_t needed)
{
    // Capacity goes 0, 4, 8, 16 and so on, unless more is needed at once: from 8 with 20 needed it
    // becomes 20.
    size_t capacity = m_capacity < 4 ? 4 : size_t(m_capacity) * 2;
    if (capacity < needed)
        capacity = needed;
    auto* fresh = static_cast<Entry*>(::operator new(capacity * sizeof(Entry)));
    for (uint32_t i = 0; i < m_count; ++i) {
        new (&fresh[i]) Entry(std::move(m_entries[i]));
        m_entries[i].~Entry();
    }
    // An array in the arena is simply left behind; its memory goes back with the arena's blocks.
    if (m_entriesOnHeap)
        ::operator delete(static_cast<void*>(m_entries));
    m_entries = fresh;
    m_capacity = uint32_t(capacity);
    m_entriesOnHeap = true;
}

void TDBContainerTag::Push(Entry&& entry)
{
    if (m_count == m_capacity)
        Grow(size_t(m_count) + 1);
    new (&m_entries[m_count]) Entry(std::move(entry));
    ++m_count;
}

void TDBContainerTag::EraseAt(size_t position)
{
    // The erased name is let go of first, so that the moves below never
    // release a reference that belongs to the arena.
    Unborrow(m_entries[position]);
    // Erasing position 1 of 4 moves 2 to 1 and 3 to 2, then destroys slot 3, so insertion order is
    // kept.
    for (size_t i = position; i + 1 < m_count; ++i)
        m_entries[i] = std::move(m_entries[i + 1]);
    m_entries[m_count - 1].~Entry();
    --m_count;
}

void TDBContainerTag::AdoptLoadedChildren(TDBArena& arena, const LoadedChild* children, size_t count)
{
    if (count == 0)
        return;
    DropIndex();
    // A container that never had an array takes exactly count slots from the arena. Otherwise the
    // children are appended, moving to a heap array if the room is too small.
    if (m_count == 0 && m_capacity == 0) {
        m_entries = static_cast<Entry*>(arena.Allocate(count * sizeof(Entry)));
        m_capacity = uint32_t(count);
        m_entriesOnHeap = false;
    } else if (m_count + count > m_capacity) {
        Grow(m_count + count);
    }
    // Each entry is made in place from its handles, without a temporary to assign and destroy.
    for (size_t i = 0; i < count; ++i)
        new (&m_entries[m_count + i]) Entry{Zel::PString::Adopt(const_cast<Zel::PStringEntry*>(children[i].name)),
                                            BCSChunkPtr::Adopt(children[i].chunk), true};
    m_count += uint32_t(count);
}

TDBContainerTag* TDBContainerTag::MakeInArena(TDBArena& arena)
{
    auto* container = new (arena.Allocate(sizeof(TDBContainerTag))) TDBContainerTag(0);
    // From here on Destroy only runs the destructor and gives the arena reference back, since the
    // object's memory belongs to the arena.
    container->m_arena = &arena;
    return container;
}

void TDBContainerTag::Destroy()
{
    // The arena pointer is copied out because the members are gone after the destructor. Giving
    // the reference back comes last, as it may free the block this object lies in.
    if (TDBArena* arena = m_arena) {
        this->~TDBContainerTag();
        TDBArena::GiveBack(arena);
        return;
    }
    delete this;
}

void TDBContainerTag::IndexInsert(uint32_t position)
{
    const Zel::PStringEntry* key = m_entries[position].name.Entry();
    // Linear probing, wrapping at the mask. It ends because the table is kept at most half full,
    // so a free slot exists.
    for (uint32_t slot = HashEntry(key) & m_indexMask;; slot = (slot + 1) & m_indexMask) {
        const uint32_t held = m_index[slot];
        if (held == 0) {
            m_index[slot] = position + 1;
            return;
        }
        if (m_entries[held - 1].name.Entry() == key)
            return; // the first child of the name stays indexed
    }
}

void TDBContainerTag::RebuildIndex()
{
    // Picks a power of two, at least 16, with two slots or more per child: 8 children fit in 16,
    // while 9 need 18 and get 32. The mask depends on the power of two.
    uint32_t capacity = 16;
    while (capacity < size_t(m_count) * 2)
        capacity *= 2;
    m_index.reset(new uint32_t[capacity]());
    m_indexMask = capacity - 1;
    // Ascending order makes the first of several children with one name the indexed one.
    for (uint32_t i = 0; i < m_count; ++i)
        IndexInsert(i);
}

int64_t TDBContainerTag::FindPosition(const Zel::PString& name)
{
    if (m_count < kIndexThreshold) {
        for (uint32_t i = 0; i < m_count; ++i) {
            if (m_entries[i].name == name)
                return int64_t(i);
        }
        return -1;
    }
    if (!m_index)
        RebuildIndex();
    const Zel::PStringEntry* key = name.Entry();
    for (uint32_t slot = HashEntry(key) & m_indexMask;; slot = (slot + 1) & m_indexMask) {
        const uint32_t held = m_index[slot];
        // A free slot proves the name absent, because single keys are never taken out of the
        // table; removals drop it whole.
        if (held == 0)
            return -1;
        if (m_entries[held - 1].name.Entry() == key)
            return int64_t(held - 1);
    }
}

BCSChunkPtr TDBContainerTag::FindChild(const Zel::PString& name)
{
    const int64_t i = FindPosition(name);
    return i < 0 ? NullChunk() : m_entries[i].chunk;
}

BCSChunkPtr TDBContainerTag::FindChildForWrite(const Zel::PString& name)
{
    // Children are held in memory and handed out directly, so a lookup for writing needs no extra
    // step.
    return FindChild(name);
}

uint64_t TDBContainerTag::GetChildCount()
{
    return m_count;
}

bool TDBContainerTag::GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk)
{
    if (index >= m_count) {
        name = Zel::PString();
        chunk = NullChunk();
        return false;
    }
    name = m_entries[index].name;
    chunk = m_entries[index].chunk;
    return true;
}

Zel::PString TDBContainerTag::GetChildName(uint64_t index)
{
    return index < m_count ? m_entries[index].name : Zel::PString();
}

void TDBContainerTag::GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks)
{
    // Results are appended to what the vectors already hold, and either pointer may be null.
    if (names)
        names->reserve(names->size() + m_count);
    if (chunks)
        chunks->reserve(chunks->size() + m_count);
    for (uint32_t i = 0; i < m_count; ++i) {
        if (names)
            names->push_back(m_entries[i].name);
        if (chunks)
            chunks->push_back(m_entries[i].chunk);
    }
}

bool TDBContainerTag::VisitChildren(BCSChildVisitor& visitor)
{
    // The count and the array are read again at every step, so a visitor
    // that changes the container cannot send the walk past its end.
    for (uint32_t i = 0; i < m_count; ++i) {
        const Entry& entry = m_entries[i];
        if (!visitor.Visit(BCSChildView::OfChunk(entry.name, entry.chunk.Get())))
            return false;
    }
    return true;
}

void TDBContainerTag::SortChildren()
{
    if (m_count < 2)
        return;
    DropIndex();
    // The sort moves names about: each entry holds its own reference first.
    CountBorrowedNames();
    // Stability keeps children of the same name in their earlier order, so a lookup by that name
    // still finds the same child.
    std::stable_sort(m_entries, m_entries + m_count,
                     [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
}

void TDBContainerTag::SwapChildren(BCSChunkPtr a, BCSChunkPtr b)
{
    // Only the chunks trade places, the names stay: x=A, y=B becomes x=B, y=A. A chunk held
    // several times is taken at its last position, and nothing changes unless both are found.
    int64_t ia = -1;
    int64_t ib = -1;
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].chunk == a)
            ia = int64_t(i);
        if (m_entries[i].chunk == b)
            ib = int64_t(i);
    }
    if (ia < 0 || ib < 0)
        return;
    DropIndex();
    m_entries[ia].chunk.Swap(m_entries[ib].chunk);
}

void TDBContainerTag::AddChild(const Zel::PString& name, BCSChunkPtr chunk)
{
    if (!chunk)
        return;
    // A name already present is not replaced: the new child goes to the end, and lookups keep
    // finding the earlier one.
    Push(Entry{name, std::move(chunk), false});
    // Positions stay valid as the array grows, so the index can follow.
    if (m_index) {
        // With 16 slots the 9th child makes 18 > 16 and forces a larger table; up to 8 are
        // inserted in place.
        if (size_t(m_count) * 2 > size_t(m_indexMask) + 1)
            RebuildIndex();
        else
            IndexInsert(m_count - 1);
    }
}

void TDBContainerTag::RemoveChild(BCSChunkPtr chunk)
{
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].chunk == chunk) {
            // Erasing shifts the later children down by one, which would leave stale positions in
            // the index.
            DropIndex();
            EraseAt(i);
            return;
        }
    }
}

// Removes just the first child of the name; a later one with the same name is then the one lookups
// find.
void TDBContainerTag::RemoveChild(const Zel::PString& name)
{
    const int64_t i = FindPosition(name);
    if (i < 0)
        return;
    DropIndex();
    EraseAt(size_t(i));
}

// The new chunk is made on the heap and not attached here; AddChild does that. For a container
// kind the data is ignored.
BCSChunkPtr TDBContainerTag::CreateChunk(uint32_t kind, BCSRawDataPtr data)
{
    if (kind == BCSKindSoup)
        return BCSChunkPtr::Adopt(new TDBContainerTag());
    return BCSChunkPtr::Adopt(new TDBDataTag(kind, std::move(data)));
}

uint32_t TDBContainerTag::GetKind()
{
    return BCSKindSoup;
}
