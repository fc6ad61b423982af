#include "UtilPackageNames.h"

#include <string>

CXString KOBSanitisePackageName(const char* name)
{
    std::string text = name ? name : "";
    for (char& c : text) {
        const bool kept = c == ' ' || c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z');
        if (!kept)
            c = '_';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && text[first] == ' ')
        ++first;
    text.erase(0, first);
    if (text.empty())
        text = "Untitled";
    return CXString::Make(text.data(), text.size());
}

CXString KOBPackageFolderName(const char* name)
{
    const CXString clean = KOBSanitisePackageName(name);
    std::string text(clean.View());
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return CXString::Make(text.data(), text.size());
}
