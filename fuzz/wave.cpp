// Wave files: every answer is one of the reader's codes; an accepted file has a
// playable format and whole frames that lie inside the input; loading the same
// bytes through the wave table gives the same answer and the same samples.

#include "FuzzSupport.h"
#include "sound/SoundManagerOpenALCWaves.h"

#include <cstring>

VFUZZ_QUIET_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WaveData wave;
    const int32_t result = ReadWaveFile(data, size, wave);
    VFUZZ_CHECK(result == kWaveOk || result == kWaveTruncated || result == kWaveTooLarge || result == kWaveRefused);
    if (result == kWaveOk) {
        VFUZZ_CHECK(wave.channels == 1 || wave.channels == 2);
        VFUZZ_CHECK(wave.bitsPerSample == 8 || wave.bitsPerSample == 16);
        VFUZZ_CHECK(wave.blockAlign == wave.channels * wave.bitsPerSample / 8);
        VFUZZ_CHECK(wave.sampleRate > 0);
        VFUZZ_CHECK(wave.samples.size() % wave.blockAlign == 0);
        VFUZZ_CHECK(wave.samples.size() + 20 <= size);
    } else {
        VFUZZ_CHECK(wave.channels == 0 && wave.samples.empty());
    }
    SoundManagerOpenALCWaves table;
    int32_t slot = 7;
    auto stream = vfuzz::StreamOver(data, size);
    VFUZZ_CHECK(table.LoadWave(*stream, slot) == result);
    if (result == kWaveOk) {
        VFUZZ_CHECK(slot == 0);
        const WaveData* kept = table.GetWave(slot);
        VFUZZ_CHECK(kept && kept->samples == wave.samples);
    } else {
        VFUZZ_CHECK(slot == -1);
    }
    return 0;
}
