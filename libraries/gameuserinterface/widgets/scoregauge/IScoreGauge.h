#pragma once

#include "listdraw/ListDrawing.h"

#include "element/IElement.h"

#include <array>
#include <cstdint>
#include <string>

// The result of a scored session on an HTML page ("score-gauge" objects):
// five stars that light as the score passes five thresholds, a semicircular
// dial whose sweep and needle show the score, a second sweep for the previous
// best, and the score and high-score labels. The shown score counts up from
// 0 after a 2 s pause, one star interval a second, recomputed from the
// interface clock at every draw. Points of all bits set (-1) mean the session
// failed: a two-line failure message replaces the score.
//
// Thresholds that do not increase (missing ones are all 0) give intervals of
// no width; such an interval counts as passed, so the dial stays finite.
class IScoreGauge : public IElement
{
public:
    static constexpr uint32_t kFailed = 0xFFFFFFFFu;

    IScoreGauge();

    // The object's attributes: "star-thresholds" ("%d,%d,%d,%d,%d", used only
    // when all five parse), "points" and "high-score".
    void SetFromAttributes(const std::string& thresholds, uint32_t points, uint32_t highScore);
    void SetThresholds(const std::array<uint32_t, 5>& thresholds) { m_thresholds = thresholds; }
    void SetPoints(uint32_t points) { m_points = points; }
    void SetHighScore(uint32_t highScore) { m_highScore = highScore; }
    // Restarts the count-up at a clock reading.
    void SetStartTime(double seconds) { m_startTime = seconds; }

    void Draw(DisplayInterface& display) override;

    // 0..1 along the dial for a score.
    float Fraction(uint32_t score) const;
    // The count-up at a clock reading.
    uint32_t ShownScoreAt(double clock) const;
    uint32_t GetShownScore() const { return m_shown; }
    bool IsStarLit(int32_t star) const { return star >= 0 && star < 5 && m_shown >= m_thresholds[size_t(star)]; }
    // Digits with "," before every group of three from the right.
    static std::string ScoreText(uint32_t score);

private:
    void DrawSweep(DisplayInterface& display, float cx, float f, const float colour[4]);

    std::array<uint32_t, 5> m_thresholds{};
    uint32_t m_points = 0;
    uint32_t m_highScore = 0;
    uint32_t m_shown = 0;
    double m_startTime;
    ListDrawing::AssetTextures m_texture;
};
