#pragma once

#include "system/CXCommandLineOptionDef.h"
#include "text/CXString.h"

#include <cstddef>
#include <vector>

// The process's arguments as a table of named options with string values.
// Start-up sets the application's definitions and parses the arguments once on
// the main thread; afterwards any thread may read the table without locks.
// Arguments arrive already split; no quoting rules are added here.
class CXCommandLine
{
public:
    struct Entry
    {
        const CXCommandLineOptionDef* definition;
        CXString value; // the null handle when the option has no value
    };

    // The one table of the process.
    static CXCommandLine& Global();

    // Drops every parsed entry and takes the records of list up to the one
    // whose name is null. The records must outlive the table.
    void SetDefinitions(const CXCommandLineOptionDef* list);

    // Appends entries for argv[1] to argv[argc - 1]; true when nothing was
    // wrong. A wrong argument only loses that option; parsing goes on.
    bool Parse(int argc, const char* const* argv);

    // The first definition with exactly this name, or null.
    const CXCommandLineOptionDef* FindDefinition(const char* name) const;
    bool HasOption(const char* name) const;
    // The value of the first entry with this name (empty when it was given
    // without one), else the default.
    CXString GetValue(const char* name, CXString defaultValue) const;

    const std::vector<const CXCommandLineOptionDef*>& Definitions() const { return m_definitions; }
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    // A named option's definition: the unnamed positional one never matches.
    const CXCommandLineOptionDef* FindNamed(const char* name, size_t length) const;
    const Entry* FindEntry(const char* name) const;
    // Appends unless the definition is not repeatable and already given.
    bool AppendEntry(const CXCommandLineOptionDef* definition, CXString value);

    std::vector<const CXCommandLineOptionDef*> m_definitions;
    std::vector<Entry> m_entries;
};
