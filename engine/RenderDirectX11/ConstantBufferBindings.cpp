/*
 * Maps uniform block indices to constant-buffer registers and uses that one mapping both for
 * binding buffers and for the text placed before shader sources. A block index selects a row,
 * whose bindings name a stage and a register each; the bind functions walk the row and call that
 * stage's setter. The include header writes the same registers as defines, so a shader's cbuffer
 * meets the buffer bound for it. The header also repeats some registers as fixed text, which has
 * to agree with the table whenever either is edited.
 */
#include "ConstantBufferBindings.h"

#include <cstdio>

namespace E2 {

namespace {

constexpr uint32_t kVertex = 0, kGeometry = 1, kPixel = 2;

struct BindingTable
{
    ConstantBufferBindingRow rows[kConstantBufferBlockCount];

    void Set(int32_t index, std::initializer_list<ConstantBufferStageBinding> bindings)
    {
        // The row is reset first, so setting an index again replaces it instead of adding to it. A
        // row has room for three bindings, one for each stage, and no check guards a longer list.
        ConstantBufferBindingRow& row = rows[index];
        row = ConstantBufferBindingRow{};
        row.blockIndex = index;
        for (const ConstantBufferStageBinding& binding : bindings) {
            row.bindings[row.bindingCount++] = binding;
            row.stageMask |= binding.stage == kVertex ? 1 : binding.stage == kGeometry ? 2 : 3;
        }
    }

    BindingTable()
    {
        Set(0, {{kVertex, 0}, {kPixel, 0}});
        Set(1, {{kVertex, 1}, {kPixel, 1}});
        Set(2, {{kGeometry, 0}});
        Set(3, {{kVertex, 2}, {kPixel, 2}});
        Set(4, {{kVertex, 3}});
        Set(5, {{kVertex, 4}, {kPixel, 3}});
        Set(6, {{kVertex, 6}, {kGeometry, 1}});
        Set(7, {{kVertex, 7}, {kPixel, 5}});
        Set(8, {{kVertex, 5}, {kPixel, 4}});
        // Rows 9 to 16 use the same register in both stages, starting at b8: row 9 is b8 and row
        // 12 is b11.
        for (uint32_t i = 0; i < 8; ++i)
            Set(int32_t(9 + i), {{kVertex, 8 + i}, {kPixel, 8 + i}});
        // An empty row is valid: binding block 17 succeeds as a lookup but sets no register.
        Set(17, {});
        Set(18, {{kVertex, 1}});
        Set(19, {{kPixel, 1}});
        Set(20, {{kVertex, 2}});
        // Here the stages differ by one: row 21 is b3 for vertex and b2 for pixel, row 28 is b10
        // and b9. The last row must stay at kConstantBufferBlockCount - 1.
        for (uint32_t i = 0; i < 8; ++i)
            Set(int32_t(21 + i), {{kVertex, 3 + i}, {kPixel, 2 + i}});
    }
};

const BindingTable& Table()
{
    // Built at the first lookup; the language makes this initialisation thread-safe, and the table
    // is constant afterwards.
    static const BindingTable table;
    return table;
}

constexpr const char* kRegisterNames[20] = {"b0",  "b1",  "b2",  "b3",  "b4",  "b5",  "b6",  "b7",  "b8",  "b9",
                                            "b10", "b11", "b12", "b13", "b14", "b15", "b16", "b17", "b18", "b19"};

bool StagePasses(uint32_t stage, int32_t mask)
{
    switch (stage) {
    case kVertex:
        return (mask & 1) != 0;
    case kGeometry:
        return (mask & 2) != 0;
    default:
        return (mask & 3) != 0;
    }
}

void AppendDefine(std::string& text, const char* name, const char* reg)
{
    // Writes one line such as "#define SizeData_rx b1". The suffix must match the one the
    // StdUniformBlock macro pastes on.
    text += "#define ";
    text += name;
    text += "_rx ";
    text += reg;
    text += "\n";
}

} // namespace

const ConstantBufferBindingRow* GetConstantBufferBinding(int32_t blockIndex)
{
    if (blockIndex < 0 || blockIndex >= kConstantBufferBlockCount)
        return nullptr;
    return &Table().rows[blockIndex];
}

const char* ConstantBufferRegisterName(uint32_t reg)
{
    return reg < 20 ? kRegisterNames[reg] : nullptr;
}

const UniformBlockList& GetBlitBlockList()
{
    // The indices point at rows 18 and 19, which put "SizeData" on vertex b1 and "BlitData" on
    // pixel b1.
    static const UniformBlockList list = {{Zel::PString("SizeData"), 18}, {Zel::PString("BlitData"), 19}};
    return list;
}

void BindUniformBlockBuffer(ID3D11DeviceContext* context, int32_t blockIndex, ID3D11Buffer* buffer)
{
    const ConstantBufferBindingRow* row = GetConstantBufferBinding(blockIndex);
    if (!context || !row)
        return;
    // A null buffer is passed on as it is, which clears the registers of the row.
    ID3D11Buffer* buffers[1] = {buffer};
    for (int32_t i = 0; i < row->bindingCount; ++i) {
        const ConstantBufferStageBinding& binding = row->bindings[i];
        switch (binding.stage) {
        case kVertex:
            context->VSSetConstantBuffers(binding.reg, 1, buffers);
            break;
        case kGeometry:
            context->GSSetConstantBuffers(binding.reg, 1, buffers);
            break;
        default:
            context->PSSetConstantBuffers(binding.reg, 1, buffers);
            break;
        }
    }
}

uint32_t ConstantCountOfRange(uint32_t byteSize)
{
    // Adding 255 bytes before dividing rounds up to a whole 256-byte step: 100 bytes give 355 / 16
    // = 22, masked to 16 constants, while 257 give 32. Zero stays 0. The sum is 64-bit so sizes
    // near the 32-bit limit do not wrap.
    return uint32_t((uint64_t(byteSize) + 255) / 16) & ~15u;
}

void BindUniformBlockRange(ID3D11DeviceContext1* context, int32_t blockIndex, ID3D11Buffer* buffer, uint32_t byteOffset,
                           uint32_t byteSize)
{
    const ConstantBufferBindingRow* row = GetConstantBufferBinding(blockIndex);
    if (!context || !row)
        return;
    ID3D11Buffer* buffers[1] = {buffer};
    // A constant is 16 bytes, so offset 512 becomes constant 32. Direct3D 11.1 wants the first
    // constant to be a multiple of 16, so the offset must be a multiple of 256.
    const UINT first[1] = {byteOffset / 16};
    const UINT count[1] = {ConstantCountOfRange(byteSize)};
    for (int32_t i = 0; i < row->bindingCount; ++i) {
        const ConstantBufferStageBinding& binding = row->bindings[i];
        switch (binding.stage) {
        case kVertex:
            context->VSSetConstantBuffers1(binding.reg, 1, buffers, first, count);
            break;
        case kGeometry:
            context->GSSetConstantBuffers1(binding.reg, 1, buffers, first, count);
            break;
        default:
            context->PSSetConstantBuffers1(binding.reg, 1, buffers, first, count);
            break;
        }
    }
}

IncludeResolver::IncludeResolver(uint32_t stage, const UniformBlockList& blocks)
{
    m_header = "#ifndef _Q8M_INCLUDE_\n#define _Q8M_INCLUDE_\n";
    for (const UniformBlockRef& block : blocks) {
        const ConstantBufferBindingRow* row = GetConstantBufferBinding(block.index);
        if (!row || block.name.IsNull())
            continue;
        // A block whose mask shares no bit with this stage still gets a define, on b0, so its name
        // resolves in the macro. "SizeData" in a geometry shader is such a case.
        if (!StagePasses(stage, row->stageMask)) {
            AppendDefine(m_header, block.name.Text(), "b0");
            continue;
        }
        for (int32_t i = 0; i < row->bindingCount; ++i)
            if (row->bindings[i].stage == stage) {
                if (const char* reg = ConstantBufferRegisterName(row->bindings[i].reg))
                    AppendDefine(m_header, block.name.Text(), reg);
                // A stage has at most one register in a row, so the first match ends the search.
                break;
            }
    }
    // These fixed names follow the listed ones. If a name occurs in both, the registers must be
    // equal, since repeating a macro is harmless only with the same text: "SizeData" from the blit
    // list and the one here are both b1 for vertex shaders. Names that share a register, such as
    // "GlobalLightData" and "SizeData", are meant for different shaders.
    switch (stage) {
    case kVertex:
        AppendDefine(m_header, "TransformBuffer", "b2");
        AppendDefine(m_header, "ViewParameters", "b0");
        AppendDefine(m_header, "GlobalLightData", "b1");
        AppendDefine(m_header, "MaterialData", "b5");
        AppendDefine(m_header, "InfluenceMatrixArray", "b3");
        AppendDefine(m_header, "ObjectLightData", "b4");
        AppendDefine(m_header, "PSSMGenPerObjectData", "b6");
        AppendDefine(m_header, "ObjectDebugOutputData", "b7");
        AppendDefine(m_header, "SizeData", "b1");
        break;
    case kGeometry:
        AppendDefine(m_header, "OffsetBuffer", "b0");
        AppendDefine(m_header, "PSSMGenPerObjectData", "b1");
        break;
    default:
        AppendDefine(m_header, "TransformBuffer", "b2");
        AppendDefine(m_header, "ViewParameters", "b0");
        AppendDefine(m_header, "GlobalLightData", "b1");
        AppendDefine(m_header, "MaterialData", "b4");
        AppendDefine(m_header, "ObjectLightData", "b3");
        AppendDefine(m_header, "ObjectDebugOutputData", "b5");
        AppendDefine(m_header, "BlitData", "b1");
        break;
    }
    // StdUniformBlock(TransformBuffer) pastes TransformBuffer_rx, which the defines above turn
    // into b2, giving "cbuffer TransformBuffer : register( b2 )". The precision words and
    // "uniform" expand to nothing. The closing #endif pairs with the guard opened at the start of
    // the header.
    m_header += "#define StdUniformBlock(name)    cbuffer name : register( name##_rx )\n#define uniform\n#define "
                "highp\n#define mediump\n#define lowp\n#define mat2 float2x2\n#define mat3 float3x3\n#define mat4 "
                "float4x4\n#define vec2 float2\n#define vec3 float3\n#define vec4 float4\n#define ivec2 int2\n#define "
                "ivec3 int3\n#define ivec4 int4\n#define dFdx(x) ddx(x)\n#define dFdy(y) ddy(y)\n#endif\n";
}

HRESULT IncludeResolver::Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                              UINT* bytes)
{
    (void)type;
    (void)fileName;
    (void)parentData;
    // Either out pointer may be null. Those given are cleared, so a caller reads an empty include
    // and not leftover values.
    if (data)
        *data = nullptr;
    if (bytes)
        *bytes = 0;
    return S_OK;
}

HRESULT IncludeResolver::Close(const void* data)
{
    (void)data;
    return S_OK;
}

} // namespace E2
