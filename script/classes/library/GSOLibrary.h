#pragma once

#include "bus/NuMessageRecipient.h"
#include "containers/TagContainer.h"
#include "objects/HolvarScriptLibrary.h"
#include "spec/SpecReference.h"

class CXStream;
class HolvarScriptContext;

namespace GSRuntime {
class GSStack;
}

// A script library: an asset whose script runs once per script context as a
// long-lived game object, keeping state across sessions and storing
// properties with the saved world. Its script class is "Library" or a class
// derived from it. It may keep a button on the in-game menu bar, whose
// clicks reach its script as ("Interface", "ClickSystemButton"), and open a
// system menu below it. Init runs once; properties read from a saved world wait
// until the script exists, has not failed and the context no longer defers
// them. The game's script context makes one per library asset (through the
// maker InstallMaker puts in place) and owns it. Used on the world's script
// thread.
class GSOLibrary : public HolvarScriptLibrary, public NuMessageRecipient
{
public:
    GSOLibrary(HolvarScriptContext* context, const SpecReference& spec);
    ~GSOLibrary() override;

    static void RegisterNatives();
    // The context's maker of library objects.
    static void InstallMaker();

    SpecReference GetSpec() override { return spec; }
    // The spec's class; "Library" when the configuration names none.
    GSRuntime::GSClass* GetScriptClass() override;
    bool LoadsInGlobalContext() override;
    // A native plug-in's answer to a library call; false here.
    virtual bool HandleLibraryCall(GSRuntime::GSStack* stack);

    // Once: the remaining initialisation stages (instance and Init), the
    // control set its asset names (through the context's registry), then the
    // stored properties. The destructor lets the control set go.
    void CallScriptInit() override;
    void ApplyProperties() override;
    // The script's properties; false (logged) when it gives none.
    bool GetProperties(TagContainer& out);
    // The saved world's record: a 32-bit zero and the properties as a
    // binary container; nothing when the script gives none.
    void Save(CXStream& stream) override;
    void Load(CXStream& stream) override;

    NuMessageRecipient* GetMenuRecipient() override { return this; }
    // A "click" of the library's menu-bar button: the script hears it.
    using HolvarScriptLibrary::HandleMessage;
    int HandleMessage(NuMessageData& message) override;

    SpecReference spec;
    bool initCalled = false;
    TagContainer storedProperties;
    // storedProperties waits for the script (apart from the scriptable
    // object's own pending properties, which its Init stage sends).
    bool storedPending = false;

private:
    void NativeGetOnlineAccess(GSRuntime::GSStack* stack);
    void NativeLibraryCallNative(GSRuntime::GSStack* stack);
    void NativePlaySoundScriptEvent(GSRuntime::GSStack* stack);
    void NativeStopSoundScriptEvent(GSRuntime::GSStack* stack);
    void NativeAddSystemMenuIcon(GSRuntime::GSStack* stack);
    void NativeAddSystemMenuIconBlinking(GSRuntime::GSStack* stack);
    void NativeBlinkSystemMenuIcon(GSRuntime::GSStack* stack);
    void NativeRemoveSystemMenuIcon(GSRuntime::GSStack* stack);
    void NativeShowSystemMenuIconMenu(GSRuntime::GSStack* stack);
    void NativeHideSystemMenuIconMenu(GSRuntime::GSStack* stack);
    void AddSystemMenuIcon(GSRuntime::GSStack* stack, bool blink);
};
