#include "graph/PreviewTrack.h"
#include "graph/TrackBridge.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "persistence/W2PreviewScene.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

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
    EXPECT_NEAR(start.Difference(W2PreviewPlan::Centre()).y, -200.0f, 1e-3f);
    EXPECT_EQ(start.z, 0.0f);

    WorldCel other;
    const uint32_t bridge = BuildPreviewTrack(other, KUID(7, 9, 0), true, 12.0f, 100.0f);
    ASSERT_NE(bridge, kWorldNoId);
    EXPECT_NE(dynamic_cast<TrackBridge*>(other.GetTrackStretch(bridge)), nullptr);
    EXPECT_EQ(other.GetTrackStretch(bridge)->GetEndVertex()->GetPosition().z, -12.0f);
}

} // namespace previewtest
