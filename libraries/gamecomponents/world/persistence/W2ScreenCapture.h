#pragma once

#include "persistence/W2ServiceSlot.h"

#include <cstdint>
#include <functional>
#include <memory>

class W2WindowSystem;
class W2WorldState;
namespace Zel {
class Bitmap;
}

// An off-screen view of the world's scene through its main camera, drawing
// into a texture, and the read-back of that texture: the render client's
// view, texture and post-processing chain and the render server's texture
// extractor stand behind it.
class W2CaptureTarget
{
public:
    static constexpr int32_t kPending = 2;
    static constexpr int32_t kDone = 1;
    static constexpr int32_t kReadBackFormat = 1; // four bytes a pixel

    virtual ~W2CaptureTarget() = default;
    // Asks the server for the view's texture.
    virtual void StartExtraction() = 0;
    virtual int32_t GetState() = 0;
    virtual int32_t GetErrorCode() = 0;
    // Null: done without data.
    virtual const uint8_t* GetPixels() = 0;
    virtual int32_t GetPixelFormat() = 0;
    virtual void GetSize(int32_t& width, int32_t& height) = 0;
};

// What a capture needs of the render client, the editor and the objects.
class W2CaptureServices : public W2ServiceSlot<W2CaptureServices>
{
public:
    virtual ~W2CaptureServices() = default;
    // The view and texture of that size (the world's post-processing chain,
    // or one of "ColorMultisampleAlpha1"); null when they cannot be made.
    virtual std::unique_ptr<W2CaptureTarget> CreateTarget(W2WorldState&, int32_t, int32_t) { return nullptr; }
    // The route editor's capture flag.
    virtual void SetEditorCaptureFlag(W2WorldState&, bool) {}
    // Named objects and every stretch refresh for the picture.
    virtual void RefreshForCapture(W2WorldState&) {}
};

// A world's screen capture: a picture of the current view taken off screen
// two frames after it is asked for, then read back and handed to the
// caller flipped upright with its red and blue bytes swapped. One capture at
// a time; a request while one runs is ignored.
//
// World thread only: Update runs in the out-of-fence frame update.
class W2ScreenCapture
{
public:
    // The picture, or null on failure; not called when the read-back came
    // back without data.
    using Callback = std::function<void(const Zel::Bitmap*)>;

    explicit W2ScreenCapture(W2WorldState& world) : m_world(world) {}
    ~W2ScreenCapture();

    // 240 x 180, or the module's window system's size when there is one.
    void CaptureThumbnail(W2WindowSystem* windows, Callback callback, bool playSound);
    void Update();
    bool IsBusy() const { return m_countdown != 0 || m_extracting; }

private:
    void End();

    W2WorldState& m_world;
    int32_t m_countdown = 0;
    bool m_extracting = false;
    Callback m_callback;
    std::unique_ptr<W2CaptureTarget> m_target;
};

// A width x height copy of the source in its pixel format by box averages
// weighted by alpha (the fourth byte); empty when the source has no pixels
// or is not of four bytes a pixel.
std::unique_ptr<Zel::Bitmap> DownscaleImage(const Zel::Bitmap& source, int32_t width, int32_t height);
