// A vehicle's meshes as mesh objects: the body's mesh object at the
// vehicle, each bogey's hung from the body's "a.bog<i>" point, and the
// bogeys' wheel animation posing their meshes as the vehicle rolls.

#include "VehiclesTestSupport.h"

#include "MeshObject.h"
#include "MeshObjectScript.h"
#include "MeshObjectWorld.h"
#include "PlatformPhysics.h"
#include "RecordingServerInterface.h"
#include "ScriptCompileSupport.h"
#include "SpecAssetDatabase.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "animation/Animation.h"
#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "renderables/W2Renderable.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldStateCull.h"
#include "tests/MeshFixtures.h"
#include "vehicle/VehicleMeshObjects.h"
#include "products/GSOProductQueue.h"
#include "products/ProductAssetSpec.h"
#include "renderables/W2AttachmentPoint.h"
#include "streams/CXStreamStaticBuffer.h"
#include "world/MeshQueueVisualHost.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vehicletest::meshobjectstests {

inline constexpr KUID kMeshBogey{400, 940, 0};
inline constexpr KUID kMeshWagon{400, 941, 0};
// The meshed wagon with a queue of 4 loads on its bogey points.
inline constexpr KUID kMeshGoodsWagon{400, 943, 0};
// A meshed wagon with one digit font, three night meshes and corona effects
// for its two tail lights and its "extra" classification signal (shown from
// 20:00 to 06:00); its lights burn without fuel ("real-engine" 0); it has
// an interior light.
inline constexpr KUID kLitWagon{400, 944, 0};
// A pantograph whose arm is the bogey's animated wheels mesh, and a wagon
// carrying two of them at its body's "a.pant0" and "a.pant1".
inline constexpr KUID kMeshPantograph{400, 945, 0};
inline constexpr KUID kPantographWagon{400, 946, 0};
// A wagon on three meshed bogeys: its body's points "a.bog0" and "a.bog1"
// 3 m either side of its middle, "a.bog2" 0.5 m behind it.
inline constexpr KUID kThreeBogeyWagon{400, 947, 0};
// Wagons whose body the vegetation plug-in draws, the second asking for
// particle collisions ("enable-pfx-collisions" 1).
inline constexpr KUID kVegetationWagon{400, 948, 0};
inline constexpr KUID kCollidingVegetationWagon{400, 949, 0};
// Old wagons without a mesh table: one drawn from its file stem's body mesh
// ("default_body/default_body.pm"), one from the table of the meshed wagon its alias
// names.
inline constexpr KUID kOldWagon{400, 953, 0};
inline constexpr KUID kAliasedWagon{400, 954, 0};

// A render client whose renderables have no node: each mesh's animation
// target keeps the bone matrices the player gives it.
class PosedTarget final : public AnimationTarget
{
public:
    CXAutoReference<HolvarIndexedMeshDefinition> lod;
    std::map<std::string, Zel::Matrix4> bones;
    const HolvarIndexedMeshDefinition* GetAnimatedLOD() const override { return lod.Get(); }
    void SetBoneMatrix(const Zel::PString& bone, const Zel::Matrix4& matrix) override
    {
        bones[bone.TextOrEmpty()] = matrix;
    }
    void AttachInfluenceMatrices(std::vector<Zel::Matrix4>) override {}
    bool GetMeshBox(float (&minimum)[3], float (&maximum)[3]) const override
    {
        for (int a = 0; a < 3; ++a) {
            minimum[a] = -1.0f;
            maximum[a] = 1.0f;
        }
        return true;
    }
    void SetMeshBox(const float (&)[3], const float (&)[3]) override {}
};

class PosingRenderer final : public MeshObjectRenderer
{
public:
    struct Made
    {
        std::string mesh;
        CXSafePointer<W2Renderable> renderable;
        CXAutoReference<PosedTarget> target;
    };
    W2Renderable* CreateRenderable(MeshObjectSpecMixin& spec, uint32_t index) override
    {
        auto* r = new W2Renderable(nullptr);
        auto target = CXAutoReference<PosedTarget>::Adopt(new PosedTarget);
        target->lod = spec.GetEntry(index)->resource.GetLOD(0);
        made.push_back({spec.GetEntry(index)->name.TextOrEmpty(), CXSafePointer<W2Renderable>(r), target});
        return r;
    }
    AnimationTarget* GetAnimationTarget(W2Renderable& renderable) override
    {
        for (const Made& m : made)
            if (m.renderable.Get() == &renderable)
                return m.target.Get();
        return nullptr;
    }
    void SetAlpha(W2Renderable&, float) override {}
    bool CreatePluginMesh(const KUID&, MeshObject&, uint32_t) override { return false; }
    void DestroyPluginMesh(const KUID&, MeshObject&, uint32_t) override {}
    void PluginMeshChanged(const KUID&, MeshObject&, uint32_t) override {}
    void SetInteriorDrawing(W2Renderable&, bool) override {}
    void SetMeshBounds(W2Renderable&, const float (&)[3], const float (&)[3]) override {}
    uint32_t ReplaceTexture(W2Renderable&, const Zel::PString&, MeshObjectSpecMixin&, const Zel::PString&) override
    {
        return 0;
    }
    uint32_t ReplaceTextureFromResource(W2Renderable& renderable, const Zel::PString& slot,
                                        const ResourceHandle& texture) override
    {
        std::string mesh = "?";
        for (const Made& m : made)
            if (m.renderable.Get() == &renderable)
                mesh = m.mesh;
        replaced.push_back({mesh, slot.TextOrEmpty(), texture.GetResource()});
        return 0;
    }
    struct Replaced
    {
        std::string mesh;
        std::string slot;
        const void* texture;
    };
    std::vector<Made> made;
    std::vector<Replaced> replaced;
};

// The fixture bogey's wheels ("wheels.im", a quad on the bone "b.wheel",
// its "anim.kin" the animated bogey's) and a wagon on two of them whose
// body has the points "a.bog0" and "a.bog1" 3 m either side of its middle
// and a "bell" mesh animated as the wheels are.
void InstallMeshedFixtures(const std::filesystem::path& root)
{
    const std::filesystem::path bogey = root / "meshbogey", wagon = root / "meshwagon";
    meshtest::Chunk wheels;
    wheels.material.name = "wheels.m";
    wheels.geometry = meshtest::Quad(0.0f, 1.0f);
    wheels.geometry.bone = "b.wheel";
    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    meshtest::Bone wheel{"b.wheel", "", {0, 0, 0.5f}, identity, {{0, {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}}}}};
    meshtest::WriteFile(bogey / "wheels.im", meshtest::MeshFile({wheels}, meshtest::InfluenceChunk({wheel})).Data());
    std::filesystem::copy_file(std::filesystem::path(VOSK_VEHICLES_FIXTURES) / "animbogey" / "anim.kin",
                               bogey / "anim.kin");
    meshtest::WriteText(bogey / "config.txt", "kuid <kuid:400:940>\nkind \"bogey\"\nusername \"Fixture Meshed Bogey\"\n"
                                              "holvar-build 3.5\ncategory-class \"XB\"\nanimdist 3.14159265\n"
                                              "track-sound\n{\n  0\n  {\n    track <kuid:400:981>\n"
                                              "    bogey <kuid:400:940>\n    track-sound <kuid:400:980>\n  }\n}\n"
                                              "mesh-table\n{\n  wheels\n  {\n    mesh \"wheels.im\"\n"
                                              "    anim \"anim.kin\"\n    auto-create 1\n  }\n}\n");
    meshtest::Chunk body;
    body.material.name = "body.m";
    body.geometry = meshtest::Quad(1.0f, 2.0f);
    meshtest::WriteFile(wagon / "body.im",
                        meshtest::MeshFile({body}, meshtest::AttachmentChunk({{"a.bog0", {0, 3, 0}}, {"a.bog1", {0, -3, 0}}}))
                            .Data());
    // Its bell swings on the bogey's wheel bone and animation.
    meshtest::WriteFile(wagon / "bell.im", meshtest::MeshFile({wheels}, meshtest::InfluenceChunk({wheel})).Data());
    std::filesystem::copy_file(bogey / "anim.kin", wagon / "anim.kin");
    // Both wagons stand on two meshed bogeys under the body's mesh.
    const std::string onBogeys =
        "holvar-build 3.5\ncategory-class \"BR\"\ntrackside 0\nenginespec <kuid:400:901>\nmass 500\n"
        "bogeys\n{\n  0\n  {\n    bogey <kuid:400:940>\n  }\n  1\n  {\n    bogey <kuid:400:940>\n"
        "    reversed 1\n  }\n}\n"
        "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n";
    meshtest::WriteText(wagon / "config.txt",
                        "kuid <kuid:400:941>\nkind \"traincar\"\nusername \"Fixture Meshed Wagon\"\n" + onBogeys +
                            "  bell\n  {\n    mesh \"bell.im\"\n    anim \"anim.kin\"\n    auto-create 1\n  }\n}\n");
    const std::filesystem::path goods = root / "meshgoodswagon";
    std::filesystem::create_directories(goods);
    std::filesystem::copy_file(wagon / "body.im", goods / "body.im");
    meshtest::WriteText(goods / "config.txt",
                        "kuid <kuid:400:943>\nkind \"traincar\"\nusername \"Fixture Meshed Goods Wagon\"\n" + onBogeys +
                            "}\nqueues\n{\n  load\n  {\n    size 4\n    attachment-points\n    {\n      0 \"a.bog0\"\n"
                            "      1 \"a.bog1\"\n    }\n  }\n}\n");
    ASSERT_EQ(vosktest::InstallFixtureFolder(bogey.string()), kMeshBogey);
    ASSERT_EQ(vosktest::InstallFixtureFolder(wagon.string()), kMeshWagon);
    ASSERT_EQ(vosktest::InstallFixtureFolder(goods.string()), kMeshGoodsWagon);
    const std::filesystem::path lit = root / "meshlitwagon";
    std::filesystem::create_directories(lit);
    std::filesystem::copy_file(wagon / "body.im", lit / "body.im");
    const auto corona = [](const char* name) {
        return std::string("      ") + name + "\n      {\n        kind \"corona\"\n        att \"a.bog0\"\n" +
               "        texture-kuid <kuid:400:902>\n      }\n";
    };
    const auto night = [](const char* name) {
        return std::string("  ") + name + "\n  {\n    mesh \"body.im\"\n    auto-create 1\n  }\n";
    };
    meshtest::WriteText(lit / "config.txt",
                        "kuid <kuid:400:944>\nkind \"traincar\"\nusername \"Fixture Lit Wagon\"\n" +
                            // Its default mesh's entry left open for its effects.
                            onBogeys.substr(0, onBogeys.rfind("  }\n")) +
                            "    effects\n    {\n" + corona("tail_front") + corona("tail_back") +
                            corona("class_extra") + "    }\n  }\n" + night("default-night") +
                            night("default-night-forward") + night("default-night-backward") +
                            "}\nreal-engine 0\nfonts 1\ninterior-light-texture \"interior.texture\"\n"
                            "tail-lights\n{\n  0\n  {\n    effect \"tail_front\"\n    light-is-on-front-end 1\n  }\n"
                            "  1\n  {\n    effect \"tail_back\"\n  }\n}\n"
                            "classification-signals\n{\n  0\n  {\n    effect \"class_extra\"\n    type \"extra\"\n"
                            "    display-time 20,6\n  }\n}\n");
    ASSERT_EQ(vosktest::InstallFixtureFolder(lit.string()), kLitWagon);
    PutTraincarData(kLitWagon);
    const std::filesystem::path panto = root / "meshpanto", pantoWagon = root / "meshpantowagon";
    std::filesystem::create_directories(panto);
    std::filesystem::create_directories(pantoWagon);
    std::filesystem::copy_file(bogey / "wheels.im", panto / "arm.im");
    std::filesystem::copy_file(bogey / "anim.kin", panto / "anim.kin");
    meshtest::WriteText(panto / "config.txt",
                        "kuid <kuid:400:945>\nkind \"pantograph\"\nusername \"Fixture Meshed Pantograph\"\n"
                        "holvar-build 3.5\ncategory-class \"XB\"\nmesh-table\n{\n  arm\n  {\n    mesh \"arm.im\"\n"
                        "    anim \"anim.kin\"\n    auto-create 1\n  }\n}\n");
    meshtest::WriteFile(pantoWagon / "body.im",
                        meshtest::MeshFile({body}, meshtest::AttachmentChunk({{"a.bog0", {0, 3, 0}},
                                                                              {"a.bog1", {0, -3, 0}},
                                                                              {"a.pant0", {0, 2, 4}},
                                                                              {"a.pant1", {0, -2, 4}}}))
                            .Data());
    meshtest::WriteText(pantoWagon / "config.txt",
                        "kuid <kuid:400:946>\nkind \"traincar\"\nusername \"Fixture Pantograph Wagon\"\n" +
                            onBogeys + "}\npantograph <kuid:400:945>\n");
    ASSERT_EQ(vosktest::InstallFixtureFolder(panto.string()), kMeshPantograph);
    ASSERT_EQ(vosktest::InstallFixtureFolder(pantoWagon.string()), kPantographWagon);
    PutTraincarData(kPantographWagon);
    {
        TagContainer data = TagContainer::MakeNew();
        data.SetInt(TagContainer::MakeTagName("pantographcount"), 2);
        KOBMergeCachedAssetSoup(kPantographWagon, ".traincar", data);
    }
    const std::filesystem::path three = root / "meshthreewagon";
    meshtest::WriteFile(three / "body.im",
                        meshtest::MeshFile({body}, meshtest::AttachmentChunk({{"a.bog0", {0, 3, 0}},
                                                                              {"a.bog1", {0, -3, 0}},
                                                                              {"a.bog2", {0, 0.5f, 0}}}))
                            .Data());
    meshtest::WriteText(three / "config.txt",
                        "kuid <kuid:400:947>\nkind \"traincar\"\nusername \"Fixture Three Bogey Wagon\"\n" +
                            onBogeys.substr(0, onBogeys.find("}\n}\n")) + "}\n  2\n  {\n    bogey <kuid:400:940>\n  }\n}\n" +
                            onBogeys.substr(onBogeys.find("}\n}\n") + 4) + "}\n");
    ASSERT_EQ(vosktest::InstallFixtureFolder(three.string()), kThreeBogeyWagon);
    const std::string drawnBody = onBogeys.substr(0, onBogeys.find("mesh-table")) +
                                  "mesh-table\n{\n  default\n  {\n    mesh \"body.im\"\n    auto-create 1\n"
                                  "    custom-render-plugin <kuid:401543:1077>\n  }\n}\n";
    const struct
    {
        const char* folder;
        const char* head;
        KUID kuid;
    } vegetation[] = {{"meshvegetationwagon", "kuid <kuid:400:948>\nkind \"traincar\"\n", kVegetationWagon},
                      {"meshcollidingwagon", "kuid <kuid:400:949>\nkind \"traincar\"\nenable-pfx-collisions 1\n",
                       kCollidingVegetationWagon}};
    const std::string oldBogeys = onBogeys.substr(onBogeys.find("bogeys"), onBogeys.find("mesh-table") -
                                                                               onBogeys.find("bogeys"));
    const struct
    {
        const char* folder;
        const char* head;
        KUID kuid;
    } old[] = {{"mesholdwagon", "kuid <kuid:400:953>\n", kOldWagon},
               {"meshaliasedwagon", "kuid <kuid:400:954>\nalias <kuid:400:941>\n", kAliasedWagon}};
    for (const auto& o : old) {
        std::filesystem::create_directories(root / o.folder / "default_body");
        std::filesystem::copy_file(wagon / "body.im", root / o.folder / "default_body" / "default_body.pm");
        meshtest::WriteText(root / o.folder / "config.txt",
                            std::string(o.head) + "kind \"traincar\"\nusername \"Fixture Old Wagon\"\nholvar-build 2.9\n"
                                                  "category-class \"BR\"\n"
                                                  "trackside 0\nenginespec <kuid:400:901>\nmass 500\n" + oldBogeys);
        ASSERT_EQ(vosktest::InstallFixtureFolder((root / o.folder).string()), o.kuid);
        PutTraincarData(o.kuid);
    }
    // The plug-in is base content of the program.
    meshtest::WriteText(root / "vegetationplugin" / "config.txt",
                        "kuid <kuid:401543:1077>\nkind \"oru-render-plugin\"\nholvar-build 3.5\n"
                        "oru-library-name \"vegetationrenderplugin\"\n");
    ASSERT_EQ(vosktest::InstallFixtureFolder((root / "vegetationplugin").string()), MapKindBase::kThinningPlugin);
    for (const auto& v : vegetation) {
        std::filesystem::create_directories(root / v.folder);
        std::filesystem::copy_file(wagon / "body.im", root / v.folder / "body.im");
        meshtest::WriteText(root / v.folder / "config.txt", std::string(v.head) + drawnBody);
        ASSERT_EQ(vosktest::InstallFixtureFolder((root / v.folder).string()), v.kuid);
        PutTraincarData(v.kuid);
    }
    PutTraincarData(kThreeBogeyWagon);
    {
        TagContainer data = TagContainer::MakeNew();
        data.SetInt(TagContainer::MakeTagName("bogeycount"), 3);
        KOBMergeCachedAssetSoup(kThreeBogeyWagon, ".traincar", data);
    }
    PutTraincarData(kMeshWagon);
    PutTraincarData(kMeshGoodsWagon);
    KOBInvalidateSpecResolution();
}

class VehicleMeshObjectsTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        EnsureVehicleAssets();
        static vosktest::TempFolder folder{"vosk-meshedvehicles"};
        static const bool installed = [] {
            InstallMeshedFixtures(std::filesystem::path(folder.Path()));
            return !::testing::Test::HasFatalFailure();
        }();
        ASSERT_TRUE(installed);
    }

protected:
    void SetUp() override
    {
        server.SetAutoFinish(true);
        const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(1000, 0));
        straight = Lay(cel, a, b);
        world = std::make_unique<TestVehicleWorld>(&cel);
        meshes.cull = &cull;
        meshes.renderer = &renderer;
        meshes.animations = &animations;
        meshes.clock = [] { return 0.0; };
        meshes.random = [] { return 0.5; };
    }
    void TearDown() override
    {
        vehicles.clear();
        world.reset();
    }
    MOVehicle* Add(const KUID& kuid, float at)
    {
        vehicles.push_back(MakeVehicle(*world, kuid, Trackpos(&cel, straight, at, 1), "meshed"));
        return vehicles.back().get();
    }
    const PosingRenderer::Made* Shown(const MeshObject& object, uint32_t index) const
    {
        const W2Renderable* r = object.GetInstance(index)->renderable.get();
        for (const PosingRenderer::Made& m : renderer.made)
            if (r && m.renderable.Get() == r)
                return &m;
        return nullptr;
    }

    RecordingServerInterface server;
    WorldCel cel;
    uint32_t straight = 0;
    std::unique_ptr<TestVehicleWorld> world;
    std::vector<std::unique_ptr<MOVehicle>> vehicles;
    W2WorldStateCull cull{nullptr};
    PosingRenderer renderer;
    AnimationUpdater animations;
    MeshObjectWorld meshes;
};

} // namespace vehicletest::meshobjectstests

using namespace vehicletest;
using namespace vehicletest::meshobjectstests;

TEST_F(VehicleMeshObjectsTest, TheBodyStandsAtTheVehicleAndEachBogeyHangsFromItsPoint)
{
    MOVehicle* wagon = Add(kMeshWagon, 300.0f);
    ASSERT_TRUE(wagon);
    ASSERT_EQ(wagon->GetBogeys().size(), 2u);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    ASSERT_EQ(objects.GetBogeyCount(), 2u);
    ASSERT_NE(Shown(*objects.GetBody(), 0), nullptr);
    EXPECT_EQ(Shown(*objects.GetBody(), 0)->mesh, "default");
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_NE(Shown(*objects.GetBogey(i), 0), nullptr) << i;
        EXPECT_EQ(Shown(*objects.GetBogey(i), 0)->mesh, "wheels");
        EXPECT_EQ(objects.GetBogey(i)->GetParent(), objects.GetBody());
    }

    // The body's renderable stands where the vehicle does; the bogeys 3 m
    // either side of it along the vehicle.
    const WorldCoordinate at = wagon->GetOwnPosition();
    const Zel::Vector3& body = objects.GetBody()->GetInstance(0)->renderable->GetWorldPosition();
    EXPECT_NEAR(body.x, at.x, 1e-3f);
    EXPECT_NEAR(body.y, at.y, 1e-3f);
    const Zel::Vector3 front = objects.GetBogey(0)->GetWorldPosition(), back = objects.GetBogey(1)->GetWorldPosition();
    const Zel::Vector3 expectFront = wagon->GetOwnOrientation().RotateVector(Zel::Vector3{0, 3, 0});
    EXPECT_NEAR(front.x - body.x, expectFront.x, 1e-3f);
    EXPECT_NEAR(front.y - body.y, expectFront.y, 1e-3f);
    EXPECT_NEAR(back.x - body.x, -expectFront.x, 1e-3f);
    EXPECT_NEAR(std::hypot(front.x - back.x, front.y - back.y), 6.0f, 1e-3f);

    // Moved along the track, the meshes follow it.
    wagon->SetTrackpos(Trackpos(&cel, straight, 500.0f, 1));
    objects.Place();
    const WorldCoordinate moved = wagon->GetOwnPosition();
    EXPECT_NEAR(objects.GetBody()->GetInstance(0)->renderable->GetWorldPosition().x, moved.x, 1e-3f);
    EXPECT_GT(std::fabs(moved.x - at.x), 150.0f);
}

// A vehicle the vegetation plug-in draws whole carries bit 39 from its spec,
// and its body collides with particles only when its asset asks; any other
// vehicle's body does.
TEST_F(VehicleMeshObjectsTest, ABodyTheVegetationPluginDrawsCollidesWithParticlesOnlyWhenAsked)
{
    struct AllowedPlugin
    {
        AllowedPlugin() { MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin}); }
        ~AllowedPlugin() { MeshTableSpecMixin::SetRenderPluginAllowList({}); }
    } allowed;
    struct Case
    {
        const char* what;
        KUID wagon;
        bool drawn;
        bool collisions;
    };
    const Case cases[] = {{"drawn as meshes", kMeshWagon, false, true},
                          {"drawn by the plug-in", kVegetationWagon, true, false},
                          {"drawn by the plug-in, colliding", kCollidingVegetationWagon, true, true}};
    float at = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOVehicle* wagon = Add(c.wagon, at += 100.0f);
        ASSERT_TRUE(wagon);
        EXPECT_EQ(wagon->HasFlagBit(MapKindBase::kBitPluginDrawn), c.drawn);
        VehicleMeshObjects objects(*wagon, meshes);
        ASSERT_NE(objects.GetBody(), nullptr);
        const MeshObjectSpecMixin& body = *objects.GetBody()->GetMeshSpec();
        EXPECT_EQ(body.GetRenderPluginKUID(0) == MapKindBase::kThinningPlugin, c.drawn);
        EXPECT_EQ(body.HasParticleCollisions(), c.collisions);
    }
}

// A vehicle without a mesh table is drawn from its own default mesh, its
// file stem's body, or from the meshes of the vehicle its alias names (their
// files that asset's); the bogeys hang from the points of either body.
TEST_F(VehicleMeshObjectsTest, AVehicleWithoutAMeshTableIsDrawnFromItsBodyMeshOrItsAliassMeshes)
{
    struct Case
    {
        const char* what;
        KUID wagon;
        std::vector<std::string> meshes;
        KUID files;
    };
    const Case cases[] = {{"its own body", kOldWagon, {"default"}, kOldWagon},
                          {"its alias's", kAliasedWagon, {"default", "bell"}, kMeshWagon}};
    float at = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MOVehicle* wagon = Add(c.wagon, at += 100.0f);
        ASSERT_TRUE(wagon);
        VehicleMeshObjects objects(*wagon, meshes);
        ASSERT_NE(objects.GetBody(), nullptr);
        const MeshObjectSpecMixin& body = *objects.GetBody()->GetMeshSpec();
        ASSERT_EQ(body.GetMeshCount(), c.meshes.size());
        for (uint32_t i = 0; i < body.GetMeshCount(); ++i) {
            EXPECT_STREQ(body.GetEntry(i)->name.TextOrEmpty(), c.meshes[i].c_str());
            EXPECT_EQ(body.GetMeshAssetKUID(i).contentId, c.files.contentId) << i;
        }
        ASSERT_NE(Shown(*objects.GetBody(), 0), nullptr);
        EXPECT_EQ(Shown(*objects.GetBody(), 0)->mesh, "default");
        EXPECT_EQ(objects.GetBogeyCount(), 2u) << "hung from the body's points";
    }
}

TEST_F(VehicleMeshObjectsTest, ABogeysWheelMeshTurnsAsTheVehicleRolls)
{
    MOVehicle* wagon = Add(kMeshWagon, 300.0f);
    ASSERT_TRUE(wagon);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_EQ(objects.GetBogeyCount(), 2u);
    oBogey& bogey = *wagon->GetBogeys().front();
    ASSERT_EQ(bogey.GetWheelFrames(), 9u);
    const PosingRenderer::Made* wheels = Shown(*objects.GetBogey(0), 0);
    ASSERT_NE(wheels, nullptr);

    // The mesh's one bone (the file's "b.wheel", as the level names it).
    ASSERT_TRUE(wheels->target->lod);
    ASSERT_EQ(wheels->target->lod->bones.size(), 1u);
    const std::string bone = wheels->target->lod->bones[0].name.TextOrEmpty();
    // The wheel's bone as posed after the wheels rolled for each time: the
    // frame the bogey shows is the pose the player gives its mesh.
    auto roll = [&](float seconds) {
        wagon->AnimateDrivingWheels(0.0f, 2.0f);
        for (oBogey* b : wagon->GetBogeys())
            b->AdvanceWheelAnimation(seconds);
        objects.Place();
        animations.Update(0.0f);
        return wheels->target->bones.at(bone);
    };
    // At 2 m/s the 8 frames of a turn go by as the wheel runs its round.
    const float frame = bogey.GetWheelAnimDistance() / 8.0f / 2.0f;
    const Zel::Matrix4 rolled = roll(2.0f * frame); // two frames on
    EXPECT_NEAR(bogey.GetWheelFrame(), 2.0f, 1e-3f);
    EXPECT_NEAR(objects.GetBogey(0)->GetMeshAnimationFrame(0), 2.0f, 1e-3f);
    const Zel::Matrix4 further = roll(4.0f * frame); // four more
    EXPECT_NEAR(bogey.GetWheelFrame(), 6.0f, 1e-3f);
    float moved = 0.0f;
    for (int k = 0; k < 16; ++k)
        moved = std::max(moved, std::fabs(further.m[k] - rolled.m[k]));
    EXPECT_GT(moved, 1e-3f) << "the wheel's pose changed as it rolled";
    // Standing, the pose stays.
    const Zel::Matrix4 standing = roll(0.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(standing.m[k], further.m[k]) << k;
    // Four frames more go round the animation's 8 to frame 2 again, and its pose.
    const Zel::Matrix4 round = roll(4.0f * frame);
    EXPECT_NEAR(bogey.GetWheelFrame(), 2.0f, 1e-3f);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(round.m[k], rolled.m[k], 1e-4f) << k;
}

// The body's "bell" mesh swings while the vehicle's bell rings: its
// animation loops on as the world's players run, and holds its frame once
// the bell falls silent; it starts again with the next ringing.
TEST_F(VehicleMeshObjectsTest, TheBellMeshSwingsWhileTheBellRingsAndHoldsWhenItStops)
{
    MOVehicle* wagon = Add(kMeshWagon, 300.0f);
    ASSERT_TRUE(wagon);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    MeshObject& body = *objects.GetBody();
    const uint32_t bell = 1;
    ASSERT_NE(Shown(body, bell), nullptr);
    ASSERT_EQ(Shown(body, bell)->mesh, "bell");
    TrainVehicle& car = *wagon;
    const auto run = [&](float seconds) {
        for (int i = 0; i < 4; ++i) {
            objects.Place();
            animations.Update(seconds / 4.0f);
        }
        return body.GetMeshAnimationFrame(bell);
    };
    const float silent = run(0.2f);
    EXPECT_FLOAT_EQ(run(0.2f), silent) << "still while silent";
    car.SetBellRinging(true);
    ASSERT_TRUE(wagon->IsBellRinging());
    const float first = run(0.1f);
    const float second = run(0.1f);
    EXPECT_NE(first, silent) << "swinging";
    EXPECT_NE(second, first) << "on and on";
    car.SetBellRinging(false);
    const float held = run(0.1f);
    EXPECT_FLOAT_EQ(run(0.2f), held) << "held where it stopped";
    car.SetBellRinging(true);
    EXPECT_NE(run(0.1f), held) << "swinging again";
}

// A product whose mesh table has two variants, "small" shown at first.
std::unique_ptr<ProductAssetSpec> MakeCrate()
{
    const char* text = "kind \"product\"\nholvar-build 3.5\nusername \"Crate\"\n"
                       "mesh-table {\nsmall {\nmesh \"crate.im\"\nauto-create 1\n}\nlarge {\nmesh \"crate.im\"\n}\n}\n";
    TagContainer config = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text));
    config.LoadFromStream(in, false);
    auto crate = std::make_unique<ProductAssetSpec>(KUID(400, 942, 0), nullptr, config);
    crate->Init();
    return crate;
}

bool MeshShown(const MeshObject& object, const char* mesh)
{
    const MeshInstance* m = object.GetInstance(object.GetMeshSpec()->FindMeshIndex(Zel::PString(mesh)));
    return m && m->Has(MeshInstance::kShown);
}

// A queue's units stand on its owner's points as mesh objects of their
// product's mesh table: with the wagon body's two bogey points, a queue of
// 4 shows one crate for 2 units and two for 4, each on its point in its
// first variant (an instance unit's variant byte picks another); emptied,
// they fade out and stay for the next load; removed, they leave their points.
TEST_F(VehicleMeshObjectsTest, AQueuesUnitsHangFromItsOwnersPointsAsMeshObjectsOfTheirProduct)
{
    MOVehicle* wagon = Add(kMeshWagon, 300.0f);
    ASSERT_TRUE(wagon);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    MeshObject& body = *objects.GetBody();
    std::unique_ptr<ProductAssetSpec> crate = MakeCrate();
    GSOProductQueueSpec spec;
    spec.Init(TagContainer::MakeNew(), "load");
    spec.size = 4;
    spec.attachmentPoints = {"a.bog0", "a.bog1"};
    MeshQueueVisualHost host(body, "meshed wagon");
    GSOProductQueue queue;
    queue.Init(spec, nullptr);
    queue.SetVisualHost(&host);
    queue.LinkAttachments();
    W2AttachmentPoint* front = body.FindAttachmentPoint(Zel::PString("a.bog0"));
    W2AttachmentPoint* rear = body.FindAttachmentPoint(Zel::PString("a.bog1"));
    ASSERT_TRUE(front && rear);

    ASSERT_EQ(queue.AddProduct(SpecReference(crate.get()), 2, nullptr, true), 2u);
    ASSERT_EQ(host.CountVisuals(), 1u);
    MeshObject* first = host.MeshOf(queue.GetVisual(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), front);
    EXPECT_EQ(first->GetWorld(), &meshes);
    EXPECT_TRUE(MeshShown(*first, "small"));
    EXPECT_FALSE(MeshShown(*first, "large"));
    EXPECT_EQ(host.GetVisualSpec(queue.GetVisual(0)), crate.get());

    ASSERT_EQ(queue.AddProduct(SpecReference(crate.get()), 2, nullptr, true), 2u);
    ASSERT_EQ(host.CountVisuals(), 2u);
    MeshObject* second = host.MeshOf(queue.GetVisual(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetParent(), rear);
    EXPECT_EQ(host.MeshOf(queue.GetVisual(0)), first) << "kept";
    EXPECT_EQ(front->GetChildren().size(), 1u);

    ASSERT_EQ(queue.DestroyMatching(nullptr, 4), 4u);
    EXPECT_EQ(queue.GetShownVisualCount(), 0u);
    EXPECT_EQ(host.CountVisuals(), 2u) << "faded, not made again";

    queue.RemoveAllVisuals();
    EXPECT_EQ(host.CountVisuals(), 0u);
    EXPECT_TRUE(front->GetChildren().empty());
    EXPECT_TRUE(rear->GetChildren().empty());
}

// A goods wagon's queue shows its loads on the body it is lent: as the
// body is made the world hands the queue a visual host on it, so two units
// loaded stand as a crate on the body's front bogey point and four as two;
// the body going takes the loads and the host with it. A vehicle that goes
// before its body takes its queue's host with it.
TEST_F(VehicleMeshObjectsTest, AGoodsWagonsLoadsShowOnItsBodyWhileItHasOne)
{
    std::unique_ptr<ProductAssetSpec> crate = MakeCrate();
    MOVehicle* wagon = Add(kMeshGoodsWagon, 300.0f);
    ASSERT_TRUE(wagon);
    ASSERT_EQ(wagon->CountQueues(), 1u);
    auto* queue = dynamic_cast<GSOProductQueue*>(wagon->GetQueue(0));
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(world->GetQueueVisualHost(*queue), nullptr) << "no body yet";
    {
        VehicleMeshObjects objects(*wagon, meshes);
        ASSERT_NE(objects.GetBody(), nullptr);
        MeshQueueVisualHost* host = world->GetQueueVisualHost(*queue);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(&host->GetOwner(), objects.GetBody());
        EXPECT_TRUE(queue->AreAttachmentsLinked());
        W2AttachmentPoint* front = objects.GetBody()->FindAttachmentPoint(Zel::PString("a.bog0"));
        W2AttachmentPoint* rear = objects.GetBody()->FindAttachmentPoint(Zel::PString("a.bog1"));
        ASSERT_TRUE(front && rear);
        const size_t frontChildren = front->GetChildren().size();

        ASSERT_EQ(queue->AddProduct(SpecReference(crate.get()), 2, nullptr, true), 2u);
        ASSERT_EQ(host->CountVisuals(), 1u);
        MeshObject* first = host->MeshOf(queue->GetVisual(0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetParent(), front);
        EXPECT_TRUE(MeshShown(*first, "small"));
        ASSERT_EQ(queue->AddProduct(SpecReference(crate.get()), 2, nullptr, true), 2u);
        EXPECT_EQ(host->CountVisuals(), 2u);
        EXPECT_EQ(front->GetChildren().size(), frontChildren + 1);
    }
    EXPECT_EQ(world->GetQueueVisualHost(*queue), nullptr) << "gone with the body";
    EXPECT_EQ(queue->GetCount(), 4) << "the load stays in the queue";

    // The vehicle goes first (the drive deletes its vehicles before their bodies).
    auto objects = std::make_unique<VehicleMeshObjects>(*wagon, meshes);
    ASSERT_NE(world->GetQueueVisualHost(*queue), nullptr);
    EXPECT_EQ(world->GetQueueVisualHost(*queue)->CountVisuals(), 2u) << "its load shown at once";
    // Its queue's host goes with it: the body going later finds none left
    // on it (a host kept would reach the freed queue).
    vehicles.clear();
    objects.reset();
}

// The body shows the vehicle's running number on its "default" mesh: each
// of the six digit slots takes the glyph of its digit of the number's last
// six characters, the others the shared blank texture (none installed
// here: left as they are); a new number redraws the slots once.
TEST_F(VehicleMeshObjectsTest, TheRunningNumbersDigitsAreDrawnOnTheDefaultMesh)
{
    MOVehicle* wagon = Add(kLitWagon, 300.0f);
    ASSERT_TRUE(wagon);
    ASSERT_EQ(wagon->Spec().GetFontCount(), 1u);
    wagon->SetRunningNumberText("12A45", false);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    const auto glyph = [&](uint32_t digit) -> const void* { return &wagon->Spec().GetGlyph(0, digit); };
    const auto drawn = [&] {
        std::map<std::string, const void*> slots;
        for (const PosingRenderer::Replaced& r : renderer.replaced) {
            EXPECT_EQ(r.mesh, "default") << r.slot;
            slots[r.slot] = r.texture;
        }
        return slots;
    };
    const std::map<std::string, const void*> first = drawn();
    const std::map<std::string, const void*> expected = {{"digit_2.texture", glyph(1)},
                                                         {"digit_3.texture", glyph(2)},
                                                         {"digit_5.texture", glyph(4)},
                                                         {"digit_6.texture", glyph(5)}};
    EXPECT_EQ(first, expected) << "positions 1 and 4 blank";
    EXPECT_EQ(renderer.replaced.size(), 4u);

    renderer.replaced.clear();
    objects.Place();
    EXPECT_TRUE(renderer.replaced.empty()) << "drawn once per number";
    wagon->SetRunningNumberText("1234567", false);
    objects.Place();
    EXPECT_EQ(drawn().at("digit_1.texture"), glyph(2)) << "the last six characters";
    EXPECT_EQ(drawn().at("digit_6.texture"), glyph(7));
    EXPECT_EQ(renderer.replaced.size(), 6u);
}

// The night meshes follow the lights: "default-night" while the headlight
// is on at night, the forward one while it lights the front end, the
// backward one the back end; the tail lights' and the classification
// signal's corona effects burn by their rules (a corona that does not burn
// has no texture).
TEST_F(VehicleMeshObjectsTest, NightMeshesTailLightsAndClassificationSignalsFollowTheLights)
{
    MOVehicle* wagon = Add(kLitWagon, 300.0f);
    ASSERT_TRUE(wagon);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    MeshObject& body = *objects.GetBody();
    const auto shown = [&](uint32_t mesh) { return body.GetInstance(mesh)->Has(MeshInstance::kShown); };
    const auto burning = [&](uint32_t corona) { return !body.GetCorona(corona)->texture.IsNull(); };
    // default, then the three night meshes.
    ASSERT_EQ(body.GetMeshCount(), 4u);
    EXPECT_FALSE(shown(1)) << "made dark";
    EXPECT_FALSE(shown(2));
    EXPECT_FALSE(shown(3));
    EXPECT_FALSE(burning(0)) << "tail lights off";
    EXPECT_FALSE(burning(1));
    EXPECT_FALSE(burning(2)) << "no signal at noon";

    struct Case
    {
        bool on;
        bool reversed;
        float night;
        bool nightMesh, forward, backward;
    };
    const Case cases[] = {
        {true, false, 1.0f, true, true, false},
        {true, true, 1.0f, true, false, true},
        {true, false, 0.0f, false, true, false},
        {false, false, 1.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << ", reversed " << c.reversed << ", night " << c.night);
        wagon->SetReversedInTrain(c.reversed);
        wagon->SetHeadlightOn(c.on);
        world->nightLevel = c.night;
        wagon->UpdateLights();
        objects.Place();
        EXPECT_EQ(shown(1), c.nightMesh);
        EXPECT_EQ(shown(2), c.forward);
        EXPECT_EQ(shown(3), c.backward);
    }

    // A front-end tail light burns while the vehicle stands reversed, a
    // back-end one while it stands the normal way.
    wagon->SetReversedInTrain(false);
    wagon->SetTailLights(true);
    objects.Place();
    EXPECT_FALSE(burning(0));
    EXPECT_TRUE(burning(1));
    wagon->SetReversedInTrain(true);
    wagon->UpdateTailLights();
    objects.Place();
    EXPECT_TRUE(burning(0));
    EXPECT_FALSE(burning(1));
    wagon->SetTailLights(false);
    objects.Place();
    EXPECT_FALSE(burning(0));

    // The "extra" signal from 20:00 to 06:00 (time of day 0 is noon).
    struct Hour
    {
        uint8_t type;
        double hour;
        bool lit;
    };
    const Hour hours[] = {{1, 23.0, true}, {1, 5.0, true}, {1, 12.0, false}, {0, 23.0, false}, {2, 5.0, false}};
    for (const Hour& h : hours) {
        SCOPED_TRACE(testing::Message() << "type " << int(h.type) << " at " << h.hour);
        wagon->UpdateClassificationLights(h.type, (h.hour - 12.0) / 24.0);
        objects.Place();
        EXPECT_EQ(burning(2), h.lit);
    }
    // The train sets its type for its vehicles; at its world's noon nothing shows.
    wagon->UpdateClassificationLights(1, 11.0 / 24.0);
    objects.Place();
    ASSERT_TRUE(burning(2));
    wagon->GetTrain()->SetClassificationSignal(1);
    wagon->GetTrain()->UpdateClassificationLights();
    objects.Place();
    EXPECT_FALSE(burning(2));
}

// The train's interior-light call reaches a vehicle with an interior light
// (made with it on) and changes nothing on one without.
TEST_F(VehicleMeshObjectsTest, TheTrainsInteriorLightCallReachesAVehicleWithAnInteriorLight)
{
    MOVehicle* lit = Add(kLitWagon, 300.0f);
    MOVehicle* plain = Add(kMeshWagon, 400.0f);
    ASSERT_TRUE(lit && plain);
    EXPECT_TRUE(lit->IsInteriorLightOn()) << "made with its light on";
    EXPECT_FALSE(plain->IsInteriorLightOn());
    for (const bool on : {false, true, false}) {
        for (MOVehicle* v : {lit, plain})
            static_cast<TrainVehicle&>(*v).SetInteriorLight(on);
        EXPECT_EQ(lit->IsInteriorLightOn(), on);
        EXPECT_FALSE(plain->IsInteriorLightOn()) << "it has none";
    }
}

// The train's pantograph setting reaches its vehicles each step: bit 0
// raises the front pantograph, bit 1 the rear; each hangs from its point
// and runs its arm's animation to its last frame going up and back to its
// first coming down.
TEST_F(VehicleMeshObjectsTest, ThePantographsRiseAndFallWithTheTrainsSetting)
{
    MOVehicle* wagon = Add(kPantographWagon, 300.0f);
    MOVehicle* plain = Add(kMeshWagon, 400.0f);
    ASSERT_TRUE(wagon && plain);
    EXPECT_TRUE(wagon->HasPantographs());
    EXPECT_FALSE(plain->HasPantographs());
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_EQ(objects.GetPantographCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(objects.GetPantograph(i)->GetParent(), objects.GetBody()) << i;
        EXPECT_NEAR(objects.GetPantograph(i)->GetLocalPosition().z, 4.0f, 1e-5f);
    }
    EXPECT_NEAR(objects.GetPantograph(0)->GetLocalPosition().y, 2.0f, 1e-5f);
    MeshObject& front = *objects.GetPantograph(0);
    MeshObject& rear = *objects.GetPantograph(1);
    TrainControls& train = *wagon->GetTrain();
    const auto run = [&](int32_t state) {
        train.SetPantographState(state);
        train.Update(0.01f);
        // The world's timed moves carry each arm to its frame.
        for (int i = 0; i < 20; ++i) {
            objects.Place();
            cull.UpdateTime(0.1f);
            animations.Update(0.1f);
        }
        return std::make_pair(front.GetMeshAnimationFrame(0), rear.GetMeshAnimationFrame(0));
    };
    const auto down = run(0);
    EXPECT_FLOAT_EQ(down.first, 0.0f);
    EXPECT_FLOAT_EQ(down.second, 0.0f);
    const auto frontUp = run(1);
    EXPECT_TRUE(wagon->IsPantographUp(0));
    EXPECT_FALSE(wagon->IsPantographUp(1));
    EXPECT_FLOAT_EQ(frontUp.first, 8.0f) << "the last of its 9 frames";
    EXPECT_FLOAT_EQ(frontUp.second, 0.0f);
    const auto both = run(3);
    EXPECT_FLOAT_EQ(both.first, 8.0f);
    EXPECT_FLOAT_EQ(both.second, 8.0f);
    const auto rearUp = run(2);
    EXPECT_FLOAT_EQ(rearUp.first, 0.0f) << "lowered again";
    EXPECT_FLOAT_EQ(rearUp.second, 8.0f);
}

// The first two bogeys stand at the pivots cached with the spec; a third
// learns its pivot from its point on the body as the meshes are made, and
// stands there at once. Each made bogey starts its rolling sound afresh on
// its meshes, and keeps where its pivot last stood.
TEST_F(VehicleMeshObjectsTest, ABogeyPastTheSecondTakesItsPivotFromItsPointWhenTheMeshesAreMade)
{
    const uint32_t c = cel.NewTrackVertex(At(0, 50)), d = cel.NewTrackVertex(At(1000, 50));
    const uint32_t sounding = Lay(cel, c, d);
    cel.GetTrackStretch(sounding)->SetTrackAsset(kSoundingTrack);
    vehicles.push_back(MakeVehicle(*world, kThreeBogeyWagon, Trackpos(&cel, sounding, 300.0f, 1), "three"));
    MOVehicle* wagon = vehicles.back().get();
    ASSERT_TRUE(wagon);
    const std::vector<oBogey*>& bogeys = wagon->GetBogeys();
    ASSERT_EQ(bogeys.size(), 3u);
    EXPECT_FLOAT_EQ(bogeys[0]->GetPivotOffset(), 3.0f);
    EXPECT_FLOAT_EQ(bogeys[1]->GetPivotOffset(), -3.0f);
    EXPECT_FLOAT_EQ(bogeys[2]->GetPivotOffset(), 0.0f) << "unknown until the meshes are made";
    RecordingSounds& s = world->soundLog;
    s.setups.clear();
    for (oBogey* bogey : bogeys)
        bogey->Update();
    const size_t before = s.setups.size();
    EXPECT_EQ(s.liveRamps[0], 3);

    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_EQ(objects.GetBogeyCount(), 3u);
    EXPECT_FLOAT_EQ(bogeys[0]->GetPivotOffset(), 3.0f) << "the cached pivots stay";
    EXPECT_FLOAT_EQ(bogeys[1]->GetPivotOffset(), -3.0f);
    EXPECT_FLOAT_EQ(bogeys[2]->GetPivotOffset(), -0.5f) << "-y of its point";
    std::vector<std::string> restarted;
    for (size_t i = before; i < s.setups.size(); ++i)
        if (s.setups[i].index == 0)
            restarted.push_back(s.setups[i].point);
    EXPECT_EQ(restarted, (std::vector<std::string>{"a.bog0", "a.bog1", "a.bog2"})) << "each afresh on its meshes";
    EXPECT_EQ(s.liveRamps[0], 3);

    // Placed at once, from the point on.
    const Zel::Vector3 third = objects.GetBogey(2)->GetWorldPosition(), front = objects.GetBogey(0)->GetWorldPosition();
    EXPECT_NEAR(std::hypot(front.x - third.x, front.y - third.y), 2.5f, 1e-3f);

    // Rolling, its last position is its pivot's place on the track;
    // standing still, and derailed (off the track), it keeps it.
    const auto lastOff = [&](float along) {
        Trackpos pivot = wagon->MOTrackside::GetTrackpos();
        pivot.Advance(along);
        const WorldCoordinate::Vector off = bogeys[2]->GetLastPosition().Difference(pivot.GetSplineCoordinate());
        return std::hypot(off.x, off.y, off.z);
    };
    wagon->SetVelocity(5.0f);
    wagon->UpdateAfterPhysics();
    ASSERT_GT(wagon->GetSpeedValue(), 1.0f);
    wagon->SetTrackpos(Trackpos(&cel, sounding, 320.0f, 1));
    bogeys[2]->Update();
    EXPECT_LT(lastOff(-0.5f), 1e-3f);
    wagon->SetVelocity(0.0f);
    wagon->UpdateAfterPhysics();
    ASSERT_EQ(wagon->GetSpeedValue(), 0.0f);
    wagon->SetTrackpos(Trackpos(&cel, sounding, 340.0f, 1));
    bogeys[2]->Update();
    EXPECT_NEAR(lastOff(-0.5f), 20.0f, 1e-2f) << "kept while standing";
    wagon->SetTrackpos(Trackpos(&cel, sounding, 320.0f, 1));
    ASSERT_TRUE(wagon->Derail(true, true));
    bogeys[2]->Update();
    Trackpos at(&cel, sounding, 319.5f, 1);
    const WorldCoordinate::Vector off = bogeys[2]->GetLastPosition().Difference(at.GetSplineCoordinate());
    EXPECT_LT(std::hypot(off.x, off.y, off.z), 1e-3f) << "kept derailed";
}

// A derailed vehicle reads its body mesh back: placed by the vehicle's
// meshes every frame, it rests where its free body came to rest; moved by
// something else, the vehicle takes the body's new place and falls from
// there onto the ground again.
TEST_F(VehicleMeshObjectsTest, ADerailedVehicleTakesThePlaceOfItsBodyMeshMovedBySomethingElse)
{
    vx::Transform pose;
    pose.p = vx::Vec3{500.0f, 0.0f, -3.0f};
    vx::RigidActor slab(vx::RigidActor::Kind::kStatic, pose);
    ASSERT_NE(slab.CreateShape(vx::Geometry::Box(vx::Vec3{600.0f, 100.0f, 1.0f}),
                               vx::Ref<vx::Material>::Adopt(new vx::Material(0.5f, 0.5f, 0.0f)),
                               vx::kSimulationShape | vx::kSceneQueryShape),
              nullptr);
    world->ground = {&slab};
    MOVehicle* wagon = Add(kMeshWagon, 300.0f);
    ASSERT_TRUE(wagon);
    VehicleMeshObjects objects(*wagon, meshes);
    ASSERT_NE(objects.GetBody(), nullptr);
    ASSERT_EQ(wagon->GetScriptMeshObject(), objects.GetBody());
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            world->RunTimeUpdates(0.02f);
            objects.Place();
        }
    };
    ASSERT_TRUE(wagon->Derail(true, true));
    frames(200);
    ASSERT_NE(wagon->GetFreeBody(), nullptr);
    ASSERT_TRUE(wagon->GetFreeBody()->IsResting());
    const WorldCoordinate rest = wagon->GetPosition();
    EXPECT_NEAR(rest.z, -2.0f, 0.02f) << "fallen onto the ground";
    frames(50);
    const WorldCoordinate::Vector still = wagon->GetPosition().Difference(rest);
    EXPECT_LT(std::hypot(still.x, still.y, still.z), 1e-4f) << "its own placing is no move";
    // The mesh world's render origin moves a cell on (the body's render
    // place with it, before the meshes place it again): still no move.
    meshes.renderOriginX = 1;
    const Zel::Vector3 put = objects.GetBody()->GetWorldPosition();
    objects.GetBody()->SetLocalTransform(Zel::Vector3{put.x - WorldCoordinate::kCellSize, put.y, put.z},
                                         wagon->GetOwnOrientation());
    frames(5);
    const WorldCoordinate::Vector shifted = wagon->GetPosition().Difference(rest);
    EXPECT_LT(std::hypot(shifted.x, shifted.y, shifted.z), 1e-3f) << "the render origin's move is no move";

    // Lifted 3 m and moved 4 m aside by something else.
    const Zel::Vector3 was = objects.GetBody()->GetWorldPosition();
    objects.GetBody()->SetLocalTransform(Zel::Vector3{was.x, was.y + 4.0f, was.z + 3.0f}, wagon->GetOwnOrientation());
    world->RunTimeUpdates(0.02f);
    const WorldCoordinate::Vector taken = wagon->GetPosition().Difference(rest);
    EXPECT_NEAR(taken.y, 4.0f, 1e-3f) << "the placement took the body's place";
    EXPECT_GT(taken.z, 2.5f) << "falling from where it was put";
    ASSERT_FALSE(wagon->GetFreeBody()->IsResting());
    objects.Place();
    frames(200);
    ASSERT_TRUE(wagon->GetFreeBody()->IsResting());
    const WorldCoordinate::Vector again = wagon->GetPosition().Difference(rest);
    EXPECT_NEAR(again.x, 0.0f, 1e-3f);
    EXPECT_NEAR(again.y, 4.0f, 1e-3f);
    EXPECT_NEAR(again.z, 0.0f, 0.02f) << "back on the ground";
    world->ground.clear();
}

// A bogey's rolling sound lives with its meshes: it stops as they go, stays
// silent while they are gone (onto a stretch of another sound too) and
// starts again when they are made anew.
TEST_F(VehicleMeshObjectsTest, ABogeysRollingSoundStopsWhenItsMeshesGoAndStartsWithNewOnes)
{
    const uint32_t c = cel.NewTrackVertex(At(0, 50)), d = cel.NewTrackVertex(At(1000, 50)),
                   e = cel.NewTrackVertex(At(2000, 50));
    const uint32_t sounding = Lay(cel, c, d), also = Lay(cel, d, e);
    cel.GetTrackStretch(sounding)->SetTrackAsset(kSoundingTrack);
    cel.GetTrackStretch(also)->SetTrackAsset(kSoundingTrack);
    vehicles.push_back(MakeVehicle(*world, kThreeBogeyWagon, Trackpos(&cel, sounding, 300.0f, 1), "three"));
    MOVehicle* wagon = vehicles.back().get();
    ASSERT_TRUE(wagon);
    const std::vector<oBogey*>& bogeys = wagon->GetBogeys();
    RecordingSounds& s = world->soundLog;
    const auto sounding3 = [&] {
        int n = 0;
        for (const oBogey* bogey : bogeys)
            n += bogey->HasRollingSound() ? 1 : 0;
        return n;
    };
    auto objects = std::make_unique<VehicleMeshObjects>(*wagon, meshes);
    ASSERT_EQ(objects->GetBogeyCount(), 3u);
    EXPECT_EQ(sounding3(), 3);
    EXPECT_EQ(s.liveRamps[0], 3);

    objects.reset();
    EXPECT_EQ(sounding3(), 0) << "stopped with the meshes";
    EXPECT_EQ(s.liveRamps[0], 0);
    for (oBogey* bogey : bogeys)
        EXPECT_TRUE(bogey->AreMeshesDestroyed());
    // Updated, and onto another stretch that sounds: still silent.
    wagon->SetTrackpos(Trackpos(&cel, also, 300.0f, 1));
    for (oBogey* bogey : bogeys)
        bogey->Update();
    EXPECT_EQ(s.liveRamps[0], 0) << "no sound without meshes";

    objects = std::make_unique<VehicleMeshObjects>(*wagon, meshes);
    EXPECT_EQ(sounding3(), 3) << "started on the new meshes";
    EXPECT_EQ(s.liveRamps[0], 3);
    for (oBogey* bogey : bogeys)
        EXPECT_FALSE(bogey->AreMeshesDestroyed());
    objects.reset();
}

namespace vehicletest::meshobjectstests {

// The core classes a bogey and a wagon fall back on: a bogey's Init counts
// itself; the vehicle's class is no mesh object's.
using Source = vosktest::ScriptLibraries::Source;

std::vector<Source> BogeySources()
{
    return {
        {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native int GetId();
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
        {"meshobject.gs", "include \"holvargameobject.gs\"\ngame class MeshObject isclass HolvarGameObject {};\n"},
        {"bogey.gs", R"(
include "meshobject.gs"
game class Bogey isclass MeshObject {
  public int inits;
  public void Init(Asset asset) { inherited(asset); inits = inits + 1; }
  public int Inits() { return inits; }
};
)"},
        {"vehicle.gs", "include \"holvargameobject.gs\"\ngame class Vehicle isclass HolvarGameObject {};\n"},
    };
}

// Those compiled into a folder of their own that the machine loads while
// this lives; every compile message and runtime error fails the test.
struct BogeyScripts : vosktest::ScriptLibraries
{
    BogeyScripts()
        : ScriptLibraries("vosk-bogey-scripts", BogeySources(), {},
                          {"gs", "asset", "holvargameobject", "meshobject", "bogey", "vehicle"})
    {
    }
};

// A context whose script assets are Asset objects.
class BogeyAssetContext final : public HolvarScriptContext
{
public:
    uint64_t GetScriptAsset(const KUID&) override
    {
        GSRuntime::GSClass* cls = BogeyScripts::Find("asset.gsl", "Asset");
        auto* asset = new GSRuntime::GSObject();
        if (!cls || !asset->SetScriptClass(cls, this)) {
            delete asset;
            return 0;
        }
        return asset->instance;
    }
};

// The wagon and its bogey as a new process meets them: their specs made
// afresh, so the bogey's class resolves against the libraries alive now.
void ForgetMeshedWagon()
{
    vosktest::SpecAssetDatabase::ForgetAsset(kMeshBogey);
    vosktest::SpecAssetDatabase::ForgetAsset(kMeshWagon);
    PutTraincarData(kMeshWagon);
    KOBInvalidateSpecResolution();
}

} // namespace vehicletest::meshobjectstests

// In a world with scripts each bogey's mesh object is a script object of its
// own: queued as its meshes are made and started at the delayed
// initialisation with its bogey asset's class ("Bogey", a MeshObject), its
// Init run once; the body runs none (the vehicle is its script object).
TEST_F(VehicleMeshObjectsTest, EachBogeyRunsItsBogeyClassAtTheWorldsDelayedInitialisation)
{
    BogeyScripts scripts;
    ForgetMeshedWagon();
    {
        BogeyAssetContext context;
        meshes.scripts = &context;
        MOVehicle* wagon = Add(kMeshWagon, 300.0f);
        ASSERT_TRUE(wagon);
        auto objects = std::make_unique<VehicleMeshObjects>(*wagon, meshes);
        ASSERT_EQ(objects->GetBogeyCount(), 2u);
        EXPECT_EQ(objects->GetBody()->GetScript(), nullptr) << "the vehicle is the body's script object";
        EXPECT_EQ(context.GetPendingCount(), 2u) << "queued, not started";
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_NE(objects->GetBogey(i)->GetScript(), nullptr) << i;
            EXPECT_EQ(objects->GetBogey(i)->GetScript()->instance, 0u) << i;
        }
        context.InitAll();
        for (size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            MeshObjectScript* script = objects->GetBogey(i)->GetScript();
            ASSERT_NE(script->instance, 0u);
            EXPECT_FALSE(script->HasFailed());
            EXPECT_TRUE(script->IsAttached()) << "routed";
            ASSERT_NE(script->ScriptClass(), nullptr);
            EXPECT_EQ(script->ScriptClass(), BogeyScripts::Find("bogey.gsl", "Bogey"));
            EXPECT_EQ(script->GetAssetKUID(), kMeshBogey);
            int32_t inits = -1;
            EXPECT_TRUE(GSRuntime::GSCallScriptFunction(script->ScriptClass(), script->Header(), &context,
                                                        "$int@Bogey::Inits()", &inits));
            EXPECT_EQ(inits, 1);
        }
        objects.reset();
        vehicles.clear();
        EXPECT_EQ(context.GetPendingCount(), 0u);
        meshes.scripts = nullptr;
    }
    // Later tests meet specs resolved against no libraries of this test's.
    ForgetMeshedWagon();
}
