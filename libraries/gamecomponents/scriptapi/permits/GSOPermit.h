#pragma once

#include "values/GSObject.h"

#include <cstddef>
#include <memory>

class GamePermit;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The script side of a game permit: "Permit" ("Permit.gsl"). The object owns
// its permit, which is released when the last script reference goes. Its
// natives read the state (0 pending, 1 granted, 2 released), release it (on
// a client: a request to the server, nothing changes here until its state
// comes), compare it with another permit (same mutex; same mutex and mask),
// give the object the mutex guards, and set the game object told "Granted"
// (a granted permit tells it at once).
//
// World thread; no lock.
class GSOPermit : public GSRuntime::GSObject
{
public:
    static constexpr size_t kNativeCount = 6;

    // Bound to "Permit" in the context when both are known.
    GSOPermit(std::unique_ptr<GamePermit> permit, GSRuntime::GSContext* context);
    ~GSOPermit() override;

    static void RegisterNatives();
    static size_t CountRegistered();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // A script permit of the context owning the permit (its one count the
    // caller's, to push as a new native object); null, and the permit goes,
    // without a permit or while the class is unknown.
    static GSOPermit* Make(std::unique_ptr<GamePermit> permit, GSRuntime::GSContext* context);

    GamePermit* Permit() const { return m_permit.get(); }

    void NativeGetState(GSRuntime::GSStack* stack);
    void NativeRelease(GSRuntime::GSStack* stack);
    void NativeIsForSameObjectAs(GSRuntime::GSStack* stack);
    void NativeHasSamePermissionsAs(GSRuntime::GSStack* stack);
    void NativeGetObjectBase(GSRuntime::GSStack* stack);
    void NativeSetOwnerObject(GSRuntime::GSStack* stack);

private:
    std::unique_ptr<GamePermit> m_permit;
};
