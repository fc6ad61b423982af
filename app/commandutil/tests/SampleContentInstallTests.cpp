/*
 * Installs the asset folders shipped under data/ into an empty database with installfrompath, then
 * runs validate on each KUID and expects replies without errors or warnings. The fixture puts its
 * own user folders, validator, script compile and texture services in place of the global ones and
 * puts the earlier ones of the last three back afterwards. Commands go through one Session, whose
 * Result() belongs to the last line run. The sample content is checked against a table of KUIDs,
 * while the other folders supply their KUIDs from their own config.txt files.
 */
#include "KOBTextureOperationServices.h"
#include "UtilCommandServices.h"
#include "UtilCommandTestSupport.h"
#include "copying/KOBOperationServices.h"
#include "database/KOBAssetValidator.h"
#include "entry/NIMAssetValidator.h"
#include "entry/NIMValidateAsset.h"
#include "index/AssetIndex.h"
#include "maintenance/KOBCompileAsset.h"

#include "ThreeAssetFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// The installation's sample content (data/sample) installs into a fresh
// database through the command utility's installfrompath and validates with
// the installation's definitions without an error or a warning.
namespace samplecontenttest {

namespace fs = std::filesystem;

std::string SampleFolder()
{
    return std::string(VOSK_SOURCE_DIR) + "/data/sample";
}

class UserFolderServices : public UtilCommandServices
{
public:
    // The object registers itself as the command services for as long as it lives. Its destructor
    // registers null and not the object before it, so two that overlap leave none registered after
    // the first one ends.
    explicit UserFolderServices(std::string user) : m_user(std::move(user)) { Install(this); }
    ~UserFolderServices() override { Install(nullptr); }
    CXString GetUserDataFolder() override { return CXString(m_user.c_str()); }
    CXString GetDatabaseFolder(const char* which) override { return CXString((m_user + "/" + which).c_str()); }

private:
    std::string m_user;
};

// The sample assets name no script, so their compile has nothing to do.
class NoScriptSystem final : public KOBScriptCompileServices
{
public:
    class NoScripts final : public KOBCompileSpec
    {
    public:
        bool CompileScripts(ResultsLog&) override { return true; }
        bool CheckScripts() override { return true; }
    };
    bool WaitForScriptSystem() override { return true; }
    Cached FindCachedSpec(const KUID&, std::unique_ptr<KOBCompileSpec>& out) override
    {
        // out is emptied along with the answer None, so no spec left in it by the caller can be
        // taken for a cached one.
        out.reset();
        return Cached::None;
    }
    std::unique_ptr<KOBCompileSpec> CreateSpecForFiles(const KUID&, HolvarAssetAccessor*) override
    {
        return std::make_unique<NoScripts>();
    }
};

// The order of the members matters: m_services is built from m_database.User(), so the database
// must be declared before it. Destruction runs backwards, so the session goes first and the
// database last.
class SampleContentInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still
        // runs; the m_previous pointers therefore start as null.
        ASSERT_TRUE(m_database.Ready());
        ASSERT_TRUE(NIMLib::Initialise(CXString(VOSK_RESOURCES_DIR)));
        // Install hands back the object that was registered before, which TearDown needs to
        // restore the state for the tests that follow in the same process.
        m_previousValidator = KOBAssetValidator::Install(&m_validator);
        m_previousCompile = KOBScriptCompileServices::Install(&m_compile);
        m_previousTextures = KOBOperationServices::Install(&m_textures);
    }
    void TearDown() override
    {
        // The services are put back in the reverse order of SetUp, while the fixture's own objects
        // still exist; nothing global points to them when they are destroyed.
        KOBOperationServices::Install(m_previousTextures);
        KOBScriptCompileServices::Install(m_previousCompile);
        KOBAssetValidator::Install(m_previousValidator);
    }
    std::string Run(const std::string& line) { return m_session.Run(line.c_str()); }
    // It returns void because it uses ASSERT macros, which leave the function with a plain return.
    // Such a failure ends this helper only, not the test that called it.
    void ExpectFolderInstallsAndValidates(const std::string& folder);

    // With false the three fixture assets are not installed, so the record counts in the tests are
    // those of the folder under test alone.
    vosktest::ThreeAssetDatabase m_database{false};
    UserFolderServices m_services{m_database.User()};
    NIMLib::AssetValidator m_validator;
    KOBAssetValidator* m_previousValidator = nullptr;
    NoScriptSystem m_compile;
    KOBScriptCompileServices* m_previousCompile = nullptr;
    KOBTextureOperationServices m_textures;
    KOBOperationServices* m_previousTextures = nullptr;
    Session m_session;
};

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". The texts searched for here cannot overlap themselves.
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST_F(SampleContentInstall, EverySampleAssetInstallsAndValidatesWithoutAnErrorOrAWarning)
{
    struct Case
    {
        const char* folder;
        const char* kuid;
    };
    // Each row pairs a folder with the KUID its asset must install under. The folder name serves
    // the failure messages; the replies are matched by the KUID.
    const Case cases[] = {
        {"wagon-red", "<kuid:-1:990001>"},      {"wagon-blue", "<kuid:-1:990002>"},
        {"diesel-cab", "<kuid:-1:990003>"},     {"diesel-loco", "<kuid:-1:990004>"},
        {"steam-cab", "<kuid:-1:990005>"},      {"steam-loco", "<kuid:-1:990006>"},
        {"default-cab", "<kuid:-10:172>"},
        {"driver", "<kuid:-1:990007>"},         {"ground-grass", "<kuid:-1:990008>"},
        {"ground-gravel", "<kuid:-1:990009>"},  {"ground-brush-soft", "<kuid:-1:990068>"},
        {"track", "<kuid:-1:990010>"},
        {"default-track", "<kuid:523:1124>"},
        {"sample-route", "<kuid:-1:990011>"},   {"sample-session", "<kuid:-1:990012>"},
        {"diesel-engine", "<kuid:-1:990013>"},  {"scenery-hut", "<kuid:-1:990014>"},
        {"scenery-tree", "<kuid:-1:990015>"},   {"signal", "<kuid:-1:990016>"},
        {"junction-lever", "<kuid:-1:990017>"}, {"platform", "<kuid:-1:990018>"},
        {"road", "<kuid:-1:990019>"},           {"level-crossing", "<kuid:-1:990020>"},
        {"road-car", "<kuid:-1:990021>"},       {"render-plugin", "<kuid:-1:990080>"},
        {"scenery-plugin", "<kuid:-1:990081>"},
        {"hud-order-drive", "<kuid:-1:990060>"},    {"hud-order-drive-on", "<kuid:-1:990061>"},
        {"hud-order-stop", "<kuid:-1:990062>"},     {"hud-order-drive-to", "<kuid:-1:990063>"},
        {"bogey", "<kuid:-1:990022>"},
        {"hud-map-symbols", "<kuid:-1:6315>"},      {"hud-map", "<kuid:-1:6118>"},
        {"hud-map-track-icons", "<kuid:-1:10195>"}, {"driver-command-turn", "<kuid:-1:990064>"},
        {"gameplay-menu-drive", "<kuid:-1:990065>"},
        {"track-mark", "<kuid:-1:6131>"},       {"trigger", "<kuid:-1:990067>"},
        {"rule-halt", "<kuid:-1:990066>"},      {"built-in-sounds", "<kuid:570470:100003>"},
        {"coronas", "<kuid:570470:100004>"},     {"occlusion-noise", "<kuid:570470:100070>"},
        {"diesel-horn", "<kuid:-1:990023>"},    {"diesel-engine-sound", "<kuid:-1:990024>"},
        {"steam-whistle", "<kuid:-1:990025>"},  {"steam-engine", "<kuid:-1:990026>"},
        {"steam-engine-sound", "<kuid:-1:990027>"}, {"driving-bogey", "<kuid:-1:990028>"},
        {"world-origin", "<kuid:44179:60014>"},     {"turntable", "<kuid:-1:990029>"},
        {"wagon-engine", "<kuid:-1:990030>"},   {"steam-session", "<kuid:-1:990031>"},
        {"product-category", "<kuid:-1:990032>"}, {"product-crate", "<kuid:-1:990033>"},
        {"wagon-open", "<kuid:-1:990034>"},     {"track-sound", "<kuid:-1:990069>"},
    };
    // The table covers every folder of the content.
    size_t folders = 0;
    // Only the direct subfolders count, not loose files. A folder added to the content without a
    // row in the table fails the comparison below.
    for (const fs::directory_entry& entry : fs::directory_iterator(SampleFolder()))
        folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, std::size(cases));

    const std::string installed = Run("installfrompath \"" + SampleFolder() + "\"");
    EXPECT_EQ(m_session.Result(), 0) << installed;
    EXPECT_TRUE(installed.ends_with("OK (0 Errors, 0 Warnings)\r\n")) << installed;
    // The number of installed lines equals the number of rows, and the loop below finds the line
    // of each row, so together they leave no room for an asset that the table does not name.
    EXPECT_EQ(CountOf(installed, " : $kob_installed\r\n"), std::size(cases)) << installed;
    EXPECT_EQ(AssetIndex::Global().GetRecordCount(), uint32_t(std::size(cases)));

    for (const Case& c : cases) {
        EXPECT_NE(installed.find(std::string("+ ") + c.kuid + " : $kob_installed\r\n"), std::string::npos)
            << c.folder << "\n"
            << installed;
        const std::string reply = Run(std::string("validate ") + c.kuid);
        EXPECT_EQ(m_session.Result(), 0) << c.folder << "\n" << reply;
        // Error lines start with "- " and warning lines with "! ". The line break in front ties
        // the match to the start of a line, and the echo of the command comes first, so even the
        // first result line has one before it.
        EXPECT_EQ(CountOf(reply, "\r\n- "), 0u) << c.folder << "\n" << reply;
        EXPECT_EQ(CountOf(reply, "\r\n! "), 0u) << c.folder << "\n" << reply;
        EXPECT_TRUE(reply.ends_with("OK (0 Errors, 0 Warnings)\r\n")) << c.folder << "\n" << reply;
    }
}

} // namespace samplecontenttest

namespace samplecontenttest {

// Every asset of an installation folder of data/ (one folder an asset, the
// KUID the first line of its configuration) installs with the folder and
// validates without an error or a warning.
void SampleContentInstall::ExpectFolderInstallsAndValidates(const std::string& folder)
{
    const std::string installed = Run("installfrompath \"" + folder + "\"");
    EXPECT_EQ(m_session.Result(), 0) << installed;
    EXPECT_TRUE(installed.ends_with("OK (0 Errors, 0 Warnings)\r\n")) << installed;
    std::vector<std::string> kuids;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Loose files beside the asset folders are passed over.
        if (!entry.is_directory())
            continue;
        std::ifstream config(entry.path() / "config.txt");
        std::string first;
        std::getline(config, first);
        // rfind with position 0 can match only at the start, so this tests that the first line
        // begins with the KUID tag. The substr below relies on it.
        ASSERT_EQ(first.rfind("kuid <kuid:", 0), 0u) << entry.path();
        // The five characters of "kuid " are cut off: "kuid <kuid:1:2>" leaves "<kuid:1:2>", which
        // can be given to validate as it stands.
        kuids.push_back(first.substr(5));
    }
    // Without this an empty folder would pass, as the loop below would have nothing to check.
    EXPECT_FALSE(kuids.empty()) << folder;
    // Each asset folder must give one installed line; here the lines are matched by number, not by
    // KUID.
    EXPECT_EQ(CountOf(installed, " : $kob_installed\r\n"), kuids.size()) << installed;
    for (const std::string& kuid : kuids) {
        const std::string reply = Run("validate " + kuid);
        EXPECT_EQ(m_session.Result(), 0) << kuid << "\n" << reply;
        EXPECT_TRUE(reply.ends_with("OK (0 Errors, 0 Warnings)\r\n")) << kuid << "\n" << reply;
    }
}

// The installation's interface skins (data/skins) install and validate like
// the sample content: without an error or a warning.
TEST_F(SampleContentInstall, TheInterfaceSkinsInstallAndValidateWithoutAnErrorOrAWarning)
{
    // The fixture opens a new empty database for each test, so nothing of the sample content is
    // present when the skins are installed and validated.
    ExpectFolderInstallsAndValidates(std::string(VOSK_SOURCE_DIR) + "/data/skins");
}

} // namespace samplecontenttest

namespace samplecontenttest {

// The installation's script libraries (data/libraries: the achievements
// library, the settings window's pages and the route editor's property
// pages of track vertices and stretches) install and validate without an
// error or a warning.
TEST_F(SampleContentInstall, TheInstallationsLibrariesInstallAndValidateWithoutAnErrorOrAWarning)
{
    ExpectFolderInstallsAndValidates(std::string(VOSK_SOURCE_DIR) + "/data/libraries");
}

// The assets of the installation's built-in "base" package (data/builtin/base:
// the route editor's prompt keys), taken from their text configurations,
// install and validate without an error or a warning.
TEST_F(SampleContentInstall, TheBasePackagesAssetsValidateWithoutAnErrorOrAWarning)
{
    // The copy lives in a temporary folder that must last until the install below has read it.
    vosktest::TempFolder copy("base-package");
    ASSERT_FALSE(copy.Path().empty());
    const std::filesystem::path content = std::filesystem::path(VOSK_SOURCE_DIR) / "data/builtin/base/content";
    for (const std::filesystem::directory_entry& asset : std::filesystem::directory_iterator(content)) {
        const std::filesystem::path folder = std::filesystem::path(copy.Path()) / asset.path().filename();
        std::filesystem::create_directories(folder);
        // Only config.txt is taken, so the install sees the text configuration and no other file
        // of the asset. copy_file throws if an entry has none, which fails the test instead of
        // leaving the asset out.
        std::filesystem::copy_file(asset.path() / "config.txt", folder / "config.txt");
    }
    ExpectFolderInstallsAndValidates(copy.Path());
}

} // namespace samplecontenttest
