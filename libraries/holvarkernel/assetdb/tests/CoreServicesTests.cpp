/*
 * Checks how asset text files are split into lines and read through an accessor, and that the core
 * is initialised once per process. The text tests feed bytes from a memory stream or a file on
 * disk and compare the split, while the raw bytes must come back unchanged. The initialisation
 * test works on process-wide state, so it does not count on being the first caller.
 */
#include "folders/KOBCoreServices.h"

#include "files/TagFolderAccessor.h"
#include "memory/CXAutoReference.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "threads/CXThread.h"
#include "threads/ZelThread.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Lines(const KOBAssetTextFile& file)
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < file.LineCount(); ++i)
        lines.emplace_back(file.Line(i));
    return lines;
}

// The stream is handed over rewound, so that a reader starts at the first byte and not behind what
// was just written.
std::unique_ptr<CXStream> StreamOf(const std::string& bytes)
{
    auto stream = std::make_unique<CXStreamDynamicBuffer>();
    stream->Write(bytes.data(), bytes.size());
    stream->Seek(0, 0);
    return stream;
}

TEST(CoreServices, TextFilesSplitAtEveryKindOfLineEnd)
{
    struct Case
    {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A pair of different end characters is one end, in either order, and an end after the last
    // line adds no further line. In "a\r\r\nb" the first \r closes "a" and the \r\n closes a blank
    // line. The case with a zero byte gives its length, since a plain literal would stop at the
    // zero.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        // Two ends of one kind are two ends: the blank line between stays.
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        KOBAssetTextFile file;
        EXPECT_TRUE(KOBReadTextFileFromStream(file, StreamOf(c.bytes)));
        EXPECT_EQ(Lines(file), c.lines) << c.bytes;
        EXPECT_EQ(std::string(file.Bytes()), c.bytes);
        EXPECT_EQ(file.IsEmpty(), c.lines.empty());
        // Asking one past the last line gives an empty text.
        EXPECT_TRUE(file.Line(c.lines.size()).empty());
    }
    KOBAssetTextFile none;
    EXPECT_FALSE(KOBReadTextFileFromStream(none, nullptr));
    EXPECT_TRUE(none.IsEmpty());
}

class CoreTextFiles : public assetdbtest::DatabaseRoots
{};

TEST_F(CoreTextFiles, AnAccessorsFileReadsWholeAndAMissingOneIsEmpty)
{
    assetdbtest::WriteFile(User() + "/local/asset/notes.txt", "first\r\nsecond\nthird");
    auto accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new TagFolderAccessor(CXString((User() + "/local/asset").c_str()), CXString()));
    KOBAssetTextFile file;
    ASSERT_TRUE(KOBReadAssetTextFile(file, accessor.Get(), CXString("notes.txt")));
    EXPECT_EQ(Lines(file), (std::vector<std::string>{"first", "second", "third"}));
    // What does not open leaves an empty file, whatever was there before.
    EXPECT_FALSE(KOBReadAssetTextFile(file, accessor.Get(), CXString("missing.txt")));
    EXPECT_TRUE(file.IsEmpty());
    EXPECT_TRUE(file.Bytes().empty());
    // Filled again, so that the null accessor below has something to clear.
    ASSERT_TRUE(KOBReadAssetTextFile(file, accessor.Get(), CXString("notes.txt")));
    EXPECT_FALSE(KOBReadAssetTextFile(file, nullptr, CXString("notes.txt")));
    EXPECT_TRUE(file.IsEmpty());
}

TEST(CoreServices, TheCoreIsInitialisedOnceAndKeepsTheFirstCallersThread)
{
    // Another test of this program may have run it already, on this thread.
    KOBInitialiseCore();
    EXPECT_TRUE(KOBIsCoreInitialised());
    EXPECT_TRUE(CXIsMainThread());
    EXPECT_TRUE(Zel::IsMainThread());
    // A later call on another thread changes nothing.
    bool otherIsMain = true;
    // The flag starts as true, so the check fails unless the thread really ran and cleared it.
    std::thread other([&] {
        KOBInitialiseCore();
        otherIsMain = CXIsMainThread() || Zel::IsMainThread();
    });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_TRUE(CXIsMainThread());
}

} // namespace
