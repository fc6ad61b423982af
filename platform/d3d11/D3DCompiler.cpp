/*
 * Forwards the compiler entry points to process-wide functions that a program installs, and
 * provides the byte blobs that results travel in. A compile gathers the C-style arguments into one
 * request, calls the installed function and turns the strings it returns into blobs. One lock
 * guards both installed functions, and callers work on copies taken under it.
 */
#include "D3DCompiler.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

class Blob final : public ComCounted<ID3DBlob>
{
public:
    explicit Blob(size_t size) : m_bytes(size) {}
    void* GetBufferPointer() override { return m_bytes.data(); }
    SIZE_T GetBufferSize() override { return m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
};

std::mutex g_compilerLock;
D3DCompileFunction g_compile;
D3DReflectFunction g_reflect;

ID3DBlob* MakeBlob(const std::string& bytes)
{
    auto* blob = new Blob(bytes.size());
    // An empty vector may give a null data pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(blob->GetBufferPointer(), bytes.data(), bytes.size());
    return blob;
}

} // namespace

void D3DInstallCompiler(D3DCompileFunction compile)
{
    std::lock_guard lock(g_compilerLock);
    g_compile = std::move(compile);
}

void D3DInstallReflector(D3DReflectFunction reflect)
{
    std::lock_guard lock(g_compilerLock);
    g_reflect = std::move(reflect);
}

HRESULT D3DCreateBlob(SIZE_T size, ID3DBlob** blob)
{
    if (!blob)
        return E_INVALIDARG;
    *blob = new (std::nothrow) Blob(size);
    return *blob ? S_OK : E_OUTOFMEMORY;
}

HRESULT D3DCompile(const void* source, SIZE_T sourceLength, LPCSTR sourceName, const D3D_SHADER_MACRO* defines,
                   ID3DInclude* include, LPCSTR entryPoint, LPCSTR target, UINT flags1, UINT flags2, ID3DBlob** code,
                   ID3DBlob** errors)
{
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    if (!source || !code)
        return E_INVALIDARG;
    D3DCompileRequest request;
    // Taken by length, so the source needs no terminating null.
    request.source.assign(static_cast<const char*>(source), sourceLength);
    request.sourceName = sourceName ? sourceName : "";
    // The list ends at the first null Name; a null Definition becomes an empty value.
    for (const D3D_SHADER_MACRO* define = defines; define && define->Name; ++define)
        request.defines.emplace_back(define->Name, define->Definition ? define->Definition : "");
    request.include = include;
    request.entryPoint = entryPoint ? entryPoint : "";
    request.target = target ? target : "";
    request.flags1 = flags1;
    request.flags2 = flags2;

    D3DCompileFunction compile;
    {
        // Only the copy is made under the lock. The compile runs outside it, so a long one does
        // not hold up other callers and the function may itself install another.
        std::lock_guard lock(g_compilerLock);
        compile = g_compile;
    }
    D3DCompileResult result;
    if (compile)
        result = compile(request);
    else
        result = {E_FAIL, {}, "D3DCompile: no shader compiler is installed\n"};
    if (result.result >= 0)
        *code = MakeBlob(result.byteCode);
    // Messages are passed on after a success too, which is how warnings reach the caller.
    if (errors && !result.messages.empty())
        *errors = MakeBlob(result.messages);
    return result.result;
}

HRESULT D3DReflect(const void* byteCode, SIZE_T length, REFIID iid, void** reflector)
{
    if (reflector)
        *reflector = nullptr;
    if (!byteCode || !reflector)
        return E_INVALIDARG;
    D3DReflectFunction reflect;
    {
        std::lock_guard lock(g_compilerLock);
        reflect = g_reflect;
    }
    return reflect ? reflect(byteCode, length, iid, reflector) : E_NOTIMPL;
}
