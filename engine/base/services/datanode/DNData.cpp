/*
 * Packs numbers into typed byte strings and reads them back through conversion. The factories copy
 * a value's memory as it stands and attach the matching kind. Reading goes through GetFixedBytes,
 * which converts first and then copies only an exact length; the box functions share one layout of
 * four integers.
 */
#include "datanode/DNData.h"

#include "math/Box2i.h"
#include "text/CXValueKind.h"
#include "datanode/DNTranslator.h"

#include <cstring>

DNData DNData::FromBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    return DNData(CXString(&byte, 1), DNKindBool);
}

DNData DNData::FromInt(int32_t value)
{
    return DNData(CXString(&value, sizeof value), DNKindInt);
}

DNData DNData::FromInt64(int64_t value)
{
    return DNData(CXString(&value, sizeof value), DNKindInt64);
}

DNData DNData::FromFloat(float value)
{
    return DNData(CXString(&value, sizeof value), DNKindFloat);
}

// The count is in elements, not bytes: three integers give 12 bytes.
DNData DNData::FromInts(const int32_t* values, uint64_t n)
{
    return DNData(CXString(values, n * sizeof(int32_t)), DNKindInts);
}

DNData DNData::FromFloats(const float* values, uint64_t n)
{
    return DNData(CXString(values, n * sizeof(float)), DNKindFloats);
}

bool DNData::GetFixedBytes(void* destination, uint64_t n, const DNData& source, int32_t kind)
{
    DNData converted;
    // A wrong length must fail before the copy: 12 converted bytes cannot fill a 16-byte request.
    if (DNTranslate(source, kind, converted) != CXResultOK || converted.Length() != n)
        return false;
    std::memcpy(destination, converted.Data(), n);
    return true;
}

bool DNData::GetBox2i(Box2i& box, const DNData& source)
{
    int32_t values[4];
    if (!GetFixedBytes(values, sizeof values, source, CXValueKind::Box2i().Code()))
        return false;
    // Only four zeros mean empty, which matches what SetBox2i writes; {0, 0, 0, 5} is a non-empty
    // box.
    const bool empty = values[0] == 0 && values[1] == 0 && values[2] == 0 && values[3] == 0;
    std::memcpy(box.values, values, sizeof values);
    box.empty = empty;
    return true;
}

bool DNData::SetBox2i(DNData& destination, const Box2i& box)
{
    int32_t values[4] = {0, 0, 0, 0};
    if (!box.empty)
        std::memcpy(values, box.values, sizeof values);
    destination = DNData(CXString(values, sizeof values), CXValueKind::Box2i().Code());
    return true;
}
