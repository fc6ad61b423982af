/*
 * Tests track circuit blocks: the stretch of line found by walking both ways from each detector
 * until a boundary object or the end of the track. Small helper objects stand on the track as
 * boundaries, levers and vehicles, and write what they are told into a log that the tests compare.
 * The first tests fix which positions a walk covers; later ones follow occupancy messages, the
 * enter and leave notices of a rebuild, and counted references handed out by a registry. The last
 * runs the same walk inside a world's own job. Declaration order matters throughout, because a
 * block still tells objects on the track when it is destroyed.
 */
#include "TrackTestSupport.h"

#include "graph/TrackCircuitBlock.h"
#include "graph/TrackCircuitBlockManager.h"
#include "graph/TrackWorldMembers.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

// Being a circuit boundary is what stops a walk; the object does nothing else.
class Boundary : public TrackObject
{
public:
    uint32_t GetTrackKindBits() const override { return kTrackObjectReported; }
    bool IsCircuitBoundary() const override { return true; }
};

// A vehicle's side of block membership: what it was told, in order.
class Member : public TrackObject
{
public:
    // The log is borrowed and shared between members, so it has to outlive them and any block that
    // can still tell them something.
    explicit Member(std::string tag, std::vector<std::string>* log) : m_tag(std::move(tag)), m_log(log) {}
    uint32_t GetTrackKindBits() const override { return kTrackObjectVehicle; }
    void SetCircuitBlockMembership(const std::string& block, bool inside) override
    {
        m_log->push_back(m_tag + (inside ? " enters " : " leaves ") + block);
    }

private:
    std::string m_tag;
    std::vector<std::string>* m_log;
};

// Objects of one range are told in address order: compare each phase as a
// set, and keep every leave ahead of every enter.
std::vector<std::string> Phased(const std::vector<std::string>& log)
{
    std::vector<std::string> leaves, enters;
    // Stays set from the first enter onwards, so a single leave behind it is caught. The one-line
    // result then matches no expected list and shows the offending line in the failure text. A
    // valid log of "far leaves N", "between leaves N", "between enters N" comes back with only the
    // two leaves swapped.
    bool entered = false;
    for (const std::string& line : log) {
        const bool enter = line.find(" enters ") != std::string::npos;
        if (!enter && entered)
            return {"leave after enter: " + line};
        entered |= enter;
        (enter ? enters : leaves).push_back(line);
    }
    std::sort(leaves.begin(), leaves.end());
    std::sort(enters.begin(), enters.end());
    leaves.insert(leaves.end(), enters.begin(), enters.end());
    return leaves;
}

// Stands at a junction as its lever. It is no circuit boundary, so a walk goes on past it.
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
    // The cell owns the vertices and stretches; s keeps only ids, and S() looks the stretch up
    // again each time.
    WorldCel cel;
    uint32_t s[3] = {0, 0, 0};
    Run3()
    {
        uint32_t v = cel.NewTrackVertex(At(0, 0));
        for (int i = 0; i < 3; ++i) {
            const uint32_t w = cel.NewTrackVertex(At(float(i + 1) * 100.0f, 0));
            s[i] = cel.Connect(v, w);
            // The end of one stretch becomes the start of the next, so all three run the same way
            // and facing 1 leads from s[0] through s[1] to s[2].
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
    // One detector gives two ranges, one each way: here from 50 back to 20 and from 50 on to 80.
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
    // A stretch counts as covered even when only part of it is: s[0] belongs to the block only
    // from the boundary at 40 to its end, which is why 60 is inside and 30 is not.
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
    // The trunk and the right branch both end at the junction, while the left branch starts there.
    // A walk leaving the junction therefore runs along the left branch with facing 1 and along the
    // right one against it.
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
    // Distances on this branch grow towards the junction. The walk comes in from the high end and
    // stops at 50, so 80 is covered and 20 lies behind the boundary.
    EXPECT_FALSE(block.ContainsPosition(Trackpos(&cel, right, 20.0f, 1)));
    EXPECT_FALSE(block.ContainsPosition(Trackpos(&cel, trunk, 5.0f, 1)));
}

TEST(TrackCircuitBlockTests, ChangedStateOnFirstEntryAndLastExitOnly)
{
    Run3 r;
    RecordingSink sink;
    TrackCircuitBlock block(&r.cel, "Occ", &sink);
    // Occupants are told apart by address. The values are equal on purpose of no consequence: two
    // separate variables are two trains.
    const int trainA = 0, trainB = 0;
    block.RemoveOccupant(&trainA); // not an occupant: nothing
    EXPECT_TRUE(sink.messages.empty());
    block.AddOccupant(&trainA);
    block.AddOccupant(&trainA);
    block.AddOccupant(&trainB);
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Occ:TrackCircuit/ChangedState"}));
    EXPECT_TRUE(block.IsOccupied());
    // Train A was added twice, yet one removal is enough; train B still holds the block, so no
    // message is sent. Removing B empties the block and sends the second one.
    block.RemoveOccupant(&trainA);
    EXPECT_EQ(sink.messages.size(), 1u);
    block.RemoveOccupant(&trainB);
    EXPECT_EQ(sink.messages.size(), 2u);
    EXPECT_FALSE(block.IsOccupied());
    // Removing from an empty block must not announce another change.
    block.RemoveOccupant(&trainB);
    EXPECT_EQ(sink.messages.size(), 2u);
}

TEST(TrackCircuitBlockTests, ARebuildTellsOnlyTheObjectsOfRangesThatChanged)
{
    Run3 r;
    std::vector<std::string> log;
    Boundary behind, ahead;
    r.S(1).Attach(&behind, 20.0f, 1);
    r.S(1).Attach(&ahead, 80.0f, 1);
    // With the detector at 50, near at 30 falls in the backward range and between at 70 in the
    // forward one. The objects beyond at 90 and far on the next stretch are outside until the
    // boundary at 80 goes.
    Member near("near", &log), between("between", &log), beyond("beyond", &log), far("far", &log);
    r.S(1).Attach(&near, 30.0f, 1);
    // Attached facing 0, yet still 70 m from the start vertex: the notices below place it in the
    // forward range, so facing does not change how the distance of an attached object is measured.
    r.S(1).Attach(&between, 70.0f, 0);
    r.S(1).Attach(&beyond, 90.0f, 1);
    r.S(2).Attach(&far, 50.0f, 1);
    Detector d(Trackpos(&r.cel, r.s[1], 50.0f, 1));
    {
        TrackCircuitBlock block(&r.cel, "N", nullptr);
        block.AddDetector(&d);
        // Only enters are expected from the first walk, so a plain sort is enough and the phases
        // need no check.
        std::sort(log.begin(), log.end());
        EXPECT_EQ(log, (std::vector<std::string>{"between enters N", "near enters N"}));
        EXPECT_EQ(r.S(1).GetCircuitBlocks(), (std::set<std::string>{"N"}));
        EXPECT_TRUE(r.S(0).GetCircuitBlocks().empty());

        // Nothing moved: nobody is told anything.
        log.clear();
        // The walk is done again, but a range that comes out the same as before sends no notices.
        block.Rebuild();
        EXPECT_TRUE(log.empty());

        // The boundary ahead goes: the forward range now runs to the track's
        // end, so its objects leave and enter again with the new range; the
        // backward range is untouched.
        r.S(1).Detach(&ahead);
        block.Rebuild();
        // The forward range grows from 50–80 to the end of the third stretch. It is replaced as a
        // whole, so between leaves and enters although it was covered all along, and near, in the
        // backward range, hears nothing.
        EXPECT_EQ(Phased(log), (std::vector<std::string>{"between leaves N", "between enters N", "beyond enters N", "far enters N"}));
        EXPECT_EQ(r.S(2).GetCircuitBlocks(), (std::set<std::string>{"N"}));

        // Put back: the stretch beyond loses the name again.
        log.clear();
        r.S(1).Attach(&ahead, 80.0f, 1);
        block.Rebuild();
        EXPECT_EQ(Phased(log), (std::vector<std::string>{"between leaves N", "beyond leaves N", "far leaves N", "between enters N"}));
        EXPECT_TRUE(r.S(2).GetCircuitBlocks().empty());
        // Emptied so that the log holds only what the block's destructor sends at the end of this
        // scope.
        log.clear();
    }
    // The block going tells its objects and clears its name from the track.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"between leaves N", "near leaves N"}));
    EXPECT_TRUE(r.S(1).GetCircuitBlocks().empty());
}

TEST(TrackCircuitBlockTests, CollectObjectsTakesOneRangeOfOneStretchAndFacing)
{
    Run3 r;
    std::vector<std::string> log;
    Member a("a", &log), b("b", &log), c("c", &log);
    r.S(0).Attach(&a, 10.0f, 1);
    r.S(0).Attach(&b, 50.0f, 0);
    r.S(0).Attach(&c, 90.0f, 1);
    // The block gets no detector: the collection depends only on the two positions passed in.
    TrackCircuitBlock block(&r.cel, "C", nullptr);
    const struct
    {
        // Both ends of a range are inclusive, which the object at 50 shows by turning up in 0–50
        // and in 50–100. The last three cases collect nothing: the facings differ, the stretches
        // differ, or the stretch id is not in the cell.
        Trackpos start, end;
        std::set<TrackObject*> objects;
    } cases[] = {
        {Trackpos(&r.cel, r.s[0], 0.0f, 1), Trackpos(&r.cel, r.s[0], 50.0f, 1), {&a, &b}},
        {Trackpos(&r.cel, r.s[0], 50.0f, 1), Trackpos(&r.cel, r.s[0], 100.0f, 1), {&b, &c}},
        // Backward: 5 m and 60 m from the end vertex are 95 m and 40 m from the start.
        {Trackpos(&r.cel, r.s[0], 5.0f, 0), Trackpos(&r.cel, r.s[0], 60.0f, 0), {&b, &c}},
        {Trackpos(&r.cel, r.s[0], 0.0f, 1), Trackpos(&r.cel, r.s[0], 100.0f, 0), {}},
        {Trackpos(&r.cel, r.s[0], 0.0f, 1), Trackpos(&r.cel, r.s[1], 100.0f, 1), {}},
        {Trackpos(&r.cel, 9999, 0.0f, 1), Trackpos(&r.cel, 9999, 100.0f, 1), {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A new set for each case, so that nothing collected earlier can hide a miss.
        std::set<TrackObject*> got;
        block.CollectObjectsInRange(cases[i].start, cases[i].end, got);
        EXPECT_EQ(got, cases[i].objects) << "case " << i;
    }
}

TEST(TrackCircuitBlockTests, TheRegistryHandsOutCountedBlocksThatLeaveWithTheirLastReference)
{
    Run3 r;
    RecordingSink sink;
    // Objects on the track outlive the blocks that tell them.
    Boundary b0, b2;
    TrackCircuitBlockManager registry(nullptr, &r.cel, &sink);
    // An empty name gives an empty reference and registers no block.
    EXPECT_FALSE(registry.GetOrCreateBlock(""));
    EXPECT_EQ(registry.CountBlocks(), 0u);

    // Declared ahead of the references, so the references are released first and no block is left
    // holding a detector that is gone.
    Detector d1(Trackpos(&r.cel, r.s[0], 50.0f, 1)), d2(Trackpos(&r.cel, r.s[2], 50.0f, 1));
    TrackCircuitBlockRef first = registry.GetOrCreateBlock("East");
    TrackCircuitBlockRef second = registry.GetOrCreateBlock("East");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    // Two references make a count of two: the registry's own entry is not counted, or the block
    // could never leave with its last reference.
    EXPECT_EQ(first->ReferenceCount(), 2u);
    EXPECT_EQ(registry.FindBlock("East"), first.Get());
    EXPECT_EQ(registry.FindBlock("West"), nullptr);
    first->AddDetector(&d1);
    EXPECT_EQ(r.S(0).GetCircuitBlocks(), (std::set<std::string>{"East"}));

    // Messages reach the sink the registry was made with.
    first->AddOccupant(&d1);
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"East:TrackCircuit/ChangedState"}));

    // A boundary placed later only counts once the registry rebuilds: by
    // name, or every block for an empty name.
    TrackCircuitBlockRef west = registry.GetOrCreateBlock("West");
    west->AddDetector(&d2);
    r.S(0).Attach(&b0, 70.0f, 1);
    r.S(2).Attach(&b2, 30.0f, 1);
    // An unknown name rebuilds nothing, so East still runs past the new boundary at 70 on the
    // first stretch and covers the middle one.
    registry.RebuildBlocks("Nowhere");
    EXPECT_TRUE(first->ContainsPosition(Trackpos(&r.cel, r.s[1], 50.0f, 1)));
    registry.RebuildBlocks("East");
    // East now stops at 70 on the first stretch. West has not been rebuilt and still reaches back
    // over the middle stretch, past its own new boundary at 30.
    EXPECT_FALSE(first->ContainsPosition(Trackpos(&r.cel, r.s[1], 50.0f, 1)));
    EXPECT_TRUE(west->ContainsPosition(Trackpos(&r.cel, r.s[1], 50.0f, 1)));
    registry.RebuildBlocks("");
    EXPECT_FALSE(west->ContainsPosition(Trackpos(&r.cel, r.s[1], 50.0f, 1)));
    EXPECT_TRUE(west->ContainsPosition(Trackpos(&r.cel, r.s[2], 80.0f, 1)));

    first.Reset();
    // The name stays registered while the second reference holds the block.
    EXPECT_EQ(registry.FindBlock("East"), second.Get());
    second.Reset();
    EXPECT_EQ(registry.FindBlock("East"), nullptr);
    EXPECT_TRUE(r.S(0).GetCircuitBlocks().empty());
    // Only West is left.
    EXPECT_EQ(registry.CountBlocks(), 1u);

    // A fresh block of the old name starts empty.
    TrackCircuitBlockRef again = registry.GetOrCreateBlock("East");
    EXPECT_EQ(again->CountRanges(), 0u);
    // The earlier East was occupied when it went; nothing of that carries over to a new block of
    // the same name.
    EXPECT_FALSE(again->IsOccupied());
}

TEST(TrackCircuitBlockTests, ABlockOutlivingItsRegistryStillGoesCleanly)
{
    Run3 r;
    Detector d(Trackpos(&r.cel, r.s[1], 50.0f, 1));
    // Declared outside the inner scope so that the block is still held when the registry is
    // destroyed.
    TrackCircuitBlockRef kept;
    {
        TrackCircuitBlockManager registry(nullptr, &r.cel, nullptr);
        kept = registry.GetOrCreateBlock("Late");
        kept->AddDetector(&d);
    }
    EXPECT_EQ(r.S(1).GetCircuitBlocks(), (std::set<std::string>{"Late"}));
    // The last release happens with no registry left to report to, and the block must still take
    // its name off the stretch.
    kept.Reset();
    EXPECT_TRUE(r.S(1).GetCircuitBlocks().empty());
}

TEST(TrackCircuitBlockTests, AWorldMakesItsRegistryAndCellAndTheBlocksWalkThatCell)
{
    TrackWorldMembers members(nullptr, nullptr);
    // Installed before the world is constructed, because the world's parts are expected to be made
    // through these services.
    W2WorldMemberServices::Install(&members);
    std::vector<std::string> failures;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("TrackCircuitWorld"));
        // The job holds its own share of the promise, so the promise exists for as long as the job
        // may still set it.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // The job collects failures as strings and the checks on them are made by the test itself,
        // after the job has signalled that it is done.
        ASSERT_TRUE(world.PostJob([&, done] {
            TrackCircuitBlockManager* registry = TrackWorldMembers::GetTrackCircuits(world);
            WorldCel* cel = TrackWorldMembers::GetWorldCel(world);
            // The pointers are tested for null first, so the links between registry, cell and
            // world are compared only when both parts exist.
            if (!registry || !cel || registry->GetCel() != cel || registry->GetWorld() != &world) {
                failures.push_back("parts not made or not linked");
            } else {
                const uint32_t a = cel->NewTrackVertex(At(0, 0)), b = cel->NewTrackVertex(At(100, 0));
                const uint32_t s = cel->Connect(a, b);
                Detector d(Trackpos(cel, s, 50.0f, 1));
                TrackCircuitBlockRef block = registry->GetOrCreateBlock("W");
                block->AddDetector(&d);
                if (!block->ContainsPosition(Trackpos(cel, s, 90.0f, 1)))
                    failures.push_back("block did not walk the world's cell");
                // The detector is a local of this branch, so it is taken out of the block before
                // both go.
                block->RemoveDetector(&d);
            }
            // Reached from both branches above, so a failed check still ends the wait.
            done->set_value();
        }));
        // A job that never runs fails the test after ten seconds rather than hanging it.
        ASSERT_EQ(finished.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    // Comes after the inner scope, so the world is already destroyed when the services are
    // withdrawn.
    W2WorldMemberServices::Install(nullptr);
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.front();
}

} // namespace
