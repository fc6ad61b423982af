#pragma once

#include <cstdarg>
#include <cstdint>

#include "text/ZelPStringPool.h"

class CXString;

namespace Zel {

// Interned, immutable string: one pointer to an entry of the global pool, or
// null for the empty handle (whose text reads as null and length as 0). Equal
// texts share one entry, so == compares pointers.
class PString
{
public:
    PString() noexcept : m_entry(nullptr) {}
    PString(const char* text);                  // interns; null gives the null handle
    PString(const char* text, uint32_t length); // interns length bytes
    PString(const PString& other) noexcept;
    PString(PString&& other) noexcept : m_entry(other.m_entry) { other.m_entry = nullptr; }
    ~PString();

    PString& operator=(const PString& other)
    {
        Assign(other);
        return *this;
    }
    PString& operator=(PString&& other) noexcept;
    PString& operator=(const char* text)
    {
        AssignText(text);
        return *this;
    }

    void Assign(const PString& other);
    void AssignText(const char* text);
    // Release the old entry, then intern the kernel string's text ("" for its null handle).
    // Defined with the kernel strings.
    void AssignFromCXString(const CXString& string);

    // Takes over a reference returned by a PStringPool operation.
    static PString Adopt(PStringEntry* entry) noexcept
    {
        PString p;
        p.m_entry = entry;
        return p;
    }
    // Gives up the reference without releasing it.
    PStringEntry* Detach() noexcept
    {
        PStringEntry* e = m_entry;
        m_entry = nullptr;
        return e;
    }
    PStringEntry* Entry() const noexcept { return m_entry; }

    const char* Text() const { return m_entry ? m_entry->Text() : nullptr; }
    const char* TextOrEmpty() const { return m_entry ? m_entry->Text() : ""; }
    uint32_t Length() const { return m_entry ? m_entry->length : 0; }
    bool IsNull() const { return m_entry == nullptr; }
    int32_t RefCount() const { return m_entry ? m_entry->Count() : 0; }

    // Replace with printf output (empty output gives the null handle).
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list args);
    // Append printf output; return the formatted length.
    int32_t AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t AppendFormatV(const char* format, va_list args);

    void ToLower();
    void ToUpper();

    // strcmp sign (-1, 0, 1); a null handle counts as "".
    int32_t Compare(const PString& other) const;
    int32_t CompareText(const char* text) const;
    int32_t CompareNoCase(const PString& other) const;
    int32_t CompareTextNoCase(const char* text) const;
    // A null handle equals only a null handle.
    bool EqualsNoCase(const PString& other) const;
    // A null handle is less than every other handle.
    bool Less(const PString& other) const;

    PString StringConcat(const PString& other) const;
    PString StringConcatC(const char* text) const;
    friend PString InternConcat(const char* text, const PString& string);

    bool operator==(const PString& other) const { return m_entry == other.m_entry; }
    bool operator!=(const PString& other) const { return m_entry != other.m_entry; }
    bool operator<(const PString& other) const { return Less(other); }

private:
    PStringEntry* m_entry;
};

// text followed by string's text, interned.
PString InternConcat(const char* text, const PString& string);

} // namespace Zel
