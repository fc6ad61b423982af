#include "ClassesTestSupport.h"

#include "library/GSOLibrary.h"
#include "objects/HolvarScriptLibrary.h"
#include "startup/GSScriptClasses.h"

#include "assetapi/KOBAssetData.h"
#include "context/HolvarScriptContext.h"
#include "library/GSClass.h"
#include "library/GSLibrary.h"
#include "library/GSMachine.h"
#include "natives/GSNativeFunction.h"
#include "stack/GSStack.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstring>

using namespace classestest;
using namespace GSRuntime;

namespace {

const std::string kFixtures = VOSK_CLASSES_FIXTURES;
const std::string kInstalledScripts = std::string(VOSK_RESOURCES_DIR) + "/scripts";

std::vector<std::string>& Notes()
{
    static std::vector<std::string> notes;
    return notes;
}

// A library whose script class is the probe's, whatever its spec names.
class ProbeLibrary : public GSOLibrary
{
public:
    ProbeLibrary(HolvarScriptContext* context, const SpecReference& spec, GSClass* cls)
        : GSOLibrary(context, spec), m_class(cls)
    {
    }
    GSClass* GetScriptClass() override { return m_class; }

private:
    GSClass* m_class;
};

class LibraryTest : public ScriptsFixture
{
protected:
    GSClass* Start()
    {
        static bool once = [] {
            GSMachine::Get().AddNative(new GSCNativeFunction("LibraryProbe", "$void@LibraryProbe::Note(string)",
                                                             [](GSContext*, GSStack* stack) {
                                                                 const char* text = GSNativeArgText(stack, 1);
                                                                 Notes().push_back(text ? text : "<null>");
                                                             }));
            return true;
        }();
        (void)once;
        CopySources(kInstalledScripts);
        CopySources(kFixtures + "/probe");
        if (!CoreScriptLibraryCheck() || !InitScriptClasses())
            return nullptr;
        GSLibrary* library = GSMachine::Get().GetLibraryByName("libraryprobe.gsl");
        return library ? library->FindClass("ProbeLibrary") : nullptr;
    }
};

TEST_F(LibraryTest, InitRunsOnceAndPropertiesRoundTripThroughTheSavedRecord)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    GSClass* cls = Start();
    ASSERT_NE(cls, nullptr);
    Notes().clear();
    HolvarScriptContext context;
    SpecReference spec = manager->CreateSpec(KUID(500, 1, 0), nullptr, TagContainer::MakeNew());
    ASSERT_TRUE(spec);

    auto* first = new ProbeLibrary(&context, spec, cls);
    first->CallScriptInit();
    first->CallScriptInit();
    EXPECT_FALSE(first->HasFailed());
    EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"});

    CXStreamDynamicBuffer saved;
    first->Save(saved);
    ASSERT_GT(saved.GetSize(), 8u);
    uint32_t zero = 1;
    std::memcpy(&zero, saved.GetData(), 4);
    EXPECT_EQ(zero, 0u);

    // A new library of the same asset reads the record before and after Init.
    Notes().clear();
    saved.Seek(0, 0);
    auto* second = new ProbeLibrary(&context, spec, cls);
    second->Load(saved);
    EXPECT_TRUE(second->storedProperties.IsAssigned());
    second->CallScriptInit();
    EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "set red"}));
    TagContainer properties;
    ASSERT_TRUE(second->GetProperties(properties));
    EXPECT_STREQ(properties.GetString(Zel::PString("colour")).TextOrEmpty(), "red");

    Notes().clear();
    saved.Seek(0, 0);
    second->Load(saved); // after Init: applied at once
    EXPECT_EQ(Notes(), std::vector<std::string>{"set red"});

    // A library without a script class fails, saves nothing and ignores records.
    auto* failed = new ProbeLibrary(&context, spec, nullptr);
    failed->CallScriptInit();
    EXPECT_TRUE(failed->HasFailed());
    CXStreamDynamicBuffer none;
    failed->Save(none);
    EXPECT_EQ(none.GetSize(), 0u);
    saved.Seek(0, 0);
    failed->Load(saved);
    EXPECT_FALSE(failed->storedProperties.IsAssigned());

    delete failed;
    delete second;
    delete first;
}

// Library assets over the probe's class; configuration lines are added.
std::string LibraryConfig(const std::string& name, const std::string& extra = "")
{
    return "username \"" + name + "\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"ProbeLibrary\"\n" + extra;
}

TEST_F(LibraryTest, TheContextKeepsOneLibraryPerAssetAndRemembersKUIDsWithoutOne)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID first(500, 2, 0), asker(500, 3, 0), scenery(500, 4, 0), replaced(500, 5, 0), replacement(500, 5, 1),
        broken(500, 6, 0), locked(500, 7, 0), global(500, 8, 0);
    AddAsset(first, LibraryConfig("First"), "First");
    AddAsset(asker, LibraryConfig("Asker", "other-library <kuid:500:2>\n"), "Asker");
    AddAsset(scenery, "username \"Shed\"\nkind \"scenery\"\n", "Shed");
    AddAsset(replaced, LibraryConfig("Old"), "Old");
    AddAsset(replacement, LibraryConfig("New"), "New");
    KOBRecordObsoletion(replaced, replacement);
    AddAsset(broken, "username \"Broken\"\nkind \"library\"\nscript \"/libraryprobe\"\nclass \"NoSuchClass\"\n",
             "Broken");
    AddAsset(locked, LibraryConfig("Locked"), "Locked");
    AddAsset(global, LibraryConfig("Global", "always-load-in-global-context 1\n"), "Global");
    ASSERT_NE(Start(), nullptr);
    Notes().clear();
    engineLog.Take();

    {
        HolvarScriptContext context;
        // A library's Init asks for another: that one is made and initialised
        // before the asking Init goes on.
        HolvarScriptLibrary* asking = context.GetScriptLibrary(asker);
        ASSERT_NE(asking, nullptr);
        EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "init 1", "found First"}));
        HolvarScriptLibrary* made = context.GetScriptLibrary(first);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetAssetKUID(), first);
        EXPECT_EQ(context.GetScriptLibrary(asker), asking);
        EXPECT_EQ(context.GetLibraries().size(), 2u);
        EXPECT_EQ(Notes().size(), 3u) << "no Init runs twice";

        // An obsolete KUID gives the library of its installed replacement.
        HolvarScriptLibrary* newest = context.GetScriptLibrary(replaced);
        ASSERT_NE(newest, nullptr);
        EXPECT_EQ(newest->GetAssetKUID(), replacement);
        EXPECT_EQ(context.GetScriptLibrary(replacement), newest);

        // Not a library: refused, and remembered until the next unload.
        EXPECT_EQ(context.GetScriptLibrary(scenery), nullptr);
        EXPECT_TRUE(context.GetFailedLibraries().Contains(scenery));
        EXPECT_EQ(context.GetScriptLibrary(scenery), nullptr);

        // A script that fails leaves no library behind.
        const size_t before = context.GetLibraries().size();
        EXPECT_EQ(context.GetScriptLibrary(broken), nullptr);
        EXPECT_EQ(context.GetLibraries().size(), before);
        EXPECT_EQ(engineLog.Count("HolvarScriptContext::GetScriptLibrary> script failure on Library <kuid:500:6>"), 1u);

        // While a saved session restores the list nothing new is made.
        context.libraryListLock = 1;
        EXPECT_EQ(context.GetScriptLibrary(locked), nullptr);
        EXPECT_EQ(engineLog.Count("HolvarScriptContext::GetScriptLibrary> attempted while list is locked"), 1u);
        EXPECT_NE(context.GetScriptLibrary(first), nullptr) << "existing libraries are still found";
        context.libraryListLock = 0;
        EXPECT_NE(context.GetScriptLibrary(locked), nullptr);

        HolvarScriptLibrary* kept = context.GetScriptLibrary(global);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(kept->LoadsInGlobalContext());
        EXPECT_FALSE(made->LoadsInGlobalContext());

        // Unloading forgets the failures and keeps only the global libraries.
        context.UnloadLibraries(false);
        EXPECT_TRUE(context.GetFailedLibraries().IsEmpty());
        ASSERT_EQ(context.GetLibraries().size(), 1u);
        EXPECT_EQ(context.GetLibraries()[0], kept);
        Notes().clear();
        HolvarScriptLibrary* again = context.GetScriptLibrary(first);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"}) << "a new object after the unload";
        context.UnloadLibraries(true);
        EXPECT_TRUE(context.GetLibraries().empty());
    }
}

// A world whose global libraries live in another context.
class WorldWithGlobalContext : public HolvarScriptContext
{
public:
    explicit WorldWithGlobalContext(HolvarScriptContext* global) : m_global(global) {}
    std::vector<KUID> created;

protected:
    void OnLibraryCreated(HolvarScriptLibrary* library) override { created.push_back(library->GetAssetKUID()); }
    HolvarScriptContext* GetGlobalContext() override { return m_global; }

private:
    HolvarScriptContext* m_global;
};

TEST_F(LibraryTest, GlobalLibrariesAreMadeInTheGlobalContext)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID local(500, 10, 0), global(500, 11, 0);
    AddAsset(local, LibraryConfig("Local"), "Local");
    AddAsset(global, LibraryConfig("Global", "always-load-in-global-context 1\n"), "Global");
    ASSERT_NE(Start(), nullptr);

    HolvarScriptContext globalContext;
    WorldWithGlobalContext world(&globalContext);
    HolvarScriptLibrary* kept = world.GetScriptLibrary(global);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(world.GetLibraries().empty());
    ASSERT_EQ(globalContext.GetLibraries().size(), 1u);
    EXPECT_EQ(globalContext.GetLibraries()[0], kept);
    EXPECT_EQ(world.GetScriptLibrary(global), kept);

    HolvarScriptLibrary* own = world.GetScriptLibrary(local);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(world.GetLibraries().size(), 1u);
    EXPECT_EQ(world.created, std::vector<KUID>{local}) << "told of the libraries made in it only";
}

TEST_F(LibraryTest, DeferredPropertiesReachTheScriptWhenTheContextFlushesThem)
{
    CLASSES_NEEDS_FRESH_PROCESS();
    const KUID kuid(500, 9, 0);
    AddAsset(kuid, LibraryConfig("Saved"), "Saved");
    ASSERT_NE(Start(), nullptr);

    HolvarScriptContext context;
    HolvarScriptLibrary* library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    CXStreamDynamicBuffer saved;
    library->Save(saved);
    ASSERT_GT(saved.GetSize(), 8u);

    // The saved-session loader: the list is restored while properties wait.
    context.UnloadLibraries(true);
    Notes().clear();
    context.deferLibraryProperties = true;
    library = context.GetScriptLibrary(kuid);
    ASSERT_NE(library, nullptr);
    saved.Seek(0, 0);
    library->Load(saved);
    EXPECT_EQ(Notes(), std::vector<std::string>{"init 1"});
    context.FlushDeferredLibraryProperties();
    EXPECT_FALSE(context.deferLibraryProperties);
    EXPECT_EQ(Notes(), (std::vector<std::string>{"init 1", "set red"}));
    context.FlushDeferredLibraryProperties();
    EXPECT_EQ(Notes().size(), 2u) << "a second flush hands nothing on";
}

} // namespace
