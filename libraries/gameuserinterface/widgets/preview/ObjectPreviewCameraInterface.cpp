/*
 * Keeps a camera in orbit around a target point, described by yaw, pitch and distance, and shows
 * previewed assets with it. Mouse and key handlers merely change that state or a mask of held
 * keys; Update applies the held keys and the automatic turn, limits the result, and passes the
 * computed pose to ApplyCamera. The base class hands the pose to its host, while IView3D hands it
 * to a preview world of its own. IView3D creates that world once it has a size, loads the chosen
 * asset into it and draws its picture. Framing waits for the asset's spec, which Update asks for
 * again while it is pending.
 */
#include "preview/ObjectPreviewCameraInterface.h"

#include "clock/AppClock.h"
#include "dialog/LayoutElements.h"
#include "draw/DrawTarget2D.h"
#include "ui/TextureGroup.h"

#include <algorithm>
#include <cmath>

namespace {

// These are Windows virtual-key codes, in which letter keys equal their upper-case character;
// KeyBit can therefore test 'W' directly.
constexpr int32_t kVkShift = 0x10, kVkRightShift = 0xA1, kVkControl = 0x11, kVkRightControl = 0xA3;
constexpr int32_t kVkPageUp = 0x21, kVkPageDown = 0x22, kVkPlus = 0xBB, kVkMinus = 0xBD;
constexpr int32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;

// Maps a key to its bit in the held-key mask. Zero means the camera has no use for the key, and
// OnKey then passes it to the base class.
uint32_t KeyBit(int32_t code)
{
    using C = ObjectPreviewCameraInterface;
    switch (code) {
    case kVkShift:
    case kVkRightShift:
        return C::kKeySlow;
    case kVkControl:
    case kVkRightControl:
        return C::kKeyFast;
    case kVkPageUp:
    case kVkPlus:
        return C::kKeyZoomIn;
    case kVkPageDown:
    case kVkMinus:
        return C::kKeyZoomOut;
    case kVkLeft:
        return C::kKeyLeft;
    case kVkRight:
        return C::kKeyRight;
    case kVkUp:
        return C::kKeyUp;
    case kVkDown:
        return C::kKeyDown;
    case 'W':
        return C::kKeyForward;
    case 'S':
        return C::kKeyBack;
    case 'A':
        return C::kKeyStrafeLeft;
    case 'D':
        return C::kKeyStrafeRight;
    case 'Q':
        return C::kKeyLower;
    case 'E':
        return C::kKeyRaise;
    default:
        return 0;
    }
}

// Brings an angle into one turn starting at 0, so -0.5 becomes about 5.78. A value that is not
// finite becomes 0.
float Wrap(float angle)
{
    constexpr float kTwoPi = ObjectPreviewCameraInterface::kTwoPi;
    if (!std::isfinite(angle))
        return 0.0f;
    // Far out of range in one step: reduce at once rather than loop.
    if (std::fabs(angle) > 1000.0f * kTwoPi)
        angle = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of its argument, so a reduced angle can still be negative and need the
    // second loop.
    while (angle >= kTwoPi)
        angle -= kTwoPi;
    while (angle < 0.0f)
        angle += kTwoPi;
    return angle;
}

// Rotation by pitch about x, then yaw about z: (x, y, z, w).
void EulerToQuaternion(float pitch, float yaw, float q[4])
{
    // Half angles, as unit quaternions need; the four products are the yaw rotation multiplied by
    // the pitch rotation.
    const float cp = std::cos(pitch * 0.5f), sp = std::sin(pitch * 0.5f);
    const float cy = std::cos(yaw * 0.5f), sy = std::sin(yaw * 0.5f);
    q[0] = cy * sp;
    q[1] = sy * sp;
    q[2] = sy * cp;
    q[3] = cy * cp;
}

// Rotates v by q without building a matrix. The formula holds for a quaternion of unit length,
// which EulerToQuaternion gives.
void Rotate(const float q[4], const float v[3], float out[3])
{
    // v + 2 w (u x v) + 2 u x (u x v)
    const float u[3] = {q[0], q[1], q[2]};
    const float w = q[3];
    const float t[3] = {2.0f * (u[1] * v[2] - u[2] * v[1]), 2.0f * (u[2] * v[0] - u[0] * v[2]),
                        2.0f * (u[0] * v[1] - u[1] * v[0])};
    out[0] = v[0] + w * t[0] + (u[1] * t[2] - u[2] * t[1]);
    out[1] = v[1] + w * t[1] + (u[2] * t[0] - u[0] * t[2]);
    out[2] = v[2] + w * t[2] + (u[0] * t[1] - u[1] * t[0]);
}

} // namespace

ObjectPreviewCameraInterface::ObjectPreviewCameraInterface(PreviewCameraHost* host) : m_host(host) {}

// Resets the view to its defaults, 35 degrees of yaw and 75 of pitch at distance 20, then adapts
// it to the kind of spec. A null spec, or one of no handled kind, keeps the defaults. Ends any
// pending reframe.
void ObjectPreviewCameraInterface::FrameSpec(const PreviewSpecFacts* spec)
{
    target = Target{};
    yaw = 0.6108653f;
    pitch = 1.308997f;
    distance = 20.0f;
    freePitch = true;
    if (spec && spec->mesh) {
        const float e = spec->meshScale;
        float centre[3];
        for (int i = 0; i < 3; ++i)
            centre[i] = (spec->boxMin[i] + spec->boxMax[i]) * 0.5f;
        // Added before scaling, so the trackside distance is multiplied by the mesh scale along
        // with the box centre.
        if (spec->trackside)
            centre[0] += spec->tracksideDistance;
        target.x += centre[0] * e;
        target.y += centre[1] * e;
        target.z += centre[2] * e;
        const float sx = (spec->boxMax[0] - spec->boxMin[0]) * e;
        const float sy = (spec->boxMax[1] - spec->boxMin[1]) * e;
        const float sz = (spec->boxMax[2] - spec->boxMin[2]) * e;
        // Height counts half. A box of 4 by 10 by 6 at scale 1 gives max(10, 4, 3) + 1 = 11.
        const float d = std::max({sy, sx, sz / 2.0f}) + 1.0f;
        // The finite test is needed because std::clamp lets a NaN through.
        distance = std::isfinite(d) ? std::clamp(d, 1.0f, 1000.0f) : 20.0f;
    } else if (spec && spec->spline) {
        if (spec->bridge)
            target.z = spec->bridgeHeight;
        yaw = 2.617994f;
        distance = spec->bridge ? 100.0f : 10.0f;
        // Without free pitch, Update stops the pitch at its limits instead of letting it go round.
        freePitch = false;
    } else if (spec && spec->groundTexture) {
        pitch = 1.0471976f;
        freePitch = false;
    }
    // New framing starts the turn again unless StopAutoRotate has locked it.
    autoRotate = !autoRotateLocked;
    m_reframePending = false;
}

void ObjectPreviewCameraInterface::SetPreviewAsset(const KUID& asset)
{
    m_asset = asset;
    // Set before the lookup: FrameSpec clears it, so it stays set only when the spec is pending,
    // and the old framing holds until then.
    m_reframePending = true;
    if (asset.IsNull()) {
        FrameSpec(nullptr);
        return;
    }
    PreviewSpecFacts facts;
    switch (PreviewServices::Get().GetSpecFacts(asset, facts)) {
    case PreviewServices::Lookup::Ready:
        FrameSpec(&facts);
        break;
    case PreviewServices::Lookup::None:
        FrameSpec(nullptr);
        break;
    case PreviewServices::Lookup::Pending:
        break; // Update frames it once the spec is in
    }
}

void ObjectPreviewCameraInterface::Reframe()
{
    if (!m_asset.IsNull())
        SetPreviewAsset(m_asset);
}

void ObjectPreviewCameraInterface::StopAutoRotate()
{
    autoRotate = false;
    // The lock also keeps FrameSpec, a click and the R key from starting the turn again.
    autoRotateLocked = true;
}

void ObjectPreviewCameraInterface::FrameVehicleSide()
{
    target = Target{};
    target.z = 0.5f;
    // Yaw 270 and pitch 90 degrees put the camera 14 units from the target towards negative x, at
    // the target's height.
    yaw = 4.712389f;
    pitch = 1.5707964f;
    distance = 14.0f;
    autoRotate = false;
    PreviewSpecFacts facts;
    // The shift along y needs facts that are ready now; otherwise the target stays at y 0.
    if (!m_asset.IsNull() && PreviewServices::Get().GetSpecFacts(m_asset, facts) == PreviewServices::Lookup::Ready &&
        facts.vehicle)
        target.y += facts.frontLimit - facts.backLimit;
}

// Turns the orbit into a pose. The offset starts straight up, so pitch 0 looks down from above and
// pitch 90 degrees looks level. The camera faces along its own negative z, where the target lies.
void ObjectPreviewCameraInterface::ComputeCamera(double position[3], float orientation[4]) const
{
    EulerToQuaternion(pitch, yaw, orientation);
    const float up[3] = {0.0f, 0.0f, distance};
    float offset[3];
    Rotate(orientation, up, offset);
    // The tile part is added in double, so a distant tile does not cost the small offset its
    // precision.
    position[0] = double(target.x + offset[0]) + double(target.tileX) * kTileSize;
    position[1] = double(target.y + offset[1]) + double(target.tileY) * kTileSize;
    position[2] = double(target.z + offset[2]);
}

void ObjectPreviewCameraInterface::ApplyCamera(const double position[3], const float orientation[4])
{
    if (m_host)
        m_host->SetCameraTransform(position, orientation);
}

void ObjectPreviewCameraInterface::Update(float dt)
{
    // Asks again on each update until the spec is there or known not to exist; a pending answer
    // leaves the flag set.
    if (m_reframePending && !m_asset.IsNull()) {
        PreviewSpecFacts facts;
        const PreviewServices::Lookup found = PreviewServices::Get().GetSpecFacts(m_asset, facts);
        if (found == PreviewServices::Lookup::Ready)
            FrameSpec(&facts);
        else if (found == PreviewServices::Lookup::None)
            FrameSpec(nullptr);
    }
    // A start with negative x means no press is being timed.
    if (m_clickStart.x >= 0.0f)
        m_clickTime += dt;
    float step = dt;
    // Slow wins when both modifiers are held.
    if (m_keys & kKeySlow)
        step = dt * 0.1f;
    else if (m_keys & kKeyFast)
        step = dt * 10.0f;
    // Kept for OnMouseWheel and OnDrag, so their effect follows the frame time and the modifiers
    // as well.
    m_frameStep = step;

    // Moves the target in the ground plane relative to the view: at yaw 0 forward is +y, at yaw 90
    // degrees it is -x. Height is untouched.
    auto move = [this](float dx, float dy) {
        const float c = std::cos(yaw), s = std::sin(yaw);
        target.x += dx * c - dy * s;
        target.y += dx * s + dy * c;
    };
    if (m_keys & kKeyForward)
        move(0.0f, 20.0f * step);
    if (m_keys & kKeyBack)
        move(0.0f, -20.0f * step);
    if (m_keys & kKeyStrafeLeft)
        move(-20.0f * step, 0.0f);
    if (m_keys & kKeyStrafeRight)
        move(20.0f * step, 0.0f);
    if (m_keys & kKeyLower)
        target.z -= 5.0f * step;
    if (m_keys & kKeyRaise)
        target.z += 5.0f * step;

    if (m_keys & kKeyLeft)
        yaw -= 2.0f * step;
    if (m_keys & kKeyRight)
        yaw += 2.0f * step;
    if (m_keys & kKeyUp)
        pitch -= 2.0f * step;
    if (m_keys & kKeyDown)
        pitch += 2.0f * step;
    // Zoom speed grows with distance: at 20 units a step of 0.1 changes it by 2. The lower bound
    // of 5 keeps the zoom moving when the camera is almost at the target.
    const float zoom = std::clamp(std::fabs(distance), 5.0f, 2500.0f) * step;
    if (m_keys & kKeyZoomIn)
        distance -= zoom;
    if (m_keys & kKeyZoomOut)
        distance += zoom;

    m_keysLastUpdate = m_keys;
    if (m_keys & (kKeyForward | kKeyStrafeLeft | kKeyBack | kKeyStrafeRight | kKeyLeft))
        autoRotate = false;
    if (autoRotate)
        yaw += autoRotateSpeed * step;

    // The limits come after all changes, because the wheel and drag handlers alter these values
    // without limiting them.
    yaw = Wrap(yaw);
    pitch = freePitch ? Wrap(pitch) : std::clamp(std::isfinite(pitch) ? pitch : 0.0f, 0.0f, kMaxFixedPitch);
    distance = std::clamp(std::isfinite(distance) ? distance : 10.0f, 0.0f, 5000.0f);
    if (target.z < 0.0f)
        target.z = 0.0f;

    double position[3];
    float orientation[4];
    // The pose is computed from the limited values, so nothing out of range reaches ApplyCamera.
    ComputeCamera(position, orientation);
    ApplyCamera(position, orientation);
}

bool ObjectPreviewCameraInterface::OnMouseWheel(float amount)
{
    if (IElement::OnMouseWheel(amount))
        return true;
    // The size ignores direction, which comes from amount below. At distance 20 and amount 1 it is
    // 40, so a frame step of 0.016 moves the camera by 0.64.
    const float s = std::clamp(std::fabs(distance * amount * 2.0f), 5.0f, 2500.0f);
    distance -= amount * m_frameStep * s;
    return true;
}

void ObjectPreviewCameraInterface::OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags)
{
    // With a host, dragging turns the camera only while the host reports the pointer down; without
    // one, any drag does.
    if (!m_host || m_host->IsPointerDown()) {
        // With a frame step of 0.016 and a drag factor of 3, ten pixels turn the view by 0.096
        // radians.
        const float k = m_frameStep * 0.2f * dragFactor;
        yaw -= delta.x * k;
        pitch -= delta.y * k;
        autoRotate = false;
    }
    IElement::OnDrag(pointer, delta, flags);
}

bool ObjectPreviewCameraInterface::OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags)
{
    const bool buttonDown = (flags & (UIMouse::kLeftDown | UIMouse::kRightDown)) != 0;
    // While the host already holds the pointer, further events with a button down are consumed
    // without restarting the click.
    if (m_host && m_host->IsPointerDown() && buttonDown)
        return true;
    SetClickThrough(true);
    const bool handled = IElement::OnMouseButton(pointer, point, flags);
    SetClickThrough(false);
    // The base result counts only when a child lies at the point; otherwise the event goes on to
    // the camera.
    if (handled && ChildAt(point))
        return true;
    if (buttonDown) {
        // Later events of the same press keep the first point and time, so the click is judged
        // from where it began.
        if (m_clickStart.x < 0.0f) {
            m_clickTime = 0.0;
            m_clickStart = point;
        }
    } else {
        // A short, still press is a click and flips the automatic turn: released after 0.1 seconds
        // and one pixel away it counts, three pixels away it does not. The time advances in
        // Update, so it is as fine as the frames.
        if (m_clickStart.x >= 0.0f && m_clickTime < 0.25 && std::fabs(point.x - m_clickStart.x) < 2.0f &&
            std::fabs(point.y - m_clickStart.y) < 2.0f && !autoRotateLocked)
            autoRotate = !autoRotate;
        m_clickStart = UIPoint{-1.0f, -1.0f};
    }
    if (m_host)
        m_host->SetPointerDown(buttonDown);
    // Focus brings the key events that steer the camera.
    if (buttonDown)
        TakeFocus();
    return true;
}

bool ObjectPreviewCameraInterface::OnKey(const UIKeyEvent& key)
{
    if (key.keyCode == 'R') {
        // A press flips it; the release that follows leaves it.
        if (key.down && !key.repeat && !autoRotateLocked)
            autoRotate = !autoRotate;
        return true;
    }
    const uint32_t bit = KeyBit(key.keyCode);
    if (!bit)
        return IElement::OnKey(key);
    // Keys are kept as held state and acted on in Update, so key repeat does not speed up the
    // movement.
    if (key.down)
        m_keys |= bit;
    else
        m_keys &= ~bit;
    return true;
}

void ObjectPreviewCameraInterface::OnFocusLost()
{
    // A key released after focus has gone may not be reported here, and its bit would keep the
    // camera moving.
    m_keys = 0;
    IElement::OnFocusLost();
}

// ---- IView3D -------------------------------------------------------------------

IView3D::IView3D(PreviewCameraHost* module) : ObjectPreviewCameraInterface(module) { dragFactor = 3.0f; }

// PostLoad gives the world the address of m_pendingLoads, so the world goes first, while the
// counter still exists.
IView3D::~IView3D() { m_world.reset(); }

void IView3D::ApplyCamera(const double position[3], const float orientation[4])
{
    if (m_world)
        m_world->SetCameraTransform(position, orientation);
}

// Creates the world when the view has a size of at least one pixel each way. SetAsset, OnResized
// and Draw all call it, so a failed attempt is repeated later.
void IView3D::CreateWorld()
{
    if (m_world)
        return;
    const int32_t w = int32_t(Width());
    const int32_t h = int32_t(Height());
    if (w <= 0 || h <= 0)
        return;
    m_world = PreviewServices::Get().CreateWorld(w, h);
    if (!m_world)
        return;
    m_world->SetAlternativeTrack(m_alternativeTrack);
    m_world->PostLoadObjectPreview(KUID::Null(), nullptr);
    // Starts the clock here, so the first Update does not receive the world's whole running time
    // as its step.
    m_lastClock = m_world->GetClock();
    // An asset chosen before the world existed is loaded now.
    if (m_loadDeferred) {
        m_loadDeferred = false;
        PostLoad();
    }
}

void IView3D::PostLoad()
{
    // Counted before posting, so the count already includes this load when the world receives it.
    // Draw shows the spinner while it is above zero. The caller must have made sure of a world.
    m_pendingLoads.fetch_add(1);
    m_world->PostLoadObjectPreview(m_current, &m_pendingLoads);
}

void IView3D::SetAlternativeTrack(bool on)
{
    // Remembered as well as passed on, because CreateWorld gives it to a world made later.
    m_alternativeTrack = on;
    if (m_world)
        m_world->SetAlternativeTrack(on);
}

void IView3D::SetAsset(const KUID& asset)
{
    if (asset == m_current)
        return;
    // Stored before CreateWorld, which may post a deferred load of the current asset.
    m_current = asset;
    SetPreviewAsset(asset);
    CreateWorld();
    if (m_world)
        PostLoad();
    else
        m_loadDeferred = true; // no world yet: loaded when the view has a size
}

void IView3D::OnResized()
{
    if (!m_world) {
        CreateWorld();
        return;
    }
    const int32_t w = int32_t(Width());
    const int32_t h = int32_t(Height());
    if (w > 0 && h > 0 && w != m_world->GetCaptureWidth())
        m_world->Resize(w, h);
}

void IView3D::Draw(DisplayInterface& display)
{
    // The bound asset is compared on each draw, so a change made by its holder is picked up
    // without a call.
    if (m_bound && *m_bound != m_current)
        SetAsset(*m_bound);
    CreateWorld();
    if (m_world) {
        const double now = m_world->GetClock();
        // The step comes from the world's clock; without a world the camera is not updated.
        Update(float(now - m_lastClock));
        m_lastClock = now;
    }
    TextureGroup& skin = GetSkin();
    DrawTarget2D* target = display.GetTarget();
    if (skin.GetEntryCount() > 0 && skin.IsTextureLoaded(0) && target) {
        // A black ground, then the frame image inset by a pixel, bluish at
        // the top and greenish at the bottom.
        display.SetTextureMode(false);
        display.AddVertex(left, top, 0, 0, 0, 0, 0, 1);
        display.AddVertex(right, top, 1, 0, 0, 0, 0, 1);
        display.AddVertex(right, bottom, 1, 1, 0, 0, 0, 1);
        display.AddVertex(left, bottom, 0, 1, 0, 0, 0, 1);
        display.FlushPolygon(true);
        // Texturing was off for the plain black quad and has to be on for the skin image.
        display.SetTextureMode(true);
        if (target->BindSkin(skin, 0)) {
            display.AddVertex(left + 1, top + 1, 0, 0, 0.7f, 0.7f, 1.0f, 1.0f);
            display.AddVertex(right - 1, top + 1, 1, 0, 0.7f, 0.7f, 1.0f, 1.0f);
            display.AddVertex(right - 1, bottom - 1, 1, 1, 0.4f, 0.9f, 0.4f, 1.0f);
            display.AddVertex(left + 1, bottom - 1, 0, 1, 0.4f, 0.9f, 0.4f, 1.0f);
            display.FlushPolygon(true);
            target->ResetSkin(skin);
        }
    }
    if (m_world) {
        // The picture covers the frame image but leaves the outermost pixel, where the black
        // ground shows as a border.
        const float x[4] = {left + 1, right - 1, right - 1, left + 1};
        const float y[4] = {top + 1, top + 1, bottom - 1, bottom - 1};
        const float u[4] = {0, 1, 1, 0};
        const float v[4] = {1, 1, 0, 0}; // the picture comes upside down
        m_world->DrawCapture(display, x, y, u, v);
    }
    if (m_pendingLoads.load() > 0) {
        display.PushState();
        display.Translate((left + right) * 0.5f, (top + bottom) * 0.5f);
        const double clock = m_world ? m_world->GetClock() : AppClock::Get();
        // One turn per clock unit: at 12.25 the remainder is 250 of 1000, a quarter turn. Reducing
        // in double before the cast keeps the motion smooth at large clock values.
        display.Rotate(float(kTwoPi * std::fmod(clock * 1000.0, 1000.0) / 1000.0));
        PreviewServices::Get().DrawSpinner(display, 24.0f);
        display.PopState();
    }
    // The base drawing comes last, putting it above the picture and the spinner.
    IElement::Draw(display);
}

namespace {

// No host is needed, since IView3D sends the camera to its own world and the mouse handlers accept
// a null host.
IElement* MakeView3D(const LayoutElementRequest&) { return new IView3D(nullptr); }

} // namespace

void RegisterPreviewLayoutElements() { RegisterLayoutElement("obox", MakeView3D); }
