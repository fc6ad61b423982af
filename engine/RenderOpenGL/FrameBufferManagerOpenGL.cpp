/*
 * Turns a target frame into the state of the drawing context's own framebuffer object, or binds
 * framebuffer 0 for a window. The stack entry points sort window frames from target frames and end
 * in the long BindFrame, which compares the new frame with the previous one and touches only the
 * attachment points that differ. That comparison holds only if the previous frame is really what
 * the context last bound; a null previous means nothing is known and every point is set again.
 * BindFrameWithAttachment and ClearTargets work on whatever draw framebuffer is bound when they
 * are called.
 */
#include "FrameBufferManagerOpenGL.h"

#include "RenderContextOpenGL.h"
#include "RenderTargetOpenGL.h"
#include "log/ZelLogChannel.h"
#include "views/RenderWindow.h"

#include <GL/glew.h>

namespace E2 {

namespace {

// Null comes back for a null target, for one without a device target and for one that is not an
// OpenGL target, so callers need a single test.
RenderTargetOpenGL* DeviceTarget(const OffscreenRenderTarget* target)
{
    return target ? dynamic_cast<RenderTargetOpenGL*>(target->GetRenderTarget()) : nullptr;
}

// Kinds other than colour and depth fall to the depth-stencil point, so callers must turn
// kTargetNone away first. Colour index 2 gives GL_COLOR_ATTACHMENT2.
GLenum AttachmentPoint(int32_t kind, int32_t colourIndex)
{
    switch (kind) {
    case kTargetColour:
        return GL_COLOR_ATTACHMENT0 + GLenum(colourIndex);
    case kTargetDepth:
        return GL_DEPTH_ATTACHMENT;
    default:
        return GL_DEPTH_STENCIL_ATTACHMENT;
    }
}

void AttachTarget(const RenderTargetOpenGL* target, int32_t colourIndex, int32_t level)
{
    if (target)
        AttachToFramebuffer(target->kind, target->renderbuffer != 0, target->name, colourIndex, level, true);
}

} // namespace

// Creates no GL object: the name must already be set when this runs, since a name of 0 fails here
// after the base class has accepted the description.
bool RenderTargetOpenGL::Init(RenderContext* context, int32_t k, const RenderTargetDesc& desc)
{
    if (!RenderTarget::Init(context, k, desc))
        return false;
    if (name == 0 || (k != kTargetColour && k != kTargetDepth && k != kTargetDepthStencil)) {
        Zel::LogError("RenderTargetOpenGL::Init> the target of kind %d has no device texture", k);
        return false;
    }
    return true;
}

void AttachToFramebuffer(int32_t kind, bool renderbuffer, uint32_t name, int32_t colourIndex, int32_t level, bool draw)
{
    if (kind != kTargetColour && kind != kTargetDepth && kind != kTargetDepthStencil)
        return;
    const GLenum framebuffer = draw ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER;
    const GLenum point = AttachmentPoint(kind, colourIndex);
    // A renderbuffer has no mip levels, so the level counts only for textures.
    if (renderbuffer)
        glFramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, name);
    else
        glFramebufferTexture(framebuffer, point, name, level);
}

// Texture 0 empties the point whether it held a texture or a renderbuffer. The depth-stencil point
// clears both the depth and the stencil attachment.
void DetachFromFramebuffer(int32_t kind, int32_t colourIndex, bool draw)
{
    if (kind == kTargetNone)
        return;
    glFramebufferTexture(draw ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, AttachmentPoint(kind, colourIndex), 0, 0);
}

RenderTargetFrame* RenderTargetFrameOpenGL::Clone() const
{
    auto* copy = new RenderTargetFrameOpenGL();
    copy->Assign(*this);
    return copy;
}

RenderTargetFrame* FrameBufferManagerOpenGL::CreateFrame()
{
    return new RenderTargetFrameOpenGL();
}

bool FrameBufferManagerOpenGL::BindAttachments(RenderContext* context, RenderTargetFrame* frame)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    if (!own) {
        Zel::LogError("FrameBufferManagerOpenGL::BindAttachments> the context is not an OpenGL context");
        return false;
    }
    // Pop mode means the targets keep their contents, and the null previous makes all attachments
    // be set again. A null frame ends at framebuffer 0.
    return BindFrame(own, nullptr, frame, kModePop, false, false);
}

bool FrameBufferManagerOpenGL::BindFrame(RenderContextOpenGL* context, RenderTargetFrame* previous,
                                         RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth)
{
    return BindFrame(context, nullptr, previous, next, mode, clearColour, clearDepth);
}

bool FrameBufferManagerOpenGL::BindFrame(RenderContextOpenGL* context, RenderWindow* window,
                                         RenderTargetFrame* previous, RenderTargetFrame* next, int32_t mode,
                                         bool clearColour, bool clearDepth)
{
    if (!context)
        return false;
    RenderContextStateOpenGL* state = context->GetStateOpenGL();
    bool complete = true;
    if (next) {
        // With a previous frame the context's framebuffer is taken to be still bound. Passing a
        // previous frame after framebuffer 0 was bound would send the attachments to the wrong
        // place.
        if (!previous)
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, context->GetDrawFramebuffer());
        int32_t colourCount = 0;
        for (int32_t i = 0; i < RenderTargetFrame::kColourAttachments; ++i) {
            const TargetAttachment& now = next->GetColour(i);
            // The selector is compared as well as the target, because moving to another level of
            // the same texture needs a new attachment.
            const bool same = previous && previous->GetColour(i).target == now.target &&
                              previous->GetColour(i).selector == now.selector;
            RenderTargetOpenGL* target = DeviceTarget(now.target);
            if (!same) {
                if (target)
                    AttachTarget(target, i, int32_t(now.selector));
                else
                    DetachFromFramebuffer(kTargetColour, i, true);
            }
            if (now.target)
                ++colourCount;
        }
        static const GLenum kBuffers[RenderTargetFrame::kColourAttachments] = {
            GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
        // The count picks the first entries of the table, so colour targets have to fill the
        // indices from 0 without a gap: targets at 0 and 1 enable exactly those two buffers.
        if (colourCount)
            glDrawBuffers(colourCount, kBuffers);
        else
            glDrawBuffer(GL_NONE);
        const OffscreenRenderTarget* depth = next->GetDepth().target;
        if (!previous || previous->GetDepth().target != depth) {
            RenderTargetOpenGL* target = DeviceTarget(depth);
            if (target) {
                // A depth target of the other kind would stay on its own point.
                const RenderTargetOpenGL* was = previous ? DeviceTarget(previous->GetDepth().target) : nullptr;
                // With no previous frame either depth point may hold something old, so both are
                // emptied. Going from depth-stencil to depth alone also needs this, or the old
                // stencil would stay attached. A previous frame without depth leaves nothing to
                // detach.
                if (!previous || (was && was->kind != target->kind))
                    DetachFromFramebuffer(kTargetDepthStencil, 0, true);
                AttachTarget(target, 0, 0);
            } else {
                const RenderTargetOpenGL* was = previous ? DeviceTarget(previous->GetDepth().target) : nullptr;
                // Only the point the previous depth target used is emptied; kTargetNone makes the
                // call do nothing.
                DetachFromFramebuffer(previous ? (was ? was->kind : kTargetNone) : kTargetDepthStencil, 0, true);
            }
        }
        // Checked once all points are final, as the states in between may be incomplete. A failure
        // still sets the viewport, but skips the clear and returns false.
        const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            Zel::LogError("FrameBufferManagerOpenGL::BindFrame> the frame's targets cannot be rendered into (0x%x)",
                          unsigned(status));
            complete = false;
        }
        state->SetViewport({0, 0, int32_t(next->GetWidth()), int32_t(next->GetHeight())});
    } else {
        // The window's own buffers: the context goes to the window first.
        if (window && !context->SwitchWindow(context->GetCurrentWindow(), window)) {
            Zel::LogError("FrameBufferManagerOpenGL::BindFrame> the context cannot draw into the window");
            return false;
        }
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The output frame is acquired just to read its size, and the reference must be given back
        // here.
        if (RenderTargetFrame* output = window ? window->AcquireOutputFrame() : nullptr) {
            state->SetViewport({0, 0, int32_t(output->GetWidth()), int32_t(output->GetHeight())});
            output->Release();
        }
    }
    // Only a push clears; a pop returns to a frame whose contents must survive.
    if (mode == kModePush && complete) {
        GLbitfield mask = clearColour ? GL_COLOR_BUFFER_BIT : 0;
        if (clearDepth)
            mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        if (mask) {
            // glClear obeys the GL write masks, so the state's masks are sent first.
            state->ApplyWriteMasks();
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            // Under reversed depth the far plane is 0, so an empty buffer starts there instead of
            // at 1.
            glClearDepthf(state->Desired().reversedDepth ? 0.0f : 1.0f);
            glClear(mask);
        }
    }
    return complete;
}

// Null is not a window frame: it means that no frame is known, and BindStackFrame passes it on
// unchanged.
bool FrameBufferManagerOpenGL::IsWindowFrame(const RenderTargetFrame* frame)
{
    if (!frame || frame->GetDepth().target)
        return false;
    for (int32_t i = 0; i < RenderTargetFrame::kColourAttachments; ++i)
        if (frame->GetColour(i).target)
            return false;
    return true;
}

bool FrameBufferManagerOpenGL::BindStackFrame(RenderContext* owner, RenderWindow* window, RenderTargetFrame* previous,
                                              RenderTargetFrame* next, int32_t mode, bool clearColour, bool clearDepth)
{
    auto* context = dynamic_cast<RenderContextOpenGL*>(owner);
    if (!context)
        return false;
    // While a window frame was bound, framebuffer 0 was current. Dropping it as previous makes
    // BindFrame bind the context's framebuffer again and renew every attachment.
    if (IsWindowFrame(previous))
        previous = nullptr;
    if (IsWindowFrame(next)) {
        const bool bound = BindFrame(context, window, previous, nullptr, mode, clearColour, clearDepth);
        // Set after the bind so that the frame's own size replaces the viewport BindFrame took
        // from the window's output frame.
        context->GetStateOpenGL()->SetViewport({0, 0, int32_t(next->GetWidth()), int32_t(next->GetHeight())});
        return bound;
    }
    return BindFrame(context, window, previous, next, mode, clearColour, clearDepth);
}

void FrameBufferManagerOpenGL::BindStackAttachment(RenderContext*, RenderTargetFrame* frame, int32_t kind,
                                                   int32_t index, OffscreenRenderTarget* target, int32_t level)
{
    BindFrameWithAttachment(frame, kind, index, target, level);
}

// The flags combine: 7 clears colour, depth and stencil, while 5 leaves depth alone. A null frame
// is allowed and simply has no second colour target to clear.
void FrameBufferManagerOpenGL::ClearTargets(RenderContextOpenGL* context, const RenderTargetFrame* frame,
                                            uint32_t flags, const float colour[4])
{
    if (!context || flags == 0)
        return;
    RenderContextStateOpenGL* state = context->GetStateOpenGL();
    glUseProgram(0);
    if (flags & 1) {
        state->ApplyColourMasks();
        glClearBufferfv(GL_COLOR, 0, colour);
        if (frame && frame->GetColour(1).target) {
            const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            glClearBufferfv(GL_COLOR, 1, none);
        }
    }
    if (flags & 2) {
        // A depth clear has no effect while depth writes are off, so they are switched on in the
        // desired state and marked dirty before the masks are applied. They stay on afterwards; a
        // later draw that wants them off must ask again.
        if (!state->Desired().depthWrite) {
            state->Desired().depthWrite = 1;
            state->Desired().depthDirty |= RenderContextState::kDepthWrite;
        }
        state->ApplyWriteMasks();
        const float depth = state->Desired().reversedDepth ? 0.0f : 1.0f;
        glClearBufferfv(GL_DEPTH, 0, &depth);
    }
    if (flags & 4) {
        // The depth step has already sent the masks when both bits are set.
        if (!(flags & 2))
            state->ApplyWriteMasks();
        const GLint zero = 0;
        glClearBufferiv(GL_STENCIL, 0, &zero);
    }
}

// Swaps one attachment without touching draw buffers or viewport and without a completeness check,
// so the frame must have been bound in full before. The kind here is 1 or 2, not a kTarget value,
// and other numbers do nothing.
void FrameBufferManagerOpenGL::BindFrameWithAttachment(RenderTargetFrame* current, int32_t kind, int32_t colourIndex,
                                                       OffscreenRenderTarget* target, int32_t layer)
{
    RenderTargetOpenGL* device = DeviceTarget(target);
    if (!current || !device)
        return;
    if (kind == 1)
        AttachToFramebuffer(kTargetColour, device->renderbuffer != 0, device->name, colourIndex, layer, true);
    else if (kind == 2)
        AttachToFramebuffer(device->kind, device->renderbuffer != 0, device->name, 0, 0, true);
}

} // namespace E2
