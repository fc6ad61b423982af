#pragma once

#include "text/CXString.h"
#include "text/ZelPString.h"
#include "containers/BCSChunk.h"
#include "kuid/KUID.h"

#include <cstdint>
#include <type_traits>
#include <vector>

class CXStream;
class HolvarAssetAccessor;
class TagContainer;

// One tag of a container as it lies, given by ForEachTag: reading it makes no
// chunk and counts no name, so a walk over a loaded file reads its values
// where they lie. It is valid during the call that gives it and only while
// nothing changes the container; a caller that keeps a tag takes GetSoup or
// Keep, which make what a look-up by name would give.
class TagView
{
public:
    explicit TagView(const BCSChildView& child) : m_child(child) {}

    // The name where it lies (NUL-terminated).
    const char* NameText() const { return m_child.nameText; }
    uint32_t NameLength() const { return m_child.nameLength; }
    // The name interned: the container's own handle where it holds one.
    Zel::PString Name() const;
    bool NameIs(const Zel::PString& name) const;

    uint32_t GetKind() const { return m_child.kind; }
    bool IsSoup() const { return m_child.kind == BCSKindSoup; }
    const uint8_t* GetData() const { return m_child.data; }
    uint64_t GetDataSize() const { return m_child.size; }

    // The container's typed getters, for this tag (same conversions, same
    // defaults, same log lines).
    int32_t GetInt(int32_t defaultValue) const;
    float GetFloat(float defaultValue) const;
    KUID GetAsKUID(const KUID& defaultValue) const;
    Zel::PString GetString() const;
    // The floats of a float tag where they lie, without conversion; 0 for other kinds.
    uint64_t GetFloatCount() const { return m_child.kind == BCSKindFloat ? m_child.size / 4 : 0; }
    float GetFloatAt(uint64_t index) const;
    // The text of a text tag where it lies, without its terminator; null for other kinds.
    const char* GetText(uint64_t& length) const;

    // The tags of a container tag, as TagContainer::ForEachTag.
    template <typename Visit>
    bool ForEachTag(Visit&& visit) const;
    // Handles that keep the tag: its container (null for other kinds) or its chunk.
    TagContainer GetSoup() const;
    BCSChunkPtr Keep() const;

private:
    bool VisitChildren(BCSChildVisitor& visitor) const;

    BCSChildView m_child;
};

namespace TagViewDetail {
template <typename Fn>
class Visitor final : public BCSChildVisitor
{
public:
    explicit Visitor(Fn& visit) : m_visit(visit) {}
    bool Visit(const BCSChildView& child) override
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Fn&, const TagView&>>) {
            m_visit(TagView(child));
            return true;
        } else {
            return static_cast<bool>(m_visit(TagView(child)));
        }
    }

private:
    Fn& m_visit;
};
} // namespace TagViewDetail

// The handle through which configuration containers are read and written: one
// counted pointer to a chunk, usually a container. A null handle reads as an
// empty container and becomes a new empty one at the first write. Getters
// convert stored values to the wanted kind and fall back to the caller's
// default; setters replace the first tag of a name and move it to the end.
class TagContainer
{
public:
    struct RGBA
    {
        float red;
        float green;
        float blue;
        float alpha;
    };

    TagContainer() = default;
    explicit TagContainer(BCSChunkPtr chunk) : m_chunk(std::move(chunk)) {}
    TagContainer(const TagContainer&) = default;
    TagContainer(TagContainer&&) noexcept = default;
    TagContainer& operator=(const TagContainer&) = default;
    TagContainer& operator=(TagContainer&&) noexcept = default;

    // A handle to a new empty in-memory container.
    static TagContainer MakeNew(uint8_t marker = 0);

    BCSChunk* GetChunk() const { return m_chunk.Get(); }
    const BCSChunkPtr& GetChunkHandle() const { return m_chunk; }
    void SetChunk(BCSChunkPtr chunk) { m_chunk = std::move(chunk); }
    bool IsAssigned() const { return static_cast<bool>(m_chunk); }

    // Handle management.
    void Reset() { m_chunk.Reset(); }
    void EnsureCreated(uint8_t marker = 0);
    // A deep copy that shares the value bytes of the source.
    void CopyFrom(const TagContainer& source);
    bool Equals(const TagContainer& other, bool compareAsText) const;
    // Null handle, the shared null chunk or a chunk of kind 0.
    bool IsNull() const;

    // Navigation.
    // Calls visit(const TagView&) for every tag in order (a visit that returns
    // false ends the walk, and ForEachTag returns false); a null handle has none.
    template <typename Visit>
    bool ForEachTag(Visit&& visit) const
    {
        if (!m_chunk)
            return true;
        TagViewDetail::Visitor<std::remove_reference_t<Visit>> visitor(visit);
        return m_chunk->VisitChildren(visitor);
    }
    uint64_t GetTagCount() const;
    Zel::PString GetTagName(uint64_t index) const;
    int64_t GetTagIndex(const Zel::PString& name) const;
    bool HasTag(const Zel::PString& name) const;
    uint32_t GetTagKind(const Zel::PString& name) const;
    TagContainer GetSoup(const Zel::PString& name) const;
    TagContainer GetSoupAt(uint64_t index) const;
    TagContainer GetSoupAtIndex(uint64_t index) const { return GetSoupAt(index); }
    TagContainer GetOrAddSoup(const Zel::PString& name);
    Zel::PString GetUnusedNumericName() const;
    BCSRawDataPtr GetDataBlock(const Zel::PString& name) const;
    void SortTags();
    void RemoveTag(const Zel::PString& name);
    void RemoveChild(BCSChunkPtr chunk);

    // Typed getters.
    int32_t GetInt(const Zel::PString& name, int32_t defaultValue) const;
    bool GetBool(const Zel::PString& name, bool defaultValue) const;
    float GetFloat(const Zel::PString& name, float defaultValue) const;
    bool GetFloatArray(const Zel::PString& name, std::vector<float>& floats) const;
    RGBA GetColor(const Zel::PString& name, const RGBA& defaultValue) const;
    KUID GetAsKUID(const Zel::PString& name, const KUID& defaultValue) const;
    Zel::PString GetString(const Zel::PString& name) const;
    uint64_t GetPointer(const Zel::PString& name) const;
    // Int and float tags, and text that is a plain decimal number.
    float GetNumber(const Zel::PString& name, float defaultValue) const;

    // Typed setters.
    void SetInt(const Zel::PString& name, int32_t value);
    void SetBool(const Zel::PString& name, bool value) { SetInt(name, value ? 1 : 0); }
    void SetFloat(const Zel::PString& name, float value);
    void SetFloatArray(const Zel::PString& name, const float* floats, size_t count);
    void SetFloatArray(const Zel::PString& name, const std::vector<float>& floats)
    {
        SetFloatArray(name, floats.data(), floats.size());
    }
    void SetString(const Zel::PString& name, const Zel::PString& text);
    void SetKUID(const Zel::PString& name, const KUID& kuid);
    void SetRawData(const Zel::PString& name, BCSRawDataPtr data);
    void SetPointer(const Zel::PString& name, uint64_t value);
    void SetNull(const Zel::PString& name);
    // Shares the child: a null child handle first gets a new empty container.
    // Refused (false, a log line, the container unchanged) when this
    // container is the child itself or lies inside it.
    bool SetSoup(const Zel::PString& name, TagContainer& child);
    bool SetSoup(const Zel::PString& name, TagContainer&& child) { return SetSoup(name, child); }

    // Any text made into a tag name: at most 1024 bytes, control characters,
    // spaces and bytes from 0x80 up as '_', A-Z lower-cased.
    static Zel::PString MakeTagName(const char* text);
    static Zel::PString MakeTagName(const char* text, uint64_t length);

    // Files, by type: "txt" is the text form, "chump", "cdp" and "cdp2" the
    // binary form; without a type the path's extension decides. A failed load
    // leaves the handle as it was, except that a binary file that is not a
    // whole container leaves it null.
    bool LoadFromFile(HolvarAssetAccessor* accessor, const CXString& path, const char* type = nullptr,
                      bool* utf8 = nullptr);
    // True only when the whole file was written.
    bool SaveToFile(HolvarAssetAccessor* accessor, const CXString& path, const char* type = nullptr) const;
    bool LoadFromStream(CXStream& stream, bool binary);
    bool SaveTextToStream(CXStream& stream) const;
    // The text form as one warning line of the engine log.
    void DumpToLog() const;

    // True when container is the tree's own chunk or a container below it.
    static bool IsInTree(BCSChunk* tree, BCSChunk* container);

    // Structural equality of two chunk trees.
    static bool ChunksEqual(BCSChunk* a, BCSChunk* b, bool compareAsText);

private:
    BCSChunk* Find(const Zel::PString& name, BCSChunkPtr& holder) const;
    void ReplaceTag(const Zel::PString& name, uint32_t kind, BCSRawDataPtr data);

    BCSChunkPtr m_chunk;
};

template <typename Visit>
bool TagView::ForEachTag(Visit&& visit) const
{
    TagViewDetail::Visitor<std::remove_reference_t<Visit>> visitor(visit);
    return VisitChildren(visitor);
}
