/*
 * Runs a particle source from its placement to the death of its particles. Tick goes from
 * GetEmitCount through a chunk of the manager to Emit, which fills records and hands them to
 * SpawnParticle; UpdateParticles then ages, moves and ground-tests the records of a chunk.
 * Positions in a record are relative to the chunk's origin, so the ground test converts through
 * it. Between frames the emitter keeps the fraction of a particle still owed and its last emission
 * point, from which the next batch is spread.
 */
#include "PFXEmitter.h"

#include "PFXChunk.h"
#include "PFXManager.h"
#include "math/ZelFastInvSqrt.h"
#include "time/CXClock.h"

#include <bit>
#include <cmath>

namespace pfxemitter {

constexpr float kPi = 3.14159265358979f;

// The emitter's local vector in the world: turned as the attachment point
// turns its children (q v q^-1), not by the inverse.
void Rotate(const Zel::Quaternion& q, const float in[3], float out[3])
{
    const Zel::Vector3 r = q.RotateVector(Zel::Vector3{in[0], in[1], in[2]});
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.z;
}

// The table-driven reciprocal square root refined twice by Newton's step.
float InvLength(float squared)
{
    float k = Zel::FastInvSqrt(squared);
    k = k * (1.5f - 0.5f * squared * k * k);
    k = k * (1.5f - 0.5f * squared * k * k);
    return k;
}

} // namespace pfxemitter

double PFXClockSeconds()
{
    return double(CXClock::MonotonicNanos()) / 1e9;
}

PFXEmitter::PFXEmitter(PFXManager* owner, std::unique_ptr<PFXAttachment> attachment, uint64_t identity)
    : manager(owner), id(identity), m_attachment(std::move(attachment))
{
    position.normalised = true;
    creationTime = PFXClockSeconds();
    if (m_attachment) {
        // Asks for the render frame before the current one, as UpdateTransform does; at frame 0
        // the unsigned subtraction would wrap.
        const uint32_t frame = manager ? manager->GetWorld().GetRenderFrame() : 0;
        m_attachment->GetTransform(frame > 0 ? frame - 1 : 0, position, orientation, visible);
    }
    previousPosition = position;
    // The casts to 16 bits stop a negative cell index from sign-extending over the other seed
    // bits.
    const uint64_t cell = uint64_t(uint16_t(position.cellX)) << 16 | uint16_t(position.cellY);
    random.MixSeed(int64_t((uint64_t(std::bit_cast<uint32_t>(position.x)) << 32 | std::bit_cast<uint32_t>(position.y)) ^
                           (uint64_t(std::bit_cast<uint32_t>(position.z)) << 16) ^ cell));
    RefreshPhysicsFlag();
}

PFXEmitter::~PFXEmitter() = default;

void PFXEmitter::RefreshPhysicsFlag()
{
    if (manager && manager->HasPhysicsParticles()) {
        if (collisionFlags & (kCollideStatic | kCollideDynamic))
            flags |= kPhysicsDriven;
        else
            flags &= uint8_t(~kPhysicsDriven);
        return;
    }
    // Without physics particles the static and dynamic requests are erased, not just ignored, so a
    // later call cannot restore them.
    flags &= uint8_t(~kPhysicsDriven);
    collisionFlags &= ~(kCollideStatic | kCollideDynamic);
}

void PFXEmitter::PositionRelativeTo(const WorldCoordinate& origin, float out[3]) const
{
    const WorldCoordinate::Vector d = position.Difference(origin);
    out[0] = d.x;
    out[1] = d.y;
    out[2] = d.z;
}

void PFXEmitter::BeginEmission(const WorldCoordinate& chunkOrigin, float p[3], float o[3])
{
    PositionRelativeTo(chunkOrigin, p);
    pfxemitter::Rotate(orientation, offset, o);
    if (firstEmission) {
        for (int k = 0; k < 3; ++k)
            lastSpawnPosition[k] = p[k];
        firstEmission = false;
    }
}

void PFXEmitter::UpdateTransform(float dt)
{
    if (m_attachment) {
        const uint32_t frame = manager ? manager->GetWorld().GetRenderFrame() : 0;
        m_attachment->GetTransform(frame > 0 ? frame - 1 : 0, position, orientation, visible);
    }
    // Blends 30% of the measured speed into the old estimate to smooth jitter: an estimate of 10
    // and a move of 0.2 in 0.01 s give 7 + 6 = 13. A dt of 0 would divide by zero.
    if (manager && manager->GetWorld().TracksVelocity() && dt > 0) {
        const WorldCoordinate::Vector d = position.Difference(previousPosition);
        velocityEstimate[0] = 0.7f * velocityEstimate[0] + 0.3f * d.x / dt;
        velocityEstimate[1] = 0.7f * velocityEstimate[1] + 0.3f * d.y / dt;
        velocityEstimate[2] = 0.7f * velocityEstimate[2] + 0.3f * d.z / dt;
    }
    previousPosition = position;
}

void PFXEmitter::Tick(float dt)
{
    if (!enabled || !manager)
        return;
    // Set before GetEmitCount, because a subclass may read the age there. Subtracting as doubles
    // keeps precision that a large clock value would lose as a float.
    ownTime = float(PFXClockSeconds() - creationTime);
    const int32_t n = GetEmitCount(dt);
    if (n <= 0)
        return;
    // The count has already left rateCarry, so without a chunk these particles are dropped, not
    // owed.
    PFXChunk* target = manager->GetChunkForEmitter(this, 1);
    if (!target)
        return;
    Emit(dt, n, target);
}

void PFXEmitter::SetPosition(const WorldCoordinate& where)
{
    position = where;
    if ((flags & kOwnSpace) && chunk)
        chunk->origin = where;
}

int32_t PFXEmitter::GetEmitCount(float dt)
{
    // At a rate of 100 and a dt of 0.016 the first call gives 1.6, so 1 is due and 0.6 carries;
    // the next gives 2.2, so 2 are due.
    const float x = dt * rate + rateCarry;
    const float whole = std::trunc(x);
    rateCarry = x - whole;
    return int32_t(whole);
}

void PFXEmitter::Emit(float dt, int32_t count, PFXChunk* target)
{
    float p[3], o[3];
    BeginEmission(target->origin, p, o);
    PFXChunk* slot = target;
    const float step = dt / float(count);
    for (int32_t i = 0; i < count; ++i) {
        // Spreads the batch back along the path since the last emission, newest first: of 4
        // particles over 0.02 s, the third starts halfway back, pre-aged by 0.01 s.
        const float t = float(i) / float(count);
        PFXParticle record;
        const float local[3] = {random.NextFloat(-1, 1), random.NextFloat(-1, 1), random.NextFloat(10, 50)};
        pfxemitter::Rotate(orientation, local, record.velocity);
        for (int k = 0; k < 3; ++k)
            record.position[k] = p[k] + (lastSpawnPosition[k] - p[k]) * t + o[k];
        record.size = record.radius = random.NextFloat(1, 2);
        record.lifetime = 10;
        record.spin = random.NextFloat(-pfxemitter::kPi / 2, pfxemitter::kPi / 2);
        record.rotation = random.NextFloat(0, 2 * pfxemitter::kPi);
        SpawnParticle(float(i) * step, slot, record, p);
    }
    for (int k = 0; k < 3; ++k)
        lastSpawnPosition[k] = p[k];
}

void PFXEmitter::SpawnParticle(float timeOffset, PFXChunk*& slot, PFXParticle& record, float emissionPoint[3])
{
    // A zero offset is skipped because its inverse is passed on. The forced step moves even
    // physics-driven particles, which IntegrateParticle otherwise leaves in place.
    if (timeOffset > 0) {
        record.age = record.lastStep = timeOffset;
        IntegrateParticle(timeOffset, 1.0f / timeOffset, timeOffset * timeOffset, record, true);
    }
    if (!slot)
        return;
    if (slot->AddParticle(record))
        return;
    slot = manager ? manager->GetChunkForEmitter(this, 1) : nullptr;
    if (!slot)
        return;
    // The record was built against the full chunk's origin, so it shifts by the difference between
    // the emission point seen from the new origin and the one passed in.
    if (!(flags & kOwnSpace)) {
        float rebased[3];
        PositionRelativeTo(slot->origin, rebased);
        for (int k = 0; k < 3; ++k) {
            record.position[k] += rebased[k] - emissionPoint[k];
            emissionPoint[k] = rebased[k];
        }
    }
    slot->AddParticle(record);
}

void PFXEmitter::UpdateParticles(std::vector<PFXParticle>& particles, float dt, PFXChunk* owner)
{
    if (dt <= 0)
        return;
    chunk = owner;
    if (particles.empty())
        return;
    PreUpdateParticles(particles);
    const bool armed =
        owner && owner->GetTerrainVolume().Get() && ((collisionFlags & kCollideGround) || (flags & kOwnSpace));
    size_t live = particles.size();
    // Walks backwards so that the record moved into a dead one's place has already been updated
    // this frame.
    for (size_t i = live; i-- > 0;) {
        PFXParticle& p = particles[i];
        p.age += dt;
        if (p.lifetime < p.age) {
            if ((flags & kPhysicsDriven) && owner)
                owner->RemoveParticle(p);
            p = particles[live - 1];
            --live;
            continue;
        }
        IntegrateParticle(dt, 1.0f / dt, dt * dt, p, false);
        if (armed)
            CollideWithGround(p);
        p.lastStep = dt;
    }
    particles.resize(live);
}

void PFXEmitter::IntegrateParticle(float dt, float, float, PFXParticle& p, bool force)
{
    p.rotation += p.spin * dt;
    if ((flags & kPhysicsDriven) && !force)
        return;
    for (int k = 0; k < 3; ++k)
        p.position[k] += p.velocity[k] * dt;
}

void PFXEmitter::CollideWithGround(PFXParticle& p)
{
    if (!chunk)
        return;
    const CXAutoReference<PFXTerrainVolume> volume = chunk->GetTerrainVolume();
    if (!volume.Get())
        return;
    WorldCoordinate point = chunk->origin;
    point.TranslateXYZ(p.position[0], p.position[1], p.position[2]);
    float h = 0;
    float n[3] = {0, 0, 1};
    if (!volume->GetGround(point, h, n))
        return;
    // The lowest allowed height of the particle's centre in chunk space: ground at 52, origin at
    // 50 and radius 1 give 3, so a centre at 2.5 is in contact.
    const float g = h - chunk->origin.z + p.radius;
    if (!(g > p.position[2]))
        return;
    if (flags & kDieOnGround) {
        // Zero alpha hides it at once; the next update ages it past its lifetime and removes it.
        p.colour[3] = 0;
        p.age = p.lifetime;
        return;
    }
    const float k = pfxemitter::InvLength(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n)
        c *= k;
    const float along = p.velocity[0] * n[0] + p.velocity[1] * n[1] + p.velocity[2] * n[2];
    const float vn[3] = {n[0] * along, n[1] * along, n[2] * along};
    if (flags & kPhysicsDriven) {
        for (int c = 0; c < 3; ++c)
            p.position[c] -= vn[c] * p.lastStep;
        chunk->RecordGroundContact(p);
        const float speed2 =
            p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] + p.velocity[2] * p.velocity[2];
        const float unitAlong = speed2 > 0 ? along * pfxemitter::InvLength(speed2) : 0;
        // Keeps less sliding speed the steeper the impact: head-on gives 0, a unit component of
        // 0.9 gives 0.5, and a graze of 0.1 gives 4.5, capped at tangentialKeep.
        float keep = (1 - std::fabs(unitAlong)) * 5;
        if (keep > tangentialKeep)
            keep = tangentialKeep;
        for (int c = 0; c < 3; ++c)
            p.velocity[c] = (p.velocity[c] - vn[c]) * keep;
        return;
    }
    p.position[2] = g;
    // With an upward normal and the base class's default factors, (3, 0, -4) becomes (2.7, 0,
    // 2.4): sliding is damped and the fall turns into a weaker rise.
    for (int c = 0; c < 3; ++c)
        p.velocity[c] = (p.velocity[c] - vn[c]) * tangentialKeep - vn[c] * restitution;
}
