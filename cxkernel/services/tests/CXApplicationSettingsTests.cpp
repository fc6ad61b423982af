/*
 * Checks the settings store against real files in a temporary home: what it holds before and after
 * Load, the exact text it writes, and what stays on disk when a save fails or is watched midway.
 * Most tests save with one object and load the same path into a second one, so that values come
 * from the file and not from memory. The last test goes further and starts this test program twice
 * as a child, with ChildProcessStep doing the writing and then the reading.
 */
#include "settings/CXApplicationSettings.h"

#include "LogCapture.h"
#include "paths/CXFileSystem.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A fresh home for the test: HOME and XDG_CACHE_HOME point into a temporary
// folder while it lives.
class TempHome
{
public:
    TempHome() : m_folder("vosk-settings")
    {
        EXPECT_FALSE(m_folder.Path().empty());
        m_environment.Set("HOME", m_folder.Path());
        // Without this variable the default path falls back to .cache under HOME, which the
        // default path test spells out.
        m_environment.Unset("XDG_CACHE_HOME");
    }
    const std::string& Root() const { return m_folder.Path(); }
    CXString Path(const char* name) const { return CXString((m_folder / name).c_str()); }

private:
    vosktest::TempFolder m_folder;
    // Members are destroyed in reverse order, so the guard goes while the folder object still
    // exists.
    vosktest::EnvironmentGuard m_environment{"HOME", "XDG_CACHE_HOME"};
};

std::string FileText(const CXString& path)
{
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look the same to callers.
    std::ifstream in(path.Text(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const CXString& path, const std::string& text)
{
    // The stream is a temporary that is flushed and closed at the end of this statement, so a Load
    // straight afterwards sees the whole text.
    std::ofstream(path.Text(), std::ios::binary) << text;
}

DNValueHandle Folder(std::initializer_list<std::pair<const char*, int32_t>> entries)
{
    DNValueHandle folder = DNValueHandle::Adopt(new DNMemoryValue());
    for (const auto& [name, value] : entries)
        folder->SetChild(DNData::FromText(name), DNData::FromInt(value));
    return folder;
}

TEST(CXApplicationSettingsTests, BeforeLoadingNothingIsStored)
{
    CXApplicationSettings settings;
    EXPECT_EQ(settings.GetValue("x").Get(), DNValue::NullValue().Get());
    EXPECT_FALSE(settings.SetValue("x", Folder({{"a", 1}})));
    EXPECT_EQ(settings.GetValue("x").Get(), DNValue::NullValue().Get());
}

TEST(CXApplicationSettingsTests, MissingOrEmptyFilesGiveAnEmptyTree)
{
    TempHome home;
    // The null entry stands for no file at all. In the last text a stray closing brace comes
    // before "never 1", and the lookup below shows that the entry after it is not kept.
    for (const char* text : {static_cast<const char*>(nullptr), "", "; only a comment\r\r", "}\rnever 1\r"}) {
        const CXString path = home.Path("settings.dat");
        CXFileSystem::Delete(path);
        if (text)
            WriteFile(path, text);
        CXApplicationSettings settings;
        settings.Load(path);
        ASSERT_TRUE(settings.Tree());
        EXPECT_EQ(settings.Tree()->GetKind(), DNKindFolder);
        EXPECT_EQ(settings.Tree()->Count(), 0u);
        EXPECT_EQ(settings.GetValue("never").Get(), DNValue::NullValue().Get());
    }
}

TEST(CXApplicationSettingsTests, SettingANameTwiceKeepsTheLastValueInTheFile)
{
    TempHome home;
    const CXString path = home.Path("settings.dat");
    CXApplicationSettings settings;
    settings.Load(path);
    EXPECT_TRUE(settings.SetValue("Window", Folder({{"version", 0}, {"width", 640}})));
    EXPECT_TRUE(settings.SetValue("Window", Folder({{"version", 0}, {"width", 800}})));
    EXPECT_EQ(settings.Tree()->Count(), 1u);
    // Pins the form on disk: lines end in a carriage return, the zero carries an explicit $int
    // while 800 does not, and nothing of the earlier 640 remains. The reload below checks that the
    // zero comes back as an integer.
    EXPECT_EQ(FileText(path), "Window\r{\r  version $int:0\r  width 800\r}\r\r");
    // Nothing is left beside the file.
    EXPECT_FALSE(CXFileSystem::Exists(CXFileSystem::BackupPath(path)));

    CXApplicationSettings again;
    again.Load(path);
    DNValueHandle window = again.GetValue("Window");
    EXPECT_EQ(window->Find(DNData::FromText("width"))->GetValue()->GetInt(0), 800);
    EXPECT_TRUE(window->Find(DNData::FromText("version"))->GetValue()->GetData().Equals(DNData::FromInt(0)));
}

TEST(CXApplicationSettingsTests, AnUnwritableFileKeepsChangesForTheNextWrite)
{
    TempHome home;
    const CXString folder = home.Path("later");
    const CXString path = home.Path("later/settings.dat");
    CXApplicationSettings settings;
    settings.Load(path);
    {
        LogCapture log;
        // The folder "later" does not exist yet, so Save cannot create its temporary file and
        // stops at its first step with a single log line.
        EXPECT_FALSE(settings.SetValue("first", Folder({{"a", 1}})));
        const auto lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text.rfind("CXApplicationSettings::SetValue> ", 0), 0u);
    }
    EXPECT_EQ(settings.GetValue("first")->Count(), 1u);
    ASSERT_EQ(CXFileSystem::CreateDirectory(folder), CXResultOK);
    // Each save writes the whole tree, so this one also carries "first", whose own save failed.
    // That is why the reloaded tree has two entries.
    EXPECT_TRUE(settings.SetValue("second", Folder({{"b", 2}})));
    CXApplicationSettings reloaded;
    reloaded.Load(path);
    EXPECT_EQ(reloaded.Tree()->Count(), 2u);
    EXPECT_EQ(reloaded.GetValue("first")->Begin()->GetValue()->GetInt(0), 1);
}

// Where a replacement stops, the file on disk is a complete old or new one.
std::vector<std::string>* g_seen = nullptr;
// The replace hook is a plain function that captures nothing, so the test hands it the list and
// the path through these two pointers. They must be set before the hook is installed.
CXString* g_watched = nullptr;

void RecordStep(CXFileSystem::ReplaceStep)
{
    g_seen->push_back(FileText(*g_watched));
}

TEST(CXApplicationSettingsTests, TheFileIsReplacedNeverTruncated)
{
    TempHome home;
    CXString path = home.Path("settings.dat");
    CXApplicationSettings settings;
    settings.Load(path);
    ASSERT_TRUE(settings.SetValue("a", Folder({{"v", 1}})));
    const std::string before = FileText(path);

    std::vector<std::string> seen;
    g_seen = &seen;
    g_watched = &path;
    CXFileSystem::ReplaceHooks hooks;
    hooks.step = &RecordStep;
    CXFileSystem::SetReplaceHooks(hooks);
    const bool wrote = settings.SetValue("b", Folder({{"v", 2}}));
    // The hooks outlive the test unless they are reset, and g_seen points at a local vector. The
    // reset therefore comes before the assertions, which may leave the function early.
    CXFileSystem::SetReplaceHooks(CXFileSystem::ReplaceHooks());
    ASSERT_TRUE(wrote);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], before);         // the backup is made, the old file still in place
    EXPECT_EQ(seen[1], FileText(path)); // then the new one, whole
    EXPECT_NE(seen[1], before);

    // Settings lost in an interrupted replacement come back from the backup.
    ASSERT_EQ(CXFileSystem::Move(CXFileSystem::BackupPath(path), path), CXResultOK);
    CXApplicationSettings recovered;
    recovered.Load(path);
    EXPECT_EQ(recovered.Tree()->Count(), 2u);
    EXPECT_TRUE(CXFileSystem::Exists(path));
}

TEST(CXApplicationSettingsTests, SavesNeverWriteThroughAPlantedLinkAndSweepStaleTemporaries)
{
    TempHome home;
    const CXString path = home.Path("settings.dat");
    const CXString outside = home.Path("outside.txt");
    WriteFile(outside, "outside");
    // The name a save of this process used to write to, planted as a link.
    const std::string planted = std::string(path.View()) + "." + std::to_string(getpid()) + ".bku";
    ASSERT_EQ(symlink(outside.Text(), planted.c_str()), 0);
    // What a save killed in another process left behind.
    const std::string stale = std::string(path.View()) + ".999999999-3.bku";
    // The number in the name takes the place of a process id and is larger than Linux hands out,
    // so no running process can own this file.
    WriteFile(CXString(stale.c_str()), "half a settings file");

    CXApplicationSettings settings;
    settings.Load(path);
    ASSERT_TRUE(settings.SetValue("a", Folder({{"v", 1}})));
    EXPECT_EQ(FileText(outside), "outside");
    EXPECT_FALSE(CXFileSystem::Exists(CXString(stale.c_str())));
    struct stat info;
    ASSERT_EQ(stat(path.Text(), &info), 0);
    // The settings file did not exist before this save, so its mode is that of the private
    // temporary file moved into place.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    CXApplicationSettings reloaded;
    reloaded.Load(path);
    EXPECT_EQ(reloaded.GetValue("a")->Begin()->GetValue()->GetInt(0), 1);
}

TEST(CXApplicationSettingsTests, DefaultPathIsInAPrivateCacheFolder)
{
    TempHome home;
    const CXString path = CXApplicationSettings::DefaultPath();
    EXPECT_EQ(std::string(path.View()), home.Root() + "/.cache/com.q8mgames.vosk/vosk-settings.dat");
    struct stat info;
    ASSERT_EQ(stat((home.Root() + "/.cache/com.q8mgames.vosk").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(CXApplicationSettings::Get().Get(), CXApplicationSettings::Get().Get());
}

// One step of the two-process test, run in a child of its own.
TEST(CXApplicationSettingsTests, ChildProcessStep)
{
    // An ordinary run of the suite lacks this variable and skips the test. RunChild sets it to
    // "write" or "read", and whatever is not "write" takes the reading branch.
    const char* step = std::getenv("VOSK_SETTINGS_CHILD");
    if (!step)
        GTEST_SKIP() << "run by SettingsSurviveIntoTheNextProcess";
    CXAutoReference<CXApplicationSettings> settings = CXApplicationSettings::Get();
    settings->Load(CXApplicationSettings::DefaultPath());
    const std::string s(step);
    if (s == "write") {
        ASSERT_TRUE(settings->SetValue("HolvarContentWindow::UIColumnView", Folder({{"version", 0}, {"width", 321}})));
    } else {
        DNValueHandle view = settings->GetValue("HolvarContentWindow::UIColumnView");
        // A setting that did not survive would come back as the null value and stop here, before
        // its children are looked up.
        ASSERT_EQ(view->GetKind(), DNKindFolder);
        EXPECT_EQ(view->Find(DNData::FromText("width"))->GetValue()->GetInt(0), 321);
    }
}

// Runs this program again for one step and returns its exit code, which is 0 when the child's test
// passes. A child that cannot be started or waited for, or that dies from a signal, gives -1.
int RunChild(const std::string& step, const std::string& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The three names are dropped because they are added again below, and a duplicate could
        // hide the new value. The GTEST_ entries go so that options of the outer run, such as a
        // filter or sharding, do not reach the child.
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CACHE_HOME=", 0) != 0 &&
            entry.rfind("VOSK_SETTINGS_CHILD=", 0) != 0 && entry.rfind("GTEST_", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CACHE_HOME=" + home + "/cache");
    env.push_back("VOSK_SETTINGS_CHILD=" + step);
    // These pointers lead into the strings of env, so they are collected only after its last
    // push_back, which could have moved the strings.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=CXApplicationSettingsTests.ChildProcessStep";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CXApplicationSettingsTests, SettingsSurviveIntoTheNextProcess)
{
    TempHome home;
    // Both children get the same home, so the second can find the value 321 only in the file that
    // the first one left.
    EXPECT_EQ(RunChild("write", home.Root()), 0);
    EXPECT_TRUE(CXFileSystem::Exists(CXString((home.Root() + "/cache/com.q8mgames.vosk/vosk-settings.dat").c_str())));
    EXPECT_EQ(RunChild("read", home.Root()), 0);
}

} // namespace
