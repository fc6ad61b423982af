#pragma once

#include "values/GSObject.h"

#include <cstddef>

class GSOWorldHost;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native side of the static script class "World1" of "world1.gsl": two
// driving options of the world. The context makes one when a script first
// calls the class, through the factory the world registers; it lives as long
// as the context's hold on it. It hears no messages, so it is a plain script
// object rather than a router node.
//
// Natives run on the world thread; no lock.
class GSOWorld1 : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 2;

    GSOWorld1(GSOWorldHost& host, GSRuntime::GSContext* context);

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // The context asks the world for a new object for World1's static calls.
    static void RegisterStaticFactory(GSOWorldHost& host, GSRuntime::GSContext* context);

    void NativeSetDCCMode(GSRuntime::GSStack* stack);
    void NativeSetDerailLevel(GSRuntime::GSStack* stack);

private:
    GSOWorldHost& m_host;
};
