#pragma once

// D3D11CreateDevice over a function a program installs, as the shader
// compiler's entry points are: the build carries no device of its own, so
// until one is installed every creation fails with DXGI_ERROR_UNSUPPORTED.
// Installing is process-wide and meant for start-up or a test's set-up,
// before a server asks for its device.

#include "D3D11.h"

#include <functional>
#include <vector>

enum D3D_DRIVER_TYPE : uint32_t
{
    D3D_DRIVER_TYPE_UNKNOWN = 0,
    D3D_DRIVER_TYPE_HARDWARE = 1,
    D3D_DRIVER_TYPE_REFERENCE = 2,
    D3D_DRIVER_TYPE_NULL = 3,
    D3D_DRIVER_TYPE_SOFTWARE = 4,
    D3D_DRIVER_TYPE_WARP = 5
};
enum D3D_FEATURE_LEVEL : uint32_t
{
    D3D_FEATURE_LEVEL_10_0 = 0xa000,
    D3D_FEATURE_LEVEL_10_1 = 0xa100,
    D3D_FEATURE_LEVEL_11_0 = 0xb000,
    D3D_FEATURE_LEVEL_11_1 = 0xb100
};
constexpr UINT D3D11_SDK_VERSION = 7;

// What one D3D11CreateDevice call asked for.
struct D3D11DeviceRequest
{
    D3D_DRIVER_TYPE driverType = D3D_DRIVER_TYPE_HARDWARE;
    UINT flags = 0;
    std::vector<D3D_FEATURE_LEVEL> levels;
    UINT sdkVersion = 0;
};
// The device (one reference, the caller's) at the level it gives, or a
// failure result and no device.
struct D3D11DeviceResult
{
    HRESULT result = E_FAIL;
    ID3D11Device* device = nullptr;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
};

using D3D11DeviceFunction = std::function<D3D11DeviceResult(const D3D11DeviceRequest&)>;

// An empty function puts the default (no device) back.
void D3D11InstallDeviceFactory(D3D11DeviceFunction create);
// True while a device factory is installed.
bool D3D11HasDeviceFactory();

// No adapter (the default one) and no software module are supported: either
// given fails with E_INVALIDARG. An empty level list asks for 11.0. The
// device, the level and the immediate context are written where asked (the
// device and context with a reference each); nothing is written on failure
// but nulls.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                          const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion, ID3D11Device** device,
                          D3D_FEATURE_LEVEL* obtained, ID3D11DeviceContext** immediate);
