// The vehicle's saved record (version 15; versions 1 to 15 are read) and its
// replication records.
//
//   field                                   type      from version
//   version                                 u32       1
//   trackside record (map object first)     -         1
//   front gap, back gap                     f32 x2    1
//   front slack, back slack                 i32 x2    1
//   front coupled, back coupled             u8 x2     1
//   curve angle, max coupler gap, work      f32 x3    1
//   track gradient                          f32       1
//   obsolete                                f32       1 to 13
//   driver present                          u8        1
//   reserved                                f32       1 (0)
//   running number                          string    1
//   automatic running number                u8        12
//   derailed, headlight on                  u8 x2     1
//   headlight mode                          i32       1
//   horn sounding                           u8        1
//   velocity, speed                         f32 x2    1
//   physics model                           i32       1
//   pitch follows track                     u8        1
//   pitch by speed, roll by track           f32 x2    1
//   coupling mask, decoupling mask          u32 x2    1
//   max tractive effort, wheelslip traction f32 x2    2
//   sanding traction                        f32       2
//   compression, expansion, couple velocity f32 x3    2
//   cabin sway                              f32       3
//   placement cells, x y z, orientation     i16 x2, f32 x7  4
//   coupler sounds, breakage, attachment    u8 x3     4
//   headlight on, high beams, ditch flash   u8 x3     5
//   traction, wheelslip momentum            f32 x2    6
//   automatic fireman                       u8        7
//   physics block length                    u32       8 (at most 0xFFFFFF)
//   physics block                           bytes     1 (no length before 8)
//   odometer, trip meter                    f32 x2    9
//   bell ringing                            u8        13
//   suspension state                        f32 x6    14

#include "vehicle/MOVehicle.h"
#include "products/ProductQueue.h"

#include "graph/TrackStretch.h"
#include "physics/TrainCarPhysicsCore.h"
#include "controls/CarControls.h"
#include "results/VoskLogContext.h"
#include "specs/MOVehicleAssetSpec.h"
#include "streams/CXStream.h"
#include "text/CXString.h"
#include "world/VehicleWorld.h"

#include <algorithm>
#include <cstdio>

namespace MOVehicleRecordsLocal {

// Fixed-width reads that give 0 (false) for what the stream cannot supply.
struct Reader
{
    CXStream& s;
    float F()
    {
        float v = 0.0f;
        StreamReadFloat(s, v);
        return v;
    }
    int32_t I()
    {
        int32_t v = 0;
        StreamReadInt32(s, v);
        return v;
    }
    uint32_t U() { return uint32_t(I()); }
    bool B()
    {
        uint8_t v = 0;
        if (s.ReadBytes(&v, 1) != 1)
            v = 0;
        return v != 0;
    }
    int16_t S()
    {
        int16_t v = 0;
        if (s.ReadBytes(&v, 2) != 2)
            v = 0;
        return v;
    }
};

struct Writer
{
    CXStream& s;
    void F(float v) { StreamWriteFloat(s, v); }
    void I(int32_t v) { StreamWriteInt32(s, v); }
    void U(uint32_t v) { StreamWriteInt32(s, int32_t(v)); }
    void B(bool v) { s.WriteByte(v ? 1 : 0); }
    void S(int16_t v) { s.Write(&v, 2); }
};

bool IsServerTraffic(uint32_t flags)
{
    return flags == 4097 || flags == 4099;
}

bool IsStateTraffic(uint32_t flags)
{
    return flags == 4097 || flags == 784;
}

} // namespace MOVehicleRecordsLocal

void MOVehicle::Save(CXStream& stream)
{
    MOVehicleRecordsLocal::Writer w{stream};
    w.U(kRecordVersion);
    // A vehicle keeps the record it had (without the named head): train files hold it.
    MapKindBase::Save(stream);
    SaveTracksideRecord(stream);
    w.F(float(m_ends[0].gap));
    w.F(float(m_ends[1].gap));
    w.I(m_ends[0].slack);
    w.I(m_ends[1].slack);
    w.B(m_ends[0].coupled);
    w.B(m_ends[1].coupled);
    w.F(m_curveAngle);
    w.F(m_maxCouplerGap);
    w.F(m_workValue);
    w.F(m_trackGradient);
    w.B(m_driverPresent);
    w.F(0.0f);
    stream.WriteString(CXString(m_runningNumber.c_str()));
    w.B(m_automaticNumber);
    w.B(m_derailed);
    w.B(m_headlightOn);
    w.I(m_headlightMode);
    w.B(m_hornSounding);
    w.F(m_velocity);
    w.F(m_speed);
    w.I(GetPhysicsModel());
    w.B(m_pitchFollowsTrack);
    w.F(m_pitchBySpeed);
    w.F(m_rollByTrack);
    w.U(m_couplingMask);
    w.U(m_decouplingMask);
    w.F(m_maxTractiveEffort);
    w.F(m_wheelslipTraction);
    w.F(m_sandingTraction);
    w.F(m_maxCompressionStress);
    w.F(m_maxExpansionStress);
    w.F(m_maxCoupleVelocity);
    w.F(m_cabinSway);
    m_placement.NormaliseIfNeeded();
    w.S(m_placement.cellX);
    w.S(m_placement.cellY);
    w.F(m_placement.x);
    w.F(m_placement.y);
    w.F(m_placement.z);
    w.F(m_placementOrientation.x);
    w.F(m_placementOrientation.y);
    w.F(m_placementOrientation.z);
    w.F(m_placementOrientation.w);
    w.B(m_couplerSounds);
    w.B(m_couplerBreakage);
    w.B(m_soundAttachment);
    w.B(m_headlightOn);
    w.B(m_highBeams);
    w.B(m_ditchFlashing);
    w.F(m_tractionMultiplier);
    w.F(m_wheelslipMomentum);
    w.B(m_automaticFireman);
    // The physics block's length is patched in once the core has written it.
    const int64_t lengthAt = stream.GetPosition();
    w.U(0);
    SaveCore(stream, kRecordVersion);
    const int64_t end = stream.GetPosition();
    stream.Seek(lengthAt, 0);
    w.U(uint32_t(end - lengthAt - 4));
    stream.Seek(end, 0);
    w.F(float(m_odometer));
    w.F(float(m_tripMeter));
    w.B(m_bellRinging);
    for (float s : m_suspension)
        w.F(s);
}

void MOVehicle::Load(CXStream& stream)
{
    MOVehicleRecordsLocal::Reader r{stream};
    uint32_t version = 0;
    if (stream.ReadBytes(&version, 4) != 4 || version < 1 || version > kRecordVersion) {
        VoskLogContext::LogToCurrent(3, "MOVehicle::Load> corrupted file or future version number", GetAssetKUID());
        return;
    }
    MapKindBase::Load(stream);
    LoadTracksideRecord(stream);
    m_ends[0].gap = r.F();
    m_ends[1].gap = r.F();
    m_ends[0].slack = r.I();
    m_ends[1].slack = r.I();
    m_ends[0].coupled = r.B();
    m_ends[1].coupled = r.B();
    m_curveAngle = r.F();
    m_maxCouplerGap = r.F();
    m_workValue = r.F();
    m_trackGradient = r.F();
    if (version <= 13)
        r.F();
    m_driverPresent = r.B();
    r.F();
    CXString number;
    stream.ReadString(number);
    m_runningNumber = number.Text() ? number.Text() : "";
    if (version >= 12)
        m_automaticNumber = r.B();
    m_derailed = r.B();
    m_headlightOn = r.B();
    m_headlightMode = r.I();
    m_hornSounding = r.B();
    m_velocity = r.F();
    m_speed = r.F();
    SetPhysicsModel(r.I());
    m_pitchFollowsTrack = r.B();
    m_pitchBySpeed = r.F();
    m_rollByTrack = r.F();
    m_couplingMask = r.U();
    m_decouplingMask = r.U();
    if (version >= 2) {
        const float effort = r.F();
        m_maxTractiveEffort = effort > 0.0f ? effort : (m_spec ? m_spec->GetMaxTractiveEffort() : 0.0f);
        const float slip = r.F();
        m_wheelslipTraction = slip > 0.0f && slip <= 1.0f ? slip : 0.25f;
        const float sanding = r.F();
        m_sandingTraction = sanding > 1.0f ? sanding : 1.1f;
        m_maxCompressionStress = r.F();
        m_maxExpansionStress = r.F();
        m_maxCoupleVelocity = r.F();
    }
    if (version >= 3)
        m_cabinSway = std::clamp(r.F(), 0.0f, 10.0f);
    if (version >= 4) {
        const int16_t cx = r.S();
        const int16_t cy = r.S();
        const float x = r.F(), y = r.F(), z = r.F();
        m_placement = WorldCoordinate(cx, cy, x, y, z, false);
        m_placementOrientation.x = r.F();
        m_placementOrientation.y = r.F();
        m_placementOrientation.z = r.F();
        m_placementOrientation.w = r.F();
        m_couplerSounds = r.B();
        m_couplerBreakage = r.B();
        m_soundAttachment = r.B();
    }
    if (version >= 5) {
        m_headlightOn = r.B();
        m_highBeams = r.B();
        m_ditchFlashing = r.B();
    }
    if (version >= 6) {
        m_tractionMultiplier = r.F();
        const float momentum = r.F();
        m_wheelslipMomentum = momentum > 0.0f ? momentum : 0.25f;
    }
    if (version >= 7)
        m_automaticFireman = r.B();
    if (version >= 8) {
        const uint32_t length = r.U();
        const uint64_t left = (stream.GetFlags() & CXStreamHasSize) ? stream.GetBytesLeft() : length;
        if (length > kMaxPhysicsBlock || length > left) {
            char text[128];
            std::snprintf(text, sizeof text, "MOVehicle::Load> TrainCarPhysics Data length (%d) is invalid. aborting.",
                          int32_t(length));
            VoskLogContext::LogToCurrent(3, text, GetAssetKUID());
            return;
        }
        const int64_t start = stream.GetPosition();
        LoadCore(stream, version);
        // Whatever the core took, the record goes on after its block.
        stream.Seek(start + int64_t(length), 0);
    } else {
        LoadCore(stream, version);
    }
    if (version >= 9) {
        m_odometer = r.F();
        m_tripMeter = r.F();
    }
    if (version >= 13)
        m_bellRinging = r.B();
    if (version >= 14)
        for (float& s : m_suspension)
            s = r.F();
    if (version >= 4 && m_vehicleWorld) {
        float at[3];
        m_vehicleWorld->ToRender(m_placement, at);
        StoreTransform(at, m_placementOrientation);
    }
    m_loadTime = m_vehicleWorld ? m_vehicleWorld->simulationTime : 0.0;
    if (!MOTrackside::GetTrackpos().IsValid()) {
        VoskLogContext::LogToCurrent(3, "MOVehicle::Load> insane trackpos", GetAssetKUID());
        m_derailed = true;
        m_bellRinging = false;
    }
    // A vehicle loaded off the track follows its free body from the next frame.
    if (m_derailed)
        RequestTimeUpdates();
}

bool MOVehicle::WriteReplicationData(uint32_t flags, int32_t kind, CXStream& stream)
{
    using MOVehicleRecordsLocal::IsServerTraffic;
    using MOVehicleRecordsLocal::IsStateTraffic;
    MOVehicleRecordsLocal::Writer w{stream};
    if (CarControls* controls = GetControls())
        controls->WriteReplicationData(uint32_t(kind), int32_t(flags), stream);
    auto coupledBools = [&] {
        w.B(m_ends[0].neighbour && m_ends[0].coupled);
        w.B(m_ends[1].neighbour && m_ends[1].coupled);
    };
    auto placement = [&] {
        m_placement.NormaliseIfNeeded();
        w.S(m_placement.cellX);
        w.S(m_placement.cellY);
        w.F(m_placement.x);
        w.F(m_placement.y);
        w.F(m_placement.z);
        w.F(m_placementOrientation.x);
        w.F(m_placementOrientation.y);
        w.F(m_placementOrientation.z);
        w.F(m_placementOrientation.w);
    };
    switch (kind) {
    case 0:
    case 7:
        w.B(m_derailed);
        if (m_derailed)
            placement();
        coupledBools();
        if (kind == 7)
            stream.WriteString(CXString(GetName().c_str()));
        return true;
    case 1:
        if (IsServerTraffic(flags)) {
            w.B(m_derailed);
            coupledBools();
            // The free body runs on the host alone: its place goes with the
            // host's most frequent record, so clients see it fall and slide.
            if (m_derailed)
                placement();
        }
        return true;
    case 2:
        if (IsServerTraffic(flags))
            w.F(float(GetMass()));
        return true;
    case 3:
        return true;
    case 4:
        if (IsServerTraffic(flags)) {
            w.F(m_maxCompressionStress);
            w.F(m_maxExpansionStress);
            w.F(m_maxCoupleVelocity);
            w.B(m_couplerBreakage);
            w.F(m_maxTractiveEffort);
            w.F(m_tractionMultiplier);
            w.F(m_sandingTraction);
            w.F(m_wheelslipTraction);
            w.F(m_wheelslipMomentum);
        }
        return true;
    case 5:
        if (IsStateTraffic(flags)) {
            w.B(m_headlightOn);
            w.B(m_highBeams);
            w.B(m_ditchFlashing);
            w.F(float(m_odometer));
            w.F(float(m_tripMeter));
            w.F(m_velocity);
            w.B(m_bellRinging);
        }
        return true;
    case 6:
        if (IsStateTraffic(flags)) {
            w.F(m_cabinSway);
            w.B(m_pitchFollowsTrack);
            w.F(m_pitchBySpeed);
            w.F(m_rollByTrack);
            stream.WriteString(CXString(m_runningNumber.c_str()));
        }
        return true;
    case 8:
        w.B(m_derailed);
        return true;
    case 11:
        SaveCore(stream, kRecordVersion);
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            queue->Write(stream);
        MOTrackside::GetTrackpos().Write(stream);
        w.F(float(m_ends[0].gap));
        w.F(float(m_ends[1].gap));
        return true;
    default:
        return false;
    }
}

bool MOVehicle::ReadDerailedPlacement(CXStream& stream)
{
    MOVehicleRecordsLocal::Reader r{stream};
    // A cut record or one of no numbers moves nothing (zeros would put the
    // vehicle at the world's origin).
    constexpr uint64_t kBytes = 2 + 2 + 3 * 4 + 4 * 4;
    if (stream.GetBytesLeft() < kBytes) {
        VoskLogContext::LogToCurrent(2, "MOVehicle::SetReplicationData> a derailed vehicle's placement is cut short",
                                     GetAssetKUID());
        return false;
    }
    const int16_t cx = r.S(), cy = r.S();
    const float x = r.F(), y = r.F(), z = r.F();
    Zel::Quaternion q;
    q.x = r.F();
    q.y = r.F();
    q.z = r.F();
    q.w = r.F();
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(q.x) && std::isfinite(q.y) &&
          std::isfinite(q.z) && std::isfinite(q.w)))
        return false;
    WorldCoordinate at(cx, cy, x, y, z, false);
    at.NormaliseIfNeeded();
    m_placementOrientation = q;
    PlaceDerailedAt(at);
    return true;
}

bool MOVehicle::SetReplicationData(uint32_t flags, int32_t kind, CXStream& stream, bool fromOwner)
{
    using MOVehicleRecordsLocal::IsServerTraffic;
    using MOVehicleRecordsLocal::IsStateTraffic;
    MOVehicleRecordsLocal::Reader r{stream};
    // Placement, derailment, names, the physics core and the track position
    // come only from the host (or the train's owner, as the replication layer
    // decides): a client's record of these kinds is refused.
    const bool authorised = IsServerTraffic(flags) || fromOwner;
    if ((kind == 0 || kind == 7 || kind == 8 || kind == 11) && !authorised)
        return false;
    if (CarControls* controls = GetControls())
        controls->ReadReplicationData(uint32_t(kind), int32_t(flags), stream);
    switch (kind) {
    case 0:
    case 7: {
        if (r.B()) {
            Derail(true, true);
            ReadDerailedPlacement(stream);
        }
        m_ends[0].coupled = r.B();
        m_ends[1].coupled = r.B();
        if (kind == 7) {
            CXString name;
            stream.ReadString(name);
            SetName(name.Text() ? name.Text() : "");
        }
        return true;
    }
    case 1:
        if (IsServerTraffic(flags)) {
            const bool derailed = r.B();
            if (derailed && !m_derailed)
                Derail(true, true);
            m_ends[0].coupled = r.B();
            m_ends[1].coupled = r.B();
            // The host's free body's place, where it sent one.
            if (derailed && m_derailed && stream.GetBytesLeft() > 0)
                ReadDerailedPlacement(stream);
        }
        return true;
    case 2:
        if (IsServerTraffic(flags))
            SetMass(r.F());
        return true;
    case 3:
        return true;
    case 4:
        if (IsServerTraffic(flags)) {
            m_maxCompressionStress = r.F();
            m_maxExpansionStress = r.F();
            m_maxCoupleVelocity = r.F();
            m_couplerBreakage = r.B();
            m_maxTractiveEffort = r.F();
            m_tractionMultiplier = r.F();
            m_sandingTraction = r.F();
            m_wheelslipTraction = r.F();
            m_wheelslipMomentum = r.F();
        }
        return true;
    case 5:
        if (IsStateTraffic(flags)) {
            m_headlightOn = r.B();
            m_highBeams = r.B();
            m_ditchFlashing = r.B();
            m_odometer = r.F();
            m_tripMeter = r.F();
            m_velocity = r.F();
            m_bellRinging = r.B();
        }
        return true;
    case 6:
        if (IsStateTraffic(flags)) {
            m_cabinSway = r.F();
            m_pitchFollowsTrack = r.B();
            m_pitchBySpeed = r.F();
            m_rollByTrack = r.F();
            CXString number;
            stream.ReadString(number);
            // Through the registry of used numbers, so it holds no stale entry.
            SetRunningNumberText(number.Text() ? number.Text() : "", m_automaticNumber);
        }
        return true;
    case 8: {
        uint8_t derailed = 0;
        if (stream.ReadBytes(&derailed, 1) == 1 && derailed && !m_derailed)
            Derail(true, true);
        return true;
    }
    case 11: {
        LoadCore(stream, kRecordVersion);
        for (const std::unique_ptr<ProductQueue>& queue : m_queues)
            if (!queue->Read(stream)) {
                VoskLogContext::LogToCurrent(3, "MOVehicle::SetReplicationData> a product queue's state did not read",
                                             GetAssetKUID());
                return false;
            }
        UpdateMass();
        Trackpos at;
        at.Read(stream, m_vehicleWorld ? m_vehicleWorld->GetWorldCel() : nullptr);
        InvalidateCaches();
        SetTrackpos(at);
        m_ends[0].gap = r.F();
        m_ends[1].gap = r.F();
        m_loadTime = m_vehicleWorld ? m_vehicleWorld->simulationTime : 0.0;
        return true;
    }
    default:
        return false;
    }
}
