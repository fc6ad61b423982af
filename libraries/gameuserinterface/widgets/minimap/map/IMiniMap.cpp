/*
 * Turns input and messages into changes of the map view: a target point, a zoom scale, a heading
 * and a set of layer flags. Mouse and key handlers mostly record state, and Update then uses it
 * once a frame: it glides the centre toward the target, publishes the hover result, acts on held
 * keys and lays out the controls. Buttons and held arrow or page keys meet in OnChildEvent, so
 * both move the view by the same arithmetic. The options menu is built as a soup from the layer
 * flags, and its replies arrive in HandleMessage through m_menuPipe, whose target also marks the
 * menu as open. A world may be absent, so code that uses it tests m_world first.
 */
#include "map/IMiniMap.h"

#include "clock/AppClock.h"
#include "controls/IButton.h"
#include "controls/IRadio.h"
#include "element/UIWindowSystem.h"
#include "menu/ContextualMenu.h"
#include "menu/MenuSoup.h"
#include "ui/TextureGroup.h"

#include "bus/NuMessageData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The view rotation and the thumb-free zoom arithmetic rely on IEEE guards.
#ifdef __FAST_MATH__
#error "The mini map is built without -ffast-math"
#endif

namespace MiniMapDetail {

constexpr float kPi = 3.14159265358979f;

// Sets a square of side 2 * half around the centre: cx 100, cy 50 and half 12 give 88 to 112
// across and 38 to 62 down.
void Place(IElement* e, float cx, float cy, float half)
{
    e->left = cx - half;
    e->top = cy - half;
    e->right = cx + half;
    e->bottom = cy + half;
}

// Ties one menu row to the layer flag it flips. The key is looked up through the world's GetText,
// the binding finds the shortcut text, and the id comes back in the menu's message to find the row
// again.
struct MenuOption
{
    const char* key;
    const char* binding;
    const char* id;
    bool IMiniMap::*field;
};

// Row order matters: BuildOptionsSoup tests the index, so row 0 depends on
// m_offerMapBackgroundItem and rows from 2 on need a world with objects. Keep the ids distinct,
// because HandleMessage flips the flag of each row whose id matches.
const MenuOption kOptions[] = {
    {"$minimap_options_mapbg", "minimap_bg", "map-background", &IMiniMap::m_displayMapBackground},
    {"$minimap_options_gradients", "minimap_gradients", "gradients", &IMiniMap::m_displayGradients},
    {"$minimap_options_junctions", "minimap_junctions", "junctions", &IMiniMap::m_displayJunctions},
    {"$minimap_options_signals", "minimap_signals", "signals", &IMiniMap::m_displaySignals},
    {"$minimap_options_triggers", "minimap_triggers", "triggers", &IMiniMap::m_displayTriggers},
    {"$minimap_options_markers", "minimap_trackmarks", "markers", &IMiniMap::m_displayTrackmarks},
    {"$minimap_options_ts_labels", "minimap_ts_labels", "tslabels", &IMiniMap::m_displayTracksideLabels},
    {"$minimap_options_terrainobj", "minimap_objects", "terrain-objects", &IMiniMap::m_displayTerrainObjects},
    {"$minimap_options_industries", "minimap_industries", "industry-names", &IMiniMap::m_displayIndustryNames},
    {"$minimap_options_labels", "minimap_namedobjects", "named-objects", &IMiniMap::m_displayNamedObjects},
    {"$minimap_options_consist", "minimap_consists", "consist", &IMiniMap::m_displayConsist},
};

struct KeyToggle
{
    const char* event;
    bool IMiniMap::*field;
};

// These event names use hyphens and are separate from the underscored binding names in kOptions.
// Order has no effect here, but a repeated event with the same field would flip it twice and so
// change nothing.
const KeyToggle kKeyToggles[] = {
    {"minimap-bg", &IMiniMap::m_displayMapBackground},
    {"minimap-gradients", &IMiniMap::m_displayGradients},
    {"minimap-junctions", &IMiniMap::m_displayJunctions},
    {"minimap-signals", &IMiniMap::m_displaySignals},
    {"minimap-triggers", &IMiniMap::m_displayTriggers},
    {"minimap-trackmarks", &IMiniMap::m_displayTrackmarks},
    {"minimap-industries", &IMiniMap::m_displayIndustryNames},
    {"minimap-namedobjects", &IMiniMap::m_displayNamedObjects},
    {"minimap-objects", &IMiniMap::m_displayTerrainObjects},
    {"minimap-consists", &IMiniMap::m_displayConsist},
    {"minimap-ts-labels", &IMiniMap::m_displayTracksideLabels},
};

// Packs four characters with the first in the highest byte, so "zmin" gives 0x7A6D696E. The array
// type admits a four-character literal plus its terminator, and the uint8_t casts stop a negative
// char from spreading its sign bits.
uint32_t ElementCode(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

} // namespace MiniMapDetail

using namespace MiniMapDetail;

IMiniMap::IMiniMap()
{
    m_menuPipe.localEnd = this;
    // The index order left, right, up, down is shared with Update, Layout, OnChildEvent and
    // BindWorld. The texts stay raw keys until a world is bound to look them up.
    static const char* const kScrollTips[4] = {"$mmap_scroll_left_tt", "$mmap_scroll_right_tt", "$mmap_scroll_up_tt",
                                               "$mmap_scroll_down_tt"};
    // One arrow picture, pointing up, turned for left, right and down.
    static const float kScrollAngles[4] = {-0.5f * kPi, 0.5f * kPi, 0.0f, kPi};
    for (int i = 0; i < 4; ++i) {
        auto* b = new IButton();
        b->SetAssetImage(KUID(-1, 6206, 0));
        b->SetImageAngle(kScrollAngles[i]);
        b->SetRepeat(true);
        b->SetToolTip(Zel::PString(kScrollTips[i]));
        IElement::AttachChild(this, b);
        m_scrollButtons[i] = b;
    }
    m_zoomIn = new IRadio();
    m_zoomIn->SetAssetImage(KUID(-1, 6350, 0));
    m_zoomIn->SetId(ElementCode("zmin"));
    m_zoomIn->SetRepeat(true);
    m_zoomIn->SetToolTip(Zel::PString("$mmap_zoom_in_tt"));
    m_zoomIn->SetTintChecked(true);
    m_zoomIn->SetHiliteColour(0.8f, 1.0f, 0.5f, 0.5f);
    IElement::AttachChild(this, m_zoomIn);
    m_zoomOut = new IRadio();
    m_zoomOut->SetAssetImage(KUID(-1, 6409, 0));
    m_zoomOut->SetId(ElementCode("zmot"));
    m_zoomOut->SetRepeat(true);
    m_zoomOut->SetToolTip(Zel::PString("$mmap_zoom_out_tt"));
    m_zoomOut->SetTintChecked(true);
    m_zoomOut->SetHiliteColour(0.8f, 1.0f, 0.5f, 0.5f);
    IElement::AttachChild(this, m_zoomOut);
    m_optionsButton = new IButton();
    m_optionsButton->SetAssetImage(KUID(-1, 10196, 0));
    m_optionsButton->SetId(ElementCode("omen"));
    m_optionsButton->SetText(Zel::PString("$mmap_option_menu_tt"));
    m_optionsButton->SetTextAngle(2.0f * kPi);
    // The label level with the button's middle, beside it.
    m_optionsButton->SetTextOffset(0.0f, 0.5f * m_buttonUnit);
    IElement::AttachChild(this, m_optionsButton);

    // m_driverSkin and m_trackIcons point into these holders, so the holders must live as long as
    // the pointers are used. They are not attached as children, which keeps them out of the
    // destructor's delete loop.
    m_driverSkinHolder = std::make_unique<IElement>();
    m_driverSkinHolder->SetAssetImage(KUID(-1, 6315, 0));
    m_driverSkin = &m_driverSkinHolder->GetSkin();
    m_trackIconsHolder = std::make_unique<IElement>();
    m_trackIconsHolder->SetAssetImage(KUID(-1, 10195, 0));
    m_trackIcons = &m_trackIconsHolder->GetSkin();
    SetAssetImage(KUID(-1, 6118, 0));
    SetFocusable(true, false);
}

IMiniMap::~IMiniMap()
{
    // During destruction a virtual call reaches this class's own OnWorldUnbind, not an override in
    // a derived class. With no world bound the call returns at once.
    BindWorld(nullptr);
    CloseMenu();
    m_labels.Clear();
    // The children are ours: the window system only draws them.
    while (IElement* c = FirstChild()) {
        // Detaching first moves FirstChild on to the next child, which is what ends the loop.
        c->DetachFromParent();
        delete c;
    }
}

// Rebinding the same world does nothing unless its route spec has changed; in that case the whole
// sequence runs again, OnWorldUnbind included.
void IMiniMap::BindWorld(MiniMapWorld* world)
{
    if (world == m_world && (!world || world->GetRouteSpec() == m_routeSpec))
        return;
    m_initialViewPending = true;
    // The hook runs while m_world still points at the old world, so an override can still reach it
    // through GetWorld.
    if (m_world)
        OnWorldUnbind();
    m_world = world;
    if (world) {
        m_routeSpec = world->GetRouteSpec();
        m_lastClock = world->GetClock();
        // The controls' texts in the world's interface language.
        static const char* const kScrollTips[4] = {"$mmap_scroll_left_tt", "$mmap_scroll_right_tt",
                                                   "$mmap_scroll_up_tt", "$mmap_scroll_down_tt"};
        for (int i = 0; i < 4; ++i)
            m_scrollButtons[i]->SetToolTip(Zel::PString(world->GetText(kScrollTips[i]).c_str()));
        m_zoomIn->SetToolTip(Zel::PString(world->GetText("$mmap_zoom_in_tt").c_str()));
        m_zoomOut->SetToolTip(Zel::PString(world->GetText("$mmap_zoom_out_tt").c_str()));
        m_optionsButton->SetText(Zel::PString(world->GetText("$mmap_option_menu_tt").c_str()));
        // The layer keys: the control set's bindings, loaded once.
        if (m_keyMap.GetCount() == 0) {
            // If the control set is unassigned the table stays empty, and the next bind tries
            // again. The callback captures this, which holds because the key map is a member of
            // the same object.
            const TagContainer controls = world->GetControlSet();
            if (controls.IsAssigned())
                m_keyMap.LoadBinding(
                    0x1FFE, controls, [this](const Zel::PString& event, uint64_t) { OnKeyEvent(event.TextOrEmpty()); },
                    0);
        }
    } else {
        m_routeSpec = nullptr;
    }
}

// Without snap only the target moves and Update glides there. The first call after a bind jumps
// regardless, and it clears the pending flag so that a later ResetToWorld keeps this view.
void IMiniMap::SetViewCentre(const MiniMapPoint& centre, bool snap)
{
    m_target = centre;
    if (snap || m_initialViewPending)
        m_centre = centre;
    m_initialViewPending = false;
}

// Acts only when the vehicle differs from the last one given. Scroll clears m_followedVehicle but
// leaves m_driverVehicle, so repeating the same vehicle does not pull the view back after the user
// has moved away.
void IMiniMap::SetFollowedVehicle(MiniMapVehicle* vehicle)
{
    if (vehicle && vehicle != m_driverVehicle) {
        m_driverVehicle = vehicle;
        m_followedVehicle = vehicle;
    }
}

float IMiniMap::ScaleForDistance(float distance) const
{
    // A camera at the ground or behind it: the closest zoom.
    if (!(distance > 0.0f))
        return 10.0f;
    const UIWindowSystem* system = GetWindowSystem();
    const float height = system ? float(int32_t(system->IElement::Height())) : 0.0f;
    return height * 4.8694687f / distance;
}

void IMiniMap::RefreshBounds()
{
    if (m_world)
        m_worldBounds = m_world->GetGroundBounds();
}

// Goes to the start position only if no view has been set since the bind; otherwise it just
// refreshes the bounds.
void IMiniMap::ResetToWorld()
{
    if (!m_world)
        return;
    m_worldBounds = m_world->GetGroundBounds();
    if (m_initialViewPending) {
        m_target = m_centre = m_world->GetStartPosition();
        m_initialViewPending = false;
    }
}

// Each entry holds a raw pointer into this object, so the list must not outlive the map. The type
// must match the field's real type, because SetProperty casts the pointer by it and would
// otherwise write through the wrong type.
std::vector<MiniMapProperty> IMiniMap::ListProperties()
{
    using T = MiniMapProperty::Type;
    return {
        {"display-scroll-buttons", T::Bool, &m_displayScrollButtons},
        {"display-zoom-buttons", T::Int, &m_displayZoomButtons},
        {"view-follows-camera", T::Bool, &m_viewFollowsCamera},
        {"view-follows-camera-roll", T::Bool, &m_viewFollowsCameraRoll},
        {"minimap-scale", T::Float, &m_scale},
        {"minimap-view-scale", T::Float, &m_viewScale},
        {"minimap-target", T::Text, &m_minimapTarget},
        {"view-target", T::Text, &m_viewTarget},
        {"display-compass", T::Bool, &m_displayCompass},
        {"display-options-menu", T::Bool, &m_displayOptionsMenu},
        {"display-trackmarks", T::Bool, &m_displayTrackmarks},
        {"display-signals", T::Bool, &m_displaySignals},
        {"display-junctions", T::Bool, &m_displayJunctions},
        {"display-triggers", T::Bool, &m_displayTriggers},
        {"display-gradients", T::Bool, &m_displayGradients},
        {"display-industry-names", T::Bool, &m_displayIndustryNames},
        {"display-object-labels", T::Bool, &m_displayObjectLabels},
        {"display-named-objects", T::Bool, &m_displayNamedObjects},
        {"display-terrain-objects", T::Bool, &m_displayTerrainObjects},
        {"display-map-background", T::Bool, &m_displayMapBackground},
        {"display-consist", T::Bool, &m_displayConsist},
        {"display-trackside-labels", T::Bool, &m_displayTracksideLabels},
    };
}

bool IMiniMap::SetProperty(const std::string& name, const std::string& value)
{
    for (const MiniMapProperty& p : ListProperties()) {
        if (name != p.name)
            continue;
        switch (p.type) {
        // Text other than "true" or "1" means false, and the comparison is case-sensitive: "TRUE"
        // switches the setting off.
        case MiniMapProperty::Type::Bool:
            *static_cast<bool*>(p.field) = value == "true" || value == "1";
            break;
        // Parsing stops at the first character that is not part of a number: "2px" gives 2, and
        // "abc" gives 0.
        case MiniMapProperty::Type::Int:
            *static_cast<int32_t*>(p.field) = int32_t(std::strtol(value.c_str(), nullptr, 10));
            break;
        case MiniMapProperty::Type::Float: {
            const float f = std::strtof(value.c_str(), nullptr);
            // strtof accepts "nan" and "inf". A NaN would also pass through std::clamp unchanged,
            // so such input leaves the old value in place.
            if (std::isfinite(f))
                *static_cast<float*>(p.field) = f;
            break;
        }
        case MiniMapProperty::Type::Text:
            *static_cast<std::string*>(p.field) = value;
            break;
        }
        // Runs after a change to any property, though it matters for "minimap-scale": "50" ends as
        // 10 and "0" as 0.01. Scroll divides by the scale, so it must stay above zero.
        m_scale = std::clamp(m_scale, 0.01f, 10.0f);
        return true;
    }
    return false;
}

void IMiniMap::Update()
{
    if (m_world) {
        m_worldBounds = m_world->GetGroundBounds();
        // Scrolling and clicks may put the target outside the world; it is brought back here
        // before the centre moves toward it.
        m_target = m_worldBounds.Clamp(m_target);
    }
    if (m_snapCount > 0) {
        --m_snapCount;
        m_centre = m_target;
    }
    // Each update covers a fifth of the remaining distance: a gap of 100 shrinks to 80, 64, then
    // 51.2. The rate depends on the number of updates, not on m_frameTime.
    m_centre.x += (m_target.x - m_centre.x) * 0.2;
    m_centre.y += (m_target.y - m_centre.y) * 0.2;
    m_centre.z += (m_target.z - m_centre.z) * 0.2;
    if (m_hoverTesting) {
        // The candidate gathered since the last update becomes the hovered object, then is cleared
        // so that an object no longer under the pointer drops out one update later. Mouse handlers
        // thus read a settled result.
        m_hovered = m_hoverCandidate;
        m_hoverCandidate = nullptr;
    }
    m_keyMap.Poll();
    const bool ctrl = m_keys[kKeyControl];
    // With rotation allowed, left and right turn the map and up and down do nothing unless control
    // is held. With rotation off, all four scroll.
    const bool scrollKeys = ctrl || !m_allowRotation;
    // Opposite keys held together cancel out.
    if (m_keys[kKeyLeft] != m_keys[kKeyRight]) {
        const bool left = m_keys[kKeyLeft];
        if (scrollKeys)
            OnChildEvent(m_scrollButtons[left ? 0 : 1], 1);
        else
            m_heading += left ? -m_frameTime : m_frameTime;
    }
    if (m_keys[kKeyUp] != m_keys[kKeyDown] && scrollKeys)
        OnChildEvent(m_scrollButtons[m_keys[kKeyUp] ? 2 : 3], 1);
    if (m_keys[kKeyPageUp] != m_keys[kKeyPageDown])
        OnChildEvent(m_keys[kKeyPageUp] ? static_cast<IElement*>(m_zoomIn) : m_zoomOut, 1);
    Layout();
}

// With the default unit of 12 the arrows are 24 wide and the options button is 12 wide, 6 in from
// the corner. Positions derive from the current rectangle and offsets, so the controls follow a
// resize on the next update.
void IMiniMap::Layout()
{
    const float u = m_buttonUnit;
    const float my = (top + bottom) / 2.0f, mx = (left + right) / 2.0f;
    Place(m_scrollButtons[0], left + 2.0f * u, my, u);
    Place(m_scrollButtons[1], right - 2.0f * u, my, u);
    Place(m_scrollButtons[2], mx, top + 2.0f * u + float(m_upButtonOffset), u);
    Place(m_scrollButtons[3], mx, bottom - 2.0f * u + float(m_lowerButtonOffset), u);
    // Centres 3 units apart with a half size of 1.5 make the two buttons touch: at unit 12 they
    // span 78 to 42 and 42 to 6 from the right edge.
    Place(m_zoomIn, right - 5.0f * u, bottom - 2.0f * u + float(m_lowerButtonOffset), 1.5f * u);
    Place(m_zoomOut, right - 2.0f * u, bottom - 2.0f * u + float(m_lowerButtonOffset), 1.5f * u);
    const float h = float(m_optionsButtonOffset);
    m_optionsButton->left = left + 0.5f * u;
    m_optionsButton->top = top + 0.5f * u + h;
    m_optionsButton->right = left + 1.5f * u;
    m_optionsButton->bottom = top + 1.5f * u + h;
}

// Takes screen directions, with right and down positive, and moves the target; Update clamps it
// later.
void IMiniMap::Scroll(float dx, float dy, float dt)
{
    // The second factor keeps the on-screen speed even across zooms, and the first raises it from
    // 1 to 4 times as the scale goes from 0.01 to 10. For dt 1, scale 1 moves about 1297 world
    // units and scale 10 moves 400.
    const double speed = (1.0 + 3.0 * (m_scale - 0.01) / 9.99) * (10.0 / m_scale * 100.0 * dt);
    // Screen axes are swapped into the map's frame, then turned by the heading. At a heading of
    // pi, right adds to y and up subtracts from x, which agrees with PointerToWorld.
    const double vx = -dy * speed, vy = -dx * speed;
    const double c = std::cos(m_heading), s = std::sin(m_heading);
    m_target.x += vx * c - vy * s;
    m_target.y += vx * s + vy * c;
    // Moving by hand ends following, so the followed train no longer drives the view.
    m_followedVehicle = nullptr;
    if (m_moveEditorCamera && m_world) {
        m_world->EditorLookAt(m_target);
        m_target.z = m_world->GetGroundHeight(m_target.x, m_target.y);
    }
}

// Code 1 comes from a control, or from Update standing in for one when a key is held. Code 2 with
// the map itself as source is sent by OnPointerUp to recentre on the pointer.
void IMiniMap::OnChildEvent(IElement* source, int32_t code)
{
    if (code == 1) {
        // The step is a share of the current scale, so zooming feels equally fast at each level:
        // at a frame time of 0.02 it is about 4 percent, 1 to 1.04 or 5 to 5.2.
        const float step = m_scale / 9.99f * m_frameTime * 20.0f;
        if (source == m_zoomIn)
            m_scale += step;
        else if (source == m_zoomOut)
            m_scale -= step;
        else if (source == m_scrollButtons[0])
            Scroll(-1.0f, 0.0f, m_frameTime);
        else if (source == m_scrollButtons[1])
            Scroll(1.0f, 0.0f, m_frameTime);
        else if (source == m_scrollButtons[2])
            Scroll(0.0f, -1.0f, m_frameTime);
        else if (source == m_scrollButtons[3])
            Scroll(0.0f, 1.0f, m_frameTime);
        else if (source == m_optionsButton)
            ToggleOptionsMenu();
        m_scale = std::clamp(m_scale, 0.01f, 10.0f);
    } else if (code == 2 && source == this) {
        m_followedVehicle = nullptr;
        // Uses the point stored by the last OnMouseButton, so that handler must have run first.
        m_target = m_pointerWorld;
        if (m_moveEditorCamera && m_world) {
            // The height is set before the camera call so that EditorLookAt receives the ground
            // point.
            m_target.z = m_world->GetGroundHeight(m_target.x, m_target.y);
            m_world->EditorLookAt(m_target);
        }
    }
    IElement::OnChildEvent(source, code);
}

// One unit of delta changes the scale by about a tenth of itself, 1 to 1.1. A non-finite delta is
// dropped because it could leave the scale NaN, yet the event still counts as handled.
bool IMiniMap::OnMouseWheel(float delta)
{
    if (std::isfinite(delta))
        m_scale = std::clamp(m_scale + m_scale / 9.99f * delta, 0.01f, 10.0f);
    return true;
}

MiniMapPoint IMiniMap::PointerToWorld(UIPoint point) const
{
    // Pixels per world unit. At scale 1 and view scale 0.25, a pointer 100 pixels right of the
    // middle lies 400 units from the target, toward greater y when the heading is pi.
    const double o = double(m_scale) * m_viewScale;
    const double h = m_heading;
    const double sx = point.x - (left + right) / 2.0, sy = point.y - (top + bottom) / 2.0;
    const double dx = (sx * std::sin(h) - sy * std::cos(h)) / o;
    const double dy = (-sx * std::cos(h) - sy * std::sin(h)) / o;
    return m_worldBounds.Clamp(MiniMapPoint{m_target.x + dx, m_target.y + dy, m_target.z});
}

// Stores position, world point and flags for OnPointerUp, then keeps m_entered as the industry or
// vehicle last entered. Moving from one such object to another posts a leave to the first before
// the enter to the second.
bool IMiniMap::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    m_pointerPos = point;
    m_pointerWorld = PointerToWorld(point);
    m_mouseFlags = flags;
    const auto tells = [](const MiniMapObject* o) {
        return o && (o->GetKind() == MiniMapObject::Kind::Industry || o->GetKind() == MiniMapObject::Kind::Vehicle);
    };
    if (tells(m_entered) && m_entered != m_hovered) {
        m_entered->PostMessage("Interface-Event", "MiniMap-Mouse-Leave");
        m_entered = nullptr;
    }
    if (tells(m_hovered) && m_hovered != m_entered) {
        m_entered = m_hovered;
        // With any of these flag bits set the enter message is skipped, but the object is still
        // recorded as entered, so no late enter follows and a leave is still posted.
        if (!(flags & 0xF))
            m_hovered->PostMessage("Interface-Event", "MiniMap-Mouse-Enter");
    }
    if (m_hovered != m_entered)
        m_entered = nullptr;
    // Right-button input stops here and does not reach the base class; OnPointerUp acts on it
    // through the stored flags.
    if (flags & (UIMouse::kRightDown | UIMouse::kRightWasDown))
        return true;
    return IElement::OnMouseButton(pointer, point, flags);
}

void IMiniMap::OnPointerUp(uint64_t pointer)
{
    // Clicking the train already followed stops following it. Another train is followed and made
    // active if it is shown in the consist menu.
    if (MiniMapVehicle* nearest = m_nearestVehicle) {
        if (m_followedVehicle && m_followedVehicle->GetTrain() == nearest->GetTrain()) {
            m_followedVehicle = nullptr;
        } else if (nearest->IsTrainShownInConsistMenu()) {
            m_followedVehicle = nearest;
            nearest->MakeActiveVehicle();
            if (m_world && m_world->HasDriverInterface())
                m_world->SelectTrainOf(*nearest);
        }
    }
    const bool right = m_mouseFlags & (UIMouse::kRightDown | UIMouse::kRightWasDown);
    if (m_hovered && m_hovered->GetKind() == MiniMapObject::Kind::Junction)
        m_hovered->RequestUserToggle();
    if (m_hovered && (m_hovered->GetKind() == MiniMapObject::Kind::Industry ||
                      m_hovered->GetKind() == MiniMapObject::Kind::Vehicle)) {
        // A release without the right button on an industry or vehicle ends here, after the base
        // class has seen it.
        if (!right) {
            IElement::OnPointerUp(pointer);
            return;
        }
        if ((m_hovered->GetFlags() & 0x800) && m_world && m_world->HasDriverInterface()) {
            float x0, y0, x1, y1;
            m_world->GetDriverViewRect(x0, y0, x1, y1);
            // The menu position is passed as a fraction of the driver view: with x0 0 and x1 1000,
            // a pointer at 250 gives 0.25. The size test prevents a division by zero.
            const float w = x1 - x0, h = y1 - y0;
            if (w != 0.0f && h != 0.0f)
                m_hovered->OpenContextMenu((m_pointerPos.x - x0) / w, (m_pointerPos.y - y0) / h);
        }
    }
    // Asked after the context menu may have opened, so a click the world reports as consumed does
    // not also recentre the map. With no world a right click still recentres.
    if (right && !(m_world && m_world->WasClickConsumed()))
        OnChildEvent(this, 2);
    IElement::OnPointerUp(pointer);
}

// Records whether a key is down and leaves the movement to Update, so speed does not depend on how
// often key events repeat. Unlisted keys return false.
bool IMiniMap::OnKey(const UIKeyEvent& key)
{
    int32_t k = -1;
    switch (key.keyCode) {
    case 37:
        k = kKeyLeft;
        break;
    case 39:
        k = kKeyRight;
        break;
    case 38:
        k = kKeyUp;
        break;
    case 40:
        k = kKeyDown;
        break;
    case 33:
        k = kKeyPageUp;
        break;
    case 34:
        k = kKeyPageDown;
        break;
    case 17:
    case 163:
        k = kKeyControl;
        break;
    default:
        return false;
    }
    m_keys[k] = key.down;
    return true;
}

// Feeds the binding table and returns false even when a binding matches. Without a world it uses
// the same context value the bindings were loaded with.
bool IMiniMap::OnShortcut(const UIKeyEvent& key)
{
    KeyEventRecord record;
    record.key = key.keyCode;
    record.down = key.down;
    record.held = key.repeat;
    record.ctrl = key.ctrl;
    record.alt = key.alt;
    record.shift = key.shift;
    m_keyMap.HandleKey(m_world ? m_world->GetInputContext() : 0x1FFE, record);
    return false;
}

void IMiniMap::CloseMenu()
{
    if (!m_menuPipe.GetTarget())
        return;
    NuMessageRecipient* menu = m_menuPipe.GetTarget();
    // Disconnected before closing, so a Close message from the menu has no pipe back to
    // HandleMessage and does not start the half-second pause in ToggleOptionsMenu. The target is
    // read first because the pipe gives it up.
    m_menuPipe.Disconnect();
    if (auto* contextual = dynamic_cast<ContextualMenu*>(menu))
        contextual->Close();
    m_optionsMenu = nullptr;
}

// Hiding while the menu is open closes the menu and leaves the map visible; a second call hides
// the map.
void IMiniMap::SetVisible(bool visible)
{
    if (!visible && m_menuPipe.GetTarget()) {
        CloseMenu();
        return;
    }
    IElement::SetVisible(visible);
}

void IMiniMap::OnKeyEvent(const std::string& event)
{
    for (const KeyToggle& t : kKeyToggles)
        if (event == t.event)
            this->*t.field = !(this->*t.field);
    // A reopened menu shows the new state.
    CloseMenu();
}

TagContainer IMiniMap::BuildOptionsSoup()
{
    TagContainer soup = TagContainer::MakeNew();
    // With no world the full list is offered, and the names are the raw text keys.
    const bool objects = !m_world || m_world->HasObjects();
    for (size_t i = 0; i < sizeof kOptions / sizeof kOptions[0]; ++i) {
        const MenuOption& o = kOptions[i];
        if (i == 0 && !m_offerMapBackgroundItem)
            continue;
        if (i >= 2 && !objects)
            continue;
        TagContainer item = MenuSoup::AddItem(soup);
        std::string name = m_world ? m_world->GetText(o.key) : std::string(o.key);
        const std::string keys = m_keyMap.GetBindingText(Zel::PString(o.binding));
        // The bound keys follow the name after a space: "Signals" with "Ctrl+S" reads "Signals
        // Ctrl+S". An unbound layer shows its name alone.
        if (!keys.empty())
            name += " " + keys;
        MenuSoup::SetName(item, name.c_str());
        MenuSoup::SetID(item, o.id);
        MenuSoup::SetIcon(item, this->*o.field ? "tick" : "cross");
    }
    return soup;
}

void IMiniMap::ToggleOptionsMenu()
{
    const double now = AppClock::Get();
    // Keeps a press that has just made the menu close from opening it again: closed at 10.0, a
    // press at 10.3 is ignored and one at 10.5 opens it. The initial time of -1 lets a press at
    // time 0 through.
    if (m_menuClosedTime + 0.5 > now)
        return;
    if (m_menuPipe.GetTarget()) {
        CloseMenu();
        return;
    }
    TagContainer soup = BuildOptionsSoup();
    UIWindowSystem* system = GetWindowSystem();
    const UIPoint at = ToScreen(UIPoint{left, m_optionsButton->bottom});
    ContextualMenu* menu = ContextualMenu::Create(system, at.x, at.y, soup, nullptr, false, false);
    menu->SetToggleMode(true);
    m_optionsMenu = menu;
    m_menuPipe.ConnectTo(menu);
}

int IMiniMap::HandleMessage(NuMessageData& message)
{
    if (message.name == NuMessageNames::MenuItemToggled()) {
        if (auto* toggled = dynamic_cast<MenuSelectMessageData*>(&message)) {
            const std::string id = MenuSoup::GetID(toggled->item);
            // An id that matches no row changes nothing.
            for (const MenuOption& o : kOptions)
                if (id == o.id)
                    this->*o.field = !(this->*o.field);
        }
        return 0;
    }
    // Here the menu is already closing, so the map just drops its pointers without calling Close,
    // and notes the time for the pause in ToggleOptionsMenu.
    if (message.name == NuMessageNames::Close()) {
        if (CanTakeFocus())
            TakeFocus();
        m_menuClosedTime = AppClock::Get();
        m_menuPipe.Disconnect();
        m_optionsMenu = nullptr;
        return 0;
    }
    return NuMessageRecipient::HandleMessage(message);
}
