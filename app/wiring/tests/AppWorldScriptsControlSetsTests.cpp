// Control sets in a world's scripts: a script library whose asset names a
// control set under "controlset" hears its keys as ("ControlSet", event)
// messages through the world's Interface object, in the input contexts its
// bindings name and no others, until the library goes. And the world's
// units mode as its driving module shows it.

#include "AppControlSets.h"
#include "AppGameplayMenus.h"
#include "AppInterfaceParts.h"
#include "AppWorldScripts.h"
#include "DriveCabScript.h"

#include "DriverFakes.h"
#include "LogCapture.h"
#include "PostedJobSupport.h"
#include "ScriptCompileSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "element/UIWindowSystem.h"
#include "memory/CXSafePointer.h"
#include "window/HTMLWindow.h"
#include "context/HolvarScriptContext.h"
#include "driver/DriverLoadJob.h"
#include "driver/HolvarDriverInterface.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "index/AssetIndex.h"
#include "interface/GSOInterface.h"
#include "library/GSClass.h"
#include "library/GSOLibrary.h"
#include "manager/KOBSpecLookup.h"
#include "maintenance/KOBRepairDatabase.h"
#include "assetapi/KOBAssetInfo.h"
#include "folders/KOBDatabaseFolders.h"
#include "manager/SpecsManager.h"
#include "objects/ScriptableObject.h"
#include "specs/ControlSetAssetSpec.h"
#include "startup/GSScriptClasses.h"
#include "state/W2WorldState.h"
#include "values/GSScriptInstance.h"
#include "values/GSString.h"
#include "world/GSOWorldObjectMember.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace appworldscriptscontrolsets {

constexpr KUID kControlSet{570470, 100401, 0};
constexpr KUID kLibrary{570470, 100402, 0};
constexpr KUID kObjectMissingSet{570470, 100403, 0}; // a spec of no asset
constexpr KUID kLibraryBrokenSet{570470, 100404, 0};
constexpr KUID kLibraryNoSet{570470, 100405, 0};
constexpr KUID kNotAControlSet{570470, 100406, 0};
constexpr KUID kLibraryWrongKind{570470, 100407, 0};
constexpr KUID kInterior{570470, 100408, 0};
constexpr KUID kInteriorNoScript{570470, 100409, 0};
constexpr KUID kMissing{570470, 100499, 0};

constexpr uint32_t kMenu = 0x1, kPlanner = 0x2, kDriver = 0x200, kCab = 0x400;

const std::vector<vosktest::ScriptLibraries::Source> kSources = {
    {"gs.gs", R"(
class GSObject {};
game class GameObject isclass GSObject {
  public native void Sleep(float seconds);
  public native int GetId();
  public native void SendMessage(GameObject dst, string major, string minor);
  public native void PostMessage(GameObject dst, string major, string minor, float delay);
  public native void AddHandler(GameObject target, string major, string minor, string function);
};
class Message { public string major, minor; public GameObject src, dst; public object soup; };
)"},
    {"asset.gs", "include \"gs.gs\"\nclass Asset isclass GSObject {};\n"},
    {"propertyobject.gs", "include \"gs.gs\"\ngame class PropertyObject isclass GameObject {};\n"},
    {"holvargameobject.gs", R"(
include "propertyobject.gs"
include "asset.gs"
game class HolvarGameObject isclass PropertyObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }
};
)"},
    {"ctlprobe.gs", R"(
include "holvargameobject.gs"
game class ControlSetProbe isclass HolvarGameObject {
  string m_heard;
  public void Init(Asset asset) {
    inherited(asset);
    m_heard = "";
    AddHandler(me, "ControlSet", "", "OnKey");
  }
  void OnKey(Message msg) {
    if (msg.src == me and msg.dst == me)
      m_heard = m_heard + msg.minor + ";";
    else
      m_heard = m_heard + "stranger;";
  }
  public string Heard(void) { return m_heard; }
};
)"},
};

void InstallAssets()
{
    vehicletest::EnsureVehicleAssets();
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-controlsets");
        const std::string library = "kind \"library\"\nscript \"/ctlprobe\"\nclass \"ControlSetProbe\"\n";
        const std::string controls = "kind \"controlset\"\ncontrols\n{\n"
                                     "  horn\n  {\n    context \"driver\"\n    event \"horn\"\n"
                                     "    default-keys \"h\"\n    trigger-on-up 1\n  }\n"
                                     "  plan\n  {\n    context \"planner;menu\"\n    event \"plan\"\n"
                                     "    default-keys \"ctrl p\"\n    trigger-on-held 0\n  }\n"
                                     "}\n";
        const struct
        {
            KUID kuid;
            const char* folder;
            std::string config;
        } assets[] = {
            {kControlSet, "controls", controls},
            {kNotAControlSet, "driver", "kind \"drivercharacter\"\n"},
            {kLibrary, "library", library + "controlset " + kControlSet.ToStringWithPrefix("").Text() + "\n"},
            {kLibraryBrokenSet, "broken", library + "controlset\n{\n  a 1\n}\n"},
            {kLibraryNoSet, "none", library},
            {kLibraryWrongKind, "wrong", library + "controlset " + kNotAControlSet.ToStringWithPrefix("").Text() + "\n"},
            // A cab interior whose script hears its keys, and one without a script.
            {kInterior, "cab", "kind \"interior\"\nscript \"/ctlprobe\"\nclass \"ControlSetProbe\"\ncontrolset " +
                                   std::string(kControlSet.ToStringWithPrefix("").Text()) + "\n"},
            {kInteriorNoScript, "cab-plain", "kind \"interior\"\ncontrolset " +
                                                 std::string(kControlSet.ToStringWithPrefix("").Text()) + "\n"},
        };
        bool ok = true;
        for (const auto& a : assets) {
            const std::filesystem::path folder = std::filesystem::path(copy.Path()) / a.folder;
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "config.txt") << "kuid " << a.kuid.ToStringWithPrefix("").Text() << "\n"
                                                 << a.config << "username \"Control sets " << a.folder
                                                 << "\"\nholvar-build 3.5\n";
            const bool one = vosktest::InstallFixtureFolder(folder.string()) == a.kuid;
            EXPECT_TRUE(one) << a.folder;
            ok = one && ok;
        }
        KOBInvalidateSpecResolution();
        return ok;
    }();
    ASSERT_TRUE(installed);
}

class AppWorldScriptsControlSets : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSScriptClasses::RegisterGameNatives();
        GSOInterface::RegisterNatives();
        GSOAsset::InstallMakers();
        s_scripts = new vosktest::ScriptLibraries("wiring-controlsets", kSources, {}, {"gs", "asset", "propertyobject", "holvargameobject", "ctlprobe"});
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
        InstallAssets();
        // The fixture's control set is given its default keys, as base content is.
        ControlSetAssetSpec::SetBaseContentTest([](const KUID& kuid) { return kuid == kControlSet; });
        m_maker = HolvarScriptLibrary::GetMaker();
        GSOLibrary::InstallMaker();
    }
    void TearDown() override
    {
        HolvarScriptLibrary::SetMaker(m_maker);
        ControlSetAssetSpec::SetBaseContentTest(nullptr);
    }

    static GSOInterface* Interface(W2WorldState& world)
    {
        GSOWorldObjectMember* member = GSOWorldScriptMembers::GetWorldObjectMember(world);
        return member ? &member->InterfaceObject() : nullptr;
    }
    static std::string Heard(HolvarScriptContext& context, ScriptableObject* library)
    {
        uint64_t value = 0;
        GSRuntime::GSClass* cls = library ? library->GetScriptClass() : nullptr;
        EXPECT_TRUE(cls && GSRuntime::GSCallScriptFunction(cls, library->Header(), &context,
                                                           "$string@ControlSetProbe::Heard()", &value));
        if (!value)
            return "<null>";
        auto* text = dynamic_cast<GSRuntime::GSString*>(GSRuntime::GSHeaderOf(value)->owner);
        std::string out = text && text->text.Text() ? text->text.Text() : "";
        GSRuntime::GSReleaseReference(value);
        return out;
    }
    static void Key(GSOInterface& face, HolvarScriptContext& context, uint32_t mask, int32_t key, bool pressed,
                    uint32_t modifiers = 0, bool held = false)
    {
        face.DispatchControlSetKey(mask, KeyboardMap::KeyEvent{key, pressed, modifiers, held});
        context.Update(0.0f);
    }

    static vosktest::ScriptLibraries* s_scripts;
    HolvarScriptLibrary::Maker m_maker = nullptr;
};

vosktest::ScriptLibraries* AppWorldScriptsControlSets::s_scripts = nullptr;

// A scriptable object of a spec made here, not installed: the database
// would refuse an asset whose control set is unknown as faulty.
struct SpecObject : ScriptableObject
{
    SpecObject(HolvarScriptContext* context, const KUID& controlSet) : ScriptableObject(context)
    {
        TagContainer config = TagContainer::MakeNew();
        config.SetString(TagContainer::MakeTagName("kind"), Zel::PString("library"));
        config.SetKUID(TagContainer::MakeTagName("controlset"), controlSet);
        spec = SpecsManager::Get()->CreateSpec(kObjectMissingSet, nullptr, config);
    }
    SpecReference GetSpec() override { return spec; }
    SpecReference spec;
};

// The library's keys reach its script from its own node, pressed, held and
// (where the binding wants it) released, in the contexts the binding names;
// keys and contexts of no binding post nothing.
TEST_F(AppWorldScriptsControlSets, ALibrarysControlSetPostsItsKeysInTheirContexts)
{
    std::string heard;
    bool had = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ControlSetWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOInterface* face = Interface(world);
            if (!context || !face)
                return ADD_FAILURE() << "no scripts";
            HolvarScriptLibrary* library = context->GetScriptLibrary(kLibrary);
            if (!library)
                return ADD_FAILURE() << "no library";
            had = face->HasControlSet(library);
            Key(*face, *context, kDriver, 'H', true);
            Key(*face, *context, kDriver, 'H', true, 0, true);
            Key(*face, *context, kDriver, 'H', false);
            Key(*face, *context, kPlanner, 'H', true); // the horn is the driver's
            Key(*face, *context, kPlanner, 'H', false);
            Key(*face, *context, kCab, 'H', true);
            Key(*face, *context, kCab, 'H', false);
            Key(*face, *context, kDriver, 'P', true, KeyboardMap::kControl); // planning is the editor's
            Key(*face, *context, kDriver, 'P', false, KeyboardMap::kControl);
            Key(*face, *context, kMenu, 'P', true, KeyboardMap::kControl);
            Key(*face, *context, kMenu, 'P', true, KeyboardMap::kControl, true); // not on held
            Key(*face, *context, kMenu, 'P', false, KeyboardMap::kControl);  // nor on release
            Key(*face, *context, kPlanner, 'P', true); // without ctrl
            Key(*face, *context, kDriver, 'X', true);
            heard = Heard(*context, library);
        }));
    }
    EXPECT_TRUE(had);
    EXPECT_EQ(heard, "horn;horn;horn-up;plan;");
}

// The script object of the cab the driver looks through (a drive's world
// makes it for the viewed cab's interior): its asset's script runs, its
// control set is loaded for it, and the keys the driving module passes in
// its context reach the script from the cab's own node, until the cab goes
// with its control set. A cab without a script still holds its bindings
// (nobody hears them); an asset that is no installed interior makes none.
TEST_F(AppWorldScriptsControlSets, ACabInteriorsScriptHearsItsControlSetUntilTheCabGoes)
{
    std::string heard;
    bool had = false, gone = true, plainHad = false, plainScript = true;
    bool refused = false;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("CabControlSetWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOInterface* face = Interface(world);
            if (!context || !face)
                return ADD_FAILURE() << "no scripts";
            std::unique_ptr<drive::DriveCabScript> cab = drive::DriveCabScript::Make(world, kInterior);
            if (!cab)
                return ADD_FAILURE() << "no cab";
            EXPECT_FALSE(cab->HasFailed()) << "its script ran";
            had = face->HasControlSet(cab.get());
            Key(*face, *context, kDriver, 'H', true);
            Key(*face, *context, kDriver, 'H', false);
            Key(*face, *context, kPlanner, 'H', true); // the horn is the driver's
            Key(*face, *context, kPlanner, 'H', false);
            heard = Heard(*context, cab.get());
            const ScriptableObject* was = cab.get();
            cab.reset();
            gone = face->HasControlSet(const_cast<ScriptableObject*>(was));
            Key(*face, *context, kDriver, 'H', true); // nobody to hear it
            Key(*face, *context, kDriver, 'H', false);
            std::unique_ptr<drive::DriveCabScript> plain = drive::DriveCabScript::Make(world, kInteriorNoScript);
            if (!plain)
                return ADD_FAILURE() << "no plain cab";
            plainHad = face->HasControlSet(plain.get());
            plainScript = !plain->HasFailed();
            Key(*face, *context, kDriver, 'H', true);
            Key(*face, *context, kDriver, 'H', false);
            refused = !drive::DriveCabScript::Make(world, kLibrary) && !drive::DriveCabScript::Make(world, kMissing) &&
                      !drive::DriveCabScript::Make(world, KUID::Null());
        }));
    }
    EXPECT_TRUE(had);
    EXPECT_EQ(heard, "horn;horn-up;");
    EXPECT_FALSE(gone) << "the control set went with the cab";
    EXPECT_TRUE(plainHad);
    EXPECT_FALSE(plainScript) << "no script to run";
    EXPECT_TRUE(refused);
}

// The main menu's scripts run in a context of their own: a library made
// there has its control set in that context's Interface, and the keys the
// menu takes fire its "menu" bindings only. The route editor passes its keys
// to its world's control sets in the "planner" context, which the same
// binding names; the driver's horn hears neither.
TEST_F(AppWorldScriptsControlSets, TheMainMenuAndTheRouteEditorPassTheirKeysInTheirOwnContexts)
{
    using Event = KeyboardMap::KeyEvent;
    std::string menuHeard, editorHeard;
    bool menuHad = false, firedPlan = false, firedHorn = true;
    {
        AppGameplayMenus menus({});
        EXPECT_FALSE(menus.DispatchControlSetKey(Event{'P', true, KeyboardMap::kControl, false})) << "no context yet";
        HolvarScriptContext& context = menus.MakeContext();
        HolvarScriptLibrary* library = context.GetScriptLibrary(kLibrary);
        ASSERT_NE(library, nullptr);
        menuHad = menus.GetInterface() && menus.GetInterface()->HasControlSet(library);
        firedHorn = menus.DispatchControlSetKey(Event{'H', true, 0, false});
        menus.DispatchControlSetKey(Event{'H', false, 0, false});
        firedPlan = menus.DispatchControlSetKey(Event{'P', true, KeyboardMap::kControl, false});
        menus.DispatchControlSetKey(Event{'P', false, KeyboardMap::kControl, false});
        menus.Step(0.0f);
        menuHeard = Heard(context, library);
        context.UnloadLibraries(true);
    }
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("EditorKeysWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            HolvarScriptLibrary* library = context ? context->GetScriptLibrary(kLibrary) : nullptr;
            if (!library)
                return ADD_FAILURE() << "no library";
            DispatchWorldControlSetKey(world, kPlanner, Event{'H', true, 0, false});
            DispatchWorldControlSetKey(world, kPlanner, Event{'P', true, KeyboardMap::kControl, false});
            DispatchWorldControlSetKey(world, kPlanner, Event{'P', true, 0, false}); // without ctrl
            context->Update(0.0f);
            editorHeard = Heard(*context, library);
        }));
    }
    EXPECT_TRUE(menuHad);
    EXPECT_FALSE(firedHorn);
    EXPECT_TRUE(firedPlan);
    EXPECT_EQ(menuHeard, "plan;");
    EXPECT_EQ(editorHeard, "plan;");
}

// One control set per object: a second load keeps the first map; a
// library without "controlset" gets none; a missing control set or an asset
// of another kind leaves an empty map; a value that is no KUID (a soup) is
// logged by the configuration's reader and gives none.
TEST_F(AppWorldScriptsControlSets, OneControlSetPerObjectAndBadNamesGiveNoBindings)
{
    bool keptFirst = false, none = false, emptyMissing = false, emptyWrong = false, broken = true;
    std::string missingHeard, brokenHeard;
    LogCapture log;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ControlSetsBadWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOInterface* face = Interface(world);
            if (!context || !face)
                return ADD_FAILURE() << "no scripts";
            HolvarScriptLibrary* library = context->GetScriptLibrary(kLibrary);
            SpecObject missing(context, kMissing);
            HolvarScriptLibrary* wrong = context->GetScriptLibrary(kLibraryWrongKind);
            HolvarScriptLibrary* plain = context->GetScriptLibrary(kLibraryNoSet);
            HolvarScriptLibrary* bad = context->GetScriptLibrary(kLibraryBrokenSet);
            if (!library || !missing.spec || !wrong || !plain || !bad)
                return ADD_FAILURE() << "a library is missing";
            const KeyboardMap* first = face->GetControlSet(library);
            face->LoadControlSet(library);
            keptFirst = first && face->GetControlSet(library) == first && first->GetControlSetBindingCount() == 2;
            none = !face->HasControlSet(plain);
            face->LoadControlSet(&missing);
            emptyMissing = face->GetControlSet(&missing) && face->GetControlSet(&missing)->GetControlSetBindingCount() == 0;
            emptyWrong = face->GetControlSet(wrong) && face->GetControlSet(wrong)->GetControlSetBindingCount() == 0;
            broken = face->HasControlSet(bad);
            face->LoadControlSet(nullptr);
            face->RemoveControlSet(plain); // has none: nothing
            Key(*face, *context, kDriver, 'H', true);
            brokenHeard = Heard(*context, bad);
            missingHeard = Heard(*context, wrong);
            face->RemoveControlSet(&missing);
            EXPECT_FALSE(face->HasControlSet(&missing));
            EXPECT_EQ(Heard(*context, library), "horn;");
        }));
    }
    EXPECT_TRUE(keptFirst);
    EXPECT_TRUE(none);
    EXPECT_TRUE(emptyMissing);
    EXPECT_TRUE(emptyWrong);
    EXPECT_FALSE(broken);
    EXPECT_EQ(missingHeard, "");
    EXPECT_EQ(brokenHeard, "");
    bool logged = false;
    for (const LogCapture::Line& line : log.Take())
        logged = logged || line.text.find("TagContainer::GetAsKUID> Failed to convert tag 'controlset' to KUID") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A library that goes takes its control set with it: a message already
// posted to it is not delivered to anything, and later keys reach no map.
// The world's end frees the rest.
TEST_F(AppWorldScriptsControlSets, ALibraryThatGoesHearsNothingMoreAndTheWorldFreesTheRest)
{
    size_t before = 0, after = 99;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ControlSetsGoneWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOInterface* face = Interface(world);
            if (!context || !face)
                return ADD_FAILURE() << "no scripts";
            if (!context->GetScriptLibrary(kLibrary) || !context->GetScriptLibrary(kLibraryWrongKind))
                return ADD_FAILURE() << "no library";
            before = face->CountControlSets();
            face->DispatchControlSetKey(kDriver, KeyboardMap::KeyEvent{'H', true, 0, false});
            context->UnloadLibraries(true);
            after = face->CountControlSets();
            context->Update(0.0f);
            face->DispatchControlSetKey(kDriver, KeyboardMap::KeyEvent{'H', false, 0, false});
            context->Update(0.0f);
            // Made again, the library has its own control set anew.
            HolvarScriptLibrary* again = context->GetScriptLibrary(kLibrary);
            EXPECT_TRUE(again && face->HasControlSet(again));
            Key(*face, *context, kDriver, 'H', true);
            EXPECT_EQ(Heard(*context, again), "horn;");
        }));
    }
    EXPECT_EQ(before, 2u);
    EXPECT_EQ(after, 0u);
}

// The windows a world's scripts open are kept by its Interface: one that
// closes drops out, and those still open close with the world.
TEST_F(AppWorldScriptsControlSets, TheWorldsScriptWindowsCloseWithIt)
{
    UIWindowSystem system;
    system.SetScreenSize(1024, 768);
    CXSafePointer<HTMLWindowBase> loose;
    size_t counted = 0, afterClose = 99, stillOpen = 0;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("WindowsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSOInterface* face = Interface(world);
            if (!context || !face)
                return ADD_FAILURE() << "no scripts";
            GameBrowserInterface maker(context, &system);
            GameBrowser* browser = maker.CreateBrowser();
            if (!browser)
                return ADD_FAILURE() << "no browser";
            auto* window = new HTMLWindow(&system);
            IElement::AttachChild(&system, window);
            face->RegisterHTMLWindow(window);
            face->RegisterHTMLWindow(window);
            loose = CXSafePointer<HTMLWindowBase>(window);
            counted = face->CountHTMLWindows();
            // The browser goes and closes its window.
            context->router->RemoveNode(browser);
            delete browser;
            system.Update();
            afterClose = face->CountHTMLWindows();
            stillOpen = loose.Get() ? 1 : 0;
        }));
    }
    system.Update();
    EXPECT_EQ(counted, 2u);
    EXPECT_EQ(afterClose, 1u);
    EXPECT_EQ(stillOpen, 1u);
    EXPECT_EQ(loose.Get(), nullptr) << "closed with the world";
}

// A new units mode of the world reaches its driving module, which takes the
// units for its HUD and tells its session's script; the mode it has already
// tells nothing.
TEST_F(AppWorldScriptsControlSets, ANewUnitsModeReachesTheDrivingModule)
{
    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    driving.library = true;
    driving.metric = false;
    size_t toldBefore = 99, toldAfterSame = 99;
    bool metricAfter = false, imperialAgain = true;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("UnitsWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOInterface* face = Interface(world);
            if (!face)
                return ADD_FAILURE() << "no Interface";
            face->SetMetric(true); // no driving module yet: nobody to tell
            face->SetMetric(false);
            world.SetInterfaceModule(LoadDriverUserInterface(driving, cameras, dialogs));
            if (!world.GetDriverModule())
                return ADD_FAILURE() << "no driving module";
            driving.library_messages.clear();
            toldBefore = driving.library_messages.size();
            face->SetMetric(true);
            metricAfter = driving.metric;
            face->SetUnitsMode(3); // metric as well, and told
            face->SetUnitsMode(3);
            toldAfterSame = driving.library_messages.size();
            face->SetMetric(false);
            imperialAgain = driving.metric;
            world.SetInterfaceModule(nullptr);
        }));
    }
    const std::pair<std::string, std::string> told{"Interface-Event", "Set-Metric-Mode"};
    EXPECT_EQ(toldBefore, 0u);
    EXPECT_TRUE(metricAfter);
    EXPECT_EQ(toldAfterSame, 2u);
    EXPECT_FALSE(imperialAgain);
    EXPECT_EQ(driving.library_messages, (std::vector<std::pair<std::string, std::string>>{told, told, told}));
}

// A dialog's control set, named by its KUID text, binds each control's event
// to its keys where the control's context list meets the dialog's mask; a
// text that names no installed control set binds nothing.
TEST_F(AppWorldScriptsControlSets, ADialogsControlSetBindsTheEventsOfItsControlsInTheDialogsContexts)
{
    using Binding = std::tuple<std::string, int32_t, uint32_t>;
    struct Case
    {
        const char* name;
        std::string controlSet;
        uint32_t mask;
        std::vector<Binding> bindings;
    };
    const std::string set = kControlSet.ToStringWithPrefix("").Text();
    const Case cases[] = {
        {"the route editor's", set, kPlanner, {{"plan", 'P', KeyboardMap::kControl}}},
        {"the driver's", set, kDriver, {{"horn", 'H', 0u}}},
        {"both, in control order", set, kMenu | kDriver, {{"horn", 'H', 0u}, {"plan", 'P', KeyboardMap::kControl}}},
        {"a context of neither", set, kCab, {}},
        {"no context", set, 0, {}},
        {"not a control set", kNotAControlSet.ToStringWithPrefix("").Text(), kPlanner, {}},
        {"not installed", kMissing.ToStringWithPrefix("").Text(), kPlanner, {}},
        {"no KUID", "planner keys", kPlanner, {}},
    };
    AppControlSets source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Binding> got;
        for (const KeyboardMap::KeyBinding& b : source.GetBindings(c.controlSet, c.mask))
            got.emplace_back(b.command, b.key, b.modifiers);
        EXPECT_EQ(got, c.bindings);
    }
}

// The installation's prompt keys (<kuid:401543:1102>, the set the want-save
// prompt names) come in its built-in "base" package, which the start-up
// repair registers as base content: for a user who has assigned no keys, S
// saves and N leaves without saving in the route editor's context, and
// nothing is bound in any other. The user's own keys win over the defaults;
// outside the base content set a control binds only the keys the user gave it.
TEST_F(AppWorldScriptsControlSets, TheBasePackagesPromptKeysBindSaveAndDontSaveInTheRouteEditorOnly)
{
    const KUID set(401543, 1102, 0);
    static const bool registered = [] {
        const std::string builtin(KOBGetBuiltinFolder().Text());
        std::error_code failed;
        std::filesystem::remove_all(builtin + "/base", failed);
        std::filesystem::copy(std::string(VOSK_RESOURCES_DIR) + "/builtin/base", builtin + "/base",
                              std::filesystem::copy_options::recursive, failed);
        if (failed)
            return false;
        KOBTaskRepairDatabase repair;
        return repair.Run(kKOBRepairBase, true);
    }();
    ASSERT_TRUE(registered);
    KOBInvalidateSpecResolution();
    KOBAssetInfo info;
    ASSERT_TRUE(KOBGetAssetInfo(set, info, 0));
    ASSERT_NE(info.status[0] & KOBAssetInfo::kInBaseContentSet, 0);
    ControlSetAssetSpec::SetBaseContentTest(nullptr); // the database says
    const std::string section = "controlset-" + std::string(set.ToString().Text());
    using Binding = std::tuple<std::string, int32_t, uint32_t>;
    struct Case
    {
        const char* name;
        bool notBase;         // told it is not base content
        const char* userSave; // the user's keys for "save" (null: none)
        uint32_t mask;
        std::vector<Binding> bindings;
    };
    const Case cases[] = {
        {"a new user's, in the route editor", false, nullptr, kPlanner,
         {{"exit_prompt_save", 'S', 0u}, {"exit_prompt_dont_save", 'N', 0u}}},
        {"a new user's, driving", false, nullptr, kDriver, {}},
        {"a new user's, in the menu", false, nullptr, kMenu, {}},
        {"the user's own key", false, "ctrl s", kPlanner,
         {{"exit_prompt_save", 'S', KeyboardMap::kControl}, {"exit_prompt_dont_save", 'N', 0u}}},
        {"not base content", true, nullptr, kPlanner, {}},
        {"not base content, the user's key", true, "ctrl s", kPlanner,
         {{"exit_prompt_save", 'S', KeyboardMap::kControl}}},
    };
    AppControlSets source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetIndex::Global().DeleteSettingsSection(section.c_str());
        if (c.userSave) {
            ASSERT_TRUE(KOBSetSettingString(section.c_str(), "save", Zel::PString(c.userSave)));
        }
        ControlSetAssetSpec::SetBaseContentTest(c.notBase ? ControlSetAssetSpec::BaseContentTest(
                                                                [](const KUID&) { return false; })
                                                          : ControlSetAssetSpec::BaseContentTest());
        std::vector<Binding> got;
        for (const KeyboardMap::KeyBinding& b : source.GetBindings("<kuid:401543:1102>", c.mask))
            got.emplace_back(b.command, b.key, b.modifiers);
        EXPECT_EQ(got, c.bindings);
    }
    AssetIndex::Global().DeleteSettingsSection(section.c_str());
}

} // namespace appworldscriptscontrolsets
