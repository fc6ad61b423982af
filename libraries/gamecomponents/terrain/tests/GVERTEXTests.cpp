/*
 * Pins down the byte format of a terrain vertex, the ring that keeps coinciding vertices equal,
 * and the rounding of the accessor's layer setters. Make builds vertices and Bytes builds the
 * expected records, which are then written, read back from a stream or from memory, and compared
 * field by field. The ring tests link local vertices by address, so those vertices must stay in
 * place while linked. The accessor tests go through a section of an empty Ground instead.
 */
#include "TerrainTestSupport.h"

#include "sections/GroundSectionClassic.h"
#include "vertices/GVERTEX.h"
#include "vertices/GroundVertexAccessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Each layer is slot, weight, placement. Unused layers keep slot 255 and weight 0, the same state
// a reader leaves for layers not in the record. At most three layers may be passed, as the arrays
// are not range-checked.
GVERTEX Make(float h, std::initializer_list<std::array<uint8_t, 3>> layers)
{
    GVERTEX v;
    for (int i = 0; i < 3; ++i) {
        v.slot[i] = 255;
        v.weight[i] = 0;
        v.placement[i] = 0;
    }
    int i = 0;
    for (const auto& l : layers) {
        v.slot[i] = l[0];
        v.weight[i] = l[1];
        v.placement[i] = l[2];
        ++i;
    }
    v.height = h;
    v.normal[2] = 127;
    return v;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> b, std::initializer_list<float> tail = {})
{
    ByteWriter w;
    for (int x : b)
        w.U8(uint8_t(x));
    for (float f : tail)
        w.F32(f);
    return w.bytes;
}

// A single layer of weight 255 takes a lead byte in place of its weight: 254 when the height is
// zero and left out, 253 when a float follows. Other vertices list slot, weight and placement per
// layer, then 255 and the height, so two layers take 6 + 1 + 4 = 11 bytes.
TEST(GVERTEX, RecordsAreWrittenInTheirShortestFormAndReadBackUnchanged)
{
    const struct
    {
        const char* name;
        GVERTEX vertex;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"flat one texture", Make(0.0f, {{{7, 255, 0x31}}}), Bytes({254, 7, 0x31})},
        {"negative zero is flat", Make(-0.0f, {{{7, 255, 0}}}), Bytes({254, 7, 0})},
        {"one texture with height", Make(12.5f, {{{3, 255, 2}}}), Bytes({253, 3, 2}, {12.5f})},
        {"two layers", Make(-4.0f, {{{1, 200, 5}}, {{2, 55, 6}}}), Bytes({1, 200, 5, 2, 55, 6, 255}, {-4.0f})},
        {"three layers", Make(1.0f, {{{1, 100, 0}}, {{2, 100, 0}}, {{9, 55, 0x4C}}}),
         Bytes({1, 100, 0, 2, 100, 0, 9, 55, 0x4C, 255}, {1.0f})},
        {"no layers keeps its height", Make(33.0f, {}), Bytes({255}, {33.0f})},
    };
    for (const auto& c : cases) {
        CXStreamDynamicBuffer out;
        c.vertex.WriteRecord(out);
        EXPECT_EQ(StreamBytes(out), c.bytes) << c.name;

        auto in = StreamOf(c.bytes);
        GVERTEX back;
        back.ReadFields(*in, 14);
        // Comparing with == treats -0.0f and 0.0f as equal, so the sign needs its own check: the
        // short form stores no height and must read back as positive zero.
        if (c.vertex.height == 0.0f) {
            EXPECT_FALSE(std::signbit(back.height)) << c.name;
        }
        EXPECT_EQ(back.height, c.vertex.height) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back.slot[i], c.vertex.slot[i]) << c.name << " layer " << i;
            EXPECT_EQ(back.weight[i], c.vertex.weight[i]) << c.name << " layer " << i;
            EXPECT_EQ(back.placement[i], c.vertex.placement[i]) << c.name << " layer " << i;
        }
        EXPECT_EQ(back.normal[2], 127) << c.name;
        // Records follow one another without a length, so reading one byte too many or too few
        // would misplace the next vertex.
        EXPECT_EQ(in->GetPosition(), int64_t(c.bytes.size())) << c.name;
    }
}

// A fourth layer is dropped but its bytes must still be consumed: 4 * 3 + 1 + 4 = 17 bytes are
// read and the 0xAA behind them stays. Without a 255 the list ends by itself after 33 layers.
TEST(GVERTEX, LayerListsKeepThreeLayersAndEndAfterTheThirtyThird)
{
    ByteWriter four;
    for (int i = 0; i < 4; ++i)
        four.U8(uint8_t(i)).U8(60).U8(uint8_t(i));
    four.U8(255).F32(2.0f).U8(0xAA);
    auto s = StreamOf(four.bytes);
    GVERTEX v;
    v.ReadFields(*s, 14);
    EXPECT_EQ(v.slot[2], 2);
    EXPECT_EQ(v.height, 2.0f);
    EXPECT_EQ(s->GetPosition(), int64_t(four.bytes.size() - 1));

    ByteWriter forty;
    for (int i = 0; i < 40; ++i)
        forty.U8(uint8_t(i)).U8(10).U8(0);
    auto t = StreamOf(forty.bytes);
    GVERTEX w;
    w.ReadFields(*t, 14);
    // 33 layers of 3 bytes, then the height from the 34th layer's bytes.
    EXPECT_EQ(t->GetPosition(), int64_t(33 * 3 + 4));
    EXPECT_EQ(w.slot[0], 0);
    EXPECT_EQ(w.slot[1], 1);
}

// Version 2 has no placement byte, so placement reads as 0, and ends with three signed normal
// bytes. Version 11 has both, and 0xF6 is -10 as a signed byte. Version 12 keeps the placement but
// has no normal, so x stays 0. The four bytes 0, 0, 0x80, 0x3F are 1.0f.
TEST(GVERTEX, OldVersionsCarryNormalsAndNoPlacements)
{
    const struct
    {
        int version;
        std::vector<uint8_t> bytes;
        int8_t nx;
        uint8_t placement;
    } cases[] = {
        {11, Bytes({253, 4, 9, 0, 0, 0x80, 0x3F, 0xF6, 5, 100}), -10, 9},
        {12, Bytes({253, 4, 9, 0, 0, 0x80, 0x3F}), 0, 9},
        {2, Bytes({253, 4, 0, 0, 0x80, 0x3F, 3, 4, 120}), 3, 0},
    };
    for (const auto& c : cases) {
        auto s = StreamOf(c.bytes);
        GVERTEX v;
        v.ReadFields(*s, c.version);
        EXPECT_EQ(v.height, 1.0f) << c.version;
        EXPECT_EQ(v.normal[0], c.nx) << c.version;
        EXPECT_EQ(v.placement[0], c.placement) << c.version;
        EXPECT_EQ(s->GetPosition(), int64_t(c.bytes.size())) << c.version;
    }
}

TEST(GVERTEX, RecordsReadFromMemoryAsFromAStreamAndACutRecordIsShort)
{
    ByteWriter longest; // 33 layers with 32 slots between them, a height and a normal
    longest.U8(1);
    for (int n = 0; n < 33; ++n) {
        longest.U8(uint8_t(100 + n)).U8(uint8_t(n));
        if (n < 32)
            longest.U8(uint8_t(2 + n));
    }
    longest.F32(-7.5f).U8(1).U8(2).U8(3);
    // The longest record is 1 + 33 * 2 + 32 + 4 + 3 = 106 bytes. No 255 closes the list, because
    // the layer limit ends it. If the format grows, the constant must grow too.
    ASSERT_EQ(ptrdiff_t(longest.bytes.size()), GVERTEX::kMaxRecordBytes);
    const struct
    {
        int version;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {14, Bytes({254, 7, 0x31})},
        {14, Bytes({253, 3, 2}, {12.5f})},
        {14, Bytes({255}, {33.0f})},
        {14, Bytes({1, 100, 0, 2, 100, 0, 9, 55, 0x4C, 255}, {1.0f})},
        {11, Bytes({253, 4, 9, 0, 0, 0x80, 0x3F, 0xF6, 5, 100})},
        {2, Bytes({253, 4, 0, 0, 0x80, 0x3F, 3, 4, 120})},
        {2, Bytes({1, 200, 2, 55, 255, 0, 0, 0x80, 0x3F, 1, 2, 3})},
        {11, longest.bytes},
    };
    const auto same = [](const GVERTEX& a, const GVERTEX& b) {
        for (int i = 0; i < 3; ++i)
            if (a.slot[i] != b.slot[i] || a.weight[i] != b.weight[i] || a.placement[i] != b.placement[i] ||
                a.normal[i] != b.normal[i])
                return false;
        // Comparing the bytes of the height also tells 0.0f from -0.0f, which == would not.
        return std::memcmp(&a.height, &b.height, sizeof a.height) == 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", " << c.bytes.size() << " bytes");
        auto in = StreamOf(c.bytes);
        GVERTEX fromStream;
        fromStream.ReadFields(*in, c.version);
        ASSERT_FALSE(in->HasFailed());
        ASSERT_EQ(in->GetPosition(), int64_t(c.bytes.size()));
        // Alone and with more records behind it (the roomy case).
        for (size_t padding : {size_t(0), size_t(GVERTEX::kMaxRecordBytes)}) {
            std::vector<uint8_t> bytes = c.bytes;
            bytes.resize(bytes.size() + padding, 0xEE);
            // Take the pointer only after the resize, which may move the buffer.
            const uint8_t* at = bytes.data();
            GVERTEX fromMemory;
            EXPECT_TRUE(fromMemory.ReadFields(at, bytes.data() + bytes.size(), c.version));
            EXPECT_EQ(at - bytes.data(), ptrdiff_t(c.bytes.size()));
            EXPECT_TRUE(same(fromMemory, fromStream));
        }
        // Every shorter cut is short, from memory as from a stream.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            const std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(cut));
            const uint8_t* at = bytes.data();
            GVERTEX v;
            EXPECT_FALSE(v.ReadFields(at, bytes.data() + bytes.size(), c.version)) << "cut at " << cut;
            EXPECT_LE(at, bytes.data() + bytes.size());
            auto shortStream = StreamOf(bytes);
            GVERTEX w;
            w.ReadFields(*shortStream, c.version);
            EXPECT_TRUE(shortStream->HasFailed() || !shortStream->IsReadable()) << "cut at " << cut;
        }
    }
}

TEST(GVERTEX, NormalisingScalesWeightsToTwoFiftyFive)
{
    GVERTEX v = Make(0, {{{1, 10, 0}}, {{2, 20, 0}}, {{3, 0, 0}}});
    v.slot[2] = 255;
    // The weights sum to 30, so 10 becomes 10 * 255 / 30 = 85 and 20 becomes 170. The layer with
    // slot 255 stays at 0.
    v.NormaliseWeights(false);
    EXPECT_EQ(v.weight[0], 85);
    EXPECT_EQ(v.weight[1], 170);
    EXPECT_EQ(v.weight[2], 0);

    GVERTEX a = Make(5, {{{1, 255, 0}}});
    GVERTEX b = Make(9, {{{1, 255, 0}}});
    b.LinkInto(a, true);
    a.height = 1.0f; // not ring-wide: a propagate would copy it to b
    // The only weight is already 255, so there is nothing to change and nothing may be passed
    // round the ring. b keeps 9 although a now holds 1.
    a.NormaliseWeights(true);
    EXPECT_EQ(b.height, 9.0f);

    GVERTEX s = Make(0, {{{1, 50, 0}}, {{2, 150, 1}}, {{3, 55, 2}}});
    // Layers are ordered by falling weight, 150, 55, 50, and slot and placement move together with
    // their weight.
    s.SortLayers(false);
    EXPECT_EQ(s.slot[0], 2);
    EXPECT_EQ(s.slot[1], 3);
    EXPECT_EQ(s.slot[2], 1);
    EXPECT_EQ(s.placement[0], 1);
}

// Ring members share one set of data: setters and merges reach each of them through the next
// pointers. Here a and b form a ring of two, c joins and takes its height of 6, and a richer
// record merged through c changes all three.
TEST(GVERTEX, RingsLinkMergeAndUnlink)
{
    GVERTEX a = Make(0, {{{1, 255, 0}}});
    GVERTEX b = Make(4, {{{1, 255, 0}}});
    // Without a preference a blank vertex takes the ring's data.
    a.LinkInto(b, false);
    EXPECT_EQ(a.height, 4.0f);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, &b);
    a.SetHeight(6.0f);
    EXPECT_EQ(b.height, 6.0f);

    GVERTEX c = Make(0, {{{1, 255, 0}}});
    GVERTEX record = Make(2, {{{1, 200, 3}}, {{1, 55, 0}}});
    c.LinkInto(a, false);
    EXPECT_EQ(c.height, 6.0f);
    c.MergeFrom(record); // score 3 beats 2: the record wins for the whole ring
    EXPECT_EQ(a.height, 2.0f);
    EXPECT_EQ(b.height, 2.0f);
    c.MergeFrom(Make(0, {{{1, 255, 0}}})); // lower score: kept
    EXPECT_EQ(b.height, 2.0f);

    // Unlinking must close the gap, so that a and b form a ring of two again, and later writes to
    // c must no longer reach them.
    c.Unlink();
    EXPECT_TRUE(c.IsAlone());
    c.SetHeight(99.0f);
    EXPECT_EQ(a.height, 2.0f);
    EXPECT_EQ(a.next->next, &a);
}

class AccessorTest : public ::testing::Test
{
protected:
    // The host is declared before ground because ground is constructed with a reference to it; the
    // reverse order of destruction also lets ground go first.
    GroundWorkerHost host;
    Ground ground{host};
};

TEST_F(AccessorTest, LayerSettersFollowTheirRoundingRules)
{
    ground.InitEmpty();
    GSECTION* s = ground.GetSectionByIndex(0);
    ASSERT_NE(s, nullptr);
    GroundVertexAccessorRef acc = s->GetVertexAccessor(100.0f, 100.0f);
    ASSERT_TRUE(acc);
    EXPECT_EQ(acc->GetLayerCount(), 1);
    EXPECT_EQ(acc->GetLayerTexture(0), GSECTION::kDefaultTexture);
    // 17 comes back as 1 rather than as an upper limit. The Has checks compare in stored steps, so
    // 1.9 matches a scale of 1 and 0.76 matches a rotation of 0.75.
    acc->SetLayerScale(0, 17.0f);
    EXPECT_EQ(acc->GetLayerScale(0), 1.0f);
    EXPECT_TRUE(acc->HasLayerScale(0, 1.9f));
    acc->SetLayerRotation(0, 0.75f);
    EXPECT_EQ(acc->GetLayerRotation(0), 0.75f);
    EXPECT_TRUE(acc->HasLayerRotation(0, 0.76f));
    EXPECT_EQ(acc->FindFreeLayer(), 1);
    acc->SetLayerTexture(1, KUID(5, 6, 0));
    acc->SetLayerWeight(1, 1.5f);
    EXPECT_EQ(acc->GetLayerWeight(1), 1.0f);
    // Weights above 1 are clamped to 1, but a negative weight removes the layer: its texture
    // becomes null and index 1 is free again.
    acc->SetLayerWeight(1, -0.2f);
    EXPECT_EQ(acc->GetLayerCount(), 1);
    EXPECT_EQ(acc->GetLayerTexture(1), KUID::Null());
    EXPECT_EQ(acc->FindFreeLayer(), 1);
    EXPECT_EQ(acc->ChangeFlags(), 1);
    acc->SetHeight(3.0f);
    // Layer edits alone gave 1; after the height change the bits of value 2 and 4 are set as well.
    EXPECT_EQ(acc->ChangeFlags(), 7);
}

} // namespace
