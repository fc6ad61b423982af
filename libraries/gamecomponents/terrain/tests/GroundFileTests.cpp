/*
 * Checks that a ground saved to a file reads back unchanged, that files of older versions still
 * load, and that a refused or damaged file is left as it was. Each test works in its own temporary
 * folder and gets its file either from the ground's own save or from HandMade, which builds a
 * one-section file that can then be damaged at a known place. Opening reads the table but no
 * section; a section's record is read when a height is asked for or the ground is saved, so damage
 * inside a record shows only then.
 */
#include "TerrainTestSupport.h"

#include "files/HolvarAssetAccessor.h"
#include "sections/GroundSectionClassic.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "streams/CXStream.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a comparison with expected bytes fails
// without a separate check.
std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncating matters where a test writes over an earlier file: a leftover tail would upset later
// comparisons of whole files.
void WriteAll(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class GroundFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep tests that run at the same time apart. Removing the
        // folder first clears what an earlier run with the same id may have left.
        folder = fs::temp_directory_path() /
                 ("vosk-ground-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
        ASSERT_TRUE(accessor);
    }
    void TearDown() override { fs::remove_all(folder); }

    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    void SetHeight(Ground& g, int16_t cx, int16_t cy, float x, float y, float h)
    {
        GroundVertexAccessorRef v = g.GetVertexAccessorAt(WorldCoordinate(cx, cy, x, y, 0.0f));
        ASSERT_TRUE(v);
        v->SetHeight(h);
    }

    fs::path folder;
    CXAutoReference<HolvarAssetAccessor> accessor;
    GroundWorkerHost host;
    const CXString name{"mapfile.gnd"};
};

// InitEmpty supplies the section at cell (0, 0), which makes three with the two added here. The
// second save must equal the first byte for byte, so the order of loading, which differs between
// the two grounds, must not reach the file.
TEST_F(GroundFileTest, ASavedGroundReopensLazilyAndSavesToTheSameBytes)
{
    std::vector<uint8_t> first;
    {
        Ground ground(host);
        ground.InitEmpty();
        ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
        ground.AddSection(PackedCellKey(-3, 7), GSECTION::kTagClassic);
        SetHeight(ground, 0, 0, 100.0f, 200.0f, 11.5f);
        SetHeight(ground, -3, 7, 700.0f, 10.0f, -8.0f);
        GSECTION* s = ground.FindSection(WorldCoordinate(1, 0, 0, 0, 0), true);
        s->LoadNow();
        ASSERT_NE(s->SetWaterHeight(4, 5, 1.5f), nullptr);
        const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        ground.SetWater(KUID(400, 12, 3), colour);
        ground.SelectWater();
        ASSERT_TRUE(ground.SaveToFile(*accessor, name));
        EXPECT_FALSE(fs::exists(folder / "mapfile.tmp"));
        first = ReadAll(folder / "mapfile.gnd");
        ASSERT_GT(first.size(), 16u);
        EXPECT_EQ(std::string(first.begin(), first.begin() + 3), "GND");
        EXPECT_EQ(first[3], 14);
        // Lazy loads after the save read the new file.
        for (uint32_t i = 0; i < 3; ++i)
            ground.GetSectionByIndex(i)->Unload();
        EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 100.0f, 200.0f, 0.0f)), 11.5f);
    }
    Ground fresh(host);
    ASSERT_EQ(fresh.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    EXPECT_EQ(fresh.CountSections(), 3);
    EXPECT_EQ(fresh.LoadedSetSize(), 0u);
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(0, 0, 100.0f, 200.0f, 0.0f)), 11.5f);
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(-2, 7, 0.0f, 0.0f, 0.0f)), 0.0f); // no section there
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(-3, 7, 700.0f, 10.0f, 0.0f)), -8.0f);
    // The two height queries that met a section loaded it. The one at cell (-2, 7), where there is
    // none, added nothing.
    EXPECT_EQ(fresh.LoadedSetSize(), 2u);
    float h = 0.0f;
    // A water query does not load a section but a height query does, so the same question is
    // answered once GetHeightAt has run. Water cells are 20 m wide, which puts (85, 105) in cell
    // (4, 5).
    EXPECT_FALSE(fresh.GetWaterHeightAt(WorldCoordinate(1, 0, 85.0f, 105.0f, 0.0f), h)); // not loaded yet
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(1, 0, 0, 0, 0)), 0.0f);
    EXPECT_TRUE(fresh.GetWaterHeightAt(WorldCoordinate(1, 0, 85.0f, 105.0f, 0.0f), h));
    EXPECT_EQ(h, 1.5f);
    // That water is not installed: the one in use was saved.
    EXPECT_EQ(fresh.StoredWaterKUID(), Ground::kDefaultWater);
    EXPECT_EQ(fresh.ActiveWaterKUID(), Ground::kDefaultWater);
    float colour[4];
    fresh.GetWaterColour(colour);
    EXPECT_EQ(colour[2], 0.3f);
    ASSERT_TRUE(fresh.SaveToFile(*accessor, name));
    EXPECT_EQ(ReadAll(folder / "mapfile.gnd"), first);
}

// A hand-made file of one classic section at cell (2, -1): the table, the
// blocks of its version, then one record of that version.
std::vector<uint8_t> HandMade(int version, const KUID& texture)
{
    // The blocks present depend on the version, and so does the place of the record. For version
    // 14 it is 4 header bytes + 4 count + 20 table entry + 16 colour + 8 water = 52. Version 11
    // has no type tag but has the texture block: 4 + 4 + 16 + 16 + 8 + 16 = 64.
    ByteWriter w;
    w.U8('G').U8('N').U8('D').U8(uint8_t(version));
    w.I32(1);
    w.I32(2).I32(-1);
    if (version >= 12)
        w.I32(int32_t(GSECTION::kTagClassic));
    // The record's position is known only after the blocks have been written, so zeros hold the
    // place and the first four bytes are filled in below.
    const size_t offsetAt = w.bytes.size();
    w.I32(0).I32(0);
    if (version >= 11)
        w.F32(0.5f).F32(0.25f).F32(0.75f).F32(1.0f);
    uint32_t packed = 0;
    int32_t content = 0;
    if (version >= 9)
        w.I32(-1).I32(int32_t(0xFE000000u | 0x1FFFFFFu)); // null water
    if (version >= 6 && version <= 12) {
        w.I32(1).F32(3.0f);
        texture.GetPacked(packed, content);
        w.I32(content).I32(int32_t(packed));
    }
    const int32_t record = int32_t(w.bytes.size());
    std::memcpy(w.bytes.data() + offsetAt, &record, 4);
    // From version 13 the textures belong to the section's own record, with 250 slots of which
    // only the first is filled here. In versions 6 to 12 a single list stands ahead of the records
    // instead.
    if (version >= 13) {
        texture.GetPacked(packed, content);
        w.I32(250).F32(1.0f).I32(content).I32(int32_t(packed));
        for (int i = 1; i < 250; ++i)
            w.I32(0);
    }
    w.I32(1).I16(3).I16(4).F32(6.0f); // one water cell
    for (int i = 0; i < GroundSectionClassic::kVertexCount; ++i) {
        // The grid starts two vertices, 20 m, outside the section, so row 2, column 3 is y = 0, x
        // = (3 - 2) x 10 = 10. Only this vertex carries a height, and below version 12 three more
        // bytes follow it.
        if (i == 2 * GroundSectionClassic::kSide + 3) { // local (10, 0)
            w.U8(253).U8(0).U8(0).F32(42.0f);
            if (version < 12)
                w.U8(0).U8(0).U8(127);
        } else {
            w.U8(254).U8(0).U8(0);
        }
    }
    return w.bytes;
}

// Version 10 has no colour block, so its red of 0.2 comes from the ground itself and not from the
// file. Each file is also saved again, which must bring it to version 14 without losing the
// height.
TEST_F(GroundFileTest, OlderVersionsLoadWithTheirWaterColourAndTextures)
{
    const KUID texture(1234, 99, 1);
    const struct
    {
        int version;
        float red;
    } cases[] = {{11, 0.5f}, {12, 0.5f}, {13, 0.5f}, {10, 0.2f}};
    for (const auto& c : cases) {
        WriteAll(folder / "mapfile.gnd", HandMade(c.version, texture));
        Ground ground(host);
        ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded) << c.version;
        EXPECT_EQ(ground.FileVersion(), c.version);
        float colour[4];
        ground.GetWaterColour(colour);
        EXPECT_EQ(colour[0], c.red) << c.version;
        EXPECT_TRUE(ground.StoredWaterKUID().IsNull());
        EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(2, -1, 10.0f, 0.0f, 0.0f)), 42.0f) << c.version;
        GroundVertexAccessorRef v = ground.GetVertexAccessorAt(WorldCoordinate(2, -1, 300.0f, 300.0f, 0.0f));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->GetLayerTexture(0), texture) << c.version;
        v.reset();
        float h = 0;
        // This relies on the height query above having loaded the section. In 20 m cells, (65, 85)
        // is cell (3, 4), the one HandMade fills.
        EXPECT_TRUE(ground.GetWaterHeightAt(WorldCoordinate(2, -1, 65.0f, 85.0f, 0.0f), h)) << c.version;
        EXPECT_EQ(h, 6.0f);
        // Saved again it is a current file with the same terrain.
        ASSERT_TRUE(ground.SaveToFile(*accessor, name)) << c.version;
        EXPECT_EQ(ground.FileVersion(), 14);
        Ground again(host);
        ASSERT_EQ(again.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
        EXPECT_EQ(again.GetHeightAt(WorldCoordinate(2, -1, 10.0f, 0.0f, 0.0f)), 42.0f);
    }
}

// A ground whose load was refused must also refuse to save, or a partly read terrain would replace
// the user's file. InitEmpty ends that state, after which saving works again.
TEST_F(GroundFileTest, RejectedFilesCreateNoSectionsAndAreNeverSaved)
{
    std::vector<uint8_t> good = HandMade(14, KUID(1, 2, 0));
    std::vector<uint8_t> duplicate = [] {
        ByteWriter w;
        w.U8('G').U8('N').U8('D').U8(14).I32(2);
        w.I32(0).I32(0).I32(int32_t(GSECTION::kTagClassic)).I32(0).I32(0);
        w.I32(0).I32(0).I32(int32_t(GSECTION::kTagClassic)).I32(0).I32(0);
        w.F32(1).F32(1).F32(1).F32(1).I32(-1).I32(-1);
        return w.bytes;
    }();
    std::vector<uint8_t> v0 = good;
    v0[3] = 0;
    std::vector<uint8_t> v15 = good;
    v15[3] = 15;
    std::vector<uint8_t> tooMany = good;
    // Bytes 4 to 7 hold the section count. This value is 268435456, whose table could not fit in
    // the file.
    const int32_t huge = 0x10000000;
    std::memcpy(tooMany.data() + 4, &huge, 4);
    std::vector<uint8_t> farOffset = good;
    // The offset sits at byte 20: 4 for the header, 4 for the count, 8 for the cell and 4 for the
    // type tag. It is made to point 10 bytes past the end.
    const int32_t beyond = int32_t(good.size() + 10);
    std::memcpy(farOffset.data() + 4 + 4 + 12, &beyond, 4);
    std::vector<uint8_t> outOfDate = HandMade(5, KUID(1, 2, 0));
    // The last field is the number of sections left after the refusal. A bad version or count
    // stops the load before one is created, while the other cases fail with one section already in
    // place.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        GroundLoadStatus status;
        const char* line;
        int sections;
    } cases[] = {
        {"version 0", v0, GroundLoadStatus::Unsupported, "Ground::Load> Unsupported file format (version 0) for file", 0},
        {"version 15", v15, GroundLoadStatus::Unsupported, "Ground::Load> Unsupported file format (version 15) for file", 0},
        {"duplicate cell", duplicate, GroundLoadStatus::SectionRefused, "Ground::Load> Failed to create terrain section", 1},
        {"count", tooMany, GroundLoadStatus::Damaged, "Ground::Load> The section table (268435456 sections) runs past", 0},
        {"offset", farOffset, GroundLoadStatus::Damaged, "Ground::Load> Section (2, -1) names offsets", 1},
        {"version 5", outOfDate, GroundLoadStatus::OutOfDate, "Ground::Load> ground file out of date?", 1},
    };
    for (const auto& c : cases) {
        WriteAll(folder / "mapfile.gnd", c.bytes);
        Ground ground(host);
        LogCapture log;
        EXPECT_EQ(ground.OpenForLoad(*accessor, name), c.status) << c.what;
        EXPECT_EQ(log.Count(c.line), 1u) << c.what;
        EXPECT_EQ(ground.CountSections(), c.sections) << c.what;
        EXPECT_FALSE(ground.SaveToFile(*accessor, name)) << c.what;
        EXPECT_EQ(ReadAll(folder / "mapfile.gnd"), c.bytes) << c.what;
        EXPECT_FALSE(fs::exists(folder / "mapfile.tmp")) << c.what;
        // A ground started afresh may be saved again.
        ground.InitEmpty();
        EXPECT_TRUE(ground.SaveToFile(*accessor, name)) << c.what;
    }
}

// The cut takes 40 bytes from the vertices at the end, so the table is whole and opening succeeds.
// Saving has to load the section in order to write it, and that is where the damage stops it.
TEST_F(GroundFileTest, ASectionThatCannotLoadLeavesTheFileUnchanged)
{
    std::vector<uint8_t> bytes = HandMade(14, KUID(1, 2, 0));
    bytes.erase(bytes.end() - 40, bytes.end()); // the record is cut short
    WriteAll(folder / "mapfile.gnd", bytes);
    Ground ground(host);
    ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    LogCapture log;
    EXPECT_FALSE(ground.SaveToFile(*accessor, name));
    EXPECT_EQ(log.Count("Ground::Save> Unable to load section during save"), 1u);
    EXPECT_EQ(ReadAll(folder / "mapfile.gnd"), bytes);
    EXPECT_FALSE(fs::exists(folder / "mapfile.tmp"));
}

// A damaged record warns once: the queries after it do not read it again
// until another file is opened.
TEST_F(GroundFileTest, ADamagedSectionIsReadOnceUntilTheFileChanges)
{
    std::vector<uint8_t> bytes = HandMade(14, KUID(1, 2, 0));
    bytes.erase(bytes.end() - 40, bytes.end());
    WriteAll(folder / "mapfile.gnd", bytes);
    Ground ground(host);
    ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    size_t first = 0;
    {
        LogCapture log;
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(2, -1, 10.0f, 0.0f, 0.0f)), 0.0f);
        // Two hundred queries may give at most two lines, so the failure must be remembered. The
        // vertex asked for lies in the part of the record that is still there, yet it reads 0,
        // because a section that fails to load gives no heights at all.
        first = log.Lines().size();
        EXPECT_GE(first, 1u);
        EXPECT_LE(first, 2u);
    }
    // The whole file again: now it reads.
    WriteAll(folder / "mapfile.gnd", HandMade(14, KUID(1, 2, 0)));
    ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(2, -1, 10.0f, 0.0f, 0.0f)), 42.0f);
}

// With neither file present the open fails and creates no sections. With only the .tmp file, that
// one is read and a line is logged.
TEST_F(GroundFileTest, OpeningFallsBackToTheFileOfAnUnfinishedSave)
{
    {
        Ground none(host);
        LogCapture missing;
        EXPECT_EQ(none.OpenForLoad(*accessor, name), GroundLoadStatus::NotOpened);
        EXPECT_EQ(missing.Count("Ground::Load> Unable to open file '"), 1u);
        EXPECT_EQ(none.CountSections(), 0);
    }
    {
        Ground ground(host);
        ground.InitEmpty();
        SetHeight(ground, 0, 0, 50.0f, 50.0f, 3.0f);
        ASSERT_TRUE(ground.SaveToFile(*accessor, name));
    }
    // This leaves the folder as a save would if it stopped after writing the .tmp file but before
    // giving it its final name.
    fs::rename(folder / "mapfile.gnd", folder / "mapfile.tmp");
    Ground ground(host);
    LogCapture log;
    ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    EXPECT_EQ(log.Count("left by an unfinished save"), 1u);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 50.0f, 50.0f, 0.0f)), 3.0f);
    ASSERT_TRUE(ground.SaveToFile(*accessor, name));
    EXPECT_TRUE(fs::exists(folder / "mapfile.gnd"));
    EXPECT_FALSE(fs::exists(folder / "mapfile.tmp"));

}

// A load that fails during the suspension must not be remembered like a damaged record: once the
// file is resumed, the same query has to read the section and return 3.
TEST_F(GroundFileTest, ASuspendedFileIsResumedFromTheGivenAccessor)
{
    {
        Ground ground(host);
        ground.InitEmpty();
        SetHeight(ground, 0, 0, 50.0f, 50.0f, 3.0f);
        ASSERT_TRUE(ground.SaveToFile(*accessor, name));
    }
    Ground ground(host);
    ASSERT_EQ(ground.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    EXPECT_TRUE(ground.GetAssetAccessor());
    ASSERT_TRUE(ground.SuspendGroundFile());
    // The suspending thread's own loads find no file and stay unloaded.
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 50.0f, 50.0f, 0.0f)), 0.0f);
    EXPECT_TRUE(ground.IncompleteData());
    ground.ResumeGroundFile(accessor.Get());
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 50.0f, 50.0f, 0.0f)), 3.0f);
}

} // namespace

namespace {

// The type tag must survive the file, since a quad section reopened as a classic one would lose
// its finer vertices: (5, 5) is a vertex in the quad section, while the classic grid has one only
// every 10 m.
TEST_F(GroundFileTest, QuadAndClassicSectionsReopenAsTheirKinds)
{
    std::vector<uint8_t> first;
    {
        Ground ground(host);
        ground.InitEmpty();
        ASSERT_NE(ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagQuad), nullptr);
        SetHeight(ground, 1, 0, 5.0f, 5.0f, 3.5f);
        SetHeight(ground, 0, 0, 100.0f, 200.0f, 11.5f);
        ASSERT_TRUE(ground.SaveToFile(*accessor, name));
        first = ReadAll(folder / "mapfile.gnd");
    }
    Ground fresh(host);
    ASSERT_EQ(fresh.OpenForLoad(*accessor, name), GroundLoadStatus::Loaded);
    ASSERT_EQ(fresh.CountSections(), 2);
    GSECTION* quad = fresh.FindSection(WorldCoordinate(1, 0, 10.0f, 10.0f, 0.0f), true);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetTypeTag(), GSECTION::kTagQuad);
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(1, 0, 5.0f, 5.0f, 0.0f)), 3.5f);
    // Halfway between the vertex at x = 5 with 3.5 m and the one at x = 10 with 0, so the height
    // is 3.5 / 2 = 1.75.
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(1, 0, 7.5f, 5.0f, 0.0f)), 1.75f);
    EXPECT_EQ(fresh.GetHeightAt(WorldCoordinate(0, 0, 100.0f, 200.0f, 0.0f)), 11.5f);
    ASSERT_TRUE(fresh.SaveToFile(*accessor, name));
    EXPECT_EQ(ReadAll(folder / "mapfile.gnd"), first);
}

} // namespace
