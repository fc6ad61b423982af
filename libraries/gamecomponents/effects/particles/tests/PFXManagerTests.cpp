/*
 * Checks the particle manager from emitter to chunk: which cell block and material an emitter
 * falls under, how its particles fill chunks, when chunks, nodes and terrain volumes come and go,
 * and how commands reach the manager's own thread. The chunk tests call TickEmitters and
 * UpdateParticles themselves, so time passes by exactly the seconds they hand over. The test world
 * counts the materials asked of it and keeps ground replies until a test delivers them. The last
 * test starts the real thread instead and talks to it through posted commands.
 */
#include "ParticleTestSupport.h"
#include "PFXWeather.h"
#include "ScriptedFrameClock.h"
#include "kuid/NewUniqueID.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace particletest;

TEST(PFXManager, CellsShareTheBlockOfFiveAroundTheirCentre)
{
    // Blocks are five cells wide, and the centre is the coordinate divided by five, rounded down,
    // times five, plus two. So -1 lies in the block -5 to -1 with centre -3, and -6 in the block
    // -10 to -6 with centre -8. Rounding toward zero would wrongly put -1 and 4 in one block.
    const struct
    {
        int16_t x, y, cx, cy;
    } cases[] = {{0, 0, 2, 2}, {4, 4, 2, 2}, {5, 9, 7, 7}, {-1, 4, -3, 2}, {-5, 0, -3, 2}, {-6, -10, -8, -8}};
    for (const auto& c : cases) {
        // The y centre fills the high half and the x centre the low one. The cast to uint16_t
        // stops a negative x from spreading its sign bits over y: centre (-3, 2) packs to
        // 0x0002FFFD.
        const uint32_t want = (uint32_t(uint16_t(c.cy)) << 16) | uint16_t(c.cx);
        EXPECT_EQ(PFXManager::GetCellBlockCentre(c.x, c.y), want) << c.x << "," << c.y;
    }
}

TEST(PFXManager, MaterialsFollowTheFaceModeBits)
{
    EXPECT_STREQ(PFXMaterialVariant(0x101), "CamFaceRotateBlend");
    EXPECT_STREQ(PFXMaterialVariant(0x202), "FaceMotionBlend");
    EXPECT_STREQ(PFXMaterialVariant(0x40), "FaceMotionBlend");
    EXPECT_STREQ(PFXMaterialVariant(0x8), "AutoFaceRotateBlend");
    EXPECT_STREQ(PFXMaterialVariant(0x100), "");
    uint32_t words[6] = {};
    // The return value says whether the mode has an override, so the words count only after a true
    // result.
    EXPECT_FALSE(PFXBlendOverride(0x101, words));
    ASSERT_TRUE(PFXBlendOverride(0x202, words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 6), (std::vector<uint32_t>{4, 0, 2, 2, 2, 2}));
}

// A texture's particle material: the variant of its face mode, the texture
// in "texture0", and the particle group's override for additive modes only.
TEST(PFXManager, AParticleMaterialTakesItsVariantTextureAndAdditiveOverride)
{
    RecordingServerInterface server;
    EXPECT_FALSE(PFXMakeMaterial(nullptr, 0x101));
    CXAutoReference<ClientTexture> texture = ClientTexture::Create();
    struct Case
    {
        uint32_t faceMode;
        const char* variant;
        bool additive;
    };
    // Mode 0x300 has no named variant and still gets the override: the two are decided
    // independently of each other.
    for (const Case& c : {Case{0x101, "CamFaceRotateBlend", false}, Case{0x202, "FaceMotionBlend", true},
                          Case{0x104, "AutoFaceRotateBlend", false}, Case{0x300, "", true}}) {
        // Discards what was recorded before, by the texture's creation or the previous case, so
        // that the calls taken below belong to this material.
        server.Take();
        CXAutoReference<ClientMaterial> material = PFXMakeMaterial(texture.Get(), c.faceMode);
        ASSERT_TRUE(material) << c.faceMode;
        EXPECT_EQ(material->GetTexture(Zel::PString("texture0")).Get(), texture.Get());
        const std::vector<std::string> calls = server.Take();
        // A single call must both begin with the prefix and contain the part. Searching backwards
        // from position 0 can match at the very start or not at all.
        const auto has = [&](const std::string& prefix, const std::string& part) {
            for (const std::string& call : calls)
                if (call.rfind(prefix, 0) == 0 && call.find(part) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(has("SetMaterialDescriptor", std::string("PFXMaterial ") + c.variant)) << c.faceMode;
        EXPECT_TRUE(has("SetMaterialTexture", "texture0")) << c.faceMode;
        EXPECT_EQ(has("SetMaterialOverride", " 4"), c.additive) << c.faceMode;
    }
}

TEST(PFXManager, AFullChunkGivesWayToTheNextWithRoomOrANewOne)
{
    Fixture f;
    // A batch of 4 particles: the first chunk sets the per-chunk maximum.
    PFXManager small(f.world, nullptr, nullptr, 64 * 4);
    PFXEmitter* emitter = AddEmitter(small, 1, 60);
    small.TickEmitters(0.1f); // 6 particles
    EXPECT_EQ(PFXChunk::GetMaxParticles(), 4u);
    // Sixty a second for 0.1 s make 6 particles: 4 fill one chunk and the other 2 need a second.
    std::vector<PFXChunk*> chunks = small.ChunksOf(emitter);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]->particles.size() + chunks[1]->particles.size(), 6u);
    // The order of the chunks is not assumed: the one holding fewer than 4 is the one with room
    // for another particle.
    EXPECT_EQ(small.GetChunkForEmitter(emitter, 1), chunks[0]->particles.size() < 4 ? chunks[0] : chunks[1]);
}

TEST(PFXManager, EmittersOfOneMaterialAndBlockShareANodeButNeverAChunk)
{
    Fixture f;
    PFXEmitter* a = AddEmitter(f.manager, 1);
    PFXEmitter* b = AddEmitter(f.manager, 2);
    PFXEmitter* far = AddEmitter(f.manager, 3);
    // Cell 5 opens the next block of five, with centre 7, so this emitter needs a node of its own
    // although it shares the material.
    far->position = WorldCoordinate(5, 0, 10, 10, 0, true);
    f.manager.TickEmitters(0.05f);
    EXPECT_EQ(f.manager.GetChunkCount(), 3u);
    EXPECT_EQ(f.manager.GetNodeCount(), 2u);
    EXPECT_NE(f.manager.ChunksOf(a)[0], f.manager.ChunksOf(b)[0]);
    EXPECT_EQ(f.world.madeMaterials, 1);
}

TEST(PFXManager, ATextureWithoutAMaterialSwitchesItsEmittersOffOnce)
{
    Fixture f;
    f.world.materials = false;
    PFXEmitter* a = AddEmitter(f.manager, 1);
    PFXEmitter* b = AddEmitter(f.manager, 2);
    // Cleared by hand so that the true expected below can only come from the manager switching the
    // emitter off.
    a->firstEmission = b->firstEmission = false;
    f.manager.TickEmitters(0.05f);
    EXPECT_FALSE(a->enabled);
    EXPECT_FALSE(b->enabled);
    EXPECT_TRUE(a->firstEmission);
    EXPECT_EQ(f.manager.GetChunkCount(), 0u);
    EXPECT_EQ(f.world.madeMaterials, 1); // the null result is kept too
}

TEST(PFXManager, AChunkEmptyForMoreThanTenSecondsGoesWithItsNode)
{
    Fixture f;
    PFXEmitter* emitter = AddEmitter(f.manager, 1);
    PFXChunk* chunk = f.manager.GetChunkForEmitter(emitter, 1);
    // Set by hand to show that destroying the chunk clears the emitter's pointer, which would
    // otherwise dangle.
    emitter->chunk = chunk;
    ASSERT_EQ(f.manager.GetNodeCount(), 1u);
    f.manager.SetEmitterEnabled(1, false);
    // Empty time adds up over updates and must exceed ten seconds: 10.0 keeps the chunk, and 0.01
    // more removes it.
    f.manager.UpdateParticles(10.0f);
    EXPECT_EQ(f.manager.GetChunkCount(), 1u); // exactly 10 s: kept
    f.manager.UpdateParticles(0.01f);
    EXPECT_EQ(f.manager.GetChunkCount(), 0u);
    EXPECT_EQ(f.manager.GetNodeCount(), 0u);
    EXPECT_EQ(emitter->chunk, nullptr);
}

TEST(PFXManager, ChunksLeavingTheirQueryBoxAskForGroundOnceAndShareAVolume)
{
    Fixture f;
    PFXEmitter* a = AddEmitter(f.manager, 1, 20);
    f.manager.TickEmitters(0.1f);
    f.manager.UpdateParticles(0.01f);
    ASSERT_EQ(f.world.queries.size(), 1u);
    ASSERT_EQ(f.world.replies.size(), 1u);
    PFXChunk* chunk = f.manager.ChunksOf(a)[0];
    EXPECT_FALSE(chunk->GetTerrainVolume().Get());
    // The reply is delivered by hand, so the chunk can be seen without a volume before it and with
    // one after it.
    f.world.replies[0](CXAutoReference<PFXTerrainVolume>::Adopt(new FlatGround(-100)));
    EXPECT_TRUE(chunk->GetTerrainVolume().Get());
    EXPECT_EQ(f.manager.GetVolumeCount(), 1u);

    // A second emitter beside the first is served by the volume it knows.
    PFXEmitter* b = AddEmitter(f.manager, 2, 20);
    b->position.x = 1;
    f.manager.TickEmitters(0.1f);
    f.manager.UpdateParticles(0.01f);
    // Still one query: the volume already known covers the second chunk, and both chunks point to
    // the same object.
    EXPECT_EQ(f.world.queries.size(), 1u);
    EXPECT_EQ(f.manager.ChunksOf(b)[0]->GetTerrainVolume().Get(), chunk->GetTerrainVolume().Get());
}

TEST(PFXManager, AChunkDestroyedWhileItsQueryIsOutTakesNoReply)
{
    Fixture f;
    PFXEmitter* a = AddEmitter(f.manager, 1, 20);
    f.manager.TickEmitters(0.1f);
    f.manager.UpdateParticles(0.01f);
    ASSERT_EQ(f.world.replies.size(), 1u);
    // The chunk has to be empty, and its emitter off, before its ten seconds can run out; 11 s in
    // one update is enough.
    f.manager.ClearParticles();
    f.manager.SetEmitterEnabled(1, false);
    f.manager.UpdateParticles(11.0f);
    ASSERT_EQ(f.manager.GetChunkCount(), 0u);
    // The late reply must neither reach the chunk that is gone nor leave its volume behind in the
    // manager.
    f.world.replies[0](CXAutoReference<PFXTerrainVolume>::Adopt(new FlatGround(0)));
    EXPECT_EQ(f.manager.GetVolumeCount(), 0u);
    EXPECT_TRUE(f.manager.ChunksOf(a).empty());
}

TEST(PFXManager, DestroyingAnEmitterLeavesItsParticlesToDieOut)
{
    Fixture f;
    PFXEmitter* a = AddEmitter(f.manager, 1, 20);
    f.manager.TickEmitters(0.1f);
    f.manager.DestroyEmitter(99); // not registered: nothing
    EXPECT_EQ(f.manager.GetEmitterCount(), 1u);
    EXPECT_EQ(f.manager.GetEmitterKeys(), std::vector<uint64_t>{1});
    f.manager.DestroyEmitter(1);
    EXPECT_EQ(f.manager.GetEmitterCount(), 0u);
    EXPECT_TRUE(f.manager.GetEmitterKeys().empty());
    // The chunk holds the emitter: its particles live out their 10 s.
    ASSERT_EQ(f.manager.ChunksOf(a).size(), 1u);
    EXPECT_FALSE(a->enabled);
    f.manager.UpdateParticles(5.0f);
    EXPECT_EQ(f.manager.ChunksOf(a)[0]->particles.size(), 2u);
    // At 11 s the particles are past their 10 s, but the chunk has not yet been empty for more
    // than ten, so it can still be indexed.
    f.manager.UpdateParticles(6.0f);
    EXPECT_TRUE(f.manager.ChunksOf(a)[0]->particles.empty());
}

TEST(PFXManager, ItsThreadBuildsTheWeatherAndRunsPostedCommandsInOrder)
{
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    TestWorld world;
    struct Factory : PFXEmitterFactory
    {
        CXAutoReference<PFXEmitter> CreateEmitter(uint64_t specId, PFXManager* manager,
                                                  std::unique_ptr<PFXAttachment> attachment, SPVariableGroup*,
                                                  uint64_t ownerId) override
        {
            // An unknown spec gives a null reference, which the manager must take without
            // registering an emitter.
            if (specId != 7)
                return CXAutoReference<PFXEmitter>();
            return CXAutoReference<PFXEmitter>::Adopt(new PFXEmitter(manager, std::move(attachment), ownerId));
        }
    } factory;
    PFXManager manager(world, nullptr, &factory, 64 * 64);
    manager.Start();
    ASSERT_TRUE(manager.IsRunning(true));
    // Keys come from the same source as the weather emitters' keys.
    const uint64_t made = NewUniqueID();
    ASSERT_TRUE(manager.PostCreateEmitter(made, 7, nullptr, nullptr, 42));
    // Posting succeeds although no emitter results: the return value speaks for the queueing, not
    // for what the command does later.
    ASSERT_TRUE(manager.PostCreateEmitter(NewUniqueID(), 8, nullptr, nullptr, 43)); // no such spec
    ASSERT_TRUE(manager.PostSetEmitterEnabled(made, false));
    // Commands run in the order posted, so this count is taken after the three before it. Waiting
    // on the future also keeps the captured locals alive until the command has run.
    std::promise<size_t> count;
    ASSERT_TRUE(manager.Post([&] { count.set_value(manager.GetEmitterCount()); }));
    // Nine rain and nine snow emitters, and the one that was made.
    EXPECT_EQ(count.get_future().get(), 19u);
    ASSERT_NE(manager.GetRainGrid(), nullptr);
    EXPECT_EQ(manager.GetRainGrid()->Emitters().size(), 9u);
    manager.StopFrameLoop();
    manager.Close();
    manager.StopAndWait();
    // Read directly from the test's thread, which is possible here because StopAndWait has
    // returned and the manager's thread no longer runs.
    EXPECT_EQ(manager.GetEmitterCount(), 0u);
    EXPECT_EQ(manager.GetRainGrid(), nullptr);
}

} // namespace
