#pragma once

#include "D3D11.h"
#include "context/RenderContextState.h"

#include <cstdint>

namespace E2 {

class DeviceContextDirectX11;
class GLSLUniformBlock;

// The render state of one Direct3D 11 context. Draw code edits the pending
// record and asks for Apply, which makes a new depth-stencil, blend or
// rasterizer object only when that group's settings really differ from the
// applied ones (the stencil reference and blend factor change without a new
// object), sets the topology when the wanted primitive changed, and commits
// the pending record. A failed creation leaves the rest pending and dirty.
// It also sets viewports, clears the bound targets and remembers which
// uniform block sits on which constant-buffer register.
//
// Belongs to its context's render thread: no lock.
class RenderContextStateDirectX11 : public RenderContextState
{
public:
    struct FloatRect
    {
        float x = 0, y = 0, width = 0, height = 0;
    };

    explicit RenderContextStateDirectX11(DeviceContextDirectX11* context);
    ~RenderContextStateDirectX11() override;

    // 0, or the result of the state-object creation that failed.
    virtual HRESULT Apply();
    int32_t Commit() override { return Apply(); }

    // Whether every register of the block index's row holds this block with
    // its current buffer.
    virtual bool IsUniformBlockBound(const GLSLUniformBlock* block, int32_t blockIndex) const;
    // Records the block (or none) and its current buffer on every register of
    // the row.
    virtual void RecordUniformBlock(const GLSLUniformBlock* block, int32_t blockIndex);
    void SetViewport(const Rect& rect) override;
    void SetViewports(const Rect* rects, int32_t count) override;
    virtual void SetViewports(const FloatRect* rects, int32_t count);
    // A bound target frame: its colour views (the first with colour, the
    // others with zeros) and its depth; otherwise the bound window's back
    // buffer, as the two flags ask.
    void ClearTargets(bool clearColour, const float colour[4], bool clearDepth);

    // The primitive the next Apply sets (engine code 0..4).
    void SetPrimitive(uint8_t primitive) { m_wantedPrimitive = primitive; }
    uint8_t GetAppliedPrimitive() const { return m_appliedPrimitive; }

    ID3D11DepthStencilState* GetDepthStencilState() const { return m_depthStencil; }
    ID3D11BlendState* GetBlendState() const { return m_blend; }
    ID3D11RasterizerState* GetRasterizerState() const { return m_rasterizer; }

    // The descriptions Apply fills from a record.
    static D3D11_DEPTH_STENCIL_DESC DepthStencilDesc(const Block& block);
    static D3D11_BLEND_DESC BlendDesc(const Block& block);
    static D3D11_RASTERIZER_DESC RasterizerDesc(const Block& block);

private:
    struct CachedBinding
    {
        const GLSLUniformBlock* block = nullptr;
        ID3D11Buffer* buffer = nullptr;
    };

    DeviceContextDirectX11* m_owner;
    ID3D11DepthStencilState* m_depthStencil = nullptr;
    ID3D11BlendState* m_blend = nullptr;
    ID3D11RasterizerState* m_rasterizer = nullptr;
    uint8_t m_wantedPrimitive = 3;
    uint8_t m_appliedPrimitive = 5;
    CachedBinding m_bindings[3][29];
};

} // namespace E2
