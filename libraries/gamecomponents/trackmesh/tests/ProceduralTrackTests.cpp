/*
 * Draws the track at a turnout with a procedural track spec and checks that the first diverging
 * stretch carries the switch's own parts, while a plain stretch elsewhere has no blades or wing
 * rails. The spec is measured first, then its meshes are made stretch by stretch. The vertex gets
 * its junction geometry through a maker function held statically by TrackVertex, so the maker is
 * set before the first stretch is drawn and taken out at the end.
 */
#include "junction/JunctionGeometry.h"
#include "kinds/SpecKinds.h"
#include "specs/SplineSpec29.h"
#include "specs/TrackMeshSpecs.h"
#include "splinemesh/ProceduralTrackMeshNode.h"
#include "splinemesh/SplineSpec29Mesh.h"

#include "TrackMeshFixtures.h"

#include <gtest/gtest.h>

namespace {

// The callback answers for every stretch with the same test dimensions, so the junction does not
// depend on what was measured from the spec's meshes.
std::unique_ptr<TrackJunctionGeometryRecord> ProceduralTestMaker(TrackVertex& vertex, bool& unsuitable)
{
    return JunctionGeometry::CreateForVertex(vertex, unsuitable, [](const TrackStretch&, TrackDimensions& dims) {
        dims = JunctionTestDims();
        return true;
    });
}

} // namespace

TEST(ProceduralTrackTests, ATurnoutOfProceduralTrackDrawsItsSwitch)
{
    FixtureMeshes meshes;
    ASSERT_TRUE(EnsureTrackFixtureAssets());
    SpecReference spec = GetSplineSpecByKUID(KUID(400, 950, 0));
    auto* ballast = spec.As<SplineSpec29ProceduralTrack>();
    ASSERT_NE(ballast, nullptr);
    // Its parts are measured: sleepers, chairs, rails, blades and stretcher found.
    const TrackDimensions& dims = ballast->GetDimensions();
    // Stops here if measuring did not finish, since the part lengths below are compared with these
    // dimensions.
    ASSERT_EQ(dims.state, kJunctionDone);
    EXPECT_NEAR(dims.flangeway, 0.041f, 1e-5f);
    EXPECT_NEAR(dims.railWidth, 0.066f, 1e-6f);
    for (auto part : {SplineSpec29ProceduralTrack::kSleeper, SplineSpec29ProceduralTrack::kChairLeft,
                      SplineSpec29ProceduralTrack::kWingRailLeft, SplineSpec29ProceduralTrack::kCheckRailRight,
                      SplineSpec29ProceduralTrack::kBladeLeft, SplineSpec29ProceduralTrack::kBladeRight,
                      SplineSpec29ProceduralTrack::kStretcher})
        EXPECT_EQ(ballast->GetPart(part).state, 2) << int(part);
    EXPECT_NEAR(ballast->GetPart(SplineSpec29ProceduralTrack::kSleeper).length, dims.sleeperLength, 1e-4f);
    EXPECT_NEAR(ballast->GetPart(SplineSpec29ProceduralTrack::kBladeLeft).length, 6.0f, 1e-4f);

    {
        Turnout t;
        TrackVertex::SetJunctionGeometryMaker(ProceduralTestMaker);
        std::unique_ptr<TrackMeshNode> drawn = ballast->CreateStretchMeshes(*t.diverging, 0.0f, 1.0f);
        auto* node = dynamic_cast<ProceduralTrackMeshNode*>(drawn.get());
        ASSERT_NE(node, nullptr);
        auto* j = dynamic_cast<JunctionGeometry*>(t.V().GetJunctionGeometry());
        ASSERT_NE(j, nullptr);
        // The first leg's first stretch carries the switch's blades and its
        // wing and check rails, and the chairs of the long sleepers on it.
        EXPECT_EQ(node->GetBladeSets().size(), 1u);
        EXPECT_EQ(node->GetWingRails().size(), 1u);
        EXPECT_EQ(node->GetCheckRails().size(), 1u);
        EXPECT_FALSE(node->GetRequests().empty());
        // A wing rail is kept as the id of a stitched mesh, so positions under that id show it was
        // really laid.
        for (uint64_t id : node->GetWingRails())
            EXPECT_FALSE(t.w.stitched.PositionsOf(id).empty());
        // Custom sleeper runs are spline meshes of the sleepers part drawn
        // over the runs' reference lines.
        int runs = 0, sleepers = 0;
        for (const auto& child : node->Children())
            if (auto* m = dynamic_cast<SplineSpec29Mesh*>(child.get())) {
                // The chunk test comes first so that a custom run is not also counted as ordinary
                // sleepers.
                if (m->GetParams().sleeperChunk)
                    ++runs;
                else if (m->GetParams().kind == TrackPartKind::Sleepers)
                    ++sleepers;
            }
        EXPECT_GT(runs, 0);
        EXPECT_GT(sleepers, 0) << "ordinary sleepers beyond the runs";
        // A plain stretch far from the switch: parts only.
        const uint32_t a = t.w.Vertex(200, 0), b = t.w.Vertex(260, 0);
        // Both ends are new vertices joined to nothing else, so no switch touches this stretch.
        TrackStretch& plain = t.w.Connect(a, b);
        std::unique_ptr<TrackMeshNode> other = ballast->CreateStretchMeshes(plain, 0.0f, 1.0f);
        auto* plainNode = dynamic_cast<ProceduralTrackMeshNode*>(other.get());
        ASSERT_NE(plainNode, nullptr);
        EXPECT_TRUE(plainNode->GetBladeSets().empty());
        EXPECT_TRUE(plainNode->GetWingRails().empty());
        EXPECT_FALSE(plainNode->Children().empty());
        // Both nodes go while the turnout's world still exists. The maker is static, so leaving it
        // set would carry it into later tests.
        other.reset();
        drawn.reset();
        TrackVertex::SetJunctionGeometryMaker(nullptr);
    }
}
