/*
 * Backs two static script calls that set the DCC mode and the derail level, forwarding them to the
 * world's host. LoadScriptClasses must have found the class before RegisterStaticFactory runs,
 * which otherwise registers nothing; the factory then builds an object for the context that asks.
 * The class pointer and the registration count are process-wide atomics, while the host is held by
 * the object.
 */
#include "world/GSOWorld1.h"

#include "context/GSContext.h"
#include "frame/GSORestrictedCall.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "startup/GSScriptStartup.h"
#include "world/GSOWorldHost.h"

#include <atomic>
#include <mutex>

namespace GSOWorld1Local {

std::atomic<GSRuntime::GSClass*> g_world1Class{nullptr};
std::atomic<size_t> g_registered{0};

struct Entry
{
    const char* signature;
    void (GSOWorld1::*method)(GSRuntime::GSStack*);
};

const Entry kWorld1Natives[] = {
    {"$void@World1::SetDCCMode(bool)", &GSOWorld1::NativeSetDCCMode},
    {"$void@World1::SetDerailLevel(int)", &GSOWorld1::NativeSetDerailLevel},
};

static_assert(sizeof kWorld1Natives / sizeof kWorld1Natives[0] == GSOWorld1::kNativeCount);

} // namespace GSOWorld1Local

GSOWorld1::GSOWorld1(GSOWorldHost& host, GSRuntime::GSContext* world) : m_host(host)
{
    if (GSRuntime::GSClass* cls = ScriptClass(); cls && world)
        SetScriptClass(cls, world);
}

void GSOWorld1::RegisterNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        GSMachine& machine = GSMachine::Get();
        for (const GSOWorld1Local::Entry& e : GSOWorld1Local::kWorld1Natives) {
            // A signature the machine already knows is left alone and not counted, so
            // CountRegistered can be lower than kNativeCount.
            if (machine.FindNative("World1", e.signature))
                continue;
            machine.AddNative(new GSRuntime::GSCPPNativeFunction<GSOWorld1>("World1", e.signature, e.method));
            ++GSOWorld1Local::g_registered;
        }
    });
}

size_t GSOWorld1::CountRegistered()
{
    return GSOWorld1Local::g_registered.load();
}

bool GSOWorld1::LoadScriptClasses()
{
    GSRuntime::GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("world1.gsl", "World1", cls);
    // Stored even when the search fails; cls starts as null, and users of ScriptClass test for
    // that.
    GSOWorld1Local::g_world1Class.store(cls);
    return found;
}

GSRuntime::GSClass* GSOWorld1::ScriptClass()
{
    return GSOWorld1Local::g_world1Class.load();
}

void GSOWorld1::RegisterStaticFactory(GSOWorldHost& host, GSRuntime::GSContext* context)
{
    if (!context || !ScriptClass())
        return;
    // The lambda keeps a reference to the host, so the host must outlive the registration.
    context->RegisterStaticClassFactory(ScriptClass(), [&host](GSRuntime::GSClass*, GSRuntime::GSContext* asking) {
        auto* object = new GSOWorld1(host, asking);
        // The constructor binds only when class and context are both present; an object left
        // without an instance is deleted and the context gets null.
        if (!object->instance) {
            delete object;
            return static_cast<GSRuntime::GSObject*>(nullptr);
        }
        // The context holds the new object's one count.
        return static_cast<GSRuntime::GSObject*>(object);
    });
}

void GSOWorld1::NativeSetDCCMode(GSRuntime::GSStack* stack)
{
    // Only the low byte decides: 1 gives true, 256 gives false.
    const bool on = (GSRuntime::GSNativeArgInt(stack, 1) & 0xff) != 0;
    if (m_host.GetDCCMode() == on)
        return;
    m_host.SetDCCMode(on);
    // Runs after the set, so the panel is refreshed with the new mode in place.
    if (m_host.IsDriverModuleRunning())
        m_host.UpdateDriverControlPanel();
}

void GSOWorld1::NativeSetDerailLevel(GSRuntime::GSStack* stack)
{
    // A refused call returns before the argument is read, leaving the level unchanged.
    if (!GSOCheckRestrictedCall(m_host.GetReplicationRoles(), nullptr, true))
        return;
    m_host.SetDerailLevel(GSRuntime::GSNativeArgInt(stack, 1));
}
