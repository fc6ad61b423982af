#pragma once

#include <cstdint>

// One record of an application's static list of command-line options; the
// list ends with a record whose name is null.
struct CXCommandLineOptionDef
{
    // Bits 0-1 of flags.
    static constexpr uint32_t kSwitch = 0;     // no value
    static constexpr uint32_t kValue = 1;      // the next argument (or the rest of a one-letter one)
    static constexpr uint32_t kPositional = 2; // filled by a later positional argument
    static constexpr uint32_t kKindMask = 3;
    static constexpr uint32_t kRequired = 4;
    static constexpr uint32_t kRepeatable = 8;

    // Without dashes; "" names the positional argument.
    const char* name;
    uint32_t flags;
    // One line for the user; the parser does not read it.
    const char* help;

    uint32_t Kind() const { return flags & kKindMask; }
};
