/*
 * Builds small CFIL streams by hand and reads them back through IOSlaveStream. A stream is a
 * 12-byte head, with the unpacked size in its last four bytes, followed by blocks that each start
 * with a 16-bit word. The helpers make one well-formed stream, and the damage tests cut it, alter
 * its bytes or build heads with wrong blocks. Damage must end the data and be logged, without more
 * bytes than the stated size being returned. The last two tests cover plain data and a window onto
 * part of a stream.
 */
#include "LogCapture.h"
#include "streams/CXStreamStaticBuffer.h"
#include "streams/IOSlaveStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Low byte first: 0x8001 is written as 01 80.
void AddU16(std::string& s, uint16_t v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

// One packed part whose table makes code 200 the pair "ab" (every other
// code literal), and 8192 codes 200: 16384 bytes of "abab...".
std::string PairPart()
{
    std::string part = {char(255), char(199), char(0), 'a', 'b', char(182)};
    // The count of codes is written high byte first, unlike the block words: 8192 becomes 0x20,
    // 0x00. The whole part is 6 + 2 + 8192 = 8200 bytes and unpacks to 16384.
    part += char(8192 >> 8);
    part += char(8192 & 0xFF);
    return part + std::string(8192, char(200));
}

// 16,385 bytes: a packed first block of 16,384 and a stored second block of
// one byte.
std::string MakeCfil(std::string& plain)
{
    plain.clear();
    for (int i = 0; i < 8192; ++i)
        plain += "ab";
    plain += 'z';
    std::string data = "CFIL";
    data += std::string(4, '\0');
    const uint32_t size = 16385;
    data.append(reinterpret_cast<const char*>(&size), 4);
    const std::string block = PairPart();
    // The word of a packed block holds its packed length, here 8200, not the 16384 bytes it
    // unpacks to.
    AddU16(data, uint16_t(block.size()));
    data += block;
    // The high bit marks a stored block and the lower 15 bits give its length, so this word is
    // 0x8001. The whole stream comes to 12 + 2 + 8200 + 2 + 1 = 8217 bytes.
    AddU16(data, 0x8000 | 1);
    data += plain.substr(16384);
    return data;
}

struct Source
{
    // The stream is attached to the member copy and not to the argument, which may be a temporary.
    // A Source should therefore not be copied or moved, as the new stream could still point into
    // the old string.
    explicit Source(const std::string& bytes) : data(bytes) { stream.Attach(data.data(), data.size(), data.size()); }
    std::string data;
    CXStreamStaticBuffer stream;
};

} // namespace

TEST(IOSlaveStream, ACfilStreamOf16385BytesReadsAndSeeks)
{
    std::string plain;
    Source source(MakeCfil(plain));
    IOSlaveStream slave(&source.stream, true);
    ASSERT_TRUE(slave.IsCompressed());
    EXPECT_EQ(slave.GetSize(), 16385u);
    // Position 16384 is the first byte of the second block, the lone 'z', so the seek has to get
    // past the whole packed block.
    ASSERT_TRUE(slave.SetPosition(16384));
    char byte = 0;
    EXPECT_EQ(slave.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, plain[16384]);
    ASSERT_TRUE(slave.SetPosition(0));
    std::string all(20000, '\0');
    // Asks for more than there is; the read crosses both blocks and stops at the stated size.
    EXPECT_EQ(slave.Read(all.data(), 20000), 16385u);
    all.resize(16385);
    EXPECT_EQ(all, plain);
    ASSERT_TRUE(slave.SetPosition(100));
    std::string some(10, '\0');
    EXPECT_EQ(slave.Read(some.data(), 10), 10u);
    EXPECT_EQ(some, plain.substr(100, 10));
    EXPECT_EQ(slave.GetPosition(), 110u);
    // One byte at a time across the block edge.
    ASSERT_TRUE(slave.SetPosition(16383));
    std::string two(2, '\0');
    EXPECT_EQ(slave.Read(two.data(), 2), 2u);
    EXPECT_EQ(two, plain.substr(16383, 2));
}

TEST(IOSlaveStream, DamagedCfilReadsAsEmptyAndNeverOverruns)
{
    std::string plain;
    const std::string good = MakeCfil(plain);
    std::vector<std::string> cases;
    // The cuts run from 12, a head with no block, to 8160. The first block ends at 8214, so it is
    // incomplete in every one of them.
    for (size_t cut = 12; cut < good.size(); cut += 97)
        cases.push_back(good.substr(0, cut));
    std::string tooLong = good;
    tooLong[12] = char(0x01);
    tooLong[13] = char(0x40); // a packed block word of 16385
    // The added bytes make the stream long enough for the false length, so the length itself has
    // to be refused and not just a missing end.
    tooLong += std::string(16385, 'x');
    cases.push_back(tooLong);
    std::string storedTooLong = good.substr(0, 12);
    AddU16(storedTooLong, 0x8000 | 20000);
    storedTooLong += std::string(20000, 'x');
    cases.push_back(storedTooLong);
    std::string selfPair = good.substr(0, 12);
    // Code 0 defined as the pair (1, 0): expands for ever.
    const std::string part = std::string{char(0), char(1), char(0), char(254), char(128), char(0), char(1), char(0)};
    AddU16(selfPair, uint16_t(part.size()));
    selfPair += part;
    cases.push_back(selfPair);
    std::string expandsTooFar = good.substr(0, 12);
    std::string big = PairPart();
    // Bytes 6 and 7 are the count of codes. With 8193 codes the part would unpack to 16386 bytes,
    // two more than a block holds.
    big[6] = char(8193 >> 8);
    big[7] = char(8193 & 0xFF);
    big += char(200);
    AddU16(expandsTooFar, uint16_t(big.size()));
    expandsTooFar += big;
    cases.push_back(expandsTooFar);
    for (const std::string& bytes : cases) {
        LogCapture capture;
        Source source(bytes);
        IOSlaveStream slave(&source.stream, true);
        std::vector<char> out(40000, 0);
        const uint32_t got = slave.Read(out.data(), 40000);
        EXPECT_LE(got, 16385u);
        // A seek and a further read after the damage was met must also stay within bounds.
        slave.SetPosition(16384);
        slave.Read(out.data(), 1);
        EXPECT_FALSE(capture.Take().empty());
    }
}

// Blocks whose length is not what the layout puts at their place: every
// block but the last holds 16384 bytes, the last the rest of the stated size.
TEST(IOSlaveStream, BlocksOfAnotherLengthThanTheLayoutsAreDamage)
{
    const auto header = [](uint32_t size) {
        std::string data = "CFIL" + std::string(4, '\0');
        data.append(reinterpret_cast<const char*>(&size), 4);
        return data;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
        uint32_t seek; // where a seek goes before the read
    };
    std::vector<Case> cases;
    {
        std::string d = header(10);
        AddU16(d, 0x8000 | 20);
        cases.push_back({"a stored block longer than the stated size", d + std::string(20, 's'), 0});
    }
    {
        std::string d = header(100);
        // The word agrees with the stated size, but only 50 of the 100 bytes follow.
        AddU16(d, 0x8000 | 100);
        cases.push_back({"a stored block cut short by the end of the stream", d + std::string(50, 's'), 0});
    }
    {
        std::string d = header(100);
        AddU16(d, 0x8000 | 60);
        cases.push_back({"a stored last block shorter than the rest", d + std::string(60, 's'), 0});
    }
    {
        std::string d = header(16384 + 5);
        // The first block has 10 bytes where 16384 belong. The second has the right length for a
        // last block, so only the first breaks the layout.
        AddU16(d, 0x8000 | 10);
        d += std::string(10, 'a');
        AddU16(d, 0x8000 | 5);
        cases.push_back({"a short stored block that is not the last", d + std::string(5, 'b'), 16384});
    }
    {
        // The packed part decodes to 8192 bytes where 16384 belong.
        std::string part = PairPart().substr(0, 6);
        part += char(4096 >> 8);
        part += char(4096 & 0xFF);
        part += std::string(4096, char(200));
        std::string d = header(16385);
        AddU16(d, uint16_t(part.size()));
        d += part;
        AddU16(d, 0x8000 | 1);
        // A seek skips packed blocks undecoded: the read from the start finds it.
        cases.push_back({"a short packed block that is not the last", d + "z", 0});
    }
    for (const Case& c : cases) {
        for (const bool seekFirst : {false, true}) {
            LogCapture capture;
            Source source(c.bytes);
            IOSlaveStream slave(&source.stream, true);
            ASSERT_TRUE(slave.IsCompressed()) << c.what;
            // Taken before any read, because the size drops to 0 once damage is found.
            const uint32_t stated = slave.GetSize();
            if (seekFirst) {
                // The seek is made in each case, but its result counts only for a position other
                // than 0. Reaching 16384 means passing the short first block, so that seek must
                // fail.
                EXPECT_FALSE(slave.SetPosition(c.seek) && c.seek != 0) << c.what;
            }
            std::vector<char> out(40000, 0);
            const uint32_t got = slave.Read(out.data(), 40000);
            EXPECT_EQ(got, 0u) << c.what << (seekFirst ? " after a seek" : "");
            EXPECT_LE(got, stated) << c.what;
            EXPECT_EQ(slave.GetSize(), 0u) << c.what;
            bool said = false;
            for (const auto& line : capture.Take())
                said |= line.text == "IOSlaveStream::ReadBlock> damaged block-compressed data: the stream ends here";
            EXPECT_TRUE(said) << c.what;
        }
    }
}

TEST(IOSlaveStream, ShortOrOtherStreamsArePlainData)
{
    // Seven bytes cannot hold the 12-byte head, so the letters CFIL are read as ordinary data.
    Source shortCfil("CFILabc");
    IOSlaveStream slave(&shortCfil.stream, true);
    EXPECT_FALSE(slave.IsCompressed());
    std::string out(7, '\0');
    EXPECT_EQ(slave.Read(out.data(), 7), 7u);
    EXPECT_EQ(out, "CFILabc");
}

TEST(IOSlaveStream, APlainWindowStopsAtTheStreamsEnd)
{
    Source source(std::string(105, 'w'));
    IOSlaveStream window(&source.stream, 100, 10);
    // The window reports the ten bytes it was asked for, although only 105 - 100 = 5 exist. The
    // shortage shows up in the read.
    EXPECT_EQ(window.GetSize(), 10u);
    char out[10];
    EXPECT_EQ(window.Read(out, 10), 5u);
}
