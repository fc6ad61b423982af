#include "AppWorldScripts.h"
#include "AppInterfaceParts.h"

#include "DriveInterfaceLink.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "state/W2WorldMembers.h"
#include "world/GSOWorldEnvironment.h"
#include "cameras/MOCamera.h"
#include "junctions/MOJunction.h"

#include "DriverFakes.h"
#include "HarnessVehicle.h"
#include "MapKindsTestSupport.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "TrainTrackFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "graph/TrackWorldMembers.h"
#include "graph/LayerTable.h"
#include "module/WorldEditor.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindSpec.h"
#include "script/TrainScriptNatives.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "graph/Trackpos.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "script/TrackScriptNatives.h"
#include "library/GSClass.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "cab/CabCameraTarget.h"
#include "MapObject.h"
#include "MeshObject.h"
#include "MapObjectAssetSpec.h"
#include "cameras/oCameraExternal.h"
#include "cameras/oCameraInterior.h"
#include "streams/CXStreamStaticBuffer.h"
#include "cameras/CameraWorld.h"
#include "cameras/PlannerCameraControl.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldStateHost.h"
#include "world/VehicleTrainWorld.h"
#include "world/VehicleWorld.h"
#include "world/TestTrackWorldModule.h"
#include "driver/DrivingTrainAdapters.h"
#include "vehicle/MOVehicle.h"
#include "script/MOVehicleNatives.h"
#include "world/VehicleWorldEditor.h"
#include "driver/DriverLoadJob.h"
#include "frame/GSORestrictedCall.h"
#include "asset/GSOAsset.h"
#include "manager/KOBSpecLookup.h"
#include "spec/HolvarBaseSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace appworldscriptsmodule {

// "world.gs" over stand-ins of the classes it names; the probe's methods
// call World's edit-mode, camera and current-train natives.
const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"moduleprobe.gs", R"(
include "world.gs"
game class ModuleProbe isclass GameObject {
  public bool Enable(int bits, bool enabled) { return World.SetWorldEditModeEnabled(bits, enabled); }
  public void Cancel() { World.CancelCurrentEditingMode(); }
  public void HideYard() { World.SetLayerVisible("wiring-yard", false); }
  public int Mode() { return World.GetCameraMode(); }
  public void SetMode(int mode) { World.SetCameraMode(mode); }
  public void UserMode(int mode) { World.UserSetCameraMode(mode); }
  public int Flags() { return World.GetCameraFlags(); }
  public void SetFlags(int flags) { World.SetCameraFlags(flags); }
  public bool TargetFirstTrain(int mode) {
    Train[] trains = World.GetTrainList();
    if (!trains) return false;
    if (trains.size() == 0) return false;
    World.SetCamera(trains[0], mode);
    return true;
  }
  public Train Current() { return World.GetCurrentTrain(); }
  public bool LookAt(MapObject target) { return World.SetCamera(target); }
  public void LookAtJunction(Junction junction) { World.SetCamera(junction); }
  public void Angle(float yaw, float pitch, float zoom) { World.SetCameraAngle(yaw, pitch, zoom); }
  public float Yaw() { return World.GetCameraYaw(); }
  public float Pitch() { return World.GetCameraPitch(); }
  public float Zoom() { return World.GetCameraZoom(); }
  public float X() { return World.GetCameraPositionX(); }
  public float Z() { return World.GetCameraPositionZ(); }
  public void LookFrom(Vehicle vehicle, int mode) { World.SetCamera(vehicle, mode); }
  public MapObject Target() { return World.GetCameraTarget(); }
  public bool UserLookFrom(GameObject target) { return World.UserSetCamera(target); }
  public void Remove(Vehicle vehicle) { World.DeleteVehicle(vehicle); }
  public void RemoveTrain(Train train) { World.DeleteTrain(train); }
  public void Observe(GameObject observer) { World.SetTargetObserver(observer); }
};
)"},
    // A locomotive's script class, which the consists' locomotives run.
    {"locomotive.gs", "include \"vehicle.gs\"\ngame class Locomotive isclass Vehicle {};\n"},
});

const std::vector<const char*> kOrder = worldscripttest::CompileOrder({"locomotive", "moduleprobe"});

// A world editor the world knows as its editor module, counting its
// layer refreshes.
class EditorModule final : public WorldEditor
{
public:
    EditorModule() : WorldEditor(nullptr, nullptr) {}
    Role GetRole() const override { return Role::Editor; }
    void OnLayersChanged() override
    {
        ++layerRefreshes;
        WorldEditor::OnLayersChanged();
    }
    int layerRefreshes = 0;
};

// The probe routed in a world's context, and its calls.
struct Probe : wiringtest::WorldScriptProbe
{
    bool Enable(uint32_t bits, bool on)
    {
        bool result = false;
        EXPECT_TRUE(Run("$bool@ModuleProbe::Enable(int,bool)", &result, int(bits), int(on)));
        return result;
    }
    // What the script reads of the current camera: yaw, pitch, zoom, x and z.
    std::vector<float> View()
    {
        return {Float("$float@ModuleProbe::Yaw()"), Float("$float@ModuleProbe::Pitch()"),
                Float("$float@ModuleProbe::Zoom()"), Float("$float@ModuleProbe::X()"),
                Float("$float@ModuleProbe::Z()")};
    }
    void Angle(double yaw, double pitch, double zoom)
    {
        EXPECT_TRUE(Run("$void@ModuleProbe::Angle(float,float,float)", yaw, pitch, zoom));
    }
};

class AppWorldScriptsModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        TrainScriptNatives::RegisterNatives();
        s_scripts = new vosktest::ScriptLibraries("wiring-modules", kSources, worldscripttest::Installed(), kOrder);
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        m_probe.cls = vosktest::ScriptLibraries::Find("moduleprobe.gsl", "ModuleProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    static vosktest::ScriptLibraries* s_scripts;
    Probe m_probe;
};

vosktest::ScriptLibraries* AppWorldScriptsModule::s_scripts = nullptr;

// Scripts enable and disable the editor module's tabs: a script's bit n is
// tab n + 1, a request reports whether it took effect, and cancelling the
// current editing mode leaves the module on tab 0. Without a module there is
// nothing to enable.
TEST_F(AppWorldScriptsModule, ScriptsSetTheEditModesOfTheWorldsEditorModule)
{
    struct Case
    {
        uint32_t bits;
        bool on;
        bool reported;
        uint32_t mask; // the module's mask of permitted tabs afterwards
    };
    // 10 = 8 + 2: the bits of modes 2 and 4 (tabs 2 and 4).
    const Case cases[] = {
        {0xFFFu, false, true, 0x001u}, {10u, true, true, 0x015u}, {4u, true, true, 0x01Du},
        {2u, false, true, 0x019u},     {12u, false, true, 0x001u}, {0x1000u, true, false, 0x001u},
    };
    std::vector<bool> reported;
    std::vector<uint32_t> masks;
    bool none = true, allowedTwo = false, allowedThree = true;
    int32_t modeBefore = -1, modeAfter = -1;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("EditorWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            none = m_probe.Enable(1u, true);
            auto owned = std::make_unique<EditorModule>();
            EditorModule* editor = owned.get();
            world.SetInterfaceModule(std::move(owned));
            if (world.GetEditorModule() != editor)
                return ADD_FAILURE() << "not the editor module";
            for (const Case& c : cases) {
                reported.push_back(m_probe.Enable(c.bits, c.on));
                masks.push_back(editor->GetEditorModeMask() & ((1u << WorldEditor::kTabCount) - 1u));
            }
            m_probe.Enable(10u, true);
            allowedTwo = editor->IsModeAllowed(2);
            allowedThree = editor->IsModeAllowed(3);
            editor->SetMode(4, false);
            modeBefore = editor->GetMode();
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                        "$void@ModuleProbe::Cancel()"));
            modeAfter = editor->GetMode();
            m_probe.Stop();
        }));
    }
    EXPECT_FALSE(none);
    ASSERT_EQ(reported.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reported[i], cases[i].reported) << i;
        EXPECT_EQ(masks[i], cases[i].mask) << i;
    }
    EXPECT_TRUE(allowedTwo);
    EXPECT_FALSE(allowedThree);
    EXPECT_EQ(modeBefore, 4);
    EXPECT_EQ(modeAfter, 0);
}

// A world running the driving module: its scripts read and set the module's
// camera mode and flags (a user's mode change obeys the flags), target a
// train of the world's list, and then find it as the current train.
TEST_F(AppWorldScriptsModule, ScriptsSteerTheDrivingModulesCameraAndSeeItsFocusedTrain)
{
    using driverfakes::FakeCameras;
    using driverfakes::FakeDialogs;
    using driverfakes::FakeTrain;
    using driverfakes::FakeWorld;
    GSRuntime::GSClass* trainClass = vosktest::ScriptLibraries::Find("train.gsl", "Train");
    ASSERT_NE(trainClass, nullptr);

    FakeWorld driving;
    FakeCameras cameras;
    FakeDialogs dialogs;
    std::vector<std::unique_ptr<driverfakes::FakeVehicle>> vehicles;
    FakeTrain drivingTrain;
    drivingTrain.Build(vehicles, 1);
    driving.clock.AddPauser(nullptr);

    bool noCurrentBefore = false, targeted = false, isCurrent = false, focused = false;
    int32_t modeBefore = -1, modeExternal = -1, modeTracking = -1, modeRefused = -1, modeAllowed = -1;
    int32_t flags = -1;
    uint32_t focusId = 0, trainId = 99;
    std::vector<float> externalView, roamingView, trackView, noCamera;
    bool externalSet = false, lookedAt = false;
    kindstest::SpecMaker specs;
    MapKindSpec* hutSpec = MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\n"));
    ASSERT_NE(hutSpec, nullptr);
    std::unique_ptr<MapKindBase> hut(static_cast<MapKindBase*>(hutSpec->ConstructObject(nullptr)));
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DrivingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            trains_test::StraightTrack track;
            HarnessWorld trains;
            trains.cel = &track.cel;
            HarnessWorld::VehicleKind loco;
            loco.kuid = KUID(700001, 510, 0);
            loco.name = "loco";
            loco.engine = true;
            trains.vehicleKinds.push_back(loco);
            TrainList list(trains);
            trains.trainList = &list;
            VehicleWorld vehicleWorld(&world, &track.cel, nullptr, &trains);
            TrainControls* train = list.CreateTrain({{KUID(700001, 510, 0), "", true}}, track.At(600.0f), 0, false);
            if (!train)
                return ADD_FAILURE() << "no train";
            auto trainObject = std::make_unique<GSRuntime::GSGameObject>();
            if (!trainObject->SetScriptClass(trainClass, m_probe.context) ||
                !m_probe.context->router->AddNode(trainObject.get()))
                return ADD_FAILURE() << "no train object";
            TrainScriptNatives::Bind(trainObject.get(), train);
            trainId = train->GetId();
            // The driving module knows the world's train by its id.
            drivingTrain.id = trainId;
            driving.trains.push_back(&drivingTrain);
            std::unique_ptr<HolvarDriverInterface> owned = LoadDriverUserInterface(driving, cameras, dialogs);
            HolvarDriverInterface* module = owned.get();
            world.SetInterfaceModule(std::move(owned));
            if (world.GetDriverModule() != module)
                return ADD_FAILURE() << "not the driver module";

            auto current = [&] {
                uint64_t slot = 0;
                EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                            "$Train@ModuleProbe::Current()", &slot));
                GSRuntime::GSObjectReference* owner = GSRuntime::GSOwnerOf(slot);
                if (slot)
                    GSRuntime::GSReleaseReference(slot);
                return owner;
            };
            noCurrentBefore = current() == nullptr;
            modeBefore = m_probe.Int("$int@ModuleProbe::Mode()");
            bool ran = false;
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                        "$bool@ModuleProbe::TargetFirstTrain(int)", &ran, 2));
            targeted = ran;
            focusId = module->GetFocusTrainId();
            focused = drivingTrain.focused;
            modeExternal = m_probe.Int("$int@ModuleProbe::Mode()");
            isCurrent = current() == static_cast<GSRuntime::GSObjectReference*>(trainObject.get());
            m_probe.WithInt("$void@ModuleProbe::SetMode(int)", 4);
            modeTracking = m_probe.Int("$int@ModuleProbe::Mode()");
            // Without the user-modes flag a user's change is refused; with it, it is made.
            m_probe.WithInt("$void@ModuleProbe::SetFlags(int)", int32_t(HolvarDriverInterface::kCamDefault &
                                                                          ~HolvarDriverInterface::kCamUserModes));
            flags = m_probe.Int("$int@ModuleProbe::Flags()");
            m_probe.WithInt("$void@ModuleProbe::UserMode(int)", 2);
            modeRefused = m_probe.Int("$int@ModuleProbe::Mode()");
            m_probe.WithInt("$void@ModuleProbe::SetFlags(int)", int32_t(HolvarDriverInterface::kCamDefault));
            m_probe.WithInt("$void@ModuleProbe::UserMode(int)", 2);
            modeAllowed = m_probe.Int("$int@ModuleProbe::Mode()");

            // The current camera: the orbit camera round the train, then the roaming camera.
            m_probe.Angle(0.75, 0.125, 40.0);
            externalView = m_probe.View();
            externalSet = cameras.externalYaw == 0.75f && cameras.externalPitch == 0.125f;
            m_probe.WithInt("$void@ModuleProbe::SetMode(int)", 128);
            cameras.roamingPosition = WorldCoordinate(0, 0, 730.0f, 5.0f, 12.0f);
            m_probe.Angle(1.5, 4.0, 60.0);
            roamingView = m_probe.View();
            // The placed camera the tracking view looks through stands where the rig says.
            cameras.trackCamera = true;
            cameras.trackEye = WorldCoordinate(0, 0, 745.0f, 5.0f, 9.0f);
            m_probe.WithInt("$void@ModuleProbe::SetMode(int)", 4);
            trackView = m_probe.View();
            cameras.trackCamera = false;
            m_probe.WithInt("$void@ModuleProbe::SetMode(int)", 128);

            // An object without a camera target of its own: the roaming camera looks at it.
            GSRuntime::GSClass* mapObjectClass = vosktest::ScriptLibraries::Find("mapobject.gsl", "MapObject");
            if (mapObjectClass && hut && hut->SetScriptClass(mapObjectClass, m_probe.context) &&
                m_probe.context->router->AddNode(hut.get())) {
                hut->StorePosition(WorldCoordinate(1, 2, 100.0f, 200.0f, 5.0f));
                const size_t jumps = cameras.jumps.size();
                bool looked = false;
                EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                            "$bool@ModuleProbe::LookAt(MapObject)", &looked,
                                                            vosktest::ScriptLibraries::Arg(hut.get())));
                lookedAt = looked && cameras.jumps.size() == jumps + 1 &&
                           cameras.jumps.back().at.Equals(WorldCoordinate(1, 2, 100.0f, 200.0f, 5.0f)) &&
                           cameras.jumps.back().pitch == 1.0f && cameras.jumps.back().yaw == 2.0f &&
                           cameras.jumps.back().distance == 50.0f;
                m_probe.context->router->RemoveNode(hut.get());
            }

            world.SetInterfaceModule(nullptr);
            noCamera = m_probe.View();
            TrainScriptNatives::Unbind(trainObject.get());
            m_probe.context->router->RemoveNode(trainObject.get());
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(noCurrentBefore);
    // Roaming (module mode 6) reads as script mode 128 after the load.
    EXPECT_EQ(modeBefore, 128);
    EXPECT_TRUE(targeted);
    // The world's first train: id 0.
    EXPECT_EQ(trainId, 0u);
    EXPECT_EQ(focusId, trainId);
    EXPECT_TRUE(focused);
    EXPECT_EQ(modeExternal, 2);
    EXPECT_TRUE(isCurrent);
    EXPECT_EQ(modeTracking, 4);
    EXPECT_EQ(flags, int32_t(HolvarDriverInterface::kCamDefault & ~HolvarDriverInterface::kCamUserModes));
    EXPECT_EQ(modeRefused, 4);
    EXPECT_EQ(modeAllowed, 2);
    // The orbit camera takes the angles; its position is read in its cell.
    EXPECT_TRUE(externalSet);
    EXPECT_EQ(externalView, (std::vector<float>{0.75f, 0.125f, 40.0f, 30.0f, 10.0f}));
    // The roaming camera looks down by the pitch (held to pi) and turns by the
    // yaw; 730 m along x lies 10 m into the next cell.
    ASSERT_EQ(roamingView.size(), 5u);
    EXPECT_FLOAT_EQ(roamingView[0], 1.5f);
    EXPECT_FLOAT_EQ(roamingView[1], 3.1415927f);
    EXPECT_FLOAT_EQ(roamingView[2], 60.0f);
    EXPECT_NEAR(roamingView[3], 10.0f, 0.1f);
    EXPECT_FLOAT_EQ(roamingView[4], 12.0f);
    ASSERT_EQ(trackView.size(), 5u);
    EXPECT_NEAR(trackView[3], 25.0f, 0.1f) << "745 m along x: 25 m into the next cell";
    EXPECT_FLOAT_EQ(trackView[4], 9.0f);
    EXPECT_TRUE(lookedAt);
    // Without a driving module there is no camera to read.
    EXPECT_EQ(noCamera, (std::vector<float>(5, 0.0f)));
}

} // namespace appworldscriptsmodule

namespace appworldscriptsmodule {

// A layer a script hides refreshes the running editor module's layer lists;
// hiding it again changes nothing and refreshes nothing.
TEST_F(AppWorldScriptsModule, ALayerAScriptHidesRefreshesTheEditorsLayers)
{
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    TrackWorldMembers track(before, nullptr);
    W2WorldMemberServices::Install(&track);
    int refreshes = -1, again = -1;
    bool hidden = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LayerEditorWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            LayerTable* layers = TrackWorldMembers::GetLayerTable(world);
            uint8_t yard = 0;
            if (!layers || !layers->AddLayer("wiring-yard", 1, yard) || !m_probe.Start(world))
                return ADD_FAILURE() << "no layers or probe";
            auto owned = std::make_unique<EditorModule>();
            EditorModule* editor = owned.get();
            world.SetInterfaceModule(std::move(owned));
            const int atStart = editor->layerRefreshes;
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                        "$void@ModuleProbe::HideYard()"));
            refreshes = editor->layerRefreshes - atStart;
            hidden = !layers->IsVisible(yard);
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(m_probe.cls, m_probe.object->Header(), m_probe.context,
                                                        "$void@ModuleProbe::HideYard()"));
            again = editor->layerRefreshes - atStart;
            world.SetInterfaceModule(nullptr);
            m_probe.Stop();
        }));
    }
    W2WorldMemberServices::Install(before);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(again, 1);
}

} // namespace appworldscriptsmodule

namespace appworldscriptsmodule {

// A consist of the vehicles' fixture assets (a locomotive and two wagons) on
// a straight of a world's own vehicles' part, its vehicles routed as the
// scripts' "Vehicle" objects. Made and torn down on the world thread.
struct WorldConsist
{
    // The vehicles' train world, answering with the consist's train list as
    // the drive's does.
    struct ListedTrains : VehicleTrainWorld
    {
        TrainList* list = nullptr;
        TrainList* GetTrainList() const override { return list; }
    };

    explicit WorldConsist(W2WorldState& world)
        : vehicles(&world, &cel, nullptr, &trains), list(trains, nullptr)
    {
        trains.list = &list;
        const uint32_t a = cel.NewTrackVertex(vehicletest::At(0, 0)), b = cel.NewTrackVertex(vehicletest::At(1000, 0));
        const uint32_t straight = vehicletest::Lay(cel, a, b);
        trains.SetVehicleWorld(&vehicles);
        train = list.CreateTrain({{vehicletest::kLoco, "", true}, {vehicletest::kWagon, "", true},
                                  {vehicletest::kWagon, "", true}},
                                 Trackpos(&cel, straight, 500.0f, 1), 0, false);
        if (!train)
            return;
        // Each runs its spec's class in the world's scripts, started now.
        for (TrainVehicle* v : train->GetVehicles()) {
            auto* car = dynamic_cast<MOVehicle*>(v);
            if (!car || !car->StartKindScript() || !car->ScriptClass() || !car->ScriptClass()->IsA("Vehicle"))
                return;
            cars.push_back(car);
        }
    }
    // The vehicles go while their trains and world stand.
    ~WorldConsist() { trains.DeleteVehicles(); }

    WorldCel cel;
    ListedTrains trains;
    VehicleWorld vehicles;
    TrainList list;
    TrainControls* train = nullptr;
    std::vector<MOVehicle*> cars;
};

// A script looks from a vehicle of a train the driving module knows: the
// vehicle becomes the train's viewed one and the train the target, and the
// camera's target reads back as that vehicle. As the user would, a script's
// choice of another vehicle follows the flags: with the along-the-train flag
// the viewed vehicle changes, without it the train stays viewed as it was.
TEST_F(AppWorldScriptsModule, ScriptsLookFromAWorldVehicleOfADrivenTrain)
{
    vehicletest::EnsureVehicleAssets();
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    driving.clock.AddPauser(nullptr);
    std::vector<size_t> viewed; // index of the target's vehicle after each step
    std::vector<bool> told;
    int32_t mode = -1;
    bool focused = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LookingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            WorldConsist consist(world);
            if (consist.cars.size() != 3)
                return ADD_FAILURE() << "no consist";
            DrivingTrainOverTrainControls drivingTrain(*consist.train);
            driving.otherTrains.push_back(&drivingTrain);
            std::unique_ptr<HolvarDriverInterface> owned = LoadDriverUserInterface(driving, cameras, dialogs);
            HolvarDriverInterface* module = owned.get();
            world.SetInterfaceModule(std::move(owned));
            const auto target = [&] {
                uint64_t slot = 0;
                EXPECT_TRUE(m_probe.Run("$MapObject@ModuleProbe::Target()", &slot));
                GSRuntime::GSObjectReference* owner = GSRuntime::GSOwnerOf(slot);
                if (slot)
                    GSRuntime::GSReleaseReference(slot);
                for (size_t i = 0; i < consist.cars.size(); ++i)
                    if (owner == static_cast<GSRuntime::GSObjectReference*>(consist.cars[i]))
                        return i;
                return size_t(99);
            };
            const auto userLook = [&](MOVehicle* car) {
                bool result = false;
                EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::UserLookFrom(GameObject)", &result,
                                        vosktest::ScriptLibraries::Arg(car)));
                told.push_back(result);
            };
            EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::LookFrom(Vehicle,int)",
                                    vosktest::ScriptLibraries::Arg(consist.cars[1]), 2));
            viewed.push_back(target());
            mode = m_probe.Int("$int@ModuleProbe::Mode()");
            focused = module->GetFocusTrainId() == consist.train->GetId();
            userLook(consist.cars[2]);
            viewed.push_back(target());
            m_probe.WithInt("$void@ModuleProbe::SetFlags(int)",
                            int32_t(HolvarDriverInterface::kCamDefault & ~HolvarDriverInterface::kCamAlongTrain));
            userLook(consist.cars[0]);
            viewed.push_back(target());
            world.SetInterfaceModule(nullptr);
            driving.otherTrains.clear();
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(viewed, (std::vector<size_t>{1, 2, 2}));
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(focused);
    EXPECT_EQ(told, (std::vector<bool>{true, true}));
}

// A placed object flagged as a camera target is its own target: a script's
// SetCamera(MapObject) has the external view look at it (no roaming jump) and
// GetCameraTarget answers it; the user's choice of another object waits for
// the flag that lets the user move to other objects; an object no longer
// routed in the world's scripts is no target any more.
TEST_F(AppWorldScriptsModule, ScriptsAimTheDrivingCameraAtAnObjectsOwnCameraTarget)
{
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    driving.clock.AddPauser(nullptr);
    GSRuntime::GSClass* mapObjectClass = vosktest::ScriptLibraries::Find("mapobject.gsl", "MapObject");
    ASSERT_NE(mapObjectClass, nullptr);
    kindstest::SpecMaker specs;
    MapKindSpec* spec = MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\n"));
    ASSERT_NE(spec, nullptr);
    std::unique_ptr<MapKindBase> hut(static_cast<MapKindBase*>(spec->ConstructObject(nullptr)));
    std::unique_ptr<MapKindBase> tree(static_cast<MapKindBase*>(spec->ConstructObject(nullptr)));
    ASSERT_TRUE(hut && tree);
    hut->SetFlagBit(35, true);
    tree->SetFlagBit(35, true);
    bool looked = false, toldTree = false, toldAgain = false;
    int32_t mode = -1;
    size_t jumps = 99;
    std::vector<const void*> targets, named;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectCameraWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            for (MapKindBase* object : {hut.get(), tree.get()})
                if (!object->SetScriptClass(mapObjectClass, m_probe.context) ||
                    !m_probe.context->router->AddNode(object))
                    return ADD_FAILURE() << "no object node";
            std::unique_ptr<HolvarDriverInterface> owned = LoadDriverUserInterface(driving, cameras, dialogs);
            world.SetInterfaceModule(std::move(owned));
            const auto target = [&] {
                uint64_t slot = 0;
                EXPECT_TRUE(m_probe.Run("$MapObject@ModuleProbe::Target()", &slot));
                GSRuntime::GSObjectReference* owner = GSRuntime::GSOwnerOf(slot);
                if (slot)
                    GSRuntime::GSReleaseReference(slot);
                named.push_back(owner == static_cast<GSRuntime::GSObjectReference*>(hut.get())    ? hut.get()
                                : owner == static_cast<GSRuntime::GSObjectReference*>(tree.get()) ? tree.get()
                                                                                                   : nullptr);
                targets.push_back(cameras.externalTarget);
            };
            const size_t before = cameras.jumps.size();
            EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::LookAt(MapObject)", &looked,
                                    vosktest::ScriptLibraries::Arg(hut.get())));
            jumps = cameras.jumps.size() - before;
            mode = m_probe.Int("$int@ModuleProbe::Mode()");
            target();
            m_probe.WithInt("$void@ModuleProbe::SetFlags(int)",
                            int32_t(HolvarDriverInterface::kCamDefault & ~HolvarDriverInterface::kCamOtherTrains));
            EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::UserLookFrom(GameObject)", &toldTree,
                                    vosktest::ScriptLibraries::Arg(tree.get())));
            target();
            m_probe.WithInt("$void@ModuleProbe::SetFlags(int)", int32_t(HolvarDriverInterface::kCamDefault));
            EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::UserLookFrom(GameObject)", &toldAgain,
                                    vosktest::ScriptLibraries::Arg(tree.get())));
            target();
            m_probe.context->router->RemoveNode(tree.get());
            target();
            m_probe.context->router->RemoveNode(hut.get());
            world.SetInterfaceModule(nullptr);
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(looked);
    EXPECT_EQ(jumps, 0u) << "no roaming jump: the object has its own target";
    EXPECT_EQ(mode, 2);
    const void* h = hut.get();
    const void* t = tree.get();
    EXPECT_EQ(targets, (std::vector<const void*>{h, h, t, t}));
    EXPECT_EQ(named, (std::vector<const void*>{h, h, t, nullptr}));
    EXPECT_TRUE(toldTree) << "told true even when refused";
    EXPECT_TRUE(toldAgain);
}

// In a drive, a script's SetCamera(MapObject) on a placed camera views
// through it: the drive's tracking view chooses it though it stands far out
// of reach of the train, and the module showing the drive goes to its
// tracking view at its next serve. An object that is no placed camera (and
// has no camera target of its own) names none: it asks that module for its
// roaming view through the user's path, and the roaming camera jumps to it
// once the module is in that view.
TEST_F(AppWorldScriptsModule, InADriveAScriptLooksThroughAPlacedCameraInTheTrackingView)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    GSRuntime::GSClass* mapObjectClass = vosktest::ScriptLibraries::Find("mapobject.gsl", "MapObject");
    ASSERT_NE(mapObjectClass, nullptr);
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    const std::vector<drive::DriveVehicleView> train = session.TrainVehicles();
    ASSERT_FALSE(train.empty());
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    kindstest::SpecMaker specs;
    MapKindSpec* sceneSpec = MapKindSpec::Of(specs.Make("kind \"scenery\"\ntrackside 0\n"));
    ASSERT_NE(sceneSpec, nullptr);
    MOCamera* camera = nullptr;
    std::unique_ptr<MapKindBase> hut;
    uint32_t id = kWorldNoId;
    bool lookedThroughHut = false, lookedThrough = false;
    uint32_t afterHut = 0;
    size_t callsAfterHut = 99;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList* list) {
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(m_probe.Start(world));
        camera = new MOCamera(MapKindWorld::Find(&world), SpecReference(), 0);
        WorldCoordinate at = train[0].front, lookAt = train[0].front;
        at.TranslateXYZ(600.0f, 0.0f, 40.0f);
        lookAt.TranslateXYZ(600.0f, 300.0f, 40.0f);
        camera->StorePosition(at);
        camera->SetLookAt(lookAt);
        id = list->Add(camera, WorldList::kModeLowest);
        hut.reset(static_cast<MapKindBase*>(sceneSpec->ConstructObject(nullptr)));
        for (MapKindBase* object : {static_cast<MapKindBase*>(camera), hut.get()})
            ASSERT_TRUE(object->SetScriptClass(mapObjectClass, m_probe.context) &&
                        m_probe.context->router->AddNode(object));
        EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::LookAt(MapObject)", &lookedThroughHut,
                                vosktest::ScriptLibraries::Arg(hut.get())));
        afterHut = link.GetScriptedPlacedCamera();
        callsAfterHut = link.PendingCalls();
        EXPECT_TRUE(m_probe.Run("$bool@ModuleProbe::LookAt(MapObject)", &lookedThrough,
                                vosktest::ScriptLibraries::Arg(static_cast<MapKindBase*>(camera))));
    }));
    ASSERT_NE(id, kWorldNoId);
    EXPECT_EQ(afterHut, drive::DriveInterfaceLink::kNoPlacedCamera);
    EXPECT_EQ(callsAfterHut, 2u) << "the roaming view and its jump";
    EXPECT_TRUE(lookedThrough);
    EXPECT_EQ(link.GetScriptedPlacedCamera(), id);
    EXPECT_EQ(link.PendingCalls(), 3u);

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->GetCameraMode(), 3);
    ServeDriveInterface(link, *module);
    EXPECT_EQ(module->GetCameraMode(), 3) << "the tracking view";
    // Besides the module's own jumps on entering the view: the script's, at the hut.
    size_t toHut = 0;
    for (const driverfakes::FakeCameras::Jump& jump : cameras.jumps) {
        const WorldCoordinate::Vector d = jump.at.Difference(hut->GetPosition());
        if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 1e-3f && jump.pitch == 1.0f && jump.yaw == 2.0f &&
            jump.distance == 50.0f)
            ++toHut;
    }
    EXPECT_EQ(toHut, 1u) << "the roaming camera went to the hut first";

    // The drive's tracking view is the script's camera, seen from its scene
    // camera: where it stands, looking along +y as it was set to.
    drive::DrivePlacedCameraView view;
    ASSERT_TRUE(session.ChoosePlacedCamera(0, view));
    EXPECT_EQ(view.id, id);
    EXPECT_TRUE(view.scripted);
    EXPECT_NE(view.sceneCamera, 0);
    WorldCoordinate expected = train[0].front;
    expected.TranslateXYZ(600.0f, 0.0f, 40.0f);
    const WorldCoordinate::Vector off = view.eye.Difference(expected);
    EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 1e-3f);
    EXPECT_NEAR(view.look.x, 0.0f, 1e-3f);
    EXPECT_NEAR(view.look.y, 1.0f, 1e-3f);
    EXPECT_NEAR(view.look.z, 0.0f, 1e-3f);
    session.ReleasePlacedCamera();
    EXPECT_FALSE(session.ChoosePlacedCamera(0, view)) << "out of reach once the driver left it";

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        m_probe.context->router->RemoveNode(hut.get());
        m_probe.context->router->RemoveNode(camera);
        list->Remove(camera);
        delete camera;
        hut.reset();
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// A script node that keeps the minors of the "Camera" messages it hears.
struct CameraListener final : GSRuntime::GSNode
{
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        heard.push_back(router->GetMessageName(message->minor).Text());
        return true;
    }
    std::vector<std::string> heard;
};

// In a drive, a script's SetCamera(Junction) on a lever of the route makes
// the lever the camera target of the module showing the drive: at that
// module's next serve its orbit camera looks at the lever in the external
// view, the script reads the lever back as the camera's target, and from
// the drive's next step that camera is attached to the lever's own camera
// target (its pose is what the module reads), so the lever's set way pulses
// green while it is viewed. Once the module targets a train again the
// camera leaves the lever's target at the next step and its arrows are
// plain again.
TEST_F(AppWorldScriptsModule, InADriveAScriptAimsTheDrivingCameraAtAJunctionLever)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    GSRuntime::GSClass* junctionClass = vosktest::ScriptLibraries::Find("junction.gsl", "Junction");
    ASSERT_NE(junctionClass, nullptr);
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    MOJunction* lever = nullptr;
    bool routed = false;
    WorldCoordinate leverAt;
    const void* beforeServe = reinterpret_cast<const void*>(1);
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList* list) {
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(m_probe.Start(world));
        list->ForEach([&](WorldListItem* item) {
            if (auto* junction = dynamic_cast<MOJunction*>(item); junction && !lever && junction->GetBranchCount() >= 2)
                lever = junction;
        });
        ASSERT_NE(lever, nullptr) << "the sample route has a lever with two ways";
        leverAt = lever->GetPosition();
        if (!lever->ScriptClass()) {
            ASSERT_TRUE(lever->SetScriptClass(junctionClass, m_probe.context) &&
                        m_probe.context->router->AddNode(lever));
            routed = true;
        }
        EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::LookAtJunction(Junction)",
                                vosktest::ScriptLibraries::Arg(static_cast<MapKindBase*>(lever))));
        uint64_t slot = 0;
        EXPECT_TRUE(m_probe.Run("$MapObject@ModuleProbe::Target()", &slot));
        beforeServe = GSRuntime::GSOwnerOf(slot);
        if (slot)
            GSRuntime::GSReleaseReference(slot);
        EXPECT_FALSE(lever->IsCameraTargetActive()) << "not before the module's serve";
    }));
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(beforeServe, static_cast<GSRuntime::GSObjectReference*>(lever));
    EXPECT_EQ(link.GetScriptedObjectTarget(), lever->GetId());
    EXPECT_EQ(link.PendingCalls(), 3u) << "the target, the external view and a refresh";

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    CameraListener listener;
    ServeDriveInterface(link, *module);
    EXPECT_EQ(module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(module->GetCameraTargetObject(), link.ObjectTargetKey());
    EXPECT_EQ(cameras.externalTarget, link.ObjectTargetKey());
    EXPECT_TRUE(link.GetAnswers().objectTargetViewed);
    WorldCoordinate located;
    ASSERT_TRUE(link.GetScriptedObjectTarget(located));
    const WorldCoordinate::Vector off = located.Difference(leverAt);
    EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), 1e-3f);

    // The set way's arrow: green, pulsing while the lever is viewed.
    const auto setWayColour = [&](std::vector<float>& colour) {
        ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            JunctionOverlayData records[3] = {};
            Zel::Vector3 eye = lever->GetOverlayPosition();
            eye.x += 20.0f;
            const JunctionOverlayLever::Step step = lever->ArrowStep(0.5f, 1.0f, eye, records);
            EXPECT_GT(step.opacity, 0.0f);
            for (const JunctionOverlayData& record : records)
                if (record.words[1] == 1.0f)
                    colour = {record.words[0], record.words[1], record.words[2]};
        }));
    };
    const auto near = [](const std::vector<float>& colour, float red, float blue) {
        return colour.size() == 3 && std::fabs(colour[0] - red) < 1e-5f && colour[1] == 1.0f &&
               std::fabs(colour[2] - blue) < 1e-5f;
    };
    const auto camerasOnLever = [&] {
        size_t count = 0;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            CameraTarget* target = InteriorCameraTargetOf(*lever);
            ASSERT_NE(target, nullptr);
            count = target->GetCameraCount();
        }));
        return count;
    };
    std::vector<float> viewed, plain;
    setWayColour(viewed);
    EXPECT_TRUE(near(viewed, 0.0f, 0.0f)) << "not attached before the drive's step";
    EXPECT_EQ(camerasOnLever(), 0u);
    session.Step(0.1f);
    EXPECT_EQ(camerasOnLever(), 1u) << "the module's camera on the lever's own target";
    setWayColour(viewed);
    EXPECT_TRUE(near(viewed, 0.15f, 0.15f)) << "0.3 x the pulse in red and blue";
    // The pose handed across is the lever's camera target's.
    Zel::Quaternion turned, leverTurned;
    ASSERT_TRUE(link.GetScriptedObjectPose(located, turned));
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        leverTurned = InteriorCameraTargetOf(*lever)->GetOrientation();
        const WorldCoordinate::Vector moved = located.Difference(InteriorCameraTargetOf(*lever)->GetPosition());
        EXPECT_LT(std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z), 1e-3f);
    }));
    EXPECT_EQ((std::vector<float>{turned.x, turned.y, turned.z, turned.w}),
              (std::vector<float>{leverTurned.x, leverTurned.y, leverTurned.z, leverTurned.w}));
    EXPECT_LT(std::fabs(turned.w), 0.9999f) << "the sample lever stands turned";

    // The module's current camera: read as it stood at the module's serve,
    // its angles set through the next one (and read back at once).
    cameras.externalPosition.x = 800.0f;
    cameras.externalPosition.z = 12.0f;
    ServeDriveInterface(link, *module);
    std::vector<float> seen, setNow;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        seen = m_probe.View();
        m_probe.Angle(1.25, 0.125, 30.0);
        setNow = m_probe.View();
    }));
    EXPECT_EQ(seen, (std::vector<float>{cameras.externalYaw, cameras.externalPitch, cameras.externalDistance, 80.0f,
                                        12.0f}))
        << "800 m east lies 80 m into the next cell";
    EXPECT_EQ(setNow, (std::vector<float>{1.25f, 0.125f, 30.0f, 80.0f, 12.0f}));
    EXPECT_NE(cameras.externalYaw, 1.25f) << "not before the serve";
    ServeDriveInterface(link, *module);
    EXPECT_EQ((std::vector<float>{cameras.externalYaw, cameras.externalPitch, cameras.externalDistance}),
              (std::vector<float>{1.25f, 0.125f, 30.0f}));

    module->SetCameraTarget(nullptr);
    ServeDriveInterface(link, *module);
    EXPECT_EQ(link.GetScriptedObjectTarget(), drive::DriveInterfaceLink::kNoObjectTarget);
    EXPECT_FALSE(link.GetAnswers().objectTargetViewed);
    session.Step(0.1f);
    EXPECT_EQ(camerasOnLever(), 0u) << "the camera left the lever's target";
    setWayColour(plain);
    EXPECT_TRUE(near(plain, 0.0f, 0.0f));

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        uint64_t slot = 0;
        EXPECT_TRUE(m_probe.Run("$MapObject@ModuleProbe::Target()", &slot));
        EXPECT_EQ(GSRuntime::GSOwnerOf(slot), nullptr) << "no target once the module let it go";
        if (slot)
            GSRuntime::GSReleaseReference(slot);
        // The mode and flags read as the module answered, with the scripts' own changes since;
        // the flags' change is told to the listeners to "Camera".
        EXPECT_EQ(m_probe.Int("$int@ModuleProbe::Mode()"), 128) << "the module roams without a target";
        ASSERT_TRUE(m_probe.context->Router()->AddNode(&listener) && listener.SubscribeByName("Camera"));
        m_probe.WithInt("$void@ModuleProbe::SetFlags(int)", 0x21);
        EXPECT_EQ(m_probe.Int("$int@ModuleProbe::Flags()"), 0x21);
    }));
    session.Step(0.1f);
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { m_probe.context->Router()->RemoveNode(&listener); }));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"Flags"}));
    EXPECT_EQ(module->GetScriptCameraFlags(), HolvarDriverInterface::kCamDefault) << "not before the serve";
    ServeDriveInterface(link, *module);
    EXPECT_EQ(module->GetScriptCameraFlags(), 0x21u);
    EXPECT_EQ(link.GetAnswers().cameraFlags, 0x21u);

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        if (routed)
            m_probe.context->router->RemoveNode(lever);
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// In a drive with a train standing besides the player's, a script's
// SetCamera(Vehicle, mode) on the standing train's wagon (a train the module
// showing the drive has no train for) makes that wagon the module's orbit
// target at its next serve; the script reads it back as the camera's
// target, and as the drive steps with the train moved along the track the
// target stands where the wagon went.
TEST_F(AppWorldScriptsModule, InADriveAScriptAimsTheDrivingCameraAtAStandingWagonAndItFollowsIt)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    const KUID diesel(-1, 990004, 127), red(-1, 990001, 127), blue(-1, 990002, 127);
    drive::DriveSession session;
    drive::DriveRequest request;
    request.standing.push_back(drive::DriveStandingTrain{{blue, diesel, red}, 8, 45.0f});
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    TrainControls* standing = nullptr;
    MOVehicle* wagon = nullptr;
    WorldCoordinate wagonAt;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        GSOWorldStateHost host(world);
        ASSERT_NE(host.GetTrainList(), nullptr);
        for (TrainControls* train : host.GetTrainList()->GetTrains())
            if (train->GetId() != link.GetShownTrain())
                standing = train;
        ASSERT_NE(standing, nullptr);
        ASSERT_EQ(standing->GetVehicles().size(), 3u);
        wagon = dynamic_cast<MOVehicle*>(standing->GetVehicles().back());
        ASSERT_NE(wagon, nullptr);
        wagonAt = wagon->GetPosition();
        // The drive's vehicles run their scripts in its world: the wagon is a Vehicle object.
        ASSERT_TRUE(wagon->StartKindScript());
        ASSERT_NE(wagon->ScriptClass(), nullptr);
        EXPECT_TRUE(wagon->ScriptClass()->IsA("Vehicle"));
        EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::LookFrom(Vehicle,int)",
                                vosktest::ScriptLibraries::Arg(static_cast<MapKindBase*>(wagon)),
                                int32_t(HolvarDriverInterface::kModeExternal)));
        uint64_t slot = 0;
        EXPECT_TRUE(m_probe.Run("$MapObject@ModuleProbe::Target()", &slot));
        EXPECT_EQ(GSRuntime::GSOwnerOf(slot), static_cast<GSRuntime::GSObjectReference*>(wagon))
            << "read back before the serve";
        if (slot)
            GSRuntime::GSReleaseReference(slot);
    }));
    ASSERT_NE(wagon, nullptr);
    const void* targeted = nullptr;
    ASSERT_TRUE(link.GetScriptedVehicleTarget(targeted));
    EXPECT_EQ(targeted, static_cast<const void*>(static_cast<TrainVehicle*>(wagon)));

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    ServeDriveInterface(link, *module);
    EXPECT_EQ(module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(module->GetCameraTargetObject(), link.ObjectTargetKey());
    EXPECT_EQ(cameras.externalTarget, link.ObjectTargetKey());
    const auto distance = [](const WorldCoordinate& a, const WorldCoordinate& b) {
        const WorldCoordinate::Vector d = a.Difference(b);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    WorldCoordinate located;
    ASSERT_TRUE(link.GetScriptedObjectTarget(located));
    EXPECT_LT(distance(located, wagonAt), 1e-3f);

    // The train moves 20 m along the track; the drive's step moves the target with the wagon.
    WorldCoordinate movedTo;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        Trackpos ahead;
        ASSERT_TRUE(standing->GetFrontEndPosition(ahead));
        ASSERT_TRUE(ahead.Advance(20.0f));
        ASSERT_TRUE(standing->Reposition(ahead));
    }));
    session.Step(0.1f);
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { movedTo = wagon->GetPosition(); }));
    EXPECT_GT(distance(movedTo, wagonAt), 10.0f) << "the wagon moved";
    ASSERT_TRUE(link.GetScriptedObjectTarget(located));
    EXPECT_LT(distance(located, movedTo), 1e-3f) << "the target followed it";
    ServeDriveInterface(link, *module);
    EXPECT_EQ(module->GetCameraTargetObject(), link.ObjectTargetKey()) << "still the target after a serve";

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// A lever of a drive has an interior camera target, the drivers' cab target
// of a map object (one camera position, no interior of its own): while a
// camera follows it the lever's set way pulses green, and plain again once
// that camera goes. The lever has no interior, so its exterior shows.
TEST_F(AppWorldScriptsModule, ALeversInteriorCameraTargetIsTheCabTargetAndItsArrowPulsesWhileFollowed)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallWorldScripts();
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    struct Follower final : TargetCamera
    {
        void OnTargetDestroyed(CameraTarget&) override {}
    } follower;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList* list) {
        ASSERT_NE(list, nullptr);
        MOJunction* lever = nullptr;
        list->ForEach([&](WorldListItem* item) {
            if (auto* junction = dynamic_cast<MOJunction*>(item); junction && !lever && junction->GetBranchCount() >= 2)
                lever = junction;
        });
        ASSERT_NE(lever, nullptr);
        CameraTarget* target = InteriorCameraTargetOf(*lever);
        ASSERT_NE(target, nullptr);
        auto* cab = dynamic_cast<MapObjectInteriorCameraTarget*>(target);
        ASSERT_NE(cab, nullptr) << "the map object's kind of cab target";
        EXPECT_EQ(cab->GetCameraCount(), 1);
        EXPECT_FALSE(cab->HasInterior()) << "a lever names no interior";
        const auto setWay = [&]() {
            JunctionOverlayData records[3] = {};
            Zel::Vector3 eye = lever->GetOverlayPosition();
            eye.x += 20.0f;
            lever->ArrowStep(0.5f, 1.0f, eye, records);
            for (const JunctionOverlayData& record : records)
                if (record.words[1] == 1.0f)
                    return std::vector<float>{record.words[0], record.words[2]};
            return std::vector<float>{};
        };
        EXPECT_FALSE(lever->IsCameraTargetActive());
        EXPECT_EQ(setWay(), (std::vector<float>{0.0f, 0.0f}));
        target->AddCamera(&follower);
        target->OnCameraAttached(&follower);
        EXPECT_TRUE(lever->IsCameraTargetActive());
        const std::vector<float> pulsing = setWay();
        ASSERT_EQ(pulsing.size(), 2u);
        EXPECT_NEAR(pulsing[0], 0.15f, 1e-5f);
        EXPECT_NEAR(pulsing[1], 0.15f, 1e-5f);
        target->RemoveCamera(&follower);
        target->OnCameraDetached(&follower);
        EXPECT_FALSE(lever->IsCameraTargetActive());
        EXPECT_EQ(setWay(), (std::vector<float>{0.0f, 0.0f}));
        // Followed through its interior camera, a lever without an interior keeps its exterior.
        target->OnInteriorCameraUse(&follower, true);
        EXPECT_FALSE(lever->IsExteriorPointHidden());
        target->OnInteriorCameraUse(&follower, false);
    }));
}

// A script deletes the middle wagon of a train: at once it is marked, out of
// its train and uncoupled from both neighbours, which stand in trains of
// their own; the world's vehicle list deletes it after the script's step.
// Deleting it again in the same step changes nothing.
TEST_F(AppWorldScriptsModule, AScriptDeletesAVehicleOfTheWorld)
{
    vehicletest::EnsureVehicleAssets();
    std::unique_ptr<WorldConsist> consist;
    bool marked = false, inNoTrain = false, apart = false, split = false, stillListed = false;
    bool gone = false, othersStay = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("DeletingWorld"));
        uint32_t id = 0;
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            consist = std::make_unique<WorldConsist>(world);
            if (consist->cars.size() != 3)
                return ADD_FAILURE() << "no consist";
            MOVehicle* loco = consist->cars[0];
            MOVehicle* wagon = consist->cars[1];
            MOVehicle* last = consist->cars[2];
            id = wagon->GetId();
            for (int i = 0; i < 2; ++i)
                EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::Remove(Vehicle)", vosktest::ScriptLibraries::Arg(wagon)));
            marked = wagon->IsDeletionScheduled();
            inNoTrain = wagon->GetTrain() == nullptr;
            apart = loco->EndOf(wagon) == 0 && last->EndOf(wagon) == 0 && !wagon->GetNeighbourVehicle(1) &&
                    !wagon->GetNeighbourVehicle(2);
            split = loco->GetTrain() && last->GetTrain() && loco->GetTrain() != last->GetTrain();
            stillListed = consist->trains.FindWorldVehicle(id) == wagon;
        }));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!consist)
                return;
            gone = consist->trains.FindWorldVehicle(id) == nullptr && consist->trains.CountVehicles() == 2;
            othersStay = consist->trains.FindWorldVehicle(consist->cars[0]->GetId()) == consist->cars[0] &&
                         consist->trains.FindWorldVehicle(consist->cars[2]->GetId()) == consist->cars[2];
            consist.reset();
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(marked);
    EXPECT_TRUE(inNoTrain);
    EXPECT_TRUE(apart);
    EXPECT_TRUE(split);
    EXPECT_TRUE(stillListed);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(othersStay);
}

// A script deletes a train of the world's vehicles: each leaves the train at
// once and the world's vehicle list after the script's step.
TEST_F(AppWorldScriptsModule, AScriptDeletesATrainWithItsVehicles)
{
    vehicletest::EnsureVehicleAssets();
    GSRuntime::GSClass* trainClass = vosktest::ScriptLibraries::Find("train.gsl", "Train");
    ASSERT_NE(trainClass, nullptr);
    std::unique_ptr<WorldConsist> consist;
    auto trainObject = std::make_unique<GSRuntime::GSGameObject>();
    std::vector<bool> marked, outOfTrain;
    size_t listedAfterStep = 99, listedAfterwards = 99;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TrainDeletingWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            consist = std::make_unique<WorldConsist>(world);
            if (consist->cars.size() != 3 || !trainObject->SetScriptClass(trainClass, m_probe.context) ||
                !m_probe.context->router->AddNode(trainObject.get()))
                return ADD_FAILURE() << "no consist";
            TrainScriptNatives::Bind(trainObject.get(), consist->train);
            EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::RemoveTrain(Train)",
                                    vosktest::ScriptLibraries::Arg(trainObject.get())));
            for (MOVehicle* car : consist->cars) {
                marked.push_back(car->IsDeletionScheduled());
                outOfTrain.push_back(car->GetTrain() == nullptr);
            }
            listedAfterStep = consist->trains.CountVehicles();
        }));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!consist)
                return;
            listedAfterwards = consist->trains.CountVehicles();
            TrainScriptNatives::Unbind(trainObject.get());
            m_probe.context->router->RemoveNode(trainObject.get());
            consist.reset();
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(marked, std::vector<bool>(3, true));
    EXPECT_EQ(outOfTrain, std::vector<bool>(3, true));
    EXPECT_EQ(listedAfterStep, 3u);
    EXPECT_EQ(listedAfterwards, 0u);
}

// A drive is as dark as its world's time of day: the sample route's day
// leaves it light, a script's midnight makes it night from the next step,
// the dusk ramp half dark; a night the session sets holds when the world's
// time is brighter.
TEST_F(AppWorldScriptsModule, ADriveIsAsDarkAsItsWorldsTimeOfDay)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallWorldScripts();
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    session.Step(0.02f);
    EXPECT_FLOAT_EQ(session.NightLevel(), 0.0f) << "the sample route's time is by day";
    const auto setTime = [&session](float time) {
        bool set = false;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
            auto* environment = dynamic_cast<GSOWorldEnvironment*>(world.GetMember(W2WorldMemberKind::Environment));
            if (environment) {
                environment->SetTimeOfDay(time);
                set = true;
            }
        }));
        return set;
    };
    struct Case
    {
        float time;
        float sessionNight;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f},   // midnight
        {0.29f, 0.0f, 0.5f},  // half way down the dusk ramp
        {0.0f, 0.0f, 0.0f},   // noon
        {0.0f, 0.8f, 0.8f},   // the session's own night, by day
        {0.5f, 0.3f, 1.0f},   // the darker of the two
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "time " << c.time << ", session night " << c.sessionNight);
        session.SetNightLevel(c.sessionNight);
        ASSERT_TRUE(setTime(c.time)) << "the drive's world has an environment";
        session.Step(0.02f);
        EXPECT_NEAR(session.NightLevel(), c.expected, 2e-3f);
    }
}

// A placed object whose spec links an interior (the sample diesel's cab)
// has the program's cab target: its interior's cameras, and the interior in
// use only while the driving mode's interior camera looks out of it (an
// external camera uses none). While it is in use the object's own point is
// hidden, since that interior does not show the outside; once the camera
// lets go the interior goes (it is not seen from outside) and the point is
// back. An object that links no interior has the target without one, and
// the interior camera hides nothing of it.
TEST_F(AppWorldScriptsModule, AnObjectsLinkedInteriorIsInUseOnlyWhileTheInteriorCameraLooksOutOfIt)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallWorldScripts();
    struct QuietCameraWorld : CameraWorld
    {
        double GetGlobalClock() const override { return 10.0; }
    } cameraWorld;
    ActorList actors{cameraWorld};
    oCameraInterior* inside = CreateActor<oCameraInterior>(actors);
    oCameraExternal* outside = CreateActor<oCameraExternal>(actors, &cameraWorld, 1);
    const struct
    {
        const char* what;
        const char* config;
        bool interior;
    } cases[] = {
        {"with the diesel's cab", "kind \"scenery\"\nholvar-build 3.5\ninterior <kuid:-1:990003>\n", true},
        {"without an interior", "kind \"scenery\"\nholvar-build 3.5\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TagContainer config = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(c.config));
        ASSERT_TRUE(config.LoadFromStream(in, false));
        // A spec of its configuration alone: it has no files.
        MapObjectAssetSpec spec(KUID(-1, 990990, 127), nullptr, config);
        spec.Init();
        spec.LinkSpecs();
        EXPECT_EQ(spec.GetInteriorSpec().Get() != nullptr, c.interior);
        MapObject object(nullptr, SpecReference(&spec));
        auto* owner = dynamic_cast<CabTargetOwner*>(object.GetInteriorCameraTarget());
        ASSERT_NE(owner, nullptr) << "the program's cab target";
        int32_t defaultCamera = -1;
        EXPECT_EQ(owner->GetInteriorCameras(defaultCamera).size(), c.interior ? 1u : 0u) << "the cab's camera0";
        auto* cab = dynamic_cast<MapObjectInteriorCameraTarget*>(InteriorCameraTargetOf(object));
        ASSERT_NE(cab, nullptr);
        EXPECT_FALSE(cab->HasInterior());
        EXPECT_FALSE(object.IsExteriorPointHidden());

        cab->OnInteriorCameraUse(outside, true);
        EXPECT_EQ(cab->GetInteriorCameraUsers(), 0) << "an external camera uses no interior";
        EXPECT_FALSE(object.IsExteriorPointHidden());
        cab->OnInteriorCameraUse(inside, true);
        EXPECT_EQ(cab->GetInteriorCameraUsers(), 1);
        EXPECT_EQ(cab->HasInterior(), c.interior);
        EXPECT_EQ(object.IsExteriorPointHidden(), c.interior) << "the interior shows no outside";
        cab->OnInteriorCameraUse(inside, false);
        EXPECT_EQ(cab->GetInteriorCameraUsers(), 0);
        EXPECT_FALSE(cab->HasInterior()) << "not seen from outside: it goes";
        EXPECT_FALSE(object.IsExteriorPointHidden());
    }
}

// The driving mode's interior camera looks out of a placed object's cab:
// on the cab target of an object whose spec links the sample diesel's cab,
// it stands at that interior's camera0 (-0.3, 6.6, 3.55) in the frame of the
// object's meshes, turned with them, and goes with them when they move.
// An object without an interior gives it nothing to look from.
TEST_F(AppWorldScriptsModule, TheInteriorCameraLooksOutOfAPlacedObjectsCabFromItsInteriorsCamera)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    InstallWorldScripts();
    struct QuietCameraWorld : CameraWorld
    {
        double GetGlobalClock() const override { return 10.0; }
    } cameraWorld;
    ActorList actors{cameraWorld};
    const Zel::Quaternion quarter{0.0f, 0.0f, 0.70710677f, 0.70710677f}; // a quarter turn left about z
    const struct
    {
        const char* what;
        const char* config;
        bool interior;
    } cases[] = {
        {"with the diesel's cab", "kind \"scenery\"\nholvar-build 3.5\ninterior <kuid:-1:990003>\n", true},
        {"without an interior", "kind \"scenery\"\nholvar-build 3.5\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TagContainer config = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString(c.config));
        ASSERT_TRUE(config.LoadFromStream(in, false));
        MapObjectAssetSpec spec(KUID(-1, 990991, 127), nullptr, config);
        spec.Init();
        spec.LinkSpecs();
        // Its meshes, placed (lent to it as a vehicle's body is).
        MeshObject shown(SpecReference(&spec), nullptr, false);
        MapObject object(nullptr, SpecReference(&spec));
        object.LendMeshObject(&shown);
        ASSERT_EQ(object.GetScriptMeshObject(), &shown);
        const auto place = [&](const Zel::Vector3& at) {
            shown.SetLocalTransform(at, quarter);
            shown.UpdateWorldTransform(nullptr);
        };
        place({100.0f, 50.0f, 2.0f});
        auto* cab = dynamic_cast<MapObjectInteriorCameraTarget*>(InteriorCameraTargetOf(object));
        ASSERT_NE(cab, nullptr);
        oCameraInterior* inside = CreateActor<oCameraInterior>(actors);
        inside->SetTarget(cab);
        inside->SetActive(true);
        inside->UpdateView(0.0f);
        const WorldCoordinate& eye = inside->GetCameraPosition();
        if (!c.interior) {
            EXPECT_FLOAT_EQ(eye.x, 0.0f) << "it stays where it was";
            EXPECT_FLOAT_EQ(eye.y, 0.0f);
            inside->SetActive(false);
            inside->SetTarget(nullptr);
            object.LendMeshObject(nullptr);
            continue;
        }
        // camera0's offset turned a quarter left: (x, y) to (-y, x).
        EXPECT_NEAR(eye.x, 100.0f - 6.6f, 1e-3f);
        EXPECT_NEAR(eye.y, 50.0f - 0.3f, 1e-3f);
        EXPECT_NEAR(eye.z, 2.0f + 3.55f, 1e-3f);
        place({120.0f, 40.0f, 2.0f});
        inside->UpdateView(0.0f);
        EXPECT_NEAR(inside->GetCameraPosition().x, 120.0f - 6.6f, 1e-3f) << "with the meshes moved";
        EXPECT_NEAR(inside->GetCameraPosition().y, 40.0f - 0.3f, 1e-3f);
        inside->SetActive(false);
        inside->SetTarget(nullptr);
        object.LendMeshObject(nullptr);
    }
}

// A world vehicle's cab target shares the view of the train it is in: a
// vehicle split off into a train of its own shares that train's view, and
// no longer the old one's.
TEST_F(AppWorldScriptsModule, AVehiclesCabTargetSharesTheViewOfTheTrainItIsIn)
{
    vehicletest::EnsureVehicleAssets();
    InstallWorldScripts();
    W2WorldState world(nullptr, nullptr, nullptr, CXString("CabViewWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        if (!m_probe.Start(world))
            return ADD_FAILURE() << "the probe did not start";
        WorldConsist consist(world);
        if (consist.cars.size() != 3)
            return ADD_FAILURE() << "no consist";
        for (MOVehicle* car : consist.cars) {
            CameraTarget* cab = InteriorCameraTargetOf(*car);
            ASSERT_NE(cab, nullptr);
            EXPECT_EQ(cab->GetParentTarget(), static_cast<CameraTarget*>(consist.train));
        }
        MOVehicle* last = consist.cars.back();
        last->DecoupleFrom(consist.cars[1], true);
        MOVehicle* split = nullptr;
        MOVehicle* stayed = nullptr;
        for (MOVehicle* car : consist.cars)
            (car->GetTrain() != consist.train ? split : stayed) = car;
        ASSERT_NE(split, nullptr);
        ASSERT_NE(stayed, nullptr);
        TrainControls* own = split->GetTrain();
        ASSERT_NE(own, nullptr);
        CameraTarget* cab = InteriorCameraTargetOf(*split);
        EXPECT_EQ(cab->GetParentTarget(), static_cast<CameraTarget*>(own));
        own->SetView(0.25f, -0.5f, 44.0f);
        consist.train->SetView(1.0f, -0.1f, 90.0f);
        float h = 0.0f, p = 0.0f, d = 0.0f;
        cab->GetView(h, p, d);
        EXPECT_FLOAT_EQ(d, 44.0f) << "its own train's view";
        InteriorCameraTargetOf(*stayed)->GetView(h, p, d);
        EXPECT_FLOAT_EQ(d, 90.0f) << "the others keep the old train's";
    }));
}

// A world vehicle's cab target hands the cab the body's orientation as the
// vehicle's last frame began, and none before its first frame.
TEST_F(AppWorldScriptsModule, AVehiclesCabTargetKeepsTheBodyAsItsFrameBegan)
{
    vehicletest::EnsureVehicleAssets();
    InstallWorldScripts();
    W2WorldState world(nullptr, nullptr, nullptr, CXString("CabFrameWorld"));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        if (!m_probe.Start(world))
            return ADD_FAILURE() << "the probe did not start";
        WorldConsist consist(world);
        if (consist.cars.empty())
            return ADD_FAILURE() << "no consist";
        MOVehicle* car = consist.cars.front();
        auto* owner = dynamic_cast<CabTargetOwner*>(car->GetInteriorCameraTarget());
        ASSERT_NE(owner, nullptr);
        Zel::Quaternion start{0.5f, 0.5f, 0.5f, 0.5f};
        EXPECT_FALSE(owner->GetFrameStartOrientation(start)) << "no frame yet";
        car->UpdateVehicle(0.016f);
        ASSERT_TRUE(owner->GetFrameStartOrientation(start));
        EXPECT_FLOAT_EQ(start.z, car->GetFrameStartOrientation().z);
        EXPECT_FLOAT_EQ(start.w, car->GetFrameStartOrientation().w);
    }));
}

// The world's test-track job makes the test track's module over the
// world's own vehicles: the consist of the world's vehicles' part is the
// module's one train, its vehicles' assets read back, and the module (with
// no course loaded) waits for a new test.
TEST_F(AppWorldScriptsModule, TheTestTrackModuleRunsOverTheWorldsVehicles)
{
    vehicletest::EnsureVehicleAssets();
    bool made = false;
    size_t trains = 0, vehicles = 0;
    KUID second;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TestTrackWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            WorldConsist consist(world);
            if (consist.cars.size() != 3)
                return ADD_FAILURE() << "no consist";
            world.LoadTestTrackUserInterface();
            auto* module = dynamic_cast<TestTrackWorldModule*>(world.GetInterfaceModule());
            made = module != nullptr;
            if (module) {
                trains = module->GetDrivingWorld().GetTrainCount();
                DrivingTrain* train = module->GetDrivingWorld().GetTrainAt(0);
                vehicles = train ? train->GetVehicles().size() : 0;
                if (vehicles > 1)
                    second = module->GetVehicleKUID(*train->GetVehicles()[1]);
                EXPECT_TRUE(module->GetCourse().sections.empty());
            }
            world.SetInterfaceModule(nullptr);
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(made);
    EXPECT_EQ(trains, 1u);
    EXPECT_EQ(vehicles, 3u);
    EXPECT_EQ(second, vehicletest::kWagon);
}

// The program's vehicle natives answer for the world whose thread calls
// them: off a world's thread and in a world without a session every call
// is allowed (no session role); a train counts as this machine's, or as the
// server's, as its trains' world says; a vehicle asset's script Asset comes
// from the calling context. Bogeys have no script objects.
TEST_F(AppWorldScriptsModule, VehicleNativesAnswerForTheCallingWorld)
{
    vehicletest::EnsureVehicleAssets();
    // As the program's script start-up does.
    GSOAsset::InstallMakers();
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    VehicleScriptHost* host = MOVehicleNatives::GetHost();
    ASSERT_NE(host, nullptr);
    const GSOReplicationRoles* roles = host->GetReplicationRoles();
    ASSERT_NE(roles, nullptr);
    EXPECT_EQ(roles->GetRole(), GSOReplicationRoles::Role::None);
    struct Case
    {
        bool owned, serverControlled;
    };
    std::vector<std::pair<bool, bool>> answers;
    GSOReplicationRoles::Role inWorld = GSOReplicationRoles::Role::Server;
    uint64_t asset = 0;
    bool assetIsOfItsKUID = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("VehicleNativesWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            inWorld = roles->GetRole();
            for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
                HarnessWorld trains;
                trains.locallyOwned = c.owned;
                trains.serverControlled = c.serverControlled;
                TrainControls train(trains, 0);
                answers.emplace_back(roles->IsLocallyOwned(&train), roles->IsServerControlled(&train));
            }
            SpecReference spec;
            KUID wanted = vehicletest::kLoco;
            KOBGetSpecFromAsset(spec, nullptr, wanted, &SpecTypeTestFor<HolvarBaseSpec>, false, false);
            if (!spec)
                return ADD_FAILURE() << "no spec of the locomotive";
            asset = host->MakeAssetObject(m_probe.context, spec);
            if (asset) {
                auto* object = dynamic_cast<GSOAsset*>(GSRuntime::GSOwnerOf(asset));
                assetIsOfItsKUID = object && object->GetKUID() == vehicletest::kLoco;
                GSRuntime::GSReleaseReference(asset);
            }
            EXPECT_EQ(host->MakeAssetObject(m_probe.context, SpecReference()), 0u);
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(inWorld, GSOReplicationRoles::Role::None);
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false}}));
    EXPECT_NE(asset, 0u);
    EXPECT_TRUE(assetIsOfItsKUID);
}

// A world's vehicles' part made once the program's wiring stands sees the
// world's modules: the editor module's tool (the coupler tool among them),
// the driver module's tool and its show-couplers state; without modules
// there is no tool.
TEST_F(AppWorldScriptsModule, AWorldsVehiclesSeeItsEditorAndDriverModules)
{
    struct CouplerTool final : WorldEditorTool
    {
        int32_t GetID() const override { return VehicleWorldEditor::kCouplerTool; }
        void Update(float) override {}
        void Press() override {}
        void Drag() override {}
        void Release() override {}
    };
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    driving.clock.AddPauser(nullptr);
    // Editor tool, driver tool, driver shows couplers: without modules, in
    // the editor with the coupler tool, in the driver, with its decoupling.
    std::vector<std::vector<int32_t>> seen;
    bool hasEditor = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CouplerWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            WorldCel cel;
            VehicleWorld vehicles(&world, &cel, nullptr, nullptr);
            hasEditor = vehicles.editor != nullptr;
            if (!vehicles.editor)
                return;
            const auto look = [&] {
                seen.push_back({vehicles.editor->GetEditorActiveToolID(), vehicles.editor->GetDriverActiveToolID(),
                                int32_t(vehicles.editor->DriverShowsCouplers())});
            };
            look();
            CouplerTool tool;
            auto editor = std::make_unique<EditorModule>();
            // The train editing tab, its coupler tool chosen.
            editor->AddTool(11, &tool);
            EXPECT_TRUE(editor->SelectTool(11, VehicleWorldEditor::kCouplerTool));
            world.SetInterfaceModule(std::move(editor));
            look();
            std::unique_ptr<HolvarDriverInterface> driver = LoadDriverUserInterface(driving, cameras, dialogs);
            HolvarDriverInterface* module = driver.get();
            world.SetInterfaceModule(std::move(driver));
            look();
            module->SetDecoupleMode(true);
            look();
            world.SetInterfaceModule(nullptr);
        }));
    }
    ASSERT_TRUE(hasEditor);
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>>{{-1, -1, 0}, {101, -1, 0}, {-1, -1, 0}, {-1, -1, 1}}));
}

// A game object that keeps what reaches it.
struct ObserverObject : GSRuntime::GSGameObject
{
    struct Heard
    {
        uint16_t major, minor;
        uint32_t source;
    };
    std::vector<Heard> heard;
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        heard.push_back({message->major, message->minor, message->sourceId});
        return true;
    }
};

// In a drive, the game object a script made World's target observer hears a
// click on rail track as ("Track", "LeftClick") from the clicked line's
// "Track" object, made once for the line and bound to it; a click far from
// any track finds none and sends nothing. A click on a vehicle of the
// player's train reaches it as ("Interface-Event", "Left-Click") from the
// vehicle.
TEST_F(AppWorldScriptsModule, InADriveAClickOnRailTrackReachesTheTargetObserverFromTheTracksObject)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    drive::DriveSession session;
    drive::DriveRequest request;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    EXPECT_FALSE(session.HasClickObserver());
    WorldCoordinate railAt;
    TrackGraphLine* line = nullptr;
    MOVehicle* front = nullptr;
    bool routed = false;
    ObserverObject observer;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        ASSERT_TRUE(observer.SetScriptClass(m_probe.cls, m_probe.context));
        ASSERT_TRUE(m_probe.context->router->AddNode(&observer));
        // As handlers of these messages would.
        ASSERT_TRUE(m_probe.context->router->SubscribeByName(&observer, "Track"));
        ASSERT_TRUE(m_probe.context->router->SubscribeByName(&observer, "Interface-Event"));
        EXPECT_TRUE(m_probe.Run("$void@ModuleProbe::Observe(GameObject)", vosktest::ScriptLibraries::Arg(&observer)));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
        ASSERT_NE(cel, nullptr);
        for (uint32_t id = 0; id < cel->GetTrackStretchIdLimit() && !line; ++id) {
            TrackStretch* stretch = cel->GetTrackStretch(id);
            TrackSpecMarks marks;
            if (stretch && stretch->GetLength() > 4.0f && stretch->GetTrackSpecMarks(marks) && marks.isTrack) {
                railAt = Trackpos(cel, id, stretch->GetLength() / 2.0f, 1).GetSplineCoordinate();
                line = stretch->EnsureGraphLine();
            }
        }
        GSOWorldStateHost host(world);
        ASSERT_NE(host.GetTrainList(), nullptr);
        ASSERT_FALSE(host.GetTrainList()->GetTrains().empty());
        front = dynamic_cast<MOVehicle*>(host.GetTrainList()->GetTrains().front()->GetVehicles().front());
        ASSERT_NE(front, nullptr);
        if (!front->ScriptClass()) {
            GSRuntime::GSClass* vehicleClass = vosktest::ScriptLibraries::Find("vehicle.gsl", "Vehicle");
            ASSERT_NE(vehicleClass, nullptr);
            ASSERT_TRUE(front->SetScriptClass(vehicleClass, m_probe.context) && m_probe.context->router->AddNode(front));
            routed = true;
        }
    }));
    ASSERT_NE(line, nullptr) << "the sample route has rail track";
    EXPECT_TRUE(session.HasClickObserver());
    // What the observer heard by the drive's next step.
    const auto heard = [&] {
        session.Step(0.1f);
        std::vector<ObserverObject::Heard> copy;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) { copy = observer.heard; }));
        return copy;
    };
    const auto names = [&](const ObserverObject::Heard& h) {
        std::string text;
        EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
            GSRouter* router = m_probe.context->router;
            for (const char* name : {"Track", "LeftClick", "Interface-Event", "Left-Click"}) {
                if (router->InternMessageName(name) == h.major)
                    text = name + text;
                if (router->InternMessageName(name) == h.minor)
                    text = text + "/" + name;
            }
        }));
        return text;
    };
    WorldCoordinate beside = railAt;
    beside.x += 1.5f;
    beside.Normalise();
    ASSERT_TRUE(session.ReportTrackClick(beside));
    std::vector<ObserverObject::Heard> got = heard();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(names(got[0]), "Track/LeftClick");
    GSRuntime::GSObjectReference* track = nullptr;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        track = TrackScriptNatives::ObjectOf(line);
        auto* node = dynamic_cast<GSRuntime::GSGameObject*>(track);
        ASSERT_NE(node, nullptr) << "the line has its Track object now";
        EXPECT_EQ(got[0].source, node->nodeId) << "sent from the clicked line's object";
        EXPECT_TRUE(node->ScriptClass() && node->ScriptClass()->IsA("Track"));
    }));

    ASSERT_TRUE(session.ReportTrackClick(railAt));
    got = heard();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].source, got[0].source) << "one object for the line";

    WorldCoordinate far = railAt;
    far.z += 500.0f;
    EXPECT_FALSE(session.ReportTrackClick(far)) << "no track within reach";
    EXPECT_EQ(heard().size(), 2u);

    EXPECT_TRUE(session.PostLeftClickToObserver(0, 0));
    got = heard();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(names(got[2]), "Interface-Event/Left-Click");
    EXPECT_EQ(got[2].source, front->nodeId) << "from the clicked vehicle";

    ASSERT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        if (routed)
            m_probe.context->router->RemoveNode(front);
        m_probe.context->router->RemoveNode(&observer);
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// In the route editor the world's current camera is the free camera it is
// seen through: a script reads its heading, pitch and distance as yaw,
// pitch and zoom and the eye's place in its cell, and SetCameraAngle turns
// it (its pitch kept between looking down and level). A world without one
// answers as none.
TEST_F(AppWorldScriptsModule, InTheRouteEditorTheCameraNativesReadAndTurnTheEditorsFreeCamera)
{
    CameraWorld cameras;
    PlannerCameraControl camera(cameras);
    camera.JumpTo(WorldCoordinate(3, -2, 100.0f, 200.0f, 12.0f), 1.0f, 0.5f, 300.0f);
    struct Case
    {
        float yaw, pitch, zoom;
        float pitchRead; // the control's own pitch afterwards
    };
    const Case cases[] = {
        {0.25f, 0.8f, 120.0f, 0.8f},
        {2.0f, 4.0f, 50.0f, 1.5707964f},
        {-1.0f, -0.5f, 75.0f, 0.0f},
    };
    std::vector<float> none, first;
    std::vector<std::vector<float>> turned;
    std::vector<WorldCoordinate> eyes;
    WorldCoordinate firstEye;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("EditorWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "the probe did not start";
            world.SetInterfaceModule(std::make_unique<EditorModule>());
            none = m_probe.View();
            SetWorldFreeCamera(world, &camera);
            first = m_probe.View();
            firstEye = camera.GetCameraCoordinate();
            for (const Case& c : cases) {
                m_probe.Angle(c.yaw, c.pitch, c.zoom);
                turned.push_back(m_probe.View());
                eyes.push_back(camera.GetCameraCoordinate());
            }
            SetWorldFreeCamera(world, nullptr);
            m_probe.Stop();
        }));
    }
    EXPECT_EQ(none, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f, 0.0f})) << "no free camera yet";
    firstEye.Normalise();
    ASSERT_EQ(first.size(), 5u);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    EXPECT_FLOAT_EQ(first[1], 1.0f);
    EXPECT_FLOAT_EQ(first[2], 300.0f);
    EXPECT_FLOAT_EQ(first[3], firstEye.x);
    EXPECT_FLOAT_EQ(first[4], firstEye.z);
    EXPECT_GT(first[4], 12.0f) << "the eye stands above the focus";
    ASSERT_EQ(turned.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        WorldCoordinate eye = eyes[i];
        eye.Normalise();
        EXPECT_FLOAT_EQ(turned[i][0], c.yaw) << i;
        EXPECT_FLOAT_EQ(turned[i][1], c.pitchRead) << i;
        EXPECT_FLOAT_EQ(turned[i][2], c.zoom) << i;
        EXPECT_FLOAT_EQ(turned[i][3], eye.x) << i << " the eye's place in its cell";
        EXPECT_FLOAT_EQ(turned[i][4], eye.z) << i;
        EXPECT_GE(turned[i][3], 0.0f) << i;
        EXPECT_LT(turned[i][3], WorldCoordinate::kCellSize) << i;
    }
    EXPECT_NE(turned[0][3], first[3]) << "turning moved the eye round the focus";
}

} // namespace appworldscriptsmodule
