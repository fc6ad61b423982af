#include "train/TrainControls.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "services/TrainsClock.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "train/TrainVehicle.h"

// The train record (little-endian, no padding):
//
//   u32 marker 0xCAFFA1DA (absent in version 0: the first word is the count)
//   i32 version (written 10; 0 to 10 read)
//   u32 vehicle count N
//   16 bytes front Trackpos (only when N > 0)
//   N x { u32 content id, u32 packed user id and version, u8 reversed,
//         u32 reserved, u32 block length L (from version 4), L bytes vehicle record }
//   train state: u8 autopilot requested, f32 request hold, u8 autopilot in
//         control, [3 x u32 obsolete, versions 0-5], i32 aspect ahead, [u32
//         obsolete, versions 0-5], u8 stopped, i32 slow steps, u8 physics
//         disabled, f32 bail time (relative to the global clock), f32 train
//         brake setting, i32 reverser, i32 dynamic brake mode, f32 loco brake
//         setting, i32 EP brake mode (kept from version 10), i32 EP brake
//         command, i32 train brake mode word, i32 train brake state, f32
//         throttle, f32 speed limit, f32 floating offset, u8 floating enabled,
//         i32 pantograph state, u8 headlight, u8 horn sounding, f32 horn time
//         left, u8 sanding, u8 reserved, f32 wheel-slip tally, [f32 fire
//         draught, from 3], f32 advisory limit (written from version 10; 0
//         before), f32 advisory marker 2.0, f32 second advisory limit (when the
//         marker > 1.5), [f32 marked advisory limit, from 3], u8 over speed
//         limit, u8 over advisory, u8 over floating, u8 show in consist menu,
//         i32 autopilot mode, [u8 has moved, from 7], [u8 ditch light, u8 high
//         beam, from 8]
//   u32 0xFEEDCEEB, u32 0xDECAFBAD
//   N property blocks, i32 priority, [u8 layer, from 5], [i32 active index, from 9]
namespace TrainControlsData {

constexpr uint32_t kMarker = 0xCAFFA1DA;
constexpr int32_t kVersion = 10;
constexpr uint32_t kCheckA = 0xFEEDCEEB;
constexpr uint32_t kCheckB = 0xDECAFBAD;
constexpr uint32_t kMaxBlock = 0xFFFFFF;
constexpr uint32_t kMaxVehicles = 4096;
// The smallest vehicle entry: ids, flag and reserved word.
constexpr uint64_t kMinVehicleEntry = 13;

void LogLine(const char* text)
{
    VoskLog::LogToCurrent(3, text);
}

class Writer
{
public:
    explicit Writer(CXStream& s) : m_s(s) {}
    void U8(bool v) { m_s.WriteByte(v ? 1 : 0); }
    void U8v(uint8_t v) { m_s.WriteByte(v); }
    void U32(uint32_t v) { m_s.Write(&v, 4); }
    void I32(int32_t v) { m_s.Write(&v, 4); }
    void F32(float v) { StreamWriteFloat(m_s, v); }

private:
    CXStream& m_s;
};

// Short reads give 0 (false).
class Reader
{
public:
    explicit Reader(CXStream& s) : m_s(s) {}
    uint8_t U8()
    {
        uint8_t v = 0;
        if (m_s.ReadBytes(&v, 1) != 1)
            v = 0;
        return v;
    }
    bool Bool() { return U8() != 0; }
    uint32_t U32()
    {
        uint32_t v = 0;
        if (m_s.ReadBytes(&v, 4) != 4)
            v = 0;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    float F32()
    {
        float v = 0.0f;
        if (m_s.ReadBytes(&v, 4) != 4)
            v = 0.0f;
        return v;
    }
    // A value from outside that a train keeps in a field: NaN and infinities give 0.
    float Finite() { return FiniteOr(F32(), 0.0f); }
    static float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

private:
    CXStream& m_s;
};

} // namespace TrainControlsData

// The state part of the record, read before anything is changed.
struct TrainControls::SavedState
{
    bool autopilotRequested = false, autopilotInControl = false, stopped = true, physicsDisabled = false;
    float requestHold = 0.0f;
    int32_t aspectAhead = 2, slowSteps = 0;
    float bailOffset = 0.0f, trainBrakeSetting = 0.0f, locoBrakeSetting = 0.0f, throttle = 0.0f;
    int32_t reverser = 1, dynamicBrakeMode = 0, epBrakeMode = 0, epBrakeCommand = 1, trainBrakeModeWord = 1,
            trainBrakeState = 1;
    float speedLimit = 0.0f, floatingOffset = 0.0f;
    bool floatingEnabled = false;
    int32_t pantographState = 0;
    bool headlight = false, hornSounding = false, sanding = false;
    float hornTimeLeft = 0.0f, wheelSlipTally = 0.0f, fireDraught = 0.0f;
    float advisoryLimit = 0.0f, secondAdvisoryLimit = 0.0f, markedAdvisoryLimit = 0.0f;
    bool hasSecondAdvisory = false, hasFireDraught = false, hasMarked = false;
    bool overSpeed = false, overAdvisory = false, overFloating = false, showInConsistMenu = true;
    int32_t autopilotMode = 1;
    bool hasMovedPresent = false, hasMoved = false, lightsPresent = false, ditchlight = false, highbeam = true;
};

void TrainControls::Save(CXStream& stream)
{
    using TrainControlsData::Writer;
    Writer w(stream);
    w.U32(TrainControlsData::kMarker);
    w.I32(TrainControlsData::kVersion);
    w.U32(uint32_t(m_vehicles.size()));
    if (!m_vehicles.empty()) {
        Trackpos front;
        m_vehicles.front()->GetTrackpos(front);
        front.Write(stream);
    }
    for (TrainVehicle* v : m_vehicles) {
        uint32_t packed = 0;
        int32_t content = 0;
        v->GetVehicleKUID().GetPacked(packed, content);
        w.U32(uint32_t(content));
        w.U32(packed);
        w.U8(v->IsReversedInTrain());
        w.U32(0);
        const int64_t lengthAt = stream.GetPosition();
        w.U32(0);
        v->SaveRecord(stream);
        const int64_t end = stream.GetPosition();
        stream.Seek(lengthAt, 0);
        w.U32(uint32_t(end - lengthAt - 4));
        stream.Seek(end, 0);
    }
    w.U8(m_autopilotRequested);
    w.F32(m_requestHold);
    w.U8(m_autopilotInControl);
    w.I32(m_aspectAhead);
    w.U8(m_stopped);
    w.I32(m_slowSteps);
    w.U8(m_physicsDisabled);
    w.F32(float(bailTime - TrainsClock::Now()));
    w.F32(trainBrakeSetting);
    w.I32(reverser);
    w.I32(dynamicBrakeMode);
    w.F32(locoBrakeSetting);
    w.I32(epBrakeMode);
    w.I32(epBrakeCommand);
    w.I32(trainBrakeModeWord);
    w.I32(trainBrakeState);
    w.F32(throttle);
    w.F32(m_speedLimit);
    w.F32(m_floatingOffset);
    w.U8(m_floatingEnabled);
    w.I32(m_pantographState);
    w.U8(m_headlight);
    w.U8(m_hornSounding);
    w.F32(m_hornTimeLeft);
    w.U8(sanding != 0);
    w.U8v(0);
    w.F32(wheelSlipTally);
    w.F32(fireDraught);
    w.F32(m_advisoryLimit);
    w.F32(2.0f);
    w.F32(m_secondAdvisoryLimit);
    w.F32(m_markedAdvisoryLimit);
    w.U8(m_overSpeedLimit);
    w.U8(m_overAdvisoryLimit);
    w.U8(m_overFloatingLimit);
    w.U8(m_showInConsistMenu);
    w.I32(m_autopilotMode);
    w.U8(m_hasMoved);
    w.U8(m_ditchlight);
    w.U8(m_highbeam);
    w.U32(TrainControlsData::kCheckA);
    w.U32(TrainControlsData::kCheckB);
    for (TrainVehicle* v : m_vehicles)
        v->SaveProperties(stream);
    w.I32(m_priority);
    w.U8v(m_layer);
    int32_t active = -1;
    for (size_t i = 0; i < m_vehicles.size(); ++i)
        if (m_vehicles[i] == m_activeFocus.vehicle)
            active = int32_t(i);
    w.I32(active);
}

void TrainControls::Load(CXStream& stream)
{
    using TrainControlsData::LogLine;
    using TrainControlsData::Reader;
    Reader r(stream);
    int32_t version = 0;
    uint32_t count = r.U32();
    if (count == TrainControlsData::kMarker) {
        version = r.I32();
        count = r.U32();
    }
    if (version > TrainControlsData::kVersion || version < 0) {
        LogLine("TrainControls::Load> Unknown file format version!");
        return;
    }
    // Nothing of the train changes until the whole record has been read: the
    // vehicles are made and loaded aside and join only at the end.
    struct Loaded
    {
        TrainVehicle* vehicle;
        bool reversed;
    };
    std::vector<Loaded> loaded;
    auto discard = [this, &loaded] {
        for (const Loaded& l : loaded)
            m_world.DiscardVehicle(l.vehicle);
        loaded.clear();
    };
    if (count > TrainControlsData::kMaxVehicles ||
        uint64_t(count) * TrainControlsData::kMinVehicleEntry > stream.GetBytesLeft()) {
        LogLine("TrainControls::Load> Corrupt TrainControls data");
        return;
    }
    Trackpos front;
    if (count > 0)
        front.Read(stream, m_world.GetTrackCell());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t content = r.U32();
        const uint32_t packed = r.U32();
        const KUID kuid = stream.HasFailed() ? KUID::Null() : KUID::Unpack(packed, int32_t(content));
        const bool reversed = r.Bool();
        r.U32();
        if (!m_world.HasVehicleSpec(kuid)) {
            char line[160];
            std::snprintf(line, sizeof line, "TrainControls::Load> Unable to load asset for MOVehicle %s",
                          kuid.ToString().TextOrEmpty());
            LogLine(line);
            discard();
            return;
        }
        TrainVehicle* vehicle = m_world.CreateVehicle(kuid);
        if (!vehicle) {
            LogLine("TrainControls::Load> Unable to create MOVehicle");
            discard();
            return;
        }
        loaded.push_back(Loaded{vehicle, reversed});
        if (version < 4) {
            vehicle->LoadRecord(stream);
            continue;
        }
        const uint32_t length = r.U32();
        if (length > TrainControlsData::kMaxBlock || length > stream.GetBytesLeft()) {
            char line[128];
            std::snprintf(line, sizeof line, "TrainControls::Load> Traincar Data length (%d) is invalid. aborting.",
                          int32_t(length));
            LogLine(line);
            discard();
            return;
        }
        const int64_t start = stream.GetPosition();
        vehicle->LoadRecord(stream);
        stream.Seek(start + int64_t(length), 0);
    }

    SavedState s;
    s.autopilotRequested = r.Bool();
    s.requestHold = r.Finite();
    s.autopilotInControl = r.Bool();
    if (version <= 5)
        for (int k = 0; k < 3; ++k)
            r.U32();
    s.aspectAhead = r.I32();
    if (version <= 5)
        r.U32();
    s.stopped = r.Bool();
    s.slowSteps = r.I32();
    s.physicsDisabled = r.Bool();
    s.bailOffset = r.Finite();
    s.trainBrakeSetting = r.Finite();
    s.reverser = r.I32();
    s.dynamicBrakeMode = r.I32();
    s.locoBrakeSetting = r.Finite();
    s.epBrakeMode = r.I32();
    if (version < 10)
        s.epBrakeMode = 0; // older writers' value is not trusted
    s.epBrakeCommand = r.I32();
    s.trainBrakeModeWord = r.I32();
    s.trainBrakeState = r.I32();
    s.throttle = r.Finite();
    s.speedLimit = r.Finite();
    s.floatingOffset = r.Finite();
    s.floatingEnabled = r.Bool();
    s.pantographState = r.I32();
    s.headlight = r.Bool();
    s.hornSounding = r.Bool();
    s.hornTimeLeft = r.Finite();
    s.sanding = r.Bool();
    r.U8();
    s.wheelSlipTally = r.Finite();
    if (version >= 3) {
        s.hasFireDraught = true;
        s.fireDraught = r.Finite();
    }
    s.advisoryLimit = r.Finite();
    if (r.F32() > 1.5f) {
        s.hasSecondAdvisory = true;
        s.secondAdvisoryLimit = r.Finite();
    }
    if (version >= 3) {
        s.hasMarked = true;
        s.markedAdvisoryLimit = r.Finite();
    }
    s.overSpeed = r.Bool();
    s.overAdvisory = r.Bool();
    s.overFloating = r.Bool();
    s.showInConsistMenu = r.Bool();
    s.autopilotMode = r.I32();
    if (version >= 7) {
        s.hasMovedPresent = true;
        s.hasMoved = r.Bool();
    }
    if (version >= 8) {
        s.lightsPresent = true;
        s.ditchlight = r.Bool();
        s.highbeam = true;
        uint8_t beam = 1;
        if (stream.ReadBytes(&beam, 1) == 1)
            s.highbeam = beam != 0;
    }
    if (r.U32() != TrainControlsData::kCheckA || r.U32() != TrainControlsData::kCheckB) {
        LogLine("TrainControls::Load> Corrupt TrainControls data");
        discard();
        return;
    }
    for (const Loaded& l : loaded)
        l.vehicle->LoadProperties(stream);
    const int32_t priority = r.I32();
    bool layerRead = false;
    uint8_t layer = m_layer;
    if (version >= 5) {
        layerRead = true;
        layer = r.U8();
    }
    int32_t active = -1;
    if (version >= 9) {
        active = -1;
        uint32_t word = 0;
        active = stream.ReadBytes(&word, 4) == 4 ? int32_t(word) : 0;
    }

    // The record is whole: the train takes it.
    // A vehicle the train may not let go of (a client's) ends the loop.
    while (!m_vehicles.empty()) {
        TrainVehicle* last = m_vehicles.back();
        last->SetTrain(nullptr);
        if (!m_vehicles.empty() && m_vehicles.back() == last)
            break;
    }
    TrainVehicle* previous = nullptr;
    bool previousReversed = false;
    for (const Loaded& l : loaded) {
        m_world.AddVehicleToWorld(*l.vehicle);
        if (!previous) {
            l.vehicle->SetTrackpos(front);
            l.vehicle->SetTrain(this);
            l.vehicle->SetReversedInTrain(l.reversed);
        } else {
            const int32_t own = l.reversed ? 2 : 1;
            const int32_t other = previousReversed ? 1 : 2;
            l.vehicle->PlaceAgainst(*previous, own, other);
            if (!l.vehicle->Couple(*previous, own, other))
                l.vehicle->SetTrain(this);
        }
        previous = l.vehicle;
        previousReversed = l.reversed;
    }

    m_autopilotRequested = s.autopilotRequested;
    m_requestHold = s.requestHold;
    m_autopilotInControl = s.autopilotInControl;
    m_aspectAhead = s.aspectAhead;
    m_stopped = s.stopped;
    m_slowSteps = s.slowSteps;
    m_physicsDisabled = s.physicsDisabled;
    bailTime = TrainsClock::Now() + double(s.bailOffset);
    trainBrakeSetting = s.trainBrakeSetting;
    reverser = s.reverser;
    dynamicBrakeMode = s.dynamicBrakeMode;
    locoBrakeSetting = s.locoBrakeSetting;
    epBrakeMode = s.epBrakeMode;
    epBrakeCommand = s.epBrakeCommand;
    trainBrakeModeWord = s.trainBrakeModeWord;
    trainBrakeState = s.trainBrakeState;
    throttle = s.throttle;
    m_speedLimit = s.speedLimit;
    m_floatingOffset = s.floatingOffset;
    m_floatingEnabled = s.floatingEnabled;
    m_pantographState = s.pantographState;
    m_headlight = s.headlight;
    m_hornSounding = s.hornSounding;
    m_hornTimeLeft = s.hornTimeLeft;
    sanding = s.sanding ? 1 : 0;
    wheelSlipTally = s.wheelSlipTally;
    if (s.hasFireDraught)
        fireDraught = s.fireDraught;
    m_advisoryLimit = s.advisoryLimit;
    if (s.hasSecondAdvisory)
        m_secondAdvisoryLimit = s.secondAdvisoryLimit;
    if (s.hasMarked)
        m_markedAdvisoryLimit = s.markedAdvisoryLimit;
    m_overSpeedLimit = s.overSpeed;
    m_overAdvisoryLimit = s.overAdvisory;
    m_overFloatingLimit = s.overFloating;
    m_showInConsistMenu = s.showInConsistMenu;
    m_autopilotMode = s.autopilotMode;
    if (s.hasMovedPresent)
        m_hasMoved = s.hasMoved;
    if (s.lightsPresent) {
        m_ditchlight = s.ditchlight;
        m_highbeam = s.highbeam;
    }
    m_priority = priority;
    if (!layerRead) {
        for (TrainVehicle* v : m_vehicles)
            v->SetVehicleLayer(128);
    } else {
        m_layer = layer;
        for (TrainVehicle* v : m_vehicles)
            v->SetVehicleLayer(layer);
        const bool route = layer <= 63, session = layer >= 128 && layer <= 191;
        if (!route && !session)
            LogLine("TrainControls::Load> Layer ID out of valid range!");
        if (!m_world.LayerExists(layer))
            LogLine("TrainControls::Load> Invalid layer ID!");
    }
    if (active >= 0 && size_t(active) < m_vehicles.size())
        SetActiveVehicle(m_vehicles[size_t(active)], false);
    SetTrainVelocity(float(GetTrainVelocity()));
    RenumberVehicles(false);
    MarkInitialised();
}
