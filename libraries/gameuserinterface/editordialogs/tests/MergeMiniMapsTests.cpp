// The merge window's maps: the other route's sections drawn where the offset
// puts them, a red square on each that lands on the open route's ground,
// the destination's view taken over, and no pointer input of its own.

#include "merge/MergeMiniMaps.h"

#include "clock/AppClock.h"
#include "controls/IRadio.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "tests/ElementTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mergeminimapstests
{

using Cell = MergeMapWorld::Cell;

// Both maps are raw pointers created with the fixture, handed to the window system as children in
// SetUp, and detached and deleted in TearDown. The worlds they are bound to are members, so they
// outlive the maps.
class MergeMiniMapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FontManager::Get().ResetForTests();
        // The clock stands at 100.0, the same value both worlds' callbacks return, so nothing
        // drawn depends on real time.
        AppClock::Set(100.0);
        system.SetScreenSize(800, 600);
        // Both maps get the same 400 by 400 rectangle. With equal centre and scale a world point
        // then falls on the same pixel in both, which the view test compares.
        for (IMiniMap* map : {static_cast<IMiniMap*>(destination), static_cast<IMiniMap*>(source)}) {
            map->left = 0;
            map->top = 0;
            map->right = 400;
            map->bottom = 400;
            IElement::AttachChild(&system, map);
        }
        destination->BindWorld(&destinationWorld);
        source->BindWorld(&sourceWorld);
        // With cells 720 wide, (720, 720) is the corner where cells (0,0), (1,0), (0,1) and (1,1)
        // meet, so the ground of both worlds lies around the middle of the view.
        destination->SetViewCentre(MiniMapPoint{720, 720, 0}, true);
    }
    void TearDown() override
    {
        // Detaching comes before the delete, so the system has no child pointer to a dead map when
        // it updates below.
        for (IMiniMap* map : {static_cast<IMiniMap*>(destination), static_cast<IMiniMap*>(source)}) {
            map->DetachFromParent();
            delete map;
        }
        system.Update();
        FontManager::Get().ResetForTests();
    }
    // The source is drawn after the destination into the same target. A linked source takes over
    // the scale and counts its red squares in the course of a frame, so a test changes offset or
    // scale first, calls this, and only then reads the results.
    void Frame()
    {
        display->Begin(0, 0, 800, 600, &target);
        destination->Draw(*display);
        source->Draw(*display);
        display->End();
    }

    UIWindowSystem system;
    MergeMapWorld destinationWorld{{{0, 0}, {1, 0}, {0, 1}}, [] { return 100.0; }};
    MergeMapWorld sourceWorld{{{0, 0}, {0, 1}}, [] { return 100.0; }};
    IMiniMapMergeDst* destination = new IMiniMapMergeDst();
    IMiniMapMergeSrc* source = new IMiniMapMergeSrc();
    uitest::RecordingDrawTarget target;
    std::unique_ptr<DisplayInterface> display = std::make_unique<DisplayInterface>();
};

TEST_F(MergeMiniMapsTest, EachSourceSectionOnTheOpenRoutesGroundGetsARedSquare)
{
    source->Link(destination);
    struct Case
    {
        int16_t x, y;
        int32_t red;
    };
    // Source (0,0) and (0,1) over the open route's (0,0), (1,0) and (0,1).
    const Case cases[] = {{0, 0, 2}, {1, 0, 1}, {0, -1, 1}, {1, -1, 1}, {-1, 0, 0}, {5, 5, 0}, {2, 0, 0}};
    // Offset (1, 0) puts the source's sections on (1,0), which is taken, and (1,1), which is free:
    // one square. Offset (1, -1) gives (1,-1), free, and (1,0), taken: again one. At (2, 0) both
    // cells are free, so there is no square and no overlap.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        source->SetMergeOffset(c.x, c.y);
        EXPECT_EQ(source->GetMergeOffsetX(), c.x);
        EXPECT_EQ(source->GetMergeOffsetY(), c.y);
        Frame();
        EXPECT_EQ(source->GetRedSquaresDrawn(), c.red);
        EXPECT_EQ(source->IsOverlapping(), c.red > 0);
    }
    // The sections themselves move with the offset.
    source->SetMergeOffset(3, -2);
    // The world hands out its sections already shifted: (0,1) moved by (3,-2) is (3,-1). The
    // bounds follow, from x 3 * 720 = 2160 up to y 0, the upper edge of row -1.
    const std::vector<MiniMapSection> shifted = sourceWorld.GetSections();
    ASSERT_EQ(shifted.size(), 2u);
    EXPECT_EQ(shifted[1].cellX, 3);
    EXPECT_EQ(shifted[1].cellY, -1);
    const MiniMapBox bounds = sourceWorld.GetGroundBounds();
    EXPECT_DOUBLE_EQ(bounds.x0, 3 * 720.0);
    EXPECT_DOUBLE_EQ(bounds.y1, 0.0);
}

TEST_F(MergeMiniMapsTest, TheSourceTakesTheDestinationsViewAndNoPointer)
{
    // The two maps start with different scales, so the equality checked after linking can't hold
    // by chance.
    EXPECT_FLOAT_EQ(destination->m_scale, 0.8f);
    EXPECT_FLOAT_EQ(source->m_scale, 60.0f);
    EXPECT_FALSE(destination->m_moveEditorCamera);
    EXPECT_FALSE(destination->m_displayOptionsMenu);
    EXPECT_FALSE(destination->GetZoomIn()->IsVisible());
    // Unlinked, it draws nothing and reports nothing.
    source->SetMergeOffset(0, 0);
    Frame();
    EXPECT_EQ(source->GetRedSquaresDrawn(), 0);
    EXPECT_FALSE(source->IsOverlapping());

    source->Link(destination);
    // The scale changes after Link, which shows that the source follows the destination at each
    // frame and doesn't just copy its view once when linked.
    destination->m_scale = 2.5f;
    Frame();
    EXPECT_FLOAT_EQ(source->m_scale, 2.5f);
    EXPECT_DOUBLE_EQ(source->m_centre.x, destination->m_centre.x);
    EXPECT_DOUBLE_EQ(source->m_centre.y, destination->m_centre.y);
    // The same point lands on the same pixel of both maps.
    const UIPoint a = destination->Project(MiniMapPoint{1440, 720, 0});
    const UIPoint b = source->Project(MiniMapPoint{1440, 720, 0});
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    // The point is the middle of the source's rectangle, so the miss comes from the map refusing
    // the pointer and not from the point lying outside.
    EXPECT_FALSE(source->HitTest(UIPoint{200, 200})) << "clicks reach what lies beneath";
}

// A straight stretch across the middle of a cell, from its corner's frame.
MiniMapStretch Straight(int32_t cellX, int32_t cellY)
{
    // The curve is given in the cell's own frame, from (100, 360) to (600, 360), with both
    // tangents equal to the chord so that it is straight. The bounds are in world units instead:
    // for cell (1, 0) they run from x 820 to 1320 at y 360. The cell indices tie the two frames
    // together.
    MiniMapStretch s;
    s.segment.InitHermite(Zel::Vector3{100, 360, 0}, Zel::Vector3{500, 0, 0}, Zel::Vector3{600, 360, 0},
                          Zel::Vector3{500, 0, 0});
    s.cellX = cellX;
    s.cellY = cellY;
    s.bounds.Extend(cellX * 720.0 + 100, cellY * 720.0 + 360);
    s.bounds.Extend(cellX * 720.0 + 600, cellY * 720.0 + 360);
    return s;
}

TEST(MergeMapWorld, TheTrackMovesWithTheOffsetAndBothMapsDrawIt)
{
    FontManager::Get().ResetForTests();
    AppClock::Set(100.0);
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    MergeMapWorld destinationWorld{{{0, 0}, {1, 0}}, [] { return 100.0; }, {Straight(0, 0), Straight(1, 0)}};
    MergeMapWorld sourceWorld{{{0, 0}}, [] { return 100.0; }, {Straight(0, 0)}};
    MergeMapWorld bareWorld{{{0, 0}}, [] { return 100.0; }};
    EXPECT_TRUE(bareWorld.GetStretches().empty()) << "a world given no track has none";

    // Each row: the source's offset, where its stretch then lies.
    struct Case
    {
        int16_t x, y;
        double x0, y0;
    };
    // The expected corner is the offset times 720 plus the stretch's own start. For (2, -1) that
    // is 1440 + 100 = 1540 and -720 + 360 = -360.
    const Case cases[] = {{0, 0, 100, 360}, {2, -1, 1540, -360}, {-3, 4, -2060, 3240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        sourceWorld.SetOffset(c.x, c.y);
        const std::vector<MiniMapStretch> shifted = sourceWorld.GetStretches();
        ASSERT_EQ(shifted.size(), 1u);
        EXPECT_EQ(shifted[0].cellX, c.x);
        EXPECT_EQ(shifted[0].cellY, c.y);
        EXPECT_DOUBLE_EQ(shifted[0].bounds.x0, c.x0);
        EXPECT_DOUBLE_EQ(shifted[0].bounds.y0, c.y0);
        // A shift moves both ends alike, so the width stays 600 - 100 = 500.
        EXPECT_DOUBLE_EQ(shifted[0].bounds.x1 - shifted[0].bounds.x0, 500.0);
    }

    auto* destination = new IMiniMapMergeDst();
    auto* source = new IMiniMapMergeSrc();
    for (IMiniMap* map : {static_cast<IMiniMap*>(destination), static_cast<IMiniMap*>(source)}) {
        map->left = 0;
        map->top = 0;
        map->right = 400;
        map->bottom = 400;
        IElement::AttachChild(&system, map);
    }
    destination->BindWorld(&destinationWorld);
    source->BindWorld(&sourceWorld);
    source->Link(destination);
    source->SetMergeOffset(0, 1);
    destination->SetViewCentre(MiniMapPoint{720, 720, 0}, true);
    destination->m_scale = 1.0f;
    uitest::RecordingDrawTarget target;
    DisplayInterface display;
    display.Begin(0, 0, 800, 600, &target);
    destination->Draw(display);
    source->Draw(display);
    display.End();
    // Each map records a start for each stretch it draws, so these sizes tell how many stretches
    // of its own world a map drew in this frame.
    EXPECT_EQ(destination->m_stretchStarts.size(), 2u) << "the open route's two stretches";
    EXPECT_EQ(source->m_stretchStarts.size(), 1u) << "the other route's stretch, where the offset puts it";
    // The maps go while the worlds they are bound to, locals of this test, still exist.
    for (IMiniMap* map : {static_cast<IMiniMap*>(destination), static_cast<IMiniMap*>(source)}) {
        map->DetachFromParent();
        delete map;
    }
    system.Update();
    FontManager::Get().ResetForTests();
}

} // namespace mergeminimapstests
