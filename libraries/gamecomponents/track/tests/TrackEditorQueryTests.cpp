/*
 * Checks which stretches are touched when one track kind replaces another and when default or
 * uninstalled track is deleted. Each test fills a spec table, hands the world a pointer to it,
 * lays stretches of chosen kinds and compares the number a TrackEditorQueries call returns with
 * what is left in the world. The table is declared before the world in each test, so it outlives
 * the world that points to it.
 */
#include "graph/GroundVertexRect.h"
#include "graph/LayerTable.h"
#include "graph/TrackBridge.h"
#include "graph/TrackBridgeEdits.h"
#include "graph/TrackEditorQueries.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace editorquerytest {

const KUID kOld(88, 100, 0), kNew(88, 101, 0), kRoad(88, 200, 0), kBridgeSpec(88, 300, 0), kBuiltIn(-1, 5, 127);
// kMissing is never entered in the table, so looking it up fails; kBridgeOfMissing is entered and
// names kMissing as the track it carries.
const KUID kMissing(99, 98, 0), kBridgeOfMissing(88, 301, 0);

struct Specs : TrackSpecLookup
{
    std::map<KUID, TrackSpecMarks> specs;
    Specs()
    {
        TrackSpecMarks rail;
        rail.isTrack = true;
        specs[kOld] = rail;
        specs[kNew] = rail;
        specs[kBuiltIn] = rail;
        TrackSpecMarks road;
        road.isRoad = true;
        specs[kRoad] = road;
        TrackSpecMarks bridge;
        bridge.bridge = true;
        specs[kBridgeSpec] = bridge;
        TrackSpecMarks missingTrack;
        missingTrack.bridge = true;
        missingTrack.bridgeTracks = {{3.0f, kMissing}};
        specs[kBridgeOfMissing] = missingTrack;
    }
    // An unknown kind returns false and leaves marks as they were; for these tests that is what
    // "not installed" means.
    bool FindTrackSpec(const KUID& kuid, TrackSpecMarks& marks) const override
    {
        const auto it = specs.find(kuid);
        if (it == specs.end())
            return false;
        marks = it->second;
        return true;
    }
    // Every pair is compatible, so a stretch that is left alone is left for some other reason.
    bool IsTrackCompatible(const KUID&, const KUID&) const override { return true; }
};

// Each call makes two vertices of its own, so no two stretches share an end and deleting one
// leaves exactly two vertices bare.
uint32_t Laid(WorldCel& cel, float y, const KUID& kuid)
{
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, y)), cel.NewTrackVertex(At(100, y)));
    cel.GetTrackStretch(s)->SetTrackAsset(kuid);
    return s;
}

TEST(TrackEditorQueries, ReplacingATrackKindTouchesOnlyTheStretchesThatQualify)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    const uint32_t a = Laid(cel, 0, kOld), road = Laid(cel, 50, kRoad), far = Laid(cel, 2000, kOld);
    const std::set<KUID> replace{kOld, kRoad};
    // A structure spec replaces nothing.
    EXPECT_EQ(TrackEditorQueries::ReplaceTrackSpec(cel, kBridgeSpec, nullptr, nullptr, replace, nullptr), 0u);
    // Within the rectangle of the first stretch only; the road's "istrack" differs.
    const GroundVertexRect rect = GroundVertexRect::Of(-1, 10, -1, 4);
    EXPECT_EQ(TrackEditorQueries::ReplaceTrackSpec(cel, kNew, nullptr, &rect, replace, nullptr), 1u);
    EXPECT_EQ(cel.GetTrackStretch(a)->GetTrackKUID(), kNew);
    EXPECT_EQ(cel.GetTrackStretch(road)->GetTrackKUID(), kRoad);
    EXPECT_EQ(cel.GetTrackStretch(far)->GetTrackKUID(), kOld);
    // Without a rectangle the far stretch is reached too. The count is still 1: the first stretch
    // is already kNew, which is not in the set, and the road is refused as before.
    EXPECT_EQ(TrackEditorQueries::ReplaceTrackSpec(cel, kNew, nullptr, nullptr, replace, nullptr), 1u);
    EXPECT_EQ(cel.GetTrackStretch(far)->GetTrackKUID(), kNew);
}

TEST(TrackEditorQueries, DefaultAndMissingTrackGoesWithTheVerticesItLeavesBare)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    Laid(cel, 0, kOld);
    Laid(cel, 50, kBuiltIn);
    Laid(cel, 100, KUID(99, 99, 0)); // not installed
    // kBuiltIn is in the table and goes because it is passed as the default; the other goes
    // because its lookup fails. Six vertices less two for each leaves two.
    EXPECT_EQ(TrackEditorQueries::DeleteDefaultTrack(cel, kBuiltIn), 2u);
    EXPECT_EQ(cel.CountStretches(), 1u);
    EXPECT_EQ(cel.CountVertices(), 2u);
}

TEST(TrackEditorQueries, ABridgeGoesWithTheMissingTrackItCarries)
{
    Specs specs;
    WorldCel cel;
    cel.SetTrackSpecLookup(&specs);
    // Installed track away from the bridge: the one stretch and two vertices counted at the end
    // are these.
    Laid(cel, 500, kOld);
    const uint32_t a = cel.NewTrackVertex(At(0, 0)), b = cel.NewTrackVertex(At(100, 0));
    const uint32_t id = cel.NewTrackBridge(0);
    cel.GetTrackVertex(a)->AddLink(int32_t(id));
    cel.GetTrackVertex(b)->AddLink(int32_t(id));
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    bridge->SetTrackAsset(kBridgeOfMissing);
    ASSERT_TRUE(TrackBridgeEdits::CreateTrackEntries(*bridge, 0, nullptr));
    // The single bridgeTracks entry became a stretch of its own: plain track, bridge and carried
    // track make three.
    ASSERT_EQ(cel.CountStretches(), 3u);
    EXPECT_EQ(TrackEditorQueries::DeleteDefaultTrack(cel, kBuiltIn), 1u) << "the bridge, its track with it";
    EXPECT_EQ(cel.CountStretches(), 1u);
    EXPECT_EQ(cel.GetTrackStretch(id), nullptr);
    EXPECT_EQ(cel.CountVertices(), 2u);
}

} // namespace editorquerytest
