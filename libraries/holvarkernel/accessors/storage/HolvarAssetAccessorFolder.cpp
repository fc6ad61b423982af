/*
 * Serves a native folder as an asset storage: sub paths are turned into native paths, and files
 * below them are read, written, listed, renamed, hashed or opened as storages of their own. File
 * operations first go through the path resolving methods, where an empty string means the sub path
 * was refused, so callers test for that before they touch the disk. Reads of one file share a
 * cached payload, found by native path in a table that is used under a process-wide mutex; writes
 * bypass that table. Replacing a whole storage takes an order of calls: MoveAside, then MoveFrom,
 * then DiscardAside on success or RestoreAside on failure.
 */
#include "storage/HolvarAssetAccessorFolder.h"

#include "files/HolvarFolderWriteStream.h"
#include "folders/KOBDatabaseFolders.h"
#include "io/ZelDirIterator.h"
#include "lists/HolvarAssetFileListFolder.h"
#include "math/ZelCRC32.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "storage/HolvarAccessorText.h"
#include "storage/HolvarAssetAccessorArchived.h"
#include "storage/HolvarStorageServices.h"
#include "streams/CXStreamHolvarAssetCache.h"
#include "streams/CXStreamHolvarAssetFile.h"
#include "streams/CXStreamHolvarAssetHandle.h"
#include "streams/CXStreamSharedReadCachePayloadHolvar.h"
#include "streams/CXStreamSharedReadCachePayloadTable.h"
#include "system/VoskLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

// Shorter resolved paths are refused, in a root storage and in an ordinary one: "/tmp" has 4
// characters and gives an empty result, "/a/bc" has 5 and passes.
constexpr uint64_t kMinResolvedLength = 5;
constexpr uint64_t kPreloadBytes = 1048576;
// Both flags are bits of the flags argument of OpenAssetFileForReading. The second has an effect
// only together with the first, since a preload checks the source anyway.
constexpr uint32_t kFlagNoPreload = 2;
constexpr uint32_t kFlagEvenUnreadable = 4;
constexpr int kTempAttempts = 100;

// Lookup and creation of a file's shared payload happen under this mutex, so
// two openers of one file share one payload; the opener takes the payload's
// own lock before leaving it, so the second waits for the preload.
std::mutex& RegistryMutex()
{
    // A static inside the function is built on first use, and the language makes that safe between
    // threads, so the order in which globals are set up does not matter.
    static std::mutex mutex;
    return mutex;
}

// Goes by the name alone and never looks at the disk, so a caller that needs the archive to be
// there has to check for it separately.
bool EndsWithArchiveExtension(const CXString& path)
{
    return path.HasPathExtension("hvarc");
}

} // namespace

// The path is normalized once here because ResolveAsWritten compares normalized results with it
// character by character. A root storage keeps its path as given.
HolvarAssetAccessorFolder::HolvarAssetAccessorFolder(const CXString& folderPath, const CXString& label)
    : m_folderPath(folderPath), m_label(label)
{
    if (!IsRoot())
        m_folderPath.NormalizePath();
}

// Gives an empty reference for a relative path, so the result must be tested before use. Whether
// the folder exists is not checked; PrepareStorage can create it later.
CXAutoReference<HolvarAssetAccessor> HolvarAssetAccessorFolder::Make(const CXString& path, const CXString& label)
{
    if (!path.IsAbsolutePath()) {
        VoskLog::LogToCurrent(
            3, CXString::Format("GetHolvarAssetAccessorForLocalFolder> path not absolute: %s", path.Text()).Text());
        return CXAutoReference<HolvarAssetAccessor>();
    }
    return CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(path, label));
}

// Does the part of resolving that concerns the spelling of the path; where links lead is left to
// LinksStayInside. A root storage accepts absolute sub paths only, any other storage relative ones
// only, and an empty sub path stands for the storage folder itself.
CXString HolvarAssetAccessorFolder::ResolveAsWritten(const CXString& sub) const
{
    CXString resolved;
    if (IsRoot()) {
        if (!sub.IsAbsolutePath()) {
            VoskLog::LogToCurrent(3, "HolvarAssetAccessorFolder::InternalResolveRelativePath> subpath is not absolute");
            return CXString();
        }
        resolved = sub;
        resolved.NormalizePath();
    } else {
        if (sub.IsAbsolutePath()) {
            VoskLog::LogToCurrent(3, "HolvarAssetAccessorFolder::InternalResolveRelativePath> subpath is absolute");
            return CXString();
        }
        resolved = m_folderPath;
        if (!sub.IsEmpty()) {
            const char* text = sub.Text();
            while (*text == '/')
                ++text;
            resolved.AppendPathComponent(text);
        }
        // Normalizing has to come before the comparison, or ".." would hide behind a matching
        // prefix. For the folder "/data/a", the sub path "../ab/x" becomes "/data/ab/x": it begins
        // with "/data/a", but the character at index 7 is 'b' and not '/', so it is refused.
        resolved.NormalizePath();
        // A sub path stays inside the folder: ".." may not climb above it.
        const bool inside = resolved.Equals(m_folderPath) ||
                            (resolved.StartsWith(m_folderPath) &&
                             (m_folderPath.EndsWithSlash() || resolved.Text()[m_folderPath.Length()] == '/'));
        if (!inside) {
            VoskLog::LogToCurrent(3, CXString::Format("HolvarAssetAccessorFolder::InternalResolveRelativePath> subpath "
                                                      "leaves the folder: %s",
                                                      sub.Text())
                                         .Text());
            return CXString();
        }
    }
    if (resolved.Length() < kMinResolvedLength)
        return CXString();
    return resolved;
}

// Expects a path already accepted by ResolveAsWritten; the sub path serves only the log line. A
// root storage has no bounds to keep, and the storage folder itself passes unchecked, so that
// folder may be a link.
bool HolvarAssetAccessorFolder::LinksStayInside(const CXString& sub, const CXString& resolved) const
{
    // Nor may a link inside the asset lead out of it.
    if (IsRoot() || resolved.Equals(m_folderPath) || KOBResolvesInside(m_folderPath, resolved))
        return true;
    VoskLog::LogToCurrent(3, CXString::Format("HolvarAssetAccessorFolder::InternalResolveRelativePath> subpath "
                                              "leads out of the folder through a link: %s",
                                              sub.Text())
                                 .Text());
    return false;
}

// The full check, spelling and links, for methods about to use the path. FileExists and IsFolder
// call the two halves themselves, so that they can look at the disk in between.
CXString HolvarAssetAccessorFolder::InternalResolveRelativePath(const CXString& sub) const
{
    CXString resolved = ResolveAsWritten(sub);
    if (!resolved.IsEmpty() && !LinksStayInside(sub, resolved))
        resolved.Clear();
    return resolved;
}

// Wraps the counted asset stream in a handle that a unique_ptr can own; the reference is moved
// into the handle, so the stream lives as long as the handle needs it.
std::unique_ptr<CXStream> HolvarAssetAccessorFolder::OpenForReading(const CXString& path, uint32_t flags)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!OpenAssetFileForReading(stream, path, flags))
        return nullptr;
    return std::make_unique<CXStreamHolvarAssetHandle>(std::move(stream));
}

// Accepts the create-and-write mode only; any other mode gives null before anything is created on
// disk. Streams for other modes come from OpenAssetFileForWriting.
std::unique_ptr<CXStream> HolvarAssetAccessorFolder::OpenForWriting(const CXString& path, uint32_t mode)
{
    const CXString native = InternalResolveRelativePath(path);
    if (native.IsEmpty() || mode != HolvarStreamModeCreateWrite)
        return nullptr;
    if (!IsRoot())
        CXFileSystem::CreateDirectory(m_folderPath);
    // Configurations are replaced whole or not at all.
    return HolvarFolderWriteStream::Create(native);
}

// Finds the live payload of the file or makes one, then hands out a cache stream on top of it. The
// flags matter only to the opener that makes the payload; one that finds it ready gets it as it
// is.
bool HolvarAssetAccessorFolder::OpenAssetFileForReading(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                                        uint32_t flags)
{
    out.Reset();
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;

    std::unique_lock<std::mutex> registry(RegistryMutex());
    // Find returns a counted reference, so it is adopted here without adding another; IsFileFree
    // has to release the same reference by hand.
    CXAutoReference<CXStreamSharedReadCachePayload> payload =
        CXAutoReference<CXStreamSharedReadCachePayload>::Adopt(CXStreamSharedReadCachePayloadTable::Find(native));
    if (payload) {
        // The mutex is given up before the payload is asked anything: another opener may still
        // hold the payload for its preload, and that wait must not hold up the opening of other
        // files.
        registry.unlock();
        if (!payload->IsSourceOpen())
            return false;
        out = CXAutoReference<CXStreamHolvarAsset>::Adopt(new CXStreamHolvarAssetCache(payload.Get()));
        return true;
    }
    CXStreamHolvarAssetFile* file = new CXStreamHolvarAssetFile(native, 1);
    // No payload is made for a file that fails to open, so the next opener tries the disk again
    // instead of finding a failed entry.
    if (!file->IsOpen()) {
        registry.unlock();
        HolvarAccessorLogKey(
            "HolvarAssetAccessorFolder::OpenAssetFileForReading> resultCode=$(ERROR) while attempting "
            "to open '$(PATH)' for reading",
            {{"$(ERROR)", CXString::Format("%d", file->GetError()).Text()}, {"$(PATH)", native.Text()}});
        file->Release();
        return false;
    }
    payload =
        CXAutoReference<CXStreamSharedReadCachePayload>::Adopt(new CXStreamSharedReadCachePayloadHolvar(native, file));
    // Gives back the reference that came from new; from here on the file is reached through the
    // payload.
    file->Release();
    payload->Lock();
    registry.unlock();
    // With flags 0 the start of the file is loaded and the source then checked. With 2 nothing is
    // loaded but the source is still checked. With 6 (2 and 4) neither happens, and the caller
    // gets a stream even when the source is not open. Each way out has to unlock the payload, or
    // the openers waiting for it would hang.
    if (!(flags & kFlagNoPreload)) {
        int64_t offset = 0;
        // A file of 200 bytes is asked for whole, one of 3000000 bytes only for its first 1048576.
        // The returned bytes are not used: the call is there to fill the cache and to bring out a
        // read error before the stream is handed over.
        uint64_t length = std::min(payload->GetSize(), kPreloadBytes);
        const uint8_t* bytes = nullptr;
        payload->LoadBlock(offset, length, bytes);
        if (!payload->IsSourceOpen()) {
            payload->Unlock();
            return false;
        }
    } else if (!(flags & kFlagEvenUnreadable) && !payload->IsSourceOpen()) {
        payload->Unlock();
        return false;
    }
    payload->Unlock();
    out = CXAutoReference<CXStreamHolvarAsset>::Adopt(new CXStreamHolvarAssetCache(payload.Get()));
    return true;
}

// Hands the mode on unchanged and returns the file stream itself, without a cache and without the
// whole-file replacement of OpenForWriting. The payload table is not consulted; IsFileFree tells
// whether readers still share the file.
bool HolvarAssetAccessorFolder::OpenAssetFileForWriting(CXAutoReference<CXStreamHolvarAsset>& out, const CXString& sub,
                                                        uint32_t mode)
{
    out.Reset();
    if (!IsRoot())
        CXFileSystem::CreateDirectory(m_folderPath);
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    CXStreamHolvarAssetFile* file = new CXStreamHolvarAssetFile(native, mode);
    if (!file->IsOpen()) {
        file->Release();
        return false;
    }
    out = CXAutoReference<CXStreamHolvarAsset>::Adopt(file);
    return true;
}

// The list is given the storage folder as well as the folder to walk, and its paths come out
// relative to the storage, not to the sub path. AccumulateContentHash relies on that when it
// passes them back in as sub paths.
bool HolvarAssetAccessorFolder::GetFileList(CXAutoReference<HolvarAssetFileList>& out, const CXString& sub)
{
    out.Reset();
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    out = CXAutoReference<HolvarAssetFileList>::Adopt(new HolvarAssetFileListFolder(m_folderPath, native));
    return true;
}

// A folder counts as existing too; HasReadableFile-like questions need IsFolder besides.
bool HolvarAssetAccessorFolder::FileExists(const CXString& sub)
{
    // A missing entry is no either way; the look for links is only of what is
    // there (a validation asks of many missing files, each a folder listing).
    const CXString native = ResolveAsWritten(sub);
    return !native.IsEmpty() && CXFileSystem::Exists(native) && LinksStayInside(sub, native);
}

// An archive counts as a folder because it can be opened as a storage. That goes by its name:
// "x.hvarc" gives true even if nothing of that name is on disk.
bool HolvarAssetAccessorFolder::IsFolder(const CXString& sub)
{
    if (sub.IsEmpty())
        return true;
    const CXString native = ResolveAsWritten(sub);
    if (native.IsEmpty())
        return false;
    if (!CXFileSystem::IsDirectory(native) && !EndsWithArchiveExtension(native))
        return false;
    return LinksStayInside(sub, native);
}

// Removes a folder with all it contains. When deleting directly, a file that is already gone
// counts as success, so repeating the call does no harm.
bool HolvarAssetAccessorFolder::DeleteFile(const CXString& sub, bool toTrash)
{
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    if (toTrash)
        return HolvarStorageServices::Get().MoveToTrash(native);
    const CXResult result = CXFileSystem::DeleteTreeAtPath(native);
    return result == CXResultOK || result == CXResultNotFound;
}

// The new name comes first, here and in CXFileSystem::Move. Swapping the two would still compile,
// as both have the same type.
bool HolvarAssetAccessorFolder::RenameFile(const CXString& newSub, const CXString& oldSub)
{
    const CXString to = InternalResolveRelativePath(newSub);
    const CXString from = InternalResolveRelativePath(oldSub);
    if (to.IsEmpty() || from.IsEmpty())
        return false;
    return CXFileSystem::Move(to, from) == CXResultOK;
}

bool HolvarAssetAccessorFolder::CreateFolder(const CXString& sub)
{
    if (!IsRoot())
        CXFileSystem::CreateDirectory(m_folderPath);
    const CXString native = InternalResolveRelativePath(sub);
    return !native.IsEmpty() && CXFileSystem::CreateDirectory(native) == CXResultOK;
}

// A folder that is missing or cannot be opened counts as empty, and so does one holding nothing
// but the Finder's ".DS_Store".
bool HolvarAssetAccessorFolder::IsEmpty()
{
    if (!CXFileSystem::Exists(m_folderPath))
        return true;
    Zel::DirIterator it;
    if (it.Open(m_folderPath) != CXResultOK)
        return true;
    for (; it.IsValid(); it.Next()) {
        if (!it.GetName().EqualsTextNoCase(".DS_Store"))
            return false;
    }
    return true;
}

bool HolvarAssetAccessorFolder::Exists()
{
    return CXFileSystem::Exists(m_folderPath);
}

// Hashes names and sizes, not the bytes of the files: an edit that keeps both leaves the value
// unchanged. The walk follows the order of the file list, and the hash depends on that order. A
// subfolder that fails makes the result false, but its siblings are still taken in.
bool HolvarAssetAccessorFolder::AccumulateContentHash(const CXString& sub, uint32_t& hash)
{
    CXAutoReference<HolvarAssetFileList> list;
    if (!GetFileList(list, sub))
        return false;
    bool good = true;
    for (; list->HasCurrent(); list->Next()) {
        CXString path;
        list->GetCurrentPath(path);
        const CXString native = InternalResolveRelativePath(path);
        if (!native.IsEmpty() && CXFileSystem::IsDirectory(native)) {
            if (!AccumulateContentHash(path, hash))
                good = false;
        } else {
            const int64_t size = native.IsEmpty() ? 0 : CXFileSystem::GetFileSize(native);
            // Only the low 32 bits of the size count, written lowest byte first so that the hash
            // does not depend on the machine's byte order. A size of 300 gives the bytes 2C 01 00
            // 00.
            const int32_t size32 = int32_t(size);
            const uint8_t bytes[4] = {uint8_t(size32), uint8_t(size32 >> 8), uint8_t(size32 >> 16),
                                      uint8_t(size32 >> 24)};
            hash = Zel::CRC32(bytes, 4, hash);
        }
        // The name follows the size of a file or the whole content of a subfolder, so renaming
        // either changes the hash.
        const CXString name = path.LastPathComponent();
        hash = Zel::CRC32(name.Text(), name.Length(), hash);
    }
    return good;
}

bool HolvarAssetAccessorFolder::MakeTempFilePath(CXString& out, const CXString& subFolder)
{
    out.Clear();
    const CXString folder = InternalResolveRelativePath(subFolder);
    if (folder.IsEmpty())
        return false;
    // The name is taken by creating the file exclusively, so two callers at
    // once never get the same one; the caller owns the empty file.
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        // The first attempt asks for the plain name "temp.tmp"; later ones leave the choice to
        // MakeUniquePath. A name taken by someone else between the choice and the open makes the
        // open fail, and the loop goes on with another.
        CXString candidate;
        if (!Zel::MakeUniquePath(folder, "temp", "tmp", candidate, attempt == 0 ? "temp.tmp" : nullptr, false))
            return false;
        const int fd = ::open(candidate.Text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        ::close(fd);
        CXString prefix = m_folderPath;
        prefix.EnsureTrailingSlash();
        // The result must be relative to the storage. Where that is not possible, as in a root
        // storage, the file just created is removed again so that none is left behind.
        if (IsRoot() || !candidate.StartsWith(prefix)) {
            ::unlink(candidate.Text());
            return false;
        }
        // The prefix includes its slash, so the result does not start with one:
        // "/data/a/s/temp.tmp" in the storage "/data/a" loses 8 characters and becomes
        // "s/temp.tmp".
        out = candidate.Substring(prefix.Length(), candidate.Length());
        return true;
    }
    return false;
}

// A file is free when no payload for it is live. The answer holds for the moment of the call only,
// since a reader can open the file as soon as the mutex is released.
bool HolvarAssetAccessorFolder::IsFileFree(const CXString& sub)
{
    const CXString native = InternalResolveRelativePath(sub);
    std::lock_guard<std::mutex> registry(RegistryMutex());
    CXStreamSharedReadCachePayload* payload = CXStreamSharedReadCachePayloadTable::Find(native);
    if (!payload)
        return true;
    payload->Release();
    return false;
}

bool HolvarAssetAccessorFolder::DeleteStorage(bool toTrash)
{
    if (m_folderPath.IsEmpty())
        return false;
    if (toTrash)
        return HolvarStorageServices::Get().MoveToTrash(m_folderPath);
    return HolvarStorageServices::Get().Prune(m_folderPath);
}

// Success is judged by looking at the disk afterwards, so a folder that was already there is fine,
// while a plain file in its place gives false.
bool HolvarAssetAccessorFolder::PrepareStorage()
{
    if (m_folderPath.IsEmpty())
        return false;
    Zel::EnsureFolder(m_folderPath);
    return CXFileSystem::IsDirectory(m_folderPath);
}

// A path below a named folder is written with the name in place of the native part. The name "n",
// the rest "a/b" and the label "main" give "fld:$(n)/a/b|main"; without a named folder it is
// "fld:/data/a|main".
bool HolvarAssetAccessorFolder::GetLocationString(CXString& out)
{
    CXString name, rest;
    if (HolvarStorageServices::Get().SplitNamedFolderPath(m_folderPath, name, rest))
        out = CXString::Format("fld:$(%s)/%s|%s", name.Text(), rest.Text(), m_label.Text());
    else
        out = CXString::Format("fld:%s|%s", m_folderPath.Text(), m_label.Text());
    return true;
}

// Looks at the disk first: a directory becomes a folder storage whatever its name, and an archive
// must exist. On failure the reference stays empty.
bool HolvarAssetAccessorFolder::GetSubAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub,
                                                        const CXString& label)
{
    out.Reset();
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    if (CXFileSystem::IsDirectory(native))
        out = CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(native, label));
    else if (CXFileSystem::Exists(native) && EndsWithArchiveExtension(native))
        out = GetArchivedAccessor(this, sub, label);
    return static_cast<bool>(out);
}

// Unlike GetSubAccessorWithLabel, this goes by the extension first and does not ask whether the
// archive exists, so an accessor can be had for an archive that is still to be written. The label
// is passed down from this storage.
bool HolvarAssetAccessorFolder::GetSubAccessor(CXAutoReference<HolvarAssetAccessor>& out, const CXString& sub)
{
    out.Reset();
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    if (EndsWithArchiveExtension(native))
        out = GetArchivedAccessor(this, sub, m_label);
    else if (CXFileSystem::IsDirectory(native))
        out = CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(native, m_label));
    return static_cast<bool>(out);
}

// The same label gives this very object with one more reference; another label gives a second
// accessor on the same folder, and this one keeps its label.
bool HolvarAssetAccessorFolder::GetAccessorWithLabel(CXAutoReference<HolvarAssetAccessor>& out, const CXString& label)
{
    if (label.Equals(m_label))
        out = CXAutoReference<HolvarAssetAccessor>::Share(this);
    else
        out = CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(m_folderPath, label));
    return true;
}

bool HolvarAssetAccessorFolder::IsBuiltInLocation()
{
    HolvarStorageServices& services = HolvarStorageServices::Get();
    return services.IsInNamedFolder(m_folderPath, "packages") || services.IsInNamedFolder(m_folderPath, "builtin");
}

bool HolvarAssetAccessorFolder::IsEditingLocation()
{
    return HolvarStorageServices::Get().IsInNamedFolder(m_folderPath, "editing");
}

bool HolvarAssetAccessorFolder::GetNativePath(CXString& out, const CXString& sub)
{
    out = InternalResolveRelativePath(sub);
    return !out.IsEmpty();
}

bool HolvarAssetAccessorFolder::LockNativePath(const CXString& sub)
{
    const CXString native = InternalResolveRelativePath(sub);
    return !native.IsEmpty() && HolvarStorageServices::Get().LockPath(native);
}

// Resolves the sub path again, so the file system must still lead it to the path that
// LockNativePath locked. True means only that the path resolved; UnlockPath reports nothing.
bool HolvarAssetAccessorFolder::UnlockNativePath(const CXString& sub)
{
    const CXString native = InternalResolveRelativePath(sub);
    if (native.IsEmpty())
        return false;
    HolvarStorageServices::Get().UnlockPath(native);
    return true;
}

// Success with an empty asidePath means there was nothing to move; RestoreAside and DiscardAside
// take the empty path as nothing to do.
bool HolvarAssetAccessorFolder::MoveAside(CXString& asidePath)
{
    asidePath.Clear();
    if (m_folderPath.IsAbsolutePath() && !CXFileSystem::Exists(m_folderPath))
        return true;
    CXString parent = m_folderPath;
    CXString last;
    // The new name lies in the same parent folder, so the move is a rename next to the old place
    // and no data has to be copied.
    parent.RemoveLastPathComponent(last);
    CXString aside;
    if (!Zel::MakeUniquePath(parent, "copytempdst", nullptr, aside, nullptr, false)) {
        CXString wanted = parent;
        wanted.AppendPathComponent("copytempdst");
        HolvarAccessorLogKey("$kob_internal_copy_err_create", {{"$(FILE)", wanted.Text()}});
        return false;
    }
    if (!HolvarStorageServices::Get().Rename(m_folderPath, aside)) {
        HolvarAccessorLogKey("$kob_internal_copy_err_rename_archive",
                             {{"$(FROM_PATH)", m_folderPath.Text()}, {"$(TO_PATH)", aside.Text()}});
        return false;
    }
    // Set only after the rename has worked, so after a failure the path is still empty and a
    // RestoreAside with it changes nothing.
    asidePath = aside;
    return true;
}

bool HolvarAssetAccessorFolder::RestoreAside(const CXString& asidePath)
{
    if (asidePath.IsEmpty())
        return true;
    if (HolvarStorageServices::Get().Rename(asidePath, m_folderPath))
        return true;
    HolvarAccessorLogKey("$kob_internal_copy_err_rename_archive",
                         {{"$(FROM_PATH)", asidePath.Text()}, {"$(TO_PATH)", m_folderPath.Text()}});
    return false;
}

bool HolvarAssetAccessorFolder::DiscardAside(const CXString& asidePath)
{
    if (asidePath.IsEmpty())
        return true;
    return HolvarStorageServices::Get().Prune(asidePath);
}

// Needs both sides to be existing folders. A null source fails the cast and gives false like any
// other mismatch. Nothing is logged here, so a caller can take false as a sign to use MoveAside
// and MoveFrom instead.
bool HolvarAssetAccessorFolder::ExchangeFrom(HolvarAssetAccessor* source, const CXString& sourceSub)
{
    if (!dynamic_cast<HolvarAssetAccessorFolder*>(source) || !m_folderPath.IsAbsolutePath() ||
        !CXFileSystem::IsDirectory(m_folderPath))
        return false;
    CXString native;
    return source->GetNativePath(native, sourceSub) && CXFileSystem::IsDirectory(native) &&
           HolvarStorageServices::Get().Exchange(native, m_folderPath);
}

// Takes a folder storage only, since the move is a rename of native paths. It does not clear the
// destination itself; MoveAside does that beforehand.
bool HolvarAssetAccessorFolder::MoveFrom(HolvarAssetAccessor* source, const CXString& sourceSub)
{
    if (!source) {
        VoskLog::LogToCurrent(3, "HolvarAssetAccessorFolder::MoveFrom> null source archive");
        return false;
    }
    if (!dynamic_cast<HolvarAssetAccessorFolder*>(source)) {
        VoskLog::LogToCurrent(3, "HolvarAssetAccessorFolder::MoveFrom> unsupported source archive");
        return false;
    }
    CXString native;
    if (source->GetNativePath(native, sourceSub) && HolvarStorageServices::Get().Rename(native, m_folderPath))
        return true;
    HolvarAccessorLogKey("$kob_internal_copy_err_rename_archive",
                         {{"$(FROM_PATH)", sourceSub.Text()}, {"$(TO_PATH)", m_folderPath.Text()}});
    return false;
}
