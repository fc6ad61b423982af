#pragma once

#include "GLSLProgramOpenGL.h"
#include "RenderShaderManagerOpenGL.h"
#include "shaders/GLSLProgram.h"
#include "shaders/GLSLShader.h"
#include "shaders/RenderShaderManager.h"

#include <cstdint>

namespace E2 {

class RenderServerManagerOpenGL;

// One stage of a material or utility program: the OpenGL shader object
// behind the server's stage shader.
class MaterialShaderOpenGL : public GLSLShader
{
public:
    MaterialShaderOpenGL(int32_t stage, RenderServerManagerOpenGL* manager);
    ~MaterialShaderOpenGL() override;
    // The define segment (the preamble and the defines) before the source.
    bool Compile(const char* source, const char* shaderName, const char* segments,
                 std::span<const BlockBinding> bindings) override;
    GLSLShaderOpenGL* GetDevice() const { return m_device; }

private:
    GLSLShaderOpenGL* m_device;
};

// The server's program over an OpenGL program object. Its cache data is the
// device's binary record, keyed by the program's segment digests: a binary
// stored under other sources (or that the driver refuses) is not loaded and
// the program is compiled again. Made and used on threads with a current
// context of the device's share group; a save from any other thread (the
// draw stage's, the server's shutdown) takes the binary on the device's
// thread.
class MaterialProgramOpenGL : public GLSLProgram
{
public:
    MaterialProgramOpenGL(const char* name, RenderServerManagerOpenGL* manager);
    ~MaterialProgramOpenGL() override;

    bool AttachShader(GLSLShader* shader) override;
    void DetachShader(GLSLShader* shader) override;
    bool BindAttributeLocation(int32_t location, const char* attribute) override;
    bool Link() override { return m_device->Link(); }
    bool DropShaders(bool force) override { return m_device->ReleaseShaders(force); }
    void SetSamplerUnit(const SamplerEntry& entry, int32_t unit) override;
    bool DetermineUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                           const std::vector<SamplerEntry>& samplers, const std::vector<BlockBinding>& blockBindings,
                           bool nonMaterial, bool log) override;
    bool PrepareDraw() override { return true; }
    bool SaveToCache(FileAbstractor& file) override;
    bool LoadFromCache(FileAbstractor& file, const ProgramDescription& description) override;
    void ReleaseCacheData() override;
    bool Apply(bool flag) override;

    // The 192-byte digest list as the device's program key.
    static ProgramKey KeyOfDigests(const uint8_t digests[192]);
    GLSLProgramOpenGL* GetDevice() const { return m_device; }

private:
    GLSLProgramOpenGL* m_device;
    RenderServerManagerOpenGL* m_server;
};

// The OpenGL shader manager of material and utility programs: its define
// segment is the back end's preamble (GLSL 3.30 core, the device's limits,
// the material's interpolants as stage glue), its programs and shaders the
// device's. The renderer's key and the API folders come from the device
// check, so it is made once the device is up.
class MaterialProgramsOpenGL : public RenderShaderManager
{
public:
    explicit MaterialProgramsOpenGL(RenderServerManagerOpenGL* manager);

    bool BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stageDefines, const DefineList& defines,
                            const VertexDecl* decl, const BaseMaterial* material) override;
    GLSLProgram* CreateProgram(const char* name, int32_t threadFlag) override;
    GLSLShader* CreateShader(int32_t stage) override;
    bool CompilesStandardSetsAtStart() const override { return m_standardSetsAtStart; }
    // Off in the server unless it is asked for: a software renderer under a
    // sanitizer takes up to a minute over them, and a draw compiles (and
    // caches) only what it uses.
    void SetStandardSetsAtStart(bool atStart) { m_standardSetsAtStart = atStart; }

private:
    RenderServerManagerOpenGL* m_manager;
    bool m_standardSetsAtStart = true;
};

} // namespace E2
