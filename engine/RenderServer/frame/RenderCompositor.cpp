/*
 * Runs a view's post-processing chain, or copies the main target across when there is no instance.
 * SetChain picks the instance, Composite drives it pass by pass, and the instance calls back for
 * its targets and samplers. Targets move between two lists: acquiring takes a matching record from
 * the available list or makes a new one, and recycling turns the targets in use into the stock for
 * the next frame. Composite changes depth, blend, viewport and frame stack for its passes, and
 * undoes this before it returns.
 */
#include "frame/RenderCompositor.h"

#include "context/RenderContextState.h"
#include "frame/DrawInterface.h"
#include "frame/PostProcChainInstance.h"
#include "frame/ViewDrawState.h"
#include "manager/RenderContext.h"
#include "manager/RenderServerManager.h"
#include "textures/RenderTextureBuffer.h"
#include "textures/RenderTextureSampler.h"
#include "views/FrameBufferManager.h"
#include "views/PostProcChain.h"
#include "views/RenderTarget.h"
#include "views/RenderView.h"
#include "views/RenderViewManager.h"

namespace E2 {

namespace {

// The attachment holds its texture through the target's AttachRef; the last
// record sharing it gives the texture back.
std::shared_ptr<TargetAttachment> CompositorAttachment(RenderTextureBuffer* buffer)
{
    auto* attachment = new TargetAttachment();
    attachment->target = buffer;
    buffer->AttachRef();
    return std::shared_ptr<TargetAttachment>(attachment, [](TargetAttachment* a) {
        if (a->target)
            a->target->DetachRef();
        delete a;
    });
}

} // namespace

RenderCompositor::RenderCompositor(int32_t sampleCount) : m_sampleCount(sampleCount) {}

RenderCompositor::~RenderCompositor()
{
    if (m_chain)
        m_chain->Release();
    // The instance goes before the target lists. Its outputs share the attachments held there, and
    // whichever holder lets go last runs the deleter that gives the texture back.
    m_instance.reset();
    m_available.clear();
    m_inUse.clear();
    for (RenderTextureSampler* s : {m_point, m_linear, m_linearMip})
        if (s)
            s->Release();
    if (m_passFrame)
        m_passFrame->Release();
}

// Four pairs have a format, for example channels 1 with precision 0 gives 8. Any other pair gives
// 0, which AcquireTarget treats as a request it cannot meet.
uint8_t RenderCompositor::ColourFormatFor(int32_t channels, int32_t precision)
{
    if (channels == 0 && precision == 0)
        return 2;
    if (channels == 0 && precision == 1)
        return 3;
    if (channels == 1 && precision == 0)
        return 8;
    if (channels == 1 && precision == 1)
        return 10;
    return 0;
}

void RenderCompositor::SetInstanceForTests(std::unique_ptr<PostProcChainInstance> instance)
{
    // Only the instance changes here, not m_chain, so a later SetChain with the proxy already held
    // returns early and keeps this instance.
    m_instance = std::move(instance);
    if (m_instance)
        m_instance->BuildTargetTable();
}

void RenderCompositor::SetChain(PostProcChainProxy* chain)
{
    if (chain == m_chain)
        return;
    // The new proxy is referenced before the old one is released, in case the old one was what
    // kept the new one alive.
    if (chain)
        chain->AddRef();
    if (m_chain)
        m_chain->Release();
    m_chain = chain;
    // No chain keeps no instance: the view's picture is copied across.
    std::unique_ptr<PostProcChainInstance> made(PostProcChainInstance::Create(chain, m_sampleCount));
    // A null chain clears the instance, but a null result for a real chain leaves the held one in
    // place.
    if (made || !chain)
        m_instance = std::move(made);
    if (m_instance)
        m_instance->BuildTargetTable();
}

void RenderCompositor::CopyMainTarget(RenderContext* context, ViewDrawState* state)
{
    ViewProxy* proxy = state->GetProxy();
    RenderTargetFrame* main = proxy ? proxy->mainTarget : nullptr;
    auto* texture = main ? dynamic_cast<RenderTextureBuffer*>(main->GetColour(0).target) : nullptr;
    DrawInterface* draw = DrawInterface::GetGlobal();
    // Without a colour texture in slot 0 of the main target, or without a global draw interface,
    // nothing is drawn and the bound frame keeps its contents.
    if (!texture || !draw)
        return;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float lower[2] = {0.0f, 0.0f};
    const float upper[2] = {1.0f, 1.0f};
    draw->DrawQuad(1, context, texture, false, white, lower, upper, 0);
}

bool RenderCompositor::Composite(RenderContext* context, ViewDrawState* state)
{
    RenderContextState* cs = context ? context->GetStateCache() : nullptr;
    // Both exits return true, so the result does not tell whether anything was drawn.
    if (!state || !cs)
        return true;
    cs->Push();
    // The fields are written straight into the desired block, so the matching dirty bits are
    // raised by hand; they are or'ed in to keep bits already pending.
    RenderContextState::Block& b = cs->Desired();
    b.depthTest = 0;
    b.depthWrite = 0;
    b.depthDirty |= RenderContextState::kDepthTest | RenderContextState::kDepthWrite;
    b.blendEnable0 = 0;
    b.alphaToCoverage = 0;
    b.blendDirty |= RenderContextState::kTargetMask0 | RenderContextState::kAlphaToCoverage;
    // Read before any pass moves the viewport: it stands in for the view's size when there is no
    // proxy, and its width and height are set again at the end.
    const RenderContextState::Rect remembered = cs->GetViewport();
    ViewProxy* proxy = state->GetProxy();
    const int32_t viewWidth = proxy ? proxy->width : remembered.width;
    const int32_t viewHeight = proxy ? proxy->height : remembered.height;
    FrameBufferStack& frames = cs->GetFrameStack();
    if (!m_instance) {
        CopyMainTarget(context, state);
    } else {
        m_instance->BindSourceFrame(proxy ? proxy->mainTarget : nullptr);
        m_instance->PrepareTargets(context, viewWidth, viewHeight, *this);
        const int32_t passes = m_instance->GetPassCount();
        // Only passes before the last need the pass frame, so a single-pass chain never makes one.
        // Once made it is kept for later calls; one that fails Init is dropped, and the next call
        // tries again.
        if (!m_passFrame && passes > 1) {
            if (FrameBufferManager* manager = FrameBufferManager::GetPublished()) {
                m_passFrame = manager->CreateFrame();
                RenderTargetDesc desc;
                desc.width = uint32_t(viewWidth);
                desc.height = uint32_t(viewHeight);
                if (m_passFrame && !m_passFrame->Init(desc, 1)) {
                    m_passFrame->Release();
                    m_passFrame = nullptr;
                }
            }
        }
        const size_t depthAtEntry = frames.GetDepth();
        // The pass frame goes on the stack with the first pass that draws
        // into it. A pass before the last whose outputs no later pass reads
        // has no target and draws nothing: drawn, it would land in whatever
        // frame is bound, the view's own before the pass frame is pushed.
        // Without a pass frame (no frame manager) the passes draw into the
        // bound frame, as they always did.
        bool started = false;
        // With three passes that all have targets, pass 0 pushes the pass frame, pass 1 swaps its
        // attachments and viewport, and pass 2 pops back and draws into the frame bound on entry.
        for (int32_t i = 0; i < passes; ++i) {
            const PostProcChainInstance::Pass& pass = m_instance->GetPass(i);
            if (i == passes - 1) {
                if (started)
                    frames.PopTo(depthAtEntry);
                // With a view width of 640, camera slot 0 draws to x 640 up to 1280, and any other
                // slot to 0 up to 640.
                const int32_t x = state->GetCameraSlot() != 0 ? 0 : viewWidth;
                cs->SetViewport({x, 0, viewWidth, viewHeight});
            } else {
                const int32_t w = pass.width < 1 ? viewWidth : pass.width;
                const int32_t h = pass.height < 1 ? viewHeight : pass.height;
                bool targeted = false;
                for (size_t k = 0; k < pass.outputs.size(); ++k) {
                    const PostProcChainInstance::Output& out = m_instance->GetOutput(pass.outputs[k]);
                    // An output takes an attachment only in the pass that writes it. Its position
                    // k in the pass's list is the colour slot, so a skipped output leaves its slot
                    // as it was.
                    if (out.writer != i || !out.target)
                        continue;
                    targeted = true;
                    // Before the push the attachment is set on the frame object itself; afterwards
                    // the frame is on the stack and is changed through it.
                    if (!started && m_passFrame)
                        m_passFrame->SetColourAttachment(int32_t(k), *out.target);
                    else if (started)
                        frames.SetAttachment(1, int32_t(k), out.target->target, 0);
                }
                if (!targeted && m_passFrame)
                    continue;
                if (!started) {
                    if (m_passFrame)
                        frames.Push(uint32_t(w), uint32_t(h), m_passFrame);
                    started = true;
                } else {
                    cs->SetViewport({0, 0, w, h});
                }
            }
            m_instance->DrawPass(context, *this, i, m_sampleCount);
        }
        frames.PopTo(depthAtEntry);
    }
    cs->SetViewport({0, 0, remembered.width, remembered.height});
    cs->Pop();
    return true;
}

std::shared_ptr<TargetAttachment> RenderCompositor::AcquireTarget(RenderContext* context, int32_t width, int32_t height,
                                                                  int32_t channels, int32_t precision)
{
    const uint8_t format = ColourFormatFor(channels, precision);
    for (auto it = m_available.begin(); it != m_available.end(); ++it) {
        // Size and format must match exactly. The record keeps the size as it was asked for, so
        // the same request finds it again next frame.
        if (it->width == width && it->height == height && it->colourFormat == format) {
            // Copied before the erase, which destroys the element the iterator points at.
            TargetRecord record = *it;
            m_available.erase(it);
            m_inUse.push_back(record);
            return record.target;
        }
    }
    RenderServerManager* server = RenderServerManager::GetPublished();
    RenderTextureBuffer* buffer = server ? server->CreateTextureBuffer() : nullptr;
    if (!buffer)
        return nullptr;
    RenderTargetDesc desc;
    // Negative sizes become 0 before the cast; -1 would otherwise wrap to 4294967295.
    desc.width = uint32_t(width > 0 ? width : 0);
    desc.height = uint32_t(height > 0 ? height : 0);
    desc.colourFormat = format;
    desc.depthFormat = 0;
    desc.layers = 1;
    desc.colourTargets = 1;
    if (format == 0 || !buffer->CreateTarget(context, kTargetColour, desc)) {
        buffer->Release();
        return nullptr;
    }
    std::shared_ptr<TargetAttachment> attachment = CompositorAttachment(buffer);
    buffer->Release(); // the attachment holds it
    m_inUse.push_back({attachment, width, height, format});
    return attachment;
}

// Call it once per frame, after the frame's last AcquireTarget. If frame 1 makes A and B and frame
// 2 takes only A, frame 2's call drops B and keeps A for frame 3. A second call with no acquire in
// between would empty the stock.
void RenderCompositor::RecycleTargets()
{
    m_available.clear();
    m_available.swap(m_inUse);
}

RenderTextureSampler* RenderCompositor::GetSampler(int32_t filterKind, bool hasLevels)
{
    RenderTextureSampler** slot = filterKind == 1   ? &m_point
                                  : filterKind == 2 ? (hasLevels ? &m_linearMip : &m_linear)
                                                    : nullptr;
    if (!slot)
        return nullptr;
    if (*slot)
        return *slot;
    RenderServerManager* server = RenderServerManager::GetPublished();
    RenderTextureSampler* made = server ? server->CreateTextureSampler() : nullptr;
    if (!made)
        return nullptr;
    SamplerDesc desc;
    desc.minFilter = desc.magFilter = filterKind;
    // Without levels the mip filter is 1 whatever the kind. Kind 1 therefore gets the same
    // description with or without levels, and one slot serves it, while kind 2 has a slot for each
    // case.
    desc.mipFilter = hasLevels ? filterKind : 1;
    desc.address[0] = desc.address[1] = desc.address[2] = 1;
    if (!made->CreateSampler(hasLevels, desc)) {
        made->Release();
        return nullptr;
    }
    *slot = made;
    // The pointer is borrowed: the slot keeps the creation reference until the destructor releases
    // it, so callers must not release it.
    return made;
}

} // namespace E2
