/*
 * Turns "$" keys in filter names and values into interface text, and gives filters a sort order
 * that ignores their rows.
 */
#include "filters/SearchFilterDefinition.h"

#include "strings/InterfaceTextDB.h"

namespace {

// A key without a text comes back as itself: an unknown "$abc" stays "$abc", and a lone "$" is
// returned before any lookup.
CXString Localise(const CXString& text)
{
    if (text.Length() < 2 || text.Text()[0] != '$')
        return text;
    const Zel::PString found = InterfaceTextDB::GetString(text.Text(), false);
    if (found.Length() == 0)
        return text;
    return CXString(found.Text(), found.Length());
}

} // namespace

CXString SearchFilterDefinition::DisplayName() const
{
    return Localise(name);
}

CXString SearchFilterDefinition::LocalisedValue(const SearchFilterRow& row)
{
    return Localise(row.value);
}

bool SearchFilterDefinition::operator<(const SearchFilterDefinition& other) const
{
    if (orderKey != other.orderKey)
        return uint32_t(orderKey) < uint32_t(other.orderKey);
    return name.View() < other.name.View();
}
