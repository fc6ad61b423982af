/*
 * Drives the asset details window and the thumbnail control on live Win32 windows and checks their
 * state, their messages and the pixels they paint. The fixture opens the window system afresh for
 * each test and puts a recorder in place of the file manager. Thumbnail tests pass a fake picture
 * source to a loader and the loader to the control, then pump window messages and the main task
 * host until the picture arrives. They close the window and pump before shutting the loader down,
 * because the control holds a pointer to it. Services swapped for a test are put back when it
 * ends.
 */
#include "window/AssetDetailsWindow.h"

#include "tasks/ContentAssetServices.h"
#include "thumbnails/ContentThumbnailSource.h"
#include "thumbnails/HolvarContentImages.h"
#include "window/UIHolvarThumbnail.h"

#include "Win32Controls.h"
#include "Win32Gdi.h"
#include "controls/UISimpleControls.h"
#include "gdi/WindowSurfaces.h"
#include "tasks/CXTaskHost.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "threads/CXThread.h"

#include "ThreeAssetFixture.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "packages/KOBDownloadServices.h"
#include "TestSupport.h"
#include "draw/UIBitmap.h"
#include "textures/KOBTextureOperationServices.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Records the folders shown instead of opening a file manager.
class RecordingShell : public ContentAssetServices
{
public:
    // Reports success without opening anything. The edit test relies on this: it expects the
    // details window to close after the folder was shown.
    bool ShowFolder(const CXString& path, ResultsLog& log) override
    {
        (void)log;
        // Copies the characters, so the record stays valid after the caller's path is gone.
        shown.push_back(std::string(path.View()));
        return true;
    }
    std::vector<std::string> shown;
};

// Gives each test registered control classes, interface texts from the resources folder and the
// recording shell. Much of this is set through static functions and would outlive the test, so
// TearDown undoes it step by step.
class AssetDetailsTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        CXThreadInitMain();
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        UIWindow::ResetApplicationState();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        ContentAssetServices::Install(&shell);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it has to be withdrawn
        // before the fixture is destroyed.
        ContentAssetServices::Install(nullptr);
        // Closes windows a test left open, for example after a failed assertion; the tests compare
        // OpenCount with fixed numbers. The front window is asked for anew in each round because
        // the last one may be gone. The limit of 100 keeps a window that does not close from
        // hanging the run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        // Delivers what closing the windows left in the message queue before the base class tears
        // down.
        win32test::Pump();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    // SetUp installs the address of this object, so it must live as long as the installation does.
    RecordingShell shell;
};

// A null KUID opens nothing, and asking again for an asset that has a window gives back the same
// pointer. An asset the database does not hold still gets a window of its own, with an empty name
// and neither editing nor download on offer.
TEST_F(AssetDetailsTest, OneWindowPerAssetWithItsDetails)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    EXPECT_EQ(AssetDetailsWindow::ShowForAsset(KUID::Null()), nullptr);
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    EXPECT_EQ(AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0)), shed);
    // The shed, 400:101, comes first in the list, so its existing window is returned. 400:103
    // opens none, which the count of 1 below confirms.
    EXPECT_EQ(AssetDetailsWindow::ShowForFirstSelected({KUID(400, 101, 0), KUID(400, 103, 0)}), shed);
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 1u);
    EXPECT_EQ(shed->NameText(), "Fixture Shed");
    EXPECT_EQ(shed->DescriptionText(), "A small shed beside the line.");
    EXPECT_EQ(shed->TitleText(), "Asset: Fixture Shed");
    EXPECT_TRUE(shed->CanEdit());
    EXPECT_FALSE(shed->CanDownload());

    AssetDetailsWindow* unknown = AssetDetailsWindow::ShowForAsset(KUID(400, 999, 0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_NE(unknown, shed);
    EXPECT_EQ(unknown->NameText(), "");
    // Without a name the title is the bare word, not "Asset: " with nothing behind it.
    EXPECT_EQ(unknown->TitleText(), "Asset");
    EXPECT_FALSE(unknown->CanEdit());
    EXPECT_FALSE(unknown->CanDownload());
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 2u);
}

// The click is handed straight to the window's message handler with the button as its source, so
// the test needs no mouse input and no button position.
TEST_F(AssetDetailsTest, EditInTheFileManagerShowsTheEditingFolderAndCloses)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    ASSERT_TRUE(shed->CanEdit());
    // The edit button was added last, so it is the topmost child.
    UIElement* edit = shed->FirstChild();
    ASSERT_NE(edit, nullptr);
    // Starts as not handled, so that the OK below can only come from the window's handler.
    CXResult result = CXResultNotHandled;
    shed->HandleMessage(result, CXMessage("click", edit));
    EXPECT_EQ(result, CXResultOK);
    // The click has closed the window, so shed must not be used from here on. The remaining checks
    // read the recorder and the static window count.
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_NE(shell.shown[0].find("editing"), std::string::npos) << shell.shown[0];
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 0u) << "closed";
}

} // namespace

namespace {

// Every asset's picture: a 2 x 1 TGA, one red pixel then one blue.
class TwoPixelSource : public ContentThumbnailSource
{
public:
    // Answers at once and sets nothing but the path in the reply. The file name does not matter to
    // this class, since ReadAssetFile gives the same bytes for each asset and path.
    Reply RequestThumbnail(const KUID& asset, int32_t kind, int32_t size) override
    {
        (void)size;
        ++asked;
        lastAsset = asset;
        lastKind = kind;
        Reply reply;
        reply.path = CXString("thumbnail_0.tga");
        return reply;
    }
    bool ReadAssetFile(const KUID&, const CXString&, std::vector<uint8_t>& bytes) override
    {
        // An 18-byte TGA header, then the pixels: 2 pixels of 3 bytes each make 6, so the whole
        // file is 24 bytes. TGA stores blue first, which is why 0, 0, 255 is the red pixel.
        bytes.assign(18, 0);
        bytes[2] = 2;
        bytes[12] = 2;
        bytes[14] = 1;
        bytes[16] = 24;
        bytes[17] = 0x20;
        const uint8_t pixels[] = {0, 0, 255, 255, 0, 0};
        bytes.insert(bytes.end(), pixels, pixels + sizeof pixels);
        return true;
    }
    // Atomic because requests arrive on a thread other than the test's: HeldSource can block
    // inside one while the test goes on pumping. The two plain fields below are read only after
    // the picture has arrived.
    std::atomic<int> asked{0};
    KUID lastAsset;
    int32_t lastKind = -1;
};

// The window's client pixel as 0xRRGGBB.
uint32_t ClientPixel(HWND hwnd, int x, int y)
{
    // The surface read below covers the whole window with its frame and caption, while x and y
    // count from the client area. The distance between the two origins is therefore added. With
    // the window at 100, 100 and its client area starting at 108, 131, the client pixel 20, 35 is
    // the surface pixel 28, 66.
    RECT outer{};
    GetWindowRect(hwnd, &outer);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    int w = 0;
    int h = 0;
    std::vector<uint32_t> px;
    if (!win32::WindowSurfaces::Read(hwnd, &w, &h, &px))
        return 0xFFFFFFFFu;
    x += origin.x - outer.left;
    y += origin.y - outer.top;
    // A point outside the surface gives 0xFFFFFFFF, as a failed read does. A pixel that was read
    // is masked to 24 bits, so even white, 0xFFFFFF, cannot be mistaken for a failure.
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0xFFFFFFFFu;
    return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu;
}

} // namespace

// Checks how the window sets up its thumbnail control: the window's own asset, kind 3, and a frame
// 241 wide (13 to 254) and 180 high (270 to 450). No picture has to be loaded for this.
TEST_F(AssetDetailsTest, TheDetailsWindowShowsTheAssetsThumbnail)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    UIHolvarThumbnail* thumbnail = shed->Thumbnail();
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->Asset(), KUID(400, 101, 0));
    EXPECT_EQ(thumbnail->Kind(), 3);
    const CageRect frame = thumbnail->GetFrame();
    EXPECT_EQ(frame.left, 13);
    EXPECT_EQ(frame.top, 270);
    EXPECT_EQ(frame.right, 254);
    EXPECT_EQ(frame.bottom, 450);
}

TEST_F(AssetDetailsTest, TheThumbnailControlDrawsThePictureOnceTheLoaderHasIt)
{
    // The source is declared before the loader that refers to it, so it is destroyed after it.
    TwoPixelSource source;
    HolvarContentImages loader(source);
    auto* window = new UIWindow();
    window->Open();
    window->SetAnchors(100, 100, 300, 200, 0, 0);
    auto* thumbnail = new UIHolvarThumbnail(&loader);
    thumbnail->Open();
    window->AddChild(thumbnail);
    thumbnail->SetAnchors(10, 10, 110, 60, 0, 0);
    window->SetVisible(true);
    // Each round paints what is invalid and then handles queued messages. Three rounds let a
    // repaint caused by one round be painted in the next before pixels are read.
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            UpdateWindow(window->GetHWND());
            win32test::Pump();
        }
    };
    // No asset: white, and nothing asked.
    settle();
    EXPECT_EQ(ClientPixel(window->GetHWND(), 30, 30), 0xFFFFFFu);
    EXPECT_EQ(source.asked.load(), 0);

    thumbnail->SetAsset(KUID(400, 101, 0), 3);
    // The picture is read on another thread and taken up on this one, so the condition pumps the
    // main task host before each look. The wait gives up after five seconds.
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            return thumbnail->HasPicture();
        },
        std::chrono::seconds(5), 5));
    settle();
    EXPECT_EQ(source.lastAsset, KUID(400, 101, 0));
    EXPECT_EQ(source.lastKind, 3);
    // Stretched: the red pixel over the left half, the blue over the right.
    EXPECT_EQ(ClientPixel(window->GetHWND(), 20, 35), 0xFF0000u);
    // The control spans x from 10 to 110, so its halves meet at 60: x = 20 lies in the first half
    // and x = 100 in the second.
    EXPECT_EQ(ClientPixel(window->GetHWND(), 100, 35), 0x0000FFu);
    // The same asset again keeps the picture; another drops it.
    thumbnail->SetAsset(KUID(400, 101, 0), 3);
    EXPECT_TRUE(thumbnail->HasPicture());
    // The kind is part of what identifies a picture: the same KUID with kind 1 instead of 3 counts
    // as another one. The old picture goes at once, before anything is pumped.
    thumbnail->SetAsset(KUID(400, 101, 0), 1);
    EXPECT_FALSE(thumbnail->HasPicture());
    // The control keeps a pointer to the loader. The window is therefore closed, and its messages
    // handled, before the loader is shut down and the locals are destroyed.
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    loader.Shutdown();
}

// A source whose pictures are read only once the test lets them: asset
// <kuid:400:101> has the red and blue picture, any other none.
class HeldSource : public TwoPixelSource
{
public:
    // Blocks the loader's thread until Release, which lets the test look at the pending state for
    // as long as it needs. The wait ends by itself after five seconds, so a test that fails before
    // calling Release does not leave the thread stuck.
    Reply RequestThumbnail(const KUID& asset, int32_t kind, int32_t size) override
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            // The predicate covers a Release that came before this wait as well as spurious
            // wake-ups. Once released is set, later requests pass straight through.
            woken.wait_for(hold, std::chrono::seconds(5), [this] { return released; });
        }
        if (asset == KUID(400, 101, 0))
            return TwoPixelSource::RequestThumbnail(asset, kind, size);
        ++asked;
        // A reply without a path is how the loader learns that the asset has no picture; the test
        // checks that through HasNoPicture.
        return Reply();
    }
    // The flag is set under the lock, so a waiting thread cannot miss it between testing the flag
    // and going to sleep. It is never cleared again. The lock is given up before notifying, so the
    // woken thread can take it at once.
    void Release()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            released = true;
        }
        woken.notify_all();
    }
    std::mutex lock;
    std::condition_variable woken;
    bool released = false;
};

// One pixel of a colour, as the toolkit paints (premultiplied, blue low).
std::shared_ptr<UIBitmap> Plain(uint32_t rgb)
{
    auto bitmap = std::make_shared<UIBitmap>();
    // EXPECT and not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(bitmap->Create(1, 1), CXResultOK);
    // SetPixel takes red in the low byte, so red and blue change places: 0xFF0000 becomes
    // 0xFF0000FF. The two colours used in these tests, 0x808080 and 0x00C000, keep their digits
    // and gain the alpha byte. Alpha is full, so premultiplying does not darken them.
    bitmap->SetPixel(0, 0, 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
    bitmap->Premultiply();
    return bitmap;
}

// Until the loader has read the picture the pending placeholder shows, then
// the picture; with no asset, or an asset the loader found without one, the
// missing placeholder shows (the pending one gives way by itself).
TEST_F(AssetDetailsTest, TheThumbnailControlShowsItsPlaceholdersWhileReadingAndWithoutAPicture)
{
    HeldSource source;
    HolvarContentImages loader(source);
    auto* window = new UIWindow();
    window->Open();
    window->SetAnchors(100, 100, 300, 200, 0, 0);
    // The missing placeholder comes first and the pending one second: grey stands for missing and
    // green for pending in the pixel checks below.
    auto* thumbnail = new UIHolvarThumbnail(&loader, UIHolvarThumbnail::Placeholders{Plain(0x808080), Plain(0x00C000)});
    thumbnail->Open();
    window->AddChild(thumbnail);
    thumbnail->SetAnchors(10, 10, 110, 60, 0, 0);
    window->SetVisible(true);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            UpdateWindow(window->GetHWND());
            win32test::Pump();
        }
    };
    settle();
    EXPECT_EQ(thumbnail->LastShown(), UIHolvarThumbnail::Shown::kMissing) << "no asset";
    EXPECT_EQ(ClientPixel(window->GetHWND(), 30, 30), 0x808080u);
    EXPECT_EQ(source.asked.load(), 0);

    thumbnail->SetAsset(KUID(400, 101, 0), 3);
    // The source holds this request back, so the control stays pending through all the rounds. An
    // unheld source could deliver the picture before the pixels are read.
    settle();
    EXPECT_EQ(thumbnail->LastShown(), UIHolvarThumbnail::Shown::kPending);
    EXPECT_EQ(ClientPixel(window->GetHWND(), 30, 30), 0x00C000u) << "stretched over the control";
    // This point is 5 pixels from the control's right and bottom edges at 110 and 60. Together
    // with the first one it shows that the one-pixel bitmap covers the area.
    EXPECT_EQ(ClientPixel(window->GetHWND(), 105, 55), 0x00C000u);
    source.Release();
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            return thumbnail->HasPicture();
        },
        std::chrono::seconds(5), 5));
    settle();
    EXPECT_EQ(thumbnail->LastShown(), UIHolvarThumbnail::Shown::kPicture);
    EXPECT_EQ(ClientPixel(window->GetHWND(), 20, 35), 0xFF0000u);

    thumbnail->SetAsset(KUID(400, 102, 0), 3);
    // The source is already released, so this request is not held. The condition also updates the
    // window, because LastShown follows what was painted and would not move on without a paint.
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            UpdateWindow(window->GetHWND());
            return thumbnail->LastShown() == UIHolvarThumbnail::Shown::kMissing;
        },
        std::chrono::seconds(5), 5));
    settle();
    EXPECT_TRUE(loader.HasNoPicture(KUID(400, 102, 0)));
    EXPECT_EQ(ClientPixel(window->GetHWND(), 30, 30), 0x808080u);
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    loader.Shutdown();
}

// The placeholders are the installation's texture group <kuid:401543:2100>:
// installed, a control without an asset paints its missing card, the cross
// in its darker grey over the lighter card.
TEST_F(AssetDetailsTest, ThePlaceholdersAreTheInstalledTextureGroupsPictures)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    EXPECT_EQ(UIHolvarThumbnail::LoadPlaceholders().missing, nullptr) << "not installed yet";
    // The copy's textures are compiled from their descriptions, as the program installs them.
    KOBTextureOperationServices tools;
    // Keeps the services that were installed before and puts them back on leaving the test, also
    // when an ASSERT returns early. It is declared after tools, so it is destroyed first and tools
    // is never left installed once it is gone.
    struct Restore
    {
        KOBOperationServices* before;
        ~Restore() { KOBOperationServices::Install(before); }
    } restore{KOBOperationServices::Install(&tools)};
    vosktest::TempFolder copy("thumbnail-placeholders");
    // With an error code, a failed copy becomes a test failure with a message instead of an
    // exception. Installing works on the copy in the temporary folder.
    std::error_code error;
    std::filesystem::copy(std::string(VOSK_RESOURCES_DIR) + "/skins/thumbnail-placeholders", copy.Path(),
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    // The folder must install under the KUID the control looks for; otherwise LoadPlaceholders
    // would find nothing.
    ASSERT_EQ(vosktest::InstallFixtureFolder(copy.Path()), UIHolvarThumbnail::kPlaceholders);
    const UIHolvarThumbnail::Placeholders placeholders = UIHolvarThumbnail::LoadPlaceholders();
    ASSERT_NE(placeholders.missing, nullptr);
    ASSERT_NE(placeholders.pending, nullptr);
    EXPECT_EQ(placeholders.missing->Width(), 64);
    EXPECT_EQ(placeholders.missing->Height(), 64);
    EXPECT_EQ(placeholders.pending->Width(), 64);

    TwoPixelSource source;
    HolvarContentImages loader(source);
    auto* window = new UIWindow();
    window->Open();
    window->SetAnchors(100, 100, 228, 196, 0, 0);
    // Built without placeholders of its own, so what it paints must come from the installed group.
    auto* thumbnail = new UIHolvarThumbnail(&loader);
    thumbnail->Open();
    window->AddChild(thumbnail);
    // Twice the pictures' width and one and a half times their height.
    thumbnail->SetAnchors(0, 0, 128, 96, 0, 0);
    window->SetVisible(true);
    for (int i = 0; i < 3; ++i) {
        UpdateWindow(window->GetHWND());
        win32test::Pump();
    }
    EXPECT_EQ(thumbnail->LastShown(), UIHolvarThumbnail::Shown::kMissing);
    // Undoing the stretch by 2 and 1.5, the control's 20, 60 is the picture's 10, 40, away from
    // the cross. The 64, 48 below is 32, 32, the middle of the 64 x 64 picture, where the cross
    // is.
    EXPECT_EQ(ClientPixel(window->GetHWND(), 20, 60), 0xDCDCDCu) << "the card";
    EXPECT_EQ(ClientPixel(window->GetHWND(), 64, 48), 0x8C8C8Cu) << "the cross";
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    loader.Shutdown();
}

// Each button's caption fits inside the button (its label area is the
// width less 4 pixels a side).
TEST_F(AssetDetailsTest, TheButtonCaptionsFitTheirButtons)
{
    vosktest::ThreeAssetDatabase database;
    ASSERT_TRUE(database.Ready());
    AssetDetailsWindow* shed = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(shed, nullptr);
    int buttons = 0;
    // Walks all children and skips those that are not push buttons, so the test does not depend on
    // the order in which they were added.
    for (UIElement* child = shed->FirstChild(); child; child = child->NextSibling()) {
        auto* button = dynamic_cast<UIPushButton*>(child);
        if (!button)
            continue;
        ++buttons;
        HWND hwnd = button->GetHWND();
        ASSERT_NE(hwnd, nullptr);
        char16_t text[256] = {};
        const int length = GetWindowTextW(hwnd, text, 256);
        HDC dc = GetDC(hwnd);
        // The measured width depends on the font selected into the device context. The button's
        // own font is used, or the stock interface font when it has none.
        HGDIOBJ old = SelectObject(dc, button->GetFontHandle() ? button->GetFontHandle() : GetStockObject(DEFAULT_GUI_FONT));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, length, &size);
        // The old font goes back in before the context is released, so the button's font does not
        // stay selected in it.
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
        RECT client{};
        GetClientRect(hwnd, &client);
        EXPECT_LE(size.cx, client.right - client.left - 8) << std::string(button->GetText().View());
    }
    // Without this count the test would also pass if the loop found no button at all.
    EXPECT_EQ(buttons, 2);
}

// Fetches that end at once with the product picture.
class FinishedImageFetches final : public KOBDownloadServices
{
public:
    // Is finished from the first query on and hands out a fixture file. The tasks hold no state,
    // so nothing has to be cleaned up after them.
    struct Task final : KOBDownloadTask
    {
        float GetProgress() override { return 1.0f; }
        bool IsDone() override { return true; }
        int32_t GetError() override { return kNoError; }
        bool GetResult(CXString& localFile) override
        {
            localFile = CXString(VOSK_CONTENTMANAGER_FIXTURES "/product-image.jpg");
            return true;
        }
    };
    // Records each address, so the test can count the fetches and look at their parameters.
    std::shared_ptr<KOBDownloadTask> RequestDownload(const CXString& url, uint32_t, int32_t) override
    {
        urls.emplace_back(url.View());
        return std::make_shared<Task>();
    }
    void ReleaseDownload(const std::shared_ptr<KOBDownloadTask>&, bool) override {}
    std::vector<std::string> urls;
};

// A product image (kind 1) is the online image cache's, never the loader's
// asset thumbnail: the pending placeholder shows while it is fetched, a
// repaint meanwhile asks nothing new, and the fetched picture shows once the
// fetch ended. Back to kind 3, the loader is asked.
TEST_F(AssetDetailsTest, TheThumbnailControlFetchesProductImagesFromTheImageCache)
{
    const vosktest::TempFolder folder("vosk-product-images");
    KOBAssetImageCache images(CXString(folder.Path().c_str()));
    images.SetService(CXString("images.example"), CXString("test client"));
    FinishedImageFetches fetches;
    // Puts the earlier download services back on leaving the test. Declared after fetches, it is
    // destroyed before them, so the installed pointer does not outlive its object.
    const struct Installed
    {
        KOBDownloadServices* previous;
        ~Installed() { KOBDownloadServices::Install(previous); }
    } installed{KOBDownloadServices::Install(&fetches)};
    TwoPixelSource source;
    HolvarContentImages loader(source);
    auto* window = new UIWindow();
    window->Open();
    window->SetAnchors(100, 100, 300, 200, 0, 0);
    auto* thumbnail = new UIHolvarThumbnail(&loader, UIHolvarThumbnail::Placeholders{Plain(0x808080), Plain(0x00C000)});
    thumbnail->SetImageCache(&images);
    thumbnail->Open();
    window->AddChild(thumbnail);
    thumbnail->SetAnchors(10, 10, 110, 60, 0, 0);
    window->SetVisible(true);
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            UpdateWindow(window->GetHWND());
            win32test::Pump();
        }
    };

    thumbnail->SetAsset(KUID(400, 101, 0), 1);
    settle();
    EXPECT_TRUE(thumbnail->IsRequestPending());
    EXPECT_EQ(thumbnail->LastShown(), UIHolvarThumbnail::Shown::kPending);
    EXPECT_EQ(ClientPixel(window->GetHWND(), 30, 30), 0x00C000u);
    thumbnail->Invalidate();
    settle();
    ASSERT_EQ(fetches.urls.size(), 1u) << "a repaint while the fetch runs asks nothing new";
    // The KUID is percent-encoded in the address: %3c, %3a and %3e are the characters <, : and >,
    // so this reads <kuid:400:101>.
    EXPECT_NE(fetches.urls[0].find("assetid=%3ckuid%3a400%3a101%3e"), std::string::npos) << fetches.urls[0];
    EXPECT_NE(fetches.urls[0].find("&imageindex=0&size=240&"), std::string::npos) << fetches.urls[0];
    EXPECT_EQ(source.asked.load(), 0) << "no asset thumbnail for a product image";

    // The fetch is finished from the start, but its result is not taken up before this call. That
    // keeps the pending state steady for the checks above, with no timing involved.
    images.Service();
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            UpdateWindow(window->GetHWND());
            return thumbnail->LastShown() == UIHolvarThumbnail::Shown::kPicture;
        },
        std::chrono::seconds(60), 5));
    EXPECT_TRUE(thumbnail->HasPicture());
    EXPECT_FALSE(thumbnail->IsRequestPending());
    EXPECT_EQ(fetches.urls.size(), 1u);

    thumbnail->SetAsset(KUID(400, 101, 0), 3);
    EXPECT_FALSE(thumbnail->HasPicture());
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            CXMainTaskHost().Pump();
            return thumbnail->HasPicture();
        },
        std::chrono::seconds(60), 5));
    EXPECT_EQ(source.lastKind, 3);
    EXPECT_EQ(fetches.urls.size(), 1u);
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    loader.Shutdown();
}
