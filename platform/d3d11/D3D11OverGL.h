#pragma once

// A Direct3D 11 device that draws with OpenGL, on a headless device window
// of our GL layer (Mesa's software renderer in tests): buffers, textures
// (2D, arrays, cubes and multisampled), their views, samplers, the state
// objects, input layouts, vertex, geometry and pixel shaders from the byte
// code the HLSL compiler makes (translated for OpenGL), clears, copies, maps
// and the array and indexed draws, and the DXGI faces the server manager
// asks for (a swap chain's back buffer is a texture; presenting flushes).
//
// Rows are kept as Direct3D numbers them: row 0 of a texture or target is
// the top, for uploads, draws and read-backs alike. Deferred contexts carry
// out their calls at once.
//
// Any thread: every GL call runs on the device's own thread "D3D11OverGL",
// where its context stays current; a call from another thread is handed over
// and waited for, and no lock is held while the driver runs.

#include "D3D11.h"

#include <cstdint>
#include <string>

namespace d3d11gl {

// A new device (one reference, the caller's), or null with the reason; its
// immediate context offers the 11.1 interface (constant-buffer ranges) when
// asked for.
ID3D11Device* CreateDevice(std::string& messages, bool with11_1 = false);
// Installs devices of this kind behind D3D11CreateDevice: level 11.1 with its
// context when the request names it, else 11.0.
void InstallDeviceFactory();
// The GL texture name behind a texture of this device (0 for another's).
uint32_t GLTextureOf(ID3D11Texture2D* texture);

} // namespace d3d11gl
