#pragma once

#include "kuid/KUID.h"
#include "values/GSObject.h"

#include <cstdint>

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script KUID: one fixed KUID. Natives hand KUIDs to
// scripts only through GetOrCreate, so a context sees one object per KUID for
// as long as scripts hold it. The cache holds no reference: an entry lives
// exactly as long as its object, whose destructor removes it.
//
// Lock: the KUID-object mutex (recursive) guards the cache; nothing else is
// taken under it.
class GSOKUID : public GSRuntime::GSObject, public KUID
{
public:
    ~GSOKUID() override;

    // The object for (kuid, context) with one count added on its instance
    // for the caller, or null while the class "KUID" is unknown.
    static GSOKUID* GetOrCreate(GSRuntime::GSContext* context, const KUID& kuid);
    // The same object's instance, the caller's count included, or 0.
    static uint64_t NewReference(GSRuntime::GSContext* context, const KUID& kuid);
    // Context teardown: every object of the context leaves the cache and is
    // deleted; references scripts still hold stay valid, without owner.
    static void ReleaseContextKUIDs(GSRuntime::GSContext* context);
    static uint64_t CountCached(GSRuntime::GSContext* context);

    // The KUID behind parameter i; with allowNull a null argument gives the
    // null KUID. A reference whose native object has gone reads as null.
    static bool ReadArg(GSRuntime::GSStack* stack, int i, KUID& out, bool allowNull);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    const KUID& Value() const { return *this; }

    // The base of a KUID: version 0 (127 for a negative user id); the null
    // KUID when the user id needs more than 25 bits.
    static KUID BaseOf(const KUID& kuid);

private:
    GSOKUID(GSRuntime::GSContext* context, const KUID& kuid);

    void NativeGetName(GSRuntime::GSStack* stack);
    void NativeGetHTMLString(GSRuntime::GSStack* stack);
    void NativeGetBaseString(GSRuntime::GSStack* stack);
    void NativeGetBaseKUID(GSRuntime::GSStack* stack);

    // The context of the cache entry (the instance's context is cleared
    // when the instance is detached first).
    GSRuntime::GSContext* m_cacheContext;
    bool m_cached = false;
};
