/*
 * Implements a string that lives in its inline array until it outgrows it, then in a malloc block
 * that it owns. Writes go through Grow, which secures room for the text and its NUL before any
 * byte is stored. Capacity is not given back when the text gets shorter.
 */
#include "text/FixedString.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "text/FormattedText.h"

FixedString::FixedString() : m_text(m_inline), m_length(0), m_capacity(InlineBytes)
{
    m_inline[0] = '\0';
}

FixedString::FixedString(const char* text) : FixedString()
{
    Assign(text);
}

// Starts from the empty inline state because m_text may point into the object itself; copying the
// pointer would alias the other string's buffer.
FixedString::FixedString(const FixedString& other) : FixedString()
{
    SetText(other.m_text, other.m_length);
}

FixedString& FixedString::operator=(const FixedString& other)
{
    if (this != &other)
        SetText(other.m_text, other.m_length);
    return *this;
}

FixedString::~FixedString()
{
    if (m_text != m_inline)
        std::free(m_text);
}

// Needed includes the NUL. Capacity doubles, so 513 bytes turn 512 into 1024. The new block is
// obtained before the old one is freed, so bad_alloc leaves the text intact.
void FixedString::Grow(uint32_t needed)
{
    if (needed <= m_capacity)
        return;
    uint64_t capacity = m_capacity;
    while (capacity < needed)
        capacity *= 2;
    if (capacity > 0xFFFFFFFFu)
        capacity = needed;
    char* text = static_cast<char*>(std::malloc(capacity));
    if (!text)
        throw std::bad_alloc();
    std::memcpy(text, m_text, m_length + 1);
    if (m_text != m_inline)
        std::free(m_text);
    m_text = text;
    m_capacity = static_cast<uint32_t>(capacity);
}

void FixedString::SetText(const char* text, uint32_t length)
{
    // Growing may free the old buffer, so text must not point into it then.
    Grow(length + 1);
    std::memmove(m_text, text, length);
    m_length = length;
    m_text[length] = '\0';
}

void FixedString::Assign(const char* text)
{
    if (!text)
        text = "";
    const std::string copy(text); // text may lie inside this buffer
    SetText(copy.data(), static_cast<uint32_t>(copy.size()));
}

void FixedString::Append(const char* text)
{
    if (!text || !*text)
        return;
    const std::string copy(text);
    const uint32_t length = static_cast<uint32_t>(copy.size());
    Grow(m_length + length + 1);
    std::memcpy(m_text + m_length, copy.data(), length + 1);
    m_length += length;
}

uint32_t FixedString::ReplaceAll(const char* field, const char* replacement)
{
    if (!field || !*field)
        return 0;
    if (!replacement)
        replacement = "";
    const std::string from(field);
    const std::string to(replacement);
    std::string out;
    uint32_t replaced = 0;
    const char* scan = m_text;
    while (const char* hit = std::strstr(scan, from.c_str())) {
        out.append(scan, hit);
        out += to;
        // Resumes after the match in the source, so replacing "a" with "aa" in "aba" ends with
        // "aabaa" and returns 2.
        scan = hit + from.size();
        ++replaced;
    }
    if (replaced == 0)
        return 0;
    out.append(scan, static_cast<size_t>(m_text + m_length - scan));
    SetText(out.data(), static_cast<uint32_t>(out.size()));
    return replaced;
}

uint32_t FixedString::ReplaceAllFormat(const char* field, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const FormattedText value(format, args);
    va_end(args);
    return ReplaceAll(field, value.Text());
}
