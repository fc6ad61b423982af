#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The installation's built-in sounds among the sample content: the built-in
// sound asset's files, the sample diesel's horn and engine and the steam
// locomotive's whistle, made here in code (tones and seeded noise), so the
// same bytes come out on every run.
// Each is a plain PCM WAV file: 16-bit mono at kSoundRate, a "fmt " chunk of
// 16 bytes and one "data" chunk.
namespace samplecontent {

inline constexpr uint32_t kSoundRate = 11025;

// One generated file: its path inside the asset and its 16-bit samples.
struct SampleSound
{
    std::string path;
    std::vector<int16_t> samples;
};

// The four horns ("sounds/cars/horn0.wav" .. "horn3.wav": two-tone honks of
// different pitch and length, the third a double honk), the rain's loop
// ("sounds/rain/idle 2.wav", a second of soft filtered noise), and what the
// rail vehicles play of the asset: the couplers' slack ("sounds/slack/"),
// the wheels over points ("sounds/junction/"), the rolling wheels, flange
// squeal and rail joints ("sounds/track/"), the safety valve, the world
// under water, and the air brakes' and the wheelslip's ramping folders
// ("idle 1.wav" with its "start.wav" and "stop.wav"). One-shots start and
// end without a click; loops repeat without a seam.
const std::vector<SampleSound>& BuiltInSounds();

// The sample diesel's horn ("horn.wav" of its horn-sound asset): a
// three-note air-horn chord of a second and a half.
const SampleSound& DieselHorn();

// The sample diesel's engine: the ramping engine sound's eight notches
// ("idle 1.wav" .. "idle 8.wav" of its engine-sound asset), each two
// seconds of a diesel's drone, its firing beat and the turbo's whine, every
// tone a whole number of cycles long so that it loops without a seam; from
// the first (idling) to the eighth (full throttle) they rise in pitch and
// loudness.
inline constexpr int kDieselNotches = 8;
const std::vector<SampleSound>& DieselEngineNotches();

// The diesel's transitions between its notches, which the ramping engine
// sound plays as the throttle moves: "start.wav" (the engine firing up from
// rest into the first notch), "up N - M.wav" from each notch to the next,
// "down N - M.wav" from each back to the one below, and "stop.wav" (dying
// away from the first). Each sweeps the drone, beat and whine of one notch
// to the next's over kDieselTransitionSeconds, then holds the new notch
// while the idle loop fades in, and ends without a click.
inline constexpr double kDieselTransitionSeconds = 0.8;
const std::vector<SampleSound>& DieselEngineTransitions();

// The sample steam locomotive's whistle, a two-part horn: a bright
// three-note chime with a breath of steam rising in "horn_start.wav" (a
// fifth of a second) and held in "horn_loop.wav" (a second, looping without
// a seam), which the start runs on into.
const std::vector<SampleSound>& SteamWhistle();

// The sample steam locomotive's engine sound (its engine-sound asset): the
// four piston strokes ("piston_stroke1.wav" .. "piston_stroke4.wav", one
// chuff each, a little different), the exhaust recorded at fixed wheel
// speeds ("steam_loop_40rpm.wav" .. "steam_loop_500rpm.wav": four chuffs a
// turn of the wheels, whole turns in each loop, the chuffs shorter and the
// roar under them louder the faster), the smoke stack's hiss
// ("smoke_stack_hiss.wav") and the standing engine's loops
// ("loco_stationary_fast.wav", "_med", "_slow": the blower's murmur and the
// air pump's beat, slower the longer it stands). Names are in lower case,
// as samples are looked up.
inline constexpr int32_t kSteamLoopSpeeds[] = {40, 75, 150, 300, 500};
const std::vector<SampleSound>& SteamEngineSounds();

// The sample track sound (a "tracksound" asset the sample bogeys' rule
// names): the wheels rolling at the speeds of kTrackSoundLevels (m/s),
// "idle 1.wav" .. "idle 3.wav", each two seconds of the rails' rumble and
// the running gear's hum, whole cycles that loop without a seam; the faster
// the level, the brighter, higher and louder. The bogeys cross-fade them as
// their vehicle's speed moves between the levels.
inline constexpr float kTrackSoundLevels[] = {1.0f, 8.0f, 20.0f};
const std::vector<SampleSound>& TrackSoundLevels();

// The samples as a WAV file at kSoundRate.
std::vector<uint8_t> WaveFile(const std::vector<int16_t>& samples);

} // namespace samplecontent
