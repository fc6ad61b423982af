/*
 * Keeps children in a vector and finds them by the identity of their interned name, with a scan
 * for few children and a hash index for more. The index holds positions, so operations that erase
 * or reorder entries drop it first, and the next large lookup rebuilds it. Appending leaves
 * earlier positions alone and merely extends it.
 */
#include "libraries/holvarkernel/tagdb/TDBContainerTag.h"

#include "libraries/holvarkernel/tagdb/TDBDataTag.h"

#include <algorithm>
#include <cstring>

namespace {

// Below this many children a scan is cheaper than keeping an index.
constexpr size_t kIndexThreshold = 8;

// Byte order, with a shorter name before a longer one that starts with it: "ab" and "abc" tie over
// 2 bytes, then 2 < 3 decides. A null name sorts first, and equal entries compare false, as the
// sort requires.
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

} // namespace

TDBContainerTag::~TDBContainerTag() = default;

void TDBContainerTag::RebuildIndex()
{
    auto index = std::make_unique<std::unordered_map<const Zel::PStringEntry*, uint32_t>>();
    index->reserve(m_children.size());
    // emplace ignores a key that is already there, so walking upwards keeps the first position of
    // a repeated name.
    for (size_t i = 0; i < m_children.size(); ++i)
        index->emplace(m_children[i].name.Entry(), uint32_t(i));
    m_index = std::move(index);
}

int64_t TDBContainerTag::FindPosition(const Zel::PString& name)
{
    if (m_children.size() < kIndexThreshold) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i].name == name)
                return int64_t(i);
        }
        return -1;
    }
    if (!m_index)
        RebuildIndex();
    auto it = m_index->find(name.Entry());
    return it == m_index->end() ? -1 : int64_t(it->second);
}

BCSChunkPtr TDBContainerTag::FindChild(const Zel::PString& name)
{
    // A name that is not found gives the null chunk, so callers must test the result.
    const int64_t i = FindPosition(name);
    return i < 0 ? NullChunk() : m_children[size_t(i)].chunk;
}

BCSChunkPtr TDBContainerTag::FindChildForWrite(const Zel::PString& name)
{
    return FindChild(name);
}

uint64_t TDBContainerTag::GetChildCount()
{
    return m_children.size();
}

bool TDBContainerTag::GetChildAt(uint64_t index, Zel::PString& name, BCSChunkPtr& chunk)
{
    if (index >= m_children.size()) {
        name = Zel::PString();
        chunk = NullChunk();
        return false;
    }
    name = m_children[index].name;
    chunk = m_children[index].chunk;
    return true;
}

void TDBContainerTag::GetChildren(std::vector<Zel::PString>* names, std::vector<BCSChunkPtr>* chunks)
{
    // Results are appended to what the vectors already hold; either pointer may be null.
    if (names)
        names->reserve(names->size() + m_children.size());
    if (chunks)
        chunks->reserve(chunks->size() + m_children.size());
    for (const Entry& entry : m_children) {
        if (names)
            names->push_back(entry.name);
        if (chunks)
            chunks->push_back(entry.chunk);
    }
}

void TDBContainerTag::SortChildren()
{
    if (m_children.size() < 2)
        return;
    DropIndex();
    // The sort must be stable: children of one name keep their order, so a lookup still finds the
    // same one.
    std::stable_sort(m_children.begin(), m_children.end(),
                     [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
}

void TDBContainerTag::SwapChildren(BCSChunkPtr a, BCSChunkPtr b)
{
    int64_t ia = -1;
    int64_t ib = -1;
    // There is no early exit, so a chunk held more than once counts at its last position.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i].chunk == a)
            ia = int64_t(i);
        if (m_children[i].chunk == b)
            ib = int64_t(i);
    }
    if (ia < 0 || ib < 0)
        return;
    DropIndex();
    // Only the chunks trade places. The names stay put, so each of the two names now leads to the
    // other's chunk.
    m_children[size_t(ia)].chunk.Swap(m_children[size_t(ib)].chunk);
}

void TDBContainerTag::AddChild(const Zel::PString& name, BCSChunkPtr chunk)
{
    if (!chunk)
        return;
    m_children.push_back(Entry{name, std::move(chunk)});
    // Positions stay valid as the vector grows; only the first of a name is kept.
    if (m_index)
        m_index->emplace(name.Entry(), uint32_t(m_children.size() - 1));
}

void TDBContainerTag::RemoveChild(BCSChunkPtr chunk)
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        // Compares identity, not content, and removes the first match only.
        if (m_children[i].chunk == chunk) {
            DropIndex();
            m_children.erase(m_children.begin() + int64_t(i));
            return;
        }
    }
}

void TDBContainerTag::RemoveChild(const Zel::PString& name)
{
    // Takes away the first child of the name; later ones with the same name remain and become
    // findable.
    const int64_t i = FindPosition(name);
    if (i < 0)
        return;
    DropIndex();
    m_children.erase(m_children.begin() + i);
}

BCSChunkPtr TDBContainerTag::CreateChunk(uint32_t kind, BCSRawDataPtr data)
{
    // A container starts empty, and the data passed with this kind is ignored.
    if (kind == BCSKindSoup)
        return BCSChunkPtr::Adopt(new TDBContainerTag());
    return BCSChunkPtr::Adopt(new TDBDataTag(kind, std::move(data)));
}

uint32_t TDBContainerTag::GetKind()
{
    return BCSKindSoup;
}
