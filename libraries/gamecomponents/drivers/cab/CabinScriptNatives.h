#pragma once

#include <cstddef>

namespace GSRuntime {
class GSObjectReference;
}
class CabinControl;

// The natives of the script class "CabinControl" (12), registered once with
// the script machine by their signature texts. The cab binds each control's
// script object to the control; a native called on an object bound to no
// control fails as a native call, and a control that goes unbinds itself.
//
// Lock: one mutex over the bindings, held for a lookup or a change only.
class CabinScriptNatives
{
public:
    static constexpr size_t kControlNativeCount = 12;

    static void RegisterNatives();
    static size_t CountRegistered();
    static void Bind(GSRuntime::GSObjectReference* object, CabinControl* control);
    static void Unbind(GSRuntime::GSObjectReference* object);
    static void UnbindTarget(const CabinControl* control);
    static CabinControl* ControlOf(GSRuntime::GSObjectReference* object);
};
