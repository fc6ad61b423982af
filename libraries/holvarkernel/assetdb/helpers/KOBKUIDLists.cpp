#include "helpers/KOBKUIDLists.h"

#include "kuid/KUIDBlockList.h"
#include "kuid/KUIDSet.h"

#include <string>

namespace {

// A value child's KUID: a text parsed as given, or the 8-byte packed form.
KUID ChunkKUID(BCSChunk* chunk, bool strict)
{
    const uint32_t kind = chunk->GetKind();
    const uint8_t* data = chunk->GetData();
    const uint64_t size = chunk->GetDataSize();
    if (!data)
        return KUID::Null();
    if (kind == BCSKindKUID && size == 8)
        return KUID::UnpackFromBytes(data);
    if (kind == BCSKindText || kind == BCSKindChars) {
        // Stored texts may or may not carry their terminator.
        std::string text(reinterpret_cast<const char*>(data), size_t(size));
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return KUID::Parse(text.c_str(), strict);
    }
    return KUID::Null();
}

void Collect(BCSChunk* container, KUIDSet& set, bool strict, bool recursive, int depth)
{
    // Configuration trees are shallow; a bound keeps a hostile file from
    // exhausting the stack.
    if (!container || depth > 64)
        return;
    const uint64_t count = container->GetChildCount();
    for (uint64_t i = 0; i < count; ++i) {
        Zel::PString name;
        BCSChunkPtr child;
        if (!container->GetChildAt(i, name, child) || !child)
            continue;
        if (child->GetKind() == BCSKindSoup) {
            if (recursive)
                Collect(child.Get(), set, strict, recursive, depth + 1);
            continue;
        }
        AddKUIDToSet(ChunkKUID(child.Get(), strict), set);
    }
}

Zel::PString IndexName(uint64_t index)
{
    return TagContainer::MakeTagName(std::to_string(index).c_str());
}

} // namespace

void AddKUIDToList(const KUID& kuid, KUIDBlockList& list)
{
    if (!kuid.IsNull() && !list.Contains(kuid))
        list.Append(kuid);
}

void AddKUIDToSet(const KUID& kuid, KUIDSet& set)
{
    if (!kuid.IsNull())
        set.Insert(kuid);
}

void CollectKUIDsFromContainer(const TagContainer& container, KUIDBlockList& list)
{
    const uint64_t count = container.GetTagCount();
    for (uint64_t i = 0; i < count; ++i)
        AddKUIDToList(container.GetAsKUID(container.GetTagName(i), KUID::Null()), list);
}

void CollectKUIDTags(const TagContainer& container, KUIDSet& set)
{
    Collect(container.GetChunk(), set, false, false, 0);
}

void CollectKUIDTagsRecursive(const TagContainer& container, KUIDSet& set)
{
    Collect(container.GetChunk(), set, true, true, 0);
}

void KUIDListToContainer(TagContainer& out, const KUIDBlockList& list)
{
    out = TagContainer::MakeNew();
    uint64_t index = 0;
    list.ForEach([&](const KUID& kuid) { out.SetKUID(IndexName(index++), kuid); });
}

void KUIDSetToContainer(TagContainer& out, const KUIDSet& set)
{
    out = TagContainer::MakeNew();
    uint64_t index = 0;
    for (const KUID& kuid : set)
        out.SetKUID(IndexName(index++), kuid);
}
