#include "system/CXCommandLine.h"

#include <cstring>

CXCommandLine& CXCommandLine::Global()
{
    static CXCommandLine table;
    return table;
}

void CXCommandLine::SetDefinitions(const CXCommandLineOptionDef* list)
{
    m_entries.clear();
    m_definitions.clear();
    if (list == nullptr)
        return;
    for (const CXCommandLineOptionDef* def = list; def->name != nullptr; ++def)
        m_definitions.push_back(def);
}

const CXCommandLineOptionDef* CXCommandLine::FindDefinition(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const CXCommandLineOptionDef* def : m_definitions)
        if (std::strcmp(def->name, name) == 0)
            return def;
    return nullptr;
}

const CXCommandLineOptionDef* CXCommandLine::FindNamed(const char* name, size_t length) const
{
    if (length == 0)
        return nullptr;
    for (const CXCommandLineOptionDef* def : m_definitions)
        if (std::strlen(def->name) == length && std::memcmp(def->name, name, length) == 0)
            return def;
    return nullptr;
}

const CXCommandLine::Entry* CXCommandLine::FindEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const Entry& entry : m_entries)
        if (std::strcmp(entry.definition->name, name) == 0)
            return &entry;
    return nullptr;
}

bool CXCommandLine::HasOption(const char* name) const
{
    return FindEntry(name) != nullptr;
}

CXString CXCommandLine::GetValue(const char* name, CXString defaultValue) const
{
    if (const Entry* entry = FindEntry(name))
        return entry->value;
    return defaultValue;
}

bool CXCommandLine::AppendEntry(const CXCommandLineOptionDef* definition, CXString value)
{
    if ((definition->flags & CXCommandLineOptionDef::kRepeatable) == 0 && FindEntry(definition->name) != nullptr)
        return false;
    m_entries.push_back(Entry{definition, std::move(value)});
    return true;
}

bool CXCommandLine::Parse(int argc, const char* const* argv)
{
    bool ok = true;
    size_t cursor = m_entries.size();
    if (argv == nullptr)
        argc = 0;

    int i = 1;
    // A value option without an attached value takes the next argument.
    auto takeNextArgument = [&](CXString& value) {
        if (i + 1 < argc && argv[i + 1] != nullptr)
            value = CXString(argv[++i]);
        else
            ok = false;
    };
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr || std::strcmp(arg, "-") == 0)
            continue;

        if (arg[0] == '-' && arg[1] == '-') {
            const char* name = arg + 2;
            const CXCommandLineOptionDef* def = FindNamed(name, std::strlen(name));
            if (def == nullptr) {
                ok = false;
                continue;
            }
            CXString value;
            if (def->Kind() == CXCommandLineOptionDef::kValue)
                takeNextArgument(value);
            if (!AppendEntry(def, std::move(value)))
                ok = false;
            continue;
        }

        if (arg[0] == '-') {
            const CXCommandLineOptionDef* def = FindNamed(arg + 1, 1);
            if (def == nullptr) {
                ok = false;
                continue;
            }
            const char* attached = arg + 2;
            CXString value(attached);
            if (def->Kind() == CXCommandLineOptionDef::kSwitch && *attached != '\0') {
                ok = false; // a switch takes no value, but the option still counts
            } else if (def->Kind() == CXCommandLineOptionDef::kValue && *attached == '\0') {
                takeNextArgument(value);
            }
            if (!AppendEntry(def, std::move(value)))
                ok = false;
            continue;
        }

        // A positional argument fills the next option that waits for one.
        bool placed = false;
        while (cursor < m_entries.size()) {
            Entry& entry = m_entries[cursor++];
            if (entry.definition->Kind() == CXCommandLineOptionDef::kPositional) {
                entry.value = CXString(arg);
                placed = true;
                break;
            }
        }
        if (placed)
            continue;
        const CXCommandLineOptionDef* def = FindDefinition("");
        if (def == nullptr || !AppendEntry(def, CXString(arg)))
            ok = false;
    }

    for (size_t k = cursor; k < m_entries.size(); ++k)
        if (m_entries[k].definition->Kind() == CXCommandLineOptionDef::kPositional)
            ok = false;

    for (const CXCommandLineOptionDef* def : m_definitions)
        if ((def->flags & CXCommandLineOptionDef::kRequired) != 0 && !HasOption(def->name))
            ok = false;

    return ok;
}
