/*
 * Checks the rules behind the help address, the help search, the menu bar's actions, its window
 * buttons and its main menu, with plain callbacks in place of a window system. The recording
 * structs hand out service callbacks that write into their own fields, so a test drives an object
 * and then reads what it asked for. Those callbacks hold a pointer to the struct, which therefore
 * has to stay in place for as long as the object under test is used. The window button and main
 * menu tests work on values alone and compare list positions or entry ids.
 */
#include "menubar/DlgHelpSearch.h"
#include "menubar/HelpAddress.h"
#include "menubar/lyrMenuBar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menubartests {

TEST(HelpAddress, SearchWordsAreEncodedAndJoined)
{
    struct Case
    {
        const char* typed;
        const char* joined;
    };
    // Runs of spaces separate words, each word is percent-encoded, and a plus joins them. "100%
    // a&b=c" splits into "100%" and "a&b=c", which become "100%25" and "a%26b%3Dc". A typed plus
    // has to turn into %2B, or it would read as a word break. Accented letters are encoded byte by
    // byte from UTF-8, and blank input gives an empty result.
    const Case cases[] = {
        {"a  b", "a+b"},
        {"   signal    junction  ", "signal+junction"},
        {"", ""},
        {"     ", ""},
        {"100% a&b=c", "100%25+a%26b%3Dc"},
        {"#1 ?x", "%231+%3Fx"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"a+b", "a%2Bb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpAddress::JoinSearchWords(c.typed), c.joined) << c.typed;
    // Letters, digits and these four marks are the unreserved URL characters, so they pass through
    // unchanged.
    EXPECT_EQ(HelpAddress::PercentEncode("Az09-._~"), "Az09-._~");
}

struct Recorder
{
    std::vector<std::string> opened;
    int32_t helpModeEnds = 0;
    DlgHelpSearch::Services Services()
    {
        // The order matters, as the struct is filled by position: first the callback that opens an
        // address, then the one that ends help mode.
        return {[this](const std::string& a) { opened.push_back(a); }, [this] { ++helpModeEnds; }};
    }
};

TEST(DlgHelpSearch, SearchOpensTheHelpPageAndEndsHelpMode)
{
    Recorder r;
    DlgHelpSearch search(r.Services());
    search.SetSearchText("a  b");
    search.OnChildEvent("SRCH", 1);
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_EQ(r.opened[0], std::string(HelpAddress::kHelpSite) + "/help.php?text=a+b");
    EXPECT_EQ(r.helpModeEnds, 1);

    search.SetSearchText("    ");
    // Code 109 from the edit box starts the search just as code 1 from the button does, while code
    // 100 below leaves everything as it was.
    search.OnChildEvent("EDIT", 109);
    EXPECT_EQ(r.opened.size(), 1u) << "nothing to look up";
    EXPECT_EQ(r.helpModeEnds, 2) << "but help mode still ends";
    search.OnChildEvent("EDIT", 100);
    EXPECT_EQ(r.helpModeEnds, 2);
}

TEST(DlgHelpSearch, TypedTextIsNotReplacedByOfferedHelp)
{
    Recorder r;
    DlgHelpSearch search(r.Services());
    search.SetSearchText("Offered");
    EXPECT_EQ(search.GetText(), "Offered");
    // Typing marks the text as the user's own, and from then on SetSearchText leaves it alone.
    search.Type("mine");
    search.SetSearchText("Another element");
    EXPECT_EQ(search.GetText(), "mine");
    EXPECT_TRUE(search.IsUserTyped());
}

struct Bar
{
    bool agree = true;
    std::vector<std::string> toWindow, toApp, opened, warnings, usage, session;
    std::vector<std::function<void()>> jobs;
    lyrMenuBar::Module module = lyrMenuBar::Module::None;
    bool achievements = true;
    int32_t settings = 0, logins = 0;
    std::vector<bool> helpMode;

    lyrMenuBar Make()
    {
        lyrMenuBar::Services s;
        s.canCloseAll = [this] { return agree; };
        s.postToGameWindow = [this](const std::string& m) { toWindow.push_back(m); };
        s.postToApplication = [this](const std::string& m) { toApp.push_back(m); };
        // Jobs are kept rather than run, so a test can look at the state before the work is done
        // and then run it by hand.
        s.queueJob = [this](std::function<void()> j) { jobs.push_back(std::move(j)); };
        s.shellOpen = [this](const std::string& a) { opened.push_back(a); };
        s.usageHit = [this](const std::string& n, const std::string&) { usage.push_back(n); };
        // Read at the time of the call, so a test may change the module, the agreement or the
        // achievements flag after the bar has been made.
        s.activeModule = [this] { return module; };
        s.setHelpMode = [this](bool on) { helpMode.push_back(on); };
        s.openSettings = [this] { ++settings; };
        s.openLogin = [this] { ++logins; };
        s.showAchievements = [this] { return achievements; };
        s.warn = [this](const std::string& w) { warnings.push_back(w); };
        s.postSessionMessage = [this](const std::string& a, const std::string& b) { session.push_back(a + "/" + b); };
        return lyrMenuBar(s);
    }
};

TEST(lyrMenuBar, AnExitRequestPostsCloseOnceAndReArmsOnCancel)
{
    Bar b;
    lyrMenuBar bar = b.Make();
    b.agree = false; // a modal dialog refuses
    bar.OnMenuItem("QUIT");
    EXPECT_TRUE(bar.IsCloseRequested());
    // The refused request stays pending and is tried again on each frame. Once closing is agreed
    // to, the first of the five frames below posts Close and the other four post nothing.
    bar.RenderFrame();
    EXPECT_TRUE(b.toWindow.empty());
    b.agree = true;
    for (int frame = 0; frame < 5; ++frame)
        bar.RenderFrame();
    bar.RequestClose(); // a module asking again while the first is on its way
    EXPECT_EQ(b.toWindow, std::vector<std::string>{"Close"}) << "one Close per request";

    bar.PostCancelClose();
    EXPECT_FALSE(bar.IsCloseRequested());
    EXPECT_EQ(b.toWindow.back(), "Cancel-Close");
    // The cancel dropped the request, so a frame has nothing left to post; a new RequestClose is
    // needed to send Close again.
    bar.RenderFrame();
    EXPECT_EQ(b.toWindow.size(), 2u);
    bar.RequestClose();
    EXPECT_EQ(b.toWindow, (std::vector<std::string>{"Close", "Cancel-Close", "Close"}));
}

TEST(lyrMenuBar, HelpPagesFollowTheActiveModule)
{
    struct Case
    {
        lyrMenuBar::Module module;
        const char* text;
    };
    const Case cases[] = {{lyrMenuBar::Module::Driver, "Driver"},
                          {lyrMenuBar::Module::Planner, "Planner"},
                          {lyrMenuBar::Module::None, "Menu"}};
    for (const Case& c : cases) {
        Bar b;
        b.module = c.module;
        lyrMenuBar bar = b.Make();
        EXPECT_TRUE(bar.OnMenuItem("HELP"));
        EXPECT_EQ(b.opened, std::vector<std::string>{std::string(HelpAddress::kHelpSite) + "/help.php?text=" + c.text});
        EXPECT_EQ(b.usage, std::vector<std::string>{"menubar-help"});
    }
}

TEST(lyrMenuBar, OtherEntries)
{
    Bar b;
    lyrMenuBar bar = b.Make();
    EXPECT_FALSE(bar.OnMenuItem(""));
    EXPECT_FALSE(bar.OnMenuItem("XXXX"));
    bar.OnMenuItem("HPMD");
    EXPECT_EQ(b.helpMode, std::vector<bool>{true});
    bar.OnMenuItem("SETS");
    bar.OnMenuItem("LOGN");
    EXPECT_EQ(b.settings, 1);
    EXPECT_EQ(b.logins, 1);
    bar.OnMenuItem("HPSS");
    EXPECT_TRUE(b.session.empty()) << "only while driving";
    b.module = lyrMenuBar::Module::Driver;
    bar.OnMenuItem("HPSS");
    EXPECT_EQ(b.session, std::vector<std::string>{"Interface-Event/Toggle-Session-Help"});
    b.achievements = false;
    bar.OnMenuItem("ACHV");
    EXPECT_EQ(b.warnings, std::vector<std::string>{"$grps_menu_achievements_err"});
    bar.OnMenuItem("LNCH");
    EXPECT_TRUE(b.toApp.empty()) << "the worker does it";
    ASSERT_EQ(b.jobs.size(), 1u);
    b.jobs[0]();
    EXPECT_EQ(b.toApp, std::vector<std::string>{"new-launch-window"});
}

} // namespace menubartests

#include "menubar/MenuBarWindowButtons.h"

namespace menubarbuttontests {

// Gives positions in the button list, oldest first, not positions on the screen.
std::vector<int> Visible(const MenuBarWindowButtons& b)
{
    std::vector<int> v;
    for (size_t i = 0; i < b.GetButtons().size(); ++i)
        if (b.GetButtons()[i].visible)
            v.push_back(int(i));
    return v;
}

TEST(MenuBarWindowButtons, PagingWithFourHundredPixelsBetweenTheArrows)
{
    int windows[5];
    MenuBarWindowButtons b(100.0f, 500.0f, nullptr);
    // The shown range runs from GetFirst() minus Fit() up to GetFirst(), so a fit of 2 shows three
    // buttons. Their left edges are 382, 270 and 158; a fourth would start at 46, left of the
    // limit at 100.
    EXPECT_EQ(b.Fit(), 2u);
    b.Add("one", &windows[0]);
    b.Add("two", &windows[1]);
    EXPECT_EQ(Visible(b), (std::vector<int>{0, 1}));
    EXPECT_FALSE(b.AreArrowsVisible());
    for (int i = 2; i < 5; ++i)
        b.Add("w" + std::to_string(i), &windows[i]);
    EXPECT_EQ(Visible(b), (std::vector<int>{2, 3, 4})) << "the newest three";
    EXPECT_TRUE(b.AreArrowsVisible());
    EXPECT_FALSE(b.IsNextDisabled());
    EXPECT_TRUE(b.IsPreviousDisabled());
    // Right to left in list order: the oldest shown stands next to the right arrow.
    EXPECT_FLOAT_EQ(b.GetButtons()[2].left, 500.0f - 110.0f - 8.0f);
    EXPECT_FLOAT_EQ(b.GetButtons()[3].left, 500.0f - 110.0f - 8.0f - 112.0f);
    EXPECT_FLOAT_EQ(b.GetButtons()[4].left, 500.0f - 110.0f - 8.0f - 224.0f);
    // Next moves towards older windows: the first index goes from 4 to 3 to 2, where it equals the
    // fit and the range reaches index 0. A further call changes nothing.
    b.PageNext();
    b.PageNext();
    EXPECT_EQ(Visible(b), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(b.IsNextDisabled());
    b.PageNext();
    EXPECT_EQ(b.GetFirst(), 2u);
    b.PagePrevious();
    EXPECT_EQ(Visible(b), (std::vector<int>{1, 2, 3}));

    // Removing closes the row up.
    MenuBarWindowButtons c(100.0f, 500.0f, nullptr);
    // The labels are all alike, so removal has to find a button by its window pointer.
    for (int i = 0; i < 5; ++i)
        c.Add("w", &windows[i]);
    EXPECT_EQ(c.Remove(&windows[4]), &windows[4]);
    EXPECT_EQ(c.GetFirst(), 3u) << "steps back beyond the fit";
    EXPECT_EQ(Visible(c), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c.Remove(nullptr), nullptr);
    int stranger = 0;
    EXPECT_EQ(c.Remove(&stranger), nullptr);
}

TEST(MenuBarWindowButtons, LongLabelsAreShortened)
{
    // 10 px a character: "..." is 30, so 6 characters and the dots fit in 90.
    MenuBarWindowButtons b(0.0f, 1000.0f, [](const std::string& t) { return float(t.size()) * 10.0f; });
    int w = 0;
    // All four buttons share one window pointer and still get entries of their own.
    b.Add("Short", &w);
    b.Add("Rather long window title", &w);
    // The measure counts bytes, and an accented letter takes two. "Café " is six bytes, 60 px, and
    // with the dots exactly fills the 90.
    b.Add("Caf\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9", &w);
    // Six bytes would end in the middle of the accented letter, so the cut moves back to the five
    // before it.
    b.Add("abcde\xC3\xA9"
          "xyz",
          &w);
    EXPECT_EQ(b.GetButtons()[0].label, "Short");
    EXPECT_EQ(b.GetButtons()[1].label, "Rather...");
    EXPECT_EQ(b.GetButtons()[2].label, "Caf\xC3\xA9 ...");
    EXPECT_EQ(b.GetButtons()[3].label, "abcde...") << "never half a character";
}

} // namespace menubarbuttontests

#include "menubar/MenuBarMainMenu.h"

namespace mainmenubartests {

std::vector<std::string> Ids(const std::vector<MenuBarEntry>& entries)
{
    std::vector<std::string> ids;
    // Separators carry no id and are recognised by their name.
    for (const MenuBarEntry& e : entries)
        ids.push_back(e.name == "-" ? "-" : e.id);
    return ids;
}

TEST(MenuBarMainMenu, ExitEntryAndTrailingSeparators)
{
    int hud = 0, editor = 0;
    const std::vector<MenuBarEntry> menu = {{"Save", "SAVE", "", &hud},
                                            {"Find", "FIND", "", &hud},
                                            {"-", "", "", &hud},
                                            {"Settings", "SETS", "", nullptr},
                                            {"-", "", "", nullptr}};
    EXPECT_EQ(Ids(MenuBarMainMenu::Build(menu, false, "Exit")), (std::vector<std::string>{"SAVE", "FIND", "-", "SETS"}))
        << "no exit entry and no trailing separator";
    // With an exit entry the last separator is no longer trailing, so it is kept.
    const auto withExit = MenuBarMainMenu::Build(menu, true, "Exit");
    EXPECT_EQ(Ids(withExit), (std::vector<std::string>{"SAVE", "FIND", "-", "SETS", "-", "QUIT"}))
        << "the bar's own separator stands before the exit entry";
    EXPECT_EQ(withExit.back().name, "Exit");
    EXPECT_EQ(withExit.back().icon, "none");
    EXPECT_TRUE(MenuBarMainMenu::Build({}, false, "Exit").empty());

    std::vector<MenuBarEntry> lit = menu;
    lit[3].hilited = true;
    // Removal takes the owner's separator along with its entries and clears the highlight on what
    // remains. The trailing separator stays in the list, since dropping it is left to Build.
    const auto kept = MenuBarMainMenu::RemoveOwner(lit, &hud);
    EXPECT_EQ(Ids(kept), (std::vector<std::string>{"SETS", "-"}));
    EXPECT_FALSE(kept[0].hilited);
    // An owner without entries leaves the list at its full length.
    EXPECT_EQ(MenuBarMainMenu::RemoveOwner(menu, &editor).size(), menu.size());
}

} // namespace mainmenubartests
