/*
 * Adapts one AssetPreviewWorld to the object preview module by passing the module's calls on to
 * it. The preview world is held by reference, so it must outlive this object. Two calls convert on
 * the way: lighting is limited to a range and a captured picture is repacked for the module.
 */
#include "AssetObjectPreviewWorld.h"

#include "AssetPreviewWorld.h"
#include "image/ZelBitmap.h"

#include <algorithm>

KUID AssetObjectPreviewWorld::GetPreviewAsset()
{
    return m_preview.GetShownAsset();
}

void AssetObjectPreviewWorld::ClearPreviewObject()
{
    m_preview.PostLoadObjectPreview(KUID::Null(), nullptr);
}

void AssetObjectPreviewWorld::SetAlternativeTrack(bool on)
{
    m_preview.SetAlternativeTrack(on);
}

void AssetObjectPreviewWorld::PostClose()
{
    if (m_poster)
        m_poster("Close");
}

void AssetObjectPreviewWorld::SetFocus(const double position[3], const float orientation[4])
{
    m_preview.SetCameraTransform(position, orientation);
}

bool AssetObjectPreviewWorld::IsBusy()
{
    return m_preview.IsBusy();
}

void AssetObjectPreviewWorld::SetPreviewLighting(const float first[3], const float second[4])
{
    PreviewLight light;
    for (int k = 0; k < 3; ++k) {
        // Each channel is held to 0 to 4 before it reaches the preview, so 5.5 becomes 4 and -1
        // becomes 0.
        light.sun[k] = std::clamp(first[k], 0.0f, 4.0f);
        light.ambient[k] = std::clamp(second[k], 0.0f, 4.0f);
    }
    m_preview.SetLight(light);
}

void AssetObjectPreviewWorld::CaptureThumbnail(PreviewThumbnailCapture::PictureCallback done)
{
    m_preview.Capture([done = std::move(done)](const PreviewPicture& picture) {
        Zel::Bitmap bitmap;
        // The callback gets null when there is no picture to hand over. Otherwise it gets a bitmap
        // that lives only until the callback returns.
        if (picture.width <= 0 || picture.height <= 0 ||
            !bitmap.Create(Zel::Size{picture.width, picture.height}, 0, Zel::Bitmap::ARGB32, nullptr, 0)) {
            done(nullptr);
            return;
        }
        for (int32_t y = 0; y < picture.height; ++y) {
            uint8_t* row = bitmap.Row(y);
            // Source rows are packed without padding: at width 100, row 2 starts at byte 600.
            const uint8_t* from = &picture.rgb[size_t(y) * size_t(picture.width) * 3];
            for (int32_t x = 0; x < picture.width; ++x) {
                row[x * 4 + 0] = from[x * 3 + 2];
                row[x * 4 + 1] = from[x * 3 + 1];
                row[x * 4 + 2] = from[x * 3 + 0];
                row[x * 4 + 3] = 255;
            }
        }
        done(&bitmap);
    });
}
