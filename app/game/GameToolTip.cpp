/*
 * Takes the tooltip text the window system shows and draws it as a box that fades when the pointer
 * leaves. Take is where a new text comes in, with its owner and position; it runs at both ends of
 * a pointer report and again in Draw. The fade's whole state is m_fadeStart: negative means full
 * strength, otherwise it is the clock time the fade began, from which GetAlpha works out the
 * strength. EndPointerReport starts the fade, a newly taken text cancels it, and Draw drops the
 * text once the strength is zero.
 */
#include "GameToolTip.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "element/UIWindowSystem.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace game {

namespace {

// Gives at least one row, even for an empty text, and keeps empty rows: "a\n\nb" gives "a", "" and
// "b", and "a\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return lines;
        from = end + 1;
    }
}

} // namespace

GameToolTipWindow::GameToolTipWindow(UIWindowSystem& system, GameToolTipWindow** ownerSlot)
    : GameScreenWindow(system, kZLevel), m_ownerSlot(ownerSlot)
{
    if (m_ownerSlot)
        *m_ownerSlot = this;
}

GameToolTipWindow::~GameToolTipWindow()
{
    if (m_ownerSlot && *m_ownerSlot == this)
        *m_ownerSlot = nullptr;
}

void GameToolTipWindow::BeginPointerReport()
{
    // A tooltip shown since the last report must be taken before the next line clears the system's
    // text, or it would never be drawn.
    Take();
    m_system.ShowToolTip(Zel::PString(), UIPoint{m_pointerX, m_pointerY}, nullptr);
}

void GameToolTipWindow::EndPointerReport(float x, float y)
{
    m_pointerX = x;
    m_pointerY = y;
    // Read before Take, because Take may ignore a text during another element's fade; such a text
    // still counts as shown here and starts no fade.
    const bool shown = *m_system.GetShownToolTip().TextOrEmpty() != '\0';
    Take();
    // Nothing under the pointer shows one now: the one shown fades.
    if (!shown && !m_text.empty() && m_fadeStart < 0.0)
        m_fadeStart = AppClock::Get();
}

void GameToolTipWindow::Take()
{
    const std::string raw = m_system.GetShownToolTip().TextOrEmpty();
    if (raw.empty())
        return;
    const IElement* owner = m_system.GetToolTipOwner();
    // While one element's tooltip fades, other elements' are not shown.
    if (owner && m_owner && owner != m_owner && IsFading() && GetAlpha() > 0.0f)
        return;
    m_owner = owner;
    m_text = raw[0] == '$' ? std::string(InterfaceTextDB::GetString(raw.c_str(), true).TextOrEmpty()) : raw;
    // Elements show theirs where the pointer is.
    m_x = m_pointerX;
    m_y = m_pointerY;
    m_fadeStart = -1.0;
}

float GameToolTipWindow::GetAlpha() const
{
    if (m_text.empty())
        return 0.0f;
    if (m_fadeStart < 0.0)
        return 1.0f;
    // With a fade of 0.5 s, 0.125 s after the start gives 1 - 0.25 = 0.75; the clamp holds it at 0
    // from half a second on.
    const double left = 1.0 - (AppClock::Get() - m_fadeStart) / kFadeSeconds;
    return float(std::clamp(left, 0.0, 1.0));
}

float GameToolTipWindow::LineWidth(const std::string& line)
{
    TTFont* font = FontManager::Get().GetFont(Zel::PString(kFont));
    if (font && font->GetHeight() > 0)
        // Text units are a third of a font pixel.
        return float(TTFontPath(nullptr, font).MeasureString(line.c_str(), -1)) * kTextSize /
               float(font->GetHeight()) / 3.0f;
    // Without a usable font the width is estimated at 0.55 of the text height per byte: 10 bytes
    // give 77 pixels.
    return float(line.size()) * kTextSize * 0.55f;
}

GameToolTipWindow::Box GameToolTipWindow::GetBox() const
{
    if (m_text.empty())
        return Box{};
    const std::vector<std::string> lines = Lines(m_text);
    float width = 0.0f;
    for (const std::string& line : lines)
        width = std::max(width, LineWidth(line));
    const float w = std::ceil(width) + 2.0f * kPadding;
    // Each row takes 16 pixels, the text height and 2 between rows, so two rows with the padding
    // make 40.
    const float h = float(lines.size()) * (kTextSize + 2.0f) + 2.0f * kPadding;
    const float screenW = m_system.right - m_system.left, screenH = m_system.bottom - m_system.top;
    // Below and right of the point, moved in to stay on the screen; above the point when it would cover it.
    float x = std::min(m_x + kOffsetX, screenW - w);
    float y = m_y + kOffsetY;
    // On a screen 600 high, a one-row box (24 high) for a point at y 570 would span 590 to 614, so
    // it goes to 570 - 24 - 4 = 542.
    if (y + h > screenH)
        y = m_y - h - 4.0f;
    // Clamped to zero last, so a box larger than the screen keeps its left and top edges in sight.
    x = std::max(0.0f, x);
    y = std::max(0.0f, y);
    return Box{std::round(x), std::round(y), std::round(x) + w, std::round(y) + h};
}

void GameToolTipWindow::Draw(DisplayInterface& display)
{
    FitScreen();
    Take();
    const float a = GetAlpha();
    if (a <= 0.0f) {
        // Faded out: gone until the next one.
        m_text.clear();
        m_owner = nullptr;
        m_fadeStart = -1.0;
        return;
    }
    const Box box = GetBox();
    const float* c = kBoxColour;
    display.SetTextureMode(false);
    display.AddVertex(box.x0, box.y0, 0, 0, c[0], c[1], c[2], c[3] * a);
    display.AddVertex(box.x1, box.y0, 1, 0, c[0], c[1], c[2], c[3] * a);
    display.AddVertex(box.x1, box.y1, 1, 1, c[0], c[1], c[2], c[3] * a);
    display.AddVertex(box.x0, box.y1, 0, 1, c[0], c[1], c[2], c[3] * a);
    display.FlushPolygon(true);
    display.SetTextureMode(true);
    TTFont* font = FontManager::Get().GetFont(Zel::PString(kFont));
    if (!font || font->GetHeight() <= 0)
        return;
    TTFontPath path(&display, font, 1.0f, 1.0f, 1.0f, a);
    const float scale = kTextSize / float(font->GetHeight());
    float y = box.y0 + kPadding;
    for (const std::string& line : Lines(m_text)) {
        display.PushState();
        display.Translate(box.x0 + kPadding, y);
        // The path draws in thirds of a font pixel, so the scale to kTextSize is divided by 3,
        // matching LineWidth.
        display.Scale(scale / 3.0f, scale / 3.0f);
        path.DrawString(0.0f, 0.0f, line.c_str(), false);
        display.PopState();
        y += kTextSize + 2.0f;
    }
}

} // namespace game
