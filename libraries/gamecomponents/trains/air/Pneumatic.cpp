#include "air/Pneumatic.h"

#include <cmath>

#include "controls/BrakeUnits.h"
#include "streams/CXStream.h"

Pneumatic::Pneumatic(double volume) : m_volume(volume), m_amount(AtmosphericPressure() * volume) {}

double Pneumatic::SetPressure(double p)
{
    if (m_volume >= 0.0)
        m_amount = m_volume * p;
    return 0.0;
}

double Pneumatic::GetPressure() const
{
    if (m_volume <= 0.0)
        return AtmosphericPressure();
    return m_amount / m_volume;
}

bool Pneumatic::IsPresent() const
{
    return m_volume > 0.0;
}

double FixedPneumatic::SetPressure(double)
{
    // The amount of a fixed volume stays 0 and its pressure never moves; nothing is
    // written, so the shared atmosphere is never touched.
    return 0.0;
}

void Pneumatic::FlowTo(Pneumatic& src, double size, float dt, double ratio)
{
    if (!IsPresent() || !src.IsPresent() || !(ratio > 0.0))
        return;
    const double p0 = GetPressure();
    const double e = src.GetPressure() * ratio - p0;
    double q = std::fabs(e) * e * size * kFlowScale * double(dt);
    if (!IsFixed() && -q > m_amount)
        q = -m_amount;
    if (!src.IsFixed() && q > ratio * src.m_amount)
        q = ratio * src.m_amount;
    if (!IsFixed())
        m_amount += q;
    if (!src.IsFixed())
        src.m_amount -= q / ratio;
    if (std::fabs(GetPressure() - p0) > std::fabs(e / 2.0)) {
        if (!IsFixed() && !src.IsFixed()) {
            // Both sides end where the air they hold balances; for two equal volumes
            // that is the midpoint. A midpoint for unequal ones would make or destroy
            // air (a reservoir dragged down to the level of a small pipe).
            const double total = m_amount + ratio * src.m_amount;
            const double balance = total / (m_volume + src.m_volume);
            SetPressure(balance);
            src.SetPressure(balance / ratio);
        } else {
            SetPressure(p0 + e / 2.0);
            src.SetPressure((p0 + e / 2.0) / ratio);
        }
    } else if (IsFixed() && !src.IsFixed()) {
        // Into a fixed volume only the source moves: it stops at the fixed pressure
        // instead of being pulled past it (a pipe vented to the atmosphere ends at
        // atmospheric pressure, never below).
        const double balance = p0 / ratio;
        if ((e > 0.0 && src.GetPressure() < balance) || (e < 0.0 && src.GetPressure() > balance))
            src.SetPressure(balance);
    }
}

void Pneumatic::FlowToLimited(Pneumatic& src, double size, float dt, double limit)
{
    if (!IsPresent() || !src.IsPresent())
        return;
    const double p0 = GetPressure();
    double g = src.GetPressure() - p0;
    const double f = 2.0 * (limit - p0);
    g = f > 0.0 ? std::fmin(g, f) : std::fmax(g, f);
    double q = std::fabs(g) * g * size * kFlowScale * double(dt);
    if (!IsFixed() && -q > m_amount)
        q = -m_amount;
    if (!src.IsFixed() && q > src.m_amount)
        q = src.m_amount;
    if (!IsFixed())
        m_amount += q;
    if (!src.IsFixed())
        src.m_amount -= q;
    if (std::fabs(GetPressure() - p0) > std::fabs(g / 2.0)) {
        if (!IsFixed() && !src.IsFixed()) {
            // As in FlowTo: the air is kept, and this side does not pass its step target.
            const double total = m_amount + src.m_amount;
            double target = total / (m_volume + src.m_volume);
            const double cap = p0 + g / 2.0;
            if ((g > 0.0 && target > cap) || (g < 0.0 && target < cap))
                target = cap;
            SetPressure(target);
            src.m_amount = total - m_amount;
        } else {
            SetPressure(p0 + g / 2.0);
            src.SetPressure(p0 + g / 2.0);
        }
    }
}

void Pneumatic::ReadAmount(CXStream& stream)
{
    float value = 0.0f;
    StreamReadFloat(stream, value);
    m_amount = value;
}

void Pneumatic::WriteAmount(CXStream& stream) const
{
    StreamWriteFloat(stream, float(m_amount));
}

FixedPneumatic& Atmosphere()
{
    static FixedPneumatic atmosphere(AtmosphericPressure());
    return atmosphere;
}
