// A drive world's scripts and the HUD of the driving module that shows the
// drive: what the scripts' Interface calls do to a HUD reaches that module's
// HUD when it serves the drive's link (on its own thread), and what they read
// is how that HUD stood at its last serve (or what they just set).

#include "AppDriveWindows.h"
#include "AppGameplayMenus.h"
#include "AppInterfaceParts.h"
#include "AppWorldScripts.h"

#include "DriveInterfaceLink.h"
#include "DriveSampleContent.h"
#include "DriveSession.h"
#include "DriverFakes.h"
#include "ScriptCompileSupport.h"
#include "WorldScriptProbe.h"
#include "WorldScriptStandIns.h"
#include "driver/DriverLoadJob.h"
#include "driver/HolvarDriverInterface.h"
#include "hud/HolvarDriverInterfaceHUD.h"
#include "interface/GSOInterface.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "tracksearch/GSOTrackSearch.h"
#include "assetapi/KOBAssetEdits.h"
#include "assetapi/KOBAssetHandle.h"
#include "exceptions/DlgException.h"
#include "exceptions/GSExceptionLog.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2WorldFileIO.h"
#include "results/ResultsLog.h"
#include "streams/CXStreamHolvarAsset.h"
#include "asset/GSOAsset.h"
#include "controls/IRadio.h"
#include "helppopups/DlgHelpPopupWindow.h"
#include "index/AssetIndex.h"
#include "static/IStatic.h"
#include "layout/WidgetLayoutElements.h"
#include "strings/InterfaceTextDB.h"
#include "DrivePng.h"
#include "files/HolvarAssetAccessorFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace appinterfaceparts {

constexpr const char* kHudProbe = R"(
include "interface.gs"
game class HudProbe isclass GameObject {
  public bool Message(int which) {
    if (which == 0) Interface.AddFloatingDriverMessage("Halt reached");
    else Interface.AddFloatingDriverMessage("Nobody hears");
    return true;
  }
  public bool MapView(bool shown) { Interface.SetMapView(shown); return Interface.GetMapView(); }
  public bool ShownMap() { return Interface.GetMapView(); }
  public bool OrderBar(bool shown) { Interface.SetDriverOrderBarVisible(shown); return Interface.GetDriverOrderBarVisible(); }
  public bool Highlight(int index, bool lit) { Interface.HighlightButtonBarElement(index, lit); return true; }
  public bool Decouple(bool set) { Interface.SetDecoupleMode(set); return Interface.GetDecoupleMode(); }
  public bool Visible() { return Interface.GetInterfaceVisible(); }
  public bool Score(int which) {
    if (which == 0) Interface.SetScore("Score: 1,250");
    else if (which == 1) Interface.SetScore("");
    else Interface.SetScore("Passengers 12/40");
    return true;
  }
  public bool ButtonMenu(bool shown) { Interface.ShowDriverButtonMenu(shown); return true; }
  public bool Help(Asset asset, int which) {
    string item = "Coupling";
    if (which == 1) item = "COUPLING";
    else if (which == 2) item = "Signals";
    Interface.ShowHelpPopup("Couple the wagons with C.", asset, item, 300.0, 120.0);
    return true;
  }
  public int DisplayWidth() { return Interface.GetDisplayWidth(); }
  public bool Fail(int which) {
    if (which == 0)
      Interface.Exception("The coupling broke");
    int[] wagons = new int[2];
    return wagons[which + 4] > 0;
  }
  public bool Metric(bool metric) { Interface.SetMetricMode(metric); return Interface.GetMetricMode(); }
  public bool IsMetric() { return Interface.GetMetricMode(); }
};
)";

// The dialogs' layouts and texts, the installation's own, as the program
// installs them, for one test; no help pop-up silenced before or after it.
struct InstalledDialogs
{
    InstalledDialogs()
    {
        RegisterWidgetLayoutElements();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        LayoutDialogWindow::SetLayoutAccessor(resources.Get());
        AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
    }
    ~InstalledDialogs()
    {
        LayoutDialogWindow::SetLayoutAccessor(nullptr);
        InterfaceTextDB::SetFolder(CXString(""));
        InterfaceTextDB::Invalidate();
        AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
    }
    CXAutoReference<HolvarAssetAccessor> resources = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(VOSK_RESOURCES_DIR), CXString("resources")));
};

// The help pop-ups open among the element's children.
std::vector<DlgHelpPopupWindow*> OpenHelpPopups(IElement& parent)
{
    std::vector<DlgHelpPopupWindow*> found;
    for (IElement* child = parent.FirstChild(); child; child = child->NextSibling())
        if (auto* popup = dynamic_cast<DlgHelpPopupWindow*>(child); popup && !popup->IsWindowClosed())
            found.push_back(popup);
    return found;
}

class AppInterfacePartsDrive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GSOInterface::RegisterNatives();
        GSOTrackSearch::RegisterNatives();
        std::vector<vosktest::ScriptLibraries::Source> sources = worldscripttest::WithStandIns(
            {{"browser.gs", "include \"gs.gs\"\ngame class Browser isclass GameObject {};\n"},
             {"securitytoken.gs", "include \"gs.gs\"\nfinal class SecurityToken isclass GSObject {};\n"},
             {"hudprobe.gs", kHudProbe}});
        s_scripts = new vosktest::ScriptLibraries(
            "wiring-interface-parts", sources, {"gstracksearch.gs", "interface.gs"},
            {"gs",    "holvarscriptbase", "kuid",          "asset",     "soup",          "stringtable", "mapobject",
             "train", "vehicle",          "trackmark",     "buildable", "junction",      "signal",      "trigger",
             "track", "scenerywithtrack", "gstracksearch", "browser",   "securitytoken", "interface",   "hudprobe"});
        InstallWorldScripts();
    }
    static void TearDownTestSuite()
    {
        delete s_scripts;
        s_scripts = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(vosktest::SampleDriveContentInstalled());
        ASSERT_TRUE(GSOInterface::LoadScriptClasses());
        m_probe.cls = vosktest::ScriptLibraries::Find("hudprobe.gsl", "HudProbe");
        ASSERT_NE(m_probe.cls, nullptr);
    }

    // A probe call on the drive world's thread; its bool result.
    template <typename... Args>
    bool Call(drive::DriveSession& session, const char* signature, Args... args)
    {
        bool result = false;
        EXPECT_TRUE(session.WithWorld(
            [&](W2WorldState&, WorldList*) { EXPECT_TRUE(m_probe.Run(signature, &result, args...)) << signature; }));
        return result;
    }

    static vosktest::ScriptLibraries* s_scripts;
    wiringtest::WorldScriptProbe m_probe;
};

vosktest::ScriptLibraries* AppInterfacePartsDrive::s_scripts = nullptr;

// Before any module serves the drive (and after it went) the scripts find
// no HUD: their calls post nothing. Once one serves it, each call waits for
// its next serve and then acts on its HUD and module; the scripts read what
// they set at once, and how the HUD stands after the next serve.
TEST_F(AppInterfacePartsDrive, ADriveWorldsScriptsActOnTheHUDOfTheModuleShowingTheDrive)
{
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_NE(world.GetDriverModule(), nullptr);
        EXPECT_EQ(drive::DriveInterfaceLink::Of(*world.GetDriverModule()), &link);
        ASSERT_TRUE(m_probe.Start(world));
    }));

    // Nobody shows the drive: no HUD, nothing posted.
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Message(int)", 0));
    EXPECT_FALSE(Call(session, "$bool@HudProbe::MapView(bool)", true));
    EXPECT_EQ(link.PendingCalls(), 0u);

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    HolvarDriverInterfaceHUD* hud = module->GetHUD();
    ASSERT_NE(hud, nullptr);
    ServeDriveInterface(link, *module);
    EXPECT_TRUE(link.GetAnswers().hud);
    EXPECT_EQ(Call(session, "$bool@HudProbe::Visible()"), module->IsInterfaceVisible());
    const bool barsBefore = hud->GetDriverBarsVisible();

    EXPECT_TRUE(Call(session, "$bool@HudProbe::Message(int)", 0));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::MapView(bool)", true)) << "read as set";
    EXPECT_EQ(Call(session, "$bool@HudProbe::OrderBar(bool)", !barsBefore), !barsBefore) << "read as set";
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Highlight(int,bool)", 5, true));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Highlight(int,bool)", 7, true));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Decouple(bool)", true)) << "read as set";
    // The highlight of a button past the bar's seven is no call at all.
    EXPECT_EQ(link.PendingCalls(), 5u);
    // Nothing reached the HUD on the drive world's thread.
    EXPECT_TRUE(hud->GetFloatingMessages().empty());
    EXPECT_FALSE(hud->GetMapViewFlag());
    EXPECT_EQ(hud->GetDriverBarsVisible(), barsBefore);
    EXPECT_EQ(hud->GetButtonFlash("FIND"), 0.0);
    EXPECT_FALSE(module->GetDecoupleState());

    ServeDriveInterface(link, *module);
    EXPECT_EQ(link.PendingCalls(), 0u);
    ASSERT_EQ(hud->GetFloatingMessages().size(), 1u);
    EXPECT_EQ(hud->GetFloatingMessages()[0].text, "Halt reached");
    EXPECT_TRUE(hud->GetMapViewFlag());
    EXPECT_EQ(hud->GetDriverBarsVisible(), !barsBefore);
    EXPECT_EQ(hud->GetButtonFlash("FIND"), -1.0);
    EXPECT_TRUE(module->GetDecoupleState());

    // The module changes its HUD: the scripts read it after its next serve.
    hud->ShowMap(false, false);
    EXPECT_TRUE(Call(session, "$bool@HudProbe::ShownMap()"));
    ServeDriveInterface(link, *module);
    EXPECT_FALSE(Call(session, "$bool@HudProbe::ShownMap()"));

    // The module goes: the scripts find no HUD again.
    link.SetAnswers(drive::DriveInterfaceLink::Answers());
    module.reset();
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Message(int)", 1));
    EXPECT_EQ(link.PendingCalls(), 0u);

    EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// A drive loaded to be shown with a HUD: its scripts find one before any
// module served it (its session's rules start before the module does), and
// what they ask then is done at the module's first serve.
TEST_F(AppInterfacePartsDrive, ADriveLoadedForAHUDKeepsItsScriptsFirstCallsForTheModulesFirstServe)
{
    drive::DriveSession session;
    drive::DriveRequest request;
    request.hud = true;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) { ASSERT_TRUE(m_probe.Start(world)); }));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Message(int)", 0));
    EXPECT_EQ(link.PendingCalls(), 1u);

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->GetHUD(), nullptr);
    ServeDriveInterface(link, *module);
    ASSERT_EQ(module->GetHUD()->GetFloatingMessages().size(), 1u);
    EXPECT_EQ(module->GetHUD()->GetFloatingMessages()[0].text, "Halt reached");

    EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// A drive world's script sets the score and shows or hides the driver
// button menu: nothing before a module serves the drive; then each call
// waits for the next serve and reaches the HUD's score element and the
// menu bar's button menu, with no time-out; an empty score is a score too.
TEST_F(AppInterfacePartsDrive, ADriveWorldsScoreAndButtonMenuReachTheShowingModulesHUDAtItsNextServe)
{
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) { ASSERT_TRUE(m_probe.Start(world)); }));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Score(int)", 0));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::ButtonMenu(bool)", false));
    EXPECT_EQ(link.PendingCalls(), 0u) << "nobody shows the drive";

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    HolvarDriverInterfaceHUD* hud = module->GetHUD();
    ASSERT_NE(hud, nullptr);
    ServeDriveInterface(link, *module);

    struct Step
    {
        int32_t which;
        const char* score;
        bool menu;
    };
    const Step steps[] = {{0, "Score: 1,250", false}, {1, "", true}, {2, "Passengers 12/40", false}};
    std::vector<std::pair<bool, double>> menus;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.score);
        const std::string before = hud->GetScore();
        EXPECT_TRUE(Call(session, "$bool@HudProbe::Score(int)", step.which));
        EXPECT_TRUE(Call(session, "$bool@HudProbe::ButtonMenu(bool)", step.menu));
        EXPECT_EQ(link.PendingCalls(), 2u);
        EXPECT_EQ(hud->GetScore(), before) << "not on the drive world's thread";
        EXPECT_EQ(dialogs.buttonMenus, menus);
        ServeDriveInterface(link, *module);
        EXPECT_EQ(hud->GetScore(), step.score);
        menus.emplace_back(step.menu, -1.0);
        EXPECT_EQ(dialogs.buttonMenus, menus);
    }

    EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        m_probe.Stop();
        m_probe.object.reset();
    }));
}

// A drive world's script that sets the units: the module showing the drive
// takes them at its next serve (its world's units, which its HUD and
// markers show, and its session script told); the units it has already
// change nothing. A saved game keeps the drive world's units, and resuming
// it gives them back to the world's scripts.
TEST_F(AppInterfacePartsDrive, ADriveWorldsUnitsReachTheShowingModuleAndTravelInItsSavedGames)
{
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    drive::DriveInterfaceLink& link = session.InterfaceLink();
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) { ASSERT_TRUE(m_probe.Start(world)); }));

    driverfakes::FakeWorld driving;
    driverfakes::FakeCameras cameras;
    driverfakes::FakeDialogs dialogs;
    driving.library = true;
    driving.metric = false;
    std::unique_ptr<HolvarDriverInterface> module = LoadDriverUserInterface(driving, cameras, dialogs);
    ASSERT_NE(module, nullptr);
    ServeDriveInterface(link, *module);
    driving.library_messages.clear();

    EXPECT_TRUE(Call(session, "$bool@HudProbe::Metric(bool)", true)) << "read as set";
    EXPECT_EQ(link.PendingCalls(), 1u);
    EXPECT_FALSE(driving.metric) << "not on the drive world's thread";
    ServeDriveInterface(link, *module);
    EXPECT_TRUE(driving.metric);
    const std::pair<std::string, std::string> told{"Interface-Event", "Set-Metric-Mode"};
    EXPECT_EQ(driving.library_messages, (std::vector<std::pair<std::string, std::string>>{told}));
    EXPECT_TRUE(Call(session, "$bool@HudProbe::Metric(bool)", true));
    EXPECT_EQ(link.PendingCalls(), 0u) << "the units it has";

    // Saved metric, then imperial: each resumes with its own units.
    std::vector<KUID> saves;
    for (const bool metric : {true, false}) {
        SCOPED_TRACE(metric);
        EXPECT_EQ(Call(session, "$bool@HudProbe::Metric(bool)", metric), metric);
        const KUID saved = session.SaveGame(metric ? "Metric units" : "Imperial units", KUID::Null(), nullptr, error);
        ASSERT_FALSE(saved.IsNull()) << error;
        saves.push_back(saved);
    }
    ServeDriveInterface(link, *module);
    EXPECT_FALSE(driving.metric);
    EXPECT_TRUE(session.WithWorld([&](W2WorldState&, WorldList*) {
        m_probe.Stop();
        m_probe.object.reset();
    }));
    for (size_t i = 0; i < saves.size(); ++i) {
        const bool metric = i == 0;
        SCOPED_TRACE(metric);
        drive::DriveSession resumed;
        drive::DriveRequest request;
        request.savedGame = saves[i];
        ASSERT_TRUE(resumed.Load(request, error)) << error;
        bool read = !metric;
        ASSERT_TRUE(resumed.WithWorld([&](W2WorldState& world, WorldList*) {
            GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world);
            ASSERT_NE(face, nullptr);
            read = face->IsMetric();
            ASSERT_TRUE(m_probe.Start(world));
        }));
        EXPECT_EQ(read, metric);
        EXPECT_EQ(Call(resumed, "$bool@HudProbe::IsMetric()"), metric);
        EXPECT_TRUE(resumed.WithWorld([&](W2WorldState&, WorldList*) {
            m_probe.Stop();
            m_probe.object.reset();
        }));
    }
    // No saved game of the sample session outlives the test.
    for (const KUID& saved : saves)
        EXPECT_TRUE(KOBDeleteAsset(saved, true, nullptr));
}

// A drive whose world runs the program's scripts saves and resumes with its
// train where it stood; a saved game of another version is refused with the
// message its world's script log was told (the player's report of it).
TEST_F(AppInterfacePartsDrive, ADriveRunningItsScriptsResumesAndRefusesADamagedSaveWithTheMessageItsLogHolds)
{
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    ASSERT_TRUE(session.GiveOrder("drive-on", true));
    for (int i = 0; i < 60; ++i)
        session.Step(1.0f / 30.0f);
    uint32_t stretch = 0;
    float distance = 0.0f;
    ASSERT_TRUE(session.FrontPosition(stretch, distance));
    const KUID saved = session.SaveGame("With scripts", KUID::Null(), nullptr, error);
    ASSERT_FALSE(saved.IsNull()) << error;

    {
        drive::DriveSession resumed;
        drive::DriveRequest request;
        request.savedGame = saved;
        ASSERT_TRUE(resumed.Load(request, error)) << error;
        uint32_t resumedStretch = 0;
        float resumedDistance = 0.0f;
        ASSERT_TRUE(resumed.FrontPosition(resumedStretch, resumedDistance));
        EXPECT_EQ(resumedStretch, stretch);
        EXPECT_NEAR(resumedDistance, distance, 0.01f);
        EXPECT_EQ(resumed.Rules(), session.Rules());
    }

    // Version 7: the loader tells the world's script log, and the drive ends with that message.
    {
        KOBAssetHandle handle;
        ResultsLog log;
        ASSERT_TRUE(KOBAssetHandle::Open(handle, saved, kKOBOpenForEdit, &log));
        CXAutoReference<CXStreamHolvarAsset> out;
        ASSERT_TRUE(handle.GetAccessor()->OpenAssetFileForWriting(out, CXString("data.save"), 26) && out);
        const uint32_t words[2] = {7, 0};
        out->Write(words, sizeof words);
        out.Reset();
        ASSERT_TRUE(KOBCommitAssetEdits(handle, 0, &log, nullptr));
    }
    drive::DriveSession refused;
    drive::DriveRequest request;
    request.savedGame = saved;
    EXPECT_FALSE(refused.Load(request, error));
    EXPECT_EQ(error, W2WorldFileIO::Localised("$savegame_err_unknown_vers"));
    std::string told;
    ASSERT_TRUE(refused.WithWorld([&](W2WorldState& world, WorldList*) {
        GSExceptionLog* log = GSOWorldScriptMembers::GetExceptionLog(world);
        ASSERT_NE(log, nullptr) << "the drive's world has the scripts' log";
        ASSERT_FALSE(log->Entries().empty());
        told = log->Entries().front()->title.Text();
    }));
    EXPECT_EQ(told, error);
    // No saved game of the sample session outlives the test (the database
    // keeps it for the program's later tests and rounds).
    EXPECT_TRUE(KOBDeleteAsset(saved, true, nullptr));
}

// A drive world's script that fails is in the drive's exception log as the
// game window's drive reads it for the HUD's notice and dialog, newest
// first: the object concerned and the message, with the script library
// and line it failed at, and the script's stack in the details. A script's
// own exception ends its thread, so the thread's end is a row too; the
// same failure again counts, another is a row of its own.
TEST_F(AppInterfacePartsDrive, ADriveWorldsFailingScriptIsInItsExceptionLogWithItsMessageAndPlace)
{
    drive::DriveSession session;
    std::string error;
    ASSERT_TRUE(session.Load(drive::DriveRequest(), error)) << error;
    std::vector<ScriptExceptionRecord> records;
    std::vector<bool> ran;
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        ASSERT_TRUE(m_probe.Start(world));
        EXPECT_TRUE(ReadWorldScriptExceptions(world).empty()) << "nothing failed yet";
        for (int32_t which : {0, 0, 1}) {
            bool result = false;
            ran.push_back(m_probe.Run("$bool@HudProbe::Fail(int)", &result, which));
        }
        records = ReadWorldScriptExceptions(world);
        m_probe.Stop();
        m_probe.object.reset();
    }));
    const std::vector<std::string> logged = vosktest::ScriptLibraries::TakeLog();
    EXPECT_EQ(ran, (std::vector<bool>{false, false, false})) << "each call failed";
    struct Row
    {
        std::string message;
        int32_t count;
        const char* in; // a line of the details' stack
    };
    const Row rows[] = {
        {"HudProbe : File hudprobe.gs, Line 34, ER_ArrayOutOfBounds", 1, "HudProbe::Fail(int)"},
        {"HudProbe : File hudprobe.gs, Line 32, ER_Exception", 2, "HudProbe::Fail(int)"},
        {"Interface : The coupling broke (file interface.gs)", 2, "function $bool@HudProbe::Fail(int), line "},
    };
    ASSERT_EQ(records.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(records[i].message, rows[i].message) << i;
        EXPECT_EQ(records[i].count, rows[i].count) << rows[i].message;
        EXPECT_NE(records[i].details.find(rows[i].in), std::string::npos) << rows[i].message << "\n" << records[i].details;
    }
    EXPECT_NE(std::find(logged.begin(), logged.end(), "File hudprobe.gs, Line 34, ER_ArrayOutOfBounds"), logged.end());
}

// A drive world's script shows a help pop-up: it opens in the drive's own
// window system, centred, with the script's text, and is drawn over the
// drive's picture. Closed with "DONT" ticked, the same asset's pop-up of
// that name (in any case) shows no more, while another name still does; a
// world without a window system shows nothing.
TEST_F(AppInterfacePartsDrive, ADriveWorldsScriptsHelpPopUpOpensOverTheDriveUntilTheUserSilencesIt)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    InstalledDialogs dialogs;
    const KUID route(-1, 990011, 127);
    auto popups = [](AppDriveWindows& windows) { return OpenHelpPopups(windows); };
    {
        drive::DriveSession plain;
        std::string error;
        ASSERT_TRUE(plain.Load(drive::DriveRequest(), error)) << error;
        ASSERT_TRUE(plain.WithWorld([&](W2WorldState& world, WorldList*) { ASSERT_TRUE(m_probe.Start(world)); }));
        EXPECT_TRUE(Call(plain, "$bool@HudProbe::Help(Asset,int)", GSOAsset::ScriptAsset(m_probe.context, route), 0));
        EXPECT_TRUE(plain.WithWorld([&](W2WorldState&, WorldList*) {
            m_probe.Stop();
            m_probe.object.reset();
        }));
    }
    EXPECT_TRUE(HelpPopup::ShouldShow(std::string(route.ToString().Text()), "coupling"));

    drive::DriveSession session;
    drive::DriveRequest request;
    request.windows = &AppDriveWindows::Make;
    std::string error;
    ASSERT_TRUE(session.Load(request, error)) << error;
    drive::DrivePicture picture;
    picture.width = 800;
    picture.height = 600;
    picture.rgb.assign(size_t(800 * 600 * 3), 100);
    auto pixel = [&picture](int32_t x, int32_t y) {
        const uint8_t* p = picture.rgb.data() + (size_t(y) * 800 + size_t(x)) * 3;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    ASSERT_TRUE(session.WithWorld([&](W2WorldState& world, WorldList*) {
        AppDriveWindows* windows = AppDriveWindows::Of(world);
        ASSERT_NE(windows, nullptr);
        windows->SetScreenSize(800.0f, 600.0f);
        ASSERT_TRUE(m_probe.Start(world));
        const auto asset = [&] { return GSOAsset::ScriptAsset(m_probe.context, route); };
        bool called = false;
        ASSERT_TRUE(m_probe.Run("$bool@HudProbe::Help(Asset,int)", &called, asset(), 0));
        std::vector<DlgHelpPopupWindow*> open = popups(*windows);
        ASSERT_EQ(open.size(), 1u);
        DlgHelpPopupWindow* popup = open[0];
        ASSERT_NE(popup->GetTextElement(), nullptr) << "a plain text";
        EXPECT_STREQ(popup->GetTextElement()->GetText().Text(), "Couple the wagons with C.");
        EXPECT_NEAR((popup->left + popup->right) / 2.0f, 400.0f, 0.5f);
        EXPECT_NEAR((popup->top + popup->bottom) / 2.0f, 300.0f, 0.5f);
        EXPECT_GE(popup->Width(), 300.0f);
        EXPECT_GE(popup->Height(), 120.0f);
        EXPECT_TRUE(windows->DrawOver(picture));
        // Its text in white near its top, and nothing drawn outside it.
        int inside = 0, outside = 0, white = 0;
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x) {
                const std::vector<int> p = pixel(x, y);
                if (p == std::vector<int>{100, 100, 100})
                    continue;
                const bool in = x >= popup->left && x < popup->right && y >= popup->top && y < popup->bottom;
                ++(in ? inside : outside);
                if (in && y < popup->top + 30 && p[0] > 200 && p[1] > 200 && p[2] > 200)
                    ++white;
            }
        EXPECT_GT(inside, 100) << "the pop-up is drawn";
        EXPECT_GT(white, 20) << "its text";
        EXPECT_EQ(outside, 0);

        // Closed with the box ticked: silenced for this asset and name.
        auto* dont = dynamic_cast<IRadio*>(popup->Find("DONT"));
        ASSERT_NE(dont, nullptr);
        dont->SetChecked(true);
        popup->Close();
        ASSERT_TRUE(m_probe.Run("$bool@HudProbe::Help(Asset,int)", &called, asset(), 1));
        EXPECT_TRUE(popups(*windows).empty()) << "silenced";
        ASSERT_TRUE(m_probe.Run("$bool@HudProbe::Help(Asset,int)", &called, asset(), 2));
        EXPECT_EQ(popups(*windows).size(), 1u) << "another name shows";
        for (DlgHelpPopupWindow* left : popups(*windows))
            left->Close();
        m_probe.Stop();
        m_probe.object.reset();
    }));
    EXPECT_FALSE(HelpPopup::ShouldShow(std::string(route.ToString().Text()), "coupling"));
    EXPECT_TRUE(HelpPopup::ShouldShow(std::string(route.ToString().Text()), "signals"));
    AssetIndex::Global().DeleteSettingsSection(HelpPopup::kSection);
}

// The main menu's gameplay-menu scripts run outside a world: their
// "Interface" is their context's own, whose help pop-ups open in the window
// system the menu's dialogs open in, whose display is that system's, and
// which has no HUD. Without a window system nothing opens.
TEST_F(AppInterfacePartsDrive, TheMainMenusScriptsHelpPopUpOpensInTheMenusWindowSystem)
{
    ASSERT_TRUE(GSOAsset::LoadScriptClasses());
    InstalledDialogs dialogs;
    const KUID menuAsset(-1, 990065, 127);

    UIWindowSystem system;
    system.left = 0.0f;
    system.top = 0.0f;
    system.right = 640.0f;
    system.bottom = 480.0f;
    UIWindowSystem* shown = &system;
    AppGameplayMenuHost::Services services;
    services.windows = [&shown] { return shown; };
    AppGameplayMenus menus(std::move(services));
    EXPECT_EQ(menus.GetInterface(), nullptr) << "no context yet";
    HolvarScriptContext& context = menus.MakeContext();
    ASSERT_NE(menus.GetInterface(), nullptr);
    EXPECT_EQ(&menus.MakeContext(), &context) << "one context";
    wiringtest::WorldScriptProbe probe;
    probe.cls = m_probe.cls;
    probe.context = &context;
    probe.object = std::make_unique<GSRuntime::GSGameObject>();
    ASSERT_TRUE(probe.object->SetScriptClass(probe.cls, &context));
    ASSERT_TRUE(context.router->AddNode(probe.object.get()));
    const auto popups = [&system] { return OpenHelpPopups(system); };

    EXPECT_EQ(probe.Int("$int@HudProbe::DisplayWidth()"), 640);
    bool result = false;
    ASSERT_TRUE(probe.Run("$bool@HudProbe::MapView(bool)", &result, true));
    EXPECT_FALSE(result) << "no HUD in the menu";
    ASSERT_TRUE(probe.Run("$bool@HudProbe::Help(Asset,int)", &result, GSOAsset::ScriptAsset(&context, menuAsset), 0));
    std::vector<DlgHelpPopupWindow*> open = popups();
    ASSERT_EQ(open.size(), 1u);
    ASSERT_NE(open[0]->GetTextElement(), nullptr);
    EXPECT_STREQ(open[0]->GetTextElement()->GetText().Text(), "Couple the wagons with C.");
    EXPECT_NEAR((open[0]->left + open[0]->right) / 2.0f, 320.0f, 0.5f);
    open[0]->Close();

    // Without the window system: nothing opens, the display size is the default.
    shown = nullptr;
    ASSERT_TRUE(probe.Run("$bool@HudProbe::Help(Asset,int)", &result, GSOAsset::ScriptAsset(&context, menuAsset), 2));
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(probe.Int("$int@HudProbe::DisplayWidth()"), 1024);
    probe.Stop();
    probe.object.reset();
    system.Update();
}

// The link keeps a bounded backlog for a drive nobody serves, oldest
// dropped first, and runs what it keeps in the order posted.
TEST(DriveInterfaceLink, KeepsABoundedBacklogOldestDroppedAndRunsItInOrder)
{
    drive::DriveInterfaceLink link;
    std::vector<size_t> ran;
    for (size_t i = 0; i < drive::DriveInterfaceLink::kMaxCalls + 3; ++i)
        link.Post([&ran, i](W2InterfaceModuleHooks&) { ran.push_back(i); });
    link.Post(nullptr);
    EXPECT_EQ(link.PendingCalls(), drive::DriveInterfaceLink::kMaxCalls);
    EXPECT_EQ(link.DroppedCalls(), 3u);
    W2InterfaceModuleHooks shown;
    EXPECT_EQ(link.RunCalls(shown), drive::DriveInterfaceLink::kMaxCalls);
    ASSERT_EQ(ran.size(), drive::DriveInterfaceLink::kMaxCalls);
    EXPECT_EQ(ran.front(), 3u);
    EXPECT_EQ(ran.back(), drive::DriveInterfaceLink::kMaxCalls + 2);
    EXPECT_EQ(link.RunCalls(shown), 0u);
}

} // namespace appinterfaceparts
