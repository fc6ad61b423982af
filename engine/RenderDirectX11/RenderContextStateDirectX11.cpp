/*
 * Turns the state a context wants into Direct3D 11 state objects and calls, sending only what
 * differs from the state last applied. Apply works through the depth-stencil, blend and rasterizer
 * groups in turn, then the primitive topology, and commits the base class's bookkeeping at the
 * end. One object per group is owned here and replaced when its description changes. Viewports and
 * clears skip Apply and go straight to the device context, though a clear still reads the desired
 * depth direction. A separate cache records which uniform block and buffer sit at each stage and
 * register, so a caller can ask whether a block is still bound.
 */
#include "RenderContextStateDirectX11.h"

#include "ConstantBufferBindings.h"
#include "DeviceContextDirectX11.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "RenderStateTablesDirectX11.h"

#include <cstring>

namespace E2 {

namespace {

using T = StateTableDirectX11;

template <typename V>
void ReleaseObject(V*& object)
{
    if (object)
        object->Release();
    // Apply reads a null member as "no object yet", so a creation that fails after this release is
    // tried again the next time the group is dirty.
    object = nullptr;
}

bool SameOps(const int32_t a[3], const int32_t b[3])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Everything of the depth-stencil group but the stencil reference.
bool SameDepthStencilObject(const RenderContextState::Block& a, const RenderContextState::Block& b)
{
    // The depth direction counts although it has no field in the description, because it selects
    // the table that the depth function is looked up in.
    return a.depthTest == b.depthTest && a.depthWrite == b.depthWrite && a.depthFunction == b.depthFunction &&
           a.reversedDepth == b.reversedDepth && a.stencilTest == b.stencilTest &&
           a.stencilReadMask == b.stencilReadMask && a.stencilWriteMask == b.stencilWriteMask &&
           SameOps(a.frontStencilOps, b.frontStencilOps) && a.frontStencilFunction == b.frontStencilFunction &&
           SameOps(a.backStencilOps, b.backStencilOps) && a.backStencilFunction == b.backStencilFunction;
}

// Leaves out the blend colour, which is an argument of OMSetBlendState and not part of the object,
// so a new colour needs a rebind but no new object.
bool SameBlendObject(const RenderContextState::Block& a, const RenderContextState::Block& b)
{
    return a.alphaToCoverage == b.alphaToCoverage &&
           RenderContextState::SameBlend(a.targetBlend[0], b.targetBlend[0]) &&
           RenderContextState::SameBlend(a.targetBlend[1], b.targetBlend[1]) &&
           RenderContextState::SameMaskAndEnable(a.writeMask0, a.blendEnable0, b.writeMask0, b.blendEnable0) &&
           RenderContextState::SameMaskAndEnable(a.writeMask1, a.blendEnable1, b.writeMask1, b.blendEnable1);
}

// NaN counts as a change.
bool SameFactor(const float a[4], const float b[4])
{
    // Written as a negated equality because NaN equals nothing, itself included; a plain != would
    // give the same answer, but a < or > test would let NaN pass as unchanged.
    for (int i = 0; i < 4; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

bool SameRasterizer(const RenderContextState::Block& a, const RenderContextState::Block& b)
{
    // The offset factor is compared by its bits, unlike the blend colour: an unchanged NaN counts
    // as the same here, while 0.0 and -0.0 count as different.
    return a.cullMode == b.cullMode &&
           std::memcmp(&a.polygonOffsetFactor, &b.polygonOffsetFactor, sizeof(float)) == 0 &&
           a.polygonOffsetUnits == b.polygonOffsetUnits && a.polygonOffsetEnable == b.polygonOffsetEnable &&
           a.frontFaceFlip == b.frontFaceFlip && a.wireframe == b.wireframe && a.depthClamp == b.depthClamp &&
           a.scissorTest == b.scissorTest && a.multisample == b.multisample && a.lineSmoothing == b.lineSmoothing;
}

// The three operations are taken in the order of the Direct3D struct: stencil fail, depth fail,
// pass.
D3D11_DEPTH_STENCILOP_DESC FaceDesc(const int32_t ops[3], int32_t function)
{
    return D3D11_DEPTH_STENCILOP_DESC{D3D11_STENCIL_OP(StateValueDirectX11(T::StencilOperation, ops[0])),
                                      D3D11_STENCIL_OP(StateValueDirectX11(T::StencilOperation, ops[1])),
                                      D3D11_STENCIL_OP(StateValueDirectX11(T::StencilOperation, ops[2])),
                                      D3D11_COMPARISON_FUNC(StateValueDirectX11(T::Compare, function))};
}

D3D11_RENDER_TARGET_BLEND_DESC TargetDesc(const RenderContextState::TargetBlend& blend, const uint8_t mask[4],
                                          uint8_t enable)
{
    D3D11_RENDER_TARGET_BLEND_DESC desc = {};
    desc.BlendEnable = enable ? 1 : 0;
    desc.SrcBlend = D3D11_BLEND(StateValueDirectX11(T::BlendFactor, blend.colourSource));
    desc.DestBlend = D3D11_BLEND(StateValueDirectX11(T::BlendFactor, blend.colourDestination));
    desc.BlendOp = D3D11_BLEND_OP(StateValueDirectX11(T::BlendOperation, blend.colourEquation));
    desc.SrcBlendAlpha = D3D11_BLEND(StateValueDirectX11(T::BlendFactor, blend.alphaSource));
    desc.DestBlendAlpha = D3D11_BLEND(StateValueDirectX11(T::BlendFactor, blend.alphaDestination));
    desc.BlendOpAlpha = D3D11_BLEND_OP(StateValueDirectX11(T::BlendOperation, blend.alphaEquation));
    // Packs one flag per channel into bits 0 to 3, red first. A mask of {1, 0, 1, 1} gives 1 + 4 +
    // 8 = 13, which writes everything but green; any non-zero byte counts as on.
    desc.RenderTargetWriteMask = UINT8((mask[0] ? 1 : 0) | (mask[1] ? 2 : 0) | (mask[2] ? 4 : 0) | (mask[3] ? 8 : 0));
    return desc;
}

} // namespace

RenderContextStateDirectX11::RenderContextStateDirectX11(DeviceContextDirectX11* context)
    : RenderContextState(context), m_owner(context)
{
}

RenderContextStateDirectX11::~RenderContextStateDirectX11()
{
    ReleaseObject(m_depthStencil);
    ReleaseObject(m_blend);
    ReleaseObject(m_rasterizer);
}

D3D11_DEPTH_STENCIL_DESC RenderContextStateDirectX11::DepthStencilDesc(const Block& b)
{
    D3D11_DEPTH_STENCIL_DESC desc = {};
    desc.DepthEnable = b.depthTest ? 1 : 0;
    desc.DepthWriteMask = b.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
    desc.DepthFunc =
        D3D11_COMPARISON_FUNC(StateValueDirectX11(b.reversedDepth ? T::ReversedCompare : T::Compare, b.depthFunction));
    desc.StencilEnable = b.stencilTest ? 1 : 0;
    desc.StencilReadMask = b.stencilReadMask;
    desc.StencilWriteMask = b.stencilWriteMask;
    // The stencil faces never take the reversed table.
    desc.FrontFace = FaceDesc(b.frontStencilOps, b.frontStencilFunction);
    desc.BackFace = FaceDesc(b.backStencilOps, b.backStencilFunction);
    return desc;
}

D3D11_BLEND_DESC RenderContextStateDirectX11::BlendDesc(const Block& b)
{
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = b.alphaToCoverage ? 1 : 0;
    // Without this Direct3D would use target 0's settings for every target and ignore target 1's.
    // Targets 2 to 7 stay zeroed, so their write mask is 0 and they receive no colour.
    desc.IndependentBlendEnable = 1;
    desc.RenderTarget[0] = TargetDesc(b.targetBlend[0], b.writeMask0, b.blendEnable0);
    desc.RenderTarget[1] = TargetDesc(b.targetBlend[1], b.writeMask1, b.blendEnable1);
    return desc;
}

D3D11_RASTERIZER_DESC RenderContextStateDirectX11::RasterizerDesc(const Block& b)
{
    D3D11_RASTERIZER_DESC desc = {};
    desc.FillMode = b.wireframe ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
    desc.CullMode = D3D11_CULL_MODE(StateValueDirectX11(T::CullMode, b.cullMode));
    // Counter-clockwise triangles are the front faces unless the flip is set; culling and the two
    // stencil faces both follow from this choice.
    desc.FrontCounterClockwise = b.frontFaceFlip ? 0 : 1;
    // With the offset disabled the three bias fields keep their zeros, whatever units and factor
    // the block holds.
    if (b.polygonOffsetEnable) {
        desc.DepthBias = b.polygonOffsetUnits;
        desc.DepthBiasClamp = 0.0f;
        desc.SlopeScaledDepthBias = b.polygonOffsetFactor;
    }
    // The two settings are opposites: clamping depth means not clipping against the near and far
    // planes.
    desc.DepthClipEnable = b.depthClamp ? 0 : 1;
    desc.ScissorEnable = 0;
    desc.MultisampleEnable = b.multisample ? 1 : 0;
    desc.AntialiasedLineEnable = b.lineSmoothing ? 1 : 0;
    return desc;
}

// Sends each dirty group that really changed. The first creation that fails ends the call with its
// HRESULT, so later groups, the topology and the commit are not reached; E_FAIL means there was no
// context or device to work with.
HRESULT RenderContextStateDirectX11::Apply()
{
    ID3D11DeviceContext* context = m_owner ? m_owner->GetDeviceContext() : nullptr;
    RenderDeviceDirectX11* server = m_owner ? m_owner->GetDevice() : nullptr;
    ID3D11Device* device = server ? server->GetDevice() : nullptr;
    if (!context || !device)
        return E_FAIL;
    const Block& pending = Desired();
    const Block& applied = Applied();

    if (pending.depthDirty) {
        // A dirty flag alone is not enough to rebuild: a value changed and then set back compares
        // equal and sends nothing. The null test covers the first use and a creation that failed
        // earlier.
        if (!SameDepthStencilObject(pending, applied) || !m_depthStencil) {
            const D3D11_DEPTH_STENCIL_DESC desc = DepthStencilDesc(pending);
            // Releasing the old object while it is still bound is allowed, since a Direct3D 11
            // context holds its own reference to bound state.
            ReleaseObject(m_depthStencil);
            const HRESULT result = device->CreateDepthStencilState(&desc, &m_depthStencil);
            if (result < 0)
                return result;
            context->OMSetDepthStencilState(m_depthStencil, pending.stencilReference);
        } else if (pending.stencilReference != applied.stencilReference) {
            // The reference value is a bind argument, so going from 1 to 2 with all else equal
            // rebinds the same object.
            context->OMSetDepthStencilState(m_depthStencil, pending.stencilReference);
        }
    }

    if (pending.blendDirty) {
        if (SameBlendObject(pending, applied) && m_blend) {
            if (!SameFactor(pending.blendColour, applied.blendColour))
                context->OMSetBlendState(m_blend, pending.blendColour, 0xFFFFFFFFu);
        } else {
            const D3D11_BLEND_DESC desc = BlendDesc(pending);
            ReleaseObject(m_blend);
            const HRESULT result = device->CreateBlendState(&desc, &m_blend);
            if (result < 0)
                return result;
            // The sample mask of all ones lets every sample be written.
            context->OMSetBlendState(m_blend, pending.blendColour, 0xFFFFFFFFu);
        }
    }

    if (pending.rasterDirty && (!SameRasterizer(pending, applied) || !m_rasterizer)) {
        const D3D11_RASTERIZER_DESC desc = RasterizerDesc(pending);
        ReleaseObject(m_rasterizer);
        const HRESULT result = device->CreateRasterizerState(&desc, &m_rasterizer);
        if (result < 0)
            return result;
        context->RSSetState(m_rasterizer);
    }

    // Topology has no dirty flag; its own wanted and applied pair decides, and it is recorded at
    // once because this call returns no result to check.
    if (m_wantedPrimitive != m_appliedPrimitive) {
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(StateValueDirectX11(T::Primitive, m_wantedPrimitive)));
        m_appliedPrimitive = m_wantedPrimitive;
    }
    // Must stay last: the comparisons above need the previously applied block, and a failed group
    // must not be committed.
    return RenderContextState::Commit();
}

// True only if every register listed for the block index holds this block with its present buffer.
// The buffer is compared too, so a block whose constant buffer was replaced since it was recorded
// no longer counts as bound.
bool RenderContextStateDirectX11::IsUniformBlockBound(const GLSLUniformBlock* block, int32_t blockIndex) const
{
    const ConstantBufferBindingRow* row = GetConstantBufferBinding(blockIndex);
    if (!row)
        return false;
    ID3D11Buffer* buffer = ConstantBufferOfBlock(block);
    for (int32_t i = 0; i < row->bindingCount; ++i) {
        const CachedBinding& cached = m_bindings[row->bindings[i].stage][row->bindings[i].reg];
        if (cached.block != block || cached.buffer != buffer)
            return false;
    }
    return true;
}

// Updates the cache only and makes no Direct3D call, so it belongs next to the real bind. A null
// block clears the entries of that index.
void RenderContextStateDirectX11::RecordUniformBlock(const GLSLUniformBlock* block, int32_t blockIndex)
{
    const ConstantBufferBindingRow* row = GetConstantBufferBinding(blockIndex);
    if (!row)
        return;
    ID3D11Buffer* buffer = block ? ConstantBufferOfBlock(block) : nullptr;
    for (int32_t i = 0; i < row->bindingCount; ++i)
        m_bindings[row->bindings[i].stage][row->bindings[i].reg] = CachedBinding{block, buffer};
}

void RenderContextStateDirectX11::SetViewport(const Rect& rect)
{
    TakeViewport(rect);
    const FloatRect floatRect{float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    SetViewports(&floatRect, 1);
}

// The base class is told of the first rectangle only, while all of them go to the device context.
void RenderContextStateDirectX11::SetViewports(const Rect* rects, int32_t count)
{
    if (!rects || count <= 0)
        return;
    TakeViewport(rects[0]);
    std::vector<FloatRect> floats;
    for (int32_t i = 0; i < count; ++i)
        floats.push_back(
            FloatRect{float(rects[i].x), float(rects[i].y), float(rects[i].width), float(rects[i].height)});
    SetViewports(floats.data(), count);
}

void RenderContextStateDirectX11::SetViewports(const FloatRect* rects, int32_t count)
{
    ID3D11DeviceContext* context = m_owner ? m_owner->GetDeviceContext() : nullptr;
    if (!context || !rects || count <= 0)
        return;
    std::vector<D3D11_VIEWPORT> viewports;
    // The depth range is 0 to 1 for reversed depth as well; the reversal lies in the compare
    // function and the clear value.
    for (int32_t i = 0; i < count; ++i)
        viewports.push_back(D3D11_VIEWPORT{rects[i].x, rects[i].y, rects[i].width, rects[i].height, 0.0f, 1.0f});
    context->RSSetViewports(UINT(count), viewports.data());
}

// Clears the frame on top of the stack, or the bound window's swap chain when the stack is empty.
// Direct3D clears ignore write masks, viewport and depth state, so Apply need not run first.
// Stencil is left as it is in both cases.
void RenderContextStateDirectX11::ClearTargets(bool clearColour, const float colour[4], bool clearDepth)
{
    ID3D11DeviceContext* context = m_owner ? m_owner->GetDeviceContext() : nullptr;
    RenderDeviceDirectX11* device = m_owner ? m_owner->GetDevice() : nullptr;
    if (!context || !device)
        return;
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The clear value is the farthest depth: 1 normally, 0 when depth is reversed.
    const float depth = Desired().reversedDepth ? 0.0f : 1.0f;
    if (RenderTargetFrame* frame = GetFrameStack().Top()) {
        FrameViewsDirectX11 views;
        device->GetFrameViews(frame, views);
        // Only what the flags ask: a depth-only clear keeps the colour.
        bool first = true;
        for (ID3D11RenderTargetView* view : views.colour) {
            // Empty slots do not use up the given colour. With views {null, A, B}, A gets the
            // colour and B gets zeros.
            if (!view || !clearColour)
                continue;
            context->ClearRenderTargetView(view, (first && colour) ? colour : kZero);
            first = false;
        }
        if (views.depth && clearDepth)
            context->ClearDepthStencilView(views.depth, D3D11_CLEAR_DEPTH, depth, 0);
        // A frame on the stack ends the clear here even if it has no views, so the window behind
        // it is not touched.
        return;
    }
    SwapChainRecordDirectX11 record;
    if (!m_owner->GetBoundWindow() || !device->GetSwapChainRecord(m_owner->GetBoundWindow(), record))
        return;
    if (clearColour && record.renderTarget)
        context->ClearRenderTargetView(record.renderTarget, colour ? colour : kZero);
    if (clearDepth && record.depthStencil)
        context->ClearDepthStencilView(record.depthStencil, D3D11_CLEAR_DEPTH, depth, 0);
}

} // namespace E2
