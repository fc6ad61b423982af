#include "clock/AppClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace appclocktests {

TEST(AppClock, RaiseToMovesTheClockOnButNeverBack)
{
    struct Case
    {
        double start, raise, expected;
    };
    const Case cases[] = {{5.0, 7.5, 7.5}, {5.0, 4.0, 5.0}, {5.0, 5.0, 5.0}, {0.0, 0.25, 0.25}};
    for (const Case& c : cases) {
        AppClock::Set(c.start);
        AppClock::RaiseTo(c.raise);
        EXPECT_EQ(AppClock::Get(), c.expected) << c.start << " raised to " << c.raise;
    }
}

// The interface thread raises the clock to its real time while a test moves
// it on from another thread: no step forward is lost.
TEST(AppClock, AnAdvanceFromAnotherThreadIsNeverUndoneByARaise)
{
    AppClock::Set(0.0);
    constexpr int kSteps = 20000;
    std::thread raiser([] {
        for (int i = 1; i <= kSteps; ++i)
            AppClock::RaiseTo(double(i) / kSteps);
    });
    for (int i = 0; i < kSteps; ++i)
        AppClock::Advance(1.0);
    raiser.join();
    EXPECT_GE(AppClock::Get(), double(kSteps));
    EXPECT_LE(AppClock::Get(), double(kSteps) + 1.0);
    AppClock::Set(0.0);
}

} // namespace appclocktests
