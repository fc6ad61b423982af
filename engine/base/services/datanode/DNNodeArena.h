#pragma once

#include "alloc/BlockArena.h"
#include "datanode/DNMemoryValue.h"
#include "text/CXStringArena.h"

#include <cstddef>
#include <cstdint>

// Nodes of a tree built in one go (a reader's): made one after another in a
// block arena's blocks instead of a pool slot each, with the folders' entry arrays
// beside them. The nodes are ordinary in-memory data nodes and folders:
// counted, watched by safe pointers, heard by listeners, changed, and freed
// one by one or a subtree at a time on any thread. A block is given back when
// the arena has left it and the last piece in it has been freed.
//
// One arena is used by one thread at a time (a reader's local).
class DNNodeArena
{
public:
    DNNodeArena();
    // Leaves the current block; the nodes made keep their blocks.
    ~DNNodeArena() = default;
    DNNodeArena(const DNNodeArena&) = delete;
    DNNodeArena& operator=(const DNNodeArena&) = delete;

    // A new data node holding the datum (taken over).
    DNValueHandle MakeData(DNData&& datum);
    // A new folder holding the n entries (moved out of the array, which is
    // left with null handles). Its entry array has the capacity that n
    // appends to an empty folder would give it, so the folder grows later as
    // any other does.
    DNValueHandle MakeFolder(DNMemoryValue::Entry* entries, uint64_t n);

    // The same for a reader that keeps its entries as bare pointers, each
    // holding one reference that passes to the folder (the entries are left
    // null); the node made is returned with its one reference.
    struct BareEntry
    {
        DNValue* key;
        DNValue* value;
    };
    DNValue* MakeBareData(DNData&& datum);
    // A data node holding a string datum of the n bytes, its text right
    // after it, where a walk that reaches the node finds it next.
    DNValue* MakeBareText(const void* bytes, uint64_t n);
    DNValue* MakeBareFolder(BareEntry* entries, uint64_t n);

    // A text (as CXStringArena::Make) carved from the same blocks as the
    // nodes: a data node made right after its text lies beside it, so freeing
    // the two touches the same cache lines. Long texts get a heap block.
    CXString MakeText(const void* bytes, uint64_t n);

    // Blocks made and not yet given back, across all arenas (for tests).
    static uint64_t LiveBlocks();

private:
    friend class DNMemoryValue;

    template <typename Entries, typename MakeEntry>
    DNValue* MakeFolderOf(Entries* entries, uint64_t n, MakeEntry makeEntry);

    // Room for bytes (a multiple of 8, at most kLargestPiece) that stays
    // until Release is called on it.
    void* Allocate(uint64_t bytes);
    // Gives one piece of any arena back; the bytes are its size.
    static void Release(void* piece, uint64_t bytes);

    // Larger entry arrays are not worth a block's room: they come from the
    // folders' own allocator.
    static constexpr uint64_t kLargestPiece = 4096;

    BlockArena m_blocks;
    CXStringArena m_texts;
};
