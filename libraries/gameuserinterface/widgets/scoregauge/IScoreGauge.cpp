/*
 * Turns a session's points into an animated dial, five stars and two labels. Draw first settles
 * the shown score from the clock, then takes the stars, the yellow sweep, the needle and the score
 * text from that one value, so they agree within a frame. ShownScoreAt and Fraction both give
 * every threshold interval a fifth of the dial, which makes the needle move evenly in time even
 * when the thresholds are unevenly spaced.
 */
#include "scoregauge/IScoreGauge.h"

#include "clock/AppClock.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2D.h"
#include "fonts/FontManager.h"
#include "fonts/TTFont.h"
#include "strings/InterfaceTextDB.h"
#include "text/TTFontPath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace iscoregauge {

constexpr float kPi = 3.14159265358979f;

std::string Localised(const char* key) { return InterfaceTextDB::GetString(key, true).TextOrEmpty(); }

// A textured quad of the bound texture, region in 0..1.
void Quad(DisplayInterface& display, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          const float c[4])
{
    // The corners run round the outline from the top left, each paired with the same corner of the
    // texture region; another order would cross the polygon.
    display.AddVertex(x0, y0, u0, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y0, u1, v0, c[0], c[1], c[2], c[3]);
    display.AddVertex(x1, y1, u1, v1, c[0], c[1], c[2], c[3]);
    display.AddVertex(x0, y1, u0, v1, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
}

// Takes uv in 256ths of the texture, unlike Quad, so a u of 85 becomes 0.332.
void Triangle(DisplayInterface& display, const float p[6], const float uv[6], const float c[4])
{
    for (int i = 0; i < 3; ++i)
        display.AddVertex(p[2 * i], p[2 * i + 1], uv[2 * i] / 256.0f, uv[2 * i + 1] / 256.0f, c[0], c[1], c[2], c[3]);
    display.FlushPolygon(true);
}

} // namespace iscoregauge

// The count-up is timed from construction unless SetStartTime gives another clock reading.
IScoreGauge::IScoreGauge() : m_startTime(AppClock::Get()), m_texture(KUID(401543, 2039, 0))
{
    SetFont(FontManager::Get().GetFont(Zel::PString("swiss12")), 1.0f);
}

void IScoreGauge::SetFromAttributes(const std::string& thresholds, uint32_t points, uint32_t highScore)
{
    // Parsed into a local array first, so a string with three numbers leaves the earlier
    // thresholds whole instead of partly replaced.
    int s[5];
    if (std::sscanf(thresholds.c_str(), "%d,%d,%d,%d,%d", &s[0], &s[1], &s[2], &s[3], &s[4]) == 5)
        for (size_t i = 0; i < 5; ++i)
            m_thresholds[i] = uint32_t(s[i]);
    m_points = points;
    m_highScore = highScore;
}

// With thresholds 100, 200, 300, 400, 500 a score of 250 stops at i = 2 with previous 200, giving
// 0.4 + 50 / 100 * 0.2 = 0.5. The unsigned subtraction can't wrap, because previous only moves up
// to a threshold that the score has already exceeded. A score above every threshold gives 1.
float IScoreGauge::Fraction(uint32_t score) const
{
    uint32_t previous = 0;
    for (size_t i = 0; i < 5; ++i) {
        const uint32_t next = m_thresholds[i];
        // An interval of no width (or a threshold below the one before) is passed.
        if (next > previous && score <= next)
            return 0.2f * float(i) + float(score - previous) / float(next - previous) * 0.2f;
        if (next > previous)
            previous = next;
    }
    return 1.0f;
}

uint32_t IScoreGauge::ShownScoreAt(double clock) const
{
    if (m_points == kFailed)
        return 0;
    // g is 0 until 2 s after the start, then grows by 0.2 a second up to 1.2 at 8 s: five
    // threshold intervals and a sixth from the last threshold to the points.
    double g = (clock - (m_startTime + 2.0)) / 5.0;
    g = g > 0.0 ? std::min(g, 1.2) : 0.0;
    uint64_t shown = 0;
    uint32_t previous = 0;
    for (int k = 1; k <= 6; ++k) {
        // Taking the larger of the two keeps end at or above previous, so length can't wrap when
        // thresholds fall. With thresholds 100 to 500 in hundreds, 4.5 s after the start g is 0.5:
        // two full intervals and half of the third give 250.
        const uint32_t end = k <= 5 ? std::max(m_thresholds[size_t(k - 1)], previous) : std::max(m_points, previous);
        const uint64_t length = end - previous;
        const double from = 0.2 * double(k - 1);
        if (g >= from + 0.2)
            shown += length;
        else if (g > from)
            // g x 5 - (k - 1): the same as (g - from) x 5 without the rounding of 0.2 steps.
            shown += uint64_t(std::trunc(double(length) * (g * 5.0 - double(k - 1))));
        previous = end;
    }
    // The intervals run on to the last threshold even when the points are lower; this holds a
    // result of 250 at 250 instead of letting it climb to 500.
    return uint32_t(std::min<uint64_t>(shown, m_points));
}

std::string IScoreGauge::ScoreText(uint32_t score)
{
    const std::string digits = std::to_string(score);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        text += digits[i];
        // For 1234567 six digits follow the 1 and three follow the 4, giving 1,234,567.
        const size_t following = digits.size() - i - 1;
        if (following > 0 && following % 3 == 0)
            text += ',';
    }
    return text;
}

// Fills the dial from the left with up to four triangles round (cx, 160), one for each quarter of
// f. In all of them u is x - (cx - 85) and v is y + 52, so the texture stays still and the sweep
// uncovers it.
void IScoreGauge::DrawSweep(DisplayInterface& display, float cx, float f, const float colour[4])
{
    if (f <= 0.0f)
        return;
    // The height at which the ray at angle f * pi meets the left edge: f = 0.125 gives 85 *
    // tan(22.5 degrees) = 35.2. From 0.25 on, the triangle is complete and takes the full 82 of
    // the box.
    const float a = f >= 0.25f ? 82.0f : 85.0f * std::tan(f * iscoregauge::kPi);
    {
        const float p[6] = {cx - 85, 160, cx - 85, 160 - a, cx, 160};
        const float uv[6] = {0, 212, 0, 212 - a, 85, 212};
        iscoregauge::Triangle(display, p, uv, colour);
    }
    if (f >= 0.25f) {
        const float b = f >= 0.5f ? 85.0f : 118.1f * std::sin((f - 0.25f) * iscoregauge::kPi);
        const float p[6] = {cx, 160, cx - 85, 78, cx - 85 + b, 78};
        const float uv[6] = {85, 212, 0, 130, b, 130};
        iscoregauge::Triangle(display, p, uv, colour);
    }
    if (f >= 0.5f) {
        // The third quarter is measured from the middle of the top edge: f = 0.6 reaches 85 *
        // tan(18 degrees) = 27.6 to the right of cx.
        const float e = f >= 0.75f ? 85.0f : 85.0f * std::tan((f - 0.5f) * iscoregauge::kPi);
        const float p[6] = {cx, 160, cx, 78, cx + e, 78};
        const float uv[6] = {85, 212, 85, 130, e + 85, 130};
        iscoregauge::Triangle(display, p, uv, colour);
    }
    if (f >= 0.75f) {
        const float d = f >= 1.0f ? 82.0f : 85.0f * std::tan((f - 0.75f) * iscoregauge::kPi);
        const float p[6] = {cx, 160, cx + 85, 78, cx + 85, 78 + d};
        const float uv[6] = {85, 212, 170, 130, 170, d + 130};
        iscoregauge::Triangle(display, p, uv, colour);
    }
}

void IScoreGauge::Draw(DisplayInterface& display)
{
    // Once the count has reached the points the clock is no longer asked, and lowering the points
    // pulls the shown score down at the next draw. A failed session leaves m_shown as it was.
    if (m_points != kFailed)
        m_shown = m_shown >= m_points ? m_points : ShownScoreAt(AppClock::Get());
    const std::string shownText = ScoreText(m_shown);
    const float cx = (left + right) / 2.0f;
    const float p = Fraction(m_shown);
    const float q = Fraction(m_highScore);

    display.PushState();
    TextureGroup& group = *m_texture.Group();
    DrawTarget2D* target = display.GetTarget();
    // Without a bound texture the dial and stars are left out, but the labels below are still
    // drawn.
    if (target && target->BindSkin(group, 0)) {
        // The x values are relative to cx, while y is counted from 0 and not from top.
        static const float kStars[5][4] = {{-140, 75, -80, 135},
                                           {-100, 20, -40, 80},
                                           {-30, 0, 30, 60},
                                           {40, 20, 100, 80},
                                           {80, 75, 140, 135}};
        const float lit[4] = {1, 1, 1, 1};
        const float unlit[4] = {1, 1, 1, 0.1f};
        for (int32_t i = 0; i < 5; ++i)
            iscoregauge::Quad(display, cx + kStars[i][0], kStars[i][1], cx + kStars[i][2], kStars[i][3], 0.77f, 0.0f,
                              1.0f, 0.23f, IsStarLit(i) ? lit : unlit);
        iscoregauge::Quad(display, cx - 85, 75, cx + 85, 165, 0.0f, 0.0f, 0.67f, 0.35f, lit);
        const float best[4] = {0.0f, 0.68f, 1.0f, 1.0f};
        const float now[4] = {1.0f, 0.86f, 0.0f, 1.0f};
        // The best score goes first so that the current sweep covers it where they overlap.
        DrawSweep(display, cx, q, best);
        DrawSweep(display, cx, p, now);
        display.PushState();
        // The needle quad is centred on the origin, so it turns about this point: p = 0.5 is a
        // quarter turn.
        display.Translate(cx, 162.0f);
        display.Rotate(p * iscoregauge::kPi);
        iscoregauge::Quad(display, -100, -10, 100, 10, 0.0f, 0.42f, 0.78f, 0.5f, lit);
        display.PopState();
        target->ResetSkin(group);
    }
    display.PopState();

    if (TTFont* font = FontManager::Get().GetFont(Zel::PString("swiss"))) {
        TTFontPath path(&display, font);
        const float step = 1.2f * float(font->GetHeight());
        display.PushState();
        display.Translate(0.0f, 152.0f);
        // Text is drawn at a third of the font's size; draw multiplies positions by 3 and width
        // divides by 3, so both work in gauge units.
        display.Scale(1.0f / 3.0f, 1.0f / 3.0f);
        auto width = [&path](const std::string& t) { return float(path.MeasureString(t.c_str(), -1)) / 3.0f; };
        auto draw = [&](float x, float y, const std::string& t, const float c[4]) {
            path.SetColour(c[0], c[1], c[2], c[3]);
            path.DrawString(x * 3.0f, y * 3.0f, t.c_str(), false);
        };
        const float white[4] = {1, 1, 1, 1};
        const float yellow[4] = {1.0f, 0.9f, 0.16f, 1.0f};
        const float blue[4] = {0.0f, 0.68f, 1.0f, 1.0f};
        if (m_points == kFailed) {
            const std::string a = iscoregauge::Localised("$score_guage_session_failed_part1");
            const std::string b = iscoregauge::Localised("$score_guage_session_failed_part2");
            // Both lines share one left edge, placed so that the longer ends 120 to the left of
            // the centre.
            const float x = cx - 120.0f - std::max(width(a), width(b));
            draw(x, 0.0f, a, white);
            draw(x, step, b, white);
        } else {
            const std::string label = iscoregauge::Localised("$score_guage_your_score");
            const float x = cx - 100.0f - width(label);
            draw(x, 0.0f, label, yellow);
            draw(x, step, shownText, white);
        }
        // This compares the shown score, so the label changes during the count-up, at 301 for a
        // high score of 300. An equal score doesn't count as beaten.
        const bool beaten = m_highScore < m_shown;
        const std::string value = ScoreText(beaten ? m_shown : m_highScore);
        const std::string label = iscoregauge::Localised("$score_guage_high_score");
        draw(cx + 100.0f, 0.0f, label, beaten ? yellow : blue);
        // Ends the number flush with the right edge of its label.
        draw(cx + 100.0f + width(label) - width(value), step, value, white);
        display.PopState();
    }
    IElement::Draw(display);
}
