#pragma once

#include "containers/BCSRawDataCore.h"

#include <cstdint>
#include <vector>

// Conversion of value bytes between kinds through the converter registry,
// directly or through one intermediate kind, and the number syntax the
// converters and the text reader share.
class BCSConvert
{
public:
    // Replaces out by the converted value, or by null when there is no value
    // or no way to convert (the last with an error line naming the tag).
    static void Convert(uint32_t from, const BCSRawDataPtr& input, uint32_t to, BCSRawDataPtr& out,
                        const char* tagName);

    // An optional '-', then digits with at most one '.' and at most one 'e'
    // that is followed by a sign and more; trailing spaces and tabs ignored.
    static bool IsNumberText(const char* text);
    static bool IsNumberText(const char* text, uint64_t length);
    // Comma-separated numbers, each trimmed; false (and no floats) at the
    // first piece that is not a number.
    static bool ParseFloatList(const char* text, std::vector<float>& floats);
    static bool ParseFloatList(const char* text, uint64_t length, std::vector<float>& floats);

    // What "%f" reads from the start of a number text of the shapes above; 0
    // when it reads nothing.
    static float ScanFloat(const char* text, uint64_t length);
};
