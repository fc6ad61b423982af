#pragma once

#include <cstdint>

// Decoding and validation of UTF-8 byte sequences for text drawing, editing and
// the configuration reader. Every invalid sequence counts as one byte, decodes
// to '?' and is logged to the content database's log.

// Code point of the sequence at bytes (at most length bytes are read); 63 for
// an invalid sequence. consumed (may be null) receives the sequence length, 1
// for an invalid one.
uint32_t GetUTF8Char(const char* bytes, int32_t length, uint32_t* consumed);

// Characters in the first length bytes; an invalid byte counts as one.
uint32_t CountUTF8Chars(const char* bytes, int32_t length);

// Whether a legal sequence starts at bytes within length bytes; when it does,
// sequenceLength (may be null) receives its length.
bool IsLegalUTF8Char(const char* bytes, int32_t length, uint32_t* sequenceLength);

// Whether every character up to the first NUL or maxLength bytes is legal.
bool IsLegalUTF8String(const char* text, int32_t maxLength);
