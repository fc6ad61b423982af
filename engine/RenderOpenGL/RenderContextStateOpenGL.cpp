/*
 * Brings OpenGL in line with a render context's desired state by comparing it with the block of
 * state already applied and making GL calls only for what differs. Commit does this for depth and
 * stencil, blending and rasterisation, then hands over to the base class, which holds both blocks.
 * ApplyWriteMasks and ApplyColourMasks send just the masks between commits and record them as
 * applied, so the next commit does not repeat them. Uniform binding points have their own table,
 * which is only bookkeeping, and viewports pass through the base class's record before they reach
 * GL.
 */
#include "RenderContextStateOpenGL.h"

#include "RenderBufferManagerOpenGL.h"
#include "RenderServerManagerOpenGL.h"
#include "context/RenderStateTables.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

namespace E2 {

namespace {

void Enable(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// The state blocks hold table indices rather than GL enums; this helper and the two below
// translate them at the moment of the call.
GLenum Factor(int32_t index)
{
    return static_cast<GLenum>(BlendFactorTable().Value(index));
}

GLenum Equation(int32_t index)
{
    return static_cast<GLenum>(BlendEquationTable().Value(index));
}

GLenum StencilOp(int32_t index)
{
    return static_cast<GLenum>(StencilOperationTable().Value(index));
}

} // namespace

// The binding table gets its full size here, so each index that passes the range checks in IsBound
// and Bind has an entry.
RenderContextStateOpenGL::RenderContextStateOpenGL(RenderContext* context, RenderServerManagerOpenGL* manager)
    : RenderContextState(context), m_bound(kBindingSlots), m_manager(manager)
{
}

// Calling this before the first commit settles the features, because Commit then no longer asks
// the manager.
void RenderContextStateOpenGL::SetFeatures(bool perTargetBlending, bool nvDepthBufferFloat, bool unclampedDepthRange)
{
    m_perTargetBlending = perTargetBlending;
    m_nvDepthBufferFloat = nvDepthBufferFloat;
    m_unclampedDepthRange = unclampedDepthRange;
    m_featuresRead = true;
}

// Returns how many groups of state differed, not how many GL calls were made: a new cull mode
// counts once though it can take two calls, and a new stencil reference counts twice, once for
// each face.
int32_t RenderContextStateOpenGL::Commit()
{
    // The features are read at the first commit rather than in the constructor. Without a manager
    // they keep the values they have.
    if (!m_featuresRead && m_manager)
        SetFeatures(m_manager->IsFeatureSupported(9), m_manager->IsExtensionFeatureSupported(5),
                    m_manager->IsExtensionFeatureSupported(4));
    const Block& p = Desired();
    const Block& a = Applied();
    int32_t sent = 0;
    auto send = [&sent](bool differs) {
        if (differs)
            ++sent;
        return differs;
    };
    // A clear dirty flag skips the whole group, so a member changed without its flag being set is
    // not sent here.
    if (p.depthDirty) {
        if (send(p.depthTest != a.depthTest))
            Enable(GL_DEPTH_TEST, p.depthTest != 0);
        if (send(p.depthWrite != a.depthWrite))
            glDepthMask(p.depthWrite ? GL_TRUE : GL_FALSE);
        if (send(p.depthFunction != a.depthFunction || p.reversedDepth != a.reversedDepth)) {
            glDepthFunc(static_cast<GLenum>(CompareValue(p.depthFunction)));
            if (p.reversedDepth != a.reversedDepth) {
                // With the range -1 to 1 the depth after projection reaches the buffer unchanged
                // (0.25 stays 0.25), while 0 to 1 halves and shifts it (0.25 becomes 0.625). Plain
                // glDepthRange clamps its arguments to 0 to 1, so the range is set only where one
                // of the two unclamped ways exists.
                const double nearValue = p.reversedDepth ? -1.0 : 0.0;
                if (m_nvDepthBufferFloat && glDepthRangedNV)
                    glDepthRangedNV(nearValue, 1.0);
                else if (m_unclampedDepthRange)
                    glDepthRange(nearValue, 1.0);
            }
        }
        if (send(p.stencilTest != a.stencilTest))
            Enable(GL_STENCIL_TEST, p.stencilTest != 0);
        if (send(p.stencilWriteMask != a.stencilWriteMask))
            glStencilMask(p.stencilWriteMask);
        // GL takes function, reference and read mask in one call per face, so a change of the
        // reference or read mask has to resend both faces.
        const bool shared = p.stencilReadMask != a.stencilReadMask || p.stencilReference != a.stencilReference;
        if (send(shared || p.frontStencilFunction != a.frontStencilFunction))
            glStencilFuncSeparate(GL_FRONT, static_cast<GLenum>(CompareFunctionTable().Value(p.frontStencilFunction)),
                                  static_cast<GLint>(p.stencilReference), p.stencilReadMask);
        if (send(shared || p.backStencilFunction != a.backStencilFunction))
            glStencilFuncSeparate(GL_BACK, static_cast<GLenum>(CompareFunctionTable().Value(p.backStencilFunction)),
                                  static_cast<GLint>(p.stencilReference), p.stencilReadMask);
        for (int32_t face = 0; face < 2; ++face) {
            // The three operations stand in GL's order: stencil test fails, depth test fails, both
            // pass.
            const int32_t* ops = face == 0 ? p.frontStencilOps : p.backStencilOps;
            const int32_t* was = face == 0 ? a.frontStencilOps : a.backStencilOps;
            if (send(ops[0] != was[0] || ops[1] != was[1] || ops[2] != was[2]))
                glStencilOpSeparate(face == 0 ? GL_FRONT : GL_BACK, StencilOp(ops[0]), StencilOp(ops[1]),
                                    StencilOp(ops[2]));
        }
    }
    if (p.blendDirty) {
        if (send(p.alphaToCoverage != a.alphaToCoverage))
            Enable(GL_SAMPLE_ALPHA_TO_COVERAGE, p.alphaToCoverage != 0);
        auto equationsDiffer = [&](int32_t t) {
            return p.targetBlend[t].colourEquation != a.targetBlend[t].colourEquation ||
                   p.targetBlend[t].alphaEquation != a.targetBlend[t].alphaEquation;
        };
        auto factorsDiffer = [&](int32_t t) {
            const TargetBlend& x = p.targetBlend[t];
            const TargetBlend& y = a.targetBlend[t];
            return x.colourSource != y.colourSource || x.colourDestination != y.colourDestination ||
                   x.alphaSource != y.alphaSource || x.alphaDestination != y.alphaDestination;
        };
        // The calls without a target index set every draw buffer at once, so here target 0's
        // equations and factors serve all targets and target 1's are not looked at.
        if (!m_perTargetBlending) {
            const TargetBlend& t = p.targetBlend[0];
            if (send(equationsDiffer(0)))
                glBlendEquationSeparate(Equation(t.colourEquation), Equation(t.alphaEquation));
            if (send(factorsDiffer(0)))
                glBlendFuncSeparate(Factor(t.colourSource), Factor(t.colourDestination), Factor(t.alphaSource),
                                    Factor(t.alphaDestination));
        }
        if (send(std::memcmp(p.blendColour, a.blendColour, sizeof p.blendColour) != 0))
            glBlendColor(p.blendColour[0], p.blendColour[1], p.blendColour[2], p.blendColour[3]);
        for (GLuint target = 0; target < 2; ++target) {
            const TargetBlend& t = p.targetBlend[target];
            if (m_perTargetBlending) {
                if (send(equationsDiffer(int32_t(target))))
                    glBlendEquationSeparatei(target, Equation(t.colourEquation), Equation(t.alphaEquation));
                if (send(factorsDiffer(int32_t(target))))
                    glBlendFuncSeparatei(target, Factor(t.colourSource), Factor(t.colourDestination),
                                         Factor(t.alphaSource), Factor(t.alphaDestination));
            }
            // GL_BLEND as a whole follows target 0's flag.
            if (target == 0 && send(p.blendEnable0 != a.blendEnable0))
                Enable(GL_BLEND, p.blendEnable0 != 0);
            const uint8_t* mask = target == 0 ? p.writeMask0 : p.writeMask1;
            const uint8_t* applied = target == 0 ? a.writeMask0 : a.writeMask1;
            if (send(!SameMask(mask, applied)))
                glColorMaski(target, mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
        }
    }
    if (p.rasterDirty) {
        if (send(p.cullMode != a.cullMode || p.frontFaceFlip != a.frontFaceFlip)) {
            if (p.cullMode == 1 || p.cullMode == 2) {
                glEnable(GL_CULL_FACE);
                // Which side is culled is chosen through the front-face winding, and glCullFace is
                // not touched. Mode 1 without the flip gives counter-clockwise fronts and mode 2
                // clockwise ones; the flip swaps the two.
                const bool clockwise = (p.cullMode == 1) == (p.frontFaceFlip != 0);
                glFrontFace(clockwise ? GL_CW : GL_CCW);
            } else {
                glDisable(GL_CULL_FACE);
            }
        }
        if (send(p.polygonOffsetEnable != a.polygonOffsetEnable))
            Enable(GL_POLYGON_OFFSET_FILL, p.polygonOffsetEnable != 0);
        // The factor is compared by its bytes, so a NaN equals itself and is not sent again at
        // each commit.
        if (send(std::memcmp(&p.polygonOffsetFactor, &a.polygonOffsetFactor, sizeof(float)) != 0 ||
                 p.polygonOffsetUnits != a.polygonOffsetUnits))
            glPolygonOffset(p.polygonOffsetFactor, static_cast<float>(p.polygonOffsetUnits));
        if (send(p.wireframe != a.wireframe))
            glPolygonMode(GL_FRONT_AND_BACK, p.wireframe ? GL_LINE : GL_FILL);
        if (send(p.depthClamp != a.depthClamp))
            Enable(GL_DEPTH_CLAMP, p.depthClamp != 0);
        if (send(p.scissorTest != a.scissorTest))
            Enable(GL_SCISSOR_TEST, p.scissorTest != 0);
        if (send(p.multisample != a.multisample))
            Enable(GL_MULTISAMPLE, p.multisample != 0);
        if (send(p.lineSmoothing != a.lineSmoothing))
            Enable(GL_LINE_SMOOTH, p.lineSmoothing != 0);
    }
    // Both blocks are held by reference, so the base class's commit, which may change them, must
    // come after the last comparison.
    RenderContextState::Commit();
    return sent;
}

// glClear obeys these masks just as draws do. The dirty flags are neither read nor cleared, so
// other pending changes still wait for Commit.
void RenderContextStateOpenGL::ApplyWriteMasks()
{
    Block& p = Desired();
    Block& a = AppliedForBackEnd();
    if (p.depthWrite != a.depthWrite) {
        glDepthMask(p.depthWrite ? GL_TRUE : GL_FALSE);
        a.depthWrite = p.depthWrite;
    }
    if (p.stencilWriteMask != a.stencilWriteMask) {
        glStencilMask(p.stencilWriteMask);
        a.stencilWriteMask = p.stencilWriteMask;
    }
}

void RenderContextStateOpenGL::ApplyColourMasks()
{
    Block& p = Desired();
    Block& a = AppliedForBackEnd();
    for (GLuint target = 0; target < 2; ++target) {
        uint8_t* mask = target == 0 ? p.writeMask0 : p.writeMask1;
        uint8_t* applied = target == 0 ? a.writeMask0 : a.writeMask1;
        if (!SameMask(mask, applied)) {
            glColorMaski(target, mask[0] != 0, mask[1] != 0, mask[2] != 0, mask[3] != 0);
            std::memcpy(applied, mask, 4);
        }
    }
}

// Gives 0 for null and for a resource that is not a uniform block's GL buffer.
uint32_t RenderContextStateOpenGL::BufferNameOf(RenderResource* resource)
{
    const auto* block = dynamic_cast<const RenderBufferManagerOpenGL::UniformBlockAPIInfoOpenGL*>(resource);
    return block ? block->name : 0;
}

// The buffer name must match as well as the resource, because a block can change its GL buffer
// while staying the same object: recorded with name 7 and now holding 9, it counts as not bound.
bool RenderContextStateOpenGL::IsBound(RenderResource* resource, int32_t binding)
{
    if (binding < 0 || binding >= kBindingSlots || !resource)
        return false;
    const Bound& bound = m_bound[size_t(binding)];
    return bound.resource == resource && bound.buffer == BufferNameOf(resource);
}

// Only records the binding; the GL call is the caller's. Null empties the slot, and an index out
// of range is ignored.
void RenderContextStateOpenGL::Bind(RenderResource* resource, int32_t binding)
{
    if (binding >= 0 && binding < kBindingSlots)
        m_bound[size_t(binding)] = {resource, resource ? BufferNameOf(resource) : 0};
}

void RenderContextStateOpenGL::ForgetBindings()
{
    std::fill(m_bound.begin(), m_bound.end(), Bound{});
}

void RenderContextStateOpenGL::SetViewport(const Rect& rect)
{
    if (!TakeViewport(rect))
        return;
    glViewport(rect.x, rect.y, rect.width, rect.height);
    // The scissor box follows the viewport because glClear is limited by the scissor but not by
    // the viewport.
    glScissor(rect.x, rect.y, rect.width, rect.height);
}

void RenderContextStateOpenGL::SetViewports(const Rect* rects, int32_t count)
{
    if (!rects || count <= 0)
        return;
    // With one rectangle, or without indexed viewports, just the first rectangle is used.
    if (count == 1 || !GLEW_ARB_viewport_array) {
        SetViewport(rects[0]);
        return;
    }
    // Starts at 1 so that a query that writes nothing still leaves one viewport. Rectangles past
    // the device's limit are dropped: 20 on a device with 16 sets 16.
    GLint most = 1;
    glGetIntegerv(GL_MAX_VIEWPORTS, &most);
    const int32_t n = std::min<int32_t>(count, most);
    // The result is ignored on purpose: even when the first rectangle is unchanged the others may
    // differ, so all are sent.
    TakeViewport(rects[0]);
    for (int32_t i = 0; i < n; ++i) {
        glViewportIndexedf(GLuint(i), float(rects[i].x), float(rects[i].y), float(rects[i].width),
                           float(rects[i].height));
        glScissorIndexed(GLuint(i), rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
}

} // namespace E2
