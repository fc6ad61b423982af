/*
 * Reads and writes named, typed values in a tree of chunks through a counted handle. Look-ups
 * fetch a child by name, keep it alive in a local holder and convert its bytes to the wanted kind.
 * Setters create the container when the handle is null, remove the old tag and add the new one.
 * Loading and saving choose the text or the binary form from the type or the path and pass the
 * stream on. Copied handles share one chunk, so a change made through one is seen through the
 * others.
 */
#include "containers/TagContainer.h"

#include "streams/CXStream.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "convert/BCSConvert.h"
#include "containers/BCSRawData.h"
#include "files/HolvarAssetAccessor.h"
#include "files/TDBBinarySoup.h"
#include "containers/TDBContainerTag.h"
#include "files/TDBLog.h"
#include "files/TagDatabaseFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_set>

namespace {

Zel::PString Intern(const char* text, uint64_t length)
{
    // The empty text is the null handle, never an entry of length 0.
    if (length == 0)
        return Zel::PString();
    return Zel::PString(text, uint32_t(length));
}

// The value of a chunk in another kind. Values already of the kind are read
// where they lie, without a view.
struct Converted
{
    // Points either into the source value or into block, so it may be read only while both are
    // alive.
    const uint8_t* bytes = nullptr;
    uint64_t length = 0;
    BCSRawDataPtr block;
    bool present = false;
};

Converted ConvertView(const BCSChildView& child, uint32_t to)
{
    Converted result;
    // Bytes of the right kind are passed on as they are, whatever their length: an int tag of 8
    // bytes gives length 8, and the length test in the getter then chooses the default.
    if (child.kind == to) {
        result.bytes = child.data;
        result.length = child.size;
        result.present = result.bytes != nullptr && result.length > 0;
        return result;
    }
    // A record's bytes stay alive with the file, which the container being read holds.
    const BCSRawDataPtr source =
        child.chunk ? BCSRawData::OfChunk(child.chunk) : BCSRawData::CreateView(child.data, child.size, nullptr);
    // A conversion that makes no block leaves length at 0, which the fixed-size getters take as a
    // failure.
    BCSConvert::Convert(child.kind, source, to, result.block, "");
    if (result.block) {
        result.bytes = result.block->GetBytes();
        result.length = result.block->GetLength();
        result.present = true;
    }
    return result;
}

// The result may point into the chunk, so the caller must hold the chunk until the bytes have been
// read.
Converted ConvertChunk(BCSChunk* chunk, uint32_t to)
{
    return ConvertView(BCSChildView::OfChunk(Zel::PString(), chunk), to);
}

// The type of a file: the caller's (without a leading '.'), else the text
// after the last '.' of the path.
const char* FileType(const CXString& path, const char* type)
{
    if (type != nullptr && type[0] != '\0')
        return type[0] == '.' ? type + 1 : type;
    const char* text = path.Text();
    // A path without a dot gives the empty type, which matches no form. A dot in a folder name is
    // no match either: "a.cdp/file" gives "cdp/file".
    const char* dot = std::strrchr(text, '.');
    return dot ? dot + 1 : "";
}

enum class Form
{
    Unknown,
    Text,
    Binary
};

Form FormOf(const char* type)
{
    // Case is ignored, so "TXT" and "txt" choose the same form.
    if (strcasecmp(type, "txt") == 0)
        return Form::Text;
    if (strcasecmp(type, "chump") == 0 || strcasecmp(type, "cdp") == 0 || strcasecmp(type, "cdp2") == 0)
        return Form::Binary;
    return Form::Unknown;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

Zel::PString TagView::Name() const
{
    // A handle the container already holds is used first. The name of a file record goes through
    // the file's own InternName, and only other names, or an empty one, are interned here.
    if (m_child.name)
        return *m_child.name;
    if (m_child.file && m_child.nameLength > 0)
        return m_child.file->InternName(reinterpret_cast<const uint8_t*>(m_child.nameText), m_child.nameLength);
    return Intern(m_child.nameText, m_child.nameLength);
}

bool TagView::NameIs(const Zel::PString& name) const
{
    if (m_child.name)
        return *m_child.name == name;
    // Different lengths settle the answer before any text is read, and the zero test lets two
    // empty names match without touching either pointer.
    return name.Length() == m_child.nameLength &&
           (m_child.nameLength == 0 || std::memcmp(name.Text(), m_child.nameText, m_child.nameLength) == 0);
}

int32_t TagView::GetInt(int32_t defaultValue) const
{
    // A null tag counts as no value: the default comes back without a log line, while a failed
    // conversion below is logged.
    if (m_child.kind == BCSKindNull)
        return defaultValue;
    const Converted value = ConvertView(m_child, BCSKindInt);
    // Exactly one value is accepted. An int tag of 8 bytes holds two ints and gives the default.
    if (value.length != 4) {
        TDBLog::Error("TagContainer::GetInt> Failed to convert tag '%s' to int", m_child.nameText);
        return defaultValue;
    }
    int32_t result;
    // Bytes inside a loaded file may lie at any alignment, so they are copied out instead of being
    // read through an int pointer.
    std::memcpy(&result, value.bytes, 4);
    return result;
}

float TagView::GetFloat(float defaultValue) const
{
    if (m_child.kind == BCSKindNull)
        return defaultValue;
    const Converted value = ConvertView(m_child, BCSKindFloat);
    // A float tag with three values has length 12 and gives the default here; GetFloatArray and
    // GetFloatAt are the ways to read it.
    if (value.length != 4) {
        TDBLog::Error("TagContainer::GetFloat> Failed to convert the tag named '%s' to float", m_child.nameText);
        return defaultValue;
    }
    float result;
    std::memcpy(&result, value.bytes, 4);
    return result;
}

KUID TagView::GetAsKUID(const KUID& defaultValue) const
{
    if (m_child.kind == BCSKindNull)
        return defaultValue;
    const Converted value = ConvertView(m_child, BCSKindKUID);
    // The packed form is 8 bytes long, the same size that SetKUID stores.
    if (value.length != 8) {
        TDBLog::Error("TagContainer::GetAsKUID> Failed to convert tag '%s' to KUID", m_child.nameText);
        return defaultValue;
    }
    return KUID::UnpackFromBytes(value.bytes);
}

Zel::PString TagView::GetString() const
{
    if (m_child.kind == BCSKindNull)
        return Zel::PString();
    const Converted value = ConvertView(m_child, BCSKindText);
    if (value.length == 0)
        return Zel::PString();
    const char* text = reinterpret_cast<const char*>(value.bytes);
    // The text ends at its first NUL or, without one, at its last byte, so the bytes 'a', 'b', 0
    // give "ab".
    return Intern(text, strnlen(text, size_t(value.length)));
}

float TagView::GetFloatAt(uint64_t index) const
{
    // The count is 0 for tags of other kinds, so this test covers them too. An incomplete last
    // float is not counted: 10 bytes hold 2 floats, and index 2 gives 0.
    if (index >= GetFloatCount())
        return 0.0f;
    float result;
    std::memcpy(&result, m_child.data + index * 4, 4);
    return result;
}

const char* TagView::GetText(uint64_t& length) const
{
    length = 0;
    // Null means that the tag is not a text, while a text without data gives "", so a caller can
    // tell the two apart.
    if (m_child.kind != BCSKindText && m_child.kind != BCSKindChars)
        return nullptr;
    if (m_child.data == nullptr)
        return "";
    // Stored texts end in their terminator; one without ends with its bytes.
    const bool terminated = m_child.data[m_child.size - 1] == 0;
    length = terminated ? m_child.size - 1 : m_child.size;
    return reinterpret_cast<const char*>(m_child.data);
}

bool TagView::VisitChildren(BCSChildVisitor& visitor) const
{
    // A plain value has no tags to visit; true says that no visitor ended the walk.
    if (m_child.kind != BCSKindSoup)
        return true;
    // Where a chunk exists its own children are visited. Otherwise the records are walked in the
    // file, without first making a chunk for this container.
    if (m_child.chunk)
        return m_child.chunk->VisitChildren(visitor);
    return TDBBinarySoup::VisitRecordChildren(m_child.file, m_child.record, visitor);
}

TagContainer TagView::GetSoup() const
{
    if (m_child.kind != BCSKindSoup)
        return TagContainer();
    return TagContainer(Keep());
}

BCSChunkPtr TagView::Keep() const
{
    // A view stands either on a chunk, which gains a reference here, or on a file record, for
    // which a chunk is requested now. A view with neither gives the null chunk.
    if (m_child.chunk)
        return BCSChunkPtr::Share(m_child.chunk);
    if (m_child.file)
        return TDBBinarySoup::ChunkOfRecord(m_child.file, m_child.record);
    return BCSChunk::NullChunk();
}

TagContainer TagContainer::MakeNew(uint8_t marker)
{
    return TagContainer(BCSChunkPtr::Adopt(new TDBContainerTag(marker)));
}

void TagContainer::EnsureCreated(uint8_t marker)
{
    // An existing chunk is kept as it is, so marker matters only when the container is made here.
    if (!m_chunk)
        m_chunk = BCSChunkPtr::Adopt(new TDBContainerTag(marker));
}

void TagContainer::CopyFrom(const TagContainer& source)
{
    m_chunk.Reset();
    m_chunk = BCSChunkPtr::Adopt(new TDBContainerTag());
    BCSChunk::CopyTreeFrom(m_chunk.Get(), source.m_chunk);
}

// Compares kind and bytes of the two chunks, then their children in pairs, calling itself for each
// pair. Order counts: a container with tags a, b does not equal one with b, a.
bool TagContainer::ChunksEqual(BCSChunk* a, BCSChunk* b, bool compareAsText)
{
    // A null pointer equals only another null pointer, not a chunk of the null kind.
    if (a == nullptr)
        return b == nullptr;
    if (b == nullptr)
        return false;
    const uint32_t kindA = a->GetKind();
    const uint32_t kindB = b->GetKind();
    if (kindA != kindB) {
        // Text comparison applies only where the kinds differ. Two values of one kind are compared
        // byte by byte even when compareAsText is set, so the texts "1.0" and "1.00" are
        // different.
        if (!compareAsText)
            return false;
        const Converted textA = ConvertChunk(a, BCSKindText);
        const Converted textB = ConvertChunk(b, BCSKindText);
        if (textA.length != textB.length)
            return false;
        if (textA.length > 0 && std::memcmp(textA.bytes, textB.bytes, textA.length) != 0)
            return false;
    } else {
        const uint64_t size = a->GetDataSize();
        if (size != b->GetDataSize())
            return false;
        if (size > 0 && std::memcmp(a->GetData(), b->GetData(), size) != 0)
            return false;
    }
    // Comparing the counts first spares building the child lists for containers that cannot be
    // equal.
    if (a->GetChildCount() != b->GetChildCount())
        return false;
    std::vector<Zel::PString> namesA, namesB;
    std::vector<BCSChunkPtr> chunksA, chunksB;
    a->GetChildren(&namesA, &chunksA);
    b->GetChildren(&namesB, &chunksB);
    // The loop uses one index for both lists, so their actual lengths must match.
    if (chunksA.size() != chunksB.size())
        return false;
    for (size_t i = 0; i < chunksA.size(); ++i) {
        if (namesA[i] != namesB[i] || !ChunksEqual(chunksA[i].Get(), chunksB[i].Get(), compareAsText))
            return false;
    }
    return true;
}

bool TagContainer::Equals(const TagContainer& other, bool compareAsText) const
{
    return ChunksEqual(m_chunk.Get(), other.m_chunk.Get(), compareAsText);
}

bool TagContainer::IsNull() const
{
    return !m_chunk || m_chunk->IsNullChunk() || m_chunk->GetKind() == BCSKindNull;
}

// The holder owns the child, and the plain pointer returned is valid only as long as the caller
// keeps it. A null pointer comes from a null handle, while a missing name is met as the null
// chunk, so callers test the kind or IsNullChunk as well.
BCSChunk* TagContainer::Find(const Zel::PString& name, BCSChunkPtr& holder) const
{
    if (!m_chunk)
        return nullptr;
    holder = m_chunk->FindChild(name);
    return holder.Get();
}

uint64_t TagContainer::GetTagCount() const
{
    return m_chunk ? m_chunk->GetChildCount() : 0;
}

Zel::PString TagContainer::GetTagName(uint64_t index) const
{
    return m_chunk ? m_chunk->GetChildName(index) : Zel::PString();
}

int64_t TagContainer::GetTagIndex(const Zel::PString& name) const
{
    if (!m_chunk)
        return -1;
    std::vector<Zel::PString> names;
    // Only names are requested, not child chunks. Where several tags share the name the lowest
    // index is returned.
    m_chunk->GetChildren(&names, nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return int64_t(i);
    }
    return -1;
}

bool TagContainer::HasTag(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    // The test is for the null chunk that stands for a missing name, not for the null kind.
    return child != nullptr && !child->IsNullChunk();
}

uint32_t TagContainer::GetTagKind(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    return child ? child->GetKind() : BCSKindNull;
}

TagContainer TagContainer::GetSoup(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    if (child == nullptr || child->GetKind() != BCSKindSoup)
        return TagContainer();
    // The reference taken by the look-up passes to the new handle, which keeps the container alive
    // after holder is gone.
    return TagContainer(std::move(holder));
}

TagContainer TagContainer::GetSoupAt(uint64_t index) const
{
    if (!m_chunk)
        return TagContainer();
    Zel::PString name;
    BCSChunkPtr chunk;
    m_chunk->GetChildAt(index, name, chunk);
    if (!chunk || chunk->GetKind() != BCSKindSoup)
        return TagContainer();
    return TagContainer(std::move(chunk));
}

TagContainer TagContainer::GetOrAddSoup(const Zel::PString& name)
{
    EnsureCreated(0);
    BCSChunkPtr child = m_chunk->FindChildForWrite(name);
    if (child->GetKind() == BCSKindSoup)
        return TagContainer(std::move(child));
    // A value of another kind is not overwritten: if the name holds an int, the caller gets a null
    // handle and the int stays.
    if (!child->IsNullChunk() && child->GetKind() != BCSKindNull)
        return TagContainer();
    BCSChunkPtr soup = BCSChunkPtr::Adopt(new TDBContainerTag(0));
    m_chunk->AddChild(name, soup);
    // The handle refers to the very chunk that was added, so what the caller writes through it
    // appears in this container.
    return TagContainer(std::move(soup));
}

Zel::PString TagContainer::GetUnusedNumericName() const
{
    // Counts up from 0 to the first free name: with tags "0", "1" and "3" the result is "2".
    // Nothing is reserved, so a second call before the tag is added gives the same name.
    for (uint32_t n = 0;; ++n) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%u", n);
        Zel::PString name(text, uint32_t(length));
        if (!m_chunk || m_chunk->FindChild(name)->IsNullChunk())
            return name;
    }
}

BCSRawDataPtr TagContainer::GetDataBlock(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    // The block holds the bytes in their stored kind, without conversion. A missing tag and one of
    // the null kind both give a null block.
    if (child == nullptr || child->GetKind() == BCSKindNull)
        return nullptr;
    return BCSRawData::OfChunk(child);
}

void TagContainer::SortTags()
{
    if (m_chunk)
        m_chunk->SortChildren();
}

void TagContainer::RemoveTag(const Zel::PString& name)
{
    if (m_chunk)
        m_chunk->RemoveChild(name);
}

void TagContainer::RemoveChild(BCSChunkPtr chunk)
{
    if (m_chunk && chunk)
        m_chunk->RemoveChild(std::move(chunk));
}

int32_t TagContainer::GetInt(const Zel::PString& name, int32_t defaultValue) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    // Going through a view gives a look-up by name the same conversion, default and log line as a
    // walk with ForEachTag. The view borrows the child, which holder keeps alive during the call.
    return child == nullptr ? defaultValue : TagView(BCSChildView::OfChunk(name, child)).GetInt(defaultValue);
}

bool TagContainer::GetBool(const Zel::PString& name, bool defaultValue) const
{
    // Every int other than 0 counts as true, and the default makes the trip through GetInt as 1 or
    // 0.
    return GetInt(name, defaultValue ? 1 : 0) != 0;
}

float TagContainer::GetFloat(const Zel::PString& name, float defaultValue) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    return child == nullptr ? defaultValue : TagView(BCSChildView::OfChunk(name, child)).GetFloat(defaultValue);
}

bool TagContainer::GetFloatArray(const Zel::PString& name, std::vector<float>& floats) const
{
    // Clearing before the look-up means that a false result leaves the vector empty, not with
    // values from an earlier call.
    floats.clear();
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    if (child == nullptr || child->GetKind() == BCSKindNull)
        return false;
    const Converted value = ConvertChunk(child, BCSKindFloat);
    // Each float takes 4 bytes: 12 bytes give 3 floats, while 10 bytes, or none, are refused.
    if (value.length == 0 || value.length % 4 != 0) {
        TDBLog::Warning("! TagContainer::GetFloatArray> tag '%s' does not contain a valid Float Array",
                        name.TextOrEmpty());
        return false;
    }
    floats.resize(size_t(value.length / 4));
    std::memcpy(floats.data(), value.bytes, size_t(value.length));
    return true;
}

TagContainer::RGBA TagContainer::GetColor(const Zel::PString& name, const RGBA& defaultValue) const
{
    std::vector<float> floats;
    if (!GetFloatArray(name, floats) || floats.size() < 3)
        return defaultValue;
    // Stored channels are scaled by 255, so 255, 127.5, 0 become 1.0, 0.5, 0.0, and alpha is 1.0
    // when there is no fourth value. Nothing is clamped: 510 gives 2.0.
    RGBA color;
    color.red = floats[0] / 255.0f;
    color.green = floats[1] / 255.0f;
    color.blue = floats[2] / 255.0f;
    color.alpha = floats.size() > 3 ? floats[3] / 255.0f : 1.0f;
    return color;
}

KUID TagContainer::GetAsKUID(const Zel::PString& name, const KUID& defaultValue) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    return child == nullptr ? defaultValue : TagView(BCSChildView::OfChunk(name, child)).GetAsKUID(defaultValue);
}

Zel::PString TagContainer::GetString(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    return child == nullptr ? Zel::PString() : TagView(BCSChildView::OfChunk(name, child)).GetString();
}

uint64_t TagContainer::GetPointer(const Zel::PString& name) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    if (child == nullptr || child->GetKind() == BCSKindNull)
        return 0;
    const Converted value = ConvertChunk(child, BCSKindRaw);
    // Any size other than that written by SetPointer gives 0, which a caller cannot tell from a
    // stored 0.
    if (value.length != 8)
        return 0;
    uint64_t result;
    std::memcpy(&result, value.bytes, 8);
    return result;
}

float TagContainer::GetNumber(const Zel::PString& name, float defaultValue) const
{
    BCSChunkPtr holder;
    BCSChunk* child = Find(name, holder);
    if (child == nullptr)
        return defaultValue;
    const uint32_t kind = child->GetKind();
    // Ints pass through float here, so large ones lose their last digits: 16777217 becomes
    // 16777216.
    if (kind == BCSKindFloat || kind == BCSKindInt) {
        const Converted value = ConvertChunk(child, BCSKindFloat);
        if (value.length != 4)
            return defaultValue;
        float result;
        std::memcpy(&result, value.bytes, 4);
        return result;
    }
    if (kind != BCSKindText)
        return defaultValue;
    const Zel::PString text = GetString(name);
    const char* p = text.TextOrEmpty();
    if (*p == '-')
        ++p;
    // Catches both an empty text and a lone minus sign.
    if (*p == '\0')
        return defaultValue;
    // The scan is stricter than strtod, which would accept a numeric beginning and ignore the
    // rest. "-12.5" passes, while "1e5", "1.2.3", "+1" and "5 m" give the default.
    bool dot = false;
    for (const char* q = p; *q; ++q) {
        if (IsDigit(*q))
            continue;
        if (*q == '.' && !dot) {
            dot = true;
            continue;
        }
        return defaultValue;
    }
    // Parsing starts at the beginning of the text, not at p, so the minus sign skipped above
    // counts.
    return float(std::strtod(text.Text(), nullptr));
}

void TagContainer::ReplaceTag(const Zel::PString& name, uint32_t kind, BCSRawDataPtr data)
{
    EnsureCreated(0);
    // Removing before adding keeps the old and the new value from standing side by side under one
    // name. The new tag does not take over the old one's position.
    m_chunk->RemoveChild(name);
    m_chunk->AddChild(name, m_chunk->CreateChunk(kind, std::move(data)));
}

void TagContainer::SetInt(const Zel::PString& name, int32_t value)
{
    ReplaceTag(name, BCSKindInt, BCSRawData::CreateCopy(&value, sizeof value));
}

void TagContainer::SetFloat(const Zel::PString& name, float value)
{
    ReplaceTag(name, BCSKindFloat, BCSRawData::CreateCopy(&value, sizeof value));
}

void TagContainer::SetFloatArray(const Zel::PString& name, const float* floats, size_t count)
{
    EnsureCreated(0);
    m_chunk->RemoveChild(name);
    // An empty array leaves only the removal and stores no new tag; GetFloatArray would refuse a
    // float tag without bytes anyway.
    if (count == 0)
        return;
    m_chunk->AddChild(name, m_chunk->CreateChunk(BCSKindFloat, BCSRawData::CreateCopy(floats, count * sizeof(float))));
}

void TagContainer::SetString(const Zel::PString& name, const Zel::PString& text)
{
    // A null text still stores a text tag, only without a data block.
    ReplaceTag(name, BCSKindText, text.IsNull() ? nullptr : BCSRawData::CreateText(text.Text(), text.Length()));
}

void TagContainer::SetKUID(const Zel::PString& name, const KUID& kuid)
{
    uint8_t block[8];
    // The packed bytes are stored, not the object's memory, because GetAsKUID reads the value back
    // with UnpackFromBytes.
    kuid.Pack(block);
    ReplaceTag(name, BCSKindKUID, BCSRawData::CreateCopy(block, sizeof block));
}

void TagContainer::SetRawData(const Zel::PString& name, BCSRawDataPtr data)
{
    ReplaceTag(name, BCSKindRaw, std::move(data));
}

void TagContainer::SetPointer(const Zel::PString& name, uint64_t value)
{
    ReplaceTag(name, BCSKindRaw, BCSRawData::CreateCopy(&value, sizeof value));
}

void TagContainer::SetNull(const Zel::PString& name)
{
    ReplaceTag(name, BCSKindNull, nullptr);
}

bool TagContainer::SetSoup(const Zel::PString& name, TagContainer& child)
{
    EnsureCreated(0);
    // A null child becomes a real container in the caller's own handle, so later writes through
    // that handle reach this tree.
    child.EnsureCreated(0);
    // A container inside itself would send every walk of the tree (writers,
    // comparisons, copies) round for ever, and would never be freed. One that
    // this handle alone holds is in no tree (a tree holds its children), so
    // only the child itself can be it: a store filling a fresh container
    // skips a walk of every tree it adds.
    const bool heldHereAlone =
        m_chunk->GetRefCountAcquire() == 1 && dynamic_cast<TDBContainerTag*>(m_chunk.Get()) != nullptr;
    // The search runs from the child downwards. If A holds B, setting A into B is refused because
    // B is found below A, while setting B into A under a second name is allowed.
    if (heldHereAlone ? child.m_chunk.Get() == m_chunk.Get() : IsInTree(child.m_chunk.Get(), m_chunk.Get())) {
        TDBLog::Error("TagContainer::SetSoup> refused '%s': the container is the child itself or inside it",
                      name.TextOrEmpty());
        return false;
    }
    // The old tag is removed only after the check has passed, so a refusal changes nothing. The
    // child's handle keeps its chunk alive even when that chunk is the tag being removed.
    m_chunk->RemoveChild(name);
    m_chunk->AddChild(name, child.m_chunk);
    return true;
}

bool TagContainer::IsInTree(BCSChunk* tree, BCSChunk* container)
{
    if (tree == nullptr || container == nullptr)
        return false;
    if (tree == container)
        return true;
    // Most trees set into a container hold no container below them: nothing
    // to walk, and no work lists to make for it.
    if (tree->GetKind() != BCSKindSoup)
        return false;
    if (auto* tag = dynamic_cast<TDBContainerTag*>(tree)) {
        bool below = false;
        for (uint32_t i = 0; i < tag->GetCount() && !below; ++i) {
            BCSChunk* child = tag->ChunkAt(i);
            below = child == container || child->GetKind() == BCSKindSoup;
        }
        if (!below)
            return false;
    }
    // A container of a loaded binary file is its records, whatever chunk
    // object stands for it: the containers below it are those whose records
    // lie within its own.
    auto* binaryTarget = dynamic_cast<TDBBinarySoup*>(container);
    // A work list replaces recursion, so a deep tree does not use up the call stack. Its counted
    // pointers also keep alive the chunks made below for added records.
    std::vector<BCSChunkPtr> pending{BCSChunkPtr::Share(tree)};
    // Holds the record address for containers in a file, since several chunk objects may stand for
    // the same records, and the chunk address for others. A subtree reached through several
    // parents is thus expanded once.
    std::unordered_set<const void*> visited;
    while (!pending.empty()) {
        const BCSChunkPtr chunk = std::move(pending.back());
        pending.pop_back();
        if (chunk.Get() == container)
            return true;
        if (chunk->GetKind() != BCSKindSoup)
            continue;
        if (auto* soup = dynamic_cast<TDBBinarySoup*>(chunk.Get())) {
            const uint8_t* begin = soup->GetRecords();
            const uint8_t* end = begin + soup->GetLength();
            const TDBBinaryFile* file = soup->GetFile().Get();
            // Addresses are compared only within the same file. The end is included because an
            // empty container in last place can have its records start exactly there.
            if (binaryTarget && binaryTarget->GetFile().Get() == file && binaryTarget->GetRecords() >= begin &&
                binaryTarget->GetRecords() <= end)
                return true;
            if (!visited.insert(begin).second)
                continue;
            // Children added anywhere below are the only way out of the file.
            file->ForEachAddedWithin(begin, end, [&](const TDBBinaryFile::AddedChild& added) {
                // An addition is either a chunk or a record in the file. Of the records only type
                // 0 is opened as a container and searched further.
                if (added.chunk)
                    pending.push_back(added.chunk);
                else if (added.record.type == 0)
                    pending.push_back(BCSChunkPtr::Adopt(
                        new TDBBinarySoup(soup->GetFile(), added.record.payload, added.record.payloadLength)));
            });
            continue;
        }
        if (!visited.insert(chunk.Get()).second)
            continue;
        if (auto* tag = dynamic_cast<TDBContainerTag*>(chunk.Get())) {
            for (uint32_t i = 0; i < tag->GetCount(); ++i) {
                BCSChunk* child = tag->ChunkAt(i);
                // Plain values are left out because they have nothing below them. The container
                // sought is queued whatever its kind, so that the identity test at the top of the
                // loop finds it.
                if (child == container || child->GetKind() == BCSKindSoup)
                    pending.push_back(BCSChunkPtr::Share(child));
            }
            continue;
        }
        // Other containers are reached through the general interface, which hands over their
        // children as chunks; plain values among them are dropped by the kind test when their turn
        // comes.
        std::vector<BCSChunkPtr> children;
        chunk->GetChildren(nullptr, &children);
        for (BCSChunkPtr& child : children)
            pending.push_back(std::move(child));
    }
    return false;
}

Zel::PString TagContainer::MakeTagName(const char* text)
{
    return text ? MakeTagName(text, std::strlen(text)) : Zel::PString();
}

Zel::PString TagContainer::MakeTagName(const char* text, uint64_t length)
{
    // The cut keeps the loop within the buffer. Texts that differ only after their first 1024
    // bytes give the same name.
    if (length > 1024)
        length = 1024;
    char name[1024];
    for (uint64_t i = 0; i < length; ++i) {
        // As a signed char, a byte from 0x80 up is negative, so one comparison catches it together
        // with control characters and the space. "My Tag" becomes "my_tag", and a two-byte UTF-8
        // letter becomes two underscores.
        const signed char c = static_cast<signed char>(text[i]);
        if (c <= 32)
            name[i] = '_';
        else if (c >= 'A' && c <= 'Z')
            name[i] = char(c - 'A' + 'a');
        else
            name[i] = char(c);
    }
    return Intern(name, length);
}

bool TagContainer::LoadFromFile(HolvarAssetAccessor* accessor, const CXString& path, const char* type, bool* utf8)
{
    if (accessor == nullptr)
        return false;
    // The form is settled and the stream opened before the handle is touched, so an unknown type
    // or a file that does not open leaves the current content in place.
    const Form form = FormOf(FileType(path, type));
    if (form == Form::Unknown)
        return false;
    std::unique_ptr<CXStream> stream = accessor->OpenForReading(path, 0);
    if (!stream)
        return false;
    if (form == Form::Text) {
        // Other handles may share the old chunk; letting go of it first keeps the text from being
        // read into their container.
        m_chunk.Reset();
        TagDatabaseFile::ReadText(*this, *stream, utf8, false);
        return true;
    }
    return TagDatabaseFile::ReadBinary(*this, *stream);
}

bool TagContainer::SaveToFile(HolvarAssetAccessor* accessor, const CXString& path, const char* type) const
{
    const Form form = FormOf(FileType(path, type));
    // Tested before the stream is opened for writing, so an unknown type does not create or change
    // a file.
    if (form == Form::Unknown || accessor == nullptr)
        return false;
    std::unique_ptr<CXStream> stream = accessor->OpenForWriting(path, HolvarStreamModeCreateWrite);
    if (!stream)
        return false;
    if (form == Form::Text)
        TagDatabaseFile::WriteText(*this, *stream);
    else
        TagDatabaseFile::WriteBinary(*this, *stream);
    // A write the stream could not complete is a failed save, not a short file.
    bool written = !stream->HasFailed();
    // Closing can fail too, for instance when buffered bytes are written out at that point, so its
    // result is part of the answer. A stream that has already failed is left to its destructor.
    if (written) {
        const CXResult closed = stream->Close();
        written = closed == CXResultOK;
    }
    if (!written)
        TDBLog::Error("TagContainer::SaveToFile> failed to write '%s' (%d)", path.Text(), int(stream->GetError()));
    return written;
}

bool TagContainer::LoadFromStream(CXStream& stream, bool binary)
{
    // Unlike LoadFromFile, this lets go of the old content before either form is read, so it is
    // gone from this handle even when the binary read fails.
    m_chunk.Reset();
    if (binary)
        return TagDatabaseFile::ReadBinary(*this, stream);
    TagDatabaseFile::ReadText(*this, stream, nullptr, false);
    return true;
}

bool TagContainer::SaveTextToStream(CXStream& stream) const
{
    TagDatabaseFile::WriteText(*this, stream);
    return true;
}

void TagContainer::DumpToLog() const
{
    std::string text;
    TagDatabaseFile::WriteTextToString(*this, text);
    // The text is passed as an argument and not as the format, because a percent sign in a tag's
    // value would otherwise be taken as a format directive.
    TDBLog::EngineWarning("%s", text.c_str());
}
