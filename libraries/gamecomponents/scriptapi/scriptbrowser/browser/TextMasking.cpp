/*
 * Replaces listed words in a string, pattern by pattern, and rewrites the string in place. Decode
 * turns a stored pattern letter back and Lower folds the text's case, so the two can be compared
 * letter by letter. A match is widened over neighbouring letters as its stars ask, checked against
 * the exception words and only then replaced.
 */
#include "browser/TextMasking.h"

#include <cstring>

namespace {

// Stored with each letter turned 13 places on, so the list reads as noise.
const char* const kPatterns[] = {
    "*shpx*",    "*fuvg*",    "*phag*",   "ovgpu*",   "onfgneq*",  "nffubyr*", "nefrubyr*", "jnax*",    "gjng*",
    "qvpxurnq*", "pbpxfhpx*", "chffl*",   "fyhg*",    "juber*",    "obyybpx*", "ohttre*",   "*penc*",   "cvff*",
    "gbffre*",   "zbgures*",  "wrexbss*", "qhzonff*", "wnpxnff*",  "qbhpur*",  "avttre*",   "avttn*",   "snttbg*",
    "ergneq*",   "fcnfgvp*",  "jnaxre*",  "qvcfuvg*", "fuvgurnq*", "fxnax*",   "phzfubg*",  "oybjwbo*", "qvyqb*",
};
static_assert(sizeof kPatterns / sizeof kPatterns[0] == 36);

const char* const kExceptions[] = {"mishit", "scrap"};

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The text character an encoded pattern character stands for.
char Decode(char c)
{
    // The turn is its own inverse: 'a' gives 'n', and 'n' gives (13 + 13) % 26 = 0, which is 'a'
    // again.
    if (c >= 'a' && c <= 'z')
        return char('a' + (c - 'a' + 13) % 26);
    return c;
}

} // namespace

void MaskProfanity(std::string& text)
{
    for (const char* pattern : kPatterns) {
        const size_t length = std::strlen(pattern);
        const bool before = pattern[0] == '*';
        const bool after = pattern[length - 1] == '*';
        const std::string core(pattern + (before ? 1 : 0), length - (before ? 1 : 0) - (after ? 1 : 0));
        size_t search = 0;
        while (search + core.size() <= text.size()) {
            size_t p = search;
            bool found = false;
            for (; p + core.size() <= text.size(); ++p) {
                size_t i = 0;
                while (i < core.size() && Lower(text[p + i]) == Decode(core[i]))
                    ++i;
                if (i == core.size()) {
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            size_t start = p, end = p + core.size();
            if (before)
                while (start > search && IsLetter(text[start - 1]))
                    --start;
            if (after)
                while (end < text.size() && IsLetter(text[end]))
                    ++end;
            bool excepted = false;
            for (const char* word : kExceptions) {
                const size_t n = std::strlen(word);
                // A word longer than the span is skipped, which keeps the comparison below inside
                // the span.
                if (n > end - start)
                    continue;
                size_t i = 0;
                while (i < n && Lower(text[start + i]) == word[i])
                    ++i;
                excepted = excepted || i == n;
            }
            if (excepted) {
                // An excepted span is stepped over whole, or the same match would be found again
                // without end.
                search = end;
                continue;
            }
            text.replace(start, end - start, "$@!");
            // Positions have moved, so the scan starts over. It ends because each replacement
            // removes a core of at least four letters and puts in three characters, none of them a
            // letter.
            search = 0;
        }
    }
}
