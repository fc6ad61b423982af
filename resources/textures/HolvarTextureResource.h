#pragma once

#include "files/HolvarAssetAccessor.h"
#include "lifetime/AutoReleasingResource.h"
#include "memory/CXAutoReference.h"
#include "renderclient/ClientTexture.h"
#include "spec/MarrowinSpec.h"
#include "text/CXString.h"

#include <memory>
#include <mutex>

namespace Zel {
class Bitmap;
}

// Load flags of the texture resources.
inline constexpr uint32_t kTextureLoadFullQuality = 1; // all allowed levels now, never streamed
inline constexpr uint32_t kTextureLoadNoWait = 2;      // do not wait for the upload
inline constexpr uint32_t kTextureLoadAllLevels = 4;   // 13 levels

// The texture of an asset as everything that shows one names it: an accessor
// and a file inside the asset. The texture loads on demand through the
// texture cache and goes again when the release sweep finds it unused; a
// missing or broken file fails once and is not tried again until a new
// source is set.
//
// Lock order: the release list's lock, then the resource's lock (the sweep
// releases under the list lock); loading lists the resource only after its
// own lock is left.
class HolvarTextureResource : public AutoReleasingResource, public IdentifiableType
{
public:
    HolvarTextureResource() = default;
    // Source, file name and flags; the copy loads its own texture.
    HolvarTextureResource(const HolvarTextureResource& other);
    ~HolvarTextureResource() override;

    void SetSource(HolvarAssetAccessor* accessor, const CXString& fileName, bool legacyImages);
    // Whether a file name is a plain picture (".bmp", ".jpg", ".jpeg", ".tga"
    // or ".png", any case) rather than a compiled texture: the legacyImages
    // of a source set from a name alone.
    static bool IsPlainPictureName(const char* name);
    void ClearSource();
    // Takes the other's source, file name and failure (legacy images stay).
    void CopySource(const HolvarTextureResource& other);

    void EnsureLoaded(uint32_t loadFlags);
    CXAutoReference<ClientTexture> GetTexture(uint32_t loadFlags);
    // The average colour, or white without a texture.
    void GetColour(uint32_t loadFlags, float (&colour)[4]);
    // The nominal size, or 0 by 0 without a texture.
    void GetSize(uint32_t loadFlags, int32_t& width, int32_t& height);
    // A source that has not failed (nothing is loaded).
    bool IsLoaded() const;
    // Never waits for the resource's lock: false while it is busy.
    bool IsLoadFinished(bool loadFirst);
    bool IsSourceImage() const;
    // The file decoded as a picture (for glyphs), or null.
    std::unique_ptr<Zel::Bitmap> DecodeSourceImage();
    CXString GetFileName() const;
    HolvarAssetAccessor* GetAccessor() const;
    bool HasFailed() const;
    // Plain images (".bmp", ".jpg", ".tga") may load directly.
    bool AllowsSourceImages() const;

    int32_t Release() override;
    void Describe(CXString& out) const override;

private:
    mutable std::recursive_mutex m_lock;
    CXAutoReference<HolvarAssetAccessor> m_source;
    CXString m_fileName;
    bool m_hasSource = false;
    bool m_failed = false;
    bool m_legacyImages = false;
    CXAutoReference<ClientTexture> m_texture;
};
