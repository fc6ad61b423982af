#pragma once

#include "files/HolvarAssetAccessor.h"
#include "memory/CXAutoReference.h"

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// The sound device of the test program: OpenAL Soft's wave writer at
// 22050 Hz mono 16-bit, writing to CapturePath(). Set before any device opens.
const std::string& CapturePath();

// A RIFF WAVE file: a "fmt " chunk of the given fields and a "data" chunk.
struct WaveSpec
{
    uint16_t formatTag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint32_t channelMask = 0; // extensible only
    std::vector<uint8_t> data;
    bool lowerCaseTags = false;
    bool withData = true;
    uint32_t fmtSize = 0; // 0: 16 plain, 40 extensible
};
std::vector<uint8_t> MakeWave(const WaveSpec& spec);
// 16-bit mono samples as bytes.
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples);

// A scratch folder of files with a folder accessor on it.
class AssetFolder
{
public:
    AssetFolder();
    ~AssetFolder();
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    void Remove(const std::string& name) const;
    HolvarAssetAccessor* Accessor() const { return m_accessor.Get(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    CXAutoReference<HolvarAssetAccessor> m_accessor;
};

} // namespace soundtest
