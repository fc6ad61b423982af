#include "math/CXLinkedRange.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A scrollable stand-in: reports its own range and logs what it hears.
class Listener : public CXLinkedRangeListener
{
public:
    Listener(std::string name, std::vector<std::string>* log, double lower, double upper, double extent)
        : m_name(std::move(name)), m_log(log), m_lower(lower), m_upper(upper), m_extent(extent)
    {
    }

    bool QueryRange(CXLinkedRange*, double& lower, double& upper, double& extent) override
    {
        if (!m_contributes)
            return false;
        lower = std::min(lower, m_lower);
        upper = std::max(upper, m_upper);
        extent = std::max(extent, m_extent);
        return true;
    }
    void RangeChanged(CXLinkedRange*) override { m_log->push_back(m_name + ":range"); }
    void ValueChanged(CXLinkedRange* member) override
    {
        m_log->push_back(m_name + ":value=" + std::to_string(int(member->Value())));
    }

    void SetContributes(bool contributes) { m_contributes = contributes; }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    double m_lower;
    double m_upper;
    double m_extent;
    bool m_contributes = true;
};

void ExpectShared(const std::vector<CXLinkedRange*>& ring, double lower, double upper, double extent, double value)
{
    for (const CXLinkedRange* member : ring) {
        EXPECT_EQ(member->Lower(), lower);
        EXPECT_EQ(member->Upper(), upper);
        EXPECT_EQ(member->Extent(), extent);
        EXPECT_EQ(member->Value(), value);
    }
}

TEST(CXLinkedRange, LoneMemberClampsAndNotifiesOnChange)
{
    std::vector<std::string> log;
    Listener listener("a", &log, 0, 100, 10);
    CXLinkedRange range(&listener);
    EXPECT_TRUE(range.IsAlone());
    EXPECT_EQ(range.Listener(), &listener);
    ExpectShared({&range}, 0, 0, 0, 0);

    range.Recompute();
    ExpectShared({&range}, 0, 100, 10, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:range"}));

    log.clear();
    range.SetValue(150);
    EXPECT_EQ(range.Value(), 100);
    range.SetValue(150);
    EXPECT_EQ(log, (std::vector<std::string>{"a:value=100"}));

    log.clear();
    range.SetValue(5);
    range.MoveBy(-10);
    EXPECT_EQ(range.Value(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"a:value=5", "a:value=0"}));

    // The union always contains 0.
    Listener away("b", &log, 20, 80, 5);
    CXLinkedRange positive(&away);
    positive.Recompute();
    EXPECT_EQ(positive.Lower(), 0);
    EXPECT_EQ(positive.Upper(), 80);
}

TEST(CXLinkedRange, LinkedRingsShareBoundsAndValue)
{
    std::vector<std::string> log;
    Listener la("a", &log, 0, 100, 10);
    Listener lb("b", &log, -50, 30, 20);
    Listener lc("c", &log, 0, 40, 5);
    CXLinkedRange a(&la), b(&lb), c(&lc);
    a.Recompute();
    a.SetValue(25);
    b.Recompute();
    b.SetValue(-40);
    log.clear();

    // The merged ring takes a's value, b's reports widen the bounds.
    CXLinkedRange::Link(&a, &b);
    ExpectShared({&a, &b}, -50, 100, 20, 25);
    EXPECT_EQ(log, (std::vector<std::string>{"a:range", "b:range", "b:value=25"}));

    CXLinkedRange::Link(&b, &c);
    ExpectShared({&a, &b, &c}, -50, 100, 20, 25);
    EXPECT_TRUE(c.IsInRingOf(&a));
    // Linking members of one ring again changes nothing.
    log.clear();
    CXLinkedRange::Link(&a, &c);
    CXLinkedRange::Link(&a, &a);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a.Next(), &b);
    EXPECT_EQ(b.Next(), &c);
    EXPECT_EQ(c.Next(), &a);

    // Every member hears a new value, the caller first.
    log.clear();
    b.SetValue(-70);
    ExpectShared({&a, &b, &c}, -50, 100, 20, -50);
    EXPECT_EQ(log, (std::vector<std::string>{"b:value=-50", "c:value=-50", "a:value=-50"}));
}

TEST(CXLinkedRange, DetachRecomputesBothRings)
{
    std::vector<std::string> log;
    Listener la("a", &log, 0, 100, 10);
    Listener lb("b", &log, -50, 30, 20);
    Listener lc("c", &log, 0, 40, 5);
    CXLinkedRange a(&la), b(&lb), c(&lc);
    CXLinkedRange::Link(&a, &b);
    CXLinkedRange::Link(&a, &c);
    a.SetValue(-30);

    b.Detach();
    EXPECT_TRUE(b.IsAlone());
    EXPECT_EQ(b.Listener(), &lb);
    ExpectShared({&a, &c}, 0, 100, 10, 0);
    ExpectShared({&b}, -50, 30, 20, -30);
    EXPECT_EQ(a.Next(), &c);
    EXPECT_EQ(c.Next(), &a);

    log.clear();
    b.Detach();
    EXPECT_TRUE(log.empty());

    // Unlink also forgets the listener, so the member contributes nothing.
    c.Unlink();
    EXPECT_EQ(c.Listener(), nullptr);
    EXPECT_TRUE(c.IsAlone());
    ExpectShared({&c}, 0, 0, 0, 0);
    ExpectShared({&a}, 0, 100, 10, 0);
}

TEST(CXLinkedRange, MembersWithoutListenersOrReportsAreSkipped)
{
    std::vector<std::string> log;
    Listener la("a", &log, 0, 100, 10);
    Listener lb("b", &log, -10, 500, 1);
    lb.SetContributes(false);
    CXLinkedRange a(&la), b(&lb), bare(nullptr);
    CXLinkedRange::Link(&a, &b);
    CXLinkedRange::Link(&a, &bare);
    ExpectShared({&a, &b, &bare}, 0, 100, 10, 0);
    log.clear();
    bare.SetValue(60);
    ExpectShared({&a, &b, &bare}, 0, 100, 10, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"b:value=60", "a:value=60"}));
}

TEST(CXLinkedRange, DestroyedMemberLeavesItsRing)
{
    std::vector<std::string> log;
    Listener la("a", &log, 0, 100, 10);
    Listener lb("b", &log, 0, 300, 20);
    CXLinkedRange a(&la);
    {
        auto b = std::make_unique<CXLinkedRange>(&lb);
        CXLinkedRange::Link(&a, b.get());
        a.SetValue(250);
        ExpectShared({&a, b.get()}, 0, 300, 20, 250);
        log.clear();
    }
    EXPECT_TRUE(a.IsAlone());
    ExpectShared({&a}, 0, 100, 10, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"a:range", "a:value=100"}));
}

} // namespace
