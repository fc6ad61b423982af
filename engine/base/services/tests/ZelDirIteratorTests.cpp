/*
 * Builds small folder trees in a temporary folder and checks what the directory iterator reports
 * for them. List walks a folder from Open until IsValid turns false and returns the sorted paths,
 * which the tests compare with the names they created.
 */
#include "io/ZelDirIterator.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ZelDirIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created here and not in a constructor, so that a failure can stop the test through the
        // ASSERT below before its body runs.
        m_temp.emplace("diriter");
        ASSERT_FALSE(m_temp->Path().empty());
        m_root = m_temp->Path();
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::vector<std::string> List(const std::string& folder)
    {
        Zel::DirIterator it;
        EXPECT_EQ(it.Open(CXString(folder.c_str())), CXResultOK);
        std::vector<std::string> paths;
        // Open already stands on the first entry, so the loop tests before it calls Next; starting
        // with Next would lose an entry.
        for (; it.IsValid(); it.Next())
            paths.emplace_back(it.GetPath().View());
        // The system lists entries in no fixed order, so they are sorted before they are compared.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    std::optional<vosktest::TempFolder> m_temp;
    std::string m_root;
};

TEST_F(ZelDirIteratorTest, ListsFilesAndFoldersWithFullPaths)
{
    fs::create_directories(m_root + "/data/sub");
    std::ofstream(m_root + "/data/a.txt") << "a";
    std::ofstream(m_root + "/data/.hidden") << "h";
    EXPECT_EQ(List(m_root + "/data"),
              (std::vector<std::string>{m_root + "/data/.hidden", m_root + "/data/a.txt", m_root + "/data/sub"}));
    // A trailing slash must not put a double slash into the paths.
    EXPECT_EQ(List(m_root + "/data/"), List(m_root + "/data"));
}

TEST_F(ZelDirIteratorTest, EmptyMissingAndClosed)
{
    fs::create_directories(m_root + "/empty");
    Zel::DirIterator it;
    EXPECT_EQ(it.Open(CXString((m_root + "/empty").c_str())), CXResultOK);
    // An empty folder opens with success but has no current entry, so the result of Open alone
    // does not allow use of the path.
    EXPECT_FALSE(it.IsValid());
    EXPECT_TRUE(it.GetPath().IsEmpty());

    EXPECT_EQ(it.Open(CXString((m_root + "/missing").c_str())), CXResultNotFound);
    EXPECT_FALSE(it.IsValid());
    std::ofstream(m_root + "/file") << "f";
    // A plain file gives the same answer as a missing folder.
    EXPECT_EQ(it.Open(CXString((m_root + "/file").c_str())), CXResultNotFound);

    fs::create_directories(m_root + "/one");
    std::ofstream(m_root + "/one/x") << "x";
    ASSERT_EQ(it.Open(CXString((m_root + "/one").c_str())), CXResultOK);
    ASSERT_TRUE(it.IsValid());
    EXPECT_STREQ(it.GetName().Text(), "x");
    it.Close();
    EXPECT_FALSE(it.IsValid());
    EXPECT_TRUE(it.GetPath().IsEmpty());
}

TEST_F(ZelDirIteratorTest, StoredFolderNameFindsTheFolderOnDisk)
{
    fs::create_directories(m_root + "/Scripts");
    std::ofstream(m_root + "/Scripts/Main.gs") << "s";
    // The request uses a backslash and lower case, while the returned path carries the spelling
    // found on disk.
    EXPECT_EQ(List(m_root + "\\scripts"), std::vector<std::string>{m_root + "/Scripts/Main.gs"});
}

} // namespace
