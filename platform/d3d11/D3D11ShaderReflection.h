#pragma once

// The shader reflection interface D3DReflect answers: a shader's constant
// buffers (with their variables and types) and its bound resources, in the
// shapes and enumeration values of the Direct3D interface. Reflections are
// built from plain data (D3DReflectionData), so a reflector over any byte
// code only has to say what the byte code declares; D3DGlslang.h reads it
// from the compiler's SPIR-V. An index past the lists gives an object whose
// GetDesc answers E_FAIL, as the interface does.

#include "D3D11.h"

#include <string>
#include <vector>

enum D3D_SHADER_VARIABLE_CLASS : uint32_t
{
    D3D_SVC_SCALAR = 0,
    D3D_SVC_VECTOR = 1,
    D3D_SVC_MATRIX_ROWS = 2,
    D3D_SVC_MATRIX_COLUMNS = 3,
    D3D_SVC_OBJECT = 4,
    D3D_SVC_STRUCT = 5
};
enum D3D_SHADER_VARIABLE_TYPE : uint32_t
{
    D3D_SVT_VOID = 0,
    D3D_SVT_BOOL = 1,
    D3D_SVT_INT = 2,
    D3D_SVT_FLOAT = 3,
    D3D_SVT_UINT = 19,
    D3D_SVT_DOUBLE = 39
};
enum D3D_CBUFFER_TYPE : uint32_t
{
    D3D_CT_CBUFFER = 0,
    D3D_CT_TBUFFER = 1
};
enum D3D_SHADER_INPUT_TYPE : uint32_t
{
    D3D_SIT_CBUFFER = 0,
    D3D_SIT_TBUFFER = 1,
    D3D_SIT_TEXTURE = 2,
    D3D_SIT_SAMPLER = 3
};

struct D3D11_SHADER_DESC
{
    UINT Version;
    LPCSTR Creator;
    UINT Flags;
    UINT ConstantBuffers;
    UINT BoundResources;
};
struct D3D11_SHADER_BUFFER_DESC
{
    LPCSTR Name;
    D3D_CBUFFER_TYPE Type;
    UINT Variables;
    UINT Size;
    UINT uFlags;
};
struct D3D11_SHADER_VARIABLE_DESC
{
    LPCSTR Name;
    UINT StartOffset;
    UINT Size;
    UINT uFlags;
    const void* DefaultValue;
};
struct D3D11_SHADER_TYPE_DESC
{
    D3D_SHADER_VARIABLE_CLASS Class;
    D3D_SHADER_VARIABLE_TYPE Type;
    UINT Rows;
    UINT Columns;
    UINT Elements;
    UINT Members;
    UINT Offset;
    LPCSTR Name;
};
struct D3D11_SHADER_INPUT_BIND_DESC
{
    LPCSTR Name;
    D3D_SHADER_INPUT_TYPE Type;
    UINT BindPoint;
    UINT BindCount;
    UINT uFlags;
};

// Owned by their reflection: valid while it lives, never released.
struct ID3D11ShaderReflectionType
{
    virtual HRESULT GetDesc(D3D11_SHADER_TYPE_DESC* desc) = 0;

protected:
    ~ID3D11ShaderReflectionType() = default;
};
struct ID3D11ShaderReflectionVariable
{
    virtual HRESULT GetDesc(D3D11_SHADER_VARIABLE_DESC* desc) = 0;
    virtual ID3D11ShaderReflectionType* GetType() = 0;

protected:
    ~ID3D11ShaderReflectionVariable() = default;
};
struct ID3D11ShaderReflectionConstantBuffer
{
    virtual HRESULT GetDesc(D3D11_SHADER_BUFFER_DESC* desc) = 0;
    virtual ID3D11ShaderReflectionVariable* GetVariableByIndex(UINT index) = 0;

protected:
    ~ID3D11ShaderReflectionConstantBuffer() = default;
};
struct ID3D11ShaderReflection : IUnknown
{
    virtual HRESULT GetDesc(D3D11_SHADER_DESC* desc) = 0;
    virtual ID3D11ShaderReflectionConstantBuffer* GetConstantBufferByIndex(UINT index) = 0;
    // E_INVALIDARG past the list.
    virtual HRESULT GetResourceBindingDesc(UINT index, D3D11_SHADER_INPUT_BIND_DESC* desc) = 0;

protected:
    ~ID3D11ShaderReflection() = default;
};

inline constexpr IID IID_ID3D11ShaderReflection = {0x8d536ca1,
                                                   0x0cca,
                                                   0x4956,
                                                   {0xa8, 0x37, 0x78, 0x69, 0x63, 0x75, 0x55, 0x84}};

// What one shader declares.
struct D3DReflectionVariable
{
    std::string name;
    UINT offset = 0;
    UINT size = 0;
    D3D_SHADER_VARIABLE_CLASS variableClass = D3D_SVC_SCALAR;
    D3D_SHADER_VARIABLE_TYPE type = D3D_SVT_FLOAT;
    UINT rows = 1;
    UINT columns = 1;
    UINT elements = 0; // 0: not an array
};
struct D3DReflectionBuffer
{
    std::string name;
    D3D_CBUFFER_TYPE type = D3D_CT_CBUFFER;
    UINT size = 0;
    std::vector<D3DReflectionVariable> variables;
};
struct D3DReflectionResource
{
    std::string name;
    D3D_SHADER_INPUT_TYPE type = D3D_SIT_CBUFFER;
    UINT bindPoint = 0;
    UINT bindCount = 1;
};
struct D3DReflectionData
{
    std::vector<D3DReflectionBuffer> buffers;
    std::vector<D3DReflectionResource> resources;
};

// A reflection (one reference) over a copy of the data.
HRESULT D3DCreateReflection(const D3DReflectionData& data, ID3D11ShaderReflection** reflection);
