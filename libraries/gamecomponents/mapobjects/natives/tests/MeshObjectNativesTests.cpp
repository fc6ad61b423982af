/*
 * Runs the "MeshObject" natives through the script machine's function table and checks what they
 * do to mesh objects made by the test support. The Natives fixture binds a game object of its own
 * to a MeshObject, looks a native up by its full signature and runs it with arguments packed into
 * 64-bit slots; FloatSlot and AsFloat carry floats through those slots. Tests that need live
 * renderables show the auto-created meshes and then lock them before their first call. The last
 * two tests cover replacement textures taken from a texture group, one through the native and one
 * through the helper behind it.
 */
#include "MeshObjectNatives.h"
#include "ScriptNativeCall.h"
#include "context/GSGameObject.h"
#include "context/HolvarScriptContext.h"
#include "specs/ResourceSpecs.h"
#include "streams/CXStreamStaticBuffer.h"
#include "ui/ResourceHandle.h"
#include "library/GSMachine.h"
#include "tests/MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace meshobjecttest;

namespace
{

// The bit pattern goes into the low 32 bits and the high half stays zero, so 2.0f becomes
// 0x40000000 and not the integer 2.
uint64_t FloatSlot(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Drops the high half of the slot and reads the rest as a float, so AsFloat(FloatSlot(f)) gives f
// back.
float AsFloat(uint64_t slot)
{
    const uint32_t bits = uint32_t(slot);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The binding lasts as long as this object: the constructor ties self to the mesh object and the
// destructor unties it. The mesh object is not owned, and two of these may live side by side, each
// with its own self.
struct Natives
{
    GSRuntime::GSGameObject self;
    // Text pushes and nothing here pops, so a name passed to one call is still on the stack during
    // the next.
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
    // The signature includes the return type and the parameters, which keeps overloads apart, such
    // as SetMeshAnimationFrame with and without a time.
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
    // Showing marks the meshes wanted, and the lock then creates them; the renderable checks below
    // need both, in this order.
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    Natives n(&object);
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("door")}).value, 1u);
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("Door")}).value, 0u) << "exact names";
    EXPECT_EQ(n.Call("$bool@MeshObject::HasMesh(string)", {0}).value, 0u) << "null reads as empty";

    // With a fade time of 0 the mesh goes at once. Its renderable is hidden and not destroyed, so
    // it can still be asked below.
    ASSERT_TRUE(n.Call("$void@MeshObject::SetMeshVisible(string,bool,float)", {n.Text("day"), 0, FloatSlot(0)}).called);
    EXPECT_FALSE(object.GetInstance(kDay)->Has(MeshInstance::kShown));
    EXPECT_FALSE(object.GetInstance(kDay)->renderable->IsVisible());
    // The three components differ so that a swapped axis shows up in the y read back.
    n.Call("$void@MeshObject::SetMeshTranslation(string,float,float,float)",
           {n.Text("door"), FloatSlot(1), FloatSlot(2), FloatSlot(3)});
    EXPECT_FLOAT_EQ(object.GetMeshPosition(kDoor).y, 2.0f);
    n.Call("$void@MeshObject::SetMeshAnimationFrame(string,float)", {n.Text("door"), FloatSlot(12)});
    // No time passes between the two calls: the 12 read back is the pending frame, not one the
    // player ran to.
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
    // called and pushed are checked apart: the native ran, yet left no slot to read, unlike the 0
    // that an unknown name gives.
    const auto hidden = n.Call("$float@MeshObject::GetMeshAnimationFrame(string)", {0});
    EXPECT_TRUE(hidden.called);
    EXPECT_FALSE(hidden.pushed) << "nothing returned after the exception";
    // The day mesh was shown at the start, so its flag still standing proves that the empty name
    // did not hide it.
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
    // No frame is pending yet, so the speed reaches the running player as well as the stored loop
    // speed.
    n.Call("$void@MeshObject::SetMeshAnimationSpeed(string,float)", {n.Text("door"), FloatSlot(2)});
    EXPECT_EQ(object.GetInstance(kDoor)->animation->loopSpeed, 2.0f);
    EXPECT_EQ(object.GetInstance(kDoor)->animation->player.GetSpeed(), 2.0f);
    // A move of one second starts at loop speed 2; going to 4 leaves 1 * 2 / 4 = 0.5 seconds of
    // it.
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
    // self stays alive and bound while its mesh object goes, as a script may still hold its
    // object.
    object.reset();
    EXPECT_FALSE(n.Call("$bool@MeshObject::HasMesh(string)", {n.Text("day")}).called);
}

namespace
{

// A context whose script assets are numbered by the KUID asked for.
class AssetContext : public HolvarScriptContext
{
public:
    // Gives the same number for each KUID and notes what was asked, so a test can check both the
    // value passed through and the spec it was asked for.
    uint64_t GetScriptAsset(const KUID& kuid) override
    {
        asked.push_back(kuid);
        return 77;
    }
    std::vector<KUID> asked;
};

// One mesh with one texture-replacement effect, "paint", which stands for the texture
// "Old.texture".
const char* const kPaintedMesh = "  lamp\n  {\n    mesh \"lamp.im\"\n    auto-create 1\n    effects\n    {\n"
                                 "      paint\n      {\n        kind \"texture-replacement\"\n"
                                 "        texture \"Old.texture\"\n      }\n    }\n  }\n";

} // namespace

TEST(MeshObjectNatives, NativeGetAssetGivesTheScriptAssetOfTheObjectsSpec)
{
    Asset asset("", 340);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    Natives n(&object);
    AssetContext context;
    n.self.context = &context;
    const auto got = n.Call("$Asset@MeshObject::NativeGetAsset()");
    ASSERT_TRUE(got.pushed);
    EXPECT_EQ(got.value, 77u);
    // The 340 is the content number given to the test asset above.
    EXPECT_EQ(context.asked, std::vector<KUID>{KUID(600, 340, 0)});

    MeshObject bare(SpecReference(), &w.world, false);
    Natives none(&bare);
    none.self.context = &context;
    EXPECT_EQ(none.Call("$Asset@MeshObject::NativeGetAsset()").value, 0u) << "null without a spec";
    // n was made before the context and is destroyed after it, so its self has to let go of the
    // pointer here.
    n.self.context = nullptr;
    none.self.context = nullptr;
}

TEST(MeshObjectNatives, TextureGroupReplacementsNeedATextureGroupAsset)
{
    Asset asset("", 350, kPaintedMesh);
    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    Natives n(&object);
    ASSERT_TRUE(n.Call("$void@MeshObject::SetFXTextureReplacement(string,Asset,int)", {n.Text("paint"), 0, 0}).called);
    EXPECT_TRUE(w.renderer.replacedFrom.empty()) << "a null asset changes nothing";
    EXPECT_TRUE(w.renderer.replaced.empty());
}

TEST(MeshObjectNatives, OnlyTextureGroupsGiveReplacementTextures)
{
    // Made first: the handles taken from it hold it.
    TagContainer config = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString("kind \"texture-group\"\ntextures\n{\n  0 \"red.texture\"\n  1 \"blue.texture\"\n}\n"));
    config.LoadFromStream(in, false);
    TextureGroupAssetSpec group(KUID(600, 361, 0), nullptr, config);
    group.Init();
    Asset asset("", 360, kPaintedMesh);
    ResourceHandle texture;
    // The result tells refusal from emptiness: false for an asset that is no texture group, true
    // with an empty handle when there is no asset or the group has no such entry.
    EXPECT_FALSE(MeshObjectNatives::TextureGroupTexture(asset.Ref(), 0, texture)) << "a mesh asset is refused";
    EXPECT_EQ(texture.GetResource(), nullptr);
    EXPECT_TRUE(MeshObjectNatives::TextureGroupTexture(SpecReference(), 0, texture)) << "no asset: nothing to set";
    EXPECT_EQ(texture.GetResource(), nullptr);

    ASSERT_TRUE(MeshObjectNatives::TextureGroupTexture(SpecReference(&group), 1, texture));
    ASSERT_NE(texture.GetResource(), nullptr) << "entry 1";
    ResourceHandle missing;
    ASSERT_TRUE(MeshObjectNatives::TextureGroupTexture(SpecReference(&group), 5, missing));
    EXPECT_EQ(missing.GetResource(), nullptr) << "not created";

    World w(false);
    MeshObject object(asset.Ref(), &w.world, false);
    object.ShowAutoCreateMeshes();
    object.LockMeshes(1);
    object.SetTextureReplacementByName(Zel::PString("paint"), texture);
    // The renderer is given the old texture's name in lower case, although the effect spells it
    // "Old.texture".
    EXPECT_EQ(w.renderer.replacedFrom,
              std::vector<std::string>{"old.texture -> " + std::to_string(uintptr_t(texture.GetResource()))});
    object.UnlockMeshes(1);
}
