/*
 * Tests the text of a ';'-separated list against a filter. KOBMatchListFilter settles empty
 * alternatives itself and leaves the others to KOBCodeList, KOBMatchListPattern decides one
 * pattern, and KOBMatchKeywords does its own splitting and looks for substrings instead of whole
 * entries.
 */
#include "filters/KOBMatchListFilter.h"

#include "index/KOBCodeList.h"

bool KOBMatchListFilter(std::string_view list, std::string_view filter)
{
    // An empty alternative ("|X", "X||Y", "X|") holds for every list.
    for (size_t start = 0;;) {
        const size_t end = filter.find('|', start);
        const std::string_view alternative =
            filter.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // An alternative of nothing but ';' has no pattern that could fail, so it counts as empty
        // too.
        if (alternative.find_first_not_of(';') == std::string_view::npos)
            return true;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return KOBCodeList::ContainsPattern(list, filter);
}

bool KOBMatchListPattern(std::string_view list, std::string_view pattern)
{
    if (!pattern.empty() && pattern.front() == '-')
        return !KOBCodeList::ContainsToken(list, pattern.substr(1));
    return KOBCodeList::ContainsToken(list, pattern);
}

bool KOBMatchKeywords(std::string_view keywords, std::string_view filter)
{
    if (filter.empty())
        return false;
    size_t start = 0;
    // The <= lets an empty last alternative take its turn: for "a|" start becomes 2, the size of
    // the filter, and the wordless alternative matches.
    while (start <= filter.size()) {
        size_t end = filter.find('|', start);
        if (end == std::string_view::npos)
            end = filter.size();
        const std::string_view alternative = filter.substr(start, end - start);
        bool all = true;
        size_t w = 0;
        while (all && w <= alternative.size()) {
            size_t wend = alternative.find(';', w);
            if (wend == std::string_view::npos)
                wend = alternative.size();
            const std::string_view word = alternative.substr(w, wend - w);
            // A substring is enough, so the word "team" is found in the keyword "steam".
            if (!word.empty() && keywords.find(word) == std::string_view::npos)
                all = false;
            w = wend + 1;
        }
        if (all)
            return true;
        start = end + 1;
    }
    return false;
}
