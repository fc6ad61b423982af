#include "AppWorldScripts.h"

#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "manager/KOBSpecLookup.h"
#include "products/GSOProductFilter.h"
#include "soup/GSOSoup.h"
#include "startup/GSScriptClasses.h"
#include "state/W2WorldState.h"
#include "stringtable/GSOStringTable.h"
#include "values/GSScriptInstance.h"
#include "world/GSOConstructors.h"
#include "WorldScriptProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace appworldscriptsconstructors {

// The installed Constructors class over the least of what it includes.
const std::vector<vosktest::ScriptLibraries::Source> kSources = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"kuid.gs", "include \"gs.gs\"\nclass KUID isclass GSObject {};\n"},
    {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
    {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
    {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
    {"kuidlist.gs", "include \"gs.gs\"\nclass KUIDList isclass GSObject {};\n"},
    {"image.gs", "include \"gs.gs\"\nclass Image isclass GSObject {};\n"},
    {"ctorprobe.gs", R"(
include "constructors.gs"
game class CtorProbe isclass GameObject {
  public ProductFilter Filter() { return Constructors.NewProductFilter(); }
  public bool TwoFilters() { return Constructors.NewProductFilter() != Constructors.NewProductFilter(); }
  public bool FilterUnlocked() { ProductFilter f = Constructors.NewProductFilter(); return f and !f.IsLocked(); }
  public StringTable Strings() { return Constructors.GetHolvarStrings(); }
  public Asset Core() { return Constructors.GetHolvarAsset(); }
  public bool SameCore() { Asset a = Constructors.GetHolvarAsset(); return a and a == Constructors.GetHolvarAsset(); }
  public bool NoPathDisplay() { return Constructors.NewTrackPathDisplay() == null; }
  public bool SoupThroughConstructors() { return Constructors.NewSoup() != null; }
  public bool NoImage() { return Constructors.NewImage() == null; }
};
)"},
};

// The core strings asset as a fixture: one text in its string table.
void InstallCoreStrings()
{
    // The program's database of the wiring suites.
    vehicletest::EnsureVehicleAssets();
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-corestrings");
        const std::filesystem::path folder = std::filesystem::path(copy.Path()) / "corestrings";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "config.txt")
            << "kuid " << GSOConstructors::kCoreStringsAsset.ToStringWithPrefix("").Text() << "\n"
            << "kind \"drivercharacter\"\nusername \"Core strings\"\nholvar-build 3.5\n"
            << "string-table\n{\n  greeting \"Hello from the core\"\n}\n";
        const bool ok = vosktest::InstallFixtureFolder(folder.string()) == GSOConstructors::kCoreStringsAsset;
        KOBInvalidateSpecResolution();
        return ok;
    }();
    ASSERT_TRUE(installed);
}

class AppWorldScriptsConstructors : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GameBrowser::RegisterNatives();
        GameBrowserInterface::RegisterNatives();
        GSScriptClasses::RegisterGameNatives();
        GSOProductFilter::RegisterNatives();
        GSOConstructors::RegisterNatives();
        GSOAsset::InstallMakers();
        GSOSoup::InstallMakers();
        s_scripts = new vosktest::ScriptLibraries(
            "wiring-constructors", kSources, {"menu.gs", "browser.gs", "productfilter.gs", "constructors.gs"},
            {"gs", "kuid", "asset", "soup", "stringtable", "kuidlist", "image", "menu", "browser", "productfilter",
             "constructors", "ctorprobe"});
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        GSOSoup::LoadScriptClasses();
        ASSERT_TRUE(GSOProductFilter::LoadScriptClasses());
        ASSERT_TRUE(GSOStringTable::LoadScriptClasses());
        ASSERT_TRUE(GSOConstructors::LoadScriptClasses());
        m_probe.cls = vosktest::ScriptLibraries::Find("ctorprobe.gsl", "CtorProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // What a probe call answered, held (its count released when it goes).
    struct Answer
    {
        uint64_t reference = 0;
        ~Answer()
        {
            if (reference)
                GSRuntime::GSReleaseReference(reference);
        }
        GSRuntime::GSObjectReference* Owner() const { return reference ? GSRuntime::GSOwnerOf(reference) : nullptr; }
        int64_t Count() const { return reference ? GSRuntime::GSHeaderOf(reference)->referenceCount : 0; }
    };
    void Call(const char* signature, Answer& answer) { EXPECT_TRUE(m_probe.Run(signature, &answer.reference)) << signature; }
    bool Bool(const char* signature)
    {
        bool result = false;
        EXPECT_TRUE(m_probe.Run(signature, &result)) << signature;
        return result;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppWorldScriptsConstructors::s_scripts = nullptr;

// A world's scripts make empty product filters of their own through
// Constructors (one new filter a call, in the world's context, the script's
// only count); Constructors is also a ConstructorsBase, and its image and
// path display are null.
TEST_F(AppWorldScriptsConstructors, ScriptsMakeProductFiltersAndTheBaseObjects)
{
    bool isFilter = false, empty = false, inContext = false, two = false, unlocked = false;
    bool soup = false, noImage = false, noPath = false;
    int64_t count = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ConstructorsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            Answer made;
            Call("$ProductFilter@CtorProbe::Filter()", made);
            count = made.Count();
            auto* filter = dynamic_cast<GSOProductFilter*>(made.Owner());
            isFilter = filter != nullptr;
            empty = filter && filter->Products().empty() && filter->Categories().empty();
            inContext = filter && filter->context == GSOWorldScriptMembers::GetScriptContext(world);
            two = Bool("$bool@CtorProbe::TwoFilters()");
            unlocked = Bool("$bool@CtorProbe::FilterUnlocked()");
            soup = Bool("$bool@CtorProbe::SoupThroughConstructors()");
            noImage = Bool("$bool@CtorProbe::NoImage()");
            noPath = Bool("$bool@CtorProbe::NoPathDisplay()");
            m_probe.Stop();
        }));
    }
    EXPECT_TRUE(isFilter);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(empty);
    EXPECT_TRUE(inContext);
    EXPECT_TRUE(two);
    EXPECT_TRUE(unlocked);
    EXPECT_TRUE(soup);
    EXPECT_TRUE(noImage);
    EXPECT_TRUE(noPath);
}

// Without the core strings asset its table and asset are null; once it is
// installed, the table holds its texts and the asset is one object, loaded
// once for the process.
TEST_F(AppWorldScriptsConstructors, TheCoreStringsAssetIsLoadedOnceAndGivesItsTable)
{
    GSOConstructors::ReleaseCoreStringsAsset();
    bool missingTable = false, missingAsset = false;
    std::string greeting;
    KUID assetKUID = KUID::Null();
    bool same = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CoreStringsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            if (!m_probe.Start(world))
                return ADD_FAILURE() << "no probe";
            {
                Answer table, asset;
                Call("$StringTable@CtorProbe::Strings()", table);
                Call("$Asset@CtorProbe::Core()", asset);
                missingTable = table.reference == 0;
                missingAsset = asset.reference == 0;
            }
            InstallCoreStrings();
            Answer table, asset;
            Call("$StringTable@CtorProbe::Strings()", table);
            Call("$Asset@CtorProbe::Core()", asset);
            if (auto* strings = dynamic_cast<GSOStringTable*>(table.Owner()))
                greeting = strings->Lookup("greeting");
            if (auto* core = dynamic_cast<GSOAsset*>(asset.Owner()))
                assetKUID = core->GetKUID();
            same = Bool("$bool@CtorProbe::SameCore()");
            m_probe.Stop();
        }));
    }
    const SpecReference held = GSOConstructors::GetCoreStringsAsset();
    EXPECT_TRUE(missingTable);
    EXPECT_TRUE(missingAsset);
    EXPECT_EQ(greeting, "Hello from the core");
    EXPECT_EQ(assetKUID, GSOConstructors::kCoreStringsAsset);
    EXPECT_TRUE(same);
    ASSERT_TRUE(held);
    // The process keeps its use until shutdown lets it go.
    EXPECT_EQ(GSOConstructors::GetCoreStringsAsset().Get(), held.Get());
    GSOConstructors::ReleaseCoreStringsAsset();
}

} // namespace appworldscriptsconstructors
