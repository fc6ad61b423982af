/*
 * Turns a driving input into a progress value and samples the spec's curves there to decide how
 * many particles are born and how they start. GetEmitCount sets progress and rate; Emit and
 * PreUpdateParticles then read progress, so it has to run first for them to see the current value.
 * IntegrateParticle afterwards works per particle from its age, using the wind and gravity values
 * that PreUpdateParticles stored. Without a spec the emitter stays inert: it emits nothing and
 * reports id 0 and size 1.
 */
#include "PFXEmitterTwinkles.h"

#include "PFXChunk.h"
#include "PFXManager.h"
#include "system/CXRandomGenerator.h"

#include <algorithm>
#include <cmath>

namespace pfxtwinkles {

constexpr float kPi = 3.14159265358979f;

// Codes are matched as whole values, not tested as masks: 4 and 16 share bit 4, while a combined
// code such as 3 falls to the default and adds nothing.
uint32_t FaceBit(uint32_t code)
{
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
    case 16:
        return 4;
    case 8:
        return 0x20;
    case 32:
        return 0x40;
    default:
        return 0;
    }
}

// The largest value of one column over a curve's keys, never below 0.
template <size_t N>
float Largest(const PFXCurve<N>& curve, size_t column)
{
    float largest = 0;
    for (const auto& key : curve.keys)
        largest = std::max(largest, key.v[column]);
    return largest;
}

// A zero range returns without drawing from the generator, so unspread values do not advance the
// random sequence.
float Spread(CXRandomGenerator& random, float range)
{
    return range != 0 ? random.NextFloat(-range, range) : 0.0f;
}

} // namespace pfxtwinkles

PFXEmitterTwinkles::PFXEmitterTwinkles(PFXManager* owner, std::unique_ptr<PFXAttachment> attachment,
                                       CXAutoReference<PFXEmitterTwinklesSpec> twinkleSpec, SPVariableGroup* variables,
                                       uint64_t identity)
    : PFXDrivenEmitter(owner, std::move(attachment), identity), spec(std::move(twinkleSpec))
{
    if (!spec.Get())
        return;
    const PFXEmitterTwinklesSpec& s = *spec;
    for (int k = 0; k < 3; ++k)
        offset[k] = s.offset[k];
    // With an attachment present the spec's orientation is ignored and the emitter's own is left
    // alone.
    if (!m_attachment) {
        orientation.x = s.orientation[0];
        orientation.y = s.orientation[1];
        orientation.z = s.orientation[2];
        orientation.w = s.orientation[3];
    }
    textureKUID = s.texture;
    enabled = s.enabled;
    collisionFlags = (s.groundCollision ? kCollideGround : 0u) | (s.staticCollision ? kCollideStatic : 0u) |
                     (s.dynamicCollision ? kCollideDynamic : 0u);
    flags = kPhysicsDriven;
    RefreshPhysicsFlag();
    faceMode = s.faceMode + pfxtwinkles::FaceBit(s.faceCode);
    switch (s.mode) {
    case PFXEmitterTwinklesSpec::kTime:
        m_source = Source::Age;
        break;
    case PFXEmitterTwinklesSpec::kTimeOfDay:
        m_source = Source::TimeOfDay;
        break;
    // The input is fixed at 1, so progress comes from scale + shift alone.
    case PFXEmitterTwinklesSpec::kConstant:
        input.Set(1);
        break;
    // The remaining modes read values from the owner's group; without one the input is left
    // unbound and BindTunnel still runs.
    default:
        if (!variables)
            break;
        if (s.mode == PFXEmitterTwinklesSpec::kAnim) {
            variables->Bind(input, "cycle");
            variables->Bind(rateScale, "cyclespeed");
        } else if (s.mode == PFXEmitterTwinklesSpec::kSpeed) {
            variables->Bind(input, "velocity");
        } else {
            variables->Bind(input, s.modeText.TextOrEmpty());
        }
        break;
    }
    BindTunnel(variables);
}

PFXEmitterTwinkles::~PFXEmitterTwinkles() = default;

uint64_t PFXEmitterTwinkles::GetSpecID() const
{
    return spec.Get() ? spec->id : 0;
}

// An upper bound over all progress values: it adds the largest key values even if they never occur
// together. With size keys 2 to 5, a size curve peaking at 1 and jitter 0.5 it gives 3 * 1 + 0.5 +
// 2 = 5.5.
float PFXEmitterTwinkles::GetMaxParticleSize() const
{
    if (!spec.Get())
        return 1.0f;
    const PFXEmitterTwinklesSpec& s = *spec;
    float range = 0;
    for (const auto& key : s.sizeRange.keys)
        range = std::max(range, key.v[1] - key.v[0]);
    return range * pfxtwinkles::Largest(s.sizeOverAge, 0) + pfxtwinkles::Largest(s.sizeJitter, 0) +
           pfxtwinkles::Largest(s.sizeRange, 0);
}

int32_t PFXEmitterTwinkles::GetEmitCount(float dt)
{
    if (!spec.Get())
        return 0;
    const PFXEmitterTwinklesSpec& s = *spec;
    if (SilentInTunnel())
        return 0;
    if (s.mode == PFXEmitterTwinklesSpec::kTime) {
        float u = Input();
        if (s.loopEnd > 0)
            u = std::fmod(u, s.loopEnd);
        // Timed effects end at 1: with scale 0.2 and no loop, age 4 gives 0.8 and age 5 gives -1,
        // which stops emission below. With loopEnd 4, age 5 wraps to 1 and gives 0.2.
        progress = std::max(u * s.scale, 0.0f);
        if (progress >= 1)
            progress = -1;
    } else {
        // Here the end is held, not terminal: without a loop, scale 0.5, shift 0.25 and input 3
        // give 1.75, clamped to 1, and emission goes on at that point of the curves.
        float u = s.scale * Input() + s.shift;
        u = s.loopEnd > 0 ? std::fmod(u, s.loopEnd) : std::min(u, 1.0f);
        progress = std::max(u, 0.0f);
    }
    if (progress < 0) {
        rate = 0;
        return 0;
    }
    rate = s.rate.SampleValue(progress) * rateScale.Get();
    return PFXEmitter::GetEmitCount(dt);
}

void PFXEmitterTwinkles::PreUpdateParticles(std::vector<PFXParticle>&)
{
    if (!spec.Get())
        return;
    accelZ = spec->gravity.SampleValue(progress);
    windFactor = spec->windFactor.SampleValue(progress);
}

void PFXEmitterTwinkles::Emit(float dt, int32_t count, PFXChunk* target)
{
    // A count of zero has to leave here, since the step below divides by it.
    if (!spec.Get() || !target || count <= 0)
        return;
    const PFXEmitterTwinklesSpec& s = *spec;
    const float at = std::max(progress, 0.0f);
    const float life = s.lifetime.SampleValue(at);
    const float lifeSpread = s.lifetimeSpread.SampleValue(at);
    const auto spread = s.positionSpread.Sample(at);
    const auto speed = s.velocity.Sample(at);
    const float forward = s.forwardSpread.SampleValue(at);
    const float spin = s.spinRange.SampleValue(at);
    const auto sizes = s.sizeRange.Sample(at);
    const float jitter = s.sizeJitter.SampleValue(at);
    const auto startColour = s.colour.Sample(0);
    const float startSize = s.sizeOverAge.SampleValue(0);

    float p[3], o[3];
    BeginEmission(target->origin, p, o);
    PFXChunk* slot = target;
    // Births are spread back over the frame: dt 0.1 and count 4 give ages 0, 0.025, 0.05 and
    // 0.075, placed from the current position towards the last one so a moving emitter leaves no
    // clumps.
    const float step = dt / float(count);
    for (int32_t i = 0; i < count; ++i) {
        const float t = float(i) / float(count);
        PFXParticle q;
        q.lifetime = life + pfxtwinkles::Spread(random, lifeSpread);
        // A particle that would already have outlived its life by the frame's end is not spawned.
        if (float(i) * step > q.lifetime)
            continue;
        for (int c = 0; c < 3; ++c)
            q.position[c] =
                p[c] + (lastSpawnPosition[c] - p[c]) * t + o[c] + pfxtwinkles::Spread(random, spread[size_t(c)]);
        // Local y is the forward axis with a base speed; x and z hold symmetric ranges. Inherited
        // velocity is added after the rotation, as it is not in the emitter's local axes.
        const Zel::Vector3 v = orientation.RotateVector(Zel::Vector3{pfxtwinkles::Spread(random, speed[0]),
                                                                     speed[1] + pfxtwinkles::Spread(random, forward),
                                                                     pfxtwinkles::Spread(random, speed[2])});
        q.velocity[0] = v.x;
        q.velocity[1] = v.y;
        q.velocity[2] = v.z;
        if (s.inheritVelocity > 0)
            for (int c = 0; c < 3; ++c)
                q.velocity[c] += s.inheritVelocity * velocityEstimate[c];
        if (spin != 0) {
            q.rotation = random.NextFloat(0, 2 * pfxtwinkles::kPi);
            q.spin = random.NextFloat(-spin, spin);
        } else {
            q.rotation = q.spin = 0;
        }
        const float base = sizes[0] + pfxtwinkles::Spread(random, jitter);
        // The colour rate slots carry the particle's base size and size range instead, because
        // IntegrateParticle samples colour directly and needs these two to rebuild the size. Sizes
        // 2 and 5 without jitter store 2 and 3; a curve value of 0.5 then gives 3.5.
        q.colourRate[0] = base;
        q.colourRate[1] = sizes[1] - sizes[0];
        q.size = q.radius = startSize * (sizes[1] - sizes[0]) + base;
        for (int c = 0; c < 4; ++c)
            q.colour[c] = startColour[size_t(c)];
        q.sizeRate = 0;
        SpawnParticle(float(i) * step, slot, q, p);
    }
    for (int c = 0; c < 3; ++c)
        lastSpawnPosition[c] = p[c];
}

void PFXEmitterTwinkles::IntegrateParticle(float dt, float, float, PFXParticle& p, bool force)
{
    const float* wind = manager ? manager->GetWind() : nullptr;
    const float w[3] = {wind ? wind[0] * windFactor : 0, wind ? wind[1] * windFactor : 0,
                        wind ? wind[2] * windFactor : 0};
    // For physics-driven particles wind acts as an acceleration and the position is left alone
    // here; otherwise, or when forced, wind shifts the position without building up in the
    // velocity.
    if ((flags & kPhysicsDriven) && !force) {
        for (int c = 0; c < 3; ++c)
            p.velocity[c] += w[c] * dt;
    } else {
        for (int c = 0; c < 3; ++c)
            p.position[c] += (p.velocity[c] + w[c]) * dt;
    }
    p.velocity[2] -= accelZ * dt;
    if (spec.Get()) {
        const PFXEmitterTwinklesSpec& s = *spec;
        // Drag is a percentage lost per second, independent of frame length: 20 keeps 0.8 of the
        // speed after one second, whether taken in one step or many.
        for (int c = 0; c < 3; ++c)
            p.velocity[c] *= std::pow(1 - 0.01f * s.drag[c], dt);
        p.velocity[2] = std::max(p.velocity[2], s.minVerticalSpeed);
        p.velocity[2] = std::min(p.velocity[2], s.maxVerticalSpeed);
        // Size runs on its own clock and holds its final value: with inverseSizeTime 0.5 the curve
        // ends after 2 seconds, however long the particle lives.
        const float sizeAge = std::min(p.age * s.inverseSizeTime, 1.0f);
        p.size = p.radius = s.sizeOverAge.SampleValue(sizeAge) * p.colourRate[1] + p.colourRate[0];
        const auto colour = s.colour.Sample(p.lifetime > 0 ? p.age / p.lifetime : 1);
        for (int c = 0; c < 4; ++c)
            p.colour[c] = colour[size_t(c)];
    }
    p.rotation += p.spin * dt;
}
