/*
 * Finds defines by exact, case-sensitive name, scanning from the oldest entry, so later duplicates
 * stay hidden.
 */
#include "methods/DefineList.h"

namespace E2 {

bool DefineList::Has(const std::string& name) const
{
    return Find(name) != nullptr;
}

const std::string* DefineList::Find(const std::string& name) const
{
    for (const auto& entry : m_entries)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

} // namespace E2
