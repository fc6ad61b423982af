#include "tasks/ContentInstallServices.h"

#include "Win32Calls.h"
#include "Win32Windows.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "tables/KOBArchiveTable.h"
#include "tasks/KOBTask.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::atomic<ContentInstallServices*> s_installed{nullptr};

constexpr uint64_t kMaxConfigBytes = 4u * 1024 * 1024;

void LogPath(ResultsLog& log, int32_t level, const char* key, const CXString& path)
{
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.Text(), uint32_t(path.Length())));
    log.AddMessage(level, key, &parameters);
}

// The KUID the folder's config.txt names; null when it does not read.
KUID FolderKUID(const fs::path& folder)
{
    std::error_code error;
    const fs::path file = folder / "config.txt";
    const uintmax_t size = fs::file_size(file, error);
    if (error || size == 0 || size > kMaxConfigBytes)
        return KUID::Null();
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    if (!config.LoadFromStream(stream, false))
        return KUID::Null();
    return config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null());
}

// Regular files and folders only: a link in a dropped folder is not followed
// out of it.
bool CopyTree(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_directories(to, error);
    if (error)
        return false;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        const fs::path target = to / it->path().filename();
        if (fs::is_directory(status)) {
            if (!CopyTree(it->path(), target))
                return false;
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, error);
            if (error)
                return false;
        }
    }
    return !error;
}

} // namespace

ContentInstallServices& ContentInstallServices::Get()
{
    static ContentInstallServices defaults;
    ContentInstallServices* installed = s_installed.load();
    return installed ? *installed : defaults;
}

void ContentInstallServices::Install(ContentInstallServices* services)
{
    s_installed.store(services);
}

KUID ContentInstallServices::InstallAssetFolder(const CXString& path, ResultsLog& log, int32_t options)
{
    (void)options;
    const fs::path folder(std::string(path.View()));
    const KUID kuid = FolderKUID(folder);
    if (kuid.IsNull()) {
        LogPath(log, 3, "$kobtask_inst_unreadable_config", path);
        return KUID::Null();
    }
    KOBAssetHandle handle;
    KOBAssetInfo info;
    if (KOBGetAssetInfo(kuid, info, 0) && info.IsLocal()) {
        // A newer copy of an installed asset replaces its files.
        if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit | kKOBOpenEmptyEditFolder, &log))
            return KUID::Null();
    } else {
        handle = KOBCreateAsset(kuid, "", 0);
    }
    CXString editing;
    CXAutoReference<HolvarAssetAccessor> storage;
    if (handle.IsValid())
        storage = handle.GetAccessor();
    if (!storage || !storage->GetNativePath(editing, CXString()) || !CopyTree(folder, fs::path(editing.Text()))) {
        LogPath(log, 3, "$kobtask_inst_copy_failed", path);
        if (handle.IsValid())
            handle.Revert(&log, kKOBRevertDiscardEdits | kKOBRevertAllowDelete);
        return KUID::Null();
    }
    if (!KOBCommitAssetEdits(handle, 0, &log, nullptr))
        return KUID::Null();
    handle.Reset();
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
    if (record)
        AssetIndex::Global().RefreshRecord(record);
    return kuid;
}

int32_t ContentInstallServices::InstallPackage(const CXString& path, ResultsLog& log, int32_t options)
{
    (void)options;
    LogPath(log, 3, "$kobtask_inst_package_unavailable", path);
    return 0;
}

bool ContentInstallServices::RegisterArchive(const CXString& path, ResultsLog& log)
{
    (void)log;
    KOBArchiveRecord* record = KOBArchiveTable::Get().AddArchiveFile(path);
    if (!record)
        return false;
    if (record->TryBeginUpdate()) {
        if (record->GetName().IsEmpty()) {
            const std::string stem = fs::path(std::string(path.View())).stem().string();
            record->SetName(CXString(stem.data(), stem.size()));
            AssetIndex::Global().MarkDirty(AssetIndex::kDirtyRecords);
        }
        record->EndUpdate();
    }
    return true;
}

bool ContentInstallServices::CanStart(const CXString& folder)
{
    if (KOBTaskThread::CanStartOnVolume(folder))
        return true;
    std::string text(InterfaceTextDB::GetString("$cm_lowspace_warn", true).TextOrEmpty());
    const std::string operation(InterfaceTextDB::GetString("$cm_lowspace_install", true).TextOrEmpty());
    for (size_t at = text.find("$(OPERATION)"); at != std::string::npos; at = text.find("$(OPERATION)", at))
        text.replace(at, 12, operation);
    MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONERROR);
    return false;
}

CXString ContentInstallServices::CacheFolder()
{
    return KOBGetCacheFolder();
}
