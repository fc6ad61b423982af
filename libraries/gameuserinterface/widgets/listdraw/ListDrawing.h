#pragma once

#include "element/IElement.h"

#include "kuid/KUID.h"

#include <cstdint>
#include <string>

class DisplayInterface;
class TextureGroup;
class TTFontPath;

// What the lists of the editor and game windows share in their drawing: flat
// quads, nine-slice frame regions and names cut to a width. Texts are laid
// out at three times their drawn size, so widths here are in thirds of a
// pixel.
namespace ListDrawing {

// An untextured quad from (x0, y0) to (x1, y1) in the current state; the
// context is textured again afterwards.
void FlatQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float colour[4]);

// A nine-slice region of a texture group (source square of the given size,
// the same inset on every side, opaque white, no flags) into an integer
// rectangle. Holds the interface-texture context for the call only.
void FrameRegion(DisplayInterface& display, TextureGroup* group, int32_t textureIndex, int32_t sourceX,
                 int32_t sourceY, int32_t sourceSize, int32_t inset, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The text, or (when it is wider than limit) its longest leading part no
// wider than cutWidth followed by "...".
std::string FitWithEllipsis(const TTFontPath& path, const std::string& text, double limit, double cutWidth);

// A texture group filled from an asset the way element images are (through
// the resolver the program installs): a hidden element whose skin it is.
// Without a resolver, or for a missing asset, the group stays empty and the
// images are not drawn.
class AssetTextures
{
public:
    explicit AssetTextures(const KUID& kuid) { m_holder.SetAssetImage(kuid); }
    TextureGroup* Group() { return &m_holder.GetSkin(); }

private:
    IElement m_holder;
};

} // namespace ListDrawing
