#pragma once

#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace E2 {

class RenderServerManagerOpenGL;
class VertexDecl;

// The GLSL name of a type index of the uniform model (0 "error" to 14
// "mat4"); null above 14.
const char* GLSLTypeName(int32_t index);

// The varyings a program carries from its vertex stage (through an optional
// geometry stage) to its fragment stage: name, GLSL type index and the name
// of the fragment stage's accessor function.
struct ShaderGlueDescription
{
    struct Varying
    {
        Zel::PString name;
        int32_t type = 0;
        Zel::PString accessor;
    };
    std::vector<Varying> varyings;
};

// (name, value) pairs such as a material's defines, written in order.
using ShaderDefineList = std::vector<std::pair<std::string, std::string>>;

// What the preamble says of the device. The limits stay at their start-up
// values until the device has been checked.
struct ShaderDeviceInfo
{
    bool perTargetBlending = false;
    bool sampleInterpolation = false;
    int32_t maxUniformBlockSize = 4096;
    int32_t influenceMatrices = 36;

    // From the manager's feature flags (9, and optional feature 6) and its
    // renderer information; the start-up limits while it has none.
    static ShaderDeviceInfo FromManager(RenderServerManagerOpenGL& manager);
};

// The OpenGL side of the shader manager: the text put in front of every
// stage's source, so that the engine's shared GLSL dialect compiles as GLSL
// 3.30 core. It names the API, defines the macros the shared source relies
// on (uniform blocks, matrix products, arrays sized by the device's uniform
// block size, skinning inputs) and, when a glue description is given,
// generates the varyings' declarations and copies between stages.
class RenderShaderManagerOpenGL
{
public:
    explicit RenderShaderManagerOpenGL(const ShaderDeviceInfo& device) : m_device(device) {}
    virtual ~RenderShaderManagerOpenGL() = default;

    // Replaces `out` with the preamble; always true. The vertex declaration
    // may be null (no skinning inputs), as may the glue.
    virtual bool BuildPreamble(std::string& out, const ShaderDefineList& first, const ShaderDefineList& second,
                               const VertexDecl* decl, const ShaderGlueDescription* glue) const;

    const ShaderDeviceInfo& GetDeviceInfo() const { return m_device; }

private:
    ShaderDeviceInfo m_device;
};

} // namespace E2
