// The 3-D text effect over a recording server: the texture and quad sizes,
// what a build sends, the completion of its read-back (re-posted while the
// server is busy, given up after its time-out), rebuilds and clearing.

#include "FXText.h"
#include "FXTextTestSupport.h"
#include "FXTextWorldState.h"
#include "EngineLogCapture.h"
#include "PostedJobSupport.h"
#include "RecordingServerInterface.h"
#include "ScriptedFrameClock.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "mesh/ClientLOD.h"
#include "mesh/ClientMesh.h"
#include "renderables/W2Renderable.h"
#include "state/W2WorldState.h"
#include "text/TTFontPath.h"
#include "textures/ServerResourceRenderClient.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A read-back that is busy for a number of asks (forever with -1), then
// gives a picture of its size.
struct ReadBackScript
{
    int32_t busyAsks = 0;
    int32_t width = 16, height = 24;
    int32_t asks = 0;
    // Pictures given fully transparent before the first with ink (-1: all).
    int32_t blankPictures = 0;
    int32_t copies = 0;
};

class ScriptedReadBack : public FXTextReadBack
{
public:
    explicit ScriptedReadBack(std::shared_ptr<ReadBackScript> script) : m_script(std::move(script)) {}
    int32_t GetState() const override
    {
        ++m_script->asks;
        if (m_script->busyAsks < 0)
            return kBusy;
        if (m_script->busyAsks > 0) {
            --m_script->busyAsks;
            return kBusy;
        }
        return kDone;
    }
    bool CopyPixels(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, int32_t& pitch) const override
    {
        width = m_script->width;
        height = m_script->height;
        pitch = width * 4;
        const bool blank = m_script->blankPictures < 0 || m_script->copies < m_script->blankPictures;
        ++m_script->copies;
        pixels.assign(size_t(pitch) * size_t(height), blank ? 0x00 : 0x80);
        return true;
    }

private:
    std::shared_ptr<ReadBackScript> m_script;
};

// The queued world whose read-backs follow the test's script.
class QueueWorld : public fxtexttest::QueuedJobsWorld
{
public:
    std::unique_ptr<FXTextReadBack> ExtractView(ClientView&) override
    {
        ++extractions;
        return std::make_unique<ScriptedReadBack>(script);
    }

    int32_t extractions = 0;
    std::shared_ptr<ReadBackScript> script = std::make_shared<ReadBackScript>();
};

const float kWhite[4] = {1, 1, 1, 1};

// Loads of read-back pictures (the scripted 16 x 24), not of the glyph atlas.
size_t Pictures(const RecordingServerInterface& server)
{
    size_t n = 0;
    for (const std::string& load : server.Matching("LoadTextureMemory"))
        n += load.find(" 16x24 ") != std::string::npos ? 1 : 0;
    return n;
}

// The texture the effect's own font gives the text.
void ExpectedTexture(TTFont* font, const char* text, int32_t& tw, int32_t& th)
{
    DisplayInterface display;
    TTFontPath path(&display, font);
    const auto w = int32_t(path.MeasureString(text, int32_t(std::strlen(text))) + 0.5);
    const auto h = int32_t(3.0 * font->GetHeight() + 0.5);
    FXText::TextureSize(w, h, tw, th);
}

TEST(FXTextSizes, TheTextureHasAMarginInFoursAndTheQuadFortyTexelsASize)
{
    struct Case
    {
        int32_t w, h, tw, th;
        float size, width, height;
    };
    const Case cases[] = {
        {10, 20, 16, 24, 12, 4.8f, 7.2f}, {1, 1, 8, 8, 12, 2.4f, 2.4f}, {9, 13, 16, 20, 40, 16, 20},
        {12, 12, 16, 16, 1, 0.4f, 0.4f},  {100, 3, 104, 8, 20, 52, 4},
    };
    for (const Case& c : cases) {
        int32_t tw = 0, th = 0;
        FXText::TextureSize(c.w, c.h, tw, th);
        EXPECT_EQ(tw, c.tw) << c.w;
        EXPECT_EQ(th, c.th) << c.h;
        VertexP3fC01CT02f quad[4] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        FXText::QuadVertices(tw, th, c.size, Zel::Vector3{1, 2, 3}, quad);
        EXPECT_NEAR(quad[1].position[0] - quad[0].position[0], c.width, 1e-4f);
        EXPECT_NEAR(quad[2].position[1] - quad[0].position[1], c.height, 1e-4f);
        // Centred on the point, just in front of it, uv over the whole texture.
        EXPECT_NEAR(quad[0].position[0] + quad[3].position[0], 2.0f, 1e-4f);
        EXPECT_NEAR(quad[0].position[1] + quad[3].position[1], 4.0f, 1e-4f);
        EXPECT_NEAR(quad[0].position[2], 3.01f, 1e-5f);
        EXPECT_EQ(quad[0].texture[0], 0.0f);
        EXPECT_EQ(quad[3].texture[0], 1.0f);
        EXPECT_EQ(quad[3].texture[1], 1.0f);
        EXPECT_EQ(quad[2].colour, 0xFFFFFFFFu);
    }
}

// The quad's texels are the read-back's rows bottom first, each without the
// read-back's padding past its width.
TEST(FXTextSizes, TheQuadsTexelsAreTheReadBacksRowsBottomFirst)
{
    struct Case
    {
        int32_t width, height, pitch;
    };
    for (const Case& c : {Case{1, 1, 4}, Case{2, 3, 8}, Case{2, 3, 12}, Case{3, 2, 16}}) {
        std::vector<uint8_t> pixels(size_t(c.pitch) * size_t(c.height));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i);
        std::vector<uint8_t> out(size_t(c.width) * size_t(c.height) * 4, 0xEE);
        FXText::TexelsBottomRowFirst(pixels.data(), c.width, c.height, c.pitch, out.data());
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t b = 0; b < c.width * 4; ++b)
                EXPECT_EQ(out[size_t(row) * size_t(c.width) * 4 + size_t(b)],
                          pixels[size_t(c.height - 1 - row) * size_t(c.pitch) + size_t(b)])
                    << c.width << "x" << c.height << " row " << row;
    }
}

struct TextFixture : ::testing::Test
{
    RecordingServerInterface server;
    ServerResourceRenderClient textures;
    QueueWorld world;
    CXTestClock clock;
    std::unique_ptr<FXText> text;

    void SetUp() override
    {
        server.SetAutoFinish(true);
        ResourceRenderClient::Install(&textures);
        clock.Install();
        text = std::make_unique<FXText>(world);
        ASSERT_NE(text->GetFont(), nullptr);
    }
    void TearDown() override
    {
        text.reset();
        world.Drain();
        clock.Uninstall();
        ResourceRenderClient::Install(nullptr);
    }
};

// A build measures the text with the effect's font, counts its texture in the
// world's total, draws it into a view of the texture's size and asks for the
// view's picture; the completion loads that picture (the fake server's 16 x 24)
// into the effect's texture, puts it on the material and makes the quad.
TEST_F(TextFixture, ABuildDrawsOffScreenAndItsCompletionPutsThePictureOnAQuad)
{
    text->SetText(Zel::PString("42"), Zel::PString(), 12, kWhite);
    int32_t tw = 0, th = 0;
    ExpectedTexture(text->GetFont(), "42", tw, th);
    EXPECT_EQ(world.bytes, int64_t(tw) * th * 4);
    EXPECT_EQ(text->GetTextureBytes(), tw * th * 4);
    EXPECT_EQ(world.extractions, 1);
    ASSERT_EQ(world.jobs.size(), 1u);
    ASSERT_NE(text->GetMaterial(), nullptr);
    EXPECT_EQ(server.Count("SetMaterialDescriptor"), 1u);
    EXPECT_NE(server.Matching("SetMaterialDescriptor")[0].find("StdOneTex"), std::string::npos);
    ASSERT_NE(text->GetRenderable(), nullptr);
    EXPECT_EQ(text->GetRenderables().size(), 1u);
    // Only the glyph atlas has gone up so far, for the text's view to draw with.
    ASSERT_EQ(server.Count("LoadTextureMemory"), 1u);
    EXPECT_NE(server.Matching("LoadTextureMemory")[0].find(" 1024x1024 "), std::string::npos);

    server.Take();
    world.Drain();
    const std::vector<std::string> loads = server.Matching("LoadTextureMemory");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0].find(" 16x24 "), std::string::npos) << loads[0];
    EXPECT_EQ(Pictures(server), 1u);
    EXPECT_EQ(server.Count("SetMaterialTexture"), 1u);
    EXPECT_EQ(server.Matching("LoadBufferData").size(), 2u); // the quad's 4 vertices and 6 indices
    EXPECT_NE(server.Matching("LoadBufferData")[0].find(" 4 x 24 "), std::string::npos);
    EXPECT_EQ(server.Count("ReleaseViewResources"), 1u);
    ClientLOD* lod = text->GetMesh()->GetLOD(0).lod.Get();
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->GetChunkCount(), 1u);
    EXPECT_EQ(lod->GetMaterial(0).Get(), text->GetMaterial());
    EXPECT_TRUE(world.jobs.empty());
}

// The same string builds nothing; another one rebuilds with the same
// material, node and mesh and replaces the quad's chunk.
TEST_F(TextFixture, ASecondBuildReusesTheMaterialAndMeshAndTheSameStringNone)
{
    text->SetText(Zel::PString("7"), Zel::PString(), 12, kWhite);
    world.Drain();
    ClientMaterial* material = text->GetMaterial();
    ClientMesh* mesh = text->GetMesh();
    W2Renderable* renderable = text->GetRenderable();
    text->SetString(Zel::PString("7"));
    EXPECT_EQ(text->GetBuildCount(), 1);
    EXPECT_TRUE(world.jobs.empty());

    text->SetString(Zel::PString("7100"));
    EXPECT_EQ(text->GetBuildCount(), 2);
    world.Drain();
    EXPECT_EQ(text->GetMaterial(), material);
    EXPECT_EQ(text->GetMesh(), mesh);
    EXPECT_EQ(text->GetRenderable(), renderable);
    EXPECT_EQ(mesh->GetLOD(0).lod->GetChunkCount(), 1u);
    int32_t tw = 0, th = 0;
    ExpectedTexture(text->GetFont(), "7100", tw, th);
    EXPECT_EQ(world.bytes, int64_t(tw) * th * 4);
}

// Empty text or size 0 removes the quad and gives the texture bytes back.
TEST_F(TextFixture, EmptyTextOrSizeZeroRemovesTheQuadAndItsBytes)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        text->SetText(Zel::PString("A1"), Zel::PString(), 12, kWhite);
        world.Drain();
        ASSERT_GT(world.bytes, 0);
        if (round == 0)
            text->SetString(Zel::PString(""));
        else
            text->SetStyle(Zel::PString(), 0, kWhite);
        EXPECT_EQ(world.bytes, 0);
        EXPECT_EQ(text->GetTextureBytes(), 0);
        EXPECT_EQ(text->GetRenderable(), nullptr);
        EXPECT_EQ(text->GetMesh(), nullptr);
        EXPECT_TRUE(text->GetRenderables().empty());
    }
}

// While the server is busy the completion goes back on the world's queue
// (it never sleeps on the world's thread); one that stays busy is given up
// after the time-out, leaving the texture unloaded, and the view goes.
TEST_F(TextFixture, ABusyReadBackIsAskedAgainEachDrainAndGivenUpAfterTheTimeOut)
{
    world.script->busyAsks = 3;
    text->SetText(Zel::PString("9"), Zel::PString(), 12, kWhite);
    for (int drain = 0; drain < 3; ++drain) {
        world.Drain();
        EXPECT_EQ(world.jobs.size(), 1u);
    }
    world.Drain();
    EXPECT_TRUE(world.jobs.empty());
    EXPECT_EQ(world.script->asks, 4);
    EXPECT_EQ(Pictures(server), 1u);

    world.script->busyAsks = -1;
    text->SetString(Zel::PString("10"));
    server.Take();
    for (int drain = 0; drain < 20; ++drain) {
        world.Drain();
        ASSERT_EQ(world.jobs.size(), 1u);
        clock.AdvanceMillis(100);
    }
    clock.AdvanceMillis(FXText::kReadBackTimeoutMs);
    world.Drain();
    EXPECT_TRUE(world.jobs.empty());
    EXPECT_EQ(Pictures(server), 0u);
    EXPECT_EQ(server.Count("ReleaseViewResources"), 1u);
    EXPECT_EQ(clock.SleepCount(), 0u);
}

// A read-back that comes back done but without one visible texel is no
// picture of a text that draws ink: the view is read again, and after the
// retries the build fails with a log line, the quad keeping its last good
// picture. A text without ink (spaces, or a clear colour) may come back blank.
TEST_F(TextFixture, ABlankReadBackOfATextWithInkIsReadAgainAndFailsTheBuildWhenItStaysBlank)
{
    const float clear[4] = {1, 1, 1, 0};
    struct Case
    {
        const char* text;
        const float* colour;
        int32_t blankPictures; // -1: every read-back blank
        int32_t extractions;   // read-backs asked for the second build
        bool pictured;         // the second build gave the quad its picture
    };
    const Case cases[] = {
        {"12", kWhite, 0, 1, true},   {"12", kWhite, 1, 2, true},  {"12", kWhite, 2, 3, true},
        {"12", kWhite, -1, 3, false}, {"  ", kWhite, -1, 1, true}, {"12", clear, -1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' blank " << c.blankPictures);
        FXText text(world);
        // A first good build: the picture the quad keeps.
        world.script->blankPictures = 0;
        world.script->copies = 0;
        text.SetText(Zel::PString("first"), Zel::PString(), 12, kWhite);
        world.Drain();
        const std::shared_ptr<const FXTextPicture> first = text.GetPicture();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(text.GetFailedBuildCount(), 0);

        EngineLogCapture log;
        world.extractions = 0;
        world.script->copies = 0;
        world.script->blankPictures = c.blankPictures;
        server.Take();
        text.SetText(Zel::PString(c.text), Zel::PString(), 12, c.colour);
        for (int drain = 0; drain < 10 && !world.jobs.empty(); ++drain)
            world.Drain();
        EXPECT_TRUE(world.jobs.empty());
        EXPECT_FALSE(text.IsBuilding());
        EXPECT_EQ(world.extractions, c.extractions);
        EXPECT_EQ(text.GetBuildCount(), 2);
        EXPECT_TRUE(text.IsShown()) << "the quad shows a picture either way";
        if (c.pictured) {
            EXPECT_NE(text.GetPicture(), first);
            EXPECT_EQ(text.GetFailedBuildCount(), 0);
            EXPECT_EQ(Pictures(server), 1u);
            EXPECT_EQ(log.Count("FXText::Complete> "), 0u);
        } else {
            EXPECT_EQ(text.GetPicture(), first) << "the last good picture stays";
            EXPECT_EQ(text.GetFailedBuildCount(), 1);
            EXPECT_EQ(Pictures(server), 0u) << "nothing blank went up as the quad's texture";
            EXPECT_EQ(log.Count("FXText::Complete> the text's picture came back blank 3 times"), 1u);
        }
        EXPECT_EQ(server.Count("ReleaseViewResources"), 1u) << "the view goes once, after its last read-back";
    }
}

// The first build of a text whose every read-back is blank shows nothing:
// no picture, no quad chunk, one failed build.
TEST_F(TextFixture, AFirstBuildThatStaysBlankShowsNothing)
{
    world.script->blankPictures = -1;
    text->SetText(Zel::PString("88"), Zel::PString(), 12, kWhite);
    for (int drain = 0; drain < 10 && !world.jobs.empty(); ++drain)
        world.Drain();
    EXPECT_FALSE(text->IsBuilding());
    EXPECT_FALSE(text->IsShown());
    EXPECT_EQ(text->GetPicture(), nullptr);
    EXPECT_EQ(text->GetFailedBuildCount(), 1);
    EXPECT_EQ(world.extractions, 1 + FXText::kBlankReadBackRetries);
}

TEST(FXTextSizes, AVisibleTexelIsOneWhoseAlphaIsNotZeroWithinTheRowsWidth)
{
    struct Case
    {
        int32_t width, height, pitch;
        size_t inkAt; // byte set to 0xFF, or npos for none
        bool visible;
    };
    const Case cases[] = {
        {2, 2, 8, std::string::npos, false},
        {2, 2, 8, 3, true},
        {2, 2, 8, 2, false},
        {2, 2, 8, 15, true},
        {2, 2, 12, 11, false},
        {2, 2, 12, 23, false},
        {2, 2, 12, 19, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.pitch) * size_t(c.height), 0);
        if (c.inkAt != std::string::npos)
            pixels[c.inkAt] = 0xFF;
        EXPECT_EQ(FXText::HasVisibleTexel(pixels.data(), c.width, c.height, c.pitch), c.visible)
            << c.pitch << " " << c.inkAt;
    }
}

// The program's client over the recording server, whose interface
// components are the test's: each is made still loading and stays so until
// the test says its geometry arrived.
class LoadingComponentsClient final : public ResourceRenderClient
{
public:
    uint64_t RegisterTexture(ClientTexture& texture) override { return inner.RegisterTexture(texture); }
    void ReleaseTexture(ClientTexture& texture) override { inner.ReleaseTexture(texture); }
    bool LoadTextureData(ClientTextureBuffer& buffer, std::unique_ptr<MipSource> source) override
    {
        return inner.LoadTextureData(buffer, std::move(source));
    }
    bool LoadTexturePixels(ClientTextureBuffer& buffer, std::unique_ptr<uint8_t[]> pixels, uint64_t bytes) override
    {
        return inner.LoadTexturePixels(buffer, std::move(pixels), bytes);
    }
    void WaitForLoad(ClientTextureBuffer& buffer) override { inner.WaitForLoad(buffer); }
    void ReleaseTextureBuffer(ClientTextureBuffer& buffer) override { inner.ReleaseTextureBuffer(buffer); }
    void BindTextureBuffer(ClientTexture& texture, ClientTextureBuffer* buffer, bool streamable) override
    {
        inner.BindTextureBuffer(texture, buffer, streamable);
    }
    uint64_t CreateUIComponent(uint64_t, const uint8_t*, uint64_t, const uint16_t*, uint32_t, uint64_t, float, uint8_t,
                               uint8_t) override
    {
        ++made;
        return uint64_t(made);
    }
    void RemoveUIComponent(uint64_t, uint64_t) override {}
    bool IsUIComponentLoading(uint64_t component) const override
    {
        ++asked;
        return component > uint64_t(arrived);
    }

    ServerResourceRenderClient inner;
    int32_t made = 0;
    // Components 1 to arrived have their geometry on the server.
    int32_t arrived = 0;
    mutable int32_t asked = 0;
};

// The text's view is read back only once the server has the geometry it
// draws (a view drawn before leaves a loading component out, and its picture
// is blank): the completion waits for it, never sleeping, and a build whose
// geometry never arrives is given up after the time-out, asking no read-back.
TEST(FXTextGeometry, TheViewIsReadBackOnlyOnceTheTextsGeometryIsOnTheServer)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    LoadingComponentsClient client;
    ResourceRenderClient::Install(&client);
    CXTestClock clock;
    clock.Install();
    QueueWorld world;
    {
        FXText text(world);
        text.SetText(Zel::PString("42"), Zel::PString(), 12, kWhite);
        ASSERT_GT(client.made, 0) << "the text's line is a component of its view";
        EXPECT_EQ(world.extractions, 0) << "no read-back while the geometry loads";
        for (int drain = 0; drain < 3; ++drain) {
            world.Drain();
            ASSERT_EQ(world.jobs.size(), 1u);
            EXPECT_EQ(world.extractions, 0);
            EXPECT_TRUE(text.IsBuilding());
        }
        client.arrived = client.made;
        world.Drain(); // the read-back is asked
        EXPECT_EQ(world.extractions, 1);
        world.Drain();
        EXPECT_TRUE(world.jobs.empty());
        EXPECT_TRUE(text.IsShown());
        EXPECT_EQ(text.GetFailedBuildCount(), 0);
        EXPECT_EQ(world.script->asks, 1);

        // Geometry that never arrives: given up after the time-out.
        EngineLogCapture log;
        text.SetString(Zel::PString("43"));
        const std::shared_ptr<const FXTextPicture> last = text.GetPicture();
        for (int drain = 0; drain < 5; ++drain) {
            world.Drain();
            clock.AdvanceMillis(100);
        }
        EXPECT_EQ(world.extractions, 1);
        clock.AdvanceMillis(FXText::kReadBackTimeoutMs);
        world.Drain();
        EXPECT_TRUE(world.jobs.empty());
        EXPECT_FALSE(text.IsBuilding());
        EXPECT_EQ(world.extractions, 1);
        EXPECT_EQ(text.GetFailedBuildCount(), 1);
        EXPECT_EQ(text.GetPicture(), last);
        EXPECT_EQ(log.Count("FXText::Complete> the text's geometry did not reach the server"), 1u);
        EXPECT_EQ(clock.SleepCount(), 0u);
    }
    world.Drain();
    clock.Uninstall();
    ResourceRenderClient::Install(nullptr);
}

// A text is building from its build until its completion ends it, whether
// the read-back gave a picture (the quad is then shown), failed or was given
// up; a rebuild builds again while the quad keeps its last picture.
TEST_F(TextFixture, ATextIsBuildingUntilItsCompletionEndsTheBuildAndShownOnceAPictureCame)
{
    EXPECT_FALSE(text->IsBuilding());
    EXPECT_FALSE(text->IsShown());
    world.script->busyAsks = 1;
    text->SetText(Zel::PString("7"), Zel::PString(), 12, kWhite);
    EXPECT_TRUE(text->IsBuilding());
    EXPECT_FALSE(text->IsShown());
    world.Drain(); // busy: asked again
    EXPECT_TRUE(text->IsBuilding());
    world.Drain();
    EXPECT_FALSE(text->IsBuilding());
    EXPECT_TRUE(text->IsShown());

    world.script->busyAsks = -1;
    text->SetString(Zel::PString("8"));
    EXPECT_TRUE(text->IsBuilding());
    EXPECT_TRUE(text->IsShown());
    world.Drain();
    clock.AdvanceMillis(FXText::kReadBackTimeoutMs);
    world.Drain();
    EXPECT_FALSE(text->IsBuilding());
    EXPECT_TRUE(text->IsShown());
}

// A world whose jobs run on a queue that outlives it (the world's owner goes
// first): a completion run after the world went, its read-back still busy,
// posts nothing; one dropped unrun (its queue closed) ends its build. Either
// way the build's view gives its server side back.
TEST(FXTextWorldGone, ACompletionRunAfterItsWorldWentEndsWithoutPostingToIt)
{
    RecordingServerInterface server;
    server.SetAutoFinish(true);
    ServerResourceRenderClient textures;
    ResourceRenderClient::Install(&textures);
    std::deque<std::function<void()>> outer;
    struct OuterQueueWorld final : FXTextWorld
    {
        explicit OuterQueueWorld(std::deque<std::function<void()>>& queue) : jobs(queue) {}
        bool PostJob(std::function<void()> job) override
        {
            jobs.push_back(std::move(job));
            return true;
        }
        void AddTextTextureBytes(int64_t) override {}
        std::unique_ptr<FXTextReadBack> ExtractView(ClientView&) override
        {
            return std::make_unique<ScriptedReadBack>(script);
        }
        std::deque<std::function<void()>>& jobs;
        std::shared_ptr<ReadBackScript> script = std::make_shared<ReadBackScript>();
    };
    for (const bool worldGone : {true, false}) {
        auto world = std::make_unique<OuterQueueWorld>(outer);
        world->script->busyAsks = -1;
        auto text = std::make_unique<FXText>(*world);
        text->SetText(Zel::PString("5"), Zel::PString(), 12, kWhite);
        ASSERT_EQ(outer.size(), 1u);
        ASSERT_TRUE(text->IsBuilding());
        std::shared_ptr<ReadBackScript> script = world->script;
        if (worldGone) {
            text.reset();
            world.reset();
            std::function<void()> job = std::move(outer.front());
            outer.pop_front();
            job();
            EXPECT_TRUE(outer.empty());
            EXPECT_EQ(script->asks, 1);
        } else {
            outer.clear();
            EXPECT_FALSE(text->IsBuilding());
            EXPECT_FALSE(text->IsShown());
        }
        // Either way the text's view gives its server side back.
        EXPECT_EQ(server.Count("ReleaseViewResources"), 1u) << worldGone;
        server.Take();
    }
    ResourceRenderClient::Install(nullptr);
}

} // namespace

namespace {

// A world's text side runs the effects' jobs on the world's thread in order
// with its other jobs, and sums their texture bytes.
TEST(FXTextWorldState, JobsRunOnTheWorldsThreadAndBytesAddUp)
{
    RecordingServerInterface server;
    ScriptedFrameClock clock;
    W2WorldState world(nullptr, nullptr, nullptr, CXString("TextWorld"));
    FXTextWorldState texts(world);
    std::thread::id worldThread, jobThread;
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { worldThread = std::this_thread::get_id(); }));
    std::vector<int> order;
    ASSERT_TRUE(texts.PostJob([&] {
        jobThread = std::this_thread::get_id();
        order.push_back(1);
    }));
    ASSERT_TRUE(vosktest::RunPostedJob(world, [&] { order.push_back(2); }));
    EXPECT_EQ(jobThread, worldThread);
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    texts.AddTextTextureBytes(16 * 24 * 4);
    texts.AddTextTextureBytes(-16 * 24 * 4 + 8 * 8 * 4);
    EXPECT_EQ(texts.GetTextTextureBytes(), 8 * 8 * 4);
}

} // namespace
