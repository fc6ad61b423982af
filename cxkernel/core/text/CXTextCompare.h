#pragma once

#include <cstdint>

// Comparison and search over NUL-terminated byte texts. Case folding touches
// only A-Z; a null text reads as "".

// Natural order for sorted lists of names: digit runs compare by value, so
// file2 comes before file10; letter case is ignored; a leading '-' before
// numbers sorts them as negative. Returns -1, 0 or 1.
int32_t CXCompareNatural(const char* a, const char* b);

bool CXTextEqualsNoCase(const char* a, const char* b);

// Index of the first occurrence of pattern at or after start, or -1. A null
// or empty pattern, or a start outside the text, gives -1.
int32_t CXFindTextFrom(const char* text, const char* pattern, int32_t start);
int32_t CXFindTextNoCaseFrom(const char* text, const char* pattern, int32_t start);

// The longest leading part of pattern found anywhere in text, ignoring case.
int32_t CXTextLongestMatch(const char* text, const char* pattern);
