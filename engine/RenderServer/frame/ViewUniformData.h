#pragma once

#include "scene/SceneMath.h"

#include <cstdint>

namespace E2 {

// What the draw stage writes into the shared blocks material shaders read
// their per-view, per-light and per-node values from: "ViewParameters",
// "GlobalLightData" and "TransformBuffer", and the shadow bias matrix. The
// builders take plain values (the draw stage gathers them from the view's
// draw state) and write exactly the bytes the layouts give; bytes no row
// names are left as they were.
//
// Everything runs on the draw thread; the bias convention is chosen once at
// server start, before any drawing.
namespace ViewUniformData {

constexpr uint32_t kViewParametersBytes = 592;
constexpr uint32_t kGlobalLightBytes = 1056;
constexpr uint32_t kTransformBytes = 240;
constexpr int32_t kMaxSplits = 6;

// One camera as a view's draw state carries it.
struct CameraValues
{
    Matrix4 projection;
    Matrix4 view;
    Vector3 position;
    Quaternion orientation;
    float windowWidth = 0.0f;  // right - left at the near plane
    float windowHeight = 0.0f; // top - bottom
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float fieldOfView = 0.0f;
};

struct ViewValues
{
    CameraValues camera;
    // The camera of the view's main view (the view's own for a main view).
    Vector3 mainPosition;
    Quaternion mainOrientation;
    float mainFieldOfView = 0.0f;
    bool floatDepth = false; // reversed depth
    bool direct3D = false;
    float sharedParameters[16] = {};
    int32_t width = 0, height = 0;
    // Values 1, 2, 3, 5, 6 and 7 of the view's parameter record.
    float parameters[6] = {};
    float sceneTime = 0.0f;
    int32_t milliseconds = 0;
};

// The view direction: +Z turned by the orientation, negated.
Vector3 ViewDirection(const Quaternion& q);
void FillViewParameters(const ViewValues& values, uint8_t out[kViewParametersBytes]);

struct MainLightValues
{
    Vector3 sunDirection;
    float sunColour[4] = {};
    float ambientColour[4] = {};
    // With a main shadow texture: the factor and the splits are written.
    bool hasShadow = false;
    Vector3 viewDirection;
    int32_t splitCount = 0;
    float splitScale[kMaxSplits][3] = {};
    float splitDepth[kMaxSplits] = {};
    Matrix4 splitMatrix[kMaxSplits];
    Matrix4 secondMatrix[kMaxSplits];
};
void FillMainLightData(const MainLightValues& values, const Matrix4& bias, uint8_t out[kGlobalLightBytes]);

struct PointLightValues
{
    Vector3 position;
    Vector3 direction;
    float intensity = 0.0f;
    float colour[4] = {};
    float coneCosine = 0.0f, coneValue = 0.0f;
};
void FillLightData(const PointLightValues& values, uint8_t out[kGlobalLightBytes]);

struct NodeValues
{
    Matrix4 drawMatrix; // the node's model-view matrix
    Vector3 worldPosition;
    Quaternion worldOrientation;
};
// The camera values are the view's; main is the main view's camera position
// and ownMainView whether the view is its own main view.
void FillTransformBuffer(const CameraValues& camera, const Vector3& mainPosition, bool ownMainView,
                         const NodeValues& node, uint8_t out[kTransformBytes]);

constexpr uint32_t kObjectLightBytes = 32;
// "ObjectLightData": the light's position (w 1) and direction (w 0) in the
// node's object space, through the view matrix and the inverse draw matrix.
void FillObjectLightData(const CameraValues& camera, const float position[3], const float direction[3],
                         const NodeValues& node, uint8_t out[kObjectLightBytes]);

// "PSSMGenPerObjectData": the first and the last split (int32 each), 8
// bytes left as they were, then per split the node's draw matrix (its
// model-view matrix in the shadow view) times the shadow camera's projection
// times the split's crop matrix. ShadowGenBytes is the record's size for a
// split count (16 + 64 per split); the batched stride is kShadowGenSmallBytes
// below four splits, else kShadowGenLargeBytes. Returns the splits written
// (0, nothing written, for a count outside 1..kMaxSplits).
constexpr uint32_t kShadowGenSmallBytes = 208;
constexpr uint32_t kShadowGenLargeBytes = 400;
constexpr uint32_t ShadowGenBytes(int32_t splits) { return 16u + 64u * uint32_t(splits > 0 ? splits : 0); }
constexpr uint32_t ShadowGenRecordBytes(int32_t splits)
{
    return splits < 4 ? kShadowGenSmallBytes : kShadowGenLargeBytes;
}
int32_t FillPSSMGenPerObjectData(const Matrix4& drawMatrix, const Matrix4& projection, const Matrix4* crops,
                                 int32_t splits, uint8_t* out);

// The shadow bias matrix: OpenGL's is fixed; Direct3D's (rows down, depth
// kept 0..1) is rebuilt when the shadow texture's size changes. It has no
// half-texel shift: Direct3D 11 samples texel centres as OpenGL does.
class ShadowBias
{
public:
    explicit ShadowBias(bool zeroToOneDepth = false) { SetConvention(zeroToOneDepth); }
    void SetConvention(bool zeroToOneDepth);
    // True when the matrix was rebuilt.
    bool Update(int32_t width, int32_t height);
    const Matrix4& Get() const { return m_matrix; }

private:
    bool m_direct3D = false;
    int32_t m_width = -1, m_height = -1;
    Matrix4 m_matrix;
};

} // namespace ViewUniformData

} // namespace E2
