#include "sound/SoundManagerOpenALCWaves.h"

#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <cstring>

namespace {

uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxSampleRate = 384000;

} // namespace

int32_t ReadWaveFile(const uint8_t* bytes, uint64_t length, WaveData& out)
{
    if (length > kMaxWaveFileBytes)
        return kWaveTooLarge;
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return kWaveRefused;
    WaveData wave;
    bool haveFormat = false;
    uint64_t at = 12;
    while (true) {
        if (length - at < 8)
            return haveFormat ? kWaveTruncated : kWaveRefused;
        const uint8_t* id = bytes + at;
        const uint64_t size = U32(bytes + at + 4);
        at += 8;
        if (size > length - at)
            return kWaveTruncated;
        const uint8_t* body = bytes + at;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (size < 16)
                return kWaveRefused;
            uint16_t format = U16(body);
            if (format == kFormatExtensible) {
                // The sub-format GUID begins with the plain format number.
                if (size < 40 || U16(body + 16) < 22)
                    return kWaveRefused;
                format = U16(body + 24);
            }
            wave.channels = U16(body + 2);
            wave.sampleRate = U32(body + 4);
            wave.blockAlign = U16(body + 12);
            wave.bitsPerSample = U16(body + 14);
            if (format != kFormatPCM || (wave.channels != 1 && wave.channels != 2) ||
                (wave.bitsPerSample != 8 && wave.bitsPerSample != 16) || wave.sampleRate == 0 ||
                wave.sampleRate > kMaxSampleRate || wave.blockAlign != wave.channels * wave.bitsPerSample / 8)
                return kWaveRefused;
            haveFormat = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat)
                return kWaveRefused;
            const uint64_t whole = size - size % wave.blockAlign;
            wave.samples.assign(body, body + whole);
            out = std::move(wave);
            return kWaveOk;
        }
        at += size;
        if (size % 2 != 0) {
            if (at == length)
                return kWaveTruncated;
            ++at;
        }
    }
}

int32_t SoundManagerOpenALCWaves::LoadWave(CXStream& stream, int32_t& slot)
{
    slot = -1;
    const uint64_t size = stream.GetSize();
    if (size > kMaxWaveFileBytes) {
        VoskLog::LogToCurrent(
            3, CXString::Format("SoundManagerOpenALCWaves::LoadWave> a wave file of %llu bytes is too large",
                                (unsigned long long)size)
                   .Text());
        return kWaveTooLarge;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.Seek(0, 0);
    if (size != 0 && stream.ReadBytes(bytes.data(), size) != size)
        return kWaveTruncated;
    auto wave = std::make_unique<WaveData>();
    const int32_t result = ReadWaveFile(bytes.data(), bytes.size(), *wave);
    if (result != kWaveOk)
        return result;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_slots.empty())
        m_slots.resize(kSlotCount);
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!m_slots[size_t(i)]) {
            m_slots[size_t(i)] = std::move(wave);
            slot = i;
            return kWaveOk;
        }
    }
    VoskLog::LogToCurrent(3, "SoundManagerOpenALCWaves::LoadWave> every wave slot is in use");
    return kWaveTableFull;
}

void SoundManagerOpenALCWaves::FreeWave(int32_t slot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (slot >= 0 && size_t(slot) < m_slots.size())
        m_slots[size_t(slot)].reset();
}

const WaveData* SoundManagerOpenALCWaves::GetWave(int32_t slot) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return slot >= 0 && size_t(slot) < m_slots.size() ? m_slots[size_t(slot)].get() : nullptr;
}

int32_t SoundManagerOpenALCWaves::GetLoadedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int32_t count = 0;
    for (const auto& wave : m_slots)
        count += wave ? 1 : 0;
    return count;
}
