/*
 * Checks that track inside a box can be written to a stream and pasted into another box, turned by
 * quarter turns. SaveTrackRegion writes the vertices and stretches as 32-bit words and returns the
 * byte count. The stream must then be rewound before LoadTrackRegion reads it into a second
 * WorldCel. Results are judged by counts and by vertex positions, because the ids in the target
 * need not match those in the source.
 */
#include "coordinates/WorldBox.h"
#include "graph/TrackRegionCopy.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "TrackTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace regioncopytest {

// The box reaches from -100 to 100 in height, so that x and y alone decide whether the test
// vertices are inside.
WorldBox Box(float x0, float y0, float x1, float y1)
{
    WorldCoordinate a = At(x0, y0, -100.0f), b = At(x1, y1, 100.0f);
    WorldBox box;
    box.InitSpanning(a, b);
    return box;
}

// Copies whole words from the start of the buffer, wherever the stream position stands, so it can
// be used straight after a save without a Seek. A tail shorter than four bytes is dropped.
std::vector<uint32_t> Words(CXStreamDynamicBuffer& stream)
{
    std::vector<uint32_t> words(stream.GetSize() / 4);
    std::memcpy(words.data(), stream.GetData(), words.size() * 4);
    return words;
}

TEST(TrackRegionCopy, ABoxWithoutTrackWritesThreeZeroCounts)
{
    WorldCel cel;
    // Both ends lie outside the 0 to 100 box, so what is left is three counts of four bytes, 12 in
    // all.
    cel.Connect(cel.NewTrackVertex(At(500, 500)), cel.NewTrackVertex(At(600, 500)));
    CXStreamDynamicBuffer stream;
    EXPECT_EQ(SaveTrackRegion(cel, Box(0, 0, 100, 100), stream), 12u);
    EXPECT_EQ(Words(stream), (std::vector<uint32_t>{0, 0, 0}));
}

TEST(TrackRegionCopy, APasteTurnedTwiceMapsPositionsAcrossTheBox)
{
    WorldCel source;
    const uint32_t a = source.NewTrackVertex(At(110, 230, 4));
    const uint32_t b = source.NewTrackVertex(At(150, 250, 4));
    const uint32_t outside = source.NewTrackVertex(At(400, 400));
    source.Connect(a, b);
    source.Connect(b, outside); // one end outside: not copied
    CXStreamDynamicBuffer stream;
    const uint32_t bytes = SaveTrackRegion(source, Box(100, 200, 200, 300), stream);
    EXPECT_EQ(bytes, uint32_t(stream.GetSize()));
    const std::vector<uint32_t> words = Words(stream);
    EXPECT_EQ(words[0], 2u) << "the two vertices inside";
    // The vertex count is word 0 and each vertex takes five words, so with two vertices the
    // stretch count is word 1 + 2 * 5 = 11.
    EXPECT_EQ(words[1 + 2 * 5], 1u) << "one stretch";

    WorldCel target;
    // Track already in the target box with one end inside goes.
    const uint32_t old = target.Connect(target.NewTrackVertex(At(1010, 1010)), target.NewTrackVertex(At(1500, 1500)));
    // Saving left the position at the end of the stream; without this the load would find nothing
    // to read.
    stream.Seek(0, 0);
    LoadTrackRegion(target, Box(1000, 1000, 1100, 1100), stream, 2, 0, nullptr);
    (void)old;
    ASSERT_EQ(target.CountStretches(), 1u);
    // The old vertex at (1500, 1500) is outside the box, but it goes too once its only stretch is
    // removed.
    EXPECT_EQ(target.CountVertices(), 2u) << "orphans go";
    std::vector<WorldCoordinate> at;
    // Removed vertices can leave gaps in the ids, so every id below the limit is tried and null
    // ones are skipped.
    for (uint32_t id = 0; id < target.GetTrackVertexIdLimit(); ++id)
        if (TrackVertex* v = target.GetTrackVertex(id))
            at.push_back(v->GetPosition());
    ASSERT_EQ(at.size(), 2u);
    // (10, 30) in a 100 x 100 box becomes (90, 70); (50, 50) stays.
    const WorldCoordinate corner = At(1000, 1000);
    // Two flags are used because the order of the pasted vertices is not relied on.
    bool sawTurned = false, sawMiddle = false;
    for (const WorldCoordinate& p : at) {
        const WorldCoordinate::Vector d = p.Difference(corner);
        if (std::abs(d.x - 90.0f) < 1e-3f && std::abs(d.y - 70.0f) < 1e-3f)
            sawTurned = true;
        if (std::abs(d.x - 50.0f) < 1e-3f && std::abs(d.y - 50.0f) < 1e-3f)
            sawMiddle = true;
        EXPECT_NEAR(p.z, 4.0f, 1e-4f);
    }
    EXPECT_TRUE(sawTurned);
    EXPECT_TRUE(sawMiddle);
}

TEST(TrackRegionCopy, QuarterTurnsAndADamagedBlock)
{
    struct Case
    {
        int32_t turns;
        float x, y;
    };
    // One turn takes (x, y) to (y, 100 - x), so (10, 30) becomes (30, 90). Three turns give (100 -
    // y, x), which is (70, 10). The second vertex, at y = 35, never lands on the expected point,
    // so it cannot pass for the first.
    for (const Case& c : {Case{0, 10, 30}, Case{1, 30, 90}, Case{3, 70, 10}}) {
        WorldCel source;
        source.Connect(source.NewTrackVertex(At(10, 30)), source.NewTrackVertex(At(10, 35)));
        CXStreamDynamicBuffer stream;
        SaveTrackRegion(source, Box(0, 0, 100, 100), stream);
        stream.Seek(0, 0);
        WorldCel target;
        LoadTrackRegion(target, Box(0, 0, 100, 100), stream, c.turns, 0, nullptr);
        bool found = false;
        for (uint32_t id = 0; id < target.GetTrackVertexIdLimit(); ++id)
            if (TrackVertex* v = target.GetTrackVertex(id))
                found = found || (std::abs(v->GetPosition().x - c.x) < 1e-3f && std::abs(v->GetPosition().y - c.y) < 1e-3f);
        EXPECT_TRUE(found) << c.turns;
        EXPECT_EQ(target.CountStretches(), 1u);
    }
    // Counts far beyond the bytes there: nothing is made, nothing breaks.
    CXStreamDynamicBuffer damaged;
    // The first word claims 4294967295 vertices, but only 12 bytes follow, less than the 20 that
    // one vertex takes.
    const uint32_t words[] = {0xFFFFFFFFu, 7, 0, 0};
    damaged.Write(words, sizeof words);
    damaged.Seek(0, 0);
    WorldCel target;
    LoadTrackRegion(target, Box(0, 0, 100, 100), damaged, 0, 0, nullptr);
    EXPECT_EQ(target.CountStretches(), 0u);
}

} // namespace regioncopytest
