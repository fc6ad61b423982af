/*
 * Drives UIDrawBatch through whole frames against FakeRenderClient, which records the components
 * sent and removed. A test opens a frame, requests textures by slot, adds quads, then ends the
 * frame and reads the recorded components. Geometry gathers into runs, and a run becomes a
 * component when state changes, a limit is reached, or the batch is flushed or the frame ended.
 * The fixture gives each test a fresh client and two textures, while the hide switch is static and
 * outlives a batch.
 */
#include "FakeRenderClient.h"
#include "interface/VertexDecl.h"
#include "ui/UIDrawBatch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace restest;

namespace {

constexpr uint64_t kView = 77;

// Vertices of the 2-D interface's format (24 bytes each).
struct Quad
{
    std::vector<uint8_t> vertices = std::vector<uint8_t>(4 * 24, 0);
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
};

class DrawBatch : public ::testing::Test
{
protected:
    void Add(UIDrawBatch& batch, const Quad& q = Quad())
    {
        batch.AddGeometry(m_format, q.vertices.data(), 4, q.indices.data(), 6);
    }

    // Declared before the textures, so the client exists when they are created and is destroyed
    // after the fixture's references to them.
    FakeRenderClient m_client;
    const E2::VertexDecl* m_format = GetVertexDeclP3fC01CT02f();
    CXAutoReference<ClientTexture> m_a = ClientTexture::Create();
    CXAutoReference<ClientTexture> m_b = ClientTexture::Create();
};

} // namespace

TEST_F(DrawBatch, TwoQuadsWithOneTextureMakeOneComponentWithTheWindingTurned)
{
    // The Quad buffers are sized by hand for 24-byte vertices, so another stride would make
    // AddGeometry misread them.
    ASSERT_EQ(m_format->GetStream(0).stride, 24);
    UIDrawBatch batch(kView, 640, 480);
    batch.BeginFrame();
    batch.SetTextureSlot(m_a.Get(), 0);
    Add(batch);
    Add(batch);
    batch.EndFrame();
    ASSERT_EQ(m_client.components.size(), 1u);
    const auto& c = m_client.components[0];
    EXPECT_EQ(c.view, kView);
    EXPECT_EQ(c.texture, m_a->GetServerHandle());
    EXPECT_EQ(c.vertexBytes, 8u * 24);
    // The first two corners of each triangle swap: 0,1,2 becomes 1,0,2 and 0,2,3 becomes 2,0,3.
    // The second quad is shifted by the 4 vertices before it, so its 0,1,2 arrives as 5,4,6.
    EXPECT_EQ(c.indices, (std::vector<uint16_t>{1, 0, 2, 2, 0, 3, 5, 4, 6, 6, 4, 7}));
    EXPECT_EQ(batch.GetComponentCount(), 1u);
}

TEST_F(DrawBatch, ChangingSlotOneBetweenQuadsCutsTheRunThoughOnlySlotZeroIsDrawn)
{
    UIDrawBatch batch(kView, 640, 480);
    batch.BeginFrame();
    batch.SetTextureSlot(m_a.Get(), 0);
    Add(batch);
    // Slot 1 does not show in the component's texture, yet its change ends the run; SetFlagA below
    // ends the next one, giving three components with orders 0 to 2.
    batch.SetTextureSlot(m_b.Get(), 1);
    Add(batch);
    batch.SetFlagA(3);
    Add(batch);
    batch.EndFrame();
    ASSERT_EQ(m_client.components.size(), 3u);
    for (const auto& c : m_client.components)
        EXPECT_EQ(c.texture, m_a->GetServerHandle());
    EXPECT_EQ(m_client.components[0].order, 0.0f);
    EXPECT_EQ(m_client.components[2].order, 2.0f);
    EXPECT_EQ(m_client.components[2].flagA, 3);
}

TEST_F(DrawBatch, UntexturedGeometryIsDiscardedAndTheNextFrameRemovesTheLastOnes)
{
    UIDrawBatch batch(kView, 640, 480);
    batch.BeginFrame();
    Add(batch);
    batch.Flush();
    EXPECT_TRUE(m_client.components.empty());
    batch.SetTextureSlot(m_a.Get(), 0);
    Add(batch);
    batch.EndFrame();
    ASSERT_EQ(m_client.components.size(), 1u);
    batch.BeginFrame();
    EXPECT_EQ(m_client.removed.size(), 1u);
    EXPECT_EQ(batch.GetComponentCount(), 0u);
    EXPECT_FALSE(batch.SetTextureSlot(m_b.Get(), 2));
    // The request for slot 0 was made in the previous frame, so this also shows that BeginFrame
    // keeps it.
    EXPECT_EQ(batch.GetRequestedTexture(0), m_a.Get()) << "slot 2 changes nothing";
    batch.EndFrame();
}

TEST_F(DrawBatch, OversizedCallsAreDroppedAndFullRunsFlushFirst)
{
    struct Case
    {
        const char* what;
        int32_t vertices;
        int32_t indices;
        bool kept;
    };
    // 2730 vertices of 24 bytes are 65,520 bytes; 2731 are 65,544.
    const Case cases[] = {
        {"largest vertex block", 2730, 3, true},
        {"vertex block past 65,536 bytes", 2731, 3, false},
        {"8,192 indices", 3, 8192, true},
        {"8,193 indices", 3, 8193, false},
        {"no indices", 3, 0, false},
    };
    for (const Case& c : cases) {
        // The client is shared by all cases, so the components of the last one must go before
        // counting.
        m_client.components.clear();
        UIDrawBatch batch(kView, 640, 480);
        batch.BeginFrame();
        batch.SetTextureSlot(m_a.Get(), 0);
        Add(batch); // a run already there
        std::vector<uint8_t> vertices(size_t(c.vertices) * 24, 0);
        std::vector<uint16_t> indices(size_t(c.indices), 0);
        batch.AddGeometry(m_format, vertices.data(), c.vertices, indices.data(), c.indices);
        batch.EndFrame();
        // A kept call flushes the quad's run and forms a second component; a dropped one leaves
        // just the quad.
        const uint64_t expected = c.kept ? 2 : 1;
        EXPECT_EQ(m_client.components.size(), expected) << c.what;
        if (c.kept && m_client.components.size() == 2) {
            EXPECT_EQ(m_client.components[1].indices.size(), size_t(c.indices)) << c.what;
        }
    }
}

TEST_F(DrawBatch, HiddenInterfaceIgnoresGeometryAndHeldObjectsGoAtTheFrameEnd)
{
    UIDrawBatch batch(kView, 640, 480);
    batch.BeginFrame();
    batch.SetTextureSlot(m_a.Get(), 0);
    UIDrawBatch::SetHideInGameInterface(true);
    Add(batch);
    // The switch is static, so left on it would hide geometry in later tests too.
    UIDrawBatch::SetHideInGameInterface(false);
    const uint32_t before = m_b->ReferenceCount();
    batch.Hold(m_b.Get());
    batch.Hold(m_b.Get());
    // Holding the same object twice in a frame takes one reference, which EndFrame gives back.
    EXPECT_EQ(m_b->ReferenceCount(), before + 1);
    batch.EndFrame();
    EXPECT_TRUE(m_client.components.empty());
    EXPECT_EQ(m_b->ReferenceCount(), before);
}

TEST_F(DrawBatch, ResetTextureZeroFlushesAndForgetsTheRequest)
{
    UIDrawBatch batch(kView, 640, 480);
    batch.BeginFrame();
    batch.SetTextureSlot(m_a.Get(), 0);
    Add(batch);
    batch.ResetTexture0();
    EXPECT_EQ(m_client.components.size(), 1u);
    EXPECT_EQ(batch.GetRequestedTexture(0), nullptr);
    batch.EndFrame();
}
