/*
 * Checks the module start commands and the patch download rules against recording fakes instead of
 * a real world, host or launcher. RecordingWorld turns each command into a line of text, so a test
 * compares a whole sequence, order included, with one vector. Host supplies settable answers and
 * keeps the state that the code under test changes. The patch tests write a small file into a
 * temporary folder, pass it to LaunchPatcher, and look at the launcher's record and the files left
 * behind.
 */
#include "GameModuleStart.h"
#include "PatchDownload.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace appwindowstests {

struct RecordingWorld : GameWorldCommands
{
    std::vector<std::string> posted;
    // The tests expect a null id as "<NULL>" and KUID(9, 5, 0) as "<kuid:9:5>". A string without
    // text becomes "", because std::string cannot be built from a null pointer.
    static std::string K(const KUID& kuid)
    {
        const Zel::PString text = kuid.ToString();
        return text.Text() ? text.Text() : "";
    }
    void LoadRoute(const KUID& k) override { posted.push_back("LoadRoute " + K(k)); }
    void LoadSession(const KUID& k) override { posted.push_back("LoadSession " + K(k)); }
    void LoadTestTrackCourse(const KUID& c, const KUID& v) override
    {
        posted.push_back("LoadTestTrackCourse " + K(c) + " " + K(v));
    }
    void LoadObjectPreview(const KUID& k) override { posted.push_back("LoadObjectPreview " + K(k)); }
    void LoadObjectPreviewInterface() override { posted.push_back("LoadObjectPreviewInterface"); }
    void LoadPlannerUserInterface(bool open) override
    {
        posted.push_back(std::string("LoadPlannerUserInterface ") + (open ? "1" : "0"));
    }
    void LoadDriverUserInterface() override { posted.push_back("LoadDriverUserInterface"); }
    void LoadTestTrackUserInterface() override { posted.push_back("LoadTestTrackUserInterface"); }
    void LoadMenuUserInterface(const KUID& k) override { posted.push_back("LoadMenuUserInterface " + K(k)); }
    // The two pointers are left out of the record, so tests can pass nullptr and compare only the
    // flag.
    void CaptureObjectPreviewThumbnail(void*, void*, bool alt) override
    {
        posted.push_back(std::string("Capture ") + (alt ? "1" : "0"));
    }
    void ApplySettingsChange(uint32_t flags) override { posted.push_back("Apply " + std::to_string(flags)); }
};

// Answers the same kind for every id. preview and full hold what the code under test sets, and
// since ToggleFullScreen flips full, an unwanted second toggle would show up as false.
struct Host : GameModuleHost
{
    AssetKind kind = AssetKind::kOther;
    bool preview = false, wantsFull = false, full = false;
    std::vector<std::string> messages;
    AssetKind GetAssetKind(const KUID&) override { return kind; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool GetPreviewFlag() override { return preview; }
    void SetPreviewFlag(bool on) override { preview = on; }
    bool WantsFullScreen() override { return wantsFull; }
    bool IsFullScreen() override { return full; }
    void ToggleFullScreen() override { full = !full; }
};

TEST(GameModuleStart, ModesAndAssetKindsPostTheirCommandsInOrder)
{
    using Kind = GameModuleHost::AssetKind;
    const KUID asset(9, 5, 0);
    struct Case
    {
        int32_t mode;
        bool withAsset;
        Kind kind;
        std::vector<std::string> posted;
        bool preview;
    };
    // Mode 3 shows how the kind picks the argument: a course fills the first id and a vehicle the
    // second, with the null id in the other place. Mode 7 posts nothing yet still has to return
    // true, as the loop expects success for every row.
    const Case cases[] = {
        {3, true, Kind::kVehicle, {"LoadTestTrackCourse <NULL> <kuid:9:5>", "LoadTestTrackUserInterface"}, false},
        {3, true, Kind::kTestTrackCourse, {"LoadTestTrackCourse <kuid:9:5> <NULL>", "LoadTestTrackUserInterface"},
         false},
        {3, false, Kind::kOther, {"LoadTestTrackCourse <NULL> <NULL>", "LoadTestTrackUserInterface"}, false},
        {0, true, Kind::kVehicle, {"LoadObjectPreview <kuid:9:5>", "LoadObjectPreviewInterface"}, true},
        {4, true, Kind::kGameplayMenu, {"LoadMenuUserInterface <kuid:9:5>"}, false},
        {1, true, Kind::kRoute, {"LoadRoute <kuid:9:5>", "LoadPlannerUserInterface 0"}, false},
        {2, true, Kind::kSession, {"LoadSession <kuid:9:5>", "LoadDriverUserInterface"}, false},
        {7, false, Kind::kOther, {}, false},
    };
    for (const Case& c : cases) {
        // Fresh fakes for each row, since the preview flag set by mode 0 would otherwise carry
        // over into the next one.
        Host host;
        host.kind = c.kind;
        RecordingWorld world;
        EXPECT_TRUE(GameModuleStart::StartModule(host, world, c.mode, c.withAsset ? asset : KUID::Null()));
        EXPECT_EQ(c.posted, world.posted) << c.mode;
        EXPECT_EQ(c.preview, host.preview) << c.mode;
    }
}

// The missing kind stays set for both calls. With an id, StartModule fails and does not switch to
// full screen; with the null id there is no asset to miss, so it succeeds and switches.
TEST(GameModuleStart, AMissingAssetPostsNothingAndSaysSo)
{
    Host host;
    host.kind = GameModuleHost::AssetKind::kMissing;
    host.wantsFull = true;
    RecordingWorld world;
    EXPECT_FALSE(GameModuleStart::StartModule(host, world, 2, KUID(9, 5, 0)));
    EXPECT_TRUE(world.posted.empty());
    EXPECT_EQ((std::vector<std::string>{"Could not find or could not load asset: <kuid:9:5>"}), host.messages);
    EXPECT_FALSE(host.full);
    EXPECT_TRUE(GameModuleStart::StartModule(host, world, 9, KUID::Null()));
    EXPECT_TRUE(host.full); // still goes full screen
}

// One host and one world serve all three calls, so the second capture finds the interface already
// loaded and posts only its object and the capture. The null id adds nothing at all.
TEST(GameModuleStart, ThumbnailsLoadThePreviewInterfaceOnce)
{
    Host host;
    RecordingWorld world;
    GameModuleStart::CaptureAssetThumbnail(host, world, KUID(1, 2, 0), nullptr, nullptr, false);
    GameModuleStart::CaptureAssetThumbnail(host, world, KUID(1, 3, 0), nullptr, nullptr, true);
    GameModuleStart::CaptureAssetThumbnail(host, world, KUID::Null(), nullptr, nullptr, true);
    EXPECT_EQ((std::vector<std::string>{"LoadObjectPreview <kuid:1:2>", "LoadObjectPreviewInterface", "Capture 0",
                                        "LoadObjectPreview <kuid:1:3>", "Capture 1"}),
              world.posted);
}

// Bits 0x40 and 0x100 are removed before posting: 0x140 leaves 0 and nothing is posted, while
// 0x141 leaves 1, recorded as "Apply 1".
TEST(GameModuleStart, BroadcastsDropTheBitsTheWorldsIgnore)
{
    RecordingWorld a, b;
    // Plays the part of the list of worlds; each broadcast that gets through must reach both.
    const GameModuleStart::WorldVisitor visit = [&](const std::function<void(GameWorldCommands&)>& post) {
        post(a);
        post(b);
    };
    for (uint32_t flags : {0x40u, 0x100u, 0x140u, 0u})
        GameModuleStart::BroadcastSettingsChange(flags, visit);
    EXPECT_TRUE(a.posted.empty());
    GameModuleStart::BroadcastSettingsChange(0x141, visit);
    EXPECT_EQ((std::vector<std::string>{"Apply 1"}), a.posted);
    // This is the first look at b, so its single entry also shows that the four earlier broadcasts
    // did not reach it.
    EXPECT_EQ((std::vector<std::string>{"Apply 1"}), b.posted);
}

// Records program, arguments and folder joined by "|" and returns succeed, so a test can make the
// start fail and check that quit stays false.
struct RecordingLauncher : PatchDownload::PatchLauncher
{
    std::vector<std::string> launches;
    bool succeed = true, quit = false;
    bool Launch(const std::string& program, const std::string& arguments, const std::string& folder) override
    {
        launches.push_back(program + "|" + arguments + "|" + folder);
        return succeed;
    }
    void QuitApplication() override { quit = true; }
};

class PatchDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = folder.Path() + "/cache";
        std::filesystem::create_directories(cache);
        download = folder.Path() + "/download.bin";
        // The unnamed stream is closed at the end of this statement, so the bytes are written out
        // before FileDigest reads them.
        std::ofstream(download, std::ios::binary) << "patcher bytes";
        // The pin is computed from the file, so changing the bytes above needs no new digest
        // constant.
        digest = PatchDownload::FileDigest(download);
    }
    vosktest::TempFolder folder{"appwindows-patch"};
    std::string cache, download, digest;
};

TEST_F(PatchDownloadTest, TheCheckedDownloadIsInstalledAndStartedAndTheProgramQuits)
{
    // sha256("patcher bytes")
    ASSERT_EQ(64u, digest.size());
    RecordingLauncher launcher;
    const PatchDownload::LaunchResult result = PatchDownload::LaunchPatcher(
        launcher, download, cache, digest, "https://patch.example", "/opt/vosk/vosk", "/opt/vosk/Resources");
    EXPECT_TRUE(result.launched);
    EXPECT_EQ("", result.error);
    const std::string target = cache + "/vosk-patcher.exe";
    // ASSERT stops the test here, as launches[0] below must not be read from an empty vector.
    ASSERT_EQ(1u, launcher.launches.size());
    // The resources path appears twice: quoted as the last argument, and after the final "|" as
    // the folder passed to Launch.
    EXPECT_EQ(target + "|--server=https://patch.example/patcher/ --onexit=\"/opt/vosk/vosk\" 76401 "
                       "\"/opt/vosk/Resources\"|/opt/vosk/Resources",
              launcher.launches[0]);
    EXPECT_TRUE(launcher.quit);
    // The installed file must hold the download's bytes, with no ".part" file left beside it.
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ("patcher bytes", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

// An older patcher in the cache must go as well: a refused digest leaves neither the final name
// nor the ".part" file. The last pin is the real digest without its first digit, 63 characters, so
// a partial match is refused too.
TEST_F(PatchDownloadTest, AnUnpinnedOrDifferentDigestIsNeverStarted)
{
    std::ofstream(cache + "/vosk-patcher.exe") << "old";
    for (const std::string& pinned : {std::string(), std::string(64, '0'), digest.substr(1)}) {
        LogCapture log;
        RecordingLauncher launcher;
        const PatchDownload::LaunchResult result = PatchDownload::LaunchPatcher(
            launcher, download, cache, pinned, "https://patch.example", "/opt/vosk/vosk", "/opt/vosk/Resources");
        EXPECT_FALSE(result.launched);
        EXPECT_EQ("$holvarpatchdownload_download_failed", result.error);
        EXPECT_TRUE(launcher.launches.empty());
        EXPECT_FALSE(launcher.quit);
        EXPECT_FALSE(std::filesystem::exists(cache + "/vosk-patcher.exe"));
        EXPECT_FALSE(std::filesystem::exists(cache + "/vosk-patcher.exe.part"));
    }
    // Upper-case digests are the same digest.
    std::string upper = digest;
    // std::toupper needs a value in the unsigned char range, hence the cast; decimal digits stay
    // as they are and only a to f change.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    RecordingLauncher launcher;
    EXPECT_TRUE(PatchDownload::LaunchPatcher(launcher, download, cache, upper, "https://patch.example", "/x",
                                             "/r")
                    .launched);
}

// Each key points to the step that failed: an empty download path, a cache folder that does not
// exist, then a launcher that returns false. The digest passed is the right one throughout, so it
// cannot be the cause.
TEST_F(PatchDownloadTest, FailuresNameTheirStep)
{
    RecordingLauncher launcher;
    EXPECT_EQ("$holvarpatchdownload_download_failed",
              PatchDownload::LaunchPatcher(launcher, "", cache, digest, "https://p.example", "/x", "/r").error);
    EXPECT_EQ("$holvarpatchdownload_prepare_failed",
              PatchDownload::LaunchPatcher(launcher, download, folder.Path() + "/no/such", digest, "https://p.example",
                                           "/x", "/r")
                  .error);
    launcher.succeed = false;
    EXPECT_EQ("$holvarpatchdownload_launch_failed",
              PatchDownload::LaunchPatcher(launcher, download, cache, digest, "https://p.example", "/x", "/r").error);
    EXPECT_FALSE(launcher.quit);
    EXPECT_EQ("$holvarpatchdownload_launch_failed",
              PatchDownload::LaunchPatcher(launcher, download, cache, digest, "http://p.example", "/x", "/r").error);
}

TEST(PatchDownloadRules, AddressesRoomAndReminders)
{
    EXPECT_EQ("https://patch.example/patcher/DownloadHolvarPatch.php?holvarbuild=76401",
              PatchDownload::DownloadURL("https://patch.example"));
    // An address that is not https gives an empty URL, which the window's StartDownload reports as
    // a failed download.
    EXPECT_EQ("", PatchDownload::DownloadURL("http://patch.example"));
    EXPECT_EQ("https://patch.example:8443/patcher/", PatchDownload::ServerURL("https://patch.example:8443"));
    // The limit is 2 * 1024 * 1024 * 1024 = 2147483648 bytes: one byte less is refused, and
    // exactly that much is enough.
    EXPECT_FALSE(PatchDownload::HasRoomForPatch(2147483647ull));
    EXPECT_TRUE(PatchDownload::HasRoomForPatch(2147483648ull));

    const int64_t now = 1798665956; // a Wednesday
    // The expected days are worked out in local time, so the test does not depend on the time zone
    // of the machine it runs on.
    struct tm today = {};
    const time_t t = time_t(now);
    localtime_r(&t, &today);
    // Option 2 counts the days to Saturday, which is weekday 6: from a Wednesday, weekday 3, that
    // is 3 days.
    for (const auto& [option, days] : {std::pair<int32_t, int>{1, 1}, {3, 7}, {2, 6 - today.tm_wday}}) {
        const int64_t at = PatchDownload::ReminderTime(option, now);
        struct tm due = {};
        const time_t d = time_t(at);
        localtime_r(&d, &due);
        // None of the three fields is negative, so a sum of 0 means local midnight.
        EXPECT_EQ(0, due.tm_hour + due.tm_min + due.tm_sec) << option;
        struct tm expected = today;
        // mktime carries a day past the month's end into the next month and fills in tm_yday; with
        // tm_isdst at -1 it works out daylight saving for the new day itself.
        expected.tm_mday += days;
        expected.tm_isdst = -1;
        mktime(&expected);
        EXPECT_EQ(expected.tm_yday, due.tm_yday) << option;
    }
    // Option 0 is "patch now" in the window's menu, so it has no reminder time.
    EXPECT_EQ(0, PatchDownload::ReminderTime(0, now));
}

} // namespace appwindowstests
