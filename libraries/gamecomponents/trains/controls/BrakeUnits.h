#pragma once

// The unit factors the brake, physics and steam code share. Pressures are in the
// brake model's unit (psi x 7.03e-5); gauge values add or remove the atmosphere.
inline constexpr double kPressurePerPsi = 7.03e-5;

inline double PsiToPressure(double x)
{
    return x * kPressurePerPsi;
}
inline double AtmosphericPressure()
{
    return PsiToPressure(14.7);
}
inline double GaugePsiToPressure(double x)
{
    return x * kPressurePerPsi + 0.00103341;
}
inline double KPaToPressure(double x)
{
    return x * 0.145 * kPressurePerPsi;
}
inline double GaugeKPaToPressure(double x)
{
    return x * 0.145 * kPressurePerPsi + 0.00103341;
}
inline double PressureToGaugePsi(double p)
{
    return (p - 0.00103341) / kPressurePerPsi;
}
inline double PressureToKPa(double p)
{
    return p / 1.01935e-5;
}
inline double PressureToGaugeKPa(double p)
{
    return (p - 0.00103341) / 1.01935e-5;
}
inline double CubicInchesToCubicMetres(double x)
{
    return x * 1.63871e-5;
}
inline double KgToShortTons(double x)
{
    return x / 907.2;
}
inline double KmhToMs(float x)
{
    return double(x / 3.6f);
}
inline double MsToKmh(double x)
{
    return x * 3.6;
}
inline double MsToMph(double x)
{
    return x * 2.237;
}

// Miles per hour to metres per second: 0.44704. Content tuned against the old factor
// 0.474 (6 % high) can ask for it back, process-wide, with the compatibility switch.
double MphToMs(double x);
double MphToMsFactor();
void SetLegacyMphConversion(bool legacy);
bool IsLegacyMphConversion();
