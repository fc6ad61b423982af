/*
 * Checks how uniform blocks reach shader registers: the header text a resolver builds for one
 * stage, the table row behind each block index, and the device calls made from that row. Stages
 * are numbered 0 vertex, 1 geometry and 2 pixel throughout. The header and table tests need no
 * device. The last test runs on DeviceFixture and compares the recorded context calls as strings,
 * so registers, buffer ids and range numbers have to match to the character.
 */
#include "ConstantBufferBindings.h"
#include "DirectX11TestSupport.h"

#include <fstream>
#include <sstream>

using namespace E2;
using namespace dx11test;

namespace {

// Opens in binary mode so line endings are not translated and the comparison stays byte for byte.
// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string ReadFixture(const std::string& name)
{
    std::ifstream in(std::string(VOSK_SOURCE_DIR) + "/engine/RenderDirectX11/tests/fixtures/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The golden headers depend on these names and indices, so a change here has to go together with
// new fixture files.
const UniformBlockList& FixtureBlocks()
{
    static const UniformBlockList blocks = {
        {Zel::PString("MaterialData"), 8},    {Zel::PString("BlitData"), 19},    {Zel::PString("SizeData"), 18},
        {Zel::PString("materialBlock2"), 11}, {Zel::PString("OffsetBuffer"), 2}, {Zel::PString("effectBlock1"), 22},
    };
    return blocks;
}

// The added newline ends the match at the register number: "b1" is not found in a line that ends
// in "b10". The start of the line is not anchored.
bool HasLine(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}

} // namespace

TEST(IncludeResolver, HeadersAreByteEqualToTheirGoldenFiles)
{
    const struct
    {
        uint32_t stage;
        const char* file;
    } rows[] = {{0, "include-vertex.hlsl"}, {1, "include-geometry.hlsl"}, {2, "include-pixel.hlsl"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string golden = ReadFixture(row.file);
        // Stops at a missing or empty fixture, which would otherwise show up as a confusing text
        // difference.
        ASSERT_FALSE(golden.empty());
        EXPECT_EQ(IncludeResolver(row.stage, FixtureBlocks()).GetHeaderText(), golden);
    }
}

// Each resolver gets a list of one block, so a row shows what that block alone adds. The rows give
// three outcomes: a binding for the stage gives its register, a failed stage test gives b0, and a
// passed test without a binding for the stage gives no define.
TEST(IncludeResolver, ListedBlocksByStage)
{
    const struct
    {
        uint32_t stage;
        const char* name;
        int32_t index;
        const char* line; // null: no define of that block at all
    } rows[] = {
        {0, "BlitData", 19, nullptr}, // passes the vertex test, no vertex binding
        {2, "SizeData", 18, nullptr}, // passes the pixel test, no pixel binding
        {1, "InfluenceMatrixArray", 4, "#define InfluenceMatrixArray_rx b0"}, // fails the geometry test
        {1, "materialBlock0", 9, nullptr}, // mask 3 passes the geometry test, no geometry binding
        {0, "materialBlock7", 16, "#define materialBlock7_rx b15"},
        {2, "effectBlock7", 28, "#define effectBlock7_rx b9"},
        {0, "effectBlock7", 28, "#define effectBlock7_rx b10"},
        {1, "OffsetBuffer", 2, "#define OffsetBuffer_rx b0"},
        {0, "Nothing", 17, "#define Nothing_rx b0"}, // row 17 has no stage
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " stage " << row.stage);
        const std::string header =
            IncludeResolver(row.stage, UniformBlockList{{Zel::PString(row.name), row.index}}).GetHeaderText();
        if (row.line)
            EXPECT_TRUE(HasLine(header, row.line)) << header;
        else
            EXPECT_EQ(header.find(std::string("#define ") + row.name + "_rx"), std::string::npos) << header;
    }
    // The list's define comes before the fixed one.
    const std::string vertex = IncludeResolver(0, UniformBlockList{{Zel::PString("MaterialData"), 8}}).GetHeaderText();
    // If the list's define were missing, find would return npos, the largest value, and the
    // comparison would fail.
    EXPECT_LT(vertex.find("#define MaterialData_rx b5\n"), vertex.find("#define TransformBuffer_rx b2\n"));
    // Searching again from the fixed TransformBuffer line shows that MaterialData is defined a
    // second time after it. Both defines say b5, and the preprocessor accepts an identical
    // redefinition.
    EXPECT_NE(vertex.find("#define MaterialData_rx b5\n", vertex.find("#define TransformBuffer_rx")),
              std::string::npos);
    IncludeResolver resolver(2, {});
    // Starts the outputs at a non-null pointer and 5 so that the checks below prove Open
    // overwrites them.
    const void* data = &resolver;
    UINT bytes = 5;
    EXPECT_EQ(resolver.Open(D3D_INCLUDE_LOCAL, "x.h", nullptr, &data, &bytes), S_OK);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(resolver.Close(nullptr), S_OK);
}

TEST(ConstantBufferBindings, TheTableRows)
{
    const struct
    {
        // The count says how many of the stage and register pairs that follow are real; the
        // remaining zeros are filler and are not compared.
        int32_t index;
        int32_t count, mask;
        uint32_t stage0, reg0, stage1, reg1;
    } rows[] = {
        {0, 2, 3, 0, 0, 2, 0},   {2, 1, 2, 1, 0, 0, 0},  {4, 1, 1, 0, 3, 0, 0},    {6, 2, 3, 0, 6, 1, 1},
        {8, 2, 3, 0, 5, 2, 4},   {9, 2, 3, 0, 8, 2, 8},  {16, 2, 3, 0, 15, 2, 15}, {17, 0, 0, 0, 0, 0, 0},
        {18, 1, 1, 0, 1, 0, 0},  {19, 1, 3, 2, 1, 0, 0}, {20, 1, 1, 0, 2, 0, 0},   {21, 2, 3, 0, 3, 2, 2},
        {28, 2, 3, 0, 10, 2, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const ConstantBufferBindingRow* binding = GetConstantBufferBinding(row.index);
        ASSERT_NE(binding, nullptr);
        EXPECT_EQ(binding->blockIndex, row.index);
        EXPECT_EQ(binding->bindingCount, row.count);
        EXPECT_EQ(binding->stageMask, row.mask);
        if (row.count > 0) {
            EXPECT_EQ(binding->bindings[0].stage, row.stage0);
            EXPECT_EQ(binding->bindings[0].reg, row.reg0);
        }
        if (row.count > 1) {
            EXPECT_EQ(binding->bindings[1].stage, row.stage1);
            EXPECT_EQ(binding->bindings[1].reg, row.reg1);
        }
    }
    // Row 28 above is found while 29 and -1 give null, so both ends of the index range are
    // checked.
    EXPECT_EQ(GetConstantBufferBinding(29), nullptr);
    EXPECT_EQ(GetConstantBufferBinding(-1), nullptr);
    EXPECT_STREQ(ConstantBufferRegisterName(19), "b19");
    EXPECT_EQ(ConstantBufferRegisterName(20), nullptr);
    ASSERT_EQ(GetBlitBlockList().size(), 2u);
    EXPECT_STREQ(GetBlitBlockList()[1].name.Text(), "BlitData");
    EXPECT_EQ(GetBlitBlockList()[1].index, 19);
}

using ConstantBufferBindingFixture = DeviceFixture;

TEST_F(ConstantBufferBindingFixture, RangesAndBuffersReachEveryStageOfTheRow)
{
    // 65536 bytes leave room for the furthest range below, which ends at 4096 + 16.
    const D3D11_BUFFER_DESC desc = {65536, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0,
                                    0};
    ID3D11Buffer* buffer = nullptr;
    ASSERT_EQ(recording->CreateBuffer(&desc, nullptr, &buffer), S_OK);
    const std::string id = Ref(buffer);
    // Offsets and sizes are bytes, while the recorded numbers are 16-byte constants, with the
    // count rounded up to a multiple of 16. So 240 bytes are 15 constants and bind 16, 257 bytes
    // need 17 and bind 32, and offset 4096 becomes constant 256.
    const struct
    {
        uint32_t offset, size;
        const char* expected;
    } ranges[] = {
        {0, 240, " 0 16"}, {0, 256, " 0 16"}, {0, 257, " 0 32"}, {4096, 16, " 256 16"}, {256, 4096, " 16 256"},
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.size);
        Immediate().ClearCalls();
        BindUniformBlockRange(draw->GetDeviceContext1(), 3, buffer, range.offset, range.size);
        EXPECT_EQ(Immediate().Calls(), (std::vector<std::string>{"VSSetConstantBuffers1 2 " + id + range.expected,
                                                                 "PSSetConstantBuffers1 2 " + id + range.expected}));
    }
    // An empty range stays at 0 and is not raised to the 16-constant minimum that a single byte
    // gets.
    EXPECT_EQ(ConstantCountOfRange(0), 0u);
    EXPECT_EQ(ConstantCountOfRange(1), 16u);

    Immediate().ClearCalls();
    // Block 6 has a vertex and a geometry binding and block 19 a pixel one. Row 17 has no bindings
    // and 40 lies outside the table, so neither adds a call to the expected three.
    BindUniformBlockBuffer(draw->GetDeviceContext(), 6, buffer);
    BindUniformBlockBuffer(draw->GetDeviceContext(), 19, buffer);
    BindUniformBlockBuffer(draw->GetDeviceContext(), 17, buffer);
    BindUniformBlockBuffer(draw->GetDeviceContext(), 40, buffer);
    EXPECT_EQ(Immediate().Calls(),
              (std::vector<std::string>{"VSSetConstantBuffers 6 " + id, "GSSetConstantBuffers 1 " + id,
                                        "PSSetConstantBuffers 1 " + id}));
    buffer->Release();
}
