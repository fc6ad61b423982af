/*
 * Tries the rules for map objects one at a time, mostly through tables of inputs and expected
 * results: emitter switch texts, automatic names, roll steps, thinning and grid rectangles. The
 * profile tests save and load through Parts, which holds its queues as plain numbers and records
 * skips and refreshes, so a test can tell which path a load took. A stream that a test has written
 * is sought back to 0 before it is loaded. Where a load is refused or the data does not match, the
 * tests also look at the captured log or at what was skipped.
 */
#include "LogContextCapture.h"
#include "MapObjectRules.h"
#include "objects/MapKindBase.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using Switches = std::vector<std::pair<uint32_t, bool>>;

Zel::PString Tag(const char* text) { return TagContainer::MakeTagName(text); }

// Queues whose records are one u32 each.
class Parts : public MapObjectProfileParts
{
public:
    TagContainer properties;
    std::vector<uint32_t> queues;
    // Counts only records that were read in full; a short read leaves it as it is.
    uint32_t skipped = 0;
    bool refreshed = false;

    TagContainer GetProperties() override { return properties; }
    void SetProperties(const TagContainer& p) override { properties = p; }
    uint32_t QueueCount() override { return uint32_t(queues.size()); }
    // The record has no length or tag of its own, so ReadQueue and SkipQueue must take exactly the
    // 4 bytes written here or the following records shift.
    void WriteQueue(uint32_t index, CXStream& stream) override { stream.Write(&queues[index], 4); }
    bool ReadQueue(uint32_t index, CXStream& stream) override { return stream.ReadBytes(&queues[index], 4) == 4; }
    bool SkipQueue(CXStream& stream) override
    {
        uint32_t dropped = 0;
        // A short read must be reported as false: that is what ends the skipping when the saved
        // count is larger than the data behind it.
        if (stream.ReadBytes(&dropped, 4) != 4)
            return false;
        ++skipped;
        return true;
    }
    void RefreshQueues() override { refreshed = true; }
};

} // namespace

// A sign followed by a number, with spaces allowed between, switches the emitter of that index, so
// a count of 3 accepts 0 to 2. Results keep the order of the text and junk is passed over. In
// "+x-1" the plus finds no number and is dropped, while the minus still counts. The long numbers
// must not wrap: 4294967296 cut to 32 bits would be 0, a valid emitter.
TEST(MapObjectRules, EmitterSwitchesOfPfxMessages)
{
    struct Case
    {
        const char* text;
        uint32_t emitters;
        Switches expected;
    };
    const Case cases[] = {
        {"+0 -1", 3, {{0, true}, {1, false}}},
        {"+ 2", 3, {{2, true}}},
        {"+x", 3, {}},
        {"+x-1", 3, {{1, false}}},
        {"-7", 3, {}},
        {"+3", 3, {}},
        {"+4294967296", 3, {}},
        {"+99999999999999999999999", 3, {}},
        {"+2147483648", 3, {}},
        {"", 3, {}},
        {"junk +1 more -0", 2, {{1, true}, {0, false}}},
        {"++1", 2, {{1, true}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseEmitterSwitches(c.text, c.emitters), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(ParseEmitterSwitches(nullptr, 3).empty());
}

// The first list has 7, 3 and 2 as numbers of "Tree", compared without regard to case, so the next
// is 8; "Treehouse" and "Tree x" do not count. Numbers below 1 cannot pull the result under 1, a
// question mark in the base matches another letter, and a number too large stays at the largest
// 32-bit int instead of overflowing.
TEST(MapObjectRules, AutoNamesFollowTheLargestNumberOfTheirBase)
{
    EXPECT_EQ(NextAutoName("Tree", {"Tree 7", "tree 3", "Treehouse", "Tree x", "Bush 9", "", "TREE 2"}), "Tree 8");
    EXPECT_EQ(NextAutoName("Tree", {}), "Tree 1");
    EXPECT_EQ(NextAutoName("Tree", {"Tree -4", "Tree 0"}), "Tree 1");
    EXPECT_EQ(NextAutoName("T?ee", {"Tzee 4"}), "T?ee 5");
    EXPECT_EQ(NextAutoName("Tree", {"Tree 99999999999999"}), "Tree 2147483647");
}

TEST(MapObjectRules, RollsStepAndClampWithoutDividingByAZeroStep)
{
    struct Case
    {
        float value, step, minimum, maximum, expected;
    };
    // With a step, the value goes to the nearest multiple: 0.26 / 0.1 is 2.6, which rounds to 3
    // and gives 0.3, while 2.4 rounds to 2 and gives 0.2. A zero or negative step skips the
    // rounding, but the limits still apply.
    const Case cases[] = {
        {0.26f, 0.1f, -1.0f, 1.0f, 0.3f},
        {0.24f, 0.1f, -1.0f, 1.0f, 0.2f},
        {0.26f, 0.0f, -1.0f, 1.0f, 0.26f},
        {0.26f, -0.1f, -1.0f, 1.0f, 0.26f},
        {2.0f, 0.0f, -1.0f, 1.0f, 1.0f},
        {-2.0f, 0.5f, -1.0f, 1.0f, -1.0f},
        {0.5f, 0.0f, 1.0f, -1.0f, 1.0f}, // lower bound first
    };
    for (const Case& c : cases) {
        const float roll = SteppedRoll(c.value, c.step, c.minimum, c.maximum);
        EXPECT_TRUE(std::isfinite(roll));
        EXPECT_NEAR(roll, c.expected, 1e-6f) << c.value << " step " << c.step;
    }
}

TEST(MapObjectRules, ProfileDataOfVersion102RoundTrips)
{
    Parts saved;
    saved.properties = TagContainer::MakeNew();
    saved.properties.SetInt(Tag("level"), 7);
    saved.queues = {11, 22};
    CXStreamDynamicBuffer stream;
    SaveMapObjectProfile(stream, saved);
    stream.Seek(0, 0);
    uint32_t version = 0;
    stream.ReadBytes(&version, 4);
    EXPECT_EQ(version, 102u);

    stream.Seek(0, 0);
    Parts loaded;
    // As many queues as were saved; another count would take the path that skips them.
    loaded.queues = {0, 0};
    ASSERT_TRUE(LoadMapObjectProfile(stream, true, loaded));
    EXPECT_EQ(loaded.queues, (std::vector<uint32_t>{11, 22}));
    EXPECT_TRUE(loaded.refreshed);
    ASSERT_TRUE(loaded.properties.IsAssigned());
    EXPECT_EQ(loaded.properties.GetInt(Tag("level"), 0), 7);
    // Nothing may be left over, as a caller may have more data behind the profile in the same
    // stream.
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
}

TEST(MapObjectRules, AQueueCountMismatchLogsAndSkipsTheSavedQueues)
{
    Parts saved;
    saved.queues = {1, 2, 3};
    CXStreamDynamicBuffer stream;
    SaveMapObjectProfile(stream, saved);
    // A marker behind the profile: reading it back intact shows that the load stopped exactly at
    // the end of its own data. The mismatch itself is no failure, so the load still returns true
    // and the object's queue keeps its value.
    const uint32_t after = 0xABCD;
    stream.Write(&after, 4);
    stream.Seek(0, 0);
    vosktest::LogContextCapture log;
    Parts loaded;
    loaded.queues = {0};
    EXPECT_TRUE(LoadMapObjectProfile(stream, true, loaded));
    EXPECT_TRUE(log.Has("3 MapObject::LoadProfileData> Saved data doesn't match asset"));
    EXPECT_EQ(loaded.skipped, 3u);
    EXPECT_EQ(loaded.queues, std::vector<uint32_t>{0});
    uint32_t next = 0;
    stream.ReadBytes(&next, 4);
    EXPECT_EQ(next, after) << "the saved queues were read past";
}

TEST(MapObjectRules, AHugeSavedQueueCountStopsAtTheEndOfTheStream)
{
    CXStreamDynamicBuffer stream;
    const uint32_t version = 101;
    stream.Write(&version, 4);
    stream.WriteByte(0);
    // Parts has no queues here, so the count mismatches and the records are skipped. The first
    // skip takes the one record there is, the second meets the end and fails the load, long before
    // the count is reached.
    const uint32_t count = 0xFFFFFFFFu;
    stream.Write(&count, 4);
    const uint32_t one = 5;
    stream.Write(&one, 4);
    stream.Seek(0, 0);
    vosktest::LogContextCapture log;
    Parts loaded;
    EXPECT_FALSE(LoadMapObjectProfile(stream, true, loaded));
    EXPECT_EQ(loaded.skipped, 1u) << "one record, then the end";
}

TEST(MapObjectRules, ProfileDataIsRefusedWithoutTheFlagOrOfAnotherVersion)
{
    vosktest::LogContextCapture log;
    Parts parts;
    CXStreamDynamicBuffer empty;
    // The message logged tells this refusal, for the missing flag, from the one for a bad version
    // below.
    EXPECT_FALSE(LoadMapObjectProfile(empty, false, parts));
    EXPECT_TRUE(log.Has("3 MapObject::LoadProfileData> profile doesnt fully match map"));
    CXStreamDynamicBuffer old;
    const uint32_t version = 99;
    old.Write(&version, 4);
    old.Seek(0, 0);
    EXPECT_FALSE(LoadMapObjectProfile(old, true, parts));
    EXPECT_TRUE(log.Has("3 MapObject::LoadProfileData> Bad profile data version 99"));
}

TEST(MapObjectRules, ThinningHidesObjectsWhoseValueExceedsTheDensity)
{
    // (0, 0) gives 0; x = 0.02 gives 0.35 + 0.006 in single precision.
    EXPECT_FLOAT_EQ(ThinningValue(0.0f, 0.0f), 0.0f);
    // The value depends on the position alone, so it can be passed back as the density to test the
    // exact limit.
    const float h = ThinningValue(0.02f, 0.0f);
    EXPECT_NEAR(h, 0.356f, 1e-5f);
    EXPECT_FALSE(IsThinnedOut(0.02f, 0.0f, h)) << "equal stays visible";
    EXPECT_TRUE(IsThinnedOut(0.02f, 0.0f, h - 0.01f));
    EXPECT_FALSE(IsThinnedOut(0.02f, 0.0f, 1.0f)) << "full density never thins";
    const std::pair<int32_t, float> detail[] = {{0, 1.0f}, {1, 0.25f}, {2, 0.4f}, {3, 0.6f}, {4, 1.0f}};
    for (const auto& [setting, density] : detail)
        EXPECT_EQ(DensityForDetail(setting), density) << setting;
}

TEST(MapObjectRules, GridRectanglesFollowTheObjectsSize)
{
    // The numbers fit cells of 20, 36 to a step of the first two arguments: 30 falls in cell 1 and
    // 700 in cell 35, with one cell more on the tested sides.
    const MapObjectGridRect plain = GridRectOf(1, -1, 30.0f, 700.0f, false, false);
    EXPECT_EQ(plain.minX, 36 + 1 - 1);
    EXPECT_EQ(plain.maxX, 36 + 1 + 1);
    EXPECT_EQ(plain.minY, -36 + 35 - 1);
    const MapObjectGridRect small = GridRectOf(0, 0, 0.0f, 0.0f, false, true);
    EXPECT_EQ(small.maxX - small.minX, 2);
    // With both flags set the backdrop's wide reach wins over the small rectangle.
    const MapObjectGridRect backdrop = GridRectOf(0, 0, 0.0f, 0.0f, true, true);
    EXPECT_EQ(backdrop.maxX, 800);
}
