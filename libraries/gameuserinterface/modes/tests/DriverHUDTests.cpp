/*
 * Exercises the driver HUD through fakes: the test calls the HUD or sends it an event, then reads
 * the result back from the fake world, cameras, dialogs or a recording canvas. OneTrainWorld owns
 * the module, which in turn gives out the HUD, so a HUD reference is good only until the module is
 * reset. Time moves when a test calls Advance, which makes ages and deadlines exact. What the HUD
 * shows is decided in Draw, Refresh or UpdateModule, so a changed state often needs one of these
 * calls before it can be checked.
 */
#include "DriverFakes.h"

#include "LogCapture.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace driverhudtests {
using namespace driverfakes;

// Records what the HUD draws.
struct RecordingCanvas : HUDCanvas
{
    struct Text
    {
        std::string font, text;
        float x, y, scale, alpha;
    };
    float width = 1280.0f, height = 720.0f;
    // Both lists grow over successive draws, so a test that counts the output of one later frame
    // calls Clear first.
    std::vector<Colour> fills;
    std::vector<Text> texts;
    float GetWidth() const override { return width; }
    float GetHeight() const override { return height; }
    void FillScreen(const Colour& colour) override { fills.push_back(colour); }
    // Textured fills leave no record, so the counts in fills cover plain colour fills alone.
    void FillScreenTextured(const std::string&) override {}
    void DrawText(const std::string& font, const std::string& text, float x, float y, float scale, const Colour&,
                  float alpha) override
    {
        texts.push_back(Text{font, text, x, y, scale, alpha});
    }
    // Ten units a character, whatever the font, lets the expected positions be worked out by hand:
    // "abcd" is 40 wide.
    float MeasureText(const std::string&, const std::string& text) override { return float(text.size()) * 10.0f; }
    void Clear()
    {
        fills.clear();
        texts.clear();
    }
};

// "first" is added at 0 s and "second" at 1 s, so the two expire one second apart and each expiry
// can be seen alone. The limit itself is inclusive: a message goes once its age is past 2.0 s.
TEST(DriverHUD, FloatingMessagesLiveTwoSecondsOfWorldClock)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    RecordingCanvas canvas;
    hud.AddFloatingMessage("first");
    w.Advance(1.0f);
    hud.AddFloatingMessage("second");
    hud.Draw(canvas);
    ASSERT_EQ(canvas.texts.size(), 2u) << "drawn together";
    EXPECT_EQ(canvas.texts[0].text, "first");
    EXPECT_EQ(canvas.texts[0].font, "font21");

    // Paused, the world clock stands: nothing moves or expires.
    hud.TogglePause();
    w.Advance(5.0f);
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_EQ(hud.GetFloatingMessages().size(), 2u);
    hud.TogglePause();

    w.Advance(1.0f); // first is exactly 2.0 s old: kept
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_EQ(hud.GetFloatingMessages().size(), 2u);
    // "first" is now 2.01 s old and goes, while "second" is 1.01 s old and stays.
    w.Advance(0.01f);
    canvas.Clear();
    hud.Draw(canvas);
    ASSERT_EQ(hud.GetFloatingMessages().size(), 1u);
    EXPECT_EQ(hud.GetFloatingMessages()[0].text, "second");
    // Brings "second" to 2.01 s, past the limit in its turn.
    w.Advance(1.0f);
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_TRUE(hud.GetFloatingMessages().empty());
    EXPECT_TRUE(canvas.texts.empty());
}

TEST(DriverHUD, FloatingMessageFadeShrinkAndRise)
{
    // Expected look at one age. The rise has two parts that meet at t = 0.6, where 0.3 of the
    // screen height has been covered. At age 1.0, t is 0.5 and the baseline is 432 - 180 = 252; at
    // age 1.5, t is 0.75 and it is 432 - 576 = -144, already above the top edge.
    struct Case
    {
        float age;
        float alpha, scale, baseline;
    };
    // t = age / 2; 720 px high screen.
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 432.0f},
        {1.0f, 1.0f, 0.5f, 720.0f * 0.6f - 720.0f * (0.5f / 0.6f) * 0.3f},
        {1.5f, 0.5f, 0.5f * (1.0f - 0.15f * 0.5f), 720.0f * 0.6f - 720.0f * ((0.75f - 0.6f) / 0.3f + 0.3f)},
        {2.0f, 0.0f, 0.4f, 720.0f * 0.6f - 720.0f * ((1.0f - 0.6f) / 0.3f + 0.3f)},
    };
    for (const Case& c : cases) {
        OneTrainWorld w;
        HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
        hud.AddFloatingMessage("abcd");
        w.Advance(c.age);
        RecordingCanvas canvas;
        hud.Draw(canvas);
        // Holds at age 2.0 as well: the message is still handed to the canvas, with alpha 0.
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_NEAR(canvas.texts[0].alpha, c.alpha, 1e-4f) << c.age;
        EXPECT_NEAR(canvas.texts[0].scale, c.scale, 1e-4f) << c.age;
        EXPECT_NEAR(canvas.texts[0].y, c.baseline, 1e-2f) << c.age;
        // Centred: width 40 at size s*0.5.
        const float s = c.scale * 2.0f;
        EXPECT_NEAR(canvas.texts[0].x, (1280.0f - 40.0f * s * 0.5f) * 0.5f, 1e-3f);
    }
}

// The fade advances by Draw calls and not by the clock: nothing here calls Advance, yet ten draws
// carry a 0.3 s fade to its end.
TEST(DriverHUD, OverlayColourFadesInFrameSteps)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    RecordingCanvas canvas;
    hud.SetOverlayColour({1, 0.5f, 0, 0.0005f}, 0.0f);
    hud.Draw(canvas);
    EXPECT_TRUE(canvas.fills.empty()) << "alpha 0.001 or less is not drawn";

    // A time of zero sets the colour at once, so the fade that follows starts from alpha 0 and its
    // first step is exactly a tenth.
    hud.SetOverlayColour({0, 0, 0, 0}, 0.0f);
    hud.SetOverlayColour({1.0f, 0.0f, 0.0f, 1.0f}, 0.3f);
    hud.Draw(canvas);
    EXPECT_NEAR(hud.GetOverlayColour().a, 0.1f, 1e-5f) << "a tenth of the way on the first frame";
    for (int frame = 2; frame <= 10; ++frame)
        hud.Draw(canvas);
    // Adding a tenth ten times leaves a float rounding error, hence the tolerance here and the
    // exact comparison one frame later.
    EXPECT_NEAR(hud.GetOverlayColour().a, 1.0f, 1e-4f) << "the tenth frame lands within rounding";
    hud.Draw(canvas);
    EXPECT_EQ(hud.GetOverlayColour(), (HUDCanvas::Colour{1.0f, 0.0f, 0.0f, 1.0f})) << "the eleventh snaps";
    ASSERT_FALSE(canvas.fills.empty());
    EXPECT_EQ(canvas.fills.back(), (HUDCanvas::Colour{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(DriverHUD, LocationReadOut)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    // Two tiles east and one tile back, at 720 m a tile: x is 2 x 720 + 100.5 = 1540.50 and y is
    // -720 + 20.25 = -699.75, the figures expected in the text below.
    w.cameras.roamingPosition = WorldCoordinate{2, -1, 100.5f, 20.25f, 0.0f, true};
    RecordingCanvas canvas;
    hud.Draw(canvas);
    EXPECT_TRUE(canvas.texts.empty()) << "off by default";
    w.world.settings["general/show-location"] = true;
    hud.Draw(canvas);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, "XY: 1540.50, -699.75");
    EXPECT_EQ(canvas.texts[0].font, "font8");
    EXPECT_FLOAT_EQ(canvas.texts[0].x, 10.0f);
    // The line sits 15 px above the bottom edge of the 720 px screen.
    EXPECT_FLOAT_EQ(canvas.texts[0].y, 705.0f);
}

// The caption needs both the paused clock and a visible interface.
TEST(DriverHUD, PausedCaptionOnlyWithThePanels)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    RecordingCanvas canvas;
    hud.TogglePause();
    EXPECT_TRUE(hud.IsPauseButtonSelected());
    hud.Draw(canvas);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, "$drvr_hud_paused");
    // Width 160: drawn at (10 + W/2 - w/4, H/2 - 15).
    EXPECT_FLOAT_EQ(canvas.texts[0].x, 10.0f + 640.0f - 40.0f);
    EXPECT_FLOAT_EQ(canvas.texts[0].y, 345.0f);
    w.module->GetKeyMap(); // hide the interface
    // The clock stays paused here, so the caption disappears because of the hidden interface and
    // not because the game resumed.
    hud.SetInterfaceVisible(false);
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_TRUE(canvas.texts.empty());
}

TEST(DriverHUD, MultiplayerReleasesThePauseEveryFrame)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    hud.TogglePause();
    ASSERT_TRUE(w.world.clock.IsPaused());
    // The game becomes multiplayer while already paused, which is the case Refresh has to undo;
    // the button is disabled by the same call.
    w.world.multiplayer = true;
    hud.Refresh(0.1f);
    EXPECT_FALSE(w.world.clock.IsPaused());
    EXPECT_TRUE(hud.IsPauseButtonDisabled());
    // A press that still arrives for the disabled button must leave the clock running.
    hud.OnChildEvent("PAUS", 1);
    EXPECT_FALSE(w.world.clock.IsPaused());
}

// A save name passes through three steps: the template is filled in, characters unfit for a file
// name are replaced, and quotes are taken out of what the user typed. A name the user changed is
// then remembered for the next dialog.
TEST(DriverHUD, SaveNamesAndQuotes)
{
    EXPECT_EQ(HolvarDriverInterfaceHUD::BuildDefaultSaveName("$(SESSION) - $(DATE)", "Sample", "28/12/26, 16:05"),
              "Sample - 28-12-26, 16.05");
    // Slashes of both kinds become hyphens and colons become full stops. A token that occurs twice
    // is replaced twice, so the text 1\2:3 gives "1-2.3" two times in a row.
    EXPECT_EQ(HolvarDriverInterfaceHUD::BuildDefaultSaveName("$(DATE)$(DATE)", "", "1\\2:3"), "1-2.31-2.3");
    const std::string now = HolvarDriverInterfaceHUD::LocalDateTimeText();
    EXPECT_NE(now.find(", "), std::string::npos);

    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    hud.OpenSaveDialog(false);
    hud.OpenSaveDialog(false); // one dialog at a time
    ASSERT_EQ(w.dialogs.saveDialogs.size(), 1u);
    const std::string proposed = w.dialogs.saveDialogs[0];
    EXPECT_EQ(proposed.find('/'), std::string::npos);
    EXPECT_EQ(proposed.find(':'), std::string::npos);
    // An rfind from position 0 can match only at the start, so this is a prefix test. The rest of
    // the name is the current date and time and cannot be compared exactly.
    EXPECT_EQ(proposed.rfind("Sample session ", 0), 0u);

    // Stands in for the user closing the dialog: accepted or not, the name, and the KUID of a save
    // to overwrite, empty for a new one.
    w.dialogs.saveClosed(true, "My \"best\" run", "");
    ASSERT_EQ(w.world.saves.size(), 1u);
    EXPECT_EQ(w.world.saves[0].first, "My best run");
    ASSERT_EQ(hud.GetFloatingMessages().size(), 1u);
    EXPECT_EQ(hud.GetFloatingMessages()[0].text, "$drvr_game_saved");

    // The typed name is offered the next time.
    hud.OpenSaveDialog(false);
    EXPECT_EQ(w.dialogs.saveDialogs.back(), "My best run");
    w.dialogs.saveClosed(true, "My best run", "<kuid:1:777>");
    // The KUID chosen in the dialog must reach the world's save unchanged, next to the name.
    EXPECT_EQ(w.world.saves.back().second, "<kuid:1:777>");
}

// A name is remembered only if it differs from the proposal. Were the accepted proposal remembered
// too, the next dialog would offer its old date and time again.
TEST(DriverHUD, TheProposedNameIsBuiltAfreshEachTime)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    hud.OpenSaveDialog(false);
    const std::string proposed = w.dialogs.saveDialogs.back();
    w.dialogs.saveClosed(true, proposed, "");
    EXPECT_TRUE(hud.GetRememberedSaveName().empty());
    hud.OpenSaveDialog(false);
    EXPECT_EQ(w.dialogs.saveDialogs.size(), 2u);
    EXPECT_EQ(hud.GetProposedSaveName(), w.dialogs.saveDialogs.back());

    // A snapshot save shows no message.
    ASSERT_EQ(hud.GetFloatingMessages().size(), 1u);
    // The snapshot goes to the world like another save; the message count stays at the 1 left by
    // the save before it.
    w.dialogs.saveClosed(true, "game-state-snapshot", "");
    EXPECT_EQ(hud.GetFloatingMessages().size(), 1u);
    EXPECT_EQ(w.world.saves.back().first, "game-state-snapshot");
}

// The save at 100 s moves the start of the 30 s limit, so closing at 110 s counts as 10 s after a
// save and the quit is queued at once. Counted from 0 it would be 110 s, and the user would be
// asked first.
TEST(DriverHUD, ASuccessfulSaveResetsTheQuitClock)
{
    OneTrainWorld w;
    w.Advance(100.0f);
    w.module->GetHUD()->OpenSaveDialog(false);
    w.dialogs.saveClosed(true, "x", "");
    EXPECT_DOUBLE_EQ(w.module->lastSaveTime, 100.0);
    w.Advance(10.0f);
    w.module->Close();
    EXPECT_EQ(w.world.mainThread.size(), 1u) << "within 30 s of the save: no prompt";
}

TEST(DriverHUD, AFailedSaveNeitherClaimsSuccessNorQuits)
{
    // The world's save answers with no KUID, the null KUID's text or garbage.
    for (const char* answer : {"", "<NULL>", "<kuid:x:1>"}) {
        OneTrainWorld w;
        w.world.failSave = true;
        w.world.failedSaveKuid = answer;
        w.Advance(100.0f);
        w.module->Close();
        // Answers the quit prompt with the choice to save, so the save result handled below also
        // decides whether the pending close goes on.
        w.dialogs.wantSaveResult(0);
        // Created after the setup so that it holds just the lines logged by the failing save, of
        // which exactly one is expected.
        LogCapture log;
        w.dialogs.saveClosed(true, "doomed", "");
        EXPECT_TRUE(w.world.mainThread.empty()) << answer << ": the user must not lose the game";
        EXPECT_FALSE(w.module->quitPromptOpen) << answer;
        // The time of the last save stays at 0 although the clock shows 100 s, so a later close
        // still counts the whole time as unsaved.
        EXPECT_DOUBLE_EQ(w.module->lastSaveTime, 0.0) << answer;
        EXPECT_EQ(w.dialogs.cancelCloses, 1) << answer;
        ASSERT_EQ(w.module->GetHUD()->GetFloatingMessages().size(), 1u) << answer;
        EXPECT_EQ(w.module->GetHUD()->GetFloatingMessages()[0].text, "$drvr_game_save_failed") << answer;
        const auto lines = log.Take();
        ASSERT_EQ(lines.size(), 1u) << answer;
        EXPECT_EQ(lines[0].text, "HolvarDriverInterfaceHUD::FinishSave> saving \"doomed\" failed");
    }
}

// Takes the same path as a failed save up to the dialog, but the dialog is refused: no save is
// made, no quit is queued, and the close is withdrawn once.
TEST(DriverHUD, CancellingTheSaveWithdrawsTheClose)
{
    OneTrainWorld w;
    w.Advance(100.0f);
    w.module->Close();
    w.dialogs.wantSaveResult(0);
    w.dialogs.saveClosed(false, "", "");
    EXPECT_FALSE(w.module->quitPromptOpen);
    EXPECT_EQ(w.dialogs.cancelCloses, 1);
    EXPECT_TRUE(w.world.saves.empty());
    EXPECT_TRUE(w.world.mainThread.empty());
}

TEST(DriverHUD, MenuItemsAndButtons)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    EXPECT_EQ(hud.GetMenuItems(), (std::vector<std::string>{"SAVE", "FIND", "-", "QTDR"}));
    // The menu bar got them, captioned, after it was told to follow the lock setting.
    EXPECT_EQ(w.dialogs.menuBarLockFollows, 1);
    // A separator is passed as a lone "-" without a caption, so the rows differ in length.
    EXPECT_EQ(w.dialogs.menuItems, (std::vector<std::vector<std::string>>{{"SAVE", "$grps_menu_save_game"},
                                                                          {"FIND", "$grps_menu_locate_obj"},
                                                                          {"-"},
                                                                          {"QTDR", "$grps_menu_exit_driver"}}));
    EXPECT_EQ(w.dialogs.toolbarButtons,
              (std::vector<std::vector<std::string>>{{"PAUS", "$dmbr_pause", "<kuid:-1:6403>", "Driver_Pause"}}));
    EXPECT_TRUE(hud.HandleMessage("menu-item-selected", "FIND"));
    EXPECT_EQ(w.dialogs.findObjects, 1);
    // "ESES" is not among the listed menu items, yet the handler knows it and opens the rules
    // editor.
    EXPECT_TRUE(hud.HandleMessage("menu-item-selected", "ESES"));
    EXPECT_EQ(w.dialogs.rulesEditors, 1);
    w.world.multiplayer = true;
    // In multiplayer the request is still taken, but it ends in a warning and no save dialog
    // opens.
    EXPECT_TRUE(hud.HandleMessage("menu-item-selected", "SAVE"));
    EXPECT_EQ(w.dialogs.warnings, std::vector<std::string>{"$drvr_cant_save_multiplayer"});
    EXPECT_TRUE(w.dialogs.saveDialogs.empty());
    // The result tells whether the kind of message was taken, not whether the item is known: an
    // unknown item gives true, while a known item under another message gives false.
    EXPECT_TRUE(hud.HandleMessage("menu-item-selected", "NOPE"));
    EXPECT_FALSE(hud.HandleMessage("other", "SAVE"));
    EXPECT_TRUE(hud.HandleMessage("menu-item-selected", "QTDR"));
    EXPECT_EQ(w.world.mainThread.size(), 1u) << "quit within 30 s";

    struct Case
    {
        int32_t index;
        const char* id;
    };
    // The position in this table is fixed by the callers' index, not by the toolbar, which holds
    // just "PAUS" here. Highlighting works for each of the seven ids all the same.
    const Case cases[] = {{0, "QUIT"}, {1, "PAUS"}, {2, "SAVE"}, {3, "PREF"}, {4, "MTDS"}, {5, "FIND"}, {6, "DHLP"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(hud.HighlightMenuBarButton(c.index, true));
        // -1 marks a flash without an end time; switching the highlight off sets it back to 0.
        EXPECT_EQ(hud.GetButtonFlash(c.id), -1.0);
        hud.HighlightMenuBarButton(c.index, false);
        EXPECT_EQ(hud.GetButtonFlash(c.id), 0.0);
    }
    // 7 and -1 lie just outside the valid range 0 to 6 and are refused.
    EXPECT_FALSE(hud.HighlightMenuBarButton(7, true));
    EXPECT_FALSE(hud.HighlightMenuBarButton(-1, true));
}

// Two things are checked: IsMapView, which compares the zoom distance with 2000 m inclusive, and
// the flag set by ShowMap, which opens the map at a near distance too.
TEST(DriverHUD, MapViewFollowsTheZoomDistance)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    w.cameras.roamingDistance = 1999.0f;
    EXPECT_FALSE(hud.IsMapView());
    w.cameras.roamingDistance = 2000.0f;
    EXPECT_TRUE(hud.IsMapView());
    w.cameras.roamingDistance = 100.0f;
    hud.ShowMap(true, false);
    EXPECT_TRUE(hud.GetMapViewFlag());
    EXPECT_TRUE(hud.GetPanels().IsMapVisible()) << "shown at once, before the next refresh";
    EXPECT_FLOAT_EQ(w.module->ambientTarget, 0.25f);
    EXPECT_EQ(w.world.library_messages.back().second, "MapViewOn");
    // Moves the camera while the map is open; closing must bring back the 100 m saved at opening
    // and not keep this 500.
    w.cameras.roamingDistance = 500.0f;
    hud.ShowMap(false, false);
    EXPECT_FALSE(hud.GetMapViewFlag());
    EXPECT_FALSE(hud.GetPanels().IsMapVisible()) << "gone at once";
    EXPECT_FLOAT_EQ(w.cameras.roamingDistance, 100.0f) << "the saved distance comes back";
    EXPECT_FLOAT_EQ(w.module->ambientTarget, -1.0f);
}

TEST(DriverHUD, EditingTabsSaveAndRestoreTheView)
{
    OneTrainWorld w;
    FakeDriver driver;
    driver.id = 5;
    driver.train = &w.train;
    w.world.drivers.push_back(&driver);
    HolvarDriverInterface& m = *w.module;
    HolvarDriverInterfaceHUD& hud = *m.GetHUD();
    m.SetCameraTarget(&w.train);
    ASSERT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    // Targeting the train has also selected its driver, and that is the driver the second press
    // returns to.
    ASSERT_EQ(hud.GetSelectedDriverId(), 5);
    hud.OnChildEvent("M_OB", 1); // selected: entering the panels
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    hud.OnChildEvent("M_OB", 1); // unselected: back to driving
    EXPECT_EQ(m.GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(m.GetFocusTrain(), &w.train);

    // Without a driver to come back to, the bar's drivers are tried in turn.
    OneTrainWorld n;
    HolvarDriverInterfaceHUD& nhud = *n.module->GetHUD();
    nhud.OnChildEvent("M_TK", 1);
    EXPECT_EQ(n.module->GetCameraMode(), HolvarDriverInterface::kModeRoaming);
    // The driver appears between the two presses, so the first press had none to remember and the
    // second must find it through the bar.
    n.world.drivers.push_back(&driver);
    driver.train = &n.train;
    nhud.OnChildEvent("M_TK", 1);
    EXPECT_EQ(n.module->GetCameraMode(), HolvarDriverInterface::kModeExternal);
    EXPECT_EQ(n.module->GetFocusTrain(), &n.train);
}

// The panels hear whether the interface shows: hidden by the user's key,
// shown again by it or when the user asks to leave. The HUD's own drawing,
// the menu bar, the module's window and an open exception dialog go with it.
TEST(DriverHUD, ThePanelsHearTheInterfaceHiddenAndShownAgain)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    HolvarDriverInterfaceHUD& hud = *m.GetHUD();
    const DrivingHUDPanels& panels = hud.GetPanels();
    // Opened before the first step so that the dialog's visibility can be followed along with the
    // rest.
    hud.OnChildEvent("EXCP", 1);
    ASSERT_TRUE(hud.IsExceptionDialogOpen());
    m.GetKeyMap().BindKey("hud_interface_toggle", 'H');
    // Sends a press and a release, so that the next toggle starts with the key up.
    const auto toggle = [&m] {
        m.GetKeyMap().HandleKey(m.GetInputContext(), {'H', true, 0});
        m.GetKeyMap().HandleKey(m.GetInputContext(), {'H', false, 0});
    };
    struct Step
    {
        const char* what;
        std::function<void()> act;
        bool shown;
    };
    // The steps share one world and depend on their order. The last starts with the interface
    // shown, hides it with the key and expects Close to bring it back.
    const Step steps[] = {
        {"the key hides it", toggle, false},
        {"the key shows it again", toggle, true},
        {"hidden, then closing asks", [&] { toggle(); m.Close(); }, true},
    };
    ASSERT_TRUE(panels.GetInterfaceVisible());
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(m.IsInterfaceShown(), step.shown) << step.what;
        EXPECT_EQ(panels.GetInterfaceVisible(), step.shown) << step.what;
        EXPECT_EQ(panels.GetBarsVisible(), step.shown) << step.what;
        EXPECT_EQ(hud.IsElementVisible(), step.shown) << step.what;
        EXPECT_EQ(w.dialogs.menuBarVisible, step.shown) << step.what;
        EXPECT_EQ(w.dialogs.moduleWindowVisible, step.shown) << step.what;
        EXPECT_EQ(w.dialogs.exceptionsVisible, step.shown) << step.what;
        // A script's message shows only with the interface.
        hud.AddFloatingMessage("message");
        RecordingCanvas canvas;
        hud.Draw(canvas);
        EXPECT_EQ(canvas.texts.size(), step.shown ? 1u : 0u) << step.what;
        // Three seconds outlast a message's two, so the text count of the next step covers its own
        // message alone.
        w.Advance(3.0f);
    }
}

TEST(DriverHUD, ThePanelsComeFromTheDialogsAndCarryTheDriverBar)
{
    // A game UI with its own panels hands them over when the HUD is made.
    OneTrainWorld w(false);
    // Observes the panels without owning them: the HUD receives the unique_ptr, so this pointer is
    // good as long as the module lives.
    DrivingHUDStubPanels* made = nullptr;
    // The hook has to be in place before Load, because the HUD asks for its panels while it is
    // being made; that is why the world is built with false.
    w.dialogs.makePanels = [&made](DrivingWorld&) {
        auto panels = std::make_unique<DrivingHUDStubPanels>();
        made = panels.get();
        return panels;
    };
    w.Load();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(w.dialogs.panelRequests, 1);
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    EXPECT_EQ(&hud.GetPanels(), made);

    // The driver bar: selecting an entry selects its driver and targets its train.
    FakeDriver driver;
    driver.id = 12;
    driver.train = &w.train;
    w.world.drivers.push_back(&driver);
    // The argument is a position in the bar, while the selection is kept as the driver's id: entry
    // 0 selects driver 12.
    hud.SelectDriverEntry(0);
    EXPECT_EQ(made->GetSelectedDriverId(), 12);
    EXPECT_EQ(w.module->GetFocusTrain(), &w.train);
    // Bars shown and hidden together, the scroll buttons move the bar.
    hud.ToggleDriverBar();
    EXPECT_FALSE(made->GetBarsVisible());
    hud.ToggleDriverBar();
    EXPECT_TRUE(made->GetBarsVisible());
    // With a limit of 3, five steps down stop at 3 and the surplus is not stored, so a single step
    // up gives 2 at once.
    made->SetScrollLimit(3.0f);
    for (int i = 0; i < 5; ++i)
        hud.OnChildEvent(HolvarDriverInterfaceHUD::kScrollDownId, 1);
    EXPECT_FLOAT_EQ(made->GetDriverBarScroll(), 3.0f) << "the bar clamps its position";
    hud.OnChildEvent(HolvarDriverInterfaceHUD::kScrollUpId, 1);
    EXPECT_FLOAT_EQ(made->GetDriverBarScroll(), 2.0f);
    // The view size places the panels.
    hud.OnViewResize(1280.0f, 720.0f);
    EXPECT_EQ(made->GetDriverBarRect(), (DrivingHUDPanels::Rect{0, 0, 1280, 720}));
    EXPECT_EQ(made->GetOrderBarRect(), (DrivingHUDPanels::Rect{73, 640, 1060, 720}));
    EXPECT_EQ(made->GetMapRect(), (DrivingHUDPanels::Rect{0, 0, 1280, 720}));
    // Each frame the map follows the focus train.
    w.module->UpdateModule(0.1f);
    EXPECT_EQ(made->GetMapFollowTarget(), &w.train);

    // Without panels from the game UI the HUD keeps stub panels.
    OneTrainWorld plain;
    EXPECT_NE(dynamic_cast<DrivingHUDStubPanels*>(&plain.module->GetHUD()->GetPanels()), nullptr);
}

TEST(DriverHUD, MapViewExchangesCameraDistanceAndMapScale)
{
    // On a 720-pixel map ConvertScale (x) = 720 x 4.8694687 / x.
    const float k = 720.0f * 4.8694687f;
    // The conversion is its own inverse: k is about 3506, so 500 m gives a scale of about 7.01,
    // and that scale converts back to 500. This is why map scales can be written as k over a
    // distance and saved as that distance.
    struct Case
    {
        const char* name;
        int32_t mode;
        float distanceIn;  // the mode's camera distance when the map opens
        float mapScaleIn;  // the map's scale once open (the user may have zoomed it)
        float distanceOut; // the camera's distance once the map closes
        float savedScale;  // the saved map scale after closing
    };
    const Case cases[] = {
        // Near or far: the camera distance is saved and comes back, the map
        // scale is saved as a distance.
        {"roaming near", HolvarDriverInterface::kModeRoaming, 100.0f, k / 500.0f, 100.0f, 500.0f},
        {"roaming far", HolvarDriverInterface::kModeRoaming, 3000.0f, k / 800.0f, 3000.0f, 800.0f},
        // Between 750 and 2000 m the map takes over the camera distance and gives it back.
        {"roaming mid", HolvarDriverInterface::kModeRoaming, 1000.0f, k / 1500.0f, 1500.0f, 1000.0f},
        {"external near", HolvarDriverInterface::kModeExternal, 100.0f, k / 400.0f, 100.0f, 400.0f},
    };
    for (const Case& c : cases) {
        OneTrainWorld w;
        HolvarDriverInterface& m = *w.module;
        HolvarDriverInterfaceHUD& hud = *m.GetHUD();
        hud.OnViewResize(1280.0f, 720.0f);
        auto& map = static_cast<DrivingHUDStubPanels&>(hud.GetPanels());
        map.SetMapTurnsWithView(true);
        if (c.mode == HolvarDriverInterface::kModeExternal)
            m.SetCameraTarget(&w.train);
        ASSERT_EQ(m.GetEffectiveCameraMode(), c.mode) << c.name;
        // Both cameras get the distance, so the row works for either mode and only the mode
        // decides which value is read.
        w.cameras.roamingDistance = c.distanceIn;
        w.cameras.externalDistance = c.distanceIn;
        w.cameras.roamingYaw = 0.5f;
        hud.ShowMap(true, false);
        ASSERT_TRUE(hud.GetMapViewFlag()) << c.name;
        EXPECT_EQ(map.GetFocusRequests(), 1) << c.name;
        // From 750 to 2000 m the map opens at the camera's own distance, for 1000 m a scale of k /
        // 1000. Outside that range the camera distance is put aside and the map opens at its own
        // saved scale.
        if (c.distanceIn >= 750.0f && c.distanceIn <= 2000.0f) {
            EXPECT_FLOAT_EQ(map.GetMapScale(), k / c.distanceIn) << c.name;
        } else {
            EXPECT_FLOAT_EQ(hud.GetSavedCameraDistance(), c.distanceIn) << c.name;
            EXPECT_FLOAT_EQ(map.GetMapScale(), k / 1000.0f) << c.name << ": the saved scale, 1000 at first";
            EXPECT_FLOAT_EQ(map.GetMapHeading(),
                            c.mode == HolvarDriverInterface::kModeRoaming ? 0.5f + 1.5707963f : 1.0f)
                << c.name;
        }
        // Plays the user's zoom on the open map. In the middle range the camera takes it over on
        // closing, so k / 1500 becomes 1500 m; outside it, the value is kept as the map's saved
        // scale.
        map.SetMapScale(c.mapScaleIn);
        if (!(c.distanceIn >= 750.0f && c.distanceIn <= 2000.0f)) {
            // The camera was moved out while the map was shown.
            w.cameras.roamingDistance = 5000.0f;
            w.cameras.externalDistance = 5000.0f;
        }
        hud.ShowMap(false, false);
        EXPECT_FALSE(hud.GetMapViewFlag()) << c.name;
        const float distance =
            c.mode == HolvarDriverInterface::kModeRoaming ? w.cameras.roamingDistance : w.cameras.externalDistance;
        EXPECT_FLOAT_EQ(distance, c.distanceOut) << c.name;
        if (!(c.distanceIn >= 750.0f && c.distanceIn <= 2000.0f)) {
            EXPECT_FLOAT_EQ(hud.GetSavedMapScale(), c.savedScale) << c.name;
        }
    }

    // A zoom of the camera itself sets no map view and exchanges nothing.
    OneTrainWorld z;
    HolvarDriverInterfaceHUD& hud = *z.module->GetHUD();
    hud.OnViewResize(1280.0f, 720.0f);
    z.cameras.roamingDistance = 100.0f;
    hud.ShowMap(true, true);
    EXPECT_FALSE(hud.GetMapViewFlag());
    // 25 is the value the HUD starts with. Had the distances been exchanged it would be 100, as in
    // the first row of the table.
    EXPECT_FLOAT_EQ(hud.GetSavedCameraDistance(), 25.0f);
    // A restored view gives the map the camera's zoom.
    CXStreamDynamicBuffer view;
    z.cameras.roamingDistance = 1200.0f;
    z.module->WriteView(view);
    // The buffer stands at its end after the write and must be rewound before it is read.
    view.Seek(0, 0);
    OneTrainWorld r;
    // The map needs its height before the view is read, since the scale is derived from it: at 720
    // px, 1200 m gives k / 1200, about 2.92.
    r.module->GetHUD()->OnViewResize(1280.0f, 720.0f);
    r.module->ReadView(view);
    EXPECT_FLOAT_EQ(r.module->GetHUD()->GetPanels().GetMapScale(), k / 1200.0f);
}

TEST(DriverHUD, TheUnderwaterTintGivesWayToTheFullMap)
{
    OneTrainWorld w;
    HolvarDriverInterface& m = *w.module;
    HolvarDriverInterfaceHUD& hud = *m.GetHUD();
    hud.OnViewResize(1280.0f, 720.0f);
    w.world.hasWater = true;
    w.world.waterLevel = 10.0f;
    // At height 2 the camera is 8 m below the water level of 10, and it stays there throughout, so
    // later changes in the tint come from the map alone.
    w.cameras.roamingPosition.z = 2.0f;
    m.UpdateModule(0.25f);
    // Without a fade above zero the empty list expected further down would prove nothing.
    ASSERT_GT(m.GetUnderwaterFade(), 0.0f);
    RecordingCanvas canvas;
    hud.Draw(canvas);
    ASSERT_EQ(canvas.fills.size(), 1u) << "the tint";
    hud.ShowMap(true, false);
    // The update runs again after the map opens and while the camera is still under water, so the
    // tint is suppressed by the visible map and not by a fade that ran out.
    m.UpdateModule(0.25f);
    EXPECT_TRUE(hud.GetPanels().IsMapVisible());
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_TRUE(canvas.fills.empty()) << "the full map hides the water";
    hud.ShowMap(false, false);
    m.UpdateModule(0.25f);
    canvas.Clear();
    hud.Draw(canvas);
    EXPECT_EQ(canvas.fills.size(), 1u);
}

TEST(DriverHUD, TheVeilCoversTheHUDWhileTheLocalPeerJoins)
{
    OneTrainWorld w(false);
    // Set before Load so that the peer is already joining when the HUD is made. Veil and panel
    // group are opposites, and both follow the flag at the next update.
    w.world.peerPending = true;
    w.Load();
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    w.module->UpdateModule(0.1f);
    EXPECT_TRUE(hud.IsVeilVisible());
    EXPECT_FALSE(hud.IsPanelGroupVisible());
    w.world.peerPending = false;
    w.module->UpdateModule(0.1f);
    EXPECT_FALSE(hud.IsVeilVisible());
    EXPECT_TRUE(hud.IsPanelGroupVisible());
}

TEST(DriverHUD, ScriptExceptionsShowTheNoticeWhichFlashesAtMostOnceASecond)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    hud.OnViewResize(1280.0f, 720.0f);
    // A 32 px square whose right side ends 6 px from the edge of the 1280 px view.
    EXPECT_EQ(hud.GetExceptionNoticeRect(), (DrivingHUDPanels::Rect{1242, 500, 1274, 532}));
    EXPECT_FALSE(hud.IsExceptionNoticeVisible());
    w.Advance(10.0f);
    const double t0 = w.world.clock.GetRealTime();
    w.world.AddScriptException();
    EXPECT_TRUE(hud.IsExceptionNoticeVisible());
    // The stored value is the moment the flash ends, one second of real time after it began.
    EXPECT_DOUBLE_EQ(hud.GetExceptionFlashTime(), t0 + 1.0);
    w.Advance(0.5f);
    w.world.AddScriptException();
    EXPECT_DOUBLE_EQ(hud.GetExceptionFlashTime(), t0 + 1.0) << "not twice within a second";
    // Exactly one second after the first flash is enough for a new one; an exception at half a
    // second left the end time as it was.
    w.Advance(0.5f);
    w.world.AddScriptException();
    EXPECT_DOUBLE_EQ(hud.GetExceptionFlashTime(), w.world.clock.GetRealTime() + 1.0);

    // The notice's button opens one exception dialog and hides the notice.
    hud.OnChildEvent("EXCP", 1);
    // The second click finds the dialog open and must not add another.
    hud.OnChildEvent("EXCP", 1);
    ASSERT_EQ(w.dialogs.exceptionDialogs.size(), 1u);
    EXPECT_TRUE(hud.IsExceptionDialogOpen());
    EXPECT_FALSE(hud.IsExceptionNoticeVisible());
    // Calls the closing callback the HUD gave to the dialog, which is how the HUD learns that it
    // may open one again.
    w.dialogs.exceptionDialogs[0]();
    EXPECT_FALSE(hud.IsExceptionDialogOpen());
    // An emptied log hides the notice.
    w.world.AddScriptException();
    EXPECT_TRUE(hud.IsExceptionNoticeVisible());
    // The count is changed directly, so the observer has to be called by hand to tell the HUD.
    w.world.scriptExceptions = 0;
    w.world.exceptionObserver();
    EXPECT_FALSE(hud.IsExceptionNoticeVisible());

    // A dialog that outlives the HUD closes harmlessly; the log stops telling it.
    hud.OnChildEvent("EXCP", 1);
    ASSERT_EQ(w.dialogs.exceptionDialogs.size(), 2u);
    // A copy, so that the callback can still be called after the module and its HUD are destroyed.
    auto late = w.dialogs.exceptionDialogs[1];
    w.module.reset();
    // The HUD must take its observer out of the world when it goes; otherwise the next script
    // exception would call into a destroyed object.
    EXPECT_FALSE(w.world.exceptionObserver);
    late();
}

// The notice is the dialogs' icon window, told what the HUD decides: opened
// with the HUD, placed with the view, shown with a flash at most once a
// second, hidden by its own click (which reaches the HUD as the button's
// event and opens the dialog) and by an emptied log, closed with the HUD.
TEST(DriverHUD, TheNoticesIconWindowFollowsTheHUDAndItsClickOpensTheDialog)
{
    OneTrainWorld w;
    HolvarDriverInterfaceHUD& hud = *w.module->GetHUD();
    ASSERT_EQ(w.dialogs.noticeCalls, std::vector<std::string>{"open"});
    // The handler the HUD passed when opening the window; calling it plays a mouse event on the
    // icon.
    ASSERT_TRUE(w.dialogs.noticeEvents);
    hud.OnViewResize(1280.0f, 720.0f);
    w.Advance(10.0f);
    w.world.AddScriptException();
    w.Advance(0.5f);
    w.world.AddScriptException();
    w.dialogs.noticeEvents("EXCP", 102); // a press: nothing yet
    EXPECT_TRUE(w.dialogs.exceptionDialogs.empty());
    w.dialogs.noticeEvents("EXCP", 1);
    ASSERT_EQ(w.dialogs.exceptionDialogs.size(), 1u);
    EXPECT_TRUE(hud.IsExceptionDialogOpen());
    w.dialogs.exceptionDialogs[0]();
    w.world.scriptExceptions = 0;
    w.world.exceptionObserver();
    w.module.reset();
    // In "show", the first number is visibility and the second the flash. The first exception
    // gives 1 1, the one half a second later 1 0, then the click and the emptied log give 0 0
    // each. The press with code 102 and the closing of the dialog add no call.
    EXPECT_EQ(w.dialogs.noticeCalls,
              (std::vector<std::string>{"open", "place 1242 500 1274 532", "show 1 1", "show 1 0", "show 0 0",
                                        "show 0 0", "close"}));
}

} // namespace driverhudtests
