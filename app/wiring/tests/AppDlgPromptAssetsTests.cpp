/*
 * Exercises two dialogs of the gameplay menu: a prompt that lists missing assets and lets the
 * player continue or cancel, and a download window that fetches what is not installed. The prompt
 * is first driven as plain logic against a counting host. It is then driven as a real window built
 * from the installed layout and strings, both directly and through the menu host. The window tests
 * rest on a fixture that sets the shared settings, strings and layout accessor before a window is
 * made and clears them afterwards. Windows are created with new and handed to the window system,
 * so a closed window stays readable until the system's next update deletes it.
 */
#include "AppDlgPromptAssets.h"
#include "AppGameplayMenuDownloads.h"
#include "AppGameplayMenuHost.h"

#include "downloads/DownloadTaskSource.h"
#include "downloads/IDownloadList.h"
#include "dialog/DialogRect.h"
#include "draw/DisplayInterface.h"

#include "controls/OverlayButton.h"
#include "droplist/IDropList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "layout/WidgetLayoutElements.h"
#include "static/IStatic.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "tests/ElementTestSupport.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace appdlgpromptassetstests {

// Takes the window's place for the logic tests. It translates two keys and returns any other key
// unchanged, so a wrong key shows up in the compared text. A close is counted rather than carried
// out, which lets a test tell one request from two.
struct Host : DialogHost
{
    int32_t closes = 0;
    std::string Localise(const std::string& key) const override
    {
        if (key == "$cm_unknown")
            return "Unknown";
        if (key == "$generic_results_warning")
            return "Warning";
        return key;
    }
    float MeasureWidestLine(const std::string& text) const override { return float(text.size()); }
    float GetLineHeight() const override { return 15.0f; }
    std::vector<std::string> GetBoundCommands(const std::string&, uint32_t) const override { return {}; }
    void CloseWindow() override { ++closes; }
};

// Name() knows kNamed alone, so kNameless takes the path of an asset without a name. kSaved is the
// saved game's id: the prompt hands it back and is not expected to list it.
const KUID kNamed(200, 1, 0);
const KUID kNameless(200, 2, 3);
const KUID kSaved(200, 9, 0);

// The name lookup handed to the dialogs. An empty result means "no name", which the prompt's rows
// turn into "Unknown" and the download list into the KUID's text.
std::string Name(const KUID& kuid)
{
    return kuid == kNamed ? "Goods Shed" : "";
}

std::string Text(const KUID& kuid)
{
    // The pointer is tested before use because building a std::string from a null pointer is
    // undefined behaviour.
    const CXString text = kuid.ToStringWithPrefix("");
    return text.Text() ? text.Text() : "";
}

TEST(DlgPromptAssets, RowsNameEachAssetAndANamelessOneAsUnknown)
{
    Host host;
    // The set is written with kNameless first while the expected rows start with kNamed, so rows
    // in the order of writing would fail the test. The null continue callback is allowed here
    // because no button is pressed.
    DlgPromptAssets prompt(host, "Some assets are missing.", KUIDSet{kNameless, kNamed}, kSaved, nullptr, Name);
    EXPECT_EQ(prompt.GetCaption(), "Some assets are missing.");
    EXPECT_EQ(prompt.GetTitle(), "Warning");
    EXPECT_EQ(prompt.GetSavedGame(), kSaved);
    // The set's order, KUID text first.
    const std::vector<std::string> rows = {Text(kNamed) + ", Goods Shed", Text(kNameless) + ", Unknown"};
    EXPECT_EQ(prompt.GetRows(), rows);
    EXPECT_EQ(host.closes, 0);
}

TEST(DlgPromptAssets, ContinueRunsOnceBeforeTheCloseAndCancelRunsNothing)
{
    // One run against a fresh host and prompt: the events in order, then how often continue and
    // the host's close must have happened.
    struct Case
    {
        std::vector<std::pair<std::string, int32_t>> events;
        int runs;
        int closes;
    };
    // Code 1 is a press; L_WV continues and R_WV cancels. In the second case the first press gives
    // one run and one close, and the second meets a closed prompt, so both counts stay at 1. In
    // the fourth case the cancel closes first, so the later continue press leaves runs at 0.
    const Case cases[] = {
        {{{"L_WV", 1}}, 1, 1},
        {{{"L_WV", 1}, {"L_WV", 1}}, 1, 1},
        {{{"R_WV", 1}}, 0, 1},
        {{{"R_WV", 1}, {"L_WV", 1}}, 0, 1},
        // Not a press, or another element: nothing.
        {{{"L_WV", 2}, {"LIST", 1}, {"CAPT", 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        Host host;
        int runs = 0;
        bool closedWhenRun = true;
        DlgPromptAssets* seen = nullptr;
        DlgPromptAssets prompt(
            host, "m", KUIDSet{kNamed}, kSaved,
            [&](DlgPromptAssets& p) {
                ++runs;
                seen = &p;
                // Sampled inside the callback, since after the event the prompt is closed either
                // way. False here proves that continue ran while the prompt was still open.
                closedWhenRun = host.closes > 0 || p.IsClosed();
            },
            Name);
        for (const auto& [id, code] : c.events)
            prompt.OnChildEvent(id, code);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(host.closes, c.closes);
        EXPECT_EQ(prompt.IsClosed(), c.closes == 1);
        // seen and closedWhenRun get their values in the callback alone, so they say nothing in
        // the cases where it never ran.
        if (runs) {
            EXPECT_EQ(seen, &prompt);
            EXPECT_FALSE(closedWhenRun);
        }
    }
}

// User settings of the test's own (the download list reads one).
class Settings final : public UISettingsStore
{
public:
    // Writes report success but are not kept, so no setting carries over from one test to the
    // next.
    std::string GetString(const char*, const char*) override { return ""; }
    bool SetString(const char*, const char*, const std::string&) override { return true; }
};

// The prompt's window over the installation's own layout and strings, in a
// window system of the test's.
class DlgPromptAssetsWindowTest : public ::testing::Test
{
protected:
    // These are static settings shared by the whole program, so they must be in place before a
    // test builds its first window. TearDown undoes the pointers and the string folder.
    void SetUp() override
    {
        UISettingsStore::Set(&settings);
        RegisterWidgetLayoutElements();
        InterfaceTextDB::SetFolder(CXString(VOSK_RESOURCES_DIR));
        InterfaceTextDB::Invalidate();
        // The fixture keeps this reference for the length of the test because the layout window is
        // handed the plain pointer, which has to stay good until TearDown replaces it with null.
        m_accessor = CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(VOSK_RESOURCES_DIR), CXString("resources")));
        LayoutDialogWindow::SetLayoutAccessor(m_accessor.Get());
        system.SetScreenSize(1024, 768);
    }
    void TearDown() override
    {
        // Comes first so that windows a test has closed are deleted while the layout accessor,
        // strings and settings are still set.
        system.Update();
        LayoutDialogWindow::SetLayoutAccessor(nullptr);
        InterfaceTextDB::SetFolder(CXString(""));
        InterfaceTextDB::Invalidate();
        UISettingsStore::Set(nullptr);
    }
    // A left press and release on the window's overlay button, as the
    // pointer gives them to it.
    static void ClickOverlay(LayoutDialogWindow& window, int32_t side)
    {
        // Side 0 is the accept button and side 1 the close button. A failed ASSERT here returns
        // from this helper alone, so the calling test carries on to its own checks.
        OverlayButton* button = window.GetOverlay(side);
        ASSERT_NE(button, nullptr);
        const UIPoint centre{(button->left + button->right) / 2.0f, (button->top + button->bottom) / 2.0f};
        ASSERT_TRUE(button->HitTest(centre));
        button->OnMouseButton(0, centre, UIMouse::kLeftDown);
        button->OnPointerUp(0);
    }
    // Expected texts come from the same string table the window reads, so the tests do not depend
    // on the wording or language installed.
    static std::string Localised(const char* key) { return InterfaceTextDB::GetString(key, false).TextOrEmpty(); }

    // Members are destroyed in reverse order: the window system goes first, while the accessor,
    // the faces and the settings still exist. Keep it last when adding members.
    Settings settings;
    uitest::FixedFaces faces;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    UIWindowSystem system;
};

TEST_F(DlgPromptAssetsWindowTest, TheWindowShowsTheMessageTheRowsAndContinueAndCancel)
{
    // Never deleted here: the window becomes the system's child, and the Close at the end leaves
    // it to the update in TearDown.
    auto* window = new DlgPromptAssetsWindow(&system, "Some assets are missing.", KUIDSet{kNameless, kNamed}, kSaved,
                                             nullptr, Name);
    EXPECT_EQ(window->GetLayerName(), "DlgPromptAssets");
    EXPECT_EQ(window->GetParent(), &system);
    auto* caption = dynamic_cast<IStatic*>(window->Find("CAPT"));
    ASSERT_NE(caption, nullptr);
    EXPECT_STREQ(caption->GetText().TextOrEmpty(), "Some assets are missing.");
    auto* list = dynamic_cast<IDropList*>(window->Find("LIST"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->AnchorBottom());
    EXPECT_TRUE(list->AnchorRight());
    // An ASSERT because the row lookups below need both rows to exist.
    ASSERT_EQ(list->GetEntryList().RowCount(), 2);
    EXPECT_EQ(std::string(list->GetEntryList().RowAt(0)->name.TextOrEmpty()), Text(kNamed) + ", Goods Shed");
    EXPECT_EQ(std::string(list->GetEntryList().RowAt(1)->name.TextOrEmpty()),
              Text(kNameless) + ", " + Localised("$cm_unknown"));
    // Continue is the frame's accept button, cancel its close button.
    EXPECT_EQ(window->GetOverlay(0)->GetKind(), LayoutDialogWindow::kAccept);
    EXPECT_EQ(window->GetOverlay(1)->GetKind(), LayoutDialogWindow::kCloseButton);
    EXPECT_EQ(window->GetPrompt().GetTitle(), Localised("$generic_results_warning"));
    window->Close();
}

// The frame wears the prompt's title in a tab along the window's top edge:
// the title bars' band across the window's width with the title's glyphs on
// it. Without a title nothing is drawn above the window.
TEST_F(DlgPromptAssetsWindowTest, TheFrameWearsThePromptsTitleInATabAboveTheWindow)
{
    auto* window = new DlgPromptAssetsWindow(&system, "m", KUIDSet{kNamed}, kSaved, nullptr, Name);
    EXPECT_EQ(window->GetTitle(), Localised("$generic_results_warning"));
    ASSERT_FALSE(window->GetTitle().empty());
    // y grows downwards and the tab lies above the window's top edge, so the top must be at least
    // one title height below the screen's edge.
    EXPECT_GE(window->top, DialogRect::kTitleHeight) << "the tab stays on the screen";
    // What a draw puts in the tab's band: the band's own quad, and the rest.
    auto drawn = [&](size_t& band, size_t& others) {
        // A new target for each draw, so the second count holds nothing left from the first.
        uitest::RecordingDrawTarget target(1024, 768);
        uitest::DrawOnce(*window, target);
        band = others = 0;
        const float y0 = window->top - DialogRect::kTitleHeight;
        for (const auto& call : target.calls) {
            // inTab needs all vertices of a call inside the tab, with half a pixel of slack, while
            // above needs just one vertex over the window's top. With a top of 100 and a title
            // height of 20, a quad from y 80 to 100 is both, and one from 100 to 140 is not above
            // and gets skipped.
            bool inTab = true, above = false;
            for (const UIVertex& v : call.vertices) {
                inTab = inTab && v.y >= y0 - 0.5f && v.y <= window->top + 0.5f && v.x >= window->left - 0.5f &&
                        v.x <= window->right + 0.5f;
                above = above || v.y < window->top - 0.5f;
            }
            if (!above)
                continue;
            // The band is known by its shape: four vertices, the first on the tab's upper edge and
            // the second a full window width to its right. This relies on the quad's vertices
            // starting along its top edge.
            const bool wholeBand = inTab && call.vertices.size() == 4 &&
                                   std::abs(call.vertices[0].y - y0) < 0.5f &&
                                   std::abs(call.vertices[1].x - call.vertices[0].x - window->Width()) < 0.5f;
            ++(wholeBand ? band : others);
            // Reached for calls with something above the window, so anything drawn there but
            // outside the tab fails the test.
            EXPECT_TRUE(inTab) << "drawn in the tab";
        }
    };
    size_t band = 0, glyphs = 0;
    drawn(band, glyphs);
    EXPECT_EQ(band, 1u);
    EXPECT_GT(glyphs, 0u) << "the title's text";
    window->SetTitle("");
    drawn(band, glyphs);
    EXPECT_EQ(band + glyphs, 0u);
    window->Close();
}

TEST_F(DlgPromptAssetsWindowTest, AClickOnContinueRunsItOnceAndOnCancelRunsNothingAndBothClose)
{
    for (const int32_t side : {0, 1}) {
        SCOPED_TRACE(side);
        // The callbacks hold references to these counters. That works because the update below
        // deletes the window within the same turn of the loop.
        int continued = 0, closed = 0;
        auto* window = new DlgPromptAssetsWindow(
            &system, "m", KUIDSet{kNamed}, kSaved,
            [&](DlgPromptAssets& prompt) {
                ++continued;
                EXPECT_EQ(prompt.GetSavedGame(), kSaved);
                // The close callback must not have run yet when continue does.
                EXPECT_EQ(closed, 0);
            },
            Name, [&] { ++closed; });
        ClickOverlay(*window, side);
        EXPECT_TRUE(window->IsWindowClosed());
        EXPECT_EQ(continued, side == 0 ? 1 : 0);
        // The window system deletes it at its next update; the close runs then, once.
        system.Update();
        EXPECT_EQ(closed, 1);
        EXPECT_EQ(system.FirstChild(), nullptr);
    }
}

TEST_F(DlgPromptAssetsWindowTest, TheMenuHostOpensThePromptInItsWindowsAndClosesItWithoutContinuing)
{
    AppGameplayMenuHost::Services services;
    // The host asks for the window system through this function, so its windows land in the
    // fixture's system, where FirstChild finds them.
    services.windows = [this] { return &system; };
    AppGameplayMenuHost host(std::move(services));
    int continued = 0;
    const uint64_t handle = host.ShowAssetPrompt("Saved with other assets.", KUIDSet{kNamed}, kSaved,
                                                 [&] { ++continued; });
    ASSERT_NE(handle, 0u);
    auto* window = dynamic_cast<DlgPromptAssetsWindow*>(system.FirstChild());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPrompt().GetCaption(), "Saved with other assets.");
    EXPECT_EQ(window->GetPrompt().GetSavedGame(), kSaved);
    host.CloseDialog(handle);
    // Must be read before the update, which deletes the window and leaves this pointer dangling.
    EXPECT_TRUE(window->IsWindowClosed());
    system.Update();
    EXPECT_EQ(continued, 0);

    // Continued by a click: the menu's continue runs once.
    const uint64_t second = host.ShowAssetPrompt("again", KUIDSet{kNamed}, kSaved, [&] { ++continued; });
    ASSERT_NE(second, 0u);
    auto* again = dynamic_cast<DlgPromptAssetsWindow*>(system.FirstChild());
    ASSERT_NE(again, nullptr);
    ClickOverlay(*again, 0);
    system.Update();
    EXPECT_EQ(continued, 1);
    // Gone: closing its handle now is nothing.
    host.CloseDialog(second);
}

// Downloads that finish at their first step; the installed assets are
// those the test names.
class InstantTask final : public DownloadListTask
{
public:
    int32_t GetState() const override { return m_state; }
    void SetState(int32_t state) override { m_state = state; }
    // A range test, so it depends on the running states lying in one unbroken run from kResolving
    // to kInstalling.
    bool IsRunning() const override { return m_state >= kResolving && m_state <= kInstalling; }
    float GetProgress() const override { return 1.0f; }
    double GetDownloadedBytes() const override { return 0.0; }
    std::string GetStatusText(bool) const override { return ""; }
    void Retry() override { m_state = kIdle; }
    void Update(float) override
    {
        // Only a started task completes. An idle one stays idle however often it is updated, which
        // the download test uses to show that nothing began early.
        if (IsRunning())
            m_state = kComplete;
    }
    bool Release(bool) override { return true; }

private:
    int32_t m_state = kIdle;
};

// Hands out instant tasks and records each request in order. The lock covers the record and the
// installed set because the list works through a worker as well as the test's own calls.
class InstantSource final : public DownloadTaskSource
{
public:
    explicit InstantSource(std::set<KUID> installed) : m_installed(std::move(installed)) {}
    std::unique_ptr<DownloadListTask> MakeTask(const KUID& kuid, const CXURL&) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        made.push_back(kuid);
        return std::make_unique<InstantTask>();
    }
    bool IsInstalled(const KUID& kuid) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_installed.count(kuid) != 0;
    }
    std::string FormatAmount(double) override { return ""; }
    // Returns a copy taken under the lock, so the caller can go through it while more tasks are
    // being made.
    std::vector<KUID> Made()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return made;
    }

private:
    std::mutex m_lock;
    std::set<KUID> m_installed;
    std::vector<KUID> made;
};

TEST_F(DlgPromptAssetsWindowTest, TheDownloadDialogOffersWhatIsNotInstalledAndClosesOnceItHasArrived)
{
    const KUID installed(200, 5, 0);
    InstantSource source({installed});
    int closed = 0;
    auto* window = new DlgMenuDownloadWindow(&system, KUIDSet{kNameless, installed, kNamed}, Name, [&] { ++closed; },
                                             &source);
    // The installed asset is not offered; a nameless one is its KUID text.
    EXPECT_EQ(window->GetOffered(), (std::vector<KUID>{kNamed, kNameless}));
    IDownloadList* list = window->GetList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_EQ(list->EntryAt(0)->GetKUID(), kNamed);
    EXPECT_NE(std::string(list->EntryAt(0)->GetTitle().TextOrEmpty()).find("Goods Shed"), std::string::npos);
    EXPECT_NE(std::string(list->EntryAt(1)->GetTitle().TextOrEmpty()).find(Text(kNameless)), std::string::npos);
    EXPECT_FALSE(window->Find("LIST")->IsVisible());
    // Nothing downloads before Download is pressed.
    list->WaitForWorkerPasses(2);
    // A started task would be running or complete by now, so idle after two worker passes means
    // the list began nothing by itself.
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(list->EntryAt(row)->GetTaskState(), DownloadListTask::kIdle);
    // Tasks may already have been made for the idle rows. The count marks where those end, so the
    // later check sees just the ones made by the press: with 2 before and 4 after, it compares the
    // last 2.
    const size_t madeBefore = source.Made().size();

    // Download fetches them all; once the list has drawn what finished, the
    // dialog is complete and its Download button continues, which closes it.
    IElement* download = window->Find("DWNL");
    ASSERT_NE(download, nullptr);
    download->OnChildEvent(download, 1);
    list->WaitForWorkerPasses(3);
    uitest::RecordingDrawTarget target;
    // At most three tries, ending as soon as the dialog is complete. Each waits for the worker,
    // draws, and then checks progress, in that order, because completion depends on the list
    // having drawn the finished rows. The time passed rises from 1.0 to 3.0.
    for (int pass = 0; pass < 3 && !window->GetDialog().IsCompleted(); ++pass) {
        list->WaitForWorkerPasses(1);
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        window->Draw(display);
        display.End();
        window->GetDialog().CheckProgress(1.0 + pass);
    }
    // One download of each, in the list's order.
    const std::vector<KUID> made = source.Made();
    EXPECT_EQ(std::vector<KUID>(made.begin() + std::ptrdiff_t(madeBefore), made.end()),
              (std::vector<KUID>{kNamed, kNameless}));
    ASSERT_TRUE(window->GetDialog().IsCompleted());
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(list->EntryAt(row)->GetTaskState(), DownloadListTask::kComplete);
    // Completion alone does not close the dialog; that takes the second press of the same button.
    EXPECT_EQ(closed, 0);
    download->OnChildEvent(download, 1);
    EXPECT_TRUE(window->IsWindowClosed());
    // No system update lies between the press and this check, so this close callback runs during
    // the press, unlike the prompt window's, which waits for the update.
    EXPECT_EQ(closed, 1);
}

TEST_F(DlgPromptAssetsWindowTest, TheMenuHostsDownloadDialogRunsItsCloseOnceWhenCancelled)
{
    AppGameplayMenuHost::Services services;
    services.windows = [this] { return &system; };
    AppGameplayMenuHost host(std::move(services));
    int closes = 0;
    // The close callback is the only one passed, so the menu hears of a cancel through it too.
    const uint64_t handle = host.ShowDownload(KUIDSet{kNamed}, [&] { ++closes; });
    ASSERT_NE(handle, 0u);
    auto* window = dynamic_cast<DlgMenuDownloadWindow*>(system.FirstChild());
    ASSERT_NE(window, nullptr);
    IElement* cancel = window->Find("CNCL");
    ASSERT_NE(cancel, nullptr);
    cancel->OnChildEvent(cancel, 1);
    EXPECT_TRUE(window->IsWindowClosed());
    EXPECT_EQ(closes, 1);
    // Gone from the host: closing the handle again runs nothing more.
    host.CloseDialog(handle);
    system.Update();
    // Counted again after both the repeated close and the window's deletion, since either could
    // have run the callback a second time.
    EXPECT_EQ(closes, 1);
}

} // namespace appdlgpromptassetstests
