// The head of a multi-asset archive file, as far as the table reads it
// (little-endian):
//
//   offset  size  meaning
//   0       4     magic "crak"
//   4       4     version, u32: 0 or 1
//   8       4     version 1 only: skipped
//   next    4     end offset, u32: the position just after the KUID chain
//   next    4     archive id, u32
//   next    ...   KUID chain: links of a KUID (u32 content id, u32 packed word)
//                 and a u32 offset of the next link; a null KUID ends it
//
// The links' offsets must rise and stay within the end offset, and the chain
// must end exactly there.
//
// The table in the asset database file (little-endian): u32 version 0, u32
// record count, then per record: u32 record version 1, u8 busy-or-interrupted,
// u32 status, the path as a short text (one length byte, or 255 and a u32),
// the name as a kernel stream string, u32 archive id, u32 KUID count and the
// KUIDs, and the end tag "eNIA".

#include "tables/KOBArchiveTable.h"

#include "streams/CXStream.h"
#include "streams/CXStreamFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t kRecordVersion = 1;
constexpr uint32_t kTableVersion = 0;
constexpr char kEndTag[4] = {'e', 'N', 'I', 'A'};

std::atomic<KOBArchiveIndexServices*> g_index{nullptr};

uint32_t ReadU32(CXStream& stream)
{
    uint32_t value = 0;
    if (stream.ReadBytes(&value, 4) != 4) {
        stream.SetError(CXResultEndOfData);
        return 0;
    }
    return value;
}

void WriteU32(CXStream& stream, uint32_t value)
{
    stream.Write(&value, 4);
}

KUID ReadKUID(CXStream& stream)
{
    const uint32_t content = ReadU32(stream);
    const uint32_t packed = ReadU32(stream);
    return stream.HasFailed() ? KUID::Null() : KUID::Unpack(packed, int32_t(content));
}

void WriteKUID(CXStream& stream, const KUID& kuid)
{
    uint32_t packed = 0;
    int32_t content = 0;
    kuid.GetPacked(packed, content);
    WriteU32(stream, uint32_t(content));
    WriteU32(stream, packed);
}

} // namespace

KOBArchiveIndexServices& KOBArchiveIndexServices::Get()
{
    static KOBArchiveIndexServices defaults;
    KOBArchiveIndexServices* installed = g_index.load();
    return installed ? *installed : defaults;
}

KOBArchiveIndexServices* KOBArchiveIndexServices::Install(KOBArchiveIndexServices* services)
{
    return g_index.exchange(services);
}

bool KOBArchiveRecord::TryBeginUpdate()
{
    if (m_busy || m_interrupted)
        return false;
    m_busy = true;
    return true;
}

void KOBArchiveRecord::EndUpdate()
{
    m_busy = false;
    m_persist = true;
    KOBArchiveIndexServices::Get().MarkChanged();
}

void KOBArchiveRecord::SetStatus(uint32_t status, const CXString& path)
{
    m_status = status;
    m_path = path;
    KOBArchiveIndexServices::Get().MarkChanged();
}

bool KOBArchiveRecord::ContainsKuid(const KUID& kuid) const
{
    return std::find(m_kuids.begin(), m_kuids.end(), kuid) != m_kuids.end();
}

void KOBArchiveRecord::ClearKuids()
{
    for (const KUID& kuid : m_kuids)
        KOBArchiveIndexServices::Get().ClearArchived(kuid);
    m_kuids.clear();
}

KOBArchiveTable& KOBArchiveTable::Get()
{
    static KOBArchiveTable* table = new KOBArchiveTable();
    return *table;
}

KOBArchiveRecord* KOBArchiveTable::FindLocked(uint32_t archiveId)
{
    for (const auto& record : m_records) {
        if (record->m_archiveId == archiveId)
            return record.get();
    }
    return nullptr;
}

KOBArchiveRecord* KOBArchiveTable::FindArchive(uint32_t archiveId)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return FindLocked(archiveId);
}

bool KOBArchiveTable::ContainsAsset(const KUID& kuid)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (const auto& record : m_records) {
        if (record->ContainsKuid(kuid))
            return true;
    }
    return false;
}

void KOBArchiveTable::ClearArchives()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_records.clear();
}

size_t KOBArchiveTable::GetCount()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_records.size();
}

KOBArchiveRecord* KOBArchiveTable::ReadArchiveHead(CXStream& stream)
{
    char magic[4] = {};
    stream.ReadBytes(magic, 4);
    const uint32_t version = ReadU32(stream);
    if (stream.HasFailed() || std::memcmp(magic, "crak", 4) != 0 || version > 1)
        return nullptr;
    if (version == 1)
        ReadU32(stream);
    const uint32_t endOffset = ReadU32(stream);
    const uint32_t archiveId = ReadU32(stream);
    if (stream.HasFailed())
        return nullptr;
    if (KOBArchiveRecord* existing = FindLocked(archiveId))
        return existing;
    auto record = std::make_unique<KOBArchiveRecord>();
    record->m_archiveId = archiveId;
    for (;;) {
        const KUID kuid = ReadKUID(stream);
        if (kuid.IsNull())
            break;
        const uint32_t offset = ReadU32(stream);
        // A link may only lead forward, and no further than the chain's end.
        if (stream.HasFailed() || int64_t(offset) <= stream.GetPosition() || offset > endOffset)
            return nullptr;
        record->m_kuids.push_back(kuid);
        if (stream.Seek(offset, 0) != int64_t(offset))
            return nullptr;
    }
    if (stream.HasFailed() || stream.GetPosition() != int64_t(endOffset))
        return nullptr;
    for (const KUID& kuid : record->m_kuids)
        KOBArchiveIndexServices::Get().MarkArchived(kuid);
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

KOBArchiveRecord* KOBArchiveTable::AddArchiveFile(const CXString& nativePath)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    CXStreamFile file;
    if (!file.Open(nativePath, 1))
        return nullptr;
    KOBArchiveRecord* record = ReadArchiveHead(file);
    file.Close();
    if (!record || !record->TryBeginUpdate())
        return nullptr;
    CXString name = nativePath.LastPathComponent();
    name.SetPathExtension("");
    record->SetName(name);
    record->SetStatus(1, nativePath);
    record->EndUpdate();
    return record;
}

void KOBArchiveTable::WriteTable(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    WriteU32(stream, kTableVersion);
    uint32_t count = 0;
    for (const auto& record : m_records)
        count += record->m_persist ? 1 : 0;
    WriteU32(stream, count);
    for (const auto& record : m_records) {
        if (!record->m_persist)
            continue;
        WriteU32(stream, kRecordVersion);
        stream.WriteByte(record->m_busy || record->m_interrupted ? 1 : 0);
        WriteU32(stream, record->m_status);
        const uint64_t length = record->m_path.Length();
        if (length < 255) {
            stream.WriteByte(uint8_t(length));
        } else {
            stream.WriteByte(255);
            WriteU32(stream, uint32_t(length));
        }
        stream.Write(record->m_path.Text(), length);
        stream.WriteString(record->m_name);
        WriteU32(stream, record->m_archiveId);
        WriteU32(stream, uint32_t(record->m_kuids.size()));
        for (const KUID& kuid : record->m_kuids)
            WriteKUID(stream, kuid);
        stream.Write(kEndTag, 4);
    }
}

bool KOBArchiveTable::ReadTable(CXStream& stream)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_records.clear();
    if (ReadU32(stream) != kTableVersion)
        return false;
    stream.ClearError();
    const uint32_t count = ReadU32(stream);
    if (stream.HasFailed())
        return true;
    // A damaged table stops at its first failed read, whatever its counts say.
    for (uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<KOBArchiveRecord>();
        record->m_persist = true;
        bool good = ReadU32(stream) == kRecordVersion;
        uint8_t flag = 0;
        stream.ReadBytes(&flag, 1);
        record->m_interrupted = flag != 0;
        record->m_status = ReadU32(stream);
        uint8_t shortLength = 0;
        stream.ReadBytes(&shortLength, 1);
        const uint32_t length = shortLength == 255 ? ReadU32(stream) : shortLength;
        const uint64_t left = stream.GetBytesLeft();
        if (good && !stream.HasFailed() && length <= left) {
            std::string path(length, '\0');
            if (stream.ReadBytes(path.data(), length) == length)
                record->m_path = CXString(path.data(), path.size());
            else
                good = false;
        } else {
            good = false;
        }
        stream.ReadString(record->m_name);
        record->m_archiveId = ReadU32(stream);
        const uint32_t kuids = ReadU32(stream);
        for (uint32_t k = 0; good && k < kuids && !stream.HasFailed(); ++k) {
            const KUID kuid = ReadKUID(stream);
            if (!kuid.IsNull())
                record->m_kuids.push_back(kuid);
        }
        char tag[4] = {};
        stream.ReadBytes(tag, 4);
        if (!good || stream.HasFailed() || std::memcmp(tag, kEndTag, 4) != 0) {
            m_records.clear();
            return false;
        }
        m_records.push_back(std::move(record));
    }
    return true;
}
