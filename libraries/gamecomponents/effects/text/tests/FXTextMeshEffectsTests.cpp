// A mesh object's name effects as 3-D texts: a shown mesh with a name
// effect makes an FXText on its point with the effect's text, font size and
// colour; changes reach it, releasing the meshes deletes it and a point that
// goes first takes its text along.

#include "FXText.h"
#include "FXTextMeshEffects.h"
#include "FXTextTestSupport.h"
#include "MeshObjectTestSupport.h"
#include "RecordingServerInterface.h"
#include "renderables/W2AttachmentPoint.h"
#include "textures/ServerResourceRenderClient.h"
#include "time/CXTestClock.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace fxtextmesheffects {

using meshobjecttest::Asset;
using meshobjecttest::World;

// A read-back done at once with a 16 x 24 picture.
class DoneReadBack final : public FXTextReadBack
{
public:
    int32_t GetState() const override { return kDone; }
    bool CopyPixels(std::vector<uint8_t>& pixels, int32_t& width, int32_t& height, int32_t& pitch) const override
    {
        width = 16;
        height = 24;
        pitch = width * 4;
        pixels.assign(size_t(pitch) * size_t(height), 0x80);
        return true;
    }
};

// The queued world whose read-backs are done at once.
class QueueWorld final : public fxtexttest::QueuedJobsWorld
{
public:
    std::unique_ptr<FXTextReadBack> ExtractView(ClientView&) override { return std::make_unique<DoneReadBack>(); }
};

// A mesh whose name effect "label" on its point "a.top" says "Hello" in
// size 20, red.
const char* const kLabelMesh = "  board\n  {\n    mesh \"board.im\"\n    auto-create 1\n    effects\n    {\n"
                               "      label\n      {\n        kind \"name\"\n        att \"a.top\"\n"
                               "        value \"Hello\"\n        fontsize 20\n        fontcolor 255,0,0,255\n"
                               "      }\n    }\n  }\n";
constexpr uint32_t kLabel = 1; // the fixture's sign has name effect 0

struct MeshTextFixture : ::testing::Test
{
    RecordingServerInterface server;
    ServerResourceRenderClient textures;
    QueueWorld queue;
    CXTestClock clock;

    void SetUp() override
    {
        server.SetAutoFinish(true);
        ResourceRenderClient::Install(&textures);
        clock.Install();
    }
    void TearDown() override
    {
        queue.Drain();
        clock.Uninstall();
        ResourceRenderClient::Install(nullptr);
    }
};

TEST_F(MeshTextFixture, AShownMeshsNameEffectIsATextOnItsPointThatFollowsItsValueAndGoesWithTheMesh)
{
    Asset asset("", 310, kLabelMesh);
    World w(false);
    FXTextMeshEffects texts(queue);
    w.world.effects = &texts;
    {
        MeshObject object(asset.Ref(), &w.world, false);
        object.ShowAutoCreateMeshes();
        object.LockMeshes(1);
        EXPECT_EQ(texts.GetTextCount(), 2u) << "the sign's datum and the board's label";
        ASSERT_NE(object.GetNameText(kLabel), nullptr);
        FXText* label = texts.FindText(object.GetNameText(kLabel)->text);
        ASSERT_NE(label, nullptr);
        EXPECT_STREQ(label->GetText().TextOrEmpty(), "Hello");
        EXPECT_FLOAT_EQ(label->GetSize(), 20.0f);
        EXPECT_STREQ(label->GetName().TextOrEmpty(), "label");
        ASSERT_NE(label->GetParent(), nullptr);
        EXPECT_STREQ(label->GetParent()->GetName().TextOrEmpty(), "att:4:a.top") << "the board's point";
        EXPECT_GT(label->GetTextureBytes(), 0);
        // The read-back completes on the world's queue and the quad is made.
        queue.Drain();
        EXPECT_NE(label->GetMesh(), nullptr);

        // A new value reaches the live text.
        object.SetFXNameText(Zel::PString("label"), Zel::PString("Bye"));
        EXPECT_STREQ(label->GetText().TextOrEmpty(), "Bye");
        queue.Drain();

        // Released, the texts go and their texture bytes with them.
        object.UnlockMeshes(1);
        EXPECT_EQ(texts.GetTextCount(), 0u);
        EXPECT_EQ(queue.bytes, 0);
        // Shown again, the label says what it was last told.
        object.LockMeshes(1);
        FXText* again = texts.FindText(object.GetNameText(kLabel)->text);
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->GetText().TextOrEmpty(), "Bye");
        queue.Drain();
    }
    EXPECT_EQ(texts.GetTextCount(), 0u) << "nothing left when the object goes";
    EXPECT_EQ(queue.bytes, 0);
}

TEST_F(MeshTextFixture, APointThatGoesFirstTakesItsTextAndCoronasGoToTheInnerEffects)
{
    MeshNameEffect entry;
    entry.name = Zel::PString("number");
    entry.font = Zel::PString("swiss");
    meshobjecttest::RecordingEffects inner;
    FXTextMeshEffects texts(queue, &inner);
    auto point = std::make_unique<W2AttachmentPoint>();
    point->SetName(Zel::PString("a.number"));
    const uint64_t id = texts.CreateNameText(*point, entry, Zel::PString("1234"));
    ASSERT_NE(texts.FindText(id), nullptr);
    EXPECT_EQ(point->GetChildren().size(), 1u);
    point.reset();
    EXPECT_EQ(texts.FindText(id), nullptr) << "gone with its point";
    EXPECT_EQ(texts.GetTextCount(), 0u);
    texts.SetNameText(id, Zel::PString("5678"));
    texts.DeleteNameText(id);
    EXPECT_EQ(queue.bytes, 0);

    // Coronas are the inner effects' own; without inner effects none is made.
    W2AttachmentPoint lamp;
    lamp.SetName(Zel::PString("a.lamp"));
    const uint64_t corona = texts.CreateCorona(lamp, MeshCoronaEffect{}, KUID(600, 900, 0));
    ASSERT_NE(corona, 0u);
    EXPECT_EQ(inner.made[corona].point, "a.lamp");
    texts.SetCoronaTexture(corona, KUID(600, 901, 0));
    EXPECT_EQ(inner.made[corona].value, "<kuid:600:901>");
    texts.RemoveCorona(corona);
    EXPECT_FALSE(inner.made[corona].live);
    FXTextMeshEffects alone(queue);
    EXPECT_EQ(alone.CreateCorona(lamp, MeshCoronaEffect{}, KUID(600, 900, 0)), 0u);
}

} // namespace fxtextmesheffects
