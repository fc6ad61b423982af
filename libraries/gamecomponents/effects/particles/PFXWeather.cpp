/*
 * Emits rain and snow that fall in straight lines, and tiles their emitters in a square grid
 * around the camera. GetEmitCount takes the current rate from the world before the base class
 * works out a count, and Emit then spreads that many particles over the step and hands them to
 * SpawnParticle. The grid's constructor gives its emitters no position, so Recentre has to run
 * before they lie around the camera.
 */
#include "PFXWeather.h"

#include "PFXChunk.h"
#include "PFXManager.h"
#include "system/CXRandomGenerator.h"

#include <cmath>

namespace pfxweather {

constexpr float kPi = 3.14159265358979f;

void SetUp(PFXEmitter& e, uint32_t faceMode, const KUID& texture)
{
    e.flags = PFXEmitter::kDieOnGround | PFXEmitter::kOwnSpace;
    e.collisionFlags = PFXEmitter::kCollideGround;
    e.faceMode = faceMode;
    e.textureKUID = texture;
    // Only a starting value, as both kinds overwrite it in GetEmitCount.
    e.rate = 0;
}

int32_t Modulo(int32_t v, int32_t n)
{
    // The remainder takes the sign of v in C++, so it is shifted into 0 to n - 1: for v = -1 and n
    // = 3 it is -1, which becomes 2. The slot arithmetic in Recentre relies on that range.
    const int32_t m = v % n;
    return m < 0 ? m + n : m;
}

// A weather particle as both kinds start it: above the square, no spin.
PFXParticle Drop(CXRandomGenerator& random, float halfWidth)
{
    PFXParticle p;
    p.position[0] = random.NextFloat(-halfWidth, halfWidth);
    p.position[1] = random.NextFloat(-halfWidth, halfWidth);
    p.position[2] = random.NextFloat(20, 50);
    p.spin = p.rotation = 0;
    return p;
}

} // namespace pfxweather

PFXEmitterRain::PFXEmitterRain(PFXManager* owner, float r) : PFXEmitter(owner, nullptr, 0), halfWidth(r)
{
    pfxweather::SetUp(*this, 0x202, kTexture);
}

int32_t PFXEmitterRain::GetEmitCount(float dt)
{
    rate = manager ? manager->GetWorld().GetRainRate() : 0;
    return PFXEmitter::GetEmitCount(dt);
}

void PFXEmitterRain::Emit(float dt, int32_t count, PFXChunk* target)
{
    // Particle positions are relative to the chunk origin, so the square lies around the emitter
    // only if this is set before the drops are made.
    target->origin = position;
    PFXChunk* slot = target;
    const float* wind = manager ? manager->GetWind() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // Births are spread evenly over the step: with dt 0.1 and count 4 they fall at 0, 0.025,
        // 0.05 and 0.075. A count of zero never reaches the division.
        const float t = float(i) * dt / float(count);
        // An offset beyond the 2 s lifetime set below makes no drop; the snow does the same with
        // its 15 s.
        if (t > 2)
            continue;
        PFXParticle p = pfxweather::Drop(random, halfWidth);
        p.velocity[0] = (wind ? wind[0] : 0) + 5;
        p.velocity[1] = (wind ? wind[1] : 0) + 3;
        p.velocity[2] = (wind ? wind[2] : 0) - 70;
        p.colour[0] = p.colour[1] = p.colour[2] = 1;
        p.colour[3] = 0.3f;
        p.lifetime = 2;
        p.size = random.NextFloat(0.9f, 1.1f);
        // Face mode 0x202 draws a streak back along the motion, radius long and size to either
        // side, so a drop of size 1 trails 7 to 9 m.
        p.radius = p.size * random.NextFloat(7, 9);
        float at[3] = {0, 0, 0};
        SpawnParticle(t, slot, p, at);
    }
}

void PFXEmitterRain::IntegrateParticle(float dt, float, float, PFXParticle& p, bool force)
{
    // Physics-driven particles are not moved here unless the caller forces it.
    if ((flags & kPhysicsDriven) && !force)
        return;
    for (int k = 0; k < 3; ++k)
        p.position[k] += p.velocity[k] * dt;
}

PFXEmitterSnow::PFXEmitterSnow(PFXManager* owner, float r) : PFXEmitter(owner, nullptr, 0), halfWidth(r)
{
    pfxweather::SetUp(*this, 0x201, kTexture);
}

int32_t PFXEmitterSnow::GetEmitCount(float dt)
{
    rate = manager ? manager->GetWorld().GetSnowRate() : 0;
    return PFXEmitter::GetEmitCount(dt);
}

void PFXEmitterSnow::Emit(float dt, int32_t count, PFXChunk* target)
{
    target->origin = position;
    PFXChunk* slot = target;
    const float light = manager ? manager->GetWorld().GetLightLevel() : 1;
    for (int32_t i = 0; i < count; ++i) {
        const float t = float(i) * dt / float(count);
        if (t > 15)
            continue;
        PFXParticle p = pfxweather::Drop(random, halfWidth);
        const float s = random.NextFloat(0.15f, 0.25f);
        p.size = p.radius = s;
        p.velocity[0] = p.velocity[1] = 0;
        // Larger flakes fall faster, linearly with size: 0.15 gives -4, 0.2 gives -5.5 and 0.25
        // gives -7.
        p.velocity[2] = -4 - (s - 0.15f) * 3 / 0.1f;
        // The light level is read once per call and written into the colour at birth.
        p.colour[0] = p.colour[1] = p.colour[2] = light;
        p.colour[3] = 0.5f;
        p.lifetime = 15;
        p.rotation = random.NextFloat(0, 2 * pfxweather::kPi);
        p.spin = random.NextFloat(-pfxweather::kPi / 4, pfxweather::kPi / 4);
        float at[3] = {0, 0, 0};
        SpawnParticle(t, slot, p, at);
    }
}

void PFXEmitterSnow::IntegrateParticle(float dt, float, float, PFXParticle& p, bool force)
{
    const float sway = manager ? manager->GetWorld().GetSnowSway() : 0;
    p.rotation += 0.1f * sway;
    // The sway replaces the sideways velocity on both axes instead of adding to it, so a sway of
    // 0.5 gives 3.5 m/s on each. It is set before the physics test, so physics-driven flakes get
    // it too.
    p.velocity[0] = p.velocity[1] = 7 * sway;
    if ((flags & kPhysicsDriven) && !force)
        return;
    for (int k = 0; k < 3; ++k)
        p.position[k] += p.velocity[k] * dt;
}

PFXWeatherGrid::PFXWeatherGrid(PFXManager* manager, Kind kind, uint32_t n, float extent) : m_n(n)
{
    // The extent is half the width of the whole grid. With n 3 and extent 100 each emitter has a
    // half-width of 33.3 m, a cell is 66.7 m and the grid spans 200 m.
    const float r = extent / float(n);
    for (uint32_t i = 0; i < n * n; ++i) {
        PFXEmitter* e = kind == Kind::Rain ? static_cast<PFXEmitter*>(new PFXEmitterRain(manager, r))
                                           : static_cast<PFXEmitter*>(new PFXEmitterSnow(manager, r));
        m_emitters.push_back(CXAutoReference<PFXEmitter>::Adopt(e));
    }
    m_cellSize = 2 * r;
}

void PFXWeatherGrid::Recentre(WorldCoordinate::CellPair originCell, const float camera[3])
{
    if (m_n == 0 || m_cellSize <= 0)
        return;
    // Floor keeps cells equally wide across zero: a camera at -1 m is in cell -1, where a plain
    // cast would give 0.
    m_cellX = int32_t(std::floor(camera[0] / m_cellSize));
    m_cellY = int32_t(std::floor(camera[1] / m_cellSize));
    const int32_t n = int32_t(m_n);
    const int32_t dx = pfxweather::Modulo(m_cellX, n);
    const int32_t dy = pfxweather::Modulo(m_cellY, n);
    for (int32_t i = -(n / 2); i <= n / 2; ++i) {
        for (int32_t j = -(n / 2); j <= n / 2; ++j) {
            // With n 3 and the camera in cell 0, slots 2, 0 and 1 cover cells -1, 0 and 1. In cell
            // 1, slots 0, 1 and 2 cover cells 0, 1 and 2, so only slot 2 has jumped, from -1 to 2.
            // Adding n keeps the left operand of the remainder from going negative.
            const int32_t index = ((j + n + dx) % n) + n * ((i + n + dy) % n);
            // The half puts the emitter at the centre of its cell, and its height is the camera's,
            // so positions are set again even when the camera stays in its cell.
            const WorldCoordinate at(originCell.x, originCell.y, (float(m_cellX + j) + 0.5f) * m_cellSize,
                                     (float(m_cellY + i) + 0.5f) * m_cellSize, camera[2], false);
            m_emitters[size_t(index)]->SetPosition(at);
        }
    }
}
