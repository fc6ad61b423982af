/*
 * Drives the save dialogs without a window: tests send child events by control id, type names,
 * pick rows, then confirm and read the dialog's public result fields. SaveTargets comes first,
 * because its ownership and protection rules decide which choices and targets the dialogs offer.
 * Each case builds its own fake Services before the dialog, which reads its starting choices and
 * names from it on construction. The choice numbers differ from dialog to dialog, so an expected
 * value cannot be carried over from one test to another.
 */
#include "save/SaveDialogs.h"

#include "SaveDialogTestSupport.h"

#include "BitmapTestSupport.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace savedialogtests
{

using savedialogtest::kUser;
using savedialogtest::Services;

// Ownership and protection are separate: status 16 leaves an own asset owned but not writable,
// while status 1 changes neither. KUIDs of user -2 are owned by user 400 as well as by -2, but
// user -2 does not own those of user 400. A null KUID belongs to nobody.
TEST(SaveTargets, OnlyTheUsersOwnUnprotectedAssetsMayBeWrittenOver)
{
    struct Case
    {
        KUID kuid;
        int32_t user;
        uint8_t status;
        bool owned, overwrite;
    };
    const Case cases[] = {
        {KUID(kUser, 1, 0), kUser, 0, true, true},  {KUID(kUser, 1, 0), kUser, 16, true, false},
        {KUID(123, 1, 0), kUser, 0, false, false},  {KUID(-2, 1, 127), kUser, 0, true, true},
        {KUID(), kUser, 0, false, false},           {KUID(-2, 1, 127), -2, 0, true, true},
        {KUID(kUser, 1, 0), -2, 0, false, false},   {KUID(kUser, 1, 0), kUser, 1, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SaveTargets::IsUserOwned(c.kuid, c.user), c.owned) << c.kuid.userId << " " << c.user;
        EXPECT_EQ(SaveTargets::CanOverwrite(c.kuid, c.user, c.status), c.overwrite) << c.kuid.userId;
    }
}

TEST(DlgSaveRoute, ANewRouteOffersOnlySavingAsNewAndNeedsAName)
{
    Services s;
    s.routeAsset = false;
    s.sessionAsset = false;
    int32_t calls = 0;
    // The checks inside run only if confirm calls back, so the count of calls is checked at the
    // end; without it a callback that never ran would pass.
    DlgSaveRoute d(s, [&](DlgSaveRoute& r) {
        ++calls;
        EXPECT_EQ(r.routeChoice, 3);
        EXPECT_EQ(r.newRouteName, "Hill line");
        EXPECT_TRUE(r.targetRoute.IsNull());
    });
    EXPECT_EQ(d.GetCaption(), "L$plnr_saveroute_desc2");
    EXPECT_TRUE(d.Controls().IsChosen("SNEW"));
    for (const char* id : {"SOVR", "S_NO", "S_OW", "S_NW"})
        EXPECT_FALSE(d.Controls().IsEnabled(id)) << id;
    EXPECT_FALSE(d.Controls().List("LSES").enabled);
    EXPECT_TRUE(d.Controls().List("LROU").focused);
    d.OnChildEvent("SOVR", 1); // disabled: nothing
    EXPECT_TRUE(d.Controls().IsChosen("SNEW"));
    d.TypeName("LROU", "");
    // The overlay is read after a frame here. It is 6 while the name is empty and 5 once there is
    // one.
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), 6);
    d.TypeName("LROU", "Hill line");
    d.RenderFrame();
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(d.IsClosed());
}

// In these results routeChoice is 2 for writing over and 3 for saving as new; sessionChoice is 0
// for not saved, 1 for over and 2 for new. Saving the route as new ends with sessionChoice 0, and
// going back to "SOVR" restores 1.
TEST(DlgSaveRoute, TheResultFieldsFollowEachChoice)
{
    struct Case
    {
        const char* name;
        bool sessionAsset;
        std::vector<std::string> clicks;
        // Null leaves the session box as the dialog filled it, so "Morning" from the session data
        // stays. An empty string clears it, which makes a new session incomplete.
        const char* sessionText;
        int32_t pickRoute; // row of "LROU" picked after the clicks, -1 none
        bool complete;
        int32_t routeChoice, sessionChoice;
        const char* newSessionName;
        // A picked row becomes the target only if it may be written over. Row 1 is another user's
        // and row 2 has status 16, so both give a null KUID, yet the save is still complete: it
        // makes a new route. Rows 0 and 3 keep their KUIDs.
        KUID target;
    };
    const Case cases[] = {
        {"over both", true, {}, nullptr, -1, true, 2, 1, "", KUID()},
        {"no session asset starts with a new session", false, {}, nullptr, -1, true, 2, 2, "Morning", KUID()},
        {"new session needs a name", false, {}, "", -1, false, 2, 2, "", KUID()},
        {"session not saved", true, {"S_NO"}, nullptr, -1, true, 2, 0, "", KUID()},
        {"session as new", true, {"S_NW"}, "Evening", -1, true, 2, 2, "Evening", KUID()},
        {"route as new over my route", true, {"SNEW"}, nullptr, 0, true, 3, 0, "", KUID(kUser, 10, 0)},
        {"route as new over theirs", true, {"SNEW"}, nullptr, 1, true, 3, 0, "", KUID()},
        {"route as new over a built-in", true, {"SNEW"}, nullptr, 2, true, 3, 0, "", KUID()},
        {"route as new over a local one", true, {"SNEW"}, nullptr, 3, true, 3, 0, "", KUID(-2, 5, 127)},
        {"back to over", true, {"SNEW", "SOVR"}, nullptr, -1, true, 2, 1, "", KUID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Services s;
        s.sessionAsset = c.sessionAsset;
        DlgSaveRoute d(s, nullptr);
        EXPECT_EQ(d.Controls().IsEnabled("S_OW"), c.sessionAsset);
        for (const std::string& id : c.clicks)
            d.OnChildEvent(id, 1);
        if (c.sessionText)
            d.TypeName("LSES", c.sessionText);
        if (c.pickRoute >= 0)
            d.PickRow("LROU", c.pickRoute);
        // Read before confirm, so it judges the choices as the clicks and typing left them.
        EXPECT_EQ(d.IsComplete(), c.complete);
        d.OnEnter(); // runs confirm even when incomplete
        EXPECT_EQ(d.routeChoice, c.routeChoice);
        EXPECT_EQ(d.sessionChoice, c.sessionChoice);
        EXPECT_EQ(d.newSessionName, c.newSessionName);
        EXPECT_EQ(d.targetRoute, c.target);
        // The sessions listed are those of the open route, whose KUID comes from the "kuid" entry
        // of its config; picking another row in "LROU" does not change that.
        EXPECT_EQ(s.sessionsAskedFor, KUID(kUser, 10, 0));
    }
}

TEST(DlgSaveRoute, RowsSayWhetherTheyMayBeWrittenAndSessionsAreSorted)
{
    Services s;
    DlgSaveRoute d(s, nullptr);
    const auto& routes = d.Controls().List("LROU").rows;
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_TRUE(routes[0].writable);
    EXPECT_FALSE(routes[1].writable);
    // The status map is empty here, so the 16 that blocks this row comes from the status bytes in
    // the list entry itself.
    EXPECT_FALSE(routes[2].writable);
    EXPECT_TRUE(routes[3].writable);
    const auto& sessions = d.Controls().List("LSES").rows;
    ASSERT_EQ(sessions.size(), 2u);
    // The fake lists "Zulu" before "Alpha", so the dialog must have sorted them.
    EXPECT_EQ(sessions[0].name, "Alpha");
    // The boxes start with the names of the open route and session, and neither name is among the
    // rows.
    EXPECT_EQ(d.Controls().List("LROU").text, "Valley line");
    EXPECT_EQ(d.Controls().List("LSES").text, "Morning");
}

TEST(DlgSaveRoute, CancelCallsOffThePendingQuitWithoutCallingBack)
{
    Services s;
    int32_t calls = 0;
    DlgSaveRoute d(s, [&](DlgSaveRoute&) { ++calls; });
    d.OnChildEvent("VW_R", 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(s.cancelledExits, 1);
    EXPECT_TRUE(d.IsClosed());
    // "Save as" shares the cancel button but not the pending quit: its cancel closes the window
    // and leaves the exit alone.
    Services t;
    DlgSaveAs a(t, nullptr);
    a.OnChildEvent("VW_R", 1);
    EXPECT_EQ(t.cancelledExits, 0);
    EXPECT_EQ(t.closes, 1);
}

// The dialog asks for the capture while it is constructed and stays hidden until the callback is
// answered, when it shows again and takes the focus once.
TEST(DlgSaveRoute, ARouteWithoutAThumbnailCapturesOneAndConfirmStoresIt)
{
    Services s;
    s.info.thumbnailPixels.clear();
    s.info.thumbnailWidth = s.info.thumbnailHeight = 0;
    DlgSaveRoute d(s, nullptr);
    EXPECT_TRUE(d.IsHidden());
    ASSERT_TRUE(s.pending);
    Zel::Bitmap capture;
    ASSERT_TRUE(capture.Create(Zel::Size{1920, 1080}, 0, Zel::Bitmap::ARGB32, nullptr, 0));
    // One colour over the whole capture means scaling or cropping cannot change the pixel checked
    // below. The size is what shows the conversion: 1920 by 1080 is 16:9, the stored 512 by 384 is
    // 4:3.
    for (int32_t y = 0; y < 1080; ++y)
        for (int32_t x = 0; x < 1920; ++x)
            bitmaptest::SetPixel32(capture, x, y, 0xFF336699u);
    s.pending(&capture);
    EXPECT_FALSE(d.IsHidden());
    EXPECT_EQ(s.focus, 1);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(s.info.thumbnailWidth, 512);
    EXPECT_EQ(s.info.thumbnailHeight, 384);
    EXPECT_EQ(s.info.thumbnailPixels.at(0), 0xFF336699u);

    // With a thumbnail already there no capture is requested, and confirm leaves the 1 by 1 image
    // as it was.
    Services keep;
    DlgSaveRoute withOne(keep, nullptr);
    EXPECT_FALSE(keep.pending);
    withOne.OnChildEvent("VW_L", 1);
    EXPECT_EQ(keep.info.thumbnailWidth, 1);
}

// Here sessionChoice is 2 for writing over and 3 for saving as new, unlike DlgSaveRoute, where the
// same choices are 1 and 2.
TEST(DlgSaveSession, AnotherUsersSessionCanOnlyBeSavedAsNew)
{
    struct Case
    {
        const char* name;
        KUID session;
        uint8_t status;
        bool sessionAsset;
        bool over;
    };
    const Case cases[] = {{"mine", KUID(kUser, 20, 0), 0, true, true},
                          {"theirs", KUID(123, 20, 0), 0, true, false},
                          {"protected", KUID(kUser, 20, 0), 16, true, false},
                          {"none", KUID(), 0, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Services s;
        s.session = c.session;
        s.sessionAsset = c.sessionAsset;
        s.status[std::to_string(c.session.userId) + ":20"] = c.status;
        DlgSaveSession d(s, nullptr);
        EXPECT_EQ(d.Controls().IsChosen("SOVR"), c.over);
        EXPECT_EQ(d.Controls().IsChosen("SNEW"), !c.over);
        EXPECT_EQ(d.GetCaption(), c.over ? "" : "L$plnr_savesession_desc2");
        // Where writing over is not allowed this click must change nothing; where it is, "SOVR"
        // was chosen already. Either way the choice stays as it started.
        d.OnChildEvent("SOVR", 1);
        EXPECT_EQ(d.Controls().IsChosen("SOVR"), c.over);
        // The name is typed in each case but taken only for a new session; when writing over,
        // newSessionName stays empty.
        d.TypeName("LSES", "Evening");
        d.OnEnter();
        EXPECT_EQ(d.sessionChoice, c.over ? 2 : 3);
        EXPECT_EQ(d.newSessionName, c.over ? "" : "Evening");
    }
}

// The result field what is 2 for the route and 3 for the session. A modified route rules out
// saving only the session, so the click on "SESS" leaves "ROUT" chosen.
TEST(DlgSaveAs, PickingAnotherUsersRouteGivesNoTarget)
{
    Services s;
    s.routeModified = true;
    DlgSaveAs d(s, nullptr);
    EXPECT_EQ(d.GetLeftOverlay(), 5);
    EXPECT_EQ(d.GetCaption(), "L$plnr_saveas_desc2");
    EXPECT_FALSE(d.Controls().IsEnabled("SESS"));
    d.OnChildEvent("SESS", 1);
    EXPECT_TRUE(d.Controls().IsChosen("ROUT"));
    d.PickRow("LROU", 1);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(d.what, 2);
    // The picked row still supplies the name; only its KUID is withheld, so the save cannot write
    // over another user's route.
    EXPECT_EQ(d.routeName, "Theirs");
    EXPECT_TRUE(d.targetRoute.IsNull());

    Services t;
    DlgSaveAs mine(t, nullptr);
    mine.PickRow("LROU", 0);
    mine.OnChildEvent("VW_L", 1);
    EXPECT_EQ(mine.targetRoute, KUID(kUser, 10, 0));

    // With the route unmodified "SESS" can be chosen. The route list then stops taking the focus
    // and the session list has it, and an empty session name blocks accept just as an empty route
    // name does.
    Services u;
    DlgSaveAs session(u, nullptr);
    session.OnChildEvent("SESS", 1);
    EXPECT_FALSE(session.Controls().List("LROU").focusable);
    EXPECT_TRUE(session.Controls().List("LSES").focused);
    session.TypeName("LSES", "");
    session.RenderFrame();
    EXPECT_EQ(session.GetLeftOverlay(), 6);
    session.TypeName("LSES", "Night");
    session.OnChildEvent("VW_L", 1);
    EXPECT_EQ(session.what, 3);
    EXPECT_EQ(session.sessionName, "Night");
}

// Save mode 1 writes over, 2 makes a new version and 0 a new asset. The dialog starts with the
// first of these that is offered: an own asset with status 16 cannot be written over but can get a
// new version, so it starts at 2, while another user's starts at 0.
TEST(DlgSaveAsset, OwnershipAndStatusDecideTheModesOffered)
{
    struct Case
    {
        KUID kuid;
        uint8_t status;
        bool overwrite, version;
        int32_t mode;
    };
    const Case cases[] = {
        {KUID(kUser, 30, 0), 0, true, true, 1},   {KUID(kUser, 30, 0), 16, false, true, 2},
        {KUID(123, 30, 0), 0, false, false, 0},   {KUID(), 0, false, false, 0},
        {KUID(-2, 30, 127), 0, true, true, 1},
    };
    for (const Case& c : cases)
    {
        Services s;
        s.status[std::to_string(c.kuid.userId) + ":30"] = c.status;
        int32_t calls = 0;
        DlgSaveAsset d(s, [&](DlgSaveAsset&) { ++calls; }, c.kuid);
        EXPECT_EQ(d.GetTitle(), "L$asset_save_dlg_title");
        EXPECT_EQ(d.Controls().IsEnabled("OVRW"), c.overwrite);
        EXPECT_EQ(d.Controls().IsEnabled("NEWV"), c.version);
        EXPECT_EQ(d.GetSaveMode(), c.mode);
        EXPECT_EQ(d.GetLeftOverlay(), 6);
        // SetName updates the overlay at once; no frame is rendered in between, unlike the typed
        // names in the route dialog's test.
        d.SetName("Shunter");
        EXPECT_EQ(d.GetLeftOverlay(), 5);
        d.OnChildEvent("NEWA", 1);
        EXPECT_EQ(d.GetSaveMode(), 0);
        d.OnChildEvent("VW_L", 1);
        EXPECT_EQ(calls, 1);
        // Confirm calls back but leaves this dialog open, whereas DlgSaveRoute is closed after it.
        EXPECT_FALSE(d.IsClosed());
        d.SetName("");
        EXPECT_EQ(d.GetLeftOverlay(), 6);
    }
}

} // namespace savedialogtests

namespace savedialogtests
{

// The fake is declared outside the block, so the parked callback outlives the dialog. Calling it
// then must not touch the destroyed dialog, and the focus count stays 0 where the answered capture
// above ended with 1.
TEST(DlgSaveRoute, ACaptureAfterTheDialogWentIsDropped)
{
    Services s;
    s.info.thumbnailPixels.clear();
    s.info.thumbnailWidth = s.info.thumbnailHeight = 0;
    {
        DlgSaveRoute d(s, nullptr);
        d.OnChildEvent("VW_R", 1);
    }
    ASSERT_TRUE(s.pending);
    s.pending(nullptr);
    EXPECT_EQ(s.focus, 0);
}

} // namespace savedialogtests
