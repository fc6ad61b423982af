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
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptStandIns.h"

#include "MapObject.h"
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

const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"browser.gs", R"(
include "gs.gs"
game class Browser isclass GameObject {
  public native void LoadHTMLString(string text);
};
)"},
    // Placed objects' classes build on the installed PropertyObject's declarations.
    {"mapobject.gs", R"(
include "gs.gs"
include "propertyobject.gs"
game class MapObject isclass PropertyObject {};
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
    browser.LoadHTMLString("<html><body><a href='live://property/superelevation-degree'>Degree " + m_degree + "</a></body></html>");
  }
};
)"},
});

constexpr KUID kPageLibrary{570470, 100911, 0};
constexpr KUID kNotALibrary{570470, 100912, 0};

// The fixture assets, installed once into the test program's database (opened with the vehicles' fixtures).
void EnsureLibraryAssets()
{
    vehicletest::EnsureVehicleAssets();
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-objectpage");
        bool ok = true;
        for (const auto& [kuid, folder, config] :
             {std::tuple{kPageLibrary, "pagelibrary", "kind \"library\"\nscript \"/pagelibrary\"\nclass \"PageLibrary\"\n"},
              std::tuple{kNotALibrary, "driver", "kind \"drivercharacter\"\n"}}) {
            const std::filesystem::path path = std::filesystem::path(copy.Path()) / folder;
            std::filesystem::create_directories(path);
            std::ofstream(path / "config.txt") << "kuid " << kuid.ToStringWithPrefix("").Text() << "\n"
                                               << config << "username \"Fixture " << folder << "\"\nholvar-build 3.5\n";
            ok = vosktest::InstallFixtureFolder(path.string()) == kuid && ok;
        }
        KOBInvalidateSpecResolution();
        return ok;
    }();
    ASSERT_TRUE(installed);
}

// A browser element that keeps the last page shown in it.
struct Element : IBrowser
{
    void ShowHTML(const CXURL& url, const HTMLBuffer& buffer) override
    {
        shown = buffer.GetText().TextOrEmpty();
        IBrowser::ShowHTML(url, buffer);
    }
    std::string shown;
};

// The links that reach the element's own handler.
struct Links : LiveHTML
{
    void OnLiveLink(const CXURL& url) override { seen.push_back(url.Format().TextOrEmpty()); }
    std::vector<std::string> seen;
};

class AppEditorPropertyScripts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOWorld::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        GSOSoup::RegisterNatives();
        GameBrowser::RegisterNatives();
        GSOAsset::InstallMakers();
        GSOSoup::InstallMakers();
        std::vector<const char*> installed = worldscripttest::Installed();
        installed.push_back("propertyobject.gs");
        // The browser and the installed PropertyObject before the classes that build on them.
        std::vector<const char*> order = worldscripttest::CompileOrder({"pageobject", "holvargameobject", "pagelibrary"});
        order.insert(std::find(order.begin(), order.end(), std::string_view("mapobject")),
                     {"browser", "propertyobject"});
        s_scripts = new vosktest::ScriptLibraries("wiring-objectpage", kSources, installed, order);
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        GSOSoup::LoadScriptClasses();
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        EnsureLibraryAssets();
        m_maker = HolvarScriptLibrary::GetMaker();
        GSOLibrary::InstallMaker();
    }
    void TearDown() override { HolvarScriptLibrary::SetMaker(m_maker); }
    HolvarScriptLibrary::Maker m_maker = nullptr;
    static vosktest::ScriptLibraries* s_scripts;
};

vosktest::ScriptLibraries* AppEditorPropertyScripts::s_scripts = nullptr;

TEST_F(AppEditorPropertyScripts, APlacedObjectsScriptAnswersItsPageAndBuildsItIntoTheElement)
{
    struct Got
    {
        bool made = false, property = false, set = false, setChoice = false, link = false, refreshed = false;
        bool again = false, linksKept = false, released = false;
        std::string type, name, description, value, afterSet, pace, links, page, pageAfterSet;
        std::vector<std::string> choices, followed;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("ObjectPageWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(world);
            GSRuntime::GSClass* cls = vosktest::ScriptLibraries::Find("pageobject.gsl", "PageObject");
            if (!context || !cls)
                return ADD_FAILURE() << "no script context or class";
            MapObject object(nullptr, SpecReference());
            object.SetName("Signal box");
            if (!object.SetScriptClass(cls, context) || !context->Router()->AddNode(&object))
                return ADD_FAILURE() << "the object has no script";
            {
                MapObjectSubject subject(object, nullptr, MakeEditorPropertyScript(object));
                got.property = subject.IsPropertyObject();
                Element element;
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
                got.set = page->SetPropertyValue("speed", 60.5f);
                page->GetPropertyValue("speed", got.afterSet);
                got.setChoice = page->SetPropertyValue("pace", std::string("fast"), int32_t(1));
                page->GetPropertyValue("pace", got.pace);
                got.link = page->LinkPropertyValue("pick");
                page->GetPropertyValue("pick", got.links);

                got.refreshed = page->PropertyBrowserRefresh();
                got.page = element.shown;
                got.linksKept = element.liveHandler == links;
                CXURL url;
                url.Parse("live://property/speed");
                element.Navigate(url);
                got.followed = links->seen;
                page->SetPropertyValue("speed", 12.0f);
                got.again = page->PropertyBrowserRefresh();
                got.pageAfterSet = element.shown;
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

TEST_F(AppEditorPropertyScripts, AnObjectWithoutAPropertyObjectScriptHasNoPage)
{
    struct Got
    {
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
            got.unscripted = MakeEditorPropertyScript(bare) != nullptr;
            MapObject object(nullptr, SpecReference());
            if (!object.SetScriptClass(plain, context))
                return ADD_FAILURE() << "the object has no script";
            std::unique_ptr<PropertyScriptCalls> script = MakeEditorPropertyScript(object);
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
            got.none = MakeEditorLibraryScript(world, kNotALibrary) != nullptr;
            std::unique_ptr<PropertyScriptCalls> library = MakeEditorLibraryScript(world, kPageLibrary);
            if (!library)
                return ADD_FAILURE() << "no library script";
            got.made = true;
            got.property = library->IsPropertyObject();
            library->GetPropertyType("superelevation-degree", got.type);
            Element element;
            {
                ScriptPageScript page(*library, element);
                got.refreshed = page.PropertyBrowserRefresh();
                got.page = element.shown;
                got.set = page.SetPropertyValue("superelevation-degree", 4.0f);
                page.GetPropertyValue("superelevation-degree", got.value);
                got.again = page.PropertyBrowserRefresh();
                got.pageAgain = element.shown;
            }
            // The same library object the next time.
            std::unique_ptr<PropertyScriptCalls> same = MakeEditorLibraryScript(world, kPageLibrary);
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
    EXPECT_TRUE(got.set);
    EXPECT_EQ(got.value, "set 4") << "SetPropertyValue(string,float)";
    EXPECT_TRUE(got.again);
    EXPECT_NE(got.pageAgain.find("Degree set 4"), std::string::npos) << got.pageAgain;
}

} // namespace appeditorpropertyscripts
