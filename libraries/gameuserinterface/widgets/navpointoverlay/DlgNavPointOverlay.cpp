/*
 * Draws navigation markers over the whole screen, once per Draw. Draw fits the window to the
 * window system, gathers points, icon textures and camera frame from NavOverlayWorld, has
 * UpdateNavMarkers place the markers, then has DrawNavMarkers paint them. Painting goes through a
 * canvas built on the stack for that one call, which turns marker requests into display vertices
 * and strings.
 */
#include "DlgNavPointOverlay.h"

#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "fonts/FontManager.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFont.h"
#include "ui/TextureGroup.h"

#include <cstring>

DisplayNavMarkerCanvas::DisplayNavMarkerCanvas(DisplayInterface& display, TextureGroup& icons, TTFont* font)
    : m_display(display), m_icons(icons), m_font(font), m_path(&display, font)
{
}

void DisplayNavMarkerCanvas::PushState()
{
    m_display.PushState();
}

void DisplayNavMarkerCanvas::PopState()
{
    m_display.PopState();
}

// Polygon binds by the index remembered here, so the icon has to be set before its quad is drawn;
// until then index 0 applies.
void DisplayNavMarkerCanvas::SetIcon(int32_t icon)
{
    m_icon = icon;
    m_icons.GetEntry(icon, true);
}

void DisplayNavMarkerCanvas::Polygon(const float corners[4][2], const float uv[4][2], float alpha)
{
    DrawTarget2D* target = m_display.GetTarget();
    // Leaving before the first AddVertex means a skin that cannot be bound leaves no vertices
    // waiting for a later flush.
    if (!target || !target->BindSkin(m_icons, m_icon))
        return;
    for (int i = 0; i < 4; ++i)
        m_display.AddVertex(corners[i][0], corners[i][1], uv[i][0], uv[i][1], 1.0f, 1.0f, 1.0f, alpha);
    m_display.FlushPolygon(true);
    target->ResetSkin(m_icons);
}

float DisplayNavMarkerCanvas::LineHeight()
{
    // Text units are a third of a font pixel.
    return m_font ? 3.0f * float(m_font->GetLineHeight()) : 0.0f;
}

float DisplayNavMarkerCanvas::TextWidth(const std::string& text)
{
    return float(m_path.MeasureString(text.c_str(), int32_t(text.size())));
}

void DisplayNavMarkerCanvas::Text(const std::string& text, float x, float y, float scale, float alpha)
{
    if (!m_font || text.empty())
        return;
    // The display's mode stays as found: the windows drawn after the overlay
    // (the menu bar) would otherwise get their text mapped onto the white cell.
    m_display.PushState();
    // The string is drawn at the origin, so its position comes from this translation alone.
    m_display.Translate(x, y);
    m_display.Scale(scale, scale);
    m_path.SetColour(1.0f, 1.0f, 1.0f, alpha);
    m_path.DrawString(0.0f, 0.0f, text.c_str(), false);
    m_display.PopState();
}

DlgNavPointOverlay::DlgNavPointOverlay(UIWindowSystem* system, NavOverlayWorld& world, DlgNavPointOverlay** ownerSlot)
    : VWindow(system), m_system(system), m_world(world), m_ownerSlot(ownerSlot)
{
    SetFrame(false);
    SetCanTakeFocus(false);
    SetZLevel(kZLevel);
    FitScreen();
    if (m_ownerSlot)
        *m_ownerSlot = this;
}

DlgNavPointOverlay::~DlgNavPointOverlay()
{
    // The slot is cleared only while it still names this window; an overlay that has since taken
    // the slot stays registered.
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
}

void DlgNavPointOverlay::FitScreen()
{
    if (!m_system)
        return;
    const float width = m_system->right - m_system->left, height = m_system->bottom - m_system->top;
    left = 0.0f;
    top = 0.0f;
    right = width;
    bottom = height;
    // Equal minimum and maximum pin the window to the screen size.
    SetSizeLimits(width, height, width, height);
}

void DlgNavPointOverlay::Draw(DisplayInterface& display)
{
    FitScreen();
    if (!m_world.IsDriverReady())
        return;
    // The pair keeps display state changed by the base drawing away from the markers.
    display.PushState();
    VWindow::Draw(display);
    display.PopState();
    NavPoints* points = m_world.GetNavPoints();
    TextureGroup* icons = m_world.GetIconTextures();
    NavOverlayFrame frame;
    // GetFrame comes last, so the camera is asked for only when there are points and icons to
    // show.
    if (!points || !icons || icons->GetEntryCount() == 0 || !m_world.GetFrame(frame))
        return;
    UpdateNavMarkers(*points, m_world.GetTrain(), frame, m_world.Track());
    DisplayNavMarkerCanvas canvas(display, *icons, FontManager::Get().GetFont(Zel::PString(kFont)));
    DrawNavMarkers(*points, canvas, frame, m_world.GetFadeAlpha(), m_world.IsMetric());
}
