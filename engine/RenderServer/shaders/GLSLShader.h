#pragma once

#include "server/RenderResource.h"
#include "shaders/BlockBinding.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace E2 {

// Pipeline stages of a program: 0 vertex, 1 geometry, 2 fragment. A program
// holds at most one shader per stage, in the place the stage names.
enum GLSLShaderStage : int32_t
{
    kStageVertex = 0,
    kStageGeometry = 1,
    kStageFragment = 2,
    kStageCount = 3
};

// The shader of one pipeline stage; each back end subclasses it and
// overrides the destructor, Compile and GetIncludeFolders. A shader owns
// nothing that must be dropped before it goes, so its last release takes the
// server's deletion path like any render resource.
class GLSLShader : public RenderResource
{
public:
    explicit GLSLShader(int32_t stage) : m_stage(stage) {}
    ~GLSLShader() override = default;

    // Compiles the stage from its source, the shader segments (the preamble
    // and shared text placed before it) and the material's declared block
    // bindings. The base compiles nothing and answers false; a back end
    // logs its compiler's messages on failure.
    virtual bool Compile(const char* source, const char* shaderName, const char* segments,
                         std::span<const BlockBinding> bindings);
    // Appends the folders in which files included by the shader at path are
    // looked for under this back end; the base adds none.
    virtual void GetIncludeFolders(std::vector<std::string>& folders, const std::string& path) const;

    int32_t GetStage() const { return m_stage; }

private:
    int32_t m_stage;
};

} // namespace E2
