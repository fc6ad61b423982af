#pragma once

#include "SoundManager.h"

#include "memory/CXAutoReference.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class CXStream;
class HolvarAssetAccessor;
class SoundManagerOpenALCWaves;

// One WAV file of an asset as a sample: opened through the asset's accessor
// on the sound thread's first read, then handed out in pieces. The last
// piece loses its silent tail and is blended with the data's first 16 bytes,
// so a loop joins smoothly. Every sample reads through the one process-wide
// wave reader, made with the first sample and deleted with the last.
//
// Open and Read run on the sound thread under the sound lock; Unload runs
// while the sound thread is stopped (SoundManager::Suspend).
class SoundManagerSampleOpenAL : public SoundManager::Sample
{
public:
    // A null accessor gives a sample that never opens.
    SoundManagerSampleOpenAL(const Zel::PString& key, HolvarAssetAccessor* accessor, const char* fileName);
    ~SoundManagerSampleOpenAL() override;

    // Closes the file; the next read opens it again, so samples still
    // cached after a suspension play once the thread runs again.
    void Unload() override;
    void Open();
    // At most maximum bytes of the data from position into destination.
    uint32_t Read(uint32_t position, uint32_t maximum, uint8_t* destination);

    int32_t GetFormat() const { return m_format; }
    uint32_t GetFrequency() const { return m_frequency; }
    uint32_t GetFrameSize() const { return m_frameSize; }
    uint32_t GetSampleSize() const { return m_sampleSize; }
    uint32_t GetDataSize() const { return m_dataSize; }
    // How long the data plays at its own rate, from the header (opened
    // when needed); 0 for a sample that does not open or holds nothing.
    double GetPlayingMilliseconds();
    bool IsOpened() const { return m_opened; }
    const std::string& GetFileName() const { return m_fileName; }

    static int32_t GetLiveCount();
    // The process-wide reader while any sample lives, else null.
    static SoundManagerOpenALCWaves* GetReader();

private:
    CXAutoReference<HolvarAssetAccessor> m_accessor;
    std::string m_fileName;
    std::unique_ptr<CXStream> m_stream;
    std::atomic<bool> m_opened{false};
    int32_t m_waveId = -1;
    uint32_t m_dataSize = 0;
    uint8_t m_head[16] = {};
    int32_t m_format = 0;
    uint32_t m_frequency = 0;
    uint32_t m_frameSize = 0;
    uint32_t m_sampleSize = 0;
};
