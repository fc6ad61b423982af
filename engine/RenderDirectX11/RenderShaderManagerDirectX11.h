#pragma once

#include "shaders/RenderShaderManager.h"
#include "shaders/UniformBlockTables.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace E2 {

class RenderServerManager;
class VertexDecl;

// The HLSL name of a uniform type index (0 "error" to 14 "float4x4"); null
// above 14.
const char* HlslTypeName(int32_t index);

// What the Direct3D 11 preamble reads beside its inputs: the device's
// limits and the draw stage's two reserved texture slots.
struct PreambleLimitsDirectX11
{
    uint32_t maxUniformBlockSize = 65536;
    uint32_t maxInfluenceMatrices = 1024;
    // {name, register}: the texture and the sampler share the number.
    std::pair<std::string, int32_t> textureSlots[2] = {{"textureInit", 15}, {"shadowMap", 14}};
    // The shader limits and the published reserved slots (the start-up
    // values while none is published).
    static PreambleLimitsDirectX11 Current();
};

// The Direct3D 11 shader manager: its define segment is the HLSL preamble
// (the API, the two define lists, the limits, the reserved texture slots,
// the skinning inputs of the vertex declaration and, for a material, the
// glue that carries each of its interpolants between the stages as the
// member fp_<name> with the semantic link_<name>); its programs and shaders
// are this back end's. Source files are looked for in the DX11 folders
// first.
class RenderShaderManagerDirectX11 : public RenderShaderManager
{
public:
    using DefinePairs = std::vector<std::pair<std::string, std::string>>;

    explicit RenderShaderManagerDirectX11(RenderServerManager* server);
    ~RenderShaderManagerDirectX11() override;

    // Replaces out with the preamble; always true. decl may be null (no
    // skinning inputs); links null writes no glue, an empty list the nine
    // empty glue macros.
    static bool BuildPreamble(std::string& out, const DefinePairs& first, const DefinePairs& second,
                              const VertexDecl* decl, const std::vector<InterpolantRecord>* links,
                              const PreambleLimitsDirectX11& limits);

    bool BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stageDefines, const DefineList& defines,
                            const VertexDecl* decl, const BaseMaterial* material) override;
    GLSLProgram* CreateProgram(const char* name, int32_t threadFlag) override;
    GLSLShader* CreateShader(int32_t stage) override;
    // Off unless asked for: the lit and shadow programs have no HLSL sources
    // yet, so a program is compiled at its first draw.
    bool CompilesStandardSetsAtStart() const override { return m_standardSetsAtStart; }
    void SetStandardSetsAtStart(bool atStart) { m_standardSetsAtStart = atStart; }

private:
    bool m_standardSetsAtStart = false;
};

} // namespace E2
