/*
 * Serves wave data in pieces and opens the file only when data or its length is first wanted. Read
 * and GetPlayingMilliseconds call Open, which takes a stream from the accessor, hands the raw
 * pointer to the shared reader and keeps the wave id and header values that reading depends on.
 * m_opened records that an open was tried, m_waveId whether it worked. Open, Read and Unload use
 * the reader without the lock, since a living sample keeps the count above zero.
 */
#include "SoundManagerSampleOpenAL.h"

#include "files/HolvarAssetAccessor.h"
#include "sound/SoundManagerOpenALCWaves.h"
#include "streams/CXStream.h"
#include "system/VoskLog.h"
#include "text/CXString.h"

#include <AL/al.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>

namespace soundsample {

std::mutex g_readerMutex;
std::atomic<int32_t> g_liveCount{0};
SoundManagerOpenALCWaves* g_reader = nullptr;

int32_t ResolveFormat(const char* name)
{
    return int32_t(alGetEnumValue(name));
}

} // namespace soundsample

SoundManagerSampleOpenAL::SoundManagerSampleOpenAL(const Zel::PString& key, HolvarAssetAccessor* accessor,
                                                   const char* fileName)
    : SoundManager::Sample(key), m_accessor(CXAutoReference<HolvarAssetAccessor>::Share(accessor)),
      m_fileName(fileName ? fileName : "")
{
    // The parameter is unsigned char because std::tolower is undefined for the negative values
    // that bytes above 127 have where char is signed.
    std::transform(m_fileName.begin(), m_fileName.end(), m_fileName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::lock_guard<std::mutex> lock(soundsample::g_readerMutex);
    // fetch_add returns the count before the addition, so 0 marks the first sample. Count and
    // reader change under one lock; otherwise a second sample could see a count of 1 while the
    // reader is still null.
    if (soundsample::g_liveCount.fetch_add(1) == 0)
        soundsample::g_reader = new SoundManagerOpenALCWaves();
}

SoundManagerSampleOpenAL::~SoundManagerSampleOpenAL()
{
    std::lock_guard<std::mutex> lock(soundsample::g_readerMutex);
    // The wave was opened on the raw stream pointer, so it is closed while the stream still
    // exists, and both go before the last sample deletes the reader.
    if (m_waveId >= 0)
        soundsample::g_reader->Close(m_waveId);
    m_stream.reset();
    if (soundsample::g_liveCount.fetch_sub(1) == 1) {
        delete soundsample::g_reader;
        soundsample::g_reader = nullptr;
    }
}

int32_t SoundManagerSampleOpenAL::GetLiveCount()
{
    return soundsample::g_liveCount.load();
}

SoundManagerOpenALCWaves* SoundManagerSampleOpenAL::GetReader()
{
    std::lock_guard<std::mutex> lock(soundsample::g_readerMutex);
    return soundsample::g_reader;
}

void SoundManagerSampleOpenAL::Unload()
{
    if (m_waveId >= 0)
        soundsample::g_reader->Close(m_waveId);
    m_waveId = -1;
    m_stream.reset();
    m_opened = false;
}

void SoundManagerSampleOpenAL::Open()
{
    // Set before the attempt, so a file that cannot be opened is not tried again on each read;
    // Unload clears it for a new try.
    m_opened = true;
    m_dataSize = 0;
    if (m_accessor)
        m_stream = m_accessor->OpenForReading(CXString(m_fileName.c_str()), 0);
    if (!m_stream || !m_stream->IsOpen()) {
        SetFailed(true);
        m_stream.reset();
        return;
    }
    SoundManagerOpenALCWaves& reader = *soundsample::g_reader;
    if (reader.Open(m_stream.get(), m_waveId) != kWaveOk) {
        m_waveId = -1;
        m_dataSize = 0;
        SetFailed(true);
        VoskLog::LogToCurrent(
            2, CXString::Format("SoundManagerSampleOpenAL::Open> \"%s\" is not a wave file that plays",
                                m_fileName.c_str())
                   .Text());
        return;
    }
    reader.QueryDataSize(m_waveId, m_dataSize);
    reader.QueryFrequency(m_waveId, m_frequency);
    if (reader.QueryALFormat(m_waveId, &soundsample::ResolveFormat, m_format) != kWaveOk)
        m_format = 0;
    if (reader.QueryBlockSizes(m_waveId, m_frameSize, m_sampleSize) != kWaveOk)
        m_frameSize = m_sampleSize = 0;
    std::memset(m_head, 0, sizeof m_head);
    uint32_t got = 0;
    reader.SeekData(m_waveId, 0);
    reader.ReadData(m_waveId, m_head, sizeof m_head, got);
}

double SoundManagerSampleOpenAL::GetPlayingMilliseconds()
{
    if (!m_opened)
        Open();
    if (!m_stream || m_waveId < 0 || m_frequency == 0 || m_frameSize == 0)
        return 0.0;
    // The integer division drops an incomplete last frame. 44100 bytes in 2-byte frames at 22050
    // Hz are 22050 frames, so 1000 ms.
    return double(m_dataSize / m_frameSize) * 1000.0 / double(m_frequency);
}

uint32_t SoundManagerSampleOpenAL::Read(uint32_t position, uint32_t maximum, uint8_t* destination)
{
    if (!m_opened)
        Open();
    if (!m_stream || m_waveId < 0 || position >= m_dataSize)
        return 0;
    // With 100 bytes left, a maximum of 100 or more takes all of them, 80 takes 68 so that 32
    // remain, and 50 takes 50.
    const uint32_t left = m_dataSize - position;
    uint32_t n;
    if (maximum >= left)
        n = left;
    else if (left > 32 && maximum >= left - 32)
        n = left - 32; // the last piece is never shorter than 32 bytes
    else
        n = maximum;
    if (n == 0)
        return 0;
    SoundManagerOpenALCWaves& reader = *soundsample::g_reader;
    uint32_t got = 0;
    if (reader.SeekData(m_waveId, position) != kWaveOk || reader.ReadData(m_waveId, destination, n, got) != kWaveOk)
        return 0;
    if (position + n != m_dataSize)
        return got;
    // The last piece: its silent tail goes, and its end is mixed with the
    // head so that a loop joins smoothly.
    if (m_frameSize == 2) {
        while (got > 1 && destination[got - 1] == 0 && destination[got - 2] == 0)
            got -= 2;
    } else if (m_frameSize == 4 && got >= 4) {
        while (got >= 4 && std::memcmp(destination + got - 4, "\0\0\0\0", 4) == 0)
            got -= 4;
    }
    if (m_frameSize == 0)
        return got;
    // At most 16 bytes, cut to whole frames so that each channel is mixed with itself: with 4-byte
    // frames, 10 bytes give 8.
    const uint32_t k = std::min<uint32_t>(got, 16) / m_frameSize * m_frameSize;
    uint8_t* tail = destination + got - k;
    if (m_sampleSize == 1) {
        for (uint32_t i = 0; i < k; ++i)
            tail[i] = uint8_t((uint32_t(m_head[i]) + tail[i]) / 2);
    } else if (m_sampleSize == 2) {
        // memcpy is used because destination need not be aligned for int16_t, and the sum is taken
        // in 32 bits since 30000 + 30000 does not fit in 16.
        for (uint32_t i = 0; i + 1 < k; i += 2) {
            int16_t head, value;
            std::memcpy(&head, m_head + i, 2);
            std::memcpy(&value, tail + i, 2);
            const int16_t mixed = int16_t((int32_t(head) + int32_t(value)) / 2);
            std::memcpy(tail + i, &mixed, 2);
        }
    }
    return got;
}
