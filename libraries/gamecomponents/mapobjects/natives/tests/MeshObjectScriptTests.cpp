// A mesh object that no placed object embeds (an FX attachment's child) runs
// its spec's script class through the world's delayed initialisation, when
// that class derives from "MeshObject"; the "MeshObject" natives its script
// calls change that object.

#include "MeshObjectNatives.h"
#include "MeshObjectScript.h"
#include "LogContextCapture.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "router/GSRouter.h"
#include "tests/MeshObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace meshobjecttest;

namespace meshobjectscripttest
{

// The game's bases reduced to what a script object's start needs, and the
// classes the assets name.
using Source = vosktest::ScriptLibraries::Source;

// Lists each library's file name with its source, bases before the classes built on them. The
// natives declared here have no bodies and link with the registered C++ ones, so a signature
// changed on one side has to change on the other. Lamp and Mast derive from MeshObject, Shed from
// MapObject alone.
std::vector<Source> Sources()
{
    return {
        {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native int GetId();
  public native void AddHandler(GameObject target, string major, string minor, string function);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)"},
        {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
        {"holvargameobject.gs", R"(
include "asset.gs"
game class HolvarGameObject isclass GameObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset() { return m_asset; }
};
)"},
        {"mapobject.gs", "include \"holvargameobject.gs\"\ngame class MapObject isclass HolvarGameObject {};\n"},
        {"meshobject.gs", R"(
include "mapobject.gs"
game class MeshObject isclass MapObject {
  public native void SetFXNameText(string effect, string text);
  public native MeshObject GetFXAttachment(string effect);
};
)"},
        {"lamps.gs", R"(
include "meshobject.gs"
// Lit as it starts; "half" once its door is half open.
game class Lamp isclass MeshObject {
  public void Init(Asset asset) {
    inherited(asset);
    SetFXNameText("datum", "lit");
    AddHandler(me, "Animation-Event", "half-open", "OnHalfOpen");
  }
  void OnHalfOpen(Message msg) { SetFXNameText("datum", "half"); }
};
// A map object's class, no mesh object's.
game class Shed isclass MapObject {
  public void Init(Asset asset) { inherited(asset); }
};
// Names the lamp hung from it.
game class Mast isclass MeshObject {
  public void Init(Asset asset) {
    inherited(asset);
    MeshObject lamp = GetFXAttachment("flag");
    if (lamp)
      lamp.SetFXNameText("datum", "named by the mast");
  }
};
)"},
    };
}

// A context whose script assets are Asset objects (the scripts keep them).
class AssetContext final : public HolvarScriptContext
{
public:
    // Makes a new Asset object at each call, whichever KUID is asked for, and hands it out by its
    // instance number. The result is 0 when the library is not loaded, lacks the class, or the
    // object cannot take it.
    uint64_t GetScriptAsset(const KUID&) override
    {
        GSRuntime::GSLibrary* library = GSMachine::Get().GetLibraryByName("asset.gsl");
        GSRuntime::GSClass* cls = library ? library->FindClass("Asset") : nullptr;
        auto* asset = new GSRuntime::GSObject();
        // SetScriptClass is tried only with a class found; an object that did not become an
        // instance is deleted here, since no number stands for it.
        if (!cls || !asset->SetScriptClass(cls, this)) {
            delete asset;
            return 0;
        }
        return asset->instance;
    }
};

// A mesh with one attachment effect, "flag", on its point "a.top".
const char* const kMastMesh = "  mast\n  {\n    mesh \"mast.im\"\n    auto-create 1\n    effects\n    {\n"
                              "      flag\n      {\n        kind \"attachment\"\n        att \"a.top\"\n      }\n"
                              "    }\n  }\n";

// For "Lamp" this gives two config lines, script "/lamps" and class "Lamp", which name the library
// and the class in the asset's spec.
std::string ScriptOf(const char* cls) { return std::string("script \"/lamps\"\nclass \"") + cls + "\"\n"; }

// The natives, registered before the classes that link with them.
struct Natives
{
    Natives() { MeshObjectNatives::RegisterNatives(); }
};

// The scripts compiled into a folder of their own that the machine loads;
// every compile message and every error the runtime logs fails the test.
struct Scripts
{
    // Members are made in this order and destroyed in reverse: the natives are registered before
    // the libraries that link with them are compiled.
    Natives natives;
    vosktest::ScriptLibraries libraries{
        "vosk-meshobject-scripts", Sources(), {}, {"gs", "asset", "holvargameobject", "mapobject", "meshobject", "lamps"}};
    // Goes before the libraries' folder is forgotten.
    AssetContext context;
};

const Zel::PString kFlag("flag");

// The datum text of the child hung from the mast's "flag".
std::string ChildText(const MeshObject& mast)
{
    const MeshObject* child = mast.GetFXAttachment(kFlag);
    const MeshObject::NameTextRecord* text = child ? child->GetNameText(0) : nullptr;
    return text ? text->value.TextOrEmpty() : "<none>";
}

} // namespace meshobjectscripttest

using namespace meshobjectscripttest;

TEST(MeshObjectScript, AnAttachedMeshRunsItsMeshObjectClassAtTheWorldsDelayedInitialisation)
{
    Scripts s;
    // Each later row changes one thing against the first: the second takes a class with the wrong
    // base, the third takes the scripts away from the world.
    const struct
    {
        const char* cls;
        bool withScripts;
        bool runs;
        const char* text;
        const char* why;
    } cases[] = {
        {"Lamp", true, true, "lit", "a class deriving from MeshObject starts: instance, router, Init"},
        {"Shed", true, false, "datum", "a map object's class is refused"},
        {"Lamp", false, false, "datum", "a world without scripts runs none"},
    };
    // Each case takes two fresh content numbers, 501 and 502 in the first, so that no case shares
    // a KUID with another.
    int32_t content = 500;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Asset lamp(ScriptOf(c.cls), uint32_t(++content)); // outlives the spec that links it
        Asset mast("", uint32_t(++content), kMastMesh);
        // The effect has to be linked before the mast's MeshObject is made, because the
        // constructor is what creates the attached children.
        mast.spec->GetAttachmentEffect(0)->attachedSpec = lamp.Ref();
        World w(false);
        w.world.scripts = c.withScripts ? &s.context : nullptr;
        vosktest::LogContextCapture log;
        {
            // The inner block destroys the mast and its child before the pending count is read
            // once more, so a script left in the queue would show there.
            MeshObject object(mast.Ref(), &w.world, false);
            MeshObject* child = object.GetFXAttachment(kFlag);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(object.GetScript(), nullptr) << "the mast was made by no one who asked for its script";
            // The script object exists as soon as the world has a script context; whether its
            // class is acceptable is settled only when InitAll runs.
            ASSERT_EQ(child->GetScript() != nullptr, c.withScripts);
            EXPECT_EQ(s.context.GetPendingCount(), c.withScripts ? 1u : 0u) << "queued, not started";
            EXPECT_EQ(ChildText(object), "datum") << "the effect's own text";
            // Its shown meshes' fades registered it: gone, stage 3 registers it again.
            w.cull.RemoveTimeUpdater(child);
            s.context.InitAll();
            EXPECT_EQ(ChildText(object), c.text);
            EXPECT_EQ(w.cull.HasTimeUpdater(child), c.withScripts) << "after stage 3, with a spec";
            if (MeshObjectScript* script = child->GetScript()) {
                // A refused class leaves the script object in place, without an instance or a
                // route and marked as failed.
                EXPECT_EQ(script->instance != 0, c.runs);
                EXPECT_EQ(script->IsAttached(), c.runs) << "routed";
                EXPECT_EQ(script->HasFailed(), !c.runs);
                // ObjectOf gives a script only when it runs, while Of finds the mesh object from
                // the script in either case.
                EXPECT_EQ(MeshObjectNatives::ObjectOf(child), c.runs ? script : nullptr);
                EXPECT_EQ(MeshObjectNatives::Of(script), child);
            }
            // The two rows with Lamp check the opposite: that no refusal is logged.
            EXPECT_EQ(log.Has("2 MeshObject::AcceptScriptClass> "), std::string(c.cls) == "Shed");
            EXPECT_EQ(log.Has(" names a script class that is no MeshObject"), std::string(c.cls) == "Shed");
        }
        EXPECT_EQ(s.context.GetPendingCount(), 0u);
    }
}

TEST(MeshObjectScript, AChildAttachedWhileTheWorldRunsStartsAtOnce)
{
    Scripts s;
    Asset lamp(ScriptOf("Lamp"), 520);
    Asset mast("", 521, kMastMesh);
    World w(false);
    w.world.scripts = &s.context;
    MeshObject object(mast.Ref(), &w.world, false);
    EXPECT_EQ(object.GetFXAttachment(kFlag), nullptr) << "the entry names no asset";
    // InitAll is not called in this test, so the lamp's text and its finished stages can come only
    // from the attaching itself.
    object.SetFXAttachment(kFlag, lamp.Ref());
    ASSERT_NE(object.GetFXAttachment(kFlag), nullptr);
    EXPECT_EQ(ChildText(object), "lit") << "its Init ran without a delayed initialisation";
    EXPECT_EQ(s.context.GetPendingCount(), 0u);
    EXPECT_TRUE(object.GetFXAttachment(kFlag)->GetScript()->IsStageDone(DelayedInitClient::kAllStagesDone));
}

TEST(MeshObjectScript, AScriptGetsItsChildAsAMeshObjectAndDrivesIt)
{
    Scripts s;
    Asset lamp(ScriptOf("Lamp"), 530);
    Asset mast(ScriptOf("Mast"), 531, kMastMesh);
    mast.spec->GetAttachmentEffect(0)->attachedSpec = lamp.Ref();
    World w(false);
    w.world.scripts = &s.context;
    MeshObject object(mast.Ref(), &w.world, false);
    // The lamp joined the scripts while the mast was being constructed, ahead of this call. Its
    // Init therefore writes "lit" first and the mast's Init writes over it; the other order would
    // leave "lit".
    ASSERT_TRUE(object.JoinScripts()) << "a mast of its own, no placed object's";
    EXPECT_FALSE(object.JoinScripts()) << "once";
    s.context.InitAll();
    ASSERT_NE(object.GetScript(), nullptr);
    EXPECT_FALSE(object.GetScript()->HasFailed());
    EXPECT_EQ(ChildText(object), "named by the mast") << "the lamp's own Init ran before it was handed over";

    // An embedded mesh object's script is its placed object's.
    MeshObject embedded(lamp.Ref(), &w.world, false);
    // This is the flag that MapObjectMeshes::Embed sets and JoinScripts refuses.
    embedded.SetOwnerFlag(MeshObject::kEmbedded, true);
    EXPECT_FALSE(embedded.JoinScripts());
    EXPECT_EQ(embedded.GetScript(), nullptr);
}

TEST(MeshObjectScript, AnimationEventsReachTheObjectsOwnScript)
{
    Scripts s;
    Asset lamp(ScriptOf("Lamp"), 540);
    Asset mast("", 541, kMastMesh);
    mast.spec->GetAttachmentEffect(0)->attachedSpec = lamp.Ref();
    World w(false);
    w.world.scripts = &s.context;
    MeshObject object(mast.Ref(), &w.world, false);
    MeshObject* child = object.GetFXAttachment(kFlag);
    ASSERT_NE(child, nullptr);
    s.context.InitAll();
    ASSERT_EQ(ChildText(object), "lit");
    // The lock creates the meshes and binds their animation; UpdateTime moves nothing for a player
    // that is not bound.
    child->LockMeshes(1);
    child->SetMeshAnimationState(kDoor, true);
    // Twelve steps of 0.1 make 1.2 seconds, enough to carry the door past its "half-open" event.
    for (int i = 0; i < 12; ++i)
        child->UpdateTime(0.1f);
    EXPECT_EQ(ChildText(object), "lit") << "posted, not yet handled";
    // The handler that Lamp added in its Init runs from this update and not from inside
    // UpdateTime, so a script never runs in the middle of the mesh update.
    s.context.router->Update(0.0f);
    EXPECT_EQ(ChildText(object), "half");
}
