#pragma once

#include <cstdarg>
#include <cstdint>
#include <string_view>

class CXString;
class CXStringVector;

namespace Zel {
class String;
}

// The kernel's mutable text accumulator, meant to live on the stack: a
// 512-byte buffer inside the object holds short texts, longer ones move to a
// heap array that doubles and rounds up to 4 KiB. The text is not kept
// NUL-terminated; Text() writes the terminator (length + 1 <= capacity always).
//
// A failed growth caused by an allocation failure empties the builder; a growth
// refused for arithmetic overflow leaves it unchanged. Appends after a failed
// growth append nothing.
class CXTextBuilder
{
public:
    static constexpr uint64_t kInlineCapacity = 512;
    static constexpr uint64_t kGrowthStep = 4096;

    CXTextBuilder() noexcept : m_data(m_inline) {}
    // Copies the bytes, never the storage.
    CXTextBuilder(const CXTextBuilder& other);
    // Takes a heap array over; inline text is copied.
    CXTextBuilder(CXTextBuilder&& other) noexcept;
    ~CXTextBuilder();
    CXTextBuilder& operator=(const CXTextBuilder& other)
    {
        Assign(other);
        return *this;
    }
    CXTextBuilder& operator=(CXTextBuilder&& other) noexcept;

    // Construction.
    static CXTextBuilder InitFromBytes(const void* bytes, uint64_t n);
    static CXTextBuilder InitCopy(const CXTextBuilder& other) { return CXTextBuilder(other); }
    static CXTextBuilder InitFromText(const char* text);
    static CXTextBuilder InitFromZelString(const Zel::String& string);
    // All bytes over the string's length, NUL bytes included.
    static CXTextBuilder InitFromCXString(const CXString& string);
    // The string's text up to its first NUL.
    static CXTextBuilder InitFromCXStringText(const CXString& string);
    // The localised text of an interface tag ("$..."). The interface string
    // table installs the look-up when it loads; a tag it does not hold, or any
    // tag before it is installed, yields the tag itself. Null gives empty.
    static CXTextBuilder InitFromTextTag(const char* tag);
    // True and the text in the builder when the table holds the tag.
    using TextTagLookup = bool (*)(const char* tag, CXTextBuilder& text);
    // Returns the previous look-up; null removes it.
    static TextTagLookup SetTextTagLookup(TextTagLookup lookup);

    // Assignment.
    void Assign(const CXTextBuilder& other);
    bool AssignCXString(const CXString& string);
    void AssignText(const char* text);

    // Storage.
    // Room for n + extra bytes; need equal to the capacity grows, so a
    // terminator always fits.
    bool Reserve(uint64_t n, uint64_t extra = 0);
    // Reserves n + 1, zero-fills new bytes, sets the length.
    bool SetLength(uint64_t n);
    // Writes the terminator and returns the text.
    const char* Text();
    char* Data() { return m_data; }
    const char* Data() const { return m_data; }
    uint64_t Length() const { return m_length; }
    uint64_t Capacity() const { return m_capacity; }
    bool IsInline() const { return m_data == m_inline; }
    std::string_view View() const { return std::string_view(m_data, m_length); }
    bool IsEmpty() const { return m_length == 0; }
    bool IsNotEmpty() const { return m_length != 0; }
    // Length 0; storage kept.
    void Clear() { m_length = 0; }
    CXString ToCXString() const;

    // Appending.
    void AppendChar(char byte)
    {
        if (m_capacity - 2 < m_length && !Reserve(m_length, 2))
            return;
        m_data[m_length++] = byte;
    }
    void AppendText(const char* text)
    {
        if (text)
            AppendBytes(text, __builtin_strlen(text));
    }
    void AppendBytes(const void* bytes, uint64_t n)
    {
        // Room for the bytes and a terminator: no growth, so no aliasing care.
        if (bytes && n < m_capacity - m_length - 1) {
            __builtin_memmove(m_data + m_length, bytes, n);
            m_length += n;
            return;
        }
        AppendBytesGrowing(bytes, n);
    }
    void AppendCXString(const CXString& string);
    void AppendBuilder(const CXTextBuilder& other);
    // Standard UTF-8; false only above 0x10FFFF.
    bool AppendUTF8(uint32_t codePoint);
    // printf-style; false when the formatter fails or the builder cannot grow
    // (nothing is appended then).
    bool AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool AppendFormatV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    bool SetFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool SetFormatV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    static CXTextBuilder ConcatBuilder(const CXTextBuilder& a, const CXTextBuilder& b);
    static CXTextBuilder ConcatCXString(const CXTextBuilder& a, const CXString& string);
    static CXTextBuilder ConcatText(const CXTextBuilder& a, const char* text);

    // Editing.
    // Bytes [max(start, 0), end); an end below 0 or past the length is the
    // length; empty unless end > start.
    CXTextBuilder Mid(int32_t start, int32_t end) const;
    // Removes bytes [from, min(to, length)).
    void EraseRange(uint64_t from, uint64_t to);
    // Replaces count bytes at position by n bytes from source; a source inside
    // this builder's text changes nothing.
    void Splice(uint64_t position, uint64_t count, const void* source, uint64_t n);
    // Tab, line feed, carriage return and space.
    void TrimLeft();
    void TrimRight();
    void ToLowerAscii();
    void ToUpperAscii();

    // Character-aware operations (UTF-8; an invalid byte is one character).
    uint64_t CountChars() const;
    // 0 when empty or the first sequence is invalid.
    uint32_t FirstChar() const;
    // An invalid first sequence is removed up to the next lead byte.
    void DropFirstChar();

    // Splitting: the builder is taken by value and consumed.
    // At the first UTF-8 form of the code point within the text up to its
    // first NUL; not found: head = the whole text, tail empty, false.
    static bool SplitAtChar(CXTextBuilder builder, uint32_t codePoint, CXTextBuilder& head, CXTextBuilder& tail);
    // At the first occurrence of a text within the length; "" matches at 0.
    static bool SplitAtText(CXTextBuilder builder, const char* text, CXTextBuilder& head, CXTextBuilder& tail);
    // Every piece between separators; a trailing separator adds no empty piece.
    static void SplitAll(CXTextBuilder builder, uint32_t codePoint, CXStringVector& vector);

    // Path operations on kernel paths (the rules are CXPath's).
    void AppendPathComponent(const char* component);
    bool IsAbsolutePath() const;
    bool IsRootPath() const;
    void RemoveLastPathComponent(CXTextBuilder& removed);
    void PopFirstPathComponent(CXTextBuilder& first, bool takeWhole);
    void SplitPathRoot(CXTextBuilder& root);
    bool HasPathExtension(const char* extension) const;
    void RelativeTo(const CXTextBuilder& base);
    void NormalizePath();

private:
    void TakeFrom(CXTextBuilder& other) noexcept;
    void AppendBytesGrowing(const void* bytes, uint64_t n);

    alignas(8) char m_inline[kInlineCapacity];
    char* m_data;
    uint64_t m_capacity = kInlineCapacity;
    uint64_t m_length = 0;
};
