/*
 * Covers two dialogs without their windows: the download step before joining a multiplayer game,
 * and the prompt that either asks about a revert or only gives a notice. The join dialog polls a
 * JoinDownloads object through CheckProgress and derives its caption, labels and enabled buttons
 * from the answers. The prompt takes its KUIDs and a lookup, and fills its detail rows from them
 * when the details are opened. Both hand themselves to a callback when they close, so the tests
 * read the outcome there or from the dialog afterwards.
 */
#include "sessionprompts/SessionPrompts.h"

#include <gtest/gtest.h>

#include <map>

namespace sessionprompttests {

struct Host : DialogHost
{
    int32_t closes = 0;
    std::string Localise(const std::string& key) const override
    {
        return key == "$dlg_session_restriction_unknown" ? "unknown asset" : key;
    }
    float MeasureWidestLine(const std::string& text) const override { return float(text.size()); }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t) const override { return {}; }
    void CloseWindow() override { ++closes; }
};

// A download list whose state the tests set by hand. DownloadAll and CloseList also switch the
// active flag, because the dialog's next step depends on whether downloads are still running.
struct Downloads : JoinDownloads
{
    bool finished = false, failed = false, active = false;
    int32_t downloadAll = 0, closed = 0;
    bool AllFinished() override { return finished; }
    bool AnyFailed() override { return failed; }
    bool AnyQueuedOrActive() override { return active; }
    void DownloadAll() override
    {
        ++downloadAll;
        active = true;
    }
    void CloseList() override
    {
        ++closed;
        active = false;
    }
};

TEST(DlgMultiplayerJoin, NothingToDownloadOffersToContinueAtTheFirstCheck)
{
    Host host;
    Downloads downloads;
    downloads.finished = true; // an empty list
    int32_t reports = 0;
    DlgMultiplayerJoin dialog(host, downloads, [&](DlgMultiplayerJoin& d) {
        // The completed state has to be set before the report, since the receiver reads it from
        // the dialog it is given.
        ++reports;
        EXPECT_TRUE(d.IsCompleted());
    });
    // The first check runs at time zero; the limit on the rate of checks does not hold it back.
    dialog.CheckProgress(0.0);
    EXPECT_TRUE(dialog.IsCompleted());
    EXPECT_EQ("$dlg_multiplayer_download_complete", dialog.GetCaption());
    EXPECT_EQ("$dlg_multiplayer_download_continue", dialog.GetDownloadLabel());
    EXPECT_FALSE(dialog.IsCancelEnabled());
    dialog.OnChildEvent("CNCL", 1); // disabled
    EXPECT_FALSE(dialog.IsClosed());
    // The download button has turned into the continue button, so this press closes the dialog and
    // starts no download.
    dialog.OnChildEvent("DWNL", 1);
    EXPECT_TRUE(dialog.IsClosed());
    EXPECT_EQ(1, reports);
}

TEST(DlgMultiplayerJoin, ACloseWhileDownloadingCancelsFirstAndReportsOnTheNext)
{
    Host host;
    Downloads downloads;
    std::vector<bool> reports;
    DlgMultiplayerJoin dialog(host, downloads, [&](DlgMultiplayerJoin& d) { reports.push_back(d.IsCompleted()); });
    dialog.OnChildEvent("DWNL", 1);
    EXPECT_EQ(1, downloads.downloadAll);
    EXPECT_EQ("$dlg_multiplayer_download_downloading", dialog.GetCaption());
    EXPECT_FALSE(dialog.IsDownloadEnabled());
    EXPECT_EQ("$dlg_multiplayer_download_cancel", dialog.GetCancelLabel());
    // The list is still active here: one failure is enough to offer a retry while other downloads
    // run.
    downloads.failed = true;
    dialog.CheckProgress(0.0);
    EXPECT_EQ("$dlg_multiplayer_download_retry", dialog.GetDownloadLabel());
    EXPECT_TRUE(dialog.IsDownloadEnabled());

    dialog.Close(); // the frame's close while downloads run
    // The first close only calls CloseList, which clears the active flag. The second close then
    // finds nothing running and really closes.
    EXPECT_EQ(1, downloads.closed);
    EXPECT_EQ("$dlg_multiplayer_download_cancelling", dialog.GetCaption());
    EXPECT_FALSE(dialog.IsClosed());
    EXPECT_TRUE(reports.empty());
    dialog.Close();
    EXPECT_TRUE(dialog.IsClosed());
    // Exactly one report, with completed false: the close that only cancelled the downloads sent
    // none.
    EXPECT_EQ((std::vector<bool>{false}), reports);
}

TEST(DlgMultiplayerJoin, ProgressIsCheckedAtMostTenTimesASecond)
{
    Host host;
    Downloads downloads;
    DlgMultiplayerJoin dialog(host, downloads, nullptr);
    for (int frame = 0; frame < 60; ++frame)
        dialog.CheckProgress(frame / 60.0); // one second of frames
    // Frames 0 to 59 are a sixtieth of a second apart, so ten checks mean one for every six
    // frames.
    EXPECT_EQ(10, dialog.GetChecks());
}

TEST(DlgPromptRevert, OnlyConfirmReportsNotCancelled)
{
    Host host;
    const struct
    {
        uint32_t mode;
        const char* press;
        // The DTLS row shows that cancelled is already true while the prompt is open: it is the
        // starting state, and only a confirm clears it. A close by any other way therefore needs
        // no code of its own to count as a cancel.
        bool closed, cancelled;
    } cases[] = {
        {1, "CONF", true, false}, {1, "CNCL", true, true}, {1, "DTLS", false, true},
        {0, "CNCL", true, true},  {0, "CONF", false, true}, // hidden in a notice
    };
    for (const auto& c : cases) {
        int32_t reports = 0;
        DlgPromptRevert prompt(host, [&](DlgPromptRevert&) { ++reports; }, {}, c.mode, nullptr);
        prompt.OnChildEvent(c.press, 1);
        EXPECT_EQ(c.closed, prompt.IsClosed()) << c.mode << c.press;
        EXPECT_EQ(c.cancelled, prompt.IsCancelled()) << c.mode << c.press;
        // One report for a press that closes the prompt, none for a press that leaves it open.
        EXPECT_EQ(c.closed ? 1 : 0, reports);
    }
    DlgPromptRevert other(host, nullptr, {}, 1, nullptr);
    // Closing without a button, and with no callback set, also counts as cancelled.
    other.Close();
    EXPECT_TRUE(other.IsCancelled());
}

TEST(DlgPromptRevert, TheNoticeIsShorterAndListsUnknownAssetsOnce)
{
    Host host;
    const KUID known(7, 1, 0), modified(7, 2, 0), missing(7, 3, 0);
    // The two entries differ in their second and third fields, and each ends up in the rows of
    // just one mode: Engine in the notice, Wagon in the revert question. The third KUID has no
    // entry, so the lookup answers nullopt for it.
    std::map<KUID, RestrictedAsset> assets = {{known, {"Engine", true, 0x80}}, {modified, {"Wagon", false, 0x84}}};
    const auto lookup = [&](const KUID& kuid) -> std::optional<RestrictedAsset> {
        const auto found = assets.find(kuid);
        if (found == assets.end())
            return std::nullopt;
        return found->second;
    };
    DlgPromptRevert notice(host, nullptr, {known, modified, missing}, 0, lookup);
    // Given 300.5, the notice answers 250, while the revert question further down keeps the 300.5.
    EXPECT_FLOAT_EQ(250.0f, notice.WindowHeight(300.5f));
    EXPECT_FALSE(notice.IsConfirmVisible());
    EXPECT_EQ("$dlg_msgbox_okay", notice.GetCancelLabel());
    notice.OnChildEvent("DTLS", 1);
    // A row is the KUID, a comma and the name. The asset that the lookup does not know is still
    // listed, with the localised text in place of its name.
    EXPECT_EQ((std::vector<std::string>{"<kuid:7:1>, Engine", "<kuid:7:3>, unknown asset"}), notice.GetRows());
    EXPECT_TRUE(notice.IsListVisible());
    EXPECT_FALSE(notice.IsCancelVisible());
    EXPECT_EQ("$dlg_session_restriction_back", notice.GetDetailsLabel());
    notice.OnChildEvent("DTLS", 1);
    EXPECT_FALSE(notice.IsListVisible());
    // Going back from the list must not bring up the confirm button, which a notice does not have.
    EXPECT_FALSE(notice.IsConfirmVisible());
    notice.OnChildEvent("DTLS", 1);
    // This is the second opening of the list; filling it again would give four rows.
    EXPECT_EQ(2u, notice.GetRows().size()); // not filled twice

    DlgPromptRevert revert(host, nullptr, {known, modified, missing}, 1, lookup);
    EXPECT_FLOAT_EQ(300.5f, revert.WindowHeight(300.5f));
    revert.ShowDetails(true);
    // The unknown asset is left out in this mode; only the notice lists it.
    EXPECT_EQ((std::vector<std::string>{"<kuid:7:2>, Wagon"}), revert.GetRows());
    EXPECT_EQ("$dlg_session_restriction_modified", revert.GetCaption());
    revert.ShowDetails(false);
    EXPECT_TRUE(revert.IsConfirmVisible());
    EXPECT_EQ("$menu_prompt_sessionrevert", revert.GetCaption());
}

} // namespace sessionprompttests
