#pragma once

#include <cstdint>

// The kernel's UTF-8 codec. A failed decode yields '?' and uses 0 bytes;
// callers that must move on skip one byte.

// Decodes one sequence from at most n bytes; false (code point '?', 0 used)
// when the bytes do not start a valid sequence.
bool CXDecodeUTF8Char(const void* bytes, uint64_t n, uint32_t& codePoint, uint32_t& used);

// Byte length of the valid sequence at a position of a NUL-terminated text,
// else 1.
uint32_t CXUTF8SequenceLength(const char* position);

// Sequence length announced by a first byte: 1 to 4 (true), or 1 (false) for a
// byte that cannot start a sequence.
bool CXUTF8LeadLength(uint8_t byte, uint32_t& length);

// 0x00-0x7F and 0xC2-0xF4.
bool CXUTF8IsLead(uint8_t byte);
// 0x80-0xBF.
bool CXUTF8IsContinuation(uint8_t byte);

// Writes the UTF-8 form of a code point into out (room for 4 bytes); returns
// the byte count, 0 above 0x10FFFF.
uint32_t CXEncodeUTF8Char(uint32_t codePoint, char* out);
