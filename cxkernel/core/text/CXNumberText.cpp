#include "text/CXNumberText.h"

#include <charconv>
#include <cstring>
#include <cstdlib>
#include <limits>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits with at most one '.', at least one character.
bool IsDecimalBody(const char* p)
{
    if (*p == '\0')
        return false;
    bool seenDot = false;
    for (; *p != '\0'; ++p) {
        if (*p == '.') {
            if (seenDot)
                return false;
            seenDot = true;
        } else if (!IsDigit(*p)) {
            return false;
        }
    }
    return true;
}

bool AllDigits(const char* p)
{
    for (; *p != '\0'; ++p)
        if (!IsDigit(*p))
            return false;
    return true;
}

// Accumulates a digit run as a magnitude no larger than limit. Returns the end
// of the run, or null when the run is empty or exceeds limit.
const char* ReadMagnitude(const char* p, uint64_t limit, uint64_t& magnitude)
{
    magnitude = 0;
    const char* start = p;
    for (; IsDigit(*p); ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        if (magnitude > (limit - digit) / 10)
            return nullptr;
        magnitude = magnitude * 10 + digit;
    }
    return p == start ? nullptr : p;
}

// A signed value from a sign and a magnitude already checked against the
// range of T (the negative side holds one more).
template <typename T>
T ApplySign(bool negative, uint64_t magnitude)
{
    if (!negative)
        return static_cast<T>(magnitude);
    if (magnitude == uint64_t(std::numeric_limits<T>::max()) + 1)
        return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<T>(magnitude));
}

template <typename T>
uint64_t MagnitudeLimit(bool negative)
{
    return uint64_t(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
}

template <typename T>
bool ScanSigned(const char*& cursor, T& value)
{
    value = 0;
    if (cursor == nullptr)
        return false;
    const char* p = cursor;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    uint64_t magnitude = 0;
    const char* end = ReadMagnitude(p, MagnitudeLimit<T>(negative), magnitude);
    if (end == nullptr)
        return false;
    value = ApplySign<T>(negative, magnitude);
    cursor = end;
    return true;
}

} // namespace

double CXParseDouble(const char* text, double defaultValue)
{
    if (text == nullptr)
        return defaultValue;
    const char* body = text[0] == '-' ? text + 1 : text;
    if (!IsDecimalBody(body))
        return defaultValue;
    // from_chars reads the same decimal forms as "%lf" but ignores the locale
    // and reports a value out of range instead of leaving it undefined.
    double value = 0;
    const auto result = std::from_chars(text, text + std::strlen(text), value);
    // Beyond the double range the conversion gives infinity (or 0 below it).
    if (result.ec == std::errc::result_out_of_range)
        return std::strtod(text, nullptr);
    if (result.ec != std::errc())
        return defaultValue;
    return value;
}

int64_t CXParseInt64(const char* text, int64_t defaultValue)
{
    if (text == nullptr)
        return defaultValue;
    const bool negative = text[0] == '-';
    const char* p = negative ? text + 1 : text;
    uint64_t magnitude = 0;
    const char* end = ReadMagnitude(p, MagnitudeLimit<int64_t>(negative), magnitude);
    if (end == nullptr || *end != '\0')
        return defaultValue;
    return ApplySign<int64_t>(negative, magnitude);
}

int32_t CXParseInt32(const char* text, int32_t defaultValue)
{
    if (text == nullptr)
        return defaultValue;
    const bool negative = text[0] == '-';
    const char* p = negative ? text + 1 : text;
    if (*p == '\0')
        return 0;
    uint64_t magnitude = 0;
    const char* end = ReadMagnitude(p, MagnitudeLimit<int32_t>(negative), magnitude);
    if (end == nullptr || *end != '\0')
        return defaultValue;
    return ApplySign<int32_t>(negative, magnitude);
}

uint64_t CXParseUInt64(const char* text, uint64_t defaultValue)
{
    if (text == nullptr)
        return defaultValue;
    uint64_t value = 0;
    const char* end = ReadMagnitude(text, std::numeric_limits<uint64_t>::max(), value);
    if (end == nullptr || *end != '\0')
        return defaultValue;
    return value;
}

bool CXStringIsInteger(const char* text, bool allowLeadingZero)
{
    if (text == nullptr)
        return false;
    const char* p = text[0] == '-' ? text + 1 : text;
    if (!IsDigit(*p) || !AllDigits(p))
        return false;
    return allowLeadingZero || *p != '0';
}

bool CXTextIsNumber(const char* text, bool loose)
{
    if (text == nullptr)
        return false;
    const char* p = text[0] == '-' ? text + 1 : text;
    if (!IsDecimalBody(p))
        return false;
    if (loose)
        return true;
    if (*p == '0')
        return false;
    const size_t n = std::strlen(p);
    const char last = p[n - 1];
    if (last == '.')
        return false;
    if (last == '0' && std::strchr(p, '.') != nullptr)
        return false;
    return true;
}

bool CXScanInt32(const char*& cursor, int32_t& value)
{
    return ScanSigned(cursor, value);
}

bool CXScanInt64(const char*& cursor, int64_t& value)
{
    return ScanSigned(cursor, value);
}
