#pragma once

#include <string_view>

class CXTextBuilder;
class DNData;

// The typed spelling of a value in the data-node text form, for data whose
// plain spelling would read back as another kind or another value (int 0,
// booleans, 64-bit ints in the 32-bit range, floats such as 3.0 or 1e30,
// one-element lists, the value kinds, compressed bytes). It is a bare value
// "$" kind ":" payload, for example "$float:3" or "$boolean:True"; plain
// writers quote every value beginning with "$" and never write a bare
// "$...:", so older files never hold one.
class DNTextTypedValue
{
public:
    // Appends the typed spelling; it always reads back equal.
    static void Format(const DNData& datum, CXTextBuilder& out);
    // False when the text is not a well-formed typed value.
    static bool Parse(std::string_view text, DNData& datum);
    // The shortest text that reads back as exactly this float ("0.1", "3",
    // "1e+30", "inf").
    static void AppendFloat(float value, CXTextBuilder& out);
};
