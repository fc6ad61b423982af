/*
 * Tests the tile by attaching it to a parent that records messages and drawing it into a recording
 * target. Time passes only through the fixture's Draw, each call being one glide step, so the
 * tests can predict exact opacities, edges and remaining time.
 */
#include "IGameplayMenuTile.h"

#include "browser/IBrowser.h"

#include "bus/NuMessageData.h"
#include "draw/DisplayInterface.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gameplaytiletest {

// The tile's parent: the messages it hears.
class Menu : public IElement, public NuMessageRecipient
{
public:
    int HandleMessage(NuMessageData& message) override
    {
        heard.push_back(message.name.TextOrEmpty());
        return 0;
    }
    std::vector<std::string> heard;
};

// A content element that counts what reaches it.
class Content : public IElement
{
public:
    bool OnMouseButton(uint64_t, UIPoint, uint32_t) override
    {
        ++buttons;
        return true;
    }
    void OnPointerUp(uint64_t) override { ++ups; }
    int buttons = 0;
    int ups = 0;
};

class TileFixture : public ::testing::Test
{
protected:
    void SetUp() override { IElement::AttachChild(&menu, &tile); }
    // Unhooks the tile before the members are destroyed, which happens in reverse order: tile,
    // menu, then target.
    void TearDown() override { tile.DetachFromParent(); }
    void Draw()
    {
        DisplayInterface display;
        display.Begin(0, 0, 800, 600, &target);
        tile.Draw(display);
        display.End();
    }

    uitest::RecordingDrawTarget target;
    Menu menu;
    IGameplayMenuTile tile;
};

TEST_F(TileFixture, TheFirstTargetPlacesAndADurationOfZeroIsReachedAtTheNextDraw)
{
    tile.SetTarget(1.0f, 0.0f, IRect2(10, 20, 110, 220), 0.0f);
    EXPECT_TRUE(tile.IsPlaced());
    EXPECT_FLOAT_EQ(tile.left, 10.0f);
    EXPECT_FLOAT_EQ(tile.GetOpacity(), 0.0f); // the opacity glides
    Draw();
    EXPECT_FLOAT_EQ(tile.GetOpacity(), 1.0f);
    // Without a frame the browser fills the tile; with one it is inset by 5.
    EXPECT_FLOAT_EQ(tile.GetBrowser().left, 10.0f);
    // Only the frame opacity differs from the last goal, which is enough for the call to be
    // accepted.
    tile.SetTarget(1.0f, 1.0f, IRect2(10, 20, 110, 220), 0.0f);
    Draw();
    EXPECT_FLOAT_EQ(tile.GetBrowser().left, 15.0f);
    EXPECT_FLOAT_EQ(tile.GetBrowser().bottom, 215.0f);
}

TEST_F(TileFixture, AGlideOfAThirdOfASecondStepsByItsRemainingTime)
{
    // Placing the tile and settling it at opacity 0 first makes the next call a real glide, not a
    // first placement.
    tile.SetTarget(0.0f, 0.0f, IRect2(0, 0, 100, 100), 0.0f);
    Draw();
    tile.SetTarget(1.0f, 0.0f, IRect2(0, 0, 200, 100), 0.3f);
    float opacity = 0.0f;
    float remaining = 0.3f;
    // Repeats Glide's arithmetic beside the tile. The loop stops when one step or less is left,
    // and the extra Draw after it must land exactly on the targets.
    while (remaining > IGameplayMenuTile::kStep) {
        const float w = IGameplayMenuTile::kStep / remaining;
        opacity = opacity * (1.0f - w) + w;
        remaining -= IGameplayMenuTile::kStep;
        Draw();
        EXPECT_NEAR(tile.GetOpacity(), opacity, 1e-5f);
        EXPECT_NEAR(tile.GetRemaining(), remaining, 1e-5f);
    }
    Draw();
    EXPECT_FLOAT_EQ(tile.GetOpacity(), 1.0f);
    EXPECT_FLOAT_EQ(tile.right, 200.0f);
    EXPECT_FLOAT_EQ(tile.GetRemaining(), 0.0f);
}

TEST_F(TileFixture, RepeatingTheTargetsWithALongerDurationChangesNothing)
{
    tile.SetTarget(0.0f, 0.0f, IRect2(0, 0, 100, 100), 0.0f);
    tile.SetTarget(1.0f, 0.0f, IRect2(0, 0, 100, 100), 0.3f);
    Draw();
    // One draw has taken the remaining time from 0.3 to 0.27, so the repeat with 0.3 is ignored
    // while the one with 0.1 replaces it.
    const float remaining = tile.GetRemaining();
    tile.SetTarget(1.0f, 0.0f, IRect2(0, 0, 100, 100), 0.3f);
    EXPECT_FLOAT_EQ(tile.GetRemaining(), remaining);
    tile.SetTarget(1.0f, 0.0f, IRect2(0, 0, 100, 100), 0.1f);
    EXPECT_FLOAT_EQ(tile.GetRemaining(), 0.1f);
}

TEST_F(TileFixture, InTileModeAReleaseIsOneBrowserClickAndReachesNothingElse)
{
    Content content;
    tile.SetContent(&content);
    EXPECT_TRUE(tile.HasContent());
    tile.SetClickMode(true);
    // Click mode reports the button as handled although the content's counter stays at 0.
    EXPECT_TRUE(tile.OnMouseButton(0, UIPoint{5, 5}, UIMouse::kLeftDown));
    tile.OnPointerDown(0);
    tile.OnPointerUp(0);
    EXPECT_EQ(menu.heard, (std::vector<std::string>{"browser-click"}));
    EXPECT_EQ(content.buttons, 0);
    EXPECT_EQ(content.ups, 0);
    // Out of tile mode the content gets the input.
    tile.SetClickMode(false);
    tile.OnPointerUp(0);
    EXPECT_EQ(content.ups, 1);
    // The content is a local that dies before the tile, so the tile's pointer to it is cleared
    // here.
    tile.SetContent(nullptr);
    EXPECT_FALSE(tile.HasContent());
}

} // namespace gameplaytiletest
