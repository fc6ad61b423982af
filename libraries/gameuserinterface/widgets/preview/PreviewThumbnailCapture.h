#pragma once

#include <cstdint>
#include <functional>

class CXEvent;
namespace Zel {
class Bitmap;
}

// The thumbnail capture of an object preview: a request (an event to signal
// and an image to fill) waits until the world is ready, then asks for a
// picture; a blank picture is tried again a second later, at most five
// times, and the sixth blank one ends the request with nothing copied. A
// request that the world never gets ready for ends, empty, after kTimeout
// seconds of updates, so a requester never waits without end.
//
// Prepare comes from the world's command thread, Update and the picture from
// the world's frame; the requester only waits on the event.
class PreviewThumbnailCapture
{
public:
    static constexpr int32_t kMaxRetries = 5;
    static constexpr float kRetryDelay = 1.0f;
    static constexpr float kTimeout = 60.0f;

    using PictureCallback = std::function<void(const Zel::Bitmap*)>;
    // Starts the world's capture; the callback gets the picture (or null).
    using CaptureFunction = std::function<void(PictureCallback)>;

    // A new request; one still running is ended, empty, first.
    void Prepare(CXEvent* event, Zel::Bitmap* image);
    // One frame: returns the delay still to wait before a capture, else 0.
    float Update(float dt, bool worldReady, const CaptureFunction& capture);
    // The world's picture for the capture in flight.
    void OnPicture(const Zel::Bitmap* picture);

    bool IsRequested() const { return m_event != nullptr; }
    bool IsCapturing() const { return m_inFlight; }
    int32_t GetRetries() const { return m_retries; }

    // True when some pixel of the picture is not zero.
    static bool HasContent(const Zel::Bitmap& picture);

private:
    void Finish();

    CXEvent* m_event = nullptr;
    Zel::Bitmap* m_image = nullptr;
    int32_t m_retries = 0;
    float m_delay = 0.0f;
    float m_waited = 0.0f;
    bool m_inFlight = false;
};
