/*
 * Checks copying a box of terrain into a byte buffer and pasting it elsewhere, turned, relative to
 * the target's height, across section borders and into sections not yet loaded. Most tests build a
 * World of two adjacent sections, take the buffer from CopyOfSource and compare the pasted
 * vertices with SourceHeight. The ground handles heights, textures and water itself, while track
 * and objects pass through the host as opaque blocks. Undo and damaged buffers are judged by
 * comparing a section's saved bytes before and after.
 */
#include "TerrainTestSupport.h"

#include "ground/GroundEditing.h"
#include "sections/GroundSectionClassic.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const KUID kGrass(321, 45, 0);

// Stands in for the track and objects lists: writes marked blocks and keeps what it is handed.
class BlockHost : public GroundWorkerHost
{
public:
    std::string track = "TRACK";
    std::string objects = "OBJ";
    std::string trackRead;
    uint32_t trackLength = 0;
    // Starts at -1 so that a paste with rotation 0 can be told from no call at all.
    int32_t trackRotation = -1;
    uint8_t trackOption = 0;
    std::string objectsRead;
    WorldBox objectsTarget;

    void WriteTrackCopyBlock(const WorldBox&, CXStream& stream, uint8_t) override
    {
        // The host writes bare bytes; the length in front of them comes from the ground, which
        // needs it to step over the block.
        stream.Write(track.data(), track.size());
    }
    void ApplyTrackCopyBlock(CXStream& stream, uint32_t length, const WorldBox&, int32_t rotation, uint8_t option,
                             GroundUndoHistory*) override
    {
        // Reads less than the block holds: the ground still finds the objects block.
        char b[2] = {};
        stream.ReadBytes(b, 2);
        trackRead.assign(b, 2);
        trackLength = length;
        trackRotation = rotation;
        trackOption = option;
    }
    void WriteObjectsCopyBlock(const WorldBox&, CXStream& stream, uint8_t) override
    {
        // No length goes before this block, because it is the last thing in the buffer.
        stream.Write(objects.data(), objects.size());
    }
    void ApplyObjectsCopyBlock(CXStream& stream, const WorldBox& target, int32_t, uint8_t, GroundUndoHistory*) override
    {
        char b[3] = {};
        stream.ReadBytes(b, 3);
        objectsRead.assign(b, 3);
        objectsTarget = target;
    }
};

// Two neighbouring classic sections and their host. The host must stay declared before the ground:
// members are built in order, and the ground takes a reference to it.
struct World
{
    BlockHost host;
    Ground ground{host};
    GSECTION* west = nullptr; // cell (0, 0)
    GSECTION* east = nullptr; // cell (1, 0)

    explicit World(bool load = true)
    {
        west = ground.AddSection(PackedCellKey(0, 0), GSECTION::kTagClassic);
        east = ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
        if (load) {
            west->LoadNow();
            east->LoadNow();
        }
    }
    float Height(GSECTION* s, float x, float y) { return s->GetVertexAccessor(x, y)->GetHeight(); }
    std::vector<uint8_t> Record(GSECTION* s)
    {
        CXStreamDynamicBuffer out;
        // The record offset is put back after saving, so taking a snapshot does not change where
        // the section believes its record lies.
        const int64_t keep = s->RecordOffset();
        EXPECT_TRUE(s->SaveSection(out));
        s->SetRecordOffset(keep);
        return StreamBytes(out);
    }
};

// The copied box: (0; 100..140, 100..130), heights 5 + dx + 5 dy / 10, grass
// at (120, 110) turned 2/16 at scale 3, water 9.5 m in the 20 m cell (5, 5).
float SourceHeight(float dx, float dy)
{
    // The slopes in x and y differ so that a paste turned the wrong way gives wrong heights.
    // Values run from 5 at the corner to 5 + 40 + 15 = 60 at (40, 30).
    return 5.0f + dx + dy * 0.5f;
}

// Lays out the source patch in the west section and returns its copy buffer. The patch has 5 * 4 =
// 20 vertices, 10 m apart.
std::vector<uint8_t> CopyOfSource(World& w)
{
    for (float dy = 0; dy <= 30; dy += 10)
        for (float dx = 0; dx <= 40; dx += 10)
            w.west->GetVertexAccessor(100 + dx, 100 + dy)->SetHeight(SourceHeight(dx, dy));
    // Vertices are 10 m apart, so a box 2 m wide around (120, 110) reaches that one vertex and
    // leaves its neighbours with the default texture.
    WorldCoordinate plo(0, 0, 119.0f, 109.0f, 0.0f);
    WorldCoordinate phi(0, 0, 121.0f, 111.0f, 0.0f);
    WorldBox paint;
    paint.InitSpanning(plo, phi);
    w.ground.PaintTexture(paint, kGrass, 2, 3, nullptr);
    w.ground.PaintTexture(paint, kGrass, 2, 3, nullptr);
    w.west->SetWaterHeight(5, 5, 9.5f);
    // The z range of -1 to 1 does not choose the vertices: heights up to 60 are copied too.
    WorldCoordinate lo(0, 0, 100.0f, 100.0f, -1.0f);
    WorldCoordinate hi(0, 0, 140.0f, 130.0f, 1.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    CXStreamDynamicBuffer out;
    w.ground.CopyRegion(box, out, 6);
    return StreamBytes(out);
}

// Reads a value out of the buffer by copying its bytes, because fields such as the float at offset
// 29 are not aligned for a direct read. The caller must keep offset + sizeof(T) within the buffer.
template <class T> T At(const std::vector<uint8_t>& b, size_t offset)
{
    T v{};
    std::memcpy(&v, b.data() + offset, sizeof(T));
    return v;
}

TEST(GroundCopyPasteTest, TheBufferStartsWithTheCornerSizeMinimumAndVertexCount)
{
    World w;
    const std::vector<uint8_t> b = CopyOfSource(w);
    // The header takes 28 bytes: two 16-bit cell numbers, five floats and a 32-bit count.
    ASSERT_GT(b.size(), 28u);
    EXPECT_EQ(At<int16_t>(b, 0), 0);
    EXPECT_EQ(At<int16_t>(b, 2), 0);
    EXPECT_EQ(At<float>(b, 4), 100.0f);
    EXPECT_EQ(At<float>(b, 8), 100.0f);
    EXPECT_EQ(At<float>(b, 12), 40.0f);
    EXPECT_EQ(At<float>(b, 16), 30.0f);
    EXPECT_EQ(At<float>(b, 20), 5.0f); // the lowest copied height
    EXPECT_EQ(At<uint32_t>(b, 24), 20u);
    // First record (100, 100): present, position, height, water 9.5, one layer.
    EXPECT_EQ(b[28], 1);
    EXPECT_EQ(At<float>(b, 29), 100.0f);
    EXPECT_EQ(At<float>(b, 33), 100.0f);
    EXPECT_EQ(At<float>(b, 37), 5.0f);
    EXPECT_EQ(b[41], 1);
    EXPECT_EQ(At<float>(b, 42), 9.5f);
    EXPECT_EQ(b[46], 1);
    // The track block's length, its bytes, then the objects block.
    const std::string tail(b.end() - 12, b.end());
    // The last 12 bytes are the 4-byte length, the five letters of TRACK and the three of OBJ.
    EXPECT_EQ(At<uint32_t>(b, b.size() - 12), 5u);
    EXPECT_EQ(tail.substr(4), "TRACKOBJ");
}

TEST(GroundCopyPasteTest, PasteReproducesHeightsAndTexturesTurnedByEachRotation)
{
    struct Case
    {
        int32_t rotation;
        float sx, sy;            // the pasted box's extent
        float grassX, grassY;    // where the grass vertex lands, from the box corner
    };
    // Odd rotations swap the extents. The grass sits at (20, 10) in the source; rotation 1 takes
    // (dx, dy) to (dy, 40 - dx) = (10, 20), rotation 2 to (40 - dx, 30 - dy) = (20, 20), and
    // rotation 3 to (30 - dy, dx) = (20, 20).
    const Case cases[] = {
        {0, 40, 30, 20, 10},
        {1, 30, 40, 10, 20},
        {2, 40, 30, 20, 20},
        {3, 30, 40, 20, 20},
    };
    for (const Case& c : cases) {
        World w;
        const std::vector<uint8_t> buffer = CopyOfSource(w);
        auto in = StreamOf(buffer);
        // x = 1000 in cell 0 is 280 in cell 1, so the target also has to be normalised into the
        // east section.
        const WorldCoordinate target(0, 0, 1000.0f, 520.0f, 0.0f);
        WorldBox expected;
        ASSERT_TRUE(w.ground.GetPasteBox(target, *in, c.rotation, expected));
        // Centred on (1; 280, 520) and snapped down: the corner is (1; 260, 500).
        EXPECT_EQ(expected.cellX, 1);
        EXPECT_EQ(expected.minX, 260.0f);
        EXPECT_EQ(expected.minY, 500.0f);
        EXPECT_EQ(expected.maxX, 260.0f + c.sx);
        EXPECT_EQ(expected.maxY, 500.0f + c.sy);
        WorldBox changed;
        // The same stream goes to GetPasteBox and then here, so working out the box must not use
        // up the buffer.
        ASSERT_TRUE(w.ground.PasteRegion(changed, target, *in, Ground::kPasteHeights | Ground::kPasteTextures,
                                         c.rotation, 0, nullptr));
        EXPECT_EQ(changed.minX, expected.minX);
        EXPECT_EQ(changed.maxY, expected.maxY);
        for (float ny = 0; ny <= c.sy; ny += 10) {
            for (float nx = 0; nx <= c.sx; nx += 10) {
                // Works backwards from a pasted vertex to its source. With rotation 1 the corner
                // (0, 0) comes from (40, 0) and must be 5 + 40 = 45 high.
                float dx = nx;
                float dy = ny;
                if (c.rotation == 1) {
                    dy = nx;
                    dx = 40 - ny;
                } else if (c.rotation == 2) {
                    dx = 40 - nx;
                    dy = 30 - ny;
                } else if (c.rotation == 3) {
                    dx = ny;
                    dy = 30 - nx;
                }
                EXPECT_EQ(w.Height(w.east, 260 + nx, 500 + ny), SourceHeight(dx, dy))
                    << "rotation " << c.rotation << " at " << nx << ", " << ny;
            }
        }
        // One vertex step outside the box on the west and east sides must stay untouched.
        EXPECT_EQ(w.Height(w.east, 250, 500), 0.0f);
        EXPECT_EQ(w.Height(w.east, 270 + c.sx, 500), 0.0f);
        KUID picked;
        int32_t rotation = -1;
        int32_t scale = -1;
        ASSERT_TRUE(w.ground.PickTexture(WorldCoordinate(1, 0, 260 + c.grassX, 500 + c.grassY, 0.0f), picked,
                                         rotation, scale));
        EXPECT_EQ(picked, kGrass) << c.rotation;
        // Texture rotation counts in sixteenths of a turn, so each quarter turn adds 4: from 2,
        // rotation 3 gives 14. The scale does not change.
        EXPECT_EQ(rotation, (2 + 4 * c.rotation) & 15);
        EXPECT_EQ(scale, 3);
        // The vertices beside it had only the default texture.
        ASSERT_TRUE(w.ground.PickTexture(WorldCoordinate(1, 0, 260, 500, 0.0f), picked, rotation, scale));
        EXPECT_EQ(picked, GSECTION::kDefaultTexture);
        if (c.rotation == 0) {
            float water = 0.0f;
            // The copied water covers 100 to 120 in x and y. Moved to the corner (260, 500) it
            // covers 260 to 280 and 500 to 520, which is cell (13, 25) of 20 m cells.
            ASSERT_TRUE(w.east->GetWaterHeight(13, 25, water));
            EXPECT_EQ(water, 9.5f);
            EXPECT_FALSE(w.east->GetWaterHeight(14, 25, water));
        }
    }
}

TEST(GroundCopyPasteTest, RelativeHeightsSitOnTheTargetAndUndoPutsTheSectionBack)
{
    World w;
    const std::vector<uint8_t> buffer = CopyOfSource(w);
    for (float y = 500; y <= 530; y += 10)
        for (float x = 260; x <= 300; x += 10)
            w.east->GetVertexAccessor(x, y)->SetHeight(7.0f);
    w.east->SetWaterHeight(14, 25, 1.0f); // no copied water lands here: it goes
    // Taken after the heights and the water are set up, so undo has to restore both, including the
    // water that the paste removes.
    const std::vector<uint8_t> before = w.Record(w.east);
    GroundUndoBuffer undo(w.ground);
    auto in = StreamOf(buffer);
    WorldBox changed;
    ASSERT_TRUE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *in,
                                     Ground::kPasteHeights | Ground::kPasteRelative, 0, 0, &undo));
    EXPECT_FALSE(changed.IsEmpty());
    for (float dy = 0; dy <= 30; dy += 10)
        for (float dx = 0; dx <= 40; dx += 10)
            EXPECT_EQ(w.Height(w.east, 260 + dx, 500 + dy), 7.0f + SourceHeight(dx, dy) - 5.0f) << dx << ", " << dy;
    float water = 0.0f;
    ASSERT_TRUE(w.east->GetWaterHeight(13, 25, water));
    EXPECT_EQ(water, 7.0f + 9.5f - 5.0f);
    EXPECT_FALSE(w.east->GetWaterHeight(14, 25, water));
    // Textures were not asked for.
    EXPECT_EQ(w.east->GetVertexAccessor(280, 510)->GetLayerCount(), 1);

    // The whole paste is one step. Undoing takes it off the history, which is why the count is 0
    // at the end.
    EXPECT_EQ(undo.StepCount(), 1u);
    ASSERT_TRUE(undo.UndoLastStep());
    EXPECT_EQ(w.Record(w.east), before);

    // A paste that changes nothing reports an empty box and leaves no step.
    auto again = StreamOf(buffer);
    // With no paste flags the call still succeeds, but it must empty the box left in changed by
    // the first paste.
    ASSERT_TRUE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *again, 0, 0, 0, &undo));
    EXPECT_TRUE(changed.IsEmpty());
    EXPECT_EQ(undo.StepCount(), 0u);
}

TEST(GroundCopyPasteTest, WaterAtASectionBorderIsCopiedFromTheSectionThatHoldsIt)
{
    World w;
    // East cell (0, 5): east x 0..20 = west x 720..740, y 100..120.
    w.east->SetWaterHeight(0, 5, 3.0f);
    // The two water cells meet at the section border and differ in height, so water read from the
    // wrong section would show.
    w.west->SetWaterHeight(35, 5, 8.0f); // west x 700..720
    WorldCoordinate lo(0, 0, 700.0f, 100.0f, -1.0f);
    WorldCoordinate hi(0, 0, 740.0f, 110.0f, 1.0f);
    WorldBox box;
    box.InitSpanning(lo, hi);
    CXStreamDynamicBuffer out;
    w.ground.CopyRegion(box, out, 0);
    // Ten vertices, the border column once.
    EXPECT_EQ(At<uint32_t>(StreamBytes(out), 24), 10u);
    auto in = StreamOf(StreamBytes(out));
    WorldBox changed;
    // Onto east (300..340, 500..510): east cells 15, 16 and 17 of row 25.
    ASSERT_TRUE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 320.0f, 505.0f, 0.0f), *in, Ground::kPasteHeights,
                                     0, 0, nullptr));
    struct Case
    {
        int ix;
        bool has;
        float height;
    };
    // The paste moves west x = 700 to east x = 300. Water from 700 to 720 lands in cell 15 and
    // water from 720 to 740 in cell 16; cell 17 starts at 340, where the copied box ends.
    const Case cases[] = {{15, true, 8.0f}, {16, true, 3.0f}, {17, false, 0.0f}};
    for (const Case& c : cases) {
        float h = 0.0f;
        EXPECT_EQ(w.east->GetWaterHeight(c.ix, 25, h), c.has) << c.ix;
        if (c.has) {
            EXPECT_EQ(h, c.height) << c.ix;
        }
    }
}

TEST(GroundCopyPasteTest, APasteLoadsTheUnloadedSectionsUnderIt)
{
    World source;
    const std::vector<uint8_t> buffer = CopyOfSource(source);
    // A route whose sections are still in its file.
    World saved;
    CXStreamDynamicBuffer file;
    ASSERT_TRUE(saved.ground.Save(file));
    BlockHost host;
    Ground lazy(host);
    ASSERT_EQ(lazy.Load(StreamOf(StreamBytes(file)), false), GroundLoadStatus::Loaded);
    // Proves that the sections are still unread, so the paste itself must load the one it writes
    // to.
    EXPECT_EQ(lazy.LoadedSetSize(), 0u);
    auto in = StreamOf(buffer);
    WorldBox changed;
    ASSERT_TRUE(lazy.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *in, Ground::kPasteHeights, 0,
                                 0, nullptr));
    GSECTION* east = lazy.FindSection(WorldCoordinate(1, 0, 0.0f, 0.0f, 0.0f), false);
    ASSERT_NE(east, nullptr);
    // A section loaded on demand must also be marked as modified by the paste.
    EXPECT_TRUE(east->IsModified());
    // (300, 530) is the far corner of the patch, 5 + 40 + 15 = 60. The height query below falls on
    // (10, 10), 5 + 10 + 5 = 20.
    EXPECT_EQ(east->GetVertexAccessor(300, 530)->GetHeight(), SourceHeight(40, 30));
    EXPECT_EQ(lazy.GetHeightAt(WorldCoordinate(1, 0, 270.0f, 510.0f, 0.0f)), SourceHeight(10, 10));
}

TEST(GroundCopyPasteTest, TrackAndObjectsBlocksGoToTheHostAndAreSkippedWhenNotAsked)
{
    World w;
    const std::vector<uint8_t> buffer = CopyOfSource(w);
    auto in = StreamOf(buffer);
    WorldBox changed;
    ASSERT_TRUE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *in,
                                     Ground::kPasteTrack | Ground::kPasteObjects, 3, 6, nullptr));
    EXPECT_EQ(w.host.trackRead, "TR");
    EXPECT_EQ(w.host.trackLength, 5u);
    EXPECT_EQ(w.host.trackRotation, 3);
    EXPECT_EQ(w.host.trackOption, 6);
    // The host took only two of the five track bytes. Reading OBJ here shows that the ground moves
    // on by the block's length, not by what the host consumed.
    EXPECT_EQ(w.host.objectsRead, "OBJ");
    EXPECT_EQ(w.host.objectsTarget.minX, 260.0f);

    BlockHost other;
    Ground ground(other);
    auto again = StreamOf(buffer);
    // This ground has no sections, yet the objects still reach the host. The track block is
    // skipped without a call, so its length stays 0.
    ASSERT_TRUE(ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *again,
                                   Ground::kPasteObjects, 0, 0, nullptr));
    EXPECT_EQ(other.trackLength, 0u);
    EXPECT_EQ(other.objectsRead, "OBJ");
}

TEST(GroundCopyPasteTest, DamagedBuffersAreRefusedBeforeTheGroundChanges)
{
    World w;
    // With both blocks empty the buffer ends in the track length, which lets a case below reach
    // that field at size - 4.
    w.host.track.clear();
    w.host.objects.clear();
    const std::vector<uint8_t> good = CopyOfSource(w);
    // Each damaged buffer is the good one with one field overwritten, so the expected reason can
    // come only from that field.
    auto patch = [&](size_t offset, const void* value, size_t n) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offset, value, n);
        return b;
    };
    const uint32_t huge = 0xFFFFFFFFu;
    const uint8_t seven = 7;
    const uint8_t four = 4;
    const float nan = NAN;
    const float two = 2.0f;
    const float negative = -40.0f;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Bytes 12, 24 and 28 are the box's width, the vertex count and the first record's flag; 37,
    // 46 and 55 are that record's height, layer count and first weight. The count of 0xFFFFFFFF
    // has to be refused against the buffer's size.
    const Case cases[] = {
        {"empty", {}, "the header is cut short"},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 10), "the header is cut short"},
        {"records cut", std::vector<uint8_t>(good.begin(), good.begin() + 60), "cut short"},
        {"count", patch(24, &huge, 4), "the vertex count is larger than the buffer"},
        {"present flag", patch(28, &seven, 1), "bad present flag"},
        {"NaN height", patch(37, &nan, 4), "out of range"},
        {"negative size", patch(12, &negative, 4), "out of range"},
        {"layer count", patch(46, &four, 1), "more than three layers"},
        {"weight", patch(55, &two, 4), "weight, rotation or scale out of range"},
        {"track length", patch(good.size() - 4, &huge, 4), "the track block runs past the end"},
    };
    const std::vector<uint8_t> before = w.Record(w.east);
    for (const Case& c : cases) {
        GroundUndoBuffer undo(w.ground);
        LogCapture log;
        auto in = StreamOf(c.bytes);
        WorldBox changed;
        EXPECT_FALSE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *in,
                                          Ground::kPasteHeights | Ground::kPasteTextures | Ground::kPasteTrack |
                                              Ground::kPasteObjects,
                                          0, 0, &undo))
            << c.what;
        EXPECT_EQ(log.Count("Ground::PasteRegion> Copy buffer refused"), 1u) << c.what;
        EXPECT_EQ(log.Count(c.reason), 1u) << c.what;
        EXPECT_TRUE(changed.IsEmpty()) << c.what;
        EXPECT_EQ(undo.StepCount(), 0u) << c.what;
        // Some of the damage lies behind valid data, such as the track length after all twenty
        // vertices. The section must still be unchanged, so the whole buffer has to be checked
        // before the first write.
        EXPECT_EQ(w.Record(w.east), before) << c.what;
    }
    // The good buffer itself pastes.
    auto in = StreamOf(good);
    WorldBox changed;
    EXPECT_TRUE(w.ground.PasteRegion(changed, WorldCoordinate(1, 0, 280.0f, 520.0f, 0.0f), *in,
                                     Ground::kPasteHeights, 0, 0, nullptr));
    // The control case: without damage the same paste does change the section, so the refusals
    // above are not caused by the target or the flags.
    EXPECT_NE(w.Record(w.east), before);
}

} // namespace
