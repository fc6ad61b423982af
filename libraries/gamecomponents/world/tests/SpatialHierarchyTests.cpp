/*
 * Tests the spatial manager that decides which scenery leaves are shown around a viewer. Leaves
 * are registered, sorted into a tree of containers by ApplyPendingChanges, and then culled, shown
 * and hidden by Update for a given view. FakeLeaf counts the callbacks it receives and FakeHost
 * supplies settings and clocks, so budgets and timing can be worked out exactly. Register only
 * queues a leaf, so ApplyPendingChanges has to run before Update can find it. Hiding trails the
 * cull by a frame, because Update works off the hide list before it culls.
 */
#include "spatial/SpatialManager.h"
#include "spatial/SpatialVisibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace SpatialHierarchyTestsLocal
{

// A world as the manager sees it, with a scripted millisecond clock: every
// read of the clock advances it by tick, and PrepareShow callbacks may move it.
struct FakeHost : SpatialManagerHost
{
    float drawDistance = 2000.0f;
    int32_t detail = 1;
    bool loading = false;
    bool attached = true;
    bool suspended = false;
    uint32_t millis = 5000;
    // At 0 the clock stands still unless a PrepareShow callback moves millis, so the number of
    // leaves shown in a frame follows from the callbacks alone.
    uint32_t tick = 0;
    // Separate from millis: this clock decides when a cull is due, while millis measures the time
    // a show pass uses.
    double seconds = 100.0;

    float GetDrawDistance() override { return drawDistance; }
    int32_t GetSceneryDetail() override { return detail; }
    bool IsLoading() override { return loading; }
    bool IsAttachedToView() override { return attached; }
    bool IsLoadingSuspended() override { return suspended; }
    uint32_t GetMilliseconds() override
    {
        // Returns the value before advancing it, so the first read gives the starting time.
        const uint32_t now = millis;
        millis += tick;
        return now;
    }
    double GetSeconds() override { return seconds; }
};

// A leaf that records what the manager asks of it. Tests change rect, weight and prepare to steer
// it and read the counters afterwards.
struct FakeLeaf : SpatialNode
{
    SpatialRect rect;
    int shows = 0;
    int hides = 0;
    int prepares = 0;
    // Sum of the deltas from OnShowQueued. It must be back at 0 once the leaf is neither waiting
    // to be shown nor being prepared.
    int queuedBalance = 0;
    float weight = 1.0f;
    // Scripts the answer to PrepareShow; when unset, the leaf is ready at once.
    std::function<int32_t(FakeLeaf&)> prepare;
    // Borrowed from the test, and may be shared by several leaves to record the order in which
    // they are asked.
    std::vector<FakeLeaf*>* prepareLog = nullptr;

    FakeLeaf() = default;
    explicit FakeLeaf(SpatialRect r) : rect(r) {}

    // Hands out rect as it is when the manager asks. Changing rect therefore has no effect until
    // the bounds are computed again, through Reinsert or, for a mobile leaf, the next structure
    // update.
    void ComputeBounds(SpatialRect& out) override { out = rect; }
    void OnShowQueued(int32_t delta) override { queuedBalance += delta; }
    int32_t PrepareShow() override
    {
        ++prepares;
        // Logged before the answer is worked out, so every retry of a busy leaf appears as an
        // entry of its own.
        if (prepareLog)
            prepareLog->push_back(this);
        return prepare ? prepare(*this) : kPrepareReady;
    }
    void Show() override { ++shows; }
    void OnHide() override { ++hides; }
    float GetShowWeight() override { return weight; }
};

// Minimum and maximum are equal, so the rectangle covers a single grid unit and its centre is that
// unit.
SpatialRect Cell(int32_t x, int32_t y) { return SpatialRect::Make(x, x, y, y); }

// A grid unit is 20 m wide and the viewer stands in its middle: unit 100 puts the coordinate at
// 2010. The grid fields and the position must agree, so both are set from the same arguments.
SpatialCullView ViewAt(int32_t gridX, int32_t gridY)
{
    SpatialCullView view;
    view.position = WorldCoordinate(0, 0, gridX * 20.0f + 10.0f, gridY * 20.0f + 10.0f, 0.0f, true);
    view.gridX = gridX;
    view.gridY = gridY;
    // Without a direction nothing counts as behind the viewer, so only distance matters.
    view.noDirection = true;
    view.ahead = view.position;
    return view;
}

// dx and dy must form a vector of length 1, since the point ahead is meant to lie 1000 m away:
// (0.6, 0.8) moves it by 600 and 800.
SpatialCullView ViewLooking(int32_t gridX, int32_t gridY, float dx, float dy)
{
    SpatialCullView view = ViewAt(gridX, gridY);
    view.noDirection = false;
    view.direction = W2Vec3{dx, dy, 0.0f};
    view.ahead.x += dx * 1000.0f;
    view.ahead.y += dy * 1000.0f;
    return view;
}

// What one walk over the tree finds out. The flags start as true and are only ever cleared, so a
// single bad container anywhere is enough to fail a test.
struct TreeFacts
{
    std::vector<const SpatialNodeBase*> leaves;
    uint32_t containers = 0;
    uint32_t largestCount = 0;
    bool countsMatch = true;
    bool containersFirst = true;
    bool parentsMatch = true;
};

// Visits the tree depth first and checks each container against its own children: parent links,
// containers listed ahead of leaves, and GetCount equal to the number of direct children that are
// not mobile.
void Walk(const SpatialContainer& container, TreeFacts& facts)
{
    uint32_t nonMobile = 0;
    bool leafSeen = false;
    for (const SpatialNodeBase* child = container.GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetParent() != &container)
            facts.parentsMatch = false;
        if (!child->IsMobile())
            ++nonMobile;
        if (child->IsContainer()) {
            // A container found after a leaf breaks the order; the flag is local to each container
            // because the rule applies to siblings.
            if (leafSeen)
                facts.containersFirst = false;
            ++facts.containers;
            Walk(static_cast<const SpatialContainer&>(*child), facts);
        } else {
            leafSeen = true;
            facts.leaves.push_back(child);
        }
    }
    if (nonMobile != container.GetCount())
        facts.countsMatch = false;
    facts.largestCount = std::max(facts.largestCount, nonMobile);
}

// The manager is itself the root container, so the walk starts there and the root is not included
// in the container count.
TreeFacts Facts(const SpatialManager& manager)
{
    TreeFacts facts;
    Walk(manager, facts);
    return facts;
}

// Owns the host, the manager and the leaves of a test. The host is declared first because the
// manager refers to it: it must be built earlier and destroyed later.
struct World
{
    FakeHost host;
    SpatialManager manager{host, &host};
    std::vector<std::unique_ptr<FakeLeaf>> leaves;

    // The leaf is only queued here and enters the tree at the next ApplyPendingChanges. The
    // returned reference stays valid while the vector grows, because the vector holds pointers.
    FakeLeaf& Add(SpatialRect rect, uint8_t visibilityClass = 1)
    {
        leaves.push_back(std::make_unique<FakeLeaf>(rect));
        leaves.back()->SetVisibilityClass(visibilityClass);
        manager.Register(*leaves.back());
        return *leaves.back();
    }
    // Frames until nothing is queued (at most limit).
    void Settle(const SpatialCullView& view, int limit = 100)
    {
        // At least two frames run, since leaves that a cull puts on the hide list are dealt with
        // in the frame after. Each frame adds 0.02 s, so a cull due to elapsed time comes after
        // about 50 frames.
        for (int i = 0; i < limit; ++i) {
            manager.ApplyPendingChanges();
            manager.Update(view);
            host.seconds += 0.02;
            if (manager.GetPendingShowCount() == 0 && manager.CountHidePending() == 0 && i > 0)
                return;
        }
    }
    // Runs before the members are destroyed, so leaves and manager are both still alive when a
    // shown leaf gets its OnHide. Leaves a test has already unregistered are passed again, which
    // Unregister ignores.
    ~World()
    {
        for (auto& leaf : leaves)
            manager.Unregister(*leaf);
    }
};

// --- reach and visibility ---------------------------------------------------

TEST(SpatialReach, TableOfClassesAndDetailLevels)
{
    struct Case
    {
        bool container;
        uint8_t visibilityClass;
        int32_t detail;
        float metres;
        bool behind;
    };
    // All rows use a draw distance of 1000 m. Containers and class 0 reach the full distance and
    // skip the behind test. Class 4 keeps 15000 m whatever the detail, even beyond the draw
    // distance. The last two rows show detail being clamped: -4 gives the 200 m of level 0 and 9
    // the 500 m of level 3.
    const Case cases[] = {
        {true, 1, 3, 1000.0f, false},  {false, 0, 0, 1000.0f, false}, {false, 1, 0, 200.0f, true},
        {false, 1, 3, 500.0f, true},   {false, 7, 2, 400.0f, true},   {false, 255, 1, 300.0f, true},
        {false, 2, 0, 200.0f, true},   {false, 2, 3, 600.0f, true},   {false, 3, 0, 50.0f, true},
        {false, 6, 1, 150.0f, true},   {false, 3, 3, 400.0f, true},   {false, 4, 0, 15000.0f, false},
        {false, 4, 3, 15000.0f, false}, {false, 5, 0, 200.0f, true},  {false, 5, 2, 750.0f, true},
        {false, 5, 3, 900.0f, true},   {false, 1, -4, 200.0f, true},  {false, 1, 9, 500.0f, true},
    };
    for (const Case& c : cases) {
        const SpatialReach reach = ComputeSpatialReach(c.container, c.visibilityClass, 1000.0f, c.detail);
        EXPECT_FLOAT_EQ(reach.metres, c.metres) << int(c.visibilityClass) << " detail " << c.detail;
        EXPECT_EQ(reach.behindTest, c.behind) << int(c.visibilityClass) << " detail " << c.detail;
    }
}

TEST(SpatialReach, VisibilityFactorTable)
{
    const SpatialCullView still = ViewAt(0, 0);
    const SpatialCullView east = ViewLooking(0, 0, 1.0f, 0.0f);
    struct Case
    {
        const char* what;
        const SpatialCullView* view;
        SpatialRect rect;
        float reach;
        bool behind;
        float expected;
    };
    // The factor is 1 minus distance over reach, with 20 m to a grid unit. A reach of 2000 m is
    // 100 units, and (30, 40) lies 50 away, giving 0.5. Cell 1000 at a reach of 50 units would
    // come to -19 and is held at -0.5. A leaf behind the viewer gets -1, and a reach of zero gives
    // 0, so in every row a positive value means in reach.
    const Case cases[] = {
        {"viewer inside", &still, SpatialRect::Make(-2, 2, -2, 2), 1000.0f, true, 1.0f},
        {"half the reach (25 of 50 units)", &still, Cell(25, 0), 1000.0f, false, 0.5f},
        {"diagonal 3-4-5", &still, Cell(30, 40), 2000.0f, false, 0.5f},
        {"far away is clamped", &still, Cell(1000, 0), 1000.0f, false, -0.5f},
        {"no reach", &still, Cell(0, 0), 0.0f, false, 0.0f},
        {"ahead of the viewer", &east, Cell(25, 0), 1000.0f, true, 0.5f},
        {"behind the viewer", &east, Cell(-25, 0), 1000.0f, true, -1.0f},
        {"behind but not tested", &east, Cell(-25, 0), 1000.0f, false, 0.5f},
        {"no direction skips the test", &still, Cell(-25, 0), 1000.0f, true, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeVisibilityFactor(*c.view, c.rect, c.reach, c.behind), c.expected, 1e-5f) << c.what;
}

// --- the 2,000-leaf world ---------------------------------------------------

struct ReachCase
{
    // One combination of scenery detail, visibility class and whether the viewer faces a
    // direction.
    int32_t detail;
    uint8_t visibilityClass;
    bool looking;
};

class SpatialGridWorld : public ::testing::TestWithParam<ReachCase>
{
};

// Runs a large world through its whole life: build the tree, show what is in reach, then leave and
// hide it all.
TEST_P(SpatialGridWorld, ShowsAndHidesWhatTheReachTableSays)
{
    const ReachCase param = GetParam();
    World world;
    world.host.detail = param.detail;
    world.host.drawDistance = 2000.0f;
    // 50 x 40 leaves two grid units apart: distinct centres.
    for (int32_t y = 0; y < 40; ++y) {
        // Centres run from -50 to 48 in x and from -40 to 38 in y, so the viewer at the origin has
        // leaves on every side.
        for (int32_t x = 0; x < 50; ++x)
            world.Add(SpatialRect::Make(x * 2 - 50, x * 2 - 50, y * 2 - 40, y * 2 - 40), param.visibilityClass);
    }
    world.manager.ApplyPendingChanges();
    const TreeFacts facts = Facts(world.manager);
    EXPECT_EQ(facts.leaves.size(), 2000u);
    // No container keeps more than 10 children that are not mobile. Holding 2000 leaves under that
    // limit takes about 200 containers, so the lower bound of 100 below is a loose one.
    EXPECT_LE(facts.largestCount, 10u);
    EXPECT_GT(facts.containers, 100u);
    EXPECT_TRUE(facts.countsMatch);
    EXPECT_TRUE(facts.containersFirst);
    EXPECT_TRUE(facts.parentsMatch);

    const SpatialCullView view = param.looking ? ViewLooking(0, 0, 0.6f, 0.8f) : ViewAt(0, 0);
    world.Settle(view);
    // The expectation uses the same functions that the table tests pin down, so what is tested
    // here is that culling through the containers gives the same answer as asking each leaf
    // directly.
    const SpatialReach reach = ComputeSpatialReach(false, param.visibilityClass, 2000.0f, param.detail);
    size_t expectedShown = 0;
    for (auto& leaf : world.leaves) {
        const bool inReach = ComputeVisibilityFactor(view, leaf->rect, reach.metres, reach.behindTest) > 0.0f;
        expectedShown += inReach ? 1 : 0;
        ASSERT_EQ(leaf->shows, inReach ? 1 : 0) << leaf->rect.minX << "," << leaf->rect.minY;
        ASSERT_EQ(leaf->hides, 0);
        ASSERT_EQ(leaf->IsShown(), inReach);
        // Each leaf was queued and later left the queue again, so its deltas must cancel out.
        ASSERT_EQ(leaf->queuedBalance, 0);
    }
    // Guards against a case in which nothing is in reach and the loop above proves nothing.
    EXPECT_GT(expectedShown, 0u);
    EXPECT_EQ(world.manager.CountShown(), expectedShown);

    // Walk far away: everything shown is hidden, at most 512 a frame.
    const SpatialCullView away = ViewAt(5000, 5000);
    size_t hiddenBefore = 0;
    // The first frame only fills the hide list, leaving nine to work it off. At 512 each that is
    // 4608, more than the 2000 leaves there can be.
    for (int frame = 0; frame < 10; ++frame) {
        world.manager.ApplyPendingChanges();
        world.manager.Update(away);
        size_t hidden = 0;
        for (auto& leaf : world.leaves)
            hidden += size_t(leaf->hides);
        EXPECT_LE(hidden - hiddenBefore, 512u);
        hiddenBefore = hidden;
    }
    for (auto& leaf : world.leaves) {
        ASSERT_EQ(leaf->hides, leaf->shows);
        ASSERT_FALSE(leaf->IsShownOrQueued());
    }
    // With nothing shown or queued no leaf holds an entry, and pages without entries must be given
    // back.
    EXPECT_EQ(world.manager.GetPageCount(), 0u);
}

// The values are detail, class and looking. Class 0 with a direction is included because it skips
// the behind test, so leaves at the viewer's back must be shown as well.
INSTANTIATE_TEST_SUITE_P(Classes, SpatialGridWorld,
                         ::testing::Values(ReachCase{0, 1, false}, ReachCase{1, 1, false}, ReachCase{3, 2, true},
                                           ReachCase{2, 3, true}, ReachCase{0, 5, false}, ReachCase{1, 0, true},
                                           ReachCase{3, 6, false}));

// Covers a viewer who leaves and returns before the hide list is empty. Leaves still waiting there
// were never told to hide, so they must not be shown or prepared a second time.
TEST(SpatialHierarchy, HidingIsBoundedAndALeafBackInReachIsNotShownTwice)
{
    World world;
    world.host.drawDistance = 20000.0f; // class 0: every leaf in reach at the origin
    for (int32_t i = 0; i < 600; ++i)
        world.Add(Cell(i % 30, i / 30), 0);
    world.Settle(ViewAt(0, 0));
    for (auto& leaf : world.leaves)
        ASSERT_EQ(leaf->shows, 1);

    // Out of reach: the cull sends all 600 to the hide list.
    world.manager.Update(ViewAt(100000, 0));
    EXPECT_EQ(world.manager.CountHidePending(), 600u);
    // Back in reach at the next frame: its hide pass takes 512 of them (most
    // recently hidden first), and its cull brings every leaf back; the 88 not
    // yet hidden are shown again without a new Show or PrepareShow call.
    world.manager.Update(ViewAt(0, 0));
    // The hide pass took 512 and the cull reclaimed the other 600 - 512 = 88, so nothing is left
    // waiting.
    EXPECT_EQ(world.manager.CountHidePending(), 0u);
    int hidden = 0;
    for (auto& leaf : world.leaves)
        hidden += leaf->hides;
    EXPECT_EQ(hidden, 512);
    world.Settle(ViewAt(0, 0));
    int shownAgainWithoutCall = 0;
    for (auto& leaf : world.leaves) {
        EXPECT_TRUE(leaf->IsShown());
        if (leaf->hides == 0) {
            EXPECT_EQ(leaf->shows, 1);
            EXPECT_EQ(leaf->prepares, 1);
            ++shownAgainWithoutCall;
        } else {
            // These did get OnHide, so returning costs them a second Show.
            EXPECT_EQ(leaf->shows, 2);
        }
    }
    EXPECT_EQ(shownAgainWithoutCall, 88);
}

// --- the show pass ----------------------------------------------------------

TEST(SpatialShowPass, StopsAtTheFrameBudgetOrTheLoadingBudget)
{
    // The frame budget is 40 ms: checks at 0, 10, 20 and 30 ms let a leaf through and the one at
    // 40 ms stops, giving 4. While loading, 100 leaves at 10 ms correspond to one second.
    struct Case
    {
        bool loading;
        int expectedShown;
    };
    // Each PrepareShow costs 10 ms; the deadline is checked before each step.
    const Case cases[] = {{false, 4}, {true, 100}};
    for (const Case& c : cases) {
        World world;
        world.host.loading = c.loading;
        world.host.drawDistance = 20000.0f;
        for (int32_t i = 0; i < 300; ++i) {
            FakeLeaf& leaf = world.Add(Cell(i % 20, i / 20), 0);
            leaf.prepare = [&world](FakeLeaf&) {
                world.host.millis += 10;
                return SpatialNode::kPrepareReady;
            };
        }
        world.manager.ApplyPendingChanges();
        world.manager.Update(ViewAt(0, 0));
        int shown = 0;
        for (auto& leaf : world.leaves)
            shown += leaf->shows;
        EXPECT_EQ(shown, c.expectedShown) << (c.loading ? "loading" : "playing");
        // Still 300 although some leaves have been shown by now: the number tells what the pass
        // found queued, not what it left.
        EXPECT_EQ(world.manager.GetPendingShowCount(), 300u);
        // Class 0 leaves are included in the ground count; the next test shows that class 1 leaves
        // are not.
        EXPECT_EQ(world.manager.GetPendingGroundShowCount(), 300u);
    }
}

// One leaf per thousand queued must be shown each frame whatever the time, so 5000 queued give 5.
// Without that minimum, slow leaves could stall the queue.
TEST(SpatialShowPass, ShowsAThousandthOfThePendingEvenWithoutTime)
{
    World world;
    // The farthest leaf, at (99, 49), is about 110 units or 2200 m away. Class 1 reaches less far
    // than the draw distance, so this is set well above that.
    world.host.drawDistance = 40000.0f;
    for (int32_t i = 0; i < 5000; ++i) {
        FakeLeaf& leaf = world.Add(Cell(i % 100, i / 100), 1);
        leaf.prepare = [&world](FakeLeaf&) {
            world.host.millis += 1000; // every step blows the budget
            return SpatialNode::kPrepareReady;
        };
    }
    world.manager.ApplyPendingChanges();
    world.manager.Update(ViewAt(0, 0));
    int shown = 0;
    for (auto& leaf : world.leaves)
        shown += leaf->shows;
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(world.manager.GetPendingShowCount(), 5000u);
    EXPECT_EQ(world.manager.GetPendingGroundShowCount(), 0u);
}

// Both cases queue 600 leaves, 88 more than one pass considers.
TEST(SpatialShowPass, ConsidersOnlyThe512HighestPrioritiesInPageOrderAmongEquals)
{
    struct Case
    {
        const char* what;
        bool distinct;
    };
    for (const Case c : {Case{"distinct", true}, Case{"equal", false}}) {
        World world;
        // Keeps the visibility factor close to 1, about 0.988 for the farthest leaf at 11,980 m,
        // so that the weights decide the order.
        world.host.drawDistance = 1e6f;
        std::vector<FakeLeaf*> asked;
        for (int32_t i = 0; i < 600; ++i) {
            FakeLeaf& leaf = world.Add(Cell(i, 0), 0);
            leaf.weight = c.distinct ? 1.0f + float(i) : 1.0f;
            leaf.prepareLog = &asked;
            // Never ready, so nothing is shown and the queue does not shrink. The log then holds
            // exactly the leaves that one pass offered.
            leaf.prepare = [](FakeLeaf&) { return SpatialNode::kPrepareNotReady; };
        }
        world.manager.ApplyPendingChanges();
        world.manager.Update(ViewAt(0, 0));
        ASSERT_EQ(asked.size(), 512u) << c.what;
        // As many distinct leaves as calls means that no leaf was asked twice.
        std::set<FakeLeaf*> unique(asked.begin(), asked.end());
        EXPECT_EQ(unique.size(), 512u) << c.what;
        if (c.distinct) {
            // Highest first: weights 600 down to 89.
            for (size_t i = 0; i < asked.size(); ++i)
                ASSERT_FLOAT_EQ(asked[i]->weight, 600.0f - float(i)) << i;
        } else {
            // Page order is the order the cull queued them in; the same 512
            // come first at every pass.
            std::vector<FakeLeaf*> again;
            for (auto& leaf : world.leaves)
                leaf->prepareLog = &again;
            // Called directly, without a cull in between, so the queue is the same as before and
            // any change of order would come from the pass itself.
            world.manager.ProcessShowList(0.0f);
            EXPECT_EQ(again, asked);
        }
        // Not ready: they all stay queued.
        EXPECT_EQ(world.manager.GetPendingShowCount(), 600u) << c.what;
        // Being offered must not count as being shown.
        for (auto& leaf : world.leaves)
            EXPECT_EQ(leaf->shows, 0);
    }
}

TEST(SpatialShowPass, BusyIsAskedAgainAtOnceAndNotReadyIsSkipped)
{
    World world;
    world.host.drawDistance = 20000.0f;
    std::vector<FakeLeaf*> asked;
    FakeLeaf& busy = world.Add(Cell(0, 0), 0);
    FakeLeaf& notReady = world.Add(Cell(1, 0), 0);
    FakeLeaf& ready = world.Add(Cell(2, 0), 0);
    // Weights 3, 2 and the default 1 fix the order busy, notReady, ready.
    busy.weight = 3.0f;
    notReady.weight = 2.0f;
    // The callback tests before it decrements: it sees 2 and 1, answers busy twice, and is ready
    // on the third call.
    int busyLeft = 2;
    busy.prepare = [&busyLeft](FakeLeaf&) { return busyLeft-- > 0 ? SpatialNode::kPrepareBusy : SpatialNode::kPrepareReady; };
    notReady.prepare = [](FakeLeaf&) { return SpatialNode::kPrepareNotReady; };
    for (FakeLeaf* leaf : {&busy, &notReady, &ready})
        leaf->prepareLog = &asked;
    world.manager.ApplyPendingChanges();
    world.manager.Update(ViewAt(0, 0));
    // First pass: busy, busy, ready(busy), notReady, ready. The second pass
    // offers only notReady again (the others are shown).
    const std::vector<FakeLeaf*> expected = {&busy, &busy, &busy, &notReady, &ready, &notReady};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(busy.shows, 1);
    EXPECT_EQ(ready.shows, 1);
    EXPECT_EQ(notReady.shows, 0);
    // A leaf that is not ready keeps its place in the queue, so it counts as queued but not as
    // shown.
    EXPECT_TRUE(notReady.IsShownOrQueued());
    EXPECT_FALSE(notReady.IsShown());
    EXPECT_EQ(world.manager.GetPendingShowCount(), 1u);
}

TEST(SpatialShowPass, ANodeThatStaysBusyCannotHoldTheWorldThread)
{
    // 1000 queued nodes demand one shown node per frame whatever the time.
    // The first candidate answers busy for ever and the clock has run out:
    // it is given up after the retry cap and the next one is shown.
    World world;
    world.host.drawDistance = 1e6f;
    for (int32_t i = 0; i < 1000; ++i)
        world.Add(Cell(i % 40, i / 40), 0);
    FakeLeaf& stuck = *world.leaves.front();
    // The other leaves have weight 1, so this one is offered first.
    stuck.weight = 10.0f;
    stuck.prepare = [&world](FakeLeaf&) {
        // The first answer alone uses up the frame's 40 ms. All further calls are made because the
        // minimum of one shown leaf has not been met.
        world.host.millis += 100;
        return SpatialNode::kPrepareBusy;
    };
    world.manager.ApplyPendingChanges();
    world.manager.Update(ViewAt(0, 0));
    EXPECT_EQ(stuck.prepares, int(SpatialManager::kBusyRetryCap));
    int shown = 0;
    for (auto& leaf : world.leaves)
        shown += leaf->shows;
    // The one leaf shown is another than the stuck one, which never becomes ready. Giving up on it
    // must not use up the minimum.
    EXPECT_EQ(shown, 1);
}

// The extra time is given in seconds, is added to the normal frame budget, and must be gone after
// one pass.
TEST(SpatialShowPass, AddedShowTimeIsUsedOnceByTheNextPass)
{
    World world;
    world.host.drawDistance = 1e6f;
    for (int32_t i = 0; i < 1000; ++i) {
        FakeLeaf& leaf = world.Add(Cell(i % 40, i / 40), 0);
        leaf.prepare = [&world](FakeLeaf&) {
            world.host.millis += 10;
            return SpatialNode::kPrepareReady;
        };
    }
    world.manager.ApplyPendingChanges();
    world.manager.AddShowTime(2.0f);
    // Adds up over all passes so far, so the second figure, 208, means 4 new leaves and not 208.
    auto shownCount = [&world] {
        int shown = 0;
        for (auto& leaf : world.leaves)
            shown += leaf->shows;
        return shown;
    };
    world.manager.Update(ViewAt(0, 0));
    EXPECT_EQ(shownCount(), 204); // 2040 ms at 10 ms a node
    world.manager.Update(ViewAt(0, 0));
    EXPECT_EQ(shownCount(), 208); // back to 40 ms
}

// The three states are tried in turn on one leaf. While loading is suspended or the view is
// detached no cull takes place, so the leaf is not even queued.
TEST(SpatialShowPass, SuspendedLoadingAndADetachedViewStopTheFrame)
{
    World world;
    world.host.drawDistance = 20000.0f;
    FakeLeaf& leaf = world.Add(Cell(0, 0), 0);
    world.manager.ApplyPendingChanges();
    world.host.suspended = true;
    world.manager.Update(ViewAt(0, 0));
    EXPECT_EQ(leaf.shows, 0);
    EXPECT_FALSE(leaf.IsShownOrQueued());
    world.host.suspended = false;
    world.host.attached = false;
    world.manager.Update(ViewAt(0, 0));
    EXPECT_FALSE(leaf.IsShownOrQueued());
    world.host.attached = true;
    world.manager.Update(ViewAt(0, 0));
    EXPECT_EQ(leaf.shows, 1);

    // Detached, the hide list is still processed.
    world.manager.Update(ViewAt(100000, 0));
    world.host.attached = false;
    world.manager.Update(ViewAt(100001, 0));
    EXPECT_EQ(leaf.hides, 1);
}

TEST(SpatialShowPass, TheCullRunsOnANewGridUnitOrAfterASecond)
{
    World world;
    world.host.drawDistance = 400.0f; // class 0: 20 grid units
    // 90 units from the viewer at 100, well outside the reach of 20.
    FakeLeaf& leaf = world.Add(Cell(10, 0), 0);
    world.manager.ApplyPendingChanges();
    world.manager.Update(ViewAt(100, 0));
    EXPECT_FALSE(leaf.IsShownOrQueued());
    // The leaf moves next to the viewer; without a cull nobody notices.
    leaf.rect = Cell(100, 0);
    world.manager.Update(ViewAt(100, 0));
    EXPECT_FALSE(leaf.IsShownOrQueued());
    // A full second makes the cull due again, but it works with the bounds stored in the tree, not
    // with the leaf's changed rect.
    world.host.seconds += 1.0;
    world.manager.Update(ViewAt(100, 0));
    EXPECT_FALSE(leaf.IsShownOrQueued()); // bounds still the old ones
    // Only queues the leaf for sorting; the ApplyPendingChanges after it is what computes the new
    // bounds.
    leaf.Reinsert();
    world.manager.ApplyPendingChanges();
    world.host.seconds += 1.0;
    world.manager.Update(ViewAt(100, 0));
    EXPECT_EQ(leaf.shows, 1);

    // A shown leaf that moves forces the next cull at once.
    leaf.rect = Cell(500, 0);
    leaf.Reinsert();
    world.manager.ApplyPendingChanges();
    // Two updates with neither the viewer nor the clock moving: the first culls because the shown
    // leaf moved and puts it on the hide list, the second calls OnHide.
    world.manager.Update(ViewAt(100, 0));
    world.manager.Update(ViewAt(100, 0));
    EXPECT_EQ(leaf.hides, 1);
}

// --- structure --------------------------------------------------------------

TEST(SpatialStructure, CoincidentCentresAreNotSplitButMerged)
{
    World world;
    // Eleven rectangles around the same centre, from 2 to 22 units wide, one more than a container
    // may hold. No line through the centres can separate them, so the root has to be relieved by
    // merging.
    for (int32_t i = 0; i < 11; ++i)
        world.Add(SpatialRect::Make(-1 - i, 1 + i, -1 - i, 1 + i));
    world.manager.ApplyPendingChanges();
    const TreeFacts facts = Facts(world.manager);
    EXPECT_EQ(facts.leaves.size(), 11u);
    EXPECT_LE(world.manager.GetCount(), 5u);
    EXPECT_GE(facts.containers, 1u);
    EXPECT_TRUE(facts.countsMatch);
}

TEST(SpatialStructure, EqualSpreadsSplitAlongX)
{
    // Centres x 0..10, y alternating 0 and 10: both spreads are 10. Along x
    // the halves are x <= 5 and x > 5; along y they would be the two rows.
    World world;
    // Eleven leaves, one over the limit of 10, so the root must split.
    for (int32_t i = 0; i <= 10; ++i)
        world.Add(Cell(i, (i % 2) * 10));
    world.manager.ApplyPendingChanges();
    ASSERT_EQ(world.manager.GetCount(), 2u);
    for (const SpatialNodeBase* half = world.manager.GetFirstChild(); half; half = half->GetNextSibling()) {
        ASSERT_TRUE(half->IsContainer());
        TreeFacts facts;
        Walk(static_cast<const SpatialContainer&>(*half), facts);
        // Splitting into rows would also give 6 and 5 leaves, so the sizes alone prove nothing.
        // The first leaf tells which half this is, and all others must lie on the same side of x =
        // 5.
        const bool low = facts.leaves.front()->GetRect().minX <= 5;
        for (const SpatialNodeBase* leaf : facts.leaves)
            EXPECT_EQ(leaf->GetRect().minX <= 5, low);
        EXPECT_EQ(facts.leaves.size(), low ? 6u : 5u);
    }
}

TEST(SpatialStructure, IdenticalLeavesMergeIntoANewContainer)
{
    World world;
    FakeLeaf& a = world.Add(SpatialRect::Make(0, 1, 0, 1));
    FakeLeaf& b = world.Add(SpatialRect::Make(0, 1, 0, 1));
    // With these four the root gets six leaves, below the limit of 10, so no split is involved:
    // the container comes from the merge alone.
    for (int32_t i = 0; i < 4; ++i)
        world.Add(SpatialRect::Make(100 * (i + 1), 100 * (i + 1) + 1, 0, 1));
    world.manager.ApplyPendingChanges();
    // The four distant leaves plus the one container that holds both identical ones.
    EXPECT_EQ(world.manager.GetCount(), 5u);
    ASSERT_NE(a.GetParent(), &world.manager);
    EXPECT_EQ(a.GetParent(), b.GetParent());
    EXPECT_EQ(a.GetParent()->GetCount(), 2u);
    EXPECT_EQ(a.GetParent()->GetParent(), &world.manager);
}

TEST(SpatialStructure, EmptiedContainersGoButTheRootStays)
{
    World world;
    for (int32_t i = 0; i < 400; ++i)
        world.Add(Cell(i % 20 * 3, i / 20 * 3));
    world.manager.ApplyPendingChanges();
    ASSERT_GT(Facts(world.manager).containers, 20u);
    // The leaves stay owned by World, so they can be registered again further down. Each container
    // must go when its last child does.
    for (auto& leaf : world.leaves)
        world.manager.Unregister(*leaf);
    EXPECT_EQ(world.manager.GetFirstChild(), nullptr);
    EXPECT_EQ(world.manager.GetCount(), 0u);
    // The emptied root must still be its own manager, or leaves registered later would have
    // nothing to attach to.
    EXPECT_EQ(world.manager.GetManager(), &world.manager);
    // The root still takes new leaves.
    for (auto& leaf : world.leaves)
        world.manager.Register(*leaf);
    world.manager.ApplyPendingChanges();
    EXPECT_EQ(Facts(world.manager).leaves.size(), 400u);
}

TEST(SpatialStructure, AnEmptyRectangleStaysAtTheRoot)
{
    World world;
    for (int32_t i = 0; i < 100; ++i)
        world.Add(Cell(i % 10 * 4, i / 10 * 4));
    world.manager.ApplyPendingChanges();
    // A default rectangle is empty and has no place among the others, so the leaf belongs directly
    // under the root.
    FakeLeaf& empty = world.Add(SpatialRect{});
    world.manager.ApplyPendingChanges();
    EXPECT_EQ(empty.GetParent(), &world.manager);
    // A second structure update must not push it down into a container either.
    world.manager.ApplyPendingChanges();
    EXPECT_EQ(empty.GetParent(), &world.manager);
    EXPECT_LE(Facts(world.manager).largestCount, 10u);
}

TEST(SpatialStructure, MobileLeavesStandApartAndAreResortedEveryUpdate)
{
    World world;
    for (int32_t i = 0; i < 60; ++i)
        world.Add(Cell(i % 10 * 5, i / 10 * 5));
    // Held outside World's list and declared after world, so it is destroyed first.
    auto mobile = std::make_unique<FakeLeaf>(Cell(0, 0));
    // Set before Register, so the leaf is already mobile when it is sorted in.
    mobile->SetMobile(true);
    world.manager.Register(*mobile);
    world.manager.ApplyPendingChanges();
    EXPECT_EQ(world.manager.CountMobile(), 1u);
    const TreeFacts facts = Facts(world.manager);
    EXPECT_TRUE(facts.countsMatch); // the mobile leaf is not counted
    EXPECT_EQ(facts.leaves.size(), 61u);
    // It moves without telling anyone; the next structure update re-sorts it.
    mobile->rect = Cell(45, 25);
    world.manager.ApplyPendingChanges();
    const SpatialContainer* parent = mobile->GetParent();
    ASSERT_NE(parent, nullptr);
    // Where it ends up depends on the containers: either directly under the root or in one whose
    // rectangle covers the new position.
    EXPECT_TRUE(parent == &world.manager || parent->GetRect().Holds(mobile->rect));
    EXPECT_EQ(world.manager.CountMobile(), 1u);
    world.manager.Unregister(*mobile);
    EXPECT_EQ(world.manager.CountMobile(), 0u);
    EXPECT_EQ(mobile->GetParent(), nullptr);
}

TEST(SpatialStructure, WrongStatesAreIgnored)
{
    World world;
    FakeLeaf& leaf = world.Add(Cell(0, 0));
    // A second Register while the first is still waiting must not queue the leaf twice.
    world.manager.Register(leaf); // pending already
    EXPECT_EQ(world.manager.GetPendingInsertCount(), 1u);
    world.manager.ApplyPendingChanges();
    world.manager.Register(leaf); // in the tree
    EXPECT_EQ(world.manager.GetPendingInsertCount(), 0u);

    FakeLeaf loose(Cell(1, 1));
    world.manager.Unregister(loose); // never registered
    loose.Reinsert();                // not in the tree
    EXPECT_EQ(loose.GetManager(), nullptr);

    // While frozen the structure takes no changes: Register leaves the new leaf without a manager,
    // and Reinsert leaves the other where it is.
    world.manager.SetFrozen(true);
    world.manager.Register(loose);
    EXPECT_EQ(loose.GetManager(), nullptr);
    leaf.Reinsert();
    EXPECT_EQ(leaf.GetParent(), &world.manager);
    // Thawed again before World's destructor unregisters the leaf.
    world.manager.SetFrozen(false);
}

TEST(SpatialStructure, UnregisterHidesAndDestructionIsSilent)
{
    World world;
    world.host.drawDistance = 20000.0f;
    FakeLeaf& kept = world.Add(Cell(0, 0), 0);
    // Owned by the test rather than by World, so that it can be destroyed at a chosen moment.
    auto doomed = std::make_unique<FakeLeaf>(Cell(1, 0));
    doomed->SetVisibilityClass(0);
    world.manager.Register(*doomed);
    world.Settle(ViewAt(0, 0));
    ASSERT_EQ(kept.shows, 1);
    ASSERT_EQ(doomed->shows, 1);

    world.manager.Unregister(kept);
    // Unregister calls OnHide itself; no Update lies in between. The leaf must have let go of its
    // manager and its entry as well.
    EXPECT_EQ(kept.hides, 1);
    EXPECT_EQ(kept.GetManager(), nullptr);
    EXPECT_EQ(kept.GetEntry(), nullptr);

    // Destroyed while shown: no callback, and the manager forgets it.
    doomed.reset();
    EXPECT_EQ(world.manager.CountShown(), 0u);
    EXPECT_EQ(world.manager.GetFirstChild(), nullptr);
    EXPECT_EQ(world.manager.GetPageCount(), 0u);

    // Pending and destroyed before the structure update.
    auto pending = std::make_unique<FakeLeaf>(Cell(2, 0));
    world.manager.Register(*pending);
    // The destructor has to take the leaf out of the waiting list, or the structure update below
    // would use a dangling pointer.
    pending.reset();
    EXPECT_EQ(world.manager.GetPendingInsertCount(), 0u);
    world.manager.ApplyPendingChanges();
}

TEST(SpatialStructure, EntriesLiveInPagesOf1024)
{
    World world;
    world.host.drawDistance = 1e6f;
    // One leaf more than a page holds, so a second page with a single entry is needed.
    for (int32_t i = 0; i < 1025; ++i)
        world.Add(Cell(i % 40, i / 40), 0);
    world.Settle(ViewAt(0, 0));
    EXPECT_EQ(world.manager.CountShown(), 1025u);
    EXPECT_EQ(world.manager.GetPageCount(), 2u);
    // The one leaf whose entry has the second page to itself.
    FakeLeaf* alone = nullptr;
    for (auto& leaf : world.leaves) {
        // used counts the entries in a page, and 1 identifies the page that took the overflow.
        if (leaf->GetEntry()->page->used == 1)
            alone = leaf.get();
    }
    ASSERT_NE(alone, nullptr);
    // Removing a page's last entry must free the page at once, without waiting for an update.
    world.manager.Unregister(*alone);
    EXPECT_EQ(world.manager.GetPageCount(), 1u);
    // Goes over the leaf already removed as well, which Unregister ignores.
    for (auto& leaf : world.leaves)
        world.manager.Unregister(*leaf);
    EXPECT_EQ(world.manager.GetPageCount(), 0u);
}

// Destroys the manager while leaves are in the tree, mobile or still waiting to be inserted. It
// must clear their pointers, because each leaf's destructor runs later and would otherwise reach
// into freed memory.
TEST(SpatialStructure, AManagerGoneFirstLeavesItsLeavesSafe)
{
    auto host = std::make_unique<FakeHost>();
    host->drawDistance = 20000.0f;
    auto manager = std::make_unique<SpatialManager>(*host, host.get());
    std::vector<std::unique_ptr<FakeLeaf>> leaves;
    for (int32_t i = 0; i < 50; ++i) {
        leaves.push_back(std::make_unique<FakeLeaf>(Cell(i, i)));
        leaves.back()->SetVisibilityClass(0);
        // Every seventh leaf, from 0 to 49, is mobile: eight of the fifty.
        leaves.back()->SetMobile(i % 7 == 0);
        manager->Register(*leaves.back());
    }
    manager->ApplyPendingChanges();
    manager->Update(ViewAt(0, 0));
    // Registered after the last structure update, so it is still waiting when the manager goes.
    auto late = std::make_unique<FakeLeaf>(Cell(0, 0));
    manager->Register(*late);
    manager.reset();
    for (auto& leaf : leaves) {
        EXPECT_EQ(leaf->GetManager(), nullptr);
        EXPECT_EQ(leaf->GetParent(), nullptr);
        EXPECT_EQ(leaf->GetEntry(), nullptr);
    }
    EXPECT_EQ(late->GetManager(), nullptr);
    leaves.clear(); // destructors touch nothing freed (ASan watches)
}

// A node that overrides nothing must be usable: ready at once, neutral in weight, with an empty
// rectangle and no flag but kBalanced.
TEST(SpatialNodeDefaults, NameWeightAndClass)
{
    SpatialNode node;
    EXPECT_EQ(node.GetVisibilityClass(), 255);
    EXPECT_FLOAT_EQ(node.GetShowWeight(), 1.0f);
    EXPECT_EQ(node.PrepareShow(), SpatialNode::kPrepareReady);
    EXPECT_STREQ(node.GetSpatialName().Text(), "<unknown spatial node>");
    EXPECT_TRUE(node.GetRect().empty);
    EXPECT_EQ(node.GetFlags(), SpatialNodeBase::kBalanced);
}

} // namespace SpatialHierarchyTestsLocal
