#pragma once

#include "libraries/holvarkernel/tagdb/BCSChunk.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// An in-memory container: named children in insertion order, names interned,
// several children may share a name and lookups find the first of them.
class TDBContainerTag : public BCSChunk
{
public:
    explicit TDBContainerTag(uint8_t marker = 0) : m_marker(marker) {}
    ~TDBContainerTag() override;

    uint8_t GetMarker() const { return m_marker; }

    using BCSChunk::RemoveChild;

    BCSChunkPtr FindChild(const Zel::PString& name) override;
    BCSChunkPtr FindChildForWrite(const Zel::PString& name) override;
    uint64_t GetChildCount() override;
    bool GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk) override;
    void GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks) override;
    void SortChildren() override;
    void SwapChildren(BCSChunkPtr a, BCSChunkPtr b) override;
    void AddChild(const Zel::PString& name, BCSChunkPtr chunk) override;
    void RemoveChild(BCSChunkPtr chunk) override;
    void RemoveChild(const Zel::PString& name) override;
    BCSChunkPtr CreateChunk(uint32_t kind, BCSRawDataPtr data) override;
    uint32_t GetKind() override;

    // Room for n children without growing (a reader that knows the count).
    void ReserveChildren(size_t n) { m_children.reserve(n); }
    // The child at an index without a new reference; null past the end.
    BCSChunk* ChildAt(size_t index) const { return index < m_children.size() ? m_children[index].chunk.Get() : nullptr; }
    const Zel::PString* NameAt(size_t index) const { return index < m_children.size() ? &m_children[index].name : nullptr; }

private:
    struct Entry
    {
        Zel::PString name;
        BCSChunkPtr chunk;
    };

    // Position of the first child of the name, or -1.
    int64_t FindPosition(const Zel::PString& name);
    void RebuildIndex();
    void DropIndex() { m_index.reset(); }

    uint8_t m_marker;
    std::vector<Entry> m_children;
    // Name entry -> position of the first child of that name. Built lazily for
    // containers large enough to profit; a scan serves the small ones.
    std::unique_ptr<std::unordered_map<const Zel::PStringEntry*, uint32_t>> m_index;
};
