/*
 * Gives scripts KUID objects through one cache shared by the contexts and keyed by KUID and
 * context. GetOrCreate hands out the cached object or makes one, the destructor takes its entry
 * out, and ReleaseContextKUIDs removes a context's share at teardown, all under the same mutex.
 * LoadScriptClasses has to come first, since the constructor binds to the class pointer stored
 * there.
 */
#include "kuids/GSOKUID.h"

#include "args/GSNativeArgs.h"
#include "startup/GSScriptStartup.h"

#include "library/GSMachine.h"
#include "manager/KOBSpecLookup.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_kuidClass{nullptr};

// Ordered by KUID first, so one context's entries are spread over the map and the per-context
// walks below visit all of it. std::less gives pointers a total order, which plain < does not
// promise.
struct CacheKey
{
    KUID kuid;
    GSContext* context;
    bool operator<(const CacheKey& other) const
    {
        if (kuid == other.kuid)
            return std::less<GSContext*>()(context, other.context);
        return kuid < other.kuid;
    }
};

std::recursive_mutex& CacheMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::map<CacheKey, GSOKUID*>& Cache()
{
    static std::map<CacheKey, GSOKUID*> cache;
    return cache;
}

} // namespace

GSOKUID::GSOKUID(GSContext* ctx, const KUID& kuid) : KUID(kuid), m_cacheContext(ctx)
{
    SetScriptClass(g_kuidClass.load(), ctx);
}

GSOKUID::~GSOKUID()
{
    // An object that was never cached, or that ReleaseContextKUIDs has already taken out, has no
    // entry to remove.
    if (!m_cached)
        return;
    std::lock_guard<std::recursive_mutex> hold(CacheMutex());
    auto found = Cache().find(CacheKey{Value(), m_cacheContext});
    if (found != Cache().end() && found->second == this)
        Cache().erase(found);
}

GSClass* GSOKUID::ScriptClass()
{
    return g_kuidClass.load();
}

bool GSOKUID::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("kuid.gsl", "KUID", cls);
    g_kuidClass.store(cls);
    return found;
}

GSOKUID* GSOKUID::GetOrCreate(GSContext* ctx, const KUID& kuid)
{
    // Held from lookup to insertion, so two threads cannot both miss and make two objects for one
    // key.
    std::lock_guard<std::recursive_mutex> hold(CacheMutex());
    auto found = Cache().find(CacheKey{kuid, ctx});
    if (found != Cache().end()) {
        GSAddReference(found->second->instance);
        return found->second;
    }
    // The count a new instance starts with becomes the caller's, so none is added on this path,
    // unlike the hit above.
    auto* object = new GSOKUID(ctx, kuid);
    if (!object->instance) {
        delete object;
        return nullptr;
    }
    object->m_cached = true;
    Cache().emplace(CacheKey{kuid, ctx}, object);
    return object;
}

uint64_t GSOKUID::NewReference(GSContext* ctx, const KUID& kuid)
{
    GSOKUID* object = GetOrCreate(ctx, kuid);
    return object ? object->instance : 0;
}

void GSOKUID::ReleaseContextKUIDs(GSContext* ctx)
{
    std::lock_guard<std::recursive_mutex> hold(CacheMutex());
    // Entries are unlinked first and deleted afterwards, so no destructor runs while the map is
    // being walked.
    std::vector<GSOKUID*> doomed;
    for (auto it = Cache().begin(); it != Cache().end();) {
        if (it->first.context == ctx) {
            doomed.push_back(it->second);
            it->second->m_cached = false;
            it = Cache().erase(it);
        } else {
            ++it;
        }
    }
    for (GSOKUID* object : doomed) {
        // The added count is the one the destructor drops, so the references
        // scripts hold keep the instance alive.
        GSAddReference(object->instance);
        delete object;
    }
}

uint64_t GSOKUID::CountCached(GSContext* ctx)
{
    std::lock_guard<std::recursive_mutex> hold(CacheMutex());
    uint64_t n = 0;
    for (const auto& entry : Cache())
        n += entry.first.context == ctx ? 1 : 0;
    return n;
}

bool GSOKUID::ReadArg(GSStack* stack, int i, KUID& out, bool allowNull)
{
    GSOKUID* object = nullptr;
    // Set first, so a failed read or a null argument leaves the null KUID in out and not an old
    // value.
    out = KUID::Null();
    if (!GSNativeArgs(stack).GetObject(i, object, allowNull))
        return false;
    if (object)
        out = object->Value();
    return true;
}

KUID GSOKUID::BaseOf(const KUID& kuid)
{
    // Relies on an arithmetic shift: user ids from -33554432 to 33554431 give -1 or 0 and pass,
    // while 33554432 gives 1 and yields the null KUID.
    const int32_t top = kuid.userId >> 25;
    if (top != 0 && top != -1)
        return KUID::Null();
    return KUID(kuid.userId, kuid.contentId, kuid.userId < 0 ? 127 : 0);
}

void GSOKUID::NativeGetName(GSStack* stack)
{
    stack->PushString(context, KOBGetAssetName(Value()).Text());
}

void GSOKUID::NativeGetHTMLString(GSStack* stack)
{
    stack->PushString(context, Value().ToString().TextOrEmpty());
}

void GSOKUID::NativeGetBaseString(GSStack* stack)
{
    stack->PushString(context, Value().ToBaseText().TextOrEmpty());
}

void GSOKUID::NativeGetBaseKUID(GSStack* stack)
{
    // Goes through the cache, so the script gets the same object it would get elsewhere for that
    // KUID.
    stack->PushValue(NewReference(context, BaseOf(Value())));
}

void GSOKUID::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOKUID>;
    GSMachine& m = GSMachine::Get();
    const char* c = "KUID";
    m.AddNative(new F(c, "$string@KUID::GetName()", &GSOKUID::NativeGetName));
    m.AddNative(new F(c, "$string@KUID::GetHTMLString()", &GSOKUID::NativeGetHTMLString));
    // GetLogString shares the native of GetHTMLString, so a change there alters both.
    m.AddNative(new F(c, "$string@KUID::GetLogString()", &GSOKUID::NativeGetHTMLString));
    m.AddNative(new F(c, "$string@KUID::GetBaseString()", &GSOKUID::NativeGetBaseString));
    m.AddNative(new F(c, "$KUID@KUID::GetBaseKUID()", &GSOKUID::NativeGetBaseKUID));
}
