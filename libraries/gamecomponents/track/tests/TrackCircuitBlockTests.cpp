#include "TrackTestSupport.h"

#include "graph/TrackCircuitBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Boundary : public TrackObject
{
public:
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }
    bool IsCircuitBoundary() const override { return true; }
};

class Lever : public TrackObject
{
public:
    uint32_t GetTrackKindBits() const override { return kTrackObjectPassOver | kTrackObjectJunction; }
};

class Detector : public TrackCircuitDetector
{
public:
    explicit Detector(Trackpos at) : m_at(at) {}
    Trackpos GetTrackpos() const override { return m_at; }

private:
    Trackpos m_at;
};

class RecordingSink : public TrackCircuitSink
{
public:
    std::vector<std::string> messages;
    void SendMessage(const TrackCircuitBlock& block, const char* major, const char* minor) override
    {
        messages.push_back(block.GetName() + ":" + major + "/" + minor);
    }
};

// A run of three 100 m stretches.
struct Run3
{
    WorldCel cel;
    uint32_t s[3] = {0, 0, 0};
    Run3()
    {
        uint32_t v = cel.NewTrackVertex(At(0, 0));
        for (int i = 0; i < 3; ++i) {
            const uint32_t w = cel.NewTrackVertex(At(float(i + 1) * 100.0f, 0));
            s[i] = cel.Connect(v, w);
            v = w;
        }
    }
    TrackStretch& S(int i) { return *cel.GetTrackStretch(s[i]); }
};

TEST(TrackCircuitBlockTests, BoundariesOnTheDetectorsStretch)
{
    Run3 r;
    Boundary behind, ahead;
    r.S(1).Attach(&behind, 20.0f, 1);
    r.S(1).Attach(&ahead, 80.0f, 1);
    Detector d(Trackpos(&r.cel, r.s[1], 50.0f, 1));
    TrackCircuitBlock block(&r.cel, "B1", nullptr);
    block.AddDetector(&d);
    EXPECT_EQ(block.CountRanges(), 2u);
    const struct
    {
        int stretch;
        float d;
        bool inside;
    } cases[] = {{1, 50, true}, {1, 25, true}, {1, 79, true}, {1, 10, false}, {1, 90, false}, {0, 50, false}, {2, 5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(block.ContainsPosition(Trackpos(&r.cel, r.s[c.stretch], c.d, 1)), c.inside) << c.stretch << " " << c.d;
    // Facing does not matter: the same place seen backwards.
    EXPECT_TRUE(block.ContainsPosition(Trackpos(&r.cel, r.s[1], 50.0f, 0)));
}

TEST(TrackCircuitBlockTests, BoundariesOnOtherStretchesAndCoverToATrackEnd)
{
    Run3 r;
    Boundary b0;
    r.S(0).Attach(&b0, 40.0f, 1);
    Detector d(Trackpos(&r.cel, r.s[1], 50.0f, 1));
    TrackCircuitBlock block(&r.cel, "B2", nullptr);
    block.AddDetector(&d);
    EXPECT_EQ(block.GetCoveredStretches(), (std::set<uint32_t>{r.s[0], r.s[1], r.s[2]}));
    EXPECT_TRUE(block.ContainsPosition(Trackpos(&r.cel, r.s[0], 60.0f, 1)));
    EXPECT_FALSE(block.ContainsPosition(Trackpos(&r.cel, r.s[0], 30.0f, 1)));
    // No boundary ahead: the block runs to the end of the track.
    EXPECT_TRUE(block.ContainsPosition(Trackpos(&r.cel, r.s[2], 99.0f, 1)));
}

TEST(TrackCircuitBlockTests, AWalkPastALeverSeedsIntoTheOtherTracks)
{
    WorldCel cel;
    const uint32_t w = cel.NewTrackVertex(At(-100, 0)), j = cel.NewTrackVertex(At(0, 0));
    const uint32_t trunk = cel.Connect(w, j);
    const uint32_t left = cel.Connect(j, cel.NewTrackVertex(At(100, 30)));
    // This branch ends at the junction: its seed must still face into it.
    const uint32_t right = cel.Connect(cel.NewTrackVertex(At(100, -30)), j);
    Lever lever;
    cel.GetTrackVertex(j)->SetJunctionObject(&lever);
    cel.GetTrackVertex(j)->SetSetting(0); // towards the left branch
    Boundary bl, br, bt;
    cel.GetTrackStretch(left)->Attach(&bl, 50.0f, 1);
    cel.GetTrackStretch(right)->Attach(&br, 50.0f, 1);
    cel.GetTrackStretch(trunk)->Attach(&bt, 10.0f, 1);
    Detector d(Trackpos(&cel, trunk, 50.0f, 1));
    TrackCircuitBlock block(&cel, "J", nullptr);
    block.AddDetector(&d);
    EXPECT_TRUE(block.ContainsPosition(Trackpos(&cel, left, 20.0f, 1)));
    // The branch set against the walk is covered from the junction to its boundary.
    EXPECT_TRUE(block.ContainsPosition(Trackpos(&cel, right, 80.0f, 1)));
    EXPECT_FALSE(block.ContainsPosition(Trackpos(&cel, right, 20.0f, 1)));
    EXPECT_FALSE(block.ContainsPosition(Trackpos(&cel, trunk, 5.0f, 1)));
}

TEST(TrackCircuitBlockTests, ChangedStateOnFirstEntryAndLastExitOnly)
{
    Run3 r;
    RecordingSink sink;
    TrackCircuitBlock block(&r.cel, "Occ", &sink);
    const int trainA = 0, trainB = 0;
    block.RemoveOccupant(&trainA); // not an occupant: nothing
    EXPECT_TRUE(sink.messages.empty());
    block.AddOccupant(&trainA);
    block.AddOccupant(&trainA);
    block.AddOccupant(&trainB);
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Occ:TrackCircuit/ChangedState"}));
    EXPECT_TRUE(block.IsOccupied());
    block.RemoveOccupant(&trainA);
    EXPECT_EQ(sink.messages.size(), 1u);
    block.RemoveOccupant(&trainB);
    EXPECT_EQ(sink.messages.size(), 2u);
    EXPECT_FALSE(block.IsOccupied());
    block.RemoveOccupant(&trainB);
    EXPECT_EQ(sink.messages.size(), 2u);
}

} // namespace
