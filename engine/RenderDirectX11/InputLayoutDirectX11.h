#pragma once

#include "D3D11.h"
#include "geometry/SimpleGeometry.h"
#include "interface/VertexDecl.h"

#include <string>
#include <vector>

namespace E2 {

class RenderGeometryBuffer;
class RenderIndexBuffer;
class RenderVertexBuffer;

// The Direct3D 11 side of a vertex declaration: its input layout. Creating a
// layout needs the byte code of a vertex shader whose input matches, so the
// item generates a tiny shader whose input structure mirrors the
// declaration, compiles it and makes the layout from it. Made once, on the
// first bind of the declaration by any binder, and kept by the declaration.
class VertexDeclDirectX11 : public VertexDecl::APIItem
{
public:
    VertexDeclDirectX11() = default;
    ~VertexDeclDirectX11() override;

    // Sets the layout on the calling thread's device context; false without
    // a layout or a current device context.
    virtual bool Bind();

    ID3D11InputLayout* GetLayout() const { return m_layout; }

private:
    friend bool CreateInputLayout(VertexDeclDirectX11& item, const VertexDecl& decl);
    ID3D11InputLayout* m_layout = nullptr;
};

// "POSITION" (kinds 0 to 2) .. "Generic" (10); null past them.
const char* SemanticNameOfKind(int32_t kind);
// "float", "int", "uint" .. "float4" by component type; null past them.
const char* HlslTypeOfComponent(int32_t type);
// The semantic index of a usage key; -1 past the table.
int32_t SemanticIndexOfUsage(int32_t usage);
// The element format of a component type and count; DXGI_FORMAT_INVALID
// where none exists.
DXGI_FORMAT ElementFormat(int32_t type, int32_t count);

// The input descriptions and the shader text of a declaration.
struct InputLayoutSource
{
    std::vector<D3D11_INPUT_ELEMENT_DESC> elements;
    std::string text;
};
InputLayoutSource BuildInputLayoutSource(const VertexDecl& decl);

// Compiles the declaration's shader and creates the layout into the item on
// the published device; false (the item without a layout) on any failure.
bool CreateInputLayout(VertexDeclDirectX11& item, const VertexDecl& decl);
// The declaration's item, created and stored on first use; false when the
// layout cannot be made (nothing stored).
bool EnsureInputLayout(VertexDecl& decl);
// Binds the declaration's layout (EnsureInputLayout first).
bool BindInputLayout(VertexDecl& decl);

// Sets a declaration's layout with its vertex and index buffers.
class VertexBindCacheDirectX11 : public VertexBindCache
{
public:
    // The layout, then the vertex buffer, then the index buffer when given;
    // false at the first failure.
    virtual bool Bind(RenderGeometryBuffer* vertices, RenderGeometryBuffer* indices, VertexDecl* decl);
    bool BindGeometry(RenderContext* context, RenderVertexBuffer* vertices, RenderIndexBuffer* indices,
                      VertexDecl* decl) override;
    bool UnbindGeometry(RenderContext* context) override
    {
        (void)context;
        return true;
    }
};

class RenderStaticBuffer;

// A chunk's binder: its declaration and its two device buffers (the index
// buffer may be none), kept by Setup and bound by Bind.
class VertexCacheChunkAPIInfoDirectX11 : public RenderResourceThreadSpecific
{
public:
    ~VertexCacheChunkAPIInfoDirectX11() override;

    // EnsureInputLayout (false on failure), keeps the three, then Bind.
    virtual bool Setup(VertexDecl* decl, RenderStaticBuffer* vertices, RenderStaticBuffer* indices);
    // The declaration's layout when it has one, the vertex buffer, the index
    // buffer when present; false at the first failure.
    virtual bool Bind();
    virtual bool Unbind() { return true; }

private:
    VertexDecl* m_decl = nullptr;
    RenderStaticBuffer* m_vertices = nullptr;
    RenderStaticBuffer* m_indices = nullptr;
};

} // namespace E2
