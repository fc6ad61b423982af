/*
 * Runs the course saver, the track test HUD and the HUD's panels against in-memory fakes and
 * compares what comes out with exact expected values. The fakes write each outside call as a short
 * string to a vector, so one comparison checks which calls were made, with which values and in
 * what order. Asset configs go through real files in a temporary folder, which lets the saved
 * course be read back by the same spec class that loads courses. The panel tests add a bare root
 * element, refresh the HUD, copy its state to the panels, and send part events back the other way.
 */
#include "hud/TestTrackCourseSaver.h"
#include "hud/TestTrackHUD.h"
#include "hud/TestTrackHUDPanels.h"

#include "controls/IProgress.h"
#include "controls/IRadio.h"
#include "display/IGraphDisplay.h"
#include "element/IElement.h"
#include "scroll/IScrollBar.h"
#include "static/IStatic.h"

#include "files/TagFolderAccessor.h"
#include "persistence/TestTrackCourse.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// Assets as folders of a temporary folder, each with its config.txt.
class CourseAssetsFake : public TestTrackCourseAssets
{
public:
    explicit CourseAssetsFake(const std::string& root) : m_root(root) {}

    // The folder name comes from the content id alone, so two KUIDs that differ just in user id or
    // version share a folder here. Tests therefore give each asset its own content id.
    std::string Folder(const KUID& kuid) const { return m_root + "/" + std::to_string(kuid.contentId); }
    // Puts an asset in place without a log entry, so a test can set up an existing asset and still
    // compare the whole call list afterwards. The stream is a temporary that closes at the end of
    // its statement, so the config is on disk before anything loads it.
    void Install(const KUID& kuid, const std::string& config)
    {
        std::filesystem::create_directories(Folder(kuid));
        std::ofstream(Folder(kuid) + "/config.txt") << config;
        assets.insert(kuid.contentId);
    }
    // Ids count up from next, so the first asset a test makes is KUID(-2, 100, 127) and the second
    // has content id 101. Creating and cloning both come through here and both log "new".
    KUID New(const std::string& config)
    {
        const KUID kuid(-2, next++, 127);
        Install(kuid, config);
        calls.push_back("new " + std::to_string(kuid.contentId));
        return kuid;
    }

    KUID CreateAsset() override { return failOpen ? KUID() : New("kind \"testtrack-course\"\n"); }
    // The call is logged before the failure check, so a refused open still shows in the list. A
    // null KUID is the answer both for a forced failure and for an asset that isn't installed.
    KUID OpenForEdit(const KUID& kuid) override
    {
        calls.push_back("open " + std::to_string(kuid.contentId));
        return failOpen || !assets.count(kuid.contentId) ? KUID() : kuid;
    }
    // Copies the config text of the source into a new asset, so a clone starts with the source's
    // tags. On failure it returns before New, which leaves the log and the id counter as they
    // were.
    KUID CloneAsset(const KUID& kuid) override
    {
        if (failOpen || !assets.count(kuid.contentId))
            return KUID();
        std::ifstream in(Folder(kuid) + "/config.txt");
        return New(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    bool LoadConfig(const KUID& kuid, TagContainer& config) override
    {
        TagFolderAccessor accessor(CXString(Folder(kuid).c_str()), CXString("course"));
        return config.LoadFromFile(&accessor, CXString("config.txt"), "txt");
    }
    // A forced failure returns before the file is touched, so the asset keeps the config it had.
    bool SaveConfig(const KUID& kuid, const TagContainer& config) override
    {
        if (failSave)
            return false;
        TagFolderAccessor accessor(CXString(Folder(kuid).c_str()), CXString("course"));
        return config.SaveToFile(&accessor, CXString("config.txt"), "txt");
    }
    // The result is the number of errors, with 0 for success. The log text is a fixed "1 error"
    // for any other count, which is why the case with 2 errors further down still expects "1
    // error".
    int32_t Commit(const KUID& kuid, std::string& log) override
    {
        calls.push_back("commit " + std::to_string(kuid.contentId));
        log = commitErrors ? "1 error" : "";
        return commitErrors;
    }
    void Release(const KUID& kuid) override { calls.push_back("release " + std::to_string(kuid.contentId)); }
    // Takes the id out of the set but leaves the folder on disk; tests look at the set to see
    // which assets still exist.
    void DeleteAsset(const KUID& kuid) override
    {
        calls.push_back("delete " + std::to_string(kuid.contentId));
        assets.erase(kuid.contentId);
    }

    std::string m_root;
    int32_t next = 100;
    std::set<int32_t> assets;
    std::vector<std::string> calls;
    bool failOpen = false;
    bool failSave = false;
    int32_t commitErrors = 0;
};

// Localise hands the key back unchanged, so tests compare message keys instead of translated text.
// Warnings and results land in the same list, results as "title: log", and a successful save is
// seen by the count of closes.
class CourseSaveUIFake : public TestTrackCourseSaveUI
{
public:
    std::string Localise(const char* key) override { return key; }
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void ShowResults(const std::string& title, const std::string& log) override { shown.push_back(title + ": " + log); }
    void CloseSaveDialog() override { ++closes; }
    // Builds a soup with one numbered entry holding KUID(5, 77, 0). The new-course test looks for
    // that same KUID in the saved config, which shows that the commands came from the UI.
    TagContainer WriteDriverCommands() override
    {
        TagContainer commands = TagContainer::MakeNew();
        TagContainer first = TagContainer::MakeNew();
        first.SetKUID(TagContainer::MakeTagName("kuid"), KUID(5, 77, 0));
        commands.SetSoup(TagContainer::MakeTagName("0"), first);
        return commands;
    }
    std::vector<std::string> shown;
    int closes = 0;
};

// Member order matters, because members are built from top to bottom: the folder must exist before
// the assets take its path, and both fakes before the saver that works on them. The course begins
// with a null KUID, as one that has no asset yet, and its sections are given as length, curve
// radius and gradient.
class CourseSaverTest : public ::testing::Test
{
protected:
    vosktest::TempFolder temp{"vosk-testtrack-course"};
    CourseAssetsFake assets{temp.Path()};
    CourseSaveUIFake ui;
    TestTrackCourseSaver saver{assets, ui};
    TestTrackCourse course{KUID(), 420, {{1000.0f, 500.0f, 1.5f}, {3000.0f, 0.0f, -2.0f}}};
};

TEST_F(CourseSaverTest, ANewCourseIsWrittenSoTheCourseSpecReadsItBack)
{
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNew, "Hill climb", "Two sections"}, course));
    EXPECT_EQ(course.courseKuid, KUID(-2, 100, 127));
    EXPECT_EQ(ui.closes, 1);
    EXPECT_TRUE(ui.shown.empty());

    // The file is loaded from disk directly, without the saver, so these checks see what was
    // really written and not values left in memory.
    TagContainer config;
    TagFolderAccessor accessor(CXString(assets.Folder(course.courseKuid).c_str()), CXString("course"));
    ASSERT_TRUE(config.LoadFromFile(&accessor, CXString("config.txt"), "txt"));
    const TestTrackCourseAssetSpec spec(course.courseKuid, &accessor, config);
    EXPECT_EQ(spec.GetDuration(), 420);
    std::vector<TestTrackTrackSection> sections;
    spec.GetTrackSections(sections);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_FLOAT_EQ(sections[0].length, 1000.0f);
    EXPECT_FLOAT_EQ(sections[0].curveRadius, 500.0f);
    EXPECT_FLOAT_EQ(sections[1].gradient, -2.0f);

    auto tag = [](const char* name) { return TagContainer::MakeTagName(name); };
    EXPECT_STREQ(config.GetString(tag("kind")).TextOrEmpty(), "testtrack-course");
    EXPECT_STREQ(config.GetString(tag("username")).TextOrEmpty(), "Hill climb");
    EXPECT_STREQ(config.GetString(tag("description")).TextOrEmpty(), "Two sections");
    EXPECT_STREQ(config.GetString(tag("category-class")).TextOrEmpty(), "TC");
    EXPECT_FLOAT_EQ(config.GetFloat(tag("holvar-build"), 0.0f), 3.8f);
    EXPECT_EQ(config.GetSoup(tag("driver-commands")).GetSoup(tag("0")).GetAsKUID(tag("kuid"), KUID()), KUID(5, 77, 0));
    EXPECT_TRUE(config.HasTag(tag("thumbnails")));
}

TEST_F(CourseSaverTest, OverwriteKeepsOtherTagsAndReplacesTheCourse)
{
    // The starting config has one tag of each sort: duration, which the course replaces (60
    // becomes 420), author-note, which the saver must leave alone, and a filled thumbnails soup,
    // which must come out empty but still be readable as a soup.
    assets.Install(KUID(-2, 7, 127), "kind \"testtrack-course\"\nduration 60\nauthor-note \"keep me\"\n"
                                     "thumbnails\n{\n  0\n  {\n    image \"a.jpg\"\n  }\n}\n");
    course.courseKuid = KUID(-2, 7, 127);
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kOverwrite, "n", "d"}, course));
    EXPECT_EQ(course.courseKuid, KUID(-2, 7, 127));
    TagContainer config;
    ASSERT_TRUE(assets.LoadConfig(course.courseKuid, config));
    auto tag = [](const char* name) { return TagContainer::MakeTagName(name); };
    EXPECT_EQ(config.GetInt(tag("duration"), 0), 420);
    EXPECT_STREQ(config.GetString(tag("author-note")).TextOrEmpty(), "keep me");
    EXPECT_EQ(config.GetSoup(tag("thumbnails")).GetTagCount(), 0u);
}

// A new version twice clones the clone; the course follows the latest copy.
TEST_F(CourseSaverTest, NewVersionsFollowTheLatestCopy)
{
    assets.Install(KUID(-2, 7, 127), "kind \"testtrack-course\"\n");
    course.courseKuid = KUID(-2, 7, 127);
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNewVersion, "n", "d"}, course));
    EXPECT_EQ(course.courseKuid, KUID(-2, 100, 127));
    // The first save has already moved the course on to asset 100, so this one starts from there
    // and gets the next id, 101.
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNewVersion, "n", "d"}, course));
    EXPECT_EQ(course.courseKuid, KUID(-2, 101, 127));
}

// Failures keep the course's KUID and leave no new asset behind.
TEST_F(CourseSaverTest, FailuresKeepTheCourseAndDeleteTheirCopy)
{
    // One row for each stage that can fail. If the clone fails there is nothing to undo, so the
    // call list is empty. If writing the config fails, the copy is released and deleted with no
    // commit. If the commit reports errors, the copy is released and deleted after it. Release
    // comes before delete in both.
    struct Case
    {
        bool failOpen, failSave;
        int32_t commitErrors;
        const char* shown;
        std::vector<std::string> calls;
    } cases[] = {
        {true, false, 0, "$testtrack_save_open_asset_failed", {}},
        {false, true, 0, "$testtrack_save_config_failed", {"new 100", "release 100", "delete 100"}},
        {false, false, 2, "$testtrack_save_commit_failed: 1 error",
         {"new 100", "commit 100", "release 100", "delete 100"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and fakes, so ids start again at 100 and the expected "new
        // 100" holds for every row.
        vosktest::TempFolder folder{"vosk-testtrack-course"};
        CourseAssetsFake fresh(folder.Path());
        fresh.Install(KUID(-2, 7, 127), "kind \"testtrack-course\"\n");
        fresh.calls.clear();
        fresh.failOpen = c.failOpen;
        fresh.failSave = c.failSave;
        fresh.commitErrors = c.commitErrors;
        CourseSaveUIFake freshUI;
        TestTrackCourseSaver freshSaver(fresh, freshUI);
        TestTrackCourse mine = course;
        mine.courseKuid = KUID(-2, 7, 127);
        EXPECT_FALSE(freshSaver.Save({TestTrackCourseSaver::Choice::kNewVersion, "n", "d"}, mine));
        EXPECT_EQ(mine.courseKuid, KUID(-2, 7, 127));
        EXPECT_EQ(freshUI.shown, std::vector<std::string>{c.shown});
        EXPECT_EQ(freshUI.closes, 0);
        EXPECT_EQ(fresh.calls, c.calls);
        // Asset 7, the source of the clone, must outlive the failure, while the copy with id 100
        // must be gone.
        EXPECT_EQ(fresh.assets, std::set<int32_t>{7});
    }
    // An overwritten asset is only released, never deleted.
    assets.Install(KUID(-2, 7, 127), "kind \"testtrack-course\"\n");
    // Overwriting works on the user's own asset, so a delete here would destroy an existing
    // course. The exact list of "open 7" and "release 7" rules out a delete as well as a commit.
    assets.failSave = true;
    course.courseKuid = KUID(-2, 7, 127);
    EXPECT_FALSE(saver.Save({TestTrackCourseSaver::Choice::kOverwrite, "n", "d"}, course));
    EXPECT_EQ(assets.calls, (std::vector<std::string>{"open 7", "release 7"}));
}

// Stands in for the module that runs the test. GetCourse returns a reference, so a KUID set by a
// save shows up in the course held here. Tests set recorded, now and engine by hand to choose what
// the HUD sees.
class HUDModuleFake : public TestTrackHUDModule
{
public:
    TestTrackCourse& GetCourse() override { return course; }
    void SetMode(int32_t mode, bool) override { calls.push_back("mode " + std::to_string(mode)); }
    void StartNewTest(const KUID& kuid, int32_t duration, const std::vector<TestTrackTrackSection>& sections) override
    {
        calls.push_back("start " + std::to_string(duration));
        started = sections;
        course = {kuid, duration, sections};
    }
    void RestartTest() override { calls.push_back("restart"); }
    // Moves the current time as a real seek would, so seeks add up and a later Refresh sees the
    // new time. The log holds whole seconds, cut off and not rounded.
    void SeekTo(float t) override
    {
        calls.push_back("seek " + std::to_string(int(t)));
        now = t;
    }
    float GetRecordedTime() override { return recorded; }
    float GetCurrentTime() override { return now; }
    // Accepts paths that start with "t1/" and refuses the rest, which gives tests a graph that
    // can't be attached. For "t1/speed" the short name is "speed" and the long name "speed of
    // train 1".
    bool AttachGraph(const std::string& path, std::string& shortName, std::string& longName, float colour[4]) override
    {
        if (path.rfind("t1/", 0) != 0)
            return false;
        shortName = path.substr(3);
        longName = shortName + " of train 1";
        colour[0] = 0.5f;
        attached.push_back(path);
        return true;
    }
    void DetachGraph(const std::string& path) override { calls.push_back("detach " + path); }
    void SetEngineSpecEdited(const KUID& engine, bool inMemory) override
    {
        calls.push_back("edited " + std::to_string(engine.contentId) + (inMemory ? " memory" : " asset"));
    }
    // A null engine means there is none to edit. That is the default here, so a test has to set
    // one before the engine menu item can open anything.
    bool GetEngineToEdit(KUID& vehicle) override
    {
        vehicle = engine;
        return !engine.IsNull();
    }
    void CloseWindow() override { calls.push_back("close"); }

    TestTrackCourse course{KUID(), 600, {{2000.0f, 0.0f, 0.0f}}};
    std::vector<TestTrackTrackSection> started;
    std::vector<std::string> calls;
    std::vector<std::string> attached;
    float recorded = 0.0f;
    float now = 0.0f;
    KUID engine;
};

// Supplies no courses to choose from, so the dialog works just with the rows typed in. One key
// returns text with a $(NUM) placeholder in place of the key itself, so that there is a place for
// a number to go.
class HUDNewTestFake : public NewTestServices
{
public:
    std::string Localise(const char* key) override
    {
        return std::string(key) == "$testtrack_dlg_new_length_min_lbl" ? "$(NUM) min" : key;
    }
    std::vector<Course> FindCourses() override { return {}; }
    bool GetCourse(const KUID&, int32_t&, std::vector<TestTrackTrackSection>&) override { return false; }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CloseDialog() override { ++closes; }
    std::vector<std::string> notices;
    int closes = 0;
};

// Opens no windows: it notes each request and keeps the callbacks. A test plays the user by
// calling saveAsset or confirmed later, which separates what happens on the menu click from what
// happens on the answer.
class HUDWindowsFake : public TestTrackHUDWindows
{
public:
    std::string Localise(const char* key) override { return key; }
    NewTestServices& GetNewTestServices() override { return newTest; }
    void OpenSaveAsset(const KUID& course, std::function<void(const TestTrackCourseSaver::Request&)> onSave) override
    {
        events.push_back("save-asset " + std::to_string(course.contentId));
        saveAsset = std::move(onSave);
    }
    void OpenSaveResults() override { events.push_back("results"); }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        events.push_back("confirm " + text);
        confirmed = std::move(onOK);
    }
    void EditEngine(const KUID& vehicle) override { events.push_back("engine " + std::to_string(vehicle.contentId)); }
    // Holders of the pause are kept by name in a set, so registering the same name twice still
    // needs just one removal. Tests read the set to see who holds the pause.
    void PauseRegister(const std::string& element, bool add) override
    {
        if (add)
            paused.insert(element);
        else
            paused.erase(element);
    }
    bool IsPauseRegistered(const std::string& element) override { return paused.count(element) != 0; }
    void SetGridHidden(bool hidden) override { events.push_back(hidden ? "grid off" : "grid on"); }
    void ClearGraphAnchors() override { events.push_back("anchors"); }

    HUDNewTestFake newTest;
    std::function<void(const TestTrackCourseSaver::Request&)> saveAsset;
    std::function<void()> confirmed;
    std::set<std::string> paused;
    std::vector<std::string> events;
};

// The HUD comes last because it is built from the module, the windows and the saver above it.
// Building it already registers "hud" as a holder of the pause, so a test that wants to see the
// HUD pause must first call SetPaused(false).
class TestTrackHUDTest : public ::testing::Test
{
protected:
    vosktest::TempFolder temp{"vosk-testtrack-hud"};
    CourseAssetsFake assets{temp.Path()};
    CourseSaveUIFake ui;
    TestTrackCourseSaver saver{assets, ui};
    HUDModuleFake module;
    HUDWindowsFake windows;
    TestTrackHUD hud{module, windows, saver};
};

TEST_F(TestTrackHUDTest, MenuItemsComeInOrderWithSeparators)
{
    std::vector<std::string> ids;
    for (const TestTrackHUD::MenuItem& item : TestTrackHUD::kMenuItems)
        ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"NEWT", "EDTT", "SAVT", "-", "EDES", "-", "QTEN"}));
    EXPECT_TRUE(windows.paused.count("hud"));
}

// The done-means: a new test from the menu starts with its rows clamped.
TEST_F(TestTrackHUDTest, NewTestFromTheMenuStartsWithClampedRows)
{
    ASSERT_TRUE(hud.HandleMenuItem("NEWT"));
    DlgNewTestTrackTest* dialog = hud.GetNewTestDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetRowCount(), 0u);
    // The row is added empty and then given values outside the limits: a length of 5 is raised to
    // 10 and a gradient of 150 is cut to 100. The values are checked in what the module received,
    // after the clamping.
    dialog->OnChildEvent("ADDS", DlgNewTestTrackTest::kClick);
    dialog->Type(0, "LNGT", "5");
    dialog->Type(0, "INCL", "150");
    // Clears the pause held since construction; otherwise IsPaused below would be true even if
    // starting a test did not pause.
    hud.SetPaused(false);
    dialog->OnChildEvent("VW_L", DlgNewTestTrackTest::kClick);
    EXPECT_EQ(module.calls, (std::vector<std::string>{"mode 0", "start 600"}));
    ASSERT_EQ(module.started.size(), 1u);
    EXPECT_FLOAT_EQ(module.started[0].length, 10.0f);
    EXPECT_FLOAT_EQ(module.started[0].gradient, 100.0f);
    EXPECT_TRUE(hud.IsPaused());
    EXPECT_EQ(windows.newTest.closes, 1);
}

TEST_F(TestTrackHUDTest, EditingTheTestFillsTheDialogFromTheCurrentTest)
{
    module.course = {KUID(), 750, {{100.0f, 20.0f, 1.0f}, {200.0f, 0.0f, 0.0f}}};
    hud.HandleMenuItem("EDTT");
    ASSERT_EQ(hud.GetNewTestDialog()->GetRowCount(), 2u);
    EXPECT_EQ(hud.GetNewTestDialog()->GetRow(0).curve.GetText(), "20");
}

// The done-means: "SAVT" writes a course the course spec reads back.
TEST_F(TestTrackHUDTest, SaveTestWritesACourseTheSpecReadsBack)
{
    module.course = {KUID(), 420, {{1000.0f, 500.0f, 1.5f}}};
    ASSERT_TRUE(hud.HandleMenuItem("SAVT"));
    ASSERT_TRUE(windows.saveAsset);
    // Acts as the user confirming the save window. The KUID of the new asset must then be in the
    // module's own course, since that is where the next save looks for it.
    windows.saveAsset({TestTrackCourseSaver::Choice::kNew, "Hill", "d"});
    ASSERT_FALSE(module.course.courseKuid.IsNull());
    TagContainer config;
    TagFolderAccessor accessor(CXString(assets.Folder(module.course.courseKuid).c_str()), CXString("course"));
    ASSERT_TRUE(config.LoadFromFile(&accessor, CXString("config.txt"), "txt"));
    const TestTrackCourseAssetSpec spec(module.course.courseKuid, &accessor, config);
    EXPECT_EQ(spec.GetDuration(), 420);
    std::vector<TestTrackTrackSection> sections;
    spec.GetTrackSections(sections);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_FLOAT_EQ(sections[0].curveRadius, 500.0f);
}

TEST_F(TestTrackHUDTest, SaveResultsWarnsUntilTheWholeTestIsComputed)
{
    // The test lasts 600 seconds, so 599 recorded is one short and must ask first; the results
    // window may open only once the confirmation is run. At exactly 600 the question is skipped.
    module.recorded = 599.0f;
    hud.HandleMenuItem("save");
    EXPECT_EQ(windows.events, std::vector<std::string>{"confirm $dlg_save_testtrack_results_not_buffered"});
    windows.confirmed();
    EXPECT_EQ(windows.events.back(), "results");
    windows.events.clear();
    module.recorded = 600.0f;
    hud.HandleMenuItem("save");
    EXPECT_EQ(windows.events, std::vector<std::string>{"results"});
}

TEST_F(TestTrackHUDTest, GraphRowsStackAndTheListRoundTrips)
{
    EXPECT_TRUE(hud.HandleMenuItem("t1/speed"));
    EXPECT_TRUE(hud.AddGraph("t1/odometer"));
    EXPECT_TRUE(hud.AddGraph("t1/throttle"));
    // The module refuses this path, so the call returns false and no fourth row appears.
    EXPECT_FALSE(hud.HandleMenuItem("t9/speed"));
    ASSERT_EQ(hud.GetGraphRows().size(), 3u);
    EXPECT_EQ(hud.GetGraphRows()[0].tooltip, "speed of train 1\n$testtrack_graph_panel_rem_tt");
    // Rows are 20 apart, starting at 2. Taking out the middle one moves throttle from 42 up to 22
    // and the add button to 42, so no gap is left.
    hud.RemoveGraph(1);
    ASSERT_EQ(hud.GetGraphRows().size(), 2u);
    EXPECT_FLOAT_EQ(hud.GetGraphRows()[0].top, 2.0f);
    EXPECT_FLOAT_EQ(hud.GetGraphRows()[1].top, 22.0f);
    EXPECT_FLOAT_EQ(hud.GetAddTop(), 42.0f);
    EXPECT_FLOAT_EQ(hud.GetListContentHeight(), 60.0f);
    EXPECT_EQ(module.calls.back(), "detach t1/odometer");

    // The list stores paths under tags numbered from "0". The numbers follow the rows as they are
    // now, so throttle is saved as "1" although it was added third.
    TagContainer list;
    hud.SaveGraphList(list);
    ASSERT_EQ(list.GetTagCount(), 2u);
    EXPECT_STREQ(list.GetString(TagContainer::MakeTagName("0")).TextOrEmpty(), "t1/speed");
    EXPECT_STREQ(list.GetString(TagContainer::MakeTagName("1")).TextOrEmpty(), "t1/throttle");

    // Graphs already shown: loading changes nothing.
    hud.LoadGraphList(list);
    EXPECT_EQ(hud.GetGraphRows().size(), 2u);
    // The grid starts shown, so this turns it off and the option's label changes to offer showing
    // it again. The reset below must bring the grid back, remove the rows and close the panel in
    // one go.
    hud.HandleMenuItem("grid");
    EXPECT_EQ(hud.GraphOptions()[1].second, "grid");
    EXPECT_EQ(hud.GraphOptions()[1].first, "$testtrack_graph_panel_option_show_grid");
    hud.HandleMenuItem("reset");
    EXPECT_TRUE(hud.IsGridShown());
    EXPECT_TRUE(hud.GetGraphRows().empty());
    EXPECT_FLOAT_EQ(hud.GetAddTop(), 2.0f);
    EXPECT_FALSE(hud.IsGraphPanelOpen());
    hud.LoadGraphList(list);
    EXPECT_EQ(hud.GetGraphRows().size(), 2u);
    EXPECT_TRUE(hud.IsGraphPanelOpen());
    EXPECT_EQ(hud.GetShowHideText(), "$testtrack_graph_panel_hide");
}

TEST_F(TestTrackHUDTest, TimePanelFollowsTheTestAndTheOrderBar)
{
    // Recorded time runs past the 600 second test, and 900 / 600 = 1.5 must be held at 1. The seek
    // value is 150 / 600 = 0.25, and the clock shows the same 150 seconds as 02:30.
    module.recorded = 900.0f;
    module.now = 150.0f;
    hud.Refresh(0.05f, 768.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(hud.GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(hud.GetSeekValue(), 0.25f);
    EXPECT_EQ(hud.GetClockText(), "02:30");
    EXPECT_FLOAT_EQ(hud.GetTimePanelBottom(), 758.0f);
    // The panel's bottom stays 10 above whatever lies below it: 768 - 10 = 758 at the screen edge,
    // and 700 - 10 = 690 with the order bar showing.
    hud.Refresh(0.05f, 768.0f, true, 700.0f);
    EXPECT_FLOAT_EQ(hud.GetTimePanelBottom(), 690.0f);
    // The closed panel is 20 high and the open one 200, and the change takes 0.1 seconds. A frame
    // of 0.05 gets halfway, 20 + 90 = 110, and a frame of a whole second must stop at 200.
    hud.ToggleGraphPanel();
    hud.Refresh(0.05f, 768.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(hud.GetGraphPanelHeight(), 20.0f + 180.0f * 0.5f);
    hud.Refresh(1.0f, 768.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(hud.GetGraphPanelHeight(), 200.0f);

    hud.SetDraggingSeekBar(true);
    hud.OnSeekBar(0.5f);
    EXPECT_EQ(module.calls.back(), "seek 300");
    hud.Refresh(0.05f, 768.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(hud.GetSeekValue(), 0.5f);

    // Two digits of minutes are all the clock has, so 7000 seconds, which would be 116:40, stays
    // at 99:59. Parts of a second are dropped, not rounded up.
    EXPECT_EQ(TestTrackHUD::ClockText(7000.0f), "99:59");
    EXPECT_EQ(TestTrackHUD::ClockText(59.9f), "00:59");
}

TEST_F(TestTrackHUDTest, RewindHoldsThePauseWhileHeldAndSteps5Seconds)
{
    hud.SetPaused(false);
    module.now = 30.0f;
    // Two presses in a row go from 30 to 20 seconds, 5 at a time. The pause has one holder,
    // "RWND", so a single release is enough to end it.
    hud.OnSeekButton(false, true);
    hud.OnSeekButton(false, true);
    EXPECT_FLOAT_EQ(module.now, 20.0f);
    EXPECT_EQ(windows.paused, std::set<std::string>{"RWND"});
    hud.OnSeekButtonReleased(false);
    EXPECT_TRUE(windows.paused.empty());
    hud.OnSeekButton(true, false);
    EXPECT_FLOAT_EQ(module.now, 25.0f);
}

TEST_F(TestTrackHUDTest, EngineMenuAndSavedEngineRestartTheTest)
{
    // With no engine to edit, the menu item must do nothing, not open an editor for a null KUID.
    hud.HandleMenuItem("EDES");
    EXPECT_TRUE(windows.events.empty());
    module.engine = KUID(3, 44, 0);
    hud.HandleMenuItem("EDES");
    EXPECT_EQ(windows.events, std::vector<std::string>{"engine 44"});

    // The module must hear about the edited engine before the restart, so that the restarted test
    // can run with it; the list checks that order.
    hud.OnEngineSaved(KUID(3, 44, 0), 0);
    EXPECT_EQ(module.calls, (std::vector<std::string>{"edited 44 memory", "restart"}));
    EXPECT_TRUE(hud.IsPaused());
    hud.HandleMenuItem("QTEN");
    EXPECT_EQ(module.calls.back(), "close");
}

} // namespace

namespace {

// Searches the tree below root with a stack of its own and returns null if nothing matches. The
// probe element turns the text into an id the same way the parts do, so ids are compared and not
// strings. Children are pushed in order and taken from the end, so of two parts with the same id
// the one under the later sibling is found.
IElement* PanelPart(IElement& root, const char* id)
{
    IElement probe;
    probe.SetIdFromText(id);
    std::vector<IElement*> pending{&root};
    while (!pending.empty()) {
        IElement* e = pending.back();
        pending.pop_back();
        if (e != &root && e->GetId() == probe.GetId())
            return e;
        for (IElement* c = e->FirstChild(); c; c = c->NextSibling())
            pending.push_back(c);
    }
    return nullptr;
}

// Gives left, top, right, bottom. A null element gives an empty vector, so a missing part shows as
// a failed comparison and not as a crash.
std::vector<float> Rect(const IElement* e)
{
    return e ? std::vector<float>{e->left, e->top, e->right, e->bottom} : std::vector<float>{};
}

} // namespace

// The panels stand where a 1280 x 720 screen puts them, and each frame
// follow the HUD: above the order bar, the graph panel opening on top of the
// time panel, the cursor at the seek bar's fraction of the test.
TEST_F(TestTrackHUDTest, ThePanelsAreBuiltInPlaceAndFollowTheHUDEachFrame)
{
    IElement root;
    TestTrackHUDPanels panels(root, 1280.0f, 720.0f);
    const struct
    {
        const char* id;
        std::vector<float> rect;
    } built[] = {
        {"PLAY", {14, 676, 46, 708}}, {"RWND", {106, 678, 130, 702}}, {"TIME", {130, 680, 1030, 700}},
        {"FFWD", {1030, 678, 1054, 702}}, {"GVIS", {20, 656, 50, 664}}, {"GOPT", {1042, 656, 1050, 664}},
        {"GRPH", {130, 670, 1030, 845}},
    };
    for (const auto& b : built)
        EXPECT_EQ(Rect(PanelPart(root, b.id)), b.rect) << b.id;
    EXPECT_EQ(Rect(panels.GetTimePanel()), (std::vector<float>{10, 670, 1060, 712}));
    EXPECT_EQ(Rect(panels.GetGraphPanel()), (std::vector<float>{10, 650, 1060, 670}));
    // The progress bar lies exactly over the seek bar, and the graph display shares their left and
    // right edges. This lets one x position mean the same time in all three.
    EXPECT_EQ(Rect(panels.GetProgress()), Rect(panels.GetSeekBar()));
    EXPECT_EQ(panels.GetSeekBar()->left, panels.GetGraphDisplay()->left);
    EXPECT_EQ(panels.GetSeekBar()->right, panels.GetGraphDisplay()->right);

    module.course.duration = 600;
    module.now = 75.0f;
    module.recorded = 300.0f;
    // Refresh works out the HUD's numbers and Update carries them to the elements, so they are
    // called in this order each frame. The order bar at 690 puts the time panel's bottom at 680,
    // and the closed graph panel ends where the time panel starts, at 638.
    hud.Refresh(0.05f, 720.0f, true, 690.0f);
    panels.Update(hud);
    EXPECT_EQ(Rect(panels.GetTimePanel()), (std::vector<float>{10, 638, 1060, 680}));
    EXPECT_EQ(Rect(panels.GetPlay()), (std::vector<float>{14, 644, 46, 676}));
    EXPECT_EQ(Rect(panels.GetGraphPanel()), (std::vector<float>{10, 618, 1060, 638}));
    EXPECT_FLOAT_EQ(panels.GetProgress()->progress, 0.5f);
    EXPECT_FLOAT_EQ(panels.GetSeekBar()->GetValue(), 0.125f);
    EXPECT_STREQ(panels.GetClock()->GetText().TextOrEmpty(), "01:15");
    // The seek bar runs from 130 to 1030, so 75 of 600 seconds puts the cursor at 130 + 0.125 *
    // 900 = 242.5, one unit wide. It reaches from the top of the graph display to the bottom of
    // the seek bar.
    EXPECT_EQ(Rect(panels.GetTimeCursor()), (std::vector<float>{242.5f, 638, 243.5f, 668}));

    hud.ToggleGraphPanel();
    // A frame of 0.1 seconds opens the graph panel fully, from 20 to 200 high. It grows upwards,
    // 668 - 200 = 468, and the graph display and the cursor's top follow it, 20 below the panel's
    // top.
    hud.Refresh(0.1f, 720.0f, false, 0.0f);
    panels.Update(hud);
    EXPECT_EQ(Rect(panels.GetTimePanel()), (std::vector<float>{10, 668, 1060, 710}));
    EXPECT_EQ(Rect(panels.GetGraphPanel()), (std::vector<float>{10, 468, 1060, 668}));
    EXPECT_EQ(panels.GetGraphDisplay()->top, 488.0f);
    EXPECT_STREQ(panels.GetShowHide()->GetText().TextOrEmpty(), hud.GetShowHideText().c_str());
    EXPECT_EQ(panels.GetTimeCursor()->top, 488.0f);
    EXPECT_EQ(panels.GetTimeCursor()->bottom, 698.0f);
}

// The panels' parts reach the HUD's logic: play pauses, a rewind click seeks
// 5 s back, the seek bar seeks to its fraction, show/hide opens the graphs.
TEST_F(TestTrackHUDTest, ThePanelsPartsDriveTheHUD)
{
    IElement root;
    TestTrackHUDPanels panels(root, 1280.0f, 720.0f);
    std::vector<std::string> heard;
    panels.SetEventHandler([&](const std::string& id, int32_t code, IElement* source) {
        heard.push_back(id);
        panels.Route(hud, id, code, source);
    });
    module.course.duration = 600;
    module.now = 30.0f;
    // Raises an event as if the part itself had sent it, so it takes the same way through the
    // handler and Route as a real click. ASSERT_NE leaves just this lambda, which must return void
    // for it to compile.
    auto event = [&](const char* id, int32_t code) {
        IElement* part = PanelPart(root, id);
        ASSERT_NE(part, nullptr) << id;
        part->OnChildEvent(part, code);
    };
    hud.SetPaused(false);
    // The event carries a code but no state, so the button is checked by hand first; a checked
    // play button stands for a paused test.
    panels.GetPlay()->SetChecked(true);
    event("PLAY", 1);
    EXPECT_TRUE(hud.IsPaused());
    event("RWND", 1);
    // Setting the value this way raises no event of its own, which is why "TIME" is heard once,
    // from the line below. Half of 600 seconds gives the "seek 300" expected further down.
    panels.GetSeekBar()->SetValue(0.5f, false);
    event("TIME", 108);
    EXPECT_FALSE(hud.IsGraphPanelOpen());
    event("GVIS", 1);
    EXPECT_TRUE(hud.IsGraphPanelOpen());
    EXPECT_EQ(heard, (std::vector<std::string>{"PLAY", "RWND", "TIME", "GVIS"}));
    std::vector<std::string> seeks;
    for (const std::string& call : module.calls)
        if (call.rfind("seek ", 0) == 0)
            seeks.push_back(call);
    EXPECT_EQ(seeks, (std::vector<std::string>{"seek 25", "seek 300"}));
    panels.SetVisible(false);
    EXPECT_FALSE(panels.GetTimePanel()->IsVisible());
    EXPECT_FALSE(panels.GetGraphPanel()->IsVisible());
}

// A shown graph gets a row button in the list pane, "GADD" below the last;
// a row's click removes its graph and the list closes up.
TEST_F(TestTrackHUDTest, TheGraphListHasARowAShownGraph)
{
    IElement root;
    TestTrackHUDPanels panels(root, 1280.0f, 720.0f);
    panels.SetEventHandler(
        [&](const std::string& id, int32_t code, IElement* source) { panels.Route(hud, id, code, source); });
    ASSERT_TRUE(hud.AddGraph("t1/speed"));
    ASSERT_TRUE(hud.AddGraph("t1/throttle"));
    hud.Refresh(0.0f, 720.0f, false, 0.0f);
    panels.Update(hud);
    ASSERT_EQ(panels.GetRowCount(), 2u);
    // Read after Update, because the list pane moves with the graph panel. The rows' tops of 2 and
    // 22 and the add button's 42 are offsets from this edge.
    const float paneTop = panels.GetListPane()->top;
    EXPECT_EQ(panels.GetRow(0)->GetParent(), panels.GetListPane());
    EXPECT_STREQ(panels.GetRow(0)->GetText().TextOrEmpty(), hud.GetGraphRows()[0].caption.c_str());
    EXPECT_EQ(Rect(panels.GetRow(0)), (std::vector<float>{12, paneTop + 2, 20, paneTop + 10}));
    EXPECT_EQ(Rect(panels.GetRow(1)), (std::vector<float>{12, paneTop + 22, 20, paneTop + 30}));
    EXPECT_EQ(Rect(panels.GetAddButton()), (std::vector<float>{12, paneTop + 42, 20, paneTop + 50}));

    // The click goes from the row through the handler to the HUD, which drops the graph and
    // detaches it. The next Update brings the buttons into line: one row is left, and the add
    // button moves up from 42 to 22.
    panels.GetRow(0)->OnChildEvent(panels.GetRow(0), 1);
    ASSERT_EQ(hud.GetGraphRows().size(), 1u);
    EXPECT_EQ(hud.GetGraphRows()[0].path, "t1/throttle");
    EXPECT_EQ(module.calls.back(), "detach t1/speed");
    panels.Update(hud);
    ASSERT_EQ(panels.GetRowCount(), 1u);
    EXPECT_STREQ(panels.GetRow(0)->GetText().TextOrEmpty(), hud.GetGraphRows()[0].caption.c_str());
    EXPECT_EQ(Rect(panels.GetAddButton()), (std::vector<float>{12, paneTop + 22, 20, paneTop + 30}));
}
