/*
 * Puts right what a killed program left behind, in two passes of the load. The first goes through
 * the records that are open for editing and finds another copy for those whose working folder is
 * gone. The second goes through the temp folder and the hashed storage folders, where it removes
 * temporaries of processes that have ended and settles archive backups. Ownership of a temporary
 * folder is read from the process id in its name. Both passes return a count and log what they
 * changed.
 */
#include "database/KOBOpenRecovery.h"

#include "copying/KOBAssetStorageFolders.h"
#include "files/HolvarAssetAccessor.h"
#include "fileops/KOBFileOperations.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRecordLock.h"
#include "paths/CXFileSystem.h"
#include "system/VoskLog.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kobopenrecovery {

bool AllDigits(std::string_view text)
{
    // Ten digits hold any 32-bit value and keep the later conversion from throwing.
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

int32_t ParsePid(std::string_view text)
{
    if (!AllDigits(text))
        return 0;
    const long long value = std::stoll(std::string(text));
    // Zero stands for "no owner". "4294967295" passes the digit test but exceeds INT32_MAX, so it
    // gives 0.
    return value > 0 && value <= INT32_MAX ? int32_t(value) : 0;
}

// Reads the configuration of the record's copy into the record; false when
// there is none or it names another asset.
bool ReadRecordFromItsCopy(AssetRecordLock& record, AssetIndex& index)
{
    TagContainer config;
    // The KUID must match, or the record would take on the data of another asset.
    if (!record->LoadConfig(config) || config.IsNull() ||
        config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null()) != record->kuid)
        return false;
    record->ReadFromConfig(config, false, true);
    // Both caches may still hold what was read from the lost working copy, so they are dropped
    // once the record has new data.
    index.DropConfigCacheEntry(record.Record());
    index.ForgetCachedAssetData(record->kuid);
    return true;
}

// A complete archive at the asset's own place in "local" becomes its local copy.
bool AdoptOwnLocalArchive(AssetRecordLock& record, AssetIndex& index)
{
    const KUID kuid = record->kuid;
    const CXString folder = KOBStorageFolderPath(kuid, false);
    if (folder.IsEmpty())
        return false;
    const CXString file = KOBStorageFileName(kuid);
    if (!KOBPathExists(CXString::Format("%s/%s", folder.Text(), file.Text())))
        return false;
    CXAutoReference<HolvarAssetAccessor> parent;
    if (!KOBOpenStorageFolder(kuid, false, parent) || !parent)
        return false;
    // A damaged archive reads as one without entries.
    const CXAutoReference<HolvarAssetAccessor> archive =
        KOBAccessorServices::Get().GetArchivedAccessor(parent.Get(), file, CXString());
    if (!archive || archive->IsEmpty())
        return false;
    // The storage is set before the check because the configuration is read through the record. If
    // it does not fit, the storage is cleared again below.
    record->SetLocalStorage(archive.Get());
    if (ReadRecordFromItsCopy(record, index))
        return true;
    record->ClearLocalStorage();
    return false;
}

// Puts right what replacements cut short left beside the archives of a
// storage folder: a lost archive comes back from its backup, a backup beside
// a whole archive goes. Gives how many backups were taken away.
uint32_t SettleBackups(const CXString& folder)
{
    DIR* dir = ::opendir(folder.Text());
    if (!dir)
        return 0;
    constexpr std::string_view kSuffix = ".abku";
    std::vector<std::string> targets;
    // Names are gathered first and handled after the directory is closed, because recovering a
    // backup changes the directory being read.
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // The name must be longer than the suffix, so a file called just ".abku" names no target.
        // "a.x.abku" gives the target "a.x".
        if (name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix)
            targets.emplace_back(name.substr(0, name.size() - kSuffix.size()));
    }
    ::closedir(dir);
    uint32_t settled = 0;
    for (const std::string& name : targets) {
        CXString target = folder;
        target.AppendPathComponent(name.c_str());
        if (CXFileSystem::RecoverBackup(target) == CXResultOK)
            ++settled;
    }
    return settled;
}

// Removes the folders in folder whose name carries the id of a dead process.
uint32_t RemoveDeadFolders(const CXString& folder, const char* prefix)
{
    DIR* dir = ::opendir(folder.Text());
    if (!dir)
        return 0;
    std::vector<std::string> dead;
    while (dirent* entry = ::readdir(dir)) {
        const int32_t owner = KOBTemporaryOwner(entry->d_name, prefix);
        if (owner == 0)
            continue;
        CXString path = folder;
        path.AppendPathComponent(entry->d_name);
        struct stat info;
        // lstat does not follow links, so a symbolic link with a fitting name is not taken for a
        // folder and stays.
        if (::lstat(path.Text(), &info) == 0 && S_ISDIR(info.st_mode) &&
            CXFileSystem::OwnerProcessIsGone(owner, int64_t(info.st_mtim.tv_sec), int64_t(info.st_mtim.tv_nsec)))
            dead.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    uint32_t removed = 0;
    for (const std::string& name : dead) {
        CXString path = folder;
        path.AppendPathComponent(name.c_str());
        // Only folders that could really be removed are counted.
        if (KOBPrune(path))
            ++removed;
    }
    return removed;
}

} // namespace kobopenrecovery

int32_t KOBTemporaryOwner(const char* name, const char* prefix)
{
    const std::string_view text = name ? name : "";
    const std::string_view start = prefix ? prefix : "";
    // A name that consists of the prefix alone carries no process id and has no owner.
    if (text.size() <= start.size() || text.substr(0, start.size()) != start)
        return 0;
    const std::string_view rest = text.substr(start.size());
    if (start == "package-") {
        // "package-<identifier>-<purpose>-<pid>-<n>": the identifier may hold '-'.
        const size_t last = rest.rfind('-');
        // Also refuses a dash at the very start, since last - 1 below would then wrap round and
        // search the whole text again.
        if (last == std::string_view::npos || last == 0 || !kobopenrecovery::AllDigits(rest.substr(last + 1)))
            return 0;
        const size_t before = rest.rfind('-', last - 1);
        if (before == std::string_view::npos)
            return 0;
        // Read from the end because of the dashes in the identifier: "package-a-b-copy-1234-2" has
        // its last dash before 2 and the one before that in front of 1234, so the owner is 1234.
        return kobopenrecovery::ParsePid(rest.substr(before + 1, last - before - 1));
    }
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos)
        return 0;
    // Other prefixes are followed directly by the id: "copytempsrc1234-5" gives 1234. Without a
    // dash there is no owner.
    return kobopenrecovery::ParsePid(rest.substr(0, dash));
}

uint32_t KOBRecoverInterruptedEdits(AssetIndex& index)
{
    std::vector<KUID> editing;
    {
        // The index is held only while the KUIDs are copied; the slow look at the disk comes
        // later, with one record locked at a time.
        AssetIndexHold hold(index);
        for (AssetIndexRec* record : index.SnapshotRecords())
            if (!record->editFolder.IsEmpty())
                editing.push_back(record->kuid);
    }
    uint32_t changed = 0;
    for (const KUID& kuid : editing) {
        AssetRecordLock record = index.LockRecord(kuid, true);
        // Asked again under the record's lock, since the record may have gone or left editing
        // after the list was made.
        if (!record || record->editFolder.IsEmpty())
            continue;
        const CXAutoReference<HolvarAssetAccessor> copy = record->OpenEditFolderStorage();
        // Only a working copy whose folder is known to be gone counts; one
        // that cannot be looked at is left as it is.
        CXString native;
        if (!copy || !copy->GetNativePath(native, CXString()) || native.IsEmpty() || CXFileSystem::Exists(native))
            continue;
        // Copied before the next line clears it, because the log message still names the lost
        // folder.
        const std::string folder(record->editFolder.Text());
        record->ClearEditFolder();
        const char* now = nullptr;
        // The order goes from the least loss to the most: files the record already has, then an
        // archive it did not know of, and only then a new, empty working copy.
        if (record->HasFiles()) {
            kobopenrecovery::ReadRecordFromItsCopy(record, index);
            now = "installed again";
        } else if (kobopenrecovery::AdoptOwnLocalArchive(record, index)) {
            now = "installed from its local archive";
        } else if (KOBCreateEditFolder(record)) {
            now = "open for editing with an empty working copy";
        } else {
            now = "without a working copy, which could not be made";
        }
        // Marked in each case, even when no copy could be made, because the edit folder has been
        // cleared and that must be saved.
        index.MarkDirty(AssetIndex::kDirtyRecordsAdded | AssetIndex::kDirtyRecords);
        VoskLog::LogToCurrent(
            2, CXString::Format("KOBRecoverInterruptedEdits> %s was open for editing but its working copy '%s' is "
                                "gone: now %s",
                                kuid.ToString().TextOrEmpty(), folder.c_str(), now)
                   .Text());
        ++changed;
    }
    return changed;
}

uint32_t KOBRemoveLeftoversOfDeadWriters()
{
    uint32_t removed = 0;
    const CXString temp = KOBGetTempFolder();
    if (!temp.IsEmpty()) {
        removed += kobopenrecovery::RemoveDeadFolders(temp, "copytempsrc");
        removed += kobopenrecovery::RemoveDeadFolders(temp, "package-");
    }
    for (const char* area : {"local", "original"}) {
        const CXString root = KOBGetLocationFolder(area);
        if (root.IsEmpty() || !KOBIsFolder(root))
            continue;
        // The storage folders run from "hash-00" to "hash-FF"; 10 gives "hash-0A".
        for (int i = 0; i < 256; ++i) {
            CXString stem = root;
            stem.AppendPathComponent(CXString::Format("hash-%02X", i).Text());
            // Must come before the next line, which turns the same path into that of the "temp"
            // folder inside.
            removed += kobopenrecovery::SettleBackups(stem);
            stem.AppendPathComponent("temp");
            removed += CXFileSystem::RemoveStaleTemporaries(stem, "", ".tmp");
        }
    }
    // The count mixes removed folders, settled backups and stale files; a start with nothing to
    // tidy logs nothing.
    if (removed > 0)
        VoskLog::LogToCurrent(
            1, CXString::Format("KOBRemoveLeftoversOfDeadWriters> removed %u temporaries of writers that ended "
                                "part way",
                                removed)
                   .Text());
    return removed;
}
