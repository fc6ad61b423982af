/*
 * Checks three helpers that don't depend on each other: value links that share a channel by name,
 * unit conversion with its display texts, and quaternions built from a look direction. Links in a
 * group see what any member sets, whether a table or a direct Join brought them together. The text
 * tests first install a lookup function in the global TrainsText and restore the previous one at
 * scope end. The rotation tests turn quaternions back into axis images, so they check where a
 * camera would point as well as the raw components.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "channels/ValueLink.h"
#include "rotation/RotationHelpers.h"
#include "services/TrainsText.h"
#include "units/UnitDisplay.h"

namespace {

TEST(ValueChannels, ConsumersBoundFirstShareTheChannelWithTheLaterPublisher)
{
    ValueChannelTable table;
    ValueLink a, b, publisher;
    // The two consumers pass different last arguments, 0 and 2, yet land in one group, because the
    // name alone picks the channel here.
    table.Bind(a, "stack", 0);
    table.Bind(b, "stack", 2);
    EXPECT_TRUE(a.SameGroup(b));
    table.Bind(publisher, "stack", 0);
    EXPECT_EQ(table.GetCount(), 1u);
    publisher.Set(2.0f);
    EXPECT_EQ(a.GetValue(), 2.0f);
    EXPECT_EQ(b.GetAccumulated(), 2.0f);
    publisher.Set(3.0f);
    EXPECT_EQ(a.GetValue(), 3.0f);
    // The value is replaced while the accumulated total adds up: 2 + 3 = 5.
    EXPECT_EQ(a.GetAccumulated(), 5.0f);
    ValueLink other;
    table.Bind(other, "whistle", 1);
    EXPECT_FALSE(other.SameGroup(a));
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST(ValueChannels, UnlinkingTheHeadKeepsTheOthersTogether)
{
    ValueLink head, second, third;
    second.Join(&head);
    third.Join(&head);
    EXPECT_FALSE(third.Join(&second)); // already one group
    // Both others joined through head, so its removal must relink them to each other. Otherwise
    // the value set on second would never reach third.
    head.Unlink();
    EXPECT_TRUE(head.IsAlone());
    EXPECT_TRUE(second.SameGroup(third));
    second.Set(4.0f);
    EXPECT_EQ(third.GetValue(), 4.0f);
    EXPECT_NE(head.GetValue(), 4.0f);
    EXPECT_FALSE(head.Join(nullptr));
}

// Gives short fixed texts for the keys the tests need and hands any other key back unchanged, so
// an unexpected key shows up in the failing comparison.
std::string Texts(const char* key)
{
    const std::string k = key;
    if (k == "$generic_units_inches")
        return "in";
    if (k == "$generic_units_kilopascals")
        return "kPa";
    if (k == "$generic_units_miles")
        return "mi";
    if (k == "$conv_fmt_text_angle")
        return "$(ANGLE) deg";
    if (k == "$conv_fmt_scale_text_metres")
        return "$(AMOUNT) m in $(SCALE)";
    if (k == "$conv_scale_ho")
        return "HO";
    return k;
}

// Installs Texts for the life of the object and then restores the previous source, even if the
// test returns early. Build it before any call that formats text.
struct TextTable
{
    TextTable() { old = TrainsText::Install(&Texts); }
    ~TextTable() { TrainsText::Install(old); }
    TrainsText::Source old;
};

TEST(UnitDisplay, ConversionsGiveTheValueAndItsText)
{
    TextTable table;
    struct Case
    {
        int system;
        double x;
        uint8_t code;
        double value;
        // Null where the text is not checked.
        const char* text;
    } cases[] = {
        {1, 1000, 1, 39.37, "39.37 in"}, {0, 10, 16, 68.95, "68.95 kPa"}, {1, 5, 4, 3.11, "3.11 mi"},
        {3, 3.6, 9, 1.0, nullptr},       {3, 10, 10, 4.4704, nullptr},    {3, 1, 13, 9.80665, nullptr},
    };
    for (const Case& c : cases) {
        std::string text;
        const double v = UnitDisplay::ConvertForSystem(c.system, c.x, c.code, &text);
        // The code is cast to int because a uint8_t would be printed as a character.
        EXPECT_NEAR(v, c.value, 0.01) << int(c.code);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
    // 0 and 17 lie just outside the valid codes 1 to 16. They give a value of 0 and an error text
    // ending in the code, such as "Imperial conversion error 17".
    for (uint8_t bad : {uint8_t(0), uint8_t(17)}) {
        std::string text;
        EXPECT_EQ(UnitDisplay::ConvertToMetric(5, bad, &text), 0.0);
        EXPECT_EQ(text, "Imperial conversion error " + std::to_string(bad));
    }
}

TEST(UnitDisplay, DisplayUnitsOfEachSystem)
{
    // Indexed by the unit code going in, with the display unit as the entry. Code 9, for instance,
    // becomes 9 in metric, 8 in SI and 10 in imperial. Metric and SI differ at codes 8, 9, 10 and
    // 13.
    const uint8_t metric[17] = {0, 1, 2, 3, 4, 2, 3, 4, 9, 9, 9, 11, 12, 13, 12, 15, 15};
    const uint8_t si[17] = {0, 1, 2, 3, 4, 2, 3, 4, 8, 8, 8, 11, 12, 11, 12, 15, 15};
    const uint8_t imperial[17] = {0, 5, 5, 6, 7, 5, 6, 7, 10, 10, 10, 14, 14, 14, 14, 16, 16};
    for (uint8_t code = 0; code <= 16; ++code) {
        EXPECT_EQ(UnitDisplay::GetMetricDisplayUnit(code), metric[code]);
        EXPECT_EQ(UnitDisplay::GetSIDisplayUnit(code), si[code]);
        EXPECT_EQ(UnitDisplay::GetImperialDisplayUnit(code), imperial[code]);
    }
    EXPECT_EQ(UnitDisplay::GetImperialDisplayUnit(uint8_t(200)), 0);
    // An unknown code gives an empty string, not a null pointer, which this comparison would
    // reject.
    EXPECT_STREQ(UnitDisplay::GetUnitName(20), "");
    EXPECT_STREQ(UnitDisplay::GetUnitName(10), "$generic_units_miles_per_hour");
}

TEST(UnitDisplay, RulerTexts)
{
    TextTable table;
    std::string text;
    // The angle is cut down, not rounded, so 359.9 never reads as 360.
    EXPECT_EQ(UnitDisplay::FormatAngleText(text, 359.9f), "359 deg");
    EXPECT_EQ(UnitDisplay::FormatDistanceText(text, 7, false, 87.1f, true), "1.0 m in HO");
}

// Compares the signs too, so a negated quaternion fails although it stands for the same rotation.
void ExpectQuaternion(const Zel::Quaternion& q, float x, float y, float z, float w)
{
    EXPECT_NEAR(q.x, x, 1e-6f);
    EXPECT_NEAR(q.y, y, 1e-6f);
    EXPECT_NEAR(q.z, z, 1e-6f);
    EXPECT_NEAR(q.w, w, 1e-6f);
}

TEST(RotationHelpers, LookDirectionsKeepWorldUp)
{
    // The sine and cosine of 45 degrees, the half angle of the quarter turn about X that lifts a
    // downward look to +Y.
    const float h = std::sqrt(0.5f);
    Zel::Quaternion q;
    ExpectQuaternion(Zel::QuaternionFromLookDirection(q, {0, 1, 0}), h, 0, 0, h);
    // The same direction at twice the length must give the same result.
    ExpectQuaternion(Zel::QuaternionFromLookDirection(q, {0, 2, 0}), h, 0, 0, h);
    ExpectQuaternion(Zel::QuaternionFromLookDirection(q, {0, 0, -1}), 0, 0, 0, 1);
    // A zero direction has nothing to normalise and falls back to no rotation, which is the look
    // along -Z.
    ExpectQuaternion(Zel::QuaternionFromLookDirection(q, {0, 0, 0}), 0, 0, 0, 1);
}

// Applies the rotation to a local axis the way FromMatrix reads the frame (rows are images).
Zel::Vector3 Image(const Zel::Quaternion& q, const Zel::Vector3& v)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Each row is the image of one local axis. For the quaternion (h, 0, 0, h) the third row is
    // (0, -1, 0), so local -Z lands on +Y.
    const float m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                        2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                        2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
    return Zel::Vector3{v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                        v.x * m[2] + v.y * m[5] + v.z * m[8]};
}

TEST(RotationHelpers, EveryLookIsAProperRotationThatFacesItsDirection)
{
    // Straight up and nearly straight up are the hard cases, since world up is then parallel or
    // almost parallel to the look and hardly fixes the roll. (3, -4, 1) checks a direction that is
    // not of unit length.
    const Zel::Vector3 directions[] = {{1, 0, 0}, {0, 0, 1}, {0.01f, 0, 1}, {0, 0, -1}, {3, -4, 1}, {0, 0.0316f, 1}};
    for (const Zel::Vector3& d : directions) {
        Zel::Quaternion q;
        Zel::QuaternionFromLookDirection(q, d);
        const Zel::Vector3 f = Zel::NormaliseOrZero(d);
        const Zel::Vector3 looks = Image(q, Zel::Vector3{0, 0, -1});
        EXPECT_NEAR(looks.x, f.x, 1e-5f) << d.x << "," << d.y << "," << d.z;
        EXPECT_NEAR(looks.y, f.y, 1e-5f);
        EXPECT_NEAR(looks.z, f.z, 1e-5f);
        const Zel::Vector3 up = Image(q, Zel::Vector3{0, 1, 0});
        EXPECT_GT(up.z, -0.05f); // never upside down
    }
    Zel::Quaternion side;
    Zel::QuaternionFromLookDirection(side, {1, 0, 0});
    // Looking along +X with +Z up puts the right hand at -Y. A mirrored frame would give +Y and
    // still pass the look and up checks.
    const Zel::Vector3 up = Image(side, Zel::Vector3{0, 1, 0});
    const Zel::Vector3 right = Image(side, Zel::Vector3{1, 0, 0});
    EXPECT_NEAR(up.z, 1.0f, 1e-6f);
    EXPECT_NEAR(right.y, -1.0f, 1e-6f);
}

TEST(RotationHelpers, MatrixProductsComposeRotations)
{
    Zel::Matrix3 a;
    a.RotateX(0.3f);
    Zel::Matrix3 receiver = a;
    receiver.Multiply(Zel::Matrix3::Identity());
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(receiver.m[i], a.m[i]);
    // This also relies on a new matrix starting as the identity.
    Zel::Matrix3 identity;
    identity.Multiply(a);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(identity.m[i], a.m[i]);
}

} // namespace
