/*
 * Exercises a classic ground section, a grid of 76 by 76 vertices ten units apart, through its
 * vertices, shared borders, water cells, texture slots and file records. Tests either edit a
 * section and pass it through Save and LoadSectionFromStream, or build record bytes by hand with
 * ByteWriter and check what a load makes of them. The fixture's ground holds the sections by
 * packed cell key, and sections of adjoining cells share vertices. Tests that need independent
 * sections therefore place them in cells that don't touch. The number given to
 * LoadSectionFromStream is the record version: 14 for saved records, 4 for the legacy layout.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "vertices/GVERTEX.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

namespace {

// Fixes the section tag to the classic kind, so the tests below name only a cell.
class GroundSectionTest : public GroundSectionFixture
{
protected:
    // Hides the base helper of the same name, which has to be called with its qualifier to pass
    // the tag.
    GSECTION* Loaded(int16_t cx, int16_t cy) { return GroundSectionFixture::Loaded(cx, cy, GSECTION::kTagClassic); }
};

TEST_F(GroundSectionTest, ANewSectionIsFlatDefaultGroundAndModified)
{
    GSECTION* s = Loaded(0, 0);
    ASSERT_TRUE(s->IsLoaded());
    EXPECT_TRUE(s->IsModified());
    EXPECT_EQ(s->GetHeightAt(100.0f, 250.0f), 0.0f);
    KUID k;
    // Slot 0 is taken by the default texture once a section is loaded without a record. A section
    // that has only been added still has that slot free, which TextureSlotsAreFoundOrAdded relies
    // on.
    ASSERT_TRUE(s->GetSlotKUID(0, k));
    EXPECT_EQ(k, GSECTION::kDefaultTexture);
    EXPECT_EQ(ground.LoadedSetSize(), 1u);
}

// Every vertex, the two-vertex bands past the edges too: a new section's are
// blank default ground at their grid places, and a record read into a fresh
// section gives each its place there and the record's own data.
TEST_F(GroundSectionTest, EveryVertexOfANewOrReadSectionIsAtItsPlaceWithItsData)
{
    GSECTION* s = Loaded(0, 0);
    SetHeight(s, 30.0f, 40.0f, 7.25f);
    s->GetVertexAccessor(50.0f, 50.0f)->SetLayerTexture(1, KUID(1234, 55, 2));
    s->GetVertexAccessor(50.0f, 50.0f)->SetLayerWeight(1, 0.5f);
    auto in = StreamOf(Save(s));
    GSECTION* t = ground.AddSection(PackedCellKey(5, 5), GSECTION::kTagClassic);
    ASSERT_TRUE(t->LoadSectionFromStream(*in, 14));
    // Cells (0, 0), (5, 5) and (-7, 3) have no common border, so the edits made in the first
    // section can reach the other two only through the record.
    GSECTION* blank = Loaded(-7, 3);
    const float spacing = blank->GetVertexAccessor(0.0f, 0.0f)->GetSpacing();
    // The positions compared below are exact multiples of ten, so a different spacing must stop
    // the test here.
    ASSERT_EQ(spacing, 10.0f);
    int edited = 0;
    for (int row = 0; row < GroundSectionClassic::kSide; ++row) {
        for (int col = 0; col < GroundSectionClassic::kSide; ++col) {
            // Column and row 2 lie at coordinate 0. Index 0 is -20 and index 75 is 730, so the
            // loops take in the bands on all four sides.
            const float x = float(col - 2) * spacing, y = float(row - 2) * spacing;
            for (GSECTION* section : {blank, t}) {
                GroundVertexAccessorRef v = section->GetVertexAccessor(x, y);
                ASSERT_TRUE(v) << col << ", " << row;
                const WorldCoordinate at = v->GetPosition();
                ASSERT_EQ(v->GetSection(), section);
                // A band vertex is still reported in its own section's cell: column 0 gives x =
                // -20 there, not x = 700 in the cell to the west.
                ASSERT_EQ(at.cellX, section->CellX());
                ASSERT_EQ(at.cellY, section->CellY());
                ASSERT_EQ(at.x, x) << col << ", " << row;
                ASSERT_EQ(at.y, y) << col << ", " << row;
                // Only the section read from the record has edited vertices, the raised one at
                // (30, 40) and the two-layered one at (50, 50). They skip the blank checks and are
                // looked at after the loops.
                const bool mine = section == t && ((x == 30.0f && y == 40.0f) || (x == 50.0f && y == 50.0f));
                if (mine) {
                    ++edited;
                    continue;
                }
                float normal[3];
                v->GetNormal(normal);
                ASSERT_EQ(v->GetHeight(), 0.0f) << col << ", " << row;
                ASSERT_EQ(normal[0], 0.0f);
                ASSERT_EQ(normal[1], 0.0f);
                ASSERT_GT(normal[2], 0.99f);
                ASSERT_EQ(v->GetLayerCount(), 1) << col << ", " << row;
                ASSERT_EQ(v->GetLayerTexture(0), GSECTION::kDefaultTexture);
                ASSERT_EQ(v->GetLayerWeight(0), 1.0f);
                ASSERT_EQ(v->GetLayerRotation(0), 0.0f);
            }
        }
    }
    // Guards the skip above: were the two places never met, or met more often, the blank checks
    // would have covered the wrong vertices.
    EXPECT_EQ(edited, 2);
    EXPECT_EQ(t->GetHeightAt(30.0f, 40.0f), 7.25f);
    EXPECT_EQ(t->GetVertexAccessor(50.0f, 50.0f)->GetLayerTexture(1), KUID(1234, 55, 2));
}

// An unloaded section's block is kept for the next load: the section loaded
// after it, new or read from a record, is blank default ground at its own
// places, and none of its vertices is linked with the neighbour the block's
// old owner shared a border with.
TEST_F(GroundSectionTest, ASectionLoadedAfterAnotherIsUnloadedIsBlankAndLinkedWithNothing)
{
    // Taken from a section far from the cells used below, so the record itself holds nothing but
    // default ground.
    const std::vector<uint8_t> blankRecord = Save(Loaded(20, 20));
    for (const bool fromRecord : {false, true}) {
        SCOPED_TRACE(fromRecord ? "read from a record" : "new");
        // The second round works ten cells further north, clear of the sections the first round
        // left in the ground.
        const int16_t cy = fromRecord ? 10 : 0;
        GSECTION* a = Loaded(0, cy);
        GSECTION* b = Loaded(1, cy);
        // Raises whole columns, bands included, from y = -20 to 730. The column at 720 is shared
        // with b, the one at 300 belongs to a alone, so both kinds of leftover would show in the
        // next section.
        for (float y = -20.0f; y <= 730.0f; y += 10.0f) {
            SetHeight(a, 720.0f, y, 9.0f);
            SetHeight(a, 300.0f, y, 4.0f);
        }
        a->GetVertexAccessor(300.0f, 300.0f)->SetLayerTexture(1, KUID(1234, 55, 2));
        a->GetVertexAccessor(300.0f, 300.0f)->SetLayerWeight(1, 0.5f);
        // Proves that the two sections really were linked before one goes; without that the checks
        // after the loops would mean nothing.
        ASSERT_EQ(b->GetHeightAt(0.0f, 300.0f), 9.0f);
        a->Unload();
        ASSERT_FALSE(a->IsLoaded());
        GSECTION* c = nullptr;
        if (fromRecord) {
            // The section is only added here, so that reading the record is its first load.
            c = ground.AddSection(PackedCellKey(-7, int16_t(cy + 3)), GSECTION::kTagClassic);
            auto in = StreamOf(blankRecord);
            ASSERT_TRUE(c->LoadSectionFromStream(*in, 14));
        } else {
            c = Loaded(-7, int16_t(cy + 3));
        }
        ASSERT_TRUE(c->IsLoaded());
        const float spacing = 10.0f;
        for (int row = 0; row < GroundSectionClassic::kSide; ++row) {
            for (int col = 0; col < GroundSectionClassic::kSide; ++col) {
                const float x = float(col - 2) * spacing, y = float(row - 2) * spacing;
                GroundVertexAccessorRef v = c->GetVertexAccessor(x, y);
                ASSERT_TRUE(v) << col << ", " << row;
                ASSERT_EQ(v->GetSection(), c);
                ASSERT_EQ(v->GetPosition().x, x) << col << ", " << row;
                ASSERT_EQ(v->GetPosition().y, y) << col << ", " << row;
                float normal[3];
                v->GetNormal(normal);
                ASSERT_EQ(v->GetHeight(), 0.0f) << col << ", " << row;
                ASSERT_GT(normal[2], 0.99f);
                ASSERT_EQ(v->GetLayerCount(), 1) << col << ", " << row;
                ASSERT_EQ(v->GetLayerTexture(0), GSECTION::kDefaultTexture);
                ASSERT_EQ(v->GetLayerWeight(0), 1.0f);
                // Each is alone: an edit reaches no other section.
                v->SetHeight(float(col + row));
            }
        }
        // The height that b received through a outlives a's unloading. Had c kept the old link,
        // its vertex at column 74, row 32 would have written 106 here.
        EXPECT_EQ(b->GetHeightAt(0.0f, 300.0f), 9.0f);
        // This is the old owner's column at x = 710, which was never raised. A stale link would
        // have left c's column 73 value, 73 + 32 = 105, in it.
        EXPECT_EQ(b->GetHeightAt(-10.0f, 300.0f), 0.0f);
        // The place x = 720, y = 300 is column 72 + 2 and row 30 + 2, and the loop wrote their
        // sum.
        EXPECT_EQ(c->GetHeightAt(720.0f, 300.0f), float(74 + 32));
    }
}

// Sections side by side overlap by four columns: x = 700 to 730 of the western cell are x = -20 to
// 10 of the eastern one. An edit made from either side must be seen from both.
TEST_F(GroundSectionTest, AnEditOnTheSharedBorderChangesBothSections)
{
    GSECTION* a = Loaded(0, 0);
    GSECTION* b = Loaded(1, 0);
    // Vertex x = 720 of cell 0 is x = 0 of cell 1.
    SetHeight(a, 720.0f, 300.0f, 12.0f);
    EXPECT_EQ(b->GetHeightAt(0.0f, 300.0f), 12.0f);
    EXPECT_EQ(a->GetHeightAt(720.0f, 300.0f), 12.0f);
    // And back from the other side, on the band two vertices wide below cell 1.
    SetHeight(b, -10.0f, 300.0f, -5.0f);
    EXPECT_EQ(a->GetHeightAt(710.0f, 300.0f), -5.0f);
    // A vertex inside one section stays its own.
    SetHeight(a, 300.0f, 300.0f, 40.0f);
    EXPECT_EQ(b->GetHeightAt(300.0f - 720.0f, 300.0f), 0.0f);
    EXPECT_TRUE(b->IsModified());
}

TEST_F(GroundSectionTest, HeightsInterpolateBilinearlyAndExtrapolateOutside)
{
    GSECTION* s = Loaded(0, 0);
    SetHeight(s, 100.0f, 100.0f, 10.0f);
    SetHeight(s, 110.0f, 100.0f, 20.0f);
    SetHeight(s, 100.0f, 110.0f, 30.0f);
    SetHeight(s, 110.0f, 110.0f, 60.0f);
    SetHeight(s, -20.0f, 0.0f, 8.0f);
    SetHeight(s, -10.0f, 0.0f, 4.0f);
    // The corners around (100, 100) are 10, 20, 30 and 60. At (102.5, 102.5) both fractions are
    // 0.25, which gives 10 + 2.5 + 5 plus the cross term 0.0625 * (60 - 20 - 30 + 10) = 1.25, so
    // 18.75.
    const struct
    {
        float x, y, h;
    } cases[] = {
        {100.0f, 100.0f, 10.0f},
        {105.0f, 100.0f, 15.0f},
        {100.0f, 105.0f, 20.0f},
        // a = 15, b = 45 at x 105; at y 107.5: 15 + 30 * 0.75
        {105.0f, 107.5f, 37.5f},
        {102.5f, 102.5f, 10.0f + 2.5f + 5.0f + 0.25f * 0.25f * 20.0f},
        // x = -25: fx = -0.5, column 0, fraction -0.5 extrapolates: 8 + (4 - 8) * -0.5
        {-25.0f, 0.0f, 10.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(s->GetHeightAt(c.x, c.y), c.h) << c.x << ", " << c.y;
}

// The first record holds one vertex with no layers, a state that loading doesn't keep. The first
// reading therefore changes the size, and only from the second record on must saving and loading
// reproduce the same bytes.
TEST_F(GroundSectionTest, ARecordReadBackSavesToTheSameBytes)
{
    GSECTION* s = Loaded(0, 0);
    SetHeight(s, 30.0f, 40.0f, 7.25f);
    {
        GroundVertexAccessorRef a = s->GetVertexAccessor(50.0f, 50.0f);
        a->SetLayerTexture(1, KUID(1234, 55, 2));
        a->SetLayerWeight(1, 0.5f);
        a->SetLayerRotation(1, 0.25f);
    }
    {
        GroundVertexAccessorRef a = s->GetVertexAccessor(60.0f, 50.0f);
        a->RemoveLayer(0); // no layer left: the height must survive the file
        a->SetHeight(19.0f);
    }
    ASSERT_NE(s->SetWaterHeight(3, 4, 2.5f), nullptr);
    // Cell (35, 35) is the last one of the water grid, and a negative height is an ordinary value,
    // not a sign of missing water.
    ASSERT_NE(s->SetWaterHeight(35, 35, -1.0f), nullptr);
    const std::vector<uint8_t> first = Save(s);

    auto in = StreamOf(first);
    GSECTION* t = ground.AddSection(PackedCellKey(5, 5), GSECTION::kTagClassic);
    ASSERT_TRUE(t->LoadSectionFromStream(*in, 14));
    EXPECT_EQ(t->GetHeightAt(30.0f, 40.0f), 7.25f);
    EXPECT_EQ(t->GetHeightAt(60.0f, 50.0f), 19.0f);
    EXPECT_EQ(t->WaterCount(), 2);
    float h = 0;
    EXPECT_TRUE(t->GetWaterHeight(35, 35, h));
    EXPECT_EQ(h, -1.0f);
    GroundVertexAccessorRef a = t->GetVertexAccessor(50.0f, 50.0f);
    EXPECT_EQ(a->GetLayerTexture(1), KUID(1234, 55, 2));
    EXPECT_EQ(a->GetLayerRotation(1), 0.25f);
    a.reset();
    const std::vector<uint8_t> second = Save(t);
    // The vertex without layers came back with the default texture.
    ASSERT_EQ(second.size(), first.size() + 2);
    auto again = StreamOf(second);
    GSECTION* u = ground.AddSection(PackedCellKey(9, 9), GSECTION::kTagClassic);
    ASSERT_TRUE(u->LoadSectionFromStream(*again, 14));
    EXPECT_EQ(Save(u), second);
}

// The records are written in pieces of some thousands: every vertex of a
// section, before, across and after a piece's end, reads back in its place.
TEST_F(GroundSectionTest, EveryVertexOfASavedSectionReadsBackInItsPlace)
{
    GSECTION* s = Loaded(0, 0);
    const float spacing = s->GetVertexSpacing();
    // With a spacing of 10 this is 73, the vertices from 0 to 720 with both borders; the outer
    // bands stay at height 0.
    const int across = int(720.0f / spacing) + 1;
    // Gives each vertex its own value, since col stays below 100. The values are halves, which a
    // float holds exactly, and run from -900 to 2736, inside the limits of 3000 either way that
    // loading applies.
    const auto heightOf = [](int row, int col) { return float(row * 100 + col) * 0.5f - 900.0f; };
    for (int row = 0; row < across; ++row)
        for (int col = 0; col < across; ++col)
            SetHeight(s, float(col) * spacing, float(row) * spacing, heightOf(row, col));
    const std::vector<uint8_t> first = Save(s);
    auto in = StreamOf(first);
    GSECTION* t = ground.AddSection(PackedCellKey(5, 5), GSECTION::kTagClassic);
    ASSERT_TRUE(t->LoadSectionFromStream(*in, 14));
    // Mismatches are counted rather than asserted one by one, so a shifted record gives one
    // failure instead of thousands.
    int wrong = 0;
    for (int row = 0; row < across; ++row)
        for (int col = 0; col < across; ++col)
            wrong += t->GetHeightAt(float(col) * spacing, float(row) * spacing) != heightOf(row, col);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Save(t), first);
}

// The count in a record says how many items to read, not how many cells have water. Of the four
// items (40, 2) is dropped and the second (1, 1) replaces the first, which leaves two cells and
// the height 4.
TEST_F(GroundSectionTest, WaterCountsAreRecountedFromTheItemsRead)
{
    ByteWriter w;
    w.I32(0); // no texture entries
    w.I32(4); // four items: one out of range, one duplicate
    w.I16(1).I16(1).F32(3.0f);
    w.I16(40).I16(2).F32(9.0f);
    w.I16(1).I16(1).F32(4.0f);
    w.I16(2).I16(0).F32(1.0f);
    // Each vertex here is three bytes: the 254 mark for flat ground with a single full layer, the
    // slot, and one byte more.
    for (int i = 0; i < GroundSectionClassic::kVertexCount; ++i)
        w.U8(254).U8(0).U8(0);
    GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
    auto in = StreamOf(w.bytes);
    ASSERT_TRUE(s->LoadSectionFromStream(*in, 14));
    EXPECT_EQ(s->WaterCount(), 2);
    float h = 0;
    EXPECT_TRUE(s->GetWaterHeight(1, 1, h));
    EXPECT_EQ(h, 4.0f);
    // Slot 0 was empty in the file: validation gives every vertex the default texture.
    GroundVertexAccessorRef a = s->GetVertexAccessor(0, 0);
    EXPECT_EQ(a->GetLayerTexture(0), GSECTION::kDefaultTexture);
    a.reset();
    const std::vector<uint8_t> out = Save(s);
    int32_t count = 0;
    // The water count follows the texture entries: 4 bytes for their number, 12 for the used slot
    // 0 and 4 for each of the other 249, so it starts at byte 1012. The save must write the
    // corrected 2, not the 4 that was read.
    std::memcpy(&count, out.data() + 4 + 12 + 249 * 4, 4);
    EXPECT_EQ(count, 2);
}

TEST_F(GroundSectionTest, VersionFourWaterItemsUseThePackedIndex)
{
    ByteWriter w;
    // A version 4 record has no texture entries and starts with the water count. Its vertex slots
    // refer to the table given to SetLegacyTextures, which has to be set before the load.
    w.I32(2);
    w.I32(152).F32(5.0f); // ix 0, iy 1
    // One step in ix is two packed indices and one step in iy is 152. Index 75 halves to 37, past
    // the last water column, 35.
    w.I32(75).F32(6.0f);  // ix 37: skipped
    for (int i = 0; i < GroundSectionClassic::kVertexCount; ++i)
        w.U8(254).U8(0).U8(0);
    ground.SetLegacyTextures({KUID(77, 1, 0)});
    GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
    auto in = StreamOf(w.bytes);
    ASSERT_TRUE(s->LoadSectionFromStream(*in, 4));
    float h = 0;
    EXPECT_TRUE(s->GetWaterHeight(0, 1, h));
    EXPECT_EQ(h, 5.0f);
    EXPECT_EQ(s->WaterCount(), 1);
    GroundVertexAccessorRef a = s->GetVertexAccessor(10, 10);
    EXPECT_EQ(a->GetLayerTexture(0), KUID(77, 1, 0));
}

TEST_F(GroundSectionTest, EveryVertexOfALegacyRecordTakesTheTextureItsSlotNames)
{
    // Legacy slots 0 and 2 name one texture; 4 and 5 lie past the table.
    const std::vector<KUID> legacy = {KUID(71, 1, 0), KUID(72, 1, 0), KUID(71, 1, 0), KUID(73, 1, 0)};
    ground.SetLegacyTextures(legacy);
    // Since 7 leaves 1 when divided by 6, the slot moves on by one from vertex to vertex, and the
    // row term shifts the pattern. Vertex 1 names slot 1; vertex 76, the first of the next row,
    // names (532 + 1) % 6 = 5.
    const auto slotOf = [](int i) { return (i * 7 + i / 76) % 6; };
    // Slots 4 and 5 are left out because two layers are only written with slots that the table
    // has. Vertex 20 has slot 140 % 6 = 2 and gets layers from slots 2 and 3; vertex 10 has slot 4
    // and stays single.
    const auto layered = [&](int i) { return i % 5 == 0 && slotOf(i) < 4; };
    ByteWriter w;
    w.I32(0); // no water
    for (int i = 0; i < GroundSectionClassic::kVertexCount; ++i) {
        const uint8_t slot = uint8_t(slotOf(i));
        if (layered(i)) {
            // The weights 128 and 127 add up to 255, a full vertex. In version 4 three more bytes
            // follow the height; the version 14 records in VerticesOutOfRangeAreReset end with it.
            w.U8(slot).U8(128).U8(0).U8(uint8_t((slot + 1) % 4)).U8(127).U8(0).U8(255).F32(2.0f);
            w.U8(0).U8(0).U8(127);
        } else {
            w.U8(254).U8(slot).U8(0);
        }
    }
    GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
    auto in = StreamOf(w.bytes);
    ASSERT_TRUE(s->LoadSectionFromStream(*in, 4));
    int checked = 0;
    for (int i = 0; i < GroundSectionClassic::kVertexCount; ++i) {
        const int col = i % GroundSectionClassic::kSide, row = i / GroundSectionClassic::kSide;
        if (col < 2 || row < 2 || col > GroundSectionClassic::kSide - 3 || row > GroundSectionClassic::kSide - 3)
            continue; // the band shared with neighbours
        GroundVertexAccessorRef a = s->GetVertexAccessor(float(col - 2) * 10.0f, float(row - 2) * 10.0f);
        ASSERT_TRUE(a) << i;
        const int slot = slotOf(i);
        // A slot past the table falls back to the default texture instead of failing the load.
        const KUID first = slot < 4 ? legacy[size_t(slot)] : GSECTION::kDefaultTexture;
        ASSERT_EQ(a->GetLayerTexture(0), first) << "vertex " << i << " legacy slot " << slot;
        if (layered(i)) {
            ASSERT_EQ(a->GetLayerCount(), 2) << i;
            ASSERT_EQ(a->GetLayerTexture(1), legacy[size_t((slot + 1) % 4)]) << i;
        } else {
            ASSERT_EQ(a->GetLayerCount(), 1) << i;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 72 * 72);
    // Three textures of the table and the default one, each in one slot.
    int used = 0;
    for (int slot = 0; slot < GSECTION::kSlotCount; ++slot) {
        KUID k;
        used += s->GetSlotKUID(uint8_t(slot), k) ? 1 : 0;
    }
    // Legacy slots 0 and 2 must have been merged: kept apart, they would bring the number to five.
    EXPECT_EQ(used, 4);
}

TEST_F(GroundSectionTest, VerticesOutOfRangeAreReset)
{
    // Each record is the first vertex of an otherwise flat section. A height beyond 3000 either
    // way is clamped and the texture becomes the default one, while bad weights or a bad slot
    // reset the height to 0 as well. Weights of 255 + 5 = 260 still pass and 255 + 6 = 261 don't;
    // at the low end 250 passes and 249 doesn't.
    const struct
    {
        std::vector<uint8_t> record;
        float height;
        // False means that the vertex kept the texture of slot 0 given in the record's only
        // texture entry.
        bool defaultTexture;
    } cases[] = {
        {[] { ByteWriter w; w.U8(253).U8(0).U8(0).F32(20000.0f); return w.bytes; }(), 3000.0f, true},
        {[] { ByteWriter w; w.U8(253).U8(0).U8(0).F32(-16000.0f); return w.bytes; }(), -3000.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(128).U8(0).U8(0).U8(128).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 5.0f, false},
        {[] { ByteWriter w; w.U8(0).U8(100).U8(0).U8(0).U8(100).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(253).U8(7).U8(0).F32(5.0f); return w.bytes; }(), 0.0f, true}, // empty slot 7
        // Layer weights sum to 250..260; slots 250..254 are never slots.
        {[] { ByteWriter w; w.U8(0).U8(250).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 5.0f, false},
        {[] { ByteWriter w; w.U8(0).U8(255).U8(0).U8(0).U8(5).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 5.0f, false},
        {[] { ByteWriter w; w.U8(0).U8(255).U8(0).U8(0).U8(6).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(249).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(200).U8(0).U8(250).U8(55).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(0).U8(200).U8(0).U8(254).U8(55).U8(0).U8(255).F32(5.0f); return w.bytes; }(), 0.0f, true},
        {[] { ByteWriter w; w.U8(253).U8(250).U8(0).F32(5.0f); return w.bytes; }(), 0.0f, true},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.I32(1).F32(1.0f).I32(99).I32(3); // slot 0: <kuid:3:99>
        w.I32(0);
        w.Raw(c.record.data(), c.record.size());
        // Starts at 1 because the case's record stands for vertex 0, which lies in the corner of
        // the band at (-20, -20).
        for (int i = 1; i < GroundSectionClassic::kVertexCount; ++i)
            w.U8(254).U8(0).U8(0);
        GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
        auto in = StreamOf(w.bytes);
        ASSERT_TRUE(s->LoadSectionFromStream(*in, 14));
        EXPECT_EQ(s->GetHeightAt(-20.0f, -20.0f), c.height);
        GroundVertexAccessorRef a = s->GetVertexAccessor(-20.0f, -20.0f);
        EXPECT_EQ(a->GetLayerTexture(0) == GSECTION::kDefaultTexture, c.defaultTexture);
        // The accessor is let go before its section is deleted. Deleting the section lets the next
        // case start again at the same key.
        a.reset();
        ground.DeleteSection(s);
    }
}

TEST_F(GroundSectionTest, ATruncatedRecordIsRefusedAndLeavesTheSectionUnloaded)
{
    GSECTION* s = Loaded(0, 0);
    SetHeight(s, 100.0f, 100.0f, 3.0f);
    std::vector<uint8_t> bytes = Save(s);
    ASSERT_GT(bytes.size(), 5u);
    // The vertices come last in a record, so the texture entries, the water and nearly all
    // vertices still read well. The load must nevertheless fail as a whole, with one log line that
    // names the cell.
    bytes.erase(bytes.end() - 5, bytes.end());
    GSECTION* t = ground.AddSection(PackedCellKey(3, 3), GSECTION::kTagClassic);
    LogCapture log;
    auto in = StreamOf(bytes);
    EXPECT_FALSE(t->LoadSectionFromStream(*in, 14));
    EXPECT_FALSE(t->IsLoaded());
    EXPECT_EQ(log.Count("GroundSectionClassic::ReadRecord> The record of cell (3, 3) is damaged"), 1u);
}

// The second argument is the slot wanted, and 255 leaves the choice to the section. A texture that
// is already there is then found in its slot (7), and a new one goes to the lowest free slot (0).
// As a result, 255 means that no slot was given; asking for 251, which is not a slot, gets that
// even for a texture already present.
TEST_F(GroundSectionTest, TextureSlotsAreFoundOrAdded)
{
    GSECTION* s = ground.AddSection(0, GSECTION::kTagClassic);
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(1, 1, 0), 7), 7);
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(2, 2, 0), 3), 3);
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(1, 1, 0), 255), 7);
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(5, 5, 0), 255), 0);
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(5, 5, 0), 251), 255);
    // After this each slot from 0 to 249 holds a texture, so one more finds no room.
    for (int i = 0; i < 250; ++i)
        s->FindOrAddTextureSlot(KUID(100, i, 0), uint8_t(i));
    EXPECT_EQ(s->FindOrAddTextureSlot(KUID(9, 9, 0), 255), 255);
}

// The count follows cells, not calls: a second height for the same cell replaces the first, and
// clearing a cell that is already empty returns false and takes nothing off.
TEST_F(GroundSectionTest, WaterEditsKeepTheCount)
{
    GSECTION* s = Loaded(0, 0);
    EXPECT_EQ(s->SetWaterHeight(36, 0, 1.0f), nullptr);
    ASSERT_NE(s->SetWaterHeight(2, 2, 1.0f), nullptr);
    ASSERT_NE(s->SetWaterHeight(2, 2, 2.0f), nullptr);
    EXPECT_EQ(s->WaterCount(), 1);
    EXPECT_TRUE(s->ClearWater(2, 2));
    EXPECT_FALSE(s->ClearWater(2, 2));
    EXPECT_EQ(s->WaterCount(), 0);
    float h = 0;
    // x = 720 lies in the grid rectangle but maps to water cell 36.
    s->SetWaterHeight(35, 0, 1.0f);
    EXPECT_FALSE(s->GetWaterAt(WorldCoordinate(0, 0, 720.0f, 10.0f, 0.0f), h));
    // Water cells are 20 units wide, so 710 falls in cell 35, which was filled above.
    EXPECT_TRUE(s->GetWaterAt(WorldCoordinate(0, 0, 710.0f, 10.0f, 0.0f), h));
}

} // namespace
