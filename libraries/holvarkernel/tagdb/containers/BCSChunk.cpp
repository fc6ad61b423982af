/*
 * Provides the node that has no children and no data, together with the general operations that
 * work on any kind of node. The lookups answer with the shared null chunk and the changing calls
 * do nothing, so code can walk or edit a tree without testing for a missing node. Listing,
 * visiting and copying are written on top of the virtual calls, so a derived class gets them by
 * overriding the basic ones.
 */
#include "containers/BCSChunk.h"

#include "containers/BCSRawData.h"

BCSChunk* BCSChunk::GetNullChunk()
{
    // Made once, thread-safe by the language; held for the life of the process.
    static BCSChunk* const s_null = new BCSChunk();
    return s_null;
}

const char* BCSChunk::KindName(uint32_t kind)
{
    switch (kind) {
    case BCSKindNull:
        return "null";
    case BCSKindSoup:
        return "Soup";
    case BCSKindRaw:
        return "raw";
    case BCSKindFloat:
        return "float";
    case BCSKindText:
        return "text";
    case BCSKindChars:
        return "chars";
    case BCSKindInt:
        return "int";
    case BCSKindKUID:
        return "KUID";
    default:
        return "user type";
    }
}

BCSChunkPtr BCSChunk::FindChild(const Zel::PString&)
{
    return NullChunk();
}

BCSChunkPtr BCSChunk::FindChildForWrite(const Zel::PString&)
{
    return NullChunk();
}

uint64_t BCSChunk::GetChildCount()
{
    return 0;
}

// Both outputs are reset even though the call fails, so a caller never goes on with the child of
// an earlier call.
bool BCSChunk::GetChildAt(uint64_t, Zel::PString& name, BCSChunkPtr& chunk)
{
    name = Zel::PString();
    chunk = NullChunk();
    return false;
}

// This default gets the name through GetChildAt and drops the chunk that comes with it.
Zel::PString BCSChunk::GetChildName(uint64_t index)
{
    Zel::PString name;
    BCSChunkPtr chunk;
    GetChildAt(index, name, chunk);
    return name;
}

// Appends to what the vectors already hold; either may be null. A child that GetChildAt refuses is
// skipped in both, so the entries added stay paired.
void BCSChunk::GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks)
{
    const uint64_t count = GetChildCount();
    if (names)
        names->reserve(names->size() + count);
    if (chunks)
        chunks->reserve(chunks->size() + count);
    Zel::PString name;
    BCSChunkPtr chunk;
    for (uint64_t i = 0; i < count; ++i) {
        if (!GetChildAt(i, name, chunk))
            continue;
        if (names)
            names->push_back(name);
        if (chunks)
            chunks->push_back(chunk);
    }
}

bool BCSChunk::VisitChildren(BCSChildVisitor& visitor)
{
    // Chunks without a visit of their own list their children first.
    std::vector<Zel::PString> names;
    std::vector<BCSChunkPtr> chunks;
    GetChildren(&names, &chunks);
    // The view points into names[i] and chunks[i], so both vectors must stay unchanged until the
    // visitor returns.
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!visitor.Visit(BCSChildView::OfChunk(names[i], chunks[i].Get())))
            return false;
    }
    return true;
}

BCSChildView BCSChildView::OfChunk(const Zel::PString& name, BCSChunk* chunk)
{
    return BCSChildView{name.TextOrEmpty(),   name.Length(), &name,   chunk->GetKind(), chunk->GetData(),
                        chunk->GetDataSize(), chunk,         nullptr, nullptr};
}

void BCSChunk::SortChildren() {}

void BCSChunk::SwapChildren(BCSChunkPtr, BCSChunkPtr) {}

void BCSChunk::AddChild(const Zel::PString&, BCSChunkPtr) {}

void BCSChunk::RemoveChild(BCSChunkPtr) {}

void BCSChunk::RemoveChild(const Zel::PString& name)
{
    // An unknown name yields the null chunk, which is passed on to the other overload like a found
    // child.
    RemoveChild(FindChildForWrite(name));
}

BCSChunkPtr BCSChunk::CreateChunk(uint32_t, BCSRawDataPtr)
{
    return NullChunk();
}

const uint8_t* BCSChunk::GetData()
{
    return nullptr;
}

uint64_t BCSChunk::GetDataSize()
{
    return 0;
}

uint32_t BCSChunk::GetKind()
{
    return BCSKindNull;
}

void BCSChunk::SetData(uint32_t, BCSRawDataPtr) {}

void BCSChunk::CopyTreeFrom(BCSChunk* destination, const BCSChunkPtr& source)
{
    if (destination == nullptr)
        return;
    // A missing source or one of null kind leaves the destination's own kind and data as they are;
    // its children are still removed below.
    if (source && source->GetKind() != BCSKindNull)
        destination->SetData(source->GetKind(), BCSRawData::OfChunk(source.Get()));

    // The children are gathered before the first removal, so removing does not shift the indexes
    // being listed. They then go from last to first.
    std::vector<BCSChunkPtr> existing;
    destination->GetChildren(nullptr, &existing);
    for (auto it = existing.rbegin(); it != existing.rend(); ++it)
        destination->RemoveChild(*it);

    if (!source)
        return;
    std::vector<Zel::PString> names;
    std::vector<BCSChunkPtr> children;
    source->GetChildren(&names, &children);
    for (size_t i = 0; i < children.size(); ++i) {
        // The copy starts without data; the recursive call sets it and fills in the children. Only
        // then is the copy attached, under the source's name and in the source's order.
        BCSChunkPtr copy = destination->CreateChunk(children[i]->GetKind(), nullptr);
        CopyTreeFrom(copy.Get(), children[i]);
        destination->AddChild(names[i], std::move(copy));
    }
}
