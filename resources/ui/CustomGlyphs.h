#pragma once

#include "kuid/KUID.h"
#include "memory/CXAutoReference.h"
#include "memory/DynamicReferenceCount.h"
#include "renderclient/ClientTexture.h"
#include "text/CXString.h"
#include "ui/ResourceHandle.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class HolvarAssetAccessor;
class UIDrawBatch;
namespace Zel {
class Bitmap;
}

// A picture the 2-D interface draws like a character: small pictures go into
// the glyph atlas (kept as an image until bound), larger ones get a texture
// of their own, ".texture" files are drawn through a texture resource.
class CustomGlyph : public DynamicReferenceCount
{
public:
    CustomGlyph() = default;
    ~CustomGlyph() override;

    bool HasContent() const { return m_texture || m_image || m_handle.GetResource(); }
    // The atlas key: the glyph's address with bits 31 and 0 set (never a character's).
    uint64_t AtlasKey() const { return uint64_t(reinterpret_cast<uintptr_t>(this)) | 0x80000001ull; }

    KUID kuid = KUID::Null(); // the asset of an asset picture
    int32_t key = 0;          // the wanted size of an asset picture
    CXString source;          // location text of the accessor asked through
    CXString name;
    CXString label;
    ResourceHandle m_handle;
    CXAutoReference<ClientTexture> m_texture;
    std::unique_ptr<Zel::Bitmap> m_image;
    int32_t idleCount = 0;
    int32_t width = 1;
    int32_t height = 1;
    int32_t textureWidth = 1;
    int32_t textureHeight = 1;
    // The atlas cell of a bound image (origin and size, 1/1024 units).
    float atlasCell[4] = {0, 0, 1024, 1024};
};

// The glyph atlas the font characters share (the interface's): small glyph
// images are placed in it and drawn from its texture. Until the interface
// installs it, small pictures cannot be bound.
class GlyphAtlas
{
public:
    virtual ~GlyphAtlas() = default;
    // The re-entrant lock that also guards the glyph lists.
    virtual std::recursive_mutex& Lock() = 0;
    // Finds the key's cell, adding the image when absent; false when it fits
    // nowhere. The cell's origin and size are in units of 1/1024.
    virtual bool FindOrAdd(uint64_t key, const Zel::Bitmap& image, float (&cell)[4]) = 0;
    // Binds the atlas texture to slot 0 of the batch (the atlas lock stays
    // held until Unbind).
    virtual bool Bind(UIDrawBatch& batch, const char* owner) = 0;
    virtual void Unbind(UIDrawBatch& batch) = 0;
    virtual void Remove(uint64_t key) = 0;
};

// Where the pictures of assets are found (the asset database's picture
// look-up by KUID and wanted size, and local obsoletion). Without one, asset
// pictures stay without content.
class GlyphPictureSource
{
public:
    virtual ~GlyphPictureSource() = default;
    virtual KUID ResolveObsoletion(const KUID& kuid) { return kuid; }
    virtual bool FindAssetPicture(const KUID& kuid, int32_t size, CXAutoReference<HolvarAssetAccessor>& accessor,
                                  CXString& fileName) = 0;
};

// The process's custom glyphs (made by the application at start-up).
class CustomGlyphs
{
public:
    static constexpr int32_t kIdleLimit = 600;
    static constexpr int32_t kAtlasSide = 128;
    static constexpr int32_t kMaxSide = 2048;
    static constexpr uint64_t kMaxArea = 2097152;
    static constexpr uint64_t kMaxAreaSmallInterface = 524288;

    CustomGlyphs() = default;
    ~CustomGlyphs();

    // The process's manager, or null before it is made.
    static CustomGlyphs* Get();
    static void Install(CustomGlyphs* glyphs);
    static void SetAtlas(GlyphAtlas* atlas);
    // Not 0 for the smaller interfaces, which lower the area limit.
    static void SetInterfaceVariant(int32_t variant);
    static void SetPictureSource(GlyphPictureSource* source);
    // Flag of GetGlyphForAsset: load in the background (the next updates).
    static constexpr uint32_t kLoadInBackground = 4;
    static constexpr uint32_t kLoadsPerUpdate = 5;

    CXAutoReference<CustomGlyph> GetGlyph(HolvarAssetAccessor* accessor, const CXString& name, int32_t key);
    CXAutoReference<CustomGlyph> GetGlyphForResource(const ResourceHandle& handle);
    // The picture of an asset for the wanted size; with kLoadInBackground it
    // answers null and queues the load once (ask again later).
    CXAutoReference<CustomGlyph> GetGlyphForAsset(const KUID& kuid, uint32_t flags, int32_t key);
    CXAutoReference<CustomGlyph> GetDefaultGlyph() { return CXAutoReference<CustomGlyph>(); }

    bool LoadGlyphSource(CustomGlyph& glyph, HolvarAssetAccessor* accessor, const CXString& fileName);
    bool LoadImageGlyph(CustomGlyph& glyph, const Zel::Bitmap& bitmap);

    // Binds the glyph to the batch's slot; false (slot cleared) when it has nothing.
    bool BindGlyph(CustomGlyph* glyph, UIDrawBatch* batch, uint32_t slot);
    void UnbindAtlas(UIDrawBatch& batch);
    // One quad of the glyph from (x0, y0) to (x1, y1) in the interface's
    // vertex format: u runs to width / texture width and v to height /
    // texture height (flag 1 mirrors horizontally, flag 2 vertically); an
    // image in the atlas is drawn from its cell and the atlas is let go after
    // the quad. False when the glyph cannot be bound.
    bool DrawGlyph(CustomGlyph* glyph, UIDrawBatch& batch, float x0, float y0, float x1, float y1, uint32_t colour,
                   uint32_t flags);
    bool GetGlyphSize(CustomGlyph* glyph, int32_t& width, int32_t& height);

    void Update();
    void Age(int32_t limit);
    void RemoveGlyphForResource(const ResourceHandle& handle);
    void Clear();

    uint32_t GetGlyphCount();
    uint32_t GetPendingCount();

private:
    std::recursive_mutex& Lock();

    std::recursive_mutex m_ownLock; // when no atlas is installed
    // With the lock held: the listed glyph of the asset and size, or null.
    CustomGlyph* FindAssetGlyph(const KUID& kuid, int32_t key);
    // Outside the lock: finds and loads the asset's picture into the glyph.
    bool LoadAssetPicture(CustomGlyph& glyph);

    std::vector<CXAutoReference<CustomGlyph>> m_glyphs;
    std::vector<CXAutoReference<CustomGlyph>> m_pending;
};
