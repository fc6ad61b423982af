/*
 * Advances a steam locomotive's plant by time steps: the firebox burns coal into heat, the boiler
 * turns heat into steam, the chest draws that steam through the regulator, and the running gear
 * turns chest pressure and cut-off into wheel torque, speed and momentum. Steam moves by direct
 * changes to components reached through raw pointers, which are not owned here. The pressure
 * getters of boiler, chest and cylinder also write: below one atmosphere they refill the stored
 * steam. Boiler steam is counted in kilograms, chest and cylinder steam in moles. Step changes the
 * wheel speed but does not turn the cranks; Advance, or SetSpeed which ends in it, places the
 * pistons.
 */
#include "steam/SteamComponents.h"

#include <algorithm>
#include <cmath>

using Steam::kAtmosphere;
using Steam::kGas;
using Steam::kMolPerKg;

namespace {

// Zero and NaN both give 0, so forces multiplied by this sign vanish when the wheels stand still.
double SteamSign(double x)
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

constexpr double kTwoPi = 6.2831854820251465; // single-precision 2 pi

} // namespace

double Steam::WaterExpansion(double T, double P)
{
    // The factor is exactly 1 at 277 K and one atmosphere.
    return 1.0 / (1.0 + 8.8e-5 * (T - 277.0)) / (1.0 - 2.15109e-9 * (P - kAtmosphere));
}

// --- firebox ---

void SteamFirebox::SetBlower(double setting, double effect)
{
    blowerSetting = setting;
    blowerEffect = effect;
}

void SteamFirebox::AddCoal(double m)
{
    // Written as a negated test so that NaN is refused along with zero and negative masses.
    if (!(m > 0.0))
        return;
    // Mixes by mass with fresh coal at 273 K, before coalMass changes: 100 kg at 1200 K plus 100
    // kg gives 736.5 K.
    fireTemperature = (coalMass * fireTemperature + m * 273.0) / (coalMass + m);
    coalMass += m;
    // Coal above the limit is discarded, though the whole load has already cooled the fire.
    if (coalMass > maxCoalMass)
        coalMass = maxCoalMass;
    if (fireTemperature < minFireTemperature)
        fireTemperature = minFireTemperature;
}

// Reads and clears in one go so that a step's heat is delivered once. Burn leaves heatOutput alone
// when the fire is out, so without the reset old heat would be handed over again.
double SteamFirebox::TakeHeatOutput()
{
    const double heat = heatOutput;
    heatOutput = 0.0;
    return heat;
}

void SteamFirebox::Burn(double dt, double speed, double cutoff, double chestPressure, double boilerPressure,
                        double boilerTemperature)
{
    // Exhaust draught; a plant without rated pressure or reference point draws none.
    double x = 0.0;
    // A product of ratios, equal to 1 when cut-off, speed and chest pressure all sit at their
    // reference values. The absolute values make both directions of travel draw alike.
    if (referenceCutoff > 0.0 && referenceSpeed > 0.0 && ratedPressure > 0.0)
        x = std::fabs(cutoff) / referenceCutoff * std::fabs(speed) / referenceSpeed * chestPressure / ratedPressure;
    const double blown = ratedPressure > 0.0 ? blowerEffect * blowerSetting * (boilerPressure / ratedPressure) : 0.0;
    // The blower counts less as the exhaust draws harder: a blown share of 0.5 gives 0.5 at rest,
    // but at x = 1 it adds only 0.125, for a draught of 1.125.
    draught = blown / (3.0 * x + 1.0) + x;
    if (!std::isfinite(draught) || draught < 0.0)
        draught = 0.0;
    if (draught > 1.0)
        coalMass *= 1.0 - (draught - 1.0) * dt * 0.01; // coal thrown from the fire
    // A long step with a strong draught can turn the factor above negative, so the mass is floored
    // here.
    if (coalMass < 0.0)
        coalMass = 0.0;
    // The small offset keeps the logarithm finite at zero draught, where the factor comes to about
    // -0.05. A draught of 0.985 gives 1.
    burnFactor = 1.0 + 0.25 * std::log(draught + double(0.015f));
    // The fire burns best at the ideal mass: half of it halves the factor, and so does twice as
    // much.
    if (idealCoalMass > 0.0) {
        if (coalMass > idealCoalMass)
            burnFactor /= (coalMass - idealCoalMass) / idealCoalMass + 1.0;
        else
            burnFactor *= coalMass / idealCoalMass;
    } else {
        burnFactor = 0.0;
    }
    // A factor of 0 burns at the idle rate and 1 at the full rate, limited to the coal present. A
    // slightly negative factor can make this negative, hence the tests on burned below.
    const double burned = std::min(coalMass, dt * ((burnRate - burnRateIdle) * burnFactor + burnRateIdle));
    if (burned > 0.0)
        coalMass -= burned;
    const double heat = burned > 0.0 ? burned * fuelEnergy * fireboxEfficiency : 0.0;
    // If the last coal has just burned there is no mass left to warm, and the division would be by
    // zero.
    if (heat > 0.0 && coalMass * fuelSpecificHeat > 0.0)
        fireTemperature += heat / (coalMass * fuelSpecificHeat);
    if (fireTemperature > maxFireTemperature)
        fireTemperature = maxFireTemperature;
    // The fire counts as alive only with more than 1% of the ideal coal and a temperature above
    // the minimum; otherwise it drops straight to the minimum.
    if (coalMass > double(0.01f) * idealCoalMass && fireTemperature > minFireTemperature && plateThickness > 0.0 &&
        coalMass * fuelSpecificHeat > 0.0) {
        // Conduction through the plate, in joules for this step. It is assigned, not added, so
        // heat that was not taken since the last call is replaced.
        heatOutput =
            (fireTemperature - boilerTemperature) / plateThickness * thermalConductivity * heatingSurfaceArea * dt;
        fireTemperature -= heatOutput / (coalMass * fuelSpecificHeat);
        if (fireTemperature < minFireTemperature)
            fireTemperature = minFireTemperature;
    } else {
        fireTemperature = minFireTemperature;
    }
}

// --- boiler ---

double SteamBoiler::GetWaterVolume() const
{
    // Uses the stored pressure, not GetPressure, which would call GetFreeVolume and come back here
    // without end.
    return waterMass / 1000.0 * Steam::WaterExpansion(waterTemperature, pressure);
}

// The result is at least 0.001 m3, even for a full boiler or a NaN volume, so GetPressure and
// SteamChest::Fill can divide by it.
double SteamBoiler::GetFreeVolume() const
{
    const double free = volume - GetWaterVolume();
    if (!(free > 0.0))
        return 0.1;
    // Steam in a space of next to nothing would reach pressures no valve can bring
    // down within a step; no boiler's steam space is smaller than a litre.
    return free > 0.001 ? free : 0.001;
}

double SteamBoiler::GetPressure()
{
    // Ideal gas law with the kilograms turned into moles. It takes previousTemperature, not
    // waterTemperature, so Heat must keep that field current.
    double p = steamMass * kMolPerKg * kGas * previousTemperature / GetFreeVolume();
    if (!(p >= kAtmosphere) && previousTemperature > 0.0) {
        // Stores the steam that one atmosphere needs, about 0.59 kg for 1 m3 at 373 K. Later calls
        // then start from a consistent mass.
        steamMass = kAtmosphere * GetFreeVolume() / (kMolPerKg * kGas * previousTemperature);
        p = kAtmosphere;
    } else if (!(p >= kAtmosphere)) {
        p = kAtmosphere;
    }
    return p;
}

void SteamBoiler::Heat(double dt, double s, double r, double k)
{
    double T = waterTemperature;
    // Must come before the pressure is read, since GetPressure works from this temperature.
    previousTemperature = T;
    pressure = GetPressure();
    if (waterMass <= 0.0)
        T = 290.0;
    else
        // The water cools towards the air around it and never past it: a little
        // water losing heat at the boiler's rate would otherwise overshoot by far.
        T -= (T - 290.0) * std::clamp(dt * heatLoss / waterMass, 0.0, 1.0);
    auto bar = [this]() { return GetPressure() / 100000.0; };
    // The boiling point rises with pressure: 373.63 K at 1 bar, about 451 K at 10 bar.
    const double Ts = bar() + 29.719 * std::log(bar()) + 99.63 + 273.0;
    // Efficiency runs from the idle value at burn factor 0 to the full value at 1, and does not
    // fall below efficiencyMin.
    heatInput *= std::max(efficiencyMin, efficiencyIdle + (efficiency - efficiencyIdle) * k);
    const double P = bar();
    // The joules needed to bring all the water to its boiling point: at 1 bar 417.51 kJ per kg
    // from 273 K, and in proportion less for warmer water. It is negative when the water is
    // already hotter than that, as after a pressure drop.
    const double H = (125.8 * std::log(P) + 417.51 + 5.7 * (P >= 2.0 ? P - 2.0 : 0.0)) * (Ts - T) / (Ts - 273.0) *
                     1000.0 * waterMass;
    // Overheated water cools towards the boiling point by 5% of the gap per second, and the heat
    // it gives up joins heatInput to make steam below.
    if (H < 0.0) {
        T += dt * (Ts - T) * 0.05;
        heatInput -= dt * H * 0.05;
    } else if (heatInput > 0.0) {
        // Heat goes into warming first; only what is left once the water reaches the boiling point
        // can evaporate it.
        if (heatInput < H) {
            T += heatInput / H * (Ts - T);
            heatInput = 0.0;
        } else {
            T = Ts;
            heatInput -= H;
        }
    }
    if (heatInput > 0.0) {
        const double P2 = bar();
        double L = (2257.92 - 81.267 * std::log(P2) - 5.7 * (P2 >= 4.0 ? P2 : 0.0)) * 1000.0;
        if (L < 1.0)
            L = 1.0;
        // At about 1 bar some 2.26 MJ boils off 1 kg. Evaporation stops at the last of the water,
        // and heat beyond that is dropped by the next line.
        const double evaporated = std::min(waterMass > 0.0 ? waterMass : 0.0, heatInput / L);
        heatInput = 0.0;
        steamMass += evaporated;
        waterMass -= evaporated;
    }
    // Later pressure reads now see the new temperature, while the pressure field keeps its value
    // from the start of the step.
    previousTemperature = T;
    waterTemperature = T;
    // The blower's steam is paid for here, after the boiling, so steam made in this step can feed
    // it.
    steamMass -= s * r * dt;
    if (steamMass < 0.0)
        steamMass = 0.0;
}

void SteamBoiler::AddWater(double m, double t)
{
    if (!(m > 0.0))
        return;
    const double e = Steam::WaterExpansion(waterTemperature, pressure);
    double added = m;
    // The water is taken whole only if more than 1% of the boiler's volume stays free for steam.
    if (!(volume - (waterMass + m) * e / 1000.0 > volume / 100.0))
        added = std::max(0.0, (0.99 * volume - waterMass * e / 1000.0) * e);
    // With nothing added, an empty boiler would divide zero by zero in the mix below.
    if (added <= 0.0)
        return;
    waterTemperature = (waterMass * waterTemperature + added * t) / (waterMass + added);
    waterMass += added;
}

// --- steam chest ---

double SteamChest::GetPressure()
{
    if (!(volume > 0.0) || !(temperature > 0.0))
        return kAtmosphere;
    // steamAmount is already in moles, so kMolPerKg does not appear here as it does in the boiler.
    double p = steamAmount * kGas * temperature / volume;
    if (!(p >= kAtmosphere)) {
        steamAmount = kAtmosphere * volume / (kGas * temperature);
        p = kAtmosphere;
    }
    return p;
}

void SteamChest::Fill(double dt)
{
    if (!boiler)
        return;
    // The chest has no heat balance of its own; it follows the boiler's water. This is set first
    // because the pressure read next depends on it.
    temperature = superheat + boiler->waterTemperature;
    const double p = GetPressure();
    const double Pb = boiler->GetPressure();
    const double Vb = boiler->GetFreeVolume();
    const double Tb = boiler->waterTemperature;
    if (!(volume > 0.0) || !(temperature > 0.0) || !(Tb > 0.0))
        return;
    // The pressure both spaces would share if joined. At equal temperatures it is the mean
    // weighted by volume: 3 m3 at 1,000,000 Pa and 1 m3 at 200,000 Pa give 800,000 Pa.
    const double Pm = Tb * (Pb * Vb / Tb + p * volume / temperature) / (Vb + volume);
    double target = Pm * volume / (temperature * kGas);
    // maxFlow is in moles per second. A closed regulator makes the limit equal to the present
    // amount, so nothing moves.
    const double limit = steamAmount + dt * maxFlow * regulator;
    if (target > limit)
        target = limit;
    // Converted to kilograms for the boiler. Steam does not flow back, and no more leaves than the
    // boiler holds.
    double moved = (target - steamAmount) / kMolPerKg;
    if (!(moved > 0.0))
        moved = 0.0;
    else if (moved >= boiler->steamMass)
        moved = boiler->steamMass;
    boiler->steamMass -= moved;
    steamAmount += moved * kMolPerKg;
}

// --- cylinders ---

double SteamCylinder::FrontVolume() const
{
    // pistonPosition runs from -1 to 1, so the front grows from minVolume to maxVolume while the
    // back shrinks by the same amount. With 0.02 and 0.12 m3, position 0 gives 0.07 on both sides.
    return minVolume + (maxVolume - minVolume) * (pistonPosition + 1.0) / 2.0;
}

double SteamCylinder::BackVolume() const
{
    return minVolume + (maxVolume - minVolume) * (1.0 - (pistonPosition + 1.0) / 2.0);
}

double SteamCylinder::GetSidePressure(bool front)
{
    // A reference, so that the refill below reaches the cylinder itself.
    double& steam = front ? frontSteam : backSteam;
    const double T = front ? frontTemperature : backTemperature;
    const double V = front ? FrontVolume() : BackVolume();
    if (!(V > 0.0) || !(T > 0.0))
        return kAtmosphere;
    double p = steam * kGas * T / V;
    if (!(p >= kAtmosphere)) {
        steam = kAtmosphere * V / (kGas * T);
        p = kAtmosphere;
    }
    return p;
}

void SteamCylinder::AccumulatePistonForce()
{
    // Adds to the force already gathered; SteamRunningGear::Step sets it back to zero.
    pistonForce += (GetSidePressure(true) - GetSidePressure(false)) * pistonArea;
}

double SteamCylinder::GetMeanTorque(double chestPressure, double cutoff) const
{
    const double a = std::min(std::fabs(cutoff), 1.0);
    const double swept = maxVolume - minVolume;
    const double work = pistonArea * stroke; // the volume the piston sweeps, as force times travel
    if (!(a > 0.0) || !(work > 0.0) || !std::isfinite(chestPressure) || !(chestPressure > kAtmosphere))
        return 0.0;
    // One stroke's work per unit of swept volume: full pressure to the cut-off,
    // then the steam expands with p V constant; the other face exhausts.
    double fraction = a;
    const double admitted = minVolume + a * swept;
    // Clearance steam expands too, so the ratio is taken on whole volumes. With no clearance and
    // cut-off 0.5 the fraction is 0.5 + 0.5 ln 2, about 0.85.
    if (swept > 0.0 && admitted > 0.0)
        fraction += admitted / swept * std::log((minVolume + swept) / admitted);
    // If the mean pressure on the piston does not beat the air, the result is 0, so a weak chest
    // gives no braking torque.
    const double strokeWork = work * (chestPressure * fraction - kAtmosphere);
    if (!(strokeWork > 0.0))
        return 0.0;
    // Two strokes a turn: the turn's work spread over its 2 pi.
    return (cutoff > 0.0 ? 1.0 : -1.0) * strokeWork / 3.14159265358979323846;
}

double SteamCylinder::GetSteamPerTurn(double chestPressure, double chestTemperature, double cutoff) const
{
    const double a = std::min(std::fabs(cutoff), 1.0);
    if (!(a > 0.0) || !(chestTemperature > 0.0) || !std::isfinite(chestPressure) || !(chestPressure > kAtmosphere))
        return 0.0;
    const double admitted = minVolume + a * std::max(0.0, maxVolume - minVolume);
    // With 0.01 m3 clearance, 0.1 m3 swept, cut-off 0.5, 800,000 Pa and 450 K, each filling is
    // 0.06 m3 and a turn takes about 25 mol.
    const double n = 2.0 * (chestPressure * admitted - kAtmosphere * minVolume) / (kGas * chestTemperature);
    return n > 0.0 ? n : 0.0;
}

SteamCylinder SteamCylinder::ForLoading()
{
    SteamCylinder c;
    c.pistonArea = 0.2441;
    c.totalVolume = 0.2;
    c.minVolume = 0.0273;
    c.maxVolume = 0.0273;
    c.stroke = 0.7;
    c.frontTemperature = 273.0;
    c.backTemperature = 273.0;
    return c;
}

void SteamCylinderSet::AddCylinder(SteamCylinder* cylinder)
{
    // A cylinder beyond the tenth is ignored without notice. Null pointers are accepted and
    // skipped by Admit.
    if (cylinderCount >= kMaxCylinders)
        return;
    cylinders[cylinderCount++] = cylinder;
}

void SteamCylinderSet::ClearCylinders()
{
    for (SteamCylinder*& c : cylinders)
        c = nullptr;
    cylinderCount = 0;
}

namespace {

// A view of one face of a cylinder, so the valve steps below are written once for both. It holds a
// reference: writes change the cylinder, which must outlive the view.
struct Side
{
    SteamCylinder& cylinder;
    bool front;

    double& Amount() const { return front ? cylinder.frontSteam : cylinder.backSteam; }
    double& Temperature() const { return front ? cylinder.frontTemperature : cylinder.backTemperature; }
    double Volume() const { return front ? cylinder.FrontVolume() : cylinder.BackVolume(); }
    double Pressure() const { return cylinder.GetSidePressure(front); }
    // Sets the amount for a pressure at the side's temperature.
    void SetPressure(double p) const
    {
        const double V = Volume();
        const double T = Temperature();
        Amount() = V > 0.0 && T > 0.0 ? p * V / (kGas * T) : 0.0;
    }
};

void AdmitInto(const Side& side, SteamChest& chest)
{
    const double Pc = chest.GetPressure();
    const double Pk = side.Pressure();
    const double Vk = side.Volume();
    const double Tk = side.Temperature();
    const double Vc = chest.volume;
    const double Tc = chest.temperature;
    if (!(Vk + Vc > 0.0) || !(Tk > 0.0) || !(Tc > 0.0))
        return;
    // The shared pressure after joining, as in SteamChest::Fill: 0.3 m3 at 800,000 Pa with 0.1 m3
    // at 101,325 Pa, equally warm, settles near 625,000 Pa.
    const double Pm = Tc * (Vk * Pk / Tk + Vc * Pc / Tc) / (Vk + Vc);
    const double target = Pm * Vk / (Tc * kGas);
    // Steam passes only into the side. When the side already holds more than its share, neither
    // amount nor temperature changes.
    if (target > side.Amount()) {
        side.Temperature() = Tc;
        double gain = target - side.Amount();
        if (gain > chest.steamAmount)
            gain = chest.steamAmount;
        chest.steamAmount -= gain;
        side.Amount() += gain;
    }
}

void Exhaust(const Side& side)
{
    // Each call halves the excess over one atmosphere, whatever the length of the step: 300,000 Pa
    // becomes about 200,663 Pa.
    side.SetPressure((side.Pressure() + kAtmosphere) / 2.0);
}

void Vent(const Side& side)
{
    // The temperature must be set first, because SetPressure works out the amount from it.
    side.Temperature() = 300.0;
    side.SetPressure(kAtmosphere);
}

void Balance(const Side& side, double otherPressure)
{
    side.SetPressure((otherPressure + kAtmosphere) / 2.0);
}

} // namespace

void SteamCylinderSet::Admit()
{
    const double c = cutoff;
    if (c == 0.0 || !steamChest)
        return;
    const double a = std::fabs(c);
    const double l = valveLap;
    for (int32_t i = 0; i < cylinderCount; ++i) {
        SteamCylinder* cyl = cylinders[i];
        if (!cyl)
            continue;
        const Side front{*cyl, true};
        const Side back{*cyl, false};
        const double x = (cyl->pistonPosition + 1.0) / 2.0;
        const float angle = float(cyl->crankAngle);
        // True where the sine of the angle grows, that is, where the piston position increases
        // with the angle.
        const bool rising = angle < 1.5707963705062866f || angle > 4.71238911151886f;
        // One field serves the whole set, so it ends up describing the last cylinder handled.
        direction = rising ? 1 : -1;
        if (c > 0.0)
            direction = -direction;
        // Both pressures are taken before any admission, because AdmitInto raises one side and
        // Balance needs the other side's earlier value.
        const double frontBefore = front.Pressure();
        const double backBefore = back.Pressure();
        // Forward gear admits on the falling half into the back; reverse mirrors it.
        const bool admitBackHalf = c > 0.0 ? !rising : rising;
        if (admitBackHalf) {
            // With cut-off 0.7 and lap 0.05, x falling from 1 admits to the back down to 0.3, and
            // the lap closes the valve down to 0.25. The back's steam then expands while the front
            // exhausts down to 0.05, where the back is released.
            if (x > 1.0 - a) {
                AdmitInto(back, *steamChest);
                if (c > 0.0)
                    Vent(front);
                else
                    Balance(front, backBefore);
            } else if (x > 1.0 - a - l) {
                if (c > 0.0)
                    Vent(front);
                else
                    Balance(front, backBefore);
            } else if (x >= l) {
                Exhaust(front);
            } else {
                Exhaust(back);
            }
        } else {
            // The mirror image, with x rising from 0: the front takes steam up to 0.7, is shut off
            // to 0.75, expands to 0.95 and then exhausts.
            if (x < a) {
                AdmitInto(front, *steamChest);
                Balance(back, frontBefore);
            } else if (x < a + l) {
                Balance(back, frontBefore);
            } else if (x <= 1.0 - l) {
                Exhaust(back);
            } else {
                Exhaust(front);
            }
        }
    }
}

// --- running gear ---

void SteamRunningGear::AddCrank(SteamCylinder* cylinder, double offset)
{
    if (crankCount >= kMaxCranks)
        return;
    // The offset is in radians and is added to the shared crank angle, which sets the cranks apart
    // from each other.
    cranks[crankCount++] = Crank{cylinder, offset};
}

void SteamRunningGear::ClearCranks()
{
    for (Crank& c : cranks)
        c = Crank{nullptr, 0.0};
    crankCount = 0;
}

void SteamRunningGear::SetCarMass(double m)
{
    if (!(m > 0.0))
        return;
    // Keeps the momentum the same: going from 40,000 to 50,000 kg cuts the speed to 0.8 of what it
    // was. The first mass ever set leaves the speed alone.
    if (carMass > 0.0)
        angularVelocity *= carMass / m;
    carMass = m;
}

void SteamRunningGear::Advance(double dt)
{
    totalAngle += dt * angularVelocity;
    crankAngle += dt * angularVelocity;
    // fmod keeps the sign of its argument, so backward rotation needs the turn added below to land
    // in the range from 0 up to a full turn. totalAngle is left unwrapped.
    crankAngle = std::fmod(crankAngle, kTwoPi);
    if (crankAngle < 0.0)
        crankAngle += kTwoPi;
    if (!std::isfinite(crankAngle))
        crankAngle = 0.0;
    for (int32_t i = 0; i < crankCount; ++i) {
        SteamCylinder* cyl = cranks[i].cylinder;
        if (!cyl)
            continue;
        double angle = std::fmod(cranks[i].offset + crankAngle, kTwoPi);
        if (angle < 0.0)
            angle += kTwoPi;
        cyl->crankAngle = angle;
        cyl->pistonPosition = std::sin(angle);
        // Takes the sign of the rotation, so it shows which way the piston is moving and is 0 at
        // rest.
        cyl->crankCosine = std::cos(angle) * SteamSign(angularVelocity);
    }
}

// p is the car's momentum, not a speed. While the wheels slip they keep their own speed, but the
// cranks still advance.
void SteamRunningGear::SetSpeed(double p, double dt)
{
    if (!std::isfinite(p))
        return;
    momentum = p;
    // Momentum to rim speed to angular speed: 400,000 kg m/s on 80,000 kg is 5 m/s, or 6.25 rad/s
    // with 1.6 m wheels.
    if (!slipping && carMass > 0.0 && wheelDiameter > 0.0)
        angularVelocity = p / carMass * 2.0 / wheelDiameter;
    Advance(dt);
}

double SteamRunningGear::GetRunningResistance(double dt) const
{
    // The formula works in long tons, miles per hour and pounds-force: 80,000 kg is about 78.7
    // tons, and 5 m/s about 11.2 mph.
    const double W = carMass * 2.204 / 2240.0;
    const double V = std::fabs(angularVelocity * wheelDiameter / 2.0) * 2.237;
    const double R = 29.0 * resistance.axleCount + 1.3 * W + resistance.movingFriction * W * V +
                     resistance.airDrag * resistance.surfaceArea * V * V +
                     std::fabs(resistance.curveDegree) * (V > 2.0 ? 0.8 : 1.0) * W;
    // Back to newtons, then times wheel radius and dt: an angular impulse, not a force, so callers
    // must not multiply by dt again.
    return -R * 4.448 * SteamSign(angularVelocity) * wheelDiameter / 2.0 * dt;
}

void SteamRunningGear::Step(double dt)
{
    const double r = wheelDiameter / 2.0;
    if (!(r > 0.0) || !(carMass > 0.0)) {
        // Nothing to turn: the piston work and outside forces are dropped.
        for (int32_t i = 0; i < crankCount; ++i)
            if (cranks[i].cylinder)
                cranks[i].cylinder->pistonForce = 0.0;
        forceAccumulatorA = forceAccumulatorB = 0.0;
        return;
    }
    const SteamRunningResistance& R = resistance;
    // Torques on the wheels (N m); each is integrated once, below.
    double T = 0.0;
    for (int32_t i = 0; i < crankCount; ++i) {
        SteamCylinder* cyl = cranks[i].cylinder;
        if (!cyl)
            continue;
        T += cyl->GetMeanTorque(chestPressure, cutoff);
        cyl->pistonForce = 0.0;
    }
    // Outside torques count for one step only and must be supplied afresh for the next.
    T += forceAccumulatorA + forceAccumulatorB;
    forceAccumulatorA = forceAccumulatorB = 0.0;
    if (!std::isfinite(T))
        T = 0.0;

    const double v = wheelDiameter * angularVelocity * 0.5;
    const double L = R.maxAdhesionForce * weightOnDrivers * drivingWheelRatio;
    // Two thresholds stop the state from flickering. With a limit of 40,000 N and a multiplier of
    // 0.5, slip starts above 40,000 N and ends below 20,000 N; in between the state holds.
    if (std::fabs(T / r) > L)
        slipping = 1;
    else if (slipping && std::fabs(T / r) < L * R.slipTractionMultiplier)
        slipping = 0;

    // The car's mass at the rim: a torque T changes the rim speed by T / r / m.
    const double inertia = r * r * carMass;
    const double W = carMass * 2.204 / 2240.0;
    const double gradeTorque = -W * 20.0 * R.gradient * 4.448 * r;
    double resisted = 0.0; // angular impulse of the running resistance over the step
    // Wheels spinning faster than 1 m/s at the rim pass on reduced torque. Grade and running
    // resistance act on the wheels only while they grip; in a slip they go to the momentum further
    // down.
    if (slipping && std::fabs(v) > 1.0) {
        T *= R.slipTractionMultiplier;
    } else if (!slipping) {
        T += gradeTorque;
        resisted = GetRunningResistance(dt);
    }
    // Kept apart from the resistance so that the sign test below can tell whether drag alone
    // reversed the motion.
    const double driven = angularVelocity + dt * T / inertia;
    angularVelocity = driven + resisted / inertia;
    // Resistance brings the wheels to rest and no further: a drag larger than the
    // motion it opposes would otherwise turn them the other way, faster each step.
    if (driven != 0.0 && SteamSign(angularVelocity) != SteamSign(driven))
        angularVelocity = 0.0;

    // Applies the same rule to a brake: an impulse that would reverse the wheels, or just stop
    // them, leaves them at 0.
    auto brake = [&](double impulse) {
        if (angularVelocity == 0.0)
            return;
        const double next = angularVelocity + impulse / inertia;
        angularVelocity = SteamSign(next) != SteamSign(angularVelocity) ? 0.0 : next;
    };
    brake(-handBrakeApplied * handBrakeMaxForce * SteamSign(angularVelocity) * r * dt);
    // The sign is read again after the hand brake, so wheels it has stopped get no further
    // impulse.
    brake(-brakePressurePsi * brakeFactor * brakeDragPerPsi * 4.448 * SteamSign(angularVelocity) * r * dt);

    if (!slipping) {
        momentum = angularVelocity * r * carMass;
    } else {
        // In a slip the car gains only a share of the rim's change of momentum; v is the rim speed
        // from before this step's torques.
        momentum += (angularVelocity * r - v) * carMass * R.slipMomentumMultiplier;
        if (angularVelocity != 0.0) {
            // The gap between the speed that would match the car and the actual wheel speed.
            // Friction closes it at a limited rate, and the minimum keeps it from overshooting.
            const double d = momentum * 2.0 / wheelDiameter / carMass - angularVelocity;
            angularVelocity +=
                SteamSign(d) * std::min(std::fabs(d), weightOnDrivers * 0.6 * carMass * dt * r / (r * r) / carMass * 2.0);
            momentum += (dt * gradeTorque + GetRunningResistance(dt)) / r;
        }
    }
    // Acts only when the rim speed grew during this step, so wheels above the limit that are
    // slowing down are left to slow by themselves.
    if (maxRimSpeed > 0.0 && std::fabs(angularVelocity * r) > maxRimSpeed &&
        std::fabs(angularVelocity * r) > std::fabs(v))
        angularVelocity = SteamSign(angularVelocity) * maxRimSpeed * 2.0 / wheelDiameter;
    if (!std::isfinite(angularVelocity))
        angularVelocity = 0.0;
    if (!std::isfinite(momentum))
        momentum = 0.0;
}

// --- relief valves ---

void SteamReliefValve::Step(double dt)
{
    if (!boiler)
        return;
    const double p = boiler->GetPressure();
    // Opens above setPressure and stays open until blowdown is used up: set at 1,000,000 Pa with
    // 50,000 Pa blowdown, it closes at 950,000 Pa.
    if (!open && p > setPressure)
        open = 1;
    else if (open && p <= setPressure - blowdown)
        open = 0;
    // The boiler never reports less than 101,325.01 Pa, so a valve with a very large blowdown
    // could otherwise not close. This shuts it just above that floor.
    if (!(p > 101400.0))
        open = 0;
    if (!open)
        return;
    double vented = dt * flow;
    vented = std::clamp(vented, 0.0, std::max(0.0, boiler->steamMass));
    boiler->steamMass -= vented;
}

// --- older records ---

double SteamWaterTank::GetPressure() const
{
    const double g = totalVolume - waterVolume;
    // With no gas space left the pressure follows temperature alone: 101.3 at 300 K, about 228 at
    // 310 K, with a tiny positive floor.
    if (g <= 0.0)
        return std::max(1e-5, (temperature - 300.0) * 2510.4 / 197.6 + 101.3);
    // The sum of the partial pressures of vapour and air, each mass turned into moles by its molar
    // mass.
    return vapourMass / 0.018016 * 8.31 * temperature / g + airMass / 0.0289645 * 8.31 * temperature / g;
}

void SteamWaterTank::SetSaturatedVapour(double p)
{
    const double g = totalVolume - waterVolume;
    // Inverts only the vapour term of GetPressure; the pressure of the air comes on top of p.
    if (g > 0.0 && temperature > 0.0)
        vapourMass = g * p * 0.018016 / 8.31 / temperature;
}

void SteamPressureRegulator::Step(double dt)
{
    // Cleared first so that each early return reports no transfer.
    transferred = 0.0;
    if (!tank)
        return;
    const double p = tank->GetPressure();
    // Switches off below onPressure less hysteresis and on above onPressure; between the two the
    // earlier state holds.
    if (p < onPressure - hysteresis) {
        active = 0;
        return;
    }
    if (p > onPressure)
        active = 1;
    if (!active)
        return;
    const double before = tank->vapourMass;
    const double a = targetPressure - p;
    // Bit 2 of mode permits letting vapour out, bit 1 permits adding it.
    if (a < 0.0 && (mode & 2)) {
        // The flow grows with the square of the pressure gap: a gap of 20 at rate 0.1 over 0.5 s
        // moves 2. It is limited to the vapour present.
        tank->vapourMass -= std::min(tank->vapourMass, (a * rate) * (a * rate) * dt);
        if (tank->GetPressure() < onPressure - hysteresis)
            tank->SetSaturatedVapour(onPressure - hysteresis);
    } else if (a > 0.0 && (mode & 1)) {
        tank->vapourMass += (a * rate) * (a * rate) * dt;
    }
    // A sign change means the step ran past the target, so the vapour is reset instead of swinging
    // back and forth.
    if (a != 0.0 && SteamSign(targetPressure - tank->GetPressure()) != SteamSign(a))
        tank->SetSaturatedVapour(targetPressure);
    // Positive when vapour left the tank, negative when it was added.
    transferred = before - tank->vapourMass;
}
