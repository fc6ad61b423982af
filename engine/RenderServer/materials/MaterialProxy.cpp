/*
 * Holds what one material instance feeds its program: parameter blocks, textures, buffer objects
 * and a blend override. Initialise lays out blocks and slots from the shader group's uniforms;
 * SetParameter, SetTexture and SetObject then fill them by name, and UploadChangedBlocks and
 * BindMaterialInputs pass them on for drawing. Blocks, slot names and the instance name sit in a
 * counted ImmutableData that shared clones have in common, while textures, objects and overrides
 * belong to the single proxy. A parameter set through one shared clone therefore shows in the
 * others, and CloneDeep is the way to part them.
 */
#include "materials/MaterialProxy.h"

#include "buffers/RenderBufferManager.h"
#include "buffers/RenderInfluenceBuffer.h"
#include "frame/DrawUpdateQueue.h"
#include "interface/RenderInterfaceValues.h"
#include "materials/BaseMaterial.h"
#include "materials/MaterialShaderGroup.h"
#include "resources/RenderUniformBuffer.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"
#include "uniforms/GLSLUniformBlock.h"
#include "uniforms/GLSLUniformLayout.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

#include <algorithm>
#include <cstring>

namespace E2 {

MaterialProxy::ImmutableData::ImmutableData(BaseMaterial* owner) : material(owner)
{
    if (material)
        material->AddRef();
}

// Gives back the material reference taken in the constructor and the one each record owns on its
// block. It runs when the last proxy sharing this data lets go.
MaterialProxy::ImmutableData::~ImmutableData()
{
    for (BlockRecord& record : parameterBlocks)
        if (record.data)
            record.data->Release();
    if (material)
        material->Release();
}

MaterialProxy::MaterialProxy(BaseMaterial* material)
    : m_materialMask(material ? material->GetTypeFlags() : 0),
      m_blendGroup(material ? material->GetDefaultBlendGroup() : kNoBlend), m_immutable(new ImmutableData(material))
{
}

// Adds a reference of its own, so the caller keeps the one it had. The blend group starts from the
// material's default, not from the proxy being cloned.
MaterialProxy::MaterialProxy(ImmutableData* shared)
    : m_materialMask(shared && shared->material ? shared->material->GetTypeFlags() : 0),
      m_blendGroup(shared && shared->material ? shared->material->GetDefaultBlendGroup() : kNoBlend),
      m_immutable(shared)
{
    if (m_immutable)
        m_immutable->AddRef();
}

// Textures, objects and the override are this proxy's own references. The parameter blocks go only
// if no other proxy still shares m_immutable.
MaterialProxy::~MaterialProxy()
{
    for (BoundObject& bound : m_objects)
        if (bound.object)
            bound.object->Release();
    for (RenderResource* texture : m_textures)
        if (texture)
            texture->Release();
    if (m_blendOverride)
        m_blendOverride->Release();
    if (m_immutable)
        m_immutable->Release();
}

BaseMaterial* MaterialProxy::GetMaterial() const
{
    return m_immutable ? m_immutable->material : nullptr;
}

MaterialProxy* MaterialProxy::Copy() const
{
    // CloneDeep returns null for a proxy without a material, and so does Copy here. The null name
    // keeps the present instance name.
    if (m_immutable)
        return CloneDeep(nullptr);
    return new MaterialProxy(*this);
}

bool MaterialProxy::Initialise(const RenderIface::RenderMaterialDescriptor& descriptor)
{
    BaseMaterial* material = GetMaterial();
    MaterialShaderGroup* shaders = material ? material->GetShaderGroup() : nullptr;
    if (!shaders)
        return false;
    // The lambda refers to the local material pointer, so it may only run while this call lasts.
    shaders->AssignUniformGroup([&](const GLSLUniformGroup& group) { LayOut(*material, group); });
    m_immutable->instanceName = descriptor.GetInstanceName();
    return true;
}

// Starts from nothing: earlier parameter values, textures and objects are released, so inputs have
// to be set after this. It rewrites the shared data but resizes only this proxy's m_textures, so
// loops over the slots elsewhere must check both sizes.
void MaterialProxy::LayOut(const BaseMaterial& material, const GLSLUniformGroup& group)
{
    ImmutableData& data = *m_immutable;
    for (BlockRecord& record : data.parameterBlocks)
        if (record.data)
            record.data->Release();
    data.parameterBlocks.clear();
    data.textureSlots.clear();
    for (RenderResource* texture : m_textures)
        if (texture)
            texture->Release();
    m_textures.clear();
    m_hasRenderTextures = false;
    for (const BaseMaterial::Slot& slot : material.GetSlots()) {
        if (slot.kind == BaseMaterial::kSlotTexture) {
            data.textureSlots.push_back(TextureSlot{slot.name, slot.index});
            continue;
        }
        if (slot.kind != BaseMaterial::kSlotUniform)
            continue;
        const GLSLUniformGroup::LayoutBlock* layoutBlock = group.FindLayoutBlockWithUniform(slot.name);
        const int32_t offset =
            layoutBlock && layoutBlock->layout ? layoutBlock->layout->GetUniformOffset(slot.name) : -1;
        // A uniform found in no layout block of the group gets no entry, and SetParameter later
        // returns false for its name.
        if (offset < 0)
            continue;
        // Uniforms of one layout block share one record. If "compassSize" and "compassColor" lie
        // in the same block, the first creates the record and the second only adds its offset.
        auto record = std::find_if(data.parameterBlocks.begin(), data.parameterBlocks.end(),
                                   [&](const BlockRecord& r) { return r.layoutBlock == layoutBlock; });
        if (record != data.parameterBlocks.end()) {
            record->offsets.push_back(BlockOffset{slot.name, offset});
            continue;
        }
        BlockRecord added;
        added.layoutBlock = layoutBlock;
        added.data = GLSLUniformBlock::FromLayout(layoutBlock->layout, true);
        added.offsets.push_back(BlockOffset{slot.name, offset});
        // Marked changed so that the block's first contents reach the device even if no parameter
        // is ever set.
        added.changed = true;
        data.parameterBlocks.push_back(std::move(added));
    }
    // One empty entry per slot, so that index i means the same slot in textureSlots and in
    // m_textures.
    m_textures.assign(data.textureSlots.size(), nullptr);
    for (BoundObject& bound : m_objects)
        if (bound.object)
            bound.object->Release();
    m_objects.clear();
    // These entries, like the layoutBlock of each record, point into the group instead of copying
    // it, so the group must outlive their use.
    for (const GLSLUniformGroup::BufferBlock& block : group.GetBufferBlocks())
        m_objects.push_back(BoundObject{&block, nullptr});
}

// Pointers are copied first and then given a reference each, because both proxies will release
// them. The clone must be fresh: textures and objects it already held would be overwritten without
// a release.
void MaterialProxy::CopyInputsTo(MaterialProxy& clone) const
{
    clone.m_textures = m_textures;
    for (RenderResource* texture : clone.m_textures)
        if (texture)
            texture->AddRef();
    clone.m_hasRenderTextures = m_hasRenderTextures;
    clone.m_objects = m_objects;
    for (BoundObject& bound : clone.m_objects)
        if (bound.object)
            bound.object->AddRef();
    clone.SetBlendOverride(m_blendOverride);
    clone.m_override = m_override;
    clone.m_hasOverride = m_hasOverride;
}

MaterialProxy* MaterialProxy::CloneShared() const
{
    if (!GetMaterial())
        return nullptr;
    MaterialProxy* clone = CreateShared(m_immutable);
    if (clone)
        CopyInputsTo(*clone);
    return clone;
}

MaterialProxy* MaterialProxy::CloneDeep(const char* instanceName) const
{
    if (!GetMaterial())
        return nullptr;
    auto* data = new ImmutableData(m_immutable->material);
    for (const BlockRecord& source : m_immutable->parameterBlocks) {
        BlockRecord record;
        record.layoutBlock = source.layoutBlock;
        record.offsets = source.offsets;
        // The new block's bytes have not been sent anywhere, whatever the state of the source's
        // flag.
        record.changed = true;
        record.data = GLSLUniformBlock::FromLayout(source.layoutBlock ? source.layoutBlock->layout : nullptr, false);
        if (source.data)
            record.data->CopyFrom(*source.data);
        data->parameterBlocks.push_back(std::move(record));
    }
    data->textureSlots = m_immutable->textureSlots;
    // A null or empty name keeps the source's instance name.
    data->instanceName = instanceName && *instanceName ? Zel::PString(instanceName) : m_immutable->instanceName;
    MaterialProxy* clone = CreateShared(data);
    // The clone took its own reference in the constructor, so the creating one is dropped here;
    // without a clone this frees the data.
    data->Release();
    if (clone)
        CopyInputsTo(*clone);
    return clone;
}

// Translates an interface type into a uniform type and an element count. Type 8 with count 3 gives
// kUniformFloat4 and 3; type 4 gives kUniformFloat4 and 1, whatever its count says. On false the
// outputs are left untouched.
bool MaterialProxy::ParameterShape(const MaterialParameter& value, int32_t* type, int32_t* count)
{
    // 0 f32, 1 i32, 2 and 6 two f32, 3 three, 4 and 7 four, 5 and 8 arrays
    // of four, 9 a 3 x 3 matrix, 10 a 4 x 4 one, 11 an array of those.
    static constexpr int32_t kTypes[12] = {kUniformFloat1, kUniformInt1,    kUniformFloat2,  kUniformFloat3,
                                           kUniformFloat4, kUniformFloat4,  kUniformFloat2,  kUniformFloat4,
                                           kUniformFloat4, kUniformMatrix3, kUniformMatrix4, kUniformMatrix4};
    if (value.type < 0 || value.type > 11)
        return false;
    const bool array = value.type == 5 || value.type == 8 || value.type == 11;
    if (array && value.count <= 0)
        return false;
    *type = kTypes[value.type];
    *count = array ? value.count : 1;
    return true;
}

bool MaterialProxy::SetParameter(const char* name, const MaterialParameter& value)
{
    if (!m_immutable || !name)
        return false;
    int32_t type = 0, count = 0;
    if (!ParameterShape(value, &type, &count))
        return false;
    const uint32_t bytes = ParameterValueSize(value);
    // With no payload size the value lies in the field itself, so the field's address is the
    // source; otherwise the field is a pointer to the data.
    const void* source = ParameterPayloadSize(value) == 0 ? static_cast<const void*>(&value.value) : value.value;
    if (!source || bytes == 0)
        return false;
    const Zel::PString uniform(name);
    for (BlockRecord& record : m_immutable->parameterBlocks) {
        for (const BlockOffset& at : record.offsets) {
            if (at.name != uniform || at.offset < 0)
                continue;
            // The first entry of the name decides. A value of another type,
            // more elements than the entry has, or bytes past the entry or the
            // block are refused, never written.
            const GLSLUniformLayout* layout = record.data ? record.data->GetLayout() : nullptr;
            const auto entry = layout ? layout->FindUniform(uniform) : std::nullopt;
            // A 3 x 3 matrix arrives as 36 packed bytes but is spread over wider columns in the
            // block, so its room is checked by the uniform type's size and not by the source's.
            const uint32_t written = type == kUniformMatrix3 ? GLSLUniformTypeSize(kUniformMatrix3) : bytes;
            // For a kUniformFloat4 entry of 4 elements, type 8 with a count of 1 to 4 passes and 5
            // is refused; with fewer than 4 the remaining elements keep their old values. An entry
            // count below one is taken as one. The end of the write is summed in 64 bits so that
            // it cannot wrap round.
            if (!entry || entry->type != type || entry->offset != at.offset || count > std::max(1, entry->count) ||
                written > GLSLUniformTypeSize(entry->type) * uint32_t(std::max(1, entry->count)) ||
                uint64_t(at.offset) + written > record.data->GetSize() || !record.data->GetData())
                return false;
            uint8_t* target = record.data->GetData() + at.offset;
            if (type == kUniformMatrix3) {
                // Three packed columns into the block's 16-byte column stride.
                const auto* columns = static_cast<const uint8_t*>(source);
                // Column 1 goes from source byte 12 to block byte 16, column 2 from 24 to 32. The
                // 4 bytes between columns are not written.
                for (int32_t c = 0; c < 3; ++c)
                    std::memcpy(target + c * 16, columns + c * 12, 12);
            } else {
                std::memcpy(target, source, bytes);
            }
            // Nothing is sent from here. The flag makes UploadChangedBlocks, or failing that the
            // next bind, send the whole block.
            record.changed = true;
            return true;
        }
    }
    return false;
}

bool MaterialProxy::IsRenderTexture(RenderResource* texture)
{
    if (auto* buffer = dynamic_cast<RenderTextureBuffer*>(texture))
        return buffer->GetRenderTarget() != nullptr;
    if (auto* asTexture = dynamic_cast<RenderTexture*>(texture)) {
        // The acquired buffer carries a reference, so the answer is worked out before it is
        // released.
        RenderTextureBuffer* buffer = asTexture->AcquireTextureBuffer();
        const bool rendered = buffer && buffer->GetRenderTarget() != nullptr;
        if (buffer)
            buffer->Release();
        return rendered;
    }
    return false;
}

bool MaterialProxy::SetTexture(const char* name, RenderResource* texture)
{
    // A null texture is refused, so a slot can be replaced through this method but not emptied.
    if (!m_immutable || !name || !texture || m_immutable->textureSlots.empty())
        return false;
    if (!dynamic_cast<RenderTexture*>(texture) && !dynamic_cast<RenderTextureBuffer*>(texture))
        return false;
    const Zel::PString slotName(name);
    for (size_t i = 0; i < m_immutable->textureSlots.size() && i < m_textures.size(); ++i) {
        if (m_immutable->textureSlots[i].name != slotName)
            continue;
        // Referenced before the previous one is released, so that setting the same texture again
        // cannot destroy it in between.
        texture->AddRef();
        RenderResource* previous = m_textures[i];
        m_textures[i] = texture;
        // A render texture settles the flag at once. Otherwise a rescan is needed only when a
        // render texture was just replaced, as another slot may still hold one; m_textures[i]
        // already holds the new texture by then.
        if (IsRenderTexture(texture)) {
            m_hasRenderTextures = true;
        } else if (previous && IsRenderTexture(previous)) {
            m_hasRenderTextures = false;
            for (RenderResource* held : m_textures)
                m_hasRenderTextures = m_hasRenderTextures || (held && IsRenderTexture(held));
        }
        if (previous)
            previous->Release();
        return true;
    }
    return false;
}

namespace materialproxy {

// A loaded uniform buffer's bytes as a block of their own (one reference),
// whose device storage the first draw that binds it makes; null when the
// buffer holds none.
GLSLUniformBlock* CopyUniformBuffer(const RenderUniformBuffer& buffer)
{
    const std::vector<uint8_t>* bytes =
        buffer.GetLoadState() == RenderUniformBuffer::kLoaded ? buffer.GetBlock() : nullptr;
    // With this upper limit, the std::max in BindMaterialInputs comes out at kObjectStorageBytes
    // for these copies.
    if (!bytes || bytes->empty() || bytes->size() > MaterialProxy::kObjectStorageBytes)
        return nullptr;
    GLSLUniformBlock* block = GLSLUniformBlock::CreateOwned(uint32_t(bytes->size()));
    std::memcpy(block->GetData(), bytes->data(), bytes->size());
    return block;
}

} // namespace materialproxy

bool MaterialProxy::SetObject(const char* name, RenderResource* object)
{
    GLSLUniformBlock* block = nullptr;
    // Either branch leaves block with one reference that this method owns: it moves into the
    // matching entry or is released at the end. An influence buffer's block is shared, so its
    // later contents are seen; a uniform buffer is copied, so later changes need another
    // SetObject.
    if (auto* influences = dynamic_cast<RenderInfluenceBuffer*>(object)) {
        if ((block = influences->GetBlock()))
            block->AddRef();
    } else if (auto* uniforms = dynamic_cast<RenderUniformBuffer*>(object)) {
        block = materialproxy::CopyUniformBuffer(*uniforms);
    }
    if (!block)
        return false;
    const Zel::PString blockName(name ? name : "");
    for (BoundObject& bound : m_objects) {
        if (!m_immutable || !name || !bound.bufferBlock || bound.bufferBlock->name != blockName)
            continue;
        // block already has its own reference, so setting the same block twice does not free it
        // here.
        if (bound.object)
            bound.object->Release();
        bound.object = block;
        return true;
    }
    block->Release();
    return false;
}

void MaterialProxy::SetBlendOverride(RenderIface::BlendOverride* blendOverride)
{
    // The new override is referenced before the old one is released, so passing the current one
    // again is harmless. Null clears the override.
    if (blendOverride)
        blendOverride->AddRef();
    if (m_blendOverride)
        m_blendOverride->Release();
    m_blendOverride = blendOverride;
}

int32_t MaterialProxy::GetBlendGroup() const
{
    // An override with blendGroup 0 leaves the group alone, and the proxy's own applies.
    if (m_blendOverride && m_blendOverride->blendGroup != 0)
        return m_blendOverride->blendGroup;
    return m_blendGroup;
}

// Queues each changed block and returns how many were taken. The records are shared, so once one
// proxy has queued a block, its shared clones find it unchanged and do not queue it again.
int32_t MaterialProxy::UploadChangedBlocks(DrawUpdateQueue& queue)
{
    int32_t queued = 0;
    if (!m_immutable)
        return 0;
    for (BlockRecord& record : m_immutable->parameterBlocks) {
        if (!record.changed || !record.data || !record.data->GetData())
            continue;
        DrawUpdateQueue::Header header;
        header.length = record.data->GetSize();
        header.target = record.data;
        header.usage = DrawUpdateQueue::kUsageMaterial;
        // A block the queue cannot carry stays changed for the draw's bind.
        if (queue.AddRecord(header, record.data->GetData())) {
            record.changed = false;
            ++queued;
        }
    }
    return queued;
}

void MaterialProxy::BindMaterialInputs(RenderContext* context, std::span<const GeometryBlock> geometry)
{
    if (!m_immutable || !context)
        return;
    RenderBufferManager* buffers = RenderBufferManager::GetPublished();
    for (BlockRecord& record : m_immutable->parameterBlocks) {
        if (!buffers || !record.layoutBlock || record.layoutBlock->binding < 0 || !record.data)
            continue;
        // Reached by blocks the queue did not take and by those that have no device storage yet.
        if (record.changed || !record.data->GetAPIInfo()) {
            const uint32_t size = record.data->GetSize();
            // On failure the block is not bound and its changed flag stays as it was, so a changed
            // block is tried again at the next bind.
            if (!buffers->CreateUniformData(context, DrawUpdateQueue::kUsageMaterial, record.data,
                                            record.data->GetData(), size, size, true, false))
                continue;
            record.changed = false;
        }
        buffers->BindUniformBlock(context, record.data, uint32_t(record.layoutBlock->binding));
    }
    for (size_t i = 0; i < m_immutable->textureSlots.size(); ++i) {
        const int32_t unit = m_immutable->textureSlots[i].reg;
        // An empty slot is still passed on, as null, so BindSlotTexture hears of each slot with a
        // valid unit.
        if (unit >= 0)
            BindSlotTexture(context, unit, i < m_textures.size() ? m_textures[i] : nullptr);
    }
    for (const BoundObject& bound : m_objects) {
        if (!buffers || !bound.bufferBlock || bound.bufferBlock->binding < 0)
            continue;
        GLSLUniformBlock* block = bound.object;
        // An object set on the material wins; only without one does the first geometry block of
        // the same name take its place.
        for (size_t i = 0; !block && i < geometry.size(); ++i)
            if (geometry[i].name == bound.bufferBlock->name)
                block = geometry[i].block;
        // A uniform buffer's copy gets its storage here, as large as any
        // program's block may be, so a short buffer is never read past.
        if (block && block == bound.object && !block->GetAPIInfo() && block->OwnsData() &&
            !buffers->CreateUniformData(context, RenderBufferManager::kKindUniformBuffer, block, block->GetData(),
                                        std::max(block->GetSize(), kObjectStorageBytes), block->GetSize(), true, true))
            block = nullptr;
        // Null here means that neither source had a block or that making its storage failed;
        // nothing is bound then.
        if (block)
            buffers->BindUniformBlock(context, block, uint32_t(bound.bufferBlock->binding));
    }
}

GLSLProgram* MaterialProxy::GetProgramFor(const VertexDecl& decl, const DrawMethod& method) const
{
    BaseMaterial* material = GetMaterial();
    MaterialShaderGroup* group = material ? material->GetShaderGroup() : nullptr;
    return group ? group->GetShaderFor(decl, method) : nullptr;
}

// The texture is returned without an added reference, so it is only sure to last while the slot
// holds it. Null stands for an unknown name as well as for an empty slot.
RenderResource* MaterialProxy::FindTexture(const Zel::PString& slotName) const
{
    if (!m_immutable)
        return nullptr;
    for (size_t i = 0; i < m_immutable->textureSlots.size() && i < m_textures.size(); ++i)
        if (m_immutable->textureSlots[i].name == slotName)
            return m_textures[i];
    return nullptr;
}

int32_t MaterialProxy::CollectRenderTextureViews(const std::function<void(RenderView*)>& collector) const
{
    RenderViewManager* manager = RenderViewManager::GetPublished();
    // This test comes before CopyViews, so an early return leaves no view references to give back.
    if (!m_hasRenderTextures || !manager || !collector)
        return 0;
    // A counted copy: views may leave the list while the collector runs.
    std::vector<RenderView*> views = manager->CopyViews();
    int32_t handed = 0;
    for (RenderResource* held : m_textures) {
        RenderTextureBuffer* buffer = nullptr;
        // After either branch, buffer is null or carries one reference, so the single Release
        // below serves both.
        if (auto* texture = dynamic_cast<RenderTexture*>(held))
            buffer = texture->AcquireTextureBuffer();
        else if ((buffer = dynamic_cast<RenderTextureBuffer*>(held)))
            buffer->AddRef();
        if (buffer && buffer->GetRenderTarget()) {
            for (RenderView* view : views) {
                // A view's own target takes precedence; the main target is looked at only when it
                // has none.
                RenderTargetFrame* frame = view->GetOwnTarget() ? view->GetOwnTarget() : view->GetMainTarget();
                if (frame && frame->UsesTarget(buffer)) {
                    collector(view);
                    ++handed;
                    // Each texture hands over at most one view, the first that uses its buffer.
                    // Two slots holding the same render texture hand over the same view twice and
                    // count as 2.
                    break;
                }
            }
        }
        if (buffer)
            buffer->Release();
    }
    // Gives back the references that came with the copied list, including those of views the
    // collector never saw.
    for (RenderView* view : views)
        view->Release();
    return handed;
}

bool MaterialProxy::HasRenderTextures() const
{
    return m_hasRenderTextures;
}

void MaterialProxy::ReportScreenSize(float pixels)
{
    for (RenderResource* held : m_textures)
        if (auto* texture = dynamic_cast<RenderTexture*>(held))
            if (texture->HasLevels())
                texture->RequestSize(pixels);
}

} // namespace E2
