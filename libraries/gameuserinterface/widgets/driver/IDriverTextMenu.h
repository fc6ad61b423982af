#pragma once

#include "controls/IRadio.h"

// The text button of the driving HUD's menus: a radio or toggle button that
// draws its caption centred, an optional background (full colour while on,
// half brightness while off) and, while on without a background, the
// indicator image (skin entry 1) under the caption. It behaves as a radio
// in every other respect.
class IDriverTextMenu : public IRadio
{
public:
    void Draw(DisplayInterface& display) override;
    bool ApplyLayoutLine(const std::string& keyword, const std::string& arguments) override;

    void SetBackgroundColour(float r, float g, float b, float a);
    // The colour of the background for a displayed state.
    void BackgroundColour(bool on, float (&colour)[4]) const;
    // Where the indicator goes: centred offset/2 right of the centre, from 8
    // above the centre line to 24 below it.
    IRect2 IndicatorRect() const;
    void SetIndicatorOffset(int32_t offset) { m_indicatorOffset = offset; }
    void SetIndicatorWidth(float width) { m_indicatorWidth = width; }
    void SetCaptionColours(const float* normal, const float* highlighted);

private:
    float m_background[4] = {0, 0, 0, 0};
    int32_t m_indicatorOffset = 40;
    float m_indicatorWidth = 256.0f;
    float m_normal[4] = {1, 1, 1, 1};
    float m_highlighted[4] = {0.9f, 0.9f, 0.7f, 1.0f};
};
