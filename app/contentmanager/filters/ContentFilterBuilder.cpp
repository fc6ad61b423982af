/*
 * Turns search rows into nested filter groups, and a group's direct members back into rows. Build
 * walks the rows once with one open section and one open clause, attaching them to their parents
 * when a separator row or the end is reached. BuildCondition makes each condition through the
 * field table, after DateSeconds has resolved the value of a date field.
 */
#include "filters/ContentFilterBuilder.h"

#include "filters/KOBFilterElement.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBSearchField.h"
#include "time/CXTime.h"

#include <ctime>
#include <string>

namespace {

bool IsDateField(int32_t id)
{
    return id == 4 || id == 5;
}

int64_t LocalMidnight(int64_t nowSeconds)
{
    const time_t now = time_t(nowSeconds);
    struct tm local;
    if (!localtime_r(&now, &local))
        return nowSeconds;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    // Lets mktime decide whether daylight saving applies at midnight, which can differ from now on
    // a day the clocks change.
    local.tm_isdst = -1;
    const time_t midnight = mktime(&local);
    return midnight < 0 ? nowSeconds : int64_t(midnight);
}

} // namespace

uint64_t ContentFilterBuilder::DateSeconds(const CXString& value, int64_t nowSeconds)
{
    if (value.EqualsText("today"))
        return uint64_t(LocalMidnight(nowSeconds));
    const std::string_view text = value.View();
    // Tested separately, since the loop would leave an empty text at 0, the year 1970, instead of
    // now.
    if (text.empty())
        return uint64_t(nowSeconds);
    uint64_t millis = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return uint64_t(nowSeconds);
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before multiplying. With millis at 1844674407370955161 a next digit
        // of 5 still fits, while 6 would pass UINT64_MAX and gives now.
        if (millis > (UINT64_MAX - digit) / 10)
            return uint64_t(nowSeconds);
        millis = millis * 10 + digit;
    }
    return millis / 1000;
}

KOBFilterElement* ContentFilterBuilder::BuildCondition(const SearchFilterRow& row)
{
    // The id indexes the field table directly, so this range must not exceed the table.
    if (row.fieldId < 0 || row.fieldId > 30)
        return nullptr;
    const KOBSearchField* fields = KOBGetSearchFields();
    if (!fields)
        return nullptr;
    CXString value = SearchFilterDefinition::LocalisedValue(row);
    if (IsDateField(row.fieldId)) {
        const uint64_t seconds = DateSeconds(value, CXUnixTimeMillis() / 1000);
        value = CXString(std::to_string(seconds).c_str());
    }
    return fields[row.fieldId].BuildFilterElement(Zel::PString(value.Text(), uint32_t(value.Length())));
}

std::unique_ptr<KOBFilterElementGroup> ContentFilterBuilder::Build(const std::vector<SearchFilterRow>& rows,
                                                                   const CXString& quickSearch)
{
    auto top = std::make_unique<KOBFilterElementGroup>();
    auto newSection = [] {
        auto* section = new KOBFilterElementGroup();
        // Sections match on any clause; the top group and the clauses keep the group's default,
        // which the nesting relies on to mean that all must match.
        section->SetMatchAll(0);
        return section;
    };
    KOBFilterElementGroup* section = newSection();
    KOBFilterElementGroup* clause = new KOBFilterElementGroup();

    std::vector<SearchFilterRow> all = rows;
    if (!quickSearch.IsEmpty())
        all.push_back(SearchFilterRow{kKeywordField, quickSearch});
    for (const SearchFilterRow& row : all) {
        if (row.fieldId == SearchFilterDefinition::kGroupAnd || row.fieldId == SearchFilterDefinition::kGroupAndNot) {
            // The open clause goes into its section before the section goes into the top group.
            // The negation is set on the new section's first clause only; a later "or" starts a
            // plain one.
            section->Add(clause);
            clause = new KOBFilterElementGroup();
            clause->SetNegate(row.fieldId == SearchFilterDefinition::kGroupAndNot ? 1 : 0);
            top->Add(section);
            section = newSection();
        } else if (row.fieldId == SearchFilterDefinition::kGroupOr) {
            section->Add(clause);
            clause = new KOBFilterElementGroup();
        } else if (KOBFilterElement* condition = BuildCondition(row)) {
            clause->Add(condition);
        }
    }
    // The last clause and section are still open here. With no rows at all this leaves one section
    // holding one empty clause.
    section->Add(clause);
    top->Add(section);
    return top;
}

std::vector<SearchFilterRow> ContentFilterBuilder::RowsFromGroup(const KOBFilterElementGroup& group)
{
    std::vector<SearchFilterRow> rows;
    for (size_t i = 0; i < group.GetCount(); ++i) {
        const KOBFilterElement* member = group.GetElement(i);
        const KOBSearchField* field = KOBFindSearchField(member);
        if (!field)
            continue;
        const Zel::PString value = member->GetValueText();
        rows.push_back(SearchFilterRow{field->fieldId, CXString(value.TextOrEmpty())});
    }
    return rows;
}
