// The game window's loading screen: its picture, and when a game world shows it.
#include "GameWorldThread.h"
#include "GameLoadingScreen.h"
#include "GameSessionWorld.h"
#include "GameTestTrack.h"

#include "DriveSampleContent.h"
#include "EngineLogCapture.h"
#include "ThreeAssetFixture.h"
#include "manager/KOBSpecLookup.h"
#include "state/W2WorldState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace loadingscreentest {

using namespace game;
using namespace std::chrono_literals;

constexpr KUID kBackdrop{30501, 130014, 0};
constexpr KUID kLogo{401543, 2102, 0};
constexpr KUID kWheel{401543, 2101, 0};
// The pictures' colours (data/skins "loading-*").
constexpr uint32_t kGround = 0x1C2A1E, kDawn = 0x8A5A3C, kPlate = 0xE0A020, kLit = 0xFFFFFF;

uint32_t PixelAt(const drive::DrivePicture& picture, int32_t x, int32_t y)
{
    const uint8_t* p = picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(x)) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Pixels of the colour in the rectangle [x0, x1) x [y0, y1).
int32_t Count(const drive::DrivePicture& picture, uint32_t rgb, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            n += PixelAt(picture, x, y) == rgb;
    return n;
}

class GameLoadingScreenTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once for the program: the database outlives a round and refuses a second install.
        static const bool installed = [] {
            bool all = vosktest::SampleDriveContentInstalled();
            for (const char* folder : {"loading-backdrop", "loading-logo", "loading-wheel"})
                all = all &&
                      !vosktest::InstallFixtureFolder(std::string(VOSK_SOURCE_DIR "/data/skins/") + folder).IsNull();
            KOBInvalidateSpecResolution();
            KOBMarkAssetLookupCacheStale();
            return all;
        }();
        s_ready = installed;
    }
    void SetUp() override { ASSERT_TRUE(s_ready); }

    static bool s_ready;
};

bool GameLoadingScreenTest::s_ready = false;

TEST_F(GameLoadingScreenTest, TheScreenDrawsTheBackdropLogoAndTurningWheelAtTheScreensScale)
{
    double now = 50.0;
    GameLoadingScreen screen(1024, 768, [&] { return now; });
    W2WorldState::AddLoadingComponents(screen);
    ASSERT_EQ(screen.ComponentCount(), 3u);
    screen.Start();
    const GameFrame frame = screen.Frame();
    ASSERT_TRUE(frame.loading);
    const drive::DrivePicture& picture = frame.picture;
    ASSERT_EQ(picture.width, 1024);
    ASSERT_EQ(picture.height, 768);
    // The backdrop's ground fills the lower half.
    EXPECT_EQ(PixelAt(picture, 5, 700), kGround);
    EXPECT_EQ(PixelAt(picture, 1018, 760), kGround);
    // The logo at (210, 235) of a 1080-line screen, 256 x 64 there: scaled by 768 / 1080.
    const float s = 768.0f / 1080.0f;
    const auto lx0 = int32_t(210 * s), ly0 = int32_t(235 * s), lx1 = int32_t((210 + 256) * s),
               ly1 = int32_t((235 + 64) * s);
    EXPECT_EQ(PixelAt(picture, (lx0 + lx1) / 2, (ly0 + ly1) / 2), kPlate);
    const int32_t plate = Count(picture, kPlate, lx0 - 4, ly0 - 4, lx1 + 4, ly1 + 4);
    EXPECT_GT(plate, int32_t(0.75f * float(lx1 - lx0) * float(ly1 - ly0)));
    EXPECT_EQ(Count(picture, kPlate, 0, 0, 1024, 768), plate) << "only where the logo stands";
    // The wheel at (425, 295), 32 x 32 there: its lit spoke at the top in frame 0 ...
    const auto wx0 = int32_t(425 * s), wy0 = int32_t(295 * s), wx1 = int32_t((425 + 32) * s) + 1,
               wy1 = int32_t((295 + 32) * s) + 1, wmid = (wy0 + wy1) / 2;
    const int32_t litTop = Count(picture, kLit, wx0, wy0, wx1, wmid),
                  litBottom = Count(picture, kLit, wx0, wmid, wx1, wy1);
    EXPECT_GT(litTop, 3);
    EXPECT_EQ(litBottom, 0);
    EXPECT_EQ(Count(picture, kLit, 0, 0, 1024, 768), litTop) << "only in the wheel";
    // ... and half a turn on after 10 of its 21 frames at 12 a second.
    const int64_t before = screen.Step();
    now += 10.5 / 12.0;
    EXPECT_NE(screen.Step(), before);
    const GameFrame later = screen.Frame();
    EXPECT_EQ(Count(later.picture, kLit, wx0, wy0, wx1, wmid - 2), 0);
    EXPECT_GT(Count(later.picture, kLit, wx0, wmid, wx1, wy1), 3);
    // The backdrop and logo stay as they were.
    EXPECT_EQ(Count(later.picture, kPlate, 0, 0, 1024, 768), plate);
    now += 21.0 / 12.0;
    EXPECT_TRUE(screen.Frame().picture.rgb == later.picture.rgb) << "a whole turn on shows the same frame";
    screen.Stop();
    EXPECT_FALSE(screen.IsStarted());
}

TEST_F(GameLoadingScreenTest, TheBackdropKeepsItsLeftEdgeOnANarrowScreenAndFillsAWideOne)
{
    // The backdrop's right eighth is its dawn: the right column of the sky shows it only
    // when the whole width is in sight.
    const struct
    {
        int32_t width, height;
        bool dawnAtTheRight;
    } cases[] = {{1024, 768, false}, {1280, 720, true}, {1600, 600, true}, {600, 800, false}};
    for (const auto& c : cases) {
        GameLoadingScreen screen(c.width, c.height, [] { return 0.0; });
        screen.AddCroppedComponent('l', kBackdrop, 1, 0.0f);
        ASSERT_EQ(screen.ComponentCount(), 1u);
        screen.Start();
        const GameFrame frame = screen.Frame();
        EXPECT_EQ(PixelAt(frame.picture, c.width - 1, c.height / 4) == kDawn, c.dawnAtTheRight)
            << c.width << "x" << c.height;
        EXPECT_NE(PixelAt(frame.picture, 0, c.height / 4), kDawn) << c.width << "x" << c.height;
        EXPECT_EQ(PixelAt(frame.picture, 0, c.height - 1), kGround) << c.width << "x" << c.height;
    }
    // Anchored at the right, the narrow screen shows the dawn instead.
    GameLoadingScreen right(1024, 768, [] { return 0.0; });
    right.AddCroppedComponent('r', kBackdrop, 1, 0.0f);
    EXPECT_EQ(PixelAt(right.Frame().picture, 1023, 192), kDawn);
}

TEST_F(GameLoadingScreenTest, AnImageThatIsNotInstalledAddsNoComponent)
{
    GameLoadingScreen screen(640, 480, [] { return 0.0; });
    screen.AddFixedComponent(0.0f, 0.0f, KUID(-1, 999917, 0), 1, 0.0f);
    screen.AddFixedComponent(10.0f, 10.0f, kLogo, 1, 0.0f);
    EXPECT_EQ(screen.ComponentCount(), 1u);
    EXPECT_EQ(GameLoadingScreen::ReadImage(kWheel, 21).size(), 21u);
    EXPECT_TRUE(GameLoadingScreen::ReadImage(KUID(-1, 999917, 0), 1).empty());
}

// The window: every frame presented, in order.
class Owner : public GameWorldOwner
{
public:
    void PostToOwner(const std::string&, const std::string&) override {}
    void Present(GameFrame frame) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        uint64_t digest = 1469598103934665603ull;
        for (const uint8_t byte : frame.picture.rgb)
            digest = (digest ^ byte) * 1099511628211ull;
        m_frames.push_back(Seen{frame.loading, frame.lines.empty() ? std::string() : frame.lines.front().text,
                                frame.picture.rgb.empty() ? 0u : PixelAt(frame.picture, 5, frame.picture.height - 5),
                                digest, frame.picture.width});
        m_changed.notify_all();
    }
    struct Seen
    {
        bool loading;
        std::string line;
        uint32_t lowerLeft;
        uint64_t digest; // of the picture
        int32_t width;
    };
    // Waits for a frame that passes the check; its index, or -1.
    int32_t WaitFor(const std::function<bool(const Seen&)>& check, size_t from = 0)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int32_t found = -1;
        m_changed.wait_for(lock, 120s, [&] {
            for (size_t i = from; i < m_frames.size(); ++i)
                if (check(m_frames[i])) {
                    found = int32_t(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<Seen> Frames()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_frames;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Seen> m_frames;
};

// A module that draws only once allowed, over a world of its own with no frames.
class Module : public GameModule
{
public:
    Module(GameSessionWorld& world, std::atomic<bool>& draws)
        : GameModule(world), m_draws(draws),
          m_world(std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("LoadingTest")))
    {
    }
    void OnKey(int32_t, bool, uint32_t) override {}
    void Step(float) override
    {
        std::lock_guard<std::mutex> hold(m_stepLock);
        ++m_steps;
        m_stepped.notify_all();
    }
    // Waits for the ticks to step the module n times more.
    bool WaitForSteps(int32_t n)
    {
        std::unique_lock<std::mutex> lock(m_stepLock);
        const int32_t until = m_steps + n;
        return m_stepped.wait_for(lock, 120s, [&] { return m_steps >= until; });
    }
    bool Draw(GameFrame& frame) override
    {
        if (!m_draws.load())
            return false;
        frame.lines.push_back(GameTextLine{"the module's frame"});
        return true;
    }
    bool WithWorldState(const std::function<void(W2WorldState&)>& body) override
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        if (!m_world->PostJob([&] {
                body(*m_world);
                done.set_value();
            }))
            return false;
        return ran.wait_for(120s) == std::future_status::ready;
    }

private:
    std::mutex m_stepLock;
    std::condition_variable m_stepped;
    int32_t m_steps = 0;
    std::atomic<bool>& m_draws;
    std::unique_ptr<W2WorldState> m_world;
};

class Source : public GameDriveSource
{
public:
    std::unique_ptr<GameDrive> Open(int32_t, int32_t, std::string& error) override
    {
        error = "no drive here";
        return nullptr;
    }
    std::unique_ptr<GameModule> OpenTestTrack(GameSessionWorld& world, const GameTestTrackRequest&,
                                              std::string& error) override
    {
        // The window shows the loading screen while the module opens.
        openedAfter = owner->Frames();
        if (waitForTurn && !openedAfter.empty()) {
            // This thread is busy opening: only the screen's own can show it turning.
            const uint64_t first = openedAfter.front().digest;
            turned = owner->WaitFor([&](const Owner::Seen& s) { return s.loading && s.digest != first; }) >= 0;
        }
        if (fail) {
            error = "the course is not there";
            return nullptr;
        }
        return std::make_unique<Module>(world, draws);
    }
    std::vector<KeyboardMap::KeyBinding> DriverKeys() override { return {}; }

    Owner* owner = nullptr;
    std::vector<Owner::Seen> openedAfter;
    std::atomic<bool> draws{false};
    bool fail = false;
    bool waitForTurn = false;
    bool turned = false;
};

std::string Localise(const std::string& key)
{
    return key;
}

TEST_F(GameLoadingScreenTest, AModuleChangeShowsTheLoadingFrameUntilTheNewModuleDraws)
{
    EngineLogCapture log;
    Owner owner;
    Source source;
    source.owner = &owner;
    GameSessionWorld world(owner, source, &Localise);
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest{}); });
    ASSERT_FALSE(source.openedAfter.empty());
    EXPECT_TRUE(source.openedAfter.back().loading);
    EXPECT_EQ(source.openedAfter.back().lowerLeft, kGround) << "the backdrop's ground";
    // Ticks go by with the module not drawing: only the loading frame is shown.
    Module* module = nullptr;
    gametest::OnWorld(world, [&](GameSessionWorld& w) { module = dynamic_cast<Module*>(w.GetModule()); });
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->WaitForSteps(5));
    for (const Owner::Seen& seen : owner.Frames())
        EXPECT_TRUE(seen.loading);
    // The module draws: its frame replaces the loading screen for good.
    source.draws = true;
    const int32_t first = owner.WaitFor([](const Owner::Seen& s) { return s.line == "the module's frame"; });
    ASSERT_GE(first, 0);
    gametest::OnWorld(world, [](GameSessionWorld&) {});
    const std::vector<Owner::Seen> frames = owner.Frames();
    for (size_t i = size_t(first); i < frames.size(); ++i)
        EXPECT_FALSE(frames[i].loading) << i;
    EXPECT_EQ(log.Count(std::string(GameSessionWorld::kLoadingScreenWent) + "the test track"), 1u)
        << "one line when the module's frame replaced it";
}

// The loading screen turns while the module opens: the world's thread is
// busy in the opening, and the screen's own thread presents its wheel's
// next frames.
TEST_F(GameLoadingScreenTest, TheLoadingScreenTurnsWhileTheWorldsThreadOpensTheModule)
{
    Owner owner;
    Source source;
    source.owner = &owner;
    source.waitForTurn = true;
    GameSessionWorld world(owner, source, &Localise);
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest{}); });
    ASSERT_FALSE(source.openedAfter.empty());
    EXPECT_TRUE(source.openedAfter.front().loading) << "shown before the opening began";
    EXPECT_TRUE(source.turned) << "a turned wheel presented while the module opened";
}

// The window resized while the module has not drawn yet: the loading
// screen is presented at the window's new size.
TEST_F(GameLoadingScreenTest, TheLoadingScreenFollowsTheWindowsNewSize)
{
    Owner owner;
    Source source;
    source.owner = &owner;
    GameSessionWorld world(owner, source, &Localise);
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest{}); });
    ASSERT_FALSE(source.openedAfter.empty());
    const size_t from = owner.Frames().size();
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.SetScreenSize(320, 240); });
    const int32_t resized = owner.WaitFor([](const Owner::Seen& s) { return s.width == 320; }, from);
    ASSERT_GE(resized, 0);
    EXPECT_TRUE(owner.Frames()[size_t(resized)].loading);
}

// A screen given a presenter presents its first picture as it starts and
// each changed picture from its own thread, none twice, and none after Stop.
TEST_F(GameLoadingScreenTest, AScreenWithAPresenterShowsItselfFromStartToStopAsItTurns)
{
    std::atomic<double> now{50.0};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<GameFrame> frames;
    GameLoadingScreen screen(
        640, 360, [&] { return now.load(); }, {},
        [&](GameFrame frame) {
            std::lock_guard<std::mutex> hold(lock);
            frames.push_back(std::move(frame));
            changed.notify_all();
        });
    W2WorldState::AddLoadingComponents(screen);
    ASSERT_TRUE(screen.PresentsItself());
    screen.Start();
    EXPECT_EQ(screen.PresentedCount(), 1) << "the first picture before Start returns";
    // Each clock move to the wheel's next frame brings one picture more.
    for (int turn = 1; turn <= 3; ++turn) {
        now.store(50.0 + (double(turn) + 0.5) / 12.0);
        screen.Poke();
        std::unique_lock<std::mutex> wait(lock);
        ASSERT_TRUE(changed.wait_for(wait, 60s, [&] { return frames.size() >= size_t(turn + 1); })) << turn;
    }
    // A new size is presented at once, the clock standing.
    screen.SetRect(320, 240);
    {
        std::unique_lock<std::mutex> wait(lock);
        ASSERT_TRUE(changed.wait_for(wait, 60s, [&] { return frames.size() >= 5u; }));
        EXPECT_EQ(frames.back().picture.width, 320);
        EXPECT_EQ(frames.back().picture.height, 240);
        EXPECT_EQ(frames.back().picture.rgb.size(), size_t(320 * 240 * 3));
    }
    screen.SetRect(320, 240); // the same size: nothing new
    screen.Stop();
    EXPECT_FALSE(screen.IsStarted());
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(frames.size(), 5u) << "a still picture is not presented again";
    EXPECT_EQ(screen.PresentedCount(), 5);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].loading);
        if (i > 0) {
            EXPECT_NE(frames[i].picture.rgb, frames[i - 1].picture.rgb) << "the wheel turned: " << i;
        }
    }
    screen.Poke();
    EXPECT_EQ(screen.PresentedCount(), 5) << "none after Stop";
}

TEST_F(GameLoadingScreenTest, AModuleThatCannotOpenGivesTheLoadingFrameBackToTheMenu)
{
    Owner owner;
    Source source;
    source.owner = &owner;
    source.fail = true;
    GameSessionWorld world(owner, source, &Localise);
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest{}); });
    ASSERT_FALSE(source.openedAfter.empty());
    EXPECT_TRUE(source.openedAfter.back().loading);
    const size_t from = source.openedAfter.size();
    EXPECT_GE(owner.WaitFor([](const Owner::Seen& s) { return !s.loading; }, from), 0) << "the menu's frame";
}

TEST_F(GameLoadingScreenTest, AJobOfTheShownModulesWorldShowsTheLoadingFrameUntilTheWorldSettles)
{
    EngineLogCapture log;
    Owner owner;
    Source source;
    source.owner = &owner;
    source.draws = true;
    GameSessionWorld world(owner, source, &Localise);
    gametest::OnWorld(world, [](GameSessionWorld& w) { w.LoadTestTrackUserInterface(GameTestTrackRequest{}); });
    const int32_t moduleFrame = owner.WaitFor([](const Owner::Seen& s) { return s.line == "the module's frame"; });
    ASSERT_GE(moduleFrame, 0);
    // The module's world shows in the game world's view now; a job there shows the screen.
    bool inView = false;
    gametest::OnWorld(world, [&](GameSessionWorld& w) {
        ASSERT_TRUE(w.GetModule()->WithWorldState([&](W2WorldState& state) {
            inView = state.GetMainView() == w.GetMainView();
            state.BeginJob();
            EXPECT_TRUE(state.HasLoadingScreen());
            state.EndJob();
        }));
    });
    EXPECT_TRUE(inView);
    const int32_t loading = owner.WaitFor([](const Owner::Seen& s) { return s.loading; }, size_t(moduleFrame));
    ASSERT_GT(loading, moduleFrame);
    // Thirty quiet ticks later the world closes it, and the module's frames come back.
    const int32_t back = owner.WaitFor([](const Owner::Seen& s) { return !s.loading; }, size_t(loading));
    ASSERT_GT(back, loading);
    EXPECT_EQ(owner.Frames()[size_t(back)].line, "the module's frame");
    bool closed = false;
    gametest::OnWorld(world, [&](GameSessionWorld& w) {
        w.GetModule()->WithWorldState([&](W2WorldState& state) { closed = !state.HasLoadingScreen(); });
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(log.Count(std::string(GameSessionWorld::kLoadingScreenWent) + "the world settled"), 1u);
}

} // namespace loadingscreentest
