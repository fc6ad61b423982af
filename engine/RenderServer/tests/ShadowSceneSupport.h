#pragma once

// A scene that shows the sun's shadow, drawn through a server's client
// interface on whichever back end the server is: a grey ground square of the
// built-in lit type ten units below the camera, facing it, and a box of the
// same type three units above the ground, left of the centre, the sun
// shining down at 45 degrees from the left. The box casts its shadow on the
// ground just right of the centre; the rest of the ground is in full sun.
// The view (64 x 64, mode bit 0 when asked: it casts shadows) is read back
// through a texture extractor: 0xAARRGGBB texels, bottom row first.

#include "geometry/Bounds.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "manager/RenderServerManager.h"
#include "scene/RenderNode.h"
#include "server/ServerInterfaceMain.h"
#include "tests/MeshViewSupport.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/TextureExtractor.h"
#include "threads/ZelClock.h"
#include "views/RenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace shadowscene {

using namespace E2;

constexpr int32_t kSize = 64;
constexpr float kGroundDepth = 10.0f; // the ground lies at z = -10
constexpr float kHalfWidth = 0.6f;    // the frustum's half width at the near plane (1)
// The ground's colour (grey) and the light: the sun shines along (1, 0, -1).
constexpr float kGrey = 0.8f;
constexpr float kSun = 0.6f, kAmbient = 0.3f;

struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};
static_assert(sizeof(Vertex) == 32, "the declaration's stride");

struct Texel
{
    int r, g, b;
};

// The pixel a point of the ground at (x, y) is seen at (rows from the bottom).
inline void GroundPixel(float x, float y, int32_t& column, int32_t& row)
{
    const float scale = float(kSize) / 2.0f / (kHalfWidth * kGroundDepth);
    column = int32_t(std::floor(float(kSize) / 2.0f + x * scale));
    row = int32_t(std::floor(float(kSize) / 2.0f + y * scale));
}

inline Texel At(const std::vector<uint8_t>& level, int32_t column, int32_t row)
{
    uint32_t texel = 0;
    std::memcpy(&texel, level.data() + (size_t(row) * kSize + size_t(column)) * 4, 4);
    return Texel{int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF)};
}

// The ground's grey in full sun and in the box's shadow, 0..255.
inline int LitGrey()
{
    return int(std::lround(255.0f * kGrey * (kAmbient + kSun * std::sqrt(0.5f))));
}
inline int ShadowedGrey()
{
    return int(std::lround(255.0f * kGrey * kAmbient));
}

// Six faces of an axis-aligned box (centre, half size), or one face of it:
// each face with its outward normal, wound counter-clockwise seen from outside.
inline void AddBox(std::vector<Vertex>& vertices, std::vector<uint16_t>& indices, const float centre[3],
                   const float half[3], bool topOnly)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            if (topOnly && (axis != 2 || sign < 0))
                continue;
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            const auto base = uint16_t(vertices.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                Vertex vertex{};
                vertex.position[axis] = centre[axis] + float(sign) * half[axis];
                // Swap the corner order's sense on the negative faces.
                vertex.position[u] = centre[u] + c[0] * half[u];
                vertex.position[v] = centre[v] + float(sign) * c[1] * half[v];
                vertex.normal[axis] = float(sign);
                vertices.push_back(vertex);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
}

// A local light over the ground: a point light, or a spot light shining
// straight down, at (x, y, height above the ground).
struct LocalLight
{
    int32_t type = 0; // 0 point, 1 spot
    float x = 0, y = 0, height = 2;
    float intensity = 5;
    float coneAngle = 0.3f; // radians
    float coneValue = 60;
};

// The point light a metre to one side and the brighter spot three metres up
// on the other that both back ends' light tests draw, in that order.
inline std::array<LocalLight, 2> PointAndSpotLights()
{
    LocalLight point;
    point.x = 1.0f;
    LocalLight spot;
    spot.type = 1;
    spot.x = -1.0f;
    spot.height = 3.0f;
    spot.intensity = 8.0f;
    return {point, spot};
}

// Draws the scene once on the server and reads the view back; empty when
// the view was not drawn. With a local light and no sun (dark) only the
// ground is drawn, lit by the ambient light and that light alone.
inline std::vector<uint8_t> DrawShadowScene(RenderServerManager& server, bool castShadows, int32_t extraModeFlags,
                                            const LocalLight* local = nullptr, float ambientLight = kAmbient)
{
    std::vector<uint8_t> result;
    ServerInterfaceMain* iface = server.GetInterface();
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    const float groundCentre[3] = {0, 0, -kGroundDepth}, groundHalf[3] = {8, 8, 0};
    AddBox(vertices, indices, groundCentre, groundHalf, true);
    const float boxCentre[3] = {-3, 0, -7}, boxHalf[3] = {1, 1, 1};
    if (!local)
        AddBox(vertices, indices, boxCentre, boxHalf, false);

    VertexDecl* decl = GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
    uint64_t vertexBuffer = meshviewsupport::LoadBuffer(iface, KindVertexBuffer, vertices.data(),
                                                        uint32_t(vertices.size()), sizeof(Vertex), decl);
    uint64_t indexBuffer =
        meshviewsupport::LoadBuffer(iface, KindIndexBuffer, indices.data(), uint32_t(indices.size()), 2, nullptr);
    EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, vertexBuffer, 5000));
    EXPECT_TRUE(meshviewsupport::WaitBufferLoaded(iface, indexBuffer, 5000));

    uint64_t chunk = iface->RegisterClientObject(KindChunk, Zel::String());
    uint64_t material = iface->RegisterClientObject(KindMaterial, Zel::String());
    uint64_t lod = iface->RegisterClientObject(KindMeshLOD, Zel::String());
    uint64_t mesh = iface->RegisterClientObject(KindRenderMesh, Zel::String());
    iface->SetChunkVertexBuffer(chunk, 0, true, vertexBuffer);
    iface->SetChunkIndexBuffer(chunk, indexBuffer);
    iface->SetChunkPrimitive(chunk, kPrimitiveTriangles);
    iface->SetMaterialDescriptor(material,
                                 RenderIface::RenderMaterialDescriptor(Zel::PString("ZeroTex"), Zel::PString("shadow")));
    static const float grey[4] = {kGrey, kGrey, kGrey, 1}, none[4] = {0, 0, 0, 0};
    MaterialParameter value;
    value.type = 7; // a colour
    value.count = 1;
    value.value = grey;
    iface->SetMaterialParameter(material, Zel::PString("matDiffuse"), value);
    value.value = none;
    iface->SetMaterialParameter(material, Zel::PString("matSpecular"), value);
    iface->SetLODChunk(lod, 0, true, chunk);
    iface->SetLODMaterial(lod, 0, true, material);
    iface->SetMeshLODCount(mesh, 1);
    iface->SetMeshLOD(mesh, 0, lod, 1000.0f);
    ObjectBounds bounds;
    bounds.centre = {0, 0, -8.5f};
    bounds.halfExtents = {8, 8, 1.5f};
    iface->SetMeshBounds(mesh, bounds);

    uint64_t scene = iface->RegisterClientObject(KindScene, Zel::String());
    uint64_t node = iface->RegisterClientObject(KindGeometryNode, Zel::String());
    iface->SetNodePosition(node, {0, 0, 0});
    iface->SetNodeGeometry(node, mesh);
    iface->AddNodeToScene(scene, node);
    const float sunLight = local ? 0.0f : kSun;
    const float sun[4] = {sunLight, sunLight, sunLight, 1}, ambient[4] = {ambientLight, ambientLight, ambientLight, 1};
    const float r = std::sqrt(0.5f);
    iface->SetSceneLight(scene, {r, 0, -r}, sun, ambient);
    uint64_t carrier = 0, light = 0;
    if (local) {
        carrier = iface->RegisterClientObject(KindMultiNode, Zel::String());
        light = iface->RegisterClientObject(KindLight, Zel::String());
        static const float white[4] = {1, 1, 1, 1};
        iface->SetLightType(light, local->type);
        iface->SetLightColourAndIntensity(light, white, local->intensity);
        iface->SetLightCone(light, local->coneAngle, local->coneValue);
        // Its +Z axis turned to the ground.
        iface->SetNodeOrientation(light, Zel::Quaternion{1, 0, 0, 0});
        iface->SetSceneNodeFlags(carrier, kSceneFlagsDefault | kSceneLightCarrier);
        iface->AddMultiNodeChild(carrier, light);
        iface->SetNodePosition(carrier, {local->x, local->y, -kGroundDepth + local->height});
        iface->AddNodeToScene(scene, carrier);
    }
    uint64_t camera = iface->RegisterClientObject(KindCamera, Zel::String());
    iface->SetCameraFrustum(camera, 1.0f, 40.0f, -kHalfWidth, kHalfWidth, kHalfWidth, -kHalfWidth);

    uint64_t view = iface->RegisterClientObject(KindViewport, Zel::String());
    EXPECT_EQ(iface->InitView(view, 8, (castShadows ? 1 : 0) | extraModeFlags, kSize, kSize, camera),
              ServerInterfaceMain::kResultQueued);
    RenderTextureBuffer* texture = server.CreateTextureBuffer();
    EXPECT_EQ(iface->CreateViewTarget(view, reinterpret_cast<uint64_t>(texture), RenderView::kUpdateOnDemand, kSize,
                                      kSize),
              ServerInterfaceMain::kResultQueued);
    const float clear[4] = {0, 0, 1, 1};
    iface->SetViewClearColour(view, clear);
    iface->SetViewScene(view, scene);
    iface->SetViewCamera(view, camera);
    iface->SetViewShadowSwitch(view, castShadows ? 1 : 0);
    iface->SetViewEnabled(view, 1);

    ExtractionWait heard;
    TextureExtractorMain* extractor = iface->CreateTextureExtractor();
    EXPECT_TRUE(extractor->Request(1, heard.Completion()));
    iface->ExtractViewTexture(view, extractor);
    const bool answered = heard.Wait(std::chrono::seconds(30));
    EXPECT_TRUE(answered);
    if (answered && heard.Status() == 1 && extractor->GetResultCode() == 0)
        if (const std::vector<uint8_t>* level = extractor->GetLevelData(0))
            if (level->size() == size_t(kSize) * kSize * 4)
                result = *level;
    extractor->Release();
    iface->ReleaseViewResources(view);
    for (uint64_t* h : {&view, &node, &mesh, &lod, &chunk, &material, &vertexBuffer, &indexBuffer, &camera, &scene})
        iface->ReleaseServerObject(h);
    for (uint64_t* h : {&light, &carrier})
        if (*h)
            iface->ReleaseServerObject(h);
    texture->Release();
    return result;
}

// The ground in the box's shadow has the ambient light alone, the ground in
// the sun its full light, both sides of the shadow; without shadows the
// shadowed points are in full sun too.
inline void ExpectShadowOnTheGround(const std::vector<uint8_t>& level, bool castShadows, int tolerance)
{
    ASSERT_EQ(level.size(), size_t(kSize) * kSize * 4);
    struct Point
    {
        float x, y;
        bool inShadow;
    };
    const Point points[] = {
        {0.5f, 0.0f, true}, {1.0f, 0.5f, true}, {0.0f, -0.5f, true}, // under the box's shadow
        {5.0f, 0.0f, false}, {0.5f, 4.0f, false}, {0.5f, -4.0f, false}, {-5.0f, 4.5f, false},
    };
    for (const Point& p : points) {
        int32_t column = 0, row = 0;
        GroundPixel(p.x, p.y, column, row);
        const Texel t = At(level, column, row);
        const int expected = p.inShadow && castShadows ? ShadowedGrey() : LitGrey();
        EXPECT_NEAR(t.r, expected, tolerance) << "ground (" << p.x << ", " << p.y << ") at " << column << ", " << row;
        EXPECT_EQ(t.r, t.g);
        EXPECT_EQ(t.g, t.b);
    }
}

// The ground's grey at (x, y) under the local light, 0..255: the ambient
// light plus the light's intensity / (1 + d^2) times the cosine at the
// ground, inside a spot light's cone (its edge ramped by the cone value).
inline int LocallyLitGrey(const LocalLight& light, float ambientLight, float x, float y)
{
    const float dx = light.x - x, dy = light.y - y, dz = light.height;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    float attenuation = light.intensity / (1.0f + d * d);
    if (light.type == 1) {
        const float cone = dz / d; // the spot shines straight down
        attenuation *= std::clamp((cone - std::cos(light.coneAngle)) * std::max(light.coneValue, 1.0f), 0.0f, 1.0f);
    }
    const float lit = std::min(kGrey * ambientLight + kGrey * (dz / d) * attenuation, 1.0f);
    return int(std::lround(255.0f * lit));
}

// The ground at points under and around the local light has its grey.
inline void ExpectLocalLightOnTheGround(const std::vector<uint8_t>& level, const LocalLight& light,
                                        float ambientLight, int tolerance)
{
    ASSERT_EQ(level.size(), size_t(kSize) * kSize * 4);
    const float points[][2] = {{light.x, light.y}, {light.x + 1.0f, light.y}, {light.x, light.y - 2.0f},
                               {light.x - 3.0f, light.y + 3.0f}, {light.x + 4.5f, light.y - 4.5f}};
    for (const auto& p : points) {
        int32_t column = 0, row = 0;
        GroundPixel(p[0], p[1], column, row);
        ASSERT_TRUE(column >= 0 && column < kSize && row >= 0 && row < kSize);
        const Texel t = At(level, column, row);
        EXPECT_NEAR(t.r, LocallyLitGrey(light, ambientLight, p[0], p[1]), tolerance)
            << "ground (" << p[0] << ", " << p[1] << ") at " << column << ", " << row;
        EXPECT_EQ(t.r, t.g);
        EXPECT_EQ(t.g, t.b);
    }
}

} // namespace shadowscene
