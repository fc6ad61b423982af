/*
 * Runs a screen capture as a small state machine and, independently of it, shrinks bitmaps.
 * CaptureThumbnail stores the callback, arms a countdown and creates the target; later calls of
 * Update count down, start the extraction and poll the target until it leaves the pending state.
 * Whatever the result, Update then finishes through End, which returns the object to idle so that
 * a new request can be accepted.
 */
#include "persistence/W2ScreenCapture.h"

#include "image/ZelBitmap.h"
#include "items/WorldLogScope.h"
#include "modules/W2WindowSystem.h"
#include "state/W2WorldState.h"

#include <algorithm>
#include <vector>

W2ScreenCapture::~W2ScreenCapture()
{
    // A capture still running is dropped here without its callback being called.
    m_callback = nullptr;
    m_target.reset();
}

void W2ScreenCapture::CaptureThumbnail(W2WindowSystem* windows, Callback callback, bool playSound)
{
    // Tested before anything else, so a refused request plays no sound and leaves the running
    // capture's callback and target alone. A request without a callback is refused too.
    if (m_countdown != 0 || m_extracting || !callback)
        return;
    if (playSound && windows)
        windows->TriggerSoundEvent("cam-shutter");
    W2CaptureServices& services = W2CaptureServices::Get();
    if (m_world.GetEditorModule())
        services.SetEditorCaptureFlag(m_world, true);
    services.RefreshForCapture(m_world);
    m_countdown = 2;
    m_callback = std::move(callback);
    int32_t width = 240, height = 180;
    // The window's size is taken only when both sides are at least 1, so the cast to int32_t
    // cannot cut a side down to 0.
    if (m_world.GetInterfaceModule())
        if (W2WindowSystem* main = m_world.GetInterfaceModule()->GetWindowSystem();
            main && main->GetWidth() >= 1.0f && main->GetHeight() >= 1.0f) {
            width = int32_t(main->GetWidth());
            height = int32_t(main->GetHeight());
        }
    m_target = services.CreateTarget(m_world, width, height);
}

void W2ScreenCapture::Update()
{
    W2CaptureServices& services = W2CaptureServices::Get();
    // With the countdown at 2, the first Update lowers it to 1 and returns further down; the
    // second reaches 0 and starts the extraction.
    if (m_countdown > 0 && --m_countdown == 0) {
        if (!m_target) {
            // Nothing to read back: the view could not be made.
            if (m_callback)
                m_callback(nullptr);
            End();
            return;
        }
        m_target->StartExtraction();
        m_extracting = true;
        if (m_world.GetEditorModule())
            services.SetEditorCaptureFlag(m_world, true);
        services.RefreshForCapture(m_world);
    }
    if (!m_extracting || !m_target)
        return;
    const int32_t state = m_target->GetState();
    if (state == W2CaptureTarget::kPending)
        return;
    if (state == W2CaptureTarget::kDone) {
        const uint8_t* pixels = m_target->GetPixels();
        if (pixels) {
            // The copy below steps four bytes a pixel, so another format must not reach it.
            if (m_target->GetPixelFormat() != W2CaptureTarget::kReadBackFormat) {
                WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::Update> No texture data in extractor");
                m_callback(nullptr);
            } else {
                int32_t width = 0, height = 0;
                m_target->GetSize(width, height);
                Zel::Bitmap bitmap;
                if (width > 0 && height > 0 &&
                    bitmap.Create(Zel::Size{width, height}, width * 4, Zel::Bitmap::XRGB32, nullptr, 0)) {
                    // Upright, with the first and third byte of every pixel swapped.
                    for (int32_t y = 0; y < height; ++y) {
                        // Source rows are taken from the last to the first: at height 180, output
                        // row 0 comes from source row 179.
                        const uint8_t* from = pixels + size_t(height - 1 - y) * size_t(width) * 4;
                        uint8_t* to = bitmap.Row(y);
                        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
                            to[0] = from[2];
                            to[1] = from[1];
                            to[2] = from[0];
                            to[3] = from[3];
                        }
                    }
                    // The bitmap is a local of this block, so the pointer is valid only during the
                    // call; a callback that needs the picture later must copy it.
                    m_callback(&bitmap);
                } else {
                    m_callback(nullptr);
                }
            }
        }
    } else {
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::Update> Screen capture failed with error code %d",
                           m_target->GetErrorCode());
        m_callback(nullptr);
    }
    // Comes after the callback, so a request made from inside the callback still finds
    // m_extracting set and is ignored.
    End();
}

void W2ScreenCapture::End()
{
    m_callback = nullptr;
    m_target.reset();
    m_extracting = false;
    m_countdown = 0;
    W2CaptureServices::Get().SetEditorCaptureFlag(m_world, false);
}

std::unique_ptr<Zel::Bitmap> DownscaleImage(const Zel::Bitmap& source, int32_t width, int32_t height)
{
    auto out = std::make_unique<Zel::Bitmap>();
    const int32_t w = source.Width(), h = source.Height();
    // The result is never a null pointer: on bad input callers get a bitmap that was not created,
    // and must test for that.
    if (!source.Pixels() || source.BytesPerPixel() != 4 || w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return out;
    if (!out->Create(Zel::Size{width, height}, 0, source.GetFormat(), nullptr, 0))
        return out;
    for (int32_t dy = 0; dy < height; ++dy) {
        const int32_t y0 = int32_t(int64_t(h) * dy / height);
        const int32_t y1 = std::max(y0, int32_t(int64_t(h) * (dy + 1) / height - 1));
        uint8_t* row = out->Row(dy);
        for (int32_t dx = 0; dx < width; ++dx) {
            const int32_t x0 = int32_t(int64_t(w) * dx / width);
            // The box of source columns is x0 to x1 inclusive. From 240 to 100 wide, column 0
            // averages 0 to 1, column 1 averages 2 to 3 and column 2 averages 4 to 6. When
            // enlarging, x1 would fall below x0, and max keeps one column in the box.
            const int32_t x1 = std::max(x0, int32_t(int64_t(w) * (dx + 1) / width - 1));
            float c[3] = {0.0f, 0.0f, 0.0f};
            float alpha = 0.0f;
            int32_t count = 0;
            for (int32_t y = y0; y <= y1 && y < h; ++y) {
                const uint8_t* p = source.Row(y) + size_t(x0) * 4;
                for (int32_t x = x0; x <= x1 && x < w; ++x, p += 4) {
                    const float a = p[3];
                    for (int i = 0; i < 3; ++i)
                        c[i] += float(p[i]) * a / 65025.0f;
                    alpha += a / 255.0f;
                    ++count;
                }
            }
            uint8_t* q = row + size_t(dx) * 4;
            if (count == 0)
                continue;
            alpha /= float(count);
            for (int i = 0; i < 3; ++i) {
                c[i] /= float(count);
                // Dividing by the mean alpha undoes the weighting. An opaque 200 beside a fully
                // transparent pixel averages to about 0.39 at alpha 0.5, which gives about 200
                // again, so transparent neighbours do not darken edges. At alpha 0 the sums are 0
                // already and the division is skipped.
                if (alpha > 0.0f)
                    c[i] /= alpha;
                q[i] = uint8_t(std::clamp(c[i] * 255.0f, 0.0f, 255.0f));
            }
            q[3] = uint8_t(std::clamp(alpha * 255.0f, 0.0f, 255.0f));
        }
    }
    return out;
}
