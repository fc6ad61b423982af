#include "SampleSounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace samplecontent {

namespace {

// Offsets of the 44-byte header of a plain PCM WAV file.
constexpr size_t kRiffSize = 4;
constexpr size_t kFmtChunk = 12;
constexpr size_t kDataSize = 40;
constexpr size_t kHeaderSize = 44;

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

int16_t Clip(double v)
{
    return int16_t(std::lround(std::clamp(v, -32767.0, 32767.0)));
}

// A horn's honk: two detuned tones, driven a little into clipping as a car
// horn's diaphragm is, with a 10 ms attack and a 40 ms release so that it
// starts and stops without a click.
void Honk(std::vector<int16_t>& out, double low, double high, double seconds)
{
    const size_t n = size_t(seconds * kSoundRate);
    const size_t attack = kSoundRate / 100, release = kSoundRate / 25;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        double envelope = 1.0;
        if (i < attack)
            envelope = double(i) / double(attack);
        else if (n - i < release)
            envelope = double(n - i) / double(release);
        const double tone = std::sin(2 * M_PI * low * t) + 0.8 * std::sin(2 * M_PI * high * t);
        out.push_back(Clip(envelope * 14000.0 * std::clamp(tone * 1.4, -1.0, 1.0)));
    }
}

void Silence(std::vector<int16_t>& out, double seconds)
{
    out.insert(out.end(), size_t(seconds * kSoundRate), 0);
}


// Seeded white noise, -1 .. 1.
class Noise
{
public:
    explicit Noise(uint32_t seed) : m_state(seed) {}
    double Next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return double(int32_t(m_state >> 16) - 32768) / 32768.0;
    }

private:
    uint32_t m_state;
};

// Noise through a one-pole low pass (alpha the pole's step) that repeats
// every n samples: the filter runs once round the buffer to settle, so the
// last sample leads into the first as any two neighbours do. highPass keeps
// what the low pass takes away (a hiss) instead.
std::vector<double> PeriodicNoise(size_t n, uint32_t seed, double alpha, bool highPass)
{
    Noise noise(seed);
    std::vector<double> white(n);
    for (double& w : white)
        w = noise.Next();
    std::vector<double> out(n);
    double filtered = 0.0;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) {
            filtered += alpha * (white[i] - filtered);
            out[i] = highPass ? white[i] - filtered : filtered;
        }
    return out;
}

// A struck piece of steel: a low thump, a few ringing partials and a burst
// of noise, each dying away at its own rate, rising over 8 ms (a raised
// cosine) so that it starts without a click; it has died away by its end.
struct Strike
{
    double thump, thumpDecay;
    double ring[3];
    double ringDecay;
    double noiseDecay;
    double level;
};

void AddStrike(std::vector<double>& out, size_t at, const Strike& s, uint32_t seed)
{
    Noise noise(seed);
    const size_t attack = kSoundRate / 125;
    double burst = 0.0;
    for (size_t i = 0; at + i < out.size(); ++i) {
        const double t = double(i) / kSoundRate;
        const double rise = std::sin(M_PI / 2 * double(i) / double(attack));
        const double onset = i < attack ? rise * rise : 1.0;
        double v = std::exp(-t / s.thumpDecay) * std::sin(2 * M_PI * s.thump * t);
        for (double f : s.ring)
            v += 0.35 * std::exp(-t / s.ringDecay) * std::sin(2 * M_PI * f * t);
        burst += 0.6 * (noise.Next() - burst);
        v += 0.8 * std::exp(-t / s.noiseDecay) * burst;
        out[at + i] += s.level * onset * v;
    }
}

// Fades the last part of a one-shot to nothing, so that it ends without a click.
std::vector<int16_t> Finish(std::vector<double> v, double releaseSeconds)
{
    const size_t release = std::min(v.size(), size_t(releaseSeconds * kSoundRate));
    std::vector<int16_t> out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const size_t left = v.size() - i;
        const double envelope = left < release ? double(left) / double(release) : 1.0;
        out.push_back(Clip(envelope * v[i]));
    }
    return out;
}

std::vector<int16_t> Loop(const std::vector<double>& v)
{
    std::vector<int16_t> out;
    out.reserve(v.size());
    for (double x : v)
        out.push_back(Clip(x));
    return out;
}

size_t Samples(double seconds)
{
    return size_t(seconds * kSoundRate);
}

// A coupler taking up its slack: a heavy clunk with a short ring.
std::vector<int16_t> Slack(int index)
{
    const double pitch = 1.0 + 0.12 * index;
    std::vector<double> v(Samples(0.45), 0.0);
    AddStrike(v, 0, {70.0 * pitch, 0.05, {410.0 * pitch, 655.0 * pitch, 1020.0 * pitch}, 0.07, 0.02, 16000.0},
              0x51ACu + uint32_t(index));
    // The second coupler of the pair answers a moment later.
    AddStrike(v, Samples(0.06 + 0.02 * index),
              {85.0 * pitch, 0.04, {520.0 * pitch, 830.0 * pitch, 1250.0 * pitch}, 0.05, 0.015, 9000.0},
              0x51B0u + uint32_t(index));
    return Finish(std::move(v), 0.05);
}

// A wheel over a rail gap: a sharp clack of the tyre on the rail's end.
const Strike kClack{130.0, 0.03, {1480.0, 2210.0, 3050.0}, 0.03, 0.012, 12000.0};

// A bogey's two axles over the points' gaps, nearer each other the faster
// the train (index 1 at 10 km/h to 6 at 35 km/h).
std::vector<int16_t> OverPoints(int index)
{
    const double gap = 2.6 / ((10.0 + 5.0 * (index - 1)) / 3.6);
    std::vector<double> v(Samples(gap + 0.3), 0.0);
    AddStrike(v, 0, kClack, 0x9071u + uint32_t(index));
    AddStrike(v, Samples(gap), kClack, 0x9081u + uint32_t(index));
    return Finish(std::move(v), 0.05);
}

// The points taken fast: one heavy bump.
std::vector<int16_t> Bump()
{
    std::vector<double> v(Samples(0.4), 0.0);
    AddStrike(v, 0, {60.0, 0.08, {350.0, 900.0, 1900.0}, 0.05, 0.03, 17000.0}, 0xB0B0u);
    return Finish(std::move(v), 0.05);
}

// A rail joint under one axle; the four differ a little in pitch.
std::vector<int16_t> WheelClang(int index)
{
    Strike s = kClack;
    const double pitch = 1.0 + 0.06 * (index - 2);
    for (double& f : s.ring)
        f *= pitch;
    s.thump *= pitch;
    s.level = 10000.0;
    std::vector<double> v(Samples(0.25), 0.0);
    AddStrike(v, 0, s, 0xC1A0u + uint32_t(index));
    return Finish(std::move(v), 0.04);
}

// The joints' beat as a loop: per two seconds, the clack-clack of a bogey's
// axles twice (slow), or four times closer together (medium).
std::vector<int16_t> ClangLoop(bool medium)
{
    const size_t n = Samples(2.0);
    std::vector<double> v(n, 0.0);
    const double axleGap = medium ? 0.09 : 0.2;
    const int beats = medium ? 4 : 2;
    for (int b = 0; b < beats; ++b) {
        const size_t at = n * size_t(b) / size_t(beats);
        for (size_t axle = 0; axle < 2; ++axle) {
            // Strikes that run past the end carry on from the start.
            std::vector<double> one(Samples(0.25), 0.0);
            AddStrike(one, 0, kClack, 0xC200u + uint32_t(b * 2) + uint32_t(axle));
            const size_t from = at + size_t(double(axle) * axleGap * kSoundRate);
            for (size_t i = 0; i < one.size(); ++i)
                v[(from + i) % n] += 0.8 * one[i];
        }
    }
    return Loop(v);
}

// The rumble of the wheels on the rails: low noise over the two lowest
// tones of the running gear, whole cycles in two seconds.
std::vector<int16_t> Rolling()
{
    const size_t n = Samples(2.0);
    const std::vector<double> rumble = PeriodicNoise(n, 0x7011u, 0.08, false);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        v[i] = 26000.0 * rumble[i] + 2500.0 * std::sin(2 * M_PI * 48.0 * t) + 1200.0 * std::sin(2 * M_PI * 96.5 * t);
    }
    return Loop(v);
}

// The wheels rolling at a track sound's level (0 slow, 1, 2 fast): the
// rumble's noise brighter and the hum's two tones (40, 60 or 80 Hz and
// their octave, whole cycles in two seconds) higher, all louder, level by level.
std::vector<int16_t> RollingLevel(int level)
{
    const size_t n = Samples(2.0);
    const double alpha = 0.04 * double(level + 1);
    const std::vector<double> rumble = PeriodicNoise(n, 0x7A00u + uint32_t(level), alpha, false);
    const double hum = 40.0 + 20.0 * level, gain = 1.0 + 0.35 * level;
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        v[i] = gain * (15000.0 * rumble[i] + 1800.0 * std::sin(2 * M_PI * hum * t) +
                       700.0 * std::sin(2 * M_PI * 2.0 * hum * t));
    }
    return Loop(v);
}

// A flange grinding on the rail in a tight curve: a wavering squeal with
// one upper partial, fading in and out.
std::vector<int16_t> FlangeSqueal()
{
    const size_t n = Samples(2.5);
    const size_t attack = Samples(0.15);
    std::vector<double> v(n);
    double phase = 0.0, upper = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        const double f = 2900.0 + 70.0 * std::sin(2 * M_PI * 5.0 * t) + 40.0 * std::sin(2 * M_PI * 1.3 * t);
        phase += 2 * M_PI * f / kSoundRate;
        upper += 2 * M_PI * f * 1.41 / kSoundRate;
        const double swell = 0.75 + 0.25 * std::sin(2 * M_PI * 2.2 * t);
        const double onset = i < attack ? double(i) / double(attack) : 1.0;
        v[i] = onset * swell * (11000.0 * std::sin(phase) + 3000.0 * std::sin(upper));
    }
    return Finish(std::move(v), 0.4);
}

// A seamless loop of high-passed noise at a gain: a hiss.
std::vector<int16_t> HissLoop(double seconds, uint32_t seed, double alpha, double gain)
{
    const std::vector<double> hiss = PeriodicNoise(Samples(seconds), seed, alpha, true);
    std::vector<double> v(hiss.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = gain * hiss[i];
    return Loop(v);
}

// Steam blowing off at the safety valve: a loud hiss.
std::vector<int16_t> SafetyValve()
{
    return HissLoop(2.0, 0x5AFEu, 0.3, 15000.0);
}

// Under water: a muffled rumble that slowly swells and ebbs (whole cycles
// of the swell in the loop's three seconds).
std::vector<int16_t> Underwater()
{
    const size_t n = Samples(3.0);
    const std::vector<double> murk = PeriodicNoise(n, 0xDEE9u, 0.02, false);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        const double swell = 0.7 + 0.3 * std::sin(2 * M_PI * t / 1.5);
        v[i] = swell * (60000.0 * murk[i] + 1500.0 * std::sin(2 * M_PI * 40.0 * t));
    }
    return Loop(v);
}

// The hiss of a loop, rising from nothing (a ramping sound's start) or
// dying away (its stop).
std::vector<int16_t> HissRamp(const std::vector<int16_t>& loop, double seconds, bool rising)
{
    const size_t n = std::min(loop.size(), Samples(seconds));
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = double(i) / double(n);
        out[i] = Clip(loop[i] * (rising ? x : (1.0 - x) * (1.0 - x)));
    }
    return out;
}

// The brake pipe exhausting: a breathy hiss, softer than the valve's.
std::vector<int16_t> AirBrakes()
{
    return HissLoop(1.5, 0xA1B5u, 0.15, 9000.0);
}

// Driving wheels spinning on the rail: a fast chatter of grinding steel
// (twenty beats in the second's loop) over a rough hiss.
std::vector<int16_t> Wheelslip()
{
    const size_t n = Samples(1.0);
    const std::vector<double> grind = PeriodicNoise(n, 0x511Bu, 0.4, false);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        const double chatter = 0.6 + 0.4 * std::sin(2 * M_PI * 20.0 * t);
        v[i] = chatter * (14000.0 * grind[i] + 4000.0 * std::sin(2 * M_PI * 620.0 * t));
    }
    return Loop(v);
}

// Scales a sound so that its loudest sample has the given level.
std::vector<double> Normalised(std::vector<double> v, double peak)
{
    double most = 0.0;
    for (double x : v)
        most = std::max(most, std::fabs(x));
    if (most > 0.0)
        for (double& x : v)
            x *= peak / most;
    return v;
}

// One exhaust beat of a steam engine, added at a sample of the buffer (past
// its end it carries on from the start, for loops): a puff of low-passed
// noise over a short thump, rising over 6 ms (a raised cosine) and dying
// away at its decay.
void AddChuff(std::vector<double>& out, size_t at, double decay, double level, uint32_t seed)
{
    Noise noise(seed);
    const size_t attack = Samples(0.006), n = std::min(out.size(), Samples(decay * 7.0));
    double puff = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        const double rise = std::sin(M_PI / 2 * double(i) / double(attack));
        const double onset = i < attack ? rise * rise : 1.0;
        puff += 0.3 * (noise.Next() - puff);
        const double thump = std::exp(-t / (decay * 0.5)) * std::sin(2 * M_PI * 85.0 * t);
        out[(at + i) % out.size()] += level * onset * (std::exp(-t / decay) * 2.2 * puff + 0.35 * thump);
    }
}

// A single piston stroke: one chuff, each of the four a little different.
std::vector<int16_t> PistonStroke(int index)
{
    std::vector<double> v(Samples(0.5), 0.0);
    AddChuff(v, 0, 0.075 + 0.006 * index, 1.0, 0xC4F0u + uint32_t(index));
    return Finish(Normalised(std::move(v), 15000.0 - 800.0 * index), 0.05);
}

// The exhaust at a wheel speed: four chuffs a turn (the second and fourth
// softer, as a worn engine beats), whole turns in at least a second and a
// half, over a roar that grows with the speed.
std::vector<int16_t> SteamLoop(int32_t rpm)
{
    const double turn = 60.0 / double(rpm);
    const int turns = int(std::ceil(1.5 / turn - 1e-9));
    const size_t n = Samples(turn * turns);
    const double beat = turn / 4.0;
    std::vector<double> v = PeriodicNoise(n, 0x5700u + uint32_t(rpm), 0.2, false);
    const double roar = 0.3 * double(rpm) / 500.0;
    for (double& x : v)
        x *= roar;
    const double levels[4] = {1.0, 0.8, 0.95, 0.75};
    for (int b = 0; b < turns * 4; ++b)
        AddChuff(v, n * size_t(b) / size_t(turns * 4), std::min(0.08, beat * 0.35), levels[b % 4],
                 0xC500u + uint32_t(b % 4));
    return Loop(Normalised(std::move(v), 14000.0));
}

// A standing engine: the blower's murmur and hiss, and the air pump's
// double thump a number of times in the four seconds' loop.
std::vector<int16_t> StationaryLoop(int pumpBeats, uint32_t seed)
{
    const size_t n = Samples(4.0);
    const std::vector<double> murmur = PeriodicNoise(n, seed, 0.05, false);
    const std::vector<double> hiss = PeriodicNoise(n, seed + 1u, 0.3, true);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 1.2 * murmur[i] + 0.25 * hiss[i];
    const Strike pump{55.0, 0.09, {180.0, 310.0, 470.0}, 0.05, 0.03, 0.6};
    for (int b = 0; b < pumpBeats; ++b)
        for (size_t half = 0; half < 2; ++half) {
            std::vector<double> one(Samples(0.6), 0.0);
            AddStrike(one, 0, pump, seed + 2u + uint32_t(b));
            const size_t from = n * size_t(b) / size_t(pumpBeats) + half * Samples(0.22);
            for (size_t i = 0; i < one.size(); ++i)
                v[(from + i) % n] += (half ? 0.7 : 1.0) * one[i];
        }
    return Loop(Normalised(std::move(v), 9000.0));
}

// Soft rain: seeded noise through a low pass, a second that loops.
std::vector<int16_t> Rain()
{
    const std::vector<double> patter = PeriodicNoise(kSoundRate, 0x2545F491u, 0.35, false);
    std::vector<double> v(patter.size());
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 6000.0 * patter[i];
    return Loop(v);
}

} // namespace

const std::vector<SampleSound>& BuiltInSounds()
{
    static const std::vector<SampleSound> sounds = [] {
        std::vector<SampleSound> made;
        struct HornTones
        {
            double low, high, seconds;
            bool twice;
        };
        const HornTones horns[] = {{400.0, 500.0, 0.6, false},
                                   {350.0, 440.0, 0.8, false},
                                   {470.0, 590.0, 0.25, true},
                                   {330.0, 415.0, 1.1, false}};
        for (size_t i = 0; i < std::size(horns); ++i) {
            SampleSound sound{"sounds/cars/horn" + std::to_string(i) + ".wav", {}};
            Honk(sound.samples, horns[i].low, horns[i].high, horns[i].seconds);
            if (horns[i].twice) {
                Silence(sound.samples, 0.12);
                Honk(sound.samples, horns[i].low, horns[i].high, horns[i].seconds);
            }
            made.push_back(std::move(sound));
        }
        made.push_back({"sounds/rain/idle 2.wav", Rain()});
        for (int i = 0; i < 3; ++i)
            made.push_back({"sounds/slack/slack" + std::to_string(i) + ".wav", Slack(i)});
        for (int i = 1; i <= 6; ++i)
            made.push_back({"sounds/junction/wheels_over_points_" + std::to_string(i) + ".wav", OverPoints(i)});
        made.push_back({"sounds/junction/bump.wav", Bump()});
        made.push_back({"sounds/track/in_between_wheel.wav", Rolling()});
        made.push_back({"sounds/track/flange_squeal.wav", FlangeSqueal()});
        for (int i = 1; i <= 4; ++i)
            made.push_back({"sounds/track/wheel_clang" + std::to_string(i) + ".wav", WheelClang(i)});
        made.push_back({"sounds/track/wheel_clang_slow.wav", ClangLoop(false)});
        made.push_back({"sounds/track/wheel_clang_slow_med.wav", ClangLoop(true)});
        // In lower case, as the vehicles' samples are looked up.
        made.push_back({"sounds/steam engine/safety valve/safety_valve.wav", SafetyValve()});
        made.push_back({"sounds/water/ambience_underwater.wav", Underwater()});
        const std::vector<int16_t> air = AirBrakes();
        made.push_back({"sounds/airbrakes/idle 1.wav", air});
        made.push_back({"sounds/airbrakes/start.wav", HissRamp(air, 0.4, true)});
        made.push_back({"sounds/airbrakes/stop.wav", HissRamp(air, 0.8, false)});
        const std::vector<int16_t> slip = Wheelslip();
        made.push_back({"sounds/wheelslip/idle 1.wav", slip});
        made.push_back({"sounds/wheelslip/start.wav", HissRamp(slip, 0.3, true)});
        made.push_back({"sounds/wheelslip/stop.wav", HissRamp(slip, 0.5, false)});
        return made;
    }();
    return sounds;
}

const std::vector<SampleSound>& TrackSoundLevels()
{
    static const std::vector<SampleSound> sounds = [] {
        std::vector<SampleSound> made;
        for (int level = 0; level < int(std::size(kTrackSoundLevels)); ++level)
            made.push_back({"idle " + std::to_string(level + 1) + ".wav", RollingLevel(level)});
        return made;
    }();
    return sounds;
}

const std::vector<SampleSound>& SteamEngineSounds()
{
    static const std::vector<SampleSound> sounds = [] {
        std::vector<SampleSound> made;
        for (int i = 1; i <= 4; ++i)
            made.push_back({"piston_stroke" + std::to_string(i) + ".wav", PistonStroke(i)});
        for (int32_t rpm : kSteamLoopSpeeds)
            made.push_back({"steam_loop_" + std::to_string(rpm) + "rpm.wav", SteamLoop(rpm)});
        made.push_back({"smoke_stack_hiss.wav", HissLoop(2.0, 0x57ACu, 0.25, 4500.0)});
        made.push_back({"loco_stationary_fast.wav", StationaryLoop(8, 0x57A0u)});
        made.push_back({"loco_stationary_med.wav", StationaryLoop(4, 0x57B0u)});
        made.push_back({"loco_stationary_slow.wav", StationaryLoop(2, 0x57C0u)});
        return made;
    }();
    return sounds;
}

const SampleSound& DieselHorn()
{
    static const SampleSound horn = [] {
        SampleSound made{"horn.wav", {}};
        const double notes[] = {277.2, 349.2, 415.3};
        const size_t n = size_t(1.5 * kSoundRate);
        const size_t attack = kSoundRate / 30, release = kSoundRate / 8;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kSoundRate;
            double envelope = 1.0;
            if (i < attack)
                envelope = double(i) / double(attack);
            else if (n - i < release)
                envelope = double(n - i) / double(release);
            double chord = 0.0;
            for (double f : notes)
                chord += std::sin(2 * M_PI * f * t) + 0.3 * std::sin(4 * M_PI * f * t);
            made.samples.push_back(Clip(envelope * 9000.0 * std::clamp(chord * 0.6, -1.6, 1.6)));
        }
        return made;
    }();
    return horn;
}

const std::vector<SampleSound>& DieselEngineNotches()
{
    static const std::vector<SampleSound> notches = [] {
        std::vector<SampleSound> made;
        for (int notch = 1; notch <= kDieselNotches; ++notch) {
            SampleSound sound{"idle " + std::to_string(notch) + ".wav", {}};
            // Over two seconds each of these makes whole cycles (multiples of
            // 0.5 Hz): the crank's drone and its harmonics, the cylinders'
            // firing beat at a quarter of it, the turbo's whine.
            const double drone = 30.0 + 7.5 * (notch - 1);
            const double beat = 0.5 * std::round(drone / 2.0);
            const double whine = 900.0 + 80.0 * (notch - 1);
            const double level = 4600.0 + 450.0 * (notch - 1);
            const double harmonics[] = {1.0, 0.7, 0.45, 0.3, 0.15};
            const size_t n = size_t(2 * kSoundRate);
            for (size_t i = 0; i < n; ++i) {
                const double t = double(i) / kSoundRate;
                double v = 0.0;
                for (size_t h = 0; h < std::size(harmonics); ++h)
                    v += harmonics[h] * std::sin(2 * M_PI * drone * double(h + 1) * t);
                v *= 0.75 + 0.25 * std::sin(2 * M_PI * beat * t);
                v += (0.04 + 0.015 * (notch - 1)) * std::sin(2 * M_PI * whine * t);
                sound.samples.push_back(Clip(level * v));
            }
            made.push_back(std::move(sound));
        }
        return made;
    }();
    return notches;
}

namespace {

// The diesel's sound at a notch that may lie between two (0 is at rest:
// the drone slowest and silent), from one notch to another over a sweep of
// kDieselTransitionSeconds (eased in and out) then held, rising over 20 ms
// and dying over the last 0.3 s. Each oscillator runs on from its phase, so
// the sweep has no step.
std::vector<int16_t> DieselSweep(double from, double to, double seconds)
{
    const size_t n = Samples(seconds);
    const double harmonics[] = {1.0, 0.7, 0.45, 0.3, 0.15};
    double drone = 0.0, beat = 0.0, whine = 0.0;
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kSoundRate;
        const double x = std::min(t / kDieselTransitionSeconds, 1.0);
        const double eased = x * x * (3.0 - 2.0 * x);
        const double notch = from + (to - from) * eased;
        const double f = 30.0 + 7.5 * (notch - 1.0);
        drone += 2 * M_PI * f / kSoundRate;
        beat += 2 * M_PI * f / 4.0 / kSoundRate;
        whine += 2 * M_PI * (900.0 + 80.0 * (notch - 1.0)) / kSoundRate;
        double s = 0.0;
        for (size_t h = 0; h < std::size(harmonics); ++h)
            s += harmonics[h] * std::sin(drone * double(h + 1));
        s *= 0.75 + 0.25 * std::sin(beat);
        s += std::max(0.0, 0.04 + 0.015 * (notch - 1.0)) * std::sin(whine);
        // Below the first notch the engine is firing up or dying away.
        const double running = std::clamp(notch, 0.0, 1.0);
        const double level = running * running * (4600.0 + 450.0 * std::max(notch - 1.0, 0.0));
        const double rise = std::min(1.0, double(i) / double(Samples(0.02)));
        v[i] = rise * level * s;
    }
    return Finish(std::move(v), 0.3);
}

} // namespace

const std::vector<SampleSound>& DieselEngineTransitions()
{
    static const std::vector<SampleSound> transitions = [] {
        std::vector<SampleSound> made;
        made.push_back({"start.wav", DieselSweep(0.0, 1.0, 1.4)});
        for (int notch = 1; notch < kDieselNotches; ++notch)
            made.push_back({"up " + std::to_string(notch) + " - " + std::to_string(notch + 1) + ".wav",
                            DieselSweep(notch, notch + 1, 1.2)});
        for (int notch = kDieselNotches; notch > 1; --notch)
            made.push_back({"down " + std::to_string(notch) + " - " + std::to_string(notch - 1) + ".wav",
                            DieselSweep(notch, notch - 1, 1.2)});
        made.push_back({"stop.wav", DieselSweep(1.0, 0.0, 1.4)});
        return made;
    }();
    return transitions;
}

const std::vector<SampleSound>& SteamWhistle()
{
    static const std::vector<SampleSound> whistle = [] {
        // Whole cycles in the start's fifth of a second and in the loop's
        // second, so that the start runs on into the loop and the loop into itself.
        const double notes[] = {525.0, 660.0, 785.0};
        const auto chime = [&](size_t i) {
            const double t = double(i) / kSoundRate;
            double v = 0.0;
            for (double f : notes)
                v += std::sin(2 * M_PI * f * t) + 0.2 * std::sin(4 * M_PI * f * t);
            return 7000.0 * v;
        };
        const size_t startLength = kSoundRate / 5, loopLength = kSoundRate;
        const std::vector<double> breath = PeriodicNoise(loopLength, 0x6D2B79F5u, 0.5, false);
        std::vector<SampleSound> made = {{"horn_start.wav", {}}, {"horn_loop.wav", {}}};
        // The start rises over its first 50 ms.
        const size_t attack = kSoundRate / 20;
        for (size_t i = 0; i < startLength; ++i) {
            const double envelope = i < attack ? double(i) / double(attack) : 1.0;
            made[0].samples.push_back(
                Clip(envelope * (chime(i) + 1800.0 * breath[(loopLength - startLength + i) % loopLength])));
        }
        for (size_t i = 0; i < loopLength; ++i)
            made[1].samples.push_back(Clip(chime(i) + 1800.0 * breath[i]));
        return made;
    }();
    return whistle;
}

std::vector<uint8_t> WaveFile(const std::vector<int16_t>& samples)
{
    const uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out(kHeaderSize + data, 0);
    std::memcpy(out.data(), "RIFF", 4);
    Put32(out, kRiffSize, uint32_t(kHeaderSize - 8 + data));
    std::memcpy(out.data() + 8, "WAVE", 4);
    std::memcpy(out.data() + kFmtChunk, "fmt ", 4);
    Put32(out, kFmtChunk + 4, 16);
    Put16(out, kFmtChunk + 8, 1);               // PCM
    Put16(out, kFmtChunk + 10, 1);              // mono
    Put32(out, kFmtChunk + 12, kSoundRate);     // frames a second
    Put32(out, kFmtChunk + 16, kSoundRate * 2); // bytes a second
    Put16(out, kFmtChunk + 20, 2);              // bytes a frame
    Put16(out, kFmtChunk + 22, 16);             // bits a sample
    std::memcpy(out.data() + kDataSize - 4, "data", 4);
    Put32(out, kDataSize, data);
    for (size_t i = 0; i < samples.size(); ++i)
        Put16(out, kHeaderSize + 2 * i, uint16_t(samples[i]));
    return out;
}

} // namespace samplecontent
