#pragma once
// What InitCommonControlsEx has registered in this process. The controls
// themselves are the window layer's own classes; this record lets a control
// check that the program asked for its class, as Windows requires.

#include "Win32.h"

namespace win32 {

class CommonControls
{
public:
    // The ICC_ bits registered so far; they only accumulate.
    static DWORD RegisteredClasses();
    // True when every bit of classes is registered.
    static bool AreRegistered(DWORD classes);
};

} // namespace win32
