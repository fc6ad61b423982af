/*
 * Checks what happens to a page's links and text before they are shown. SubFileCache turns a link
 * into a URL or a local file by the page's base URL, while ReplaceLocaleTokens and
 * RewritePropertyLinks read a parsed page and write a new page text, which the tests compare and
 * parse again. Small sources supply the localised strings and rule bindings, and the last test
 * takes the bindings from real rules in a list. The installation folder and asset folder resolver
 * are static, so the test that sets them clears them at its end.
 */
#include "HTMLTestSupport.h"

#include "box/IHTMLBox.h"
#include "box/ScenarioRuleProperties.h"
#include "box/SubFileCache.h"
#include "html/HTMLBuffer.h"
#include "kuid/KUID.h"
#include "rules/BehaviorHost.h"
#include "rules/BehaviorList.h"
#include "rules/ScenarioBehaviorTemplate.h"

#include "EngineLogCapture.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using htmltest::URL;

TEST(SubFileCacheTest, LinksResolveAgainstThePage)
{
    SubFileCache cache;
    // The file name and query of the base drop out, so links start from /a/b/: "next.html" becomes
    // /a/b/next.html and an empty link is the folder itself.
    cache.SetBaseURL(URL("http://example.com/a/b/page.html?q=1"));
    const struct
    {
        const char* link;
        // Surplus ".." steps stop at the root of the host: four of them from /a/b/ still give
        // /root.html. A link starting with "//" takes just the scheme from the page, and one with
        // its own scheme is left alone.
        const char* url;
    } cases[] = {
        {"next.html", "http://example.com/a/b/next.html"},
        {"", "http://example.com/a/b/"},
        {"../up.html", "http://example.com/a/up.html"},
        {"../../../../root.html", "http://example.com/root.html"},
        {"/top.html?x=2", "http://example.com/top.html?x=2"},
        {"./c/./d.html", "http://example.com/a/b/c/d.html"},
        {"https://other.org/x", "https://other.org/x"},
        {"live://button/1", "live://button/1"},
        {"//cdn.example.com/y.png", "http://cdn.example.com/y.png"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(cache.ResolveLink(c.link).Format().TextOrEmpty(), c.url) << c.link;
}

// A script's page is shown as its asset's: its relative links stay in that
// asset, so none can lead to the installation's own (trusted) pages.
TEST(SubFileCacheTest, AnAssetPagesLinksStayInsideItsAsset)
{
    SubFileCache asset;
    // The final "." stands for a file name, so links start from the asset's own folder.
    asset.SetBaseURL(URL("file://holvar/asset/<kuid:123:45>/."));
    const struct
    {
        // What counts is the path after its dots are resolved, not how the link begins.
        // "pages/../../<kuid:9:9>/x.html" starts inside the asset, but its second ".." leaves it,
        // so it is refused; "/asset/<kuid:123:45>/b.html" is absolute yet names the same asset and
        // is accepted. Links with another scheme, such as https or live, pass unchanged.
        const char* link;
        const char* url; // empty: refused
    } cases[] = {
        {"page2.html", "file://holvar/asset/<kuid:123:45>/page2.html"},
        {"pages/a.html?x=1", "file://holvar/asset/<kuid:123:45>/pages/a.html?x=1"},
        {"/asset/<kuid:123:45>/b.html", "file://holvar/asset/<kuid:123:45>/b.html"},
        {"https://example.com/x", "https://example.com/x"},
        {"live://property/a", "live://property/a"},
        {"../../help/index.html", ""},
        {"pages/../../<kuid:9:9>/x.html", ""},
        {"/help/index.html", ""},
        {"/asset/<kuid:9:9>/x.html", ""},
        {"//elsewhere/x.html", ""},
    };
    for (const auto& c : cases) {
        // A new capture for each link, so the count below is that link's own.
        EngineLogCapture log;
        const CXURL url = asset.ResolveLink(c.link);
        // A refused link is the empty URL: no scheme, so the box sends it nowhere.
        const std::string shown = url.scheme[0] ? url.Format().TextOrEmpty() : "";
        EXPECT_EQ(shown, c.url) << c.link;
        // A refusal is logged exactly once, and an accepted link logs no refusal.
        EXPECT_EQ(log.Count("SubFileCache::ResolveLink> refused"), c.url[0] == '\0' ? 1u : 0u) << c.link;
    }
    // An installation page's links are not confined so.
    SubFileCache installation;
    installation.SetBaseURL(URL("file://holvar/help/index.html"));
    EXPECT_STREQ(installation.ResolveLink("../pages/x.html").Format().TextOrEmpty(), "file://holvar/pages/x.html");
}

TEST(SubFileCacheTest, LocalFilesStayInsideTheirFolders)
{
    // The test creates neither this folder nor the asset's; just the returned paths are compared.
    SubFileCache::SetInstallationFolder("/inst");
    SubFileCache::SetAssetFolderResolver(
        [](const KUID& kuid) { return kuid == KUID(123, 45, 0) ? std::string("/assets/a123") : std::string(); });
    SubFileCache installation;
    installation.SetBaseURL(URL("file://holvar/help/index.html"));
    EXPECT_TRUE(installation.IsInstallationPage());
    // The page's path is carried over to the folder: /help/index.html lies in /inst/help, so
    // "pic.png" is looked for there.
    EXPECT_EQ(installation.ResolveFile("pic.png"), "/inst/help/pic.png");
    // This would be /inst/x/pic.png, still within the installation, but for files a ".." out of
    // the page's folder is refused. Links are treated differently: the test above lets an
    // installation page link to "../pages/x.html".
    EXPECT_EQ(installation.ResolveFile("../x/pic.png"), "");
    EXPECT_EQ(installation.ResolveFile("C:/Windows/x.png"), "");
    EXPECT_EQ(installation.ResolveFile("/etc/passwd"), "");
    // Only the installation's own pages name local files as written.
    EXPECT_EQ(installation.ResolveFile("/data/x.png", true), "/data/x.png");

    SubFileCache asset;
    asset.SetBaseURL(URL("file://holvar/asset/<kuid:123:45>/."));
    EXPECT_FALSE(asset.IsInstallationPage());
    // The whole "/asset/<kuid:123:45>" part of the URL is replaced by the folder the resolver
    // gives.
    EXPECT_EQ(asset.ResolveFile("images/a.png"), "/assets/a123/images/a.png");
    EXPECT_EQ(asset.ResolveFile("../../secret.txt"), "");
    // Passing true changes nothing for an asset page, though it let the installation page name
    // /data/x.png.
    EXPECT_EQ(asset.ResolveFile("/etc/passwd", true), "");
    EXPECT_EQ(asset.ResolveFile("D:\\x.png"), "");

    SubFileCache web;
    web.SetBaseURL(URL("http://example.com/page.html"));
    EXPECT_EQ(web.ResolveFile("/etc/passwd", true), ""); // no download manager: nothing fetched
    SubFileCache::SetAssetFolderResolver(nullptr);
    SubFileCache::SetInstallationFolder("");
}

struct Locale : HTMLLocaleSource
{
    std::string GetLocalisedString(const std::string& key) override
    {
        // $0 becomes Ann, $1 has no parameter and becomes nothing, and "$$" leaves nothing either,
        // so the text comes out as "Hello Ann, xz".
        if (key == "greeting")
            return "Hello $0, $1x$$z";
        // Empty means that the key has no translation; the page then keeps the key itself, as
        // "unknown" does below.
        return std::string();
    }
    std::string GetParameter(uint32_t index) override { return index == 0 ? "Ann" : std::string(); }
};

TEST(LocaleTokensTest, GenericFontsTakeTheirLocalisedText)
{
    Locale locale;
    const std::string page = "<html><body>A <font locale=generic color=#ff0000>greeting</font> B "
                             "<font locale=GENERIC>unknown</font><br><img src=x.png></body></html>";
    HTMLDocument document(page, Zel::PString("t"));
    std::string out;
    ASSERT_TRUE(ReplaceLocaleTokens(&locale, document, document.First(), out));
    // Apart from the replaced key the page is copied character for character, with its unquoted
    // attributes and the upper case GENERIC. The attribute value is matched without regard to
    // case.
    EXPECT_EQ(out, "<html><body>A <font locale=generic color=#ff0000>Hello Ann, xz</font> B "
                   "<font locale=GENERIC>unknown</font><br><img src=x.png></body></html>");
    // Parsing the output again shows that it is still a well-formed page; the newline at the end
    // comes from the <br>.
    HTMLDocument again(out, Zel::PString("t"));
    EXPECT_EQ(again.GetText(), "A Hello Ann, xz B unknown\n");
}

TEST(LocaleTokensTest, APageEndingInTextIsShownAsParsed)
{
    LogCapture capture;
    // The text after </html> makes the last top-level token a text and not a tag, which the
    // rewriter rejects.
    HTMLDocument document(std::string("<html>x</html>trailing"), Zel::PString("t"));
    std::string out = "old";
    EXPECT_FALSE(ReplaceLocaleTokens(nullptr, document, document.First(), out));
    // The old content is cleared on failure, so a caller has to go by the return value and show
    // the page it parsed.
    EXPECT_TRUE(out.empty());
    bool logged = false;
    for (const auto& line : capture.Take())
        logged = logged ||
                 (line.level == 3 && line.text.find("ReplaceLocaleTokens> Poorly formed HTML") != std::string::npos);
    EXPECT_TRUE(logged);
}

// A rule whose properties "speed" and "stop" are bound to the template
// properties "limit" (which the template has) and "gone" (which it lacks).
struct RuleProperties : HTMLRuleProperties
{
    bool GetBoundTemplateProperty(const std::string& ruleProperty, std::string& templateProperty) override
    {
        // Being bound and being present in the template are separate questions: "stop" is bound to
        // "gone" although TemplateHasProperty denies it. That pair of answers is what turns a link
        // red.
        if (ruleProperty == "speed")
            templateProperty = "limit";
        else if (ruleProperty == "stop")
            templateProperty = "gone";
        else
            return false;
        return true;
    }
    bool TemplateHasProperty(const std::string& name) override { return name == "limit"; }
};

TEST(PropertyLinksTest, BoundLinksShowTheirTemplatePropertyInRedWhenTheTemplateLacksIt)
{
    RuleProperties rule;
    // The four links are one bound to a property the template has, one bound to a property it
    // lacks, one not bound, and one whose host is menu and not property.
    const std::string page = "<html><body>Go <a href=\"live://property/speed\" class=x>12 km/h</a>, "
                             "<A HREF=\"LIVE://PROPERTY/stop\">here</A>, "
                             "<a href=\"live://property/other\">as <b>is</b></a>, "
                             "<a href=\"live://menu/speed\">menu</a><br></body></html>";
    HTMLDocument document(page, Zel::PString("t"));
    std::string out;
    ASSERT_TRUE(RewritePropertyLinks(&rule, document, document.First(), out));
    // The first link's text "12 km/h" gives way to $(limit). The second also gains a red font
    // around it; its opening tag is copied as written, while the closing </A> comes out as </a>.
    // The last two keep their text, including the nested <b>, because "other" has no binding and a
    // menu link is not a property link.
    EXPECT_EQ(out, "<html><body>Go <a href=\"live://property/speed\" class=x>$(limit)</a>, "
                   "<font color=#E50000><A HREF=\"LIVE://PROPERTY/stop\">$(gone)</a></font>, "
                   "<a href=\"live://property/other\">as <b>is</b></a>, "
                   "<a href=\"live://menu/speed\">menu</a><br></body></html>");
    HTMLDocument again(out, Zel::PString("t"));
    EXPECT_EQ(again.GetText(), "Go $(limit), $(gone), as is, menu\n");

    LogCapture capture;
    // The link could be rewritten, but the text after </html> makes the whole page fail, as in
    // ReplaceLocaleTokens.
    HTMLDocument broken(std::string("<html><a href=\"live://property/speed\">x</a></html>tail"), Zel::PString("t"));
    out = "old";
    EXPECT_FALSE(RewritePropertyLinks(&rule, broken, broken.First(), out));
    EXPECT_TRUE(out.empty());
    bool logged = false;
    for (const auto& line : capture.Take())
        logged = logged || line.text.find("Poorly formed HTML") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Rules whose assets are all behaviours and which get no script.
struct RuleHost : BehaviorHost
{
    bool GetBehaviorSpec(const KUID&, std::string& name) override
    {
        // Any KUID is accepted as a behaviour, so the rules below need no installed assets.
        name = "rule";
        return true;
    }
    std::unique_ptr<BehaviorScript> CreateScript(const KUID&, bool) override { return nullptr; }
};

TEST(PropertyLinksTest, ATemplateMemberReadsItsBindingsFromItsTemplate)
{
    RuleHost host;
    BehaviorList list(host);
    auto* owner = new ScenarioBehaviorTemplate(list, KUID::Null());
    owner->SetOrderIndex(0);
    ASSERT_NE(list.Add(owner, WorldList::kModeEven), kWorldNoId);
    owner->AddTemplateProperty("limit", "int");
    owner->AddTemplateProperty("gone", "int");
    auto* member = new ScenarioBehavior(list, KUID(700010, 20, 0));
    // The member follows the owner in order, one indent deeper, and is marked as a template
    // member. The rule named alone gets neither the indent nor the mark, so it has no template to
    // read from.
    member->SetOrderIndex(1);
    member->SetIndent(1);
    member->SetTemplateMember(true);
    ASSERT_NE(list.Add(member, WorldList::kModeEven), kWorldNoId);
    owner->SetBinding(*member, "speed", "limit");
    owner->SetBinding(*member, "stop", "gone");
    owner->RemoveTemplateProperty("gone"); // the binding stays, unresolved
    auto* alone = new ScenarioBehavior(list, KUID(700010, 21, 0));
    alone->SetOrderIndex(2);
    ASSERT_NE(list.Add(alone, WorldList::kModeEven), kWorldNoId);

    ScenarioRuleProperties links(*member);
    std::string bound;
    ASSERT_TRUE(links.GetBoundTemplateProperty("speed", bound));
    EXPECT_EQ(bound, "limit");
    EXPECT_TRUE(links.TemplateHasProperty("limit"));
    // The binding outlives the property it names, so this still succeeds, and the next question
    // finds the property missing.
    ASSERT_TRUE(links.GetBoundTemplateProperty("stop", bound));
    EXPECT_EQ(bound, "gone");
    EXPECT_FALSE(links.TemplateHasProperty("gone"));
    EXPECT_FALSE(links.GetBoundTemplateProperty("other", bound));

    // Outside a template both questions are answered with false, even for names that the template
    // next to it knows.
    ScenarioRuleProperties outside(*alone);
    EXPECT_FALSE(outside.GetBoundTemplateProperty("speed", bound));
    EXPECT_FALSE(outside.TemplateHasProperty("limit"));

    const std::string page = "<html><body><a href=\"live://property/stop\">x</a></body></html>";
    HTMLDocument document(page, Zel::PString("t"));
    std::string out;
    // The same outcome as with the hand-written RuleProperties, now from a real binding: a missing
    // property gives $(gone) in red.
    ASSERT_TRUE(RewritePropertyLinks(&links, document, document.First(), out));
    EXPECT_EQ(out, "<html><body><font color=#E50000><a href=\"live://property/stop\">$(gone)</a></font></body></html>");
}

} // namespace
