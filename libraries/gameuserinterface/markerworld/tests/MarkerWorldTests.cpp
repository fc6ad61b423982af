// The route editor's markers over a world's track cell, drawn by the OpenGL
// and the Direct3D 11 render servers through the real render client and read
// back.

#include "CelMarkerWorld.h"
#include "markers/Clickables.h"
#include "markers/Compass.h"
#include "markers/RenderClientMarkers.h"

#include "TestRenderWorld.h"
#include "TestSupport.h"
#include "D3D11Device.h"
#include "D3D11OverGL.h"
#include "D3DGlslang.h"
#include "RenderServerManagerDirectX11.h"
#include "manager/RenderFailure.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "events/ZelEventThreadManager.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "interface/RenderInterfaceValues.h"
#include "server/ServerInterfaceMain.h"
#include "system/ZelParamList.h"
#include "textures/RenderTextureBuffer.h"
#include "client/ClientDrawing.h"
#include "textures/ServerResourceRenderClient.h"
#include "textures/TextureExtractor.h"
#include "renderclient/ClientTexture.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

WorldCoordinate At(float x, float y, float z = 0.0f)
{
    WorldCoordinate c(0, 0, x, y, z, true);
    c.Normalise();
    return c;
}

// The points of the cell's vertex index around the focus: only those inside
// the box, each judged from its vertex and links.
TEST(CelMarkerWorld, ThePointsAroundTheFocusAreTheCellsVerticesJudgedByTheirLinks)
{
    WorldCel cel;
    const uint32_t centre = cel.NewTrackVertex(At(10, 0, 2));
    const uint32_t stretch = cel.Connect(centre, cel.NewTrackVertex(At(40, 0)));
    cel.Connect(centre, cel.NewTrackVertex(At(10, 30)));
    cel.Connect(centre, cel.NewTrackVertex(At(-20, 0)));
    cel.NewTrackVertex(At(700, 0)); // outside the box
    ASSERT_NE(cel.GetTrackStretch(stretch), nullptr);
    cel.GetTrackStretch(stretch)->SetStateFlags(cel.GetTrackStretch(stretch)->GetStateFlags() | 0x10);

    CelMarkerWorld world(cel, nullptr);
    world.SetFocus(At(0, 0));
    world.SetDisplaySwitches(1);
    world.SetMarkerAngle(0.5f);
    EXPECT_EQ(world.GetFocus().x, 0.0f);
    EXPECT_EQ(world.GetDisplaySwitches(), 1u);
    EXPECT_EQ(world.GetMarkerAngle(), 0.5f);
    EXPECT_EQ(world.GetGroundHeight(At(3, 4)), 0.0f) << "no ground: height 0";

    const std::vector<MarkerTrackPoint> points = world.QueryPoints(At(0, 0), 500.0f);
    ASSERT_EQ(points.size(), 4u);
    size_t found = 0;
    for (const MarkerTrackPoint& p : points) {
        const float x = float(p.position.cellX) * WorldCoordinate::kCellSize + p.position.x;
        EXPECT_LT(std::fabs(x), 500.0f);
        if (x == 10.0f && p.position.y == 0.0f) {
            ++found;
            EXPECT_TRUE(p.multiLinked) << "three links";
            EXPECT_EQ(p.position.z, 2.0f);
            EXPECT_NE(p.stretchFlags & 0x10, 0u) << "a linked stretch's flags";
            EXPECT_EQ(p.flags, uint32_t(cel.GetTrackVertex(centre)->GetFlags()));
        } else {
            EXPECT_FALSE(p.multiLinked);
        }
    }
    EXPECT_EQ(found, 1u);
}

// A render server of the back end (OpenGL, or Direct3D 11 when asked) with
// its view of the scene from above: an orthographic camera kSpan metres
// across, kHeight up, turned kTilt down from looking straight down towards
// +y, into a kSize square target, its rows bottom first on both.
struct DrawingServer
{
    explicit DrawingServer(bool direct3D = false) : direct3D(direct3D)
    {
        ::unsetenv("DISPLAY");
        if (direct3D) {
            // Direct3D 11 over our layer: its device draws with OpenGL, its
            // shaders compile through glslang.
            D3DInstallGlslangCompiler();
            d3d11gl::InstallDeviceFactory();
            server = std::make_unique<E2::RenderServerManagerDirectX11>();
        } else {
            server = std::make_unique<E2::RenderServerManagerOpenGLWin32>();
        }
        settings.Set("RenderWindowWidth", "128");
        settings.Set("RenderWindowHeight", "128");
        settings.Set("ShaderCacheDir", (folder.Path() + "/cache").c_str());
        E2::RenderServerSettings load;
        load.shaderFolder = Zel::PString(VOSK_SOURCE_DIR "/data");
        started = server->Initialize(&settings, load);
        up = started && server->WaitForLoad(60000) && server->GetLoadState() == E2::RenderServerManager::kLoadReady;
        // Textures reach the server through the resources' client, as the program installs it.
        if (up)
            ResourceRenderClient::Install(&textures);
    }
    ~DrawingServer()
    {
        ResourceRenderClient::Install(nullptr);
        // Its threads run once it was initialised, even after a failed start.
        if (started)
            server->Shutdown();
        while (E2::RenderIface::RenderFailure* failure = server->PopFailure())
            failure->Release();
        server.reset();
        if (direct3D) {
            D3D11InstallDeviceFactory({});
            ::D3DInstallCompiler({});
            ::D3DInstallReflector({});
        }
        Zel::EventThreadManager::DeleteExisting();
    }

    static constexpr int32_t kSize = 128;
    static constexpr float kSpan = 48.0f;
    static constexpr float kTilt = 0.6f; // radians from straight down
    static constexpr float kHeight = 60.0f;

    // The camera's axes: right is +x; it looks along forward.
    static void Axes(float (&up)[3], float (&forward)[3])
    {
        up[0] = 0.0f;
        up[1] = std::cos(kTilt);
        up[2] = std::sin(kTilt);
        forward[0] = 0.0f;
        forward[1] = std::sin(kTilt);
        forward[2] = -std::cos(kTilt);
    }
    // Where the camera stands: kHeight above the ground, back from (0, 0).
    static void Eye(float (&eye)[3])
    {
        float up[3], forward[3];
        Axes(up, forward);
        for (int i = 0; i < 3; ++i)
            eye[i] = -forward[i] * (kHeight / std::cos(kTilt));
    }
    // The texel (column, row from the bottom) a point projects to.
    static void Project(const float (&p)[3], int32_t& column, int32_t& row)
    {
        float up[3], forward[3], eye[3];
        Axes(up, forward);
        Eye(eye);
        const float d[3] = {p[0] - eye[0], p[1] - eye[1], p[2] - eye[2]};
        const float x = d[0];
        const float y = d[0] * up[0] + d[1] * up[1] + d[2] * up[2];
        column = int32_t(std::floor((x / kSpan + 0.5f) * kSize));
        row = int32_t(std::floor((y / kSpan + 0.5f) * kSize));
    }

    std::vector<uint8_t> Draw(ClientScene& scene)
    {
        std::vector<uint8_t> result;
        E2::ServerInterfaceMain* iface = server->GetInterface();
        uint64_t camera = iface->RegisterClientObject(E2::KindCamera, Zel::String());
        float eye[3];
        Eye(eye);
        // Turned kTilt about x from looking down -z with +y up.
        iface->SetNodeTransform(camera, {eye[0], eye[1], eye[2]},
                                Zel::Quaternion{std::sin(kTilt / 2.0f), 0.0f, 0.0f, std::cos(kTilt / 2.0f)});
        iface->SetCameraClipPlanes(camera, 1, 400);
        iface->SetCameraProjection(camera, 1, kSpan, 1.0f);
        uint64_t view = iface->RegisterClientObject(E2::KindViewport, Zel::String());
        // Mode bit 2: on Direct3D 11 the target keeps OpenGL's row order.
        iface->InitView(view, 8, 4, kSize, kSize, camera);
        E2::RenderTextureBuffer* target = server->CreateTextureBuffer();
        iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(target), E2::RenderView::kUpdateOnDemand, kSize,
                                kSize);
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        iface->SetViewClearColour(view, clear);
        iface->SetViewScene(view, scene.GetServerHandle());
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);
        E2::ExtractViewTexels(*iface, view, std::chrono::seconds(20), result);
        iface->ReleaseViewResources(view);
        iface->ReleaseServerObject(&view);
        iface->ReleaseServerObject(&camera);
        target->Release();
        return result;
    }
    // The 0xAARRGGBB texel a point projects to.
    static uint32_t At(const std::vector<uint8_t>& level, float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        int32_t column = 0, row = 0;
        Project(p, column, row);
        uint32_t texel = 0;
        if (column < 0 || row < 0 || column >= kSize || row >= kSize || level.size() != size_t(kSize * kSize * 4))
            return 0xDEADBEEFu;
        std::memcpy(&texel, level.data() + size_t(row * kSize + column) * 4, 4);
        return texel;
    }

    vosktest::TempFolder folder{"vosk-marker-frame"};
    ServerResourceRenderClient textures;
    Zel::ParamList settings;
    const bool direct3D;
    std::unique_ptr<E2::RenderServerManager> server;
    bool started = false, up = false;
};

int Red(uint32_t t)
{
    return int((t >> 16) & 0xFF);
}
int Green(uint32_t t)
{
    return int((t >> 8) & 0xFF);
}
int Blue(uint32_t t)
{
    return int(t & 0xFF);
}

// The compass and the spline-point markers of a world's track cell, drawn:
// a yellow disc over each plain point (a metre above it), a cyan one over a
// raised point, none over a point not shown, an arrow down to the ground
// from a point that floats (its disc on the ground), the compass's star on the ground at the focus with its
// north point red; nothing drawn where no marker stands.
class MarkerFrame : public ::testing::TestWithParam<bool>
{};

TEST_P(MarkerFrame, TheMarkersOfACellAreDrawnWhereItsPointsAndTheFocusAre)
{
    auto server = std::make_unique<DrawingServer>(GetParam());
    ASSERT_TRUE(server->up);
    WorldCel cel;
    const uint32_t plain = cel.NewTrackVertex(At(-12, 0));
    const uint32_t raised = cel.NewTrackVertex(At(12, 0));
    const uint32_t floating = cel.NewTrackVertex(At(0, 10, 6));
    const uint32_t hidden = cel.NewTrackVertex(At(-12, 12));
    for (uint32_t id : {plain, raised, floating, hidden})
        ASSERT_NE(cel.GetTrackVertex(id), nullptr);
    // Shown (flag bit 0) but the last; the raised one a junction point's kind.
    for (uint32_t id : {plain, raised, floating, hidden})
        cel.GetTrackVertex(id)->SetConnectable(id != hidden);
    cel.GetTrackVertex(raised)->SetRaisedMark(true, false);

    auto world = std::make_unique<TestRenderWorld>();
    CelMarkerWorld markersWorld(cel, nullptr);
    markersWorld.SetFocus(At(0, -12));
    std::vector<uint8_t> frame;
    {
        RenderClientMarkers client(world->GetRenderScene(), world.get());
        Clickables markers(markersWorld, client, nullptr, nullptr);
        markers.Update();
        Compass compass(client, nullptr, nullptr);
        compass.Create();
        compass.SetSize(4.0f);
        compass.SetPosition(At(0, -12));
        // The compass's renderable reaches the scene with the world's queue.
        world->ApplyQueuedRenderables();
        frame = server->Draw(*world->GetRenderScene());
    }
    ASSERT_EQ(frame.size(), size_t(DrawingServer::kSize * DrawingServer::kSize * 4));
    auto yellow = [](uint32_t t) { return Red(t) > 150 && Green(t) > 110 && Blue(t) < 80; };
    auto red = [](uint32_t t) { return Red(t) > 150 && Green(t) < 90 && Blue(t) < 90; };
    auto cyan = [](uint32_t t) { return Red(t) < 80 && Green(t) > 120 && Blue(t) > 150; };
    auto white = [](uint32_t t) { return Red(t) > 150 && Green(t) > 150 && Blue(t) > 150; };
    auto dark = [](uint32_t t) { return Red(t) < 20 && Green(t) < 20 && Blue(t) < 20; };
    // The discs a metre above their points.
    EXPECT_TRUE(yellow(DrawingServer::At(frame, -12, 0, 1))) << std::hex << DrawingServer::At(frame, -12, 0, 1);
    EXPECT_TRUE(cyan(DrawingServer::At(frame, 12, 0, 1))) << std::hex << DrawingServer::At(frame, 12, 0, 1);
    EXPECT_TRUE(dark(DrawingServer::At(frame, -12, 12, 1))) << "a point not shown has a disc";
    // The floating point: its disc on the ground, its arrow up to it.
    EXPECT_TRUE(yellow(DrawingServer::At(frame, 0, 10, 1))) << std::hex << DrawingServer::At(frame, 0, 10, 1);
    EXPECT_FALSE(dark(DrawingServer::At(frame, 0, 10, 4)))
        << "no arrow: " << std::hex << DrawingServer::At(frame, 0, 10, 4);
    // The compass: its north point red, its east point white; its centre
    // region between the points clear.
    EXPECT_TRUE(red(DrawingServer::At(frame, 0, -9.5f, 0))) << std::hex << DrawingServer::At(frame, 0, -9.5f, 0);
    EXPECT_TRUE(white(DrawingServer::At(frame, 2.5f, -12, 0))) << std::hex << DrawingServer::At(frame, 2.5f, -12, 0);
    // Nothing where no marker is.
    EXPECT_TRUE(dark(DrawingServer::At(frame, -20, 15, 0)));
    EXPECT_TRUE(dark(DrawingServer::At(frame, 20, -15, 0)));
    EXPECT_TRUE(dark(DrawingServer::At(frame, -3, -15, 0))) << "beside the compass";
}

// A 16 by 16 picture (0xAARRGGBB) its left half (u below 0.5) dark grey,
// its right half white, loaded on the server.
CXAutoReference<ClientTexture> HalfDarkTexture()
{
    constexpr int32_t kSide = 16;
    auto pixels = std::make_unique<uint8_t[]>(kSide * kSide * 4);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t level = x < kSide / 2 ? 0x30 : 0xFF;
            uint8_t* texel = pixels.get() + (y * kSide + x) * 4;
            texel[0] = texel[1] = texel[2] = level;
            texel[3] = 0xFF;
        }
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    ResourceSamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = sampler.mipFilter = ResourceSamplerDesc::kNearest;
    sampler.addressU = sampler.addressV = sampler.addressW = ResourceSamplerDesc::kClampToEdge;
    if (!texture->LoadPixels(kSide, kSide, std::move(pixels), sampler, true))
        return CXAutoReference<ClientTexture>();
    return texture;
}

// The markers' textures, drawn: the compass's face over its square (its
// north point dark west of its spine), and the circle's texture turned with
// the circle by the marker angle (dark on the left upright, on the right
// turned half round); the compass's outline texture white.
TEST_P(MarkerFrame, TheMarkersDrawTheirTexturesTurnedWithThem)
{
    auto server = std::make_unique<DrawingServer>(GetParam());
    ASSERT_TRUE(server->up);
    WorldCel cel;
    const uint32_t point = cel.NewTrackVertex(At(-12, 10));
    ASSERT_NE(cel.GetTrackVertex(point), nullptr);
    cel.GetTrackVertex(point)->SetConnectable(true);
    auto world = std::make_unique<TestRenderWorld>();
    CelMarkerWorld markersWorld(cel, nullptr);
    markersWorld.SetFocus(At(6, -14));
    const CXAutoReference<ClientTexture> halfDark = HalfDarkTexture();
    ASSERT_NE(halfDark.Get(), nullptr);
    std::vector<std::pair<int32_t, bool>> asked;
    auto frameAt = [&](float angle) {
        RenderClientMarkers client(world->GetRenderScene(), world.get(), [&](const KUID& group, int32_t entry) {
            asked.emplace_back(entry, group == KUID(-1, 6258, 127));
            // The outline (5) is left out: white, as without a texture.
            return entry == 5 ? CXAutoReference<ClientTexture>() : halfDark;
        });
        markersWorld.SetMarkerAngle(angle);
        Clickables markers(markersWorld, client, nullptr, nullptr);
        markers.Update();
        Compass compass(client, nullptr, nullptr);
        compass.Create();
        compass.SetSize(14.0f);
        compass.SetPosition(At(6, -14));
        world->ApplyQueuedRenderables();
        return server->Draw(*world->GetRenderScene());
    };
    const std::vector<uint8_t> upright = frameAt(0.0f);
    const std::vector<uint8_t> turned = frameAt(3.1415927f);
    ASSERT_EQ(upright.size(), size_t(DrawingServer::kSize * DrawingServer::kSize * 4));
    ASSERT_EQ(turned.size(), upright.size());
    for (const auto& [entry, group] : asked) {
        EXPECT_TRUE(group) << entry;
        EXPECT_TRUE(entry == 0 || entry == 1 || entry == 5 || entry == 6) << entry;
    }
    auto yellow = [](uint32_t t) { return Red(t) > 150 && Green(t) > 110 && Blue(t) < 80; };
    auto dim = [](uint32_t t) { return Red(t) > 15 && Red(t) < 90 && Green(t) < 80 && Blue(t) < 30; };
    auto red = [](uint32_t t) { return Red(t) > 150 && Green(t) < 90 && Blue(t) < 90; };
    // The circle, a metre above its point: 2 m across each way from its centre.
    const uint32_t uprightLeft = DrawingServer::At(upright, -13, 10, 1);
    const uint32_t uprightRight = DrawingServer::At(upright, -11, 10, 1);
    EXPECT_TRUE(dim(uprightLeft)) << std::hex << uprightLeft;
    EXPECT_TRUE(yellow(uprightRight)) << std::hex << uprightRight;
    const uint32_t turnedLeft = DrawingServer::At(turned, -13, 10, 1);
    const uint32_t turnedRight = DrawingServer::At(turned, -11, 10, 1);
    EXPECT_TRUE(yellow(turnedLeft)) << std::hex << turnedLeft;
    EXPECT_TRUE(dim(turnedRight)) << std::hex << turnedRight;
    // The compass's north point 6 m up from its centre, 2.4 m wide each side
    // there (clear of the east and west points' bases).
    const uint32_t west = DrawingServer::At(upright, 4.8f, -8, 0);
    const uint32_t east = DrawingServer::At(upright, 7.2f, -8, 0);
    EXPECT_TRUE(dim(west)) << std::hex << west;
    EXPECT_TRUE(red(east)) << std::hex << east;
    EXPECT_EQ(DrawingServer::At(turned, 4.8f, -8, 0), west) << "the compass does not turn with the circles";
}

INSTANTIATE_TEST_SUITE_P(BackEnds, MarkerFrame, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "Direct3D11" : "OpenGL";
});

} // namespace
