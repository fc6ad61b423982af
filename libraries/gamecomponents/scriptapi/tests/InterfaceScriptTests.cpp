/*
 * Runs the script-facing natives of GSOInterface from a small compiled script class and checks
 * what they return and what they pass on to the world. The fixture builds the script libraries,
 * one recording host and one interface for the whole suite; each test gets a reset host and a new
 * script object. A test calls a probe method by its signature, the method calls the natives, and
 * the natives end in the host, whose flags and call log are then compared. Unit changes, layout
 * messages and the tooltip browser are also driven directly from C++. The libraries have to exist
 * before the interface, which is built on their context, and the interface is deleted before them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ScriptCompileSupport.h"
#include "WorldScriptStandIns.h"
#include "browser/GameBrowser.h"
#include "element/UIWindowSystem.h"
#include "router/GSMessage.h"
#include "window/HTMLWindow.h"
#include "graph/Trackpos.h"
#include "interface/GSOInterface.h"
#include "router/GSRouter.h"
#include "tracksearch/GSOTrackSearch.h"
#include "values/GSString.h"

using vosktest::ScriptLibraries;

namespace {

// What the natives asked of the world's interface, and what it answers.
class RecordingInterfaceHost final : public GSOInterfaceHost
{
public:
    // Both start false, so a test begins in the state where nobody is driving; tests of the HUD
    // natives set them first.
    bool driver = false, hud = false;
    // These keep the last value set and leave no entry in calls. interfaceVisible has no setter
    // here, so a true answer seen while it is false did not come from the host.
    bool mapView = false, decouple = false, orderBar = true, interfaceVisible = false;
    bool onScreenHelp = true, vehicleHelp = false;
    float iconScale = 1.0f;
    bool haveDisplay = false;
    int32_t displayWidth = 0, displayHeight = 0;
    bool haveMiniMap = true;
    // Holds the logged requests in the order they arrive. Tests compare the whole list, so an
    // extra, absent or reordered call fails just as a wrong one does.
    std::vector<std::string> calls;

    bool HasDriverModule() const override { return driver; }
    bool HasHUD() const override { return hud; }
    void ShowDriverButtonMenu(bool on) override { calls.push_back(std::string("button-menu ") + (on ? "on" : "off")); }
    void HighlightButtonBarElement(int32_t index, bool on) override
    {
        calls.push_back("highlight " + std::to_string(index) + (on ? " on" : " off"));
    }
    void SetScore(const std::string& text) override { calls.push_back("score " + text); }
    void AddFloatingDriverMessage(const std::string& text) override { calls.push_back("message " + text); }
    void SetMapView(bool on) override { mapView = on; }
    bool IsMapView() const override { return mapView; }
    void SetDecoupleMode(bool on) override { decouple = on; }
    bool IsDecoupleMode() const override { return decouple; }
    bool IsMessageWindowVisible() const override { return true; }
    // The count is fixed and above zero, so a false answer from HasUnseenMessages means the host's
    // count was not used.
    int32_t CountUnseenMessages() const override { return 2; }
    void SetDriverOrderBarVisible(bool on) override { orderBar = on; }
    bool IsDriverOrderBarVisible() const override { return orderBar; }
    bool IsInterfaceVisible() const override { return interfaceVisible; }
    // Logs the name exactly as received, which lets a test see that its case is untouched. Only
    // minimap-scale has a text; another name gives an empty value, while the return value depends
    // on haveMiniMap alone.
    bool GetMiniMapProperty(const Zel::PString& name, std::string& value) override
    {
        calls.push_back(std::string("get ") + name.TextOrEmpty());
        value = name == Zel::PString("minimap-scale") ? "1500" : "";
        return haveMiniMap;
    }
    // Only logs the request. A later get still answers 1500, whatever was set.
    void SetMiniMapProperty(const Zel::PString& name, const std::string& value) override
    {
        calls.push_back(std::string("set ") + name.TextOrEmpty() + "=" + value);
    }
    bool GetOnScreenHelp() const override { return onScreenHelp; }
    void SetOnScreenHelp(bool on) override { onScreenHelp = on; }
    bool GetOnScreenVehicleHelp() const override { return vehicleHelp; }
    void SetOnScreenVehicleHelp(bool on) override { vehicleHelp = on; }
    void SetHelperIconScale(float scale) override { iconScale = scale; }
    float GetHelperIconScale() const override { return iconScale; }
    // Without a display the two outputs are left as the caller had them, so the size a script then
    // sees is the interface's own default.
    bool GetDisplaySize(int32_t& width, int32_t& height) const override
    {
        if (haveDisplay)
            width = displayWidth, height = displayHeight;
        return haveDisplay;
    }
    // A null library is logged as the bare word options; otherwise its KUID follows, which keeps
    // the two cases apart in the log.
    void ShowGameOptions(const KUID* library) override
    {
        calls.push_back(library ? std::string("options ") + library->ToString().TextOrEmpty() : std::string("options"));
    }
    void ShowLoginDetails() override { calls.push_back("login"); }
    void ShowHelpPopup(const std::string&, const KUID&, const std::string& name, float, float) override
    {
        calls.push_back("popup " + name);
    }
    // The log holds the level but not which browser it was for, so tests tell browsers apart by
    // the order of the entries.
    void SetTooltipLevel(GameBrowser&, int32_t level) override { calls.push_back("level " + std::to_string(level)); }
    void PlaceTooltip(GameBrowser&) override { calls.push_back("place"); }
    // With a default track position here and null owners below, a search from the clicked track
    // has nowhere to start.
    Trackpos GetLastClickedTrack() const override { return Trackpos(); }
    const GSOTrackSearchOwners* GetTrackOwners() const override { return nullptr; }
    HolvarScriptContext* GetScriptContext() const override { return nullptr; }
    void OnUnitsModeChanged(bool metric) override { calls.push_back(metric ? "units metric" : "units imperial"); }
};

// Script source compiled as interfaceprobe.gs. Each method wraps the natives for one test and
// takes no arguments, so C++ can start it with a signature and one result. Several methods mix
// accepted and refused input on purpose, such as buttons 5, 7 and -1 or the elements MINIMAP and
// map, so that the host's log shows which got through. Search returns true when no search object
// comes back, so a null object cannot pass for an empty search.
const char* const kInterfaceProbe = R"(
include "interface.gs"
game class Probe isclass GameObject {
  public bool Warn() { Interface.WarnObsolete("Old.Call"); Interface.WarnObsolete("Old.Call"); Interface.WarnObsolete("Other.Call"); return true; }
  public bool ScaleLow() { Interface.SetHelperIconScale(0.1); return true; }
  public bool ScaleHigh() { Interface.SetHelperIconScale(3.0); return true; }
  public bool ScaleMid() { Interface.SetHelperIconScale(0.75); return true; }
  public bool MetricOn() { Interface.SetMetricMode(true); return Interface.GetMetricMode(); }
  public bool MetricOff() { Interface.SetMetricMode(false); return Interface.GetMetricMode(); }
  public bool Metric() { return Interface.GetMetricMode(); }
  public bool Hud() {
    Interface.SetMapView(true);
    Interface.ShowDriverButtonMenu(true);
    Interface.HighlightButtonBarElement(5, true);
    Interface.HighlightButtonBarElement(7, true);
    Interface.HighlightButtonBarElement(-1, true);
    Interface.SetScore("12");
    Interface.AddFloatingDriverMessage("Points set");
    Interface.SetDriverOrderBarVisible(false);
    return Interface.GetMapView();
  }
  public bool Visible() { return Interface.GetInterfaceVisible(); }
  public bool OrderBar() { return Interface.GetDriverOrderBarVisible(); }
  public bool Unseen() { return Interface.HasUnseenMessages(); }
  public bool Decouple() { Interface.SetDecoupleMode(true); return Interface.GetDecoupleMode(); }
  public string MapScale() { return Interface.GetElementProperty("MiniMap", "minimap-scale"); }
  public string OtherElement() { return Interface.GetElementProperty("compass", "minimap-scale"); }
  public bool SetScale() { Interface.SetElementProperty("MINIMAP", "minimap-scale", "800"); Interface.SetElementProperty("map", "minimap-scale", "9"); return true; }
  public int Width() { return Interface.GetDisplayWidth(); }
  public int Height() { return Interface.GetDisplayHeight(); }
  public int PPI() { return Interface.GetApproximateDisplayPPI(); }
  public string Stamp() { return Interface.GetTimeStamp(); }
  public bool Help() { Interface.ShowOnScreenHelp(false); Interface.ShowOnScreenVehicleHelp(true); return Interface.GetOnScreenHelp(); }
  public bool Search() { GSTrackSearch s = Interface.GetClickTrackSearch(); if (!s) return true; return s.SearchNextObject(); }
  public bool Options() { Interface.ShowGameOptionsPanel(null); Interface.ShowVYLoginDetails(); return true; }
};
)";

// The interface and the libraries live for the whole suite, so the units mode, the warned names
// and the tooltip browser carry over from test to test. A test that depends on one of these has to
// set it first, or be the only one that touches it.
class InterfaceScriptTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The natives are registered before the script libraries are built, and the script classes
        // are looked up after, once there are libraries to find them in.
        GSOInterface::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        // browser.gs and securitytoken.gs are replaced by empty classes: the scripts need the type
        // names here, not their behaviour.
        std::vector<ScriptLibraries::Source> sources = worldscripttest::WithStandIns(
            {{"browser.gs", "include \"gs.gs\"\ngame class Browser isclass GameObject {};\n"},
             {"securitytoken.gs", "include \"gs.gs\"\nfinal class SecurityToken isclass GSObject {};\n"},
             {"interfaceprobe.gs", kInterfaceProbe}});
        // The last list names the libraries with the base ones first and the probe at the end,
        // after the interface it includes.
        s_scripts = new ScriptLibraries(
            "interface-scripts", sources, {"gstracksearch.gs", "interface.gs"},
            {"gs", "holvarscriptbase", "kuid", "asset", "soup", "stringtable", "mapobject", "train", "vehicle",
             "trackmark", "buildable", "junction", "signal", "trigger", "track", "scenerywithtrack", "gstracksearch",
             "browser", "securitytoken", "interface", "interfaceprobe"});
        ASSERT_TRUE(GSOInterface::LoadScriptClasses());
        ASSERT_TRUE(GSOTrackSearch::LoadScriptClasses());
        s_host = new RecordingInterfaceHost();
        // The interface works on this very host object and on the libraries' context, so both must
        // outlive it.
        s_interface = new GSOInterface(*s_host, &s_scripts->context);
        s_interface->RegisterStaticFactory();
    }
    static void TearDownTestSuite()
    {
        // Deleted ahead of the context and the host it was built with.
        delete s_interface;
        delete s_scripts;
        delete s_host;
    }
    // The host is overwritten in place, not replaced by a new object, because the interface was
    // built on this one. The assignment restores each flag to its default and empties the call
    // log; nothing in the interface itself is reset.
    void SetUp() override
    {
        *s_host = RecordingInterfaceHost();
        probeClass = ScriptLibraries::Find("interfaceprobe.gsl", "Probe");
        ASSERT_NE(probeClass, nullptr);
        probe = s_scripts->Make(probeClass);
    }
    template <typename T>
    bool Run(const char* signature, T& result)
    {
        return GSRuntime::GSCallScriptFunction(probeClass, probe->Header(), &s_scripts->context, signature, &result);
    }
    // Calls a string method and copies its text. A null reference and an empty string both come
    // back as "", so a caller that must tell them apart passes isNull, which is rewritten on each
    // call.
    std::string RunText(const char* signature, bool* isNull = nullptr)
    {
        uint64_t value = 0;
        EXPECT_TRUE(Run(signature, value)) << signature;
        if (isNull)
            *isNull = value == 0;
        if (!value)
            return std::string();
        // The reference leads to an object header, whose owner is the C++ object. The cast yields
        // null if that is not a string, and the text is then taken as empty.
        auto* text = dynamic_cast<GSRuntime::GSString*>(GSRuntime::GSHeaderOf(value)->owner);
        std::string out = text && text->text.Text() ? text->text.Text() : "";
        // Released only after the text has been copied, since the release may end the string's
        // life.
        GSRuntime::GSReleaseReference(value);
        return out;
    }

    static ScriptLibraries* s_scripts;
    static RecordingInterfaceHost* s_host;
    static GSOInterface* s_interface;
    GSRuntime::GSClass* probeClass = nullptr;
    GSRuntime::GSGameObject* probe = nullptr;
};

ScriptLibraries* InterfaceScriptTest::s_scripts = nullptr;
RecordingInterfaceHost* InterfaceScriptTest::s_host = nullptr;
GSOInterface* InterfaceScriptTest::s_interface = nullptr;

TEST_F(InterfaceScriptTest, ObsoleteCallsAreReportedOncePerNameAndTheIconScaleIsClamped)
{
    bool ok = false;
    ASSERT_TRUE(Run("$bool@Probe::Warn()", ok));
    // Warn names Old.Call twice and Other.Call once; the repeat adds nothing and the order of
    // first use is kept. The list belongs to the shared interface, so another test that warned
    // earlier would add to it.
    const std::vector<std::string> expected = {"Old.Call", "Other.Call"};
    std::vector<std::string> warned;
    for (const Zel::PString& name : s_interface->GetWarnedNames())
        warned.push_back(name.TextOrEmpty());
    EXPECT_EQ(warned, expected);

    struct Row
    {
        const char* call;
        // The scale is held between 0.5 and 1.0: 0.1 is raised to 0.5, 3.0 is cut to 1.0 and 0.75
        // passes unchanged. The low row goes first because the host already starts at 1.0; the
        // high row then has to move it up from 0.5.
        float stored;
    } const rows[] = {{"$bool@Probe::ScaleLow()", 0.5f}, {"$bool@Probe::ScaleHigh()", 1.0f},
                      {"$bool@Probe::ScaleMid()", 0.75f}};
    for (const Row& row : rows) {
        ASSERT_TRUE(Run(row.call, ok)) << row.call;
        EXPECT_FLOAT_EQ(s_host->iconScale, row.stored) << row.call;
    }
}

TEST_F(InterfaceScriptTest, TheUnitsModeIsMetricForZeroAndThree)
{
    bool metric = false;
    ASSERT_TRUE(Run("$bool@Probe::MetricOn()", metric));
    EXPECT_TRUE(metric);
    ASSERT_TRUE(Run("$bool@Probe::MetricOff()", metric));
    EXPECT_FALSE(metric);
    // Mode 3 is set from C++ because the script's switch is only a bool and cannot ask for it.
    s_interface->SetUnitsMode(3);
    ASSERT_TRUE(Run("$bool@Probe::Metric()", metric));
    EXPECT_TRUE(metric) << "the test track's mode";
    s_interface->SetUnitsMode(2);
    ASSERT_TRUE(Run("$bool@Probe::Metric()", metric));
    EXPECT_FALSE(metric);
}

// A change of the units mode is told to the world's driver module; the
// mode it has already changes nothing, even when the new one means the same
// (3 and then 0 are both metric, and both are told).
TEST_F(InterfaceScriptTest, AChangedUnitsModeIsToldAndTheSameModeIsNot)
{
    // Sets a known starting mode, since an earlier test may have left another. Doing so may itself
    // log a change, so the log is cleared afterwards.
    s_interface->SetUnitsMode(1);
    s_host->calls.clear();
    bool metric = true;
    // Imperial is mode 1, which is already set, so nothing is told.
    s_interface->SetMetric(false);
    EXPECT_TRUE(s_host->calls.empty());
    s_interface->SetUnitsMode(3);
    EXPECT_TRUE(s_interface->IsMetric());
    // Metric set through the bool is stored as 0. The mode was 3, so this counts as a change
    // although both are metric; the repeat below finds 0 already there and is silent.
    s_interface->SetMetric(true);
    EXPECT_EQ(s_interface->GetUnitsMode(), 0);
    s_interface->SetMetric(true);
    ASSERT_TRUE(Run("$bool@Probe::MetricOff()", metric));
    EXPECT_FALSE(metric);
    ASSERT_TRUE(Run("$bool@Probe::MetricOff()", metric));
    // A mode other than 0 and 3 reads as imperial. Going from 1 to 7 is still a change and is
    // told.
    s_interface->SetUnitsMode(7);
    EXPECT_FALSE(s_interface->IsMetric());
    // In order, the four entries come from 1 to 3, 3 to 0, 0 to 1 and 1 to 7.
    EXPECT_EQ(s_host->calls,
              (std::vector<std::string>{"units metric", "units metric", "units imperial", "units imperial"}));
}

// A node that hears the messages of the majors it subscribes to.
class Listener : public GSRuntime::GSNode
{
public:
    // Records the message as major/minor by name, then lets the base class handle it as usual. The
    // names are looked up through the node's router, so the node must have been added to one.
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        seen.push_back(std::string(router->GetMessageName(message->major).Text()) + "/" +
                       router->GetMessageName(message->minor).Text());
        return GSRuntime::GSNode::HandleMessage(message);
    }
    std::vector<std::string> seen;
};

// Each resize posts one ("Interface", "LayoutChanged") to whoever listens
// to "Interface"; it arrives in the router's next update.
TEST_F(InterfaceScriptTest, EachLayoutChangeReachesTheInterfacesListenersOnce)
{
    // The second node is added to the same router but subscribes to nothing, which shows that the
    // message goes to subscribers and not to every node.
    Listener listener, deaf;
    GSRouter* router = s_scripts->context.router;
    ASSERT_TRUE(router->AddNode(&listener));
    ASSERT_TRUE(router->AddNode(&deaf));
    listener.SubscribeByName("Interface");
    s_interface->PostLayoutChanged();
    s_interface->PostLayoutChanged();
    EXPECT_TRUE(listener.seen.empty()) << "posted, not sent";
    // The router is updated before the nodes, and the results are read only after both steps. Two
    // posts must give two entries: equal messages are not merged.
    router->Update(0.0f);
    listener.Update(0.0f);
    deaf.Update(0.0f);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"Interface/LayoutChanged", "Interface/LayoutChanged"}));
    EXPECT_TRUE(deaf.seen.empty());
    // The nodes are locals while the router lives on with the suite, so they must leave it before
    // they are destroyed.
    router->RemoveNode(&deaf);
    router->RemoveNode(&listener);
}

// The tooltip browser is found again by its node: one that lost its window
// or went is no longer the tooltip, and a later SetTooltip leaves it alone.
TEST_F(InterfaceScriptTest, ATooltipBrowserThatClosedOrWentIsNeverReachedAgain)
{
    ASSERT_TRUE(GameBrowser::LoadScriptClasses());
    GSRouter* router = s_scripts->context.router;
    // Declared before the browsers, so it is still alive when they and their windows are taken
    // down.
    UIWindowSystem system;
    system.SetScreenSize(1024, 768);
    // Builds a browser the way the tooltip needs it: known to the router, so that it can be found
    // by its node, and with a window attached to the window system.
    const auto make = [&] {
        auto browser = std::make_unique<GameBrowser>(&s_scripts->context);
        EXPECT_TRUE(router->AddNode(browser.get()));
        auto* window = new HTMLWindow(&system);
        IElement::AttachChild(&system, window);
        browser->AttachWindow(window);
        return browser;
    };
    // Calls the SetTooltip native directly, as the probe has no method for it. A null browser is
    // passed as reference 0, which is the script's null.
    const auto set = [&](GameBrowser* browser) {
        uint64_t argument = browser ? browser->GetInstance(nullptr) : 0;
        if (argument)
            GSRuntime::GSAddReference(argument);
        vosktest::NativeFrameCall call;
        EXPECT_TRUE(call.Call(s_interface, "Interface", "$void@Interface::SetTooltip(Browser)", {argument}));
    };
    std::unique_ptr<GameBrowser> first = make(), second = make();
    set(first.get());
    EXPECT_EQ(s_interface->GetTooltipBrowser(), first.get());
    set(second.get());
    EXPECT_EQ(s_interface->GetTooltipBrowser(), second.get());
    // Setting the first browser gives level 4000 and a placement. Replacing it adds level 800 for
    // the one stepping down, ahead of the same pair for the second.
    EXPECT_EQ(s_host->calls, (std::vector<std::string>{"level 4000", "place", "level 800", "level 4000", "place"}));

    // The browser object still exists here; losing its window is enough for it to stop being the
    // tooltip.
    second->CloseWindow();
    EXPECT_EQ(s_interface->GetTooltipBrowser(), nullptr) << "its window closed";
    set(first.get());
    s_interface->ForgetTooltipBrowser(second.get());
    EXPECT_EQ(s_interface->GetTooltipBrowser(), first.get()) << "another browser's going changes nothing";
    // Setting the first browser again has just added entries, so the log is emptied to leave only
    // what follows its destruction.
    s_host->calls.clear();
    // Destroys the browser while it is the current tooltip. The null set that follows would
    // otherwise have an old tooltip to lower to level 800, so an empty log shows it was not looked
    // up through a stale pointer.
    first.reset();
    set(nullptr);
    EXPECT_TRUE(s_host->calls.empty()) << "the gone browser is not reached";
    EXPECT_EQ(s_interface->GetTooltipBrowser(), nullptr);
    second.reset();
    system.Update();
}

TEST_F(InterfaceScriptTest, HUDNativesActOnlyWhileTheHUDIsUpAndOutOfRangeButtonsDoNothing)
{
    // Each variable starts as the opposite of the first answer expected, so a result that was
    // never written fails the check.
    bool mapView = true, visible = false, bar = true, unseen = true, decouple = true;
    // Not driving: nothing reaches the host; the getters give their defaults.
    ASSERT_TRUE(Run("$bool@Probe::Hud()", mapView));
    EXPECT_FALSE(mapView);
    EXPECT_TRUE(s_host->calls.empty());
    EXPECT_FALSE(s_host->mapView);
    ASSERT_TRUE(Run("$bool@Probe::Visible()", visible));
    EXPECT_TRUE(visible) << "interface visible without a HUD";
    ASSERT_TRUE(Run("$bool@Probe::Unseen()", unseen));
    EXPECT_FALSE(unseen);
    ASSERT_TRUE(Run("$bool@Probe::Decouple()", decouple));
    EXPECT_FALSE(decouple);
    EXPECT_FALSE(s_host->decouple);

    s_host->driver = s_host->hud = true;
    ASSERT_TRUE(Run("$bool@Probe::Hud()", mapView));
    EXPECT_TRUE(mapView);
    // Buttons 7 and -1 leave no entry, while 5 does. The map view and the order bar are missing
    // because the host keeps those as flags.
    EXPECT_EQ(s_host->calls, (std::vector<std::string>{"button-menu on", "highlight 5 on", "score 12",
                                                       "message Points set"}));
    ASSERT_TRUE(Run("$bool@Probe::OrderBar()", bar));
    // The host starts with the bar shown; Hud switched it off in the call above, and the getter
    // reads that back.
    EXPECT_FALSE(bar);
    ASSERT_TRUE(Run("$bool@Probe::Visible()", visible));
    // With a HUD the answer is the host's flag, which is false here, where the same call gave true
    // without one.
    EXPECT_FALSE(visible) << "the HUD's flag";
    ASSERT_TRUE(Run("$bool@Probe::Unseen()", unseen));
    EXPECT_TRUE(unseen);
    ASSERT_TRUE(Run("$bool@Probe::Decouple()", decouple));
    EXPECT_TRUE(decouple);
}

TEST_F(InterfaceScriptTest, OnlyTheMiniMapElementIsKnownWhateverItsCaseAndPropertiesKeepTheirs)
{
    s_host->driver = s_host->hud = true;
    EXPECT_EQ(RunText("$string@Probe::MapScale()"), "1500");
    bool isNull = false;
    EXPECT_EQ(RunText("$string@Probe::OtherElement()", &isNull), "");
    EXPECT_TRUE(isNull) << "an unknown element gives no value";
    bool ok = false;
    ASSERT_TRUE(Run("$bool@Probe::SetScale()", ok));
    // MiniMap and MINIMAP both reach the host, while compass and map are dropped before it, so
    // there is one get and one set.
    EXPECT_EQ(s_host->calls, (std::vector<std::string>{"get minimap-scale", "set minimap-scale=800"}));
    // Only the HUD goes; the driver module stays, and that alone is not enough to read a property.
    s_host->hud = false;
    EXPECT_EQ(RunText("$string@Probe::MapScale()", &isNull), "");
    EXPECT_TRUE(isNull) << "no HUD, no value";
}

TEST_F(InterfaceScriptTest, TheDisplayHelpSwitchesClockAndDialogsComeFromTheWorld)
{
    int32_t width = 0, height = 0, ppi = 0;
    ASSERT_TRUE(Run("$int@Probe::Width()", width));
    ASSERT_TRUE(Run("$int@Probe::Height()", height));
    // The host has reported no display yet, so 1024 by 768 is the interface's fallback.
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    s_host->haveDisplay = true;
    s_host->displayWidth = 1600;
    s_host->displayHeight = 900;
    ASSERT_TRUE(Run("$int@Probe::Width()", width));
    ASSERT_TRUE(Run("$int@Probe::Height()", height));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    ASSERT_TRUE(Run("$int@Probe::PPI()", ppi));
    EXPECT_EQ(ppi, 120);

    // The clock is read on both sides of the call, so the check holds even if the second changes
    // in between.
    const auto before = uint64_t(std::time(nullptr));
    const std::string stamp = RunText("$string@Probe::Stamp()");
    const auto after = uint64_t(std::time(nullptr));
    // Stops the test on an empty stamp, because its first character is read below.
    ASSERT_FALSE(stamp.empty());
    // The stamp must be plain decimal seconds, with no sign, separator or leading zero.
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    EXPECT_NE(stamp[0], '0');
    const uint64_t seconds = std::strtoull(stamp.c_str(), nullptr, 10);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);

    bool ok = false;
    ASSERT_TRUE(Run("$bool@Probe::Help()", ok));
    // The host starts with general help on and vehicle help off, so both flags must have been
    // switched by the script.
    EXPECT_FALSE(s_host->onScreenHelp);
    EXPECT_TRUE(s_host->vehicleHelp);
    EXPECT_FALSE(ok);

    // Before any click the search from the clicked track finds nothing.
    bool found = true;
    ASSERT_TRUE(Run("$bool@Probe::Search()", found));
    EXPECT_FALSE(found);

    ASSERT_TRUE(Run("$bool@Probe::Options()", ok));
    // The null library gives the bare options entry. The size, clock and help calls before it
    // leave nothing in the log, so these two entries are all there is.
    EXPECT_EQ(s_host->calls, (std::vector<std::string>{"options", "login"}));
}

} // namespace
