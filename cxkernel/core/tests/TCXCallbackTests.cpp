/*
 * Checks a callback handle that shares one reference-counted callable among its copies. Invoke
 * passes one pointer through the handle to the callable and brings back an int32_t, with -1 as the
 * answer when there is nothing to call. The tests cover ownership, the result of each callable
 * kind used here, and empty functions, which also write a log line.
 */
#include "tasks/TCXCallback.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CountedCallable : public TCXCallbackBase
{
public:
    explicit CountedCallable(int* deletions) : m_deletions(deletions) {}
    ~CountedCallable() override { ++*m_deletions; }
    int32_t Invoke(void*) override { return 7; }

private:
    int* m_deletions;
};

struct Receiver
{
    void* seen = nullptr;
    int calls = 0;
    void TakePtr(void* p) { seen = p; }
    void Touch() { ++calls; }
    int32_t Answer() { return 42; }
    int32_t Echo(void* p) { return p ? 5 : 6; }
};

TEST(TCXCallback, CopiesShareOneCallableDeletedAtTheLastRelease)
{
    int deletions = 0;
    // The handle takes over the new callable without raising its count: three handles later give a
    // use count of 3, not 4.
    auto* first = new TCXCallback(new CountedCallable(&deletions));
    auto* second = new TCXCallback(*first);
    TCXCallback third;
    third = *second;
    EXPECT_EQ(first->Callable()->UseCount(), 3);
    EXPECT_EQ(third.Invoke(nullptr), 7);
    delete first;
    delete second;
    EXPECT_EQ(deletions, 0);
    third = TCXCallback(); // the last holder lets go
    EXPECT_EQ(deletions, 1);
    EXPECT_FALSE(third.IsSet());
    EXPECT_EQ(third.Invoke(nullptr), -1);
}

// Targets that return nothing answer 1, int targets pass on their own result, and bool targets
// give 1 or 0. A plain base callable answers -1, the same as an unset handle.
TEST(TCXCallback, KindsAnswerAsTheyShould)
{
    Receiver r;
    int token = 0;
    EXPECT_EQ(TCXCallback(new TCXCallbackCPPVoidPtr<Receiver>(&r, &Receiver::TakePtr)).Invoke(&token), 1);
    EXPECT_EQ(r.seen, &token);
    EXPECT_EQ(TCXCallback(new TCXCallbackCPPVoidVoid<Receiver>(&r, &Receiver::Touch)).Invoke(nullptr), 1);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(TCXCallback(new TCXCallbackCPPIntVoid<Receiver>(&r, &Receiver::Answer)).Invoke(nullptr), 42);
    EXPECT_EQ(TCXCallback(new TCXCallbackCPPIntPtr<Receiver>(&r, &Receiver::Echo)).Invoke(&token), 5);
    EXPECT_EQ(TCXCallback(new TCXCallbackBase).Invoke(nullptr), -1);

    void* got = nullptr;
    EXPECT_EQ(TCXCallback::FromFunction([&](void* p) { got = p; }).Invoke(&token), 1);
    EXPECT_EQ(got, &token);
    EXPECT_EQ(TCXCallback(new TCXCallbackBoostBool([](void* p) { return p != nullptr; })).Invoke(&token), 1);
    EXPECT_EQ(TCXCallback(new TCXCallbackBoostBool([](void* p) { return p != nullptr; })).Invoke(nullptr), 0);
}

// Here the handle does hold a callable, but the function inside is empty. Calling an empty
// std::function would throw, so both kinds log a line and answer -1 instead.
TEST(TCXCallback, EmptyFunctionsAreNotCalled)
{
    LogCapture log;
    EXPECT_EQ(TCXCallback::FromFunction(nullptr).Invoke(nullptr), -1);
    EXPECT_EQ(TCXCallback(new TCXCallbackBoostBool(nullptr)).Invoke(nullptr), -1);
    auto lines = log.Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "TCXCallbackStdFunction::Invoke> empty function");
}

} // namespace
