/*
 * Keeps the render state a context wants beside the state last committed, and works out which
 * members differ. Setters elsewhere are expected to change the desired block; CollectChanges lists
 * the differences, and Commit then makes the desired block the applied one. Three dirty words, for
 * depth, blend and raster, gate the comparison group by group. Push and Pop save and restore only
 * the desired block, while Reset makes the whole state count as changed.
 */
#include "context/RenderContextState.h"

#include "context/RenderStateTables.h"

#include <cstring>

namespace E2 {

namespace {

// Compares bytes, not values: for floats, 0.0 and -0.0 count as different, which costs at most a
// needless change.
template <typename T>
bool Same(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

RenderContextState::Block RenderContextState::Defaults()
{
    Block b;
    // Zeroing first gives every member not set below a known value, and the block can then be
    // copied and compared as bytes.
    std::memset(&b, 0, sizeof b);
    b.depthDirty = b.blendDirty = b.rasterDirty = 0xFFFFFFFFu;
    b.depthTest = 1;
    b.depthWrite = 1;
    b.depthFunction = kCompareLessEqual;
    b.stencilWriteMask = 0xFF;
    for (int i = 0; i < 3; ++i)
        b.frontStencilOps[i] = b.backStencilOps[i] = kStencilKeep;
    b.frontStencilFunction = b.backStencilFunction = kCompareAlways;
    // One, zero and add mean source * 1 + target * 0, so blending is enabled by default yet simply
    // replaces the target's colour.
    for (TargetBlend& t : b.targetBlend)
        t = TargetBlend{kFactorOne, kFactorZero, kBlendAdd, kFactorOne, kFactorZero, kBlendAdd};
    for (int i = 0; i < 4; ++i)
        b.writeMask0[i] = b.writeMask1[i] = 1;
    b.blendEnable0 = b.blendEnable1 = 1;
    b.cullMode = 1;
    b.scissorTest = 1;
    b.multisample = 1;
    return b;
}

RenderContextState::RenderContextState(RenderContext* context) : m_context(context), m_frames(context)
{
    std::memset(&m_applied, 0, sizeof m_applied);
    std::memset(&m_desired, 0, sizeof m_desired);
    for (int i = 0; i < 4; ++i)
        m_applied.writeMask0[i] = m_applied.writeMask1[i] = m_desired.writeMask0[i] = m_desired.writeMask1[i] = 1;
    Reset();
}

RenderContextState::~RenderContextState() = default;

int32_t RenderContextState::Commit()
{
    // The copy brings the dirty words along, so they are cleared in both blocks. CollectChanges
    // must run before this; afterwards it returns nothing until a group is marked dirty again.
    m_applied = m_desired;
    m_applied.depthDirty = m_applied.blendDirty = m_applied.rasterDirty = 0;
    m_desired.depthDirty = m_desired.blendDirty = m_desired.rasterDirty = 0;
    return 0;
}

void RenderContextState::SetViewport(const Rect& rect)
{
    TakeViewport(rect);
}

void RenderContextState::SetViewports(const Rect* rects, int32_t count)
{
    // Only the first rectangle counts; a null array or a count of 0 keeps the current viewport.
    if (rects && count > 0)
        TakeViewport(rects[0]);
}

bool RenderContextState::TakeViewport(const Rect& rect)
{
    // True when the rectangle differs from the stored one or a refresh was asked for. The refresh
    // request is used up by this call, so repeating the same rectangle then gives false.
    const bool send = m_viewportRefresh || !(rect == m_viewport);
    m_viewport = rect;
    m_viewportRefresh = 0;
    return send;
}

void RenderContextState::Push()
{
    // Capacity grows by a fixed step rather than at the vector's own rate, and is not given back
    // by Pop.
    if (m_stack.size() == m_stackCapacity) {
        m_stackCapacity += kStackGrowth;
        m_stack.reserve(m_stackCapacity);
    }
    m_stack.push_back(m_desired);
}

void RenderContextState::Pop()
{
    if (m_stack.empty())
        return;
    m_desired = m_stack.back();
    m_stack.pop_back();
    // The saved dirty words are out of date if anything was committed since the Push. For example,
    // cull mode 1 is saved clean, 0 is set and committed, then Pop restores 1: without the marks,
    // CollectChanges would skip the group and the change would be lost.
    m_desired.depthDirty = m_desired.blendDirty = m_desired.rasterDirty = 0xFFFFFFFFu;
}

bool RenderContextState::Reset()
{
    m_desired = Defaults();
    unsigned char bytes[sizeof(Block)];
    std::memcpy(bytes, &m_desired, sizeof bytes);
    // No byte equals its own complement (0x01 becomes 0xFE), so every member of the applied block
    // now differs from the defaults. CollectChanges straight after a Reset therefore lists all 21
    // members, whatever was applied before.
    for (unsigned char& c : bytes)
        c = static_cast<unsigned char>(~c);
    std::memcpy(&m_applied, bytes, sizeof bytes);
    return true;
}

uint64_t RenderContextState::CompareValue(int32_t index) const
{
    // The same function index gives its value from another table when depth is reversed.
    return (m_desired.reversedDepth ? ReversedCompareFunctionTable() : CompareFunctionTable()).Value(index);
}

bool RenderContextState::SameMask(const uint8_t a[4], const uint8_t b[4])
{
    return std::memcmp(a, b, 4) == 0;
}

bool RenderContextState::SameMaskAndEnable(const uint8_t a[4], uint8_t enableA, const uint8_t b[4], uint8_t enableB)
{
    return SameMask(a, b) && enableA == enableB;
}

bool RenderContextState::SameBlend(const TargetBlend& a, const TargetBlend& b)
{
    return Same(a, b);
}

// A dirty group is only a reason to look: a member changed and then set back is not listed. The
// order of the result is fixed by the code, depth first, then blend, then raster.
std::vector<RenderContextState::Member> RenderContextState::CollectChanges() const
{
    std::vector<Member> out;
    const Block& d = m_desired;
    const Block& a = m_applied;
    if (d.depthDirty) {
        if (d.depthTest != a.depthTest)
            out.push_back(kMemberDepthTest);
        if (d.depthWrite != a.depthWrite)
            out.push_back(kMemberDepthWrite);
        // Reversing depth changes the table CompareValue reads, so the function has to be sent
        // again even when its index is the same.
        if (d.depthFunction != a.depthFunction || d.reversedDepth != a.reversedDepth)
            out.push_back(kMemberDepthFunction);
        if (d.stencilTest != a.stencilTest)
            out.push_back(kMemberStencilTest);
        if (d.stencilReadMask != a.stencilReadMask || d.stencilWriteMask != a.stencilWriteMask ||
            d.stencilReference != a.stencilReference)
            out.push_back(kMemberStencilMasks);
        if (!Same(d.frontStencilOps, a.frontStencilOps) || d.frontStencilFunction != a.frontStencilFunction)
            out.push_back(kMemberFrontStencil);
        if (!Same(d.backStencilOps, a.backStencilOps) || d.backStencilFunction != a.backStencilFunction)
            out.push_back(kMemberBackStencil);
    }
    if (d.blendDirty) {
        if (d.alphaToCoverage != a.alphaToCoverage)
            out.push_back(kMemberAlphaToCoverage);
        if (!Same(d.blendColour, a.blendColour))
            out.push_back(kMemberBlendColour);
        if (!SameBlend(d.targetBlend[0], a.targetBlend[0]))
            out.push_back(kMemberBlend0);
        if (!SameBlend(d.targetBlend[1], a.targetBlend[1]))
            out.push_back(kMemberBlend1);
        // Write mask and blend enable form one member per target, so a change in either lists the
        // target once.
        if (!SameMaskAndEnable(d.writeMask0, d.blendEnable0, a.writeMask0, a.blendEnable0))
            out.push_back(kMemberTarget0);
        if (!SameMaskAndEnable(d.writeMask1, d.blendEnable1, a.writeMask1, a.blendEnable1))
            out.push_back(kMemberTarget1);
    }
    if (d.rasterDirty) {
        if (d.cullMode != a.cullMode)
            out.push_back(kMemberCullMode);
        if (!Same(d.polygonOffsetFactor, a.polygonOffsetFactor) || d.polygonOffsetUnits != a.polygonOffsetUnits ||
            d.polygonOffsetEnable != a.polygonOffsetEnable)
            out.push_back(kMemberPolygonOffset);
        if (d.frontFaceFlip != a.frontFaceFlip)
            out.push_back(kMemberFrontFace);
        if (d.wireframe != a.wireframe)
            out.push_back(kMemberWireframe);
        if (d.depthClamp != a.depthClamp)
            out.push_back(kMemberDepthClamp);
        if (d.scissorTest != a.scissorTest)
            out.push_back(kMemberScissorTest);
        if (d.multisample != a.multisample)
            out.push_back(kMemberMultisample);
        if (d.lineSmoothing != a.lineSmoothing)
            out.push_back(kMemberLineSmoothing);
    }
    return out;
}

} // namespace E2
