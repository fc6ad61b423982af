/*
 * Converts between Unix milliseconds and local calendar fields, and turns those fields into texts.
 * FromUnixMillis() fills a record, the text methods read it, and ToUnixMillis() takes it back to a
 * time. The zero record runs through it all as "no time": a failed conversion yields it, the texts
 * print it as "nil", and it converts back to 0.
 */
#include "time/CXDateTime.h"

#include "time/CXTime.h"

#include <algorithm>
#include <ctime>

namespace {

constexpr int64_t kLastSecond = 32503679998; // 2999-12-31 23:59:58 UTC

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return std::clamp(value, low, high);
}

const char* const kWeekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

} // namespace

CXDateTime CXDateTime::FromUnixMillis(int64_t millis)
{
    // The milliseconds within the second are lost here: 1999 becomes second 1, for which
    // ToUnixMillis() gives 1000.
    const int64_t seconds = millis / 1000;
    CXDateTime result;
    if (seconds < 0 || seconds > kLastSecond)
        return result;
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    // localtime_r needs no lock of its own.
    if (!localtime_r(&t, &local))
        return result;
    // The C library may report second 60 for a leap second; the clamp keeps it at 59.
    result.second = Clamp(local.tm_sec, 0, 59);
    result.minute = Clamp(local.tm_min, 0, 59);
    result.hour = Clamp(local.tm_hour, 0, 23);
    result.day = Clamp(local.tm_mday, 1, 31);
    result.month = Clamp(local.tm_mon + 1, 1, 12);
    result.year = local.tm_year + 1900;
    result.weekday = Clamp(local.tm_wday, 0, 6);
    result.dayOfYear = Clamp(local.tm_yday, 0, 366);
    return result;
}

CXDateTime CXDateTime::Now()
{
    return FromUnixMillis(CXUnixTimeMillis());
}

bool CXDateTime::IsZero() const
{
    // A converted time never matches, because its day and month are at least 1.
    return second == 0 && minute == 0 && hour == 0 && day == 0 && month == 0 && year == 0 && weekday == 0 &&
           dayOfYear == 0;
}

int64_t CXDateTime::ToUnixMillis() const
{
    if (IsZero())
        return 0;
    std::tm local{};
    local.tm_sec = second;
    local.tm_min = minute;
    local.tm_hour = hour;
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    // -1 makes mktime work out from the date whether daylight saving applies. The weekday and
    // dayOfYear play no part in the conversion.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local)) * 1000;
}

const char* CXDateTime::WeekdayName() const
{
    if (IsZero())
        return "nil";
    return (weekday >= 0 && weekday <= 6) ? kWeekdays[weekday] : "err";
}

const char* CXDateTime::MonthName() const
{
    if (IsZero())
        return "nil";
    return (month >= 1 && month <= 12) ? kMonths[month - 1] : "err";
}

CXString CXDateTime::DateText() const
{
    if (IsZero())
        return CXString("nil");
    return CXString::Format("%02d-%s-%04d", day, MonthName(), year);
}

CXString CXDateTime::TimeText() const
{
    if (IsZero())
        return CXString("nil");
    return CXString::Format("%02d:%02d:%02d", hour, minute, second);
}

CXString CXDateTime::StampText() const
{
    if (IsZero())
        return CXString("nil");
    // A record whose fields are out of their ranges is printed as it is, its
    // names "err": converting it would make another time of it.
    const bool valid = second >= 0 && second <= 59 && minute >= 0 && minute <= 59 && hour >= 0 && hour <= 23 &&
                       day >= 1 && day <= 31 && month >= 1 && month <= 12 && weekday >= 0 && weekday <= 6;
    if (!valid)
        return CXString::Format("%s, %02d %s %04d %02d:%02d:%02d GMT", WeekdayName(), day, MonthName(), year, hour,
                                minute, second);
    // The record is local time; a text that says GMT prints the UTC fields.
    const time_t t = static_cast<time_t>(ToUnixMillis() / 1000);
    std::tm utc{};
    if (!gmtime_r(&t, &utc))
        return CXString("nil");
    // The weekday is the record's own, moved by the day the conversion crossed.
    const int32_t localDay = (year * 12 + (month - 1)) * 31 + day;
    const int32_t utcDay = ((utc.tm_year + 1900) * 12 + utc.tm_mon) * 31 + utc.tm_mday;
    const int32_t shift = utcDay > localDay ? 1 : (utcDay < localDay ? -1 : 0);
    CXDateTime fields;
    fields.weekday = (weekday + shift + 7) % 7;
    fields.month = utc.tm_mon + 1;
    fields.year = utc.tm_year + 1900;
    fields.day = utc.tm_mday;
    return CXString::Format("%s, %02d %s %04d %02d:%02d:%02d GMT", fields.WeekdayName(), utc.tm_mday,
                            fields.MonthName(), fields.year, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

int64_t CXDayStartMillis(int64_t millis)
{
    CXDateTime day = CXDateTime::FromUnixMillis(millis);
    if (day.IsZero())
        return 0;
    // The day stays at 1 or more, so this can't turn into the zero record. ToUnixMillis() picks
    // the daylight saving state of midnight, which may differ from that of the given moment.
    day.second = 0;
    day.minute = 0;
    day.hour = 0;
    return day.ToUnixMillis();
}
