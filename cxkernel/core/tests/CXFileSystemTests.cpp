/*
 * Tests file operations on real files in a temporary folder: deleting, moving, exchanging,
 * copying, replacing with a backup, and cleaning up temporaries. Standard library calls set up the
 * files and inspect the outcome, so the code under test is not its own witness. Much of the weight
 * lies on what must survive: link targets, home folders, existing destinations, and data when a
 * process is killed halfway. Those cases use child processes, since a kill or a changed user
 * cannot be tried in the test process itself. Environment variables, the current folder and the
 * replace hooks are shared by the whole process.
 */
#include "paths/CXFileSystem.h"
#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

CXString K(const std::string& text)
{
    return CXString(text.c_str());
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// P puts m_root in front of a relative name. An empty m_root would turn P("home") into "/home", so
// SetUp fails fatally when there is no temporary folder, and the test body then does not run.
class CXFileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        m_root = m_folder.Path();
    }

    std::string P(const std::string& relative) const { return m_root + "/" + relative; }

    vosktest::TempFolder m_folder{"cxfs"};
    vosktest::EnvironmentGuard m_environment{"HOME", "XDG_CACHE_HOME"};
    std::string m_root;
};

TEST_F(CXFileSystemTest, DeleteTreeRefusesRootsHomesAndShortPaths)
{
    fs::create_directories(P("home/user/docs"));
    WriteFile(P("home/user/docs/letter.txt"), "keep");
    // HOME now names a folder inside the temporary one, so the refusals below are tried on a home
    // that may be lost.
    setenv("HOME", P("home/user").c_str(), 1);

    // The refusal must hold for a folder however it is spelled. "/tmp/x/../.." comes down to "/",
    // and "home/user/docs/../" to the home itself. "home" is refused as the folder that contains
    // the home, and the last two reach the home by a backslash and by different letter case.
    const std::string refused[] = {
        "/",
        "//",
        "",
        "/tmp",
        "tmp",
        "/tmp/..",
        "/tmp/x/../..",
        "/../tmp",
        ".",
        "..",
        P("home/user"),
        P("home/user/"),
        P("home"),
        P("home/user/docs/../"),
        P("home\\user"),
        P("HOME/User"),
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(CXFileSystem::DeleteTree(K(path)), CXResultFailed) << "'" << path << "'";
        EXPECT_EQ(CXFileSystem::DeleteTreeAtPath(K(path)), CXResultFailed) << "'" << path << "'";
    }
    EXPECT_EQ(ReadFile(P("home/user/docs/letter.txt")), "keep");

    // A folder below the home is fair game; the home itself stays, and a second call finds nothing
    // left.
    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("home/user/docs"))), CXResultOK);
    EXPECT_FALSE(fs::exists(P("home/user/docs")));
    EXPECT_TRUE(fs::exists(P("home/user")));
    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("home/user/docs"))), CXResultNotFound);
}

TEST_F(CXFileSystemTest, DeleteTreeNeverFollowsALink)
{
    // The tree holds links to a folder, to the root, to a file and to nothing. Each must go as a
    // link, with the target left alone.
    fs::create_directories(P("outside/inner"));
    WriteFile(P("outside/precious.txt"), "precious");
    WriteFile(P("outside/inner/also.txt"), "also");
    fs::create_directories(P("tree/sub/deeper"));
    WriteFile(P("tree/sub/deeper/file.bin"), "x");
    WriteFile(P("tree/top.txt"), "y");
    fs::create_directory_symlink(P("outside"), P("tree/sub/to-outside"));
    fs::create_directory_symlink("/", P("tree/to-root"));
    fs::create_symlink(P("outside/precious.txt"), P("tree/file-link"));
    fs::create_symlink(P("nowhere"), P("tree/dangling"));

    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("tree"))), CXResultOK);
    // symlink_status looks at the entry itself. A plain exists would follow a link and report a
    // dangling one as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("tree"))));
    EXPECT_EQ(ReadFile(P("outside/precious.txt")), "precious");
    EXPECT_EQ(ReadFile(P("outside/inner/also.txt")), "also");

    // A path through a link to the root is judged by where it really lies.
    fs::create_directory_symlink("/", P("root-link"));
    // The path has several parts as written but resolves to "/usr", directly below the root, and
    // is refused for that.
    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("root-link/usr"))), CXResultFailed);
    EXPECT_TRUE(fs::exists("/usr"));
    // The link itself is only a link.
    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("root-link"))), CXResultOK);
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("root-link"))));
    EXPECT_TRUE(fs::exists("/usr"));

    WriteFile(P("single.txt"), "z");
    EXPECT_EQ(CXFileSystem::DeleteTree(K(P("single.txt"))), CXResultOK);
    EXPECT_FALSE(fs::exists(P("single.txt")));
}

TEST_F(CXFileSystemTest, DeleteTreeStopsAtTheFirstFailure)
{
    fs::create_directories(P("tree/locked"));
    WriteFile(P("tree/locked/file"), "f");
    // Removing a file needs write permission on its folder, so without it the delete fails inside
    // "locked".
    fs::permissions(P("tree/locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // As a user permissions bind for (the superuser runs it as nobody).
    vosktest::OpenToOthers(m_root);
    const std::string tree = P("tree");
    EXPECT_EQ(vosktest::RunAsUser([&] { return CXFileSystem::DeleteTree(K(tree)) != CXResultOK ? 0 : 1; }), 0);
    EXPECT_TRUE(fs::exists(P("tree/locked/file")));
    // Gives back the write permission, without which the file could not be cleaned up with the
    // temporary folder.
    fs::permissions(P("tree/locked"), fs::perms::owner_all);
}

TEST_F(CXFileSystemTest, MoveNeverReplaces)
{
    WriteFile(P("a.txt"), "a");
    WriteFile(P("b.txt"), "b");
    // The destination is the first argument and the source the second, as with Rename, CopyFile
    // and ReplaceWithBackup. Moving a.txt to c.txt is therefore Move(c, a).
    EXPECT_EQ(CXFileSystem::Move(K(P("b.txt")), K(P("a.txt"))), CXResultAlreadyExists);
    EXPECT_EQ(ReadFile(P("a.txt")), "a");
    EXPECT_EQ(ReadFile(P("b.txt")), "b");
    EXPECT_EQ(CXFileSystem::Move(K(P("c.txt")), K(P("a.txt"))), CXResultOK);
    EXPECT_EQ(ReadFile(P("c.txt")), "a");
    EXPECT_FALSE(fs::exists(P("a.txt")));
    EXPECT_EQ(CXFileSystem::Rename(K(P("d.txt")), K(P("missing.txt"))), CXResultNotFound);

    fs::create_directories(P("folder/inside"));
    fs::create_directories(P("taken"));
    // An empty folder in the way counts as taken too, although a plain POSIX rename would replace
    // it.
    EXPECT_EQ(CXFileSystem::Move(K(P("taken")), K(P("folder"))), CXResultAlreadyExists);
    EXPECT_EQ(CXFileSystem::Move(K(P("moved")), K(P("folder"))), CXResultOK);
    EXPECT_TRUE(fs::is_directory(P("moved/inside")));
}

TEST_F(CXFileSystemTest, ExchangeSwapsTwoFoldersInOneStep)
{
    fs::create_directories(P("old/a"));
    fs::create_directories(P("new/b"));
    // The contents show the swap: "a" began under "old" and must end under "new", and "b" the
    // other way round.
    EXPECT_EQ(CXFileSystem::Exchange(K(P("old")), K(P("new"))), CXResultOK);
    EXPECT_TRUE(fs::is_directory(P("old/b")));
    EXPECT_TRUE(fs::is_directory(P("new/a")));
    // A missing side changes nothing.
    EXPECT_EQ(CXFileSystem::Exchange(K(P("old")), K(P("gone"))), CXResultNotFound);
    EXPECT_TRUE(fs::is_directory(P("old/b")));
    EXPECT_FALSE(fs::exists(P("gone")));
    EXPECT_EQ(CXFileSystem::Exchange(K(P("old")), CXString()), CXResultInvalidArgument);
}

TEST_F(CXFileSystemTest, FilesAndFolders)
{
    EXPECT_EQ(CXFileSystem::CreateDirectory(K(P("new"))), CXResultOK);
    EXPECT_EQ(CXFileSystem::CreateDirectory(K(P("new"))), CXResultAlreadyExists);
    EXPECT_EQ(CXFileSystem::CreateDirectory(K(P("no/parent"))), CXResultFailed);
    // A name of 300 bytes is over the 255 that common Linux file systems allow for one path
    // component.
    EXPECT_EQ(CXFileSystem::CreateDirectory(K(P(std::string(300, 'n')))), CXResultInvalidArgument);
    EXPECT_TRUE(CXFileSystem::IsDirectory(K(P("new"))));

    WriteFile(P("new/file"), "12345");
    EXPECT_TRUE(CXFileSystem::Exists(K(P("new/file"))));
    EXPECT_FALSE(CXFileSystem::IsDirectory(K(P("new/file"))));
    EXPECT_EQ(CXFileSystem::GetFileSize(K(P("new/file"))), 5);
    EXPECT_GT(CXFileSystem::GetModificationTime(K(P("new/file"))), 1600000000);
    // A missing file gives -1, which cannot be mistaken for the epoch itself, time 0.
    EXPECT_EQ(CXFileSystem::GetModificationTime(K(P("new/none"))), -1);

    EXPECT_EQ(CXFileSystem::Delete(K(P("new"))), CXResultFailed) << "not empty";
    // Deleting the link must leave the file behind it, which the next step deletes by its own
    // name.
    fs::create_symlink(P("new/file"), P("link"));
    EXPECT_EQ(CXFileSystem::Delete(K(P("link"))), CXResultOK);
    EXPECT_TRUE(fs::exists(P("new/file")));
    EXPECT_EQ(CXFileSystem::Delete(K(P("new/file"))), CXResultOK);
    EXPECT_EQ(CXFileSystem::Delete(K(P("new/file"))), CXResultNotFound);
    EXPECT_EQ(CXFileSystem::Delete(K(P("new"))), CXResultOK);

    // 70000 bytes are more than 65536, so a copy that stopped after a single 64 KiB block would
    // show up.
    WriteFile(P("source"), std::string(70000, 's'));
    EXPECT_EQ(CXFileSystem::CopyFile(K(P("copy")), K(P("source"))), CXResultOK);
    EXPECT_EQ(ReadFile(P("copy")), std::string(70000, 's'));
    EXPECT_EQ(CXFileSystem::CopyFile(K(P("copy")), K(P("source"))), CXResultAlreadyExists);
    EXPECT_EQ(CXFileSystem::CopyFile(K(P("other")), K(P("absent"))), CXResultNotFound);
    // A copy whose source is missing must not leave an empty destination behind.
    EXPECT_FALSE(fs::exists(P("other")));
}

TEST_F(CXFileSystemTest, StoredWindowsPathOpensTheFile)
{
    fs::create_directories(P("Assets/Textures"));
    WriteFile(P("Assets/Textures/Ballast.TGA"), "ballast");
    // On Linux a backslash is an ordinary character and names are case-sensitive, so this path
    // matches no file literally. It has to be resolved to Assets/Textures/Ballast.TGA, and both
    // Exists and Open must do so.
    const CXString stored = K(m_root + "/assets\\textures\\BALLAST.tga");
    EXPECT_TRUE(CXFileSystem::Exists(stored));
    CXStreamFile file;
    ASSERT_TRUE(file.Open(stored, CXStreamFile::kModeRead));
    // Eight zeroed bytes for seven read: the last one stays zero and ends the string for
    // EXPECT_STREQ.
    char text[8] = {};
    EXPECT_EQ(file.ReadBytes(text, 7), 7u);
    EXPECT_STREQ(text, "ballast");

    // A new file lands in the folder that exists, under the name as written.
    CXStreamFile created;
    ASSERT_TRUE(created.Open(K(m_root + "/ASSETS/textures/New.dat"), CXStreamFile::kModeWriteNew));
    created.Close();
    EXPECT_TRUE(fs::exists(P("Assets/Textures/New.dat")));
}

// One way of interrupting a replace: whether the backup is made without hard links, and the step
// at which the process dies.
struct ReplaceCase
{
    bool withoutLinks;
    CXFileSystem::ReplaceStep killAt;
};

// The hook is a plain function and can capture nothing, so the chosen step reaches it through this
// global. It is set in the child after the fork, which leaves the parent's copy unchanged.
CXFileSystem::ReplaceStep g_killAt;

// SIGKILL cannot be caught, so no destructor or cleanup runs and the files stay exactly as they
// were at that step.
void KillAt(CXFileSystem::ReplaceStep step)
{
    if (step == g_killAt)
        raise(SIGKILL);
}

TEST_F(CXFileSystemTest, ReplaceWithBackupLeavesOnlyTheNewFile)
{
    // Both ways of making the backup must give the same results. The names used are removed or
    // overwritten in each round, so the second starts from the same state.
    for (bool withoutLinks : {false, true}) {
        CXFileSystem::SetReplaceHooks({nullptr, withoutLinks});
        WriteFile(P("settings.dat"), "old");
        WriteFile(P("settings.dat.bku"), "new");
        EXPECT_EQ(CXFileSystem::ReplaceWithBackup(K(P("settings.dat")), K(P("settings.dat.bku"))), CXResultOK);
        EXPECT_EQ(ReadFile(P("settings.dat")), "new");
        // The ".abku" file is the backup that exists during the replace; on success neither it nor
        // the replacement remains.
        EXPECT_FALSE(fs::exists(P("settings.dat.abku")));
        EXPECT_FALSE(fs::exists(P("settings.dat.bku")));

        // The replacement cannot be moved: the old target stays, nothing else.
        EXPECT_NE(CXFileSystem::ReplaceWithBackup(K(P("settings.dat")), K(P("missing.bku"))), CXResultOK);
        EXPECT_EQ(ReadFile(P("settings.dat")), "new");
        EXPECT_FALSE(fs::exists(P("settings.dat.abku")));

        // No target yet.
        WriteFile(P("fresh.bku"), "fresh");
        EXPECT_EQ(CXFileSystem::ReplaceWithBackup(K(P("fresh.dat")), K(P("fresh.bku"))), CXResultOK);
        EXPECT_EQ(ReadFile(P("fresh.dat")), "fresh");
        fs::remove(P("fresh.dat"));

        // A folder in the target's place is not a file to replace.
        fs::create_directory(P("folder.dat"));
        WriteFile(P("folder.dat/inside"), "kept");
        WriteFile(P("folder.bku"), "new");
        EXPECT_EQ(CXFileSystem::ReplaceWithBackup(K(P("folder.dat")), K(P("folder.bku"))), CXResultFailed);
        EXPECT_TRUE(fs::is_directory(P("folder.dat")));
        EXPECT_EQ(ReadFile(P("folder.dat/inside")), "kept");
        EXPECT_FALSE(fs::exists(P("folder.dat.abku")));
        fs::remove_all(P("folder.dat"));
    }
    // The hooks are process-wide, so they are cleared here or later tests would run with links
    // still turned off.
    CXFileSystem::SetReplaceHooks({});
}

TEST_F(CXFileSystemTest, ChildKilledMidReplaceIsRecovered)
{
    const ReplaceCase cases[] = {
        {false, CXFileSystem::ReplaceStep::BackupMade},
        {false, CXFileSystem::ReplaceStep::ReplacementMoved},
        {true, CXFileSystem::ReplaceStep::BackupMade},
        {true, CXFileSystem::ReplaceStep::ReplacementMoved},
    };
    // The two texts differ in length, so the size printed on failure tells old from new, or shows
    // a partly written file.
    const std::string oldText(10000, 'o'), newText(12000, 'n');
    for (const ReplaceCase& c : cases) {
        WriteFile(P("map.txt"), oldText);
        WriteFile(P("map.txt.bku"), newText);
        const pid_t child = fork();
        if (child == 0) {
            g_killAt = c.killAt;
            CXFileSystem::SetReplaceHooks({KillAt, c.withoutLinks});
            CXFileSystem::ReplaceWithBackup(K(P("map.txt")), K(P("map.txt.bku")));
            // Reached only when the hook never fired. The child then exits normally and the
            // parent's check for SIGKILL fails.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        // This has to be read before RecoverBackup, which puts a missing target back and would
        // hide that it was gone.
        const bool targetSurvived = fs::exists(P("map.txt"));
        EXPECT_TRUE(targetSurvived || fs::exists(P("map.txt.abku")));
        EXPECT_EQ(CXFileSystem::RecoverBackup(K(P("map.txt"))), CXResultOK);
        const std::string text = ReadFile(P("map.txt"));
        EXPECT_TRUE(text == oldText || text == newText) << text.size();
        // The step decides the winner: killed at BackupMade the old 10000 bytes must be back,
        // killed at ReplacementMoved the new 12000 must stand.
        EXPECT_EQ(text, c.killAt == CXFileSystem::ReplaceStep::ReplacementMoved ? newText : oldText);
        // With a hard-linked backup the target never went missing.
        EXPECT_TRUE(targetSurvived || c.withoutLinks);
        // Whichever file won, no backup is left beside it.
        EXPECT_FALSE(fs::exists(P("map.txt.abku")));
        // The replacement may still be there after a kill at BackupMade; fs::remove accepts a
        // missing file without an error.
        fs::remove(P("map.txt.bku"));
    }
    // With no backup to deal with, recovery succeeds and does nothing, even where the target does
    // not exist either.
    EXPECT_EQ(CXFileSystem::RecoverBackup(K(P("map.txt"))), CXResultOK);
    EXPECT_EQ(CXFileSystem::RecoverBackup(K(P("none.txt"))), CXResultOK);
}

TEST_F(CXFileSystemTest, TemporaryNamesAreFreshAndStaleOnesOfEndedProcessesGo)
{
    const CXString target = K(P("settings.dat"));
    const std::string first(CXFileSystem::TemporaryPathFor(target, ".", ".bku").View());
    const std::string second(CXFileSystem::TemporaryPathFor(target, ".", ".bku").View());
    EXPECT_NE(first, second);
    // The name is built from the target, the process id and a part that differs per call: for
    // process 1234 it starts with "settings.dat.1234-" and ends in ".bku". The id is what later
    // tells whether the owner still runs.
    const std::string own = P("settings.dat.") + std::to_string(getpid()) + "-";
    EXPECT_EQ(first.rfind(own, 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".bku");

    // 999999999 is above any process id the system hands out.
    const char* stale[] = {"settings.dat.999999999-4.bku", "settings.dat.999999999.bku"};
    // Each name misses the pattern in one way: text after the suffix, a letter before the id, no
    // id at all, another target, and a dash with no number behind it.
    const char* kept[] = {"settings.dat.999999999-4.bku.old", "settings.dat.x999999999.bku", "settings.dat.bku",
                          "other.dat.999999999-1.bku", "settings.dat.999999999-.bku"};
    for (const char* name : stale)
        WriteFile(P(name), "left by a kill");
    for (const char* name : kept)
        WriteFile(P(name), "not ours");
    // This process and a live one (the parent) are still writing theirs.
    WriteFile(own + "7.bku", "being written");
    WriteFile(P("settings.dat.") + std::to_string(getppid()) + "-1.bku", "being written");
    // The name fits and its process is gone, but this is a folder, and only files and links are
    // removed.
    fs::create_directories(P("settings.dat.999999998-1.bku"));

    // The count covers the two stale files alone, so it also shows that nothing else was taken.
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(target, ".", ".bku"), 2u);
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(P(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(P(name))) << name;
    EXPECT_TRUE(fs::exists(own + "7.bku"));
    EXPECT_TRUE(fs::exists(P("settings.dat.") + std::to_string(getppid()) + "-1.bku"));
    EXPECT_TRUE(fs::is_directory(P("settings.dat.999999998-1.bku")));

    // A stale link goes as itself; what it points at stays.
    WriteFile(P("outside.txt"), "outside");
    fs::create_symlink(P("outside.txt"), P("settings.dat.999999999-5.bku"));
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(target, ".", ".bku"), 1u);
    EXPECT_EQ(ReadFile(P("outside.txt")), "outside");
    // A folder that does not exist holds no temporaries: the answer is 0.
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(K(P("missing/x.dat")), ".", ".bku"), 0u);
}

// A temporary's owner is gone when its id names no process, or names one
// that started after the temporary was last changed: the id was reused.
TEST(CXFileSystemOwner, AnIdReusedAfterTheTemporaryWasChangedIsNoLongerItsOwner)
{
    // The child only waits, giving a live process whose start time is known to lie close to the
    // clock reading below.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct Case
    {
        const char* what;
        int32_t pid;
        int64_t changed; // seconds since the epoch
        bool gone;
    };
    // A change an hour before the child started cannot be the child's work, so its id counts as
    // reused. The 5 seconds put the other changes clearly after the start, which falls in about
    // the same second as the reading. The current process is never gone, even with a change time
    // of 0, and id 0 names no owner that could have ended.
    const Case cases[] = {
        {"this process", int32_t(getpid()), 0, false},
        {"a live process started before the change", int32_t(getppid()), int64_t(now.tv_sec) + 5, false},
        {"a live process started after the change", int32_t(child), int64_t(now.tv_sec) - 3600, true},
        {"the child, changed now", int32_t(child), int64_t(now.tv_sec) + 5, false},
        {"no id", 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXFileSystem::OwnerProcessIsGone(c.pid, c.changed, 0), c.gone) << c.what;
    kill(child, SIGKILL);
    int status = 0;
    // A killed child keeps its id as a zombie until it is waited for, so the id is free only after
    // this call.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Reaped and not yet reused: no process has the id.
    if (kill(child, 0) != 0) {
        // Signal 0 sends nothing and merely asks whether the id exists. If the system has already
        // given it away again, this check is left out.
        EXPECT_TRUE(CXFileSystem::OwnerProcessIsGone(int32_t(child), int64_t(now.tv_sec) + 5, 0));
    }
}

TEST_F(CXFileSystemTest, FreshFilesAreNeverOpenedThroughALinkOrOverAFile)
{
    WriteFile(P("outside.txt"), "outside");
    fs::create_symlink(P("outside.txt"), P("planted"));
    WriteFile(P("existing"), "old");
    // All three modes must refuse both a link and an existing file, and the checks after the loop
    // show that the refused opens did not truncate either one.
    for (const uint32_t mode : {CXStreamFile::kModeWriteFresh, CXStreamFile::kModeWriteFreshExclusive,
                                CXStreamFile::kModeWriteFreshPrivate}) {
        CXStreamFile file;
        EXPECT_FALSE(file.Open(K(P("planted")), mode)) << mode;
        EXPECT_FALSE(file.Open(K(P("existing")), mode)) << mode;
    }
    EXPECT_EQ(ReadFile(P("outside.txt")), "outside");
    EXPECT_EQ(ReadFile(P("existing")), "old");

    CXStreamFile file;
    ASSERT_TRUE(file.Open(K(P("private")), CXStreamFile::kModeWriteFreshPrivate));
    file.Write("secret", 6);
    EXPECT_EQ(file.Close(), CXResultOK);
    EXPECT_EQ(ReadFile(P("private")), "secret");
    struct stat info;
    ASSERT_EQ(stat(P("private").c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CXFileSystemTest, TemporaryAndCurrentFolders)
{
    m_environment.Set("XDG_CACHE_HOME", P("cache"));
    // The temporary folder is returned with a closing slash, while the path MakeTempFolder returns
    // has none.
    EXPECT_EQ(std::string(CXFileSystem::GetTempFolder().View()), P("cache") + "/");
    const CXString made = CXFileSystem::MakeTempFolder(K("org.example.vosk"));
    EXPECT_EQ(std::string(made.View()), P("cache/org.example.vosk"));
    struct stat info;
    ASSERT_EQ(stat(P("cache/org.example.vosk").c_str(), &info), 0);
    // The folder is made for its owner alone, even though it lies in a cache folder that did not
    // exist before.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The XDG convention has relative paths ignored, so the answer falls back to ".cache" under
    // HOME.
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    setenv("HOME", P("h").c_str(), 1);
    EXPECT_EQ(std::string(CXFileSystem::GetTempFolder().View()), P("h/.cache/"));

    // The current folder belongs to the whole process, so it is remembered here and set back
    // before the temporary folder goes away.
    const CXString here = CXFileSystem::GetCurrentDirectory();
    EXPECT_EQ(CXFileSystem::SetCurrentDirectory(K(m_root)), CXResultOK);
    // The system reports the current folder with links resolved, hence the comparison with the
    // canonical form of m_root.
    EXPECT_EQ(std::string(CXFileSystem::GetCurrentDirectory().View()), fs::canonical(m_root).string());
    EXPECT_EQ(CXFileSystem::SetCurrentDirectory(here), CXResultOK);
    EXPECT_EQ(CXFileSystem::SetCurrentDirectory(K(P("absent"))), CXResultNotFound);
}

TEST(CXFileSystemInstallation, DeveloperBuildStepsOutToTheSourceRoot)
{
    const std::string executable(CXGetExecutablePath().View());
    EXPECT_EQ(executable, fs::read_symlink("/proc/self/exe").string());
    const std::string root = fs::canonical(VOSK_SOURCE_DIR).string();
    // The closing slash in "/build/" keeps a sibling such as "/build2" from matching. An
    // executable elsewhere has no source root to step out to, so the test is skipped.
    if (executable.rfind(root + "/build/", 0) != 0)
        GTEST_SKIP() << "built outside the source tree";
    EXPECT_EQ(std::string(CXGetInstallationFolder().View()), root);
}

} // namespace
