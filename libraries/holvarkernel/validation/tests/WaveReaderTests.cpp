/*
 * Builds small RIFF/WAVE files in memory and checks how ReadWaveFile and SoundManagerOpenALCWaves
 * take them. The helpers nest: Format gives the body of a format chunk, Chunk puts a tag and size
 * before a body, and Riff wraps the joined chunks. Read passes the bytes to the parser, while the
 * slot test goes through a stream and LoadWave. Both successful and failing results are checked,
 * along with what a failure leaves in the output.
 */
#include "sound/SoundManagerOpenALCWaves.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Writes the low byte first whatever the host's byte order, as RIFF requires: 0xFFFE becomes FE
// FF.
void Put16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void Put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// statedSize is written as given and may disagree with the body, which lets a test claim
// 0xFFFFFFF0 bytes over a body of 4. No pad byte is added here.
std::string Chunk(const char* id, const std::string& body, uint32_t statedSize)
{
    std::string s(id, 4);
    Put32(s, statedSize);
    s += body;
    return s;
}

// The stated size leaves out the pad byte: a body of 3 bytes states 3 but takes 4, so the next
// chunk starts at an even offset.
std::string Chunk(const char* id, const std::string& body)
{
    std::string s = Chunk(id, body, uint32_t(body.size()));
    if (body.size() % 2)
        s.push_back('\0');
    return s;
}

// A negative blockAlign means it is computed: 2 channels of 16 bits give 4 bytes a frame, and at
// 44100 a byte rate of 176400. Zero or more is written as it stands, which is how a wrong
// alignment gets into a file.
std::string Format(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1)
{
    std::string s;
    Put16(s, format);
    Put16(s, channels);
    Put32(s, rate);
    const uint16_t align = blockAlign >= 0 ? uint16_t(blockAlign) : uint16_t(channels * bits / 8);
    Put32(s, rate * align);
    Put16(s, align);
    Put16(s, bits);
    return s;
}

// The RIFF size counts the four bytes of "WAVE" and the chunks, but not the eight bytes of tag and
// size before them.
std::string Riff(const std::string& chunks)
{
    std::string s = "RIFF";
    Put32(s, uint32_t(chunks.size() + 4));
    return s + "WAVE" + chunks;
}

// Byte i is i * 7 modulo 256, so a shorter run is a prefix of a longer one. The test of a dropped
// partial frame relies on that to compare against Samples(8) after supplying Samples(10).
std::string Samples(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char(i * 7));
    return s;
}

int32_t Read(const std::string& bytes, WaveData& out)
{
    return ReadWaveFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

TEST(WaveReader, AcceptsPlainPcmAndKeepsWholeFrames)
{
    struct Case
    {
        std::string file;
        uint16_t channels;
        uint16_t bits;
        // Expected size after rounding down to whole frames: 10 bytes of 16-bit stereo, at 4 bytes
        // a frame, leave 8.
        size_t sampleBytes;
    };
    const Case cases[] = {
        {Riff(Chunk("fmt ", Format(1, 1, 22050, 8)) + Chunk("data", Samples(5))), 1, 8, 5},
        {Riff(Chunk("fmt ", Format(1, 2, 44100, 16)) + Chunk("data", Samples(16))), 2, 16, 16},
        // A partial last frame is dropped.
        {Riff(Chunk("fmt ", Format(1, 2, 44100, 16)) + Chunk("data", Samples(10))), 2, 16, 8},
        // Unknown chunks (odd sizes padded) are skipped.
        {Riff(Chunk("LIST", Samples(3)) + Chunk("fmt ", Format(1, 1, 8000, 16)) + Chunk("fact", Samples(4)) +
              Chunk("data", Samples(6))),
         1, 16, 6},
    };
    for (const Case& c : cases) {
        WaveData wave;
        // A failed read ends the test here, since the checks below would look at a wave that was
        // not filled.
        ASSERT_EQ(Read(c.file, wave), kWaveOk);
        EXPECT_EQ(wave.channels, c.channels);
        EXPECT_EQ(wave.bitsPerSample, c.bits);
        EXPECT_EQ(wave.samples.size(), c.sampleBytes);
        EXPECT_EQ(std::string(wave.samples.begin(), wave.samples.end()), Samples(c.sampleBytes));
    }
}

TEST(WaveReader, RefusesWhatIsNotAPlayableWave)
{
    // Extends the 16-byte format to the 40-byte extensible form: extension size, valid bits,
    // channel mask, then a 16-byte sub-format whose first two bytes carry the sample format code.
    std::string extensible = Format(0xFFFE, 1, 8000, 16);
    Put16(extensible, 22);
    Put16(extensible, 16);
    Put32(extensible, 4);
    Put16(extensible, 3); // float sub-format
    extensible += std::string(14, '\0');
    std::string extensiblePcm = extensible;
    // Offset 24 is 16 + 2 + 2 + 4, the low byte of the sub-format; changing it from 3 to 1 turns
    // float into PCM and leaves the rest equal.
    extensiblePcm[24] = 1;
    struct Case
    {
        const char* what;
        std::string file;
        int32_t result;
    };
    // Refused and truncated are kept apart: a valid format with no data chunk is truncated, while
    // data with no format is refused. The short format keeps 12 of 16 bytes and so loses the block
    // alignment and bit depth.
    const Case cases[] = {
        {"empty", "", kWaveRefused},
        {"not riff", "RIFX" + Riff(Chunk("fmt ", Format(1, 1, 8000, 8))).substr(4), kWaveRefused},
        {"not wave", "RIFF\x04\0\0\0AVI ", kWaveRefused},
        {"no format", Riff(Chunk("data", Samples(4))), kWaveRefused},
        {"no chunks", Riff(""), kWaveRefused},
        {"format, no data", Riff(Chunk("fmt ", Format(1, 1, 8000, 8))), kWaveTruncated},
        {"float samples", Riff(Chunk("fmt ", Format(3, 1, 8000, 32)) + Chunk("data", Samples(4))), kWaveRefused},
        {"six channels", Riff(Chunk("fmt ", Format(1, 6, 8000, 16)) + Chunk("data", Samples(12))), kWaveRefused},
        {"24 bits", Riff(Chunk("fmt ", Format(1, 1, 8000, 24)) + Chunk("data", Samples(6))), kWaveRefused},
        {"rate 0", Riff(Chunk("fmt ", Format(1, 1, 0, 8)) + Chunk("data", Samples(4))), kWaveRefused},
        {"block align wrong", Riff(Chunk("fmt ", Format(1, 2, 8000, 16, 3)) + Chunk("data", Samples(12))),
         kWaveRefused},
        {"short format", Riff(Chunk("fmt ", Format(1, 1, 8000, 8).substr(0, 12)) + Chunk("data", Samples(4))),
         kWaveRefused},
        {"data past the end", Riff(Chunk("fmt ", Format(1, 1, 8000, 8)) + Chunk("data", Samples(4), 0xFFFFFFF0u)),
         kWaveTruncated},
        {"chunk past the end", Riff(Chunk("LIST", Samples(4), 100)), kWaveTruncated},
        {"extensible float", Riff(Chunk("fmt ", extensible) + Chunk("data", Samples(4))), kWaveRefused},
    };
    for (const Case& c : cases) {
        WaveData wave;
        // No case uses 9 channels, so a parser that stored fields before it had checked the whole
        // file would show up as a changed value.
        wave.channels = 9;
        EXPECT_EQ(Read(c.file, wave), c.result) << c.what;
        EXPECT_EQ(wave.channels, 9) << c.what << ": unchanged on failure";
    }
    // The counterpart of the extensible float case: the same layout with the PCM sub-format must
    // load.
    WaveData wave;
    EXPECT_EQ(Read(Riff(Chunk("fmt ", extensiblePcm) + Chunk("data", Samples(4))), wave), kWaveOk);
    EXPECT_EQ(wave.samples.size(), 4u);
}

TEST(WaveReader, SlotsAreTakenInOrderFreedAndBounded)
{
    const std::string file = Riff(Chunk("fmt ", Format(1, 1, 8000, 8)) + Chunk("data", Samples(2)));
    SoundManagerOpenALCWaves waves;
    // Each load gets a stream of its own and hands it over as Write left it, with no seek in
    // between.
    const auto load = [&waves](const std::string& bytes, int32_t& slot) {
        CXStreamDynamicBuffer stream;
        stream.Write(bytes.data(), bytes.size());
        return waves.LoadWave(stream, slot);
    };
    // Starts at neither -1 nor a usable slot, so the check below proves that a failed load writes
    // -1 itself.
    int32_t slot = -5;
    EXPECT_EQ(load("RIFF", slot), kWaveRefused);
    EXPECT_EQ(slot, -1);
    // The refused load above must not have used up a slot: the first good one still gets 0.
    for (int32_t i = 0; i < SoundManagerOpenALCWaves::kSlotCount; ++i) {
        ASSERT_EQ(load(file, slot), kWaveOk);
        ASSERT_EQ(slot, i);
    }
    EXPECT_EQ(load(file, slot), kWaveTableFull);
    EXPECT_EQ(slot, -1);
    // Freeing a slot in the middle must not move the others: 18 keeps its number and its two
    // sample bytes, and the next load fills the gap at 17.
    waves.FreeWave(17);
    EXPECT_EQ(waves.GetWave(17), nullptr);
    ASSERT_NE(waves.GetWave(18), nullptr);
    EXPECT_EQ(waves.GetWave(18)->samples.size(), 2u);
    EXPECT_EQ(load(file, slot), kWaveOk);
    EXPECT_EQ(slot, 17);
    EXPECT_EQ(waves.GetLoadedCount(), SoundManagerOpenALCWaves::kSlotCount);
    // Both ends of the range are tried: -1 and kSlotCount are the nearest numbers outside it, and
    // both give null.
    EXPECT_EQ(waves.GetWave(-1), nullptr);
    EXPECT_EQ(waves.GetWave(SoundManagerOpenALCWaves::kSlotCount), nullptr);
}

} // namespace
