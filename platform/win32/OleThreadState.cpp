/*
 * Counts OLE initialisation per thread and creates COM objects from a process-wide table of class
 * makers. The Co and Ole calls share one counter, and CoCreateInstance refuses to work while it is
 * zero on the calling thread. The table is shared by all threads under a mutex.
 */
#include "OleThreadState.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "Win32Com.h"

#include "Win32.h"
#include "Win32Log.h"

namespace win32 {

namespace {

thread_local uint32_t t_initCount = 0;

struct ComClass
{
    CLSID clsid;
    ComClassMaker maker;
};

std::mutex g_classesMutex;

std::vector<ComClass>& Classes()
{
    // Built on first use, so registration can run during static initialisation of other units.
    // Callers hold g_classesMutex.
    static std::vector<ComClass> classes;
    return classes;
}

} // namespace

void RegisterComClass(REFCLSID clsid, ComClassMaker maker)
{
    std::lock_guard<std::mutex> lock(g_classesMutex);
    for (ComClass& c : Classes()) {
        // Registering a class again replaces its maker, which keeps one entry per class.
        if (c.clsid == clsid) {
            c.maker = maker;
            return;
        }
    }
    Classes().push_back(ComClass{clsid, maker});
}

uint32_t OleThreadState::InitCount()
{
    return t_initCount;
}

} // namespace win32

HRESULT OleInitialize(void*)
{
    return win32::t_initCount++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize()
{
    // Without this check a surplus call would wrap the unsigned count and make the thread look
    // initialised.
    if (win32::t_initCount == 0) {
        win32::Log::Write("OleUninitialize> OLE is not initialised on this thread");
        return;
    }
    --win32::t_initCount;
}

HRESULT CoInitializeEx(void*, DWORD)
{
    return OleInitialize(nullptr);
}

void CoUninitialize()
{
    OleUninitialize();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (win32::t_initCount == 0) {
        win32::Log::Write("CoCreateInstance> COM is not initialised on this thread");
        return CO_E_NOTINITIALIZED;
    }
    win32::ComClassMaker maker = nullptr;
    {
        std::lock_guard<std::mutex> lock(win32::g_classesMutex);
        for (const win32::ComClass& c : win32::Classes()) {
            if (c.clsid == clsid)
                maker = c.maker;
        }
    }
    if (!maker) {
        win32::Log::Write("CoCreateInstance> class %08X is not registered", static_cast<unsigned>(clsid.Data1));
        return REGDB_E_CLASSNOTREG;
    }
    // Called after the mutex is released, so a maker may itself register or create classes.
    return maker(riid, object);
}

void* CoTaskMemAlloc(size_t bytes)
{
    // malloc may return null for zero bytes, which would look like a failure.
    return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* memory)
{
    std::free(memory);
}
