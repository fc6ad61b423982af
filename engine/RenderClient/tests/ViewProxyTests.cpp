/*
 * Drives the client proxies for cameras, lights, views and post-processing against a recording
 * server and compares the commands they send, as text and in order, with expected lists. Take()
 * hands over what was recorded and empties the record, so tests call it after set-up to drop the
 * commands sent by construction. The projection and frustum tests need no server: they call static
 * camera functions with a hand-filled context and compare the numbers with closed formulas.
 * Handles printed as "#n" tie a recorded command to the proxy that sent it.
 */
#include "math/ZelMatrix4.h"
#include "nodes/ClientScene.h"
#include "postprocess/ClientPostProcChain.h"
#include "scene/RenderCamera.h"
#include "view/ClientCamera.h"
#include "view/ClientLight.h"
#include "view/ClientView.h"

#include "RecordingServerInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Writes a handle the way the recorder prints it, so it can be pasted into expected commands. A
// null object appears there as "#0".
std::string H(const E2::ClientObject& o)
{
    return "#" + std::to_string(o.GetServerHandle());
}

TEST(ViewProxies, CamerasLightsAndViewsSendEveryCall)
{
    // Declared ahead of the scene, so it is destroyed after it and outlives the proxies in this
    // test.
    RecordingServerInterface server;
    auto* camera = new ClientCamera();
    // Radians: 65 degrees * pi / 180 = 1.134464.
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 1.134464f);
    auto* light = new ClientLight(2);
    auto* view = new ClientView();
    ClientScene scene;
    auto* chain = new ClientPostProcChain();
    // The light sends its type while being constructed. Matching() leaves the record in place, so
    // the Take() below is still needed to start from an empty one.
    EXPECT_EQ(server.Matching("SetLightType"), (Calls{"SetLightType " + H(*light) + " 2"}));
    server.Take();

    // Both planes travel in the same command; its last number tells them apart, 1 for near and 0
    // for far.
    camera->SetNearPlane(0.1f);
    camera->SetFarPlane(5000.0f);
    camera->SetProjection(1.0f, 0.0f);
    camera->SetProjection(1.0f, 0.0f); // no check for change
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    light->SetColour(colour);
    light->SetIntensity(3);
    light->SetCone(0.5f, 0.75f);
    view->Init(8, 1, 1600, 900, camera);
    view->SetSize(800, 600);
    // Detaching is sent too, as handle 0, and GetCamera() must then return null.
    view->SetCamera(nullptr);
    view->SetScene(&scene);
    view->CreateTarget(77, 2, 256, 128);
    view->SetPostProcChain(*chain);
    view->SetLayer(3);
    view->ReleaseResources();
    const std::string c = H(*camera), v = H(*view);
    EXPECT_EQ(
        server.Take(),
        (Calls{"SetCameraClipPlane " + c + " 0.1 1", "SetCameraClipPlane " + c + " 5000 0",
               "SetCameraProjection " + c + " 0 1 0", "SetCameraProjection " + c + " 0 1 0",
               "SetLightColour " + H(*light) + " (1, 0.5, 0.25, 1)", "SetLightIntensity " + H(*light) + " 3",
               "SetLightCone " + H(*light) + " 0.5 0.75", "InitView " + v + " 8 1 1600x900 " + c,
               "SetViewSize " + v + " 0 0 800x600", "SetViewCamera " + v + " #0", "SetViewScene " + v + " " + H(scene),
               "CreateViewTarget " + v + " #77 2 256x128", "SetViewPostProcChain " + v + " " + H(*chain),
               "SetViewLayer " + v + " 3", "ReleaseViewResources " + v}));
    EXPECT_EQ(camera->GetNearDistance(), 0.1f);
    EXPECT_EQ(view->GetWidth(), 800);
    EXPECT_EQ(view->GetCamera(), nullptr);
    chain->Release();
    view->Release();
    light->Release();
    camera->Release();
}

// Leaves the depth flags at their defaults, for which the tests expect the OpenGL range of -1 to
// 1.
E2::RenderIface::CameraParameters Context(float n, float f, int32_t w, int32_t h)
{
    E2::RenderIface::CameraParameters p;
    p.nearDistance = n;
    p.farDistance = f;
    p.viewWidth = w;
    p.viewHeight = h;
    return p;
}

// The near plane itself as the clip plane gives the ordinary projection; the
// depth conventions rewrite the third column.
TEST(ViewProxies, TheObliqueProjectionOfTheNearPlaneIsTheStandardOne)
{
    const float n = 0.5f, f = 2000.0f, fov = 1.0f;
    // Zero on the near plane and positive beyond it: at z = -0.5 it gives 0.5 - 0.5 = 0, at z = -2
    // it gives 2 - 0.5 = 1.5.
    const float k[4] = {0, 0, -1, -n};
    float p[16];
    ClientCamera::BuildObliqueProjection(fov, 0.0f, k, Context(n, f, 1600, 900), p);
    // Half the height of the near plane, as the field of view is vertical. The aspect argument
    // passed above is 0, so the ratio has to come from the view size, 1600 / 900.
    const float t = n * std::tan(fov / 2);
    const float a = 1600.0f / 900.0f;
    EXPECT_NEAR(p[0], n / (t * a), 1e-5);
    EXPECT_NEAR(p[5], n / t, 1e-5);
    EXPECT_NEAR(p[2], 0.0f, 1e-6);
    EXPECT_NEAR(p[6], 0.0f, 1e-6);
    // With n = 0.5 and f = 2000 this is 2000.5 / -1999.5, about -1.0005, and p[14] is 2000 /
    // -1999.5, about -1.00025.
    EXPECT_NEAR(p[10], (f + n) / (n - f), 1e-5);
    EXPECT_NEAR(p[14], 2 * f * n / (n - f), 1e-4);
    // Makes w equal to -z, which is positive in front of a camera looking along -z.
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[15], 0.0f);

    const float k10 = p[10], k14 = p[14];
    // The rows derive from the OpenGL terms. The Direct3D range maps depth to (z + w) / 2, and
    // since w is minus the camera-space z, the third-column term becomes (k10 - 1) / 2 and the
    // offset k14 / 2. Its reversed form uses (w - z) / 2, which puts the near plane at 1 and the
    // far plane at 0. Plain "reversed" only flips the sign. In the last row the alternative flag
    // is set without reversal and must change nothing.
    const struct
    {
        const char* name;
        bool d3d, reverse, alternative;
        float p10, p14;
    } conventions[] = {
        {"Direct3D range", true, false, false, (k10 - 1) * 0.5f, 0.5f * k14},
        {"Direct3D range, reversed", true, true, false, -(k10 + 1) / 2, -0.5f * k14},
        {"reversed, alternative", false, true, true, -(k10 + 1) / 2, -k14},
        {"reversed", false, true, false, -k10, -k14},
        {"OpenGL range", false, false, true, k10, k14},
    };
    for (const auto& c : conventions) {
        SCOPED_TRACE(c.name);
        E2::RenderIface::CameraParameters ctx = Context(n, f, 1600, 900);
        ctx.d3d = c.d3d;
        ctx.floatDepth = c.reverse;
        ctx.floatDepthCapable = c.alternative;
        float q[16];
        ClientCamera::BuildObliqueProjection(fov, 0.0f, k, ctx, q);
        EXPECT_NEAR(q[10], c.p10, 1e-5);
        EXPECT_NEAR(q[14], c.p14, 1e-4);
        // Exact, because a depth convention must not touch the horizontal scale.
        EXPECT_EQ(q[0], p[0]);
    }
}

TEST(ViewProxies, TheFrustumOfACameraAtTheOriginLooksInward)
{
    const float n = 1.0f, f = 100.0f, fov = 1.0f;
    E2::FrustumPlane planes[6];
    E2::RenderIface::CameraFrustum out;
    // The frustum only points at the caller's array of six planes, so this must be set before the
    // call.
    out.planes = planes;
    ClientCamera::BuildFrustum({0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, fov, 2.0f, Context(n, f, 10, 10), out);
    // The aspect of 2 passed in must win over the square 10 x 10 view: hh is about 0.546 and hw
    // about 1.093.
    const float hh = n * std::tan(fov / 2), hw = hh * 2.0f;
    using C = E2::RenderCamera;
    // A plane holds the points where dot(normal, p) equals distance, and inside is where it is
    // greater. For p = (0, 0, -50) the near plane gives 50 > 1 and the far plane -50 > -100.
    EXPECT_NEAR(planes[C::kNear].normal.z, -1.0f, 1e-6);
    EXPECT_NEAR(planes[C::kNear].distance, 1.0f, 1e-6);
    EXPECT_NEAR(planes[C::kFar].normal.z, 1.0f, 1e-6);
    EXPECT_NEAR(planes[C::kFar].distance, -100.0f, 1e-4);
    EXPECT_LT(planes[C::kTop].normal.y, 0.0f);
    EXPECT_GT(planes[C::kBottom].normal.y, 0.0f);
    EXPECT_LT(planes[C::kRight].normal.x, 0.0f);
    EXPECT_GT(planes[C::kLeft].normal.x, 0.0f);
    // The side planes meet at the eye, here the origin, so their distance is 0.
    for (int i : {C::kTop, C::kBottom, C::kLeft, C::kRight}) {
        EXPECT_NEAR(planes[i].distance, 0.0f, 1e-6);
        // A point straight ahead is inside every side.
        const Zel::Vector3& nrm = planes[i].normal;
        EXPECT_GT(-nrm.z, 0.0f);
    }
    EXPECT_NEAR(out.left, -hw, 1e-4);
    EXPECT_NEAR(out.right, hw, 1e-4);
    EXPECT_NEAR(out.top, hh, 1e-4);
    EXPECT_NEAR(out.bottom, -hh, 1e-4);
}

// SetClipPlane hands over builders that work on the camera's copies; the
// camera-space plane of a world plane in front of a moved camera.
TEST(ViewProxies, AClipPlaneSendsBuildersOfTheCameraSpacePlane)
{
    RecordingServerInterface server;
    auto* camera = new ClientCamera();
    camera->SetProjection(1.0f, 1.5f);
    camera->SetPosition({0, 0, 10});
    server.Take();
    // The world plane z = 5 facing -z, seen from z = 10 looking along -z.
    const float plane[4] = {0, 0, -1, -5};
    camera->SetClipPlane(plane);
    EXPECT_EQ(server.Take(), (Calls{"SetCameraMatrices " + H(*camera)}));
    float k[4];
    // The input plane is in the form dot(n, p) = d, so -z = -5 means z = 5. The result is in the
    // form dot(k, p) + k[3] = 0 with the sign turned: z + 5 = 0 is camera-space z = -5, five units
    // ahead of the camera at 10.
    ClientCamera::CameraSpaceClipPlane({0, 0, 10}, {0, 0, 0, 1}, plane, k);
    EXPECT_FLOAT_EQ(k[2], 1.0f);
    EXPECT_FLOAT_EQ(k[3], 5.0f);
    auto projection = server.LastProjectionBuilder();
    // Stops the test here, since calling an empty builder would throw.
    ASSERT_TRUE(projection);
    Zel::Matrix4 m;
    Zel::ReferenceCount* object = nullptr;
    // Near, far and view size arrive only now, with the context; field of view, aspect and plane
    // were fixed when the builder was made.
    projection(0, Context(1, 100, 10, 10), m, object);
    float expected[16];
    ClientCamera::BuildObliqueProjection(1.0f, 1.5f, k, Context(1, 100, 10, 10), expected);
    // Compared exactly, because both matrices should come from the same arithmetic on the same
    // inputs.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected[i]) << i;
    camera->Release();
}

TEST(ViewProxies, VectorHelpers)
{
    EXPECT_NEAR((Zel::Vector3{3, 4, 0}).Length(), 5.0f, 1e-5);
    EXPECT_EQ((Zel::Vector3{0, 0, 0}).Length(), 0.0f);
    Zel::Vector3 v{0, 0, 2};
    v.Normalise();
    EXPECT_NEAR(v.z, 1.0f, 1e-6);
    EXPECT_EQ(v.x, 0.0f);
    Zel::Vector3 zero{0, 0, 0};
    // A zero vector must stay zero instead of turning into NaN through a division by its length.
    zero.Normalise();
    EXPECT_EQ(zero.z, 0.0f);
    const Zel::Vector3 source{1, 2, 2};
    Zel::Vector3 out;
    source.GetNormalised(out);
    EXPECT_NEAR(out.y, 2.0f / 3.0f, 1e-6);
    EXPECT_EQ(source.y, 2.0f);
    // A quarter turn about y takes -z to -x; the quaternion is used as given.
    const float s = std::sqrt(0.5f);
    const Zel::Vector3 r = Zel::Quaternion{0, s, 0, s}.RotateVector({0, 0, -1});
    EXPECT_NEAR(r.x, -1.0f, 1e-6);
    EXPECT_NEAR(r.z, 0.0f, 1e-6);
    const Zel::Vector3 twice = Zel::Quaternion{0, 0, 0, 2}.RotateVector({1, 0, 0});
    EXPECT_EQ(twice.x, 1.0f); // not normalised: w alone leaves the matrix the identity
}

TEST(PostProcessingProxies, ChainsAndEffectsSendTheirCommands)
{
    RecordingServerInterface server;
    auto* chain = new ClientPostProcChain();
    auto* effect = new ClientPostProcEffect(Zel::PString("Bloom"));
    EXPECT_EQ(server.KindOf(effect->GetServerHandle()), E2::KindPostProcEffect);
    ClientView view;
    server.Take();
    const std::string c = H(*chain), e = H(*effect);

    // A null effect is turned down before anything is sent, which the empty record confirms.
    EXPECT_FALSE(chain->AddEffect(nullptr));
    EXPECT_TRUE(server.Take().empty());
    EXPECT_TRUE(chain->AddEffect(effect));
    EXPECT_EQ(chain->GetEffects().size(), 1u);
    EXPECT_TRUE(effect->SetInputSource(Zel::PString("PreviousTarget"), Zel::PString("ColorTex"), 0));
    EXPECT_TRUE(effect->SetInputSource(Zel::PString("PreviousTarget"), Zel::PString("ColorTex"), 2));
    EXPECT_TRUE(effect->SetOutputTarget(Zel::PString("StdOutput0"), Zel::PString("TmpOut1")));
    // Null resources are refused on the client too: neither this call nor the next appears in the
    // expected commands.
    EXPECT_FALSE(effect->SetInputTexture(Zel::PString("randomTex"), nullptr));
    EXPECT_FALSE(effect->SetBlockBuffer(Zel::PString("BloomParams"), nullptr));
    EXPECT_TRUE(effect->SetSize(512, 256));
    view.SetPostProcChain(*chain);
    // Here the refusal comes from the server, so the command is still recorded, with its status,
    // and the effect list must stay at one entry.
    EXPECT_FALSE(chain->AddEffect(effect)); // 13: the chain is the view's
    EXPECT_EQ(chain->GetEffects().size(), 1u);
    EXPECT_EQ(
        server.Take(),
        (Calls{"AddPostProcEffect " + c + " " + e + " -> 0",
               "SetPostProcEffectInput " + e + " PreviousTarget ColorTex 1 0",
               "SetPostProcEffectInput " + e + " PreviousTarget ColorTex 0 2",
               "SetPostProcEffectOutput " + e + " StdOutput0 TmpOut1", "SetPostProcEffectRenderSize " + e + " 512x256",
               "SetViewPostProcChain " + H(view) + " " + c, "AddPostProcEffect " + c + " " + e + " -> 13"}));
    effect->Release(); // the chain still holds it
    EXPECT_FALSE(server.IsReleased(std::stoull(e.substr(1))));
    // The view is still alive and was given this chain, so the check below also shows that it does
    // not keep the chain or its effect alive.
    chain->Release();
    EXPECT_TRUE(server.IsReleased(std::stoull(e.substr(1))));
}

} // namespace
