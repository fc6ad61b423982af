/*
 * Tests the dialog that creates a route or edits an existing one: how it cuts and stores a
 * thumbnail, and when its entries reach the route's and the session's data. Services holds that
 * data and keeps the capture callback, so a test can finish a capture late, with a failure or
 * after the dialog has gone. An edit can be cancelled and is held back while the route is locked,
 * whereas a new route is confirmed even by cancel. The last chosen region lives on between
 * dialogs.
 */
#include "route/DlgNewMap.h"

#include "BitmapTestSupport.h"
#include "graph/LayerTable.h"
#include "module/WorldEditor.h"
#include "persistence/RouteInfo.h"
#include "persistence/SessionData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace newmaptests
{

struct Services : NewMapServices
{
    // Held by pointer so that a test can reset it and show the dialog a route without info.
    std::unique_ptr<RouteInfo> info = std::make_unique<RouteInfo>();
    std::unique_ptr<SessionData> session = std::make_unique<SessionData>();
    std::vector<KUID> regionsSet;
    std::vector<Region> regions = {{"Alpine", KUID(10, 1, 0)}, {"Coast", KUID(10, 2, 0)}};
    CaptureCallback pending;
    int32_t saveThumbnails = 0, modified = 0, closes = 0;
    std::vector<bool> hidden;

    // After a reset, a call without create gets null; with create it gets a fresh object.
    RouteInfo* GetRouteInfo(bool create) override
    {
        if (!info && create)
            info = std::make_unique<RouteInfo>();
        return info.get();
    }
    SessionData* GetSessionData(bool) override { return session.get(); }
    // The call is recorded as well as the value, so a test can show that no region was written. It
    // writes through info, which must be set.
    void SetRegion(const KUID& region) override
    {
        regionsSet.push_back(region);
        info->region = region;
    }
    std::vector<Region> ListRegions() override { return regions; }
    std::string GetAssetDescription(const KUID& k) override { return k.IsNull() ? "" : "about " + std::to_string(k.contentId); }
    void CaptureThumbnail(CaptureCallback callback) override { pending = std::move(callback); }
    void SetSaveThumbnail(const RouteInfo&) override { ++saveThumbnails; }
    void MarkRouteModified() override { ++modified; }
    std::string Localise(const std::string& key) const override { return "L" + key; }
    void SetHidden(bool h) override { hidden.push_back(h); }
    void CloseWindow() override { ++closes; }
};

// layers is declared before editor, so it is destroyed after the editor that was given its
// address. The unlock callback captures this, so an Editor must stay where it was built.
struct Editor
{
    LayerTable layers;
    WorldEditor editor{nullptr, nullptr};
    int32_t unlockRequests = 0;
    Editor()
    {
        uint8_t id = 0;
        layers.AddLayer("route", 1, id);
        editor.SetLayerTable(&layers);
        editor.SetUnlockRequest([this] { ++unlockRequests; });
    }
};

// A region remembered by one dialog is preselected in the next new route. Clearing before and
// after keeps each test free of earlier choices and leaves none behind.
struct DlgNewMapTest : ::testing::Test
{
    void SetUp() override { DlgNewMap::ForgetRemembered(); }
    void TearDown() override { DlgNewMap::ForgetRemembered(); }
};

// A capture whose columns (or rows) outside the 4:3 middle are red.
std::unique_ptr<Zel::Bitmap> Capture(int32_t w, int32_t h, const RouteThumbnail::Crop& middle)
{
    auto b = std::make_unique<Zel::Bitmap>();
    EXPECT_TRUE(b->Create(Zel::Size{w, h}, 0, Zel::Bitmap::ARGB32, nullptr, 0));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            // The right and bottom edges are exclusive: at 1920 x 1080 the columns 240 to 1679 are
            // green and the others red.
            const bool inside = x >= middle.x && x < middle.x + middle.width && y >= middle.y &&
                                y < middle.y + middle.height;
            bitmaptest::SetPixel32(*b, x, y, inside ? 0xFF00FF00u : 0xFFFF0000u);
        }
    return b;
}

// A wide capture loses columns: 1080 * 4 / 3 = 1440 remain, starting at (1920 - 1440) / 2 = 240. A
// square or tall one loses rows: 1000 * 3 / 4 = 750 remain, starting at 125. For 3 x 100 the
// height 2.25 becomes 2, while the start 48 matches (100 - 2.25) / 2 = 48.875 cut down, not (100 -
// 2) / 2 = 49.
TEST(RouteThumbnail, CapturesAreCutToTheirMiddleFourThreePart)
{
    struct Case
    {
        int32_t w, h;
        RouteThumbnail::Crop crop;
    };
    const Case cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}}, {1000, 1000, {0, 125, 1000, 750}}, {640, 480, {0, 0, 640, 480}},
        {800, 480, {80, 0, 640, 480}},      {3, 100, {0, 48, 3, 2}},
    };
    for (const Case& c : cases)
    {
        const RouteThumbnail::Crop r = RouteThumbnail::FourThreeCrop(c.w, c.h);
        EXPECT_EQ(r.x, c.crop.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.crop.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.width, c.crop.width) << c.w << "x" << c.h;
        EXPECT_EQ(r.height, c.crop.height) << c.w << "x" << c.h;
    }
    // A size that is already a power of two stays as it is; 384 goes up to 512.
    EXPECT_EQ(RouteThumbnail::NextPowerOfTwo(384), 512);
    EXPECT_EQ(RouteThumbnail::NextPowerOfTwo(512), 512);
    EXPECT_EQ(RouteThumbnail::NextPowerOfTwo(1), 1);
}

// The 4:3 cut is scaled to 512 x 384 and padded to a square, so the picture fills 512 / 512 = 1 of
// the width and 384 / 512 = 0.75 of the height. The pixels stored in the route leave the padding
// out.
TEST_F(DlgNewMapTest, AFullHDCaptureBecomesA512By384PictureInA512SquareBitmap)
{
    for (int i = 0; i < 2; ++i)
    {
        Editor e;
        Services s;
        DlgNewMap d(e.editor, s, nullptr, false);
        d.OnChildEvent("SETT", 1);
        EXPECT_TRUE(d.IsHidden());
        ASSERT_TRUE(s.pending);
        // The first pass has its red border at the left and right, the second at the top and
        // bottom.
        const int32_t w = i == 0 ? 1920 : 1000, h = i == 0 ? 1080 : 1000;
        auto capture = Capture(w, h, RouteThumbnail::FourThreeCrop(w, h));
        s.pending(capture.get());
        EXPECT_FALSE(d.IsHidden());
        const RouteThumbnail::Padded& t = d.GetThumbnail();
        ASSERT_TRUE(t.IsSet());
        EXPECT_EQ(t.imageWidth, 512);
        EXPECT_EQ(t.imageHeight, 384);
        EXPECT_EQ(t.bitmap->Width(), 512);
        EXPECT_EQ(t.bitmap->Height(), 512);
        EXPECT_FLOAT_EQ(t.scaleX, 1.0f);
        EXPECT_FLOAT_EQ(t.scaleY, 0.75f);
        // Nothing of the cut-away border shows.
        for (int32_t y : {0, 191, 383})
            for (int32_t x : {0, 255, 511})
                EXPECT_EQ(bitmaptest::Pixel32(*t.bitmap, x, y), 0xFF00FF00u) << x << "," << y;
        // Row 400 lies below the picture's last row, 383, in the empty padding.
        EXPECT_EQ(bitmaptest::Pixel32(*t.bitmap, 0, 400), 0u);

        d.OnChildEvent("VW_L", 1);
        EXPECT_EQ(s.info->thumbnailWidth, 512);
        EXPECT_EQ(s.info->thumbnailHeight, 384);
        ASSERT_EQ(s.info->thumbnailPixels.size(), 512u * 384u);
        EXPECT_EQ(s.info->thumbnailPixels[0], 0xFF00FF00u);
        EXPECT_TRUE(s.info->thumbnailChanged);
        EXPECT_EQ(s.saveThumbnails, 1);
    }
}

TEST_F(DlgNewMapTest, AFailedCaptureOnlyShowsTheDialogAgain)
{
    Editor e;
    Services s;
    DlgNewMap d(e.editor, s, nullptr, false);
    d.OnChildEvent("SETT", 1);
    // Null reports a failed capture. The dialog must still be shown again, or the user would be
    // left with a hidden window.
    s.pending(nullptr);
    EXPECT_FALSE(d.IsHidden());
    EXPECT_FALSE(d.IsThumbnailChanged());
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(s.saveThumbnails, 0);
    EXPECT_TRUE(s.info->thumbnailPixels.empty());
}

TEST_F(DlgNewMapTest, EditModeCancelRestoresNameRegionScaleUnitsAndTheSessionName)
{
    Editor e;
    Services s;
    s.info->name = CXString("Valley line");
    s.info->region = KUID(10, 1, 0);
    s.info->workingScale = 7;
    s.info->workingUnits = 0;
    s.session->name = CXString("Morning");
    // Cancel goes back to the values found on opening, so the route and session are filled in
    // before this.
    DlgNewMap d(e.editor, s, nullptr, false);
    EXPECT_EQ(d.GetTitle(), "L$edmp_title");
    EXPECT_EQ(d.GetSelectedRegion(), KUID(10, 1, 0));
    d.SetNameText("Hill line");
    d.SetSessionNameText("Evening");
    // A frame already writes the edited names into the route and session, so cancel has to put the
    // old ones back and not just drop the edits.
    d.RenderFrame();
    EXPECT_STREQ(s.info->name.Text(), "Hill line");
    EXPECT_STREQ(s.session->name.Text(), "Evening");
    // Changed in the route directly, past the dialog, and still undone by cancel.
    s.SetRegion(KUID(10, 2, 0));
    d.SetScaleIndex(9);
    d.OnChildEvent("EMPI", 1);
    EXPECT_TRUE(d.IsImperialOn());
    d.OnChildEvent("VW_R", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_STREQ(s.info->name.Text(), "Valley line");
    EXPECT_EQ(s.info->region, KUID(10, 1, 0));
    EXPECT_EQ(s.info->workingScale, 7);
    EXPECT_EQ(s.info->workingUnits, 0);
    EXPECT_STREQ(s.session->name.Text(), "Morning");
    EXPECT_EQ(s.modified, 0);
    // Escape cancels too.
    DlgNewMap again(e.editor, s, nullptr, false);
    again.OnKey(27);
    EXPECT_TRUE(again.IsClosed());
}

TEST_F(DlgNewMapTest, EmptyNamesTakeTheLocalisedDefaults)
{
    Editor e;
    Services s;
    DlgNewMap d(e.editor, s, nullptr, true);
    EXPECT_EQ(d.GetTitle(), "L$nwmp_title");
    d.RenderFrame();
    EXPECT_STREQ(s.info->name.Text(), "L$nwmp_name_default");
    EXPECT_STREQ(s.session->name.Text(), "L$nwmp_profile_default");
}

// The confirm is tried twice on one dialog. While the route is locked it sends one unlock request
// and keeps the dialog open with its edits; after the unlock the same edits are written.
TEST_F(DlgNewMapTest, EditConfirmOnALockedRouteAsksToUnlockAndWritesNothing)
{
    Editor e;
    Services s;
    s.info->description = CXString("old");
    e.editor.SetRouteLocked(true);
    DlgNewMap d(e.editor, s, nullptr, false);
    d.SetDescriptionText("new");
    d.SelectRegion(1);
    d.OnChildEvent("VW_L", 1);
    EXPECT_EQ(e.unlockRequests, 1);
    EXPECT_FALSE(d.IsClosed());
    EXPECT_STREQ(s.info->description.Text(), "old");
    EXPECT_TRUE(s.regionsSet.empty());
    EXPECT_EQ(s.modified, 0);
    e.editor.SetRouteLocked(false);
    d.OnChildEvent("VW_L", 1);
    EXPECT_TRUE(d.IsClosed());
    EXPECT_STREQ(s.info->description.Text(), "new");
    EXPECT_EQ(s.info->region, KUID(10, 2, 0));
    EXPECT_EQ(s.modified, 1);
}

// Close alone confirms a new route, without VW_L. The counter spans both dialogs, so the second
// brings it from 1 to 2.
TEST_F(DlgNewMapTest, ANewRouteAlwaysConfirmsAndTheNextStartsWithItsRegion)
{
    Editor e;
    int32_t callbacks = 0;
    {
        Services s;
        DlgNewMap d(e.editor, s, [&](DlgNewMap&) { ++callbacks; }, true);
        EXPECT_EQ(d.GetSelectedRegion(), KUID());
        d.SelectRegion(1);
        d.OnChildEvent("RSPC", 108);
        EXPECT_EQ(d.GetRegionDescription(), "about 2");
        d.Close();
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(s.info->region, KUID(10, 2, 0));
        // Closing again has no effect: neither the callback nor CloseWindow runs a second time.
        d.Close();
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(s.closes, 1);
    }
    // This route's info has no region set, so the preselected one can only be the remembered
    // choice.
    Services second;
    DlgNewMap d(e.editor, second, [&](DlgNewMap&) { ++callbacks; }, true);
    EXPECT_EQ(d.GetSelectedRegion(), KUID(10, 2, 0));
    EXPECT_EQ(d.GetRegionDescription(), "about 2");
    // Cancel of a new route confirms as well.
    d.OnChildEvent("VW_R", 1);
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(second.info->region, KUID(10, 2, 0));
}

TEST_F(DlgNewMapTest, WithoutRouteInfoTheEventsDoNothing)
{
    Editor e;
    Services s;
    DlgNewMap d(e.editor, s, nullptr, false);
    // Reset after the dialog is built, so that the events themselves meet the null: cancel does
    // not close, and no capture is started.
    s.info.reset();
    d.OnChildEvent("VW_R", 1);
    d.OnChildEvent("SETT", 1);
    EXPECT_FALSE(d.IsClosed());
    EXPECT_FALSE(s.pending);
}

} // namespace newmaptests

namespace newmaptests
{

// The services outlive the dialog and still hold its callback, as with a slow capture. The
// callback has to find out that the dialog is gone before it touches it.
TEST_F(DlgNewMapTest, ACaptureThatComesBackAfterTheDialogWentIsDropped)
{
    Editor e;
    Services s;
    {
        DlgNewMap d(e.editor, s, nullptr, false);
        d.OnChildEvent("SETT", 1);
        d.OnChildEvent("VW_R", 1);
    }
    ASSERT_TRUE(s.pending);
    auto capture = Capture(640, 480, RouteThumbnail::FourThreeCrop(640, 480));
    s.pending(capture.get()); // the dialog is gone: nothing happens
    EXPECT_TRUE(s.info->thumbnailPixels.empty());
}

} // namespace newmaptests
