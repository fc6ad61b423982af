/*
 * Backs the string values of scripts: the constructors fill text and tie header to the object,
 * GetInstance gives out the address of referenceWord as a 64-bit reference, and FromReference
 * finds the object again through the header. Substring and ReplaceRange clamp their range before
 * they copy bytes, and SetChar either writes in place through MutableText or rebuilds a longer
 * text. When one of these three returns false, no text has been changed.
 */
#include "values/GSString.h"

#include "text/ZelPString.h"

#include <string>

namespace GSRuntime {

GSString::GSString(GSContext* context) : GSObjectReference(GSKindString), header(context, this, nullptr) {}

GSString::GSString(GSContext* context, const char* t)
    : GSObjectReference(GSKindString), text(t), header(context, this, nullptr)
{
}

GSString::GSString(GSContext* context, const char* t, uint32_t n)
    : GSObjectReference(GSKindString), text(t, int32_t(n)), header(context, this, nullptr)
{
}

GSString::GSString(GSContext* context, const Zel::String& t)
    : GSObjectReference(GSKindString), text(t), header(context, this, nullptr)
{
}

GSString::GSString(GSContext* context, const Zel::PString& t)
    : GSObjectReference(GSKindString), text(t), header(context, this, nullptr)
{
}

uint64_t GSString::GetInstance(GSClass*)
{
    return reinterpret_cast<uint64_t>(&referenceWord);
}

// Null for a zero reference, for a header without an owner and for an owner of another kind, so
// the cast is made only on a GSKindString object.
GSString* GSString::FromReference(uint64_t reference)
{
    if (!reference)
        return nullptr;
    GSScriptInstance* h = GSHeaderOf(reference);
    if (!h->owner || h->owner->kind != GSKindString)
        return nullptr;
    return static_cast<GSString*>(h->owner);
}

bool GSString::Substring(int64_t start, int64_t end, GSString* destination) const
{
    const int64_t n = text.Length();
    if (end < 0 || end > n)
        end = n;
    if (start < 0)
        start = 0;
    if (end < start)
        return false;
    // Source and destination share one buffer here, so the part is copied out before the
    // assignment overwrites it.
    if (destination == this) {
        const std::string part(text.Text() + start, size_t(end - start));
        destination->text.AssignTextN(part.data(), int32_t(part.size()));
    } else {
        destination->text.AssignTextN(text.Text() + start, int32_t(end - start));
    }
    return true;
}

bool GSString::ReplaceRange(int64_t start, int64_t end, const GSString* source)
{
    const int64_t n = text.Length();
    if (end < 0 || end > n)
        end = n;
    if (start < 0)
        start = 0;
    if (end < start)
        return false;
    // The copy lets a string be its own source. With "hello", start 1, end 3 and source "XYZ", the
    // result is "h" + "XYZ" + "lo".
    const std::string inserted = source ? std::string(source->text.Text(), source->text.Length()) : std::string();
    if (n - (end - start) + int64_t(inserted.size()) > int64_t(kMaxLength))
        return false;
    std::string result(text.Text(), size_t(start));
    result += inserted;
    result.append(text.Text() + end, size_t(n - end));
    text.AssignTextN(result.data(), int32_t(result.size()));
    return true;
}

char* GSString::MutableText()
{
    if (text.IsEmpty())
        return nullptr;
    // Bytes shared with another string must be detached first, or the edit would show there too.
    if (text.RefCount() != 1)
        text.Reserve(text.Capacity(), true);
    return const_cast<char*>(text.Text());
}

bool GSString::SetChar(int64_t index, char c)
{
    if (index < 0 || index >= int64_t(kMaxLength))
        return false;
    const int64_t n = text.Length();
    // With "ab", index 4 and c 'x', two spaces are added and the text becomes "ab  x".
    if (index >= n) {
        // Pad with spaces so the index exists; the new character ends the string.
        std::string grown(text.Text(), size_t(n));
        grown.append(size_t(index - n), ' ');
        grown.push_back(c);
        text.AssignTextN(grown.data(), int32_t(grown.size()));
        return true;
    }
    MutableText()[index] = c;
    return true;
}

} // namespace GSRuntime
