/*
 * Measures how long it takes to install one package whose single asset has many files. The package
 * is built once, outside the timed part; each iteration then sets up an empty database and times
 * the install into it. The set-up replaces process-wide state such as the data paths and the
 * global index, so it must be complete before the install starts. All files live under one
 * temporary folder, which is removed at the end.
 */
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageFormat.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

Zel::PString N(const char* text)
{
    return Zel::PString(text);
}

// A fresh user data folder with an empty database, as a first start makes.
void FreshDatabase(const fs::path& root)
{
    // Whatever an earlier iteration installed is deleted here, so the asset is new to the database
    // each time.
    fs::remove_all(root);
    const fs::path install = root / "install";
    const fs::path user = root / "user";
    fs::create_directories(install / "Resources" / "builtin");
    fs::create_directories(user);
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // SetupDataPaths runs.
    std::ofstream(install / "override-data-path.txt") << user.string();
    Zel::SetupDataPaths(CXString(install.c_str()));
    KOBSetupDatabaseFolders();
    HolvarAccessorServices::Install();
    AssetIndex::Global().Reset();
    AssetIndex::Global().StartEmptySettings();
    KOBInstallIndexServices();
    KUIDGenerator::SetBase(KUID(400, 1000, 0));
}

// One asset whose files all lie in one folder: the case that made an install
// grow with the square of its files.
std::string MakePackage(const fs::path& root, int32_t files)
{
    TagContainer tree = TagContainer::MakeNew();
    for (int32_t i = 0; i < files; ++i) {
        // The names have no folder part, so all entries become direct children of one container.
        const std::string name = "file" + std::to_string(i) + ".txt";
        const std::string bytes = "bytes of " + name;
        tree.SetRawData(N(name.c_str()), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    }
    TagContainer config = TagContainer::MakeNew();
    config.SetKUID(N("kuid"), KUID(77, 1, 0));
    config.SetString(N("kind"), N("scenery"));
    config.SetString(N("name"), N("Many files"));
    KOBPackageEntry entry;
    entry.SetConfig(config);
    entry.SetCompression("");
    entry.SetFiles(tree);
    TagContainer package = TagContainer::MakeNew();
    KOBPackageAddAsset(package, entry);
    // The package lies beside the "db" folder, not in it, so FreshDatabase does not delete it.
    const std::string path = (root / "many.cdp").string();
    CXAutoReference<HolvarAssetAccessor> at =
        CXAutoReference<HolvarAssetAccessor>::Adopt(new HolvarAssetAccessorFolder(CXString("/"), CXString()));
    KOBPackageSave(package, at.Get(), CXString(path.c_str()));
    return path;
}

void BM_InstallOneAssetOf10000Files(benchmark::State& state)
{
    // The process id keeps two runs at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("vosk-install-bench-" + std::to_string(::getpid()));
    const int32_t files = int32_t(state.range(0));
    fs::create_directories(root);
    const std::string package = MakePackage(root, files);
    uint32_t installed = 0;
    for (auto _ : state) {
        // Deleting and rebuilding the database would otherwise count towards the install time.
        state.PauseTiming();
        FreshDatabase(root / "db");
        state.ResumeTiming();
        ResultsLog log;
        installed = KOBInstallCDP(CXString(package.c_str()), &log, kKOBInstallCommit, nullptr, nullptr);
        // The package holds one asset, so any count but 1 is a failure. Up to three log entries go
        // into the error text to show the cause.
        if (installed != 1) {
            log.Lock();
            std::string text;
            for (uint32_t i = 0; i < log.GetEntryCount() && i < 3; ++i)
                text += std::string(log.GetEntry(i).text.View()) + "; ";
            log.Unlock();
            state.SkipWithError(("the package did not install: " + text).c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    // The index is reset before the files of its database are deleted.
    AssetIndex::Global().Reset();
    fs::remove_all(root);
    state.counters["files"] = double(files);
    state.counters["installed"] = double(installed);
}
BENCHMARK(BM_InstallOneAssetOf10000Files)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
