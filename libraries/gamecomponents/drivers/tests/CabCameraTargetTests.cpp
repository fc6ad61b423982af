#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HarnessVehicle.h"
#include "cab/CabCameraTarget.h"
#include "train/TrainControls.h"

namespace cab_camera_target_tests {

struct Camera : TargetCamera
{
    void OnTargetDestroyed(CameraTarget&) override {}
};

// A vehicle's or map object's side of its cab: its points, its interior's
// cameras, and a record of the interior's life.
struct Owner : CabTargetOwner
{
    bool HasInteriorSpec() const override { return spec; }
    bool IsCabinVisibleFromOutside() const override { return outside; }
    bool CreateInterior() override
    {
        ++made;
        return true;
    }
    void DestroyInterior() override { ++dropped; }
    void SetInteriorActive(bool a) override { active = a; }
    void SetCabViewLock(bool l) override { locked = l; }
    std::vector<InteriorCameras::Entry> GetInteriorCameras(int32_t& defaultCamera) const override
    {
        defaultCamera = spec ? 1 : 0;
        return std::vector<InteriorCameras::Entry>(spec ? 2 : 0);
    }
    bool IsInteriorCamera(const TargetCamera* camera) const override { return interiorCameras.count(camera) != 0; }
    WorldCoordinate GetOwnPosition() override { return WorldCoordinate(0, 0, 10.0f, 20.0f, 77.0f, false); }
    bool HasAttachmentPoint(const std::string& name) const override { return points.count(name) != 0; }
    Zel::Quaternion GetPointOrientation(const std::string&) const override { return Zel::Quaternion{0, 0, 1, 0}; }
    bool IsDerailed() const override { return derailed; }
    void SetViewedCab(bool v) override { viewed = v; }

    bool spec = true, outside = false, active = false, locked = false, derailed = false, viewed = false;
    int made = 0, dropped = 0;
    std::set<std::string> points;
    std::set<const TargetCamera*> interiorCameras;
};

// Two interior cameras use one cab: it lives until both have stopped, and is
// active only while an interior camera is attached. Another kind of camera
// neither makes it nor keeps it.
TEST(CabCameraTarget, TwoInteriorCamerasKeepTheInteriorAliveUntilBothRelease)
{
    Owner owner;
    Camera first, second, chase;
    owner.interiorCameras = {&first, &second};
    MapObjectInteriorCameraTarget target(owner);
    EXPECT_EQ(target.GetCameraCount(), 1);
    target.OnInteriorCameraUse(&chase, true);
    EXPECT_FALSE(target.HasInterior()) << "not an interior camera";
    target.OnInteriorCameraUse(&first, true);
    target.OnInteriorCameraUse(&second, true);
    EXPECT_EQ(owner.made, 1);
    EXPECT_TRUE(owner.locked);
    target.OnCameraAttached(&chase);
    EXPECT_FALSE(owner.active);
    target.OnCameraAttached(&first);
    EXPECT_TRUE(owner.active);
    target.OnInteriorCameraUse(&first, false);
    EXPECT_TRUE(target.HasInterior()) << "the second camera still uses it";
    EXPECT_EQ(target.GetInteriorCameraUsers(), 1);
    EXPECT_EQ(owner.dropped, 0);
    target.OnCameraDetached(&first);
    EXPECT_FALSE(owner.active);
    target.OnInteriorCameraUse(&second, false);
    EXPECT_FALSE(target.HasInterior());
    EXPECT_EQ(owner.dropped, 1);
    EXPECT_FALSE(owner.locked);
    // A map object's cab sits at its "a.cabfront", else at its own point.
    EXPECT_EQ(target.GetCabAttachmentPoint(), "");
    EXPECT_FLOAT_EQ(target.GetCabAttachmentOrientation().w, 1.0f);
    owner.points = {"a.cabfront"};
    EXPECT_EQ(target.GetCabAttachmentPoint(), "a.cabfront");
    EXPECT_FLOAT_EQ(target.GetCabAttachmentOrientation().z, 1.0f);
}

// A locomotive facing against its train (its reversed flag set).
struct Reversed
{
    Reversed()
    {
        HarnessVehicle::Couple(loco, 2, wagon, 1);
        loco.SetTrain(&train);
        wagon.SetTrain(&train);
        train.Reverse(false);
        owner.interiorCameras = {&camera};
    }
    ~Reversed()
    {
        loco.SetTrain(nullptr);
        wagon.SetTrain(nullptr);
    }
    HarnessWorld trains;
    TrainControls train{trains, 0};
    HarnessVehicle loco{"loco", 1000, true, 5, 5}, wagon{"wagon", 1000, false, 5, 5};
    Owner owner;
    Camera camera;
};

// Entering the cab of a reversed locomotive that the user drives turns the
// train when the locomotive has no back cab; with one, the view moves there.
TEST(VehicleInteriorCameraTarget, TheCabOfAReversedLocomotive)
{
    {
        Reversed r;
        ASSERT_TRUE(r.loco.IsReversedInTrain());
        r.owner.points = {"a.cabfront"};
        VehicleInteriorCameraTarget target(r.owner, r.loco);
        EXPECT_EQ(target.GetCabAttachmentPoint(), "a.cabfront");
        target.SetCabView(true, true);
        EXPECT_TRUE(r.loco.IsReversedInTrain()) << "without an interior nothing turns";
        EXPECT_FALSE(target.IsInteriorCameraAttached());
        target.OnInteriorCameraUse(&r.camera, true);
        target.SetCabView(true, true);
        EXPECT_FALSE(r.loco.IsReversedInTrain()) << "the train is turned: the front cab leads";
        EXPECT_TRUE(target.IsInteriorCameraAttached());
        EXPECT_TRUE(r.owner.viewed);
        target.SetCabView(true, false);
        EXPECT_FALSE(r.owner.viewed) << "no focus claimed";
    }
    {
        Reversed r;
        r.owner.points = {"a.cabfront", "a.cabback"};
        VehicleInteriorCameraTarget target(r.owner, r.loco);
        EXPECT_EQ(target.GetCabAttachmentPoint(), "a.cabback");
        const Zel::Quaternion back = target.GetCabAttachmentOrientation();
        EXPECT_NEAR(std::fabs(back.z), 1.0f, 1e-6f) << "the back cab looks the other way";
        target.OnInteriorCameraUse(&r.camera, true);
        target.SetCabView(true, true);
        EXPECT_TRUE(r.loco.IsReversedInTrain()) << "the back cab is used";
    }
    {
        // A train the user does not drive (the autopilot's) is not turned.
        Reversed r;
        r.train.SetAutopilotMode(2);
        VehicleInteriorCameraTarget target(r.owner, r.loco);
        target.OnInteriorCameraUse(&r.camera, true);
        target.SetCabView(true, true);
        EXPECT_TRUE(r.loco.IsReversedInTrain());
    }
}

// Cameras of the interior and outside views; a derailed vehicle reports its
// own place, one in a train the train's.
TEST(VehicleInteriorCameraTarget, CamerasOutsideViewsAndPosition)
{
    Reversed r;
    r.owner.points = {"a.outsideview0", "a.outsideview1", "a.outsideview3"};
    VehicleInteriorCameraTarget target(r.owner, r.loco);
    EXPECT_EQ(target.GetInteriorCameraCount(), 2);
    EXPECT_EQ(target.GetOutsideViewCount(), 2) << "the views end at the first missing number";
    EXPECT_EQ(target.GetCameraCount(), 4);
    EXPECT_EQ(target.GetCurrentCamera(), 1) << "the interior's default camera";
    EXPECT_EQ(target.GetSavedViews().size(), 4u);
    EXPECT_EQ(target.GetOutsideViewPoint(1), "a.outsideview1");
    EXPECT_EQ(target.GetOutsideViewPoint(2), "") << "the vehicle's own point";
    EXPECT_NE(target.GetPosition().z, 77.0f) << "in a train: the train's point of view";
    r.owner.derailed = true;
    EXPECT_FLOAT_EQ(target.GetPosition().z, 77.0f);
    r.owner.derailed = false;
    r.loco.SetTrain(nullptr);
    EXPECT_FLOAT_EQ(target.GetPosition().z, 77.0f);
    // Without an interior spec there are only the outside views.
    Owner bare;
    bare.spec = false;
    VehicleInteriorCameraTarget none(bare, r.wagon);
    EXPECT_EQ(none.GetCameraCount(), 0);
    EXPECT_EQ(none.GetCurrentCamera(), 0);
}

// An owner whose interior has two cameras (the second its default) and
// whose meshes stand placed, each point at its own frame.
struct PlacedOwner : Owner
{
    std::vector<InteriorCameras::Entry> GetInteriorCameras(int32_t& defaultCamera) const override
    {
        defaultCamera = 1;
        InteriorCameras::Entry a, b;
        const float av[5] = {0.5f, -2.0f, 3.0f, 0.0f, 0.0f}, bv[5] = {-0.5f, -4.0f, 2.5f, 0.25f, -0.1f};
        std::copy(av, av + 5, a.values);
        std::copy(bv, bv + 5, b.values);
        return spec ? std::vector<InteriorCameras::Entry>{a, b} : std::vector<InteriorCameras::Entry>{};
    }
    bool GetRenderFrame(const std::string& point, Zel::Vector3& position, Zel::Quaternion& orientation) const override
    {
        const auto found = frames.find(point);
        if (found == frames.end())
            return false;
        position = found->second.first;
        orientation = found->second.second;
        return true;
    }
    std::map<std::string, std::pair<Zel::Vector3, Zel::Quaternion>> frames;
};

// What the interior camera reads of a cab: a map object's one view is its
// interior's default camera, in the frame of its "a.cabfront" (its own
// point without one); a vehicle's views are all its interior's cameras and
// then its outside views at their points. Without placed meshes, or without
// an interior, there is nothing to look from.
TEST(CabCameraTarget, TheInteriorCameraReadsTheCabsCamerasAndFrames)
{
    const Zel::Quaternion turned{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    const std::pair<Zel::Vector3, Zel::Quaternion> own{{10.0f, 20.0f, 1.0f}, Zel::Quaternion{}};
    const std::pair<Zel::Vector3, Zel::Quaternion> cab{{12.0f, 20.0f, 2.0f}, turned};
    const std::pair<Zel::Vector3, Zel::Quaternion> outside{{30.0f, 5.0f, 4.0f}, turned};
    struct Case
    {
        const char* what;
        bool spec;
        std::map<std::string, std::pair<Zel::Vector3, Zel::Quaternion>> frames;
        bool views;
        float frameX; // the frame's x, where there is one
    };
    const Case cases[] = {
        {"placed, with a cab point", true, {{"", own}, {"a.cabfront", cab}}, true, 12.0f},
        {"placed, without a cab point", true, {{"", own}}, true, 10.0f},
        {"not placed", true, {}, true, -1.0f},
        {"without an interior", false, {{"", own}}, false, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacedOwner owner;
        owner.spec = c.spec;
        owner.frames = c.frames;
        for (const auto& frame : c.frames)
            if (!frame.first.empty())
                owner.points.insert(frame.first);
        MapObjectInteriorCameraTarget target(owner);
        EXPECT_EQ(target.GetViewCount(), 1);
        EXPECT_EQ(target.GetFirstExtraView(), 1);
        std::vector<InteriorView> views;
        int32_t interiorViews = -1;
        ASSERT_EQ(target.GetInteriorViews(views, interiorViews), c.views);
        if (c.views) {
            ASSERT_EQ(views.size(), 1u);
            EXPECT_EQ(interiorViews, 1);
            EXPECT_FLOAT_EQ(views[0].y, -4.0f) << "the default camera";
            EXPECT_FLOAT_EQ(views[0].yaw, 0.25f);
            EXPECT_FLOAT_EQ(views[0].pitch, -0.1f);
        }
        Zel::Vector3 at;
        Zel::Quaternion turn;
        ASSERT_EQ(target.GetInteriorFrame(at, turn), c.frameX >= 0.0f);
        if (c.frameX >= 0.0f) {
            EXPECT_FLOAT_EQ(at.x, c.frameX);
        }
        Zel::Quaternion point, look;
        EXPECT_FALSE(target.GetExtraView(0, at, point, look)) << "a map object's cab has no outside views";
    }

    // A vehicle's cab: both interior cameras, then its two outside views.
    Reversed r;
    PlacedOwner owner;
    owner.points = {"a.cabfront", "a.outsideview0", "a.outsideview1"};
    owner.frames = {{"", own}, {"a.cabfront", cab}, {"a.outsideview1", outside}};
    VehicleInteriorCameraTarget target(owner, r.loco);
    EXPECT_EQ(target.GetViewCount(), 4);
    EXPECT_EQ(target.GetFirstExtraView(), 2);
    std::vector<InteriorView> views;
    int32_t interiorViews = -1;
    ASSERT_TRUE(target.GetInteriorViews(views, interiorViews));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(interiorViews, 2);
    EXPECT_FLOAT_EQ(views[0].y, -2.0f);
    EXPECT_FLOAT_EQ(views[1].y, -4.0f);
    Zel::Vector3 at;
    Zel::Quaternion point, look;
    EXPECT_FALSE(target.GetExtraView(0, at, point, look)) << "its first outside view's meshes are not placed";
    ASSERT_TRUE(target.GetExtraView(1, at, point, look));
    EXPECT_FLOAT_EQ(at.x, 30.0f);
    EXPECT_FLOAT_EQ(look.z, turned.z);
    EXPECT_FALSE(target.GetExtraView(2, at, point, look)) << "past the last outside view";
    EXPECT_FALSE(target.GetExtraView(-1, at, point, look));
}

// A vehicle whose body its frame's physics step rolled on its suspension:
// the cab's eye keeps the body's turn as the frame began, and only a
// vehicle that has run a frame keeps one.
struct SwayingOwner : PlacedOwner
{
    Zel::Quaternion GetOwnOrientation() override { return body; }
    bool GetFrameStartOrientation(Zel::Quaternion& orientation) const override
    {
        if (!hasStart)
            return false;
        orientation = start;
        return true;
    }
    Zel::Quaternion body, start;
    bool hasStart = false;
};

Zel::Quaternion Turn(const Zel::Quaternion& a, const Zel::Quaternion& b)
{
    return Zel::Quaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                           a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                           a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

TEST(CabCameraTarget, TheCabEyeLooksAlongTheBodyAsTheFrameBegan)
{
    const float half = 0.5f * 0.5235988f; // a 30 degree heading
    const Zel::Quaternion heading{0.0f, 0.0f, std::sin(half), std::cos(half)};
    const float lean = 0.5f * 0.0872665f; // a 5 degree roll
    const Zel::Quaternion rolled = Turn(heading, Zel::Quaternion{std::sin(lean), 0.0f, 0.0f, std::cos(lean)});
    const Zel::Quaternion cabOnBody{0.0f, 0.0f, 0.70710677f, 0.70710677f};
    struct Case
    {
        const char* what;
        Zel::Quaternion body;
        bool hasStart;
        Zel::Quaternion start;
        Zel::Quaternion eye;
    };
    const Case cases[] = {
        {"no frame yet: the point as it stands", rolled, false, Zel::Quaternion{}, Turn(rolled, cabOnBody)},
        {"a steady body", heading, true, heading, Turn(heading, cabOnBody)},
        {"rolled in this frame's step", rolled, true, heading, Turn(heading, cabOnBody)},
        {"rolled as the frame began", heading, true, rolled, Turn(rolled, cabOnBody)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reversed r;
        SwayingOwner owner;
        owner.points = {"a.cabfront"};
        owner.body = c.body;
        owner.start = c.start;
        owner.hasStart = c.hasStart;
        // The cab point turns with the body's current orientation.
        owner.frames = {{"a.cabfront", {{12.0f, 20.0f, 2.0f}, Turn(c.body, cabOnBody)}}};
        VehicleInteriorCameraTarget target(owner, r.loco);
        Zel::Vector3 at;
        Zel::Quaternion eye;
        ASSERT_TRUE(target.GetInteriorFrame(at, eye));
        EXPECT_FLOAT_EQ(at.x, 12.0f) << "the eye stands at the cab point";
        EXPECT_NEAR(eye.x, c.eye.x, 1e-5f);
        EXPECT_NEAR(eye.y, c.eye.y, 1e-5f);
        EXPECT_NEAR(eye.z, c.eye.z, 1e-5f);
        EXPECT_NEAR(eye.w, c.eye.w, 1e-5f);
    }
}

} // namespace cab_camera_target_tests
