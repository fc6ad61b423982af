#pragma once

#include "element/IElement.h"
#include "preview/PreviewServices.h"

#include <atomic>
#include <cstdint>

// An orbiting camera around a previewed asset, steered by mouse and keys: it
// frames the asset from its spec (a mesh's box, a spline, a bridge, a ground
// texture, a vehicle's side), may circle on its own, and drives a camera
// through its host each update. Arrow keys turn it, Page Up/Down and '='/'-'
// zoom, W A S D move the target in the view's heading and Q E lower and raise
// it; Shift runs a tenth as fast and Ctrl ten times as fast. A short click
// without movement flips auto-rotation, a drag turns the camera and stops it,
// and R flips it on a press.
//
// One thread (the interface's); no locks.
class ObjectPreviewCameraInterface : public IElement
{
public:
    static constexpr float kTileSize = 720.0f;
    static constexpr float kTwoPi = 6.2831853f;
    static constexpr float kMaxFixedPitch = 1.5393804f; // 88.2 degrees

    // Key bits.
    enum : uint32_t
    {
        kKeyLeft = 0x1,
        kKeyRight = 0x2,
        kKeyUp = 0x4,
        kKeyDown = 0x8,
        kKeyZoomIn = 0x10,
        kKeyZoomOut = 0x20,
        kKeySlow = 0x100,
        kKeyFast = 0x200,
        kKeyForward = 0x800,
        kKeyStrafeLeft = 0x1000,
        kKeyBack = 0x2000,
        kKeyStrafeRight = 0x4000,
        kKeyLower = 0x8000,
        kKeyRaise = 0x10000,
    };

    struct Target
    {
        int16_t tileX = 0;
        int16_t tileY = 0;
        float x = 360.0f;
        float y = 360.0f;
        float z = 0.0f;
    };

    explicit ObjectPreviewCameraInterface(PreviewCameraHost* host);

    virtual void Update(float dt);
    virtual void StopAutoRotate();
    virtual void SetPreviewAsset(const KUID& asset);
    virtual void Reframe();
    virtual void FrameVehicleSide();
    virtual bool IsReframePending() const { return m_reframePending; }

    bool OnMouseWheel(float amount) override;
    bool OnMouseButton(uint64_t pointer, UIPoint point, uint32_t flags) override;
    void OnDrag(uint64_t pointer, UIPoint delta, uint32_t flags) override;
    bool OnKey(const UIKeyEvent& key) override;
    void OnFocusLost() override;

    // The defaults, then what the spec says.
    void FrameSpec(const PreviewSpecFacts* spec);
    // The camera's position for the current target, angles and distance,
    // and its orientation (x, y, z, w).
    void ComputeCamera(double position[3], float orientation[4]) const;

    bool autoRotate = true;
    bool autoRotateLocked = false;
    float autoRotateSpeed = 0.8f;
    float dragFactor = 1.0f;
    Target target;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 10.0f;
    bool freePitch = true;

    const KUID& GetAsset() const { return m_asset; }
    uint32_t GetKeysHeld() const { return m_keys; }
    float GetFrameStep() const { return m_frameStep; }
    bool IsClickPending() const { return m_clickStart.x >= 0.0f; }

protected:
    // Where the camera goes each update: the host's camera by default.
    virtual void ApplyCamera(const double position[3], const float orientation[4]);

    PreviewCameraHost* m_host;

private:
    UIPoint m_clickStart{-1.0f, -1.0f};
    double m_clickTime = 0.0;
    KUID m_asset;
    bool m_reframePending = false;
    float m_frameStep = 0.0f;
    uint32_t m_keys = 0;
    uint32_t m_keysLastUpdate = 0;
};

// A self-contained 3-D view in a dialog: a small world of its own rendered
// into a texture and drawn as the element's image, with a spinner while the
// asset loads. Made by the layout keyword "obox". The world is made once the
// view has a size; an asset set before that is loaded as soon as it has one
// (so the spinner always belongs to a load that was posted).
class IView3D : public ObjectPreviewCameraInterface
{
public:
    explicit IView3D(PreviewCameraHost* module);
    ~IView3D() override;

    // Nothing for the asset already shown.
    void SetAsset(const KUID& asset);
    // Whether the view's world stands vehicles on the alternative preview
    // track; given to the world when it is made, or at once (set before the
    // asset, it applies to the first load).
    void SetAlternativeTrack(bool on);
    void BindKUIDVariable(KUID* variable) override { m_bound = variable; }
    void Draw(DisplayInterface& display) override;
    void OnResized() override;

    bool HasWorld() const { return m_world != nullptr; }
    PreviewWorld* GetWorld() const { return m_world.get(); }
    int32_t GetPendingLoads() const { return m_pendingLoads.load(); }
    const KUID& GetCurrentAsset() const { return m_current; }

protected:
    void ApplyCamera(const double position[3], const float orientation[4]) override;

private:
    void CreateWorld();
    void PostLoad();

    std::unique_ptr<PreviewWorld> m_world;
    double m_lastClock = 0.0;
    std::atomic<int32_t> m_pendingLoads{0};
    KUID* m_bound = nullptr;
    KUID m_current;
    bool m_loadDeferred = false;
    bool m_alternativeTrack = false;
};

// Registers the layout keyword "obox" with the dialog layout reader.
void RegisterPreviewLayoutElements();
