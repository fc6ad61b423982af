// Every content-manager window on a real desktop: a private Xvfb through the
// window layer's desktop driver. Each window is opened, used, screenshotted
// (into the artefacts folder), checked by its pixels and closed; the install
// progress window is checked on the screen itself, over the content window.

#include "filters/SearchFilterListWindow.h"
#include "list/HolvarContentCommands.h"
#include "list/HolvarContentList.h"
#include "results/ResultsLogWindow.h"
#include "tasks/KOBTaskHolvarContent.h"
#include "tasks/KOBTaskInstallContent.h"
#include "window/AssetDetailsWindow.h"
#include "window/ContentSearchPanel.h"
#include "window/HolvarContentWindow.h"

#include "Win32Controls.h"
#include "gdi/Screenshot.h"
#include "gdi/WindowSurfaces.h"
#include "native/NativeUIElement.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessagePostTask.h"
#include "tasks/CXTaskHost.h"
#include "threads/CXThread.h"
#include "views/UIScrollFrame.h"
#include "workers/HolvarWorker.h"

#include "ContentTaskTestSupport.h"
#include "DesktopTestSupport.h"
#include "ThreeAssetFixture.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kBackground = 0xD6D1CCu; // standard colour 0
constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kNoImage = 0xCC6666u; // an icon control without its image

// A window's client pixels as its surface holds them (0xRRGGBB).
class Surface
{
public:
    explicit Surface(UIWindow* window) : m_hwnd(window ? window->GetHWND() : nullptr)
    {
        if (!m_hwnd)
            return;
        RECT outer{};
        GetWindowRect(m_hwnd, &outer);
        POINT origin{0, 0};
        ClientToScreen(m_hwnd, &origin);
        m_dx = origin.x - outer.left;
        m_dy = origin.y - outer.top;
        m_read = win32::WindowSurfaces::Read(m_hwnd, &m_width, &m_height, &m_px);
    }
    bool Read() const { return m_read; }
    uint32_t At(int x, int y) const
    {
        x += m_dx;
        y += m_dy;
        if (!m_read || x < 0 || y < 0 || x >= m_width || y >= m_height)
            return 0xFFFFFFFFu;
        return m_px[size_t(y) * size_t(m_width) + size_t(x)] & 0xFFFFFFu;
    }
    // How many colours the client area shows (a blank or unpainted window shows one).
    size_t Colours() const
    {
        std::set<uint32_t> seen;
        for (int y = m_dy; y < m_height; y += 3)
            for (int x = m_dx; x < m_width; x += 3)
                seen.insert(m_px[size_t(y) * size_t(m_width) + size_t(x)] & 0xFFFFFFu);
        return seen.size();
    }

private:
    HWND m_hwnd;
    int m_dx = 0;
    int m_dy = 0;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_px;
    bool m_read = false;
};

// Runs the main thread's tasks and messages until done, for at most the limit.
bool Await(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    return vosktest::PumpFor(
        [&] {
            CXMainTaskHost().Pump();
            CXMessagePostTask::Get().Step();
            return done();
        },
        limit);
}

// Lets the desktop deliver and the windows paint.
void Show()
{
    Await([] { return false; }, std::chrono::milliseconds(300));
}

std::string Artefact(const char* name)
{
    return vosktest::ArtefactsFolder() + "/" + name;
}

void Save(UIWindow* window, const char* name)
{
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(win32::Screenshot::SaveWindow(window->GetHWND(), Artefact(name))) << name;
}

template <class T>
T* FrontWindowOf()
{
    return dynamic_cast<T*>(UIWindow::GetFrontWindow(false));
}

void CloseWindow(UIWindow* window)
{
    window->RaiseMessage("Close");
    Show();
}

// The content window, its custom rows, the saved-filter window, the
// details window, a results window and a view command's window.
void UseTheContentWindows(const vosktest::ThreeAssetDatabase& database)
{
    (void)database;
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Await([&] { return !window->IsQuerying() && window->List()->GetRowCount() == 3; }));
    Show();
    Save(window, "cm-use-list.png");
    {
        const Surface list(window);
        ASSERT_TRUE(list.Read());
        // The bar beside the filter label, and the list's white below its rows.
        EXPECT_EQ(list.At(5, 5), kBackground);
        EXPECT_EQ(list.At(300, window->ScrollFrame()->GetFrame().bottom - 40), kWhite);
    }

    // Custom rows: the bar's background beside them, their icons loaded.
    ContentSearchPanel* panel = window->SearchPanel();
    panel->SelectFilter(static_cast<int32_t>(panel->Presets().size()) + 1);
    ASSERT_TRUE(Await([&] { return !window->IsQuerying(); }));
    Show();
    Save(window, "cm-use-custom-filter.png");
    {
        const Surface custom(window);
        const int32_t w = window->GetWidth();
        for (size_t i = 0; i < panel->GetRows().size(); ++i) {
            const int32_t y = UISearchFilterPanel::kBarHeight + int32_t(i) * UISearchFilterPanel::kRowHeight;
            EXPECT_EQ(custom.At(5, y + 15), kBackground) << "row " << i;
            EXPECT_NE(custom.At(w - 21, y + 14), kNoImage) << "the add icon of row " << i;
            EXPECT_NE(custom.At(w - 41, y + 14), kNoImage) << "the remove icon of row " << i;
        }
    }

    // The saved filters' window: opened from the bar, closed by the user.
    panel->RaiseMessage("edit-search-filters");
    Show();
    auto* filters = FrontWindowOf<SearchFilterListWindow>();
    ASSERT_NE(filters, nullptr) << "no saved-filter window";
    Save(filters, "cm-use-saved-filters.png");
    {
        const Surface shown(filters);
        ASSERT_TRUE(shown.Read());
        EXPECT_GT(shown.Colours(), 2u) << "the saved filters are drawn";
    }
    CloseWindow(filters);
    EXPECT_EQ(FrontWindowOf<SearchFilterListWindow>(), nullptr);

    // The details window: its thumbnail area white (the fixture has no pictures).
    AssetDetailsWindow* details = AssetDetailsWindow::ShowForAsset(KUID(400, 101, 0));
    ASSERT_NE(details, nullptr);
    Show();
    // A loaded desktop can paint the window later than the pause: wait for its thumbnail.
    Await([&] { return Surface(details).At(130, 360) == kWhite; });
    Save(details, "cm-use-details.png");
    {
        const Surface shown(details);
        ASSERT_TRUE(shown.Read());
        EXPECT_EQ(shown.At(5, 5), kBackground);
        EXPECT_EQ(shown.At(130, 360), kWhite) << "the thumbnail";
        EXPECT_GT(shown.Colours(), 3u);
    }
    CloseWindow(details);
    EXPECT_EQ(AssetDetailsWindow::OpenCount(), 0u);

    // A results window whose job reports an error opens its details.
    auto* results = dynamic_cast<ResultsLogWindow*>(KOBTaskHolvarContent::StartWithWindow(
        CXString("Check for Errors"), new cmtest::LambdaJob([](KOBTask& task) {
            task.AddMessage(1, "checking");
            task.AddMessage(3, "it broke");
        }),
        false));
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(Await([&] { return results->IsDetailsShown() && !results->IsProgressVisible(); }));
    Show();
    Save(results, "cm-use-results.png");
    {
        const Surface shown(results);
        ASSERT_TRUE(shown.Read());
        EXPECT_EQ(shown.At(3, 3), kBackground);
        EXPECT_GT(shown.Colours(), 3u) << "the status line and the log are drawn";
    }
    CloseWindow(results);

    // A view command's window lists what it found.
    const std::vector<HolvarContentWindow*> before = HolvarContentWindow::OpenWindows();
    ASSERT_TRUE(HolvarContentCommands::Run(CXString("context-view-asset-dependencies"), {KUID(400, 102, 1)}, {}, window));
    HolvarContentWindow* dependencies = nullptr;
    for (HolvarContentWindow* w : HolvarContentWindow::OpenWindows())
        if (std::find(before.begin(), before.end(), w) == before.end())
            dependencies = w;
    ASSERT_NE(dependencies, nullptr);
    ASSERT_TRUE(Await([&] { return !dependencies->IsQuerying() && dependencies->List()->GetRowCount() == 1; }));
    Show();
    Save(dependencies, "cm-use-dependencies.png");
    EXPECT_EQ(Surface(dependencies).At(5, 5), kBackground);
    CloseWindow(dependencies);
    window->RaiseMessage("ForceClose");
    Show();
}

// An install started before the content window opens: its progress window
// stays in front on the screen, and the list fills.
void InstallUnderAContentWindow(const vosktest::ThreeAssetDatabase& database)
{
    const CXString title(InterfaceTextDB::GetString("$kobtask_inst_title", true).TextOrEmpty());
    KOBTaskInstallContent::PathSet paths = {CXString(database.Source().c_str())};
    auto* progress = dynamic_cast<ResultsLogWindow*>(
        KOBTaskHolvarContent::StartWithWindow(title, new KOBTaskInstallContent(paths, true), false));
    ASSERT_NE(progress, nullptr);
    HolvarContentWindow* window = HolvarContentWindow::OpenNew();
    ASSERT_NE(window, nullptr);
    Show();
    // On the screen, the middle of the progress window shows the progress window.
    RECT frame{};
    GetWindowRect(progress->GetHWND(), &frame);
    const std::string screen = Artefact("cm-use-install-screen.png");
    ASSERT_EQ(vosktest::RunQuiet({"import", "-window", "root", screen}), 0);
    const int x = (frame.left + frame.right) / 2;
    const int y = frame.top + 12;
    int w = 0;
    int h = 0;
    std::vector<uint32_t> own;
    ASSERT_TRUE(win32::WindowSurfaces::Read(progress->GetHWND(), &w, &h, &own));
    char expected[8];
    std::snprintf(expected, sizeof expected, "%06X", own[size_t(y - frame.top) * size_t(w) + size_t(x - frame.left)] & 0xFFFFFFu);
    // The layer's order from the top (P progress, C content, v/h other shown/hidden) for the message.
    std::string order;
    for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
        order += (h == progress->GetHWND() ? "P" : h == window->GetHWND() ? "C" : (IsWindowVisible(h) ? "v" : "h"));
    RECT cf{};
    GetWindowRect(window->GetHWND(), &cf);
    EXPECT_EQ(vosktest::PixelOf(screen, x, y), expected) << "the progress window is not on top " << order << " P " << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom << " C " << cf.left << "," << cf.top << "," << cf.right << "," << cf.bottom;
    Save(progress, "cm-use-install.png");
    ASSERT_TRUE(Await([&] { return !window->IsQuerying() && window->List()->GetRowCount() == 3; }))
        << window->List()->GetRowCount() << " assets listed";
    Show();
    Save(window, "cm-use-installed.png");
    window->RaiseMessage("ForceClose");
    if (UIWindow* left = FrontWindowOf<ResultsLogWindow>())
        left->RaiseMessage("ForceClose");
    Show();
}

void UseEveryWindow()
{
    vosktest::DesktopSession desktop;
    ASSERT_TRUE(desktop.Start());
    CXThreadInitMain();
    win32::RegisterControlClasses();
    UIWindow::ResetApplicationState();
    InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
    InterfaceTextDB::Invalidate();
    if (!HolvarWorker::Singleton())
        HolvarWorker::CreateSingleton();
    ContentTaskWindowFactory::Install(&ResultsLogWindow::Factory());
    {
        vosktest::ThreeAssetDatabase database;
        ASSERT_TRUE(database.Ready());
        UseTheContentWindows(database);
    }
    {
        vosktest::ThreeAssetDatabase empty(false);
        ASSERT_TRUE(empty.Ready());
        InstallUnderAContentWindow(empty);
        EXPECT_EQ(KOBTaskHolvarContent::CancelAllAndWait(5000), 0u);
    }
    ContentTaskWindowFactory::Install(nullptr);
    DestroyHolderWindow();
    vosktest::PumpFor(std::chrono::milliseconds(0));
    win32::SdlDriver::Shutdown();
}

} // namespace

TEST(ContentManagerWindowsOnADesktop, EachWindowOpensDrawsAndCloses)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the desktop driver's windows are left out of the ThreadSanitizer build";
#endif
    if (!vosktest::XvfbServer::Available() || vosktest::RunQuiet({"sh", "-c", "command -v import"}) != 0)
        GTEST_SKIP() << "Xvfb or ImageMagick is not installed";
    EXPECT_TRUE(vosktest::RunDesktopTestInChild([] { UseEveryWindow(); })) << "the child's failures are printed above";
}
