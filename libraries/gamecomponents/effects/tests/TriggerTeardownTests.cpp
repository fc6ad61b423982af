/*
 * Checks that destroying a trigger reports every object still inside as having left, both by
 * messages and to the observer. A router and an observer that record what they are told stand in
 * for the game. The trigger lives in an inner scope and the records are counted after it has gone,
 * so both must outlive it.
 */
#include "graph/TriggerBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TeardownRouter : public TriggerRouter
{
public:
    bool NodeExists(int32_t node) const override { return node != gone; }
    bool NodeDeleting(int32_t) const override { return false; }
    void Post(int32_t source, int32_t destination, const char* major, const char* minor) override
    {
        posted.push_back(std::to_string(source) + ">" + std::to_string(destination) + " " + major + " " + minor);
    }
    double Now() const override { return 10.0; }
    std::vector<std::string> posted;
    // -1 matches no node used here, so each of them exists.
    int32_t gone = -1;
};

class TeardownObserver : public TriggerObserver
{
public:
    void OnObjectEntered(int32_t) override {}
    void OnObjectLeft(int32_t node) override { left.push_back(node); }
    std::vector<int32_t> left;
};

} // namespace

TEST(TriggerTeardown, DestroyingATriggerSendsTheLeavesOfEveryObjectInside)
{
    TeardownRouter router;
    TeardownObserver observer;
    {
        TriggerBase trigger;
        trigger.Init(&router, 5, "Trigger");
        trigger.SetObserver(&observer);
        trigger.SetRadii(20.0f, 4.0f, true);
        trigger.ReportObject(11, 9.0f, false);   // 3 m: inside both radii
        trigger.ReportObject(12, 100.0f, false); // 10 m: outer only
        // Just over one pass period, so that a pass runs and takes in the reported objects.
        trigger.Update(TriggerBase::kPassSeconds + 0.01f);
        ASSERT_EQ(trigger.CountInside(false), 2u);
        ASSERT_EQ(trigger.CountInside(true), 1u);
        // Drops the enter messages; what is posted from here on comes from the destructor.
        router.posted.clear();
    }
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (const std::string& line : router.posted)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(" Trigger Leave"), 2u);
    EXPECT_EQ(count(" Object Leave"), 2u);
    EXPECT_EQ(count(" Trigger InnerLeave"), 1u);
    EXPECT_EQ(count(" Object InnerLeave"), 1u);
    EXPECT_EQ(observer.left.size(), 2u) << "the listener hears of both";
}
