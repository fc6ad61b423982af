/*
 * Checks on what track an asset is previewed and how that track is laid. W2PreviewPlan::For picks
 * the track asset, its length and the place of the previewed thing from the kind of asset, and
 * BuildPreviewTrack lays one stretch of a given length around the scene's centre and returns its
 * id. A bridge is laid lower by its height and, if the cell can look up its spec, gets its carried
 * tracks too.
 */
#include "graph/PreviewTrack.h"
#include "graph/TrackBridge.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "persistence/W2PreviewScene.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace previewtest {

TEST(AssetPreview, EachKindGetsItsTrackAndPlace)
{
    struct Case
    {
        W2PreviewKind kind;
        int32_t vehicles;
        bool bridge, alternative;
        bool hasTrack;
        float length, at;
        KUID track;
    };
    const KUID own{7, 8, 0};
    // Vehicles and trackside objects stand halfway along their track, as 200 on 400 m or 25 on 50
    // m, while a previewed track has its place at 0. Only the track kind uses the asset's own id;
    // the others lie on the default track or its alternative.
    for (const Case& c : {Case{W2PreviewKind::Consist, 4, false, false, true, 400.0f, 200.0f, W2PreviewPlan::kDefaultTrack},
                          Case{W2PreviewKind::Vehicle, 0, false, false, true, 200.0f, 100.0f, W2PreviewPlan::kDefaultTrack},
                          Case{W2PreviewKind::Vehicle, 0, false, true, true, 200.0f, 100.0f, W2PreviewPlan::kAlternativeTrack},
                          Case{W2PreviewKind::Trackside, 0, false, false, true, 50.0f, 25.0f, W2PreviewPlan::kDefaultTrack},
                          Case{W2PreviewKind::Track, 0, true, false, true, 100.0f, 0.0f, own},
                          Case{W2PreviewKind::Track, 0, false, false, true, 10.0f, 0.0f, own},
                          Case{W2PreviewKind::MapObject, 0, false, false, false, 0.0f, 0.0f, KUID()}}) {
        const W2PreviewPlan plan = W2PreviewPlan::For(c.kind, own, c.vehicles, c.bridge, c.alternative);
        EXPECT_EQ(plan.hasTrack, c.hasTrack) << int(c.kind);
        EXPECT_EQ(plan.trackLength, c.length) << int(c.kind);
        EXPECT_EQ(plan.placeAt, c.at) << int(c.kind);
        // A kind without track has length and place 0, and its track id is left unchecked.
        if (c.hasTrack) {
            EXPECT_EQ(plan.track, c.track) << int(c.kind);
        }
    }
}

TEST(AssetPreview, TheTrackIsCentredAndABridgeStandsItsHeightBelow)
{
    WorldCel cel;
    const uint32_t plain = BuildPreviewTrack(cel, KUID(7, 8, 0), false, 0.0f, 400.0f);
    ASSERT_NE(plain, kWorldNoId);
    TrackStretch& stretch = *cel.GetTrackStretch(plain);
    EXPECT_NEAR(stretch.GetLength(), 400.0f, 1e-2f);
    EXPECT_EQ(stretch.GetTrackKUID(), KUID(7, 8, 0));
    const WorldCoordinate start = stretch.GetStartVertex()->GetPosition();
    // The track runs along y with the centre in its middle: 400 m long, it starts 200 m before the
    // centre.
    EXPECT_NEAR(start.Difference(W2PreviewPlan::Centre()).y, -200.0f, 1e-3f);
    EXPECT_EQ(start.z, 0.0f);

    WorldCel other;
    const uint32_t bridge = BuildPreviewTrack(other, KUID(7, 9, 0), true, 12.0f, 100.0f);
    ASSERT_NE(bridge, kWorldNoId);
    EXPECT_NE(dynamic_cast<TrackBridge*>(other.GetTrackStretch(bridge)), nullptr);
    // A height of 12 puts the bridge's ends at z = -12, whereas the plain track stays at 0.
    EXPECT_EQ(other.GetTrackStretch(bridge)->GetEndVertex()->GetPosition().z, -12.0f);
}

// A previewed bridge is shown as it would be laid: with each track it
// carries, a stretch of the track's asset beside it at the bridge's height,
// running its way; a plain track carries nothing.
TEST(AssetPreview, ABridgePreviewLaysTheTracksItCarries)
{
    const KUID viaduct{7, 9, 0}, rail{7, 10, 0}, plain{7, 8, 0};
    struct Specs : TrackSpecLookup
    {
        // An unknown id returns false and leaves the caller's marks as they were.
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
    } specs;
    specs.specs[viaduct].bridge = true;
    // Each entry gives the offset across the bridge, the asset and whether the track runs the
    // bridge's way. The second one runs against it.
    specs.specs[viaduct].bridgeTracks = {{3.0f, rail, true}, {-3.0f, rail, false}};
    specs.specs[rail].isTrack = true;
    specs.specs[plain].isTrack = true;

    WorldCel cel;
    // Has to be set before the bridge is built, because the carried tracks come from the spec
    // found here.
    cel.SetTrackSpecLookup(&specs);
    const uint32_t id = BuildPreviewTrack(cel, viaduct, true, 12.0f, 100.0f);
    auto* bridge = dynamic_cast<TrackBridge*>(cel.GetTrackStretch(id));
    ASSERT_NE(bridge, nullptr);
    ASSERT_EQ(bridge->GetTrackEntries().size(), 2u);
    const WorldCoordinate centre = W2PreviewPlan::Centre();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TrackBridge::TrackEntry& entry = bridge->GetTrackEntries()[i];
        TrackStretch* carried = cel.GetTrackStretch(uint32_t(entry.stretch));
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->GetTrackKUID(), rail);
        EXPECT_EQ(carried->GetParentBridge(), bridge);
        EXPECT_NEAR(carried->GetLength(), 100.0f, 1e-2f);
        // The bridge runs north: its left (west) side is the positive offset.
        const WorldCoordinate::Vector start = carried->GetStartVertex()->GetPosition().Difference(centre);
        // Heading north, left is west, so an offset of +3 lands at x = -3 and one of -3 at x = +3.
        EXPECT_NEAR(start.x, i == 0 ? -3.0f : 3.0f, 1e-3f);
        EXPECT_NEAR(start.y, i == 0 ? -50.0f : 50.0f, 1e-3f) << "the second runs against the bridge";
        EXPECT_NEAR(start.z, -12.0f, 1e-3f);
    }
    cel.SetTrackSpecLookup(nullptr);

    WorldCel other;
    other.SetTrackSpecLookup(&specs);
    const uint32_t track = BuildPreviewTrack(other, plain, false, 0.0f, 10.0f);
    ASSERT_NE(track, kWorldNoId);
    // The lookup is set here too, yet only the stretch itself is made, as a plain track's spec
    // lists no carried tracks.
    EXPECT_EQ(other.CountStretches(), 1u);
    other.SetTrackSpecLookup(nullptr);
}

} // namespace previewtest
