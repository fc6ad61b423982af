/*
 * Checks the spatial node against a real world state and its spatial manager, with mesh objects
 * living in a small stand-alone mesh world. A typical test places owners, makes objects and nodes,
 * registers the nodes inside a posted job, then moves the camera or flips a condition and runs
 * visibility passes. Results are read from the node's shown state and from what showing leaves on
 * the object: its lock mask, its created meshes and its cull registration.
 */
#include "MeshObjectSpatialNode.h"
#include "MeshObjectTestSupport.h"
#include "index/AssetIndex.h"
#include "spatial/SpatialManager.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace meshobjecttest;

namespace
{

constexpr float kPi = 3.14159265f;

// An owner that only reports a position. Nodes compute their bounds from it, so it is set before
// they are registered.
struct Placed : MeshObjectOwner
{
    WorldCoordinate at;
    WorldCoordinate GetOwnerPlacement() override { return at; }
};

bool Created(const MeshObject& object, uint32_t index)
{
    // GetInstance can give null, which counts as not created.
    const MeshInstance* m = object.GetInstance(index);
    return m != nullptr && m->Has(MeshInstance::kCreated);
}

// The camera at cell (0, 0) (100, 200), grid point (5, 10), looking north.
// An ordinary object reaches 40 % of the 2000 m draw distance at detail 1:
// 40 grid units, and only ahead of the camera.
void CameraAt(W2WorldState& world, float y)
{
    world.SetFocusCoordinate(WorldCoordinate(0, 0, 100.0f, y, 50.0f, true));
    // A quarter turn about the x axis aims the view along +y, which these tests call north.
    world.SetFocusDirection(W2Quaternion::AboutAxis({1.0f, 0.0f, 0.0f}, kPi / 2));
    world.UpdateViewTarget();
}

// Needs no world, because RectAround is a pure static function. The cases cover a plain position,
// a negative cell, the backdrop radius and unusable radii.
TEST(MeshObjectSpatialNode, RectanglesAreSquaresOfTheRadiusInGridUnits)
{
    struct Case
    {
        WorldCoordinate at;
        float radius;
        SpatialRect rect;
    };
    // In the second case x is 36 + 0 = 36 and y is -36 + 35 = -1. A radius of 20 m gives e =
    // trunc(1.999) = 1, hence 35 to 37 and -2 to 0.
    const Case cases[] = {
        {WorldCoordinate(0, 0, 100.0f, 200.0f, 0.0f), 2.0f, SpatialRect::Make(4, 6, 9, 11)},
        {WorldCoordinate(1, -1, 19.0f, 700.0f, 0.0f), 20.0f, SpatialRect::Make(35, 37, -2, 0)},
        {WorldCoordinate(0, 0, 0.0f, 0.0f, 0.0f), 16000.0f, SpatialRect::Make(-800, 800, -800, 800)},
        // No radius (or a broken one) still gives the point's own unit.
        {WorldCoordinate(2, 3, 40.0f, 60.0f, 0.0f), -5.0f, SpatialRect::Make(74, 74, 111, 111)},
        {WorldCoordinate(2, 3, 40.0f, 60.0f, 0.0f), std::nanf(""), SpatialRect::Make(74, 74, 111, 111)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeshObjectSpatialNode::RectAround(c.at, c.radius), c.rect) << c.at.x << " " << c.radius;
}

// Three objects share one asset and differ only in where their owners stand, so any difference in
// what is shown comes from distance and direction.
TEST(MeshObjectSpatialNode, AWorldShowsTheMeshesOfObjectsInReachAndLetsThemGoOutOfReach)
{
    AssetIndex::Global().StartEmptySettings();
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("MeshSpatialTest"));
    Asset asset;
    World w(false);
    // 20 units ahead, 70 units ahead and 15 units behind the camera.
    Placed nearAt, farAt, behindAt;
    // In grid units the y positions are 30, 80 and -5, against the camera's 10.
    nearAt.at = WorldCoordinate(0, 0, 100.0f, 600.0f, 0.0f);
    farAt.at = WorldCoordinate(0, 0, 100.0f, 1600.0f, 0.0f);
    behindAt.at = WorldCoordinate(0, 0, 100.0f, -100.0f, 0.0f);
    MeshObject nearObject(asset.Ref(), &w.world, false), farObject(asset.Ref(), &w.world, false),
        behindObject(asset.Ref(), &w.world, false);
    nearObject.SetOwner(&nearAt);
    farObject.SetOwner(&farAt);
    behindObject.SetOwner(&behindAt);
    // Marks the meshes that are to exist, but creates none yet; that waits until the node is
    // shown.
    for (MeshObject* object : {&nearObject, &farObject, &behindObject})
        object->ShowAutoCreateMeshes();
    MeshObjectSpatialNode nearNode(nearObject), farNode(farObject), behindNode(behindObject);
    EXPECT_EQ(nearNode.GetVisibilityClass(), 1);
    EXPECT_EQ(nearNode.GetSpatialName(), asset.spec->GetDescription());
    EXPECT_FLOAT_EQ(nearNode.GetShowWeight(), asset.spec->GetRadius() / 50.0f + 0.6f);

    // The job captures the locals by reference, so RunPostedJob must have finished with it before
    // the test goes on to reset the world.
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        for (MeshObjectSpatialNode* node : {&nearNode, &farNode, &behindNode})
            spatial.Register(*node);
        CameraAt(*world, 200.0f);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(nearNode.IsShown());
        // Lock 1 is the one Show takes, so a mask of 1 means that this lock alone is held.
        EXPECT_EQ(nearObject.GetLockMask(), 1u);
        EXPECT_TRUE(Created(nearObject, kDay));
        EXPECT_TRUE(nearObject.GetStateFlags() & MeshObject::kAnimationsEnabled);
        EXPECT_TRUE(w.cull.HasLODUpdater(&nearObject));
        for (MeshObject* object : {&farObject, &behindObject}) {
            EXPECT_EQ(object->GetLockMask(), 0u);
            EXPECT_FALSE(Created(*object, kDay));
        }
        // Not even queued: the cull rejected these nodes, which is different from a node waiting
        // for its meshes.
        EXPECT_FALSE(farNode.IsShownOrQueued());
        EXPECT_FALSE(behindNode.IsShownOrQueued());

        // 3000 m further north the near object is behind and out of reach:
        // hidden at the next hide pass, its meshes go.
        CameraAt(*world, 3200.0f);
        world->UpdateSpatialVisibility(0.02f);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_FALSE(nearNode.IsShownOrQueued());
        // The lock, the meshes, the animations and the cull entry are checked one by one, since
        // OnHide has to undo each of them.
        EXPECT_EQ(nearObject.GetLockMask(), 0u);
        EXPECT_FALSE(Created(nearObject, kDay));
        EXPECT_FALSE(nearObject.GetStateFlags() & MeshObject::kAnimationsEnabled);
        EXPECT_FALSE(w.cull.HasLODUpdater(&nearObject));
        // The far one is now 40 units behind: still not shown.
        EXPECT_FALSE(farNode.IsShownOrQueued());

        // The nodes are taken out while the manager still exists; both the nodes and the world are
        // about to go.
        for (MeshObjectSpatialNode* node : {&nearNode, &farNode, &behindNode})
            spatial.Unregister(*node);
    }));
    // The world was declared first and would otherwise be destroyed last, after the nodes and
    // objects. Resetting it here ends it while they are still alive.
    world.reset();
}

// Mesh files whose render side is still uploading until the test says so.
class UploadingMeshServices : public MeshServices
{
public:
    // The test uses 2 for still uploading and 1 for loaded. It is changed between passes to let
    // the waiting object through.
    int32_t state = 2;
    int32_t GetLoadState(const MeshLODTable&) override { return state; }
};

// Keeps the node in reach but its meshes unfinished, so that PrepareShow answers not ready and the
// manager has to ask again on a later pass.
TEST(MeshObjectSpatialNode, AnObjectWaitsInTheQueueUntilItsMeshesHaveLoaded)
{
    AssetIndex::Global().StartEmptySettings();
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("MeshSpatialWait"));
    Asset asset;
    UploadingMeshServices uploading;
    World w(false);
    Placed at;
    // Grid y is 20, ten units ahead of the camera and well inside the reach of 40, so only loading
    // can hold the object back.
    at.at = WorldCoordinate(0, 0, 100.0f, 400.0f, 0.0f);
    MeshObject object(asset.Ref(), &w.world, false);
    object.SetOwner(&at);
    object.ShowAutoCreateMeshes();
    MeshObjectSpatialNode node(object);
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        spatial.Register(node);
        CameraAt(*world, 200.0f);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_FALSE(node.IsShown());
        // Together with the line above this means queued: chosen by the cull, but not yet shown.
        EXPECT_TRUE(node.IsShownOrQueued());
        EXPECT_EQ(object.GetLockMask(), 0u);
        EXPECT_EQ(spatial.GetPendingShowCount(), 1u);
        // Uploaded: the next pass shows it.
        uploading.state = 1;
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(node.IsShown());
        EXPECT_EQ(object.GetLockMask(), 1u);
        EXPECT_TRUE(Created(object, kDay));
        // Unregistering a shown node must run its hiding as well, or the object would keep its
        // lock and its meshes.
        spatial.Unregister(node);
        EXPECT_FALSE(node.IsShownOrQueued());
        EXPECT_EQ(object.GetLockMask(), 0u) << "unregistering hides it";
    }));
    world.reset();
}

// Two objects stand at the same place under the same missing ground, and only one of their nodes
// is a backdrop. The ground callback records the rectangles it is asked about and answers from a
// flag the test flips.
TEST(MeshObjectSpatialNode, AnObjectWaitsForTheGroundUnderItAndABackdropDoesNot)
{
    AssetIndex::Global().StartEmptySettings();
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("MeshSpatialGround"));
    Asset asset;
    World w(false);
    bool groundLoaded = false;
    std::vector<SpatialRect> asked;
    w.world.isGroundLoaded = [&](const SpatialRect& rect) {
        asked.push_back(rect);
        return groundLoaded;
    };
    Placed at;
    at.at = WorldCoordinate(0, 0, 100.0f, 400.0f, 0.0f);
    MeshObject object(asset.Ref(), &w.world, false), backdrop(asset.Ref(), &w.world, false);
    object.SetOwner(&at);
    backdrop.SetOwner(&at);
    object.ShowAutoCreateMeshes();
    backdrop.ShowAutoCreateMeshes();
    MeshObjectSpatialNode node(object), far(backdrop);
    // Set before registration, so the node enters the hierarchy with class 4 and the large radius
    // from the start.
    far.SetBackdrop(true);
    EXPECT_EQ(far.GetVisibilityClass(), 4);
    EXPECT_FLOAT_EQ(far.GetRadius(), MeshObjectSpatialNode::kBackdropRadius);
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        spatial.Register(node);
        spatial.Register(far);
        CameraAt(*world, 200.0f);
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(far.IsShown()) << "a backdrop does not wait for the ground";
        EXPECT_FALSE(node.IsShown());
        EXPECT_EQ(object.GetLockMask(), 0u);
        // Guards the back() below, which is undefined on an empty vector.
        ASSERT_FALSE(asked.empty());
        // The backdrop never asks about the ground, so the last rectangle belongs to the ordinary
        // node. The placement lies within its 720 m cell, so normalising leaves it unchanged and
        // RectAround can be compared directly.
        EXPECT_EQ(asked.back(), MeshObjectSpatialNode::RectAround(at.at, node.GetRadius()));
        groundLoaded = true;
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(node.IsShown());
        EXPECT_EQ(object.GetLockMask(), 1u);
        spatial.Unregister(node);
        spatial.Unregister(far);
    }));
    world.reset();
}

// Follows an editor-only object from driving into the editor and back, with an ordinary object at
// the same place as the control. Both transitions matter: one hides a node that was shown empty,
// the other a node that holds meshes.
TEST(MeshObjectSpatialNode, AnEditorOnlyObjectShowsItsMeshesInTheEditorAndNoneWhileDriving)
{
    AssetIndex::Global().StartEmptySettings();
    auto world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("MeshSpatialEditorOnly"));
    Asset asset;
    World w(false);
    w.world.editor = false;
    Placed at;
    at.at = WorldCoordinate(0, 0, 100.0f, 400.0f, 0.0f);
    MeshObject plannerOnly(asset.Ref(), &w.world, false), plain(asset.Ref(), &w.world, false);
    plannerOnly.SetOwner(&at);
    plain.SetOwner(&at);
    plannerOnly.ShowAutoCreateMeshes();
    plain.ShowAutoCreateMeshes();
    MeshObjectSpatialNode node(plannerOnly), plainNode(plain);
    node.SetEditorOnly(true);
    ASSERT_TRUE(vosktest::RunPostedJob(*world, [&] {
        SpatialManager& spatial = *world->GetSpatialManager();
        spatial.Register(node);
        spatial.Register(plainNode);
        CameraAt(*world, 200.0f);
        world->UpdateSpatialVisibility(0.02f);
        // Driving: the node counts as shown, but nothing of it is made.
        EXPECT_TRUE(node.IsShown());
        EXPECT_EQ(plannerOnly.GetLockMask(), 0u);
        EXPECT_FALSE(Created(plannerOnly, kDay));
        EXPECT_FALSE(w.cull.HasLODUpdater(&plannerOnly));
        EXPECT_TRUE(plainNode.IsShown());
        EXPECT_TRUE(Created(plain, kDay));

        // Into the editor: hidden, then shown again with its meshes.
        w.world.editor = true;
        // The flag has to change before this call, because the next pass decides from it whether
        // meshes are made.
        node.OnEditorModeChanged();
        plainNode.OnEditorModeChanged();
        // Hidden at once by the call itself; being shown again takes the pass that follows.
        EXPECT_FALSE(node.IsShown());
        EXPECT_TRUE(plainNode.IsShown()) << "an ordinary object stays shown";
        world->UpdateSpatialVisibility(0.02f);
        EXPECT_TRUE(node.IsShown());
        EXPECT_EQ(plannerOnly.GetLockMask(), 1u);
        EXPECT_TRUE(Created(plannerOnly, kDay));
        EXPECT_TRUE(w.cull.HasLODUpdater(&plannerOnly));

        // Back to driving: its meshes go, and the next show makes none.
        w.world.editor = false;
        node.OnEditorModeChanged();
        // The editor flag is already false here, yet the lock must still be released. This works
        // because OnHide goes by what Show recorded, not by the current mode.
        EXPECT_EQ(plannerOnly.GetLockMask(), 0u);
        EXPECT_FALSE(Created(plannerOnly, kDay));
        world->UpdateSpatialVisibility(0.02f);
        // Shown once more, but empty, as in the first pass.
        EXPECT_TRUE(node.IsShown());
        EXPECT_EQ(plannerOnly.GetLockMask(), 0u);
        EXPECT_FALSE(Created(plannerOnly, kDay));
        // The control object has kept its meshes through both mode changes.
        EXPECT_TRUE(Created(plain, kDay));
        spatial.Unregister(node);
        spatial.Unregister(plainNode);
    }));
    world.reset();
}

} // namespace
