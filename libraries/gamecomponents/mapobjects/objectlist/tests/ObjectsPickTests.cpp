// Picking the world's objects with a ray: the nearest object whose meshes are
// shown, within 2000 m of the camera, whose flags match; a lever hit in front
// of the scenery wins over it, one behind it is not seen. The objects' meshes
// follow a move of the render origin.

#include "MapObjectAssetSpec.h"
#include "MapObjectStub.h"
#include "MeshObject.h"
#include "MeshObjectTestSupport.h"
#include "Objects.h"
#include "PostedJobSupport.h"
#include "geometry/ZelGeometry.h"
#include "index/AssetIndex.h"
#include "meshes/MeshLODTable.h"
#include "spatial/SpatialManager.h"
#include "spec/MeshObjectSpecMixin.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace objectspicktest {

using meshobjecttest::BoxSubject;
using meshobjecttest::Config;

struct PickWorld : ::testing::Test
{
    PickWorld()
    {
        AssetIndex::Global().StartEmptySettings();
        spec.Init();
        BoxSubject boxes;
        spec.PrecacheOn(boxes);
    }
    ~PickWorld() override { world.reset(); }

    // A stub of the box spec at x along the x axis, its meshes shown.
    MapObjectStub* Place(Objects& objects, float x, bool lever = false)
    {
        auto* stub = new MapObjectStub(nullptr, spec.GetKUID());
        stub->StorePosition(WorldCoordinate(0, 0, x, 0.0f, 0.0f));
        stub->SetFlagBit(Objects::kBitJunction, lever);
        objects.AddObject(stub);
        EXPECT_TRUE(stub->EmbedMeshObject(SpecReference(&spec), meshes, *world->GetSpatialManager()));
        stub->GetMeshObject()->LockMeshes(1);
        return stub;
    }

    MapObjectAssetSpec spec{KUID(800, 97, 0), nullptr,
                            Config("kind \"scenery\"\nholvar-build 3.5\n"
                                   "mesh-table\n{\n  default\n  {\n    auto-create 1\n  }\n}\n")};
    std::unique_ptr<W2WorldState> world =
        std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("PickTest"));
    MeshObjectWorld meshes;
};

// From the origin along +x, a metre up.
const Zel::Ray kAlongX(Zel::Vector3{1, 0, 0}, Zel::Vector3{0, 0, 1});

TEST_F(PickWorld, TheNearestShownObjectInRangeWhoseFlagsMatchIsPicked)
{
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Objects objects(world.get());
        MapObjectStub* far = Place(objects, 100.0f);
        MapObjectStub* near = Place(objects, 50.0f);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false), near);
        // The ray passes beside both.
        EXPECT_EQ(objects.Pick(Zel::Ray(Zel::Vector3{1, 0, 0}, Zel::Vector3{0, 5, 1}), 0, 0, false), nullptr);
        // Flags: a bit neither has, asked set, passes both over; asked clear, it matches.
        constexpr uint64_t kBit = uint64_t(1) << 20;
        EXPECT_EQ(objects.Pick(kAlongX, kBit, kBit, false), nullptr);
        EXPECT_EQ(objects.Pick(kAlongX, kBit, 0, false), near);
        near->SetFlagBit(20, true);
        EXPECT_EQ(objects.Pick(kAlongX, kBit, kBit, false), near);
        EXPECT_EQ(objects.Pick(kAlongX, kBit, 0, false), far);
        // The asset-name filter: none matches all, an empty one nothing, an
        // alternative that is empty every name; the box asset has no name.
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false, nullptr), near);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false, ""), nullptr);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false, "Hut"), nullptr);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false, "Hut|"), near);
        // Without its meshes an object is not seen.
        near->GetMeshObject()->UnlockMeshes(1);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false), far);

        // Beyond 2000 m nothing is seen, hit or not.
        Objects remote(world.get());
        Place(remote, 2500.0f);
        EXPECT_EQ(remote.Pick(kAlongX, 0, 0, false), nullptr);
        EXPECT_NE(remote.Pick(Zel::Ray(Zel::Vector3{1, 0, 0}, Zel::Vector3{1000, 0, 1}), 0, 0, false), nullptr)
            << "from 1500 m it is";
    }));
}

TEST_F(PickWorld, ALeverInFrontOfTheSceneryWinsAndOneBehindItIsNotSeen)
{
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        struct Case
        {
            const char* what;
            float scenery, lever;
            bool leverWins;
        };
        const Case cases[] = {{"lever in front", 50.0f, 45.0f, true},
                              {"lever just behind", 50.0f, 52.0f, false},
                              {"lever alone", 0.0f, 60.0f, true}};
        for (const Case& c : cases) {
            // No SCOPED_TRACE on the world's thread: gtest's per-thread trace
            // stack would outlive the test and be reported as a leak.
            Objects objects(world.get());
            MapObjectStub* scenery = c.scenery > 0.0f ? Place(objects, c.scenery) : nullptr;
            MapObjectStub* lever = Place(objects, c.lever, true);
            EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false), c.leverWins ? lever : scenery) << c.what;
        }
        // Of two levers in front, the one hit nearest its own place: the ray
        // hits each 1 m before it, which is a smaller share of the farther hit.
        Objects objects(world.get());
        Place(objects, 80.0f);
        Place(objects, 20.0f, true);
        MapObjectStub* farther = Place(objects, 60.0f, true);
        EXPECT_EQ(objects.Pick(kAlongX, 0, 0, false), farther);
    }));
}

// When the render origin moves a cell east, every object's meshes move a
// cell west in render space, standing where the object does.
TEST_F(PickWorld, AfterTheRenderOriginMovesTheObjectsMeshesStandWhereTheObjectsDo)
{
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        Objects objects(world.get());
        MapObjectStub* a = Place(objects, 100.0f);
        MapObjectStub* b = Place(objects, 300.0f);
        EXPECT_FLOAT_EQ(a->GetMeshObject()->GetLocalPosition().x, 100.0f);
        meshes.renderOriginX = 1;
        objects.OnRenderOriginMoved();
        EXPECT_FLOAT_EQ(a->GetMeshObject()->GetLocalPosition().x, 100.0f - WorldCoordinate::kCellSize);
        EXPECT_FLOAT_EQ(b->GetMeshObject()->GetLocalPosition().x, 300.0f - WorldCoordinate::kCellSize);
        // The ray from the new origin's frame still finds the nearer one.
        const Zel::Ray along(Zel::Vector3{1, 0, 0}, Zel::Vector3{-WorldCoordinate::kCellSize, 0, 1});
        EXPECT_EQ(objects.Pick(along, 0, 0, false), a);
    }));
}

} // namespace objectspicktest
