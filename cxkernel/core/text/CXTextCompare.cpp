/*
 * Compares and searches NUL-terminated texts, ignoring the case of ASCII letters only, except in
 * the exact search. The natural order walks both texts in step and reads number runs by value and
 * other text by UTF-8 character, while equality and the searches work byte by byte. Nothing is
 * allocated or kept between calls.
 */
#include "text/CXTextCompare.h"

#include "text/CXUTF8.h"

#include <cstring>

namespace {

char Fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

uint32_t FoldCodePoint(uint32_t cp)
{
    return (cp >= 'A' && cp <= 'Z') ? cp - 'A' + 'a' : cp;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Wraps on overflow: only the order of ordinary numbers matters here.
uint64_t ReadRun(const char*& p)
{
    // Leaves p at the first byte after the digits: "12a3" yields 12 with p at 'a'.
    uint64_t value = 0;
    while (IsDigit(*p))
        value = value * 10 + uint64_t(*p++ - '0');
    return value;
}

// One character by the kernel's UTF-8 rules; an invalid byte reads as '?'.
uint32_t ReadChar(const char*& p)
{
    uint32_t cp = 0;
    uint32_t used = 0;
    size_t available = 1;
    // Offers the decoder up to 4 bytes and stops at the terminator. The NUL itself may be counted,
    // but no byte after it is read.
    while (available < 4 && p[available - 1] != '\0')
        ++available;
    if (!CXDecodeUTF8Char(p, available, cp, used) || used == 0) {
        ++p;
        return '?';
    }
    p += used;
    return cp;
}

// Returns a byte index, or -1 also for an empty pattern. Without case, "LO" in "Hello" is found at
// 3.
template <bool NoCase>
int32_t Find(const char* text, const char* pattern, int32_t start)
{
    if (text == nullptr || pattern == nullptr || *pattern == '\0' || start < 0)
        return -1;
    const size_t length = std::strlen(text);
    const size_t patternLength = std::strlen(pattern);
    if (size_t(start) > length)
        return -1;
    for (size_t i = size_t(start); i + patternLength <= length; ++i) {
        size_t k = 0;
        if (NoCase)
            while (k < patternLength && Fold(text[i + k]) == Fold(pattern[k]))
                ++k;
        else
            while (k < patternLength && text[i + k] == pattern[k])
                ++k;
        if (k == patternLength)
            return int32_t(i);
    }
    return -1;
}

} // namespace

// Returns -1, 0 or 1, with null read as empty. At each step a dash sorts before a digit and a
// digit before anything else, including the end of the text, so "a1" comes before "a". Result 0
// does not mean identical texts: "A07" and "a7" compare equal.
int32_t CXCompareNatural(const char* a, const char* b)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    bool negate = false;
    for (;;) {
        // A shared dash reverses only the step right after it: "x-10" sorts before "x-2", but in
        // "-a5" the letter uses the reversal up.
        const bool negateThisStep = negate;
        negate = false;

        const bool dashA = *a == '-';
        const bool dashB = *b == '-';
        if (dashA && !dashB)
            return -1;
        if (dashB && !dashA)
            return 1;
        if (dashA && dashB) {
            ++a;
            ++b;
            negate = true;
            continue;
        }

        const bool digitA = IsDigit(*a);
        const bool digitB = IsDigit(*b);
        if (digitA && !digitB)
            return -1;
        if (digitB && !digitA)
            return 1;
        if (digitA && digitB) {
            const uint64_t va = ReadRun(a);
            const uint64_t vb = ReadRun(b);
            if (va != vb) {
                const int32_t order = va < vb ? -1 : 1;
                return negateThisStep ? -order : order;
            }
            continue;
        }

        const bool endA = *a == '\0';
        const bool endB = *b == '\0';
        if (endA)
            return endB ? 0 : -1;
        if (endB)
            return 1;
        // Folding to lower case puts '_' before every letter, as it lies between the two ASCII
        // cases.
        const uint32_t ca = FoldCodePoint(ReadChar(a));
        const uint32_t cb = FoldCodePoint(ReadChar(b));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

bool CXTextEqualsNoCase(const char* a, const char* b)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (Fold(*a) != Fold(*b))
            return false;
    // The loop stops when either text ends, so the bytes are equal here only if both ended
    // together.
    return *a == *b;
}

int32_t CXFindTextFrom(const char* text, const char* pattern, int32_t start)
{
    return Find<false>(text, pattern, start);
}

int32_t CXFindTextNoCaseFrom(const char* text, const char* pattern, int32_t start)
{
    return Find<true>(text, pattern, start);
}

// Length of the longest start of pattern found anywhere in text, without ASCII case: "ABD" against
// "xabcab" gives 2. Each position is tried in turn, so the cost can reach the product of both
// lengths.
int32_t CXTextLongestMatch(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr)
        return 0;
    int32_t best = 0;
    for (const char* start = text; *start != '\0'; ++start) {
        int32_t k = 0;
        while (start[k] != '\0' && pattern[k] != '\0' && Fold(start[k]) == Fold(pattern[k]))
            ++k;
        if (k > best)
            best = k;
    }
    return best;
}
