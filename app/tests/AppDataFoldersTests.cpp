// The program folder, the user data folder and the settings file, found with
// a home of the test's own.

#include "AppStartUp.h"
#include "AppState.h"
#include "AppTestSupport.h"
#include "paths/CXFileSystem.h"
#include "paths/ZelDataPaths.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

using apptest::DataRoot;
using apptest::Entries;
using apptest::TempFolder;
using apptest::WriteFile;

// Works on the path's text; the program file itself need not exist, which lets the cases below use
// invented paths.
std::string ProgramFolderOf(const char* file)
{
    return std::string(AppProgramFolderOf(CXString(file)).View());
}

TEST(AppProgramFolder, BuildTreesGiveTheFolderAboveThemOthersAreKept)
{
    struct Case
    {
        const char* file;
        const char* folder;
    };
    // For ".../vosk/build/msvs/Release/vosk.exe" the file name goes, then Release, msvs and build,
    // which leaves "/opt/vosk". These names match in any case. A path directly under the root
    // gives "/", and a bare file name or an empty path gives an empty folder.
    const Case cases[] = {
        {"/opt/vosk/vosk", "/opt/vosk"},
        {"/opt/vosk/build/msvs/Release/vosk.exe", "/opt/vosk"},
        {"/opt/vosk/BUILD/MSVS/release/vosk.exe", "/opt/vosk"},
        {"/opt/vosk/build/msvs/Debug/vosk.exe", "/opt/vosk"},
        {"/opt/vosk/build/msvs-win32-x86/Debug/vosk.exe", "/opt/vosk"},
        {"/opt/vosk/build/msvs-win32-x86/RELEASE/vosk.exe", "/opt/vosk"},
        // A build tree of this platform needs its own cache beside it.
        {"/src/vosk/build/test/app/vosk", "/src/vosk/build/test/app"},
        {"/build/run/app/vosk", "/build/run/app"},
        // Only those names, and only as the program's own folder.
        {"/opt/vosk/build/msvs/Profile/vosk.exe", "/opt/vosk/build/msvs/Profile"},
        {"/opt/vosk/build/other/Debug/vosk.exe", "/opt/vosk/build/other/Debug"},
        {"/opt/vosk/build/msvs/Release/bin/vosk.exe", "/opt/vosk/build/msvs/Release/bin"},
        {"/src/vosk/build/test/tools/vosk", "/src/vosk/build/test/tools"},
        {"/src/vosk/rebuild/test/app/vosk", "/src/vosk/rebuild/test/app"},
        {"/src/vosk/build/app/vosk", "/src/vosk/build/app"},
        {"/vosk", "/"},
        {"vosk", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramFolderOf(c.file), c.folder) << c.file;
}

TEST(AppProgramFolder, ABuildTreeOfThisPlatformIsKnownByItsCache)
{
    TempFolder root;
    const std::string tree = root.Path() + "/src/build/test";
    std::filesystem::create_directories(tree + "/app");
    std::filesystem::create_directories(root.Path() + "/opt/build/run/App");
    // The same path is asked before and after the cache file appears, so the cache alone makes the
    // difference between the app folder and the source folder.
    EXPECT_EQ(ProgramFolderOf((tree + "/app/vosk").c_str()), tree + "/app") << "no cache yet";
    WriteFile(tree + "/CMakeCache.txt", "# the build tree's cache\n");
    EXPECT_EQ(ProgramFolderOf((tree + "/app/vosk").c_str()), root.Path() + "/src");
    // An empty cache file is enough, and the folder "App" matches although its case differs: only
    // the file's presence counts.
    WriteFile(root.Path() + "/opt/build/run/CMakeCache.txt", "");
    EXPECT_EQ(ProgramFolderOf((root.Path() + "/opt/build/run/App/vosk").c_str()), root.Path() + "/opt");
    // An installation in a folder of that shape, without the cache, is its own.
    std::filesystem::create_directories(root.Path() + "/games/build/v2/app");
    EXPECT_EQ(ProgramFolderOf((root.Path() + "/games/build/v2/app/vosk").c_str()), root.Path() + "/games/build/v2/app");
}

TEST(AppProgramFolder, AProgramInsideTheBuildTreeTakesTheSourceFolder)
{
    // This test program lies in build/<preset>/app, like the program.
    char* source = realpath(VOSK_SOURCE_DIR, nullptr);
    // realpath resolves links and returns memory from malloc, hence the copy into a string and the
    // free that follows.
    ASSERT_NE(source, nullptr);
    const std::string expected = source;
    std::free(source);
    EXPECT_EQ(std::string(AppGetProgramFolder().View()), expected);
}

// A home of the test's own for the per-user folders; the previous
// environment comes back afterwards.
class AppDataFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With both XDG variables unset, the per-user folders derive from HOME alone and so land
        // in the temporary home.
        m_environment.Unset("XDG_DATA_HOME");
        m_environment.Unset("XDG_CACHE_HOME");
        m_environment.Set("HOME", home.Path());
        std::filesystem::create_directories(program.Path());
    }

    // Stands for one program start with the temporary program folder; the results are read back
    // from the global AppState.
    bool Locate() { return AppLocateDataFolders(CXString(program.Path().c_str())); }
    std::string UserData() const { return std::string(AppState::Get().userDataFolder.View()); }
    std::string Resources() const { return std::string(AppState::Get().resourceFolder.View()); }

    TempFolder home;
    TempFolder program;

private:
    // Declared last and so destroyed first: the real environment is back before the two temporary
    // folders are removed.
    vosktest::EnvironmentGuard m_environment{"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
};

TEST_F(AppDataFolders, TheFirstLocationMakesABuildFolderAndItsEntryLaterOnesReuseIt)
{
    ASSERT_TRUE(Locate());
    EXPECT_EQ(Resources(), program.Path() + "/Resources");
    const std::string first = UserData();
    const std::string root = DataRoot(home.Path());
    // The folder's name starts with "build " and has a further part that the test leaves open;
    // only the prefix is compared.
    ASSERT_EQ(first.rfind(root + "/build ", 0), 0u) << first;
    EXPECT_TRUE(std::filesystem::is_directory(first));
    const std::string map = apptest::ReadFile(root + "/userdata-redirect-map.txt");
    EXPECT_NE(map.find(first), std::string::npos) << map;

    ASSERT_TRUE(Locate());
    EXPECT_EQ(UserData(), first);
    // The second location must add nothing: the data root holds just the one build folder and the
    // map file.
    EXPECT_EQ(Entries(root), (std::vector<std::string>{first.substr(root.size() + 1), "userdata-redirect-map.txt"}));

    // A folder that was removed is made anew and the entry follows it.
    std::filesystem::remove_all(first);
    // The map still names the removed folder here. A new folder with another name is expected, not
    // the old one made again.
    ASSERT_TRUE(Locate());
    EXPECT_NE(UserData(), first);
    EXPECT_NE(apptest::ReadFile(root + "/userdata-redirect-map.txt").find(UserData()), std::string::npos);
}

TEST_F(AppDataFolders, TheOverrideFileNamesTheFolderOrIsIgnored)
{
    // The folder of this installation's map entry, for the ignored cases.
    ASSERT_TRUE(Locate());
    const std::string mapped = UserData();
    const std::string absolute = program / "elsewhere";
    std::filesystem::create_directories(absolute);
    std::filesystem::create_directories(program / "data/user");

    struct Case
    {
        const char* what;
        std::string text;
        std::string folder;
    };
    // Line ends are stripped and backslashes taken as separators, and a relative path starts from
    // the program folder. Empty text or a folder that does not exist falls back to the mapped
    // folder. The last two pad the same valid path with line ends to an exact size: at 16384 bytes
    // the file is ignored, at 16383 it is still used.
    const Case cases[] = {
        {"absolute path with CR LF", absolute + "\r\n", absolute},
        {"relative native path", "data\\user\n", program / "data/user"},
        {"relative path", "data/user", program / "data/user"},
        {"empty", "", mapped},
        {"only a line end", "\r\n", mapped},
        {"missing folder", program / "missing", mapped},
        {"16384 bytes", absolute + std::string(16384 - absolute.size(), '\n'), mapped},
        {"16383 bytes", absolute + std::string(16383 - absolute.size(), '\n'), absolute},
    };
    for (const Case& c : cases) {
        WriteFile(program / "override-data-path.txt", c.text);
        ASSERT_TRUE(Locate()) << c.what;
        EXPECT_EQ(UserData(), c.folder) << c.what;
    }
    // No override ever touched the map.
    const std::string map = apptest::ReadFile(DataRoot(home.Path()) + "/userdata-redirect-map.txt");
    // Two names that occur only in the override cases stand for all of them: the map must hold
    // neither.
    EXPECT_EQ(map.find("elsewhere"), std::string::npos);
    EXPECT_EQ(map.find("data/user"), std::string::npos);
}

TEST_F(AppDataFolders, WithoutAUsableFolderLocationFailsAndLeavesBothFoldersEmpty)
{
    // Folder creation retries for seconds; the test clock lets it run through at once.
    CXTestClock clock;
    // Installed before the first Locate, as the retry sleeps would otherwise take real time.
    clock.Install();
    // The local data folder cannot be made: ".local" is a file.
    WriteFile(home / ".local", "in the way");
    EXPECT_FALSE(Locate());
    EXPECT_TRUE(UserData().empty());
    EXPECT_TRUE(Resources().empty());

    // An empty program folder is refused as well.
    EXPECT_FALSE(AppLocateDataFolders(CXString()));
    clock.Uninstall();
}

TEST_F(AppDataFolders, AnOverrideFolderThatCannotBeWrittenFails)
{
    const std::string locked = program / "locked";
    std::filesystem::create_directories(locked);
    // Read and execute without write: the folder can be found and entered, but nothing can be
    // created in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    WriteFile(program / "override-data-path.txt", locked);
    // As a user permissions bind for (the superuser runs it as nobody).
    vosktest::OpenToOthers(program.Path());
    vosktest::OpenToOthers(home.Path());
    // The checks run inside the callback and come back as a number: 0 passes, 1 means the location
    // succeeded or left a folder set, 2 means that the override was not the folder found.
    const int result = vosktest::RunAsUser([&] {
        CXTestClock clock;
        clock.Install();
        const bool located = Locate();
        // The override was read: the folder found is the locked one.
        if (std::string(Zel::FindUserDataFolder().View()) != locked)
            return 2;
        return !located && UserData().empty() && Resources().empty() ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(AppDataFolders, AFileInTheOverrideFoldersPlaceFailsWithinOneFoldersRetries)
{
    // The override names something that exists but is a plain file, so it can be neither used as a
    // folder nor created as one.
    WriteFile(program / "blocker", "in the way");
    WriteFile(program / "override-data-path.txt", program / "blocker");
    CXTestClock clock;
    clock.Install();
    EXPECT_FALSE(Locate());
    EXPECT_TRUE(UserData().empty());
    // The clock counts the sleeps between attempts. More than 9 would mean that the retries ran
    // for more than one folder.
    EXPECT_LE(clock.SleepCount(), 9u);
    clock.Uninstall();
}

TEST_F(AppDataFolders, TheSettingsFileLiesInTheApplicationsTemporaryFolder)
{
    const std::string path(AppSettingsFilePath().View());
    // XDG_CACHE_HOME is unset by the fixture, so the cache falls to ".cache" in the home; asking
    // for the path also creates the folder, as the next check shows.
    EXPECT_EQ(path, home.Path() + "/.cache/com.q8mgames.vosk/vosk-settings.dat");
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/.cache/com.q8mgames.vosk"));
}

TEST(AppToolkitResources, PathsLieUnderCageWin32InTheResourceFolder)
{
    AppState& state = AppState::Get();
    // AppState is shared by every test in the process, so the folder is put back after the check.
    const CXString saved = state.resourceFolder;
    state.resourceFolder = CXString("/opt/vosk/Resources");
    EXPECT_EQ(std::string(AppToolkitResourcePath("cursor.png").View()), "/opt/vosk/Resources/cage/win32/cursor.png");
    state.resourceFolder = saved;
}

} // namespace
