/*
 * Checks the base shader's defaults and its reference counting, the shader limits, and the file
 * wrapper with its folder helpers. The limits are static, so their test resets them first and last
 * to keep its values from reaching other tests. The file tests work on real files, each in a
 * temporary folder of its own. They rely on the wrapper's destructor to close what is still open,
 * and look at the result through std::filesystem as well as through the wrapper.
 */
#include "shaders/FileAbstractor.h"
#include "shaders/GLSLShader.h"
#include "shaders/ShaderLimits.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace E2;

namespace {

// Counts destructions in an int owned by the test, since the object itself is gone when the count
// is read.
class CountedShader : public GLSLShader
{
public:
    CountedShader(int32_t stage, int* destroyed) : GLSLShader(stage), m_destroyed(destroyed) {}
    ~CountedShader() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

} // namespace

TEST(GLSLShader, TheBaseCompilesNothingAndListsNoFolders)
{
    int destroyed = 0;
    auto* shader = new CountedShader(kStageGeometry, &destroyed);
    EXPECT_EQ(shader->GetStage(), kStageGeometry);
    EXPECT_FALSE(shader->Compile("void main() {}", "Std/Plain", "", {}));
    // The entry put in beforehand shows that the base leaves the caller's list alone instead of
    // clearing it.
    std::vector<std::string> folders = {"kept"};
    shader->GetIncludeFolders(folders, "Shaders/Std/Plain.fsh");
    EXPECT_EQ(folders, std::vector<std::string>{"kept"});
    // The new shader starts with one reference, the test's own. AddRef makes two, the first
    // Release leaves one, and the second destroys it.
    shader->AddRef();
    shader->Release();
    EXPECT_EQ(destroyed, 0);
    shader->Release(); // no deletion queue: goes at once
    EXPECT_EQ(destroyed, 1);
}

TEST(ShaderLimits, DefaultsUntilADeviceSetsThem)
{
    ShaderLimits::Reset();
    EXPECT_EQ(ShaderLimits::GetMaxInfluenceMatrices(), 36u);
    EXPECT_EQ(ShaderLimits::GetMaxUniformBlockSize(), 4096u);
    // One call sets both limits: 16384 also gives 256 matrices, which is 16384 / 64. The defaults,
    // 4096 and 36, do not stand in that ratio, so they cannot be derived from each other.
    ShaderLimits::SetFromUniformBlockSize(16384);
    EXPECT_EQ(ShaderLimits::GetMaxUniformBlockSize(), 16384u);
    EXPECT_EQ(ShaderLimits::GetMaxInfluenceMatrices(), 256u);
    ShaderLimits::SetMaxUniformBlockSize(65536);
    ShaderLimits::SetMaxInfluenceMatrices(1024);
    EXPECT_EQ(ShaderLimits::GetMaxUniformBlockSize(), 65536u);
    EXPECT_EQ(ShaderLimits::GetMaxInfluenceMatrices(), 1024u);
    ShaderLimits::Reset();
    EXPECT_EQ(ShaderLimits::GetMaxInfluenceMatrices(), 36u);
}

TEST(FileAbstractor, OpenModes)
{
    vosktest::TempFolder folder("vosk-fileabstractor");
    const std::string existing = folder / "existing.bin";
    std::ofstream(existing, std::ios::binary) << "abcdef";
    // Modes 0, 1 and 3 need the file to exist, 2 and 4 create it when missing, and 5 and -1 lie
    // outside the accepted range and open nothing.
    const struct
    {
        int32_t mode;
        bool onExisting, onMissing, createsMissing;
    } rows[] = {
        {0, true, false, false}, {1, true, false, false},  {3, true, false, false},   {2, true, true, true},
        {4, true, true, true},   {5, false, false, false}, {-1, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        // Every row gets a file name of its own, mode -1 using missing0.bin, so a file created by
        // one mode cannot be found by a later one.
        const std::string missing = folder / ("missing" + std::to_string(row.mode + 1) + ".bin");
        FileAbstractor onExisting;
        EXPECT_EQ(onExisting.Open(existing, row.mode), row.onExisting);
        FileAbstractor onMissing;
        EXPECT_EQ(onMissing.Open(missing, row.mode), row.onMissing);
        EXPECT_EQ(std::filesystem::exists(missing), row.createsMissing);
        if (row.onExisting) {
            EXPECT_EQ(onExisting.GetSize(), 6u);        // an existing file is never cut short
            EXPECT_FALSE(onExisting.Open(existing, 0)); // already open
            EXPECT_TRUE(onExisting.Close());
            EXPECT_TRUE(onExisting.Open(existing, 0));
        }
    }
    // Closing a wrapper that never opened anything counts as success.
    EXPECT_TRUE(FileAbstractor().Close());
}

TEST(FileAbstractor, ReadsWritesAndSeeks)
{
    vosktest::TempFolder folder("vosk-fileabstractor");
    const std::string path = folder / "cache.bin";
    {
        FileAbstractor file;
        ASSERT_TRUE(file.Open(path, 2));
        const uint32_t words[3] = {1, 2, 3};
        // Write takes an element size and a count but returns bytes: three elements of 4 give 12.
        EXPECT_EQ(file.Write(words, 4, 3), 12u);
        EXPECT_EQ(file.Tell(), 12u);
        EXPECT_EQ(file.GetSize(), 12u);
        // Seek takes a byte offset from the start, so the next write replaces the second word in
        // place and the size stays 12.
        file.Seek(4);
        const uint32_t two = 0x22222222;
        EXPECT_EQ(file.Write(&two, 4, 1), 4u);
        EXPECT_EQ(file.GetSize(), 12u);
    } // the destructor closes and flushes
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
    FileAbstractor file;
    ASSERT_TRUE(file.Open(path, 0));
    uint32_t back[4] = {};
    // Sixteen bytes are asked for and twelve are there; the short read returns what it got.
    EXPECT_EQ(file.Read(back, 4, 4), 12u); // fewer at the end
    EXPECT_EQ(back[0], 1u);
    EXPECT_EQ(back[1], 0x22222222u);
    EXPECT_EQ(back[2], 3u);
    file.Seek(8);
    EXPECT_EQ(file.Tell(), 8u);
    EXPECT_EQ(file.Read(back, 4, 1), 4u);
    EXPECT_EQ(back[0], 3u);
    // 4 * 2^62 is 2^64, which would wrap round to 0 in 64 bits.
    EXPECT_EQ(file.Read(back, 4, uint64_t(1) << 62), 0u); // a product past 64 bits reads nothing
}

TEST(FileAbstractor, CreateDirectoriesMakesTheParentsFirst)
{
    vosktest::TempFolder folder("vosk-fileabstractor");
    const std::string upper = folder / "upper";
    const std::string lower = upper + "/lower";
    // Neither folder exists yet. True means that the folder was made, so an existing folder gives
    // false without being harmed, and so does an empty path.
    EXPECT_TRUE(FileAbstractor::CreateDirectories(lower));
    EXPECT_TRUE(std::filesystem::is_directory(lower));
    EXPECT_FALSE(FileAbstractor::CreateDirectories(lower)); // already there
    EXPECT_TRUE(std::filesystem::is_directory(lower));
    EXPECT_FALSE(FileAbstractor::CreateDirectories(""));

    const std::string file = lower + "/entry.bin";
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileAbstractor::DeleteFile(file));
    EXPECT_FALSE(FileAbstractor::DeleteFile(file));
    // This works only after the entry inside has been deleted, as the folder is then empty.
    EXPECT_TRUE(FileAbstractor::DeleteFile(lower)); // an empty folder
    EXPECT_FALSE(std::filesystem::exists(lower));
}

TEST(FileAbstractor, RootsEndTheClimb)
{
    // A drive is a root only with its slash. A share needs both a server and a share name, with or
    // without a slash at the end; "///share" has an empty server name. A lone "/" is not a root
    // here.
    const struct
    {
        const char* path;
        bool root;
    } rows[] = {
        {"C:/", true},
        {"c:/", true},
        {"C:", false},
        {"C:/x", false},
        {"//server/share", true},
        {"//server/share/", true},
        {"//server/share/x", false},
        {"//server", false},
        {"//server/", false},
        {"///share", false},
        {"/", false},
        {"", false},
        {"/tmp", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileAbstractor::IsRootPath(row.path), row.root) << row.path;
}
