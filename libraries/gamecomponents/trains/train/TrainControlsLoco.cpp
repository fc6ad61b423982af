/*
 * Handles a train's horn, bell, lights and pantographs, and plays the wheel clang near the camera.
 * Text messages come in through OnLocoMessage and mostly end in the setters, which pass a change
 * on to the vehicles. The clang runs as a chain per update: UpdateWheelClang finds the nearest
 * fitting vehicle, PlayWheelClang adds up the distance run and fires single samples, and
 * UpdateClangSlot keeps two speed-bound loops going. The distance, zone and sample index live in
 * the train between updates, so the clang carries on when the nearest vehicle changes.
 */
#include "train/TrainControls.h"

#include <algorithm>
#include <cmath>

#include "train/TrainVehicle.h"

namespace TrainControlsLoco {

// The built-in asset that holds the wheel clang samples.
constexpr KUID kClangAsset{570470, 100003, 0};
constexpr const char* kClangSamples[4] = {"sounds/track/wheel_clang1.wav", "sounds/track/wheel_clang2.wav",
                                          "sounds/track/wheel_clang3.wav", "sounds/track/wheel_clang4.wav"};
// Zone boundaries along the distance run; a cycle of 17.5 m.
constexpr float kClangZones[4] = {5.0f, 7.5f, 15.0f, 17.5f};
// Equal to the last zone boundary, so the wrap in PlayWheelClang falls where the last zone ends;
// change both together.
constexpr float kClangCycle = 17.5f;
constexpr float kClangRange = 160.0f;
constexpr int32_t kFadeMs = 250;

// The order is 0, 1, 3, 2 and back to 0: down, front, both, back, by the names OnLocoMessage uses.
// An unknown state falls to 0.
int32_t NextPantographState(int32_t state)
{
    switch (state) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

} // namespace TrainControlsLoco

void TrainControls::OnLocoMessage(const std::string& major, const std::string& minor)
{
    if (major != "loco")
        return;
    if (minor == "horn") {
        // The max keeps a longer horn running: with 1.0 left it stays 1.0, with 0.1 left it
        // becomes 0.3.
        m_hornSounding = true;
        m_hornTimeLeft = std::max(m_hornTimeLeft, 0.3f);
    } else if (minor == "bell on") {
        SetBellState(true);
    } else if (minor == "bell off") {
        SetBellState(false);
    } else if (minor == "bell") {
        SetBellState(!IsBellRinging());
    } else if (minor == "light") {
        SetHeadlightState(!m_headlight);
    } else if (minor == "light on" || minor == "light off") {
        SetHeadlightState(minor == "light on");
    } else if (minor == "pant") {
        m_pantographState = TrainControlsLoco::NextPantographState(m_pantographState);
    } else if (minor == "pant down") {
        m_pantographState = 0;
    } else if (minor == "pant front") {
        m_pantographState = 1;
    } else if (minor == "pant back") {
        m_pantographState = 2;
    } else if (minor == "pant both") {
        m_pantographState = 3;
    } else if (minor == "ditchlight") {
        SetDitchlightState(!m_ditchlight);
    } else if (minor == "ditchlight on" || minor == "ditchlight off") {
        SetDitchlightState(minor == "ditchlight on");
    } else if (minor == "highbeam") {
        SetHighbeamState(!m_highbeam);
    } else if (minor == "highbeam on" || minor == "highbeam off") {
        SetHighbeamState(minor == "highbeam on");
    }
}

// Switching on rings the first bell vehicle alone, or the whole train if it has none. Switching
// off goes to all vehicles, as either case may be ringing.
void TrainControls::SetBellState(bool on)
{
    if (!on) {
        for (TrainVehicle* v : m_vehicles)
            v->SetBellRinging(false);
        return;
    }
    for (TrainVehicle* v : m_vehicles) {
        if (v->IsBellVehicle()) {
            v->SetBellRinging(true);
            return;
        }
    }
    for (TrainVehicle* v : m_vehicles)
        v->SetBellRinging(true);
}

bool TrainControls::IsBellRinging() const
{
    return std::any_of(m_vehicles.begin(), m_vehicles.end(), [](const TrainVehicle* v) { return v->IsBellRinging(); });
}

void TrainControls::SetHeadlightState(bool on)
{
    if (on == m_headlight)
        return;
    m_headlight = on;
    for (TrainVehicle* v : m_vehicles)
        v->SetHeadlight(on);
}

void TrainControls::SetDitchlightState(bool on)
{
    if (on == m_ditchlight)
        return;
    m_ditchlight = on;
    for (TrainVehicle* v : m_vehicles)
        v->SetDitchlight(on);
}

void TrainControls::SetHighbeamState(bool on)
{
    if (on == m_highbeam)
        return;
    m_highbeam = on;
    for (TrainVehicle* v : m_vehicles)
        v->SetHighbeam(on);
}

void TrainControls::SoundHorn(bool on)
{
    if (m_world.IsMultiplayerConnected() && !m_world.IsLocallyOwned(*this))
        return;
    if (on) {
        if (!m_hornSounding)
            Broadcast("NotifyHorn");
        m_hornSounding = true;
        m_hornTimeLeft = std::max(m_hornTimeLeft, 1.0f);
    } else {
        m_hornTimeLeft = std::min(m_hornTimeLeft, 0.1f);
    }
}

void TrainControls::ToggleBell()
{
    if (m_world.IsMultiplayerConnected() && !m_world.IsLocallyOwned(*this))
        return;
    SetBellState(!IsBellRinging());
    Broadcast("NotifyBell");
}

void TrainControls::CyclePantographs()
{
    m_pantographState = TrainControlsLoco::NextPantographState(m_pantographState);
    Broadcast("NotifyPantographs");
}

void TrainControls::UpdateTailLights()
{
    // State 0 lights the lamp when there is an active driver, 2 lights it regardless, and any
    // other value keeps it dark. Vehicles before the last are told off explicitly, so a former
    // last one goes dark.
    const bool lit = (m_tailLightState == 0 && GetActiveDriver()) || m_tailLightState == 2;
    for (size_t i = 0; i < m_vehicles.size(); ++i)
        m_vehicles[i]->SetTailLight(lit && i + 1 == m_vehicles.size());
}

void TrainControls::UpdateClassificationLights()
{
    const double timeOfDay = m_world.GetTimeOfDay();
    for (TrainVehicle* v : m_vehicles)
        v->UpdateClassificationLights(m_classificationSignal, timeOfDay);
}

// Returns null with distance untouched when there is no camera, and null with distance 0 when no
// vehicle fits; test the pointer before using the distance. Of equally near vehicles the first
// wins.
TrainVehicle* TrainControls::FindNearestSoundVehicle(float& distance)
{
    WorldCoordinate camera;
    if (!m_world.GetCameraPosition(camera))
        return nullptr;
    TrainVehicle* nearest = nullptr;
    distance = 0.0f;
    for (TrainVehicle* v : m_vehicles) {
        if (v->IsDerailed() || v->DisablesExtraTrackSounds())
            continue;
        const WorldCoordinate::Vector gap = v->GetOwnPosition().Difference(camera);
        const float d = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
        if (!nearest || d < distance) {
            nearest = v;
            distance = d;
        }
    }
    return nearest;
}

void TrainControls::FadeOutClang()
{
    for (ClangSlot* slot : {&m_clangA, &m_clangB}) {
        if (slot->sound)
            slot->sound->FadeOut(TrainControlsLoco::kFadeMs);
        slot->sound.reset();
    }
}

void TrainControls::UpdateWheelClang(float dt)
{
    float distance = 0.0f;
    WorldCoordinate camera;
    if (!m_world.GetCameraPosition(camera))
        return;
    TrainVehicle* nearest = FindNearestSoundVehicle(distance);
    // All vehicles are told, so the one that had the focus before loses it.
    for (TrainVehicle* v : m_vehicles)
        v->SetSoundFocus(v == nearest);
    if (nearest && distance <= TrainControlsLoco::kClangRange)
        PlayWheelClang(*nearest, dt);
    else
        FadeOutClang();
}

void TrainControls::PlayWheelClang(TrainVehicle& vehicle, float dt)
{
    if (!vehicle.StandsOnStretch())
        return;
    const float velocity = vehicle.GetVelocity();
    const float s = std::fabs(velocity) * 3.6f;
    m_clangDistance += std::fabs(velocity * dt);
    int32_t zone = 0;
    // Past the cycle the remainder is kept and the zone is 0: 17.4 m plus 0.4 m gives 0.3 m.
    // Otherwise the zone counts the boundaries reached: 6 m is zone 1, 16 m is zone 3.
    if (m_clangDistance >= TrainControlsLoco::kClangCycle) {
        m_clangDistance = std::fmod(m_clangDistance, TrainControlsLoco::kClangCycle);
    } else {
        while (zone < 3 && !(TrainControlsLoco::kClangZones[zone] > m_clangDistance))
            ++zone;
    }
    if (vehicle.StandsOnQuietTrack()) {
        FadeOutClang();
    } else if (!vehicle.DisablesExtraTrackSounds()) {
        if (s < 50.0f && zone != m_clangZone) {
            TrainSoundRequest request;
            request.asset = TrainControlsLoco::kClangAsset;
            request.sample = TrainControlsLoco::kClangSamples[m_clangSample];
            request.priority = 3;
            // Full volume below 40 km/h, then a straight fall towards 0 at 50: at 45 it is 0.35 x
            // 0.5 = 0.175.
            request.volume = s >= 40.0f ? 0.35f * (1.0f - (s - 40.0f) / 10.0f) : 0.35f;
            if (std::unique_ptr<TrainSound> once = m_world.CreateSound(request, vehicle))
                once->Play();
            m_clangSample = (m_clangSample + 1) % 4;
        }
        UpdateClangSlot(vehicle, m_clangA, s);
        UpdateClangSlot(vehicle, m_clangB, s);
    }
    // Stored on quiet track and at high speed too, so a zone passed in silence does not clang
    // later.
    m_clangZone = zone;
}

void TrainControls::UpdateClangSlot(TrainVehicle& vehicle, ClangSlot& slot, float s)
{
    if (s < slot.lowest || s > slot.highest) {
        if (slot.sound)
            slot.sound->FadeOut(TrainControlsLoco::kFadeMs);
        slot.sound.reset();
        return;
    }
    if (!slot.sound) {
        TrainSoundRequest request;
        request.asset = TrainControlsLoco::kClangAsset;
        request.sample = slot.sample;
        request.loop = true;
        request.priority = 3;
        request.volume = 0.4f;
        request.baseFrequency = 22050;
        slot.sound = m_world.CreateSound(request, vehicle);
        // The slot stays empty, so the next update tries again.
        if (!slot.sound)
            return;
        slot.sound->SetFrequency(int32_t(s * 240.0f + 22050.0f));
        slot.sound->Play();
    } else if (slot.fadeIn > 0.0f && s > slot.lowest && s < slot.lowest + slot.fadeIn) {
        // The volume rises from 0 to 0.4 across the fade range: with lowest 40 and fadeIn 10, 45
        // km/h gives 0.2. The test for a positive fadeIn also keeps the division off zero.
        slot.sound->SetVolume((s - slot.lowest) / slot.fadeIn * 0.4f);
    } else if (slot.fadeOut > 0.0f && s > slot.highest - slot.fadeOut && s < slot.highest) {
        slot.sound->SetVolume((1.0f - (s - (slot.highest - slot.fadeOut)) / slot.fadeOut) * 0.4f);
    }
    // Repeated each update, since the nearest vehicle may have changed since the loop began.
    slot.sound->AttachTo(vehicle);
    slot.sound->SetFrequency(int32_t(s * 240.0f + 22050.0f));
}
