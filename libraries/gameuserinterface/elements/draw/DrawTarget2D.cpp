/*
 * Forwards the drawing calls of a DisplayInterface to the batch of one view. A caller binds the
 * atlas or a skin, draws, then unbinds or resets it. Pictures keep the base class's refusal, so
 * DrawPictureQuad returns false on this target.
 */
#include "draw/DrawTarget2D.h"

#include "ui/TextureGroup.h"
#include "ui/UIDrawBatch.h"

// The batch is held by reference and must outlive this object.
DrawTarget2DBatch::DrawTarget2DBatch(UIDrawBatch& batch, ClientTexture* atlasTexture)
    : m_batch(batch), m_atlasTexture(atlasTexture)
{
}

int32_t DrawTarget2DBatch::GetWidth() const { return m_batch.GetViewWidth(); }

int32_t DrawTarget2DBatch::GetHeight() const { return m_batch.GetViewHeight(); }

void DrawTarget2DBatch::DrawIndexed(const E2::VertexDecl* decl, const UIVertex* vertices, uint32_t vertexCount,
                                    const uint16_t* indices, uint32_t indexCount)
{
    if (indexCount == 0 || vertexCount == 0)
        return;
    m_batch.AddGeometry(decl, vertices, int32_t(vertexCount), indices, int32_t(indexCount));
}

void DrawTarget2DBatch::BindAtlas(const char*)
{
    if (m_atlasTexture)
        m_batch.SetTextureSlot(m_atlasTexture, 0);
}

void DrawTarget2DBatch::UnbindAtlas() { m_batch.ClearTextureSlot(0); }

bool DrawTarget2DBatch::BindSkin(TextureGroup& group, int32_t slot, int32_t* widthOut, int32_t* heightOut)
{
    // Starting from zero makes a slot for which the group reports no size count as nothing to
    // show.
    int32_t width = 0;
    int32_t height = 0;
    group.GetTextureCoords(slot, m_batch, width, height);
    if (widthOut)
        *widthOut = width;
    if (heightOut)
        *heightOut = height;
    return width > 0 && height > 0;
}

void DrawTarget2DBatch::ResetSkin(TextureGroup& group) { group.ResetGlyphs(m_batch); }
