/*
 * Gives scripts a tag container as an object: each native reads its arguments from the script
 * stack, works on the wrapped container handle and pushes its result. Several objects can wrap one
 * container, so a write through one shows through the others; the lock belongs to the object, not
 * to the container. Natives that change tags test the lock before they read arguments, and most
 * then go through Writable, which creates the container on first use. LoadScriptClasses has to
 * store the script class before objects are made, and InstallMakers lets the context and the
 * property code make and read these objects through hooks.
 */
#include "soup/GSOSoup.h"

#include "args/GSNativeArgs.h"
#include "kuids/GSOKUID.h"
#include "objects/GSPropertySoup.h"
#include "startup/GSScriptStartup.h"

#include "context/GSContext.h"
#include "interp/GSThread.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "files/TagDatabaseFile.h"

#include <atomic>
#include <string>

using namespace GSRuntime;

namespace {

// Written by LoadScriptClasses and read by each constructor. An object made before the store is
// given a null class.
std::atomic<GSClass*> g_soupClass{nullptr};

// A tag name as scripts give it: lower-cased through the interned pool.
bool ReadName(GSStack* stack, int i, Zel::PString& name)
{
    if (!GSNativeArgs(stack).GetString(i, name, false))
        return false;
    name.ToLower();
    return true;
}

void PushSoup(GSStack* stack, GSContext* context, const TagContainer& soup, bool locked)
{
    stack->PushValue(GSOSoup::MakeScriptSoup(context, soup, locked));
}

} // namespace

GSOSoup::GSOSoup(GSContext* ctx)
{
    SetScriptClass(g_soupClass.load(), ctx);
}

// Takes a handle, not a deep copy: the new object works on the caller's container if there is one
// already.
GSOSoup::GSOSoup(GSContext* ctx, const TagContainer& handle, bool isLocked) : soup(handle), locked(isLocked)
{
    SetScriptClass(g_soupClass.load(), ctx);
}

GSOSoup::~GSOSoup() = default;

GSClass* GSOSoup::ScriptClass()
{
    return g_soupClass.load();
}

bool GSOSoup::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("Soup.gsl", "Soup", cls);
    // Stored even when the lookup fails, so a class pointer from an earlier load is not kept by
    // accident.
    g_soupClass.store(cls);
    return found;
}

// Returns the script reference of a new wrapper, or 0 when no script instance came into being. In
// that case nothing else refers to the object, so it is deleted here.
uint64_t GSOSoup::MakeScriptSoup(GSContext* ctx, const TagContainer& handle, bool isLocked)
{
    auto* object = new GSOSoup(ctx, handle, isLocked);
    if (!object->instance) {
        delete object;
        return 0;
    }
    return object->instance;
}

bool GSOSoup::ReadScriptSoup(uint64_t reference, TagContainer& out)
{
    // The cast turns away references whose native object is of another class; `out` is then left
    // untouched.
    auto* object = dynamic_cast<GSOSoup*>(GSOwnerOf(reference));
    if (!object)
        return false;
    // A soup made and never written has no container yet; its reader still
    // gets one (empty), shared with the script as a written one is.
    out = object->Writable();
    return true;
}

void GSOSoup::InstallMakers()
{
    // Payload soups reach scripts locked, so a script that receives one cannot change it through
    // that object.
    GSContext::SetPayloadWrapper(
        [](GSContext* ctx, const TagContainer& payload) { return MakeScriptSoup(ctx, payload, true); });
    GSContext::SetPayloadReader(&ReadScriptSoup);
    // Property soups are locked only for read-only access; with other access the script writes
    // into the container it was handed.
    GSPropertySoup::SetSoupMaker([](GSContext* ctx, const TagContainer& properties, GSPropertySoup::Access access) {
        return MakeScriptSoup(ctx, properties, access == GSPropertySoup::Access::ReadOnly);
    });
}

// Creates the container on first need, so a soup that is only read can stay without one. Call it
// before storing or sharing the handle: two handles copied while unassigned would later each get a
// container of their own.
TagContainer& GSOSoup::Writable()
{
    soup.EnsureCreated(0);
    return soup;
}

// True when writing is allowed. When locked, the assertion reports the message and the calling
// native must return without touching the soup.
bool GSOSoup::CheckUnlocked(const char* message)
{
    return GSAssert(!locked, message);
}

void GSOSoup::NativeCountTags(GSStack* stack)
{
    stack->PushInt(int64_t(soup.GetTagCount()));
}

void GSOSoup::NativeGetNamedTag(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    Zel::PString text;
    // A tag that holds a sub-soup has no text form here and gives the empty string, as does a soup
    // without a container.
    if (soup.IsAssigned() && soup.GetTagKind(name) != BCSKindSoup)
        text = soup.GetString(name);
    stack->PushString(context, text.TextOrEmpty());
}

void GSOSoup::NativeGetNamedSoup(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    // The child takes over this object's lock; otherwise a script could change a locked tree
    // through its sub-soups. For a missing name the script gets an empty soup that isn't attached
    // to this one, so writes to it do not reach the parent; NativeGetNamedSoupAdd attaches it.
    PushSoup(stack, context, soup.GetSoup(name), locked);
}

void GSOSoup::NativeGetNamedSoupAdd(GSStack* stack)
{
    if (!CheckUnlocked("Soup.GetNamedSoupAdd> parent soup is locked"))
        return;
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    TagContainer child = soup.GetSoup(name);
    if (!child.IsAssigned()) {
        child = TagContainer::MakeNew();
        // Anything else stored under the name gives way to the new sub-soup. Writable also makes
        // sure the parent has a container before SetSoup uses the handle directly.
        Writable().RemoveTag(name);
        soup.SetSoup(name, child);
    }
    // Unlocked is right here because the parent passed the lock check above.
    PushSoup(stack, context, child, false);
}

void GSOSoup::NativeGetIndexedTagName(GSStack* stack)
{
    const int32_t index = GSNativeArgInt(stack, 1);
    Zel::PString name;
    // With 3 tags the indexes 0 to 2 give names; 3 or -1 gives the empty string, not an exception.
    if (index >= 0 && uint64_t(index) < soup.GetTagCount())
        name = soup.GetTagName(uint64_t(index));
    stack->PushString(context, name.TextOrEmpty());
}

void GSOSoup::NativeGetIndexForNamedTag(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    // Linear search, so a loop over names costs the square of the tag count. Gives -1 when no tag
    // has the name.
    const uint64_t count = soup.GetTagCount();
    for (uint64_t i = 0; i < count; ++i)
        if (soup.GetTagName(i) == name) {
            stack->PushInt(int64_t(i));
            return;
        }
    stack->PushInt(-1);
}

void GSOSoup::NativeGetNamedTagAsKUID(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    const KUID kuid = soup.GetAsKUID(name, KUID::Null());
    if (kuid.IsNull())
        return; // the script receives null
    stack->PushValue(GSOKUID::NewReference(context, kuid));
}

void GSOSoup::NativeGetNamedTagAsInt(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    // A missing tag and a stored 0 look the same; the overload with a default tells them apart,
    // for example by passing -1.
    stack->PushInt(soup.GetInt(name, 0));
}

void GSOSoup::NativeGetNamedTagAsIntDefault(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    stack->PushInt(soup.GetInt(name, GSNativeArgInt(stack, 2)));
}

void GSOSoup::NativeGetNamedTagAsFloat(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    stack->PushFloat(soup.GetFloat(name, 0.0f));
}

void GSOSoup::NativeGetNamedTagAsFloatDefault(GSStack* stack)
{
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    stack->PushFloat(soup.GetFloat(name, GSNativeArgFloat(stack, 2)));
}

void GSOSoup::NativeSetNamedTagString(GSStack* stack)
{
    // Tested before the arguments are read, so a locked soup is reported as such whatever the
    // script passed.
    if (!CheckUnlocked("Soup.SetNamedTag> parent soup is locked"))
        return;
    Zel::PString name;
    Zel::PString value;
    if (!ReadName(stack, 1, name) || !GSNativeArgs(stack).GetString(2, value, true))
        return;
    Writable().SetString(name, value);
}

void GSOSoup::NativeSetNamedTagFloat(GSStack* stack)
{
    if (!CheckUnlocked("Soup.SetNamedTag> parent soup is locked"))
        return;
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    Writable().SetFloat(name, GSNativeArgFloat(stack, 2));
}

void GSOSoup::NativeSetNamedTagInt(GSStack* stack)
{
    if (!CheckUnlocked("Soup.SetNamedTag> parent soup is locked"))
        return;
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    Writable().SetInt(name, GSNativeArgInt(stack, 2));
}

void GSOSoup::NativeSetNamedTagKUID(GSStack* stack)
{
    if (!CheckUnlocked("Soup.SetNamedKUID> parent soup is locked"))
        return;
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    GSOKUID* kuid = nullptr;
    if (!GSNativeArgs(stack).GetObject(2, kuid, true))
        return;
    // A null KUID object is accepted and stored as the null KUID, which NativeGetNamedTagAsKUID
    // hands back as null.
    Writable().SetKUID(name, kuid ? kuid->Value() : KUID::Null());
}

// Links the child's container into this soup without copying it, so later writes through the child
// show up here too.
void GSOSoup::NativeSetNamedSoup(GSStack* stack)
{
    if (!CheckUnlocked("Soup.SetNamedTag> parent soup is locked"))
        return;
    Zel::PString name;
    GSOSoup* child = nullptr;
    if (!ReadName(stack, 1, name) || !GSNativeArgs(stack).GetObject(2, child, false))
        return;
    // A locked child is refused because an unlocked parent would hand it out again unlocked
    // through NativeGetNamedSoup.
    if (!GSAssert(!child->locked, "Soup.SetNamedTag> sub-soup parameter is locked"))
        return;
    // Both containers must exist before the test and the link: the test compares their chunks, and
    // a child linked while unassigned would get a separate container on its first write.
    Writable();
    child->Writable();
    // A soup may not hold itself: every walk of the tree would never end.
    if (!GSAssert(!TagContainer::IsInTree(child->soup.GetChunk(), soup.GetChunk()),
                  "Soup.SetNamedTag> a soup cannot contain itself"))
        return;
    soup.SetSoup(name, child->soup);
}

void GSOSoup::NativeRemoveNamedTag(GSStack* stack)
{
    if (!CheckUnlocked("Soup.RemoveNamedTag> parent soup is locked"))
        return;
    Zel::PString name;
    if (!ReadName(stack, 1, name))
        return;
    // Without a container there is nothing to remove, and none is created for it.
    if (soup.IsAssigned())
        soup.RemoveTag(name);
}

void GSOSoup::NativeCopy(GSStack* stack)
{
    if (!CheckUnlocked("Soup.Copy> parent soup is locked"))
        return;
    GSOSoup* source = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, source, false))
        return;
    // The copy is completed in a local before the handle is replaced, so copying a soup onto
    // itself works. This object then refers to a new container: objects that shared the old one,
    // or a parent it was linked into, keep the old contents.
    TagContainer copy;
    copy.CopyFrom(source->soup);
    soup = copy;
}

void GSOSoup::NativeClear(GSStack* stack)
{
    (void)stack;
    if (!CheckUnlocked("Soup.Clear> parent soup is locked"))
        return;
    soup.Reset();
}

void GSOSoup::NativeIsLocked(GSStack* stack)
{
    stack->PushInt(locked ? 1 : 0);
}

void GSOSoup::NativeGetLockedReference(GSStack* stack)
{
    // Must come before the handle is shared. A locked view of a soup without a container would
    // otherwise miss everything written to this object later.
    Writable();
    if (locked) {
        // A locked object already is what was asked for, so it returns itself and no second
        // wrapper is made.
        stack->PushNativeObject(this, nullptr);
        return;
    }
    // A view, not a snapshot: the script can still write through this object, and the locked one
    // shows the change.
    PushSoup(stack, context, soup, true);
}

// Same guards and order as NativeSetNamedSoup, but the name is a number not yet used in this soup.
// The script isn't told which name was chosen.
void GSOSoup::NativeAddUniqueNamedSoup(GSStack* stack)
{
    if (!CheckUnlocked("Soup.AddUniqueNamedSoup> parent soup is locked"))
        return;
    GSOSoup* child = nullptr;
    if (!GSNativeArgs(stack).GetObject(1, child, false))
        return;
    if (!GSAssert(!child->locked, "Soup.AddUniqueNamedSoup> sub-soup parameter is locked"))
        return;
    Writable();
    child->Writable();
    if (!GSAssert(!TagContainer::IsInTree(child->soup.GetChunk(), soup.GetChunk()),
                  "Soup.AddUniqueNamedSoup> a soup cannot contain itself"))
        return;
    soup.SetSoup(soup.GetUnusedNumericName(), child->soup);
}

namespace {

std::string TextForm(const TagContainer& soup)
{
    std::string text;
    if (soup.IsAssigned())
        TagDatabaseFile::WriteTextToString(soup, text);
    return text;
}

} // namespace

void GSOSoup::NativeLog(GSStack* stack)
{
    (void)stack;
    // The text goes through "%s" because tag values may contain percent signs, which must not be
    // read as a format.
    Zel::LogWarning("%s", TextForm(soup).c_str());
}

void GSOSoup::NativeAsString(GSStack* stack)
{
    stack->PushString(context, TextForm(soup).c_str());
}

// Each signature must agree with its method: the parameters are read by position from 1, and the
// pushed value has to fit the type before the "@". Overloads such as the SetNamedTag ones share a
// name and differ only in the parameter list, so each needs its own method.
void GSOSoup::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOSoup>;
    GSMachine& m = GSMachine::Get();
    const char* c = "Soup";
    m.AddNative(new F(c, "$int@Soup::CountTags()", &GSOSoup::NativeCountTags));
    m.AddNative(new F(c, "$string@Soup::GetNamedTag(string)", &GSOSoup::NativeGetNamedTag));
    m.AddNative(new F(c, "$Soup@Soup::GetNamedSoup(string)", &GSOSoup::NativeGetNamedSoup));
    m.AddNative(new F(c, "$Soup@Soup::GetNamedSoupAdd(string)", &GSOSoup::NativeGetNamedSoupAdd));
    m.AddNative(new F(c, "$string@Soup::GetIndexedTagName(int)", &GSOSoup::NativeGetIndexedTagName));
    m.AddNative(new F(c, "$int@Soup::GetIndexForNamedTag(string)", &GSOSoup::NativeGetIndexForNamedTag));
    m.AddNative(new F(c, "$KUID@Soup::GetNamedTagAsKUID(string)", &GSOSoup::NativeGetNamedTagAsKUID));
    m.AddNative(new F(c, "$int@Soup::GetNamedTagAsInt(string)", &GSOSoup::NativeGetNamedTagAsInt));
    m.AddNative(new F(c, "$int@Soup::GetNamedTagAsInt(string,int)", &GSOSoup::NativeGetNamedTagAsIntDefault));
    m.AddNative(new F(c, "$float@Soup::GetNamedTagAsFloat(string)", &GSOSoup::NativeGetNamedTagAsFloat));
    m.AddNative(new F(c, "$float@Soup::GetNamedTagAsFloat(string,float)", &GSOSoup::NativeGetNamedTagAsFloatDefault));
    m.AddNative(new F(c, "$void@Soup::SetNamedTag(string,string)", &GSOSoup::NativeSetNamedTagString));
    m.AddNative(new F(c, "$void@Soup::SetNamedTag(string,float)", &GSOSoup::NativeSetNamedTagFloat));
    m.AddNative(new F(c, "$void@Soup::SetNamedTag(string,int)", &GSOSoup::NativeSetNamedTagInt));
    m.AddNative(new F(c, "$void@Soup::SetNamedTag(string,KUID)", &GSOSoup::NativeSetNamedTagKUID));
    m.AddNative(new F(c, "$void@Soup::SetNamedSoup(string,Soup)", &GSOSoup::NativeSetNamedSoup));
    m.AddNative(new F(c, "$void@Soup::RemoveNamedTag(string)", &GSOSoup::NativeRemoveNamedTag));
    m.AddNative(new F(c, "$void@Soup::Copy(Soup)", &GSOSoup::NativeCopy));
    m.AddNative(new F(c, "$void@Soup::Clear()", &GSOSoup::NativeClear));
    m.AddNative(new F(c, "$bool@Soup::IsLocked()", &GSOSoup::NativeIsLocked));
    m.AddNative(new F(c, "$Soup@Soup::GetLockedReference()", &GSOSoup::NativeGetLockedReference));
    m.AddNative(new F(c, "$void@Soup::AddUniqueNamedSoup(Soup)", &GSOSoup::NativeAddUniqueNamedSoup));
    m.AddNative(new F(c, "$void@Soup::Log()", &GSOSoup::NativeLog));
    m.AddNative(new F(c, "$string@Soup::AsString()", &GSOSoup::NativeAsString));
}
