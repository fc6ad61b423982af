#include "material/ClientMaterial.h"
#include "nodes/ClientGeometryNode.h"
#include "nodes/ClientScene.h"
#include "renderables/W2AttachmentPointSplineSpec29.h"
#include "renderables/W2PointRenderableSet.h"
#include "renderables/W2Renderable.h"
#include "stitching/StitchWorldBatch.h"
#include "stitching/StitchWorldBuffer.h"
#include "stitching/StitchWorldCompletion.h"
#include "stitching/StitchWorldPiece.h"
#include "stitching/StitchWorldRequest.h"
#include "stitching/StitchWorldVertexBuffer.h"
#include "stitching/StitchedMeshWorld.h"
#include "interface/VertexDecl.h"

#include "EngineLogCapture.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "TestRenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A stitched buffer as the track geometry makes them, reduced to what the
// world relies on: pieces are counted, a rebuild moves the pending counts
// into the committed ones, and a commit shows a new node in the world's
// scene, hands the old one to the world for release and completes its batches.
class CountingBuffer : public StitchWorldBuffer
{
public:
    explicit CountingBuffer(const Key& key) : StitchWorldBuffer(key) {}

    void AddPiece(StitchWorldPiece* piece, StitchWorldBatch* batch) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_added[piece] = {uint32_t(piece->vertexCount), uint32_t(piece->indexCount)};
        m_changed = true;
        Join(batch);
    }
    void RemovePiece(StitchWorldPiece* piece, StitchWorldBatch* batch) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_added.erase(piece) == 0) {
            auto it = m_pieces.find(piece);
            if (it != m_pieces.end()) {
                m_removed.push_back(it->second);
                m_pieces.erase(it);
            }
        }
        m_changed = true;
        Join(batch);
    }
    bool Service(bool) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A piece added and removed again still leaves its batches to settle.
        if (!m_changed)
            return false;
        m_changed = false;
        for (auto& piece : m_added) {
            m_pieces.insert(piece);
            m_vertices += piece.second.first;
            m_indices += piece.second.second;
        }
        for (auto& counts : m_removed) {
            m_vertices -= counts.first;
            m_indices -= counts.second;
        }
        m_added.clear();
        m_removed.clear();
        ++m_rebuilds;
        m_rebuilt = true;
        return false;
    }
    void Commit(bool) override
    {
        std::vector<StitchWorldBatch*> batches;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (!m_rebuilt)
                return;
            m_rebuilt = false;
            batches.swap(m_batches);
        }
        ClientScene* scene = GetKey().world->GetWorld()->GetRenderScene();
        ClientGeometryNode* old = m_node;
        m_node = nullptr;
        if (m_vertices != 0) {
            m_node = new ClientGeometryNode();
            m_node->SetPosition(m_position);
            scene->AddNode(m_node);
        }
        if (old) {
            scene->RemoveNode(old);
            GetKey().world->DeferRelease(old);
            old->Release();
        }
        for (StitchWorldBatch* batch : batches) {
            batch->Drop(this);
            batch->MarkCompleted(GetKey().world->GetServicePass());
            batch->Release();
        }
    }
    bool IsDead() const override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_pieces.empty() && !m_changed && !m_rebuilt && m_batches.empty() && ReferenceCount() <= 1;
    }
    void SetRenderPosition(const Zel::Vector3& position) override
    {
        m_position = position;
        if (m_node)
            m_node->SetPosition(position);
    }
    void Destroy() override
    {
        if (m_node) {
            GetKey().world->GetWorld()->GetRenderScene()->RemoveNode(m_node);
            m_node->Release();
            m_node = nullptr;
        }
    }
    uint32_t GetCommittedVertexCount() const override { return m_vertices; }
    uint32_t GetCommittedIndexCount() const override { return m_indices; }
    uint32_t GetAddedVertexCount() const override { return Sum(true, true); }
    uint32_t GetRemovedVertexCount() const override { return Sum(false, true); }
    uint32_t GetAddedIndexCount() const override { return Sum(true, false); }
    uint32_t GetRemovedIndexCount() const override { return Sum(false, false); }
    uint32_t GetRebuildCount() const override { return m_rebuilds; }

    // For the acceptance table.
    void SetCounts(uint32_t vertices, uint32_t rebuilds)
    {
        m_vertices = vertices;
        m_rebuilds = rebuilds;
    }
    const Zel::Vector3& GetPosition() const { return m_position; }

private:
    using Counts = std::pair<uint32_t, uint32_t>;
    // Under m_lock.
    void Join(StitchWorldBatch* batch)
    {
        for (StitchWorldBatch* held : m_batches)
            if (held == batch)
                return;
        batch->AddRef();
        batch->Hold(this);
        m_batches.push_back(batch);
    }
    uint32_t Sum(bool added, bool vertices) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        uint32_t n = 0;
        if (added)
            for (auto& piece : m_added)
                n += vertices ? piece.second.first : piece.second.second;
        else
            for (auto& counts : m_removed)
                n += vertices ? counts.first : counts.second;
        return n;
    }

    mutable std::mutex m_lock;
    std::map<const void*, Counts> m_pieces;
    std::map<const void*, Counts> m_added;
    std::vector<Counts> m_removed;
    std::vector<StitchWorldBatch*> m_batches;
    std::atomic<uint32_t> m_vertices{0};
    std::atomic<uint32_t> m_indices{0};
    std::atomic<uint32_t> m_rebuilds{0};
    bool m_changed = false;
    bool m_rebuilt = false;
    ClientGeometryNode* m_node = nullptr; // command thread only
    Zel::Vector3 m_position;
};

// Requests of one material and declaration, a piece per entry.
class PieceRequest : public StitchWorldRequest
{
public:
    PieceRequest(const void* forOwner, W2RenderCell at, ClientMaterial* material, std::vector<uint32_t> vertices)
        : m_material(material), m_vertices(std::move(vertices))
    {
        owner = forOwner;
        cell = at;
    }
    uint32_t GetPieceCount() const override { return uint32_t(m_vertices.size()); }
    ClientMaterial* GetPieceMaterial(uint32_t) const override { return m_material; }
    E2::VertexDecl* GetPieceDecl(uint32_t) const override { return GetVertexDeclP3fC01CT02f(); }
    uint32_t GetPieceVertexCount(uint32_t piece) const override { return m_vertices[piece]; }
    uint32_t GetPieceIndexCount(uint32_t piece) const override { return m_vertices[piece] * 3 / 2; }

private:
    ClientMaterial* m_material;
    std::vector<uint32_t> m_vertices;
};

class FiringCompletion : public StitchWorldCompletion
{
public:
    FiringCompletion(const void* owner, std::atomic<int>& fired) : StitchWorldCompletion(owner), m_fired(fired) {}
    ~FiringCompletion() override { m_fired.fetch_add(1); }

private:
    std::atomic<int>& m_fired;
};

// The buffers the world makes while a test runs; none for the refused material.
struct BufferFactory
{
    BufferFactory()
    {
        StitchWorldBuffer::SetFactory([this](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* {
            if (key.material == refused)
                return nullptr;
            auto* buffer = new CountingBuffer(key);
            std::lock_guard<std::mutex> hold(lock);
            made.push_back(buffer);
            return buffer;
        });
    }
    ~BufferFactory() { StitchWorldBuffer::SetFactory(nullptr); }
    std::mutex lock;
    std::vector<CountingBuffer*> made;
    ClientMaterial* refused = nullptr;
};

// The world thread's part, a frame at a time, until the predicate holds (60 s at most).
bool RunWorldUntil(StitchedMeshWorld& stitcher, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        stitcher.OnWorldUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct StitchFixture
{
    StitchFixture()
    {
        server.SetAutoFences(true);
        material = new ClientMaterial();
        other = new ClientMaterial();
    }
    ~StitchFixture()
    {
        material->Release();
        other->Release();
    }
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    BufferFactory factory;
    TestRenderWorld world;
    ClientMaterial* material;
    ClientMaterial* other;
};

// A committed chunk's flag byte by its buffer's kind and its material's
// draw group: the ground's passes go to the terrain's two passes whatever
// the draw group, the rest by draw group first, then by kind.
TEST(StitchedMeshWorld, ABuffersChunkIsFiledByItsKindAndItsMaterialsDrawGroup)
{
    const struct
    {
        int32_t kind;
        uint8_t drawGroup;
        uint8_t flags;
    } cases[] = {
        {0, 0, 11}, {0, 1, 11}, {0, 2, 11}, // ground passes: the terrain's first pass
        {1, 0, 12}, {1, 2, 12},             // blending ground passes: its later pass
        {2, 0, 22}, {2, 1, 13},             // ground walls: decals, or by their draw group
        {3, 0, 14}, {3, 2, 14}, {5, 0, 14}, {6, 0, 14}, {6, 1, 13},
        {7, 0, 15}, {7, 2, 14}, {-1, 0, 14},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(StitchWorldBuffer::ChunkFlagsFor(c.kind, c.drawGroup)), int(c.flags))
            << "kind " << c.kind << ", draw group " << int(c.drawGroup);
}

TEST(StitchedMeshWorld, PiecesShareABufferByMaterialBlockAndKindAndLeaveNothingBehind)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    int owners[3];
    // Cells (0, 0) and (4, 0) lie in the block centred on (2, 2), (5, 0) in the one on (7, 2).
    const uint64_t a = stitcher->AddRequest(new PieceRequest(&owners[0], {0, 0}, f.material, {100}));
    const uint64_t b = stitcher->AddRequest(new PieceRequest(&owners[1], {4, 0}, f.material, {50}));
    const uint64_t c = stitcher->AddRequest(new PieceRequest(&owners[2], {5, 0}, f.material, {20}));
    auto* deferred = new PieceRequest(&owners[2], {5, 0}, f.material, {10});
    deferred->creationFlags = StitchWorldRequest::kDeferredRemoval;
    const uint64_t d = stitcher->AddRequest(deferred);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(d, StitchedMeshWorld::kDeferredIdBit | 4u);
    EXPECT_TRUE(stitcher->IsRequestDone(0));
    EXPECT_FALSE(stitcher->IsRequestDone(a));

    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
        return stitcher->IsRequestDone(a) && stitcher->IsRequestDone(b) && stitcher->IsRequestDone(c) &&
               stitcher->IsRequestDone(d);
    }));
    std::vector<StitchWorldBuffer*> buffers;
    stitcher->GetBuffers(buffers);
    ASSERT_EQ(buffers.size(), 2u);
    std::map<int16_t, uint32_t> vertices;
    for (StitchWorldBuffer* buffer : buffers) {
        EXPECT_EQ(buffer->GetKey().cell.y, 2);
        vertices[buffer->GetKey().cell.x] = buffer->GetCommittedVertexCount();
        buffer->Release();
    }
    EXPECT_EQ(vertices[2], 150u);
    EXPECT_EQ(vertices[7], 30u);
    EXPECT_EQ(stitcher->GetVertexTotal(), 180u);
    // Each buffer shows one node in the scene (a buffer rebuilt twice swapped
    // its node), placed at its block's centre cell.
    EXPECT_EQ(f.server.Count("AddNodeToScene") - f.server.Count("RemoveNodeFromScene"), 2u);
    std::set<std::string> positions;
    for (const std::string& call : f.server.Matching("SetNodePosition"))
        positions.insert(call.substr(call.find('(')));
    EXPECT_EQ(positions, (std::set<std::string>{"(1440, 1440, 0)", "(5040, 1440, 0)"}));
    const auto stats = stitcher->GetStatistics();
    EXPECT_EQ(stats.materials, 1u);
    EXPECT_EQ(stats.mostBuffers, 2u);

    // A withdrawn id is done at once; its buffer keeps the deferred request's piece.
    stitcher->RemoveRequest(c);
    EXPECT_TRUE(stitcher->IsRequestDone(c));
    stitcher->RemoveRequest(d);
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return stitcher->GetLiveBufferCount() == 1; }));

    stitcher->Shutdown(false);
    EXPECT_EQ(stitcher->GetLiveBufferCount(), 1u); // requests stay until the world goes
    delete stitcher;
    EXPECT_EQ(f.server.LiveObjects(), 3u); // the scene and the two materials
}

TEST(StitchedMeshWorld, AnOriginShiftMovesEveryBufferNode)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    int owner;
    // In the block centred on (2, 2).
    const uint64_t id = stitcher->AddRequest(new PieceRequest(&owner, {1, 0}, f.material, {10}));
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return stitcher->IsRequestDone(id); }));
    f.server.Take();
    f.world.UpdateFocus({4, 0}); // the stitcher's thread moves its buffers
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return f.server.Count("SetNodePosition") == 1; }));
    const std::string call = f.server.Matching("SetNodePosition")[0];
    EXPECT_EQ(call.substr(call.find('(')), "(-1440, 1440, 0)");
    delete stitcher;
}

TEST(StitchedMeshWorld, OversizedPiecesAreLeftOutAndTheRestPlaced)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    int owner;
    const uint64_t id = stitcher->AddRequest(new PieceRequest(&owner, {0, 0}, f.material, {70000, 10}));
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return stitcher->IsRequestDone(id); }));
    EXPECT_EQ(stitcher->GetVertexTotal(), 10u);
    delete stitcher;
}

TEST(StitchedMeshWorld, ARequestThatCannotBePlacedNeitherHoldsUpOthersNorRetriesForever)
{
    StitchFixture f;
    EngineLogCapture log;
    f.factory.refused = f.other;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    int owners[2];
    stitcher->AddRequest(new PieceRequest(&owners[0], {0, 0}, f.other, {10}));
    const uint64_t good = stitcher->AddRequest(new PieceRequest(&owners[1], {0, 0}, f.material, {10}));
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return stitcher->IsRequestDone(good); }));
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return log.Count("gave up after") == 1; }));
    delete stitcher;
    EXPECT_EQ(log.Count("gave up after"), 1u);
}

TEST(StitchedMeshWorld, CompletionsFireOnceTheirOwnersChangesAreVisible)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    std::atomic<int> fired{0};
    int owner;
    const uint64_t id = stitcher->AddRequest(new PieceRequest(&owner, {0, 0}, f.material, {10}));
    stitcher->AddCompletion(new FiringCompletion(&owner, fired));
    ASSERT_TRUE(RunWorldUntil(*stitcher, [&] { return fired.load() == 1; }));
    EXPECT_TRUE(stitcher->IsRequestDone(id));
    EXPECT_EQ(f.server.Count("AddNodeToScene"), 1u);
    // Once the queue is closed a completion runs at once.
    stitcher->Shutdown(false);
    stitcher->AddCompletion(new FiringCompletion(&owner, fired));
    EXPECT_EQ(fired.load(), 2);
    EXPECT_EQ(stitcher->AddRequest(new PieceRequest(&owner, {0, 0}, f.material, {10})), 0u);
    EXPECT_EQ(stitcher->GetRefusedRequests(), 1u);
    delete stitcher;
}

TEST(StitchedMeshWorld, BuffersAcceptPiecesUpToHalfTheIndexRange)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    StitchWorldBuffer::Key key;
    key.world = stitcher;
    CountingBuffer buffer(key);
    int owner;
    PieceRequest large(&owner, {0, 0}, f.material, {30000});
    PieceRequest small(&owner, {0, 0}, f.material, {1});
    struct Case
    {
        uint32_t held;
        uint32_t rebuilds;
        const PieceRequest* request;
        bool accepts;
    };
    const Case cases[] = {
        {32767, 0, &large, true},  // 62767 in all
        {32768, 0, &small, false}, // half the range held: no more, however small
        {40000, 0, &large, false}, {0, 0xFFFFFFFFu, &small, false}, {0, 0, &small, true},
    };
    for (const Case& c : cases) {
        buffer.SetCounts(c.held, c.rebuilds);
        EXPECT_EQ(buffer.CanAccept(*c.request, 0), c.accepts) << c.held;
    }
    buffer.SetCounts(0, 0);
    delete stitcher;
}

// Three blades that hang from the point holding them.
class BladeSet : public W2PointRenderableSet
{
public:
    BladeSet(int& deleted) : m_deleted(deleted)
    {
        for (auto& blade : m_blades)
            blade = std::make_unique<W2Renderable>(nullptr);
    }
    ~BladeSet() override { ++m_deleted; }
    void AttachTo(W2AttachmentPoint& point) override
    {
        for (auto& blade : m_blades)
            point.AddRenderable(blade.get());
    }
    void DetachFrom(W2AttachmentPoint& point) override
    {
        for (auto& blade : m_blades)
            point.RemoveRenderable(blade.get());
    }

private:
    int& m_deleted;
    std::unique_ptr<W2Renderable> m_blades[3];
};

TEST(StitchedMeshWorld, ASplinePointWithdrawsItsRequestsAndBladesWhenItGoes)
{
    StitchFixture f;
    auto* stitcher = new StitchedMeshWorld(&f.world);
    int owner;
    int deleted = 0;
    auto* point = new W2AttachmentPointSplineSpec29(stitcher);
    point->WingRails().push_back(stitcher->AddRequest(new PieceRequest(&owner, {0, 0}, f.material, {10})));
    point->RailChairs().push_back(stitcher->AddRequest(new PieceRequest(&owner, {0, 0}, f.material, {10})));
    point->AddBladeSet(new BladeSet(deleted));
    point->AddBladeSet(new BladeSet(deleted));
    point->AddBladeSet(new BladeSet(deleted)); // a third is not kept
    EXPECT_EQ(point->GetBladeSetCount(), 2u);
    EXPECT_EQ(point->GetRenderables().size(), 6u);
    EXPECT_EQ(deleted, 1);
    const uint64_t wing = point->WingRails()[0];
    delete point;
    EXPECT_EQ(deleted, 3);
    EXPECT_TRUE(stitcher->IsRequestDone(wing));
    EXPECT_EQ(stitcher->GetPendingRequestCount(), 0u);
    delete stitcher;

    // Without a stitcher nothing is withdrawn.
    auto* bare = new W2AttachmentPointSplineSpec29(nullptr);
    bare->WingRails().push_back(77);
    delete bare;
}


// A request of one piece whose geometry the buffer copies: vertices of the
// "P3fC01CT02f" format (24 bytes), each byte of vertex v's bytes b being
// seed + v * 24 + b, and its indices.
class GeometryRequest : public StitchWorldRequest
{
public:
    GeometryRequest(const void* forOwner, ClientMaterial* material, uint8_t seed, uint32_t vertices,
                    std::vector<uint16_t> indices)
        : m_material(material), m_vertices(size_t(vertices) * 24), m_indices(std::move(indices))
    {
        owner = forOwner;
        cell = W2RenderCell{2, 2}; // its block's centre: its bytes are not moved
        for (size_t b = 0; b < m_vertices.size(); ++b)
            m_vertices[b] = uint8_t(seed + b);
    }
    uint32_t GetPieceCount() const override { return 1; }
    ClientMaterial* GetPieceMaterial(uint32_t) const override { return m_material; }
    E2::VertexDecl* GetPieceDecl(uint32_t) const override { return GetVertexDeclP3fC01CT02f(); }
    uint32_t GetPieceVertexCount(uint32_t) const override { return uint32_t(m_vertices.size() / 24); }
    uint32_t GetPieceIndexCount(uint32_t) const override { return uint32_t(m_indices.size()); }
    const uint8_t* GetPieceVertexData(uint32_t) const override { return m_vertices.data(); }
    const uint16_t* GetPieceIndexData(uint32_t) const override { return m_indices.data(); }
    const std::vector<uint8_t>& Bytes() const { return m_vertices; }

private:
    ClientMaterial* m_material;
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
};

// Two requests in one buffer (and a third that gives no geometry, so holds
// none): its arrays hold the first's vertices then the second's, the second's indices raised by the first's three vertices, shown
// as one chunk (filed 14, kind 6) in one node. Withdrawing the first
// rebuilds the buffer with the second compacted to the front, its indices
// rebased to 0, in a new node that replaces the old one. Each node is shown
// only once the server has loaded its buffers; the old one stays till then.
TEST(StitchedMeshWorld, AVertexBufferStitchesItsPiecesArraysAndCompactsThemWhenOneGoes)
{
    RecordingServerInterface server;
    server.SetAutoFences(true);
    ScriptedFrameClock clock;
    StitchWorldBuffer::SetFactory(
        [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    TestRenderWorld world;
    auto* material = new ClientMaterial();
    {
        auto* stitcher = new StitchedMeshWorld(&world);
        int owners[3];
        auto* first = new GeometryRequest(&owners[0], material, 0x10, 3, {0, 1, 2});
        auto* second = new GeometryRequest(&owners[1], material, 0x80, 4, {0, 1, 2, 2, 1, 3});
        std::vector<uint8_t> both = first->Bytes();
        const std::vector<uint8_t> alone = second->Bytes();
        both.insert(both.end(), alone.begin(), alone.end());
        const uint64_t a = stitcher->AddRequest(first);
        const uint64_t b = stitcher->AddRequest(second);
        // Counted in the same buffer, but it gives no geometry: it holds none.
        const uint64_t c = stitcher->AddRequest(new PieceRequest(&owners[2], {0, 0}, material, {6}));
        const auto buffer = [&]() -> CXAutoReference<StitchWorldVertexBuffer> {
            std::vector<StitchWorldBuffer*> buffers;
            stitcher->GetBuffers(buffers);
            CXAutoReference<StitchWorldVertexBuffer> found;
            for (StitchWorldBuffer* held : buffers) {
                if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(held); made && !found)
                    found = CXAutoReference<StitchWorldVertexBuffer>::Share(made);
                held->Release();
            }
            return found;
        };
        // Built and handed to the server, but shown only once the server has loaded it.
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            const auto made = buffer();
            return made && made->GetCommittedVertexCount() == 7 && made->GetAddedVertexCount() == 0 &&
                   server.Count("LoadBufferData") >= 2;
        }));
        for (int pass = 0; pass < 3; ++pass)
            stitcher->OnWorldUpdate();
        EXPECT_EQ(server.Count("AddNodeToScene"), 0u) << "not shown before its buffers have loaded";
        EXPECT_FALSE(stitcher->IsRequestDone(b));
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return stitcher->IsRequestDone(a) && stitcher->IsRequestDone(b) && stitcher->IsRequestDone(c);
        }));
        {
            const auto made = buffer();
            EXPECT_EQ(made->GetCommittedVertexCount(), 7u);
            EXPECT_EQ(made->GetVertexBytes(), both);
            EXPECT_EQ(made->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
        }
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), 1u);
        EXPECT_GE(server.Matching("LoadBufferData").size(), 2u);
        EXPECT_GE(server.Count("SetLODChunk"), 1u);
        for (const std::string& call : server.Matching("SetChunkFlags"))
            EXPECT_EQ(call.substr(call.rfind(' ')), " 0xe") << "kind 6, no draw group";
        EXPECT_GE(server.Count("SetChunkFlags"), 1u);
        for (const std::string& call : server.Matching("SetSceneNodeFlags"))
            EXPECT_EQ(call.substr(call.rfind(' ')), " 0xcb1");
        const size_t removedBefore = server.Count("RemoveNodeFromScene");

        const size_t loadsBefore = server.Count("LoadBufferData");
        stitcher->RemoveRequest(a);
        stitcher->RemoveRequest(c);
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            const auto made = buffer();
            return made && made->GetCommittedVertexCount() == 4 && server.Count("LoadBufferData") >= loadsBefore + 2;
        }));
        for (int pass = 0; pass < 3; ++pass)
            stitcher->OnWorldUpdate();
        EXPECT_EQ(server.Count("RemoveNodeFromScene"), removedBefore) << "the old node stays until the new one loads";
        ASSERT_TRUE(RunWorldUntil(*stitcher, [&] {
            server.FinishAllLoads();
            return server.Count("RemoveNodeFromScene") > removedBefore;
        }));
        {
            const auto made = buffer();
            EXPECT_EQ(made->GetVertexBytes(), alone);
            EXPECT_EQ(made->GetIndices(), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        }
        EXPECT_EQ(server.Count("AddNodeToScene") - server.Count("RemoveNodeFromScene"), 1u)
            << "the rebuilt node replaced the old one";
        // Each build's level of detail and node under the buffers' name.
        const std::string name = "StitchedMeshVertexBuffer";
        EXPECT_EQ(server.CountNamed(E2::KindGeometryNode, name), server.Count("AddNodeToScene"));
        EXPECT_GE(server.CountNamed(E2::KindMeshLOD, name), 2u);
        stitcher->Shutdown(true);
        delete stitcher;
    }
    material->Release();
    StitchWorldBuffer::SetFactory(nullptr);
}


// A vertex of the "S0_P3fN3fT02f" format (32 bytes).
struct MovedVertex
{
    float p[3];
    float n[3];
    float uv[2];
};

E2::VertexDecl* MovedDecl()
{
    return E2::GetVertexDecl(Zel::PString("S0_P3fN3fT02f"));
}

std::vector<MovedVertex> DecodeMoved(const std::vector<uint8_t>& bytes)
{
    std::vector<MovedVertex> out(bytes.size() / sizeof(MovedVertex));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(MovedVertex));
    return out;
}

// A request of one piece of position, normal and texture vertices that logs
// its finishing hooks: where it was told its piece lies, how large the view
// was and the position the view held at its first vertex. With markUv its
// FinishVertices writes v = 7 into its own vertices through the view.
class MovedRequest : public StitchWorldRequest
{
public:
    MovedRequest(ClientMaterial* material, std::vector<MovedVertex> vertices, std::vector<uint16_t> indices,
                 float floatParam = 0.0f)
        : m_material(material), m_vertices(std::move(vertices)), m_indices(std::move(indices)), m_float(floatParam)
    {
        owner = this;
    }
    uint32_t GetPieceCount() const override { return 1; }
    ClientMaterial* GetPieceMaterial(uint32_t) const override { return m_material; }
    E2::VertexDecl* GetPieceDecl(uint32_t) const override { return MovedDecl(); }
    uint32_t GetPieceVertexCount(uint32_t) const override { return uint32_t(m_vertices.size()); }
    uint32_t GetPieceIndexCount(uint32_t) const override { return uint32_t(m_indices.size()); }
    const uint8_t* GetPieceVertexData(uint32_t) const override
    {
        return reinterpret_cast<const uint8_t*>(m_vertices.data());
    }
    const uint16_t* GetPieceIndexData(uint32_t) const override { return m_indices.data(); }
    void FinishVertices(uint32_t piece, const StitchWorldBufferView& view, uint64_t first, uint64_t count) override
    {
        const StitchWorldBufferView::Element at = view.FindElement(VIT_Position);
        float p[3] = {-1, -1, -1};
        if (at.pointer)
            std::memcpy(p, at.pointer + size_t(first) * at.stride, sizeof p);
        std::ostringstream line;
        line << "vertices " << piece << " " << first << " " << count << " of " << view.vertexCount << " at " << p[0]
             << "," << p[1] << "," << p[2];
        log.push_back(line.str());
        if (markUv) {
            const StitchWorldBufferView::Element uv = view.FindElement(VIT_Texture0);
            for (uint64_t v = first; v < first + count && uv.pointer; ++v) {
                const float seven = 7.0f;
                std::memcpy(uv.pointer + size_t(v) * uv.stride + 4, &seven, 4);
            }
        }
    }
    void FinishIndices(uint32_t piece, const StitchWorldBufferView& view, uint64_t first, uint64_t count) override
    {
        std::ostringstream line;
        line << "indices " << piece << " " << first << " " << count << " of " << view.indexCount << " first "
             << (first < view.indexCount ? view.indices[first] : -1);
        log.push_back(line.str());
    }
    float GetChunkFloatParam(uint32_t) override { return m_float; }

    std::vector<std::string> log;
    bool markUv = false;

private:
    ClientMaterial* m_material;
    std::vector<MovedVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    float m_float;
};

// A buffer in cell (0, 0) outside any world: built by hand, as the worker would.
struct LoneBuffer
{
    LoneBuffer()
    {
        StitchWorldBuffer::Key key;
        key.decl = MovedDecl();
        key.kind = 6;
        buffer = CXAutoReference<StitchWorldVertexBuffer>::Adopt(new StitchWorldVertexBuffer(key));
    }
    void Add(StitchWorldRequest& request, StitchWorldBatch* batch = nullptr)
    {
        auto* piece = new StitchWorldPiece();
        piece->buffer = buffer.Get();
        piece->request = &request;
        piece->vertexCount = request.GetPieceVertexCount(0);
        piece->indexCount = request.GetPieceIndexCount(0);
        request.pieces.insert(piece); // the request frees it
        buffer->AddPiece(piece, batch);
    }
    void Remove(StitchWorldRequest& request)
    {
        for (StitchWorldPiece* piece : request.pieces)
            buffer->RemovePiece(piece, nullptr);
    }
    void Build() { EXPECT_FALSE(buffer->Service(false)); }
    CXAutoReference<StitchWorldVertexBuffer> buffer;
};

const std::vector<MovedVertex> kTwoVertices = {{{1, 0, 0}, {1, 0, 0}, {0.25f, 0.5f}}, {{0, 1, 0}, {0, 0, 1}, {0.75f, 1}}};

// A new piece is copied into the rebuilt arrays, finished by its hooks (told
// where it lies, over the whole new arrays) and moved by its transform and
// its cell's distance from the buffer's: positions as points, normals by the
// upper 3 x 3 and not renormalised, texture coordinates left alone.
TEST(StitchWorldVertexBuffer, ANewPieceIsFinishedByItsHooksAndMovedByItsTransformAndCell)
{
    const float h = std::sqrt(0.5f);
    const struct
    {
        const char* name;
        W2RenderCell cell;
        Zel::Quaternion orientation;
        float scale[3];
        float offset[3];
        MovedVertex expected[2];
    } cases[] = {
        {"identity in the buffer's cell", {0, 0}, {}, {1, 1, 1}, {0, 0, 0},
         {{{1, 0, 0}, {1, 0, 0}, {0.25f, 0.5f}}, {{0, 1, 0}, {0, 0, 1}, {0.75f, 1}}}},
        {"identity one cell east and two south", {1, -2}, {}, {1, 1, 1}, {0, 0, 0},
         {{{721, -1440, 0}, {1, 0, 0}, {0.25f, 0.5f}}, {{720, -1439, 0}, {0, 0, 1}, {0.75f, 1}}}},
        {"scaled along x", {0, 0}, {}, {2, 1, 1}, {0, 0, 0},
         {{{2, 0, 0}, {2, 0, 0}, {0.25f, 0.5f}}, {{0, 1, 0}, {0, 0, 1}, {0.75f, 1}}}},
        {"turned a quarter about z and offset", {0, 0}, {0, 0, h, h}, {1, 1, 1}, {10, 20, 30},
         {{{10, 21, 30}, {0, 1, 0}, {0.25f, 0.5f}}, {{9, 20, 30}, {0, 0, 1}, {0.75f, 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MovedRequest request(nullptr, kTwoVertices, {0, 1, 0});
        request.cell = c.cell;
        request.orientation = c.orientation;
        for (int i = 0; i < 3; ++i) {
            request.scale[i] = c.scale[i];
            request.offset[i] = c.offset[i];
        }
        LoneBuffer lone;
        lone.Add(request);
        lone.Build();
        EXPECT_EQ(request.log, (std::vector<std::string>{"vertices 0 0 2 of 2 at 1,0,0", "indices 0 0 3 of 3 first 0"}))
            << "the hooks see the piece as copied, before it is moved";
        const std::vector<MovedVertex> out = DecodeMoved(lone.buffer->GetVertexBytes());
        ASSERT_EQ(out.size(), 2u);
        for (size_t v = 0; v < 2; ++v)
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(out[v].p[k], c.expected[v].p[k], 1e-4) << "vertex " << v << " position " << k;
                EXPECT_NEAR(out[v].n[k], c.expected[v].n[k], 1e-5) << "vertex " << v << " normal " << k;
            }
        for (size_t v = 0; v < 2; ++v)
            EXPECT_EQ(std::memcmp(out[v].uv, c.expected[v].uv, 8), 0);
        if (c.cell == W2RenderCell{0, 0} && c.scale[0] == 1 && c.offset[0] == 0) {
            EXPECT_EQ(std::memcmp(lone.buffer->GetVertexBytes().data(), kTwoVertices.data(), 64), 0) << "byte for byte";
        }
        EXPECT_EQ(lone.buffer->GetIndices(), (std::vector<uint16_t>{0, 1, 0}));
    }
}

// A built piece is never finished or moved again: a later rebuild copies it
// from the buffer's arrays, and only the new piece's hooks run, told its
// place after the first (its indices raised by the first's two vertices).
// What a hook writes through the view stays in the buffer.
TEST(StitchWorldVertexBuffer, ABuiltPieceIsFinishedAndMovedOnceOnly)
{
    MovedRequest first(nullptr, kTwoVertices, {0, 1, 0});
    first.scale[0] = 2;
    MovedRequest second(nullptr, kTwoVertices, {1, 0, 1});
    second.offset[2] = 5;
    second.markUv = true;
    LoneBuffer lone;
    lone.Add(first);
    first.stateFlags |= StitchWorldRequest::kHasPieces; // as the world marks a placed request
    lone.Build();
    EXPECT_EQ(first.stateFlags & StitchWorldRequest::kHasPieces, 0u) << "its piece no longer waits for a build";
    lone.Add(second);
    lone.Build();
    EXPECT_EQ(first.log.size(), 2u) << "the first piece's hooks ran once";
    EXPECT_EQ(second.log, (std::vector<std::string>{"vertices 0 2 2 of 4 at 1,0,0", "indices 0 3 3 of 6 first 3"}));
    std::vector<MovedVertex> out = DecodeMoved(lone.buffer->GetVertexBytes());
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].p[0], 2.0f) << "scaled once, not again by the rebuild";
    EXPECT_EQ(out[0].uv[1], 0.5f);
    EXPECT_EQ(out[2].p[2], 5.0f);
    EXPECT_EQ(out[2].uv[1], 7.0f) << "written by its own hook";
    EXPECT_EQ(out[3].uv[1], 7.0f);
    EXPECT_EQ(lone.buffer->GetIndices(), (std::vector<uint16_t>{0, 1, 0, 3, 2, 3}));
    // The first goes: the second moves to the front as it stands, no hook runs.
    lone.Remove(first);
    lone.Build();
    EXPECT_EQ(second.log.size(), 2u);
    out = DecodeMoved(lone.buffer->GetVertexBytes());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].p[2], 5.0f);
    EXPECT_EQ(out[0].uv[1], 7.0f);
    EXPECT_EQ(lone.buffer->GetIndices(), (std::vector<uint16_t>{1, 0, 1}));
}

// A build waits until no more changes can join its groups (their owners'
// batches closed), unless the world is stopping; the built changes' groups
// stay held by the buffer until the server has loaded the build, and a
// buffer that goes before showing them lets them go, complete.
TEST(StitchWorldVertexBuffer, ABuildWaitsForItsChangesGroupsToClose)
{
    const auto placed = [](bool stopping) {
        MovedRequest request(nullptr, kTwoVertices, {0, 1, 0});
        auto* group = new StitchWorldBatch();
        {
            LoneBuffer lone;
            lone.Add(request, group);
            EXPECT_TRUE(group->IsHeldBy(lone.buffer.Get()));
            if (!stopping) {
                EXPECT_TRUE(lone.buffer->Service(false)) << "waits while the group is open";
                EXPECT_EQ(lone.buffer->GetRebuildCount(), 0u);
                group->Close();
            }
            EXPECT_FALSE(lone.buffer->Service(stopping));
            EXPECT_EQ(lone.buffer->GetRebuildCount(), 1u);
            EXPECT_EQ(lone.buffer->GetCommittedVertexCount(), 2u);
            EXPECT_TRUE(group->IsHeldBy(lone.buffer.Get())) << "until its build has loaded";
            EXPECT_FALSE(group->IsComplete());
        }
        EXPECT_FALSE(group->HasWork());
        EXPECT_TRUE(group->IsComplete());
        group->Release();
    };
    placed(false);
    placed(true);
}

// Draw flags A and B start set and follow the options of the first request
// built into the empty buffer; a request joining a filled buffer leaves them.
TEST(StitchWorldVertexBuffer, TheDrawFlagsFollowTheFirstRequestBuiltIntoTheEmptyBuffer)
{
    const struct
    {
        uint32_t options;
        bool a, b;
    } cases[] = {
        {StitchWorldRequest::kDrawA | StitchWorldRequest::kDrawB, true, true},
        {StitchWorldRequest::kDrawA | StitchWorldRequest::kDeferredRemoval, true, false},
        {StitchWorldRequest::kDrawB, false, true},
        {0, false, false},
    };
    EXPECT_EQ(MovedRequest(nullptr, kTwoVertices, {0, 1, 0}).creationFlags.load(),
              StitchWorldRequest::kDrawA | StitchWorldRequest::kDrawB)
        << "both flags by default";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        LoneBuffer lone;
        EXPECT_TRUE(lone.buffer->GetDrawA() && lone.buffer->GetDrawB()) << "both at creation";
        MovedRequest first(nullptr, kTwoVertices, {0, 1, 0});
        first.creationFlags = c.options;
        MovedRequest later(nullptr, kTwoVertices, {0, 1, 0});
        later.creationFlags = c.a ? 0 : StitchWorldRequest::kDrawA | StitchWorldRequest::kDrawB;
        lone.Add(first);
        lone.Build();
        EXPECT_EQ(lone.buffer->GetDrawA(), c.a);
        EXPECT_EQ(lone.buffer->GetDrawB(), c.b);
        lone.Add(later);
        lone.Build();
        EXPECT_EQ(lone.buffer->GetDrawA(), c.a) << "a filled buffer keeps its flags";
        EXPECT_EQ(lone.buffer->GetDrawB(), c.b);
    }
}

// The chunk's texel scale is the largest of its pieces' own, or, when none
// gives one, measured from the arrays (metres per texture unit).
TEST(StitchWorldVertexBuffer, TheTexelScaleIsThePiecesLargestOrMeasured)
{
    // 4 m along each edge per texture unit.
    const std::vector<MovedVertex> triangle = {
        {{0, 0, 0}, {0, 0, 1}, {0, 0}}, {{4, 0, 0}, {0, 0, 1}, {1, 0}}, {{0, 4, 0}, {0, 0, 1}, {0, 1}}};
    {
        LoneBuffer lone;
        MovedRequest fine(nullptr, triangle, {0, 1, 2}, 0.5f);
        MovedRequest coarse(nullptr, triangle, {0, 1, 2}, 2.0f);
        lone.Add(fine);
        lone.Add(coarse);
        lone.Build();
        EXPECT_EQ(lone.buffer->GetTexelScale(), 2.0f);
    }
    {
        LoneBuffer lone;
        MovedRequest plain(nullptr, triangle, {0, 1, 2});
        lone.Add(plain);
        lone.Build();
        EXPECT_NEAR(lone.buffer->GetTexelScale(), 4.0f, 1e-5);
    }
}

// The scene's nodes as the server was told them.
std::set<std::string> NodesInScene(const RecordingServerInterface& server)
{
    std::set<std::string> nodes;
    for (const std::string& call : server.Calls()) {
        const bool add = call.rfind("AddNodeToScene ", 0) == 0;
        if (!add && call.rfind("RemoveNodeFromScene ", 0) != 0)
            continue;
        const std::string node = call.substr(call.rfind(' ') + 1);
        if (add)
            nodes.insert(node);
        else
            nodes.erase(node);
    }
    return nodes;
}

std::string LastArgument(const RecordingServerInterface& server, const std::string& prefix)
{
    const std::vector<std::string> calls = server.Matching(prefix);
    return calls.empty() ? std::string() : calls.back().substr(calls.back().rfind(' ') + 1);
}

struct VertexBufferWorld
{
    VertexBufferWorld()
    {
        server.SetAutoFences(true);
        StitchWorldBuffer::SetFactory(
            [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
        material = new ClientMaterial();
        stitcher = new StitchedMeshWorld(&world);
    }
    ~VertexBufferWorld()
    {
        stitcher->Shutdown(true);
        delete stitcher;
        material->Release();
        StitchWorldBuffer::SetFactory(nullptr);
    }
    CXAutoReference<StitchWorldVertexBuffer> Buffer()
    {
        std::vector<StitchWorldBuffer*> buffers;
        stitcher->GetBuffers(buffers);
        CXAutoReference<StitchWorldVertexBuffer> found;
        for (StitchWorldBuffer* held : buffers) {
            if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(held); made && !found)
                found = CXAutoReference<StitchWorldVertexBuffer>::Share(made);
            held->Release();
        }
        return found;
    }
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    TestRenderWorld world;
    ClientMaterial* material;
    StitchedMeshWorld* stitcher;
};

// The shown chunk is filed by the buffer's kind and its material's draw
// group and carries the pieces' texel scale; the node's flags follow the
// buffer's kind and the first request's draw flags.
TEST(StitchedMeshWorld, AVertexBuffersChunkAndNodeAreFlaggedByItsMaterialAndFirstRequest)
{
    const uint32_t both = StitchWorldRequest::kDrawA | StitchWorldRequest::kDrawB;
    const struct
    {
        int32_t kind;
        uint8_t drawGroup;
        uint32_t options;
        const char* chunkFlags;
        const char* nodeFlags;
    } cases[] = {
        {6, 0, both, "0xe", "0xcb1"},
        {6, 0, 0, "0xe", "0xc21"},
        {2, 0, StitchWorldRequest::kDrawA, "0x16", "0xca1"},
        {2, 1, StitchWorldRequest::kDrawB, "0xd", "0xc31"},
        {7, 2, both, "0xe", "0xcb1"},
        {1, 1, 0, "0xc", "0xca1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", draw group " << int(c.drawGroup) << ", options "
                                        << c.options);
        VertexBufferWorld w;
        w.material->SetDrawGroup(c.drawGroup);
        auto* request = new MovedRequest(w.material, kTwoVertices, {0, 1, 0}, 2.5f);
        request->kind = c.kind;
        request->creationFlags = c.options;
        const uint64_t id = w.stitcher->AddRequest(request);
        ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
            w.server.FinishAllLoads();
            return w.stitcher->IsRequestDone(id);
        }));
        EXPECT_EQ(LastArgument(w.server, "SetChunkFlags"), c.chunkFlags);
        EXPECT_EQ(LastArgument(w.server, "SetSceneNodeFlags"), c.nodeFlags);
        EXPECT_EQ(LastArgument(w.server, "SetChunkFloatParam"), "2.5");
    }
}

// Withdrawing a piece rebuilds its buffer, but the node showing it stays in
// the scene until the rebuilt one is shown, which happens only once the
// server has loaded the new arrays; then the old one leaves in the same
// commit.
TEST(StitchedMeshWorld, AWithdrawnPiecesOldNodeStaysInTheSceneUntilTheRebuildIsShown)
{
    VertexBufferWorld w;
    auto* first = new MovedRequest(w.material, kTwoVertices, {0, 1, 0});
    auto* second = new MovedRequest(w.material, kTwoVertices, {1, 0, 1});
    const uint64_t a = w.stitcher->AddRequest(first);
    const uint64_t b = w.stitcher->AddRequest(second);
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return w.stitcher->IsRequestDone(a) && w.stitcher->IsRequestDone(b);
    }));
    const std::set<std::string> before = NodesInScene(w.server);
    ASSERT_EQ(before.size(), 1u);
    const size_t loads = w.server.Count("LoadBufferData");
    w.stitcher->RemoveRequest(a);
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        const auto buffer = w.Buffer();
        return buffer && buffer->GetCommittedVertexCount() == 2 && w.server.Count("LoadBufferData") >= loads + 2;
    }));
    for (int pass = 0; pass < 3; ++pass)
        w.stitcher->OnWorldUpdate();
    EXPECT_EQ(NodesInScene(w.server), before) << "compacted, but the old node is still what the scene shows";
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return NodesInScene(w.server) != before;
    }));
    const std::set<std::string> after = NodesInScene(w.server);
    ASSERT_EQ(after.size(), 1u) << "the new node came in as the old one left";
    EXPECT_EQ(after.count(*before.begin()), 0u);
    EXPECT_EQ(w.Buffer()->GetIndices(), (std::vector<uint16_t>{1, 0, 1}));
}

// A completion fires only once its owner's changes are on screen, in a
// world update begun after they were shown, and in a later service pass
// than the one that showed them: one more frame goes first. (Counted in
// passes: a world update may begin, as this thread sees it, just before the
// showing and still find it.) So for a request's arrival and for its
// withdrawal.
TEST(StitchedMeshWorld, ACompletionRunsOnlyAfterPublicationAndOneMoreFrame)
{
    VertexBufferWorld w;
    struct Watch
    {
        std::atomic<int> fired{0};
        bool shownWhenFired = false;
        uint32_t firedPass = 0;
        StitchedMeshWorld* world = nullptr;
    } watch;
    watch.world = w.stitcher;
    class WatchingCompletion : public StitchWorldCompletion
    {
    public:
        WatchingCompletion(const void* owner, Watch& watch, std::function<bool()> shown)
            : StitchWorldCompletion(owner), m_watch(watch), m_shown(std::move(shown))
        {
        }
        ~WatchingCompletion() override
        {
            m_watch.shownWhenFired = m_shown();
            m_watch.firedPass = m_watch.world->GetServicePass();
            m_watch.fired.fetch_add(1);
        }

    private:
        Watch& m_watch;
        std::function<bool()> m_shown;
    };
    auto* request = new MovedRequest(w.material, kTwoVertices, {0, 1, 0});
    const void* owner = request->owner;
    const uint64_t id = w.stitcher->AddRequest(request);

    // The buffer watched: found once it exists, or held (so it outlives its
    // last piece) while its withdrawal is shown.
    CXAutoReference<StitchWorldVertexBuffer> held;
    const auto buffer = [&] { return held ? held : w.Buffer(); };
    // Runs world updates, the server's loads held back for the first ones,
    // until the completion fires; the number of updates begun after the
    // buffer showed the change, counting the one that fired it.
    const auto updatesAfterShown = [&](uint32_t shownBefore, int heldUpdates) {
        int after = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int update = 0; watch.fired.load() == 0; ++update) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            if (update >= heldUpdates)
                w.server.FinishAllLoads();
            const auto watched = buffer();
            if (watched && watched->GetShownPass() != shownBefore)
                ++after;
            w.stitcher->OnWorldUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return after;
    };
    const auto shownSince = [&](uint32_t pass) {
        return [&buffer, pass] {
            const auto watched = buffer();
            return watched && watched->GetShownPass() != pass;
        };
    };
    w.stitcher->AddCompletion(new WatchingCompletion(owner, watch, shownSince(0)));
    EXPECT_GE(updatesAfterShown(0, 20), 1) << "in an update begun after the node was shown";
    EXPECT_TRUE(watch.shownWhenFired);
    EXPECT_GT(watch.firedPass, w.Buffer()->GetShownPass()) << "a pass after the showing";
    EXPECT_TRUE(w.stitcher->IsRequestDone(id));
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);

    held = w.Buffer();
    ASSERT_TRUE(held);
    const uint32_t shown = held->GetShownPass();
    watch.fired = 0;
    w.stitcher->RemoveRequest(id);
    w.stitcher->AddCompletion(new WatchingCompletion(owner, watch, shownSince(shown)));
    EXPECT_GE(updatesAfterShown(shown, 20), 1);
    EXPECT_TRUE(watch.shownWhenFired) << "fired only once the node had left";
    EXPECT_GT(watch.firedPass, held->GetShownPass());
    EXPECT_TRUE(NodesInScene(w.server).empty());
    held.Reset();
}


// A request marked to stay out of the worst-case statistics marks the
// buffers it fills: they count neither for the most buffers nor for the
// most indices of a material, though they are stitched as any other.
TEST(StitchedMeshWorld, AMarkedRequestsBuffersStayOutOfTheWorstCaseStatistics)
{
    VertexBufferWorld w;
    auto* other = new ClientMaterial();
    const std::vector<MovedVertex> many(60, MovedVertex{{0, 0, 0}, {0, 0, 1}, {0, 0}});
    auto* ground = new MovedRequest(w.material, many, std::vector<uint16_t>(90, 0));
    ground->asset = KUID(7, 1, 0);
    ground->stateFlags |= StitchWorldRequest::kMarksBuffers;
    auto* scenery = new MovedRequest(other, kTwoVertices, {0, 1, 0});
    scenery->asset = KUID(7, 2, 0);
    const uint64_t a = w.stitcher->AddRequest(ground);
    const uint64_t b = w.stitcher->AddRequest(scenery);
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return w.stitcher->IsRequestDone(a) && w.stitcher->IsRequestDone(b);
    }));
    std::vector<StitchWorldBuffer*> buffers;
    w.stitcher->GetBuffers(buffers);
    ASSERT_EQ(buffers.size(), 2u);
    for (StitchWorldBuffer* buffer : buffers) {
        EXPECT_EQ(buffer->IsMarked(), buffer->GetKey().material == w.material);
        EXPECT_EQ(buffer->GetCommittedIndexCount(), buffer->IsMarked() ? 90u : 3u);
        buffer->Release();
    }
    const StitchedMeshWorld::Statistics stats = w.stitcher->GetStatistics();
    EXPECT_EQ(stats.materials, 2u);
    EXPECT_EQ(stats.mostIndices, 3u) << "the marked buffer's 90 indices are left out";
    EXPECT_EQ(stats.mostIndicesAsset, KUID(7, 2, 0));
    EXPECT_EQ(stats.mostBuffers, 1u);
    EXPECT_EQ(stats.mostBuffersAsset, KUID(7, 2, 0));
    w.stitcher->Shutdown(true);
    other->Release();
}

// A buffer stays while anyone but the world holds it (the world's own
// reference while it places a piece keeps it so): emptied, it goes only
// once the last outside reference does.
TEST(StitchedMeshWorld, AnEmptiedBufferGoesOnlyOnceNoOneElseHoldsIt)
{
    VertexBufferWorld w;
    const uint64_t id = w.stitcher->AddRequest(new MovedRequest(w.material, kTwoVertices, {0, 1, 0}));
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return w.stitcher->IsRequestDone(id);
    }));
    CXAutoReference<StitchWorldVertexBuffer> held = w.Buffer();
    ASSERT_TRUE(held);
    w.stitcher->RemoveRequest(id);
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return NodesInScene(w.server).empty() && held->GetCommittedVertexCount() == 0;
    }));
    for (int pass = 0; pass < 3; ++pass)
        w.stitcher->OnWorldUpdate();
    EXPECT_EQ(w.stitcher->GetLiveBufferCount(), 1u) << "held, so not dead";
    EXPECT_FALSE(held->IsDead());
    held.Reset();
    EXPECT_TRUE(RunWorldUntil(*w.stitcher, [&] { return w.stitcher->GetLiveBufferCount() == 0; }));
}


// Until the world's command thread has run everything posted so far.
bool DrainCommands(StitchedMeshWorld& stitcher)
{
    auto ran = std::make_shared<std::atomic<bool>>(false);
    if (!stitcher.Post([ran] { ran->store(true); }))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ran->load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A completion queued after its owner's request was stitched, but before
// the buffer could show it, still waits for it: the owner's batch is not
// closed and forgotten while its buffers have yet to show its changes.
TEST(StitchedMeshWorld, ACompletionQueuedAfterItsOwnersChangesWereStitchedWaitsForThemToShow)
{
    VertexBufferWorld w;
    auto* request = new MovedRequest(w.material, kTwoVertices, {0, 1, 0});
    const void* owner = request->owner;
    const uint64_t id = w.stitcher->AddRequest(request);
    // Stitched and built, but not shown: the server has not loaded it.
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        const auto buffer = w.Buffer();
        return buffer && buffer->GetCommittedVertexCount() == 2 && w.server.Count("LoadBufferData") >= 2;
    }));
    // The world's idle-batch sweep has run since.
    w.stitcher->OnWorldUpdate();
    ASSERT_TRUE(DrainCommands(*w.stitcher));
    std::atomic<int> fired{0};
    w.stitcher->AddCompletion(new FiringCompletion(owner, fired));
    for (int update = 0; update < 20; ++update) {
        w.stitcher->OnWorldUpdate();
        ASSERT_TRUE(DrainCommands(*w.stitcher));
    }
    EXPECT_EQ(fired.load(), 0) << "fired before its owner's change was shown";
    EXPECT_FALSE(w.stitcher->IsRequestDone(id));
    EXPECT_TRUE(NodesInScene(w.server).empty());
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return fired.load() == 1;
    }));
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);
    EXPECT_TRUE(w.stitcher->IsRequestDone(id));
}

// The union-find of change groups: a merged group that is open or holds
// anything keeps its root held; the root is ready a pass after the last of
// the tree's holds went and every group closed, settled a pass after its
// last build showed, and complete once shown.
TEST(StitchWorldBatch, MergedGroupsAreReadyAndSettledAsTheirRoot)
{
    int buffer = 0, other = 0;
    auto* a = new StitchWorldBatch();
    auto* b = new StitchWorldBatch();
    b->Hold(&buffer);
    a->Merge(b);
    EXPECT_TRUE(StitchWorldBatch::SameRoot(a, b));
    EXPECT_TRUE(a->IsHeldBy(b)) << "an open merged group is held by its root";
    a->Close();
    EXPECT_FALSE(a->IsReady(1));
    b->Close();
    EXPECT_TRUE(a->IsHeldBy(b)) << "closed, but it still holds the buffer";
    EXPECT_FALSE(b->IsReady(2));
    b->Drop(&buffer);
    EXPECT_FALSE(a->IsHeldBy(b)) << "closed and holding nothing: let go";
    EXPECT_FALSE(b->IsReady(3)) << "first seen ready: not yet";
    EXPECT_FALSE(a->IsReady(3));
    EXPECT_TRUE(a->IsReady(4));
    EXPECT_TRUE(b->IsReady(4)) << "ready as its root";
    // Holding again holds the root again.
    b->Hold(&other);
    EXPECT_TRUE(a->IsHeldBy(b));
    EXPECT_FALSE(a->IsReady(5));
    b->Drop(&other);
    EXPECT_FALSE(a->IsReady(6));
    EXPECT_TRUE(a->IsReady(7));
    // Settled only once every build awaiting its showing has shown, a pass later.
    b->AwaitShow();
    EXPECT_FALSE(a->IsSettled(7));
    EXPECT_FALSE(a->IsComplete());
    a->Shown(8);
    EXPECT_TRUE(b->IsComplete());
    EXPECT_FALSE(b->IsSettled(8));
    EXPECT_TRUE(b->IsSettled(9));
    EXPECT_FALSE(a->HasWork());
    // A group that goes while open lets its root go.
    auto* c = new StitchWorldBatch();
    a->Merge(c);
    EXPECT_TRUE(a->IsHeldBy(c));
    c->Release();
    EXPECT_FALSE(a->IsHeldBy(c));
    b->Release();
    a->Release();
}

// Until the world has stitched count requests (its queues drained and every
// add placed), without a world update, so no batch is closed meanwhile.
bool StitchedWithoutUpdate(StitchedMeshWorld& stitcher, uint64_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stitcher.GetRequestCount() != count || stitcher.GetQueuedAdds() != 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// World updates (the server's loads finished when asked) until the world's
// service pass has moved on by passes.
bool RunPasses(VertexBufferWorld& w, uint32_t passes, bool finishLoads)
{
    const uint32_t from = w.stitcher->GetServicePass();
    return RunWorldUntil(*w.stitcher, [&] {
        if (finishLoads)
            w.server.FinishAllLoads();
        return w.stitcher->GetServicePass() >= from + passes;
    });
}

CXAutoReference<StitchWorldVertexBuffer> BufferOf(StitchedMeshWorld& stitcher, const ClientMaterial* material)
{
    std::vector<StitchWorldBuffer*> buffers;
    stitcher.GetBuffers(buffers);
    CXAutoReference<StitchWorldVertexBuffer> found;
    for (StitchWorldBuffer* held : buffers) {
        if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(held); made && made->GetKey().material == material)
            found = CXAutoReference<StitchWorldVertexBuffer>::Share(made);
        held->Release();
    }
    return found;
}

// A completion whose owner's condition holds once the test says, noting at
// its firing what the test asks.
class GatedCompletion : public StitchWorldCompletion
{
public:
    GatedCompletion(const void* owner, const std::atomic<bool>& ready, std::atomic<int>& fired,
                    std::function<bool()> check, bool& checked)
        : StitchWorldCompletion(owner), m_ready(ready), m_fired(fired), m_check(std::move(check)), m_checked(checked)
    {
    }
    ~GatedCompletion() override
    {
        m_checked = m_check();
        m_fired.fetch_add(1);
    }
    bool IsReady() override { return m_ready.load(); }

private:
    const std::atomic<bool>& m_ready;
    std::atomic<int>& m_fired;
    std::function<bool()> m_check;
    bool& m_checked;
};

// Owner A's changes reach buffers 1 and 2, owner C's buffers 2 and 3: they
// meet in buffer 2, so their groups merge and all three buffers show in the
// same pass. C's completion holds its group until its own condition holds,
// and with it A's: built and loaded, nothing shows until then. The
// completion fires only after all three showed.
TEST(StitchedMeshWorld, ChangesOfTwoOwnersMeetingInOneBufferShowInTheSamePass)
{
    VertexBufferWorld w;
    auto* second = new ClientMaterial();
    auto* third = new ClientMaterial();
    int ownerA = 0, ownerC = 0;
    const auto request = [&](const void* owner, ClientMaterial* material) {
        auto* made = new MovedRequest(material, kTwoVertices, {0, 1, 0});
        made->owner = owner;
        return made;
    };
    ClientMaterial* const materials[3] = {w.material, second, third};
    const auto shownPasses = [&] {
        std::vector<uint32_t> passes;
        for (ClientMaterial* material : materials) {
            const auto buffer = BufferOf(*w.stitcher, material);
            passes.push_back(buffer ? buffer->GetShownPass() : 0);
        }
        return passes;
    };
    std::atomic<bool> ready{false};
    std::atomic<int> fired{0};
    bool allShownWhenFired = false;
    w.stitcher->AddCompletion(new GatedCompletion(
        &ownerC, ready, fired,
        [&] {
            const std::vector<uint32_t> passes = shownPasses();
            return std::count(passes.begin(), passes.end(), 0u) == 0;
        },
        allShownWhenFired));
    const uint64_t ids[] = {w.stitcher->AddRequest(request(&ownerA, w.material)),
                            w.stitcher->AddRequest(request(&ownerA, second)),
                            w.stitcher->AddRequest(request(&ownerC, second)),
                            w.stitcher->AddRequest(request(&ownerC, third))};
    ASSERT_TRUE(StitchedWithoutUpdate(*w.stitcher, 4));
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        const auto middle = BufferOf(*w.stitcher, second);
        return middle && middle->GetCommittedVertexCount() == 4 && w.server.Count("LoadBufferData") >= 6;
    }));
    ASSERT_TRUE(RunPasses(w, 5, true));
    EXPECT_TRUE(NodesInScene(w.server).empty()) << "held by C's completion, through the merge";
    EXPECT_EQ(fired.load(), 0);
    for (uint64_t id : ids)
        EXPECT_FALSE(w.stitcher->IsRequestDone(id));
    ready = true;
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return NodesInScene(w.server).size() == 3 && fired.load() == 1;
    }));
    const std::vector<uint32_t> passes = shownPasses();
    EXPECT_NE(passes[0], 0u);
    EXPECT_EQ(passes[1], passes[0]);
    EXPECT_EQ(passes[2], passes[0]);
    EXPECT_TRUE(allShownWhenFired);
    for (uint64_t id : ids)
        EXPECT_TRUE(w.stitcher->IsRequestDone(id));
    w.stitcher->Shutdown(true);
    second->Release();
    third->Release();
}

// One owner's change across two buffers shows in one pass: the buffer whose
// build the server has loaded waits for the other's.
TEST(StitchedMeshWorld, OneOwnersChangeAcrossTwoBuffersShowsInTheSamePass)
{
    VertexBufferWorld w;
    auto* second = new ClientMaterial();
    int owner = 0;
    for (ClientMaterial* material : {w.material, second}) {
        auto* made = new MovedRequest(material, kTwoVertices, {0, 1, 0});
        made->owner = &owner;
        w.stitcher->AddRequest(made);
    }
    // Both in the owner's one batch.
    ASSERT_TRUE(StitchedWithoutUpdate(*w.stitcher, 2));
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] { return w.server.Count("LoadBufferData") >= 4; }));
    // The first staged build's vertex and index loads finish, the other's not.
    const std::vector<std::string> loads = w.server.Matching("LoadBufferData");
    for (size_t i = 0; i < 2; ++i) {
        const std::string& call = loads[i];
        const size_t at = call.find('#') + 1;
        w.server.FinishLoad(std::stoull(call.substr(at, call.find(' ', at) - at)));
    }
    ASSERT_TRUE(RunPasses(w, 5, false));
    EXPECT_TRUE(NodesInScene(w.server).empty()) << "one buffer loaded, its group still held by the other";
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return NodesInScene(w.server).size() == 2;
    }));
    {
        const auto first = BufferOf(*w.stitcher, w.material);
        const auto other = BufferOf(*w.stitcher, second);
        ASSERT_TRUE(first && other);
        EXPECT_NE(first->GetShownPass(), 0u);
        EXPECT_EQ(first->GetShownPass(), other->GetShownPass());
    }
    w.stitcher->Shutdown(true);
    second->Release();
}

} // namespace

namespace {

// Logs its owner's name when it runs, with whether the owner's requests
// were done then.
class LoggingCompletion : public StitchWorldCompletion
{
public:
    LoggingCompletion(const void* owner, std::string name, std::function<bool()> done,
                      std::vector<std::string>& log)
        : StitchWorldCompletion(owner), m_name(std::move(name)), m_done(std::move(done)), m_log(log)
    {
    }
    ~LoggingCompletion() override { m_log.push_back(m_name + (m_done() ? " done" : " early")); }

private:
    std::string m_name;
    std::function<bool()> m_done;
    std::vector<std::string>& m_log;
};

struct DrivenWorld
{
    DrivenWorld()
    {
        server.SetAutoFences(true);
        server.SetAutoFinish(true);
        // The world's own factory: none is installed.
        StitchWorldBuffer::SetFactory(nullptr);
        material = new ClientMaterial();
        stitcher = new StitchedMeshWorld(
            &world, StitchedMeshWorld::RunMode::kDrivenByWorld,
            [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); });
    }
    ~DrivenWorld()
    {
        stitcher->Shutdown(true);
        delete stitcher;
        material->Release();
    }
    std::vector<uint8_t> Bytes()
    {
        std::vector<StitchWorldBuffer*> buffers;
        stitcher->GetBuffers(buffers);
        std::vector<uint8_t> bytes;
        for (StitchWorldBuffer* held : buffers) {
            if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(held)) {
                const std::vector<uint8_t> more = made->GetVertexBytes();
                bytes.insert(bytes.end(), more.begin(), more.end());
            }
            held->Release();
        }
        return bytes;
    }
    RecordingServerInterface server;
    TestRenderWorld world;
    ClientMaterial* material;
    StitchedMeshWorld* stitcher;
};

// A newer change is built while an older build still waits to be shown (so
// no chain of buffers, each waiting for another's showing, can stall), and
// the older build shows alone once its own group is ready while the newer
// one's is still held; the newer build replaces it once that is ready too.
TEST(StitchedMeshWorld, ANewerBuildNeverWaitsForAnOlderOneToShow)
{
    VertexBufferWorld w;
    int ownerA = 0, ownerC = 0;
    auto* first = new MovedRequest(w.material, kTwoVertices, {0, 1, 0});
    first->owner = &ownerA;
    const uint64_t a = w.stitcher->AddRequest(first);
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] { return w.server.Count("LoadBufferData") >= 2; }));
    std::atomic<bool> ready{false};
    std::atomic<int> fired{0};
    bool unused = false;
    w.stitcher->AddCompletion(new GatedCompletion(&ownerC, ready, fired, [] { return true; }, unused));
    auto* second = new MovedRequest(w.material, kTwoVertices, {1, 0, 1});
    second->owner = &ownerC;
    const uint64_t c = w.stitcher->AddRequest(second);
    ASSERT_TRUE(StitchedWithoutUpdate(*w.stitcher, 2));
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        const auto buffer = w.Buffer();
        return buffer && buffer->GetRebuildCount() == 2 && w.server.Count("LoadBufferData") >= 4;
    }));
    EXPECT_TRUE(NodesInScene(w.server).empty()) << "rebuilt before the first build was shown";
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return w.stitcher->IsRequestDone(a);
    }));
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);
    const std::set<std::string> firstShown = NodesInScene(w.server);
    ASSERT_TRUE(RunPasses(w, 5, true));
    EXPECT_FALSE(w.stitcher->IsRequestDone(c)) << "held by its completion";
    EXPECT_EQ(NodesInScene(w.server), firstShown) << "the first build alone is on screen";
    ready = true;
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return w.stitcher->IsRequestDone(c) && fired.load() == 1;
    }));
    const std::set<std::string> both = NodesInScene(w.server);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_NE(both, firstShown) << "the newer build replaced it";
    EXPECT_EQ(w.Buffer()->GetCommittedVertexCount(), 4u);
}

// Buffers are keyed by the centre cell of the 5 x 5 block holding a piece's
// cell, 5 floor(v / 5) + 2 on each axis, and their nodes placed there: a
// piece's vertices move by its cell's distance from that centre, so node
// position plus vertex is still its cell's corner plus its own position.
TEST(StitchedMeshWorld, BuffersAreKeyedAndPlacedByTheCentreOfTheirFiveByFiveBlock)
{
    const std::pair<int16_t, int16_t> centres[] = {
        {0, 2}, {4, 2}, {5, 7}, {9, 7}, {10, 12}, {-1, -3}, {-5, -3}, {-6, -8}, {32767, 32767}, {-32768, -32768},
    };
    for (const auto& [cell, centre] : centres)
        EXPECT_EQ(StitchWorldBuffer::BlockCentre(cell), centre) << "cell " << cell;

    VertexBufferWorld w;
    const struct
    {
        W2RenderCell cell;
        W2RenderCell block;
    } pieces[] = {{{0, 0}, {2, 2}}, {{4, 4}, {2, 2}}, {{5, 0}, {7, 2}}, {{-1, -1}, {-3, -3}}};
    std::vector<uint64_t> ids;
    for (const auto& piece : pieces) {
        auto* request = new MovedRequest(w.material, kTwoVertices, {0, 1, 0});
        request->cell = piece.cell;
        ids.push_back(w.stitcher->AddRequest(request));
    }
    ASSERT_TRUE(RunWorldUntil(*w.stitcher, [&] {
        w.server.FinishAllLoads();
        return std::all_of(ids.begin(), ids.end(), [&](uint64_t id) { return w.stitcher->IsRequestDone(id); });
    }));
    // Each block's buffer: its vertices, and its node's position from the origin cell (0, 0).
    std::map<std::pair<int16_t, int16_t>, std::vector<MovedVertex>> byBlock;
    std::vector<StitchWorldBuffer*> buffers;
    w.stitcher->GetBuffers(buffers);
    for (StitchWorldBuffer* buffer : buffers) {
        if (auto* made = dynamic_cast<StitchWorldVertexBuffer*>(buffer))
            byBlock[{made->GetKey().cell.x, made->GetKey().cell.y}] = DecodeMoved(made->GetVertexBytes());
        buffer->Release();
    }
    using Block = std::pair<int16_t, int16_t>;
    ASSERT_EQ(byBlock.size(), 3u);
    EXPECT_EQ(byBlock.count(Block{2, 2}) + byBlock.count(Block{7, 2}) + byBlock.count(Block{-3, -3}), 3u);
    std::set<std::string> positions;
    for (const std::string& call : w.server.Matching("SetNodePosition"))
        positions.insert(call.substr(call.find('(')));
    EXPECT_EQ(positions, (std::set<std::string>{"(1440, 1440, 0)", "(5040, 1440, 0)", "(-2160, -2160, 0)"}));
    // Every piece's first vertex, (1, 0, 0) in its own cell, where its block's buffer holds it.
    for (const auto& piece : pieces) {
        SCOPED_TRACE(testing::Message() << "cell " << piece.cell.x << "," << piece.cell.y);
        const std::vector<MovedVertex>& held = byBlock[{piece.block.x, piece.block.y}];
        const float x = 1.0f + float(piece.cell.x - piece.block.x) * 720.0f;
        const float y = float(piece.cell.y - piece.block.y) * 720.0f;
        EXPECT_TRUE(std::any_of(held.begin(), held.end(),
                                [&](const MovedVertex& v) { return v.p[0] == x && v.p[1] == y && v.p[2] == 0.0f; }))
            << "at " << x << "," << y;
    }
    EXPECT_EQ((byBlock[Block{2, 2}].size()), 4u) << "(0, 0) and (4, 4) share their block's buffer";
}

} // namespace

// Driven by its world, the stitched world runs no command thread: the
// world's turns run its posted work on the world's thread (its buffers made
// by the factory it was given), and Settle
// returns once every owner's requests are placed, built and shown and
// every completion has run, in the order they were queued.
TEST(StitchedMeshWorld, ADrivenWorldSettlesEveryOwnersRequestsAndRunsItsCompletionsInOrder)
{
    DrivenWorld w;
    EXPECT_FALSE(w.stitcher->IsRunning());
    EXPECT_EQ(w.stitcher->GetRunMode(), StitchedMeshWorld::RunMode::kDrivenByWorld);
    std::thread::id ranOn;
    ASSERT_TRUE(w.stitcher->Post([&] { ranOn = std::this_thread::get_id(); }));
    w.stitcher->RunWorldTurn();
    EXPECT_EQ(ranOn, std::this_thread::get_id()) << "posted work runs in the world's turn";

    int owners[3];
    const char* names[3] = {"a", "b", "c"};
    std::vector<uint64_t> ids[3];
    std::vector<uint8_t> expected[3];
    std::vector<std::string> log;
    for (int o = 0; o < 3; ++o) {
        for (int r = 0; r < 2; ++r) {
            auto* request = new GeometryRequest(&owners[o], w.material, uint8_t(0x10 * (2 * o + r + 1)), 3, {0, 1, 2});
            const std::vector<uint8_t> bytes = request->Bytes();
            expected[o].insert(expected[o].end(), bytes.begin(), bytes.end());
            ids[o].push_back(w.stitcher->AddRequest(request));
        }
        const std::vector<uint64_t> mine = ids[o];
        w.stitcher->AddCompletion(new LoggingCompletion(
            &owners[o], names[o],
            [&w, mine] { return w.stitcher->IsRequestDone(mine[0]) && w.stitcher->IsRequestDone(mine[1]); }, log));
    }
    ASSERT_TRUE(w.stitcher->Settle());
    EXPECT_TRUE(w.stitcher->IsSettled());
    EXPECT_EQ(log, (std::vector<std::string>{"a done", "b done", "c done"}));
    EXPECT_EQ(w.stitcher->GetPendingRequestCount(), 0u);
    std::vector<uint8_t> all;
    for (const auto& bytes : expected)
        all.insert(all.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(w.Bytes(), all) << "one buffer, the owners' pieces in the order they came";
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);

    // A withdrawal settles too: the buffer is compacted and shown.
    w.stitcher->RemoveRequest(ids[1][0]);
    w.stitcher->RemoveRequest(ids[1][1]);
    w.stitcher->AddCompletion(new LoggingCompletion(&owners[1], "b gone", [] { return true; }, log));
    ASSERT_TRUE(w.stitcher->Settle());
    EXPECT_EQ(log.back(), "b gone done");
    std::vector<uint8_t> rest = expected[0];
    rest.insert(rest.end(), expected[2].begin(), expected[2].end());
    EXPECT_EQ(w.Bytes(), rest);
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);
}

// Settle waits for what is shown, not only for what is built: while the
// server has not loaded a rebuilt buffer the world is not settled, and a
// bounded Settle says so.
TEST(StitchedMeshWorld, ADrivenWorldIsNotSettledUntilItsBuffersAreShown)
{
    DrivenWorld w;
    w.server.SetAutoFinish(false);
    int owner = 0;
    const uint64_t id = w.stitcher->AddRequest(new GeometryRequest(&owner, w.material, 0x20, 3, {0, 1, 2}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (w.Bytes().size() != 3u * 24 && std::chrono::steady_clock::now() < deadline)
    {
        w.stitcher->RunWorldTurn();
        std::this_thread::yield();
    }
    ASSERT_EQ(w.Bytes().size(), 3u * 24) << "built, waiting for the server";
    EXPECT_FALSE(w.stitcher->Settle(200));
    EXPECT_FALSE(w.stitcher->IsSettled());
    EXPECT_FALSE(w.stitcher->IsRequestDone(id));
    EXPECT_TRUE(NodesInScene(w.server).empty());
    w.server.FinishAllLoads();
    ASSERT_TRUE(w.stitcher->Settle());
    EXPECT_TRUE(w.stitcher->IsRequestDone(id));
    EXPECT_EQ(NodesInScene(w.server).size(), 1u);
}

// A completion handed over just before the world shuts down, still in its
// queue, runs at the shutdown like those the worker had taken on.
TEST(StitchedMeshWorld, ACompletionQueuedJustBeforeShutdownStillRuns)
{
    for (const auto mode : {StitchedMeshWorld::RunMode::kDrivenByWorld, StitchedMeshWorld::RunMode::kOwnThread}) {
        DrivenWorld w;
        ScriptedFrameClock clock;
        auto* stitcher = new StitchedMeshWorld(&w.world, mode);
        int owner = 0;
        std::atomic<int> fired{0};
        stitcher->AddRequest(new GeometryRequest(&owner, w.material, 0x20, 3, {0, 1, 2}));
        stitcher->AddCompletion(new FiringCompletion(&owner, fired));
        stitcher->Shutdown(true);
        EXPECT_EQ(fired.load(), 1) << (mode == StitchedMeshWorld::RunMode::kOwnThread ? "own thread" : "driven");
        delete stitcher;
        EXPECT_EQ(fired.load(), 1);
    }
}

// A world keyed by each piece's own cell keeps one buffer a cell, its
// pieces unmoved; by default the pieces of a 5 x 5 block share the buffer
// at its centre cell.
TEST(StitchedMeshWorld, AWorldKeyedByOwnCellsKeepsABufferACell)
{
    for (const auto cells : {StitchedMeshWorld::Cells::kOwnCell, StitchedMeshWorld::Cells::kBlocks}) {
        DrivenWorld w;
        auto* stitcher = new StitchedMeshWorld(
            &w.world, StitchedMeshWorld::RunMode::kDrivenByWorld,
            [](const StitchWorldBuffer::Key& key) -> StitchWorldBuffer* { return new StitchWorldVertexBuffer(key); },
            cells);
        int owner = 0;
        auto* west = new GeometryRequest(&owner, w.material, 0x10, 3, {0, 1, 2});
        auto* east = new GeometryRequest(&owner, w.material, 0x40, 3, {0, 1, 2});
        west->cell = {0, 0};
        east->cell = {1, 0};
        stitcher->AddRequest(west);
        stitcher->AddRequest(east);
        ASSERT_TRUE(stitcher->Settle());
        std::vector<StitchWorldBuffer*> buffers;
        stitcher->GetBuffers(buffers);
        std::set<std::pair<int, int>> keyed;
        for (StitchWorldBuffer* buffer : buffers) {
            keyed.insert({buffer->GetKey().cell.x, buffer->GetKey().cell.y});
            buffer->Release();
        }
        if (cells == StitchedMeshWorld::Cells::kOwnCell)
            EXPECT_EQ(keyed, (std::set<std::pair<int, int>>{{0, 0}, {1, 0}}));
        else
            EXPECT_EQ(keyed, (std::set<std::pair<int, int>>{{2, 2}}));
        stitcher->Shutdown(true);
        delete stitcher;
    }
}
