#pragma once

#include "text/ZelString.h"
#include "values/GSHeap.h"
#include "values/GSObjectReference.h"
#include "values/GSScriptInstance.h"

namespace Zel {
class PString;
}

namespace GSRuntime {

class GSContext;

// A script string: an engine byte string without embedded zeros.
class GSString : public GSObjectReference
{
public:
    GS_HEAP_OBJECT
    // Longest string; growth beyond it fails (the script gets an
    // out-of-bounds error instead of an allocation failure).
    static constexpr uint32_t kMaxLength = 1u << 26;

    explicit GSString(GSContext* context);
    GSString(GSContext* context, const char* text);
    GSString(GSContext* context, const char* text, uint32_t length);
    GSString(GSContext* context, const Zel::String& text);
    GSString(GSContext* context, const Zel::PString& text);
    ~GSString() override = default;
    uint64_t GetInstance(GSClass* cls = nullptr) override;

    // Characters [start, end) into destination; end < 0 or beyond counts as
    // the length, start < 0 as 0; false when end < start.
    bool Substring(int64_t start, int64_t end, GSString* destination) const;
    // Characters [start, end) replaced by the source's text (none for null).
    bool ReplaceRange(int64_t start, int64_t end, const GSString* source);
    // Character index becomes c, padding with spaces up to it; false beyond kMaxLength.
    bool SetChar(int64_t index, char c);
    // The bytes made private (copy on write), for editing in place.
    char* MutableText();

    static GSString* FromReference(uint64_t reference);

    Zel::String text;
    GSScriptInstance header;
    uint64_t referenceWord = 0;
};

} // namespace GSRuntime
