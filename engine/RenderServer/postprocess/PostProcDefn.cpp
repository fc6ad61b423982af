/*
 * Describes an effect and supplies the shader programs built from that description. The
 * constructors fill in missing names and outputs and append the block entry the quad vertex shader
 * needs. A program request picks a cache slot from the variant, and on a miss turns the
 * description into a build request and stores the result. The cache holds a reference to each
 * program, so callers get a borrowed pointer and copies of a definition add references of their
 * own.
 */
#include "postprocess/PostProcDefn.h"

#include "postprocess/PostProcEffect.h"

#include <cstdio>

namespace E2 {

namespace {

void AddQuadBlitEntry(const Zel::PString& vertexShader, std::vector<PostProcDefn::UniformEntry>& uniforms)
{
    // The quad shader reads its rectangle from a standard block. This entry makes the instance
    // upload it and the program declare it.
    if (vertexShader.CompareText("QuadBlit") != 0)
        return;
    PostProcDefn::UniformEntry entry;
    entry.kind = 0;
    entry.standardIndex = PostProcDefn::kQuadBlitVS;
    uniforms.push_back(entry);
}

Zel::PString OrDefault(const Zel::PString& name, const char* fallback)
{
    // Null and empty names both count as not given.
    return name.IsNull() || *name.TextOrEmpty() == '\0' ? Zel::PString(fallback) : name;
}

} // namespace

PostProcDefn::PostProcDefn(const Zel::PString& name, const Zel::PString& shaderName, std::vector<Input> inputs,
                           std::vector<Output> outputs, const std::vector<Slot>& slots,
                           std::vector<UniformEntry> uniforms, std::vector<Define> defines, Factory factory,
                           const Zel::PString& vertexShaderName, const Zel::PString& vertexDeclName)
    : m_name(name), m_shaderName(shaderName), m_vertexShaderName(OrDefault(vertexShaderName, "QuadBlit")),
      m_vertexDeclName(OrDefault(vertexDeclName, "NoVertex")), m_defines(std::move(defines)),
      m_inputs(std::move(inputs)), m_outputs(std::move(outputs)), m_uniforms(std::move(uniforms)),
      m_factory(std::move(factory))
{
    // User texture slots become ordinary inputs after the declared ones. The order matters, since
    // sampler units follow it.
    for (const Slot& slot : slots)
        if (slot.source == 1 && slot.type == 1)
            m_inputs.push_back({slot.name, slot.filter});
    // Guarantees at least one output, so a following pass that reads the previous target has
    // something to find.
    if (m_outputs.empty())
        m_outputs.push_back({Zel::PString("StdOutput0"), 1, 0});
    // Tests the member, not the parameter, so a vertex shader name that fell back to the default
    // gets the block as well.
    AddQuadBlitEntry(m_vertexShaderName, m_uniforms);
}

PostProcDefn::PostProcDefn(const Zel::PString& name, std::vector<Input> inputs, std::vector<UniformEntry> uniforms,
                           std::vector<Define> defines, Factory factory, const Zel::PString& vertexShaderName,
                           const Zel::PString& vertexDeclName)
    : PostProcDefn(name, name, std::move(inputs), {{Zel::PString("StdOutput0"), 1, 0}}, {}, std::move(uniforms),
                   std::move(defines), std::move(factory), vertexShaderName, vertexDeclName)
{
}

PostProcDefn::PostProcDefn(const PostProcDefn& other)
    : m_name(other.m_name), m_shaderName(other.m_shaderName), m_vertexShaderName(other.m_vertexShaderName),
      m_vertexDeclName(other.m_vertexDeclName), m_defines(other.m_defines), m_inputs(other.m_inputs),
      m_outputs(other.m_outputs), m_uniforms(other.m_uniforms), m_factory(other.m_factory), m_cache(other.m_cache)
{
    // Copying the cache copied bare pointers; each one needs its own reference because both
    // destructors release. User entries can be null after a failed build.
    for (CacheSlot& slot : m_cache) {
        if (slot.plain)
            slot.plain->AddRef();
        for (auto& entry : slot.user)
            if (entry.second)
                entry.second->AddRef();
    }
}

PostProcDefn::~PostProcDefn()
{
    for (CacheSlot& slot : m_cache) {
        if (slot.plain)
            slot.plain->Release();
        for (auto& entry : slot.user)
            if (entry.second)
                entry.second->Release();
    }
}

const char* PostProcDefn::StandardBlockFileName(int32_t index)
{
    // The three standard block tables share the index order of StandardBlock, so a new block needs
    // an entry and a wider range check in each.
    static const char* const names[] = {"QuadBlitVS", "StdBlitFS", "ViewParametersFS"};
    return index >= 0 && index < 3 ? names[index] : nullptr;
}

const char* PostProcDefn::StandardBlockName(int32_t index)
{
    static const char* const names[] = {"SizeData", "BlitData", "ViewParameters"};
    return index >= 0 && index < 3 ? names[index] : nullptr;
}

int32_t PostProcDefn::StandardBlockBinding(int32_t index)
{
    static const int32_t bindings[] = {18, 19, 0};
    return index >= 0 && index < 3 ? bindings[index] : -1;
}

PostProcDefn::Factory PostProcDefn::StandardFactory()
{
    // The instance keeps the definition's address and uses it when drawing, so the definition must
    // outlive it.
    return [](const PostProcDefn& definition) { return new PostProcEffectProxy(&definition); };
}

std::vector<PostProcBlockDescriptor> PostProcDefn::GetBlockDescriptors() const
{
    std::vector<PostProcBlockDescriptor> out;
    for (const UniformEntry& entry : m_uniforms) {
        // A user entry passes its descriptor through. A standard entry with an index outside 0 to
        // 2 has no name and is left out.
        if (entry.kind == 1)
            out.push_back(entry.block);
        else if (entry.kind == 0 && StandardBlockName(entry.standardIndex))
            out.push_back(
                {Zel::PString(StandardBlockName(entry.standardIndex)), StandardBlockBinding(entry.standardIndex), 1});
    }
    return out;
}

PostProcEffectProxy* PostProcDefn::CreateInstance() const
{
    return m_factory ? m_factory(*this) : nullptr;
}

bool PostProcDefn::FindInputFilter(const Zel::PString& input, int32_t& filter) const
{
    for (const Input& in : m_inputs) {
        if (in.name == input) {
            filter = in.filter;
            return true;
        }
    }
    // The filter argument is untouched on failure, so a caller keeps the value it had.
    return false;
}

PostProcProgramRequest PostProcDefn::DescribeProgram(int32_t sampleCount, bool layers,
                                                     const UserDefines& userDefines) const
{
    PostProcProgramRequest request;
    request.shaderName = m_shaderName;
    request.vertexShaderName = m_vertexShaderName;
    request.vertexDecl = m_vertexDeclName;
    request.blocks = GetBlockDescriptors();
    request.defines = m_defines;
    // Counts 0 and 1 describe the same program without this define, though GetProgram caches them
    // in separate slots.
    if (sampleCount > 1)
        request.defines.emplace_back("NUM_SAMPLES", std::to_string(sampleCount));
    if (layers)
        request.defines.emplace_back("USE_LAYERS", "1");
    for (const auto& pair : userDefines)
        request.defines.emplace_back(pair.first.TextOrEmpty(), pair.second.TextOrEmpty());
    // An effect named Glow with 4 samples, layers and user defines becomes Glow-ms4-lyrd-user. The
    // user values are not in the name, so different sets share it and the cache key alone tells
    // them apart.
    request.name = m_name.TextOrEmpty();
    if (sampleCount > 1)
        request.name += "-ms" + std::to_string(sampleCount);
    if (layers)
        request.name += "-lyrd";
    if (!userDefines.empty())
        request.name += "-user";
    request.flags = 2048;
    return request;
}

PostProcProgram* PostProcDefn::GetProgram(int32_t sampleCount, bool layers, const UserDefines& userDefines)
{
    // The unsigned cast turns a negative count into a huge one, so this single test rejects both
    // ends.
    if (static_cast<uint32_t>(sampleCount) > uint32_t(kMaxSamples))
        return nullptr;
    // Two slots per sample count: 4 samples with layers is slot 9, and the highest, 16 with
    // layers, is 33, the last of 34.
    CacheSlot& slot = m_cache[size_t(sampleCount * 2 + (layers ? 1 : 0))];
    PostProcProgram** entry = &slot.plain;
    if (!userDefines.empty()) {
        std::string key;
        // Pairs are joined in the given order, so A=1, B=2 gives A:1:B:2: and the same pairs
        // reversed build a second program.
        for (const auto& pair : userDefines) {
            key += pair.first.TextOrEmpty();
            key += ':';
            key += pair.second.TextOrEmpty();
            key += ':';
        }
        entry = &slot.user[key];
    }
    if (*entry)
        return *entry;
    PostProcProgram* program = PostProcProgramBuilder::Build(DescribeProgram(sampleCount, layers, userDefines));
    *entry = program;
    if (!program)
        return nullptr;
    // Units are assigned in input order, once per build; a cached program returns earlier with
    // them already set.
    for (const Input& input : m_inputs)
        program->SetSamplerUnit(input.name, int32_t(program->GetSamplerUnits().size()));
    return program;
}

} // namespace E2
