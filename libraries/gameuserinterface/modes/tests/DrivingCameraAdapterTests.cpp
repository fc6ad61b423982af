/*
 * Runs the driving module over real external and roaming cameras and a harness consist, with fakes
 * left just for the world and the dialogs. RealCameras wires these together: the module talks to
 * the rig, the rig switches and steers the cameras in the actor list, and a resolver turns the
 * module's opaque target pointer into the consist's CameraTarget. The tests act through the module
 * or the rig and then look at the cameras themselves, so a mistake in the adapter between them
 * shows.
 */
#include "DriverFakes.h"

#include "HarnessConsist.h"
#include "actors/ActorList.h"
#include "cameras/CameraWorld.h"
#include "cameras/oCameraExternal.h"
#include "cameras/oCameraRoaming.h"
#include "driver/DrivingCameraAdapter.h"
#include "driver/DrivingTrainAdapters.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "train/TrainControls.h"

#include <gtest/gtest.h>

#include <memory>

namespace drivingcameraadaptertests {
using namespace driverfakes;

// A world that renders nothing, with a clock of its own.
struct QuietCameraWorld : CameraWorld
{
    // Time stands still unless a test changes this value.
    double clock = 10.0;
    double GetGlobalClock() const override { return clock; }
};

struct ListedTrain : DrivingTrainOverTrainControls
{
    using DrivingTrainOverTrainControls::DrivingTrainOverTrainControls;
    // The view block names its focus train by id, so the train needs a fixed one for ReadView to
    // find it again.
    uint32_t GetId() const override { return 21; }
};

// The driving module over the effects subsystem's cameras and a harness
// consist of the trains subsystem.
struct RealCameras
{
    // Members are built in this order and later ones hold on to earlier ones: the list needs the
    // camera world, the cameras need the list, and the roaming camera keeps the addresses of the
    // two input words. Moving a line up can hand out something not yet built.
    QuietCameraWorld cameraWorld;
    ActorList list{cameraWorld};
    uint32_t inputBits = 0, buttonBits = 0;
    oCameraExternal* external = CreateActor<oCameraExternal>(list, &cameraWorld, 1);
    oCameraRoaming* roaming = CreateActor<oCameraRoaming>(list, cameraWorld, &inputBits, &buttonBits);
    HarnessConsist consist;
    std::unique_ptr<ListedTrain> train;
    std::unique_ptr<DrivingCameraRigOverCameras> rig;
    FakeWorld world;
    FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module;

    RealCameras()
    {
        consist.AddVehicle("loco", 80000.0, nullptr, true, 20.0f);
        consist.AddVehicle("wagon", 20000.0, nullptr, false, 12.0f);
        consist.Assemble(2);
        train = std::make_unique<ListedTrain>(consist.Train());
        // The resolver captures this, so a RealCameras must stay where it was built. It compares
        // addresses as void pointers, hence the cast to DrivingTrain, the type whose address the
        // module passes; any other target gives null.
        rig = std::make_unique<DrivingCameraRigOverCameras>(
            list, *external, *roaming, nullptr, [this](const void* target) -> CameraTarget* {
                return target == static_cast<const DrivingTrain*>(train.get()) ? &consist.Train() : nullptr;
            });
        // The train has to be in the world's list before the module looks it up by id.
        world.otherTrains.push_back(train.get());
        world.clock.AddPauser(nullptr);
        module = LoadDriverUserInterface(world, *rig, dialogs);
    }
    // The module goes first, while the world, the rig and the dialogs it was given still exist.
    ~RealCameras() { module.reset(); }
};

TEST(DrivingCameraAdapter, TheModuleStartsOnTheRealRoamingCameraAtTheOrigin)
{
    RealCameras r;
    EXPECT_EQ(r.rig->GetActive(), DrivingCameraRig::Camera::Roaming);
    EXPECT_EQ(r.list.GetActiveActor(), static_cast<Actor*>(static_cast<oCamera*>(r.roaming)));
    WorldCoordinate focus;
    float pitch = 0.0f, yaw = 0.0f, distance = 0.0f;
    r.rig->RoamingGetView(focus, pitch, yaw, distance);
    EXPECT_EQ(focus.cellX, r.world.origin.cellX);
    EXPECT_FLOAT_EQ(focus.x, r.world.origin.x);
    EXPECT_FLOAT_EQ(distance, 50.0f);
    EXPECT_FLOAT_EQ(pitch, 1.0f);
    EXPECT_FLOAT_EQ(yaw, 2.0f);
    r.rig->RoamingSetDistance(333.0f);
    r.rig->RoamingGetView(focus, pitch, yaw, distance);
    EXPECT_FLOAT_EQ(distance, 333.0f);
}

TEST(DrivingCameraAdapter, TargetingATrainOrbitsItWithTheExternalCamera)
{
    RealCameras r;
    r.module->SetCameraTarget(r.train.get());
    EXPECT_EQ(r.module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(r.rig->GetActive(), DrivingCameraRig::Camera::External);
    EXPECT_EQ(r.list.GetActiveActor(), static_cast<Actor*>(r.external));
    EXPECT_EQ(r.external->GetTarget(), static_cast<CameraTarget*>(&r.consist.Train()));
    // Both sides are reduced to void pointers, so the train must first be cast to the base whose
    // address was handed in.
    EXPECT_EQ(r.rig->GetActiveTarget(), static_cast<const void*>(static_cast<DrivingTrain*>(r.train.get())));
    r.rig->SetExternalView(0.5f, 0.25f, 120.0f);
    EXPECT_FLOAT_EQ(r.external->GetYaw(), 0.5f);
    EXPECT_FLOAT_EQ(r.external->GetPitch(), 0.25f);
    EXPECT_FLOAT_EQ(r.rig->GetExternalDistance(), 120.0f);
    // From 0.25 a turn of 5.0 would reach 5.25, but the pitch stops at 1.5. The yaw turn is 0, so
    // the yaw of 0.5 is still there for the round trip below.
    r.rig->TurnExternal(0.0f, 5.0f);
    EXPECT_FLOAT_EQ(r.external->GetPitch(), 1.5f) << "the orbit's pitch limit holds";

    // The view block round-trips through the real cameras.
    CXStreamDynamicBuffer view;
    ASSERT_TRUE(r.module->WriteView(view));
    // Different values are put in between writing and reading; without them the checks would pass
    // even if ReadView restored nothing.
    r.rig->SetExternalView(0.0f, 0.0f, 50.0f);
    view.Seek(0, 0);
    EXPECT_EQ(r.module->ReadView(view), r.train.get());
    EXPECT_FLOAT_EQ(r.external->GetYaw(), 0.5f);
    EXPECT_FLOAT_EQ(r.external->GetDistance(), 120.0f);

    // A target the resolver does not know is no target.
    FakeTrain stranger;
    // The unknown target replaces the train with null; the camera does not go on orbiting the old
    // one.
    r.rig->SetExternalTarget(&stranger);
    EXPECT_EQ(r.external->GetTarget(), nullptr);
    EXPECT_EQ(r.rig->GetActiveTarget(), nullptr);
    // A camera the world lacks is not activated.
    r.rig->Activate(DrivingCameraRig::Camera::Interior);
    EXPECT_EQ(r.rig->GetActive(), DrivingCameraRig::Camera::External);
}

} // namespace drivingcameraadaptertests
