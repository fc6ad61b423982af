#pragma once

#include <cstdarg>
#include <cstdint>

#include "text/ZelAnsiString.h"

class CXString;

namespace Zel {

class PString;

// Mutable 8-bit engine string with a shared, reference-counted representation
// that is copied before it is changed while shared. A default or cleared
// string points at one static empty representation (capacity 0) that is never
// counted or freed; an explicit "" gets a private block of capacity 16.
// Capacity for a text of length L: the smallest multiple of 16 >= L + 2.
//
// Compares come in two families: Compare* answer Less (0), Equal (1) or
// Greater (2); Compare*Signed answer 0 for equal, negative less, positive greater.
class String : public AnsiString
{
public:
    // Set in the count of a representation carved by a StringArena: such a
    // count never reads 1, so a change always copies first, and the last
    // release hands the text back to its block.
    static constexpr uint32_t ArenaMark = 0x40000000u;

    static constexpr uint32_t NotFound = 0xFFFFFFFFu;
    static constexpr int32_t Less = 0;
    static constexpr int32_t Equal = 1;
    static constexpr int32_t Greater = 2;

    String() noexcept;                        // shared empty
    String(const String& other) noexcept;     // shares
    String(String&& other) noexcept;          // takes; other becomes empty
    String(const char* text);                 // null gives the shared empty string
    String(const char* text, int32_t length); // length < 0: strlen
    explicit String(const PString& string);   // null handle gives the shared empty string
    explicit String(const char16_t* wide);    // NUL-terminated UTF-16
    ~String();

    // n copies of c; n == 0 gives the shared empty string.
    static String Filled(uint32_t n, char c);
    // UTF-16 text of a kernel wide string; empty or unconvertible gives the shared empty string.
    static String FromWideString(const char16_t* text, uint32_t length);
    // The shared empty representation's handle.
    static uint32_t* EmptyRep() noexcept;

    String& operator=(const String& other)
    {
        Assign(other);
        return *this;
    }
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text)
    {
        AssignText(text);
        return *this;
    }

    void Assign(const String& other);
    void AssignText(const char* text); // null clears
    // length < 0 takes length2, or strlen when that is negative too; null clears.
    void AssignTextN(const char* text, int32_t length, int32_t length2 = -1);
    void AssignTextMax(const char* text, uint32_t maxChars); // null counts as ""
    void AssignPString(const PString& string);               // null: private empty block
    // UTF-16 text (length in units, < 0: measured). False, and cleared, when unconvertible.
    bool AssignWide(const char16_t* text, int32_t length = -1);
    // Replace the contents with the kernel string's text. Defined with the kernel strings.
    void AssignFromCXString(const CXString& string);

    void Clear();
    // Private representation with at least the capacity; keep copies the text.
    void Reserve(uint32_t capacity, bool keep);
    // Reserve by the capacity rule keeping the text, then set the length and NUL.
    void SetLength(uint32_t length);

    // Editing; each makes the representation private first.
    void Insert(uint32_t pos, const char* text);
    void InsertFill(uint32_t pos, uint32_t n, char c);
    void AppendPString(const PString& string);
    int32_t AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t AppendFormatV(const char* format, va_list args);
    int32_t Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int32_t FormatV(const char* format, va_list args);
    void Erase(uint32_t pos, uint32_t count);
    void Truncate(uint32_t length);
    void RemoveChars(const char* set);
    // Splits the front token (delimited by characters of delimiters) off this string.
    String TakeToken(const char* delimiters);
    String ConcatString(const String& other) const;
    String ConcatText(const char* text) const;

    // Queries.
    const char* Text() const { return reinterpret_cast<const char*>(m_handle + 2); }
    uint32_t Length() const { return m_handle[1]; }
    uint32_t Capacity() const { return m_handle[0]; }
    bool IsEmpty() const { return m_handle[1] == 0; }
    bool IsSharedEmpty() const { return m_handle[0] == 0; }
    // References to the representation (1 for the shared empty one; an
    // arena's mark is not counted).
    int32_t RefCount() const;

    uint32_t FindChar(char c, uint32_t offset = 0) const;
    uint32_t FindText(const char* text, uint32_t offset = 0) const;
    // Size 0: -1; otherwise the copied length, cut to size - 1 and NUL-terminated.
    int32_t CopyTo(char* buffer, uint32_t size) const;

    int32_t Compare(const String& other) const;
    int32_t CompareText(const char* text) const;
    int32_t CompareNoCase(const String& other) const;
    int32_t CompareTextNoCase(const char* text) const;
    int32_t CompareSigned(const String& other) const;
    int32_t CompareTextSigned(const char* text) const;
    int32_t CompareTextNoCaseSigned(const char* text) const;

    // Capacity the type gives a text of length L.
    static constexpr uint32_t CapacityFor(uint32_t length) { return (length + 17u) & ~15u; }

private:
    friend class StringArena;
    char* MutableText() { return reinterpret_cast<char*>(m_handle + 2); }
    void InitFromTextN(const char* text, int32_t length);
    void InitFilled(uint32_t n, char c);
    void ReplaceText(const char* text, uint32_t length);
    void Release() noexcept;
    int32_t CompareOrdered(const char* other, bool otherSharedEmpty, bool noCase, bool isSigned) const;
};

} // namespace Zel

// Case-insensitive (ASCII) search for pattern in buffer[0, length) from offset;
// index or 0xFFFFFFFF. A null buffer finds nothing; a null or empty pattern gives offset.
uint32_t CXFindTextNoCase(const char* buffer, uint32_t length, uint32_t offset, const char* pattern);
// Case-insensitive (ASCII) search for c in a NUL-terminated text from offset; index or -1.
int32_t FindCharNoCase(const char* text, char c, int32_t offset);
