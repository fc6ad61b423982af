// The patch window under the platform's window layer: patching now downloads
// over HTTPS when there is room, installs and starts the checked patcher and
// quits; too little room, a failed download or a refused digest offer a
// retry; a reminder is stored and closes the window.
#include "UIWindowHolvarPatchDownload.h"

#include "Win32Controls.h"
#include "controls/UISimpleControls.h"
#include "labels/UICageStaticText.h"
#include "sheets/UIWindowSheet.h"
#include "containers/TagContainer.h"
#include "strings/InterfaceTextDB.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePostTask.h"

#include "TestSupport.h"
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace patchwindowtests {

// A download the test scripts: Start records the address, and the test sets done, error and
// progress by hand. The window notices a change at its next Step.
struct Fetch : PatchFetch
{
    std::vector<std::string> started;
    int32_t releases = 0;
    bool refuse = false, done = false;
    int32_t error = 0;
    // Below zero means the size is unknown, which the window shows as a marquee.
    float progress = -1.0f;
    std::string path;
    bool Start(const std::string& url) override
    {
        started.push_back(url);
        return !refuse;
    }
    bool IsDone() override { return done; }
    int32_t GetError() override { return error; }
    float GetProgress() override { return progress; }
    std::string GetResultPath() override { return path; }
    // Counted so that the tests can show a download is released once, whether it succeeds, fails
    // or is cancelled.
    void Release() override { ++releases; }
};

// Keeps each launch as "program|arguments" and ignores the third argument. Launch succeeds every
// time, and quitting only sets a flag, so the test process lives on.
struct Launcher : PatchDownload::PatchLauncher
{
    std::vector<std::string> launches;
    bool quit = false;
    bool Launch(const std::string& program, const std::string& arguments, const std::string&) override
    {
        launches.push_back(program + "|" + arguments);
        return true;
    }
    void QuitApplication() override { quit = true; }
};

class PatchWindowTest : public win32test::Win32Test
{
protected:
    void SetUp() override
    {
        Win32Test::SetUp();
        win32::RegisterControlClasses();
        // Window state and posted messages left by an earlier test are cleared before a window is
        // opened.
        UIWindow::ResetApplicationState();
        CXMessagePostTask::Get().Step();
        cache = folder.Path() + "/cache";
        std::filesystem::create_directories(cache);
        fetch.path = folder.Path() + "/download.bin";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before FileDigest reads them below. Taking the digest first would pin something else
        // than the download.
        std::ofstream(fetch.path, std::ios::binary) << "patcher bytes";
        setup.host = "https://patch.example";
        setup.cacheFolder = cache;
        setup.pinnedDigest = PatchDownload::FileDigest(fetch.path);
        setup.executable = "/opt/vosk/vosk";
        setup.resources = "/opt/vosk/Resources";
        // Reads the member at each call, so a test can change the free space while a window is
        // open.
        setup.freeBytes = [this] { return free; };
        // A fixed clock lets the reminder test work out the exact time it expects.
        setup.now = [] { return int64_t(1767139200); };
        setup.storeReminder = [this](int64_t when) { reminders.push_back(when); };
    }
    void TearDown() override
    {
        // The front window is asked for anew each round because closing one brings up another. The
        // bound of 100 keeps a window that ignores ForceClose from hanging the test run.
        for (int i = 0; i < 100; ++i) {
            UIWindow* w = UIWindow::GetFrontWindow(true);
            if (!w)
                break;
            w->RaiseMessage("ForceClose");
        }
        CXMessagePostTask::Get().Step();
        DestroyHolderWindow();
        UIWindow::ResetApplicationState();
        win32test::Pump();
        Win32Test::TearDown();
    }
    // The caller does not own the window: it goes away by itself when it closes, so the pointer
    // must not be used after a step that closes it.
    UIWindowHolvarPatchDownload* Open()
    {
        auto* window = new UIWindowHolvarPatchDownload(fetch, launcher, setup);
        window->SetHasMenuBar(false);
        window->Open();
        window->SetVisible(true);
        return window;
    }
    // Calls the handler directly, so its effects can be checked as soon as this returns. The
    // subject stands for the control that was pressed.
    static void Send(UIWindowHolvarPatchDownload* window, const char* name, CXMessageTarget* subject)
    {
        CXResult result = CXResultOK;
        window->HandleMessage(result, CXMessage(name, subject));
    }
    // Expected texts come from the same string table as the window's, so the checks do not depend
    // on the wording.
    static std::string Text(const char* key) { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }

    vosktest::TempFolder folder{"appwindows-patchwindow"};
    std::string cache;
    Fetch fetch;
    Launcher launcher;
    PatchWindowSetup setup;
    // Exactly 2 GiB, the smallest amount that is accepted; a test below takes one byte away and is
    // refused.
    uint64_t free = 2147483648ull;
    std::vector<int64_t> reminders;
};

TEST_F(PatchWindowTest, PatchingNowDownloadsInstallsStartsThePatcherAndQuits)
{
    UIWindowHolvarPatchDownload* window = Open();
    EXPECT_EQ(Text("$holvarpatchdownload_patch_available"), window->GetMessageText()->GetText().Text());
    // Option 0, patching now, is selected from the start, so pressing the button without choosing
    // begins the download.
    EXPECT_EQ(0, window->GetOptions()->GetSelection());
    Send(window, "click", window->GetContinueButton());
    ASSERT_EQ((std::vector<std::string>{"https://patch.example/patcher/DownloadHolvarPatch.php?holvarbuild=76401"}),
              fetch.started);
    EXPECT_TRUE(window->IsDownloading());
    EXPECT_EQ(Text("$cm_general_cancel"), window->GetContinueButton()->GetText().Text());
    window->Step(); // size unknown: a marquee
    EXPECT_FALSE(window->GetProgressBar()->IsDeterminate());
    // Any known share of the download turns the marquee into a measured bar.
    fetch.progress = 0.25f;
    window->Step();
    EXPECT_TRUE(window->GetProgressBar()->IsDeterminate());

    // With no error and a matching digest, this one Step checks the file, installs it, launches
    // it, asks the application to quit and closes the window.
    fetch.done = true;
    window->Step(); // launched: the window closes (and is gone)
    EXPECT_EQ(nullptr, UIWindow::GetFrontWindow(true));
    ASSERT_EQ(1u, launcher.launches.size());
    // The server is the host plus "/patcher/". Both local paths are quoted, so that a space in one
    // would not split the argument.
    EXPECT_EQ(cache + "/vosk-patcher.exe|--server=https://patch.example/patcher/ --onexit=\"/opt/vosk/vosk\" 76401 "
                      "\"/opt/vosk/Resources\"",
              launcher.launches[0]);
    EXPECT_TRUE(launcher.quit);
    // The download arrived as download.bin; what is launched is the copy in the cache folder under
    // its own name.
    EXPECT_TRUE(std::filesystem::exists(cache + "/vosk-patcher.exe"));
    EXPECT_EQ(1, fetch.releases);
}

// A patch notice pins its patcher: the first kept notice from this build to
// another with a well-formed digest gives it; anything else pins nothing.
TEST(PatchNotices, TheFirstNoticeFromThisBuildToAnotherPinsItsPatchersDigest)
{
    // Both digests have the full 64 hex digits, so the cases below differ from a good notice only
    // where they mean to.
    const std::string a(64, 'a'), upper = "ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789";
    struct Notice
    {
        int32_t from, to;
        std::string digest; // none when empty
    };
    struct Case
    {
        const char* name;
        std::vector<Notice> notices;
        std::string pinned;
    };
    const int32_t build = PatchDownload::kBuild;
    // Apart from the empty list, each refused case spoils one condition: the same build on both
    // sides, another starting build, no digest, 63 digits, or a "g" as the 64th. The last case
    // puts an unusable notice before the winner and a usable one after it, which shows both the
    // skipping and the stopping.
    const Case cases[] = {
        {"no notice", {}, ""},
        {"from this build to the next", {{build, build + 1, a}}, a},
        {"upper-case hex is kept lower case", {{build, build + 1, upper}}, "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"},
        {"a notice of no change", {{build, build, a}}, ""},
        {"from another build", {{build - 1, build, a}}, ""},
        {"without a digest", {{build, build + 1, ""}}, ""},
        {"a short digest", {{build, build + 1, std::string(63, 'a')}}, ""},
        {"not hex", {{build, build + 1, std::string(63, 'a') + "g"}}, ""},
        {"the first usable notice wins", {{build - 1, build, std::string(64, 'b')}, {build, build + 2, a}, {build, build + 3, std::string(64, 'c')}}, a},
    };
    for (const Case& c : cases) {
        TagContainer notices = TagContainer::MakeNew();
        for (size_t i = 0; i < c.notices.size(); ++i) {
            // Notices are named "patch-0", "patch-1" and so on without a gap. The values set on
            // the returned container land in the list itself, so it need not be put back.
            TagContainer notice = notices.GetOrAddSoup(TagContainer::MakeTagName(("patch-" + std::to_string(i)).c_str()));
            notice.SetInt(TagContainer::MakeTagName("patch-from"), c.notices[i].from);
            notice.SetInt(TagContainer::MakeTagName("patch-to"), c.notices[i].to);
            // Without a digest the tag is left out altogether, rather than stored as an empty
            // string.
            if (!c.notices[i].digest.empty())
                notice.SetString(TagContainer::MakeTagName(PatchDownload::kNoticeDigestTag),
                                 Zel::PString(c.notices[i].digest.c_str()));
        }
        EXPECT_EQ(PatchDownload::PinnedDigestOf(notices), c.pinned) << c.name;
    }
    // A gap ends the list: "patch-1" without "patch-0" is not read.
    TagContainer gap = TagContainer::MakeNew();
    TagContainer late = gap.GetOrAddSoup(TagContainer::MakeTagName("patch-1"));
    late.SetInt(TagContainer::MakeTagName("patch-from"), build);
    late.SetInt(TagContainer::MakeTagName("patch-to"), build + 1);
    late.SetString(TagContainer::MakeTagName(PatchDownload::kNoticeDigestTag), Zel::PString(a.c_str()));
    EXPECT_EQ(PatchDownload::PinnedDigestOf(gap), "");
    // A default-made container holds no notices and pins nothing either.
    EXPECT_EQ(PatchDownload::PinnedDigestOf(TagContainer()), "");
}

// The window takes the pin from its source as the download starts: the
// right one launches the patcher, one pinned later does not change it.
TEST_F(PatchWindowTest, ThePinIsReadFromTheNoticesWhenTheDownloadStarts)
{
    std::string kept = PatchDownload::FileDigest(fetch.path);
    setup.pinnedDigest.assign(64, '0'); // replaced by the source's
    // The source captures the variable by reference, so a later change to it shows in what the
    // source returns from then on.
    setup.pinnedDigestSource = [&kept] { return kept; };
    UIWindowHolvarPatchDownload* window = Open();
    Send(window, "click", window->GetContinueButton());
    ASSERT_EQ(1u, fetch.started.size());
    // Changed between start and finish: if the window asked the source only at the end, the
    // digests would differ and the launch below would not happen.
    kept.assign(64, '1');
    fetch.done = true;
    window->Step();
    ASSERT_EQ(1u, launcher.launches.size());
    EXPECT_TRUE(launcher.quit);

    // No notice pins anything: the patcher is refused.
    launcher = Launcher{};
    // The downloaded file is still the same; only the missing pin makes the window refuse it.
    kept.clear();
    // Still true from the first download, so it is cleared to let the second one start unfinished.
    fetch.done = false;
    fetch.started.clear();
    UIWindowHolvarPatchDownload* unpinned = Open();
    Send(unpinned, "click", unpinned->GetContinueButton());
    fetch.done = true;
    unpinned->Step();
    EXPECT_EQ("$holvarpatchdownload_download_failed", unpinned->GetErrorKey());
    EXPECT_TRUE(launcher.launches.empty());
    EXPECT_FALSE(launcher.quit);
}

TEST_F(PatchWindowTest, TooLittleRoomOrAFailedDownloadOrAnotherDigestOffersARetry)
{
    // The room is checked at the click, before any request is sent, so no download has started
    // when the error shows.
    free = 2147483647ull; // exactly 2 GiB - 1: not enough
    UIWindowHolvarPatchDownload* window = Open();
    Send(window, "click", window->GetContinueButton());
    EXPECT_TRUE(fetch.started.empty());
    EXPECT_EQ("$lnch_patch_insuffient_space", window->GetErrorKey());
    ASSERT_NE(nullptr, window->GetErrorSheet());

    free = 2147483648ull;
    // A retry goes through the room check again, and now passes with the one byte more.
    Send(window, "retry-download", window);
    ASSERT_EQ(1u, fetch.started.size());
    fetch.done = true;
    // Any error but zero should end the download: it is released, and the patcher is not launched
    // even though the file exists.
    fetch.error = 8;
    window->Step();
    EXPECT_EQ("$holvarpatchdownload_download_failed", window->GetErrorKey());
    EXPECT_EQ(1, fetch.releases);
    EXPECT_TRUE(launcher.launches.empty());

    setup.pinnedDigest.assign(64, '0');
    UIWindowHolvarPatchDownload* other = Open();
    Send(other, "click", other->GetContinueButton());
    // With the error cleared, the digest is the only thing left that can refuse. The done flag is
    // still set from above, so one Step finishes this download.
    fetch.error = 0;
    other->Step();
    EXPECT_EQ("$holvarpatchdownload_download_failed", other->GetErrorKey());
    EXPECT_TRUE(launcher.launches.empty()); // never started
    EXPECT_FALSE(launcher.quit);
    // A refused patcher is not left behind in the cache folder under the name it would be launched
    // by.
    EXPECT_FALSE(std::filesystem::exists(cache + "/vosk-patcher.exe"));
}

TEST_F(PatchWindowTest, AReminderIsStoredAndCancelWhileDownloadingStopsIt)
{
    UIWindowHolvarPatchDownload* window = Open();
    // Any option but 0 asks for a reminder; the same button then stores the time instead of
    // downloading.
    window->GetOptions()->SetSelection(1);
    Send(window, "click", window->GetContinueButton());
    ASSERT_EQ(1u, reminders.size());
    EXPECT_EQ(PatchDownload::ReminderTime(1, 1767139200), reminders[0]);
    EXPECT_TRUE(fetch.started.empty());

    UIWindowHolvarPatchDownload* second = Open();
    Send(second, "click", second->GetContinueButton());
    EXPECT_TRUE(second->IsDownloading());
    Send(second, "click", second->GetContinueButton()); // now Cancel: released and closed
    // No window is left at all, so the reminder had closed the first one too.
    EXPECT_EQ(nullptr, UIWindow::GetFrontWindow(true));
    // The single release belongs to the cancelled download; the reminder never started one.
    EXPECT_EQ(1, fetch.releases);
    EXPECT_TRUE(launcher.launches.empty());
}

} // namespace patchwindowtests
