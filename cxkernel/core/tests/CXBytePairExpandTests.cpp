/*
 * Checks CXBytePairExpand, which unpacks blocks made of a pair table, a two-byte packed length and
 * the packed bytes, replacing each code that has a pair by its left and then its right half until
 * only literals remain. Table and Block build such input, and Expand runs it and returns the
 * result code with the output. The tests cover nested and cyclic pairs, consecutive blocks,
 * capacity limits and damaged input.
 */
#include "streams/CXBytePairExpand.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A pair table for the given pairs (code -> left, right): literal runs as
// count bytes of 128 or more, pair runs as a count byte and their entries.
Bytes Table(const std::map<int, std::pair<int, int>>& pairs)
{
    Bytes t;
    int code = 0;
    while (code < 256) {
        if (pairs.count(code) == 0) {
            int run = 0;
            while (code + run < 256 && pairs.count(code + run) == 0 && run < 128)
                ++run;
            // A run of 1 to 128 literals is stored as 128 to 255; 72 literals, for example, give
            // 199.
            t.push_back(uint8_t(127 + run));
            code += run;
            continue;
        }
        int run = 0;
        while (code + run < 256 && pairs.count(code + run) != 0 && run < 128)
            ++run;
        // A pair run is stored as its length less one, so the longest, 128, gives 127 and stays
        // below the literal counts.
        t.push_back(uint8_t(run - 1));
        for (int i = 0; i < run; ++i) {
            const auto& p = pairs.at(code + i);
            // An entry whose left half equals its own code is read as a literal without a right
            // byte, so the pairs passed in must not have one.
            t.push_back(uint8_t(p.first));
            t.push_back(uint8_t(p.second));
        }
        code += run;
    }
    return t;
}

Bytes Block(const Bytes& table, const Bytes& packed)
{
    Bytes b = table;
    // The length is written high byte first, so a block can hold at most 65535 packed bytes.
    b.push_back(uint8_t(packed.size() >> 8));
    b.push_back(uint8_t(packed.size()));
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Result
{
    CXResult result;
    Bytes output;
};

Result Expand(const Bytes& input, uint32_t capacity = 16384)
{
    // The buffer is exactly the capacity, so a write past it is caught.
    Bytes output(capacity);
    // Starting from a value no test expects shows that a failing call really sets the count to 0.
    uint32_t written = 12345;
    const CXResult r = CXBytePairExpand(output.data(), capacity, input.data(), uint32_t(input.size()), &written);
    output.resize(r == CXResultOK ? written : 0);
    if (r != CXResultOK) {
        EXPECT_EQ(written, 0u);
    }
    return Result{r, output};
}

// Two runs of 128 literals cover all 256 codes.
const Bytes kNoPairs = {255, 255};

} // namespace

TEST(CXBytePairExpand, LiteralTablesCopyThePackedBytes)
{
    const Bytes packed = {0, 1, 127, 128, 200, 255, 'a'};
    Result r = Expand(Block(kNoPairs, packed));
    EXPECT_EQ(r.result, CXResultOK);
    EXPECT_EQ(r.output, packed);

    // 0, 0: code 0 is a literal entry (no right byte); then 128 + 127 literal codes.
    const Bytes fourByteTable = {0, 0, 255, 254};
    r = Expand(Block(fourByteTable, packed));
    EXPECT_EQ(r.result, CXResultOK);
    EXPECT_EQ(r.output, packed);

    // Both a block with no packed bytes and input with no block at all succeed and write nothing.
    EXPECT_EQ(Expand(Block(kNoPairs, {})).output, Bytes{});
    EXPECT_EQ(Expand(Bytes{}).result, CXResultOK);
}

TEST(CXBytePairExpand, NestedPairsExpandLeftFirst)
{
    // Hand-made: 128 literals, 72 literals (to code 199), then two pairs
    // 200 = (97, 201) and 201 = (98, 99), then 54 literals.
    const Bytes table = {255, 199, 1, 97, 201, 98, 99, 181};
    EXPECT_EQ(table, Table({{200, {97, 201}}, {201, {98, 99}}}));
    const Result r = Expand(Block(table, {200, 'x', 201, 200}));
    EXPECT_EQ(r.result, CXResultOK);
    // 200 opens to 97 and 201, and 201 to 98 and 99, so each 200 gives three bytes and the 201
    // between them gives two.
    EXPECT_EQ(r.output, (Bytes{97, 98, 99, 'x', 98, 99, 97, 98, 99}));
}

TEST(CXBytePairExpand, DeepestNestingFits)
{
    // 255 pairs in a chain: code c = (c + 1, 255), down to the literal 255.
    std::map<int, std::pair<int, int>> pairs;
    for (int c = 0; c < 255; ++c)
        pairs[c] = {c + 1, 255};
    const Result r = Expand(Block(Table(pairs), {0}));
    EXPECT_EQ(r.result, CXResultOK);
    // Each of the 255 levels leaves its right half waiting while the left is opened; those 255
    // bytes and the final literal make 256.
    EXPECT_EQ(r.output, Bytes(256, 255));
}

TEST(CXBytePairExpand, EachBlockStartsFromLiterals)
{
    const Bytes first = Block(Table({{65, {66, 67}}}), {65, 66});
    const Bytes second = Block(kNoPairs, {65, 68});
    const Result r = Expand(Concat(first, second));
    EXPECT_EQ(r.result, CXResultOK);
    // Code 65 is a pair in the first block but comes out as plain 65 in the second.
    EXPECT_EQ(r.output, (Bytes{66, 67, 66, 65, 68}));

    // An empty block in between writes nothing.
    const Result withEmpty = Expand(Concat(Concat(first, Block(kNoPairs, {})), second));
    EXPECT_EQ(withEmpty.output, r.output);
}

TEST(CXBytePairExpand, OutputCapacityIsNeverExceeded)
{
    const Bytes block = Block(Table({{200, {97, 201}}, {201, {98, 99}}}), {200, 200});
    // Each 200 expands to three bytes, so a capacity of 6 is an exact fit.
    Result r = Expand(block, 6);
    EXPECT_EQ(r.result, CXResultOK);
    EXPECT_EQ(r.output.size(), 6u);

    LogCapture log;
    for (uint32_t capacity : {0u, 1u, 3u, 5u})
        EXPECT_EQ(Expand(block, capacity).result, CXResultLimitExceeded) << capacity;
    const auto lines = log.Take();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text.rfind("CXBytePairExpand> ", 0), 0u);

    // A pair tree that doubles 32 times would expand to 4 GiB.
    std::map<int, std::pair<int, int>> doubling;
    for (int c = 0; c < 32; ++c)
        doubling[c] = {c + 1, c + 1};
    // The full size, 2 to the power 32, would wrap to 0 in a uint32_t, so the limit has to hold
    // while expanding.
    EXPECT_EQ(Expand(Block(Table(doubling), {0})).result, CXResultLimitExceeded);
}

TEST(CXBytePairExpand, MalformedBlocksAreRefused)
{
    const Bytes good = Block(kNoPairs, {1, 2, 3});
    struct Case
    {
        const char* name;
        Bytes input;
    };
    // In the second case the count 0 announces one entry for code 0; its left half 5 differs from
    // the code, so a right byte is due. The last two pack only the literal 97, so a cyclic table
    // is refused even when no packed byte uses the cycle.
    std::vector<Case> cases = {
        {"table cut short", {255}},
        {"pair entry without its right byte", {0, 5}},
        {"no packed length", kNoPairs},
        {"half a packed length", {255, 255, 0}},
        {"packed bytes cut short", Bytes(good.begin(), good.end() - 1)},
        {"second block cut short", Concat(good, {255})},
        // 128 + 127 literals reach code 255; a group of two entries would run to 256.
        {"group past code 255", {255, 254, 1, 1, 2, 3, 4, 0, 0}},
        {"pair through its right half", Block(Table({{200, {97, 200}}}), {97})},
        {"pairs in a cycle", Block(Table({{200, {201, 97}}, {201, {200, 98}}}), {97})},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Expand(c.input).result, CXResultBadFormat);
        const auto lines = log.Take();
        // Exactly one line per case: a refusal is logged once, and Take leaves nothing over for
        // the next case.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text.rfind("CXBytePairExpand> ", 0), 0u);
    }
}
