#include "maintenance/KOBUpdatePackage.h"

#include "assetapi/KOBAssetData.h"
#include "containers/TagContainer.h"
#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDSet.h"
#include "maintenance/KOBCompileAsset.h"
#include "packages/KOBPackageFiles.h"
#include "paths/CXFileSystem.h"
#include "results/HolvarPropertyAssetID.h"
#include "results/ResultsLog.h"
#include "results/VoskLogContext.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXTextBuilder.h"

#include <string>
#include <vector>

namespace {

Zel::PString Name(const char* text)
{
    return TagContainer::MakeTagName(text);
}

// The English text with its two fields filled.
void Say(ResultsLog& log, int32_t level, const char* text, const KUID& asset, const CXString& package,
         bool withSubject = false)
{
    CXTextBuilder builder = CXTextBuilder::InitFromText(text);
    ResultsLog::ReplaceAll(builder, "$(ASSET)", asset.ToString().TextOrEmpty());
    ResultsLog::ReplaceAll(builder, "$(PACKAGE)", package.Text());
    HolvarPropertyAssetID* subject = withSubject ? new HolvarPropertyAssetID(Zel::PString("AssetID"), asset) : nullptr;
    log.AddEntry(level, subject, builder, nullptr);
    if (subject)
        subject->Release();
}

// A changeable copy of the named container (empty when absent).
TagContainer Child(const TagContainer& parent, const char* name)
{
    TagContainer child;
    child.CopyFrom(parent.GetSoup(Name(name)));
    child.EnsureCreated();
    return child;
}

} // namespace

bool KOBUpdatePackage(const CXString& packageFolder, ResultsLog& log)
{
    const KUID none = KUID::Null();
    if (packageFolder.IsEmpty() || !CXFileSystem::Exists(packageFolder)) {
        log.AddMessage(3, "No content package exists at specified output path.");
        return false;
    }
    const CXString package = packageFolder.LastPathComponent();
    const CXAutoReference<HolvarAssetAccessor> folder = HolvarAssetAccessorFolder::Make(packageFolder, CXString());
    TagContainer manifest = TagContainer::MakeNew();
    if (!folder || !manifest.LoadFromFile(folder.Get(), CXString("manifest.chump"), "chump") ||
        std::string_view(manifest.GetString(Name("kind")).TextOrEmpty()) != "content-package" ||
        !manifest.HasTag(Name("target-platform"))) {
        log.AddMessage(3, "Unable to read package manifest.");
        return false;
    }

    TagContainer versions = Child(manifest, "target-build-versions");
    if (versions.GetBool(Name(kKOBPackageBuildText), false)) {
        log.AddMessage(1, "Output package already contains compiled script libraries for this build.");
        return true;
    }
    versions.SetInt(Name(kKOBPackageBuildText), 1);
    const TagContainer assets = manifest.GetSoup(Name("assets"));
    TagContainer caches = Child(manifest, "cache");
    TagContainer cache = Child(caches, kKOBPackageBuildText);

    std::vector<KUID> listed;
    KUIDSet seen;
    for (uint64_t i = 0; !assets.IsNull() && i < assets.GetTagCount(); ++i) {
        const TagContainer entry = assets.GetSoupAt(i);
        const KUID kuid = entry.IsNull() ? KUID::Null() : entry.GetAsKUID(Name("kuid"), KUID::Null());
        if (kuid.IsNull() || !seen.Insert(kuid).second)
            continue;
        listed.push_back(kuid);
        if (!AssetIndex::Global().IsKnown(kuid)) {
            Say(log, 3, "Failed to retrieve asset record for $(ASSET)", kuid, package, true);
            return false;
        }
        TagContainer copy;
        copy.CopyFrom(KOBGetCachedAssetSoup(kuid, "", false));
        copy.EnsureCreated();
        cache.SetSoup(Name(kuid.ToString().TextOrEmpty()), copy);
    }

    {
        VoskLogContext scope(CXString("KOBUpdatePackage"), none);
        for (const KUID& kuid : listed) {
            const CXAutoReference<HolvarAssetAccessor> source =
                KOBScriptCompileServices::Get().GetAccessorForLoading(kuid);
            if (!source) {
                Say(log, 3, "Unable to get source file path for $(ASSET) in package \"$(PACKAGE)\"", kuid, package);
                return false;
            }
            if (!KOBCompileAsset(kuid, source.Get(), log))
                Say(log, 3, "Unable to compile $(ASSET) in package \"$(PACKAGE)\"", kuid, package);
        }
    }

    CXString libraries = packageFolder;
    libraries.AppendPathComponent(CXString::Format("asset-libraries-%d", kKOBPackageBuild).Text());
    CXFileSystem::CreateDirectory(libraries);
    for (const KUID& kuid : listed) {
        const CXString compiled = KOBGetAssetLibraryCacheFolder(kuid, false);
        if (compiled.IsEmpty() || !CXFileSystem::IsDirectory(compiled))
            continue;
        CXString target = libraries;
        target.AppendPathComponent(CXString(kuid.ToSpacedText().Text()).Text());
        if (!CXFileSystem::IsDirectory(libraries) ||
            (CXFileSystem::CreateDirectory(target) != CXResultOK && !CXFileSystem::IsDirectory(target))) {
            Say(log, 3, "Unable to create script library output folder for $(ASSET) in package \"$(PACKAGE)\"", kuid,
                package);
            return false;
        }
        if (!KOBCopyFileTree(compiled, target, kKOBCopyIntoExisting, &log)) {
            Say(log, 3, "Unable to copy script libraries to output folder for $(ASSET) in package \"$(PACKAGE)\"", kuid,
                package);
            return false;
        }
    }

    caches.SetSoup(Name(kKOBPackageBuildText), cache);
    manifest.SetSoup(Name("cache"), caches);
    manifest.SetSoup(Name("target-build-versions"), versions);
    if (!manifest.SaveToFile(folder.Get(), CXString("manifest.chump"), "chump")) {
        Say(log, 3, "Unable to write updated package manifest for package \"$(PACKAGE)\"", none, package);
        return false;
    }
    return true;
}
