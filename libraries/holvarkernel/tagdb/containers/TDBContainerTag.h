#pragma once

#include "containers/BCSChunk.h"

#include <cstdint>
#include <memory>
#include <vector>

class TDBArena;

// An in-memory container: named children in insertion order, names interned,
// several children may share a name and lookups find the first of them.
class TDBContainerTag : public BCSChunk
{
public:
    explicit TDBContainerTag(uint8_t marker = 0) : m_marker(marker) {}
    ~TDBContainerTag() override;
    TDBContainerTag(const TDBContainerTag&) = delete;
    TDBContainerTag& operator=(const TDBContainerTag&) = delete;

    // A container in the arena. It holds one arena reference, which the caller has taken.
    static TDBContainerTag* MakeInArena(TDBArena& arena);

    void Destroy() override;

    uint8_t GetMarker() const { return m_marker; }

    using BCSChunk::RemoveChild;

    BCSChunkPtr FindChild(const Zel::PString& name) override;
    BCSChunkPtr FindChildForWrite(const Zel::PString& name) override;
    uint64_t GetChildCount() override;
    bool GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk) override;
    Zel::PString GetChildName(uint64_t index) override;
    void GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks) override;
    bool VisitChildren(BCSChildVisitor& visitor) override;
    void SortChildren() override;
    void SwapChildren(BCSChunkPtr a, BCSChunkPtr b) override;
    void AddChild(const Zel::PString& name, BCSChunkPtr chunk) override;
    void RemoveChild(BCSChunkPtr chunk) override;
    void RemoveChild(const Zel::PString& name) override;
    BCSChunkPtr CreateChunk(uint32_t kind, BCSRawDataPtr data) override;
    uint32_t GetKind() override;

    // Direct reads of the children, for writers walking a tree (no references taken).
    uint32_t GetCount() const { return m_count; }
    const Zel::PString& NameAt(uint32_t index) const { return m_entries[index].name; }
    BCSChunk* ChunkAt(uint32_t index) const { return m_entries[index].chunk.Get(); }

    // A child a loader made: the chunk's reference passes to the container,
    // the name is kept alive by the arena.
    struct LoadedChild
    {
        const Zel::PStringEntry* name;
        BCSChunk* chunk;
    };
    // The children of a container made in the arena, stored in the arena.
    void AdoptLoadedChildren(TDBArena& arena, const LoadedChild* children, size_t count);

private:
    struct Entry
    {
        Zel::PString name;
        BCSChunkPtr chunk;
        // The name's reference belongs to the arena, not to this entry.
        bool borrowedName = false;
    };

    // Position of the first child of the name, or -1.
    int64_t FindPosition(const Zel::PString& name);
    void RebuildIndex();
    void IndexInsert(uint32_t position);
    void DropIndex()
    {
        m_index.reset();
        m_indexMask = 0;
    }

    // The child array: on the heap, or in the arena for loaded children.
    void Push(Entry&& entry);
    void EraseAt(size_t position);
    void Grow(size_t needed);
    void CountBorrowedNames();
    static void Unborrow(Entry& entry);

    uint8_t m_marker;
    TDBArena* m_arena = nullptr;
    Entry* m_entries = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    bool m_entriesOnHeap = true;
    // Open-addressed table of positions + 1 (0 is a free slot), keyed by the
    // name entry: the first child of each name. Built lazily for containers
    // large enough to profit; a scan serves the small ones.
    std::unique_ptr<uint32_t[]> m_index;
    uint32_t m_indexMask = 0;
};
