/*
 * Turns a script's filter codes and values into a tree of filter elements, runs it over the assets
 * and gives the matches back as a script array. The plain natives do this in one call. The
 * asynchronous ones hand the tree to a search object, whose worker thread only collects KUIDs;
 * PollAsyncSearches then has DeliverResults build the array and post the AsyncResult message. The
 * search object's lock guards what passes between the two threads, and resultsReady tells when the
 * KUIDs can be fetched. LoadScriptClasses has to run before objects are made, as the constructors
 * use the class pointers it stores.
 */
#include "search/GSOHolvarAssetSearch.h"

#include "search/GSFeaturedAssets.h"

#include "asset/GSOAsset.h"
#include "startup/GSScriptStartup.h"

#include "args/GSNativeArgs.h"
#include "assetapi/KOBListPatterns.h"
#include "context/GSContext.h"
#include "filters/KOBFilterElementAssetID.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "filters/KOBSearchField.h"
#include "interp/GSThread.h"
#include "kuid/KUIDSet.h"
#include "library/GSMachine.h"
#include "log/ZelLogChannel.h"
#include "natives/GSNativeFunction.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "time/TTimeDate.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

using namespace GSRuntime;

namespace {

std::atomic<GSClass*> g_searchClass{nullptr};
std::atomic<GSClass*> g_asyncClass{nullptr};

const char* const kErrorFilterType = "HolvarAssetSearch.SearchAssets> Error: Invalid filter type";

// Gives null for a reference without an owner and for an object of another kind, so callers need
// only one test before they use the array.
GSArray* ArrayOf(uint64_t reference)
{
    GSObjectReference* owner = GSOwnerOf(reference);
    return owner && owner->kind == GSKindArray ? static_cast<GSArray*>(owner) : nullptr;
}

// Lets the search field of that name build the element from the text. Null when the table is
// absent or no field has the name.
KOBFilterElement* FromSearchField(const char* fieldName, const char* value)
{
    const KOBSearchField* fields = KOBGetSearchFields();
    for (int32_t i = 0; fields && i < KOBSearchField::kFieldCount; ++i)
        if (fields[i].fieldName.CompareText(fieldName) == 0)
            return fields[i].BuildFilterElement(Zel::PString(value));
    return nullptr;
}

KOBFilterElement* Negated(KOBFilterElement* element)
{
    auto* group = new KOBFilterElementGroup();
    group->AddNot(element);
    return group;
}

// "true"/"1" the flag, "false"/"0" the flag negated, else the error.
KOBFilterElement* BooleanValue(int32_t kind, const char* value, bool inverted, const char* error)
{
    const bool yes = std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
    const bool no = std::strcmp(value, "false") == 0 || std::strcmp(value, "0") == 0;
    if (!yes && !no) {
        GSAssert(false, error);
        return nullptr;
    }
    auto* flag = new KOBFilterElementBool(kind);
    // The flag is used plain when the answer and inverted differ. For kUpToDate, which is asked
    // with inverted set, "true" gives the negated flag (an update is available) and "false" the
    // plain one.
    return yes != inverted ? static_cast<KOBFilterElement*>(flag) : Negated(flag);
}

// Text that does not start with '<' gives the null KUID without an exception; the caller still
// gets a filter element, made for that null KUID.
KUID ParseBracketed(const char* text)
{
    return text && text[0] == '<' ? KUID::Parse(text, false) : KUID::Null();
}

// Maps each byte to its sort weight. Letters of either case weigh 1 to 26 and so come before the
// space (32) and the digits (48 to 57); control characters weigh 255 and come last; other bytes
// keep their value. It is filled once, by the initializer of a local static, which C++ runs for
// one thread while others wait.
const unsigned char* CollationTable()
{
    static unsigned char table[256];
    static bool made = [] {
        for (int c = 0; c < 256; ++c)
            table[c] = uint8_t(c);
        for (int c = 1; c < 0x20; ++c)
            table[c] = 0xFF;
        for (int c = 0; c < 26; ++c) {
            table['A' + c] = uint8_t(c + 1);
            table['a' + c] = uint8_t(c + 1);
        }
        return true;
    }();
    (void)made;
    return table;
}

// Pairs an asset with its script reference, so the two stay together when the entries are sorted.
struct Entry
{
    GSOAsset* asset;
    uint64_t reference;
};

// The date word and time word of the install time the Asset class shows.
std::pair<uint32_t, uint32_t> InstallStamp(const KOBAssetInfo& info)
{
    const bool hasFiles = (info.status[0] & KOBAssetInfo::kLocal) != 0;
    TTimeDate date;
    // The listed time is used only for an asset without local files and with a listed time other
    // than 0; otherwise the installed time counts.
    date.SetDateTimeFromTime64(hasFiles || info.listed == 0 ? info.installed : info.listed);
    return {date.DateWord(), date.TimeWord()};
}

// The order std::sort needs: strictly less, false for equal keys. An unknown key makes all assets
// equal.
bool Before(const KOBAssetInfo& a, const KOBAssetInfo& b, int32_t key)
{
    switch (key) {
    case 0:
        return GSOHolvarAssetSearch::CompareTextCaseless(a.name.Text(), b.name.Text()) < 0;
    case 1:
        // User id, content id and version are compared as unsigned words, so an id of -1 sorts
        // after every non-negative one.
        if (a.kuid.userId != b.kuid.userId)
            return uint32_t(a.kuid.userId) < uint32_t(b.kuid.userId);
        if (a.kuid.contentId != b.kuid.contentId)
            return uint32_t(a.kuid.contentId) < uint32_t(b.kuid.contentId);
        return uint32_t(a.kuid.version) < uint32_t(b.kuid.version);
    case 2:
        return GSOHolvarAssetSearch::CompareTextCaseless(a.authorName.Text(), b.authorName.Text()) < 0;
    case 3:
        return a.build < b.build;
    case 4:
        return InstallStamp(a) < InstallStamp(b);
    default:
        return false;
    }
}

} // namespace

// Null sorts before any text, even an empty one, and two nulls are equal. Texts are compared by
// the weights of CollationTable: "a b" comes after "ab", because the space weighs 32 and b weighs
// 2.
int GSOHolvarAssetSearch::CompareTextCaseless(const char* a, const char* b)
{
    if (!a)
        return b ? -1 : 0;
    if (!b)
        return 1;
    const unsigned char* table = CollationTable();
    for (;; ++a, ++b) {
        const unsigned char ca = table[uint8_t(*a)];
        const unsigned char cb = table[uint8_t(*b)];
        // The ends are tested on the raw bytes before the weights, so the loop stops at the first
        // terminator and the shorter text comes first when it begins the other: "Ab" before "abc".
        if (!*a || !*b)
            return !*a ? (!*b ? 0 : -1) : 1;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

GSOHolvarAssetSearch::GSOHolvarAssetSearch(GSContext* ctx) : searchContext(ctx)
{
    SetScriptClass(g_searchClass.load(), ctx);
}

// Gives up only the count the list took in NewAsyncSearchObject; a script that still holds a
// search object has a count of its own.
GSOHolvarAssetSearch::~GSOHolvarAssetSearch()
{
    for (GSOAsyncHolvarAssetSearchObject* search : asyncSearches)
        if (search->instance)
            GSReleaseReference(search->instance);
    asyncSearches.clear();
}

bool GSOHolvarAssetSearch::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("HolvarAssetSearch.gsl", "HolvarAssetSearch", cls);
    g_searchClass.store(cls);
    if (!found)
        Zel::LogWarning("GSOHolvarAssetSearch::LoadScriptClasses> Failed to load HolvarAssetSearch.gsl");
    return found;
}

bool GSOAsyncHolvarAssetSearchObject::LoadScriptClasses()
{
    GSClass* cls = nullptr;
    const bool found = GSFindScriptClass("holvarassetsearch.gsl", "AsyncHolvarAssetSearchObject", cls);
    g_asyncClass.store(cls);
    if (!found)
        Zel::LogWarning(
            "GSOAsyncHolvarAssetSearchObject::LoadScriptClasses> Failed to load GSOHolvarAssetSearch class");
    return found;
}

// Makes the element for one filter code; the caller owns it. Null means no filter could be made,
// after a script exception except for an empty rating. The list codes 20 to 22 are not known here:
// BuildFilter handles them itself and ReadFilter refuses them for a single value.
KOBFilterElement* GSOHolvarAssetSearch::CreateFilterElement(int32_t code, const char* value)
{
    if (!value) {
        GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: No search value provided");
        return nullptr;
    }
    switch (code) {
    case 1:
        return FromSearchField("keyword-list", value);
    case 2: {
        std::string kind(value);
        // Lower-cased for the lookup, so a script may write the kind in any case. The cast to
        // uint8_t matters, as tolower is undefined for negative char values.
        for (char& c : kind)
            c = char(std::tolower(uint8_t(c)));
        const CXString category = KOBLookupKindClass(kind.c_str(), "");
        if (category.IsEmpty()) {
            GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: Invalid asset kind");
            return nullptr;
        }
        return new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(category.Text()));
    }
    case 3:
        return FromSearchField("author", value);
    case 4:
        return new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString(value));
    // The three location words are compared exactly, so "Local" is refused.
    case 5:
        if (std::strcmp(value, "local") == 0)
            return new KOBFilterElementBool(KOBFilterElementBool::kLocal);
        if (std::strcmp(value, "tsy") == 0)
            return new KOBFilterElementBool(KOBFilterElementBool::kTessaryOnly);
        if (std::strcmp(value, "builtin") == 0)
            return new KOBFilterElementBool(KOBFilterElementBool::kBuiltin);
        GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: Invalid asset location");
        return nullptr;
    case 6:
        return FromSearchField("version", value);
    case 7:
        return BooleanValue(KOBFilterElementBool::kObsolete, value, false,
                            "HolvarAssetSearch.SearchAssets> Error: Invalid boolean value for FILTER_OBSOLETE");
    case 8:
        return BooleanValue(KOBFilterElementBool::kUpToDate, value, true,
                            "HolvarAssetSearch.SearchAssets> Error: Invalid boolean value for FILTER_UPDATE_AVAIL");
    case 9:
        return new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetID, ParseBracketed(value));
    // Builds: (category RT|SS|SG, or healthy) and not obsolete and with the listing privilege,
    // where healthy means not faulty and with no missing or faulty dependencies. Any value but
    // "true" or "1" negates the whole of it, without an error for unknown text. Only the inner
    // either group is switched to match any of its parts; the others need all of theirs.
    case 10: {
        auto* outer = new KOBFilterElementGroup();
        auto* usable = new KOBFilterElementGroup();
        if (!(std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0))
            usable->SetNegate(1);
        auto* either = new KOBFilterElementGroup();
        either->SetMatchAll(0);
        either->Add(new KOBFilterElementString(KOBFilterElementString::kCategoryList, Zel::PString("RT|SS|SG")));
        auto* healthy = new KOBFilterElementGroup();
        healthy->AddNot(new KOBFilterElementBool(KOBFilterElementBool::kFaulty));
        healthy->AddNot(new KOBFilterElementBool(KOBFilterElementBool::kHasMissingDependencies));
        healthy->AddNot(new KOBFilterElementBool(KOBFilterElementBool::kHasFaultyDependencies));
        either->Add(healthy);
        usable->Add(either);
        usable->AddNot(new KOBFilterElementBool(KOBFilterElementBool::kObsolete));
        usable->Add(new KOBFilterElementBool(KOBFilterElementBool::kListingPrivilege));
        outer->Add(usable);
        return outer;
    }
    case 12: {
        // An empty rating gives no element and, unlike the other refusals here, raises no
        // exception.
        if (!*value)
            return nullptr;
        // strtol reads the leading number and ignores the rest: "4 stars" gives 4, and text
        // without a number gives 0, which is in range.
        const int32_t rating = int32_t(std::strtol(value, nullptr, 10));
        if (rating < -1 || rating > 5) {
            GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: Invalid boolean value for FILTER_RATING");
            return nullptr;
        }
        // The rating is both lower and upper bound, so only assets with exactly that rating match.
        return new KOBFilterElementInt(KOBFilterElementInt::kLocalRating, rating, rating, 1, 1);
    }
    case 13:
        return new KOBFilterElementAssetID(KOBFilterElementAssetID::kAssetGroup, ParseBracketed(value));
    case 15:
        return BooleanValue(KOBFilterElementBool::kNewlyInstalled, value, false,
                            "HolvarAssetSearch.SearchAssets> Error: Invalid boolean value for FILTER_NEWLY_INSTALLED");
    default:
        GSAssert(false, kErrorFilterType);
        return nullptr;
    }
}

// Reads the two arrays from left to right into a root that needs all its groups; a group needs one
// of its terms, and a term needs all its elements. Code 22 starts the next term, 20 the next group
// and 21 a negated one. Codes 3, 22, 4, 21, 7 with "true" for the last give: (author or category)
// and not obsolete. The caller owns the tree; null means an exception was raised or the thread had
// finished.
KOBFilterElement* GSOHolvarAssetSearch::BuildFilter(uint64_t typesReference, uint64_t valuesReference)
{
    GSArray* types = ArrayOf(typesReference);
    GSArray* values = ArrayOf(valuesReference);
    if (!types || types->length == 0) {
        GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: NULL search filter");
        return nullptr;
    }
    if (!values || values->length != types->length) {
        GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: type & value arrays must be the same length");
        return nullptr;
    }
    auto root = std::make_unique<KOBFilterElementGroup>();
    auto orGroup = std::make_unique<KOBFilterElementGroup>();
    orGroup->SetMatchAll(0);
    auto andTerm = std::make_unique<KOBFilterElementGroup>();
    bool error = false;
    for (int32_t i = 0; i < types->length && !error; ++i) {
        const int32_t code = int32_t(int64_t(types->items[i]));
        GSObjectReference* element = GSOwnerOf(values->items[i]);
        const char* value =
            element && element->kind == GSKindString ? static_cast<GSString*>(element)->text.Text() : nullptr;
        // The list codes come before the check of the value, so their entry in the value array may
        // be null or empty. It has to be there all the same, as both arrays must have one length.
        if (code == 20 || code == 21) {
            orGroup->Add(andTerm.release());
            andTerm = std::make_unique<KOBFilterElementGroup>();
            root->Add(orGroup.release());
            orGroup = std::make_unique<KOBFilterElementGroup>();
            orGroup->SetMatchAll(0);
            orGroup->SetNegate(code == 21 ? 1 : 0);
            continue;
        }
        if (code == 22) {
            orGroup->Add(andTerm.release());
            andTerm = std::make_unique<KOBFilterElementGroup>();
            continue;
        }
        if (!value || !*value) {
            GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: NULL string parameter in value array");
            error = true;
        }
        KOBFilterElement* made = CreateFilterElement(code, value);
        if (made)
            andTerm->Add(made);
        else
            error = true;
    }
    // No code marks the end of the list, so the last term and group are closed here. This also
    // runs after an error, which leaves everything hanging from root to be freed with it.
    orGroup->Add(andTerm.release());
    root->Add(orGroup.release());
    if (error) {
        // The closing message comes on top of the one for the bad entry, but is left out when the
        // current thread has already finished.
        GSThread* thread = GSThread::Current();
        if (!thread || thread->state != GSThread::kFinished)
            GSAssert(false, "HolvarAssetSearch.SearchAssets> Error: Failed to generate filter");
        return nullptr;
    }
    return root.release();
}

// Builds the script array for the KUIDs and returns its reference, whose first count passes to the
// caller. A KUID for which no asset object can be had is skipped, so the array can be shorter than
// the list.
uint64_t GSOHolvarAssetSearch::MakeAssetArray(GSContext* ctx, const KUIDBlockList& kuids, int32_t sortKey,
                                              bool ascending)
{
    std::vector<Entry> entries;
    kuids.ForEach([&](const KUID& kuid) {
        if (GSOAsset* asset = GSOAsset::GetOrCreate(ctx, kuid))
            entries.push_back({asset, asset->instance});
    });
    // Any other key, such as the -1 of the unsorted searches, keeps the order of the KUID list; a
    // featured search thus keeps the service's order.
    if (sortKey >= 0 && sortKey <= 4) {
        // The infos are asked for before the sort, because the comparison reads them directly and
        // they must not change while std::sort runs.
        for (Entry& e : entries)
            e.asset->EnsureInfo(-3);
        std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
            // Descending swaps the arguments instead of negating the result. A negated "less"
            // would be true both ways for equal keys, which std::sort does not allow. Equal keys
            // end up in no fixed order.
            return ascending ? Before(a.asset->info, b.asset->info, sortKey)
                             : Before(b.asset->info, a.asset->info, sortKey);
        });
    }
    auto* array = new GSArray(ctx, true);
    int64_t i = 0;
    for (const Entry& e : entries)
        if (!array->SetReference(i++, e.reference, false, nullptr))
            break;
    return array->GetInstance();
}

namespace {

bool ReadSingle(GSStack* stack, int32_t& code, Zel::PString& value)
{
    code = GSNativeArgInt(stack, 1);
    return GSNativeArgs(stack).GetString(2, value, false);
}

// The filter of parameters 1 and 2: two arrays, or one code and its text (the
// list codes 20-22 take arrays only). Null after a script exception.
KOBFilterElement* ReadFilter(GSStack* stack, bool arrays)
{
    if (arrays)
        return GSOHolvarAssetSearch::BuildFilter(GSNativeArg(stack, 1), GSNativeArg(stack, 2));
    int32_t code = 0;
    Zel::PString value;
    if (!ReadSingle(stack, code, value))
        return nullptr;
    // A single code has no neighbours to group, so the list codes get the same error as an unknown
    // type.
    if (code == 20 || code == 21 || code == 22) {
        GSAssert(false, kErrorFilterType);
        return nullptr;
    }
    return GSOHolvarAssetSearch::CreateFilterElement(code, value.Text());
}

void Matching(KOBFilterElement* tree, KUIDBlockList& out)
{
    KUIDSet found;
    tree->FindMatchingAssets(found);
    for (const KUID& kuid : found)
        out.Append(kuid);
}

} // namespace

// Pushes nothing when the filter fails, since ReadFilter has then reported the error. The sorted
// forms carry the key and direction as parameters 3 and 4.
void GSOHolvarAssetSearch::Search(GSStack* stack, bool arrays, bool sorted)
{
    std::unique_ptr<KOBFilterElement> tree(ReadFilter(stack, arrays));
    if (!tree)
        return;
    KUIDBlockList kuids;
    Matching(tree.get(), kuids);
    const int32_t key = sorted ? GSNativeArgInt(stack, 3) : -1;
    const bool ascending = sorted ? GSNativeArgInt(stack, 4) != 0 : true;
    stack->PushValue(MakeAssetArray(searchContext, kuids, key, ascending));
}

void GSOHolvarAssetSearch::AsyncSearch(GSStack* stack, bool arrays, bool sorted, bool featured)
{
    // The search object is the last parameter: third after code and value, fifth when key and
    // direction come between, sixth when the featured limit does too.
    const int objectParameter = featured ? 6 : (sorted ? 5 : 3);
    GSOAsyncHolvarAssetSearchObject* target = nullptr;
    if (!GSNativeArgs(stack).GetObject(objectParameter, target, false))
        return;
    std::unique_ptr<KOBFilterElement> tree(ReadFilter(stack, arrays));
    if (!tree)
        return;
    {
        // The settings must be in place before the worker starts, as it copies them at once. The
        // block ends before StartSearch, which takes the same mutex; holding it across the call
        // would deadlock.
        std::lock_guard<std::mutex> hold(target->lock);
        if (sorted) {
            target->sortKey = GSNativeArgInt(stack, 3);
            target->sortAscending = GSNativeArgInt(stack, 4) != 0;
        }
        if (featured) {
            target->searchMode = 1;
            target->featuredLimit = GSNativeArgInt(stack, 5);
        }
    }
    // StartSearch owns the tree from here on, even when it refuses the search.
    target->StartSearch(tree.release());
}

void GSOHolvarAssetSearch::NativeSearchAssets(GSStack* stack)
{
    Search(stack, false, false);
}
void GSOHolvarAssetSearch::NativeSearchAssetsArrays(GSStack* stack)
{
    Search(stack, true, false);
}
void GSOHolvarAssetSearch::NativeSearchAssetsSorted(GSStack* stack)
{
    Search(stack, false, true);
}
void GSOHolvarAssetSearch::NativeSearchAssetsSortedArrays(GSStack* stack)
{
    Search(stack, true, true);
}
void GSOHolvarAssetSearch::NativeAsyncSearchAssets(GSStack* stack)
{
    AsyncSearch(stack, false, false, false);
}
void GSOHolvarAssetSearch::NativeAsyncSearchAssetsArrays(GSStack* stack)
{
    AsyncSearch(stack, true, false, false);
}
void GSOHolvarAssetSearch::NativeAsyncSearchAssetsSorted(GSStack* stack)
{
    AsyncSearch(stack, false, true, false);
}
void GSOHolvarAssetSearch::NativeAsyncSearchAssetsSortedArrays(GSStack* stack)
{
    AsyncSearch(stack, true, true, false);
}
void GSOHolvarAssetSearch::NativeAsyncSearchFeaturedAssets(GSStack* stack)
{
    AsyncSearch(stack, true, true, true);
}

// Without a script instance the object is of no use to a script, so it is deleted and null is
// returned.
GSOAsyncHolvarAssetSearchObject* GSOHolvarAssetSearch::NewAsyncSearchObject()
{
    auto* search = new GSOAsyncHolvarAssetSearchObject(searchContext);
    if (!search->instance) {
        delete search;
        return nullptr;
    }
    asyncSearches.push_back(search); // the instance's first count is the list's
    return search;
}

void GSOHolvarAssetSearch::NativeNewAsyncSearchObject(GSStack* stack)
{
    GSOAsyncHolvarAssetSearchObject* search = NewAsyncSearchObject();
    if (!search)
        return;
    // The object now has two counts, the list's and the script's. When the script drops its own,
    // one is left, which is how PollAsyncSearches knows an abandoned search.
    GSAddReference(search->instance); // the script's
    stack->PushValue(search->instance);
}

// Delivers finished searches and lets go of those only the list still holds. An abandoned search
// whose worker is still busy stays, because destroying it would make this thread wait in Join.
void GSOHolvarAssetSearch::PollAsyncSearches()
{
    for (size_t i = 0; i < asyncSearches.size(); ++i) {
        GSOAsyncHolvarAssetSearchObject* search = asyncSearches[i];
        if (search->ResultsReady())
            search->DeliverResults();
        GSScriptInstance* header = search->Header();
        if (header && header->referenceCount == 1 &&
            (!search->thread.joinable() || search->resultsReady.load() || search->results != 0)) {
            // Taken off the list first, since the release can destroy the object. The loop ends
            // after one removal, so the indexes it has shifted are not used; the next call goes on
            // with the rest.
            asyncSearches.erase(asyncSearches.begin() + std::ptrdiff_t(i));
            GSReleaseReference(header->MainReference());
            return;
        }
    }
}

// The object becomes a router node so that DeliverResults can post from it; without an instance or
// router it is not added.
GSOAsyncHolvarAssetSearchObject::GSOAsyncHolvarAssetSearchObject(GSContext* ctx) : m_searchContext(ctx)
{
    SetScriptClass(g_asyncClass.load(), ctx);
    if (instance && ctx && ctx->router)
        ctx->router->AddNode(this);
}

GSOAsyncHolvarAssetSearchObject::~GSOAsyncHolvarAssetSearchObject()
{
    // The worker uses this object's members, so it has to end before they are destroyed.
    Join();
    GSReleaseReference(results);
    results = 0;
}

void GSOAsyncHolvarAssetSearchObject::Join()
{
    // Joining a thread that never started or was already joined would throw, hence the test.
    if (thread.joinable())
        thread.join();
}

bool GSOAsyncHolvarAssetSearchObject::StartSearch(KOBFilterElement* tree)
{
    std::unique_ptr<KOBFilterElement> owned(tree);
    std::lock_guard<std::mutex> hold(lock);
    // An object serves one search: the thread stays joinable until delivery, and from then on the
    // results are set. The refused tree is freed by owned.
    if (thread.joinable() || results) {
        GSAssert(false, "HolvarAssetSearch> Attempt made to reuse asset search object");
        return false;
    }
    filter = std::move(owned);
    // The worker's first step is to take the lock held here, so it cannot go on before the filter
    // and thread members are both set.
    thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "UploadList");
        SearchThread();
    });
    return true;
}

// Takes the filter and settings under the lock but searches without it, so a script asking for
// results is not held up by a long search. It makes no script objects; that is left to
// DeliverResults.
void GSOAsyncHolvarAssetSearchObject::SearchThread()
{
    std::unique_ptr<KOBFilterElement> tree;
    int32_t mode = 0;
    int32_t limit = -1;
    {
        std::lock_guard<std::mutex> hold(lock);
        tree = std::move(filter);
        mode = searchMode;
        limit = featuredLimit;
    }
    auto found = std::make_unique<KUIDBlockList>();
    if (tree && mode == 1)
        GSFeaturedAssets::FindFeaturedAssets(*tree, *found, limit);
    else if (tree)
        Matching(tree.get(), *found);
    tree.reset();
    {
        std::lock_guard<std::mutex> hold(lock);
        resultSet = std::move(found);
    }
    // Set last: whoever sees the flag finds the KUIDs already in resultSet.
    resultsReady.store(true);
}

void GSOAsyncHolvarAssetSearchObject::DeliverResults()
{
    std::unique_ptr<KUIDBlockList> found;
    int32_t key = -1;
    bool ascending = true;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Moving the set out means it is delivered once; a call that finds none only clears the
        // flag.
        found = std::move(resultSet);
        key = sortKey;
        ascending = sortAscending;
    }
    if (found) {
        // The worker has only its flag left to set once resultSet is filled, so this wait is
        // short. It must come before the flag is cleared below, or a late store could set it
        // again.
        Join();
        const uint64_t array = GSOHolvarAssetSearch::MakeAssetArray(m_searchContext, *found, key, ascending);
        {
            std::lock_guard<std::mutex> hold(lock);
            // The array's first count goes to results, so the reference held before is given up
            // here.
            GSReleaseReference(results);
            results = array;
        }
        if (router) {
            GSMessage* message = RequestMessageByName("HolvarAssetSearch", "AsyncResult", nodeId, 0);
            if (message) {
                PostMessage(message);
                // Gives up the count from the request once the message is posted.
                message->Release();
            }
        }
    }
    resultsReady.store(false);
}

// Returns the reference without adding a count: it still belongs to this object, and
// NativeGetResults adds one for the script.
uint64_t GSOAsyncHolvarAssetSearchObject::Results()
{
    std::lock_guard<std::mutex> hold(lock);
    return results;
}

void GSOAsyncHolvarAssetSearchObject::NativeGetResults(GSStack* stack)
{
    const uint64_t array = Results();
    if (!GSAssert(array != 0, "Search results have not yet been set"))
        return;
    GSAddReference(array);
    stack->PushValue(array);
}

// Binds each script signature to its handler. Overloads share a name and differ only in the
// parameter list, and the handlers read parameters by position, so a changed signature needs the
// numbers in Search and AsyncSearch changed with it.
void GSOHolvarAssetSearch::RegisterNatives()
{
    using F = GSCPPNativeFunction<GSOHolvarAssetSearch>;
    GSMachine& m = GSMachine::Get();
    const char* c = "HolvarAssetSearch";
    m.AddNative(
        new F(c, "$Asset[]@HolvarAssetSearch::SearchAssets(int,string)", &GSOHolvarAssetSearch::NativeSearchAssets));
    m.AddNative(new F(c, "$void@HolvarAssetSearch::AsyncSearchAssets(int,string,AsyncHolvarAssetSearchObject)",
                      &GSOHolvarAssetSearch::NativeAsyncSearchAssets));
    m.AddNative(new F(c, "$Asset[]@HolvarAssetSearch::SearchAssets(int[],string[])",
                      &GSOHolvarAssetSearch::NativeSearchAssetsArrays));
    m.AddNative(new F(c, "$void@HolvarAssetSearch::AsyncSearchAssets(int[],string[],AsyncHolvarAssetSearchObject)",
                      &GSOHolvarAssetSearch::NativeAsyncSearchAssetsArrays));
    m.AddNative(new F(c, "$Asset[]@HolvarAssetSearch::SearchAssetsSorted(int,string,int,bool)",
                      &GSOHolvarAssetSearch::NativeSearchAssetsSorted));
    m.AddNative(
        new F(c, "$void@HolvarAssetSearch::AsyncSearchAssetsSorted(int,string,int,bool,AsyncHolvarAssetSearchObject)",
              &GSOHolvarAssetSearch::NativeAsyncSearchAssetsSorted));
    m.AddNative(new F(c, "$Asset[]@HolvarAssetSearch::SearchAssetsSorted(int[],string[],int,bool)",
                      &GSOHolvarAssetSearch::NativeSearchAssetsSortedArrays));
    m.AddNative(new F(
        c, "$void@HolvarAssetSearch::AsyncSearchAssetsSorted(int[],string[],int,bool,AsyncHolvarAssetSearchObject)",
        &GSOHolvarAssetSearch::NativeAsyncSearchAssetsSortedArrays));
    // The one form with a limit: it stands fifth, which moves the search object to sixth place.
    m.AddNative(new F(c,
                      "$void@HolvarAssetSearch::AsyncSearchFeaturedAssets(int[],string[],int,bool,int,"
                      "AsyncHolvarAssetSearchObject)",
                      &GSOHolvarAssetSearch::NativeAsyncSearchFeaturedAssets));
    m.AddNative(new F(c, "$AsyncHolvarAssetSearchObject@HolvarAssetSearch::NewAsyncSearchObject()",
                      &GSOHolvarAssetSearch::NativeNewAsyncSearchObject));
}

void GSOAsyncHolvarAssetSearchObject::RegisterNatives()
{
    GSMachine::Get().AddNative(new GSCPPNativeFunction<GSOAsyncHolvarAssetSearchObject>(
        "AsyncHolvarAssetSearchObject", "$Asset[]@AsyncHolvarAssetSearchObject::GetResults()",
        &GSOAsyncHolvarAssetSearchObject::NativeGetResults));
}
