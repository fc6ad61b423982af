#pragma once

#include <string>

// Interface texts of "$" keys as the trains show them: the interface string
// tables by default; a caller (a test, a tool) may install a table of its own.
namespace TrainsText {

using Source = std::string (*)(const char* key);

// The text of the key; the key itself when the table has none.
std::string Get(const char* key);
Source Install(Source source);
// Every occurrence of field replaced by value.
void ReplaceAll(std::string& text, const char* field, const std::string& value);

} // namespace TrainsText
