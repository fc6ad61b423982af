/*
 * Draws a loading picture on the CPU from decoded texture assets and hands it to a presenter
 * callback. Adding a component decodes its frames once; Start presents the first picture and
 * launches a thread that redraws when the number from Step changes, until Stop joins it. The
 * screen's lock covers the components, size and flags the threads share, and is released before
 * the shown and present callbacks run. A separate table, keyed by view and under its own lock,
 * decides whether a world's job gets this screen or one from the services below.
 */
#include "GameLoadingScreen.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "files/HolvarAssetAccessor.h"
#include "log/ZelLogChannel.h"
#include "persistence/W2WorldFileIO.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldState.h"
#include "textures/TextureFile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

namespace game {

namespace {

// Counts from its first call, so a value means nothing alone; the screen uses the difference from
// its start time.
double SteadySeconds()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lays the texel over the picture's pixel by its alpha.
void Blend(uint8_t* pixel, uint32_t texel)
{
    const uint32_t a = texel >> 24;
    if (a == 0)
        return;
    const uint32_t rgb[3] = {(texel >> 16) & 0xFF, (texel >> 8) & 0xFF, texel & 0xFF};
    // Adding 127 before the division rounds to the nearest value: 200 over 100 at alpha 128 gives
    // 38427 / 255 = 150.
    for (int32_t i = 0; i < 3; ++i)
        pixel[i] = uint8_t((rgb[i] * a + uint32_t(pixel[i]) * (255 - a) + 127) / 255);
}

// What one view registered. It is copied out of the table, so its callbacks run without the
// table's lock.
struct ViewTarget
{
    GameLoadingScreen::Shown shown;
    GameLoadingScreens::Size size;
    GameLoadingScreen::Present present;
};

// Held around each use of Views(), since views come and go while jobs ask for screens.
std::mutex g_viewsLock;
std::map<const ClientView*, ViewTarget>& Views()
{
    static std::map<const ClientView*, ViewTarget> views;
    return views;
}

} // namespace

// Sizes are raised to at least 1, because drawing divides by the width and height.
GameLoadingScreen::GameLoadingScreen(int32_t width, int32_t height, Clock clock, Shown shown, Present present)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)),
      m_clock(clock ? std::move(clock) : Clock(&SteadySeconds)), m_shown(std::move(shown)),
      m_present(std::move(present))
{
}

GameLoadingScreen::~GameLoadingScreen()
{
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here if nobody stopped the screen.
    Stop();
}

// Returns the entries in order up to the first that is missing or cannot be decoded, so picture n
// is always entry n. A group of 3 files asked for 8 frames gives 3 pictures; an image that cannot
// be opened gives none.
std::vector<GameLoadingScreen::Picture> GameLoadingScreen::ReadImage(const KUID& image, int32_t frames)
{
    std::vector<Picture> pictures;
    const TagContainer config = image.IsNull() ? TagContainer() : KOBGetAssetConfig(image);
    if (!config.IsAssigned() || config.IsNull())
        return pictures;
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, image, kKOBOpenQuiet, nullptr))
        return pictures;
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    if (!accessor)
        return pictures;
    const TagContainer textures = config.GetSoup(Zel::PString("textures"));
    for (int32_t entry = 0; entry < std::max(frames, 1); ++entry) {
        // The name comes from the asset's own text: only a file inside the asset.
        const CXString file =
            HolvarBaseSpec::MakeFilePath(textures.GetString(Zel::PString(std::to_string(entry).c_str())).TextOrEmpty());
        std::vector<uint8_t> bytes;
        Picture picture;
        if (file.IsEmpty() || !W2WorldFileIO::ReadWhole(*accessor, file.Text(), bytes) ||
            !texturefile::DecodeFullLevel(bytes, picture.width, picture.height, picture.texels) || picture.width == 0 ||
            picture.height == 0)
            break;
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

void GameLoadingScreen::Add(Component component)
{
    component.frames = std::max(component.frames, 1);
    // Files are read and decoded before the lock is taken, so a slow disk does not hold up other
    // threads.
    component.pictures = ReadImage(component.image, component.frames);
    // A component without pictures is never stored; Frame relies on this when it takes a remainder
    // by the picture count.
    if (component.pictures.empty()) {
        Zel::LogWarning("GameLoadingScreen::Add> %s is not installed: its component is not shown",
                        component.image.ToString().TextOrEmpty());
        return;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    m_components.push_back(std::move(component));
}

void GameLoadingScreen::AddCroppedComponent(char anchor, const KUID& image, int32_t frames, float rate)
{
    Component c;
    c.cropped = true;
    c.anchor = anchor;
    c.image = image;
    c.frames = frames;
    c.rate = rate;
    Add(std::move(c));
}

void GameLoadingScreen::AddFixedComponent(float x, float y, const KUID& image, int32_t frames, float rate)
{
    Component c;
    c.x = x;
    c.y = y;
    c.image = image;
    c.frames = frames;
    c.rate = rate;
    Add(std::move(c));
}

void GameLoadingScreen::Start()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_started)
            return;
        m_started = true;
        m_startedAt = m_clock();
    }
    // Shown first: the one it is shown to knows it before its first picture.
    if (m_shown)
        m_shown(*this, true);
    if (!m_present)
        return;
    // The first picture before Start returns: it stands before the starter's work begins.
    const int64_t step = Step();
    // The step was read before this picture is drawn. If an animation turns in between, the thread
    // merely presents once more; read afterwards, the step could hide a change that was never
    // shown.
    m_present(Frame());
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_presented;
    }
    m_thread = std::thread([this, step] { Run(step); });
}

void GameLoadingScreen::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A second Stop, or the destructor after a Stop, ends here, so the shown callback hears
        // false once for each Start.
        if (!m_started)
            return;
        m_started = false;
    }
    // The flag was changed under the lock the waiting thread tests it with, so this wake cannot
    // fall between its test and its sleep.
    m_wake.notify_all();
    // Without a presenter no thread was made and there is nothing to join.
    if (m_thread.joinable())
        m_thread.join();
    if (m_shown)
        m_shown(*this, false);
}

void GameLoadingScreen::Poke()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The flag stays set until the thread's next wait, so a poke that arrives while it is
        // drawing is not lost.
        m_poked = true;
    }
    m_wake.notify_all();
}

int64_t GameLoadingScreen::PresentedCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_presented;
}

void GameLoadingScreen::Run(int64_t shown)
{
    // How often the picture may change: its fastest animation's frame time.
    double period = 1.0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const Component& component : m_components)
            if (component.frames > 1 && component.rate > 0.0f)
                period = std::min(period, 1.0 / double(component.rate));
    }
    // Rates of 10 and 25 give a period of 0.04 seconds, no animation gives 1 second, and a rate of
    // 500 is held to 0.01 so the thread does not spin.
    period = std::max(period, 0.01);
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait_for(lock, std::chrono::duration<double>(period), [&] { return !m_started || m_poked; });
            m_poked = false;
            if (!m_started)
                return;
        }
        const int64_t step = Step();
        // A timeout or a poke without a visible change draws nothing.
        if (step == shown)
            continue;
        m_present(Frame());
        shown = step;
        // Taken only after the presenter has returned, and released at the end of the loop body
        // before the wait locks it again.
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_presented;
    }
}

bool GameLoadingScreen::IsStarted() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_started;
}

size_t GameLoadingScreen::ComponentCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_components.size();
}

// The caller holds the lock. With 8 frames at rate 10, 1.25 seconds after the start gives
// floor(12.5) = 12, and 12 modulo 8 is frame 4. A clock behind the start time stays on frame 0.
int32_t GameLoadingScreen::FrameOf(const Component& component, double now) const
{
    if (component.frames <= 1 || component.rate <= 0.0f)
        return 0;
    const double turned = std::floor(std::max(0.0, now - m_startedAt) * double(component.rate));
    return int32_t(std::fmod(turned, double(component.frames)));
}

int64_t GameLoadingScreen::Step() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The clock runs with the lock held, so a supplied clock must not call back into the screen's
    // locking methods.
    const double now = m_clock();
    int64_t step = 0;
    // Frames 3 and 5 with size serial 2 become (3 * 64 + 5) * 1024 + 2 = 201730; callers only
    // compare the result with an earlier one.
    for (const Component& component : m_components)
        step = step * 64 + FrameOf(component, now);
    // A new size is a new picture too.
    return step * 1024 + int64_t(m_rectSerial % 1024);
}

void GameLoadingScreen::SetRect(int32_t width, int32_t height)
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width == m_width && height == m_height)
            return;
        m_width = width;
        m_height = height;
        // Changes the step, so even a picture without animation is presented again at the new
        // size.
        ++m_rectSerial;
    }
    // Called after the block has released the lock, because Poke takes the same non-recursive
    // mutex.
    Poke();
}

// The caller holds the lock. The visible part is chosen in 1920 x 1080 units and then scaled to
// the picture's own size, so the texture may have any resolution.
void GameLoadingScreen::DrawCropped(const Component& component, const Picture& picture, drive::DrivePicture& into) const
{
    // The part of the 1920 x 1080 image the screen shows.
    float x0 = 0.0f, y0 = 0.0f, w = kBackdropWidth, h = kBackdropHeight;
    const float screen = float(m_width) / float(m_height), image = kBackdropWidth / kBackdropHeight;
    if (screen > image) {
        // Wider: a band across the middle.
        h = kBackdropWidth / screen;
        // A 2560 x 1080 screen shows a band 810 high starting at 135.
        y0 = (kBackdropHeight - h) / 2.0f;
    } else if (screen < image) {
        // On a 1440 x 1080 screen 1440 of the 1920 units are visible: 'l' starts at 0, 'r' at 480
        // and 'c' at 240.
        const float visible = kBackdropHeight * screen;
        if (component.anchor == 'l') {
            w = visible;
        } else if (component.anchor == 'r') {
            w = visible;
            x0 = kBackdropWidth - visible;
        } else if (component.anchor == 'c') {
            w = visible;
            x0 = (kBackdropWidth - visible) / 2.0f;
        }
        // Any other anchor stretches the whole image.
    }
    for (int32_t py = 0; py < m_height; ++py) {
        const float v = (y0 + (float(py) + 0.5f) / float(m_height) * h) / kBackdropHeight;
        // Samples at the pixel's centre; the clamp keeps float rounding at the edge from reading
        // past the last row.
        const auto ty =
            uint32_t(std::clamp(int64_t(v * float(picture.height)), int64_t(0), int64_t(picture.height) - 1));
        for (int32_t px = 0; px < m_width; ++px) {
            const float u = (x0 + (float(px) + 0.5f) / float(m_width) * w) / kBackdropWidth;
            const auto tx =
                uint32_t(std::clamp(int64_t(u * float(picture.width)), int64_t(0), int64_t(picture.width) - 1));
            Blend(into.rgb.data() + (size_t(py) * size_t(m_width) + size_t(px)) * 3,
                  picture.texels[size_t(ty) * picture.width + tx]);
        }
    }
}

void GameLoadingScreen::DrawFixed(const Component& component, const Picture& picture, drive::DrivePicture& into) const
{
    // Positions and sizes are in units of a 1080-line screen.
    const float scale = float(m_height) / kBackdropHeight;
    const float left = component.x * scale, top = component.y * scale;
    const float right = left + float(picture.width) * scale, bottom = top + float(picture.height) * scale;
    // A pixel belongs to the image when its centre lies inside: edges at 10.5 and 20.5 cover
    // pixels 10 to 19, so images that touch do not share a pixel. Clamping to the screen keeps the
    // writes inside the buffer when the image hangs over an edge.
    const auto x0 = int32_t(std::clamp(std::ceil(left - 0.5f), 0.0f, float(m_width)));
    const auto x1 = int32_t(std::clamp(std::ceil(right - 0.5f), 0.0f, float(m_width)));
    const auto y0 = int32_t(std::clamp(std::ceil(top - 0.5f), 0.0f, float(m_height)));
    const auto y1 = int32_t(std::clamp(std::ceil(bottom - 0.5f), 0.0f, float(m_height)));
    for (int32_t py = y0; py < y1; ++py) {
        const auto ty =
            uint32_t(std::clamp(int64_t((float(py) + 0.5f - top) / scale), int64_t(0), int64_t(picture.height) - 1));
        for (int32_t px = x0; px < x1; ++px) {
            // At half scale an image whose left edge is at 50 shows texel (50.5 - 50) / 0.5 = 1 in
            // pixel 50.
            const auto tx = uint32_t(
                std::clamp(int64_t((float(px) + 0.5f - left) / scale), int64_t(0), int64_t(picture.width) - 1));
            Blend(into.rgb.data() + (size_t(py) * size_t(m_width) + size_t(px)) * 3,
                  picture.texels[size_t(ty) * picture.width + tx]);
        }
    }
}

GameFrame GameLoadingScreen::Frame() const
{
    GameFrame frame;
    frame.loading = true;
    frame.background = 0x000000;
    drive::DrivePicture& picture = frame.picture;
    std::lock_guard<std::mutex> hold(m_lock);
    picture.width = m_width;
    picture.height = m_height;
    picture.rgb.assign(size_t(m_width) * size_t(m_height) * 3, 0);
    const double now = m_clock();
    // Components are laid over each other in the order they were added, on black.
    for (const Component& component : m_components) {
        // With 8 frames but only 3 pictures, frame 4 shows picture 1.
        const Picture& shown = component.pictures[size_t(FrameOf(component, now)) % component.pictures.size()];
        if (component.cropped)
            DrawCropped(component, shown, picture);
        else
            DrawFixed(component, shown, picture);
    }
    return frame;
}

void GameLoadingScreens::Install()
{
    // The static's initialiser runs once, so later calls change nothing. The services in place are
    // fetched before the new object is installed over them; the other way round it would relay to
    // itself.
    static GameLoadingScreens* const screens = [] {
        auto* made = new GameLoadingScreens(W2WorldJobServices::Get());
        W2WorldJobServices::Install(made);
        return made;
    }();
    (void)screens;
}

void GameLoadingScreens::Register(const ClientView* view, GameLoadingScreen::Shown shown, Size size,
                                  GameLoadingScreen::Present present)
{
    std::lock_guard<std::mutex> hold(g_viewsLock);
    // Registering a view again replaces its earlier callbacks.
    Views()[view] = ViewTarget{std::move(shown), std::move(size), std::move(present)};
}

// A screen already made keeps its own copies of the callbacks; forgetting the view only affects
// screens asked for later.
void GameLoadingScreens::Forget(const ClientView* view)
{
    std::lock_guard<std::mutex> hold(g_viewsLock);
    Views().erase(view);
}

std::unique_ptr<W2LoadingScreen> GameLoadingScreens::CreateLoadingScreen(W2WorldState& world, int32_t width,
                                                                         int32_t height)
{
    ViewTarget target;
    {
        std::lock_guard<std::mutex> hold(g_viewsLock);
        const auto found = Views().find(world.GetMainView());
        if (found != Views().end())
            target = found->second;
    }
    // A view that is not registered, or was registered without a shown callback, gets its screen
    // from the services below.
    if (!target.shown)
        return m_inner.CreateLoadingScreen(world, width, height);
    // The window's size: a module world's own screen size is not the window's.
    if (target.size)
        target.size(width, height);
    // The empty clock selects the steady one. The screen is returned unstarted, so the caller can
    // add its components first.
    return std::make_unique<GameLoadingScreen>(width, height, GameLoadingScreen::Clock(), std::move(target.shown),
                                               std::move(target.present));
}

} // namespace game
