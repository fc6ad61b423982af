#pragma once

#include <cstdint>

namespace E2 {

// The engine's render-state codes and their Direct3D 11 values, one table per
// kind, in code order (the code is the row). A code outside a table gives 0,
// which the descriptions then carry; a name outside it gives -1.
enum class StateTableDirectX11 : int32_t
{
    BlendFactor,      // 19 rows, "Zero" .. "OneMinusSrc1Alpha"
    BlendOperation,   // 5 rows, "Add" .. "Max"
    CullMode,         // 3 rows, "NoCull", "CCW", "CW"
    Compare,          // 8 rows, "Never" .. "Always"
    ReversedCompare,  // the same names, greater for less
    StencilOperation, // 8 rows, "Keep" .. "Invert"
    Primitive,        // 5 rows, "Points" .. "TriangleStrip"
};

uint32_t StateValueDirectX11(StateTableDirectX11 table, int32_t code);
// Null outside the table.
const char* StateNameDirectX11(StateTableDirectX11 table, int32_t code);
// Without regard to case.
int32_t StateCodeDirectX11(StateTableDirectX11 table, const char* name);
int32_t StateRowCountDirectX11(StateTableDirectX11 table);

} // namespace E2
