/*
 * Builds, stores and maintains the index record of one asset. A record gets its fields from the
 * asset's config (ReadFromConfig) or from the database stream (ReadFromStream, mirrored by
 * WriteToStream), and its memory from a shared pool, singly or in batches. The storage setters and
 * clearers change where the asset's files are found; Refresh then renews what is derived from
 * those files: relations, times, change signature, script flag and search tags. Fields that other
 * threads read are changed under the index lock, which several methods take again while already
 * holding it. Results that cost a walk are cached beside "known" bits, and ForgetComputedResults
 * withdraws them by clearing those bits.
 */
#include "index/AssetIndexRec.h"

#include "fileops/HolvarNativeFileSystemLock.h"
#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetCategoryCodes.h"
#include "index/AssetCategoryLists.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexTextTable.h"
#include "index/AssetRecordBody.h"
#include "index/AssetRelationTable.h"
#include "index/KOBCodeList.h"
#include "kuid/KUIDSet.h"
#include "memory/PackedHeap.h"
#include "paths/CXFileSystem.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "time/CXClock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

Zel::PString N(const char* name)
{
    return TagContainer::MakeTagName(name);
}

std::string Text(const TagContainer& config, const char* name)
{
    // The text pointer can be null, and a std::string must not be built from null; callers then
    // need to test for empty alone.
    const Zel::PString value = config.GetString(N(name));
    return value.Text() ? std::string(value.Text()) : std::string();
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return EqualsNoCaseCounted(a.data(), a.size(), b, std::strlen(b));
}

} // namespace

PackedHeap& AssetIndexRec::Pool()
{
    // Never destroyed: records may be freed by destructors that run at exit.
    static PackedHeap* heap = new PackedHeap("AssetIndexRec");
    return *heap;
}

// Every record has a prefix of 16 bytes: the batch chunk it was made in, or
// null for a record with a pool chunk of its own. A batch chunk's count is a
// bias while its batch still makes records there, less each freed record;
// the batch's end takes the bias back less the records made.
//
//   batch chunk: count (8), padding (8), then per record: prefix (16), record
struct AssetIndexRec::Batch::Chunk
{
    std::atomic<int64_t> count;
    uint64_t padding;
};

namespace {

constexpr uint64_t kPrefixBytes = 16;
// Far above the number of records one chunk can hold, so freeing records cannot bring the count to
// zero while the batch is still open.
constexpr int64_t kBatchBias = int64_t(1) << 48;
// Rounded up to a multiple of 16, so each record keeps the same alignment as the chunk's start. A
// record of 200 bytes would take (200 + 16 + 15) & ~15 = 224.
constexpr uint64_t kRecordStride = (sizeof(AssetIndexRec) + kPrefixBytes + 15) & ~uint64_t(15);
static_assert(kPrefixBytes >= sizeof(void*));

void ReleaseBatchChunk(AssetIndexRec::Batch::Chunk* chunk, int64_t amount) noexcept
{
    // fetch_sub returns the count from before the subtraction, so equality means it is zero now
    // and exactly one caller frees the chunk. Acquire-release order makes the other threads' last
    // writes to their records visible before the memory goes back to the pool.
    if (chunk->count.fetch_sub(amount, std::memory_order_acq_rel) == amount)
        AssetIndexRec::Pool().Free(chunk);
}

} // namespace

void* AssetIndexRec::operator new(size_t size)
{
    // The pointer handed out lies 16 bytes into the pool's chunk, so it must come back through
    // operator delete below; giving it to the pool directly would pass an address the pool did not
    // hand out.
    uint8_t* chunk = static_cast<uint8_t*>(Pool().Alloc(size + kPrefixBytes));
    *reinterpret_cast<Batch::Chunk**>(chunk) = nullptr;
    return chunk + kPrefixBytes;
}

void AssetIndexRec::operator delete(void* pointer) noexcept
{
    if (!pointer)
        return;
    // The prefix lies in front of the object, so it is still intact after the destructor has run.
    // It alone decides between freeing a chunk and counting one record off a batch.
    uint8_t* chunk = static_cast<uint8_t*>(pointer) - kPrefixBytes;
    Batch::Chunk* batch = *reinterpret_cast<Batch::Chunk**>(chunk);
    if (!batch)
        Pool().Free(chunk);
    else
        ReleaseBatchChunk(batch, 1);
}

uint64_t AssetIndexRec::Batch::MostRecords()
{
    // The header comes off before the division. With a limit of 1000 bytes and a stride of 224
    // this gives (1000 - 16) / 224 = 4 records.
    return (PackedHeap::MaxRequest - sizeof(Chunk)) / kRecordStride;
}

// The count is a wish, clamped to at least 1 and at most MostRecords(). A caller with more records
// than that has to open another batch once New() returns null.
AssetIndexRec::Batch::Batch(uint64_t count) : m_room(std::max<uint64_t>(1, std::min(count, MostRecords())))
{
    const uint64_t bytes = sizeof(Chunk) + m_room * kRecordStride;
    void* memory = Pool().Alloc(bytes);
#if defined(MADV_POPULATE_WRITE)
    // A batch fills its whole chunk at once: its pages are made in one call
    // rather than one fault each (only advice; faults serve as well).
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so the advice covers whole pages inside this chunk
    // and leaves neighbours alone. With 4096-byte pages, a chunk at 0x1010 of 0x3000 bytes gives
    // 0x2000 to 0x4000. A small chunk may hold no whole page, hence the test below.
    const uintptr_t from = (uintptr_t(memory) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(memory) + bytes) & ~(page - 1);
    if (memory && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
    m_chunk = ::new (memory) Chunk{};
    // Relaxed order is enough, as no other thread can know the chunk yet.
    m_chunk->count.store(kBatchBias, std::memory_order_relaxed);
}

AssetIndexRec::Batch::~Batch()
{
    // Records may outlive their batch. With three made and one already freed, the count is bias -
    // 1; taking off bias - 3 leaves 2, and the second later delete frees the chunk. If no record
    // was made, or all are freed by now, the chunk goes here.
    ReleaseBatchChunk(m_chunk, kBatchBias - int64_t(m_made));
}

std::unique_ptr<AssetIndexRec> AssetIndexRec::Batch::New()
{
    // A full batch gives null instead of growing, since moving the chunk would invalidate the
    // records already handed out.
    if (m_made == m_room)
        return nullptr;
    // m_chunk + 1 is the first byte after the 16-byte header. With a stride of 224 the third
    // record has its prefix at 16 + 2 * 224 = 464 and its object at 480.
    uint8_t* place = reinterpret_cast<uint8_t*>(m_chunk + 1) + m_made * kRecordStride;
    *reinterpret_cast<Chunk**>(place) = m_chunk;
    ++m_made;
    // The global placement form is spelled out because the class's own operator new hides it. The
    // default deleter of the unique_ptr ends in the class's operator delete, which finds the batch
    // through the prefix.
    return std::unique_ptr<AssetIndexRec>(::new (place + kPrefixBytes) AssetIndexRec());
}

CXString AssetIndexRec::KeywordsFromText(const char* text)
{
    return KOBNormaliseTagList(text);
}

CXString AssetIndexRec::NameFromConfig(const TagContainer& config)
{
    // The first of three tags that has a text wins: "username", then "name", then
    // "asset-filename".
    std::string title = Text(config, "username");
    if (title.empty())
        title = Text(config, "name");
    if (title.empty())
        title = Text(config, "asset-filename");
    const bool hasBuild = config.HasTag(N("holvar-build"));
    // Configs with no build tag are treated like those below 290: underscores stand for blanks, so
    // "old_red_van" becomes "old red van" before normalisation. From 290 on an underscore is kept
    // as part of the name.
    if (!hasBuild || AssetCategoryCodes::BuildHundredths(config.GetFloat(N("holvar-build"), 0.0f)) < 290)
        for (char& c : title)
            if (c == '_')
                c = ' ';
    return KOBNormaliseAssetName(title.c_str());
}

bool AssetIndexRec::ReadFromConfig(const TagContainer& config, bool takeKUID, bool lockIndex)
{
    if (config.GetTagCount() == 0)
        return false;
    const KUID stated = config.GetAsKUID(N("kuid"), KUID::Null());
    // With takeKUID the config names the record and only a null KUID is refused; without it the
    // config must already belong to this record. Both refusals come before the first field is
    // changed, so a false return leaves the record as it was.
    if (takeKUID ? stated.IsNull() : stated != kuid)
        return false;
    // Measured before the index lock: it reads the storage's files.
    const int32_t size = totalSize == -1 && HasStorage() ? ComputeSizeOnDisk() : totalSize;

    AssetIndex* index = lockIndex ? &AssetIndex::Global() : nullptr;
    if (index)
        index->LockIndex();
    kuid = stated;
    // -1 stands for a size not measured yet. It stays -1 while the record has no storage, so a
    // later read tries again.
    totalSize = size;

    const std::string codes = BuildCategoryCodes(config);
    kindCodes = AssetIndexTextTable::Global().Intern(codes.data(), codes.size());

    const float version = AssetCategoryCodes::BuildVersion(config);
    name = NameFromConfig(config);
    AssetIndexTextTable& texts = AssetIndexTextTable::Global();
    regionList = texts.Intern(AssetCategoryLists::Regions(config));
    eraList = texts.Intern(AssetCategoryLists::Eras(config));

    const std::string keywordText = Text(config, "category-keyword");
    // A stated keyword list is only case folded, its separators kept as written. The fallback, the
    // company tag, is free text and goes through the tag-list normalisation.
    if (!keywordText.empty()) {
        std::string folded = keywordText;
        for (char& c : folded)
            c = char(FoldCase(uint8_t(c)));
        keywords = CXString(folded.data(), folded.size());
    } else {
        keywords = KeywordsFromText(Text(config, "company").c_str());
    }

    // A record with both codes follows "SS". The last branch matters on a repeated read: it drops
    // a KUID left from a config that had one of the codes.
    if (KOBCodeList::ContainsToken(codes, "SS"))
        relatedKUID = config.GetAsKUID(N("map-kuid"), KUID::Null());
    else if (KOBCodeList::ContainsToken(codes, "SG"))
        relatedKUID = config.GetAsKUID(N("parent-asset"), KUID::Null());
    else
        relatedKUID = KUID::Null();

    build = version;
    const std::string productType = Text(config, "product-type");
    if (EqualsNoCase(productType, "reskin"))
        status0 |= kFromReskin;
    else
        status0 &= uint8_t(~kFromReskin);
    // Clearing the known bit together with the answer makes the archive state undecided again,
    // rather than a firm "no".
    status0 &= uint8_t(~(kInArchive | kInArchiveKnown));

    const bool secret = config.GetInt(N("secret"), 0) != 0;
    bool commit = true, edit = true, listing = true;
    const bool hasPrivileges = config.HasTag(N("privileges"));
    // A config below 250 without a privileges container is judged by its secret tag and product
    // type; commit and edit stay granted. A privileges container sends even an old config to the
    // other branch.
    if (AssetCategoryCodes::BuildHundredths(version) < 250 && !hasPrivileges) {
        listing = !secret && !EqualsNoCase(productType, "template");
    } else {
        const TagContainer privileges = config.GetSoup(N("privileges"));
        // Commit and edit can be refused for built-in assets alone; for others the two tags are
        // not read.
        if (status1 & kBuiltIn) {
            commit = privileges.GetInt(N("permit-commit"), 1) != 0;
            edit = privileges.GetInt(N("permit-edit"), 1) != 0;
        }
        listing = privileges.GetInt(N("permit-listing"), 1) != 0;
        // A secret tag that is present overrides permit-listing in both directions: permit-listing
        // 0 with secret 0 still ends as listed.
        if (config.HasTag(N("secret")))
            listing = !secret;
    }
    status2 &= uint8_t(~(kCommitPrivilege | kEditPrivilege | kListingPrivilege));
    status2 |=
        uint8_t((commit ? kCommitPrivilege : 0) | (edit ? kEditPrivilege : 0) | (listing ? kListingPrivilege : 0));
    // Has to follow the assignment above, which could set the commit bit again. The signature goes
    // with the local path, as it may describe that storage's content.
    if (status1 & kInBaseContentSet) {
        status2 &= uint8_t(~kCommitPrivilege);
        localPath = Zel::String();
        changeSignature = 0;
    }

    KUIDSet groups;
    if (AssetCategoryCodes::BuildHundredths(version) > 349) {
        const TagContainer members = config.GetSoup(N("member-of-groups"));
        for (uint64_t i = 0; i < members.GetTagCount(); ++i) {
            // The container's tag names are just keys; the KUID is the value, and entries without
            // a usable one are skipped.
            const KUID group = members.GetAsKUID(members.GetTagName(i), KUID::Null());
            if (!group.IsNull())
                groups.Insert(group);
        }
    }
    // Comes after the name, keywords and kind codes are set, because the tags are put together
    // from them.
    RebuildSearchTags();
    // Implicit groups are a fallback: one valid group stated in the config is enough to keep them
    // out.
    if (groups.IsEmpty())
        AssetIndexRec::AddImplicitGroups(config, groups);
    if (index)
        index->UnlockIndex();
    // Group membership is kept in the relation table, not in the record. An empty set is passed on
    // too, so a re-read does not skip an asset that has left its groups.
    AssetRelationTable::Groups().SetRelations(kuid, groups);
    return true;
}

// Stored body (one record of "assets.hdx"); "text" is the short text of the
// file (WriteShortText), "long" the stream's string form, KUIDs 8 bytes.
//
//   #   item                      width  read from version
//   1   kuid                      8      20
//   2-6 kindCodes, name, regionList, eraList, keywords
//                                 text   60 (long before)
//   7-10 editFolder, originalPath, originalRoot, localPath
//                                 long   20
//   11  relatedKUID               8      20
//   -   old rating                bool   20 to 43 only (true: rating 5)
//   12-17 status0 bits 0-5        bool   20
//   18  status0 bit 7             bool   20, kept only with an originalPath
//   19  status1 bit 0             bool   20, kept only with an originalPath
//   20  status1 bit 1             bool   56
//   21-23 status1 bits 3, 4, 5    bool   20
//   24  status1 bit 6             bool   28 (before: a copy of bit 5)
//   25  status1 bit 7             bool   20
//   26  cacheFlags bit 0          bool   20
//   27  cacheFlags bit 1          bool   43 (before: set)
//   28  cacheFlags bit 3          bool   45 (before: set)
//   29  cacheFlags bit 4          bool   45 (before: clear)
//   30  cacheFlags bit 5          bool   23 (before: clear)
//   31  obsolete bit current      bool   23
//   32-34 status2 bits 2, 3, 4    bool   20
//   35  status2 bit 7             bool   54
//   36-37 status2 bits 0, 1       bool   29
//   38  status3 bit 0             bool   33
//   39  totalSize i32, 40 build f32, 41 localRating u8, 42 installTime u64,
//   43  modifyTime u64            20
//   44  previousInstallTime u64   48
//   45  description               long   20
//   46  localisedName             text   60 (long before)
//   47  changeSignature u32       21
//   48  status0 bit 6             bool   52 (before: a copy of bit 5)

namespace {

void WriteBool(CXStream& stream, bool value)
{
    stream.WriteByte(value ? 1 : 0);
}

void WriteLong(CXStream& stream, const char* text)
{
    // Null is written as an empty text, so the field is present in the stream either way and the
    // ones after it keep their places.
    stream.WriteString(text ? text : "", text ? std::strlen(text) : 0);
}

// Texts are read into one buffer of the thread and copied once into the
// field's own string: the stream's string readers would allocate a buffer,
// a string and, for engine strings, a second string per text.
std::vector<char>& Scratch()
{
    // One buffer serves both text readers, so the bytes they return last just until the next text
    // is read on the same thread; a caller has to copy them first. The buffer grows to the longest
    // text met and does not shrink.
    thread_local std::vector<char> scratch;
    return scratch;
}

// The stream's long text: u32 (length + 1), the bytes, a NUL; 0 and 1 are
// empty. False (and the stream set to error) for a length beyond the
// stream's limit or a cut text; n is then 0.
bool ReadLongBytes(CXStream& stream, const char*& bytes, uint64_t& n)
{
    n = 0;
    bytes = "";
    uint32_t field = 0;
    if (stream.ReadBytes(&field, sizeof field) != sizeof field)
        return false;
    if (field == 0)
        return true;
    // An empty text may still carry its terminator. That byte has to be consumed, or the next
    // field would start one byte early.
    if (field == 1) {
        uint8_t terminator;
        stream.ReadBytes(&terminator, 1);
        return true;
    }
    // Checked before the buffer is resized, so a damaged length cannot cause a huge allocation.
    // The + 1 allows for the terminator that the field counts.
    if (field > CXStreamMaxStringLength + 1 || field > stream.GetBytesLeft()) {
        stream.SetError(CXResultBadFormat);
        char line[128];
        std::snprintf(line, sizeof line, "AssetIndexRec::ReadFromStream> text length %u is out of range", field);
        VoskLog::LogToCurrent(2, line);
        return false;
    }
    std::vector<char>& scratch = Scratch();
    if (scratch.size() < field)
        scratch.resize(field);
    if (stream.ReadBytes(scratch.data(), field) != field)
        return false;
    bytes = scratch.data();
    // The stored number includes the NUL: "abc" is stored as 4 followed by four bytes, and n
    // becomes 3.
    n = field - 1;
    return true;
}

// The database file's short text: one length byte, 255 escaping to a u32.
bool ReadShortBytes(CXStream& stream, const char*& bytes, uint64_t& n)
{
    n = 0;
    bytes = "";
    uint8_t small = 0;
    if (stream.ReadBytes(&small, 1) != 1)
        return false;
    uint64_t length = small;
    // Lengths 0 to 254 fit the one byte; a text of 300 bytes is stored as 255, then 300 in four
    // bytes, then the text without a terminator.
    if (small == 255) {
        int32_t big = 0;
        StreamReadInt32(stream, big);
        length = uint32_t(big);
    }
    // A stream cut inside the length must count as a failure and not pass for an empty text.
    if (stream.HasFailed())
        return false;
    // A stored length never drives an allocation past what the stream holds.
    if (length > stream.GetBytesLeft()) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    if (length == 0)
        return true;
    std::vector<char>& scratch = Scratch();
    if (scratch.size() < length)
        scratch.resize(size_t(length));
    if (stream.ReadBytes(scratch.data(), length) != length)
        return false;
    bytes = scratch.data();
    n = length;
    return true;
}

// The record body's fields from the stream; texts through the thread's
// scratch buffer, vocabulary from the process's text table.
class StreamSource
{
public:
    explicit StreamSource(CXStream& stream) : m_stream(stream) {}

    // The number readers have no way to report an error: a value that could not be read stays at
    // its zero start value. A zero therefore proves nothing until Failed() has been asked.
    bool Bool() { return U8() != 0; }
    uint8_t U8()
    {
        uint8_t value = 0;
        m_stream.ReadBytes(&value, 1);
        return value;
    }
    int32_t I32()
    {
        int32_t value = 0;
        StreamReadInt32(m_stream, value);
        return value;
    }
    float F32()
    {
        float value = 0.0f;
        StreamReadFloat(m_stream, value);
        return value;
    }
    uint64_t U64()
    {
        uint64_t value = 0;
        m_stream.ReadU64(value);
        return value;
    }
    KUID Kuid() { return ReadKUIDFromStream(m_stream); }
    bool Long(const char*& bytes, uint64_t& n) { return ReadLongBytes(m_stream, bytes, n); }
    bool Short(const char*& bytes, uint64_t& n) { return ReadShortBytes(m_stream, bytes, n); }
    // Shared hands out the text table's string, for values that recur across records; Unique makes
    // a string of its own. Both take the bytes out of the scratch buffer before the next text
    // overwrites them.
    CXString Shared(const char* bytes, uint64_t n) { return AssetIndexTextTable::Global().Intern(bytes, n); }
    CXString Unique(const char* bytes, uint64_t n) { return CXString(bytes, n); }
    Zel::String Path(const char* bytes, size_t n) { return Zel::String(bytes, int32_t(n)); }
    Zel::PString Root(const char* bytes, size_t n) { return Zel::PString(bytes, uint32_t(n)); }
    void Store(CXString& field, CXString&& text) { field = std::move(text); }
    bool Failed() const { return m_stream.HasFailed(); }

private:
    CXStream& m_stream;
};

} // namespace

void AssetIndexRec::WriteToStream(CXStream& stream, uint32_t obsoletionGeneration) const
{
    // No field carries a name or tag in the stream, so the order of these calls is the format. A
    // change here needs the same change in AssetRecordBody::Read and a row in the table above.
    WriteKUIDToStream(stream, kuid);
    WriteShortText(stream, kindCodes);
    WriteShortText(stream, name);
    WriteShortText(stream, regionList);
    WriteShortText(stream, eraList);
    WriteShortText(stream, keywords);
    WriteLong(stream, editFolder.Text());
    WriteLong(stream, originalPath.Text());
    WriteLong(stream, originalRoot.Text());
    WriteLong(stream, localPath.Text());
    WriteKUIDToStream(stream, relatedKUID);
    // The order in the braces is the order in the file, not a bit order to tidy up: bit 7 of
    // status0 follows bit 5, and bit 6 (kListedOnce) comes at the very end of the body.
    for (uint8_t bit : {kLocallyEnabled, kClone, kFromReskin, kInArchive, kInArchiveKnown, kListedNow, kPristine})
        WriteBool(stream, status0 & bit);
    for (uint8_t bit : {kBuiltIn, kInBaseContentSet, kMissingDependencies, kMissingDependenciesKnown, kFaulty,
                        kWarnings, kFaultyDependencies})
        WriteBool(stream, status1 & bit);
    for (uint8_t bit : {kFaultyDependenciesKnown, kValidated, kBuiltInClosure, kBuiltInClosureKnown, kObsolete})
        WriteBool(stream, cacheFlags & bit);
    // What is stored is whether the obsolete flag is current, not the generation number itself.
    // ReadFromStream is given a generation of its own for the way back.
    WriteBool(stream, obsoleteGeneration == obsoletionGeneration);
    for (uint8_t bit : {kCommitPrivilege, kEditPrivilege, kListingPrivilege, kNewlyInstalled, kHasDependencies,
                        kFamilyHasDependencies})
        WriteBool(stream, status2 & bit);
    WriteBool(stream, status3 & kHasScriptSource);
    StreamWriteInt32(stream, totalSize);
    StreamWriteFloat(stream, build);
    stream.WriteByte(localRating);
    stream.WriteU64(installTime);
    stream.WriteU64(modifyTime);
    stream.WriteU64(previousInstallTime);
    WriteLong(stream, description.Text());
    WriteShortText(stream, localisedName);
    StreamWriteInt32(stream, int32_t(changeSignature));
    WriteBool(stream, status0 & kListedOnce);
}

bool AssetIndexRec::ReadFromStream(CXStream& stream, uint32_t version, uint32_t obsoletionGeneration)
{
    StreamSource source(stream);
    return AssetRecordBody::Read(*this, source, version, obsoletionGeneration);
}

namespace {

// Record fields that other threads read without the record lock change
// under the index lock.
using IndexLockHold = AssetIndexHold;

uint64_t NowSeconds()
{
    return uint64_t(CXClock::RealtimeNanos() / 1000000000);
}

// A stored relative path that would climb out of its folder.
bool LeavesFolder(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.front() == '\\')
        return true;
    for (size_t i = 0; i <= path.size();) {
        // The last part has no separator after it; the minimum turns "not found" into the path's
        // end. Whole parts are compared, so "a/../b" is refused while "a..b" passes.
        const size_t end = std::min(path.find_first_of("/\\", i), path.size());
        if (path.substr(i, end - i) == "..")
            return true;
        i = end + 1;
    }
    return false;
}

// "!" + location opens the location; anything else lies below the user
// data folder.
CXAutoReference<HolvarAssetAccessor> OpenUserStorage(const Zel::String& field)
{
    if (field.IsEmpty())
        return {};
    const char* text = field.Text();
    // The mark is what SetEditFolder and SetLocalStorage put in front of a location; it is skipped
    // before the location is opened.
    if (text[0] == '!')
        return KOBGetAccessorFromLocation(CXString(text + 1));
    if (LeavesFolder(text)) {
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndexRec::OpenStorage> path leaves the user data folder: %s", text).Text());
        return {};
    }
    CXString folder = KOBGetUserDataFolder();
    // Without a folder to join it to, the relative text would name some other place.
    if (folder.IsEmpty())
        return {};
    folder.AppendPathComponent(text);
    return GetHolvarAssetAccessorForLocalFolder(folder, CXString());
}

CXString LocationOf(HolvarAssetAccessor* accessor)
{
    return KOBAccessorServices::Get().LocationString(accessor);
}

} // namespace

CXAutoReference<HolvarAssetAccessor> AssetIndexRec::OpenEditFolderStorage() const
{
    return OpenUserStorage(editFolder);
}

CXAutoReference<HolvarAssetAccessor> AssetIndexRec::OpenLocalStorage() const
{
    return OpenUserStorage(localPath);
}

CXAutoReference<HolvarAssetAccessor> AssetIndexRec::OpenOriginalStorage() const
{
    if (originalPath.IsEmpty())
        return {};
    // A root of "!" says that originalPath is a complete location, the form SetOriginalStorage
    // writes. Any other root is the tag of a folder: root "base" with path "x/y" becomes
    // "fld:$(base)/x/y|".
    if (originalRoot.Text() && std::strcmp(originalRoot.Text(), "!") == 0)
        return KOBGetAccessorFromLocation(CXString(originalPath.Text()));
    // The root form of a location string: refused when the tag has no folder
    // or the path would leave it.
    if (!originalRoot.Text() || !*originalRoot.Text())
        return {};
    return KOBGetAccessorFromLocation(CXString::Format("fld:$(%s)/%s|", originalRoot.Text(), originalPath.Text()));
}

void AssetIndexRec::SetEditFolder(HolvarAssetAccessor* accessor)
{
    if (!accessor) {
        ClearEditFolder();
        return;
    }
    const CXString location = LocationOf(accessor);
    // An accessor that has no location string leaves the record unchanged; null, in contrast,
    // clears the edit folder.
    if (location.IsEmpty())
        return;
    IndexLockHold hold;
    editFolder = Zel::String(CXString::ConcatTextFirst("!", location).Text());
    // The first storage a record receives stamps the install time and marks it new. Later changes
    // of storage keep the first time.
    if (installTime == 0) {
        installTime = NowSeconds();
        status2 |= kNewlyInstalled;
    }
}

void AssetIndexRec::SetLocalStorage(HolvarAssetAccessor* accessor)
{
    if (!accessor) {
        ClearLocalStorage();
        return;
    }
    const CXString location = LocationOf(accessor);
    if (location.IsEmpty())
        return;
    const CXString stored = CXString::ConcatTextFirst("!", location);
    IndexLockHold hold;
    // Returning early for the same place keeps changeSignature. A different place resets it to 0,
    // since the old value described other content.
    if (stored.EqualsText(localPath.Text()))
        return;
    localPath = Zel::String(stored.Text());
    changeSignature = 0;
    if (installTime == 0) {
        installTime = NowSeconds();
        status2 |= kNewlyInstalled;
    }
}

void AssetIndexRec::SetOriginalStorage(HolvarAssetAccessor* accessor)
{
    if (!accessor) {
        ClearOriginalStorage();
        return;
    }
    const CXString location = LocationOf(accessor);
    if (location.IsEmpty())
        return;
    IndexLockHold hold;
    // The path alone does not settle it: the same text under a folder tag means a different place,
    // so the root has to be "!" as well.
    const bool locationRoot = originalRoot.Text() && std::strcmp(originalRoot.Text(), "!") == 0;
    if (locationRoot && location.EqualsText(originalPath.Text()))
        return;
    originalPath = Zel::String(location.Text());
    originalRoot = Zel::PString("!");
    if (installTime == 0) {
        installTime = NowSeconds();
        status2 |= kNewlyInstalled;
    }
}

namespace {

void GrantWhenBare(AssetIndexRec& record)
{
    // Called after a path has been cleared, with the index lock held. Once no storage is left,
    // commit and edit refusals read from the former content no longer apply.
    if (!record.HasStorage())
        record.status2 |= uint8_t(AssetIndexRec::kCommitPrivilege | AssetIndexRec::kEditPrivilege);
}

} // namespace

void AssetIndexRec::ClearEditFolder()
{
    IndexLockHold hold;
    // A folder that is already empty ends the call here, so repeated clearing does not touch the
    // privileges.
    if (editFolder.IsEmpty())
        return;
    editFolder = Zel::String();
    GrantWhenBare(*this);
}

void AssetIndexRec::ClearLocalStorage()
{
    IndexLockHold hold;
    if (localPath.IsEmpty())
        return;
    localPath = Zel::String();
    changeSignature = 0;
    GrantWhenBare(*this);
}

void AssetIndexRec::ClearOriginalStorage()
{
    IndexLockHold hold;
    if (originalPath.IsEmpty())
        return;
    originalPath = Zel::String();
    originalRoot = Zel::PString();
    // With a local path present the signature belongs to the local storage, which Refresh prefers,
    // and has to survive the loss of the original.
    if (localPath.IsEmpty())
        changeSignature = 0;
    ClearOriginFlags();
    GrantWhenBare(*this);
}

void AssetIndexRec::ClearOriginFlags()
{
    // These flags describe the original storage, so they go when it goes. No lock is taken here;
    // ClearOriginalStorage already holds it.
    status0 &= uint8_t(~kPristine);
    status1 &= uint8_t(~(kBuiltIn | kInBaseContentSet));
}

void AssetIndexRec::SetKeywords(const CXString& text)
{
    // The hold spans both steps, so a reader under the index lock cannot see new keywords beside
    // old search tags.
    IndexLockHold hold;
    keywords = AssetIndexTextTable::Global().Intern(text);
    RebuildSearchTags();
}

void AssetIndexRec::SetLocalisedName(const CXString& text)
{
    IndexLockHold hold;
    localisedName = text;
    RebuildSearchTags();
}

namespace {

// Bytes that end a word of the display name.
struct WordBreaks
{
    bool table[256] = {};
    constexpr WordBreaks()
    {
        // The cast to uint8_t here and at the lookup keeps bytes above 127 from becoming negative
        // indices where char is signed.
        for (const char c : std::string_view(";\t\n\r \"'(),|"))
            table[uint8_t(c)] = true;
    }
};
constexpr WordBreaks kWordBreaks;

} // namespace

void AssetIndexRec::BuildSearchTags(std::string_view keywords, std::string_view displayName, std::string_view kindCodes,
                                    std::string& out)
{
    static constexpr std::pair<std::string_view, std::string_view> kKindWords[] = {
        {"ACTV", "interactive"}, {"LOCO", "locomotive"}, {"TEND", "tender"}, {"ROLL", "rollingstock"}};
    // Every record is built when the database loads: the words are kept as
    // (offset, length) pairs into out, the tokens of the list so far, and a
    // word is added unless one of them equals it.
    thread_local std::vector<std::pair<uint32_t, uint32_t>> tokens;
    // The lists keep their memory between calls on a thread but not their content. For keywords
    // "steam;red", name "red engine" and code "LOCO" the result is "steam;red;engine;locomotive":
    // the second "red" is dropped.
    tokens.clear();
    out.assign(keywords);
    for (size_t i = 0; i < out.size();) {
        size_t end = out.find(';', i);
        if (end == std::string::npos)
            end = out.size();
        // Empty parts, as in "a;;b", are not recorded as tokens, though the keyword text itself is
        // kept exactly as given, repeats included.
        if (end > i)
            tokens.emplace_back(uint32_t(i), uint32_t(end - i));
        i = end + 1;
    }
    const auto addWord = [&out](std::string_view added) {
        if (added.empty())
            return;
        // Tokens are offsets and not pointers because appending may move the buffer of out. For
        // the same reason an added word must not be a view into out.
        for (const auto& [offset, length] : tokens)
            if (length == added.size() && std::memcmp(out.data() + offset, added.data(), length) == 0)
                return;
        if (!out.empty())
            out.push_back(';');
        tokens.emplace_back(uint32_t(out.size()), uint32_t(added.size()));
        out.append(added);
    };
    // The display name's words as the tag-list normalisation gives them:
    // split at blanks, quotes, brackets, commas, bars and ';', case folded.
    thread_local std::string word;
    word.clear();
    for (const char c : displayName) {
        if (c == '\0')
            break;
        if (kWordBreaks.table[uint8_t(c)]) {
            addWord(word);
            word.clear();
            continue;
        }
        word.push_back(char(FoldCase(uint8_t(c))));
    }
    // The last word has no break after it and would be lost without this call. An empty one, left
    // by a trailing break, is ignored.
    addWord(word);
    // One pass over the codes finds which kind words apply.
    bool kinds[std::size(kKindWords)] = {};
    for (size_t i = 0; i <= kindCodes.size();) {
        size_t end = kindCodes.find(';', i);
        if (end == std::string_view::npos)
            end = kindCodes.size();
        const std::string_view code = kindCodes.substr(i, end - i);
        // Whole codes are compared, so "LOCOX" does not count as "LOCO". Flags are collected
        // first, so the words come out in table order whatever the order of the codes.
        for (size_t k = 0; k < std::size(kKindWords); ++k)
            kinds[k] = kinds[k] || code == kKindWords[k].first;
        i = end + 1;
    }
    for (size_t k = 0; k < std::size(kKindWords); ++k)
        if (kinds[k])
            addWord(kKindWords[k].second);
}

void AssetIndexRec::RebuildSearchTags()
{
    IndexLockHold hold;
    thread_local std::string tags;
    BuildSearchTags(keywords.View(), DisplayName().View(), kindCodes.View(), tags);
    m_searchTagsLeft = false;
    // An unchanged result keeps the present string and saves an allocation.
    if (m_searchTags.View() != std::string_view(tags))
        m_searchTags = CXString(tags.data(), tags.size());
}

CXString AssetIndexRec::SearchTags() const
{
    IndexLockHold hold;
    // A build that was put off is made up for at the first request. The hold is taken before the
    // test, so two readers cannot both find it outstanding and build at once.
    if (m_searchTagsLeft)
        const_cast<AssetIndexRec*>(this)->RebuildSearchTags();
    return m_searchTags;
}

void KOBDeleteScriptCache(const KUID& kuid)
{
    // A null KUID selects the library's cache folder instead of one asset's, so a caller that
    // means a single asset must not pass null.
    const CXString folder = kuid.IsNull() ? KOBGetLibraryCacheFolder() : KOBGetAssetLibraryCacheFolder(kuid, false);
    if (folder.IsEmpty() || !CXFileSystem::IsDirectory(folder))
        return;
    // If the folder cannot be locked, its content stays and the caller is not told.
    if (!HolvarLockNativeFileSystem(folder))
        return;
    KOBPrune(folder);
    HolvarUnlockNativeFileSystem(folder);
}

void AssetIndexRec::UpdateObsoleteFlag()
{
    AssetIndex& index = AssetIndex::Global();
    // Read before the lookup on purpose: if the generation moves on meanwhile, the record is left
    // with the older number and its flag counts as outdated, instead of an old answer passing for
    // a current one.
    const uint32_t generation = AssetIndex::ObsoletionGeneration();
    const KUID replacing = kuid.IsNull() ? kuid : index.InstalledObsoletions().GetLatest(kuid);
    // A lookup that returns the asset itself means nothing replaces it.
    const bool obsolete = !replacing.IsNull() && replacing != kuid;
    cacheFlags.Set(kObsolete, obsolete);
    obsoleteGeneration = generation;
}

bool AssetIndexRec::IsUpToDate() const
{
    AssetIndex& index = AssetIndex::Global();
    const KUID newest = index.ResolveObsoletion(kuid);
    if (newest.IsNull())
        return true;
    // Compares where the two resolutions end, not this record's own KUID: a record that has been
    // replaced still counts as up to date when both lead to the same replacement.
    return newest == index.ResolveLocalObsoletion(kuid);
}

namespace {

bool HasScriptExtension(std::string_view name)
{
    const size_t dot = name.rfind('.');
    // The dot has to be in the last part of the path: "src.gs/readme" has no script extension,
    // while "src/main.GSE" does.
    if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos)
        return false;
    const std::string_view extension = name.substr(dot + 1);
    return EqualsNoCaseCounted(extension.data(), extension.size(), "gs", 2) ||
           EqualsNoCaseCounted(extension.data(), extension.size(), "gse", 3);
}

bool HasScriptSourceBelow(HolvarAssetAccessor* storage, const CXString& sub, int depth)
{
    // Folder nesting in an asset stays shallow; a deeper walk is a loop.
    if (depth > 64)
        return false;
    KOBAccessorServices& services = KOBAccessorServices::Get();
    std::vector<CXString> entries;
    if (!services.ListFolder(storage, sub, entries))
        return false;
    for (const CXString& entry : entries) {
        if (services.IsFolder(storage, entry)) {
            // Listed entries are passed back as they are, as paths within the storage and not
            // names relative to sub. The walk ends at the first script found.
            if (HasScriptSourceBelow(storage, entry, depth + 1))
                return true;
        } else if (HasScriptExtension(entry.View())) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KOBFolderHasScriptSource(HolvarAssetAccessor* storage, const CXString& sub)
{
    return storage && HasScriptSourceBelow(storage, sub, 0);
}

uint32_t AssetIndexRec::ChangeStampOf(HolvarAssetAccessor* storage)
{
    uint32_t hash = 0;
    if (!storage || !storage->AccumulateContentHash(CXString(), hash))
        return 0;
    // 0 is reserved for "no stamp", returned without storage or when hashing fails, so a real hash
    // of 0 is reported as 1.
    return hash != 0 ? hash : 1;
}

uint32_t AssetIndexRec::GetChangeStamp() const
{
    CXAutoReference<HolvarAssetAccessor> storage = OpenLocalStorage();
    // Local before original, the same order as in Refresh, so the result can be compared with the
    // stored changeSignature.
    if (!storage)
        storage = OpenOriginalStorage();
    return ChangeStampOf(storage.Get());
}

void AssetIndexRec::Refresh(bool changed, AssetRecordLock& holder, const TagContainer* config)
{
    AssetIndex& index = AssetIndex::Global();
    // Goes by the flag from the previous refresh, so a cache is removed even if the asset has just
    // lost its scripts.
    if (status3 & kHasScriptSource)
        KOBDeleteScriptCache(kuid);
    if (changed) {
        // Has to precede the next line, or the cache could hand back the configuration from before
        // the change.
        index.DropConfigCacheEntry(this);
        const TagContainer configuration = config ? *config : index.GetCachedConfig(this);
        // What the asset declares obsolete now replaces what the tables held
        // for it: entries it dropped are withdrawn, new ones recorded.
        KUIDSet declared;
        if (index.ObsoletionsChanged(holder, declared, &configuration)) {
            KUIDSet concerned;
            index.WithdrawObsoletions(kuid, concerned);
            index.SetObsoletedAssets(holder, concerned, &declared);
            index.QueueStatusRefreshForDependants(concerned);
        }

        const uint64_t now = NowSeconds();
        uint64_t modified = 0;
        // Built-in or pristine content without a local path keeps a modify time of 0; a local path
        // means the time is now, whatever the flags say.
        if (HasStorage()) {
            if (!localPath.IsEmpty())
                modified = now;
            else if (!(status1 & kBuiltIn) && !(status0 & kPristine))
                modified = now;
        }
        bool installedNow = false;
        {
            IndexLockHold hold;
            modifyTime = modified;
            if (!(status1 & kBuiltIn) && installTime == 0) {
                installTime = modifyTime;
                installedNow = true;
            }
        }

        KUIDSet dependencies;
        // An empty configuration leaves the set empty, and the empty set is still recorded, so
        // dependencies from an earlier configuration do not linger.
        if (configuration.GetTagCount() > 0)
            KOBAccessorServices::Get().CollectDependencies(kuid, configuration, dependencies);
        AssetRelationTable::Dependencies().SetRelations(kuid, dependencies, &index);

        CXAutoReference<HolvarAssetAccessor> storage = OpenLocalStorage();
        if (!storage)
            storage = OpenOriginalStorage();
        // The stamp and the script search both read the storage, so they run before the hold below
        // and the index lock covers just the two assignments.
        const uint32_t signature = ChangeStampOf(storage.Get());
        const bool scripted = storage && KOBFolderHasScriptSource(storage.Get(), CXString());
        {
            IndexLockHold hold;
            changeSignature = signature;
            status3.Set(kHasScriptSource, scripted);
        }
        // Catches a record that has gained scripts with this change: its old flag was clear, so
        // the deletion at the top passed it by. A record installed just now is left out.
        if (storage && !installedNow && scripted)
            KOBDeleteScriptCache(kuid);
        RebuildSearchTags();
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded);
    }
    ForgetComputedResults();
    // Copied while the record lock is still held; after Release() another thread may change or
    // remove the record, so no member is touched any more. The lock is gone when Refresh returns,
    // and the caller must not count on it.
    const KUID self = kuid;
    holder.Release();
    index.QueueStatusRefreshForRecord(self);
}

void AssetIndexRec::ForgetComputedResults()
{
    IndexLockHold hold;
    // Clearing the known bits is enough; the answer bits keep their old values, which mean nothing
    // until they are computed again.
    status1 &= uint8_t(~kMissingDependenciesKnown);
    cacheFlags &= uint8_t(~(kFaultyDependenciesKnown | kBuiltInClosureKnown));
    // While a validation is running its validated bit is left alone.
    if (!(cacheFlags & kValidating))
        cacheFlags &= uint8_t(~kValidated);
}

void AssetIndexRec::DropComputedStatus()
{
    ForgetComputedResults();
    AssetIndex::Global().QueueStatusRefreshForRecord(kuid);
}

bool AssetIndexRec::IsBuiltInClosure()
{
    AssetIndex& index = AssetIndex::Global();
    // Held through the whole recursion: the record lookup below requires it, and each level takes
    // it again on the same thread, so the lock has to be re-entrant.
    IndexLockHold hold;
    if (cacheFlags & kBuiltInClosureKnown)
        return cacheFlags & kBuiltInClosure;
    // Marked as known and true before the dependencies are walked, which ends cycles: if A needs B
    // and B needs A, the inner question about A is answered from this mark instead of recursing
    // without end.
    cacheFlags |= uint8_t(kBuiltInClosureKnown | kBuiltInClosure);
    bool closure = false;
    if ((status1 & kBuiltIn) && !originalPath.IsEmpty() && localPath.IsEmpty() && (status0 & kLocallyEnabled)) {
        closure = true;
        KUIDSet dependencies;
        AssetRelationTable::Dependencies().GetForward(kuid, dependencies);
        for (const KUID& dependency : dependencies) {
            AssetIndexRec* other = index.FindRecordIfIndexLockHeld(dependency);
            // A dependency with no record in the index counts against the closure, just like one
            // that fails the test itself.
            if (!other || !other->IsBuiltInClosure()) {
                closure = false;
                break;
            }
        }
    }
    if (!closure)
        cacheFlags &= uint8_t(~kBuiltInClosure);
    // Both closure bits are part of the stored body, so a fresh answer makes the records worth
    // saving; an answer from the cache returns earlier and marks nothing.
    index.MarkDirty(AssetIndex::kDirtyRecords);
    return closure;
}
