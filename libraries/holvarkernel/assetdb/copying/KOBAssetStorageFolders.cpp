/*
 * Makes the places on disk for an asset record's original copy, local copy and edit folder, and
 * notes them in the record. KOBCreateStorageFolder opens the hashed folder through
 * KOBOpenStorageFolder and puts an archive in it, while KOBCreateEditFolder makes a plain folder
 * named by KOBEditFolderName. Both change the record only after the new storage has been opened,
 * then mark its index, if it has one, as dirty. Neither starts while the database is closing.
 */
#include "copying/KOBAssetStorageFolders.h"

#include "copying/KOBStorageEntries.h"
#include "database/KOBDatabase.h"
#include "fileops/KOBResultsSink.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "index/AssetRecordLock.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"

#include <string>

namespace {

constexpr size_t kEditNameLimit = 40;

void ReportCreate(KOBResultsSink* results, const char* key, const KUID& kuid)
{
    if (!results)
        return;
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(TagContainer::MakeTagName("asset_kuid"), kuid.ToString());
    results->AddEntry(3, CXString(key), parameters, kuid);
}

} // namespace

// Only the user and content ids are hashed, so KUIDs alike in both share a folder. For 1000 and 5:
// 0x3E8 ^ 0x5 = 0x3ED, the 16-bit shift changes nothing, 0x3ED ^ 0x3 = 0x3EE, and the low byte
// names "hash-EE". The unsigned casts make the shifts bring in zeros for negative ids too.
uint8_t KOBStorageHashByte(const KUID& kuid)
{
    uint32_t x = uint32_t(kuid.userId) ^ uint32_t(kuid.contentId);
    x ^= x >> 16;
    return uint8_t((x ^ (x >> 8)) & 0xFF);
}

CXString KOBStorageFolderPath(const KUID& kuid, bool original)
{
    CXString folder = KOBGetLocationFolder(original ? "original" : "local");
    // Appending to an empty location would give a bare "hash-HH" relative to the current folder;
    // callers test for the empty path instead.
    if (folder.IsEmpty())
        return folder;
    folder.AppendPathComponent(CXString::Format("hash-%02X", unsigned(KOBStorageHashByte(kuid))).Text());
    return folder;
}

CXString KOBStorageFileName(const KUID& kuid)
{
    const Zel::String safe = MakeSafeFileName(kuid.ToSpacedText().Text());
    return CXString::Concat(CXString(safe.Text()), ".hvarc");
}

CXString KOBEditFolderName(const KUID& kuid, const CXString& name)
{
    std::string text = kuid.ToSpacedText().Text();
    text += ' ';
    text += name.View();
    // The limit counts the KUID, the space and the name together, so a long KUID leaves less room
    // for the name.
    if (text.size() > kEditNameLimit)
        text.resize(kEditNameLimit);
    // Trimmed after the cut, which may itself end on a space; an empty asset name also leaves one
    // behind the KUID.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // The name comes from the asset: a separator or ".." must not climb out.
    return CXString(MakeSafeFileName(text.c_str()).Text());
}

bool KOBOpenStorageFolder(const KUID& kuid, bool original, CXAutoReference<HolvarAssetAccessor>& out)
{
    out.Reset();
    if (KOBIsDatabaseClosing())
        return false;
    const CXString folder = KOBStorageFolderPath(kuid, original);
    if (folder.IsEmpty())
        return false;
    if (!CXFileSystem::IsDirectory(folder))
        Zel::EnsureFolder(folder);
    // This second look decides, so a folder that could not be made ends here, before an accessor
    // is asked for.
    if (!CXFileSystem::IsDirectory(folder))
        return false;
    out = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    return static_cast<bool>(out);
}

bool KOBCreateStorageFolder(AssetRecordLock& record, bool original, KOBResultsSink* results)
{
    if (KOBIsDatabaseClosing() || !record)
        return false;
    // Goes by the path stored in the record, without looking at the disk.
    if (!(original ? record->originalPath : record->localPath).IsEmpty())
        return true;
    const KUID kuid = record->kuid;
    CXAutoReference<HolvarAssetAccessor> folder;
    if (!KOBOpenStorageFolder(kuid, original, folder)) {
        ReportCreate(results, "$kob_asset_create_err_folder", kuid);
        return false;
    }
    const CXString file = KOBStorageFileName(kuid);
    // A file already under this name is refused, not adopted: the record holds no path to it.
    if (KOBStorageEntryExists(folder.Get(), file, false)) {
        ReportCreate(results, "$kob_asset_create_err_files", kuid);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> archive =
        KOBAccessorServices::Get().GetArchivedAccessor(folder.Get(), file, CXString());
    if (!archive)
        return false;
    if (original)
        record->SetOriginalStorage(archive.Get());
    else
        record->SetLocalStorage(archive.Get());
    if (record.Index())
        record.Index()->MarkDirty(AssetIndex::kDirtyRecordsAdded);
    return true;
}

bool KOBCreateEditFolder(AssetRecordLock& record)
{
    // Unlike in KOBCreateStorageFolder, having the folder already counts as failure, so false does
    // not mean that the record has no edit folder.
    if (KOBIsDatabaseClosing() || !record || !record->editFolder.IsEmpty())
        return false;
    const CXString editing = KOBGetLocationFolder("editing");
    if (editing.IsEmpty())
        return false;
    const CXString name = KOBEditFolderName(record->kuid, record->DisplayName());
    CXString path;
    // path receives the folder actually made, which differs from the preferred name when that is
    // taken, so the steps below use path.
    if (!Zel::MakeUniquePath(editing, "edit ", "", path, name.Text(), true))
        return false;
    const CXAutoReference<HolvarAssetAccessor> folder = GetHolvarAssetAccessorForLocalFolder(path, CXString());
    if (!folder)
        return false;
    record->SetEditFolder(folder.Get());
    if (record.Index())
        record.Index()->MarkDirty(AssetIndex::kDirtyRecordsAdded);
    return true;
}
