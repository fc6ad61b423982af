#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cab/CabinControlSet.h"
#include "cab/CabinInterior.h"

namespace GSRuntime {
class GSObjectReference;
}

// What a cab interior asks of its mesh object, its world and its parent: the
// mesh table and the meshes' display, the cab's "Cabin" script, the cab
// sounds ("cabin.txt" of the asset's "sound" folder) and its sound-script
// player, the world clock and input mode, the parent vehicle's train and
// the steam locomotive's coal. The mesh object implements it; tests use a
// recording fake.
class CabInteriorHost
{
public:
    virtual ~CabInteriorHost() = default;

    virtual uint32_t GetMeshCount() const = 0;
    virtual std::string GetMeshName(uint32_t index) const = 0;
    virtual TagContainer GetMeshConfig(uint32_t index) const = 0;
    virtual void SetMeshTransform(uint32_t /*index*/, float /*x*/, float /*y*/, float /*z*/, float /*zTurn*/) {}
    virtual int32_t GetAnimationFrameCount(uint32_t /*index*/) const { return 0; }
    virtual void SetAnimationFrame(uint32_t /*index*/, float /*frame*/) {}
    virtual void SetMeshVisible(uint32_t /*index*/, bool /*visible*/, float /*fade*/) {}
    virtual bool IsMeshVisible(uint32_t /*index*/) const { return true; }
    virtual bool IsMeshAttached(uint32_t /*index*/) const { return true; }
    virtual std::string GetAssetString(const std::string& /*token*/) const { return std::string(); }
    virtual std::string GetInterfaceString(const std::string& key) const { return key; }
    virtual bool IsMetric() const { return true; }
    virtual void SetDialText(uint32_t /*index*/, const std::string& /*text*/) {}

    // The "Cabin" script; each call only runs with a script instance.
    virtual bool HasScriptInstance() const { return false; }
    virtual void CallUserSetControl(CabinControl& /*control*/, float /*value*/) {}
    virtual void CallUserPressKey(const std::string& /*command*/) {}
    virtual void CallUpdate() {}

    // Cab sounds: loaded from "cabin.txt", cleared, and one event played.
    virtual void LoadCabSounds() {}
    virtual void ClearCabSounds() {}
    virtual std::shared_ptr<void> PlaySound(const char* /*event*/, const std::string& /*object*/, bool /*looping*/)
    {
        return nullptr;
    }
    virtual bool HasSoundScript() const { return false; }
    virtual void RunSoundScript(bool /*running*/) {}
    virtual void TriggerSoundScriptEvent(const std::string& /*name*/) {}
    virtual void CapturePointer(bool /*capture*/) {}

    virtual double Now() const { return 0.0; }
    // The desktop layout and DCC mode of the driver interface.
    virtual bool IsDesktopLayout() const { return true; }
    virtual bool IsDCCMode() const { return false; }
    // The parent: whether it is a vehicle, whether it has car controls and
    // a train, and whether that train is driven from the cab (user control
    // with ownership, realistic physics).
    virtual bool ParentIsVehicle() const { return false; }
    virtual bool ParentHasCarControlsAndTrain() const { return false; }
    virtual bool ParentTrainDrivenFromCab() const { return false; }
    // A steam locomotive's shovel-coal mass (false: the parent is no steam
    // engine), the coal units taken from its "load-coal" queue, and coal
    // added to its firebox (false: its controls are no steam controls).
    virtual bool GetShovelCoalMass(float& /*kilograms*/) const { return false; }
    virtual int32_t TakeCoalUnits(int32_t /*wanted*/) { return 0; }
    virtual bool AddCoalToFirebox(double /*kilograms*/) { return false; }
    // The parent's script object ("GetParentObject"); null when detached.
    virtual GSRuntime::GSObjectReference* GetParentObject() const { return nullptr; }
};

// A cab interior: its controls, the routing of the pointer to them, the
// calls into its "Cabin" script and the cab sounds. It exists while a camera
// needs it (CabInteriorUse) and is built again from its spec each time.
//
// World thread only; no lock.
class CabInteriorObject : public CabinInterior
{
public:
    static constexpr double kIdleAtStart = 3600.0;
    static constexpr float kCoalUnit = 0.86f;

    explicit CabInteriorObject(CabInteriorHost& host);
    ~CabInteriorObject() override;

    // Makes the controls of mesh-table entries 1 onwards.
    void Initialise();
    void SetActive(bool active);
    bool IsActive() const override { return m_active; }
    void UpdateHover(const CabinControlSet::RayTest& hit);
    void MouseDown();
    void MouseUp();
    void Drag(int32_t dx, int32_t dy);
    void Update();
    void TimeUpdate(float dt);
    void UserPressKey(const std::string& command);

    // What the "Cabin" natives answer.
    // Element i is the control of entry i (null for none); empty for fewer than two entries.
    std::vector<CabinControl*> GetControls() const;
    CabinControl* GetNamedControl(const std::string& name) const;
    bool FireAddCoal();
    void SetCabLightIntensity(float intensity);
    float GetCabLightIntensity() const { return m_lightIntensity; }
    double GetTimeSinceLastUserActivity() const { return m_host.Now() - m_lastActivity; }
    void PlaySoundScriptEvent(const std::string& name);
    void StopSoundScriptEvent(const std::string& name);
    float GetFireLife() const { return m_fireLife; }
    bool AreCabSoundsOn() const { return m_soundsOn; }
    CabinControlSet& GetControlSet() { return m_controls; }
    GSRuntime::GSObjectReference* GetParentObject() const { return m_host.GetParentObject(); }

    // CabinInterior, for the controls.
    std::string GetMeshName(uint32_t index) const override { return m_host.GetMeshName(index); }
    int32_t FindMeshIndex(const std::string& name) const override;
    void SetMeshTransform(uint32_t index, float x, float y, float z, float zTurn) override
    {
        m_host.SetMeshTransform(index, x, y, z, zTurn);
    }
    int32_t GetAnimationFrameCount(uint32_t index) const override { return m_host.GetAnimationFrameCount(index); }
    void SetAnimationFrame(uint32_t index, float frame) override { m_host.SetAnimationFrame(index, frame); }
    void SetMeshVisible(uint32_t index, bool visible, float fade) override
    {
        m_host.SetMeshVisible(index, visible, fade);
    }
    bool IsMeshVisible(uint32_t index) const override
    {
        return index < m_host.GetMeshCount() && m_host.IsMeshVisible(index);
    }
    bool IsMeshAttached(uint32_t index) const override { return m_host.IsMeshAttached(index); }
    void UserSetControl(CabinControl& control) override;
    std::shared_ptr<void> PlaySound(const char* event, const std::string& object, bool looping) override
    {
        return m_host.PlaySound(event, object, looping);
    }
    void CapturePointer(bool capture) override { m_host.CapturePointer(capture); }
    std::string GetAssetString(const std::string& token) const override { return m_host.GetAssetString(token); }
    std::string GetInterfaceString(const std::string& key) const override { return m_host.GetInterfaceString(key); }
    bool IsMetric() const override { return m_host.IsMetric(); }
    void SetDialText(uint32_t index, const std::string& text) override { m_host.SetDialText(index, text); }
    void RecordFireLife(float life) override { m_fireLife = life; }

private:
    void UpdateCabSounds();

    CabInteriorHost& m_host;
    CabinControlSet m_controls;
    bool m_active = false;
    bool m_soundsOn = false;
    float m_lightIntensity = 1.0f;
    double m_lastActivity;
    float m_fireLife = 0.0f;
};
