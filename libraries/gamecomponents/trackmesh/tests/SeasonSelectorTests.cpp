#include "specs/SeasonSelector.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

#include <string>

TEST(SeasonSelectorTests, TheTreeTestsTheSeasonRangeAndTheSnowLine)
{
    // Winter (a range wrapping over the year's end) above the snow line gives
    // variant 3, winter below it 2; the rest of the year 1.
    SeasonSelector selector;
    selector.Load(MeshTestConfig(R"(season-range 0.8,0.2
branch-true
{
  above-snow-line 1
  branch-true
  {
    output-season 3
  }
  branch-false
  {
    output-season 2
  }
}
branch-false
{
  output-season 1
}
)"));
    ASSERT_FALSE(selector.IsEmpty());
    struct Case
    {
        float season, snowLine, height;
        uint8_t variant;
    };
    const Case cases[] = {
        {0.9f, 100.0f, 150.0f, 3}, {0.1f, 100.0f, 150.0f, 3}, {0.8f, 100.0f, 100.0f, 3}, // the ends count
        {0.9f, 100.0f, 50.0f, 2},  {0.2f, 100.0f, 99.9f, 2},                             // below the snow line
        {0.5f, 100.0f, 150.0f, 1}, {0.21f, -1e9f, 0.0f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selector.Evaluate(c.season, c.snowLine, c.height), c.variant)
            << c.season << " " << c.snowLine << " " << c.height;
}

TEST(SeasonSelectorTests, EmptyOddAndDeepSoups)
{
    struct Case
    {
        std::string soup;
        float season;
        uint8_t variant;
    };
    const Case cases[] = {
        {"", 0.5f, 0},                                                                 // no selector
        {"output-season 7\n", 0.5f, 7},                                                // a lone leaf
        {"output-season 258\n", 0.5f, 2},                                              // its low byte
        {"season-range 0.1,0.2,0.3\nbranch-true\n{\n  output-season 4\n}\n", 0.5f, 4}, // three values: 0 to 1
        {"season-range 0.1,0.2\nbranch-true\n{\n  output-season 4\n}\n", 0.5f, 0},     // a missing branch: 0
        {"season-range 0.1,0.2\nbranch-false\n{\n}\n", 0.15f, 0},                      // and an empty one
    };
    for (const Case& c : cases) {
        SeasonSelector selector;
        selector.Load(MeshTestConfig(c.soup));
        EXPECT_EQ(selector.IsEmpty(), c.soup.empty()) << c.soup;
        EXPECT_EQ(selector.Evaluate(c.season, 0.0f, 0.0f), c.variant) << c.soup;
    }

    // Nesting past the depth bound reads as variant 0 where it is cut.
    std::string deep;
    for (int i = 0; i < SeasonSelector::kMaxDepth + 10; ++i)
        deep += "branch-true\n{\n";
    deep += "output-season 9\n";
    for (int i = 0; i < SeasonSelector::kMaxDepth + 10; ++i)
        deep += "}\n";
    SeasonSelector selector;
    selector.Load(MeshTestConfig(deep));
    EXPECT_EQ(selector.Evaluate(0.5f, 0.0f, 0.0f), 0);
}
