/*
 * Feeds a TriggerBase with object reports and time steps and compares what it tells a recording
 * router and a recording observer. The observer hears of an arrival as soon as it is reported,
 * while messages to the nodes wait for a pass, which Update runs once enough time has gathered. An
 * object has to be reported again between passes to stay inside. Messages go out in pairs, one
 * from the trigger to the object and one back.
 */
#include "graph/TriggerBase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Plays the world for the trigger: a test puts node ids into gone or deleting to change what the
// trigger is told, and posts are kept as text such as "1>5 Trigger/Enter".
class RecordingRouter : public TriggerRouter
{
public:
    std::set<int32_t> deleting;
    std::set<int32_t> gone;
    // Stays fixed unless a test changes it, so in these tests passes depend on the steps given to
    // Update alone.
    double now = 10.0;
    std::vector<std::string> posts;

    bool NodeExists(int32_t node) const override { return !gone.count(node); }
    bool NodeDeleting(int32_t node) const override { return deleting.count(node) != 0; }
    void Post(int32_t source, int32_t destination, const char* major, const char* minor) override
    {
        posts.push_back(std::to_string(source) + ">" + std::to_string(destination) + " " + major + "/" + minor);
    }
    double Now() const override { return now; }
    // Hands over the posts and empties the list, so each check sees just what was sent since the
    // last one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(posts);
        return out;
    }
};

class RecordingObserver : public TriggerObserver
{
public:
    std::vector<std::string> calls;
    void OnObjectEntered(int32_t node) override { calls.push_back("in " + std::to_string(node)); }
    void OnObjectLeft(int32_t node) override { calls.push_back("out " + std::to_string(node)); }
};

constexpr int32_t kOwner = 1;

TEST(TriggerBaseTests, EnterStoppedLeaveAtPasses)
{
    RecordingRouter router;
    RecordingObserver observer;
    TriggerBase t;
    t.Init(&router, kOwner, "Trigger");
    t.SetObserver(&observer);
    t.ReportObject(5, 100.0f, false);
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"in 5"}));
    // Below 0.33 s of steps: no pass.
    EXPECT_TRUE(t.Update(0.2f));
    EXPECT_TRUE(router.Take().empty());
    // The steps add up: 0.2 + 0.2 = 0.4 s passes the 0.33 s mark.
    EXPECT_TRUE(t.Update(0.2f));
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>5 Trigger/Enter", "5>1 Object/Enter"}));
    // Stopped across several passes: one Stopped.
    for (int pass = 0; pass < 5; ++pass) {
        // The report has to be repeated before each pass, or the object would leave instead of
        // standing still.
        t.ReportObject(5, 100.0f, true);
        t.Update(0.34f);
    }
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>5 Trigger/Stopped", "5>1 Object/Stopped"}));
    // One pass moving, then a new stop: a second Stopped.
    t.ReportObject(5, 100.0f, false);
    t.Update(0.34f);
    t.ReportObject(5, 100.0f, true);
    t.Update(0.34f);
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>5 Trigger/Stopped", "5>1 Object/Stopped"}));
    // No report since the last pass: Leave, and the observer hears it.
    t.Update(0.34f);
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>5 Trigger/Leave", "5>1 Object/Leave"}));
    EXPECT_EQ(observer.calls.back(), "out 5");
    // Empty now: the world may drop it.
    EXPECT_FALSE(t.Update(0.34f));
}

TEST(TriggerBaseTests, RadiiAreStrictAndInnerIsCapped)
{
    RecordingRouter router;
    TriggerBase t;
    t.Init(&router, kOwner, "Junction");
    // The reported value is the squared distance, as the next cases show: 100 is on the radius of
    // 10 and 99 is inside. The inner radius of 50 is cut down to 10.
    t.SetRadii(10.0f, 50.0f, true);
    t.ReportObject(2, 100.0f, false); // exactly the radius: outside
    EXPECT_EQ(t.CountInside(false), 0u);
    t.ReportObject(3, 99.0f, false); // inside both (the inner radius is the outer one)
    EXPECT_EQ(t.CountInside(false), 1u);
    EXPECT_EQ(t.CountInside(true), 1u);
    // A negative step runs a pass at once, without waiting for time to gather.
    t.Update(-1.0f);
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>3 Junction/Enter", "3>1 Object/Enter", "1>3 Junction/InnerEnter",
                                                       "3>1 Object/InnerEnter"}));
}

TEST(TriggerBaseTests, ResetAnnouncesEveryLeaveAndTwoNeighboursLeaveInOnePass)
{
    RecordingRouter router;
    RecordingObserver observer;
    TriggerBase t;
    t.Init(&router, kOwner, "T");
    t.SetObserver(&observer);
    for (int32_t n : {4, 5, 6})
        t.ReportObject(n, 1.0f, false);
    t.Update(-1.0f);
    router.Take();
    // Reported once, an object leaves two passes after its Enter.
    t.ReportObject(6, 1.0f, false);
    // 4 and 5 miss their first report here but stay, as they entered only one pass ago. An object
    // that has been reported again since its Enter goes at the first pass without a report.
    t.Update(-1.0f);
    EXPECT_TRUE(router.Take().empty());
    t.ReportObject(6, 1.0f, false);
    t.Update(-1.0f); // 4 and 5, side by side, both leave
    // Taking out 4 while walking the entries must not skip 5, which moves up next to it.
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>4 T/Leave", "4>1 Object/Leave", "1>5 T/Leave", "5>1 Object/Leave"}));
    // Reported but not yet through a pass, so 7 has had no Enter message. The observer was told of
    // its arrival, and so must hear it leave on Reset.
    t.ReportObject(7, 1.0f, false);
    observer.calls.clear();
    t.Reset();
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"out 6", "out 7"}));
    EXPECT_EQ(t.CountInside(false), 0u);
}

TEST(TriggerBaseTests, GoneAndDeletingNodesAndUnnamedTriggers)
{
    RecordingRouter router;
    TriggerBase t;
    t.Init(&router, kOwner, "T");
    router.gone.insert(8);
    router.deleting.insert(9);
    t.ReportObject(8, 1.0f, false);
    t.ReportObject(9, 1.0f, false);
    t.Update(-1.0f);
    // A node that is gone gets no messages, but one still being deleted is told of its Enter.
    EXPECT_EQ(router.Take(), (std::vector<std::string>{"1>9 T/Enter", "9>1 Object/Enter"}));
    EXPECT_TRUE(t.ReEnter(-1)); // the first entry's node is gone: nothing sent
    EXPECT_TRUE(router.Take().empty());
    // Naming an object that is inside sends its Enter pair again; an id that is not inside gives
    // false.
    EXPECT_TRUE(t.ReEnter(9));
    EXPECT_EQ(router.Take().size(), 2u);
    EXPECT_FALSE(t.ReEnter(77));
    t.Update(-1.0f);
    t.Update(-1.0f); // both leave; 9 is being deleted: no Leave
    EXPECT_TRUE(router.Take().empty());

    RecordingObserver observer;
    TriggerBase unnamed;
    unnamed.Init(&router, kOwner, "");
    unnamed.SetObserver(&observer);
    unnamed.ReportObject(3, 1.0f, false);
    // The first pass takes the object in, the second is its grace and the third lets it go. The
    // observer hears both ends though nothing is posted.
    for (int pass = 0; pass < 3; ++pass)
        unnamed.Update(-1.0f);
    EXPECT_TRUE(router.Take().empty());
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"in 3", "out 3"}));
}

} // namespace
