#pragma once

#include <cstdint>

// The UTF-16 codec used at wide-text edges (UTF-16 is char16_t here). The
// CXString side of the conversions is in CXString.h.

// Converts n UTF-8 bytes into a buffer of count units; each invalid byte, and
// each supplementary character whose pair does not fit, becomes one '?'.
// Characters that find the buffer full are dropped. Returns the units written.
uint64_t CXConvertUTF8ToUTF16(char16_t* units, uint64_t count, const void* bytes, uint64_t n);

// Decodes one code point from at most n units: a high surrogate needs a low
// surrogate after it; a lone surrogate fails ('?', 0 used).
bool CXDecodeUTF16Char(const char16_t* units, uint64_t n, uint32_t& codePoint, uint32_t& used);

// Writes 1 or 2 units; 0 when nothing fits, for surrogate values and above
// 0x10FFFF.
uint32_t CXEncodeUTF16Char(char16_t* units, uint64_t room, uint32_t codePoint);

// A high surrogate announces 2 units (true); a low surrogate 1 (false); any
// other unit 1 (true).
bool CXUTF16SequenceLength(char16_t unit, uint32_t& units);
