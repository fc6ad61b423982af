// The merge dialog's services over two real worlds holding the sample route
// (ground, layers, track and objects loaded by the worlds' own files): the
// worlds' ground cells and layer tables, and the order check that finds an
// object on the track ending below its stretch.

#include "merge/WorldMergeRouteServices.h"

#include "MapObjectFiles.h"
#include "MapObjectItemServices.h"
#include "MapObjectStub.h"
#include "Objects.h"
#include "SampleRouteDatabase.h"
#include "graph/LayerTable.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretch.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "graph/WorldCel.h"
#include "ground/GroundWorldFiles.h"
#include "ground/GroundWorldMember.h"
#include "objects/MapKindItemServices.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldState.h"

#include "PostedJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace worldmergeroutetests
{

// The ground part of a world; every other part goes to the track's members.
struct GroundMembers : W2WorldMemberServices
{
    // The caller receives a newly allocated member, or null for any kind other than ground.
    W2WorldMember* CreateMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
    void OnOwnMember(W2WorldMemberKind, bool, W2WorldState&) override {}
};

// Records the calls as strings in one vector, so a single comparison checks which calls came, with
// what arguments and in what order.
struct Host : MergeRouteHost
{
    std::vector<std::string> seen;
    // The confirm callback is dropped, so a warning is recorded but never answered.
    void ShowWarning(const std::string& text, const std::string& id, MergeRouteServices::Confirm) override
    {
        seen.push_back(text + " " + id);
    }
    void CopyGround(int16_t x, int16_t y) override { seen.push_back("ground " + std::to_string(x) + "," + std::to_string(y)); }
    void OnMerged() override { seen.push_back("merged"); }
    // Wraps the key in angle brackets, so a text that went through localisation can be told from a
    // raw one: "key" becomes "<key>". It is not recorded in seen.
    std::string Localise(const std::string& key) const override { return "<" + key + ">"; }
    void CloseWindow() override { seen.push_back("close"); }
};

// A map object standing on the track.
struct OnTrack : MapObjectStub, TrackObject
{
    // Built without a world; the test ties it to a stretch by hand.
    OnTrack() : MapObjectStub(nullptr, KUID(400, 77, 0)) {}
    uint32_t GetTrackKindBits() const override { return 1; }
};

// The world is made by its member initialiser, so it exists before the constructor body posts the
// first job to it. As objects is declared later, it could never outlive the world.
struct World
{
    std::unique_ptr<W2WorldState> world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("merge"));
    std::unique_ptr<Objects> objects;
    bool loaded = false;
    // The objects list comes first, then the route, in one job. The result of the load is only
    // kept in loaded, for the test to assert.
    World()
    {
        Run([&] {
            objects = std::make_unique<Objects>(world.get());
            loaded = world->GetLoadSave()->LoadRoute(
                W2AssetServices::Get().GetSpec(editortest::kSampleRoute, &SpecTypeTestFor<MapSpec>));
        });
    }
    // Clearing the route needs the objects list still there, so the list is dropped second, inside
    // the same job.
    ~World()
    {
        Run([&] {
            world->GetLoadSave()->ClearRoute(true);
            objects.reset();
        });
    }
    // A void function, as ASSERT_TRUE requires. A failed job returns from here only, and the test
    // body goes on.
    template <typename F>
    void Run(F&& body)
    {
        ASSERT_TRUE(vosktest::RunPostedJob(*world, body));
    }
};

class WorldMergeRouteServicesTest : public ::testing::Test
{
protected:
    // The order of the installs is free as far as the tests go, but all must be done before a
    // World is constructed, because that is when the route loads.
    void SetUp() override
    {
        ASSERT_TRUE(editortest::SampleInstalled());
        WorldLinkItemFactories();
        WorldItemKindServices::Install(&items);
        m_membersBefore = W2WorldMemberServices::Get();
        W2WorldMemberServices::Install(&members);
        W2TrackFiles::Install(&track);
        W2GroundFiles::Install(&ground);
        W2ObjectFiles::Install(&objectFiles);
    }
    // Runs after the test's worlds are gone and before the fixture's members are destroyed, so no
    // installed pointer is left aimed at a dead service.
    void TearDown() override
    {
        W2ObjectFiles::Install(nullptr);
        W2GroundFiles::Install(nullptr);
        W2TrackFiles::Install(nullptr);
        // The services in place before, not none: a later suite's set-up made once relies on them.
        W2WorldMemberServices::Install(m_membersBefore);
        WorldItemKindServices::Install(nullptr);
    }
    W2WorldMemberServices* m_membersBefore = nullptr;
    TrackItemServices trackItems;
    MapKindItemServices kindItems{&trackItems};
    MapObjectItemServices items{&kindItems};
    GroundMembers groundMembers;
    // Takes the address of groundMembers, which is therefore declared above it and destroyed after
    // it.
    TrackWorldMembers members{&groundMembers, nullptr};
    TrackWorldFiles track;
    GroundWorldFiles ground;
    MapObjectFiles objectFiles;
    // A services object takes this host, so the host has to outlive it. The framework builds a new
    // fixture for each test, so seen starts out empty.
    Host host;
};

TEST_F(WorldMergeRouteServicesTest, SectionsAndLayersAreTheWorldsOwn)
{
    // Each world is read on its own thread: a services object per world,
    // the world on both sides.
    World d, m;
    ASSERT_TRUE(d.loaded && m.loaded);
    // Declared outside the jobs to carry each world's sections from one thread to the other, where
    // they are compared.
    std::vector<MergeRouteServices::Cell> mine, theirs;
    m.Run([&] {
        WorldMergeRouteServices services(*m.world, *m.world, host);
        theirs = services.GetSourceSections();
        EXPECT_EQ(services.GetDestinationSections(), theirs);
        // Compares addresses: the services must hand out the world's own table, not a copy of it.
        EXPECT_EQ(&services.GetSourceLayers(), TrackWorldMembers::GetLayerTable(*m.world));
        // The list size is the id limit, so it also covers ids that have no stretch.
        EXPECT_EQ(services.GetSourceItems().GetListSize(MergeWorldItems::kStretches),
                  TrackWorldMembers::GetWorldCel(*m.world)->GetTrackStretchIdLimit());
    });
    d.Run([&] {
        WorldMergeRouteServices services(*d.world, *d.world, host);
        mine = services.GetDestinationSections();
        ASSERT_FALSE(mine.empty()) << "the sample route's ground has sections";
        // Sorted on both sides, so the comparison does not depend on the order in which two
        // separate loads list their sections.
        std::sort(mine.begin(), mine.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(&services.GetDestinationLayers(), TrackWorldMembers::GetLayerTable(*d.world));
        // These two calls must reach the host unchanged and in this order; the check after the job
        // reads them from seen.
        services.CopyGround(2, -1);
        services.OnMerged();
    });
    EXPECT_EQ(host.seen, (std::vector<std::string>{"ground 2,-1", "merged"}));
}

TEST_F(WorldMergeRouteServicesTest, TheMapsTrackIsEveryStretchWithACurveFromItsReferenceCell)
{
    World m;
    ASSERT_TRUE(m.loaded);
    m.Run([&] {
        WorldMergeRouteServices services(*m.world, *m.world, host);
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*m.world);
        ASSERT_NE(cel, nullptr);
        // The expected stretches, in rising id order and without those of zero length. The loop
        // below pairs them with the services' track by index, so GetTrack must use the same filter
        // and order.
        std::vector<TrackStretch*> stretches;
        for (uint32_t id = 0; id < cel->GetTrackStretchIdLimit(); ++id)
            if (TrackStretch* stretch = cel->GetTrackStretch(id); stretch && stretch->GetLength() > 0.0f)
                stretches.push_back(stretch);
        ASSERT_FALSE(stretches.empty()) << "the sample route has track";
        const std::vector<MiniMapStretch> track = services.GetTrack(true);
        // Has to be an ASSERT, since the loop uses one index for both vectors.
        ASSERT_EQ(track.size(), stretches.size());
        EXPECT_EQ(services.GetTrack(false).size(), stretches.size());
        for (size_t i = 0; i < track.size(); ++i) {
            SCOPED_TRACE(i);
            const WorldCoordinate::CellPair cell = stretches[i]->GetReferenceCell();
            EXPECT_EQ(track[i].cellX, cell.x);
            EXPECT_EQ(track[i].cellY, cell.y);
            // The curve's middle, in the map's frame, is the stretch's own middle.
            WorldCoordinate middle = stretches[i]->PointAtDistanceFromStart(stretches[i]->GetLength() * 0.5f);
            middle.NormaliseIfNeeded();
            // A cell is 720 units wide, so cell 2 with a local x of 30 lies at 2 * 720 + 30 =
            // 1470. The box is checked against this absolute position with a tolerance of one
            // unit.
            const double mx = double(middle.cellX) * 720.0 + middle.x, my = double(middle.cellY) * 720.0 + middle.y;
            MiniMapBox box = track[i].bounds;
            EXPECT_LE(box.x0, mx + 1.0);
            EXPECT_GE(box.x1, mx - 1.0);
            EXPECT_LE(box.y0, my + 1.0);
            EXPECT_GE(box.y1, my - 1.0);
        }
    });
}

TEST_F(WorldMergeRouteServicesTest, AnObjectOnTheTrackEndingBelowItsStretchIsFoundInEitherWorld)
{
    World m;
    ASSERT_TRUE(m.loaded);
    m.Run([&] {
        // The merge world alone: only the source's ids are planned.
        WorldMergeRouteServices services(*m.world, *m.world, host);
        WorldCel& cel = *TrackWorldMembers::GetWorldCel(*m.world);
        TrackStretch* stretch = nullptr;
        // Stops at the first id that has a stretch; any stretch will do.
        for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit() && !stretch; ++id)
            stretch = cel.GetTrackStretch(id);
        ASSERT_NE(stretch, nullptr);
        // The stretch is on layer 1 and the object on layer 0, so that source[1] and source[0] set
        // their new layers independently.
        stretch->SetLayer(1);
        OnTrack object;
        object.SetLayer(0, 0);
        stretch->Attach(&object, 5.0f, 1);

        MergeLayerPlan::NewIds ids;
        // An entry of -1 means the layer gets no new place. The destination's entries keep it
        // throughout, so whatever is found comes from the source's.
        ids.destination.fill(-1);
        ids.source.fill(-1);
        struct Case
        {
            int16_t objectTo, stretchTo;
            int32_t found;
        };
        // In the first case the object goes to 0 and the stretch to 1. As 0 is below 1, the
        // stretch's old layer is reported as 1 + 64 = 65. In the others nothing is out of order
        // and the answer is -1.
        const Case cases[] = {
            {0, 1, 65}, // the object ends below: the stretch's merge id (its layer + 64)
            {1, 1, -1}, // same layer
            {2, 1, -1}, // above
            {-1, 1, -1}, // the object's layer is deleted
        };
        for (const Case& c : cases)
        {
            ids.source[0] = c.objectTo;
            ids.source[1] = c.stretchTo;
            EXPECT_EQ(services.CheckObjectOrder(ids), c.found) << c.objectTo << " " << c.stretchTo;
            // The track check has to agree with the object check, answering true just where that
            // one returns an id.
            EXPECT_EQ(services.CheckTrackOrder(ids), c.found >= 0) << c.objectTo << " " << c.stretchTo;
        }
        // The object is a local of this job while the stretch lives on in the world, so it must be
        // detached before it goes out of scope. The loop above uses EXPECT, which does not return
        // early, so this line is still reached after a failed check.
        stretch->Detach(&object);
    });
}

} // namespace worldmergeroutetests
