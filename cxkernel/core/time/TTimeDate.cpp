/*
 * Packs local dates and times into bit fields, and prints or parses them with a short date
 * pattern. The pattern and separator come from the C library's locale, read once on first need, or
 * from SetDateFormat(). Text methods copy the current formats out under a lock, build a string
 * without it and publish it in a buffer of the calling thread. Changes to a stored date go through
 * SetDateFields(), which works out the weekday again.
 */
#include "time/TTimeDate.h"

#include "time/CXClock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string>

namespace {

constexpr size_t kTextSize = 256;

// Separate buffers, so asking for the separator or the pattern does not overwrite a date text. The
// smaller two leave room for 3 and 31 characters before the terminator.
thread_local char t_text[kTextSize];
thread_local char t_separator[4];
thread_local char t_pattern[32];

// The locale's formats and the override are kept side by side, so dropping the override needs no
// new read of the locale. The lock guards the other members.
struct LocaleFormats
{
    std::mutex lock;
    bool loaded = false;
    locale_t locale = nullptr;
    std::string pattern;
    std::string separator;
    std::string overridePattern;
    std::string overrideSeparator;
    bool overridden = false;
};

LocaleFormats& Formats()
{
    static LocaleFormats formats;
    return formats;
}

// The C library's short date format in the d/M/y letters.
std::string PatternFromLibrary(const char* format)
{
    std::string pattern;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            pattern.push_back(*p);
            continue;
        }
        ++p;
        while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#')
            ++p;
        switch (*p) {
        case 'd':
            pattern += "dd";
            break;
        case 'e':
            pattern += "d";
            break;
        case 'm':
            pattern += "MM";
            break;
        case 'y':
            pattern += "yy";
            break;
        case 'Y':
            pattern += "yyyy";
            break;
        case 'b':
        case 'h':
            pattern += "MMM";
            break;
        case 'B':
            pattern += "MMMM";
            break;
        case 'a':
            pattern += "ddd";
            break;
        case 'A':
            pattern += "dddd";
            break;
        case 'D':
            pattern += "MM/dd/yy";
            break;
        case 'F':
            pattern += "yyyy-MM-dd";
            break;
        case '%':
            pattern += "%";
            break;
        // A lone '%' at the end stops here, since the loop's next step would move past the
        // terminator.
        case '\0':
            return pattern;
        default:
            break;
        }
    }
    return pattern;
}

std::string SeparatorOf(const std::string& pattern)
{
    // Takes the first run of up to three characters that are not d, M or y: "dd.MM.yyyy" gives "."
    // and "d. M. yyyy" gives ". ". A pattern of letters alone gets "/".
    const size_t start = pattern.find_first_not_of("dMy");
    if (start == std::string::npos)
        return "/";
    size_t end = start;
    while (end < pattern.size() && end - start < 3 && !std::strchr("dMy", pattern[end]))
        ++end;
    return pattern.substr(start, end - start);
}

void Load(LocaleFormats& formats)
{
    // The caller must hold formats.lock.
    if (formats.loaded)
        return;
    formats.loaded = true;
    formats.locale = newlocale(LC_TIME_MASK, "", nullptr);
    // The "C" locale stands in if the first can't be created. Without either, the pattern is
    // month/day/year and FormatDate() leaves names blank.
    if (!formats.locale)
        formats.locale = newlocale(LC_TIME_MASK, "C", nullptr);
    const char* format = formats.locale ? nl_langinfo_l(D_FMT, formats.locale) : "%m/%d/%y";
    formats.pattern = PatternFromLibrary(format && *format ? format : "%m/%d/%y");
    formats.separator = SeparatorOf(formats.pattern);
}

void CurrentFormats(std::string& pattern, std::string& separator, locale_t& locale)
{
    LocaleFormats& formats = Formats();
    std::lock_guard<std::mutex> guard(formats.lock);
    // Loads even when overridden, because day and month names still need the locale. Its handle is
    // never freed, so callers may use it after the lock is released.
    Load(formats);
    pattern = formats.overridden ? formats.overridePattern : formats.pattern;
    separator = formats.overridden ? formats.overrideSeparator : formats.separator;
    locale = formats.locale;
}

std::tm ToTm(const TTimeDate& date)
{
    std::tm fields{};
    fields.tm_year = int(date.Year()) - 1900;
    fields.tm_mon = int(date.Month()) - 1;
    fields.tm_mday = int(date.Day());
    fields.tm_wday = int(date.Weekday());
    fields.tm_hour = int(date.Hour());
    fields.tm_min = int(date.Minute());
    fields.tm_sec = int(date.Second());
    return fields;
}

// Formats the date with a d/M/y pattern: runs of one letter are fields, other
// characters are copied.
std::string FormatDate(const TTimeDate& date, const std::string& pattern, locale_t locale)
{
    const std::tm fields = ToTm(date);
    std::string out;
    char piece[64];
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        // The run length picks the form: for 5 May 2015 in an English locale, "d" gives 5, "dd"
        // 05, "ddd" Tue and "dddd" Tuesday.
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        const char* named = nullptr;
        piece[0] = 0;
        if (c == 'd') {
            if (run >= 4)
                named = "%A";
            else if (run == 3)
                named = "%a";
            else
                std::snprintf(piece, sizeof piece, run == 2 ? "%02u" : "%u", date.Day());
        } else if (c == 'M') {
            if (run >= 4)
                named = "%B";
            else if (run == 3)
                named = "%b";
            else
                std::snprintf(piece, sizeof piece, run == 2 ? "%02u" : "%u", date.Month());
        } else if (c == 'y') {
            if (run <= 2)
                std::snprintf(piece, sizeof piece, "%02u", date.Year() % 100);
            else
                std::snprintf(piece, sizeof piece, "%u", date.Year());
        } else {
            out.append(pattern, i, run);
            i += run;
            continue;
        }
        if (named && locale) {
            if (strftime_l(piece, sizeof piece, named, &fields, locale) == 0)
                piece[0] = 0;
        }
        out += piece;
        i += run;
    }
    return out;
}

std::string HoursMinutes(const TTimeDate& date)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u", date.Hour(), date.Minute());
    return text;
}

const char* Publish(const std::string& text, char* buffer = t_text, size_t size = kTextSize)
{
    // Longer text is cut to leave room for the terminator. The copy lets callers pass a temporary
    // string.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return buffer;
}

bool IsLeap(uint32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::string Piece(const std::string& text, const std::string& separator, size_t index)
{
    // Skips index separators, then cuts at the next one: piece 1 of "26/5/2015" is "5". Too few
    // separators give an empty piece; with an empty separator, piece 0 is the whole text.
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        const size_t at = separator.empty() ? std::string::npos : text.find(separator, start);
        if (at == std::string::npos)
            return std::string();
        start = at + separator.size();
    }
    const size_t end = separator.empty() ? std::string::npos : text.find(separator, start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

uint32_t TTimeDate::WeekdayOf(uint32_t year, uint32_t month, uint32_t day)
{
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return 0;
    int y = int(year);
    // January and February count with the year before, so that a leap day comes at the end of the
    // counted year. For 26 May 2015 the sum is 2015 + 503 - 20 + 5 + 0 + 26 = 2529, and 2529 % 7 =
    // 2, Tuesday.
    if (month < 3)
        y -= 1;
    const int w = (y + y / 4 - y / 100 + y / 400 + offsets[month - 1] + int(day)) % 7;
    return uint32_t((w + 7) % 7);
}

uint32_t TTimeDate::DaysInMonth(uint32_t year, uint32_t month)
{
    static const uint32_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

void TTimeDate::SetDateFields(uint32_t year, uint32_t month, uint32_t day)
{
    // The fields are cut first, so the weekday is that of the date actually stored. 26 May 2015
    // packs as 0x7DF5D2: year 0x7DF, month 5, then 26 << 3 plus weekday 2.
    year &= 0xFFF;
    month &= 0xF;
    day &= 0x1F;
    m_date = (m_date & 0xFF000000u) | (year << 12) | (month << 8) | (day << 3) | WeekdayOf(year, month, day);
}

void TTimeDate::SetDate(uint32_t year, uint32_t month, uint32_t day)
{
    SetDateFields(year, month, day);
}

void TTimeDate::SetTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t millis)
{
    // Seven bits hold 0-127, so 500 milliseconds are stored as 116.
    m_time = (m_time & 0xFF000000u) | ((hour & 0x1F) << 19) | ((minute & 0x3F) << 13) | ((second & 0x3F) << 7) |
             (millis & 0x7F);
}

void TTimeDate::SetNow()
{
    // One clock reading feeds both words, so that they agree around midnight. A failed conversion
    // leaves both unchanged.
    const int64_t nanos = CXClock::RealtimeNanos();
    const time_t seconds = static_cast<time_t>(nanos / 1000000000);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return;
    SetTime(uint32_t(local.tm_hour), uint32_t(local.tm_min), uint32_t(local.tm_sec),
            uint32_t((nanos / 1000000) % 1000) & 127);
    // The weekday as the calendar gives it, which is the library's too.
    SetDateFields(uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday));
}

int64_t TTimeDate::DateToTime64() const
{
    const uint32_t y = Year();
    if (y > 90 && y < 1900)
        return 0;
    std::tm local{};
    // Past the test above, a year is either 0-90 or at least 1900: 15 becomes 2015, 1999 stays.
    local.tm_year = int(y > 1000 ? y : 2000 + y) - 1900;
    local.tm_mon = int(Month()) - 1;
    local.tm_mday = int(Day());
    // Where summer time is one hour ahead, a summer date comes out as 01:00 on the local clock,
    // still the same day for SetDateFromTime64().
    local.tm_isdst = 0;
    return static_cast<int64_t>(mktime(&local));
}

void TTimeDate::SetDateFromTime64(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return;
    SetDateFields(uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday));
}

void TTimeDate::SetDateTimeFromTime64(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return;
    SetDateFields(uint32_t(local.tm_year + 1900), uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday));
    SetTime(uint32_t(local.tm_hour), uint32_t(local.tm_min), uint32_t(local.tm_sec), 0);
}

bool TTimeDate::ParseDate(const char* text)
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    if (pattern.size() > 31)
        pattern.resize(31);
    const std::string input = text ? text : "";
    uint32_t year = Year(), month = Month(), day = Day();
    for (size_t i = 0; i < 3; ++i) {
        const std::string patternPiece = Piece(pattern, separator, i);
        const std::string textPiece = Piece(input, separator, i);
        // With "d/M/yyyy", "26/5" fails at the third piece: day 26 and month 5 are stored beside
        // the old year, without the century and range steps below. Null text fails at the first
        // piece.
        if (patternPiece.empty() || textPiece.empty()) {
            SetDateFields(year, month, day);
            return false;
        }
        // Reading stops at the first non-digit, and a piece without leading digits counts as 0.
        // The cap keeps the next step within 32 bits: 16777215 * 10 + 9.
        uint32_t value = 0;
        for (char c : textPiece) {
            if (c < '0' || c > '9')
                break;
            value = value * 10 + uint32_t(c - '0');
            if (value > 0xFFFFFF)
                value = 0xFFFFFF;
        }
        // The masks come before the range limits, so month 13 ends as 12 but month 17 becomes 1.
        switch (patternPiece.front()) {
        case 'd':
            day = value & 0x1F;
            break;
        case 'M':
            month = value & 0xF;
            break;
        case 'y':
            year = value & 0xFFF;
            break;
        default:
            break;
        }
    }
    // Two-digit years split at 20: 19 becomes 2019, 20 becomes 1920.
    if (year < 20)
        year += 2000;
    else if (year < 100)
        year += 1900;
    year = std::clamp<uint32_t>(year, 1400, 2500);
    month = std::clamp<uint32_t>(month, 1, 12);
    // Year and month must be settled first, because they set the day's limit: 31 February 2015
    // becomes the 28th.
    day = std::clamp<uint32_t>(day, 1, DaysInMonth(year, month));
    SetDateFields(year, month, day);
    return true;
}

const char* TTimeDate::DateSeparator()
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    return Publish(separator, t_separator, sizeof t_separator);
}

const char* TTimeDate::DatePattern()
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    return Publish(pattern, t_pattern, sizeof t_pattern);
}

void TTimeDate::SetDateFormat(const char* pattern, const char* separator)
{
    LocaleFormats& formats = Formats();
    std::lock_guard<std::mutex> guard(formats.lock);
    // A null pattern drops the override even if a separator is given. Without a separator, one is
    // taken from the new pattern, so that ParseDate() splits where the pattern does.
    formats.overridden = pattern != nullptr;
    formats.overridePattern = pattern ? pattern : "";
    formats.overrideSeparator = separator ? separator : SeparatorOf(formats.overridePattern);
}

const char* TTimeDate::DateText() const
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    return Publish(FormatDate(*this, pattern, locale));
}

const char* TTimeDate::DateTimeText() const
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    // The parts are joined as strings and published once, because separate texts would share the
    // same thread buffer.
    return Publish(FormatDate(*this, pattern, locale) + ", " + HoursMinutes(*this));
}

const char* TTimeDate::TimeDateText() const
{
    std::string pattern, separator;
    locale_t locale;
    CurrentFormats(pattern, separator, locale);
    return Publish(HoursMinutes(*this) + ", " + FormatDate(*this, pattern, locale));
}
