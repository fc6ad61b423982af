/*
 * Runs a vehicle's effect emitters and feeds them its speed, load and cycle. Start posts two sets,
 * the effects listed in the vehicle's spec and one smoke emitter for each exhaust point, and binds
 * each set to its own group of variables. Update writes the vehicle's present values into those
 * variables and switches the drain cocks' emitters when the cocks change. Stop ends both sets;
 * Start calls it first, so starting again replaces what was running.
 */
#include "world/VehicleEffects.h"

#include "PFXEmitterRegistry.h"
#include "renderables/W2AttachmentPoint.h"
#include "specs/MOVehicleAssetSpec.h"
#include "vehicle/MOVehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

VehicleEffects::VehicleEffects(MOVehicle& vehicle) : m_vehicle(vehicle) {}

VehicleEffects::~VehicleEffects()
{
    Stop();
}

size_t VehicleEffects::Start(PFXManager& manager, W2RenderWorld* world, W2AttachmentPoint& attachment)
{
    Stop();
    const std::vector<uint64_t>& specs = m_vehicle.Spec().GetEffectSpecIds();
    std::vector<W2AttachmentPoint*> exhausts;
    char name[32] = "a.exhaust0";
    // Exhaust points are numbered from 0 without gaps, and the first missing number ends the
    // search: with points 0, 1 and 3, only 0 and 1 smoke.
    for (int n = 1; W2AttachmentPoint* point = attachment.FindChild(Zel::PString(name)); ++n) {
        exhausts.push_back(point);
        std::snprintf(name, sizeof name, "a.exhaust%d", n);
    }
    if (specs.empty() && exhausts.empty())
        return 0;
    // A new group a start: the manager's thread may still hold the last.
    auto variables = std::make_shared<SPVariableGroup>();
    variables->Bind(m_velocity, "velocity");
    variables->Bind(m_load, "load");
    variables->Bind(m_cycle, "cycle");
    variables->Bind(m_cycleSpeed, "cyclespeed");
    variables->Bind(m_cycleSpeed2, "cyclespeed2");
    // Fills the variables before the emitters start, so they do not begin on values left from an
    // earlier run.
    Update();
    // The exact name comes first, then a child whose name ends in it. The drain cock search below
    // takes exact names only.
    const auto findPoint = [&attachment](const Zel::PString& name) {
        W2AttachmentPoint* point = attachment.FindChild(name);
        return point ? point : attachment.FindChildBySuffix(name.TextOrEmpty());
    };
    const uint64_t owner = uint64_t(m_vehicle.GetVehicleId());
    m_emitters.Start(manager, world, specs, attachment, findPoint, std::move(variables), owner);
    // The drain cocks' emitters, numbered as the start posted them (a spec
    // no longer registered posts none).
    std::vector<size_t> drains;
    size_t posted = 0;
    std::vector<std::string> drainPoints;
    for (const uint64_t id : specs) {
        const CXAutoReference<PFXEmitterSpec> spec = PFXManagerStatic::Get().FindEmitterSpec(id);
        if (!spec.Get())
            continue;
        const char* name = spec->attachment.TextOrEmpty();
        if (IsDrainCockPoint(name) && attachment.FindChild(spec->attachment)) {
            const bool known = std::find(drainPoints.begin(), drainPoints.end(), name) != drainPoints.end();
            // The limit is on different points, not emitters: a further emitter at a point already
            // known is still taken once the limit is reached.
            if (known || drainPoints.size() < kMaxDrainCocks) {
                if (!known)
                    drainPoints.emplace_back(name);
                drains.push_back(posted);
            }
        }
        // Counts each registered spec, drain cock or not, to match the emitters' order. With an
        // unregistered spec, a plain one and a drain cock, the drain cock's index is 1.
        ++posted;
    }
    // A post that failed would shift the numbers: then none is a drain cock's.
    if (posted == m_emitters.GetKeys().size())
        m_drainCocks = std::move(drains);
    // The Update above has already noted the cocks' state while the list was still empty. Without
    // this reset ShowDrainCocks would see no change and leave the new emitters unswitched.
    m_drainCocksShown = -1;
    ShowDrainCocks();
    auto exhaust = std::make_shared<SPVariableGroup>();
    exhaust->Bind(m_exhaustVelocity, "velocity");
    exhaust->Bind(m_exhaustLoad, "load");
    Update();
    // Started with no specs; the smoke emitters are added one by one below, each on its own
    // exhaust point.
    m_exhaust.Start(manager, world, {}, attachment, nullptr, std::move(exhaust), owner);
    const uint64_t smoke = m_vehicle.Spec().GetExhaustSmokeSpecId();
    const Zel::Quaternion* facing = nullptr;
    Zel::Quaternion turn;
    const CXAutoReference<PFXEmitterSpec> spec = PFXManagerStatic::Get().FindEmitterSpec(smoke);
    if (const auto* smokeSpec = dynamic_cast<const PFXEmitterSmokeSpec*>(spec.Get()))
        facing = FacingOf(smokeSpec->direction, turn) ? &turn : nullptr;
    for (W2AttachmentPoint* point : exhausts) {
        // Without a usable direction in the smoke spec the point keeps the orientation it has.
        if (facing)
            point->SetLocalOrientation(*facing);
        m_exhaust.Add(smoke, *point);
    }
    return m_emitters.GetKeys().size() + m_exhaust.GetKeys().size();
}

bool VehicleEffects::FacingOf(const float direction[3], Zel::Quaternion& out)
{
    const Zel::Vector3 d{direction[0], direction[1], direction[2]};
    // Written as a negated comparison so that a direction holding NaN is refused along with one
    // that is too short.
    if (!(d.x * d.x + d.y * d.y + d.z * d.z > kFacingLength * kFacingLength))
        return false;
    // The up vector must not be parallel to the direction: for a direction of (0, 0, 1) the x axis
    // is used instead of z.
    const Zel::Vector3 up = std::fabs(d.z) < 0.6f ? Zel::Vector3{0, 0, 1} : Zel::Vector3{1, 0, 0};
    out.LookAlongY(d, up);
    return true;
}

CXAutoReference<PFXEmitterSmokeSpec> VehicleEffects::MakeExhaustSpec(const VehicleExhaustSmoke& smoke)
{
    auto spec = CXAutoReference<PFXEmitterSmokeSpec>::Adopt(new PFXEmitterSmokeSpec());
    PFXEmitterSmokeSpec& s = *spec;
    s.groundCollision = s.staticCollision = s.dynamicCollision = true;
    s.texture = VehicleExhaustSmoke::kTexture;
    s.mode = 4; // no configuration word selects it: the vehicle feeds its speed and load
    for (int i = 0; i < 4; ++i) {
        s.colour[i] = smoke.color[i];
        s.endColour[i] = smoke.endColor[i];
    }
    s.cone[0] = 0.3f * smoke.random;
    s.cone[1] = 0.3f * smoke.random;
    s.cone[2] = 1.0f;
    s.accelHorizontal = 0.1f;
    s.accelVertical = 0.0f;
    s.direction[0] = s.direction[1] = 0.0f;
    s.direction[2] = 1.0f;
    s.enabled = true;
    s.faceMode |= PFXEmitterSpec::kFaceCamera;
    s.interpolate = true;
    s.scale = 1.0f;
    s.shift = 0.0f;
    s.loop = -1.0f;
    s.maxRate = 10.0f;
    s.minRate = 1.0f;
    // Two keyframes, one from 0 and one from fastSpeed. The height setting counts only in the
    // first: a height of 2 gives a velocity of 3, while the second has 1.5 whatever the height.
    const struct
    {
        float start, rate, velocity, life;
    } keys[2] = {{0.0f, 0.2f, smoke.height + 1.0f, smoke.slowLife}, {smoke.fastSpeed, 0.1f, 1.5f, smoke.fastLife}};
    for (const auto& k : keys) {
        PFXSmokeKeyframe key;
        key.start = k.start;
        key.period = -1.0f;
        for (int i = 0; i < 4; ++i) {
            key.colour[i] = smoke.color[i];
            key.endColour[i] = smoke.endColor[i];
        }
        key.rate = k.rate;
        key.velocity = k.velocity;
        key.lifetime = k.life;
        key.minSize = 0.25f;
        // The largest size grows with the lifetime: 2 gives 1.45, and 0 gives 0.25, the same as
        // the smallest size.
        key.maxSize = 0.6f * k.life + 0.25f;
        key.mass = 1.0f;
        key.massScale = key.drag = key.spring = key.dampening = 0.0f;
        key.physicsDelay = k.life;
        s.keyframes.push_back(key);
    }
    return spec;
}

void VehicleEffects::Stop()
{
    m_emitters.Stop();
    m_exhaust.Stop();
    // The indexes refer to the emitters just stopped and mean nothing for the next set.
    m_drainCocks.clear();
    m_drainCocksShown = -1;
}

bool VehicleEffects::IsDrainCockPoint(const char* name)
{
    // Accepts the bare name or one more character: a.drain and a.drain1 pass, a.drain10 does not.
    return name && std::strncmp(name, "a.drain", 7) == 0 && std::strlen(name) <= 8;
}

// Passes on changes only. The value -1 matches neither open nor shut, so the first call after a
// start or stop goes through.
void VehicleEffects::ShowDrainCocks()
{
    const int32_t open = m_vehicle.GetDrainCocks() ? 1 : 0;
    if (open == m_drainCocksShown)
        return;
    m_drainCocksShown = open;
    for (const size_t index : m_drainCocks)
        m_emitters.SetEnabledAt(index, open != 0);
}

void VehicleEffects::Update()
{
    const float speed = std::fabs(m_vehicle.GetVelocity());
    m_velocity.Set(std::isfinite(speed) ? speed : 0.0f);
    m_exhaustVelocity.Set(m_velocity.Get());
    const MOVehicle::Controllers& c = m_vehicle.GetControllers();
    m_load.Set(c.load);
    // The finite test is needed because clamp lets NaN through. The exhaust gets the load held
    // between 0 and 1 and then scaled, whereas the listed effects get it as it is.
    m_exhaustLoad.Set(std::isfinite(c.load) ? std::clamp(c.load, 0.0f, 1.0f) * kExhaustLoadScale : 0.0f);
    m_cycle.Set(c.cycle);
    m_cycleSpeed.Set(c.cycleSpeed);
    m_cycleSpeed2.Set(c.cycleSpeed2);
    ShowDrainCocks();
}
