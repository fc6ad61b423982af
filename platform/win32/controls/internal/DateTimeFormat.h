#pragma once
// The date-time picker's formats and calendar rules: a format string becomes
// a row of fields and literal texts, each field shows a part of a SYSTEMTIME
// and steps it by the rules the picker's keys follow.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Win32Controls.h"

namespace win32::controls {

enum class DateField
{
    Literal,
    Day,       // d, dd
    DayOfWeek, // ddd, dddd
    Month,     // M, MM
    MonthName, // MMM, MMMM
    Year,      // y, yy, yyy and longer (the full year)
    Hour12,    // h, hh
    Hour24,    // H, HH
    Minute,    // m, mm
    Second,    // s, ss
    AmPm       // t, tt
};

struct DateElement
{
    DateField field = DateField::Literal;
    int width = 0;          // how many letters named the field
    std::u16string literal; // the text of a literal
};

// Letters run into fields; text in single quotes is literal ('' is one quote),
// as is any other character.
std::vector<DateElement> ParseDateFormat(std::u16string_view format);
// The shown text of one element for a time.
std::u16string DateElementText(const DateElement& element, const SYSTEMTIME& time);
std::u16string FormatDate(const std::vector<DateElement>& elements, const SYSTEMTIME& time);

// The format a picker style shows when no format was set.
std::u16string_view DefaultDateFormat(DWORD style);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// 0 is Sunday.
int DayOfWeek(int year, int month, int day);
// A SYSTEMTIME the picker can hold: a real day from 1601 to 9999, a time of day.
bool IsValidTime(const SYSTEMTIME& time);
// The same time with its day of the week filled and milliseconds dropped.
SYSTEMTIME Normalised(SYSTEMTIME time);
// The local time now, normalised (a leap second reads as second 59).
SYSTEMTIME LocalNow();
// Ordered key of a time to the second.
int64_t TimeKey(const SYSTEMTIME& time);
// The date moved by whole days, its time of day kept; years stay 1601 to 9999.
SYSTEMTIME AddDays(const SYSTEMTIME& time, int days);
// The date moved by whole months, the day cut to the new month's length.
SYSTEMTIME AddMonths(const SYSTEMTIME& time, int months);

// Up and down on a field: day, month, hour, minute and second wrap inside
// their own range; the weekday moves the date; the year moves and stops at
// its limits; AM/PM swaps halves of the day.
SYSTEMTIME StepField(const SYSTEMTIME& time, DateField field, int delta);
// Home (first) and End (last) value of a field.
SYSTEMTIME FieldLimit(const SYSTEMTIME& time, DateField field, bool last);
// Whether keys edit the field (literals do not).
bool IsEditable(DateField field);
// Digits a field takes when typed; 0 for fields typed by letters.
int FieldDigits(DateField field);
// The field's largest typed value for the time (the day: the month's length).
int FieldMaximum(DateField field, const SYSTEMTIME& time);
// A typed value put into the field; false when the value does not fit.
bool SetFieldValue(SYSTEMTIME* time, DateField field, int value);

// English month and weekday names, full and abbreviated.
std::u16string_view MonthName(int month, bool full);
std::u16string_view WeekdayName(int weekday, bool full);

} // namespace win32::controls
