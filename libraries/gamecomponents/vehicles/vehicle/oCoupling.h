#pragma once

#include "coordinates/WorldCoordinate.h"
#include "overlays/JunctionOverlayManager.h"

#include <cstdint>

class MOVehicle;
class TrainControls;

// The undo records a coupler toggle makes; the editor's undo history
// implements it.
class CouplingUndoRecorder
{
public:
    virtual ~CouplingUndoRecorder() = default;
    virtual void RecordTrainModified(TrainControls& train) = 0;
    virtual void RecordTrainCreated(TrainControls& train) = 0;
    virtual void RecordTrainDeleted(TrainControls& train) = 0;
};

// A coupler marker: where, how large, what colour.
struct CouplerMarker
{
    WorldCoordinate position;
    float size[2] = {1.0f, 1.0f};
    float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The coupler at one end of a vehicle (1 the front, 2 the back): what the
// user points at to couple or uncouple. It answers ray picks, shows a
// marker that fades in while the coupler tool is in use or just after a
// toggle, and toggles with undo records. Registered with its vehicle's
// world, which asks every coupler for its marker when it draws, and with the
// overlays of the world state (when there is one), which draw the marker as
// a coupled or uncoupled icon.
//
// World thread only; it must not outlive its vehicle, nor the vehicle its
// world state (the world's vehicle registry goes before its overlays).
class oCoupling final : public JunctionOverlayCoupling
{
public:
    oCoupling(MOVehicle& vehicle, int32_t end);
    ~oCoupling() override;
    oCoupling(const oCoupling&) = delete;
    oCoupling& operator=(const oCoupling&) = delete;

    MOVehicle& GetVehicle() const { return m_vehicle; }
    int32_t GetEnd() const { return m_end; }
    float GetHighlight() const { return m_highlight; }
    WorldCoordinate GetPosition() const;

    void Update(float dt);
    // 0: no marker; 1: another vehicle touches the end; 2: it is coupled.
    int32_t GetMarker(CouplerMarker& out) const;
    // The marker as the overlays draw it: render position, size, colour;
    // 1 coupled, 2 uncoupled, 0 none.
    int32_t IconStep(JunctionOverlayIcon& record) override;
    // Couples an uncoupled end or uncouples a coupled one; false (with the
    // sound "cancel" where the user is refused) when nothing changed.
    bool Toggle(CouplingUndoRecorder* undo);
    void StampToggleTime(bool includeNeighbour);
    // A sphere of 1 m around the coupler, within 150 m of the ray's origin.
    bool HitTest(const float origin[3], const float direction[3], float& distance) const;

private:
    double Now() const;
    void Cancel() const;
    oCoupling* NeighbourCoupler() const;

    MOVehicle& m_vehicle;
    int32_t m_end;
    JunctionOverlayManager* m_overlays = nullptr;
    double m_lastToggleTime = -100.0;
    float m_highlight = 0.0f;
};
