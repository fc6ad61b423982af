#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zel {
class String;
}

// Text utilities of the script compiler: the CRC-32 words that identify a
// compiled library, the path reduction to a file name, and the unquoting of
// string-literal tokens.

// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and
// final complement all ones; the zlib checksum).
uint32_t GSCrc32(const void* bytes, size_t length);
// The same over a NUL-terminated text, each character lower-cased (ASCII)
// first; a null text gives the checksum of nothing.
uint32_t GSCrc32NoCase(const char* text);

// Keeps the part after the last '/', '\' or ':'.
void GSStripPath(Zel::String& string);

// The text of a string or character literal token: an optional leading 'L',
// the quotes dropped, and with resolveEscapes the backslash escapes turned into
// their characters ("\0" ends the text). A token that does not open with a
// quote gives the empty string. Only the first 2047 characters of a longer
// token are read: a literal is cut there, never read or written beyond.
void GSUnquoteStringLiteral(Zel::String& target, const char* token, bool resolveEscapes);
// The same over the first length bytes of a token (a NUL byte ends it
// sooner), without a cut: the compiler's scanner bounds its tokens itself.
// False, with out empty, when the token does not open with a quote.
bool GSDecodeStringLiteral(const char* token, size_t length, bool resolveEscapes, std::string& out);
