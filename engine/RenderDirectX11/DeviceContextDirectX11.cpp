/*
 * Manages the lifetime of Direct3D 11 contexts and records which one each thread is using. Making
 * a context current writes two per-thread records: the thread-local pointer with its index, and a
 * slot of the shared thread registry that GetCurrentDeviceContext reads. The base class owns one
 * reference to each interface it holds; draw contexts share the device's immediate context, while
 * deferred ones create theirs in InitializeContext. A context holds one window at a time, which
 * has to be released or switched before another is made current.
 */
#include "DeviceContextDirectX11.h"

#include "DirectXResultName.h"
#include "RenderContextStateDirectX11.h"
#include "RenderDeviceDirectX11.h"
#include "sync/ThreadSlotRegistry.h"

#include <atomic>

namespace E2 {

namespace {

constexpr const char* kDeferredContextSource = "..\\..\\engine\\RenderDirectX11\\DeferredContextDirectX11";
// Stored with a null context when a thread lets go of its context; a thread that never had one
// reads index 0 instead.
constexpr int32_t kReleasedContextIndex = 3;

thread_local RenderContext* t_currentContext = nullptr;
thread_local int32_t t_currentContextIndex = 0;
// The registry's slot of "DeviceContextTLSName"; -1 until the first device
// context is made current.
std::atomic<int64_t> g_deviceContextSlot{-1};

int64_t DeviceContextSlot()
{
    int64_t slot = g_deviceContextSlot.load(std::memory_order_acquire);
    if (slot < 0) {
        const uint32_t index = ThreadSlotRegistry::Get().GetSlot(Zel::PString("DeviceContextTLSName"));
        // A failed registration is not stored, so the next call asks the registry again.
        if (index == 0xFFFFFFFFu)
            return -1;
        // Every racing thread stores the same index.
        slot = int64_t(index);
        g_deviceContextSlot.store(slot, std::memory_order_release);
    }
    return slot;
}

} // namespace

DeviceContextDirectX11::DeviceContextDirectX11(RenderDeviceDirectX11* device) : m_device(device)
{
    InitStatistics(m_statistics, this);
}

DeviceContextDirectX11::~DeviceContextDirectX11()
{
    // Only the calling thread's records can be cleared here, so the context must not be current on
    // another thread when it is destroyed.
    if (t_currentContext == this)
        SetThreadCurrent(nullptr, kReleasedContextIndex);
    const int64_t slot = g_deviceContextSlot.load(std::memory_order_acquire);
    if (slot >= 0 && ThreadSlotRegistry::GetValue(uint32_t(slot)) == this)
        ThreadSlotRegistry::SetValue(uint32_t(slot), nullptr);
    Shutdown();
    delete m_state;
    ReleaseStatistics(m_statistics);
}

void DeviceContextDirectX11::SetInterfaces(ID3D11DeviceContext* context, ID3D11DeviceContext1* context1)
{
    // Takes over the caller's references without adding any; Shutdown later releases them. A
    // caller passing shared interfaces must therefore AddRef them first.
    Shutdown();
    m_context = context;
    m_context1 = context1;
}

void DeviceContextDirectX11::CreateState()
{
    // Pointers to the earlier state object become invalid here. A context for which this is never
    // called has a null state, as ResourceContextDirectX11 does.
    delete m_state;
    m_state = new RenderContextStateDirectX11(this);
}

RenderContextState* DeviceContextDirectX11::GetStateCache()
{
    return m_state;
}

bool DeviceContextDirectX11::InitializeContext(RenderWindow* window, RenderContext* share, int32_t index)
{
    (void)window;
    (void)share;
    m_index = index;
    return true;
}

void DeviceContextDirectX11::Shutdown()
{
    if (m_context1)
        m_context1->Release();
    if (m_context)
        m_context->Release();
    // Nulling both pointers makes a second Shutdown harmless, which matters because SetInterfaces
    // and the destructor both call it.
    m_context1 = nullptr;
    m_context = nullptr;
}

void DeviceContextDirectX11::SetThreadCurrent(RenderContext* context, int32_t index)
{
    t_currentContext = context;
    t_currentContextIndex = index;
}

void DeviceContextDirectX11::StoreInDeviceSlot()
{
    const int64_t slot = DeviceContextSlot();
    if (slot >= 0)
        ThreadSlotRegistry::SetValue(uint32_t(slot), this);
}

bool DeviceContextDirectX11::MakeCurrent(RenderWindow* window)
{
    // Refuses even the same window a second time; ReleaseWindow or SwitchWindow has to come first.
    if (m_window)
        return false;
    m_window = window;
    SetThreadCurrent(this, m_index);
    StoreInDeviceSlot();
    return true;
}

bool DeviceContextDirectX11::SwitchWindow(RenderWindow* oldWindow, RenderWindow* newWindow)
{
    // A context without a window accepts any oldWindow; otherwise oldWindow must be the one it
    // holds.
    if (m_window && m_window != oldWindow)
        return false;
    m_window = newWindow;
    SetThreadCurrent(this, m_index);
    StoreInDeviceSlot();
    // Without an interface the switch still counts as done, but no render target is bound.
    if (!m_context)
        return true;
    if (newWindow && m_device) {
        SwapChainRecordDirectX11 record;
        m_device->GetSwapChainRecord(newWindow, record);
        uint32_t width = 0, height = 0;
        // A swap chain whose size differs from the window's client area is resized before its
        // views are bound. The record is then read again, so the views and size are those that
        // hold after the resize.
        if (m_device->GetClientSize(newWindow, width, height) && (width != record.width || height != record.height)) {
            m_device->ResizeSwapChain(newWindow, width, height);
            m_device->GetSwapChainRecord(newWindow, record);
        }
        ID3D11RenderTargetView* views[1] = {record.renderTarget};
        m_context->OMSetRenderTargets(1, views, record.depthStencil);
    } else {
        // Without a new window, or without a device, the output targets are unbound so that later
        // draws do not reach the old window.
        m_context->OMSetRenderTargets(0, nullptr, nullptr);
    }
    return true;
}

bool DeviceContextDirectX11::ReleaseWindow(RenderWindow* window)
{
    if (m_window && m_window != window)
        return false;
    m_window = nullptr;
    // Only the thread-local record is cleared. The registry slot keeps its value, so
    // GetCurrentDeviceContext still returns the last context stored on this thread.
    SetThreadCurrent(nullptr, kReleasedContextIndex);
    return true;
}

void DeviceContextDirectX11::EndFrame()
{
    SnapshotFrame(m_statistics);
}

RenderContext* DeviceContextDirectX11::GetCurrentContext()
{
    return t_currentContext;
}

int32_t DeviceContextDirectX11::GetCurrentContextIndex()
{
    return t_currentContextIndex;
}

DeviceContextDirectX11* DeviceContextDirectX11::GetCurrentDeviceContext()
{
    const int64_t slot = g_deviceContextSlot.load(std::memory_order_acquire);
    // This only looks the slot up and never registers it, so the result is null until some context
    // has been made current.
    if (slot < 0)
        return nullptr;
    // StoreInDeviceSlot writes the pointer as this same class, which is what makes the cast back
    // valid.
    return static_cast<DeviceContextDirectX11*>(ThreadSlotRegistry::GetValue(uint32_t(slot)));
}

// Draw context ----------------------------------------------------------------

DrawContextDirectX11::DrawContextDirectX11(RenderDeviceDirectX11* device) : DeviceContextDirectX11(device)
{
    if (device) {
        ID3D11DeviceContext* immediate = device->GetImmediateContext();
        ID3D11DeviceContext1* immediate1 = device->GetImmediateContext1();
        // The immediate context belongs to the device. Each draw context adds its own reference,
        // because the base destructor releases one; otherwise destroying a draw context would use
        // up the device's reference.
        if (immediate)
            immediate->AddRef();
        if (immediate1)
            immediate1->AddRef();
        SetInterfaces(immediate, immediate1);
    }
    CreateState();
}

DrawContextDirectX11::~DrawContextDirectX11() = default;

// Deferred contexts -----------------------------------------------------------

DeferredContextDirectX11::DeferredContextDirectX11(RenderDeviceDirectX11* device, bool withState)
    : DeviceContextDirectX11(device)
{
    if (withState)
        CreateState();
}

DeferredContextDirectX11::~DeferredContextDirectX11() = default;

bool DeferredContextDirectX11::InitializeContext(RenderWindow* window, RenderContext* share, int32_t index)
{
    RenderDeviceDirectX11* device = GetDevice();
    if (!device || !device->GetDevice())
        return false;
    ID3D11DeviceContext* deferred = nullptr;
    const HRESULT created = device->GetDevice()->CreateDeferredContext(0, &deferred);
    if (created < 0 || !deferred) {
        device->ReportFailure(1, "InitializeContext: Failed to create deferred context.", kDeferredContextSource,
                              __LINE__, DirectXResultName(created));
        return false;
    }
    ID3D11DeviceContext1* deferred1 = nullptr;
    // The 11.1 interface is asked for only when the immediate context has one. In that case it is
    // required, and failing to get it fails the whole initialisation.
    if (device->GetImmediateContext1()) {
        void* queried = nullptr;
        const HRESULT result = deferred->QueryInterface(IID_ID3D11DeviceContext1, &queried);
        if (result < 0 || !queried) {
            // Ownership has not yet passed to SetInterfaces, so the new context must be released
            // by hand on this path.
            deferred->Release();
            device->ReportFailure(1, "Failed to create DirectX DirectX 11.1 device context.", kDeferredContextSource,
                                  __LINE__, DirectXResultName(result));
            return false;
        }
        deferred1 = static_cast<ID3D11DeviceContext1*>(queried);
    }
    // QueryInterface added a reference of its own, so both pointers are owned and Shutdown
    // releases each. Calling InitializeContext again replaces the earlier pair.
    SetInterfaces(deferred, deferred1);
    return DeviceContextDirectX11::InitializeContext(window, share, index);
}

ResourceContextDirectX11::ResourceContextDirectX11(RenderDeviceDirectX11* device)
    : DeferredContextDirectX11(device, false)
{
}

ResourceContextDirectX11::~ResourceContextDirectX11() = default;

DeviceContextDirectX11* CreateContextDirectX11(int32_t kind, RenderDeviceDirectX11* device)
{
    // Kinds 1 and 2 hold no interface until InitializeContext succeeds, whereas kind 3 takes the
    // device's in its constructor. The object comes from new, and an unknown kind gives null.
    switch (kind) {
    case 1:
        return new ResourceContextDirectX11(device);
    case 2:
        return new DeferredContextDirectX11(device, true);
    case 3:
        return new DrawContextDirectX11(device);
    default:
        return nullptr;
    }
}

} // namespace E2
