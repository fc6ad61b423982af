// Lit materials on OpenGL: a box drawn with a built-in lit type's own
// program, its parameter block filled from the proxy, lit by the main light
// as the light's direction and the material's colour say.

#include "ChunkProxyOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "MaterialProxyOpenGL.h"
#include "OpenGLServerFixture.h"
#include "TestSupport.h"
#include "buffers/RenderBuffer.h"
#include "buffers/RenderBufferManager.h"
#include "frame/NodeInstanceRecord.h"
#include "frame/ViewUniformData.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterialManager.h"
#include "methods/StdDrawMethod.h"
#include "uniforms/GLSLUniformBlock.h"
#include "views/RenderViewManager.h"

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace gllitmaterial {

using namespace E2;
using gltest::Pixel;

struct Vertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(Vertex) == 32, "the declaration's stride");

using Vec = std::array<float, 3>;

float Dot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec Normalised(Vec v)
{
    const float length = std::sqrt(Dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Turned 45 degrees about y, then 35 about x: three faces show, each well
// away from edge-on.
Vec Turn(const Vec& v)
{
    const float a = 0.7853982f, b = 0.6108652f;
    const Vec y = {v[0] * std::cos(a) + v[2] * std::sin(a), v[1], -v[0] * std::sin(a) + v[2] * std::cos(a)};
    return {y[0], y[1] * std::cos(b) - y[2] * std::sin(b), y[1] * std::sin(b) + y[2] * std::cos(b)};
}

struct Face
{
    Vec normal; // turned
    Vec centre; // turned
};

class OpenGLLitMaterial : public gltest::OpenGLServerTest
{
protected:
    static constexpr int32_t kSize = 48;
    static constexpr float kHalf = 0.45f;

    OpenGLLitMaterial() : OpenGLServerTest("32", "32", true) { m_cacheFolder = m_folder / "cache"; }

    void SetUp() override
    {
        OpenGLServerTest::SetUp();
        if (!m_up)
            return;
        m_decl = GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
        ASSERT_NE(m_decl, nullptr);
        // The box's faces that look down -z, each as two triangles.
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        for (int32_t axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f}) {
                Vec n = {0, 0, 0};
                n[size_t(axis)] = sign;
                const Vec turned = Turn(n);
                if (turned[2] >= 0)
                    continue;
                Vec u = {0, 0, 0}, w = {0, 0, 0};
                u[size_t((axis + 1) % 3)] = 1;
                w[size_t((axis + 2) % 3)] = 1;
                const auto first = uint16_t(vertices.size());
                for (const auto& [su, sw] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                    Vec corner;
                    for (size_t i = 0; i < 3; ++i)
                        corner[i] = kHalf * (n[i] + su * u[i] + sw * w[i]);
                    const Vec p = Turn(corner);
                    vertices.push_back({p[0], p[1], p[2], turned[0], turned[1], turned[2], 0, 0});
                }
                for (uint16_t i : {0, 1, 2, 0, 2, 3})
                    indices.push_back(uint16_t(first + i));
                const Vec centre = Turn({kHalf * n[0], kHalf * n[1], kHalf * n[2]});
                m_faces.push_back({turned, centre});
            }
        ASSERT_EQ(m_faces.size(), 3u);
        m_vertices = new RenderVertexBuffer();
        m_vertices->SetVertexDecl(m_decl);
        m_indices = new RenderIndexBuffer();
        ASSERT_TRUE(m_vertices->Load(reinterpret_cast<const uint8_t*>(vertices.data()), uint32_t(vertices.size()),
                                     sizeof(Vertex), true, 1, false, true, nullptr, nullptr));
        ASSERT_TRUE(m_indices->Load(reinterpret_cast<const uint8_t*>(indices.data()), uint32_t(indices.size()), 2, true,
                                    1, false, true, nullptr, nullptr));
        ASSERT_TRUE(m_server.RunOnDeviceThread([&] { ASSERT_TRUE(m_context.Initialize(nullptr, 0)); }));
    }
    void TearDown() override
    {
        if (m_vertices)
            m_vertices->Release();
        if (m_indices)
            m_indices->Release();
        OpenGLServerTest::TearDown();
    }

    // Draws the box in the main pass lit from `toLight`, and reads it back.
    std::vector<Pixel> DrawLit(MaterialProxy* material, const Vec& toLight, bool& drawn)
    {
        std::vector<Pixel> pixels;
        EXPECT_TRUE(m_server.RunOnDeviceThread([&] {
            auto* chunk = new ChunkProxyOpenGL(m_server.GetDeviceQueue());
            chunk->SetVertexBuffer(m_vertices);
            chunk->SetIndexBuffer(m_indices);
            chunk->SetVertexDecl(m_decl);
            chunk->primitive = 3;
            RenderTargetFrame* frame = BindPlainTarget(kSize);
            ASSERT_NE(frame, nullptr);

            // An identity view, no fog; the sun shines along -toLight.
            RenderBufferManager* buffers = RenderBufferManager::GetPublished();
            ASSERT_NE(buffers, nullptr);
            ViewUniformData::ViewValues view;
            view.width = view.height = kSize;
            uint8_t viewBytes[ViewUniformData::kViewParametersBytes] = {};
            ViewUniformData::FillViewParameters(view, viewBytes);
            ASSERT_TRUE(buffers->UpdateSharedBlock(&m_context, Zel::PString("ViewParameters"), viewBytes,
                                                   sizeof viewBytes, false, true));
            ViewUniformData::MainLightValues light;
            const Vec l = Normalised(toLight);
            light.sunDirection = Vector3{-l[0], -l[1], -l[2]};
            const float sun[4] = {0.8f, 0.8f, 0.8f, 1}, ambient[4] = {0.1f, 0.1f, 0.1f, 1};
            std::copy(sun, sun + 4, light.sunColour);
            std::copy(ambient, ambient + 4, light.ambientColour);
            uint8_t lightBytes[ViewUniformData::kGlobalLightBytes] = {};
            ViewUniformData::FillMainLightData(light, Matrix4(), lightBytes);
            ASSERT_TRUE(buffers->UpdateSharedBlock(&m_context, Zel::PString("GlobalLightData"), lightBytes,
                                                   sizeof lightBytes, false, true));

            SetChunkViewCamera(ChunkViewCamera{}); // identity projection and view
            NodeInstanceRecord node;               // identity transform
            StdDrawMethod main(DrawMethod::kNoShadow, DrawMethod::kLightMain, 27);
            drawn = chunk->DrawChunk(&m_context, main, material, &node, 1);
            pixels = ReadBack(m_context, kSize, kSize);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            frame->Release();
            chunk->Release();
        }));
        return pixels;
    }

    Pixel At(const std::vector<Pixel>& pixels, const Vec& point) const
    {
        const auto x = std::clamp(int32_t((point[0] + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        const auto y = std::clamp(int32_t((point[1] + 1.0f) * 0.5f * kSize), 0, kSize - 1);
        return pixels[size_t(y * kSize + x)];
    }

    // The main light's diffuse term over the ambient, in bytes.
    static Pixel Expected(const float diffuse[4], const Vec& normal, const Vec& toLight)
    {
        const float lit = 0.1f + 0.8f * std::max(Dot(normal, Normalised(toLight)), 0.0f);
        auto byte = [&](float c) { return int(std::lround(std::clamp(c * lit, 0.0f, 1.0f) * 255.0f)); };
        return {byte(diffuse[0]), byte(diffuse[1]), byte(diffuse[2]), int(std::lround(diffuse[3] * 255.0f))};
    }

    static bool Near(const Pixel& a, const Pixel& b)
    {
        return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4 &&
               std::abs(a.a - b.a) <= 4;
    }

    static MaterialParameter Colour(const float* rgba)
    {
        MaterialParameter value;
        value.type = 4;
        value.count = 1;
        value.value = rgba;
        return value;
    }

    vosktest::TempFolder m_folder{"gl-lit-material"};
    VertexDecl* m_decl = nullptr;
    RenderVertexBuffer* m_vertices = nullptr;
    RenderIndexBuffer* m_indices = nullptr;
    std::vector<Face> m_faces;
};

// Each face shows the material's colour times the ambient plus the sun's
// diffuse light for its normal: the face turned to the light is brightest,
// one turned away has the ambient alone, and a new colour written through
// the proxy reaches the next draw.
TEST_F(OpenGLLitMaterial, ABoxIsLitByTheMainLightInTheMaterialsColour)
{
    // Every type of the server's material manager has a proxy maker.
    std::vector<Zel::PString> names;
    m_server.GetMaterialManager()->EnumerateMaterials(names);
    EXPECT_GE(names.size(), 30u);
    for (const Zel::PString& name : names)
        EXPECT_TRUE(MaterialTypeRegistry::Get().IsRegistered(name.TextOrEmpty())) << name.TextOrEmpty();

    MaterialProxy* proxy = MaterialTypeRegistry::Get().Make(
        "ZeroTex", RenderIface::RenderMaterialDescriptor(Zel::PString("ZeroTex"), Zel::PString("box")));
    ASSERT_NE(dynamic_cast<MaterialProxyOpenGL*>(proxy), nullptr);
    // The type's first program described its block before the proxy fixed
    // the group.
    ASSERT_EQ(proxy->GetImmutableData()->parameterBlocks.size(), 1u);
    EXPECT_EQ(proxy->GetImmutableData()->parameterBlocks[0].layoutBlock->name, Zel::PString("MaterialData"));
    EXPECT_TRUE(proxy->GetMaterial()->GetShaderGroup()->GetUniformGroup().IsAssigned());
    const float noSpecular[4] = {0, 0, 0, 0};
    ASSERT_TRUE(proxy->SetParameter("matSpecular", Colour(noSpecular)));

    const float orange[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    const float green[4] = {0.2f, 1.0f, 0.4f, 1.0f};
    struct Case
    {
        const char* what;
        Vec toLight;
        const float* colour;
    };
    // Light along the first face's normal (the others at right angles to
    // it have the ambient alone), then from the side of the other two faces
    // (the first unlit), then the first light on another colour.
    const Case cases[] = {
        {"along the first face", m_faces[0].normal, orange},
        {"from the side of the others",
         {m_faces[1].normal[0] + 0.5f * m_faces[2].normal[0], m_faces[1].normal[1] + 0.5f * m_faces[2].normal[1],
          m_faces[1].normal[2] + 0.5f * m_faces[2].normal[2]},
         orange},
        {"another colour", m_faces[0].normal, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(proxy->SetParameter("matDiffuse", Colour(c.colour)));
        bool drawn = false;
        const std::vector<Pixel> pixels = DrawLit(proxy, c.toLight, drawn);
        ASSERT_TRUE(drawn);
        ASSERT_EQ(pixels.size(), size_t(kSize * kSize));
        std::vector<int> brightness;
        for (const Face& face : m_faces) {
            const Pixel got = At(pixels, face.centre);
            const Pixel want = Expected(c.colour, face.normal, c.toLight);
            EXPECT_TRUE(Near(got, want)) << "got " << got.r << "," << got.g << "," << got.b << "," << got.a << " want "
                                         << want.r << "," << want.g << "," << want.b << "," << want.a;
            brightness.push_back(got.r + got.g + got.b);
        }
        // The face nearest the light is the brightest.
        size_t nearest = 0;
        for (size_t i = 1; i < m_faces.size(); ++i)
            if (Dot(m_faces[i].normal, Normalised(c.toLight)) > Dot(m_faces[nearest].normal, Normalised(c.toLight)))
                nearest = i;
        EXPECT_EQ(size_t(std::max_element(brightness.begin(), brightness.end()) - brightness.begin()), nearest);
        // Outside the box the clear colour stays.
        EXPECT_EQ(pixels[0], (Pixel{0, 0, 0, 255}));
    }
    proxy->Release();
}

} // namespace gllitmaterial
