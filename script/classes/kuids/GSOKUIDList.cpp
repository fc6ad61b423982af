/*
 * Backs script KUIDList objects, ordered lists that are either editable or locked. NewReference
 * decides which: with a set it makes a locked copy, without one an empty editable list. The
 * natives that change the list check the lock; Add and Remove do not, so C++ callers can still
 * edit a locked list. Reading natives work on both kinds.
 */
#include "kuids/GSOKUIDList.h"

#include "args/GSNativeArgs.h"
#include "kuids/GSOKUID.h"
#include "startup/GSScriptStartup.h"

#include "interp/GSThread.h"
#include "kuid/KUIDSet.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <atomic>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_listClass{nullptr};

} // namespace

GSOKUIDList::GSOKUIDList(GSContext* ctx) : locked(false)
{
    SetScriptClass(g_listClass.load(), ctx);
}

GSOKUIDList::GSOKUIDList(GSContext* ctx, const KUIDSet& set) : locked(true)
{
    // Filled in the set's own iteration order, which is the order scripts then see by index.
    for (const KUID& kuid : set)
        kuids.Append(kuid);
    SetScriptClass(g_listClass.load(), ctx);
}

GSClass* GSOKUIDList::ScriptClass()
{
    return g_listClass.load();
}

bool GSOKUIDList::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("KUIDList.gsl", "KUIDList", cls);
    g_listClass.store(cls);
    return found;
}

// A null pointer and an empty set differ: the empty set gives a locked empty list, the null
// pointer an editable one. Returns 0 when no instance was made, after deleting the native half.
uint64_t GSOKUIDList::NewReference(GSContext* ctx, const KUIDSet* set)
{
    GSOKUIDList* list = set ? new GSOKUIDList(ctx, *set) : new GSOKUIDList(ctx);
    if (!list->instance) {
        delete list;
        return 0;
    }
    return list->instance;
}

// False means the KUID was already in the list and keeps its place.
bool GSOKUIDList::Add(const KUID& kuid)
{
    if (kuids.Contains(kuid))
        return false;
    kuids.Append(kuid);
    return true;
}

bool GSOKUIDList::Remove(const KUID& kuid)
{
    // Checked first, so an absent KUID costs no rebuild.
    if (!kuids.Contains(kuid))
        return false;
    // Rebuilt in order: blocks left empty go with the old list.
    KUIDBlockList kept;
    kuids.ForEach([&](const KUID& k) {
        if (!(k == kuid))
            kept.Append(k);
    });
    kuids = std::move(kept);
    return true;
}

void GSOKUIDList::NativeCountKUIDs(GSStack* stack)
{
    stack->PushInt(int64_t(kuids.Size()));
}

void GSOKUIDList::NativeAddKUID(GSStack* stack)
{
    if (!GSAssert(!locked, "KUIDList.AddKUID> list is locked"))
        return;
    KUID kuid;
    // The result of Add is dropped, so adding a KUID twice raises nothing in the script.
    if (GSOKUID::ReadArg(stack, 1, kuid, false))
        Add(kuid);
}

void GSOKUIDList::NativeRemoveKUID(GSStack* stack)
{
    if (!GSAssert(!locked, "KUIDList.RemoveKUID> list is locked"))
        return;
    KUID kuid;
    if (GSOKUID::ReadArg(stack, 1, kuid, false))
        Remove(kuid);
}

void GSOKUIDList::NativeHasKUID(GSStack* stack)
{
    KUID kuid;
    if (GSOKUID::ReadArg(stack, 1, kuid, false))
        stack->PushInt(kuids.Contains(kuid) ? 1 : 0);
}

void GSOKUIDList::NativeGetIndexedKUID(GSStack* stack)
{
    // The cast turns a negative index into a large one, so a single comparison rejects both ends:
    // -1 becomes 4294967295. On an empty list no index passes.
    const uint32_t index = uint32_t(GSNativeArgInt(stack, 1));
    if (!GSAssert(index < kuids.Size(), "KUIDList.GetIndexedKUID> index out of range"))
        return;
    stack->PushValue(GSOKUID::NewReference(context, kuids.At(index)));
}

void GSOKUIDList::NativeCopy(GSStack* stack)
{
    if (!GSAssert(!locked, "KUIDList.Copy> list is locked"))
        return;
    GSOKUIDList* other = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, other, false))
        return;
    KUIDBlockList copy;
    if (other != this)
        copy = other->kuids;
    // The lock flag is not taken over, so copying from a locked list gives the script an editable
    // version of its contents.
    kuids = std::move(copy);
}

void GSOKUIDList::NativeClear(GSStack* stack)
{
    (void)stack;
    if (!GSAssert(!locked, "KUIDList.Clear> list is locked"))
        return;
    kuids.Clear();
}

void GSOKUIDList::NativeIsLocked(GSStack* stack)
{
    stack->PushInt(locked ? 1 : 0);
}

void GSOKUIDList::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOKUIDList>;
    GSMachine& m = GSMachine::Get();
    const char* c = "KUIDList";
    m.AddNative(new F(c, "$int@KUIDList::CountKUIDs()", &GSOKUIDList::NativeCountKUIDs));
    m.AddNative(new F(c, "$void@KUIDList::AddKUID(KUID)", &GSOKUIDList::NativeAddKUID));
    m.AddNative(new F(c, "$void@KUIDList::RemoveKUID(KUID)", &GSOKUIDList::NativeRemoveKUID));
    m.AddNative(new F(c, "$bool@KUIDList::HasKUID(KUID)", &GSOKUIDList::NativeHasKUID));
    m.AddNative(new F(c, "$KUID@KUIDList::GetIndexedKUID(int)", &GSOKUIDList::NativeGetIndexedKUID));
    m.AddNative(new F(c, "$void@KUIDList::Copy(KUIDList)", &GSOKUIDList::NativeCopy));
    m.AddNative(new F(c, "$void@KUIDList::Clear()", &GSOKUIDList::NativeClear));
    m.AddNative(new F(c, "$bool@KUIDList::IsLocked()", &GSOKUIDList::NativeIsLocked));
}
