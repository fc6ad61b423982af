#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CXStream;

// The decoded contents of a RIFF "WAVE" file of integer PCM samples.
struct WaveData
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint16_t blockAlign = 0;
    // Whole sample frames only: a trailing partial frame is dropped.
    std::vector<uint8_t> samples;
};

// Result codes of the wave readers (the kernel's codes).
inline constexpr int32_t kWaveOk = 0;
inline constexpr int32_t kWaveTruncated = -3;  // a chunk runs past the end of the file
inline constexpr int32_t kWaveTooLarge = -6;   // the file is larger than kMaxWaveFileBytes
inline constexpr int32_t kWaveRefused = -10;   // not a wave file, or a format that is not played
inline constexpr int32_t kWaveTableFull = -14; // every slot holds a wave
inline constexpr uint64_t kMaxWaveFileBytes = 64ull << 20;

// Reads a wave file from memory: "RIFF", size, "WAVE", then chunks (each
// padded to an even size); a "fmt " chunk of PCM (format 1, or the
// extensible format 0xFFFE with a PCM sub-format) with 1 or 2 channels of 8
// or 16 bits at 1 Hz to 384 kHz must come before the "data" chunk. Every
// size is checked against the bytes that are there before anything is
// copied; out is changed only on success.
int32_t ReadWaveFile(const uint8_t* bytes, uint64_t length, WaveData& out);

// The sound layer's table of loaded waves: 1024 slots, each holding one
// decoded file until it is freed. Plays nothing: it only reads and keeps
// what a sound device would be given. Thread-safe (one mutex).
class SoundManagerOpenALCWaves
{
public:
    static constexpr int32_t kSlotCount = 1024;

    // Reads the whole stream into the next free slot: 0 and the slot on
    // success, else a negative code above (slot -1).
    int32_t LoadWave(CXStream& stream, int32_t& slot);
    void FreeWave(int32_t slot);
    // Null for a free or invalid slot. Valid until the slot is freed.
    const WaveData* GetWave(int32_t slot) const;
    int32_t GetLoadedCount() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<WaveData>> m_slots;
};
