#pragma once

#include <cstdint>

// The engine's render-state enumerations with their names and the OpenGL
// constants the OpenGL back end sends. An index outside a table gives 0.
namespace E2 {

struct RenderStateRow
{
    uint64_t value;
    const char* name;
};

struct RenderStateTable
{
    const RenderStateRow* rows;
    int32_t count;
    bool outOfOrder; // a row was not added at the next index

    uint64_t Value(int32_t index) const { return index >= 0 && index < count ? rows[index].value : 0; }
    const char* Name(int32_t index) const { return index >= 0 && index < count ? rows[index].name : nullptr; }
    // -1 when no row has the name (exact match).
    int32_t Find(const char* name) const;
};

enum BlendEquation : int32_t
{
    kBlendAdd = 0,
    kBlendSubtract,
    kBlendReverseSubtract,
    kBlendMin,
    kBlendMax
};

enum BlendFactor : int32_t
{
    kFactorZero = 0,
    kFactorOne,
    kFactorSrcColor,
    kFactorOneMinusSrcColor,
    kFactorDstColor,
    kFactorOneMinusDstColor,
    kFactorSrcAlpha,
    kFactorOneMinusSrcAlpha,
    kFactorDstAlpha,
    kFactorOneMinusDstAlpha,
    kFactorConstantColor,
    kFactorOneMinusConstantColor,
    kFactorConstantAlpha,
    kFactorOneMinusConstantAlpha,
    kFactorSrcAlphaSaturate,
    kFactorSrc1Color,
    kFactorOneMinusSrc1Color,
    kFactorSrc1Alpha,
    kFactorOneMinusSrc1Alpha
};

enum CompareFunction : int32_t
{
    kCompareNever = 0,
    kCompareLess,
    kCompareLessEqual,
    kCompareEqual,
    kCompareGreaterEqual,
    kCompareGreater,
    kCompareNotEqual,
    kCompareAlways
};

enum PrimitiveKind : int32_t
{
    kPrimitivePoints = 0,
    kPrimitiveLines,
    kPrimitiveLineStrip,
    kPrimitiveTriangles,
    kPrimitiveTriangleStrip
};

enum StencilOperation : int32_t
{
    kStencilKeep = 0,
    kStencilZero,
    kStencilReplace,
    kStencilIncrement,
    kStencilDecrement,
    kStencilIncrementWrap,
    kStencilDecrementWrap,
    kStencilInvert
};

const RenderStateTable& BlendEquationTable();
const RenderStateTable& BlendFactorTable();
const RenderStateTable& CompareFunctionTable();
// Used while reversed depth is on: the comparisons turn round (Less and
// LessEqual both become GEQUAL so that equal depths still pass).
const RenderStateTable& ReversedCompareFunctionTable();
const RenderStateTable& PrimitiveTable();
const RenderStateTable& StencilOperationTable();

} // namespace E2
