/*
 * Checks that a ground's ten bookmarks and the editor camera survive a trip through the .bmk file,
 * that older and truncated files still load, and that the start position is found. A test names
 * the file with SetBookmarkFile before it saves or loads; hand-built byte sequences stand for
 * layouts the current save does not write. The start position comes from the first bookmark of the
 * session's file, then of the route's file, then from where the sections lie. Every test works in
 * a temporary folder of its own.
 */
#include "TerrainTestSupport.h"

#include "files/HolvarAssetAccessor.h"
#include "ground/GroundBookmarks.h"
#include "storage/HolvarAssetAccessorFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// An editor camera kept in memory. The placed flag tells a test whether a load moved the camera or
// merely read past its data.
class Camera : public GroundEditorCamera
{
public:
    void GetCamera(WorldCoordinate& p, float v[3]) override
    {
        p = position;
        for (int i = 0; i < 3; ++i)
            v[i] = values[i];
    }
    void PlaceCamera(const WorldCoordinate& p, const float v[3]) override
    {
        placed = true;
        position = p;
        for (int i = 0; i < 3; ++i)
            values[i] = v[i];
    }
    WorldCoordinate position;
    float values[3] = {0, 0, 0};
    bool placed = false;
};

class GroundBookmarkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep test processes that run side by side out of each
        // other's files. Whatever an interrupted run left under the same name is removed first.
        folder = fs::temp_directory_path() /
                 ("vosk-bmk-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // An ofstream does not create directories, so the folder for session files must exist
        // before a test writes into it.
        fs::create_directories(folder / "bookmarks");
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
        ASSERT_TRUE(accessor);
    }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const fs::path& p, const std::vector<uint8_t>& bytes)
    {
        // Truncation matters because tests write the same file several times, and a shorter
        // version must not keep the tail of a longer one.
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path folder;
    CXAutoReference<HolvarAssetAccessor> accessor;
    GroundWorkerHost host;
};

TEST_F(GroundBookmarkTest, TenBookmarksAndTheCameraRoundTripInThreeHundredThirtyBytes)
{
    Ground ground(host);
    ground.SetBookmarkFile(*accessor, CXString("mapfile.gnd"));
    // Only 0, 3, 6 and 9 are set, so the round trip also has to bring back the unset state of the
    // other six.
    for (int i = 0; i < Ground::kBookmarkCount; i += 3) {
        GroundBookmark b;
        b.position = WorldCoordinate(int16_t(i), int16_t(-i), 10.0f * float(i), 5.5f, -2.0f);
        b.values[0] = float(i);
        b.values[2] = 0.25f;
        b.set = true;
        ground.SetBookmark(i, b);
    }
    Camera camera;
    // x = 725 lies past the 720 m cell edge and the last argument leaves it so. Saving must turn
    // it into cell 2, x = 725 - 720 = 5.
    camera.position = WorldCoordinate(1, 2, 725.0f, 3.0f, 40.0f, false);
    camera.values[1] = 9.0f;
    ASSERT_TRUE(ground.SaveBookmarks(&camera));
    // A 40-byte header (version, two integers, two 16-bit cell numbers, six floats) and ten
    // records of 29 bytes (two cell numbers, six floats, a flag byte) make 40 + 290 = 330.
    EXPECT_EQ(fs::file_size(folder / "mapfile.bmk"), 330u);
    EXPECT_FALSE(ground.SaveBookmarks(nullptr));

    Ground other(host);
    // The name may come with or without its extension: mapfile and mapfile.gnd both lead to
    // mapfile.bmk.
    other.SetBookmarkFile(*accessor, CXString("mapfile"));
    Camera restored;
    ASSERT_TRUE(other.LoadBookmarks(&restored));
    EXPECT_TRUE(restored.placed);
    EXPECT_EQ(restored.position.cellX, 2); // normalised before writing
    EXPECT_EQ(restored.position.x, 5.0f);
    EXPECT_EQ(restored.values[1], 9.0f);
    for (int i = 0; i < Ground::kBookmarkCount; ++i) {
        const GroundBookmark a = ground.GetBookmark(i);
        const GroundBookmark b = other.GetBookmark(i);
        EXPECT_EQ(a.set, b.set) << i;
        EXPECT_EQ(a.position.cellX, b.position.cellX) << i;
        EXPECT_EQ(a.position.cellY, b.position.cellY) << i;
        EXPECT_EQ(a.position.x, b.position.x) << i;
        EXPECT_EQ(a.values[0], b.values[0]) << i;
        EXPECT_EQ(a.values[2], b.values[2]) << i;
    }
    // Clearing does more than unset the bookmarks: the next load on this ground fails, where the
    // same call succeeded before.
    other.ClearBookmarks();
    EXPECT_FALSE(other.GetBookmark(0).set);
    EXPECT_FALSE(other.LoadBookmarks(&restored));
}

TEST_F(GroundBookmarkTest, OlderLayoutsAreRead)
{
    // Version 7: the camera is read but not applied.
    ByteWriter v7;
    // Version 7 has the same sizes as version 8: 4 + 8 + 4 + 24 = 40 bytes of header, then records
    // of 29.
    v7.I32(7).I32(-1).I32(-1).I16(0).I16(0).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    for (int i = 0; i < 10; ++i)
        v7.I16(int16_t(i)).I16(1).F32(1.0f).F32(2.0f).F32(3.0f).F32(0).F32(0).F32(0).U8(i == 4);
    Write(folder / "mapfile.bmk", v7.bytes);
    Ground ground(host);
    ground.SetBookmarkFile(*accessor, CXString("mapfile.gnd"));
    Camera camera;
    ASSERT_TRUE(ground.LoadBookmarks(&camera));
    EXPECT_FALSE(camera.placed);
    EXPECT_TRUE(ground.GetBookmark(4).set);
    EXPECT_EQ(ground.GetBookmark(4).position.cellX, 4);
    EXPECT_FALSE(ground.GetBookmark(3).set);

    // No header: ten old records from the first byte.
    ByteWriter old;
    // An old record has 28 bytes: a 32-bit flag and six floats, with no cell numbers. Bookmark 5
    // therefore starts at byte 140 and its x, 105, at 144. The first four bytes of the file are a
    // flag, not a version.
    for (int i = 0; i < 10; ++i)
        old.I32(i == 0 ? 1 : 0).F32(100.0f + float(i)).F32(7.0f).F32(8.0f).F32(0).F32(0).F32(0);
    Write(folder / "mapfile.bmk", old.bytes);
    ASSERT_TRUE(ground.LoadBookmarks(&camera));
    EXPECT_TRUE(ground.GetBookmark(0).set);
    EXPECT_EQ(ground.GetBookmark(0).position.x, 100.0f);
    // Bookmark 5 is not set, yet its position is read all the same.
    EXPECT_EQ(ground.GetBookmark(5).position.x, 105.0f);
    EXPECT_FALSE(ground.GetBookmark(0).position.normalised);
}

TEST_F(GroundBookmarkTest, AFileCutShortReadsZerosPastItsEndAndBytesPastTheRecordsAreIgnored)
{
    ByteWriter whole;
    whole.I32(8).I32(-1).I32(-1).I16(3).I16(4).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6);
    // Each record differs in cell and x, so a reader that slips by a few bytes shows up in the
    // values.
    for (int i = 0; i < Ground::kBookmarkCount; ++i)
        whole.I16(int16_t(i)).I16(-1).F32(10.0f + float(i)).F32(2.0f).F32(3.0f).F32(0).F32(0).F32(0.5f).U8(1);
    ASSERT_EQ(whole.bytes.size(), 330u);
    Ground ground(host);
    ground.SetBookmarkFile(*accessor, CXString("mapfile"));

    struct Case
    {
        size_t keep;  // bytes of the whole file kept
        size_t extra; // junk bytes after them
        int set;      // bookmarks read as set
        float thirdX; // bookmark 2's x
    };
    // Bookmark 2 starts at 40 + 2 * 29 = 98, with its cell in bytes 98 to 101 and its x in 102 to
    // 105. Keeping 104 bytes leaves half of x, which reads as 0 and not as a mixture; keeping 126
    // loses only the flag at 126. Ten bytes still hold the version, so the load succeeds with
    // everything else zero.
    const Case cases[] = {
        {330, 0, 10, 12.0f},
        {330, 700, 10, 12.0f},
        {40 + 29 * 2 + 6, 0, 2, 0.0f}, // bookmark 2 ends inside its x
        {40 + 29 * 3 - 1, 0, 2, 12.0f}, // bookmark 2 ends before its flag
        {10, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(whole.bytes.begin(), whole.bytes.begin() + std::ptrdiff_t(c.keep));
        bytes.insert(bytes.end(), c.extra, uint8_t(0x7F));
        Write(folder / "mapfile.bmk", bytes);
        Camera camera;
        // The ground is reused, so a load must overwrite all ten bookmarks: the 104-byte file
        // follows one that set them all.
        ASSERT_TRUE(ground.LoadBookmarks(&camera)) << c.keep;
        int set = 0;
        for (int i = 0; i < Ground::kBookmarkCount; ++i)
            set += ground.GetBookmark(i).set ? 1 : 0;
        EXPECT_EQ(set, c.set) << c.keep;
        EXPECT_EQ(ground.GetBookmark(2).position.x, c.thirdX) << c.keep;
        EXPECT_EQ(ground.GetBookmark(2).position.cellX, c.keep > 40 + 29 * 2 ? 2 : 0) << c.keep;
        EXPECT_EQ(camera.position.cellY, c.keep >= 40 ? 4 : 0) << c.keep;

        GroundBookmark start;
        // ReadStartBookmark needs no ground and reads the first record alone. Its x fills bytes 44
        // to 47 and its flag is byte 68, hence the limits 48 and 69 below.
        ASSERT_TRUE(Ground::ReadStartBookmark(*accessor, CXString("mapfile.bmk"), start));
        EXPECT_EQ(start.set, c.keep >= 40 + 29) << c.keep;
        EXPECT_EQ(start.position.x, c.keep >= 40 + 8 ? 10.0f : 0.0f) << c.keep;
    }
}

TEST_F(GroundBookmarkTest, TheStartPositionFallsBackFromSessionToRouteToTheGround)
{
    Ground ground(host);
    // Empty ground, no files: cell (0, 0).
    ground.LoadStartPosition(*accessor, CXString("mapfile.gnd"), nullptr, KUID::Null());
    EXPECT_EQ(ground.StartPosition().cellX, 0);
    EXPECT_EQ(ground.StartPosition().x, 0.0f);

    // Sections at (10, 0) and (12, 0): the midpoint lies in cell 11, next to both.
    ground.AddSection(PackedCellKey(10, 0), GSECTION::kTagClassic);
    ground.AddSection(PackedCellKey(12, 0), GSECTION::kTagClassic);
    ground.LoadStartPosition(*accessor, CXString("mapfile.gnd"), nullptr, KUID::Null());
    // The section centres are 10 * 720 + 360 and 12 * 720 + 360; halfway is 11 * 720 + 360, the
    // middle of cell 11.
    EXPECT_EQ(ground.StartPosition().cellX, 11);
    EXPECT_NEAR(ground.StartPosition().x, 360.0f, 0.01f);

    // Far apart: the midpoint cell has no neighbour section; the nearest centre wins.
    Ground apart(host);
    apart.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
    apart.AddSection(PackedCellKey(10, 0), GSECTION::kTagClassic);
    apart.LoadStartPosition(*accessor, CXString("mapfile.gnd"), nullptr, KUID::Null());
    // The midpoint falls in cell 5, as far from cell 0 as from cell 10, so either section is a
    // right answer.
    EXPECT_TRUE(apart.StartPosition().cellX == 0 || apart.StartPosition().cellX == 10);
    EXPECT_EQ(apart.StartPosition().x, 360.0f);

    // A route file with a set first bookmark.
    ByteWriter route;
    // Version 6 lacks the two integers after the version, which makes its header 32 bytes. One
    // record is enough, because the missing nine read as unset.
    route.I32(6).I16(0).I16(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    route.I16(3).I16(4).F32(5.0f).F32(6.0f).F32(7.0f).F32(0).F32(0).F32(0).U8(1);
    Write(folder / "mapfile.bmk", route.bytes);
    apart.LoadStartPosition(*accessor, CXString("mapfile.gnd"), nullptr, KUID::Null());
    EXPECT_EQ(apart.StartPosition().cellX, 3);
    EXPECT_EQ(apart.StartPosition().x, 5.0f);

    // A session file wins over the route's.
    const KUID session(55, 66, 0);
    ByteWriter own;
    own.I32(8).I32(-1).I32(-1).I16(0).I16(0).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0);
    own.I16(-7).I16(1).F32(1.0f).F32(2.0f).F32(3.0f).F32(0).F32(0).F32(0).U8(1);
    // The session's file is named after its KUID and sits in the bookmarks folder. The route's
    // file from the step above still exists, so cell -7 can only come from this one.
    Write(folder / "bookmarks" / (std::string(session.ToSpacedText().Text()) + ".bmk"), own.bytes);
    apart.LoadStartPosition(*accessor, CXString("mapfile.gnd"), accessor.Get(), session);
    EXPECT_EQ(apart.StartPosition().cellX, -7);
}

} // namespace

namespace {

TEST_F(GroundBookmarkTest, ASaveWithAnEditorWritesTheBookmarksBesideTheGroundFile)
{
    Ground ground(host);
    ground.InitEmpty();
    GroundBookmark b;
    b.position = WorldCoordinate(0, 0, 50.0f, 60.0f, 1.0f);
    b.set = true;
    ground.SetBookmark(2, b);
    ASSERT_TRUE(ground.SaveToFile(*accessor, CXString("mapfile.gnd")));
    // The ground writes bookmarks along with itself only while an editor camera is attached.
    EXPECT_FALSE(fs::exists(folder / "mapfile.bmk")); // no editor
    Camera camera;
    ground.SetEditorCamera(&camera);
    ASSERT_TRUE(ground.SaveToFile(*accessor, CXString("mapfile.gnd")));
    EXPECT_EQ(fs::file_size(folder / "mapfile.bmk"), 330u);

    Ground fresh(host);
    ASSERT_EQ(fresh.OpenForLoad(*accessor, CXString("mapfile.gnd")), GroundLoadStatus::Loaded);
    fresh.SetBookmarkFile(*accessor, CXString("mapfile"));
    // Loading accepts a null camera and still fills the bookmarks, whereas SaveBookmarks returns
    // false for one.
    ASSERT_TRUE(fresh.LoadBookmarks(nullptr));
    EXPECT_TRUE(fresh.GetBookmark(2).set);
    EXPECT_EQ(fresh.GetBookmark(2).position.y, 60.0f);
    // The first bookmark is not set: the start is the middle of the one section.
    EXPECT_EQ(fresh.StartPosition().cellX, 0);
    EXPECT_NEAR(fresh.StartPosition().x, 360.0f, 0.01f);
}

} // namespace
