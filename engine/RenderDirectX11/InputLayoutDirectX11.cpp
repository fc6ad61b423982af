/*
 * Turns a vertex declaration into a Direct3D 11 input layout and binds it together with vertex and
 * index buffers. One pass over the declaration's streams yields both the element descriptions and
 * the text of a small vertex shader; the compiled shader and the descriptions then make the
 * layout. The result is stored on the declaration, so later binds skip the compile. Both binder
 * classes go through that stored item and set the layout first, then the vertex buffer, then the
 * optional index buffer, stopping at the first failure.
 */
#include "InputLayoutDirectX11.h"

#include "D3DCompiler.h"
#include "DeviceContextDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "buffers/RenderBuffer.h"

#include <cstdio>

namespace E2 {

namespace {

// Kinds 0, 1 and 2 share one name, so in a layout only the semantic index can tell them apart.
constexpr const char* kSemanticNames[11] = {"POSITION",     "POSITION",    "POSITION", "NORMAL",
                                            "BINORMAL",     "TANGENT",     "TEXCOORD", "COLOR",
                                            "BLENDINDICES", "BLENDWEIGHT", "Generic"};
// Rows match kFormats: the normalised 8-bit types 3 and 4 reach the shader as float, and type 10
// already names its four channels, so it goes with a count of 1.
constexpr const char* kHlslTypes[11] = {"float", "int", "uint", "float", "float", "int",
                                        "uint",  "int", "uint", "float", "float4"};

// Marks the pairs of type and count that the table does not map.
constexpr DXGI_FORMAT X = DXGI_FORMAT_INVALID;
// By component type, then component count 1 to 4.
constexpr DXGI_FORMAT kFormats[11][4] = {
    {X, X, X, X},
    {X, DXGI_FORMAT_R8G8_SINT, X, DXGI_FORMAT_R8G8B8A8_SINT},
    {X, DXGI_FORMAT_R8G8_UINT, X, DXGI_FORMAT_R8G8B8A8_UINT},
    {X, DXGI_FORMAT_R8G8_SNORM, X, DXGI_FORMAT_R8G8B8A8_SNORM},
    {X, DXGI_FORMAT_R8G8_UNORM, X, DXGI_FORMAT_R8G8B8A8_UNORM},
    {X, DXGI_FORMAT_R16G16_SINT, X, DXGI_FORMAT_R16G16B16A16_SINT},
    {X, DXGI_FORMAT_R16G16_UINT, X, DXGI_FORMAT_R16G16B16A16_UINT},
    {X, DXGI_FORMAT_R32G32_SINT, X, DXGI_FORMAT_R32G32B32A32_SINT},
    {X, DXGI_FORMAT_R32G32_UINT, X, DXGI_FORMAT_R32G32B32A32_UINT},
    {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT},
    {DXGI_FORMAT_R8G8B8A8_UNORM, X, X, X},
};

// Closes the VertIn structure that BuildInputLayoutSource opens. The body returns zeros because
// only the input signature of the compiled shader is used; it never draws.
constexpr const char* kShaderTail = "};\n\nstruct FragIn\n{\nfloat4 gl_Position : SV_POSITION;\nfloat2 fp_texture0uv : "
                                    "TEXCOORD0;\n};\nFragIn main( VertIn input )\n{\nFragIn output = "
                                    "(FragIn)0;\nreturn output;\n}\n";

} // namespace

const char* SemanticNameOfKind(int32_t kind)
{
    return (kind >= 0 && kind < 11) ? kSemanticNames[kind] : nullptr;
}

const char* HlslTypeOfComponent(int32_t type)
{
    return (type >= 0 && type < 11) ? kHlslTypes[type] : nullptr;
}

// Usages come in three runs of eight: 0 to 7 all give index 0, while the other two runs count from
// 0 again. Usage 10 gives 2, usage 19 gives 3, usage 5 gives 0.
int32_t SemanticIndexOfUsage(int32_t usage)
{
    if (usage >= 8 && usage <= 15)
        return usage - 8;
    if (usage >= 16 && usage <= 23)
        return usage - 16;
    return (usage >= 0 && usage < 8) ? 0 : -1;
}

DXGI_FORMAT ElementFormat(int32_t type, int32_t count)
{
    if (type < 0 || type >= 11 || count < 1 || count > 4)
        return DXGI_FORMAT_INVALID;
    // Counts start at 1 and columns at 0: type 5 with count 2 reads column 1,
    // DXGI_FORMAT_R16G16_SINT.
    return kFormats[type][count - 1];
}

// Descriptions and shader text come from the same loop, so names, indices and types agree; layout
// creation fails if the shader reads an input that the descriptions lack.
InputLayoutSource BuildInputLayoutSource(const VertexDecl& decl)
{
    InputLayoutSource source;
    source.text = "struct VertIn\n{\n";
    for (uint32_t s = 0; s < decl.GetStreamCount(); ++s) {
        for (const VertexDecl::Element& element : decl.GetStream(s).elements) {
            const char* semantic = SemanticNameOfKind(element.semantic);
            const int32_t index = SemanticIndexOfUsage(element.usage);
            D3D11_INPUT_ELEMENT_DESC desc = {};
            // Points into the static name table, so the description stays valid after this
            // function returns.
            desc.SemanticName = semantic;
            desc.SemanticIndex = UINT(index);
            desc.Format = ElementFormat(element.type, element.count);
            desc.InputSlot = s;
            desc.AlignedByteOffset = UINT(element.offset);
            desc.InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
            desc.InstanceDataStepRate = 0;
            source.elements.push_back(desc);

            const char* type = HlslTypeOfComponent(element.type);
            char line[256];
            // Type 9 with count 3, name "pos", kind 0 and usage 0 gives "float3 pos : POSITION0;".
            // A count of 1 puts a blank in place of the digit, which HLSL ignores.
            std::snprintf(line, sizeof line, "%s%c %s : %s%c;\n", type ? type : "",
                          element.count > 1 ? char('0' + element.count) : ' ', element.name.TextOrEmpty(),
                          semantic ? semantic : "", char('0' + index));
            source.text += line;
        }
    }
    source.text += kShaderTail;
    return source;
}

bool CreateInputLayout(VertexDeclDirectX11& item, const VertexDecl& decl)
{
    RenderDeviceDirectX11* server = RenderDeviceDirectX11::GetPublished();
    ID3D11Device* device = server ? server->GetDevice() : nullptr;
    if (!device)
        return false;
    // Kept in a local until the end, as both the compile and the layout creation read from its
    // storage.
    const InputLayoutSource source = BuildInputLayoutSource(decl);
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    const HRESULT compiled = D3DCompile(source.text.data(), source.text.size(), decl.GetName().TextOrEmpty(), nullptr,
                                        nullptr, "main", "vs_5_0", 0, 0, &code, &errors);
    // The compiler may hand back messages on success too, so this blob is released whatever the
    // result.
    if (errors)
        errors->Release();
    if (compiled < 0 || !code) {
        if (code)
            code->Release();
        return false;
    }
    // The creation call below overwrites m_layout, so a layout from an earlier call has to give up
    // its reference first.
    if (item.m_layout) {
        item.m_layout->Release();
        item.m_layout = nullptr;
    }
    const HRESULT created = device->CreateInputLayout(source.elements.data(), UINT(source.elements.size()),
                                                      code->GetBufferPointer(), code->GetBufferSize(), &item.m_layout);
    // The layout does not need the byte code once created, so it goes on success and failure
    // alike.
    code->Release();
    if (created < 0) {
        item.m_layout = nullptr;
        return false;
    }
    return item.m_layout != nullptr;
}

VertexDeclDirectX11::~VertexDeclDirectX11()
{
    if (m_layout)
        m_layout->Release();
}

bool VertexDeclDirectX11::Bind()
{
    DeviceContextDirectX11* context = DeviceContextDirectX11::GetCurrentDeviceContext();
    if (!m_layout || !context || !context->GetDeviceContext())
        return false;
    context->GetDeviceContext()->IASetInputLayout(m_layout);
    return true;
}

bool EnsureInputLayout(VertexDecl& decl)
{
    // Any stored item counts as done. A failed attempt stores nothing, so the next call compiles
    // again.
    if (decl.GetAPIItem())
        return true;
    auto* item = new VertexDeclDirectX11();
    const bool made = CreateInputLayout(*item, decl);
    if (made)
        decl.SetAPIItem(item);
    // Drops the creating reference on both paths: a failed item dies here, a stored one lives on
    // through the declaration.
    item->Release();
    return made;
}

bool BindInputLayout(VertexDecl& decl)
{
    if (!EnsureInputLayout(decl))
        return false;
    // An item of another type stored on the declaration fails the cast and gives false.
    auto* item = dynamic_cast<VertexDeclDirectX11*>(decl.GetAPIItem());
    return item && item->Bind();
}

bool VertexBindCacheDirectX11::Bind(RenderGeometryBuffer* vertices, RenderGeometryBuffer* indices, VertexDecl* decl)
{
    if (!decl || !vertices || !BindInputLayout(*decl))
        return false;
    if (!vertices->Bind())
        return false;
    return !indices || indices->Bind();
}

bool VertexBindCacheDirectX11::BindGeometry(RenderContext* context, RenderVertexBuffer* vertices,
                                            RenderIndexBuffer* indices, VertexDecl* decl)
{
    (void)context;
    // The context is not passed on; the layout goes to the calling thread's current device
    // context.
    return Bind(vertices, indices, decl);
}

VertexCacheChunkAPIInfoDirectX11::~VertexCacheChunkAPIInfoDirectX11()
{
    if (m_vertices)
        m_vertices->Release();
    if (m_indices)
        m_indices->Release();
}

bool VertexCacheChunkAPIInfoDirectX11::Setup(VertexDecl* decl, RenderStaticBuffer* vertices,
                                             RenderStaticBuffer* indices)
{
    // Fails before any member changes, so the previous declaration and buffers stay in place.
    if (!decl || !EnsureInputLayout(*decl))
        return false;
    // New references are taken before the old ones are dropped, so passing the buffers already
    // held cannot destroy them in between.
    if (vertices)
        vertices->AddRef();
    if (indices)
        indices->AddRef();
    if (m_vertices)
        m_vertices->Release();
    if (m_indices)
        m_indices->Release();
    // No reference is taken on the declaration: it has to outlive the binds made through this
    // object.
    m_decl = decl;
    m_vertices = vertices;
    m_indices = indices;
    // The three are already stored at this point, so a false result from here still leaves them
    // set for a later Bind.
    return Bind();
}

bool VertexCacheChunkAPIInfoDirectX11::Bind()
{
    // A missing declaration or item is no failure: the layout already set on the context stays,
    // and the buffers are still bound.
    if (m_decl)
        if (auto* item = dynamic_cast<VertexDeclDirectX11*>(m_decl->GetAPIItem()))
            if (!item->Bind())
                return false;
    if (!m_vertices || !m_vertices->Bind())
        return false;
    return !m_indices || m_indices->Bind();
}

} // namespace E2
