/*
 * Builds detectors and insulators from small kind specs and checks how their names, positions and
 * layer visibility shape the blocks held by one shared block manager. A detector joins the block
 * that bears its name, the block walks along the two stretches, and insulators bound that walk.
 * The tests look blocks up by name and probe single positions, so they see the result of a walk
 * rather than the walk itself.
 */
#include "MapKindsTestSupport.h"

#include "graph/LayerTable.h"
#include "graph/TrackCircuitBlockManager.h"
#include "trackside/MOTrackCircuitDetector.h"

#include <memory>

using namespace kindstest;

namespace {

// Members are built in this order and destroyed in reverse: the manager needs the track, the world
// needs both, and the objects go first, while what they point to still exists.
class TrackCircuitKindTest : public ::testing::Test
{
protected:
    TwoStretchTrack track;
    TrackCircuitBlockManager circuits{nullptr, &track.cel, nullptr};
    TestKindWorld world{&track.cel, &circuits};
    SpecMaker specs;
    LayerTable layers;
    std::vector<std::unique_ptr<MOTrackside>> objects;

    void SetUp() override
    {
        layers.EnsureDefaultLayer(1);
        world.SetLayers(&layers);
    }
    void TearDown() override { objects.clear(); }

    // The name and position are set before the layer state is refreshed, and a block is expected
    // as soon as this returns. The fixture keeps ownership of the object.
    MOTrackCircuitDetector* Detector(const std::string& name, uint32_t stretch, float at)
    {
        SpecReference spec = specs.Make("kind \"trackcircuitdetector\"\ntrackside 0\n");
        auto* d = static_cast<MOTrackCircuitDetector*>(MapKindSpec::Of(spec)->ConstructObject(&world));
        objects.emplace_back(d);
        d->SetName(name);
        d->SetTrackpos(Trackpos(&track.cel, stretch, at, 1));
        d->UpdateLayerState();
        return d;
    }
    MOTrackCircuitInsulator* Insulator(const std::string& name, uint32_t stretch, float at)
    {
        SpecReference spec = specs.Make("kind \"trackcircuitinsulator\"\ntrackside 0\n");
        auto* i = static_cast<MOTrackCircuitInsulator*>(MapKindSpec::Of(spec)->ConstructObject(&world));
        objects.emplace_back(i);
        i->SetName(name);
        i->SetTrackpos(Trackpos(&track.cel, stretch, at, 1));
        return i;
    }
    // False means either no block of that name or a block that does not reach the position, so a
    // false result alone does not prove the block exists.
    bool Covers(const char* block, uint32_t stretch, float at)
    {
        TrackCircuitBlock* b = circuits.FindBlock(block);
        return b && b->ContainsPosition(Trackpos(&track.cel, stretch, at, 1));
    }
};

} // namespace

TEST_F(TrackCircuitKindTest, DetectorsNamedAlikeShareABlockAndMoveWhenRenamed)
{
    MOTrackCircuitDetector* a1 = Detector("A", track.first, 10.0f);
    MOTrackCircuitDetector* a2 = Detector("A", track.first, 60.0f);
    MOTrackCircuitDetector* a3 = Detector("A", track.second, 20.0f);
    ASSERT_NE(a1->GetBlock(), nullptr);
    EXPECT_EQ(a1->GetBlock(), a2->GetBlock());
    EXPECT_EQ(a1->GetBlock(), a3->GetBlock());
    EXPECT_EQ(circuits.CountBlocks(), 1u);

    a3->SetName("B");
    ASSERT_NE(a3->GetBlock(), nullptr);
    EXPECT_EQ(a3->GetBlock()->GetName(), "B");
    EXPECT_EQ(circuits.CountBlocks(), 2u);
    EXPECT_NE(a1->GetBlock(), a3->GetBlock());
    // Both blocks walk the whole track: nothing bounds them.
    EXPECT_TRUE(Covers("A", track.second, 100.0f));
    EXPECT_TRUE(Covers("B", track.first, 5.0f));

    a3->SetName("");
    EXPECT_EQ(a3->GetBlock(), nullptr) << "an empty name joins no block";
    EXPECT_EQ(circuits.FindBlock("B"), nullptr) << "the block went with its last detector";
}

TEST_F(TrackCircuitKindTest, AHiddenDetectorLeavesItsBlockAndShownAgainRejoins)
{
    uint8_t upper = 0;
    ASSERT_TRUE(layers.AddLayer("upper", 1, upper));
    MOTrackCircuitDetector* d = Detector("A", track.first, 10.0f);
    d->SetLayer(upper, 1);
    d->UpdateLayerState();
    ASSERT_NE(d->GetBlock(), nullptr);
    layers.SetVisible(upper, false);
    d->UpdateLayerState();
    EXPECT_EQ(d->GetBlock(), nullptr);
    EXPECT_EQ(circuits.FindBlock("A"), nullptr);
    layers.SetVisible(upper, true);
    d->UpdateLayerState();
    EXPECT_NE(d->GetBlock(), nullptr);
}

TEST_F(TrackCircuitKindTest, InsulatorsBoundBlocksAndMakeThemWalkAgainWhenMoved)
{
    Detector("A", track.first, 10.0f);
    Detector("B", track.second, 100.0f);
    MOTrackCircuitInsulator* insulator = Insulator("A", track.first, 50.0f);
    // Placing it re-walked block A only.
    EXPECT_FALSE(Covers("A", track.first, 80.0f));
    EXPECT_TRUE(Covers("B", track.first, 80.0f)) << "B has not walked again";
    // From 50 to 90 m: 80 m now lies on the detector's side, while the second stretch lies beyond
    // the insulator.
    insulator->SetTrackpos(Trackpos(&track.cel, track.first, 90.0f, 1));
    EXPECT_TRUE(Covers("A", track.first, 80.0f));
    EXPECT_FALSE(Covers("A", track.second, 10.0f));

    // Without a name every block walks again.
    insulator->SetName("");
    // B's walk comes back from 100 m on the second stretch and now ends at the insulator at 90 m,
    // so 95 m is in and 80 m is out.
    EXPECT_FALSE(Covers("B", track.first, 80.0f));
    EXPECT_TRUE(Covers("B", track.first, 95.0f));

    // The insulator was added last, so this deletes it and leaves both detectors.
    objects.pop_back();
    EXPECT_TRUE(Covers("A", track.second, 10.0f)) << "gone, it bounds nothing";
}
