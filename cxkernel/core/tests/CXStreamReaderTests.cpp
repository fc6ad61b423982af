#include "streams/CXStreamReader.h"
#include "streams/CXStreamStaticBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A window over the first `window` bytes; what lies beyond comes through the
// raw read, which counts its calls.
class WindowedStream : public CXStream
{
public:
    WindowedStream(std::vector<uint8_t> bytes, size_t window) : m_bytes(std::move(bytes))
    {
        m_windowStart = m_cursor = m_bytes.data();
        m_readLimit = m_bytes.data() + window;
    }
    int rawReads = 0;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        ++rawReads;
        const uint64_t at = uint64_t(m_cursor - m_bytes.data());
        const uint64_t left = m_bytes.size() - at;
        const uint64_t count = n < left ? n : left;
        std::memcpy(buffer, m_cursor, count);
        m_cursor += count;
        m_windowStart = m_readLimit = m_cursor; // the window is spent
        m_windowOffset = int64_t(at + count);
        return count;
    }

private:
    std::vector<uint8_t> m_bytes;
};

TEST(CXStreamReader, ReadsLittleEndianWordsFromTheWindowOrTheRawReadAndZeroWhenShort)
{
    const std::vector<uint8_t> bytes = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x01, 0x02, 0x03};
    struct Case
    {
        const char* what;
        size_t window;
        uint32_t first, second, third;
        int rawReads;
    };
    const Case cases[] = {
        // Both words in the window; the last three bytes are too few.
        {"inside the window", 11, 0x12345678u, 0xDEADBEEFu, 0, 1},
        // The second word straddles the window's end: read raw, not from it.
        {"across the window's end", 6, 0x12345678u, 0xDEADBEEFu, 0, 2},
        {"no window at all", 0, 0x12345678u, 0xDEADBEEFu, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowedStream stream(bytes, c.window);
        CXStreamReader reader(stream);
        uint32_t first = 1, second = 1, third = 1;
        EXPECT_EQ(&reader.ReadU32(first).ReadU32(second).ReadU32(third), &reader);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(third, c.third);
        EXPECT_EQ(stream.rawReads, c.rawReads);
    }

    // A memory stream with 3 bytes left.
    CXStreamStaticBuffer memory;
    uint8_t block[7] = {1, 0, 0, 0, 9, 9, 9};
    memory.Attach(block, sizeof block, sizeof block);
    uint32_t a = 7, b = 7;
    CXStreamReader(memory).ReadU32(a).ReadU32(b);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 0u);
}

} // namespace
