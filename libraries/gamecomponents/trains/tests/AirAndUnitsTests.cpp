/*
 * Pins down how air moves between Pneumatic volumes and how the brake units convert. A volume
 * keeps an amount of air, and its pressure is that amount divided by its size, so the flow tests
 * set pressures, run a single step and compare the result with a hand-worked one. FlowTo is called
 * on one volume with the other as argument, and the air runs from the higher pressure to the lower
 * whichever one is the caller. The miles-per-hour factor is a global switch, so the test that
 * flips it has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "air/Pneumatic.h"
#include "controls/BrakeUnits.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace {

TEST(Pneumatic, NewVolumesHoldAtmosphericAirAndAbsentOnesReadAtmospheric)
{
    Pneumatic v(2.0);
    EXPECT_NEAR(v.GetPressure(), 0.00103341, 1e-12);
    v.SetPressure(0.0035);
    // Amount is pressure times volume: 0.0035 * 2.0 = 0.007.
    EXPECT_NEAR(v.GetAmount(), 0.007, 1e-12);

    Pneumatic absent;
    EXPECT_FALSE(absent.IsPresent());
    EXPECT_NEAR(absent.GetPressure(), AtmosphericPressure(), 1e-12);
    // An absent volume reads as atmospheric, below the pressure in v, so without a presence check
    // these calls would drain v. Both directions must leave its 0.007 alone.
    absent.FlowTo(v, 1.0, 1.0f, 1.0);
    v.FlowTo(absent, 1.0, 1.0f, 1.0);
    EXPECT_EQ(absent.GetAmount(), 0.0);
    EXPECT_NEAR(v.GetAmount(), 0.007, 1e-12);
}

TEST(Pneumatic, FixedSourceNeverMovesAndTheReceiverStopsAtTheMidpoint)
{
    FixedPneumatic source(0.01);
    Pneumatic receiver(0.01);
    // Read before the flow, because the expected midpoint depends on the starting pressure:
    // (0.00103341 + 0.01) / 2 is about 0.0055167.
    const double p0 = receiver.GetPressure();
    // A huge opening would carry the receiver far past the source in one step.
    receiver.FlowTo(source, 1000.0, 1.0f, 1.0);
    EXPECT_EQ(source.GetPressure(), 0.01);
    EXPECT_NEAR(receiver.GetPressure(), p0 + (0.01 - p0) / 2.0, 1e-12);

    // A small opening moves it by |e| e size K dt.
    Pneumatic slow(1.0);
    // With a volume of 1.0 amount and pressure are the same number, so the gain can be checked
    // directly. Here e is about 0.008967 and the gain about 8.04e-7. The step is widened from 0.1f
    // because plain 0.1 would shift the result by about 1.2e-14, more than the tolerance.
    const double e = 0.01 - slow.GetPressure();
    slow.FlowTo(source, 0.001, 0.1f, 1.0);
    EXPECT_NEAR(slow.GetAmount() - AtmosphericPressure(), e * e * 0.001 * 100.0 * double(0.1f), 1e-15);
}

TEST(Pneumatic, AFlowTakesAtMostWhatTheSourceHolds)
{
    Pneumatic source(0.001);
    source.SetPressure(0.02);
    const double held = source.GetAmount();
    Pneumatic sink(100.0);
    // Starting from an empty sink makes its final amount equal to what it took: 0.02 * 0.001 =
    // 2e-5.
    sink.SetPressure(0.0);
    sink.FlowTo(source, 1e6, 1.0f, 1.0);
    EXPECT_EQ(source.GetAmount(), 0.0);
    EXPECT_DOUBLE_EQ(sink.GetAmount(), held);
}

TEST(Pneumatic, LimitedFlowDrivesTheDestinationTowardsItsLimit)
{
    // Above its limit the destination loses air at no more than twice the excess.
    Pneumatic dest(1.0);
    dest.SetPressure(0.008);
    Pneumatic low(1.0);
    low.SetPressure(0.002);
    dest.FlowToLimited(low, 0.001, 0.1f, 0.007);
    // g is -0.002, so the loss is 0.002 * 0.002 * 0.01 = 4e-8. The full difference to the low
    // volume, 0.006, would have given nine times that. Multiplying by fabs(g) squares the value
    // but keeps its sign.
    const double g = 2.0 * (0.007 - 0.008);
    EXPECT_NEAR(dest.GetPressure() - 0.008, std::fabs(g) * g * 0.001 * 100.0 * double(0.1f), 1e-15);
    // A source above the destination still fills it.
    Pneumatic high(1.0);
    high.SetPressure(0.010);
    Pneumatic other(1.0);
    other.SetPressure(0.008);
    other.FlowToLimited(high, 0.001, 0.1f, 0.007);
    EXPECT_GT(other.GetPressure(), 0.008);
}

TEST(Pneumatic, BalancingUnequalVolumesKeepsTheirAir)
{
    Pneumatic reservoir(0.8);
    reservoir.SetPressure(0.0094);
    Pneumatic pipe(0.01);
    // The shared pressure is the total air over the total volume: about 0.0075303 / 0.81 = 0.0093.
    // That is far from the midpoint of the two pressures, so the volumes have to be weighed in.
    const double total = reservoir.GetAmount() + pipe.GetAmount();
    pipe.FlowTo(reservoir, 10.0, 0.1f, 1.0); // would pass the balance in one step
    EXPECT_NEAR(reservoir.GetAmount() + pipe.GetAmount(), total, 1e-15);
    EXPECT_NEAR(pipe.GetPressure(), reservoir.GetPressure(), 1e-12);
    EXPECT_GT(reservoir.GetPressure(), 0.009);

    Pneumatic aux(0.04), cylinder(0.012);
    aux.SetPressure(0.0074);
    const double held = aux.GetAmount() + cylinder.GetAmount();
    // The limit protects the caller. A full balance would leave both near 0.00593, under the 0.006
    // limit, so the flow has to stop earlier.
    aux.FlowToLimited(cylinder, 10.0, 0.1f, 0.006);
    EXPECT_NEAR(aux.GetAmount() + cylinder.GetAmount(), held, 1e-15);
    EXPECT_GE(aux.GetPressure(), 0.006 - 1e-12);
    EXPECT_GT(cylinder.GetPressure(), AtmosphericPressure());
}

TEST(Pneumatic, AVolumeVentedIntoAFixedSinkStopsAtItsPressure)
{
    FixedPneumatic atmosphere(AtmosphericPressure());
    Pneumatic pipe(0.01);
    pipe.SetPressure(0.008);
    // With the fixed volume as caller, the other one goes all the way to the fixed pressure, not
    // to the midpoint as when it is the argument.
    atmosphere.FlowTo(pipe, 100.0, 0.1f, 1.0);
    EXPECT_DOUBLE_EQ(pipe.GetPressure(), AtmosphericPressure());
    FixedPneumatic compressor(0.0115);
    Pneumatic reservoir(0.01);
    reservoir.SetPressure(0.009);
    compressor.FlowTo(reservoir, 100.0, 0.1f, 1.0);
    EXPECT_DOUBLE_EQ(reservoir.GetPressure(), 0.0115);
}

TEST(Pneumatic, AmountsStreamAsOneFloatAndAShortReadGivesZero)
{
    Pneumatic v(1.0);
    v.SetPressure(0.0075);
    CXStreamDynamicBuffer stream;
    v.WriteAmount(stream);
    EXPECT_EQ(stream.GetPosition(), 4);
    stream.Seek(0, 0);
    Pneumatic back(1.0);
    back.ReadAmount(stream);
    EXPECT_FLOAT_EQ(float(back.GetAmount()), float(0.0075));
    // The stream is already at its end, so this read must overwrite the earlier amount with zero
    // and not keep it.
    back.ReadAmount(stream);
    EXPECT_EQ(back.GetAmount(), 0.0);
}

TEST(Pneumatic, VolumesAreDestroyedThroughTheirBase)
{
    Pneumatic* fixed = new FixedPneumatic(0.01);
    EXPECT_TRUE(fixed->IsFixed());
    delete fixed; // ASan reports a size mismatch without a virtual destructor
}

TEST(BrakeUnits, ConversionsUseTheirFactors)
{
    // The gauge conversions add atmospheric pressure: 130 * 7.03e-5 + 0.00103341 = 0.01017241.
    struct Case
    {
        double got;
        double want;
    } cases[] = {
        {PsiToPressure(100), 0.00703},
        {GaugePsiToPressure(130), 0.01017241},
        {GaugePsiToPressure(140), 0.01087541},
        {KPaToPressure(100), 100 * 0.145 * 7.03e-5},
        {PressureToGaugePsi(GaugePsiToPressure(90)), 90},
        {PressureToKPa(1.01935e-5), 1.0},
        {PressureToGaugeKPa(GaugeKPaToPressure(250)), 250 * 0.145 * 7.03e-5 / 1.01935e-5},
        {CubicInchesToCubicMetres(2500), 0.0409678},
        {KgToShortTons(907.2), 1.0},
        {KmhToMs(36.0f), 10.0},
        {MsToKmh(10), 36.0},
        {MsToMph(10), 22.37},
    };
    // The tolerance is relative for results above 1 and a flat 1e-6 below, so the small pressures
    // are checked to about four digits.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-6 * std::max(1.0, std::fabs(c.want)));
}

TEST(BrakeUnits, MilesPerHourUseTheExactFactorUnlessTheOldOneIsAskedFor)
{
    EXPECT_FALSE(IsLegacyMphConversion());
    EXPECT_DOUBLE_EQ(MphToMs(10.0), 4.4704);
    SetLegacyMphConversion(true);
    EXPECT_DOUBLE_EQ(MphToMs(10.0), 4.74);
    // The switch outlives the test, and leaving it on would change speeds in whatever runs later
    // in the same process.
    SetLegacyMphConversion(false);
    EXPECT_DOUBLE_EQ(MphToMs(100.0), 44.704);
}

} // namespace
