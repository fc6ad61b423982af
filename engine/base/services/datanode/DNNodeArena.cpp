#include "datanode/DNNodeArena.h"

#include "alloc/Checkers.h"
#include "datanode/DNMemoryDataValue.h"

#include <new>
#include <utility>


namespace {

BlockArena::BlockCount g_liveBlocks{0};

// A freed piece is poisoned, so a use after free is caught under the address
// checker even though its block lives on.
void ReleasePiece(void* piece, uint64_t bytes)
{
    VOSK_POISON(piece, bytes);
    BlockArena::Release(piece);
}

// Arena nodes free themselves into their block, never through operator
// delete: everything else about them is the in-memory classes' own.
class ArenaDataValue final : public DNMemoryDataValue
{
public:
    explicit ArenaDataValue(DNData&& datum) noexcept : DNMemoryDataValue(std::move(datum)) {}

protected:
    void Delete() override
    {
        this->~ArenaDataValue();
        ReleasePiece(this, sizeof(ArenaDataValue));
    }
};

class ArenaFolder final : public DNMemoryValue
{
protected:
    // The pieces of the subtree (nodes, texts, entry arrays) are given back
    // to their blocks a block at a time.
    void Delete() override
    {
        BlockArena::ReleaseBatch batch;
        this->~ArenaFolder();
        ReleasePiece(this, sizeof(ArenaFolder));
    }
};

static_assert(sizeof(ArenaDataValue) % 8 == 0 && sizeof(ArenaFolder) % 8 == 0);
// A read tree is mostly data nodes: each fills no more than one cache line,
// which its unwatched, unheard bases leave room for.
static_assert(sizeof(ArenaDataValue) <= 64);
static_assert(alignof(ArenaDataValue) <= 8 && alignof(ArenaFolder) <= 8);

} // namespace

DNNodeArena::DNNodeArena() : m_blocks(g_liveBlocks), m_texts(m_blocks) {}

CXString DNNodeArena::MakeText(const void* bytes, uint64_t n)
{
    return m_texts.Make(bytes, n);
}

void* DNNodeArena::Allocate(uint64_t bytes)
{
    return m_blocks.Allocate(bytes);
}

void DNNodeArena::Release(void* piece, uint64_t bytes)
{
    ReleasePiece(piece, bytes);
}

DNValueHandle DNNodeArena::MakeData(DNData&& datum)
{
    return DNValueHandle::Adopt(MakeBareData(std::move(datum)));
}

DNValue* DNNodeArena::MakeBareData(DNData&& datum)
{
    return ::new (Allocate(sizeof(ArenaDataValue))) ArenaDataValue(std::move(datum));
}

DNValue* DNNodeArena::MakeBareText(const void* bytes, uint64_t n)
{
    void* room = Allocate(sizeof(ArenaDataValue));
    try {
        return ::new (room) ArenaDataValue(DNData(m_texts.Make(bytes, n), DNKindString));
    } catch (...) {
        // No text could be had: the room goes back unused.
        ReleasePiece(room, sizeof(ArenaDataValue));
        throw;
    }
}

template <typename Entries, typename MakeEntry>
DNValue* DNNodeArena::MakeFolderOf(Entries* entries, uint64_t n, MakeEntry makeEntry)
{
    ArenaFolder* folder = ::new (Allocate(sizeof(ArenaFolder))) ArenaFolder();
    if (n == 0)
        return folder;
    const uint64_t capacity = DNMemoryValue::CapacityAfter(n);
    const uint64_t bytes = capacity * sizeof(DNMemoryValue::Entry);
    const bool inArena = bytes <= kLargestPiece;
    DNMemoryValue::Entry* array;
    try {
        array =
            inArena ? static_cast<DNMemoryValue::Entry*>(Allocate(bytes)) : DNMemoryValue::AllocateEntries(capacity);
    } catch (...) {
        // The entries stay with the caller; the empty folder goes.
        DNValueHandle::Adopt(folder);
        throw;
    }
    for (uint64_t i = 0; i < n; ++i)
        makeEntry(&array[i], entries[i]);
    folder->AdoptEntries(array, n, capacity, inArena);
    return folder;
}

DNValueHandle DNNodeArena::MakeFolder(DNMemoryValue::Entry* entries, uint64_t n)
{
    return DNValueHandle::Adopt(MakeFolderOf(entries, n, [](DNMemoryValue::Entry* to, DNMemoryValue::Entry& from) {
        new (to) DNMemoryValue::Entry{std::move(from)};
    }));
}

DNValue* DNNodeArena::MakeBareFolder(BareEntry* entries, uint64_t n)
{
    return MakeFolderOf(entries, n, [](DNMemoryValue::Entry* to, BareEntry& from) {
        new (to) DNMemoryValue::Entry{DNValueHandle::Adopt(from.key), DNValueHandle::Adopt(from.value)};
        from = BareEntry{nullptr, nullptr};
    });
}

uint64_t DNNodeArena::LiveBlocks()
{
    return g_liveBlocks.load(std::memory_order_relaxed);
}
