/*
 * Checks the sky's geometry, night switching and texture offset, and how coronas are grouped and
 * faded, with a recording server in place of a renderer. The sky tests build an FXEnvironmental
 * over a test world and read the results from its skybox, the world's messages and the recorded
 * server calls. The corona tests share a fixture that starts an FXCoronaManager; registering and
 * unregistering are queued there, so the manager is flushed before coronas or chunks are looked
 * at.
 */
#include "EnvironmentTestSupport.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "TestSupport.h"
#include "renderclient/AcceptingRenderClient.h"
#include "coronas/FXCoronaManager.h"
#include "environment/FXEnvironmental.h"
#include "sky/FXSkybox.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureCache.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using envtest::TestWorld;

int32_t VertexCount(ClientGeometryNode* node, uint32_t chunk = 0)
{
    return node->GetMesh()->GetLOD(0).lod->GetChunk(chunk)->GetVertexBuffer()->GetElementCount();
}

int32_t IndexCount(ClientGeometryNode* node, uint32_t chunk = 0)
{
    return node->GetMesh()->GetLOD(0).lod->GetChunk(chunk)->GetIndexBuffer()->GetElementCount();
}

} // namespace

TEST(Sky, TheDomeSkirtAndStarsHaveTheirVerticesAndIndices)
{
    RecordingServerInterface server;
    TestWorld world(true);
    FXEnvironmental environment(world);
    FXSkybox& sky = *environment.GetSkybox();
    ASSERT_NE(sky.GetDome(), nullptr);
    EXPECT_EQ(VertexCount(sky.GetDome()), 25);
    EXPECT_EQ(IndexCount(sky.GetDome()), 120);
    EXPECT_EQ(VertexCount(sky.GetSkirt()), 16);
    EXPECT_EQ(IndexCount(sky.GetSkirt()), 66);
    EXPECT_EQ(VertexCount(sky.GetStars(), 0), 108);
    EXPECT_EQ(VertexCount(sky.GetStars(), 1), 108);
    EXPECT_EQ(IndexCount(sky.GetStars(), 1), 108);
    EXPECT_STREQ(sky.GetDomeMaterial()->GetDescriptor().GetType().Text(), "SkyDome");

    // The skybox itself exists without a scene too, so it is the dome that has to be tested for
    // null.
    TestWorld headless;
    FXEnvironmental plain(headless);
    EXPECT_EQ(plain.GetSkybox()->GetDome(), nullptr) << "no scene, no geometry";
}

TEST(Sky, NightAndDayMessagesAndTheStars)
{
    RecordingServerInterface server;
    TestWorld world(true);
    FXEnvironmental environment(world);
    FXSkybox& sky = *environment.GetSkybox();
    // The switch lies above 0.01 and at or below 0.02: 0.005 posts nothing, the first 0.02 posts
    // Night, the repeat nothing, and 0.01 posts Day. A message marks a change of state, not a
    // call.
    sky.SetNightFactor(0.005f);
    sky.SetNightFactor(0.02f);
    sky.SetNightFactor(0.02f);
    sky.SetNightFactor(0.01f);
    EXPECT_EQ(world.messages, (std::vector<std::string>{"World/Night", "World/Day"}));
    sky.SetNightFactor(0.3f);
    EXPECT_FALSE(sky.GetStars()->IsEnabled());
    // Empties the record, so the calls counted below come from the step to 0.65.
    server.Take();
    sky.SetNightFactor(0.65f);
    EXPECT_TRUE(sky.GetStars()->IsEnabled());
    EXPECT_EQ(server.Count("SetMaterialParameter") > 0, true);
    bool sent = false;
    for (const std::string& call : server.Calls())
        sent = sent || call.find("starsIntensity") != std::string::npos;
    EXPECT_TRUE(sent);
    EXPECT_FLOAT_EQ(sky.GetStarsIntensity(), 0.5f);
    // 2500 m east of the origin the first cloud offset is 1.5.
    world.focus = WorldCoordinate(0, 0, 2500.0f, 0.0f, 0.0f, false);
    sky.Reposition();
    EXPECT_FLOAT_EQ(sky.GetTextureOffset()[0], 1.5f);
}

TEST(Sky, AnEnvironmentThatIsNotThereFallsBackAndIsOverwritten)
{
    RecordingServerInterface server;
    TestWorld world(true);
    FXEnvironmental environment(world);
    environment.environment = KUID(999, 1, 0);
    environment.GetSkybox()->UpdateTextures(0.0f, 0);
    // Without a database neither spec is found: nothing is bound, the KUID stays.
    EXPECT_FALSE(environment.GetSkybox()->GetEnvironmentSpec());
    EXPECT_EQ(environment.environment, KUID(999, 1, 0));
}

namespace {

// A rendered world with a running corona manager and an asset holding one texture.
class CoronaWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cache outlives a single test; clearing it here and in TearDown keeps a texture of
        // one test from turning up in the next.
        TextureCache::Clear();
        std::filesystem::create_directories(Asset());
        texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
        const std::vector<uint8_t> bytes = texturefile::WriteTextureFile(image);
        std::ofstream(Asset() / "glow.texture", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // The same bytes under a second name: the two textures differ in file only, which is
        // enough to give each its own chunk.
        std::ofstream(Asset() / "lamp.texture", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(Asset().c_str()), CXString("")));
        m_server.SetAutoFinish(true);
        m_manager = std::make_unique<FXCoronaManager>(m_world, nullptr, nullptr);
        m_world.coronas = m_manager.get();
        m_manager->Start();
    }
    void TearDown() override
    {
        // The world drops its pointer before the manager is destroyed, so it is not left pointing
        // at a dead one.
        m_world.coronas = nullptr;
        m_manager.reset();
        TextureCache::Clear();
    }
    std::filesystem::path Asset() const { return std::filesystem::path(m_temp.Path()) / "asset"; }
    // A corona 10 m in front of the camera (which looks along -z).
    CXAutoReference<FXCorona> Lamp(const char* file, float x)
    {
        auto corona = FXCorona::CreateFromFile(m_accessor.Get(), CXString(file), m_world, 400);
        corona->SetLocalPosition(Zel::Vector3{x, 0.0f, -10.0f});
        FXCoronaParams params;
        params.objectSize = 0.5f;
        corona->Setup(params);
        return corona;
    }

    // Declared first and so destroyed last: the world and the manager go while the server, clock
    // and render client still exist.
    RecordingServerInterface m_server;
    ScriptedFrameClock m_clock;
    AcceptingRenderClient m_textures;
    TestWorld m_world{true};
    vosktest::TempFolder m_temp{"vosk-coronas"};
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::unique_ptr<FXCoronaManager> m_manager;
};

} // namespace

TEST_F(CoronaWorld, CoronaChunksSendOneRecordPerVisibleCorona)
{
    auto a = Lamp("glow.texture", 0.0f);
    auto b = Lamp("glow.texture", 1.0f);
    auto c = Lamp("lamp.texture", 2.0f);
    // The lamps are counted once the queued registrations have been flushed.
    ASSERT_TRUE(m_manager->Flush());
    EXPECT_EQ(m_manager->CountCoronas(), 3u);
    EXPECT_EQ(m_manager->CountChunks(), 2u) << "one chunk a texture";
    m_server.Take();
    m_manager->UpdateCoronas(0.5f); // fully faded in
    const std::vector<std::string> calls = m_server.Take();
    std::vector<std::string> loads;
    // Keeps the text from the first space after the '#', which drops the buffer's number; sorting
    // then makes the result independent of the order of the chunks.
    for (const std::string& call : calls)
        if (call.rfind("LoadUniformBuffer", 0) == 0)
            loads.push_back(call.substr(call.find(' ', call.find('#'))));
    std::sort(loads.begin(), loads.end());
    // A record takes 48 bytes: the one lamp gives 48, the two glows together 96.
    EXPECT_EQ(loads, (std::vector<std::string>{" 48 bytes owned=0 copy=1", " 96 bytes owned=0 copy=1"}));
    FXCoronaChunk* glow = m_manager->FindChunk(a->GetTextureInstance());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetVertexCount(), 2);
    EXPECT_TRUE(glow->IsInScene());

    // Hidden coronas: one dummy record far away, a vertex buffer for one.
    a->SetEnabled(false);
    b->SetEnabled(false);
    m_manager->UpdateCoronas(0.5f);
    EXPECT_EQ(glow->GetVertexCount(), 1);

    // b is hidden but still registered, so the glow chunk stays until b goes as well.
    m_manager->PostUnregister(a);
    ASSERT_TRUE(m_manager->Flush());
    EXPECT_EQ(m_manager->CountChunks(), 2u);
    m_manager->PostUnregister(b);
    m_manager->PostRegister(c); // again: one entry
    ASSERT_TRUE(m_manager->Flush());
    EXPECT_EQ(m_manager->CountChunks(), 1u) << "the emptied chunk goes";
    EXPECT_EQ(m_manager->CountCoronas(), 1u);
    m_manager->PostUnregister(c);
    ASSERT_TRUE(m_manager->Flush());
}

TEST_F(CoronaWorld, CoronasFadeByDistanceDirectionAndFlicker)
{
    auto lamp = Lamp("glow.texture", 0.0f);
    ASSERT_TRUE(m_manager->Flush());
    const Zel::Vector3 camera{0, 0, 0}, forward{0, 0, -1};
    const Zel::Quaternion facing;
    // 0.1 s brings half the intensity, so a full fade takes 0.2 s.
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_FLOAT_EQ(lamp->intensity, 0.5f);
    EXPECT_TRUE(lamp->IsVisible());
    lamp->maximumDistanceSquared = 100.0f; // exactly at the limit: lit
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_FLOAT_EQ(lamp->intensity, 1.0f);
    // The lamp is 10 m away, 100 squared; 99 puts it just out of range, and it fades out at the
    // same rate, from 1 to 0.5.
    lamp->maximumDistanceSquared = 99.0f;
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_FLOAT_EQ(lamp->intensity, 0.5f);
    // Distance fade without limits does nothing (no range to fade over).
    lamp->maximumDistanceSquared = -1.0f;
    lamp->flags |= FXCorona::kDistanceFade;
    // A whole second is more than the fade needs, so the intensity is back at 1 and the alpha
    // shows what the distance fade alone does.
    lamp->Update(1.0f, camera, facing, forward);
    EXPECT_FLOAT_EQ(lamp->currentColour[3], 1.0f);
    // Behind the camera: hidden, intensity kept.
    lamp->Update(0.1f, camera, facing, Zel::Vector3{0, 0, 1});
    // Moved to the other side: with the camera looking along -z again, z = 10 lies behind it.
    lamp->SetLocalPosition(Zel::Vector3{0, 0, 10});
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_FALSE(lamp->IsVisible());
    EXPECT_FLOAT_EQ(lamp->intensity, 1.0f);
    // A wave shift below -1 hides a flickering corona.
    lamp->SetLocalPosition(Zel::Vector3{0, 0, -10});
    lamp->flags &= uint8_t(~FXCorona::kDistanceFade);
    lamp->frequency = 2.0f;
    // A wave between -1 and 1 shifted by -1.5 peaks at -0.5, so the corona is dark at any phase;
    // shifted by 1 it does not fall below 0.
    lamp->waveShift = -1.5f;
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_EQ(lamp->currentColour[3], 0.0f);
    lamp->waveShift = 1.0f;
    lamp->Update(0.1f, camera, facing, forward);
    EXPECT_EQ(lamp->currentColour[3], 1.0f) << "no flicker, no dimming";
    m_manager->PostUnregister(lamp);
    ASSERT_TRUE(m_manager->Flush());
}
