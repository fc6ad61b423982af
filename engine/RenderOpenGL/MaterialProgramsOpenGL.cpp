/*
 * Connects the material system's shader, program and shader manager classes to the GL objects that
 * do the work. Each shader or program wrapper creates one device object, forwards calls to it and
 * releases it in its destructor. In uniform discovery the device program reports blocks to a sink,
 * which turns them into entries of the uniform model. Cache records pass through an adapter over
 * the cache file and are keyed by the program description's digests; saving may move to the
 * device's thread, while loading runs on the caller's.
 */
#include "MaterialProgramsOpenGL.h"

#include "PlatformGL.h"
#include "RenderServerManagerOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "methods/ProgramDescription.h"
#include "shaders/FileAbstractor.h"
#include "shaders/UniformDiscovery.h"
#include "uniforms/GLSLUniforms.h"

#include <cstdio>
#include <memory>

namespace E2 {
namespace {

// The device's cache record through the server's cache file: a read never
// goes past what the file holds.
class AbstractorCacheFile : public ShaderCacheFile
{
public:
    // The size is taken once here, so bytes written through this object later do not raise the
    // read limit.
    explicit AbstractorCacheFile(FileAbstractor& file) : m_file(file), m_size(file.GetSize()) {}
    void Write(const void* data, size_t size) override
    {
        // Write returns nothing and the error flag is never cleared, so a caller can write a whole
        // record and ask HasError once at the end.
        if (m_file.Write(data, 1, size) != size)
            m_error = true;
    }
    bool Read(void* data, size_t size) override
    {
        // The limit is checked first, so a request that is too long fails without moving the file
        // position.
        if (size > RemainingBytes() || m_file.Read(data, 1, size) != size) {
            m_error = true;
            return false;
        }
        return true;
    }
    bool HasError() const override { return m_error; }
    uint64_t RemainingBytes() const override
    {
        const uint64_t at = m_file.Tell();
        // With a size of 100 and the position at 60 this gives 40. At or past the end it gives 0,
        // where the unsigned subtraction could wrap to a huge count.
        return at < m_size ? m_size - at : 0;
    }

private:
    FileAbstractor& m_file;
    uint64_t m_size;
    bool m_error = false;
};

// What discovery finds, put into the uniform model: every block in the
// program's one list, parameter blocks with the material group's layouts,
// buffer blocks recorded in the group.
class DiscoveryIntoUniforms : public UniformDiscoverySink
{
public:
    // For a program that is not a material's, the material is dropped here, which also leaves the
    // group null. HasMaterialGroup then answers false, as it does for a material without a shader
    // group.
    DiscoveryIntoUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                          const std::vector<BlockBinding>& bindings, bool materialProgram)
        : m_uniforms(uniforms), m_material(materialProgram ? material : nullptr), m_bindings(bindings),
          m_programOfMaterial(materialProgram)
    {
        MaterialShaderGroup* shaders = m_material ? m_material->GetShaderGroup() : nullptr;
        m_group = shaders ? &shaders->GetUniformGroup() : nullptr;
    }
    int32_t ResolveBlockBinding(const std::string& block, bool* parameterFlag) override
    {
        int32_t perMaterial = 0;
        const int32_t binding =
            GLSLProgram::ResolveBlockBinding(block.c_str(), m_bindings, m_programOfMaterial, &perMaterial);
        if (parameterFlag)
            *parameterFlag = perMaterial != 0;
        return binding;
    }
    bool HasMaterialGroup() const override { return m_group != nullptr; }
    bool AddParameterBlock(const std::string& block, int32_t binding, int32_t dataSize,
                           const std::vector<DiscoveredUniform>& uniforms) override
    {
        std::vector<ReportedUniform> reported;
        reported.reserve(uniforms.size());
        for (const DiscoveredUniform& u : uniforms)
            reported.push_back({Zel::PString(u.name.c_str()), u.kind, u.count, u.offset, nullptr});
        // Kept until AddEntry is called for the same block, because the layout is worked out here
        // but the entry is listed there.
        m_pending = GLSLUniforms::BlockEntry(Zel::PString(block.c_str()), binding);
        // A negative size becomes 0; cast directly, -1 would turn into 4294967295.
        return DescribeParameterBlock(m_group, m_material, m_pending.name, binding,
                                      uint32_t(dataSize > 0 ? dataSize : 0), reported, m_pending);
    }
    bool AddBufferBlock(const std::string& block, int32_t binding) override
    {
        return DescribeBufferBlock(m_group, Zel::PString(block.c_str()), binding);
    }
    void AddEntry(const std::string& block, int32_t binding) override
    {
        const Zel::PString name(block.c_str());
        GLSLUniforms::BlockEntry entry(name, binding);
        // Name and binding must both match for the described layout to be used. Any other block,
        // such as a buffer block, is listed with just its name and binding.
        if (m_pending.name == name && m_pending.bindSlot == binding)
            entry = std::move(m_pending);
        // Reset after each entry: the pending one may have been moved from, and a leftover must
        // not be matched by a later block.
        m_pending = GLSLUniforms::BlockEntry();
        if (m_uniforms)
            m_uniforms->AddBlock(0, entry);
    }

private:
    GLSLUniforms* m_uniforms;
    const BaseMaterial* m_material;
    GLSLUniformGroup* m_group = nullptr;
    // A reference, so the sink must not outlive the caller's list; DetermineUniforms keeps the
    // sink on its stack.
    const std::vector<BlockBinding>& m_bindings;
    bool m_programOfMaterial;
    // The parameter block described last, until its entry is listed.
    GLSLUniforms::BlockEntry m_pending;
};

} // namespace

MaterialShaderOpenGL::MaterialShaderOpenGL(int32_t stage, RenderServerManagerOpenGL* manager)
    : GLSLShader(stage), m_device(new GLSLShaderOpenGL(stage, manager))
{
}

MaterialShaderOpenGL::~MaterialShaderOpenGL()
{
    // Released rather than deleted, because the object is reference counted and may be held
    // elsewhere too.
    m_device->Release();
}

bool MaterialShaderOpenGL::Compile(const char* source, const char* shaderName, const char* segments,
                                   std::span<const BlockBinding>)
{
    return m_device->Compile(source, shaderName, segments);
}

MaterialProgramOpenGL::MaterialProgramOpenGL(const char* name, RenderServerManagerOpenGL* manager)
    : GLSLProgram(name), m_device(new GLSLProgramOpenGL(name, manager)), m_server(manager)
{
}

MaterialProgramOpenGL::~MaterialProgramOpenGL()
{
    m_device->Release();
}

bool MaterialProgramOpenGL::AttachShader(GLSLShader* shader)
{
    // The cast gives null for a null shader and for one of another class, so both are refused
    // before either side changes. The base class is asked next, and the GL program is touched only
    // if it accepts.
    auto* stage = dynamic_cast<MaterialShaderOpenGL*>(shader);
    if (!stage || !GLSLProgram::AttachShader(shader))
        return false;
    return m_device->AttachShader(stage->GetDevice());
}

void MaterialProgramOpenGL::DetachShader(GLSLShader* shader)
{
    auto* stage = dynamic_cast<MaterialShaderOpenGL*>(shader);
    // Must come before the base class detaches, while GetShader can still name this shader. One
    // that is not in its stage's place is not detached from the GL program.
    if (stage && GetShader(shader->GetStage()) == shader)
        m_device->DetachShader(stage->GetDevice());
    GLSLProgram::DetachShader(shader);
}

bool MaterialProgramOpenGL::BindAttributeLocation(int32_t location, const char* attribute)
{
    if (location < 0 || !attribute)
        return false;
    m_device->BindAttribLocation(location, attribute);
    return true;
}

void MaterialProgramOpenGL::SetSamplerUnit(const SamplerEntry& entry, int32_t unit)
{
    if (entry.name && unit >= 0)
        m_device->SetSamplerUnit(entry.name, unit);
}

bool MaterialProgramOpenGL::DetermineUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                                              const std::vector<SamplerEntry>&,
                                              const std::vector<BlockBinding>& blockBindings, bool nonMaterial,
                                              bool log)
{
    // The flag is inverted: the sink wants to know whether this is a material's program.
    DiscoveryIntoUniforms sink(uniforms, material, blockBindings, !nonMaterial);
    if (!m_device->DetermineUniforms(sink, log))
        return false;
    // Set only after success, so a failed discovery does not replace the model the program had.
    SetUniforms(uniforms);
    return true;
}

// Packs each run of eight digest bytes into one value, first byte highest, so the key is the same
// on any host byte order. Seven zero bytes and then a 5 give 5; six zeros, 1 and 2 give 258. The
// 192 bytes hold 24 such values, so kValueCount must not exceed that.
ProgramKey MaterialProgramOpenGL::KeyOfDigests(const uint8_t digests[192])
{
    ProgramKey key;
    for (int32_t i = 0; i < ProgramKey::kValueCount; ++i) {
        uint64_t v = 0;
        for (int32_t b = 0; b < 8; ++b)
            v = v << 8 | digests[i * 8 + b];
        key.values[i] = v;
    }
    return key;
}

bool MaterialProgramOpenGL::SaveToCache(FileAbstractor& file)
{
    const ProgramDescription* description = GetProgramDescription();
    if (!description || !GLSLProgramOpenGL::HasBinarySupport())
        return false;
    const ProgramKey key = KeyOfDigests(description->digests);
    // With a context current on this thread the record goes straight to the file. Both results are
    // checked because a failed write shows only in HasError.
    if (PlatformGL::wglGetCurrentContext()) {
        m_device->SetDescriptor(key);
        AbstractorCacheFile out(file);
        return m_device->SaveBinary(out) && !out.HasError();
    }
    // The record is made where the device is and written here.
    // The job reads this frame's locals: Call never starts it once the wait
    // ended.
    auto* server = dynamic_cast<RenderServerManagerOpenGLWin32*>(m_server);
    // Stays null when the manager is not of this class, and the save then fails like one whose job
    // was not run.
    const GLDeviceQueueRef queue = server ? server->GetDeviceQueue() : nullptr;
    MemoryShaderCacheFile record;
    if (!queue || !queue->Call(
                      [&] {
                          m_device->SetDescriptor(key);
                          return m_device->SaveBinary(record) && !record.HasError();
                      },
                      RenderServerManagerOpenGLWin32::kDeviceJobWaitMs))
        return false;
    // The file is touched only on the calling thread and only once the whole record is in memory,
    // so a failed or timed-out job leaves it unwritten.
    AbstractorCacheFile out(file);
    out.Write(record.Bytes().data(), record.Bytes().size());
    return !out.HasError();
}

bool MaterialProgramOpenGL::LoadFromCache(FileAbstractor& file, const ProgramDescription& description)
{
    if (!GLSLProgramOpenGL::HasBinarySupport())
        return false;
    AbstractorCacheFile in(file);
    // The expected key comes from the caller's description, so a record saved for other digests is
    // refused and the program keeps its present description.
    if (!m_device->LoadBinary(in, KeyOfDigests(description.digests)))
        return false;
    m_device->MarkBinaryLoaded();
    // A copy is stored, so the program does not depend on the caller's object, and a later
    // SaveToCache finds the digests there.
    SetProgramDescription(std::make_unique<ProgramDescription>(description));
    return true;
}

void MaterialProgramOpenGL::ReleaseCacheData()
{
    // Without force, the shaders go only if the uniforms are determined and the shaders are marked
    // as no longer needed; otherwise they stay.
    m_device->ReleaseShaders(false);
}

bool MaterialProgramOpenGL::Apply(bool)
{
    return m_device->Use();
}

MaterialProgramsOpenGL::MaterialProgramsOpenGL(RenderServerManagerOpenGL* manager)
    : RenderShaderManager(manager), m_manager(manager)
{
    // The renderer info is read during construction, so the manager must be non-null and have it
    // filled in by now.
    const RendererInfoOpenGL& info = manager->GetRendererInfo();
    RendererDescription renderer;
    renderer.apiName = "OpenGL";
    char version[32];
    // A major of 3 and a minor of 3 give "OpenGL 3.3"; longer text would be cut to the buffer, not
    // run past it.
    std::snprintf(version, sizeof(version), "OpenGL %d.%d", info.major, info.minor);
    renderer.apiVersion = version;
    renderer.version = info.versionText;
    renderer.vendor = info.vendor;
    renderer.renderer = info.renderer;
    SetRendererDescription(renderer);
    // An empty list leaves the base class's folders as they are.
    if (!info.folders.empty())
        SetApiFolders(info.folders);
}

bool MaterialProgramsOpenGL::BuildDefineSegment(ShaderSegmentSet& set, const DefineList& stageDefines,
                                                const DefineList& defines, const VertexDecl* decl,
                                                const BaseMaterial* material)
{
    const RenderShaderManagerOpenGL preamble(ShaderDeviceInfo::FromManager(*m_manager));
    // Filled with one varying per interpolant of the material. Without a material the builder gets
    // a null pointer, which differs from a material that has no interpolants and passes an empty
    // list.
    ShaderGlueDescription glue;
    if (material)
        for (const InterpolantRecord& item : material->GetInterpolants())
            glue.varyings.push_back({item.name, item.typeIndex, item.accessor});
    return preamble.BuildPreamble(set.defineSegment, stageDefines.Entries(), defines.Entries(), decl,
                                  material ? &glue : nullptr);
}

GLSLProgram* MaterialProgramsOpenGL::CreateProgram(const char* name, int32_t)
{
    return new MaterialProgramOpenGL(name, m_manager);
}

GLSLShader* MaterialProgramsOpenGL::CreateShader(int32_t stage)
{
    // Has to be this class, since AttachShader of the programs made above refuses any shader that
    // does not cast to it.
    return new MaterialShaderOpenGL(stage, m_manager);
}

} // namespace E2
