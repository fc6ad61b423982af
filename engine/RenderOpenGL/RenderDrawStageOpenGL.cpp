/*
 * Chooses the render context each view is drawn with and holds the draw thread back until its last
 * frame has been presented. DoFrame goes through SwapSync before the base class draws; Render then
 * gives the base class the thread's own context, the device's side inside a queued job, or a null
 * context when neither can draw. Pacing rests on atomics and one event shared between the drawing
 * and presenting threads. Fences travel from SetSwapFence to TakeSwapFence through a locked map,
 * and the destructor disposes of those nobody took.
 */
#include "RenderDrawStageOpenGL.h"

#include "DrawInterfaceOpenGL.h"
#include "FrameBufferManagerOpenGL.h"
#include "RenderContextOpenGL.h"
#include "RenderServerManagerOpenGLWin32.h"
#include "RenderTextureBufferOpenGL.h"
#include "ChunkProxyOpenGL.h"
#include "UnlitMaterialOpenGL.h"
#include "frame/ViewDrawState.h"
#include "drawlists/DrawListContext.h"
#include "log/ZelLogChannel.h"
#include "manager/RenderContext.h"
#include "frame/ViewDrawState.h"
#include "threads/RenderThread.h"
#include "views/RenderView.h"

#include <GL/glew.h>

#include <vector>

namespace E2 {

RenderDrawStageOpenGL::RenderDrawStageOpenGL(RenderServerManagerOpenGLWin32* server)
    : RenderDrawStage(server), m_gl(server), m_makers(std::make_unique<ProxyMakersOpenGL>(server))
{
}

void RenderDrawStageOpenGL::BeginViewUniforms(RenderContext* context, ViewDrawState* state)
{
    RenderDrawStage::BeginViewUniforms(context, state);
    // Set even when the view has no camera: the default-constructed value then replaces the camera
    // of the view before, which chunk draws would otherwise go on using.
    ChunkViewCamera camera;
    if (state->HasCamera()) {
        camera.camera = state->GetCamera();
        camera.mainPosition = state->GetMainPosition();
        camera.ownMainView = state->IsOwnMainView();
    }
    SetChunkViewCamera(camera);
}

RenderDrawStageOpenGL::~RenderDrawStageOpenGL()
{
    if (m_deviceSide) {
        // Its framebuffer is the device context's.
        auto side = std::shared_ptr<RenderContextOpenGL>(m_deviceSide.release());
        // The job holds its own reference, so the render context outlives this stage until the job
        // has run on the device thread, where its framebuffer can be released.
        if (!m_gl || !m_gl->GetDeviceQueue()->Post([side] { side->Release(); }))
            side.reset(); // no device: its framebuffer went with the context
    }
    // The map is emptied under the lock, but the GL deletion is left to a device job, so the lock
    // is not held across the queue call. The job captures the list by value because the stage may
    // be gone when it runs.
    std::vector<void*> left;
    {
        std::lock_guard<std::mutex> hold(m_fenceLock);
        for (auto& entry : m_fences)
            left.push_back(entry.second);
        m_fences.clear();
    }
    if (left.empty() || !m_gl)
        return;
    // Fences of views no swap stage took; they live in the device's context.
    m_gl->GetDeviceQueue()->Post([left] {
        for (void* fence : left)
            glDeleteSync(static_cast<GLsync>(fence));
    });
}

void RenderDrawStageOpenGL::StartStage()
{
    // Clearing this flag is what lets the first frame through. The -1 below could not do so alone,
    // since it is a possible counter value, and m_lastPresented keeps its number from the previous
    // run.
    m_drewAny.store(false);
    m_lastDrawn.store(-1);
}

void RenderDrawStageOpenGL::OnThreadEnter(RenderThread* thread, bool ownThread, int32_t startFrame)
{
    StartStage();
    m_running.store(1);
    RenderDrawStage::OnThreadEnter(thread, ownThread, startFrame);
}

void RenderDrawStageOpenGL::SetActive(bool active)
{
    // Stored before the event is set, so that a draw thread woken by it finds the stage stopped
    // and leaves the loop in SwapSync.
    m_running.store(active ? 1 : 0);
    if (!active)
        m_swapDone.Set(); // a waiting draw thread looks again and leaves
    RenderDrawStage::SetActive(active);
}

bool RenderDrawStageOpenGL::SwapSync(int32_t frame)
{
    // Frame 5 drawn and 4 presented gives -1, so the thread waits; once 5 is presented the
    // difference is 0 and it goes on. Across the wrap, 2147483647 presented against -2147483648
    // drawn still gives -1. Leaving because the stage stopped returns before the frame is recorded
    // as drawn.
    if (m_drewAny.load() && m_paced.load()) {
        const int32_t drawn = m_lastDrawn.load();
        // Signed difference: a wrap of the counter keeps the order.
        while (int32_t(uint32_t(m_lastPresented.load()) - uint32_t(drawn)) < 0) {
            if (!m_running.load())
                return false;
            // The result of the wait is not looked at: whether it was signalled or ran out of
            // time, the loop reads the presented frame and the running flag again.
            m_swapDone.Lock(kSwapWaitSliceMs);
        }
    }
    m_lastDrawn.store(frame);
    m_drewAny.store(true);
    return true;
}

void RenderDrawStageOpenGL::SignalSwapDone(int32_t frame)
{
    // The frame number must be stored before the event is set; in the other order a woken thread
    // could read the old number and wait another slice.
    m_lastPresented.exchange(frame);
    m_swapDone.Set();
}

void RenderDrawStageOpenGL::SetSwapFence(const DrawStateCache* item)
{
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (!fence)
        return; // presented without a GPU wait
    m_fencesMade.fetch_add(1);
    void* old = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_fenceLock);
        // operator[] makes a null entry for a new item, so a null old value means there is nothing
        // to replace. An item has at most one fence in the map.
        void*& slot = m_fences[item];
        old = slot;
        slot = fence;
    }
    if (old) // an item dropped before it was presented
        glDeleteSync(static_cast<GLsync>(old));
}

void* RenderDrawStageOpenGL::TakeSwapFence(const DrawStateCache* item)
{
    std::lock_guard<std::mutex> hold(m_fenceLock);
    auto found = m_fences.find(item);
    if (found == m_fences.end())
        return nullptr;
    void* fence = found->second;
    // Erasing the entry hands over ownership: a second call for the same item returns null, and
    // the destructor will not delete the fence again.
    m_fences.erase(found);
    return fence;
}

bool RenderDrawStageOpenGL::DoFrame(RenderThread* thread, bool ownThread, int32_t frame)
{
    // The cast gives null for a missing thread or another back end's context, and the step is then
    // skipped. Otherwise the GL context is ensured before the wait and before drawing.
    if (auto* own = dynamic_cast<RenderContextOpenGL*>(thread ? thread->GetRenderContext() : nullptr))
        own->EnsureGLContext();
    // Outside any device job: the swap stage may present on the device thread.
    // A stage stopped while it waited still draws the frame it was given.
    SwapSync(frame);
    return RenderDrawStage::DoFrame(thread, ownThread, frame);
}

DrawInterfaceOpenGL* RenderDrawStageOpenGL::Draw() const
{
    return dynamic_cast<DrawInterfaceOpenGL*>(DrawInterface::GetGlobal());
}

RenderContextOpenGL* RenderDrawStageOpenGL::DeviceSide(const RenderContextOpenGL* own)
{
    if (!own->HasGLContextOfItsOwn())
        return const_cast<RenderContextOpenGL*>(own);
    if (!m_deviceSide) {
        m_deviceSide = std::make_unique<RenderContextOpenGL>(own->GetKind(), m_gl);
        m_deviceSide->Initialize(nullptr, own->GetContextIndex());
    }
    return m_deviceSide.get();
}

void RenderDrawStageOpenGL::Render(RenderContext* context, ViewDrawState* state, int32_t frame, bool& firstSync)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    if (!own || !m_gl) {
        RenderDrawStage::Render(nullptr, state, frame, firstSync);
        return;
    }
    const ViewProxy* proxy = state ? state->GetProxy() : nullptr;
    const bool forWindow = proxy && proxy->window;
    // An off-screen view needs only the thread's own GL context and no forced device drawing; a
    // view for a window also needs CanDrawWindows.
    if (own->HasGLContextOfItsOwn() && !m_drawOnDevice.load() && (!forWindow || own->CanDrawWindows())) {
        // The thread's own context: nothing else draws on it. Counted first:
        // a read-back is answered inside.
        m_viewsOnDrawContext.fetch_add(1);
        RenderDrawStage::Render(own, state, frame, firstSync);
        return;
    }
    m_viewsOnDevice.fetch_add(1);
    bool sync = firstSync;
    // A view the device did not start in time is never started later, and
    // one that started is waited for: the draw thread's data stay its own.
    const bool ran = m_gl->GetDeviceQueue()->Call(
        [this, own, state, frame, &sync] {
            RenderContextOpenGL* device = DeviceSide(own);
            // The device context is shared with other work: every state
            // member is sent on the first commit.
            device->GetStateOpenGL()->Reset();
            RenderDrawStage::Render(device, state, frame, sync);
            return true;
        },
        RenderServerManagerOpenGLWin32::kDeviceJobWaitMs);
    // A job that never started leaves sync at the caller's value, so the fallback below begins
    // with the same firstSync the device would have had.
    firstSync = sync;
    if (!ran) {
        Zel::LogError("RenderDrawStageOpenGL::Render> the device did not draw the view of frame %d", frame);
        // The read-back still gets its answer.
        RenderDrawStage::Render(nullptr, state, frame, firstSync);
    }
}

void RenderDrawStageOpenGL::FinishView(RenderContext*, ViewDrawState* state)
{
    const ViewProxy* proxy = state ? state->GetProxy() : nullptr;
    // Both branches flush: SetSwapFence does so itself after making the fence, so only off-screen
    // views need the plain flush here.
    if (proxy && proxy->window)
        SetSwapFence(state);
    else
        glFlush();
}

bool RenderDrawStageOpenGL::ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha)
{
    DrawInterfaceOpenGL* draw = Draw();
    const uint32_t program = draw ? draw->GetUIProgram(textureCount, vertexOnlyAlpha) : 0;
    // Zero stands for no program, including when the global draw interface is absent or not the
    // OpenGL one. The program in use is then left alone and the caller learns of it from the false
    // result.
    if (!program)
        return false;
    glUseProgram(program);
    (void)context;
    return true;
}

void RenderDrawStageOpenGL::BindTexture(RenderContext*, int32_t unit, RenderTextureBuffer* texture)
{
    if (auto* own = dynamic_cast<RenderTextureBufferOpenGL*>(texture)) {
        own->BindToUnit(unit);
        return;
    }
    // Null, or a texture of another back end, empties the unit so that nothing from an earlier
    // draw is sampled. For unit 3 the texture call selects GL_TEXTURE0 + 3, while glBindSampler
    // takes the plain index 3.
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(GLuint(unit), 0);
}

bool RenderDrawStageOpenGL::LoadScaleOffset(RenderContext* context, const float scaleOffset[4])
{
    DrawInterfaceOpenGL* draw = Draw();
    return draw && draw->LoadScaleOffset(dynamic_cast<RenderContextOpenGL*>(context), scaleOffset);
}

void PrePassDrawListOpenGL::ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4])
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context.context);
    if (!own)
        return;
    // A frame that stands for the window is passed on as null; any other frame on top of the stack
    // is passed as itself.
    const RenderTargetFrame* frame = own->GetStateOpenGL()->GetFrameStack().Top();
    FrameBufferManagerOpenGL::ClearTargets(own, FrameBufferManagerOpenGL::IsWindowFrame(frame) ? nullptr : frame,
                                           clearFlags, colour);
}

void DepthDrawListOpenGL::ClearDepth(DrawListContext& context)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context.context);
    if (!own)
        return;
    // Zeros fill the colour argument the shared clear function takes. The frame stack is not
    // consulted here, and null is passed for the frame.
    const float none[4] = {};
    FrameBufferManagerOpenGL::ClearTargets(own, nullptr, 2, none);
}

} // namespace E2
