/*
 * Checks how the map preview sorts specs into kinds, lays a bridge spec as track in an otherwise
 * bare world, and repaints the ground with one texture. The fixture installs the member and
 * preview services, builds a world on them, and takes it all down in reverse order. The sorting
 * test asks the preview service directly, while the others work on the world and so pass their
 * body to Run as a posted job. Inside the job the load-save object builds and clears the track
 * preview, and the cel's stretch and vertex counts show what is left.
 */
#include "MapKindsTestSupport.h"

#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/TrackWorldMembers.h"
#include "ground/Ground.h"
#include "ground/GroundWorldMember.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "preview/MapPreviewServices.h"
#include "state/W2WorldState.h"
#include "vertices/GroundVertexAccessor.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace kindstest;

namespace {

using Kind = W2PreviewServices::Kind;

// The world's ground and nothing else; the track's members wrap it.
class GroundOnly : public W2WorldMemberServices
{
public:
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};

class MapPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both services go in before the world is constructed, so that they are there from its
        // first moment.
        W2WorldMemberServices::Install(&members);
        W2PreviewServices::Install(&preview);
        world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("preview"));
    }
    void TearDown() override
    {
        // The world goes while its services are still installed. The installed pointers are to
        // fixture members, so they are cleared before the fixture itself dies.
        world.reset();
        W2PreviewServices::Install(nullptr);
        W2WorldMemberServices::Install(nullptr);
    }
    // A failed ASSERT inside the body returns from the lambda only: the job ends, but the test
    // carries on after Run. The bodies capture locals by reference, so they must have finished by
    // the time Run returns.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
    WorldCel& Cel() { return *TrackWorldMembers::GetWorldCel(*world); }

    // Declared before members, which takes its address; destruction runs in reverse, so the ground
    // services outlive their wrapper.
    GroundOnly ground;
    TrackWorldMembers members{&ground, nullptr};
    MapPreviewServices preview;
    SpecMaker specs;
    std::unique_ptr<W2WorldState> world;
};

TEST_F(MapPreviewTest, SpecsAreSortedByKindAndTellTheirCountsAndHeights)
{
    // Only the first car gives a car-dir; the count of 3 below shows that a car without one still
    // counts.
    const SpecReference consist = specs.Make("kind \"consist\"\nconsist-list {\n"
                                             "  0 { car-kuid <kuid:400:1> car-dir 1 }\n"
                                             "  1 { car-kuid <kuid:400:2> }\n  2 { car-kuid <kuid:400:3> }\n}\n");
    const SpecReference bridge = specs.Make("kind \"bridge\"\nheight 7.5\nlength 20\n");
    struct Case
    {
        const char* config;
        Kind kind;
    };
    const Case cases[] = {
        {"kind \"traincar\"\n", Kind::Vehicle},
        {"kind \"track\"\n", Kind::Spline},
        {"kind \"groundtexture\"\n", Kind::GroundTexture},
        {"kind \"mesh\"\n", Kind::Mesh},
        {"kind \"environment\"\n", Kind::None},
    };
    EXPECT_EQ(preview.GetKind(consist), Kind::Consist);
    EXPECT_EQ(preview.GetConsistVehicleCount(consist), 3);
    EXPECT_EQ(preview.GetKind(bridge), Kind::Spline);
    EXPECT_TRUE(preview.IsBridge(bridge));
    EXPECT_FLOAT_EQ(preview.GetBridgeHeight(bridge), 7.5f);
    EXPECT_FALSE(preview.IsBridge(consist));
    for (const Case& c : cases)
        EXPECT_EQ(preview.GetKind(specs.Make(c.config)), c.kind) << c.config;
    // An empty reference is a valid question and sorts as None, just like a kind the preview has
    // no use for.
    EXPECT_EQ(preview.GetKind(SpecReference()), Kind::None);
}

TEST_F(MapPreviewTest, APreviewBuildsItsTrackInTheWorldAndClearingLeavesNoneBehind)
{
    const SpecReference bridge = specs.Make("kind \"bridge\"\nheight 7.5\nlength 20\n");
    Run([&] {
        W2WorldStateLoadSave& loadSave = *world->GetLoadSave();
        ASSERT_TRUE(loadSave.BuildPreviewTrack(bridge, 100.0f));
        const int32_t id = loadSave.GetPreviewState(false)->trackStretch;
        TrackStretch* stretch = Cel().GetTrackStretch(uint32_t(id));
        ASSERT_NE(stretch, nullptr);
        EXPECT_EQ(stretch->GetTrackKUID(), bridge->GetKUID());
        EXPECT_EQ(Cel().CountVertices(), 2u);
        // The bridge's two ends lie its height below the preview centre, 100 m apart.
        float lowest = 0.0f;
        float span = 0.0f;
        // Left uninitialised: n guards the writes to two entries, and the ASSERT on n comes before
        // either is read. Each y is made absolute across cells of 720 m, so ends at y 700 in cell
        // 0 and y 80 in cell 1 would give 700 and 800, 100 m apart.
        float ys[2];
        int n = 0;
        Cel().Vertices().ForEach([&](WorldListItem* item) {
            const WorldCoordinate at = static_cast<TrackVertex*>(item)->GetPosition();
            lowest = at.z;
            if (n < 2)
                ys[n++] = float(at.cellY) * 720.0f + at.y;
        });
        ASSERT_EQ(n, 2);
        // The absolute difference, so the order in which the list yields the two vertices does not
        // matter.
        span = ys[1] > ys[0] ? ys[1] - ys[0] : ys[0] - ys[1];
        EXPECT_FLOAT_EQ(lowest, -7.5f);
        EXPECT_NEAR(span, 100.0f, 1e-3f);
        loadSave.ClearPreview();
        EXPECT_EQ(Cel().CountStretches(), 0u);
        EXPECT_EQ(Cel().CountVertices(), 0u) << "vertices without links go with the track";
    });
}

// A previewed bridge is built as it would be laid, with the tracks its spec
// carries at its height; clearing the preview takes them and their vertices.
TEST_F(MapPreviewTest, APreviewBridgeCarriesItsTracksAndClearingTakesThemToo)
{
    const SpecReference bridge = specs.Make("kind \"bridge\"\nheight 7.5\nlength 20\n");
    const KUID rail(7, 10, 0);
    // Inside this struct the name specs means its own map and hides the fixture's SpecMaker. An
    // unknown KUID returns false and leaves the caller's marks untouched.
    struct Marks : TrackSpecLookup
    {
        bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
        {
            const auto it = specs.find(kuid);
            if (it == specs.end())
                return false;
            marks = it->second;
            return true;
        }
        bool IsTrackCompatible(const KUID& a, const KUID& b) const override { return a == b; }
        std::map<KUID, TrackSpecMarks> specs;
    } marks;
    // The first use of operator[] creates the bridge's entry and the next line fills the same one.
    // The rail has no spec of its own; it is known only through this look-up.
    marks.specs[bridge->GetKUID()].bridge = true;
    marks.specs[bridge->GetKUID()].bridgeTracks = {{2.5f, rail, true}, {-2.5f, rail, false}};
    marks.specs[rail].isTrack = true;
    Run([&] {
        // Set before the build, which needs the look-up to learn which tracks the bridge carries.
        Cel().SetTrackSpecLookup(&marks);
        W2WorldStateLoadSave& loadSave = *world->GetLoadSave();
        ASSERT_TRUE(loadSave.BuildPreviewTrack(bridge, 100.0f));
        auto* built = dynamic_cast<TrackBridge*>(
            Cel().GetTrackStretch(uint32_t(loadSave.GetPreviewState(false)->trackStretch)));
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(built->GetTrackEntries().size(), 2u);
        // Three stretches are the bridge and its two tracks. Six vertices are two for each of
        // them, so the carried tracks share no ends with the bridge.
        EXPECT_EQ(Cel().CountStretches(), 3u);
        EXPECT_EQ(Cel().CountVertices(), 6u);
        const float deck = built->GetStartVertex()->GetPosition().z;
        for (const TrackBridge::TrackEntry& entry : built->GetTrackEntries()) {
            TrackStretch* carried = Cel().GetTrackStretch(uint32_t(entry.stretch));
            ASSERT_NE(carried, nullptr);
            EXPECT_EQ(carried->GetTrackKUID(), rail);
            EXPECT_EQ(carried->GetParentBridge(), built);
            EXPECT_NEAR(carried->GetLength(), 100.0f, 1e-2f);
            EXPECT_NEAR(carried->GetStartVertex()->GetPosition().z, deck, 1e-3f);
        }
        loadSave.ClearPreview();
        EXPECT_EQ(Cel().CountStretches(), 0u);
        EXPECT_EQ(Cel().CountVertices(), 0u) << "the carried tracks' vertices go with them";
        // The marks live on this test's stack while the world lasts until TearDown, so the cel
        // must let go of them here.
        Cel().SetTrackSpecLookup(nullptr);
    });
}

TEST_F(MapPreviewTest, AGroundTexturePreviewCoversTheGroundAndTheDefaultComesBack)
{
    const KUID kGrass{400, 77, 0};
    Run([&] {
        preview.EnsureDefaultRouteLayer(*world);
        EXPECT_GT(TrackWorldMembers::GetLayerTable(*world)->CountLayers(1), 0);
        Ground* g = GroundWorldMember::FindGround(*world);
        ASSERT_NE(g, nullptr);
        ASSERT_GT(g->CountSections(), 0);
        GSECTION* section = g->GetSectionByIndex(0);
        ASSERT_NE(section, nullptr);
        // The section is loaded before the painting, and the vertex is read back only after it.
        section->LoadNow();
        preview.SetAllGroundTexture(*world, kGrass);
        const WorldCoordinate centre = W2WorldStateLoadSave::PreviewCentre();
        GroundVertexAccessorRef v = g->GetVertexAccessorAt(centre);
        ASSERT_TRUE(v);
        // One texture at full weight in slot 0 means that nothing is blended over it. The layer
        // count may be 0 or 1, so the check sets only an upper limit.
        EXPECT_EQ(v->GetLayerTexture(0), kGrass);
        EXPECT_FLOAT_EQ(v->GetLayerWeight(0), 1.0f);
        EXPECT_LE(v->GetLayerCount(), 1);
        // A second call replaces the first texture in slot 0 instead of adding a layer beside it.
        preview.SetAllGroundTexture(*world, W2WorldStateLoadSave::kDefaultGroundTexture);
        EXPECT_EQ(g->GetVertexAccessorAt(centre)->GetLayerTexture(0), W2WorldStateLoadSave::kDefaultGroundTexture);
    });
}

} // namespace
