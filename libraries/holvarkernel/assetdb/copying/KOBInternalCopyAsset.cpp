#include "copying/KOBInternalCopyAsset.h"

#include "copying/KOBStorageEntries.h"
#include "copying/KOBOperationServices.h"
#include "database/KOBDatabase.h"
#include "fileops/HolvarNativeFileSystemLock.h"
#include "fileops/KOBFileOperations.h"
#include "fileops/KOBResultsSink.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetIndex.h"
#include "paths/CXFileSystem.h"
#include "paths/CXFolderNameCache.h"
#include "streams/CXStream.h"
#include "paths/ZelDataPaths.h"
#include "system/VoskLog.h"

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Bounds of the tree an asset storage may hand over.
constexpr int kMaxTreeDepth = 32;

const CXString kConfigBinary("config.chump");
const CXString kConfigText("config.txt");

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

void Report(KOBResultsSink* results, int32_t severity, const char* key,
            std::initializer_list<std::pair<const char*, CXString>> parameters)
{
    if (!results)
        return;
    TagContainer values = TagContainer::MakeNew();
    for (const auto& parameter : parameters)
        values.SetString(Name(parameter.first), parameter.second.ToPString());
    results->AddEntry(severity, CXString(key), values, KUID::Null());
}

// Copies every file of the source below sub into the folder accessor, the
// top-level configuration files left out (they are written again).
bool ImportTree(HolvarAssetAccessor* source, const CXString& sub, HolvarAssetAccessor* target, int depth,
                bool& exportFailed)
{
    if (depth > kMaxTreeDepth)
        return false;
    std::vector<CXString> entries;
    if (!KOBListStorageFolder(source, sub, entries))
        return false;
    for (const CXString& entry : entries) {
        if (KOBIsStorageFolder(source, entry)) {
            if (!KOBMakeStorageFolder(target, entry)) {
                exportFailed = true;
                return false;
            }
            if (!ImportTree(source, entry, target, depth + 1, exportFailed))
                return false;
            continue;
        }
        if (depth == 0 && (entry.EqualsTextNoCase(kConfigText.Text()) || entry.EqualsTextNoCase(kConfigBinary.Text())))
            continue;
        if (!KOBCopyFileBetweenAccessors(target, source, entry, entry)) {
            exportFailed = true;
            return false;
        }
    }
    return true;
}

// Removes every "N.texture" that has "N.texture.txt" beside it.
void RemoveCompiledTextures(const CXString& folder)
{
    std::error_code error;
    std::vector<std::filesystem::path> compiled;
    for (auto it = std::filesystem::recursive_directory_iterator(std::string(folder.View()), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (it->symlink_status(error).type() == std::filesystem::file_type::regular &&
            KOBHasExtension(name.c_str(), "texture.txt"))
            compiled.push_back(it->path().parent_path() / name.substr(0, name.size() - 4));
    }
    for (const std::filesystem::path& path : compiled)
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            KOBPrune(CXString(path.c_str()));
}

// The package folder whose configuration cache may hold the storage's
// configuration: the storage lies in <package>/content.
CXString PackageFolderOf(HolvarAssetAccessor* storage)
{
    CXString path = KOBAccessorServices::Get().StoragePath(storage);
    if (path.IsEmpty())
        return path;
    CXString last;
    path.RemoveLastPathComponent(last);
    if (path.LastPathComponent().EqualsTextNoCase("content"))
        path.RemoveLastPathComponent(last);
    return path;
}

// The batch of a scratch copy: whatever way the copy ends, nothing it owes
// is synced.
struct InternalCopyScratchSyncs
{
    std::optional<CXSyncBatch> batch;
    ~InternalCopyScratchSyncs()
    {
        if (batch)
            batch->Forgo();
    }
};

} // namespace

bool KOBReadAssetConfig(const KUID& kuid, HolvarAssetAccessor* storage, TagContainer& out, bool preferBinary)
{
    if (!storage)
        return false;
    if (!kuid.IsNull()) {
        const CXString folder = PackageFolderOf(storage);
        TagContainer cache;
        if (!folder.IsEmpty() && AssetIndex::GetFolderConfigCache(folder, cache)) {
            const TagContainer config = cache.GetSoup(Name(kuid.ToString().Text()));
            if (config.IsAssigned() && !config.IsNull()) {
                out = config;
                return true;
            }
        }
    }
    const CXString& first = preferBinary ? kConfigBinary : kConfigText;
    const CXString& second = preferBinary ? kConfigText : kConfigBinary;
    for (const CXString* name : {&first, &second}) {
        if (!KOBStorageEntryExists(storage, *name, false))
            continue;
        std::unique_ptr<CXStream> stream = storage->OpenForReading(*name, 0);
        if (!stream)
            continue;
        TagContainer config = TagContainer::MakeNew();
        const bool read = config.LoadFromStream(*stream, name == &kConfigBinary);
        if (read)
            out = config;
        return read;
    }
    return false;
}

bool KOBRemoveShadowedEncryptedScripts(HolvarAssetAccessor* storage, const CXString& sub)
{
    std::vector<CXString> entries;
    if (!KOBListStorageFolder(storage, sub, entries))
        return false;
    bool ok = true;
    for (const CXString& entry : entries) {
        if (KOBIsStorageFolder(storage, entry)) {
            ok = KOBRemoveShadowedEncryptedScripts(storage, entry) && ok;
            continue;
        }
        if (!entry.GetPathExtensionLower().EqualsText("gs"))
            continue;
        CXString encrypted = entry;
        encrypted.SetPathExtension("gse");
        if (KOBStorageEntryExists(storage, encrypted, false))
            ok = KOBDeleteStorageEntry(storage, encrypted) && ok;
    }
    return ok;
}

bool KOBInternalCopyAsset(HolvarAssetAccessor* source, HolvarAssetAccessor* destination, KOBResultsSink* results,
                          uint32_t options, const TagContainer& optionContainer)
{
    if (KOBIsDatabaseClosing())
        return false;
    if (!source) {
        VoskLog::LogToCurrent(3, "KOBInternalCopyAsset> null src archive");
        return false;
    }
    if (!destination) {
        VoskLog::LogToCurrent(3, "KOBInternalCopyAsset> null dst archive");
        return false;
    }
    const CXString tempRoot = KOBGetTempFolder();
    CXString temp;
    // The name carries this process's id, so that the next open of the
    // database knows a copy whose process was killed.
    const CXString prefix = CXString::Format("copytempsrc%d-", int(::getpid()));
    if (tempRoot.IsEmpty() || !Zel::MakeUniquePath(tempRoot, prefix.Text(), "", temp, nullptr, true)) {
        CXString file = tempRoot;
        file.AppendPathComponent("copytempsrc");
        Report(results, 1, "$kob_internal_copy_err_create", {{"file", file}});
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> tempStorage = GetHolvarAssetAccessorForLocalFolder(temp, CXString());

    // A storage not writable file by file (an archive) is written whole from
    // the copy and syncs what it wrote: the copy itself is scratch, and what
    // is written into it owes no sync.
    InternalCopyScratchSyncs scratchSyncs;
    std::optional<CXSyncBatch>& scratch = scratchSyncs.batch;
    if (!destination->IsWritable())
        scratch.emplace();
    bool exportFailed = false;
    bool imported = false;
    {
        // The copy is made in a folder of its own: each folder is listed once,
        // and its files reach the disk in one sync before it moves into place.
        const CXFolderNameCache::Scope names;
        CXSyncBatch syncs;
        imported = tempStorage && ImportTree(source, CXString(), tempStorage.Get(), 0, exportFailed);
        if (scratch)
            syncs.Forgo();
        else if (syncs.Flush() != CXResultOK)
            imported = false;
    }
    TagContainer config;
    KOBReadAssetConfig(KUID::Null(), source, config, true);
    if (!imported && !exportFailed) {
        // The empty temporary folder is left for the temporary-folder sweep.
        Report(results, 3, "$kob_internal_copy_err_import", {{"path", KOBStorageLocationString(source)}});
        return false;
    }
    if (!imported) {
        KOBPrune(temp);
        return false;
    }

    const bool binary = (options & kKOBCopyBinaryForm) != 0;
    const bool keepCompiled = (options & kKOBCopyKeepCompiledTextures) != 0;
    const bool noBinaryTextures = optionContainer.HasTag(Name("nobinarytextures"));
    KOBOperationServices& textures = KOBOperationServices::Get();
    if ((options & kKOBCopyTextureSources) && (!binary || keepCompiled))
        textures.ProcessTextureSources(temp);

    TagContainer written = TagContainer::MakeNew();
    written.CopyFrom(config);
    if (!binary) {
        // A text configuration cannot carry raw data.
        const Zel::PString thumbnail = Name("thumbnail");
        const uint32_t kind = written.GetTagKind(thumbnail);
        if (written.HasTag(thumbnail) && (kind == BCSKindRaw || kind == BCSKindNull))
            written.RemoveTag(thumbnail);
    }
    if (!written.SaveToFile(tempStorage.Get(), binary ? kConfigBinary : kConfigText, binary ? "chump" : "txt")) {
        KOBPrune(temp);
        return false;
    }

    if (!keepCompiled || noBinaryTextures)
        RemoveCompiledTextures(temp);
    if (binary && !keepCompiled) {
        const int32_t compiled = noBinaryTextures ? KOBOperationServices::kAllCompiled : textures.CompileTextures(temp);
        if (compiled == KOBOperationServices::kCompressionError) {
            Report(results, 1, "$kob_internal_copy_err_compression", {});
            KOBPrune(temp);
            return false;
        }
        if (compiled == KOBOperationServices::kSomeNotCompiled && (options & kKOBCopyStrictTextures)) {
            KOBPrune(temp);
            return false;
        }
        KOBRemoveShadowedEncryptedScripts(tempStorage.Get(), CXString());
    }
    if ((options & kKOBCopyTextureSources) && binary && !keepCompiled)
        textures.DeleteTextureSources(temp);

    if (scratch) {
        scratch->Forgo();
        scratch.reset();
    }
    CXString lockPath;
    if (!destination->GetNativePath(lockPath, CXString()) || lockPath.IsEmpty())
        lockPath = KOBAccessorServices::Get().StoragePath(destination);
    if (lockPath.IsEmpty() || !HolvarLockNativeFileSystem(lockPath)) {
        Report(results, 1, "$kob_internal_copy_err_lock", {{"path", lockPath}});
        KOBPrune(temp);
        return false;
    }
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    // An existing folder is swapped with the new one in one step: a kill
    // between two renames would leave the asset with no folder at all. The
    // old contents, now at the temporary place, go with it (or, after a
    // kill, with the next open's clean-up of dead writers' folders).
    if (root && destination->ExchangeFrom(root.Get(), temp)) {
        KOBPrune(temp);
        HolvarUnlockNativeFileSystem(lockPath);
        return true;
    }
    CXString aside;
    if (!destination->MoveAside(aside)) {
        Report(results, 1, "$kob_internal_copy_err_rename_archive",
               {{"from_path", KOBStorageLocationString(destination)}, {"to_path", aside}});
        KOBPrune(temp);
        HolvarUnlockNativeFileSystem(lockPath);
        return false;
    }
    // The storages take the absolute path below a root folder accessor.
    if (!root || !destination->MoveFrom(root.Get(), temp)) {
        Report(results, 1, "$kob_internal_copy_err_rename_file",
               {{"from_path", temp}, {"to_path", KOBStorageLocationString(destination)}});
        KOBPrune(temp);
        destination->RestoreAside(aside);
        HolvarUnlockNativeFileSystem(lockPath);
        return false;
    }
    KOBPrune(temp);
    destination->DiscardAside(aside);
    HolvarUnlockNativeFileSystem(lockPath);
    return true;
}
