#include "compression/LZSSHuffmanModel.h"
#include "compression/ZelLZSSCompress.h"
#include "io/ZelIOSlaveMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& input, uint32_t level)
{
    Bytes out(input.size() + 1);
    const uint32_t n =
        LZSSCompressMemory(out.data(), uint32_t(out.size()), input.data(), uint32_t(input.size()), level);
    EXPECT_GT(n, 0u);
    out.resize(n);
    return out;
}

// Decodes with exactly the original size as capacity; empty on failure.
Bytes Unpack(const Bytes& block, size_t capacity)
{
    Bytes out(capacity + 1);
    const uint32_t n = LZSSDecompressMemory(out.data(), uint32_t(capacity), block.data(), uint32_t(block.size()));
    out.resize(n);
    return out;
}

Bytes Text(size_t n)
{
    static const char* words[] = {"track ",   "signal ",   "junction ", "locomotive ",      "wagon ",
                                  "station ", "platform ", "gradient ", "<kuid:1234:567> ", "\n"};
    std::mt19937 random(7);
    Bytes out;
    while (out.size() < n) {
        const char* w = words[random() % 10];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

Bytes Noise(size_t n, uint32_t seed = 11)
{
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out)
        b = uint8_t(random());
    return out;
}

// A small image-like block: smooth rows with a little noise, as TGA pixels.
Bytes Pixels(size_t n)
{
    std::mt19937 random(3);
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t((i % 97) + (random() % 3));
    return out;
}

TEST(LZSSCompress, HeaderByteFollowsTheLevelAndModeRules)
{
    struct Case
    {
        size_t length;
        uint32_t level;
        uint8_t header;
    };
    const Case cases[] = {
        {6, 9, 0x00},    // six bytes or fewer are stored
        {100, 0, 0x00},  // level 0 stores
        {255, 9, 0x06},  // below 256 bytes: mode 0, level at most 6
        {256, 1, 0x01},  // one step down from mode 1 to mode 0
        {256, 9, 0x19},  // one step only: mode 2 becomes mode 1, not 0
        {4096, 9, 0x19}, // fits the mode-1 window
        {4097, 9, 0x29}, // does not
        {5000, 12, 0x29} // levels above 9 are 9
    };
    for (const Case& c : cases) {
        const Bytes input = Text(c.length);
        const Bytes block = Pack(input, c.level);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block[0], c.header) << c.length << " bytes at level " << c.level;
        EXPECT_EQ(Unpack(block, input.size()), input);
        if (c.header == 0) {
            EXPECT_EQ(Bytes(block.begin() + 1, block.end()), input);
        }
    }
}

TEST(LZSSCompress, ARunOfEqualBytesIsOneLiteralThenMatchesOfDistanceOne)
{
    const Bytes input(1000, 'a');
    const Bytes block = Pack(input, 4);
    // Mode 1 (1000 bytes fit its window), level 4: flags 00 for the literal,
    // then four matches at distance 1: 258, 258, 258 and 225 bytes.
    const Bytes expected = {0x14, 0x3C, 0x00, 0x00, 0x00, 'a',  0x01, 0xF0, 0xFF,
                            0x01, 0xF0, 0xFF, 0x01, 0xF0, 0xFF, 0x01, 0xF0, 0xDE};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(Unpack(block, input.size()), input);
}

TEST(LZSSCompress, EveryLevelRoundTripsACorpusOfSizes)
{
    const size_t sizes[] = {0, 1, 6, 7, 31, 255, 256, 257, 1000, 4096, 4097, 16384, 40000, 70000};
    for (size_t size : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            Bytes input = kind == 0 ? Text(size) : kind == 1 ? Noise(size) : kind == 2 ? Pixels(size) : Bytes(size, 0);
            for (uint32_t level = 0; level <= 9; ++level) {
                Bytes out(input.size() + 1);
                const uint32_t n =
                    LZSSCompressMemory(out.data(), uint32_t(out.size()), input.data(), uint32_t(input.size()), level);
                ASSERT_GT(n, 0u) << size << " " << kind << " " << level;
                out.resize(n);
                ASSERT_EQ(Unpack(out, input.size()), input) << size << " bytes, kind " << kind << ", level " << level;
            }
        }
    }
}

TEST(LZSSCompress, CompressionPaysOnTextAndIsDeterministic)
{
    const Bytes input = Text(60000);
    for (uint32_t level : {1u, 5u, 9u}) {
        const Bytes a = Pack(input, level);
        EXPECT_LT(a.size(), input.size() / 3) << level;
        EXPECT_EQ(Pack(input, level), a);
    }
    EXPECT_LT(Pack(input, 9).size(), Pack(input, 1).size());
}

TEST(LZSSCompress, IncompressibleInputLargerThanTheRoomFallsBackToStored)
{
    const Bytes input = Noise(5000);
    Bytes out(input.size() + 1);
    const uint32_t n = LZSSCompressMemory(out.data(), uint32_t(out.size()), input.data(), uint32_t(input.size()), 5);
    ASSERT_EQ(n, input.size() + 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), input);
    // Without even room for the stored form nothing is written.
    EXPECT_EQ(LZSSCompressMemory(out.data(), uint32_t(input.size()), input.data(), uint32_t(input.size()), 5), 0u);
}

TEST(LZSSCompress, ThroughSlavesTheSameBlockComesOut)
{
    const Bytes input = Text(9000);
    Bytes packed(input.size() * 2);
    Bytes source = input;
    Zel::IOSlaveMemory in(source.data(), uint32_t(source.size()));
    Zel::IOSlaveMemory out(packed.data(), uint32_t(packed.size()));
    Zel::LZSSCompress codec;
    ASSERT_TRUE(codec.Compress(out, in, uint32_t(input.size()), 7));
    packed.resize(out.GetPosition());
    EXPECT_EQ(packed, Pack(input, 7));

    Bytes unpacked(input.size());
    Zel::IOSlaveMemory from(packed.data(), uint32_t(packed.size()));
    Zel::IOSlaveMemory to(unpacked.data(), uint32_t(unpacked.size()));
    ASSERT_TRUE(codec.Decompress(to, from, uint32_t(packed.size())));
    EXPECT_EQ(unpacked, input);
    EXPECT_FALSE(codec.Decompress(to, from, 0));

    // A destination too small for the packed block gets the stored form when
    // that fits, and a failure when not even that does.
    Bytes small(33); // the coded form of 30 noise bytes takes 35
    Zel::IOSlaveMemory tiny(small.data(), uint32_t(small.size()));
    Bytes shortInput(Noise(30));
    Zel::IOSlaveMemory shortIn(shortInput.data(), uint32_t(shortInput.size()));
    ASSERT_TRUE(codec.Compress(tiny, shortIn, 30, 9));
    EXPECT_EQ(small[0], 0);
    Zel::IOSlaveMemory tooSmall(small.data(), 20);
    Zel::IOSlaveMemory again(shortInput.data(), uint32_t(shortInput.size()));
    EXPECT_FALSE(codec.Compress(tooSmall, again, 30, 9));
}

// Damaged and hostile blocks fail as a whole, never read or write outside
// their buffers (the suite runs under AddressSanitizer).
TEST(LZSSCompress, DamagedBlocksAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes block;
    };
    const Case cases[] = {
        {"empty block", {}},
        {"stored header without bytes", {0x00}},
        {"mode 3", {0x31, 0x00, 0x00, 0x00, 0x00, 'a'}},
        {"level 10", {0x0A, 0x00, 0x00, 0x00, 0x00, 'a'}},
        {"high header bits", {0x41, 0x00, 0x00, 0x00, 0x00, 'a'}},
        {"stored with a mode", {0x10, 'a', 'b'}},
        // Mode 1: the first item is a match (flag 1) reaching back 5 bytes into nothing.
        {"match before any output", {0x11, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00}},
        // Mode 1: literal then a match of distance 0.
        {"distance 0", {0x11, 0x04, 0x00, 0x00, 0x00, 'a', 0x00, 0x00}},
        // Mode 0: literal, then a long match (k = 7) whose distance byte is missing.
        {"cut inside a match", {0x01, 0x1E, 0x00, 0x00, 0x00, 'a', 0x05}},
        // Mode 1: a literal run of 3 + 200 bytes with 2 present.
        {"cut inside a run", {0x11, 0x02, 0x00, 0x00, 0x00, 200, 'a', 'b'}},
        // Flag word cut short.
        {"cut flag word", {0x11, 0x00, 0x00}},
        // Huffman block without its end symbol.
        {"Huffman without end", {0x17, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes out(1024);
        EXPECT_EQ(LZSSDecompressMemory(out.data(), uint32_t(out.size()), c.block.data(), uint32_t(c.block.size())), 0u)
            << c.what;
    }
}

TEST(LZSSCompress, OutputPastTheCapacityIsRefused)
{
    const Bytes input(100000, 'z');
    const Bytes block = Pack(input, 9);
    EXPECT_LT(block.size(), 2000u); // a "bomb": tiny block, large output
    Bytes out(50000);
    EXPECT_EQ(LZSSDecompressMemory(out.data(), uint32_t(out.size()), block.data(), uint32_t(block.size())), 0u);
    EXPECT_EQ(Unpack(block, input.size()), input);
}

TEST(LZSSCompress, EveryCutAndBitFlipOfValidBlocksDecodesSafely)
{
    const Bytes input = Text(3000);
    for (uint32_t level : {1u, 4u, 7u, 9u}) {
        const Bytes block = Pack(input, level);
        for (size_t cut = 0; cut < block.size(); ++cut) {
            const Bytes part(block.begin(), block.begin() + cut);
            const Bytes out = Unpack(part, input.size());
            // What a cut block yields is always a prefix of the original.
            ASSERT_LE(out.size(), input.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin())) << level << " cut at " << cut;
        }
        std::mt19937 random(level);
        for (int trial = 0; trial < 300; ++trial) {
            Bytes flipped = block;
            flipped[1 + random() % (flipped.size() - 1)] ^= uint8_t(1u << (random() % 8));
            Unpack(flipped, input.size()); // any result, within the buffer
        }
    }
}

// The end symbol's last bit lies in the block's last 16-bit unit, so a
// Huffman block that lost both of its last bytes cannot be whole: reading
// past the end must fail, not decode the missing bits as zeros.
TEST(LZSSCompress, HuffmanBlocksCutBeforeTheirLastUnitAreRefused)
{
    const Bytes inputs[] = {Text(3000), Pixels(2000), Text(300)};
    for (const Bytes& input : inputs) {
        for (uint32_t level : {7u, 8u, 9u}) {
            const Bytes block = Pack(input, level);
            ASSERT_GE(block[0] & 0x0F, 7) << level;
            ASSERT_EQ(Unpack(block, input.size()), input) << level;
            for (size_t cut = 1; cut + 2 <= block.size(); ++cut) {
                const Bytes part(block.begin(), block.begin() + cut);
                Bytes out(input.size());
                ASSERT_EQ(LZSSDecompressMemory(out.data(), uint32_t(out.size()), part.data(), uint32_t(part.size())), 0u)
                    << input.size() << " bytes, level " << level << ", cut to " << cut << " of " << block.size();
            }
        }
    }
}

// The model after halving is still a whole tree whose weights do not
// decrease with position, and it goes on coding.
uint64_t Fnv1a(const Bytes& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// Blocks already stored must decode, and new ones read back by older readers:
// the adaptive-Huffman levels write exactly the bytes they always have. The
// text is long enough for the models to halve their weights many times.
TEST(LZSSCompress, HuffmanLevelsWriteTheBytesTheyAlwaysHave)
{
    const Bytes text = Text(300000);
    const struct
    {
        uint32_t level;
        uint64_t hash;
    } cases[] = {{7, 0xbf76fe7e75c3f40cull}, {8, 0x91979b975e7b56f5ull}, {9, 0xc73f226594dbb23eull}};
    for (const auto& c : cases) {
        const Bytes block = Pack(text, c.level);
        EXPECT_EQ(block.size(), 29473u) << c.level;
        EXPECT_EQ(Fnv1a(block), c.hash) << c.level;
        EXPECT_EQ(Unpack(block, text.size()), text) << c.level;
    }
}

TEST(LZSSHuffmanModel, HalvingKeepsATreeInWeightOrder)
{
    for (uint32_t symbols : {273u, 64u, 16u}) {
        LZSSHuffmanModel model;
        model.Init(symbols);
        ASSERT_TRUE(model.IsConsistent());
        std::mt19937 random(symbols);
        std::geometric_distribution<uint32_t> skew(0.05);
        uint32_t halvings = 0;
        for (int i = 0; i < 200000; ++i) {
            const uint32_t before = model.RootWeight();
            model.Update(std::min(skew(random), symbols - 1));
            if (model.RootWeight() < before) {
                ++halvings;
                ASSERT_TRUE(model.IsConsistent()) << symbols << " after " << i << " updates";
                for (uint32_t at = 1; at < model.Nodes(); ++at)
                    ASSERT_LE(model.Weight(at - 1), model.Weight(at)) << symbols << " at " << at;
            }
        }
        EXPECT_GT(halvings, 3u) << symbols;
        EXPECT_TRUE(model.IsConsistent());
    }
}

// Bits as the model's decoder reads them: LSB first, zeros past the end.
class TestBits
{
public:
    explicit TestBits(const std::vector<uint8_t>& bits) : m_bits(bits) {}
    void Refill()
    {
        while (m_count <= 56) {
            const uint64_t bit = m_next < m_bits.size() ? m_bits[m_next] : 0;
            m_word |= bit << m_count;
            ++m_next;
            ++m_count;
        }
    }
    uint64_t Peek() const { return m_word; }
    uint32_t Available() const { return m_count; }
    void Skip(uint32_t n)
    {
        m_word >>= n;
        m_count -= n;
        m_used += n;
    }
    size_t Used() const { return m_used; }

private:
    const std::vector<uint8_t>& m_bits;
    size_t m_next = 0;
    uint64_t m_word = 0;
    uint32_t m_count = 0;
    size_t m_used = 0;
};

// The decoder's table of the top levels follows every exchange and halving:
// each symbol's code, read off the tree from its leaf up, decodes to that
// symbol and takes exactly its bits, update after update.
TEST(LZSSHuffmanModel, TableDecodingFollowsEveryUpdate)
{
    const struct
    {
        uint32_t symbols;
        double skew;
        int updates; // each past at least one halving
    } cases[] = {{273, 0.05, 150000}, {273, 0.5, 150000}, {64, 0.1, 150000}, {16, 0.3, 150000},
                 // The model's limits: the smallest tree, the first one whose
                 // table reads eight bits, and the largest (its positions fill
                 // the table entries' bits).
                 {2, 0.5, 36000}, {129, 0.2, 36000}, {1024, 0.01, 36000}, {1023, 0.2, 36000}};
    for (const auto& c : cases) {
        LZSSHuffmanModel encoder;
        LZSSHuffmanModel decoder;
        encoder.Init(c.symbols);
        decoder.Init(c.symbols);
        std::mt19937 random(c.symbols);
        std::geometric_distribution<uint32_t> skew(c.skew);
        // Symbols drift, so that heavy ones fall back and exchanges reach the top.
        uint32_t shift = 0;
        uint32_t halvings = 0;
        for (int i = 0; i < c.updates; ++i) {
            if (i % 5000 == 0)
                shift = random() % c.symbols;
            const uint32_t symbol = (std::min(skew(random), c.symbols - 1) + shift) % c.symbols;
            std::vector<uint8_t> code;
            ASSERT_TRUE(encoder.Encode(symbol, [&](uint32_t bit) {
                code.push_back(uint8_t(bit));
                return true;
            }));
            TestBits bits(code);
            ASSERT_EQ(decoder.Decode(bits), symbol) << c.symbols << " symbols, update " << i;
            ASSERT_EQ(bits.Used(), code.size()) << c.symbols << " symbols, update " << i;
            const uint32_t before = decoder.RootWeight();
            encoder.Update(symbol);
            decoder.Update(symbol);
            halvings += decoder.RootWeight() < before;
            // Between halvings too: the links the walk up climbs by follow
            // every exchange.
            if (i % 97 == 0) {
                ASSERT_TRUE(decoder.IsConsistent()) << c.symbols << " symbols, update " << i;
            }
        }
        EXPECT_GT(halvings, 0u) << c.symbols;
        EXPECT_TRUE(decoder.IsConsistent());
    }
}

} // namespace
