/*
 * Tests and edits code lists held as plain text, scanning them anew on each call. ForEachToken
 * does the splitting for the four methods and skips empty tokens, so an empty code is never found
 * or added.
 */
#include "index/KOBCodeList.h"

#include <vector>

namespace {

template <typename F>
void ForEachToken(std::string_view list, char separator, F f)
{
    size_t i = 0;
    while (i <= list.size()) {
        size_t end = list.find(separator, i);
        if (end == std::string_view::npos)
            end = list.size();
        if (end > i)
            f(list.substr(i, end - i));
        i = end + 1;
    }
}

} // namespace

bool KOBCodeList::ContainsToken(std::string_view list, std::string_view token)
{
    bool found = false;
    ForEachToken(list, ';', [&](std::string_view t) { found |= t == token; });
    return found;
}

bool KOBCodeList::ContainsPattern(std::string_view list, std::string_view pattern)
{
    if (pattern.empty())
        return true;
    bool any = false;
    ForEachToken(pattern, '|', [&](std::string_view group) {
        bool all = true;
        ForEachToken(group, ';', [&](std::string_view token) {
            // For the list "A;B", the pattern "A;-C|D" holds through its first group: A is there
            // and C is not.
            if (token.front() == '-')
                all &= !ContainsToken(list, token.substr(1));
            else
                all &= ContainsToken(list, token);
        });
        any |= all;
    });
    return any;
}

void KOBCodeList::AddTokens(std::string& list, std::string_view codes)
{
    ForEachToken(codes, ';', [&](std::string_view token) {
        // Looks in the growing list, so a code repeated in codes is added once.
        if (ContainsToken(list, token))
            return;
        if (!list.empty())
            list.push_back(';');
        list.append(token);
    });
}

void KOBCodeList::RemoveTokens(std::string& list, std::string_view codes)
{
    // Built apart because the tokens are views into list.
    std::string kept;
    ForEachToken(list, ';', [&](std::string_view token) {
        if (ContainsToken(codes, token))
            return;
        if (!kept.empty())
            kept.push_back(';');
        kept.append(token);
    });
    list.swap(kept);
}
