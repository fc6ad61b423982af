/*
 * Installs what an installation task found, by passing a folder, package or archive path on to the
 * asset database, and checks for free space before the start. Callers go through Get, which yields
 * the object set by Install or else a default one; as the methods are virtual, a replacement can
 * override some and inherit the rest. Results go back as plain values, and the folder and package
 * installs also write to the caller's log.
 */
#include "tasks/ContentInstallServices.h"

#include "Win32Calls.h"
#include "Win32Windows.h"
#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "results/ResultsLog.h"
#include "strings/InterfaceTextDB.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallPackages.h"
#include "tables/KOBArchiveTable.h"
#include "tasks/KOBTask.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Atomic because worker threads may call Get while another thread calls Install. The pointer is
// not owned: the object must outlive the calls made through it.
std::atomic<ContentInstallServices*> s_installed{nullptr};

void LogPath(ResultsLog& log, int32_t level, const char* key, const CXString& path)
{
    TagContainer parameters = TagContainer::MakeNew();
    parameters.SetString(Zel::PString("file_path"), Zel::PString(path.Text(), uint32_t(path.Length())));
    log.AddMessage(level, key, &parameters);
}

} // namespace

ContentInstallServices& ContentInstallServices::Get()
{
    static ContentInstallServices defaults;
    ContentInstallServices* installed = s_installed.load();
    return installed ? *installed : defaults;
}

// Passing null brings the default object back into use. The previous object is not deleted.
void ContentInstallServices::Install(ContentInstallServices* services)
{
    s_installed.store(services);
}

// The accessor is rooted at "/" so that an absolute path can be resolved through it. Without it
// nothing is tried, and the path is logged as an error.
KUID ContentInstallServices::InstallAssetFolder(const CXString& path, ResultsLog& log, int32_t options)
{
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    if (!root) {
        LogPath(log, 3, "$kobtask_inst_copy_failed", path);
        return KUID::Null();
    }
    return KOBInstallAssetFromPath(root.Get(), path, &log, uint32_t(options), nullptr, nullptr);
}

int32_t ContentInstallServices::InstallPackage(const CXString& path, ResultsLog& log, int32_t options)
{
    return int32_t(KOBInstallCDP(path, &log, uint32_t(options), nullptr, nullptr));
}

bool ContentInstallServices::RegisterArchive(const CXString& path, ResultsLog& log)
{
    (void)log;
    KOBArchiveRecord* record = KOBArchiveTable::Get().AddArchiveFile(path);
    if (!record)
        return false;
    // Naming needs the record's update, and a begun update must be ended. If it cannot begin, the
    // archive still counts as registered, only without the name being set here.
    if (record->TryBeginUpdate()) {
        // A name already present is kept. Otherwise "/data/routes.cmpa" becomes "routes", and the
        // index is told that its records changed.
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
