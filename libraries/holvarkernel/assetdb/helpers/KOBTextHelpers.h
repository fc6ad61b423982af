#pragma once

#include "text/CXString.h"
#include "text/ZelString.h"

#include <cstdarg>
#include <cstdint>

class CXTextBuilder;

// Small text helpers the database's file and configuration code share.

// The canonical form of a relative path: '\' becomes '/', A-Z are lowered,
// leading separators are dropped unless kept. A null text gives "".
CXString KOBCanonicalPath(const char* text, bool keepLeadingSlashes);

// A counted tag name against a NUL-terminated name, folding A-Z: true only
// for the same length and bytes. A null name logs "comptagstr> null str".
bool comptagstr(const char* text, uint64_t length, const char* name);
bool EqualsNoCaseCounted(const char* text, uint64_t length, const char* other, uint64_t otherLength);

// '?' matches any one byte, letters match in either case, other bytes must be
// equal. A null or empty pattern matches; a null text does not. With prefix
// allowed the text may go on after the pattern ends.
bool MatchWildcardNoCase(const char* text, const char* pattern, bool prefixAllowed);

// Keeps spaces, '-', digits, letters and '_'; every other byte becomes '_';
// surrounding spaces go; an empty result is "Untitled".
Zel::String MakeSafeFileName(const char* text);

// The path ends with '.' and the extension (given with or without its '.'),
// compared without case.
bool KOBHasExtension(const char* path, const char* extension);
// Steps through the extensions of a name: with the cursor already on a
// non-empty text it skips one leading '.'; otherwise the cursor goes just
// after the name's last '.' (false and "" when there is none).
bool NextExtension(const char* name, const char*& cursor);
// The first position where the pattern matches, folding case: its length and
// whether it is the text's first byte; when none matches, the longest partial
// match and false.
void FindTextNoCase(const char* text, const char* pattern, uint64_t& length, bool& atStart);

// Free text as a tag list: words split at tab, line ends, space, quotes,
// brackets, ',' and '|', case-folded and joined by ';'.
CXString KOBNormaliseTagList(const char* text);
// The display form of an asset name: without surrounding white space, every
// run of white space inside (tabs and line ends too) one space.
CXString KOBNormaliseAssetName(const char* text);

uint8_t FoldCase(uint8_t byte);
bool FoldStringCase(CXString& string);
// Folds up to the NUL or size bytes; without a NUL inside the size the last
// byte becomes NUL and the result is false.
bool FoldBufferCase(char* buffer, uint64_t size);
bool FoldTextBuilder(CXTextBuilder& builder);

// An optional '-' and digits; any other byte gives 0.
int32_t ParseDecimalInt(const char* text, uint64_t length);
// An optional '-', digits and at most one '.'; anything else gives 0.0.
float ParseDecimalFloat(const char* text, uint64_t length);

// The smallest power of two not below x; 0 for 0 (and above 2^31).
uint32_t RoundUpToPowerOfTwo(uint32_t x);
// True for powers of two and for 0.
bool IsPowerOfTwo(uint32_t x);

// Bytes available to the caller on the path's volume; 0 when the query fails.
uint64_t GetFreeDiskSpace(const CXString& path);

// Replaces the first occurrence; false when find does not occur.
bool ReplaceFirst(CXTextBuilder& builder, const char* find, const char* replacement);
bool ReplaceFirstFormat(CXTextBuilder& builder, const char* find, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
