/*
 * Runs a live cab interior by passing pointer input, script calls and sounds between the host and
 * the control set. Initialise builds the controls from the mesh table, and SetActive then switches
 * them and the sounds as the cab is entered or left. Controls call back into this object, which
 * forwards to the host and keeps the lever overlays itself. Mesh index, control index and overlay
 * key are the same number throughout.
 */
#include "cab/CabInteriorObject.h"

#include <cmath>

#include "cab/CabinLeverOverlayMesh.h"
#include "cab/CabinScriptNatives.h"

// Activity is dated an hour back, so the idle time reads 3600 at once instead of suggesting that
// the user has just touched something.
CabInteriorObject::CabInteriorObject(CabInteriorHost& host, const InteriorSpecParams& params)
    : m_host(host), m_params(params), m_lastActivity(host.Now() - kIdleAtStart)
{
}

CabInteriorObject::~CabInteriorObject()
{
    // The script hears of the detach first, while the controls still exist.
    if (m_host.HasScriptInstance())
        m_host.CallDetach();
    CabinScriptNatives::UnbindTarget(this);
    // Controls go before the overlays they reach through this object. Clearing them in the
    // destructor body means that a callback from them still finds this class's overrides.
    m_controls.Clear();
    m_overlays.clear();
    if (m_keyMap)
        m_host.UnregisterKeyMap();
    m_host.LockMeshes(false);
    m_host.RunSoundScript(false);
    if (m_soundsOn)
        m_host.ClearCabSounds();
}

void CabInteriorObject::Attach()
{
    if (m_host.HasScriptInstance())
        m_host.CallAttach();
}

void CabInteriorObject::OnScriptInitialised()
{
    const KUID controlSet = m_host.GetControlSet();
    // The flag keeps a repeated initialisation from registering a second key map, and tells the
    // destructor whether there is one to remove. The attach call below is repeated each time.
    if (!controlSet.IsNull() && !m_keyMap) {
        m_host.RegisterKeyMap(controlSet);
        m_keyMap = true;
    }
    Attach();
}

void CabInteriorObject::OnKeyBinding(const std::string& event, bool released)
{
    // A binding "horn" posts "horn" when pressed and "horn-up" when released.
    m_host.PostScriptMessage("ControlSet", released ? event + "-up" : event);
}

void CabInteriorObject::OnAnimationEvent(int32_t kind, const std::string& name)
{
    if (kind == 0)
        m_host.TriggerSoundScriptEvent(name);
    else
        m_host.DefaultAnimationEvent(kind, name);
}

CabinLeverOverlayMesh* CabInteriorObject::GetOverlay(uint32_t index) const
{
    const auto it = m_overlays.find(index);
    return it == m_overlays.end() ? nullptr : it->second.get();
}

void CabInteriorObject::ShowOverlay(uint32_t index, const std::vector<CabinOverlayVertex>& vertices,
                                    const std::vector<uint16_t>& indices)
{
    // An overlay already held for this index is replaced. The new mesh is built before the old one
    // is destroyed, so both exist for a moment.
    m_overlays[index] = std::make_unique<CabinLeverOverlayMesh>(m_host.GetRenderScene(),
                                                                m_host.GetLeverOverlayTexture(), vertices, indices);
}

void CabInteriorObject::RemoveOverlay(uint32_t index)
{
    m_overlays.erase(index);
}

void CabInteriorObject::PlaceOverlay(uint32_t index)
{
    CabinLeverOverlayMesh* overlay = GetOverlay(index);
    Zel::Vector3 at;
    Zel::Quaternion world, local;
    if (overlay && m_host.GetMeshInstanceTransform(index, at, world, local))
        overlay->Place(at, world, local);
}

void CabInteriorObject::Initialise()
{
    m_host.LockMeshes(true);
    std::vector<TagContainer> entries;
    const uint32_t n = m_host.GetMeshCount();
    // Entry 0 gets an empty config instead of being skipped, which keeps list positions equal to
    // mesh indices. GetNamedControl relies on that.
    for (uint32_t i = 0; i < n; ++i)
        entries.push_back(i == 0 ? TagContainer() : m_host.GetMeshConfig(i));
    m_controls.Build(*this, entries);
}

int32_t CabInteriorObject::FindMeshIndex(const std::string& name) const
{
    const uint32_t n = m_host.GetMeshCount();
    // The first match wins when names repeat.
    for (uint32_t i = 0; i < n; ++i)
        if (m_host.GetMeshName(i) == name)
            return int32_t(i);
    return -1;
}

void CabInteriorObject::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (m_host.HasSoundScript())
        m_host.RunSoundScript(active);
    // Must be set before UpdateCabSounds, which reads it.
    m_active = active;
    UpdateCabSounds();
    m_controls.SetActive(active);
}

void CabInteriorObject::UpdateCabSounds()
{
    // Cab sounds play only while the cab is looked through and its train is driven from here.
    const bool wanted = m_active && (!m_host.ParentIsVehicle() || !m_host.ParentHasCarControlsAndTrain() ||
                                     m_host.ParentTrainDrivenFromCab());
    if (wanted == m_soundsOn)
        return;
    m_soundsOn = wanted;
    if (wanted)
        m_host.LoadCabSounds();
    else
        m_host.ClearCabSounds();
}

void CabInteriorObject::UpdateHover(const CabinControlSet::RayTest& hit)
{
    if (!m_host.IsDesktopLayout() || m_host.IsDCCMode())
        return;
    // Checked again here because the train's driving state can change while the cab stays active.
    UpdateCabSounds();
    m_controls.UpdateHover(hit);
}

void CabInteriorObject::MouseDown()
{
    if (m_host.IsDesktopLayout())
        m_controls.MouseDown();
}

void CabInteriorObject::MouseUp()
{
    if (m_host.IsDesktopLayout())
        m_controls.MouseUp();
}

void CabInteriorObject::Drag(int32_t dx, int32_t dy)
{
    if (!m_host.IsDesktopLayout())
        return;
    // Stricter than the sound rule: any vehicle must be driven from the cab, even one without a
    // train. The refusal is handed to the controls, not handled here.
    const bool allowed = !m_host.ParentIsVehicle() || m_host.ParentTrainDrivenFromCab();
    m_controls.Drag(dx, dy, allowed);
}

void CabInteriorObject::Update()
{
    // The script runs first, so the controls update after whatever it has changed.
    m_host.CallUpdate();
    m_controls.Update();
}

void CabInteriorObject::TimeUpdate(float dt)
{
    m_controls.UpdateFire(dt);
}

void CabInteriorObject::UserSetControl(CabinControl& control)
{
    // Without a script the change is not passed on and does not count as user activity.
    if (!m_host.HasScriptInstance())
        return;
    m_host.CallUserSetControl(control, control.GetSettledValue());
    m_lastActivity = m_host.Now();
}

void CabInteriorObject::UserPressKey(const std::string& command)
{
    if (!m_host.HasScriptInstance())
        return;
    m_host.CallUserPressKey(command);
    m_lastActivity = m_host.Now();
}

std::vector<CabinControl*> CabInteriorObject::GetControls() const
{
    std::vector<CabinControl*> out;
    if (m_controls.Count() < 2)
        return out;
    for (uint32_t i = 0; i < m_controls.Count(); ++i)
        out.push_back(m_controls.GetControl(i));
    return out;
}

CabinControl* CabInteriorObject::GetNamedControl(const std::string& name) const
{
    const int32_t index = FindMeshIndex(name);
    // The -1 must be caught before the cast, which would turn it into 4294967295.
    return index < 0 ? nullptr : m_controls.GetControl(uint32_t(index));
}

bool CabInteriorObject::FireAddCoal()
{
    float shovel = 5.0f;
    if (!m_host.GetShovelCoalMass(shovel))
        return false;
    // The division truncates: a 5.0 shovel gives 5 units, or 4.3 kg. A 0.5 shovel would give 0 and
    // is raised to 1. The firebox receives the mass of the units really taken, so 3 taken add 2.58
    // kg.
    int32_t n = int32_t(shovel / kCoalUnit);
    if (n < 1)
        n = 1;
    const int32_t taken = m_host.TakeCoalUnits(n);
    return taken > 0 && m_host.AddCoalToFirebox(double(taken) * 0.86);
}

void CabInteriorObject::SetCabLightIntensity(float intensity)
{
    // Written as a negated comparison so that NaN also ends up as 0. An intensity of 1.7 is held
    // to 1.
    if (!(intensity > 0.0f))
        m_lightIntensity = 0.0f;
    else
        m_lightIntensity = intensity > 1.0f ? 1.0f : intensity;
}

void CabInteriorObject::PlaySoundScriptEvent(const std::string& name)
{
    if (m_host.HasSoundScript())
        m_host.TriggerSoundScriptEvent(name);
}

void CabInteriorObject::StopSoundScriptEvent(const std::string& name)
{
    if (m_host.HasSoundScript())
        m_host.TriggerSoundScriptEvent("/" + name);
}
