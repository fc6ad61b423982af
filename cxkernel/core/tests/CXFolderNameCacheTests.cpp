#include "paths/CXFileSystem.h"
#include "paths/CXFolderNameCache.h"
#include "paths/CXPath.h"
#include "streams/CXStreamFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

namespace foldernamecachetests {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file put in place as the asset writers do it: the sweep for a killed
// writer's leftovers, a fresh temporary beside the target, the replace.
bool WriteInPlace(const std::string& target, const std::string& text)
{
    const CXString path(target.c_str());
    CXFileSystem::RemoveStaleTemporaries(path, ".tmp", "");
    CXStreamFile out;
    if (!out.OpenFreshBeside(path, ".tmp", "", CXStreamFile::kModeWriteFreshExclusive))
        return false;
    const CXString temporary = out.Path();
    const bool written = out.Write(text.data(), uint32_t(text.size())) == text.size() && out.Close() == CXResultOK;
    return written && CXFileSystem::ReplaceWithBackup(path, temporary) == CXResultOK;
}

// How a path resolves on a thread with no scope: a fresh listing's answer.
std::string Fresh(const std::string& path)
{
    return std::async(std::launch::async, [&] { return CXPath::ToNative(path); }).get();
}

class CXFolderNameCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.Path().empty());
        m_root = m_folder.Path();
    }

    std::string P(const std::string& relative) const { return m_root + "/" + relative; }

    vosktest::TempFolder m_folder{"cxnames"};
    std::string m_root;
};

TEST_F(CXFolderNameCacheTest, ManyFilesWrittenInAScopeListTheirFolderOnce)
{
    struct Case
    {
        bool scope;
        const char* folder;
    };
    for (const Case& c : {Case{false, "plain"}, Case{true, "scoped"}}) {
        fs::create_directories(P(c.folder));
        const uint64_t before = CXFolderNameCache::ListingsMade();
        {
            CXSyncBatch syncs; // one sync, not 200: the listings are what is counted
            std::unique_ptr<CXFolderNameCache::Scope> scope;
            if (c.scope)
                scope = std::make_unique<CXFolderNameCache::Scope>();
            for (int i = 0; i < 200; ++i)
                ASSERT_TRUE(WriteInPlace(P(std::string(c.folder) + "/File" + std::to_string(i) + ".txt"),
                                         "file " + std::to_string(i)));
        }
        const uint64_t listings = CXFolderNameCache::ListingsMade() - before;
        if (c.scope)
            EXPECT_LE(listings, 2u) << c.folder;
        else
            EXPECT_GE(listings, 200u) << c.folder;
        size_t files = 0;
        for (const auto& entry : fs::directory_iterator(P(c.folder))) {
            const std::string name = entry.path().filename().string();
            ASSERT_EQ(name.rfind("File", 0), 0u) << name; // no temporaries left
            EXPECT_EQ(ReadFile(entry.path().string()), "file " + name.substr(4, name.size() - 8));
            ++files;
        }
        EXPECT_EQ(files, 200u) << c.folder;
    }
    EXPECT_FALSE(CXFolderNameCache::Active());
}

// Whatever the file layer does in a scope, a lookup there answers as a
// fresh listing would.
TEST_F(CXFolderNameCacheTest, LookupsInAScopeFollowWhatTheFileLayerDoes)
{
    fs::create_directories(P("asset"));
    WriteFile(P("asset/Readme.TXT"), "readme");
    const CXFolderNameCache::Scope scope;
    auto check = [&](const char* step, const std::string& path) {
        EXPECT_EQ(CXPath::ToNative(P(path)), Fresh(P(path))) << step << ": " << path;
    };
    check("existing", "asset/readme.txt");
    EXPECT_EQ(CXPath::ToNative(P("asset/README.txt")), P("asset/Readme.TXT"));

    ASSERT_TRUE(WriteInPlace(P("asset/New.txt"), "new"));
    check("written", "asset/NEW.TXT");
    EXPECT_EQ(CXPath::ToNative(P("asset/new.txt")), P("asset/New.txt"));

    CXStreamFile made;
    ASSERT_TRUE(made.Open(CXString(P("asset/Opened.im").c_str()), CXStreamFile::kModeWriteNew));
    made.Close();
    check("opened", "asset/opened.IM");

    ASSERT_EQ(CXFileSystem::Move(CXString(P("asset/Moved.txt").c_str()), CXString(P("asset/New.txt").c_str())),
              CXResultOK);
    check("moved away", "asset/new.txt");
    check("moved here", "asset/MOVED.txt");

    ASSERT_EQ(CXFileSystem::Delete(CXString(P("asset/Moved.txt").c_str())), CXResultOK);
    check("deleted", "asset/moved.txt");

    ASSERT_EQ(CXFileSystem::CreateDirectory(CXString(P("asset/Art").c_str())), CXResultOK);
    ASSERT_TRUE(WriteInPlace(P("asset/Art/Body.im"), "body"));
    check("in a new folder", "asset/art/body.IM");
    ASSERT_EQ(CXFileSystem::DeleteTree(CXString(P("asset/Art").c_str())), CXResultOK);
    ASSERT_EQ(CXFileSystem::CreateDirectory(CXString(P("asset/art").c_str())), CXResultOK);
    check("folder made again", "asset/ART/Body.im");
    EXPECT_EQ(CXPath::ToNative(P("asset/ART/Body.im")), P("asset/art/Body.im"));
}

TEST_F(CXFolderNameCacheTest, KilledWritersLeftoversAreSweptInAScopeToo)
{
    // 999999999 is above any process id the system hands out.
    WriteFile(P("a.txt.tmp999999999-3"), "left by a kill");
    WriteFile(P("a.txt.tmp999999999"), "left by a kill");
    WriteFile(P("a.txt.tmpx999999999"), "not a temporary");
    WriteFile(P("b.txt.tmp999999999-1"), "another file's");
    const CXFolderNameCache::Scope scope;
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(CXString(P("a.txt").c_str()), ".tmp", ""), 2u);
    EXPECT_FALSE(fs::exists(P("a.txt.tmp999999999-3")));
    EXPECT_FALSE(fs::exists(P("a.txt.tmp999999999")));
    EXPECT_TRUE(fs::exists(P("a.txt.tmpx999999999")));
    EXPECT_TRUE(fs::exists(P("b.txt.tmp999999999-1")));
    // What went is forgotten: the sweep finds nothing more.
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(CXString(P("a.txt").c_str()), ".tmp", ""), 0u);
    EXPECT_EQ(CXFileSystem::RemoveStaleTemporaries(CXString(P("b.txt").c_str()), ".tmp", ""), 1u);
}

TEST_F(CXFolderNameCacheTest, ASyncBatchPutsFilesInPlaceAndReportsWhatItCannotSync)
{
    fs::create_directories(P("batch"));
    {
        CXSyncBatch batch;
        EXPECT_EQ(CXSyncBatch::Current(), &batch);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(WriteInPlace(P("batch/f" + std::to_string(i)), std::to_string(i)));
        EXPECT_EQ(batch.Flush(), CXResultOK);
        EXPECT_EQ(ReadFile(P("batch/f7")), "7");
        // Nothing owed after a flush.
        EXPECT_EQ(batch.Flush(), CXResultOK);

        fs::create_directories(P("gone"));
        batch.Owe(P("gone"));
        fs::remove(P("gone"));
        EXPECT_NE(batch.Flush(), CXResultOK);
    }
    EXPECT_EQ(CXSyncBatch::Current(), nullptr);
}

} // namespace foldernamecachetests
