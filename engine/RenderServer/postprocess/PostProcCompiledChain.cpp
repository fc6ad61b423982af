/*
 * Turns an ordered list of effect passes into a routing table and feeds that table to the draws.
 * Passes are added first, then linked: linking numbers the outputs and inputs across the chain and
 * matches them by name. After that come the binding of the view's textures, the acquiring of
 * intermediate targets and the drawing of passes by index. These later steps share the routing
 * object and do nothing until it exists. Passes, bindings and outputs refer to each other by
 * index, so the lists must keep their order once linked.
 */
#include "postprocess/PostProcCompiledChain.h"

#include "frame/RenderCompositor.h"
#include "postprocess/PostProcEffect.h"
#include "textures/RenderTexture.h"
#include "textures/RenderTextureBuffer.h"
#include "views/RenderTarget.h"

#include <algorithm>

namespace E2 {

namespace {

// A handle of its own for a texture an instance holds: the texture's current
// buffer, level 0, named like the slot's input. The handle keeps the buffer.
std::shared_ptr<TargetAttachment> OwnHandle(RenderResource* texture, const Zel::PString& name)
{
    // The deleter below gives back one reference whichever branch ran, so the direct buffer case
    // takes one here.
    RenderTextureBuffer* buffer = nullptr;
    if (auto* t = dynamic_cast<RenderTexture*>(texture))
        buffer = t->AcquireTextureBuffer();
    else if ((buffer = dynamic_cast<RenderTextureBuffer*>(texture)))
        buffer->AddRef();
    // A resource of neither type, or a texture without a buffer, gives no handle, and Link then
    // leaves the binding's texture null.
    if (!buffer)
        return nullptr;
    auto* attachment = new TargetAttachment();
    attachment->target = buffer;
    attachment->name = name;
    // The deleter captures the buffer itself, so the release does not depend on what the
    // attachment's target points to by then.
    return std::shared_ptr<TargetAttachment>(attachment, [buffer](TargetAttachment* a) {
        buffer->Release();
        delete a;
    });
}

} // namespace

// Copies the slots' routing names, not their declared names: Link matches on source and target.
// The -1 values mean not linked yet. Renaming a slot on the instance afterwards does not reach
// this pass.
PostProcPass::PostProcPass(PostProcEffectProxy* inst, PostProcProgram* prog) : instance(inst), program(prog)
{
    if (!instance)
        return;
    instance->AddRef();
    for (const auto& slot : instance->GetInputs())
        inputs.push_back({slot.source, -1, slot.filter});
    for (const auto& slot : instance->GetOutputs())
        outputs.push_back({slot.target, -1, slot.textureType, slot.resolution});
}

PostProcPass::PostProcPass(PostProcPass&& other) noexcept
    : instance(other.instance), program(other.program), inputs(std::move(other.inputs)),
      outputs(std::move(other.outputs))
{
    // The reference moves with the pointer. Without this reset the moved-from pass would release
    // it too when the vector grows.
    other.instance = nullptr;
}

PostProcPass::~PostProcPass()
{
    if (instance)
        instance->Release();
}

PostProcCompiledChain::~PostProcCompiledChain()
{
    // Texture handles in the routing go first, while the passes still hold their instances.
    m_routing.reset();
    m_passes.clear();
}

void PostProcCompiledChain::AddPass(PostProcEffectProxy* instance, PostProcProgram* program)
{
    // A null instance adds no pass, which is why the other methods use the pass's instance
    // unchecked. A null program is accepted, and that pass draws nothing. Add passes before
    // linking, since BuildTargetTable does not link a second time.
    if (instance)
        m_passes.emplace_back(instance, program);
}

// Example: pass 0 reads Scene and writes Blur, pass 1 reads Scene and Blur. Blur becomes output 0,
// and the bindings are 0 and 1 for Scene and 2 for Blur. Binding 2 gets source 0, while 0 and 1
// keep -1. The result is one external, Scene, with bindings 0 and 1, and one internal for output 0
// with binding 2.
bool PostProcCompiledChain::Link()
{
    auto routing = std::make_unique<PostProcRouting>();
    routing->outputs.reserve(m_passes.size() * 2);
    routing->bindings.reserve(m_passes.size() * 2);
    for (size_t a = 0; a < m_passes.size(); ++a) {
        PostProcPass& pass = m_passes[a];
        for (size_t o = 0; o < pass.outputs.size(); ++o) {
            // The chain-wide number is the list's size before the push, so it must be taken before
            // the output is appended.
            pass.outputs[o].output = int32_t(routing->outputs.size());
            PostProcRouting::Output out;
            out.pass = int32_t(a);
            out.index = int32_t(o);
            out.name = pass.outputs[o].name;
            out.textureType = pass.outputs[o].textureType;
            out.resolution = pass.outputs[o].resolution;
            routing->outputs.push_back(std::move(out));
        }
        for (size_t n = 0; n < pass.inputs.size(); ++n) {
            pass.inputs[n].binding = int32_t(routing->bindings.size());
            PostProcRouting::Binding binding;
            binding.pass = int32_t(a);
            binding.index = int32_t(n);
            binding.name = pass.inputs[n].name;
            binding.filter = pass.inputs[n].filter;
            // A texture set on the instance is a starting value. A view attachment of the same
            // name, or an earlier pass's output, replaces it later. The handle in own keeps the
            // buffer alive behind the raw pointer.
            for (const auto& slot : pass.instance->GetInputs()) {
                if (slot.source == binding.name && slot.texture) {
                    binding.own = OwnHandle(slot.texture, slot.input);
                    if (binding.own)
                        binding.texture = binding.own->target;
                    break;
                }
            }
            routing->bindings.push_back(std::move(binding));
        }
    }
    static const Zel::PString previous("PreviousTarget");
    for (PostProcRouting::Binding& binding : routing->bindings) {
        // This name means the first output of the pass directly before, whatever that output is
        // called. In pass 0 the source stays -1, so the input becomes external and
        // BindExternalInputs supplies the view's colour.
        if (binding.name == previous) {
            if (binding.pass > 0) {
                for (size_t i = 0; i < routing->outputs.size(); ++i) {
                    const auto& out = routing->outputs[i];
                    if (out.pass == binding.pass - 1 && out.index == 0) {
                        binding.source = int32_t(i);
                        break;
                    }
                }
            }
            continue;
        }
        // The last output of that name among the earlier passes.
        for (size_t i = routing->outputs.size(); i-- > 0;) {
            const auto& out = routing->outputs[i];
            // Strictly earlier passes count, so a pass may read a name it also writes. If passes 0
            // and 1 both write Blur, pass 1 reads the one from pass 0 and pass 2 the one from pass
            // 1.
            if (out.pass < binding.pass && out.name == binding.name) {
                binding.source = int32_t(i);
                break;
            }
        }
    }
    for (size_t b = 0; b < routing->bindings.size(); ++b) {
        const PostProcRouting::Binding& binding = routing->bindings[b];
        if (binding.source < 0) {
            auto it = std::find_if(routing->externals.begin(), routing->externals.end(),
                                   [&](const PostProcRouting::External& e) { return e.name == binding.name; });
            if (it == routing->externals.end())
                it = routing->externals.insert(routing->externals.end(), {binding.name, {}});
            it->bindings.push_back(int32_t(b));
        } else {
            // Grouped by output number rather than name, because two passes may write the same
            // name and each needs its own target.
            auto it = std::find_if(routing->internals.begin(), routing->internals.end(),
                                   [&](const PostProcRouting::Internal& t) { return t.output == binding.source; });
            if (it == routing->internals.end())
                it = routing->internals.insert(routing->internals.end(),
                                               {routing->outputs[size_t(binding.source)].name, {}, binding.source});
            it->bindings.push_back(int32_t(b));
        }
    }
    m_routing = std::move(routing);
    // The compositor's table: each pass's size and outputs; only outputs a
    // later pass reads get a target.
    m_table.clear();
    // Runs parallel to the routing's outputs, so an output number indexes both. An output that
    // nothing reads keeps an empty target.
    m_targets.assign(m_routing->outputs.size(), {});
    for (size_t i = 0; i < m_routing->outputs.size(); ++i)
        m_targets[i].writer = m_routing->outputs[i].pass;
    for (const PostProcPass& pass : m_passes) {
        Pass entry;
        // Sizes are copied as set, including values below 1, which AllocateTargets replaces with
        // the view's size.
        entry.width = pass.instance->GetWidth();
        entry.height = pass.instance->GetHeight();
        for (const auto& out : pass.outputs)
            entry.outputs.push_back(out.output);
        m_table.push_back(std::move(entry));
    }
    return true;
}

void PostProcCompiledChain::BindExternalInputs(RenderTargetFrame* frame)
{
    if (!m_routing || !frame)
        return;
    static const Zel::PString previous("PreviousTarget");
    for (const PostProcRouting::External& external : m_routing->externals) {
        const TargetAttachment* found = frame->FindAttachmentByName(external.name);
        // The first pass's previous picture is the view's own colour: no
        // earlier pass wrote one.
        if ((!found || !found->target) && external.name == previous)
            found = &frame->GetColour(0);
        // With no attachment to offer, the binding is left alone, so a texture supplied by the
        // instance stays in place.
        if (!found || !found->target)
            continue;
        // The pointer is stored without a reference, so the frame's attachments must outlive the
        // draws that read them.
        for (int32_t b : external.bindings)
            m_routing->bindings[size_t(b)].texture = found->target;
    }
}

void PostProcCompiledChain::AllocateTargets(RenderContext* context, int32_t viewWidth, int32_t viewHeight,
                                            RenderCompositor& compositor)
{
    if (!m_routing)
        return;
    for (auto& target : m_targets)
        target.target.reset();
    for (const PostProcRouting::Internal& internal : m_routing->internals) {
        PostProcRouting::Output& out = m_routing->outputs[size_t(internal.output)];
        const PostProcEffectProxy* producer = m_passes[size_t(out.pass)].instance;
        // Each axis falls back on its own: width 0 and height 256 in a 1920 by 1080 view give 1920
        // by 256.
        const int32_t w = producer->GetWidth() < 1 ? viewWidth : producer->GetWidth();
        const int32_t h = producer->GetHeight() < 1 ? viewHeight : producer->GetHeight();
        out.target = compositor.AcquireTarget(context, w, h, out.textureType, out.resolution);
        m_targets[size_t(internal.output)].target = out.target;
        // If no target could be acquired the readers get null, and Render skips that input instead
        // of using an old texture.
        for (int32_t b : internal.bindings)
            m_routing->bindings[size_t(b)].texture = out.target ? out.target->target : nullptr;
    }
    compositor.RecycleTargets();
}

void PostProcCompiledChain::BuildTargetTable()
{
    // Linking happens once; a chain that already has its routing keeps it.
    if (!m_routing)
        Link();
}

void PostProcCompiledChain::BindSourceFrame(RenderTargetFrame* frame)
{
    BindExternalInputs(frame);
}

void PostProcCompiledChain::PrepareTargets(RenderContext* context, int32_t viewWidth, int32_t viewHeight,
                                           RenderCompositor& compositor)
{
    AllocateTargets(context, viewWidth, viewHeight, compositor);
}

void PostProcCompiledChain::DrawPass(RenderContext* context, RenderCompositor& compositor, int32_t index,
                                     int32_t sampleCount)
{
    (void)sampleCount;
    if (!m_routing || index < 0 || size_t(index) >= m_passes.size())
        return;
    PostProcPass& pass = m_passes[size_t(index)];
    // The sample count plays no part here because the program was already chosen for it when the
    // pass was added.
    pass.instance->Render(context, &compositor, pass, *m_routing, pass.program);
}

} // namespace E2
