/*
 * Holds an effect's adjustable state and draws it as one full pass. The front object creates an
 * instance from the definition on first use and sends every setter through a copy-on-write step.
 * Once a chain has been given the instance, the next change goes to a clone and the chain keeps
 * the state it was compiled with. At draw time the instance combines its own blocks with the
 * textures found through the chain's routing, draws a quad and unbinds the textures again.
 */
#include "postprocess/PostProcEffect.h"

#include "frame/RenderCompositor.h"
#include "postprocess/PostProcCompiledChain.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderTarget.h"

#include <atomic>
#include <cstring>

namespace E2 {

namespace {

// One value shared by all instances. It is read at draw time, so a change also reaches instances
// already held by a chain; being atomic, it can be set from another thread.
std::atomic<float> g_blitValue{0.0f};

void Swap(RenderResource*& slot, RenderResource* value)
{
    // The new reference is taken before the old one is dropped, so setting the same resource again
    // cannot destroy it in between.
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

bool HasLevels(OffscreenRenderTarget* texture)
{
    // A texture of another type counts as having no levels. The answer selects the sampler variant
    // in Render.
    auto* buffer = dynamic_cast<RenderTextureBuffer*>(texture);
    return buffer && buffer->GetSuppliedLevels() > 1;
}

} // namespace

// --- PostProcEffectProxy ---

PostProcEffectProxy::PostProcEffectProxy(const PostProcDefn* definition) : m_definition(definition)
{
    for (const PostProcDefn::UniformEntry& entry : definition->GetUniforms())
        m_uniforms.push_back({entry.kind, entry.block, entry.standardIndex, nullptr});
    // Source starts out equal to the input's own name, so an input that was never redirected is
    // matched by that name. Outputs start the same way.
    for (const PostProcDefn::Input& input : definition->GetInputs())
        m_inputs.push_back({input.name, input.name, nullptr, input.filter});
    for (const PostProcDefn::Output& output : definition->GetOutputs())
        m_outputs.push_back({output.name, output.name, output.textureType, output.resolution});
}

// The reference count is started afresh instead of copied, since the clone has its own holders.
PostProcEffectProxy::PostProcEffectProxy(const PostProcEffectProxy& other)
    : Zel::ReferenceCount(), m_definition(other.m_definition), m_width(other.m_width), m_height(other.m_height),
      m_uniforms(other.m_uniforms), m_inputs(other.m_inputs), m_outputs(other.m_outputs), m_defines(other.m_defines)
{
    std::memcpy(m_quadMin, other.m_quadMin, sizeof m_quadMin);
    std::memcpy(m_quadMax, other.m_quadMax, sizeof m_quadMax);
    std::memcpy(m_colourScale, other.m_colourScale, sizeof m_colourScale);
    // The slot vectors were copied with bare pointers, so the clone takes a reference for each
    // resource its destructor will release.
    for (UniformSlot& u : m_uniforms)
        if (u.data)
            u.data->AddRef();
    for (InputSlot& in : m_inputs)
        if (in.texture)
            in.texture->AddRef();
}

PostProcEffectProxy::~PostProcEffectProxy()
{
    for (UniformSlot& u : m_uniforms)
        if (u.data)
            u.data->Release();
    for (InputSlot& in : m_inputs)
        if (in.texture)
            in.texture->Release();
}

PostProcEffectProxy* PostProcEffectProxy::Clone() const
{
    return new PostProcEffectProxy(*this);
}

void PostProcEffectProxy::SetBlitValue(float value)
{
    g_blitValue.store(value);
}

void PostProcEffectProxy::SetInputSource(const Zel::PString& input, const Zel::PString& source, bool useDefault,
                                         int32_t filter)
{
    for (InputSlot& slot : m_inputs) {
        if (slot.input != input)
            continue;
        slot.source = source;
        if (!useDefault)
            slot.filter = filter;
        else
            m_definition->FindInputFilter(input, slot.filter);
    }
}

void PostProcEffectProxy::SetOutputTarget(const Zel::PString& output, const Zel::PString& target)
{
    for (OutputSlot& slot : m_outputs) {
        if (slot.output == output) {
            // This is the name later passes look up. Compiled passes have copied it already, so a
            // rename affects chains compiled afterwards.
            slot.target = target;
            return;
        }
    }
}

void PostProcEffectProxy::SetInputTexture(const Zel::PString& source, RenderResource* texture)
{
    // Null is ignored rather than clearing the slot, so a texture once set can be replaced but not
    // removed here.
    if (!texture)
        return;
    for (InputSlot& slot : m_inputs) {
        // Matches the current source, not the declared input. After input A is redirected to B,
        // its texture must be set under B.
        if (slot.source == source) {
            Swap(slot.texture, texture);
            return;
        }
    }
}

void PostProcEffectProxy::SetBlockBuffer(const Zel::PString& block, RenderResource* buffer)
{
    if (!buffer)
        return;
    for (UniformSlot& slot : m_uniforms) {
        // Standard blocks are filled by ApplyUniformBlocks, so only user blocks accept a buffer.
        if (slot.kind == 1 && slot.block.name == block) {
            Swap(slot.data, buffer);
            return;
        }
    }
}

void PostProcEffectProxy::SetSize(int32_t width, int32_t height)
{
    // A value below 1 on either axis stands for the view's size, resolved when the chain allocates
    // targets.
    m_width = width;
    m_height = height;
}

void PostProcEffectProxy::SetDefines(PostProcDefn::UserDefines defines)
{
    m_defines = std::move(defines);
}

void PostProcEffectProxy::ApplyUniformBlocks(RenderContext* context, PostProcProgram* program)
{
    if (!program)
        return;
    for (const UniformSlot& slot : m_uniforms) {
        if (slot.kind == 1) {
            // A user block without a buffer is skipped, leaving that binding as it was.
            if (slot.data)
                program->BindBlock(context, slot.block.binding, slot.data);
            continue;
        }
        if (slot.kind != 0)
            continue;
        switch (slot.standardIndex) {
        case PostProcDefn::kQuadBlitVS: {
            // Maps the quad from the 0 to 1 range to clip space's -1 to 1: 0.25 becomes -0.5, and
            // 1 stays 1.
            const float rect[4] = {m_quadMin[0] * 2 - 1, m_quadMin[1] * 2 - 1, m_quadMax[0] * 2 - 1,
                                   m_quadMax[1] * 2 - 1};
            program->UploadStandardBlock(context, Zel::PString("SizeData"), rect, sizeof rect);
            break;
        }
        case PostProcDefn::kStdBlitFS: {
            // Bytes 0 to 15 are the colour scale and 16 to 19 the blit value; the last 8 stay zero
            // because the array is cleared first.
            uint8_t bytes[28] = {};
            std::memcpy(bytes, m_colourScale, 16);
            const float value = g_blitValue.load();
            std::memcpy(bytes + 16, &value, 4);
            program->UploadStandardBlock(context, Zel::PString("BlitData"), bytes, sizeof bytes);
            break;
        }
        case PostProcDefn::kViewParametersFS:
            program->BindViewParameters(context);
            break;
        default:
            break;
        }
    }
}

bool PostProcEffectProxy::Render(RenderContext* context, RenderCompositor* compositor, const PostProcPass& pass,
                                 const PostProcRouting& routing, PostProcProgram* program)
{
    // No program (not even the error effect's): the pass draws nothing.
    if (!program)
        return true;
    // Looks up the binding by the number Link stored; an input that was never linked has -1 and
    // yields null.
    auto bindingOf = [&](size_t k) -> const PostProcRouting::Binding* {
        const int32_t b = pass.inputs[k].binding;
        return b >= 0 && size_t(b) < routing.bindings.size() ? &routing.bindings[size_t(b)] : nullptr;
    };
    struct Bound
    {
        int32_t unit;
        RenderTextureSampler* sampler;
    };
    // Remembers the unit and sampler of each texture really bound, so the unbinding below matches
    // and skipped inputs are not touched.
    std::vector<Bound> bound;
    for (size_t k = 0; k < pass.inputs.size(); ++k) {
        const PostProcRouting::Binding* binding = bindingOf(k);
        // The unit is found by the input's position, which works because a pass lists its inputs
        // in the definition's order.
        const int32_t unit = program->GetTextureUnit(int32_t(k));
        if (!binding || !binding->texture || unit < 0)
            continue;
        RenderTextureSampler* sampler = nullptr;
        // Filter 0 binds with a null sampler. Any other filter needs the compositor, so without
        // one the input is skipped.
        if (binding->filter != 0) {
            sampler = compositor ? compositor->GetSampler(binding->filter, HasLevels(binding->texture)) : nullptr;
            if (!sampler)
                continue; // no sampler of that filter: left unbound
        }
        program->BindTexture(context, unit, binding->texture, sampler);
        bound.push_back({unit, sampler});
    }
    ApplyUniformBlocks(context, program);
    program->Use(context, m_definition->GetVertexDeclName());
    program->DrawQuadStrip(context);
    // Unbinding waits until after the draw and keeps this pass's textures and samplers from
    // carrying over into the next.
    for (const Bound& b : bound)
        program->UnbindTexture(context, b.unit, b.sampler);
    return true;
}

// --- PostProcEffect ---

PostProcEffect::PostProcEffect(PostProcDefn* definition) : m_definition(definition) {}

PostProcEffect::~PostProcEffect()
{
    PrepareForDelete();
}

bool PostProcEffect::PrepareForDelete()
{
    // Clearing the pointer makes a second call harmless, such as the destructor's after an
    // explicit one. A chain holding the instance keeps it alive.
    if (m_instance) {
        m_instance->Release();
        m_instance = nullptr;
    }
    return true;
}

void PostProcEffect::EnsureInstance()
{
    // The instance can still be null afterwards, without a definition or when its factory is
    // missing, so callers must check.
    if (!m_instance && m_definition)
        m_instance = m_definition->CreateInstance();
}

PostProcEffectProxy* PostProcEffect::GetInstanceForChain()
{
    EnsureInstance();
    // From here the instance counts as shared, and the next setter clones it. The returned pointer
    // carries no extra reference; a pass takes its own.
    m_owned = 0;
    return m_instance;
}

// Example: SetSize creates an instance and marks it owned. Handing it to a chain clears the mark.
// The next SetSize edits a clone while the chain still sees the old size, and further setters
// reuse that clone until it is handed out again.
PostProcEffectProxy* PostProcEffect::Writable()
{
    if (!m_instance) {
        EnsureInstance();
    } else if (!m_owned) {
        // The clone is made before the release, which may destroy the source if nobody else holds
        // it.
        PostProcEffectProxy* copy = m_instance->Clone();
        m_instance->Release();
        m_instance = copy;
    }
    m_owned = 1;
    return m_instance;
}

void PostProcEffect::SetInputSource(const Zel::PString& input, const Zel::PString& source, bool useDefault,
                                    int32_t filter)
{
    // As in the other setters here, a null result means no instance could be made, and the change
    // is dropped.
    if (PostProcEffectProxy* p = Writable())
        p->SetInputSource(input, source, useDefault, filter);
}

void PostProcEffect::SetOutputTarget(const Zel::PString& output, const Zel::PString& target)
{
    if (PostProcEffectProxy* p = Writable())
        p->SetOutputTarget(output, target);
}

void PostProcEffect::SetInputTexture(const Zel::PString& source, RenderResource* texture)
{
    if (PostProcEffectProxy* p = Writable())
        p->SetInputTexture(source, texture);
}

void PostProcEffect::SetBlockBuffer(const Zel::PString& block, RenderResource* buffer)
{
    if (PostProcEffectProxy* p = Writable())
        p->SetBlockBuffer(block, buffer);
}

void PostProcEffect::SetSize(int32_t width, int32_t height)
{
    if (PostProcEffectProxy* p = Writable())
        p->SetSize(width, height);
}

void PostProcEffect::SetDefines(PostProcDefn::UserDefines defines)
{
    // The new defines replace the whole set, unlike the slot setters, which change matching
    // entries.
    if (PostProcEffectProxy* p = Writable())
        p->SetDefines(std::move(defines));
}

} // namespace E2
