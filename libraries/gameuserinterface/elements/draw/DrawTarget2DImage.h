#pragma once

#include "draw/DrawTarget2D.h"

#include <cstdint>
#include <memory>
#include <vector>

class HolvarTextureResource;

// A draw target that rasterises the interface straight into a picture in
// memory: 3 bytes a pixel (red, green, blue), rows top down. The game window
// composites its in-game windows this way over the frame the render server
// read back, so the picture the window shows carries them without a second
// pass on the device.
//
// Triangles are filled by pixel centres with the top-left rule (a quad from
// (10, 10) to (20, 20) covers pixels 10..19 on both axes), colours and texture
// coordinates interpolated across them. The colour is the vertex colour times
// the bound texture's texel (nearest texel; none bound: the vertex colour),
// blended over the picture by its alpha. It reads the glyph atlas while it
// is bound, and a skin's picture while that is bound: the texture entry's
// file decoded in memory (a plain picture, or a compiled ".texture" of
// uncompressed or block-compressed texels, its full-size level), its texture coordinates 0..1
// across the picture. A skin whose file cannot be read that way binds
// nothing, and its quads are left out.
//
// One thread draws through a target; it keeps the pixels it was given and
// never owns them.
class DrawTarget2DImage : public DrawTarget2D
{
public:
    // rgb: width x height x 3 bytes that outlive the target.
    DrawTarget2DImage(uint8_t* rgb, int32_t width, int32_t height);

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    void DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount) override;
    void BindAtlas(const char* label) override;
    void UnbindAtlas() override;
    bool BindSkin(TextureGroup& group, int32_t slot, int32_t* width = nullptr, int32_t* height = nullptr) override;
    void ResetSkin(TextureGroup& group) override;
    // The texels are copied: the caller's buffer may go at once.
    bool BindPicture(const uint32_t* texels, int32_t width, int32_t height) override;
    void ResetPicture() override;

    // A picture in memory: texels 0xAARRGGBB, rows top down.
    struct Picture
    {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> texels;
    };
    // The picture of a texture entry's file, read once and kept (the newest
    // kPictureCache files, by accessor and name); null when it cannot be read.
    static std::shared_ptr<const Picture> PictureOf(HolvarTextureResource& resource);
    static constexpr size_t kPictureCache = 128;
    // Drops the kept pictures (a file changed, or at shut-down).
    static void ForgetPictures();

    // Triangles filled and pixels written since the target was made.
    uint64_t GetTriangleCount() const { return m_triangles; }
    uint64_t GetPixelsWritten() const { return m_pixels; }

private:
    void FillTriangle(const UIVertex& a, const UIVertex& b, const UIVertex& c);

    uint8_t* m_rgb;
    int32_t m_width;
    int32_t m_height;
    bool m_atlasBound = false;
    std::shared_ptr<const Picture> m_skin;
    uint64_t m_triangles = 0;
    uint64_t m_pixels = 0;
};
