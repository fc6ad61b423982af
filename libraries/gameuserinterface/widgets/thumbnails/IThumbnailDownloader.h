#pragma once

#include "element/IElement.h"

#include "kuid/KUID.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CXEvent;
class TextureGroup;

// What the thumbnail element needs of the content database and the glyph
// cache: a thumbnail request that gives either the ready file or a pending
// event (set once the file can be had; a repeated request then gives the
// file), the local presence of an asset, and the pictures of files and
// assets as textures to bind. Installed by the program, replaced by tests.
class ThumbnailService
{
public:
    struct Picture
    {
        // No picture: the file or asset gave none.
        bool valid = false;
        float width = 0.0f;
        float height = 0.0f;
        float textureWidth = 0.0f;
        float textureHeight = 0.0f;
        TextureGroup* texture = nullptr;
        int32_t slot = 0;
    };
    // The fetch's event (a manual-reset one, set when the fetch has ended).
    using Pending = std::shared_ptr<CXEvent>;

    virtual ~ThumbnailService() = default;
    // The thumbnail file's path; pending is set while it is being fetched.
    virtual std::string RequestThumbnail(const KUID& asset, int32_t source, int32_t index, int32_t size,
                                         Pending& pending) = 0;
    virtual bool IsLocal(const KUID& asset) = 0;
    virtual Picture FilePicture(const std::string& path, int32_t size) = 0;
    virtual Picture AssetPicture(const KUID& asset, int32_t size) = 0;

    // The service in use: without one installed, no thumbnail is ever ready.
    static ThumbnailService* Get();
    static void Set(ThumbnailService* service);
};

// An asset's thumbnail on an HTML page ("thumbnail-downloader" objects),
// cropped as configured: 'c' fills the rectangle keeping the picture's
// proportions (cut equally on both sides), 'l', 'r', 't' and 'b' keep one
// side, any other value stretches. While the thumbnail is fetched the
// placeholder <kuid:30501:543331> is shown dimmed under a busy indicator. A
// left press sends child event 1.
class IThumbnailDownloader : public IElement
{
public:
    static constexpr uint32_t kTypeCode = 0x69655444; // 'ieTD'
    struct Coordinates
    {
        float uL = 0.0f, vT = 0.0f, uR = 1.0f, vB = 1.0f;
    };

    IThumbnailDownloader();
    ~IThumbnailDownloader() override = default;

    // The object's attributes: "asset" (strict KUID text), "index",
    // "thumb-size" and "crop" (one character; other lengths are ignored).
    void SetFromAttributes(const std::string& asset, int32_t index, int32_t thumbSize, const std::string& crop);
    void SetAsset(const KUID& asset);
    void SetIndex(int32_t index);
    void SetThumbSize(int32_t size);
    void SetCrop(char crop) { m_crop = crop; }
    const KUID& GetAsset() const { return m_asset; }
    int32_t GetIndex() const { return m_index; }
    int32_t GetThumbSize() const { return m_thumbSize; }
    int32_t GetSource() const { return m_source; }

    // The property list of the element, for scripts and pages.
    using IElement::ListProperties; // the element list beside this one
    std::vector<std::string> ListProperties() const { return {"asset", "index", "thumb-size"}; }
    std::string GetProperty(const std::string& name) const;
    bool SetProperty(const std::string& name, const std::string& value);

    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }

    // The texture coordinates a picture takes in a W x H rectangle.
    static Coordinates Crop(const ThumbnailService::Picture& picture, float W, float H, char crop);

    // The state of the last draw.
    bool IsPending() const { return m_pending != nullptr; }
    bool HasImage() const { return m_hasImage; }
    const Coordinates& GetDrawnCoordinates() const { return m_drawn; }
    int32_t GetRequestCount() const { return m_requests; }
    int32_t GetLastRequestedSize() const { return m_lastSize; }

private:
    void DropImage();

    KUID m_asset;
    int32_t m_source = 2;
    int32_t m_index = 0;
    char m_crop = 0;
    char m_effectiveCrop = 0;
    int32_t m_thumbSize = 0;
    ThumbnailService::Pending m_pending;
    bool m_hasImage = false;
    std::string m_imagePath;
    Coordinates m_drawn;
    int32_t m_requests = 0;
    int32_t m_lastSize = 0;
};
