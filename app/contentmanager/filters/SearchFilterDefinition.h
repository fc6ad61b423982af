#pragma once

#include "text/CXString.h"

#include <cstdint>
#include <vector>

// One condition of a search filter: the search field by id and its value.
// Group rows (28 and, 29 and not, 30 or) carry an empty value and join the
// conditions before and after them.
struct SearchFilterRow
{
    int32_t fieldId = 0;
    // Language-neutral: boolean and category values are their "$" keys
    // ("$srch_boolean_true", "$srch_cat_route"), dates and typed texts are
    // kept as written. LocalisedValue turns a key into what the search
    // fields compare with.
    CXString value;

    bool operator==(const SearchFilterRow& other) const
    {
        return fieldId == other.fieldId && value.View() == other.value.View();
    }
};

// A search filter as the search panel edits it: rows in order under a name
// that is unique within the saved list (exact bytes). Built-in names are
// "$" keys, shown through DisplayName, so a change of language keeps them.
struct SearchFilterDefinition
{
    static constexpr int32_t kGroupAnd = 28;
    static constexpr int32_t kGroupAndNot = 29;
    static constexpr int32_t kGroupOr = 30;

    // First sort key, compared as unsigned; every filter the content manager
    // builds, loads or saves has -1.
    int32_t orderKey = -1;
    CXString name;
    std::vector<SearchFilterRow> rows;

    // The name as the user sees it: a "$" key localised, anything else as is.
    CXString DisplayName() const;
    // The row's value in the interface language: what the search field
    // table's elements compare with.
    static CXString LocalisedValue(const SearchFilterRow& row);
    static bool IsGroupField(int32_t fieldId) { return fieldId >= kGroupAnd && fieldId <= kGroupOr; }

    // Order key as unsigned ascending, then name in byte order.
    bool operator<(const SearchFilterDefinition& other) const;
    bool operator==(const SearchFilterDefinition& other) const
    {
        return orderKey == other.orderKey && name.View() == other.name.View() && rows == other.rows;
    }
};
