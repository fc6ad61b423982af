// The program's map-object part of a world: the editor module coming and
// going switches its objects' mesh worlds between editing and driving (the
// planner-only objects among them shown anew in the new mode), its
// objects' datum texts follow the world's geographic origin, and a change of
// a whole layer kind reaches its objects.

#include "AppMapObjects.h"

#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "MeshObjectWorld.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "MapObject.h"
#include "containers/TagContainer.h"
#include "geo/GlobalCoordinates.h"
#include "graph/LayerTable.h"
#include "graph/TrackWorldMembers.h"
#include "ground/GroundWorldMember.h"
#include "sections/GSECTION.h"
#include "index/AssetIndex.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindWorld.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Changes one part of a world and checks that its map objects follow without being told one by
// one. Each test installs the map-object services, makes a world and works in a job posted to it,
// with ran showing that the job reached its end. Where a test needs a ground or layers, it
// installs member services built over the present ones before making the world, and puts the
// former ones back once that world is destroyed.
class RoleModule : public W2InterfaceModuleHooks
{
public:
    explicit RoleModule(Role role) : m_role(role) {}
    Role GetRole() const override { return m_role; }

private:
    Role m_role;
};

// The effects text is spliced into the default mesh entry right after auto-create, so it has to be
// whole lines ending in a newline. Left empty, it gives an entry with no effects.
TagContainer SceneryConfig(const std::string& effects = "")
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\n"
                             "mesh-table\n{\n  default\n  {\n    auto-create 1\n" +
                             effects + "  }\n}\n";
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// The world's parts, with a ground part.
struct WithGround : W2ChainedMemberServices
{
    using W2ChainedMemberServices::W2ChainedMemberServices;
    // Null is returned for each kind but Ground. The tests still find the world's Objects with
    // these services installed, so null here does not leave the world without that part.
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

// The expected run is: Editor sets the flag and hides the node, an update shows it; Driver clears
// the flag and hides it, an update shows it; Editor repeats the first step; a second Editor leaves
// it shown; no module clears the flag.
TEST(AppStartUpWiring, TheEditorModuleComingAndGoingSwitchesTheObjectsBetweenEditingAndDriving)
{
    InstallMapObjectServices();
    AssetIndex::Global().StartEmptySettings();
    MapObjectAssetSpec spec{KUID(800, 99, 0), nullptr, SceneryConfig()};
    spec.Init();
    W2WorldState world(nullptr, nullptr, nullptr, CXString("EditorModeWorld"));
    MeshObjectWorld meshes;
    bool ran = false;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
        Objects* objects = Objects::Find(&world);
        ASSERT_NE(objects, nullptr);
        auto* plannerOnly = new MapObjectStub(nullptr, spec.GetKUID());
        plannerOnly->StorePosition(WorldCoordinate(0, 0, 100.0f, 400.0f, 0.0f));
        plannerOnly->SetFlagBit(MapKindSpec::kBitPlannerOnly, true);
        objects->AddObject(plannerOnly);
        ASSERT_TRUE(plannerOnly->EmbedMeshObject(SpecReference(&spec), meshes, *world.GetSpatialManager()));
        MeshObjectSpatialNode* node = plannerOnly->GetSpatialNode();
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->IsEditorOnly());
        world.SetFocusCoordinate(WorldCoordinate(0, 0, 100.0f, 300.0f, 50.0f, true));
        world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, 3.14159265f / 2));
        world.UpdateViewTarget();
        world.UpdateSpatialVisibility(0.02f);
        ASSERT_TRUE(node->IsShown()) << "driving, shown with nothing made";
        EXPECT_FALSE(meshes.editor);

        struct Step
        {
            const char* what;
            W2InterfaceModuleHooks::Role role;
            bool editing;
        };
        const Step steps[] = {
            {"the editor comes", W2InterfaceModuleHooks::Role::Editor, true},
            {"a driver takes its place", W2InterfaceModuleHooks::Role::Driver, false},
            {"the editor again", W2InterfaceModuleHooks::Role::Editor, true},
        };
        for (const Step& s : steps) {
            world.SetInterfaceModule(std::make_unique<RoleModule>(s.role));
            EXPECT_EQ(meshes.editor, s.editing) << s.what;
            // This has to be checked before the next visibility update, which shows the node again
            // and would wipe out the sign that it was hidden.
            EXPECT_FALSE(node->IsShown()) << s.what << ": hidden, to be shown anew in the new mode";
            world.UpdateSpatialVisibility(0.02f);
            EXPECT_TRUE(node->IsShown()) << s.what;
        }
        // A module of the same kind changes nothing.
        world.SetInterfaceModule(std::make_unique<RoleModule>(W2InterfaceModuleHooks::Role::Editor));
        // No visibility update stands between the swap and this check, so a node still shown was
        // not hidden by the swap.
        EXPECT_TRUE(node->IsShown()) << "still editing";
        world.SetInterfaceModule(nullptr);
        EXPECT_FALSE(meshes.editor) << "no module: not edited";
        objects->DeleteByCategory(0);
        ran = true;
    }));
    EXPECT_TRUE(ran);
}

TEST(AppStartUpWiring, TheObjectsDatumTextsFollowTheWorldsGeographicOrigin)
{
    InstallMapObjectServices();
    AssetIndex::Global().StartEmptySettings();
    // The datum effect is what gives the post's mesh object a name text; the test reads it back
    // with GetNameText(0).
    MapObjectAssetSpec spec{KUID(800, 98, 0), nullptr,
                            SceneryConfig("    effects\n    {\n      datum\n      {\n        kind \"name\"\n"
                                          "      }\n    }\n")};
    spec.Init();
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    WithGround withGround(before);
    W2WorldMemberServices::Install(&withGround);
    {
        // The inner scope destroys the world before the former services are put back and before
        // withGround, which made its ground, goes out of scope.
        W2WorldState world(nullptr, nullptr, nullptr, CXString("OriginWorld"));
        MeshObjectWorld meshes;
        bool ran = false;
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            Objects* objects = Objects::Find(&world);
            GroundWorldMember* ground = GroundWorldMember::Find(world);
            ASSERT_NE(objects, nullptr);
            ASSERT_NE(ground, nullptr);
            auto* post = new MapObject(nullptr, SpecReference(&spec));
            post->StorePosition(WorldCoordinate(0, 0, 300.0f, 50.0f, 0.0f, false));
            objects->AddObject(post);
            ASSERT_TRUE(post->EmbedMeshObject(SpecReference(&spec), meshes, *world.GetSpatialManager()));
            // The marker is the object the datum is measured from. It stands at x 100 and the post
            // at x 300, both at y 50 in the same cell.
            auto* marker = new MapObjectStub(nullptr, Objects::kWorldOriginAsset);
            marker->StorePosition(WorldCoordinate(0, 0, 100.0f, 50.0f, 0.0f, false));
            objects->AddObject(marker);
            // The text is fetched from the mesh object on each call, so a later call sees what has
            // been written since.
            const auto text = [&] { return std::string(post->GetMeshObject()->GetNameText(0)->value.TextOrEmpty()); };
            // Works out the text independently of the object: the ground's origin, moved by the
            // post's place relative to the marker, 300 - 100 = 200 in x and 0 in y and z. The
            // offset is applied to a local copy, so the world's own origin stays as it was, and
            // each call starts from the origin's present value.
            const auto expected = [&] {
                GlobalCoordinates place(ground->WorldOrigin());
                const float delta[3] = {200.0f, 0.0f, 0.0f};
                place.Offset(delta, place.Latitude());
                return std::string(place.ToText().TextOrEmpty());
            };
            // The marker was added after the post had its mesh object, so the first text is
            // brought up to date by an explicit refresh. The later change of latitude is followed
            // by no such call.
            objects->RefreshOriginDependents();
            const std::string atZero = text();
            EXPECT_EQ(atZero, expected());

            // The origin moves north: the datum is written again at once.
            ground->WorldOrigin().SetLatitude(41, 30.0f, true);
            // Both checks are needed: a difference alone would accept any wrong text, and equality
            // alone would not show that the text had changed.
            EXPECT_NE(text(), atZero);
            EXPECT_EQ(text(), expected());
            objects->DeleteByCategory(0);
            ran = true;
        }));
        EXPECT_TRUE(ran);
    }
    W2WorldMemberServices::Install(before);
}

// The world's objects are bound to its ground: a section deleted by
// anything (here the ground itself, as a failed copy does) takes the
// objects of its cell with it.
TEST(AppStartUpWiring, ASectionTheWorldsGroundDeletesTakesTheObjectsOfItsCell)
{
    InstallMapObjectServices();
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    WithGround withGround(before);
    W2WorldMemberServices::Install(&withGround);
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("SectionWorld"));
        bool ran = false;
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            Objects* objects = Objects::Find(&world);
            Ground* ground = GroundWorldMember::FindGround(world);
            ASSERT_NE(objects, nullptr);
            ASSERT_NE(ground, nullptr);
            // Cell key (1, 0) is the cell in which place(1) puts its object below.
            GSECTION* east = ground->AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
            ASSERT_NE(east, nullptr);
            // Gives the object's id rather than its pointer, because one of the two objects is
            // deleted during the test and can then be looked up only by id.
            const auto place = [&](int16_t cell) {
                auto* stub = new MapObjectStub(nullptr, KUID(800, 97, 0));
                stub->StorePosition(WorldCoordinate(cell, 0, 100.0f, 50.0f, 0.0f, true));
                return objects->AddObject(stub);
            };
            // The two objects differ in their cell alone, 0 against 1, with the same position
            // inside it, so the cell decides which of them goes.
            const uint32_t home = place(0), away = place(1);
            ASSERT_NE(home, kWorldNoId);
            ASSERT_NE(away, kWorldNoId);
            // The section is deleted through the ground and the object list is not called, so the
            // removal below has to come from the binding between the two. east must not be used
            // after this.
            ground->DeleteSection(east);
            EXPECT_EQ(objects->GetList().GetItem(away), nullptr);
            // The object in cell 0 has to stay, or a deletion that emptied the whole list would
            // pass as well.
            EXPECT_NE(objects->GetList().GetItem(home), nullptr);
            objects->DeleteByCategory(0);
            ran = true;
        }));
        EXPECT_TRUE(ran);
    }
    W2WorldMemberServices::Install(before);
}

} // namespace

// A change of a whole layer kind in the world's layer table reaches the
// objects of that kind: the route lock locks the route's objects (their own
// or their secondary layer a route layer) at once, and not the session's.
TEST(AppStartUpWiring, TheRouteLockReachesTheObjectsOfTheRoutesLayers)
{
    InstallMapObjectServices();
    // The layers are the track's part of the world.
    W2WorldMemberServices* before = W2WorldMemberServices::Get();
    TrackWorldMembers withTrack(before, nullptr);
    W2WorldMemberServices::Install(&withTrack);
    // Held by pointer so that the world can be destroyed by hand at the end, before the former
    // services are installed again.
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("LayerKindWorld"));
    bool ran = false;
    EXPECT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Objects* objects = Objects::Find(world.get());
        LayerTable* layers = TrackWorldMembers::GetLayerTable(*world);
        ASSERT_NE(objects, nullptr);
        ASSERT_NE(layers, nullptr);
        uint8_t route = 0, session = 0;
        ASSERT_TRUE(layers->AddLayer("route", 1, route));
        ASSERT_TRUE(layers->AddLayer("session", 2, session));
        // Lives only as long as the job, while the objects are constructed with its address; they
        // are therefore deleted before the job ends.
        MapKindWorld kinds(world.get(), nullptr, nullptr);
        kinds.SetLayers(layers);
        // The object joins the list first and then gets its own and its secondary layer;
        // UpdateLayerState comes last, when both are set.
        const auto place = [&](uint8_t layer, uint8_t second) {
            auto* object = new MapObjectStub(&kinds, KUID(800, 98, 0));
            objects->AddObject(object);
            object->SetLayer(layer, 1);
            object->SetSecondaryLayer(second);
            object->UpdateLayerState();
            return object;
        };
        // Three cases: both layers the route's, both the session's, and a session object whose
        // secondary layer alone is the route's. The last one shows that either layer is enough to
        // lock an object.
        MapObjectStub* onRoute = place(route, route);
        MapObjectStub* onSession = place(session, session);
        MapObjectStub* boundToRoute = place(session, route);
        // Nothing is locked to begin with, so a lock seen later comes from SetRouteLocked.
        for (MapObjectStub* o : {onRoute, onSession, boundToRoute})
            ASSERT_FALSE(o->IsLocked());
        // Only the table is told. The test does not call UpdateLayerState again, so the objects
        // have to learn of the change through the table.
        layers->SetRouteLocked(true);
        EXPECT_TRUE(onRoute->IsLocked());
        EXPECT_FALSE(onSession->IsLocked());
        EXPECT_TRUE(boundToRoute->IsLocked()) << "its secondary layer is the route's";
        layers->SetRouteLocked(false);
        EXPECT_FALSE(onRoute->IsLocked());
        EXPECT_FALSE(boundToRoute->IsLocked());
        objects->DeleteByCategory(0);
        ran = true;
    }));
    EXPECT_TRUE(ran);
    // The world goes first, while withTrack, which supplied its layer table, is still installed
    // and alive.
    world.reset();
    W2WorldMemberServices::Install(before);
}
