#include "time/CXDateTime.h"
#include "time/CXTestClock.h"
#include "time/CXTime.h"
#include "time/TTimeDate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Runs a test body under a fixed time zone and puts the old one back.
class TimeZone
{
public:
    explicit TimeZone(const char* zone)
    {
        m_environment.Set("TZ", zone);
        tzset();
    }
    ~TimeZone()
    {
        m_environment.Restore();
        tzset();
    }

private:
    vosktest::EnvironmentGuard m_environment{"TZ"};
};

// 2015-05-26 08:49:37 UTC, a Tuesday.
constexpr int64_t kMay26 = 1432630177000;

TEST(CXTime, FileTimeAndUnixMillisConvert)
{
    EXPECT_EQ(CXUnixMillisToFileTime(0), 116444736000000000);
    EXPECT_EQ(CXFileTimeToUnixMillis(116444736000000000), 0);
    for (int64_t ms : {int64_t(0), int64_t(1), kMay26, int64_t(-5000), int64_t(32503679998000)})
        EXPECT_EQ(CXFileTimeToUnixMillis(CXUnixMillisToFileTime(ms)), ms);
    EXPECT_EQ(CXMillisToTimeSpan(15000), 150000000);
    EXPECT_EQ(CXTimeSpanToMillis(150000000), 15000);
    EXPECT_TRUE(CXFileTimeBefore(1, 2));
    EXPECT_TRUE(CXFileTimeNotBefore(2, 2));
    EXPECT_FALSE(CXHasTime(0));
}

TEST(CXTime, ClocksReadTheKernelSeam)
{
    CXTestClock clock;
    clock.SetRealtimeNanos(kMay26 * 1000000 + 999999);
    clock.Install();
    EXPECT_EQ(CXUnixTimeMillis(), kMay26);
    EXPECT_EQ(CXFileTimeNow(), CXUnixMillisToFileTime(kMay26) + 9999);

    const int64_t millis = CXElapsedMillis();
    const uint64_t nanos = CXTimeNanoseconds();
    clock.AdvanceMillis(2500);
    EXPECT_EQ(CXElapsedMillis() - millis, 2500);
    EXPECT_EQ(CXTimeNanoseconds() - nanos, 2500000000u);
    EXPECT_EQ(CXElapsedUnits(1000) - uint64_t(millis), 2500u);
}

TEST(CXTime, TestClockSleepsAdvanceItUnlessTheTestHoldsTime)
{
    CXTestClock clock;
    clock.Install();
    const int64_t start = CXClock::MonotonicNanos();
    CXClock::SleepMillis(40);
    EXPECT_EQ(CXClock::MonotonicNanos() - start, 40000000);
    clock.SetSleepsAdvance(false);
    CXClock::SleepMillis(1000);
    EXPECT_EQ(CXClock::MonotonicNanos() - start, 40000000);
    // The test's own steps still move it, and sleeps are still counted.
    clock.AdvanceMillis(5);
    EXPECT_EQ(CXClock::MonotonicNanos() - start, 45000000);
    EXPECT_EQ(clock.SleepCount(), 2u);
    clock.SetSleepsAdvance(true);
    CXClock::SleepMillis(10);
    EXPECT_EQ(CXClock::MonotonicNanos() - start, 55000000);
}

TEST(CXTime, ElapsedUnitsDoNotOverflowForDaysOfUptime)
{
    const uint64_t threeDays = 3ull * 86400 * 1000000000;
    EXPECT_EQ(CXScaleElapsed(threeDays, 1000000000, 1000000000), threeDays);
    // A 10 MHz counter, as some systems have.
    EXPECT_EQ(CXScaleElapsed(3ull * 86400 * 10000000, 10000000, 1000000000), threeDays);
    EXPECT_EQ(CXScaleElapsed(25000000, 10000000, 1000), 2500u);
    EXPECT_EQ(CXScaleElapsed(5, 0, 1000), 0u);
}

TEST(CXDateTime, TextsOfTheExamples)
{
    TimeZone utc("UTC");
    const CXDateTime t = CXDateTime::FromUnixMillis(kMay26 + 999);
    EXPECT_EQ(t.year, 2015);
    EXPECT_EQ(t.month, 5);
    EXPECT_EQ(t.day, 26);
    EXPECT_EQ(t.weekday, 2);
    EXPECT_EQ(t.dayOfYear, 145);
    EXPECT_STREQ(t.DateText().Text(), "26-MAY-2015");
    EXPECT_STREQ(t.TimeText().Text(), "08:49:37");
    EXPECT_STREQ(t.StampText().Text(), "TUE, 26 MAY 2015 08:49:37 GMT");
    EXPECT_EQ(t.ToUnixMillis(), kMay26);

    CXDateTime early = t;
    early.hour = 8;
    early.minute = 5;
    early.second = 3;
    EXPECT_STREQ(early.TimeText().Text(), "08:05:03");

    EXPECT_EQ(CXDayStartMillis(kMay26), kMay26 - ((8 * 60 + 49) * 60 + 37) * 1000);

    CXDateTime odd = t;
    odd.weekday = 7;
    odd.month = 13;
    EXPECT_STREQ(odd.WeekdayName(), "err");
    EXPECT_STREQ(odd.MonthName(), "err");
    // Printed as they are, not turned into another time.
    EXPECT_STREQ(odd.StampText().Text(), "err, 26 err 2015 08:49:37 GMT");
    CXDateTime lateMonth = t;
    lateMonth.month = 13;
    EXPECT_STREQ(lateMonth.StampText().Text(), "TUE, 26 err 2015 08:49:37 GMT");
    // The weekday is the record's field.
    CXDateTime named = t;
    named.weekday = 4;
    EXPECT_STREQ(named.StampText().Text(), "THU, 26 MAY 2015 08:49:37 GMT");
}

TEST(CXDateTime, OutOfRangeTimesAreNil)
{
    TimeZone utc("UTC");
    for (int64_t ms : {int64_t(-1000), int64_t(32503679999000), INT64_MAX}) {
        const CXDateTime t = CXDateTime::FromUnixMillis(ms);
        EXPECT_TRUE(t.IsZero()) << ms;
        EXPECT_STREQ(t.DateText().Text(), "nil");
        EXPECT_STREQ(t.TimeText().Text(), "nil");
        EXPECT_STREQ(t.StampText().Text(), "nil");
        EXPECT_STREQ(t.WeekdayName(), "nil");
        EXPECT_EQ(t.ToUnixMillis(), 0);
    }
    EXPECT_EQ(CXDateTime::FromUnixMillis(32503679998000).year, 2999);
}

TEST(CXDateTime, StampIsUtcWhateverTheLocalZone)
{
    TimeZone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    const CXDateTime t = CXDateTime::FromUnixMillis(kMay26);
    EXPECT_EQ(t.hour, 10);
    EXPECT_STREQ(t.TimeText().Text(), "10:49:37");
    EXPECT_STREQ(t.StampText().Text(), "TUE, 26 MAY 2015 08:49:37 GMT");
    EXPECT_EQ(t.ToUnixMillis(), kMay26);
    // Local 00:30 on Wednesday is 22:30 on Tuesday in UTC.
    CXDateTime midnight = t;
    midnight.day = 27;
    midnight.weekday = 3;
    midnight.hour = 0;
    midnight.minute = 30;
    midnight.second = 0;
    EXPECT_STREQ(midnight.StampText().Text(), "TUE, 26 MAY 2015 22:30:00 GMT");
}

class TTimeDateTest : public ::testing::Test
{
protected:
    void SetUp() override { TTimeDate::SetDateFormat("d/M/yyyy", "/"); }
    void TearDown() override { TTimeDate::SetDateFormat(nullptr, nullptr); }
};

TEST_F(TTimeDateTest, ParseDateOfTheExamples)
{
    struct Case
    {
        const char* text;
        uint32_t year, month, day;
    };
    const Case cases[] = {
        {"29/2/2016", 2016, 2, 29}, {"31/2/2015", 2015, 2, 28}, {"5/13/98", 1998, 12, 5},
        {"1/1/05", 2005, 1, 1},     {"0/0/3000", 2500, 1, 1},   {"31/4/1300", 1400, 4, 30},
    };
    for (const Case& c : cases) {
        TTimeDate date;
        ASSERT_TRUE(date.ParseDate(c.text)) << c.text;
        EXPECT_EQ(date.Year(), c.year) << c.text;
        EXPECT_EQ(date.Month(), c.month) << c.text;
        EXPECT_EQ(date.Day(), c.day) << c.text;
        EXPECT_EQ(date.Weekday(), TTimeDate::WeekdayOf(c.year, c.month, c.day)) << c.text;
    }

    TTimeDate partial;
    partial.SetDate(2010, 6, 15);
    EXPECT_FALSE(partial.ParseDate("3/4"));
    EXPECT_EQ(partial.Day(), 3u);
    EXPECT_EQ(partial.Month(), 4u);
    EXPECT_EQ(partial.Year(), 2010u);
    EXPECT_FALSE(partial.ParseDate(""));
}

TEST_F(TTimeDateTest, WeekdaysAndWordsKeepTheirLayout)
{
    EXPECT_EQ(TTimeDate::WeekdayOf(2016, 1, 1), 5u);
    EXPECT_EQ(TTimeDate::WeekdayOf(2000, 2, 29), 2u);
    EXPECT_EQ(TTimeDate::WeekdayOf(2015, 5, 26), 2u);

    TTimeDate date(0xAB000000u, 0xCD000000u);
    date.SetDate(2016, 1, 1);
    date.SetTime(23, 59, 58, 200);
    EXPECT_EQ(date.DateWord(), 0xCD000000u | (2016u << 12) | (1u << 8) | (1u << 3) | 5u);
    EXPECT_EQ(date.TimeWord(), 0xAB000000u | (23u << 19) | (59u << 13) | (58u << 7) | (200u & 127));
    EXPECT_STREQ(date.DateText(), "1/1/2016");
    EXPECT_STREQ(date.DateTimeText(), "1/1/2016, 23:59");
    EXPECT_STREQ(date.TimeDateText(), "23:59, 1/1/2016");
    EXPECT_STREQ(TTimeDate::DateSeparator(), "/");

    TTimeDate::SetDateFormat("dd.MM.yy", nullptr);
    EXPECT_STREQ(TTimeDate::DateSeparator(), ".");
    EXPECT_STREQ(date.DateText(), "01.01.16");
}

TEST_F(TTimeDateTest, Time64Conversions)
{
    TimeZone utc("UTC");
    TTimeDate date;
    date.SetDate(50, 3, 4);
    EXPECT_EQ(date.DateToTime64(), 2529964800); // 2050-03-04 00:00 UTC
    date.SetDate(95, 3, 4);
    EXPECT_EQ(date.DateToTime64(), 0);
    date.SetDate(2015, 5, 26);
    EXPECT_EQ(date.DateToTime64(), kMay26 / 1000 - ((8 * 60 + 49) * 60 + 37));

    TTimeDate fromTime(0x11000000u | (3u << 19), 0x22000000u);
    fromTime.SetDateFromTime64(kMay26 / 1000);
    EXPECT_EQ(fromTime.Year(), 2015u);
    EXPECT_EQ(fromTime.Month(), 5u);
    EXPECT_EQ(fromTime.Day(), 26u);
    EXPECT_EQ(fromTime.Weekday(), 2u);
    EXPECT_EQ(fromTime.TimeWord(), 0x11000000u | (3u << 19));
    EXPECT_EQ(fromTime.DateWord() >> 24, 0x22u);

    fromTime.SetDateTimeFromTime64(kMay26 / 1000);
    EXPECT_EQ(fromTime.Hour(), 8u);
    EXPECT_EQ(fromTime.Minute(), 49u);
    EXPECT_EQ(fromTime.Second(), 37u);
    EXPECT_EQ(fromTime.Millis(), 0u);
    EXPECT_EQ(fromTime.TimeWord() >> 24, 0x11u);

    CXTestClock clock;
    clock.SetRealtimeNanos(kMay26 * 1000000 + 300000000);
    clock.Install();
    TTimeDate now;
    now.SetNow();
    EXPECT_EQ(now.Year(), 2015u);
    EXPECT_EQ(now.Hour(), 8u);
    EXPECT_EQ(now.Millis(), 300u & 127);
}

} // namespace
