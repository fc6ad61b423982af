#pragma once

#include "context/RenderContextState.h"

#include <cstdint>
#include <vector>

namespace E2 {

class RenderServerManagerOpenGL;

// The OpenGL side of a render context's state: Commit visits the dirty
// groups in a fixed order and calls GL only for the members whose desired
// value differs from the applied one, on the context current on the calling
// thread, then records the block as applied. Only the thread that owns the
// context uses it.
class RenderContextStateOpenGL : public RenderContextState
{
public:
    // One per uniform binding point the buffer manager requires.
    static constexpr int32_t kBindingSlots = 29;

    // The manager's feature flags are read at the first Commit (the contexts
    // are made before the capability check runs); without one, SetFeatures.
    RenderContextStateOpenGL(RenderContext* context, RenderServerManagerOpenGL* manager);

    // What the device offers, read once the context exists: blending per
    // render target, GL_NV_depth_buffer_float, an unclamped depth range.
    void SetFeatures(bool perTargetBlending, bool nvDepthBufferFloat, bool unclampedDepthRange);

    // The number of GL state calls made (a group of calls for one member
    // counts once).
    int32_t Commit() override;
    // Before clears: only the depth and stencil write masks, then the colour
    // write masks, each sent when it differs and recorded as applied.
    void ApplyWriteMasks();
    void ApplyColourMasks();
    // A uniform block's buffer counts as bound only while its GL buffer is
    // the one it had when bound: a block whose buffer was re-created since is
    // bound again.
    bool IsBound(RenderResource* resource, int32_t binding) override;
    void Bind(RenderResource* resource, int32_t binding) override;
    // The viewport and the scissor box to the rectangle.
    void SetViewport(const Rect& rect) override;
    // One viewport per layer or split where the device has viewport arrays.
    void SetViewports(const Rect* rects, int32_t count) override;
    // Forgets what is bound (a thread taking the context over).
    void ForgetBindings();

private:
    struct Bound
    {
        RenderResource* resource = nullptr;
        uint32_t buffer = 0; // the block's GL buffer when it was bound
    };
    static uint32_t BufferNameOf(RenderResource* resource);
    std::vector<Bound> m_bound;
    RenderServerManagerOpenGL* m_manager;
    bool m_featuresRead = false;
    bool m_perTargetBlending = true;
    bool m_nvDepthBufferFloat = false;
    bool m_unclampedDepthRange = false;
};

} // namespace E2
