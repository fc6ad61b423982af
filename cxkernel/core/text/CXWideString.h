#pragma once

#include <cstdint>

// The kernel's own UTF-16 buffer, where Windows-style wide text (the clipboard,
// wide file names) meets 8-bit text. The multibyte side is UTF-8 here.
// No lock: one thread uses an object at a time.
class CXWideString
{
public:
    CXWideString() noexcept = default;
    CXWideString(const CXWideString&) = delete;
    CXWideString& operator=(const CXWideString&) = delete;
    ~CXWideString() { Free(); }

    // Bytes allocated for n units and the terminator, rounded to 16.
    static constexpr uint32_t CapacityFor(uint32_t n) { return (2 * n + 18) & ~15u; }

    static void InitFromText(CXWideString& out, const char* text);
    // Takes the other's buffer; the other is left empty.
    static void InitMove(CXWideString& out, CXWideString& other);

    // n < 0: the text's whole length. False (and empty) when the conversion
    // fails.
    bool AssignText(const char* text, int32_t n);
    // Null empties the string.
    void AssignWide(const char16_t* wide);
    // Writes at most size - 1 bytes of UTF-8 and a terminator; returns the
    // bytes written, or -1 (and "" in the buffer) when a unit cannot be
    // converted or the buffer cannot hold the text.
    int32_t ToMultibyte(char* buffer, int32_t size) const;
    void Free();

    // u"" when empty.
    const char16_t* Text() const { return m_text ? m_text : u""; }
    int32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }

private:
    bool MakeRoom(uint32_t units);

    char16_t* m_text = nullptr;
    uint32_t m_capacity = 0; // bytes
    int32_t m_length = 0;    // units, terminator excluded
};
