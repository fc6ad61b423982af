/*
 * Tests the queries made on one level of detail: whether it is large, its bounding box and its
 * material query. Small in-memory views feed them: a Level owns chunks and materials, and a Chunk
 * offers either real buffers or pending data. Vertices lays out actual bytes, so the bounds have
 * to be found through the element offset and the stride. Null levels, chunks, materials and
 * buffers are mixed in, because the queries must step over them.
 */
#include "mesh/ClientLODQueries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class Vertices final : public ClientVertexBufferView
{
public:
    // Vertices of stride 20: four bytes of something, then the position.
    Vertices(const std::vector<std::array<float, 3>>& positions, uint32_t usage) : m_count(uint32_t(positions.size()))
    {
        m_element.usage = usage;
        m_element.offset = 4;
        m_bytes.resize(positions.size() * 20);
        // Vertex i has its position at byte i * 20 + 4, so the second one starts at byte 24. The
        // 12 bytes copied are three floats; the rest of each vertex stays zero.
        for (size_t i = 0; i < positions.size(); ++i)
            std::memcpy(m_bytes.data() + i * 20 + 4, positions[i].data(), 12);
    }
    // Gives a count without any bytes, which is enough for the size query; GetVertexData returns
    // null for such a buffer.
    explicit Vertices(uint32_t count) : m_count(count) { m_element.usage = 1; }
    uint32_t GetVertexCount() const override { return m_count; }
    uint32_t GetStride() const override { return 20; }
    const ClientVertexElement* FindElement(uint32_t usage) const override
    {
        return usage == m_element.usage ? &m_element : nullptr;
    }
    // An empty vector may return a non-null data pointer, so the empty case is turned into null
    // explicitly.
    const uint8_t* GetVertexData() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    uint32_t m_count;
    ClientVertexElement m_element;
    std::vector<uint8_t> m_bytes;
};

class Indices final : public ClientIndexBufferView
{
public:
    explicit Indices(uint32_t count) : m_count(count) {}
    uint32_t GetIndexCount() const override { return m_count; }

private:
    uint32_t m_count;
};

class Chunk final : public ClientChunkView
{
public:
    // A null pointer here is a chunk without that buffer. The pending members are independent of
    // the buffers, and a test fills in one pair or the other.
    std::unique_ptr<Vertices> vertices;
    std::unique_ptr<Indices> indices;
    ClientPendingData pendingVertices;
    ClientPendingData pendingIndices;
    const ClientVertexBufferView* GetVertexBuffer() const override { return vertices.get(); }
    const ClientIndexBufferView* GetIndexBuffer() const override { return indices.get(); }
    ClientPendingData GetPendingVertices() const override { return pendingVertices; }
    ClientPendingData GetPendingIndices() const override { return pendingIndices; }
};

class Material final : public ClientMaterialView
{
public:
    const void* GetTexture(const char* name) const override
    {
        asked.push_back(name);
        // Any non-null pointer will do as a texture that was found; nothing reads through it.
        return this;
    }
    // Mutable because GetTexture is const but has to record the names it was asked for.
    mutable std::vector<std::string> asked;
};

class Level final : public ClientLODView
{
public:
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::unique_ptr<Material>> materials;
    uint32_t GetChunkCount() const override { return uint32_t(chunks.size()); }
    // An index past the end gives null, the same answer as a null entry in the list.
    const ClientChunkView* GetChunk(uint32_t i) const override { return i < chunks.size() ? chunks[i].get() : nullptr; }
    uint32_t GetMaterialCount() const override { return uint32_t(materials.size()); }
    const ClientMaterialView* GetMaterial(uint32_t i) const override
    {
        return i < materials.size() ? materials[i].get() : nullptr;
    }
};

TEST(ClientLODView, ALevelIsLargeAbove3000IndicesOrVertices)
{
    struct Case
    {
        uint32_t indices;
        uint32_t vertices;
        bool pending;
        bool pendingData;
        bool large;
    };
    // The limit is exclusive and either count is enough: 3000 with 3000 is not large, while 3001
    // indices with 10 vertices is. The last two cases differ only in the pending data pointer:
    // with a null pointer the pending counts of 3001 are ignored.
    const Case cases[] = {
        {3000, 3000, false, true, false}, {3001, 10, false, true, true}, {10, 3001, false, true, true},
        {3001, 3001, true, true, true},   {3001, 3001, true, false, false},
    };
    static const int dummy = 0;
    for (const Case& c : cases) {
        Level level;
        // The null chunk comes first, so the query has to pass over it and still reach the chunk
        // that decides the answer.
        level.chunks.push_back(nullptr);
        auto chunk = std::make_unique<Chunk>();
        if (c.pending) {
            chunk->pendingIndices = {c.pendingData ? &dummy : nullptr, c.indices};
            chunk->pendingVertices = {c.pendingData ? &dummy : nullptr, c.vertices};
        } else {
            chunk->indices = std::make_unique<Indices>(c.indices);
            chunk->vertices = std::make_unique<Vertices>(c.vertices);
        }
        level.chunks.push_back(std::move(chunk));
        EXPECT_EQ(ClientLODIsLarge(&level), c.large) << c.indices << " " << c.vertices << " " << c.pending;
    }
    EXPECT_FALSE(ClientLODIsLarge(nullptr));
}

TEST(ClientLODView, BoundsSpanEveryChunksPositions)
{
    Level level;
    auto around = std::make_unique<Chunk>();
    around->vertices = std::make_unique<Vertices>(std::vector<std::array<float, 3>>{{-1, -1, -1}, {1, 1, 1}}, 1);
    auto away = std::make_unique<Chunk>();
    // This chunk finds its position under usage 16 and the other under usage 1, and both must
    // widen the box. Its x of 11 sets the maximum, while its z of 0.5 stays below the 1 of the
    // other chunk.
    away->vertices = std::make_unique<Vertices>(std::vector<std::array<float, 3>>{{9, -1, 0}, {11, 1, 0.5f}}, 16);
    auto none = std::make_unique<Chunk>(); // no vertex buffer
    // The chunk without vertices goes in first, so the box can't simply be started from chunk 0.
    level.chunks.push_back(std::move(none));
    level.chunks.push_back(std::move(around));
    level.chunks.push_back(std::move(away));
    const ClientLODBox box = ClientLODBounds(&level);
    EXPECT_FLOAT_EQ(box.minimum[0], -1);
    EXPECT_FLOAT_EQ(box.maximum[0], 11);
    EXPECT_FLOAT_EQ(box.minimum[1], -1);
    EXPECT_FLOAT_EQ(box.maximum[1], 1);
    EXPECT_FLOAT_EQ(box.minimum[2], -1);
    EXPECT_FLOAT_EQ(box.maximum[2], 1);

    // With no position at all the box is all zeros, not an inverted box left over from its
    // starting limits.
    Level empty;
    empty.chunks.push_back(std::make_unique<Chunk>());
    const ClientLODBox zero = ClientLODBounds(&empty);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(zero.minimum[axis], 0.0f);
        EXPECT_EQ(zero.maximum[axis], 0.0f);
    }
    const ClientLODBox null = ClientLODBounds(nullptr);
    EXPECT_EQ(null.maximum[0], 0.0f);
}

TEST(ClientLODView, TheMaterialQueryAsksForDiffuseAndAnswersFalse)
{
    Level level;
    level.materials.push_back(std::make_unique<Material>());
    // The null entry sits between two materials, so both being asked shows that the loop neither
    // stops at a null nor at the first material.
    level.materials.push_back(nullptr);
    level.materials.push_back(std::make_unique<Material>());
    // The answer is false even though each lookup returned a texture.
    EXPECT_FALSE(ClientLODMaterialQuery(&level));
    EXPECT_EQ(level.materials[0]->asked, std::vector<std::string>{"diffuse"});
    EXPECT_EQ(level.materials[2]->asked, std::vector<std::string>{"diffuse"});
    EXPECT_FALSE(ClientLODMaterialQuery(nullptr));
}

} // namespace
