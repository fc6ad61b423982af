/*
 * Runs the asset commands of the command utility in-process through a Session and compares their
 * replies, results and effects on the database. The fixtures open a database with the three assets
 * or an empty one, and register the user folder, the validator and a script compile that does
 * nothing. RecordingAssetServices takes the place of the package, download and repair layers where
 * a test needs to see what a command passes on. A reply is an echo line, then result lines marked
 * "+", "-", "!" or ";", then the closing count, and many tests cut off the echo before they
 * compare.
 */
#include "UtilAssetCommandServices.h"
#include "UtilCommandServices.h"
#include "UtilCommandTestSupport.h"
#include "UtilPackageNames.h"
#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "assetapi/KOBAssetInfo.h"
#include "containers/TagContainer.h"
#include "database/KOBAssetValidator.h"
#include "entry/NIMAssetValidator.h"
#include "entry/NIMValidateAsset.h"
#include "fileops/KOBFileOperations.h"
#include "files/HolvarAssetAccessor.h"
#include "filters/KOBFilterElementString.h"
#include "folders/KOBLocation.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "kinds/SpecKinds.h"
#include "maintenance/KOBCompileAsset.h"
#include "manager/SpecsManager.h"
#include "spec/HolvarBaseSpec.h"
#include "streams/CXStream.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF as stored, which the golden replies depend on. A file that cannot be
// opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Missing parent folders are made and an existing file is replaced. The stream is a temporary that
// closes at the end of its statement, so a command run next reads the full text.
void WriteText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A reply file of tests/golden: the exact lines, CR LF included.
std::string Golden(const char* name)
{
    return ReadText(std::string(VOSK_SOURCE_DIR) + "/app/commandutil/tests/golden/" + name);
}

bool Has(const std::string& reply, const std::string& text)
{
    return reply.find(text) != std::string::npos;
}

// The search restarts one character after each match, so overlapping matches would count
// separately.
size_t Count(const std::string& reply, const std::string& text)
{
    size_t count = 0;
    for (size_t at = reply.find(text); at != std::string::npos; at = reply.find(text, at + 1))
        ++count;
    return count;
}

// The user data folder of the fixture's database for relative paths.
class DatabaseServices : public UtilCommandServices
{
public:
    // The newest object made is the one in use, because each registers itself here. Destroying one
    // registers null, not the object before it, so a second one should live no longer than the
    // commands that need it.
    explicit DatabaseServices(std::string user) : m_user(std::move(user)) { Install(this); }
    ~DatabaseServices() override { Install(nullptr); }
    CXString GetUserDataFolder() override { return CXString(m_user.c_str()); }
    CXString GetDatabaseFolder(const char* which) override { return CXString((m_user + "/" + which).c_str()); }

private:
    std::string m_user;
};

// Records what the commands hand to the layers that are still being built.
class RecordingAssetServices : public UtilAssetCommandServices
{
public:
    // From here until it is destroyed the commands reach this object. Calls it does not override,
    // such as InstallAssetFromPath, keep the behaviour of the base class.
    RecordingAssetServices() { Install(this); }
    ~RecordingAssetServices() override { Install(nullptr); }

    bool UninstallPackage(const CXString& name, ResultsLog*) override
    {
        // The name is recorded as it arrives, so the tests can see the cleaning that the command
        // did before the call.
        Record("uninstall " + std::string(name.View()));
        // False stands for a package that was not there; the uninstall command is still expected
        // to end with result 0.
        return false;
    }
    bool ExportPackage(const CXString& formats, const CXString& build, const CXString& name,
                       const std::vector<CXString>& dependencies, const KUIDSet& kuids, ResultsLog*) override
    {
        // All arguments go into one line: formats, build, name, then the dependencies marked
        // "dep:" and the KUIDs, so one string comparison checks them all.
        std::string text = "export " + std::string(formats.View()) + " " + std::string(build.View()) + " " +
                           std::string(name.View());
        for (const CXString& dependency : dependencies)
            text += " dep:" + std::string(dependency.View());
        for (const KUID& kuid : kuids)
            text += " " + std::string(kuid.ToString().TextOrEmpty());
        Record(text);
        return true;
    }
    bool GetPackageAssets(const CXString& name, KUIDSet& out) override
    {
        Record("assets " + std::string(name.View()));
        if (name != CXString("core"))
            return false;
        // The platform is put in before the shed on purpose of order: the listing shows the shed
        // first, as the set hands out its KUIDs sorted.
        out.Insert(KUID(400, 102, 1));
        out.Insert(KUID(400, 101, 0));
        return true;
    }
    bool InstallFromTessary(const KUID& kuid, ResultsLog*) override
    {
        Record("tsy " + std::string(kuid.ToString().TextOrEmpty()));
        // The shed alone fails to install, which lets a test see how the command treats a
        // dependency that could not be fetched.
        return kuid != KUID(400, 101, 0);
    }
    bool RepairDatabase(int32_t level, bool verbose, ResultsLog& log) override
    {
        Record("repair " + std::to_string(level) + (verbose ? " verbose" : ""));
        // The fault goes into the log while the method still returns true, so the command has to
        // take its result from the log.
        if (repairFinds)
            log.AddMessage(ResultsLevelError, "found a fault");
        return true;
    }
    CXString GetAuthorName(int32_t userId) override
    {
        // One known user has a name and the others come out as their number, for instance 7 as
        // "#7".
        return userId == 400 ? CXString("zed") : CXString::Format("#%d", userId);
    }

    std::vector<std::string> Calls()
    {
        // The list is copied under the lock, because commands may record from several threads
        // while a test holds the object.
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    // Set by a test before the command runs; RepairDatabase then logs an error.
    bool repairFinds = false;

private:
    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(call);
    }
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// The fixture's database (installed unless asked otherwise), the real
// validation with the installation's definitions, and one session.
// The script system of the program stands ready; the fixture's assets name
// no script, so their compile has nothing to do.
class ReadyScriptSystem final : public KOBScriptCompileServices
{
public:
    class NoScripts final : public KOBCompileSpec
    {
    public:
        bool CompileScripts(ResultsLog&) override { return true; }
        bool CheckScripts() override { return true; }
    };
    bool WaitForScriptSystem() override { return true; }
    // The answer None comes with an empty out, so nothing the caller held before can pass for a
    // cached spec.
    Cached FindCachedSpec(const KUID&, std::unique_ptr<KOBCompileSpec>& out) override
    {
        out.reset();
        return Cached::None;
    }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID&, HolvarAssetAccessor*) override
    {
        return std::make_unique<NoScripts>();
    }
};

// The members are built in the order they are declared: m_services needs the user folder of
// m_database, and the session comes last so that it is destroyed first.
class AssetCommandsBase : public ::testing::Test
{
protected:
    explicit AssetCommandsBase(bool install) : m_database(install) {}
    void SetUp() override
    {
        // If an ASSERT fails here the test body is skipped but TearDown still runs, and then
        // registers the null pointers the m_previous members start with.
        ASSERT_TRUE(m_database.Ready());
        ASSERT_TRUE(NIMLib::Initialise(CXString(VOSK_RESOURCES_DIR)));
        m_previousValidator = KOBAssetValidator::Install(&m_validator);
        m_previousCompile = KOBScriptCompileServices::Install(&m_compile);
    }
    void TearDown() override
    {
        // Restored in reverse order, before the members are destroyed, so that no global pointer
        // to them is left for the next test.
        KOBScriptCompileServices::Install(m_previousCompile);
        KOBAssetValidator::Install(m_previousValidator);
    }

    // All lines of a test run in the same session, so m_session.Result() always belongs to the
    // line run last.
    std::string Run(const std::string& line) { return m_session.Run(line.c_str()); }

    vosktest::ThreeAssetDatabase m_database;
    DatabaseServices m_services{m_database.User()};
    NIMLib::AssetValidator m_validator;
    KOBAssetValidator* m_previousValidator = nullptr;
    ReadyScriptSystem m_compile;
    KOBScriptCompileServices* m_previousCompile = nullptr;
    Session m_session;
};

class AssetCommands : public AssetCommandsBase
{
protected:
    AssetCommands() : AssetCommandsBase(true) {}
};

class FreshDatabaseCommands : public AssetCommandsBase
{
protected:
    FreshDatabaseCommands() : AssetCommandsBase(false) {}
};

const char* const kShed = "<kuid:400:101>";
// The platform has version 1 and is written in the kuid2 form, the other two have version 0. The
// tests use the same assets as KUID(400, 102, 1), KUID(400, 101, 0) and KUID(400, 103, 0).
const char* const kPlatform = "<kuid2:400:102:1>";
const char* const kFaulty = "<kuid:400:103>";

// Finds the consists through the category filter, which covers the whole database; the fixture's
// three assets are not among them.
KUIDSet Consists()
{
    KUIDSet found;
    KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString("CN")).FindMatchingAssets(found);
    return found;
}

// Returns the command to run, not its reply; the tests pass it to Run.
std::string StatusLines()
{
    return std::string("status ") + kShed;
}

} // namespace

TEST_F(FreshDatabaseCommands, InstallFromPathInstallsTheFixtureAndTheListingsMatchTheGoldenReplies)
{
    const std::string installed = Run("installfrompath \"" + m_database.Source() + "\"");
    EXPECT_EQ(m_session.Result(), 0) << installed;
    EXPECT_EQ(Count(installed, " : $kob_installed\r\n"), 3u) << installed;
    EXPECT_TRUE(Has(installed, "+ <kuid:400:101> : $kob_installed\r\n")) << installed;
    EXPECT_TRUE(Has(installed, "OK (0 Errors, 0 Warnings)\r\n")) << installed;
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);

    std::string replies;
    // The replies are joined before they are compared, so this order has to match the golden file,
    // which the endpoint and program tests use as well.
    for (const std::string& line :
         {std::string("list ") + kShed + " " + kPlatform + " " + kFaulty, std::string("status ") + kShed,
          std::string("status ") + kPlatform, std::string("status ") + kFaulty,
          std::string("filterbystatus IL ") + kShed + " " + kPlatform + " " + kFaulty,
          std::string("filterbystatus il ") + kShed + " " + kPlatform})
        replies += Run(line);
    EXPECT_EQ(replies, Golden("listings.txt"));

    // The source folders are read, never changed.
    EXPECT_EQ(ReadText(m_database.Source() + "/shed/notes.txt"), "A shed for the tests.\n");
    // Installing again replaces the three assets with the same files.
    EXPECT_EQ(Count(Run("installfrompath \"" + m_database.Source() + "\""), "$kob_installed"), 3u);
    // Still three records, so the second install replaced the assets and added none.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);
}

TEST_F(FreshDatabaseCommands, InstallFromPathChecksItsPathAndSkipsAssetsOpenForEditing)
{
    struct Case
    {
        std::string line;
        int32_t result;
        std::string expected;
    };
    const std::string nothing = m_database.Temp() / "nothing";
    // Folders inside folders, but no configuration anywhere, so the search goes down and finds no
    // asset.
    fs::create_directories(nothing + "/empty/deeper");
    const std::vector<Case> cases = {
        {"installfrompath", -1, "- <NULL> : Missing input path parameter.\r\n"},
        {"installfrompath a b", -1, "- <NULL> : Missing input path parameter.\r\n"},
        {"installfrompath /no/such/folder", -1, "- <NULL> : Invalid input path \"/no/such/folder\"\r\n"},
        // A tree without any asset folder fails without a message.
        {"installfrompath \"" + nothing + "\"", -1, "OK (0 Errors, 0 Warnings)\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        EXPECT_EQ(m_session.Result(), c.result) << c.line;
        EXPECT_TRUE(Has(reply, c.expected)) << c.line << "\n" << reply;
    }
    // Two line breaks are the echo and the closing count, so the failure shows in the result only.
    EXPECT_EQ(Count(Run("installfrompath \"" + nothing + "\""), "\r\n"), 2u);

    // A relative path starts from the user data folder; an asset folder
    // holding another is one asset.
    fs::create_directories(m_database.User() + "/incoming/shed");
    fs::copy(m_database.Source() + "/shed", m_database.User() + "/incoming/shed", fs::copy_options::recursive);
    // The faulty asset is placed inside the shed's folder. The search must stop at the shed, the
    // outer asset, so one install is expected and 400:103 stays unknown.
    fs::copy(m_database.Source() + "/faulty", m_database.User() + "/incoming/shed/inner", fs::copy_options::recursive);
    std::string reply = Run("installfrompath incoming");
    EXPECT_EQ(m_session.Result(), 0) << reply;
    EXPECT_EQ(Count(reply, "$kob_installed"), 1u) << reply;
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(400, 103, 0)));

    // An install never goes over edits that are not committed.
    ASSERT_EQ(Run(std::string("edit ") + kShed).find("- "), std::string::npos);
    // The folder was found, so the command succeeds; the asset says why it stayed.
    reply = Run("installfrompath incoming");
    // The result is 0 because the path was good; the asset that stayed is a warning line, marked
    // "!".
    EXPECT_EQ(m_session.Result(), 0) << reply;
    EXPECT_TRUE(Has(reply, "! <kuid:400:101> : $kob_install_open_for_edit\r\n")) << reply;
    EXPECT_TRUE(KOBIsAssetOpenForEdit(KUID(400, 101, 0)));
}

TEST_F(AssetCommands, EditShowsTheEditFlagAndCommitClearsIt)
{
    // The whole reply is compared, the echo with its quoted argument included.
    EXPECT_EQ(Run(std::string("edit ") + kShed),
              "; <NULL> : edit \"<kuid:400:101>\"\r\n+ <kuid:400:101> : $kob_log_openforedit_success\r\n"
              "OK (0 Errors, 0 Warnings)\r\n");
    EXPECT_TRUE(Has(Run(StatusLines()), "+ <kuid:400:101> : EIabdpLmfou : BD;RES;SY;SCEN : Fixture Shed\r\n"));
    // Both assets are asked for and only the open one is listed; the one the filter drops leaves
    // no line and no error.
    EXPECT_EQ(Run(std::string("filterbystatus E ") + kShed + " " + kPlatform),
              "; <NULL> : filterbystatus \"E\" \"<kuid:400:101>\" \"<kuid2:400:102:1>\"\r\n"
              "+ <kuid:400:101> : EIabdpLmfou : BD;RES;SY;SCEN : Fixture Shed\r\n"
              "OK (0 Errors, 0 Warnings)\r\n");

    // One asset open, one not: the other is no error.
    const std::string committed = Run(std::string("commit ") + kShed + " " + kPlatform);
    EXPECT_EQ(m_session.Result(), 0) << committed;
    EXPECT_TRUE(Has(committed, "+ <kuid:400:101> : $kob_log_commit_success\r\n")) << committed;
    // The asset that is not open gets a ";" line, which counts neither as an error nor as a
    // warning.
    EXPECT_TRUE(Has(committed, "; <NULL> : Asset not open for editing: <kuid2:400:102:1>\r\n")) << committed;
    EXPECT_TRUE(Has(committed, "OK (0 Errors, 0 Warnings)\r\n")) << committed;
    EXPECT_TRUE(Has(Run(StatusLines()), "+ <kuid:400:101> : eIabdpLmfou : BD;RES;SY;SCEN : Fixture Shed\r\n"));
    EXPECT_FALSE(KOBIsAssetOpenForEdit(KUID(400, 101, 0)));
}

TEST_F(AssetCommands, RevertDiscardsTheEditsAndDeleteRemovesTheAsset)
{
    ASSERT_EQ(Run(std::string("edit ") + kPlatform).find("- "), std::string::npos);
    std::string reply = Run(std::string("revert ") + kPlatform);
    EXPECT_EQ(m_session.Result(), 0) << reply;
    EXPECT_TRUE(Has(reply, "+ <kuid2:400:102:1> : $kob_log_revert_success\r\n")) << reply;
    EXPECT_FALSE(KOBIsAssetOpenForEdit(KUID(400, 102, 1)));
    // Nothing to revert: the command fails.
    Run(std::string("revert ") + kPlatform);
    // The first revert closed the platform, so the second finds nothing open.
    EXPECT_EQ(m_session.Result(), -1);

    // A good KUID, an empty argument and an unknown KUID in one line: the faulty asset is deleted
    // although the unknown one makes the whole command fail.
    reply = Run(std::string("delete ") + kFaulty + " \"\" <kuid:77:1>");
    EXPECT_EQ(m_session.Result(), -1) << reply;
    EXPECT_TRUE(Has(reply, " : $kob_log_delete_success\r\n")) << reply;
    EXPECT_TRUE(Has(reply, "- <NULL> : KOBDeleteAsset> unknown asset <kuid:77:1>\r\n")) << reply;
    EXPECT_FALSE(AssetIndex::Global().IsKnown(KUID(400, 103, 0)));
    // After the deletion the KUID is treated like one that was never installed.
    reply = Run(std::string("status ") + kFaulty);
    EXPECT_EQ(m_session.Result(), -1);
    EXPECT_EQ(reply, "; <NULL> : status \"<kuid:400:103>\"\r\n- <kuid:400:103> : Unknown AssetID.\r\n"
                     "OK (1 Errors, 0 Warnings)\r\n");
}

TEST_F(AssetCommands, ArgumentsAreCheckedAndEachFailureIsOneErrorLine)
{
    struct Case
    {
        const char* line;
        int32_t result;
        const char* expected; // the reply after the echo line
    };
    // Each row gives a line, its result and the exact reply after the echo. Result and error count
    // are separate: filterbystatus below logs one error and returns 0, while encrypt without
    // arguments returns -1 and logs none. Lists are worked through up to the end or the first bad
    // argument depending on the command, so the rows also fix which lines appear before the error.
    const Case cases[] = {
        {"edit kuid:1:2", -1, "- <NULL> : Invalid AssetID parameter for 'edit': kuid:1:2.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"edit <kuid:77:1>", -1, "- <kuid:77:1> : Unknown AssetID.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"commit x <kuid:400:101>", -1,
         "- <NULL> : Invalid AssetID parameter for 'commit': x.\r\n; <NULL> : Asset not open for editing: "
         "<kuid:400:101>\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"commit <kuid:77:1>", -1, "- <NULL> : Failed to query asset: <kuid:77:1>\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"revert 1:2", -1, "- <NULL> : Invalid AssetID parameter for 'revert': 1:2.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"delete <kuid:1:2", -1,
         "- <NULL> : Invalid AssetID parameter for 'delete': <kuid:1:2.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"status", -1, "- <NULL> : Missing AssetID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"status <kuid:77:1>", -1, "- <kuid:77:1> : Unknown AssetID.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        // Invalid KUIDs of filterbystatus are reported but do not fail it.
        {"filterbystatus I nokuid \"\" <kuid:400:101>", 0,
         "- <NULL> : Invalid AssetID parameter for 'filterbystatus': nokuid.\r\n"
         "+ <kuid:400:101> : eIabdpLmfou : BD;RES;SY;SCEN : Fixture Shed\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"printconfig", -1, "- <NULL> : Missing AssetID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"printconfig <kuid:400:101>", 0, "OK (0 Errors, 0 Warnings)\r\n"},
        {"printconfig <kuid:77:1>", -1, "- <kuid:77:1> : Asset is not local.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"validate", -1, "- <NULL> : Missing AssetID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"validate <kuid:77:1>", -1, "- <kuid:77:1> : Unknown AssetID\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"compresstexture", -1, "- <NULL> : Missing AssetID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"encrypt", -1, "OK (0 Errors, 0 Warnings)\r\n"},
        {"list <kuid:400:101> \"\" <kuid:400:103>", -1,
         "+ <kuid:400:101> : + #0 : <kuid:400:101>\r\n- <NULL> : Expected KUID parameter but found \"\"\r\n"
         "OK (1 Errors, 0 Warnings)\r\n"},
        {"list", 0, "OK (0 Errors, 0 Warnings)\r\n"},
        {"list-latest-versions <kuid:400:101> bad", -1,
         "- <NULL> : Invalid AssetID parameter for 'list-latest-versions': bad.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"list-dependencies", -1, "- <NULL> : Missing KUID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"list-dependencies direct", 0, "OK (0 Errors, 0 Warnings)\r\n"},
        {"searchbycategory ZZZ", -1,
         "- <NULL> : The category entered is either not valid or there's no asset that meets those criteria.\r\n"
         "OK (1 Errors, 0 Warnings)\r\n"},
        {"search-by-keyword nothingmatches", 0,
         "+ <NULL> : 0 : assets matching the specified criteria.\r\nOK (0 Errors, 0 Warnings)\r\n"},
        {"installcdp", -1, "- <NULL> : Missing input filepath parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"installfromtsy <kuid:1:2 ", -1,
         "- <NULL> : Invalid AssetID parameter for 'installfromtsy': <kuid:1:2.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"install-package a.cdp b.cdp", -1, "- <NULL> : Invalid parameters.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"install-package pack.zip", -1, "- <NULL> : Unsupported package format.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"uninstall-package", -1, "- <NULL> : Invalid parameters.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"createcdp", -1, "- <NULL> : Missing output path parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"createcdp out.txt <kuid:400:101>", -1,
         "- <NULL> : The output filename must have a .cdp extension.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        // The bare form is a KUID for createcdp.
        {"createcdp out.cdp 1:2", -1, "- <kuid:1:2> : Asset is not local.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        // A package of no assets writes nothing, wherever it was to go.
        {"createcdp out.cdp", -1, "- <NULL> : Missing AssetID parameter: nothing to write.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"createcdp /proc/vosk-none.cdp", -1,
         "- <NULL> : Missing AssetID parameter: nothing to write.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"createcdp out.cdp <kuid:400:101> nonsense", -1,
         "- <NULL> : Invalid AssetID parameter for 'createcdp': nonsense.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"export-package s3tc verylongname 1 <kuid:400:101>", -1,
         "- <NULL> : Over-long package name \"verylongname\"\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"export-package s3tc pack 12345678901234567 <kuid:400:101>", -1,
         "- <NULL> : Invalid package build number \"12345678901234567\"\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"export-package s3tc pack", -1, "- <NULL> : Invalid package build number \"\"\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"export-package s3tc pack 1 core", -1, "- <NULL> : Missing AssetID parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"repairdatabase full", -1, "- <NULL> : Unknown parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"flagrepairdatabase full", -1, "- <NULL> : Unknown parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"importconsists", -1, "- <NULL> : Missing input path parameter.\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"convert-config", -1, "- <NULL> : Invalid file path\r\nOK (1 Errors, 0 Warnings)\r\n"},
        {"convert-config /no/such/config.txt", -1, "- <NULL> : Invalid file path\r\nOK (1 Errors, 0 Warnings)\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        const size_t echoEnd = reply.find("\r\n");
        ASSERT_NE(echoEnd, std::string::npos) << c.line;
        // Adding 2 skips the line break after the echo. The rest is compared in full, so an extra
        // line fails as much as a missing one.
        EXPECT_EQ(reply.substr(echoEnd + 2), c.expected) << c.line;
        EXPECT_EQ(m_session.Result(), c.result) << c.line;
    }
    // Nothing of the database changed.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);
    // The refused createcdp lines name out.cdp as their output, and none of them may leave such a
    // file behind.
    EXPECT_FALSE(fs::exists(m_database.User() + "/out.cdp"));
}

TEST_F(AssetCommands, ValidateReportsTheFaultsOfTheFaultyAsset)
{
    // The check needs the validator that SetUp registered with the installation's definitions.
    std::string reply = Run(std::string("validate ") + kFaulty);
    EXPECT_EQ(m_session.Result(), -1) << reply;
    // A kind without a validation definition is an error of that asset.
    EXPECT_TRUE(Has(reply, "- <kuid:400:103> : $nim_container_nokind")) << reply;
    EXPECT_FALSE(Has(reply, "OK (0 Errors")) << reply;
    // The letters show the fault too.
    EXPECT_TRUE(Has(Run(std::string("status ") + kFaulty), "+ <kuid:400:103> : eIabdpLmFou :  : Fixture Faulty\r\n"));
    // An asset older than build 3.5 is not validated for upload.
    ASSERT_FALSE(Has(Run(std::string("edit ") + kPlatform), "- "));
    {
        KOBAssetHandle handle;
        // The handle is opened for edit only to learn the folder that holds the files being
        // edited.
        ASSERT_TRUE(KOBAssetHandle::Open(handle, KUID(400, 102, 1), kKOBOpenForEdit, nullptr));
        CXString folder;
        ASSERT_TRUE(handle.GetAccessor()->GetNativePath(folder, CXString()));
        // The handle is released before the files are changed behind it on disk.
        handle.Reset();
        // The binary configuration is removed so that the config.txt written below is the one the
        // commit has to take.
        fs::remove(std::string(folder.Text()) + "/config.chump");
        std::string config = ReadText(m_database.Source() + "/platform/config.txt");
        // The 16 characters of "holvar-build 3.5" are replaced by a text of the same length. If
        // the fixture no longer held that text, find would give npos and replace would throw, so
        // the test cannot go on with an unchanged build.
        config.replace(config.find("holvar-build 3.5"), 16, "holvar-build 3.2");
        WriteText(std::string(folder.Text()) + "/config.txt", config);
    }
    ASSERT_FALSE(Has(Run(std::string("commit ") + kPlatform), "- "));
    reply = Run(std::string("validate ") + kPlatform);
    EXPECT_EQ(m_session.Result(), -1) << reply;
    // The refusal is the only error, so the old build is found before any other validation adds
    // lines.
    EXPECT_EQ(reply.substr(reply.find("\r\n") + 2),
              "- <kuid2:400:102:1> : $kob_upload_asset_obsolete\r\nOK (1 Errors, 0 Warnings)\r\n");

    // Whatever another asset's validation finds is about that asset alone.
    reply = Run(std::string("validate ") + kShed);
    EXPECT_FALSE(Has(reply, "<kuid:400:103>")) << reply;
    // An error under <NULL> would be one that names no asset; the shed's reply may have none of
    // those either.
    EXPECT_FALSE(Has(reply, "- <NULL>")) << reply;
}

namespace {

// Changes the record of an installed asset the way the database would after
// a scan: built in, payware, a stored build.
void SetRecord(const KUID& kuid, bool builtIn, bool payware, float build)
{
    // The lock is held until the function returns, so the record is free again before the next
    // command reads it. Only the index record changes; the asset's files stay as they are.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
    // This ASSERT leaves the helper only; the test that called it goes on and is marked as failed.
    ASSERT_TRUE(record);
    AssetIndexRec& r = *record.Record();
    r.status1.Set(AssetIndexRec::kBuiltIn, builtIn);
    r.status2.Set(AssetIndexRec::kPayware, payware);
    r.build = build;
}

} // namespace

TEST_F(AssetCommands, StatusLettersShowBuiltInAndPaywareAndTheFilterNeedsEveryLetter)
{
    const KUID shed(400, 101, 0);
    // Each property changes one letter: b becomes B for built in and p becomes P for payware, so
    // "both" turns eIabdpLmfou into eIaBdPLmfou. The other letters must not move.
    const struct
    {
        const char* name;
        bool builtIn;
        bool payware;
        const char* letters;
    } cases[] = {
        {"plain", false, false, "eIabdpLmfou"},
        {"built in", true, false, "eIaBdpLmfou"},
        {"payware", false, true, "eIabdPLmfou"},
        {"both", true, true, "eIaBdPLmfou"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRecord(shed, c.builtIn, c.payware, 3.5f);
        const std::string line = std::string("+ <kuid:400:101> : ") + c.letters + " : BD;RES;SY;SCEN : Fixture Shed\r\n";
        EXPECT_TRUE(Has(Run(StatusLines()), line)) << Run(StatusLines());
        // IB: installed and built in; o: not obsolete; an empty filter: all.
        const struct
        {
            // A capital asks for a property and a small letter for its absence. With the payware
            // row, "P" lists the shed and "p" does not; "IB" needs both letters, so it lists only
            // the rows that are built in.
            const char* filter;
            bool listed;
        } filters[] = {{"IB", c.builtIn}, {"o", true}, {"P", c.payware}, {"p", !c.payware}, {"O", false}};
        for (const auto& f : filters) {
            const std::string reply = Run(std::string("filterbystatus ") + f.filter + " " + kShed);
            // A filter that matches nothing is still a success.
            EXPECT_EQ(m_session.Result(), 0) << reply;
            EXPECT_EQ(Has(reply, line), f.listed) << f.filter << "\n" << reply;
        }
    }
    // The platform is neither: IB lists the built-in shed only.
    SetRecord(shed, true, false, 3.5f);
    const std::string reply = Run(std::string("filterbystatus IB ") + kShed + " " + kPlatform);
    EXPECT_TRUE(Has(reply, "+ <kuid:400:101> : eIaBdpLmfou : ")) << reply;
    // The text ends in " : " because the echo repeats the KUID too, there followed by a quote
    // mark.
    EXPECT_FALSE(Has(reply, "<kuid2:400:102:1> : ")) << reply;
    // An unknown KUID has no letters, under a filter too, and fails the command.
    const std::string unknown = Run("filterbystatus I <kuid:77:1>");
    EXPECT_EQ(m_session.Result(), -1) << unknown;
    EXPECT_EQ(unknown.substr(unknown.find("\r\n") + 2),
              "- <kuid:77:1> : Unknown AssetID.\r\nOK (1 Errors, 0 Warnings)\r\n");
}

TEST_F(AssetCommands, TheUploadCheckRefusesOldAndPaywareAssetsBeforeValidating)
{
    const KUID shed(400, 101, 0);
    // A build below 3.5 is refused first, then payware, and only what passes both is validated.
    // 3.4999 becomes 349 and is refused like 3.49, so it is not rounded up to 350. The row with
    // 3.2 and payware shows that the first refusal ends the check.
    const struct
    {
        const char* name;
        float build;
        bool payware;
        const char* refusal; // null: validated
    } cases[] = {
        {"3.49 is obsolete", 3.49f, false, "$kob_upload_asset_obsolete"},
        {"3.4999 truncates to 349", 3.4999f, false, "$kob_upload_asset_obsolete"},
        {"obsolete and payware: only obsolete", 3.2f, true, "$kob_upload_asset_obsolete"},
        {"3.5 reaches the payware test", 3.5f, true, "$kob_upload_asset_payware"},
        {"3.5 and free is validated", 3.5f, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The build is set in the index record while the shed's configuration stays unchanged, so
        // the check is seen to go by the record.
        SetRecord(shed, false, c.payware, c.build);
        const std::string reply = Run(std::string("validate ") + kShed);
        const std::string body = reply.substr(reply.find("\r\n") + 2);
        if (c.refusal) {
            EXPECT_EQ(m_session.Result(), -1) << reply;
            // One refusal is the whole body, so no finding of the validation itself may follow it.
            EXPECT_EQ(body, std::string("- <kuid:400:101> : ") + c.refusal + "\r\nOK (1 Errors, 0 Warnings)\r\n");
        } else {
            EXPECT_EQ(m_session.Result(), 0) << reply;
            EXPECT_EQ(body, "OK (0 Errors, 0 Warnings)\r\n");
        }
    }
    // An asset with no files of its own cannot be checked.
    const std::string unknown = Run("validate <kuid:77:1>");
    EXPECT_EQ(m_session.Result(), -1) << unknown;
}

TEST_F(AssetCommands, ValidateAndTheFaultyLetterAgreeAfterTheAssetChanges)
{
    // An integer written with a decimal point is an error entry that lets
    // the validation go on: the asset is faulty all the same.
    const std::string source = ReadText(m_database.Source() + "/shed/config.txt");
    // The error count of a reply's closing "OK (N Errors, M Warnings)" line.
    const auto errorCount = [](const std::string& reply) {
        const size_t at = reply.rfind("OK (");
        // The 4 skips "OK (" and atoi stops at the first character that is no digit: "OK (2
        // Errors, ..." gives 2. A reply without that line gives -1, which the test below counts as
        // not faulty.
        return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 4);
    };
    // The order matters: the second row commits the original configuration over the broken one, so
    // it shows that the faulty state goes away again.
    const struct
    {
        const char* name;
        std::string config;
        bool faulty;
    } cases[] = {
        {"count 1.5", source + "count \"1.5\"\n", true},
        {"mended", source, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(Has(Run(std::string("edit ") + kShed), "- "));
        {
            KOBAssetHandle handle;
            ASSERT_TRUE(KOBAssetHandle::Open(handle, KUID(400, 101, 0), kKOBOpenForEdit, nullptr));
            CXString folder;
            ASSERT_TRUE(handle.GetAccessor()->GetNativePath(folder, CXString()));
            // Released before the files are replaced, as the commit below has to read what is then
            // on disk.
            handle.Reset();
            // With the binary form gone, the text written next is the only configuration in the
            // folder.
            fs::remove(std::string(folder.Text()) + "/config.chump");
            WriteText(std::string(folder.Text()) + "/config.txt", c.config);
        }
        // The commit is expected to take the faulty configuration without an error line; the fault
        // is reported by validate and by the status letters.
        ASSERT_FALSE(Has(Run(std::string("commit ") + kShed), "- "));

        const std::string validated = Run(std::string("validate ") + kShed);
        EXPECT_EQ(errorCount(validated) > 0, c.faulty) << validated;
        EXPECT_EQ(m_session.Result(), c.faulty ? -1 : 0) << validated;
        const std::string status = Run(std::string("status ") + kShed);
        // F and f mark the faulty state, and the letter must agree with what validate has just
        // reported for the same files.
        EXPECT_TRUE(Has(status, c.faulty ? " : eIabdpLmFou : " : " : eIabdpLmfou : ")) << status;
    }
}

TEST_F(AssetCommands, DependencyListingsWalkDirectOrWholeClosureWithoutTheArguments)
{
    // A third level: the faulty asset depends on the platform.
    ASSERT_EQ(Run(std::string("edit ") + kFaulty).find("- "), std::string::npos);
    KOBAssetHandle handle;
    ASSERT_TRUE(KOBAssetHandle::Open(handle, KUID(400, 103, 0), kKOBOpenForEdit, nullptr));
    CXString folder;
    ASSERT_TRUE(handle.GetAccessor()->GetNativePath(folder, CXString()));
    // The path has been copied into folder, so the handle can go before the file is written and
    // the asset committed.
    handle.Reset();
    // The added table makes the chain faulty, platform, shed, which is needed to tell a direct
    // listing from the whole closure.
    WriteText(std::string(folder.Text()) + "/config.txt",
              ReadText(m_database.Source() + "/faulty/config.txt") + "kuid-table\n{\n  0 <kuid2:400:102:1>\n}\n");
    ASSERT_FALSE(Has(Run(std::string("commit ") + kFaulty), "- "));

    struct Case
    {
        std::string line;
        std::string listed;
    };
    // From the faulty asset, "direct" gives the platform and the closure gives the shed as well.
    // Assets named in the line are left out of its reply: the faulty asset and the platform
    // together leave only the shed. The lists come out in KUID order, not in the order they were
    // reached or named.
    const std::vector<Case> cases = {
        {std::string("list-dependencies ") + kFaulty + " direct", "; <kuid2:400:102:1> : \r\n"},
        {std::string("list-dependencies ") + kFaulty, "; <kuid:400:101> : \r\n; <kuid2:400:102:1> : \r\n"},
        // "direct" counts only exactly so, as the last argument.
        {std::string("list-dependencies ") + kFaulty + " DIRECT", "; <kuid:400:101> : \r\n; <kuid2:400:102:1> : \r\n"},
        {std::string("list-dependants ") + kShed + " direct", "; <kuid2:400:102:1> : \r\n"},
        {std::string("list-dependants ") + kShed, "; <kuid2:400:102:1> : \r\n; <kuid:400:103> : \r\n"},
        {std::string("list-dependencies ") + kFaulty + " " + kPlatform, "; <kuid:400:101> : \r\n"},
        {std::string("list-latest-versions ") + kPlatform + " " + kShed,
         "; <kuid:400:101> : \r\n; <kuid2:400:102:1> : \r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        EXPECT_EQ(m_session.Result(), 0) << c.line;
        const size_t echoEnd = reply.find("\r\n");
        EXPECT_EQ(reply.substr(echoEnd + 2), c.listed + "OK (0 Errors, 0 Warnings)\r\n") << c.line;
    }
}

TEST_F(AssetCommands, SearchesCountAndListTheMatchingAssets)
{
    struct Case
    {
        const char* line;
        const char* expected;
    };
    // The shed has BD and RES, the platform BD without RES. So "bd" finds both, whatever its case,
    // "BD;RES" asks for both codes and finds the shed, and "BD;-RES" shuts the shed out. The first
    // line gives the count and the entries are numbered from #0.
    const Case cases[] = {
        {"searchbycategory bd", "+ <NULL> : 2 : assets matching the specified criteria.\r\n"
                                "+ <kuid:400:101> : + #0 : <kuid:400:101>\r\n"
                                "+ <kuid2:400:102:1> : + #1 : <kuid2:400:102:1>\r\n"},
        {"searchbycategory -a BD;RES", "+ <NULL> : 1 : assets matching the specified criteria.\r\n"
                                       "+ <kuid:400:101> : + #0 : <kuid:400:101>\r\n"},
        {"searchbycategory BD;-RES", "+ <NULL> : 1 : assets matching the specified criteria.\r\n"
                                     "+ <kuid2:400:102:1> : + #0 : <kuid2:400:102:1>\r\n"},
        {"authors", "+ <NULL> : #400\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        EXPECT_EQ(m_session.Result(), 0) << c.line;
        EXPECT_EQ(reply.substr(reply.find("\r\n") + 2), std::string(c.expected) + "OK (0 Errors, 0 Warnings)\r\n")
            << c.line;
    }
    // Made after the loop, because the "authors" row there expects the plain "#400"; from here on
    // the same user comes out as "zed".
    RecordingAssetServices names;
    EXPECT_TRUE(Has(Run("authors"), "\r\n+ <NULL> : zed\r\nOK (0 Errors, 0 Warnings)\r\n"));

    // A fresh database waits for its repair: nothing is counted.
    EXPECT_EQ(Run("countbuiltins"), "; <NULL> : countbuiltins\r\n- <NULL> : 0\r\nOK (1 Errors, 0 Warnings)\r\n");
    EXPECT_EQ(m_session.Result(), -1);
    // Passing the current level clears it, and the count then gives the fixture's three assets.
    AssetIndex::Global().ClearRepairLevel(AssetIndex::Global().GetRepairLevel());
    EXPECT_EQ(Run("countbuiltins"), "; <NULL> : countbuiltins\r\n+ <NULL> : 3\r\nOK (0 Errors, 0 Warnings)\r\n");
}

TEST_F(AssetCommands, KeywordsAreAddedRemovedBackedUpAndImported)
{
    EXPECT_EQ(Run(std::string("add-keyword \"Steam, Express\" ") + kShed + " junk"),
              "; <NULL> : add-keyword \"Steam, Express\" \"<kuid:400:101>\" \"junk\"\r\n"
              "- <NULL> : Invalid AssetID parameter for 'add-keyword': junk.\r\nOK (1 Errors, 0 Warnings)\r\n");
    // The wrong KUID is logged as an error, but the command still succeeds and the shed gets its
    // keywords.
    EXPECT_EQ(m_session.Result(), 0);
    // The argument is split at the comma, trimmed, put in small letters and joined with a
    // semicolon.
    EXPECT_EQ(std::string(KOBGetAssetKeywords(KUID(400, 101, 0)).View()), "steam;express");
    // The search word is written with a capital and still finds the stored "steam".
    EXPECT_TRUE(Has(Run("search-by-keyword Steam"), "+ <kuid:400:101> : + #0 : <kuid:400:101>\r\n"));
    Run(std::string("add-keyword goods ") + kPlatform);
    Run(std::string("remove-keyword express ") + kShed);
    EXPECT_EQ(std::string(KOBGetAssetKeywords(KUID(400, 101, 0)).View()), "steam");

    // The default file in the user folder, one tag per asset, empty lists too.
    Run("backupkeywords");
    EXPECT_EQ(m_session.Result(), 0);
    TagContainer backup = TagContainer::MakeNew();
    // The accessor starts at the root of the file system, so that absolute paths can be loaded
    // through it.
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    // The backup's name ends in .dat, so the load is told that the content is text.
    ASSERT_TRUE(backup.LoadFromFile(root.Get(), CXString((m_database.User() + "/KeywordsBackup.dat").c_str()), "txt"));
    EXPECT_EQ(backup.GetTagCount(), 3u);
    EXPECT_STREQ(backup.GetString(TagContainer::MakeTagName("<kuid:400:101>")).TextOrEmpty(), "steam");
    EXPECT_STREQ(backup.GetString(TagContainer::MakeTagName("<kuid2:400:102:1>")).TextOrEmpty(), "goods");
    // The faulty asset has no keywords and must have a tag all the same; the import below relies
    // on it to empty that asset's list.
    EXPECT_TRUE(backup.HasTag(TagContainer::MakeTagName("<kuid:400:103>")));

    // Both take a file; the import puts the saved lists back.
    Run("backupkeywords Mine.txt");
    EXPECT_TRUE(fs::exists(m_database.User() + "/Mine.txt"));
    // The name is used with its letter case kept, which shows on a file system that tells the two
    // apart.
    EXPECT_FALSE(fs::exists(m_database.User() + "/mine.txt"));
    Run(std::string("remove-keyword steam ") + kShed);
    Run(std::string("add-keyword later ") + kFaulty);
    Run("importkeywords Mine.txt");
    EXPECT_EQ(m_session.Result(), 0);
    EXPECT_EQ(std::string(KOBGetAssetKeywords(KUID(400, 101, 0)).View()), "steam");
    // The keyword "later" was added after the backup, which holds an empty list for this asset, so
    // the import replaces lists and does not merge them.
    EXPECT_EQ(std::string(KOBGetAssetKeywords(KUID(400, 103, 0)).View()), "");
    const std::string missing = Run("importkeywords");
    EXPECT_EQ(m_session.Result(), -1);
    // Without an argument the import looks for KeywordsDump.dat, not for the KeywordsBackup.dat
    // that backupkeywords wrote, and so finds no file here.
    EXPECT_TRUE(Has(missing, "- <NULL> : Unable to read keyword file \"" + m_database.User() + "/KeywordsDump.dat\"\r\n"))
        << missing;
}

TEST_F(AssetCommands, ConvertConfigRoundTripsTextThroughTheBinaryForm)
{
    const std::string folder = m_database.Temp() / "convert";
    WriteText(folder + "/config.txt", ReadText(m_database.Source() + "/platform/config.txt"));
    const CXAutoReference<HolvarAssetAccessor> root = GetHolvarAssetAccessorForLocalFolder(CXString("/"), CXString());
    TagContainer original = TagContainer::MakeNew();
    // Loaded before the conversions, because the text file is deleted and written anew below.
    ASSERT_TRUE(original.LoadFromFile(root.Get(), CXString((folder + "/config.txt").c_str())));

    // The file's extension picks the direction: .txt is written as .chump beside it, and .chump as
    // .txt.
    Run("convert-config \"" + folder + "/config.txt\"");
    EXPECT_EQ(m_session.Result(), 0);
    ASSERT_TRUE(fs::exists(folder + "/config.chump"));
    // The text must go first; otherwise the second conversion could write nothing and the
    // comparison would still read the original.
    fs::remove(folder + "/config.txt");
    Run("convert-config \"" + folder + "/config.chump\"");
    EXPECT_EQ(m_session.Result(), 0);
    TagContainer again = TagContainer::MakeNew();
    ASSERT_TRUE(again.LoadFromFile(root.Get(), CXString((folder + "/config.txt").c_str())));
    // The containers are compared, not the files, since the layout of the text may change on the
    // way.
    EXPECT_TRUE(again.Equals(original, true));

    WriteText(folder + "/config.xml", "<xml/>");
    EXPECT_TRUE(Has(Run("convert-config \"" + folder + "/config.xml\""), "- <NULL> : Unrecognised file extension\r\n"));
    // The extension is accepted here, so the failure comes from reading the content.
    WriteText(folder + "/broken.chump", "not a container");
    EXPECT_TRUE(Has(Run("convert-config \"" + folder + "/broken.chump\""),
                    "- <NULL> : Unable to read output file \"" + folder + "/broken.chump\"\r\n"));
    // A conversion that cannot read its input must not leave an output file behind.
    EXPECT_FALSE(fs::exists(folder + "/broken.txt"));
}

TEST_F(AssetCommands, EncryptWritesProtectedSourcesAndGivesNoPermissionOutsideTheUserFolder)
{
    const std::string scripts = m_database.User() + "/Scripts";
    WriteText(scripts + "/a.gs", "class A { };\n");
    // A file that already carries the .gse extension gets an error line, but the folder's other
    // script is still written and the command returns 0.
    WriteText(scripts + "/b.gse", "already");
    WriteText(scripts + "/notes.txt", "left alone");
    const std::string reply = Run("encrypt Scripts");
    EXPECT_EQ(m_session.Result(), 0) << reply;
    EXPECT_TRUE(fs::exists(scripts + "/a.gse"));
    // The source stays beside the result, and the two must differ.
    EXPECT_NE(ReadText(scripts + "/a.gse"), ReadText(scripts + "/a.gs"));
    // The full comparison also shows that notes.txt is passed over without a line of its own.
    EXPECT_EQ(reply, "; <NULL> : encrypt \"Scripts\"\r\n- <NULL> : Invalid input file path: " + scripts +
                         "/b.gse\r\nOK (1 Errors, 0 Warnings)\r\n");
    // The letter case of the path is kept: "Pair" and "pair" are two folders.
    WriteText(m_database.User() + "/Pair/x.gs", "class X { };\n");
    WriteText(m_database.User() + "/pair/y.gs", "class Y { };\n");
    Run("encrypt Pair");
    EXPECT_EQ(m_session.Result(), 0);
    EXPECT_TRUE(fs::exists(m_database.User() + "/Pair/x.gse"));
    // The folder with the other letter case is untouched, so the path was not put in small letters
    // on the way.
    EXPECT_FALSE(fs::exists(m_database.User() + "/pair/y.gse"));
    // Here the path names a single file and is absolute, where the lines above named folders
    // relative to the user folder.
    Run("encrypt \"" + m_database.User() + "/pair/y.gs\"");
    EXPECT_EQ(m_session.Result(), 0);
    EXPECT_TRUE(fs::exists(m_database.User() + "/pair/y.gse"));

    // A deletion outside the user folder stays refused after the command.
    const std::string outside = m_database.Temp() / "outside/keep.txt";
    WriteText(outside, "keep");
    // A direct call after the command, to show that encrypt left no wider permission to delete in
    // force.
    EXPECT_FALSE(KOBPrune(CXString(outside.c_str())));
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(AssetCommands, PackageNamesAreCleanedBeforeTheyNameAFolder)
{
    struct NameCase
    {
        const char* given;
        const char* clean;
        const char* folder;
    };
    // A character that may not stand in a name becomes one underscore, so the six characters of
    // "../../" give six. Spaces at the ends go and spaces inside stay, a name with nothing left
    // becomes "Untitled", and the folder name is the clean name in small letters.
    const NameCase names[] = {
        {"My Pack!", "My Pack_", "my pack_"}, {"../../etc", "______etc", "______etc"}, {"", "Untitled", "untitled"},
        {"  Spaced  ", "Spaced", "spaced"},   {"a/b\\c.d", "a_b_c_d", "a_b_c_d"},     {"   ", "Untitled", "untitled"},
    };
    for (const NameCase& n : names) {
        EXPECT_EQ(std::string(KOBSanitisePackageName(n.given).View()), n.clean) << n.given;
        EXPECT_EQ(std::string(KOBPackageFolderName(n.given).View()), n.folder) << n.given;
    }

    RecordingAssetServices packages;
    EXPECT_EQ(Run("uninstall-package \"../../My Home\""),
              "; <NULL> : uninstall-package \"../../My Home\"\r\nOK (0 Errors, 0 Warnings)\r\n");
    // The recorder answered that it removed nothing, and the command succeeds all the same.
    EXPECT_EQ(m_session.Result(), 0);
    // The message shows the cleaned folder name, not the name as it was typed.
    EXPECT_TRUE(Has(Run("list-package-assets \"My Pack!\""),
                    "- <NULL> : No assets from package \"my pack_\" are installed.\r\n"));
    EXPECT_EQ(m_session.Result(), -1);
    EXPECT_EQ(Run("list-package-assets Core"), "; <NULL> : list-package-assets \"Core\"\r\n"
                                                "+ <kuid:400:101> : + #0 : <kuid:400:101>\r\n"
                                                "+ <kuid2:400:102:1> : + #1 : <kuid2:400:102:1>\r\n"
                                                "OK (0 Errors, 0 Warnings)\r\n");
    // Dependency packages come before the first KUID; after it only KUIDs.
    EXPECT_TRUE(Has(Run("export-package s3tc pack 1 core <kuid:400:101> extra"),
                    "- <NULL> : Expected KUID parameter but found \"extra\"\r\n"));
    // The line is refused before the export is called, so it leaves no entry in the calls compared
    // at the end.
    EXPECT_EQ(m_session.Result(), -1);
    // Dependency names are cleaned like the package's own: "../x" arrives as "___x" and "Core" as
    // "core".
    Run("export-package \"s3tc;etc\" Pack 7 Core ../x <kuid:400:101> <kuid2:400:102:1>");
    EXPECT_EQ(m_session.Result(), 0);
    // The recorder writes nothing, so it is the command that makes the output folder before it
    // calls the export.
    EXPECT_TRUE(fs::is_directory(m_database.User() + "/packages"));
    // The full list of calls in order: an entry too many would mean that a refused command had
    // reached the packages layer.
    const std::vector<std::string> expected = {
        "uninstall ______my home", "assets my pack_", "assets core",
        "export s3tc;etc 7 pack dep:core dep:___x <kuid:400:101> <kuid2:400:102:1>"};
    EXPECT_EQ(packages.Calls(), expected);
}

TEST_F(AssetCommands, InstallFromTessaryInstallsMissingDependenciesOnce)
{
    RecordingAssetServices tessary;
    // Without the shed, the platform's dependency is missing.
    ASSERT_TRUE(Has(Run(std::string("delete ") + kShed), "$kob_log_delete_success"));
    const std::string reply = Run(std::string("installfromtsy ") + kPlatform + " " + kFaulty);
    // The recorder reports the shed as failed, yet the result is 0: the two assets named in the
    // line were installed.
    EXPECT_EQ(m_session.Result(), 0) << reply;
    std::vector<std::string> calls = tessary.Calls();
    // The order in which the installs reach the recorder is not part of the test, so the calls are
    // sorted first.
    std::sort(calls.begin(), calls.end());
    // This is the order of the sorted texts, in which the character 2 of "kuid2" comes before the
    // colon. The shed appears once.
    const std::vector<std::string> expected = {"tsy <kuid2:400:102:1>", "tsy <kuid:400:101>", "tsy <kuid:400:103>"};
    EXPECT_EQ(calls, expected);
}

TEST_F(AssetCommands, RepairsRefuseAfterErrorsAndTheFlagOnlyRises)
{
    RecordingAssetServices repair;
    // The word chooses the level: "patcher" gives 50 without details or a notice, no word gives
    // 100 and "extended" 150, both with details.
    std::string reply = Run("repairdatabase patcher");
    EXPECT_EQ(m_session.Result(), 0) << reply;
    EXPECT_FALSE(Has(reply, "Repairing asset database")) << reply;
    reply = Run("repairdatabase");
    EXPECT_TRUE(Has(reply, "; <NULL> : Repairing asset database (this may take some time)\r\n")) << reply;
    repair.repairFinds = true;
    // The repair's errors are its own result: 255, not -1.
    ResultsLog log;
    // The context is called directly with its own log, to see the plain value that RunCommand
    // returns for a repair that finds errors.
    UtilCommandContext context(&log);
    // Laid out like the arguments of a program: a name first, then the command, with a null at the
    // end that the count of 3 leaves out.
    const char* const argv[] = {"vosk", "repairdatabase", "extended", nullptr};
    EXPECT_EQ(context.RunCommand(3, argv), 255);
    EXPECT_TRUE(Has(FormatResultsLogReply(log).Text(), "- <NULL> : found a fault\r\n"));
    // A batch whose log already holds an error does not repair.
    WriteText(m_database.User() + "/repair.txt", "nosuchcommand\nrepairdatabase base\n");
    reply = Run("@repair.txt");
    EXPECT_EQ(m_session.Result(), -1) << reply;
    EXPECT_FALSE(Has(reply, "Repairing")) << reply;
    // Three calls and no fourth: the repair in the batch never reached the services, although the
    // same object was still registered.
    const std::vector<std::string> expected = {"repair 50", "repair 100 verbose", "repair 150 verbose"};
    EXPECT_EQ(repair.Calls(), expected);

    Run("flagrepairdatabase extended");
    Run("flagrepairdatabase base");
    // "extended" raised the level to 150, and the lower "base" that followed did not bring it
    // down.
    EXPECT_EQ(AssetIndex::Global().GetRepairLevel(), 150);
}

TEST_F(AssetCommands, UpdatePackageChecksItsNameAndNeedsThePackage)
{
    struct Case
    {
        std::string line;
        const char* text;
    };
    // The first name is turned down by the command itself. The second is well formed, so the
    // update runs and fails for want of a package; the empty text says that only the error count
    // is checked.
    const std::vector<Case> cases = {
        {"update-package ../core", "No content package exists at specified output path."},
        {"update-package core", ""}, // no such package: the update's own error
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        EXPECT_EQ(m_session.Result(), -1) << c.line;
        // The update must have been tried: a reply that the function is not available would fail
        // here.
        EXPECT_FALSE(Has(reply, "not available")) << c.line << "\n" << reply;
        EXPECT_TRUE(Has(reply, "OK (1 Errors")) << c.line << "\n" << reply;
        // An empty expected text would be found in any reply, so the check is left out for that
        // row.
        if (*c.text) {
            EXPECT_TRUE(Has(reply, c.text)) << c.line << "\n" << reply;
        }
    }
}

// Two user folders, one database open at a time: the package goes from
// the first to the second.
TEST(AssetPackageCommands, CreateCDPThenInstallCDPIntoAFreshDatabaseRestoresTheAssets)
{
    // This folder is declared outside the block below, because the package has to outlast the
    // first database.
    vosktest::TempFolder outside("vosk-cdp");
    const std::string package = outside / "Three.cdp";
    std::string notes;
    {
        // The block ends the first database before the second is opened; both would otherwise use
        // the one global index. Its services and session go before it, as they were made after it.
        vosktest::ThreeAssetDatabase first;
        ASSERT_TRUE(first.Ready());
        DatabaseServices services(first.User());
        Session session;
        // The last argument names the shed a second time in the bare form; the three installs
        // counted further down show that it went into the package once.
        const std::string reply = session.Run(
            ("createcdp \"" + package + "\" " + kShed + " " + kPlatform + " " + kFaulty + " 400:101").c_str());
        EXPECT_EQ(session.Result(), 0) << reply;
        ASSERT_TRUE(fs::exists(package)) << reply;
        // Read now, since the first database's source copy is used only inside this block; the
        // text is compared with the installed file later.
        notes = ReadText(first.Source() + "/shed/notes.txt");
    }
    vosktest::ThreeAssetDatabase second(false);
    ASSERT_TRUE(second.Ready());
    DatabaseServices services(second.User());
    Session session;
    ASSERT_EQ(AssetIndex::Global().GetRecordCount(), 0u);
    // A file that is no package installs nothing and says so.
    WriteText(outside / "broken.cdp", "not a package");
    std::string reply = session.Run(("installcdp \"" + (outside / "broken.cdp") + "\"").c_str());
    EXPECT_EQ(session.Result(), -1) << reply;
    EXPECT_TRUE(Has(reply, "- ")) << reply;
    // The failed install must not leave a part of an asset in the index.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 0u);

    reply = session.Run(("installcdp \"" + package + "\"").c_str());
    EXPECT_EQ(session.Result(), 0) << reply;
    EXPECT_EQ(Count(reply, "$kob_installed"), 3u) << reply;
    // The records come from the package alone, because the second database was opened without its
    // assets.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);
    {
        KOBAssetHandle handle;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, KUID(400, 101, 0), 0, nullptr));
        std::unique_ptr<CXStream> stream = handle.GetAccessor()->OpenForReading(CXString("notes.txt"), 0);
        ASSERT_TRUE(stream);
        // The buffer takes up to 4096 bytes and is then cut to the number read; the notes are far
        // shorter.
        std::string text(4096, '\0');
        text.resize(size_t(stream->ReadBytes(text.data(), text.size())));
        EXPECT_EQ(text, notes);
    }
    std::string replies;
    for (const char* kuid : {kShed, kPlatform})
        replies += session.Run((std::string("status ") + kuid).c_str());
    // The letters are compared only up to L, so the test leaves open what the later ones say in a
    // database without a registered validator.
    EXPECT_TRUE(Has(replies, "+ <kuid:400:101> : eIabdpL")) << replies;
    EXPECT_TRUE(Has(replies, "+ <kuid2:400:102:1> : eIabdpL")) << replies;
    KUIDSet dependencies;
    KOBGetAssetDependencies(KUID(400, 102, 1), dependencies);
    // The package carries the dependency as well, so it can be asked for in the new database.
    EXPECT_TRUE(dependencies.Contains(KUID(400, 101, 0)));
}

TEST_F(AssetCommands, ThePackageCommandsReachThePackagesLayerWithCheckedNames)
{
    struct Case
    {
        std::string line;
        int32_t result;
        std::string expected;
    };
    // No recorder stands in between here, so the commands reach the real layer. The uninstall row
    // gives a path that would lead to the user folder if it were used as it is; cleaned, it is the
    // name of a package that does not exist. The download row fails on its first KUID and the
    // message names that asset.
    const std::vector<Case> cases = {
        // Nothing to install: the installer says why.
        {"install-package missing.cdp", -1, "- "},
        // Not installed: nothing to remove, and no error as a command.
        {"uninstall-package \"../../" + m_database.User() + "\"", 0, "OK (0 Errors, 0 Warnings)"},
        {"uninstall-package nothere", 0, "OK (0 Errors, 0 Warnings)"},
        {"list-package-assets nothing", -1, "- <NULL> : No assets from package \"nothing\" are installed.\r\n"},
        {std::string("installfromtsy ") + kFaulty + " " + kShed, -1,
         "- <kuid:400:103> : Unable to install <kuid:400:103> from the content download service.\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = Run(c.line);
        EXPECT_EQ(m_session.Result(), c.result) << c.line << "\n" << reply;
        EXPECT_TRUE(Has(reply, c.expected)) << c.line << "\n" << reply;
        // Probing for a package that is not there reports nothing of the probe.
        EXPECT_FALSE(Has(reply, "OpenAssetFileForReading")) << c.line << "\n" << reply;
    }
    // The user folder is whole.
    EXPECT_TRUE(fs::exists(m_database.User()));
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 3u);
}

TEST_F(AssetCommands, PrebuildLoadsTheSpecOfEveryCompatibleAvailableAsset)
{
    // Without a spec manager nothing loads: every asset is reported and the command fails.
    std::string reply = Run("prebuild");
    EXPECT_EQ(m_session.Result(), -1) << reply;
    EXPECT_TRUE(Has(reply, "; <NULL> : Precaching 3 assets\r\n")) << reply;
    // The number counts from 0, so the three assets run from "0 of 3" to "2 of 3".
    EXPECT_TRUE(Has(reply, "; <kuid:400:101> : Precached asset - <kuid:400:101> (0 of 3)\r\n")) << reply;
    EXPECT_TRUE(Has(reply, "; <kuid:400:103> : Precached asset - <kuid:400:103> (2 of 3)\r\n")) << reply;
    EXPECT_TRUE(Has(reply, "; <kuid:400:101> : Precache failed to load asset (Fixture Shed, holvarbuild:351, faulty:0, "
                           "faulty dep:0, missing dep:0, available:1))\r\n"))
        << reply;
    // The failures are ";" lines and do not count as errors, so the closing line reads 0 Errors
    // although the command returns -1.
    EXPECT_TRUE(Has(reply, "; <NULL> : Precached 0 assets\r\nOK (0 Errors, 0 Warnings)\r\n")) << reply;

    // With the specs made by their kinds, the two scenery assets load and the faulty one does not.
    SignalScriptSystemReady(true);
    auto manager = std::make_unique<SpecsManager>();
    RegisterSpecFactories(*manager);
    reply = Run("prebuild");
    EXPECT_TRUE(Has(reply, "; <kuid2:400:102:1> : Precached asset - <kuid2:400:102:1> (1 of 3)\r\n")) << reply;
    EXPECT_FALSE(Has(reply, "Precache failed to load asset (Fixture Shed")) << reply;
    EXPECT_TRUE(Has(reply, "Precache failed to load asset (Fixture Faulty, holvarbuild:351, faulty:1")) << reply;
    EXPECT_TRUE(Has(reply, "; <NULL> : Precached 2 assets\r\n")) << reply;
    // Two assets out of three loaded, and one that does not is enough to make the command fail.
    EXPECT_EQ(m_session.Result(), -1);
    // The specs are dropped before the manager itself, and the manager before the ready state is
    // reset.
    manager->Clear();
    manager.reset();
    ResetScriptSystemReady();
}

TEST_F(AssetCommands, LatestVersionsFollowTheObsoletionTable)
{
    // Records that the platform takes the place of the shed, so the shed named below comes out as
    // <kuid2:400:102:1>.
    KOBRecordObsoletion(KUID(400, 101, 0), KUID(400, 102, 1));
    // The empty argument is accepted and stands for the null KUID, unlike in "list", where it is
    // an error.
    const std::string reply = Run(std::string("list-latest-versions ") + kShed + " \"\" " + kFaulty);
    EXPECT_EQ(m_session.Result(), 0) << reply;
    // The null KUID of the empty argument stays in the set, last in KUID order.
    EXPECT_EQ(reply.substr(reply.find("\r\n") + 2),
              "; <kuid2:400:102:1> : \r\n; <kuid:400:103> : \r\n; <NULL> : \r\nOK (0 Errors, 0 Warnings)\r\n");
}

TEST_F(FreshDatabaseCommands, InstallFromPathStopsSearchingWhenTheProgramQuits)
{
    class Quitting : public DatabaseServices
    {
    public:
        using DatabaseServices::DatabaseServices;
        bool IsQuitRequested() override { return true; }
    };
    // It is made after the fixture's m_services and so takes over as the registered services; from
    // then on the commands hear that the program is quitting.
    Quitting quitting(m_database.User());
    const std::string reply = Run("installfrompath \"" + m_database.Source() + "\"");
    // The first asset folder is queued; then the search stops and says why.
    EXPECT_TRUE(Has(reply, "- <NULL> : $kob_exiting\r\n")) << reply;
    EXPECT_EQ(Count(reply, "$kob_installed"), 1u) << reply;
    // One of the three source folders was installed, so work already queued is finished even
    // though the program quits.
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), 1u);
}

TEST_F(FreshDatabaseCommands, InstallFromPathInstallsUpToEightFoldersAtOnceAndWaitsForAll)
{
    class SlowInstalls : public UtilAssetCommandServices
    {
    public:
        SlowInstalls() { Install(this); }
        ~SlowInstalls() override { Install(nullptr); }
        // Stands in for the real install: it measures how many run at once, touches no database
        // and returns a KUID that is not null for each folder.
        KUID InstallAssetFromPath(const CXString&, ResultsLog*) override
        {
            const int32_t now = running.fetch_add(1) + 1;
            int32_t seen = most.load();
            // If another thread raised the maximum in between, seen is loaded again; the loop
            // stops when the stored value is at least now.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Long enough for the pool to grow a worker (one per 100 ms of waiting).
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            running.fetch_sub(1);
            ended.fetch_add(1);
            return KUID(400, 1, 0);
        }
        std::atomic<int32_t> running{0};
        std::atomic<int32_t> most{0};
        std::atomic<int32_t> ended{0};
    };
    const std::string tree = m_database.Temp() / "many";
    // Sixteen asset folders over three groups: group0 gets six and the other two five each, so the
    // search must go down a level to find them. They can share one KUID because the install is
    // replaced.
    for (int i = 0; i < 16; ++i)
        WriteText(tree + "/group" + std::to_string(i % 3) + "/asset" + std::to_string(i) + "/config.txt", "kuid <kuid:400:1>\n");
    SlowInstalls installs;
    Run("installfrompath \"" + tree + "\"");
    EXPECT_EQ(m_session.Result(), 0);
    // Every queued install had ended when the command returned.
    EXPECT_EQ(installs.ended.load(), 16);
    EXPECT_EQ(installs.running.load(), 0);
    // Eight is the upper limit, not the number expected.
    EXPECT_LE(installs.most.load(), 8);
    // The pool grows with time, so the test asks only that at least two installs overlapped and
    // not for an exact number.
    EXPECT_GT(installs.most.load(), 1);
}

TEST_F(AssetCommands, ImportConsistsMakesOneConsistPerNewTrainStoppingAtTheFirstGap)
{
    // The cars are numbered 0, 1 and 3, so reading stops at the missing car-2 and the platform in
    // car-3 is never reached. The second train has no list and must give no consist.
    WriteText(m_database.User() + "/trains.txt", "train-0\n{\n  name \"Express Set\"\n  list\n  {\n"
                                                 "    car-0 <kuid:400:101>\n    num-0 7\n    dir-0 1\n"
                                                 "    car-1 <kuid:400:101>\n    car-3 <kuid2:400:102:1>\n  }\n}\n"
                                                 "train-1\n{\n  name \"No list\"\n}\n");
    Run("importconsists trains.txt");
    EXPECT_EQ(m_session.Result(), 0);
    KUIDSet consists = Consists();
    ASSERT_EQ(consists.Size(), 1u);
    // The new asset's KUID is not known beforehand, so it is taken from the set, which the check
    // above has shown to hold exactly one.
    const KUID consist = *consists.begin();
    const TagContainer config = KOBGetAssetConfig(consist);
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).TextOrEmpty(), "Express Set");
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("kind")).TextOrEmpty(), "consist");
    const TagContainer cars = config.GetSoup(TagContainer::MakeTagName("consist-list"));
    // Two cars, car-0 and car-1, from before the gap.
    EXPECT_EQ(cars.GetTagCount(), 2u);
    const TagContainer first = cars.GetSoup(TagContainer::MakeTagName("car-0"));
    EXPECT_EQ(first.GetAsKUID(TagContainer::MakeTagName("car-kuid"), KUID::Null()), KUID(400, 101, 0));
    // The fallback -1 differs from the expected 7, so a missing tag cannot pass for the right
    // value.
    EXPECT_EQ(first.GetInt(TagContainer::MakeTagName("car-num"), -1), 7);
    EXPECT_EQ(first.GetInt(TagContainer::MakeTagName("car-dir"), -1), 1);
    // The source gives no dir-1. A value of 0 and not the fallback -1 shows that the import writes
    // the tag with a default.
    EXPECT_EQ(cars.GetSoup(TagContainer::MakeTagName("car-1")).GetInt(TagContainer::MakeTagName("car-dir"), -1), 0);
    // Both cars are the same shed, and the table lists each KUID once.
    EXPECT_EQ(config.GetSoup(TagContainer::MakeTagName("kuid-table")).GetTagCount(), 1u);

    // The same name again (in any case) makes nothing.
    WriteText(m_database.User() + "/trains.txt",
              "train-0\n{\n  name \"EXPRESS SET\"\n  list\n  {\n    car-0 <kuid:400:101>\n  }\n}\n");
    Run("importconsists trains.txt");
    consists = Consists();
    // Still one consist: the name differs only in its letter case, so the train counts as already
    // imported.
    EXPECT_EQ(consists.Size(), 1u);
    // The relative name is looked up in the user folder, and the message shows the full path.
    EXPECT_TRUE(Has(Run("importconsists missing.txt"),
                    "- <NULL> : Invalid input path \"" + m_database.User() + "/missing.txt\"\r\n"));
}
