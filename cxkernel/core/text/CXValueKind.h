#pragma once

#include "text/CXString.h"

#include <cstdint>

// Describes a kernel value type to typed data: a four-character kind code
// (the characters are the constant's bytes, most significant first) and a
// name. The descriptors live for the whole process.
class CXValueKind
{
public:
    CXValueKind(int32_t code, const char* name);
    CXValueKind(const CXValueKind&) = delete;
    CXValueKind& operator=(const CXValueKind&) = delete;

    int32_t Code() const { return m_code; }
    const CXString& Name() const { return m_name; }

    // The kernel's value types: "Box2i" (bx2i), "CXColor" (col4), "Vector2"
    // (vc2f) and "Vector2i" (vc2i). Made on first use.
    static const CXValueKind& Box2i();
    static const CXValueKind& Color();
    static const CXValueKind& Vector2();
    static const CXValueKind& Vector2i();

private:
    int32_t m_code;
    CXString m_name;
};

// A four-character code from its characters, first character most significant.
constexpr int32_t CXFourCharCode(char a, char b, char c, char d)
{
    return int32_t(uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
                   uint32_t(uint8_t(d)));
}
