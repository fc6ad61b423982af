#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectSpatialNode.h"
#include "MeshObjectTestSupport.h"
#include "Objects.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundEditing.h"
#include "ground/GroundTrackShaper.h"
#include "ground/GroundWorldMember.h"
#include "sections/GSECTION.h"
#include "sections/GroundGridSection.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldMembers.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"
#include "vertices/GroundVertexAccessor.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace objectsgroundtest {

// Every vertex the brush reaches takes the target height.
struct ToHeight : GroundEffector
{
    float target = 0.0f;
    void ApplyToVertex(GroundVertexAccessor& vertex, float) override { vertex.SetHeight(target); }
};

int Raise(Ground& ground, float x, float y, float radius, float height)
{
    ToHeight effector;
    effector.Init(ground, nullptr);
    effector.target = height;
    return GroundEffector::ApplyBrush(effector, WorldCoordinate(0, 0, x, y, 0.0f, true), radius);
}

WorldBox BoxAround(float x, float y, float radius)
{
    WorldCoordinate centre(0, 0, x, y, 0.0f, true);
    WorldBox box;
    box.InitAround(centre, radius);
    return box;
}

// Worlds of these tests have a ground part and nothing else.
class GroundOnly : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

// A world whose ground is its one loaded classic section at cell (0, 0),
// flat at height 0, and the world's object list.
struct ObjectsOnGround : ::testing::Test
{
    void SetUp() override
    {
        W2WorldMemberServices::Install(&members);
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("ObjectsOnGround"));
    }
    void TearDown() override
    {
        world.reset();
        W2WorldMemberServices::Install(nullptr);
    }
    // The body on the world's thread, with the list and the loaded ground.
    template <typename F> void Run(F body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
            Ground* ground = GroundWorldMember::FindGround(*world);
            ASSERT_NE(ground, nullptr);
            GSECTION* section = ground->FindSection(WorldCoordinate(0, 0, 1, 1, 0, true), true);
            ASSERT_NE(section, nullptr);
            section->LoadNow();
            Objects objects(world.get());
            EXPECT_EQ(objects.GetGround(), ground);
            body(objects, *ground);
        }));
    }

    GroundOnly members;
    std::unique_ptr<W2WorldState> world;
};

// A full object (movable by default) placed at (x, y) with an offset above the ground.
MapObject* PlaceFull(Objects& objects, float x, float y, float offset)
{
    auto* object = new MapObject(nullptr, SpecReference());
    EXPECT_NE(objects.AddObject(object), kWorldNoId);
    object->SetHeightOffset(offset, true);
    object->SetPosition(WorldCoordinate(0, 0, x, y, 40.0f, true));
    return object;
}

MapObjectStub* PlaceStub(Objects& objects, float x, float y, float offset, int16_t cell = 0)
{
    auto* stub = new MapObjectStub(nullptr, KUID(800, 5, 0));
    stub->StorePosition(WorldCoordinate(cell, cell, x, y, 40.0f, true));
    stub->StoreHeightOffset(offset);
    EXPECT_NE(objects.AddObject(stub), kWorldNoId);
    stub->OnTransformChanged();
    return stub;
}


// Placing stands an object at its offset above the loaded ground; where no
// ground is loaded it keeps the height it was given.
TEST_F(ObjectsOnGround, PlacedObjectsStandAtTheirOffsetAboveLoadedGround)
{
    Run([&](Objects& objects, Ground& ground) {
        ASSERT_GT(Raise(ground, 300, 300, 60, 12.0f), 0);
        struct Case
        {
            int16_t cell;
            float x, y, offset, z;
        };
        const Case cases[] = {
            {0, 100, 100, 1.5f, 1.5f},   // flat ground at 0
            {0, 300, 300, 0.25f, 12.25f}, // on the raised patch
            {0, 300, 300, -2.0f, 10.0f}, // sunk into it
            {5, 100, 100, 1.5f, 40.0f},  // a cell without ground: as given
        };
        for (const Case& c : cases) {
            auto* object = new MapObject(nullptr, SpecReference());
            ASSERT_NE(objects.AddObject(object), kWorldNoId);
            object->SetHeightOffset(c.offset, true);
            object->SetPosition(WorldCoordinate(c.cell, c.cell, c.x, c.y, 40.0f, true));
            EXPECT_NEAR(object->GetPosition().z, c.z, 1e-4f) << c.cell << " " << c.x << " " << c.offset;
            const MapObjectStub* stub = PlaceStub(objects, c.x, c.y, c.offset, c.cell);
            EXPECT_NEAR(stub->GetPosition().z, c.z, 1e-4f) << "stub " << c.cell << " " << c.x;
        }
    });
}

// A list bound to the ground loses the objects of a section's cell when the
// ground deletes the section, whoever deletes it; the objects of other cells
// stay. Unbound (or gone, which unbinds it) a list is not told.
TEST_F(ObjectsOnGround, ASectionTheGroundDeletesTakesTheObjectsOfItsCellFromABoundList)
{
    Run([&](Objects& objects, Ground& ground) {
        GSECTION* east = ground.AddSection(PackedCellKey(1, 0), GSECTION::kTagClassic);
        GSECTION* north = ground.AddSection(PackedCellKey(0, 1), GSECTION::kTagClassic);
        GSECTION* far = ground.AddSection(PackedCellKey(2, 0), GSECTION::kTagClassic);
        ASSERT_TRUE(east && north && far);
        const auto place = [&](int16_t x, int16_t y, float at) {
            auto* stub = new MapObjectStub(nullptr, KUID(800, 5, 0));
            stub->StorePosition(WorldCoordinate(x, y, at, 100.0f, 0.0f, true));
            const uint32_t id = objects.AddObject(stub);
            EXPECT_NE(id, kWorldNoId);
            return id;
        };
        const uint32_t home = place(0, 0, 100.0f);
        const uint32_t inEast = place(1, 0, 100.0f);
        const uint32_t intoEast = place(0, 0, 820.0f); // normalises into cell (1, 0)
        const uint32_t inNorth = place(0, 1, 100.0f);
        const uint32_t inFar = place(2, 0, 100.0f);
        const auto has = [&](uint32_t id) { return objects.GetList().GetItem(id) != nullptr; };

        ground.DeleteSection(north);
        EXPECT_TRUE(has(inNorth)) << "an unbound list is not told";

        objects.BindSections(&ground);
        ground.DeleteSection(east);
        EXPECT_FALSE(has(inEast));
        EXPECT_FALSE(has(intoEast));
        EXPECT_TRUE(has(home));
        EXPECT_TRUE(has(inNorth));
        EXPECT_TRUE(has(inFar));
        EXPECT_EQ(objects.GetList().CountItems(), 3u);

        {
            Objects gone(nullptr);
            gone.BindSections(&ground);
        }
        objects.BindSections(nullptr);
        ground.DeleteSection(far);
        EXPECT_TRUE(has(inFar)) << "unbound again";
    });
}

// Ground shaped under placed objects: a refresh of the box stands the objects
// in it on the new ground; objects outside the box keep their heights even
// where their own ground changed too, and an empty box moves nothing.
TEST_F(ObjectsOnGround, RefreshingABoxStandsItsObjectsOnTheShapedGroundAndNoOthers)
{
    Run([&](Objects& objects, Ground& ground) {
        MapObject* inside = PlaceFull(objects, 200, 200, 1.0f);
        MapObjectStub* insideStub = PlaceStub(objects, 210, 195, 0.5f);
        MapObject* outside = PlaceFull(objects, 500, 500, 1.0f);
        ASSERT_NEAR(inside->GetPosition().z, 1.0f, 1e-4f);
        ASSERT_NEAR(outside->GetPosition().z, 1.0f, 1e-4f);

        ASSERT_GT(Raise(ground, 200, 200, 80, 6.0f), 0);
        ASSERT_GT(Raise(ground, 500, 500, 80, 9.0f), 0);
        // Nothing follows before it is told.
        EXPECT_NEAR(inside->GetPosition().z, 1.0f, 1e-4f);

        objects.RefreshInBox(WorldBox());
        EXPECT_NEAR(inside->GetPosition().z, 1.0f, 1e-4f);

        objects.RefreshInBox(BoxAround(200, 200, 40));
        EXPECT_NEAR(inside->GetPosition().z, 7.0f, 1e-4f);
        EXPECT_NEAR(insideStub->GetPosition().z, 6.5f, 1e-4f);
        EXPECT_NEAR(outside->GetPosition().z, 1.0f, 1e-4f);
        // Its render position follows the placed height too.
        EXPECT_NEAR(inside->GetRenderPosition()[2], 7.0f, 1e-4f);

        objects.RefreshInBox(BoxAround(500, 500, 10));
        EXPECT_NEAR(outside->GetPosition().z, 10.0f, 1e-4f);
    });
}

// The index keeps up with moves: an object is found in a box where it
// stands now, not where it stood.
TEST_F(ObjectsOnGround, AMovedObjectIsRefreshedWhereItStandsNow)
{
    Run([&](Objects& objects, Ground& ground) {
        MapObject* object = PlaceFull(objects, 100, 100, 0.0f);
        object->SetPosition(WorldCoordinate(0, 0, 600, 100, 0.0f, true));
        ASSERT_GT(Raise(ground, 100, 100, 50, 4.0f), 0);
        ASSERT_GT(Raise(ground, 600, 100, 50, 8.0f), 0);
        objects.RefreshInBox(BoxAround(100, 100, 30));
        EXPECT_NEAR(object->GetPosition().z, 0.0f, 1e-4f);
        objects.RefreshInBox(BoxAround(600, 100, 30));
        EXPECT_NEAR(object->GetPosition().z, 8.0f, 1e-4f);
        // Gone from the list, it is in no box.
        objects.GetList().Remove(object);
        ASSERT_GT(Raise(ground, 600, 100, 50, 2.0f), 0);
        objects.RefreshInBox(BoxAround(600, 100, 30));
        EXPECT_NEAR(object->GetPosition().z, 8.0f, 1e-4f);
        delete object;
    });
}

// The track's flatten shapes the ground under a stretch and tells the list
// the area: the object beside the track stands on the flattened ground, the
// one far off stays.
TEST_F(ObjectsOnGround, AFlattenedStretchCarriesTheObjectsBesideItToTheNewGround)
{
    Run([&](Objects& objects, Ground& ground) {
        WorldCel cel;
        GroundTrackShaper shaper(
            ground,
            [](Ground& g, GroundUndoHistory* undo, const GroundTrackShaper::Stroke& stroke) {
                ToHeight effector;
                effector.Init(g, undo);
                effector.target = stroke.targetHeight;
                return GroundEffector::ApplyBrush(effector, stroke.centre, stroke.radius);
            },
            [&objects](const WorldBox& changed) { objects.RefreshInBox(changed); });
        cel.SetGroundShaper(&shaper);
        TrackStretch* stretch = cel.GetTrackStretch(cel.Connect(cel.NewTrackVertex(WorldCoordinate(0, 0, 300, 300, 5, true)),
                                                                cel.NewTrackVertex(WorldCoordinate(0, 0, 300, 320, 5, true))));
        ASSERT_NE(stretch, nullptr);
        stretch->SetStateFlags(stretch->GetStateFlags() | TrackStretch::kFlagFixedHeight);
        MapObject* beside = PlaceFull(objects, 302, 310, 0.5f);
        MapObject* far = PlaceFull(objects, 600, 600, 0.5f);
        ASSERT_GT(stretch->FlattenGround(nullptr), 0);
        const float under = ground.GetHeightAt(beside->GetPosition());
        EXPECT_NEAR(under, 5.0f, 1e-3f);
        EXPECT_NEAR(beside->GetPosition().z, under + 0.5f, 1e-4f);
        EXPECT_NEAR(far->GetPosition().z, 0.5f, 1e-4f);
        cel.SetGroundShaper(nullptr);
    });
}

TagContainer FloatingConfig()
{
    const char* text = "kind \"scenery\"\nholvar-build 3.5\nfloating 1.5\n"
                       "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n";
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text));
    c.LoadFromStream(in, false);
    return c;
}

// A floating object stands its spec's height above the water under it, or
// above the ground where that is higher or no water is; the water's change
// reaches the floating objects, and only them.
TEST_F(ObjectsOnGround, AFloatingObjectStandsAboveTheWaterOrTheGround)
{
    MapObjectAssetSpec boat{KUID(800, 77, 0), nullptr, FloatingConfig()};
    boat.Init();
    Run([&](Objects& objects, Ground& ground) {
        GSECTION* section = ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0, true), true);
        ASSERT_NE(section, nullptr);
        // Water at 3 m over the 20 m cell at (100..120, 100..120); none at (300, 300).
        ASSERT_NE(section->SetWaterHeight(5, 5, 3.0f), nullptr);
        auto* afloat = new MapObject(nullptr, SpecReference(&boat));
        ASSERT_TRUE(afloat->HasFlagBit(MapObject::kBitFloating));
        ASSERT_NE(objects.AddObject(afloat), kWorldNoId);
        afloat->SetPosition(WorldCoordinate(0, 0, 110, 110, 40.0f, true));
        EXPECT_NEAR(afloat->GetPosition().z, 4.5f, 1e-4f) << "1.5 m above the water";
        auto* ashore = new MapObject(nullptr, SpecReference(&boat));
        ASSERT_NE(objects.AddObject(ashore), kWorldNoId);
        ashore->SetPosition(WorldCoordinate(0, 0, 300, 300, 40.0f, true));
        EXPECT_NEAR(ashore->GetPosition().z, 1.5f, 1e-4f) << "no water: above the ground";
        MapObject* fixed = PlaceFull(objects, 112, 112, 0.25f);
        EXPECT_NEAR(fixed->GetPosition().z, 0.25f, 1e-4f) << "an object that does not float stands on the ground";

        // The ground rises above the water: the ground is higher.
        ASSERT_GT(Raise(ground, 110, 110, 30, 5.0f), 0);
        objects.RefreshInBox(BoxAround(110, 110, 5));
        EXPECT_NEAR(afloat->GetPosition().z, 6.5f, 1e-4f);
        EXPECT_NEAR(fixed->GetPosition().z, 5.25f, 1e-4f);

        // The ground rises again and the water over it: only floating
        // objects are placed again.
        ASSERT_GT(Raise(ground, 110, 110, 30, 7.0f), 0);
        ASSERT_NE(section->SetWaterHeight(5, 5, 9.0f), nullptr);
        objects.RefreshFloating();
        EXPECT_NEAR(afloat->GetPosition().z, 10.5f, 1e-4f);
        EXPECT_NEAR(fixed->GetPosition().z, 5.25f, 1e-4f);
        // Gone before the spec.
        objects.GetList().RemoveAll();
    });
}

TagContainer SceneryConfig(const char* extra)
{
    const std::string text = std::string("kind \"scenery\"\nholvar-build 3.5\n") + extra +
                             "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n";
    TagContainer c = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    c.LoadFromStream(in, false);
    return c;
}

SpatialCullView ViewAt(float x, float y)
{
    SpatialCullView view;
    view.position = WorldCoordinate(0, 0, x, y, 0.0f, true);
    view.gridX = int32_t(std::floor(x / 20.0f));
    view.gridY = int32_t(std::floor(y / 20.0f));
    view.noDirection = true;
    view.ahead = view.position;
    return view;
}

// An object afloat keeps its mesh object's time update running as the
// world's time passes, while its leaf is shown; one that does not float, or
// no longer does (the ground rose above the water), lets it go at the next
// step, and water rising over it again sets it afloat once more.
TEST_F(ObjectsOnGround, AnObjectAfloatKeepsItsTimeUpdateRunningWhileShown)
{
    // "floating 0": afloat only where the water is above the ground.
    MapObjectAssetSpec raft{KUID(800, 78, 0), nullptr, SceneryConfig("floating 0\n")};
    raft.Init();
    MapObjectAssetSpec buoy{KUID(800, 79, 0), nullptr, SceneryConfig("floating 0.5\n")};
    buoy.Init();
    MapObjectAssetSpec rock{KUID(800, 80, 0), nullptr, SceneryConfig("")};
    rock.Init();
    meshobjecttest::World w(false);
    Run([&](Objects& objects, Ground& ground) {
        SpatialManager& spatial = *world->GetSpatialManager();
        GSECTION* section = ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0, true), true);
        ASSERT_NE(section, nullptr);
        ASSERT_NE(section->SetWaterHeight(5, 5, 3.0f), nullptr) << "water at 3 m over (100..120, 100..120)";
        auto place = [&](MapObjectAssetSpec& spec, float x, float y) {
            auto* object = new MapObject(nullptr, SpecReference(&spec));
            EXPECT_NE(objects.AddObject(object), kWorldNoId);
            EXPECT_TRUE(object->EmbedMeshObject(w.world, spatial));
            object->SetPosition(WorldCoordinate(0, 0, x, y, 40.0f, true));
            return object;
        };
        MapObject* onWater = place(raft, 110, 110);
        MapObject* ashore = place(raft, 150, 150);
        MapObject* bobbing = place(buoy, 150, 110);
        MapObject* fixed = place(rock, 112, 112);
        struct Case
        {
            MapObject* object;
            bool afloat;
            float z;
        };
        const Case cases[] = {{onWater, true, 3.0f}, {ashore, false, 0.0f}, {bobbing, true, 0.5f}, {fixed, false, 0.0f}};
        // The world's thread is no test thread: a trace's per-thread stack there would
        // outlive the test, so each check names its case itself.
        for (const Case& c : cases) {
            const auto which = &c - cases;
            EXPECT_EQ(c.object->IsAfloat(), c.afloat) << "case " << which;
            EXPECT_NEAR(c.object->GetPosition().z, c.z, 1e-4f) << "case " << which;
            EXPECT_EQ(w.cull.HasTimeUpdater(c.object->GetMeshObject()), c.afloat) << "case " << which << ", placed afloat: registered";
        }
        // Not shown yet: afloat or not, the first step lets the updater go.
        w.cull.UpdateTime(0.1f);
        EXPECT_FALSE(w.cull.HasTimeUpdater(onWater->GetMeshObject()));

        spatial.ApplyPendingChanges();
        spatial.Update(ViewAt(120, 120));
        for (const Case& c : cases) {
            ASSERT_TRUE(c.object->GetSpatialNode()->IsShownOrQueued());
            EXPECT_TRUE(w.cull.HasTimeUpdater(c.object->GetMeshObject())) << "showing registers it";
        }
        // A minute of the world's time: the objects afloat keep it, the others not.
        for (int i = 0; i < 600; ++i)
            w.cull.UpdateTime(0.1f);
        for (const Case& c : cases)
            EXPECT_EQ(w.cull.HasTimeUpdater(c.object->GetMeshObject()), c.afloat);

        // The ground rises above the water: the raft stands on it, and lets go.
        ASSERT_GT(Raise(ground, 110, 110, 30, 5.0f), 0);
        objects.RefreshInBox(BoxAround(110, 110, 5));
        EXPECT_FALSE(onWater->IsAfloat());
        EXPECT_NEAR(onWater->GetPosition().z, 5.0f, 1e-4f);
        w.cull.UpdateTime(0.1f);
        EXPECT_FALSE(w.cull.HasTimeUpdater(onWater->GetMeshObject()));

        // The water rises over it again: afloat, and it keeps running.
        ASSERT_NE(section->SetWaterHeight(5, 5, 9.0f), nullptr);
        objects.RefreshFloating();
        EXPECT_TRUE(onWater->IsAfloat());
        EXPECT_NEAR(onWater->GetPosition().z, 9.0f, 1e-4f);
        for (int i = 0; i < 10; ++i)
            w.cull.UpdateTime(0.1f);
        EXPECT_TRUE(w.cull.HasTimeUpdater(onWater->GetMeshObject()));
        // Gone before the specs and the mesh world.
        objects.GetList().RemoveAll();
        w.cull.UpdateTime(0.1f);
    });
}

// The ground's heights every 5 m over the box round the two places the
// object stands, as the height query sees them.
std::vector<float> HeightsAround(Ground& ground)
{
    std::vector<float> out;
    for (float y = 240.0f; y <= 360.0f; y += 5.0f)
        for (float x = 240.0f; x <= 560.0f; x += 5.0f)
            out.push_back(ground.GetHeightAt(WorldCoordinate(0, 0, x, y, 0.0f, true)));
    return out;
}

// An object whose spec has a dig hole cuts its hole into the ground under
// it as it is placed (drawn ground left out, the height there the object's),
// takes it along when it moves, stands on the ground it dug rather than on
// its own hole, and leaves the ground as it was when it is deleted.
TEST_F(ObjectsOnGround, AnObjectWithADigHoleCutsTheGroundUnderItAndTakesTheHoleAlongAndAway)
{
    MapObjectAssetSpec cellar{KUID(800, 78, 0), nullptr, SceneryConfig("dighole 4,2\n")};
    cellar.Init();
    ASSERT_TRUE(cellar.GetParams().flags & (uint64_t(1) << MapObject::kBitDigHole));
    Run([&](Objects& objects, Ground& ground) {
        GroundWorkerHost& host = GroundWorldMember::Find(*world)->Host();
        auto* section = static_cast<GroundGridSection*>(ground.FindSection(WorldCoordinate(0, 0, 1, 1, 0, true), false));
        ASSERT_NE(section, nullptr);
        ASSERT_GT(Raise(ground, 300, 300, 60, 12.0f), 0);
        host.RunWorldCalls();
        const std::vector<float> before = HeightsAround(ground);
        ASSERT_TRUE(section->GetHoleCut().Empty());

        auto* object = new MapObject(nullptr, SpecReference(&cellar));
        ASSERT_NE(objects.AddObject(object), kWorldNoId);
        object->SetHeightOffset(-3.0f, true);
        object->SetPosition(WorldCoordinate(0, 0, 300, 300, 0.0f, true));
        EXPECT_NEAR(object->GetPosition().z, 9.0f, 1e-4f);
        host.RunWorldCalls();
        const WorldCoordinate first(0, 0, 300, 300, 0.0f, true);
        EXPECT_EQ(ground.GetHeightAt(first), 9.0f);
        EXPECT_EQ(section->GetHoleCut().covered.size(), 8u) << "4 by 2 vertices of 10 m";
        EXPECT_NE(HeightsAround(ground), before);

        // Placed again it stands on the dug ground, not on its own hole.
        object->SetHeightOffset(-2.0f, true);
        EXPECT_NEAR(object->GetPosition().z, 10.0f, 1e-4f);
        host.RunWorldCalls();
        EXPECT_EQ(ground.GetHeightAt(first), 10.0f);

        object->SetPosition(WorldCoordinate(0, 0, 500, 300, 0.0f, true));
        EXPECT_NEAR(object->GetPosition().z, -2.0f, 1e-4f);
        host.RunWorldCalls();
        EXPECT_EQ(ground.GetHeightAt(first), 12.0f);
        EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 500, 300, 0.0f, true)), -2.0f);
        EXPECT_EQ(section->GetHoleCut().covered.size(), 8u);

        objects.GetList().Remove(object);
        delete object;
        host.RunWorldCalls();
        EXPECT_TRUE(section->GetHoleCut().Empty());
        EXPECT_EQ(HeightsAround(ground), before);
    });
}

} // namespace objectsgroundtest
