#pragma once

#include "GameWorldParts.h"
#include "state/W2WorldJobs.h"
#include "view/ClientView.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace game {

// A world's loading screen as the game window shows it: its components are
// drawn in software into a frame of the window's size, which the game world
// presents in place of its module's while the screen stands. Each component
// is an image asset, a texture group whose entry n is the image's frame n
// (a group with fewer entries than frames shows its entries in turn); an
// image that is not installed adds no component. An animated component
// (more than one frame, a rate above 0) shows frame floor(t * rate) modulo
// its frames, t the seconds since Start on the screen's clock.
//
// A screen given a presenter shows itself: Start hands the presenter the
// first picture, and from then to Stop a command thread of its own hands it
// the picture again whenever it changes (it looks each 1/rate seconds of its fastest animated
// component, at least once a second, and at once when poked), so the wheel
// turns while the thread that started it is busy (a module opening, a
// world's long job).
//
// Threads: components are added before Start on the thread that made the
// screen; Start and Stop there too (Stop waits for the command thread to
// end, so no picture is presented after it; never from the presenter);
// Frame, Step and Poke on any thread, under the screen's lock. The shown
// callback runs on the thread of Start or Stop, the presenter on that of
// Start (the first picture) and on the command thread, each with no lock of
// the screen held.
class GameLoadingScreen final : public W2LoadingScreen
{
public:
    // Seconds; the steady clock when none is given.
    using Clock = std::function<double()>;
    // Started (true) or stopped (false).
    using Shown = std::function<void(GameLoadingScreen&, bool)>;
    // Shows a picture of the screen (its command thread).
    using Present = std::function<void(GameFrame)>;
    // The size the backdrop is taken as, and the height fixed positions are in.
    static constexpr float kBackdropWidth = 1920.0f, kBackdropHeight = 1080.0f;

    GameLoadingScreen(int32_t width, int32_t height, Clock clock = {}, Shown shown = {}, Present present = {});
    ~GameLoadingScreen() override;

    void AddCroppedComponent(char anchor, const KUID& image, int32_t frames, float rate) override;
    void AddFixedComponent(float x, float y, const KUID& image, int32_t frames, float rate) override;
    void Start() override;
    void Stop() override;

    bool IsStarted() const;
    // Whether the screen presents itself (it has a presenter).
    bool PresentsItself() const { return static_cast<bool>(m_present); }
    // The command thread looks at the picture at once (a clock moved).
    void Poke();
    // The screen's new size (the window's was changed): the next picture
    // is drawn at it, and one that presents itself presents it at once.
    void SetRect(int32_t width, int32_t height);
    // Pictures the command thread has presented.
    int64_t PresentedCount() const;
    size_t ComponentCount() const;
    // The picture as it stands now (marked as the loading screen's).
    GameFrame Frame() const;
    // Changes whenever the picture does (an animated component turned, the
    // size changed).
    int64_t Step() const;

    // The image's frames as the screen reads them (none when not installed).
    struct Picture
    {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> texels; // rows from the top, 0xAARRGGBB
    };
    static std::vector<Picture> ReadImage(const KUID& image, int32_t frames);

private:
    struct Component
    {
        bool cropped = false;
        char anchor = 'l';
        float x = 0.0f, y = 0.0f;
        KUID image;
        int32_t frames = 1;
        float rate = 0.0f;
        std::vector<Picture> pictures;
    };
    void Add(Component component);
    int32_t FrameOf(const Component& component, double now) const;
    // m_lock held (the size is read).
    void DrawCropped(const Component& component, const Picture& picture, drive::DrivePicture& into) const;
    void DrawFixed(const Component& component, const Picture& picture, drive::DrivePicture& into) const;

    // The command thread: presents each picture other than the one shown
    // (of that step) until stopped.
    void Run(int64_t shown);

    int32_t m_width, m_height; // m_lock
    uint32_t m_rectSerial = 0;  // m_lock: one more at each new size
    const Clock m_clock;
    const Shown m_shown;
    const Present m_present;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Component> m_components;
    bool m_started = false;
    bool m_poked = false;
    double m_startedAt = 0.0;
    int64_t m_presented = 0;
    std::thread m_thread;
};

// The view a game world's module worlds show in: the window's picture, which
// the game world makes; no render server draws it.
class GameMainView final : public ClientView
{
public:
    GameMainView() : ClientView(NoServerObject{}) {}
};

// The program's loading screens for jobs of worlds that show in a game
// world's view: installed once, over the job services installed then, by the
// first game world made. A world whose view is another's keeps the screen
// of the services below.
class GameLoadingScreens final : public W2WorldJobRelay
{
public:
    using W2WorldJobRelay::W2WorldJobRelay;
    static void Install();
    // The window's size now (any thread).
    using Size = std::function<void(int32_t& width, int32_t& height)>;
    // The view's screens are made at the size given, go to the callback (a
    // game world's) and present themselves through the presenter, from now
    // until the view is forgotten.
    static void Register(const ClientView* view, GameLoadingScreen::Shown shown, Size size,
                         GameLoadingScreen::Present present = {});
    static void Forget(const ClientView* view);

    std::unique_ptr<W2LoadingScreen> CreateLoadingScreen(W2WorldState& world, int32_t width, int32_t height) override;
};

} // namespace game
