#pragma once

#include "postprocess/PostProcProgram.h"
#include "text/ZelPString.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace E2 {

class PostProcDefn;
class PostProcEffectProxy;

// The immutable description of one post-processing effect: its shaders and
// defines, the textures it reads and writes and the blocks it binds. It also
// owns the programs built for it, one per sample count, layer flag and set
// of user defines. The program cache has no lock: the server builds from one
// thread at a time (start-up, then the draw thread).
class PostProcDefn
{
public:
    struct Input
    {
        Zel::PString name;
        int32_t filter = 0; // 0 default, 1 nearest, 2 linear
    };
    struct Output
    {
        Zel::PString name;
        int32_t textureType = 1; // 0 red, 1 rgba
        int32_t resolution = 0;  // 0 standard, 1 hires
    };
    enum StandardBlock : int32_t
    {
        kQuadBlitVS = 0,
        kStdBlitFS = 1,
        kViewParametersFS = 2
    };
    struct UniformEntry
    {
        int32_t kind = 0; // 0 standard block, 1 user block
        PostProcBlockDescriptor block;
        int32_t standardIndex = 0;
    };
    struct Slot
    {
        Zel::PString name;
        int32_t type = 0;   // 1 texture, 2 uniform
        int32_t source = 0; // 1 user
        int32_t filter = 0;
    };
    using Define = std::pair<std::string, std::string>;
    using UserDefines = std::vector<std::pair<Zel::PString, Zel::PString>>;
    using Factory = std::function<PostProcEffectProxy*(const PostProcDefn&)>;

    static constexpr int32_t kCacheSlots = 34;
    static constexpr int32_t kMaxSamples = 16;

    PostProcDefn(const Zel::PString& name, const Zel::PString& shaderName, std::vector<Input> inputs,
                 std::vector<Output> outputs, const std::vector<Slot>& slots, std::vector<UniformEntry> uniforms,
                 std::vector<Define> defines, Factory factory, const Zel::PString& vertexShaderName,
                 const Zel::PString& vertexDeclName);
    // Built-ins: the shader is the name, one "StdOutput0" output, no slots.
    PostProcDefn(const Zel::PString& name, std::vector<Input> inputs, std::vector<UniformEntry> uniforms,
                 std::vector<Define> defines, Factory factory, const Zel::PString& vertexShaderName,
                 const Zel::PString& vertexDeclName);
    // Shares the source's cached programs.
    PostProcDefn(const PostProcDefn& other);
    PostProcDefn& operator=(const PostProcDefn&) = delete;
    virtual ~PostProcDefn();

    // One descriptor per standard or user block entry, in order.
    virtual std::vector<PostProcBlockDescriptor> GetBlockDescriptors() const;

    // A new instance through the factory; null without one.
    PostProcEffectProxy* CreateInstance() const;
    // The program of the variant, built on first request (the cache keeps
    // it); null above 16 samples or when the build fails (tried again next
    // time).
    PostProcProgram* GetProgram(int32_t sampleCount, bool layers, const UserDefines& userDefines);
    // What GetProgram would build, for the variant.
    PostProcProgramRequest DescribeProgram(int32_t sampleCount, bool layers, const UserDefines& userDefines) const;

    const Zel::PString& GetName() const { return m_name; }
    const Zel::PString& GetShaderName() const { return m_shaderName; }
    const Zel::PString& GetVertexShaderName() const { return m_vertexShaderName; }
    const Zel::PString& GetVertexDeclName() const { return m_vertexDeclName; }
    const std::vector<Define>& GetDefines() const { return m_defines; }
    const std::vector<Input>& GetInputs() const { return m_inputs; }
    const std::vector<Output>& GetOutputs() const { return m_outputs; }
    const std::vector<UniformEntry>& GetUniforms() const { return m_uniforms; }
    // The filter of the first input of that name; false when there is none.
    bool FindInputFilter(const Zel::PString& input, int32_t& filter) const;

    static const char* StandardBlockFileName(int32_t index);
    static const char* StandardBlockName(int32_t index);
    static int32_t StandardBlockBinding(int32_t index);
    static Factory StandardFactory();

private:
    struct CacheSlot
    {
        PostProcProgram* plain = nullptr;
        std::unordered_map<std::string, PostProcProgram*> user;
    };

    Zel::PString m_name;
    Zel::PString m_shaderName;
    Zel::PString m_vertexShaderName;
    Zel::PString m_vertexDeclName;
    std::vector<Define> m_defines;
    std::vector<Input> m_inputs;
    std::vector<Output> m_outputs;
    std::vector<UniformEntry> m_uniforms;
    Factory m_factory;
    std::array<CacheSlot, kCacheSlots> m_cache;
};

} // namespace E2
