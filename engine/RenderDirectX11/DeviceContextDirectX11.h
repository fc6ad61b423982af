#pragma once

#include "D3D11.h"
#include "manager/RenderContext.h"
#include "stats/RenderStatistics.h"

#include <cstdint>

namespace E2 {

class RenderContextStateDirectX11;
class RenderDeviceDirectX11;
class RenderWindow;

// Bytes a context's buffers hold on the device, by kind, and the bytes it
// uploaded; the buffer manager adds and subtracts on the calling thread's
// current context.
struct MemoryCountersDirectX11
{
    // [0] dynamic, [1] other.
    int64_t staticVertexBytes[2] = {};
    int64_t staticIndexBytes[2] = {};
    // Uniform buffers of kinds 1, 2, 4 and any other.
    int64_t uniformBytes[4] = {};
    uint64_t uniformUploads[4] = {};
    uint64_t uploadedBytes = 0;
    // Textures' texels and off-screen targets.
    int64_t textureBytes = 0;
    int64_t renderTargetBytes = 0;
    static int32_t UniformSlot(int32_t kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 4 ? 2 : 3; }
};

// One Direct3D 11 device context of a render thread. A context binds one
// render window at a time and becomes its thread's current context; every
// other part of the back end finds its Direct3D context through the calling
// thread's current device context (GetCurrentDeviceContext), never through a
// parameter. The current context and its index are per thread; the device
// context slot comes from the kernel's thread-slot registry under
// "DeviceContextTLSName".
//
// One render thread uses a context at a time: no lock.
class DeviceContextDirectX11 : public RenderContext
{
public:
    ~DeviceContextDirectX11() override;

    // Stores the index; deferred contexts first make their Direct3D context.
    virtual bool InitializeContext(RenderWindow* window, RenderContext* share, int32_t index);
    // Releases both interfaces.
    virtual void Shutdown();
    // False when a window is already bound.
    virtual bool MakeCurrent(RenderWindow* window);
    // False when the bound window is not oldWindow; binds newWindow's swap
    // chain (resized first when the window's size changed), or no targets.
    virtual bool SwitchWindow(RenderWindow* oldWindow, RenderWindow* newWindow);
    // False when the bound window is not window; leaves the thread with index
    // 3 and no current context.
    virtual bool ReleaseWindow(RenderWindow* window);

    // RenderContext.
    // A render thread's start: the context is made, then current on the
    // calling thread, where the back end's parts find it.
    bool Initialize(RenderContext* shared, int32_t slot) override
    {
        return InitializeContext(nullptr, shared, slot) && (GetCurrentDeviceContext() == this || MakeCurrent(nullptr));
    }
    void EndFrame() override;
    int32_t GetContextIndex() const override { return m_index; }
    RenderContextState* GetStateCache() override;
    using RenderContext::Release;

    ID3D11DeviceContext* GetDeviceContext() const { return m_context; }
    ID3D11DeviceContext1* GetDeviceContext1() const { return m_context1; }
    RenderContextStateDirectX11* GetState() const { return m_state; }
    RenderWindow* GetBoundWindow() const { return m_window; }
    RenderDeviceDirectX11* GetDevice() const { return m_device; }
    MemoryCountersDirectX11& Counters() { return m_counters; }
    RenderStatistics& Statistics() { return m_statistics; }

    static RenderContext* GetCurrentContext();
    static int32_t GetCurrentContextIndex();
    // None while no device context was ever made current in the process, or
    // on a thread that made none current.
    static DeviceContextDirectX11* GetCurrentDeviceContext();

protected:
    explicit DeviceContextDirectX11(RenderDeviceDirectX11* device);
    // Takes over the caller's references.
    void SetInterfaces(ID3D11DeviceContext* context, ID3D11DeviceContext1* context1);
    // Creates and owns a state bound to this context.
    void CreateState();

private:
    void SetThreadCurrent(RenderContext* context, int32_t index);
    void StoreInDeviceSlot();

    RenderDeviceDirectX11* m_device;
    RenderContextStateDirectX11* m_state = nullptr;
    RenderWindow* m_window = nullptr;
    int32_t m_index = -1;
    ID3D11DeviceContext* m_context = nullptr;
    ID3D11DeviceContext1* m_context1 = nullptr;
    MemoryCountersDirectX11 m_counters;
    RenderStatistics m_statistics;
};

// The device's immediate context: the only one on which drawing reaches the
// GPU. Always owns a render state.
class DrawContextDirectX11 : public DeviceContextDirectX11
{
public:
    explicit DrawContextDirectX11(RenderDeviceDirectX11* device);
    ~DrawContextDirectX11() override;
};

// A deferred context of the device, made by InitializeContext; owns a render
// state when built with one.
class DeferredContextDirectX11 : public DeviceContextDirectX11
{
public:
    DeferredContextDirectX11(RenderDeviceDirectX11* device, bool withState);
    ~DeferredContextDirectX11() override;
    bool InitializeContext(RenderWindow* window, RenderContext* share, int32_t index) override;
};

// The deferred context of the resource threads: no state.
class ResourceContextDirectX11 : public DeferredContextDirectX11
{
public:
    explicit ResourceContextDirectX11(RenderDeviceDirectX11* device);
    ~ResourceContextDirectX11() override;
};

// By kind: 1 a resource context, 2 a deferred context with state, 3 the draw
// context; none for any other kind.
DeviceContextDirectX11* CreateContextDirectX11(int32_t kind, RenderDeviceDirectX11* device);

} // namespace E2
