// A placed object's script built on the installed "mapobject.gs" calls the
// MapObject natives from its Init in a real world: the class links against
// the natives the program registers, and what the script reads and sets is
// the placed object's own name, product queues, driver, place and heading.
// One built on the installed "meshobject.gs" drives the meshes and effects of
// the mesh object its placed object embeds.

#include "AppMapObjects.h"
#include "AppWorldScripts.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptStandIns.h"

#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectNatives.h"
#include "MeshObject.h"
#include "MeshObjectNatives.h"
#include "Objects.h"
#include "args/GSNativeArgs.h"
#include "asset/GSOAsset.h"
#include "kuids/GSOKUID.h"
#include "kuids/GSOKUIDList.h"
#include "library/GSMachine.h"
#include "kuid/KUIDSet.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundEditing.h"
#include "ground/GroundWorldMember.h"
#include "sections/GSECTION.h"
#include "state/W2WorldMembers.h"
#include "vertices/GroundVertexAccessor.h"
#include "products/GSOProductFilter.h"
#include "products/GSOProductQueue.h"
#include "state/W2WorldServices.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"
#include "tracksearch/GSOTrackSearch.h"
#include "values/GSString.h"
#include "world/GSOWorld.h"
#include "train/TrainWorld.h"
#include "world/MeshQueueVisualHost.h"
#include "world/VehicleWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace appmapobjectscripts {

// The object's script: Init reports what the natives answer and moves and
// turns the object.
constexpr const char* kYardHut = R"(
include "mapobject.gs"
game class YardHut isclass MapObject {
  string m_report;
  public void Init(Asset asset) {
    inherited(asset);
    m_report = GetLocalisedName();
    ProductQueue[] queues = GetQueues();
    m_report = m_report + "; queues " + queues.size();
    int i;
    for (i = 0; i < queues.size(); ++i)
      m_report = m_report + " " + queues[i].GetQueueName();
    ProductQueue coal = GetQueue("coal");
    if (coal)
      m_report = m_report + "; coal holds " + coal.GetQueueSize();
    if (!GetQueue("sand"))
      m_report = m_report + "; no sand";
    if (!GetDriverCharacter())
      m_report = m_report + "; no driver";
    WorldCoordinate at = GetMapObjectPosition();
    m_report = m_report + "; from " + at.cellX + " " + (int)at.x + " " + (int)at.y;
    at.x = at.x + 5.0;
    at.z = 4.0;
    SetMapObjectPosition(at);
    Orientation turn = new Orientation();
    turn.rz = 1.5707964;
    SetMapObjectOrientation(turn);
    AdjustMapObjectPosition(3.0, 0.0, 0.0);
    m_report = m_report + "; heading " + (int)(GetMapObjectOrientation().rz * 100.0 + 0.5);
    SetPFXEmitterRate(0, 0, 2.0);
    PlaySoundScriptEvent("bell");
  }
  public string Report(void) { return m_report; }
  public void AppendDependencies(KUIDList list) {
    list.AddKUID(GetAsset().LookupKUIDTable("coal"));
  }
};
)";

// A script that drives its object's meshes: Init reports what the table
// holds, shows the winter roof alone and then the lamp again, moves the
// chimney, and sets the plate's text and the wall's texture.
constexpr const char* kLampHut = R"(
include "meshobject.gs"
game class LampHut isclass MeshObject {
  string m_report;
  void Has(string mesh) {
    if (HasMesh(mesh))
      m_report = m_report + " " + mesh;
  }
  public void Init(Asset asset) {
    inherited(asset);
    m_report = "meshes";
    Has("default");
    Has("lamp");
    Has("chimney");
    Has("shed");
    Has("");
    if (NativeGetAsset() == asset)
      m_report = m_report + "; its asset";
    m_report = m_report + "; frames " + (int)GetMeshAnimationFrameCount("shed");
    SetMesh("winter-roof", 0.0);
    SetMeshVisible("lamp", true, 0.0);
    SetMeshTranslation("chimney", 1.0, 2.0, 3.0);
    SetFXNameText("plate", "Coal");
    SetFXTextureReplacementTexture("wall", "brick");
    if (!GetFXAttachment("plate"))
      m_report = m_report + "; nothing attached";
  }
  public string Report(void) { return m_report; }
};
)";

// The installed MapObject's own sources, the rest as stand-ins.
std::vector<vosktest::ScriptLibraries::Source> Sources()
{
    std::vector<vosktest::ScriptLibraries::Source> sources;
    for (const auto& source : worldscripttest::StandIns())
        if (std::string_view(source.first) != "mapobject.gs" && std::string_view(source.first) != "asset.gs")
            sources.push_back(source);
    // The one native of the asset the script uses.
    sources.push_back({"asset.gs", R"(
include "gs.gs"
include "kuid.gs"
class Asset isclass GSObject {
  public native KUID LookupKUIDTable(string name);
};
)"});
    sources.push_back({"propertyobject.gs", "include \"gs.gs\"\ngame class PropertyObject isclass GameObject {};\n"});
    sources.push_back({"holvargameobject.gs", R"(
include "propertyobject.gs"
include "asset.gs"
game class HolvarGameObject isclass PropertyObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }
};
)"});
    sources.push_back({"yardhut.gs", kYardHut});
    sources.push_back({"lamphut.gs", kLampHut});
    return sources;
}

std::vector<const char*> Installed()
{
    std::vector<const char*> installed = worldscripttest::Installed();
    for (const char* name :
         {"mapobject.gs", "meshobject.gs", "orientation.gs", "productfilter.gs", "productqueue.gs", "kuidlist.gs"})
        installed.push_back(name);
    return installed;
}

// What the installed MapObject includes compiles ahead of it.
std::vector<const char*> CompileOrder()
{
    std::vector<const char*> order;
    for (const char* name : worldscripttest::CompileOrder({"yardhut", "meshobject", "lamphut"})) {
        const std::string_view n(name);
        if (n == "drivercharacter")
            continue;
        if (n == "mapobject")
            for (const char* added : {"orientation", "kuidlist", "propertyobject", "holvargameobject", "productfilter",
                                      "productqueue", "drivercharacter"})
                order.push_back(added);
        order.push_back(name);
    }
    return order;
}

// A hut whose script is the class of the library.
std::unique_ptr<MapObjectAssetSpec> MakeHutSpec(const std::string& library = "yardhut",
                                                const std::string& cls = "YardHut", const std::string& extra = "")
{
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\nusername \"Yard hut\"\n"
                             "script \"/" +
                             library + "\"\nclass \"" + cls +
                             "\"\n"
                             "kuid-table {\ncoal <kuid:400:511>\n}\n"
                             "queues {\ncoal {\nsize 4\n}\ngravel {\nsize 2\n}\n}\n" +
                             extra;
    TagContainer config = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    config.LoadFromStream(in, false);
    auto spec = std::make_unique<MapObjectAssetSpec>(KUID(570470, 100931, 0), nullptr, config);
    spec->Init();
    return spec;
}

// What the running script of the object answers to the call.
std::string ReportOf(MapObject& hut, HolvarScriptContext& context, const char* signature)
{
    std::string out;
    uint64_t report = 0;
    if (hut.IsScriptRunning() &&
        GSRuntime::GSCallScriptFunction(hut.ScriptClass(), hut.Header(), &context, signature, &report)) {
        if (const GSRuntime::GSString* text = GSRuntime::GSString::FromReference(report))
            out.assign(text->text.Text(), text->text.Length());
        GSRuntime::GSReleaseReference(report);
    }
    return out;
}

class AppMapObjectScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The program's registrations, before the class links.
        RegisterMapObjectNatives();
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        GSOProductQueue::RegisterNatives();
        GSOProductFilter::RegisterNatives();
        // The base classes' natives the script calls, unless the base start-up ran.
        GSMachine& machine = GSMachine::Get();
        if (!machine.FindNative("KUID", "$string@KUID::GetName()"))
            GSOKUID::RegisterNatives();
        if (!machine.FindNative("KUIDList", "$void@KUIDList::AddKUID(KUID)"))
            GSOKUIDList::RegisterNatives();
        if (!machine.FindNative("Asset", "$KUID@Asset::LookupKUIDTable(string)"))
            GSOAsset::RegisterNatives();
        GSOAsset::InstallMakers();
        s_scripts = new vosktest::ScriptLibraries("wiring-mapobjects", Sources(), Installed(), CompileOrder());
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        ASSERT_TRUE(GSOKUID::LoadScriptClasses());
        ASSERT_TRUE(GSOKUIDList::LoadScriptClasses());
        MapObjectNatives::SetWorldCoordinateClass(
            vosktest::ScriptLibraries::Find("worldcoordinate.gsl", "WorldCoordinate"));
        GSNativeArgs::SetOrientationClass(vosktest::ScriptLibraries::Find("orientation.gsl", "Orientation"));
    }
    void TearDown() override
    {
        MapObjectNatives::SetWorldCoordinateClass(nullptr);
        GSNativeArgs::SetOrientationClass(nullptr);
    }
    // The hut placed at (0, 0, 10, 20) in a real world with its script
    // started, handed to the body on the world's thread; with ground, the
    // world has its ground part, its section of cell (0, 0) loaded and flat
    // at height 0.
    // With meshes, the hut embeds its mesh object in them before its script
    // starts, or with embedLate after its Init ran (deferred: how many mesh
    // changes it kept until then).
    static void WithPlacedHut(const MapObjectAssetSpec& spec,
                              const std::function<void(MapObject&, HolvarScriptContext&, Objects&)>& body,
                              bool ground = false, MeshObjectWorld* meshes = nullptr, bool embedLate = false,
                              size_t* deferred = nullptr)
    {
        W2WorldMemberServices* before = W2WorldMemberServices::Get();
        WithGround withGround(before);
        if (ground)
            W2WorldMemberServices::Install(&withGround);
        W2WorldState world(nullptr, nullptr, nullptr, CXString("HutWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return ADD_FAILURE() << "no script context";
            if (ground) {
                Ground* part = GroundWorldMember::FindGround(world);
                GSECTION* section = part ? part->FindSection(WorldCoordinate(0, 0, 1, 1, 0, true), true) : nullptr;
                if (!section)
                    return ADD_FAILURE() << "no ground";
                section->LoadNow();
            }
            WorldCel cel;
            VehicleWorld kinds(&world, &cel, nullptr, nullptr);
            Objects objects(&world);
            auto* hut = new MapObject(&kinds, SpecReference(const_cast<MapObjectAssetSpec*>(&spec)));
            hut->SetName("Coal hut");
            hut->SetScriptName("Coal hut");
            hut->StorePosition(WorldCoordinate(0, 0, 10.0f, 20.0f, 0.0f, false));
            if (objects.AddObject(hut) == kWorldNoId) {
                delete hut;
                return ADD_FAILURE() << "the object was not added";
            }
            if (meshes && !embedLate && !hut->EmbedMeshObject(*meshes, *world.GetSpatialManager()))
                ADD_FAILURE() << "no mesh object embedded";
            W2WorldScriptServices::Get().RunDelayedInits(world);
            if (deferred)
                *deferred = hut->GetDeferredMeshChanges();
            if (meshes && embedLate && !hut->EmbedMeshObject(*meshes, *world.GetSpatialManager()))
                ADD_FAILURE() << "no mesh object embedded";
            body(*hut, *context, objects);
            objects.GetList().Remove(hut);
            delete hut;
        }));
        W2WorldMemberServices::Install(before);
    }
    // The world's parts, and a ground part.
    struct WithGround : W2ChainedMemberServices
    {
        using W2ChainedMemberServices::W2ChainedMemberServices;
        W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
        {
            return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
        }
    };
    static vosktest::ScriptLibraries* s_scripts;
};

vosktest::ScriptLibraries* AppMapObjectScripts::s_scripts = nullptr;

TEST_F(AppMapObjectScripts, TheInstalledMapObjectClassesLinkWithEveryNativeTheProgramRegisters)
{
    const struct
    {
        const char* library;
        const char* cls;
        size_t natives;
    } cases[] = {
        {"mapobject.gsl", "MapObject", MapObjectNatives::kNativeCount},
        {"meshobject.gsl", "MeshObject", MeshObjectNatives::kNativeCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        GSRuntime::GSClass* cls = vosktest::ScriptLibraries::Find(c.library, c.cls);
        ASSERT_NE(cls, nullptr);
        size_t natives = 0;
        for (const GSRuntime::GSFunction& f : cls->functions)
            if (f.IsNative()) {
                ++natives;
                EXPECT_NE(f.native, nullptr) << f.name;
            }
        EXPECT_EQ(natives, c.natives);
    }
}

TEST_F(AppMapObjectScripts, APlacedObjectsScriptCallsTheNativesFromItsInitInItsWorld)
{
    struct Got
    {
        bool running = false;
        std::string report;
        WorldCoordinate at;
        float yaw = 0.0f;
    } got;
    std::unique_ptr<MapObjectAssetSpec> spec = MakeHutSpec();
    WithPlacedHut(*spec, [&](MapObject& hut, HolvarScriptContext& context, Objects&) {
        got.running = hut.IsScriptRunning();
        got.report = ReportOf(hut, context, "$string@YardHut::Report()");
        got.at = hut.GetPosition();
        got.yaw = hut.GetYaw();
    });
    EXPECT_TRUE(got.running) << "the class linked and Init ran";
    EXPECT_EQ(got.report,
              "Coal hut; queues 2 coal gravel; coal holds 4; no sand; no driver; from 0 10 20; heading 157");
    // Five metres on, at the height asked for, then three along the turned heading.
    EXPECT_EQ(got.at.cellX, 0);
    EXPECT_NEAR(got.at.x, 15.0f, 1e-3f);
    EXPECT_NEAR(got.at.y, 23.0f, 1e-3f);
    EXPECT_NEAR(got.at.z, 4.0f, 1e-3f);
    EXPECT_NEAR(got.yaw, 1.5707964f, 1e-4f);
}

// The script's moves of an object whose spec snaps to a grid end on the
// grid: to the nearest point of it (mode 1) or the middle of its square
// (mode 2). The script moves the hut from (10, 20) to x + 5, turns it a
// quarter and steps 3 m forward (along y).
TEST_F(AppMapObjectScripts, AScriptsMovesOfItsObjectSnapToTheGridItsSpecAsksFor)
{
    const struct
    {
        const char* extra;
        float x, y;
    } cases[] = {
        {"", 15.0f, 23.0f},
        {"snapmode 1\nsnapgrid 4\n", 16.0f, 24.0f}, // 15 to 16, then 20 + 3 to 24
        {"snapmode 2\nsnapgrid 4\n", 14.0f, 26.0f}, // 15 to 14, 20 to 22, then 22 + 3 to 26
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        std::unique_ptr<MapObjectAssetSpec> spec = MakeHutSpec("yardhut", "YardHut", c.extra);
        WorldCoordinate at;
        WithPlacedHut(*spec, [&](MapObject& hut, HolvarScriptContext&, Objects&) { at = hut.GetPosition(); });
        EXPECT_NEAR(at.x, c.x, 1e-3f);
        EXPECT_NEAR(at.y, c.y, 1e-3f);
        EXPECT_NEAR(at.z, 4.0f, 1e-3f);
    }
}

// Every vertex the brush reaches takes the height.
struct ToHeight : GroundEffector
{
    float target = 0.0f;
    void ApplyToVertex(GroundVertexAccessor& vertex, float) override { vertex.SetHeight(target); }
};

// The height a script gives its object is kept above the ground: raised
// ground under it lifts it by as much, where before it dropped to the new
// ground.
TEST_F(AppMapObjectScripts, TheHeightAScriptGivesItsObjectStaysAboveTheGroundWhenTheGroundRises)
{
    std::unique_ptr<MapObjectAssetSpec> spec = MakeHutSpec();
    float placed = 0.0f, offset = 0.0f, lifted = 0.0f;
    WithPlacedHut(
        *spec,
        [&](MapObject& hut, HolvarScriptContext&, Objects& objects) {
            placed = hut.GetPosition().z;
            offset = hut.GetHeightOffset();
            Ground* ground = GroundWorldMember::FindGround(*hut.GetList()->GetOwner());
            if (!ground)
                return ADD_FAILURE() << "no ground";
            ToHeight effector;
            effector.Init(*ground, nullptr);
            effector.target = 12.0f;
            const WorldCoordinate at = hut.GetPosition();
            EXPECT_GT(GroundEffector::ApplyBrush(effector, at, 60.0f), 0);
            objects.RefreshAround(at, 60.0f);
            lifted = hut.GetPosition().z;
        },
        true);
    EXPECT_NEAR(placed, 4.0f, 1e-3f) << "at the height the script asked for";
    EXPECT_NEAR(offset, 4.0f, 1e-3f) << "kept as an offset above the flat ground";
    EXPECT_NEAR(lifted, 16.0f, 1e-3f);
}

// A placed object needs its asset and what its script adds to the list the
// game hands it; the installed class adds nothing.
TEST_F(AppMapObjectScripts, AnObjectNeedsItsAssetAndTheAssetsItsScriptNames)
{
    const struct
    {
        const char* library;
        const char* cls;
        std::vector<KUID> needed; // in KUID order
    } cases[] = {
        {"yardhut", "YardHut", {KUID(400, 511, 0), KUID(570470, 100931, 0)}},
        {"mapobject", "MapObject", {KUID(570470, 100931, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<MapObjectAssetSpec> spec = MakeHutSpec(c.library, c.cls);
        bool running = false;
        std::vector<KUID> needed;
        WithPlacedHut(*spec, [&](MapObject& hut, HolvarScriptContext&, Objects&) {
            running = hut.IsScriptRunning();
            KUIDSet set;
            hut.CollectDependencies(set, 0);
            needed.assign(set.begin(), set.end());
        });
        EXPECT_TRUE(running);
        EXPECT_EQ(needed, c.needed);
    }
}

// A hut whose mesh table has a plate and a wall effect on its default mesh,
// a lamp and a chimney, two roofs and no "shed"; its script is LampHut.
std::unique_ptr<MapObjectAssetSpec> MakeLampHutSpec()
{
    return MakeHutSpec("lamphut", "LampHut",
                       "mesh-table {\n"
                       "default {\nauto-create 1\neffects {\n"
                       "plate {\nkind \"name\"\natt \"a.plate\"\n}\n"
                       "wall {\nkind \"texture-replacement\"\ntexture \"wood\"\n}\n}\n}\n"
                       "lamp {\nauto-create 1\n}\nchimney {\nauto-create 1\n}\n"
                       "winter-roof {\n}\nsummer-roof {\nauto-create 1\n}\n}\n");
}

// What the hut's embedded mesh object shows: the meshes shown of the
// table's, where the chimney stands, the plate's text and the wall's texture.
struct HutMeshes
{
    std::vector<std::string> shown;
    Zel::Vector3 chimney;
    std::string plate, wall;
};

void SeeHutMeshes(MapObject& hut, HutMeshes& got)
{
    MeshObject* object = hut.GetMeshObject();
    if (!object || !object->GetMeshSpec())
        return ADD_FAILURE() << "no mesh object";
    const MeshObjectSpecMixin& table = *object->GetMeshSpec();
    for (const char* name : {"default", "lamp", "chimney", "winter-roof", "summer-roof"})
        if (const MeshInstance* m = object->GetInstance(table.FindMeshIndex(Zel::PString(name))))
            if (m->Has(MeshInstance::kShown))
                got.shown.push_back(name);
    got.chimney = object->GetMeshPosition(table.FindMeshIndex(Zel::PString("chimney")));
    if (const MeshObject::NameTextRecord* plate = object->GetNameText(0))
        got.plate = plate->value.TextOrEmpty();
    if (const MeshObject::TextureReplacementRecord* wall = object->GetTextureReplacement(0))
        got.wall = wall->texture.TextOrEmpty();
}

void ExpectLampHutsInit(const HutMeshes& got)
{
    EXPECT_EQ(got.shown, (std::vector<std::string>{"lamp", "winter-roof"}));
    EXPECT_FLOAT_EQ(got.chimney.x, 1.0f);
    EXPECT_FLOAT_EQ(got.chimney.y, 2.0f);
    EXPECT_FLOAT_EQ(got.chimney.z, 3.0f);
    EXPECT_EQ(got.plate, "Coal");
    EXPECT_EQ(got.wall, "brick");
}

// The script of a placed object drives the meshes and effects of the mesh
// object the object embeds: the names are its mesh table's, SetMesh leaves
// the named mesh alone shown and SetMeshVisible shows one again, the moved
// mesh keeps its place, and the plate and wall effects take what was set.
TEST_F(AppMapObjectScripts, APlacedObjectsScriptDrivesTheMeshesOfTheMeshObjectItEmbeds)
{
    std::unique_ptr<MapObjectAssetSpec> spec = MakeLampHutSpec();
    MeshObjectWorld meshes;
    std::string report;
    HutMeshes got;
    WithPlacedHut(
        *spec,
        [&](MapObject& hut, HolvarScriptContext& context, Objects&) {
            report = ReportOf(hut, context, "$string@LampHut::Report()");
            SeeHutMeshes(hut, got);
        },
        false, &meshes);
    EXPECT_EQ(report, "meshes default lamp chimney; its asset; frames 0; nothing attached");
    ExpectLampHutsInit(got);
}

// The changes a script makes to its object's meshes before the object
// embeds them are kept and made, in order, once it does: the same meshes
// show, the chimney stands where it was moved and the effects hold what was
// set, over the auto-created meshes the embedding showed first. Meanwhile
// every name is missing, as where no meshes are made.
TEST_F(AppMapObjectScripts, TheMeshChangesAScriptMakesBeforeItsObjectEmbedsItsMeshesAreMadeOnceItDoes)
{
    std::unique_ptr<MapObjectAssetSpec> spec = MakeLampHutSpec();
    MeshObjectWorld meshes;
    std::string report;
    size_t deferred = 0;
    HutMeshes got;
    WithPlacedHut(
        *spec,
        [&](MapObject& hut, HolvarScriptContext& context, Objects&) {
            report = ReportOf(hut, context, "$string@LampHut::Report()");
            SeeHutMeshes(hut, got);
            EXPECT_EQ(hut.GetDeferredMeshChanges(), 0u) << "each made once";
        },
        false, &meshes, true, &deferred);
    EXPECT_EQ(deferred, 5u) << "SetMesh, SetMeshVisible, SetMeshTranslation and the two effects";
    EXPECT_EQ(report, "meshes; its asset; frames 0; nothing attached");
    ExpectLampHutsInit(got);
}

// The world hands each product queue of a placed object that embeds its
// meshes a visual host on those meshes, the queue's points linked; the host
// goes as the meshes go. Where no meshes are embedded no queue has one.
TEST_F(AppMapObjectScripts, EachQueueOfAnObjectThatEmbedsItsMeshesIsHandedAVisualHostOnThemUntilTheyGo)
{
    std::unique_ptr<MapObjectAssetSpec> spec = MakeLampHutSpec();
    for (const bool embedded : {true, false}) {
        SCOPED_TRACE(embedded ? "embedded" : "no meshes");
        MeshObjectWorld meshes;
        size_t queues = 0, hosted = 0, onItsMeshes = 0, linked = 0, left = 0;
        WithPlacedHut(
            *spec,
            [&](MapObject& hut, HolvarScriptContext&, Objects&) {
                auto* kinds = dynamic_cast<VehicleWorld*>(hut.GetMapKindWorld());
                if (!kinds)
                    return ADD_FAILURE() << "no vehicle world";
                queues = hut.CountQueues();
                for (size_t i = 0; i < queues; ++i) {
                    auto* queue = dynamic_cast<GSOProductQueue*>(hut.GetQueue(i));
                    MeshQueueVisualHost* host = queue ? kinds->GetQueueVisualHost(*queue) : nullptr;
                    hosted += host ? 1 : 0;
                    onItsMeshes += host && &host->GetOwner() == hut.GetMeshObject() ? 1 : 0;
                    linked += queue && queue->AreAttachmentsLinked() ? 1 : 0;
                }
                hut.RemoveMeshObject();
                for (size_t i = 0; i < queues; ++i)
                    left += kinds->GetQueueVisualHost(*hut.GetQueue(i)) ? 1 : 0;
            },
            false, embedded ? &meshes : nullptr);
        EXPECT_EQ(queues, 2u) << "coal and gravel";
        EXPECT_EQ(hosted, embedded ? 2u : 0u);
        EXPECT_EQ(onItsMeshes, hosted);
        EXPECT_EQ(linked, hosted);
        EXPECT_EQ(left, 0u);
    }
}

// In a world that shows no meshes the same script runs on: its object has
// its asset, every mesh name is missing and nothing it sets fails the script.
TEST_F(AppMapObjectScripts, AMeshScriptRunsOnWhereItsObjectsMeshesAreNotMade)
{
    std::unique_ptr<MapObjectAssetSpec> spec = MakeLampHutSpec();
    bool running = false, embedded = true;
    std::string report;
    WithPlacedHut(*spec, [&](MapObject& hut, HolvarScriptContext& context, Objects&) {
        running = hut.IsScriptRunning();
        embedded = hut.GetMeshObject() != nullptr;
        report = ReportOf(hut, context, "$string@LampHut::Report()");
    });
    EXPECT_FALSE(embedded);
    EXPECT_TRUE(running);
    EXPECT_EQ(report, "meshes; its asset; frames 0; nothing attached");
}

} // namespace appmapobjectscripts
