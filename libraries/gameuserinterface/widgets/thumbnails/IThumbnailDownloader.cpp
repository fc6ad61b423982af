/*
 * Shows an asset's thumbnail, asking the installed service for it from within Draw. Changing the
 * asset, index or size drops the current image and any pending event, which makes the next Draw
 * send a new request. While a request is pending, Draw polls its event without blocking, and once
 * that is set it asks again to get the file. Without a usable picture it falls back to a
 * placeholder asset.
 */
#include "thumbnails/IThumbnailDownloader.h"

#include "listdraw/ListDrawing.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "sync/CXEvent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ithumbnaildownloader {

// Held without ownership: Set neither deletes the old service nor keeps the new one alive.
std::atomic<ThumbnailService*> g_service{nullptr};

bool DrawPicture(DisplayInterface& display, const ThumbnailService::Picture& picture, float x0, float y0, float x1,
                 float y1, const IThumbnailDownloader::Coordinates& c)
{
    DrawTarget2D* target = display.GetTarget();
    if (!picture.texture || !target || !target->BindSkin(*picture.texture, picture.slot))
        return false;
    display.AddVertex(x0, y0, c.uL, c.vT, 1, 1, 1, 1);
    display.AddVertex(x1, y0, c.uR, c.vT, 1, 1, 1, 1);
    display.AddVertex(x1, y1, c.uR, c.vB, 1, 1, 1, 1);
    display.AddVertex(x0, y1, c.uL, c.vB, 1, 1, 1, 1);
    // The polygon must be flushed while the picture is still bound, so the skin is reset only
    // afterwards.
    display.FlushPolygon(true);
    target->ResetSkin(*picture.texture);
    return true;
}

} // namespace ithumbnaildownloader

ThumbnailService* ThumbnailService::Get() { return ithumbnaildownloader::g_service.load(); }
void ThumbnailService::Set(ThumbnailService* service) { ithumbnaildownloader::g_service.store(service); }

IThumbnailDownloader::IThumbnailDownloader() = default;

void IThumbnailDownloader::SetFromAttributes(const std::string& asset, int32_t index, int32_t thumbSize,
                                             const std::string& crop)
{
    SetAsset(KUID::Parse(asset.c_str(), true));
    SetIndex(index);
    SetThumbSize(thumbSize);
    // Setting the crop does not drop the image; Draw takes it up with the next request.
    if (crop.size() == 1)
        m_crop = crop[0];
}

void IThumbnailDownloader::DropImage()
{
    m_pending.reset();
    m_hasImage = false;
    m_imagePath.clear();
}

void IThumbnailDownloader::SetAsset(const KUID& asset)
{
    if (asset == m_asset)
        return;
    m_asset = asset;
    DropImage();
    ThumbnailService* service = ThumbnailService::Get();
    // Decided only when the asset changes; a service installed later does not alter the source of
    // an asset already set.
    m_source = service && !asset.IsNull() && service->IsLocal(asset) ? 0 : 2;
}

void IThumbnailDownloader::SetIndex(int32_t index)
{
    if (index == m_index)
        return;
    m_index = index;
    DropImage();
}

void IThumbnailDownloader::SetThumbSize(int32_t size)
{
    if (size == m_thumbSize)
        return;
    m_thumbSize = size;
    DropImage();
}

std::string IThumbnailDownloader::GetProperty(const std::string& name) const
{
    if (name == "asset")
        return m_asset.ToString().TextOrEmpty();
    if (name == "index")
        return std::to_string(m_index);
    if (name == "thumb-size")
        return std::to_string(m_thumbSize);
    return std::string();
}

bool IThumbnailDownloader::SetProperty(const std::string& name, const std::string& value)
{
    if (name == "asset")
        SetAsset(KUID::Parse(value.c_str(), true));
    else if (name == "index")
        SetIndex(std::atoi(value.c_str()));
    else if (name == "thumb-size")
        SetThumbSize(std::atoi(value.c_str()));
    else
        return false;
    return true;
}

IThumbnailDownloader::Coordinates IThumbnailDownloader::Crop(const ThumbnailService::Picture& p, float W, float H,
                                                             char crop)
{
    Coordinates c;
    // The picture may fill only part of its texture: 100 texels of a 128 wide one end at u =
    // 0.78125.
    c.uR = p.textureWidth > 0.0f ? p.width / p.textureWidth : 1.0f;
    c.vB = p.textureHeight > 0.0f ? p.height / p.textureHeight : 1.0f;
    // The ratios below would divide by zero, so an empty rectangle or picture keeps the uncropped
    // coordinates.
    if (W <= 0.0f || H <= 0.0f || p.width <= 0.0f || p.height <= 0.0f)
        return c;
    switch (crop) {
    case 'c':
        // The rectangle is wider than the picture, so the picture is scaled to the full width and
        // loses height. A 100 x 100 picture filling its texture, drawn in 200 x 100, scales to s =
        // 200, with cut = 50, and keeps v from 0.25 to 0.75.
        if (W / H > p.width / p.height) {
            const float s = W / p.width * p.height;
            const float cut = (s - H) / 2.0f;
            c.vT = cut / s;
            c.vB = c.vB * (s - cut) / s;
        } else {
            const float s = H / p.height * p.width;
            const float cut = (s - W) / 2.0f;
            c.uL = cut / s;
            c.uR = c.uR * (s - cut) / s;
        }
        break;
    case 'l':
        // In a 400 x 100 rectangle, with uR at 1, this gives 1 - 2 * 0.25 = 0.5, the left half.
        // The floor of 0 stops the coordinate from going negative.
        c.uR = std::max(0.0f, 1.0f - 2.0f * (H / W) * c.uR);
        break;
    case 'r':
        c.uL = std::max(0.0f, 1.0f - 2.0f * (H / W) * c.uR);
        break;
    case 't':
        c.vB = std::max(0.0f, 1.0f - 2.0f * (H / W) * c.vB);
        break;
    case 'b':
        c.vT = std::max(0.0f, 1.0f - 2.0f * (H / W) * c.vB);
        break;
    default:
        break;
    }
    return c;
}

void IThumbnailDownloader::Draw(DisplayInterface& display)
{
    const float W = right - left;
    const float H = bottom - top;
    ThumbnailService* service = ThumbnailService::Get();
    if (!service)
        return;
    const bool fired = m_pending && m_pending->IsSet();
    // True for the first draw after a drop and again once the event is set, so waiting frames send
    // no requests.
    if ((!m_hasImage && !m_pending) || fired) {
        m_pending.reset();
        m_lastSize = m_thumbSize > 0 ? m_thumbSize : int32_t(std::trunc(W));
        ++m_requests;
        m_imagePath = service->RequestThumbnail(m_asset, m_source, m_index, m_lastSize, m_pending);
        // Set even when the path is empty or the fetch is still running. A request that ends with
        // neither file nor event is therefore not repeated until the asset, index or size changes.
        m_hasImage = true;
        m_effectiveCrop = m_crop;
    }
    ThumbnailService::Picture picture;
    if (m_hasImage && !m_imagePath.empty())
        picture = service->FilePicture(m_imagePath, int32_t(std::trunc(W)));
    char crop = m_effectiveCrop;
    // Covers a running fetch as well as a file that gave no picture. The placeholder is always
    // centre-cropped, whatever the configured crop.
    if (!picture.valid) {
        picture = service->AssetPicture(KUID(30501, 543331, 0), int32_t(std::trunc(W)));
        crop = 'c';
        if (!picture.valid)
            return;
    }
    m_drawn = Crop(picture, W, H, crop);
    display.PushState();
    display.Translate(left, top);
    ithumbnaildownloader::DrawPicture(display, picture, 0.0f, 0.0f, W, H, m_drawn);
    // Drawn after the picture so that the quarter-opaque black lies over it. The 64 pixel spinner
    // is centred: at W = 200 it spans 68 to 132.
    if (m_pending) {
        const float dim[4] = {0.0f, 0.0f, 0.0f, 0.25f};
        ListDrawing::FlatQuad(display, 0.0f, 0.0f, W, H, dim);
        const ThumbnailService::Picture spinner = service->AssetPicture(KUID(30501, 543332, 0), 64);
        if (spinner.valid)
            ithumbnaildownloader::DrawPicture(display, spinner, W / 2.0f - 32.0f, H / 2.0f - 32.0f, W / 2.0f + 32.0f,
                                              H / 2.0f + 32.0f, Coordinates{});
    }
    display.PopState();
}

bool IThumbnailDownloader::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    if (flags & UIMouse::kLeftDown)
        OnChildEvent(this, UIEvent::kClicked);
    return IElement::OnMouseButton(pointer, point, flags);
}
