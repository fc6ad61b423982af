// The menu bar's Achievements over a world's scripts: the achievements
// library of the context (made on first use) shows its main window through
// its own script method; a missing library, script or method is refused.
// The installed library records what sessions earn and answers their
// prerequisites; the record goes with the world's script objects (as a saved
// game keeps them) to the world that reads them, and with a drive's saved
// game to the drive resumed from it.

#include "GameAchievements.h"
#include "GameInstalledScripts.h"
#include "GameScriptStartUp.h"

#include "AppNavigation.h"
#include "AppWorldScripts.h"
#include "ClassesTestSupport.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "assetapi/KOBAssetEdits.h"
#include "folders/KOBDatabaseFolders.h"
#include "PostedJobSupport.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/DlgException.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "files/TagDatabaseFile.h"
#include "items/WorldList.h"
#include "specs/ProfileAssetSpec.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "interface/GSOInterface.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptClasses.h"
#include "library/GSClass.h"
#include "values/GSString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gameachievementstest {

using namespace classestest;

std::vector<std::string>& Shown()
{
    static std::vector<std::string> shown;
    return shown;
}

// The library's script notes each window it shows through a native of the test.
constexpr const char* kProbeSource = R"(include "library.gs"

static class AchievementsProbe
{
  public native void Shown(string name);
};

class Achievements isclass Library
{
  public void DisplayMainWindow(void)
  {
    AchievementsProbe.Shown(GetAsset().GetLocalisedName());
  }
  public void DisableAchievementTracking(SecurityToken token)
  {
    if (token) AchievementsProbe.Shown("tracking off with a token");
    else AchievementsProbe.Shown("tracking off without a token");
  }
};

class QuietLibrary isclass Library
{
};
)";

// A session's own script records its achievements in the installed library:
// each step is one LibraryCall with a token the earner issues to the library.
constexpr const char* kEarnerSource = R"(include "library.gs"
include "world.gs"

class Earner isclass Library
{
  string Ask(string function, string name, string done, string goal, KUID claimed, string right, bool withToken)
  {
    Library achievements = World.GetLibrary(GetAsset().LookupKUIDTable("achievements"));
    string[] s = new string[3];
    s[0] = name;
    s[1] = done;
    s[2] = goal;
    string[] rights = new string[1];
    rights[0] = right;
    GSObject[] o = new GSObject[2];
    o[0] = claimed;
    if (withToken)
      o[1] = IssueSecurityToken(achievements.GetAsset().GetKUID(), rights);
    return achievements.LibraryCall(function, s, o);
  }

  public string Step(int step)
  {
    KUID mine = GetAsset().GetKUID();
    KUID other = GetAsset().LookupKUIDTable("other");
    if (step == 0) return Ask("AwardAchievement", "Gold", "", "", mine, "Achievements.Award", true);
    if (step == 1) return Ask("SetAchievementProgress", "Silver", "1", "4", mine, "Achievements.UpdateProgress", true);
    if (step == 2) return Ask("SetAchievementProgress", "Silver", "3", "4", mine, "Achievements.Award", true);
    if (step == 3) return Ask("SetAchievementProgress", "Silver", "0", "4", mine, "Achievements.UpdateProgress", true);
    if (step == 4) return Ask("SetAchievementProgress", "Silver", "3", "0", mine, "Achievements.UpdateProgress", true);
    if (step == 5) return Ask("AwardAchievement", "Gold", "", "", other, "Achievements.Award", true);
    if (step == 6) return Ask("AwardAchievement", "Silver", "", "", mine, "Achievements.Award", false);
    if (step == 7) return Ask("AwardAchievement", "", "", "", mine, "Achievements.Award", true);
    if (step == 8) return Ask("AwardAchievement", "Gold", "", "", mine, "Achievements.Award", true);
    if (step == 9) return Ask("SetAchievementProgress", "Silver", "8", "4", mine, "Achievements.UpdateProgress", true);
    if (step == 10) return Ask("AwardAchievement", "R&D <i>", "", "", mine, "Achievements.Award", true);
    if (step == 11) return Ask("SetAchievementProgress", "Copper", "1", "3", mine, "Achievements.UpdateProgress", true);
    return "no such step";
  }
};
)";

// A string-returning script method without arguments, or one int; "<failed>" when the call fails.
template <typename... Args>
std::string CallText(HolvarScriptContext& context, HolvarScriptLibrary* library, const char* signature, Args... args)
{
    uint64_t answer = 0;
    if (!GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context, signature, &answer,
                                         args...))
        return "<failed>";
    const GSRuntime::GSString* text = GSRuntime::GSString::FromReference(answer);
    std::string out = !text ? "<null>" : std::string(text->text.Length() ? text->text.Text() : "", text->text.Length());
    GSRuntime::GSReleaseReference(answer);
    return out;
}

// The earner's asset: a library whose table names the achievements library.
constexpr const char* kEarnerConfig = "username \"Earner\"\nkind \"library\"\nclass \"Earner\"\n"
                                      "kuid-table\n{\n  achievements <kuid:447264:1000>\n  other <kuid:500:42>\n}\n";

#define ACHIEVEMENTS_ALONE()                                                                                           \
    do {                                                                                                               \
        if (m_elsewhere) {                                                                                             \
            EXPECT_EQ(RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";                            \
            return;                                                                                                    \
        }                                                                                                              \
        CLASSES_NEEDS_FRESH_PROCESS();                                                                                 \
    } while (0)

class GameAchievementsTest : public ScriptsFixture
{
protected:
    // The fixture points the process's asset index, spec manager and data
    // folders at an installation of its own, under the process-wide sample
    // database the other suites share: among them, each test runs alone in a
    // process of its own.
    void SetUp() override
    {
        m_elsewhere = ::testing::UnitTest::GetInstance()->test_to_run_count() > 1;
        if (!m_elsewhere)
            ScriptsFixture::SetUp();
    }
    void TearDown() override
    {
        if (!m_elsewhere)
            ScriptsFixture::TearDown();
    }
    bool m_elsewhere = false;

    bool Start()
    {
        static const bool once = [] {
            GSMachine::Get().AddNative(new GSRuntime::GSCNativeFunction("AchievementsProbe",
                                                             "$void@AchievementsProbe::Shown(string)",
                                                             [](GSRuntime::GSContext*, GSRuntime::GSStack* stack) {
                                                                 const char* text = GSRuntime::GSNativeArgText(stack, 1);
                                                                 Shown().push_back(text ? text : "<null>");
                                                             }));
            return true;
        }();
        (void)once;
        CopySources(std::string(VOSK_RESOURCES_DIR) + "/scripts");
        WriteFile(Scripts() + "/achievementsprobe.gs", kProbeSource);
        WriteFile(Scripts() + "/earnerprobe.gs", kEarnerSource);
        return CoreScriptLibraryCheck() && InitScriptClasses();
    }
    static std::string Library(const std::string& name, const std::string& cls)
    {
        return "username \"" + name + "\"\nkind \"library\"\nscript \"/achievementsprobe\"\nclass \"" + cls + "\"\n";
    }
    // The installation's library, its script and configuration as shipped.
    void AddInstalledLibrary()
    {
        const std::string installed = std::string(VOSK_RESOURCES_DIR) + "/libraries/achievements";
        std::string config = ReadFile(installed + "/config.txt");
        ASSERT_EQ(config.rfind("kuid <kuid:447264:1000>\n", 0), 0u) << config;
        config = config.substr(config.find('\n') + 1);
        WriteFile(AssetFolder(GSOInterface::kAchievementsLibrary) + "/achievements.gs",
                  ReadFile(installed + "/achievements.gs"));
        AddAsset(GSOInterface::kAchievementsLibrary, config, "Achievements");
    }
};

TEST_F(GameAchievementsTest, TheWorldsAchievementsLibraryShowsItsWindowAndAnyOtherIsRefused)
{
    ACHIEVEMENTS_ALONE();
    const KUID quiet(500, 31, 0), broken(500, 32, 0), scenery(500, 33, 0), unknown(500, 34, 0);
    AddAsset(GSOInterface::kAchievementsLibrary, Library("Achievements", "Achievements"), "Achievements");
    AddAsset(quiet, Library("Quiet", "QuietLibrary"), "Quiet");
    AddAsset(broken, Library("Broken", "NoSuchClass"), "Broken");
    AddAsset(scenery, "username \"Shed\"\nkind \"scenery\"\n", "Shed");
    ASSERT_TRUE(Start());

    struct Case
    {
        KUID library;
        bool shown;
        const char* why;
    };
    const Case cases[] = {
        {GSOInterface::kAchievementsLibrary, true, "its script shows the window"},
        {quiet, false, "a library without the method"},
        {broken, false, "a library whose script class is missing"},
        {scenery, false, "not a library"},
        {unknown, false, "not installed"},
    };
    for (const Case& c : cases) {
        Shown().clear();
        HolvarScriptContext context;
        EXPECT_EQ(game::GameAchievements::ShowMainWindow(context, c.library), c.shown) << c.why;
        EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{"Achievements"} : std::vector<std::string>{}) << c.why;
    }

    // The same libraries are told to stop tracking: only the one with the method hears it, with a token.
    for (const Case& c : cases) {
        Shown().clear();
        HolvarScriptContext context;
        EXPECT_EQ(game::GameAchievements::DisableTracking(context, c.library), c.shown) << c.why;
        EXPECT_EQ(Shown(), c.shown ? std::vector<std::string>{"tracking off with a token"} : std::vector<std::string>{})
            << c.why;
    }

    // The fixed KUID is the default; the same library object answers each time.
    Shown().clear();
    HolvarScriptContext context;
    ASSERT_TRUE(game::GameAchievements::ShowMainWindow(context));
    HolvarScriptLibrary* made = context.GetScriptLibrary(GSOInterface::kAchievementsLibrary);
    ASSERT_TRUE(game::GameAchievements::ShowMainWindow(context));
    EXPECT_EQ(context.GetScriptLibrary(GSOInterface::kAchievementsLibrary), made);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"Achievements", "Achievements"}));
}

// The installation's achievements library (data/libraries/achievements)
// loads as the world's library under the fixed KUID, its script compiled from
// the asset, and offers the method the menu bar calls, the progress sessions
// ask for and the switch that stops its tracking. (Its window is a browser,
// whose natives are the program's, so it is not opened here.)
TEST_F(GameAchievementsTest, TheInstalledAchievementsLibraryLoadsUnderItsKUIDAndOffersItsWindow)
{
    ACHIEVEMENTS_ALONE();
    AddInstalledLibrary();
    ASSERT_TRUE(Start());

    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(GSOInterface::kAchievementsLibrary);
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->HasFailed());
    ASSERT_NE(library->ScriptClass(), nullptr);
    EXPECT_NE(library->Header(), nullptr) << "the library has its script instance";
    EXPECT_NE(library->ScriptClass()->FindFunctionInHierarchy("$void@Achievements::DisplayMainWindow()", nullptr,
                                                              nullptr, nullptr),
              nullptr);
    // Nothing is earned yet: any achievement's progress is 0, and its name is its own.
    float progress = -1.0f;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context,
                                                "$float@Achievements::GetAchievementProgress(KUID,string)", &progress,
                                                uint64_t(0), uint64_t(0)));
    EXPECT_EQ(progress, 0.0f);
    EXPECT_NE(library->ScriptClass()->FindFunctionInHierarchy(
                  "$string@Achievements::GetAchievementDisplayName(KUID,string)", nullptr, nullptr, nullptr),
              nullptr);
    // The driver's time shortcut switches tracking off, with the library's own token.
    bool disabled = true;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context,
                                                "$bool@Achievements::IsTrackingDisabled()", &disabled));
    EXPECT_FALSE(disabled);
    ASSERT_TRUE(game::GameAchievements::DisableTracking(context, GSOInterface::kAchievementsLibrary));
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(library->ScriptClass(), library->Header(), &context,
                                                "$bool@Achievements::IsTrackingDisabled()", &disabled));
    EXPECT_TRUE(disabled);
}

// What a session earns is recorded by the installed library and answers the
// prerequisites' questions: only with a token the achievement's own asset
// issued for the right, progress only growing, none once tracking is off.
TEST_F(GameAchievementsTest, TheInstalledLibraryRecordsWhatTheAchievementsOwnAssetReports)
{
    ACHIEVEMENTS_ALONE();
    const KUID earner(500, 41, 0), other(500, 42, 0);
    AddInstalledLibrary();
    AddAsset(earner,
std::string("script \"/earnerprobe\"\n") + kEarnerConfig, "Earner");
    AddAsset(other, "username \"Other\"\nkind \"scenery\"\n", "Other");
    ASSERT_TRUE(Start());

    HolvarScriptContext context;
    HolvarScriptLibrary* session = context.GetScriptLibrary(earner);
    ASSERT_TRUE(session && session->Header() && session->ScriptClass());
    const KUID library = GSOInterface::kAchievementsLibrary;
    auto progress = [&](const KUID& asset, const char* name) {
        float p = -1.0f;
        EXPECT_TRUE(game::GameAchievements::GetProgress(context, library, asset, name, p)) << name;
        return p;
    };
    EXPECT_EQ(progress(earner, "Gold"), 0.0f) << "nothing recorded yet";

    struct Step
    {
        int step;
        const char* answer;
        float gold, silver;
        const char* why;
    };
    const Step steps[] = {
        {0, "true", 1.0f, 0.0f, "awarded with the award right"},
        {1, "true", 1.0f, 0.25f, "1 of 4 with the progress right"},
        {2, "false", 1.0f, 0.25f, "progress with the award right only"},
        {3, "false", 1.0f, 0.25f, "progress does not go back"},
        {4, "false", 1.0f, 0.25f, "a goal of 0"},
        {5, "false", 1.0f, 0.25f, "a token of its own for another asset's achievement"},
        {6, "false", 1.0f, 0.25f, "no token"},
        {7, "false", 1.0f, 0.25f, "no name"},
        {8, "false", 1.0f, 0.25f, "already earned"},
        {9, "true", 1.0f, 1.0f, "8 of 4 is earned, no more"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(CallText(context, session, "$string@Earner::Step(int)", s.step), s.answer) << s.why;
        EXPECT_EQ(progress(earner, "Gold"), s.gold) << s.why;
        EXPECT_EQ(progress(earner, "Silver"), s.silver) << s.why;
    }
    EXPECT_EQ(progress(other, "Gold"), 0.0f) << "the other asset earned nothing";
    EXPECT_EQ(progress(KUID::Null(), "Gold"), 0.0f);
    std::string shown;
    ASSERT_TRUE(game::GameAchievements::GetDisplayName(context, library, earner, "Silver", shown));
    EXPECT_EQ(shown, "Silver");

    // The window lists each in the order first recorded, its name escaped.
    HolvarScriptLibrary* achievements = context.GetScriptLibrary(library);
    ASSERT_NE(achievements, nullptr);
    EXPECT_EQ(CallText(context, session, "$string@Earner::Step(int)", 10), "true");
    EXPECT_EQ(CallText(context, session, "$string@Earner::Step(int)", 11), "true");
    EXPECT_EQ(CallText(context, achievements, "$string@Achievements::GetMainWindowHTML()"),
              "<html><body><font size=4><b>Achievements</b></font><br><br>"
              "Gold: earned<br>Silver: earned<br>R&amp;D &lt;i&gt;: earned<br>Copper: 33%<br></body></html>");

    // Once tracking is off nothing more is recorded.
    ASSERT_TRUE(game::GameAchievements::DisableTracking(context, library));
    EXPECT_EQ(CallText(context, session, "$string@Earner::Step(int)", 1), "false");
    EXPECT_EQ(CallText(context, achievements, "$string@Achievements::GetMainWindowHTML()"),
              "<html><body><font size=4><b>Achievements</b></font><br><br>"
              "Gold: earned<br>Silver: earned<br>R&amp;D &lt;i&gt;: earned<br>Copper: 33%<br>"
              "<br><br>Achievements are not tracked in this session.</body></html>");
}

// What one world's achievements library recorded goes with that world's
// script objects, as its saved game writes them; each later world of the
// table either reads them (having earned some of its own first) or not. The
// session's prerequisites ask each world's own library through the world's
// script context, and the library's window lists what that world knows.
TEST_F(GameAchievementsTest, AWorldsAchievementsGoWithItsScriptObjectsToTheWorldThatReadsThem)
{
    ACHIEVEMENTS_ALONE();
    const KUID earner(500, 41, 0);
    AddInstalledLibrary();
    AddAsset(earner,
std::string("script \"/earnerprobe\"\n") + kEarnerConfig, "Earner");
    ASSERT_TRUE(Start());
    InstallWorldScripts();
    game::GameAchievements::InstallSessionPrerequisites();
    const std::string sessionText = "kind \"profile\"\nprerequisites\n{\n"
                                    "  0\n  {\n    name \"Gold\"\n    kuid <kuid:500:41>\n  }\n"
                                    "  1\n  {\n    name \"Silver\"\n    kuid <kuid:500:41>\n  }\n}\n";
    TagContainer sessionConfig;
    TagDatabaseFile::ReadTextFromMemory(sessionConfig, sessionText.c_str(), sessionText.size(), nullptr, false);
    ProfileAssetSpec session(KUID(500, 50, 0), nullptr, sessionConfig);

    // In a world of its own: the earner's steps, then (when given) the saved script objects read
    // as the saved game's reader does; what the session and the library's window then say.
    struct Seen
    {
        bool locked = false;
        std::string reason, window;
    };
    CXStreamDynamicBuffer saved;
    auto inWorld = [&](const char* name, const std::vector<int>& steps, bool read, bool save) {
        Seen seen;
        W2WorldState world(nullptr, nullptr, nullptr, CXString(name));
        EXPECT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return ADD_FAILURE() << "no scripts";
            HolvarScriptLibrary* own = context->GetScriptLibrary(earner);
            if (!own || !own->Header())
                return ADD_FAILURE() << "no earner";
            for (const int step : steps)
                EXPECT_EQ(CallText(*context, own, "$string@Earner::Step(int)", step), "true") << name << step;
            W2WorldScriptServices& scripts = W2WorldScriptServices::Get();
            WorldList* objects = scripts.GetScriptObjectList(world);
            if (!objects)
                return ADD_FAILURE() << "no script objects";
            if (read) {
                saved.Seek(0, 0);
                objects->Load(saved, false, 193);
                objects->ForEach([&](WorldListItem* item) { scripts.CallScriptInit(world, item); });
            }
            seen.locked = session.IsLockedByPrerequisites(&world);
            seen.reason = session.GetLockedReasonText(&world);
            HolvarScriptLibrary* achievements = context->GetScriptLibrary(GSOInterface::kAchievementsLibrary);
            seen.window = achievements ? CallText(*context, achievements, "$string@Achievements::GetMainWindowHTML()")
                                       : "<none>";
            if (save) {
                scripts.GetScriptObjectList(world)->SaveItems(saved, 1, 0xFFFFFFFFu);
            }
        }));
        return seen;
    };
    const std::string head = "<html><body><font size=4><b>Achievements</b></font><br><br>";
    const Seen first = inWorld("EarningWorld", {0, 1, 10}, false, true);
    EXPECT_TRUE(first.locked);
    EXPECT_EQ(first.reason, "Silver\n");
    EXPECT_EQ(first.window, head + "Gold: earned<br>Silver: 25%<br>R&amp;D &lt;i&gt;: earned<br></body></html>");
    ASSERT_GT(saved.GetSize(), 0u);

    struct Case
    {
        const char* world;
        std::vector<int> steps;
        bool read;
        bool locked;
        const char* reason;
        std::string window;
    };
    const Case cases[] = {
        {"ReadingNothing", {}, false, true, "Gold\nSilver\n", head + "No achievements have been earned yet.</body></html>"},
        {"ReadingTheSave", {}, true, true, "Silver\n",
         head + "Gold: earned<br>Silver: 25%<br>R&amp;D &lt;i&gt;: earned<br></body></html>"},
        // Earned here first: the saved 25 % does not take Silver back, and Copper stays first.
        {"FurtherAlready", {11, 9}, true, false, "",
         head + "Copper: 33%<br>Silver: earned<br>Gold: earned<br>R&amp;D &lt;i&gt;: earned<br></body></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.world);
        const Seen seen = inWorld(c.world, c.steps, c.read, false);
        EXPECT_EQ(seen.locked, c.locked);
        EXPECT_EQ(seen.reason, c.reason);
        EXPECT_EQ(seen.window, c.window);
    }
}

// Without the library, or with one that lacks the methods, prerequisites get no answer.
TEST_F(GameAchievementsTest, PrerequisitesGetNoAnswerWithoutTheLibrarysMethods)
{
    ACHIEVEMENTS_ALONE();
    const KUID quiet(500, 31, 0), unknown(500, 34, 0);
    AddAsset(quiet, Library("Quiet", "QuietLibrary"), "Quiet");
    ASSERT_TRUE(Start());
    for (const KUID& library : {quiet, unknown}) {
        HolvarScriptContext context;
        float progress = -1.0f;
        std::string shown = "unchanged";
        EXPECT_FALSE(game::GameAchievements::GetProgress(context, library, quiet, "Gold", progress));
        EXPECT_FALSE(game::GameAchievements::GetDisplayName(context, library, quiet, "Gold", shown));
        EXPECT_EQ(progress, -1.0f);
        EXPECT_EQ(shown, "unchanged");
    }
}

// A drive over the sample content whose world runs the installation's script
// classes, with the installation's achievements library and an earner asset
// installed as the program installs them: what the drive earned, and the
// driver's time shortcut that stopped its tracking, are written into the
// saved game's file by the drive's own save and come back in the drive
// resumed from it; a drive of the session from its start knows nothing.
class GameAchievementsDriveTest : public ::testing::Test
{
protected:
    // The program's script start-up over the sample database, once, in this
    // process: the installed sources in the database's scripts folder, the
    // core libraries compiled, then the classes and their natives.
    static bool StartScripts()
    {
        if (!vosktest::SampleDriveContentInstalled())
            return false;
        const vosktest::TempFolder earner("vosk-achievements-earner");
        // (Its other asset is one installed here.)
        WriteFile(earner / "earner/config.txt",
                  "kuid <kuid:500:41>\nusername \"Earner\"\nkind \"library\"\nclass \"Earner\"\nscript \"earner.gs\"\n"
                  "kuid-table\n{\n  achievements <kuid:447264:1000>\n  other <kuid:447264:1000>\n}\n");
        WriteFile(earner / "earner/earner.gs", kEarnerSource);
        if (!vosktest::SpecAssetDatabase::Ensure(VOSK_RESOURCES_DIR "/libraries", {"achievements"}, nullptr).Ready() ||
            !vosktest::SpecAssetDatabase::Ensure(earner.Path(), {"earner"}, nullptr).Ready())
            return false;
        // Every world has its navigation points, as the sample session's rule needs.
        InstallNavigationServices();
        return gametest::StartInstalledScriptClasses();
    }

    // What the drive's world shows: the achievements library's page, and its
    // answers for the earner's achievements.
    struct Seen
    {
        std::string window;
        float gold = -1.0f, silver = -1.0f;
        std::vector<std::string> failed; // the world's script exceptions
    };
    static Seen Look(drive::DriveSession& session)
    {
        Seen seen;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            HolvarScriptLibrary* achievements =
                context ? context->GetScriptLibrary(GSOInterface::kAchievementsLibrary) : nullptr;
            if (!achievements || !achievements->Header())
                return ADD_FAILURE() << "no achievements library in the drive's world";
            seen.window = CallText(*context, achievements, "$string@Achievements::GetMainWindowHTML()");
            for (const ScriptExceptionRecord& record : ReadWorldScriptExceptions(world))
                seen.failed.push_back(record.message);
            EXPECT_TRUE(game::GameAchievements::GetProgress(*context, GSOInterface::kAchievementsLibrary, kEarner,
                                                            "Gold", seen.gold));
            EXPECT_TRUE(game::GameAchievements::GetProgress(*context, GSOInterface::kAchievementsLibrary, kEarner,
                                                            "Silver", seen.silver));
        }));
        return seen;
    }
    // The earner's steps in the drive's world; each one's answer.
    static std::vector<std::string> Earn(drive::DriveSession& session, const std::vector<int>& steps)
    {
        std::vector<std::string> answers;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            HolvarScriptLibrary* own = context ? context->GetScriptLibrary(kEarner) : nullptr;
            if (!own || !own->Header())
                return ADD_FAILURE() << "no earner in the drive's world";
            for (const int step : steps)
                answers.push_back(CallText(*context, own, "$string@Earner::Step(int)", step));
        }));
        return answers;
    }
    static void Load(drive::DriveSession& session, const KUID& savedGame)
    {
        drive::DriveRequest request;
        request.savedGame = savedGame;
        std::string error;
        ASSERT_TRUE(session.Load(request, error)) << error;
    }

    static constexpr KUID kEarner{500, 41, 0};
};

TEST_F(GameAchievementsDriveTest, WhatADriveEarnedAndItsTrackingSwitchResumeFromItsSavedGame)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_EQ(RunInAProcessOfItsOwn(), 0) << "run alone, in a process of its own";
        return;
    }
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(StartScripts());
    const std::string head = "<html><body><font size=4><b>Achievements</b></font><br><br>";
    const std::string untracked = "<br><br>Achievements are not tracked in this session.";

    // The drive earns Gold and a quarter of Silver, drives on and is saved;
    // then the driver's time shortcut stops its tracking and it is saved again.
    KUID earned = KUID::Null(), stopped = KUID::Null();
    std::string error;
    {
        drive::DriveSession session;
        Load(session, KUID::Null());
        EXPECT_EQ(Earn(session, {0, 1}), (std::vector<std::string>{"true", "true"}));
        ASSERT_TRUE(session.GiveOrder("drive-on", true));
        for (int i = 0; i < 30; ++i)
            session.Step(1.0f / 30.0f);
        earned = session.SaveGame("Earned", KUID::Null(), nullptr, error);
        ASSERT_FALSE(earned.IsNull()) << error;
        ASSERT_TRUE(game::GameAchievements::DisableTracking(session));
        stopped = session.SaveGame("Tracking stopped", KUID::Null(), nullptr, error);
        ASSERT_FALSE(stopped.IsNull()) << error;
        const Seen seen = Look(session);
        EXPECT_EQ(seen.window, head + "Gold: earned<br>Silver: 25%<br>" + untracked + "</body></html>");
    }

    struct Case
    {
        const char* name;
        KUID savedGame;
        std::string before;          // the page as the drive resumes
        float gold, silver;
        std::string copper;          // the earner's Copper step, 1 of 3
        std::string after;           // the page after it
    };
    const Case cases[] = {
        {"from its start", KUID::Null(), head + "No achievements have been earned yet.</body></html>", 0.0f, 0.0f,
         "true", head + "Copper: 33%<br></body></html>"},
        {"resumed from the first save", earned, head + "Gold: earned<br>Silver: 25%<br></body></html>", 1.0f, 0.25f,
         "true", head + "Gold: earned<br>Silver: 25%<br>Copper: 33%<br></body></html>"},
        {"resumed from the save after the shortcut", stopped,
         head + "Gold: earned<br>Silver: 25%<br>" + untracked + "</body></html>", 1.0f, 0.25f, "false",
         head + "Gold: earned<br>Silver: 25%<br>" + untracked + "</body></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive::DriveSession session;
        Load(session, c.savedGame);
        if (HasFatalFailure())
            return;
        const Seen seen = Look(session);
        EXPECT_EQ(seen.failed, std::vector<std::string>{}) << "the session's rule starts again without a fault";
        EXPECT_EQ(seen.window, c.before);
        EXPECT_EQ(seen.gold, c.gold);
        EXPECT_EQ(seen.silver, c.silver);
        EXPECT_EQ(Earn(session, {11}), std::vector<std::string>{c.copper});
        EXPECT_EQ(Look(session).window, c.after);
    }
    EXPECT_TRUE(KOBDeleteAsset(earned, true, nullptr));
    EXPECT_TRUE(KOBDeleteAsset(stopped, true, nullptr));
}

} // namespace gameachievementstest
