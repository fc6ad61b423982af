/*
 * Draws single quads through the display's vertex list, each corner carrying the same colour of
 * four floats. Both functions put back the state they change, so calls can follow one another in
 * any order.
 */
#include "world/HUDDraw.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "ui/TextureGroup.h"

namespace HUDDraw {

void SkinQuad(DisplayInterface& display, TextureGroup& skin, int slot, float x0, float y0, float x1, float y1, float u0,
              float v0, float u1, float v1, const float* c)
{
    DrawTarget2D* target = display.GetTarget();
    // Binding is tried last, so an early return leaves no skin bound that would need a reset.
    if (!skin.IsTextureLoaded(slot) || !target || !target->BindSkin(skin, slot))
        return;
    display.AddVertex(x0, y0, u0, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, u1, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, u1, v1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, u0, v1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    target->ResetSkin(skin);
}

void SolidQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* c)
{
    // Texturing is switched back on after the flush, because later drawing expects it.
    display.SetTextureMode(false);
    display.AddVertex(x0, y0, 0, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, 1, 0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, 1, 1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, 0, 1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

} // namespace HUDDraw
