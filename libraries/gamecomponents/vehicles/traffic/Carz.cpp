/*
 * Runs road cars over a network of stretches: it spawns them, drives them, and places their meshes
 * in the world. The manager lists the cars in m_cars, and a car takes itself off that list from
 * its destructor, so deletion must go through that path. Each update lets a car choose its speed
 * from what lies ahead, moves it along the network, then counts down the spawn points. Overtaking
 * ties two cars together with a pair of pointers that StartOvertake sets and EndOvertake clears.
 */
#include "traffic/Carz.h"

#include "world/VehicleWorldEditor.h"

#include "MeshObject.h"
#include "geometry/ZelGeometry.h"
#include "objects/MapKindWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace CarzLocal {

// The squared distance, so callers compare it with a squared limit such as 25 * 25 and need no
// root.
float Dist2(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Moves a position by distance along its travel; false when it runs off.
bool Move(const RoadNetwork& network, RoadPos& pos, float distance)
{
    // Each turn crosses at most one stretch end. The bound of 64 ends the walk on a ring of very
    // short or zero-length stretches, and running out counts as running off.
    for (int guard = 0; guard < 64; ++guard) {
        RoadStretchInfo info;
        if (!network.GetStretch(pos.stretch, info))
            return false;
        // For example, at 90 on a stretch of 100 with travel 1 and distance 15, this gives 105.
        // The 10 up to the end is taken off and the car enters the next stretch with 5 still to
        // go.
        const float to = pos.along + float(pos.travel) * distance;
        if (to >= 0.0f && to <= info.length) {
            pos.along = to;
            return true;
        }
        // The part beyond this stretch goes on along the next.
        distance -= pos.travel > 0 ? info.length - pos.along : pos.along;
        int32_t next = -1;
        bool atStart = true;
        if (!network.Next(pos.stretch, pos.travel > 0, next, atStart))
            return false;
        RoadStretchInfo nextInfo;
        if (!network.GetStretch(next, nextInfo))
            return false;
        pos.stretch = next;
        // Travel is relative to the stretch's own direction, so it is set anew here: entering at
        // the start runs up from 0, entering at the end runs down from the length.
        pos.travel = atStart ? 1 : -1;
        pos.along = atStart ? 0.0f : nextInfo.length;
    }
    return false;
}

} // namespace CarzLocal

CarObject::CarObject(RoadTrafficManager& manager, const RoadCarSpec& spec, bool freeway, float roadSpeed,
                     float grounded)
    : MOTrackside(manager.GetCarWorld() ? manager.GetCarWorld()->GetKindWorld() : nullptr, spec.spec),
      targetSpeed(roadSpeed), speed(roadSpeed), onFreeway(freeway), groundedHeight(grounded), radius(spec.radius),
      specName(spec.name), m_manager(manager)
{
    // Only stores the height, because the car has no track position to be placed by yet. OnCreated
    // sets it again through SetRoadHeight, which also places the car.
    StoreHeightOffset(grounded + kAboveRoad);
}

CarObject::~CarObject()
{
    // Whoever deletes the car, the manager drops it from its list and from other cars' overtaking
    // pointers here, while the car's fields still exist.
    m_manager.OnCarDestroyed(this);
}

void CarObject::TakeDriveSide()
{
    SetTrackOffset(m_manager.OnTheRight() ? -RoadTrafficManager::kLane : RoadTrafficManager::kLane);
}

void CarObject::OnAddToList()
{
    // The side offset is set before the base class handles the adding, so the base already finds
    // the car on its own side of the road.
    TakeDriveSide();
    MOTrackside::OnAddToList();
}

void CarObject::OnCreated()
{
    MOTrackside::OnCreated();
    SetFlagBit(kBitTracksideKind, true);
    SetFlagBit(kBitRoadCar, true);
    SetPickClass(kPickClass);
    SetRoadHeight(groundedHeight + kAboveRoad);
}

void CarObject::SetRoadHeight(float offset)
{
    StoreHeightOffset(offset);
    UpdatePlacement();
}

void CarObject::SetRoadPos(const RoadPos& at)
{
    // The network position is kept even when the network has no track position for it. The manager
    // drives by pos, and the placement then stays as it was.
    pos = at;
    Trackpos track;
    if (m_manager.Network().GetTrackpos(at, track))
        SetTrackpos(track);
}

// Works out position, heading and pitch from two points on the road: the car's own and one 1 m
// ahead. Both get the same height and side offset, so the line between them runs parallel to the
// track.
void CarObject::UpdatePlacement()
{
    const Trackpos& at = GetTrackpos();
    if (!at.IsValid())
        return;
    const WorldCoordinate::Vector side = GetOffsetVector();
    auto place = [&](const Trackpos& p) {
        WorldCoordinate c = p.GetSplineCoordinate();
        c.z += GetHeightOffset();
        c.Translate(side);
        c.NormaliseIfNeeded();
        return c;
    };
    const WorldCoordinate p1 = place(at);
    StorePosition(p1);
    // The point 1 m on along the facing; at the track's end, 1 m along the tangent.
    Trackpos on = at;
    WorldCoordinate p2 = p1;
    // An Advance that succeeds without changing the track position would give two equal points and
    // no direction, so it is treated like a track end.
    if (on.Advance(1.0f) && !(on.stretchId == at.stretchId && on.distance == at.distance))
        p2 = place(on);
    else {
        const WorldCoordinate::Vector t = GetTrackDirection(false);
        p2.Translate(t);
        p2.NormaliseIfNeeded();
    }
    const WorldCoordinate::Vector d = p2.Difference(p1);
    const float across = std::sqrt(d.x * d.x + d.y * d.y);
    // A car on a road along an axis turns too: only coincident points keep the orientation.
    if (across > 1e-4f) {
        // Heading 0 faces along +y: a step of (0, 1) gives 0 and a step of (1, 0) gives minus a
        // quarter turn. Pitch is the climb over the level distance, so a rising road gives a
        // positive angle.
        m_meshHeading = std::atan2(-d.x, d.y);
        m_meshPitch = std::atan2(d.z, across);
    }
    // The mesh is drawn at the forward point p2, while the stored position is p1. Code that
    // compares the two must expect about 1 m between them.
    m_meshPosition = p2;
    Zel::Quaternion q;
    q.FromEuler(m_meshPitch, 0.0f, m_meshHeading);
    float render[3] = {p2.x, p2.y, p2.z};
    if (MapKindWorld* world = GetMapKindWorld())
        world->ToRender(p2, render);
    StoreTransform(render, q);
    UpdateSpatialIndex();
    OnPlacementChanged();
}

RoadTrafficManager::RoadTrafficManager(RoadNetwork& network, RoadTrafficWorld* route, RoadTrafficSounds* sounds,
                                       uint32_t seed)
    : m_network(network), m_route(route), m_sounds(sounds), m_random(seed)
{
}

RoadTrafficManager::~RoadTrafficManager()
{
    // The cars' destructors call back into this manager, so they have to go while its members are
    // still alive.
    RemoveAllCars();
}

float RoadTrafficManager::Random(float a, float b)
{
    if (b <= a)
        return a;
    // The distribution leaves out its upper bound, so the bound is moved up by one float step to
    // let b itself be drawn. An empty or reversed range returns a without using the generator.
    return std::uniform_real_distribution<float>(a, std::nextafter(b, std::numeric_limits<float>::max()))(m_random);
}

int32_t RoadTrafficManager::RandomInt(int32_t a, int32_t b)
{
    if (b <= a)
        return a;
    // Here b is left out: RandomInt(0, 4) gives 0 to 3. That suits picking an index from a
    // container's size.
    return std::uniform_int_distribution<int32_t>(a, b - 1)(m_random);
}

void RoadTrafficManager::ReadRouteSettings(bool onTheRight, std::vector<RoadCarSpec> specs)
{
    m_onTheRight = onTheRight;
    m_carSpecs = std::move(specs);
    // Cars run unless there is a route and it holds them. Cars already on the road are not touched
    // here.
    m_enabled = !(m_route && m_route->GetHoldCars());
}

float RoadTrafficManager::RateTimer(int32_t stretch)
{
    RoadStretchInfo info;
    if (!m_network.GetStretch(stretch, info) || info.carRate <= 0.0f)
        return 0.0f;
    // A rate is a shortest wait, not a frequency: a carRate of 10 gives waits between 10 and 30,
    // so a larger value means fewer cars.
    return Random(info.carRate, 3.0f * info.carRate);
}

void RoadTrafficManager::AddRoad(int32_t stretch)
{
    RoadStretchInfo info;
    if (!m_network.GetStretch(stretch, info) || !info.hasSpec || info.carRate <= 0.0f)
        return;
    if (m_network.IsEditInProgress() || m_network.IsExcluded(stretch))
        return;
    // A stretch that already has a spawn point is left alone, so adding it again brings neither a
    // second point nor more cars.
    for (const SpawnPoint& p : m_spawnPoints)
        if (p.stretch == stretch)
            return;
    int32_t next = -1;
    bool atStart = true;
    // Only open ends get spawn points, as elsewhere cars arrive from the neighbouring stretch. No
    // road beyond the end means direction 1, whose cars enter there and drive toward the start.
    if (!m_network.Next(stretch, true, next, atStart))
        AddSpawnPoint(stretch, 1);
    if (!m_network.Next(stretch, false, next, atStart))
        AddSpawnPoint(stretch, 0);
    // One car each way is tried at once, somewhere in the middle part, so the road need not wait
    // for its first timer.
    SpawnCar(stretch, 1, false);
    SpawnCar(stretch, 0, false);
}

void RoadTrafficManager::AddSpawnPoint(int32_t stretch, uint8_t direction)
{
    m_spawnPoints.push_back({stretch, direction, RateTimer(stretch)});
}

// Makes a car, or returns null when traffic is off, the stretch is unknown, blocked or not shown,
// the list is full, there are no car specs, or another car is too near. Callers may ignore the
// result, since the car is then in m_cars.
CarObject* RoadTrafficManager::SpawnCar(int32_t stretch, uint8_t direction, bool atEnd)
{
    RoadStretchInfo info;
    if (!m_enabled || !m_network.GetStretch(stretch, info) || m_network.IsBlocked(stretch))
        return nullptr;
    if (m_cars.size() > kMaxCars || m_carSpecs.empty())
        return nullptr;
    const bool freeway = info.hasSpec && info.freeway;
    float along = 0.0f;
    if (atEnd)
        along = direction == 1 || freeway ? info.length : 0.0f;
    else
        along = Random(0.3f * info.length, 0.7f * info.length);
    if (!m_network.IsShown(stretch))
        return nullptr;
    // Direction 1 (and every freeway car) travels from the end toward the start.
    RoadPos pos{stretch, along, direction == 0 && !freeway ? 1 : -1};
    float at[3];
    m_network.GetPosition(pos, 0.0f, at);
    for (const CarObject* c : m_cars) {
        float p[3];
        m_network.GetPosition(c->pos, c->GetTrackOffset(), p);
        // Cars of either direction and on neighbouring stretches count, because the test uses
        // positions and not distances along the road.
        if (CarzLocal::Dist2(p, at) < 25.0f * 25.0f)
            return nullptr;
    }
    const float v = info.hasSpec ? info.speed : 10.0f;
    const RoadCarSpec& spec = m_carSpecs[size_t(RandomInt(0, int32_t(m_carSpecs.size())))];
    auto* car = new CarObject(*this, spec, freeway, v, info.grounded);
    // Cars differ a little in speed, which is what makes one catch up with another: a road speed
    // of 20 gives targets from 16 to 22.
    car->targetSpeed = Random(0.8f * v, 1.1f * v);
    car->speed = car->targetSpeed;
    car->SetRoadPos(pos);
    if (m_carWorld && m_carWorld->AddCar(*car))
        car->objectId = int32_t(car->GetId());
    else {
        // Without a world that takes the car, the creation steps are done by hand and the id comes
        // from the manager's own counter.
        car->OnCreated();
        car->TakeDriveSide();
        car->objectId = m_nextId;
    }
    ++m_nextId;
    if (freeway) {
        const int32_t n = info.lanes;
        const int32_t lane = RandomInt(0, n - 1);
        // Lanes lie two kLane apart and centred on the track: with 3 lanes, lanes 0, 1 and 2 sit
        // at 2, 0 and -2 times kLane. This must follow TakeDriveSide, which would overwrite the
        // offset.
        car->SetTrackOffset(kLane * float(n - 2 * lane - 1));
        car->currentLane = lane;
    }
    m_cars.push_back(car);
    return car;
}

void RoadTrafficManager::DeleteCar(CarObject* car)
{
    // The car leaves its world list before it is deleted, so the list is not left holding a
    // dangling pointer.
    if (WorldList* list = car->GetList())
        list->Remove(car);
    delete car; // its destructor unlinks it
}

CarObject* RoadTrafficManager::PickCar(const Zel::Ray& ray) const
{
    // Returns the first car in list order that the ray hits. The distance starts afresh for each
    // car and is not compared between them.
    for (CarObject* car : m_cars) {
        MeshObject* mesh = car->GetMeshObject();
        float distance = std::numeric_limits<float>::max();
        if (mesh && mesh->IntersectRay(ray, distance, nullptr, -1))
            return car;
    }
    return nullptr;
}

void RoadTrafficManager::OnCarDestroyed(CarObject* car)
{
    // Called from the destructor, so the car is still readable. EndOvertake writes to its
    // overtakenBy, which would be too late once the destructor has finished.
    m_cars.remove(car);
    for (CarObject* c : m_cars) {
        if (c->overtakeTarget == car)
            EndOvertake(*c);
        // Nothing overtakes this car's target any more.
        if (c->overtakenBy == car)
            c->overtakenBy = nullptr;
    }
}

void RoadTrafficManager::RemoveStretch(int32_t stretch)
{
    // The cars are gathered first, because each DeleteCar takes an entry out of m_cars and would
    // upset a loop over it.
    std::vector<CarObject*> gone;
    for (CarObject* c : m_cars)
        if (c->pos.stretch == stretch)
            gone.push_back(c);
    for (CarObject* c : gone)
        DeleteCar(c);
    std::erase_if(m_spawnPoints, [stretch](const SpawnPoint& p) { return p.stretch == stretch; });
}

void RoadTrafficManager::RemoveAllCars()
{
    // The loop ends only because each deleted car removes itself from m_cars through
    // OnCarDestroyed.
    while (!m_cars.empty())
        DeleteCar(m_cars.back());
}

void RoadTrafficManager::Respawn()
{
    RemoveAllCars();
    if (!m_enabled)
        return;
    const std::vector<SpawnPoint> points = m_spawnPoints;
    for (const SpawnPoint& p : points)
        SpawnCar(p.stretch, p.direction, false);
}

void RoadTrafficManager::Enable()
{
    // Must be set before Respawn, which otherwise clears the road and returns without spawning.
    m_enabled = true;
    if (m_route)
        m_route->SetHoldCars(false);
    Respawn();
}

void RoadTrafficManager::Disable()
{
    // The spawn points stay, so Enable can fill the same roads again. Their timers go on running,
    // but SpawnCar refuses while traffic is off.
    RemoveAllCars();
    m_enabled = false;
    if (m_route)
        m_route->SetHoldCars(true);
}

void RoadTrafficManager::Update(float step, double now, bool paused)
{
    if (paused)
        return;
    // Works on a copy, since cars are deleted from m_cars during the loop.
    const std::vector<CarObject*> order(m_cars.begin(), m_cars.end());
    for (CarObject* car : order) {
        // A car deleted earlier in this step is no longer listed.
        if (std::find(m_cars.begin(), m_cars.end(), car) == m_cars.end())
            continue;
        DriveCar(*car, step, now);
        RoadPos moved = car->pos;
        // The move is tried on a copy of the position. A car that runs off the network or onto a
        // stretch that is not shown is deleted and never placed there.
        if (!CarzLocal::Move(m_network, moved, step * car->speed) || !m_network.IsShown(moved.stretch)) {
            DeleteCar(car);
            continue;
        }
        car->SetRoadPos(moved);
        RoadStretchInfo info;
        if (m_network.GetStretch(moved.stretch, info) && info.hasSpec) {
            if (info.grounded != car->groundedHeight) {
                car->groundedHeight = info.grounded;
                car->SetRoadHeight(car->groundedHeight + CarObject::kAboveRoad);
            }
        } else
            car->SetRoadHeight(CarObject::kAboveRoad);
    }
    for (SpawnPoint& p : m_spawnPoints) {
        p.timer -= step;
        if (p.timer < 0.0f) {
            // The timer restarts whether or not a car can be made, so an arrival refused because
            // the entry is occupied is skipped and the next try waits a full interval.
            p.timer = RateTimer(p.stretch);
            SpawnCar(p.stretch, p.direction, true);
        }
    }
}

// Walks the road ahead up to limit and notes the nearest car going the same way, the nearest
// oncoming one and the first crossing. With laneCheck, same-way cars in other lanes are passed
// over. Whatever was found stays in out when the road ends early.
void RoadTrafficManager::LookAhead(CarObject& car, float limit, bool laneCheck, int32_t lane, Ahead& out)
{
    struct Event
    {
        float gap;
        CarObject* car;
        const RoadCrossing* crossing;
    };
    RoadPos at = car.pos;
    float travelled = 0.0f;
    std::vector<RoadCrossing> crossings;
    for (int guard = 0; guard < 64 && travelled < limit; ++guard) {
        RoadStretchInfo info;
        if (!m_network.GetStretch(at.stretch, info))
            return;
        std::vector<Event> events;
        // Distance from the car, measured along the walk. With 40 travelled and entry at 100 going
        // down, something at 70 gives 40 - (70 - 100) = 70. Things level with or behind the car
        // come out at zero or less and are dropped.
        const auto gapTo = [&](float along) { return travelled + float(at.travel) * (along - at.along); };
        for (CarObject* c : m_cars) {
            if (c == &car || c->pos.stretch != at.stretch)
                continue;
            const float g = gapTo(c->pos.along);
            if (g > 0.0f && g <= limit)
                events.push_back({g, c, nullptr});
        }
        crossings.clear();
        m_network.GetCrossings(at.stretch, crossings);
        for (const RoadCrossing& x : crossings) {
            const float g = gapTo(x.distance);
            if (g > 0.0f && g <= limit)
                events.push_back({g, nullptr, &x});
        }
        // Nearest first, so the first match below is the closest. Being stable, the sort keeps a
        // car ahead of a crossing at the same gap.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.gap < b.gap; });
        for (const Event& e : events) {
            if (e.crossing) {
                // The crossing is copied because the event points into a local vector. The search
                // stops here whatever the crossing's state, so cars beyond it are not reported.
                out.crossingCopy = *e.crossing;
                out.crossing = &out.crossingCopy;
                out.crossingGap = e.gap;
                return;
            }
            // Compared with the direction of the walk on this stretch, not with car.pos.travel,
            // which can differ where stretches are joined end to end.
            const bool sameWay = e.car->pos.travel == at.travel;
            if (sameWay) {
                if (laneCheck && e.car->currentLane != lane)
                    continue;
                if (!out.leader) {
                    out.leader = e.car;
                    out.leaderGap = e.gap;
                }
            } else if (!out.oncoming)
                out.oncoming = e.car;
        }
        travelled += at.travel > 0 ? info.length - at.along : at.along;
        int32_t next = -1;
        bool atStart = true;
        if (!m_network.Next(at.stretch, at.travel > 0, next, atStart))
            return;
        RoadStretchInfo nextInfo;
        if (!m_network.GetStretch(next, nextInfo))
            return;
        at.stretch = next;
        at.travel = atStart ? 1 : -1;
        at.along = atStart ? 0.0f : nextInfo.length;
    }
}

void RoadTrafficManager::SetLaneOffset(CarObject& car, int32_t lanes)
{
    const float p = car.overtakeProgress;
    // During a lane change the offset slides between the two lanes. With 3 lanes, from 0 to 1 at
    // progress 0.5, it is 1 kLane, halfway between 2 and 0.
    if (car.targetLane != -1)
        car.SetTrackOffset(kLane * (float(lanes) - 1.0f -
                                    2.0f * ((1.0f - p) * float(car.currentLane) + p * float(car.targetLane))));
    else
        car.SetTrackOffset(kLane * float(lanes - 1 - 2 * car.currentLane));
}

// Chooses the car's speed and side offset for this step; Update does the moving afterwards. An
// overtaking car returns halfway, so the crossing stop, the horn and the final clamp apply only to
// cars that are not passing.
void RoadTrafficManager::DriveCar(CarObject& car, float step, double now)
{
    // Cleared each step and set again only while the car waits. Cars behind read it to tell a
    // leader in a queue from one that is merely slow.
    car.blockingObjectId = -1;
    RoadStretchInfo info;
    const bool haveInfo = m_network.GetStretch(car.pos.stretch, info) && info.hasSpec;
    const float v = haveInfo ? info.speed : 10.0f;
    // A new target is drawn only when the old one no longer fits the road. Going from 20 to 10, a
    // target of 18 is outside 8 to 11 and is replaced, while one inside the range is kept.
    if (car.targetSpeed < 0.8f * v || car.targetSpeed > 1.1f * v)
        car.targetSpeed = Random(0.8f * v, 1.1f * v);
    if (car.overtakeTarget) {
        car.hornTime = -1.0;
        float& p = car.overtakeProgress;
        if (!car.onFreeway) {
            p += 0.1f * step;
            const float goal = p > 0.2f && p < 0.6f ? 1.5f * car.overtakeTarget->targetSpeed : car.targetSpeed;
            car.speed += (goal - car.speed) * step;
            if (p > 0.5f) {
                float a[3], b[3];
                m_network.GetPosition(car.pos, car.GetTrackOffset(), a);
                m_network.GetPosition(car.overtakeTarget->pos, car.overtakeTarget->GetTrackOffset(), b);
                // Still within 8 m of the passed car, it must not pull in yet. Up to 0.6 progress
                // waits at 0.5, fully out; later it is mirrored, 0.7 to 0.3, which has the same
                // cosine, so the car does not jump sideways.
                if (CarzLocal::Dist2(a, b) < 64.0f)
                    p = p < 0.6f ? 0.5f : 1.0f - p;
            }
            if (p >= 1.0f)
                EndOvertake(car);
            // One cosine turn carries the car out and back: its own side at progress 0, the
            // opposite side at 0.5, its own side again at 1. After EndOvertake the progress is 0,
            // which also gives its own side.
            const float offset = kLane * std::cos(6.28f * car.overtakeProgress);
            car.SetTrackOffset(m_onTheRight ? -offset : offset);
        } else {
            p += 0.2f * step;
            car.speed += (car.targetSpeed - car.speed) * step;
            if (p >= 1.0f)
                EndOvertake(car);
            // Runs after EndOvertake, so a finished change is placed on the new current lane.
            SetLaneOffset(car, haveInfo ? info.lanes : 1);
        }
    }
    Ahead ahead;
    // Looks at least 250 ahead, and further above a speed of 50: at 60 it looks 300.
    LookAhead(car, std::max(250.0f, 5.0f * car.speed), car.onFreeway, car.currentLane, ahead);
    CarObject* leader = ahead.leader;
    const float dL = ahead.leaderGap;
    if (car.overtakeTarget) {
        if (car.onFreeway)
            return;
        float& p = car.overtakeProgress;
        if (leader && leader != car.overtakeTarget && leader->blockingObjectId == -1) {
            if (p > 0.75f && dL < 25.0f) {
                p += 0.1f * step;
                // Another car is close while this one is pulling back in, so it finishes the move
                // at twice the usual rate and keeps its distance from that car.
                FollowCar(car, dL, step);
            } else if (car.speed > leader->speed && dL / (car.speed - leader->speed) < 6.0f &&
                       !leader->overtakeTarget && !ahead.oncoming && !ahead.crossing) {
                StartOvertake(car, *leader);
                if (p > 0.5f)
                    p = 1.0f - p;
            }
        }
        return;
    }
    bool startedOvertake = false;
    const float r = car.radius;
    enum class Next
    {
        Leader,
        Free,
        Horn
    } next = leader ? Next::Leader : Next::Free;
    // Only the first car stops for the crossing itself; one with a leader before the crossing is
    // handled by the leader branch. A car whose own stretch is blocked drives on, so it does not
    // stay there.
    if (ahead.crossing && ahead.crossing->state != 0 && !leader) {
        if (m_network.IsBlocked(car.pos.stretch))
            next = Next::Free;
        else {
            car.blockingObjectId = ahead.crossing->objectId;
            ApproachStop(car, ahead.crossingGap - (r + 4.0f), step);
            next = Next::Horn;
        }
    }
    if (next == Next::Leader) {
        const float m = std::max(car.targetSpeed, car.speed);
        const float closing = car.speed - leader->speed;
        const bool headwayShort = closing <= 0.0f ? true : dL / closing < 10.0f;
        if ((m > leader->speed || dL < 15.0f) && (dL < 25.0f || headwayShort)) {
            if (leader->blockingObjectId != -1) {
                // Waiting passes back down the queue: each car names the one ahead, and the next
                // one then sees this car as blocked too. The stop leaves 2 between the two radii.
                car.blockingObjectId = leader->objectId;
                ApproachStop(car, dL - (r + 2.0f + leader->radius), step);
            } else if (!leader->overtakeTarget && !car.overtakenBy && dL >= 20.0f && !ahead.oncoming &&
                       !ahead.crossing && leader->speed > 0.75f * leader->targetSpeed &&
                       m - leader->speed > 0.05f * m) {
                StartOvertake(car, *leader);
                // StartOvertake may decline, for instance when the next freeway lane is occupied,
                // so the result is read back from the car.
                startedOvertake = car.overtakeTarget == leader;
            } else
                FollowCar(car, dL, step);
        } else
            FollowCar(car, dL, step);
    } else if (next == Next::Free)
        car.speed += std::max(car.targetSpeed - car.speed, 1.0f) * step;
    if (car.speed < 0.05f) {
        car.speed = 0.0f;
        // A time of zero or less means no horn is due yet. The first honk comes 30 to 90 after the
        // car stops, and later ones are spaced likewise.
        if (car.hornTime <= 0.0)
            car.hornTime = now + 30.0 + Random(0.0f, 60.0f);
        else if (now > car.hornTime) {
            car.hornTime = now + 30.0 + Random(0.0f, 60.0f);
            char file[32];
            std::snprintf(file, sizeof file, "sounds/cars/horn%d.wav", RandomInt(0, 4));
            if (m_sounds) {
                // A car in a world's track stands where its placement put
                // it; a bare one where the road network says.
                WorldCoordinate at = car.GetPosition();
                if (!car.GetTrackpos().IsValid()) {
                    float metres[3];
                    m_network.GetPosition(car.pos, car.GetTrackOffset(), metres);
                    at = WorldCoordinate(0, 0, metres[0], metres[1], metres[2]);
                }
                m_sounds->Honk(car, at, file);
            }
        }
    }
    if (!startedOvertake)
        car.speed = std::clamp(car.speed, 0.0f, std::max(car.targetSpeed, 0.0f));
}

void RoadTrafficManager::FollowCar(CarObject& car, float gap, float step)
{
    // Headway is the time needed to cover the gap. Below 1 the car brakes hard, below 1.6 gently,
    // from 1.6 to 2 it holds its speed and from 2 on it speeds up. At 20 with a gap of 24 the
    // headway is 1.2, and it loses 2 per unit of time. A standing car counts as infinitely far
    // back and so can start again.
    const float t = car.speed > 0.0f ? gap / car.speed : std::numeric_limits<float>::infinity();
    if (t < 1.0f)
        car.speed -= std::max(0.25f * car.speed, 4.0f) * step;
    else if (t < 1.6f)
        car.speed -= std::max(0.1f * car.speed, 2.0f) * step;
    else if (t >= 2.0f)
        car.speed += std::max(car.targetSpeed - car.speed, 1.0f) * step;
    car.speed = std::clamp(car.speed, 0.0f, std::max(car.targetSpeed, 0.0f));
}

void RoadTrafficManager::ApproachStop(CarObject& car, float gap, float step)
{
    // At or past the stopping point the car holds there.
    if (gap <= 0.0f) {
        car.speed = 0.0f;
        return;
    }
    if (gap < 1.0f && car.speed > 5.0f)
        car.speed = 0.0f;
    else if ((car.speed == 0.0f || gap / car.speed > 5.0f) && gap > 5.0f)
        car.speed += std::max(car.targetSpeed - car.speed, 0.5f) * step;
    else
        car.speed = std::max(0.0f, car.speed - car.speed * car.speed / (2.0f * gap) * step);
}

void RoadTrafficManager::StartOvertake(CarObject& car, CarObject& other)
{
    if (car.overtakeTarget == &other)
        return;
    if (car.onFreeway) {
        RoadStretchInfo info;
        const int32_t n = m_network.GetStretch(car.pos.stretch, info) ? info.lanes : 1;
        // A freeway pass is a change of lane, so it needs a second lane to move to.
        if (n < 2)
            return;
        if (car.currentLane == 0)
            car.targetLane = 1;
        else if (car.currentLane == n - 1)
            car.targetLane = n - 2;
        else {
            const int32_t r = RandomInt(0, 100);
            const int32_t inward = m_onTheRight ? car.currentLane - 1 : car.currentLane + 1;
            const int32_t outward = m_onTheRight ? car.currentLane + 1 : car.currentLane - 1;
            // Of the 100 possible draws, 76 go inward, which is the lower lane number when driving
            // on the right and the higher one on the left.
            car.targetLane = r <= 75 ? inward : outward;
        }
        Ahead ahead;
        LookAhead(car, 0.5f * car.speed, true, car.targetLane, ahead);
        // A car close ahead in the new lane calls the change off. The target lane is reset, as
        // SetLaneOffset would otherwise blend toward it.
        if (ahead.leader) {
            car.targetLane = -1;
            return;
        }
    }
    // When moving on to a further car, the one passed before is released first, so its back
    // pointer does not outlive the pass.
    if (car.overtakeTarget)
        car.overtakeTarget->overtakenBy = nullptr;
    car.overtakeTarget = &other;
    other.overtakenBy = &car;
}

void RoadTrafficManager::EndOvertake(CarObject& car)
{
    // Does nothing for a car that is not overtaking. Otherwise the new lane is taken over before
    // targetLane is cleared, and the other car's pointer is reset while overtakeTarget still leads
    // to it.
    if (!car.overtakeTarget)
        return;
    if (car.onFreeway && car.targetLane >= 0)
        car.currentLane = car.targetLane;
    car.targetLane = -1;
    car.overtakeProgress = 0.0f;
    car.overtakeTarget->overtakenBy = nullptr;
    car.overtakeTarget = nullptr;
}
