#pragma once

// The little of COM the layer's OLE parts need: GUIDs, IUnknown and results.

#include <atomic>
#include <cstring>

#include "Win32CommonControls.h"

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b)
{
    return a == b;
}

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// An object of one interface and no other: one reference from its making,
// deleted at its last Release, every query for another interface refused.
template <class Interface>
class ComCounted : public Interface
{
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComCounted() = default;
    virtual ~ComCounted() = default;

private:
    std::atomic<ULONG> m_count{1};
};

// COM activation of in-process classes. Only the classes the layer itself
// provides can be made; each registers its maker at start-up.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

// Counted per thread together with OleInitialize: S_OK first, S_FALSE after.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
// CO_E_NOTINITIALIZED before CoInitializeEx on the thread; REGDB_E_CLASSNOTREG
// for a class nobody registered.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* memory);

namespace win32 {

using ComClassMaker = HRESULT (*)(REFIID riid, void** object);
// Registers (or replaces) the maker of an in-process class.
void RegisterComClass(REFCLSID clsid, ComClassMaker maker);

} // namespace win32
