/*
 * Moves air between one car's brake volumes each step and between the pipes of coupled cars.
 * Update compares pressures to choose which valves open, with the train's ep command adding to or
 * holding back the automatic brake. The result is read as one cylinder pressure, the highest of
 * three sources. The same volumes are replicated in a fixed order that writer and reader must
 * share.
 */
#include "controls/CarControls.h"

#include <cmath>

#include "controls/BrakeUnits.h"
#include "controls/TrainControlsBase.h"
#include "physics/TrainCarPhysics.h"
#include "physics/TrainCarPhysicsCore.h"
#include "spec/EngineSpec.h"
#include "streams/CXStream.h"

namespace {

// A is more than 1 % above B.
bool Above(const Pneumatic& a, const Pneumatic& b)
{
    // The margin is a dead band: against 100 the other side must exceed 101. Between the two
    // opposite tests neither passes, so volumes that are nearly equal are left alone.
    return a.GetPressure() > b.GetPressure() * 1.01;
}

uint8_t ReadFlag(CXStream& stream)
{
    uint8_t value = 0;
    if (stream.ReadBytes(&value, 1) != 1)
        value = 0;
    return value ? 1 : 0;
}

// Reads amount, then size, in the order WriteVolume uses. A size that is not finite becomes 0,
// which makes the volume absent.
void ReadVolume(CXStream& stream, Pneumatic& volume)
{
    float amount = 0.0f, size = 0.0f;
    StreamReadFloat(stream, amount);
    StreamReadFloat(stream, size);
    volume.SetAmount(std::isfinite(amount) ? amount : 0.0);
    volume.SetVolume(std::isfinite(size) ? size : 0.0);
}

void WriteVolume(CXStream& stream, const Pneumatic& volume)
{
    StreamWriteFloat(stream, float(volume.GetAmount()));
    StreamWriteFloat(stream, float(volume.GetVolume()));
}

} // namespace

CarControls::CarControls(TrainCarPhysics& physics) : m_physics(&physics) {}

CarControls::~CarControls() = default;

TrainCarPhysicsCore* CarControls::GetCore() const
{
    return m_physics->GetCore();
}

double GetBrakeCylinderPressure(const CarControls& c)
{
    // fmax ignores a NaN operand, so one bad pressure does not hide the others.
    return std::fmax(std::fmax(c.brakeCylinder.GetPressure(), c.independentBrakeCylinder.GetPressure()),
                     c.scriptBrakePressure);
}

int32_t GetEffectiveReverser(const CarControls& c)
{
    // Returns 2 or 0 for the two directions and 1 for neutral. A reversed car swaps the
    // directions, so a train reverser of 2 reads as 0 there.
    if (!c.train || c.handBrake)
        return 1;
    switch (c.train->reverser) {
    case 2:
        return c.reversed ? 0 : 2;
    case 0:
        return c.reversed ? 2 : 0;
    default:
        return 1;
    }
}

void CarControls::Update(float dt)
{
    if (!m_spec)
        return;
    const EngineSpec::FlowSizes& fs = m_spec->flow;
    FixedPneumatic& atm = Atmosphere();
    bool epApply = false, epHold = false;
    const bool ep = train && train->epBrakeMode == 1;
    if (ep) {
        // Command 0 applies and also holds, 1 only holds, and 2 releases further down.
        epHold = train->epBrakeCommand == 0 || train->epBrakeCommand == 1;
        epApply = train->epBrakeCommand == 0;
    }

    // The threshold is 29.4 psi absolute. An absent No. 4 pipe reads 14.7 psi, so a car without
    // one never takes this branch.
    if (no4Pipe.GetPressure() > 2.0 * AtmosphericPressure()) {
        // Bail-off: the No. 4 pipe releases the automatic brake.
        if (Above(brakeCylinder, no3Pipe))
            brakeCylinder.FlowTo(atm, fs.auxreservoirvent, dt, 1.0);
        else
            brakeCylinder.FlowTo(no3Pipe, fs.auxreservoir_no3, dt, 1.0);
    } else if (Above(brakePipe, auxReservoir)) {
        // Release and recharge.
        auxReservoir.FlowTo(brakePipe, fs.auxreservoir_trainbrakepipe, dt, 1.0);
        // Venting stops once the cylinder is down to the No. 3 pipe's pressure. An ep hold keeps
        // the cylinder charged while the reservoir still recharges.
        if (brakeCylinder.GetPressure() > no3Pipe.GetPressure() && !epHold)
            brakeCylinder.FlowTo(atm, fs.autobrakecylindervent, dt, 1.0);
    } else if (Above(auxReservoir, brakePipe)) {
        // Application: the reservoir feeds the cylinder down to the pipe's pressure.
        auxReservoir.FlowToLimited(brakeCylinder, fs.auxreservoir_autobrakecylinder, dt, brakePipe.GetPressure());
        // In ep mode the cylinder is vented in the same step as the reservoir feeds it; command 0
        // refills it below from the ep reservoir pipe.
        if (ep)
            brakeCylinder.FlowTo(atm, fs.autobrakecylindervent, dt, 1.0);
    }

    // The independent cylinder follows the No. 3 pipe both ways, filling from it or venting to
    // atmosphere, with the pipe's pressure as the limit.
    if (Above(no3Pipe, independentBrakeCylinder))
        independentBrakeCylinder.FlowToLimited(no3Pipe, fs.no3pipe_autobrakecylinder, dt, no3Pipe.GetPressure());
    else if (Above(independentBrakeCylinder, no3Pipe))
        independentBrakeCylinder.FlowToLimited(atm, fs.autobrakecylindervent, dt, no3Pipe.GetPressure());

    // The cylinder is passed as the source, so while it is the lower side the flow runs backwards,
    // out of the pipe and into the cylinder.
    if (epApply)
        epReservoirPipe.FlowTo(brakeCylinder, fs.epreservoirpipe_autobrakecylinder, dt, 1.0);
    // Five times the step lets more air out than the ordinary release vent would, and comes on top
    // of any venting done above.
    if (ep && train->epBrakeCommand == 2)
        brakeCylinder.FlowTo(atm, fs.autobrakecylindervent, 5.0f * dt, 1.0);
}

void CarControls::ExchangeAirWithNeighbour(float dt, CarControls& next)
{
    if (!m_spec || !next.m_spec)
        return;
    // Both nominal pressures must be positive, because their quotient is the flow ratio, which has
    // to be above 0.
    const double a = m_spec->pressure.brakepipe;
    const double b = next.m_spec->pressure.brakepipe;
    if (a <= 0.0 || b <= 0.0)
        return;
    const EngineSpec::FlowSizes& fs = m_spec->flow;
    // Efficiency 1 leaks nothing; 0.75 leaks through a quarter of the emergency vent's opening.
    if (brakePipe.IsPresent() && brakePipeEfficiency < 1.0f)
        brakePipe.FlowTo(Atmosphere(), (1.0 - double(brakePipeEfficiency)) * fs.equaliserventemergency, dt, 1.0);
    // Scales the neighbour's pressure to this car's nominal level. With nominals of 70 and 90, a
    // neighbour at 90 counts as 90 x 70 / 90 = 70, so two fully charged pipes are in balance and
    // no air moves.
    const double ratio = a / b;
    if (brakePipe.IsPresent() && next.brakePipe.IsPresent())
        brakePipe.FlowTo(next.brakePipe, fs.trainbrakepipe, dt, ratio);
    if (no3Pipe.IsPresent() && next.no3Pipe.IsPresent())
        no3Pipe.FlowTo(next.no3Pipe, fs.no3pipe, dt, ratio);
    if (no4Pipe.IsPresent() && next.no4Pipe.IsPresent())
        no4Pipe.FlowTo(next.no4Pipe, fs.no4pipe, dt, ratio);
    if (epReservoirPipe.IsPresent() && next.epReservoirPipe.IsPresent())
        epReservoirPipe.FlowTo(next.epReservoirPipe, fs.epreservoir, dt, ratio);
}

bool CarControls::SetEngineSetting(std::string_view name, float value)
{
    if (name == "reverser") {
        // The name counts as handled even without a train, and the cast drops fractions, so 1.9
        // sets 1.
        if (train)
            train->SetReverser(int32_t(value));
        return true;
    }
    if (name == "script-brake-pressure") {
        // The setting is in kPa and the field in the brake model's unit: 300 becomes 0.00305805,
        // which reads back as 300.
        scriptBrakePressure = KPaToPressure(value);
        return true;
    }
    return false;
}

bool CarControls::GetEngineSetting(std::string_view name, float& value)
{
    if (name == "reverser") {
        // A car in no train reads neutral.
        value = float(train ? train->reverser : 1);
        return true;
    }
    if (name == "script-brake-pressure") {
        value = float(PressureToKPa(scriptBrakePressure));
        return true;
    }
    return false;
}

void CarControls::WriteAirState(CXStream& stream) const
{
    const TrainCarPhysicsCore* core = GetCore();
    // A car with no core or zero momentum sends only a 0 byte, and the reader then keeps its own
    // air unchanged. Otherwise seven volumes follow, each as amount and size.
    const uint8_t moving = core && core->momentum != 0.0 ? 1 : 0;
    stream.WriteByte(moving);
    if (!moving)
        return;
    for (const Pneumatic* v :
         {&brakePipe, &epReservoirPipe, &no3Pipe, &no4Pipe, &auxReservoir, &brakeCylinder, &independentBrakeCylinder})
        WriteVolume(stream, *v);
}

void CarControls::ReadAirState(CXStream& stream)
{
    uint8_t flag = 0;
    if (stream.ReadBytes(&flag, 1) != 1 || flag == 0)
        return;
    for (Pneumatic* v :
         {&brakePipe, &epReservoirPipe, &no3Pipe, &no4Pipe, &auxReservoir, &brakeCylinder, &independentBrakeCylinder})
        ReadVolume(stream, *v);
}

// Kind and level choose between three layouts, and any other pair writes nothing.
// ReadReplicationData tests the same conditions and must change together with this, or the stream
// goes out of step.
void CarControls::WriteReplicationData(uint32_t kind, int32_t level, CXStream& stream) const
{
    if (level == 2 && (kind == 0x1001 || kind == 0x1003)) {
        stream.WriteByte(reversed ? 1 : 0);
    } else if ((level == 2 && kind == 0x310) || (level == 3 && kind == 0x1001)) {
        StreamWriteFloat(stream, brakePipeEfficiency);
        stream.WriteByte(handBrake ? 1 : 0);
        WriteAirState(stream);
    } else if (level == 7) {
        stream.WriteByte(reversed ? 1 : 0);
        stream.WriteByte(handBrake ? 1 : 0);
    }
}

bool CarControls::ReadReplicationData(uint32_t kind, int32_t level, CXStream& stream)
{
    if (level == 2 && (kind == 0x1001 || kind == 0x1003)) {
        reversed = ReadFlag(stream);
    } else if ((level == 2 && kind == 0x310) || (level == 3 && kind == 0x1001)) {
        float efficiency = 0.0f;
        StreamReadFloat(stream, efficiency);
        // A value that is not finite becomes 0, which gives the largest leak, through the full
        // emergency vent opening.
        brakePipeEfficiency = std::isfinite(efficiency) ? efficiency : 0.0f;
        handBrake = ReadFlag(stream);
        ReadAirState(stream);
    } else if (level == 7) {
        reversed = 0;
        reversed = ReadFlag(stream);
        handBrake = ReadFlag(stream);
    }
    // True means the level is one of these three, not that anything was read: level 2 with kind
    // 0x1002 consumes nothing and still returns true.
    return level == 2 || level == 3 || level == 7;
}
