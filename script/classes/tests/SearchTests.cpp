/*
 * Covers asset search from the script calls down to the filter trees behind them. A type code and
 * a text make one filter element, BuildFilter combines arrays of these into a tree, and the
 * searches run over the small catalogue that AddContent sets up. An asynchronous search goes
 * through start, join and poll, and the poll is what turns finished work into an array the script
 * can read. Script objects and cached assets belong to a context, so the tests give them up while
 * that context still exists.
 */
#include "ClassesTestSupport.h"

#include "asset/GSOAsset.h"
#include "kuids/GSOKUID.h"
#include "search/GSFeaturedAssets.h"
#include "search/GSOHolvarAssetSearch.h"
#include "startup/GSScriptClasses.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBListPatterns.h"
#include "context/HolvarScriptContext.h"
#include "filters/KOBFilterElementBool.h"
#include "filters/KOBFilterElementGroup.h"
#include "filters/KOBFilterElementInt.h"
#include "filters/KOBFilterElementString.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "router/GSRouter.h"
#include "stack/GSStack.h"
#include "values/GSArray.h"
#include "values/GSString.h"

#include <chrono>
#include <thread>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

// Collects what the probe script prints. It is shared by the whole process, so a test clears it
// before running the script.
std::vector<std::string>& ListLog()
{
    static std::vector<std::string> lines;
    return lines;
}

class SearchTest : public ScriptsFixture
{
protected:
    bool Start()
    {
        // The machine is a singleton that outlives the fixture, so the static initialiser adds the
        // native just once however many tests call Start().
        static bool once = [] {
            GSMachine::Get().AddNative(
                new GSCNativeFunction("ListProbe", "$void@ListProbe::Print(string)", [](GSContext*, GSStack* stack) {
                    // The text can be null, and building a std::string from a null pointer is
                    // undefined, so a marker is stored in its place.
                    const char* text = GSNativeArgText(stack, 1);
                    ListLog().push_back(text ? text : "<null>");
                }));
            return true;
        }();
        (void)once;
        CopySources(kInstalledScripts);
        CopySources(kFixtures + "/probe");
        // The order matters: the native is registered and both sets of sources are copied before
        // the check compiles them, and linking needs the compiled libraries. The && skips linking
        // after a failed compile.
        return CoreScriptLibraryCheck() && InitScriptClasses();
    }
    // The ASSERT macros return only from the function they stand in, which must be void. A failure
    // in here is recorded, but the calling test runs on.
    void AddContent()
    {
        // The category codes are looked up by kind name, so the records match what a search for
        // "scenery" asks for.
        const std::string scenery = KOBLookupKindClass("scenery", "").Text();
        ASSERT_FALSE(scenery.empty());
        scenery_ = scenery;
        AddAsset(KUID(200, 1, 0), "username \"Tree\"\nkind \"scenery\"\n", "Tree", 3.5f, scenery.c_str());
        AddAsset(KUID(200, 2, 0), "username \"Shed\"\nkind \"scenery\"\n", "Shed", 3.5f, scenery.c_str());
        AddAsset(KUID(200, 3, 0), "username \"Loco\"\nkind \"traincar\"\n", "Loco", 3.5f, "TR;TV");
        // An installed asset whose newer version the catalogue lists.
        AddAsset(KUID(200, 4, 0), "username \"Old bridge\"\nkind \"scenery\"\n", "Old bridge", 3.5f, scenery.c_str());
        AssetIndexRec listed(KUID(200, 4, 1));
        listed.name = CXString("New bridge");
        listed.kindCodes = CXString(scenery.c_str());
        listed.status0 |= AssetIndexRec::kListedNow;
        ASSERT_TRUE(index.AddOrMergeRecord(listed, nullptr));
        // Links version 0 of 200:4 to its successor. The script's list of updates then names
        // 200:4:1, and its scenery list holds neither version of the bridge.
        KOBRecordObsoletion(KUID(200, 4, 0), KUID(200, 4, 1));
    }
    std::string scenery_;
};

TEST_F(SearchTest, AssetListsAndUpdatedAssetsAreTheExpectedArrays)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddContent();
    // A locomotive the catalogue lists but that is not installed: a search of
    // every asset finds it, a search of installed ones does not.
    AssetIndexRec offered(KUID(200, 5, 0));
    offered.name = CXString("Offered loco");
    offered.kindCodes = CXString("TR;TV");
    offered.status0 |= AssetIndexRec::kListedNow;
    ASSERT_TRUE(index.AddOrMergeRecord(offered, nullptr));
    ASSERT_TRUE(Start());
    GSLibrary* library = GSMachine::Get().GetLibraryByName("listsprobe.gsl");
    ASSERT_NE(library, nullptr);
    GSClass* cls = library->FindClass("ListsProbe");
    ASSERT_NE(cls, nullptr);
    ListLog().clear();
    {
        HolvarScriptContext context;
        auto* object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        EXPECT_TRUE(GSCallScriptFunction(cls, object->Header(), &context, "$void@ListsProbe::Lists()"));
        // The object and the cached wrappers are given up inside the block, while the context they
        // were made with is still alive.
        delete object;
        GSOAsset::ReleaseContextAssets(&context);
        GSOKUID::ReleaseContextKUIDs(&context);
    }
    // A KUID of version 0 prints as <kuid:200:1>, one with a version as <kuid2:200:4:1>. The last
    // two lines differ by 200:5, which is listed but not installed.
    EXPECT_EQ(ListLog(), (std::vector<std::string>{
                             "scenery 2: <kuid:200:1> <kuid:200:2>",
                             "unknown kind 0:",
                             "updated 1: <kuid2:200:4:1>",
                             "updated by keyword 0:",
                             "search MO 0",
                             "search tr;tv installed 1: <kuid:200:3>",
                             "search tr;tv anywhere 2: <kuid:200:3> <kuid:200:5>",
                         }));
}

TEST_F(SearchTest, AnAsynchronousSearchPostsAsyncResultWithItsAssets)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddContent();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    {
        // The inner block ends the search object before the context's assets are released and
        // before the context itself goes.
        GSOHolvarAssetSearch search(&context);
        ASSERT_NE(search.instance, 0u);
        GSOAsyncHolvarAssetSearchObject* async = search.NewAsyncSearchObject();
        ASSERT_NE(async, nullptr);
        GSAddReference(async->instance); // as a script holding it
        EXPECT_EQ(async->Results(), 0u);
        ASSERT_TRUE(async->StartSearch(GSOHolvarAssetSearch::CreateFilterElement(4, scenery_.c_str())));
        // A second start is refused.
        EXPECT_FALSE(async->StartSearch(GSOHolvarAssetSearch::CreateFilterElement(4, "TR")));
        // Waiting for the search to end makes the next check independent of timing. Ready means
        // finished but not yet delivered.
        async->Join();
        ASSERT_TRUE(async->ResultsReady());
        // Other messages may already be posted, so only the difference made by the poll is tested.
        const size_t posted = context.router->PostedCount();
        // Delivery happens here: the poll fills Results(), which was 0 before, posts exactly one
        // message and takes the ready mark away.
        search.PollAsyncSearches();
        EXPECT_FALSE(async->ResultsReady());
        EXPECT_EQ(context.router->PostedCount(), posted + 1);
        const uint64_t results = async->Results();
        ASSERT_NE(results, 0u);
        auto* array = static_cast<GSArray*>(GSOwnerOf(results));
        // The four are Tree, Shed and both versions of the bridge; Loco has other category codes.
        EXPECT_EQ(array->length, 4); // every asset of the category, listed ones too
        EXPECT_EQ(search.CountAsyncSearches(), 1u);
        // Once the script lets go, only the list holds it: the next poll releases it.
        GSReleaseReference(async->instance);
        search.PollAsyncSearches();
        EXPECT_EQ(search.CountAsyncSearches(), 0u);
        context.router->Update(0.0f);
    }
    GSOAsset::ReleaseContextAssets(&context);
}

TEST_F(SearchTest, FilterCodesMakeTheirElementsOrNone)
{
    struct Case
    {
        int32_t code;
        const char* value;
        bool made;
    };
    // The words are case-sensitive: "local" and "true" are taken, "Local" and "TRUE" are not.
    // Flags also accept "0" and "1" but not "yes". Code 12 takes -1 to 5 and refuses -2 and 6,
    // lets "abc" through, and makes nothing of an empty text. Codes 20 and 99 make no element with
    // the value given here.
    const Case cases[] = {
        {1, "steam", true},      {2, "scenery", true}, {2, "no-such-kind", false},
        {4, "MO", true},         {5, "local", true},   {5, "Local", false},
        {5, "tsy", true},        {5, "builtin", true}, {7, "true", true},
        {7, "TRUE", false},      {7, "0", true},       {8, "1", true},
        {9, "<kuid:1:2>", true}, {10, "true", true},   {12, "5", true},
        {12, "-1", true},        {12, "6", false},     {12, "-2", false},
        {12, "abc", true},       {12, "", false},      {13, "<kuid:1:2>", true},
        {15, "false", true},     {15, "yes", false},   {20, "x", false},
        {99, "x", false},        {7, nullptr, false},
    };
    for (const Case& c : cases) {
        // The caller owns the returned element, and null is the answer for a code or value that is
        // refused.
        std::unique_ptr<KOBFilterElement> element(GSOHolvarAssetSearch::CreateFilterElement(c.code, c.value));
        EXPECT_EQ(element != nullptr, c.made) << c.code << " " << (c.value ? c.value : "(null)");
    }
    std::unique_ptr<KOBFilterElement> traincar(GSOHolvarAssetSearch::CreateFilterElement(2, "traincar"));
    ASSERT_NE(traincar, nullptr);
    // Code 2 stores the category codes found for the kind and not the word "traincar" itself.
    EXPECT_EQ(std::string(traincar->GetValueText().TextOrEmpty()), KOBLookupKindClass("traincar", "").Text());
    // "false" selects what is not obsolete: a negated group.
    std::unique_ptr<KOBFilterElement> notObsolete(GSOHolvarAssetSearch::CreateFilterElement(7, "false"));
    auto* group = dynamic_cast<KOBFilterElementGroup*>(notObsolete.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetCount(), 1u);
}

TEST_F(SearchTest, ArraysBuildConjunctionsOfAlternatives)
{
    HolvarScriptContext context;
    // Builds a script array of plain integers; the false passed to GSArray marks them as values,
    // where the next helper passes true for references. The caller receives a reference to
    // release.
    auto array = [&](std::initializer_list<int64_t> ints) {
        auto* a = new GSArray(&context, false);
        int64_t i = 0;
        for (int64_t v : ints)
            a->SetValue(i++, uint64_t(v));
        return a->GetInstance();
    };
    auto strings = [&](std::initializer_list<const char*> texts) {
        auto* a = new GSArray(&context, true);
        int64_t i = 0;
        // A null text is stored as the null reference 0, which differs from a reference to an
        // empty string.
        for (const char* t : texts)
            a->SetReference(i++, t ? (new GSString(&context, t))->GetInstance() : 0, false, nullptr);
        return a->GetInstance();
    };
    const uint64_t one = array({1});
    const uint64_t steam = strings({"steam"});
    std::unique_ptr<KOBFilterElement> tree(GSOHolvarAssetSearch::BuildFilter(one, steam));
    auto* root = dynamic_cast<KOBFilterElementGroup*>(tree.get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetCount(), 1u);
    // Even a single condition gets the full nesting: the root holds a group of alternatives
    // (match-all 0), which holds a group of joined terms, which holds the one element.
    auto* orGroup = dynamic_cast<const KOBFilterElementGroup*>(root->GetElement(0));
    ASSERT_NE(orGroup, nullptr);
    EXPECT_EQ(orGroup->GetMatchAll(), 0);
    ASSERT_EQ(orGroup->GetCount(), 1u);
    auto* andTerm = dynamic_cast<const KOBFilterElementGroup*>(orGroup->GetElement(0));
    ASSERT_NE(andTerm, nullptr);
    EXPECT_EQ(andTerm->GetCount(), 1u);

    // 7 "true", 21 (value unread), 15 "1": obsolete and not newly installed.
    const uint64_t types = array({7, 21, 15});
    const uint64_t values = strings({"true", "", "1"});
    tree.reset(GSOHolvarAssetSearch::BuildFilter(types, values));
    root = dynamic_cast<KOBFilterElementGroup*>(tree.get());
    ASSERT_NE(root, nullptr);
    // Three entries give two children. Code 21 makes no element of its own but negates the term
    // after it, so index 1 is a negated group around the code 15 condition.
    ASSERT_EQ(root->GetCount(), 2u);
    EXPECT_EQ(dynamic_cast<const KOBFilterElementGroup*>(root->GetElement(1))->GetNegate(), 1);

    // One type against two values: arrays of unequal length are refused as a whole and not cut to
    // the shorter.
    const uint64_t mismatched = strings({"a", "b"});
    EXPECT_EQ(GSOHolvarAssetSearch::BuildFilter(one, mismatched), nullptr);
    const uint64_t none = array({});
    EXPECT_EQ(GSOHolvarAssetSearch::BuildFilter(none, strings({})), nullptr);
    // The lengths match here, but the only entry makes no element, so there is no tree either.
    EXPECT_EQ(GSOHolvarAssetSearch::BuildFilter(one, strings({""})), nullptr);
    for (uint64_t r : {one, steam, types, values, mismatched, none})
        GSReleaseReference(r);
}

// Joins the KUIDs in list order with single blanks, so one string comparison checks both
// membership and order.
std::string Texts(const KUIDBlockList& list)
{
    std::string text;
    list.ForEach([&](const KUID& kuid) { text += std::string(text.empty() ? "" : " ") + kuid.ToString().Text(); });
    return text;
}

TEST_F(SearchTest, FeaturedSearchesFollowTheServiceListUpToTheLimit)
{
    AddContent();
    GSFeaturedAssets::Set(
        {KUID(200, 3, 0), KUID(200, 2, 0), KUID::Null(), KUID(200, 2, 0), KUID(999, 1, 0), KUID(200, 1, 0)});
    // Six entries shrink to four: 200:3, 200:2, 999:1 and 200:1. The unknown 999:1 stays in the
    // list and is passed over only when searching.
    EXPECT_EQ(GSFeaturedAssets::Get().size(), 4u) << "null and repeated KUIDs are dropped";
    std::unique_ptr<KOBFilterElement> scenery(GSOHolvarAssetSearch::CreateFilterElement(4, scenery_.c_str()));
    ASSERT_NE(scenery, nullptr);
    struct Case
    {
        int32_t limit;
        const char* found;
    };
    // The list order decides, not the KUID order. 200:3 fails the scenery filter and 999:1 has no
    // asset, which leaves 200:2 and then 200:1. A limit of -1 means no limit, 0 finds nothing, and
    // 1 stops after 200:2.
    const Case cases[] = {
        {-1, "<kuid:200:2> <kuid:200:1>"},
        {1, "<kuid:200:2>"},
        {2, "<kuid:200:2> <kuid:200:1>"},
        {5, "<kuid:200:2> <kuid:200:1>"},
        {0, ""},
    };
    for (const Case& c : cases) {
        KUIDBlockList found;
        GSFeaturedAssets::FindFeaturedAssets(*scenery, found, c.limit);
        EXPECT_EQ(Texts(found), c.found) << "limit " << c.limit;
    }
    // The limit counts what the list already holds.
    KUIDBlockList partly;
    partly.Append(KUID(200, 1, 0));
    // One entry is there already, so a limit of 2 leaves room for one more: 200:2 is appended
    // behind it.
    GSFeaturedAssets::FindFeaturedAssets(*scenery, partly, 2);
    EXPECT_EQ(Texts(partly), "<kuid:200:1> <kuid:200:2>");

    // The featured list is static and would carry over into later tests of the same process.
    GSFeaturedAssets::Set({});
    KUIDBlockList none;
    GSFeaturedAssets::FindFeaturedAssets(*scenery, none, -1);
    EXPECT_TRUE(none.IsEmpty()) << "no listing yet: nothing is featured";
}

TEST_F(SearchTest, AnAsynchronousFeaturedSearchDeliversTheFeaturedAssetsInOrder)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddContent();
    ASSERT_TRUE(Start());
    GSFeaturedAssets::Set({KUID(200, 3, 0), KUID(200, 2, 0), KUID(200, 1, 0)});
    HolvarScriptContext context;
    {
        GSOHolvarAssetSearch search(&context);
        GSOAsyncHolvarAssetSearchObject* async = search.NewAsyncSearchObject();
        ASSERT_NE(async, nullptr);
        GSAddReference(async->instance);
        {
            // These fields are shared with the running search, so they are written under its lock,
            // and before StartSearch so that the search sees them.
            std::lock_guard<std::mutex> hold(async->lock);
            async->searchMode = 1;
            async->featuredLimit = 5;
        }
        ASSERT_TRUE(async->StartSearch(GSOHolvarAssetSearch::CreateFilterElement(4, scenery_.c_str())));
        async->Join();
        search.PollAsyncSearches();
        const uint64_t results = async->Results();
        ASSERT_NE(results, 0u);
        auto* array = static_cast<GSArray*>(GSOwnerOf(results));
        // Two of the three featured assets match; the limit of 5 is not reached.
        ASSERT_EQ(array->length, 2);
        auto kuidAt = [&](int64_t i) {
            auto* asset = dynamic_cast<GSOAsset*>(GSOwnerOf(array->items[i]));
            // An item that is not an asset becomes the null KUID, so a wrong result fails the
            // comparison instead of crashing the test.
            return asset ? asset->kuid : KUID::Null();
        };
        EXPECT_EQ(kuidAt(0), KUID(200, 2, 0));
        EXPECT_EQ(kuidAt(1), KUID(200, 1, 0));
        GSReleaseReference(async->instance);
        search.PollAsyncSearches();
        context.router->Update(0.0f);
    }
    GSFeaturedAssets::Set({});
    GSOAsset::ReleaseContextAssets(&context);
}

TEST(CompareTextCaseless, LettersIgnoreCaseAndComeFirst)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    };
    // A null text sorts before any other and equals another null. Letters compare without case and
    // come before digits, blanks and signs, so "z" precedes "0", the reverse of their byte order.
    // A prefix comes before the longer text.
    const Case cases[] = {
        {"abc", "ABC", 0},  {"a", "_a", -1},   {"z", "0", -1},        {"Z", " ", -1}, {"ab", "abc", -1},
        {nullptr, "a", -1}, {"a", nullptr, 1}, {nullptr, nullptr, 0}, {"b", "A", 1},  {"\x01", "~", 1},
    };
    for (const Case& c : cases) {
        const int r = GSOHolvarAssetSearch::CompareTextCaseless(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is tested and not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
    }
}

} // namespace
