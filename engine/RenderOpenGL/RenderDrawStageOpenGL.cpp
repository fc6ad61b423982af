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

#include <GL/glew.h>

namespace E2 {

RenderDrawStageOpenGL::RenderDrawStageOpenGL(RenderServerManagerOpenGLWin32* server)
    : RenderDrawStage(server), m_gl(server), m_makers(std::make_unique<ProxyMakersOpenGL>(server))
{
}

RenderDrawStageOpenGL::~RenderDrawStageOpenGL() = default;

void RenderDrawStageOpenGL::BeginViewUniforms(RenderContext* context, ViewDrawState* state)
{
    RenderDrawStage::BeginViewUniforms(context, state);
    ChunkViewCamera camera;
    if (state->HasCamera()) {
        camera.camera = state->GetCamera();
        camera.mainPosition = state->GetMainPosition();
        camera.ownMainView = state->IsOwnMainView();
    }
    SetChunkViewCamera(camera);
}

DrawInterfaceOpenGL* RenderDrawStageOpenGL::Draw() const
{
    return dynamic_cast<DrawInterfaceOpenGL*>(DrawInterface::GetGlobal());
}

void RenderDrawStageOpenGL::Render(RenderContext* context, ViewDrawState* state, int32_t frame, bool& firstSync)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context);
    if (!own || !m_gl) {
        RenderDrawStage::Render(nullptr, state, frame, firstSync);
        return;
    }
    bool sync = firstSync;
    // A view the device did not start in time is never started later, and
    // one that started is waited for: the draw thread's data stay its own.
    const bool ran = m_gl->GetDeviceQueue()->Call(
        [this, own, state, frame, &sync] {
            // The device context is shared with other work: every state
            // member is sent on the first commit.
            own->GetStateOpenGL()->Reset();
            RenderDrawStage::Render(own, state, frame, sync);
            return true;
        },
        RenderServerManagerOpenGLWin32::kDeviceJobWaitMs);
    firstSync = sync;
    if (!ran) {
        Zel::LogError("RenderDrawStageOpenGL::Render> the device did not draw the view of frame %d", frame);
        // The read-back still gets its answer.
        RenderDrawStage::Render(nullptr, state, frame, firstSync);
    }
}

void RenderDrawStageOpenGL::FinishView(RenderContext*, ViewDrawState*)
{
    glFlush();
}

bool RenderDrawStageOpenGL::ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha)
{
    DrawInterfaceOpenGL* draw = Draw();
    const uint32_t program = draw ? draw->GetUIProgram(textureCount, vertexOnlyAlpha) : 0;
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
    const RenderTargetFrame* frame = own->GetStateOpenGL()->GetFrameStack().Top();
    FrameBufferManagerOpenGL::ClearTargets(own, FrameBufferManagerOpenGL::IsWindowFrame(frame) ? nullptr : frame,
                                           clearFlags, colour);
}

void DepthDrawListOpenGL::ClearDepth(DrawListContext& context)
{
    auto* own = dynamic_cast<RenderContextOpenGL*>(context.context);
    if (!own)
        return;
    const float none[4] = {};
    FrameBufferManagerOpenGL::ClearTargets(own, nullptr, 2, none);
}

} // namespace E2
