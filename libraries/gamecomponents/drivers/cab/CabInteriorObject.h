#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cab/CabInteriorUse.h"
#include "cab/CabinControlSet.h"
#include "cab/CabinInterior.h"
#include "kuid/KUID.h"
#include "math/ZelQuaternion.h"
#include "math/ZelVector3.h"

class CabinLeverOverlayMesh;
class ClientScene;
class ClientTexture;

namespace GSRuntime {
class GSObjectReference;
}

// What a cab interior asks of its mesh object, its world and its parent: the
// mesh table and the meshes' display, the cab's "Cabin" script, the cab
// sounds ("cabin.txt" of the asset's "sound" folder) and its sound-script
// player, the world clock and input mode, the parent vehicle's train and
// the steam locomotive's coal, the key map of its control set, and the
// render scene and texture of the levers' notch overlays. The mesh object
// implements it; tests use a recording fake.
class CabInteriorHost
{
public:
    // The asset whose texture group holds the lever overlay's texture (entry 8).
    static constexpr KUID kLeverOverlayAsset{570470, 100002, 0};
    static constexpr int32_t kLeverOverlayEntry = 8;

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
    virtual void CreateDialText(uint32_t /*index*/, const std::string& /*font*/, float /*size*/,
                                const float (&/*rgba*/)[4])
    {
    }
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

    // "$void@Cabin::Attach(GameObject)" with the parent, and "$void@Cabin::Detach()".
    virtual void CallAttach() {}
    virtual void CallDetach() {}
    // The interior asset's "controlset" (the null KUID: none); a key map of
    // that asset registered for this cab in the script interface's registry
    // (once per cab), and its removal; a message posted to the cab's script.
    virtual KUID GetControlSet() const { return KUID::Null(); }
    virtual void RegisterKeyMap(const KUID& /*controlSet*/) {}
    virtual void UnregisterKeyMap() {}
    virtual void PostScriptMessage(const std::string& /*major*/, const std::string& /*minor*/) {}
    // An animation event the cab does not take: the mesh object's own
    // handling (the script message "Animation-Event").
    virtual void DefaultAnimationEvent(int32_t /*kind*/, const std::string& /*name*/) {}
    // The mesh lock of reason 1 (set while the cab lives) and the hidden flag.
    virtual void LockMeshes(bool /*locked*/) {}

    // The lever overlays: the cab's render scene, the overlay texture (null:
    // none, and no marks are built), where a mesh's instance stands (false:
    // it has none), and the world's overlay registry that draws a lever's
    // tooltip label each frame.
    virtual ClientScene* GetRenderScene() const { return nullptr; }
    virtual ClientTexture* GetLeverOverlayTexture() const { return nullptr; }
    virtual bool GetMeshInstanceTransform(uint32_t /*index*/, Zel::Vector3& /*worldPosition*/,
                                          Zel::Quaternion& /*worldOrientation*/,
                                          Zel::Quaternion& /*localOrientation*/) const
    {
        return false;
    }
    virtual void RegisterLabel(CabinControl& /*control*/, bool /*registered*/) {}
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

    // params: what the interior spec says of its visibility (copied).
    explicit CabInteriorObject(CabInteriorHost& host, const InteriorSpecParams& params = InteriorSpecParams());
    // Tells the script "Detach", then drops the controls, the key map, the
    // mesh lock, the sound-script player and the cab sounds.
    ~CabInteriorObject() override;

    // Locks the meshes and makes the controls of mesh-table entries 1 onwards.
    void Initialise();
    // The cab was attached to its parent: the script's "Attach".
    void Attach();
    // The script's own initialisation succeeded: the control set's key map,
    // then "Attach" again with the current parent.
    void OnScriptInitialised();
    // A binding of the key map fired: ("ControlSet", event), with "-up" for a release.
    void OnKeyBinding(const std::string& event, bool released);
    // An animation event of the cab's meshes: kind 0 starts the sound-script
    // event of that name; other kinds go to the mesh object.
    void OnAnimationEvent(int32_t kind, const std::string& name);
    // The block of grid units the cab answers the spatial query with: the
    // three by three units around the render origin's cell (x, y), 36 units
    // to a cell, flag byte 0.
    struct GridBounds
    {
        int32_t minX, minY, maxX, maxY;
        uint8_t flags;
    };
    static GridBounds GetGridBounds(int32_t originCellX, int32_t originCellY)
    {
        return {36 * originCellX - 1, 36 * originCellY - 1, 36 * originCellX + 1, 36 * originCellY + 1, 0};
    }
    // The cab's meshes show while it is looked through, or always when it is seen from outside.
    bool IsShown() const { return m_active || m_params.cabinVisibleFromOutside; }
    const InteriorSpecParams& GetParams() const { return m_params; }
    CabinLeverOverlayMesh* GetOverlay(uint32_t index) const;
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
    void CreateDialText(uint32_t index, const std::string& font, float size, const float (&rgba)[4]) override
    {
        m_host.CreateDialText(index, font, size, rgba);
    }
    void SetDialText(uint32_t index, const std::string& text) override { m_host.SetDialText(index, text); }
    void RecordFireLife(float life) override { m_fireLife = life; }
    bool HasOverlayTexture() const override { return m_host.GetLeverOverlayTexture() != nullptr; }
    void ShowOverlay(uint32_t index, const std::vector<CabinOverlayVertex>& vertices,
                     const std::vector<uint16_t>& indices) override;
    void RemoveOverlay(uint32_t index) override;
    void PlaceOverlay(uint32_t index) override;
    void RegisterLabel(CabinControl& control, bool registered) override { m_host.RegisterLabel(control, registered); }

private:
    void UpdateCabSounds();

    CabInteriorHost& m_host;
    InteriorSpecParams m_params;
    // The notch overlays of the levers, by mesh index.
    std::map<uint32_t, std::unique_ptr<CabinLeverOverlayMesh>> m_overlays;
    bool m_keyMap = false;
    CabinControlSet m_controls;
    bool m_active = false;
    bool m_soundsOn = false;
    float m_lightIntensity = 1.0f;
    double m_lastActivity;
    float m_fireLife = 0.0f;
};
