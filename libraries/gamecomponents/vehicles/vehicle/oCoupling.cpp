/*
 * Couples and uncouples vehicles at their ends and works out the marker that offers this to the
 * user. Toggle changes the trains, makes undo records around the change and stamps the time on
 * both couplers of the pair. Update reads that stamp to raise or lower the highlight, GetMarker
 * turns the highlight into a colour with opacity, and IconStep writes the marker into an overlay
 * record. Each coupler sits in two registries from constructor to destructor: the world's list,
 * which NeighbourCoupler searches, and the overlays' set.
 */
#include "vehicle/oCoupling.h"

#include "controls/CarControls.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "vehicle/MOVehicle.h"
#include "world/VehicleWorld.h"
#include "world/VehicleWorldEditor.h"

#include <algorithm>
#include <cmath>

// An end other than 2 is taken as 1, so m_end holds one of two values and GetPosition can test for
// the front alone.
oCoupling::oCoupling(MOVehicle& vehicle, int32_t end) : m_vehicle(vehicle), m_end(end == 2 ? 2 : 1)
{
    VehicleWorld* world = m_vehicle.GetVehicleWorld();
    if (!world)
        return;
    world->couplers.push_back(this);
    // The overlays are remembered, so the destructor leaves the same set it joined without asking
    // the world state again.
    if (W2WorldState* state = world->GetWorldState())
        m_overlays = state->GetJunctionOverlays();
    if (m_overlays)
        m_overlays->Couplings().insert(this);
}

oCoupling::~oCoupling()
{
    if (m_overlays)
        m_overlays->Couplings().erase(this);
    if (VehicleWorld* world = m_vehicle.GetVehicleWorld())
        std::erase(world->couplers, this);
}

int32_t oCoupling::IconStep(JunctionOverlayIcon& record)
{
    CouplerMarker marker;
    const int32_t shown = GetMarker(marker);
    const VehicleWorld* world = m_vehicle.GetVehicleWorld();
    const W2WorldState* state = world ? world->GetWorldState() : nullptr;
    if (shown == 0 || !state)
        return 0;
    const W2Vec3 at = state->RenderPosition(marker.position);
    record.words[0] = at.x;
    record.words[1] = at.y;
    record.words[2] = at.z;
    record.words[4] = marker.size[0];
    record.words[5] = marker.size[1];
    std::copy(marker.color, marker.color + 4, record.words + 8);
    // The two numberings run crosswise: a coupled end is marker 2 but icon 1, and an end that is
    // merely touched is marker 1 but icon 2.
    return shown == 2 ? 1 : 2;
}

// Simulation time, or 0 without a world. The initial stamp of -100 lies far enough back that a
// coupler nobody toggled does not count as just toggled.
double oCoupling::Now() const
{
    const VehicleWorld* world = m_vehicle.GetVehicleWorld();
    return world ? world->simulationTime : 0.0;
}

void oCoupling::Cancel() const
{
    VehicleWorld* world = m_vehicle.GetVehicleWorld();
    if (world)
        world->TriggerSoundEvent("cancel");
}

WorldCoordinate oCoupling::GetPosition() const
{
    return m_vehicle.GetEndPosition(m_end == 1);
}

void oCoupling::Update(float dt)
{
    // A toggle counts as recent for a quarter of a second: stamped at 10.0, it holds until the
    // clock reaches 10.25. At 3 per second the highlight can climb 0.75 in that time. The min also
    // pulls a highlight above the target down at once, as from 1.0 to 0.8 when toggling is no
    // longer allowed.
    if (m_lastToggleTime > Now() - 0.25) {
        const float target = m_vehicle.MayToggleCoupler(m_end) ? 1.0f : 0.8f;
        m_highlight = std::min(m_highlight + 3.0f * dt, target);
        return;
    }
    const VehicleWorld* world = m_vehicle.GetVehicleWorld();
    const VehicleWorldEditor* editor = world ? world->editor : nullptr;
    const bool toolShown = editor && (editor->DriverShowsCouplers() ||
                                      editor->GetDriverActiveToolID() == VehicleWorldEditor::kCouplerTool ||
                                      editor->GetEditorActiveToolID() == VehicleWorldEditor::kCouplerTool);
    // The highlight sinks at 3 per second to a floor: from 1.0 with steps of 0.1 s it goes to 0.7
    // and then stays at 0.6 while the tool is shown. A highlight below that floor is lifted to it
    // in one step.
    m_highlight = std::max(m_highlight - 3.0f * dt, toolShown ? 0.6f : 0.0f);
}

int32_t oCoupling::GetMarker(CouplerMarker& out) const
{
    const CouplerEnd& end = m_vehicle.End(m_end);
    if (m_highlight < 0.001f || !end.neighbour)
        return 0;
    // One coupler of a touching pair shows: the back one of a vehicle facing
    // forward in its train, the front one of a reversed one, or both ends of
    // the vehicle the driver is in.
    const CarControls* controls = m_vehicle.GetControls();
    const bool facesForward = !controls || controls->reversed == 0;
    const int32_t shownEnd = facesForward ? 2 : 1;
    if (m_end != shownEnd && !m_vehicle.HasDriverPresent())
        return 0;
    out.position = GetPosition();
    out.size[0] = out.size[1] = 1.0f;
    if (m_vehicle.MayToggleCoupler(m_end)) {
        const float red[4] = {1.0f, 0.0f, 0.0f, m_highlight};
        std::copy(red, red + 4, out.color);
    } else {
        // Capped, because the highlight may still stand near 1 from a moment when toggling was
        // allowed.
        const float grey[4] = {0.7f, 0.7f, 0.7f, std::min(m_highlight, 0.8f)};
        std::copy(grey, grey + 4, out.color);
    }
    return end.coupled ? 2 : 1;
}

// Searches the world's list for the touching vehicle's coupler on the end that faces this vehicle.
// Null when nothing touches, there is no world or that coupler is not registered.
oCoupling* oCoupling::NeighbourCoupler() const
{
    MOVehicle* other = m_vehicle.End(m_end).neighbour;
    VehicleWorld* world = m_vehicle.GetVehicleWorld();
    if (!other || !world)
        return nullptr;
    const int32_t facing = other->EndOf(&m_vehicle);
    for (oCoupling* c : world->couplers)
        if (&c->m_vehicle == other && c->m_end == facing)
            return c;
    return nullptr;
}

// A vehicle without a train, or whose train is not shown in the consist menu, is refused silently;
// a missing neighbour or a forbidden toggle also plays the cancel sound. The undo recorder may be
// null.
bool oCoupling::Toggle(CouplingUndoRecorder* undo)
{
    TrainControls* train = m_vehicle.GetTrain();
    if (!train || !train->GetShowInConsistMenu())
        return false;
    CouplerEnd& end = m_vehicle.End(m_end);
    MOVehicle* other = end.neighbour;
    if (!other || !m_vehicle.MayToggleCoupler(m_end)) {
        Cancel();
        return false;
    }
    // Found before the toggle: afterwards the pair may stand apart in the list.
    oCoupling* facing = NeighbourCoupler();
    if (end.coupled) {
        // Recorded before the uncoupling, while the train still has all its vehicles. The created
        // record has to wait until the split-off train exists.
        if (undo)
            undo->RecordTrainModified(*train);
        m_vehicle.UncoupleEnd(m_end, true);
        // Read again after the uncoupling, since the neighbour may now belong to another train. If
        // it has none, this vehicle's former train gets the hand brakes.
        TrainControls* split = other->GetTrain() ? other->GetTrain() : train;
        split->SetHandBrakes(true);
        if (undo)
            undo->RecordTrainCreated(*split);
    } else {
        if (undo) {
            // Both records are made while the two trains are still separate, and the train pointer
            // is not used again after CoupleEnd.
            undo->RecordTrainDeleted(*train);
            if (other->GetTrain())
                undo->RecordTrainModified(*other->GetTrain());
        }
        m_vehicle.CoupleEnd(m_end);
    }
    m_lastToggleTime = Now();
    if (facing)
        facing->StampToggleTime(false);
    return true;
}

void oCoupling::StampToggleTime(bool includeNeighbour)
{
    m_lastToggleTime = Now();
    if (includeNeighbour)
        if (oCoupling* facing = NeighbourCoupler())
            facing->m_lastToggleTime = m_lastToggleTime;
}

// Expects a direction of unit length. k is how far along the ray the coupler lies and s its
// squared distance from the origin, so s - k * k is the squared distance from the ray. A coupler
// behind the origin is measured from the origin itself. One 100 m ahead and 0.5 m aside has s =
// 10000.25 and k = 100, leaving 0.25: a hit. The limit 22500 is 150 squared.
bool oCoupling::HitTest(const float origin[3], const float direction[3], float& distance) const
{
    const WorldCoordinate p = GetPosition();
    const double centre[3] = {double(p.cellX) * WorldCoordinate::kCellSize + p.x,
                              double(p.cellY) * WorldCoordinate::kCellSize + p.y, p.z};
    double d[3], k = 0.0, s = 0.0;
    for (int i = 0; i < 3; ++i) {
        d[i] = centre[i] - origin[i];
        k += d[i] * direction[i];
        s += d[i] * d[i];
    }
    const double squared = k > 0.0 ? s - k * k : s;
    distance = 0.0f;
    return squared - 1.0 < 0.0001 && s < 22500.0;
}
