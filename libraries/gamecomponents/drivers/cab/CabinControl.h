#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cab/CabinInterior.h"
#include "containers/TagContainer.h"

// One instrument or handle of a cab: the behaviour of one mesh of the
// interior's mesh table. It keeps a value inside its configured range, shows
// it on its mesh, reacts to hover, press, release and vertical drags, snaps
// to its notches, plays the cab's sound events and reports user changes to
// the cab script through its interior. It never touches the train.
//
// Kinds ("kind" of the mesh entry): needle, animated-dial, digital-dial-spd,
// digital-dial-prs, lever, animated-lever, pulllever, pullrope, switch,
// button, light, collision-proxy, firebox.
//
// World thread only; no lock.
class CabinControl
{
public:
    static constexpr float kDefaultAngle1 = 4.712389f;
    static constexpr float kLeverTick = 0.075f;
    static constexpr float kPullLeverTick = 0.025f;

    // The control of a mesh entry's kind; null for entry 0 and for a kind
    // that names no control.
    static std::unique_ptr<CabinControl> Create(CabinInterior& interior, uint32_t meshIndex,
                                                const TagContainer& config);
    virtual ~CabinControl();

    virtual void ApplyValue(float x);
    virtual void SetValue(float x);
    void SetMouseOver(bool hovered);
    virtual bool SetNamedValue(const std::string& /*name*/, float /*x*/) { return false; }
    virtual void Drag(int32_t /*dx*/, int32_t /*dy*/) {}
    virtual void Update() {}
    virtual void SetActive(bool /*active*/) {}
    virtual void MouseDown();
    virtual void MouseUp();
    virtual bool HasNotches() const { return false; }
    virtual CabinControl* GetInputTarget() { return this; }
    virtual void UpdateFire(float /*dt*/) {}

    // The value's place in the range, 0..1.
    float Fraction() const;
    // The nearest notch's value (the first of equals); unchanged with fewer than 2 notches.
    float Snap(float x) const;

    const std::string& GetKind() const { return m_kind; }
    const std::string& GetName() const { return m_name; }
    uint32_t GetMeshIndex() const { return m_meshIndex; }
    float GetValue() const { return m_value; }
    float GetSettledValue() const { return m_settled; }
    float GetMinimum() const { return m_minimum; }
    float GetMaximum() const { return m_maximum; }
    float GetAngle0() const { return m_angle0; }
    float GetAngle1() const { return m_angle1; }
    float GetRadius() const { return m_radius; }
    float GetTickLength() const { return m_tickLength; }
    float GetOpacity() const { return m_opacity; }
    bool IsInverted() const { return m_invert; }
    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool TestsCollisions() const { return m_testCollisions; }
    const std::vector<float>& GetNotches() const { return m_notches; }
    const std::vector<float>& GetNotchHeights() const { return m_notchHeights; }
    size_t GetNotchCount() const { return m_notchCount; }
    const std::string& GetTooltip() const { return m_tooltip; }
    void SetTooltip(std::string text) { m_tooltip = std::move(text); }
    // The control's mesh shown (the scripts' IsVisible / SetVisible, no fade).
    bool IsMeshShown() const { return m_interior.IsMeshVisible(m_meshIndex); }
    void SetMeshShown(bool shown) { m_interior.SetMeshVisible(m_meshIndex, shown, 0.0f); }
    int32_t GetTooltipMesh() const { return m_tooltipMesh; }
    const TagContainer& GetConfig() const { return m_config; }

protected:
    CabinControl(CabinInterior& interior, uint32_t meshIndex, const TagContainer& config, std::string kind);
    void Play(const char* event);
    float Clamp(float x) const;
    void Rotate(float x);

    CabinInterior& m_interior;
    std::string m_kind;
    float m_radius = 0.25f;
    float m_tickLength = kLeverTick;
    float m_opacity = 0.0f;
    std::string m_name;
    bool m_testCollisions = true;
    float m_minimum = 0.0f, m_maximum = 1.0f;
    float m_angle0 = 0.0f, m_angle1 = kDefaultAngle1;
    bool m_hovered = false;
    bool m_locked = false;
    bool m_invert = false;
    float m_value = 0.0f;
    std::vector<float> m_notches;
    std::vector<float> m_notchHeights;
    float m_settled = 0.0f;
    size_t m_notchCount = 0;
    float m_mouseScale = 1.0f;
    std::string m_tooltip;
    bool m_pressed = false;
    TagContainer m_config;
    uint32_t m_meshIndex = 0;
    int32_t m_tooltipMesh = -1;
};

class CabinDial : public CabinControl
{
public:
    CabinDial(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void ApplyValue(float x) override;
};

class CabinAnimatedDial : public CabinControl
{
public:
    CabinAnimatedDial(CabinInterior& interior, uint32_t index, const TagContainer& config)
        : CabinControl(interior, index, config, "animated-dial")
    {
    }
    void ApplyValue(float x) override;
};

class CabinDigitalDial : public CabinControl
{
public:
    CabinDigitalDial(CabinInterior& interior, uint32_t index, const TagContainer& config, bool speed);
    void ApplyValue(float x) override { m_value = x < 0 ? -x : x; }
    void Update() override;
    void SetActive(bool active) override;
    bool IsActive() const { return m_active; }
    bool HasText() const { return m_hasText; }
    // "font" ("swiss" when missing or empty), "fontsize" (0.02) and
    // "fontcolor" (0 to 255 each, alpha optional; opaque white).
    const std::string& GetFont() const { return m_font; }
    float GetFontSize() const { return m_fontSize; }
    const float (&GetFontColour() const)[4] { return m_colour; }

private:
    bool m_active = false;
    bool m_speed;
    bool m_hasText = false;
    std::string m_font = "swiss";
    float m_fontSize = 0.02f;
    float m_colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class CabinLight : public CabinControl
{
public:
    CabinLight(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void ApplyValue(float x) override;

private:
    float m_fadeTime = 0.5f;
};

class CabinCollisionProxy : public CabinControl
{
public:
    CabinCollisionProxy(CabinInterior& interior, uint32_t index, const TagContainer& config)
        : CabinControl(interior, index, config, "collision-proxy")
    {
    }
    CabinControl* GetInputTarget() override { return m_target; }
    void SetTarget(CabinControl* target) { m_target = target; }

private:
    CabinControl* m_target = nullptr;
};

class CabinFireBox : public CabinControl
{
public:
    CabinFireBox(CabinInterior& interior, uint32_t index, const TagContainer& config);
    bool SetNamedValue(const std::string& name, float x) override;
    void UpdateFire(float dt) override;
    float GetFireLife() const { return m_fireLife; }
    float GetBurningCoal() const { return m_burningCoal; }
    bool IsDoorOpen() const { return m_doorOpen; }
    float GetPistonCycle() const { return m_pistonCycle; }
    bool IsEffectLive() const { return m_live; }

private:
    float m_pistonCycle = 0.0f;
    float m_fireLife = 0.0f;
    float m_burningCoal = 0.0f;
    bool m_doorOpen = false;
    bool m_live = false;
};

// A control that follows vertical drags and glides to its settled value.
class MousedCabinControl : public CabinControl
{
public:
    void Drag(int32_t dx, int32_t dy) override;
    void Update() override;
    void SetActive(bool active) override;
    bool HasNotches() const override { return !m_notches.empty(); }
    void UpdateLoopingSound();

protected:
    using CabinControl::CabinControl;
    std::shared_ptr<void> m_looping;
};

class CabinPullRope : public MousedCabinControl
{
public:
    CabinPullRope(CabinInterior& interior, uint32_t index, const TagContainer& config)
        : MousedCabinControl(interior, index, config, "pullrope")
    {
    }
    void ApplyValue(float x) override;
    void Update() override;
};

// A lever with its notch overlay and tooltip label.
class CabinLever : public MousedCabinControl
{
public:
    CabinLever(CabinInterior& interior, uint32_t index, const TagContainer& config, std::string kind = "lever");
    ~CabinLever() override;
    void ApplyValue(float x) override;
    void Update() override;

    // The marks of the notch overlay at the current opacity.
    void BuildOverlayGeometry(std::vector<CabinOverlayVertex>& vertices, std::vector<uint16_t>& indices) const;
    // (red, green, blue, alpha) of a mark at ramp position q.
    static void OverlayColour(float q, bool reached, float opacity, float rgba[4]);
    bool HasOverlay() const { return m_overlayShown; }
    bool IsLabelRegistered() const { return m_registered; }
    // What the overlay registry draws each frame at the handle's screen
    // position: the tooltip, centred (alignment 0.5), white at the overlay's opacity.
    struct Label
    {
        std::string text;
        float alignment = 0.5f;
        float colour[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    };
    Label GetLabel() const;

protected:
    void LeverUpdate();
    void BuildOverlay();
    void RemoveOverlay();
    bool m_overlayTexture = true;
    bool m_overlayShown = false;
    bool m_registered = false;
};

class CabinAnimatedLever : public CabinLever
{
public:
    CabinAnimatedLever(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void ApplyValue(float x) override;
    void SetValue(float x) override;
};

class CabinPullLever : public CabinLever
{
public:
    CabinPullLever(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void Update() override;
};

class CabinSwitch : public CabinLever
{
public:
    CabinSwitch(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void ApplyValue(float x) override;
    void Drag(int32_t, int32_t) override {}
    void Update() override {}
    void MouseUp() override;
};

class CabinButton : public CabinLever
{
public:
    CabinButton(CabinInterior& interior, uint32_t index, const TagContainer& config);
    void ApplyValue(float x) override;
    void Drag(int32_t, int32_t) override {}
    void Update() override {}
    void MouseDown() override;
    void MouseUp() override;
};
