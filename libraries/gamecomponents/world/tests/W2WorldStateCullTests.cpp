/*
 * Checks the lists a cull keeps of objects to update: their order, who may be in them, and what
 * happens when members leave in the middle of a pass. Lod and Timed write their names into a
 * shared Log when called, so the order of a pass can be compared as a list of names. A LOD pass
 * starts from a cursor kept between calls and may stop early when its time is spent. Objects
 * unlink themselves when destroyed, and a cull lets go of its objects when it goes first.
 */
#include "state/W2WorldStateCull.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace culltest {

struct Log
{
    std::vector<std::string> calls;
};

struct Lod : W2WorldStateCull::LODUpdater
{
    Lod(Log* log, std::string name) : log(log), name(std::move(name)) {}
    void UpdateLOD() override
    {
        log->calls.push_back(name);
        // Runs inside the pass, after the name is logged, so a test can remove updaters or move
        // the clock while the cull is walking its list.
        if (onUpdate)
            onUpdate();
    }
    Log* log;
    std::string name;
    std::function<void()> onUpdate;
};

struct Timed : W2WorldStateCull::TimeUpdater
{
    Timed(Log* log, std::string name, bool keep) : log(log), name(std::move(name)), keep(keep) {}
    bool UpdateTime(float step) override
    {
        // The step is logged in whole milliseconds, so 0.02 shows as "@20".
        log->calls.push_back(name + "@" + std::to_string(int(step * 1000.0f)));
        return keep;
    }
    Log* log;
    std::string name;
    bool keep;
};

std::vector<std::string> Pass(W2WorldStateCull& cull, Log& log)
{
    // Cleared first, so the result holds the calls of this pass alone.
    log.calls.clear();
    cull.UpdateLOD();
    return log.calls;
}

using Names = std::vector<std::string>;

TEST(W2WorldStateCull, LodPassesGoRoundOnceFromTheCursorAndListsAreNewestFirst)
{
    W2WorldStateCull cull(nullptr);
    Log log;
    Lod a(&log, "a"), b(&log, "b"), c(&log, "c");
    cull.AddLODUpdater(&a);
    cull.AddLODUpdater(&b);
    cull.AddLODUpdater(&c);
    // A pass from the end of the list runs from the head to the end.
    EXPECT_EQ(Pass(cull, log), (Names{"c", "b", "a"}));
    EXPECT_EQ(cull.LODUpdateCount(), 3);
    // A null cursor means the pass reached the end, and the next one starts at the head again.
    EXPECT_EQ(cull.LODCursor(), nullptr);
    EXPECT_EQ(Pass(cull, log), (Names{"c", "b", "a"}));
}

TEST(W2WorldStateCull, AnObjectIsInOneListOfItsKindOnly)
{
    W2WorldStateCull cull(nullptr), other(nullptr);
    Log log;
    Lod a(&log, "a");
    cull.AddLODUpdater(&a);
    cull.AddLODUpdater(&a);
    // Adding an object that is already linked elsewhere leaves it where it was; it must be removed
    // there before another cull can take it.
    other.AddLODUpdater(&a);
    EXPECT_TRUE(cull.HasLODUpdater(&a));
    EXPECT_FALSE(other.HasLODUpdater(&a));
    EXPECT_EQ(Pass(cull, log), (Names{"a"}));
    EXPECT_EQ(Pass(other, log), (Names{}));
    // Removing from a list it is not in does nothing.
    other.RemoveLODUpdater(&a);
    EXPECT_TRUE(cull.HasLODUpdater(&a));
    cull.RemoveLODUpdater(&a);
    EXPECT_FALSE(cull.HasLODUpdater(&a));
    other.AddLODUpdater(&a);
    EXPECT_TRUE(other.HasLODUpdater(&a));
}

TEST(W2WorldStateCull, RemovingTheUpdaterUnderTheCursorKeepsThePassWhole)
{
    W2WorldStateCull cull(nullptr);
    Log log;
    Lod a(&log, "a"), b(&log, "b"), c(&log, "c"), d(&log, "d");
    // Added in reverse, because each new updater goes to the head.
    for (Lod* u : {&d, &c, &b, &a})
        cull.AddLODUpdater(u); // a b c d
    // a removes b (the cursor's updater): the pass goes on with c.
    a.onUpdate = [&] { cull.RemoveLODUpdater(&b); };
    EXPECT_EQ(Pass(cull, log), (Names{"a", "c", "d"}));
    a.onUpdate = nullptr;
    EXPECT_FALSE(cull.HasLODUpdater(&b));
    // An updater removing itself.
    c.onUpdate = [&] { cull.RemoveLODUpdater(&c); };
    EXPECT_EQ(Pass(cull, log), (Names{"a", "c", "d"}));
    EXPECT_EQ(Pass(cull, log), (Names{"a", "d"}));
}

TEST(W2WorldStateCull, TheBudgetStopsAPassAndTheNextGoesOnFromTheCursor)
{
    W2WorldStateCull cull(nullptr);
    double now = 0.0;
    int reads = 0;
    cull.SetClock([&] {
        ++reads;
        return now;
    });
    Log log;
    std::vector<std::unique_ptr<Lod>> updaters;
    for (int i = 0; i < 2500; ++i) {
        updaters.push_back(std::make_unique<Lod>(&log, std::to_string(i)));
        cull.AddLODUpdater(updaters.back().get());
    }
    // Every update takes a millisecond: the clock is read on the 1001st step
    // and finds the budget spent.
    for (auto& u : updaters)
        u->onUpdate = [&] { now += 0.001; };
    // Reads made while the list was being filled must not count towards the two expected.
    reads = 0;
    // Runs 2499 down to 1499, which is 1001 updates, and leaves the cursor on 1498.
    const Names first = Pass(cull, log);
    EXPECT_EQ(first.size(), 1001u);
    EXPECT_EQ(reads, 2) << "once at the start, once on the 1001st step";
    EXPECT_EQ(first.front(), "2499");
    ASSERT_NE(cull.LODCursor(), nullptr);
    // The next pass goes on from there.
    const Names second = Pass(cull, log);
    EXPECT_EQ(second.size(), 1001u);
    EXPECT_EQ(second.front(), std::to_string(2499 - 1001));
    // With time to spare, a pass from the cursor goes round to it once.
    for (auto& u : updaters)
        u->onUpdate = nullptr;
    // The second pass ended at 498, so this one runs 497 to 0 and then 2499 to 498: 498 + 2002 =
    // 2500, each updater once.
    const Names whole = Pass(cull, log);
    EXPECT_EQ(whole.size(), 2500u);
    EXPECT_EQ(whole.front(), second.back() == "0" ? "2499" : std::to_string(std::stoi(second.back()) - 1));
    // A full round brings the cursor back to where it began.
    EXPECT_EQ(Pass(cull, log).front(), whole.front());
}

TEST(W2WorldStateCull, SuspendedLoadingSkipsTheLodPass)
{
    W2WorldStateCull cull(nullptr);
    Log log;
    Lod a(&log, "a");
    cull.AddLODUpdater(&a);
    W2WorldStateCull::SetLoadingSuspended(true);
    EXPECT_EQ(Pass(cull, log), (Names{}));
    // The flag is static and shared by all culls, so leaving it set would stop the LOD passes of
    // later tests.
    W2WorldStateCull::SetLoadingSuspended(false);
    EXPECT_EQ(Pass(cull, log), (Names{"a"}));
}

TEST(W2WorldStateCull, TimeUpdatersThatReturnFalseLeaveAfterTheirFrame)
{
    W2WorldStateCull cull(nullptr);
    Log log;
    Timed keep(&log, "keep", true), once(&log, "once", false);
    cull.AddTimeUpdater(&keep);
    cull.AddTimeUpdater(&once);
    cull.UpdateTime(0.02f);
    EXPECT_EQ(log.calls, (Names{"once@20", "keep@20"}));
    // The count includes the updater that left during this frame, as it was called before it went.
    EXPECT_EQ(cull.TimeUpdateCount(), 2);
    EXPECT_FALSE(cull.HasTimeUpdater(&once));
    log.calls.clear();
    // A step of zero still calls the updaters.
    cull.UpdateTime(0.0f);
    EXPECT_EQ(log.calls, (Names{"keep@0"}));
    EXPECT_EQ(cull.TimeUpdateCount(), 1);
}

TEST(W2WorldStateCull, DestroyedObjectsAndCullsUnlink)
{
    Log log;
    // Declared outside the block so that it outlives the cull, the opposite order to the objects
    // inside.
    Lod survivor(&log, "survivor");
    {
        W2WorldStateCull cull(nullptr);
        cull.AddLODUpdater(&survivor);
        {
            Lod gone(&log, "gone");
            cull.AddLODUpdater(&gone);
            W2WorldStateCull::SecondaryNode node;
            cull.AddSecondaryNode(&node);
            EXPECT_TRUE(cull.HasSecondaryNode(&node));
        }
        // Both inner objects are destroyed by now. Had gone stayed linked, this pass would call
        // into a dead object.
        EXPECT_EQ(Pass(cull, log), (Names{"survivor"}));
    }
    // The cull went first: the survivor is in no list and may join another.
    EXPECT_FALSE(survivor.IsLinked());
    W2WorldStateCull next(nullptr);
    next.AddLODUpdater(&survivor);
    EXPECT_TRUE(next.HasLODUpdater(&survivor));
}

TEST(W2WorldStateCull, VisibleMeshObjectsAreVisitedOnceAFrame)
{
    W2WorldStateCull cull(nullptr);
    struct Mesh : W2WorldStateCull::VisibleMeshObject
    {
        int visits = 0;
        W2WorldStateCull* cull = nullptr;
        Mesh* dropNext = nullptr;
        void VisitVisible() override
        {
            ++visits;
            if (dropNext)
                cull->RemoveVisibleMeshObject(dropNext);
        }
    } a, b;
    cull.AddVisibleMeshObject(&a);
    cull.AddVisibleMeshObject(&b); // b a
    b.cull = &cull;
    // b is at the head and is visited first, so it drops the very object the walk would reach
    // next.
    b.dropNext = &a;
    cull.VisitVisible();
    EXPECT_EQ(b.visits, 1);
    EXPECT_EQ(a.visits, 0) << "removed before its turn";
    EXPECT_FALSE(cull.HasVisibleMeshObject(&a));
}

} // namespace culltest
