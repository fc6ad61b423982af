// A session rule's script answers its property page: the property calls by
// signature with their texts, numbers and lists, and the page built by the
// script into a browser element through a script browser, whose links stay
// the element's own handler's (the property page's), not the script's. The
// rule overrides the installed PropertyObject's declarations.

#include "AppWorldScripts.h"
#include "PostedJobSupport.h"
#include "PropertyPageScriptsSupport.h"
#include "ScriptCompileSupport.h"
#include "TestSupport.h"
#include "ThreeAssetFixture.h"
#include "VehiclesTestSupport.h"
#include "WorldScriptStandIns.h"

#include "asset/GSOAsset.h"
#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "manager/KOBSpecLookup.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehaviorTemplate.h"
#include "soup/GSOSoup.h"
#include "state/W2WorldState.h"
#include "tracksearch/GSOTrackSearch.h"
#include "world/GSOWorld.h"
#include "world/GSOWorldRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace appworldrulepage {

// Each SetPropertyValue overload of PageRule writes fields of its own (the float one m_speed, the
// int one m_trains, the list one m_choice and m_index), so a call that reached the wrong signature
// would show up in the value read back. LinkPropertyValue only counts, and any id other than
// speed, trains and pace reads that count. PlainRule adds nothing, which leaves it the inherited
// answers.
const std::vector<vosktest::ScriptLibraries::Source> kSources = worldscripttest::WithStandIns({
    {"browser.gs", R"(
include "gs.gs"
game class Browser isclass GameObject {
  public native void LoadHTMLString(string text);
};
)"},
    // The rule classes build on the installed PropertyObject's declarations.
    {"scenariobehavior.gs", R"(
include "gs.gs"
include "asset.gs"
include "propertyobject.gs"
game class ScenarioBehavior isclass PropertyObject {
  public void Init(Asset asset) {}
};
)"},
    {"pagerule.gs", R"(
include "scenariobehavior.gs"
game class PageRule isclass ScenarioBehavior {
  string m_speed = "40";
  string m_choice = "slow";
  int m_index = 0;
  int m_trains = 3;
  int m_links = 0;
  public string GetPropertyType(string id) {
    if (id == "speed") return "float, 0, 120, 0.5";
    if (id == "trains") return "int, 1, 9, 1";
    if (id == "pace") return "list, 1";
    return "link";
  }
  public string GetPropertyName(string id) { return "Name of " + id; }
  public string GetPropertyDescription(string id) { return "About " + id; }
  public string GetPropertyValue(string id) {
    if (id == "speed") return m_speed;
    if (id == "trains") return "" + m_trains;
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
  public void SetPropertyValue(string id, int value) { m_trains = value; }
  public void SetPropertyValue(string id, string value, int index) { m_choice = value; m_index = index; }
  public void LinkPropertyValue(string id) { m_links = m_links + 1; }
  public void PropertyBrowserRefresh(Browser browser) {
    browser.LoadHTMLString("<html><body><a href='live://property/speed'>Speed " + m_speed + "</a></body></html>");
  }
};
game class PlainRule isclass ScenarioBehavior {};
)"},
    // A template asset has no script: its spec names this class.
    {"scenariobehaviortemplate.gs", R"(
include "scenariobehavior.gs"
game class ScenarioBehaviorTemplate isclass ScenarioBehavior {
  public string GetPropertyValue(string id) { return "template " + id; }
};
)"},
});

// These ids are both written into the fixtures' config.txt and compared with what the install
// returns, so each must differ from the others and from the ids other suites install into the same
// database.
constexpr KUID kPageRule{570470, 100901, 0};
constexpr KUID kPlainRule{570470, 100902, 0};
constexpr KUID kTemplate{570470, 100903, 0};

// The fixture assets, installed once into the test program's database (opened with the vehicles' fixtures).
void EnsureRuleAssets()
{
    // Runs on every call and ahead of the installs, because it opens the database they go into.
    vehicletest::EnsureVehicleAssets();
    // A function-local static runs its initializer once per process, so later tests and repeated
    // rounds reuse the first result. A failed install is remembered too and fails the assertion
    // below each time instead of being tried again.
    static const bool installed = [] {
        vosktest::TempFolder copy("wiring-rulepage");
        bool ok = true;
        // Both rules name the same script and differ only in their class line, so the differences
        // between their pages come from PageRule's overrides and not from the assets.
        for (const auto& [kuid, folder, cls] :
             {std::tuple{kPageRule, "pagerule", "PageRule"}, std::tuple{kPlainRule, "plainrule", "PlainRule"}}) {
            const std::filesystem::path path = std::filesystem::path(copy.Path()) / folder;
            std::filesystem::create_directories(path);
            // The stream is a temporary that closes at the end of the statement. That writes the
            // config out before the install below reads the folder; a named stream still open at
            // that point could leave it incomplete.
            std::ofstream(path / "config.txt") << "kuid " << kuid.ToStringWithPrefix("").Text()
                                               << "\nkind \"behavior\"\nscript \"/pagerule\"\nclass \"" << cls
                                               << "\"\nusername \"Fixture " << folder << "\"\nholvar-build 3.5\n";
            // The install stands to the left of the && so that it runs even after an earlier one
            // failed; with ok first, one failure would skip the rest.
            ok = vosktest::InstallFixtureFolder(path.string()) == kuid && ok;
        }
        const std::filesystem::path path = std::filesystem::path(copy.Path()) / "ruletemplate";
        std::filesystem::create_directories(path);
        // No script or class line here, which is what makes the class come from elsewhere. The
        // texts go through the string table: template-description names about, whose text "Run at
        // $(speed)" with the default 40 reads "Run at 40", and display-name names speed-name,
        // which reads "Speed".
        std::ofstream(path / "config.txt") << "kuid " << kTemplate.ToStringWithPrefix("").Text()
                                           << "\nkind \"behavior-template\"\nusername \"Fixture template\"\n"
                                              "description \"Runs one rule\"\ntemplate-description \"about\"\n"
                                              "template-properties\n{\n  speed\n  {\n    display-name \"speed-name\"\n"
                                              "    type \"float\"\n    default-value \"40\"\n  }\n}\n"
                                              "string-table\n{\n  about \"Run at $(speed)\"\n  speed-name \"Speed\"\n}\n"
                                              "holvar-build 3.5\n";
        ok = vosktest::InstallFixtureFolder(path.string()) == kTemplate && ok;
        // Comes after the last install, so that the lookups the tests make are resolved with all
        // three assets in place.
        KOBInvalidateSpecResolution();
        return ok;
    }();
    // A fatal assertion leaves only this function, so SetUp goes on after it; gtest then skips the
    // test body because a fatal failure was recorded.
    ASSERT_TRUE(installed);
}

using propertypagetest::Links;

// The compiled scripts are shared by the whole suite, while the assets and native script classes
// are made ready before each test. Tests therefore must not change or delete s_scripts.
class AppWorldRulePage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_scripts = propertypagetest::CompilePageScripts("wiring-rulepage", kSources, {"pagerule", "scenariobehaviortemplate"},
                                                         "scenariobehavior");
    }
    static void TearDownTestSuite()
    {
        // Cleared after the delete so that no stale pointer is left between rounds; a repeated run
        // enters SetUpTestSuite again and compiles a new set.
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        EnsureRuleAssets();
        ASSERT_TRUE(GSOAsset::LoadScriptClasses());
        GSOSoup::LoadScriptClasses();
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
    }
    static vosktest::ScriptLibraries* s_scripts;
};

vosktest::ScriptLibraries* AppWorldRulePage::s_scripts = nullptr;

TEST_F(AppWorldRulePage, TheRulesScriptAnswersThePageAndBuildsItIntoTheElement)
{
    // Holds copies only, so nothing in it points into the world, its scripts or the browser
    // elements, all of which are gone when the checks at the end run.
    struct Got
    {
        std::string type, name, description, value, afterSet, trains, pace, links, page, pageAfterSet;
        std::vector<std::string> choices;
        bool set = false, setWhole = false, setChoice = false, link = false, refreshed = false, again = false;
        bool sameBrowser = false, linksKept = false, releasedKept = false, released = false;
        bool plainRefresh = true, plainType = true;
        std::vector<std::string> followed;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RulePageWorld"));
        // The job fills got by reference and the checks read it straight afterwards, so this
        // relies on the job having run by the time the call returns. The world lives in the inner
        // block and ends before the checks.
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldRuleHost host(world);
            std::unique_ptr<BehaviorScript> script = host.CreateScript(kPageRule, false);
            std::unique_ptr<BehaviorScript> plain = host.CreateScript(kPlainRule, false);
            // The script browser is reached through the concrete class, hence the cast. The
            // pointer only borrows: script stays the owner and must outlive every use of it.
            auto* world_script = dynamic_cast<GSOBehaviorScript*>(script.get());
            // Returns from the job alone. The checks after the block still run, on whatever got
            // held at this point.
            if (!world_script || !plain)
                return ADD_FAILURE() << "no rule scripts";
            script->GetPropertyType("speed", got.type);
            script->GetPropertyName("speed", got.name);
            script->GetPropertyDescription("speed", got.description);
            script->GetPropertyValue("speed", got.value);
            script->GetPropertyElementList("pace", got.choices);
            // The float literal picks the float overload. The script casts to int before storing,
            // so 60.5 becomes "set 60", and the prefix proves that the script's own setter ran.
            got.set = script->SetPropertyValue("speed", 60.5f);
            script->GetPropertyValue("speed", got.afterSet);
            got.setWhole = script->SetPropertyValue("trains", int32_t(7));
            script->GetPropertyValue("trains", got.trains);
            // The explicit types pick the overload for a list choice, which takes both the text
            // and its index. The getter joins the two, so "fast" and 1 read back as "fast 1" and a
            // lost index would show.
            got.setChoice = script->SetPropertyValue("pace", std::string("fast"), int32_t(1));
            script->GetPropertyValue("pace", got.pace);
            // "pick" is none of the ids the script tests for, so its type is a link and its value
            // the link count, which goes from 0 to 1 here.
            got.link = script->LinkPropertyValue("pick");
            script->GetPropertyValue("pick", got.links);

            IBrowser page;
            auto* links = new Links();
            // The handler has to be in place before the refresh, since the point is whether
            // building the page replaces it. The plain pointer is kept for that comparison and for
            // reading the links it saw.
            page.SetLiveHandler(links);
            got.refreshed = script->PropertyBrowserRefresh(page);
            GameBrowser* browser = world_script->GetPropertyBrowser();
            // Without a script browser the page text becomes empty, so the search for "Speed set
            // 60" fails as a check instead of crashing the job.
            got.page = browser ? browser->GetPage().GetText().TextOrEmpty() : "";
            got.linksKept = page.liveHandler == links;
            CXURL url;
            url.Parse("live://property/speed");
            // Follows the same address the script wrote into its page, on the element and not on
            // the script browser; the element's handler should then have seen exactly this one
            // link.
            page.Navigate(url);
            got.followed = links->seen;
            // A second value before the second refresh tells a rebuilt page from a kept one: the
            // text must now read "set 12", while the script browser must still be the object from
            // the first refresh.
            script->SetPropertyValue("speed", 12.0f);
            got.again = script->PropertyBrowserRefresh(page);
            got.sameBrowser = world_script->GetPropertyBrowser() == browser;
            got.pageAfterSet = browser ? browser->GetPage().GetText().TextOrEmpty() : "";
            // Must follow the comparisons with the earlier browser pointer, which is not to be
            // used after this. The element itself stays, so its handler can still be checked.
            script->ReleasePropertyBrowser();
            got.released = world_script->GetPropertyBrowser() == nullptr;
            got.releasedKept = page.liveHandler == links;

            // A rule whose class keeps the base methods: empty answers, and a page the base leaves empty.
            IBrowser other;
            std::string type;
            // The expected answer of the inherited method is the text "null", not an empty string.
            // The && reads it only if the call reported success.
            got.plainType = plain->GetPropertyType("speed", type) && type == "null";
            got.plainRefresh = plain->PropertyBrowserRefresh(other);
            plain->ReleasePropertyBrowser();
        }));
    }
    EXPECT_EQ(got.type, "float, 0, 120, 0.5");
    EXPECT_EQ(got.name, "Name of speed");
    EXPECT_EQ(got.description, "About speed");
    EXPECT_EQ(got.value, "40");
    EXPECT_EQ(got.choices, (std::vector<std::string>{"slow", "fast"}));
    EXPECT_TRUE(got.set);
    EXPECT_EQ(got.afterSet, "set 60") << "SetPropertyValue(string,float)";
    EXPECT_TRUE(got.setWhole);
    EXPECT_EQ(got.trains, "7") << "SetPropertyValue(string,int)";
    EXPECT_TRUE(got.setChoice);
    EXPECT_EQ(got.pace, "fast 1") << "SetPropertyValue(string,string,int)";
    EXPECT_TRUE(got.link);
    EXPECT_EQ(got.links, "1");
    EXPECT_TRUE(got.refreshed);
    EXPECT_NE(got.page.find("Speed set 60"), std::string::npos) << got.page;
    EXPECT_TRUE(got.linksKept) << "the element's links stay its own handler's";
    EXPECT_EQ(got.followed, std::vector<std::string>{"live://property/speed"});
    EXPECT_TRUE(got.again);
    EXPECT_TRUE(got.sameBrowser) << "one script browser per element";
    EXPECT_NE(got.pageAfterSet.find("Speed set 12"), std::string::npos) << got.pageAfterSet;
    EXPECT_TRUE(got.released);
    EXPECT_TRUE(got.releasedKept);
    EXPECT_TRUE(got.plainType);
    EXPECT_TRUE(got.plainRefresh) << "the base method runs and builds nothing";
}

// A rule template asset reaches the world's rules through the world's host:
// its configuration, name and description (so the template reads its
// properties and its description text), and a script of the class its spec
// names, since the asset has none of its own. A rule asset is no template
// and a template no rule.
TEST_F(AppWorldRulePage, ARuleTemplateHasItsSpecAndTheTemplateClassesScript)
{
    struct Got
    {
        // Each flag starts at the opposite of what is expected, and scriptValue at a text no
        // script returns, so a job that ends early cannot pass by its defaults.
        bool found = false, ruleAsTemplate = true, templateAsRule = true, hasSpec = false;
        std::string name, description, text, scriptValue = "none", speedName, ruleName;
        bool templateScript = false, ruleScriptAsTemplate = true, templateScriptAsRule = true;
    } got;
    {
        W2WorldState world(nullptr, nullptr, nullptr, CXString("RuleTemplateWorld"));
        ASSERT_TRUE(vosktest::RunPostedJob(world, [&] {
            GSOWorldRuleHost host(world);
            TagContainer config;
            got.found = host.GetTemplateSpec(kTemplate, config, got.name, got.description);
            // Outputs of their own, so that the lookup expected to fail cannot overwrite the name
            // and description already gathered for the template.
            TagContainer other;
            std::string otherName, otherDescription;
            got.ruleAsTemplate = host.GetTemplateSpec(kPageRule, other, otherName, otherDescription);
            got.templateAsRule = host.GetBehaviorSpec(kTemplate, got.ruleName);
            // The second argument asks for a template's script; the rules above pass false. The
            // answer "template speed" can come only from ScenarioBehaviorTemplate's override,
            // which shows which class was chosen.
            std::unique_ptr<BehaviorScript> script = host.CreateScript(kTemplate, true);
            got.templateScript = script != nullptr;
            if (script)
                script->GetPropertyValue("speed", got.scriptValue);
            // Asks for each asset as the other sort. Only whether a script came back is kept, and
            // a script made here would be destroyed at the end of its statement.
            got.ruleScriptAsTemplate = host.CreateScript(kPageRule, true) != nullptr;
            got.templateScriptAsRule = host.CreateScript(kTemplate, false) != nullptr;

            BehaviorList rules(host);
            // Built from the list and the id alone, so its spec has to come through the list's
            // host. Declared after rules and host, it is destroyed before both.
            ScenarioBehaviorTemplate rule(rules, kTemplate);
            got.hasSpec = rule.HasTemplateSpec();
            got.text = rule.GetDescription();
            // The lookup by at() needs a key that exists, hence the test first; a missing property
            // leaves speedName empty and fails the check below.
            if (rule.HasTemplateProperty("speed"))
                got.speedName = rule.GetTemplateProperties().at("speed").displayName;
        }));
    }
    EXPECT_TRUE(got.found);
    EXPECT_EQ(got.name, "Fixture template");
    EXPECT_EQ(got.description, "Runs one rule");
    EXPECT_FALSE(got.ruleAsTemplate);
    EXPECT_FALSE(got.templateAsRule);
    EXPECT_TRUE(got.templateScript);
    EXPECT_EQ(got.scriptValue, "template speed");
    EXPECT_FALSE(got.ruleScriptAsTemplate);
    EXPECT_FALSE(got.templateScriptAsRule);
    EXPECT_TRUE(got.hasSpec);
    EXPECT_EQ(got.text, "Run at 40");
    EXPECT_EQ(got.speedName, "Speed");
}

} // namespace appworldrulepage
