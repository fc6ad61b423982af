#include "packages/FetchPrebuiltPackageJob.h"

#include "copying/KOBOperationServices.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "packages/KOBDownloadServices.h"
#include "packages/KOBPackageFiles.h"
#include "time/CXClock.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// The package folder of the record's storage, or empty when the asset is not
// stored in a package.
CXString PackageFolderOf(const AssetIndexRec& record)
{
    for (const CXAutoReference<HolvarAssetAccessor>& storage :
         {record.OpenOriginalStorage(), record.OpenLocalStorage(), record.OpenEditFolderStorage()}) {
        if (!storage)
            continue;
        const CXString folder = KOBGetPackageRootFolder(storage.Get());
        if (!folder.IsEmpty())
            return folder;
    }
    return CXString();
}

// The first of "android", "ios" and "desktop" the manifest itself names: a
// package that declares platforms but none of these is not fetched (the
// list's defaults would add "desktop"); one that declares nothing is.
Zel::PString DeclaredPlatform(const char* text)
{
    if (!text || !*text)
        return Zel::PString("desktop");
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = std::min(rest.find(';'), rest.size());
        std::string word(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        for (char& c : word)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        const size_t first = word.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        word = word.substr(first, word.find_last_not_of(' ') - first + 1);
        if (word == "android" || word == "ios" || word == "desktop")
            return Zel::PString(word.c_str());
    }
    return Zel::PString();
}

} // namespace

void FetchPrebuiltPackageJob(AssetIndex& index, const KUID& kuid)
{
    CXString folder;
    {
        AssetRecordLock record = index.LockRecord(kuid, false);
        if (!record || !record->HasStorage())
            return;
        folder = PackageFolderOf(*record.Record());
    }
    if (folder.IsEmpty())
        return;
    const CXString name = folder.LastPathComponent();
    const char* root = KOBIsPathInLocation(folder, "packages") ? "packages" : "builtin";
    if (name.IsEmpty() || !index.TryPackageOnce(name.ToPString()))
        return;

    const CXAutoReference<HolvarAssetAccessor> accessor = GetHolvarAssetAccessorForLocalFolder(folder, CXString());
    TagContainer manifest;
    if (!accessor || !manifest.LoadFromFile(accessor.Get(), CXString("manifest.chump")) || manifest.GetTagCount() == 0)
        return;
    if (manifest.GetSoup(Name("target-build-versions")).GetInt(Name(kKOBPackageBuildText), 0) != 0)
        return;
    const Zel::PString platform = DeclaredPlatform(manifest.GetString(Name("target-platform")).Text());
    if (platform.IsNull() || platform.Length() == 0)
        return;
    KOBDownloadServices& downloads = KOBDownloadServices::Get();
    const CXString url = KOBPrebuiltDownloadURL(downloads.PrebuiltHost(), platform.Text(), name.Text(),
                                                manifest.GetString(Name("package-build-number")).TextOrEmpty());
    if (url.IsEmpty())
        return;
    const std::shared_ptr<KOBDownloadTask> task =
        downloads.RequestDownload(url, 0, KOBDownloadServices::kPrebuiltRequest);
    if (!task)
        return;
    while (!task->IsDone())
        CXClock::SleepMillis(kKOBPrebuiltPollMillis);
    CXString file;
    if (task->GetError() == KOBDownloadTask::kNoError && task->GetResult(file) && !file.IsEmpty() &&
        KOBOperationServices::Get().ApplyPackageUpdate(file, nullptr))
        index.ParseAssetPackage(root, name.Text(), false, false, nullptr, nullptr, true, true);
    downloads.ReleaseDownload(task, true);
}
