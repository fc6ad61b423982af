// A vehicle's script drives its body: the MeshObject natives called on the
// sample diesel run on the body mesh object its meshes are made of, and the
// calls made before the body is made wait for it.

#include "DriveSampleContent.h"
#include "VehiclesTestSupport.h"

#include "MeshObject.h"
#include "MeshObjectNatives.h"
#include "MeshObjectWorld.h"
#include "ScriptNativeCall.h"
#include "library/GSMachine.h"
#include "spec/MeshObjectSpecMixin.h"
#include "vehicle/VehicleMeshObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace appvehiclemeshnatives {

using namespace vehicletest;

constexpr KUID kSampleDiesel{-1, 990004, 127};

uint64_t FloatSlot(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The natives run on the vehicle as its script calls them.
struct OnVehicle
{
    MOVehicle& vehicle;
    GSRuntime::GSStack strings{32};
    uint64_t Text(const char* text)
    {
        strings.PushString(nullptr, text);
        return *strings.top;
    }
    vosktest::NativeCallOutcome Call(const char* signature, const std::vector<uint64_t>& args)
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("MeshObject", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, &vehicle, args);
    }
    bool Has(const char* mesh) { return Call("$bool@MeshObject::HasMesh(string)", {Text(mesh)}).value != 0; }
    void Show(const char* mesh, bool show)
    {
        EXPECT_TRUE(Call("$void@MeshObject::SetMeshVisible(string,bool,float)", {Text(mesh), show ? 1u : 0u, FloatSlot(0)})
                        .called)
            << mesh;
    }
};

bool Shown(const MeshObject& body, const char* mesh)
{
    const uint32_t index = body.GetMeshSpec()->FindMeshIndex(Zel::PString(mesh));
    const MeshInstance* m = body.GetInstance(index);
    return m && m->Has(MeshInstance::kShown);
}

// The sample diesel's "shadow" mesh is not auto-created: shown by its
// script before its body is made, it shows once the body is; later calls
// drive the body at once, and the names its mesh table gives are the ones
// it has. Once its meshes go, nothing answers and nothing fails.
TEST(AppVehicleMeshNatives, TheSampleDieselsScriptDrivesItsBodyAndWhatItAskedBeforeTheBodyIsMadeOnIt)
{
    ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
    MeshObjectNatives::RegisterNatives();
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
    const uint32_t straight = Lay(cel, a, b);
    TestVehicleWorld world(&cel);
    std::unique_ptr<MOVehicle> diesel = MakeVehicle(world, kSampleDiesel, Trackpos(&cel, straight, 300.0f, 1), "diesel");
    ASSERT_NE(diesel, nullptr);
    OnVehicle script{*diesel};

    EXPECT_FALSE(script.Has("default")) << "no body yet";
    script.Show("shadow", true);
    EXPECT_EQ(diesel->GetDeferredMeshChanges(), 1u);

    MeshObjectWorld meshes;
    {
        VehicleMeshObjects objects(*diesel, meshes);
        MeshObject* body = objects.GetBody();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(diesel->GetScriptMeshObject(), body);
        EXPECT_EQ(diesel->GetMeshObject(), nullptr) << "the body is the train's, not embedded";
        EXPECT_EQ(diesel->GetDeferredMeshChanges(), 0u);
        EXPECT_TRUE(Shown(*body, "shadow")) << "the call made before the body";
        EXPECT_TRUE(Shown(*body, "default"));

        EXPECT_TRUE(script.Has("default"));
        EXPECT_TRUE(script.Has("shadow"));
        EXPECT_FALSE(script.Has("body"));
        script.Show("default", false);
        EXPECT_FALSE(Shown(*body, "default"));
        EXPECT_TRUE(Shown(*body, "shadow"));
        EXPECT_EQ(diesel->GetDeferredMeshChanges(), 0u) << "made at once";
    }
    EXPECT_EQ(diesel->GetScriptMeshObject(), nullptr) << "taken back as the body goes";
    EXPECT_FALSE(script.Has("default"));
    script.Show("default", true);
    EXPECT_EQ(diesel->GetDeferredMeshChanges(), 1u) << "kept for the next body";
}

} // namespace appvehiclemeshnatives
