/*
 * Translates between the engine's render-state codes, their names and the numbers Direct3D 11 uses
 * for them. The tables are constant and indexed by engine code. Rows picks the table for a kind,
 * and the public functions all go through it, so their range checks follow the table's real size.
 * No state is kept, so calls may come in any order.
 */
#include "RenderStateTablesDirectX11.h"

#include <span>
#include <strings.h>

namespace E2 {

namespace {

struct StateRow
{
    const char* name;
    uint32_t value;
};

// Engine order differs from Direct3D order: DstColor is code 4 but value 9. The constant colour
// and constant alpha rows share 14 and 15, since Direct3D 11 has a single blend factor, so a value
// does not lead back to one code.
constexpr StateRow kBlendFactorRows[] = {
    {"Zero", 1},
    {"One", 2},
    {"SrcColor", 3},
    {"OneMinusSrcColor", 4},
    {"DstColor", 9},
    {"OneMinusDstColor", 10},
    {"SrcAlpha", 5},
    {"OneMinusSrcAlpha", 6},
    {"DstAlpha", 7},
    {"OneMinusDstAlpha", 8},
    {"ConstantColor", 14},
    {"OneMinusConstantColor", 15},
    {"ConstantAlpha", 14},
    {"OneMinusConstantAlpha", 15},
    {"SrcAlphaSaturate", 11},
    {"Src1Color", 16},
    {"OneMinusSrc1Color", 17},
    {"Src1Alpha", 18},
    {"OneMinusSrc1Alpha", 19},
};
constexpr StateRow kBlendOperationRows[] = {{"Add", 1},
                                            {"Subtract", 2},
                                            {"ReverseSubtract", 3},
                                            {"Min", 4},
                                            {"Max", 5}};
// Direct3D 11 culls by facing, not by winding: CCW gives back (3) and CW gives front (2), which
// fits the names while clockwise triangles count as front.
constexpr StateRow kCullModeRows[] = {{"NoCull", 1}, {"CCW", 3}, {"CW", 2}};
constexpr StateRow kCompareRows[] = {{"Never", 1},        {"Less", 2},    {"LessEqual", 4}, {"Equal", 3},
                                     {"GreaterEqual", 7}, {"Greater", 5}, {"NotEqual", 6},  {"Always", 8}};
// Less swaps with Greater and LessEqual with GreaterEqual; the other four keep their values. The
// row order must stay that of kCompareRows, because the same code indexes both.
constexpr StateRow kReversedCompareRows[] = {{"Never", 1},        {"Less", 5},    {"LessEqual", 7}, {"Equal", 3},
                                             {"GreaterEqual", 4}, {"Greater", 2}, {"NotEqual", 6},  {"Always", 8}};
constexpr StateRow kStencilOperationRows[] = {{"Keep", 1},          {"Zero", 2},      {"Replace", 3},
                                              {"Increment", 4},     {"Decrement", 5}, {"IncrementWrap", 7},
                                              {"DecrementWrap", 8}, {"Invert", 6}};
constexpr StateRow kPrimitiveRows[] = {{"Points", 1},
                                       {"Lines", 2},
                                       {"LineStrip", 3},
                                       {"Triangles", 4},
                                       {"TriangleStrip", 5}};

std::span<const StateRow> Rows(StateTableDirectX11 table)
{
    switch (table) {
    case StateTableDirectX11::BlendFactor:
        return kBlendFactorRows;
    case StateTableDirectX11::BlendOperation:
        return kBlendOperationRows;
    case StateTableDirectX11::CullMode:
        return kCullModeRows;
    case StateTableDirectX11::Compare:
        return kCompareRows;
    case StateTableDirectX11::ReversedCompare:
        return kReversedCompareRows;
    case StateTableDirectX11::StencilOperation:
        return kStencilOperationRows;
    case StateTableDirectX11::Primitive:
        return kPrimitiveRows;
    }
    // A table value outside the enum gets an empty span, so lookups in it find nothing.
    return {};
}

} // namespace

// BlendFactor code 4 gives 9. No row holds 0, so a 0 result can only mean a code outside the
// table.
uint32_t StateValueDirectX11(StateTableDirectX11 table, int32_t code)
{
    const auto rows = Rows(table);
    return (code >= 0 && size_t(code) < rows.size()) ? rows[size_t(code)].value : 0;
}

const char* StateNameDirectX11(StateTableDirectX11 table, int32_t code)
{
    const auto rows = Rows(table);
    return (code >= 0 && size_t(code) < rows.size()) ? rows[size_t(code)].name : nullptr;
}

// Linear search that returns the row index: "oneminussrcalpha" in BlendFactor gives 7. The null
// test comes first because strcasecmp needs a real string.
int32_t StateCodeDirectX11(StateTableDirectX11 table, const char* name)
{
    if (!name)
        return -1;
    const auto rows = Rows(table);
    for (size_t i = 0; i < rows.size(); ++i)
        if (::strcasecmp(rows[i].name, name) == 0)
            return int32_t(i);
    return -1;
}

int32_t StateRowCountDirectX11(StateTableDirectX11 table)
{
    return int32_t(Rows(table).size());
}

} // namespace E2
