// A placed object's properties window shows its script's property page: the
// script builds the page into the window's browser element, a property link
// opens its value prompt, whose answer goes to the script and marks the
// dialog changed; accept keeps what the script took, cancel gives it the
// properties of the opening back, and either lets the page's script browser
// go; the soup the object saves follows what its script was given. An object without a script, or whose script is no PropertyObject,
// shows no page and is never asked for its properties.

#include "properties/DlgProperties.h"
#include "properties/DlgPropertiesWindow.h"
#include "properties/MapObjectSubject.h"
#include "properties/PropertyScriptCalls.h"
#include "propedit/DlgPropEditWindow.h"

#include "MapObject.h"
#include "browser/IBrowser.h"
#include "element/UIWindowSystem.h"
#include "graph/LayerTable.h"
#include "html/HTMLBuffer.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "dialog/LayoutElements.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mapobjectpropertypagetests
{

// An object's script with one property, "speed" (a number from 0 to 120 in
// steps of 0.5, labelled "Speed"); every change is logged.
struct PageCalls : PropertyScriptCalls
{
    // The flag is what IsPropertyObject answers. With true the window shows the script's page;
    // with false it must treat the object as one that has no script.
    explicit PageCalls(bool propertyObject) : propertyObject(propertyObject) {}
    bool IsPropertyObject() const override { return propertyObject; }
    // Each call hands out a new soup with the speed as text. std::to_string writes six decimals,
    // so 40 becomes "40.000000", and the expected strings in the tests have to carry those
    // decimals too.
    bool GetProperties(TagContainer& out) override
    {
        ++asked;
        out = TagContainer::MakeNew();
        out.SetString(Zel::PString("speed"), Zel::PString(std::to_string(speed).c_str()));
        return true;
    }
    // The text is logged as it came, before it is parsed. std::stof throws on text that holds no
    // number, so a soup given here must carry "speed".
    bool SetProperties(const TagContainer& in) override
    {
        log.push_back("SetProperties " + std::string(in.GetString(Zel::PString("speed")).TextOrEmpty()));
        speed = std::stof(in.GetString(Zel::PString("speed")).TextOrEmpty());
        return true;
    }
    // A key other than "speed" still succeeds but gets an empty type.
    bool GetPropertyType(const std::string& key, std::string& type) override
    {
        type = key == "speed" ? "float, 0, 120, 0.5" : "";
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
    // "%g" drops trailing zeros, so 40 reads "40" here while the soup says "40.000000". The prompt
    // is expected to show this short form.
    bool GetPropertyValue(const std::string&, std::string& value) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", double(speed));
        value = text;
        return true;
    }
    bool GetPropertyElementList(const std::string&, std::vector<std::string>&) override { return false; }
    // The one setter that takes a value. The overloads below refuse with false and log nothing, so
    // an answer sent through the wrong one leaves the speed and the log unchanged.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        log.push_back("SetPropertyValue(string,float) " + key + " " + std::to_string(value));
        speed = value;
        return true;
    }
    bool SetPropertyValue(const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&, int32_t) override { return false; }
    bool SetPropertyValue(const std::string&, const std::string&) override { return false; }
    bool LinkPropertyValue(const std::string&) override { return false; }
    // Each build adds an entry to pages, so its size counts the builds and its entries tell which
    // browser was used. The link written here is the one the test follows to open the prompt.
    bool PropertyBrowserRefresh(IBrowser& page) override
    {
        pages.push_back(&page);
        page.ShowHTML(page.currentURL, HTMLBuffer("<html><body><a href='live://property/speed'>Speed</a></body></html>"));
        return true;
    }
    void ReleasePropertyBrowser() override { ++releases; }

    bool propertyObject;
    // Cancel must bring this value back. The step of 0.5 is exact in a float, so adding it
    // repeatedly leaves no rounding error.
    float speed = 40.0f;
    int32_t asked = 0;
    std::vector<std::string> log;
    std::vector<IBrowser*> pages;
    int32_t releases = 0;
};

// Services that do nothing and find no script name taken, so neither a warning nor a question can
// hold up the dialog. Localise gives the key back as the text.
struct Services : PropertiesServices
{
    void PrepareWorld() override {}
    bool IsScriptNameTaken(const std::string&) const override { return false; }
    void ShowWarning(const std::string&) override {}
    void ShowMessageBox(const std::string&, int32_t, Confirm) override {}
    void RecordUndoState() override {}
    void PushUndoStep(bool, bool) override {}
    void DropUndoStep() override {}
    std::string Localise(const std::string& key) const override { return key; }
    void CloseWindow() override {}
};

IElement* MakeBrowser(const LayoutElementRequest&)
{
    return new IBrowser();
}

class MapObjectPropertyPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "htmlbox" makes a browser, as in the program.
        RegisterLayoutElement("htmlbox", &MakeBrowser);
        system.SetScreenSize(1024, 768);
        uint8_t id = 0;
        layers.AddLayer("Scenery", 1, id);
        object.SetName("Signal box");
    }
    // Fixture members are destroyed after TearDown, so the window system comes down while the
    // dialog and subject still exist. That matters when a failed ASSERT left a test before its own
    // resets. The browser maker is unregistered last, so it does not leak into other tests.
    void TearDown() override
    {
        system.TearDown();
        RegisterLayoutElement("htmlbox", nullptr);
    }
    // The dialog over the object with the script (none when null) and its window.
    DlgPropertiesWindow* Open(std::unique_ptr<PageCalls> script)
    {
        // The raw pointer has to be taken before the move below, which leaves script empty. It
        // stays null when the object has no script.
        calls = script.get();
        subject = std::make_unique<MapObjectSubject>(object, nullptr, std::move(script));
        dialog = std::make_unique<DlgProperties>(nullptr, &layers, *subject, services, object.GetName(), nullptr, false);
        // The callback runs its body at once, so work the window hands to it is finished when the
        // call returns.
        window = new DlgPropertiesWindow(&system, *dialog, [](const std::function<void()>& body) { body(); }, &window);
        return dynamic_cast<DlgPropertiesWindow*>(window);
    }
    // Navigates the window's browser to the link as a click on the page would. A failed ASSERT in
    // a helper leaves the helper alone, and the calling test goes on.
    static void Follow(DlgPropertiesWindow& window, const char* link)
    {
        auto* page = dynamic_cast<IBrowser*>(window.Find("HTML"));
        ASSERT_NE(page, nullptr);
        CXURL url;
        url.Parse(link);
        page->Navigate(url);
    }
    // Sends the element event 1 with itself as the sender, which the tests use as a button press.
    // A null element is reported as a failure instead of being dereferenced.
    static void Click(IElement* element)
    {
        ASSERT_NE(element, nullptr);
        element->OnChildEvent(element, 1);
    }

    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    LayerTable layers;
    MapObject object{nullptr, SpecReference()};
    Services services;
    // Borrowed from the subject, which owns the script: it dangles once the subject is reset,
    // until Open sets it again.
    PageCalls* calls = nullptr;
    std::unique_ptr<MapObjectSubject> subject;
    // Declared after the subject, the services and the layers it is built on, because members are
    // destroyed in reverse order and the dialog must go first.
    std::unique_ptr<DlgProperties> dialog;
    DialogRect* window = nullptr;
};

// Both rows share one object, but each opens with a new script whose speed starts at 40. The row
// then changes the speed to 60 through the prompt and ends the dialog. Accept hands the script 60
// once more as a whole soup, while cancel hands it the 40 of the opening.
TEST_F(MapObjectPropertyPageTest, ThePageIsTheScriptsWhoseAnswersAcceptKeepsAndCancelTakesBack)
{
    // Each row: the frame button that ends the dialog, what the script holds after, its last call.
    struct Case
    {
        int overlay;
        float speedAfter;
        const char* lastCall;
    };
    for (const Case& c : {Case{0, 60.0f, "SetProperties 60.000000"}, Case{1, 40.0f, "SetProperties 40.000000"}}) {
        SCOPED_TRACE(c.overlay == 0 ? "accept" : "cancel");
        DlgPropertiesWindow* shown = Open(std::make_unique<PageCalls>(true));
        ASSERT_NE(shown, nullptr);
        PageCalls& script = *calls;
        auto* page = dynamic_cast<IBrowser*>(shown->Find("HTML"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->IsVisible());
        EXPECT_FALSE(shown->Find("BLNK")->IsVisible());
        EXPECT_TRUE(shown->Find("LYRS")->IsVisible()) << "a placed object's layer rows stay";
        ASSERT_EQ(script.pages, std::vector<IBrowser*>{page}) << "the script built its page into the window's browser";
        // The snapshot is taken at the opening, while the speed is still 40, and is what cancel
        // gives back.
        EXPECT_TRUE(dialog->HasSnapshot());

        Follow(*shown, "live://property/speed");
        DlgPropEditWindow* prompt = shown->GetPageDialogs()->GetOpenPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->GetLayerName(), "PED2") << "the number prompt";
        EXPECT_EQ(prompt->GetPrompt().GetCaption(), "Speed:");
        EXPECT_EQ(prompt->GetPrompt().GetValueText(), "40");
        // Forty presses of 0.5 add 20, so 40 becomes 60, well below the upper limit of 120.
        for (int i = 0; i < 40; ++i)
            Click(prompt->Find("INCV"));
        Click(prompt->Find("VW_L"));
        // A single entry shows that the presses changed the prompt alone and that the answer
        // reached the script in one call.
        EXPECT_EQ(script.log, std::vector<std::string>{"SetPropertyValue(string,float) speed 60.000000"});
        EXPECT_EQ(script.pages.size(), 2u) << "the page built again after the change";
        EXPECT_TRUE(dialog->IsModified());

        Click(shown->GetOverlay(c.overlay));
        system.Update();
        EXPECT_TRUE(dialog->IsClosed());
        EXPECT_EQ(script.log.back(), c.lastCall);
        EXPECT_FLOAT_EQ(script.speed, c.speedAfter);
        EXPECT_EQ(script.releases, 1) << "the page's script browser goes";
        EXPECT_EQ(object.GetName(), "Signal box");
        ASSERT_FALSE(object.GetProperties().IsNull());
        // Cutting the call's name off "SetProperties 60.000000" leaves "60.000000". The comparison
        // is between texts, so the decimals must match as well.
        EXPECT_EQ(std::string(object.GetProperties().GetString(Zel::PString("speed")).TextOrEmpty()),
                  std::string(c.lastCall).substr(std::string("SetProperties ").size()))
            << "the soup the object saves is what its script holds";
        // The dialog refers to the subject and has to go first. Resetting the subject also
        // destroys the script, so calls and script must not be used after it.
        dialog.reset();
        subject.reset();
    }
}

// The fixture is made anew for each test, so the object starts with a null soup and the last check
// can tell whether the dialog wrote one.
TEST_F(MapObjectPropertyPageTest, AnObjectWithoutAPropertyScriptShowsNoPage)
{
    for (const bool scripted : {false, true}) {
        SCOPED_TRACE(scripted ? "a script that is no PropertyObject" : "no script");
        DlgPropertiesWindow* shown = Open(scripted ? std::make_unique<PageCalls>(false) : nullptr);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetPage(), nullptr);
        ASSERT_NE(shown->Find("HTML"), nullptr);
        EXPECT_FALSE(shown->Find("HTML")->IsVisible());
        EXPECT_TRUE(shown->Find("BLNK")->IsVisible());
        EXPECT_TRUE(dialog->IsPageDisabled());
        EXPECT_FALSE(dialog->HasSnapshot());
        // Without a script there is nothing to count, as calls is null in the first row.
        if (calls) {
            EXPECT_TRUE(calls->pages.empty());
            EXPECT_EQ(calls->asked, 0) << "its properties are never asked";
        }
        // Overlay 1 is cancel. As no snapshot was taken there is nothing to give back, so the
        // script's log must stay empty.
        Click(shown->GetOverlay(1));
        system.Update();
        EXPECT_TRUE(dialog->IsClosed());
        if (calls) {
            EXPECT_TRUE(calls->log.empty());
        }
        EXPECT_TRUE(object.GetProperties().IsNull()) << "the object's soup is left alone";
        dialog.reset();
        subject.reset();
    }
}

} // namespace mapobjectpropertypagetests
