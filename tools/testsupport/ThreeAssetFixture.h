#pragma once
// Three small assets as config.txt folders (fixtures/threeassets/) and a real
// asset database on a temporary user folder that holds them.
//
//   shed      <kuid:400:101>      scenery "Fixture Shed", category class BH
//                                 (codes BD;RES), mesh "shed.im", a further
//                                 file "notes.txt"
//   platform  <kuid2:400:102:1>   scenery "Fixture Platform", category class
//                                 BR (codes BD;RRD), mesh "platform.im",
//                                 depends on the shed
//   faulty    <kuid:400:103>      kind "nosuchkind" (no validation
//                                 definition): the asset that fails validation
//
// The local author is user 400. A test program that includes this header
// links holvarkernel_operations; it finds the fixture through the source
// folder every test program is given (VOSK_SOURCE_DIR).
//
// ThreeAssetDatabase makes the process's data paths point at a new temporary
// installation and user folder, copies the fixture folders beside them
// (Source()), opens the database there (KOBOpenDatabase, load waited for)
// and, unless asked not to, installs the three assets: each is created with
// its own KUID, its folder's files are copied into the editing folder and the
// edit is committed, so they are local, locally modified assets (the config
// stored as "config.chump"). The
// destructor closes the database, empties the process's index and hands the
// database layer back as it was before the open (so a later test may edit
// assets without a database of its own). One per
// process at a time (the index and the data paths are process-wide).

#ifndef VOSK_SOURCE_DIR
#error "ThreeAssetFixture.h is for test programs (VOSK_SOURCE_DIR names the source tree)"
#endif

#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "containers/TagContainer.h"
#include "database/KOBDatabase.h"
#include "files/HolvarAssetAccessor.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "kuid/KUID.h"
#include "kuid/KUIDGenerator.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vosktest {

struct FixtureAsset
{
    const char* folder; // below fixtures/threeassets
    KUID kuid;
    const char* name;
};

// The three assets in folder order.
inline const std::vector<FixtureAsset>& ThreeAssets()
{
    static const std::vector<FixtureAsset> assets = {
        {"shed", KUID(400, 101, 0), "Fixture Shed"},
        {"platform", KUID(400, 102, 1), "Fixture Platform"},
        {"faulty", KUID(400, 103, 0), "Fixture Faulty"},
    };
    return assets;
}

// The fixture folders in the source tree (never written).
inline std::string ThreeAssetSourceFolder()
{
    return std::string(VOSK_SOURCE_DIR) + "/tools/testsupport/fixtures/threeassets";
}

// The KUID a folder's config.txt names; null when it does not read.
inline KUID ReadFixtureKUID(const std::string& folder)
{
    std::ifstream in(folder + "/config.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    if (text.empty() || !config.LoadFromStream(stream, false))
        return KUID::Null();
    return config.GetAsKUID(TagContainer::MakeTagName("kuid"), KUID::Null());
}

// Run after each asset InstallFixtureFolder installs, as the database's
// change notice runs in the program (asynchronously there): a program with
// a spec manager forgets its refused look-ups in it, so an asset asked for
// before its install (by an earlier test) is found after it. None by default.
inline void (*&FixtureInstalledNotice())()
{
    static void (*notice)() = nullptr;
    return notice;
}

// Installs one asset folder into the open database through the asset API:
// created with the KUID its config names, the files copied into its editing
// folder, committed without validation (the committed copy holds the
// config in its binary form, "config.chump"), then refreshed. The KUID, or
// null on failure.
inline KUID InstallFixtureFolder(const std::string& folder, ResultsLog* log = nullptr)
{
    const KUID kuid = ReadFixtureKUID(folder);
    if (kuid.IsNull())
        return KUID::Null();
    KOBAssetHandle handle = KOBCreateAsset(kuid, "", 0);
    if (!handle.IsValid())
        return KUID::Null();
    CXString editing;
    const CXAutoReference<HolvarAssetAccessor> storage = handle.GetAccessor();
    if (!storage || !storage->GetNativePath(editing, CXString()))
        return KUID::Null();
    std::error_code error;
    std::filesystem::create_directories(editing.Text(), error);
    std::filesystem::copy(folder, editing.Text(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error)
        return KUID::Null();
    if (!KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, log, nullptr))
        return KUID::Null();
    handle.Reset();
    // The commit writes the record from the config; the refresh works out
    // the dependencies and the search tags from the committed files.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
    if (!record)
        return KUID::Null();
    AssetIndex::Global().RefreshRecord(record);
    record = AssetRecordLock();
    if (void (*notice)() = FixtureInstalledNotice())
        notice();
    return kuid;
}

class ThreeAssetDatabase
{
public:
    explicit ThreeAssetDatabase(bool installAssets = true)
    {
        namespace fs = std::filesystem;
        if (m_temp.Path().empty())
            return;
        std::error_code error;
        fs::create_directories(Install() + "/Resources/builtin", error);
        // The installation's own images (the toolkit's and the programs'), as
        // an installed program finds them beside its other data.
        for (const char* folder : {"cage", "images"})
            fs::create_directory_symlink(fs::path(VOSK_SOURCE_DIR) / "data" / folder,
                                         Install() + "/Resources/" + folder, error);
        fs::create_directories(User(), error);
        {
            std::ofstream(Install() + "/override-data-path.txt", std::ios::binary) << User();
        }
        fs::copy(ThreeAssetSourceFolder(), Source(), fs::copy_options::recursive, error);
        if (error || !Zel::SetupDataPaths(CXString(Install().c_str())))
            return;
        KOBSetupDatabaseFolders();
        HolvarAccessorServices::Install();
        AssetIndex::Global().Reset();
        KOBDatabaseOpenParams parameters;
        parameters.runContentService = 0;
        if (!KOBOpenDatabase(parameters))
            return;
        m_open = true;
        KOBWaitForDatabaseLoad();
        KOBInstallIndexServices();
        if (!KUIDGenerator::SetBase(KUID(400, 1000, 0)))
            return;
        m_ready = true;
        if (installAssets)
            for (const FixtureAsset& asset : ThreeAssets())
                if (InstallFixtureFolder(Source() + "/" + asset.folder) != asset.kuid)
                    m_ready = false;
    }
    ~ThreeAssetDatabase()
    {
        if (m_open)
            KOBCloseDatabase();
        KOBReapDatabaseThreads();
        AssetIndex::Global().Reset();
        // The next test may edit assets without opening a database.
        KOBForgetClosedDatabase();
        // Nor does it find its resources in this installation, which goes
        // with the temporary folder (an empty installation clears the paths).
        Zel::SetupDataPaths(CXString());
    }
    ThreeAssetDatabase(const ThreeAssetDatabase&) = delete;
    ThreeAssetDatabase& operator=(const ThreeAssetDatabase&) = delete;

    // The database is open (and, when asked, the three assets installed).
    bool Ready() const { return m_ready; }
    const TempFolder& Temp() const { return m_temp; }
    std::string Install() const { return m_temp / "install"; }
    std::string User() const { return m_temp / "user"; }
    // The copy of the fixture folders, outside the user folder.
    std::string Source() const { return m_temp / "threeassets"; }

private:
    TempFolder m_temp{"vosk-threeassets"};
    bool m_open = false;
    bool m_ready = false;
};

} // namespace vosktest
