/*
 * Drives the screenshot review window by element id, as a user would, and checks its controls, its
 * drawing and what reaches a fake set of services. The window, the fake and a hand-moved clock
 * meet in one fixture, so a test changes the fake's fields or the time, lets a frame or a draw
 * run, then reads the outcome. A window is closed by sending "VW_R", after which an update of the
 * window system clears it away. Upload results are fed straight into the window's review object,
 * and one plain test maps result codes to text keys.
 */
#include "screenshots/DlgScreenshotReviewWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IButton.h"
#include "controls/IEditBox.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "screenshot/IScreenshotList.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "fonts/TTFontTexture.h"
#include "image/ZelBitmap.h"
#include "io/ZelIOSlaveMemoryDynamic.h"
#include "screenshots/ScreenshotReviewFolder.h"
#include "TestSupport.h"
#include "listdraw/ListDrawing.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

namespace screenshotreviewwindowtests {

// Tells a missing entry from an empty text: "(none)" means the section is unassigned or has no
// soup under the file's name, while an entry without the text gives "".
std::string TextOf(const TagContainer& section, const char* file, const char* name)
{
    if (!section.IsAssigned() || section.GetTagKind(Zel::PString(file)) != BCSKindSoup)
        return "(none)";
    const Zel::PString text = section.GetSoup(Zel::PString(file)).GetString(TagContainer::MakeTagName(name));
    return text.Text() ? std::string(text.Text()) : std::string();
}

// Stands in for the folder, the settings, the login and the uploader, all in memory. Tests change
// the fields while a window is open, so the window must see this very object and not a copy.
struct Services : ScreenshotReviewServices
{
    std::vector<std::string> files;
    std::set<std::string> broken;
    // Files whose Delete returns false and which stay in the list, for the path where a delete
    // fails.
    std::set<std::string> undeletable;
    TagContainer section = TagContainer::MakeNew();
    Login login = Login::kLoggedIn;
    // A file without an entry reads as -1, meaning no upload, while 0 already means a queued one.
    // Clearing the map is how a test ends the uploads.
    std::map<std::string, float> progress;
    std::vector<std::string> queued;
    // Counts the calls of GetLogin, which is how the polling test sees whether the window asked
    // again.
    int32_t logins = 0;

    // Empty unless a test sets it. MakeTile checks it first, since calling an empty std::function
    // throws, and then reports that there is no tile picture.
    std::function<bool(const std::string&, ScreenshotTile&)> tiles;
    bool MakeTile(const std::string& file, ScreenshotTile& tile) override { return tiles && tiles(file, tile); }

    std::vector<std::string> ListScreenshots() override { return files; }
    bool Decodes(const std::string& file) override { return !broken.count(file); }
    bool Exists(const std::string& file) override { return std::find(files.begin(), files.end(), file) != files.end(); }
    bool Delete(const std::string& file) override
    {
        if (undeletable.count(file))
            return false;
        files.erase(std::find(files.begin(), files.end(), file));
        return true;
    }
    TagContainer GetSection() override
    {
        // The caller gets a new container filled from the section, and SetSection is the way back
        // in. The merge on closing can therefore be checked by looking at the section afterwards.
        TagContainer copy = TagContainer::MakeNew();
        copy.CopyFrom(section);
        return copy;
    }
    void SetSection(TagContainer written) override { section = written; }
    Login GetLogin() override
    {
        ++logins;
        return login;
    }
    void QueueUpload(const std::string& file, const std::string& title, const std::string& tags) override
    {
        // One string per upload, so a single comparison covers all three values: file a.jpg with
        // title Yard and no tags gives "a.jpg|Yard|". Setting the progress to 0 moves the file
        // from -1 to uploading.
        queued.push_back(file + "|" + title + "|" + tags);
        progress[file] = 0;
    }
    float GetProgress(const std::string& file) override
    {
        const auto found = progress.find(file);
        return found == progress.end() ? -1.0f : found->second;
    }
};

class ScreenshotReviewWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1024, 768); }
    // Clears away the windows a test has closed while the services and callbacks they use still
    // exist.
    void TearDown() override { system.Update(); }

    // The login callback is stored and not run, so a test decides when the login finishes by
    // calling loginDone. The clock lambda reads the fixture's time at each call, so a later change
    // to it reaches a window that is already open. Tests don't delete the returned pointer; they
    // close the window.
    DlgScreenshotReviewWindow* Open(const std::string& key = "F9")
    {
        return new DlgScreenshotReviewWindow(
            &system, services, key, [this](std::function<void()> done) { loginDone = std::move(done); },
            [this] { return now; });
    }
    // Raises the event on the element itself with itself as the sender, without going through the
    // mouse; the tests send code 1 for a button press. A failed ASSERT leaves this helper but not
    // the calling test, so the test carries on after a wrong id.
    static void Send(LayoutDialogWindow& window, const char* id, int32_t code)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, code);
    }
    // Sets the text and then sends the change event explicitly, so the window hears of the edit
    // whatever SetText does by itself.
    static void Type(LayoutDialogWindow& window, const char* id, const std::string& text)
    {
        auto* box = dynamic_cast<IEditBox*>(window.Find(id));
        ASSERT_NE(box, nullptr) << id;
        box->SetText(text, false);
        box->OnChildEvent(box, IEditBox::kTextChanged);
    }
    static std::string BoxText(LayoutDialogWindow& window, const char* id)
    {
        auto* box = dynamic_cast<IEditBox*>(window.Find(id));
        return box ? box->GetText() : "(none)";
    }
    // Works for buttons and statics alike. An unknown id needs no check of its own: dynamic_cast
    // of a null pointer gives null, both branches are passed over and "(none)" comes back.
    static std::string Label(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        if (auto* button = dynamic_cast<IButton*>(element))
            return button->GetText().TextOrEmpty();
        if (auto* text = dynamic_cast<IStatic*>(element))
            return text->GetText().TextOrEmpty();
        return "(none)";
    }
    static bool Enabled(LayoutDialogWindow& window, const char* id) { return window.Find(id)->IsEnabled(); }
    static std::string Text(const char* key) { return InterfaceTextDB::GetString(key, false).TextOrEmpty(); }
    // Dereferences the cast at once, so "LIST" must exist and be a screenshot list.
    static IScreenshotList& Tiles(LayoutDialogWindow& window) { return *dynamic_cast<IScreenshotList*>(window.Find("LIST")); }
    // A closed warning stays among the system's children until the next update, so closed ones are
    // passed over. Without that check, a test could get the warning it has just answered.
    DlgWarningWindow* OpenWarning()
    {
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* warning = dynamic_cast<DlgWarningWindow*>(child))
                if (!warning->IsWindowClosed())
                    return warning;
        return nullptr;
    }

    // The quads of one draw of the window in a colour, as (x0, y0, x1, y1).
    // Skin bindings of one draw of the window (a skin binds in the fake at 64 by 64).
    static int32_t SkinBindsOf(LayoutDialogWindow& window)
    {
        // The count covers the whole window, so it means something only as the difference between
        // two draws.
        uitest::RecordingDrawTarget target(1024, 768);
        target.skinWidth = target.skinHeight = 64;
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        window.Draw(display);
        display.End();
        return target.skinBinds;
    }
    static std::vector<std::vector<float>> QuadsIn(LayoutDialogWindow& window, const float colour[4])
    {
        // Finds how the colour looks once packed into a vertex by drawing one quad of it into a
        // separate target. The window's vertices can then be compared exactly, with no second copy
        // of the packing rule here.
        uitest::RecordingDrawTarget reference;
        {
            DisplayInterface display;
            display.Begin(0, 0, 1024, 768, &reference);
            ListDrawing::FlatQuad(display, 0, 0, 1, 1, colour);
            display.End();
        }
        if (reference.calls.empty() || reference.calls[0].vertices.empty())
            return {};
        const uint32_t packed = reference.calls[0].vertices[0].colour;
        uitest::RecordingDrawTarget target(1024, 768);
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        window.Draw(display);
        display.End();
        std::vector<std::vector<float>> quads;
        for (const auto& call : target.calls) {
            // Each quad takes four vertices. The bound is written as i + 3 < size because size - 3
            // would wrap round for a call with no vertices.
            for (size_t i = 0; i + 3 < call.vertices.size(); i += 4) {
                const UIVertex* v = &call.vertices[i];
                if (v[0].colour != packed || v[1].colour != packed || v[2].colour != packed)
                    continue;
                // Takes the box around the four corners, so their order doesn't matter: (10,50),
                // (10,20), (30,20), (30,50) gives {10, 20, 30, 50}.
                float x0 = v[0].x, y0 = v[0].y, x1 = v[0].x, y1 = v[0].y;
                for (int k = 1; k < 4; ++k) {
                    x0 = std::min(x0, v[k].x);
                    y0 = std::min(y0, v[k].y);
                    x1 = std::max(x1, v[k].x);
                    y1 = std::max(y1, v[k].y);
                }
                if (x1 > x0 && y1 > y0) // not an outline's edge
                    quads.push_back({x0, y0, x1, y1});
            }
        }
        return quads;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the faces and
    // layouts outlive the window system, but the services, the login callback and the clock go
    // before it. A window must therefore be closed and cleared away before the fixture ends.
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    UIWindowSystem system;
    Services services;
    std::function<void()> loginDone;
    // Seconds, moved forward by the tests, so the half-second polling runs without real waiting.
    double now = 10.0;
};

TEST_F(ScreenshotReviewWindowTest, AnEmptyFolderNamesTheCaptureKeyAndDisablesEverything)
{
    auto* window = Open();
    ASSERT_NE(window->Find("LIST"), nullptr);
    EXPECT_EQ(0, Tiles(*window).RowCount());
    EXPECT_TRUE(window->Find("NOSC")->IsVisible());
    // The space after the key's name makes the match cover the whole name: "F95" would not pass
    // for "F9".
    EXPECT_NE(std::string::npos, Label(*window, "NOSC").find("Press F9 "));
    for (const char* id : {"CAPT", "TAGS", "DELT", "UPLD"})
        EXPECT_FALSE(Enabled(*window, id)) << id;
    // The hint for a missing caption stays hidden here, since there is no selected file that could
    // lack one.
    EXPECT_FALSE(window->Find("NOCP")->IsVisible());
    Send(*window, "VW_R", 1);
    EXPECT_TRUE(window->IsWindowClosed());

    // An empty key name picks the other text, which is compared whole because no key has to be
    // filled in.
    auto* unbound = Open("");
    EXPECT_EQ(Text("$dlg_screenshot_no_screenshots2"), Label(*unbound, "NOSC"));
    Send(*unbound, "VW_R", 1);
}

TEST_F(ScreenshotReviewWindowTest, EditsStayWithTheirFileAndCloseMergesThemIntoTheSection)
{
    services.files = {"a.jpg", "b.jpg", "c.jpg"};
    // Listed in the folder but not decodable, so three files give two rows. Its entry in the
    // section must still survive the merge on closing.
    services.broken = {"c.jpg"};
    // The returned container refers to the entry inside the section, so the text set through it
    // lands there without writing the entry back.
    TagContainer b = services.section.GetOrAddSoup(Zel::PString("b.jpg"));
    b.SetString(TagContainer::MakeTagName("caption"), Zel::PString("Bridge"));
    TagContainer broken = services.section.GetOrAddSoup(Zel::PString("c.jpg"));
    broken.SetString(TagContainer::MakeTagName("tags"), Zel::PString("kept"));
    auto* window = Open();
    ASSERT_EQ(2, Tiles(*window).RowCount());
    EXPECT_EQ("a.jpg", Tiles(*window).RowAt(0)->path);
    EXPECT_TRUE(Tiles(*window).IsSelected(0));
    EXPECT_TRUE(window->Find("NOCP")->IsVisible()); // a's caption is empty
    EXPECT_FALSE(window->Find("NOSC")->IsVisible());

    Type(*window, "CAPT", "Morning run");
    Type(*window, "TAGS", "steam, dawn");
    window->UpdateFrame();
    EXPECT_FALSE(window->Find("NOCP")->IsVisible());
    Tiles(*window).SetSelected(1, true);
    EXPECT_EQ("b.jpg", window->GetReview().GetCurrentFile());
    EXPECT_EQ("Bridge", BoxText(*window, "CAPT"));
    // b's entry has a caption but no tags, so text left over from a.jpg would show up here.
    EXPECT_EQ("", BoxText(*window, "TAGS"));
    Tiles(*window).SetSelected(0, true);
    EXPECT_EQ("Morning run", BoxText(*window, "CAPT"));
    EXPECT_EQ("steam, dawn", BoxText(*window, "TAGS"));

    Send(*window, "VW_R", 1);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ("Morning run", TextOf(services.section, "a.jpg", "caption"));
    EXPECT_EQ("steam, dawn", TextOf(services.section, "a.jpg", "tags"));
    EXPECT_EQ("Bridge", TextOf(services.section, "b.jpg", "caption"));
    EXPECT_EQ("kept", TextOf(services.section, "c.jpg", "tags")); // undecodable, still there
}

TEST_F(ScreenshotReviewWindowTest, AnUploadDisablesTheControlsUntilAFailureArrivesAndThenOffersARetry)
{
    services.files = {"a.jpg", "b.jpg"};
    auto* window = Open();
    EXPECT_EQ(Text("$dlg_screenshot_upload"), Label(*window, "UPLD"));
    Type(*window, "CAPT", "Yard");
    Send(*window, "UPLD", 1);
    ASSERT_EQ(1u, services.queued.size());
    EXPECT_EQ("a.jpg|Yard|", services.queued[0]);
    for (const char* id : {"CAPT", "TAGS", "DELT", "UPLD"})
        EXPECT_FALSE(Enabled(*window, id)) << id;

    // Results come from the upload thread; b's first, which is not selected.
    std::thread uploader([review = &window->GetReview()] {
        review->OnUploadResult("b.jpg", 0);
        review->OnUploadResult("a.jpg", 102);
    });
    // Joining first makes sure both results have been delivered before the frame below takes them
    // in.
    uploader.join();
    // The fake would otherwise go on reporting progress 0 for a.jpg, as if the upload were still
    // queued.
    services.progress.clear();
    window->UpdateFrame();
    // The selected file's own result, although b.jpg's came in first; the rows below show that
    // each result went to its own file.
    EXPECT_EQ(102, window->GetReview().GetUploadResult());
    EXPECT_EQ(102, Tiles(*window).RowAt(0)->result);
    EXPECT_EQ(0, Tiles(*window).RowAt(1)->result);
    EXPECT_TRUE(Enabled(*window, "UPLD"));
    EXPECT_TRUE(Enabled(*window, "CAPT"));
    EXPECT_EQ(Text("$dlg_screenshot_retry"), Label(*window, "UPLD"));

    Tiles(*window).SetSelected(1, true); // the uploaded one stays locked
    EXPECT_FALSE(Enabled(*window, "CAPT"));
    EXPECT_FALSE(Enabled(*window, "DELT"));
    Send(*window, "VW_R", 1);
}

TEST_F(ScreenshotReviewWindowTest, LoggedOutOpensTheLoginAndAPendingLoginIsAskedAgainEveryHalfSecond)
{
    services.files = {"a.jpg"};
    services.login = ScreenshotReviewServices::Login::kLoggedOut;
    auto* window = Open();
    EXPECT_EQ(Text("$dlg_screenshot_login"), Label(*window, "UPLD"));
    Send(*window, "UPLD", 1);
    // Logged out, the same button starts the login instead: nothing is queued and the window has
    // handed over its callback.
    EXPECT_TRUE(services.queued.empty());
    ASSERT_TRUE(loginDone);

    services.login = ScreenshotReviewServices::Login::kPending;
    loginDone();
    EXPECT_FALSE(Enabled(*window, "UPLD"));
    // Taken after loginDone, so the calls made for opening and for the finished login don't count
    // towards the polling.
    const int32_t asked = services.logins;
    // 0.4 s is short of the half second, so no call is expected. The 0.2 s added later makes 0.6
    // s, which brings exactly one.
    now += 0.4;
    window->UpdateFrame();
    EXPECT_EQ(asked, services.logins);
    services.login = ScreenshotReviewServices::Login::kLoggedIn;
    now += 0.2;
    window->UpdateFrame();
    EXPECT_EQ(asked + 1, services.logins);
    EXPECT_TRUE(Enabled(*window, "UPLD"));
    EXPECT_EQ(Text("$dlg_screenshot_upload"), Label(*window, "UPLD"));
    now += 5.0;
    window->UpdateFrame();
    EXPECT_EQ(asked + 1, services.logins); // no more polling once decided
    Send(*window, "VW_R", 1);
}

TEST_F(ScreenshotReviewWindowTest, DeletingAsksFirstAndAFailedDeleteKeepsTheFileAndSaysSo)
{
    services.files = {"a.jpg", "b.jpg"};
    services.undeletable = {"a.jpg"};
    auto* window = Open();
    Tiles(*window).SetSelected(1, true);
    Send(*window, "DELT", 1);
    DlgWarningWindow* warning = OpenWarning();
    ASSERT_NE(warning, nullptr);
    Send(*warning, "VW_R", 1); // cancel
    EXPECT_EQ(2, Tiles(*window).RowCount());
    // Removes the cancelled warning before the next one is asked for.
    system.Update();

    Send(*window, "DELT", 1);
    warning = OpenWarning();
    ASSERT_NE(warning, nullptr);
    Send(*warning, "VW_L", 1); // accept: the last one goes, the one before is selected
    EXPECT_EQ((std::vector<std::string>{"a.jpg"}), services.files);
    ASSERT_EQ(1, Tiles(*window).RowCount());
    EXPECT_EQ("a.jpg", window->GetReview().GetCurrentFile());
    EXPECT_TRUE(Tiles(*window).IsSelected(0));
    system.Update();

    Send(*window, "DELT", 1);
    warning = OpenWarning();
    ASSERT_NE(warning, nullptr);
    Send(*warning, "VW_L", 1);
    EXPECT_EQ(1, Tiles(*window).RowCount());
    // No update runs between the answer and this search, so the answered warning is still a closed
    // child and gets skipped. What is found must be the second window, the one telling of the
    // failure.
    DlgWarningWindow* notice = OpenWarning();
    ASSERT_NE(notice, nullptr);
    EXPECT_NE(notice, warning);
    Send(*notice, "VW_L", 1);
    Send(*window, "VW_R", 1);
}

TEST(ScreenshotReviewResults, EachCodeHasItsText)
{
    // Codes may share a text: 5 and 8 both give the transport error, and 101 to 104 the internal
    // one. -1 stands for no result and gives an empty key.
    const std::vector<std::pair<int32_t, std::string>> table = {
        {-1, ""},
        {0, "$dlg_screenshot_upload_success"},
        {6, "$dlg_screenshot_upload_err_local"},
        {5, "$dlg_screenshot_upload_err_transport"},
        {8, "$dlg_screenshot_upload_err_transport"},
        {101, "$dlg_screenshot_upload_err_internal"},
        {102, "$dlg_screenshot_upload_err_internal"},
        {103, "$dlg_screenshot_upload_err_internal"},
        {104, "$dlg_screenshot_upload_err_internal"},
        {105, "$dlg_screenshot_upload_err_auth"},
        {106, "$dlg_screenshot_upload_err_maintenance"},
    };
    for (const auto& [code, key] : table)
        EXPECT_EQ(key, ScreenshotReview::ResultTextKey(code)) << code;
}

// Each tile shows its screenshot's small copy (drawn from the tile picture
// the services make), and the preview the selection's; a screenshot without
// one shows its frame only and an empty preview.
TEST_F(ScreenshotReviewWindowTest, EachTileShowsItsScreenshotsPicture)
{
    vosktest::TempFolder folder("appdialogs-review-tiles");
    {
        // Left half red, right half blue.
        Zel::Bitmap bitmap(Zel::Size{320, 240}, Zel::Bitmap::XRGB32);
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x) {
                // Strong colours, so that they stay recognisable after JPEG compression and
                // scaling: red is (224, 16, 16), well inside the limits of the count below (above
                // 180, and below 60 for the other two).
                const uint32_t colour = x < 160 ? 0xFFE01010u : 0xFF1010E0u;
                std::memcpy(bitmap.Row(y) + size_t(x) * 4, &colour, 4);
            }
        Zel::IOSlaveMemoryDynamic sink;
        ASSERT_TRUE(bitmap.Save(sink, "a.jpg"));
        std::ofstream(folder / "a.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(sink.Data()), sink.GetSize());
    }
    // The real folder class makes the tile pictures and nothing else here; the file list, the
    // decode check and the rest still come from the fake.
    ScreenshotReviewFolder real(folder.Path(), folder.Path() + "/tiles");
    // Opens, draws and closes one window, and returns two pairs of pixel counts, the list's and
    // the preview's, each as (red, blue).
    auto countColours = [&](bool pictures) {
        services.tiles = pictures ? std::function<bool(const std::string&, ScreenshotTile&)>(
                                        [&real](const std::string& file, ScreenshotTile& tile) {
                                            return real.MakeTile(file, tile);
                                        })
                                  : nullptr;
        services.files = {"a.jpg"};
        auto* window = Open();
        IScreenshotList& list = Tiles(*window);
        EXPECT_EQ(list.RowAt(0)->texture != nullptr, pictures);
        // Starts out black, which counts as neither colour.
        std::vector<uint8_t> rgb(1024 * 768 * 3, 0);
        {
            DrawTarget2DImage target(rgb.data(), 1024, 768);
            DisplayInterface display;
            display.Begin(0, 0, 1024, 768, &target);
            system.SetDisplay(&display);
            system.Draw();
            system.SetDisplay(nullptr);
            display.SetTextureMode(true);
            // The font texture is reached through a global Get(), while this target ends with the
            // block, so the two are parted while the target still exists.
            TTFontTexture::Get().Unbind(&target);
            display.End();
        }
        // Within the list's rectangle: the picture's red and blue.
        const UIPoint a = list.ToScreen(UIPoint{list.left, list.top});
        const UIPoint b = list.ToScreen(UIPoint{list.right, list.bottom});
        std::pair<int, int> counts{0, 0};
        // Clipped to the image, because a part of the list beyond the screen would index outside
        // the buffer.
        for (int32_t y = std::max(0, int32_t(a.y)); y < std::min(768, int32_t(b.y)); ++y)
            for (int32_t x = std::max(0, int32_t(a.x)); x < std::min(1024, int32_t(b.x)); ++x) {
                const uint8_t* p = rgb.data() + (size_t(y) * 1024 + size_t(x)) * 3;
                // Each comparison adds 0 or 1. A blended pixel on the seam, say (120, 16, 120),
                // counts for neither colour.
                counts.first += p[0] > 180 && p[1] < 60 && p[2] < 60;
                counts.second += p[2] > 180 && p[0] < 60 && p[1] < 60;
            }
        // The preview: the selection's picture in "INTR", 4 by 3 in its area.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        EXPECT_TRUE(window->GetPreviewRect(x0, y0, x1, y1));
        std::pair<int, int> preview{0, 0};
        for (int32_t y = int32_t(y0); y < int32_t(y1); ++y)
            for (int32_t x = int32_t(x0); x < int32_t(x1); ++x) {
                const uint8_t* p = rgb.data() + (size_t(y) * 1024 + size_t(x)) * 3;
                preview.first += p[0] > 180 && p[1] < 60 && p[2] < 60;
                preview.second += p[2] > 180 && p[0] < 60 && p[1] < 60;
            }
        Send(*window, "VW_R", 1);
        // Clears the closed window away before the next run, since system.Draw() draws the system
        // and not one chosen window.
        system.Update();
        return std::make_pair(counts, preview);
    };
    const auto without = countColours(false);
    // The baseline: with no pictures, nothing else in these areas has either colour, so the counts
    // of the second run come from the picture.
    EXPECT_EQ(without.first, std::make_pair(0, 0));
    EXPECT_EQ(without.second, std::make_pair(0, 0));
    // Drawn 80 by 60 in its tile: each half about 40 by 60.
    const auto with = countColours(true);
    // Half a tile is about 40 * 60 = 2400 pixels; 1500 leaves room for blended edges and anything
    // drawn over the picture.
    EXPECT_GT(with.first.first, 1500);
    EXPECT_GT(with.first.second, 1500);
    // The preview fills the area's height (292): each half about 195 by 292, most of it clean.
    EXPECT_GT(with.second.first, 40000);
    // Half the preview is about 195 * 292 = 56,940 pixels, so the limit lets nearly a third be
    // blended or covered.
    EXPECT_GT(with.second.second, 40000);
}

TEST_F(ScreenshotReviewWindowTest, AQueuedUploadCoversThePreviewAndAResultBandIsDismissedByAPressOnIt)
{
    // Both colours must match the window's own once packed, alpha included, or QuadsIn finds
    // nothing.
    const float band[4] = {0.098f, 0.165f, 0.2f, 0.75f};
    const float cover[4] = {0.0f, 0.0f, 0.0f, 0.75f};
    services.files = {"a.jpg"};
    auto* window = Open();
    float left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(window->GetPreviewRect(left, top, right, bottom));
    EXPECT_TRUE(QuadsIn(*window, band).empty());
    EXPECT_TRUE(QuadsIn(*window, cover).empty());

    Send(*window, "UPLD", 1); // queued: progress 0
    const auto covers = QuadsIn(*window, cover);
    ASSERT_EQ(1u, covers.size());
    EXPECT_EQ((std::vector<float>{left, top, right, bottom}), covers[0]); // on screen

    // Uploading, read at the next half-second poll: the spinner turns too.
    const int32_t queuedBinds = SkinBindsOf(*window);
    services.progress["a.jpg"] = 0.5f;
    // Passes the half-second poll. No frame update is called here, so the draw itself must read
    // the new progress.
    now += 0.6;
    EXPECT_EQ(queuedBinds + 1, SkinBindsOf(*window));
    EXPECT_EQ(0.5f, window->GetReview().GetUploadProgress());

    window->GetReview().OnUploadResult("a.jpg", 105);
    services.progress.clear();
    now += 1.0;
    const auto bands = QuadsIn(*window, band);
    ASSERT_EQ(1u, bands.size());
    // The band is centred on the preview and 2h + 10 high: a line height of 16 around a centre of
    // 300 gives 279 to 321.
    const float h = window->GetLineHeight(), centre = (top + bottom) / 2.0f;
    EXPECT_EQ((std::vector<float>{left, centre - h - 5, right, centre + h + 5}), bands[0]); // two lines
    EXPECT_TRUE(QuadsIn(*window, cover).empty());

    // Outside the band's reach nothing happens; on it the result goes.
    EXPECT_FALSE(window->OnMouseButton(1, UIPoint{(left + right) / 2, centre + 2 * h}, UIMouse::kLeftDown) &&
                 window->GetReview().GetUploadResult() == -1);
    // The press at centre + 2h misses the band, which ends at centre + h + 5, as long as a line is
    // higher than 5. The one at centre + h hits it with 5 to spare.
    EXPECT_EQ(105, window->GetReview().GetUploadResult());
    EXPECT_TRUE(window->OnMouseButton(1, UIPoint{(left + right) / 2, centre + h}, UIMouse::kLeftDown));
    // Dismissing puts the file back to having no result, in the review and in its row alike, so it
    // can be uploaded again.
    EXPECT_EQ(-1, window->GetReview().GetUploadResult());
    EXPECT_TRUE(QuadsIn(*window, band).empty());
    EXPECT_TRUE(Enabled(*window, "UPLD"));
    EXPECT_EQ(-1, Tiles(*window).RowAt(0)->result);
    Send(*window, "VW_R", 1);
}

} // namespace screenshotreviewwindowtests
