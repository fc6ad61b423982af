#include "index/AssetDatabaseFile.h"

#include "helpers/KOBContainerImage.h"
#include "index/AssetDataStore.h"
#include "index/AssetIndex.h"
#include "index/AssetRecordLoader.h"
#include "index/AssetRelationTable.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamFile.h"
#include "streams/CXStreamStaticBuffer.h"
#include "system/VoskLog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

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

// Blocks of the layers above: empty forms written, shapes checked on reading.
void WriteEmptyForeignBlocks(CXStream& stream, bool beforeLog)
{
    if (beforeLog) {
        WriteU32(stream, 0); // author cache: version, count
        WriteU32(stream, 0);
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
    WriteEmptyForeignBlocks(stream, true);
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
    WriteU32(stream, 3); // content-service state: version, text, stamp, count
    stream.WriteString("", 0);
    stream.WriteU64(0);
    WriteU32(stream, 0);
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
    // A record takes well over 40 bytes; the count alone drives no allocation.
    index.m_records.reserve(std::min<uint64_t>(count, stream.GetBytesLeft() / 40));
    index.m_display.reserve(index.m_records.capacity());
    const uint8_t* const base = stream.GetData();
    const uint8_t* const end = base + length;
    const uint8_t* cursor = base + stream.GetPosition();
    AssetRecordLoader loader(version, generation);
    // The keys are gathered while each record is at hand, so the buckets are
    // filled without visiting the records again.
    std::vector<AssetIndex::Entry> entries;
    entries.reserve(index.m_records.capacity());
    for (uint32_t i = 0; i < count && !stream.HasFailed() && cursor < end; ++i) {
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
    if (!SkipAuthorCache(stream))
        return fail();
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
    SkipServiceState(stream);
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
    CXString folder = path;
    CXString name;
    folder.RemoveLastPathComponent(name);
    CXString temporary;
    if (!Zel::MakeUniquePath(folder, "assets-", "tmp", temporary, nullptr, false))
        return false;
    // The file holds the user settings, the account's among them: only the
    // user may read it, and it is never opened through a link planted there.
    CXStreamFile file;
    if (!file.Open(temporary, CXStreamFile::kModeWriteFreshPrivate)) {
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetDatabaseFile::WriteFile> cannot create '%s'", temporary.Text()).Text());
        return false;
    }
    const uint64_t written = file.Write(bytes.data(), size);
    const CXResult closed = file.Close();
    if (written != size || closed != CXResultOK) {
        CXFileSystem::Delete(temporary);
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetDatabaseFile::WriteFile> writing '%s' failed (%d)", temporary.Text(), int(closed))
                   .Text());
        return false;
    }
    if (CXFileSystem::ReplaceWithBackup(path, temporary) != CXResultOK) {
        CXFileSystem::Delete(temporary);
        VoskLog::LogToCurrent(
            3, CXString::Format("AssetDatabaseFile::WriteFile> cannot put '%s' in place", path.Text()).Text());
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
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!bytes || (size && file.ReadBytes(bytes.get(), size) != size)) {
        VoskLog::LogToCurrent(3, CXString::Format("AssetDatabaseFile::LoadFile> cannot read '%s'", path.Text()).Text());
        return false;
    }
    file.Close();
    CXStreamStaticBuffer memory;
    memory.Attach(bytes.get(), size, size);
    if (ReadMemory(index, memory))
        return true;
    VoskLog::LogToCurrent(
        3, CXString::Format("AssetDatabaseFile::LoadFile> '%s' is damaged: the database needs repair", path.Text())
               .Text());
    return false;
}
