#pragma once

class DisplayInterface;
class TextureGroup;

// Flat quads of the HUD: a skin image's part (texture coordinates u0, v0 to
// u1, v1) over a local rectangle, nothing when the image is not loaded or
// there is no target; and an untextured rectangle.
namespace HUDDraw {
inline constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
void SkinQuad(DisplayInterface& display, TextureGroup& skin, int slot, float x0, float y0, float x1, float y1, float u0,
              float v0, float u1, float v1, const float* colour);
void SolidQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* colour);
} // namespace HUDDraw
