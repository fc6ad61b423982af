/*
 * Takes one thumbnail request at a time from Prepare to Finish, driven by frame updates. Update
 * asks for a picture once the world is ready and the delay has run out; OnPicture then copies it,
 * sets a retry delay or gives up. A non-null m_event marks a running request, and each way of
 * ending one goes through Finish, which signals it.
 */
#include "preview/PreviewThumbnailCapture.h"

#include "image/ZelBitmap.h"
#include "sync/CXEvent.h"

#include <cstdio>
#include <cstring>

void PreviewThumbnailCapture::Prepare(CXEvent* event, Zel::Bitmap* image)
{
    if (m_event)
        Finish();
    m_event = event;
    m_image = image;
    m_retries = 0;
    m_delay = 0.0f;
    m_waited = 0.0f;
    m_inFlight = false;
}

float PreviewThumbnailCapture::Update(float dt, bool worldReady, const CaptureFunction& capture)
{
    if (!m_event)
        return 0.0f;
    // Neither a capture in flight nor a retry resets this count, so the limit covers the request
    // as a whole.
    m_waited += dt;
    if (m_waited >= kTimeout) {
        std::fprintf(stderr, "PreviewThumbnailCapture::Update> no picture after %g s; the request ends empty\n",
                     double(kTimeout));
        Finish();
        return 0.0f;
    }
    if (m_inFlight || !worldReady)
        return 0.0f;
    m_delay -= dt;
    if (m_delay > 0.0f)
        return m_delay;
    // Raised before the call because the callback may run at once, and OnPicture drops a picture
    // when no capture is in flight.
    m_inFlight = true;
    if (capture)
        capture([this](const Zel::Bitmap* picture) { OnPicture(picture); });
    else
        OnPicture(nullptr);
    return 0.0f;
}

bool PreviewThumbnailCapture::HasContent(const Zel::Bitmap& picture)
{
    const int32_t rowBytes = picture.Width() * picture.BytesPerPixel();
    if (!picture.Pixels() || rowBytes <= 0)
        return false;
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint8_t* row = picture.Row(y);
        for (int32_t i = 0; i < rowBytes; ++i)
            if (row[i] != 0)
                return true;
    }
    return false;
}

void PreviewThumbnailCapture::OnPicture(const Zel::Bitmap* picture)
{
    if (!m_event || !m_inFlight)
        return;
    m_inFlight = false;
    if (picture && HasContent(*picture)) {
        if (m_image && m_image->Create(picture->GetSize(), 0, picture->GetFormat(), nullptr, 0)) {
            const int32_t rowBytes = picture->Width() * picture->BytesPerPixel();
            for (int32_t y = 0; y < picture->Height(); ++y)
                std::memcpy(m_image->Row(y), picture->Row(y), size_t(rowBytes));
        }
        Finish();
        return;
    }
    if (m_retries < kMaxRetries) {
        ++m_retries;
        m_delay = kRetryDelay;
        return;
    }
    Finish();
}

void PreviewThumbnailCapture::Finish()
{
    // The fields are cleared before the event is set, since the waiting requester may go on at
    // once and release the image or the event.
    CXEvent* event = m_event;
    m_event = nullptr;
    m_image = nullptr;
    m_retries = 0;
    m_inFlight = false;
    if (event)
        event->Set();
}
