#pragma once

#include <cstdarg>
#include <cstdint>

// printf-style output formatted into an inline 1,024-byte buffer, or, when it
// does not fit, into the first of a ladder of heap buffers (32 KiB .. 32 MiB)
// that holds it. Output that fits none of them, or a format error, gives the
// empty text.
class FormattedText
{
public:
    static constexpr uint32_t InlineBytes = 1024;
    static constexpr uint32_t MaxHeapBytes = 32u << 20;

    // args is consumed as by vsnprintf; the caller still owns (and va_ends) it.
    FormattedText(const char* format, va_list args);
    ~FormattedText();

    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;

    const char* Text() const { return m_text; }
    uint32_t Length() const { return m_length; }
    bool OnHeap() const { return m_heap != nullptr; }

private:
    char* m_text;
    uint32_t m_length;
    char* m_heap;
    char m_inline[InlineBytes];
};
