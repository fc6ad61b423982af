#pragma once

#include "D3D11.h"
#include "D3DCompiler.h"
#include "text/ZelPString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace E2 {

// Where each of the engine's 29 uniform block indices sits on Direct3D 11:
// per stage (0 vertex, 1 geometry, 2 pixel) one constant-buffer register.
// Shaders never name a register: the include header turns
// StdUniformBlock(name) into a cbuffer on the register of its block, and
// binding a block's buffer goes through the same table. Built once, read
// only afterwards.
struct ConstantBufferStageBinding
{
    uint32_t stage = 0;
    uint32_t reg = 0;
};

struct ConstantBufferBindingRow
{
    int32_t blockIndex = 0;
    ConstantBufferStageBinding bindings[3];
    int32_t bindingCount = 0;
    // 1 for a vertex binding, 2 for a geometry binding, 3 for a pixel one, ORed.
    int32_t stageMask = 0;
};

constexpr int32_t kConstantBufferBlockCount = 29;

// Null for an index outside 0..28.
const ConstantBufferBindingRow* GetConstantBufferBinding(int32_t blockIndex);
// "b0" to "b19"; null past them.
const char* ConstantBufferRegisterName(uint32_t reg);

// A block a shader's owner uses beyond the fixed ones: its name and index.
struct UniformBlockRef
{
    Zel::PString name;
    int32_t index = -1;
};
using UniformBlockList = std::vector<UniformBlockRef>;

// ("SizeData", 18), ("BlitData", 19): the blocks of the full-screen quads.
const UniformBlockList& GetBlitBlockList();

// Binds buffer on every register of the block's row with the stages' plain
// setters; nothing for an index outside the table.
void BindUniformBlockBuffer(ID3D11DeviceContext* context, int32_t blockIndex, ID3D11Buffer* buffer);
// The same with the 11.1 setters, over byteSize bytes from byteOffset: first
// constant byteOffset / 16, a constant count rounded up to 16 constants (256
// bytes), as range binding requires.
void BindUniformBlockRange(ID3D11DeviceContext1* context, int32_t blockIndex, ID3D11Buffer* buffer, uint32_t byteOffset,
                           uint32_t byteSize);
// The constant count BindUniformBlockRange passes for byteSize.
uint32_t ConstantCountOfRange(uint32_t byteSize);

// The header put in front of every shader source of one stage: the
// register define of each listed block (the fixed ones after), the
// StdUniformBlock macro and the GLSL spellings HLSL lacks. Its include
// callbacks serve nothing: it only holds the header.
class IncludeResolver : public ID3DInclude
{
public:
    IncludeResolver(uint32_t stage, const UniformBlockList& blocks);
    virtual ~IncludeResolver() = default;

    HRESULT Open(D3D_INCLUDE_TYPE type, LPCSTR fileName, const void* parentData, const void** data,
                 UINT* bytes) override;
    HRESULT Close(const void* data) override;

    const std::string& GetHeaderText() const { return m_header; }

private:
    std::string m_header;
};

} // namespace E2
