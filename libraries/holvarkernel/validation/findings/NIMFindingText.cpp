/*
 * Turns a text key and its named values into a finished finding and reports it. MakeFindingText
 * fills the fields in list order, so a later field is also replaced inside a value that an earlier
 * one put in.
 */
#include "findings/NIMFindingText.h"

#include "findings/NIMErrorHandler.h"

#include <cstring>

namespace NIMLib {

void FillPlaceholder(CXTextBuilder& text, const char* placeholder, const char* value)
{
    const size_t n = std::strlen(placeholder);
    // A null value removes the placeholder.
    if (!value)
        value = "";
    const size_t valueLength = std::strlen(value);
    uint64_t from = 0;
    for (;;) {
        const size_t at = text.View().find(placeholder, from, n);
        if (at == std::string_view::npos)
            return;
        text.Splice(at, n, value, valueLength);
        // Goes on behind the inserted value: a placeholder at 5 replaced by three characters
        // resumes the search at 8. The placeholder must not be empty, as it would match without
        // end.
        from = at + valueLength;
    }
}

CXTextBuilder MakeFindingText(const char* key, std::initializer_list<FindingField> fields)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    for (const FindingField& field : fields)
        FillPlaceholder(text, field.first, field.second);
    return text;
}

bool ReportFinding(ErrorHandler& errors, int32_t level, const char* key, std::initializer_list<FindingField> fields,
                   const ConfigTag* tag, const Container* container)
{
    CXTextBuilder text = MakeFindingText(key, fields);
    return errors.Report(level, text, tag, container);
}

} // namespace NIMLib
