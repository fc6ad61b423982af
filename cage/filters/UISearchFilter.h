#pragma once

#include <cstdint>
#include <vector>

#include "text/CXString.h"

// One condition of a search filter: the id of a column of the list's column
// header (or a number the owner chose for the free search text) and a value.
struct UISearchFilterCondition
{
    int32_t columnId = -1;
    CXString value;

    bool operator==(const UISearchFilterCondition& other) const
    {
        return columnId == other.columnId && value.Equals(other.value);
    }
};

// A plain filter description, as the search filter panel produces it and its
// owner turns into a query: an id (-1 when made empty), a name (empty for an
// unnamed filter) and the conditions in row order. Equal when ids, names and
// the conditions pairwise in order are equal; ordered by id, then name.
// Copies share their strings.
struct UISearchFilter
{
    int32_t id = -1;
    CXString name;
    std::vector<UISearchFilterCondition> conditions;

    void MakeEmpty()
    {
        id = -1;
        name = CXString();
        conditions.clear();
    }
    bool operator==(const UISearchFilter& other) const
    {
        return id == other.id && name.Equals(other.name) && conditions == other.conditions;
    }
    bool operator!=(const UISearchFilter& other) const { return !(*this == other); }
    bool operator<(const UISearchFilter& other) const
    {
        if (id != other.id)
            return id < other.id;
        return name.Less(other.name);
    }
};
