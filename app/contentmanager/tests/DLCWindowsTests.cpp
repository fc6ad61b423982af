// The add-on store's windows: the product list following the catalogue, one
// details window per product from every route, the store page opened from
// the details and from the list's menu.

#include "dlc/DLCProductCatalogue.h"
#include "dlc/DLCProductDetailsWindow.h"
#include "dlc/DLCStorePage.h"
#include "dlc/HolvarContentDLCWindow.h"
#include "window/UIHolvarThumbnail.h"

#include "../../../libraries/holvarkernel/net/tests/NetTestFixture.h"
#include "dbtasks/KOBAssetImageCache.h"
#include "download/NetDownloadServices.h"
#include "http/HTTPConnection.h"
#include "gdi/WindowSurfaces.h"
#include "tasks/CXTaskHost.h"
#include "TestSupport.h"

#include "Win32Controls.h"
#include "index/AssetIndex.h"
#include "controls/UISimpleControls.h"
#include "native/NativeUIElement.h"
#include "shell/CXMenu.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessagePostTask.h"
#include "threads/CXThread.h"

#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// RecordURL is a free function with no object to write to, so the addresses live in one static
// list shared by the tests. SetUp empties it, which lets a test compare the whole list and not
// just its tail.
std::vector<std::string>& Opened()
{
    static std::vector<std::string> urls;
    return urls;
}

// Installed by SetUp as the store page's opener. It keeps the addresses in the order they were
// asked for.
bool RecordURL(const CXString& url)
{
    Opened().push_back(std::string(url.View()));
    return true;
}

// The description is built from the name, so "Alpine Line" gives "All about Alpine Line"; the
// details test relies on that wording. The assets go into an ordered set, so the lowest KUID is
// the first one whatever order the caller writes.
DLCProduct Product(const char* id, const char* name, const char* price, std::set<KUID> assets = {})
{
    DLCProduct p;
    p.productId = CXString(id);
    p.name = CXString(name);
    p.description = CXString((std::string("All about ") + name).c_str());
    p.price = CXString(price);
    p.assets = std::move(assets);
    return p;
}

// The catalogue, the settings index, the interface texts and the page opener are global. SetUp and
// TearDown both reset them, so a test neither sees nor leaves products, windows or texts of
// another.
class DLCWindowsTest : public win32test::Win32Test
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
        // The store's host is a user setting.
        AssetIndex::Global().Reset();
        // With no setting stored, the store page falls back to its default host, which is the one
        // the expected addresses spell out.
        AssetIndex::Global().StartEmptySettings();
        // Rows and the spinner follow this global catalogue, so each test starts with no products
        // and not busy.
        DLCProductCatalogue::Global().SetProducts({});
        DLCProductCatalogue::Global().SetBusy(false);
        Opened().clear();
        DLCStorePage::SetOpener(&RecordURL);
    }
    void TearDown() override
    {
        // Closes whatever a test left open, including after a failed ASSERT. The bound of 100
        // keeps a window that survives its ForceClose from hanging the run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        DLCStorePage::SetOpener(nullptr);
        DLCProductCatalogue::Global().SetProducts({});
        AssetIndex::Global().Reset();
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
        Win32Test::TearDown();
    }
    // One turn of the main loop: posted tasks first, then the window messages. The list reloads
    // through here after a catalogue change, so row counts are stale until it is called.
    void Deliver()
    {
        CXMessagePostTask::Get().Step();
        win32test::Pump();
    }
    std::string Title(UIWindow* window)
    {
        char16_t text[256] = {};
        // The zeroed buffer is one longer than the 255 passed here, so the text ends in a zero
        // even when a title is cut.
        GetWindowTextW(GetNativeWindow(window), text, 255);
        std::string out;
        // Each UTF-16 unit is narrowed to one char, which is right for plain ASCII titles only.
        for (const char16_t* c = text; *c; ++c)
            out.push_back(char(*c));
        return out;
    }
};

TEST_F(DLCWindowsTest, OneWindowWhoseRowsFollowTheCatalogueAndItsBusySpinner)
{
    // Busy is set before the window exists, so this checks that a new window picks up the current
    // state and not only later changes.
    DLCProductCatalogue::Global().SetBusy(true);
    HolvarContentDLCWindow* window = HolvarContentDLCWindow::Show();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(HolvarContentDLCWindow::Show(), window) << "asked again, the open window comes forward";
    EXPECT_EQ(Title(window), "Purchase Content");
    HolvarContentDLCList* list = window->List();
    EXPECT_EQ(list->GetRowCount(), 0);
    EXPECT_TRUE(list->Spinner()->IsVisible());

    // Two changes in a row, products and then busy, with no turn between them; the single Deliver
    // below has to be enough for both.
    DLCProductCatalogue::Global().SetProducts(
        {Product("SKU-1", "Alpine Line", "$9.99"), Product("SKU-2", "Harbour Pack", "$4.99")});
    DLCProductCatalogue::Global().SetBusy(false);
    EXPECT_EQ(list->GetRowCount(), 0) << "the reload comes on a later turn";
    Deliver();
    ASSERT_EQ(list->GetRowCount(), 2);
    EXPECT_EQ(std::string(list->GetRowText(1).View()), "Harbour Pack");
    EXPECT_FALSE(list->Spinner()->IsVisible());
    EXPECT_EQ(list->GetRowHeight(0), HolvarContentDLCList::kRowHeight);

    window->RaiseMessage("ForceClose");
    // The window is gone from Current() only once the close has been pumped through.
    win32test::Pump();
    EXPECT_EQ(HolvarContentDLCWindow::Current(), nullptr);
}

TEST_F(DLCWindowsTest, TheDoubleClickTheMoreLinkAndTheMenuOpenOneDetailsWindowPerProduct)
{
    // The second id holds characters with a meaning in a query string. It must come out as
    // a%26b%3dc%20d; a bare & would end the sku value after "a". The catalogue is filled before
    // the window opens, so the rows are there without a Deliver.
    DLCProductCatalogue::Global().SetProducts(
        {Product("SKU-1", "Alpine Line", "$9.99"), Product("a&b=c d", "Harbour Pack", "$4.99")});
    HolvarContentDLCWindow* window = HolvarContentDLCWindow::Show();
    HolvarContentDLCList* list = window->List();
    ASSERT_EQ(list->GetRowCount(), 2);

    list->ActivateRow(0);
    ASSERT_EQ(DLCProductDetailsWindow::OpenCount(), 1u);
    // The "More" link of the same row: its part, and a click on it.
    const CageRect link = list->MoreLinkRect(0);
    ASSERT_FALSE(link.empty);
    // The middle of the link, so the hit does not depend on how the edges are counted.
    const CagePoint inside{(link.left + link.right) / 2, (link.top + link.bottom) / 2};
    EXPECT_EQ(list->HitTestPart(inside, 0), HolvarContentDLCList::kMorePart);
    // Same height but near the left edge: outside the link, a row's point belongs to its label.
    EXPECT_EQ(list->HitTestPart(CagePoint{5, inside.y}, 0), UITreeView::kLabelPart);
    // Row 7 does not exist in a list of two, so even a point inside the link hits no part.
    EXPECT_EQ(list->HitTestPart(inside, 7), UITreeView::kNoPart);
    // The link acts on the release of the button. Row 0's window is already open from the
    // activation above, so the count stays at 1.
    EXPECT_TRUE(list->HandlePartMouse(0, inside, 0, UICustomControl::kRelease));
    EXPECT_EQ(DLCProductDetailsWindow::OpenCount(), 1u) << "the same product's window";

    // The menu: nothing without a selection; view and purchase with one.
    CXMenu none(list);
    EXPECT_FALSE(list->BuildContextMenu(none));
    EXPECT_EQ(none.GetItemCount(), 0);
    // Both rows are selected to show that one menu command covers the whole selection.
    list->SetRowSelected(0, true);
    list->SetRowSelected(1, true);
    CXMenu menu(list);
    ASSERT_TRUE(list->BuildContextMenu(menu));
    ASSERT_EQ(menu.GetItemCount(), 2);
    EXPECT_EQ(std::string(menu.GetItemCommand(0).View()), "view-selected-product");
    EXPECT_EQ(std::string(menu.GetItemText(1).View()), "Purchase Product");
    // Item 1 is the purchase command. Alpine Line keeps the details window it already has and
    // Harbour Pack gets a new one, hence 2 in total, and the store page opens once for each
    // product in row order.
    ASSERT_TRUE(menu.Choose(1));
    EXPECT_EQ(DLCProductDetailsWindow::OpenCount(), 2u);
    EXPECT_EQ(Opened(),
              (std::vector<std::string>{"https://store.q8mgames.com/ingame_dlc/holvar.php?sku=SKU-1&ed=4",
                                        "https://store.q8mgames.com/ingame_dlc/holvar.php?sku=a%26b%3dc%20d&ed=4"}));
}

TEST_F(DLCWindowsTest, TheDetailsWindowShowsTheProductAndItsButtonOpensTheStorePage)
{
    // The product is handed over directly and is not in the catalogue, which is empty here. Its
    // empty id must neither disable the button nor stop the second call from finding the same
    // window.
    const DLCProduct product = Product("", "Nameless SKU", "free");
    DLCProductDetailsWindow* window = DLCProductDetailsWindow::ShowForProduct(product);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DLCProductDetailsWindow::ShowForProduct(product), window);
    EXPECT_EQ(Title(window), "Purchase Content");
    EXPECT_EQ(window->NameText(), "Nameless SKU");
    EXPECT_EQ(window->PriceText(), "free");
    EXPECT_EQ(window->DescriptionText(), "All about Nameless SKU");
    ASSERT_TRUE(window->StoreButton()->IsEnabled());
    // The message carries the button as its source, as a real click would, so the window can tell
    // which control was used.
    window->RaiseMessage(CXMessage("click", window->StoreButton()));
    // An empty product id still opens the page, with an empty sku.
    EXPECT_EQ(Opened(), std::vector<std::string>{"https://store.q8mgames.com/ingame_dlc/holvar.php?sku=&ed=4"});
    window->RaiseMessage("ForceClose");
    win32test::Pump();
    EXPECT_EQ(DLCProductDetailsWindow::OpenCount(), 0u);
}

// The window's client pixel as 0xRRGGBB.
uint32_t DetailsPixel(HWND hwnd, int x, int y)
{
    // The surface covers the whole window with its frame, while x and y count from the client
    // area. With a border of 4 and a title of 24, for example, client (130, 360) is surface (134,
    // 384).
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
    // The failure value has its top byte set, which a real pixel never has after the mask below,
    // so the two cannot be confused.
    if (x < 0 || y < 0 || x >= w || y >= h)
        return 0xFFFFFFFFu;
    return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu;
}

// The product image comes from the image service (here the tests' own HTTPS
// server on 127.0.0.1) through the download manager: one request for the
// product's first asset as image type 1, and the picture, in its own colours,
// over the thumbnail's place. A product without assets asks nothing.
TEST_F(DLCWindowsTest, TheDetailsWindowShowsTheProductImageOfItsFirstAsset)
{
    std::string jpeg = nettestfixture::ReadFile(VOSK_CONTENTMANAGER_FIXTURES "/product-image.jpg");
    // A missing fixture stops the test here, before it could look like a failed download.
    ASSERT_FALSE(jpeg.empty());
    nettestfixture::ResolveOnlyLoopback();
    const localserver::TestCertificates& tls = localserver::TestCertificates::Get();
    ASSERT_TRUE(tls.ok);
    // Guards the list below: the server's handler adds to it while the test's own thread reads it.
    std::mutex lock;
    std::vector<std::string> asked;
    localserver::HTTPServer site;
    ASSERT_TRUE(site.Start(
        [&](const localserver::HTTPRequest& request) {
            {
                std::lock_guard<std::mutex> hold(lock);
                // Recorded before the path is looked at, so a request for anything else also
                // counts against the single one expected.
                asked.push_back(request.target);
            }
            if (request.target.rfind("/websites/Qarv/GameClient/images.php?", 0) == 0)
                return localserver::MakeReply(200, jpeg, "Content-Type: image/jpeg\r\n");
            return localserver::MakeReply(404, "");
        },
        tls.cert, tls.key));
    const vosktest::TempFolder folder("vosk-dlc-images");
    const std::string host = "127.0.0.1:" + std::to_string(site.Port());
    DownloadManager manager(folder.Path() + "/internet");
    // The server's certificate is signed by the tests' own authority, so without this the HTTPS
    // connection would be refused.
    ASSERT_TRUE(manager.SetTrustFile(tls.ca));
    manager.SetWebHosts(nettestfixture::URL("https://" + host), nettestfixture::URL("https://127.0.0.2:1"));
    // The image service is on the account's web host: logged in already.
    HTTPCookieJar jar;
    jar.url = nettestfixture::URL("https://" + host);
    jar.Store("session=abc; Path=/");
    manager.SetCookieJar(jar);
    manager.SetLoggedIn(true);
    NetDownloadServices downloads(manager);
    // A cache folder of its own, new for this test, so no picture from an earlier run can take the
    // place of the request.
    KOBAssetImageCache images(CXString((folder.Path() + "/images").c_str()));
    images.SetService(CXString(host.c_str()), CXString("test client"));
    // Undoes the global changes on every way out, a failed ASSERT included. Declared after the
    // cache, the services, the manager and the server, it is destroyed before them, so the cache
    // shuts down while all it uses still exists.
    const struct Installed
    {
        KOBDownloadServices* previous;
        KOBAssetImageCache& images;
        ~Installed()
        {
            images.Shutdown();
            KOBDownloadServices::Install(previous);
            nettestfixture::ResolveNormally();
        }
    } installed{KOBDownloadServices::Install(&downloads), images};

    auto* bare = new DLCProductDetailsWindow(Product("SKU-0", "Empty Pack", "free"));
    // The cache has to be set before Refresh, so that the refresh works with the test's cache.
    bare->Thumbnail()->SetImageCache(&images);
    bare->Refresh();
    EXPECT_TRUE(bare->Thumbnail()->Asset().IsNull());

    // In the ordered set 400:101 comes before 400:205, so the first is the one whose image is
    // asked for.
    auto* window = new DLCProductDetailsWindow(
        Product("SKU-7", "Harbour Pack", "$4.99", {KUID(400, 101, 0), KUID(400, 205, 0)}));
    UIHolvarThumbnail* thumbnail = window->Thumbnail();
    ASSERT_NE(thumbnail, nullptr);
    thumbnail->SetImageCache(&images);
    window->Refresh();
    EXPECT_EQ(thumbnail->Asset(), KUID(400, 101, 0));
    EXPECT_EQ(thumbnail->Kind(), UIHolvarThumbnail::kProductImageKind);
    const CageRect frame = thumbnail->GetFrame();
    EXPECT_EQ(frame.left, 13);
    EXPECT_EQ(frame.top, 270);
    EXPECT_EQ(frame.right, 254);
    EXPECT_EQ(frame.bottom, 450);
    bare->SetVisible(true);
    window->SetVisible(true);

    // Nothing else drives the download here: each turn services the cache, runs the main thread's
    // tasks and repaints the window, so that a picture that has arrived is drawn.
    ASSERT_TRUE(win32test::PumpWhileWaiting(
        [&] {
            images.Service();
            CXMainTaskHost().Pump();
            UpdateWindow(GetNativeWindow(window));
            return thumbnail->LastShown() == UIHolvarThumbnail::Shown::kPicture;
        },
        std::chrono::seconds(60), 5))
        << "asked " << asked.size() << " pending " << thumbnail->IsRequestPending() << " shown "
        << int(thumbnail->LastShown()) << " downloads " << images.PendingCount();
    UpdateWindow(GetNativeWindow(window));
    win32test::Pump();
    {
        std::lock_guard<std::mutex> hold(lock);
        // The bare window was visible all along, so a single request also shows that it asked for
        // nothing.
        ASSERT_EQ(asked.size(), 1u) << "one fetch, for the first asset only";
        // The asset is sent as <kuid:400:101> in escaped form: %3c and %3e are the angle brackets,
        // %3a the colons. Version 0 is left out of the text.
        EXPECT_NE(asked[0].find("assetid=%3ckuid%3a400%3a101%3e&imagetype=1&imageindex=0&size=240&"),
                  std::string::npos)
            << asked[0];
    }
    // Close to the middle of the thumbnail's frame, which is (133, 360).
    const uint32_t pixel = DetailsPixel(GetNativeWindow(window), 130, 360);
    // JPEG does not keep colours exactly, so each channel may be off by 4: a red of 197 to 205
    // passes for 201. The mask keeps only the lowest byte, which is why the caller shifts the
    // pixel.
    const auto near = [](uint32_t value, int expected) { return std::abs(int(value & 0xFF) - expected) <= 4; };
    EXPECT_TRUE(near(pixel >> 16, 201) && near(pixel >> 8, 120) && near(pixel, 41)) << std::hex << pixel;
    EXPECT_TRUE(bare->Thumbnail()->Asset().IsNull());
    EXPECT_FALSE(bare->Thumbnail()->IsRequestPending());
    // Closed while the cache is still alive, since both thumbnails were given a pointer to it.
    window->RaiseMessage("ForceClose");
    bare->RaiseMessage("ForceClose");
    win32test::Pump();
}

} // namespace
