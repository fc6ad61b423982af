// Every kind's object in a world that shows meshes: its spec is a mesh spec
// with the asset's mesh table, and the object embeds a mesh object of it as
// a leaf of the world's spatial hierarchy, placed at the object and turned by
// its heading (along the track for an object on it), following the object
// and leaving with it; a lever shows the one mesh of its direction.

#include "MapKindsTestSupport.h"

#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "context/GSContext.h"
#include "router/GSRouter.h"
#include "PostedJobSupport.h"
#include "index/AssetIndex.h"
#include "junctions/MOJunction.h"
#include "LogContextCapture.h"
#include "scenery/MOBuildable.h"
#include "scenery/MOCrossing.h"
#include "scenery/MOTurntable.h"
#include "items/WorldList.h"
#include "overlays/JunctionOverlayManager.h"
#include "overlays/LabelOverlay.h"
#include "spatial/SpatialManager.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldState.h"
#include "trackside/MOTrackside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace kindstest;

namespace {

const char* const kTable = "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n"
                           "  reverse\n  {\n  }\n}\n";

struct MeshWorld
{
    MeshWorld() { AssetIndex::Global().StartEmptySettings(); }
    std::unique_ptr<W2WorldState> state =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("KindMeshTest"));
    MeshObjectWorld meshes;
};

// The direction an object's mesh object turns the x axis to.
Zel::Vector3 East(const MeshObject& mesh)
{
    return mesh.GetLocalOrientation().RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
}

} // namespace

TEST(KindMeshObjects, EveryKindEmbedsAMeshObjectLeafAtItsPlacementThatFollowsItAndLeavesWithIt)
{
    const char* const configs[] = {"kind \"scenery\"\ntrackside 3\n", "kind \"mosignal\"\n", "kind \"mojunction\"\n",
                                 "kind \"mocrossing\"\n",          "kind \"turntable\"\n", "kind \"buildable\"\n",
                                 "kind \"industry\"\n",            "kind \"fixedtrack\"\n"};
    WorldCel cel;
    TestKindWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    for (const char* kind : configs) {
        SCOPED_TRACE(kind);
        const SpecReference spec = specs.Make(std::string(kind) + kTable);
        const MeshObjectSpecMixin* meshes = MeshObjectSpecMixin::Of(spec);
        ASSERT_NE(meshes, nullptr) << "a mesh spec";
        EXPECT_EQ(meshes->GetMeshCount(), 2u);
        ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
            SpatialManager& spatial = *w.state->GetSpatialManager();
            std::unique_ptr<MapKindBase> object(MapKindSpec::Of(spec)->ConstructObject(&kinds));
            ASSERT_NE(object, nullptr);
            object->StorePosition(At(100.0f, 200.0f, 5.0f));
            object->StoreAngles(0.5f, 0.0f);
            ASSERT_TRUE(object->EmbedMeshObject(w.meshes, spatial));
            EXPECT_FALSE(object->EmbedMeshObject(w.meshes, spatial)) << "one is embedded already";
            MeshObject* mesh = object->GetMeshObject();
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetOwner(), static_cast<MeshObjectOwner*>(object.get()));
            ASSERT_NE(object->GetSpatialNode(), nullptr);
            EXPECT_EQ(object->GetSpatialNode()->GetManager(), &spatial);
            EXPECT_FLOAT_EQ(mesh->GetLocalPosition().x, 100.0f);
            EXPECT_FLOAT_EQ(mesh->GetLocalPosition().y, 200.0f);
            EXPECT_FLOAT_EQ(mesh->GetLocalPosition().z, 5.0f);
            EXPECT_NEAR(East(*mesh).x, std::cos(0.5f), 1e-5f);
            EXPECT_NEAR(East(*mesh).y, std::sin(0.5f), 1e-5f);

            // Moved and turned, its mesh object follows.
            object->StorePosition(At(400.0f, 200.0f, 5.0f));
            object->StoreAngles(0.0f, 0.0f);
            object->OnPlacementChanged();
            EXPECT_FLOAT_EQ(mesh->GetLocalPosition().x, 400.0f);
            EXPECT_NEAR(East(*mesh).x, 1.0f, 1e-6f);

            spatial.ApplyPendingChanges();
            EXPECT_NE(spatial.GetFirstChild(), nullptr);
            object.reset();
            spatial.ApplyPendingChanges();
            EXPECT_EQ(spatial.GetFirstChild(), nullptr) << "the leaf leaves with the object";
        }));
    }
    // A kind's spec without a mesh table embeds nothing.
    const SpecReference bare = specs.Make("kind \"mosignal\"\nholvar-build 3.5\n");
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        std::unique_ptr<MapKindBase> object(MapKindSpec::Of(bare)->ConstructObject(&kinds));
        EXPECT_FALSE(object->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
        EXPECT_EQ(object->GetMeshObject(), nullptr);
    }));
    w.state.reset();
}

// On the track an object's meshes face along it, turned from there by its
// yaw, and follow it when it moves along; a lever's mesh object shows the
// mesh its junction's direction chooses and no other.
TEST(KindMeshObjects, OnTheTrackTheMeshesFaceAlongItAndALeverShowsOnlyItsChosenMesh)
{
    TwoStretchTrack track;
    TestKindWorld kinds(&track.cel);
    SpecMaker specs;
    MeshWorld w;
    const SpecReference signalSpec = specs.Make(std::string("kind \"mosignal\"\n") + kTable);
    const SpecReference leverSpec = specs.Make(std::string("kind \"mojunction\"\n") + kTable);
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        SpatialManager& spatial = *w.state->GetSpatialManager();
        std::unique_ptr<MOTrackside> signal(
            static_cast<MOTrackside*>(MapKindSpec::Of(signalSpec)->ConstructObject(&kinds)));
        signal->StoreAngles(0.25f, 0.0f);
        signal->SetTrackpos(Trackpos(&track.cel, track.first, 40.0f, 1));
        ASSERT_TRUE(signal->EmbedMeshObject(w.meshes, spatial));
        const MeshObject& mesh = *signal->GetMeshObject();
        // The first stretch runs along +x: heading -pi/2 from the y axis, then the yaw.
        const float heading = std::atan2(-1.0f, 0.0f) + 0.25f;
        EXPECT_NEAR(signal->GetMeshHeading(), heading, 1e-5f);
        EXPECT_NEAR(East(mesh).x, std::cos(heading), 1e-4f);
        EXPECT_NEAR(East(mesh).y, std::sin(heading), 1e-4f);
        EXPECT_NEAR(mesh.GetLocalPosition().x, signal->GetPosition().x, 1e-3f);
        EXPECT_NEAR(mesh.GetLocalPosition().y, signal->GetPosition().y, 1e-3f);
        // Moved along the track, the placement re-places the mesh object.
        signal->SetTrackpos(Trackpos(&track.cel, track.first, 70.0f, 1));
        EXPECT_NEAR(mesh.GetLocalPosition().x, signal->GetPosition().x, 1e-3f);
        EXPECT_GT(mesh.GetLocalPosition().x, 60.0f);

        std::unique_ptr<MOJunction> lever(
            static_cast<MOJunction*>(MapKindSpec::Of(leverSpec)->ConstructObject(&kinds)));
        lever->OnCreated();
        ASSERT_TRUE(lever->EmbedMeshObject(w.meshes, spatial));
        const MeshObject& levers = *lever->GetMeshObject();
        const uint32_t shown = uint32_t(lever->GetShownMesh());
        ASSERT_LT(shown, 2u);
        EXPECT_TRUE(levers.IsMeshWanted(shown));
        EXPECT_FALSE(levers.IsMeshWanted(1 - shown)) << "the other mesh is hidden";
        signal.reset();
        lever.reset();
    }));
    w.state.reset();
}

namespace {

class BuildingWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    bool HasAuthority() const override { return true; }
};

} // namespace

// A buildable's mesh object shows the mesh of its build stage and none of the
// other stages' (a mesh that is no stage is left as it is): the outline
// before the build, a building stage on the way, the finished mesh at the end.
TEST(KindMeshObjects, ABuildablesMeshObjectShowsTheMeshOfItsStageAndNoOtherStage)
{
    // Stages: potential (mesh 0), building-0 (2), building-1 (3), default (1);
    // "sign" (4) is no stage and always shown.
    const char* const kHouse = "kind \"buildable\"\nholvar-build 3.5\n"
                               "mesh-table {\npotential {\n}\ndefault {\n}\nbuilding-0 {\n}\nbuilding-1 {\n}\n"
                               "sign {\nauto-create 1\n}\n}\nbuilding-cost {\nduration 10\n}\n";
    WorldCel cel;
    BuildingWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    const SpecReference spec = specs.Make(kHouse);
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        std::unique_ptr<MOBuildable> house(static_cast<MOBuildable*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
        house->SetBuildState(0);
        house->OnCreated();
        ASSERT_TRUE(house->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
        const MeshObject& mesh = *house->GetMeshObject();
        auto wanted = [&] {
            std::string out;
            for (uint32_t i = 0; i < mesh.GetMeshCount(); ++i)
                out += mesh.IsMeshWanted(i) ? '1' : '0';
            return out;
        };
        EXPECT_EQ(house->GetShownMesh(), 0);
        EXPECT_EQ(wanted(), "10001") << "the outline and the sign";
        ASSERT_FALSE(house->StartBuild());
        kinds.RunTimeUpdates(5.0f);
        EXPECT_EQ(house->GetShownMesh(), 3) << "half built";
        EXPECT_EQ(wanted(), "00011");
        kinds.RunTimeUpdates(6.0f);
        EXPECT_EQ(house->GetBuildState(), 2);
        EXPECT_EQ(house->GetShownMesh(), 1) << "finished";
        EXPECT_EQ(wanted(), "01001");
    }));
    w.state.reset();
}

// A level crossing's barriers are its mesh 0's animation, down at the first
// frame and raised at the last: closing and closed play it toward the first,
// opening and open toward the last, whether a script sets the state or the
// automatic cycle does. Without a picture the mesh jumps to its target frame,
// which shows where each state sends it. A crossing whose mesh has no
// animation still changes state, with the mesh object's warning.
TEST(KindMeshObjects, ALevelCrossingPlaysItsBarriersDownWhileClosingOrClosedAndUpOtherwise)
{
    WorldCel cel;
    TestKindWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    const SpecReference spec = specs.Make("kind \"mocrossing\"\nholvar-build 3.5\nmesh-table\n{\n  default\n  {\n"
                                          "    mesh \"gate.im\"\n    anim \"gate.kin\"\n    auto-create 1\n  }\n}\n");
    auto* meshes = dynamic_cast<MeshObjectSpecMixin*>(MapKindSpec::Of(spec));
    ASSERT_NE(meshes, nullptr);
    meshes->LinkMeshes();
    ASSERT_NE(meshes->GetEntry(0), nullptr);
    meshes->GetEntry(0)->animationFrameCount = 31; // as its precache counted
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        std::unique_ptr<MOCrossing> crossing(static_cast<MOCrossing*>(MapKindSpec::Of(spec)->ConstructObject(&kinds)));
        crossing->OnCreated();
        ASSERT_TRUE(crossing->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
        const MeshObject& mesh = *crossing->GetMeshObject();
        ASSERT_NE(mesh.GetInstance(0)->animation, nullptr) << "the barriers' animation";
        EXPECT_EQ(crossing->GetCrossingState(), 2);
        EXPECT_FLOAT_EQ(mesh.GetMeshAnimationFrame(0), 0.0f) << "a new crossing is closed";
        // -1: one automatic update with no train near; else the state a script sets.
        const struct
        {
            int32_t set;
            int32_t state;
            float frame;
        } steps[] = {{-1, 3, 30.0f}, {0, 0, 30.0f}, {1, 1, 0.0f}, {3, 3, 30.0f},
                     {2, 2, 0.0f},   {0, 0, 30.0f}, {2, 2, 0.0f}, {-1, 3, 30.0f}};
        for (const auto& s : steps) {
            if (s.set < 0) {
                crossing->SetAutomatic(true);
                kinds.RunTimeUpdates(0.1f);
            } else {
                crossing->SetAutomatic(false);
                crossing->SetCrossingState(s.set);
            }
            EXPECT_EQ(crossing->GetCrossingState(), s.state) << s.set;
            EXPECT_FLOAT_EQ(mesh.GetMeshAnimationFrame(0), s.frame) << s.set << " to " << s.state;
        }
        crossing.reset();
    }));
    const SpecReference still = specs.Make(std::string("kind \"mocrossing\"\n") + kTable);
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        std::unique_ptr<MOCrossing> crossing(static_cast<MOCrossing*>(MapKindSpec::Of(still)->ConstructObject(&kinds)));
        crossing->OnCreated();
        ASSERT_TRUE(crossing->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
        vosktest::LogContextCapture log;
        crossing->SetCrossingState(0);
        EXPECT_EQ(crossing->GetCrossingState(), 0);
        EXPECT_TRUE(log.Has("MeshObject::SetMeshAnimationState> ")) << "no barrier animation";
        EXPECT_TRUE(log.Has(": mesh index (0) has no animation"));
        crossing.reset();
    }));
    w.state.reset();
}

namespace {

// A world of the kinds with junction overlays and a label overlay of its own.
class OverlayKindWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    JunctionOverlayManager* GetJunctionOverlays() const override { return overlays.get(); }
    LabelOverlay* GetLabelOverlay() const override { return labels.get(); }
    std::unique_ptr<JunctionOverlayManager> overlays = std::make_unique<JunctionOverlayManager>(nullptr, nullptr);
    std::unique_ptr<LabelOverlay> labels = std::make_unique<LabelOverlay>(nullptr);
};

} // namespace

// The view hook: a leaf's owner hears it come into view and leave it. A
// turntable's arrows join the junction overlays only while its leaf is shown
// (in a list), and again once its meshes go (it then stands as without
// them); a named trigger's label leaves the overlay as its leaf is hidden.
TEST(KindMeshObjects, ATurntablesArrowsAndAnObjectsLabelFollowItsLeafInAndOutOfView)
{
    WorldCel cel;
    OverlayKindWorld kinds(&cel);
    kinds.SetLabelOptions({true, false, false});
    SpecMaker specs;
    MeshWorld w;
    const SpecReference tableSpec = specs.Make(std::string("kind \"turntable\"\nangle 0,90\n") + kTable);
    const SpecReference triggerSpec =
        specs.Make(std::string("kind \"scenery\"\ntrackside 0\ntrigger 1\nplanner-name-label 1\n") + kTable);
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        SpatialManager& spatial = *w.state->GetSpatialManager();
        WorldList list(nullptr, 9, 3);
        std::unique_ptr<MOTurntable> table(
            static_cast<MOTurntable*>(MapKindSpec::Of(tableSpec)->ConstructObject(&kinds)));
        table->StorePosition(At(100.0f, 200.0f, 5.0f));
        ASSERT_TRUE(list.AddWithId(table.get(), 4));
        EXPECT_TRUE(table->IsInJunctionOverlays()) << "without meshes it counts as in view";
        ASSERT_TRUE(table->EmbedMeshObject(w.meshes, spatial));
        spatial.ApplyPendingChanges();
        EXPECT_FALSE(table->IsInJunctionOverlays()) << "its new leaf is not shown yet";
        EXPECT_TRUE(kinds.overlays->Turntables().empty());
        table->GetSpatialNode()->Show();
        EXPECT_TRUE(table->IsInJunctionOverlays());
        EXPECT_EQ(kinds.overlays->Turntables().count(table.get()), 1u);
        table->GetSpatialNode()->Hide();
        EXPECT_TRUE(kinds.overlays->Turntables().empty()) << "out of view it leaves";
        table->GetSpatialNode()->Show();
        list.Remove(table.get());
        EXPECT_TRUE(kinds.overlays->Turntables().empty()) << "out of the list it leaves";
        table->GetSpatialNode()->Hide();
        table->GetSpatialNode()->Show();
        EXPECT_TRUE(kinds.overlays->Turntables().empty()) << "shown out of a list it stays out";
        ASSERT_TRUE(list.AddWithId(table.get(), 4));
        EXPECT_TRUE(table->IsInJunctionOverlays()) << "back in a list while shown";
        table->GetSpatialNode()->Hide();
        table->RemoveMeshObject();
        EXPECT_TRUE(table->IsInJunctionOverlays()) << "without its meshes it counts as in view again";

        std::unique_ptr<MapKindBase> trigger(MapKindSpec::Of(triggerSpec)->ConstructObject(&kinds));
        trigger->StorePosition(At(120.0f, 200.0f, 5.0f));
        ASSERT_TRUE(list.AddWithId(trigger.get(), 5));
        ASSERT_TRUE(trigger->EmbedMeshObject(w.meshes, spatial));
        spatial.ApplyPendingChanges();
        trigger->GetSpatialNode()->Show();
        trigger->StepNameLabel(0.1f);
        ASSERT_TRUE(trigger->IsNameLabelShown());
        EXPECT_EQ(kinds.labels->CountProviders(), 2u) << "the turntable's and the trigger's";
        trigger->GetSpatialNode()->Hide();
        EXPECT_FALSE(trigger->IsNameLabelShown()) << "a hidden leaf's label goes at once";
        EXPECT_EQ(kinds.labels->CountProviders(), 1u);
        list.Remove(trigger.get());
        list.Remove(table.get());
        trigger.reset();
        table.reset();
        spatial.ApplyPendingChanges();
    }));
    w.state.reset();
}

namespace {

// A world that records its queue hook: each link with the owner's mesh
// object, each unlink with whether the owner's meshes still stood.
class QueueHookWorld : public TestKindWorld
{
public:
    using TestKindWorld::TestKindWorld;
    void LinkProductQueue(MapKindBase& owner, ProductQueue& queue) override
    {
        calls.push_back({"link", &queue, owner.GetMeshObject() != nullptr});
    }
    void UnlinkProductQueue(ProductQueue& queue) override
    {
        calls.push_back({"unlink", &queue, watched && watched->GetMeshObject() != nullptr});
    }
    struct Call
    {
        std::string what;
        const ProductQueue* queue;
        bool meshes;
        bool operator==(const Call& o) const { return what == o.what && queue == o.queue && meshes == o.meshes; }
    };
    std::vector<Call> calls;
    const MapKindBase* watched = nullptr;
};

} // namespace

// A buildable's product queues (an industry's too) are linked to its meshes
// once they are embedded, and unlinked while they still stand, when they are
// removed and when the object is deleted with them.
TEST(KindMeshObjects, ABuildablesQueuesAreLinkedToItsMeshesAndUnlinkedWhileTheyStand)
{
    WorldCel cel;
    QueueHookWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    const char* queues = "queues {\ncoal {\nsize 12\n}\nparcels {\nsize 3\n}\n}\n";
    for (const char* kind : {"kind \"buildable\"\n", "kind \"industry\"\n"}) {
        SCOPED_TRACE(kind);
        const SpecReference spec = specs.Make(std::string(kind) + queues + kTable);
        ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
            SpatialManager& spatial = *w.state->GetSpatialManager();
            std::unique_ptr<MapKindBase> object(MapKindSpec::Of(spec)->ConstructObject(&kinds));
            ASSERT_EQ(object->CountQueues(), 2u);
            kinds.watched = object.get();
            kinds.calls.clear();
            const ProductQueue* coal = object->GetQueue(0);
            const ProductQueue* parcels = object->GetQueue(1);
            using Call = QueueHookWorld::Call;
            ASSERT_TRUE(object->EmbedMeshObject(w.meshes, spatial));
            EXPECT_EQ(kinds.calls, (std::vector<Call>{{"link", coal, true}, {"link", parcels, true}}));
            kinds.calls.clear();
            object->RemoveMeshObject();
            EXPECT_EQ(kinds.calls, (std::vector<Call>{{"unlink", coal, true}, {"unlink", parcels, true}}));
            kinds.calls.clear();
            object->RemoveMeshObject();
            EXPECT_TRUE(kinds.calls.empty()) << "nothing to unlink without meshes";
            ASSERT_TRUE(object->EmbedMeshObject(w.meshes, spatial));
            kinds.calls.clear();
            object.reset();
            kinds.watched = nullptr;
            ASSERT_EQ(kinds.calls.size(), 2u) << "deleted with its meshes";
            EXPECT_EQ(kinds.calls[0].what, "unlink");
            EXPECT_EQ(kinds.calls[1].what, "unlink");
            EXPECT_TRUE(kinds.calls[0].meshes && kinds.calls[1].meshes) << "while its meshes stand";
            spatial.ApplyPendingChanges();
        }));
    }
    w.state.reset();
}

TEST(KindMeshObjects, APlannerOnlyObjectsLeafIsEditorOnly)
{
    WorldCel cel;
    TestKindWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    struct Case
    {
        const char* config;
        bool editorOnly;
    };
    const Case cases[] = {{"kind \"scenery\"\ntrackside 3\nplanner-only 1\n", true},
                          {"kind \"scenery\"\ntrackside 3\nplanner-only 0\n", false},
                          {"kind \"mosignal\"\nplanner-only 1\n", true},
                          {"kind \"mosignal\"\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        const SpecReference spec = specs.Make(std::string(c.config) + kTable);
        ASSERT_NE(MapKindSpec::Of(spec), nullptr);
        ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
            std::unique_ptr<MapKindBase> object(MapKindSpec::Of(spec)->ConstructObject(&kinds));
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(object->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
            EXPECT_EQ(object->GetSpatialNode()->IsEditorOnly(), c.editorOnly);
            // Not shown: a change of mode leaves the leaf as it is.
            object->OnEditorModeChanged();
            EXPECT_FALSE(object->GetSpatialNode()->IsShownOrQueued());
        }));
    }
    w.state.reset();
}

// Every kind's spec reads its mesh table as plain scenery does: an old
// asset without "mesh-table" (and, for crossings and turntables, without the
// legacy meshes of their own) takes its "night" mesh after "default", or logs
// that it names none; and a table the vegetation plug-in draws whole sets
// bit 39 with particle collisions off unless asked.
TEST(KindMeshObjects, EveryKindsSpecTakesTheNightMeshAndTheVegetationBitFromItsTable)
{
    const char* const kinds[] = {"kind \"scenery\"\ntrackside 3\n", "kind \"mosignal\"\n", "kind \"mojunction\"\n",
                                 "kind \"mocrossing\"\n",          "kind \"turntable\"\n", "kind \"buildable\"\n",
                                 "kind \"industry\"\n",            "kind \"fixedtrack\"\n"};
    const std::string vegetation = "holvar-build 3.5\nmesh-table\n{\n  default\n  {\n    auto-create 1\n"
                                   "    custom-render-plugin <kuid:401543:1077>\n  }\n}\n";
    SpecMaker specs;
    AssetIndex::Global().StartEmptySettings();
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        {
            const SpecReference spec = specs.Make(std::string(kind) + "holvar-build 2.8\nnight \"lights\"\n");
            const MeshObjectSpecMixin* meshes = MeshObjectSpecMixin::Of(spec);
            ASSERT_NE(meshes, nullptr);
            ASSERT_EQ(meshes->GetMeshCount(), 2u);
            EXPECT_EQ(meshes->FindMeshIndex(TagContainer::MakeTagName("default")), 0u);
            EXPECT_EQ(meshes->FindMeshIndex(TagContainer::MakeTagName("night")), 1u);
            EXPECT_STREQ(meshes->GetMeshConfig(1).GetString(TagContainer::MakeTagName("mesh")).Text(),
                         "lights/lights.im");
            EXPECT_EQ(meshes->GetEntry(1)->detailLevel, 0);
        }
        {
            vosktest::LogContextCapture log;
            const SpecReference spec = specs.Make(std::string(kind) + "holvar-build 2.8\nnightmode \"home\"\n");
            ASSERT_NE(MeshObjectSpecMixin::Of(spec), nullptr);
            EXPECT_EQ(MeshObjectSpecMixin::Of(spec)->GetMeshCount(), 1u);
            EXPECT_TRUE(log.Has("2 MapObjectSpec::LoadDefaultMeshes> missing 'night' tag in "));
        }
        for (const bool asked : {false, true}) {
            MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin});
            const SpecReference spec =
                specs.Make(std::string(kind) + vegetation + (asked ? "enable-pfx-collisions 1\n" : ""));
            MeshTableSpecMixin::SetRenderPluginAllowList({});
            ASSERT_NE(MapKindSpec::Of(spec), nullptr);
            EXPECT_TRUE(MapKindSpec::Of(spec)->HasFlagBit(MapKindBase::kBitPluginDrawn));
            EXPECT_EQ(MeshObjectSpecMixin::Of(spec)->HasParticleCollisions(), asked);
        }
        const SpecReference plain = specs.Make(std::string(kind) + kTable);
        EXPECT_FALSE(MapKindSpec::Of(plain)->HasFlagBit(MapKindBase::kBitPluginDrawn));
        EXPECT_TRUE(MeshObjectSpecMixin::Of(plain)->HasParticleCollisions());
    }
}

// An animation event of a placed object's embedded meshes reaches the
// object's own script as "Animation-Event" (minor the event's name), from and
// to the object; an object without a router posts nothing, a mesh object
// no placed object embeds tells no one, and one lent to a placed object tells
// that object while it lives.
TEST(KindMeshObjects, AnEmbeddedMeshsAnimationEventIsPostedToThePlacedObjectItself)
{
    WorldCel cel;
    TestKindWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    const SpecReference spec = specs.Make(std::string("kind \"buildable\"\n") + kTable);
    GSRuntime::GSContext context;
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        std::unique_ptr<MapKindBase> house(MapKindSpec::Of(spec)->ConstructObject(&kinds));
        ASSERT_TRUE(house->EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
        MeshObject& mesh = *house->GetMeshObject();
        kinds.router.posted.clear();
        mesh.OnAnimationEvent(1, Zel::PString("door-open"));
        EXPECT_TRUE(kinds.router.posted.empty()) << "not routed: no script to hear it";

        ASSERT_TRUE(context.router->AddNode(house.get()));
        mesh.OnAnimationEvent(1, Zel::PString("door-open"));
        const std::string node = std::to_string(house->GetScriptNode());
        EXPECT_EQ(kinds.router.posted, (std::vector<std::string>{node + ">" + node + " Animation-Event door-open"}));

        kinds.router.posted.clear();
        MeshObject alone(spec, &w.meshes, false);
        alone.SetOwner(house.get());
        alone.OnAnimationEvent(1, Zel::PString("door-open"));
        EXPECT_TRUE(kinds.router.posted.empty()) << "an object it does not embed";
        context.router->RemoveNode(house.get());

        // A mesh object lent to a placed object (a vehicle's body) speaks for
        // it while that object lives, and for no one once it has gone.
        auto borrower = std::unique_ptr<MapKindBase>(MapKindSpec::Of(spec)->ConstructObject(&kinds));
        ASSERT_TRUE(context.router->AddNode(borrower.get()));
        borrower->LendMeshObject(&alone);
        alone.OnAnimationEvent(1, Zel::PString("bell"));
        const std::string lender = std::to_string(borrower->GetScriptNode());
        EXPECT_EQ(kinds.router.posted, (std::vector<std::string>{lender + ">" + lender + " Animation-Event bell"}));
        context.router->RemoveNode(borrower.get());
        borrower.reset();
        EXPECT_EQ(alone.GetLender(), nullptr);
        kinds.router.posted.clear();
        alone.OnAnimationEvent(1, Zel::PString("bell"));
        EXPECT_TRUE(kinds.router.posted.empty());
    }));
    w.state.reset();
}

namespace {
// A house that notes the sound-script events it is asked to play.
class SoundingHouse final : public MOBuildable
{
public:
    using MOBuildable::MOBuildable;
    void PlaySoundScriptEvent(const Zel::PString& name) override { played.push_back(name.TextOrEmpty()); }
    std::vector<std::string> played;
};
} // namespace

// An animation event of kind 0 plays the sound-script event of its name and
// posts nothing; any other kind posts "Animation-Event" and plays nothing,
// for meshes the placed object embeds and for meshes lent to it alike.
TEST(KindMeshObjects, AnAnimationEventOfKindZeroPlaysTheSoundScriptEventInstead)
{
    WorldCel cel;
    TestKindWorld kinds(&cel);
    SpecMaker specs;
    MeshWorld w;
    const SpecReference spec = specs.Make(std::string("kind \"buildable\"\n") + kTable);
    GSRuntime::GSContext context;
    struct Case
    {
        bool lent;
        uint32_t kind;
        const char* name;
        bool played;
        bool posted;
    };
    const Case cases[] = {
        {false, 0, "door-open", true, false},
        {false, 1, "door-open", false, true},
        {true, 0, "bell", true, false},
        {true, 1, "bell", false, true},
    };
    ASSERT_TRUE(vosktest::RunPostedJob(*w.state, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.lent ? "lent " : "embedded ") + std::to_string(c.kind));
            MeshObject alone(spec, &w.meshes, false); // outlives the house it is lent to
            SoundingHouse house(&kinds, spec);
            MeshObject* mesh = &alone;
            if (c.lent) {
                house.LendMeshObject(&alone);
            } else {
                ASSERT_TRUE(house.EmbedMeshObject(w.meshes, *w.state->GetSpatialManager()));
                mesh = house.GetMeshObject();
            }
            ASSERT_TRUE(context.router->AddNode(&house));
            kinds.router.posted.clear();
            mesh->OnAnimationEvent(c.kind, Zel::PString(c.name));
            const std::string node = std::to_string(house.GetScriptNode());
            EXPECT_EQ(house.played, c.played ? std::vector<std::string>{c.name} : std::vector<std::string>{});
            EXPECT_EQ(kinds.router.posted, c.posted ? std::vector<std::string>{node + ">" + node + " Animation-Event " + c.name}
                                                    : std::vector<std::string>{});
            context.router->RemoveNode(&house);
        }
    }));
    w.state.reset();
}
