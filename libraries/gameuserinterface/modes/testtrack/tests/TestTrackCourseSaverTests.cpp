/*
 * Checks what the course saver writes and which asset calls it makes, using a fake asset store
 * that keeps each asset as a real folder with a config.txt. Saving therefore goes through the real
 * text format, and the course spec can read the result back. The fake logs its calls in order and
 * has switches that make opening, saving or committing fail. A second fake records what the user
 * would see. The failure tests compare the log, the messages and the assets left over.
 */
#include "hud/TestTrackCourseSaver.h"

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

    // Only the content number names the folder, so user and version are ignored and two assets of
    // one test must differ in content.
    std::string Folder(const KUID& kuid) const { return m_root + "/" + std::to_string(kuid.contentId); }
    // Adds nothing to the call log, so assets a test prepares itself do not show up among the
    // saver's calls.
    void Install(const KUID& kuid, const std::string& config)
    {
        std::filesystem::create_directories(Folder(kuid));
        std::ofstream(Folder(kuid) + "/config.txt") << config;
        assets.insert(kuid.contentId);
    }
    // Numbers run from 100 upwards, clear of the 7 used for installed assets: the first new asset
    // is KUID(-2, 100, 127), the next has content 101.
    KUID New(const std::string& config)
    {
        const KUID kuid(-2, next++, 127);
        Install(kuid, config);
        calls.push_back("new " + std::to_string(kuid.contentId));
        return kuid;
    }

    KUID CreateAsset() override { return failOpen ? KUID() : New("kind \"testtrack-course\"\n"); }
    KUID OpenForEdit(const KUID& kuid) override
    {
        // Logged before the check, so a refused open still leaves an entry. A refused create or
        // clone leaves none, because only New logs for them.
        calls.push_back("open " + std::to_string(kuid.contentId));
        return failOpen || !assets.count(kuid.contentId) ? KUID() : kuid;
    }
    KUID CloneAsset(const KUID& kuid) override
    {
        if (failOpen || !assets.count(kuid.contentId))
            return KUID();
        std::ifstream in(Folder(kuid) + "/config.txt");
        // The clone starts with the whole text of its source, so tags the saver does not touch are
        // carried over.
        return New(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    bool LoadConfig(const KUID& kuid, TagContainer& config) override
    {
        TagFolderAccessor accessor(CXString(Folder(kuid).c_str()), CXString("course"));
        return config.LoadFromFile(&accessor, CXString("config.txt"), "txt");
    }
    bool SaveConfig(const KUID& kuid, const TagContainer& config) override
    {
        // Returns before touching the file, so a failed save leaves the earlier config.txt as it
        // was.
        if (failSave)
            return false;
        TagFolderAccessor accessor(CXString(Folder(kuid).c_str()), CXString("course"));
        return config.SaveToFile(&accessor, CXString("config.txt"), "txt");
    }
    int32_t Commit(const KUID& kuid, std::string& log) override
    {
        calls.push_back("commit " + std::to_string(kuid.contentId));
        // The text is fixed and does not follow the count: with commitErrors at 2 the log still
        // reads "1 error", which is what the failure table expects.
        log = commitErrors ? "1 error" : "";
        return commitErrors;
    }
    void Release(const KUID& kuid) override { calls.push_back("release " + std::to_string(kuid.contentId)); }
    void DeleteAsset(const KUID& kuid) override
    {
        calls.push_back("delete " + std::to_string(kuid.contentId));
        // Takes the number out of the set but leaves the folder on disk; whether an asset exists
        // is decided by the set alone.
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

class CourseSaveUIFake : public TestTrackCourseSaveUI
{
public:
    std::string Localise(const char* key) override { return key; }
    void ShowWarning(const std::string& text) override { shown.push_back(text); }
    void ShowResults(const std::string& title, const std::string& log) override { shown.push_back(title + ": " + log); }
    void CloseSaveDialog() override { ++closes; }
    TagContainer WriteDriverCommands() override
    {
        TagContainer commands = TagContainer::MakeNew();
        TagContainer first = TagContainer::MakeNew();
        // One recognisable KUID, which the first test looks up again under driver-commands, then
        // 0, then kuid.
        first.SetKUID(TagContainer::MakeTagName("kuid"), KUID(5, 77, 0));
        commands.SetSoup(TagContainer::MakeTagName("0"), first);
        return commands;
    }
    std::vector<std::string> shown;
    int closes = 0;
};

class CourseSaverTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared: the folder comes before the assets that
    // use its path, and the assets and ui before the saver that is given both.
    vosktest::TempFolder temp{"vosk-testtrack-course"};
    CourseAssetsFake assets{temp.Path()};
    CourseSaveUIFake ui;
    TestTrackCourseSaver saver{assets, ui};
    TestTrackCourse course{KUID(), 420, {{1000.0f, 500.0f, 1.5f}, {3000.0f, 0.0f, -2.0f}}};
};

TEST_F(CourseSaverTest, ANewCourseIsWrittenSoTheCourseSpecReadsItBack)
{
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNew, "Hill climb", "Two sections"}, course));
    // The saver writes the new asset's KUID back into the course, and 100 is the first number the
    // fake gives out.
    EXPECT_EQ(course.courseKuid, KUID(-2, 100, 127));
    EXPECT_EQ(ui.closes, 1);
    EXPECT_TRUE(ui.shown.empty());

    TagContainer config;
    TagFolderAccessor accessor(CXString(assets.Folder(course.courseKuid).c_str()), CXString("course"));
    ASSERT_TRUE(config.LoadFromFile(&accessor, CXString("config.txt"), "txt"));
    // The spec is built from the file just loaded, not from the saver's own container, so a value
    // lost in writing the text would show here.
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
    // Each tag stands for one rule: duration 60 must become the course's 420, author-note must
    // survive, and the filled thumbnails block must come out empty.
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
    // The second save starts from the KUID the first one stored: 7 is cloned to 100, then 100 to
    // 101.
    ASSERT_TRUE(saver.Save({TestTrackCourseSaver::Choice::kNewVersion, "n", "d"}, course));
    EXPECT_EQ(course.courseKuid, KUID(-2, 101, 127));
}

// Failures keep the course's KUID and leave no new asset behind.
TEST_F(CourseSaverTest, FailuresKeepTheCourseAndDeleteTheirCopy)
{
    // Each row makes one step fail and lists the calls expected up to that point. A refused clone
    // logs nothing. A failed save skips the commit, and a failed commit comes after it; both then
    // release the copy before deleting it.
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
        // Each case gets its own folder and fake, so numbering starts at 100 again and the
        // expected calls can name it.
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
        // The dialog stays open after a failure.
        EXPECT_EQ(freshUI.closes, 0);
        EXPECT_EQ(fresh.calls, c.calls);
        // The source asset 7 is still there and the copy is not.
        EXPECT_EQ(fresh.assets, std::set<int32_t>{7});
    }
    // An overwritten asset is only released, never deleted.
    assets.Install(KUID(-2, 7, 127), "kind \"testtrack-course\"\n");
    assets.failSave = true;
    course.courseKuid = KUID(-2, 7, 127);
    EXPECT_FALSE(saver.Save({TestTrackCourseSaver::Choice::kOverwrite, "n", "d"}, course));
    EXPECT_EQ(assets.calls, (std::vector<std::string>{"open 7", "release 7"}));
}

} // namespace
