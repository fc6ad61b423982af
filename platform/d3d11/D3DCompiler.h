#pragma once

// The shader compiler's entry points (D3DCompile, D3DReflect, D3DCreateBlob)
// over functions a program installs: the build carries no HLSL compiler of
// its own, so until one is installed D3DCompile fails with a message blob
// and D3DReflect answers E_NOTIMPL. Installing is process-wide and meant for
// start-up or a test's set-up, before any compile runs.

#include "D3D11.h"

#include <functional>
#include <utility>
#include <vector>
#include <string>

struct ID3DBlob : IUnknown
{
    virtual void* GetBufferPointer() = 0;
    virtual SIZE_T GetBufferSize() = 0;

protected:
    ~ID3DBlob() = default;
};

struct D3D_SHADER_MACRO
{
    LPCSTR Name;
    LPCSTR Definition;
};

enum D3D_INCLUDE_TYPE : uint32_t
{
    D3D_INCLUDE_LOCAL = 0,
    D3D_INCLUDE_SYSTEM = 1
};

// Not counted: the caller owns it for the length of the compile.
struct ID3DInclude
{
    virtual HRESULT Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                         UINT* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;

protected:
    ~ID3DInclude() = default;
};

// What one D3DCompile call was given.
struct D3DCompileRequest
{
    std::string source;
    std::string sourceName;
    std::vector<std::pair<std::string, std::string>> defines;
    ID3DInclude* include = nullptr;
    std::string entryPoint;
    std::string target;
    UINT flags1 = 0;
    UINT flags2 = 0;
};
// Byte code or messages back; a failure result with messages on failure.
struct D3DCompileResult
{
    HRESULT result = E_FAIL;
    std::string byteCode;
    std::string messages;
};

using D3DCompileFunction = std::function<D3DCompileResult(const D3DCompileRequest&)>;
using D3DReflectFunction = std::function<HRESULT(const void* byteCode, SIZE_T length, REFIID iid, void** reflector)>;

// An empty function puts the default back.
void D3DInstallCompiler(D3DCompileFunction compile);
void D3DInstallReflector(D3DReflectFunction reflect);

HRESULT D3DCompile(const void* source, SIZE_T sourceLength, LPCSTR sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, LPCSTR entryPoint, LPCSTR target, UINT flags1, UINT flags2, ID3DBlob** code,
                   ID3DBlob** errors);
HRESULT D3DReflect(const void* byteCode, SIZE_T length, REFIID iid, void** reflector);
HRESULT D3DCreateBlob(SIZE_T size, ID3DBlob** blob);
