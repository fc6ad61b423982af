/*
 * Exercises the script's browser object against a real window system and message router, without a
 * compiled script. A fixture joins a browser, its window and a listening node; tests then act
 * through the browser's methods, through its natives or through mouse and key input, and look at
 * the window, the page and the messages heard. Two queues shape the order of calls: messages reach
 * the listener only when the router is updated, and closed windows are deleted when the window
 * system is updated. Menu bar, driving list, overlay and menu position are installed as recording
 * or fixed objects and taken out again. The last tests cover layout files, native signatures, text
 * masking and quoting.
 */
#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "browser/TextMasking.h"
#include "context/GSContext.h"
#include "context/HolvarScriptContext.h"
#include "dialog/IDialog.h"
#include "library/GSMachine.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "time/CXTestClock.h"
#include "window/HTMLWindow.h"

#include "ScriptNativeCall.h"
#include "draw/DisplayInterface.h"
#include "fonts/FontManager.h"
#include "tests/ElementTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using GSRuntime::GSContext;
using GSRuntime::GSMessage;
using GSRuntime::GSNode;

// A script's stand-in: the node that listens for the browser's messages.
class Listener : public GSNode
{
public:
    bool HandleMessage(GSMessage* message) override
    {
        // Stores the names as text in order of delivery, so the whole vector can be compared with
        // an expected list.
        seen.emplace_back(router->GetMessageName(message->major).Text(), router->GetMessageName(message->minor).Text());
        return GSNode::HandleMessage(message);
    }
    std::vector<std::pair<std::string, std::string>> seen;
};

// A browser whose script is alive (no compiled script behind it here).
class ScriptedBrowser : public GameBrowser
{
public:
    using GameBrowser::GameBrowser;
    bool HasLiveScript() const override { return true; }
};

// Gtest builds a new fixture for each test, so the window, the router and the list of heard
// messages start afresh. The asset index is global and has to be reset by hand at both ends.
class ScriptBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        system.SetScreenSize(1280, 800);
        ASSERT_TRUE(context.router->AddNode(&listener));
        // The listener hears just these three majors; a message under another name would not show
        // up in its list.
        for (const char* major : {"Browser-URL", "Browser-Closed", "Browser-Button"})
            listener.SubscribeByName(major);
        ASSERT_TRUE(context.router->AddNode(&browser));
        // Allocated with new and handed to the window system by attaching it. From then on the
        // system deletes it after a close.
        window = new HTMLWindow(&system);
        IElement::AttachChild(&system, window);
        browser.AttachWindow(window);
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // the page is fully written before a test loads it. $0 marks the place where page
        // parameter 0 goes.
        std::ofstream(folder / "page.html") << "<html><body>Hello $0 <a href=\"live://go/now\">go</a></body></html>";
        accessor = HolvarAssetAccessorFolder::Make(CXString(folder.Path().c_str()), CXString("asset"));
    }
    void TearDown() override
    {
        // Closing comes first and the update second, since the update is what deletes the closed
        // window. Some tests have closed the window already, so CloseWindow must also work when
        // there is none.
        browser.CloseWindow();
        system.Update();
        // Both nodes leave the router while they are still alive; the fixture's members are
        // destroyed only after this method.
        context.router->RemoveNode(&browser);
        context.router->RemoveNode(&listener);
        AssetIndex::Global().Reset();
    }
    // Delivers what has been posted so far, with no time passing. Without this call a test would
    // see an empty list even when a message was sent.
    void Deliver() { context.router->Update(0.0f); }
    size_t Count(const char* major) const
    {
        // Compares the major alone, so messages with different minors count together.
        size_t n = 0;
        for (const auto& m : listener.seen)
            n += m.first == major ? 1 : 0;
        return n;
    }

    vosktest::TempFolder folder;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // browser and the listener go before the router's context and the window system that they use.
    UIWindowSystem system;
    GSContext context;
    Listener listener;
    ScriptedBrowser browser;
    // Not owned here. After a close and a system update the pointer is dangling, and a test that
    // goes on must set it to a new window.
    HTMLWindow* window = nullptr;
    CXAutoReference<HolvarAssetAccessor> accessor;
    // Appears as <kuid:123:456> in page addresses and settings keys; its second number gives the
    // object value 7456 in the asset test.
    const KUID asset{123, 456, 0};
};

TEST_F(ScriptBrowserTest, APageFromTheAssetShowsWithItsParameterAndALiveLinkReachesTheScript)
{
    IBrowser* element = browser.GetElement();
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->scriptOwned);
    EXPECT_EQ(window->GetZLevel(), 1000);
    // Set before the load, so that the page's "Hello $0 go" comes out as "Hello Ann go".
    browser.SetParam(0, "Ann");
    browser.SetParam(16, "ignored");
    ASSERT_TRUE(browser.LoadHTMLFile(asset, accessor.Get(), "/page.html"));
    ASSERT_NE(element->GetBox().GetDocument(), nullptr);
    EXPECT_EQ(element->GetBox().GetDocument()->GetText(), "Hello Ann go");
    // The base names the asset itself and ends in "/.", not in the file name, so relative links on
    // the page resolve inside the asset.
    EXPECT_STREQ(element->GetBox().GetBaseURL().Format().TextOrEmpty(), "file://holvar/asset/<kuid:123:456>/.");

    // The link the box reports: a "live" one goes to the script, queued.
    element->OnBrowserLink(HTMLBrowserLink{element->GetBox().ResolveLink("live://go/now"), Zel::PString()});
    EXPECT_TRUE(listener.seen.empty());
    Deliver();
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0].first, "Browser-URL");
    EXPECT_EQ(listener.seen[0].second, "live://go/now");
    // A web link in a script's window fetches nothing and tells the script nothing.
    CXURL web;
    web.Parse("http://example.com/x.html");
    element->OnBrowserLink(HTMLBrowserLink{web, Zel::PString()});
    Deliver();
    EXPECT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(element->download, nullptr);
}

TEST_F(ScriptBrowserTest, ABrowserEmbeddedInTheScriptsPageSendsItsLiveLinksToTheSameScript)
{
    IBrowser* element = browser.GetElement();
    ASSERT_NE(element, nullptr);
    element->left = element->top = 0;
    element->right = 400;
    element->bottom = 300;
    // The inner box gets the same 400 by 300 size as its element by hand, because this test gives
    // them their size without going through the window.
    element->GetBox().left = element->GetBox().top = 0;
    element->GetBox().right = 400;
    element->GetBox().bottom = 300;
    browser.LoadHTMLString("<html><body><holvar-object style=browser id=panel width=200 height=100>"
                           "</holvar-object></body></html>",
                           false);
    auto* panel = dynamic_cast<IBrowser*>(element->GetBox().FindElement("panel"));
    ASSERT_NE(panel, nullptr);
    // The handler was put there by the outer page when it made the embedded browser; nothing in
    // this test sets it.
    ASSERT_NE(panel->liveHandler, nullptr);
    CXURL live;
    live.Parse("live://inner/link");
    panel->OnBrowserLink(HTMLBrowserLink{live, Zel::PString()});
    Deliver();
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0].second, "live://inner/link");
    // Once the script's browser lets go, the embedded handler reaches nothing.
    browser.CloseWindow();
    // The system has not been updated since the close, so the panel still exists and can be
    // called. Its handler must notice that the script's browser has let go.
    panel->OnBrowserLink(HTMLBrowserLink{live, Zel::PString()});
    Deliver();
    EXPECT_EQ(listener.seen.size(), 1u);
}

TEST_F(ScriptBrowserTest, PageNamesThatLeaveTheAssetAreRefused)
{
    // Covers steps to a parent folder, drive letters with and without a slash, a full web address,
    // and names that leave nothing to open. In "a/../../page.html" the first ".." only cancels
    // "a", while the second one leaves the asset.
    for (const char* name : {"../page.html", "a/../../page.html", "C:/windows/x.html", "c:page.html",
                             "http://example.com/x.html", "", "/", "..\\x.html"}) {
        EXPECT_FALSE(GameBrowser::IsSafePageName(name)) << name;
        // The load is tried as well as the check, to show that LoadHTMLFile itself refuses these
        // names.
        EXPECT_FALSE(browser.LoadHTMLFile(asset, accessor.Get(), name)) << name;
    }
    // A leading slash or backslash counts from the asset's own root, and two dots inside a file
    // name are not a step to the parent.
    for (const char* name : {"page.html", "/page.html", "\\pages\\a.html", "a..b.html"})
        EXPECT_TRUE(GameBrowser::IsSafePageName(name)) << name;
}

TEST_F(ScriptBrowserTest, ClosingByTheUserSendsBrowserClosedOnceAndRemembersThePlace)
{
    browser.SetRememberPosition(asset, "main");
    browser.SetClientRect(100, 100, 500, 400);
    ASSERT_TRUE(browser.LoadHTMLFile(asset, accessor.Get(), "page.html"));
    // Closing the window itself stands for the user's close, in contrast to browser.CloseWindow(),
    // which is the script's.
    window->Close();
    system.Update(); // the window system deletes the closed window: its destructor tells no one again
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 1u);
    EXPECT_EQ(browser.GetWindow(), nullptr);
    EXPECT_EQ(browser.GetElement(), nullptr);
    // The settings key is the asset's text followed directly by the name, and the value is the
    // client rectangle as left, top, right, bottom.
    EXPECT_STREQ(KOBGetSettingString(GameBrowser::kLocations, "<kuid:123:456>main").TextOrEmpty(), "100,100,500,400");

    // The next window of the same asset and name comes back there.
    window = new HTMLWindow(&system);
    IElement::AttachChild(&system, window);
    browser.AttachWindow(window);
    // The window is attached first and the name set second; setting the name is what brings the
    // stored rectangle back, as no SetClientRect follows.
    browser.SetRememberPosition(asset, "main");
    int32_t l, t, r, b;
    ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 100, 500, 400}));
}

TEST_F(ScriptBrowserTest, CloseWindowByTheScriptSendsNothingAndRemembersNothing)
{
    // Uses another name than the test before, so the key looked up below belongs to this case
    // alone.
    browser.SetRememberPosition(asset, "other");
    browser.SetClientRect(10, 10, 300, 200);
    ASSERT_TRUE(browser.LoadHTMLFile(asset, accessor.Get(), "page.html"));
    // The same close that TearDown makes later. It must drop the element at once but send no
    // message and store no place.
    browser.CloseWindow();
    system.Update();
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 0u);
    EXPECT_EQ(browser.GetElement(), nullptr);
    EXPECT_STREQ(KOBGetSettingString(GameBrowser::kLocations, "<kuid:123:456>other").TextOrEmpty(), "");
}

TEST_F(ScriptBrowserTest, WindowRectanglesFollowTheirRules)
{
    int32_t l, t, r, b;
    // The width asked for is 0 and the height is -50. Both are raised to 32, so right and bottom
    // become 100 + 32 = 132.
    browser.SetClientRect(100, 100, 100, 50);
    ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 100, 132, 132}));
    // With a remember name the place stays and the size only grows.
    browser.SetRememberPosition(asset, "grow");
    browser.SetClientRect(0, 0, 400, 300);
    // Asks for 300 by 200 at 50,50 while the window is 400 by 300 at 0,0. Both sizes are smaller
    // and the place is kept, so nothing changes.
    browser.RequestClientRect(50, 50, 350, 250);
    ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({0, 0, 400, 300}));
    // The width of 500 is more than 400 and is taken; the height of 200 is less than 300 and is
    // not. The right edge becomes 0 + 500.
    browser.RequestClientRect(50, 50, 550, 250);
    ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({0, 0, 500, 300}));
    // Moved back onto the screen, its frame's right border (35) too.
    browser.SetClientRect(1000, 0, 1200, 100);
    // Growing to 500 at left 1000 would put the client's right edge at 1500 and the frame's at
    // 1535, which is 255 beyond the 1280 wide screen. Moving left by 255 gives 745 to 1245, and
    // 1245 + 35 = 1280.
    browser.RequestClientRect(0, 0, 500, 100);
    ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({745, 0, 1245, 100}));
    EXPECT_EQ(window->right, 1280.0f);
}

TEST_F(ScriptBrowserTest, DefocusSendsTheWindowToTheBackOfItsLevel)
{
    auto* other = new HTMLWindow(&system);
    // Given the fixture window's level of 1000, since Defocus reorders windows within one level.
    // The last child of the system is the one in front.
    other->SetZLevel(1000);
    IElement::AttachChild(&system, other);
    other->BringToFront();
    window->BringToFront();
    ASSERT_EQ(system.LastChild(), window);
    browser.Defocus();
    EXPECT_EQ(system.LastChild(), other);
    window->SetModal(true);
    window->BringToFront();
    browser.Defocus();
    EXPECT_EQ(system.LastChild(), window); // a modal window stays
    window->SetModal(false);
    // This window has no browser to close it, so the test does; the update in TearDown then
    // deletes it.
    other->Close();
}

// The menu bar's window buttons as the program's bar keeps them.
class RecordingMenuBar : public ScriptWindowMenuBar
{
public:
    // Installs itself for its own lifetime. As a local in a test it is gone before TearDown runs,
    // so the final close finds no menu bar.
    RecordingMenuBar() { ScriptWindowMenuBar::Install(this); }
    ~RecordingMenuBar() override { ScriptWindowMenuBar::Install(nullptr); }
    bool HasWindowButton(IElement* window) const override { return buttons.count(window) != 0; }
    void AddWindowButton(const std::string& caption, const std::string& tooltip, IElement* window) override
    {
        // The map holds one caption for a window, so a repeated add would be hidden there. The
        // tooltip list grows with each add and shows how often it happened.
        buttons[window] = caption;
        tooltips.push_back(tooltip);
    }
    void RemoveWindowButton(IElement* window) override { buttons.erase(window); }
    std::string GetWindowButtonCaption(IElement* window) const override
    {
        auto found = buttons.find(window);
        // A window without a button gives an empty caption instead of creating an entry, which
        // operator[] would do.
        return found == buttons.end() ? std::string() : found->second;
    }
    void SetWindowButtonCaption(IElement* window, const std::string& caption) override { buttons[window] = caption; }
    void SetAttention(bool on, double seconds) override { attention.emplace_back(on, seconds); }

    std::map<IElement*, std::string> buttons;
    std::vector<std::string> tooltips;
    std::vector<std::pair<bool, double>> attention;
};

TEST_F(ScriptBrowserTest, AMinimisedWindowIsAMenuBarButtonUntilRestored)
{
    // Without a menu bar nothing can be minimised.
    browser.MinimiseWindow("Orders", "The orders");
    EXPECT_FALSE(browser.IsWindowMinimised());
    EXPECT_TRUE(window->IsVisible());

    RecordingMenuBar bar;
    browser.MinimiseWindow("", "The orders"); // a caption is needed
    EXPECT_FALSE(browser.IsWindowMinimised());
    browser.MinimiseWindow("Orders", "The orders");
    EXPECT_TRUE(browser.IsWindowMinimised());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(bar.tooltips, std::vector<std::string>{"The orders"});
    browser.MinimiseWindow("Orders", "The orders"); // one button a window
    // A size of 1 means that the second call did not reach AddWindowButton at all.
    EXPECT_EQ(bar.tooltips.size(), 1u);

    // Attention marks the caption once and flashes the bar each time.
    browser.GetAttention();
    // The second call finds a caption that already starts with a star and must not make it
    // "**Orders", yet it asks the bar for another two seconds of attention.
    browser.GetAttention();
    EXPECT_EQ(bar.buttons[window], "*Orders");
    ASSERT_EQ(bar.attention.size(), 2u);
    EXPECT_EQ(bar.attention[0], std::make_pair(true, 2.0));

    browser.RestoreWindow();
    EXPECT_FALSE(browser.IsWindowMinimised());
    EXPECT_TRUE(window->IsVisible());
    // Restoring removes the button too, so the map no longer holds a pointer to the window.
    EXPECT_TRUE(bar.buttons.empty());
    // Not minimised: no attention.
    browser.GetAttention();
    EXPECT_EQ(bar.attention.size(), 2u);
}

TEST_F(ScriptBrowserTest, AWindowMovedByItsBackgroundLetsPressesThroughAndTakesNoFocus)
{
    // One switch changes two things on the window: presses pass through it and it refuses focus.
    // Both must come back when it is turned off. No style is set here, so this also shows the
    // behaviour of a window as first attached.
    browser.SetMovableByDraggingBackground(true);
    EXPECT_TRUE(window->IsClickThrough());
    EXPECT_FALSE(window->CanTakeFocus());
    browser.SetMovableByDraggingBackground(false);
    EXPECT_FALSE(window->IsClickThrough());
    EXPECT_TRUE(window->CanTakeFocus());
}

// A script context whose Asset objects are numbered by the KUID asked for.
class AssetContext : public HolvarScriptContext
{
public:
    uint64_t GetScriptAsset(const KUID& kuid) override
    {
        // Records the request, so a test can tell both which asset was asked for and how many
        // times.
        asked.push_back(kuid);
        // Gives a number that can be traced back to its asset: 7000 + 456 = 7456 for the fixture's
        // asset.
        return 7000 + uint64_t(kuid.contentId);
    }
    std::vector<KUID> asked;
};

TEST_F(ScriptBrowserTest, GetAssetGivesThePagesAssetObject)
{
    AssetContext scripts;
    IBrowser element;
    // Attached below to a bare element, so the asset object is shown to depend on the loaded page
    // and not on a window. It is declared after the element and is therefore destroyed before it.
    ScriptedBrowser own(&scripts);
    own.AttachElement(&element);
    EXPECT_EQ(own.GetAssetObject(), 0u); // no page asset yet
    ASSERT_TRUE(own.LoadHTMLFile(asset, accessor.Get(), "page.html"));
    EXPECT_EQ(own.GetAssetObject(), 7456u);
    // One entry only: the call made before the page was loaded returned 0 without asking the
    // context.
    EXPECT_EQ(scripts.asked, std::vector<KUID>{asset});
    // A plain context has no Asset objects.
    EXPECT_EQ(browser.GetAssetObject(), 0u);
}

// Runs a "Browser" native on an object, string arguments made by Text.
struct BrowserNatives
{
    GSRuntime::GSStack strings{32};
    // Returns the slot of the string just pushed. Nothing is popped, so strings made earlier for
    // the same call stay on the stack while the native runs.
    uint64_t Text(const char* text)
    {
        strings.PushString(nullptr, text);
        return *strings.top;
    }
    vosktest::NativeCallOutcome Call(GameBrowser* self, const char* signature, const std::vector<uint64_t>& args = {})
    {
        // Registering before each lookup lets a test run on its own. Repeating it does no harm, as
        // the registration test below checks by the count.
        GameBrowser::RegisterNatives();
        GSRuntime::GSNativeFunction* native = GSMachine::Get().FindNative("Browser", signature);
        EXPECT_NE(native, nullptr) << signature;
        return vosktest::RunNative(native, self, args);
    }
};

TEST_F(ScriptBrowserTest, TheWindowTitleIsSetOnlyWithAWindowAndAText)
{
    BrowserNatives n;
    ASSERT_TRUE(n.Call(&browser, "$void@Browser::SetWindowTitle(string)", {n.Text("Timetable")}).called);
    EXPECT_STREQ(window->GetTitle().TextOrEmpty(), "Timetable");
    n.Call(&browser, "$void@Browser::SetWindowTitle(string)", {n.Text("")}); // a title is needed
    // The slot value 0 is a null string rather than an empty one; both must leave the title as it
    // was.
    n.Call(&browser, "$void@Browser::SetWindowTitle(string)", {0});
    EXPECT_STREQ(window->GetTitle().TextOrEmpty(), "Timetable");
    // An element without a window has no title to set.
    IBrowser element;
    GameBrowser tile;
    tile.AttachElement(&element);
    // The native must still run to its end for a browser that has an element but no window, and
    // must not touch the title of another browser's window.
    EXPECT_TRUE(n.Call(&tile, "$void@Browser::SetWindowTitle(string)", {n.Text("Tile")}).called);
    EXPECT_STREQ(window->GetTitle().TextOrEmpty(), "Timetable");
}

TEST_F(ScriptBrowserTest, WithoutTheCloseOptionEscapeLeavesTheWindowOpen)
{
    BrowserNatives n;
    UIKeyEvent escape;
    // 27 is the key code of Escape.
    escape.keyCode = 27;
    n.Call(&browser, "$void@Browser::SetCloseEnabled(bool)", {0});
    EXPECT_FALSE(window->IsCloseEnabled());
    // The key goes straight to the window, so focus plays no part. With closing turned off the
    // same press must leave window and browser joined.
    window->OnKey(escape);
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 0u);
    EXPECT_EQ(browser.GetWindow(), window);

    n.Call(&browser, "$void@Browser::SetCloseEnabled(bool)", {1});
    EXPECT_TRUE(window->IsCloseEnabled());
    window->OnKey(escape);
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 1u);
    EXPECT_EQ(browser.GetWindow(), nullptr);
}

TEST_F(ScriptBrowserTest, WindowStylesChangeTheFrameAndMannerButKeepTheClientArea)
{
    using Frame = HTMLWindowBase::FrameLayer;
    BrowserNatives n;
    // Set once before the loop and never again, so a style that shifts or resizes the client area
    // shows up in that row and in the rows after it.
    browser.SetClientRect(100, 120, 500, 420);
    const UIPoint inside{300.0f, 300.0f};
    ASSERT_EQ(system.ChildAt(inside), window);
    IHTMLBox& box = browser.GetElement()->GetBox();
    struct Case
    {
        // In each row, mouse says whether a point inside the client area finds the window, and
        // scrollHidden whether the page's scroll bar is disabled.
        int32_t style;
        Frame frame;
        int32_t level;
        bool mouse, scrollHidden, clickThrough;
    };
    // The rows run one after another on the same window, so a style must also undo what the
    // previous one set: style 1 has to bring back the mouse and the scroll bar that style 2 took
    // away. The unlisted number 9 gives the same result as 0.
    const Case cases[] = {
        {2, Frame::kNone, 800, false, true, false},
        {1, Frame::kWindowFrame, 1000, true, false, false},
        {3, Frame::kHUDFrame, 800, true, false, false},
        {4, Frame::kWindowFrameSlim, 1000, true, false, true},
        {0, Frame::kWindowFrameInvisible, 800, true, true, false},
        {9, Frame::kWindowFrameInvisible, 800, true, true, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(n.Call(&browser, "$void@Browser::SetWindowStyle(int)", {uint64_t(c.style)}).called);
        EXPECT_EQ(window->GetFrameLayer(), c.frame) << c.style;
        EXPECT_EQ(window->GetZLevel(), c.level) << c.style;
        EXPECT_EQ(system.ChildAt(inside) == window, c.mouse) << c.style;
        EXPECT_EQ(box.IsScrollBarDisabled(), c.scrollHidden) << c.style;
        EXPECT_EQ(window->IsClickThrough(), c.clickThrough) << c.style;
        EXPECT_EQ(window->GetDialog()->IsClickThrough(), c.clickThrough) << c.style;
        // Click-through and focus are opposites throughout: a window that lets presses through
        // takes no focus.
        EXPECT_EQ(window->CanTakeFocus(), !c.clickThrough) << c.style;
        int32_t l, t, r, b;
        ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
        EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 120, 500, 420})) << c.style;
    }
}

TEST_F(ScriptBrowserTest, OnlyAFramedWindowCanBeMovedByItsBackground)
{
    browser.SetWindowStyle(2);
    // Style 2 has no frame, so the request is ignored and the window does not become click-through
    // either.
    browser.SetMovableByDraggingBackground(true);
    EXPECT_FALSE(window->IsDragByBackground());
    EXPECT_FALSE(window->IsClickThrough());
    browser.SetWindowStyle(1);
    // Asked for again after the change to style 1, which has the window frame; now the window and
    // its dialog both follow.
    browser.SetMovableByDraggingBackground(true);
    EXPECT_TRUE(window->IsDragByBackground());
    EXPECT_TRUE(window->GetDialog()->IsClickThrough());
    browser.SetMovableByDraggingBackground(false);
    EXPECT_FALSE(window->IsDragByBackground());
}

uint64_t FloatSlot(float f)
{
    // Copies the bits instead of converting the number, because a native reads a float argument
    // from the raw slot. 1.0f becomes 0x3F800000, where a cast would give the integer 1.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// The rectangle is relative to the element's parent: screen units for a window, window units for
// the page inside it.
std::vector<float> Edges(const IElement& e)
{
    return {e.left, e.top, e.right, e.bottom};
}

// An element id from its four letters, as layouts give them.
uint32_t LayoutIdOf(const char* text)
{
    IElement probe;
    probe.SetIdFromText(text);
    return probe.GetId();
}

// The window's client rectangle on the screen: its own less its frame.
std::vector<float> ClientEdges(const HTMLWindowBase& w)
{
    const IRect2 client = w.OuterToClient(IRect2(w.left, w.top, w.right, w.bottom));
    return {client.left, client.top, client.right, client.bottom};
}

TEST_F(ScriptBrowserTest, AnAnimatedWindowMovesEvenlyToItsTargetAndALaterMoveReplacesIt)
{
    // With this clock installed, time moves only by AdvanceMillis, so the positions reached in the
    // middle of a move are exact.
    CXTestClock clock;
    clock.Install();
    BrowserNatives n;
    const char* animate = "$void@Browser::AnimateWindowTo(int,int,int,int,float)";
    browser.SetClientRect(100, 100, 300, 200);
    ASSERT_TRUE(n.Call(&browser, animate, {300, 200, 700, 400, FloatSlot(1.0f)}).called);
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({100, 100, 300, 200}));
    clock.AdvanceMillis(250);
    window->StepAnimation();
    // A quarter of the one second has passed, so each edge has covered a quarter of its way: left
    // 100 + 200 / 4 = 150, top 100 + 100 / 4 = 125, right 300 + 400 / 4 = 400 and bottom 200 + 200
    // / 4 = 250.
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({150, 125, 400, 250}));
    // The page follows the window's size.
    EXPECT_FLOAT_EQ(browser.GetElement()->Width(), 250.0f);
    // Brings the total to 1250 ms, past the end of the move. The window must stop at the target
    // instead of running beyond it.
    clock.AdvanceMillis(1000);
    window->StepAnimation();
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({300, 200, 700, 400}));
    EXPECT_FALSE(window->IsAnimating());

    n.Call(&browser, animate, {0, 0, 100, 100, FloatSlot(2.0f)});
    // Stops halfway through the two seconds, so the next call meets a move that is still running.
    clock.AdvanceMillis(1000);
    window->StepAnimation();
    n.Call(&browser, animate, {0, 0, 50, 50, FloatSlot(0.0f)}); // replaces the running move, at once
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({0, 0, 50, 50}));
    EXPECT_FALSE(window->IsAnimating());
    // A negative duration acts like zero: the window is at its target without a step of the
    // animation.
    n.Call(&browser, animate, {10, 10, 60, 60, FloatSlot(-3.0f)});
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({10, 10, 60, 60}));
}

struct FakeObject : HTMLObjectArgument
{
    explicit FakeObject(KUID kuid) : kuid(kuid) {}
    bool GetInstalledAsset(KUID& out) const override
    {
        // The value is written in both cases, but a null KUID returns false. This is how the tests
        // make an object that is not an asset.
        out = kuid;
        return !kuid.IsNull();
    }
    KUID kuid;
};

TEST_F(ScriptBrowserTest, AnAssetObjectGivesAnEmbeddedBrowserItsPageBase)
{
    IBrowser* element = browser.GetElement();
    element->left = element->top = 0;
    element->right = 400;
    element->bottom = 300;
    // The id is written "Panel" here and looked up as "panel" below, so finding it also shows that
    // the case of an id does not matter.
    browser.LoadHTMLString("<holvar-object style=browser id=Panel width=200 height=100></holvar-object>", false);
    element->GetBox().LayoutIfNeeded();
    auto* panel = dynamic_cast<IBrowser*>(element->GetBox().FindElement("panel"));
    ASSERT_NE(panel, nullptr);
    // Both bases are noted before the changes: the panel's to prove that the next three calls do
    // nothing, the outer page's to prove that it never follows the panel's.
    const std::string before = panel->GetBox().GetBaseURL().Format().TextOrEmpty();
    const std::string outer = element->GetBox().GetBaseURL().Format().TextOrEmpty();

    // Not an asset, another property, another element: nothing changes.
    element->SetElementObjectProperty("panel", "asset", FakeObject(KUID::Null()));
    element->SetElementObjectProperty("panel", "html", FakeObject(asset));
    element->SetElementObjectProperty("nothing", "asset", FakeObject(asset));
    EXPECT_EQ(panel->GetBox().GetBaseURL().Format().TextOrEmpty(), before);
    // As text the property reads empty.
    EXPECT_STREQ(element->GetElementProperty("panel", "asset").TextOrEmpty(), "");

    element->SetElementObjectProperty("Panel", "asset", FakeObject(asset));
    EXPECT_STREQ(panel->GetBox().GetBaseURL().Format().TextOrEmpty(), "file://holvar/asset/<kuid:123:456>/.");
    EXPECT_EQ(element->GetBox().GetBaseURL().Format().TextOrEmpty(), outer) << "the outer page keeps its own";

    // Through the native: a script object that is no asset changes nothing, and one is needed.
    BrowserNatives n;
    const char* set = "$void@Browser::SetElementObjectProperty(string,string,object)";
    // Gives the panel a different asset first, so a wrong change by one of the native calls below
    // would be visible.
    element->SetElementObjectProperty("panel", "asset", FakeObject(KUID(1, 2, 0)));
    // The third argument is a string slot where an object is expected, which is no asset; the next
    // call passes a null object.
    ASSERT_TRUE(n.Call(&browser, set, {n.Text("panel"), n.Text("asset"), n.Text("text")}).called);
    ASSERT_TRUE(n.Call(&browser, set, {n.Text("panel"), n.Text("asset"), 0}).called);
    EXPECT_STREQ(panel->GetBox().GetBaseURL().Format().TextOrEmpty(), "file://holvar/asset/<kuid:1:2>/.");
}

TEST_F(ScriptBrowserTest, DraggingTheBackgroundOfAMovableWindowMovesIt)
{
    browser.SetClientRect(100, 100, 500, 400);
    // A local variable that becomes a child of the window. It has to be detached at the end of the
    // test, before the window is deleted and while the variable is still alive.
    IElement field; // a control at the top left of the page: presses on it do not drag
    const IRect2 client = window->ClientArea();
    // Child positions are in window units. With the window at 65,60 and margins of 35 and 40, the
    // control covers 100 to 150 across and 100 to 120 down on the screen.
    field.left = client.left;
    field.top = client.top;
    field.right = client.left + 50;
    field.bottom = client.top + 20;
    field.SetFocusable(true, false);
    IElement::AttachChild(window, &field);
    auto drag = [this](float x, float y) {
        system.OnMouseButton(0, x, y, UIMouse::kLeftDown);
        // Motion is passed as a distance and not as a position, so the window should move by
        // exactly 15 and 10.
        system.OnPointerMotion(0, 15, 10, UIMouse::kLeftDown);
        system.OnMouseButton(0, x + 15, y + 10, UIMouse::kLeftWasDown);
        system.OnPointerMotion(0, 5, 5, UIMouse::kLeftDown); // after the release nothing moves
    };
    drag(300, 300);
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({100, 100, 500, 400})) << "not movable";

    browser.SetMovableByDraggingBackground(true);
    drag(300, 300);
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({115, 110, 515, 410}));
    // After the first drag the control has moved along with its window and covers 115 to 165 and
    // 110 to 130 on the screen, so this press falls on it.
    drag(120, 115); // on the control
    EXPECT_EQ(ClientEdges(*window), std::vector<float>({115, 110, 515, 410}));
    field.DetachFromParent();
}

// A frame is a border around the client area: the window's own rectangle
// grows by it, the page stays over the client area, and a script reads and
// sets the client rectangle whatever the frame.
TEST_F(ScriptBrowserTest, AFramesBorderLiesAroundTheClientArea)
{
    // Columns are the style and the frame's left, top, right and bottom widths. For style 1 the
    // client 100,100,500,400 gives the outer rectangle 65,60,535,440.
    const struct
    {
        int32_t style;
        float l, t, r, b;
    } cases[] = {{1, 35, 40, 35, 40}, {3, 12, 12, 12, 12}, {4, 6, 6, 6, 6}, {2, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        browser.SetWindowStyle(c.style);
        browser.SetClientRect(100, 100, 500, 400);
        EXPECT_EQ(Edges(*window), std::vector<float>({100 - c.l, 100 - c.t, 500 + c.r, 400 + c.b})) << c.style;
        // In window units the page starts at the frame's left and top widths, so style 1 puts it
        // at 35,40 with its size still 400 by 300.
        EXPECT_EQ(Edges(*browser.GetElement()), std::vector<float>({c.l, c.t, c.l + 400, c.t + 300})) << c.style;
        int32_t l, t, r, b;
        ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
        EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 100, 500, 400})) << c.style;
        // Fixed by the script: the outer size is the limit.
        float minW, minH, maxW, maxH;
        // Minimum and maximum are expected to be equal, which leaves no room for resizing. Style 1
        // gives 400 + 70 = 470 by 300 + 80 = 380.
        window->GetSizeLimits(minW, minH, maxW, maxH);
        EXPECT_EQ(std::vector<float>({minW, minH, maxW, maxH}),
                  std::vector<float>({400 + c.l + c.r, 300 + c.t + c.b, 400 + c.l + c.r, 300 + c.t + c.b}))
            << c.style;
    }
}

// A bordered window shows its overlay buttons in a strip below the client
// area, which the script's client rectangle keeps: the window grows by the
// strip, the left button stands at its left end and the right one at its
// right end, under the page. A window without a border has no strip and
// shows no buttons; no buttons, no strip.
TEST_F(ScriptBrowserTest, TheOverlayButtonsStandInAStripBelowTheClientArea)
{
    // The last column tells whether the style has a border and so gets a strip. The same numbers
    // as in the test above let the strip be seen as the only difference.
    const struct
    {
        int32_t style;
        float l, t, r, b;
        bool strip;
    } cases[] = {{1, 35, 40, 35, 40, true},
                 {3, 12, 12, 12, 12, true},
                 {4, 6, 6, 6, 6, true},
                 {2, 0, 0, 0, 0, false},
                 {0, 0, 0, 0, 0, false}};
    for (const auto& c : cases) {
        browser.SetWindowStyle(c.style);
        browser.SetClientRect(100, 100, 500, 400);
        browser.SetButtonOverlayStyle(5, 7);
        // Zero for the styles without a border, so one formula serves for all rows below.
        const float strip = c.strip ? HTMLWindowBase::kOverlayHeight : 0.0f;
        EXPECT_EQ(window->GetOverlayHeight(), strip) << c.style;
        // Only the bottom edge takes in the strip; the other three stay where the frame alone puts
        // them.
        EXPECT_EQ(Edges(*window), std::vector<float>({100 - c.l, 100 - c.t, 500 + c.r, 400 + strip + c.b})) << c.style;
        int32_t l, t, r, b;
        ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
        EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 100, 500, 400})) << c.style;
        EXPECT_EQ(Edges(*browser.GetElement()), std::vector<float>({c.l, c.t, c.l + 400, c.t + 300})) << c.style;
        IElement* left = window->GetOverlayElement(0);
        IElement* right = window->GetOverlayElement(1);
        if (!c.strip) {
            EXPECT_EQ(left, nullptr) << c.style;
            EXPECT_EQ(right, nullptr) << c.style;
            continue;
        }
        ASSERT_NE(left, nullptr) << c.style;
        ASSERT_NE(right, nullptr) << c.style;
        EXPECT_EQ(left->GetId(), LayoutIdOf("VW_L"));
        EXPECT_EQ(right->GetId(), LayoutIdOf("VW_R"));
        // In window units: the client area ends at its top margin plus 300.
        const float clientBottom = c.t + 300;
        for (const IElement* button : {left, right}) {
            EXPECT_GE(button->top, clientBottom) << c.style;
            EXPECT_LE(button->bottom, clientBottom + strip) << c.style;
            EXPECT_EQ(button->Width(), 32.0f) << c.style;
        }
        // The inset is measured from the ends of the client area, not from the outer edge of the
        // frame, so the frame's left width is added on both sides of the window.
        EXPECT_EQ(left->left, c.l + HTMLWindowBase::kOverlayInset) << c.style;
        EXPECT_EQ(right->right, c.l + 400 - HTMLWindowBase::kOverlayInset) << c.style;

        // No buttons: the strip goes and the window with it.
        browser.SetButtonOverlayStyle(0, 0);
        EXPECT_EQ(window->GetOverlayHeight(), 0.0f) << c.style;
        EXPECT_EQ(Edges(*window), std::vector<float>({100 - c.l, 100 - c.t, 500 + c.r, 400 + c.b})) << c.style;
        EXPECT_EQ(window->GetOverlayElement(0), nullptr) << c.style;
        ASSERT_TRUE(browser.GetClientRect(l, t, r, b));
        EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({100, 100, 500, 400})) << c.style;
    }
}

// A press on an overlay button of the strip tells the script which it was:
// "left-arrow", "right-arrow", "ok" or "cancel" by the button's kind; a
// disabled button tells nothing.
TEST_F(ScriptBrowserTest, PressingAnOverlayButtonSendsBrowserButtonWithItsKind)
{
    browser.SetWindowStyle(1);
    browser.SetClientRect(100, 100, 500, 400);
    const auto press = [&](int32_t side) {
        // Looked up at the time of each press, because the buttons change with the styles set in
        // the loop. A side without a button gives false, so the caller's check fails instead of
        // passing in silence.
        IElement* button = window->GetOverlayElement(side);
        if (!button)
            return false;
        // Button edges are in window units, so the window's own position is added to reach the
        // button's centre on the screen.
        const float x = window->left + (button->left + button->right) / 2.0f;
        const float y = window->top + (button->top + button->bottom) / 2.0f;
        system.OnMouseButton(0, x, y, UIMouse::kLeftDown);
        system.OnMouseButton(0, x, y, UIMouse::kLeftWasDown);
        // The system is updated after the release and the router last, so anything the press sets
        // off in either queue has happened before the list is compared.
        system.Update();
        Deliver();
        return true;
    };
    using Seen = std::vector<std::pair<std::string, std::string>>;
    // Columns are the kinds for the left and right side and what the script should hear. Kinds 5
    // and 7 are heard as "ok" and "cancel", 1 and 3 as the arrows, and 6 and 4 are disabled.
    const struct
    {
        int32_t left, right;
        Seen heard;
    } cases[] = {{5, 7, {{"Browser-Button", "ok"}, {"Browser-Button", "cancel"}}},
                 {1, 3, {{"Browser-Button", "left-arrow"}, {"Browser-Button", "right-arrow"}}},
                 {6, 4, {}}};
    for (const auto& c : cases) {
        browser.SetButtonOverlayStyle(c.left, c.right);
        // Emptied for each row, so messages of the previous pair of buttons are not counted again.
        listener.seen.clear();
        EXPECT_TRUE(press(0)) << c.left;
        EXPECT_TRUE(press(1)) << c.right;
        EXPECT_EQ(listener.seen, c.heard) << c.left << " " << c.right;
        EXPECT_NE(browser.GetWindow(), nullptr) << "the buttons close nothing themselves";
    }
}

// The window frame's close box closes the window as the user does: the
// script hears "Browser-Closed" once. Without the close option there is none.
TEST_F(ScriptBrowserTest, TheCloseBoxOfTheWindowFrameClosesItAsTheUser)
{
    browser.SetWindowStyle(1);
    browser.SetClientRect(100, 100, 500, 400);
    const IRect2 box = window->CloseBox();
    ASSERT_GT(box.Width(), 0.0f);
    EXPECT_LT(box.bottom, 40.0f) << "in the top band";
    // The box ends where the client area does, one right border of 35 inside the window's edge.
    EXPECT_EQ(box.right, window->Width() - 35.0f);
    // A point 5 units inside the box, turned into screen units. It is worked out now because the
    // box has no width once closing is turned off.
    const float x = window->left + box.left + 5, y = window->top + box.top + 5;
    auto click = [&] {
        system.OnMouseButton(0, x, y, UIMouse::kLeftDown);
        system.OnMouseButton(0, x, y, UIMouse::kLeftWasDown);
    };

    window->SetCloseEnabled(false);
    EXPECT_EQ(window->CloseBox().Width(), 0.0f);
    // Presses where the box used to be, to show that the place is dead and not merely undrawn.
    click();
    system.Update();
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 0u);
    ASSERT_NE(browser.GetWindow(), nullptr);

    window->SetCloseEnabled(true);
    // A press that leaves the box before its release closes nothing.
    system.OnMouseButton(0, x, y, UIMouse::kLeftDown);
    // Released 100 units away in both directions, well outside the box. The window is still there,
    // and the full click that follows must close it exactly once.
    system.OnMouseButton(0, x + 100, y + 100, UIMouse::kLeftWasDown);
    ASSERT_NE(browser.GetWindow(), nullptr);
    click();
    system.Update();
    Deliver();
    EXPECT_EQ(Count("Browser-Closed"), 1u);
    EXPECT_EQ(browser.GetWindow(), nullptr);
}

// The frame draws under the page: the window frame its border, close box
// and title, the slim frame only a border, the invisible frame nothing.
TEST_F(ScriptBrowserTest, TheWindowFrameDrawsItsBorderAndTitle)
{
    // Replaces the fonts for this test. The font manager is global, so it is reset here to pick up
    // these faces and again at the end, so that later tests do not keep them.
    uitest::FixedFaces faces;
    FontManager::Get().ResetForTests();
    browser.SetClientRect(100, 100, 500, 400);
    // Draws the whole window system into a recording target and counts the triangles. Naming
    // IElement's Draw calls that version directly, without virtual dispatch.
    const auto triangles = [&] {
        uitest::RecordingDrawTarget target;
        DisplayInterface display;
        display.Begin(0, 0, 1280, 800, &target);
        system.IElement::Draw(display);
        display.End();
        return target.TriangleCount();
    };
    browser.SetWindowStyle(0);
    // The count with the invisible frame is the base line; whatever else is drawn is part of it,
    // so the checks below compare differences only.
    const size_t invisible = triangles();
    browser.SetWindowStyle(4);
    const size_t slim = triangles();
    browser.SetWindowStyle(1);
    // Closing is turned off first, so that border, close box and title are added one at a time and
    // each difference has one cause.
    window->SetCloseEnabled(false);
    const size_t framed = triangles();
    window->SetCloseEnabled(true);
    const size_t withClose = triangles();
    window->SetText(Zel::PString("Timetable"));
    const size_t titled = triangles();
    // Four bands and four edges, two triangles each.
    EXPECT_EQ(slim, invisible + 16);
    EXPECT_EQ(framed, slim);
    // The close box adds one quad, which is two triangles.
    EXPECT_EQ(withClose, framed + 2);
    // Nine letters at two triangles each add 18.
    EXPECT_EQ(titled, withClose + 2 * std::string("Timetable").size()) << "a quad a letter";
    FontManager::Get().ResetForTests();
}

// While the user drives, windows without a frame of their own belong to the
// driving module's window list; framed styles leave the list as it is, and
// without a driving module those styles take the window off any list.
TEST_F(ScriptBrowserTest, FramelessWindowsJoinTheDrivingModulesWindowList)
{
    VWindowList driving;
    ScriptDriverWindows::Install(&driving);
    // The order of the rows matters, since the window carries its state along: style 1 is not
    // listed in the first row, but is still listed after style 4, because it leaves the list
    // alone.
    const struct
    {
        int32_t style;
        bool listed;
    } cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {1, true}, {0, true}, {9, true}};
    for (const auto& c : cases) {
        browser.SetWindowStyle(c.style);
        EXPECT_EQ(driving.Contains(window), c.listed) << c.style;
    }
    ScriptDriverWindows::Install(nullptr);
    // With no driving list installed, style 3 keeps the window on the list it has, while style 2
    // below takes it off.
    browser.SetWindowStyle(3);
    EXPECT_TRUE(driving.Contains(window)) << "framed: unchanged";
    browser.SetWindowStyle(2);
    EXPECT_FALSE(driving.Contains(window));
    EXPECT_EQ(window->GetModuleList(), nullptr);

    // A new window joins the list at once.
    ScriptDriverWindows::Install(&driving);
    GameBrowserInterface creator(&context, &system);
    GameBrowser* made = creator.CreateBrowser();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(driving.Contains(made->GetWindow()));
    ScriptDriverWindows::Install(nullptr);
    // The made browser is taken off the router before it is deleted. Its window goes at the system
    // update, and the list must be empty by then, since it is a local that dies with this test.
    context.router->RemoveNode(made);
    delete made;
    system.Update();
    EXPECT_EQ(driving.Count(), 0u) << "the closed window left the list";
}

// The driving list, the menu position and the menu bar are each thread's
// own: a world on another thread (a drive's, beside the game window's) sees
// none of those installed here, and a window its scripts make there joins
// its own thread's list, never this one's.
TEST_F(ScriptBrowserTest, TheScriptWindowSeamsAreEachThreadsOwn)
{
    struct Position final : ScriptMenuPosition
    {
        bool GetStoredPosition(float&, float&) override { return false; }
    } position;
    VWindowList driving, theirs;
    ScriptDriverWindows::Install(&driving);
    ScriptMenuPosition::Install(&position);
    // The thread only sets flags and the checks follow after join, so results are read when the
    // thread has finished.
    bool noneThere = false, ownThere = false, joinedTheirs = false, notOurs = false;
    std::thread other([&] {
        // Checked before anything is installed on the new thread, while this test's list and
        // position are already in place on the first one.
        noneThere = ScriptDriverWindows::Get() == nullptr && ScriptMenuPosition::Get() == nullptr &&
                    ScriptWindowMenuBar::Get() == nullptr;
        ScriptDriverWindows::Install(&theirs);
        ownThere = ScriptDriverWindows::Get() == &theirs;
        // The thread has a window system of its own, and the creator gets no script context, so
        // nothing of the fixture is used there.
        UIWindowSystem elsewhere;
        GameBrowserInterface creator(nullptr, &elsewhere);
        GameBrowser* made = creator.CreateBrowser();
        if (made) {
            joinedTheirs = theirs.Contains(made->GetWindow());
            // Reads the other thread's list without a lock; the first thread is waiting in join
            // meanwhile and does not change it.
            notOurs = !driving.Contains(made->GetWindow());
            delete made;
        }
        // Deletes the closed window while its system and the thread's list still exist.
        elsewhere.Update();
        ScriptDriverWindows::Install(nullptr);
    });
    other.join();
    EXPECT_TRUE(noneThere);
    EXPECT_TRUE(ownThere);
    EXPECT_TRUE(joinedTheirs);
    EXPECT_TRUE(notOurs);
    EXPECT_EQ(ScriptDriverWindows::Get(), &driving) << "this thread's stays";
    EXPECT_EQ(ScriptMenuPosition::Get(), &position);
    EXPECT_EQ(driving.Count(), 0u);
    ScriptDriverWindows::Install(nullptr);
    ScriptMenuPosition::Install(nullptr);
}

// A menu bar that reserves the top of the screen: a window asked for above
// its bottom edge moves down below it and keeps its height.
TEST_F(ScriptBrowserTest, AWindowOpensBelowTheMenuBar)
{
    struct Bar : UIHelpModeHost
    {
        bool IsHelpMode() const override { return false; }
        void SetHelpMode(bool) override {}
        void SetHelpText(const Zel::PString&) override {}
        float GetReservedHeight() const override { return reserved; }
        float reserved = 30.0f;
    } bar;
    // The bar is a local variable but the system belongs to the fixture, so the host is set back
    // to null before the test ends.
    system.SetHelpHost(&bar);
    browser.SetWindowStyle(2); // no frame: outer and client agree
    browser.SetClientRect(100, 0, 500, 300);
    // The top moves from 0 to 30 and the bottom with it from 300 to 330, so the height stays 300.
    EXPECT_EQ(Edges(*window), std::vector<float>({100, 30, 500, 330}));
    browser.SetClientRect(100, 50, 500, 300);
    EXPECT_EQ(Edges(*window), std::vector<float>({100, 50, 500, 300})) << "already below it";
    browser.SetWindowStyle(1); // the frame's top band goes below the bar too
    browser.SetClientRect(100, 40, 500, 300);
    // The frame widens the client 100,40,500,300 to 65,0,535,340. Its top is above the bar's edge
    // at 30, so the whole window moves down by 30 to end at 370.
    EXPECT_EQ(Edges(*window), std::vector<float>({65, 30, 535, 370}));
    bar.reserved = 0.0f; // a hidden bar reserves nothing
    browser.SetClientRect(100, 40, 500, 300);
    EXPECT_EQ(Edges(*window), std::vector<float>({65, 0, 535, 340}));
    system.SetHelpHost(nullptr);
}

// An interface over a world opens each window in the window system of the
// moment: another module's after a module change, none without one.
TEST_F(ScriptBrowserTest, NewWindowsOpenInTheWindowSystemOfTheMoment)
{
    UIWindowSystem other;
    other.SetScreenSize(800, 600);
    UIWindowSystem* current = &system;
    // The lambda holds a reference to the variable, so changing current changes the answer for the
    // next window without a new creator.
    GameBrowserInterface creator(&context, GameBrowserInterface::SystemSource([&current] { return current; }));
    std::vector<GameBrowser*> made;
    for (UIWindowSystem* target : {&system, &other}) {
        current = target;
        GameBrowser* browser = creator.CreateBrowser();
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->GetWindow()->GetParent(), static_cast<IElement*>(target));
        made.push_back(browser);
    }
    // A source that gives null yields no browser at all, rather than one without a window.
    current = nullptr;
    EXPECT_EQ(creator.CreateBrowser(), nullptr);
    for (GameBrowser* browser : made) {
        context.router->RemoveNode(browser);
        delete browser;
    }
    // Both systems are updated, so each deletes the window that was opened in it before the local
    // one is destroyed.
    system.Update();
    other.Update();
}

TEST(ScriptBrowserWindowTest, TheLayoutFileFollowsTheScreen)
{
    EXPECT_STREQ(HTMLWindow::LayoutFor(1024, 768), "HTMLWindow.txt");
    // The larger layout needs both measures: at a height of 768 a width of 1024 is not enough, and
    // at a width of 1280 a height of 720 is not.
    EXPECT_STREQ(HTMLWindow::LayoutFor(1280, 768), "HTMLWindow1024.txt");
    EXPECT_STREQ(HTMLWindow::LayoutFor(1280, 720), "HTMLWindow.txt");
}

TEST(ScriptBrowserWindowTest, BothLayoutsGiveASizeAndGrowLimits)
{
    // Reads from the resources folder given at build time instead of a temporary one, so the check
    // is on the real layout files.
    CXAutoReference<HolvarAssetAccessor> resources =
        HolvarAssetAccessorFolder::Make(CXString(VOSK_RESOURCES_DIR), CXString("resources"));
    UIWindowSystem system;
    for (const char* name : {"HTMLWindow.txt", "HTMLWindow1024.txt"}) {
        IDialog dialog;
        dialog.ReadConfig(&system, resources.Get(), CXString(name));
        EXPECT_GE(dialog.dialogWidth, 600) << name;
        // A maximum above the minimum leaves a range in which the window's width can change.
        EXPECT_GT(dialog.maxWidth, dialog.minWidth) << name;
    }
}

TEST(BrowserInterfaceTest, NativesRegisterOnceUnderTheirSignatures)
{
    // Called twice on purpose: the second call must not add the natives again, which the count
    // below would show.
    GameBrowser::RegisterNatives();
    GameBrowser::RegisterNatives();
    GameBrowserInterface::RegisterNatives();
    EXPECT_EQ(GameBrowser::CountRegistered(), GameBrowser::kNativeCount);
    EXPECT_NE(GSMachine::Get().FindNative("Menu", "$void@Menu::SubdivideItems(bool)"), nullptr);
    // Natives are found by class and full signature text, with the return type after "$" and the
    // argument types in brackets. A small change in that text makes a script's call fail to find
    // its native, so the strings are spelled out here.
    GSMachine& machine = GSMachine::Get();
    for (const char* signature :
         {"$void@Browser::LoadHTMLFile(Asset,string)", "$void@Browser::SetParam(int,string)",
          "$string@Browser::GetElementProperty(string,string)", "$void@Browser::SetRememberPosition(Asset,string)"})
        EXPECT_NE(machine.FindNative("Browser", signature), nullptr) << signature;
    EXPECT_NE(machine.FindNative("BrowserInterface", "$Browser@BrowserInterface::CreateBrowser()"), nullptr);
    EXPECT_NE(machine.FindNative("BrowserInterface", "$string@BrowserInterface::Quote(string)"), nullptr);
    EXPECT_NE(machine.FindNative("BrowserInterface", "$string@BrowserInterface::MaskProfanity(string)"), nullptr);
    EXPECT_NE(machine.FindNative("BrowserInterface",
                                 "$void@BrowserInterface::SetOverlayColor(float,float,float,float,float)"),
              nullptr);
    for (const char* signature : {"$Asset@Browser::GetAsset()", "$bool@Browser::IsWindowMinimised()",
                                  "$void@Browser::MinimiseWindow(string,string)", "$void@Browser::RestoreWindow()",
                                  "$void@Browser::GetAttention()",
                                  "$void@Browser::SetMovableByDraggingBackground(bool)",
                                  "$void@Browser::SetCloseEnabled(bool)", "$void@Browser::SetWindowTitle(string)",
                                  "$void@Browser::SetWindowStyle(int)",
                                  "$void@Browser::AnimateWindowTo(int,int,int,int,float)",
                                  "$void@Browser::SetElementObjectProperty(string,string,object)",
                                  "$void@Browser::PopupMenu(Menu)"})
        EXPECT_NE(machine.FindNative("Browser", signature), nullptr) << signature;
}

struct RecordingOverlay : ScriptColourOverlay
{
    void SetColour(const float colour[4], float seconds) override
    {
        // Copies the four colour values out of the caller's array and puts the seconds last, so a
        // call compares as one list of five numbers.
        calls.push_back({colour[0], colour[1], colour[2], colour[3], seconds});
    }
    std::vector<std::vector<float>> calls;
};

TEST(BrowserInterfaceTest, OverlayColoursReachTheDrivingModulesOverlayWhenThereIsOne)
{
    GameBrowserInterface::SetOverlayColor(1, 0, 0, 0.5f, 0); // no driving module: nothing
    RecordingOverlay overlay;
    ScriptColourOverlay::Install(&overlay);
    GameBrowserInterface::SetOverlayColor(1, 0, 0, 0.5f, 0);
    GameBrowserInterface::SetOverlayColor(0, 0, 1, 1, 2.5f);
    // The duration of -3 must arrive at the overlay as 0.
    GameBrowserInterface::SetOverlayColor(0, 1, 0, 1, -3);
    ScriptColourOverlay::Install(nullptr);
    GameBrowserInterface::SetOverlayColor(1, 1, 1, 1, 0);
    // Five calls were made but three are recorded, so those before the install and after the
    // removal went nowhere.
    ASSERT_EQ(overlay.calls.size(), 3u);
    EXPECT_EQ(overlay.calls[0], (std::vector<float>{1, 0, 0, 0.5f, 0}));
    EXPECT_EQ(overlay.calls[1], (std::vector<float>{0, 0, 1, 1, 2.5f}));
    EXPECT_EQ(overlay.calls[2], (std::vector<float>{0, 1, 0, 1, 0})); // no fade backwards in time
}

TEST(BrowserInterfaceTest, MaskingReplacesMatchesButKeepsExceptionsAndCleanText)
{
    // Matching ignores case and takes in the word's ending, so a longer form is replaced as a
    // whole. Words that merely contain a listed one, such as "scrap", stay as they are, even when
    // a real match stands in the same text.
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"", ""},
        {"A clean Text, 12 words!", "A clean Text, 12 words!"},
        {"what the FUCKING hell", "what the $@! hell"},
        {"you bastards", "you $@!"},
        {"a mishit and scrap, then crap", "a mishit and scrap, then $@!"},
        {"Shit happens, mishit too, shit", "$@! happens, mishit too, $@!"},
    };
    for (const auto& c : cases) {
        // Masking changes the string in place, so each row works on a copy of its text.
        std::string text = c.text;
        MaskProfanity(text);
        EXPECT_EQ(text, c.masked) << c.text;
    }
}

TEST(BrowserInterfaceTest, QuoteEscapesForPages)
{
    // A return and a line feed side by side make one break in either order, and each alone makes
    // one too, so this text has four breaks.
    EXPECT_EQ(QuoteForHTML("a\r\nb\nc\rd\n\re"), "a<br>b<br>c<br>d<br>e");
    // The ampersand is escaped only where it stands in the source: "<" becomes "&lt;" and not
    // "&amp;lt;". Double quotes are left alone.
    EXPECT_EQ(QuoteForHTML("x < y & \"z\" > w"), "x &lt; y &amp; \"z\" &gt; w");
    EXPECT_EQ(QuoteForHTML(""), "");
    // Two equal line ends are two breaks; only a mixed pair is joined.
    EXPECT_EQ(QuoteForHTML("\n\n"), "<br><br>");
}

TEST(BrowserInterfaceTest, CreateBrowserWithoutAWindowSystemMakesNothing)
{
    GSContext context;
    // Without a window system CreateBrowser returns null, so a caller has to check the result
    // before using it.
    GameBrowserInterface none(&context, nullptr);
    EXPECT_EQ(none.CreateBrowser(), nullptr);
    UIWindowSystem system;
    system.SetScreenSize(800, 600);
    GameBrowserInterface with(&context, &system);
    // The caller owns the browser it is given. Being declared last, it is destroyed before the
    // interface and the window system.
    std::unique_ptr<GameBrowser> browser(with.CreateBrowser());
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->GetElement(), nullptr);
    // The fourth background value is 1 on a newly made browser, before a page or a style is set.
    EXPECT_FLOAT_EQ(browser->GetElement()->background[3], 1.0f);
    // The window is closed and then deleted by the update while the browser object is still alive.
    browser->CloseWindow();
    system.Update();
}

} // namespace
