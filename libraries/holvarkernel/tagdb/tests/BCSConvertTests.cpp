/*
 * Checks the conversions between value kinds, the text form of floats and the scanning of numbers
 * and number lists. Small helpers build input blocks and the expected bytes, so results are
 * compared byte for byte, and a log capture checks the messages beside them. The float tests
 * compare the formatter with printf and with a scan of its own output over fixed and pseudo-random
 * values; their seeds are constant, so a failing value comes back on each run.
 */
#include "containers/BCSChunk.h"
#include "convert/BCSConvert.h"
#include "containers/BCSRawData.h"
#include "convert/BCSConverter_FloatText.h"
#include "kuid/KUID.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

BCSRawDataPtr Block(const void* bytes, size_t n)
{
    return BCSRawData::CreateCopy(bytes, n);
}

BCSRawDataPtr Text(const char* text)
{
    return BCSRawData::CreateText(text, std::strlen(text));
}

BCSRawDataPtr Int(int32_t v)
{
    return Block(&v, 4);
}

BCSRawDataPtr Float(float v)
{
    return Block(&v, 4);
}

BCSRawDataPtr Kuid(const KUID& k)
{
    uint8_t b[8];
    k.Pack(b);
    return Block(b, 8);
}

// The bytes of a block as a string that may hold zeros. A null block gets a marker of its own, so
// that "no value" and "an empty block" compare as different.
std::string Bytes(const BCSRawDataPtr& block)
{
    return block ? std::string(reinterpret_cast<const char*>(block->GetBytes()), size_t(block->GetLength()))
                 : std::string("<none>");
}

// Expected text results include the terminating zero, hence the + 1: "12" is three bytes.
std::string TextBytes(const char* text)
{
    return std::string(text, std::strlen(text) + 1);
}

// Numbers are compared in the machine's own byte order, as the input helpers store them.
std::string IntBytes(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

std::string FloatBytes(std::initializer_list<float> values)
{
    std::string bytes;
    for (float v : values)
        bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

std::string KuidBytes(const KUID& k)
{
    uint8_t b[8];
    k.Pack(b);
    return std::string(reinterpret_cast<const char*>(b), 8);
}

// The message logged when no path exists, for the tag name 'tag' that the test below passes in.
std::string NoPath(uint32_t from, uint32_t to)
{
    return "BCSConvert::Convert> Unable to find a conversion from " + std::to_string(from) + " (" +
           BCSChunk::KindName(from) + ") to " + std::to_string(to) + " (" + BCSChunk::KindName(to) + ") (from 'tag')";
}

// Every pair of the defined value kinds, with one sample value of each.
TEST(BCSConvert, PathsBetweenTheKinds)
{
    struct Case
    {
        uint32_t from;
        uint32_t to;
        std::string result; // "<none>" for no value
        std::string line;   // the one log line, or ""
    };
    // Indexed by kind. Entries 0 and 1 are null, as no sample is made for them.
    const BCSRawDataPtr samples[8] = {nullptr,    nullptr,        Block("abc", 3), Float(7.5f),
                                      Text("12"), Block("xy", 2), Int(12),         Kuid(KUID(1, 2, 0))};
    const std::string none = "<none>";
    // The log lines for 7 to 3 and 7 to 6 quote '<kuid:1:2>', which shows that a KUID reaches a
    // number by way of its text and fails there. The number 12 becomes KUID(-1, 12, 127) from int
    // and from text alike, while the float 7.5 gives the default KUID without a message.
    const Case cases[] = {
        {2, 3, none, NoPath(2, 3)},
        {2, 4, none, NoPath(2, 4)},
        {2, 6, none, NoPath(2, 6)},
        {2, 7, none, NoPath(2, 7)},
        {3, 2, none, NoPath(3, 2)},
        {3, 4, TextBytes("7.5"), ""},
        {3, 5, none, NoPath(3, 5)},
        {3, 6, IntBytes(7), ""},
        {3, 7, KuidBytes(KUID()), ""},
        {4, 2, none, NoPath(4, 2)},
        {4, 3, FloatBytes({12.0f}), ""},
        {4, 5, none, NoPath(4, 5)},
        {4, 6, IntBytes(12), ""},
        {4, 7, KuidBytes(KUID(-1, 12, 127)), ""},
        {5, 4, none, NoPath(5, 4)},
        {5, 6, none, NoPath(5, 6)},
        {6, 2, none, NoPath(6, 2)},
        {6, 3, FloatBytes({12.0f}), ""},
        {6, 4, TextBytes("12"), ""},
        {6, 7, KuidBytes(KUID(-1, 12, 127)), ""},
        {7, 3, none, "BCSConverter_TextFloat::Convert> Not a number or number array: '<kuid:1:2>'"},
        {7, 4, TextBytes("<kuid:1:2>"), ""},
        {7, 6, none, "BCSConverter_TextInt> Not a number? '<kuid:1:2>'"},
        {1, 4, none, NoPath(1, 4)},
        {9, 4, none, NoPath(9, 4)},
        {4, 9, none, NoPath(4, 9)},
    };
    TagLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        // Kind 9 lies beyond the eight samples, so it borrows the raw block instead of indexing
        // past the array.
        const BCSRawDataPtr& input = c.from < 8 ? samples[c.from] : samples[2];
        BCSRawDataPtr out = Block("stale", 5);
        BCSConvert::Convert(c.from, input, c.to, out, "tag");
        EXPECT_EQ(Bytes(out), c.result);
        // One capture serves the whole loop, so each round takes its own lines; left in place,
        // they would count against the next case.
        const auto lines = log.TakeTexts();
        if (c.line.empty())
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    // A kind to itself is the very block; kind 0 gives nothing, silently.
    for (uint32_t kind = 2; kind < 8; ++kind) {
        BCSRawDataPtr out;
        BCSConvert::Convert(kind, samples[kind], kind, out, "tag");
        // Compares addresses, so an equal copy of the block would fail.
        EXPECT_EQ(out.Get(), samples[kind].Get());
    }
    // Filled first, so that the empty result proves the call resets it.
    BCSRawDataPtr out = Int(1);
    BCSConvert::Convert(0, samples[6], 4, out, "tag");
    EXPECT_FALSE(out);
    BCSConvert::Convert(6, samples[6], 0, out, nullptr);
    EXPECT_FALSE(out);
    EXPECT_TRUE(log.Take().empty());
}

// Edge cases of the single converters: arrays, odd block lengths, and texts that are only partly
// numbers.
TEST(BCSConvert, ConverterRules)
{
    struct Case
    {
        uint32_t from;
        BCSRawDataPtr input;
        uint32_t to;
        std::string result;
        std::vector<std::string> lines;
    };
    const int32_t two[2] = {1, -2};
    const float pair[2] = {1.5f, 0.25f};
    // Arrays become comma lists. A block of ints uses its whole words only, so 7 bytes give "1"
    // and 2 bytes an empty text, while 6 bytes of floats are an error with a text of its own.
    // Floats print with six decimals less trailing zeros, so 1234.5678f shows its stored value as
    // 1234.567749. "1e+5" passes as a number, yet as an int it reads just the leading 1, and as a
    // float 100000.
    const Case cases[] = {
        {6, Int(7), 3, FloatBytes({7.0f}), {}},
        {3, Float(2.0f), 4, TextBytes("2"), {}},
        {3, Float(0.5f), 4, TextBytes("0.5"), {}},
        {3, Float(-0.0f), 4, TextBytes("-0"), {}},
        {3, Float(100.0f), 4, TextBytes("100"), {}},
        {3, Float(0.1f), 4, TextBytes("0.1"), {}},
        {3, Float(1234.5678f), 4, TextBytes("1234.567749"), {}},
        {3, Float(1e30f), 4, TextBytes("1000000015047466219876688855040"), {}},
        {3, Block(pair, 8), 4, TextBytes("1.5,0.25"), {}},
        {3,
         Block("123456", 6),
         4,
         TextBytes("internal-error"),
         {"BCSConverter_FloatText::Convert> invalid float array length"}},
        {3, nullptr, 4, "<none>", {}},
        {6, Block(two, 8), 4, TextBytes("1,-2"), {}},
        {6, Block(two, 7), 4, TextBytes("1"), {}},
        {6, Block("ab", 2), 4, TextBytes(""), {}},
        {4, Text("abc"), 6, "<none>", {"BCSConverter_TextInt> Not a number? 'abc'"}},
        {4, Text("1e5"), 6, "<none>", {"BCSConverter_TextInt> Not a number? '1e5'"}},
        {4, Text("1e+5"), 6, IntBytes(1), {}},
        {4, Text("2.7"), 6, IntBytes(2), {}},
        {4, Text("-2.7"), 6, IntBytes(-2), {}},
        {4, Text("5 "), 6, IntBytes(5), {}},
        {4, Block("42", 2), 6, IntBytes(42), {}}, // no terminator of its own
        {4, Text("1, 2 ,3"), 3, FloatBytes({1.0f, 2.0f, 3.0f}), {}},
        {4, Text("1,2,"), 3, FloatBytes({1.0f, 2.0f}), {}},
        {4, Text("1e+5"), 3, FloatBytes({100000.0f}), {}},
        {4, Text(""), 3, "<none>", {}},
        {4, Text(",1"), 3, "<none>", {"BCSConverter_TextFloat::Convert> Not a number or number array: ',1'"}},
        {4, Text("<KUID2:3:4:5>"), 7, KuidBytes(KUID(3, 4, 5)), {}},
        {4, Text("not a kuid"), 7, KuidBytes(KUID()), {}},
        {7, Block("1234567", 7), 4, "<none>", {}},
        {7, Kuid(KUID(1, 2, 3)), 6, "<none>", {"BCSConverter_TextInt> Not a number? '<kuid2:1:2:3>'"}},
    };
    TagLogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ": " + Bytes(c.input));
        BCSRawDataPtr out;
        BCSConvert::Convert(c.from, c.input, c.to, out, "t");
        EXPECT_EQ(Bytes(out), c.result);
        EXPECT_EQ(log.TakeTexts(), c.lines);
    }
    // Take also returns the number logged with each line, which the comparisons of TakeTexts above
    // leave out. The null tag name has to appear as ''.
    TagLogCapture levels;
    BCSRawDataPtr out;
    BCSConvert::Convert(6, Int(1), 2, out, nullptr);
    EXPECT_EQ(levels.Take(),
              (std::vector<TagLogCapture::Line>{
                  {3, "BCSConvert::Convert> Unable to find a conversion from 6 (int) to 2 (raw) (from '')"}}));
}

// The text of a float is "%f" without trailing zeros, whatever the value.
TEST(BCSConvert, FloatTextMatchesPrintf)
{
    // The list starts with values that are easy to get wrong: both zeros, the smallest denormals,
    // values around half a millionth, the largest floats, infinities and NaN.
    std::mt19937 random(7);
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1e-45f,
                                 -1e-45f,
                                 1e-7f,
                                 5e-7f,
                                 4.9999997e-7f,
                                 0.1f,
                                 2.5f,
                                 16777216.0f,
                                 3.4028235e38f,
                                 -3.4028235e38f,
                                 1.17549435e-38f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 20000; ++i) {
        // Any 32 bits make a float, so this also yields denormals, huge values and NaNs.
        const uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
        // Multiples of 1/64 between -1562.5 and 1562.484375. As 1/64 is 0.015625, six decimals
        // write them exactly, with no rounding.
        values.push_back(float(int(random() % 200000) - 100000) / 64.0f);
    }
    // Halfway between two millionths (odd multiples of 1/128 and finer),
    // which printf rounds to the even one, and the edges of whole-number
    // and fraction ranges.
    for (int odd = 1; odd < 400; odd += 2) {
        // For example, 1/128 is 0.0078125 and must print as 0.007812, whereas 3/128 is 0.0234375
        // and must print as 0.023438. The third form puts a whole part in front of the fraction.
        for (const float scale : {1.0f / 128, 1.0f / 256, 1.0f / 4096, 1.0f / 65536}) {
            values.push_back(float(odd) * scale);
            values.push_back(-float(odd) * scale);
            values.push_back(1024.0f + float(odd) * scale);
        }
    }
    for (const float edge : {4.7683716e-7f, 9.536743e-7f, 5e-7f, 1e-6f, 8796093022208.0f, 8796092497920.0f,
                             8796094070784.0f, 16777215.0f, 4294967296.0f, 999999.94f, 0.9999999f, 0.99999946f}) {
        // Adding 1 to the bits of a positive finite float gives the next larger one, so each edge
        // is tried with its three neighbours on either side, in both signs.
        for (int step = -3; step <= 3; ++step) {
            uint32_t bits;
            std::memcpy(&bits, &edge, 4);
            bits = uint32_t(int64_t(bits) + step);
            float f;
            std::memcpy(&f, &bits, 4);
            values.push_back(f);
            values.push_back(-f);
        }
    }
    for (float f : values) {
        // Room enough: the longest "%f" text of a float has a sign, 39 digits, the point and 6
        // decimals, 47 characters in all.
        char printed[128];
        std::snprintf(printed, sizeof printed, "%f", double(f));
        std::string expected(printed);
        // Cuts the zeros only after a point: "2.500000" becomes "2.5", and in "100.000000" the
        // last character that is not '0' is the point itself, so the point goes too and "100"
        // keeps its zeros. "inf" and "nan" have no point and stay whole.
        const size_t dot = expected.find('.');
        const size_t last = expected.find_last_not_of('0');
        if (dot != std::string::npos && dot >= 1 && last > dot)
            expected.resize(last + 1);
        else if (dot != std::string::npos && dot >= 1 && last == dot)
            expected.resize(dot);
        BCSRawDataPtr out;
        BCSConvert::Convert(3, Block(&f, 4), 4, out, "f");
        ASSERT_TRUE(out);
        // Reads up to the first zero, so the block must carry its terminator.
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out->GetBytes())), expected) << printed;
        char one[BCSConverter_FloatText::kMaxText];
        // The length argument is evaluated before the string is built, so the buffer is filled by
        // the time it is copied.
        ASSERT_EQ(std::string(one, BCSConverter_FloatText::FormatOne(f, one)), expected) << printed;
    }
}

// Whether a float's text scans back as the float is told without scanning
// it, for every range: below half a millionth, near the steps of six
// decimals, at powers of two (whose float below is nearer) and beyond.
TEST(BCSConvert, FloatTextTellsWhetherItScansBack)
{
    std::mt19937 random(11);
    std::vector<float> values = {0.0f, -0.0f, 1e-45f, 1e-7f, 4.7683716e-7f, 5e-7f, 1e-6f, 0.5f, 31.999998f, 32.0f,
                                 3.4028235e38f, std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // The mask keeps the sign and the fraction bits, and the exponent field becomes 100 to 133,
    // which stands for 2^-27 to 2^6. The magnitudes therefore stay below 128 and are never
    // infinite or NaN.
    for (int i = 0; i < 20000; ++i) {
        // Exponents up to 2^6, where six decimals begin to miss floats.
        const uint32_t bits = (random() & 0x807FFFFFu) | ((100 + random() % 34) << 23);
        float f;
        std::memcpy(&f, &bits, 4);
        values.push_back(f);
    }
    for (int exponent = -24; exponent <= 6; ++exponent) {
        const float power = std::ldexp(1.0f, exponent);
        // Nine neighbouring floats around each power of two, because the gap between floats
        // doubles there: just below 32 it is about 0.0000019, just above about 0.0000038.
        for (int step = -4; step <= 4; ++step) {
            uint32_t bits;
            std::memcpy(&bits, &power, 4);
            bits = uint32_t(int64_t(bits) + step);
            float f;
            std::memcpy(&f, &bits, 4);
            values.push_back(f);
        }
    }
    size_t scannedBack = 0;
    for (float f : values) {
        char text[BCSConverter_FloatText::kMaxText];
        const size_t n = BCSConverter_FloatText::FormatOne(f, text);
        // The reference answer comes from a real scan. Infinities and NaN count as not scanning
        // back, while -0 does, since it compares equal to 0. The float 1e-45 prints as "0" and so
        // does not.
        const bool expected = std::isfinite(f) && BCSConvert::ScanFloat(text, n) == f;
        // Set to the wrong answer first, so a call that never writes the flag fails the check
        // below.
        bool readsBack = !expected;
        // Asking for the flag must not change the length of the text.
        ASSERT_EQ(BCSConverter_FloatText::FormatOne(f, text, &readsBack), n);
        ASSERT_EQ(readsBack, expected) << std::string(text, n) << " for " << std::hexfloat << f;
        scannedBack += expected;
    }
    // Both answers are common in these ranges.
    EXPECT_GT(scannedBack, 1000u);
    // Guards the samples themselves: if nearly all of them scanned back, the negative answer would
    // hardly be tested.
    EXPECT_LT(scannedBack, values.size() - 1000);
}

// The accepted form is narrow: an exponent needs a small 'e' and a sign, blanks may follow but not
// lead, and a leading '+' is refused. It is a check of form and not of value, as "." and "- " pass
// without a digit while "-" alone does not.
TEST(BCSConvert, NumberText)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        {"1.5", true},   {"-2", true},   {".5", true},       {"1e+5", true},   {"5 ", true},
        {"5\t", true},   {"1e-5", true}, {".", true},        {"- ", true},     {"1e5", false},
        {"1E+5", false}, {"+5", false},  {" 5", false},      {"1.2.3", false}, {"", false},
        {"-", false},    {"1e+", false}, {"1e+5e+5", false}, {"5 5", false},   {"0x10", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BCSConvert::IsNumberText(c.text), c.number) << "'" << c.text << "'";
    EXPECT_FALSE(BCSConvert::IsNumberText(nullptr));
}

// Blanks and line ends may surround each number, and one comma may end the list; a leading,
// doubled or lone comma fails. An empty text is a valid list of no numbers.
TEST(BCSConvert, FloatLists)
{
    struct Case
    {
        const char* text;
        bool ok;
        std::vector<float> floats;
    };
    const Case cases[] = {
        {"", true, {}},
        {"1", true, {1.0f}},
        {" 1 ,\t2.5\r\n, 3 ", true, {1.0f, 2.5f, 3.0f}},
        {"1,2,", true, {1.0f, 2.0f}},
        {"-1,.5,1e+2", true, {-1.0f, 0.5f, 100.0f}},
        {",1", false, {}},
        {"1,,2", false, {}},
        {"1 2", false, {}},
        {"1,x", false, {}},
        {",", false, {}},
    };
    for (const Case& c : cases) {
        // Starts with a number in it, so the cases also check that old contents go, and that a
        // failure leaves nothing behind: "1,x" must not keep its 1.
        std::vector<float> floats{42.0f};
        EXPECT_EQ(BCSConvert::ParseFloatList(c.text, floats), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(floats, c.floats) << "'" << c.text << "'";
    }
}

} // namespace
