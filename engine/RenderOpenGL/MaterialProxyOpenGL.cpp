/*
 * Turns materials into OpenGL programs and texture bindings for the chunk draw. The makers'
 * constructor registers a factory per material type, and the proxies those factories build answer
 * two calls per draw: GetShaderFor picks the program, then BindForDraw puts the textures on their
 * units. The order matters for the unlit proxy, whose GetShaderFor leaves in m_drawTextured
 * whether BindForDraw has a texture to bind. Texture lookups go through
 * AcquireLoadedTextureOpenGL, which hands out a counted reference, with ReadyPlaceholder as the
 * fallback.
 */
#include "MaterialProxyOpenGL.h"

#include "MaterialProgramsOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderTextureBufferOpenGL.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "interface/RenderInterfaceValues.h"
#include "log/ZelLogChannel.h"
#include "materials/RenderMaterialManager.h"
#include "textures/RenderTexture.h"
#include "textures/SharedTextureManager.h"

#include <GL/glew.h>

#include <string_view>

namespace E2 {

// Null comes back for a missing material, group or layout, and also when the group yields no
// program or one of another back end, since dynamic_cast gives null for both. Callers need only
// the one null test.
GLSLProgramOpenGL* MaterialProgramProxyOpenGL::ProgramOf(BaseMaterial* material, const VertexDecl* decl,
                                                         const DrawMethod& method)
{
    MaterialShaderGroup* group = material ? material->GetShaderGroup() : nullptr;
    if (!group || !decl)
        return nullptr;
    auto* program = dynamic_cast<MaterialProgramOpenGL*>(group->GetShaderFor(*decl, method));
    return program ? program->GetDevice() : nullptr;
}

RenderTextureBufferOpenGL* AcquireLoadedTextureOpenGL(RenderResource* slot)
{
    // Both branches leave `buffer` holding one reference taken here, so the code below can drop it
    // the same way whichever kind of resource the slot held. A null slot fails both casts and ends
    // as null.
    RenderTextureBuffer* buffer = nullptr;
    if (auto* texture = dynamic_cast<RenderTexture*>(slot)) {
        buffer = texture->AcquireTextureBuffer();
    } else if ((buffer = dynamic_cast<RenderTextureBuffer*>(slot))) {
        buffer->AddRef();
    }
    auto* device = dynamic_cast<RenderTextureBufferOpenGL*>(buffer);
    // The reference passes to the caller here. A load status of 1 alone is not enough: the texture
    // must also have a GL name to bind.
    if (device && device->GetLoadStatus() == 1 && device->GetTextureName() != 0)
        return device;
    // `buffer` is tested rather than `device`, so a buffer that is not an OpenGL one also gives
    // its reference back.
    if (buffer)
        buffer->Release();
    return nullptr;
}

RenderTextureBufferOpenGL* MaterialProgramProxyOpenGL::AcquireLoadedTexture() const
{
    return AcquireLoadedTextureOpenGL(GetTexture());
}

namespace {

// The server's slot placeholder once it can be bound; null before then.
RenderTextureBufferOpenGL* ReadyPlaceholder()
{
    // No reference is taken here, unlike with AcquireLoadedTextureOpenGL, so callers bind the
    // result and must not release it.
    auto* placeholder = dynamic_cast<RenderTextureBufferOpenGL*>(SharedTextureManager::SlotPlaceholder());
    return placeholder && placeholder->GetLoadStatus() == 1 && placeholder->GetTextureName() != 0 ? placeholder
                                                                                                   : nullptr;
}

} // namespace

GLSLProgramOpenGL* MaterialProgramProxyOpenGL::GetShaderFor(const VertexDecl* decl, const DrawMethod& method)
{
    // Reset on each call, since the same proxy may have drawn textured last time and BindForDraw
    // trusts this flag.
    m_drawTextured = false;
    if (IsTextured()) {
        if (RenderTextureBufferOpenGL* texture = AcquireLoadedTexture()) {
            // Only readiness is asked here, so the reference goes back at once; BindForDraw
            // acquires the texture again when it binds.
            texture->Release();
            m_drawTextured = true;
        } else {
            m_drawTextured = ReadyPlaceholder() != nullptr;
        }
    }
    // Reached when neither the texture nor the placeholder can be bound. m_untextured may be null
    // only for an untextured type, which never takes this branch.
    if (IsTextured() && !m_drawTextured)
        return ProgramOf(m_untextured, decl, method);
    return ProgramOf(m_material, decl, method);
}

void MaterialProgramProxyOpenGL::BindForDraw(RenderContextOpenGL*, GLSLProgramOpenGL*, NodeInstanceRecord*)
{
    if (!m_drawTextured)
        return;
    // The material's first sampler is on unit 0; the texture's own
    // filtering, not a sampler left bound there.
    glBindSampler(0, 0);
    // Looked up afresh rather than kept from GetShaderFor, so a texture that finished loading
    // between the two calls already replaces the placeholder.
    if (RenderTextureBufferOpenGL* texture = AcquireLoadedTexture()) {
        texture->BindToUnit(0);
        texture->Release();
    } else if (RenderTextureBufferOpenGL* placeholder = ReadyPlaceholder()) {
        placeholder->BindToUnit(0);
    }
}

GLSLProgramOpenGL* MaterialProxyOpenGL::GetShaderFor(const VertexDecl* decl, const DrawMethod& method)
{
    return MaterialProgramProxyOpenGL::ProgramOf(GetMaterial(), decl, method);
}

void MaterialProxyOpenGL::BindForDraw(RenderContextOpenGL* context, GLSLProgramOpenGL*, NodeInstanceRecord*)
{
    BindMaterialInputs(context, {});
}

void MaterialProxyOpenGL::BindSlotTexture(RenderContext*, int32_t unit, RenderResource* texture)
{
    // A sampler object bound to a unit overrides the texture's own parameters, so it is cleared
    // before whichever texture ends up on the unit.
    glBindSampler(GLuint(unit), 0);
    if (RenderTextureBufferOpenGL* loaded = AcquireLoadedTextureOpenGL(texture)) {
        loaded->BindToUnit(unit);
        loaded->Release();
        return;
    }
    // Missing, failed or still loading: the server's loud placeholder.
    if (RenderTextureBufferOpenGL* placeholder = ReadyPlaceholder()) {
        placeholder->BindToUnit(unit);
        return;
    }
    // With no placeholder either, the unit's 2D texture is cleared; otherwise the draw would
    // sample whatever an earlier draw left there.
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

namespace glmaterialproxies {

// One program of the material, made where the device's context is current,
// unless its uniform group is fixed already.
void DescribeBeforeFirstProxy(BaseMaterial* material, const GLDeviceQueueRef& queue)
{
    MaterialShaderGroup* group = material->GetShaderGroup();
    // A type with neither parameters nor buffer blocks has nothing to describe.
    if (!group || group->GetUniformGroup().IsAssigned() ||
        (material->GetUniformSlotCount() == 0 && material->GetBlockBindings().empty()))
        return;
    // The lambda goes to the device queue when the caller is on another thread. On the device
    // thread, or without a queue, it runs directly, so a caller without a queue must have the
    // context current itself.
    auto compile = [material] { return RenderMaterialManager::CompileFirstProgram(*material); };
    const bool built = queue && !queue->IsDeviceThread() ? queue->Call(compile, 60000) : compile();
    // A failed build is only logged: the proxy is still made afterwards.
    if (!built)
        Zel::LogWarning("MaterialProgramMakersOpenGL> no program of '%s' describes its blocks",
                        material->GetName().TextOrEmpty());
}

} // namespace glmaterialproxies

MaterialProgramMakersOpenGL::MaterialProgramMakersOpenGL(RenderMaterialManager* materials, GLDeviceQueueRef queue)
{
    if (!materials)
        return;
    std::vector<Zel::PString> names;
    materials->EnumerateMaterials(names);
    for (const Zel::PString& name : names) {
        const std::string_view text = name.TextOrEmpty();
        BaseMaterial* material = materials->FindMaterial(name);
        // The two unlit types are left out because they get makers of their own below. Types
        // without a shader group have no program to draw with and get no maker here.
        if (!material || !material->GetShaderGroup() || text == "UnlitZeroTex" || text == "UnlitOneTex")
            continue;
        // The lambda keeps the raw material pointer and its own copy of the queue reference, so
        // the material must outlive this registration.
        m_tokens.push_back(MaterialTypeRegistry::Get().Register(
            name.TextOrEmpty(), [material, queue](const RenderIface::RenderMaterialDescriptor& descriptor) {
                // Has to come before the proxy is constructed, so that the blocks the compiled
                // program reports are known by then.
                glmaterialproxies::DescribeBeforeFirstProxy(material, queue);
                auto* proxy = new MaterialProxyOpenGL(material);
                if (!proxy->Initialise(descriptor)) {
                    // A proxy that fails to initialise is released here and the maker returns
                    // null. The casts give both returns one type, which a lambda without a
                    // declared return type requires.
                    proxy->Release();
                    return static_cast<MaterialProxy*>(nullptr);
                }
                return static_cast<MaterialProxy*>(proxy);
            }));
    }
    BaseMaterial* untextured = materials->FindMaterial(Zel::PString("UnlitZeroTex"));
    BaseMaterial* textured = materials->FindMaterial(Zel::PString("UnlitOneTex"));
    // Both types are needed together, because the textured proxy falls back on the untextured
    // material's program.
    if (!untextured || !textured || !untextured->GetShaderGroup() || !textured->GetShaderGroup())
        return;
    // A material's block list is fixed once a proxy of it exists.
    m_tokens.push_back(MaterialTypeRegistry::Get().Register(
        "UnlitZeroTex", [untextured](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
            untextured->GetShaderGroup()->GetUniformGroup().SetAssigned();
            return new MaterialProgramProxyOpenGL(untextured, nullptr, false);
        }));
    m_tokens.push_back(MaterialTypeRegistry::Get().Register(
        "UnlitOneTex", [untextured, textured](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
            // Both groups are fixed, since one textured proxy may draw with either material's
            // program.
            untextured->GetShaderGroup()->GetUniformGroup().SetAssigned();
            textured->GetShaderGroup()->GetUniformGroup().SetAssigned();
            return new MaterialProgramProxyOpenGL(textured, untextured, true);
        }));
}

// Takes the makers out of the registry, so none of them can be called with a material pointer
// after this object is gone.
MaterialProgramMakersOpenGL::~MaterialProgramMakersOpenGL()
{
    for (uint64_t token : m_tokens)
        MaterialTypeRegistry::Get().Unregister(token);
}

} // namespace E2
