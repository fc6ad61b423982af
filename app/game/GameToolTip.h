#pragma once

#include "GameHUD.h"

#include <string>

class IElement;
class UIWindowSystem;

namespace game {

// The window system's tooltip drawn over everything: the text an element
// shows (ShowToolTip; a "$" key localised) in a dark box below and right of
// the pointer, kept inside the screen, one row per line. Elements show their
// tooltip while the pointer moves over them; a pointer report that shows
// none lets the tooltip go: it fades out over half a second. A new text
// shows at once at full strength, except one an element shows for itself
// (an owner) while another element's tooltip fades: that one is ignored
// until the fade is over. A text shown for no owner always shows.
//
// The pointer's owner brackets each report with BeginPointerReport and
// EndPointerReport; a tooltip shown between reports is taken when drawn.
//
// The window system owns it; the owner slot is cleared when it goes.
// World thread, as its window system.
class GameToolTipWindow final : public GameScreenWindow
{
public:
    static constexpr int32_t kZLevel = 5000;
    static constexpr double kFadeSeconds = 0.5;
    static constexpr const char* kFont = "font21";
    // The text's pixel height, the box's padding round it and its place from the point.
    static constexpr float kTextSize = 14.0f, kPadding = 4.0f, kOffsetX = 12.0f, kOffsetY = 20.0f;
    static constexpr float kBoxColour[4] = {0.05f, 0.07f, 0.09f, 0.9f};

    GameToolTipWindow(UIWindowSystem& system, GameToolTipWindow** ownerSlot);
    ~GameToolTipWindow() override;

    // The system's tooltip is let go before a report, so that a report
    // that shows none is told apart from one that shows the same again.
    void BeginPointerReport();
    // x, y: where the report had the pointer.
    void EndPointerReport(float x, float y);

    // The text drawn (localised; empty: none), its box on the screen and its strength (0 to 1).
    const std::string& GetText() const { return m_text; }
    struct Box
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    Box GetBox() const;
    float GetAlpha() const;
    // Fading out: frames are still wanted.
    bool IsFading() const { return !m_text.empty() && m_fadeStart >= 0.0; }
    // The element the drawn text was shown for (null: none). Only compared,
    // never used: the element may have gone.
    const IElement* GetOwner() const { return m_owner; }

    void Draw(DisplayInterface& display) override;
    // It covers the screen but takes no pointer: nothing is under it for the pointer's sake.
    bool HitTest(UIPoint) const override { return false; }

private:
    // The system's tooltip now: a text shown takes its place.
    void Take();
    // The width of a line at the drawn size.
    static float LineWidth(const std::string& line);

    GameToolTipWindow** m_ownerSlot;
    std::string m_text;
    const IElement* m_owner = nullptr;
    float m_x = 0.0f, m_y = 0.0f;
    float m_pointerX = 0.0f, m_pointerY = 0.0f;
    double m_fadeStart = -1.0;
};

} // namespace game
