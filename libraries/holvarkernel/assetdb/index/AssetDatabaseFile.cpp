#include "index/AssetDatabaseFile.h"

#include "helpers/KOBContainerImage.h"
#include "index/AssetDatabaseBlocks.h"
#include "index/AssetDataStore.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexTextTable.h"
#include "index/AssetRecordLoader.h"
#include "index/AssetRelationTable.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"
#include "workers/CXWorkerHost.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace {

// A block for the whole file, read in one go. A large one is mapped on its
// own and made present in one call: a fresh process would otherwise take a
// page fault for every 4 KB the read fills.
class FileBlock
{
public:
    explicit FileBlock(uint64_t size) : m_size(size ? size : 1)
    {
        if (m_size >= kMapFrom) {
            void* mapped = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                m_mapped = true;
                m_bytes = static_cast<uint8_t*>(mapped);
#if defined(MADV_POPULATE_WRITE)
                ::madvise(mapped, m_size, MADV_POPULATE_WRITE); // only advice: faults serve as well
#endif
                return;
            }
        }
        m_bytes = new (std::nothrow) uint8_t[m_size];
    }
    ~FileBlock()
    {
        if (m_mapped)
            ::munmap(m_bytes, m_size);
        else
            delete[] m_bytes;
    }
    FileBlock(const FileBlock&) = delete;
    FileBlock& operator=(const FileBlock&) = delete;
    uint8_t* Bytes() const { return m_bytes; }

private:
    static constexpr uint64_t kMapFrom = 4ull << 20;
    uint64_t m_size;
    uint8_t* m_bytes = nullptr;
    bool m_mapped = false;
};

uint32_t ReadU32(CXStream& stream)
{
    int32_t value = 0;
    StreamReadInt32(stream, value);
    return uint32_t(value);
}

void WriteU32(CXStream& stream, uint32_t value)
{
    StreamWriteInt32(stream, int32_t(value));
}

uint8_t ReadU8(CXStream& stream)
{
    uint8_t value = 0;
    stream.ReadBytes(&value, 1);
    return value;
}

bool Fits(CXStream& stream, uint64_t count, uint64_t bytesEach)
{
    if (count * bytesEach <= stream.GetBytesLeft())
        return true;
    stream.SetError(CXResultBadFormat);
    return false;
}

void WriteContainer(CXStream& stream, const TagContainer& container)
{
    KOBWriteContainerImage(stream, container);
}

bool ReadContainer(CXStream& stream, TagContainer& container)
{
    return KOBReadContainerImage(stream, container);
}

// The bytes of one block its owner wrote beforehand.
void WriteBytesOf(CXStream& stream, CXStreamDynamicBuffer& block)
{
    stream.Write(block.GetData(), block.GetSize());
}

// Blocks of the layers above: the author cache as its owner wrote it, the
// other owners' empty forms; shapes checked on reading.
void WriteEmptyForeignBlocks(CXStream& stream, bool beforeLog, CXStreamDynamicBuffer& authors)
{
    if (beforeLog) {
        WriteBytesOf(stream, authors);
        AssetDataStore::Global().Write(stream);
        const uint16_t logVersion = 1;
        stream.Write(&logVersion, 2);
        WriteU32(stream, 0); // log counter
        WriteU32(stream, 0); // log entries
    }
}

bool SkipAuthorCache(CXStream& stream)
{
    if (ReadU32(stream) != 0)
        return false;
    const uint32_t count = ReadU32(stream);
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        CXString name;
        stream.ReadString(name);
        ReadU32(stream);
        ReadU32(stream);
    }
    return !stream.HasFailed();
}

bool SkipLog(CXStream& stream)
{
    uint16_t version = 0;
    stream.ReadBytes(&version, 2);
    if (version > 1)
        return false;
    ReadU32(stream);
    const uint32_t count = ReadU32(stream);
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        ReadU8(stream);
        if (ReadU8(stream))
            ReadKUIDFromStream(stream);
        CXString text;
        stream.ReadString(text);
        ReadU8(stream);
        ReadU32(stream);
        ReadU32(stream);
    }
    return !stream.HasFailed();
}

bool SkipArchiveTable(CXStream& stream)
{
    if (ReadU32(stream) != 0)
        return false;
    const uint32_t count = ReadU32(stream);
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        ReadU32(stream);
        ReadU8(stream);
        ReadU32(stream);
        CXString text;
        ReadShortText(stream, text);
        stream.ReadString(text);
        ReadU32(stream);
        const uint32_t kuids = ReadU32(stream);
        if (!Fits(stream, kuids, 8))
            return false;
        for (uint32_t k = 0; k < kuids; ++k)
            ReadKUIDFromStream(stream);
        if (ReadU32(stream) != 0x41494E65)
            return false;
    }
    return !stream.HasFailed();
}

bool SkipServiceState(CXStream& stream)
{
    const uint32_t version = ReadU32(stream);
    if (version < 1 || version > 3)
        return false;
    CXString text;
    stream.ReadString(text);
    uint64_t stamp = 0;
    stream.ReadU64(stamp);
    const uint32_t count = ReadU32(stream);
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i)
        stream.ReadString(text);
    return !stream.HasFailed();
}

void InstallSettings(AssetIndex& index, const TagContainer& settings)
{
    index.LoadSettings(settings);
}

// Large files: the records are parsed in parts by jobs of the worker pool and
// the loading thread, while the loading thread steps over the bodies to find
// where each part starts (stepping follows the body's layout and makes
// nothing, so parts are ready before the jobs want them). Each part's
// records come from one batch of the records' pool. The records, their
// order and the first record that does not read come out as one thread
// finds them.
constexpr uint32_t kPartRecords = 4096;
constexpr int kPartJobs = 4;
std::atomic<uint32_t> g_partedFrom{16384};

struct PartedLoad
{
    const uint8_t* base = nullptr;
    const uint8_t* end = nullptr;
    uint32_t version = 0;
    uint32_t generation = 0;
    // Sized before any job starts; a part's slots are written by its job.
    std::vector<std::unique_ptr<AssetIndexRec>> records;
    std::vector<AssetIndex::Entry> entries;
    std::vector<uint64_t> partStart;
    std::vector<uint32_t> partCount;
    std::atomic<uint32_t> nextPart{0};
    // Under lock.
    std::mutex lock;
    std::condition_variable changed;
    uint32_t published = 0;
    uint32_t waiting = 0;
    bool stepped = false;
    uint32_t finished = 0;
    uint64_t firstUnread = UINT64_MAX;
};

void ParseParts(PartedLoad& load)
{
    AssetRecordLoader loader(load.version, load.generation);
    for (;;) {
        const uint32_t part = load.nextPart.fetch_add(1);
        {
            std::unique_lock<std::mutex> hold(load.lock);
            ++load.waiting;
            load.changed.wait(hold, [&] { return part < load.published || load.stepped; });
            --load.waiting;
            if (part >= load.published)
                return;
        }
        const uint64_t first = uint64_t(part) * kPartRecords;
        const uint32_t count = load.partCount[part];
        const uint8_t* cursor = load.base + load.partStart[part];
        uint64_t unread = UINT64_MAX;
        AssetIndexRec::Batch batch(count);
        for (uint64_t i = first; i < first + count; ++i) {
            std::unique_ptr<AssetIndexRec> record = batch.New();
            if (!record)
                record = std::make_unique<AssetIndexRec>();
            if (!loader.Read(*record, cursor, load.end)) {
                unread = i;
                break;
            }
            record->LeaveSearchTags();
            load.entries[i] = {record->kuid, record.get()};
            load.records[i] = std::move(record);
        }
        std::lock_guard<std::mutex> hold(load.lock);
        load.firstUnread = std::min(load.firstUnread, unread);
        ++load.finished;
        load.changed.notify_all();
    }
}

// Parses up to count records from cursor in parts; appends those that read,
// in order, to records (and their keys to entries) and moves cursor past
// them. Nothing when a part found a record unreadable that stepping had
// passed: the caller then reads one by one.
void ReadRecordsInParts(const uint8_t* base, const uint8_t*& cursor, const uint8_t* end, uint32_t count,
                        uint32_t version, uint32_t generation, std::vector<std::unique_ptr<AssetIndexRec>>& records,
                        std::vector<AssetIndex::Entry>& entries)
{
    auto load = std::make_shared<PartedLoad>();
    load->base = base;
    load->end = end;
    load->version = version;
    load->generation = generation;
    // A record takes well over 40 bytes: the count alone drives no allocation.
    const uint64_t most = std::min<uint64_t>(count, uint64_t(end - cursor) / 40 + 1);
    load->records.resize(most);
    load->entries.resize(most);
    load->partStart.resize(most / kPartRecords + 1);
    load->partCount.resize(most / kPartRecords + 1);
    CXWorkerHost& host = CXWorkerHost::Get();
    for (int i = 0; i < kPartJobs; ++i)
        host.QueueJob(load.get(), [load] { ParseParts(*load); });

    AssetRecordLoader stepper(version, generation);
    const uint8_t* at = cursor;
    uint64_t stepped = 0;
    const uint8_t* partStart = at;
    const auto publish = [&](uint32_t records) {
        const uint32_t part = uint32_t((stepped - 1) / kPartRecords);
        load->partStart[part] = uint64_t(partStart - base);
        load->partCount[part] = records;
        std::lock_guard<std::mutex> hold(load->lock);
        load->published = part + 1;
        // Only jobs that wait for a part need waking.
        if (load->waiting)
            load->changed.notify_all();
    };
    while (stepped < most && at < end) {
        if (stepped % kPartRecords == 0)
            partStart = at;
        if (!stepper.Skip(at, end))
            break;
        ++stepped;
        if (stepped % kPartRecords == 0)
            publish(kPartRecords);
    }
    if (stepped % kPartRecords != 0)
        publish(uint32_t(stepped % kPartRecords));
    uint32_t parts;
    {
        std::lock_guard<std::mutex> hold(load->lock);
        load->stepped = true;
        parts = load->published;
        load->changed.notify_all();
    }
    // This thread takes parts too, so the load never waits for a busy pool.
    ParseParts(*load);
    std::unique_lock<std::mutex> hold(load->lock);
    load->changed.wait(hold, [&] { return load->finished == parts; });
    if (load->firstUnread != UINT64_MAX)
        return;
    for (uint64_t i = 0; i < stepped; ++i)
        records.push_back(std::move(load->records[i]));
    entries.insert(entries.end(), load->entries.begin(), load->entries.begin() + long(stepped));
    cursor = at;
}

} // namespace

bool AssetDatabaseFile::Write(AssetIndex& index, CXStream& stream, std::vector<uint64_t>* blockStarts)
{
    uint32_t taken = 0;
    if (!WriteTaking(index, stream, blockStarts, taken)) {
        index.MarkDirty(taken);
        return false;
    }
    return true;
}

bool AssetDatabaseFile::WriteTaking(AssetIndex& index, CXStream& stream, std::vector<uint64_t>* blockStarts,
                                    uint32_t& taken)
{
    const TagContainer settings = index.CopySettings();
    index.LockIndex();
    // Taken under the lock: a change after this point is pending again.
    taken = index.TakeDirtyFlags();
    index.UnlockIndex();
    // The blocks of the layers above, taken after the flags (a change they
    // make from here is pending again) and outside the index lock, which
    // their owners take under their own locks.
    CXStreamDynamicBuffer authors;
    CXStreamDynamicBuffer service;
    AssetDatabaseBlocks& foreign = AssetDatabaseBlocks::Get();
    foreign.WriteAuthorCache(authors);
    foreign.WriteServiceState(service);
    index.LockIndex();
    const int64_t start = stream.GetPosition();
    auto block = [&] {
        if (blockStarts)
            blockStarts->push_back(uint64_t(stream.GetPosition() - start));
    };
    block();
    WriteU32(stream, kMagic);
    WriteU32(stream, kVersion);
    WriteU32(stream, 0);
    block();
    WriteContainer(stream, settings);
    block();
    WriteU32(stream, uint32_t(index.m_records.size()));
    const uint32_t generation = AssetIndex::ObsoletionGeneration();
    for (const auto& record : index.m_records) {
        block();
        record->WriteToStream(stream, generation);
    }
    block();
    index.m_installedTable.Write(stream);
    block();
    index.m_allKnownTable.Write(stream);
    block();
    AssetRelationTable::Dependencies().Write(stream);
    block();
    AssetRelationTable::Groups().Write(stream);
    block();
    WriteEmptyForeignBlocks(stream, true, authors);
    block();
    stream.WriteByte(index.m_reservedFlag ? 1 : 0);
    stream.WriteByte(0);
    block();
    WriteContainer(stream, index.m_patchNotices);
    block();
    stream.WriteU64(0);
    block();
    WriteContainer(stream, index.m_cachedData);
    block();
    WriteU32(stream, 0); // archive table: version, entries in use
    WriteU32(stream, 0);
    block();
    WriteU32(stream, index.m_reservedWord);
    block();
    WriteBytesOf(stream, service);
    block();
    WriteU32(stream, 0); // content-service counter and rate
    WriteU32(stream, 0);
    StreamWriteFloat(stream, 0.0f);
    block();
    WriteU32(stream, uint32_t(index.m_repairLevel));
    block();
    stream.WriteByte(index.m_namesStale ? 1 : 0);
    block();
    WriteU32(stream, kBuild);
    const int64_t end = stream.GetPosition();
    stream.Seek(start + kLengthOffset, 0);
    WriteU32(stream, uint32_t(end - start));
    stream.Seek(end, 0);
    index.UnlockIndex();
    return !stream.HasFailed();
}

uint32_t AssetDatabaseFile::ReservedWord(AssetIndex& index)
{
    index.LockIndex();
    const uint32_t word = index.m_reservedWord;
    index.UnlockIndex();
    return word;
}

bool AssetDatabaseFile::Read(AssetIndex& index, CXStream& stream)
{
    // The records are many small fields: they are parsed from the file's
    // bytes in memory, so the rest of the stream is read first.
    const int64_t start = stream.GetPosition();
    const uint64_t left = stream.GetBytesLeft();
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[left ? left : 1]);
    if (!bytes) {
        index.Reset();
        stream.SetError(CXResultLimitExceeded);
        return false;
    }
    const uint64_t got = left ? stream.ReadBytes(bytes.get(), left) : 0;
    CXStreamStaticBuffer memory;
    memory.Attach(bytes.get(), got, got);
    const bool read = ReadMemory(index, memory);
    // The stream is left where the reading of the file stopped.
    stream.Seek(start + memory.GetPosition(), 0);
    if (!read)
        stream.SetError(memory.HasFailed() ? memory.GetError() : CXResultBadFormat);
    return read;
}

bool AssetDatabaseFile::ReadMemory(AssetIndex& index, CXStreamStaticBuffer& stream)
{
    ForeignSpans spans;
    if (!ReadMemoryLocked(index, stream, spans))
        return false;
    // Outside the index lock, and only from a file that read well: each owner
    // reads its own block's bytes.
    AssetDatabaseBlocks& foreign = AssetDatabaseBlocks::Get();
    const auto handOver = [&](uint64_t from, uint64_t to, bool (AssetDatabaseBlocks::*read)(CXStream&)) {
        if (to <= from || to > stream.GetSize())
            return;
        CXStreamStaticBuffer block;
        block.Attach(const_cast<uint8_t*>(stream.GetData()) + from, to - from, to - from);
        (foreign.*read)(block);
    };
    handOver(spans.authorsFrom, spans.authorsTo, &AssetDatabaseBlocks::ReadAuthorCache);
    handOver(spans.serviceFrom, spans.serviceTo, &AssetDatabaseBlocks::ReadServiceState);
    return true;
}

bool AssetDatabaseFile::ReadMemoryLocked(AssetIndex& index, CXStreamStaticBuffer& stream, ForeignSpans& spans)
{
    index.Reset();
    const uint64_t length = stream.GetSize();
    const uint32_t magic = ReadU32(stream);
    const uint32_t version = ReadU32(stream);
    const uint32_t stated = ReadU32(stream);
    if (stream.HasFailed() || magic != kMagic || stated != length || version < 20 || version > kVersion ||
        version == 37)
        return false;

    auto fail = [&] {
        index.Reset();
        return false;
    };
    index.LockIndex();
    struct Unlock
    {
        AssetIndex& index;
        ~Unlock() { index.UnlockIndex(); }
    } unlock{index};

    bool settingsRead = false;
    if (version >= 55) {
        TagContainer settings;
        if (!ReadContainer(stream, settings))
            return fail();
        InstallSettings(index, settings);
        settingsRead = true;
    }
    const uint32_t count = ReadU32(stream);
    const uint32_t generation = AssetIndex::ObsoletionGeneration();
    // The shared texts of that many records (most keyword lists are their
    // own), so a fresh table does not grow shard by shard during the load.
    AssetIndexTextTable::Global().Reserve(std::min<uint64_t>(count, stream.GetBytesLeft() / 40));
    // A record takes well over 40 bytes; the count alone drives no allocation.
    index.m_records.reserve(std::min<uint64_t>(count, stream.GetBytesLeft() / 40));
    index.m_display.reserve(index.m_records.capacity());
    const uint8_t* const base = stream.GetData();
    const uint8_t* const end = base + length;
    const uint8_t* cursor = base + stream.GetPosition();
    // The keys are gathered while each record is at hand, so the buckets are
    // filled without visiting the records again.
    std::vector<AssetIndex::Entry> entries;
    entries.reserve(index.m_records.capacity());
    if (count >= g_partedFrom.load())
        ReadRecordsInParts(base, cursor, end, count, version, generation, index.m_records, entries);
    uint32_t i = uint32_t(entries.size());
    for (const AssetIndex::Entry& entry : entries)
        index.m_display.push_back(entry.record);
    // One by one: small files, and from the first record that does not read.
    AssetRecordLoader loader(version, generation);
    for (; i < count && !stream.HasFailed() && cursor < end; ++i) {
        auto record = std::make_unique<AssetIndexRec>();
        if (!loader.Read(*record, cursor, end)) {
            // The stream reader reads the record again to report what is
            // wrong with it, leaving the stream where it stopped.
            stream.Seek(cursor - base, 0);
            record = std::make_unique<AssetIndexRec>();
            record->ReadFromStream(stream, version, generation);
            if (stream.HasFailed())
                break;
            cursor = base + stream.GetPosition();
        }
        // Search tags are derived, never stored: built when first asked for.
        record->LeaveSearchTags();
        AssetIndexRec* added = record.get();
        index.m_records.push_back(std::move(record));
        index.m_display.push_back(added);
        entries.push_back({added->kuid, added});
    }
    index.InsertManyLocked(entries.data(), entries.size());
    if (!stream.HasFailed())
        stream.Seek(cursor - base, 0);
    if (!index.m_installedTable.Read(stream))
        return fail();
    if (version >= 26 && !index.m_allKnownTable.Read(stream))
        return fail();
    if (!AssetRelationTable::Dependencies().Read(stream))
        return fail();
    if (version >= 58 && !AssetRelationTable::Groups().Read(stream))
        return fail();
    spans.authorsFrom = uint64_t(stream.GetPosition());
    if (!SkipAuthorCache(stream))
        return fail();
    spans.authorsTo = uint64_t(stream.GetPosition());
    if ((version == 39 || version >= 43) && !AssetDataStore::Global().Read(stream))
        return fail();
    if (version >= 35 && !SkipLog(stream))
        return fail();
    if (version >= 36)
        index.m_reservedFlag = ReadU8(stream) != 0;
    if (version >= 25)
        ReadU8(stream);
    if (version >= 30 && version <= 40)
        ReadU32(stream);
    if (version >= 41) {
        TagContainer notices;
        if (!ReadContainer(stream, notices))
            return fail();
        index.ReadPatchNotices(notices);
    }
    if (version >= 31) {
        uint64_t quad = 0;
        stream.ReadU64(quad);
    }
    if (version >= 27 && version <= 54) {
        TagContainer settings;
        if (!ReadContainer(stream, settings))
            return fail();
        InstallSettings(index, settings);
        settingsRead = true;
    }
    if (!settingsRead)
        index.StartEmptySettings();
    if (!ReadContainer(stream, index.m_cachedData))
        return fail();
    if (!SkipArchiveTable(stream))
        return fail();
    if (version <= 31)
        ReadU32(stream);
    else
        index.m_reservedWord = ReadU32(stream);
    spans.serviceFrom = uint64_t(stream.GetPosition());
    if (SkipServiceState(stream))
        spans.serviceTo = uint64_t(stream.GetPosition());
    ReadU32(stream);
    ReadU32(stream);
    float rate = 0.0f;
    StreamReadFloat(stream, rate);
    const int32_t repair = version >= 42 ? int32_t(ReadU32(stream)) : (ReadU8(stream) != 0 ? 100 : 0);
    index.m_namesStale = version >= 59 && ReadU8(stream) != 0;
    const uint32_t build = version >= 47 ? ReadU32(stream) : 0;
    index.m_sortPending = true;
    index.m_repairLevel = repair;
    if (build != kBuild) {
        // Written by another build: its cached data may not fit this one.
        if (index.m_repairLevel < 50)
            index.m_repairLevel = 50;
        index.m_cachedData = TagContainer();
    }
    if (stream.HasFailed() || stream.GetPosition() != int64_t(length)) {
        stream.SetError(CXResultBadFormat);
        return false;
    }
    return true;
}

CXString AssetDatabaseFile::TemporaryStem(const CXString& path)
{
    CXString folder = path;
    CXString name;
    folder.RemoveLastPathComponent(name);
    folder.AppendPathComponent("assets");
    return folder;
}

uint32_t AssetDatabaseFile::RemoveStaleTemporaries(const CXString& path)
{
    const uint32_t removed = CXFileSystem::RemoveStaleTemporaries(TemporaryStem(path), kTemporaryInfix,
                                                                  kTemporarySuffix);
    if (removed)
        VoskLog::LogToCurrent(1, CXString::Format("AssetDatabaseFile::RemoveStaleTemporaries> removed %u unfinished "
                                                  "database files of ended processes",
                                                  removed)
                                     .Text());
    return removed;
}

uint32_t AssetDatabaseFile::SetPartedLoadFrom(uint32_t records)
{
    return g_partedFrom.exchange(records);
}

bool AssetDatabaseFile::WriteFile(AssetIndex& index, const CXString& path)
{
    CXStreamDynamicBuffer memory;
    uint32_t taken = 0;
    if (!WriteTaking(index, memory, nullptr, taken)) {
        index.MarkDirty(taken);
        return false;
    }
    // Whatever fails from here leaves the changes pending for the next try.
    struct Restore
    {
        AssetIndex& index;
        uint32_t taken;
        bool done = false;
        ~Restore()
        {
            if (!done)
                index.MarkDirty(taken);
        }
    } restore{index, taken};
    const uint64_t size = memory.GetSize();
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    memory.Seek(0, 0);
    if (memory.ReadBytes(bytes.data(), size) != size)
        return false;
    // Named by this process ("assets-<pid>-<n>.tmp"), so that what a killed
    // write leaves is known for whose it was and removed at the next open.
    const CXString stem = TemporaryStem(path);
    CXString temporary;
    // The file holds the user settings, the account's among them: only the
    // user may read it, and it is never opened through a link planted there.
    CXStreamFile file;
    bool created = false;
    for (int attempt = 0; attempt < 4 && !created; ++attempt) {
        temporary = CXFileSystem::TemporaryPathFor(stem, kTemporaryInfix, kTemporarySuffix);
        created = file.Open(temporary, CXStreamFile::kModeWriteFreshPrivate);
    }
    if (!created) {
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndex::WriteDatabaseFile> cannot create '%s'", temporary.Text()).Text());
        return false;
    }
    const uint64_t written = file.Write(bytes.data(), size);
    const CXResult closed = file.Close();
    if (written != size || closed != CXResultOK) {
        CXFileSystem::Delete(temporary);
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndex::WriteDatabaseFile> writing '%s' failed (%d)", temporary.Text(), int(closed))
                   .Text());
        return false;
    }
    if (CXFileSystem::ReplaceWithBackup(path, temporary) != CXResultOK) {
        CXFileSystem::Delete(temporary);
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetIndex::WriteDatabaseFile> cannot put '%s' in place", path.Text()).Text());
        return false;
    }
    restore.done = true;
    return true;
}

bool AssetDatabaseFile::LoadFile(AssetIndex& index, const CXString& path)
{
    CXFileSystem::RecoverBackup(path);
    CXStreamFile file;
    if (!file.Open(path, CXStreamFile::kModeRead))
        return false;
    // One read of the whole file into a block the parser reads in place:
    // the records are many small fields. The block is not zero-filled first.
    const uint64_t size = file.GetSize();
    FileBlock bytes(size);
    if (!bytes.Bytes() || (size && file.ReadBytes(bytes.Bytes(), size) != size)) {
        VoskLog::LogToCurrent(3, CXString::Format("AssetIndex::LoadDatabaseFile> cannot read '%s'", path.Text()).Text());
        return false;
    }
    file.Close();
    CXStreamStaticBuffer memory;
    memory.Attach(bytes.Bytes(), size, size);
    if (ReadMemory(index, memory))
        return true;
    VoskLog::LogToCurrent(
        3, CXString::Format("AssetIndex::LoadDatabaseFile> '%s' is damaged: the database needs repair", path.Text())
               .Text());
    return false;
}

bool AssetIndex::WriteDatabase(CXStream& stream, std::vector<uint64_t>* blockStarts)
{
    return AssetDatabaseFile::Write(*this, stream, blockStarts);
}

bool AssetIndex::ReadDatabase(CXStream& stream)
{
    return AssetDatabaseFile::Read(*this, stream);
}

bool AssetIndex::WriteDatabaseFile(const CXString& path)
{
    return AssetDatabaseFile::WriteFile(*this, path);
}

bool AssetIndex::LoadDatabaseFile(const CXString& path)
{
    return AssetDatabaseFile::LoadFile(*this, path);
}
