/*
 * Substitutes marks inside a text builder in one left-to-right pass, splicing in place. The
 * formatting variant expands its arguments into a builder of its own, then hands the result to the
 * plain one.
 */
#include "text/HolvarTextParameters.h"

#include <cstring>
#include <string>
#include <string_view>

void HolvarTextReplaceAll(CXTextBuilder& text, const char* find, const char* replacement)
{
    if (!find || !*find)
        return;
    // A copy, because the replacement may point into the builder's own buffer, which Splice
    // changes.
    const std::string with = replacement ? replacement : "";
    const size_t findLength = std::strlen(find);
    uint64_t from = 0;
    for (;;) {
        const std::string_view view = text.View();
        const size_t at = view.find(find, from, findLength);
        if (at == std::string_view::npos)
            break;
        text.Splice(at, findLength, with.data(), with.size());
        // With "$(A)" replaced by "x$(A)" at 0, the search resumes at 5.
        from = at + with.size();
    }
}

void HolvarTextReplaceAllFormat(CXTextBuilder& text, const char* find, const char* format, ...)
{
    if (!find)
        return;
    if (!format) {
        HolvarTextReplaceAll(text, find, "");
        return;
    }
    CXTextBuilder replacement;
    va_list arguments;
    va_start(arguments, format);
    replacement.SetFormatV(format, arguments);
    va_end(arguments);
    HolvarTextReplaceAll(text, find, replacement.Text());
}
