/*
 * Tests the dialog for a world's origin, which splits signed decimal degrees into whole degrees,
 * minutes and a side, and joins them again on confirm. Edits stay in the dialog's fields until
 * then, and reset fills the fields from the region's origin or, without a region, with zeros.
 * Services owns both origins and counts change notices, applied edits and closes, so a cancel can
 * be told from a confirm.
 */
#include "origin/DlgOrigin.h"

#include "geo/GlobalCoordinates.h"

#include <gtest/gtest.h>

namespace origintests
{

struct Services : OriginServices
{
    GlobalCoordinates world;
    GlobalCoordinates region;
    bool hasRegion = false;
    float altitude = 0.0f;
    int32_t applied = 0, closes = 0, notices = 0;
    Services()
    {
        // Counts changes to the world's origin. The callback captures this, so a Services must not
        // be copied or moved.
        world.Connect([this](const char*, const GlobalCoordinates&) { ++notices; });
    }
    GlobalCoordinates& GetWorldOrigin() override { return world; }
    const GlobalCoordinates* GetRegionOrigin() const override { return hasRegion ? &region : nullptr; }
    void SetWorldAltitude(float m) override { altitude = m; }
    void OnOriginApplied() override { ++applied; }
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override { ++closes; }
};

TEST(DlgOrigin, OpensWithTheWorldsOriginSplit)
{
    struct Case
    {
        int latD;
        float latM;
        bool north;
        int lonD;
        float lonM;
        bool east;
        const char* latRadio;
        const char* lonRadio;
    };
    const Case cases[] = {
        {33, 30.0f, false, 151, 15.0f, true, "SOTH", "EAST"}, // -33.5, 151.25
        {0, 0.0f, true, 0, 0.0f, false, "NRTH", "WEST"},      // exactly 0: north, but west
    };
    for (size_t i = 0; i < 2; ++i)
    {
        Services s;
        // The second case leaves the origin untouched at 0, 0.
        if (i == 0)
        {
            s.world.SetLatitude(33, 30.0f, false);
            s.world.SetLongitude(151, 15.0f, true);
        }
        DlgOrigin d(s);
        const Case& c = cases[i];
        EXPECT_EQ(d.GetFields().latitudeDegrees, c.latD);
        EXPECT_FLOAT_EQ(d.GetFields().latitudeMinutes, c.latM);
        EXPECT_EQ(d.GetFields().longitudeDegrees, c.lonD);
        EXPECT_FLOAT_EQ(d.GetFields().longitudeMinutes, c.lonM);
        EXPECT_STREQ(d.GetLatitudeRadio(), c.latRadio);
        EXPECT_STREQ(d.GetLongitudeRadio(), c.lonRadio);
    }
    Services s;
    s.world.SetLatitude(33, 30.0f, false);
    EXPECT_DOUBLE_EQ(s.world.Latitude(), -33.5);
}

// 51 degrees 30 minutes north is 51 + 30 / 60 = 51.5, and 0 degrees 7.5 minutes west is -(7.5 /
// 60) = -0.125.
TEST(DlgOrigin, ConfirmWritesAndCancelDoesNot)
{
    Services s;
    {
        DlgOrigin d(s);
        d.Edit().latitudeDegrees = 51;
        d.Edit().latitudeMinutes = 30.0f;
        d.OnChildEvent("NRTH", 1);
        d.Edit().longitudeDegrees = 0;
        d.Edit().longitudeMinutes = 7.5f;
        d.OnChildEvent("WEST", 1);
        d.Edit().altitude = 35.0f;
        const int32_t before = s.notices;
        d.OnChildEvent("VW_R", 1);
        EXPECT_EQ(s.notices, before);
        EXPECT_DOUBLE_EQ(s.world.Latitude(), 0.0);
        EXPECT_EQ(s.applied, 0);
    }
    DlgOrigin d(s);
    // No NRTH event is needed here, since a latitude of 0 opens as north.
    d.Edit().latitudeDegrees = 51;
    d.Edit().latitudeMinutes = 30.0f;
    d.Edit().longitudeMinutes = 7.5f;
    d.OnChildEvent("WEST", 2);
    d.Edit().altitude = 35.0f;
    d.OnChildEvent("VW_L", 1);
    EXPECT_DOUBLE_EQ(s.world.Latitude(), 51.5);
    EXPECT_DOUBLE_EQ(s.world.Longitude(), -0.125);
    EXPECT_FLOAT_EQ(s.altitude, 35.0f);
    EXPECT_EQ(s.applied, 1);
    EXPECT_TRUE(d.IsClosed());
    // One close comes from the cancelled dialog and one from the confirmed, as both share s.
    EXPECT_EQ(s.closes, 2);
}

// At 180 degrees the minutes are dropped, because 180 degrees 12 minutes would lie past the end of
// the range; at 179 they stay.
TEST(DlgOrigin, LongitudeStopsAt180AndResetFollowsTheRegion)
{
    Services s;
    DlgOrigin d(s);
    d.Edit().longitudeMinutes = 12.0f;
    d.Edit().longitudeDegrees = 179;
    d.OnChildEvent("LNGD", 108);
    EXPECT_FLOAT_EQ(d.GetFields().longitudeMinutes, 12.0f);
    d.Edit().longitudeDegrees = 180;
    d.OnChildEvent("LNGD", 108);
    EXPECT_FLOAT_EQ(d.GetFields().longitudeMinutes, 0.0f);

    d.Edit().altitude = 99.0f;
    // Opening at longitude 0 selects west, but a reset to 0 selects east.
    d.OnChildEvent("RSET", 1);
    EXPECT_EQ(d.GetFields().latitudeDegrees, 0);
    EXPECT_TRUE(d.GetFields().north);
    EXPECT_TRUE(d.GetFields().east) << "a reset without a region is 0 east";
    EXPECT_FLOAT_EQ(d.GetFields().altitude, 0.0f);

    s.hasRegion = true;
    s.region.SetLatitude(45, 0.0f, true);
    s.region.SetLongitude(7, 30.0f, false);
    d.OnChildEvent("RSET", 1);
    EXPECT_EQ(d.GetFields().latitudeDegrees, 45);
    EXPECT_STREQ(d.GetLongitudeRadio(), "WEST");
    EXPECT_FLOAT_EQ(d.GetFields().longitudeMinutes, 30.0f);
}

} // namespace origintests
