#pragma once

#include <cstdint>

namespace E2 {

// The text of a Direct3D or DXGI result for failure reports: "No error." for
// 0 and 1, the symbolic name followed by the quoted description and a full
// stop for the codes the back end knows, "Unknown DirectX error (%d, 0x%08x)"
// for any other. The unknown text lives in a buffer of the calling thread,
// valid until that thread's next unknown code.
const char* DirectXResultName(int32_t result);

} // namespace E2
