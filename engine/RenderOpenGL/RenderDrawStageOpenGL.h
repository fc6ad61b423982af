#pragma once

#include "GLDeviceQueue.h"
#include "drawlists/DepthDrawList.h"
#include "drawlists/PrePassDrawList.h"
#include "stages/RenderDrawStage.h"

#include <memory>

namespace E2 {

class DrawInterfaceOpenGL;
class RenderServerManagerOpenGLWin32;
class ProxyMakersOpenGL;

// The OpenGL draw stage. The device's context is current on the control
// thread, so each view is drawn there, in one device job per view, with the
// draw thread's context state (reset first: other work shares the device
// context). The interface programs and blocks come from the OpenGL draw
// interface.
class RenderDrawStageOpenGL : public RenderDrawStage
{
public:
    explicit RenderDrawStageOpenGL(RenderServerManagerOpenGLWin32* server);
    ~RenderDrawStageOpenGL() override;
    void Render(RenderContext* context, ViewDrawState* state, int32_t frame, bool& firstSync) override;
    void FinishView(RenderContext* context, ViewDrawState* state) override;
    // Also makes the view's camera the one the chunk draws make their
    // nodes' "TransformBuffer" from.
    void BeginViewUniforms(RenderContext* context, ViewDrawState* state) override;

protected:
    bool ApplyUIProgram(RenderContext* context, int32_t textureCount, bool vertexOnlyAlpha) override;
    void BindTexture(RenderContext* context, int32_t unit, RenderTextureBuffer* texture) override;
    bool LoadScaleOffset(RenderContext* context, const float scaleOffset[4]) override;

private:
    DrawInterfaceOpenGL* Draw() const;
    RenderServerManagerOpenGLWin32* m_gl;
    // The back end's chunk and unlit material proxies, while the stage lives.
    std::unique_ptr<ProxyMakersOpenGL> m_makers;
};

// The pre-pass clears the bound targets of the drawing context.
class PrePassDrawListOpenGL : public PrePassDrawList
{
protected:
    void ClearTargets(DrawListContext& context, uint32_t clearFlags, const float colour[4]) override;
};

class DepthDrawListOpenGL : public DepthDrawList
{
protected:
    void ClearDepth(DrawListContext& context) override;
};

} // namespace E2
