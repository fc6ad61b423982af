/*
 * Exercises the buffer manager's three kinds of storage: rings of mapped buffers reused from frame
 * to frame, immutable vertex and index buffers, and constant buffers that belong to uniform
 * blocks. Calls go through the manager with the fixture's draw context, and the results are read
 * back from the recorded device calls, the buffer descriptions and the context's byte counters.
 * For the rings, BeginFrame comes before the maps of a frame, and the index returned by a map is
 * what unmap and bind take.
 */
#include "DirectX11TestSupport.h"
#include "RenderBufferManagerDirectX11.h"
#include "RenderContextStateDirectX11.h"

#include <cstring>

using namespace E2;
using namespace dx11test;

namespace {

class BufferFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        manager = std::make_unique<RenderBufferManagerDirectX11>(server);
        ASSERT_TRUE(manager->Initialize());
    }
    void TearDown() override
    {
        // The manager was built on the base fixture's server and holds device buffers, so it has
        // to go before the base is torn down.
        manager.reset();
        DeviceFixture::TearDown();
    }
    D3D11_BUFFER_DESC DescOf(ID3D11Buffer* buffer)
    {
        D3D11_BUFFER_DESC desc = {};
        buffer->GetDesc(&desc);
        return desc;
    }
    std::unique_ptr<RenderBufferManagerDirectX11> manager;
};

} // namespace

// Follows one ring through three frames: it grows in the first, is reused in the second and runs
// into a failed creation in the third.
TEST_F(BufferFixture, RingsGrowByOneBufferPerExtraMapAndRestartEachFrame)
{
    EXPECT_EQ(manager->GetBackEndValue(), 256);
    manager->BeginFrame(1);
    std::vector<void*> first;
    for (int32_t map = 0; map < 3; ++map) {
        uint32_t size = 0;
        int32_t index = -1;
        void* bytes = manager->MapStreamBuffer(draw, 0, &size, &index);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(size, 65536u);
        EXPECT_EQ(index, map);
        EXPECT_EQ(manager->GetRingBufferCount(0), size_t(map + 1));
        // Writes the full reported size, so a mapping shorter than 65536 bytes would be overrun
        // here.
        std::memset(bytes, map + 1, 65536);
        manager->UnmapStreamBuffer(draw, 0, index, 1000);
        first.push_back(bytes);
    }
    EXPECT_EQ(Recorder().Count("CreateBuffer"), 3u);
    // The two counters measure different things: uniformBytes takes the full capacity of the three
    // buffers, 196608, while uploadedBytes adds the 1000 bytes passed to each unmap.
    EXPECT_EQ(draw->Counters().uniformBytes[1], 3 * 65536);
    EXPECT_EQ(draw->Counters().uploadedBytes, 3000u);
    EXPECT_EQ(manager->GetRingBufferCount(1), 0u);

    manager->BeginFrame(2);
    EXPECT_EQ(manager->GetRingFrame(0), 2);
    EXPECT_EQ(manager->GetRingNextIndex(0), 0u);
    int32_t index = -1;
    // The new frame hands out the first buffer again at the same address, and the creation count
    // stays at 3.
    EXPECT_EQ(manager->MapStreamBuffer(draw, 0, nullptr, &index), first[0]);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Recorder().Count("CreateBuffer"), 3u);
    // An index not handed out this frame is not unmapped.
    Immediate().ClearCalls();
    manager->UnmapStreamBuffer(draw, 0, 2, 10);
    EXPECT_EQ(Immediate().Count("Unmap"), 0u);
    manager->UnmapStreamBuffer(draw, 0, 0, 10);
    EXPECT_EQ(Immediate().Count("Unmap"), 1u);

    // The failure is set up before the frame starts. The three maps reuse the existing buffers and
    // create nothing, so it hits the fourth map, which would need a new buffer and returns null.
    Recorder().FailCall("CreateBuffer", E_OUTOFMEMORY, 1);
    manager->BeginFrame(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(manager->MapStreamBuffer(draw, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager->MapStreamBuffer(draw, 0, nullptr, nullptr), nullptr);
    // Shutdown empties the ring and takes its bytes off the counter. TearDown still destroys the
    // manager afterwards, so destruction has to cope with one that is already shut down.
    manager->Shutdown();
    EXPECT_EQ(manager->GetRingBufferCount(0), 0u);
    EXPECT_EQ(draw->Counters().uniformBytes[1], 0);
}

TEST_F(BufferFixture, RangeBindsGoToThe11_1SettersOfTheRingsBlock)
{
    manager->BeginFrame(1);
    int32_t index = -1;
    ASSERT_NE(manager->MapStreamBuffer(draw, 2, nullptr, &index), nullptr);
    manager->UnmapStreamBuffer(draw, 2, index, 512);
    Immediate().ClearCalls();
    manager->BindStreamRange(draw, 2, index, 512, 400);
    const auto calls = Immediate().Calls();
    ASSERT_EQ(calls.size(), 2u);
    // rfind with position 0 tests how the string starts, which leaves the buffer id out of the
    // comparison. Ring 2 lands on vertex register 6 and geometry register 1.
    EXPECT_EQ(calls[0].rfind("VSSetConstantBuffers1 6 ", 0), 0u) << calls[0];
    EXPECT_EQ(calls[0].substr(calls[0].size() - 6), " 32 32"); // 512 / 16, 400 bytes rounded to 512
    EXPECT_EQ(calls[1].rfind("GSSetConstantBuffers1 1 ", 0), 0u) << calls[1];
}

TEST_F(BufferFixture, StaticBuffersAreImmutableAndBindByTheirKind)
{
    // Two vertices of 24 bytes. The elements after the first three are zero.
    const uint8_t vertices[48] = {1, 2, 3};
    auto* vertex = static_cast<RenderBufferManagerDirectX11::StaticBufferData*>(
        manager->CreateVertexBuffer(draw, 2, 24, true, 9, vertices, false));
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->GetFlags(), RenderBufferManagerDirectX11::StaticBufferData::kCreated |
                                      RenderBufferManagerDirectX11::StaticBufferData::kVertex);
    EXPECT_EQ(vertex->GetExtra(), 9);
    const D3D11_BUFFER_DESC desc = DescOf(vertex->GetBuffer());
    EXPECT_EQ(desc.ByteWidth, 48u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_VERTEX_BUFFER);
    EXPECT_EQ(desc.StructureByteStride, 24u);
    // The counter slot follows the bool passed at creation: true counts in slot 1 here, and the
    // index buffer below, made with false, counts in slot 0.
    EXPECT_EQ(draw->Counters().staticVertexBytes[1], 48);

    const uint16_t indices[3] = {0, 1, 2};
    auto* index = static_cast<RenderBufferManagerDirectX11::StaticBufferData*>(
        manager->CreateIndexBuffer(draw, 3, false, 0, reinterpret_cast<const uint8_t*>(indices), false));
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->GetStride(), 2u);
    EXPECT_EQ(draw->Counters().staticIndexBytes[0], 6);

    Immediate().ClearCalls();
    EXPECT_TRUE(vertex->Bind());
    EXPECT_TRUE(index->Bind());
    // 57 is DXGI_FORMAT_R16_UINT, chosen from the index stride of 2. The vertex bind carries
    // stride 24 and offset 0.
    EXPECT_EQ(Immediate().Calls(),
              (std::vector<std::string>{"IASetVertexBuffers 0 " + Ref(vertex->GetBuffer()) + " 24 0",
                                        "IASetIndexBuffer " + Ref(index->GetBuffer()) + " 57 0"}));

    // Stride 4 binds as 32-bit indices.
    RenderBufferManagerDirectX11::StaticBufferData wide(8, 4, 0, 0);
    const uint32_t wideIndices[2] = {0, 1};
    ASSERT_TRUE(wide.Recreate(reinterpret_cast<const uint8_t*>(wideIndices), 2, 4));
    Immediate().ClearCalls();
    EXPECT_TRUE(wide.Bind());
    // 42 is DXGI_FORMAT_R32_UINT.
    EXPECT_EQ(Immediate().Calls(), std::vector<std::string>{"IASetIndexBuffer " + Ref(wide.GetBuffer()) + " 42 0"});
    wide.AddRef(); // on the stack: never released to zero

    // Recreate with more than the size fails and keeps the old buffer.
    ID3D11Buffer* old = vertex->GetBuffer();
    // 72 bytes, three vertices where the buffer was created for two.
    const uint8_t more[72] = {};
    EXPECT_FALSE(vertex->Recreate(more, 3, 24));
    // Two elements of 12 bytes would fit into 48, so this refusal is due to the changed stride and
    // not to the size.
    EXPECT_FALSE(vertex->Recreate(more, 2, 12));
    EXPECT_EQ(vertex->GetBuffer(), old);
    const uint8_t fewer[24] = {7};
    // Less data with the same stride is accepted. An immutable buffer cannot be rewritten, so a
    // new one is made, sized to the 24 bytes given and not to the original 48.
    ASSERT_TRUE(vertex->Recreate(fewer, 1, 24));
    EXPECT_NE(vertex->GetBuffer(), old);
    EXPECT_EQ(DescOf(vertex->GetBuffer()).ByteWidth, 24u);

    // A failed creation gives none and leaves the counters as they were.
    Recorder().FailCall("CreateBuffer", E_OUTOFMEMORY, 1);
    EXPECT_EQ(manager->CreateVertexBuffer(draw, 2, 24, true, 0, vertices, false), nullptr);
    EXPECT_EQ(draw->Counters().staticVertexBytes[1], 48);

    vertex->Release();
    index->Release();
    // The vertex buffer was counted at 48 bytes and later recreated with 24, yet its release has
    // to bring the counter to exactly 0. What is subtracted must therefore match what is still
    // counted.
    EXPECT_EQ(draw->Counters().staticVertexBytes[1], 0);
    EXPECT_EQ(draw->Counters().staticIndexBytes[0], 0);
}

// The constant buffer is rounded up to 16 bytes: its first contents and
// every update are staged through a zero-padded copy of that size, so the
// device never reads past the caller's bytes.
TEST_F(BufferFixture, UniformBlocksRoundUpWithoutReadingPastTheirData)
{
    GLSLUniformBlock* block = GLSLUniformBlock::CreateOwned(20);
    // Exactly 20 bytes on the heap: reading past them is an address fault.
    std::unique_ptr<uint8_t[]> data(new uint8_t[20]);
    std::memset(data.get(), 0x5A, 20);
    ID3D11Buffer* buffer = nullptr;
    ASSERT_TRUE(manager->LoadUniformBlock(draw, 4, block, data.get(), 20, false, true, &buffer));
    ASSERT_NE(buffer, nullptr);
    // The returned pointer is the block's own buffer. The test does not release it, since it goes
    // away with the block.
    EXPECT_EQ(ConstantBufferOfBlock(block), buffer);
    const D3D11_BUFFER_DESC desc = DescOf(buffer);
    EXPECT_EQ(desc.ByteWidth, 32u);
    EXPECT_EQ(desc.Usage, D3D11_USAGE_IMMUTABLE);
    EXPECT_EQ(desc.BindFlags, D3D11_BIND_CONSTANT_BUFFER);
    // 20 bytes of data followed by 12 zero bytes of padding.
    std::vector<uint8_t> expected(32, 0);
    std::memset(expected.data(), 0x5A, 20);
    EXPECT_EQ(Recorder().Object(d3d11rec::IdOf(buffer)).data, expected);
    // Counts the caller's 20 bytes, not the 32 the device buffer takes.
    EXPECT_EQ(draw->Counters().uniformBytes[2], 20);

    std::memset(data.get(), 0x33, 20);
    ASSERT_TRUE(manager->LoadUniformBlock(draw, 4, block, data.get(), 20, true, false, nullptr));
    std::memset(expected.data(), 0x33, 20);
    EXPECT_EQ(Recorder().Object(d3d11rec::IdOf(buffer)).data, expected);
    EXPECT_EQ(draw->Counters().uniformUploads[2], 20u);
    // Without the update flag nothing is sent.
    Immediate().ClearCalls();
    ASSERT_TRUE(manager->LoadUniformBlock(draw, 4, block, data.get(), 20, false, false, nullptr));
    EXPECT_EQ(Immediate().Count("UpdateSubresource"), 0u);
    // More than the buffer holds is refused.
    std::vector<uint8_t> larger(48, 1);
    // 48 bytes exceed the rounded size of 32, and the refusal comes before anything is sent to the
    // device.
    EXPECT_FALSE(manager->LoadUniformBlock(draw, 4, block, larger.data(), 48, true, false, nullptr));
    EXPECT_EQ(Immediate().Count("UpdateSubresource"), 0u);

    // A failed creation leaves the block without a device part.
    GLSLUniformBlock* other = GLSLUniformBlock::CreateOwned(16);
    Recorder().FailCall("CreateBuffer", E_INVALIDARG, 1);
    EXPECT_FALSE(manager->LoadUniformBlock(draw, 1, other, other->GetData(), 16, false, false, nullptr));
    // With no device part there is nothing to bind, so the fallback bind below has to report
    // false.
    EXPECT_EQ(other->GetAPIInfo(), nullptr);
    EXPECT_FALSE(manager->BindUniformBlockFallback(draw, other, 9));
    other->Release();

    block->Release();
    // Releasing the block takes its 20 bytes off the counter again.
    EXPECT_EQ(draw->Counters().uniformBytes[2], 0);
}
