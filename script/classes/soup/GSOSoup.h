#pragma once

#include "containers/TagContainer.h"
#include "values/GSObject.h"

namespace GSRuntime {
class GSClass;
class GSContext;
class GSStack;
} // namespace GSRuntime

// The native half of a script Soup: a handle on a configuration container
// that scripts read and, unless the soup is locked, change. A null handle
// reads as an empty soup; the first write gives it a container of its own.
// Children obtained from a soup, soups stored into one and locked references
// share their container: a change through one is seen through all. Tag names
// from scripts are lower-cased, so a script reaches only tags whose stored
// names are lower case. Used on the script thread of its context; containers
// count their references atomically, so game code may share them.
class GSOSoup : public GSRuntime::GSObject
{
public:
    // An empty, unlocked soup of the context.
    explicit GSOSoup(GSRuntime::GSContext* context);
    // A soup over the container (the handle's reference is shared with the caller).
    GSOSoup(GSRuntime::GSContext* context, const TagContainer& soup, bool locked);
    ~GSOSoup() override;

    static void RegisterNatives();
    static bool LoadScriptClasses();
    static GSRuntime::GSClass* ScriptClass();

    // A new script Soup of the context over the container (one count, the
    // caller's), or 0 while the class is unknown. The message payloads and
    // property soups the game hands to scripts come through here.
    static uint64_t MakeScriptSoup(GSRuntime::GSContext* context, const TagContainer& soup, bool locked);
    // The container behind a script Soup reference (made, empty, for a soup
    // never written: the script still holds a soup); false for anything else.
    static bool ReadScriptSoup(uint64_t reference, TagContainer& soup);
    // Installs the two above as the runtime's payload wrapper and reader and
    // as the scriptable objects' property-soup maker.
    static void InstallMakers();

    const TagContainer& Container() const { return soup; }
    bool IsLocked() const { return locked; }

    TagContainer soup;
    bool locked = false;

private:
    // The container, made on first use.
    TagContainer& Writable();
    // Raises the message when locked; true when the soup may change.
    bool CheckUnlocked(const char* message);

    void NativeCountTags(GSRuntime::GSStack* stack);
    void NativeGetNamedTag(GSRuntime::GSStack* stack);
    void NativeGetNamedSoup(GSRuntime::GSStack* stack);
    void NativeGetNamedSoupAdd(GSRuntime::GSStack* stack);
    void NativeGetIndexedTagName(GSRuntime::GSStack* stack);
    void NativeGetIndexForNamedTag(GSRuntime::GSStack* stack);
    void NativeGetNamedTagAsKUID(GSRuntime::GSStack* stack);
    void NativeGetNamedTagAsInt(GSRuntime::GSStack* stack);
    void NativeGetNamedTagAsIntDefault(GSRuntime::GSStack* stack);
    void NativeGetNamedTagAsFloat(GSRuntime::GSStack* stack);
    void NativeGetNamedTagAsFloatDefault(GSRuntime::GSStack* stack);
    void NativeSetNamedTagString(GSRuntime::GSStack* stack);
    void NativeSetNamedTagFloat(GSRuntime::GSStack* stack);
    void NativeSetNamedTagInt(GSRuntime::GSStack* stack);
    void NativeSetNamedTagKUID(GSRuntime::GSStack* stack);
    void NativeSetNamedSoup(GSRuntime::GSStack* stack);
    void NativeRemoveNamedTag(GSRuntime::GSStack* stack);
    void NativeCopy(GSRuntime::GSStack* stack);
    void NativeClear(GSRuntime::GSStack* stack);
    void NativeIsLocked(GSRuntime::GSStack* stack);
    void NativeGetLockedReference(GSRuntime::GSStack* stack);
    void NativeAddUniqueNamedSoup(GSRuntime::GSStack* stack);
    void NativeLog(GSRuntime::GSStack* stack);
    void NativeAsString(GSRuntime::GSStack* stack);
};
