/*
 * Drives the cameras against a made-up sloping world and checks the angles, distances and world
 * settings that result. Cameras are created in an actor list bound to that world; setting a target
 * loads its remembered view and places the camera at once. Later calls zoom, turn or update it,
 * and the tests read back either the camera or what it pushed into the world. Tables of cases
 * cover the distance bands, with expected values worked out from linear blends.
 */
#include "CameraTestSupport.h"
#include "cameras/CameraMaths.h"
#include "HarnessVehicle.h"
#include "train/TrainControls.h"
#include "cameras/oCameraAbove.h"
#include "cameras/oCameraExternal.h"
#include "cameras/oCameraStatic.h"
#include "cameras/oCameraTracking.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using cameratest::PointTarget;
using cameratest::SlopeWorld;

// Records the map hand-over.
class RecordingMap : public CameraMapView
{
public:
    void SetVisible(bool v) override { visible = v; }
    void SetMouseInput(bool on) override { mouse = on; }
    void SetOpacities(float d, float b) override
    {
        detail = d;
        background = b;
    }
    bool visible = false, mouse = false;
    float detail = 0.0f, background = 0.0f;
};

} // namespace

TEST(Cameras, EulerRotationsTurnAboutXThenYThenZ)
{
    // A quarter turn about z takes the x axis onto y.
    const Zel::Vector3 x = cameramath::Rotate(cameramath::FromEuler(0, 0, cameramath::kPi / 2), Zel::Vector3{1, 0, 0});
    EXPECT_NEAR(x.y, 1.0f, 1e-6);
    // A turn by p about y gives the x axis a height of -sin(p), so -0.5 raises it by sin(0.5).
    const Zel::Vector3 down = cameramath::Rotate(cameramath::FromEuler(0, -0.5f, 0), Zel::Vector3{1, 0, 0});
    EXPECT_NEAR(down.z, std::sin(0.5f), 1e-6) << "a negative orbit pitch lifts the camera";
    // Heading gives back the z angle alone, whatever the turns about x and y.
    EXPECT_NEAR(cameramath::Heading(cameramath::FromEuler(0.1f, 0.2f, 1.3f)), 1.3f, 1e-5);
}

TEST(Cameras, ZoomRotateAndTheInputLockHoldTheirLimits)
{
    SlopeWorld world;
    ActorList list(world);
    auto* camera = CreateActor<oCamera>(list, 1);
    // Far more than the range in both directions, to show that the distance stops at 200 and at
    // 15.
    camera->Zoom(1000.0f);
    EXPECT_EQ(camera->GetDistance(), 200.0f);
    camera->Zoom(-1000.0f);
    EXPECT_EQ(camera->GetDistance(), 15.0f);
    // Moving up in y lowers the pitch, which stops at 1.5 on either side.
    camera->Rotate(0.0f, 5000.0f);
    EXPECT_EQ(camera->GetPitch(), -1.5f);
    camera->Rotate(250.0f, -50000.0f);
    EXPECT_EQ(camera->GetPitch(), 1.5f);
    // Still negative: the yaw is only brought into one full turn by UpdateView.
    EXPECT_FLOAT_EQ(camera->GetYaw(), -0.5f);
    camera->SetInputLockTime(world.clock);
    camera->Zoom(10.0f);
    camera->Rotate(100.0f, 100.0f);
    EXPECT_EQ(camera->GetDistance(), 15.0f) << "locked until the clock is past the time";
    EXPECT_EQ(camera->GetPitch(), 1.5f);
}

TEST(Cameras, TargetsKeepTheirAnglesAndHearOfTheCamera)
{
    SlopeWorld world;
    // Without ground there is no clearance to keep, so the pitch stays as the target gave it.
    world.terrain = false;
    ActorList list(world);
    auto* camera = CreateActor<oCamera>(list, 1);
    PointTarget first, second;
    camera->SetTarget(&first);
    // The default yaw of -pi/2 comes out as 3 pi/2, about 4.712.
    EXPECT_FLOAT_EQ(camera->GetYaw(), 2 * cameramath::kPi - cameramath::kPi / 2) << "loaded, then wrapped";
    EXPECT_FLOAT_EQ(camera->GetPitch(), -0.31415927f);
    EXPECT_EQ(camera->GetDistance(), 25.0f);
    EXPECT_TRUE(camera->IsViewValid());
    EXPECT_EQ(first.events, (std::vector<std::string>{"active", "attached"}));
    camera->SetAngles(1.0f, -0.2f, 40.0f);
    // The change works both ways: the first target stores 1.0, -0.2 and 40, then the camera loads
    // the second one's view.
    camera->SetTarget(&second);
    float yaw, pitch, distance;
    first.GetView(yaw, pitch, distance);
    EXPECT_EQ(distance, 40.0f) << "the old target keeps the camera's angles";
    EXPECT_EQ(camera->GetDistance(), 25.0f) << "the new one gives its remembered ones";
    EXPECT_EQ(first.events.back(), "inactive");
    camera->SetTarget(nullptr);
    EXPECT_FALSE(camera->IsViewValid());

    camera->SetTarget(&first);
    camera->SetYaw(-0.1f);
    // No time passes, yet the yaw is wrapped: -0.1 becomes about 6.183, and 7.0 below becomes
    // about 0.717.
    camera->UpdateView(0.0f);
    EXPECT_FLOAT_EQ(camera->GetYaw(), 2 * cameramath::kPi - 0.1f);
    camera->SetYaw(7.0f);
    camera->UpdateView(0.0f);
    EXPECT_FLOAT_EQ(camera->GetYaw(), 7.0f - 2 * cameramath::kPi);
    list.ApplyActiveCamera(true);
    EXPECT_FLOAT_EQ(world.fieldOfView, 0.7853982f);
    EXPECT_TRUE(world.focus.Equals(camera->GetCameraPosition()));
    EXPECT_GT(world.listenerCalls, 0);
    EXPECT_TRUE(world.listenerReference.Equals(first.position)) << "the target is the listener's velocity reference";
}

TEST(Cameras, TheOrbitKeepsClearOfASlope)
{
    struct Case
    {
        const char* name;
        float slopeY; // the ground rises toward -y, where the default yaw puts the camera
        bool locked;
        bool corrected;
    };
    // At pitch -0.314 and distance 25 the camera is about 23.8 m out and 7.7 m above the target's
    // point. A slope of -0.5 puts the ground there at about 11.9 m, so the view has to be lifted.
    const Case cases[] = {
        {"flat ground below", 0.0f, false, false},
        {"steep slope", -0.5f, false, true},
        {"steep slope, input locked", -0.5f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlopeWorld world;
        world.slopeY = c.slopeY;
        ActorList list(world);
        auto* camera = CreateActor<oCamera>(list, 1);
        // The lock has to be set before the target, since SetTarget already places the camera and
        // corrects it.
        if (c.locked)
            camera->SetInputLockTime(world.clock);
        PointTarget target;
        camera->SetTarget(&target);
        const WorldCoordinate& at = camera->GetCameraPosition();
        const float clearance = world.HeightAt(at) + oCamera::kGroundClearance;
        if (c.corrected) {
            // A more negative pitch lifts the camera, so the correction goes below the default.
            EXPECT_LT(camera->GetPitch(), -0.31415927f);
            EXPECT_GE(at.z, clearance - 0.01f);
        } else {
            EXPECT_FLOAT_EQ(camera->GetPitch(), -0.31415927f);
        }
        if (c.locked) {
            // Shows that this view did need lifting and that the lock alone held the correction
            // back.
            EXPECT_LT(at.z, clearance);
        }
    }
}

TEST(Cameras, TheExternalCameraGlidesAndLowersItsPitchFarOut)
{
    SlopeWorld world;
    world.terrain = false;
    ActorList list(world);
    auto* camera = CreateActor<oCameraExternal>(list, &world, 1);
    struct Zoom
    {
        float from;
        float delta;
        float to;
    };
    // One unit of zoom is worth 5 m at 100 m but 100 m at 10000 m: the step grows with the
    // distance, though its share falls from 5% to 1%.
    const Zoom zooms[] = {
        {100.0f, 1.0f, 105.0f}, {10000.0f, 1.0f, 10100.0f}, {20.0f, -5.0f, 10.5f}, {49000.0f, 10.0f, 50000.0f}};
    for (const Zoom& z : zooms) {
        camera->SetDistance(z.from);
        camera->ZoomBy(z.delta, true, true);
        // ZoomBy sets the distance to glide to; the camera's own distance follows in LateUpdate.
        EXPECT_FLOAT_EQ(camera->GetDesiredDistance(), z.to) << z.from;
    }
    struct Limit
    {
        float distance;
        float limit;
    };
    // The limit runs in a straight line from 1.57 at 300 m to -1.57 at 500 m, so 400 m, half way,
    // gives 0.
    const Limit limits[] = {{200.0f, 1.57f}, {300.0f, 1.57f}, {400.0f, 0.0f}, {500.0f, -1.57f}, {600.0f, -1.57f}};
    for (const Limit& l : limits) {
        camera->SetDistance(l.distance);
        EXPECT_NEAR(camera->PitchLimitForDistance(1.57f, -1.57f), l.limit, 1e-5) << l.distance;
    }
    auto* tilted = CreateActor<oCameraExternal>(list, &world, 1);
    tilted->SetDistance(400.0f);
    tilted->SetPitch(1.0f);
    // A zoom of zero only applies the pitch limit: at 400 m it is 0, so the pitch of 1.0 is
    // lowered and kept aside.
    tilted->ZoomBy(0.0f, false, true);
    EXPECT_NEAR(tilted->GetPitch(), 0.0f, 1e-5);
    EXPECT_EQ(tilted->GetSavedPitch(), 1.0f);
    tilted->SetDistance(250.0f);
    tilted->ZoomBy(0.0f, false, true);
    EXPECT_EQ(tilted->GetPitch(), 1.0f) << "given back once the distance is under 300 m";
    // Giving the pitch back also empties the store, so the same pitch is not given back twice.
    EXPECT_EQ(tilted->GetSavedPitch(), oCameraExternal::kNoSavedPitch);

    camera->SetDistance(100.0f);
    camera->ZoomBy(1.0f, true, false);
    camera->LateUpdate(0.1f);
    // From 100 towards 105: 0.7 of the 5 m gap gives 103.5.
    EXPECT_FLOAT_EQ(camera->GetDistance(), 100.0f + 0.7f * 5.0f) << "seven tenths of the way in 0.1 s";

    struct Fade
    {
        float distance;
        float fade;
    };
    for (const Fade& f : {Fade{600.0f, 1.0f}, Fade{850.0f, 0.5f}, Fade{1200.0f, 0.0f}}) {
        camera->SetDistance(f.distance);
        camera->ApplyToWorld(world, true);
        EXPECT_FLOAT_EQ(world.zoomFade, f.fade) << f.distance;
    }
}

TEST(Cameras, FarOutTheMapTakesOverFrom750Metres)
{
    SlopeWorld world;
    ActorList list(world);
    auto* camera = CreateActor<oCameraExternal>(list, &world, 1);
    struct Case
    {
        float distance;
        bool visible;
        float detail, background;
        bool scene;
        float fov;
    };
    const float quarter = cameramath::kPi / 4;
    // The field of view goes from the 0.5 passed in to pi/4, half way at 625 m (about 0.643) and
    // complete at 750 m. The map's background fades in from 2000 m to 2500 m, and the scene is
    // hidden once it is opaque.
    const Case cases[] = {
        {400.0f, false, 0.0f, 0.0f, true, 0.5f},     {625.0f, false, 0.0f, 0.0f, true, 0.5f + (quarter - 0.5f) * 0.5f},
        {750.0f, false, 0.0f, 0.0f, true, quarter},  {1000.0f, true, 1.0f, 0.0f, true, quarter},
        {2000.0f, true, 1.0f, 0.0f, true, quarter},  {2250.0f, true, 1.0f, 0.5f, true, quarter},
        {2500.0f, true, 1.0f, 1.0f, false, quarter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // A new map for each case, so that nothing shown in one row carries over to the next.
        RecordingMap map;
        camera->SetDistance(c.distance);
        camera->UpdateMapView(map, world, 0.5f);
        EXPECT_EQ(map.visible, c.visible);
        EXPECT_EQ(map.mouse, c.visible);
        EXPECT_FLOAT_EQ(map.detail, c.detail);
        EXPECT_FLOAT_EQ(map.background, c.background);
        // The world is shared by the rows and its scene starts shown; only the last row hides it.
        EXPECT_EQ(world.scene, c.scene);
        EXPECT_FLOAT_EQ(world.fieldOfView, c.fov);
    }
}

TEST(Cameras, PlacedCamerasStayAndTheTrackingOneTurns)
{
    SlopeWorld world;
    ActorList list(world);
    auto* still = CreateActor<oCameraStatic>(list);
    const Zel::Quaternion given = cameramath::FromEuler(0, 0, 1.0f);
    still->SetLocalOrientation(given);
    still->MoveTo(WorldCoordinate(0, 0, 5.0f, 5.0f, 3.0f, true));
    // Twenty metres along +y from the camera, while the given orientation has a heading of 1.0, so
    // a camera that tracked would have to turn.
    PointTarget target(WorldCoordinate(0, 0, 5.0f, 25.0f, 3.0f, true));
    still->SetTarget(&target);
    list.UpdateActors(0.1f);
    EXPECT_EQ(still->GetLocalOrientation().z, given.z);
    EXPECT_TRUE(world.listenerReference.Equals(still->GetCameraPosition())) << "its own position as the reference";

    auto* tracking = CreateActor<oCameraTracking>(list);
    tracking->MoveTo(WorldCoordinate(0, 0, 5.0f, 5.0f, 3.0f, true));
    tracking->UpdateView(0.0f);
    const Zel::Quaternion before = tracking->GetLocalOrientation();
    EXPECT_EQ(before.w, 1.0f) << "no target: the last orientation";
    // Setting the target turns the camera at once, with no update in between.
    tracking->SetTarget(&target);
    // From (5, 5) to (5, 25) the direction is +y, so the turned x axis must have y = 1.
    const Zel::Vector3 forward = cameramath::Rotate(tracking->GetLocalOrientation(), Zel::Vector3{1, 0, 0});
    EXPECT_NEAR(forward.y, 1.0f, 1e-5) << "its x axis points at the target";
    EXPECT_EQ(tracking->GetCameraPosition().x, 5.0f);
}

TEST(Cameras, TheTunnelCameraRidesTheFrontVehicle)
{
    SlopeWorld world;
    ActorList list(world);
    auto* tunnel = CreateActor<oCameraAbove>(list);
    PointTarget notATrain(WorldCoordinate(0, 0, 9.0f, 9.0f, 9.0f, true));
    tunnel->SetTarget(&notATrain);
    EXPECT_EQ(tunnel->GetCameraPosition().x, 0.0f) << "not a train: it stays where it was";

    HarnessWorld trains;
    HarnessVehicle loco("loco", 80000.0, true, 10.0f, 10.0f);
    // Turned by 90 degrees, so that the camera's offset has to be turned with the vehicle; its
    // height is not changed by a turn about z.
    loco.SetOrientation(cameramath::FromEuler(0.0f, 0.0f, cameramath::kPi / 2));
    {
        TrainControls train(trains, 0);
        train.AddVehicle(&loco);
        tunnel->SetLookAngles(0.0f, 2.0f);
        tunnel->SetTarget(&train);
        const WorldCoordinate::Vector moved = tunnel->GetCameraPosition().Difference(loco.GetTrackCoordinate());
        EXPECT_NEAR(moved.z, 5.0f, 1e-5) << "the default offset, turned with the vehicle";
        // The pitch of 2.0 asked for is held at pi/2, about 1.571.
        EXPECT_FLOAT_EQ(tunnel->GetLookPitch(), cameramath::kPi / 2);
        // The train ends with this block while the camera lives on in the list, so the camera lets
        // go of it first.
        tunnel->SetTarget(nullptr);
        // The vehicle outlives the train, so it is taken out before the train is destroyed.
        train.RemoveVehicle(&loco);
    }
}
