/*
 * Passes a program's work on to its attached stages and carries the program into and out of the
 * shader cache. Stages arrive through AttachShader or are rebuilt by LoadBinary, and later steps
 * reach them through GetStage, skipping absent ones. DetermineUniforms has to run before texture
 * units are assigned, because it fills the list SetTextureUnit searches. The cache record is
 * written and read in one order: key, header, stage code. Marking code as stored lets a stage free
 * it once its uniforms are known.
 */
#include "GLSLProgramDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "materials/BaseMaterial.h"
#include "methods/ProgramDescription.h"
#include "shadercache/ShaderCacheFormat.h"
#include "shaders/FileAbstractor.h"
#include "uniforms/GLSLUniforms.h"

#include <cstring>

namespace E2 {

namespace {

// Lowest byte first whatever the machine's byte order: 0x1390456A is stored as 6A 45 90 13.
void PutU32LE(uint8_t* at, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32LE(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

void WriteProgramKeyRecord(CacheFileStream& out, const uint8_t digests[192])
{
    out.PutU32BE(kProgramKeyRecordTag);
    out.PutU32BE(ProgramDescription::kDigestBytes);
    // Each 64-bit value big-endian is its eight digest bytes in order.
    out.Write(digests, ProgramDescription::kDigestBytes);
    out.PutU32BE(kProgramKeyRecordClose);
}

bool ReadProgramKeyRecord(CacheFileStream& in, uint8_t digests[192])
{
    uint32_t tag = 0, size = 0, close = 0;
    // The chain reads in stream order and stops at the first mismatch. The size is checked before
    // the payload, so a record of another length is not read into the 192-byte array. On false,
    // digests may already hold bytes from the stream.
    return in.U32BE(tag) && tag == kProgramKeyRecordTag && in.U32BE(size) &&
           size == uint32_t(ProgramDescription::kDigestBytes) && in.Read(digests, ProgramDescription::kDigestBytes) &&
           in.U32BE(close) && close == kProgramKeyRecordClose;
}

GLSLProgramDirectX11::GLSLProgramDirectX11(const char* name) : GLSLProgram(name) {}

GLSLProgramDirectX11::~GLSLProgramDirectX11() = default;

// The static_cast relies on AttachShader having refused shaders of other types. An absent stage
// gives null, which callers must check.
GLSLShaderDirectX11* GLSLProgramDirectX11::GetStage(int32_t stage) const
{
    return static_cast<GLSLShaderDirectX11*>(GetShader(stage));
}

bool GLSLProgramDirectX11::AttachShader(GLSLShader* shader)
{
    if (!dynamic_cast<GLSLShaderDirectX11*>(shader))
        return false;
    return GLSLProgram::AttachShader(shader);
}

bool GLSLProgramDirectX11::BindAttributeLocation(int32_t, const char*)
{
    // Inputs meet the vertex stage through the input layout's semantics.
    return false;
}

bool GLSLProgramDirectX11::DropShaders(bool)
{
    return true;
}

void GLSLProgramDirectX11::SetSamplerUnit(const SamplerEntry& entry, int32_t unit)
{
    if (entry.name)
        SetTextureUnit(Zel::PString(entry.name), unit);
}

void GLSLProgramDirectX11::SetTextureUnit(const Zel::PString& name, int32_t unit)
{
    // Stages that do not list the name ignore the call. DetermineUniforms lists textures for the
    // fragment stage only, so that is where a unit takes effect.
    for (int32_t stage = 0; stage < kStageCount; ++stage)
        if (GLSLShaderDirectX11* shader = GetStage(stage))
            shader->SetTextureUnit(name, unit);
}

int32_t GLSLProgramDirectX11::GetTextureRegister(int32_t unit) const
{
    const GLSLShaderDirectX11* fragment = GetStage(kStageFragment);
    return fragment ? fragment->FindTextureRegister(unit) : 0;
}

bool GLSLProgramDirectX11::DetermineUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                                             const std::vector<SamplerEntry>&,
                                             const std::vector<BlockBinding>& blockBindings, bool nonMaterial, bool)
{
    std::vector<Zel::PString> wantedNames;
    const std::vector<Zel::PString>* wanted = nullptr;
    if (material && !nonMaterial) {
        for (const BaseMaterial::Slot& slot : material->GetSlots())
            if (slot.kind == BaseMaterial::kSlotUniform)
                wantedNames.push_back(slot.name);
        // Null and an empty list differ: null asks for the layouts of every parameter block, while
        // a material without uniform slots passes an empty list and gets none.
        wanted = &wantedNames;
    }
    UniformLayoutMap layouts;
    bool found = false;
    bool ok = true;
    for (int32_t stage = 0; ok && stage < kStageCount; ++stage)
        if (GLSLShaderDirectX11* shader = GetStage(stage))
            ok = shader->DetermineUniforms(uniforms, layouts, blockBindings, !nonMaterial, wanted,
                                           stage == kStageFragment, &found);
    // Runs after a failure as well, so the map's references are given back on both paths.
    ReleaseLayouts(layouts);
    // A program whose stages have no constant buffer with variables leaves its uniforms unset.
    if (ok && found)
        SetUniforms(uniforms);
    return ok;
}

bool GLSLProgramDirectX11::Use()
{
    DeviceContextDirectX11* device = DeviceContextDirectX11::GetCurrentDeviceContext();
    ID3D11DeviceContext* context = device ? device->GetDeviceContext() : nullptr;
    GLSLShaderDirectX11* vertex = GetStage(kStageVertex);
    // The vertex stage goes first, so a program without one returns before the context's geometry
    // and fragment stages are changed.
    if (!context || !vertex || !vertex->Bind(context))
        return false;
    // An absent stage is unbound, so a previous program's never stays.
    const GLSLShaderDirectX11* geometry = GetStage(kStageGeometry);
    // An attached stage without a shader object counts as absent, because its Bind returns false.
    if (!geometry || !geometry->Bind(context))
        context->GSSetShader(nullptr, nullptr, 0);
    const GLSLShaderDirectX11* fragment = GetStage(kStageFragment);
    if (!fragment || !fragment->Bind(context))
        context->PSSetShader(nullptr, nullptr, 0);
    return true;
}

bool GLSLProgramDirectX11::Apply(bool)
{
    return Use();
}

bool GLSLProgramDirectX11::SaveBinary(FileAbstractor& file)
{
    const ProgramDescription* description = GetProgramDescription();
    if (!description)
        return false;
    // Checked before the first write, so a stage whose byte code was already released fails the
    // save without leaving a partial record.
    for (int32_t stage = 0; stage < kStageCount; ++stage)
        if (GetStage(stage) && !GetStage(stage)->GetByteCode())
            return false;
    CacheFileStream out(file);
    WriteProgramKeyRecord(out, description->digests);
    uint8_t header[kProgramHeaderSize] = {};
    PutU32LE(header + 0, 0xAAAAAAAAu);
    PutU32LE(header + 4, 0xBBBBBBBBu);
    PutU32LE(header + 8, kProgramHeaderSize);
    // The presence byte sits at 12 plus the stage: vertex and fragment without geometry gives 1,
    // 0, 1 at bytes 12 to 14.
    for (int32_t stage = 0; stage < kStageCount; ++stage)
        header[12 + stage] = GetStage(stage) ? 1 : 0;
    PutU32LE(header + 16, kProgramHeaderMagic);
    PutU32LE(header + 20, 0xCCCCCCCCu);
    PutU32LE(header + 24, 0xDDDDDDDDu);
    out.Write(header, sizeof header);
    bool ok = !out.Failed();
    for (int32_t stage = 0; ok && stage < kStageCount; ++stage)
        if (GLSLShaderDirectX11* shader = GetStage(stage))
            ok = shader->SaveCode(file);
    return ok;
}

bool GLSLProgramDirectX11::LoadBinary(FileAbstractor& file, const ProgramDescription& expected)
{
    CacheFileStream in(file);
    uint8_t digests[ProgramDescription::kDigestBytes];
    // A record stored under other digests is turned away here, before a stage is created.
    if (!ReadProgramKeyRecord(in, digests) ||
        std::memcmp(digests, expected.digests, ProgramDescription::kDigestBytes) != 0)
        return false;
    uint8_t header[kProgramHeaderSize];
    // Only the size at byte 8 and the magic at byte 16 are compared; the words at 0, 4, 20 and 24
    // are not.
    if (!in.Read(header, sizeof header) || GetU32LE(header + 8) != kProgramHeaderSize ||
        GetU32LE(header + 16) != kProgramHeaderMagic)
        return false;
    for (int32_t stage = 0; stage < kStageCount; ++stage) {
        if (!header[12 + stage])
            continue;
        auto* shader = new GLSLShaderDirectX11(stage);
        const bool loaded = shader->LoadCode(file);
        if (loaded)
            AttachShader(shader);
        shader->Release();
        if (!loaded)
            return false;
    }
    SetProgramDescription(std::make_unique<ProgramDescription>(expected));
    return true;
}

bool GLSLProgramDirectX11::SaveToCache(FileAbstractor& file)
{
    if (!SaveBinary(file))
        return false;
    MarkBinarySaved();
    return true;
}

bool GLSLProgramDirectX11::LoadFromCache(FileAbstractor& file, const ProgramDescription& description)
{
    if (!LoadBinary(file, description))
        return false;
    // The code came from the cache: once the uniforms are known it goes.
    MarkBinarySaved();
    return true;
}

void GLSLProgramDirectX11::MarkBinarySaved()
{
    // Stages whose uniforms are already determined free their code here; the others keep it until
    // DetermineUniforms has read it.
    for (int32_t stage = 0; stage < kStageCount; ++stage)
        if (GLSLShaderDirectX11* shader = GetStage(stage))
            shader->MarkCodeSaved();
}

} // namespace E2
