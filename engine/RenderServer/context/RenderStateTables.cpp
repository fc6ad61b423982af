/*
 * Turns the engine's render-state indices into OpenGL constants, and names back into indices. Each
 * array lists its rows in the order of the matching enumeration in the header, because a row's
 * position is its index. Each accessor hands out one table built at compile time over one array,
 * so callers can keep the reference and need no set-up call first.
 */
#include "context/RenderStateTables.h"

#include <cstring>

namespace E2 {

namespace {

constexpr RenderStateRow kBlendEquations[] = {
    {0x8006, "Add"}, {0x800A, "Subtract"}, {0x800B, "ReverseSubtract"}, {0x8007, "Min"}, {0x8008, "Max"},
};

// The rows follow the enumeration, not the constants: kFactorDstColor is 4 and must find 0x306
// there, though 0x302 comes later. Sorting them would change what an index sends.
constexpr RenderStateRow kBlendFactors[] = {
    {0, "Zero"},
    {1, "One"},
    {0x300, "SrcColor"},
    {0x301, "OneMinusSrcColor"},
    {0x306, "DstColor"},
    {0x307, "OneMinusDstColor"},
    {0x302, "SrcAlpha"},
    {0x303, "OneMinusSrcAlpha"},
    {0x304, "DstAlpha"},
    {0x305, "OneMinusDstAlpha"},
    {0x8001, "ConstantColor"},
    {0x8002, "OneMinusConstantColor"},
    {0x8003, "ConstantAlpha"},
    {0x8004, "OneMinusConstantAlpha"},
    {0x308, "SrcAlphaSaturate"},
    {0x88F9, "Src1Color"},
    {0x88FA, "OneMinusSrc1Color"},
    {0x8589, "Src1Alpha"},
    {0x88FB, "OneMinusSrc1Alpha"},
};

constexpr RenderStateRow kCompare[] = {
    {0x200, "Never"},        {0x201, "Less"},    {0x203, "LessEqual"}, {0x202, "Equal"},
    {0x206, "GreaterEqual"}, {0x204, "Greater"}, {0x205, "NotEqual"},  {0x207, "Always"},
};

// The names stay in the order of the plain table, so an index found in one is valid in the other.
// Greater, index 5, gives 0x204 there and the strict 0x201 here.
constexpr RenderStateRow kCompareReversed[] = {
    {0x200, "Never"},        {0x206, "Less"},    {0x206, "LessEqual"}, {0x202, "Equal"},
    {0x203, "GreaterEqual"}, {0x201, "Greater"}, {0x205, "NotEqual"},  {0x207, "Always"},
};

constexpr RenderStateRow kPrimitives[] = {
    {0, "Points"}, {1, "Lines"}, {3, "LineStrip"}, {4, "Triangles"}, {5, "TriangleStrip"},
};

constexpr RenderStateRow kStencil[] = {
    {0x1E00, "Keep"},          {0, "Zero"},           {0x1E01, "Replace"},
    {0x1E02, "Increment"},     {0x1E03, "Decrement"}, {0x8507, "IncrementWrap"},
    {0x8508, "DecrementWrap"}, {0x150A, "Invert"},
};

template <size_t N>
constexpr RenderStateTable Make(const RenderStateRow (&rows)[N])
{
    // The count comes from the array's length, so an added row is picked up by itself; its place
    // must be matched to the enumeration by hand.
    return RenderStateTable{rows, static_cast<int32_t>(N), false};
}

} // namespace

int32_t RenderStateTable::Find(const char* name) const
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(rows[i].name, name) == 0)
            return i;
    return -1;
}

const RenderStateTable& BlendEquationTable()
{
    static constexpr RenderStateTable table = Make(kBlendEquations);
    return table;
}

const RenderStateTable& BlendFactorTable()
{
    static constexpr RenderStateTable table = Make(kBlendFactors);
    return table;
}

const RenderStateTable& CompareFunctionTable()
{
    static constexpr RenderStateTable table = Make(kCompare);
    return table;
}

const RenderStateTable& ReversedCompareFunctionTable()
{
    static constexpr RenderStateTable table = Make(kCompareReversed);
    return table;
}

const RenderStateTable& PrimitiveTable()
{
    static constexpr RenderStateTable table = Make(kPrimitives);
    return table;
}

const RenderStateTable& StencilOperationTable()
{
    static constexpr RenderStateTable table = Make(kStencil);
    return table;
}

} // namespace E2
