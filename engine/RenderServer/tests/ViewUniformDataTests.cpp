// The bytes of the shared per-view, per-light and per-node blocks and the
// shadow bias matrix.

#include "frame/ViewUniformData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace viewuniformdatatests {

using namespace E2;
using namespace E2::ViewUniformData;

constexpr uint8_t kUntouched = 0xAB;

float F(const std::vector<uint8_t>& b, uint32_t offset)
{
    float f;
    std::memcpy(&f, b.data() + offset, 4);
    return f;
}

int32_t I(const std::vector<uint8_t>& b, uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

bool Untouched(const std::vector<uint8_t>& b, uint32_t offset, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        if (b[offset + i] != kUntouched)
            return false;
    return true;
}

CameraValues Camera()
{
    CameraValues c;
    c.projection.m[10] = -1.002f;
    c.projection.m[11] = -1.0f;
    c.projection.m[14] = -2.002f;
    c.projection.m[15] = 0.0f;
    c.windowWidth = 1.5f;
    c.windowHeight = 1.0f;
    c.nearDistance = 1.0f;
    c.farDistance = 1000.0f;
    c.fieldOfView = 1.1f;
    return c;
}

TEST(ViewUniformData, ViewParametersHoldTheDepthConstantsOfEachConvention)
{
    const struct
    {
        const char* name;
        bool floatDepth, direct3D;
        float k, j, m, l;
    } cases[] = {
        {"OpenGL", false, false, 2, 1, 0, 1},
        {"Direct3D", false, true, 1, 0, 0, 1},
        {"reversed depth", true, false, 1, 0, 1, -1},
        {"reversed depth on Direct3D", true, true, 1, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewValues v;
        v.camera = Camera();
        v.floatDepth = c.floatDepth;
        v.direct3D = c.direct3D;
        std::vector<uint8_t> b(kViewParametersBytes, kUntouched);
        FillViewParameters(v, b.data());
        EXPECT_EQ(F(b, 64), -2.002f); // projection element 14
        EXPECT_EQ(F(b, 68), c.k);
        EXPECT_EQ(F(b, 72), c.j);
        EXPECT_EQ(F(b, 76), -1.002f); // element 10
        EXPECT_EQ(F(b, 80), c.m);
        EXPECT_EQ(F(b, 84), c.l);
        EXPECT_EQ(F(b, 88), 0.0f);
        EXPECT_EQ(F(b, 92), 0.0f);
    }
}

TEST(ViewUniformData, ViewParametersLayout)
{
    ViewValues v;
    v.camera = Camera();
    v.camera.position = {1, 2, 3};
    v.camera.view.m[12] = -1;
    v.camera.view.m[13] = -2;
    v.camera.view.m[14] = -3;
    v.mainPosition = {7, 8, 9};
    v.mainFieldOfView = 0.9f;
    // Half a turn about y: the camera looks along +z.
    v.camera.orientation = Quaternion{0, 1, 0, 0};
    for (int i = 0; i < 16; ++i)
        v.sharedParameters[i] = float(100 + i);
    v.width = 640;
    v.height = 480;
    for (int i = 0; i < 6; ++i)
        v.parameters[i] = float(i + 1) * 10.0f;
    v.sceneTime = 0.75f;
    v.milliseconds = 123456;
    std::vector<uint8_t> b(kViewParametersBytes, kUntouched);
    FillViewParameters(v, b.data());

    const struct
    {
        uint32_t offset;
        float want;
    } floats[] = {
        {0, 7},    {4, 8},      {8, 9},       {16, 1},       {20, 2},       {24, 3},
        {32, 0},   {36, 0},     {40, 1},      {48, 1.5f},    {52, 1.0f},    {56, 1},
        {60, 1000}, {352 + 48, -1}, {352 + 56, -3}, {416 + 48, 1}, {416 + 52, 2}, {416 + 56, 3},
        {480, 100}, {480 + 60, 115}, {552, 0.9f}, {556, 1.1f},   {560, 10},     {580, 60},
        {584, 0.75f},
    };
    for (const auto& f : floats)
        EXPECT_FLOAT_EQ(F(b, f.offset), f.want) << "offset " << f.offset;
    EXPECT_EQ(I(b, 544), 640);
    EXPECT_EQ(I(b, 548), 480);
    EXPECT_EQ(I(b, 588), 123456);
    // The main camera is unrotated, the camera half turned: its x row is -x.
    EXPECT_FLOAT_EQ(F(b, 96), 1.0f);
    EXPECT_FLOAT_EQ(F(b, 160), -1.0f);
    EXPECT_FLOAT_EQ(F(b, 160 + 60), 1.0f);
    EXPECT_FLOAT_EQ(F(b, 160 + 48), 0.0f); // no translation
    // The projection times its inverse is the identity.
    Matrix4 p, inv;
    std::memcpy(p.m, b.data() + 224, 64);
    std::memcpy(inv.m, b.data() + 288, 64);
    const Matrix4 one = Multiply(p, inv);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(one.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
    // Rows no table names are left as they were.
    EXPECT_TRUE(Untouched(b, 12, 4));
    EXPECT_TRUE(Untouched(b, 28, 4));
    EXPECT_TRUE(Untouched(b, 44, 4));
}

// Node records: the two distances at 220 and 236, and both cameras in the
// node's object space.
TEST(ViewUniformData, TransformBufferDistancesAndObjectSpacePositions)
{
    CameraValues camera = Camera(); // at the origin, unrotated: view = identity
    NodeValues node;
    node.worldPosition = {0, 0, -10};
    node.drawMatrix = RigidMatrix(node.worldPosition, Quaternion{});
    const Vector3 mainCamera{0, 0, 5};
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "a main view" : "a shadow view");
        std::vector<uint8_t> b(kTransformBytes, kUntouched);
        FillTransformBuffer(camera, own ? camera.position : mainCamera, own, node, b.data());
        EXPECT_NEAR(F(b, 236), 10.0f, 1e-4f);
        EXPECT_NEAR(F(b, 220), own ? 10.0f : 15.0f, 1e-4f);
        EXPECT_FLOAT_EQ(F(b, 64 + 56), -10.0f); // the draw matrix
        EXPECT_FLOAT_EQ(F(b, 128 + 56), -10.0f); // world orientation and position
        EXPECT_FLOAT_EQ(F(b, 200), -10.0f);
        // The camera at the origin is 10 ahead of the node in its own space.
        EXPECT_NEAR(F(b, 232), 10.0f, 1e-4f);
        EXPECT_NEAR(F(b, 216), own ? 10.0f : 15.0f, 1e-4f);
        // Draw matrix times projection: w of the node's origin is its depth.
        EXPECT_FLOAT_EQ(F(b, 60), 10.0f);
        EXPECT_TRUE(Untouched(b, 204, 4));
    }
}

TEST(ViewUniformData, ShadowBiasByConvention)
{
    ShadowBias gl;
    EXPECT_FALSE(gl.Update(1024, 1024)); // fixed
    const float wantGl[4] = {0.5f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gl.Get().m[12 + i], wantGl[i]);
    EXPECT_EQ(gl.Get().m[10], 0.5f);

    // Direct3D 11 samples texel centres as OpenGL does: rows run down, depth
    // stays 0..1, and no half-texel shift whatever the map's size.
    ShadowBias d3d(true);
    EXPECT_TRUE(d3d.Update(1024, 1024));
    EXPECT_EQ(d3d.Get().m[12], 0.5f);
    EXPECT_EQ(d3d.Get().m[13], 0.5f);
    EXPECT_EQ(d3d.Get().m[14], 0.0f);
    EXPECT_EQ(d3d.Get().m[5], -0.5f);
    EXPECT_EQ(d3d.Get().m[10], 1.0f);
    EXPECT_FALSE(d3d.Update(1024, 1024)); // same size: not rebuilt
    EXPECT_TRUE(d3d.Update(512, 2048));
    EXPECT_EQ(d3d.Get().m[12], 0.5f);
    EXPECT_EQ(d3d.Get().m[13], 0.5f);
}

// One split record for a single map, as many as the splits otherwise, the
// rest zero; the factor only with a shadow texture.
TEST(ViewUniformData, MainLightSplitsAndFactor)
{
    const struct
    {
        int32_t splits;
        int32_t written;
    } cases[] = {{0, 1}, {1, 1}, {4, 4}, {6, 6}, {9, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.splits);
        MainLightValues v;
        v.sunDirection = {0, 0, -1};
        v.viewDirection = {0, 0, -1};
        v.sunColour[0] = 0.9f;
        v.ambientColour[3] = 1.0f;
        v.hasShadow = true;
        v.splitCount = c.splits;
        for (int i = 0; i < kMaxSplits; ++i) {
            v.splitScale[i][0] = v.splitScale[i][1] = v.splitScale[i][2] = float(i + 2);
            v.splitDepth[i] = 0.1f * float(i + 1);
            v.splitMatrix[i].m[0] = float(i + 1);
            v.secondMatrix[i].m[5] = float(i + 7);
        }
        std::vector<uint8_t> b(kGlobalLightBytes, kUntouched);
        ShadowBias bias;
        FillMainLightData(v, bias.Get(), b.data());
        EXPECT_EQ(F(b, 12), 1.0f);
        EXPECT_EQ(F(b, 24), 1.0f); // towards the sun
        EXPECT_EQ(F(b, 32), 0.9f);
        EXPECT_EQ(F(b, 48), 1.0f);
        EXPECT_EQ(F(b, 76), 1.0f);
        for (int i = 0; i < kMaxSplits; ++i) {
            SCOPED_TRACE(i);
            const bool on = i < c.written;
            EXPECT_EQ(F(b, 96 + 32 * i), on ? float(i + 2) : 0.0f);
            EXPECT_EQ(F(b, 96 + 32 * i + 16), on ? 1.0f / float(i + 2) : 0.0f);
            EXPECT_EQ(F(b, 96 + 32 * i + 28), on ? 0.1f * float(i + 1) : 0.0f);
            // split x bias: the first element scaled by the bias's 0.5
            EXPECT_EQ(F(b, 288 + 64 * i), on ? 0.5f * float(i + 1) : 0.0f);
            EXPECT_EQ(F(b, 672 + 64 * i + 20), on ? float(i + 7) : 0.0f);
        }
    }
    // Without a shadow texture: no factor and the split rows untouched.
    MainLightValues v;
    v.sunDirection = {0, 0, -1};
    v.viewDirection = {0, 0, -1};
    std::vector<uint8_t> b(kGlobalLightBytes, kUntouched);
    FillMainLightData(v, ShadowBias().Get(), b.data());
    EXPECT_EQ(F(b, 12), 0.0f);
    EXPECT_TRUE(Untouched(b, 96, kGlobalLightBytes - 96));
    // The factor is clamped at 0 for a light behind the view.
    v.hasShadow = true;
    v.sunDirection = {0, 0, 1};
    FillMainLightData(v, ShadowBias().Get(), b.data());
    EXPECT_EQ(F(b, 12), 0.0f);
}

TEST(ViewUniformData, PointLightColumn)
{
    PointLightValues v;
    v.position = {1, 2, 3};
    v.direction = {0, -1, 0};
    v.intensity = 4;
    v.colour[0] = 0.5f;
    v.colour[3] = 1;
    v.coneCosine = 0.8f;
    v.coneValue = 2;
    std::vector<uint8_t> b(kGlobalLightBytes, kUntouched);
    FillLightData(v, b.data());
    const struct
    {
        uint32_t offset;
        float want;
    } floats[] = {{0, 1},    {8, 3},  {12, 0}, {20, 1}, {28, 4}, {32, 0.5f}, {48, 0.5f}, {60, 1},
                  {64, 0},   {76, 1}, {80, 0.8f}, {84, 2}, {96, 0}, {1052, 0}};
    for (const auto& f : floats)
        EXPECT_EQ(F(b, f.offset), f.want) << "offset " << f.offset;
    EXPECT_TRUE(Untouched(b, 88, 8));
}


// "ObjectLightData": the light's position and direction through the view
// matrix and the inverse draw matrix, w 1 and 0.
TEST(ViewUniformData, ObjectLightDataIsTheLightInTheNodesObjectSpace)
{
    struct Case
    {
        const char* what;
        Matrix4 view;
        Matrix4 draw;
        float position[3], direction[3];
        float want[8];
    };
    Matrix4 moved; // the node 5 m ahead of the camera, 2 m to its right
    moved.m[12] = 2.0f;
    moved.m[14] = -5.0f;
    Matrix4 turned = moved; // and turned a quarter round z: its x axis is the view's y
    turned.m[0] = 0.0f;
    turned.m[1] = 1.0f;
    turned.m[4] = -1.0f;
    turned.m[5] = 0.0f;
    Matrix4 back; // the camera 10 m back along z; the node at the origin
    back.m[14] = -10.0f;
    const Case cases[] = {
        {"moved", Matrix4(), moved, {2, 3, -5}, {0, 0, -1}, {0, 3, 0, 1, 0, 0, -1, 0}},
        {"turned", Matrix4(), turned, {2, 1, -5}, {0, 1, 0}, {1, 0, 0, 1, 1, 0, 0, 0}},
        {"seen from behind", back, back, {4, 0, 0}, {1, 0, 0}, {4, 0, 0, 1, 1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CameraValues camera;
        camera.view = c.view;
        NodeValues node;
        node.drawMatrix = c.draw;
        uint8_t out[kObjectLightBytes];
        FillObjectLightData(camera, c.position, c.direction, node, out);
        float got[8];
        std::memcpy(got, out, sizeof got);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-5) << i;
    }
}

} // namespace viewuniformdatatests
