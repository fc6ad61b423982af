// A session rule's properties window shows its script's property page: the
// script builds the page into the window's browser element, a property link
// followed on the page opens the value prompt the property's type asks for,
// and the prompt's answer goes back to the script, marking the dialog
// changed; cancel puts the properties of the opening back. View only, links
// open nothing; a rule whose class is no PropertyObject shows no page.

#include "properties/DlgProperties.h"
#include "properties/DlgPropertiesWindow.h"
#include "propedit/DlgPropEditWindow.h"
#include "rules/BehaviorList.h"
#include "rules/RulePropertiesWindows.h"
#include "rules/ScenarioBehavior.h"

#include "browser/IBrowser.h"
#include "element/UIWindowSystem.h"
#include "html/HTMLBuffer.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "dialog/LayoutElements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace rulepropertypagetests
{

// Host::CreateScript compares the asset with kSpeedRule, so that rule's script is a PropertyObject
// and kPlainRule's is not. The fixture adds them in this order, which makes index 0 the speed rule
// and index 1 the plain one.
const KUID kSpeedRule(700020, 31, 0), kPlainRule(700020, 32, 0);

// A rule script with one property, "speed" (a number from 0 to 120 in
// steps of 0.5, labelled "Speed"), and one link, "pick"; every call is logged.
struct PageScript : BehaviorScript
{
    explicit PageScript(bool propertyObject) : propertyObject(propertyObject) {}
    bool IsPropertyObject() const override { return propertyObject; }
    // std::to_string writes six decimals, so a speed of 40 is stored as "40.000000". The cancel
    // test expects that text back in the log.
    bool GetProperties(TagContainer& out) override
    {
        out = TagContainer::MakeNew();
        out.SetString(Zel::PString("speed"), Zel::PString(std::to_string(speed).c_str()));
        return true;
    }
    // The text is logged as it came, before it is parsed, so a test can compare the exact string.
    // std::stof throws on empty text, so the container must hold "speed" as a number, the way
    // GetProperties writes it.
    bool SetProperties(const TagContainer& in) override
    {
        log.push_back("SetProperties " + std::string(in.GetString(Zel::PString("speed")).TextOrEmpty()));
        speed = std::stof(in.GetString(Zel::PString("speed")).TextOrEmpty());
        return true;
    }
    // The type text carries the prompt's limits and step, here 0, 120 and 0.5. An unknown key
    // still returns true, with an empty type.
    bool GetPropertyType(const std::string& key, std::string& type) override
    {
        type = key == "speed" ? "float, 0, 120, 0.5" : key == "pick" ? "link" : "";
        return true;
    }
    bool GetPropertyName(const std::string& key, std::string& label) override
    {
        label = key == "speed" ? "Speed" : key;
        return true;
    }
    bool GetPropertyDescription(const std::string&, std::string& text) override
    {
        text = "How fast";
        return true;
    }
    // "%g" drops trailing zeros, so 40.0f becomes "40", which is what the prompt must show. The
    // key is ignored: the speed is the answer for each property.
    bool GetPropertyValue(const std::string&, std::string& value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(speed));
        value = text;
        return true;
    }
    // The value is logged with std::to_string, so 119.5 appears as "119.500000" in the expected
    // log.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        log.push_back("SetPropertyValue(string,float) " + key + " " + std::to_string(value));
        speed = value;
        return true;
    }
    bool LinkPropertyValue(const std::string& key) override
    {
        log.push_back("LinkPropertyValue " + key);
        return true;
    }
    // Each build adds one entry to pages, so its size counts how often the page was built and its
    // entries tell into which browser. The page offers only the speed link; the tests follow
    // "pick" by navigating to it directly.
    bool PropertyBrowserRefresh(IBrowser& page) override
    {
        pages.push_back(&page);
        page.ShowHTML(page.currentURL, HTMLBuffer("<html><body><a href='live://property/speed'>Speed</a></body></html>"));
        return true;
    }
    void ReleasePropertyBrowser() override { ++releases; }

    bool propertyObject;
    float speed = 40.0f;
    std::vector<std::string> log;
    // Browsers passed in by the window, one entry for each build; the script does not own them.
    std::vector<IBrowser*> pages;
    int32_t releases = 0;
};

struct Host : BehaviorHost
{
    bool GetBehaviorSpec(const KUID& k, std::string& name) override
    {
        name = "Rule " + std::to_string(k.contentId);
        return true;
    }
    // The caller owns the script through the unique_ptr. made keeps only a plain pointer, valid as
    // long as the caller keeps the script alive.
    std::unique_ptr<BehaviorScript> CreateScript(const KUID& asset, bool) override
    {
        auto script = std::make_unique<PageScript>(asset == kSpeedRule);
        made.push_back(script.get());
        return script;
    }
    std::vector<PageScript*> made;
};

IElement* MakeBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

class RulePropertyPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "htmlbox" makes a browser, as in the program.
        RegisterLayoutElement("htmlbox", &MakeBrowser);
        system.SetScreenSize(1024, 768);
        // The order index is read from made before the rule is pushed, so the rules get 0 and 1,
        // matching their places in made.
        for (const KUID& kuid : {kSpeedRule, kPlainRule}) {
            auto* rule = new ScenarioBehavior(rules, kuid);
            rule->SetOrderIndex(int32_t(made.size()));
            ASSERT_NE(rules.Add(rule, WorldList::kModeEven), kWorldNoId);
            rule->InitialiseScript();
            made.push_back(rule);
        }
        // One script for each rule, so host.made[i] is the script of made[i]; the tests rely on
        // the two lists lining up.
        ASSERT_EQ(host.made.size(), 2u);
    }
    // The windows go first, while the rules and scripts they show still exist. Clearing the
    // "htmlbox" entry then keeps this suite's browser factory from staying registered for later
    // tests.
    void TearDown() override
    {
        system.TearDown();
        RegisterLayoutElement("htmlbox", nullptr);
    }
    // Gives null when no properties window came up or it is of another type, so a test asserts the
    // result before using it.
    DlgPropertiesWindow* Open(ScenarioBehavior& rule, bool readOnly)
    {
        properties.EditProperties(rule, readOnly);
        return dynamic_cast<DlgPropertiesWindow*>(properties.GetWindow());
    }
    // Navigates the browser itself, so following a link needs neither a drawn page nor a mouse
    // position. A failed assertion here only leaves this helper; the calling test runs on.
    static void Follow(DlgPropertiesWindow& window, const char* link)
    {
        auto* page = dynamic_cast<IBrowser*>(window.Find("HTML"));
        ASSERT_NE(page, nullptr);
        CXURL url;
        url.Parse(link);
        page->Navigate(url);
    }
    static void Click(IElement* element)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, 1);
    }

    // Members are destroyed in reverse order: properties goes before the rules, and the rules
    // before the host and the window system they were built on. Keep that order when adding
    // fields.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    Host host;
    BehaviorList rules{host};
    std::vector<ScenarioBehavior*> made;
    RulePropertiesWindows properties{&system, nullptr};
};

TEST_F(RulePropertyPageTest, APropertyLinkOpensItsPromptWhoseAnswerTheScriptTakes)
{
    PageScript& script = *host.made[0];
    DlgPropertiesWindow* window = Open(*made[0], false);
    ASSERT_NE(window, nullptr);
    auto* page = dynamic_cast<IBrowser*>(window->Find("HTML"));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsVisible());
    ASSERT_NE(window->Find("BLNK"), nullptr);
    // "HTML" and "BLNK" take turns: with a property page the browser is visible and the blank
    // element hidden, and without one it is the other way round.
    EXPECT_FALSE(window->Find("BLNK")->IsVisible());
    ASSERT_EQ(script.pages, std::vector<IBrowser*>{page}) << "the script built its page into the window's browser";
    EXPECT_EQ(page->liveHandler, window->GetPage()) << "the page's links come to the property page";

    // A link of another host opens nothing.
    Follow(*window, "live://other/speed");
    EXPECT_EQ(window->GetPageDialogs()->GetOpenPrompt(), nullptr);

    // The speed link, in capitals too: the number prompt from 0 to 120 in steps of 0.5.
    Follow(*window, "live://PROPERTY/speed");
    DlgPropEditWindow* prompt = window->GetPageDialogs()->GetOpenPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetLayerName(), "PED2") << "the number prompt";
    EXPECT_EQ(prompt->GetPrompt().GetCaption(), "Speed:");
    EXPECT_EQ(prompt->GetPrompt().GetValueText(), "40");
    Click(prompt->Find("INCV"));
    EXPECT_FLOAT_EQ(prompt->GetPrompt().GetFloatValue(), 40.5f) << "one step of 0.5";
    // From 40.5, 200 more steps of 0.5 would reach 140.5, so the clicks run well into the maximum.
    // The single step down afterwards gives 119.5, the value the script receives.
    for (int i = 0; i < 200; ++i)
        Click(prompt->Find("INCV"));
    EXPECT_FLOAT_EQ(prompt->GetPrompt().GetFloatValue(), 120.0f) << "no further than the maximum";
    Click(prompt->Find("DECV"));
    EXPECT_TRUE(script.log.empty()) << "nothing reaches the script before accept";
    Click(prompt->Find("VW_L"));
    // Comparing the whole log proves that all the stepping stayed inside the prompt and accept
    // made exactly one call.
    EXPECT_EQ(script.log, std::vector<std::string>{"SetPropertyValue(string,float) speed 119.500000"});
    EXPECT_EQ(script.pages.size(), 2u) << "the page built again after the change";
    EXPECT_TRUE(properties.GetDialog()->IsModified());
    EXPECT_EQ(window->GetPageDialogs()->GetOpenPrompt(), nullptr);

    // A link property is followed at once and the page built again.
    Follow(*window, "live://property/pick");
    EXPECT_EQ(script.log.back(), "LinkPropertyValue pick");
    EXPECT_EQ(script.pages.size(), 3u);

    // Cancel gives the script the properties it had at opening; the page's script browser goes.
    Click(window->GetOverlay(1));
    system.Update();
    // The script held 119.5 by now; the text is the one GetProperties gave at opening, so cancel
    // also undoes answers already accepted in a prompt.
    EXPECT_EQ(script.log.back(), "SetProperties 40.000000");
    EXPECT_FLOAT_EQ(script.speed, 40.0f);
    EXPECT_EQ(script.releases, 1);
}

TEST_F(RulePropertyPageTest, ViewOnlyLinksOpenNothingAndARuleWithoutPropertiesShowsNoPage)
{
    PageScript& script = *host.made[0];
    DlgPropertiesWindow* window = Open(*made[0], true);
    ASSERT_NE(window, nullptr);
    // View only still builds the page once; it is only following the links that has no effect, for
    // the prompt kind as well as the direct one.
    ASSERT_EQ(script.pages.size(), 1u) << "the page is shown";
    Follow(*window, "live://property/speed");
    Follow(*window, "live://property/pick");
    EXPECT_EQ(window->GetPageDialogs()->GetOpenPrompt(), nullptr);
    EXPECT_TRUE(script.log.empty());
    Click(window->GetOverlay(1));
    system.Update();

    // Opened for editing, so the missing page comes from the script's class and not from view
    // only.
    window = Open(*made[1], false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(host.made[1]->pages.empty());
    EXPECT_EQ(window->GetPage(), nullptr);
    ASSERT_NE(window->Find("HTML"), nullptr);
    EXPECT_FALSE(window->Find("HTML")->IsVisible());
    EXPECT_TRUE(window->Find("BLNK")->IsVisible());
}

} // namespace rulepropertypagetests
