#pragma once

#include <cstddef>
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

// Result codes of the streaming reader (Open and the queries below).
inline constexpr int32_t kWaveNotWave = -2;     // not a usable RIFF WAVE file, or no stream
inline constexpr int32_t kWaveNoArgument = -3;  // a required argument is missing
inline constexpr int32_t kWaveBadId = -4;       // id outside the table, or an empty slot
inline constexpr int32_t kWaveNoSlot = -14;     // every streaming slot is in use
inline constexpr int32_t kWaveNoALFormat = -16; // no sound-device buffer format, or no frame size

// One wave opened for streaming: the fields of its "fmt " chunk and where its
// "data" chunk lies in the stream, which stays the caller's.
struct WaveStreamRecord
{
    // 0 no usable format chunk seen, 1 plain PCM, 2 extensible.
    uint32_t kind = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t validBits = 0;
    uint32_t channelMask = 0;
    uint8_t subFormat[16] = {};
    CXStream* stream = nullptr;
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
};

// The sound layer's table of waves, 1024 slots each way: decoded files for
// the validator (LoadWave), and waves opened for streaming by the sound
// samples (Open), whose data is read piece by piece from the stream.
// Thread-safe: one mutex guards both tables and each streaming read.
class SoundManagerOpenALCWaves
{
public:
    static constexpr int32_t kSlotCount = 1024;

    // Parses the stream's header into the lowest free streaming slot: 0 and
    // the id, or a code above (id -1). The stream must outlive the slot.
    int32_t Open(CXStream* stream, int32_t& id);
    // RIFF, WAVE, then chunks: the last "fmt " of at most 40 bytes and the
    // last "data" chunk count; sizes are checked against the stream.
    static int32_t ParseHeader(CXStream* stream, WaveStreamRecord* record);
    // The buffer format's name for the wave, resolved to the device's value;
    // 0 from the resolver, or a wave of a depth other than 8 or 16 bits, -16.
    using FormatResolver = int32_t (*)(const char* name);
    int32_t QueryALFormat(int32_t id, FormatResolver resolver, int32_t& format) const;
    // The name alone (null for none), for the resolver and for tests.
    static const char* ALFormatName(const WaveStreamRecord& record);
    int32_t QueryBlockSizes(int32_t id, uint32_t& frameSize, uint32_t& sampleSize) const;
    int32_t QueryFrequency(int32_t id, uint32_t& frequency) const;
    int32_t QueryDataSize(int32_t id, uint32_t& size) const;
    int32_t SeekData(int32_t id, uint32_t offset);
    // At most to the end of the data; count is what was read.
    int32_t ReadData(int32_t id, void* destination, uint32_t length, uint32_t& count);
    int32_t Close(int32_t id);
    int32_t GetOpenCount() const;

    // Reads the whole stream into the next free slot: 0 and the slot on
    // success, else a negative code above (slot -1).
    int32_t LoadWave(CXStream& stream, int32_t& slot);
    void FreeWave(int32_t slot);
    // Null for a free or invalid slot. Valid until the slot is freed.
    const WaveData* GetWave(int32_t slot) const;
    int32_t GetLoadedCount() const;

private:
    // Under the mutex; null for a bad id.
    const WaveStreamRecord* Record(int32_t id) const;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<WaveData>> m_slots;
    std::vector<std::unique_ptr<WaveStreamRecord>> m_open;
};
