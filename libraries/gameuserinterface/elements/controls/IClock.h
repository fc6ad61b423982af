#pragma once

#include "element/IElement.h"

#include <vector>

// What the clock needs of the world's environment: its day keyframes (times
// as fractions of the day, at most 31), whether it is animating, and the
// edits the route editor's tools make to them.
class UIClockEnvironment
{
public:
    virtual ~UIClockEnvironment() = default;
    virtual std::vector<float> GetKeyframeTimes() const = 0;
    virtual bool IsRunning() const = 0;
    // Adds a keyframe sampled from the environment at that time; its index.
    virtual int32_t AddKeyframe(float time) = 0;
    // The last keyframe takes the removed one's place.
    virtual void RemoveKeyframe(int32_t index) = 0;
    // The keyframe's index once moved (a move past a neighbour reorders them).
    virtual int32_t MoveKeyframe(int32_t index, float time) = 0;
    virtual void RebuildKeyframes() = 0;
    // A keyframe's colour of an item (1-3 the sky's top, middle and bottom, 4
    // ambient, 5 sun) as red, green, blue and alpha, edited in place; none here.
    virtual float* GetKeyframeColour(int32_t /*keyframe*/, int32_t /*item*/) { return nullptr; }
    // The environment's five colours (in the items' order) at a time of day.
    virtual bool SampleColours(float /*time*/, float (&/*colours*/)[5][4]) const { return false; }
};

// What the clock needs of the route editor: whether editing is locked and the
// active tool of the environment tab (87 add, 88 move, 89 delete a keyframe).
class UIClockEditor
{
public:
    virtual ~UIClockEditor() = default;
    virtual bool IsEditingLocked() const = 0;
    virtual int32_t GetActiveEnvironmentTool() const = 0;
    virtual void MarkWorldChanged() = 0;
    // The world's water colour (red, green, blue, alpha), edited in place; none here.
    virtual float* GetWaterColour() { return nullptr; }
};

// A circular dial that shows a value (in turns, 1.0 a full turn) as a hand
// over a clock face, bound to a float or integer variable, and in the
// environment dialog shows and edits the day's keyframes around its rim.
// Skin: 0 hand, 1 face, 2 keyframe marker, 3 selected marker. Sends 108 when
// the selected keyframe changes and 1 when a drag ends.
class IClock : public IElement
{
public:
    static constexpr int32_t kMaxKeyframes = 31;

    IClock(UIClockEnvironment* environment = nullptr, UIClockEditor* editor = nullptr);

    void Configure(float minValue, float maxValue, float outMin, float outMax, float snap, float step, float initial);
    void BindFloatVariable(float* variable) override;
    void BindIntVariable(int32_t* variable) override;
    void ActivatePrimary() override;
    void ActivateSecondary() override;
    void Normalise();
    bool HitTest(UIPoint point) const override;
    void ReleasePointer(uint64_t pointer) override;
    void Draw(DisplayInterface& display) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    bool IsInputControl(UIPoint) const override { return true; }

    float GetTargetValue() const { return m_targetValue; }
    float GetDisplayValue() const { return m_displayValue; }
    int32_t GetSelectedKeyframe() const { return m_selected; }
    int32_t GetDragMode() const { return m_dragMode; }

private:
    bool Circular() const { return m_minValue == 0.0f && m_maxValue == 1.0f; }
    float ToVariable(float value) const;
    float FromVariable(float variable) const;
    float Snap(float value) const;
    float ReadVariable() const;
    void Select(int32_t index);
    void Activate(uint32_t id);
    void DrawSlot(DisplayInterface& display, int32_t slot, float x0, float y0, float x1, float y1);
    void Solid(DisplayInterface& display, const float (&corners)[4][2], const float* colour);

    float m_minValue = 0.0f;
    float m_maxValue = 1.0f;
    float m_outMin = 0.0f;
    float m_outMax = 1.0f;
    float m_snapStep = 0.0f;
    float m_step = 0.0f;
    float m_displayValue = 0.0f;
    float m_targetValue = 0.0f;
    float m_lastVariable = 0.0f;
    int32_t m_selected = -1;
    UIClockEnvironment* m_environment;
    UIClockEditor* m_editor;
    float* m_floatVariable = nullptr;
    int32_t* m_intVariable = nullptr;
    float m_pointerValue = 0.0f;
    int32_t m_dragMode = 0;
};
