#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "client/ClientDrawing.h"
#include "client/ClientTextures.h"
#include "context/RenderStateTables.h"
#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "scene/RenderNode.h"
#include "server/ServerInterfaceMain.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <tuple>
#include <string>
#include <vector>

namespace clienttexturetests {

using namespace E2;

// A vertex of the lit format "S0_P3fC01CN3fTg3fT02f".
struct LitVertex
{
    float position[3];
    uint32_t colour;
    float normal[3];
    float tangent[3];
    float texture[2];
};
static_assert(sizeof(LitVertex) == 48, "the lit format's stride");

constexpr int32_t kSize = 64;
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// An 8 x 1 picture: its left half red, its right half blue, as bytes blue,
// green, red, alpha.
std::vector<uint8_t> TwoColours()
{
    std::vector<uint8_t> texels;
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c)
            texels.push_back(uint8_t((i < 4 ? kRed : kBlue) >> (8 * c)));
    return texels;
}

class OpenGLClientTextures : public gltest::OpenGLServerTest
{
protected:
    OpenGLClientTextures() : OpenGLServerTest("64", "48", true) { m_cacheFolder = m_folder / "cache"; }

    // A quad filling the middle half of a 64 x 64 view, of the lit textured
    // type with the texture in its slot, in full light (the sun past the
    // camera and the ambient adding to white); its u runs from leftU at
    // its left edge to rightU at its right. The view's texels, bottom row first.
    std::vector<uint8_t> DrawQuad(uint64_t texture, float leftU, float rightU)
    {
        ServerInterfaceMain* iface = m_server.GetInterface();
        std::vector<LitVertex> corners;
        for (auto [x, y, u] : {std::tuple{-0.5f, -0.5f, leftU}, std::tuple{0.5f, -0.5f, rightU},
                               std::tuple{0.5f, 0.5f, rightU}, std::tuple{-0.5f, 0.5f, leftU}})
            corners.push_back({{x, y, 0}, 0xFFFFFFFFu, {0, 0, 1}, {1, 0, 0}, {u, 0.5f}});
        const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
        uint64_t vertices = LoadClientBuffer(*iface, KindVertexBuffer, corners.data(), 4, sizeof(LitVertex),
                                             GetVertexDecl(Zel::PString("S0_P3fC01CN3fTg3fT02f")));
        uint64_t indices = LoadClientBuffer(*iface, KindIndexBuffer, order, 6, 2, nullptr);
        EXPECT_TRUE(WaitForClientBuffer(*iface, vertices));
        EXPECT_TRUE(WaitForClientBuffer(*iface, indices));
        uint64_t chunk = iface->RegisterClientObject(KindChunk, Zel::String());
        uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
        uint64_t lod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
        uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
        iface->SetChunkVertexBuffer(chunk, 0, true, vertices);
        iface->SetChunkIndexBuffer(chunk, indices);
        iface->SetChunkPrimitive(chunk, kPrimitiveTriangles);
        iface->SetMaterialDescriptor(
            material, RenderIface::RenderMaterialDescriptor(Zel::PString("OneTex"), Zel::PString("quad")));
        iface->SetMaterialTexture(material, Zel::PString("texture0"), texture);
        static const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 0};
        MaterialParameter value;
        value.type = 7;
        value.count = 1;
        value.value = white;
        iface->SetMaterialParameter(material, Zel::PString("matDiffuse"), value);
        value.value = none;
        iface->SetMaterialParameter(material, Zel::PString("matSpecular"), value);
        iface->SetLODChunk(lod, 0, true, chunk);
        iface->SetLODMaterial(lod, 0, true, material);
        iface->SetMeshLODCount(mesh, 1);
        iface->SetMeshLOD(mesh, 0, lod, 100.0f);
        ObjectBounds bounds;
        bounds.halfExtents = {0.5f, 0.5f, 0.01f};
        iface->SetMeshBounds(mesh, bounds);

        uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
        uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
        iface->AddSceneNodeFlags(node, kSceneMovable);
        iface->SetNodePosition(node, {0, 0, -2});
        iface->SetNodeGeometry(node, mesh);
        iface->AddNodeToScene(scene, node);
        const float sun[4] = {0.75f, 0.75f, 0.75f, 1.0f}, ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        iface->SetSceneLight(scene, {0, 0, -1}, sun, ambient);
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 100);
        iface->SetCameraProjection(camera, 0, 1.0f, 1.0f);
        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        EXPECT_EQ(iface->InitView(view, 8, 0, kSize, kSize, camera), ServerInterfaceMain::kResultQueued);
        RenderTextureBuffer* target = m_server.CreateTextureBuffer();
        EXPECT_EQ(iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(target), RenderView::kUpdateOnDemand, kSize,
                                          kSize),
                  ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0, 0, 0, 1};
        iface->SetViewClearColour(view, clear);
        iface->SetViewScene(view, scene);
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);
        std::vector<uint8_t> texels;
        EXPECT_TRUE(ExtractViewTexels(*iface, view, std::chrono::seconds(20), texels));
        iface->ReleaseViewResources(view);
        for (uint64_t* h : {&view, &node, &mesh, &lod, &chunk, &material, &vertices, &indices, &camera, &scene})
            iface->ReleaseServerObject(h);
        target->Release();
        return texels;
    }

    static uint32_t At(const std::vector<uint8_t>& texels, int32_t x, int32_t y)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, texels.data() + (size_t(y) * kSize + size_t(x)) * 4, 4);
        return texel | 0xFF000000u;
    }

    vosktest::TempFolder m_folder{"gl-client-textures"};
};

// The texture a client loads from its texels is what a lit material's slot
// samples: the quad shows the picture's red and blue halves where its
// texture coordinates put them (swapped when they run the other way), and
// the clear colour beside it.
TEST_F(OpenGLClientTextures, ALoadedTextureShowsBothItsColoursWhereTheQuadsCoordinatesPutThem)
{
    ServerInterfaceMain* iface = m_server.GetInterface();
    const std::vector<uint8_t> picture = TwoColours();
    uint64_t texture = LoadClientTexture(*iface, picture.data(), picture.size(), 8, 1);
    ASSERT_NE(texture, 0u);
    struct Case
    {
        const char* what;
        float leftU, rightU;
        uint32_t left, right;
    } cases[] = {{"u left to right", 0.0f, 1.0f, kRed, kBlue}, {"u right to left", 1.0f, 0.0f, kBlue, kRed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> texels = DrawQuad(texture, c.leftU, c.rightU);
        ASSERT_EQ(texels.size(), size_t(kSize * kSize * 4));
        // The quad spans x and y 16 to 47; a quarter in from each side is
        // the middle of each half of the picture.
        for (int32_t y : {24, 32, 40}) {
            EXPECT_EQ(At(texels, 24, y), c.left) << std::hex << At(texels, 24, y);
            EXPECT_EQ(At(texels, 39, y), c.right) << std::hex << At(texels, 39, y);
            EXPECT_EQ(At(texels, 4, y), 0xFF000000u);
            EXPECT_EQ(At(texels, 60, y), 0xFF000000u);
        }
    }
    iface->ReleaseServerObject(&texture);
}

// Pictures the server cannot take are refused before anything is sent.
TEST_F(OpenGLClientTextures, APictureWithoutTexelsOrOfNoSizeIsRefused)
{
    ServerInterfaceMain* iface = m_server.GetInterface();
    const std::vector<uint8_t> picture = TwoColours();
    struct Case
    {
        const char* what;
        const uint8_t* texels;
        size_t bytes;
        uint32_t width, height;
    } cases[] = {{"no texels", nullptr, 0, 8, 1},
                 {"fewer texels than its size", picture.data(), picture.size() - 4, 8, 1},
                 {"no width", picture.data(), picture.size(), 0, 1},
                 {"no height", picture.data(), picture.size(), 8, 0},
                 {"wider than any texture", picture.data(), picture.size(), 1u << 20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadClientTexture(*iface, c.texels, c.bytes, c.width, c.height), 0u);
    }
}

// One texture per key: every holder of a key shares the texture read once;
// it goes with its last holder (a later hold reads it again), a key whose
// picture cannot be read holds nothing, and Clear gives back every texture
// whatever still holds it.
TEST_F(OpenGLClientTextures, TheSharedTableLoadsAKeyOnceAndGivesItBackWithItsLastHolder)
{
    ServerInterfaceMain* iface = m_server.GetInterface();
    SharedClientTextures table;
    int reads = 0;
    const SharedClientTextures::Reader picture = [&](std::vector<uint8_t>& texels, uint32_t& w, uint32_t& h) {
        ++reads;
        texels = TwoColours();
        w = 8;
        h = 1;
        return true;
    };
    const SharedClientTextures::Reader missing = [&](std::vector<uint8_t>&, uint32_t&, uint32_t&) {
        ++reads;
        return false;
    };
    const uint64_t first = table.Hold(*iface, "<kuid:-1:1> wall.texture", picture);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(table.Hold(*iface, "<kuid:-1:1> wall.texture", picture), first);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(table.Holds("<kuid:-1:1> wall.texture"), 2u);
    const uint64_t other = table.Hold(*iface, "<kuid:-1:2> wall.texture", picture);
    EXPECT_NE(other, first);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Hold(*iface, "<kuid:-1:3> none.texture", missing), 0u);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Holds("<kuid:-1:3> none.texture"), 0u);

    table.Let(*iface, first);
    EXPECT_EQ(table.Holds("<kuid:-1:1> wall.texture"), 1u);
    EXPECT_EQ(table.Count(), 2u);
    table.Let(*iface, first);
    EXPECT_EQ(table.Holds("<kuid:-1:1> wall.texture"), 0u);
    EXPECT_EQ(table.Count(), 1u);
    table.Let(*iface, first); // no longer held: ignored
    EXPECT_EQ(table.Holds("<kuid:-1:2> wall.texture"), 1u);

    reads = 0;
    EXPECT_NE(table.Hold(*iface, "<kuid:-1:1> wall.texture", picture), 0u);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(table.Loads(), 3u);
    table.Clear(*iface);
    EXPECT_EQ(table.Count(), 0u);
    table.Let(*iface, other); // cleared: ignored
    EXPECT_EQ(table.Count(), 0u);
}

} // namespace clienttexturetests
