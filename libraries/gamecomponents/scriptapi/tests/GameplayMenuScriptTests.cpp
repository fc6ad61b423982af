/*
 * Drives the gameplay menu's script natives end to end and checks what the menu asks of its host.
 * A call starts in a small probe script class, passes through a native into the menu, and comes
 * back as a posted command, a dialog, a message or a count of lists built, which the recording
 * host keeps for the test to compare. Nothing closes a dialog by itself: a test answers it, and
 * that runs the callback the menu handed over. The compiled scripts and their context are shared
 * by the suite, while the host and the menu are new for each test. The menu must be in mode 2
 * before most natives will work, so the fixture puts it there first.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ScriptCompileSupport.h"
#include "WorldScriptStandIns.h"
#include "browser/GameBrowser.h"
#include "browser/IBrowser.h"
#include "draw/DisplayInterface.h"
#include "gameplaytile/IGameplayMenuTile.h"
#include "tests/ElementTestSupport.h"
#include "gameplaymenu/GSOGameplayMenu.h"
#include "kuids/GSOKUID.h"
#include "router/GSMessage.h"
#include "router/GSRouter.h"
#include "values/GSString.h"

using vosktest::ScriptLibraries;

namespace {

// Only the number in the middle tells these apart. kUnknown is never entered among the host's
// assets, and kCopy gets its entry only when a session is cloned.
const KUID kRoute(100, 1, 0);
const KUID kBuiltInRoute(100, 2, 0);
const KUID kSession(100, 3, 0);
const KUID kLockedSession(100, 4, 0);
const KUID kSavedGame(100, 5, 0);
const KUID kSavedNonLocal(100, 6, 0);
const KUID kSavedChanged(100, 7, 0);
const KUID kSavedUnreadable(100, 8, 0);
const KUID kMenuAsset(100, 9, 0);
const KUID kScenery(100, 10, 0);
const KUID kUnknown(100, 11, 0);
const KUID kCopy(100, 12, 0);
const KUID kOtherSession(100, 13, 0);
const KUID kFaultyRoute(100, 14, 0);

// An asset has one kind, so it answers yes to at most one of the host's four type queries; Other
// answers to none of them.
enum class Kind { Route, Session, SavedGame, Menu, Other };

struct FakeAsset
{
    Kind kind;
    bool builtIn = false;
    std::string name;
    bool faulty = false; // found only without fault checks
};

// Which assets a session's list holds, and what each query answers.
struct FakeAssets final : GSOSessionAssets
{
    bool missing = false, modified = false, unofficial = false;
    // The host copies this set into the record of a revert prompt, which is how a test sees which
    // assets the menu offered.
    KUIDSet kuids;
    bool HasMissingAssets() const override { return missing; }
    bool HasModifiedAssets() const override { return modified; }
    bool HasUnofficialAssets() const override { return unofficial; }
    const KUIDSet& GetKUIDs() const override { return kuids; }
};

// The record of one dialog, kept after it closes so that its text can still be checked. Which
// callback is set depends on the type: an asset prompt has onContinue, the other three have
// onClose.
struct Dialog
{
    enum class What { Warning, AssetPrompt, Revert, Download } what;
    std::string text;
    // Holds the kind of a warning or the mode of a revert prompt. The other two types leave it 0.
    int32_t kind = 0;
    KUIDSet assets;
    std::function<void(bool)> onClose;
    std::function<void()> onContinue;
    bool open = true;
};

// A content database of a few assets, a recording command queue and
// dialogs the test answers.
class RecordingMenuHost final : public GSOGameplayMenuHost
{
public:
    // The host's queries look assets up here, and a deletion erases from it, so later queries see
    // the change. kFaultyRoute is entered as Other and is therefore no route to IsRoute, whatever
    // its name suggests.
    std::map<KUID, FakeAsset> assets = {
        {kRoute, {Kind::Route, false, "Coast Line"}},
        {kBuiltInRoute, {Kind::Route, true, "Sample Line"}},
        {kFaultyRoute, {Kind::Other, false, "Broken Line"}},
        {kSession, {Kind::Session, false, "Morning Run"}},
        {kLockedSession, {Kind::Session, false, "Locked Run"}},
        {kOtherSession, {Kind::Session, false, "Evening Run"}},
        {kSavedGame, {Kind::SavedGame, false, "Saved Run"}},
        {kSavedNonLocal, {Kind::SavedGame, false, "Saved Far"}},
        {kSavedChanged, {Kind::SavedGame, false, "Saved Changed"}},
        {kSavedUnreadable, {Kind::SavedGame, true, "Saved Broken", true}},
        {kMenuAsset, {Kind::Menu, true, "Other Menu"}},
        {kScenery, {Kind::Other, false, "Shed"}},
    };
    // The order matters: the menu is expected to delete dependents as listed, here the session,
    // then the saved game, and the route itself last.
    std::map<KUID, std::vector<KUID>> dependents = {{kRoute, {kSession, kSavedGame}}};
    std::vector<GSOMenuCommand> posted;
    std::vector<KUID> deleted;
    // Handles only rise and the map is sorted by them, so walking it backwards meets the newest
    // dialog first.
    std::map<uint64_t, Dialog> dialogs;
    // Starts at 1 because 0 means "no dialog", both in Last() and in the menu's GetOpenWarning().
    uint64_t nextHandle = 1;
    bool cloneWorks = true;
    // Counts the lists handed out, which tells a test whether the menu kept its list or had a new
    // one built.
    int builds = 0;
    // Copied at each build. Changing it afterwards leaves lists already handed out as they were,
    // so a test can prepare the state that the next build will find.
    FakeAssets nextList;
    // Addresses only, not owned: reading through one is valid only as long as the menu keeps that
    // list alive.
    std::vector<const GSOSessionAssets*> shownLists;

    // With fault checks a faulty asset does not count as its kind. For example, kSavedUnreadable
    // is a saved game when asked without them and is not one when asked with them.
    bool Is(const KUID& kuid, Kind kind, bool faultChecks)
    {
        auto it = assets.find(kuid);
        return it != assets.end() && it->second.kind == kind && (!faultChecks || !it->second.faulty);
    }
    bool IsRoute(const KUID& kuid) override { return Is(kuid, Kind::Route, true); }
    bool IsSession(const KUID& kuid, bool faultChecks) override { return Is(kuid, Kind::Session, faultChecks); }
    bool IsSavedGame(const KUID& kuid, bool faultChecks) override { return Is(kuid, Kind::SavedGame, faultChecks); }
    bool IsMenu(const KUID& kuid) override { return Is(kuid, Kind::Menu, true); }
    // Faults play no part here: a faulty asset still has its information. For an asset that is not
    // in the map, builtIn is left untouched.
    bool GetAssetInfo(const KUID& kuid, bool& builtIn) override
    {
        auto it = assets.find(kuid);
        if (it == assets.end())
            return false;
        builtIn = it->second.builtIn;
        return true;
    }
    std::string GetAssetName(const KUID& kuid) override
    {
        auto it = assets.find(kuid);
        return it == assets.end() ? std::string() : it->second.name;
    }
    std::vector<KUID> FindDependentSessions(const KUID& kuid) override
    {
        auto it = dependents.find(kuid);
        return it == dependents.end() ? std::vector<KUID>() : it->second;
    }
    bool DeleteAsset(const KUID& kuid) override
    {
        // Recorded before the erase, so the list shows each attempt in order, even one for an
        // asset that is not there and so returns false.
        deleted.push_back(kuid);
        return assets.erase(kuid) == 1;
    }
    // The copy always gets the same KUID and becomes a session of its own among the assets.
    // Anything but a faultless session is refused, and copy is then not written.
    bool CloneSessionForEditing(const KUID& session, KUID& copy) override
    {
        if (!cloneWorks || !IsSession(session, true))
            return false;
        assets[kCopy] = {Kind::Session, false, "Copy"};
        copy = kCopy;
        return true;
    }
    // True means that something is still unmet. The text ends up in the notice: "First Run" gives
    // "Complete first: First Run".
    bool GetUnmetPrerequisites(const KUID& kuid, std::string& text) override
    {
        if (kuid != kLockedSession)
            return false;
        text = "First Run";
        return true;
    }
    // False means the saved game could not be read at all. True says only that it was read: the
    // three sets may still name assets that stand in the way of a start.
    bool CheckSavedGameDependencies(const KUID& saved, KUIDSet& unknown, KUIDSet& notLocal, KUIDSet& changed) override
    {
        if (saved == kSavedUnreadable)
            return false;
        // Fills all three sets at once, so that a test can see which of them the menu puts into
        // its prompt and which it leaves out.
        if (saved == kSavedNonLocal) {
            unknown.Insert(kUnknown);
            notLocal.Insert(kScenery);
            changed.Insert(kRoute);
        }
        if (saved == kSavedChanged)
            changed.Insert(kRoute);
        return true;
    }
    std::unique_ptr<GSOSessionAssets> BuildSessionAssets(const KUID&) override
    {
        ++builds;
        // A separate copy for each build, so two lists never share their flags or their set.
        return std::make_unique<FakeAssets>(nextList);
    }
    bool PostCommand(const GSOMenuCommand& command) override
    {
        posted.push_back(command);
        return true;
    }
    std::string GetString(const char* key) override
    {
        const std::string k = key;
        if (k == "$plnr_menu_warn_delete_map_x")
            return "Delete $(ROUTE_NAME) and its sessions?";
        if (k == "$plnr_menu_warn_delete_profile_x")
            return "Delete session $(SESSION_NAME)?";
        if (k == "$plnr_menu_warn_delete_saved_session_x")
            return "Delete saved game $(SESSION_NAME)?";
        if (k == "$menu_error_session_prerequisites")
            return "Complete first: $(ACHIEVEMENT_LIST)";
        // A key without a text of its own comes back unchanged, which lets the tests compare a
        // dialog's text with the key.
        return k;
    }
    uint64_t ShowWarning(const std::string& text, int32_t kind, std::function<void(bool)> onClose) override
    {
        Dialog d{Dialog::What::Warning, text, kind, {}, std::move(onClose), nullptr};
        dialogs[nextHandle] = std::move(d);
        // Returns the handle the dialog was stored under and only then moves on to the next one.
        return nextHandle++;
    }
    uint64_t ShowAssetPrompt(const std::string& text, const KUIDSet& set, const KUID&,
                             std::function<void()> onContinue) override
    {
        Dialog d{Dialog::What::AssetPrompt, text, 0, set, nullptr, std::move(onContinue)};
        dialogs[nextHandle] = std::move(d);
        return nextHandle++;
    }
    uint64_t ShowRevertPrompt(const GSOSessionAssets& list, int32_t mode, std::function<void(bool)> onClose) override
    {
        // The address is kept as well as a copy of the assets, because one test reads the list
        // itself while the dialog is open.
        shownLists.push_back(&list);
        Dialog d{Dialog::What::Revert, "revert", mode, list.GetKUIDs(), std::move(onClose), nullptr};
        dialogs[nextHandle] = std::move(d);
        return nextHandle++;
    }
    uint64_t ShowDownload(const KUIDSet& set, std::function<void()> onClose) override
    {
        // The menu's callback takes no argument here, so it is wrapped to fit onClose. Whether the
        // test answers yes or no, the download just closes.
        Dialog d{Dialog::What::Download, "download", 0, set, [onClose](bool) { onClose(); }, nullptr};
        dialogs[nextHandle] = std::move(d);
        return nextHandle++;
    }
    // The menu closing a dialog itself runs no callback; only Answer does that.
    void CloseDialog(uint64_t handle) override { dialogs[handle].open = false; }

    // The newest open dialog.
    uint64_t Last() const
    {
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            if (it->second.open)
                return it->first;
        return 0;
    }
    size_t CountOpen() const
    {
        // Closed dialogs stay in the map, so its size would count those too.
        size_t n = 0;
        for (const auto& d : dialogs)
            n += d.second.open ? 1 : 0;
        return n;
    }
    // Closes a dialog with a button: accepted / not cancelled, or the other one.
    void Answer(uint64_t handle, bool yes)
    {
        Dialog& d = dialogs.at(handle);
        // A dialog can be answered once only. On a second answer the test fails here and no
        // callback runs again.
        ASSERT_TRUE(d.open);
        // Marked closed before the callback runs, so a callback that opens another dialog or
        // counts the open ones no longer finds this one.
        d.open = false;
        // An asset prompt tells the menu only of "continue"; declining it calls nothing.
        if (d.what == Dialog::What::AssetPrompt) {
            if (yes)
                d.onContinue();
            return;
        }
        // The revert callback receives "cancelled", the others "accepted". A yes is therefore
        // passed as false to a revert and as true to a warning.
        const bool value = d.what == Dialog::What::Revert ? !yes : yes;
        d.onClose(value);
    }
};

// The menu as the main menu module makes it, with the script messages its
// node receives.
class RecordedMenu final : public GSOGameplayMenu
{
public:
    using GSOGameplayMenu::GSOGameplayMenu;
    bool HandleMessage(GSRuntime::GSMessage* message) override
    {
        // Noted before the base class handles the message, so it is on the list whatever the base
        // does with it.
        heard.emplace_back(message->major, message->minor);
        return GSOGameplayMenu::HandleMessage(message);
    }
    // Pairs of the router's numbers for the major and minor names. They pile up until a test
    // clears them.
    std::vector<std::pair<uint16_t, uint16_t>> heard;
};

// Most methods take a KUID, even where they ignore it, so that the fixture can call them through
// one signature. Those that wrap a native without a result return true after it, so a false from
// them means that the native raised. The counters record what the menu tells its script: each mode
// change and each refresh request.
const char* const kMenuProbe = R"(
include "gameplaymenu.gs"
game class TestMenu isclass GameplayMenu {
  int modes;
  int lastMode;
  int refreshes;
  bool hadBrowser;
  bool inited;
  public void Init(Asset asset) { inited = true; }
  public bool Inited(KUID k) { return inited; }
  public void SetGameplayMenuMode(Browser browser, int mode) { modes = modes + 1; lastMode = mode; hadBrowser = browser != null; }
  public void KOBRequestRefresh(void) { refreshes = refreshes + 1; }
  public int Modes() { return modes; }
  public int LastMode() { return lastMode; }
  public int Refreshes() { return refreshes; }
  public bool HadBrowser(KUID k) { return hadBrowser; }
  public bool QuickDrive(KUID k) { return LoadDriverQuickDrive(k); }
  public bool Drive(KUID k) { return LoadDriverSession(k); }
  public bool Train(KUID k) { SetDriverSessionTrain(k); return true; }
  public bool PlannerNew(KUID k) { return LoadPlannerNew(); }
  public bool PlannerMap(KUID k) { return LoadPlannerMap(k); }
  public bool PlannerMapNewSession(KUID k) { return LoadPlannerMapNewSession(k); }
  public bool PlannerSession(KUID k) { return LoadPlannerSession(k); }
  public bool PlannerClone(KUID k) { return LoadPlannerSessionClone(k); }
  public bool Railyard(KUID k) { return LoadRailyard(k); }
  public bool Menu(KUID k) { return LoadMenu(k); }
  public bool DelMap(KUID k) { return DeleteMap(k); }
  public bool DelSession(KUID k) { return DeleteSession(k); }
  public bool Prompt(string text, string yes, string no) { ShowPrompt(text, yes, no); return true; }
  public bool Begin(KUID k) { BeginAssetRestriction(k); return true; }
  public bool End(KUID k) { EndAssetRestriction(); return true; }
  public bool Busy(KUID k) { return IsAssetRestrictionBusy(); }
  public bool Missing(KUID k) { return DoesSessionContainMissingAssets(); }
  public bool Modified(KUID k) { return DoesSessionContainModifiedAssets(); }
  public bool Unofficial(KUID k) { return DoesSessionContainUnofficialAssets(); }
  public bool ShowUnofficial(KUID k) { ShowSessionUnofficialAssets(); return true; }
  public bool Revert(KUID k) { RevertSessionModifiedAssets(); return true; }
  public bool Download(KUID k) { DownloadSessionMissingAssets(); return true; }
  public bool Close(KUID k) { CloseGameplayMenu(); return true; }
};
)";

// Collects the script log while alive, for calls that raise on purpose.
struct ScriptLog
{
    // The lines of an earlier log are dropped here, so a check finds only what was raised since
    // this one was made.
    ScriptLog()
    {
        Lines().clear();
        // The lambda captures nothing, as the lines are static, and can therefore serve as a plain
        // function callback.
        GSSetLogCallback([](const char* text) { Lines().push_back(text); });
    }
    // Takes the callback away instead of restoring an earlier one, so two of these must not
    // overlap: the end of the inner one would silence the outer.
    ~ScriptLog() { GSSetLogCallback(nullptr); }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Looks for the text anywhere within a line, so a test need not know what the script engine
    // puts around it.
    static bool Has(const std::string& text)
    {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

using Commands = std::vector<GSOMenuCommand>;
using K = GSOMenuCommand::Kind;

// Compiles the scripts once for the suite and gives each test a menu of the probe class that is
// already open.
class GameplayMenuScriptTest : public ::testing::Test
{
protected:
    // Runs once before the first test. The libraries are made before the LoadScriptClasses calls,
    // which need the compiled classes to be there.
    static void SetUpTestSuite()
    {
        GSOGameplayMenuBase::RegisterNatives();
        GSOGameplayMenu::RegisterNatives();
        GSOKUID::RegisterNatives();
        // The browser and HolvarGameObject classes are written out here with barely a member,
        // which keeps their libraries small. The probe goes in as a source beside them.
        std::vector<ScriptLibraries::Source> sources = worldscripttest::WithStandIns(
            {{"browser.gs", "include \"gs.gs\"\ngame class Browser isclass GameObject {};\n"},
             {"holvargameobject.gs", "include \"gs.gs\"\ninclude \"asset.gs\"\n"
                                     "game class HolvarGameObject isclass GameObject { public void Init(Asset asset) { } };\n"},
             {"menuprobe.gs", kMenuProbe}});
        // The libraries are listed with the ones they include first: browser after gs,
        // holvargameobject after gs and asset, and menuprobe after gameplaymenu.
        s_scripts = new ScriptLibraries("gameplaymenu-scripts", sources, {"gameplaymenubase.gs", "gameplaymenu.gs"},
                                        {"gs", "kuid", "asset", "browser", "holvargameobject", "gameplaymenubase",
                                         "gameplaymenu", "menuprobe"});
        ASSERT_TRUE(GSOKUID::LoadScriptClasses());
        ASSERT_TRUE(GameBrowser::LoadScriptClasses());
        ASSERT_TRUE(GSOGameplayMenuBase::LoadScriptClasses());
        ASSERT_TRUE(GSOGameplayMenu::LoadScriptClasses());
    }
    static void TearDownTestSuite() { delete s_scripts; }
    void SetUp() override
    {
        cls = ScriptLibraries::Find("menuprobe.gsl", "TestMenu");
        ASSERT_NE(cls, nullptr);
        menu = std::make_unique<RecordedMenu>(host, &s_scripts->context);
        ASSERT_TRUE(menu->SetScriptClass(cls, &s_scripts->context));
        // The router delivers messages to its nodes, so the menu must be one of them before a
        // prompt's answer can be heard.
        ASSERT_TRUE(s_scripts->context.router->AddNode(menu.get()));
        // Opens the menu, as most natives refuse in another mode. The script is told of this
        // change, so its count of modes is already 1 when a test begins.
        menu->SetMode(2);
    }
    void TearDown() override
    {
        // A confirmed or cancelled revert may still have a thread running. It must end before the
        // menu is taken off the router and destroyed.
        menu->WaitForRevert();
        s_scripts->context.router->RemoveNode(menu.get());
        menu.reset();
    }
    // The probe's method with a KUID argument (null when the KUID is).
    bool Call(const char* method, const KUID& kuid = KUID())
    {
        // For "Drive" this makes "$bool@TestMenu::Drive(KUID)", the form in which the script
        // engine looks a method up.
        const std::string signature = std::string("$bool@TestMenu::") + method + "(KUID)";
        // A null KUID is passed as a null reference instead of an object holding one. This is how
        // the tests reach "null object at parameter 1".
        const uint64_t arg = kuid.IsNull() ? 0 : GSOKUID::NewReference(&s_scripts->context, kuid);
        bool result = false;
        const bool ran =
            GSRuntime::GSCallScriptFunction(cls, menu->Header(), &s_scripts->context, signature.c_str(), &result, arg);
        // False covers both a script that raised and a native that answered no. Where the
        // difference matters, the tests look in the script log as well.
        return ran && result;
    }
    int32_t Int(const char* method)
    {
        // Stays -1 if the call does not run, a value the probe's counters never reach.
        int32_t value = -1;
        const std::string signature = std::string("$int@TestMenu::") + method + "()";
        EXPECT_TRUE(GSRuntime::GSCallScriptFunction(cls, menu->Header(), &s_scripts->context, signature.c_str(), &value));
        return value;
    }
    bool Prompt(const char* text, const char* yes, const char* no)
    {
        auto str = [](const char* t) { return (new GSRuntime::GSString(&s_scripts->context, t))->GetInstance(); };
        bool result = false;
        // True only says that the call went through: the probe returns true even if the menu
        // ignored the prompt, so the tests look at the dialogs too.
        return GSRuntime::GSCallScriptFunction(cls, menu->Header(), &s_scripts->context,
                                               "$bool@TestMenu::Prompt(string,string,string)", &result, str(text),
                                               str(yes), str(no)) &&
               result;
    }
    std::vector<std::string> Heard()
    {
        // Lets the router deliver what is waiting before the list is read; an answer's message may
        // not have reached the menu until then.
        s_scripts->context.router->Update(0.0f);
        std::vector<std::string> out;
        const uint16_t major = s_scripts->context.router->InternMessageName("GameplayMenu");
        // Messages with another major name are left out. For the rest only the minor name is
        // given, which for a prompt is the name the script chose for that answer.
        for (const auto& [mj, mn] : menu->heard)
            if (mj == major)
                { const Zel::String name = s_scripts->context.router->GetMessageName(mn); out.push_back(name.Text() ? name.Text() : ""); }
        return out;
    }

    // One context and one router serve all the tests, which is why each test takes its menu off
    // the router again.
    static ScriptLibraries* s_scripts;
    // Declared before the menu, which works on this host, so that it is still there when the menu
    // is destroyed.
    RecordingMenuHost host;
    std::unique_ptr<RecordedMenu> menu;
    GSRuntime::GSClass* cls = nullptr;
};

ScriptLibraries* GameplayMenuScriptTest::s_scripts = nullptr;

} // namespace

TEST_F(GameplayMenuScriptTest, EveryNativeIsRegisteredAndTheClassesLink)
{
    // Fails if a native is added to or removed from the table without its count being kept in
    // step.
    EXPECT_EQ(GSOGameplayMenuBase::CountRegistered(), GSOGameplayMenuBase::kNativeCount);
    EXPECT_EQ(GSOGameplayMenu::CountRegistered(), GSOGameplayMenu::kNativeCount);
    EXPECT_TRUE(cls->DerivesFrom(GSOGameplayMenu::ScriptClass()));
    // A class that is no gameplay menu is refused.
    RecordedMenu other(host, &s_scripts->context);
    EXPECT_FALSE(other.SetScriptClass(GameBrowser::ScriptClass(), &s_scripts->context));
    // Even the base class of gameplay menus is not enough: the class has to derive from
    // GameplayMenu itself.
    EXPECT_FALSE(other.SetScriptClass(GSOGameplayMenuBase::ScriptClass(), &s_scripts->context));
}

TEST_F(GameplayMenuScriptTest, AnEntryIsMadeOnlyForAGameplayMenuClassAndItsInitRuns)
{
    std::unique_ptr<GSOGameplayMenu> made = GSOGameplayMenu::Create(host, &s_scripts->context, cls, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsAttached());
    EXPECT_EQ(made->GetMode(), 0);
    bool inited = false;
    // The probe ignores this argument, so a null reference will do.
    const uint64_t none = 0;
    ASSERT_TRUE(GSRuntime::GSCallScriptFunction(cls, made->Header(), &s_scripts->context,
                                                "$bool@TestMenu::Inited(KUID)", &inited, none));
    EXPECT_TRUE(inited);
    // The menu that was made by the fixture was not initialised this way.
    EXPECT_FALSE(Call("Inited"));
    // The null class needs the cast so that the list has one element type. It must be refused like
    // the two wrong classes.
    for (GSRuntime::GSClass* other : {GSOGameplayMenuBase::ScriptClass(), GameBrowser::ScriptClass(),
                                      static_cast<GSRuntime::GSClass*>(nullptr)})
        EXPECT_EQ(GSOGameplayMenu::Create(host, &s_scripts->context, other, 0), nullptr);
}

TEST_F(GameplayMenuScriptTest, TheTileIsPlacedByItsFirstRectangleAndGlidesToEachModesLook)
{
    std::unique_ptr<GSOGameplayMenu> made = GSOGameplayMenu::Create(host, &s_scripts->context, cls, 0);
    ASSERT_NE(made, nullptr);
    IGameplayMenuTile& tile = made->GetTile();
    // The script's pages show in the tile's browser element.
    EXPECT_EQ(made->GetBrowser()->GetElement(), &tile.GetBrowser());
    uitest::RecordingDrawTarget target;
    // Draws a fixed twenty frames without asking whether the tile has stopped. That is enough to
    // use up the 0.3 that a mode change starts with.
    auto drawUntilStill = [&] {
        for (int i = 0; i < 20; ++i) {
            DisplayInterface display;
            display.Begin(0, 0, 800, 600, &target);
            tile.Draw(display);
            display.End();
        }
    };

    // A tile never placed is not moved by a mode change.
    made->SetMode(1);
    EXPECT_FALSE(tile.IsPlaced());
    // Its first rectangle places it at once.
    made->SetTileRect(IRect2(10.0f, 20.0f, 110.0f, 180.0f));
    ASSERT_TRUE(tile.IsPlaced());
    EXPECT_EQ(tile.left, 10.0f);
    EXPECT_EQ(tile.top, 20.0f);
    EXPECT_EQ(tile.right, 110.0f);
    EXPECT_EQ(tile.bottom, 180.0f);
    // Nothing remains because a first placement has no earlier position to glide from.
    EXPECT_EQ(tile.GetRemaining(), 0.0f);
    drawUntilStill();
    EXPECT_EQ(tile.GetOpacity(), 1.0f);
    EXPECT_EQ(tile.GetFrameOpacity(), 1.0f);

    struct Case
    {
        int32_t mode;
        float opacity, frame;
    };
    // Shown in modes 1 and 2, framed only as a tile of the grid.
    const Case cases[] = {{2, 1.0f, 0.0f}, {0, 0.0f, 0.0f}, {1, 1.0f, 1.0f}, {2, 1.0f, 0.0f}, {1, 1.0f, 1.0f}};
    // The menu enters in mode 1 and each row names a different mode from the one before. Two equal
    // neighbours would start no glide and fail the 0.3 check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        made->SetMode(c.mode);
        // Read before any drawing, so the full length of the new glide is still ahead.
        EXPECT_FLOAT_EQ(tile.GetRemaining(), 0.3f);
        drawUntilStill();
        EXPECT_EQ(tile.GetOpacity(), c.opacity);
        EXPECT_EQ(tile.GetFrameOpacity(), c.frame);
        // It glides back to where it was put.
        EXPECT_EQ(tile.left, 10.0f);
        EXPECT_EQ(tile.bottom, 180.0f);
    }
    // The same mode again starts no glide.
    made->SetMode(1);
    // A new glide would have put this back to 0.3.
    EXPECT_LT(tile.GetRemaining(), 0.01f);
}

TEST_F(GameplayMenuScriptTest, TheTilesFocusObjectGoesWhenTheMenuIsLeftAndItsHelpLabelIsItsHelpText)
{
    std::unique_ptr<GSOGameplayMenu> made = GSOGameplayMenu::Create(host, &s_scripts->context, cls, 0);
    ASSERT_NE(made, nullptr);
    IGameplayMenuTile& tile = made->GetTile();
    IElement content;
    made->SetMode(2);
    made->SetTileFocus(&content);
    EXPECT_TRUE(tile.HasContent());
    // Setting the same mode is no change, so the focus object stays; the step to mode 1 below
    // removes it.
    made->SetMode(2);
    EXPECT_TRUE(tile.HasContent());
    made->SetMode(1);
    EXPECT_FALSE(tile.HasContent());
    made->SetTileFocus(&content);
    made->SetTileFocus(nullptr);
    EXPECT_FALSE(tile.HasContent());

    EXPECT_STREQ(tile.GetHelpText().TextOrEmpty(), "");
    made->SetHelpLabel("Drive the sample line");
    EXPECT_STREQ(tile.GetHelpText().TextOrEmpty(), "Drive the sample line");
    // An empty label keeps the text.
    made->SetHelpLabel("");
    EXPECT_STREQ(tile.GetHelpText().TextOrEmpty(), "Drive the sample line");
}

TEST_F(GameplayMenuScriptTest, LaunchesPostTheirWorldCommandsOnlyForTheRightAssets)
{
    struct Case
    {
        const char* method;
        KUID kuid;
        bool result;
        Commands posted;
    };
    // The posted commands are compared in order: the route or session must be loaded before the
    // user interface that works on it. PlannerClone has to load kCopy, the clone, and not the
    // session it was given. Train succeeds without posting anything.
    const Case cases[] = {
        {"QuickDrive", kRoute, true, {{K::LoadRoute, kRoute}, {K::LoadDriverUserInterface, KUID()}}},
        {"QuickDrive", kSession, false, {}},
        {"QuickDrive", KUID(), false, {}},
        {"Drive", kSession, true, {{K::LoadSession, kSession}, {K::LoadDriverUserInterface, KUID()}}},
        {"Drive", kSavedGame, true, {{K::LoadDriverSavedSession, kSavedGame}, {K::LoadDriverUserInterface, KUID()}}},
        {"Drive", kRoute, false, {}},
        {"Drive", kUnknown, false, {}},
        {"PlannerNew", KUID(), true, {{K::LoadPlannerUserInterface, KUID(), 0}}},
        {"PlannerMap", kRoute, true, {{K::LoadRoute, kRoute}, {K::LoadPlannerUserInterface, KUID(), 0}}},
        {"PlannerMap", kScenery, false, {}},
        {"PlannerMap", KUID(), false, {}},
        {"PlannerMapNewSession", kRoute, true, {{K::LoadRoute, kRoute}, {K::LoadPlannerUserInterface, KUID(), 1}}},
        {"PlannerMapNewSession", kSession, false, {}},
        // Any KUID: the world's load tells what it is.
        {"PlannerSession", kScenery, true, {{K::LoadSession, kScenery}, {K::LoadPlannerUserInterface, KUID(), 1}}},
        {"PlannerClone", kSession, true, {{K::LoadSession, kCopy}, {K::LoadPlannerUserInterface, KUID(), 1}}},
        {"PlannerClone", kRoute, false, {}},
        {"Railyard", kRoute, false, {}},
        {"Train", kRoute, true, {}},
        {"Menu", kMenuAsset, true, {{K::LoadMenuUserInterface, kMenuAsset}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kuid.ToString().TextOrEmpty());
        // Cleared for each row, so a refused call is seen to post nothing, not merely nothing new.
        host.posted.clear();
        EXPECT_EQ(Call(c.method, c.kuid), c.result);
        EXPECT_EQ(host.posted, c.posted);
    }
    // These refusals are silent: a wrong or missing asset opens no dialog.
    EXPECT_EQ(host.CountOpen(), 0u);
}

TEST_F(GameplayMenuScriptTest, SessionsWithUnmetPrerequisitesOrUnsureSavedGamesAskFirst)
{
    // Unmet prerequisites: a notice listing them, nothing posted.
    EXPECT_FALSE(Call("Drive", kLockedSession));
    ASSERT_NE(host.Last(), 0u);
    EXPECT_EQ(host.dialogs[host.Last()].text, "Complete first: First Run");
    EXPECT_EQ(host.dialogs[host.Last()].kind, 1);
    EXPECT_EQ(menu->GetOpenWarning(), host.Last());
    EXPECT_TRUE(host.posted.empty());

    // Dependencies unknown or not local: one set of both; continue starts it.
    EXPECT_FALSE(Call("Drive", kSavedNonLocal));
    // The prerequisites notice is still open at this point and does not keep the asset prompt from
    // appearing; Last() gives the newer of the two.
    uint64_t prompt = host.Last();
    EXPECT_EQ(host.dialogs[prompt].what, Dialog::What::AssetPrompt);
    EXPECT_EQ(host.dialogs[prompt].text, "$savegame_err_nonlocal_deps");
    // The host also reported kRoute as changed. It is left out, because changed assets are asked
    // about only when nothing is unknown or not local.
    EXPECT_EQ(host.dialogs[prompt].assets, (KUIDSet{kUnknown, kScenery}));
    EXPECT_TRUE(host.posted.empty());
    host.Answer(prompt, true);
    EXPECT_EQ(host.posted, (Commands{{K::LoadDriverSavedSession, kSavedNonLocal}, {K::LoadDriverUserInterface, KUID()}}));

    // Only changed ones: their own text; cancel starts nothing.
    host.posted.clear();
    EXPECT_FALSE(Call("Drive", kSavedChanged));
    prompt = host.Last();
    EXPECT_EQ(host.dialogs[prompt].text, "$savegame_err_modified_deps");
    EXPECT_EQ(host.dialogs[prompt].assets, (KUIDSet{kRoute}));
    host.Answer(prompt, false);
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(GameplayMenuScriptTest, AnUnreadableSavedGameShowsANoticeThatLeavesPromptsFree)
{
    // With the fault gone the asset counts as a saved game with or without fault checks, so the
    // call gets as far as reading its dependencies, which the host lets fail.
    host.assets[kSavedUnreadable].faulty = false;
    EXPECT_FALSE(Call("Drive", kSavedUnreadable));
    const uint64_t notice = host.Last();
    ASSERT_NE(notice, 0u);
    EXPECT_EQ(host.dialogs[notice].text, "$savegame_err_file_read");
    // The notice is not held as the open warning. A held one would make the menu ignore the prompt
    // that follows.
    EXPECT_EQ(menu->GetOpenWarning(), 0u);
    EXPECT_TRUE(Prompt("Carry on?", "yes", "no"));
    EXPECT_EQ(host.CountOpen(), 2u);
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(GameplayMenuScriptTest, LoadMenuRaisesForAnythingButAMenuAsset)
{
    ScriptLog log;
    EXPECT_FALSE(Call("Menu", kRoute));
    EXPECT_TRUE(ScriptLog::Has("GameplayMenuBase.LoadMenu> Failed to load menu asset"));
    // A null reference raises an error of its own, different from that of an asset of the wrong
    // kind.
    EXPECT_FALSE(Call("Menu", KUID()));
    EXPECT_TRUE(ScriptLog::Has("null object at parameter 1"));
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(GameplayMenuScriptTest, AConfirmedRouteDeletionRemovesItsSessionsFirstAndRefreshes)
{
    ASSERT_TRUE(Call("DelMap", kRoute));
    const uint64_t question = host.Last();
    EXPECT_EQ(host.dialogs[question].text, "Delete Coast Line and its sessions?");
    EXPECT_EQ(host.dialogs[question].kind, 0);
    EXPECT_EQ(menu->GetPendingRouteDeletion(), kRoute);
    EXPECT_TRUE(host.deleted.empty());
    // Nothing is deleted or refreshed while the question is merely open.
    EXPECT_EQ(Int("Refreshes"), 0);

    host.Answer(question, true);
    EXPECT_EQ(host.deleted, (std::vector<KUID>{kSession, kSavedGame, kRoute}));
    EXPECT_TRUE(menu->GetPendingRouteDeletion().IsNull());
    EXPECT_EQ(menu->GetOpenWarning(), 0u);
    // One refresh for the whole deletion, not one for each of the three assets.
    EXPECT_EQ(Int("Refreshes"), 1);
    EXPECT_TRUE(host.posted.empty());
}

TEST_F(GameplayMenuScriptTest, DeletionsThatAreDeclinedOrRefusedLeaveTheAssets)
{
    struct Case
    {
        const char* method;
        KUID kuid;
        bool shown;
        const char* text;
    };
    // Each row opens a dialog. Where shown is true it is the question, of kind 0; where it is
    // false it is a notice of kind 1 giving the reason for the refusal. kSavedUnreadable is both
    // faulty and built in, and gets the built-in text.
    const Case cases[] = {
        {"DelMap", kBuiltInRoute, false, "$plnr_menu_warn_delete_builtin"},
        {"DelMap", kFaultyRoute, false, "$plnr_menu_warn_delete_epicfail"},
        {"DelMap", kSession, false, "$plnr_menu_warn_delete_epicfail"},
        {"DelSession", kRoute, false, "$plnr_menu_warn_delete_epicfail"},
        {"DelSession", kSavedUnreadable, false, "$plnr_menu_warn_delete_builtin"},
        {"DelSession", kSession, true, "Delete session Morning Run?"},
        {"DelSession", kSavedGame, true, "Delete saved game Saved Run?"},
        {"DelMap", kRoute, true, "Delete Coast Line and its sessions?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.kuid.ToString().TextOrEmpty());
        EXPECT_EQ(Call(c.method, c.kuid), c.shown);
        const uint64_t dialog = host.Last();
        ASSERT_NE(dialog, 0u);
        EXPECT_EQ(host.dialogs[dialog].text, c.text);
        EXPECT_EQ(host.dialogs[dialog].kind, c.shown ? 0 : 1);
        EXPECT_EQ(menu->GetOpenWarning(), dialog);
        // Answered in each row so that no warning is left open to get in the way of the next.
        host.Answer(dialog, false);
    }
    EXPECT_TRUE(host.deleted.empty());
    EXPECT_EQ(Int("Refreshes"), 0);
    // A declined request stays pending until the next one of its kind.
    EXPECT_EQ(menu->GetPendingRouteDeletion(), kRoute);
    EXPECT_EQ(menu->GetPendingSessionDeletion(), kSavedGame);
}

TEST_F(GameplayMenuScriptTest, AConfirmedSessionDeletionDeletesItsSavedGamesThenItself)
{
    // By default only the route has dependents, so the session is given one here.
    host.dependents[kSession] = {kSavedGame};
    ASSERT_TRUE(Call("DelSession", kSession));
    host.Answer(host.Last(), true);
    EXPECT_EQ(host.deleted, (std::vector<KUID>{kSavedGame, kSession}));
    EXPECT_EQ(Int("Refreshes"), 1);
}

TEST_F(GameplayMenuScriptTest, APromptAnswersWithAMessageUnlessItsNameIsEmpty)
{
    // As a script's handler for "GameplayMenu" does.
    ASSERT_TRUE(menu->SubscribeByName("GameplayMenu"));
    // The last argument is the message for "no"; left empty, it means that declining sends
    // nothing.
    ASSERT_TRUE(Prompt("Start the tour?", "tour-yes", ""));
    const uint64_t first = host.Last();
    EXPECT_EQ(host.dialogs[first].text, "Start the tour?");
    EXPECT_EQ(host.dialogs[first].kind, 0);
    // A second prompt while one is open does nothing.
    ASSERT_TRUE(Prompt("Again?", "again", "again-no"));
    // The script call succeeded, but no new dialog came, so the newest is still the first one.
    EXPECT_EQ(host.Last(), first);

    host.Answer(first, true);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"tour-yes"}));
    // Heard() does not empty the list, and "tour-yes" would otherwise show up in the checks below.
    menu->heard.clear();

    ASSERT_TRUE(Prompt("Start the tour?", "tour-yes", ""));
    host.Answer(host.Last(), false);
    EXPECT_TRUE(Heard().empty());

    ASSERT_TRUE(Prompt("Skip?", "", "skip-no"));
    host.Answer(host.Last(), false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"skip-no"}));
}

TEST_F(GameplayMenuScriptTest, AMenuThatIsNotOpenRefusesAndTellsItsScriptOfModes)
{
    EXPECT_EQ(Int("Modes"), 1);
    EXPECT_EQ(Int("LastMode"), 2);
    EXPECT_TRUE(Call("HadBrowser"));
    // The menu is already in mode 2, so the script is not told again and the count stays 1.
    menu->SetMode(2);
    EXPECT_EQ(Int("Modes"), 1);
    menu->SetMode(1);
    EXPECT_EQ(Int("Modes"), 2);
    EXPECT_EQ(Int("LastMode"), 1);

    ScriptLog log;
    for (const char* method : {"QuickDrive", "PlannerNew", "DelMap", "Begin", "Close"}) {
        SCOPED_TRACE(method);
        // Without this the line raised by the previous method would satisfy the check for the
        // next.
        log.Lines().clear();
        // A valid route is passed to each, so the refusal comes from the mode and not from a
        // missing argument.
        EXPECT_FALSE(Call(method, kRoute));
        EXPECT_TRUE(ScriptLog::Has(GSOGameplayMenu::kClosed));
    }
    EXPECT_TRUE(host.posted.empty());
    EXPECT_EQ(host.CountOpen(), 0u);
    // The session train is checked without the mode.
    EXPECT_TRUE(Call("Train", kRoute));
    menu->SetMode(2);
    log.Lines().clear();
    EXPECT_TRUE(Call("Close"));
    EXPECT_FALSE(ScriptLog::Has(GSOGameplayMenu::kClosed));
}

TEST_F(GameplayMenuScriptTest, TheRestrictionMustBeChosenFirstAndIsBuiltOncePerSession)
{
    {
        ScriptLog log;
        for (const char* method : {"Missing", "Modified", "Unofficial", "ShowUnofficial", "Revert", "Download"}) {
            SCOPED_TRACE(method);
            log.Lines().clear();
            EXPECT_FALSE(Call(method));
            EXPECT_TRUE(ScriptLog::Has("Attempted to use the Asset Restriction list while not initialised."));
        }
        log.Lines().clear();
        EXPECT_FALSE(Call("Begin"));
        EXPECT_TRUE(ScriptLog::Has("null object at parameter 1"));
    }
    // Neither the refused queries nor Begin with a null session had a list built.
    EXPECT_EQ(host.builds, 0);
    EXPECT_FALSE(Call("Busy"));

    struct Case
    {
        bool missing, modified, unofficial;
    };
    // One flag at a time first, so a query that reads the wrong flag is caught, and then all three
    // together.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
                          {true, true, true}};
    int builds = 0;
    for (const Case& c : cases) {
        host.nextList.missing = c.missing;
        host.nextList.modified = c.modified;
        host.nextList.unofficial = c.unofficial;
        // Begins the same session in each round, and each Begin has a fresh list built that picks
        // up the new flags.
        ASSERT_TRUE(Call("Begin", kSession));
        EXPECT_EQ(Call("Missing"), c.missing);
        EXPECT_EQ(Call("Missing"), c.missing);
        EXPECT_EQ(Call("Modified"), c.modified);
        EXPECT_EQ(Call("Unofficial"), c.unofficial);
        // Four queries were made since Begin, one of them twice, yet the count has risen by just
        // one: they share a list.
        EXPECT_EQ(host.builds, ++builds);
    }
    ASSERT_TRUE(Call("End"));
    // Made only after the log in the block above has ended, since the end of that one removes the
    // callback.
    ScriptLog log;
    EXPECT_FALSE(Call("Missing"));
    EXPECT_TRUE(ScriptLog::Has("not initialised"));
}

TEST_F(GameplayMenuScriptTest, ARevertIsBusyUntilItsPromptClosedAndItsThreadEnded)
{
    host.nextList.modified = true;
    host.nextList.kuids = KUIDSet{kScenery};
    ASSERT_TRUE(Call("Begin", kSession));
    ASSERT_TRUE(Call("Revert"));
    const uint64_t prompt = host.Last();
    ASSERT_NE(prompt, 0u);
    EXPECT_EQ(host.dialogs[prompt].what, Dialog::What::Revert);
    EXPECT_EQ(host.dialogs[prompt].kind, 1);
    EXPECT_EQ(host.dialogs[prompt].assets, (KUIDSet{kScenery}));
    EXPECT_TRUE(Call("Busy"));
    // While busy nothing else opens.
    ASSERT_TRUE(Call("Download"));
    ASSERT_TRUE(Call("ShowUnofficial"));
    EXPECT_EQ(host.CountOpen(), 1u);
    EXPECT_EQ(host.builds, 1);

    // Cancelled: the list stays.
    host.Answer(prompt, false);
    // The menu stays busy until the revert's thread has ended, so asking without waiting would
    // depend on timing.
    menu->WaitForRevert();
    EXPECT_FALSE(Call("Busy"));
    EXPECT_TRUE(Call("Modified"));
    EXPECT_EQ(host.builds, 1);

    // Confirmed: the list is rebuilt from the database's new state.
    ASSERT_TRUE(Call("Revert"));
    // Set before the answer, as the confirmed revert leads to a rebuild that copies this state.
    // The menu's present list still says modified.
    host.nextList.modified = false;
    host.Answer(host.Last(), true);
    menu->WaitForRevert();
    EXPECT_FALSE(Call("Busy"));
    EXPECT_FALSE(Call("Modified"));
    EXPECT_EQ(host.builds, 2);
}

TEST_F(GameplayMenuScriptTest, TheDownloadOffersTheListAndRebuildsItWhenItCloses)
{
    host.nextList.missing = true;
    host.nextList.kuids = KUIDSet{kScenery, kUnknown};
    ASSERT_TRUE(Call("Begin", kSession));
    ASSERT_TRUE(Call("Download"));
    const uint64_t download = host.Last();
    EXPECT_EQ(host.dialogs[download].what, Dialog::What::Download);
    EXPECT_EQ(host.dialogs[download].assets, (KUIDSet{kScenery, kUnknown}));
    EXPECT_TRUE(Call("Busy"));
    // Stands for the assets having arrived while the dialog was open. The list already built does
    // not notice; only the rebuild on closing does.
    host.nextList.missing = false;
    host.Answer(download, true);
    // Unlike after a revert, there is no thread to wait for: the menu is free as soon as the
    // download closes.
    EXPECT_FALSE(Call("Busy"));
    EXPECT_FALSE(Call("Missing"));
    EXPECT_EQ(host.builds, 2);
}

TEST_F(GameplayMenuScriptTest, AListShownByTheUnofficialDialogOutlivesARestrictionChange)
{
    host.nextList.unofficial = true;
    ASSERT_TRUE(Call("Begin", kSession));
    ASSERT_TRUE(Call("ShowUnofficial"));
    const uint64_t dialog = host.Last();
    // Mode 0 shows the unofficial assets; the same kind of prompt is opened with mode 1 to revert
    // modified ones.
    EXPECT_EQ(host.dialogs[dialog].kind, 0);
    ASSERT_EQ(host.shownLists.size(), 1u);
    // Replaces the menu's current list while the dialog still refers to the old one, so the old
    // one has to be kept alive until the dialog closes.
    ASSERT_TRUE(Call("Begin", kOtherSession));
    // Still readable while the dialog shows it (ASan checks the read).
    EXPECT_TRUE(host.shownLists[0]->HasUnofficialAssets());
    host.Answer(dialog, true);
    EXPECT_FALSE(Call("Busy"));
    EXPECT_TRUE(Call("Unofficial"));
    // One list for each of the two sessions begun.
    EXPECT_EQ(host.builds, 2);
}
