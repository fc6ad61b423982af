/*
 * Moves a script's WorldCoordinate vertically onto the ground, or onto the water where that is
 * higher. Both natives run Lift, which reads the five members from the script object, looks up the
 * height and writes the result back into the same object. The script gets 1 when the coordinate
 * was updated and 0 when there is no ground there.
 */
#include "args/GSNativeArgs.h"
#include "coordinates/WorldCoordinate.h"
#include "ground/Ground.h"
#include "library/GSClass.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSScriptInstance.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldHost.h"

#include <algorithm>
#include <cstring>

using GSRuntime::GSStack;

namespace GSOWorldGroundLocal {

// A float sits as its bit pattern in the low half of a slot: 0x3F800000 is read as 1.0. Converting
// the integer by value would give a wholly different number.
float SlotFloat(uint64_t slot)
{
    const uint32_t bits = uint32_t(slot);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint64_t FloatSlot(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Argument 1 as a script WorldCoordinate (cellX, cellY, x, y, z): its
// members, null (with the exception raised) when it is null or of another kind.
uint64_t* CoordinateMembers(GSStack* stack, GSRuntime::GSClass*& cls)
{
    const uint64_t slot = GSRuntime::GSNativeArg(stack, 1);
    if (!slot) {
        GSNativeArgs::Raise("null object at parameter %d", 1);
        return nullptr;
    }
    GSRuntime::GSScriptInstance* header = GSRuntime::GSHeaderOf(slot);
    cls = header ? header->scriptClass : nullptr;
    if (!cls || cls->members.size() != 5) {
        GSNativeArgs::Raise("incorrect parameter type at parameter %d", 1);
        return nullptr;
    }
    return header->Members();
}

// Lifts the script's coordinate to the ground (or the water above it).
void Lift(GSOWorldHost& host, GSStack* stack, bool surface)
{
    GSRuntime::GSClass* cls = nullptr;
    uint64_t* m = CoordinateMembers(stack, cls);
    if (!m)
        return;
    // Members are reached through the slot each one records, so their order in the class need not
    // be their order in storage.
    WorldCoordinate at(int16_t(int32_t(m[cls->members[0].slot])), int16_t(int32_t(m[cls->members[1].slot])),
                       SlotFloat(m[cls->members[2].slot]), SlotFloat(m[cls->members[3].slot]),
                       SlotFloat(m[cls->members[4].slot]), false);
    Ground* ground = host.GetGround();
    // Nothing has been written yet, so with the answer 0 the script's coordinate is unchanged.
    if (!ground || !ground->FindSection(at, false))
        return stack->PushInt(0);
    at.Normalise();
    float z = ground->GetHeightAt(at);
    float water = 0.0f;
    // With ground at 3 and water at 5 the result is 5; with ground at 8 it stays 8.
    if (surface && ground->GetWaterHeightAt(at, water))
        z = std::max(z, water);
    // Widening through a signed type keeps negative cells: -1 fills the slot with ones and reads
    // back as -1. The cell and offsets are written too, since normalising may have changed them.
    m[cls->members[0].slot] = uint64_t(int64_t(at.cellX));
    m[cls->members[1].slot] = uint64_t(int64_t(at.cellY));
    m[cls->members[2].slot] = FloatSlot(at.x);
    m[cls->members[3].slot] = FloatSlot(at.y);
    m[cls->members[4].slot] = FloatSlot(z);
    stack->PushInt(1);
}

} // namespace GSOWorldGroundLocal

void GSOWorld::NativeUpdatePositionToGroundHeight(GSStack* stack)
{
    GSOWorldGroundLocal::Lift(m_host, stack, false);
}

void GSOWorld::NativeUpdatePositionToSurfaceHeight(GSStack* stack)
{
    GSOWorldGroundLocal::Lift(m_host, stack, true);
}
