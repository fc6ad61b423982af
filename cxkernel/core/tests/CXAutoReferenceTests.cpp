/*
 * Checks through reference counts and a destruction counter that CXAutoReference keeps its object
 * alive exactly as long as somebody holds it. The first test steps through each operation on one
 * thread; the second lets copies race assignments to one shared reference.
 */
#include "memory/CXAutoReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// As Node's first base it pushes the counted base away from the object's start, and its value
// shows whether the object reached is intact.
struct Payload
{
    virtual ~Payload() = default;
    int value = 7;
};

// The counted part lies at an offset inside the object.
class Node : public Payload, public DynamicReferenceCount
{
public:
    explicit Node(std::atomic<int>& deaths, int id) : m_deaths(deaths), m_id(id) {}
    ~Node() override { ++m_deaths; }
    int Id() const { return m_id; }

private:
    std::atomic<int>& m_deaths;
    int m_id;
};

TEST(CXAutoReference, AdoptShareCopyAndMove)
{
    std::atomic<int> deaths{0};
    {
        auto a = CXAutoReference<Node>::Adopt(new Node(deaths, 1));
        ASSERT_TRUE(a);
        // Adopt takes over the reference the new object starts with, whereas Share below adds one
        // of its own.
        EXPECT_EQ(a->ReferenceCount(), 1u);
        EXPECT_EQ(a->value, 7);

        auto b = CXAutoReference<Node>::Share(a.Get());
        EXPECT_EQ(a->ReferenceCount(), 2u);
        CXAutoReference<Node> c(b);
        EXPECT_EQ(a->ReferenceCount(), 3u);
        const CXAutoReference<Node>& self = c;
        c = self; // self-assignment
        EXPECT_EQ(a->ReferenceCount(), 3u);
        CXAutoReference<Node> d(std::move(c));
        EXPECT_FALSE(c);
        EXPECT_EQ(a->ReferenceCount(), 3u);
        // Moving a reference onto itself must neither empty it nor drop the count.
        d.MoveAssign(d);
        EXPECT_EQ(d->Id(), 1);

        auto other = CXAutoReference<Node>::Adopt(new Node(deaths, 2));
        d = other; // the old object loses one reference, the new one gains one
        EXPECT_EQ(a->ReferenceCount(), 2u);
        EXPECT_EQ(other->ReferenceCount(), 2u);
        other.Reset();
        EXPECT_EQ(d->ReferenceCount(), 1u);
        d.Reset();
        // Only the second node is gone, as other and d have both let go; a and b still hold the
        // first until the scope ends.
        EXPECT_EQ(deaths, 1);
        EXPECT_FALSE(d);
        EXPECT_EQ(CXAutoReference<Node>::Share(nullptr).Get(), nullptr);
    }
    EXPECT_EQ(deaths, 2);
}

// Copies race assignments from several threads: no copy takes a freed object,
// every object dies exactly once, and the survivor's count is back at 1.
TEST(CXAutoReference, ConcurrentCopiesAndAssignments)
{
    std::atomic<int> deaths{0};
    auto first = CXAutoReference<Node>::Adopt(new Node(deaths, 1));
    CXAutoReference<Node> shared(first);
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    std::atomic<int> made{1};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                if (t % 2 == 0) {
                    // Counting starts at 1 for the node made before the threads, so four writing
                    // threads bring it to 1 + 4 * 3000 = 12001.
                    ++made;
                    shared = CXAutoReference<Node>::Adopt(new Node(deaths, t * kRounds + i + 2));
                } else {
                    const CXAutoReference<Node> copy(shared);
                    if (!copy || copy->value != 7 || copy->ReferenceCount() < 1)
                        ++bad;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(bad, 0);
    // The first node was replaced in shared, so only first still holds it.
    EXPECT_EQ(first->ReferenceCount(), 1u);
    EXPECT_EQ(shared->ReferenceCount(), 1u);
    shared.Reset();
    first.Reset();
    EXPECT_EQ(deaths, made);
}

} // namespace
