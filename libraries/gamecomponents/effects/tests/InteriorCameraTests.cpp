/*
 * Drives oCameraInterior through a stub cab and checks which view it picks, how it moves there and
 * where it keeps the look angles. The cab answers the camera with fixed frames and holds what the
 * camera writes back, so a test can read results from both sides. Selecting a view sets the index
 * at once, while the position follows in UpdateView.
 */
#include "CameraTestSupport.h"
#include "cameras/CameraMaths.h"
#include "cameras/oCameraInterior.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cameratest::SlopeWorld;

// A cab of three interior views and one extra view outside.
class Cab : public InteriorCameraTarget
{
public:
    // One entry for each of the four views, as look angles are stored here by view index.
    Cab() { lookAngles.resize(4); }
    int32_t GetFirstExtraView() const override { return 3; }
    bool GetInteriorViews(std::vector<InteriorView>& out, int32_t& interiorViews) const override
    {
        out = views;
        interiorViews = 3;
        return true;
    }
    bool GetInteriorFrame(Zel::Vector3& position, Zel::Quaternion& orientation) const override
    {
        position = Zel::Vector3{100.0f, 0.0f, 0.0f};
        orientation = Zel::Quaternion{};
        return true;
    }
    bool GetExtraView(int32_t index, Zel::Vector3& position, Zel::Quaternion& point,
                      Zel::Quaternion& camera) const override
    {
        if (index != 0)
            return false;
        position = Zel::Vector3{0.0f, 50.0f, 3.0f};
        point = camera = Zel::Quaternion{};
        return true;
    }
    void SetInteriorMode(bool inside, bool) override { this->inside = inside; }

    std::vector<InteriorView> views{{0, 0, 2, 0, 0}, {1, 0, 2, 0.5f, 0}, {2, 0, 2, 1.0f, 0.2f}};
    bool inside = false;
};

struct Cabin
{
    Cabin() : list(world)
    {
        camera = CreateActor<oCameraInterior>(list);
        camera->SetTarget(&cab);
    }
    SlopeWorld world;
    ActorList list;
    Cab cab;
    oCameraInterior* camera;
};

} // namespace

TEST(InteriorCamera, ViewsWrapAroundAndBadIndicesChangeNothing)
{
    Cabin c;
    c.camera->PreviousView(true);
    EXPECT_EQ(c.camera->GetViewIndex(), 3) << "before view 0, the last view";
    c.camera->NextView(true);
    EXPECT_EQ(c.camera->GetViewIndex(), 0);
    // 0 is the current view, -1 lies before the first and 4 is one past the last.
    for (int32_t index : {0, -1, 4}) {
        c.camera->SelectView(index, false);
        EXPECT_EQ(c.camera->GetViewIndex(), 0) << index;
    }
    EXPECT_TRUE(c.camera->IsOnInteriorView());
}

TEST(InteriorCamera, InteriorViewsBlendAndExtraViewsJump)
{
    Cabin c;
    c.camera->UpdateView(0.0f); // snaps onto view 0
    EXPECT_TRUE(c.cab.inside);
    EXPECT_FLOAT_EQ(c.camera->GetCameraPosition().x, 100.0f);
    c.camera->SelectView(1, false);
    // View 0 sits at x = 0 and view 1 at x = 1, so 99 % of the way is 0.99 in the cab and 100 +
    // 0.99 in the world.
    c.camera->UpdateView(2.0f);
    EXPECT_NEAR(c.camera->GetCurrentState()[0], 0.99f, 1e-5) << "99 % of the way after 2 s";
    EXPECT_NEAR(c.camera->GetCameraPosition().x, 100.99f, 1e-4);

    c.camera->SelectView(3, false);
    c.camera->UpdateView(0.01f);
    EXPECT_TRUE(c.camera->IsOnExtraView());
    EXPECT_FALSE(c.cab.inside);
    EXPECT_FLOAT_EQ(c.camera->GetCameraPosition().y, 50.0f) << "extra views are not blended";
    c.camera->SelectView(2, false);
    // A blend of 0.01 s would still be short of the goal, so an exact 2.0 shows the jump.
    c.camera->UpdateView(0.01f);
    EXPECT_FLOAT_EQ(c.camera->GetCurrentState()[0], 2.0f) << "leaving an extra view jumps too";
}

TEST(InteriorCamera, TheLookPitchIsCutBackAtTheVerticalAndKeptPerView)
{
    Cabin c;
    c.camera->SelectView(2, true);
    c.camera->UpdateView(0.0f);
    // The pitch of 1.6 plus view 2's own 0.2 makes 1.8, beyond the vertical at about 1.571, so the
    // look pitch is cut to about 1.371.
    c.camera->SetLookAngles(0.3f, 1.6f);
    c.camera->UpdateView(0.0f);
    EXPECT_FLOAT_EQ(c.camera->GetLookPitch(), cameramath::kPi / 2 - 0.2f);
    c.camera->SelectView(0, true);
    EXPECT_FLOAT_EQ(c.cab.lookAngles[2].yaw, 0.3f) << "view 2's look angles stay in the cab";
    c.camera->SetLookAngles(0.7f, 0.0f);
    c.camera->SelectView(1, true);
    EXPECT_EQ(c.cab.lookAngles[0].yaw, 0.0f) << "view 0's are written only on leaving the target";
    c.camera->SetTarget(nullptr);
    EXPECT_EQ(c.cab.rememberedView, 1);
}
