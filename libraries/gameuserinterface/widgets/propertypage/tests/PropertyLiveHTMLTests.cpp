/*
 * Drives the property page through its links and checks what reaches the dialogs, the script and
 * the browser. Three fakes stand in for those neighbours: Script answers from maps and logs its
 * setter, link and bind calls, Dialogs stores requests and callbacks, and Browser keeps the text
 * of the pages shown. No dialog answers by itself, so a test opens a link, inspects the stored
 * request and then invokes the stored callback to play the user.
 */
#include "PropertyLiveHTML.h"

#include "html/HTMLBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace propertypagetest {

// A script with one property of each kind; records the setter calls.
class Script : public PropertyObjectScript
{
public:
    // A key missing from the map makes the call fail. "plain" has no name, for instance, so its
    // label is built from an empty string and becomes ":".
    bool GetPropertyType(const std::string& key, std::string& out) override { return Get(types, key, out); }
    bool GetPropertyName(const std::string& key, std::string& out) override { return Get(names, key, out); }
    bool GetPropertyDescription(const std::string& key, std::string& out) override
    {
        out = "about " + key;
        return true;
    }
    // For "broken" the text is written and the call still fails, a case in which the page must
    // drop the text.
    bool GetPropertyValue(const std::string& key, std::string& out) override
    {
        out = "7";
        return key != "broken";
    }
    bool GetPropertyElementList(const std::string&, std::vector<std::string>& out) override
    {
        out = {"north", "south"};
        return true;
    }
    // The four setters log different first words, so the recorded line also shows which overload
    // the page chose.
    bool SetPropertyValue(const std::string& key, float value) override
    {
        calls.push_back("float " + key + " " + std::to_string(value));
        return true;
    }
    bool SetPropertyValue(const std::string& key, int32_t value) override
    {
        calls.push_back("int " + key + " " + std::to_string(value));
        return true;
    }
    bool SetPropertyValue(const std::string& key, const std::string& text, int32_t index) override
    {
        calls.push_back("list " + key + " " + text + " " + std::to_string(index));
        return true;
    }
    bool SetPropertyValue(const std::string& key, const std::string& text) override
    {
        calls.push_back("string " + key + " " + text);
        return true;
    }
    bool LinkPropertyValue(const std::string& key) override
    {
        calls.push_back("link " + key);
        return true;
    }
    // Counts failed attempts too, as the count rises before the answer is given.
    bool PropertyBrowserRefresh() override
    {
        ++refreshes;
        return refreshWorks;
    }
    // One flag drives both answers, so a member here has a template as well.
    bool IsTemplateMember() const override { return member; }
    bool HasTemplate() const override { return member; }
    // Offers a name for "float" alone, which lets an int property reach the path with no choices.
    std::vector<std::string> ListTemplateProperties(const std::string& type) override
    {
        return type == "float" ? std::vector<std::string>{"top-speed"} : std::vector<std::string>{};
    }
    // The quotes keep an empty name visible in the log, where it means that the binding was
    // cleared.
    void BindTemplateProperty(const std::string& key, const std::string& name) override
    {
        calls.push_back("bind " + key + " to '" + name + "'");
    }

    static bool Get(const std::map<std::string, std::string>& from, const std::string& key, std::string& out)
    {
        const auto it = from.find(key);
        if (it == from.end())
            return false;
        out = it->second;
        return true;
    }
    // The entries cover distinct parsing paths: "speed" has a full range, "plain" relies on the
    // defaults, and "odd" has a type that no known word begins.
    std::map<std::string, std::string> types = {{"speed", "float, 0, 120, 0.5"}, {"plain", "float"},
                                                {"count", "int, 1, 9, 1"},        {"dir", "list, 1"},
                                                {"title", "string, 0, 40"},       {"goto", "link"},
                                                {"info", "help"},                 {"odd", "colour"}};
    std::map<std::string, std::string> names = {{"speed", "Speed"}, {"count", "Count:"}, {"dir", "Way: of it"}};
    std::vector<std::string> calls;
    int refreshes = 0;
    bool refreshWorks = true;
    bool member = false;
};

class Dialogs : public PropertyPageDialogs
{
public:
    void OpenEditDialog(const PropertyEditRequest& request,
                        std::function<void(const PropertyEditResult&)> done) override
    {
        requests.push_back(request);
        // Holds the latest callback only, so a test must answer one dialog before it opens the
        // next if it needs both answers.
        pending = std::move(done);
    }
    void AskYesNo(const std::string& question, std::function<void(bool)> answer) override
    {
        questions.push_back(question);
        yesNo = std::move(answer);
    }
    std::vector<PropertyEditRequest> requests;
    std::function<void(const PropertyEditResult&)> pending;
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> questions;
    std::vector<std::string> warnings;
    std::function<void(bool)> yesNo;
};

class Browser : public BrowserInterface
{
public:
    void Navigate(const CXURL&) override {}
    // Pages pile up in the order shown, which lets a test tell the fallback page from the one that
    // followed it.
    void ShowHTML(const CXURL&, const HTMLBuffer& buffer) override { pages.push_back(buffer.GetText().TextOrEmpty()); }
    void ShowProgress(float) override {}
    std::vector<std::string> pages;
};

CXURL Link(const char* text)
{
    CXURL url;
    url.Parse(text);
    return url;
}

// Follows one edit from link to setter. The refresh count is 1 after construction and 2 after the
// accepted value, so an edit redraws the page exactly once.
TEST(PropertyLiveHTMLTest, AFloatLinkOpensItsRangeAndHandsTheNumberBack)
{
    Script script;
    Dialogs dialogs;
    Browser browser;
    PropertyLiveHTML page(&browser, &script, &dialogs);
    EXPECT_EQ(script.refreshes, 1);
    page.OpenURI(Link("live://property/speed"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    // The reference stays valid while no further request is added to the vector; answering this
    // dialog adds none.
    const PropertyEditRequest& r = dialogs.requests[0];
    EXPECT_EQ(r.kind, 0);
    EXPECT_FLOAT_EQ(r.minimum, 0.0f);
    EXPECT_FLOAT_EQ(r.maximum, 120.0f);
    EXPECT_FLOAT_EQ(r.step, 0.5f);
    EXPECT_EQ(r.label, "Speed:");
    EXPECT_EQ(r.description, "about speed");
    EXPECT_EQ(r.value, "7");
    PropertyEditResult result;
    result.accepted = true;
    result.number = 42.5f;
    dialogs.pending(result);
    // The expected text is built with the same std::to_string call as the log, so the test does
    // not depend on how many decimals it prints.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"float speed " + std::to_string(42.5f)}));
    EXPECT_EQ(script.refreshes, 2);
}

// Sends several kinds of link through one page. The request count shows which links open a dialog,
// and the call log at the end shows which ones reached the script.
TEST(PropertyLiveHTMLTest, TypesRangesAndLinks)
{
    Script script;
    Dialogs dialogs;
    Browser browser;
    PropertyLiveHTML page(&browser, &script, &dialogs);
    page.OpenURI(Link("live://PROPERTY/plain")); // the host in capitals works the same
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_FLOAT_EQ(dialogs.requests[0].maximum, 255.0f);
    EXPECT_FLOAT_EQ(dialogs.requests[0].step, 1.0f);
    // The host does not match, so the page returns before it asks the script for a type.
    page.OpenURI(Link("live://other/plain"));
    page.OpenURI(Link("live://property/odd")); // unknown type: nothing
    page.OpenURI(Link("live://property/info"));
    EXPECT_EQ(dialogs.requests.size(), 1u);
    page.OpenURI(Link("live://property/dir"));
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, 2);
    // The type "list, 1" carries a non-zero number, which sets the flag.
    EXPECT_EQ(dialogs.requests[1].flags, 2048u);
    EXPECT_EQ(dialogs.requests[1].choices, (std::vector<std::string>{"north", "south"}));
    // The first colon is at index 3 of ten characters, not at the end, so another one is appended.
    EXPECT_EQ(dialogs.requests[1].label, "Way: of it:");
    PropertyEditResult chosen;
    chosen.accepted = true;
    chosen.text = "south";
    chosen.index = 1;
    dialogs.pending(chosen);
    page.OpenURI(Link("live://property/count"));
    EXPECT_EQ(dialogs.requests.back().label, "Count:");
    // A default result has accepted set to false, just like a dialog that was closed without a
    // choice.
    PropertyEditResult cancelled;
    dialogs.pending(cancelled); // not accepted: nothing is set
    page.OpenURI(Link("live://property/goto"));
    // No "int count" line appears between the two, which proves that the cancelled edit never
    // reached the setter.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"list dir south 1", "link goto"}));
    EXPECT_EQ(PropertyLiveHTML::GetPropertyTypeIDFromString("k", "holvar-object"), 6);
    EXPECT_EQ(PropertyLiveHTML::GetPropertyTypeIDFromString("k", "integer"), 1); // a word begins the type
    EXPECT_EQ(PropertyLiveHTML::GetPropertyTypeIDFromString("k", "colour"), -1);
}

TEST(PropertyLiveHTMLTest, AScriptThatCannotBuildThePageLeavesTheErrorPage)
{
    Script script;
    script.refreshWorks = false;
    Dialogs dialogs;
    Browser browser;
    PropertyLiveHTML page(&browser, &script, &dialogs);
    // The constructor alone shows both pages: the fallback first, then the script error once the
    // refresh has failed.
    ASSERT_EQ(browser.pages.size(), 2u);
    EXPECT_NE(browser.pages.back().find("A script error occurred"), std::string::npos);
    // Without a target nothing happens.
    PropertyLiveHTML empty(&browser, nullptr, &dialogs);
    // With a null target both the refresh in the constructor and this link return early, so the
    // dialogs stay untouched.
    empty.OpenURI(Link("live://property/speed"));
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST(PropertyLiveHTMLTest, LabelsGetOneColon)
{
    EXPECT_EQ(PropertyLiveHTML::LabelFor("Speed"), "Speed:");
    EXPECT_EQ(PropertyLiveHTML::LabelFor("Speed:"), "Speed:");
    EXPECT_EQ(PropertyLiveHTML::LabelFor("a:b"), "a:b:");
    // Only the first colon counts. Here it is at index 1 of four characters, so a second colon
    // follows the one at the end.
    EXPECT_EQ(PropertyLiveHTML::LabelFor("a:b:"), "a:b::");
}

// Walks through the three outcomes of the binding question: no, yes with a choice, and yes with
// nothing to choose from.
TEST(PropertyLiveHTMLTest, ATemplateMemberIsAskedAboutBindingFirst)
{
    Script script;
    script.member = true;
    Dialogs dialogs;
    Browser browser;
    PropertyLiveHTML page(&browser, &script, &dialogs);
    page.OpenURI(Link("live://property/speed"));
    EXPECT_EQ(dialogs.questions.size(), 1u);
    // The edit dialog has to wait for the answer, so no request may exist yet.
    EXPECT_TRUE(dialogs.requests.empty());
    dialogs.yesNo(false); // no binding: cleared, then the plain prompt
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_FLOAT_EQ(dialogs.requests[0].maximum, 120.0f);
    // Yes: the template's float properties are offered and the chosen one bound.
    page.OpenURI(Link("live://property/speed"));
    dialogs.yesNo(true);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    // The choices come from the template, not from the script's element list of "north" and
    // "south".
    EXPECT_EQ(dialogs.requests[1].choices, (std::vector<std::string>{"top-speed"}));
    PropertyEditResult chosen;
    chosen.accepted = true;
    chosen.text = "top-speed";
    dialogs.pending(chosen);
    // The first entry comes from answering no, the second from the accepted choice. A "float
    // speed" line would mean that the chosen name had been set as a value.
    EXPECT_EQ(script.calls, (std::vector<std::string>{"bind speed to ''", "bind speed to 'top-speed'"}));
    // No template property of the type: a warning, no dialog.
    page.OpenURI(Link("live://property/count"));
    // "count" is an int and the template lists nothing for that word, so the request count stays
    // at 2.
    dialogs.yesNo(true);
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.warnings.size(), 1u);
}

} // namespace propertypagetest
