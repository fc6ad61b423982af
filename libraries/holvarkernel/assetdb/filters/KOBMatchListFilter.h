#pragma once

#include <string_view>

// Tests over the ';'-separated lists of a record (categories, eras,
// regions, keywords).

// The filter is '|'-separated alternatives, each ';'-separated patterns that
// must all hold: "X" holds when X is a whole entry of the list (exact,
// case-sensitive), "-X" when it is not. An empty filter, or one with an empty
// alternative ("|X"), holds for every list.
bool KOBMatchListFilter(std::string_view list, std::string_view filter);
// One pattern of that form.
bool KOBMatchListPattern(std::string_view list, std::string_view pattern);
// The filter is '|'-separated alternatives of ';'-separated words: true when
// every non-empty word of some alternative occurs, case-sensitively, inside
// the keyword list. An empty filter matches nothing.
bool KOBMatchKeywords(std::string_view keywords, std::string_view filter);
