/*
 * Checks that tag containers survive saving to and loading from real files, and that refused or
 * interrupted saves leave the disk as it was. Tests share a fixture that owns a private folder and
 * an accessor rooted in it; files are planted and read back with plain standard streams, so the
 * accessor is judged by the actual bytes on disk. Later tests make writes fail through a
 * process-wide file size limit, streams with recorded errors, and a replace hook that throws
 * midway. The last ones cover in-memory streams and the lines sent to the log. Limit, hook and log
 * sink are global state, so each is put back before the test that set it ends.
 */
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "log/ZelLogChannel.h"
#include "files/TagFolderAccessor.h"
#include "paths/CXFileSystem.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TagContainerFiles : public testing::Test
{
protected:
    // The process id and test name keep runs side by side out of each other's folders. Process ids
    // are reused, so a leftover folder of the same name is cleared first; stale files would upset
    // the tests that count directory entries.
    void SetUp() override
    {
        m_folder = fs::path(testing::TempDir()) / ("tagdb_files_" + std::to_string(getpid()) + "_" +
                                                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_accessor = new TagFolderAccessor(CXString(m_folder.c_str()), CXString("test"));
    }
    // The accessor is given up through Release, not delete, and before its folder goes.
    void TearDown() override
    {
        m_accessor->Release();
        fs::remove_all(m_folder);
    }

    // Binary mode keeps line ends and NUL bytes as given. The parent folder must exist already: an
    // ofstream creates no folders, and a failed open would go unnoticed here.
    void Put(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(m_folder / name, std::ios::binary);
        out << bytes;
    }
    // A missing file reads as "", the same as an empty one, so a test that expects "" has to check
    // existence separately.
    std::string Get(const std::string& name)
    {
        std::ifstream in(m_folder / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Each call builds a new tree, so comparing a loaded container with Sample() compares
    // contents, not identity. The nested container makes sure that recursion is covered too.
    static TagContainer Sample()
    {
        TagContainer c = TagContainer::MakeNew();
        c.SetInt("a", 5);
        c.GetOrAddSoup("inner").SetString("s", "text");
        return c;
    }
    // Gives the bytes a binary save is expected to produce, without going through an accessor.
    static std::string BinaryOf(const TagContainer& c)
    {
        std::vector<uint8_t> bytes;
        TagDatabaseFile::WriteBinaryToBuffer(c, bytes);
        return std::string(bytes.begin(), bytes.end());
    }

    fs::path m_folder;
    TagFolderAccessor* m_accessor = nullptr;
};

TEST_F(TagContainerFiles, TypeComesFromTheExtensionOrTheCaller)
{
    Put("Config.TXT", "a 5\ninner\n{\n  s \"text\"\n}\n");
    Put("data.CDP2", BinaryOf(Sample()));
    Put("config.chump", "a 7\n");

    TagContainer c;
    // Starts as true so that a load that wrote false for a missing mark would show.
    bool utf8 = true;
    ASSERT_TRUE(c.LoadFromFile(m_accessor, CXString("Config.TXT"), nullptr, &utf8));
    EXPECT_TRUE(c.Equals(Sample(), false));
    EXPECT_TRUE(utf8) << "left as it was without a byte-order mark";

    TagContainer b;
    ASSERT_TRUE(b.LoadFromFile(m_accessor, CXString("data.CDP2")));
    EXPECT_TRUE(b.Equals(Sample(), false));

    // The name says .chump but the content is text, so this load can only succeed if the caller's
    // type wins over the extension.
    TagContainer forced;
    ASSERT_TRUE(forced.LoadFromFile(m_accessor, CXString("config.chump"), "txt"));
    EXPECT_EQ(forced.GetInt("a", 0), 7);
    // The type is accepted with its leading dot as well. The handle still holds a = 7 from the
    // load before, so reading 5 shows that the old contents were replaced.
    ASSERT_TRUE(forced.LoadFromFile(m_accessor, CXString("data.CDP2"), ".cdp"));
    EXPECT_EQ(forced.GetInt("a", 0), 5);

    // Letter case of stored paths does not matter here either.
    TagContainer lower;
    EXPECT_TRUE(lower.LoadFromFile(m_accessor, CXString("config.txt")));
}

TEST_F(TagContainerFiles, FailedLoadsLeaveTheHandle)
{
    Put("noextension", "a 1\n");
    // The only dot in "a.b/file" belongs to the folder, so the file itself has no extension and no
    // type can be derived.
    fs::create_directories(m_folder / "a.b");
    Put("a.b/file", "a 1\n");
    const TagContainer before = Sample();
    // Both handles refer to one chunk. Comparing chunk pointers at the end is stricter than
    // Equals: even an equal but newly built tree would fail.
    TagContainer c = before;
    EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString("noextension")));
    EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString("a.b/file")));
    EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString("missing.txt")));
    EXPECT_FALSE(c.LoadFromFile(nullptr, CXString("x.txt")));
    EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString("../outside.txt")));
    EXPECT_EQ(c.GetChunk(), before.GetChunk());
}

TEST_F(TagContainerFiles, CorruptBinaryFailsAndIsNotWrittenBack)
{
    std::string bytes = BinaryOf(Sample());
    // Dropping the last two bytes leaves a file that starts correctly and ends too early, so the
    // reader finds the damage only after it has begun.
    const std::string cut = bytes.substr(0, bytes.size() - 2);
    Put("cut.chump", cut);
    TagLogCapture log;
    TagContainer c;
    EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString("cut.chump")));
    EXPECT_FALSE(c.IsAssigned());
    EXPECT_EQ(log.Take().size(), 1u);
    // The damaged file must keep its bytes; a load may not rewrite it with whatever part it could
    // read.
    EXPECT_EQ(Get("cut.chump"), cut);
}

TEST_F(TagContainerFiles, SavesByType)
{
    // An unassigned handle can be saved. As text it gives a file of no bytes, as binary still a
    // file of 16 bytes.
    TagContainer none;
    ASSERT_TRUE(none.SaveToFile(m_accessor, CXString("empty.txt")));
    // Needed beside the next check, because Get also returns "" when no file was made.
    EXPECT_TRUE(fs::exists(m_folder / "empty.txt"));
    EXPECT_EQ(Get("empty.txt"), "");
    ASSERT_TRUE(none.SaveToFile(m_accessor, CXString("empty.chump")));
    EXPECT_EQ(Get("empty.chump").size(), 16u);

    const TagContainer c = Sample();
    ASSERT_TRUE(c.SaveToFile(m_accessor, CXString("out.cdp")));
    EXPECT_EQ(Get("out.cdp"), BinaryOf(c));
    // The type argument decides here instead of .bin, and its letter case does not matter. Loading
    // has to name the type again, since nothing in the file name tells it.
    ASSERT_TRUE(c.SaveToFile(m_accessor, CXString("out.bin"), "TXT"));
    TagContainer back;
    ASSERT_TRUE(back.LoadFromFile(m_accessor, CXString("out.bin"), "txt"));
    EXPECT_TRUE(back.Equals(c, false));

    EXPECT_FALSE(c.SaveToFile(m_accessor, CXString("out.xml")));
    // The type is settled before anything is created, so a refused save leaves no empty file.
    EXPECT_FALSE(fs::exists(m_folder / "out.xml"));
    EXPECT_FALSE(c.SaveToFile(nullptr, CXString("out.txt")));

    // Nothing but the target is left in the folder.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(m_folder))
        files += entry.is_regular_file();
    // The four are empty.txt, empty.chump, out.cdp and out.bin. A fifth would be a temporary left
    // over or a file from a refused save.
    EXPECT_EQ(files, 4u);
}

TEST_F(TagContainerFiles, SaveReportsTheStreamsFailure)
{
    TagLogCapture log;
    // The target is a folder: the file cannot be put in its place.
    fs::create_directories(m_folder / "taken.txt");
    const TagContainer c = Sample();
    EXPECT_FALSE(c.SaveToFile(m_accessor, CXString("taken.txt")));
    // Missing parent folders are not created by a save; it fails instead.
    EXPECT_FALSE(c.SaveToFile(m_accessor, CXString("no/such/folder.txt")));
    EXPECT_FALSE(c.SaveToFile(m_accessor, CXString("../escape.txt")));
    EXPECT_FALSE(fs::exists(m_folder.parent_path() / "escape.txt"));
    // Each of the three failures has to log something, but how many lines each one takes is left
    // open.
    EXPECT_GE(log.Take().size(), 3u);

    // A stream that runs out of room fails the save.
    class SmallAccessor : public HolvarAssetAccessor
    {
    public:
        std::unique_ptr<CXStream> OpenForReading(const CXString&, uint32_t) override { return nullptr; }
        std::unique_ptr<CXStream> OpenForWriting(const CXString&, uint32_t) override
        {
            // Eight bytes cannot hold the sample: even an empty container takes 16 bytes as
            // binary. The open succeeds and the failure comes only while writing, so the save has
            // to check the stream afterwards.
            auto stream = std::make_unique<CXStreamStaticBuffer>();
            stream->AttachNew(8, 0);
            return stream;
        }
    };
    SmallAccessor* small = new SmallAccessor();
    EXPECT_FALSE(c.SaveToFile(small, CXString("a.chump")));
    EXPECT_FALSE(c.SaveToFile(small, CXString("a.txt")));
    small->Release();
    log.Take();
}

TEST_F(TagContainerFiles, WindowsPathsRoundTripThroughRealFiles)
{
    fs::create_directories(m_folder / "Sub" / "Dir");
    const TagContainer c = Sample();
    // Slash and backslash both separate folders, and "sub\DIR" has to find the existing "Sub/Dir"
    // on a file system that may tell case apart. Text files begin with the UTF-8 byte-order mark,
    // which is checked below.
    ASSERT_TRUE(c.SaveToFile(m_accessor, CXString("sub\\DIR\\Config.TXT")));
    ASSERT_TRUE(c.SaveToFile(m_accessor, CXString("SUB/dir\\Data.Chump")));
    // Existing folders are found whatever their case; new names are kept as written.
    EXPECT_EQ(Get("Sub/Dir/Config.TXT").substr(0, 3), "\xEF\xBB\xBF");
    // Binary files get no mark in front: the bytes are exactly those of the writer.
    EXPECT_EQ(Get("Sub/Dir/Data.Chump"), BinaryOf(c));

    TagContainer text;
    ASSERT_TRUE(text.LoadFromFile(m_accessor, CXString("Sub/Dir/config.txt")));
    EXPECT_TRUE(text.Equals(c, false));
    TagContainer binary;
    // A "." step in the path is skipped.
    ASSERT_TRUE(binary.LoadFromFile(m_accessor, CXString("sub\\dir\\.\\DATA.CHUMP")));
    EXPECT_TRUE(binary.Equals(c, false));

    // Saving under another spelling replaces that same file.
    TagContainer changed = Sample();
    changed.SetInt("a", 6);
    ASSERT_TRUE(changed.SaveToFile(m_accessor, CXString("SUB\\Dir\\CONFIG.txt")));
    ASSERT_TRUE(text.LoadFromFile(m_accessor, CXString("sub/dir/config.TXT")));
    EXPECT_EQ(text.GetInt("a", 0), 6);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(m_folder / "Sub" / "Dir"))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    // Still two files after three saves, and the first spelling is kept: "CONFIG.txt" went into
    // the existing "Config.TXT".
    EXPECT_EQ(files, (std::vector<std::string>{"Config.TXT", "Data.Chump"}));
}

TEST_F(TagContainerFiles, PathsOutsideTheFolderAreRefused)
{
    fs::create_directories(m_folder / "sub");
    Put("sub/inside.txt", "a 1\n");
    // A file beside the folder, which no path may reach.
    const fs::path beside = m_folder.parent_path() / (m_folder.filename().string() + "-beside.txt");
    {
        // The inner scope closes the stream, so the bytes are on disk before the first path is
        // tried.
        std::ofstream out(beside, std::ios::binary);
        out << "a 2\n";
    }
    const std::string besideName = beside.filename().string();
    // The first three name the folder itself, the next two are absolute, the rest climb out. In
    // "sub/../../name" one step down and two up end beside the folder, though the path starts with
    // a valid subfolder.
    const std::string cases[] = {
        "",
        ".",
        "sub/..",
        beside.string(),
        "\\" + beside.string(),
        "../" + besideName,
        "..\\" + besideName,
        "sub/../../" + besideName,
        "sub\\..\\..\\" + besideName,
        "./sub/./../../" + besideName,
    };
    TagLogCapture log;
    for (const std::string& path : cases) {
        TagContainer c;
        // Passing "txt" matters: "" and "." have no extension and would otherwise fail for want of
        // a type, not because of the path.
        EXPECT_FALSE(c.LoadFromFile(m_accessor, CXString(path.c_str()), "txt")) << path;
        EXPECT_FALSE(c.IsAssigned()) << path;
        EXPECT_FALSE(Sample().SaveToFile(m_accessor, CXString(path.c_str()), "txt")) << path;
    }
    // Ten paths give ten lines, so the ten refused loads log nothing.
    EXPECT_EQ(log.Take().size(), std::size(cases)) << "one line for each refused write";
    std::ifstream in(beside, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "a 2\n");
    // This file lies outside the fixture's folder, so TearDown would not remove it.
    fs::remove(beside);

    // Climbing within the folder is fine.
    TagContainer c;
    ASSERT_TRUE(c.LoadFromFile(m_accessor, CXString("sub/../sub\\inside.txt")));
    EXPECT_EQ(c.GetInt("a", 0), 1);
}

// Files may grow to this size while it is set; writes beyond fail as on a full disk.
class FileSizeLimit
{
public:
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write returns an error instead. Only the soft limit is lowered, because an
    // unprivileged process cannot raise a hard limit again. Both settings hold for the whole
    // process, so keep the scope short.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so there is no moment when the small limit applies and the signal
    // can kill the process.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousSignal);
    }
    // A copy would restore the saved settings a second time, perhaps in the middle of another
    // limit's scope.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousSignal)(int) = nullptr;
};

TEST_F(TagContainerFiles, AFailedWriteLeavesTheOldFile)
{
    Put("config.txt", "old text\n");
    Put("config.chump", "old bytes");
    // 2000 values of 36 characters make at least 72000 bytes, well over the 16384 allowed below,
    // so both formats hit the limit partway through.
    TagContainer big = TagContainer::MakeNew();
    for (int i = 0; i < 2000; ++i)
        big.SetString(Zel::PString(("tag-" + std::to_string(i)).c_str()), "a value long enough to fill the file");
    // True only if the folder holds exactly the two targets, so any temporary file left behind
    // makes it false.
    auto onlyTheTargets = [&] {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_folder))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        return files == std::vector<std::string>{"config.chump", "config.txt"};
    };
    {
        TagLogCapture log;
        FileSizeLimit limit(16384);
        EXPECT_FALSE(big.SaveToFile(m_accessor, CXString("config.txt")));
        EXPECT_FALSE(big.SaveToFile(m_accessor, CXString("config.chump")));
        EXPECT_FALSE(log.Take().empty());
    }
    EXPECT_EQ(Get("config.txt"), "old text\n");
    EXPECT_EQ(Get("config.chump"), "old bytes");
    EXPECT_TRUE(onlyTheTargets()) << "the temporary files are gone";

    // A stream that recorded a failure commits nothing, closed or not.
    {
        TagLogCapture log;
        std::unique_ptr<CXStream> closed =
            m_accessor->OpenForWriting(CXString("config.txt"), HolvarStreamModeCreateWrite);
        ASSERT_TRUE(closed);
        closed->Write("new", 3);
        // The write itself went well; the recorded error alone must keep Close from replacing the
        // target, and Close has to return that same error.
        closed->SetError(CXResultFailed);
        EXPECT_EQ(closed->Close(), CXResultFailed);
        std::unique_ptr<CXStream> dropped =
            m_accessor->OpenForWriting(CXString("config.txt"), HolvarStreamModeCreateWrite);
        ASSERT_TRUE(dropped);
        dropped->Write("new", 3);
        dropped->SetError(CXResultLimitExceeded);
        // Destroying the stream without Close is the other way out, and it may not commit the
        // three bytes either.
        dropped.reset();
        log.Take();
    }
    EXPECT_EQ(Get("config.txt"), "old text\n");
    EXPECT_TRUE(onlyTheTargets());

    // Without a limit the same saves go through.
    ASSERT_TRUE(big.SaveToFile(m_accessor, CXString("config.txt")));
    ASSERT_TRUE(big.SaveToFile(m_accessor, CXString("config.chump")));
    TagContainer back;
    ASSERT_TRUE(back.LoadFromFile(m_accessor, CXString("config.chump")));
    EXPECT_TRUE(back.Equals(big, false));
    EXPECT_TRUE(onlyTheTargets());
}

// What a save leaves where it is cut short: no file is written through a
// planted link, a killed save's temporary goes at the next save, and a file
// moved to its backup comes back on the next load.
std::vector<CXFileSystem::ReplaceStep>* g_steps = nullptr;
// Records each step, then throws at the backup step, which leaves the disk as a process stopped at
// that point would. g_steps must point to a live vector before this hook is installed.
void StopAtTheBackup(CXFileSystem::ReplaceStep step)
{
    g_steps->push_back(step);
    if (step == CXFileSystem::ReplaceStep::BackupMade)
        throw std::runtime_error("cut short");
}

TEST_F(TagContainerFiles, SavesCutShortLeaveNothingBehindAndLoadsRecover)
{
    Put("outside.txt", "outside");
    // The temporary names saves of this process used to take, planted as links.
    for (int n = 0; n < 64; ++n) {
        const std::string name = "config.txt.tmp" + std::to_string(getpid()) + "-" + std::to_string(n);
        // Opening such a name for writing in the ordinary way would follow the link and overwrite
        // outside.txt.
        fs::create_symlink(m_folder / "outside.txt", m_folder / name);
    }
    // The number stands where the process id goes and is far above any id Linux hands out, so no
    // running process can own this temporary.
    Put("config.txt.tmp999999999-7", "half a file");
    TagContainer c = Sample();
    ASSERT_TRUE(c.SaveToFile(m_accessor, CXString("config.txt")));
    EXPECT_EQ(Get("outside.txt"), "outside");
    EXPECT_FALSE(fs::exists(m_folder / "config.txt.tmp999999999-7"));

    // A replace stopped after the old file became the backup, where links
    // are not to be had: the file is missing and its backup holds it.
    std::vector<CXFileSystem::ReplaceStep> steps;
    g_steps = &steps;
    CXFileSystem::ReplaceHooks hooks;
    hooks.step = &StopAtTheBackup;
    hooks.withoutLinks = true;
    CXFileSystem::SetReplaceHooks(hooks);
    TagContainer changed = Sample();
    changed.SetInt("a", 6);
    EXPECT_THROW(changed.SaveToFile(m_accessor, CXString("config.txt")), std::runtime_error);
    // The default hooks return before any assertion that could leave the test, and before the load
    // below, which must run undisturbed.
    CXFileSystem::SetReplaceHooks(CXFileSystem::ReplaceHooks());
    // Only the backup step was recorded, so nothing reported a step before it.
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_FALSE(fs::exists(m_folder / "config.txt"));
    ASSERT_TRUE(fs::exists(m_folder / "config.txt.abku"));

    TagContainer back;
    ASSERT_TRUE(back.LoadFromFile(m_accessor, CXString("config.txt")));
    // The old value 5 comes back, not the 6 of the interrupted save. The load also moves the
    // backup to its proper name, so no .abku file remains.
    EXPECT_EQ(back.GetInt("a", 0), 5);
    EXPECT_TRUE(fs::exists(m_folder / "config.txt"));
    EXPECT_FALSE(fs::exists(m_folder / "config.txt.abku"));
}

TEST_F(TagContainerFiles, StreamsAndTheLog)
{
    const TagContainer c = Sample();
    CXStreamDynamicBuffer text;
    EXPECT_TRUE(c.SaveTextToStream(text));
    // Writing leaves the position at the end; without the seek the load would find nothing to
    // read.
    text.Seek(0, 0);
    TagContainer back = TagContainer::MakeNew();
    EXPECT_TRUE(back.LoadFromStream(text, false));
    EXPECT_TRUE(back.Equals(c, false));

    CXStreamDynamicBuffer binary;
    TagDatabaseFile::WriteBinary(c, binary);
    binary.Seek(0, 0);
    // The flag selects the binary reader. The handle still holds the tree from the text load,
    // which this load replaces.
    EXPECT_TRUE(back.LoadFromStream(binary, true));
    EXPECT_TRUE(back.Equals(c, false));

    TagLogCapture log;
    c.DumpToLog();
    const auto lines = log.Take();
    // The whole dump is one log line, although its text spans several lines.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0);
    std::string expected;
    TagDatabaseFile::WriteTextToString(c, expected);
    EXPECT_EQ(lines[0].text, expected);
}

// The sink lambda below captures nothing, so it collects its lines here.
std::vector<std::string> g_engineLines;

TEST_F(TagContainerFiles, EngineLinesAreEngineLogWarnings)
{
    g_engineLines.clear();
    // The text comes with its length, which is used instead of relying on a terminator. A null
    // text is skipped.
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text)
            g_engineLines.emplace_back(text, length);
    });
    const TagContainer c = Sample();
    c.DumpToLog();
    TagContainer bad;
    // The value "1 2.5" has a space where a float list needs a comma, so the reader logs a warning
    // that quotes it.
    const std::string text = "list 1 2.5\r\n";
    TagDatabaseFile::ReadTextFromMemory(bad, text.data(), text.size(), nullptr, false);
    // Removed before the checks, so no later line reaches this sink.
    Zel::LogSetSink(nullptr);

    std::string dump;
    TagDatabaseFile::WriteTextToString(c, dump);
    ASSERT_EQ(g_engineLines.size(), 2u);
    // The engine's line carries more than the message, so the dump is searched for inside it, not
    // compared as a whole.
    EXPECT_NE(g_engineLines[0].find(dump), std::string::npos);
    EXPECT_NE(g_engineLines[1].find("TagDatabaseFile::ReadFloatArray> failed to parse float array: \"1 2.5\""),
              std::string::npos);
    for (const std::string& line : g_engineLines)
        EXPECT_NE(line.find(Zel::HolvarChannel()->GetModuleName().Text()), std::string::npos)
            << "on the engine's channel";
}

} // namespace
