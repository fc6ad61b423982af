#pragma once

#include <cstdint>

class CXStream;

// One air volume of a car's brake equipment: it holds an amount of air, so a
// pressure, and air moves between two volumes by the square of their pressure
// difference. Pressures are in the brake model's unit, psi x 7.03e-5; a volume
// of size 0 or less is absent, reads atmospheric pressure and takes part in no
// flow, so a car without a given reservoir simply skips every valve on it.
class Pneumatic
{
public:
    static constexpr double kFlowScale = 100.0;

    // Absent: no volume, no air.
    Pneumatic() = default;
    // A new volume holds air at atmospheric pressure.
    explicit Pneumatic(double volume);
    // Volumes are handled through base references (sources, sinks and reservoirs alike).
    virtual ~Pneumatic() = default;
    Pneumatic(const Pneumatic&) = default;
    Pneumatic& operator=(const Pneumatic&) = default;

    // amount = volume x p while volume >= 0; a fixed volume keeps its pressure. Returns 0.
    virtual double SetPressure(double p);
    virtual double GetPressure() const;
    virtual bool IsPresent() const;

    // Air flows from src into this volume (or back when src is lower) through an
    // opening of the given size; ratio (> 0) scales the source pressure. Neither
    // side passes the balance point in one step.
    void FlowTo(Pneumatic& src, double size, float dt, double ratio);
    // As FlowTo with ratio 1, the driving difference capped so that this volume
    // moves towards the pressure limit.
    void FlowToLimited(Pneumatic& src, double size, float dt, double limit);

    // One little-endian f32; a short read gives 0.
    void ReadAmount(CXStream& stream);
    void WriteAmount(CXStream& stream) const;

    double GetVolume() const { return m_volume; }
    double GetAmount() const { return m_amount; }
    void SetAmount(double amount) { m_amount = amount; }
    void SetVolume(double volume) { m_volume = volume; }
    bool IsFixed() const { return m_fixed != 0; }

protected:
    double m_volume = 0.0;
    double m_amount = 0.0;
    uint8_t m_fixed = 0;
};

// A source or sink whose pressure never changes: the atmosphere, a compressor.
class FixedPneumatic : public Pneumatic
{
public:
    FixedPneumatic() { m_fixed = 1; }
    explicit FixedPneumatic(double pressure) : m_fixedPressure(pressure) { m_fixed = 1; }

    double SetPressure(double p) override;
    double GetPressure() const override { return m_fixedPressure; }
    bool IsPresent() const override { return m_fixedPressure > 0.0; }

    void SetFixedPressure(double pressure) { m_fixedPressure = pressure; }

private:
    double m_fixedPressure = 0.0;
};

// The program's one atmosphere (14.7 psi). It is only read, so every thread may use it.
FixedPneumatic& Atmosphere();
