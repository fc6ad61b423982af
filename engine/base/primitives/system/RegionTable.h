#pragma once

#include <cstdint>

#include "text/ZelString.h"

// One row of the region table. The code holds two ASCII characters, the
// first in bits 8-15 and the second in bits 0-7, with a space in each of the
// upper two bytes (AD is the bytes 'D', 'A', ' ', ' ' in memory).
struct RegionTableEntry
{
    uint32_t code;
    Zel::String name;        // English name, or an alternative name
    Zel::String displayName; // localised name, cached by the table's users
};

// The process-wide table of regions an asset can be tagged with: every
// country by code and English name (rows 0 to 243), "Generic" (row 244,
// which ends the selectable regions) and alternative names earlier content
// used (rows 245 to 263). Built once on first use; only the display-name
// cache changes afterwards, filled by its users, who serialise that.
class RegionTable
{
public:
    static constexpr int32_t Count = 264;
    static constexpr int32_t GenericRow = 244;
    // A listing of selectable regions stops after the Generic row.
    static constexpr int32_t SelectableCount = GenericRow + 1;

    static constexpr uint32_t MakeCode(char first, char second)
    {
        return 0x20200000u | (uint32_t(uint8_t(first)) << 8) | uint8_t(second);
    }

    // Null outside 0 to Count - 1.
    static RegionTableEntry* Entry(int32_t index);
    // The first row with the code, or -1.
    static int32_t FindCode(uint32_t code);
    // The first row whose name matches the text in any letter case, or -1.
    static int32_t FindName(const char* name);
    // The two code characters and a NUL.
    static void CodeText(uint32_t code, char (&text)[3]);
};
