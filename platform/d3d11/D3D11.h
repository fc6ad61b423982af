/*
 * Declares the data and interfaces through which the back end talks to a device; there is no code
 * to run here. Description structs go to ID3D11Device, which makes buffers, textures, views,
 * shaders and state objects, and a context binds these and draws with them. For windows the path
 * leads from the device through IDXGIDevice and its adapter to the factory, whose swap chain
 * supplies the back buffer. Objects are counted references under IUnknown, and creation reports by
 * HRESULT and an out pointer. The interfaces have fewer methods than the system's, so a pointer
 * from the system's runtime cannot be called through them.
 */
#pragma once

// The Direct3D 11 calls the back end uses, as interfaces of our own: the
// device, its immediate and deferred contexts (with the 11.1 context where a
// device offers it), buffers, input layouts, state objects and views. The
// values of the enumerations are those the interface defines, so that
// descriptions read the same everywhere. Implemented by the recording device
// (D3D11Recording.h), which the back end's tests drive.

#include "Win32Com.h"

#include <cstddef>
#include <cstdint>

using UINT = uint32_t;
using UINT8 = uint8_t;
using INT = int32_t;
using FLOAT = float;
using BOOL = int32_t;
using SIZE_T = size_t;
using LPCSTR = const char*;

// A selection, not in numeric order and with gaps, so code must not loop over the values or use
// them as dense table indices. The names give the size: R32G32B32_FLOAT is three 32-bit channels,
// 12 bytes.
enum DXGI_FORMAT : uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SNORM = 51,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    // A typeless format fixes the bit layout but not the meaning. A depth texture made with it can
    // be written through a D32_FLOAT_S8X24_UINT view and read by a shader through a view of
    // another format.
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    // The parent of both D32_FLOAT and R32_FLOAT, for depth that is later sampled.
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    // Reads the depth part of a 24/8 depth-stencil texture in a shader; the format after it reads
    // the stencil part.
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_R8_UNORM = 61,
    // Block-compressed: sizes count 4 x 4 blocks, not texels. BC1 takes 8 bytes a block, BC2 and
    // BC3 take 16. A 256 x 256 BC1 level has 64 blocks in a row, so its row pitch is 512 and its
    // size 32768 bytes.
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    // Same layout as B8G8R8A8, but the fourth byte is ignored and reads as opaque alpha.
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_INVALID = 0xFFFFFFFFu, // no format: creation with it fails
};

// Decides who may touch the memory. IMMUTABLE needs its data at creation, DYNAMIC is rewritten by
// the CPU through Map, and STAGING is for copies to and from the CPU and cannot be bound to the
// pipeline.
enum D3D11_USAGE : uint32_t
{
    D3D11_USAGE_DEFAULT = 0,
    D3D11_USAGE_IMMUTABLE = 1,
    D3D11_USAGE_DYNAMIC = 2,
    D3D11_USAGE_STAGING = 3
};
// Bind flags are combined with "|": a depth texture that is also sampled has 0x40 | 0x8 = 0x48. A
// constant buffer is the exception and takes no other bind flag.
constexpr UINT D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr UINT D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr UINT D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr UINT D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr UINT D3D11_BIND_RENDER_TARGET = 0x20;
constexpr UINT D3D11_BIND_DEPTH_STENCIL = 0x40;
// The texture then needs six slices for a cube, one for each face.
constexpr UINT D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
constexpr UINT D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr UINT D3D11_CPU_ACCESS_READ = 0x20000;

// Kinds of access to choose from, not flags, although READ and WRITE happen to add up to
// READ_WRITE. For a dynamic buffer filled piece by piece, WRITE_NO_OVERWRITE appends behind data
// still in use and WRITE_DISCARD starts over with fresh memory once the buffer is full.
enum D3D11_MAP : uint32_t
{
    D3D11_MAP_READ = 1,
    D3D11_MAP_WRITE = 2,
    D3D11_MAP_READ_WRITE = 3,
    D3D11_MAP_WRITE_DISCARD = 4,
    D3D11_MAP_WRITE_NO_OVERWRITE = 5
};

// Per-instance data advances after InstanceDataStepRate instances instead of with each vertex.
enum D3D11_INPUT_CLASSIFICATION : uint32_t
{
    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1
};

// Decides how many primitives a vertex count makes: 6 vertices are 2 triangles as a list and 4 as
// a strip.
enum D3D11_PRIMITIVE_TOPOLOGY : uint32_t
{
    D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED = 0,
    D3D11_PRIMITIVE_TOPOLOGY_POINTLIST = 1,
    D3D11_PRIMITIVE_TOPOLOGY_LINELIST = 2,
    D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP = 3,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST = 4,
    D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP = 5
};

// The new value is on the left: LESS passes when the incoming depth is less than the stored one.
// Values start at 1, so a zeroed description holds no valid function.
enum D3D11_COMPARISON_FUNC : uint32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8
};
// ZERO stops depth writes but not the depth test.
enum D3D11_DEPTH_WRITE_MASK : uint32_t
{
    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1
};
// The SAT forms stop at the ends of the 8-bit range, while INCR and DECR wrap: 255 plus one stays
// 255 or becomes 0.
enum D3D11_STENCIL_OP : uint32_t
{
    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_ZERO = 2,
    D3D11_STENCIL_OP_REPLACE = 3,
    D3D11_STENCIL_OP_INCR_SAT = 4,
    D3D11_STENCIL_OP_DECR_SAT = 5,
    D3D11_STENCIL_OP_INVERT = 6,
    D3D11_STENCIL_OP_INCR = 7,
    D3D11_STENCIL_OP_DECR = 8
};
// Factors applied to the source and destination before the blend operation. With SRC_ALPHA and
// INV_SRC_ALPHA, a source alpha of 0.25 gives 0.25 of the source plus 0.75 of the destination. The
// _COLOR factors are not valid in the alpha fields.
enum D3D11_BLEND : uint32_t
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    // Takes its value from the blendFactor passed to OMSetBlendState, so it can change without a
    // new state object.
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    // The SRC1 factors use the pixel shader's second output, for blending with two sources into
    // one target.
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19
};
// SUBTRACT is source minus destination and REV_SUBTRACT the opposite. MIN and MAX ignore the blend
// factors.
enum D3D11_BLEND_OP : uint32_t
{
    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5
};
enum D3D11_FILL_MODE : uint32_t
{
    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3
};
// Which side counts as front comes from FrontCounterClockwise in the rasterizer description, so
// the two must be chosen together.
enum D3D11_CULL_MODE : uint32_t
{
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3
};
// Combined with "|" in ClearDepthStencilView; a part whose flag is left out keeps its contents.
constexpr UINT D3D11_CLEAR_DEPTH = 0x1;
constexpr UINT D3D11_CLEAR_STENCIL = 0x2;

struct D3D11_BUFFER_DESC
{
    // In bytes; for a constant buffer it must be a multiple of 16, so 20 bytes of constants need
    // 32.
    UINT ByteWidth;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
    UINT StructureByteStride;
};
struct D3D11_SUBRESOURCE_DATA
{
    const void* pSysMem;
    // Distance in bytes between rows, or between rows of blocks for compressed formats. It has no
    // meaning for a buffer.
    UINT SysMemPitch;
    UINT SysMemSlicePitch;
};
struct D3D11_MAPPED_SUBRESOURCE
{
    void* pData;
    // May be larger than the bytes of one row, so textures have to be copied row by row with this
    // step and not in one block.
    UINT RowPitch;
    UINT DepthPitch;
};
// One vertex attribute. Name and index together are matched with the shader's input: TEXCOORD1 is
// the name "TEXCOORD" with index 1. InputSlot selects the vertex buffer, and AlignedByteOffset the
// place within one of its elements.
struct D3D11_INPUT_ELEMENT_DESC
{
    LPCSTR SemanticName;
    UINT SemanticIndex;
    DXGI_FORMAT Format;
    UINT InputSlot;
    UINT AlignedByteOffset;
    D3D11_INPUT_CLASSIFICATION InputSlotClass;
    // Must be 0 for per-vertex data.
    UINT InstanceDataStepRate;
};
// One operation is chosen for each pixel: StencilFailOp when the stencil test fails,
// StencilDepthFailOp when it passes but depth fails, and StencilPassOp when both pass.
struct D3D11_DEPTH_STENCILOP_DESC
{
    D3D11_STENCIL_OP StencilFailOp;
    D3D11_STENCIL_OP StencilDepthFailOp;
    D3D11_STENCIL_OP StencilPassOp;
    D3D11_COMPARISON_FUNC StencilFunc;
};
struct D3D11_DEPTH_STENCIL_DESC
{
    BOOL DepthEnable;
    D3D11_DEPTH_WRITE_MASK DepthWriteMask;
    D3D11_COMPARISON_FUNC DepthFunc;
    BOOL StencilEnable;
    // Applied to both the reference and the stored value before they are compared; the write mask
    // limits which bits an operation can change.
    UINT8 StencilReadMask;
    UINT8 StencilWriteMask;
    D3D11_DEPTH_STENCILOP_DESC FrontFace;
    D3D11_DEPTH_STENCILOP_DESC BackFace;
};
struct D3D11_RENDER_TARGET_BLEND_DESC
{
    BOOL BlendEnable;
    D3D11_BLEND SrcBlend;
    D3D11_BLEND DestBlend;
    D3D11_BLEND_OP BlendOp;
    D3D11_BLEND SrcBlendAlpha;
    D3D11_BLEND DestBlendAlpha;
    D3D11_BLEND_OP BlendOpAlpha;
    // One bit for each channel, red lowest: 0xF writes all four and 0x7 leaves alpha alone.
    UINT8 RenderTargetWriteMask;
};
struct D3D11_BLEND_DESC
{
    BOOL AlphaToCoverageEnable;
    // When this is FALSE, RenderTarget[0] applies to all eight targets and the other entries are
    // ignored.
    BOOL IndependentBlendEnable;
    D3D11_RENDER_TARGET_BLEND_DESC RenderTarget[8];
};
struct D3D11_RASTERIZER_DESC
{
    D3D11_FILL_MODE FillMode;
    D3D11_CULL_MODE CullMode;
    // FALSE makes clockwise triangles, as seen on the target, the front faces.
    BOOL FrontCounterClockwise;
    // Counted in the smallest steps of the depth format, so the same number shifts depth by
    // different amounts in different formats. SlopeScaledDepthBias adds more for surfaces steep to
    // the viewer, and DepthBiasClamp limits the sum.
    INT DepthBias;
    FLOAT DepthBiasClamp;
    FLOAT SlopeScaledDepthBias;
    BOOL DepthClipEnable;
    BOOL ScissorEnable;
    BOOL MultisampleEnable;
    BOOL AntialiasedLineEnable;
};
// A count of 1 with quality 0 means no multisampling; a zeroed struct is not a valid setting.
struct DXGI_SAMPLE_DESC
{
    UINT Count;
    UINT Quality;
};
struct D3D11_TEXTURE2D_DESC
{
    UINT Width;
    UINT Height;
    // 0 asks for the full chain down to 1 x 1: a 256 x 256 texture gets 9 levels.
    UINT MipLevels;
    UINT ArraySize;
    DXGI_FORMAT Format;
    DXGI_SAMPLE_DESC SampleDesc;
    D3D11_USAGE Usage;
    UINT BindFlags;
    UINT CPUAccessFlags;
    UINT MiscFlags;
};
enum D3D11_SRV_DIMENSION : uint32_t
{
    D3D11_SRV_DIMENSION_UNKNOWN = 0,
    D3D11_SRV_DIMENSION_TEXTURE2D = 4,
    D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_SRV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7,
    D3D11_SRV_DIMENSION_TEXTURE3D = 8,
    D3D11_SRV_DIMENSION_TEXTURECUBE = 9
};
// The view's format and dimension with the levels (and, for arrays, the
// slices) it covers; one shape for every dimension.
struct D3D11_SHADER_RESOURCE_VIEW_DESC
{
    // Must be a typed format when the resource is typeless, as a shader needs to know how to read
    // the bits.
    DXGI_FORMAT Format;
    D3D11_SRV_DIMENSION ViewDimension;
    UINT MostDetailedMip;
    // Counted from MostDetailedMip; the largest UINT value means all the levels from there down.
    UINT MipLevels;
    UINT FirstArraySlice;
    UINT ArraySize;
};
enum D3D11_RTV_DIMENSION : uint32_t
{
    D3D11_RTV_DIMENSION_TEXTURE2D = 4,
    D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5,
    D3D11_RTV_DIMENSION_TEXTURE2DMS = 6,
    D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY = 7
};
// Numbered differently from the two enums above: 4 is a plain 2D texture for a shader or render
// target view, but an array for a depth view. Values must not be cast from one enum to another.
enum D3D11_DSV_DIMENSION : uint32_t
{
    D3D11_DSV_DIMENSION_TEXTURE2D = 3,
    D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4,
    D3D11_DSV_DIMENSION_TEXTURE2DMS = 5,
    D3D11_DSV_DIMENSION_TEXTURE2DMSARRAY = 6
};
// Level and slices of a target view; one shape for every dimension.
struct D3D11_RENDER_TARGET_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_RTV_DIMENSION ViewDimension;
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
struct D3D11_DEPTH_STENCIL_VIEW_DESC
{
    DXGI_FORMAT Format;
    D3D11_DSV_DIMENSION ViewDimension;
    UINT MipSlice;
    UINT FirstArraySlice;
    UINT ArraySize;
};
// The values are bit patterns: 0x40 added to linear filtering (0x15) gives ANISOTROPIC (0x55), and
// 0x80 on top gives the comparison form (0xd5). This is why the sampler description keeps the
// field as a plain UINT.
enum D3D11_FILTER : uint32_t
{
    D3D11_FILTER_MIN_MAG_MIP_POINT = 0,
    D3D11_FILTER_MIN_MAG_MIP_LINEAR = 0x15,
    D3D11_FILTER_ANISOTROPIC = 0x55,
    D3D11_FILTER_COMPARISON_ANISOTROPIC = 0xd5
};
enum D3D11_TEXTURE_ADDRESS_MODE : uint32_t
{
    D3D11_TEXTURE_ADDRESS_WRAP = 1,
    D3D11_TEXTURE_ADDRESS_MIRROR = 2,
    D3D11_TEXTURE_ADDRESS_CLAMP = 3,
    D3D11_TEXTURE_ADDRESS_BORDER = 4
};
constexpr UINT D3D11_MAX_MAXANISOTROPY = 16;
// As MaxLOD this leaves the choice of smaller levels unlimited.
constexpr float D3D11_FLOAT32_MAX = 3.402823466e+38f;
struct D3D11_SAMPLER_DESC
{
    UINT Filter; // D3D11_FILTER values and their combinations
    D3D11_TEXTURE_ADDRESS_MODE AddressU;
    D3D11_TEXTURE_ADDRESS_MODE AddressV;
    D3D11_TEXTURE_ADDRESS_MODE AddressW;
    FLOAT MipLODBias;
    // Matters for the anisotropic filters, with a range from 1 to D3D11_MAX_MAXANISOTROPY.
    UINT MaxAnisotropy;
    // Used with a comparison filter, which compares a reference value with each texel and filters
    // the results, as shadow maps need.
    D3D11_COMPARISON_FUNC ComparisonFunc;
    // Used where an address mode is BORDER and the coordinate falls outside the texture.
    FLOAT BorderColor[4];
    FLOAT MinLOD;
    FLOAT MaxLOD;
};

// In target pixels with the origin at the top left and y growing downwards. Depth after projection
// is mapped to MinDepth..MaxDepth, which must lie within 0 to 1.
struct D3D11_VIEWPORT
{
    FLOAT TopLeftX;
    FLOAT TopLeftY;
    FLOAT Width;
    FLOAT Height;
    FLOAT MinDepth;
    FLOAT MaxDepth;
};

// The 11.1 context, asked of a context with QueryInterface.
inline constexpr IID IID_ID3D11DeviceContext1 = {0xbb2c6faa,
                                                 0xb5fb,
                                                 0x4082,
                                                 {0x8e, 0x6b, 0x38, 0x8b, 0x8c, 0xfa, 0x90, 0xe1}};

struct ID3D11DeviceChild : IUnknown
{
protected:
    // Protected and not virtual, here and in the interfaces below: deleting through an interface
    // pointer does not compile, so an object's life ends through Release in the class that
    // implements it.
    ~ID3D11DeviceChild() = default;
};
// The common base of buffers and textures, which lets Map, UpdateSubresource, CopyResource and the
// view creation take either.
struct ID3D11Resource : ID3D11DeviceChild
{
protected:
    ~ID3D11Resource() = default;
};
struct ID3D11Buffer : ID3D11Resource
{
    virtual void GetDesc(D3D11_BUFFER_DESC* desc) = 0;

protected:
    ~ID3D11Buffer() = default;
};
struct ID3D11Texture2D : ID3D11Resource
{
    virtual void GetDesc(D3D11_TEXTURE2D_DESC* desc) = 0;

protected:
    ~ID3D11Texture2D() = default;
};
struct ID3D11ShaderResourceView : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_SHADER_RESOURCE_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11ShaderResourceView() = default;
};
struct ID3D11SamplerState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_SAMPLER_DESC* desc) = 0;

protected:
    ~ID3D11SamplerState() = default;
};
struct ID3D11InputLayout : ID3D11DeviceChild
{
protected:
    ~ID3D11InputLayout() = default;
};
struct ID3D11DepthStencilState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_DEPTH_STENCIL_DESC* desc) = 0;

protected:
    ~ID3D11DepthStencilState() = default;
};
struct ID3D11BlendState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_BLEND_DESC* desc) = 0;

protected:
    ~ID3D11BlendState() = default;
};
struct ID3D11RasterizerState : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_RASTERIZER_DESC* desc) = 0;

protected:
    ~ID3D11RasterizerState() = default;
};
struct ID3D11RenderTargetView : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_RENDER_TARGET_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11RenderTargetView() = default;
};
struct ID3D11DepthStencilView : ID3D11DeviceChild
{
    virtual void GetDesc(D3D11_DEPTH_STENCIL_VIEW_DESC* desc) = 0;

protected:
    ~ID3D11DepthStencilView() = default;
};

// Shader objects made from byte code; class linkage and instances are not
// used by the engine and are always none.
struct ID3D11VertexShader : ID3D11DeviceChild
{
protected:
    ~ID3D11VertexShader() = default;
};
struct ID3D11GeometryShader : ID3D11DeviceChild
{
protected:
    ~ID3D11GeometryShader() = default;
};
struct ID3D11PixelShader : ID3D11DeviceChild
{
protected:
    ~ID3D11PixelShader() = default;
};
struct ID3D11ClassLinkage : IUnknown
{
protected:
    ~ID3D11ClassLinkage() = default;
};
struct ID3D11ClassInstance : ID3D11DeviceChild
{
protected:
    ~ID3D11ClassInstance() = default;
};

// Binds state and issues draws. The prefixes name the pipeline stage: IA input assembly, VS, GS
// and PS the shaders, RS rasterizer, OM output. What is bound stays bound from draw to draw until
// it is replaced, so code that skips a call relies on what was set before.
struct ID3D11DeviceContext : ID3D11DeviceChild
{
    // Each shader stage has slots of its own: a buffer used by both vertex and pixel shaders has
    // to be set for both.
    virtual void VSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void GSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers) = 0;
    virtual void IASetInputLayout(ID3D11InputLayout* layout) = 0;
    // The three arrays run in parallel with count entries each; strides and offsets are in bytes.
    virtual void IASetVertexBuffers(UINT startSlot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                    const UINT* offsets) = 0;
    // The format is R16_UINT or R32_UINT. offset is in bytes while a draw's startIndex counts
    // indices: with R16_UINT, offset 64 and startIndex 10, reading begins at byte 84.
    virtual void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) = 0;
    virtual void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) = 0;
    // Replaces the whole set: targets beyond count, and the depth view if null, are unbound. A
    // texture bound here cannot be read as a shader resource at the same time.
    virtual void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                    ID3D11DepthStencilView* depthView) = 0;
    // The reference value is passed here and is not part of the state object, so one object serves
    // many reference values.
    virtual void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) = 0;
    // A null blendFactor means 1 in all four channels. sampleMask has one bit per sample, and
    // 0xFFFFFFFF keeps them all.
    virtual void OMSetBlendState(ID3D11BlendState* state, const FLOAT blendFactor[4], UINT sampleMask) = 0;
    virtual void RSSetState(ID3D11RasterizerState* state) = 0;
    virtual void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) = 0;
    // Fills the view's whole area, whatever viewport is set.
    virtual void ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) = 0;
    virtual void ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) = 0;
    // subresource is level + slice x levels: level 2 of slice 3 in a texture with 5 levels is 17.
    // The pointer in mapped holds until Unmap, which must come before a draw uses the resource.
    virtual HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                        D3D11_MAPPED_SUBRESOURCE* mapped) = 0;
    virtual void Unmap(ID3D11Resource* resource, UINT subresource) = 0;
    // A null box updates the whole subresource. The pitches describe the caller's data and not the
    // resource.
    virtual void UpdateSubresource(ID3D11Resource* resource, UINT subresource, const void* box, const void* data,
                                   UINT rowPitch, UINT depthPitch) = 0;
    virtual void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    // A null shader switches the stage off, which has to be done after a draw that used geometry
    // shading, or the shader stays active.
    virtual void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    virtual void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const* instances, UINT count) = 0;
    virtual void PSSetShaderResources(UINT startSlot, UINT count, ID3D11ShaderResourceView* const* views) = 0;
    virtual void PSSetSamplers(UINT startSlot, UINT count, ID3D11SamplerState* const* samplers) = 0;
    // Copies everything, so both resources must be of the same type and size and have compatible
    // formats.
    virtual void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) = 0;
    virtual void Draw(UINT vertexCount, UINT startVertex) = 0;
    // baseVertex is added to each index read and may be negative: index 3 with a base of 100
    // fetches vertex 103. This lets several meshes share one vertex buffer without rewriting their
    // indices.
    virtual void DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) = 0;
    virtual void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex,
                               UINT startInstance) = 0;
    // startInstance shifts where per-instance data is read from the vertex buffers; the instance
    // number seen by the shader still starts at 0.
    virtual void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                                      UINT startInstance) = 0;

protected:
    ~ID3D11DeviceContext() = default;
};

struct ID3D11DeviceContext1 : ID3D11DeviceContext
{
    // firstConstant and constantCount per buffer, in 16-byte constants.
    virtual void VSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                       const UINT* firstConstant, const UINT* constantCount) = 0;
    // Both values must be multiples of 16 constants, thus 256 bytes: a firstConstant of 16 starts
    // at byte 256, and a constantCount of 16 covers the next 256 bytes.
    virtual void GSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                       const UINT* firstConstant, const UINT* constantCount) = 0;
    virtual void PSSetConstantBuffers1(UINT startSlot, UINT count, ID3D11Buffer* const* buffers,
                                       const UINT* firstConstant, const UINT* constantCount) = 0;

protected:
    ~ID3D11DeviceContext1() = default;
};

// The graphics infrastructure (DXGI) the server manager asks of a device:
// its adapter and description, the adapter's factory, and the factory's
// swap chains for windows.
struct DXGI_RATIONAL
{
    UINT Numerator;
    UINT Denominator;
};
struct DXGI_MODE_DESC
{
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
// Window association: the interface leaves the window alone (no Alt+Enter).
constexpr UINT DXGI_MWA_NO_WINDOW_CHANGES = 0x1;
// With DISCARD the back buffer's contents are undefined after Present, so each frame has to draw
// the whole picture. It is the effect of the two that allows multisampled buffers.
enum DXGI_SWAP_EFFECT : uint32_t
{
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1
};
struct DXGI_SWAP_CHAIN_DESC
{
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};
// The adapter's name (UTF-16, ended by a zero) and its identifiers.
struct DXGI_ADAPTER_DESC
{
    // Room for 127 UTF-16 units and the ending zero.
    char16_t Description[128];
    UINT VendorId;
    UINT DeviceId;
    SIZE_T DedicatedVideoMemory;
};
// The top bit is set, which marks an HRESULT as a failure; the cast keeps the bit pattern.
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = static_cast<HRESULT>(0x887A0005);

// Identifiers of our layer's interfaces, asked of objects with
// QueryInterface or GetParent.
inline constexpr IID IID_IDXGIDevice = {0x5601a3c0, 0x7b1e, 0x4c61, {0x9a, 0x2f, 0x11, 0x0d, 0x3b, 0x44, 0x01, 0x01}};
// These four identifiers differ in their last byte alone, so a comparison has to cover all sixteen
// bytes.
inline constexpr IID IID_IDXGIAdapter = {0x5601a3c0, 0x7b1e, 0x4c61, {0x9a, 0x2f, 0x11, 0x0d, 0x3b, 0x44, 0x01, 0x02}};
inline constexpr IID IID_IDXGIFactory = {0x5601a3c0, 0x7b1e, 0x4c61, {0x9a, 0x2f, 0x11, 0x0d, 0x3b, 0x44, 0x01, 0x03}};
inline constexpr IID IID_ID3D11Texture2D = {0x5601a3c0, 0x7b1e, 0x4c61, {0x9a, 0x2f, 0x11, 0x0d, 0x3b, 0x44, 0x01, 0x04}};

struct IDXGIObject : IUnknown
{
    // Steps one level up, from device to adapter or from adapter to factory. The parent comes with
    // a reference that the caller has to release.
    virtual HRESULT GetParent(REFIID riid, void** parent) = 0;

protected:
    ~IDXGIObject() = default;
};
// Asked of a device with QueryInterface; its parent is the adapter.
struct IDXGIDevice : IDXGIObject
{
protected:
    ~IDXGIDevice() = default;
};
// Its parent is the factory.
struct IDXGIAdapter : IDXGIObject
{
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;

protected:
    ~IDXGIAdapter() = default;
};

// A window's swap chain: presented with a sync interval, taken out of
// full-screen mode before it is released; buffer 0 is the back buffer.
struct IDXGISwapChain : IUnknown
{
    // An interval of 0 presents at once, and 1 waits for the next vertical blank. The result needs
    // checking, as a lost device can first show up here.
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    // output names the monitor for full-screen mode; null leaves the choice to the interface.
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IUnknown* output) = 0;
    // The buffer as the interface asked (IID_ID3D11Texture2D), with a
    // reference for the caller.
    virtual HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) = 0;

protected:
    ~IDXGISwapChain() = default;
};

struct IDXGIFactory : IDXGIObject
{
    // device: the ID3D11Device the chain presents for.
    virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain) = 0;
    // Belongs to the factory that made the window's chain, so it has to be called on that same
    // factory, reached through the device's adapter.
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;

protected:
    ~IDXGIFactory() = default;
};

// Makes objects but does not draw; work is issued through a context. A successful creation gives
// the caller a reference to release.
struct ID3D11Device : IUnknown
{
    // initial may be null, except for an IMMUTABLE buffer, which could never be filled later.
    virtual HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                 ID3D11Buffer** buffer) = 0;
    // byteCode is that of a vertex shader, whose inputs the elements are checked against. The
    // layout can then serve other shaders with the same input signature.
    virtual HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* byteCode,
                                      SIZE_T byteCodeLength, ID3D11InputLayout** layout) = 0;
    virtual HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) = 0;
    virtual HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) = 0;
    virtual HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) = 0;
    virtual HRESULT CreateDeferredContext(UINT flags, ID3D11DeviceContext** context) = 0;
    // Adds a reference to the context returned, so each call needs a matching Release.
    virtual void GetImmediateContext(ID3D11DeviceContext** context) = 0;
    virtual HRESULT CreateVertexShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                       ID3D11VertexShader** shader) = 0;
    // initial: one entry per sub-resource (level + slice x levels), or none.
    virtual HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                                    ID3D11Texture2D** texture) = 0;
    // A null desc views the whole resource in its own format, which cannot work for a typeless
    // one.
    virtual HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                             ID3D11ShaderResourceView** view) = 0;
    virtual HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** sampler) = 0;
    virtual HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                           ID3D11RenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                           ID3D11DepthStencilView** view) = 0;
    virtual HRESULT CreateGeometryShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                         ID3D11GeometryShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* byteCode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                      ID3D11PixelShader** shader) = 0;
    // S_OK while the device works, else why it was lost.
    virtual HRESULT GetDeviceRemovedReason() = 0;

protected:
    ~ID3D11Device() = default;
};
