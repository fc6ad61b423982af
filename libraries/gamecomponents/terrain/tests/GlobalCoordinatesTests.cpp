/*
 * Covers geographic coordinates: their text, movement by metres, storage in a TagContainer, change
 * listeners, and the stream form of world positions. The fixture points the shared interface text
 * tables at the source data and clears them afterwards, so that the language strings do not carry
 * over into other tests.
 */
#include "TerrainTestSupport.h"

#include "geo/GlobalCoordinates.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GlobalCoordinatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
    }
    void TearDown() override
    {
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
};

// Splits signed degrees into whole degrees, minutes and a sign flag, since the setters take them
// apart: -33.5 becomes 33, 30.0 and false.
GlobalCoordinates At(double lat, double lon)
{
    GlobalCoordinates g;
    g.SetLatitude(int(std::fabs(lat)), float((std::fabs(lat) - std::floor(std::fabs(lat))) * 60.0), lat >= 0);
    g.SetLongitude(int(std::fabs(lon)), float((std::fabs(lon) - std::floor(std::fabs(lon))) * 60.0), lon >= 0);
    return g;
}

TEST_F(GlobalCoordinatesTest, TextShowsDegreesAndTruncatedMinutes)
{
    const struct
    {
        double lat, lon;
        const char* text;
    } cases[] = {
        {-33.5, 151.25, "S 33\xC2\xB0 30.000' E 151\xC2\xB0 15.000'"},
        {0.0, 0.0, "N 0\xC2\xB0 0.000' W 0\xC2\xB0 0.000'"},
        {10.99999, -1.5, "N 10\xC2\xB0 59.999' W 1\xC2\xB0 30.000'"},
    };
    // Zero longitude prints W although At passes true for its sign, so E needs a value above zero.
    // Minutes of 59.9994 stay at 59.999 and do not carry into the next degree.
    for (const auto& c : cases)
        EXPECT_STREQ(At(c.lat, c.lon).ToText().Text(), c.text) << c.lat << " " << c.lon;
}

TEST_F(GlobalCoordinatesTest, OffsetMovesByMetresAndWrapsTheLongitude)
{
    GlobalCoordinates g;
    // The offset is ordered south, east, up: a positive first element lowers the latitude, here by
    // one degree for about 111317 m.
    const float east[3] = {0.0f, 1000.0f, 2.0f};
    g.Offset(east, 0.0);
    EXPECT_NEAR(g.Longitude(), 0.0089833, 1e-6);
    EXPECT_EQ(g.Altitude(), 2.0f);
    const float south[3] = {111317.10278987885f, 0.0f, 0.0f};
    g.Offset(south, 0.0);
    EXPECT_NEAR(g.Latitude(), -1.0, 1e-6);

    GlobalCoordinates w = At(0.0, 179.99);
    const float far[3] = {0.0f, 5000.0f, 0.0f};
    w.Offset(far, 0.0);
    // 5000 m is about 0.0449 degrees, which leads to 180.0349 and wraps to -179.9651.
    EXPECT_NEAR(w.Longitude(), 179.99 + 5000.0 / 111319.5 - 360.0, 1e-3);
    EXPECT_LT(w.Longitude(), -179.9);
    GlobalCoordinates m;
    m.SetLongitude(180, 0.0f, false);
    const float none[3] = {0.0f, 0.0f, 0.0f};
    // Even a zero offset normalises: -180 becomes 180, so the date line has one value.
    m.Offset(none, 0.0);
    EXPECT_EQ(m.Longitude(), 180.0);
}

TEST_F(GlobalCoordinatesTest, ConfigurationsRoundTripAndListenersHearEveryChange)
{
    GlobalCoordinates g;
    int heard = 0;
    const uint32_t token = g.Connect([&](const char* message, const GlobalCoordinates& source) {
        EXPECT_STREQ(message, "global-coordinates-changed");
        EXPECT_EQ(&source, &g);
        ++heard;
    });
    const struct
    {
        std::vector<float> lat;
        double expected;
    } cases[] = {{{10, 30}, 10.5}, {{10, 30, -1}, -10.5}, {{10}, 0.0}};
    // The third array element is the sign. The order of the cases matters: the one-element array
    // follows -10.5, so reading 0 shows that a short array resets the latitude instead of keeping
    // the old one.
    for (const auto& c : cases) {
        TagContainer config = TagContainer::MakeNew();
        config.SetFloatArray(Zel::PString("latitude"), c.lat);
        config.SetFloat(Zel::PString("altitude"), 12.0f);
        heard = 0;
        g.Load(config);
        EXPECT_EQ(heard, 2);
        EXPECT_DOUBLE_EQ(g.Latitude(), c.expected);
        EXPECT_EQ(g.Altitude(), 12.0f);
    }
    GlobalCoordinates source = At(-33.5, 151.25);
    g.Assign(source);
    GlobalCoordinates back;
    back.Load(g.Save());
    EXPECT_NEAR(back.Latitude(), -33.5, 1e-6);
    EXPECT_NEAR(back.Longitude(), 151.25, 1e-6);
    std::vector<float> lon;
    ASSERT_TRUE(GlobalCoordinates().Save().GetFloatArray(Zel::PString("longitude"), lon));
    // Zero is saved with sign 1, never with a sign of 0.
    EXPECT_EQ(lon, (std::vector<float>{0.0f, 0.0f, 1.0f}));
    g.Disconnect(token);
    heard = 0;
    g.Reset();
    EXPECT_EQ(heard, 0);
}

// The form is two 16-bit cells and three floats, 2 * 2 + 3 * 4 = 16 bytes. Writing normalises
// first: 730 m in cell 2 becomes 10 m in cell 3, as cells are 720 m wide.
TEST_F(GlobalCoordinatesTest, WorldPositionsHaveASixteenByteStreamForm)
{
    WorldCoordinate p(2, -1, 730.0f, 5.0f, 7.5f, false);
    CXStreamDynamicBuffer out;
    GlobalCoordinates::WriteWorldCoordinate(out, p);
    const std::vector<uint8_t> bytes = StreamBytes(out);
    ByteWriter expected;
    expected.I16(3).I16(-1).F32(10.0f).F32(5.0f).F32(7.5f);
    EXPECT_EQ(bytes, expected.bytes);
    auto in = StreamOf(bytes);
    WorldCoordinate q;
    GlobalCoordinates::ReadWorldCoordinate(*in, q);
    EXPECT_EQ(q.cellX, 3);
    EXPECT_EQ(q.x, 10.0f);
    EXPECT_FALSE(q.normalised);
    auto shortIn = StreamOf(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
    // Six bytes hold both cells but only half of x. The cells are kept, and x and z become 0
    // rather than keeping the values from the read before.
    GlobalCoordinates::ReadWorldCoordinate(*shortIn, q);
    EXPECT_EQ(q.cellY, -1);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
}

} // namespace
