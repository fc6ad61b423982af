/*
 * Installs packages and asset folders into databases under a temporary folder and checks what ends
 * up on disk, in the index and in the log. A typical test builds entries in memory, saves them as
 * a .cdp file, installs it with a set of option flags and reads the asset's files back. Without
 * the commit flag the asset stays open for editing; with it the files are stored as a committed
 * version. KOBInstallCDP returns how many assets it installed, counting those skipped through
 * kKOBInstallSkipIfInstalled but not those refused or kept by a prompt.
 */
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "database/KOBDatabase.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kuid/KUIDGenerator.h"
#include "packages/KOBExportPackages.h"
#include "packages/KOBInstallAsset.h"
#include "packages/KOBInstallPackages.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFormat.h"
#include "paths/CXFolderNameCache.h"
#include "paths/ZelDataPaths.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"

#include "PackageTestSupport.h"
#include "KillTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace packagetest;

using PackageInstall = PackageDatabase;

TEST_F(PackageInstall, PackageMadeInOneDatabaseInstallsAndCommitsInAnother)
{
    const KUID kuid = MakeCommitted("Loco");
    // Compared without the configuration, which a commit keeps as config.chump instead of
    // config.txt.
    const auto expected = WithoutConfig(AssetFiles(kuid));
    ASSERT_EQ(expected.size(), 3u);
    const std::string package = m_temp / "loco.cdp";
    ResultsLog made;
    ASSERT_TRUE(KOBCreateCDP(CXString(package.c_str()), {kuid}, &made)) << Dump(made);

    UseDatabase("b");
    // Without this the rest would prove little: the asset must come from the package, not from the
    // database that made it.
    ASSERT_FALSE(AssetIndex::Global().IsKnown(kuid));
    ResultsLog log;
    EXPECT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 1u) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelSuccess, "$kob_installed"), 1) << Dump(log);
    EXPECT_EQ(CountLevel(log, ResultsLevelError), 0) << Dump(log);
    const auto installed = AssetFiles(kuid);
    EXPECT_EQ(WithoutConfig(installed), expected);
    EXPECT_EQ(installed.count("config.chump"), 1u);
    EXPECT_EQ(installed.count("config.txt"), 0u);
    EXPECT_FALSE(KOBIsAssetOpenForEdit(kuid));
    EXPECT_TRUE(KOBIsAssetLocal(kuid));
    EXPECT_EQ(KOBGetAssetRating(kuid), 5);
    EXPECT_EQ(std::string(KOBGetAssetConfig(kuid).GetString(N("name")).TextOrEmpty()), "Loco");

    // Again, skipping what is installed: one warning, nothing touched.
    ResultsLog again;
    // The skipped asset still counts in the result, so the call returns 1 although it installs
    // nothing.
    EXPECT_EQ(KOBInstallCDP(CXString(package.c_str()), &again, kKOBInstallCommit | kKOBInstallSkipIfInstalled, nullptr,
                            nullptr),
              1u);
    EXPECT_EQ(CountLevel(again, ResultsLevelWarning), 1) << Dump(again);
    EXPECT_EQ(CountEntries(again, ResultsLevelWarning, "$kob_already_installed_warn"), 1);
    EXPECT_EQ(again.GetEntryCount(), 1u) << Dump(again);
    EXPECT_EQ(AssetFiles(kuid), installed);
}

// The installed archive's a.txt as a reader opening the file afresh finds it.
std::string InstalledFileOnDisk(const std::string& archive, int32_t trial)
{
    const fs::path path(archive);
    const CXAutoReference<HolvarAssetAccessor> folder = Folder(path.parent_path().string());
    // A label of its own gives an accessor that has read nothing yet.
    const CXAutoReference<HolvarAssetAccessor> stored = KOBAccessorServices::Get().GetArchivedAccessor(
        folder.Get(), CXString(path.filename().c_str()), CXString::Format("install check %d", trial));
    std::unique_ptr<CXStream> stream = stored ? stored->OpenForReading(CXString("a.txt"), 0) : nullptr;
    if (!stream)
        return "(missing)";
    // The buffer is larger than the 96 KB files of the test below, so the bytes read give the
    // stored size, and a file that is too short or too long shows as a different text.
    std::string text(256 * 1024, '\0');
    text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
    return text;
}

// A child installs two versions of a package in turn and is killed at
// moments spread over a few whole installs: the asset is whole every time
// (one version or the other), and what the killed installs left is gone
// after the next load of the database.
TEST_F(PackageInstall, AnInstallKilledAnywhereLeavesOneWholeVersionAndTheNextLoadClearsWhatItLeft)
{
    const KUID kuid(77, 40, 0);
    // Each version is one character repeated, so a file that is cut short or mixes the two equals
    // neither.
    const std::string one(96 * 1024, '1');
    const std::string two(96 * 1024, '2');
    const std::string first = SavePackage("k1.cdp", {Entry(kuid, "Killed install", Files({{"a.txt", one}}))});
    const std::string second = SavePackage("k2.cdp", {Entry(kuid, "Killed install", Files({{"a.txt", two}}))});
    auto install = [&](const std::string& package) {
        return KOBInstallCDP(CXString(package.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr) == 1u;
    };
    ASSERT_TRUE(install(first));
    std::string archive;
    {
        // The lock is held only to learn where the archive lies; the block ends before the next
        // install.
        AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, false);
        ASSERT_TRUE(record);
        archive = Native(record->OpenLocalStorage());
    }
    ASSERT_FALSE(archive.empty());
    // Two installs are timed and the time is halved, in microseconds. The kill window is twice
    // that, and at least 2000: an install of 5000 gives 10000, one of 700 gives 2000.
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(install(second));
    ASSERT_TRUE(install(first));
    const auto oneInstall =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before) / 2;
    vosktest::KillWindow killWindow{uint32_t(std::max<int64_t>(2000, 2 * oneInstall.count()))};

    // The fixed seed repeats the same random numbers in each run, though what a kill hits still
    // depends on how fast the child gets on.
    std::mt19937 random(1300);
    std::set<char> seen;
    for (int trial = 0; trial < 100; ++trial) {
        // The child installs the second version on even turns and the first on odd ones, so that
        // its installs keep replacing one version by the other.
        ASSERT_TRUE(killWindow.Kill([&](int32_t n) { install(n % 2 == 0 ? second : first); }, random));
        const std::string text = InstalledFileOnDisk(archive, trial);
        ASSERT_TRUE(text == one || text == two) << "trial " << trial << ": " << text.size() << " bytes";
        // Notes which version was found by its first character, 1 or 2. Finding just one of them
        // over the hundred trials would mean that the kills came too early or too evenly to test a
        // replacement.
        seen.insert(text[0]);
    }
    // The kills fell across whole installs.
    EXPECT_EQ(seen.size(), 2u);

    // The index is written and loaded again in the test's own process, and that load has to clear
    // what the killed children left.
    KOBInternalWriteDatabase();
    KOBLoadDatabase();
    const fs::path temp(KOBGetTempFolder().Text());
    std::vector<std::string> left;
    // directory_iterator throws for a missing folder, and having no temporary folder at all is
    // fine here.
    if (fs::exists(temp))
        for (const auto& entry : fs::directory_iterator(temp))
            left.push_back(entry.path().filename().string());
    // Beside the archive nothing else may remain, so each other name in its folder counts as left
    // over.
    for (const auto& entry : fs::directory_iterator(fs::path(archive).parent_path()))
        if (entry.path().filename().string() != fs::path(archive).filename().string())
            left.push_back(entry.path().filename().string());
    // The message is put together only when the check fails, so front is not called on an empty
    // vector.
    EXPECT_TRUE(left.empty()) << left.size() << " left, first " << left.front();
    ASSERT_TRUE(install(second));
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)), (std::map<std::string, std::string>{{"a.txt", two}}));
}

TEST_F(PackageInstall, WithoutCommitTheAssetStaysOpenWithATextConfiguration)
{
    TagContainer config = Config(KUID(77, 1, 0), "Open");
    KOBPackageEntry entry = Entry(KUID(77, 1, 0), "Open", Files({{"a.txt", "first"}}));
    // Raw data is put in to show that it is left out of the text configuration.
    entry.config.SetRawData(N("thumbnail"), BCSRawData::CreateCopy("\x01\x02", 2));
    const std::string package = SavePackage("open.cdp", {entry});
    ResultsLog log;
    EXPECT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, 0, nullptr, nullptr), 1u) << Dump(log);
    EXPECT_TRUE(KOBIsAssetOpenForEdit(KUID(77, 1, 0)));
    // The second argument asks for the files being edited rather than the committed ones.
    const auto editing = AssetFiles(KUID(77, 1, 0), true);
    EXPECT_EQ(editing.at("a.txt"), "first");
    ASSERT_EQ(editing.count("config.txt"), 1u);
    EXPECT_EQ(editing.at("config.txt").find("thumbnail"), std::string::npos);
    EXPECT_EQ(CountEntries(log, ResultsLevelSuccess, "$kob_installed"), 1);
}

TEST_F(PackageInstall, AnAssetOpenForEditingIsNeverInstalledOver)
{
    const std::string first = SavePackage("first.cdp", {Entry(KUID(77, 2, 0), "Edited", Files({{"a.txt", "one"}}))});
    // Installed without the commit flag, so the asset stays open for editing.
    ASSERT_EQ(KOBInstallCDP(CXString(first.c_str()), nullptr, 0, nullptr, nullptr), 1u);
    AssetRecordLock record = AssetIndex::Global().LockRecord(KUID(77, 2, 0), false);
    const std::string folder = Native(record->OpenEditFolderStorage());
    // Only the folder's path is kept; the record is let go before the installs below.
    record.Release();
    WriteFile(folder + "/unsaved.txt", "work in progress");
    const auto before = Tree(folder);

    const std::string second = SavePackage("second.cdp", {Entry(KUID(77, 2, 0), "Edited", Files({{"a.txt", "two"}}))});
    // Both ways must give 0 with one warning and leave the unsaved file where it is.
    for (const uint32_t options : {0u, kKOBInstallCommit}) {
        ResultsLog log;
        EXPECT_EQ(KOBInstallCDP(CXString(second.c_str()), &log, options, nullptr, nullptr), 0u);
        EXPECT_EQ(CountEntries(log, ResultsLevelWarning, "$kob_install_open_for_edit"), 1) << Dump(log);
        EXPECT_EQ(Tree(folder), before);
    }
}

TEST_F(PackageInstall, AReplacementIsCommittedWithItsNewFiles)
{
    const KUID kuid(77, 3, 0);
    const std::string first = SavePackage("v1.cdp", {Entry(kuid, "Swap", Files({{"a.txt", "old"}, {"b.txt", "gone"}}))});
    ASSERT_EQ(KOBInstallCDP(CXString(first.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr), 1u);
    // b.txt is missing from the second package and must be gone afterwards: a replacement takes
    // the new set of files and is not merged into the old.
    const std::string second = SavePackage("v2.cdp", {Entry(kuid, "Swap", Files({{"a.txt", "new"}}))});
    ResultsLog log;
    EXPECT_EQ(KOBInstallCDP(CXString(second.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 1u) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelWarning, "$kob_already_installed_warn"), 1);
    EXPECT_EQ(CountEntries(log, ResultsLevelSuccess, "$kob_installed"), 1);
    EXPECT_FALSE(KOBIsAssetOpenForEdit(kuid));
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)), (std::map<std::string, std::string>{{"a.txt", "new"}}));
}

TEST_F(PackageInstall, ADigestMakesContentPristineOnlyWhenItCameOverVerifiedTLS)
{
    struct Case
    {
        const char* name;
        bool verified;
        bool validDigest;
        bool pristine;
    };
    // kKOBInstallPristine is passed in all three cases but takes effect only when the download was
    // verified and the digest matches. A failed condition costs the mark, not the install, which
    // returns 1 each time.
    const Case cases[] = {
        {"file with a matching digest", false, true, false},
        {"verified download with a wrong digest", true, false, false},
        {"verified download with a matching digest", true, true, true},
    };
    int32_t content = 10;
    for (const Case& c : cases) {
        const KUID kuid(88, content++, 0);
        KOBPackageEntry entry = Entry(kuid, c.name, Files({{"a.txt", "0123456789abcdef"}}));
        entry.config.SetString(N("dsid"), c.validDigest ? KOBFilesDigestText(entry.GetFiles()) : Zel::PString("1:1"));
        const std::string package = SavePackage((std::to_string(content) + ".cdp").c_str(), {entry});
        uint32_t options = kKOBInstallCommit | kKOBInstallPristine;
        if (c.verified)
            options |= kKOBInstallVerifiedDownload;
        ResultsLog log;
        ASSERT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, options, nullptr, nullptr), 1u) << c.name << Dump(log);
        KOBAssetInfo info;
        ASSERT_TRUE(KOBGetAssetInfo(kuid, info, 0));
        EXPECT_EQ(info.IsPristine(), c.pristine) << c.name;
    }
}

TEST_F(PackageInstall, HostilePackagesAreRefusedAndChangeNothingOnDisk)
{
    const std::string outside = m_temp / "outside/secret.txt";
    WriteFile(outside, "not for packages");
    const auto outsideFolder = Folder(m_temp / "outside");
    CXString outsideLocation;
    outsideFolder->GetLocationString(outsideLocation);
    // A well-formed reference to a file that exists, so that what refuses it is the rule on
    // references and not a failed read.
    const std::string reference = KOBMakeFilePathBlock(outsideLocation, CXString("secret.txt"));

    TagContainer climbing = TagContainer::MakeNew();
    climbing.SetSoup(Zel::PString(".."), Files({{"evil.txt", "x"}}));
    // fine.txt has a good name, yet it must not be installed either: one bad name refuses the
    // whole package.
    climbing.SetRawData(N("fine.txt"), BCSRawData::CreateCopy("ok", 2));
    TagContainer slash = TagContainer::MakeNew();
    slash.SetRawData(Zel::PString("a/../../b.txt"), BCSRawData::CreateCopy("x", 1));

    const std::string bytes = Patterned(4000, 5);
    TagContainer good;
    {
        const std::string source = m_temp / "lzss-source";
        WriteFile(source + "/a.txt", bytes);
        const auto folder = Folder(source);
        ASSERT_TRUE(KOBImportFileTree(good, folder.Get(), CXString(), "LZSS", nullptr, 0));
    }
    // Takes the proper LZSS block made from 4000 bytes and writes another length into its first
    // four bytes: 3990 is less than the data unpacks to, and 4010 is more.
    auto lzss = [&](uint32_t stored) {
        const BCSRawDataPtr block = good.GetDataBlock(N("a.txt"));
        std::string data(reinterpret_cast<const char*>(block->GetBytes()), block->GetLength());
        for (int i = 0; i < 4; ++i)
            data[i] = char(uint8_t(stored >> (8 * i)));
        return Files({{"a.txt", data}});
    };

    struct Case
    {
        const char* name;
        TagContainer files;
        const char* compression;
        const char* reason;
    };
    const Case cases[] = {
        {"reference to a file outside", Files({{"copy.txt", reference}}), "filepath", "$kob_package_reference_refused"},
        {"folder named ..", climbing, "", "$kob_package_file_bad_name"},
        {"name with separators", slash, "", "$kob_package_file_bad_name"},
        {"length past the end", lzss(0xFFFFFF00u), "LZSS", "$kob_package_bad_length"},
        {"LZSS block longer than stated", lzss(uint32_t(bytes.size() - 10)), "LZSS", "$kob_package_decompress_failed"},
        {"LZSS block shorter than stated", lzss(uint32_t(bytes.size() + 10)), "LZSS", "$kob_package_decompress_failed"},
    };

    UseDatabase("b");
    // The snapshot is taken once b is in use and compared after each package, so a leftover from
    // one case shows at once.
    const auto before = Tree(User("b"));
    int32_t content = 1;
    for (const Case& c : cases) {
        const KUID kuid(99, content++, 0);
        const std::string package =
            SavePackage((std::string("hostile-") + std::to_string(content) + ".cdp").c_str(),
                        {Entry(kuid, c.name, c.files, c.compression)});
        ResultsLog log;
        EXPECT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 0u) << c.name;
        // At least one entry gives the reason, while the failure of the install as a whole is
        // reported once.
        EXPECT_GE(CountEntries(log, ResultsLevelError, c.reason), 1) << c.name << "\n" << Dump(log);
        EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_failed_install"), 1) << c.name << "\n" << Dump(log);
        EXPECT_FALSE(AssetIndex::Global().IsKnown(kuid)) << c.name;
        EXPECT_EQ(Tree(User("b")), before) << c.name;
    }

    // A package file cut short anywhere is not read at all.
    const std::string whole = SavePackage("whole.cdp", {Entry(KUID(99, 50, 0), "whole", Files({{"a.txt", bytes}}))});
    const std::string data = ReadFile(whole);
    // Losing the last byte alone already makes the package unreadable, and the asset's KUID never
    // reaches the index.
    for (const size_t keep : {data.size() / 3, data.size() / 2, data.size() - 1}) {
        const std::string cut = m_temp / ("cut-" + std::to_string(keep) + ".cdp");
        WriteFile(cut, data.substr(0, keep));
        ResultsLog log;
        EXPECT_EQ(KOBInstallCDP(CXString(cut.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 0u) << keep;
        EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_unreadable_cdp"), 1) << keep << Dump(log);
    }
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(99, 50, 0)));
    EXPECT_EQ(Tree(User("b")), before);
}

TEST_F(PackageInstall, AssetsInstallFromTheirFoldersWithTheirFilesCopied)
{
    const std::string folder = m_temp / "MyLoco";
    // The KUID is written with two numbers, and the third then reads as 0.
    WriteFile(folder + "/config.txt", "kuid <kuid:300:5>\nkind \"scenery\"\nname \"From folder\"\nholvar-build 2.4\n");
    WriteFile(folder + "/Body.TXT", "body");
    // Not an accepted type: it is left out and the install still goes through.
    WriteFile(folder + "/readme.doc", "left out");
    ResultsLog log;
    const KUID kuid = KOBInstallAssetFromPath(Root().Get(), CXString(folder.c_str()), &log, kKOBInstallCommit,
                                              nullptr, nullptr);
    ASSERT_EQ(kuid, KUID(300, 5, 0)) << Dump(log);
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)), (std::map<std::string, std::string>{{"body.txt", "body"}}));
    // The folder's own name is kept in the configuration with its case, while the file Body.TXT
    // became body.txt.
    EXPECT_EQ(std::string(KOBGetAssetConfig(kuid).GetString(N("asset-filename")).TextOrEmpty()), "MyLoco");

    const std::string nameless = m_temp / "Nameless";
    // A configuration without a KUID gives a null KUID as the result and one warning.
    WriteFile(nameless + "/config.txt", "kind \"scenery\"\n");
    ResultsLog none;
    EXPECT_TRUE(KOBInstallAssetFromPath(Root().Get(), CXString(nameless.c_str()), &none, 0, nullptr, nullptr).IsNull());
    EXPECT_EQ(CountEntries(none, ResultsLevelWarning, "$kob_unable_read_config_at"), 1) << Dump(none);
    EXPECT_EQ(none.GetEntryCount(), 1u);
}

namespace {

// Gives the same answer to each prompt and keeps the prompts in the order asked, so a test can
// tell a refusal by answer from one where nothing was asked. In the tests here 1 keeps the
// installed asset and 3 replaces it.
class AnsweringPrompt : public KOBInstallPrompt
{
public:
    explicit AnsweringPrompt(int32_t answer) : m_answer(answer) {}
    int32_t Ask(const Zel::String& prompt, const Zel::String&, const KUID&, ResultsLog*) override
    {
        // A null text is stored as an empty string, as std::string must not be built from a null
        // pointer.
        asked.push_back(std::string(prompt.Text() ? prompt.Text() : ""));
        return m_answer;
    }
    std::vector<std::string> asked;

private:
    int32_t m_answer;
};

} // namespace

TEST_F(PackageInstall, APromptDecidesWhetherAnInstalledAssetIsReplaced)
{
    const KUID kuid(77, 9, 0);
    const std::string first = SavePackage("p1.cdp", {Entry(kuid, "Asked", Files({{"a.txt", "old"}}))});
    ASSERT_EQ(KOBInstallCDP(CXString(first.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr), 1u);
    const std::string second = SavePackage("p2.cdp", {Entry(kuid, "Asked", Files({{"a.txt", "new"}}))});

    // Keeping the asset gives 0, unlike a skip through the option, which counts as installed.
    AnsweringPrompt keep(1);
    EXPECT_EQ(KOBInstallCDP(CXString(second.c_str()), nullptr, kKOBInstallCommit, nullptr, &keep), 0u);
    EXPECT_EQ(keep.asked, (std::vector<std::string>{"$kob_prompt_alreadyinstalled"}));
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)).at("a.txt"), "old");

    AnsweringPrompt replace(3);
    EXPECT_EQ(KOBInstallCDP(CXString(second.c_str()), nullptr, kKOBInstallCommit, nullptr, &replace), 1u);
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)).at("a.txt"), "new");
}

TEST_F(PackageInstall, AnAssetOpenForEditingIsNotReadIntoAPackage)
{
    const std::string first = SavePackage("e.cdp", {Entry(KUID(77, 10, 0), "Editing", Files({{"a.txt", "x"}}))});
    ASSERT_EQ(KOBInstallCDP(CXString(first.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr), 1u);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, KUID(77, 10, 0), kKOBOpenForEdit, nullptr));
    // Letting go of the handle does not end the editing: the asset is still refused below.
    handle.Reset();
    ResultsLog log;
    const KOBPackageEntry entry = KOBReadAssetForPackage(KUID(77, 10, 0), &log, kKOBReadCompressed);
    EXPECT_FALSE(entry.HasValidKUID());
    // The refused entry still names the compression asked for, so the KUID is what tells success
    // from failure.
    EXPECT_EQ(std::string(entry.GetCompression().TextOrEmpty()), "LZSS");
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_already_open_for_edit"), 1) << Dump(log);

    ResultsLog unknown;
    EXPECT_FALSE(KOBReadAssetForPackage(KUID(77, 11, 0), &unknown, 0).HasValidKUID());
    EXPECT_EQ(CountEntries(unknown, ResultsLevelError, "$kob_unable_to_open"), 1) << Dump(unknown);
    EXPECT_FALSE(KOBCreateCDP(CXString((m_temp / "none.cdp").c_str()), {KUID(77, 11, 0)}, nullptr));
    // Nothing may be left on disk when an asset cannot be read.
    EXPECT_FALSE(fs::exists(m_temp / "none.cdp"));

    // A package of no assets writes nothing and says so.
    ResultsLog empty;
    EXPECT_FALSE(KOBCreateCDP(CXString((m_temp / "empty.cdp").c_str()), {}, &empty));
    EXPECT_EQ(CountEntries(empty, ResultsLevelError, "Missing AssetID parameter: nothing to write."), 1)
        << Dump(empty);
    EXPECT_FALSE(fs::exists(m_temp / "empty.cdp"));
}

TEST_F(PackageInstall, AnAssetSkippedAsInstalledStillCountsAsInstalled)
{
    const KUID first(77, 20, 0), second(77, 21, 0), third(77, 22, 0);
    const std::string one = SavePackage("one.cdp", {Entry(second, "Second", Files({{"a.txt", "already"}}))});
    ASSERT_EQ(KOBInstallCDP(CXString(one.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr), 1u);
    const std::string three = SavePackage("three.cdp", {Entry(first, "First", Files({{"a.txt", "1"}})),
                                                        Entry(second, "Second", Files({{"a.txt", "2"}})),
                                                        Entry(third, "Third", Files({{"a.txt", "3"}}))});
    ResultsLog log;
    // Three are counted, of which two were installed now and the second was skipped, as its old
    // file text shows.
    EXPECT_EQ(KOBInstallCDP(CXString(three.c_str()), &log, kKOBInstallCommit | kKOBInstallSkipIfInstalled, nullptr,
                            nullptr),
              3u);
    EXPECT_EQ(CountEntries(log, ResultsLevelSuccess, "$kob_installed"), 2) << Dump(log);
    EXPECT_EQ(WithoutConfig(AssetFiles(second)).at("a.txt"), "already");
    EXPECT_EQ(WithoutConfig(AssetFiles(third)).at("a.txt"), "3");
}

TEST_F(PackageInstall, DamagedPackageBytesNeverCrashAndAFailedInstallChangesNothing)
{
    // The entry is marked LZSS, and its files are imported with the same method, so the package is
    // sound before its bytes are changed.
    KOBPackageEntry entry = Entry(KUID(78, 1, 0), "Fragile", TagContainer::MakeNew(), "LZSS");
    {
        const std::string source = m_temp / "fragile";
        WriteFile(source + "/a.txt", Patterned(3000, 11));
        WriteFile(source + "/art/b.im", Patterned(500, 12));
        TagContainer files;
        ASSERT_TRUE(KOBImportFileTree(files, Folder(source).Get(), CXString(), "LZSS", nullptr, 0));
        entry.SetFiles(files);
    }
    const std::string good = ReadFile(SavePackage("fragile.cdp", {entry}));
    // A small generator with a fixed start makes the same damage in each run; unsigned arithmetic
    // wraps, so the overflow is well defined.
    uint32_t state = 12345;
    int32_t installed = 0;
    for (int32_t round = 0; round < 80; ++round) {
        std::string bytes = good;
        // One to three bytes are changed: round 4 gives 1 + 4 % 3 = 2.
        const int32_t flips = 1 + round % 3;
        for (int32_t i = 0; i < flips; ++i) {
            state = state * 1103515245u + 12345u;
            // The value is between 1 and 255 and so never 0, which would leave the byte as it was:
            // the top byte of state taken modulo 255 is 0 to 254, and 1 is added. The place comes
            // from the bits above the lowest eight.
            bytes[(state >> 8) % bytes.size()] ^= char(1 + (state >> 24) % 255);
        }
        const std::string path = m_temp / "mutated.cdp";
        WriteFile(path, bytes);
        const auto before = Tree(User("a"));
        ResultsLog log;
        const uint32_t count = KOBInstallCDP(CXString(path.c_str()), &log, kKOBInstallCommit, nullptr, nullptr);
        // Damage may fall where it does no harm to the install, so a success is allowed and
        // counted. A failure has to leave the files as they were and say something in the log.
        if (count == 0) {
            EXPECT_EQ(Tree(User("a")), before) << round << "\n" << Dump(log);
            EXPECT_GE(CountLevel(log, ResultsLevelError) + CountLevel(log, ResultsLevelWarning), 1) << round;
        } else {
            ++installed;
        }
        // Each round meets an empty database.
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        fs::remove_all(User("a") + "/local");
        fs::remove_all(User("a") + "/editing");
        KOBSetupDatabaseFolders();
    }
    // At least one damaged package has to be refused, or the checks for failure would never have
    // run.
    EXPECT_LT(installed, 80);
}

TEST_F(PackageInstall, AnInstalledAssetOpenForEditingIsRefusedBeforeAnyPrompt)
{
    const KUID kuid(77, 30, 0);
    const std::string first = SavePackage("c1.cdp", {Entry(kuid, "Edited", Files({{"a.txt", "committed"}}))});
    ASSERT_EQ(KOBInstallCDP(CXString(first.c_str()), nullptr, kKOBInstallCommit, nullptr, nullptr), 1u);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, kuid, kKOBOpenForEdit, nullptr));
    // Read while the handle is open, as the accessor comes from it.
    const std::string folder = Native(handle.GetAccessor());
    handle.Reset();
    WriteFile(folder + "/a.txt", "unsaved edit");

    const std::string second = SavePackage("c2.cdp", {Entry(kuid, "Edited", Files({{"a.txt", "incoming"}}))});
    // The answer 3 would replace the asset if the question were put, so an empty list of prompts
    // shows that the open edit is found first.
    AnsweringPrompt replace(3);
    ResultsLog log;
    EXPECT_EQ(KOBInstallCDP(CXString(second.c_str()), &log, kKOBInstallCommit, nullptr, &replace), 0u);
    EXPECT_TRUE(replace.asked.empty());
    EXPECT_EQ(CountEntries(log, ResultsLevelWarning, "$kob_install_open_for_edit"), 1) << Dump(log);
    EXPECT_EQ(ReadFile(folder + "/a.txt"), "unsaved edit");
    // Both copies survive: the edited file in its folder and the committed one that AssetFiles
    // reads by default.
    EXPECT_EQ(WithoutConfig(AssetFiles(kuid)).at("a.txt"), "committed");
}

// What an asset lacked is asked afresh once the missing asset is installed:
// the dependant's cached answers do not outlive the install.
TEST_F(PackageInstall, InstallingAMissingDependencyClearsItsDependantsCachedAnswers)
{
    const std::string user = m_temp / "User";
    WriteFile(user + "/config.txt", "kuid <kuid:300:20>\nkind \"scenery\"\nname \"User\"\nholvar-build 3.5\n"
                                    "kuid-table\n{\n  0 <kuid:300:21>\n}\n");
    const std::string used = m_temp / "Used";
    WriteFile(used + "/config.txt", "kuid <kuid:300:21>\nkind \"scenery\"\nname \"Used\"\nholvar-build 3.5\n");
    const uint8_t both = KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies;
    // Keeps just the two dependency bits of the second status byte, so other findings about the
    // asset do not disturb the comparisons. The query is made anew on each call, so a stale cached
    // answer would show.
    auto dependencyBits = [] {
        KOBAssetInfo info;
        EXPECT_TRUE(KOBGetAssetInfo(KUID(300, 20, 0), info, kKOBInfoHealth | kKOBInfoDependencies));
        return uint8_t(info.status[1] & (KOBAssetInfo::kMissingDependencies | KOBAssetInfo::kFaultyDependencies));
    };
    ResultsLog log;
    ASSERT_EQ(KOBInstallAssetFromPath(Root().Get(), CXString(user.c_str()), &log, kKOBInstallCommit, nullptr, nullptr),
              KUID(300, 20, 0))
        << Dump(log);
    // Asked twice: the second answer is the cached one.
    EXPECT_EQ(dependencyBits(), both);
    EXPECT_EQ(dependencyBits(), both);
    EXPECT_TRUE(KOBIsAssetUnavailable(KUID(300, 20, 0), true));

    ASSERT_EQ(KOBInstallAssetFromPath(Root().Get(), CXString(used.c_str()), &log, kKOBInstallCommit, nullptr, nullptr),
              KUID(300, 21, 0))
        << Dump(log);
    EXPECT_EQ(dependencyBits(), 0);
    EXPECT_FALSE(KOBIsAssetUnavailable(KUID(300, 20, 0), true));

    // Gone again: the dependant lacks it again.
    ASSERT_TRUE(AssetIndex::Global().RemoveRecordByKUID(KUID(300, 21, 0)));
    EXPECT_EQ(dependencyBits() & KOBAssetInfo::kMissingDependencies, KOBAssetInfo::kMissingDependencies);
}

namespace {

// Each file holds its own name, so a file stored under the wrong name is noticed when read.
TagContainer ManyFiles(int32_t count)
{
    TagContainer files = TagContainer::MakeNew();
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        files.SetRawData(N(name.c_str()), BCSRawData::CreateCopy(name.data(), name.size()));
    }
    return files;
}

} // namespace

// Installing an asset lists each folder it writes into a bounded number of
// times, not once or twice a file: the install no longer grows with the
// square of a folder's files.
TEST_F(PackageInstall, AnAssetOfManyFilesListsItsFoldersABoundedNumberOfTimes)
{
    const std::string package = SavePackage("many.cdp", {Entry(KUID(77, 5, 0), "Many", ManyFiles(300))});
    ResultsLog log;
    // The counter runs on from earlier work, so the difference is taken, and the package is saved
    // first to keep its own listings out. Listing once per file would give 300 at least, far over
    // the bound of 60.
    const uint64_t before = CXFolderNameCache::ListingsMade();
    ASSERT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 1u) << Dump(log);
    const uint64_t listings = CXFolderNameCache::ListingsMade() - before;
    EXPECT_LT(listings, 60u);
    const auto installed = AssetFiles(KUID(77, 5, 0));
    EXPECT_EQ(WithoutConfig(installed).size(), 300u);
    EXPECT_EQ(installed.at("file123.txt"), "file123.txt");
}

// A package holds at most the set number of files for one asset: past it the
// install fails with one message and leaves no asset behind.
TEST_F(PackageInstall, APackageWithMoreFilesThanTheBoundIsRefusedWhole)
{
    // The bound is set to 50, so that 51 files are one too many and 50 just fit.
    AssetIndex::Global().SetSettingInt("developer", "max_package_files", 50);
    const std::string package = SavePackage("toomany.cdp", {Entry(KUID(77, 6, 0), "Too many", ManyFiles(51))});
    ResultsLog log;
    EXPECT_EQ(KOBInstallCDP(CXString(package.c_str()), &log, kKOBInstallCommit, nullptr, nullptr), 0u);
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_too_many_files"), 1) << Dump(log);
    EXPECT_FALSE(KOBIsAssetLocal(KUID(77, 6, 0)));
    EXPECT_FALSE(KOBIsAssetOpenForEdit(KUID(77, 6, 0)));

    // At the bound it installs.
    const std::string fits = SavePackage("fits.cdp", {Entry(KUID(77, 7, 0), "Fits", ManyFiles(50))});
    ResultsLog again;
    EXPECT_EQ(KOBInstallCDP(CXString(fits.c_str()), &again, kKOBInstallCommit, nullptr, nullptr), 1u) << Dump(again);
    EXPECT_EQ(WithoutConfig(AssetFiles(KUID(77, 7, 0))).size(), 50u);
}
