/*
 * Checks how config text becomes the flag bits and placement values of a map object's spec, and
 * which of them keep the spec simple. The reading tests pass a parsed config, params, a placement
 * and a radius to ReadMapObjectPlacement, then look at the flags by bit number. The params work
 * both ways: a flag set before the call can steer it, and the call sets bits of its own. The last
 * test changes one thing at a time in a plain reading.
 */
#include "MapObjectSpecRules.h"
#include "MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using meshobjecttest::Config;

// Shifts the flags down instead of a 1 up, since bits as high as 40 are asked for and an int 1
// cannot be shifted that far.
bool Bit(const MapKindSpecParams& p, int bit) { return (p.flags >> bit) & 1u; }

} // namespace

TEST(MapObjectSpecRules, HeightRangesAlwaysHoldZeroAndMustSpanMoreThanATenth)
{
    struct Case
    {
        const char* tag;
        bool trackside;
        float lo, hi;
        bool bit;
    };
    // The range is put in order and widened to take in 0 before its span is measured: 0.05,0.2
    // becomes 0 to 0.2 and sets bit 5, while 0,0.1 spans just a tenth and does not.
    const Case cases[] = {
        {"height-range 2,5\n", false, 0.0f, 5.0f, true},       {"height-range 0.05,0.2\n", false, 0.0f, 0.2f, true},
        {"height-range 0.02,0.05\n", false, 0.0f, 0.05f, false}, {"height-range 0,0.1\n", false, 0.0f, 0.1f, false},
        {"height-range 3,-4\n", false, -4.0f, 3.0f, true},      {"", false, -50.0f, 50.0f, true},
        {"", true, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        MapKindSpecParams params;
        // Has to be set before the reading, because bit 0 changes the default range from -50..50
        // to 0..0.
        if (c.trackside)
            params.flags |= 1;
        MapObjectPlacement placement;
        ReadMapObjectPlacement(Config(c.tag), params, placement, 10.0f);
        EXPECT_FLOAT_EQ(placement.heightMin, c.lo) << c.tag;
        EXPECT_FLOAT_EQ(placement.heightMax, c.hi) << c.tag;
        EXPECT_EQ(Bit(params, 5), c.bit) << c.tag;
    }
}

TEST(MapObjectSpecRules, SnapGridsAndStepsHaveTheirDefaults)
{
    MapKindSpecParams a;
    MapObjectPlacement pa;
    // A grid without a mode turns snapping on as mode 1; below, a mode without a grid gets a grid
    // of 10.
    ReadMapObjectPlacement(Config("snapgrid 4\n"), a, pa, 10.0f);
    EXPECT_EQ(pa.snapMode, 1);
    EXPECT_FLOAT_EQ(pa.snapGrid, 4.0f);
    MapKindSpecParams b;
    MapObjectPlacement pb;
    ReadMapObjectPlacement(Config("snapmode 2\nrotate-yz-range -10,10\nrollstep 0\n"), b, pb, 2.0f);
    EXPECT_EQ(pb.snapMode, 2);
    EXPECT_FLOAT_EQ(pb.snapGrid, 10.0f);
    EXPECT_TRUE(Bit(b, 3));
    // Angles are given in degrees and kept in radians: 10 * pi / 180 is 0.174533, and the default
    // rotation step is one degree.
    EXPECT_NEAR(pb.rollMax, 0.174533f, 1e-6f);
    EXPECT_EQ(pb.rollStep, 0.0f) << "kept; rolls are then not stepped";
    EXPECT_NEAR(pb.rotStep, 0.0174533f, 1e-7f);
    EXPECT_TRUE(Bit(b, 40)) << "a radius below 5 m is small";
    EXPECT_FALSE(Bit(b, 30));
}

TEST(MapObjectSpecRules, FlagsOfTheEditorAndThePlacement)
{
    MapKindSpecParams p;
    MapObjectPlacement placement;
    ReadMapObjectPlacement(Config("autoname 1\nrotate 0\nbackdrop 1\nfloating 1.5\ntrigger 1\nplanner-only 1\n"
                                  "dighole -2.7,3.9\ncamera-collidable 1\nrgb 255,0,51\nphysics-type \"box\"\n"),
                           p, placement, 800.0f);
    for (int bit : {26, 29, 4, 14, 10, 7, 33, 30})
        EXPECT_TRUE(Bit(p, bit)) << bit;
    EXPECT_FALSE(Bit(p, 2)) << "rotate 0";
    // Fractions are cut towards zero, so -2.7 gives -2 and not -3.
    EXPECT_EQ(p.digHole[0], -2);
    EXPECT_EQ(p.digHole[1], 3);
    EXPECT_FLOAT_EQ(placement.floatHeight, 1.5f);
    EXPECT_FLOAT_EQ(placement.markerColour[2], 0.2f);
    EXPECT_STREQ(placement.physicsType.TextOrEmpty(), "box");
}

// Dig-hole sizes are bytes: larger values saturate rather than wrap.
TEST(MapObjectSpecRules, DigHoleSizesSaturateToAByte)
{
    struct Case
    {
        const char* tag;
        int8_t width, depth;
    };
    // Cut to a byte, 300 would become 44 and -1000 would become 24. 5000000000 does not even fit
    // 32 bits, so the limit has to be applied before the value is narrowed.
    const Case cases[] = {
        {"dighole 4,2\n", 4, 2},
        {"dighole 300,-1000\n", 127, -128},
        {"dighole 5000000000,127.9\n", 127, 127},
    };
    for (const Case& c : cases) {
        MapKindSpecParams p;
        MapObjectPlacement placement;
        ReadMapObjectPlacement(Config(c.tag), p, placement, 10.0f);
        EXPECT_TRUE(Bit(p, 7)) << c.tag;
        EXPECT_EQ(p.digHole[0], c.width) << c.tag;
        EXPECT_EQ(p.digHole[1], c.depth) << c.tag;
    }
}

TEST(MapObjectSpecRules, OnlyPlainSpecsAreSimple)
{
    MapKindSpecParams plain;
    MapObjectPlacement placement;
    ReadMapObjectPlacement(Config(""), plain, placement, 10.0f);
    EXPECT_TRUE(IsSimpleMapObjectSpec(plain, placement, {}));
    MapObjectSimplicity scripted;
    scripted.ownScript = true;
    EXPECT_FALSE(IsSimpleMapObjectSpec(plain, placement, scripted));
    // Each variant starts from the plain reading and differs in one respect, so a single cause is
    // enough to make the spec a full one.
    MapKindSpecParams trigger = plain;
    trigger.flags |= uint64_t(1) << 14;
    EXPECT_FALSE(IsSimpleMapObjectSpec(trigger, placement, {}));
    MapObjectPlacement snapped = placement;
    snapped.snapMode = 1;
    EXPECT_FALSE(IsSimpleMapObjectSpec(plain, snapped, {}));
}
