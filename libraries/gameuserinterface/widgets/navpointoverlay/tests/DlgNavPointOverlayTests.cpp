// The navigation-point overlay over the 2-D display.

#include "DlgNavPointOverlay.h"

#include "ElementTestSupport.h"
#include "containers/TagContainer.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "ui/ResourceHandle.h"
#include "ui/TextureGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Targets : NavPointsHost
{
    bool driver = true;
    std::vector<NavTarget> targets;
    bool IsDriverModuleRunning() const override { return driver; }
    bool IsInterfaceDisplayOn() const override { return true; }
    void TriggerSoundEvent(const char*) override {}
    void PostDriverMessage(const char*, const char*) override {}
    void CollectTargets(std::vector<NavTarget>& out) override { out = targets; }
    bool FindTarget(uint32_t id, NavTarget& out) override
    {
        for (const NavTarget& t : targets)
            if (t.id == id) {
                out = t;
                return true;
            }
        return false;
    }
    std::string GetInterfaceText(const char*) override { return "$(DIST) km"; }
};

// A camera at the origin looking along +y, straight distances along the track.
struct World : NavOverlayWorld, NavOverlayTrack
{
    explicit World(NavPoints& p) : points(p), icons(CXString("NavPoints::m_iconTexture"), nullptr)
    {
        icons.Assign(std::vector<ResourceHandle>(10));
    }
    bool ready = true;
    NavPoints& points;
    TextureGroup icons;
    bool IsDriverReady() const override { return ready; }
    NavPoints* GetNavPoints() override { return &points; }
    const NavTrain* GetTrain() override { return nullptr; }
    bool GetFrame(NavOverlayFrame& frame) override
    {
        frame.cameraPosition = WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f);
        frame.width = 1024.0f;
        frame.height = 768.0f;
        frame.viewingDistance = 10.0f;
        return true;
    }
    NavOverlayTrack& Track() override { return *this; }
    TextureGroup* GetIconTextures() override { return &icons; }
    float GetFadeAlpha() const override { return 0.0f; }
    bool IsMetric() const override { return true; }
    float TrackDistanceTo(const NavTarget&, float camera) override { return camera; }
};

TagContainer PointAt(const char* name, const char* caption)
{
    TagContainer points = TagContainer::MakeNew();
    TagContainer p = TagContainer::MakeNew();
    p.SetString(TagContainer::MakeTagName("tobj"), Zel::PString(name));
    p.SetInt(TagContainer::MakeTagName("icon"), 3);
    p.SetString(TagContainer::MakeTagName("text"), Zel::PString(caption));
    points.SetSoup(TagContainer::MakeTagName("0"), p);
    return points;
}

// The overlay covers the screen, takes no focus and no input, and draws the
// marker of a target ahead: its icon as one textured quad around the
// marker's place and its caption and distance as glyphs; nothing while the
// driver module is not ready.
TEST(DlgNavPointOverlay, AFullScreenInputTransparentWindowDrawsTheMarkersAhead)
{
    uitest::FixedFaces faces;
    UIWindowSystem system;
    system.SetScreenSize(1024.0f, 768.0f);
    Targets host;
    NavTarget ahead;
    ahead.id = 4;
    ahead.name = "yard";
    ahead.position = WorldCoordinate(0, 0, 0.0f, 100.0f, 0.0f);
    host.targets = {ahead};
    NavPoints points(host);
    ASSERT_EQ(points.CreateSet("route", 0, PointAt("yard", "Yard"), {}), nullptr);
    World world(points);

    DlgNavPointOverlay* overlay = nullptr;
    auto* made = new DlgNavPointOverlay(&system, world, &overlay);
    EXPECT_EQ(overlay, made);
    EXPECT_EQ(made->GetZLevel(), DlgNavPointOverlay::kZLevel);
    EXPECT_FALSE(made->CanTakeFocus());
    EXPECT_FALSE(made->HasFrame());
    EXPECT_TRUE(made->SameEdges(IRect2(0, 0, 1024, 768)));
    EXPECT_FALSE(made->OnMouseButton(0, UIPoint{512, 384}, 1));
    EXPECT_FALSE(made->OnMouseMove(UIPoint{512, 384}, 0));

    uitest::RecordingDrawTarget target(1024, 768);
    target.skinWidth = target.skinHeight = 32;
    DisplayInterface display;
    display.Begin(0, 0, 1024, 768, &target);
    world.ready = false;
    made->Draw(display);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(target.skinBinds, 0);

    world.ready = true;
    made->Draw(display);
    ASSERT_EQ(points.DisplayedMarkers().size(), 1u);
    const NavigationPoint& p = points.DisplayedMarkers()[0].Point();
    EXPECT_EQ(target.skinBinds, 1);
    ASSERT_FALSE(target.calls.empty());
    // The first call is the icon: a quad of the marker's size around its place.
    const auto& quad = target.calls[0].vertices;
    ASSERT_EQ(quad.size(), 4u);
    const auto [minX, maxX] = std::minmax({quad[0].x, quad[1].x, quad[2].x, quad[3].x});
    const auto [minY, maxY] = std::minmax({quad[0].y, quad[1].y, quad[2].y, quad[3].y});
    EXPECT_NEAR((minX + maxX) / 2.0f, p.screenX, 1.0f);
    EXPECT_NEAR((minY + maxY) / 2.0f, p.screenY, 1.0f);
    EXPECT_NEAR(maxX - minX, 2.0f * p.halfSize, 1.0f);
    EXPECT_GT(p.halfSize, 0.0f);
    // The caption and the distance follow as glyphs of the atlas.
    size_t glyphCalls = 0;
    for (size_t i = 1; i < target.calls.size(); ++i)
        glyphCalls += target.calls[i].atlasBound ? 1 : 0;
    EXPECT_GE(glyphCalls, 1u);
    // The display goes on in the mode the overlay found it in: the windows
    // drawn after it must not have their text mapped onto the white cell.
    EXPECT_FALSE(display.IsSolidMode());
    EXPECT_FALSE(display.IsUVRemapped());
    display.End();

    delete made;
    EXPECT_EQ(overlay, nullptr);
}

} // namespace
