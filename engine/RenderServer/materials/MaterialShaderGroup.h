#pragma once

#include "uniforms/GLSLUniformGroup.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace E2 {

class BaseMaterial;
class DrawMethod;
class FileAbstractor;
class GLSLProgram;
class VertexDecl;
struct ProgramDescription;

// The compiled programs of one material type, one per vertex declaration
// and draw method (key: declaration id x 22 + program index), built on
// first demand through the shader manager. Failures are not remembered:
// the next request tries again.
//
// Locks: the group's lock is held for every operation, including the
// compile in GetShaderFor; the shader manager's own lock nests inside it.
class MaterialShaderGroup
{
public:
    explicit MaterialShaderGroup(BaseMaterial* material);
    ~MaterialShaderGroup();
    MaterialShaderGroup(const MaterialShaderGroup&) = delete;
    MaterialShaderGroup& operator=(const MaterialShaderGroup&) = delete;

    // The held program, or one built now when the material takes part in
    // the combination; a refused combination is reported. The group keeps
    // the reference.
    GLSLProgram* GetShaderFor(const VertexDecl& decl, const DrawMethod& method);
    // Only what the group holds for the draw-method kind.
    GLSLProgram* GetProgram(const VertexDecl& decl, int32_t kind);
    // Releases the group's programs of one draw-method kind.
    void DropPrograms(int32_t kind);
    // Configures the registry method of the kind from the description, puts
    // the current segment digests into it and rebuilds the program from the
    // back end's data at the file's position.
    bool LoadProgramFromCache(const char* programName, const VertexDecl& decl, int32_t kind,
                              ProgramDescription& description, FileAbstractor& file);
    size_t GetProgramCount();
    // The blocks every program of the material shares: filled by the
    // programs' uniform discovery (under this group's lock), assigned when
    // the first proxy of the material is made.
    GLSLUniformGroup& GetUniformGroup() { return m_uniforms; }
    // Under the group's lock (so no program of the material is extending
    // it meanwhile): fixes the uniform group, then lets read walk it.
    void AssignUniformGroup(const std::function<void(const GLSLUniformGroup&)>& read);

private:
    void Store(int64_t key, GLSLProgram* program);

    BaseMaterial* m_material; // the owner
    std::mutex m_lock;
    std::unordered_map<int64_t, GLSLProgram*> m_programs;
    GLSLUniformGroup m_uniforms;
};

} // namespace E2
