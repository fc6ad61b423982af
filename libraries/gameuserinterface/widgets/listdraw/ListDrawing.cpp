/*
 * Draws the flat quads and frames of the lists through a display the caller passes in, and
 * shortens names to a width. Nothing is kept between calls: each drawing function puts back the
 * texture mode or draw context it changed.
 */
#include "listdraw/ListDrawing.h"

#include "draw/DisplayInterface.h"
#include "draw/JUITexture.h"
#include "text/TTFontPath.h"

namespace ListDrawing {

void FlatQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float colour[4])
{
    display.SetTextureMode(false);
    display.AddVertex(x0, y0, 0, 0, colour[0], colour[1], colour[2], colour[3]);
    display.AddVertex(x1, y0, 1, 0, colour[0], colour[1], colour[2], colour[3]);
    display.AddVertex(x1, y1, 1, 1, colour[0], colour[1], colour[2], colour[3]);
    display.AddVertex(x0, y1, 0, 1, colour[0], colour[1], colour[2], colour[3]);
    // Flushed before texturing is switched back on, so that the four corners are drawn as a plain
    // colour.
    display.FlushPolygon(true);
    display.SetTextureMode(true);
}

void FrameRegion(DisplayInterface& display, TextureGroup* group, int32_t textureIndex, int32_t sourceX,
                 int32_t sourceY, int32_t sourceSize, int32_t inset, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    JUITexture region;
    region.group = group;
    region.textureIndex = textureIndex;
    region.sourceX = sourceX;
    region.sourceY = sourceY;
    region.sourceWidth = sourceSize;
    region.sourceHeight = sourceSize;
    region.insetLeft = region.insetTop = region.insetRight = region.insetBottom = inset;
    UIClipRect destination;
    destination.x0 = x0;
    destination.y0 = y0;
    destination.x1 = x1;
    destination.y1 = y1;
    // The context is static, shared by all JUITexture drawing, so it is set just before the draw
    // and cleared straight after; no pointer to the display stays behind.
    JUITexture::SetDrawContext(&display);
    JUITexture::Draw(region, destination, 1.0f);
    JUITexture::SetDrawContext(nullptr);
}

std::string FitWithEllipsis(const TTFontPath& path, const std::string& text, double limit, double cutWidth)
{
    // The two widths serve different ends. With limit 300 and cutWidth 270, a text of 290 comes
    // back whole, while one of 310 is cut to at most 270 before the dots. The dots are not
    // measured, so the caller leaves room for them in cutWidth.
    if (path.MeasureString(text.c_str(), -1) <= limit)
        return text;
    return std::string(path.TruncateToWidth(text.c_str(), cutWidth).TextOrEmpty()) + "...";
}

} // namespace ListDrawing
