/*
 * Turns a D3D11CreateDevice call into a request for a process-wide installed function and hands
 * its answer back through the caller's pointers. A mutex guards that function, so it can be
 * installed or queried on one thread while another creates a device.
 */
#include "D3D11Device.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_factoryLock;
D3D11DeviceFunction g_factory;

} // namespace

void D3D11InstallDeviceFactory(D3D11DeviceFunction create)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(create);
}

bool D3D11HasDeviceFactory()
{
    std::lock_guard lock(g_factoryLock);
    return static_cast<bool>(g_factory);
}

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* obtained, ID3D11DeviceContext** immediate)
{
    if (device)
        *device = nullptr;
    if (immediate)
        *immediate = nullptr;
    if (adapter || software || (levelCount && !levels))
        return E_INVALIDARG;
    D3D11DeviceRequest request;
    request.driverType = driverType;
    request.flags = flags;
    request.sdkVersion = sdkVersion;
    if (levelCount)
        request.levels.assign(levels, levels + levelCount);
    else
        request.levels.push_back(D3D_FEATURE_LEVEL_11_0);
    // The function is copied out so that the lock is not held while it runs; it may then call the
    // two functions above without a deadlock.
    D3D11DeviceFunction create;
    {
        std::lock_guard lock(g_factoryLock);
        create = g_factory;
    }
    if (!create)
        return DXGI_ERROR_UNSUPPORTED;
    D3D11DeviceResult made = create(request);
    // Handles both a failure and a success that carries no device; the latter becomes E_FAIL.
    if (made.result < 0 || !made.device) {
        if (made.device)
            made.device->Release();
        return made.result < 0 ? made.result : E_FAIL;
    }
    if (obtained)
        *obtained = made.level;
    if (immediate)
        made.device->GetImmediateContext(immediate);
    if (device)
        *device = made.device;
    else
        made.device->Release();
    return S_OK;
}
