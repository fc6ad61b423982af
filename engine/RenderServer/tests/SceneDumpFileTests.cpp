/*
 * Runs cull dumps from a view's request to the text file they end up in. A tag is reduced to a
 * bare leaf name, Open turns folder and leaf into a sink, and the file appears once the sink is
 * let go. The cull tests drive the same path through CullContext, whose BeginView and EndView
 * bracket the dump lines. The dump folder is state shared by the whole process, so tests that set
 * it also clear it, either directly or by shutting the server down.
 */
#include "dump/SceneDumpFile.h"
#include "events/ZelEventThreadManager.h"
#include "manager/RenderServerManager.h"
#include "nullbackend/RenderServerManagerNull.h"
#include "scene/CullContext.h"
#include "scene/SceneView.h"
#include "system/ZelParamList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace E2;

namespace {

// Binary mode keeps line ends byte for byte, so sizes and newlines can be compared exactly. A file
// that can't be opened reads as an empty string, so a missing dump shows up as a failed
// comparison.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder under the system's temporary one, removed afterwards.
struct TempFolder
{
    // The process id and the test's name keep parallel runs and neighbouring tests apart.
    // current_test_info() is null outside a running test, so this must be built inside a test
    // body.
    TempFolder()
        : root(std::filesystem::temp_directory_path() / ("vosk-dump-" + std::to_string(::getpid()) + "-" +
                                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        // A process id can come round again, so leftovers of an earlier run under the same name
        // are cleared first.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TempFolder()
    {
        // The overload taking an error code reports failure without throwing, which matters in a
        // destructor.
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
};

// A view whose dump request and label the test sets directly. The other answers are constants that
// play no part in the file's name or text.
struct TaggedView : SceneView
{
    uint32_t GetMaskA() const override { return ~0u; }
    uint32_t GetMaskB() const override { return 0; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetWidth() const override { return 8; }
    int32_t GetHeight() const override { return 8; }
    DumpRequest GetDumpRequest() const override { return request; }
    Zel::PString GetDumpLabel() const override { return label; }
    DumpRequest request;
    Zel::PString label;
};

} // namespace

// Each tag is cut after its last slash, backslash or drive colon, leading dots go, and unsuitable
// characters turn into underscores one for one: the six in "ok$*?|<>name" give six underscores. A
// tag with nothing left gives an empty name, which Open refuses.
TEST(SceneDumpFile, TagsBecomeLeafNamesInsideTheFolder)
{
    const struct
    {
        const char* tag;
        const char* leaf;
    } cases[] = {
        {"view1.txt", "view1.txt"},
        {"../../etc/passwd", "passwd"},
        {"C:\\dumps\\main view.txt", "main_view.txt"},
        {"c:boot.ini", "boot.ini"},
        {"..", ""},
        {".hidden", "hidden"},
        {"a/b/", ""},
        {"", ""},
        {"ok$*?|<>name", "ok______name"},
        {"dump\nline", "dump_line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SceneDumpFile::LeafName(c.tag), c.leaf) << "tag '" << c.tag << "'";
    EXPECT_EQ(SceneDumpFile::LeafName(nullptr), "");
    // An overlong name is cut to its first kMaxLeaf characters rather than refused.
    EXPECT_EQ(SceneDumpFile::LeafName(std::string(200, 'x').c_str()), std::string(SceneDumpFile::kMaxLeaf, 'x'));
}

TEST(SceneDumpFile, ADumpReplacesTheFileOfItsTagOnceItEnds)
{
    TempFolder temp;
    const std::filesystem::path folder = temp.root / "dumps";
    // This is where "../victim.txt" would lead from the dump folder, so its unchanged text later
    // proves that the tag didn't climb out.
    const std::filesystem::path outside = temp.root / "victim.txt";
    { std::ofstream(outside) << "keep me"; }

    // No folder, no usable name: no sink.
    EXPECT_EQ(SceneDumpFile::Open(std::string(), "view"), nullptr);
    EXPECT_EQ(SceneDumpFile::Open(folder.string(), "../"), nullptr);

    {
        auto sink = SceneDumpFile::Open(folder.string(), "../victim.txt");
        ASSERT_NE(sink, nullptr);
        (*sink)("Chunk: 0x1\n");
        (*sink)("  Texel Scale: 1.000\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "victim.txt")); // written when the dump ends
    }
    EXPECT_EQ(ReadText(folder / "victim.txt"), "Chunk: 0x1\n  Texel Scale: 1.000\n");
    EXPECT_EQ(ReadText(outside), "keep me");
    {
        // Reopening the same leaf must replace the earlier text, not append to it, and leave no
        // ".tmp" file beside the result.
        auto sink = SceneDumpFile::Open(folder.string(), "victim.txt");
        (*sink)("second\n");
    }
    EXPECT_EQ(ReadText(folder / "victim.txt"), "second\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "victim.txt.tmp"));

    // A dump past the limit keeps what fits and says it was cut.
    {
        auto sink = SceneDumpFile::Open(folder.string(), "big");
        // Lines of 1 MiB make the limit fall on a line's edge: sixteen fill the 16 MiB exactly,
        // the seventeenth is dropped, and the closing note comes on top of the limit.
        const std::string line(1 << 20, 'x');
        for (int i = 0; i < 17; ++i)
            (*sink)(line);
    }
    const std::string big = ReadText(folder / "big");
    EXPECT_EQ(big.size(), size_t(16) * (1 << 20) + std::string("<dump cut short: more than 16 MiB>\n").size());
    const std::string note = "<dump cut short: more than 16 MiB>\n";
    EXPECT_EQ(big.substr(big.size() - note.size()), note);
    EXPECT_EQ(big[0], 'x');
}

// A view's dump request with a tag writes the scene dump of that frame into
// the dump folder.
TEST(SceneDumpFile, ACullOfATaggedViewWritesItsDump)
{
    TempFolder temp;
    SceneDumpFile::SetFolder(temp.root.string());
    TaggedView view;
    view.request.frame = 7;
    view.label = Zel::PString("../main view");
    {
        // The third argument is the frame being culled. It equals the request's frame 7, which is
        // what turns the dump on in BeginView.
        CullContext context(nullptr, 0, 7, nullptr);
        context.BeginView(nullptr, &view, nullptr);
        ASSERT_TRUE(context.IsDumpOn());
        context.DumpLine("NumNodes: %d", 2);
        // Lines after this are indented by two spaces, hence "  Node" in the expected text.
        context.OpenDumpGroup();
        context.DumpLine("Node");
        context.EndView();
    }
    EXPECT_EQ(ReadText(temp.root / "main_view"), "NumNodes: 2\n  Node\n");
    // Another frame dumps nothing; neither does a request without a tag.
    std::filesystem::remove(temp.root / "main_view");
    {
        CullContext context(nullptr, 0, 8, nullptr);
        context.BeginView(nullptr, &view, nullptr);
        context.DumpLine("nothing");
        context.EndView();
        // The request now matches frame 8, so the dump itself is on, but the empty label leaves it
        // without a file.
        view.request.frame = 8;
        view.label = Zel::PString();
        context.BeginView(nullptr, &view, nullptr);
        EXPECT_TRUE(context.IsDumpOn());
        context.DumpLine("nothing");
        context.EndView();
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.root));
    SceneDumpFile::SetFolder(std::string());
}

// The dump folder is the render server's engine setting "SceneDumpDir", read
// when the server starts (a missing folder is made on the first dump) and
// forgotten when it shuts down; without the setting no dump is written, even
// where an earlier server had a folder.
TEST(SceneDumpFile, TheServerTakesItsDumpFolderFromItsSettings)
{
    TempFolder temp;
    const std::string nested = (temp.root / "dumps" / "today").string();
    const struct
    {
        const char* name;
        bool setting;
        std::string folder; // the setting's value and the folder expected
        std::string stale; // a folder left from before the start
    } cases[] = {
        {"no setting", false, "", ""},
        {"no setting after a server that had one", false, "", temp.root.string()},
        {"an existing folder", true, temp.root.string(), ""},
        {"a folder made on the first dump", true, nested, ""},
        {"an empty setting", true, "", temp.root.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the server starts, so that a start without the setting has an old folder to
        // forget.
        SceneDumpFile::SetFolder(c.stale);
        Zel::ParamList settings;
        // Keeps a missing setting apart from one that is present but empty; both must end with no
        // folder.
        if (c.setting)
            settings.Set(RenderServerManager::kSceneDumpSetting, c.folder.c_str());
        {
            RenderServerManagerNull server;
            ASSERT_TRUE(server.Initialize(&settings, RenderServerSettings{}));
            ASSERT_TRUE(server.WaitForLoad(10000));
            EXPECT_EQ(SceneDumpFile::GetFolder(), c.folder);

            TaggedView view;
            view.request.frame = 3;
            view.label = Zel::PString("/etc/cab view");
            {
                CullContext context(nullptr, 0, 3, nullptr);
                context.BeginView(nullptr, &view, nullptr);
                ASSERT_TRUE(context.IsDumpOn());
                context.DumpLine("NumNodes: %d", 1);
                context.EndView();
            }
            // Where a stale folder was given it is temp.root, so a server that failed to drop it
            // would leave cab_view here.
            if (c.folder.empty()) {
                EXPECT_FALSE(std::filesystem::exists(temp.root / "cab_view"));
            } else {
                EXPECT_EQ(ReadText(std::filesystem::path(c.folder) / "cab_view"), "NumNodes: 1\n");
            }
            EXPECT_TRUE(server.Shutdown());
            EXPECT_EQ(SceneDumpFile::GetFolder(), "");
        }
        Zel::EventThreadManager::DeleteExisting();
        // The cases share one root. A cab_view left by "an existing folder" would make the later
        // "an empty setting" case fail.
        std::filesystem::remove_all(temp.root);
        std::filesystem::create_directories(temp.root);
    }
}
