/*
 * Drives the asset details window, and the openers that keep one window per world, with downloads,
 * services and settings replaced by fakes. A test shows assets, clicks elements by id and reads
 * back labels, description and list state. Downloads advance on the list's worker thread, which
 * reads the shared ledger, so the test thread locks the ledger to change it. The window learns of
 * the worker's results as the list draws, hence the loops that wait for a worker pass and then
 * draw. Windows are recorded in the fixture, whose TearDown() ends those still open.
 */
#include "assetdetails/AssetDetailsOpeners.h"
#include "assetdetails/DlgAssetDetailsWindow.h"

#include "dialogwindows/DialogWindows.h"

#include "controls/IButton.h"
#include "downloads/IDownloadList.h"
#include "element/UIServices.h"
#include "element/UIWindowSystem.h"
#include "static/IStatic.h"
#include "tests/ElementTestSupport.h"
#include "tests/LayoutTestSupport.h"
#include "textbox/ITextBox.h"
#include "ui/TextureGroup.h"

#include "assetapi/KOBAssetInfo.h"
#include "draw/DisplayInterface.h"
#include "state/W2WorldState.h"
#include "strings/InterfaceTextDB.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace assetdetailswindowtests {

// What the fake tasks may do, set by the test thread (its own lock).
struct Ledger
{
    // Held for one access at a time. The worker takes it inside a task's Update(), so a test that
    // kept it while waiting for a worker pass would never see that pass end.
    std::mutex lock;
    std::set<int32_t> installed;
    std::set<int32_t> finish; // content ids whose download completes at the next update
    std::map<int32_t, int32_t> made;
};

// Downloads until the ledger lets it complete; the list's lock guards its state.
class FakeTask : public DownloadListTask
{
public:
    // The ledger is kept by reference and must outlive the task; the fixture sees to that by
    // ending its windows before its members are destroyed.
    FakeTask(Ledger& ledger, int32_t id) : m_ledger(ledger), m_id(id) {}
    int32_t GetState() const override { return m_state; }
    void SetState(int32_t state) override { m_state = state; }
    // Relies on the order of the state constants, with both ends of the range included.
    bool IsRunning() const override { return m_state >= kResolving && m_state <= kInstalling; }
    float GetProgress() const override { return 0.5f; }
    double GetDownloadedBytes() const override { return 0.0; }
    std::string GetStatusText(bool) const override { return IsRunning() ? "working" : ""; }
    void Retry() override { m_state = kIdle; }
    // Ignores the elapsed time: completion depends on the ledger alone, so a test decides when a
    // download ends and no timing enters into it.
    void Update(float) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        // The running check keeps an idle or stopped task from jumping to complete just because
        // its id is listed. With 11 in the set, a running task for 11 completes here and one for
        // 12 stays as it is.
        if (m_ledger.finish.count(m_id) != 0 && IsRunning())
            m_state = kComplete;
    }
    bool Release(bool) override { return true; }

private:
    Ledger& m_ledger;
    int32_t m_id;
    int32_t m_state = kIdle;
};

class FakeSource : public DownloadTaskSource
{
public:
    explicit FakeSource(Ledger& ledger) : m_ledger(ledger) {}
    // Ignores the address. The content id alone ties a task to the ledger, so KUIDs that differ
    // only in their other parts would share one entry.
    std::unique_ptr<DownloadListTask> MakeTask(const KUID& kuid, const CXURL&) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        ++m_ledger.made[kuid.contentId];
        return std::make_unique<FakeTask>(m_ledger, kuid.contentId);
    }
    bool IsInstalled(const KUID& kuid) override
    {
        std::lock_guard<std::mutex> lock(m_ledger.lock);
        return m_ledger.installed.count(kuid.contentId) != 0;
    }
    // The conversion to int cuts the fraction: 12.7 reads "12 B".
    std::string FormatAmount(double bytes) override { return std::to_string(int(bytes)) + " B"; }

private:
    Ledger& m_ledger;
};

// Answers the window from plain containers and logs the calls that tests ask about in order, so
// calls.back() is the latest one. GetAuthorName() leaves no trace in the log.
struct Services : AssetDetailsServices
{
    std::map<int32_t, std::string> descriptions;
    std::vector<std::string> calls;
    std::string GetDescription(const KUID& kuid) override
    {
        // The store item test looks for this "desc" prefix to show that no description was asked
        // for.
        calls.push_back("desc " + std::to_string(kuid.contentId));
        // The map adds an empty string for an id it lacks, so an asset without a listed
        // description simply has an empty one.
        return descriptions[kuid.contentId];
    }
    // Built from the user id, not the content id: KUID(7, 11, 0) gives "author7".
    std::string GetAuthorName(const KUID& kuid) override { return "author" + std::to_string(kuid.userId); }
    // Hides the window besides logging the call, so a minimised window can be told from a closed
    // one: invisible, yet still open.
    void Minimise(LayoutDialogWindow& window) override
    {
        calls.push_back("minimise");
        window.SetVisible(false);
    }
    // Leaves the visibility alone, so a window seen again after this call was made visible by
    // other code than this fake.
    void Restore(LayoutDialogWindow&) override { calls.push_back("restore"); }
};

// Settings with nothing set, read by the list's worker too (no state);
// installed while the fixture lives.
struct NoSettings : UISettingsStore
{
    // The store is set statically, and the destructor clears it whatever was set since, so two of
    // these must not overlap.
    NoSettings() { UISettingsStore::Set(this); }
    ~NoSettings() override { UISettingsStore::Set(nullptr); }
    std::string GetString(const char*, const char*) override { return std::string(); }
    bool SetString(const char*, const char*, const std::string&) override { return false; }
};

class AssetDetailsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { system.SetScreenSize(1024, 768); }
    // Windows left open go here (their lists' workers end with them), then
    // open prompts are closed and swept.
    void TearDown() override
    {
        // Each recorded pointer is asked for its state, so it must still be valid here. A window
        // that closed during the test is left to the sweep in system.Update(); a test therefore
        // must not run that sweep once its recorded window has closed.
        for (DlgAssetDetailsWindow* window : windows)
            if (!window->IsWindowClosed())
                delete window;
        // Ends because OpenPrompt() passes over closed boxes: each round closes one, and the next
        // finds another or null.
        while (DlgMsgBoxWindow* prompt = OpenPrompt())
            prompt->Close();
        system.Update();
    }
    // The window belongs to the system's tree and is recorded too, so that TearDown() can end it.
    // It is given the fixture's services and source, which have to stay alive as long as it does.
    DlgAssetDetailsWindow* Open()
    {
        windows.push_back(new DlgAssetDetailsWindow(&system, services, &source));
        return windows.back();
    }

    // A failed assertion leaves only this helper and the calling test runs on, so the id is
    // printed to tell which element was missing.
    static void Click(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        ASSERT_NE(element, nullptr) << id;
        element->OnChildEvent(element, 1);
    }
    // Expected wording is looked up by key, so rewording the string table needs no change in the
    // tests.
    static std::string Text(const char* key) { return InterfaceTextDB::GetString(key, false).TextOrEmpty(); }
    // Reads the caption of a button or a static text. A null from Find() goes through both casts
    // as null, so a missing element and one of another type both give "(none)" and the comparison
    // fails readably.
    static std::string Label(LayoutDialogWindow& window, const char* id)
    {
        IElement* element = window.Find(id);
        if (auto* button = dynamic_cast<IButton*>(element))
            return button->GetText().TextOrEmpty();
        if (auto* text = dynamic_cast<IStatic*>(element))
            return text->GetText().TextOrEmpty();
        return "(none)";
    }
    // "(none)" sets a missing text box apart from an empty one, which matters where a test expects
    // "".
    static std::string Description(LayoutDialogWindow& window)
    {
        auto* box = dynamic_cast<ITextBox*>(window.Find("DESC"));
        return box ? box->GetText().TextOrEmpty() : std::string("(none)");
    }
    // Prompts are children of the window system, not of the details window. A closed box can
    // remain among them until the next system.Update(), so it is skipped.
    DlgMsgBoxWindow* OpenPrompt()
    {
        for (IElement* child = system.FirstChild(); child; child = child->NextSibling())
            if (auto* box = dynamic_cast<DlgMsgBoxWindow*>(child))
                if (!box->IsWindowClosed())
                    return box;
        return nullptr;
    }
    // Draws the list alone, into a recording target. Tests call it after a worker pass to let the
    // window catch up with what the worker did.
    void DrawList(DlgAssetDetailsWindow& window)
    {
        DisplayInterface display;
        display.Begin(0, 0, 1024, 768, &target);
        window.GetList().Draw(display);
        display.End();
    }

    // Members are built in this order and destroyed in reverse. The settings come first so that
    // they are installed before the rest is built, and the ledger precedes the source that refers
    // to it. Services, source and ledger are destroyed before the system, so windows must not be
    // left for the system's destructor.
    NoSettings settings;
    uitest::FixedFaces faces;
    uitest::InstalledLayouts layouts{VOSK_RESOURCES_DIR};
    uitest::RecordingDrawTarget target;
    UIWindowSystem system;
    Ledger ledger;
    FakeSource source{ledger};
    Services services;
    std::vector<DlgAssetDetailsWindow*> windows;
};

// Takes one window through its button states: ready, downloading, stopped, then a selection that
// is already installed.
TEST_F(AssetDetailsWindowTest, TheSelectedAssetShowsItsNameAuthorAndItemListAsLines)
{
    services.descriptions[11] =
        "Fast.<ul style='margin-top:0px;margin-bottom:0px'> <li>Sound<li>Cab<li>Lights</ul> End";
    {
        std::lock_guard<std::mutex> lock(ledger.lock);
        // Marks the coach, content id 12, before the window opens. This is what turns its button
        // off further down.
        ledger.installed.insert(12);
    }
    auto* window = Open();
    const KUID express(7, 11, 0);
    // The pointer names the asset to select, and the labels below follow the selected row.
    ASSERT_TRUE(window->ShowAssets({{"Express", express, true}, {"Coach", KUID(7, 12, 0), true}}, &express));
    EXPECT_EQ("Name: Express", Label(*window, "NAME"));
    EXPECT_EQ("Author: author7", Label(*window, "AUTH"));
    // Each <li> starts a new line with " -". The list tags and the blank before the first item
    // leave nothing behind, and " End" stays on the last item's line.
    EXPECT_EQ("Fast.\r\n -Sound\r\n -Cab\r\n -Lights End", Description(*window));
    EXPECT_EQ(Text("$asset_details_download"), Label(*window, "DWN1"));
    EXPECT_TRUE(window->Find("DWN1")->IsEnabled());
    EXPECT_EQ(Text("$generic_close"), Label(*window, "CNCL"));

    // DWN1 both starts and stops the selected download. CNCL changes along with it: it closes an
    // idle window and minimises a busy one.
    Click(*window, "DWN1");
    EXPECT_EQ(Text("$asset_details_stop"), Label(*window, "DWN1"));
    EXPECT_EQ(Text("$asset_details_minimise"), Label(*window, "CNCL"));
    EXPECT_TRUE(window->GetList().HasActiveOrQueued());
    Click(*window, "DWN1"); // stops it again
    EXPECT_FALSE(window->GetList().HasActiveOrQueued());
    EXPECT_EQ(Text("$asset_details_download"), Label(*window, "DWN1"));

    window->GetList().SetSelected(1, true); // the installed coach
    EXPECT_EQ("Name: Coach", Label(*window, "NAME"));
    // The coach was passed as downloadable too, so the button is off because the source reports it
    // installed.
    EXPECT_FALSE(window->Find("DWN1")->IsEnabled());
    EXPECT_EQ("", Description(*window));
}

// <kuid:7:11> has a picture; other assets none.
void ResolveExpressPicture(IElement& element, const KUID& kuid)
{
    // Leaves the skin alone for other assets, so an entry count of 0 after a change of selection
    // means that the old entry was removed elsewhere, not here.
    if (kuid == KUID(7, 11, 0))
        element.GetSkin().SetEntryFromFile(0, nullptr, CXString("express.tga"));
}

// Goes from the express to the coach and back, so hiding the thumbnail must not stop it from
// showing a later picture.
TEST_F(AssetDetailsWindowTest, TheThumbnailShowsTheSelectionsPictureAndHidesWithoutOne)
{
    // Shared by all elements, not tied to this window, so it is taken back at the end for the
    // tests that follow.
    IElement::SetAssetImageResolver(&ResolveExpressPicture);
    auto* window = Open();
    IElement* thumbnail = window->Find("THMB");
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_FALSE(thumbnail->IsVisible()) << "nothing is selected";
    const KUID express(7, 11, 0);
    ASSERT_TRUE(window->ShowAssets({{"Express", express, true}, {"Coach", KUID(7, 12, 0), true}}, &express));
    EXPECT_TRUE(thumbnail->IsVisible());
    EXPECT_EQ(thumbnail->GetAssetImageKUID(), express);
    EXPECT_EQ(thumbnail->GetSkin().GetEntryCount(), 1u);
    window->GetList().SetSelected(1, true); // the coach, without a picture
    EXPECT_FALSE(thumbnail->IsVisible());
    EXPECT_EQ(thumbnail->GetSkin().GetEntryCount(), 0u);
    window->GetList().SetSelected(0, true);
    EXPECT_TRUE(thumbnail->IsVisible());
    IElement::SetAssetImageResolver(nullptr);
}

TEST_F(AssetDetailsWindowTest, AStoreItemShowsThePaywareTextAndTheMakerAndIsAddedOnce)
{
    auto* window = Open();
    CXURL url;
    url.Parse("https://store.example/item/5");
    ASSERT_TRUE(window->ShowStoreItem("Mountain pack", url));
    // Adding the same item again is refused with false, as the list has it already.
    EXPECT_FALSE(window->ShowStoreItem("Mountain pack", url));
    window->UpdateFrame();
    EXPECT_EQ("Mountain pack is sold in the store. Visit https://store.example/item/5 to buy it.",
              Description(*window));
    EXPECT_EQ("Author: Belko", Label(*window, "AUTH"));
    // A search limited to position 0 gives 0 only for a call that starts with "desc", and npos
    // otherwise.
    for (const std::string& call : services.calls) // no database lookup for a store item
        EXPECT_NE(0u, call.rfind("desc", 0)) << call;
}

// While the description equals the placeholder text it is asked for again at a frame update. The
// first other text is kept, so the third value below is never shown.
TEST_F(AssetDetailsWindowTest, APlaceholderDescriptionIsReadAgainUntilItArrives)
{
    services.descriptions[3] = Text("$cm_status_downloading_desc");
    auto* window = Open();
    ASSERT_TRUE(window->ShowAssets({{"Signal", KUID(2, 3, 0), true}}));
    window->UpdateFrame();
    EXPECT_EQ(Text("$cm_status_downloading_desc"), Description(*window));
    services.descriptions[3] = "A home signal.";
    window->UpdateFrame();
    EXPECT_EQ("A home signal.", Description(*window));
    services.descriptions[3] = "changed later";
    window->UpdateFrame();
    EXPECT_EQ("A home signal.", Description(*window)); // final once it arrived
}

// Covers the ways out of a busy window: minimise, a prompt answered No, and a prompt answered Yes.
// The list stays busy by itself, as no id is put in the ledger's finish set.
TEST_F(AssetDetailsWindowTest, CloseMinimisesWhileDownloadingAndTheFrameCloseAsksBeforeStopping)
{
    auto* window = Open();
    ASSERT_TRUE(window->ShowAssets({{"Express", KUID(7, 11, 0), true}, {"Coach", KUID(7, 12, 0), true}}));
    Click(*window, "DWNA");
    EXPECT_EQ(Text("$asset_details_stopall"), Label(*window, "DWNA"));
    // The single download button is off while all downloads run; DWNA is now the one that stops
    // them.
    EXPECT_FALSE(window->Find("DWN1")->IsEnabled());

    // With downloads active this button hides the window and keeps it open, so the list goes on
    // working.
    Click(*window, "CNCL");
    EXPECT_EQ("minimise", services.calls.back());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(window->IsWindowClosed());
    EXPECT_FALSE(window->ShowAssets({})); // nothing added, but restored
    EXPECT_EQ("restore", services.calls.back());
    EXPECT_TRUE(window->IsVisible());

    // The frame's own close button does not minimise; with downloads active it asks first.
    Click(*window, "VW_R");
    DlgMsgBoxWindow* prompt = OpenPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(Text("$asset_details_active_prompt"), Label(*prompt, "MESG"));
    EXPECT_FALSE(window->QueryClose()); // a prompt is open
    // Neither Close() nor the sweep may end the window while its prompt waits, or the answer below
    // would reach a destroyed window.
    window->Close();
    system.Update();
    Click(*prompt, "BTN1"); // No: the downloads go on
    EXPECT_FALSE(window->IsPromptPending());
    EXPECT_TRUE(window->GetList().HasActiveOrQueued());
    EXPECT_FALSE(window->GetList().IsClosing());
    EXPECT_FALSE(window->IsWindowClosed());
    // Sweeps the answered prompt before the next one is opened.
    system.Update();

    // The query has a side effect here: it answers false and opens the prompt that will decide.
    EXPECT_FALSE(window->QueryClose()); // downloads run: it prompts
    prompt = OpenPrompt();
    ASSERT_NE(prompt, nullptr);
    Click(*prompt, "BTN0"); // Yes: stop and close the list
    EXPECT_TRUE(window->GetList().IsClosing());
    EXPECT_FALSE(window->GetList().HasActiveOrQueued());
    for (const char* id : {"DWN1", "DWNA", "CNCL"})
        EXPECT_FALSE(window->Find(id)->IsEnabled()) << id;
    // Yes closes the list first. The window remains until the list's worker has ended, with its
    // three buttons off in the meantime.
    EXPECT_FALSE(window->IsWindowClosed());
    // Each round lets the worker pass and then draws, so that the window can notice the end. The
    // limit of 200 turns a window that never closes into a failed check instead of a hang.
    for (int i = 0; i < 200 && !window->IsWindowClosed(); ++i) {
        window->GetList().WaitForWorkerPasses(1);
        DrawList(*window);
    }
    EXPECT_TRUE(window->IsWindowClosed());
}

TEST_F(AssetDetailsWindowTest, AnIdleCloseClosesTheListFirstAndTheWindowOnceItsWorkerEnded)
{
    auto* window = Open();
    ASSERT_TRUE(window->ShowAssets({{"Express", KUID(7, 11, 0), true}}));
    // Without active downloads the query agrees at once, and no prompt opens.
    EXPECT_TRUE(window->QueryClose());
    Click(*window, "CNCL");
    EXPECT_EQ(nullptr, OpenPrompt());
    EXPECT_TRUE(window->GetList().IsClosing());
    // Closing takes two steps even when idle, since the worker still has to end.
    EXPECT_FALSE(window->IsWindowClosed());
    for (int i = 0; i < 200 && !window->IsWindowClosed(); ++i) {
        window->GetList().WaitForWorkerPasses(1);
        DrawList(*window);
    }
    EXPECT_TRUE(window->IsWindowClosed());
}

TEST_F(AssetDetailsWindowTest, ACompletedDownloadLeavesNothingToDownload)
{
    auto* window = Open();
    ASSERT_TRUE(window->ShowAssets({{"Express", KUID(7, 11, 0), true}}));
    Click(*window, "DWN1");
    {
        // The worker may be reading the set by now, so the lock is needed. The block releases it
        // before the loop, where the worker needs it to complete the task.
        std::lock_guard<std::mutex> lock(ledger.lock);
        ledger.finish.insert(11);
    }
    for (int i = 0; i < 200 && window->GetList().HasActiveOrQueued(); ++i) {
        window->GetList().WaitForWorkerPasses(1);
        DrawList(*window);
    }
    // Tells a download that never completed, after 200 rounds, from a window that failed to follow
    // it.
    ASSERT_FALSE(window->GetList().HasActiveOrQueued());
    DrawList(*window); // the list reports its change as it draws
    EXPECT_FALSE(window->Find("DWNA")->IsEnabled());
    EXPECT_EQ(Text("$generic_close"), Label(*window, "CNCL"));
}

// A world's window as the world's openers make and keep it.
class AssetDetailsOpenersTest : public AssetDetailsWindowTest
{
protected:
    // Built anew for each opener call, with plain pointers to fixture members, so a test can alter
    // its copy.
    AssetDetailsOpeners::Setup Opening()
    {
        AssetDetailsOpeners::Setup setup;
        setup.system = &system;
        setup.services = &services;
        setup.source = &source;
        // Content ids below 100 are known, by the name "asset <id>".
        setup.lookup = [](const KUID& kuid, DlgAssetDetailsWindow::Asset& out) {
            // Returning false leaves out untouched and marks the asset as unknown: 500 is refused,
            // 11 becomes "asset 11".
            if (kuid.contentId >= 100)
                return false;
            out = {"asset " + std::to_string(kuid.contentId), kuid, true};
            return true;
        };
        return setup;
    }
    static std::vector<std::string> Titles(DlgAssetDetailsWindow& window)
    {
        std::vector<std::string> titles;
        // Stops at the first row without an entry, so no row count is needed.
        for (int32_t row = 0; DownloadListEntry* entry = window.GetList().EntryAt(row); ++row)
            titles.push_back(entry->GetTitle().TextOrEmpty());
        return titles;
    }
    // The tests use the worlds only by address, as what a window is kept under. TearDown() ends
    // the recorded windows before these are destroyed.
    std::unique_ptr<W2WorldState> first = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("A"));
    std::unique_ptr<W2WorldState> second = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("B"));
};

TEST_F(AssetDetailsOpenersTest, AWorldKeepsOneWindowThatKnownAssetsAndStoreItemsJoin)
{
    // Looking up a world makes no window; the first Show call does.
    EXPECT_EQ(nullptr, AssetDetailsOpeners::Find(first.get()));
    ASSERT_TRUE(
        AssetDetailsOpeners::ShowAssetDetails(first.get(), Opening(), {KUID(7, 11, 0), KUID(7, 500, 0), KUID(7, 12, 0)}));
    DlgAssetDetailsWindow* window = AssetDetailsOpeners::Find(first.get());
    ASSERT_NE(nullptr, window);
    // The opener made this window, so it is recorded by hand for TearDown() to end it.
    windows.push_back(window);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ((std::vector<std::string>{"asset 11", "asset 12"}), Titles(*window)) << "the unknown asset is skipped";

    // One asset joins the same window and becomes the selection.
    ASSERT_TRUE(AssetDetailsOpeners::ShowAssetDetails(first.get(), Opening(), KUID(7, 13, 0)));
    EXPECT_EQ(window, AssetDetailsOpeners::Find(first.get()));
    EXPECT_EQ("Name: asset 13", Label(*window, "NAME"));
    // Nothing known: false, the window still shown.
    window->SetVisible(false);
    // Id 501 is unknown, so nothing is added and the result is false, but the hidden window comes
    // back.
    EXPECT_FALSE(AssetDetailsOpeners::ShowAssetDetails(first.get(), Opening(), {KUID(7, 501, 0)}));
    EXPECT_TRUE(window->IsVisible());

    CXURL url;
    url.Parse("https://store.example/item/5");
    EXPECT_TRUE(AssetDetailsOpeners::ShowStoreItemDetails(first.get(), Opening(), "Pack", url));
    // The title differs, so items are told apart by address; "Pack again" is missing from the
    // titles below.
    EXPECT_FALSE(AssetDetailsOpeners::ShowStoreItemDetails(first.get(), Opening(), "Pack again", url)) << "same address";
    EXPECT_EQ((std::vector<std::string>{"asset 11", "asset 12", "asset 13", "Pack"}), Titles(*window));

    // Another world has a window of its own.
    ASSERT_TRUE(AssetDetailsOpeners::ShowAssetDetails(second.get(), Opening(), KUID(7, 20, 0)));
    DlgAssetDetailsWindow* other = AssetDetailsOpeners::Find(second.get());
    ASSERT_NE(nullptr, other);
    windows.push_back(other);
    EXPECT_NE(window, other);
    EXPECT_EQ((std::vector<std::string>{"asset 20"}), Titles(*other));
}

TEST_F(AssetDetailsOpenersTest, ADestroyedWindowIsForgottenAndTheNextOpenMakesANewOne)
{
    ASSERT_TRUE(AssetDetailsOpeners::ShowAssetDetails(first.get(), Opening(), KUID(7, 11, 0)));
    // Deleted directly and never recorded, as TearDown() would otherwise read a destroyed window.
    delete AssetDetailsOpeners::Find(first.get());
    EXPECT_EQ(nullptr, AssetDetailsOpeners::Find(first.get()));
    ASSERT_TRUE(AssetDetailsOpeners::ShowAssetDetails(first.get(), Opening(), KUID(7, 12, 0)));
    DlgAssetDetailsWindow* window = AssetDetailsOpeners::Find(first.get());
    ASSERT_NE(nullptr, window);
    windows.push_back(window);
    // Only the new asset is listed: the rows of the deleted window went with it.
    EXPECT_EQ((std::vector<std::string>{"asset 12"}), Titles(*window));
    // Without a window system no window is made.
    AssetDetailsOpeners::Setup none = Opening();
    none.system = nullptr;
    EXPECT_FALSE(AssetDetailsOpeners::ShowAssetDetails(second.get(), none, KUID(7, 11, 0)));
    // The failed call leaves nothing behind for the second world.
    EXPECT_EQ(nullptr, AssetDetailsOpeners::Find(second.get()));
}

// Downloadable: on the content service, and not installed or out of date.
TEST(AssetDetailsOpeners, TheDatabaseEntryIsDownloadableWhenItCanBeFetchedAndIsNeeded)
{
    struct Case
    {
        // Copied into status[0] and status[1] of the asset record below.
        uint8_t status0, status1;
        bool downloadable;
    };
    // An installed or built-in asset is downloadable only when it is also obsolete, as in row
    // four. Without the service flag in the second byte nothing is, as the last two rows show.
    const Case cases[] = {
        {0, KOBAssetInfo::kOnTessary, true},
        {KOBAssetInfo::kLocal, KOBAssetInfo::kOnTessary, false},
        {KOBAssetInfo::kBuiltIn, KOBAssetInfo::kOnTessary, false},
        {KOBAssetInfo::kLocal | KOBAssetInfo::kObsolete, KOBAssetInfo::kOnTessary, true},
        {0, 0, false},
        {KOBAssetInfo::kLocal | KOBAssetInfo::kObsolete, 0, false},
    };
    for (const Case& c : cases) {
        KOBAssetInfo info;
        info.kuid = KUID(3, 4, 0);
        info.name = CXString("Tank wagon");
        info.status[0] = c.status0;
        info.status[1] = c.status1;
        const DlgAssetDetailsWindow::Asset entry = AssetDetailsOpeners::EntryFor(info);
        // The casts print the bytes as numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(c.downloadable, entry.downloadable) << int(c.status0) << "/" << int(c.status1);
        EXPECT_EQ("Tank wagon", entry.name);
        EXPECT_EQ(KUID(3, 4, 0), entry.kuid);
    }
}

} // namespace assetdetailswindowtests
