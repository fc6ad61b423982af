// A mesh object that is a script object of its own (an effect's attached
// asset, a mesh no placed object embeds) in a drive whose world runs the
// program's scripts: the drive's mesh-object world hands it the world's
// script context, it waits in that context's delayed initialisation, and the
// drive's next step starts it: an instance of its asset's class, routed, its
// Init run with its asset.

#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "DriverCommandScriptsSupport.h"
#include "MeshObject.h"
#include "MeshObjectScript.h"
#include "MeshObjectWorld.h"
#include "TestSupport.h"
#include "tests/MeshFixtures.h"

#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "asset/GSOAsset.h"
#include "menu/GSOMenu.h"
#include "script/DriverScriptNatives.h"
#include "script/TrackScriptNatives.h"
#include "spec/MeshObjectAssetSpec.h"
#include "table/MeshTableSpecMixin.h"
#include "state/W2WorldState.h"
#include "files/HolvarAssetAccessorFolder.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace appdrivemeshobjectscripts {

// A mesh object's class and a lamp deriving from it whose Init lights it;
// a map object's class beside it.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    return wiringtest::DriverCommandSources({
        {"meshobject.gs", "include \"holvargameobject.gs\"\ngame class MeshObject isclass HolvarGameObject {};\n"},
        {"meshlamp.gs", R"(
include "meshobject.gs"
game class MeshLamp isclass MeshObject {
  public int lit;
  public void Init(Asset asset) { inherited(asset); lit = lit + 1; }
  public int Lit(void) { return lit; }
};
game class Hut isclass HolvarGameObject {
  public void Init(Asset asset) { inherited(asset); }
};
)"},
    });
}

TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

class AppDriveMeshObjectScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The natives the driver classes name, as the program's start-up registers them.
        GSOMenu::RegisterNatives();
        DriverScriptNatives::RegisterNatives();
        TrackScriptNatives::RegisterNatives();
        s_scripts = wiringtest::StartDriverCommandScripts(
            "drive-meshobjects", Sources(), wiringtest::DriverCommandInstalled(),
            wiringtest::DriverCommandCompileOrder({"meshobject", "meshlamp"}));
        // The scripts' Asset objects are of this suite's class.
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
        // The Asset class goes with the libraries: later suites find their own or none.
        GSOAsset::LoadScriptClasses();
    }
    void SetUp() override { ASSERT_TRUE(vosktest::SampleDriveContentInstalled()); }

    // A mesh asset with no meshes whose script class is cls.
    std::unique_ptr<MeshObjectAssetSpec> Spec(const char* cls, int32_t content)
    {
        auto spec = std::make_unique<MeshObjectAssetSpec>(
            KUID(600, content, 0), m_files.Get(),
            Config(std::string("kind \"mesh\"\nscript \"/meshlamp\"\nclass \"") + cls + "\"\n"));
        spec->Init();
        return spec;
    }

    // A mesh asset whose mesh "mast" (its file written here) has the point
    // "a.top" and an attachment effect "flag" on it, the attached asset child.
    std::unique_ptr<MeshObjectAssetSpec> MastSpec(const MeshObjectAssetSpec& child, int32_t content)
    {
        meshtest::Chunk chunk;
        chunk.material.name = "mast.m";
        chunk.geometry = meshtest::Quad(0.0f, 1.0f);
        meshtest::WriteFile(std::filesystem::path(m_folder.Path()) / "mast.im",
                            meshtest::MeshFile({chunk}, meshtest::AttachmentChunk({{"a.top", {0.0f, 0.0f, 2.0f}}})).Data());
        auto spec = std::make_unique<MeshObjectAssetSpec>(
            KUID(600, content, 0), m_files.Get(),
            Config("kind \"mesh\"\nholvar-build 3.5\nmesh-table\n{\n  mast\n  {\n    mesh \"mast.im\"\n"
                   "    auto-create 1\n    effects\n    {\n      flag\n      {\n        kind \"attachment\"\n"
                   "        att \"a.top\"\n      }\n    }\n  }\n}\n"));
        spec->Init();
        spec->LinkMeshes();
        for (uint32_t i = 0; i < spec->GetMeshCount(); ++i)
            spec->GetEntry(i)->resource.LoadResource();
        if (MeshAttachmentEffect* flag = spec->GetAttachmentEffect(0))
            flag->attachedSpec = SpecReference(const_cast<MeshObjectAssetSpec*>(&child));
        return spec;
    }

    static vosktest::ScriptLibraries* s_scripts;
    vosktest::TempFolder m_folder{"vosk-drive-meshobjects"};
    CXAutoReference<HolvarAssetAccessor> m_files = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(m_folder.Path().c_str()), CXString("asset")));
    drive::DriveSession m_drive;
};

vosktest::ScriptLibraries* AppDriveMeshObjectScripts::s_scripts = nullptr;

// The drive's mesh objects join its world's script context; a lamp of its
// own waits for the delayed initialisation, and the drive's next step runs
// its Init once; a class that is no MeshObject is refused there.
TEST_F(AppDriveMeshObjectScripts, AMeshObjectOfItsOwnStartsItsScriptAtTheDrivesNextStep)
{
    drive::DriveRequest request;
    std::string error;
    ASSERT_TRUE(m_drive.Load(request, error)) << error;
    m_drive.Step(0.1f);
    const std::unique_ptr<MeshObjectAssetSpec> lampSpec = Spec("MeshLamp", 801);
    const std::unique_ptr<MeshObjectAssetSpec> hutSpec = Spec("Hut", 802);
    std::unique_ptr<MeshObject> lamp, hut;
    HolvarScriptContext* context = nullptr;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        context = GSOWorldScriptMembers::GetScriptContext(world);
    }));
    ASSERT_NE(context, nullptr) << "the drive's world runs the program's scripts";
    ASSERT_TRUE(m_drive.WithMeshWorld([&](MeshObjectWorld& meshes) {
        EXPECT_EQ(meshes.scripts, context);
        lamp = std::make_unique<MeshObject>(SpecReference(lampSpec.get()), &meshes, false);
        hut = std::make_unique<MeshObject>(SpecReference(hutSpec.get()), &meshes, false);
        ASSERT_TRUE(lamp->JoinScripts());
        ASSERT_TRUE(hut->JoinScripts());
        EXPECT_EQ(lamp->GetScript()->instance, 0u) << "queued, not started";
    }));
    m_drive.Step(0.1f);
    m_drive.Step(0.1f);
    ASSERT_TRUE(m_drive.WithMeshWorld([&](MeshObjectWorld&) {
        MeshObjectScript* script = lamp->GetScript();
        ASSERT_NE(script->instance, 0u);
        EXPECT_TRUE(script->IsAttached()) << "routed";
        EXPECT_FALSE(script->HasFailed());
        EXPECT_TRUE(script->IsStageDone(DelayedInitClient::kAllStagesDone));
        int32_t lit = -1;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(script->ScriptClass(), script->Header(), context,
                                                    "$int@MeshLamp::Lit()", &lit));
        EXPECT_EQ(lit, 1) << "its Init ran once, at the first step after it joined";

        MeshObjectScript* refused = hut->GetScript();
        EXPECT_EQ(refused->instance, 0u);
        EXPECT_TRUE(refused->HasFailed()) << "a class that is no MeshObject";
        // They go on the world's thread, before its context.
        lamp.reset();
        hut.reset();
    }));
}

// A mesh asset's attachment child whose asset's class is a MeshObject, made
// with its parent's meshes in the drive's world, runs its Init at the drive's
// next step; the parent, made by no one who asked, runs none.
TEST_F(AppDriveMeshObjectScripts, AnAttachedChildRunsItsMeshObjectClassAtTheDrivesNextStep)
{
    drive::DriveRequest request;
    std::string error;
    ASSERT_TRUE(m_drive.Load(request, error)) << error;
    m_drive.Step(0.1f);
    const std::unique_ptr<MeshObjectAssetSpec> lampSpec = Spec("MeshLamp", 811);
    const std::unique_ptr<MeshObjectAssetSpec> mastSpec = MastSpec(*lampSpec, 812);
    ASSERT_NE(mastSpec->GetAttachmentEffect(0), nullptr);
    HolvarScriptContext* context = nullptr;
    ASSERT_TRUE(m_drive.WithWorld([&](W2WorldState& world, WorldList*) {
        context = GSOWorldScriptMembers::GetScriptContext(world);
    }));
    std::unique_ptr<MeshObject> mast;
    ASSERT_TRUE(m_drive.WithMeshWorld([&](MeshObjectWorld& meshes) {
        mast = std::make_unique<MeshObject>(SpecReference(mastSpec.get()), &meshes, false);
        mast->ShowAutoCreateMeshes();
        mast->LockMeshes(1);
        const MeshObject* child = mast->GetFXAttachment(Zel::PString("flag"));
        ASSERT_NE(child, nullptr) << "the flag's child made with the mast's meshes";
        ASSERT_NE(child->GetScript(), nullptr);
        EXPECT_EQ(child->GetScript()->instance, 0u) << "queued, not started";
    }));
    m_drive.Step(0.1f);
    ASSERT_TRUE(m_drive.WithMeshWorld([&](MeshObjectWorld&) {
        EXPECT_EQ(mast->GetScript(), nullptr);
        MeshObject* child = mast->GetFXAttachment(Zel::PString("flag"));
        ASSERT_NE(child, nullptr);
        MeshObjectScript* script = child->GetScript();
        ASSERT_NE(script->instance, 0u);
        EXPECT_FALSE(script->HasFailed());
        int32_t lit = -1;
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(script->ScriptClass(), script->Header(), context,
                                                    "$int@MeshLamp::Lit()", &lit));
        EXPECT_EQ(lit, 1);
        mast.reset();
    }));
}

} // namespace appdrivemeshobjectscripts
