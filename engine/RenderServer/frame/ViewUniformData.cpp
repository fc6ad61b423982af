/*
 * Packs plain camera, light and node values into the byte layouts of the shader blocks. The Fill
 * functions write at fixed byte offsets through the Put helpers or memcpy, into a buffer the
 * caller owns and sizes for the whole block. Matrices follow the row-vector convention:
 * Multiply(a, b) applies a first, and translation sits in elements 12 to 14. ShadowBias is the one
 * part that keeps state between calls; its matrix takes clip space to shadow texture space, the
 * form the bias argument of FillMainLightData expects.
 */
#include "frame/ViewUniformData.h"

#include <algorithm>
#include <cstring>

namespace E2 {

namespace ViewUniformData {

namespace {

// The offset counts bytes while count counts floats. Copying with memcpy asks no float alignment
// of out.
void PutFloats(uint8_t* out, uint32_t offset, const float* values, size_t count)
{
    std::memcpy(out + offset, values, count * sizeof(float));
}

void PutFloat(uint8_t* out, uint32_t offset, float value)
{
    std::memcpy(out + offset, &value, sizeof value);
}

// Writes 12 bytes and leaves the fourth float of the row alone, so a scalar can share it:
// FillTransformBuffer puts a distance at 220, right behind the vector at 208.
void PutVector(uint8_t* out, uint32_t offset, const Vector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    PutFloats(out, offset, f, 3);
}

void PutMatrix(uint8_t* out, uint32_t offset, const Matrix4& m)
{
    PutFloats(out, offset, m.m, 16);
}

void PutZeros(uint8_t* out, uint32_t offset, uint32_t bytes)
{
    std::memset(out + offset, 0, bytes);
}

Matrix4 Inverse(const Matrix4& m)
{
    Matrix4 r = m;
    r.Invert();
    return r;
}

// The engine's vector length (table-driven reciprocal square root).
float EngineLength(const Vector3& v)
{
    // The squared length times its inverse root is the length: (3, 4, 0) gives 25 * 0.2, about 5.
    // Zero never reaches the reciprocal.
    const float d2 = Zel::Dot(v, v);
    return d2 > 0.0f ? d2 * Zel::FastInvSqrt(d2) : 0.0f;
}

// A world position in the node's object space: through the view matrix and
// the inverse of the model-view (draw) matrix, divided by w.
Vector3 ToObjectSpace(const Vector3& world, const Matrix4& view, const Matrix4& inverseDraw)
{
    // The draw matrix is model times view, so the view cancels against its inverse and world to
    // object remains. This holds only while both matrices come from the same camera.
    const Matrix4 m = Multiply(view, inverseDraw);
    const float in[4] = {world.x, world.y, world.z, 1.0f};
    float out[4];
    TransformRow(m, in, out);
    const float w = out[3] != 0.0f ? out[3] : 1.0f;
    return Vector3{out[0] / w, out[1] / w, out[2] / w};
}

Vector3 Negated(const Vector3& v)
{
    return Vector3{-v.x, -v.y, -v.z};
}

} // namespace

// Expects a unit quaternion, as nothing is normalised here. The identity gives (0, 0, -1).
Vector3 ViewDirection(const Quaternion& q)
{
    return Vector3{-(2.0f * (q.x * q.z + q.w * q.y)), -(2.0f * (q.y * q.z - q.w * q.x)),
                   -(1.0f - 2.0f * (q.x * q.x + q.y * q.y))};
}

void FillViewParameters(const ViewValues& v, uint8_t out[kViewParametersBytes])
{
    const CameraValues& c = v.camera;
    PutVector(out, 0, v.mainPosition);
    PutVector(out, 16, c.position);
    PutVector(out, 32, ViewDirection(c.orientation));
    const float window[4] = {c.windowWidth, c.windowHeight, c.nearDistance, c.farDistance};
    PutFloats(out, 48, window, 4);
    float k = 2, j = 1, mConst = 0, l = 1; // OpenGL
    // Reversed depth is tested first, so it wins when both flags are set.
    if (v.floatDepth) {
        k = 1, j = 0, mConst = 1, l = -1;
    } else if (v.direct3D) {
        k = 1, j = 0, mConst = 0, l = 1;
    }
    const float depthA[4] = {c.projection.m[14], k, j, c.projection.m[10]};
    PutFloats(out, 64, depthA, 4);
    const float depthB[4] = {mConst, l, 0, 0};
    PutFloats(out, 80, depthB, 4);
    // The zero position makes this matrix and the next pure rotations; the positions travel
    // separately in the vectors at 0 and 16.
    PutMatrix(out, 96, RigidMatrix(Vector3{}, v.mainOrientation));
    PutMatrix(out, 160, RigidMatrix(Vector3{}, c.orientation));
    PutMatrix(out, 224, c.projection);
    PutMatrix(out, 288, Inverse(c.projection));
    PutMatrix(out, 352, c.view);
    PutMatrix(out, 416, Inverse(c.view));
    PutFloats(out, 480, v.sharedParameters, 16);
    // Width, height and the milliseconds are stored as raw 32-bit integers, not converted to
    // float. The last of them ends the block at 588 + 4 = 592.
    std::memcpy(out + 544, &v.width, 4);
    std::memcpy(out + 548, &v.height, 4);
    PutFloat(out, 552, v.mainFieldOfView);
    PutFloat(out, 556, c.fieldOfView);
    PutFloats(out, 560, v.parameters, 6);
    PutFloat(out, 584, v.sceneTime);
    std::memcpy(out + 588, &v.milliseconds, 4);
}

void FillMainLightData(const MainLightValues& v, const Matrix4& bias, uint8_t out[kGlobalLightBytes])
{
    PutZeros(out, 0, 12);
    // Stays 0 without a shadow; otherwise negative dot products are cut to 0, so -0.3 gives 0.
    float factor = 0.0f;
    if (v.hasShadow)
        factor = std::clamp(Zel::Dot(v.viewDirection, v.sunDirection), 0.0f, 1.0f);
    PutFloat(out, 12, factor);
    PutVector(out, 16, Negated(v.sunDirection));
    PutFloat(out, 28, 0.0f);
    PutFloats(out, 32, v.sunColour, 4);
    const float ones[4] = {1, 1, 1, 1};
    PutFloats(out, 48, ones, 4);
    PutFloats(out, 64, v.ambientColour, 4);
    PutZeros(out, 80, 8);
    if (!v.hasShadow)
        return;
    // A count below 2 means one split, and more than 6 are cut, because the arrays touch: 96 + 6 *
    // 32 = 288 starts the first matrices, 288 + 6 * 64 = 672 the second, and 672 + 6 * 64 = 1056
    // ends the block.
    const int32_t splits = std::min(v.splitCount >= 2 ? v.splitCount : 1, kMaxSplits);
    // Clears the rows of unused splits, so no earlier light's values remain in them. Without a
    // shadow the return above leaves these bytes untouched.
    PutZeros(out, 96, kGlobalLightBytes - 96);
    for (int32_t i = 0; i < splits; ++i) {
        const float* s = v.splitScale[i];
        const float record[8] = {s[0], s[1], s[2], 0.0f, 1.0f / s[0], 1.0f / s[1], 1.0f / s[2], v.splitDepth[i]};
        PutFloats(out, 96 + 32 * uint32_t(i), record, 8);
        // The bias is applied last, after the split's own matrix. The second matrix is stored
        // without it.
        PutMatrix(out, 288 + 64 * uint32_t(i), Multiply(v.splitMatrix[i], bias));
        PutMatrix(out, 672 + 64 * uint32_t(i), v.secondMatrix[i]);
    }
}

void FillLightData(const PointLightValues& v, uint8_t out[kGlobalLightBytes])
{
    PutVector(out, 0, v.position);
    PutFloat(out, 12, 0.0f);
    PutVector(out, 16, Negated(v.direction));
    PutFloat(out, 28, v.intensity);
    PutFloats(out, 32, v.colour, 4);
    PutFloats(out, 48, v.colour, 4);
    const float dark[4] = {0, 0, 0, 1};
    PutFloats(out, 64, dark, 4);
    const float cone[2] = {v.coneCosine, v.coneValue};
    PutFloats(out, 80, cone, 2);
    PutZeros(out, 96, kGlobalLightBytes - 96);
}

void FillTransformBuffer(const CameraValues& camera, const Vector3& mainPosition, bool ownMainView,
                         const NodeValues& node, uint8_t out[kTransformBytes])
{
    PutMatrix(out, 0, Multiply(node.drawMatrix, camera.projection));
    PutMatrix(out, 64, node.drawMatrix);
    PutMatrix(out, 128, RigidMatrix(node.worldPosition, node.worldOrientation));
    PutVector(out, 192, node.worldPosition);
    const Matrix4 inverseDraw = Inverse(node.drawMatrix);
    PutVector(out, 208, ToObjectSpace(mainPosition, camera.view, inverseDraw));
    const Vector3 translation{node.drawMatrix.m[12], node.drawMatrix.m[13], node.drawMatrix.m[14]};
    // The translation is the node's origin in view space, where the camera sits at zero, so its
    // length is the distance to the view's camera.
    const float fromCamera = EngineLength(translation);
    const Vector3 toMain{mainPosition.x - node.worldPosition.x, mainPosition.y - node.worldPosition.y,
                         mainPosition.z - node.worldPosition.z};
    PutFloat(out, 220, ownMainView ? fromCamera : EngineLength(toMain));
    PutVector(out, 224, ToObjectSpace(camera.position, camera.view, inverseDraw));
    PutFloat(out, 236, fromCamera);
}

void ShadowBias::SetConvention(bool zeroToOneDepth)
{
    m_direct3D = zeroToOneDepth;
    // Forgetting the size makes the next Update with a positive size rebuild. Under Direct3D the
    // matrix is not set here, so Update has to run before Get is used.
    m_width = m_height = -1;
    if (!m_direct3D) {
        const float gl[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
        std::memcpy(m_matrix.m, gl, sizeof gl);
    }
}

bool ShadowBias::Update(int32_t width, int32_t height)
{
    if (!m_direct3D || width <= 0 || height <= 0 || (width == m_width && height == m_height))
        return false;
    m_width = width;
    m_height = height;
    // Maps x from -1..1 to 0..1 and flips y, so clip y 1 becomes 0 and -1 becomes 1. The size
    // decides only when this is written, not the values.
    const float d3d[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0,
                           0.5f, 0.5f, 0, 1};
    std::memcpy(m_matrix.m, d3d, sizeof d3d);
    return true;
}

void FillObjectLightData(const CameraValues& camera, const float position[3], const float direction[3],
                         const NodeValues& node, uint8_t out[kObjectLightBytes])
{
    const Matrix4 toObject = Multiply(camera.view, Inverse(node.drawMatrix));
    const float at[4] = {position[0], position[1], position[2], 1.0f};
    // With w 0 the translation drops out of the direction. It is not renormalised, so a scaled
    // node changes its length.
    const float along[4] = {direction[0], direction[1], direction[2], 0.0f};
    float p[4], d[4];
    TransformRow(toObject, at, p);
    TransformRow(toObject, along, d);
    const float w = p[3] != 0.0f ? p[3] : 1.0f;
    const float values[8] = {p[0] / w, p[1] / w, p[2] / w, 1.0f, d[0], d[1], d[2], 0.0f};
    std::memcpy(out, values, sizeof values);
}

int32_t FillPSSMGenPerObjectData(const Matrix4& drawMatrix, const Matrix4& projection, const Matrix4* crops,
                                 int32_t splits, uint8_t* out)
{
    // The caller's buffer must hold ShadowGenBytes(splits), for example 16 + 3 * 64 = 208 bytes
    // for three splits.
    if (!crops || splits < 1 || splits > kMaxSplits)
        return 0;
    const int32_t range[2] = {0, splits - 1};
    std::memcpy(out, range, sizeof range);
    const Matrix4 toClip = Multiply(drawMatrix, projection);
    for (int32_t i = 0; i < splits; ++i)
        PutMatrix(out, 16 + 64 * uint32_t(i), Multiply(toClip, crops[i]));
    return splits;
}

} // namespace ViewUniformData

} // namespace E2
