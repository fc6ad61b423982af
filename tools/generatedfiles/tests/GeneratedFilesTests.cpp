/*
 * Tests WriteGeneratedFiles on real folders: one test for a list that succeeds and one for two
 * kinds of failure in the middle of a list. Both look at the whole resulting tree as well as at
 * the files' bytes, so a leftover temporary file is noticed.
 */
#include "GeneratedFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using generatedfiles::GeneratedFile;
using generatedfiles::WriteGeneratedFiles;

class GeneratedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is part of the path, so the tests of this fixture do not share a folder.
        m_root = fs::temp_directory_path() /
                 ("vosk-generatedfiles-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, which would otherwise show up in
        // Tree.
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    static std::vector<uint8_t> Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Every file and folder below the root, as relative paths.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(m_root))
            out.push_back(fs::relative(entry.path(), m_root).string());
        // Directory iteration has no set order, and the result is compared with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path m_root;
};

TEST_F(GeneratedFilesTest, FilesAreWrittenByteForByteInFoldersMadeForThemAndReplaceOldOnes)
{
    // Covers a line break, zero bytes and 255, which text handling could alter, and a file with no
    // bytes at all.
    const std::vector<GeneratedFile> files = {
        {"a/config.txt", {'k', 'i', 'n', 'd', '\n'}},
        {"a/b/picture.texture", {0, 1, 2, 255, 0}},
        {"empty.txt", {}},
    };
    // The new content is empty, so any of the old text that survived would show.
    std::ofstream(m_root / "empty.txt") << "an older, longer file";
    std::string error;
    ASSERT_TRUE(WriteGeneratedFiles(m_root.string(), files, error)) << error;
    for (const GeneratedFile& file : files)
        EXPECT_EQ(Read(m_root / file.path), file.bytes) << file.path;
    EXPECT_EQ(Tree(), (std::vector<std::string>{"a", "a/b", "a/b/picture.texture", "a/config.txt", "empty.txt"}));
}

TEST_F(GeneratedFilesTest, AFailureStopsWithThePathNamedAndLeavesNoPartialFile)
{
    // "blocked" is a file, so nothing can be made below it; "taken" is a
    // folder, so no file can be renamed over it.
    std::ofstream(m_root / "blocked") << "x";
    fs::create_directories(m_root / "taken" / "inside");
    struct Case
    {
        std::string path;
        std::string named;
    };
    // The first case fails while making the parent folder, the second only at the rename, when a
    // temporary file already exists and has to be removed.
    for (const Case& c : {Case{"blocked/file.txt", "blocked"}, Case{"taken", "taken"}}) {
        // The failing file sits in the middle: the one before it must stay written and the one
        // after it must not appear.
        const std::vector<GeneratedFile> files = {{"first.txt", {'1'}}, {c.path, {'2'}}, {"never.txt", {'3'}}};
        std::string error;
        EXPECT_FALSE(WriteGeneratedFiles(m_root.string(), files, error)) << c.path;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        EXPECT_EQ(Read(m_root / "first.txt"), std::vector<uint8_t>{'1'});
        EXPECT_FALSE(fs::exists(m_root / "never.txt")) << c.path;
        for (const std::string& entry : Tree())
            EXPECT_EQ(entry.find(".partial"), std::string::npos) << entry;
    }
    EXPECT_EQ(Read(m_root / "blocked"), std::vector<uint8_t>{'x'});
    EXPECT_TRUE(fs::is_directory(m_root / "taken" / "inside"));
}

} // namespace
