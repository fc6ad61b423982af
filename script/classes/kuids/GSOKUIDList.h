#pragma once

#include "kuid/KUIDBlockList.h"
#include "values/GSObject.h"

class KUIDSet;

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script KUIDList: KUIDs in insertion order without
// duplicates. Lists the program fills from a set (an asset's dependencies)
// are locked; every changing native refuses them with an exception and
// changes nothing. Used on the script thread of its context.
class GSOKUIDList : public GSRuntime::GSObject
{
public:
    // An empty, unlocked list.
    explicit GSOKUIDList(GSRuntime::GSContext* context);
    // The set's KUIDs in its order; locked.
    GSOKUIDList(GSRuntime::GSContext* context, const KUIDSet& kuids);

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();
    // A new script list (one count for the caller), or 0 while the class is unknown.
    static uint64_t NewReference(GSRuntime::GSContext* context, const KUIDSet* kuids);

    const KUIDBlockList& KUIDs() const { return kuids; }
    bool Add(const KUID& kuid);
    bool Remove(const KUID& kuid);

    KUIDBlockList kuids;
    const bool locked;

private:
    void NativeCountKUIDs(GSRuntime::GSStack* stack);
    void NativeAddKUID(GSRuntime::GSStack* stack);
    void NativeRemoveKUID(GSRuntime::GSStack* stack);
    void NativeHasKUID(GSRuntime::GSStack* stack);
    void NativeGetIndexedKUID(GSRuntime::GSStack* stack);
    void NativeCopy(GSRuntime::GSStack* stack);
    void NativeClear(GSRuntime::GSStack* stack);
    void NativeIsLocked(GSRuntime::GSStack* stack);
};
