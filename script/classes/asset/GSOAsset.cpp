/*
 * Implements the native side of the script class Asset, with one cached object for each script
 * context and KUID. GetOrCreate and GetOrCreateForSpec find or make that object under one mutex
 * and add a reference for the caller, beside the one the cache keeps until ReleaseContextAssets.
 * The natives answer from three sources: the info snapshot that EnsureInfo fills part by part, the
 * spec that GetSpec fetches on first need, and direct queries by KUID. LoadScriptClasses has to
 * run before objects are made, because the constructor takes the class it stored.
 */
#include "asset/GSOAsset.h"

#include "args/GSNativeArgs.h"
#include "context/HolvarScriptContext.h"
#include "kuids/GSOKUID.h"
#include "kuids/GSOKUIDList.h"
#include "math/CXBuildHundredths.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptStartup.h"
#include "stringtable/GSOStringTable.h"

#include "assetapi/KOBAssetData.h"
#include "index/AssetIndex.h"
#include "interp/GSThread.h"
#include "kuid/KUIDSet.h"
#include "library/GSMachine.h"
#include "manager/KOBSpecLookup.h"
#include "natives/GSNativeFunction.h"
#include "spec/HolvarBaseSpec.h"
#include "stack/GSStack.h"
#include "time/TTimeDate.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace GSRuntime;

namespace {

// Null until LoadScriptClasses has run; atomic, so it can be read without AssetMutex.
std::atomic<GSClass*> g_assetClass{nullptr};

// Guards Objects() and Resolutions(). It is recursive, so work done while it is held can enter
// these functions again on the same thread.
std::recursive_mutex& AssetMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The cached objects by context, then by KUID. The pointers are raw: an object leaves the map in
// its own destructor, or in ReleaseContextAssets just before it is deleted.
std::map<GSContext*, std::map<KUID, GSOAsset*>>& Objects()
{
    static std::map<GSContext*, std::map<KUID, GSOAsset*>> objects;
    return objects;
}

// Remembers which KUID replaces an obsolete one, for all contexts together. Only real changes are
// stored, and a null replacement means that the asset is refused.
std::map<KUID, KUID>& Resolutions()
{
    static std::map<KUID, KUID> resolutions;
    return resolutions;
}

// A context that is not a HolvarScriptContext, null included, has no restriction.
bool IsAllowed(GSContext* context, const KUID& kuid)
{
    auto* game = dynamic_cast<HolvarScriptContext*>(context);
    return !game || game->IsAssetAllowed(kuid);
}

// Lowers only the letters A to Z, whatever the locale; other bytes pass through unchanged. Table
// names and rule tags are looked up in this form, so "Rail-A" finds "rail-a".
std::string LowerName(const Zel::PString& name)
{
    std::string text(name.TextOrEmpty());
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The rating that pins an asset (5) or unpins it (255), on its record.
void SetPinned(const KUID& kuid, bool pinned)
{
    // The lock lives to the end of the function, so the rating is written while the record is
    // held. Without a record nothing changes.
    AssetRecordLock record = AssetIndex::Global().LockRecord(kuid, true);
    if (record)
        record->localRating = pinned ? 5 : 255;
}

} // namespace

// Callers must test instance straight after construction and delete the object when it is 0. The
// object is not in the cache yet: whoever inserts it also sets m_cached, which tells the
// destructor to take it out again.
GSOAsset::GSOAsset(GSContext* ctx, const KUID& id) : kuid(id), m_cacheContext(ctx)
{
    info.kuid = id;
    SetScriptClass(g_assetClass.load(), ctx);
}

GSOAsset::~GSOAsset()
{
    GSReleaseReference(stringTable);
    stringTable = 0;
    // Only a cached object has an entry to remove. The pointer is compared as well as the KUID, so
    // an entry that belongs to another object under the same key stays.
    if (m_cached) {
        std::lock_guard<std::recursive_mutex> hold(AssetMutex());
        auto context = Objects().find(m_cacheContext);
        if (context != Objects().end()) {
            auto found = context->second.find(kuid);
            if (found != context->second.end() && found->second == this)
                context->second.erase(found);
        }
    }
    spec.Release();
}

GSClass* GSOAsset::ScriptClass()
{
    return g_assetClass.load();
}

bool GSOAsset::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("asset.gsl", "Asset", cls);
    // Stored even when the lookup fails, so an earlier class does not stay in use after a failed
    // load.
    g_assetClass.store(cls);
    return found;
}

// Returns the object for the requested KUID or its replacement, with one reference added for the
// caller, or null when the KUID is null, refused, not allowed or no instance could be made.
// Suppose A is replaced by B: the first call misses A, stores A to B and finds or makes the object
// for B; the next call for A goes straight to B.
GSOAsset* GSOAsset::GetOrCreate(GSContext* ctx, const KUID& requested)
{
    if (requested.IsNull())
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(AssetMutex());
    KUID id = requested;
    auto resolved = Resolutions().find(id);
    if (resolved != Resolutions().end()) {
        id = resolved->second;
        if (id.IsNull())
            return nullptr;
    }
    // Creates the context's map on first use. The reference stays good while other contexts are
    // added, since std::map does not move its elements.
    std::map<KUID, GSOAsset*>& objects = Objects()[ctx];
    auto found = objects.find(id);
    if (found == objects.end()) {
        // Asked only on a miss, so an object already cached under this KUID is returned without
        // resolving.
        const KUID replacement = KOBResolveLocalObsoletion(id);
        if (!(replacement == id)) {
            Resolutions()[id] = replacement;
            if (replacement.IsNull())
                return nullptr;
            id = replacement;
            // The replacement may already have an object, and making a second one would break the
            // rule of one per KUID.
            found = objects.find(id);
        }
    }
    if (found == objects.end()) {
        // A refusal is not remembered, so the next request asks the context again.
        if (!IsAllowed(ctx, id))
            return nullptr;
        auto* object = new GSOAsset(ctx, id);
        if (!object->instance) {
            delete object;
            return nullptr;
        }
        object->m_cached = true;
        objects[id] = object;
        // The new object's first count belongs to the cache; this one goes to the caller.
        GSAddReference(object->instance);
        return object;
    }
    GSAddReference(found->second->instance);
    return found->second;
}

// Works on the KUID of the given spec itself, without looking for a replacement, because the
// caller already has the spec in hand. The held reference is used up in both outcomes, and a null
// result means that there was no spec or no instance.
GSOAsset* GSOAsset::GetOrCreateForSpec(GSContext* ctx, SpecReference held)
{
    if (!held)
        return nullptr;
    const KUID id = held->GetKUID();
    GSOAsset* result = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(AssetMutex());
        std::map<KUID, GSOAsset*>& objects = Objects()[ctx];
        auto found = objects.find(id);
        if (found != objects.end()) {
            result = found->second;
        } else {
            auto* object = new GSOAsset(ctx, id);
            if (!object->instance) {
                delete object;
            } else {
                object->m_cached = true;
                objects[id] = object;
                result = object;
            }
        }
        if (result) {
            // A spec the object already has is kept; the given one only fills a gap and spares
            // GetSpec its lookup.
            if (!result->spec)
                result->spec = held;
            GSAddReference(result->instance);
        }
    }
    // The consumed use is returned outside the mutex.
    held.Release();
    return result;
}

// The returned instance carries the reference that GetOrCreate added, so the receiver has to give
// it back. 0 stands for no asset.
uint64_t GSOAsset::ScriptAsset(GSContext* ctx, const KUID& id)
{
    GSOAsset* object = GetOrCreate(ctx, id);
    return object ? object->instance : 0;
}

uint64_t GSOAsset::ScriptAssetFromInfo(GSContext* ctx, const KOBAssetInfo& snapshot)
{
    GSOAsset* object = GetOrCreate(ctx, snapshot.kuid);
    if (!object)
        return 0;
    object->info = snapshot;
    // GetOrCreate may have answered with a replacement, so the copied snapshot gets the object's
    // own KUID back.
    object->info.kuid = object->kuid;
    // All bits set marks every part as loaded: mask & ~(-1) is 0, so EnsureInfo fetches nothing
    // until NativeSetIsFavorite resets the flags.
    object->infoFlags = -1;
    return object->instance;
}

uint64_t GSOAsset::ScriptAssetFromSpec(GSContext* ctx, const SpecReference& held)
{
    // Passes a copy, because GetOrCreateForSpec releases the reference it is given and the caller
    // keeps its own.
    GSOAsset* object = GetOrCreateForSpec(ctx, SpecReference(held));
    return object ? object->instance : 0;
}

void GSOAsset::ReleaseContextAssets(GSContext* ctx)
{
    std::vector<GSOAsset*> doomed;
    std::lock_guard<std::recursive_mutex> hold(AssetMutex());
    auto context = Objects().find(ctx);
    if (context != Objects().end()) {
        for (auto& entry : context->second) {
            // Turned off before the deletes below, so the destructors do not search the cache for
            // entries that are already gone.
            entry.second->m_cached = false;
            doomed.push_back(entry.second);
        }
        // Removed before the objects die, so a lookup made during their destruction cannot return
        // one of them.
        Objects().erase(context);
    }
    // Clears the answers of other contexts too. They are only remembered results and are worked
    // out again at the next miss.
    Resolutions().clear();
    // Each object carries the cache's count; the destructor drops it, so
    // references scripts hold stay valid without an owner.
    for (GSOAsset* object : doomed)
        delete object;
}

uint64_t GSOAsset::CountCached(GSContext* ctx)
{
    std::lock_guard<std::recursive_mutex> hold(AssetMutex());
    // Uses find rather than the index operator, so counting does not add an empty map for an
    // unknown context.
    auto context = Objects().find(ctx);
    return context == Objects().end() ? 0 : context->second.size();
}

// Gives HolvarScriptContext its three ways to obtain an Asset: by KUID, from an info snapshot and
// from a spec. Each ends in the same cache, so script sees the same object whichever way an asset
// arrives, provided the KUID is the same.
void GSOAsset::InstallMakers()
{
    HolvarScriptContext::SetScriptAssetMaker(
        [](HolvarScriptContext* ctx, const KUID& id) { return ScriptAsset(ctx, id); });
    HolvarScriptContext::SetScriptAssetMakers(
        [](HolvarScriptContext* ctx, const KOBAssetInfo& info) { return ScriptAssetFromInfo(ctx, info); },
        [](HolvarScriptContext* ctx, const SpecReference& spec) { return ScriptAssetFromSpec(ctx, spec); });
}

// Makes sure the parts named in mask are in the snapshot, then returns it. With part 1 loaded and
// part 2 wanted, 2 & ~1 is not 0, so parts 1 and 2 are fetched together and the flags become 3; a
// later request for either costs nothing. The result refers to the member, so a later fetch
// changes what the caller sees.
const KOBAssetInfo& GSOAsset::EnsureInfo(int32_t mask)
{
    if ((mask & ~infoFlags) != 0) {
        KOBGetAssetInfo(kuid, info, mask | infoFlags);
        infoFlags |= mask;
    }
    return info;
}

const SpecReference& GSOAsset::GetSpec()
{
    // A failed lookup leaves spec empty, so the next call tries again. The lookup works on a copy
    // of the KUID, because the destructor needs the original to find its cache entry.
    if (!spec) {
        KUID id = kuid;
        SpecReference found;
        KOBGetSpecFromAsset(found, nullptr, id, nullptr, false, false);
        spec = std::move(found);
    }
    return spec;
}

TagContainer GSOAsset::GetConfigSoup()
{
    const SpecReference& held = GetSpec();
    // Without a spec the container is unassigned, which callers can test with IsAssigned.
    return held ? held->GetConfig() : TagContainer();
}

// Looks in "kuid-table" first and in "optional-kuid-table" only when that gives nothing, so a name
// in both takes the first. A null name, a missing configuration and an unknown name all answer the
// null KUID.
KUID GSOAsset::LookupKUIDTable(const char* name)
{
    const TagContainer config = GetConfigSoup();
    if (!config.IsAssigned() || !name)
        return KUID::Null();
    const Zel::PString tag(LowerName(Zel::PString(name)).c_str());
    KUID found = config.GetSoup(Zel::PString("kuid-table")).GetAsKUID(tag, KUID::Null());
    if (found.IsNull())
        found = config.GetSoup(Zel::PString("optional-kuid-table")).GetAsKUID(tag, KUID::Null());
    return found;
}

// Shared by the natives that take a table name. On false they push nothing; an unknown name also
// raises a script assertion that shows the name in lower case, cut to fit the buffer if it is
// long.
bool GSOAsset::ReadTableKUID(GSStack* stack, KUID& out)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return false;
    const std::string lower = LowerName(name);
    out = LookupKUIDTable(lower.c_str());
    if (out.IsNull()) {
        char text[512];
        std::snprintf(text, sizeof text, "Asset.LookupKUIDTable> unable to find '%s' in kuid-table\n", lower.c_str());
        GSAssert(false, text);
        return false;
    }
    return true;
}

void GSOAsset::NativeGetKUID(GSStack* stack)
{
    stack->PushValue(GSOKUID::NewReference(context, kuid));
}

void GSOAsset::NativeGetLocalisedName(GSStack* stack)
{
    stack->PushString(context, EnsureInfo(kKOBInfoName).name.Text());
}

void GSOAsset::NativeGetLocalisedDescription(GSStack* stack)
{
    // The configuration's description, in the interface language when it has one.
    const TagContainer config = KOBGetAssetConfig(kuid);
    Zel::PString text;
    if (config.IsAssigned()) {
        const Zel::PString tag = GSOStringTable::LanguageTag();
        // The plain tag has no language of its own, so the localised lookup is skipped. An empty
        // localised text also falls through to "description", and with no configuration the script
        // gets an empty string.
        if (tag.CompareText("string-table") != 0) {
            Zel::PString localised;
            localised.Format("description-%s", tag.TextOrEmpty());
            text = config.GetString(localised);
        }
        if (text.Length() == 0)
            text = config.GetString(Zel::PString("description"));
    }
    stack->PushString(context, text.TextOrEmpty());
}

void GSOAsset::NativeGetCreatorName(GSStack* stack)
{
    stack->PushString(context, EnsureInfo(kKOBInfoAuthorName).authorName.TextOrEmpty());
}

void GSOAsset::NativeIsCreatedByLocalUser(GSStack* stack)
{
    stack->PushInt(kuid.userId == -2 || kuid.userId == KOBGetLocalUserId() ? 1 : 0);
}

void GSOAsset::NativeLookupKUIDTable(GSStack* stack)
{
    KUID found;
    if (ReadTableKUID(stack, found))
        stack->PushValue(GSOKUID::NewReference(context, found));
}

void GSOAsset::NativeFindAsset(GSStack* stack)
{
    KUID found;
    if (ReadTableKUID(stack, found)) {
        // A known name whose asset cannot be had pushes 0, while an unknown name pushes nothing at
        // all.
        GSOAsset* object = GetOrCreate(context, found);
        stack->PushValue(object ? object->instance : 0);
    }
}

void GSOAsset::NativeGetStringTable(GSStack* stack)
{
    // Built on the first request and kept, so later calls return the same table. When there is no
    // spec or no instance, stringTable stays 0 and the next call tries again.
    if (!stringTable) {
        const SpecReference& held = GetSpec();
        if (!held)
            return;
        auto* table = new GSOStringTable(context, SpecReference(held), held->GetConfig());
        if (!table->instance) {
            delete table;
            return;
        }
        stringTable = table->instance; // the asset's count
    }
    // A second count for the pushed value; the asset's own is released in its destructor.
    GSAddReference(stringTable);
    stack->PushValue(stringTable);
}

void GSOAsset::NativeGetConfigSoup(GSStack* stack)
{
    const SpecReference& held = GetSpec();
    if (!held)
        return;
    stack->PushValue(GSOSoup::MakeScriptSoup(context, held->GetConfig(), true));
}

void GSOAsset::NativeGetDependencyList(GSStack* stack)
{
    KUIDSet dependencies;
    KOBGetAssetDependencies(kuid, dependencies);
    stack->PushValue(GSOKUIDList::NewReference(context, &dependencies));
}

void GSOAsset::NativeSupportsHolvarBuildVersion(GSStack* stack)
{
    const float wanted = GSNativeArgFloat(stack, 1);
    // The base information first: an object nobody asked about yet would
    // otherwise answer from an empty snapshot.
    EnsureInfo(kKOBInfoName);
    // Builds are compared in whole hundredths, which hides small float differences: a build of 4.5
    // becomes 450, and a wanted 4.503 also becomes 450, so the answer is 1. An invalid snapshot
    // answers 0.
    const float have = info.build * 100.0f;
    const float need = wanted * 100.0f;
    // A script may ask about any number: held within the range, not undefined.
    stack->PushInt(info.valid && CXTruncateWithinRange<int32_t>(have) >= CXTruncateWithinRange<int32_t>(need) ? 1 : 0);
}

void GSOAsset::NativeLoadImage(GSStack* stack)
{
    (void)stack; // no native makes images: the script receives null
}

void GSOAsset::NativeIsLocallyModified(GSStack* stack)
{
    // Asked by KUID on each call, without using or filling the snapshot.
    stack->PushInt(KOBIsAssetLocallyModified(kuid) ? 1 : 0);
}

void GSOAsset::NativeGetInfoURL(GSStack* stack)
{
    const TagContainer config = GetConfigSoup();
    stack->PushString(context, config.GetString(Zel::PString("info-url")).TextOrEmpty());
}

void GSOAsset::NativeGetIsFavorite(GSStack* stack)
{
    EnsureInfo(kKOBInfoName);
    // Both 4 and 5 count as favourite, though SetPinned writes only 5.
    stack->PushInt(info.rating == 4 || info.rating == 5 ? 1 : 0);
}

void GSOAsset::NativeSetIsFavorite(GSStack* stack)
{
    SetPinned(kuid, GSNativeArgInt(stack, 1) != 0);
    // Marks the whole snapshot as not loaded, so the next query fetches it again instead of
    // answering with the old rating.
    infoFlags = 0;
}

void GSOAsset::NativeGetParent(GSStack* stack)
{
    const KUID parent = EnsureInfo(kKOBInfoParent).parent;
    // Goes through the cache like other lookups, so the parent may come back as its replacement,
    // or as 0 when it is refused.
    GSOAsset* object = parent.IsNull() ? nullptr : GetOrCreate(context, parent);
    stack->PushValue(object ? object->instance : 0);
}

void GSOAsset::NativeGetCategoryEra(GSStack* stack)
{
    stack->PushString(context, EnsureInfo(kKOBInfoCategories).eras.Text());
}

void GSOAsset::NativeGetCategoryRegion(GSStack* stack)
{
    stack->PushString(context, EnsureInfo(kKOBInfoCategories).regions.Text());
}

void GSOAsset::NativeGetHumanReadableCategoryRegion(GSStack* stack)
{
    // The region list as a reader sees it: items joined by ", ", negated ones left out.
    const std::string list = EnsureInfo(kKOBInfoCategories).regions.Text();
    std::string text;
    size_t start = 0;
    // For "A;-B;C" the items are "A", "-B" and "C", and the result is "A, C". The test allows
    // start to equal the size, so a list ending in ";" yields one last empty item, which is
    // skipped.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        if (!item.empty() && item[0] != '-') {
            if (!text.empty())
                text += ", ";
            text += item;
        }
        start = end + 1;
    }
    stack->PushString(context, text.c_str());
}

void GSOAsset::NativeGetCategoryClass(GSStack* stack)
{
    stack->PushString(context, EnsureInfo(kKOBInfoCategories).categoryClass.Text());
}

void GSOAsset::NativeGetDateInstalled(GSStack* stack)
{
    EnsureInfo(kKOBInfoName);
    const bool hasFiles = (info.status[0] & KOBAssetInfo::kLocal) != 0;
    // The listed date is used only when the asset has no local files and that date is known;
    // otherwise the installed date is shown.
    const int64_t when = hasFiles || info.listed == 0 ? info.installed : info.listed;
    TTimeDate date;
    date.SetDateTimeFromTime64(when);
    stack->PushString(context, date.DateTimeText());
}

void GSOAsset::NativeIsNewlyInstalled(GSStack* stack)
{
    EnsureInfo(kKOBInfoName);
    stack->PushInt((info.flagsD & KOBAssetInfo::kNewlyInstalled) != 0 ? 1 : 0);
}

void GSOAsset::NativeGetIsFaulty(GSStack* stack)
{
    // Asks for the health part by its own mask, so a snapshot loaded only for the name is
    // completed before the bit is read.
    stack->PushInt((EnsureInfo(kKOBInfoHealth).status[1] & KOBAssetInfo::kFaulty) != 0 ? 1 : 0);
}

void GSOAsset::NativeGetIsMissingDependencies(GSStack* stack)
{
    stack->PushInt((EnsureInfo(kKOBInfoHealth).status[1] & KOBAssetInfo::kMissingDependencies) != 0 ? 1 : 0);
}

void GSOAsset::NativeGetHasIncompletePrerequisites(GSStack* stack)
{
    auto* base = GetSpec().As<HolvarBaseSpec>();
    auto* game = dynamic_cast<HolvarScriptContext*>(context);
    // Without a HolvarBaseSpec the answer is 0; outside a HolvarScriptContext the check runs with
    // a null world.
    stack->PushInt(base && base->IsLockedByPrerequisites(game ? game->world : nullptr) ? 1 : 0);
}

void GSOAsset::NativeGetSessionRuleData(GSStack* stack)
{
    Zel::PString name;
    if (!GSNativeArgs(stack).GetString(1, name, false))
        return;
    const Zel::PString tag(LowerName(name).c_str());
    const TagContainer config = GetConfigSoup();
    const Zel::PString ruleData("rule-data");
    // Both levels are checked with HasTag, so a missing rule pushes nothing instead of an empty
    // soup.
    if (!config.IsAssigned() || !config.HasTag(ruleData))
        return;
    const TagContainer rules = config.GetSoup(ruleData);
    if (!rules.HasTag(tag))
        return;
    stack->PushValue(GSOSoup::MakeScriptSoup(context, rules.GetSoup(tag), true));
}

void GSOAsset::NativeIsMemberOfAssetGroup(GSStack* stack)
{
    KUID group;
    if (!GSOKUID::ReadArg(stack, 1, group, false))
        return;
    auto* base = GetSpec().As<HolvarBaseSpec>();
    // An asset without a HolvarBaseSpec belongs to no group and answers 0, while an unreadable
    // KUID argument pushes nothing.
    stack->PushInt(base && base->IsInGroup(group) ? 1 : 0);
}

void GSOAsset::NativeHasMatchingAssetGroupsWithinParentGroup(GSStack* stack)
{
    GSOAsset* other = nullptr;
    KUID parent;
    if (!GSNativeArgs(stack).GetObject(1, other, false) || !GSOKUID::ReadArg(stack, 2, parent, false))
        return;
    const bool fallback = GSNativeArgInt(stack, 3) != 0;
    auto* mine = GetSpec().As<HolvarBaseSpec>();
    auto* theirs = other->GetSpec().As<HolvarBaseSpec>();
    KUIDSet a;
    KUIDSet b;
    if (mine)
        mine->CollectGroupsInGroup(parent, a);
    if (theirs)
        theirs->CollectGroupsInGroup(parent, b);
    // The script's fallback decides only when one side has no group inside the parent. If both
    // have some but share none, the answer is 0 even with a fallback of true. This return also
    // guarantees that mine and theirs are not null below, since a null spec leaves its set empty.
    if (a.begin() == a.end() || b.begin() == b.end()) {
        stack->PushInt(fallback ? 1 : 0);
        return;
    }
    stack->PushInt(mine->SharesGroupInGroup(theirs, parent) ? 1 : 0);
}

void GSOAsset::NativeIsLocal(GSStack* stack)
{
    stack->PushInt(KOBIsAssetLocal(kuid) ? 1 : 0);
}

void GSOAsset::NativeIsBuiltIn(GSStack* stack)
{
    stack->PushInt(KOBIsAssetBuiltIn(kuid) ? 1 : 0);
}

void GSOAsset::NativeIsOnTheTessary(GSStack* stack)
{
    EnsureInfo(kKOBInfoName);
    stack->PushInt((info.status[1] & KOBAssetInfo::kOnTessary) != 0 ? 1 : 0);
}

// Ties each script signature to its member function. The signature has to agree with what the
// native reads and pushes: arguments count from 1, so for (Asset,KUID,bool) the native reads the
// asset at 1, the KUID at 2 and the bool at 3.
void GSOAsset::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOAsset>;
    GSMachine& m = GSMachine::Get();
    const char* c = "Asset";
    m.AddNative(new F(c, "$KUID@Asset::GetKUID()", &GSOAsset::NativeGetKUID));
    m.AddNative(new F(c, "$string@Asset::GetLocalisedName()", &GSOAsset::NativeGetLocalisedName));
    m.AddNative(new F(c, "$string@Asset::GetLocalisedDescription()", &GSOAsset::NativeGetLocalisedDescription));
    m.AddNative(new F(c, "$string@Asset::GetCreatorName()", &GSOAsset::NativeGetCreatorName));
    m.AddNative(new F(c, "$bool@Asset::IsCreatedByLocalUser()", &GSOAsset::NativeIsCreatedByLocalUser));
    m.AddNative(new F(c, "$KUID@Asset::LookupKUIDTable(string)", &GSOAsset::NativeLookupKUIDTable));
    m.AddNative(new F(c, "$Asset@Asset::FindAsset(string)", &GSOAsset::NativeFindAsset));
    m.AddNative(new F(c, "$StringTable@Asset::GetStringTable()", &GSOAsset::NativeGetStringTable));
    m.AddNative(new F(c, "$Soup@Asset::GetConfigSoup()", &GSOAsset::NativeGetConfigSoup));
    m.AddNative(new F(c, "$KUIDList@Asset::GetDependencyList()", &GSOAsset::NativeGetDependencyList));
    m.AddNative(
        new F(c, "$bool@Asset::SupportsHolvarBuildVersion(float)", &GSOAsset::NativeSupportsHolvarBuildVersion));
    m.AddNative(new F(c, "$Image@Asset::LoadImage(string)", &GSOAsset::NativeLoadImage));
    m.AddNative(new F(c, "$bool@Asset::IsLocallyModified()", &GSOAsset::NativeIsLocallyModified));
    m.AddNative(new F(c, "$string@Asset::GetInfoURL()", &GSOAsset::NativeGetInfoURL));
    m.AddNative(new F(c, "$bool@Asset::GetIsFavorite()", &GSOAsset::NativeGetIsFavorite));
    m.AddNative(new F(c, "$void@Asset::SetIsFavorite(bool)", &GSOAsset::NativeSetIsFavorite));
    m.AddNative(new F(c, "$Asset@Asset::GetParent()", &GSOAsset::NativeGetParent));
    m.AddNative(new F(c, "$string@Asset::GetCategoryEra()", &GSOAsset::NativeGetCategoryEra));
    m.AddNative(new F(c, "$string@Asset::GetCategoryRegion()", &GSOAsset::NativeGetCategoryRegion));
    m.AddNative(
        new F(c, "$string@Asset::GetHumanReadableCategoryRegion()", &GSOAsset::NativeGetHumanReadableCategoryRegion));
    m.AddNative(new F(c, "$string@Asset::GetCategoryClass()", &GSOAsset::NativeGetCategoryClass));
    m.AddNative(new F(c, "$string@Asset::GetDateInstalled()", &GSOAsset::NativeGetDateInstalled));
    m.AddNative(new F(c, "$bool@Asset::IsNewlyInstalled()", &GSOAsset::NativeIsNewlyInstalled));
    m.AddNative(new F(c, "$bool@Asset::GetIsFaulty()", &GSOAsset::NativeGetIsFaulty));
    m.AddNative(new F(c, "$bool@Asset::GetIsMissingDependencies()", &GSOAsset::NativeGetIsMissingDependencies));
    m.AddNative(
        new F(c, "$bool@Asset::GetHasIncompletePrerequisites()", &GSOAsset::NativeGetHasIncompletePrerequisites));
    m.AddNative(new F(c, "$Soup@Asset::GetSessionRuleData(string)", &GSOAsset::NativeGetSessionRuleData));
    m.AddNative(new F(c, "$bool@Asset::IsMemberOfAssetGroup(KUID)", &GSOAsset::NativeIsMemberOfAssetGroup));
    m.AddNative(new F(c, "$bool@Asset::HasMatchingAssetGroupsWithinParentGroup(Asset,KUID,bool)",
                      &GSOAsset::NativeHasMatchingAssetGroupsWithinParentGroup));
    m.AddNative(new F(c, "$bool@Asset::IsLocal()", &GSOAsset::NativeIsLocal));
    m.AddNative(new F(c, "$bool@Asset::IsBuiltIn()", &GSOAsset::NativeIsBuiltIn));
    m.AddNative(new F(c, "$bool@Asset::IsOnTheTessary()", &GSOAsset::NativeIsOnTheTessary));
}
