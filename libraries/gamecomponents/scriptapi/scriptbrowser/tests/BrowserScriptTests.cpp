// The installed "browser.gs" and "menu.gs" compiled and linked against the
// registered natives, and called from a compiled script.

#include "browser/GameBrowser.h"
#include "browser/GameBrowserInterface.h"
#include "browser/ScriptWindowConstructors.h"
#include "element/UIWindowSystem.h"
#include "index/AssetIndex.h"
#include "menu/GSOMenu.h"
#include "menu/MenuSoup.h"
#include "startup/GSScriptClasses.h"
#include "state/W2WorldState.h"
#include "window/HTMLWindow.h"

#include "ScriptCompileSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using GSRuntime::GSClass;
using vosktest::ScriptLibraries;

// The script that the tests call into. Place packs two results into one int as left * 10000 +
// right, which works while right stays below 10000: 20 and 320 give 200320. The field made keeps a
// window alive after Open or NewWindow returns, until Drop clears it.
const char* const kProbe = R"(
include "constructors.gs"
game class Probe isclass GameObject {
  public Browser made;
  public int Place(Browser b) { b.SetWindowRect(100, 50, 400, 300); b.SetWindowLeft(20); return b.GetWindowLeft() * 10000 + b.GetWindowRight(); }
  public void Show(Browser b) { b.LoadHTMLString(BrowserInterface.Quote("a<b>&c")); }
  public void ShowRaw(Browser b) { b.LoadHTMLString("a<b>c</b>"); }
  public int Fill(Menu m, GameObject g) { m.AddItem("Open", g, "probe", "open"); m.AddSeperator(); m.AddItem(".hidden", g, "x", ""); return m.CountItems(); }
  public void Popup(Browser b, Menu m) { b.PopupMenu(m); }
  public int Open() { made = BrowserInterface.CreateBrowser(); made.LoadHTMLString("<p>Made here</p>"); made.SetWindowRect(10, 20, 300, 200); return made.GetWindowLeft(); }
  public void Drop() { made = null; }
  public int NewMenu(GameObject g) { Menu m = Constructors.NewMenu(); m.AddItem("A", g, "x", ""); m.AddSeperator(); return m.CountItems(); }
  public int NewWindow() { made = Constructors.NewBrowser(); made.SetWindowRect(30, 40, 200, 200); return made.GetWindowLeft(); }
};
)";

// Mostly empty script classes, there so that type names used by the installed sources and the
// native signatures resolve when they are compiled. The probe is compiled along with them.
const std::vector<ScriptLibraries::Source> kStandIns = {
    {"gs.gs", vosktest::kGameObjectStandIn},
    {"kuid.gs", "include \"gs.gs\"\nfinal class KUID isclass GSObject {};\n"},
    {"asset.gs", "include \"gs.gs\"\nfinal class Asset isclass GSObject {};\n"},
    {"kuidlist.gs", "include \"gs.gs\"\nfinal class KUIDList isclass GSObject {};\n"},
    {"soup.gs", "include \"gs.gs\"\nclass Soup isclass GSObject {};\n"},
    {"image.gs", "include \"gs.gs\"\nclass Image isclass GSObject {};\n"},
    {"stringtable.gs", "include \"gs.gs\"\nclass StringTable isclass GSObject {};\n"},
    {"productfilter.gs", "include \"gs.gs\"\nclass ProductFilter isclass GSObject {};\n"},
    {"drivercommand.gs", "include \"gs.gs\"\ngame class DriverCommand isclass GameObject {};\n"},
    {"drivercommands.gs", "include \"gs.gs\"\nclass DriverCommands isclass GSObject {};\n"},
    {"probe.gs", kProbe},
};

// These six plus the two of ScriptWindowConstructors make the eight natives that the link test
// expects of the class Constructors.
const char* const kWorldConstructors[] = {
    "$ProductFilter@Constructors::NewProductFilter()", "$StringTable@Constructors::GetHolvarStrings()",
    "$Asset@Constructors::GetHolvarAsset()", "$DriverCommand@Constructors::NewDriverCommand(Asset)",
    "$DriverCommands@Constructors::NewDriverCommands()", "$TrackPathDisplay@Constructors::NewTrackPathDisplay()"};

// The HTML windows that are children of the window system.
std::vector<HTMLWindow*> Windows(const UIWindowSystem& system)
{
    // Keeps the order of the children, so a test can take the last one as the window just made.
    // The fixture's own window is among them, which is why the tests compare with a count taken
    // before.
    std::vector<HTMLWindow*> out;
    for (IElement* e = system.FirstChild(); e; e = e->NextSibling())
        if (auto* window = dynamic_cast<HTMLWindow*>(e))
            out.push_back(window);
    return out;
}

// Compiling and linking are done once for the suite, and the tests share the script context, the
// window system and the interface object. Each test gets its own probe, browser and window, and
// has to leave no other window or module behind.
class BrowserScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Natives are registered before the sources are compiled and linked, because linking binds
        // each declared native to a registered one. This first call brings in the window
        // constructors as well.
        GameBrowser::RegisterNatives();
        GameBrowserInterface::RegisterNatives();
        GSScriptClasses::RegisterGameNatives(); // the constructors' own
        // The world's constructors, which a higher layer registers: null here.
        for (const char* signature : kWorldConstructors)
            if (!GSMachine::Get().FindNative("Constructors", signature))
                GSMachine::Get().AddNative(new GSRuntime::GSCNativeFunction(
                    "Constructors", signature, [](GSRuntime::GSContext*, GSRuntime::GSStack* stack) { stack->PushValue(0); }));
        s_scripts = new ScriptLibraries("browser-scripts", kStandIns, {"menu.gs", "browser.gs", "constructors.gs"},
                                        {"gs", "kuid", "asset", "menu", "browser", "kuidlist", "soup", "image",
                                         "stringtable", "productfilter", "drivercommand", "drivercommands", "constructors",
                                         "probe"});
        // The classes can be looked up only now that ScriptLibraries has built their libraries.
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
        ASSERT_TRUE(GameBrowserInterface::LoadScriptClasses());
        // The context keeps the one interface object it makes, over this
        // system and the module a test sets.
        s_system = new UIWindowSystem();
        s_system->SetScreenSize(1280, 800);
        // The two functions read the statics when they are called, so a test can set s_module
        // later and the interface object sees the change.
        GameBrowserInterface::RegisterStaticFactory(
            &s_scripts->context, [] { return s_system; }, [] { return s_module; });
    }
    static void TearDownTestSuite()
    {
        // The context inside s_scripts may still hold the interface object, which works on
        // s_system, so the scripts go first and the window system after them.
        delete s_scripts;
        s_scripts = nullptr;
        delete s_system;
        s_system = nullptr;
    }
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        probeClass = ScriptLibraries::Find("probe.gsl", "Probe");
        ASSERT_NE(probeClass, nullptr);
        probe = s_scripts->Make(probeClass);
        browser = new GameBrowser(&s_scripts->context);
        ASSERT_TRUE(s_scripts->context.router->AddNode(browser));
        window = new HTMLWindow(&system);
        IElement::AttachChild(&system, window);
        browser->AttachWindow(window);
    }
    void TearDown() override
    {
        // The window is closed while the browser still exists, and the browser leaves the router
        // before it is deleted, so the router keeps no pointer to freed memory. The update then
        // lets the system deal with the closed window.
        browser->CloseWindow();
        s_scripts->context.router->RemoveNode(browser);
        delete browser;
        system.Update();
        AssetIndex::Global().Reset();
    }
    // One count of the object for a call's argument.
    static uint64_t Arg(GSRuntime::GSObject* object)
    {
        // The tests use the object again after the call, so the argument carries a count of its
        // own.
        const uint64_t r = object->GetInstance(nullptr);
        GSRuntime::GSAddReference(r);
        return r;
    }
    std::string PageText() const
    {
        // A missing document gets a marker text, so that it cannot be taken for a page with empty
        // text.
        const HTMLDocument* document = browser->GetElement()->GetBox().GetDocument();
        return document ? document->GetText() : "<none>";
    }

    static ScriptLibraries* s_scripts;
    static UIWindowSystem* s_system;
    static W2InterfaceModuleHooks* s_module;
    // Bound when the fixture object is built, which gtest does after SetUpTestSuite, so s_system
    // is set by then.
    UIWindowSystem& system = *s_system;
    GSClass* probeClass = nullptr;
    GSRuntime::GSGameObject* probe = nullptr;
    GameBrowser* browser = nullptr;
    HTMLWindow* window = nullptr;
};

ScriptLibraries* BrowserScriptTest::s_scripts = nullptr;
UIWindowSystem* BrowserScriptTest::s_system = nullptr;
W2InterfaceModuleHooks* BrowserScriptTest::s_module = nullptr;

} // namespace

// Every native the two sources declare is bound to a registered one.
TEST_F(BrowserScriptTest, TheInstalledClassesLinkWithEveryNativeBound)
{
    const struct
    {
        const char* library;
        const char* cls;
        size_t natives;
    } cases[] = {
        {"browser.gsl", "Browser", GameBrowser::kNativeCount},
        {"browser.gsl", "BrowserInterface", GameBrowserInterface::kNativeCount},
        {"menu.gsl", "Menu", GSOMenu::kNativeCount},
        {"constructors.gsl", "Constructors",
         ScriptWindowConstructors::kNativeCount + sizeof kWorldConstructors / sizeof kWorldConstructors[0]},
    };
    // Two counts are checked: the declared natives against the C++ constant, which catches a
    // native added on one side only, and the bound ones against the declared, which catches a
    // signature that differs.
    for (const auto& c : cases) {
        GSClass* cls = ScriptLibraries::Find(c.library, c.cls);
        ASSERT_NE(cls, nullptr) << c.cls;
        size_t natives = 0, bound = 0;
        for (const GSRuntime::GSFunction& f : cls->functions) {
            if (!f.IsNative())
                continue;
            ++natives;
            bound += f.native ? 1 : 0;
        }
        EXPECT_EQ(natives, c.natives) << c.cls;
        EXPECT_EQ(bound, natives) << c.cls;
    }
    // These compare pointers, so each C++ side must have stored the very class that was linked.
    // The set-up does not call GSOMenu::LoadScriptClasses itself, so the last check also shows
    // that another loader does.
    EXPECT_EQ(GameBrowser::ScriptClass(), ScriptLibraries::Find("browser.gsl", "Browser"));
    EXPECT_EQ(GameBrowserInterface::ScriptClass(), ScriptLibraries::Find("browser.gsl", "BrowserInterface"));
    EXPECT_EQ(GSOMenu::ScriptClass(), ScriptLibraries::Find("menu.gsl", "Menu"));
}

TEST_F(BrowserScriptTest, AScriptPlacesItsWindowAndFillsItWithQuotedText)
{
    int32_t placed = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$int@Probe::Place(Browser)", &placed, Arg(browser)));
    // SetWindowLeft keeps the width of (100, 50, 400, 300).
    EXPECT_EQ(placed, 20 * 10000 + 320);
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(browser->GetClientRect(l, t, r, b));
    EXPECT_EQ(std::vector<int32_t>({l, t, r, b}), std::vector<int32_t>({20, 50, 320, 300}));

    // Show passes its string through BrowserInterface.Quote, so the tag and the ampersand stay in
    // the text, while ShowRaw loses its tags to the parser.
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$void@Probe::Show(Browser)", Arg(browser)));
    EXPECT_EQ(PageText(), "a<b>&c");
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$void@Probe::ShowRaw(Browser)", Arg(browser)));
    EXPECT_EQ(PageText(), "ac") << "unquoted, the tags are markup";
}

TEST_F(BrowserScriptTest, AScriptFillsAMenuAndPopsItUpFromItsBrowser)
{
    auto* menu = new GSOMenu(&s_scripts->context);
    int32_t count = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$int@Probe::Fill(Menu,GameObject)", &count, Arg(menu), Arg(probe)));
    EXPECT_EQ(count, 2) << "the hidden item does not count";
    // Item 0 is the first one Fill added, and its node is the probe's because the probe is also
    // passed as the GameObject. The separator counts as an item too, which makes the 2 above.
    const TagContainer first = MenuSoup::GetItemAt(menu->GetSoup(), 0);
    EXPECT_EQ(MenuSoup::GetName(first), "Open");
    EXPECT_EQ(first.GetInt(Zel::PString("game-object"), 0), int32_t(probe->nodeId));

    EXPECT_EQ(browser->GetPopupMenu(), nullptr);
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$void@Probe::Popup(Browser,Menu)", Arg(browser), Arg(menu)));
    EXPECT_NE(browser->GetPopupMenu(), nullptr);
    // The popup works from the soup it was given, so the menu object can be deleted while the
    // browser still has its popup.
    delete menu;
}

// BrowserInterface.CreateBrowser from a script: a new window in the window
// system that the script fills, closed when the script lets go of it.
TEST_F(BrowserScriptTest, AScriptCreatesItsOwnBrowserWindowThroughTheInterface)
{
    const size_t before = Windows(system).size();
    int32_t left = -1;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$int@Probe::Open()", &left));
    EXPECT_EQ(left, 10);
    const std::vector<HTMLWindow*> windows = Windows(system);
    ASSERT_EQ(windows.size(), before + 1);
    HTMLWindow* made = windows.back();
    ASSERT_NE(made->GetBrowserOwner(), nullptr);
    ASSERT_NE(made->GetBrowserElement()->GetBox().GetDocument(), nullptr);
    EXPECT_EQ(made->GetBrowserElement()->GetBox().GetDocument()->GetText(), "Made here");
    EXPECT_EQ(made->GetBrowserElement()->background[3], 1.0f);

    // Clearing the field drops the script's hold on the browser. The router and the window system
    // each get an update before the count is read, so that the close can run its course.
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, "$void@Probe::Drop()"));
    s_scripts->context.router->Update(0.0f);
    system.Update();
    EXPECT_EQ(Windows(system).size(), before);
}

// The constructors make an empty menu in the script's context and a window
// of the context's BrowserInterface.
TEST_F(BrowserScriptTest, TheConstructorsMakeMenusAndWindows)
{
    // NewMenu adds one item and one separator to the fresh menu, so a result of 2 also shows that
    // it began empty.
    int32_t count = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$int@Probe::NewMenu(GameObject)", &count, Arg(probe)));
    EXPECT_EQ(count, 2);

    const size_t before = Windows(system).size();
    int32_t left = -1;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context,
                                                "$int@Probe::NewWindow()", &left));
    EXPECT_EQ(left, 30);
    EXPECT_EQ(Windows(system).size(), before + 1);
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, "$void@Probe::Drop()"));
    s_scripts->context.router->Update(0.0f);
    system.Update();
    EXPECT_EQ(Windows(system).size(), before);
}

namespace {

// A module known by its role that records the modes it is asked for.
class ModeModule : public W2InterfaceModuleHooks
{
public:
    explicit ModeModule(Role role) : m_role(role) {}
    Role GetRole() const override { return m_role; }
    bool SetMode(int32_t mode, bool notify) override
    {
        // Requests are kept in call order with both arguments, so a test sees the mode, the notify
        // flag and how often the module was asked.
        asked.push_back({mode, notify});
        return true;
    }
    std::vector<std::pair<int32_t, bool>> asked;

private:
    Role m_role;
};

} // namespace

// A window made with Constructors.NewBrowser puts a driver module showing
// the world back in mode 0, its display updated; BrowserInterface's own
// CreateBrowser leaves it, and other modules are not asked.
TEST_F(BrowserScriptTest, NewBrowserPutsTheDriverModuleBackInModeZero)
{
    using Role = W2InterfaceModuleHooks::Role;
    // Compared with the first row, the second changes only the script method and the last two only
    // the role, so each shows one condition at work.
    const struct
    {
        Role role;
        const char* open;
        bool asked;
    } cases[] = {
        {Role::Driver, "$int@Probe::NewWindow()", true},
        {Role::Driver, "$int@Probe::Open()", false},
        {Role::Editor, "$int@Probe::NewWindow()", false},
        {Role::Other, "$int@Probe::NewWindow()", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        ModeModule module(c.role);
        s_module = &module;
        int32_t left = -1;
        // The result is kept and s_module cleared before the assertion, because a failing
        // ASSERT_TRUE returns at once and would leave s_module pointing at a module that is gone.
        const bool called =
            GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, c.open, &left);
        s_module = nullptr;
        ASSERT_TRUE(called);
        // The scripts place their windows at left 30 or 10, so a positive value proves that one
        // was made even where the module is not asked.
        EXPECT_GT(left, 0) << "a window";
        if (c.asked)
            EXPECT_EQ(module.asked, (std::vector<std::pair<int32_t, bool>>{{0, true}}));
        else
            EXPECT_TRUE(module.asked.empty());
        ASSERT_TRUE(
            GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, "$void@Probe::Drop()"));
        s_scripts->context.router->Update(0.0f);
        system.Update();
    }
}

// A context whose scripts have no BrowserInterface (no interface yet) makes
// no window and hands the script nothing.
TEST_F(BrowserScriptTest, WithoutAnInterfaceNewBrowserMakesNoWindow)
{
    // The interface factory was registered for the context of s_scripts, not for this one, so
    // NewBrowser finds no interface object and takes its exception path.
    GSRuntime::GSContext bare;
    // The receiver ties the native call to the bare context. It is deleted at the end of the test,
    // before that context goes out of scope.
    auto* receiver = new GSRuntime::GSObject();
    GSClass* constructors = ScriptLibraries::Find("constructors.gsl", "Constructors");
    ASSERT_NE(constructors, nullptr);
    ASSERT_TRUE(receiver->SetScriptClass(constructors, &bare));
    const size_t before = Windows(system).size();
    const vosktest::NativeCallOutcome outcome =
        vosktest::RunNative(GSMachine::Get().FindNative("Constructors", "$Browser@Constructors::NewBrowser()"), receiver);
    // The native did run and returned before its push, which tells the refusal apart from a native
    // that was not called at all.
    EXPECT_TRUE(outcome.called);
    EXPECT_FALSE(outcome.pushed) << "nothing for the script";
    EXPECT_EQ(Windows(system).size(), before);
    delete receiver;
}
