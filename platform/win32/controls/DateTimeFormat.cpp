/*
 * Turns date format strings into lists of fields, prints times through those lists, and does the
 * calendar arithmetic for stepping and typing into single fields. ParseDateFormat runs once for a
 * format, and its elements then serve FormatDate for any number of times. Arithmetic across days
 * goes through a day count from 1970, which avoids month and leap year cases. Functions that
 * change a time finish with Normalised, so the weekday fits the date. They work on the date as
 * given and expect a valid one, which IsValidTime can check.
 */
#include "internal/DateTimeFormat.h"

#include <algorithm>
#include <ctime>

namespace win32::controls {

namespace {

constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;

constexpr std::u16string_view kMonths[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};
constexpr std::u16string_view kWeekdays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                              u"Thursday", u"Friday", u"Saturday"};

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Counts years from March, so that a leap day is the last day of its year. For 1970-01-01 the
    // year becomes 1969, era 4 and yoe 369; doy is 306 and doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The months from March on have lengths that this formula reproduces: 0, 31, 61 and 92 days
    // lie before March, April, May and June.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d)
{
    z += 719468;
    // An era is 400 years, or 146097 days. The correction for negative numbers makes the division
    // round down instead of towards zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365, so the last day of a leap year doesn't slip
    // into the next year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March as 0; 10 and 11 are January and February, which belong to the
    // following calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

// Brings a value into the count numbers starting at low. In a month of 31 days, 32 becomes 1 and 0
// becomes 31. count must be above zero.
int Wrap(int value, int low, int count)
{
    int v = (value - low) % count;
    // The remainder of a negative number is negative in C++, so it is lifted into the range.
    if (v < 0)
        v += count;
    return low + v;
}

std::u16string Number(int value, int minDigits)
{
    std::u16string digits;
    // Runs at least once, so zero gives "0". Values are expected not to be negative.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    while (static_cast<int>(digits.size()) < minDigits)
        digits.insert(digits.begin(), u'0');
    return digits;
}

// Case matters: M is the month and m the minute. From three letters on, d and M mean names instead
// of numbers. Other characters stand for themselves.
DateField FieldOfLetter(char16_t c, int width)
{
    switch (c) {
    case u'd':
        return width >= 3 ? DateField::DayOfWeek : DateField::Day;
    case u'M':
        return width >= 3 ? DateField::MonthName : DateField::Month;
    case u'y':
        return DateField::Year;
    case u'h':
        return DateField::Hour12;
    case u'H':
        return DateField::Hour24;
    case u'm':
        return DateField::Minute;
    case u's':
        return DateField::Second;
    case u't':
        return DateField::AmPm;
    default:
        return DateField::Literal;
    }
}

// Joins neighbouring literals, so the comma and the space in "dddd, MMMM" become one element.
void AddLiteral(std::vector<DateElement>* out, std::u16string_view text)
{
    if (text.empty())
        return;
    if (!out->empty() && out->back().field == DateField::Literal)
        out->back().literal += text;
    else
        out->push_back(DateElement{DateField::Literal, 0, std::u16string(text)});
}

} // namespace

// Splits a format into fields and literal text. "h 'o''clock'" gives the hour and one literal, "
// o'clock".
std::vector<DateElement> ParseDateFormat(std::u16string_view format)
{
    std::vector<DateElement> out;
    size_t i = 0;
    while (i < format.size()) {
        const char16_t c = format[i];
        // Must be tested before quoted text, which would otherwise take the pair as an empty
        // quotation.
        if (c == u'\'' && i + 1 < format.size() && format[i + 1] == u'\'') {
            AddLiteral(&out, u"'");
            i += 2;
            continue;
        }
        if (c == u'\'') {
            // Quoted text runs to the next lone quote; a doubled quote inside is one.
            std::u16string text;
            ++i;
            // A quotation that is never closed runs to the end of the format.
            while (i < format.size()) {
                if (format[i] == u'\'') {
                    if (i + 1 < format.size() && format[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += format[i++];
            }
            AddLiteral(&out, text);
            continue;
        }
        // Repeats of one character form a single field, and their number is its width: "dddd" is
        // one weekday of width 4.
        size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        const DateField field = FieldOfLetter(c, static_cast<int>(run));
        if (field == DateField::Literal)
            AddLiteral(&out, format.substr(i, run));
        else
            out.push_back(DateElement{field, static_cast<int>(run), {}});
        i += run;
    }
    return out;
}

std::u16string DateElementText(const DateElement& e, const SYSTEMTIME& t)
{
    const bool two = e.width >= 2;
    switch (e.field) {
    case DateField::Literal:
        return e.literal;
    case DateField::Day:
        return Number(t.wDay, two ? 2 : 1);
    case DateField::DayOfWeek: {
        // Works the weekday out from the date instead of trusting wDayOfWeek, which a caller may
        // not have filled in.
        const std::u16string_view name = WeekdayName(DayOfWeek(t.wYear, t.wMonth, t.wDay), e.width >= 4);
        return std::u16string(name);
    }
    case DateField::Month:
        return Number(t.wMonth, two ? 2 : 1);
    case DateField::MonthName:
        return std::u16string(MonthName(t.wMonth, e.width >= 4));
    case DateField::Year:
        // The year 2024 prints as "4" at width 1, "24" at width 2 and "2024" at any greater width.
        if (e.width == 1)
            return Number(t.wYear % 10, 1);
        if (e.width == 2)
            return Number(t.wYear % 100, 2);
        return Number(t.wYear, 4);
    case DateField::Hour12: {
        // Hours 0 and 12 both print as 12, and 13 prints as 1.
        const int h = t.wHour % 12;
        return Number(h == 0 ? 12 : h, two ? 2 : 1);
    }
    case DateField::Hour24:
        return Number(t.wHour, two ? 2 : 1);
    case DateField::Minute:
        return Number(t.wMinute, two ? 2 : 1);
    case DateField::Second:
        return Number(t.wSecond, two ? 2 : 1);
    case DateField::AmPm:
        return two ? (t.wHour < 12 ? u"AM" : u"PM") : (t.wHour < 12 ? u"A" : u"P");
    }
    return {};
}

std::u16string FormatDate(const std::vector<DateElement>& elements, const SYSTEMTIME& time)
{
    std::u16string text;
    for (const DateElement& e : elements)
        text += DateElementText(e, time);
    return text;
}

// The views refer to string literals, so they stay valid for the whole run.
std::u16string_view DefaultDateFormat(DWORD style)
{
    // DTS_TIMEFORMAT has more than one bit and shares one with DTS_UPDOWN, so the whole mask has
    // to match.
    if ((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT)
        return u"h:mm:ss tt";
    if (style & DTS_LONGDATEFORMAT)
        return u"dddd, MMMM dd, yyyy";
    return u"M/d/yyyy";
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 0 for a month out of range keeps the table from being read outside its bounds.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Sunday is 0. Day 0 gives 4, Thursday. Dates before 1970 can give a negative remainder, which
// Wrap corrects: a remainder of -1 becomes 6.
int DayOfWeek(int year, int month, int day)
{
    // 1970-01-01 was a Thursday.
    return Wrap(static_cast<int>((DaysFromCivil(year, month, day) + 4) % 7), 0, 7);
}

bool IsValidTime(const SYSTEMTIME& t)
{
    // The month is checked before DaysInMonth uses it. Weekday and milliseconds aren't examined.
    return t.wYear >= kFirstYear && t.wYear <= kLastYear && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
           t.wDay <= DaysInMonth(t.wYear, t.wMonth) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

// Derives the weekday from the date, so the date has to be final before the call. Milliseconds are
// dropped.
SYSTEMTIME Normalised(SYSTEMTIME t)
{
    t.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
    t.wMilliseconds = 0;
    return t;
}

SYSTEMTIME LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(tm.tm_year + 1900);
    t.wMonth = static_cast<WORD>(tm.tm_mon + 1);
    t.wDay = static_cast<WORD>(tm.tm_mday);
    t.wHour = static_cast<WORD>(tm.tm_hour);
    t.wMinute = static_cast<WORD>(tm.tm_min);
    // A leap second can be reported as 60, which IsValidTime would refuse.
    t.wSecond = static_cast<WORD>(std::min(tm.tm_sec, 59));
    return Normalised(t);
}

// Seconds since 1970-01-01 on the value's own clock, with no time zone, for comparing times as
// plain numbers. 1970-01-02 00:01:00 gives 86460.
int64_t TimeKey(const SYSTEMTIME& t)
{
    return ((DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 24 + t.wHour) * 60 + t.wMinute) * 60 + t.wSecond;
}

SYSTEMTIME AddDays(const SYSTEMTIME& t, int days)
{
    const int64_t first = DaysFromCivil(kFirstYear, 1, 1);
    const int64_t last = DaysFromCivil(kLastYear, 12, 31);
    // Stops at the first and last supported day instead of failing; the time of day is kept.
    const int64_t z = std::clamp<int64_t>(DaysFromCivil(t.wYear, t.wMonth, t.wDay) + days, first, last);
    int y = 0, m = 0, d = 0;
    CivilFromDays(z, &y, &m, &d);
    SYSTEMTIME out = t;
    out.wYear = static_cast<WORD>(y);
    out.wMonth = static_cast<WORD>(m);
    out.wDay = static_cast<WORD>(d);
    return Normalised(out);
}

SYSTEMTIME AddMonths(const SYSTEMTIME& t, int months)
{
    // Counts months as year * 12 + month from 0, so carrying into another year needs no special
    // case. 2024-01-31 plus one month is index 24289, which is February 2024, and the day is cut
    // to 29.
    const int64_t index = std::clamp<int64_t>(static_cast<int64_t>(t.wYear) * 12 + (t.wMonth - 1) + months,
                                              int64_t{kFirstYear} * 12, int64_t{kLastYear} * 12 + 11);
    SYSTEMTIME out = t;
    out.wYear = static_cast<WORD>(index / 12);
    out.wMonth = static_cast<WORD>(index % 12 + 1);
    out.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(out.wYear, out.wMonth)));
    return Normalised(out);
}

// Moves one field and, except for the weekday, doesn't carry into larger ones: minute 59 plus one
// is 0 in the same hour.
SYSTEMTIME StepField(const SYSTEMTIME& time, DateField field, int delta)
{
    SYSTEMTIME t = time;
    switch (field) {
    case DateField::Day:
        t.wDay = static_cast<WORD>(Wrap(t.wDay + delta, 1, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case DateField::DayOfWeek:
        // A weekday can't change without the date, so this moves by whole days and may cross into
        // another month.
        return AddDays(t, delta);
    case DateField::Month:
    case DateField::MonthName:
        t.wMonth = static_cast<WORD>(Wrap(t.wMonth + delta, 1, 12));
        // The new month may be shorter: 31 March stepped back becomes 28 or 29 February.
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case DateField::Year:
        // Years stop at the ends of the range instead of wrapping round.
        t.wYear = static_cast<WORD>(std::clamp(t.wYear + delta, kFirstYear, kLastYear));
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case DateField::Hour12:
        // Keeps the half of the day: 23 plus one gives 12 + 0 = 12, so 11 PM becomes 12 PM.
        t.wHour = static_cast<WORD>(t.wHour / 12 * 12 + Wrap(t.wHour % 12 + delta, 0, 12));
        break;
    case DateField::Hour24:
        t.wHour = static_cast<WORD>(Wrap(t.wHour + delta, 0, 24));
        break;
    case DateField::Minute:
        t.wMinute = static_cast<WORD>(Wrap(t.wMinute + delta, 0, 60));
        break;
    case DateField::Second:
        t.wSecond = static_cast<WORD>(Wrap(t.wSecond + delta, 0, 60));
        break;
    case DateField::AmPm:
        // An even number of steps ends in the same half of the day.
        if (delta % 2 != 0)
            t.wHour = static_cast<WORD>((t.wHour + 12) % 24);
        break;
    case DateField::Literal:
        break;
    }
    return Normalised(t);
}

// Moves one field to its first or last value and leaves the year untouched.
SYSTEMTIME FieldLimit(const SYSTEMTIME& time, DateField field, bool last)
{
    SYSTEMTIME t = time;
    switch (field) {
    case DateField::Day:
        t.wDay = static_cast<WORD>(last ? DaysInMonth(t.wYear, t.wMonth) : 1);
        break;
    case DateField::DayOfWeek:
        // Goes to the Sunday or Saturday of the same week: from a Wednesday (3) that is 3 days
        // back or 3 days ahead.
        return AddDays(t, (last ? 6 : 0) - DayOfWeek(t.wYear, t.wMonth, t.wDay));
    case DateField::Month:
    case DateField::MonthName:
        t.wMonth = static_cast<WORD>(last ? 12 : 1);
        t.wDay = static_cast<WORD>(std::min<int>(t.wDay, DaysInMonth(t.wYear, t.wMonth)));
        break;
    case DateField::Hour12:
        t.wHour = static_cast<WORD>(t.wHour / 12 * 12 + (last ? 11 : 0));
        break;
    case DateField::Hour24:
        t.wHour = static_cast<WORD>(last ? 23 : 0);
        break;
    case DateField::Minute:
        t.wMinute = static_cast<WORD>(last ? 59 : 0);
        break;
    case DateField::Second:
        t.wSecond = static_cast<WORD>(last ? 59 : 0);
        break;
    case DateField::AmPm:
        t.wHour = static_cast<WORD>(t.wHour % 12 + (last ? 12 : 0));
        break;
    case DateField::Year:
    case DateField::Literal:
        break;
    }
    return Normalised(t);
}

bool IsEditable(DateField field)
{
    return field != DateField::Literal;
}

// The most digits a field can take; 0 marks fields that aren't entered as numbers, which
// SetFieldValue refuses as well.
int FieldDigits(DateField field)
{
    switch (field) {
    case DateField::Day:
    case DateField::Month:
    case DateField::Hour12:
    case DateField::Hour24:
    case DateField::Minute:
    case DateField::Second:
        return 2;
    case DateField::Year:
        return 4;
    default:
        return 0;
    }
}

// The largest number that can be entered; for the day it depends on the month and year in t.
int FieldMaximum(DateField field, const SYSTEMTIME& t)
{
    switch (field) {
    case DateField::Day:
        return DaysInMonth(t.wYear, t.wMonth);
    case DateField::Month:
        return 12;
    case DateField::Hour12:
        return 12;
    case DateField::Hour24:
        return 23;
    case DateField::Minute:
    case DateField::Second:
        return 59;
    case DateField::Year:
        return kLastYear;
    default:
        return 0;
    }
}

// Checks the value before writing, so *t is unchanged when the result is false. Unlike StepField,
// it rejects a value out of range instead of wrapping it.
bool SetFieldValue(SYSTEMTIME* t, DateField field, int value)
{
    switch (field) {
    case DateField::Day:
        if (value < 1 || value > DaysInMonth(t->wYear, t->wMonth))
            return false;
        t->wDay = static_cast<WORD>(value);
        break;
    case DateField::Month:
        if (value < 1 || value > 12)
            return false;
        t->wMonth = static_cast<WORD>(value);
        // The month is stored first, because the day is cut to the length of the new month.
        t->wDay = static_cast<WORD>(std::min<int>(t->wDay, DaysInMonth(t->wYear, t->wMonth)));
        break;
    case DateField::Year:
        if (value < kFirstYear || value > kLastYear)
            return false;
        t->wYear = static_cast<WORD>(value);
        t->wDay = static_cast<WORD>(std::min<int>(t->wDay, DaysInMonth(t->wYear, t->wMonth)));
        break;
    case DateField::Hour12:
        if (value < 1 || value > 12)
            return false;
        // 12 counts as 0 within its half of the day: typing 12 in the morning gives hour 0, and 3
        // in the afternoon gives 15.
        t->wHour = static_cast<WORD>(t->wHour / 12 * 12 + value % 12);
        break;
    case DateField::Hour24:
        if (value < 0 || value > 23)
            return false;
        t->wHour = static_cast<WORD>(value);
        break;
    case DateField::Minute:
    case DateField::Second:
        if (value < 0 || value > 59)
            return false;
        (field == DateField::Minute ? t->wMinute : t->wSecond) = static_cast<WORD>(value);
        break;
    default:
        return false;
    }
    *t = Normalised(*t);
    return true;
}

// Months count from 1, while the weekdays of WeekdayName count from 0. Both give an empty view for
// a number out of range and three letters for the short form.
std::u16string_view MonthName(int month, bool full)
{
    if (month < 1 || month > 12)
        return {};
    const std::u16string_view name = kMonths[month - 1];
    return full ? name : name.substr(0, 3);
}

std::u16string_view WeekdayName(int weekday, bool full)
{
    if (weekday < 0 || weekday > 6)
        return {};
    const std::u16string_view name = kWeekdays[weekday];
    return full ? name : name.substr(0, 3);
}

} // namespace win32::controls
