#include "UtilCommandServices.h"
#include "UtilCommandTestSupport.h"
#include "AppState.h"
#include "AppStopSignals.h"
#include "Win32.h"
#include "containers/TagContainer.h"
#include "index/AssetIndex.h"
#include "kuid/KUIDGenerator.h"
#include "paths/ZelDataPaths.h"
#include "time/CXTestClock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers for the services the general commands call, recording what they
// were asked.
class FakeServices : public UtilCommandServices
{
public:
    FakeServices() { Install(this); }
    ~FakeServices() override { Install(nullptr); }

    CXString GetInstallationDataPath() override { return CXString(dataPath.c_str()); }
    int32_t AskYesNoCancel(const CXString& prompt, const CXString& title) override
    {
        questions.push_back(std::string(title.Text()) + " | " + prompt.Text());
        return answer;
    }
    CXString GetInterfaceText(const char* key) override { return CXString(key); }
    bool UpdateContentListingsNow() override { return listingsUpdate; }
    void SendUsageStatisticsHit(const char* name, const char* detail) override
    {
        hits.push_back(std::string(name) + " " + detail);
    }
    void RunHousekeeping() override { ++housekeeping; }

    std::string dataPath;
    int32_t answer = IDNO;
    bool listingsUpdate = false;
    std::vector<std::string> questions;
    std::vector<std::string> hits;
    int housekeeping = 0;
};

// A fresh settings store the commands can write.
class FreshSettings
{
public:
    FreshSettings()
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    ~FreshSettings() { AssetIndex::Global().Reset(); }
};

bool Has(const std::string& reply, const char* text)
{
    return reply.find(text) != std::string::npos;
}

TEST(UtilGeneralCommands, SettingsCommandsCheckTheirArgumentsAndStoreWhatTheyAreGiven)
{
    FreshSettings settings;
    FakeServices services;
    Session session;
    struct Case
    {
        const char* line;
        int32_t result;
        const char* message; // null: no error line
    };
    const Case cases[] = {
        {"setlanguage", -1, "- <NULL> : Missing input langauge id parameter.\r\n"},
        {"setlanguage xx", -1, "- <NULL> : Unknown language code.\r\n"},
        {"setlanguage FR", 0, nullptr},
        {"setmaxbackupfolders", -1, nullptr},
        {"setmaxbackupfolders 99", 0, nullptr},
        {"setnextcontentid 0", -1, "- <NULL> : Missing or invalid ContentID parameter.\r\n"},
        {"setnextcontentid abc", -1, "- <NULL> : Missing or invalid ContentID parameter.\r\n"},
        {"setnextcontentid 5000", 0, nullptr},
        {"registeraccount ann", -1, "- <NULL> : Invalid argument specified: registeraccount"},
        {"registeraccount Ann \"p w\"", 0, nullptr},
        {"downloadcontentlistings", -1, "- <NULL> : Failed to update/validate Tessary content listings.\r\n"},
    };
    for (const Case& c : cases) {
        const std::string reply = session.Run(c.line);
        EXPECT_EQ(session.Result(), c.result) << c.line;
        if (c.message)
            EXPECT_TRUE(Has(reply, c.message)) << c.line << "\n" << reply;
        else
            EXPECT_TRUE(Has(reply, "OK (0 Errors, 0 Warnings)")) << c.line << "\n" << reply;
    }
    EXPECT_STREQ(KOBGetSettingString("interface", "language").Text(), "fr");
    EXPECT_EQ(KOBGetSettingInt("developer", "max_backup_folders", -5), 30);
    session.Run("setmaxbackupfolders abc");
    EXPECT_EQ(KOBGetSettingInt("developer", "max_backup_folders", -5), 0);
    // The echo never shows the password, however the command is reached.
    EXPECT_EQ(
        session.Run("registeraccount Ann \"p w\"").rfind("; <NULL> : registeraccount \"Ann\" \"********\"\r\n", 0), 0u);
    EXPECT_EQ(session.Run("iferrflag registeraccount Bo pw").find("pw"), std::string::npos);
    // Name and password are stored as given, letter case and blanks kept.
    const TagContainer internet = KOBGetSettingsSection("internet");
    EXPECT_STREQ(internet.GetString(TagContainer::MakeTagName("username")).Text(), "Ann");
    EXPECT_STREQ(internet.GetString(TagContainer::MakeTagName("password")).Text(), "p w");
    // The hint reached the KUID generator: the next KUID follows it.
    KUIDGenerator::SetBase(KUID(5, 10, 0));
    session.Run("setnextcontentid 5000");
    EXPECT_EQ(KUIDGenerator::NewKUID(), KUID(5, 5001, 0));
    services.listingsUpdate = true;
    EXPECT_TRUE(Has(session.Run("downloadcontentlistings"), "OK (0 Errors"));
}

TEST(UtilGeneralCommands, PatchFinaliseSendsOneHitWithWholeMinutes)
{
    FreshSettings settings;
    FakeServices services;
    Session session;
    EXPECT_TRUE(Has(session.Run("patch-finalise Success 1 2 125"), "OK (0 Errors"));
    for (const char* bad : {"patch-finalise done 1 2 3", "patch-finalise success 1 2", "patch-finalise failed a 2 3",
                            "patch-finalise cancelled 1 2 3 4"})
        EXPECT_TRUE(Has(session.Run(bad), "- <NULL> : Invalid parameters\r\n")) << bad;
    ASSERT_EQ(services.hits.size(), 1u);
    EXPECT_EQ(services.hits[0], "patch-success from:1 to:2 min:2");
}

TEST(UtilGeneralCommands, WithoutLoadedSettingsTheSettingsCommandsFailInsteadOfWaiting)
{
    AssetIndex::Global().Reset(); // settings not read: readers would block
    FakeServices services;
    Session session;
    EXPECT_TRUE(Has(session.Run("registeraccount a b"), "- <NULL> : Unable to read internet settings.\r\n"));
    EXPECT_TRUE(Has(session.Run("setmaxbackupfolders 3"), "- <NULL> : The asset database's settings are not loaded."));
    EXPECT_TRUE(Has(session.Run("setlanguage de"), "- <NULL> : The asset database's settings are not loaded."));
}

TEST(UtilGeneralCommands, DataPathAndBuildListAreReported)
{
    vosktest::TempFolder folder("vosk-util");
    FakeServices services;
    services.dataPath = folder.Path();
    Session session;
    session.Context().SetCurrentFolder(CXString(folder.Path().c_str()));
    EXPECT_EQ(session.Run("getinstallationdatapath"), "; <NULL> : getinstallationdatapath\r\n+ <NULL> : " +
                                                          folder.Path() + "\r\nOK (0 Errors, 0 Warnings)\r\n");
    EXPECT_TRUE(Has(session.Run("getinstallationdatapath x"), "Invalid argument specified"));

    EXPECT_TRUE(Has(session.Run("listbuilds Builds.TXT"), "OK (0 Errors"));
    std::ifstream written(folder / "Builds.TXT", std::ios::binary); // the user's spelling is kept
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "76401,");
    EXPECT_TRUE(Has(session.Run("listbuilds"), "- <NULL> : Missing path parameter.\r\n"));
    EXPECT_TRUE(Has(session.Run("listbuilds no/such/folder/b.txt"), "- <NULL> : Failed to open output file.\r\n"));
}

TEST(UtilGeneralCommands, WaitRunsTheHousekeepingOncePerSecond)
{
    CXTestClock clock;
    clock.Install();
    FakeServices services;
    Session session;
    session.Run("wait 2");
    EXPECT_EQ(services.housekeeping, 2);
    EXPECT_EQ(clock.SleptNanos(), 2000000000);
    session.Run("wait x"); // does not parse: fails at once
    EXPECT_EQ(session.Result(), -1);
    EXPECT_EQ(services.housekeeping, 2);
    clock.Uninstall();
}

// A program that is ending does not wait out a "wait": a quit request, or a
// stop signal the loop has not taken yet, ends it at the next second.
TEST(UtilGeneralCommands, WaitEndsOnceTheProgramIsEnding)
{
    CXTestClock clock;
    clock.Install();
    {
        FakeServices services;
        Session session;
        AppState::Get().SetQuitFlag();
        session.Run("wait 5");
        EXPECT_EQ(session.Result(), 0);
        EXPECT_EQ(services.housekeeping, 0);
        AppState::Get().ResetFlags();

        AppInstallStopSignals();
        ASSERT_EQ(std::raise(SIGTERM), 0);
        session.Run("wait 5");
        EXPECT_EQ(services.housekeeping, 0);
        EXPECT_TRUE(AppIsStopSignalPending()); // still the loop's to take
        EXPECT_EQ(AppTakeStopSignal(), SIGTERM);
        AppRemoveStopSignals();

        session.Run("wait 1");
        EXPECT_EQ(services.housekeeping, 1);
    }
    clock.Uninstall();
}

// A user data folder as the program lays it out, with the marker when asked.
void MakeUserData(const fs::path& folder, bool marked)
{
    fs::create_directories(folder / "local" / "kuid 1 2");
    fs::create_directories(folder / "Build 76401");
    std::ofstream(folder / "assets.hdx") << "db";
    std::ofstream(folder / "local" / "kuid 1 2" / "config.txt") << "kuid <kuid:1:2>";
    std::ofstream(folder / "UserData-Redirect-Map.txt") << "{}";
    if (marked)
        std::ofstream(folder / Zel::kUserDataMarkerName) << "mark";
}

std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UtilGeneralCommands, UninstallUserDataAsksAndEmptiesOnlyTheProgramsOwnFolder)
{
    vosktest::TempFolder temp("vosk-util");
    const fs::path data = fs::path(temp.Path()) / "data";
    MakeUserData(data, true);
    const std::vector<std::string> before = Entries(data);
    FakeServices services;
    services.dataPath = data.string();
    Session session;

    services.answer = IDNO;
    EXPECT_TRUE(Has(session.Run("uninstall-userdata"), "OK (0 Errors"));
    EXPECT_EQ(session.Result(), 0);
    services.answer = IDCANCEL;
    session.Run("uninstall-userdata");
    EXPECT_EQ(session.Result(), -1);
    EXPECT_EQ(Entries(data), before);
    ASSERT_EQ(services.questions.size(), 2u);
    EXPECT_EQ(services.questions[0], "$uninstall_userdata_title | $uninstall_userdata_prompt");

    services.answer = IDYES;
    EXPECT_TRUE(Has(session.Run("uninstall-userdata"), "OK (0 Errors"));
    EXPECT_EQ(Entries(data),
              (std::vector<std::string>{"Build 76401", "UserData-Redirect-Map.txt", Zel::kUserDataMarkerName}));

    // A folder the program did not make is left alone, whatever the answer.
    const fs::path other = fs::path(temp.Path()) / "other";
    MakeUserData(other, false);
    services.dataPath = other.string();
    EXPECT_TRUE(Has(session.Run("uninstall-userdata"), "was not made by this program; nothing was deleted."));
    EXPECT_EQ(session.Result(), -1);
    EXPECT_TRUE(fs::exists(other / "assets.hdx"));
}

TEST(UtilGeneralCommands, UninstallUserDataIsRefusedFromAnotherProcess)
{
    vosktest::TempFolder temp("vosk-util");
    MakeUserData(temp.Path(), true);
    FakeServices services;
    services.dataPath = temp.Path();
    services.answer = IDYES;
    Session session;
    session.Context().SetRemote(true);
    EXPECT_TRUE(Has(session.Run("uninstall-userdata"), "- <NULL> : uninstall-userdata is only accepted on the"));
    EXPECT_TRUE(services.questions.empty());
    EXPECT_TRUE(fs::exists(fs::path(temp.Path()) / "assets.hdx"));
    // Batch files and jobs started from the session are remote too.
    std::ofstream(fs::path(temp.Path()) / "u.txt") << "uninstall-userdata\n";
    session.Context().SetCurrentFolder(CXString(temp.Path().c_str()));
    EXPECT_TRUE(Has(session.Run("@u.txt"), "uninstall-userdata is only accepted"));
    EXPECT_TRUE(fs::exists(fs::path(temp.Path()) / "assets.hdx"));
}

} // namespace
