#pragma once

#include "server/RenderResource.h"
#include "shaders/BlockBinding.h"
#include "shaders/UniformBlockTables.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace E2 {

class BaseMaterial;
class FileAbstractor;
class GLSLShader;
class GLSLUniforms;
class VertexDecl;
struct ProgramDescription;

// The server's linked shader program: up to three stage shaders, the
// uniform set discovery found and the description it was built (and is
// cached) under. The base keeps the stages and the bookkeeping; a back end
// does the device work behind the virtual operations, whose base forms
// answer as a program without a device would. Built and used on one thread
// at a time (start-up, then the draw thread, under the material group's lock).
class GLSLProgram : public RenderResource
{
public:
    // A sampler of the material: kind 1 entries are the material's slots.
    struct SamplerEntry
    {
        const char* name = nullptr;
        int32_t kind = 1;
        int32_t unit = 0;
    };

    explicit GLSLProgram(const char* name);
    ~GLSLProgram() override;
    GLSLProgram(const GLSLProgram&) = delete;
    GLSLProgram& operator=(const GLSLProgram&) = delete;

    // Detaches the stages, drops the uniform set and the description.
    bool PrepareForDelete() override;

    // The stage's slot (any stage but 0 and 1 is the fragment slot) holds
    // the shader, releasing the one it held.
    virtual bool AttachShader(GLSLShader* shader);
    // Only when the slot of the shader's stage holds this shader.
    virtual void DetachShader(GLSLShader* shader);
    virtual bool BindAttributeLocation(int32_t location, const char* attribute);
    virtual bool Link() { return true; }
    virtual bool Validate() { return Apply(true); }
    virtual bool DropShaders(bool force);
    virtual void SetSamplerUnit(const SamplerEntry& entry, int32_t unit);
    virtual int32_t GetSamplerUnit(int32_t samplerIndex) const { return samplerIndex; }
    virtual bool DetermineUniforms(GLSLUniforms* uniforms, const BaseMaterial* material,
                                   const std::vector<SamplerEntry>& samplers,
                                   const std::vector<BlockBinding>& blockBindings, bool nonMaterial, bool log);
    virtual bool PrepareDraw() { return false; }
    // The description and the back end's program data.
    virtual bool SaveToCache(FileAbstractor& file);
    // Accepts only data stored under the description's digest list.
    virtual bool LoadFromCache(FileAbstractor& file, const ProgramDescription& description);
    virtual void ReleaseCacheData() {}
    virtual bool Apply(bool flag);

    // The attributes of the declaration's row at their fixed locations; true
    // for every listed declaration whatever the back end answers, false for
    // "NoVertex" and unlisted ones.
    bool BindVertexDeclAttributes(const VertexDecl& decl);
    // The material's kind-1 samplers at their units, then "textureInit" and
    // "shadowMap" at theirs.
    bool ApplySamplers(const std::vector<SamplerEntry>& samplers);
    void SetProgramDescription(std::unique_ptr<ProgramDescription> description);
    // A material program looks the name up among the material blocks (its
    // flag: IsPerMaterialBlock), any other among the effect blocks (flag 0);
    // unknown names come from the program's own list; -1 when none has it.
    static int32_t ResolveBlockBinding(const char* blockName, const std::vector<BlockBinding>& bindings,
                                       bool materialProgram, int32_t* perMaterial);

    // The fixed location of an attribute name; -1 for another.
    static int32_t AttributeLocation(const char* attribute);
    // The attribute names a declaration binds; empty for unlisted ones.
    static std::vector<const char*> AttributesOfDecl(const char* declName);

    const std::string& GetName() const { return m_name; }
    GLSLShader* GetShader(int32_t stage) const;
    GLSLUniforms* GetUniforms() const { return m_uniforms; }
    const ProgramDescription* GetProgramDescription() const { return m_description.get(); }

protected:
    // The back end's discovery keeps the set it filled (one reference).
    void SetUniforms(GLSLUniforms* uniforms);

private:
    static int32_t SlotOfStage(int32_t stage);

    GLSLShader* m_shaders[3] = {};
    std::string m_name;
    GLSLUniforms* m_uniforms = nullptr;
    std::unique_ptr<ProgramDescription> m_description;
};

} // namespace E2
