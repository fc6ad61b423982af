/*
 * Gives the sound tests an output device that writes to a file, wave files built in memory, and
 * scratch folders with an asset accessor. The device is chosen through environment variables, set
 * by a static object before main runs. Wave bytes are put together chunk by chunk, and a test can
 * hand them to a folder's Write to make them an asset.
 */
#include "SoundTestSupport.h"

#include "storage/HolvarAssetAccessorFolder.h"
#include "text/CXString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace soundtest {

namespace {

struct DeviceSetup
{
    std::string folder;
    std::string capture;
    DeviceSetup()
    {
        char pattern[] = "/tmp/vosk-sound-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "/tmp";
        capture = folder + "/capture.wav";
        const std::string conf = folder + "/alsoft.conf";
        std::ofstream out(conf);
        out << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 22050\n"
               "[wave]\nfile = "
            << capture << "\n";
        // Closed here so that the whole text is on disk before OpenAL Soft reads it.
        out.close();
        // The last argument replaces a value already set in the environment, so a user's own
        // configuration does not reach the tests.
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    ~DeviceSetup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

DeviceSetup& Setup()
{
    // Built on the first call, so the paths are ready even if another file's static initialiser
    // asks first.
    static DeviceSetup setup;
    return setup;
}

// Before main: no test may open the device first.
const bool g_ready = (Setup(), true);

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    // Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12.
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char* tag, bool lower)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(lower ? std::tolower(tag[i]) : tag[i]));
}

} // namespace

const std::string& CapturePath()
{
    return Setup().capture;
}

std::vector<uint8_t> MakeWave(const WaveSpec& spec)
{
    std::vector<uint8_t> out;
    PutTag(out, "RIFF", spec.lowerCaseTags);
    // Room for the RIFF size, filled in at the end when the length is known.
    Put32(out, 0);
    PutTag(out, "WAVE", spec.lowerCaseTags);
    const bool extensible = spec.formatTag == 0xFFFE;
    const uint32_t fmtSize = spec.fmtSize ? spec.fmtSize : (extensible ? 40 : 16);
    PutTag(out, "fmt ", spec.lowerCaseTags);
    Put32(out, fmtSize);
    std::vector<uint8_t> body;
    Put16(body, spec.formatTag);
    Put16(body, spec.channels);
    Put32(body, spec.rate);
    // Bytes per frame, rounded up: 16-bit stereo gives (32 + 7) / 8 = 4, and 4-bit mono gives 1.
    const uint16_t align = uint16_t((spec.channels * spec.bits + 7) / 8);
    Put32(body, spec.rate * align);
    Put16(body, align);
    Put16(body, spec.bits);
    if (extensible) {
        // Size of the extension that follows: 2 for the bits, 4 for the mask and 16 for the
        // sub-format.
        Put16(body, 22);
        Put16(body, spec.bits);
        Put32(body, spec.channelMask);
        Put16(body, 1); // PCM sub-format
        for (int i = 0; i < 14; ++i)
            body.push_back(0);
    }
    // Fits the fields to the size asked for: 18 adds two zero bytes to a plain format, while 14
    // cuts off the bits field.
    body.resize(fmtSize, 0);
    out.insert(out.end(), body.begin(), body.end());
    // Chunks start on even offsets; the pad byte is not counted in the chunk's own size.
    if (fmtSize & 1)
        out.push_back(0);
    if (spec.withData) {
        PutTag(out, "data", spec.lowerCaseTags);
        Put32(out, uint32_t(spec.data.size()));
        out.insert(out.end(), spec.data.begin(), spec.data.end());
        if (spec.data.size() & 1)
            out.push_back(0);
    }
    // The size leaves out the tag and the size field themselves: a plain file without samples has
    // 44 bytes and stores 36.
    const uint32_t riff = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    return out;
}

std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

AssetFolder::AssetFolder()
{
    char pattern[] = "/tmp/vosk-sound-asset-XXXXXX";
    m_path = mkdtemp(pattern) ? pattern : "/tmp";
    m_accessor = HolvarAssetAccessorFolder::Make(CXString(m_path.c_str()), CXString("test"));
}

AssetFolder::~AssetFolder()
{
    // The accessor is let go before the folder it reads from is deleted.
    m_accessor = CXAutoReference<HolvarAssetAccessor>();
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void AssetFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::filesystem::path path = std::filesystem::path(m_path) / name;
    // Lets a name carry folders of its own, as in "sound/a.wav".
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void AssetFolder::Remove(const std::string& name) const
{
    // With an error code given, a file that is not there does not throw.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(m_path) / name, ignored);
}

} // namespace soundtest
