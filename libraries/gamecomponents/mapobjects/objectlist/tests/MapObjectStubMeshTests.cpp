// A stub in a world that shows meshes: its mesh object, placed at the stub
// and turned by its heading, is a leaf of the world's spatial hierarchy,
// follows the stub when the item services move it and leaves with it.

#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectItemServices.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "graph/LayerTable.h"
#include "index/AssetIndex.h"
#include "objects/MapKindWorld.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "specs/MapAssetSpec.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <string>

namespace MapObjectStubMeshTestsLocal {

// Puts the kind and build lines in front of the caller's text and parses the result, so a test
// states only the tags it is about. With an empty text the spec has no mesh table, which is what
// the "bare" spec below relies on.
TagContainer Config(const std::string& text)
{
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(("kind \"scenery\"\nholvar-build 3.5\n" + text).c_str()));
    c.LoadFromStream(in, false);
    return c;
}

// What a test needs around its objects: a world state with a spatial manager, and the mesh world
// that mesh objects are made in. Members are destroyed in reverse order, so the mesh world would
// go before the world state; the tests therefore reset the world themselves at their end.
struct StubWorld
{
    // Runs after the member initialisers, so the empty settings start once the world state has
    // been made, and anew for each StubWorld.
    StubWorld() { AssetIndex::Global().StartEmptySettings(); }
    std::unique_ptr<W2WorldState> world =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("StubMeshTest"));
    MeshObjectWorld meshes;
};

// The checks run in a job posted to the world. An ASSERT inside the lambda leaves only the lambda,
// so the rest of the test function still runs after it.
TEST(MapObjectStubMesh, AStubsMeshObjectIsALeafAtItsPlacementThatFollowsItAndLeavesWithIt)
{
    MapObjectAssetSpec spec{KUID(800, 90, 0), nullptr,
                            Config("mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    spec.Init();
    MapObjectAssetSpec bare{KUID(800, 91, 0), nullptr, Config("")};
    bare.Init();
    StubWorld w;
    // Moves the render origin one cell east. The stub in cell 2 is then drawn at (2 - 1) cells
    // plus its 100 m, which tells a position relative to the origin from an absolute one.
    w.meshes.renderOriginX = 1;
    MapObjectItemServices services;
    ASSERT_TRUE(vosktest::RunPostedJob(*w.world, [&] {
        SpatialManager& spatial = *w.world->GetSpatialManager();
        auto stub = std::make_unique<MapObjectStub>(nullptr, spec.GetKUID());
        stub->StorePosition(WorldCoordinate(2, 0, 100.0f, 200.0f, 5.0f));
        // The heading comes first here. At 1 radian a unit vector to the east must turn to (cos 1,
        // sin 1), which also settles the sense of the rotation.
        stub->StoreAngles(1.0f, 0.0f);
        ASSERT_TRUE(stub->EmbedMeshObject(SpecReference(&spec), w.meshes, spatial));
        EXPECT_FALSE(stub->EmbedMeshObject(SpecReference(&spec), w.meshes, spatial)) << "one is embedded already";
        MeshObject* object = stub->GetMeshObject();
        ASSERT_NE(object, nullptr);
        ASSERT_NE(stub->GetSpatialNode(), nullptr);
        EXPECT_EQ(object->GetOwner(), stub.get());
        EXPECT_EQ(object->GetWorld(), &w.meshes);
        EXPECT_EQ(stub->GetSpatialNode()->GetManager(), &spatial);
        EXPECT_TRUE(object->IsMeshWanted(0)) << "its auto-created mesh";

        // Render space: one cell east of the render origin's, turned by the heading.
        EXPECT_FLOAT_EQ(object->GetLocalPosition().x, WorldCoordinate::kCellSize + 100.0f);
        EXPECT_FLOAT_EQ(object->GetLocalPosition().y, 200.0f);
        EXPECT_FLOAT_EQ(object->GetLocalPosition().z, 5.0f);
        const Zel::Vector3 east = object->GetLocalOrientation().RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(east.x, std::cos(1.0f), 1e-5f);
        EXPECT_NEAR(east.y, std::sin(1.0f), 1e-5f);
        // The bounds are taken before the move and compared with those after it, so the check
        // needs no knowledge of the grid's origin or of the mesh's size.
        SpatialRect before;
        stub->GetSpatialNode()->ComputeBounds(before);

        // Moved and turned through the item services, the object and its leaf follow.
        services.SetPositionAndRotation(stub.get(), WorldCoordinate(2, 0, 400.0f, 200.0f, 5.0f), 0.0f);
        EXPECT_FLOAT_EQ(object->GetLocalPosition().x, WorldCoordinate::kCellSize + 400.0f);
        const Zel::Vector3 turned = object->GetLocalOrientation().RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(turned.x, 1.0f, 1e-6f);
        SpatialRect after;
        stub->GetSpatialNode()->ComputeBounds(after);
        // The move goes from x = 100 to x = 400 within one cell. 300 m over 15 units makes a grid
        // unit 20 m, and the expected shift is exact because 300 is a multiple of 20.
        EXPECT_EQ(after.minX, before.minX + 15) << "300 m east: 15 grid units";

        // A spec without a mesh table embeds nothing.
        MapObjectStub plain(nullptr, bare.GetKUID());
        EXPECT_FALSE(plain.EmbedMeshObject(SpecReference(&bare), w.meshes, spatial));
        EXPECT_EQ(plain.GetMeshObject(), nullptr);
        // An empty reference is refused in the same way as a spec without a mesh table: the call
        // returns false and needs no spec to look into.
        EXPECT_FALSE(plain.EmbedMeshObject(SpecReference(), w.meshes, spatial));

        // The leaf leaves the hierarchy with the stub.
        spatial.ApplyPendingChanges();
        // Joining the hierarchy is queued, so the pending changes are applied before the tree is
        // looked at. Without this check the empty tree at the end would prove nothing.
        EXPECT_NE(spatial.GetFirstChild(), nullptr) << "the leaf is in the tree";
        // Destroying the stub is the only step taken to remove the leaf. The following apply
        // carries the removal out, and a leftover insert would show up in the pending count.
        stub.reset();
        spatial.ApplyPendingChanges();
        EXPECT_EQ(spatial.GetPendingInsertCount(), 0u);
        EXPECT_EQ(spatial.GetFirstChild(), nullptr) << "no leaf left";
    }));
    // The world goes while the mesh world and the specs still exist; both specs are declared
    // before w and so outlive it.
    w.world.reset();
}

// A full map object embeds the mesh object of its own spec the same way,
// and its placement setters move it.
TEST(MapObjectStubMesh, AFullMapObjectEmbedsTheMeshObjectOfItsSpecAndTurnsIt)
{
    // The trigger tag is what makes this spec a non-simple one, so that a full map object suits
    // it. The mesh table is the same as the stub's.
    MapObjectAssetSpec spec{KUID(800, 92, 0), nullptr,
                            Config("trigger 1\nmesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    spec.Init();
    StubWorld w;
    ASSERT_TRUE(vosktest::RunPostedJob(*w.world, [&] {
        SpatialManager& spatial = *w.world->GetSpatialManager();
        MapObject object(nullptr, SpecReference(&spec));
        // Here the cell offset is on the y axis and the render origin is left at its default, so x
        // stays 30 and y becomes one cell plus 40. Together with the stub's test this covers both
        // axes.
        object.StorePosition(WorldCoordinate(0, 1, 30.0f, 40.0f, 2.0f));
        ASSERT_TRUE(object.EmbedMeshObject(w.meshes, spatial));
        MeshObject* mesh = object.GetMeshObject();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetOwner(), &object);
        EXPECT_EQ(object.GetSpatialNode()->GetManager(), &spatial);
        EXPECT_FLOAT_EQ(mesh->GetLocalPosition().x, 30.0f);
        EXPECT_FLOAT_EQ(mesh->GetLocalPosition().y, WorldCoordinate::kCellSize + 40.0f);
        // The heading is the second argument here, while StoreAngles takes it first. The mesh
        // object exists already, so this checks that a setter passes the turn on, not that
        // embedding picks it up.
        object.SetOrientation(0.0f, 0.5f);
        const Zel::Vector3 east = mesh->GetLocalOrientation().RotateVector(Zel::Vector3{1.0f, 0.0f, 0.0f});
        EXPECT_NEAR(east.x, std::cos(0.5f), 1e-5f);
        EXPECT_NEAR(east.y, std::sin(0.5f), 1e-5f);

        spatial.ApplyPendingChanges();
        EXPECT_NE(spatial.GetFirstChild(), nullptr);
        // The object itself lives on to the end of the lambda, so the leaf has to leave through
        // this call and not through the destructor.
        object.RemoveMeshObject();
        EXPECT_EQ(object.GetMeshObject(), nullptr);
        spatial.ApplyPendingChanges();
        EXPECT_EQ(spatial.GetFirstChild(), nullptr);
    }));
    w.world.reset();
}

// A full map object of a planner-only scenery asset has an editor-only leaf.
TEST(MapObjectStubMesh, APlannerOnlySceneryObjectsLeafIsEditorOnly)
{
    // The two specs differ only in the planner-only tag, so a difference between the leaves can
    // come from nothing else.
    MapObjectAssetSpec plannerOnly{KUID(800, 93, 0), nullptr,
                                   Config("planner-only 1\nmesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    plannerOnly.Init();
    MapObjectAssetSpec plain{KUID(800, 94, 0), nullptr,
                             Config("mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    plain.Init();
    StubWorld w;
    ASSERT_TRUE(vosktest::RunPostedJob(*w.world, [&] {
        SpatialManager& spatial = *w.world->GetSpatialManager();
        MapObject editorOnly(nullptr, SpecReference(&plannerOnly)), ordinary(nullptr, SpecReference(&plain));
        ASSERT_TRUE(editorOnly.EmbedMeshObject(w.meshes, spatial));
        ASSERT_TRUE(ordinary.EmbedMeshObject(w.meshes, spatial));
        EXPECT_TRUE(editorOnly.GetSpatialNode()->IsEditorOnly());
        EXPECT_FALSE(ordinary.GetSpatialNode()->IsEditorOnly());
        // Both leaves are taken out and the queue applied while the spatial manager still exists;
        // the world is reset right after the job.
        editorOnly.RemoveMeshObject();
        ordinary.RemoveMeshObject();
        spatial.ApplyPendingChanges();
    }));
    w.world.reset();
}

// Scenery whose every mesh the vegetation plug-in draws thins out on the one
// route that asks it: by the detail setting's density, an object whose place
// in its cell gives a thinning value above it is hidden and its leaf stays
// out of the hierarchy, except an unlocked one while the world is edited.
// Other routes and other scenery never thin.
TEST(MapObjectStubMesh, VegetationSceneryThinsOutOnTheThinnedRouteOnly)
{
    const float density = DensityForDetail(MapKindBase::GetPluginDetailSetting());
    // With a density of 1 or more nothing could be hidden and the cases below would lose their
    // meaning, so the test stops here instead of failing later with a misleading message.
    ASSERT_LT(density, 1.0f) << "the setting in a fresh database thins";
    // Two x offsets within a cell, 3 mm apart, whose thinning values lie on either side of the
    // density. The next two lines check that, so a change to the formula or the default setting is
    // reported as a broken premise.
    const float kept = 0.02f, thinned = 0.023034f;
    ASSERT_LE(ThinningValue(kept, 0.0f), density);
    ASSERT_GT(ThinningValue(thinned, 0.0f), density);

    // The allow list has to be in place while the specs are initialised, since Init decides
    // whether a spec counts as drawn by the plug-in. Both specs are initialised under it, so only
    // the custom-render-plugin tag sets them apart.
    MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin});
    MapObjectAssetSpec trees{KUID(800, 95, 0), nullptr,
                             Config("mesh-table\n{\n  default\n  {\n    auto-create 1\n    custom-render-plugin "
                                    "<kuid:401543:1077>\n  }\n}\n")};
    trees.Init();
    MapObjectAssetSpec plain{KUID(800, 96, 0), nullptr,
                             Config("mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    plain.Init();
    // Emptied again so that later tests don't inherit it. The flag checks that follow show that an
    // initialised spec keeps its decision once the list is gone.
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    ASSERT_TRUE(trees.HasFlagBit(MapKindBase::kBitPluginDrawn));
    ASSERT_FALSE(plain.HasFlagBit(MapKindBase::kBitPluginDrawn));

    // Makes a route spec that differs from another only in its KUID, so that the KUID alone
    // decides whether the route thins.
    auto Route = [](const KUID& kuid) {
        TagContainer c = TagContainer::MakeNew();
        CXStreamStaticBuffer in;
        in.AttachString(CXString("kind \"map\"\nholvar-build 3.5\nusername \"Route\"\n"));
        c.LoadFromStream(in, false);
        return std::make_unique<MapAssetSpec>(kuid, nullptr, c);
    };
    // Any version of the thinned route thins.
    const std::unique_ptr<MapAssetSpec> thinnedRoute = Route(KUID(453099, 99013, 4));
    const std::unique_ptr<MapAssetSpec> otherRoute = Route(KUID(453099, 99014, 0));

    struct Case
    {
        const char* name;
        // Null leaves the world without a route, which must not thin either.
        MapAssetSpec* route;
        MapObjectAssetSpec* spec;
        bool editing;
        bool locked;
        // The expected state of the stub at the kept offset and of the one at the thinned offset.
        bool keptHidden, thinnedHidden;
    };
    // The thinned stub is hidden when the route is the thinned one, the plug-in draws the scenery,
    // and the world is either not edited or the layer is locked. Each row after the first changes
    // one of these inputs, or the locked one on top of editing. The kept stub is visible in every
    // row.
    const Case cases[] = {
        {"driven on the thinned route", thinnedRoute.get(), &trees, false, false, false, true},
        {"edited, unlocked", thinnedRoute.get(), &trees, true, false, false, false},
        {"edited, on a locked layer", thinnedRoute.get(), &trees, true, true, false, true},
        {"another route", otherRoute.get(), &trees, false, false, false, false},
        {"scenery the plug-in does not draw", thinnedRoute.get(), &plain, false, false, false, false},
        {"no route", nullptr, &trees, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A new world for each case, so neither the route nor the leaves of one case reach the
        // next.
        StubWorld w;
        MapKindWorld kinds(w.world.get(), nullptr, nullptr);
        LayerTable layers;
        layers.EnsureDefaultLayer(1);
        // The stubs are never given a layer, so they stand on layer 0 and this lock applies to
        // them. Lock and editing mode are set before embedding because embedding already decides
        // whether a stub is hidden.
        layers.SetLocked(0, c.locked);
        kinds.SetLayers(&layers);
        kinds.SetEditing(c.editing);
        ASSERT_TRUE(vosktest::RunPostedJob(*w.world, [&] {
            // The world makes its members on its own thread: its route is set from there.
            if (c.route)
                w.world->GetLoadSave()->ApplyRouteSpec(SpecReference(c.route));
            SpatialManager& spatial = *w.world->GetSpatialManager();
            std::vector<std::unique_ptr<MapObjectStub>> stubs;
            for (const float x : {kept, thinned}) {
                auto stub = std::make_unique<MapObjectStub>(&kinds, c.spec->GetKUID());
                // A stub is built from a KUID alone, so the spec's params are handed to it
                // separately, and before embedding, where the thinning needs to know that the
                // plug-in draws it.
                stub->TakeSpecParams(c.spec->GetParams());
                // The thinning value comes from the offsets inside the cell, here (x, 0), the same
                // pair that was checked against the density above. The cell itself plays no part
                // in that check.
                stub->StorePosition(WorldCoordinate(3, -2, x, 0.0f, 0.0f));
                ASSERT_TRUE(stub->EmbedMeshObject(SpecReference(c.spec), w.meshes, spatial)) << c.name;
                stubs.push_back(std::move(stub));
            }
            EXPECT_EQ(stubs[0]->IsHidden(), c.keptHidden) << c.name;
            EXPECT_EQ(stubs[1]->IsHidden(), c.thinnedHidden) << c.name;
            // Embedding succeeds for a hidden stub too: it has its mesh object and its node, and
            // only the node's manager is null. Being hidden is therefore not the same as having no
            // leaf.
            EXPECT_EQ(stubs[1]->GetSpatialNode()->GetManager(), c.thinnedHidden ? nullptr : &spatial)
                << c.name << ": a hidden object's leaf is out of the hierarchy";
            EXPECT_EQ(stubs[0]->GetSpatialNode()->GetManager(), &spatial) << c.name;
            if (c.thinnedHidden) {
                // Shown again once the route no longer thins: the leaf joins.
                w.world->GetLoadSave()->ApplyRouteSpec(SpecReference(otherRoute.get()));
                // The test asks the stub to decide again after the change of route; the decision
                // made at embedding is replaced by this call.
                stubs[1]->UpdateLayerState();
                EXPECT_FALSE(stubs[1]->IsHidden()) << c.name;
                EXPECT_EQ(stubs[1]->GetSpatialNode()->GetManager(), &spatial) << c.name;
            }
            // The stubs go inside the job, while kinds, the mesh world and the spatial manager
            // still exist, and their removals are applied before the world is reset.
            stubs.clear();
            spatial.ApplyPendingChanges();
        }));
        w.world.reset();
    }
}

// The world going from edited to driven and back thins and shows again the
// vegetation it already placed: the thinned object's leaf leaves the
// hierarchy and comes back; one on a locked layer stays thinned throughout.
TEST(MapObjectStubMesh, AChangeOfTheEditingModeThinsOrShowsPlacedVegetationAgain)
{
    const float density = DensityForDetail(MapKindBase::GetPluginDetailSetting());
    ASSERT_LT(density, 1.0f);
    // The same pair of offsets as in the test above, one below and one above the density.
    const float kept = 0.02f, thinned = 0.023034f;
    ASSERT_GT(ThinningValue(thinned, 0.0f), density);
    MeshTableSpecMixin::SetRenderPluginAllowList({MapKindBase::kThinningPlugin});
    MapObjectAssetSpec trees{KUID(800, 97, 0), nullptr,
                             Config("mesh-table\n{\n  default\n  {\n    auto-create 1\n    custom-render-plugin "
                                    "<kuid:401543:1077>\n  }\n}\n")};
    trees.Init();
    MeshTableSpecMixin::SetRenderPluginAllowList({});
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString("kind \"map\"\nholvar-build 3.5\nusername \"Route\"\n"));
    c.LoadFromStream(in, false);
    MapAssetSpec route(KUID(453099, 99013, 0), nullptr, c);

    StubWorld w;
    MapKindWorld kinds(w.world.get(), nullptr, nullptr);
    LayerTable layers;
    layers.EnsureDefaultLayer(1);
    kinds.SetLayers(&layers);
    // Starts edited on an unlocked layer, so both objects are placed visible and any later hiding
    // comes from the change of mode.
    kinds.SetEditing(true);
    ASSERT_TRUE(vosktest::RunPostedJob(*w.world, [&] {
        w.world->GetLoadSave()->ApplyRouteSpec(SpecReference(&route));
        SpatialManager& spatial = *w.world->GetSpatialManager();
        std::vector<std::unique_ptr<MapObjectStub>> stubs;
        for (const float x : {kept, thinned}) {
            auto stub = std::make_unique<MapObjectStub>(&kinds, trees.GetKUID());
            stub->TakeSpecParams(trees.GetParams());
            stub->StorePosition(WorldCoordinate(3, -2, x, 0.0f, 0.0f));
            ASSERT_TRUE(stub->EmbedMeshObject(SpecReference(&trees), w.meshes, spatial));
            stubs.push_back(std::move(stub));
        }
        // Both stubs are counted although neither is hidden: the count covers placed vegetation
        // that may thin, whatever its present state. It must include the hidden ones too, or they
        // could not be shown again.
        EXPECT_EQ(kinds.CountThinning(), 2u);
        MapObjectStub& shown = *stubs[0];
        MapObjectStub& thin = *stubs[1];
        EXPECT_FALSE(thin.IsHidden()) << "edited: nothing thins";

        // No UpdateLayerState is called here. The change of mode must itself reach the objects
        // already placed, unlike the change of lock further down, after which the test makes that
        // call.
        kinds.SetEditing(false);
        EXPECT_TRUE(thin.IsHidden());
        EXPECT_EQ(thin.GetSpatialNode()->GetManager(), nullptr);
        // The change of mode goes through the kept object as well, but its thinning value is below
        // the density, so its leaf must stay in the hierarchy.
        EXPECT_FALSE(shown.IsHidden());
        EXPECT_EQ(shown.GetSpatialNode()->GetManager(), &spatial);

        kinds.SetEditing(true);
        EXPECT_FALSE(thin.IsHidden());
        EXPECT_EQ(thin.GetSpatialNode()->GetManager(), &spatial);

        // Locked, it thins while edited too, so the mode changes nothing.
        layers.SetLocked(0, true);
        // Tells the object about the lock. From here on it is hidden in both modes, which the two
        // switches that follow confirm.
        thin.UpdateLayerState();
        EXPECT_TRUE(thin.IsHidden());
        kinds.SetEditing(false);
        EXPECT_TRUE(thin.IsHidden());
        kinds.SetEditing(true);
        EXPECT_TRUE(thin.IsHidden());

        // Ends the stubs that the references shown and thin refer to, so neither may be used
        // below. Each stub must take itself out of the thinning count, or the next change of mode
        // would reach a destroyed object.
        stubs.clear();
        EXPECT_EQ(kinds.CountThinning(), 0u) << "gone objects leave";
        spatial.ApplyPendingChanges();
    }));
    w.world.reset();
}

} // namespace MapObjectStubMeshTestsLocal
