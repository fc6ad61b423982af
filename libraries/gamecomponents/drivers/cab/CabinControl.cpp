/*
 * Implements the cab's instruments and handles, each driving one mesh of the interior. The base
 * constructor reads range, angles, notches and tooltip from the configuration; after that a value
 * passes through Snap to a notch and through the virtual ApplyValue, which clamps or converts it
 * and shows it in the kind's own way. m_value is what the mesh shows now, while m_settled is the
 * notch value that scripts are told about, and moused controls glide from the first to the second.
 * Update does its work per call, with no time step, so the call rate sets the speed of glides and
 * fades.
 */
#include "cab/CabinControl.h"

#include "cab/CabinScriptNatives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace CabinControlLocal {

Zel::PString Tag(const char* name)
{
    return Zel::PString(name);
}

// Exactly two floats, else the defaults.
void ReadPair(const TagContainer& c, const char* tag, float& a, float& b, float da, float db)
{
    std::vector<float> v;
    if (c.GetFloatArray(Tag(tag), v) && v.size() == 2) {
        a = v[0];
        b = v[1];
    } else {
        a = da;
        b = db;
    }
}

constexpr float kPi = 3.14159265358979f;

} // namespace CabinControlLocal

std::unique_ptr<CabinControl> CabinControl::Create(CabinInterior& interior, uint32_t index, const TagContainer& config)
{
    if (index == 0)
        return nullptr;
    const std::string kind = config.GetString(CabinControlLocal::Tag("kind")).TextOrEmpty();
    if (kind == "needle")
        return std::make_unique<CabinDial>(interior, index, config);
    if (kind == "animated-dial")
        return std::make_unique<CabinAnimatedDial>(interior, index, config);
    if (kind == "digital-dial-spd" || kind == "digital-dial-prs")
        return std::make_unique<CabinDigitalDial>(interior, index, config, kind == "digital-dial-spd");
    if (kind == "lever")
        return std::make_unique<CabinLever>(interior, index, config);
    if (kind == "animated-lever")
        return std::make_unique<CabinAnimatedLever>(interior, index, config);
    if (kind == "pulllever")
        return std::make_unique<CabinPullLever>(interior, index, config);
    if (kind == "pullrope")
        return std::make_unique<CabinPullRope>(interior, index, config);
    if (kind == "switch")
        return std::make_unique<CabinSwitch>(interior, index, config);
    if (kind == "button")
        return std::make_unique<CabinButton>(interior, index, config);
    if (kind == "light")
        return std::make_unique<CabinLight>(interior, index, config);
    if (kind == "collision-proxy")
        return std::make_unique<CabinCollisionProxy>(interior, index, config);
    if (kind == "firebox")
        return std::make_unique<CabinFireBox>(interior, index, config);
    return nullptr;
}

// Stores the starting value without showing it, because a virtual ApplyValue called here would not
// reach the derived class. Kinds that must show it at once, such as CabinDial, call ApplyValue in
// their own constructor.
CabinControl::CabinControl(CabinInterior& interior, uint32_t index, const TagContainer& config, std::string kind)
    : m_interior(interior), m_kind(std::move(kind)), m_config(config), m_meshIndex(index)
{
    using namespace CabinControlLocal;
    m_name = interior.GetMeshName(index);
    ReadPair(config, "angles", m_angle0, m_angle1, 0.0f, kDefaultAngle1);
    ReadPair(config, "limits", m_minimum, m_maximum, 0.0f, 1.0f);
    config.GetFloatArray(Tag("notches"), m_notches);
    m_invert = config.GetBool(Tag("invert"), false);
    config.GetFloatArray(Tag("notchheight"), m_notchHeights);
    // Notches and heights are used in pairs, so the surplus of the longer list is ignored: five
    // notches with three heights give a count of 3.
    m_notchCount = std::min(m_notches.size(), m_notchHeights.size());
    float value = config.GetFloat(Tag("value"), 0.0f);
    // NaN fails both comparisons below and would otherwise pass through as the value.
    if (std::isnan(value))
        value = m_minimum;
    if (value > m_maximum)
        value = m_maximum;
    else if (value < m_minimum)
        value = m_minimum;
    m_value = value;
    m_mouseScale = std::fabs(m_maximum - m_minimum) * config.GetFloat(Tag("mousespeed"), 1.0f);
    m_radius = config.GetFloat(Tag("radius"), 0.25f);
    m_testCollisions = config.GetInt(Tag("test-collisions"), 1) != 0;
    if (config.HasTag(Tag("tooltip-mesh")))
        m_tooltipMesh = interior.FindMeshIndex(config.GetString(Tag("tooltip-mesh")).TextOrEmpty());
    // The first tag present wins, even when its text is empty; an empty tooltip keeps BuildOverlay
    // from registering a label.
    if (config.HasTag(Tag("tooltip-token")))
        m_tooltip = interior.GetAssetString(config.GetString(Tag("tooltip-token")).TextOrEmpty());
    else if (config.HasTag(Tag("tooltip-text")))
        m_tooltip = config.GetString(Tag("tooltip-text")).TextOrEmpty();
    else
        m_tooltip = interior.GetInterfaceString("belko_spec_text_" + m_name);
}

// Runs after the derived destructors, so a lever has already withdrawn its overlay and label by
// now.
CabinControl::~CabinControl()
{
    CabinScriptNatives::UnbindTarget(this);
}

void CabinControl::Play(const char* event)
{
    m_interior.PlaySound(event, m_name, false);
}

float CabinControl::Clamp(float x) const
{
    if (std::isnan(x))
        return m_minimum;
    if (x > m_maximum)
        return m_maximum;
    if (x < m_minimum)
        return m_minimum;
    return x;
}

// An empty or reversed range gives 0, which also keeps the division below from dividing by zero.
// In a range of -1 to 3 the value 1 gives 2 / 4 = 0.5.
float CabinControl::Fraction() const
{
    if (m_minimum >= m_maximum || m_minimum >= m_value)
        return 0.0f;
    if (m_value >= m_maximum)
        return 1.0f;
    return (m_value - m_minimum) / (m_maximum - m_minimum);
}

// Notches are fractions of the range while x is in value units, so x is converted first and the
// chosen notch converted back. With a range of 0 to 10 and notches 0, 0.25 and 1, x = 6 becomes
// 0.6, lies nearest to 0.25 and returns 2.5.
float CabinControl::Snap(float x) const
{
    if (m_notches.size() < 2)
        return x;
    // Two or more notches without any heights leave no usable pair, so everything snaps to the
    // minimum.
    if (m_notchCount == 0)
        return m_minimum;
    const float r = (x - m_minimum) / (m_maximum - m_minimum);
    size_t best = 0;
    for (size_t i = 1; i < m_notchCount; ++i)
        if (std::fabs(m_notches[i] - r) < std::fabs(m_notches[best] - r))
            best = i;
    return m_minimum + (m_maximum - m_minimum) * m_notches[best];
}

void CabinControl::ApplyValue(float x)
{
    m_value = Clamp(x);
}

void CabinControl::Rotate(float x)
{
    // Must be stored before the angle is computed, since Fraction reads m_value. At half the range
    // the default angles give about 2.356, which is passed on negated.
    m_value = Clamp(x);
    const float angle = m_angle0 + (m_angle1 - m_angle0) * Fraction();
    m_interior.SetMeshTransform(m_meshIndex, 0.0f, 0.0f, 0.0f, -angle);
}

void CabinControl::SetValue(float x)
{
    const float s = Snap(x);
    // The tolerance is in value units and measured from the last settled value, so small steps add
    // up: without notches and settled at 0.5, a request for 0.504 is ignored but a following 0.506
    // is taken.
    if (std::fabs(m_settled - s) > 0.005f) {
        ApplyValue(s);
        m_settled = s;
        Play("change-notch");
    }
}

void CabinControl::SetMouseOver(bool hovered)
{
    // Repeated calls with the same state play no sound.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    Play(hovered ? "mouseenter" : "mouseleave");
}

// Needs a matching MouseUp: until then the pointer stays captured, and moused controls that rely
// on m_pressed do not glide or spring back.
void CabinControl::MouseDown()
{
    m_pressed = true;
    m_interior.CapturePointer(true);
    Play("mousedown");
    if (m_hovered)
        Play("beginselect");
}

void CabinControl::MouseUp()
{
    m_pressed = false;
    m_interior.CapturePointer(false);
    Play("mouseup");
    if (m_hovered)
        Play("endselect");
}

// --- dials, lights, proxies, the firebox ---

CabinDial::CabinDial(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinControl(interior, index, config, "needle")
{
    ApplyValue(m_value);
}

void CabinDial::ApplyValue(float x)
{
    Rotate(x);
}

void CabinAnimatedDial::ApplyValue(float x)
{
    m_value = Clamp(x);
    const int32_t frames = m_interior.GetAnimationFrameCount(m_meshIndex);
    // Frames count from 0, so the last is frames - 1; the result may fall between two frames, as
    // 10 frames at half the range give 4.5.
    m_interior.SetAnimationFrame(m_meshIndex, float(frames - 1) * Fraction());
}

CabinDigitalDial::CabinDigitalDial(CabinInterior& interior, uint32_t index, const TagContainer& config, bool speed)
    : CabinControl(interior, index, config, speed ? "digital-dial-spd" : "digital-dial-prs"), m_speed(speed)
{
    // Decided once here; a dial whose mesh is not attached gets no text object, and Update and
    // SetActive then leave the text alone.
    m_hasText = interior.IsMeshAttached(index);
    if (!m_hasText)
        return;
    const std::string font = config.GetString(Zel::PString("font")).TextOrEmpty();
    if (!font.empty())
        m_font = font;
    m_fontSize = config.GetFloat(Zel::PString("fontsize"), 0.02f);
    const TagContainer::RGBA colour = config.GetColor(Zel::PString("fontcolor"), TagContainer::RGBA{1, 1, 1, 1});
    m_colour[0] = colour.red;
    m_colour[1] = colour.green;
    m_colour[2] = colour.blue;
    m_colour[3] = colour.alpha;
    interior.CreateDialText(index, m_font, m_fontSize, m_colour);
}

// The factors fit a speed in metres per second and a pressure in kilopascals, and the text is
// rounded to a whole number. A speed of 20 shows as 72 in metric and 45 otherwise; a pressure of
// 600 shows as 600 or 87.
void CabinDigitalDial::Update()
{
    if (!m_active || !m_hasText)
        return;
    float shown = m_value;
    if (m_interior.IsMetric())
        shown = m_speed ? m_value * 3.6f : m_value;
    else
        shown = m_speed ? m_value * 2.237f : m_value * 0.145f;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", double(shown));
    m_interior.SetDialText(m_meshIndex, text);
}

void CabinDigitalDial::SetActive(bool active)
{
    if (active) {
        m_active = true;
        Update();
        return;
    }
    // Tested before m_active is cleared, so the text is blanked once, on the change from active to
    // inactive.
    if (m_active && m_hasText)
        m_interior.SetDialText(m_meshIndex, std::string());
    m_active = false;
}

CabinLight::CabinLight(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinControl(interior, index, config, "light")
{
    m_fadeTime = config.GetFloat(Zel::PString("fade-time"), 0.5f);
}

// Takes x as given, without clamping: 1 or more fades the mesh in, anything less, even 0.99, fades
// it out.
void CabinLight::ApplyValue(float x)
{
    // The stored value stays: scripts read back the configured one.
    m_interior.SetMeshVisible(m_meshIndex, x >= 1.0f, m_fadeTime);
}

CabinFireBox::CabinFireBox(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinControl(interior, index, config, "firebox")
{
    // The effect counts as live only if all three meshes are in the table; this is looked up once,
    // at construction.
    m_live = interior.FindMeshIndex("fireglow") >= 0 && interior.FindMeshIndex("coal") >= 0 &&
             interior.FindMeshIndex("fire") >= 0;
}

// Returns false for an unknown name and changes nothing. Only the fire life is clamped to 0..1;
// the door counts as open above 0.9, not at it.
bool CabinFireBox::SetNamedValue(const std::string& name, float x)
{
    if (name == "amount-burning-coal")
        m_burningCoal = x;
    else if (name == "door-open")
        m_doorOpen = x > 0.9f;
    else if (name == "fire-life")
        m_fireLife = std::clamp(x, 0.0f, 1.0f);
    else if (name == "steam-piston-cycle")
        m_pistonCycle = x;
    else
        return false;
    return true;
}

void CabinFireBox::UpdateFire(float)
{
    m_interior.RecordFireLife(m_fireLife);
}

// --- moused controls ---

void MousedCabinControl::Drag(int32_t, int32_t dy)
{
    // Downward movement (positive dy) lowers the value. With a mouse scale of 10, a dy of -50 adds
    // 50 * 0.003 * 10 = 1.5.
    ApplyValue(m_value - float(dy) * 0.003f * m_mouseScale);
    // The mesh follows the pointer freely, but the script hears only of a new notch. With a range
    // of 0 to 10 and notches 0, 0.25 and 1, a drag from 0 to 1.5 already settles on 2.5.
    const float s = Snap(m_value);
    if (s == m_settled)
        return;
    // Set before the report, so that anything reading the settled value during the call gets the
    // new one.
    m_settled = s;
    m_interior.UserSetControl(*this);
    Play(s == 1.0f ? "lever-high" : "lever-low");
    Play("change-notch");
    UpdateLoopingSound();
}

void MousedCabinControl::Update()
{
    if (m_pressed)
        return;
    // Closes a fifth of the remaining gap per call: from 0 towards 1 the value goes 0.2, 0.36,
    // 0.488.
    ApplyValue(m_value + (m_settled - m_value) * 0.2f);
    UpdateLoopingSound();
}

// The argument is not used; the sound follows the interior's own IsActive, so that state must
// already have changed when this is called.
void MousedCabinControl::SetActive(bool)
{
    UpdateLoopingSound();
}

// Holding the handle in m_looping keeps repeated calls from starting a second sound; leaving the
// settled value of 1 or an inactive interior drops it.
void MousedCabinControl::UpdateLoopingSound()
{
    if (m_settled == 1.0f && m_interior.IsActive()) {
        if (!m_looping)
            m_looping = m_interior.PlaySound("looping", m_name, true);
        return;
    }
    m_looping.reset();
}

void CabinPullRope::ApplyValue(float x)
{
    m_value = Clamp(x);
    // Unlike Rotate, this passes the angle with its sign kept and in the argument before the last.
    m_interior.SetMeshTransform(m_meshIndex, 0.0f, 0.0f, m_angle0 + (m_angle1 - m_angle0) * Fraction(), 0.0f);
}

void CabinPullRope::Update()
{
    // Once released, the rope falls towards 0 rather than to its settled value, by a fifth per
    // call (1, 0.8, 0.64), and Clamp stops it at a minimum above 0.
    if (!m_pressed)
        ApplyValue(m_value - m_value * 0.2f);
}

// --- levers ---

CabinLever::CabinLever(CabinInterior& interior, uint32_t index, const TagContainer& config, std::string kind)
    : MousedCabinControl(interior, index, config, std::move(kind))
{
    m_overlayTexture = interior.HasOverlayTexture();
}

CabinLever::~CabinLever()
{
    // The interior was given a reference to this lever for its label, so it must be withdrawn
    // while both still exist.
    RemoveOverlay();
}

void CabinLever::ApplyValue(float x)
{
    Rotate(x);
}

void CabinLever::Update()
{
    LeverUpdate();
}

// Glides the handle first, then fades the overlay by 0.1 per call, so a full fade takes about ten
// updates.
void CabinLever::LeverUpdate()
{
    MousedCabinControl::Update();
    const float before = m_opacity;
    if (m_hovered) {
        if (m_opacity < 1.0f)
            m_opacity = std::min(1.0f, m_opacity + 0.1f);
    } else if (m_opacity > 0.0f) {
        m_opacity = std::max(0.0f, m_opacity - 0.1f);
    }
    if (m_tooltipMesh >= 0) {
        const uint32_t mesh = uint32_t(m_tooltipMesh);
        if (m_hovered && !m_interior.IsMeshVisible(mesh))
            m_interior.SetMeshVisible(mesh, true, 0.5f);
        else if (!m_hovered && m_opacity <= 0.1f && m_interior.IsMeshVisible(mesh))
            m_interior.SetMeshVisible(mesh, false, 0.5f);
    }
    // The opacity is written into the vertex colours, so each fade step has to drop the overlay
    // and build it again; at 0 it is only dropped.
    if (m_opacity != before) {
        RemoveOverlay();
        if (m_opacity > 0.0f)
            BuildOverlay();
    }
    // The handle may have moved in this update even if the opacity has not changed, so the overlay
    // is placed again each time.
    if (m_overlayShown)
        m_interior.PlaceOverlay(m_meshIndex);
}

// Label and marks are independent: a lever without notches or overlay texture still gets its
// label. The two flags keep each from being added twice.
void CabinLever::BuildOverlay()
{
    if (!m_tooltip.empty() && !m_registered) {
        m_registered = true;
        m_interior.RegisterLabel(*this, true);
    }
    if (!m_overlayTexture || m_overlayShown || m_notchCount == 0)
        return;
    std::vector<CabinOverlayVertex> vertices;
    std::vector<uint16_t> indices;
    BuildOverlayGeometry(vertices, indices);
    m_interior.ShowOverlay(m_meshIndex, vertices, indices);
    m_overlayShown = true;
}

void CabinLever::RemoveOverlay()
{
    if (m_registered) {
        m_registered = false;
        m_interior.RegisterLabel(*this, false);
    }
    if (m_overlayShown) {
        m_overlayShown = false;
        m_interior.RemoveOverlay(m_meshIndex);
    }
}

CabinLever::Label CabinLever::GetLabel() const
{
    Label label;
    label.text = m_tooltip;
    label.colour[3] = m_opacity;
    return label;
}

void CabinLever::OverlayColour(float q, bool reached, float opacity, float rgba[4])
{
    const float a = opacity / 2.0f;
    const float hi = reached ? 1.0f : 0.5f, lo = reached ? 0.5f : 0.0f, end = reached ? 0.2f : 0.0f;
    const float e = reached ? opacity * 0.2f : opacity / 2.0f;
    if (q < 0.35f) {
        rgba[0] = lo, rgba[1] = hi, rgba[2] = lo, rgba[3] = a;
    } else if (q < 0.65f) {
        const float t = std::clamp((q - 0.35f) / 0.3f, 0.0f, 1.0f);
        rgba[0] = lo + (hi - lo) * t, rgba[1] = hi, rgba[2] = lo, rgba[3] = a;
    } else {
        const float t = std::clamp((q - 0.65f) / 0.35f, 0.0f, 1.0f);
        rgba[0] = hi, rgba[1] = hi + (end - hi) * t, rgba[2] = lo, rgba[3] = a * (1.0f - t) + e * t;
    }
}

// Adds one quad per marked notch on an arc of radius m_radius about the mesh's z axis; width is an
// angle in radians.
void CabinLever::BuildOverlayGeometry(std::vector<CabinOverlayVertex>& vertices, std::vector<uint16_t>& indices) const
{
    const float half = m_tickLength / 2.0f;
    for (size_t j = 0; j < m_notchCount; ++j) {
        // The height is a code, cut to a whole number: 1 is a plain tick, 2 one of a quarter of
        // the length at the lower end, 3 a tick four times as wide, and others draw nothing.
        const int32_t k = int32_t(m_notchHeights[j]);
        float width = 0.05f, bottom = -half, top = half;
        if (k == 2)
            top = -m_tickLength / 4.0f;
        else if (k == 3)
            width = 0.2f;
        else if (k != 1)
            continue;
        const float v = m_notches[j];
        // The angle is subtracted to match the negated angle in Rotate; an angle of 0 puts the
        // mark at a quarter turn, on the positive y axis.
        const float theta = CabinControlLocal::kPi / 2.0f - m_angle0 - (m_angle1 - m_angle0) * v;
        const float theta2 = theta - width;
        const bool reached = m_settled >= m_minimum + (m_maximum - m_minimum) * v;
        float c[4];
        // Normally the top notch is green and the bottom one red; an inverted lever swaps them.
        OverlayColour(m_invert ? v : 1.0f - v, reached, m_opacity, c);
        const uint16_t first = uint16_t(vertices.size());
        const float r = m_radius;
        auto corner = [&](float angle, float z, float u, float tv) {
            vertices.push_back({r * std::cos(angle), r * std::sin(angle), z, c[0], c[1], c[2], c[3], u, tv});
        };
        corner(theta, bottom, 0.0f, 1.0f);
        corner(theta, top, 0.0f, 0.0f);
        corner(theta2, top, 1.0f, 0.0f);
        corner(theta2, bottom, 1.0f, 1.0f);
        // Two triangles share the diagonal from corner 0 to corner 2; the indices are offset by
        // the vertices already added.
        for (uint16_t i : {0, 1, 2, 0, 2, 3})
            indices.push_back(uint16_t(first + i));
    }
}

CabinAnimatedLever::CabinAnimatedLever(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinLever(interior, index, config, "animated-lever")
{
    // Turns off the notch marks only; BuildOverlay can still register the label.
    m_overlayTexture = false;
}

void CabinAnimatedLever::ApplyValue(float x)
{
    m_value = Clamp(x);
    const int32_t frames = m_interior.GetAnimationFrameCount(m_meshIndex);
    m_interior.SetAnimationFrame(m_meshIndex, float(frames - 1) * Fraction());
}

// Unlike the base version this has no tolerance and plays no sound: any change of the snapped
// value is taken.
void CabinAnimatedLever::SetValue(float x)
{
    const float s = Snap(x);
    if (s != m_settled) {
        ApplyValue(s);
        m_settled = s;
    }
}

CabinPullLever::CabinPullLever(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinLever(interior, index, config, "pulllever")
{
    m_tickLength = kPullLeverTick;
}

// Springs back towards 0 when released and reports each notch it passes. With a range of 0 to 1
// and notches at both ends, a pull to 1 runs 0.8, 0.64, 0.512, 0.4096, and the fourth call reports
// 0. Without notches, each change of the value is reported.
void CabinPullLever::Update()
{
    if (m_pressed)
        return;
    ApplyValue(m_value - m_value * 0.2f);
    const float s = Snap(m_value);
    if (s != m_settled) {
        m_settled = s;
        m_interior.UserSetControl(*this);
    }
}

CabinSwitch::CabinSwitch(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinLever(interior, index, config, "switch")
{
    // This also reports to the interior, which therefore hears from the switch before Create has
    // returned it.
    ApplyValue(m_value);
}

// Settles at once, with no glide, and reports on every call, whether it came from the mouse or
// from SetValue.
void CabinSwitch::ApplyValue(float x)
{
    Rotate(x);
    m_settled = Snap(m_value);
    m_interior.UserSetControl(*this);
}

void CabinSwitch::MouseUp()
{
    CabinControl::MouseUp();
    // Toggles between the two ends only: a switch configured at 0.5 in a range of 0 to 1 goes to 0
    // on its first release, then to 1.
    ApplyValue(m_value <= m_minimum ? m_maximum : m_minimum);
}

CabinButton::CabinButton(CabinInterior& interior, uint32_t index, const TagContainer& config)
    : CabinLever(interior, index, config, "button")
{
    ApplyValue(m_value);
}

// As with the switch, each call settles and reports at once, including the one from the
// constructor.
void CabinButton::ApplyValue(float x)
{
    Rotate(x);
    m_settled = Snap(m_value);
    m_interior.UserSetControl(*this);
}

void CabinButton::MouseDown()
{
    CabinControl::MouseUp();
    ApplyValue(m_maximum);
}

void CabinButton::MouseUp()
{
    CabinControl::MouseUp();
    // The button does not latch: letting go brings it back to the minimum and reports that as a
    // change of its own.
    ApplyValue(m_minimum);
}
