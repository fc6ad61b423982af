// The asset archive file ".hvarc" (integers big-endian):
//
//   offset  size  meaning
//   0       4     magic "HVac"
//   4       4     version, u32: 0 or 1 (written as 1)
//   8       4     entry count N, u32
//   12      ...   N entries: name length L (u8), L bytes of name, data size (u64)
//   ...     4     version 1 only: content value, u32 (the source folder's checksum)
//   ...     ...   the entries' data, concatenated in entry order
//
// Names are sub paths relative to the asset's root, '/' separated, written in
// ascending byte-wise order, shorter than 256 bytes. The file's size is the
// header length plus the sum of the sizes.

#include "storage/HolvarAssetAccessorArchived.h"

#include "folders/KOBDatabaseFolders.h"
#include "lists/HolvarAssetFileListArchived.h"
#include "math/ZelCRC32.h"
#include "paths/CXFileSystem.h"
#include "storage/HolvarAccessorText.h"
#include "streams/CXStreamHolvarAsset.h"
#include "streams/CXStreamHolvarAssetArchived.h"
#include "streams/CXStreamFile.h"
#include "streams/CXStreamHolvarAssetHandle.h"
#include "system/VoskLog.h"

#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kMagic = 0x48566163; // "HVac"
constexpr uint32_t kVersion = 1;
// Magic, version and entry count, 4 bytes each.
constexpr uint32_t kFixedHeader = 12;
// What an entry takes besides its name: 1 byte of name length and 8 bytes of data size.
constexpr uint32_t kEntryFixedBytes = 9;
constexpr uint32_t kContentValueBytes = 4;
constexpr size_t kMaxNameLength = 255;
// What a commit writes before the rename: "temp<pid>-<n>.tmp" beside the archive.
constexpr const char* kTemporaryStem = "temp";
constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kTemporaryAttempts = 100;

// Finds the live accessor of a location. The pointers are not counted, so being listed keeps no
// accessor alive; the destructor takes its own entry out.
struct Registry
{
    std::mutex lock;
    std::map<CXString, HolvarAssetAccessorArchived*, bool (*)(const CXString&, const CXString&)> accessors{
        [](const CXString& a, const CXString& b) { return a.Less(b); }};
};

Registry& TheRegistry()
{
    // Never deleted, so an accessor released while the program's static objects are being
    // destroyed still finds the lock and the map.
    static Registry* registry = new Registry();
    return *registry;
}

uint64_t ReadU64BE(CXStream& stream)
{
    // The high half comes first in the file, so the two reads must keep this order.
    uint32_t high = 0, low = 0;
    stream.ReadU32BE(high).ReadU32BE(low);
    return (uint64_t(high) << 32) | low;
}

void WriteU64BE(CXStream& stream, uint64_t value)
{
    stream.WriteU32BE(uint32_t(value >> 32)).WriteU32BE(uint32_t(value));
}

// Holds the lock for writing until the scope ends, whichever return is taken. Unlock gets true
// here and false in SharedHold, matching the kind of hold taken.
class ExclusiveHold
{
public:
    explicit ExclusiveHold(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockExclusive(); }
    ~ExclusiveHold() { m_lock.Unlock(true); }

private:
    Zel::ReadWriteLock& m_lock;
};

class SharedHold
{
public:
    explicit SharedHold(Zel::ReadWriteLock& lock) : m_lock(lock) { m_lock.LockShared(); }
    ~SharedHold() { m_lock.Unlock(false); }

private:
    Zel::ReadWriteLock& m_lock;
};

} // namespace

// Gives the one live accessor of an archive and label, making it if there is none. The location
// string is the key, so it is brought to one form first: the archive's folder becomes the parent
// part where the parent can open it.
CXAutoReference<HolvarAssetAccessor> GetArchivedAccessor(HolvarAssetAccessor* parent, const CXString& archivePath,
                                                         const CXString& label)
{
    CXString location;
    if (parent) {
        CXAutoReference<HolvarAssetAccessor> locationParent = CXAutoReference<HolvarAssetAccessor>::Share(parent);
        CXString sub = archivePath;
        // Finds the last slash: for "a/b/c.hvarc" it is 3, so the folder is "a/b" and the rest
        // "c.hvarc". A path without a slash gives -1 and stays whole.
        const int32_t slash = [&] {
            int32_t last = -1;
            for (int32_t at = sub.FindChar('/'); at >= 0; at = sub.FindChar('/', uint64_t(at) + 1))
                last = at;
            return last;
        }();
        if (slash >= 0) {
            CXAutoReference<HolvarAssetAccessor> folder;
            // If the folder cannot be opened, the location keeps the given parent and the whole
            // path.
            if (parent->GetSubAccessor(folder, sub.Left(slash)) && folder) {
                locationParent = folder;
                sub = sub.AfterIndex(slash);
            }
        }
        CXString parentLocation;
        locationParent->GetLocationString(parentLocation);
        location = CXString::Format("arc:%s|%s|%s", parentLocation.Text(), sub.Text(), label.Text());
    }
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> hold(registry.lock);
    HolvarAssetAccessorArchived*& slot = registry.accessors[location];
    // TryAddRef fails for an accessor whose last reference is gone but whose destructor has not
    // yet got the registry lock. The slot then gets a new accessor, and the old destructor leaves
    // it alone because the pointer is no longer its own.
    if (slot && slot->TryAddRef())
        return CXAutoReference<HolvarAssetAccessor>::Adopt(slot);
    slot = new HolvarAssetAccessorArchived(parent, archivePath, label, location);
    return CXAutoReference<HolvarAssetAccessor>::Adopt(slot);
}

// Touches no file, so it is quick enough to run under the registry lock; the archive is opened by
// the first look-up, through EnsureOpen.
HolvarAssetAccessorArchived::HolvarAssetAccessorArchived(HolvarAssetAccessor* parent, const CXString& archivePath,
                                                         const CXString& label, const CXString& location)
    : m_parent(CXAutoReference<HolvarAssetAccessor>::Share(parent)), m_archivePath(archivePath), m_label(label),
      m_location(location)
{
}

HolvarAssetAccessorArchived::~HolvarAssetAccessorArchived()
{
    {
        // The lock covers only this block. Releasing the parent below may run the destructor of
        // another archived accessor, which takes the same lock, and std::mutex cannot be taken
        // twice by one thread.
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> hold(registry.lock);
        const auto it = registry.accessors.find(m_location);
        if (it != registry.accessors.end() && it->second == this)
            registry.accessors.erase(it);
    }
    m_entries.clear();
    m_archiveStream.Reset();
    m_parent.Reset();
}

// Opens the archive and reads its header on first use. Only the call that makes the attempt
// reports its failure; later calls return true and find no entries. True therefore means "tried",
// and callers still have to check the stream or the map. MoveAside and a failed MoveFrom reset
// m_opened and so allow a new attempt.
bool HolvarAssetAccessorArchived::EnsureOpen()
{
    if (m_opened.load())
        return true;
    ExclusiveHold hold(m_lock);
    // Another thread may have opened the archive while this one waited for the lock.
    if (m_opened.load())
        return true;
    // Set before the work is done, so a second thread may pass the first check early. It then
    // waits for its shared hold until the exclusive one here ends, and so sees the finished map.
    m_opened.store(true);
    if (!m_parent || !m_parent->OpenAssetFileForReading(m_archiveStream, m_archivePath, 0))
        return false;
    if (!ReadArchiveHeader()) {
        m_archiveStream.Reset();
        return false;
    }
    return true;
}

// Rebuilds m_entries from the open stream, and refuses a file whose sizes do not add up exactly.
// The caller holds the lock exclusively. Whenever it returns false the map is empty.
bool HolvarAssetAccessorArchived::ReadArchiveHeader()
{
    m_entries.clear();
    m_contentValue = 0;
    CXStream& stream = *m_archiveStream;
    stream.Seek(0, 0);
    const char* path = m_archivePath.Text();
    uint32_t magic = 0, version = 0, count = 0;
    stream.ReadU32BE(magic);
    if (magic != kMagic) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::ReadArchiveHeader> not a valid archive file: '$(PATH)'",
                             {{"$(PATH)", path}});
        return false;
    }
    stream.ReadU32BE(version);
    if (version > kVersion) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::ReadArchiveHeader> unsupported archive file version: "
                             "'$(PATH)'",
                             {{"$(PATH)", path}});
        return false;
    }
    stream.ReadU32BE(count);
    const uint64_t fileSize = stream.GetSize();
    // Sum of the data sizes so far, which is also the next entry's offset within the data. The
    // header's length is not known until the table has been read, so it is added afterwards.
    uint64_t running = 0;
    bool overflow = false;
    // The stored length is one byte, at most 255, so every name fits with its closing NUL.
    char name[kMaxNameLength + 1];
    // A stored count is never trusted further than the bytes that follow it.
    for (uint32_t i = 0; i < count && !stream.HasFailed(); ++i) {
        uint8_t length = 0;
        if (stream.ReadBytes(&length, 1) != 1) {
            // Marks the stream as failed, so that the check after the loop rejects the archive
            // instead of accepting a shortened table.
            stream.SetError(CXResultEndOfData);
            break;
        }
        if (stream.ReadBytes(name, length) != length)
            break;
        name[length] = 0;
        const uint64_t size = ReadU64BE(stream);
        // A name ending in a separator would list as a folder holding itself,
        // and so would one cut short by a NUL ("confi/" NUL "txt"); its bytes
        // still count, so the entries after it keep their offsets.
        const bool holdsNul = std::memchr(name, 0, length) != nullptr;
        if (length == 0 || holdsNul || name[length - 1] == '/' || name[length - 1] == '\\') {
            if (!stream.HasFailed())
                HolvarAccessorLogKey("HolvarAssetAccessorArchived::ReadArchiveHeader> entry '$(NAME)' left out: not a "
                                     "file name, on '$(PATH)'",
                                     {{"$(NAME)", name}, {"$(PATH)", path}});
        } else {
            // If a name occurs twice, the later entry replaces the earlier one, while both sizes
            // count in running.
            m_entries[CXString(name)] = Entry{running, size};
        }
        // Catches a sum that wraps around 64 bits, which could otherwise come out equal to the
        // real file size. In a file of 100 bytes, two sizes of 60 each pass this test, but their
        // sum of 120 fails the next one.
        if (size > fileSize || running + size < running)
            overflow = true;
        running += size;
        if (running > fileSize)
            overflow = true;
    }
    if (version == 1)
        stream.ReadU32BE(m_contentValue);
    // Taken after the content value, because the data begins only behind it. With a header of 46
    // bytes and sizes 10 and 20, the offsets 0 and 10 become 46 and 56, and the file must be 76
    // bytes long.
    const int64_t headerLength = stream.GetPosition();
    for (auto& entry : m_entries)
        entry.second.offset += uint64_t(headerLength);
    if (stream.HasFailed()) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::ReadArchiveHeader> read error: $(ERROR) on '$(PATH)'",
                             {{"$(ERROR)", CXString::Format("%d", stream.GetError()).Text()}, {"$(PATH)", path}});
        m_entries.clear();
        return false;
    }
    const uint64_t expected = uint64_t(headerLength) + running;
    if (overflow || expected != fileSize) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::ReadArchiveHeader> invalid file size (expected=$(EXPECTED) "
                             "actual=$(ACTUAL)) on '$(PATH)'",
                             {{"$(EXPECTED)", CXString::Format("%lld", (long long)expected).Text()},
                              {"$(ACTUAL)", CXString::Format("%lld", (long long)fileSize).Text()},
                              {"$(PATH)", path}});
        m_entries.clear();
        return false;
    }
    return true;
}

bool HolvarAssetAccessorArchived::FindEntry(const CXString& name, Entry& entry)
{
    if (!EnsureOpen())
        return false;
    SharedHold hold(m_lock);
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return false;
    // Copied while the lock is held, so the caller's entry stays valid if the map is cleared
    // afterwards.
    entry = it->second;
    return true;
}

// Gives the entry at place n, counted from 0, among the names that start with the prefix.
// Byte-wise order keeps these names together, so the walk can stop at the first that does not
// match. Among "a.txt", "a/b", "a/c" and "b", the prefix "a/" with n = 1 gives "a/c". The name is
// empty when there is no such entry.
bool HolvarAssetAccessorArchived::FindEntryWithPrefix(const CXString& prefix, uint32_t n, CXString& name, Entry& entry)
{
    name.Clear();
    if (!EnsureOpen())
        return false;
    SharedHold hold(m_lock);
    for (auto it = m_entries.lower_bound(prefix); it != m_entries.end() && it->first.StartsWith(prefix); ++it) {
        if (n-- == 0) {
            name = it->first;
            entry = it->second;
            return true;
        }
    }
    return false;
}

std::unique_ptr<CXStream> HolvarAssetAccessorArchived::OpenForReading(const CXString& path, uint32_t flags)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!OpenAssetFileForReading(stream, path, flags))
        return nullptr;
    // The caller owns the handle, and the handle holds the counted stream.
    return std::make_unique<CXStreamHolvarAssetHandle>(std::move(stream));
}

bool HolvarAssetAccessorArchived::OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>& out,
                                                          const CXString& sub, uint32_t)
{
    out.Reset();
    Entry entry;
    // Has to come before the shared hold, because FindEntry may open the archive and needs the
    // lock exclusively for that.
    if (!FindEntry(sub, entry))
        return false;
    SharedHold hold(m_lock);
    // FindEntry has let go of the lock, so DeleteStorage or MoveAside may have closed the archive
    // in between.
    if (!m_archiveStream)
        return false;
    // The new stream is given the shared archive stream and the entry's range in it; nothing is
    // copied out here.
    out = CXAutoReference<CXStreamHolvarAsset>::Adopt(
        new CXStreamHolvarAssetArchived(m_archiveStream.Get(), entry.offset, entry.size));
    return true;
}

// Single entries cannot be written; the contents change only as a whole, through MoveFrom.
bool HolvarAssetAccessorArchived::OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString&,
                                                          uint32_t)
{
    out.Reset();
    return false;
}

bool HolvarAssetAccessorArchived::GetFileList(CXAutoReference<HolvarAssetFileList>& out, const CXString& sub)
{
    // Succeeds for any sub path, even one without entries; IsFolder tells whether the folder is
    // there.
    out = CXAutoReference<HolvarAssetFileList>::Adopt(new HolvarAssetFileListArchived(this, sub));
    return true;
}

bool HolvarAssetAccessorArchived::FileExists(const CXString& sub)
{
    Entry entry;
    if (FindEntry(sub, entry))
        return true;
    // Folders have no entry of their own, so a name that is not found may still be one.
    return IsFolder(sub);
}

bool HolvarAssetAccessorArchived::IsFolder(const CXString& sub)
{
    CXString prefix = sub;
    // The slash keeps "con" from matching "config/x.txt".
    if (!prefix.EndsWithSlash())
        prefix.AppendText("/");
    if (sub.IsEmpty())
        prefix = CXString("/");
    CXString name;
    Entry entry;
    return FindEntryWithPrefix(prefix, 0, name, entry);
}

bool HolvarAssetAccessorArchived::IsEmpty()
{
    // An archive that cannot be opened counts as empty, on this call and on later ones.
    if (!EnsureOpen())
        return true;
    SharedHold hold(m_lock);
    return m_entries.empty();
}

bool HolvarAssetAccessorArchived::Exists()
{
    // Asks only for the file, without opening it, so a file with an unreadable header exists too.
    return m_parent && m_parent->FileExists(m_archivePath);
}

bool HolvarAssetAccessorArchived::AccumulateContentHash(const CXString& sub, uint32_t& hash)
{
    EnsureOpen();
    // The header holds one value for the whole archive, so a part of it has none to give.
    if (!sub.IsEmpty())
        return false;
    const uint32_t value = m_contentValue;
    // Lowest byte first, whatever the machine's own order: 0x01020304 is hashed as 04 03 02 01.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    hash = Zel::CRC32(bytes, 4, hash);
    return true;
}

bool HolvarAssetAccessorArchived::MakeTempFilePath(CXString& out, const CXString&)
{
    out.Clear();
    return false;
}

bool HolvarAssetAccessorArchived::DeleteStorage(bool toTrash)
{
    ExclusiveHold hold(m_lock);
    // The archive's own stream is let go first, as some systems refuse to delete an open file.
    m_archiveStream.Reset();
    m_entries.clear();
    return m_parent && m_parent->DeleteFile(m_archivePath, toTrash);
}

// Creates nothing; true means that the archive's place is free for MoveFrom.
bool HolvarAssetAccessorArchived::PrepareStorage()
{
    ExclusiveHold hold(m_lock);
    if (m_archiveStream)
        return false;
    return m_parent && !m_parent->FileExists(m_archivePath);
}

bool HolvarAssetAccessorArchived::GetLocationString(CXString& out)
{
    out = m_location;
    return true;
}

bool HolvarAssetAccessorArchived::GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString&,
                                                          const CXString&)
{
    out.Reset();
    return false;
}

bool HolvarAssetAccessorArchived::GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString&)
{
    out.Reset();
    return false;
}

bool HolvarAssetAccessorArchived::GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& label)
{
    // Another label makes another location, and so a separate accessor on the same archive file.
    if (label.Equals(m_label))
        out = CXAutoReference<HolvarAssetAccessor>::Share(this);
    else
        out = GetArchivedAccessor(m_parent.Get(), m_archivePath, label);
    return static_cast<bool>(out);
}

bool HolvarAssetAccessorArchived::IsBuiltInLocation()
{
    return m_parent && m_parent->IsBuiltInLocation();
}

bool HolvarAssetAccessorArchived::IsEditingLocation()
{
    return m_parent && m_parent->IsEditingLocation();
}

bool HolvarAssetAccessorArchived::GetNativePath(CXString& out, const CXString&)
{
    out.Clear();
    // Entries have no path on disk, so every sub path gives the path of the archive file.
    return m_parent && m_parent->GetNativePath(out, m_archivePath);
}

// Closes the archive so that MoveFrom can replace it. True with an empty asidePath means there was
// nothing to put aside; true with a path means the old file is closed and RestoreAside can open it
// again; false means it could not be read or is still in use.
bool HolvarAssetAccessorArchived::MoveAside(CXString& asidePath)
{
    asidePath.Clear();
    if (!m_parent)
        return false;
    if (!m_opened.load() && !m_parent->FileExists(m_archivePath))
        return true;
    // Has to be read before EnsureOpen, which sets m_opened. It separates an archive that fails to
    // open now from one whose failure is already known.
    const bool firstAttempt = !m_opened.load();
    if (!EnsureOpen() && firstAttempt) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::MoveAside> failed to access archive file: $(PATH)",
                             {{"$(PATH)", m_archivePath.Text()}});
        return false;
    }
    ExclusiveHold hold(m_lock);
    if (!m_archiveStream)
        return true;
    // This accessor's own stream has to go before IsFileFree is asked, or it could itself keep the
    // file in use. With m_opened false, the next look-up opens the file again, also when the move
    // is refused below.
    m_archiveStream.Reset();
    m_entries.clear();
    m_opened.store(false);
    if (!m_parent->IsFileFree(m_archivePath)) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::MoveAside> file still in use: $(PATH)",
                             {{"$(PATH)", m_archivePath.Text()}});
        return false;
    }
    // The old archive keeps its name until MoveFrom renames the new one over
    // it, so a process killed in between leaves the old version installed.
    asidePath = m_archivePath;
    return true;
}

bool HolvarAssetAccessorArchived::RestoreAside(const CXString& asidePath)
{
    ExclusiveHold hold(m_lock);
    // Only a path handed out by MoveAside fits here, and that is the archive's own path. An open
    // stream means that there is nothing to restore.
    if (m_archiveStream || asidePath.IsEmpty() || !m_parent || !asidePath.Equals(m_archivePath) ||
        !m_parent->FileExists(m_archivePath))
        return false;
    m_opened.store(true);
    if (m_parent->OpenAssetFileForReading(m_archiveStream, m_archivePath, 0) && m_archiveStream)
        ReadArchiveHeader();
    return true;
}

bool HolvarAssetAccessorArchived::DiscardAside(const CXString&)
{
    // MoveFrom's rename has already replaced the old archive.
    return true;
}

// Walks the source folder recursively and enters each file with its size; the offsets stay 0 until
// the header length is known. The paths are the source's own, while the names start below the
// packed folder: packing "src" stores "src/a/b.txt" as "a/b.txt". A failure can leave part of the
// entries behind, which MoveFrom clears.
CXResult HolvarAssetAccessorArchived::CollectSourceFiles(HolvarAssetAccessor* source, const CXString& sub,
                                                         const CXString& prefix, const CXString& top)
{
    CXAutoReference<HolvarAssetFileList> list;
    if (!source->GetFileList(list, sub) || !list)
        return CXResultNotFound;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        // What a link inside the source leads out to is not packed.
        CXString native;
        // With an empty top the source has no path on disk to compare with, and the test is
        // skipped.
        if (!top.IsEmpty() && (!source->GetNativePath(native, path) || !KOBResolvesInside(top, native))) {
            HolvarAccessorLogKey("HolvarAssetAccessorArchived::MoveFrom> a link leads out of the source: '$(PATH)'",
                                 {{"$(PATH)", native.Text()}});
            return CXResultFailed;
        }
        const CXString last = path.LastPathComponent();
        CXString name = prefix;
        if (!name.IsEmpty())
            name.AppendText("/");
        name.AppendText(last.Text());
        // Only files get entries, so an empty folder leaves no trace in the archive.
        if (source->IsFolder(path)) {
            const CXResult result = CollectSourceFiles(source, path, name, top);
            if (result != CXResultOK)
                return result;
            continue;
        }
        CXAutoReference<CXStreamHolvarAsset> stream;
        if (!source->OpenAssetFileForReading(stream, path, 0))
            return CXResultFailed;
        // The stream was opened just for its size; the data is read later from a new one.
        m_entries[name] = Entry{0, stream->GetSize()};
    }
    return CXResultOK;
}

// Packs the source folder into this archive and leaves it open for reading. An archive already
// open is refused, so MoveAside has to close it first. The source stays locked from the collecting
// of names to the last copied byte, and is unlocked on success and failure alike.
bool HolvarAssetAccessorArchived::MoveFrom(HolvarAssetAccessor* source, const CXString& sourceSub)
{
    ExclusiveHold hold(m_lock);
    if (m_archiveStream || !source || !m_parent)
        return false;
    if (!source->LockNativePath(sourceSub)) {
        VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> unable to lock source path");
        return false;
    }
    CXString temporary;
    const bool done = MoveFromLocked(source, sourceSub, temporary);
    if (!done) {
        // Closed before the unfinished file is deleted below.
        if (m_archiveStream)
            m_archiveStream->Close();
        m_archiveStream.Reset();
        m_entries.clear();
        // Only the unfinished new archive goes; the old one was never touched.
        if (!temporary.IsEmpty())
            m_parent->DeleteFile(temporary, false);
        // Lets the next look-up open whatever archive now stands under the name.
        m_opened.store(false);
    }
    source->UnlockNativePath(sourceSub);
    return done;
}

// Does the work of MoveFrom, which holds the lock and cleans up after a false result. While
// temporary is not empty, it names a file that MoveFrom has to delete.
bool HolvarAssetAccessorArchived::MoveFromLocked(HolvarAssetAccessor* source, const CXString& sourceSub,
                                                 CXString& temporary)
{
    temporary.Clear();
    m_opened.store(true);
    // The new archive is written whole under a name of its own beside the
    // old one ("temp<pid>-<n>.tmp", so what a killed writer leaves is known
    // as such), and renamed over it once its bytes are on the disk.
    CXString native;
    if (!m_parent->GetNativePath(native, m_archivePath) || native.IsEmpty()) {
        VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> archive has no file of its own");
        return false;
    }
    CXString folder;
    // An archive "x/y.hvarc" gives the folder "x"; without a slash the folder stays empty and the
    // temporary name is used alone.
    if (m_archivePath.FindChar('/') >= 0) {
        folder = m_archivePath;
        CXString last;
        folder.RemoveLastPathComponent(last);
    }
    // The exclusive mode refuses a name that is already taken, so each round asks for another
    // name, at most 100 times.
    for (int attempt = 0; attempt < kTemporaryAttempts && !m_archiveStream; ++attempt) {
        CXString candidate = folder;
        const CXString name = CXFileSystem::TemporaryPathFor(CXString(kTemporaryStem), "", kTemporarySuffix);
        if (candidate.IsEmpty())
            candidate = name;
        else
            candidate.AppendPathComponent(name.Text());
        if (m_parent->OpenAssetFileForWriting(m_archiveStream, candidate, CXStreamFile::kModeWriteNewExclusive) &&
            m_archiveStream)
            temporary = candidate;
        else
            m_archiveStream.Reset();
    }
    if (!m_archiveStream)
        return false;
    m_entries.clear();
    CXString top;
    if (!source->GetNativePath(top, sourceSub))
        top.Clear();
    if (CollectSourceFiles(source, sourceSub, CXString(), top) != CXResultOK) {
        VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> source path not valid folder");
        return false;
    }
    m_contentValue = 0;
    source->AccumulateContentHash(sourceSub, m_contentValue);
    uint64_t headerLength = kFixedHeader;
    for (const auto& entry : m_entries) {
        // The length is stored in one byte, so a name of 256 bytes would be written as length 0.
        if (entry.first.Length() > kMaxNameLength) {
            VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> over-long subpath");
            return false;
        }
        headerLength += kEntryFixedBytes + entry.first.Length();
    }
    // The names "a.txt" and "b/c.txt" make a header of 12 + 14 + 16 = 42 bytes; with the content
    // value, the data starts at 46. The header loop and the data loop below walk the same
    // unchanged map, so both match these offsets.
    uint64_t offset = headerLength + kContentValueBytes;
    for (auto& entry : m_entries) {
        entry.second.offset = offset;
        offset += entry.second.size;
    }
    CXStream& out = *m_archiveStream;
    out.WriteU32BE(kMagic).WriteU32BE(kVersion).WriteU32BE(uint32_t(m_entries.size()));
    for (const auto& entry : m_entries) {
        out.WriteByte(uint8_t(entry.first.Length()));
        out.Write(entry.first.Text(), entry.first.Length());
        WriteU64BE(out, entry.second.size);
    }
    out.WriteU32BE(m_contentValue);
    for (const auto& entry : m_entries) {
        CXString path = sourceSub;
        path.AppendPathComponent(entry.first.Text());
        CXAutoReference<CXStreamHolvarAsset> file;
        if (!source->OpenAssetFileForReading(file, path, 0)) {
            VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> source file open failed");
            return false;
        }
        // The header already states the size noted while collecting, so exactly that many bytes
        // have to follow.
        if (CXStreamCopyBytes(out, *file, entry.second.size) != CXResultOK) {
            VoskLog::LogToCurrent(3, "HolvarAssetAccessorArchived::MoveFrom> file copy failed");
            return false;
        }
    }
    // The header writes above are not checked one by one; their errors are asked for here, before
    // the stream is dropped. Close reports its own result, since the last bytes may fail only
    // then.
    const bool written = !out.HasFailed();
    const CXResult closed = m_archiveStream->Close();
    m_archiveStream.Reset();
    if (closed != CXResultOK || !written)
        return false;
    CXString temporaryNative;
    if (!m_parent->GetNativePath(temporaryNative, temporary) ||
        CXFileSystem::ReplaceWithBackup(native, temporaryNative) != CXResultOK) {
        HolvarAccessorLogKey("HolvarAssetAccessorArchived::MoveFrom> rename from '$(SRC)' to '$(DST)' failed",
                             {{"$(SRC)", temporary.Text()}, {"$(DST)", m_archivePath.Text()}});
        return false;
    }
    // After the rename no file has the temporary name, so MoveFrom has nothing to delete if the
    // reopening fails.
    temporary.Clear();
    m_opened.store(true);
    // Reads the new archive back from disk, which replaces the collected entries and checks the
    // file's size against its header.
    if (!m_parent->OpenAssetFileForReading(m_archiveStream, m_archivePath, 0) || !ReadArchiveHeader())
        return false;
    return true;
}
