#pragma once
// The texts the download tasks show: localised "$key" entries with their
// "$(field)" parts filled in, and KUIDs in their written form.

#include "kuid/KUID.h"
#include "text/CXTextBuilder.h"

#include <string>

namespace downloadtexts {

inline std::string Localised(const char* key)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    return std::string(text.View());
}

// Every "$(field)" in text becomes value; a value holding the field's own
// name is not filled again.
inline std::string Fill(std::string text, const char* field, const std::string& value)
{
    const std::string name = std::string("$(") + field + ")";
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

inline std::string KUIDText(const KUID& kuid)
{
    const char* text = kuid.ToString().TextOrEmpty();
    return text ? text : "";
}

} // namespace downloadtexts
