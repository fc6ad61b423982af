#pragma once

#include "math/ZelQuaternion.h"
#include "text/ZelPString.h"
#include "text/ZelString.h"
#include "values/GSObjectReference.h"

#include <cstdint>

class HolvarScriptContext;

namespace GSRuntime {
class GSClass;
class GSObject;
class GSStack;
} // namespace GSRuntime

// The checked readers of a native call's arguments, parameters counted from
// 1. Each checks presence and kind; a refused argument raises a script
// exception on the calling thread with a fixed message naming the parameter
// (which ends that thread) and answers false, and the native then returns at
// once and pushes nothing. allowNull only silences the message for a
// missing argument (the string readers then give the empty string).
class GSNativeArgs
{
public:
    explicit GSNativeArgs(GSRuntime::GSStack* stack) : m_stack(stack) {}

    // The native object of class T behind parameter i; set in every case
    // (null on failure).
    template <class T>
    bool GetObject(int i, T*& out, bool allowNull)
    {
        GSRuntime::GSObjectReference* native = nullptr;
        bool isNull = false;
        if (!ReadNative(i, native, isNull)) {
            out = nullptr;
            return false;
        }
        out = dynamic_cast<T*>(native);
        return FinishObject(i, out != nullptr, isNull, allowNull);
    }

    bool GetString(int i, Zel::PString& out, bool allowNull);
    bool GetStringValue(int i, Zel::String& out, bool allowNull);
    // A script object whose class declares three members (rotations about
    // x, y and z); out starts as the identity.
    bool GetOrientation(int i, Zel::Quaternion& out, bool allowNull);

    // The script class Orientation, found by the script start-up; null until then.
    static void SetOrientationClass(GSRuntime::GSClass* cls);
    static GSRuntime::GSClass* GetOrientationClass();

    // Raises the message, formatted with the parameter number.
    static void Raise(const char* format, int i);

private:
    bool ReadNative(int i, GSRuntime::GSObjectReference*& native, bool& isNull);
    bool FinishObject(int i, bool matched, bool isNull, bool allowNull);

    GSRuntime::GSStack* m_stack;
};

// A new script Orientation of the context holding the quaternion's angles
// about x, y and z (one count, the caller's, which pushes it as a new native
// object); null while the class is unknown.
GSRuntime::GSObject* GSNewOrientation(HolvarScriptContext* context, const Zel::Quaternion& rotation);
