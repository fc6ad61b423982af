#pragma once

#include "kuid/KUID.h"
#include "owner/UICustomControl.h"
#include "tasks/CXTask.h"

#include <cstdint>
#include <memory>

class CXEvent;
class HolvarContentImages;
class KOBAssetImageCache;
class UIBitmap;

// One asset's picture, drawn stretched over white: asked of the content
// manager's thumbnail loader when painted, and asked again from the main
// thread's step (at most every kRetryMillis) until the loader has it, so the
// picture appears once read without the owner doing anything. Until then
// the pending placeholder shows; an asset without a picture (or none at
// all) shows the missing one. The placeholders are entries 1 and 0 of the
// installed texture group <kuid:401543:2100>; without it the control stays
// plain white. Kind 3 is the asset's own thumbnail, from the loader; any
// other kind (1, the product image) comes from the online image cache, whose
// fetch the control waits for and then asks again. Main thread only.
class UIHolvarThumbnail : public UICustomControl, public CXTask
{
public:
    static constexpr int64_t kRetryMillis = 100;
    // The product image of the online content service.
    static constexpr int32_t kProductImageKind = 1;
    static constexpr KUID kPlaceholders{401543, 2100, 0};

    struct Placeholders
    {
        std::shared_ptr<UIBitmap> missing; // entry 0
        std::shared_ptr<UIBitmap> pending; // entry 1
    };
    // The installed group's two pictures (either null when not installed or unreadable).
    static Placeholders LoadPlaceholders();

    // The loader is not owned; null means the process-wide one.
    explicit UIHolvarThumbnail(HolvarContentImages* loader = nullptr);
    UIHolvarThumbnail(HolvarContentImages* loader, Placeholders placeholders);
    ~UIHolvarThumbnail() override;

    // The image cache of the kinds other than 3 (not owned); null means the process-wide one.
    void SetImageCache(KOBAssetImageCache* images) { m_images = images; }
    // A new asset or kind drops the picture; the same ones keep it.
    void SetAsset(const KUID& asset, int32_t kind);
    const KUID& Asset() const { return m_asset; }
    int32_t Kind() const { return m_kind; }
    bool HasPicture() const { return m_picture != nullptr; }
    // An image cache fetch is waited for.
    bool IsRequestPending() const { return m_request != nullptr; }
    // What the last paint drew over the white: the picture, a placeholder or nothing.
    enum class Shown { kNothing, kPicture, kPending, kMissing };
    Shown LastShown() const { return m_shown; }

    void Paint(CageGraf& graf) override;
    void Step() override;

private:
    HolvarContentImages& Loader() const;
    // Takes the loader's picture when it has one; true when it did now.
    bool Fetch();
    // Fetch for the kinds the image cache serves.
    bool FetchFromImageCache();
    // Whether no picture will come for the asset and kind.
    bool KnownWithoutPicture();

    HolvarContentImages* m_loader;
    KOBAssetImageCache* m_images = nullptr;
    // The image cache's running fetch; kept across SetAsset so its end repaints.
    std::shared_ptr<CXEvent> m_request;
    bool m_noImage = false;
    KUID m_asset;
    int32_t m_kind = 3;
    std::shared_ptr<UIBitmap> m_picture;
    Placeholders m_placeholders;
    int64_t m_lastAsked = 0;
    Shown m_shown = Shown::kNothing;
};
