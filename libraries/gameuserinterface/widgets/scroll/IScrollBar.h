#pragma once

#include "element/IElement.h"

// The in-game scroll bar, and in a second set-up the slider: a value inside a
// range, drawn as a track, two arrows and a thumb from the skin (0 thumb,
// 1 thumb pressed, 2 decrease arrow, 3 pressed, 4 increase arrow, 5 pressed,
// 6 track). Every change made with notify reaches the parent as event 108.
// Without a page the arrows step by a tenth of the range; a bar too short for
// its arrows maps every point to the minimum rather than dividing by zero.
class IScrollBar : public IElement
{
public:
    static constexpr uint32_t kTypeId = 0x69655343; // 'ieSC'

    enum Part : int32_t
    {
        kNone = -3,
        kDecreaseArrow = -2,
        kPageDecrease = -1,
        kThumb = 0,
        kIncreaseArrow = 1,
        kPageIncrease = 2,
    };

    explicit IScrollBar(bool withSkin = false);

    bool HitTest(UIPoint point) const override;
    void ReleasePointer(uint64_t pointer) override;
    void OnPointerUp(uint64_t pointer) override;
    bool OnMouseWheel(float amount) override;
    bool OnMouseMove(UIPoint point, uint32_t buttons) override;
    void BindFloatVariable(float* variable) override;
    IElement* GetFocusTarget() override { return m_focusTarget; }
    void Draw(DisplayInterface& display) override;
    // The base list, then "value", "min" and "max". A written value goes
    // through SetValue (clamped, snapped, 108 when it changed).
    void ListProperties(HolvarPropertyList& list) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }

    virtual void StepBack(float amount);
    virtual void StepForward(float amount);
    virtual void SetScrollTarget(IElement* target) { m_scrollTarget = target; }

    using IElement::SetRange; // the four-value form of "marks" lines, which a bar ignores
    void SetRange(float minimum, float maximum, float page);
    void SetValue(float value, bool notify);
    float GetValue() const { return m_value; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    float GetPage() const { return m_page; }
    float UpperLimit() const { return m_rangeIncludesPage ? m_maximum : m_maximum - m_page; }
    bool NothingToScroll() const { return !m_rangeIncludesPage && m_maximum - m_minimum - m_page <= 0.0f; }
    int32_t HitPart(UIPoint point) const;
    IRect2 GetThumbRect() const;
    float ValueAt(UIPoint point) const;
    void ScaleThumbHeight(float factor) { m_thumbHeight *= factor; }

    void SetFocusTarget(IElement* target) { m_focusTarget = target ? target : this; }
    void SetHorizontal(bool on) { m_horizontal = on; }
    bool IsHorizontal() const { return m_horizontal; }
    void SetSnap(bool on) { m_snap = on; }
    void SetTickMarks(bool on) { m_tickMarks = on; }
    void SetPageJump(bool on) { m_pageJump = on; }
    void SetRangeIncludesPage(bool on) { m_rangeIncludesPage = on; }
    void SetDrawTrack(bool on) { m_drawTrack = on; }
    void SetThumbEnabled(bool on) { m_thumbEnabled = on; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    void SetSizes(float thumbWidth, float thumbHeight, float arrowWidth, float arrowHeight);
    int32_t GetActivePart() const { return m_activePart; }
    // The left button is held on the bar.
    bool IsPressed() const { return m_pressed; }
    // Makes the slider of the layout keyword "slider".
    void MakeSlider(float minimum, float maximum, float step);
    bool ApplyLayoutLine(const std::string& keyword, const std::string& arguments) override;

private:
    void DrawQuad(DisplayInterface& display, int32_t entry, float x0, float y0, float x1, float y1,
                  const float (&uv)[4][2], const float* colour);
    void SolidQuad(DisplayInterface& display, float x0, float y0, float x1, float y1, const float* colour);

    IElement* m_focusTarget;
    bool m_pressed = false;
    bool m_drawTrack = true;
    bool m_tickMarks = false;
    bool m_snap = false;
    bool m_pageJump = false;
    bool m_rangeIncludesPage = false;
    bool m_horizontal = false;
    bool m_thumbEnabled = true;
    float m_thumbWidth = 16.0f;
    float m_thumbHeight = 16.0f;
    float m_arrowWidth = 16.0f;
    float m_arrowHeight = 16.0f;
    float m_value = 0.0f;
    float m_minimum = 0.0f;
    float m_maximum = 1.0f;
    float m_page = 0.0f;
    float m_opacity = 1.0f;
    int32_t m_activePart = kNone;
    float m_lastBound = 0.0f;
    float* m_bound = nullptr;
    IElement* m_scrollTarget = nullptr;
};
