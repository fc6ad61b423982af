#pragma once

// What a program that draws one picture through the server's client interface
// does around its scene: load a buffer and wait until the server holds it,
// and read a view's picture back. For the drive's and the editor preview's
// renderers, which draw a frame on demand and write it out.

#include <chrono>
#include <cstdint>
#include <vector>

namespace E2 {

class ServerInterfaceMain;
class VertexDecl;

// Registers a buffer of the kind (vertex or index), gives it the declaration
// when there is one and hands the server a copy of count elements of size
// bytes. Returns the buffer's handle.
uint64_t LoadClientBuffer(ServerInterfaceMain& iface, int32_t kind, const void* data, uint32_t count, uint32_t size,
                          VertexDecl* decl);
// True once the server has loaded the buffer; false when it failed or did not
// finish within about ten seconds.
bool WaitForClientBuffer(ServerInterfaceMain& iface, uint64_t buffer);
// Extracts the view's target once: its first level as the server's
// 0xAARRGGBB texels, bottom row first. False when the extraction failed or
// did not finish within the limit.
bool ExtractViewTexels(ServerInterfaceMain& iface, uint64_t view, std::chrono::milliseconds limit,
                       std::vector<uint8_t>& texels);
// Extracts the view's target once and turns the server's 0xAARRGGBB texels,
// bottom row first, into RGB bytes, top row first. False when the extraction
// failed, did not finish within the limit or gave a picture of another size.
bool ReadBackViewRGB(ServerInterfaceMain& iface, uint64_t view, int32_t width, int32_t height,
                     std::chrono::milliseconds limit, std::vector<uint8_t>& rgb);

} // namespace E2
