#include "text/CXWideString.h"

#include "text/CXUTF16.h"
#include "text/CXUTF8.h"

#include <cstring>
#include <new>

void CXWideString::InitFromText(CXWideString& out, const char* text)
{
    out.Free();
    out.AssignText(text, -1);
}

void CXWideString::InitMove(CXWideString& out, CXWideString& other)
{
    if (&out == &other)
        return;
    out.Free();
    out.m_text = other.m_text;
    out.m_capacity = other.m_capacity;
    out.m_length = other.m_length;
    other.m_text = nullptr;
    other.m_capacity = 0;
    other.m_length = 0;
}

bool CXWideString::MakeRoom(uint32_t units)
{
    // Beyond this the byte capacity would not fit its 32-bit field.
    if (units > 0x7FFFFFF0u)
        return false;
    const uint32_t capacity = CapacityFor(units);
    if (m_text && m_capacity >= capacity)
        return true;
    Free();
    m_text = new (std::nothrow) char16_t[capacity / 2];
    if (!m_text)
        return false;
    m_capacity = capacity;
    return true;
}

bool CXWideString::AssignText(const char* text, int32_t n)
{
    if (!text)
        n = 0;
    else if (n < 0)
        n = int32_t(std::strlen(text));
    // A UTF-8 byte never becomes more than one unit, so n units always suffice.
    if (!MakeRoom(uint32_t(n))) {
        Free();
        return false;
    }
    const uint64_t written = n > 0 ? CXConvertUTF8ToUTF16(m_text, uint64_t(n), text, uint64_t(n)) : 0;
    m_text[written] = u'\0';
    m_length = int32_t(written);
    return true;
}

void CXWideString::AssignWide(const char16_t* wide)
{
    if (!wide) {
        Free();
        return;
    }
    uint32_t n = 0;
    while (wide[n] != u'\0')
        ++n;
    if (m_text && wide >= m_text && wide < m_text + m_capacity / 2) {
        // A part of our own text: it fits already, and a new buffer would free it.
        std::memmove(m_text, wide, size_t(n) * 2);
        m_text[n] = u'\0';
        m_length = int32_t(n);
        return;
    }
    if (!MakeRoom(n))
        return;
    std::memcpy(m_text, wide, size_t(n) * 2);
    m_text[n] = u'\0';
    m_length = int32_t(n);
}

int32_t CXWideString::ToMultibyte(char* buffer, int32_t size) const
{
    if (!buffer || size <= 0)
        return -1;
    int32_t out = 0;
    for (int32_t i = 0; i < m_length;) {
        uint32_t codePoint;
        uint32_t used;
        char bytes[4];
        if (!CXDecodeUTF16Char(m_text + i, uint64_t(m_length - i), codePoint, used)) {
            buffer[0] = '\0';
            return -1;
        }
        const uint32_t count = CXEncodeUTF8Char(codePoint, bytes);
        if (count == 0 || int64_t(out) + count > int64_t(size) - 1) {
            buffer[0] = '\0';
            return -1;
        }
        std::memcpy(buffer + out, bytes, count);
        out += int32_t(count);
        i += int32_t(used);
    }
    buffer[out] = '\0';
    return out;
}

void CXWideString::Free()
{
    // Capacity and length go with the text: neither means anything without it.
    delete[] m_text;
    m_text = nullptr;
    m_capacity = 0;
    m_length = 0;
}
