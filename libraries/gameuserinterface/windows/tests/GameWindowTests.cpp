/*
 * Drives a real UIWindowHolvarGame through its messages and checks what it asks of its platform
 * and its worlds. Platform records the window's calls and runs queued jobs on threads of their
 * own, while each ThreadWorld runs posted jobs on its command thread and logs to a Journal shared
 * by the worlds of one test. Because closing and module switches finish on those threads, tests
 * call Join before checking their outcome. Messages posted to the window are recorded but not
 * delivered, so a test hands them over itself. The world registry is reached through static calls,
 * and several tests check that it is empty once the world has gone.
 */
#include "gamewindow/GameWorldRegistry.h"
#include "gamewindow/UIWindowHolvarGame.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace gamewindowtests {

// What the worlds did, in order, across worlds; outlives them.
struct Journal
{
    // World threads and the test thread both reach the lines, so each access goes through this
    // mutex.
    std::mutex mutex;
    std::vector<std::string> lines;
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(mutex);
        lines.push_back(line);
    }
    // Returns a copy and leaves the lines in place, so a second call sees the earlier lines again.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return lines;
    }
};

// A minimal persistent window. The tests follow how many of these move between worlds through the
// counts logged on detach and attach.
struct Marker : PersistentWindow
{
    std::string name;
    explicit Marker(std::string n) : name(std::move(n)) {}
};

// A world with a command thread of its own, as the game's world has.
class ThreadWorld : public GameWorld
{
public:
    ThreadWorld(std::shared_ptr<Journal> journal, int32_t number, int32_t persistent)
        : m_journal(std::move(journal)), m_number(number)
    {
        // The windows are filled in before the thread starts, so this needs no lock.
        for (int32_t i = 0; i < persistent; ++i)
            m_windows.push_back(std::make_unique<Marker>("window" + std::to_string(i)));
        m_thread = std::thread([this] { Run(); });
    }
    // Stops the thread after it has drained its queue, then logs. Since "destroyed" is written
    // after the join, no job of this world can log behind it. The last reference must be dropped
    // on some other thread, because a thread cannot join itself.
    ~ThreadWorld() override
    {
        {
            // The flag is set under the mutex so that the thread cannot miss the wake-up between
            // testing its condition and going to sleep.
            std::lock_guard<std::mutex> hold(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
        Log("destroyed");
    }
    // Jobs run in the order they were posted. Once stopping has begun the job is refused with
    // false instead of being queued where nothing would run it.
    bool Post(Job job) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_stop)
            return false;
        m_jobs.push_back(std::move(job));
        m_wake.notify_all();
        return true;
    }
    void SetScreenSize(int32_t w, int32_t h) override
    {
        Log("SetScreenSize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void RequestClose() override { Log("RequestClose"); }
    void LoadPlannerUserInterface(bool open) override
    {
        Log(std::string("LoadPlannerUserInterface ") + (open ? "true" : "false"));
    }
    void LoadMenuUserInterface(const std::string& kuid) override { Log("LoadMenuUserInterface [" + kuid + "]"); }
    void MakeSoundCurrent() override { Log("MakeSoundCurrent"); }
    void DetachPersistentWindows(PersistentWindowList& into) override
    {
        Log("DetachPersistentWindows " + std::to_string(m_windows.size()));
        // Moving leaves null pointers behind, so the list is cleared afterwards; a second detach
        // would then log 0 and hand over nothing.
        for (auto& w : m_windows)
            into.push_back(std::move(w));
        m_windows.clear();
    }
    void AttachWindows(PersistentWindowList& windows) override
    {
        // The count is logged before the list is emptied, so it is the number of windows received.
        Log("AttachWindows " + std::to_string(windows.size()));
        for (auto& w : windows)
            m_windows.push_back(std::move(w));
        windows.clear();
    }

private:
    void Log(const std::string& line) { m_journal->Add("world" + std::to_string(m_number) + " " + line); }
    void Run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> hold(m_mutex);
                m_wake.wait(hold, [this] { return m_stop || !m_jobs.empty(); });
                // The wait ends on a stop or a job, so an empty queue here means a stop. Testing
                // the queue rather than the flag lets jobs posted earlier still run.
                if (m_jobs.empty())
                    return; // stopping after the jobs queued before
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs with the mutex released, so a job can post to its own world without
            // deadlocking.
            job(*this);
        }
    }

    std::shared_ptr<Journal> m_journal;
    int32_t m_number;
    PersistentWindowList m_windows;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

// Records the window's requests as text lines in call order, so a test can compare a whole
// sequence at once. Sizes, visibility and full-screen state are plain fields that a test sets or
// reads directly.
struct Platform : GameWindowPlatform
{
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread> jobs;
    std::vector<std::string> posted;
    bool visible = true, nativeClosed = false, fullScreen = false;
    int32_t worlds = 0, dcCalls = 0, persistent = 2;
    // Points at the window's count of bound views once a test has set it, so ReleaseRenderWindow
    // can log the count at that very moment. While it is null, -1 is logged.
    std::atomic<int32_t>* bound = nullptr;

    // Destroying a std::thread that is still joinable terminates the process, so jobs the test did
    // not join are joined here.
    ~Platform() override { Join(); }
    void Join()
    {
        // The joinable check allows repeated calls, as when a test joins and the destructor joins
        // again.
        for (auto& t : jobs)
            if (t.joinable())
                t.join();
    }
    void Call(const std::string& c)
    {
        std::lock_guard<std::mutex> hold(mutex);
        calls.push_back(c);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return calls;
    }
    void SetVisible(bool v) override
    {
        visible = v;
        Call(v ? "show" : "hide");
    }
    void CloseNative() override
    {
        nativeClosed = true;
        Call("close-native");
    }
    void SetHasMenuBar(bool on) override { Call(on ? "menu-bar" : "no-menu-bar"); }
    void OpenNative() override { Call("open-native"); }
    void SetWindowFrame(int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        Call("window-frame " + Frame(l, t, r, b));
    }
    void SetMinimumSize(int32_t w, int32_t h) override
    {
        Call("minimum " + std::to_string(w) + "x" + std::to_string(h));
    }
    // Plays back a saved placement by switching to the placed size. Until this call the window
    // reports its initial size, which lets a test tell frames set before the restore from those
    // set after it.
    void RestorePlacement(const std::string& key) override
    {
        Call("restore " + key);
        width = placedWidth;
        height = placedHeight;
    }
    void CreateControl() override { Call("create-control"); }
    void SetControlFrame(int32_t l, int32_t t, int32_t r, int32_t b) override
    {
        Call("control-frame " + Frame(l, t, r, b));
    }
    void CloseControl() override { Call("close-control"); }
    static std::string Frame(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
    }
    int32_t width = 1024, height = 768, placedWidth = 1024, placedHeight = 768;
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    void FocusControl() override { Call("focus"); }
    bool IsControlFullScreen() const override { return fullScreen; }
    void ToggleFullScreen() override { Call("toggle-full-screen"); }
    void SetControlWorld(GameWorld* w) override { Call(w ? "control-world" : "control-no-world"); }
    // Returns the platform's own address, a non-null value a test can compare, and counts the
    // calls under the mutex because several threads may ask.
    void* GetWindowDC() override
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++dcCalls;
        return this;
    }
    void CreateSceneAndView() override { Call("scene+view"); }
    // The fixed id reappears in later log lines, which shows that the render window created here
    // is the one released.
    uint64_t CreateRenderWindow() override
    {
        Call("render-window");
        return 77;
    }
    void SetWindowView(uint64_t rw, bool attach) override
    {
        Call(std::string(attach ? "attach-view " : "detach-view ") + std::to_string(rw));
    }
    // Logging the bound count with the release turns an ordering rule into text:
    // "release-render-window 77 bound 0" proves that no view was bound at that point.
    void ReleaseRenderWindow(uint64_t rw) override
    {
        Call("release-render-window " + std::to_string(rw) + " bound " + std::to_string(bound ? bound->load() : -1));
    }
    void ReleaseViewResources() override { Call("release-view-resources"); }
    void DestroyView() override { Call("destroy-view"); }
    void DestroyScene() override { Call("destroy-scene"); }
    void SetViewCamera(GameWorld* w) override { Call(w ? "view-camera" : "view-no-camera"); }
    // Worlds are numbered from 1 in order of creation, which gives the "world1" and "world2"
    // prefixes in the journal.
    std::shared_ptr<GameWorld> CreateWorld() override
    {
        Call("create-world");
        return std::make_shared<ThreadWorld>(journal, ++worlds, persistent);
    }
    // The thread starts at once, so the job runs alongside the test, and its effects can be relied
    // on after Join.
    void QueueJob(std::function<void()> job) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        jobs.emplace_back(std::move(job));
    }
    // Keeps the message without delivering it; the test decides when the window receives it.
    void PostToWindow(const std::string& m) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        posted.push_back(m);
    }
};

// Matches a complete line, not a part of one.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Covers creation, repeated close requests, activation and the cursor. The inner scope destroys
// the window before the journal is read, so the final "destroyed" line is part of the comparison.
TEST(GameWindow, CreateWorldRegistersItOnce)
{
    Platform p;
    {
        UIWindowHolvarGame window(p);
        p.bound = &window.BoundViewCount();
        ASSERT_TRUE(window.CreateWorld());
        EXPECT_FALSE(window.CreateWorld());
        EXPECT_EQ(GameWorldRegistry::GetCurrent(), window.GetWorld());
        EXPECT_EQ(GameWorldRegistry::Count(), 1u);
        EXPECT_EQ(window.HandleMessage("Close", ""), UIWindowHolvarGame::kHandled);
        EXPECT_EQ(window.HandleMessage("Close", ""), UIWindowHolvarGame::kHandled);
        // Activation with true accounts for the one MakeSoundCurrent line expected below;
        // deactivation is left unhandled and adds no line.
        window.HandleMessage("activate", "", true);
        EXPECT_EQ(window.HandleMessage("activate", "", false), UIWindowHolvarGame::kUnhandled);
        // The cursor message stays unhandled until a cursor kind has been set, and is then handled
        // by applying that kind.
        EXPECT_EQ(window.HandleMessage("set-mouse-cursor", ""), UIWindowHolvarGame::kUnhandled);
        window.SetCursorKind(6);
        EXPECT_EQ(window.HandleMessage("set-mouse-cursor", ""), UIWindowHolvarGame::kHandled);
        EXPECT_EQ(window.GetAppliedCursor(), 6);
    }
    EXPECT_EQ(GameWorldRegistry::Count(), 0u);
    const auto lines = p.journal->Take();
    const std::vector<std::string> expected = {"world1 SetScreenSize 1024x768", "world1 RequestClose",
                                               "world1 RequestClose", "world1 MakeSoundCurrent", "world1 destroyed"};
    EXPECT_EQ(lines, expected) << "two close requests both reach the world";
}

TEST(GameWindow, CloseWindowWaitsForTheViewsToUnbind)
{
    Platform p;
    UIWindowHolvarGame window(p);
    p.bound = &window.BoundViewCount();
    ASSERT_TRUE(window.CreateWorld());
    // Simulates a bound view by raising the count by hand, which must hold back the teardown
    // although the window is already hidden and its world is out of the registry.
    window.BoundViewCount().store(1); // the render server still draws into it
    EXPECT_EQ(window.HandleMessage("close-holvar-interface-module", "close-window"), UIWindowHolvarGame::kHandled);
    EXPECT_FALSE(p.visible) << "hidden at once";
    EXPECT_TRUE(window.IsClosing());
    EXPECT_FALSE(window.HasWorld());
    EXPECT_EQ(GameWorldRegistry::Count(), 0u);
    EXPECT_EQ(window.HandleMessage("Close", ""), UIWindowHolvarGame::kHandled) << "consumed while closing";
    EXPECT_EQ(window.HandleMessage("close-holvar-interface-module", "x"), UIWindowHolvarGame::kHandled);

    // Gives the closing job time to tear down too early. A slow machine can hide such an error but
    // cannot make a correct window fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(window.HasScene()) << "the scene stays while a view is bound";
    // The count has to reach zero before Join, since the job being joined is held up while a view
    // is bound.
    window.BoundViewCount().store(0);
    p.Join();
    EXPECT_FALSE(window.HasScene());
    {
        std::lock_guard<std::mutex> hold(p.mutex);
        EXPECT_EQ(p.posted, std::vector<std::string>{"ForceClose"});
    }
    EXPECT_TRUE(Contains(p.Calls(), "release-render-window 77 bound 0"));
    // The posted message is handed over by hand, and the native window closes in response to it.
    window.HandleMessage("ForceClose", "");
    EXPECT_TRUE(p.nativeClosed);
    EXPECT_TRUE(Contains(p.journal->Take(), "world1 destroyed"));
}

// Each module switch must end the first world completely before the second starts its work, while
// the platform's window, scene and view stay. The two persistent windows are detached from world 1
// and attached to world 2 after its interface has loaded.
TEST(GameWindow, ModuleSwitchGivesAFreshWorldWithThePersistentWindows)
{
    struct Case
    {
        // The close message's parameter, followed by the journal line the new world must write for
        // it. The brackets in the menu line make an empty argument visible.
        const char* parameter;
        const char* load;
    };
    const Case cases[] = {{"planner-new-map", "world2 LoadPlannerUserInterface false"},
                          {"main-menu", "world2 LoadMenuUserInterface []"}};
    for (const Case& c : cases) {
        Platform p;
        UIWindowHolvarGame window(p);
        p.bound = &window.BoundViewCount();
        ASSERT_TRUE(window.CreateWorld());
        // A raw pointer, used for comparison alone. A shared one would keep the old world alive
        // and hold back its "destroyed" line.
        const GameWorld* first = window.GetWorld().get();
        window.HandleMessage("close-holvar-interface-module", c.parameter);
        EXPECT_TRUE(p.visible);
        p.Join();
        ASSERT_TRUE(window.HasWorld());
        EXPECT_NE(window.GetWorld().get(), first);
        EXPECT_EQ(GameWorldRegistry::GetCurrent(), window.GetWorld());
        // The new world's jobs run on its own thread; let them land.
        std::shared_ptr<GameWorld> world = window.GetWorld();
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        // A marker job: the world runs jobs in order, so once this one has run, those the window
        // posted earlier have run too.
        world->Post([&](GameWorld&) {
            std::lock_guard<std::mutex> hold(m);
            done = true;
            cv.notify_all();
        });
        {
            std::unique_lock<std::mutex> hold(m);
            // The time limit turns a lost job into a failed comparison instead of a test that
            // hangs.
            cv.wait_for(hold, std::chrono::seconds(5), [&] { return done; });
        }
        // Gives up the test's reference, so it does not prolong the world's life when the window
        // goes.
        world.reset();
        const auto lines = p.journal->Take();
        const std::vector<std::string> expected = {"world1 SetScreenSize 1024x768",
                                                   "world1 DetachPersistentWindows 2",
                                                   "world1 destroyed",
                                                   "world2 SetScreenSize 1024x768",
                                                   c.load,
                                                   "world2 AttachWindows 2"};
        EXPECT_EQ(lines, expected) << c.parameter;
        EXPECT_TRUE(window.HasScene()) << "scene, view and render window survive";
    }
}

TEST(GameWindow, OpenPlacesTheControlAndAResizeMoveResizesItOnce)
{
    Platform p;
    p.placedWidth = 1280; // a placement saved under the window's key
    p.placedHeight = 900;
    UIWindowHolvarGame window(p);
    // Has no assertion of its own; a call made here would show up at the front of the list
    // compared below.
    window.FrameChanged(); // no control yet: nothing
    window.Open();
    // The control is first framed at the initial 1024x768. The window frame is that size offset by
    // 100, so its right edge is 100 + 1024 = 1124 and its bottom 100 + 768 = 868. Restoring the
    // placement changes the size to 1280x900, and the control is framed a second time to follow
    // it.
    const std::vector<std::string> opened = {"no-menu-bar",
                                             "open-native",
                                             "create-control",
                                             "control-frame 0,0,1024,768",
                                             "focus",
                                             "window-frame 100,100,1124,868",
                                             "minimum 1024x768",
                                             "restore UIWindowHolvarGame",
                                             "control-frame 0,0,1280,900"};
    EXPECT_EQ(p.Calls(), opened);

    // Remembers the number of calls so far, so that anything the drag adds can be counted.
    const size_t before = p.Calls().size();
    EXPECT_EQ(window.HandleMessage("UIWindow::BeginResizeMove", ""), UIWindowHolvarGame::kHandled);
    EXPECT_TRUE(window.IsInSizeMove());
    p.width = 1300;
    window.FrameChanged();
    p.width = 1400;
    window.FrameChanged();
    EXPECT_EQ(p.Calls().size(), before) << "the control keeps its size while the user drags";
    EXPECT_EQ(window.HandleMessage("UIWindow::EndResizeMove", ""), UIWindowHolvarGame::kHandled);
    EXPECT_FALSE(window.IsInSizeMove());
    auto calls = p.Calls();
    // Two width changes during the drag lead to a single resize at its end, with the last width,
    // 1400.
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), "control-frame 0,0,1400,900");
    // Outside a drag a frame change reaches the control at once.
    p.height = 1000;
    window.FrameChanged();
    EXPECT_EQ(p.Calls().back(), "control-frame 0,0,1400,1000");

    window.Close();
    calls = p.Calls();
    ASSERT_GE(calls.size(), 2u);
    // The control has to close before the native window that holds it.
    EXPECT_EQ(calls[calls.size() - 2], "close-control");
    EXPECT_EQ(calls.back(), "close-native");
    EXPECT_FALSE(window.HasControl());
}

// Without a world, "Close" gets its own result, distinct from an unknown message, while
// "Cancel-Close" still counts as handled.
TEST(GameWindow, CloseWithoutAWorldIsRefused)
{
    Platform p;
    UIWindowHolvarGame window(p);
    EXPECT_EQ(window.HandleMessage("Close", ""), UIWindowHolvarGame::kNoWorld);
    EXPECT_EQ(window.HandleMessage("Cancel-Close", ""), UIWindowHolvarGame::kHandled);
    EXPECT_EQ(window.HandleMessage("something-else", ""), UIWindowHolvarGame::kUnhandled);
}

// There is no Join before the checks, so they require the world and the scene to be gone by the
// time HandleMessage returns.
TEST(GameWindow, ForceCloseWithTheWorldRunningEndsIt)
{
    Platform p;
    UIWindowHolvarGame window(p);
    p.bound = &window.BoundViewCount();
    ASSERT_TRUE(window.CreateWorld());
    window.HandleMessage("ForceClose", "");
    EXPECT_TRUE(p.nativeClosed);
    EXPECT_FALSE(window.HasScene());
    EXPECT_EQ(GameWorldRegistry::Count(), 0u);
    EXPECT_TRUE(Contains(p.journal->Take(), "world1 destroyed"));
}

TEST(GameWindow, ToolWindowsKeepTheWorldAliveWhileTheyUseIt)
{
    Platform p;
    UIWindowHolvarGame window(p);
    p.bound = &window.BoundViewCount();
    ASSERT_TRUE(window.CreateWorld());
    // A second owner besides the window, as a tool window would be. Closing takes the world out of
    // the window's hands but must not destroy it while this reference exists.
    std::shared_ptr<GameWorld> held = GameWorldRegistry::GetCurrent();
    ASSERT_TRUE(held);
    window.HandleMessage("close-holvar-interface-module", "close-window");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(Contains(p.journal->Take(), "world1 destroyed")) << "not under a user's feet";
    // The world accepts jobs until its destructor begins, so posting succeeds even after the
    // window has started closing.
    EXPECT_TRUE(held->Post([](GameWorld& w) { w.MakeSoundCurrent(); }));
    // Released before Join so that the closing can finish; the journal is then checked for the
    // world's end.
    held.reset();
    p.Join();
    EXPECT_TRUE(Contains(p.journal->Take(), "world1 destroyed"));
    EXPECT_EQ(GameWorldRegistry::GetCurrent(), nullptr);
}

TEST(GameWindow, DeviceContextIsFetchedOnceAcrossThreads)
{
    Platform p;
    UIWindowHolvarGame window(p);
    std::vector<std::thread> readers;
    std::vector<void*> seen(4, nullptr);
    // Each thread writes its own element of a vector sized beforehand, so the results need no
    // lock. The index is captured by value because the loop goes on changing it.
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&, i] { seen[size_t(i)] = window.GetDeviceContext(); });
    for (auto& t : readers)
        t.join();
    // Four concurrent requests must lead to one platform call, with each reader given the same
    // result.
    EXPECT_EQ(p.dcCalls, 1);
    for (void* dc : seen)
        EXPECT_EQ(dc, &p);
    // Leaving full screen goes through the platform's toggle, so the control is first made to
    // report that it is full screen.
    p.fullScreen = true;
    window.LeaveFullScreen();
    EXPECT_TRUE(Contains(p.Calls(), "toggle-full-screen"));
}

} // namespace gamewindowtests
