/*
 * Keeps the parameter values, object bytes and textures of one material instance on the CPU side
 * and puts them on a device context at draw time. The setters write into block storage and mark it
 * changed; nothing reaches the GPU until BindForDraw uploads the changed blocks and binds blocks
 * and textures. Initialise has to run before the setters, since it creates the parameter blocks
 * and texture slots that they look up by name. Copies get storage of their own, so the two proxies
 * can then change independently. The makers class registers factories that build and initialise
 * such proxies by material name.
 */
#include "MaterialProxyDirectX11.h"

#include "DeviceContextDirectX11.h"
#include "GLSLProgramDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "TexturesDirectX11.h"
#include "interface/RenderInterfaceValues.h"
#include "interface/VertexDecl.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "materials/MaterialTypeRegistry.h"
#include "materials/RenderMaterialManager.h"
#include "log/ZelLogChannel.h"
#include "resources/RenderUniformBuffer.h"
#include "shaders/BlockBinding.h"
#include "textures/RenderTexture.h"
#include "textures/SharedTextureManager.h"
#include "uniforms/GLSLUniformBlock.h"
#include "uniforms/GLSLUniformLayout.h"
#include "uniforms/GLSLUniforms.h"

#include <cstring>

namespace E2 {

namespace {

// The parameter blocks' constant buffers are of the material kind.
constexpr int32_t kMaterialBlockKind = 1;

} // namespace

// Without a material the base gets type flags 0 and blend group 1, and Initialise later refuses
// the proxy.
MaterialProxyDirectX11::MaterialProxyDirectX11(BaseMaterial* material)
    : MaterialProxy(material ? material->GetTypeFlags() : 0, material ? material->GetDefaultBlendGroup() : 1),
      m_material(material)
{
    if (m_material)
        m_material->AddRef();
}

MaterialProxyDirectX11::MaterialProxyDirectX11(const MaterialProxyDirectX11& other)
    : MaterialProxy(other), MaterialProgramSourceDirectX11(), m_material(other.m_material), m_slots(other.m_slots)
{
    if (m_material)
        m_material->AddRef();
    // The copy owns its values: later writes leave the source as it is.
    for (const ParameterBlock& block : other.m_blocks) {
        // Brings over the name and index; the data pointer copied with them still belongs to the
        // source and is replaced on the next line.
        ParameterBlock copy = block;
        copy.data = GLSLUniformBlock::FromLayout(block.data->GetLayout(), false);
        copy.data->CopyFrom(*block.data);
        // The new storage has not been uploaded, so the first draw with the copy has to send it.
        copy.changed = true;
        m_blocks.push_back(copy);
    }
    for (const ParameterBlock& block : other.m_objects) {
        ParameterBlock copy = block;
        // Object blocks are made by size, without a layout, so they are duplicated as plain bytes.
        copy.data = GLSLUniformBlock::CreateOwned(block.data->GetSize());
        std::memcpy(copy.data->GetData(), block.data->GetData(), block.data->GetSize());
        copy.changed = true;
        m_objects.push_back(copy);
    }
    // The initialiser list copied bare pointers; each needs a reference here, because the
    // destructor of either proxy releases its own.
    for (TextureSlot& slot : m_slots)
        if (slot.texture)
            slot.texture->AddRef();
}

MaterialProxyDirectX11::~MaterialProxyDirectX11()
{
    // Both lists hold one reference per block and are released the same way.
    for (std::vector<ParameterBlock>* list : {&m_blocks, &m_objects})
        for (ParameterBlock& block : *list)
            if (block.data)
                block.data->Release();
    for (TextureSlot& slot : m_slots)
        if (slot.texture)
            slot.texture->Release();
    if (m_material)
        m_material->Release();
}

MaterialProxy* MaterialProxyDirectX11::Copy() const
{
    return new MaterialProxyDirectX11(*this);
}

// Meant to run once per proxy: blocks are checked by name, but texture slots are appended without
// a check. Null uniforms give no parameter blocks and still succeed.
bool MaterialProxyDirectX11::Initialise(const GLSLUniforms* uniforms)
{
    if (!m_material)
        return false;
    if (uniforms)
        for (uint32_t list = 0; list < uniforms->GetListCount(); ++list)
            for (const GLSLUniforms::BlockEntry& entry : uniforms->GetList(list)) {
                GLSLUniformLayout* layout = entry.GetLayout();
                if (!layout)
                    continue;
                // A block name met again, in the same list or a later one, is skipped, so one
                // block of data serves the name and the first layout found decides.
                bool known = false;
                for (const ParameterBlock& block : m_blocks)
                    known = known || block.name == entry.name;
                if (known)
                    continue;
                ParameterBlock block;
                block.name = entry.name;
                // A negative index does not drop the block: it still takes parameters, but
                // BindForDraw passes over it.
                block.blockIndex = ResolveBlockBinding(entry.name, m_material->GetBlockBindings(), true, nullptr);
                block.data = GLSLUniformBlock::FromLayout(layout, true);
                m_blocks.push_back(block);
            }
    // Slots start without a texture, so until SetTexture fills them a draw uses the placeholder.
    for (const BaseMaterial::Slot& slot : m_material->GetSlots())
        if (slot.kind == BaseMaterial::kSlotTexture)
            m_slots.push_back(TextureSlot{slot.name, slot.index, nullptr});
    return true;
}

bool MaterialProxyDirectX11::SetParameter(const char* name, const MaterialParameter& value)
{
    if (!name)
        return false;
    int32_t type = 0, count = 0;
    if (!ParameterShape(value, &type, &count))
        return false;
    const uint32_t bytes = ParameterValueSize(value);
    // A payload size of 0 means the value sits inside the value field itself, so its address is
    // taken; otherwise the field is a pointer to the data.
    const void* data = ParameterPayloadSize(value) == 0 ? &value.value : value.value;
    if (!data || bytes == 0)
        return false;
    const Zel::PString uniform(name);
    for (ParameterBlock& block : m_blocks) {
        const GLSLUniformLayout* layout = block.data->GetLayout();
        const auto entry = layout ? layout->FindUniform(uniform) : std::nullopt;
        // A block that does not lay the name out, or gives it a negative offset, passes the search
        // on to the next block.
        if (!entry || entry->offset < 0)
            continue;
        // The first block that lays the name out decides: a value of another
        // type, more elements than the entry has, or bytes past the block
        // are refused, never written.
        const uint32_t entryBytes = GLSLUniformTypeSize(entry->type) * uint32_t(std::max(1, entry->count));
        // A 3x3 matrix arrives as 36 packed bytes but spreads out in the block, so the bounds are
        // tested with its size there.
        const uint32_t written = type == kUniformMatrix3 ? GLSLUniformTypeSize(kUniformMatrix3) : bytes;
        // The sum is made in 64 bits, so a large offset cannot wrap round and pass the test.
        if (entry->type != type || count > std::max(1, entry->count) || written > entryBytes ||
            uint64_t(entry->offset) + written > block.data->GetSize() || !block.data->GetData())
            return false;
        uint8_t* at = block.data->GetData() + entry->offset;
        if (type == kUniformMatrix3) {
            // Three packed columns into the block's 16-byte column stride.
            const auto* columns = static_cast<const uint8_t*>(data);
            // Column 1 goes from source byte 12 to block byte 16, column 2 from 24 to 32. The 4
            // bytes after each column keep their value.
            for (int32_t c = 0; c < 3; ++c)
                std::memcpy(at + c * 16, columns + c * 12, 12);
        } else {
            std::memcpy(at, data, bytes);
        }
        // Only the CPU copy has changed so far; BindForDraw sends the block and clears the mark.
        block.changed = true;
        return true;
    }
    return false;
}

bool MaterialProxyDirectX11::SetObject(const char* name, RenderResource* object)
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    // The branches only find the source bytes. A buffer not yet loaded, one without a block or an
    // object of another type leaves them null and is refused below.
    if (auto* uniforms = dynamic_cast<RenderUniformBuffer*>(object)) {
        const std::vector<uint8_t>* held =
            uniforms->GetLoadState() == RenderUniformBuffer::kLoaded ? uniforms->GetBlock() : nullptr;
        if (held) {
            bytes = held->data();
            size = held->size();
        }
    } else if (auto* influences = dynamic_cast<RenderInfluenceBuffer*>(object)) {
        if (GLSLUniformBlock* block = influences->GetBlock()) {
            bytes = block->GetData();
            size = block->GetSize();
        }
    }
    if (!name || !m_material || !bytes || size == 0 || size > kObjectStorageBytes)
        return false;
    const Zel::PString blockName(name);
    // A buffer block the material declares, not one of its parameter blocks.
    for (const ParameterBlock& block : m_blocks)
        if (block.name == blockName)
            return false;
    // Unlike a parameter block, an object block without a binding is refused outright and gets no
    // storage.
    const int32_t binding = ResolveBlockBinding(blockName, m_material->GetBlockBindings(), true, nullptr);
    if (binding < 0)
        return false;
    ParameterBlock* target = nullptr;
    for (ParameterBlock& block : m_objects)
        target = block.name == blockName ? &block : target;
    if (!target) {
        ParameterBlock made;
        made.name = blockName;
        made.blockIndex = binding;
        // As large as any program's block may be, so none is read past.
        made.data = GLSLUniformBlock::CreateOwned(kObjectStorageBytes);
        // The pointer is taken after the insertion, since growing the vector moves its elements.
        // The list entry takes over the reference that CreateOwned gave.
        target = &m_objects.emplace_back(made);
    }
    std::memcpy(target->data->GetData(), bytes, size);
    // Clears what a longer object set earlier under the same name would leave behind.
    std::memset(target->data->GetData() + size, 0, target->data->GetSize() - size);
    target->changed = true;
    return true;
}

bool MaterialProxyDirectX11::SetTexture(const char* name, RenderResource* texture)
{
    // A texture, or a texture buffer given as it is.
    RenderResource* asTexture = dynamic_cast<RenderTexture*>(texture);
    // Anything that is neither a texture nor a texture buffer ends up null here, a null argument
    // included, so this call cannot empty a slot.
    if (!asTexture)
        asTexture = dynamic_cast<RenderTextureBuffer*>(texture);
    if (!name || !asTexture)
        return false;
    const Zel::PString slotName(name);
    for (TextureSlot& slot : m_slots)
        if (slot.name == slotName) {
            // Taken before the old reference is dropped, so setting the same texture again cannot
            // destroy it.
            asTexture->AddRef();
            if (slot.texture)
                slot.texture->Release();
            slot.texture = asTexture;
            return true;
        }
    return false;
}

GLSLProgramDirectX11* MaterialProxyDirectX11::GetShaderFor(const VertexDecl* decl, const DrawMethod& method)
{
    MaterialShaderGroup* group = m_material ? m_material->GetShaderGroup() : nullptr;
    if (!group || !decl)
        return nullptr;
    // Also null when the group's program is not of this back end's type.
    return dynamic_cast<GLSLProgramDirectX11*>(group->GetShaderFor(*decl, method));
}

void MaterialProxyDirectX11::BindForDraw(DeviceContextDirectX11* context, GLSLProgramDirectX11* program,
                                         NodeInstanceRecord*)
{
    // Without this back end's manager the blocks are skipped, but the textures below are still
    // bound.
    auto* buffers = dynamic_cast<RenderBufferManagerDirectX11*>(RenderBufferManager::GetPublished());
    if (!context)
        return;
    for (std::vector<ParameterBlock>* list : {&m_blocks, &m_objects})
        for (ParameterBlock& block : *list) {
            if (!buffers || block.blockIndex < 0)
                continue;
            if (block.changed || !block.data->GetAPIInfo()) {
                // A block that already has a device buffer needs the update flag: without it
                // LoadUniformBlock returns true and sends nothing.
                const bool update = block.data->GetAPIInfo() != nullptr;
                // On failure the block stays marked, so the next draw tries again; it is not bound
                // for this one.
                if (!buffers->LoadUniformBlock(context, kMaterialBlockKind, block.data, block.data->GetData(),
                                               block.data->GetSize(), update, false, nullptr))
                    continue;
                block.changed = false;
            }
            // Unchanged blocks are bound as well, as another draw may have put a different buffer
            // at the index.
            buffers->BindUniformBlockFallback(context, block.data, uint32_t(block.blockIndex));
        }
    for (const TextureSlot& slot : m_slots) {
        if (slot.unit < 0)
            continue;
        const int32_t reg = program ? program->GetTextureRegister(slot.unit) : 0;
        RenderTextureBuffer* buffer = nullptr;
        // Both branches leave one reference in buffer, from the acquire or from AddRef, and the
        // release at the end of the loop balances it.
        if (auto* texture = dynamic_cast<RenderTexture*>(slot.texture))
            buffer = texture->AcquireTextureBuffer();
        else if ((buffer = dynamic_cast<RenderTextureBuffer*>(slot.texture)))
            buffer->AddRef();
        auto* own = dynamic_cast<RenderTextureBufferDirectX11*>(buffer);
        // Missing, failed or still loading: the server's loud placeholder.
        auto* placeholder = dynamic_cast<RenderTextureBufferDirectX11*>(SharedTextureManager::SlotPlaceholder());
        // Load status 1 is required of both. If neither can be bound, the slot's own buffer clears
        // the register; with no buffer at all the register is left as it is.
        if (own && own->GetLoadStatus() == 1)
            own->BindTexture(reg);
        else if (placeholder && placeholder->GetLoadStatus() == 1)
            placeholder->BindTexture(reg);
        else if (own)
            own->UnbindTexture(reg);
        if (buffer)
            buffer->Release();
    }
}

MaterialProxyMakersDirectX11::MaterialProxyMakersDirectX11(RenderMaterialManager* materials)
{
    if (!materials)
        return;
    std::vector<Zel::PString> names;
    materials->EnumerateMaterials(names);
    for (const Zel::PString& name : names) {
        BaseMaterial* material = materials->FindMaterial(name);
        if (!material || !material->GetShaderGroup())
            continue;
        // The maker captures the bare material pointer, so the material has to outlive the
        // registration. Its body runs when a proxy is asked for, not here, so registering compiles
        // nothing.
        m_tokens.push_back(MaterialTypeRegistry::Get().Register(
            name.TextOrEmpty(), [material](const RenderIface::RenderMaterialDescriptor&) -> MaterialProxy* {
                GLSLProgram* first = RenderMaterialManager::FirstProgram(*material);
                if (!first) {
                    Zel::LogWarning("MaterialProxyMakersDirectX11> '%s' has no program to describe its blocks",
                                    material->GetName().TextOrEmpty());
                    return nullptr;
                }
                // A material's block list is fixed once a proxy of it exists.
                material->GetShaderGroup()->GetUniformGroup().SetAssigned();
                auto* proxy = new MaterialProxyDirectX11(material);
                if (!proxy->Initialise(first->GetUniforms())) {
                    // Drops the creating reference, which destroys the half-made proxy along with
                    // the material reference it took.
                    proxy->Release();
                    return nullptr;
                }
                return proxy;
            }));
    }
}

MaterialProxyMakersDirectX11::~MaterialProxyMakersDirectX11()
{
    // Takes back every maker registered by the constructor; the class cannot be copied, so no
    // token is given back twice.
    for (uint64_t token : m_tokens)
        MaterialTypeRegistry::Get().Unregister(token);
}

} // namespace E2
