/*
 * Builds one log line by filling named placeholders, field by field, into the text found for a
 * key.
 */
#include "storage/HolvarAccessorText.h"

#include "system/VoskLog.h"
#include "text/CXTextBuilder.h"

#include <cstring>
#include <string_view>

void HolvarAccessorLogKey(const char* key, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    for (const auto& field : fields) {
        const size_t n = std::strlen(field.first);
        // A null value is logged as empty text.
        const char* value = field.second ? field.second : "";
        const size_t valueLength = std::strlen(value);
        uint64_t from = 0;
        for (;;) {
            const size_t at = text.View().find(field.first, from, n);
            if (at == std::string_view::npos)
                break;
            text.Splice(at, n, value, valueLength);
            // The search goes on behind the inserted value, so a value that contains its own
            // placeholder is not expanded again and the loop ends.
            from = at + valueLength;
        }
    }
    VoskLog::LogToCurrent(3, text.Text());
}
