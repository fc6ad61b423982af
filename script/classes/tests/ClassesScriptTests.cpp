#include "ClassesTestSupport.h"

#include "asset/GSOAsset.h"
#include "image/GSOImage.h"
#include "kuids/GSOKUID.h"
#include "kuids/GSOKUIDList.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "stringtable/GSOStringTable.h"

#include "assetapi/KOBAssetInfo.h"
#include "context/HolvarScriptContext.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "values/GSObject.h"

#include <cstdlib>
#include <sstream>
#include <thread>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> lines;
    return lines;
}

void RegisterProbeNatives()
{
    static bool once = [] {
        GSMachine& m = GSMachine::Get();
        m.AddNative(new GSCNativeFunction("Probe", "$void@Probe::Print(string)", [](GSContext*, GSStack* stack) {
            const char* text = GSNativeArgText(stack, 1);
            ProbeLog().push_back(text ? text : "<null>");
        }));
        m.AddNative(new GSCNativeFunction("Probe", "$Asset@Probe::GetAsset(int,int)", [](GSContext* c, GSStack* stack) {
            stack->PushValue(GSOAsset::ScriptAsset(c, KUID(GSNativeArgInt(stack, 1), GSNativeArgInt(stack, 2), 0)));
        }));
        m.AddNative(
            new GSCNativeFunction("Probe", "$KUID@Probe::MakeKUID(int,int,int)", [](GSContext* c, GSStack* stack) {
                const KUID kuid(GSNativeArgInt(stack, 1), GSNativeArgInt(stack, 2), GSNativeArgInt(stack, 3));
                stack->PushValue(GSOKUID::NewReference(c, kuid));
            }));
        m.AddNative(new GSCNativeFunction("Probe", "$Image@Probe::NewImage()", [](GSContext* c, GSStack* stack) {
            auto* image = new GSOImage(c);
            if (!image->instance) {
                delete image;
                return;
            }
            stack->PushValue(image->instance);
        }));
        return true;
    }();
    (void)once;
}

const char* const kProbeAsset = R"(username "Probe asset"
kind "scenery"
holvar-build 3.5
info-url "https://example.org/probe"
description "A probe of the script classes"
kuid-table
{
  dep <kuid:100:2>
}
optional-kuid-table
{
  extra <kuid:100:3>
}
string-table
{
  plain "Plain text"
  two-params "$0 and $1"
  dollars "$$1 costs $"
}
rule-data
{
  rule1
  {
    x "ten"
  }
}
)";

class ClassesScriptTest : public ScriptsFixture
{
protected:
    void SetUp() override
    {
        ScriptsFixture::SetUp();
        RegisterProbeNatives();
        ProbeLog().clear();
        GSSetLogCallback([](const char* text) { ProbeLog().push_back(std::string("log: ") + text); });
    }
    void TearDown() override
    {
        GSSetLogCallback(nullptr);
        AssetRelationTable::Dependencies().Clear();
        ScriptsFixture::TearDown();
    }

    // The installed sources and the probe, compiled and started.
    bool Start()
    {
        CopySources(kInstalledScripts);
        CopySources(kFixtures + "/probe");
        const bool started = CoreScriptLibraryCheck() && InitScriptClasses();
        if (!started)
            for (const std::string& line : ProbeLog())
                ADD_FAILURE() << line;
        return started;
    }

    void AddProbeAssets()
    {
        AddAsset(KUID(100, 1, 0), kProbeAsset, "Probe asset", 3.5f);
        AddAsset(KUID(100, 2, 0), "username \"Dependency\"\nkind \"scenery\"\n", "Dependency", 3.49f);
        AssetRelationTable::Dependencies().SetRelations(KUID(100, 1, 0), KUIDSet{KUID(100, 2, 0)});
    }
};

TEST_F(ClassesScriptTest, AProbeScriptDrivesTheClassesAndItsLogMatchesTheGoldenFile)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddProbeAssets();
    ASSERT_TRUE(Start());
    ProbeLog().clear();
    GSLibrary* library = GSMachine::Get().GetLibraryByName("classesprobe.gsl");
    ASSERT_NE(library, nullptr);
    GSClass* cls = library->FindClass("ClassesProbe");
    ASSERT_NE(cls, nullptr);

    const char* const methods[] = {
        "SoupTags",
        "SoupChildren",
        "SoupKUIDs",
        "SetOnLockedSoup",
        "RemoveOnLockedSoup",
        "LockedSubSoup",
        "KUIDLockedSoup",
        "SoupHoldingItself",
        "EmptyTagName",
        "KUIDs",
        "KUIDLists",
        "KUIDListIndexNegative",
        "KUIDListIndexPastEnd",
        "DependencyList",
        "LockedListAdd",
        "Assets",
        "AssetTableMissing",
        "AssetTableEmptyName",
        "ConfigSoupIsLocked",
        "StringTables",
        "StringTableParamRange",
        "StringTableParamNegative",
        "HTMLBuffers",
        "Images",
        "ImageTooLarge",
    };
    {
        HolvarScriptContext context;
        auto* object = new GSObject();
        ASSERT_TRUE(object->SetScriptClass(cls, &context));
        for (const char* method : methods) {
            ProbeLog().push_back(std::string("== ") + method);
            const std::string signature = std::string("$void@ClassesProbe::") + method + "()";
            GSCallScriptFunction(cls, object->Header(), &context, signature.c_str());
        }
        delete object;
        GSOAsset::ReleaseContextAssets(&context);
        GSOKUID::ReleaseContextKUIDs(&context);
    }

    std::string log;
    for (const std::string& line : ProbeLog())
        log += line + "\n";
    const std::string golden = kFixtures + "/probe/classesprobe.log";
    if (std::getenv("VOSK_WRITE_GOLDEN"))
        WriteFile(golden, log);
    EXPECT_EQ(log, ReadFile(golden));
}

TEST_F(ClassesScriptTest, AllGameClassesAreFoundAndMessagesCarrySoups)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    for (const char* name : {"Vehicle", "Locomotive", "Train", "Trigger", "TrackMark", "JunctionBaseGameObject",
                             "AsyncHolvarAssetSearchObject", "ConstructorsBase", "Bogey", "GameplayMenu", "MapObject", "MeshObject",
                             "Industry"})
        EXPECT_NE(GSScriptClasses::Find(name), nullptr) << name;
    EXPECT_EQ(engineLog.Count("InitScriptClasses> Unable to link system classes."), 0u);
    EXPECT_NE(GSGameObjectClass(), nullptr);
    EXPECT_NE(GSOrientationClass(), nullptr);
    EXPECT_NE(GSWorldCoordinateClass(), nullptr);

    // A payload becomes a locked Soup, and a Soup parameter is read back.
    HolvarScriptContext context;
    TagContainer payload = TagContainer::MakeNew();
    payload.SetInt(Zel::PString("n"), 7);
    const uint64_t wrapped = GSOSoup::MakeScriptSoup(&context, payload, true);
    ASSERT_NE(wrapped, 0u);
    auto* soup = dynamic_cast<GSOSoup*>(GSOwnerOf(wrapped));
    ASSERT_NE(soup, nullptr);
    EXPECT_TRUE(soup->IsLocked());
    TagContainer read;
    ASSERT_TRUE(GSContext::GetPayloadReader()(wrapped, read));
    EXPECT_EQ(read.GetChunk(), payload.GetChunk());
    GSReleaseReference(wrapped);

    // A Soup made and never written reads as an empty container, not as none,
    // and it is the script's: what its reader writes, the script sees.
    const uint64_t fresh = GSOSoup::MakeScriptSoup(&context, TagContainer(), false);
    ASSERT_NE(fresh, 0u);
    TagContainer empty;
    ASSERT_TRUE(GSContext::GetPayloadReader()(fresh, empty));
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty.GetTagCount(), 0u);
    empty.SetInt(Zel::PString("n"), 3);
    auto* freshSoup = dynamic_cast<GSOSoup*>(GSOwnerOf(fresh));
    ASSERT_NE(freshSoup, nullptr);
    EXPECT_EQ(freshSoup->soup.GetInt(Zel::PString("n"), 0), 3);
    GSReleaseReference(fresh);
}

TEST_F(ClassesScriptTest, OneAssetObjectPerContextAndKUIDAndRedirectionsAreRememberedUntilRelease)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddProbeAssets();
    ASSERT_TRUE(Start());
    HolvarScriptContext first;
    HolvarScriptContext second;
    GSOAsset* a = GSOAsset::GetOrCreate(&first, KUID(100, 1, 0));
    GSOAsset* b = GSOAsset::GetOrCreate(&first, KUID(100, 1, 0));
    GSOAsset* c = GSOAsset::GetOrCreate(&second, KUID(100, 1, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(GSOAsset::GetOrCreate(&first, KUID::Null()), nullptr);
    EXPECT_EQ(GSOAsset::CountCached(&first), 1u);

    // A script keeps its reference across the release; the object goes.
    const uint64_t kept = a->instance;
    GSReleaseReference(b->instance);
    GSOAsset::ReleaseContextAssets(&first);
    EXPECT_EQ(GSOAsset::CountCached(&first), 0u);
    EXPECT_EQ(GSOwnerOf(kept), nullptr);
    GSReleaseReference(kept);
    GSReleaseReference(c->instance);
    GSOAsset::ReleaseContextAssets(&second);
}

TEST_F(ClassesScriptTest, TheContextHandsOutAssetObjectsForSnapshotsAndSpecs)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    AddProbeAssets();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    // A snapshot is handed over whole: the object reads no information of its own.
    KOBAssetInfo snapshot;
    ASSERT_TRUE(KOBGetAssetInfo(KUID(100, 2, 0), snapshot, kKOBInfoName));
    const uint64_t fromInfo = context.GetScriptAssetFromInfo(snapshot);
    ASSERT_NE(fromInfo, 0u);
    GSOAsset* dependency = GSOAsset::GetOrCreate(&context, KUID(100, 2, 0));
    ASSERT_NE(dependency, nullptr);
    EXPECT_EQ(dependency->instance, fromInfo);
    EXPECT_EQ(dependency->infoFlags, -1);
    EXPECT_EQ(std::string(dependency->info.name.View()), "Dependency");
    EXPECT_EQ(context.GetScriptAssetFromInfo(KOBAssetInfo()), 0u);

    // A spec's object is the one of its KUID, and it holds the spec.
    bool failed = false;
    SpecReference spec = manager->GetSpec(KUID(100, 1, 0), nullptr, true, &failed);
    ASSERT_TRUE(spec);
    const uint64_t fromSpec = context.GetScriptAssetFromSpec(spec);
    ASSERT_NE(fromSpec, 0u);
    GSOAsset* probe = GSOAsset::GetOrCreate(&context, KUID(100, 1, 0));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->instance, fromSpec);
    EXPECT_TRUE(probe->GetSpec());
    EXPECT_EQ(context.GetScriptAssetFromSpec(SpecReference()), 0u);
    EXPECT_EQ(GSOAsset::CountCached(&context), 2u);

    for (const uint64_t held : {fromInfo, dependency->instance, fromSpec, probe->instance})
        GSReleaseReference(held);
    GSOAsset::ReleaseContextAssets(&context);
}

TEST_F(ClassesScriptTest, KUIDObjectsLiveAsLongAsTheirReferencesAndReadAsNullAfterARelease)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    ASSERT_TRUE(Start());
    HolvarScriptContext context;
    GSOKUID* one = GSOKUID::GetOrCreate(&context, KUID(1234, 5, 3));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(GSOKUID::GetOrCreate(&context, KUID(1234, 5, 3)), one);
    EXPECT_EQ(GSOKUID::CountCached(&context), 1u);
    GSReleaseReference(one->instance);
    GSReleaseReference(one->instance); // the last one: the object leaves the cache
    EXPECT_EQ(GSOKUID::CountCached(&context), 0u);

    GSOKUID* kept = GSOKUID::GetOrCreate(&context, KUID(7, 8, 9));
    const uint64_t reference = kept->instance;
    GSOKUID::ReleaseContextKUIDs(&context);
    EXPECT_EQ(GSOKUID::CountCached(&context), 0u);
    EXPECT_EQ(GSOwnerOf(reference), nullptr);
    GSReleaseReference(reference);

    struct Case
    {
        KUID in;
        KUID base;
    };
    const Case cases[] = {
        {KUID(1234, 5, 3), KUID(1234, 5, 0)},
        {KUID(-7, 5, 3), KUID(-7, 5, 127)},
        {KUID(40000000, 5, 3), KUID::Null()},
        {KUID(33554431, 1, 2), KUID(33554431, 1, 0)},
        {KUID(-33554432, 1, 2), KUID(-33554432, 1, 127)},
        {KUID(-33554433, 1, 2), KUID::Null()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSOKUID::BaseOf(c.in), c.base) << c.in.ToString().TextOrEmpty();
}

TEST_F(ClassesScriptTest, AMissingLibraryFailsTheRegistrationOnceWithOneLine)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    CopySources(kInstalledScripts);
    // Two libraries no other source includes: every map object names its
    // driver, whose drive-to orders name vehicles, so those stay.
    fs::remove(fs::path(Scripts()) / "locomotive.gs");
    fs::remove(fs::path(Scripts()) / "crossing.gs");
    ASSERT_TRUE(CoreScriptLibraryCheck());
    ASSERT_TRUE(InitBaseScriptClasses());
    // Two threads at once: one run, one result for both.
    bool results[2] = {true, true};
    std::thread a([&] { results[0] = InitScriptClasses(); });
    std::thread b([&] { results[1] = InitScriptClasses(); });
    a.join();
    b.join();
    EXPECT_FALSE(results[0]);
    EXPECT_FALSE(results[1]);
    EXPECT_EQ(engineLog.Count("InitScriptClasses> Unable to link system classes."), 1u);
    // The loaders after the missing ones still ran.
    EXPECT_NE(GSScriptClasses::Find("GameplayMenu"), nullptr);
    EXPECT_NE(GSScriptClasses::Find("Train"), nullptr);
    EXPECT_NE(GSScriptClasses::Find("Vehicle"), nullptr);
    EXPECT_EQ(GSScriptClasses::Find("Locomotive"), nullptr);
    EXPECT_EQ(GSScriptClasses::Find("Crossing"), nullptr);
    EXPECT_NE(GSScriptClasses::Find("Bogey"), nullptr);
    const uint32_t natives = GSMachine::Get().NativeCount();
    EXPECT_FALSE(InitScriptClasses());
    EXPECT_EQ(GSMachine::Get().NativeCount(), natives);
    EXPECT_EQ(engineLog.Count("InitScriptClasses> Unable to link system classes."), 1u);
}

TEST_F(ClassesScriptTest, StringTableSubstitution)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    Zel::PString params[GSOStringTable::kParamCount];
    for (int i = 0; i < GSOStringTable::kParamCount; ++i)
        params[i] = Zel::PString("");
    params[0] = Zel::PString("zero");
    params[1] = Zel::PString("$0");
    const Case cases[] = {
        {"$0 and $1", "zero and $0"},
        {"$$1", "$1"},
        {"ends in $", "ends in $"},
        {"$x$", "$x$"},
        {"$$$0", "$zero"},
        {"$2", ""},
        {"", ""},
        {"$$", "$"},
        {"a$0b$0c", "azerobzeroc"},
        {"$", "$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSOStringTable::Substitute(c.text, params), c.expected) << c.text;
}

} // namespace
