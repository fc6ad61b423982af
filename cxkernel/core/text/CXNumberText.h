#pragma once

#include <cstdint>

// Strict number text over NUL-terminated byte texts. Parsers return the
// caller's default for a null text, a text of the wrong shape or a value out
// of range; they never accept spaces, '+' or exponents.

// An optional '-', then digits with at most one '.'.
double CXParseDouble(const char* text, double defaultValue);
// An optional '-', then at least one digit.
int64_t CXParseInt64(const char* text, int64_t defaultValue);
// An optional '-', then digits; "" and "-" give 0.
int32_t CXParseInt32(const char* text, int32_t defaultValue);
// At least one digit, no sign.
uint64_t CXParseUInt64(const char* text, uint64_t defaultValue);

// An optional '-', then at least one digit; without allowLeadingZero the first
// digit must not be '0'.
bool CXStringIsInteger(const char* text, bool allowLeadingZero);

// An optional '-', then digits with at most one '.'. Unless loose, only the
// canonical form written out for values passes: no leading '0', no trailing '.'
// and no trailing '0' after the '.'.
bool CXTextIsNumber(const char* text, bool loose);

// Reads an optional '-' and digits at cursor. On success stores the value,
// moves cursor past the last digit and returns true; on a missing digit or an
// overflow returns false with cursor unchanged (value 0).
bool CXScanInt32(const char*& cursor, int32_t& value);
bool CXScanInt64(const char*& cursor, int64_t& value);
