#include "datanode/DNNodeArena.h"

#include "alloc/Checkers.h"
#include "datanode/DNMemoryDataValue.h"

#include <new>
#include <utility>


namespace {

BlockArena::BlockCount g_liveBlocks{0};

// While an arena folder frees its entries, the pieces given back are counted
// here and taken from their block in one step when the next piece lies in
// another block or the outermost folder is done: a tree freed costs an atomic
// operation a block rather than one a node. Holding drops back only delays a
// block's end, never brings it forward.
struct PendingDrops
{
    const void* block = nullptr;
    uint64_t count = 0;
    uint32_t depth = 0;
};
thread_local PendingDrops t_pending;

void Flush(PendingDrops& pending)
{
    if (!pending.count)
        return;
    const void* block = pending.block;
    const uint64_t count = pending.count;
    pending.block = nullptr;
    pending.count = 0;
    BlockArena::Release(block, count);
}

// A freed piece is poisoned, so a use after free is caught under the address
// checker even though its block lives on.
void ReleasePiece(void* piece, uint64_t bytes)
{
    VOSK_POISON(piece, bytes);
    const void* block = BlockArena::BlockOf(piece);
    PendingDrops& pending = t_pending;
    if (!pending.depth) {
        BlockArena::Release(piece);
        return;
    }
    if (pending.block != block) {
        Flush(pending);
        pending.block = block;
    }
    ++pending.count;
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
    void Delete() override
    {
        PendingDrops& pending = t_pending;
        ++pending.depth;
        this->~ArenaFolder();
        ReleasePiece(this, sizeof(ArenaFolder));
        if (--pending.depth == 0)
            Flush(pending);
    }
};

static_assert(sizeof(ArenaDataValue) % 8 == 0 && sizeof(ArenaFolder) % 8 == 0);
static_assert(alignof(ArenaDataValue) <= 8 && alignof(ArenaFolder) <= 8);

} // namespace

DNNodeArena::DNNodeArena() : m_blocks(g_liveBlocks) {}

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
