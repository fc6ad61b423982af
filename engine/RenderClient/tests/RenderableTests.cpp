/*
 * Runs renderables and attachment points in a test world and checks the calls a recording server
 * logs and the state the objects report. A change to a renderable queues it in its world, and
 * ApplyQueuedRenderables sends the result, so the tests empty the log with Take before the step
 * they judge. The attachment point tests follow visibility, world and transform from parent to
 * child, then the frames that snapshots return and a point bound to a renderable. Where a
 * recording server is used it is declared first, so it is destroyed after everything that reports
 * to it.
 */
#include "mesh/ClientMesh.h"
#include "nodes/ClientGeometryNode.h"
#include "renderables/W2AttachmentPoint.h"
#include "renderables/W2AttachmentPointAnimated.h"
#include "renderables/W2AttachmentPointSnapshot.h"
#include "renderables/W2Renderable.h"

#include "RecordingServerInterface.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A renderable over a new geometry node (the renderable holds the node).
std::unique_ptr<W2Renderable> MakeRenderable()
{
    auto* node = new ClientGeometryNode();
    auto renderable = std::make_unique<W2Renderable>(node);
    // Drops the reference that came with new, which leaves the renderable's own. Destroying the
    // renderable then logs the node's Release, as the first test expects.
    node->Release();
    return renderable;
}

// Writes the node's server handle the way the log does, so handle 7 gives "#7" and expected calls
// can be put together as strings.
std::string Handle(const W2Renderable& renderable)
{
    return "#" + std::to_string(renderable.GetNode()->GetServerHandle());
}

TEST(Renderables, ChangesReachTheSceneOncePerDrain)
{
    RecordingServerInterface server;
    TestRenderWorld world;
    auto renderable = MakeRenderable();
    // Kept as a string because the last check needs it after the renderable is gone.
    const std::string node = Handle(*renderable);
    const std::string scene = "#" + std::to_string(world.GetRenderScene()->GetServerHandle());
    renderable->AssignWorld(&world);
    renderable->SetLocalPosition({1, 2, 3});
    renderable->SetLocalPosition({1, 2, 3}); // unchanged
    renderable->SetLocalPosition({4, 5, 6});
    // Three position calls make one queue entry, and the drain sends only the last position, (4,
    // 5, 6).
    EXPECT_EQ(world.GetQueuedRenderableCount(), 1u);
    server.Take();
    world.ApplyQueuedRenderables();
    // The comparison covers order too: the transform goes out before the node is added, so the
    // node enters the scene already in place.
    EXPECT_EQ(server.Take(), (std::vector<std::string>{"SetNodeTransform " + node + " (4, 5, 6) (0, 0, 0, 1)",
                                                       "AddNodeToScene " + scene + " " + node}));
    EXPECT_TRUE(renderable->IsInScene());
    world.ApplyQueuedRenderables(); // nothing queued: nothing sent
    EXPECT_TRUE(server.Take().empty());

    // Hiding is at once; showing again waits for the drain.
    renderable->SetVisible(false);
    EXPECT_EQ(server.Take(), (std::vector<std::string>{"RemoveNodeFromScene " + scene + " " + node}));
    renderable->SetVisible(true);
    EXPECT_TRUE(server.Take().empty());
    world.ApplyQueuedRenderables();
    EXPECT_EQ(server.Take(), (std::vector<std::string>{"AddNodeToScene " + scene + " " + node}));

    // A queued renderable that goes leaves the queue.
    renderable->SetLocalPosition({0, 0, 0});
    // The move just above queued the renderable again, so the zero below shows that destruction
    // took the entry out. The unsent move never reaches the server.
    renderable.reset();
    EXPECT_EQ(world.GetQueuedRenderableCount(), 0u);
    EXPECT_EQ(server.Take(),
              (std::vector<std::string>{"RemoveNodeFromScene " + scene + " " + node, "Release " + node}));
}

TEST(Renderables, AWorldWithoutASceneLetsTheDrainDoNothing)
{
    RecordingServerInterface server;
    TestRenderWorld world(nullptr, false);
    auto renderable = MakeRenderable();
    renderable->AssignWorld(&world);
    EXPECT_EQ(world.GetQueuedRenderableCount(), 0u); // not queued without a scene
    renderable->SetVisible(false);
    renderable->SetVisible(true); // queued: the drain tests the scene
    EXPECT_EQ(world.GetQueuedRenderableCount(), 1u);
    server.Take();
    world.ApplyQueuedRenderables();
    // The drain takes the entry out even though it had no scene to send it to.
    EXPECT_EQ(world.GetQueuedRenderableCount(), 0u);
    EXPECT_TRUE(server.Take().empty());
    EXPECT_FALSE(renderable->IsInScene());
}

TEST(Renderables, ChildrenComposeTheirParentsTransform)
{
    RecordingServerInterface server;
    TestRenderWorld world;
    W2AttachmentPoint root;
    root.AssignWorld(&world);
    // The sine and cosine of 45 degrees, half the turn, as a quaternion in x, y, z, w order needs.
    const float h = 0.7071068f;
    root.SetLocalTransform({10, 0, 0}, {0, 0, h, h}); // 90 degrees about z
    auto renderable = MakeRenderable();
    renderable->SetLocalPosition({1, 0, 0});
    root.AddRenderable(renderable.get());
    // The turn takes the renderable's (1, 0, 0) to (0, 1, 0), and the root's position makes that
    // (10, 1, 0). The tolerance covers the rounding of h.
    EXPECT_NEAR(renderable->GetWorldPosition().x, 10.0f, 1e-5f);
    EXPECT_NEAR(renderable->GetWorldPosition().y, 1.0f, 1e-5f);
    EXPECT_EQ(renderable->GetWorld(), &world);
    // And back: the world point in the renderable's own space.
    const Zel::Vector3 back = renderable->WorldToLocalPoint(renderable->LocalToWorldPoint({2, 3, 4}));
    // The local point (2, 3, 4) plus the renderable's (1, 0, 0) is (3, 3, 4), turned to (-3, 3, 4)
    // and moved to (7, 3, 4) in the world; the way back must undo all three steps.
    EXPECT_NEAR(back.x, 2.0f, 1e-5f);
    EXPECT_NEAR(back.y, 3.0f, 1e-5f);
    EXPECT_NEAR(back.z, 4.0f, 1e-5f);
    root.RemoveRenderable(renderable.get());
    EXPECT_EQ(renderable->GetParent(), nullptr);
    EXPECT_EQ(renderable->GetWorld(), nullptr);
}

TEST(AttachmentPoints, VisibilityAndWorldsGoDownTheTree)
{
    RecordingServerInterface server;
    TestRenderWorld world;
    // The points are raw pointers because a parent owns its children: deleting root takes child
    // and grandchild with it. The refused AddChild leaves other without a child, so it is deleted
    // by itself.
    auto* root = new W2AttachmentPoint();
    auto* child = new W2AttachmentPoint();
    auto* grandchild = new W2AttachmentPoint();
    auto* other = new W2AttachmentPoint();
    root->AddChild(child);
    child->AddChild(grandchild);
    other->AddChild(grandchild); // has a parent already: stays with it
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(grandchild->GetAttachmentCount(), 1);
    auto a = MakeRenderable();
    auto b = MakeRenderable();
    child->AddRenderable(a.get());
    grandchild->AddRenderable(b.get());

    // The world is assigned only after the tree is built, so it has to travel down to b, which
    // hangs two levels below the root.
    root->AssignWorld(&world);
    EXPECT_TRUE(grandchild->IsShown());
    EXPECT_EQ(b->GetWorld(), &world);
    world.ApplyQueuedRenderables();
    EXPECT_TRUE(a->IsInScene() && b->IsInScene());

    // The grandchild's own flag goes off before the root's, so that showing the root again can be
    // seen to restore child and a but not grandchild and b.
    grandchild->SetVisible(false);
    root->SetVisible(false); // hides every descendant, detaching their renderables
    EXPECT_FALSE(child->IsShown());
    EXPECT_FALSE(a->IsInScene());
    EXPECT_EQ(a->GetWorld(), nullptr);
    root->SetVisible(true); // restores the ones whose own flag is on
    EXPECT_TRUE(child->IsShown());
    EXPECT_FALSE(grandchild->IsShown());
    EXPECT_EQ(a->GetWorld(), &world);
    EXPECT_EQ(b->GetWorld(), nullptr);

    root->SetLocalPosition({1, 0, 0});
    // Checked before the tree leaves its world, so the false afterwards is a real change. It holds
    // for the grandchild although that is still hidden.
    EXPECT_TRUE(grandchild->IsTransformValid());
    root->AssignWorld(nullptr); // the whole tree leaves, renderables too
    EXPECT_FALSE(grandchild->IsTransformValid());
    EXPECT_FALSE(child->IsTransformValid());
    EXPECT_EQ(a->GetWorld(), nullptr);

    // Destroying the points under live renderables leaves them without a parent.
    delete root;
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    a.reset();
    b.reset();
    delete other;
}

TEST(AttachmentPoints, ChildrenAreFoundByNameAndSuffix)
{
    W2AttachmentPoint root;
    auto* door = new W2AttachmentPoint();
    door->SetName(Zel::PString("door.a.x"));
    auto* twice = new W2AttachmentPoint();
    twice->SetName(Zel::PString("a.x.a.x"));
    auto* unnamed = new W2AttachmentPoint();
    root.AddChild(twice);
    root.AddChild(door);
    root.AddChild(unnamed);
    // Both names end in "a.x" and twice was added first, yet door is found: the search does not
    // simply take the first child whose name ends that way.
    EXPECT_EQ(root.FindChildBySuffix("a.x"), door);
    EXPECT_EQ(root.FindChildBySuffix(""), nullptr);
    EXPECT_EQ(root.FindChild(Zel::PString("door.a.x")), door);
    EXPECT_EQ(root.FindChild(Zel::PString()), nullptr);
    // Deletes door and twice, so those two pointers must not be used from here on.
    root.DeleteNamedChildren();
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChildren()[0], unnamed);
}

TEST(AttachmentPoints, SetLocalTransformUpdatesOnlyOnAChange)
{
    RecordingServerInterface server;
    TestRenderWorld world;
    W2AttachmentPoint root;
    root.AssignWorld(&world);
    auto renderable = MakeRenderable();
    root.AddRenderable(renderable.get());
    // Empties the queue, so that the counts below come from the root's changes alone.
    world.ApplyQueuedRenderables();
    root.SetLocalTransform({0, 0, 0}, {0, 0, 0, 1});
    EXPECT_EQ(world.GetQueuedRenderableCount(), 0u);
    root.SetLocalPosition({0, 0, 0}); // always updates the subtree
    EXPECT_EQ(world.GetQueuedRenderableCount(), 1u);
    root.RemoveRenderable(renderable.get());
}

TEST(AttachmentPoints, SnapshotsReadTheFrameTheyWereAskedFor)
{
    TestRenderWorld world;
    W2AttachmentPoint point;
    point.AssignWorld(&world);
    W2AttachmentPointSnapshot* snapshot = point.CreateSnapshot(&world);
    EXPECT_EQ(W2AttachmentPointSnapshot::CountForWorld(&world), 1u);
    // Right after creation: the wanted frame is captured and returned.
    EXPECT_EQ(snapshot->Read(3).frame, 3u);
    snapshot->Destroy();

    snapshot = point.CreateSnapshot(&world);
    point.SetLocalPosition({10, 0, 0});
    W2AttachmentPointSnapshot::FlipAll(&world, 10);
    // Only frame 10 has been captured since this snapshot was made, so an older or newer wanted
    // frame gets it too.
    for (uint32_t wanted : {9u, 10u, 11u})
        EXPECT_EQ(snapshot->Read(wanted).frame, 10u) << wanted;
    point.SetLocalPosition({11, 0, 0});
    W2AttachmentPointSnapshot::FlipAll(&world, 11);
    struct Case
    {
        uint32_t wanted;
        uint32_t frame;
        float x;
    };
    // Frames 10 and 11 are both held now. A wanted frame outside them gets the nearer end: 9 reads
    // 10 and 12 reads 11. Each x equals its frame number, which shows that frame 10 kept its
    // position after the point moved on.
    for (const Case c : {Case{10, 10, 10}, Case{9, 10, 10}, Case{11, 11, 11}, Case{12, 11, 11}}) {
        const auto state = snapshot->Read(c.wanted);
        EXPECT_EQ(state.frame, c.frame) << c.wanted;
        EXPECT_EQ(state.worldPosition.x, c.x) << c.wanted;
        EXPECT_FALSE(state.noPoint);
        EXPECT_TRUE(state.shown);
    }
    snapshot->Destroy();
    EXPECT_EQ(W2AttachmentPointSnapshot::CountForWorld(&world), 0u);
}

TEST(AttachmentPoints, ASnapshotOutlivesItsPoint)
{
    TestRenderWorld world;
    auto* point = new W2AttachmentPoint();
    W2AttachmentPointSnapshot* snapshot = point->CreateSnapshot(&world);
    W2AttachmentPointSnapshot::FlipAll(&world, 1);
    EXPECT_FALSE(snapshot->ReadLatest().noPoint);
    delete point;
    // The flip still reaches the snapshot without its point and records frame 2, marked noPoint.
    // The snapshot's holder must still destroy it.
    W2AttachmentPointSnapshot::FlipAll(&world, 2);
    EXPECT_TRUE(snapshot->ReadLatest().noPoint);
    EXPECT_EQ(snapshot->ReadLatest().frame, 2u);
    snapshot->Destroy();
}

TEST(AttachmentPoints, AnAnimatedPointFollowsItsRenderableAndDiesWithIt)
{
    RecordingServerInterface server;
    TestRenderWorld world;
    W2AttachmentPoint root;
    root.AssignWorld(&world);
    auto renderable = MakeRenderable();
    renderable->SetLocalPosition({5, 0, 0});
    W2AttachmentPointAnimated::Binding binding;
    binding.position = {0, 0, 2};
    binding.bone = Zel::PString("pantograph");
    auto* animated = new W2AttachmentPointAnimated(renderable.get(), binding);
    root.AddChild(animated);
    EXPECT_TRUE(animated->IsShown());
    EXPECT_TRUE(world.HasTimeUpdater(animated));
    // No bone matrices yet: the identity, so the point sits at its offset.
    EXPECT_EQ(animated->GetWorldPosition().x, 5.0f);
    EXPECT_EQ(animated->GetWorldPosition().z, 2.0f);
    world.RunTimeUpdaters(0.1f);
    EXPECT_TRUE(world.HasTimeUpdater(animated));

    // Losing the renderable does not delete the point: it is hidden and renamed, and root still
    // owns it, so the pointer can be read below. After the next run of the updaters it is no
    // longer among them.
    renderable.reset();
    EXPECT_FALSE(animated->IsVisible());
    EXPECT_EQ(animated->GetName(), Zel::PString(".dead"));
    world.RunTimeUpdaters(0.1f);
    EXPECT_FALSE(world.HasTimeUpdater(animated));
    EXPECT_FALSE(animated->IsShown());
}

} // namespace
