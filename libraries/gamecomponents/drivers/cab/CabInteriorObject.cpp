#include "cab/CabInteriorObject.h"

#include <cmath>

#include "cab/CabinScriptNatives.h"

CabInteriorObject::CabInteriorObject(CabInteriorHost& host)
    : m_host(host), m_lastActivity(host.Now() - kIdleAtStart)
{
}

CabInteriorObject::~CabInteriorObject()
{
    CabinScriptNatives::UnbindTarget(this);
    m_controls.Clear();
    if (m_soundsOn)
        m_host.ClearCabSounds();
    m_host.RunSoundScript(false);
}

void CabInteriorObject::Initialise()
{
    std::vector<TagContainer> entries;
    const uint32_t n = m_host.GetMeshCount();
    for (uint32_t i = 0; i < n; ++i)
        entries.push_back(i == 0 ? TagContainer() : m_host.GetMeshConfig(i));
    m_controls.Build(*this, entries);
}

int32_t CabInteriorObject::FindMeshIndex(const std::string& name) const
{
    const uint32_t n = m_host.GetMeshCount();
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
    const bool allowed = !m_host.ParentIsVehicle() || m_host.ParentTrainDrivenFromCab();
    m_controls.Drag(dx, dy, allowed);
}

void CabInteriorObject::Update()
{
    m_host.CallUpdate();
    m_controls.Update();
}

void CabInteriorObject::TimeUpdate(float dt)
{
    m_controls.UpdateFire(dt);
}

void CabInteriorObject::UserSetControl(CabinControl& control)
{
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
    return index < 0 ? nullptr : m_controls.GetControl(uint32_t(index));
}

bool CabInteriorObject::FireAddCoal()
{
    float shovel = 5.0f;
    if (!m_host.GetShovelCoalMass(shovel))
        return false;
    int32_t n = int32_t(shovel / kCoalUnit);
    if (n < 1)
        n = 1;
    const int32_t taken = m_host.TakeCoalUnits(n);
    return taken > 0 && m_host.AddCoalToFirebox(double(taken) * 0.86);
}

void CabInteriorObject::SetCabLightIntensity(float intensity)
{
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
