#pragma once

#include "GLSLShaderDirectX11.h"
#include "shaders/GLSLProgram.h"

#include <cstdint>
#include <memory>

namespace E2 {

class CacheFileStream;
class FileAbstractor;
struct ProgramDescription;

// The program key record both back ends' programs begin their cache data
// with: the tag B7 C0 EA 15, the payload size 192, the description's 192
// digest bytes (twelve pairs of big-endian 64-bit values), the closing
// bytes 48 3F 15 EA.
constexpr uint32_t kProgramKeyRecordTag = 0xB7C0EA15u;
constexpr uint32_t kProgramKeyRecordClose = 0x483F15EAu;
void WriteProgramKeyRecord(CacheFileStream& out, const uint8_t digests[192]);
// False when a word is missing or the tag, the size or the closing word is
// wrong.
bool ReadProgramKeyRecord(CacheFileStream& in, uint8_t digests[192]);

// The program header after the key: 28 bytes of little-endian words, with
// one presence byte per stage.
constexpr uint32_t kProgramHeaderSize = 28;
constexpr uint32_t kProgramHeaderMagic = 0x1390456Au;

// A Direct3D 11 program: up to three stages, bound together for drawing.
// Its cache data is the key of the sources it was built from, the header
// and each present stage's byte code; a record stored under other sources,
// or damaged, loads nothing and the program is compiled again. Uniform
// discovery reflects each stage in turn into the stage's list.
//
// Built on the thread that builds programs; Use runs on the drawing thread
// with its current device context. No lock.
class GLSLProgramDirectX11 : public GLSLProgram
{
public:
    explicit GLSLProgramDirectX11(const char* name);
    ~GLSLProgramDirectX11() override;

    // Only stage shaders of this back end.
    bool AttachShader(GLSLShader* shader) override;
    bool BindAttributeLocation(int32_t location, const char* attribute) override;
    bool Link() override { return true; }
    bool Validate() override { return true; }
    bool DropShaders(bool force) override;
    void SetSamplerUnit(const SamplerEntry& entry, int32_t unit) override;
    // The register of the sampler's unit in the fragment stage.
    int32_t GetSamplerUnit(int32_t samplerIndex) const override { return GetTextureRegister(samplerIndex); }
    // Every present stage in the order vertex, geometry, fragment, stopping
    // at the first failure; the fragment stage lists its textures. A
    // material's parameter blocks get layouts only for its uniform slots'
    // names; other programs' for every variable.
    bool DetermineUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                           const std::vector<SamplerEntry>& samplers, const std::vector<BlockBinding>& blockBindings,
                           bool nonMaterial, bool log) override;
    bool PrepareDraw() override { return true; }
    bool SaveToCache(FileAbstractor& file) override;
    bool LoadFromCache(FileAbstractor& file, const ProgramDescription& description) override;
    void ReleaseCacheData() override { MarkBinarySaved(); }
    bool Apply(bool flag) override;

    void SetTextureUnit(const Zel::PString& name, int32_t unit);
    // The fragment stage's register of the unit; 0 without a fragment stage.
    int32_t GetTextureRegister(int32_t unit) const;
    // Binds the vertex stage (false without one), the geometry stage or none,
    // the fragment stage or none, on the calling thread's device context.
    bool Use();
    // Requires the program description; writes the key, the header and the
    // stages' byte code, then drops the description.
    bool SaveBinary(FileAbstractor& file);
    // The key must equal the expected description's; the header's size and
    // magic must be right; each present stage is made from its byte code.
    bool LoadBinary(FileAbstractor& file, const ProgramDescription& expected);
    void MarkBinarySaved();

    GLSLShaderDirectX11* GetStage(int32_t stage) const;
};

} // namespace E2
