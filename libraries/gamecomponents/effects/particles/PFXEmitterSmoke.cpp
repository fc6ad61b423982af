/*
 * Turns a driving input into a place on a keyframe list and releases particles whose look and
 * motion come from there. The constructor copies the spec's settings and binds the owner's
 * variables that the mode needs. GetEmitCount leaves keyIndex and keyFraction for Emit, so it must
 * run first in each frame. Emit stores rates of change in each record, which IntegrateParticle
 * applies step by step; PreUpdateParticles gathers contact forces, which the following integration
 * uses and clears.
 */
#include "PFXEmitterSmoke.h"

#include "PFXChunk.h"
#include "PFXManager.h"

#include <algorithm>
#include <cmath>

namespace pfxsmoke {

constexpr float kPi = 3.14159265358979f;

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

} // namespace pfxsmoke

PFXEmitterSmoke::PFXEmitterSmoke(PFXManager* owner, std::unique_ptr<PFXAttachment> attachment,
                                 CXAutoReference<PFXEmitterSmokeSpec> smokeSpec, SPVariableGroup* variables,
                                 uint64_t identity)
    : PFXDrivenEmitter(owner, std::move(attachment), identity), spec(std::move(smokeSpec))
{
    restitution = 0.1f;
    tangentialKeep = 0.9f;
    if (spec.Get()) {
        textureKUID = spec->texture;
        faceMode = spec->faceMode;
        accelZ = spec->accelVertical;
        enabled = spec->enabled;
        for (int k = 0; k < 3; ++k)
            cone[k] = spec->cone[k];
        maxRate = spec->maxRate;
        minRate = spec->minRate;
        collisionFlags = (spec->groundCollision ? kCollideGround : 0u) | (spec->staticCollision ? kCollideStatic : 0u) |
                         (spec->dynamicCollision ? kCollideDynamic : 0u);
    }
    // The collision bits changed after the base constructor derived the physics flag, so it is
    // worked out again here.
    flags = kPhysicsDriven;
    RefreshPhysicsFlag();
    // A missing spec counts as mode 0, so the default case can read the spec's text without a null
    // check.
    const int32_t mode = spec.Get() ? spec->mode : 0;
    if (!variables) {
        m_source = Source::Age;
        return;
    }
    switch (mode) {
    case 0:
        m_source = Source::Age;
        break;
    case 1:
        variables->Bind(input, "cycle");
        variables->Bind(rateScale, "cyclespeed");
        break;
    case 2:
        variables->Bind(input, "velocity");
        break;
    case 3:
        m_source = Source::TimeOfDay;
        break;
    case 4:
        variables->Bind(input, "velocity");
        variables->Bind(rateScale, "load");
        break;
    case 7:
        variables->Bind(input, "cycle");
        variables->Bind(rateScale, "cyclespeed2");
        break;
    default:
        variables->Bind(input, spec->modeText.TextOrEmpty());
        break;
    }
    BindTunnel(variables);
}

PFXEmitterSmoke::~PFXEmitterSmoke() = default;

uint64_t PFXEmitterSmoke::GetSpecID() const
{
    return spec.Get() ? spec->id : 0;
}

float PFXEmitterSmoke::GetMaxParticleSize() const
{
    if (!spec.Get() || spec->keyframes.empty())
        return 1.0f;
    float largest = 0;
    for (const PFXSmokeKeyframe& k : spec->keyframes)
        largest = std::max(largest, k.maxSize);
    // The end size in Emit is (2 - r1) * maxSize with r1 down to 0.9, hence the factor of 1.1.
    return 1.1f * largest;
}

int32_t PFXEmitterSmoke::GetEmitCount(float dt)
{
    if (!spec.Get() || spec->keyframes.empty())
        return 0;
    const PFXEmitterSmokeSpec& s = *spec;
    if (SilentInTunnel())
        return 0;
    keyFraction = 0;
    const bool puffs = s.mode == PFXEmitterSmokeSpec::kAnim2;
    float u = s.scale * Input() + s.shift;
    if (puffs)
        u = std::fmod(u, 1.0f);
    u = std::max(u, 0.0f);
    // Folds the input into the loop: with delay 1, loop 2 and amount 3, an input of 6 becomes
    // fmod(5, 2) + 1 = 2. Beyond the last repeat, at 7, the extra repeats are subtracted instead,
    // so 8 becomes 4 and playback runs on after the loop.
    if (s.loop > 0 && u > s.loopDelay + s.loop) {
        if (s.loopAmount != 0 && u > s.loopAmount * s.loop + s.loopDelay)
            u -= (s.loopAmount - 1) * s.loop;
        else
            u = std::fmod(u - s.loopDelay, s.loop) + s.loopDelay;
    }
    float scale = rateScale.Get();
    bool continuous = false;
    if (puffs) {
        // Above the threshold the separate puffs merge into a steady stream: the scale is held at
        // the threshold and the rate is later multiplied by chuffs.
        continuous = scale > s.puffThreshold;
        if (continuous) {
            u = s.puffSelector;
            scale = s.puffThreshold;
        } else {
            const float cycle = u;
            // A puff is due when the cycle crosses a multiple of 1/chuffs: with 4 chuffs, 0.24 to
            // 0.26 goes from 0 to 1 and selects puffSelector, while 0.26 to 0.30 stays at 1 and
            // selects 0.
            u = int32_t(float(s.chuffs) * lastCycle) != int32_t(float(s.chuffs) * cycle) ? s.puffSelector : 0.0f;
            lastCycle = cycle;
        }
    }
    keyIndex = 0;
    const PFXSmokeKeyframe* found = nullptr;
    size_t index = s.keyframes.size();
    // Searches from the end for the latest keyframe already started, so the list must ascend by
    // start. A negative period never runs out; an expired one leaves a gap with no emission.
    while (index-- > 0) {
        const PFXSmokeKeyframe& k = s.keyframes[index];
        if (k.start <= u) {
            if (!(k.period >= 0 && u >= k.start + k.period))
                found = &k;
            break;
        }
    }
    if (!found) {
        const PFXSmokeKeyframe& last = s.keyframes.back();
        // A timed effect past its last keyframe switches itself off; if enabled again, its next
        // emission starts a fresh path.
        if (s.mode == PFXEmitterSmokeSpec::kTime && ownTime >= last.start + last.period) {
            enabled = false;
            firstEmission = true;
        }
        rateCarry = 0;
        return 0;
    }
    keyIndex = uint32_t(index);
    float r = found->rate;
    if (s.interpolate && index + 1 < s.keyframes.size()) {
        const PFXSmokeKeyframe& next = s.keyframes[index + 1];
        // The next keyframe was passed over because it starts after u, so the divisor is positive.
        // Starts of 2 and 6 with u at 3 give 0.25, and rates of 10 and 30 then give 15.
        keyFraction = (u - found->start) / (next.start - found->start);
        r = pfxsmoke::Lerp(found->rate, next.rate, keyFraction);
    }
    r *= scale;
    r *= random.NextFloat(0.8f, 1.2f);
    // A single puff is released as one batch, so the rate serves as a count, without dt or carry.
    if (puffs && !continuous)
        return int32_t(std::min(r, maxRate));
    if (puffs)
        r *= float(s.chuffs);
    r = std::min(r, maxRate);
    if (minRate > r)
        r = 0;
    rate = r;
    return PFXEmitter::GetEmitCount(dt);
}

void PFXEmitterSmoke::Emit(float dt, int32_t count, PFXChunk* target)
{
    if (!spec.Get() || spec->keyframes.empty())
        return;
    const PFXEmitterSmokeSpec& s = *spec;
    float p[3], o[3];
    // Read before BeginEmission clears the flag. A new path starts with a zero velocity estimate,
    // so its first particles inherit no motion.
    const bool first = firstEmission;
    BeginEmission(target->origin, p, o);
    if (first) {
        for (float& v : velocityEstimate)
            v = 0;
    } else {
        // Leads the emission point along the estimated velocity, by at most 0.02 s so that a long
        // frame cannot throw it far ahead.
        const float ahead = std::min(dt, 0.02f);
        for (int k = 0; k < 3; ++k)
            p[k] += velocityEstimate[k] * ahead;
    }
    const size_t k = std::min<size_t>(keyIndex, s.keyframes.size() - 1);
    const PFXSmokeKeyframe& a = s.keyframes[k];
    const PFXSmokeKeyframe& b = k + 1 < s.keyframes.size() ? s.keyframes[k + 1] : a;
    const float f = keyFraction;
    // Speed, lifetime and sizes blend between the two keyframes; colour, mass and drag below come
    // from the earlier one alone.
    const float speed = pfxsmoke::Lerp(a.velocity, b.velocity, f);
    const float lifetime = pfxsmoke::Lerp(a.lifetime, b.lifetime, f);
    const float minSize = pfxsmoke::Lerp(a.minSize, b.minSize, f);
    const float maxSize = pfxsmoke::Lerp(a.maxSize, b.maxSize, f);
    PFXChunk* slot = target;
    const float step = dt / float(count);
    for (int32_t i = 0; i < count; ++i) {
        const float t = float(i) / float(count);
        const float r1 = random.NextFloat(0.9f, 1.1f);
        const float r2 = random.NextFloat(0.9f, 1.1f);
        PFXParticle q;
        // The floor keeps the rates below from dividing by zero.
        q.lifetime = std::max((2 - r1) * lifetime, 0.001f);
        if (float(i) * step > q.lifetime)
            continue;
        for (int c = 0; c < 3; ++c)
            q.position[c] = p[c] + (lastSpawnPosition[c] - p[c]) * t + o[c];
        // Along the point's own y axis, turned as the point turns its children.
        const Zel::Vector3 direction = orientation.RotateVector(
            Zel::Vector3{random.NextFloat(-cone[0], cone[0]), cone[2], random.NextFloat(-cone[1], cone[1])});
        const float length =
            std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        const float d[3] = {length > 0 ? direction.x / length : 0, length > 0 ? direction.y / length : 0,
                            length > 0 ? direction.z / length : 0};
        for (int c = 0; c < 3; ++c)
            q.velocity[c] = d[c] * r1 * speed + s.inheritVelocity * velocityEstimate[c];
        for (int c = 0; c < 4; ++c) {
            q.colour[c] = a.colour[c];
            q.colourRate[c] = (a.endColour[c] - a.colour[c]) / q.lifetime;
        }
        q.SetMass(a.mass);
        // Mass falls evenly to mass * massScale: mass 2, scale 0.25 and a lifetime of 3 s lose 0.5
        // a second and end at 0.5.
        q.massRate = q.mass * (1 - a.massScale) / q.lifetime;
        q.size = q.radius = r2 * minSize;
        q.sizeRate = ((2 - r1) * maxSize - q.size) / q.lifetime;
        q.rotation = random.NextFloat(0, 2 * pfxsmoke::kPi);
        q.spin = random.NextFloat(-1, 1);
        q.drag = a.drag;
        q.spring = a.spring;
        q.damping = a.dampening;
        q.physicsDelay = a.physicsDelay;
        SpawnParticle(float(i) * step, slot, q, p);
    }
    for (int c = 0; c < 3; ++c)
        lastSpawnPosition[c] = p[c];
}

void PFXEmitterSmoke::PreUpdateParticles(std::vector<PFXParticle>& particles)
{
    if (!spec.Get() || !spec->steamPhysics)
        return;
    for (size_t qi = particles.size(); qi-- > 0;) {
        PFXParticle& q = particles[qi];
        // The delay is a fraction of the lifetime, not seconds. It is tested for the outer
        // particle alone, so a younger one can still be pushed by an older one.
        if (!(std::min(q.age / q.lifetime, 1.0f) > q.physicsDelay))
            continue;
        int contacts = 0;
        for (size_t ri = particles.size(); ri-- > 0;) {
            if (ri == qi)
                continue;
            PFXParticle& r = particles[ri];
            float n[3];
            float d2 = 0;
            for (int c = 0; c < 3; ++c) {
                n[c] = q.position[c] - r.position[c];
                d2 += n[c] * n[c];
            }
            const float reach = q.size + r.size;
            const float d = d2 - reach * reach;
            if (d > 0)
                continue;
            const float length = std::sqrt(d2);
            for (float& c : n)
                c = length > 0 ? c / length : 0;
            const float m = (q.velocity[0] - r.velocity[0]) * n[0] + (q.velocity[1] - r.velocity[1]) * n[1] +
                            (q.velocity[2] - r.velocity[2]) * n[2];
            // Only approaching pairs get the impulse. With both inverse masses 1 and m at -2, j is
            // -0.04, so each gains 0.04 away from the other and the closing speed falls to 1.92.
            if (m < 0) {
                const float j = m * 0.04f / (q.inverseMass + r.inverseMass);
                for (int c = 0; c < 3; ++c) {
                    q.velocity[c] -= n[c] * j * q.inverseMass;
                    r.velocity[c] += n[c] * j * r.inverseMass;
                }
            }
            const float reach2 = reach * reach;
            // IntegrateParticle subtracts this force, so a negative value pushes the pair apart. A
            // distance of 1 with a reach of 2 gives d = -3 and scales the summed springs by -0.75.
            const float force = (reach2 > 0 ? (q.spring + r.spring) * d / reach2 : 0) + (q.damping + r.damping) * m;
            for (int c = 0; c < 3; ++c) {
                q.force[c] += n[c] * force;
                r.force[c] -= n[c] * force;
            }
            // Limits the contacts handled for each outer particle, which bounds the work in a
            // dense cloud.
            if (++contacts >= 6)
                break;
        }
    }
}

void PFXEmitterSmoke::IntegrateParticle(float dt, float, float, PFXParticle& p, bool force)
{
    p.size += p.sizeRate * dt;
    p.radius += p.sizeRate * dt;
    for (int c = 0; c < 4; ++c)
        p.colour[c] += p.colourRate[c] * dt;
    p.rotation += p.spin * dt;
    const float* wind = manager ? manager->GetWind() : nullptr;
    const float horizontal = spec.Get() ? spec->accelHorizontal : 0;
    const bool steam = spec.Get() && spec->steamPhysics;
    float a[3] = {0, 0, accelZ};
    for (int c = 0; c < 3; ++c) {
        if (wind)
            a[c] += horizontal * wind[c];
        if (steam)
            a[c] -= p.drag * p.velocity[c] + p.inverseMass * p.force[c];
        p.velocity[c] += a[c] * dt * 0.75f;
    }
    // The velocity is updated first, so the move uses the new value; physics-driven particles move
    // here only in the forced step at spawn.
    if (!((flags & kPhysicsDriven) && !force))
        for (int c = 0; c < 3; ++c)
            p.position[c] += p.velocity[c] * dt;
    // PreUpdateParticles adds to these sums, so what is left over would be applied again in the
    // next step.
    for (float& c : p.force)
        c = 0;
    p.SetMass(p.mass - p.massRate * dt);
}
