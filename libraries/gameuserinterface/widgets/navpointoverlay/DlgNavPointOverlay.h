#pragma once

#include "navpoints/NavPointOverlay.h"
#include "text/TTFontPath.h"
#include "window/VWindow.h"

class DisplayInterface;
class TextureGroup;
class UIWindowSystem;

// What the overlay needs of the driving world each frame.
class NavOverlayWorld
{
public:
    virtual ~NavOverlayWorld() = default;
    // The driver module is the world's interface module and reports itself ready.
    virtual bool IsDriverReady() const = 0;
    virtual NavPoints* GetNavPoints() = 0;
    // The train of the driver module's current vehicle, or null.
    virtual const NavTrain* GetTrain() = 0;
    // The active camera and the HUD's state; false without an active camera.
    virtual bool GetFrame(NavOverlayFrame& frame) = 0;
    virtual NavOverlayTrack& Track() = 0;
    // The icon textures (entry n is icon n); null or empty: no markers.
    virtual TextureGroup* GetIconTextures() = 0;
    // The alpha of the HUD's screen fade (0 unfaded).
    virtual float GetFadeAlpha() const = 0;
    virtual bool IsMetric() const = 0;
};

// Marker drawing on a 2-D display: icons are skin images of the icon
// texture group, text goes through the marker font in text units (a third
// of a font pixel), white with the marker's alpha.
class DisplayNavMarkerCanvas final : public NavMarkerCanvas
{
public:
    DisplayNavMarkerCanvas(DisplayInterface& display, TextureGroup& icons, TTFont* font);

    void PushState() override;
    void PopState() override;
    void SetIcon(int32_t icon) override;
    void Polygon(const float corners[4][2], const float uv[4][2], float alpha) override;
    float LineHeight() override;
    float TextWidth(const std::string& text) override;
    void Text(const std::string& text, float x, float y, float scale, float alpha) override;

private:
    DisplayInterface& m_display;
    TextureGroup& m_icons;
    TTFont* m_font;
    TTFontPath m_path;
    int32_t m_icon = 0;
};

// The navigation-point overlay: a window over the whole screen at z level
// 1000 that takes no focus and lets every mouse move and click through to
// what lies beneath. Each frame that draws, while the driver module is
// ready, it places the markers of the world's navigation points for the
// current train and draws them with the "swiss_shadow" font.
//
// The window system owns it; the owner slot is cleared when it goes.
// UI thread of the world (the world thread).
class DlgNavPointOverlay : public VWindow
{
public:
    static constexpr int32_t kZLevel = 1000;
    static constexpr const char* kFont = "swiss_shadow";

    DlgNavPointOverlay(UIWindowSystem* system, NavOverlayWorld& world, DlgNavPointOverlay** ownerSlot);
    ~DlgNavPointOverlay() override;

    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t, UIPoint, uint32_t) override { return false; }
    bool OnMouseMove(UIPoint, uint32_t) override { return false; }

private:
    // The window's rectangle and size limits follow the screen.
    void FitScreen();

    UIWindowSystem* m_system;
    NavOverlayWorld& m_world;
    DlgNavPointOverlay** m_ownerSlot;
};
