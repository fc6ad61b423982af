#pragma once

#include "draw/UIVertex.h"

#include <cstdint>

namespace E2 {
class VertexDecl;
}
class UIDrawBatch;
class ClientTexture;
class TextureGroup;

// Where a DisplayInterface's geometry goes for one drawing pass: the 2-D draw
// target of one interface view. The element framework only hands it indexed
// triangles and binds the glyph atlas to its texture slot 0; how it batches
// and submits them is its own affair (DrawTarget2DBatch feeds the render
// client's interface batches; tests record the calls).
class DrawTarget2D
{
public:
    virtual ~DrawTarget2D() = default;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;

    // Appends triangles (indices relative to these vertices). A call without
    // indices draws nothing.
    virtual void DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t vertexCount,
                             const uint16_t* indices, uint32_t indexCount) = 0;

    // The glyph atlas texture into slot 0, the label naming the caller; and out again.
    virtual void BindAtlas(const char* label) = 0;
    virtual void UnbindAtlas() = 0;

    // A skin image into slot 0 for the next quads, and out again; false when
    // the slot has nothing to show. The texture's size in texels, when asked.
    virtual bool BindSkin(TextureGroup& group, int32_t slot, int32_t* width = nullptr, int32_t* height = nullptr)
    {
        (void)group;
        (void)slot;
        (void)width;
        (void)height;
        return false;
    }
    virtual void ResetSkin(TextureGroup& group) { (void)group; }

    // A picture in memory (texels 0xAARRGGBB, rows top down) into slot 0 for
    // the next quads, and out again; false when the target cannot show one.
    virtual bool BindPicture(const uint32_t* texels, int32_t width, int32_t height)
    {
        (void)texels;
        (void)width;
        (void)height;
        return false;
    }
    virtual void ResetPicture() {}
};

// A target over the render client's interface batch of one view; the atlas
// binds as the given client texture (none: glyph geometry is left untextured).
class DrawTarget2DBatch : public DrawTarget2D
{
public:
    DrawTarget2DBatch(UIDrawBatch& batch, ClientTexture* atlasTexture);

    int32_t GetWidth() const override;
    int32_t GetHeight() const override;
    void DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t vertexCount,
                     const uint16_t* indices, uint32_t indexCount) override;
    void BindAtlas(const char* label) override;
    void UnbindAtlas() override;
    bool BindSkin(TextureGroup& group, int32_t slot, int32_t* width = nullptr, int32_t* height = nullptr) override;
    void ResetSkin(TextureGroup& group) override;

private:
    UIDrawBatch& m_batch;
    ClientTexture* m_atlasTexture;
};
