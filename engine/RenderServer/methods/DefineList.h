#pragma once

#include <string>
#include <utility>
#include <vector>

namespace E2 {

// Preprocessor defines of a program build, in the order they were added:
// nothing is merged, and a flag has the value "1".
class DefineList
{
public:
    void Add(const std::string& name, const std::string& value = "1") { m_entries.emplace_back(name, value); }
    void Add(const std::string& name, int value) { m_entries.emplace_back(name, std::to_string(value)); }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }
    bool Has(const std::string& name) const;
    // The value of the first entry of that name, or null.
    const std::string* Find(const std::string& name) const;
    void Clear() { m_entries.clear(); }
    void Reserve(size_t more) { m_entries.reserve(m_entries.size() + more); }

private:
    std::vector<std::pair<std::string, std::string>> m_entries;
};

} // namespace E2
