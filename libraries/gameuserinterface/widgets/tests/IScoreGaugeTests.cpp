/*
 * Checks the score gauge's count-up, its stars, the position of its needle and the grouping of
 * digits. Time comes from AppClock, which the fixture sets by hand: counting starts two seconds
 * after the start time and runs from there. Draw brings the shown score and the lit stars up to
 * the current clock, so DrawAt has to run before they are read, whereas ShownScoreAt and Fraction
 * answer directly. The fixture uses thresholds of 100 to 500 and 250 points.
 */
#include "scoregauge/IScoreGauge.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace scoregaugetest {

class ScoreGaugeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is set before the gauge is filled, and the start time is the same 100, so
        // every later clock value minus 102 is the time spent counting.
        AppClock::Set(100.0);
        gauge.left = 0;
        gauge.right = 400;
        gauge.SetFromAttributes("100,200,300,400,500", 250, 120);
        gauge.SetStartTime(100.0);
        target.skinWidth = target.skinHeight = 256;
    }
    void DrawAt(double clock)
    {
        AppClock::Set(clock);
        target.calls.clear();
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        gauge.Draw(display);
        display.End();
    }
    // The alpha of the star quad drawn over a rectangle.
    float StarAlpha(float x0, float y0)
    {
        // Finds the quad by its first vertex, compared exactly. The alpha is the top byte of the
        // colour, and -1 for no match fails any check for a real alpha.
        for (const auto& call : target.calls)
            for (size_t i = 0; i + 3 < call.vertices.size(); i += 4)
                if (call.vertices[i].x == x0 && call.vertices[i].y == y0)
                    return float(call.vertices[i].colour >> 24) / 255.0f;
        return -1.0f;
    }

    uitest::RecordingDrawTarget target;
    IScoreGauge gauge;
};

TEST_F(ScoreGaugeFixture, TwoAndAHalfSecondsIntoTheCountUpItShows250WithTwoStarsLit)
{
    DrawAt(101.0); // still in the pause
    EXPECT_EQ(gauge.GetShownScore(), 0u);
    DrawAt(104.5); // 2.5 s after the count-up began
    EXPECT_EQ(gauge.GetShownScore(), 250u);
    EXPECT_TRUE(gauge.IsStarLit(0));
    EXPECT_TRUE(gauge.IsStarLit(1));
    EXPECT_FALSE(gauge.IsStarLit(2));
    // cx = 200: star 1 at (60, 75), star 3 at (170, 0).
    EXPECT_NEAR(StarAlpha(60, 75), 1.0f, 0.01f);
    EXPECT_NEAR(StarAlpha(100, 20), 1.0f, 0.01f);
    // An unlit star is drawn at a tenth of full alpha. A byte can't hold 0.1 exactly, hence the
    // tolerance.
    EXPECT_NEAR(StarAlpha(170, 0), 0.1f, 0.01f);
    EXPECT_NEAR(StarAlpha(280, 75), 0.1f, 0.01f);
    // Each of the five intervals takes a fifth of the dial: 250 has passed two (0.4) and half of
    // the third (0.1).
    EXPECT_FLOAT_EQ(gauge.Fraction(250), 0.5f); // the needle stands upright
    DrawAt(200.0);
    EXPECT_EQ(gauge.GetShownScore(), 250u); // never past the points
}

TEST_F(ScoreGaugeFixture, TheCountUpCrossesOneIntervalASecond)
{
    EXPECT_EQ(gauge.ShownScoreAt(102.0), 0u);
    EXPECT_EQ(gauge.ShownScoreAt(102.5), 50u);
    EXPECT_EQ(gauge.ShownScoreAt(103.0), 100u);
    EXPECT_EQ(gauge.ShownScoreAt(104.0), 200u);
    gauge.SetPoints(900);
    // Five seconds cross the five thresholds. The last stretch, from 500 to 900, also takes a
    // second, so 107.5 shows 500 + 200 = 700 and 109 stays at 900.
    EXPECT_EQ(gauge.ShownScoreAt(107.0), 500u);
    EXPECT_EQ(gauge.ShownScoreAt(107.5), 700u);
    EXPECT_EQ(gauge.ShownScoreAt(109.0), 900u);
    EXPECT_FLOAT_EQ(gauge.Fraction(900), 1.0f);
    EXPECT_FLOAT_EQ(gauge.Fraction(150), 0.3f);
}

TEST_F(ScoreGaugeFixture, MissingOrFallingThresholdsKeepTheDialFinite)
{
    IScoreGauge blank;
    blank.SetFromAttributes("", 40, 0); // no thresholds: all 0
    // With all thresholds at 0 the intervals have no width, and a plain division by it would not
    // be finite.
    for (uint32_t s : {0u, 1u, 40u})
        EXPECT_TRUE(std::isfinite(blank.Fraction(s))) << s;
    EXPECT_FLOAT_EQ(blank.Fraction(40), 1.0f);
    EXPECT_EQ(blank.ShownScoreAt(AppClock::Get() + 100.0), 40u);
    IScoreGauge falling;
    falling.SetFromAttributes("300,200,100,400,500", 250, 0);
    EXPECT_TRUE(std::isfinite(falling.Fraction(250)));
    // 250 still lies in the first interval, 0 to 300, so it gets 250 / 300 of the first fifth,
    // about 0.167.
    EXPECT_NEAR(falling.Fraction(250), 250.0f / 300.0f * 0.2f, 1e-6f);
    // Past 400 four fifths are done, and 450 is halfway to 500: 0.8 + 0.1.
    EXPECT_NEAR(falling.Fraction(450), 0.9f, 1e-6f); // the falling ones count as passed
    EXPECT_LE(falling.ShownScoreAt(AppClock::Get() + 100.0), 250u);
    // Five numbers or nothing.
    IScoreGauge partial;
    partial.SetFromAttributes("1,2,3", 10, 0);
    // Three numbers are not used in part: the gauge behaves as with no thresholds, and its full
    // points fill the dial.
    EXPECT_FLOAT_EQ(partial.Fraction(10), 1.0f);
}

TEST_F(ScoreGaugeFixture, AFailedSessionLightsNoStar)
{
    gauge.SetPoints(IScoreGauge::kFailed);
    // Long after any count-up would have ended, so the 0 below is not just the opening pause.
    DrawAt(200.0);
    EXPECT_EQ(gauge.GetShownScore(), 0u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_FALSE(gauge.IsStarLit(i));
}

TEST(ScoreTextTest, DigitsAreGroupedInThrees)
{
    EXPECT_EQ(IScoreGauge::ScoreText(0), "0");
    EXPECT_EQ(IScoreGauge::ScoreText(999), "999");
    EXPECT_EQ(IScoreGauge::ScoreText(1000), "1,000");
    // The first group takes the digits left over, one here and two in the next case.
    EXPECT_EQ(IScoreGauge::ScoreText(1234567), "1,234,567");
    EXPECT_EQ(IScoreGauge::ScoreText(12345678), "12,345,678");
}

} // namespace scoregaugetest
