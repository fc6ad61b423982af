/*
 * Checks the text and button rules of the asset details page as plain functions: a description's
 * list markup turned into dash lines, placeholders filled in, and button labels derived from the
 * list state. No dialog or download is involved, so the inputs and expected results sit side by
 * side in tables.
 */
#include "assetdetails/AssetDetailsRules.h"

#include <gtest/gtest.h>

namespace assetdetailsrulestests {

TEST(AssetDetailsRules, AListOfThreeItemsBecomesThreeDashLines)
{
    // The marker switches the conversion on and is itself removed. Text without it keeps its
    // "<li>" unchanged, as the third case shows.
    const std::string marker = AssetDetails::kListMarker;
    ASSERT_EQ(46u, marker.size());
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"A tank engine." + marker + "Features:<li>sound<li>smoke<li>lights</ul> Enjoy.",
         "A tank engine.Features:\r\n -sound\r\n -smoke\r\n -lights Enjoy."},
        {marker + "<li>one</ul>x</ul>", "\r\n -onex</ul>"}, // only the first close after the last item
        {"No list <li>here", "No list <li>here"},
        {"", ""},
        {marker, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, AssetDetails::PlainDescription(c.in)) << c.in;
    const std::string three = AssetDetails::PlainDescription(cases[0].in);
    size_t lines = 0;
    // The search goes on one character past the last hit, so the same dash line is not counted
    // twice.
    for (size_t at = three.find("\r\n -"); at != std::string::npos; at = three.find("\r\n -", at + 1))
        ++lines;
    EXPECT_EQ(3u, lines);
}

TEST(AssetDetailsRules, StoreItemsShowThePaywareTextAndTheMaker)
{
    const std::string text = AssetDetails::Fill(
        AssetDetails::Fill("$(NAME) is sold at $(URI).", "$(NAME)", "Express"), "$(URI)", "https://store.example/x");
    EXPECT_EQ("Express is sold at https://store.example/x.", text);
    EXPECT_EQ("By Belko", AssetDetails::Fill("By $(AUTH)", "$(AUTH)", AssetDetails::kMakerName));
    // Inserted text is not searched again; otherwise a value that contains its own placeholder
    // would be replaced without end.
    EXPECT_EQ("$(NAME)$(NAME)", AssetDetails::Fill("$(NAME)", "$(NAME)", "$(NAME)$(NAME)")); // no loop
}

TEST(AssetDetailsRules, ButtonsFollowTheListState)
{
    using AssetDetails::EntryState;
    struct Case
    {
        AssetDetails::ListState state;
        bool downloadEnabled;
        const char* download;
        bool allEnabled;
        const char* all;
        const char* close;
    };
    // The entry state picks the download label: stop while queued or active, retry after a
    // failure, and disabled for none or installed. The third field disables the button for all,
    // the fourth turns close into minimise, and a true first field gives "stopall" and disables
    // the single download even for kOther.
    const Case cases[] = {
        {{false, EntryState::kNone, false, false}, false, "$asset_details_download", true, "$asset_details_downloadall",
         "$generic_close"},
        {{false, EntryState::kInstalled, true, false}, false, "$asset_details_download", false,
         "$asset_details_downloadall", "$generic_close"},
        {{false, EntryState::kQueuedOrActive, true, true}, true, "$asset_details_stop", false,
         "$asset_details_downloadall", "$asset_details_minimise"},
        {{false, EntryState::kFailed, false, false}, true, "$asset_details_retry", true, "$asset_details_downloadall",
         "$generic_close"},
        {{false, EntryState::kOther, false, false}, true, "$asset_details_download", true,
         "$asset_details_downloadall", "$generic_close"},
        {{true, EntryState::kOther, false, true}, false, "$asset_details_download", true, "$asset_details_stopall",
         "$asset_details_minimise"},
    };
    for (const Case& c : cases) {
        const AssetDetails::Buttons b = AssetDetails::Labels(c.state);
        EXPECT_EQ(c.downloadEnabled, b.download.enabled) << c.download;
        EXPECT_EQ(c.download, b.download.label);
        EXPECT_EQ(c.allEnabled, b.all.enabled) << c.all;
        EXPECT_EQ(c.all, b.all.label);
        EXPECT_EQ(c.close, b.close.label);
    }
}

} // namespace assetdetailsrulestests
