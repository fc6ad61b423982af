// The saved form of the steam plant's components.
//
// Tagged block:
//   offset 0  u32  tag 0xfeedceeb (bytes eb ce ed fe)
//   offset 4  u32  version (1; the firebox writes 2)
//   offset 8  the fields, each an f32 of the component's f64 (i32 or u8 where noted)
// A reader that meets another first word has consumed it and takes version 0; a
// version it does not know reads no field. The replacement rules run in every case.
#include "steam/SteamComponents.h"

#include <cmath>

#include "streams/CXStream.h"

namespace {

// The version selects the field layout on loading. A changed field list needs a new number, and a
// branch for the old one if earlier saves are to keep loading.
constexpr uint32_t kVersionOne = 1;
constexpr uint32_t kFireboxVersion = 2;

// A short read gives 0, so a partly filled word is never used.
uint32_t ReadU32(CXStream& stream)
{
    uint32_t value = 0;
    if (stream.ReadBytes(&value, 4) != 4)
        value = 0;
    return value;
}

double ReadF(CXStream& stream)
{
    float value = 0.0f;
    StreamReadFloat(stream, value);
    return value;
}

int32_t ReadI(CXStream& stream)
{
    int32_t value = 0;
    StreamReadInt32(stream, value);
    return value;
}

// Narrowing to f32 keeps about seven digits, so a loaded value can differ slightly from the one
// that was saved.
void WriteF(CXStream& stream, double value)
{
    StreamWriteFloat(stream, float(value));
}

void WriteHeader(CXStream& stream, uint32_t version)
{
    const uint32_t tag = Steam::kBlockTag;
    stream.Write(&tag, 4);
    stream.Write(&version, 4);
}

// A stream that ends inside the header also gives version 0, because ReadU32 turns a short read
// into 0.
uint32_t ReadHeader(CXStream& stream)
{
    const uint32_t first = ReadU32(stream);
    if (first != Steam::kBlockTag)
        return 0;
    return ReadU32(stream);
}

// Catches NaN only; infinities and negative values pass.
bool Bad(double v)
{
    return std::isnan(v);
}

// The NaN test is needed beside the comparison, because NaN <= 0 is false and would let it
// through.
bool BadOrNotPositive(double v)
{
    return std::isnan(v) || v <= 0.0;
}

// Unlike the test above, this one accepts zero, for amounts and positions that may be empty or at
// their start.
bool BadOrNegative(double v)
{
    return std::isnan(v) || v < 0.0;
}

} // namespace

// --- boiler ---

void SteamBoiler::Save(CXStream& s) const
{
    // The order of this list is the file format and must match the list in Load. Twelve values of
    // four bytes after the header make a block of 56 bytes.
    WriteHeader(s, kVersionOne);
    for (double v : {waterMass, waterTemperature, steamMass, previousTemperature, volume, surfaceArea, heatInput,
                     pressure, efficiencyIdle, efficiency, efficiencyMin, heatLoss})
        WriteF(s, v);
}

void SteamBoiler::Load(CXStream& s)
{
    // With any other version the members keep what they held before the call, and the rules below
    // then check those values instead.
    if (ReadHeader(s) == kVersionOne) {
        for (double* v : {&waterMass, &waterTemperature, &steamMass, &previousTemperature, &volume, &surfaceArea,
                          &heatInput, &pressure, &efficiencyIdle, &efficiency, &efficiencyMin, &heatLoss})
            *v = ReadF(s);
    }
    // The boiler's rules replace NaN only, each field on its own; a zero or negative value is kept
    // as read.
    if (Bad(waterMass))
        waterMass = 0;
    if (Bad(waterTemperature))
        waterTemperature = 273;
    if (Bad(steamMass))
        steamMass = 0;
    if (Bad(previousTemperature))
        previousTemperature = 273;
    if (Bad(volume))
        volume = 10.3;
    if (Bad(surfaceArea))
        surfaceArea = 0;
    if (Bad(heatInput))
        heatInput = 0;
    if (Bad(pressure))
        pressure = 101325;
    if (Bad(efficiencyIdle))
        efficiencyIdle = 0.75;
    if (Bad(efficiency))
        efficiency = 0.4;
    if (Bad(efficiencyMin))
        efficiencyMin = 0.25;
    if (Bad(heatLoss))
        heatLoss = 2;
}

// --- firebox ---

void SteamFirebox::Save(CXStream& s) const
{
    // Writes 21 values, 92 bytes with the header. Saving uses this layout only; version 1 is still
    // read but no longer written.
    WriteHeader(s, kFireboxVersion);
    for (double v : {coalMass,           reserveFactor,   blowerSetting,     blowerEffect,       burnRateIdle,
                     burnRate,           idealCoalMass,   fuelSpecificHeat,  ratedPressure,      minFireTemperature,
                     maxFireTemperature, fireTemperature, maxCoalMass,       heatOutput,         fuelEnergy,
                     referenceSpeed,     referenceCutoff, fireboxEfficiency, heatingSurfaceArea, thermalConductivity,
                     plateThickness})
        WriteF(s, v);
}

void SteamFirebox::Load(CXStream& s)
{
    const uint32_t version = ReadHeader(s);
    if (version == kFireboxVersion) {
        for (double* v :
             {&coalMass,           &reserveFactor,   &blowerSetting,     &blowerEffect,       &burnRateIdle,
              &burnRate,           &idealCoalMass,   &fuelSpecificHeat,  &ratedPressure,      &minFireTemperature,
              &maxFireTemperature, &fireTemperature, &maxCoalMass,       &heatOutput,         &fuelEnergy,
              &referenceSpeed,     &referenceCutoff, &fireboxEfficiency, &heatingSurfaceArea, &thermalConductivity,
              &plateThickness})
            *v = ReadF(s);
    } else if (version == kVersionOne) {
        // Version 1 holds 18 values. It has no surface area, conductivity or plate thickness, so
        // those members keep their earlier values unless a rule below replaces them.
        for (double* v : {&coalMass, &reserveFactor, &blowerSetting, &blowerEffect, &burnRateIdle, &burnRate})
            *v = ReadF(s);
        // Three values are read and dropped to keep the stream in step; without this the minimum
        // fire temperature would take the first of them. The ideal coal mass, fuel heat and rated
        // pressure, which version 2 has in this place, stay as they were.
        for (int i = 0; i < 3; ++i)
            ReadF(s);
        for (double* v : {&minFireTemperature, &maxFireTemperature, &fireTemperature, &maxCoalMass, &heatOutput,
                          &fuelEnergy, &referenceSpeed, &referenceCutoff, &fireboxEfficiency})
            *v = ReadF(s);
    }
    // An empty firebox stays empty: only a damaged or negative mass is replaced.
    if (BadOrNegative(coalMass))
        coalMass = 500;
    if (Bad(reserveFactor))
        reserveFactor = 0;
    if (Bad(blowerEffect))
        blowerEffect = 0.1;
    // From here on zero is refused as well wherever the rule says so: a burn rate of 0 becomes
    // 0.001 when idle and 0.5 otherwise.
    if (BadOrNotPositive(burnRateIdle))
        burnRateIdle = 0.001;
    if (BadOrNotPositive(burnRate))
        burnRate = 0.5;
    if (Bad(minFireTemperature))
        minFireTemperature = 1000;
    if (Bad(maxFireTemperature))
        maxFireTemperature = 1600;
    // Computed from the two limits, so they must be repaired first; otherwise a NaN limit would
    // spread into the result.
    if (Bad(fireTemperature))
        fireTemperature = maxFireTemperature * 0.5 + minFireTemperature;
    if (BadOrNotPositive(maxCoalMass))
        maxCoalMass = 1000;
    if (Bad(heatOutput))
        heatOutput = 0;
    if (BadOrNotPositive(fuelEnergy))
        fuelEnergy = 2.7912e7;
    if (BadOrNotPositive(referenceSpeed))
        referenceSpeed = 15;
    if (BadOrNotPositive(referenceCutoff))
        referenceCutoff = 0.3;
    if (BadOrNotPositive(fireboxEfficiency))
        fireboxEfficiency = 0.5;
    // Comes after the repair of the maximum: if both are damaged, the maximum becomes 1000 and the
    // ideal mass 500.
    if (BadOrNotPositive(idealCoalMass))
        idealCoalMass = maxCoalMass * 0.5;
    if (BadOrNotPositive(fuelSpecificHeat))
        fuelSpecificHeat = 1260;
    if (BadOrNotPositive(ratedPressure))
        ratedPressure = 1800000;
    if (BadOrNotPositive(heatingSurfaceArea))
        heatingSurfaceArea = 5;
    if (BadOrNotPositive(thermalConductivity))
        thermalConductivity = 401;
    if (BadOrNotPositive(plateThickness))
        plateThickness = 0.025;
}

// --- steam chest ---

void SteamChest::Save(CXStream& s) const
{
    // Six values follow, so the block takes 32 bytes.
    WriteHeader(s, kVersionOne);
    for (double v : {steamAmount, volume, temperature, maxFlow, regulator, superheat})
        WriteF(s, v);
}

void SteamChest::Load(CXStream& s)
{
    if (ReadHeader(s) == kVersionOne) {
        for (double* v : {&steamAmount, &volume, &temperature, &maxFlow, &regulator, &superheat})
            *v = ReadF(s);
    }
    // Only NaN is replaced here, so a regulator of 0 or an empty chest survives loading.
    if (Bad(steamAmount))
        steamAmount = 0;
    if (Bad(volume))
        volume = 0.2884;
    if (Bad(temperature))
        temperature = 273;
    if (Bad(maxFlow))
        maxFlow = 200;
    if (Bad(regulator))
        regulator = 0;
    if (Bad(superheat))
        superheat = 80;
}

// --- cylinder ---

void SteamCylinder::Save(CXStream& s) const
{
    // Fourteen values follow, 64 bytes in all. The position named spare is part of the layout and
    // has to stay in both lists.
    WriteHeader(s, kVersionOne);
    for (double v : {pistonArea, totalVolume, minVolume, maxVolume, stroke, pistonPosition, crankAngle, spare,
                     frontTemperature, backTemperature, pistonForce, frontSteam, backSteam, crankCosine})
        WriteF(s, v);
}

void SteamCylinder::Load(CXStream& s)
{
    if (ReadHeader(s) == kVersionOne) {
        for (double* v :
             {&pistonArea, &totalVolume, &minVolume, &maxVolume, &stroke, &pistonPosition, &crankAngle, &spare,
              &frontTemperature, &backTemperature, &pistonForce, &frontSteam, &backSteam, &crankCosine})
            *v = ReadF(s);
    }
    if (BadOrNotPositive(pistonArea))
        pistonArea = 0.2441;
    if (BadOrNotPositive(totalVolume))
        totalVolume = 0.2;
    // Repaired before the maximum volume, which falls back to it at the end: if both are NaN, both
    // become 0.0273.
    if (BadOrNotPositive(minVolume))
        minVolume = 0.0273;
    if (BadOrNotPositive(stroke))
        stroke = 0.7;
    if (BadOrNegative(pistonPosition))
        pistonPosition = 0;
    if (BadOrNegative(crankAngle))
        crankAngle = 0;
    if (BadOrNegative(spare))
        spare = 0;
    if (BadOrNotPositive(frontTemperature))
        frontTemperature = 273;
    if (BadOrNotPositive(backTemperature))
        backTemperature = 273;
    // Force and crank cosine can rightly be negative, so only NaN is replaced; the steam amounts
    // between them must not fall below zero.
    if (Bad(pistonForce))
        pistonForce = 0;
    if (BadOrNegative(frontSteam))
        frontSteam = 0;
    if (BadOrNegative(backSteam))
        backSteam = 0;
    if (Bad(crankCosine))
        crankCosine = 0;
    // A damaged maximum volume would make the side volumes NaN.
    if (Bad(maxVolume))
        maxVolume = minVolume;
}

// --- cylinder set ---

void SteamCylinderSet::Save(CXStream& s) const
{
    // The fields are written one by one because their types differ: three f32 and two i32, 28
    // bytes with the header.
    WriteHeader(s, kVersionOne);
    WriteF(s, cutoff);
    WriteF(s, spare);
    WriteF(s, valveLap);
    StreamWriteInt32(s, direction);
    StreamWriteInt32(s, cylinderCount);
}

void SteamCylinderSet::Load(CXStream& s)
{
    int32_t storedCount = cylinderCount;
    if (ReadHeader(s) == kVersionOne) {
        cutoff = float(ReadF(s));
        spare = ReadF(s);
        valveLap = ReadF(s);
        direction = ReadI(s);
        // Read although the value is not used, so that the stream stands at the end of the block
        // for whatever follows.
        storedCount = ReadI(s);
    }
    (void)storedCount; // the cylinders are added again by their owner
    if (std::isnan(cutoff))
        cutoff = 0.7f;
    if (Bad(spare))
        spare = 0;
    if (Bad(valveLap))
        valveLap = 0.05;
    // Leaves -1, 0 and 1 and turns all else into 0. Taking the absolute value as a double avoids
    // the overflow that the smallest i32 would cause.
    if (std::abs(double(direction)) > 1.5)
        direction = 0;
    // Runs even when no field was read, so the owner has to add the cylinders after Load, not
    // before.
    ClearCylinders();
}

// --- running gear ---

void SteamRunningGear::Save(CXStream& s) const
{
    // The block takes 105 bytes. The single flag byte in the middle shifts all later fields off
    // four-byte boundaries, so they can only be read in sequence.
    WriteHeader(s, kVersionOne);
    for (double v : {weightOnDrivers, crankAngle, angularVelocity, wheelDiameter, carMass, totalAngle,
                     forceAccumulatorA, forceAccumulatorB})
        WriteF(s, v);
    StreamWriteInt32(s, crankCount);
    for (double v : {handBrakeMaxForce, handBrakeApplied, brakeFactor, brakeDragPerPsi, brakePressurePsi, reserveC})
        WriteF(s, v);
    s.WriteByte(slipping ? 1 : 0);
    WriteF(s, momentum);
    StreamWriteInt32(s, resistance.axleCount);
    for (double v : {resistance.surfaceArea, resistance.gradient, resistance.movingFriction, resistance.airDrag,
                     resistance.maxAdhesionForce, resistance.secondForceLimit})
        WriteF(s, v);
    WriteF(s, drivingWheelRatio);
}

void SteamRunningGear::Load(CXStream& s)
{
    if (ReadHeader(s) == kVersionOne) {
        for (double* v : {&weightOnDrivers, &crankAngle, &angularVelocity, &wheelDiameter, &carMass, &totalAngle,
                          &forceAccumulatorA, &forceAccumulatorB})
            *v = ReadF(s);
        ReadI(s); // the crank count: the cranks are added again with the cylinders
        for (double* v :
             {&handBrakeMaxForce, &handBrakeApplied, &brakeFactor, &brakeDragPerPsi, &brakePressurePsi, &reserveC})
            *v = ReadF(s);
        // Any nonzero byte counts as slipping and is stored as 1; a missing byte counts as not
        // slipping.
        uint8_t flag = 0;
        if (s.ReadBytes(&flag, 1) != 1)
            flag = 0;
        slipping = flag ? 1 : 0;
        momentum = ReadF(s);
        // An integer cannot be NaN, so this count has no rule below and is taken as stored.
        resistance.axleCount = ReadI(s);
        for (double* v : {&resistance.surfaceArea, &resistance.gradient, &resistance.movingFriction,
                          &resistance.airDrag, &resistance.maxAdhesionForce, &resistance.secondForceLimit})
            *v = ReadF(s);
        drivingWheelRatio = ReadF(s);
    }
    // These seven have replacement values of their own; the loop after them sets the remaining
    // floating-point fields to 0 when they are NaN.
    if (Bad(crankAngle))
        crankAngle = 0;
    if (Bad(angularVelocity))
        angularVelocity = 0;
    if (Bad(forceAccumulatorA))
        forceAccumulatorA = 0;
    if (Bad(forceAccumulatorB))
        forceAccumulatorB = 0;
    if (Bad(wheelDiameter))
        wheelDiameter = 0.5;
    if (Bad(carMass))
        carMass = 100;
    if (Bad(drivingWheelRatio))
        drivingWheelRatio = 1;
    // Fields that no rule covers must not carry NaN into the step either.
    for (double* v :
         {&weightOnDrivers, &totalAngle, &handBrakeMaxForce, &handBrakeApplied, &brakeFactor, &brakeDragPerPsi,
          &brakePressurePsi, &reserveC, &momentum, &resistance.surfaceArea, &resistance.gradient,
          &resistance.movingFriction, &resistance.airDrag, &resistance.maxAdhesionForce, &resistance.secondForceLimit})
        if (Bad(*v))
            *v = 0;
    // As with the cylinder set, the owner adds the cranks again after loading, whether or not the
    // block was readable.
    ClearCranks();
}

// --- older records ---

void SteamWaterTank::Load(CXStream& s)
{
    // This record starts with a bare version word and no tag. The word is read only to move past
    // it: the same four values follow whatever it says, 20 bytes in all.
    uint32_t version = 0;
    if (s.ReadBytes(&version, 4) != 4)
        version = 0;
    for (double* v : {&airMass, &waterVolume, &vapourMass, &temperature}) {
        *v = ReadF(s);
        if (Bad(*v))
            *v = 0;
    }
}

// Consumes a record of 12 bytes, one word and two floats, and keeps none of it, so that the caller
// can go on with the data behind it.
void SteamReadTwoValueRecord(CXStream& s)
{
    ReadU32(s);
    ReadF(s);
    ReadF(s);
}
