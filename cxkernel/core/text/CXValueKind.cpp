#include "text/CXValueKind.h"

CXValueKind::CXValueKind(int32_t code, const char* name) : m_code(code), m_name(name) {}

// Never destroyed: typed data may be converted during static destruction.
const CXValueKind& CXValueKind::Box2i()
{
    static const CXValueKind* kind = new CXValueKind(CXFourCharCode('b', 'x', '2', 'i'), "Box2i");
    return *kind;
}

const CXValueKind& CXValueKind::Color()
{
    static const CXValueKind* kind = new CXValueKind(CXFourCharCode('c', 'o', 'l', '4'), "CXColor");
    return *kind;
}

const CXValueKind& CXValueKind::Vector2()
{
    static const CXValueKind* kind = new CXValueKind(CXFourCharCode('v', 'c', '2', 'f'), "Vector2");
    return *kind;
}

const CXValueKind& CXValueKind::Vector2i()
{
    static const CXValueKind* kind = new CXValueKind(CXFourCharCode('v', 'c', '2', 'i'), "Vector2i");
    return *kind;
}
