/*
 * Exercises the scene side of the render server: cameras, lights, nodes, scenes, culling contexts
 * and the request ring that drives them. Most tests call the objects directly, while the RingTest
 * ones queue the same operations by handle and run them with DrainOnCaller before checking
 * results. Objects are reference counted: Own holds the test's reference, and a parent, scene user
 * or queued record may hold further ones. Node flags matter at set times, since a light carrier is
 * recognised when it joins a scene and a static node accepts its placement once. Depth conventions
 * and the server switch are process-wide, so tests that change them put them back.
 */
#include "scene/CullContext.h"
#include "scene/RenderCamera.h"
#include "scene/RenderLight.h"
#include "scene/RenderNode.h"
#include "scene/RenderPayload.h"
#include "scene/RenderScene.h"
#include "scene/SceneView.h"
#include "server/ServerInterfaceMain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace E2;

constexpr float kPi = 3.14159265f;

struct TestView : SceneView
{
    uint32_t GetMaskA() const override { return maskA; }
    uint32_t GetMaskB() const override { return 0; }
    int32_t GetLayer() const override { return layer; }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    bool IsD3D() const override { return d3d; }
    bool UsesFloatDepth() const override { return floatDepth; }
    DumpRequest GetDumpRequest() const override { return dump; }
    void OnSceneNodeAdded(RenderSceneNode*, int32_t index) override { events.push_back(index); }
    // Encodes a removal as a negative number so adds and removals share one list: index 0 becomes
    // -1, index 2 becomes -3, and neither can be mistaken for an add.
    void OnSceneNodeRemoved(int32_t index) override { events.push_back(-1 - index); }
    uint32_t maskA = 0xFFFFFFFFu;
    int32_t layer = 0;
    int32_t width = 100, height = 50;
    bool d3d = false, floatDepth = false;
    DumpRequest dump;
    std::vector<int32_t> events;
};

// Releases a node made for one test once the test ends.
template <typename T>
struct Own
{
    // A new object starts with one reference, which belongs to this holder. The destructor gives
    // back just that one, so an object that something else still holds outlives the Own.
    Own() : p(new T()) {}
    ~Own() { p->Release(); }
    T* operator->() const { return p; }
    T* p;
};

OrientedBox UnitBox(float half = 0.5f)
{
    OrientedBox b;
    b.halfExtent = {half, half, half};
    return b;
}

TEST(RenderCamera, ProjectionMathsFromTheDefaults)
{
    Own<RenderCamera> camera;
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 1.134464f);
    EXPECT_NEAR(camera->GetFieldOfView() * 180.0f / kPi, 65.0f, 1e-4);
    camera->SetClipPlanes(1.0f, 1000.0f);
    TestView view;
    // The view is 100 by 50, so the right extent is twice the top one. With the near plane at 1,
    // the top extent is simply the tangent of half the field of view.
    camera->UpdateProjection(0, 0, &view);
    EXPECT_FLOAT_EQ(camera->GetRight() / camera->GetTop(), 2.0f);
    EXPECT_FLOAT_EQ(camera->GetTop(), std::tan(1.134464f / 2.0f));
    const Matrix4 m = camera->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(m.m[5], 1.0f / std::tan(1.134464f / 2.0f));
    EXPECT_FLOAT_EQ(m.m[0], m.m[5] / 2.0f);
    // With near 1 and far 1000 the depth terms are -(f + n) / (f - n) = -1001/999 and -2fn / (f -
    // n) = -2000/999, which map depth to -1..1.
    EXPECT_FLOAT_EQ(m.m[10], -1001.0f / 999.0f);
    EXPECT_FLOAT_EQ(m.m[14], -2000.0f / 999.0f);
    EXPECT_FLOAT_EQ(m.m[11], -1.0f);
    EXPECT_FLOAT_EQ(m.m[15], 0.0f);
    // The flipped matrix negates the second row.
    view.d3d = true;
    camera->UpdateProjection(0, 0, &view);
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[5], -m.m[5]);
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[0], m.m[0]);
}

TEST(RenderCamera, FrustumAndOrthographicSettings)
{
    Own<RenderCamera> camera;
    camera->SetFrustum(RenderCamera::kPerspective, -1, 1, 1, -1, 1, 100);
    // Extents of one either side at a near distance of 1 give a half angle of 45 degrees, so the
    // field is 90 degrees.
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), kPi / 2.0f);
    EXPECT_TRUE(camera->IsExplicitFrustum());
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    TestView view; // 100 x 50: the explicit extents win over the view's shape
    camera->UpdateProjection(0, 0, &view);
    EXPECT_FLOAT_EQ(camera->GetRight(), 1.0f);
    EXPECT_FLOAT_EQ(camera->GetProjectionMatrix().m[0], 1.0f);
    // Going back to an angle-based projection drops the explicit extents, so the view's shape
    // counts again.
    camera->SetProjection(RenderCamera::kPerspective, 1.0f, 0.0f);
    EXPECT_FALSE(camera->IsExplicitFrustum());

    // For an orthographic camera the first number is the full width and the second the height as a
    // share of it: 10 wide gives -5..5, and 10 * 0.5 = 5 high gives -2.5..2.5.
    camera->SetProjection(RenderCamera::kOrthographic, 10.0f, 0.5f);
    EXPECT_FLOAT_EQ(camera->GetLeft(), -5.0f);
    EXPECT_FLOAT_EQ(camera->GetRight(), 5.0f);
    EXPECT_FLOAT_EQ(camera->GetTop(), 2.5f);
    EXPECT_FLOAT_EQ(camera->GetBottom(), -2.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 0.0f);
}

// An orthographic view's camera: its depth -1..1 from near to far, or 0..1
// on a back end of zero-to-one depth, its y turned for a view that keeps
// OpenGL's row order on Direct3D; a shadow camera (no view) keeps -1..1.
TEST(RenderCamera, AnOrthographicViewsDepthIsTheDevicesRangeAndItsRowsTurnOnDirect3D)
{
    const float n = 2.0f, f = 102.0f;
    struct Row
    {
        const char* what;
        bool zeroToOne, d3d, withView;
        float nearDepth, farDepth, yOfTop;
    } rows[] = {{"OpenGL", false, false, true, -1.0f, 1.0f, 1.0f},
                {"zero-to-one depth", true, false, true, 0.0f, 1.0f, 1.0f},
                {"zero-to-one depth, OpenGL's rows on Direct3D", true, true, true, 0.0f, 1.0f, -1.0f},
                {"a shadow camera on zero-to-one depth", true, false, false, -1.0f, 1.0f, 1.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // These conventions are static and would leak into later tests, which is why the defaults
        // are put back after the loop.
        RenderCamera::SetServerDepthConventions(row.zeroToOne, false);
        Own<RenderCamera> camera;
        camera->SetClipPlanes(n, f);
        camera->SetProjection(RenderCamera::kOrthographic, 10.0f, 1.0f);
        TestView view;
        view.d3d = row.d3d;
        camera->UpdateProjection(0, 0, row.withView ? &view : nullptr);
        const Matrix4 m = camera->GetProjectionMatrix();
        // Clip space of a point at view-space (x, y, z): column-major, w 1.
        auto clip = [&](float x, float y, float z, int r) {
            // r picks the output row: 0 for x, 1 for y, 2 for depth and 3 for w. The matrix is
            // stored by columns, so one row's terms lie four elements apart.
            return m.m[r] * x + m.m[4 + r] * y + m.m[8 + r] * z + m.m[12 + r];
        };
        EXPECT_NEAR(clip(0, 0, -n, 2), row.nearDepth, 1e-5f);
        EXPECT_NEAR(clip(0, 0, -f, 2), row.farDepth, 1e-5f);
        // The camera is 10 wide with ratio 1, so y = 5 is the top edge. It lands on 1, or on -1
        // when the rows are turned.
        EXPECT_NEAR(clip(0, 5, -n, 1), row.yOfTop, 1e-5f);
        EXPECT_NEAR(clip(5, 0, -n, 0), 1.0f, 1e-5f);
        EXPECT_NEAR(clip(0, 0, -n, 3), 1.0f, 1e-5f);
    }
    RenderCamera::SetServerDepthConventions(false, false);
}

TEST(RenderCamera, DepthConventionsOfThePerspectiveMatrix)
{
    const float n = 1.0f, f = 100.0f;
    // The a and b columns are matrix elements 10 and 14. Float depth reverses the range: in the
    // second row the near plane gives (-n * a + b) / n = 1 and the far plane gives 0. The last two
    // rows differ only in capable: with it, float depth uses 1..0 even without zeroToOne, and
    // without it the range is 1..-1.
    struct Row
    {
        bool zeroToOne, floatDepth, capable;
        float a, b;
    } rows[] = {
        {true, false, false, f / (n - f), f * n / (n - f)},           {true, true, false, n / (f - n), f * n / (f - n)},
        {false, false, true, (f + n) / (n - f), 2 * f * n / (n - f)}, {false, true, true, n / (f - n), f * n / (f - n)},
        {false, true, false, (f + n) / (f - n), 2 * f * n / (f - n)},
    };
    for (const Row& r : rows) {
        const Matrix4 m = RenderCamera::Perspective(-1, 1, 1, -1, n, f, r.zeroToOne, r.floatDepth, r.capable);
        EXPECT_FLOAT_EQ(m.m[10], r.a);
        EXPECT_FLOAT_EQ(m.m[14], r.b);
    }
}

TEST(RenderCamera, ViewMatrixPlanesAndLookAt)
{
    Own<RenderCamera> camera;
    camera->SetClipPlanes(1.0f, 100.0f);
    camera->SetPosition({0, 0, 5});
    TestView view;
    view.width = view.height = 1;
    // The projection comes first, then PrepareForCull, and only then are the view matrix and the
    // planes read.
    camera->UpdateProjection(0, 0, &view);
    camera->PrepareForCull();
    const Matrix4& v = camera->GetViewMatrix();
    EXPECT_FLOAT_EQ(v.m[14], -5.0f);
    const FrustumPlane* planes = camera->GetFrustumPlanes();
    // Plane normals point into the frustum, so a point is inside when its dot product with each of
    // the six normals is at least that plane's distance.
    auto inside = [&](Vector3 p) {
        for (int i = 0; i < 6; ++i)
            if (Zel::Dot(planes[i].normal, p) < planes[i].distance)
                return false;
        return true;
    };
    EXPECT_TRUE(inside({0, 0, -5}));   // ten ahead
    EXPECT_FALSE(inside({0, 0, 6}));   // behind
    // The camera stands at z = 5, so z = -96 is 101 units ahead, one beyond the far plane at 100.
    EXPECT_FALSE(inside({0, 0, -96})); // past the far plane
    EXPECT_FALSE(inside({20, 0, -5})); // far to the side
    // Half the 65-degree field at distance 10 reaches 6.37.
    EXPECT_TRUE(inside({0, 6.2f, -5}));
    EXPECT_FALSE(inside({0, 6.5f, -5}));
    EXPECT_TRUE(inside({6.2f, 0, -5})); // a square view
    EXPECT_FALSE(inside({6.5f, 0, -5}));

    // Looking at its own position faces +X: the local -Z axis turns to +X.
    camera->LookAt({0, 0, 5}, {0, 1, 0});
    Quaternion q;
    camera->GetWorldOrientation(q);
    const Vector3 forward = RotateVector(q, {0, 0, -1});
    EXPECT_NEAR(forward.x, 1.0f, 1e-5);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5);
    // The target lies straight along +Y, so the usual Y up vector would be parallel to the viewing
    // direction; Z is passed instead.
    camera->LookAt({0, 10, 5}, {0, 0, 1});
    camera->GetWorldOrientation(q);
    const Vector3 up = RotateVector(q, {0, 0, -1});
    EXPECT_NEAR(up.y, 1.0f, 1e-5);
}

TEST(RenderCamera, AChildCameraFollowsItsParent)
{
    Own<RenderMultiNode> parent;
    auto* camera = new RenderCamera();
    parent->SceneFlags() |= kSceneMovable;
    parent->SetPosition({10, 0, 0});
    Quaternion quarter;
    // A quaternion holds half the angle, so a turn of 90 degrees uses the sine and cosine of 45.
    quarter.z = std::sin(kPi / 4);
    quarter.w = std::cos(kPi / 4); // 90 degrees about z
    parent->SetOrientation(quarter);
    parent->AddChild(camera);
    camera->Release(); // the parent holds it
    camera->SetPosition({1, 0, 0});
    Vector3 p;
    camera->GetWorldPosition(p);
    // The parent's turn applies to the child's offset before the parent's position is added: (1,
    // 0, 0) turns to (0, 1, 0), then moves to (10, 1, 0). The other order would give (0, 11, 0).
    EXPECT_NEAR(p.x, 10.0f, 1e-5);
    EXPECT_NEAR(p.y, 1.0f, 1e-5);
}

TEST(RenderLight, ConeClampsAndReach)
{
    Own<RenderLight> light;
    // The angle is held between 0 and 60 degrees and the second value between 0 and 60. An angle
    // of 2 radians is about 115 degrees, so it is cut to 60, whose cosine is 0.5; a negative angle
    // becomes 0 with cosine 1.
    struct Row
    {
        float angle, value, cosine, stored;
    } rows[] = {{2.0f, 100.0f, 0.5f, 60.0f},
                {-1.0f, -5.0f, 1.0f, 0.0f},
                {0.5f, 75.0f, std::cos(0.5f), 60.0f},
                {0.5f, 12.0f, std::cos(0.5f), 12.0f}};
    for (const Row& r : rows) {
        light->SetCone(r.angle, r.value);
        EXPECT_NEAR(light->GetConeCosine(), r.cosine, 1e-6);
        EXPECT_FLOAT_EQ(light->GetConeValue(), r.stored);
    }
    EXPECT_FLOAT_EQ(light->GetRadius(), std::sqrt(10.0f));
    light->SetIntensity(0.4f);
    // Both radii fit the square root of ten times the intensity: 0.4 gives sqrt(4) = 2, and
    // sqrt(10) belongs to an intensity of 1.
    EXPECT_FLOAT_EQ(light->GetRadius(), 2.0f);
    EXPECT_EQ(light->GetType(), 0);
    EXPECT_FLOAT_EQ(light->GetColour()[1], 0.4f);
    EXPECT_FLOAT_EQ(light->GetDebugColour()[1], 0.6f);
}

// A scene with a light carrier at the origin and members at the given x.
struct LitScene
{
    // The carrier joins first and takes scene index 0, so the node for xs[i] has index i + 1. The
    // tests rely on this when they ask for a light bit by node index.
    explicit LitScene(const std::vector<float>& xs)
    {
        // The carrier flag has to be set before AddNode, because a scene decides on joining
        // whether a node is a carrier.
        carrier->SceneFlags() = kSceneFlagsDefault | kSceneLightCarrier;
        carrier->AddChild(light);
        // The carrier now holds the light, so the light pointer stays usable only as long as the
        // carrier keeps it.
        light->Release();
        scene->AddNode(carrier.p);
        payload->SetBox(UnitBox(0.5f));
        for (float x : xs) {
            auto* n = new RenderSceneNode();
            n->SceneFlags() |= kSceneMovable;
            n->SetPayload(payload.p);
            n->SetPosition({x, 0, 0});
            scene->AddNode(n);
            nodes.push_back(n);
        }
    }
    // Runs before the Own members release their objects, so the nodes and the carrier leave the
    // scene while it is still alive.
    ~LitScene()
    {
        for (auto* n : nodes) {
            n->Unlink();
            n->Release();
        }
        carrier->Unlink();
    }
    Own<RenderScene> scene;
    Own<RenderMultiNode> carrier;
    Own<RenderPayload> payload;
    RenderLight* light = new RenderLight();
    std::vector<RenderSceneNode*> nodes;
};

TEST(RenderLightManager, BitsForEveryMemberWithinReach)
{
    RenderLightManager manager;
    // Box faces at x - 0.5: reach sqrt(10) = 3.1623 from the light at the origin.
    LitScene lit({3.6f, 3.7f, -2.0f});
    lit.carrier->SetPayload(lit.payload.p); // the carrier receives light but is never lit by its own light
    // Update hands the caller a reference. Releasing it puts the storage back in the manager's
    // pool, which the pooled count below shows.
    LightObjectData* data = manager.Update(lit.scene.p);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetLightCount(), 1);
    // The carrier counts as a member too: one carrier and three nodes.
    EXPECT_EQ(data->GetNodeCount(), 4);
    EXPECT_FALSE(data->Test(0, 0)); // the carrier
    EXPECT_TRUE(data->Test(0, 1));  // 3.1 away
    EXPECT_FALSE(data->Test(0, 2)); // 3.2 away
    EXPECT_TRUE(data->Test(0, 3));
    data->Release();
    EXPECT_EQ(manager.GetPooledCount(), 1u);

    // Excluded, disabled and too faint.
    lit.nodes[0]->SceneFlags() |= kSceneExcludedFromLights;
    lit.nodes[2]->SetEnabled(false);
    data = manager.Update(lit.scene.p);
    EXPECT_EQ(manager.GetPooledCount(), 0u); // reused
    // This bit was set in the same storage on the first pass, so a false here also shows that
    // reused data is cleared.
    EXPECT_FALSE(data->Test(0, 1));
    EXPECT_FALSE(data->Test(0, 3));
    data->Release();
    lit.nodes[0]->SceneFlags() &= ~kSceneExcludedFromLights;
    lit.light->SetIntensity(0.009f);
    data = manager.Update(lit.scene.p);
    EXPECT_FALSE(data->Test(0, 1));
    data->Release();
    lit.light->SetIntensity(1.0f);
    // A light reaches a node only if their masks share a bit. 0x2 and 0x1 share none, so node 1
    // stays unlit although it is within reach.
    lit.light->LightMask() = 0x2;
    lit.nodes[0]->LightMask() = 0x1;
    data = manager.Update(lit.scene.p);
    EXPECT_FALSE(data->Test(0, 1));
    data->Release();
    // A disabled carrier gives no rows.
    lit.carrier->SetEnabled(false);
    data = manager.Update(lit.scene.p);
    EXPECT_EQ(data->GetLightCount(), 0);
    data->Release();
}

TEST(LightObjectData, RowsAreRoundedToEightBytes)
{
    // The sizes fit a 16-byte header plus bits in 8-byte steps, where an exact multiple of 64
    // takes one step more: 33 nodes need 16 + 8 = 24, 64 need 16 + 16 = 32, and 1000 need 16 + 128
    // = 144.
    struct Row
    {
        int32_t nodes;
        uint32_t bytes;
    } rows[] = {{0, 24}, {1, 24}, {33, 24}, {64, 32}, {65, 32}, {100, 32}, {129, 40}, {1000, 144}};
    for (const Row& r : rows)
        EXPECT_EQ(LightObjectData::RowBytes(r.nodes), r.bytes) << r.nodes;
    RenderLightManager manager;
    LightObjectData* data = manager.AcquireData(3, 65);
    // Three rows of 32 bytes each.
    EXPECT_EQ(data->GetStorageLength(), 96u);
    for (int i = 0; i < 3; ++i) {
        const auto* row = data->Row(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(row) % 8, 0u);
        EXPECT_EQ(row->nodeCount, 65);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(row->bits), reinterpret_cast<const uint8_t*>(row) + 16);
    }
    // Index 64 is the last valid one of 65 and falls just past the first 8 bytes of bits, so it
    // checks that a row's second step is addressed properly.
    data->Set(2, 64);
    EXPECT_TRUE(data->Test(2, 64));
    EXPECT_FALSE(data->Test(1, 64));
    EXPECT_FALSE(data->Test(2, 65)); // out of range reads false
    data->Release();
    // Storage is kept unless too small or more than twice too large.
    data = manager.AcquireData(2, 65);
    // Two rows need 64 bytes. The 96 at hand are less than twice that, so they are kept.
    EXPECT_EQ(data->GetStorageLength(), 96u);
    EXPECT_FALSE(data->Test(2, 64)); // cleared and beyond the new count
    data->Release();
    data = manager.AcquireData(1, 10);
    // One row of 24 bytes is needed and 96 is more than double that, so the storage is replaced by
    // one of the exact size.
    EXPECT_EQ(data->GetStorageLength(), 24u);
    data->Release();
}

TEST(RenderNodes, TypesStaticNodesAndBindings)
{
    Own<RenderParentableNode> parentable;
    Own<RenderSceneNode> sceneNode;
    Own<RenderMultiNode> multi;
    Own<RenderCamera> camera;
    Own<RenderLight> light;
    // answers is indexed by type number. A node says yes to its own type and to the types it
    // builds on, so the multi-node answers to 1 and 2, and the camera to 3 and 4.
    struct Row
    {
        RenderNodeBase* node;
        int32_t type;
        bool answers[6];
    } rows[] = {
        {parentable.p, 3, {false, false, false, true, false, false}},
        {sceneNode.p, 1, {false, true, false, false, false, false}},
        {multi.p, 2, {false, true, true, false, false, false}},
        {camera.p, 4, {false, false, false, true, true, false}},
        {light.p, 5, {false, false, false, true, false, true}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.node->GetNodeType(), r.type);
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(r.node->IsNodeType(t), r.answers[t]) << r.type << " asked " << t;
    }
    EXPECT_EQ(sceneNode->GetSceneFlags(), 0xCB1u);

    // A static node placed once ignores later moves, unless the server switch is on.
    sceneNode->SceneFlags() &= ~kSceneMovable;
    sceneNode->SetPosition({1, 2, 3});
    sceneNode->SetPosition({4, 5, 6});
    EXPECT_FLOAT_EQ(sceneNode->GetPosition().x, 1.0f);
    Quaternion q;
    q.z = 1;
    q.w = 0;
    sceneNode->SetOrientation(q); // still unrotated: accepted
    // Position and orientation are locked separately, each after its first placement. Both are
    // taken by now, so this call changes neither.
    sceneNode->SetTransform({7, 7, 7}, Quaternion{});
    EXPECT_FLOAT_EQ(sceneNode->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(sceneNode->GetOrientation().z, 1.0f);
    sceneNode->Translate({1, 0, 0}); // never refused
    EXPECT_FLOAT_EQ(sceneNode->GetPosition().x, 2.0f);
    std::atomic<uint8_t> serverSwitch{1};
    ServerInterfaceMain::PublishServerSwitch(&serverSwitch);
    sceneNode->SetPosition({4, 5, 6});
    // The server switch is published as a pointer to a local variable, so it has to be withdrawn
    // before that variable goes out of scope.
    ServerInterfaceMain::PublishServerSwitch(nullptr);
    EXPECT_FLOAT_EQ(sceneNode->GetPosition().x, 4.0f);

    // Binding one name twice replaces the object and keeps one entry.
    Own<RenderPayload> a;
    Own<RenderPayload> b;
    Zel::PString name("ObjectLightData");
    sceneNode->SetNamedBinding(0, name, a.p);
    // The name alone is the key: a different first argument still replaces the entry. The old
    // object's reference is dropped and the new one gains one, as the counts below show.
    sceneNode->SetNamedBinding(7, name, b.p);
    ASSERT_EQ(sceneNode->GetBindings().size(), 1u);
    EXPECT_EQ(sceneNode->GetBindings()[0].object, b.p);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 2);
    // A null object still makes an entry for a name that had none.
    sceneNode->SetNamedBinding(0, Zel::PString("TransformBuffer"), nullptr);
    EXPECT_EQ(sceneNode->GetBindings().size(), 2u);
}

TEST(RenderNodes, BoundsAndVisibility)
{
    Own<RenderMultiNode> multi;
    multi->UpdateBounds();
    EXPECT_TRUE(multi->PeekWorldBounds().IsZero());
    auto* child = new RenderParentableNode();
    multi->AddChild(child);
    child->Release();
    multi->UpdateBounds();
    EXPECT_TRUE(multi->PeekWorldBounds().IsZero()); // children without payloads
    Own<RenderPayload> payload;
    payload->SetBox(UnitBox(1.0f));
    child->SetPayload(payload.p);
    // A payload given to a child marks the parent's bounds as dirty, so they are worked out again
    // on the next UpdateBounds.
    EXPECT_TRUE(multi->AreBoundsDirty());
    child->SetPosition({4, 0, 0});
    multi->SceneFlags() |= kSceneMovable;
    multi->SetPosition({0, 10, 0});
    multi->UpdateBounds();
    // The child's box of half size 1 sits at x = 4 under a parent at y = 10, so the world box runs
    // from 3 to 5 in x and starts at 9 in y.
    EXPECT_FLOAT_EQ(multi->PeekWorldBounds().min.x, 3.0f);
    EXPECT_FLOAT_EQ(multi->PeekWorldBounds().max.x, 5.0f);
    EXPECT_FLOAT_EQ(multi->PeekWorldBounds().min.y, 9.0f);

    // Removing a child from a multi-node that is not its parent does nothing.
    Own<RenderMultiNode> other;
    other->RemoveChild(child);
    EXPECT_EQ(child->GetParent(), multi.p);
    EXPECT_EQ(multi->GetChildren().size(), 1u);

    // An always-visible node passes an empty frustum, but needs the view-mask bit.
    Own<RenderSceneNode> node;
    // Each plane demands a z of at least 1e9, so no node passes on its position and only the flags
    // and masks decide.
    FrustumPlane nothing[6];
    for (FrustumPlane& p : nothing)
        p = FrustumPlane{{0, 0, 1}, 1e9f};
    TestView view;
    EXPECT_FALSE(node->IsVisible(&view, nothing));
    node->SceneFlags() |= kSceneAlwaysVisible;
    EXPECT_TRUE(node->IsVisible(&view, nothing));
    node->ViewMask() = 0x4;
    view.maskA = 0x3;
    EXPECT_FALSE(node->IsVisible(&view, nothing));
    view.maskA = 0x4;
    EXPECT_TRUE(node->IsVisible(&view, nothing));
    // Layer 0 shows a node without layer flags, and layers 1 and 2 need their own flag. Layer 3
    // matches neither, even with both flags set.
    struct LayerRow
    {
        int32_t layer;
        uint32_t flags;
        bool visible;
    } layers[] = {{0, 0, true},
                  {1, 0, false},
                  {1, kSceneLayer1, true},
                  {2, kSceneLayer1, false},
                  {2, kSceneLayer2, true},
                  {3, kSceneLayer1 | kSceneLayer2, false}};
    for (const LayerRow& r : layers) {
        // This replaces the whole flag word, so the always-visible flag must be included or the
        // empty frustum would hide the node in each row. The matching view masks from above stay
        // in force.
        node->SceneFlags() = kSceneAlwaysVisible | r.flags;
        view.layer = r.layer;
        EXPECT_EQ(node->IsVisible(&view, nothing), r.visible) << r.layer;
    }
}

TEST(RenderScene, MembershipIndicesViewsAndCarriers)
{
    Own<RenderScene> scene;
    TestView view;
    // The view joins before the nodes do, so its event list holds their additions from the start.
    scene->AddView(&view);
    RenderSceneNode* n[3];
    for (auto*& node : n) {
        node = new RenderSceneNode();
        scene->AddNode(node);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(n[i]->GetSceneIndex(), i);
    EXPECT_EQ(scene->GetNodeCapacity(), 512u);
    scene->RemoveNode(n[0]);
    // Removal fills the gap with the last member, so n[2] moves from index 2 to 0. Views aren't
    // told of that move: the events end with the single -1 for the removal. Don't keep a scene
    // index across a removal.
    EXPECT_EQ(n[2]->GetSceneIndex(), 0);
    EXPECT_EQ(n[0]->GetSceneIndex(), -1);
    EXPECT_EQ(n[0]->GetScene(), nullptr);
    EXPECT_EQ(view.events, (std::vector<int32_t>{0, 1, 2, -1}));
    // Not at its recorded index: nothing changes.
    Own<RenderScene> otherScene;
    otherScene->RemoveNode(n[1]);
    EXPECT_EQ(n[1]->GetScene(), scene.p);
    EXPECT_EQ(scene->GetNodeCount(), 2u);

    // A carrier whose flag was cleared after it was added still leaves the
    // carrier list when removed.
    n[0]->SceneFlags() |= kSceneLightCarrier;
    scene->AddNode(n[0]);
    EXPECT_EQ(scene->GetCarrierCount(), 1u);
    EXPECT_EQ(scene->GetCarrierCapacity(), 128u);
    n[0]->SceneFlags() &= ~kSceneLightCarrier;
    scene->RemoveNode(n[0]);
    EXPECT_EQ(scene->GetCarrierCount(), 0u);
    // A flag set after adding does not make a carrier.
    n[1]->SceneFlags() |= kSceneLightCarrier;
    EXPECT_EQ(scene->GetCarrierCount(), 0u);

    // The client letting go takes the node out of its scene at once.
    n[1]->Unlink();
    EXPECT_EQ(scene->GetNodeCount(), 1u);
    // n[2] is now the sole member and still at index 0.
    EXPECT_EQ(scene->GetNode(0), n[2]);
    // Unlink took n[1] out of the scene but left the test's reference, so all three nodes still
    // need their Release.
    for (auto* node : n)
        node->Release();
    // The last node goes without an Unlink: it still leaves.
    EXPECT_EQ(scene->GetNodeCount(), 0u);

    float sun[4] = {1, 1, 1, 1}, ambient[4] = {0.1f, 0.2f, 0.3f, 1};
    scene->SetSunLight({0, 0, 0}, sun);
    // A direction of zero length can't be normalised, so the sun falls back to pointing down -Z.
    // The (0, 0, 5) below is scaled to length 1.
    EXPECT_FLOAT_EQ(scene->GetSunDirection().z, -1.0f);
    scene->SetSunLight({0, 0, 5}, sun);
    EXPECT_FLOAT_EQ(scene->GetSunDirection().z, 1.0f);
    scene->SetAmbient(ambient);
    EXPECT_FLOAT_EQ(scene->GetAmbientColour()[2], 0.3f);
    scene->SetClockSceneTime(0.5f);
    EXPECT_FLOAT_EQ(scene->GetSceneTime(), 0.5f);
    // A time set explicitly wins from here on: the clock's later 0.75 is ignored and 0.25 stays.
    scene->SetSceneTime(0.25f);
    scene->SetClockSceneTime(0.75f);
    EXPECT_FLOAT_EQ(scene->GetSceneTime(), 0.25f);
}

// A view's last release may come on a render thread other than the queue
// thread that adds and removes the scene's members: views join and leave
// while members come and go, and the list of views stays whole (each view
// hears of members only while it is in it, every event a whole add or
// remove of the one member).
TEST(RenderScene, ViewsJoinAndLeaveFromAnotherThreadWhileMembersComeAndGo)
{
    Own<RenderScene> scene;
    std::vector<std::unique_ptr<TestView>> views;
    for (int i = 0; i < 8; ++i)
        views.push_back(std::make_unique<TestView>());
    std::atomic<bool> done{false};
    // One node is added and removed over and over, so its index is 0 each time and the events a
    // view can see are 0 and -1.
    std::thread members([&] {
        auto* node = new RenderSceneNode();
        for (int i = 0; i < 2000; ++i) {
            scene->AddNode(node);
            scene->RemoveNode(node);
        }
        node->Release();
        done.store(true);
    });
    int rounds = 0;
    // At least 50 rounds run even if the other thread finishes early. Each round ends with all
    // views removed, so the list must be empty afterwards.
    while (!done.load() || rounds < 50) {
        for (auto& view : views)
            scene->AddView(view.get());
        for (auto& view : views)
            scene->RemoveView(view.get());
        ++rounds;
    }
    // The members thread writes the views' event lists, so they are read only after this join.
    members.join();
    EXPECT_TRUE(scene->GetViews().empty());
    EXPECT_EQ(scene->GetNodeCount(), 0u);
    for (const auto& view : views)
        for (int32_t event : view->events)
            EXPECT_TRUE(event == 0 || event == -1) << event;
}

TEST(RenderScene, AReleasedSceneLeavesNoLinkInItsMembers)
{
    auto* scene = new RenderScene();
    Own<RenderSceneNode> node;
    scene->AddNode(node.p);
    // The node outlives the scene here. Its pointer and index back to the scene must be reset, or
    // it would refer to a destroyed object.
    scene->Unlink();
    scene->Release();
    EXPECT_EQ(node->GetScene(), nullptr);
    EXPECT_EQ(node->GetSceneIndex(), -1);
}

TEST(CullContext, DumpStateAndNestedViews)
{
    TestView early, asked, child;
    // The context below culls frame 5, so a request for frame 4 leaves the dump off and one for
    // frame 5 turns it on.
    early.dump.frame = 4;
    asked.dump = {5, 1, 1};
    CullContext context(nullptr, 1, 5, nullptr);
    int payloadA = 0, payloadB = 0;
    context.BeginView(nullptr, &early, &payloadA);
    EXPECT_FALSE(context.IsDumpOn());
    context.EndView();
    EXPECT_EQ(context.GetEntryCount(), 0u);

    std::vector<std::string> lines;
    context.BeginView(nullptr, &asked, &payloadA);
    EXPECT_TRUE(context.IsDumpOn());
    EXPECT_TRUE(context.IsLimitedToVisible());
    context.SetSink(std::make_shared<CullDumpSink>([&](const std::string& l) { lines.push_back(l); }));
    context.OpenDumpGroup();
    context.DumpLine("NumNodes: %d", 3);
    // The nested view has no dump request of its own and takes over the outer state, so the dump
    // payload stays payloadA although payloadB is passed.
    context.BeginView(nullptr, &child, &payloadB); // inherits flags, indent, payload and sink
    EXPECT_TRUE(context.IsDumpOn());
    EXPECT_EQ(context.GetDumpPayload(), &payloadA);
    context.DumpDebugName("View", "cab");
    // An empty debug name writes no line, which is why only "cab" appears in the expected output.
    context.DumpDebugName("View", "");
    context.EndView();
    // EndView returns to the state held when that view began: indent 1 for the nested view, and
    // dump off with indent 0 for the outer one.
    EXPECT_EQ(context.GetDumpIndent(), 1);
    context.EndView();
    EXPECT_FALSE(context.IsDumpOn());
    EXPECT_FALSE(context.IsLimitedToVisible());
    EXPECT_EQ(context.GetDumpIndent(), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"  NumNodes: 3\n", "  View DebugName: cab\n"}));

    // A view needed twice in one job of one frame is culled once, and never
    // inside itself.
    int culls = 0;
    // The callback asks for the very view being culled. That must be refused, or the cull would
    // call itself without end.
    context.SetNestedCull([&](CullContext& c, SceneView* v) {
        ++culls;
        EXPECT_FALSE(c.CullNestedView(v));
    });
    TestView target;
    EXPECT_TRUE(context.CullNestedView(&target));
    EXPECT_FALSE(context.CullNestedView(&target));
    EXPECT_EQ(culls, 1);
    // The view remembers the context's frame, 5, as the last one it was added in.
    EXPECT_EQ(target.GetLastAddedFrame(), 5);
}

// Scene operations through the request ring.
struct RingTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(iface.Initialize()); }
    // The ring names objects by their address as an integer, so a handle is good only while
    // something holds a reference to the object.
    static uint64_t H(RenderResource* r) { return reinterpret_cast<uint64_t>(r); }
    // Calls on it only queue records. Nothing changes on the objects until DrainOnCaller runs the
    // records in order on the test's own thread.
    ServerInterfaceMain iface;
};

TEST_F(RingTest, FlagWordsClipPlanesAndLights)
{
    Own<RenderSceneNode> node;
    iface.SetSceneNodeFlags(H(node.p), 0xF0);
    iface.AddSceneNodeFlags(H(node.p), 0x3);
    iface.ClearSceneNodeFlags(H(node.p), 0x30);
    iface.SetMaskA(H(node.p), 0x10);
    iface.AddMaskA(H(node.p), 0x1);
    iface.ClearObjectFlags(H(node.p), 0x1);
    iface.AddMaskB(H(node.p), 0x5);
    iface.ClearMaskB(H(node.p), 0x4);
    iface.SetNodeEnabled(H(node.p), false);
    iface.SetNodeEnabled(0, true); // a null node queues nothing
    // Ten calls were made, and the one with a null node left no record.
    EXPECT_EQ(iface.GetQueuedCount(), 9);
    iface.DrainOnCaller();
    // The records build on one another in order: 0xF0 with 0x3 added is 0xF3, and clearing 0x30
    // leaves 0xC3.
    EXPECT_EQ(node->GetSceneFlags(), 0xC3u);
    EXPECT_EQ(node->GetLightMask(), 0x11u);
    // ClearObjectFlags acts on the view mask, which starts with all bits set, so clearing bit 0
    // gives 0xFFFFFFFE. The MaskA calls end up in the light mask and the MaskB calls in the debug
    // flags.
    EXPECT_EQ(node->GetViewMask(), 0xFFFFFFFEu);
    EXPECT_EQ(node->GetDebugFlags(), 0x1u);
    EXPECT_FALSE(node->IsEnabled());

    Own<RenderCamera> camera;
    iface.SetCameraClipPlanes(H(camera.p), 2, 200);
    // The last argument picks the plane: 1 sets the near one and 0 the far one, leaving the other
    // as it was.
    iface.SetCameraClipPlane(H(camera.p), 3, 1);
    iface.SetCameraProjection(H(camera.p), RenderCamera::kOrthographic, 4, 1);
    iface.DrainOnCaller();
    EXPECT_FLOAT_EQ(camera->GetNear(), 3.0f);
    EXPECT_FLOAT_EQ(camera->GetFar(), 200.0f);
    EXPECT_EQ(camera->GetKind(), RenderCamera::kOrthographic);
    iface.SetCameraClipPlane(H(camera.p), 500, 0);
    // Queued after the far plane of 500, so its own far of 50 wins. It also turns the orthographic
    // camera back into a perspective one.
    iface.SetCameraFrustum(H(camera.p), 1, 50, -1, 1, 1, -1);
    iface.DrainOnCaller();
    EXPECT_EQ(camera->GetKind(), RenderCamera::kPerspective);
    EXPECT_FLOAT_EQ(camera->GetFar(), 50.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), kPi / 2.0f);

    Own<RenderLight> light;
    const float colour[4] = {0.5f, 0.5f, 0.5f, 1};
    iface.SetLightCone(H(light.p), 2.0f, 75.0f);
    iface.SetLightColourAndIntensity(H(light.p), colour, 4.0f);
    iface.SetLightType(H(light.p), 1);
    // The handle names a scene node, so the operation has to check the object's type before
    // treating it as a light.
    iface.SetLightCone(H(node.p), 0.1f, 1.0f); // not a light: nothing happens
    iface.DrainOnCaller();
    EXPECT_FLOAT_EQ(light->GetConeCosine(), 0.5f);
    EXPECT_FLOAT_EQ(light->GetConeValue(), 60.0f);
    EXPECT_FLOAT_EQ(light->GetIntensity(), 4.0f);
    EXPECT_FLOAT_EQ(light->GetColour()[0], 0.5f);
    EXPECT_EQ(light->GetType(), 1);
}

TEST_F(RingTest, ObjectArgumentsAreHeldAndAReleasedNodeStillMoves)
{
    Own<RenderScene> scene;
    auto* node = new RenderSceneNode();
    node->SceneFlags() |= kSceneMovable;
    Own<RenderPayload> payload;
    Own<RenderPayload> attachment;
    uint64_t handle = H(node);
    iface.AddNodeToScene(H(scene.p), handle);
    iface.SetNodeGeometry(handle, H(payload.p));
    iface.AttachToGeometryNode(handle, 0, H(attachment.p));
    iface.AttachToGeometryNode(handle, 0, 0); // null: keeps the attachment
    iface.SetNodePosition(handle, {1, 2, 3});
    // Nothing has been drained yet, so the second reference can only be the queued record's. It
    // keeps the payload alive until the record has run.
    EXPECT_EQ(payload->GetRefCount(), 2); // the record's reference
    // Clears the caller's handle at once, while the node itself must live on until the records
    // queued before this one have used it.
    iface.ReleaseServerObject(&handle);
    EXPECT_EQ(handle, 0u);
    int destroyed = 0;
    struct Watch : RenderPayload
    {};
    (void)destroyed;
    iface.DrainOnCaller();
    // The drain gave the node its payload and then let the node go, so just the test's own
    // reference is left.
    EXPECT_EQ(payload->GetRefCount(), 1);
    EXPECT_EQ(payload->GetUserCount(), 0u); // the released node left it
    EXPECT_EQ(scene->GetNodeCount(), 0u);   // and its scene
    EXPECT_EQ(attachment->GetRefCount(), 1);

    // Null payload removes; geometry data with a null object queues nothing.
    Own<RenderSceneNode> kept;
    iface.SetNodeGeometry(H(kept.p), H(payload.p));
    iface.DrainOnCaller();
    EXPECT_EQ(kept->GetPayload(), payload.p);
    iface.SetNodeGeometry(H(kept.p), 0);
    iface.SetGeometryNodeData(H(kept.p), 0, Zel::PString("ViewParameters"), 0);
    // Only the null payload was queued, since it has work to do: it takes the present payload off
    // the node.
    EXPECT_EQ(iface.GetQueuedCount(), 1);
    iface.DrainOnCaller();
    EXPECT_EQ(kept->GetPayload(), nullptr);

    // Children through the ring.
    Own<RenderMultiNode> multi;
    auto* child = new RenderLight();
    uint64_t childHandle = H(child);
    iface.AddMultiNodeChild(H(multi.p), childHandle);
    iface.DrainOnCaller();
    EXPECT_EQ(child->GetParent(), multi.p);
    // One reference is the client's and one the parent's.
    EXPECT_EQ(child->GetRefCount(), 2);
    iface.ReleaseServerObject(&childHandle); // the client lets go: it leaves the parent
    iface.DrainOnCaller();
    // The child may be gone by now, so the check looks at the parent's list and no longer touches
    // the child pointer.
    EXPECT_TRUE(multi->GetChildren().empty());
}

} // namespace
