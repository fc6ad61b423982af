#pragma once

#include "preview/ObjectPreviewInterface.h"

#include <atomic>
#include <functional>
#include <string>

class AssetPreviewWorld;

// The object preview module's world over a preview world: the previewed
// asset is the one the preview shows, the focus is the preview's camera, the
// world is busy while loads or draws wait, the preview lighting is the
// preview's light (the first colour the sun's, the second the ambient light),
// and a thumbnail is the preview drawn again as a 32-bit picture (blue,
// green, red, alpha), handed over on the preview world's thread, where the
// module runs. "Close" goes to the host through the poster.
class AssetObjectPreviewWorld final : public ObjectPreviewWorld
{
public:
    using Poster = std::function<void(const std::string& message)>;

    AssetObjectPreviewWorld(AssetPreviewWorld& preview, Poster poster)
        : m_preview(preview), m_poster(std::move(poster))
    {
    }

    KUID GetPreviewAsset() override;
    void ClearPreviewObject() override;
    void PostClose() override;
    void SetFocus(const double position[3], const float orientation[4]) override;
    bool IsBusy() override;
    void SetPreviewLighting(const float first[3], const float second[4]) override;
    void CaptureThumbnail(PreviewThumbnailCapture::PictureCallback done) override;
    void SetAlternativeTrack(bool on) override;

    bool IsPointerDown() const override { return m_pointerDown.load(); }
    void SetPointerDown(bool down) override { m_pointerDown.store(down); }
    void SetCameraTransform(const double position[3], const float orientation[4]) override
    {
        SetFocus(position, orientation);
    }

private:
    AssetPreviewWorld& m_preview;
    Poster m_poster;
    std::atomic<bool> m_pointerDown{false};
};
