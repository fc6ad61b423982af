#pragma once

#include <cstddef>

namespace GSRuntime {
class GSObjectReference;
}
class CabInteriorObject;
class CabinControl;

// The natives of the script classes "CabinControl" (12) and "Cabin" (8),
// registered once with the script machine by their signature texts. The cab
// binds each control's script object to the control and its own to itself;
// a native called on an object bound to nothing fails as a native call, and
// a control or cab that goes unbinds itself.
//
// Lock: each table of bindings has a mutex of its own, held for a lookup or a
// change only.
class CabinScriptNatives
{
public:
    static constexpr size_t kControlNativeCount = 12;
    static constexpr size_t kCabinNativeCount = 8;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void Bind(GSRuntime::GSObjectReference* object, CabinControl* control);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const CabinControl* control);
    static CabinControl* ControlOf(GSRuntime::GSObjectReference* object);
    static GSRuntime::GSObjectReference* ObjectOf(const CabinControl* control);
    static void Bind(GSRuntime::GSObjectReference* object, CabInteriorObject* cab);
    static void UnbindTarget(const CabInteriorObject* cab);
    static CabInteriorObject* CabOf(GSRuntime::GSObjectReference* object);
};
