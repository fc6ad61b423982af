/*
 * Exercises the prebuilt content package life cycle against a real database on disk: export,
 * install, precache update and uninstall. A shared fixture puts a recording fake in place of the
 * package services, commits small assets, and wraps exported folders into single package files
 * that the install calls read back. Most tests run the same path: commit assets, export a folder,
 * pack it, switch to another database, install, then compare folder trees, log entries and
 * recorded usage events. Refusals are checked from two sides, by the logged error and by the disk
 * staying as it was. The active services and the active database are global state, so the order of
 * installs, switches and restores matters.
 */
#include "assetapi/KOBAssetInfo.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageCommands.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageServices.h"
#include "kuid/KUIDSet.h"
#include "tables/TargetPlatformList.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace packagetest;

namespace {

// Lets asset validation always pass and keeps usage events in memory, so a test outcome depends on
// the package code rather than on a remote service.
class FakeServices : public KOBPackageServices
{
public:
    bool ValidateAsset(const KUID&, HolvarAssetAccessor*, ResultsLog*) override { return true; }
    void SendUsageStatisticsHit(const char* event, const char* text) override
    {
        // The lock covers appends alone. Tests read events without it, after the call that sends
        // them has returned.
        std::lock_guard<std::mutex> hold(lock);
        // Event and text are joined by a colon, so installing a_b_c is recorded as
        // "dlc-install-package:a_b_c".
        events.push_back(std::string(event) + ":" + text);
    }
    bool IsKnownAuthor(int32_t userId) override { return userId != 13; }
    CXString ServiceHost() override { return CXString("content.example"); }

    std::mutex lock;
    std::vector<std::string> events;
};

class PackagePrebuilt : public PackageDatabase
{
protected:
    void SetUp() override
    {
        PackageDatabase::SetUp();
        // Install hands back the services that were active before; they are kept so that TearDown
        // can put them back.
        m_previous = KOBPackageServices::Install(&m_services);
    }
    void TearDown() override
    {
        // m_services is a member and dies with the fixture, so the global pointer must be moved
        // off it first. This runs before the base class takes the database down.
        KOBPackageServices::Install(m_previous);
        PackageDatabase::TearDown();
    }

    // Creates an asset, replaces its config, adds one body file, commits it and refreshes its
    // record. extraConfig is appended to the config as it stands, so it must be whole config
    // lines, such as a kuid-table block. Failures here are non-fatal: the test goes on and is
    // marked as failed.
    KUID Committed(const char* name, const std::string& extraConfig)
    {
        KOBAssetHandle handle = KOBCreateAsset(KUID::Null(), name, kKOBCreateWriteConfig);
        EXPECT_TRUE(handle.IsValid());
        // Read while the handle is still open, because the KUID is needed after the Reset below.
        const KUID kuid = handle.GetKUID();
        const std::string folder = Native(handle.GetAccessor());
        // The whole config is written anew, so the kuid line has to repeat the KUID the asset was
        // created with.
        WriteFile(folder + "/config.txt", "kuid " + std::string(kuid.ToString().TextOrEmpty()) +
                                              "\nkind \"scenery\"\nname \"" + name + "\"\n" + extraConfig);
        WriteFile(folder + "/body.txt", name);
        EXPECT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
        handle.Reset();
        // What the database's refresh of a changed record records: its dependencies.
        AssetRecordLock holder = AssetIndex::Global().LockRecord(kuid, true);
        holder->Refresh(true, holder, nullptr);
        return kuid;
    }

    std::string Packages() const { return std::string(KOBGetLocationFolder("packages").View()); }

    // A prebuilt package file carrying the exported folder.
    std::string PrebuiltFile(const std::string& folder, const char* identifier, const char* file)
    {
        // The folder becomes the file tree of a single entry. That entry has the fixed KUID 1:1:0
        // whatever assets the folder holds; the installed folder takes its name from
        // package-identifier instead.
        TagContainer files;
        const auto source = Folder(folder);
        EXPECT_TRUE(KOBImportFileTree(files, source.Get(), CXString(), "LZSS", nullptr, kKOBTreeAnyType));
        KOBPackageEntry entry;
        entry.config.SetKUID(N("kuid"), KUID(1, 1, 0));
        entry.SetFiles(files);
        TagContainer package = TagContainer::MakeNew();
        EXPECT_TRUE(KOBPackageAddAsset(package, entry).IsNull());
        package.SetString(N("package-identifier"), Zel::PString(identifier));
        // The file lands in the test's temporary folder. Using the same file name again targets
        // the same path.
        const std::string path = m_temp / file;
        EXPECT_TRUE(KOBPackageSave(package, Root().Get(), CXString(path.c_str())).IsNull());
        return path;
    }

    FakeServices m_services;
    KOBPackageServices* m_previous = nullptr;
};

} // namespace

// Two ways of treating a name are pinned here: an identifier is repaired into a usable folder
// name, while a command name that does not fit is refused with an empty result.
TEST(PackageIdentifiers, IdentifiersAndCommandNamesStayOneFolderName)
{
    struct Identifier
    {
        const char* text;
        const char* expected;
    };
    // Replacement goes byte by byte: the accented letter is two bytes in UTF-8, so it turns into
    // two underscores. A dot is replaced just in first place, which is why ".." becomes "_." and
    // "x.y" stays. Case is kept.
    const Identifier identifiers[] = {
        {"a/b:c", "a_b_c"}, {".hidden", "_hidden"}, {"x.y", "x.y"}, {"..", "_."}, {"a\\b", "a_b"},
        {"caf\xc3\xa9", "caf__"}, {"tab\there", "tab_here"}, {"Keep Case", "Keep Case"},
    };
    for (const Identifier& c : identifiers)
        EXPECT_EQ(std::string(KOBMakePackageIdentifier(c.text).View()), c.expected) << c.text;

    struct Command
    {
        const char* name;
        const char* expected;
    };
    // Accepted names come back in lower case, "MyPkg" as "mypkg". Separators, a colon, a leading
    // dot, a control character or an empty name give an empty string; inner dots and dashes pass.
    const Command names[] = {
        {"mypkg", "mypkg"}, {"MyPkg", "mypkg"}, {"../..", ""},  {"..", ""}, {".", ""},      {"a/b", ""},
        {"a\\b", ""},       {".x", ""},         {"", ""},        {"a:b", ""}, {"x\x01", ""}, {"dlc-1.2", "dlc-1.2"},
    };
    for (const Command& c : names)
        EXPECT_EQ(std::string(KOBCheckPackageCommandName(c.name).View()), c.expected) << c.name;
}

TEST_F(PackagePrebuilt, ExportWritesTheWholePackageFolderWithItsDependencies)
{
    const KUID b = Committed("B", "");
    // A lists B in its kuid-table, and the export below is given A alone. Finding two assets in
    // the result therefore proves that dependencies are followed.
    const KUID a = Committed("A", "kuid-table {\n  0 " + std::string(b.ToString().TextOrEmpty()) + "\n}\n");
    const std::string output = Packages() + "/mypkg";
    ResultsLog log;
    ASSERT_TRUE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("7"), CXString(output.c_str()),
                                         {}, KUIDSet{a}, &log))
        << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelInformation, "2 assets written to package at"), 1) << Dump(log);

    const auto folder = Folder(output);
    TagContainer manifest;
    ASSERT_TRUE(manifest.LoadFromFile(folder.Get(), CXString("manifest.chump"), "chump"));
    EXPECT_EQ(std::string(manifest.GetString(N("kind")).TextOrEmpty()), "content-package");
    EXPECT_EQ(std::string(manifest.GetString(N("package-build-number")).TextOrEmpty()), "7");
    EXPECT_NE(std::string(manifest.GetString(N("target-platform")).TextOrEmpty()).find("desktop"), std::string::npos);
    EXPECT_EQ(manifest.GetSoup(N("target-build-versions")).GetInt(N("76401"), 0), 1);
    const TagContainer assets = manifest.GetSoup(N("assets"));
    ASSERT_EQ(assets.GetTagCount(), 2u);
    // The children are gathered into a set because the test does not fix which asset is "0" and
    // which is "1".
    KUIDSet listed;
    for (const char* child : {"0", "1"})
        listed.Insert(assets.GetSoup(N(child)).GetAsKUID(N("kuid"), KUID::Null()));
    EXPECT_EQ(listed, (KUIDSet{a, b}));
    EXPECT_EQ(manifest.GetSoup(N("cache")).GetSoup(N("76401")).GetTagCount(), 2u);
    for (const KUID& kuid : {a, b}) {
        // Content folders are named by the spaced form of the KUID. The config.txt written by
        // Committed arrives as config.chump, while body.txt keeps its name.
        const std::string content = output + "/content/" + std::string(kuid.ToSpacedText().Text());
        EXPECT_TRUE(fs::exists(content + "/config.chump")) << content;
        EXPECT_TRUE(fs::exists(content + "/body.txt")) << content;
    }
    EXPECT_TRUE(fs::is_directory(output + "/asset-libraries-76401"));
    TagContainer cache;
    ASSERT_TRUE(cache.LoadFromFile(folder.Get(), CXString("config-cache.chump"), "chump"));
    EXPECT_EQ(cache.GetTagCount(), 2u);

    // A second export to the same path must fail, so an existing package folder is neither merged
    // nor overwritten.
    ResultsLog again;
    EXPECT_FALSE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("7"),
                                          CXString(output.c_str()), {}, KUIDSet{a}, &again));
    EXPECT_EQ(CountEntries(again, ResultsLevelError, "File already exists at specified output path"), 1);
}

TEST_F(PackagePrebuilt, MissingAndUnvalidatedDependenciesAreReportedAndLeftOut)
{
    const KUID stranger = Committed("Stranger", "");
    // C depends on a KUID that this test never commits, so its dependency cannot be met.
    const KUID c = Committed("C", "kuid-table {\n  0 <kuid:555:1>\n}\n");
    const std::string output = Packages() + "/partial";
    ResultsLog log;
    // The call returns false, yet it still writes a package with what could be exported. A false
    // result does not mean that the output folder is absent.
    EXPECT_FALSE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("1"),
                                          CXString(output.c_str()), {CXString("absent")}, KUIDSet{c, stranger}, &log));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "Missing dependency <kuid:555:1>."), 1) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "No assets from package \"absent\" are installed."), 1) << Dump(log);
    TagContainer manifest;
    ASSERT_TRUE(manifest.LoadFromFile(Folder(output).Get(), CXString("manifest.chump"), "chump"));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "Faulty dependencies for asset"), 1) << Dump(log);
    const TagContainer assets = manifest.GetSoup(N("assets"));
    // C is dropped for its missing dependency, which leaves Stranger as the single listed asset.
    ASSERT_EQ(assets.GetTagCount(), 1u);
    EXPECT_EQ(assets.GetSoupAt(0).GetAsKUID(N("kuid"), KUID::Null()), stranger);
}

TEST_F(PackagePrebuilt, InstallSwapsTheFolderInAndUninstallRemovesIt)
{
    const KUID a = Committed("A", "");
    // Exported outside the packages folder, so this tree stays untouched as the reference for the
    // comparisons below.
    const std::string exported = m_temp / "exported";
    ResultsLog made;
    ASSERT_TRUE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("3"),
                                         CXString(exported.c_str()), {}, KUIDSet{a}, &made))
        << Dump(made);
    const std::string file = PrebuiltFile(exported, "a/b:c", "prebuilt.cdp");

    UseDatabase("b");
    // Built after the switch, because Packages() asks for the current location at the time of the
    // call. The identifier "a/b:c" becomes the folder a_b_c.
    const std::string installed = Packages() + "/a_b_c";
    // Round 0 installs into an empty place and round 1 replaces the package already there. Both
    // must give the same tree and send one event, hence two equal events afterwards.
    for (int round = 0; round < 2; ++round) {
        ResultsLog log;
        EXPECT_EQ(std::string(KOBInstallPrebuiltPackage(CXString(file.c_str()), &log).TextOrEmpty()), "a_b_c")
            << Dump(log);
        EXPECT_EQ(Tree(installed), Tree(exported)) << round;
        EXPECT_TRUE(AssetIndex::Global().IsKnown(a)) << round << Dump(log);
    }
    EXPECT_EQ(m_services.events, (std::vector<std::string>{"dlc-install-package:a_b_c", "dlc-install-package:a_b_c"}));

    // A damaged file of the same package leaves the installed one as it was.
    TagContainer package;
    ASSERT_TRUE(KOBPackageOpen(package, Root().Get(), CXString(file.c_str())).IsNull());
    KOBPackageEntry entry = KOBPackageGetAsset(package, 0);
    TagContainer files = entry.GetFiles();
    const BCSRawDataPtr manifestBlock = files.GetDataBlock(N("manifest.chump"));
    std::string damaged(reinterpret_cast<const char*>(manifestBlock->GetBytes()), manifestBlock->GetLength());
    // One byte changes and the length stays the same, so the file still opens as a package but
    // carries a manifest with wrong content.
    damaged[0] = char(damaged[0] + 1);
    files.SetRawData(N("manifest.chump"), BCSRawData::CreateCopy(damaged.data(), damaged.size()));
    const std::string bad = m_temp / "damaged.cdp";
    ASSERT_TRUE(KOBPackageSave(package, Root().Get(), CXString(bad.c_str())).IsNull());
    const auto before = Tree(installed);
    ResultsLog refused;
    EXPECT_TRUE(KOBInstallPrebuiltPackage(CXString(bad.c_str()), &refused).IsNull());
    EXPECT_EQ(CountEntries(refused, ResultsLevelError, "$kob_failed_install_contentpackage"), 1) << Dump(refused);
    // Comparing whole trees shows that a failed install neither removes nor half replaces the
    // working package.
    EXPECT_EQ(Tree(installed), before);
    EXPECT_TRUE(AssetIndex::Global().IsKnown(a));

    ResultsLog removed;
    // Uninstall folds case, so "A_B_C" finds a_b_c. Its asset must leave the index along with the
    // folder.
    EXPECT_TRUE(KOBUninstallPrebuiltPackage("A_B_C", &removed)) << Dump(removed);
    EXPECT_FALSE(fs::exists(installed));
    EXPECT_FALSE(AssetIndex::Global().IsKnown(a));
    // The package is already gone by now: uninstalling it again still succeeds, and a null log is
    // accepted.
    EXPECT_TRUE(KOBUninstallPrebuiltPackage("a_b_c", nullptr));

    // "../.." would climb out of the packages folder, so the snapshot takes in the database's
    // whole user folder.
    const auto user = Tree(User("b"));
    ResultsLog hostile;
    EXPECT_FALSE(KOBUninstallPrebuiltPackage("../..", &hostile));
    EXPECT_EQ(CountEntries(hostile, ResultsLevelError, "$kob_package_name_refused"), 1);
    EXPECT_EQ(Tree(User("b")), user);
    EXPECT_TRUE(fs::exists(User("b")));
}

TEST_F(PackagePrebuilt, PrebuiltFilesThatAreNotOneNamedEntryAreRefused)
{
    // A file that does not exist and a file of the wrong shape give different errors; the second
    // is tested below.
    ResultsLog missing;
    EXPECT_TRUE(KOBInstallPrebuiltPackage(CXString((m_temp / "none.cdp").c_str()), &missing).IsNull());
    EXPECT_EQ(CountEntries(missing, ResultsLevelError, "$kob_unreadable_contentpackage_error"), 1);

    TagContainer two = TagContainer::MakeNew();
    // The KUIDs 5:1 and 5:2 differ, so the package really holds two entries. Its identifier is
    // valid, which leaves the entry count as the reason for the refusal.
    for (int32_t i = 1; i <= 2; ++i) {
        KOBPackageEntry entry;
        entry.config.SetKUID(N("kuid"), KUID(5, i, 0));
        ASSERT_TRUE(KOBPackageAddAsset(two, entry).IsNull());
    }
    two.SetString(N("package-identifier"), Zel::PString("two"));
    const std::string path = m_temp / "two.cdp";
    ASSERT_TRUE(KOBPackageSave(two, Root().Get(), CXString(path.c_str())).IsNull());
    ResultsLog log;
    EXPECT_TRUE(KOBInstallPrebuiltPackage(CXString(path.c_str()), &log).IsNull());
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_unreadable_contentpackage"), 1) << Dump(log);
    EXPECT_FALSE(fs::exists(Packages() + "/two"));
}

TEST_F(PackagePrebuilt, PrecacheDataJoinsTheInstalledPackageOnlyWhenItMatches)
{
    const KUID a = Committed("A", "");
    const std::string exported = m_temp / "exported";
    ASSERT_TRUE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("3"),
                                         CXString(exported.c_str()), {}, KUIDSet{a}, nullptr));
    UseDatabase("b");
    ASSERT_EQ(std::string(KOBInstallPrebuiltPackage(CXString(PrebuiltFile(exported, "pre", "pre.cdp").c_str()), nullptr)
                              .TextOrEmpty()),
              "pre");
    const std::string installed = Packages() + "/pre";

    // Builds a data package for asset a whose build, platform and version flag can each be set to
    // match the installed package or not. The file argument also names the source folder and goes
    // into lib.gs, so "good.cdp" yields the text "compiled good.cdp".
    auto precache = [&](const char* build, const char* platform, int32_t has76401, const char* file) {
        const std::string folder = m_temp / (std::string("data-") + file);
        const std::string spaced(a.ToSpacedText().Text());
        WriteFile(folder + "/asset-libraries-76401/" + spaced + "/lib.gs", std::string("compiled ") + file);
        TagContainer manifest = TagContainer::MakeNew();
        manifest.SetString(N("target-platform"), Zel::PString(platform));
        TagContainer versions = TagContainer::MakeNew();
        versions.SetInt(N("76401"), has76401);
        manifest.SetSoup(N("target-build-versions"), versions);
        manifest.SetString(N("kind"), Zel::PString("precache-data-package"));
        manifest.SetString(N("package-build-number"), Zel::PString(build));
        TagContainer cache = TagContainer::MakeNew();
        TagContainer built = TagContainer::MakeNew();
        // The cached config is named "cached" while the asset was committed as "A", so the check
        // further down can tell that the entry came from this package.
        built.SetSoup(N(a.ToString().TextOrEmpty()), Config(a, "cached"));
        cache.SetSoup(N("76401"), built);
        manifest.SetSoup(N("cache"), cache);
        EXPECT_TRUE(manifest.SaveToFile(Folder(folder).Get(), CXString("manifest.chump"), "chump"));
        return PrebuiltFile(folder, "pre", file);
    };
    // Uses the same parse as the export, so the platform always matches and cannot be the cause of
    // a refusal.
    const std::string platform = std::string(TargetPlatformList::Parse("desktop").ToText().View());
    struct Case
    {
        const char* name;
        const char* build;
        int32_t has76401;
    };
    // The installed package is build "3". The first case differs in the build alone; the second
    // has the right build but a 0 for the version key.
    const Case refused[] = {{"other package build", "4", 1}, {"not for this build", "3", 0}};
    for (const Case& c : refused) {
        const auto before = Tree(installed);
        ResultsLog log;
        EXPECT_FALSE(KOBApplyPrecacheDataPackage(Root().Get(), CXString(precache(c.build, platform.c_str(), c.has76401,
                                                                                  "refused.cdp")
                                                                             .c_str()),
                                                 true, &log))
            << c.name;
        EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_update_version_mismatch"), 1) << c.name << Dump(log);
        // The sibling "-temp" folder must not be left behind, whether the update is refused or, as
        // checked later, applied.
        EXPECT_FALSE(fs::exists(installed + "-temp")) << c.name;
        EXPECT_EQ(Tree(installed), before) << c.name;
    }

    ResultsLog log;
    const std::string good = precache("3", platform.c_str(), 1, "good.cdp");
    ASSERT_TRUE(KOBApplyPrecacheDataPackage(Root().Get(), CXString(good.c_str()), true, &log)) << Dump(log);
    EXPECT_EQ(ReadFile(installed + "/asset-libraries-76401/" + std::string(a.ToSpacedText().Text()) + "/lib.gs"),
              "compiled good.cdp");
    TagContainer manifest;
    ASSERT_TRUE(manifest.LoadFromFile(Folder(installed).Get(), CXString("manifest.chump"), "chump"));
    EXPECT_EQ(std::string(manifest.GetSoup(N("cache"))
                              .GetSoup(N("76401"))
                              .GetSoup(N(a.ToString().TextOrEmpty()))
                              .GetString(N("name"))
                              .TextOrEmpty()),
              "cached");
    EXPECT_FALSE(fs::exists(installed + "-temp"));
    // The event carries package, package build and version key. The last entry is read because the
    // install before it sent an event too.
    EXPECT_EQ(m_services.events.back(), "dlc-update-package:pre:3:76401");

    ResultsLog missing;
    // Database "c" never had "pre" installed. The file is the one that was just accepted, so the
    // missing target is what fails.
    UseDatabase("c");
    EXPECT_FALSE(KOBApplyPrecacheDataPackage(Root().Get(), CXString(good.c_str()), true, &missing));
    EXPECT_EQ(CountEntries(missing, ResultsLevelError, "$kob_package_update_target_dne"), 1) << Dump(missing);
}

TEST_F(PackagePrebuilt, CommandsCheckTheirNamesBeforeTheyTouchTheDisk)
{
    const KUID a = Committed("A", "");
    ResultsLog log;
    EXPECT_FALSE(KOBExportPackageCommand("../out", "1", "desktop", {}, KUIDSet{a}, &log));
    // Nine characters are refused, while the five of "short" pass below. The log is shared, so the
    // count of 2 covers this name and "../out".
    EXPECT_FALSE(KOBExportPackageCommand("ninechars", "1", "desktop", {}, KUIDSet{a}, &log));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_name_refused"), 2) << Dump(log);
    // With a valid package name, the call must still refuse an empty build number, one of 17
    // digits, and a bad name in the list of packages.
    EXPECT_FALSE(KOBExportPackageCommand("short", "", "desktop", {}, KUIDSet{a}, &log));
    EXPECT_FALSE(KOBExportPackageCommand("short", "12345678901234567", "desktop", {}, KUIDSet{a}, &log));
    EXPECT_FALSE(KOBExportPackageCommand("short", "1", "desktop", {CXString("../x")}, KUIDSet{a}, &log));
    EXPECT_FALSE(fs::exists(Packages() + "/short"));
    EXPECT_FALSE(fs::exists(m_temp / "out"));

    // The name refused above for its other arguments now works, so those attempts left nothing in
    // the way. The folder is made in lower case.
    ASSERT_TRUE(KOBExportPackageCommand("Short", "1", "desktop", {}, KUIDSet{a}, &log)) << Dump(log);
    EXPECT_TRUE(fs::exists(Packages() + "/short/manifest.chump"));
    EXPECT_EQ(std::string(KOBUpdatePackageFolder("SHORT", nullptr).View()), Packages() + "/short");
    EXPECT_TRUE(KOBUpdatePackageFolder("..", nullptr).IsEmpty());

    ResultsLog format;
    // x.zip is never created, yet the error is about the format: the name is judged before the
    // file is needed.
    EXPECT_TRUE(KOBInstallPackageCommand(CXString((m_temp / "x.zip").c_str()), &format).IsNull());
    EXPECT_EQ(CountEntries(format, ResultsLevelError, "Unsupported package format."), 1);
    EXPECT_TRUE(KOBUninstallPackageCommand("short", nullptr));
    EXPECT_FALSE(fs::exists(Packages() + "/short"));
}

namespace {

// Reports a quit from the first time it is asked, so an export under it has to stop early.
class QuittingServices : public FakeServices
{
public:
    bool IsQuitting() override { return true; }
};

} // namespace

TEST_F(PackagePrebuilt, AFailedCopyOrAQuitLeavesNoPackageFolder)
{
    const KUID plain = Committed("Plain", "");
    const KUID textured = Committed("Textured", "");
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, textured, kKOBOpenForEdit, nullptr));
        // The texture description points to an image that is plain text. Skipping validation in
        // the commit below lets it into the database.
        WriteFile(Native(handle.GetAccessor()) + "/wall.texture.txt", "Primary=wall.tga\n");
        WriteFile(Native(handle.GetAccessor()) + "/wall.tga", "not an image");
        ASSERT_TRUE(KOBCommitAssetEdits(handle, kKOBCommitSkipValidation, nullptr, nullptr));
    }
    // Without "desktop" every texture must be compiled for the target, and
    // nothing here compiles textures.
    const std::string output = Packages() + "/failing";
    ResultsLog log;
    EXPECT_FALSE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("android"), CXString("1"),
                                          CXString(output.c_str()), {}, KUIDSet{plain, textured}, &log));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "to output package"), 1) << Dump(log);
    // Plain has no texture and is part of the same export, but one failed asset must still take
    // the whole output folder with it.
    EXPECT_FALSE(fs::exists(output));

    QuittingServices quitting;
    // The returned pointer is dropped, since m_services is known to be the active one. It must be
    // put back before the local object goes out of scope; the check in between is non-fatal, so
    // that line is reached even when it fails.
    KOBPackageServices::Install(&quitting);
    ResultsLog quit;
    EXPECT_FALSE(KOBExportPrebuiltPackage(TargetPlatformList::Parse("desktop"), CXString("1"),
                                          CXString(output.c_str()), {}, KUIDSet{plain}, &quit));
    KOBPackageServices::Install(&m_services);
    EXPECT_FALSE(fs::exists(output));
    // Quitting is not an error: the call returns false and logs nothing.
    EXPECT_EQ(quit.GetEntryCount(), 0u) << Dump(quit);
}
