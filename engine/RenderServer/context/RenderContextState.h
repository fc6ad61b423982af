#pragma once

#include "context/FrameBufferStack.h"

#include <cstdint>
#include <vector>

namespace E2 {

class RenderContext;
class RenderResource;

// The fixed-function state of one render context. Draw code edits the
// desired block (pushing and popping it around each list or material) and
// marks the group it touched dirty; a back end's Commit sends only the
// members of dirty groups that differ from what the device already has.
// One thread uses a context at a time: no locking.
class RenderContextState
{
public:
    // Depth and stencil dirty bits.
    static constexpr uint32_t kDepthTest = 0x1;
    static constexpr uint32_t kDepthWrite = 0x2;
    static constexpr uint32_t kDepthFunction = 0x4;
    static constexpr uint32_t kReversedDepth = 0x100;
    // Blending dirty bits (0x100 << target for a target's mask and enable).
    static constexpr uint32_t kAlphaToCoverage = 0x1;
    static constexpr uint32_t kBlendFactors = 0x2;
    static constexpr uint32_t kTargetMask0 = 0x100;
    // Rasteriser dirty bits.
    static constexpr uint32_t kCullMode = 0x1;
    static constexpr uint32_t kWireframe = 0x4;
    static constexpr uint32_t kDepthClamp = 0x8;
    static constexpr uint32_t kScissorTest = 0x10;
    static constexpr uint32_t kFrontFaceFlip = 0x80;
    static constexpr uint32_t kStackGrowth = 128;

    struct TargetBlend
    {
        int32_t colourSource, colourDestination, colourEquation;
        int32_t alphaSource, alphaDestination, alphaEquation;
    };

    // Plain bytes throughout (no bool) so that a block's bitwise complement
    // is still a valid block.
    struct Block
    {
        // Depth and stencil.
        uint32_t depthDirty;
        uint8_t depthTest;
        uint8_t depthWrite;
        int32_t depthFunction;
        uint8_t reversedDepth;
        uint8_t stencilTest;
        uint8_t stencilReadMask;
        uint8_t stencilWriteMask;
        uint32_t stencilReference;
        int32_t frontStencilOps[3]; // stencil fail, depth fail, pass
        int32_t frontStencilFunction;
        int32_t backStencilOps[3];
        int32_t backStencilFunction;
        // Blending.
        uint32_t blendDirty;
        uint8_t alphaToCoverage;
        float blendColour[4];
        TargetBlend targetBlend[2];
        uint8_t writeMask0[4];
        uint8_t blendEnable0;
        uint8_t writeMask1[4];
        uint8_t blendEnable1;
        // Rasteriser.
        uint32_t rasterDirty;
        int32_t cullMode; // 0 none, 1 back faces, 2 front faces
        float polygonOffsetFactor;
        int32_t polygonOffsetUnits;
        uint8_t polygonOffsetEnable;
        uint8_t frontFaceFlip;
        uint8_t wireframe;
        uint8_t depthClamp;
        uint8_t scissorTest;
        uint8_t multisample;
        uint8_t lineSmoothing;
    };

    // What a back end's Commit sends, one entry per member (or member group
    // the device sets in one call).
    enum Member : int32_t
    {
        kMemberDepthTest = 0,
        kMemberDepthWrite,
        kMemberDepthFunction, // also sent when reversed depth changes
        kMemberStencilTest,
        kMemberStencilMasks,
        kMemberFrontStencil,
        kMemberBackStencil,
        kMemberAlphaToCoverage,
        kMemberBlendColour,
        kMemberBlend0,
        kMemberBlend1,
        kMemberTarget0,
        kMemberTarget1,
        kMemberCullMode,
        kMemberPolygonOffset,
        kMemberFrontFace,
        kMemberWireframe,
        kMemberDepthClamp,
        kMemberScissorTest,
        kMemberMultisample,
        kMemberLineSmoothing,
        kMemberCount
    };

    struct Rect
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };

    explicit RenderContextState(RenderContext* context);
    virtual ~RenderContextState();
    RenderContextState(const RenderContextState&) = delete;
    RenderContextState& operator=(const RenderContextState&) = delete;

    // Applied := desired, dirty words cleared. Back ends send first.
    virtual int32_t Commit();
    virtual bool IsBound(RenderResource* resource, int32_t binding)
    {
        (void)resource;
        (void)binding;
        return false;
    }
    virtual void Bind(RenderResource* resource, int32_t binding)
    {
        (void)resource;
        (void)binding;
    }
    virtual void SetViewport(const Rect& rect);
    virtual void SetViewports(const Rect* rects, int32_t count);

    void Push();
    // Restores the top saved block and marks every group dirty; nothing on an
    // empty stack.
    void Pop();
    // Defaults into the desired block and their complement into the applied
    // one, so the next Commit sends everything.
    bool Reset();

    // The members of dirty groups that differ from the applied block, in
    // member order: what a back end's Commit sends.
    std::vector<Member> CollectChanges() const;
    // The device constant for a depth or stencil compare index under the
    // desired block's reversed-depth setting.
    uint64_t CompareValue(int32_t index) const;

    static Block Defaults();
    static bool SameMask(const uint8_t a[4], const uint8_t b[4]);
    static bool SameMaskAndEnable(const uint8_t a[4], uint8_t enableA, const uint8_t b[4], uint8_t enableB);
    static bool SameBlend(const TargetBlend& a, const TargetBlend& b);

    Block& Desired() { return m_desired; }
    const Block& Desired() const { return m_desired; }
    const Block& Applied() const { return m_applied; }
    RenderContext* GetContext() const { return m_context; }
    const Rect& GetViewport() const { return m_viewport; }
    void RequestViewportRefresh() { m_viewportRefresh = 1; }
    uint32_t GetStackCount() const { return static_cast<uint32_t>(m_stack.size()); }
    // The frames the context's drawing goes into.
    FrameBufferStack& GetFrameStack() { return m_frames; }
    uint32_t GetStackCapacity() const { return m_stackCapacity; }

protected:
    // For back ends that send single members outside Commit (before clears).
    Block& AppliedForBackEnd() { return m_applied; }
    // True when the rectangle must be sent (changed, or a refresh asked);
    // records it as current.
    bool TakeViewport(const Rect& rect);

private:
    RenderContext* m_context;
    Rect m_viewport;
    uint8_t m_viewportRefresh = 0;
    Block m_applied;
    Block m_desired;
    std::vector<Block> m_stack;
    uint32_t m_stackCapacity = 0;
    FrameBufferStack m_frames;
};

} // namespace E2
