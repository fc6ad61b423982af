/*
 * Keeps a program's stage shaders, uniform set and description, and maps a vertex declaration's
 * name to attribute names and those to fixed locations. BindVertexDeclAttributes and ApplySamplers
 * walk their data here and hand each item to a virtual call, so a back end overrides the single
 * step and not the walk. Each filled shader slot and the uniform set own one reference, given up
 * on replacement, detaching or destruction.
 */
#include "shaders/GLSLProgram.h"

#include "interface/VertexDecl.h"
#include "methods/ProgramDescription.h"
#include "shaders/GLSLShader.h"
#include "textures/SharedTextureManager.h"
#include "uniforms/GLSLUniforms.h"

#include <cstring>
#include <strings.h>

namespace E2 {
namespace {

struct AttributeLocationEntry
{
    const char* name;
    int32_t location;
};
// Locations repeat between the two families of names (position and generic0 are both 0). That
// works because no declaration row mixes named and generic attributes.
constexpr AttributeLocationEntry kAttributeLocations[] = {
    {"position", 0},    {"color0", 1},     {"normal", 2},     {"tangent", 3},  {"weights", 4},
    {"weightIndex", 5}, {"texture0uv", 6}, {"texture1uv", 7}, {"generic0", 0}, {"generic1", 1},
    {"generic2", 2},    {"generic3", 3},   {"generic4", 4},   {"generic5", 5}, {"generic6", 6},
};

// The attribute names point at string literals, so a copied list stays valid after the row it came
// from is out of reach.
struct AttributeDeclRow
{
    const char* decl;
    std::vector<const char*> attributes;
};

const std::vector<AttributeDeclRow>& AttributeDeclRows()
{
    // The table is built on the first call, exactly once even if several threads arrive together,
    // and is not changed afterwards.
    static const std::vector<AttributeDeclRow> rows = [] {
        const char* p = "position";
        const char* c = "color0";
        const char* n = "normal";
        const char* tg = "tangent";
        const char* wi = "weightIndex";
        const char* wg = "weights";
        const char* t0 = "texture0uv";
        const char* t1 = "texture1uv";
        std::vector<AttributeDeclRow> r = {
            {"S0_P3fC01C", {p, c}},
            {"S0_P3fT02f", {p, t0}},
            {"S0_P3fC01CT02f", {p, c, t0}},
            {"S0_P3fC01CT02fT12f", {p, c, t0, t1}},
            {"S0_P3fN3fT02f", {p, n, t0}},
            {"S0_P3fN3fT02fT12f", {p, n, t0, t1}},
            {"S0_P3fN3fTg3fT02f", {p, n, tg, t0}},
            {"S0_P3fN3fTg3fT02fT12f", {p, n, tg, t0, t1}},
            {"S0_P3fC01CN3fTg3fT02f", {p, c, n, tg, t0}},
            {"S0_P3fC01CN3fTg3fT02fT12f", {p, c, n, tg, t0, t1}},
            {"S0_P3fC01CT02f_changeme_1", {p, c, n, tg, t0, t1}},
            // Its elements are position, weights, normal, a texture
            // coordinate and a colour: those are what its programs read.
            {"S0_P3fWi2BWg2nN3fT02f", {p, wi, wg, n, t0, c}},
        };
        // Declarations that differ only in their skinning formats share one attribute list. The
        // order inside a list does not affect the result, because each name is looked up for its
        // own location.
        for (const char* d : {"S0_P3fWi2BWg2NN3fTg3fT02f", "S0_P3fWi4BWg4NN3fTg3fT02f", "S0_P3fWi4BWg4fN3fTg3fT02f"})
            r.push_back({d, {p, wi, wg, n, tg, t0}});
        for (const char* d :
             {"S0_P3fWi2BWg2NN3fTg3fT02fT12f", "S0_P3fWi4BWg4NN3fTg3fT02fT12f", "S0_P3fWi4BWg4fN3fTg3fT02fT12f"})
            r.push_back({d, {p, n, wi, wg, tg, t0, t1}});
        for (const char* d :
             {"S0_P3fC01CWi2BWg2nN3fTg3fT02f", "S0_P3fC01CWi4BWg4nN3fTg3fT02f", "S0_P3fC01CWi4BWg4fN3fTg3fT02f"})
            r.push_back({d, {p, c, wi, wg, n, tg, t0}});
        for (const char* d : {"S0_P3fC01CWi2BWg2nN3fTg3fT02fT12f", "S0_P3fC01CWi4BWg4nN3fTg3fT02fT12f",
                              "S0_P3fC01CWi4BWg4fN3fTg3fT02fT12f"})
            r.push_back({d, {p, c, wi, wg, n, tg, t0, t1}});
        const std::vector<const char*> g7 = {"generic0", "generic1", "generic2", "generic3",
                                             "generic4", "generic5", "generic6"};
        for (const char* d :
             {"S0_G04fG14fG24fG34fG44fG53fG64f", "S0_G04fG14fG24fG34fG44fG54fG62f", "S0_G04fG14fG24fG34fG44fG54fG63f"})
            r.push_back({d, g7});
        // Shorter generic declarations take a prefix of the seven names: six here, then five, then
        // three.
        r.push_back({"S0_G04fG14fG24fG34fG44fG53f", {g7.begin(), g7.begin() + 6}});
        r.push_back({"S0_G04fG14fG24fG31fG44f", {g7.begin(), g7.begin() + 5}});
        r.push_back({"S0_G04fG14fG24f", {g7.begin(), g7.begin() + 3}});
        return r;
    }();
    return rows;
}

} // namespace

GLSLProgram::GLSLProgram(const char* name) : m_name(name ? name : "") {}

GLSLProgram::~GLSLProgram()
{
    for (GLSLShader*& shader : m_shaders)
        if (shader) {
            shader->Release();
            shader = nullptr;
        }
    SetUniforms(nullptr);
}

// Detaching goes through the virtual call, so a back end's DetachShader runs too, which the base
// destructor could no longer reach. Emptied slots are null afterwards, so the destructor does not
// release them a second time.
bool GLSLProgram::PrepareForDelete()
{
    for (int32_t slot = 0; slot < 3; ++slot)
        DetachShader(m_shaders[slot]);
    SetUniforms(nullptr);
    m_description.reset();
    return true;
}

int32_t GLSLProgram::SlotOfStage(int32_t stage)
{
    return stage == 0 || stage == 1 ? stage : 2;
}

bool GLSLProgram::AttachShader(GLSLShader* shader)
{
    if (!shader)
        return false;
    GLSLShader*& slot = m_shaders[SlotOfStage(shader->GetStage())];
    // The new reference is taken before the old one is released. If the same shader is attached
    // again and the slot holds its last reference, the reverse order would destroy it midway.
    shader->AddRef();
    if (slot)
        slot->Release();
    slot = shader;
    return true;
}

void GLSLProgram::DetachShader(GLSLShader* shader)
{
    if (!shader)
        return;
    GLSLShader*& slot = m_shaders[SlotOfStage(shader->GetStage())];
    // A shader of the same stage that was already replaced must not empty the slot of its
    // successor or release a reference this program no longer holds.
    if (slot != shader)
        return;
    slot = nullptr;
    shader->Release();
}

bool GLSLProgram::BindAttributeLocation(int32_t, const char*)
{
    return false;
}

bool GLSLProgram::DropShaders(bool)
{
    return true;
}

void GLSLProgram::SetSamplerUnit(const SamplerEntry&, int32_t) {}

bool GLSLProgram::DetermineUniforms(GLSLUniforms*, const BaseMaterial*, const std::vector<SamplerEntry>&,
                                    const std::vector<BlockBinding>&, bool, bool)
{
    return false;
}

bool GLSLProgram::SaveToCache(FileAbstractor&)
{
    return false;
}

bool GLSLProgram::LoadFromCache(FileAbstractor&, const ProgramDescription&)
{
    return false;
}

bool GLSLProgram::Apply(bool)
{
    return false;
}

int32_t GLSLProgram::AttributeLocation(const char* attribute)
{
    if (!attribute)
        return -1;
    for (const AttributeLocationEntry& row : kAttributeLocations)
        if (std::strcmp(row.name, attribute) == 0)
            return row.location;
    return -1;
}

// The comparison is exact and regards case, so "Wg2n" and "Wg2N" are different declarations. Every
// row lists at least two attributes, so an empty result can only mean that the name is not listed.
std::vector<const char*> GLSLProgram::AttributesOfDecl(const char* declName)
{
    if (declName)
        for (const AttributeDeclRow& row : AttributeDeclRows())
            if (std::strcmp(row.decl, declName) == 0)
                return row.attributes;
    return {};
}

bool GLSLProgram::BindVertexDeclAttributes(const VertexDecl& decl)
{
    const std::vector<const char*> attributes = AttributesOfDecl(decl.GetName().TextOrEmpty());
    if (attributes.empty())
        return false;
    // For "S0_P3fC01CT02f" this binds position at 0, color0 at 1 and texture0uv at 6. The answers
    // are ignored, as the base form returns false for each of them.
    for (const char* attribute : attributes)
        BindAttributeLocation(AttributeLocation(attribute), attribute);
    return true;
}

bool GLSLProgram::ApplySamplers(const std::vector<SamplerEntry>& samplers)
{
    for (const SamplerEntry& entry : samplers)
        if (entry.kind == 1)
            SetSamplerUnit(entry, entry.unit);
    // The system textures are optional: with no published map only the material's own samplers are
    // set. The entry passed on is a temporary of kind 2, so an override must not keep a reference
    // to it.
    if (SystemTextureMap* map = SystemTextureMap::GetPublished())
        for (int32_t i = 0; i < 2; ++i) {
            const SystemTextureMap::Entry& e = map->Get(i);
            SetSamplerUnit(SamplerEntry{e.sampler.TextOrEmpty(), 2, e.unit}, e.unit);
        }
    return true;
}

void GLSLProgram::SetProgramDescription(std::unique_ptr<ProgramDescription> description)
{
    m_description = std::move(description);
}

int32_t GLSLProgram::ResolveBlockBinding(const char* blockName, const std::vector<BlockBinding>& bindings,
                                         bool materialProgram, int32_t* perMaterial)
{
    bool parameter = false;
    // The E2:: prefix is needed, since the plain name would find this member function and hide the
    // free one.
    const int32_t index =
        blockName ? E2::ResolveBlockBinding(Zel::PString(blockName), bindings, materialProgram, &parameter) : -1;
    if (perMaterial)
        *perMaterial = parameter ? 1 : 0;
    return index;
}

GLSLShader* GLSLProgram::GetShader(int32_t stage) const
{
    return m_shaders[SlotOfStage(stage)];
}

// Adding the new reference first makes it harmless to set the set already held. The caller keeps
// its own reference and still has to release it; null just drops the current set.
void GLSLProgram::SetUniforms(GLSLUniforms* uniforms)
{
    if (uniforms)
        uniforms->AddRef();
    if (m_uniforms)
        m_uniforms->Release();
    m_uniforms = uniforms;
}

} // namespace E2
