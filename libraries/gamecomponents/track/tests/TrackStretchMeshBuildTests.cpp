/*
 * Checks how a stretch is divided into segments and how these are gathered into mesh pieces. A
 * build takes a stretch and a maker, asks the maker for its segment length, segments per piece and
 * tiling, and hands it one input per piece. The Maker here keeps those inputs so that the tests
 * can compare them. TakeMesh gives null until Build has run, and then passes the mesh to the
 * caller.
 */
#include "graph/TrackStretch.h"
#include "graph/TrackStretchMeshBuild.h"
#include "graph/WorldCel.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace stretchmeshtest {

// A spec that writes down every piece it is asked for.
struct Maker : TrackStretchMeshMaker
{
    float segment = 10.0f;
    int32_t perPiece = 4;
    bool tiles = false;
    std::vector<TrackStretchPieceInput> pieces;
    float GetSegmentLength() const override { return segment; }
    int32_t GetSegmentsPerPiece() const override { return perPiece; }
    bool TilesByDistance() const override { return tiles; }
    // Keeps a copy of the input for the checks and returns an empty part, which the build hangs
    // under the mesh as a child.
    std::unique_ptr<TrackStretchMeshPart> MakePiece(const TrackStretchPieceInput& input) override
    {
        pieces.push_back(input);
        return std::make_unique<TrackStretchMeshPart>();
    }
};

TEST(TrackStretchMeshBuild, SegmentsFillTheStretchAndGatherIntoPieces)
{
    struct Case
    {
        float length;
        float segment;
        int32_t perPiece;
        int32_t segments;
        float ratio;
        std::vector<int32_t> piecePoints; // points per piece
    };
    // 25 m would take 2.5 segments of 10 m and gets two of 12.5 m, ratio 1.25; 5 m still gets one,
    // at half length. At 60 m the six segments split into four and two, and the pieces share their
    // border point, hence 5 and 3 points.
    for (const Case& c : {Case{25.0f, 10.0f, 4, 2, 1.25f, {3}}, Case{5.0f, 10.0f, 4, 1, 0.5f, {2}},
                          Case{60.0f, 10.0f, 4, 6, 1.0f, {5, 3}}, Case{100.0f, 10.0f, 6, 10, 1.0f, {5, 5}}}) {
        WorldCel cel;
        const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0, 0)), cel.NewTrackVertex(At(c.length, 0, 0)));
        TrackStretch& stretch = *cel.GetTrackStretch(s);
        Maker maker;
        maker.segment = c.segment;
        maker.perPiece = c.perPiece;
        TrackStretchMeshBuild build(stretch, maker);
        EXPECT_EQ(build.GetSegmentCount(), c.segments) << c.length;
        EXPECT_NEAR(build.GetRatio(), c.ratio, 1e-5f) << c.length;
        EXPECT_NEAR(build.GetSegmentLength(), c.length / float(c.segments), 1e-4f);
        EXPECT_EQ(build.TakeMesh(), nullptr) << "not built yet";
        EXPECT_TRUE(build.Build());
        ASSERT_EQ(maker.pieces.size(), c.piecePoints.size()) << c.length;
        for (size_t i = 0; i < c.piecePoints.size(); ++i) {
            EXPECT_EQ(int32_t(maker.pieces[i].points.size()), c.piecePoints[i]) << c.length << " piece " << i;
            EXPECT_TRUE(maker.pieces[i].straight);
            EXPECT_NEAR(maker.pieces[i].ratio, c.ratio, 1e-5f);
        }
        // The last point is the stretch's end.
        EXPECT_NEAR(maker.pieces.back().points.back().x, c.length, 1e-3f);
        const std::unique_ptr<TrackStretchMeshPart> mesh = build.TakeMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetChildren().size(), c.piecePoints.size());
    }
}

TEST(TrackStretchMeshBuild, EndFlagsTellWhereAPieceLiesOnTheTrack)
{
    WorldCel cel;
    const uint32_t s = cel.Connect(cel.NewTrackVertex(At(0, 0, 0)), cel.NewTrackVertex(At(30, 0, 0)));
    Maker one;
    one.perPiece = 1;
    TrackStretchMeshBuild byOne(*cel.GetTrackStretch(s), one);
    byOne.Build();
    ASSERT_EQ(one.pieces.size(), 3u);
    // Each segment is a piece of its own here: the first has track only ahead of it, the middle
    // one on both sides, the last only behind.
    EXPECT_EQ(one.pieces[0].endFlags, TrackStretchPieceInput::kEndBeforeEnd);
    EXPECT_EQ(one.pieces[1].endFlags, TrackStretchPieceInput::kEndAfterStart | TrackStretchPieceInput::kEndBeforeEnd);
    EXPECT_EQ(one.pieces[2].endFlags, TrackStretchPieceInput::kEndAfterStart);
    Maker two;
    two.perPiece = 2;
    TrackStretchMeshBuild byTwo(*cel.GetTrackStretch(s), two);
    byTwo.Build();
    ASSERT_EQ(two.pieces.size(), 2u);
    // Piece 0 holds segments 0 and 1, so the flag is set although the piece begins at the
    // stretch's start.
    EXPECT_TRUE(two.pieces[0].endFlags & TrackStretchPieceInput::kEndAfterStart) << "its last segment is not the first";
    // A stretch that goes on at the end.
    const uint32_t next = cel.Connect(cel.GetTrackStretch(s)->GetEndVertexId(), cel.NewTrackVertex(At(60, 0, 0)));
    ASSERT_NE(next, kWorldNoId);
    Maker joined;
    joined.perPiece = 1;
    TrackStretchMeshBuild onward(*cel.GetTrackStretch(s), joined);
    onward.Build();
    // Built alone, the last piece had only kEndAfterStart; the joined stretch adds kEndBeforeEnd,
    // since the track no longer stops here.
    EXPECT_TRUE(joined.pieces.back().endFlags & TrackStretchPieceInput::kEndBeforeEnd);
}

TEST(TrackStretchMeshBuild, CurvesAreNotStraightAndTilingSpecsGetTheirDistances)
{
    WorldCel cel;
    const uint32_t a = cel.NewTrackVertex(At(0, 0, 0)), b = cel.NewTrackVertex(At(100, 0, 0)),
                   c = cel.NewTrackVertex(At(170, 70, 0));
    cel.Connect(a, b);
    const uint32_t bend = cel.Connect(b, c);
    Maker maker;
    maker.perPiece = 100;
    TrackStretchMeshBuild build(*cel.GetTrackStretch(bend), maker);
    build.Build();
    ASSERT_EQ(maker.pieces.size(), 1u);
    EXPECT_FALSE(maker.pieces[0].straight);

    Maker tiles;
    tiles.tiles = true;
    tiles.perPiece = 2;
    TrackStretchMeshBuild tiled(*cel.GetTrackStretch(bend), tiles);
    // Built over several calls, a segment at a time.
    int calls = 0;
    // Build(1) does one segment and returns true on the call that finishes, so the loop counts one
    // call fewer than there are segments.
    while (!tiled.Build(1))
        ++calls;
    EXPECT_EQ(calls + 1, tiled.GetSegmentCount());
    float running = 0.0f;
    for (const TrackStretchPieceInput& piece : tiles.pieces) {
        // The running distance is the sum of the lengths of the pieces before this one, 0 for the
        // first.
        EXPECT_NEAR(piece.runningDistance, running, 1e-3f);
        EXPECT_EQ(piece.tangents.size(), piece.points.size());
        running += piece.length;
    }
    EXPECT_NEAR(running, cel.GetTrackStretch(bend)->GetLength(), 1e-3f);
}

} // namespace stretchmeshtest
