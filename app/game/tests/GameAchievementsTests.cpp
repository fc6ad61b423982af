// The menu bar's Achievements over a world's scripts: the achievements
// library of the context (made on first use) shows its main window through
// its own script method; a missing library, script or method is refused.

#include "GameAchievements.h"

#include "ClassesTestSupport.h"
#include "context/HolvarScriptContext.h"
#include "interface/GSOInterface.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptClasses.h"
#include "library/GSClass.h"

#include <gtest/gtest.h>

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

class GameAchievementsTest : public ScriptsFixture
{
protected:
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
        return CoreScriptLibraryCheck() && InitScriptClasses();
    }
    static std::string Library(const std::string& name, const std::string& cls)
    {
        return "username \"" + name + "\"\nkind \"library\"\nscript \"/achievementsprobe\"\nclass \"" + cls + "\"\n";
    }
};

TEST_F(GameAchievementsTest, TheWorldsAchievementsLibraryShowsItsWindowAndAnyOtherIsRefused)
{
    CLASSES_NEEDS_FRESH_PROCESS();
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
    CLASSES_NEEDS_FRESH_PROCESS();
    const std::string installed = std::string(VOSK_RESOURCES_DIR) + "/libraries/achievements";
    std::string config = ReadFile(installed + "/config.txt");
    ASSERT_EQ(config.rfind("kuid <kuid:447264:1000>\n", 0), 0u) << config;
    config = config.substr(config.find('\n') + 1);
    WriteFile(AssetFolder(GSOInterface::kAchievementsLibrary) + "/achievements.gs",
              ReadFile(installed + "/achievements.gs"));
    AddAsset(GSOInterface::kAchievementsLibrary, config, "Achievements");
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

} // namespace gameachievementstest
