/*
 * Ties a library asset's script object to its script context, from choosing the script class to
 * letting go of the menu icon and control set. Load only parks saved properties in
 * storedProperties and marks them with storedPending; ApplyProperties delivers them, called from
 * CallScriptInit or straight from a Load that comes after it. The menu natives read their
 * arguments from the script stack and pass the work to the context or the menu bar. A click on the
 * button comes back through HandleMessage and leaves again as a script message.
 */
#include "library/GSOLibrary.h"

#include "online/GSOOnlineAccess.h"
#include "asset/GSOAsset.h"
#include "startup/GSScriptStartup.h"

#include "args/GSNativeArgs.h"
#include "bus/NuMessageData.h"
#include "context/HolvarControlSetRegistry.h"
#include "context/HolvarSystemMenuBar.h"
#include "context/GSLog.h"
#include "context/HolvarScriptContext.h"
#include "objects/GSPropertySoup.h"
#include "files/TagDatabaseFile.h"
#include "library/GSClass.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "spec/HolvarBaseSpec.h"
#include "stack/GSStack.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"

#include <atomic>

using namespace GSRuntime;

namespace {

// The "Library" class shared by all library objects whose spec names no class of its own. It stays
// null until a lookup succeeds.
std::atomic<GSClass*> g_defaultClass{nullptr};

// An empty spec reference gives null instead of an object, so the caller must be ready for no
// library.
HolvarScriptLibrary* MakeLibrary(HolvarScriptContext* context, const SpecReference& spec)
{
    return spec ? new GSOLibrary(context, spec) : nullptr;
}

} // namespace

GSOLibrary::GSOLibrary(HolvarScriptContext* ctx, const SpecReference& held) : HolvarScriptLibrary(ctx), spec(held) {}

void GSOLibrary::InstallMaker()
{
    HolvarScriptLibrary::SetMaker(&MakeLibrary);
}

GSClass* GSOLibrary::GetScriptClass()
{
    auto* base = spec.As<HolvarBaseSpec>();
    if (!base)
        return nullptr;
    if (GSClass* named = base->GetGSClass())
        return named;
    // A spec that names a class which could not be supplied gets null here. Falling back to
    // "Library" would run the asset with the wrong script; the default is only for specs that name
    // none.
    if (base->GetScriptClassName().Length() != 0)
        return nullptr;
    GSClass* cls = g_defaultClass.load();
    // Only a successful lookup is stored, so after a failure the next call searches again.
    if (!cls && GSFindScriptClass("Library.gsl", "Library", cls))
        g_defaultClass.store(cls);
    return cls;
}

bool GSOLibrary::LoadsInGlobalContext()
{
    // The asset has to ask for this in its configuration: a missing tag reads as false.
    return spec && spec->GetConfig().GetBool(Zel::PString("always-load-in-global-context"), false);
}

GSOLibrary::~GSOLibrary()
{
    // The icon and the control set were handed to the context with this object's address, so both
    // are withdrawn while the object still exists. A null KUID with empty texts is how an icon is
    // taken away, as in NativeRemoveSystemMenuIcon.
    if (auto* holvar = GetScriptContext()) {
        holvar->SetSystemMenuIcon(this, KUID::Null(), std::string(), std::string(), false);
        if (holvar->controlSets)
            holvar->controlSets->RemoveControlSet(this);
    }
    menuHelper.reset();
    storedProperties.Reset();
    spec.Release();
}

bool GSOLibrary::HandleLibraryCall(GSStack* stack)
{
    (void)stack;
    return false;
}

void GSOLibrary::CallScriptInit()
{
    if (initCalled)
        return;
    // Set before the stages run, so a call that comes back here from the script's own Init returns
    // at once instead of starting them again.
    initCalled = true;
    if (scriptContext)
        scriptContext->FinishClient(this);
    if (failedFlag)
        GSLog("GSOLibrary::CallScriptInit> script Init failed for %s", GetAssetKUID().ToString().TextOrEmpty());
    // This does not depend on failedFlag: a library whose Init failed still gets its control set,
    // while ApplyProperties below leaves its properties waiting.
    if (scriptContext && scriptContext->controlSets)
        scriptContext->controlSets->LoadControlSet(this);
    ApplyProperties();
}

void GSOLibrary::ApplyProperties()
{
    // An early return leaves storedProperties and storedPending as they are, so a later call can
    // still deliver them, for example once deferLibraryProperties is cleared.
    if (!storedPending || failedFlag || (scriptContext && scriptContext->deferLibraryProperties))
        return;
    GSPropertySoup::HandToScript(*this, context, storedProperties, GSPropertySoup::Access::ReadOnly);
    // Both are cleared after the delivery, so calling again does nothing until Load stores a new
    // container.
    storedProperties.Reset();
    storedPending = false;
}

bool GSOLibrary::GetProperties(TagContainer& out)
{
    // Emptied before the first test, so a failed library does not leave the caller with tags from
    // an earlier use of the container.
    out.Reset();
    if (failedFlag)
        return false;
    if (!GSPropertySoup::ReadFromScript(*this, context, out)) {
        VoskLog::LogToCurrent(3, CXString::Format("GSOLibrary::GetProperties> could not retrieve properties for %s",
                                                  GetAssetKUID().ToString().TextOrEmpty())
                                     .Text());
        return false;
    }
    out.EnsureCreated(0);
    return true;
}

void GSOLibrary::Save(CXStream& stream)
{
    // The properties are collected before the first write. When the script gives none the stream
    // is untouched, rather than holding a zero with no container behind it.
    TagContainer properties;
    if (!GetProperties(properties))
        return;
    const uint32_t zero = 0;
    stream.Write(&zero, sizeof zero);
    TagDatabaseFile::WriteBinary(properties, stream);
}

void GSOLibrary::Load(CXStream& stream)
{
    if (failedFlag)
        return;
    // Steps over the 32-bit zero that Save writes first. The value is not checked, but the read
    // must stay or the container would be read four bytes too early.
    uint32_t ignored = 0;
    stream.ReadBytes(&ignored, sizeof ignored);
    TagContainer loaded;
    if (!TagDatabaseFile::ReadBinary(loaded, stream) || !loaded.IsAssigned())
        return;
    storedProperties = loaded;
    // A container with 0 tags is kept but not marked, so the script hears nothing; with 3 tags it
    // is marked as waiting.
    storedPending = loaded.GetTagCount() > 0;
    // Before CallScriptInit the properties just wait, since that method ends by applying them.
    if (initCalled)
        ApplyProperties();
}

void GSOLibrary::NativeGetOnlineAccess(GSStack* stack)
{
    if (!spec)
        return;
    GSOOnlineAccess* access = GSOOnlineAccess::Get(context, spec->GetKUID());
    // The script gets the null reference 0 when there is no access object for this context and
    // asset.
    stack->PushValue(access ? access->instance : 0);
}

void GSOLibrary::NativeLibraryCallNative(GSStack* stack)
{
    Zel::PString function;
    if (!GSNativeArgs(stack).GetString(1, function, false))
        return;
    // An override that returns true must have pushed the string result itself, because only the
    // unknown-function path below pushes one.
    if (HandleLibraryCall(stack))
        return;
    auto* base = spec.As<HolvarBaseSpec>();
    GSLog("Library.LibraryCall> unknown function '%s' was called on object '%s'", function.TextOrEmpty(),
          base ? base->GetDescription().Text() : "");
    stack->PushString(context, "");
}

void GSOLibrary::NativePlaySoundScriptEvent(GSStack* stack)
{
    // No sound player: a library without sounds ignores its events.
    Zel::PString name;
    GSNativeArgs(stack).GetString(1, name, false);
}

void GSOLibrary::NativeStopSoundScriptEvent(GSStack* stack)
{
    Zel::PString name;
    GSNativeArgs(stack).GetString(1, name, false);
}

int GSOLibrary::HandleMessage(NuMessageData& message)
{
    // menuButton is tested first, so a message with a null source cannot match a library that has
    // no button. Without a router the click still counts as handled and nothing is sent.
    if (menuButton && message.source == menuButton && message.name == Zel::PString("click")) {
        if (router)
            if (GSMessage* own = RequestMessageByName("Interface", "ClickSystemButton", nodeId, 0)) {
                SendMessage(own);
                // Gives back the count that came with the requested message, once it has been
                // sent.
                own->Release();
            }
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}

void GSOLibrary::AddSystemMenuIcon(GSStack* stack, bool blink)
{
    if (!spec)
        return;
    GSNativeArgs args(stack);
    GSOAsset* asset = nullptr;
    Zel::PString text, tooltip;
    // Text and tooltip may be null and then become empty strings below. The asset may not, which
    // is why it can be used without another test.
    if (!args.GetObject(1, asset, false) || !args.GetString(2, text, true) || !args.GetString(3, tooltip, true))
        return;
    if (auto* holvar = GetScriptContext())
        holvar->SetSystemMenuIcon(this, asset->GetKUID(), text.TextOrEmpty(), tooltip.TextOrEmpty(), blink);
}

void GSOLibrary::NativeAddSystemMenuIcon(GSStack* stack)
{
    // The script form without a bool has no way to choose, so its icon blinks; the four-argument
    // form takes the choice from argument 4.
    AddSystemMenuIcon(stack, true);
}

void GSOLibrary::NativeAddSystemMenuIconBlinking(GSStack* stack)
{
    AddSystemMenuIcon(stack, GSNativeArg(stack, 4) != 0);
}

void GSOLibrary::NativeBlinkSystemMenuIcon(GSStack* stack)
{
    HolvarSystemMenuBar* bar = HolvarSystemMenuBar::Get();
    if (!menuButton || !bar)
        return;
    const int32_t seconds = GSNativeArgInt(stack, 1);
    // Seconds become an end time on the bar's own clock: with Now() at 120.5, an argument of 10
    // gives 130.5, and 0 gives an end that is already reached. -1 is passed on as it is instead of
    // being added to the clock.
    bar->SetButtonBlinkEnd(menuButton, seconds == -1 ? -1.0 : double(float(bar->Now() + double(seconds))));
}

void GSOLibrary::NativeRemoveSystemMenuIcon(GSStack* stack)
{
    (void)stack;
    if (auto* holvar = GetScriptContext())
        holvar->SetSystemMenuIcon(this, KUID::Null(), std::string(), std::string(), false);
}

void GSOLibrary::NativeShowSystemMenuIconMenu(GSStack* stack)
{
    if (auto* holvar = GetScriptContext())
        holvar->NativeShowSystemMenu(this, stack);
}

void GSOLibrary::NativeHideSystemMenuIconMenu(GSStack* stack)
{
    (void)stack;
    if (auto* holvar = GetScriptContext())
        holvar->CloseSystemMenu(this);
}

// The argument numbers used in the natives follow these signatures, counted from 1: in the longer
// AddSystemMenuIcon the Asset is 1 and the bool is 4. Changing a signature means changing the
// reads too.
void GSOLibrary::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOLibrary>;
    GSMachine& m = GSMachine::Get();
    const char* c = "Library";
    m.AddNative(new F(c, "$OnlineAccess@Library::GetOnlineAccess()", &GSOLibrary::NativeGetOnlineAccess));
    m.AddNative(new F(c, "$string@Library::LibraryCallNative(string,string[],GSObject[])",
                      &GSOLibrary::NativeLibraryCallNative));
    m.AddNative(new F(c, "$void@Library::PlaySoundScriptEvent(string)", &GSOLibrary::NativePlaySoundScriptEvent));
    m.AddNative(new F(c, "$void@Library::StopSoundScriptEvent(string)", &GSOLibrary::NativeStopSoundScriptEvent));
    m.AddNative(new F(c, "$void@Library::AddSystemMenuIcon(Asset,string,string)", &GSOLibrary::NativeAddSystemMenuIcon));
    m.AddNative(new F(c, "$void@Library::AddSystemMenuIcon(Asset,string,string,bool)",
                      &GSOLibrary::NativeAddSystemMenuIconBlinking));
    m.AddNative(new F(c, "$void@Library::BlinkSystemMenuIcon(int)", &GSOLibrary::NativeBlinkSystemMenuIcon));
    m.AddNative(new F(c, "$void@Library::RemoveSystemMenuIcon()", &GSOLibrary::NativeRemoveSystemMenuIcon));
    m.AddNative(new F(c, "$void@Library::ShowSystemMenuIconMenu(Menu)", &GSOLibrary::NativeShowSystemMenuIconMenu));
    m.AddNative(new F(c, "$void@Library::HideSystemMenuIconMenu()", &GSOLibrary::NativeHideSystemMenuIconMenu));
}
