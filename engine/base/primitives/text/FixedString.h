#pragma once

#include <cstdint>

// A text buffer that keeps up to 511 characters inline and grows on the heap,
// with in-place replacement of every occurrence of a field.
class FixedString
{
public:
    static constexpr uint32_t InlineBytes = 512;

    FixedString();
    explicit FixedString(const char* text);
    ~FixedString();

    FixedString(const FixedString& other);
    FixedString& operator=(const FixedString& other);

    // A null text counts as empty.
    void Assign(const char* text);
    void Append(const char* text);

    // Replaces every occurrence of field, scanning left to right past each
    // replacement; an empty or null field replaces nothing. Returns the number
    // of replacements.
    uint32_t ReplaceAll(const char* field, const char* replacement);
    // As ReplaceAll with the replacement formatted printf-style.
    uint32_t ReplaceAllFormat(const char* field, const char* format, ...) __attribute__((format(printf, 3, 4)));

    const char* Text() const { return m_text; }
    uint32_t Length() const { return m_length; }
    uint32_t Capacity() const { return m_capacity; }
    bool OnHeap() const { return m_text != m_inline; }

private:
    void Grow(uint32_t needed);
    void SetText(const char* text, uint32_t length);

    char* m_text;
    uint32_t m_length;
    uint32_t m_capacity; // bytes including the NUL
    char m_inline[InlineBytes];
};
