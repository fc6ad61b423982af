/*
 * Turns the raw 64-bit argument slots of a native call into native objects, strings and
 * quaternions, and builds script orientation objects in the other direction. The object and string
 * readers resolve a slot through ReadNative; a refusal goes through Raise and answers false. The
 * orientation class is shared by the whole process, and GSNewOrientation returns null until
 * SetOrientationClass has stored one.
 */
#include "args/GSNativeArgs.h"

#include "context/HolvarScriptContext.h"
#include "math/ZelVector3.h"
#include "values/GSObject.h"

#include "interp/GSThread.h"
#include "library/GSClass.h"
#include "natives/GSNativeFunction.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"

#include <atomic>
#include <bit>
#include <cstdio>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_orientationClass{nullptr};

// The upper 32 bits come out zero, so 1.0f becomes 0x000000003F800000; SlotFloat drops them again
// and gets the same float back.
uint64_t FloatSlot(float value)
{
    return std::bit_cast<uint32_t>(value);
}

float SlotFloat(uint64_t slot)
{
    return std::bit_cast<float>(uint32_t(slot));
}

} // namespace

void GSNativeArgs::Raise(const char* format, int i)
{
    char text[96];
    std::snprintf(text, sizeof text, format, i);
    GSThread::Exception(GSThread::Current(), text, false);
}

// A non-zero slot whose header has no owner gives a null native with isNull false, which GetObject
// then reports as an incorrect type, not as a null object.
bool GSNativeArgs::ReadNative(int i, GSObjectReference*& native, bool& isNull)
{
    const uint64_t slot = GSNativeArg(m_stack, i);
    isNull = slot == 0;
    native = slot ? GSHeaderOf(slot)->owner : nullptr;
    return true;
}

bool GSNativeArgs::FinishObject(int i, bool matched, bool isNull, bool allowNull)
{
    if (matched)
        return true;
    // allowNull accepts a zero slot, so the caller may get true with a null pointer; an object of
    // the wrong class still raises.
    if (isNull) {
        if (allowNull)
            return true;
        Raise("null object at parameter %d", i);
        return false;
    }
    Raise("incorrect parameter type at parameter %d", i);
    return false;
}

bool GSNativeArgs::GetString(int i, Zel::PString& out, bool allowNull)
{
    GSObjectReference* native = nullptr;
    bool isNull = false;
    ReadNative(i, native, isNull);
    if (native) {
        // The kind is tested first because static_cast checks nothing itself. A wrong kind raises
        // even with allowNull, while GetStringValue treats it like a null string.
        GSString* text = native->kind == GSKindString ? static_cast<GSString*>(native) : nullptr;
        if (!text) {
            Raise("native call mismatch at parameter %d", i);
            return false;
        }
        out = Zel::PString(text->text.Text() ? text->text.Text() : "");
        if (out.Length() != 0)
            return true;
        if (allowNull) {
            out = Zel::PString("");
            return true;
        }
        Raise("empty string at parameter %d", i);
        return false;
    }
    if (allowNull) {
        out = Zel::PString("");
        return true;
    }
    Raise("null string at parameter %d", i);
    return false;
}

bool GSNativeArgs::GetStringValue(int i, Zel::String& out, bool allowNull)
{
    GSObjectReference* native = nullptr;
    bool isNull = false;
    ReadNative(i, native, isNull);
    GSString* text = native && native->kind == GSKindString ? static_cast<GSString*>(native) : nullptr;
    if (text && text->text.Length() != 0) {
        out = text->text;
        return true;
    }
    if (allowNull) {
        out = Zel::String();
        return true;
    }
    Raise(text ? "empty string at parameter %d" : "null string at parameter %d", i);
    return false;
}

bool GSNativeArgs::GetOrientation(int i, Zel::Quaternion& out, bool allowNull)
{
    out = Zel::Quaternion();
    const uint64_t slot = GSNativeArg(m_stack, i);
    GSScriptInstance* header = slot ? GSHeaderOf(slot) : nullptr;
    GSClass* cls = header ? header->scriptClass : nullptr;
    // Unlike in the other readers, a null argument with allowNull still answers false and leaves
    // the identity in out.
    if (!cls || cls->members.size() != 3) {
        if (!allowNull)
            Raise("null object at parameter %d", i);
        return false;
    }
    uint64_t* members = header->Members();
    // Declaration order fixes the axes (x, y, z), and slot gives the member's place in the
    // instance. GSNewOrientation writes by the same mapping, so both must change together.
    const float ax = SlotFloat(members[cls->members[0].slot]);
    const float ay = SlotFloat(members[cls->members[1].slot]);
    const float az = SlotFloat(members[cls->members[2].slot]);
    out.FromEuler(ax, ay, az);
    return true;
}

void GSNativeArgs::SetOrientationClass(GSClass* cls)
{
    g_orientationClass.store(cls);
}

GSClass* GSNativeArgs::GetOrientationClass()
{
    return g_orientationClass.load();
}

GSObject* GSNewOrientation(HolvarScriptContext* context, const Zel::Quaternion& rotation)
{
    // Loaded once, so the size check and the writes below use the same class even if another
    // thread stores a new one.
    GSClass* cls = g_orientationClass.load();
    if (!cls || cls->members.size() != 3)
        return nullptr;
    auto* object = new GSObject();
    if (!object->SetScriptClass(cls, context)) {
        delete object;
        return nullptr;
    }
    const Zel::Vector3 angles = rotation.ToEuler();
    uint64_t* members = object->Header()->Members();
    members[cls->members[0].slot] = FloatSlot(angles.x);
    members[cls->members[1].slot] = FloatSlot(angles.y);
    members[cls->members[2].slot] = FloatSlot(angles.z);
    return object;
}
