// A meshed scene drawn by the render server's pipeline on this back end: a
// unit box of the built-in unlit material goes from the scene through the
// cull and the view's draw lists to the Direct3D 11 chunk draw (on the device
// over OpenGL), and the view's read-back shows it over the clear colour.

#include "OverGLServerFixture.h"
#include "RenderBufferManagerDirectX11.h"

#include "context/RenderStateTables.h"
#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "materials/MaterialTypeRegistry.h"
#include "scene/RenderNode.h"
#include "server/ServerInterfaceMain.h"
#include "tests/MeshViewSupport.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace E2;

namespace meshviewtest {

constexpr int32_t kSize = 64;
// The box's colour as the vertex layout keeps it (red in the low byte).
constexpr uint8_t kRed = 200, kGreen = 40, kBlue = 90;
constexpr uint32_t kBoxColour = uint32_t(kRed) | uint32_t(kGreen) << 8 | uint32_t(kBlue) << 16 | 0xFF000000u;

struct Pixel
{
    int r, g, b, a;
};

class MeshViewDirectX11 : public dx11test::OverGLServerFixture
{
protected:
    MeshViewDirectX11() : OverGLServerFixture("vosk-dx11-mesh") {}
    void SetUp() override
    {
        OverGLServerFixture::SetUp();
        StartServer(true);
    }
    uint64_t UniformWrites() const
    {
        auto* buffers = dynamic_cast<RenderBufferManagerDirectX11*>(RenderBufferManager::GetPublished());
        return buffers ? buffers->GetUniformWriteCount() : 0;
    }

    // The box three units in front of the camera in a 64 x 64 view of its
    // own target, read back: 0xAARRGGBB texels, bottom row first.
    std::vector<uint8_t> DrawBox(float up = 0.0f, const char* type = "UnlitZeroTex")
    {
        return DrawBoxes({Vector3{0, up, -3}}, type);
    }
    // One box at each position; `writes` gets the uniform data sent to the
    // device while the view was drawn and read back.
    // `texture0` goes into the material's "texture0" slot (0: none).
    std::vector<uint8_t> DrawBoxes(const std::vector<Vector3>& at, const char* type = "UnlitZeroTex",
                                   uint64_t* writes = nullptr, uint64_t texture0 = 0)
    {
        std::vector<uint8_t> result;
        ServerInterfaceMain* iface = m_server->GetInterface();
        std::vector<VertexP3fC01CT02f> corners;
        std::vector<uint16_t> order;
        meshviewsupport::UnitBox(corners, order, kBoxColour);
        uint64_t vertices =
            meshviewsupport::LoadBuffer(iface, KindVertexBuffer, corners.data(), uint32_t(corners.size()),
                                        sizeof(VertexP3fC01CT02f), GetVertexDeclP3fC01CT02f());
        uint64_t indices =
            meshviewsupport::LoadBuffer(iface, KindIndexBuffer, order.data(), uint32_t(order.size()), 2, nullptr);
        EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, vertices, 2000));
        EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, indices, 2000));

        uint64_t chunk = iface->RegisterClientObject(KindChunk, Zel::String());
        uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
        uint64_t lod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
        uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
        iface->SetChunkVertexBuffer(chunk, 0, true, vertices);
        iface->SetChunkIndexBuffer(chunk, indices);
        iface->SetChunkPrimitive(chunk, kPrimitiveTriangles);
        iface->SetMaterialDescriptor(material,
                                     RenderIface::RenderMaterialDescriptor(Zel::PString(type), Zel::PString("box")));
        if (texture0)
            iface->SetMaterialTexture(material, Zel::PString("texture0"), texture0);
        iface->SetLODChunk(lod, 0, true, chunk);
        iface->SetLODMaterial(lod, 0, true, material);
        iface->SetMeshLODCount(mesh, 1);
        iface->SetMeshLOD(mesh, 0, lod, 100.0f);
        ObjectBounds bounds;
        bounds.halfExtents = {0.5f, 0.5f, 0.5f};
        iface->SetMeshBounds(mesh, bounds);

        // The camera looks down -Z.
        uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
        std::vector<uint64_t> nodes;
        for (const Vector3& position : at) {
            uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
            iface->AddSceneNodeFlags(node, kSceneMovable);
            iface->SetNodePosition(node, position);
            iface->SetNodeGeometry(node, mesh);
            iface->AddNodeToScene(scene, node);
            nodes.push_back(node);
        }
        uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
        iface->SetCameraClipPlanes(camera, 1, 100);
        iface->SetCameraProjection(camera, 0, 1.0f, 1.0f);

        uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
        // Mode bit 2: the view keeps OpenGL's row order on this back end.
        EXPECT_EQ(iface->InitView(view, 8, 4, kSize, kSize, camera), ServerInterfaceMain::kResultQueued);
        RenderTextureBuffer* texture = m_server->CreateTextureBuffer();
        EXPECT_EQ(iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand, kSize,
                                          kSize),
                  ServerInterfaceMain::kResultQueued);
        const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        iface->SetViewClearColour(view, clear);
        iface->SetViewScene(view, scene);
        iface->SetViewCamera(view, camera);
        iface->SetViewEnabled(view, 1);

        const uint64_t writesBefore = UniformWrites();
        ExtractionWait heard;
        TextureExtractorMain* extractor = iface->CreateTextureExtractor();
        EXPECT_TRUE(extractor->Request(1, heard.Completion()));
        iface->ExtractViewTexture(view, extractor);
        const bool answered = heard.Wait(std::chrono::seconds(20));
        EXPECT_TRUE(answered);
        EXPECT_EQ(heard.Status(), 1);
        if (answered && extractor->GetResultCode() == 0)
            if (const std::vector<uint8_t>* level = extractor->GetLevelData(0))
                result = *level;
        if (writes)
            *writes = UniformWrites() - writesBefore;

        extractor->Release();
        iface->ReleaseViewResources(view);
        for (uint64_t& node : nodes)
            iface->ReleaseServerObject(&node);
        for (uint64_t* h : {&view, &mesh, &lod, &chunk, &material, &vertices, &indices, &camera, &scene})
            iface->ReleaseServerObject(h);
        texture->Release();
        return result;
    }

    static Pixel At(const std::vector<uint8_t>& level, int32_t x, int32_t y)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, level.data() + size_t(y * kSize + x) * 4, 4);
        return Pixel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), int(texel >> 24)};
    }
    static std::string Text(const Pixel& p)
    {
        return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
    }
    static bool Near(const Pixel& a, const Pixel& b, int tolerance)
    {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
    }
    // The material's colour at the four centre pixels, the background at the
    // four corners.
    static void ExpectBoxOver(const std::vector<uint8_t>& level, const Pixel& box, const Pixel& background,
                              int tolerance)
    {
        ASSERT_EQ(level.size(), size_t(kSize * kSize * 4));
        for (auto [x, y] : {std::pair{31, 31}, std::pair{32, 32}, std::pair{31, 32}, std::pair{32, 31}})
            EXPECT_TRUE(Near(At(level, x, y), box, tolerance))
                << "centre (" << x << ", " << y << ") is " << Text(At(level, x, y)) << ", not " << Text(box);
        for (auto [x, y] :
             {std::pair{0, 0}, std::pair{kSize - 1, 0}, std::pair{0, kSize - 1}, std::pair{kSize - 1, kSize - 1}})
            EXPECT_TRUE(Near(At(level, x, y), background, tolerance))
                << "corner (" << x << ", " << y << ") is " << Text(At(level, x, y)) << ", not " << Text(background);
    }
};

// The server's unlit material types make this back end's proxies, so a
// scene's chunk of them is drawn with the material's own program, and the
// read-back gives the extractor's B, G, R, A bytes.
TEST_F(MeshViewDirectX11, AUnitBoxOfTheUnlitMaterialIsDrawnAndReadBack)
{
    EXPECT_TRUE(MaterialTypeRegistry::Get().IsRegistered("UnlitZeroTex"));
    ExpectBoxOver(DrawBox(), Pixel{kRed, kGreen, kBlue, 255}, Pixel{64, 128, 191, 255}, 2);
}

// The textured unlit type's box times its texture: without one, or while
// it is still loading, the server's slot placeholder (its texel at the
// box's coordinates 0, 0); once loaded, the texture.
TEST_F(MeshViewDirectX11, ASlotWithoutALoadedTextureDrawsThePlaceholderUntilItsTextureLoads)
{
    auto times = [](uint8_t channel, uint32_t texel, int shift) {
        return int(std::lround(channel * double((texel >> shift) & 0xFF) / 255.0));
    };
    auto box = [&](uint32_t texel) {
        return Pixel{times(kRed, texel, 16), times(kGreen, texel, 8), times(kBlue, texel, 0), 255};
    };
    const Pixel sky{64, 128, 191, 255};
    constexpr uint32_t kPlaceholder = 0xFF7FFE7Fu; // "BleedingObvious" at row 0, column 0
    RenderTextureBuffer* loading = m_server->CreateTextureBuffer();
    ASSERT_NE(loading->GetLoadStatus(), 1);
    const std::vector<Vector3> one = {Vector3{0, 0, -3}};
    {
        SCOPED_TRACE("no texture");
        ExpectBoxOver(DrawBoxes(one, "UnlitOneTex"), box(kPlaceholder), sky, 3);
    }
    {
        SCOPED_TRACE("still loading");
        ExpectBoxOver(DrawBoxes(one, "UnlitOneTex", nullptr, reinterpret_cast<uint64_t>(loading)), box(kPlaceholder),
                      sky, 3);
    }
    constexpr uint32_t kReal = 0xFF4080C0u;
    const std::vector<uint32_t> texels(4, kReal);
    TextureDesc desc;
    MipSource* images = MipSource::FromTexels32(texels.data(), 2, 2, desc);
    ASSERT_TRUE(loading->LoadFromImages(images, desc, SamplerDesc{}, true, false, true));
    ASSERT_EQ(loading->GetLoadStatus(), 1);
    {
        SCOPED_TRACE("loaded");
        ExpectBoxOver(DrawBoxes(one, "UnlitOneTex", nullptr, reinterpret_cast<uint64_t>(loading)), box(kReal), sky, 3);
    }
    loading->Release();
}

// Raised, the box is seen in the upper half of the picture: the read-back's
// rows run from the bottom, as OpenGL's do, through the composite's copy.
TEST_F(MeshViewDirectX11, ARaisedBoxLiesInTheUpperRowsOfTheReadBack)
{
    const std::vector<uint8_t> level = DrawBox(0.8f);
    ASSERT_EQ(level.size(), size_t(kSize * kSize * 4));
    const Pixel box{kRed, kGreen, kBlue, 255}, sky{64, 128, 191, 255};
    EXPECT_TRUE(Near(At(level, 32, 48), box, 2)) << Text(At(level, 32, 48));
    EXPECT_TRUE(Near(At(level, 32, 16), sky, 2)) << Text(At(level, 32, 16));
}

// Three hundred boxes: where constant buffers bind by range, their transform
// records are written into streamed pieces before the view draws, and the
// draws bind their ranges; an 11.0 device without ranges sends each draw's
// own "TransformBuffer". The two frames are the same, the batched one with
// far fewer writes to the device.
TEST_F(MeshViewDirectX11, BatchedTransformsDrawTheSameFrameWithFewerWrites)
{
    std::vector<Vector3> grid;
    for (int32_t row = 0; row < 15; ++row)
        for (int32_t column = 0; column < 20; ++column)
            grid.push_back(Vector3{-5.7f + 0.6f * float(column), -4.2f + 0.6f * float(row), -12.0f - 0.05f * float(row)});
    uint64_t batchedWrites = 0, plainWrites = 0;
    const std::vector<uint8_t> batched = DrawBoxes(grid, "UnlitZeroTex", &batchedWrites);
    StopServer();
    StartServer(false);
    const std::vector<uint8_t> plain = DrawBoxes(grid, "UnlitZeroTex", &plainWrites);
    ASSERT_EQ(batched.size(), size_t(kSize * kSize * 4));
    ASSERT_EQ(plain.size(), batched.size());
    size_t boxPixels = 0, differing = 0;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            boxPixels += Near(At(batched, x, y), Pixel{kRed, kGreen, kBlue, 255}, 2);
            differing += !Near(At(batched, x, y), At(plain, x, y), 0);
        }
    EXPECT_GT(boxPixels, size_t(kSize * kSize / 2)) << "the boxes cover the middle of the frame";
    EXPECT_EQ(differing, 0u);
    EXPECT_GE(plainWrites, grid.size());
    EXPECT_LT(batchedWrites, grid.size() / 10) << plainWrites;
}

} // namespace meshviewtest
