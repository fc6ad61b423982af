#pragma once

#include <cstdint>

// A date and a time packed into two 32-bit words, with texts in the user's
// locale formats.
//   time word: bits 0-6 low 7 bits of the milliseconds, 7-12 second,
//              13-18 minute, 19-23 hour;
//   date word: bits 0-2 weekday (Sunday = 0), 3-7 day, 8-11 month,
//              12-23 year (12 bits).
// Bits 24-31 of both words belong to the callers and are never changed here.
//
// The texts return a buffer shared by the calling thread, valid until its next
// text call.
class TTimeDate
{
public:
    TTimeDate() = default;
    TTimeDate(uint32_t timeWord, uint32_t dateWord) : m_time(timeWord), m_date(dateWord) {}
    virtual ~TTimeDate() = default;

    uint32_t TimeWord() const { return m_time; }
    uint32_t DateWord() const { return m_date; }

    uint32_t Millis() const { return m_time & 0x7F; }
    uint32_t Second() const { return (m_time >> 7) & 0x3F; }
    uint32_t Minute() const { return (m_time >> 13) & 0x3F; }
    uint32_t Hour() const { return (m_time >> 19) & 0x1F; }
    uint32_t Weekday() const { return m_date & 0x7; }
    uint32_t Day() const { return (m_date >> 3) & 0x1F; }
    uint32_t Month() const { return (m_date >> 8) & 0xF; }
    uint32_t Year() const { return (m_date >> 12) & 0xFFF; }

    // Stores the fields (each cut to its width); the weekday follows the date.
    void SetDate(uint32_t year, uint32_t month, uint32_t day);
    void SetTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t millis = 0);

    // The local time now.
    void SetNow();
    // Local midnight of the date, daylight saving taken as not in effect, in
    // seconds since 1970; years up to 90 are 2000 + year; 0 for 91-1899.
    int64_t DateToTime64() const;
    // Year, month and day of the local time (the time word unchanged).
    void SetDateFromTime64(int64_t seconds);
    // Also hour, minute and second; the milliseconds become 0.
    void SetDateTimeFromTime64(int64_t seconds);

    // Splits at the locale's date separator and reads day, month and year in
    // the order of its short date pattern; false when a piece is missing (the
    // fields read before it stay stored).
    bool ParseDate(const char* text);

    // The locale's date separator (at most 3 characters).
    static const char* DateSeparator();
    // Short date in the locale's format.
    const char* DateText() const;
    // Date, ", ", then hours and minutes in 24-hour form.
    const char* DateTimeText() const;
    // Hours and minutes, ", ", then the date.
    const char* TimeDateText() const;

    // The short date pattern in the letters d, M and y (for example
    // "d/M/yyyy"); taken from the C library's LC_TIME locale unless set.
    static const char* DatePattern();
    // Replaces the locale's pattern and separator (null puts the locale's
    // back): for a user's setting, and for tests that must not depend on the
    // machine's locale.
    static void SetDateFormat(const char* pattern, const char* separator);

    // Gregorian weekday, Sunday = 0.
    static uint32_t WeekdayOf(uint32_t year, uint32_t month, uint32_t day);
    static uint32_t DaysInMonth(uint32_t year, uint32_t month);

private:
    void SetDateFields(uint32_t year, uint32_t month, uint32_t day);

    uint32_t m_time = 0;
    uint32_t m_date = 0;
};
