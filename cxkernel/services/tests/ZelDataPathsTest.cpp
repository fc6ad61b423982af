/*
 * Tests how the program finds, makes and remembers its user data folder, on real files below a
 * temporary root. An override file in the installation folder wins; otherwise a redirect map in
 * the base folder is looked up by installation key, and without a usable entry a new "build"
 * folder is made and recorded. SetupDataPaths builds on that search and publishes the resulting
 * paths, or clears them on failure. The fixture redirects HOME and the installation folder, so no
 * test touches the real user's data. Tests that reach the retry waits install a test clock, which
 * counts the sleeps.
 */
#include "paths/ZelDataPaths.h"

#include "paths/CXFileSystem.h"
#include "time/CXTestClock.h"
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"
#include "streams/CXStreamFile.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// HOME and XDG_DATA_HOME in a temporary folder, and an installation folder
// beside them, while the fixture lives.
class ZelDataPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder.emplace("vosk-datapaths");
        ASSERT_FALSE(m_folder->Path().empty());
        m_root = m_folder->Path();
        // The guard is created with both names before either variable is changed. Some tests
        // change them again with plain setenv and unsetenv.
        m_environment.emplace(std::initializer_list<const char*>{"HOME", "XDG_DATA_HOME"});
        m_environment->Set("HOME", m_root + "/home");
        // Without XDG_DATA_HOME the base folder falls back to .local/share below HOME, which is
        // the path Base() spells out.
        m_environment->Unset("XDG_DATA_HOME");
        ASSERT_EQ(CXFileSystem::CreateDirectory(Path("home")), CXResultOK);
        ASSERT_EQ(CXFileSystem::CreateDirectory(Path("install")), CXResultOK);
        Zel::SetInstallationFolder(Path("install"));
    }
    void TearDown() override
    {
        // The installation folder is process-wide state and would otherwise still point into the
        // deleted temporary folder in the next test.
        Zel::SetInstallationFolder(CXString());
        m_environment.reset();
        m_folder.reset();
    }

    CXString Path(const std::string& relative) const { return CXString((m_root + "/" + relative).c_str()); }
    std::string Base() const { return m_root + "/home/.local/share/Q8M Games/Vosk"; }
    CXString MapPath() const { return CXString((Base() + "/userdata-redirect-map.txt").c_str()); }

    std::vector<std::string> BuildFolders() const
    {
        std::vector<std::string> names;
        // A base folder that does not exist yet gives an empty list, so tests can ask before
        // anything has been made.
        if (DIR* dir = opendir(Base().c_str())) {
            while (dirent* e = readdir(dir))
                if (std::string(e->d_name).rfind("build ", 0) == 0)
                    names.push_back(e->d_name);
            closedir(dir);
        }
        return names;
    }

    DNValueHandle ReadMap() const
    {
        CXStreamFile file;
        // A missing map reads as the null value, not as a test failure.
        if (!file.Open(MapPath(), CXStreamFile::kModeRead))
            return DNValue::NullValue();
        return DNTextReadFromStream(file);
    }

    void WriteMap(const std::string& key, const std::string& folder) const
    {
        DNValueHandle map = DNValueHandle::Adopt(new DNMemoryValue());
        map->SetChild(DNData::FromText(key.c_str()), DNData::FromText(folder.c_str()));
        // EnsureFolder returns true only when it made the folder. The second check accepts a base
        // folder that was already there.
        ASSERT_TRUE(Zel::EnsureFolder(CXString(Base().c_str())) || CXFileSystem::IsDirectory(CXString(Base().c_str())));
        CXStreamFile file;
        ASSERT_TRUE(file.Open(MapPath(), CXStreamFile::kModeWriteNew));
        ASSERT_TRUE(DNTextWriteToStream(map.Get(), file));
        // Close() is checked because buffered data may fail to reach the file only then, and the
        // code under test would read half a map.
        ASSERT_EQ(file.Close(), CXResultOK);
    }

    void WriteOverride(const std::string& text) const
    {
        // The stream is a temporary, so the file is complete and closed at the end of this
        // statement. Binary mode keeps the line endings exactly as the test gives them.
        std::ofstream(m_root + "/install/override-data-path.txt", std::ios::binary) << text;
    }

    std::string m_root;
    std::optional<vosktest::TempFolder> m_folder;
    std::optional<vosktest::EnvironmentGuard> m_environment;
};

std::string Str(const CXString& s)
{
    return std::string(s.View());
}

TEST_F(ZelDataPathsTest, FirstStartMakesTheFolderAndTheMapTheNextReusesThem)
{
    const CXString first = Zel::FindUserDataFolder();
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_TRUE(CXFileSystem::IsDirectory(first));
    EXPECT_EQ(Str(first).rfind(Base() + "/build ", 0), 0u);
    EXPECT_TRUE(Zel::IsMarkedUserDataFolder(first)); // made here, so marked as ours
    ASSERT_EQ(BuildFolders().size(), 1u);
    DNValueHandle map = ReadMap();
    // The map has one entry for each installation, from its key to its folder, so a first start
    // leaves exactly one.
    ASSERT_EQ(map->Count(), 1u);
    EXPECT_EQ(Str(map->Begin()->GetKey()->GetString()), Str(Zel::GetInstallationKey()));
    EXPECT_EQ(Str(map->Begin()->GetValue()->GetString()), Str(first));

    const CXString second = Zel::FindUserDataFolder();
    EXPECT_EQ(Str(second), Str(first));
    // The second search found the folder through the map. Had it missed the entry, there would be
    // a second build folder.
    EXPECT_EQ(BuildFolders().size(), 1u);
    EXPECT_EQ(ReadMap()->Count(), 1u);

    // The key is the executable's folder, normalised and lower-cased.
    const std::string key = Str(Zel::GetInstallationKey());
    EXPECT_FALSE(key.empty());
    for (char c : key)
        EXPECT_FALSE(c >= 'A' && c <= 'Z');
}

TEST_F(ZelDataPathsTest, TheBaseFolderLiesInTheUsersDataHome)
{
    // An absolute data home replaces .local/share below HOME. Asking for the base folder also
    // makes it, with all missing levels.
    setenv("XDG_DATA_HOME", (m_root + "/xdg").c_str(), 1);
    EXPECT_EQ(Str(Zel::GetDefaultBaseFolder()), m_root + "/xdg/Q8M Games/Vosk");
    EXPECT_TRUE(CXFileSystem::IsDirectory(Path("xdg/Q8M Games/Vosk")));
    EXPECT_EQ(Str(Zel::FindUserDataFolder()).rfind(m_root + "/xdg/Q8M Games/Vosk/build ", 0), 0u);
    EXPECT_TRUE(CXFileSystem::Exists(Path("xdg/Q8M Games/Vosk/userdata-redirect-map.txt")));

    // A relative data home is not used; the home's own one is.
    setenv("XDG_DATA_HOME", "relative/share", 1);
    EXPECT_EQ(Str(Zel::GetDefaultBaseFolder()), Base());

    // Without either there is no user data folder, and the set-up fails.
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_TRUE(Zel::GetDefaultBaseFolder().IsEmpty());
    EXPECT_TRUE(Zel::FindUserDataFolder().IsEmpty());
    EXPECT_FALSE(Zel::SetupDataPaths(Path("install")));
    EXPECT_TRUE(Zel::GetUserDataPath().IsEmpty());
}

TEST_F(ZelDataPathsTest, MapEntriesMatchInAnyLetterCaseAndVanishedFoldersAreReplaced)
{
    // The key is normally lower case, so an upper-case copy in the map is found only if the
    // comparison ignores case.
    std::string upper = Str(Zel::GetInstallationKey());
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("mine")), CXResultOK);
    WriteMap(upper, m_root + "/mine");
    EXPECT_EQ(Str(Zel::FindUserDataFolder()), m_root + "/mine");
    // The map entry was good, so no folder had to be made.
    EXPECT_TRUE(BuildFolders().empty());

    // The entry now names a folder that is gone. It has to be replaced under the same key, not
    // joined by a second one, hence the count of 1 below.
    ASSERT_EQ(CXFileSystem::Delete(Path("mine")), CXResultOK);
    const CXString fresh = Zel::FindUserDataFolder();
    EXPECT_EQ(Str(fresh).rfind(Base() + "/build ", 0), 0u);
    DNValueHandle map = ReadMap();
    ASSERT_EQ(map->Count(), 1u);
    EXPECT_EQ(Str(map->Begin()->GetValue()->GetString()), Str(fresh));
    // The previous map is not left behind.
    EXPECT_FALSE(CXFileSystem::Exists(CXFileSystem::BackupPath(MapPath())));
}

TEST_F(ZelDataPathsTest, AMapLostInAReplacementComesBackFromItsBackup)
{
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("kept")), CXResultOK);
    WriteMap(Str(Zel::GetInstallationKey()), m_root + "/kept");
    // The destination comes first: this moves the map to its backup name, the state left when a
    // replacement stops between its two steps. The search must then find the entry and put the map
    // back.
    ASSERT_EQ(CXFileSystem::Move(CXFileSystem::BackupPath(MapPath()), MapPath()), CXResultOK);
    EXPECT_EQ(Str(Zel::FindUserDataFolder()), m_root + "/kept");
    EXPECT_TRUE(CXFileSystem::Exists(MapPath()));
}

TEST_F(ZelDataPathsTest, OverrideFile)
{
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("install/data")), CXResultOK);
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("install/data/user")), CXResultOK);
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("elsewhere")), CXResultOK);
    struct Case
    {
        std::string text;
        std::string expected; // empty: not an override
    };
    const std::vector<Case> cases = {
        {"data\\user\n", m_root + "/install/data/user"},
        {"data/user\r\n\r\n", m_root + "/install/data/user"},
        {m_root + "/elsewhere", m_root + "/elsewhere"},
        {"\\\\?\\" + m_root + "\\elsewhere\n", m_root + "/elsewhere"},
        {"data\\missing\n", ""},
        {"\r\n", ""},
        {std::string(20000, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        WriteOverride(c.text);
        const std::string found = Str(Zel::FindUserDataFolder());
        if (c.expected.empty()) {
            // The first case to get here makes a build folder and records it; the later ones find
            // it through the map. The single build folder expected after the loop rests on that.
            EXPECT_EQ(found.rfind(Base() + "/build ", 0), 0u) << found;
        } else {
            EXPECT_EQ(found, c.expected);
            // A folder the user named is not marked as the program's own.
            EXPECT_FALSE(Zel::IsMarkedUserDataFolder(CXString(found.c_str())));
            // With an override in force nothing is recorded.
            EXPECT_FALSE(Zel::RegisterUserDataRedirect(Path("elsewhere")));
        }
    }
    EXPECT_EQ(BuildFolders().size(), 1u);
}

TEST_F(ZelDataPathsTest, RegisteringAFolderRecordsItOnce)
{
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("one")), CXResultOK);
    ASSERT_EQ(CXFileSystem::CreateDirectory(Path("two")), CXResultOK);
    EXPECT_FALSE(Zel::RegisterUserDataRedirect(Path("absent")));
    EXPECT_TRUE(Zel::RegisterUserDataRedirect(Path("one")));
    // The path is normalised before it is stored: "two/../two/" becomes "two". It also takes the
    // place of "one", as both belong to the same installation key.
    EXPECT_TRUE(Zel::RegisterUserDataRedirect(Path("two/../two/")));
    DNValueHandle map = ReadMap();
    ASSERT_EQ(map->Count(), 1u);
    EXPECT_EQ(Str(map->Begin()->GetValue()->GetString()), m_root + "/two");
    EXPECT_EQ(Str(Zel::FindUserDataFolder()), m_root + "/two");
}

TEST_F(ZelDataPathsTest, TheMapIsNeverWrittenThroughALinkPlantedAtItsTemporaryName)
{
    const std::string outside = m_root + "/outside.txt";
    std::ofstream(outside) << "outside";
    ASSERT_TRUE(Zel::EnsureFolder(CXString(Base().c_str())) || CXFileSystem::IsDirectory(CXString(Base().c_str())));
    const std::string planted = std::string(MapPath().View()) + ".bku";
    // A link waits at a name the map's replacement could use. If the writer opened it and followed
    // it, the new map would land in outside.txt.
    ASSERT_EQ(symlink(outside.c_str(), planted.c_str()), 0);
    // A temporary map left by an earlier run. Recording a folder must also clear such leftovers
    // away.
    const std::string stale = std::string(MapPath().View()) + ".999999999-0.bku";
    std::ofstream(stale) << "half a map";

    ASSERT_TRUE(Zel::EnsureFolder(Path("chosen")));
    ASSERT_TRUE(Zel::RegisterUserDataRedirect(Path("chosen")));
    std::ifstream in(outside);
    // The target is read back in full; the unchanged text proves that nothing was written through
    // the link.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "outside");
    EXPECT_FALSE(CXFileSystem::Exists(CXString(stale.c_str())));
    EXPECT_EQ(Str(Zel::FindUserDataFolder()), m_root + "/chosen");
}

TEST_F(ZelDataPathsTest, UniquePaths)
{
    const CXString folder = Path("unique");
    CXString path;
    std::vector<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        // The last argument false asks for a name only, so the path must not exist afterwards. The
        // parent folder is made in any case.
        ASSERT_TRUE(Zel::MakeUniquePath(folder, "temp-", ".tmp", path, nullptr, false));
        const std::string name = Str(path).substr(Str(folder).size() + 1);
        ASSERT_EQ(name.rfind("temp-", 0), 0u);
        // The name is the prefix (5), eight random characters, at least one more character and
        // ".tmp" (4), so 18 or longer.
        ASSERT_GE(name.size(), 5u + 8 + 1 + 4);
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        const std::string random = name.substr(5, 8);
        // The random part uses 35 characters, the digits and a to y; z does not occur.
        for (char c : random)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'y')) << random;
        seen.push_back(name);
        EXPECT_FALSE(CXFileSystem::Exists(path));
    }
    EXPECT_TRUE(CXFileSystem::IsDirectory(folder));
    // A wished name is used as it stands while it is free, without the prefix. The empty extension
    // adds no dot, and true makes the folder.
    ASSERT_TRUE(Zel::MakeUniquePath(folder, "x", "", path, "chosen", true));
    EXPECT_EQ(Str(path), Str(folder) + "/chosen");
    EXPECT_TRUE(CXFileSystem::IsDirectory(path));
    // Taken: a generated name instead.
    ASSERT_TRUE(Zel::MakeUniquePath(folder, "x", "", path, "chosen", true));
    EXPECT_EQ(Str(path).rfind(Str(folder) + "/x", 0), 0u);
    EXPECT_EQ(Str(path).find('.'), std::string::npos);
    EXPECT_TRUE(CXFileSystem::IsDirectory(path));
    // The extension gets a dot when it has none, unlike ".tmp" above, which already had one.
    // "chosen" is taken but "chosen.d" is free, so the wished name is kept.
    ASSERT_TRUE(Zel::MakeUniquePath(folder, "x", "d", path, "chosen", false));
    EXPECT_EQ(Str(path), Str(folder) + "/chosen.d");
    EXPECT_FALSE(CXFileSystem::Exists(path));
}

TEST_F(ZelDataPathsTest, EnsureFolder)
{
    EXPECT_TRUE(Zel::EnsureFolder(Path("a/b/c")));
    EXPECT_TRUE(CXFileSystem::IsDirectory(Path("a/b/c")));
    // False means that this call made nothing, not that the folder is missing. Callers who only
    // need the folder have to check for it separately.
    EXPECT_FALSE(Zel::EnsureFolder(Path("a/b/c")));
    EXPECT_FALSE(Zel::EnsureFolder(CXString("relative/folder")));
    EXPECT_FALSE(CXFileSystem::Exists(CXString("relative")));

    // Below a file nothing can be made: ten attempts a second apart.
    std::ofstream(m_root + "/file") << "x";
    CXTestClock clock;
    clock.Install();
    EXPECT_FALSE(Zel::EnsureFolder(Path("file/sub")));
    // Ten attempts have nine waits between them, since none follows the last: 9 sleeps of one
    // second. The test clock counts them instead of really waiting.
    EXPECT_EQ(clock.SleepCount(), 9u);
    EXPECT_EQ(clock.SleptNanos(), 9 * 1000000000LL);

    // Every missing level is tried once per attempt: the wait does not grow
    // with the depth.
    EXPECT_FALSE(Zel::EnsureFolder(Path("file/a/b/c")));
    // The count runs on from the call above: 9 + 9 = 18. Retrying each of the three missing levels
    // by itself would have slept more often.
    EXPECT_EQ(clock.SleepCount(), 18u);
    // A unique folder that cannot be made stops at the first name that fails
    // for a reason other than being taken.
    CXString path;
    EXPECT_FALSE(Zel::MakeUniquePath(Path("file"), "temp-", "tmp", path, nullptr, true));
    // Another nine make 27, the cost of a single folder. Trying further names would have
    // multiplied the waits.
    EXPECT_EQ(clock.SleepCount(), 27u);
}

TEST_F(ZelDataPathsTest, TheRootAndTheHomeFolderAreNeverTheUserDataFolder)
{
    LogCapture log;
    CXTestClock clock;
    // Installed to show that no time is spent: the count of 0 sleeps after the loop means that
    // each folder was refused without going through the retries.
    clock.Install();
    // The same two folders in several spellings: doubled and trailing slashes, and a link to the
    // home folder. Comparing plain text would let some of them through, so the real folder has to
    // be compared.
    for (const std::string& folder :
         {std::string("/"), std::string("//"), m_root + "/home", m_root + "/home/", m_root + "/home-link"}) {
        if (folder == m_root + "/home-link") {
            ASSERT_EQ(symlink((m_root + "/home").c_str(), folder.c_str()), 0);
        }
        WriteOverride(folder);
        EXPECT_FALSE(Zel::SetupDataPaths(Path("install"))) << folder;
        EXPECT_TRUE(Zel::GetUserDataPath().IsEmpty()) << folder;
        EXPECT_TRUE(Zel::GetResourcesPath().IsEmpty()) << folder;
    }
    EXPECT_EQ(clock.SleepCount(), 0u);
    bool logged = false;
    for (const auto& line : log.Take())
        logged = logged || line.text.rfind("Zel::SetupDataPaths> refusing / as the user data folder", 0) == 0;
    EXPECT_TRUE(logged);

    // Through the map too: an entry naming the home folder is refused.
    std::remove((m_root + "/install/override-data-path.txt").c_str());
    EXPECT_FALSE(Zel::RegisterUserDataRedirect(CXString("/")));
    EXPECT_FALSE(Zel::RegisterUserDataRedirect(Path("home-link")));
    EXPECT_FALSE(CXFileSystem::Exists(MapPath()));
    // Written by hand, the entry goes round the check made at registration, so the set-up has to
    // refuse the home folder itself.
    WriteMap(std::string(Zel::GetInstallationKey().View()), m_root + "/home");
    EXPECT_FALSE(Zel::SetupDataPaths(Path("install")));
    EXPECT_TRUE(Zel::GetUserDataPath().IsEmpty());
}

TEST_F(ZelDataPathsTest, SetupDataPaths)
{
    // Without an installation folder there is nothing to set up, and the call fails.
    EXPECT_FALSE(Zel::SetupDataPaths(CXString()));
    ASSERT_TRUE(Zel::SetupDataPaths(Path("install")));
    EXPECT_EQ(Str(Zel::GetResourcesPath()), m_root + "/install/Resources");
    EXPECT_EQ(Str(Zel::GetUserDataPath()).rfind(Base() + "/build ", 0), 0u);
    EXPECT_EQ(Str(Zel::GetAssetDatabasePath()), Str(Zel::GetUserDataPath()) + "/assets.hdx");
    // The write test leaves nothing behind: the new folder holds only our mark.
    DIR* dir = opendir(Zel::GetUserDataPath().Text());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> entries;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
            entries.push_back(e->d_name);
    closedir(dir);
    EXPECT_EQ(entries, std::vector<std::string>{Zel::kUserDataMarkerName});
    // No installation leaves no folders from the one before.
    EXPECT_FALSE(Zel::SetupDataPaths(CXString()));
    EXPECT_TRUE(Zel::GetResourcesPath().IsEmpty());
    EXPECT_TRUE(Zel::GetUserDataPath().IsEmpty());
    // Set up again so that the failing case below has valid paths to clear.
    ASSERT_TRUE(Zel::SetupDataPaths(Path("install")));

    // A user data folder that cannot be written (here a file) fails the set-up.
    std::ofstream(m_root + "/install/blocker") << "x";
    // A relative override, so it means the file install/blocker. The search settles on it, and the
    // set-up then fails at the write test.
    WriteOverride("blocker");
    CXTestClock clock;
    clock.Install();
    EXPECT_FALSE(Zel::SetupDataPaths(Path("install")));
    EXPECT_TRUE(Zel::GetResourcesPath().IsEmpty());
    EXPECT_TRUE(Zel::GetUserDataPath().IsEmpty());
    EXPECT_TRUE(Zel::GetAssetDatabasePath().IsEmpty());
    // One folder's ten attempts, not ten for each of a hundred names.
    EXPECT_EQ(clock.SleepCount(), 9u);

    CXString message;
    EXPECT_FALSE(TestWriteAccessToFolder(Path("install/blocker"), message));
    EXPECT_EQ(Str(message),
              "TestWriteAccessToFolder> unable to create temp folder path in: " + m_root + "/install/blocker");
    // The message still holds the text of the failure above, so an empty one afterwards shows that
    // success clears it.
    EXPECT_TRUE(TestWriteAccessToFolder(Path("install"), message));
    EXPECT_TRUE(message.IsEmpty());
}

} // namespace
