#include "MeshObjectNatives.h"
#include "ScriptNativeCall.h"
#include "context/GSGameObject.h"
#include "library/GSMachine.h"
#include "tests/MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace meshobjecttest;

namespace
{

uint64_t FloatSlot(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

float AsFloat(uint64_t slot)
{
    const uint32_t bits = uint32_t(slot);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

struct Natives
{
    GSRuntime::GSGameObject self;
    GSRuntime::GSStack strings{32};
    explicit Natives(MeshObject* object)
    {
        MeshObjectNatives::RegisterNatives();
        MeshObjectNatives::Bind(&self, object);
    }
    ~Natives() { MeshObjectNatives::Unbind(&self); }
    uint64_t Text(const char* text)
    {
        strings.PushString(nullptr, text);
        return *strings.top;
    }
    vosktest::NativeCallOutcome Call(const char* signature, const std::vector<uint64_t>& args = {})
    {
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("MeshObject", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, &self, args);
    }
};

} // namespace

TEST(MeshObjectNatives, AllAreRegistered)
{
    MeshObjectNatives::RegisterNatives();
    EXPECT_EQ(MeshObjectNatives::CountRegistered(), MeshObjectNatives::kNativeCount);
}

TEST(MeshObjectNatives, MeshesAreNamedByTheirTableNames)
{
    Asset asset("", 300);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    Natives n(&object);
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("door")}).value, 1u);
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("Door")}).value, 0u) << "exact names";
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {0}).value, 0u) << "null reads as empty";

    ASSERT_TRUE(n.Call("$void@MeshObject::SetMeshVisible(string,bool,float)", {n.Text("day"), 0, FloatSlot(0)}).called);
    EXPECT_FALSE(object.GetInstance(kDay)->Has(MeshInstance::kShown));
    EXPECT_FALSE(object.GetInstance(kDay)->renderable->IsVisible());
    n.Call("$void@MeshObject::SetMeshTranslation(string,float,float,float)",
           {n.Text("door"), FloatSlot(1), FloatSlot(2), FloatSlot(3)});
    EXPECT_FLOAT_EQ(object.GetMeshPosition(kDoor).y, 2.0f);
    n.Call("$void@MeshObject::SetMeshAnimationFrame(string,float)", {n.Text("door"), FloatSlot(12)});
    EXPECT_FLOAT_EQ(AsFloat(n.Call("$float@MeshObject::GetMeshAnimationFrame(string)", {n.Text("door")}).value), 12.0f);
    EXPECT_FLOAT_EQ(
        AsFloat(n.Call("$float@MeshObject::GetMeshAnimationFrameCount(string)", {n.Text("door")}).value), 31.0f);
    EXPECT_FLOAT_EQ(
        AsFloat(n.Call("$float@MeshObject::GetMeshAnimationFrameCount(string)", {n.Text("nope")}).value), 0.0f);
    // A name not in the table changes nothing.
    n.Call("$void@MeshObject::SetMesh(string,float)", {n.Text("nope"), FloatSlot(0)});
    EXPECT_TRUE(object.GetInstance(kDoor)->renderable);
}

TEST(MeshObjectNatives, NullAndEmptyNamesAreTheScriptsError)
{
    Asset asset("", 310);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    Natives n(&object);
    const auto hidden = n.Call("$float@MeshObject::GetMeshAnimationFrame(string)", {0});
    EXPECT_TRUE(hidden.called);
    EXPECT_FALSE(hidden.pushed) << "nothing returned after the exception";
    n.Call("$void@MeshObject::SetMeshVisible(string,bool,float)", {n.Text(""), 0, FloatSlot(0)});
    EXPECT_TRUE(object.GetInstance(kDay)->Has(MeshInstance::kShown));
}

TEST(MeshObjectNatives, AnimationSpeedRescalesARunningMove)
{
    Asset asset("", 320);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    Natives n(&object);
    n.Call("$void@MeshObject::SetMeshAnimationSpeed(string,float)", {n.Text("door"), FloatSlot(2)});
    EXPECT_EQ(object.GetInstance(kDoor)->animation->loopSpeed, 2.0f);
    EXPECT_EQ(object.GetInstance(kDoor)->animation->player.GetSpeed(), 2.0f);
    n.Call("$void@MeshObject::SetMeshAnimationFrame(string,float,float)", {n.Text("door"), FloatSlot(30), FloatSlot(1)});
    n.Call("$void@MeshObject::SetMeshAnimationSpeed(string,float)", {n.Text("door"), FloatSlot(4)});
    EXPECT_FLOAT_EQ(object.GetInstance(kDoor)->animation->moveTime, 0.5f) << "twice the speed, half the time";
    n.Call("$void@MeshObject::StopMeshAnimation(string)", {n.Text("door")});
    EXPECT_EQ(object.GetInstance(kDoor)->animation->moveTime, 0.0f);
}

TEST(MeshObjectNatives, AnObjectThatWentAnswersNoMore)
{
    Asset asset("", 330);
    World w(false);
    auto object = std::make_unique<MeshObject>(asset.Ref(), &w.world, false);
    Natives n(object.get());
    EXPECT_TRUE(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("day")}).called);
    object.reset();
    EXPECT_FALSE(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("day")}).called);
}
