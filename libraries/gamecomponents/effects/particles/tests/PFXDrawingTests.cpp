/*
 * Exercises the particle sorter alone, then the path from a chunk's particles to the batches sent
 * for rendering. A Drawing sets up one emitter and its chunk; a test fills the chunk, calls Build,
 * and reads the result from the node's LOD and vertexCounts or from the calls and bytes the
 * recording server kept. Nothing the node holds reflects a change to the particles until Build
 * runs again. The particle limit reset around each Drawing is static, so it outlives any one test.
 */
#include "ParticleTestSupport.h"
#include "mesh/ClientLOD.h"
#include "nodes/ClientScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace particletest;

// Sort returns indices into keys, not sorted values, so the keys are gathered through them here. A
// null result gives an empty vector, which then fails the comparison for any non-empty input.
std::vector<float> Sorted(PFXRadixSorter& sorter, const std::vector<float>& keys)
{
    const uint32_t* ranks = sorter.Sort(keys.data(), uint32_t(keys.size()));
    std::vector<float> out;
    for (size_t i = 0; ranks && i < keys.size(); ++i)
        out.push_back(keys[ranks[i]]);
    return out;
}

TEST(PFXRadixSorter, AscendsForAnyMixOfSigns)
{
    PFXRadixSorter sorter;
    const std::vector<std::vector<float>> cases = {{3.0f, -1.0f, 0.5f, -2.0f}, {-3, -1, -2}, {1, 1, 1},    {-1, -1},
                                                   {0.25f, 100, 7, 0},         {5},          {-7.5f, 7.5f}};
    for (const auto& keys : cases) {
        std::vector<float> want = keys;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Sorted(sorter, keys), want);
    }
    // The fixed seed repeats the same keys on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-1000, 1000);
    std::vector<float> many(1000);
    for (float& k : many)
        k = spread(random);
    std::vector<float> want = many;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Sorted(sorter, many), want);
    // Null keys or a zero count are refused with null. Capacity then still reports 1000, the
    // largest count sorted so far, although smaller sorts came before.
    EXPECT_EQ(sorter.Sort(nullptr, 3), nullptr);
    EXPECT_EQ(sorter.Sort(many.data(), 0), nullptr);
    EXPECT_EQ(sorter.Capacity(), 1000u);
}

// A scene, a manager whose batches hold four particles and one emitter whose
// chunk the test fills; the camera at the origin looks down -z.
struct Drawing
{
    // Members are destroyed in reverse order, so the manager goes before the scene, world and
    // server declared above it. Keep it below them.
    RecordingServerInterface server;
    struct World : TestWorld
    {
        ClientScene* scene = nullptr;
        ClientScene* GetRenderScene() const override { return scene; }
    } world;
    ClientScene scene;
    std::unique_ptr<PFXManager> manager;
    PFXEmitter* emitter = nullptr;
    PFXChunk* chunk = nullptr;

    explicit Drawing(uint32_t faceMode = 0x101)
    {
        PFXChunk::ResetMaxParticlesForTests();
        world.scene = &scene;
        // Room for four records of 64 bytes, the streak size. The tests expect four particles per
        // batch for 48-byte records too, not the five that would fit in 256 bytes.
        manager = std::make_unique<PFXManager>(world, nullptr, nullptr, 64 * 4);
        emitter = AddEmitter(*manager, 1);
        emitter->faceMode = faceMode;
        PFXChunk::ResetMaxParticlesForTests(); // chunks of any size: the batches split
        chunk = manager->GetChunkForEmitter(emitter, 1);
    }
    ~Drawing() { PFXChunk::ResetMaxParticlesForTests(); }
    void AddAtDepth(float depth)
    {
        // The depth is negated because the view runs down -z: depth 3 is stored as z = -3. The
        // particle goes straight into the vector, bypassing AddParticle.
        PFXParticle p;
        p.position[2] = -depth;
        p.velocity[0] = 1;
        chunk->particles.push_back(p);
    }
    PFXChunkNode* Node() { return manager->Nodes().at(0); }
    void Build() { Node()->UpdateRenderData({0, 0}, WorldCoordinate(), Zel::Quaternion()); }
    // The z of every record the batch's uniform buffer carries.
    std::vector<float> BatchDepths(uint32_t batch, uint32_t recordBytes)
    {
        // The server keeps its calls as text. Each SetMaterialObject call that names the particle
        // data ends in a buffer number; batch picks one in call order, and that number fetches the
        // bytes.
        const std::string tag = "PFXParticleData #";
        std::vector<std::string> loads;
        for (const std::string& call : server.Calls())
            if (call.rfind("SetMaterialObject", 0) == 0 && call.find(tag) != std::string::npos)
                loads.push_back(call.substr(call.find(tag) + tag.size()));
        std::vector<float> out;
        // A batch that was never loaded gives an empty list, so the caller's comparison fails
        // instead of reading out of range.
        if (batch >= loads.size())
            return out;
        const std::vector<uint8_t> bytes = server.CopiedBytes(std::stoull(loads[batch]));
        // z is the third float of a record, at byte 8, and is negated back to a depth. recordBytes
        // must match the face mode, 48 or 64 here, or later records are read from the wrong place.
        for (size_t at = 0; at + recordBytes <= bytes.size(); at += recordBytes) {
            float z;
            std::memcpy(&z, bytes.data() + at + 8, 4);
            out.push_back(-z);
        }
        return out;
    }
};

TEST(PFXChunkNode, ParticlesSplitIntoBatchesFarToNear)
{
    Drawing d;
    for (float depth : {3.f, 9.f, 1.f, 7.f, 5.f, 2.f, 8.f, 4.f, 10.f, 6.f})
        d.AddAtDepth(depth);
    d.Build();
    // Ten particles at four to a batch make 4 + 4 + 2, and at six vertices each that is 24, 24 and
    // 12.
    ASSERT_EQ(d.Node()->GetLOD()->GetChunkCount(), 3u);
    EXPECT_EQ(d.Node()->vertexCounts, (std::vector<uint32_t>{24, 24, 12}));
    EXPECT_EQ(d.BatchDepths(0, 48), (std::vector<float>{10, 9, 8, 7}));
    EXPECT_EQ(d.BatchDepths(1, 48), (std::vector<float>{6, 5, 4, 3}));
    EXPECT_EQ(d.BatchDepths(2, 48), (std::vector<float>{2, 1}));
}

TEST(PFXChunkNode, FewerBatchesDropRenderChunksAndMoreGetNewVertexBuffers)
{
    Drawing d;
    for (int i = 1; i <= 10; ++i)
        d.AddAtDepth(float(i));
    d.Build();
    // Three particles remain, so one batch of 18 vertices. The LOD drops its two spare chunks,
    // while vertexCounts keeps its three entries with the unused ones at zero.
    d.chunk->particles.resize(3);
    d.Build();
    EXPECT_EQ(d.Node()->GetLOD()->GetChunkCount(), 1u);
    EXPECT_EQ(d.Node()->vertexCounts, (std::vector<uint32_t>{18, 0, 0}));
    for (int i = 4; i <= 10; ++i)
        d.AddAtDepth(float(i));
    d.Build();
    EXPECT_EQ(d.Node()->GetLOD()->GetChunkCount(), 3u);
    EXPECT_EQ(d.Node()->vertexCounts, (std::vector<uint32_t>{24, 24, 12}));
}

TEST(PFXChunkNode, OnlyParticlesInFrontOfTheCameraAreDrawn)
{
    Drawing d;
    d.AddAtDepth(0);      // in the camera plane: drawn
    d.AddAtDepth(-0.01f); // just behind: not
    d.AddAtDepth(2);
    d.Build();
    EXPECT_EQ(d.BatchDepths(0, 48), (std::vector<float>{2, 0}));

    // An emitter that reports itself invisible keeps its particles out of
    // the picture.
    d.emitter->visible = false;
    d.Build();
    EXPECT_EQ(d.Node()->GetLOD()->GetChunkCount(), 0u);
    // Hiding and culling affect only what is drawn: the chunk keeps all three particles, including
    // the one behind the camera.
    EXPECT_EQ(d.chunk->particles.size(), 3u);
}

TEST(PFXChunkNode, StreaksOfAnAdditiveModeAre64ByteRecordsUnsorted)
{
    Drawing d(0x202);
    // Reversing 3, 1, 2 gives 2, 1, 3, which differs from the far-to-near order 3, 2, 1, so a sort
    // applied by mistake would show.
    for (float depth : {3.f, 1.f, 2.f})
        d.AddAtDepth(depth);
    d.Build();
    EXPECT_TRUE(d.Node()->streaks);
    // Unsorted: the last record taken is written first.
    EXPECT_EQ(d.BatchDepths(0, 64), (std::vector<float>{2, 1, 3}));
    bool rotationFree = true;
    for (const std::string& call : d.server.Calls())
        if (call.find("userRotation") != std::string::npos)
            rotationFree = false;
    EXPECT_TRUE(rotationFree);
}

TEST(PFXChunkNode, TheNodeJoinsTheSceneAndLeavesItWithItsLastChunk)
{
    Drawing d;
    // Counts the calls that begin with the verb; rfind from position 0 can match only at the
    // start.
    const auto count = [&](const char* verb) {
        size_t n = 0;
        for (const std::string& call : d.server.Calls())
            n += call.rfind(verb, 0) == 0;
        return n;
    };
    // Asking for the chunk in the constructor is enough to create the node and add it to the
    // scene, before any particle or Build.
    EXPECT_EQ(d.manager->GetNodeCount(), 1u);
    EXPECT_EQ(count("AddNodeToScene"), 1u);
    d.manager->UpdateParticles(10.5f); // the empty chunk goes, and its node
    EXPECT_EQ(d.manager->GetNodeCount(), 0u);
    EXPECT_EQ(count("RemoveNodeFromScene"), 1u);
}

} // namespace
