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

// Soft rain: seeded white noise through a one-pole low pass.
std::vector<int16_t> Rain()
{
    std::vector<int16_t> out;
    uint32_t state = 0x2545F491u;
    double filtered = 0.0;
    for (uint32_t i = 0; i < kSoundRate; ++i) {
        state = state * 1664525u + 1013904223u;
        const double white = double(int32_t(state >> 16) - 32768) / 32768.0;
        filtered += 0.35 * (white - filtered);
        out.push_back(Clip(filtered * 6000.0));
    }
    return out;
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

const SampleSound& DieselEngineLoop()
{
    static const SampleSound loop = [] {
        SampleSound made{"engine_loop.wav", {}};
        // Over two seconds each of these makes whole cycles (multiples of 0.5 Hz).
        struct Tone
        {
            double hertz, level;
        };
        const Tone drone[] = {{36.0, 1.0}, {72.0, 0.7}, {108.0, 0.45}, {144.0, 0.3}, {216.0, 0.15}};
        const double beat = 9.0, whine = 1320.0;
        const size_t n = size_t(2 * kSoundRate);
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kSoundRate;
            double v = 0.0;
            for (const Tone& tone : drone)
                v += tone.level * std::sin(2 * M_PI * tone.hertz * t);
            // Each cylinder's firing swells the drone.
            v *= 0.75 + 0.25 * std::sin(2 * M_PI * beat * t);
            v += 0.08 * std::sin(2 * M_PI * whine * t);
            made.samples.push_back(Clip(5200.0 * v));
        }
        return made;
    }();
    return loop;
}

const SampleSound& SteamWhistle()
{
    static const SampleSound whistle = [] {
        SampleSound made{"horn.wav", {}};
        const double notes[] = {523.3, 659.3, 784.0};
        const size_t n = size_t(1.0 * kSoundRate);
        const size_t attack = kSoundRate / 20, release = kSoundRate / 6;
        uint32_t state = 0x6D2B79F5u;
        double breath = 0.0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kSoundRate;
            double envelope = 1.0;
            if (i < attack)
                envelope = double(i) / double(attack);
            else if (n - i < release)
                envelope = double(n - i) / double(release);
            double chime = 0.0;
            for (double f : notes)
                chime += std::sin(2 * M_PI * f * t) + 0.2 * std::sin(4 * M_PI * f * t);
            state = state * 1664525u + 1013904223u;
            const double white = double(int32_t(state >> 16) - 32768) / 32768.0;
            breath += 0.5 * (white - breath);
            made.samples.push_back(Clip(envelope * (7000.0 * chime + 1800.0 * breath)));
        }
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
