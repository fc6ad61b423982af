// A placed map object whose script is a PropertyObject shows its script's
// property page in the properties dialog: the subject made over the object
// with its editor script asks the compiled script by signature for the
// page's texts and lists, hands the prompts' answers to the script's setters,
// and has the script build the page into the browser element through a
// script browser, whose links stay the element's own handler's. An object
// without a script, or whose class is no PropertyObject, has no page.

#include "AppEditorPropertyScripts.h"
#include "AppWorldScripts.h"
#include "PostedJobSupport.h"
#include "PropertyPageScriptsSupport.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptStandIns.h"

#include "EngineLogCapture.h"
#include "MapObject.h"
#include "MapObjectAssetSpec.h"
#include "Objects.h"
#include "context/GSLog.h"
#include "state/W2WorldServices.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "html/HTMLBuffer.h"
#include "context/HolvarScriptContext.h"
#include "library/GSOLibrary.h"
#include "manager/KOBSpecLookup.h"
#include "objects/HolvarScriptLibrary.h"
#include "properties/ScriptPageScript.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "properties/MapObjectSubject.h"
#include "router/GSRouter.h"
#include "soup/GSOSoup.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

namespace appeditorpropertyscripts {

// The scripts compiled for the whole suite. Their classes keep state in members so that a C++
// call's effect can be read back through GetPropertyValue. PageObject's float setter stores "set "
// plus the value cast to int, its string and index setter stores both parts, and its link call
// counts. StartObject counts its Init and SetProperties calls. FailingObject, PlainObject and
// SideObject cover the cases where a start or a page is refused. The tests match these texts
// literally, so a change to a string here has to be made in the expectations too.
const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"browser.gs", R"(
include "gs.gs"
include "asset.gs"
game class Browser isclass GameObject {
  public native void LoadHTMLString(string text);
  public native Asset GetAsset(void);
};
)"},
    // Placed objects' classes build on the installed PropertyObject's declarations
    // and, as the installed MapObject does, on the game object that keeps its asset.
    {"mapobject.gs", R"(
include "gs.gs"
include "holvargameobject.gs"
game class MapObject isclass HolvarGameObject {};
)"},
    // The soup's tag setter and getter, as the installed Soup declares them.
    {"soup.gs", R"(
include "gs.gs"
final class Soup isclass GSObject {
  public native string GetNamedTag(string name);
  public native void SetNamedTag(string name, string value);
};
)"},
    {"pageobject.gs", R"(
include "mapobject.gs"
game class PageObject isclass MapObject {
  string m_speed = "40";
  string m_choice = "slow";
  int m_index = 0;
  int m_links = 0;
  public string GetPropertyType(string id) {
    if (id == "speed") return "float, 0, 120, 0.5";
    if (id == "pace") return "list, 1";
    return "link";
  }
  public string GetPropertyName(string id) { return "Name of " + id; }
  public string GetPropertyDescription(string id) { return "About " + id; }
  public string GetPropertyValue(string id) {
    if (id == "speed") return m_speed;
    if (id == "pace") return m_choice + " " + m_index;
    return "" + m_links;
  }
  public string[] GetPropertyElementList(string id) {
    string[] choices = new string[0];
    choices[0] = "slow";
    choices[1] = "fast";
    return choices;
  }
  public void SetPropertyValue(string id, float value) { m_speed = "set " + (int)value; }
  public void SetPropertyValue(string id, string value, int index) { m_choice = value; m_index = index; }
  public void LinkPropertyValue(string id) { m_links = m_links + 1; }
  public void PropertyBrowserRefresh(Browser browser) {
    browser.LoadHTMLString("<html><body><a href='live://property/speed'>Speed " + m_speed + "</a></body></html>");
  }
};
game class PlainObject isclass GameObject {};
// Started by its placed object: Init counts itself and keeps its asset, the
// soup it is handed is counted and given back as its properties.
game class StartObject isclass MapObject {
  int m_inits = 0;
  int m_handed = 0;
  Soup m_soup;
  public void Init(Asset asset) {
    inherited(asset);
    m_inits = m_inits + 1;
  }
  public void SetProperties(Soup soup) { m_soup = soup; m_handed = m_handed + 1; }
  public Soup GetProperties(void) { return m_soup; }
  public string GetPropertyType(string id) { return "int, 0, 9, 1"; }
  public string GetPropertyValue(string id) {
    if (id == "inits") return "" + m_inits;
    if (id == "asset") { if (GetAsset()) return "kept"; return "none"; }
    return "" + m_handed;
  }
  public void SetPropertyValue(string id, int value) { m_handed = value; }
  public void SetPropertyValue(string id, string value) { m_soup.SetNamedTag(id, value); }
};
// Its Init stops at a call on an object it does not have.
game class FailingObject isclass MapObject {
  StartObject m_none;
  public void Init(Asset asset) {
    inherited(asset);
    m_none.Init(asset);
  }
};
// A trackside class, which placed scenery may not run.
game class SideObject isclass GameObject {};
)"},
    {"holvargameobject.gs", R"(
include "propertyobject.gs"
include "asset.gs"
game class HolvarGameObject isclass PropertyObject {
  Asset m_asset;
  public void Init(Asset asset) { m_asset = asset; }
  public Asset GetAsset(void) { return m_asset; }
};
)"},
    {"pagelibrary.gs", R"(
include "holvargameobject.gs"
game class PageLibrary isclass HolvarGameObject {
  string m_degree = "0";
  public string GetPropertyType(string id) { return "float, -15, 15, 0.5"; }
  public string GetPropertyValue(string id) { return m_degree; }
  public void SetPropertyValue(string id, float value) { m_degree = "set " + (int)value; }
  public void PropertyBrowserRefresh(Browser browser) {
    string own = "no asset";
    if (browser.GetAsset())
      own = "its asset";
    browser.LoadHTMLString("<html><body><a href='live://property/superelevation-degree'>Degree " + m_degree + "</a> " + own + "</body></html>");
  }
};
)"},
});

// The asset whose config names the script "/pagelibrary" and the class PageLibrary. The specs
// built by MakeScenerySpec share its first number, so each content number used in the tests has to
// differ from this one and from kNotALibrary's.
constexpr KUID kPageLibrary{570470, 100911, 0};

// A scenery spec of the configuration's extra tags, made as the spec
// factory makes one (it outlives the objects made of it).
std::unique_ptr<MapObjectAssetSpec> MakeScenerySpec(int32_t content, const std::string& extra)
{
    // The extra tags are appended as raw config text, so a caller passes whole lines with their
    // own newlines and escaped quotes, such as "snapmode 1\nsnapgrid 4\n". The script and class
    // tags arrive the same way, and a spec made without them describes scenery with no script.
    const std::string text = "kind \"scenery\"\nholvar-build 3.5\nusername \"Fixture scenery\"\n" + extra;
    TagContainer config = TagContainer::MakeNew();
    CXStreamStaticBuffer in;
    in.AttachString(CXString(text.c_str()));
    config.LoadFromStream(in, false);
    auto spec = std::make_unique<MapObjectAssetSpec>(KUID(570470, content, 0), nullptr, config);
    spec->Init();
    return spec;
}

// A placed object of the spec read from its route record, as a route load
// makes it, with the script name and the property soup the record carries.
MapObject* ReadPlacedObject(MarrowinSpec* spec, const std::string& scriptName, const TagContainer& soup)
{
    // The object goes through Save and Load instead of being handed over directly, so the script
    // name and the soup reach the tests by the record and not by the setters. This first object
    // stays on the stack and joins no list.
    MapObject written(nullptr, SpecReference(spec));
    written.SetScriptName(scriptName);
    written.SetProperties(soup);
    CXStreamDynamicBuffer record;
    written.Save(record);
    // Save leaves the position behind the written data, so the buffer is wound back before Load
    // reads from it.
    record.Seek(0, 0);
    // The caller owns the returned object until Objects::AddObject accepts it. The tests delete it
    // themselves when AddObject answers kWorldNoId.
    auto* read = new MapObject(nullptr, SpecReference(spec));
    read->Load(record);
    return read;
}
// A driver character, installed beside the library so that MakeEditorLibraryScript can be asked
// about an asset that exists but is of another kind.
constexpr KUID kNotALibrary{570470, 100912, 0};

// The fixture assets, installed once into the test program's database (opened with the vehicles' fixtures).
void EnsureLibraryAssets()
{
    // The database has to be open before anything is installed into it, so this call comes ahead
    // of the static below.
    vehicletest::EnsureVehicleAssets();
    // The lambda is the initialiser of a function static, so the install runs once per process
    // however many tests call this. Its result is kept, and a failed install therefore fails each
    // later test as well, not just the first.
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-objectpage");
        bool ok = true;
        // Each tuple gives the expected KUID, a folder name and the tags peculiar to that asset.
        // The folder name is used again in the username, and the shared tags are written once in
        // the loop body.
        for (const auto& [kuid, folder, config] :
             {std::tuple{kPageLibrary, "pagelibrary", "kind \"library\"\nscript \"/pagelibrary\"\nclass \"PageLibrary\"\n"},
              std::tuple{kNotALibrary, "driver", "kind \"drivercharacter\"\n"}}) {
            const std::filesystem::path path = std::filesystem::path(copy.Path()) / folder;
            std::filesystem::create_directories(path);
            // The stream is a temporary, so it is flushed and closed at the end of this statement.
            // The config is therefore complete on disk before InstallFixtureFolder reads the
            // folder.
            std::ofstream(path / "config.txt") << "kuid " << kuid.ToStringWithPrefix("").Text() << "\n"
                                               << config << "username \"Fixture " << folder << "\"\nholvar-build 3.5\n";
            // The install stands left of the && so that it still runs after an earlier asset has
            // failed. With "ok && ..." a first failure would skip the second asset. The installed
            // KUID must equal the one written into the config.
            ok = vosktest::InstallFixtureFolder(path.string()) == kuid && ok;
        }
        // Comes after both installs, so that specs looked up from here on are resolved with the
        // new assets in the database.
        KOBInvalidateSpecResolution();
        return ok;
    }();
    // A failed ASSERT returns from this function alone, and SetUp goes on to its next line.
    // googletest then skips the test body, because a fatal failure was recorded during SetUp.
    ASSERT_TRUE(installed);
}

// A browser element that keeps the last page shown in it.
struct Element : IBrowser
{
    // Copies the page's text before passing the call on, so a test can compare what the script
    // built. Each page replaces the one before, which is why the tests copy shown between two
    // refreshes.
    void ShowHTML(const CXURL& url, const HTMLBuffer& buffer) override
    {
        shown = buffer.GetText().TextOrEmpty();
        IBrowser::ShowHTML(url, buffer);
    }
    std::string shown;
};

using propertypagetest::Links;

// Compiles the scripts once for the suite and shares them through a static pointer, while the
// script classes and the library maker are set up for each test. The tests build their own world,
// so script objects are not carried from one test to the next.
class AppEditorPropertyScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The three names are the libraries the tests rely on, and classes are later found by
        // library and class name, as in Find("pageobject.gsl", "PlainObject"). A new class in
        // pageobject.gs needs no entry here, but a new source with classes of its own would.
        s_scripts = propertypagetest::CompilePageScripts(
            "wiring-objectpage", kSources, {"pageobject", "holvargameobject", "pagelibrary"}, "mapobject");
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        // The native script classes are loaded before a test makes its world and asks for script
        // objects that use them: Soup for a placed object's properties, Browser for the page and
        // Asset for Init.
        GSOSoup::LoadScriptClasses();
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        EnsureLibraryAssets();
        // The maker is one setting shared by the whole process. The current one is read before
        // InstallMaker replaces it, because TearDown puts it back for the tests that follow.
        // Swapping these two lines would save the replacement instead.
        m_maker = HolvarScriptLibrary::GetMaker();
        GSOLibrary::InstallMaker();
    }
    void TearDown() override { HolvarScriptLibrary::SetMaker(m_maker); }
    HolvarScriptLibrary::Maker m_maker = nullptr;
    static vosktest::ScriptLibraries* s_scripts;
};

vosktest::ScriptLibraries* AppEditorPropertyScripts::s_scripts = nullptr;

// Takes one object through a whole page session: the texts and lists, the three kinds of answer
// (number, list choice, link), a page build, a followed link, a second build and the page's
// release. The script class is set on the object directly, without a spec or a delayed start, so
// this test covers the page calls alone.
TEST_F(AppEditorPropertyScripts, APlacedObjectsScriptAnswersItsPageAndBuildsItIntoTheElement)
{
    // Filled inside the posted job and checked after the world is gone. It holds plain copies, so
    // no expectation touches a destroyed object. The flags start at the value that fails, so a job
    // that returns early cannot pass by accident.
    struct Got
    {
        bool made = false, property = false, set = false, setChoice = false, link = false, refreshed = false;
        bool again = false, linksKept = false, released = false;
        std::string type, name, description, value, afterSet, pace, links, page, pageAfterSet;
        std::vector<std::string> choices, followed;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectPageWorld"));
        // The script work runs as a job posted to the world, and the macro fails the test if that
        // job does not run.
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSRuntime::GSClass* cls = vosktest::ScriptLibraries::Find("pageobject.gsl", "PageObject");
            // ADD_FAILURE yields void, so the lambda can record the failure and return in one
            // statement. That leaves the lambda, not the test, and the expectations below then run
            // on the defaults of got.
            if (!context || !cls)
                return ADD_FAILURE() << "no script context or class";
            MapObject object(nullptr, SpecReference());
            object.SetName("Signal box");
            if (!object.SetScriptClass(cls, context) || !context->Router()->AddNode(&object))
                return ADD_FAILURE() << "the object has no script";
            {
                MapObjectSubject subject(object, nullptr, MakeEditorPropertyScript(object));
                got.property = subject.IsPropertyObject();
                // Declared before the page script, so at scope end the page is destroyed first,
                // while the element it draws into still exists.
                Element element;
                // The raw pointer is kept to compare with the element's handler later, once after
                // the page has been built and once after the page script is gone.
                auto* links = new Links();
                element.SetLiveHandler(links);
                std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
                if (!page)
                    return ADD_FAILURE() << "no page script";
                got.made = true;
                page->GetPropertyType("speed", got.type);
                page->GetPropertyName("speed", got.name);
                page->GetPropertyDescription("speed", got.description);
                page->GetPropertyValue("speed", got.value);
                page->GetPropertyElementList("pace", got.choices);
                // The float argument picks the script's float setter. The script casts 60.5 to 60,
                // so the value read next is "set 60". The cut fraction and the prefix show that
                // the script's own code ran and that the number was not simply stored.
                got.set = page->SetPropertyValue("speed", 60.5f);
                page->GetPropertyValue("speed", got.afterSet);
                // The types are spelled out to pick the overload for a list choice, which reaches
                // the script's setter with a string and an index. The script joins both again in
                // GetPropertyValue, so "fast" and 1 read back as "fast 1".
                got.setChoice = page->SetPropertyValue("pace", std::string("fast"), int32_t(1));
                page->GetPropertyValue("pace", got.pace);
                // "pick" is neither "speed" nor "pace", so the script treats it as a link.
                // LinkPropertyValue raises m_links from 0 to 1, and GetPropertyValue answers that
                // count as text.
                got.link = page->LinkPropertyValue("pick");
                page->GetPropertyValue("pick", got.links);

                // The script receives a Browser and calls LoadHTMLString on it, and the text ends
                // in element.shown. The page is made after the setter above, so it reads "Speed
                // set 60" and not the initial "Speed 40".
                got.refreshed = page->PropertyBrowserRefresh();
                got.page = element.shown;
                // Checked after the refresh, because building the page is the moment at which a
                // script browser could have put its own handler on the element.
                got.linksKept = element.liveHandler == links;
                CXURL url;
                url.Parse("live://property/speed");
                // Follows the link that the page contains. The handler must have seen exactly this
                // one address, which shows that the link is delivered once and to the element's
                // own handler.
                element.Navigate(url);
                got.followed = links->seen;
                // Setting a value does not redraw the page by itself in this test; the next
                // refresh rebuilds it from the script's present state. 12.0 is cast to 12, so the
                // second page reads "Speed set 12".
                page->SetPropertyValue("speed", 12.0f);
                got.again = page->PropertyBrowserRefresh();
                got.pageAfterSet = element.shown;
                // Released by hand while the element is still alive, so the next line can show
                // that the handler outlasts the page script.
                page.reset();
                got.released = element.liveHandler == links;
            }
            context->Router()->RemoveNode(&object);
        }));
    }
    EXPECT_TRUE(got.made);
    EXPECT_TRUE(got.property);
    EXPECT_EQ(got.type, "float, 0, 120, 0.5");
    EXPECT_EQ(got.name, "Name of speed");
    EXPECT_EQ(got.description, "About speed");
    EXPECT_EQ(got.value, "40");
    EXPECT_EQ(got.choices, (std::vector<std::string>{"slow", "fast"}));
    EXPECT_TRUE(got.set);
    EXPECT_EQ(got.afterSet, "set 60") << "SetPropertyValue(string,float)";
    EXPECT_TRUE(got.setChoice);
    EXPECT_EQ(got.pace, "fast 1") << "SetPropertyValue(string,string,int)";
    EXPECT_TRUE(got.link);
    EXPECT_EQ(got.links, "1");
    EXPECT_TRUE(got.refreshed);
    EXPECT_NE(got.page.find("Speed set 60"), std::string::npos) << got.page;
    EXPECT_TRUE(got.linksKept) << "the element's links stay its own handler's";
    EXPECT_EQ(got.followed, std::vector<std::string>{"live://property/speed"});
    EXPECT_TRUE(got.again);
    EXPECT_NE(got.pageAfterSet.find("Speed set 12"), std::string::npos) << got.pageAfterSet;
    EXPECT_TRUE(got.released) << "the script browser goes with the page, the element's links stay";
}

// Separates two reasons for having no page. An object without a script instance gets no script
// calls at all, while a PlainObject gets them but is no PropertyObject, so the subject refuses the
// page.
TEST_F(AppEditorPropertyScripts, AnObjectWithoutAPropertyObjectScriptHasNoPage)
{
    struct Got
    {
        // The flags expected to be false start as true, and plainMade starts as false, so each
        // must be written by the job for the test to pass.
        bool unscripted = true, plainMade = false, plainProperty = true, plainPage = true;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectPageWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSRuntime::GSClass* plain = vosktest::ScriptLibraries::Find("pageobject.gsl", "PlainObject");
            if (!context || !plain)
                return ADD_FAILURE() << "no script context or class";
            MapObject bare(nullptr, SpecReference());
            // No script class was set on this object, so the maker has no instance to wrap and
            // answers null.
            got.unscripted = MakeEditorPropertyScript(bare) != nullptr;
            MapObject object(nullptr, SpecReference());
            if (!object.SetScriptClass(plain, context))
                return ADD_FAILURE() << "the object has no script";
            std::unique_ptr<PropertyScriptCalls> script = MakeEditorPropertyScript(object);
            // Read before the pointer is moved into the subject, because a moved-from unique_ptr
            // is null and the check would then fail.
            got.plainMade = script != nullptr;
            MapObjectSubject subject(object, nullptr, std::move(script));
            got.plainProperty = subject.IsPropertyObject();
            IBrowser element;
            got.plainPage = subject.MakePageScript(element) != nullptr;
        }));
    }
    EXPECT_FALSE(got.unscripted) << "an object without a script instance";
    EXPECT_TRUE(got.plainMade);
    EXPECT_FALSE(got.plainProperty);
    EXPECT_FALSE(got.plainPage);
}

// Does for a script library what the first test does for a placed object, and adds that the world
// keeps one script object per library. The page class is used directly here, without a
// MapObjectSubject around it.
TEST_F(AppEditorPropertyScripts, AScriptLibrarysPageIsItsScriptsAndAnAssetThatIsNoLibraryHasNone)
{
    struct Got
    {
        bool made = false, property = false, set = false, refreshed = false, again = false, none = true;
        std::string type, value, page, pageAgain;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("LibraryPageWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            // The asset is installed, so null here comes from its kind and not from a failed
            // lookup.
            got.none = MakeEditorLibraryScript(world, kNotALibrary) != nullptr;
            std::unique_ptr<PropertyScriptCalls> library = MakeEditorLibraryScript(world, kPageLibrary);
            if (!library)
                return ADD_FAILURE() << "no library script";
            got.made = true;
            got.property = library->IsPropertyObject();
            library->GetPropertyType("superelevation-degree", got.type);
            Element element;
            {
                // The page works through a reference to the script calls, so library has to
                // outlive it. The inner scope ends the page before the library is asked for a
                // second time.
                ScriptPageScript page(*library, element);
                got.refreshed = page.PropertyBrowserRefresh();
                // The first page is copied before the setter runs. It reads "Degree 0" from the
                // initial member, and it says "its asset" because the script found
                // browser.GetAsset() set; without an asset it would say "no asset".
                got.page = element.shown;
                // The script casts 4.0 to 4 and stores "set 4". That text is later read through a
                // second wrapper, so it also serves as the mark that identifies this library
                // object.
                got.set = page.SetPropertyValue("superelevation-degree", 4.0f);
                page.GetPropertyValue("superelevation-degree", got.value);
                got.again = page.PropertyBrowserRefresh();
                got.pageAgain = element.shown;
            }
            // The same library object the next time.
            std::unique_ptr<PropertyScriptCalls> same = MakeEditorLibraryScript(world, kPageLibrary);
            // Stays empty if the second call gives no script, and the expectation below then
            // fails. A newly made PageLibrary would answer its initial "0", so "set 4" shows that
            // both wrappers reach the same script object.
            std::string value;
            if (same)
                same->GetPropertyValue("superelevation-degree", value);
            EXPECT_EQ(value, "set 4") << "the world's one library object";
        }));
    }
    EXPECT_FALSE(got.none) << "an asset that is no library";
    EXPECT_TRUE(got.made);
    EXPECT_TRUE(got.property);
    EXPECT_EQ(got.type, "float, -15, 15, 0.5");
    EXPECT_TRUE(got.refreshed);
    EXPECT_NE(got.page.find("Degree 0"), std::string::npos) << got.page;
    EXPECT_NE(got.page.find("its asset"), std::string::npos) << "the page's browser knows the library's asset";
    EXPECT_TRUE(got.set);
    EXPECT_EQ(got.value, "set 4") << "SetPropertyValue(string,float)";
    EXPECT_TRUE(got.again);
    EXPECT_NE(got.pageAgain.find("Degree set 4"), std::string::npos) << got.pageAgain;
}

// Follows a placed object from its record to a running script: it is queued on joining the list,
// gets an instance when the delayed initialisations run, is then found in the router by its script
// name and answers its page. Repeating the initialisations must not start it again.
TEST_F(AppEditorPropertyScripts, APlacedObjectsScriptStartsInItsWorldJoinsTheRouterAndAnswersItsPage)
{
    struct Got
    {
        // instanceBefore is expected to be false and so starts as true; the others start as false.
        bool queuedFirst = false, instanceBefore = true, running = false, routed = false, property = false;
        bool page = false, oneInit = false;
        std::string inits, asset, handed, initsAgain;
    } got;
    // The script's Asset holds the spec until the world's context goes.
    std::unique_ptr<MapObjectAssetSpec> spec =
        MakeScenerySpec(100921, "script \"/pageobject\"\nclass \"StartObject\"\n");
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectStartWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return ADD_FAILURE() << "no script context";
            Objects objects(&world);
            TagContainer soup = TagContainer::MakeNew();
            soup.SetString(TagContainer::MakeTagName("colour"), Zel::PString("green"));
            MapObject* object = ReadPlacedObject(spec.get(), "Yard box", soup);
            // Counted before the object joins, so the comparison measures this object's entry
            // alone, whatever the world has queued already.
            const size_t pending = context->GetPendingCount();
            if (objects.AddObject(object) == kWorldNoId) {
                delete object;
                return ADD_FAILURE() << "the object was not added";
            }
            got.queuedFirst = context->GetPendingCount() == pending + 1;
            // Read between joining the list and the delayed run. An instance at this point would
            // mean that the script was started too early.
            got.instanceBefore = object->instance != 0;
            // Runs what AddObject queued. The instance, the Init call, the handover of the soup
            // and the router node checked below all exist after this one call.
            W2WorldScriptServices::Get().RunDelayedInits(world);
            got.running = object->IsScriptRunning();
            got.routed = context->Router()->FindNodeByName("Yard box") == object;
            MapObjectSubject subject(*object, nullptr, MakeEditorPropertyScript(*object));
            got.property = subject.IsPropertyObject();
            IBrowser element;
            std::unique_ptr<PropertyObjectScript> page = subject.MakePageScript(element);
            got.page = page != nullptr;
            if (page) {
                // StartObject answers its own bookkeeping as property values: "inits" gives the
                // number of Init calls, "asset" gives "kept" if Init stored one, and every other
                // id gives the number of SetProperties calls. "handed" is such an other id, not a
                // name that the script knows.
                page->GetPropertyValue("inits", got.inits);
                page->GetPropertyValue("asset", got.asset);
                page->GetPropertyValue("handed", got.handed);
            }
            // Started once: later initialisations and script steps run no second Init.
            W2WorldScriptServices::Get().RunDelayedInits(world);
            // A script step after the second delayed run, so that a start still waiting in the
            // context would also show up as a count of 2.
            context->Update(0.0f);
            if (page)
                page->GetPropertyValue("inits", got.initsAgain);
            page.reset();
        }));
    }
    EXPECT_TRUE(got.queuedFirst) << "a placed object's script waits for the world's delayed initialisation";
    EXPECT_FALSE(got.instanceBefore);
    EXPECT_TRUE(got.running);
    EXPECT_TRUE(got.routed) << "the router knows the object under its script name";
    EXPECT_TRUE(got.property);
    EXPECT_TRUE(got.page);
    EXPECT_EQ(got.inits, "1") << "Init ran";
    EXPECT_EQ(got.asset, "kept") << "Init was handed the object's asset";
    EXPECT_EQ(got.handed, "1") << "the record's soup reached the script once";
    EXPECT_EQ(got.initsAgain, "1");
}

// Checks which of two soups is saved. The object and its script can differ once the script has
// changed its own, and while the script runs the record takes the script's.
TEST_F(AppEditorPropertyScripts, WhileItsScriptRunsThePlacedObjectSavesTheScriptsSoup)
{
    struct Got
    {
        bool running = false, set = false;
        std::string saved, carried;
    } got;
    // Made outside the block so that it is destroyed after the world, whose scripts hold an Asset
    // of this spec.
    std::unique_ptr<MapObjectAssetSpec> spec =
        MakeScenerySpec(100926, "script \"/pageobject\"\nclass \"StartObject\"\n");
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectSoupWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            Objects objects(&world);
            const Zel::PString colour = TagContainer::MakeTagName("colour");
            TagContainer soup = TagContainer::MakeNew();
            soup.SetString(colour, Zel::PString("green"));
            MapObject* object = ReadPlacedObject(spec.get(), "Signal cabin", soup);
            if (objects.AddObject(object) == kWorldNoId) {
                delete object;
                return ADD_FAILURE() << "the object was not added";
            }
            W2WorldScriptServices::Get().RunDelayedInits(world);
            got.running = object->IsScriptRunning();
            std::unique_ptr<PropertyScriptCalls> script = MakeEditorPropertyScript(*object);
            // The script changes the soup it was handed; the object's own copy stays.
            got.set = script && script->SetPropertyValue("colour", std::string("red"));
            // Read before saving, so it shows the object's copy as the script's change left it:
            // still "green".
            got.carried = object->GetProperties().GetString(colour).TextOrEmpty();
            CXStreamDynamicBuffer record;
            object->Save(record);
            record.Seek(0, 0);
            // A second object that joins no list and starts no script, so its properties can come
            // from nowhere but the record. "red" here therefore means that Save asked the script's
            // GetProperties.
            MapObject read(nullptr, SpecReference(spec.get()));
            read.Load(record);
            got.saved = read.GetProperties().GetString(colour).TextOrEmpty();
        }));
    }
    EXPECT_TRUE(got.running);
    EXPECT_TRUE(got.set);
    EXPECT_EQ(got.carried, "green");
    EXPECT_EQ(got.saved, "red") << "the record holds what the script answers";
}

// A change of id takes the object out of its list and puts it back, while a final removal leaves
// it out. The router node and the running script have to survive the first, and the node has to go
// with the second.
TEST_F(AppEditorPropertyScripts, AStartedObjectStaysRoutedUnderANewIdAndLeavesTheRouterWithItsList)
{
    struct Got
    {
        bool routed = false, moved = false, routedAfterMove = false, runningAfterMove = false;
        bool gone = true, inits = false;
    } got;
    std::unique_ptr<MapObjectAssetSpec> spec =
        MakeScenerySpec(100927, "script \"/pageobject\"\nclass \"StartObject\"\n");
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectMoveWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return ADD_FAILURE() << "no script context";
            GSRouter* router = context->Router();
            Objects objects(&world);
            MapObject* object = ReadPlacedObject(spec.get(), "Goods shed", TagContainer());
            // The id is kept because the new one is derived from it below.
            const uint32_t id = objects.AddObject(object);
            if (id == kWorldNoId) {
                delete object;
                return ADD_FAILURE() << "the object was not added";
            }
            W2WorldScriptServices::Get().RunDelayedInits(world);
            got.routed = router->FindNodeByName("Goods shed") == object;
            // Another id of the same half: out of the list and back in.
            got.moved = object->ChangeId(id + 2);
            // Looked up by name again after the move and compared by pointer, so the node must be
            // this same object and not merely some node with its name.
            got.routedAfterMove = router->FindNodeByName("Goods shed") == object;
            got.runningAfterMove = object->IsScriptRunning();
            std::string inits;
            // Init adds one to m_inits, so a second Init on the same script object would read "2".
            // If no script can be made, inits stays empty and the comparison below is false.
            if (std::unique_ptr<PropertyScriptCalls> script = MakeEditorPropertyScript(*object))
                script->GetPropertyValue("inits", inits);
            got.inits = inits == "1";
            // After the removal the list no longer holds the object, so the test deletes it itself
            // at the end of the job.
            objects.GetList().Remove(object);
            // Holds whether the router still finds the name, so false is the wanted result. It is
            // read before the delete, which shows that leaving the list takes the node out, not
            // the object's destructor.
            got.gone = router->FindNodeByName("Goods shed") != nullptr;
            delete object;
        }));
    }
    EXPECT_TRUE(got.routed);
    EXPECT_TRUE(got.moved);
    EXPECT_TRUE(got.routedAfterMove) << "a new id keeps the script's node in the router";
    EXPECT_TRUE(got.runningAfterMove);
    EXPECT_TRUE(got.inits) << "no second Init";
    EXPECT_FALSE(got.gone) << "out of its list, out of the router";
}

// The counterpart to the start tests: without a script in its spec and without a script name, an
// object skips the queue and is complete as soon as it is in the list. The same spec with a name
// does need the start.
TEST_F(AppEditorPropertyScripts, AnObjectThatNeedsNoScriptIsDoneAtOnceAndGetsNoScriptObject)
{
    struct Got
    {
        bool done = false, queued = true, instance = true, needs = true, namedNeeds = false;
    } got;
    // Snapping keeps it a full object; it has no script of its own.
    std::unique_ptr<MapObjectAssetSpec> spec = MakeScenerySpec(100922, "snapmode 1\nsnapgrid 4\n");
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectStartWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            if (!context)
                return ADD_FAILURE() << "no script context";
            Objects objects(&world);
            MapObject* object = ReadPlacedObject(spec.get(), "", TagContainer());
            // Asked before the object is added, while none of its stages has been marked.
            got.needs = object->NeedsScriptStart();
            const size_t pending = context->GetPendingCount();
            if (objects.AddObject(object) == kWorldNoId) {
                delete object;
                return ADD_FAILURE() << "the object was not added";
            }
            // Asks the method and also compares the raw flags with the whole mask. Comparing for
            // equality demands every stage bit; a test for non-zero would pass with a single stage
            // done.
            got.done = object->IsStageDone(DelayedInitClient::kAllStagesDone) &&
                       (object->initFlags & DelayedInitClient::kAllStagesDone) == DelayedInitClient::kAllStagesDone;
            got.queued = context->GetPendingCount() != pending;
            // Run although nothing should be queued, so that an instance or a router node made
            // late would be caught by the next line.
            W2WorldScriptServices::Get().RunDelayedInits(world);
            got.instance = object->instance != 0 || object->router != nullptr;
            // A script name of its own asks for the start-up.
            std::unique_ptr<MapObject> named(ReadPlacedObject(spec.get(), "Shed", TagContainer()));
            // Same spec, with "Shed" in place of the empty name, so the name alone makes the
            // difference. This object joins no list, and the unique_ptr frees it.
            got.namedNeeds = named->NeedsScriptStart();
        }));
    }
    EXPECT_FALSE(got.needs);
    EXPECT_TRUE(got.done) << "all three stages are marked done as it joins the list";
    EXPECT_FALSE(got.queued);
    EXPECT_FALSE(got.instance) << "no script instance, no router node";
    EXPECT_TRUE(got.namedNeeds);
}

// The runtime's own lines while a script fails on purpose (its error is the point).
std::vector<std::string>& ScriptLines()
{
    // A function static, because the log callback below is a lambda without captures and needs a
    // place it can reach by itself. The cases share it, and the test empties it at the end.
    static std::vector<std::string> lines;
    return lines;
}

// Runs three ways of failing through the same checks. In each the object must stay in its list, be
// marked as failed, not count as running and leave a single log line that gives the reason.
TEST_F(AppEditorPropertyScripts, AScriptThatCannotStartLeavesItsObjectPlacedAndLogsOneLine)
{
    // Each row has its own content number, the class the spec names and a piece of the expected
    // log line. NoSuchObject is declared nowhere in pageobject.gs, FailingObject calls Init on a
    // member that was never set, and SideObject derives from GameObject and not from MapObject.
    const struct
    {
        int32_t content;
        const char* cls;
        const char* line;
    } cases[] = {
        {100923, "NoSuchObject", "has no script class"},
        {100924, "FailingObject", "failed in its script's Init"},
        {100925, "SideObject", "names a script class that is no MapObject"},
    };
    for (const auto& c : cases) {
        // Adds the class name to any failure message in this round, since the three cases share
        // the same expectations.
        SCOPED_TRACE(c.cls);
        struct Got
        {
            bool placed = false, failed = false, running = true;
            size_t lines = 0, allLines = 0;
        } got;
        std::unique_ptr<MapObjectAssetSpec> spec =
            MakeScenerySpec(c.content, std::string("script \"/pageobject\"\nclass \"") + c.cls + "\"\n");
        {
            W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectStartWorld"));
            ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
                Objects objects(&world);
                MapObject* object = ReadPlacedObject(spec.get(), std::string("Broken ") + c.cls, TagContainer());
                const uint32_t id = objects.AddObject(object);
                if (id == kWorldNoId) {
                    delete object;
                    return ADD_FAILURE() << "the object was not added";
                }
                const GSLogCallback before = GSGetLogCallback();
                // Redirected just for the delayed run, where the script error is provoked, and
                // restored right after it. The previous callback is saved first so that the
                // runtime's later messages go where they went before.
                GSSetLogCallback([](const char* text) { ScriptLines().push_back(text); });
                // Opened after the object was added, so the counts below cover the delayed run and
                // not the loading or placing.
                EngineLogCapture log;
                W2WorldScriptServices::Get().RunDelayedInits(world);
                GSSetLogCallback(before);
                // Looked up by the id that AddObject gave, which shows that the failed start
                // neither removed the object nor changed its id.
                got.placed = objects.GetList().GetItem(id) == object;
                got.failed = object->HasScriptFailed();
                got.running = object->IsScriptRunning();
                // One count takes all lines from this stage function, the other the lines with the
                // expected reason. Both must be 1: the first rules out extra messages, the second
                // a message for the wrong cause.
                got.lines = log.Count("MapObject::DelayedInitStage");
                got.allLines = log.Count(c.line);
            }));
        }
        EXPECT_TRUE(got.placed);
        EXPECT_TRUE(got.failed);
        EXPECT_FALSE(got.running);
        EXPECT_EQ(got.lines, 1u);
        EXPECT_EQ(got.allLines, 1u);
    }
    ScriptLines().clear();
}

} // namespace appeditorpropertyscripts
