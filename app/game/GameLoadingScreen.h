#pragma once

#include "GameWorldParts.h"
#include "state/W2WorldJobs.h"
#include "view/ClientView.h"

#include <cstdint>
#include <functional>
#include <mutex>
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
// Threads: components are added before Start on the thread that made the
// screen; Start and Stop there too; Frame and Step on any thread, under the
// screen's lock. The shown callback runs on the thread of Start or Stop,
// with no lock of the screen held.
class GameLoadingScreen final : public W2LoadingScreen
{
public:
    // Seconds; the steady clock when none is given.
    using Clock = std::function<double()>;
    // Started (true) or stopped (false).
    using Shown = std::function<void(GameLoadingScreen&, bool)>;
    // The size the backdrop is taken as, and the height fixed positions are in.
    static constexpr float kBackdropWidth = 1920.0f, kBackdropHeight = 1080.0f;

    GameLoadingScreen(int32_t width, int32_t height, Clock clock = {}, Shown shown = {});
    ~GameLoadingScreen() override;

    void AddCroppedComponent(char anchor, const KUID& image, int32_t frames, float rate) override;
    void AddFixedComponent(float x, float y, const KUID& image, int32_t frames, float rate) override;
    void Start() override;
    void Stop() override;

    bool IsStarted() const;
    size_t ComponentCount() const;
    // The picture as it stands now (marked as the loading screen's).
    GameFrame Frame() const;
    // Changes whenever the picture does (an animated component turned).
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
    void DrawCropped(const Component& component, const Picture& picture, drive::DrivePicture& into) const;
    void DrawFixed(const Component& component, const Picture& picture, drive::DrivePicture& into) const;

    const int32_t m_width, m_height;
    const Clock m_clock;
    const Shown m_shown;
    mutable std::mutex m_lock;
    std::vector<Component> m_components;
    bool m_started = false;
    double m_startedAt = 0.0;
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
    // The view's screens are made at the size given and go to the callback
    // (a game world's), from now until the view is forgotten.
    static void Register(const ClientView* view, GameLoadingScreen::Shown shown, Size size);
    static void Forget(const ClientView* view);

    std::unique_ptr<W2LoadingScreen> CreateLoadingScreen(W2WorldState& world, int32_t width, int32_t height) override;
};

} // namespace game
