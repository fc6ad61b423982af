#pragma once

#include <string>

// The 2-D draw context the HUD and the main menu draw through, in screen
// pixels with a pushed scale and translation per text. The in-game interface
// framework's draw context implements it.
class HUDCanvas
{
public:
    struct Colour
    {
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        bool operator==(const Colour&) const = default;
    };
    virtual ~HUDCanvas() = default;
    virtual float GetWidth() const = 0;
    virtual float GetHeight() const = 0;
    // Fills the whole screen untextured.
    virtual void FillScreen(const Colour& colour) = 0;
    // Fills the whole screen with a texture group's first texture in white.
    virtual void FillScreenTextured(const std::string& textureGroup) = 0;
    // Draws text with its left edge and baseline at (x, y) on screen, scaled,
    // its colour's alpha multiplied by alpha.
    virtual void DrawText(const std::string& font, const std::string& text, float x, float y, float scale,
                          const Colour& colour, float alpha) = 0;
    // The unscaled width of a text.
    virtual float MeasureText(const std::string& font, const std::string& text) = 0;
};
