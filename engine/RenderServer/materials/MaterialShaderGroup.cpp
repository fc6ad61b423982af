/*
 * Holds one material's programs in a map filled by two routes: GetShaderFor compiles on a miss,
 * and LoadProgramFromCache rebuilds from stored data. Both form the key from the declaration and
 * the method's program index, so a program loaded from the cache later satisfies GetShaderFor
 * without a compile. The map owns one reference per entry. Callers get borrowed pointers, which
 * DropPrograms or a reload under the same key can release.
 */
#include "materials/MaterialShaderGroup.h"

#include "interface/VertexDecl.h"
#include "manager/RenderServerManager.h"
#include "materials/BaseMaterial.h"
#include "methods/DrawMethod.h"
#include "methods/DrawMethodRegistry.h"
#include "methods/ProgramDescription.h"
#include "shaders/GLSLProgram.h"
#include "shaders/RenderShaderManager.h"

namespace E2 {
namespace {

// With 22 programs per declaration, id 3 and index 5 give 3 * 22 + 5 = 71, and 71 % 22 gives back
// 5. The id is widened before the multiplication so that a large one does not overflow 32 bits.
int64_t ProgramKeyOf(const VertexDecl& decl, int32_t programIndex)
{
    return int64_t(decl.GetId()) * DrawMethod::kPrograms + programIndex;
}

} // namespace

MaterialShaderGroup::MaterialShaderGroup(BaseMaterial* material) : m_material(material) {}

MaterialShaderGroup::~MaterialShaderGroup()
{
    for (auto& [key, program] : m_programs)
        program->Release();
}

// Takes over the caller's reference and expects m_lock to be held. A program already under the key
// is released and replaced.
void MaterialShaderGroup::Store(int64_t key, GLSLProgram* program)
{
    auto [it, added] = m_programs.emplace(key, program);
    if (!added) {
        it->second->Release();
        it->second = program;
    }
}

GLSLProgram* MaterialShaderGroup::GetShaderFor(const VertexDecl& decl, const DrawMethod& method)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int64_t key = ProgramKeyOf(decl, method.GetProgramIndex());
    if (auto it = m_programs.find(key); it != m_programs.end())
        return it->second;
    RenderShaderManager* shaders = RenderShaderManager::Get();
    if (!m_material->SupportsDrawMethod(decl, method)) {
        if (shaders)
            shaders->Report(__LINE__, "GetShaderFor: Invalid material/decl/drawMethod combo.",
                            std::string("Material  : ") + m_material->GetName().TextOrEmpty() + "\nVertex    : " +
                                decl.GetName().TextOrEmpty() + "\nDrawMethod: " + method.GetDisplayName());
        return nullptr;
    }
    if (!shaders)
        return nullptr;
    // The build configures nothing on the method; the copy keeps the
    // caller's method untouched by the defines it adds.
    GLSLProgram* program =
        shaders->CompileShader(*m_material, m_material->GetBaseShaderName(), m_material->GetProjShaderName(),
                               m_material->GetDefines(), decl, method);
    // The lock has been held since the lookup missed, so the key is still absent and emplace takes
    // the new reference.
    if (program)
        m_programs.emplace(key, program);
    return program;
}

GLSLProgram* MaterialShaderGroup::GetProgram(const VertexDecl& decl, int32_t kind)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_programs.find(ProgramKeyOf(decl, kind));
    return it == m_programs.end() ? nullptr : it->second;
}

void MaterialShaderGroup::DropPrograms(int32_t kind)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        // The remainder is the program index, so this matches the kind under every declaration.
        if (it->first % DrawMethod::kPrograms == kind) {
            it->second->Release();
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

bool MaterialShaderGroup::LoadProgramFromCache(const char* programName, const VertexDecl& decl, int32_t kind,
                                               ProgramDescription& description, FileAbstractor& file)
{
    std::lock_guard<std::mutex> hold(m_lock);
    RenderShaderManager* shaders = RenderShaderManager::Get();
    // The method is configured first because the digests are computed for it, and they must be in
    // the description before the program is created from it.
    DrawMethod* method = DrawMethodRegistry::ConfigureRegistryMethodFromDescription(kind, description);
    if (!shaders || !method)
        return false;
    if (!shaders->GetShaderSegmentHashes(description.digests, *m_material, m_material->GetBaseShaderName(),
                                         m_material->GetProjShaderName(), m_material->GetDefines(), decl, *method))
        return false;
    GLSLProgram* program = shaders->CreateProgramFromCache(*m_material, programName, file, description);
    if (!program)
        return false;
    Store(ProgramKeyOf(decl, method->GetProgramIndex()), program);
    return true;
}

size_t MaterialShaderGroup::GetProgramCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_programs.size();
}

// The callback runs with the non-recursive lock held, so it must not call a method here that
// locks, such as GetShaderFor.
void MaterialShaderGroup::AssignUniformGroup(const std::function<void(const GLSLUniformGroup&)>& read)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_uniforms.SetAssigned();
    if (read)
        read(m_uniforms);
}

} // namespace E2
