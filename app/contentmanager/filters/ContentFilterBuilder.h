#pragma once

#include "filters/SearchFilterDefinition.h"

#include <cstdint>
#include <memory>
#include <vector>

class KOBFilterElement;
class KOBFilterElementGroup;

// The content search panel's rows as an asset filter, always three levels
// deep: a top group in which every section must match; sections in which
// any clause may match; clauses in which every condition must match,
// negated after an "and not" row. "and" and "and not" rows start a new
// section, "or" rows a new clause, so A, B, or, C, and not, D, or, E is
// ((A and B) or C) and (not D or E). Empty clauses and sections stay.
class ContentFilterBuilder
{
public:
    static constexpr int32_t kKeywordField = 11;

    // The rows, then a keyword condition for the quick-search text when it
    // is not empty. Values are the rows' language-neutral values.
    static std::unique_ptr<KOBFilterElementGroup> Build(const std::vector<SearchFilterRow>& rows,
                                                        const CXString& quickSearch);
    // One row's condition, or null (an id above 30, an empty value, a value
    // the field does not know).
    static KOBFilterElement* BuildCondition(const SearchFilterRow& row);
    // A date row's value as seconds since 1970: "today" is local midnight, a
    // decimal count of milliseconds is divided by 1000, anything else is now.
    static uint64_t DateSeconds(const CXString& value, int64_t nowSeconds);
    // The direct members of a group as rows (members no field knows are left out).
    static std::vector<SearchFilterRow> RowsFromGroup(const KOBFilterElementGroup& group);
};
