/*
 * Tests stream buffering at two levels. DeviceStream keeps its device in memory and records the
 * size of each transfer, which shows when the buffer is bypassed, refilled or written out. The
 * CXStreamFile tests then repeat the main cases on real files, reading them through a second
 * handle to see what has left the buffer, and add opening modes, path claims and failed writes.
 * Reading and writing share one position, so bytes waiting to be written must reach the device
 * before the stream changes direction.
 */
#include "streams/CXStreamCacheHelper.h"
#include "streams/CXStreamFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The same seed gives the same bytes, so a test can rebuild the expected data instead of storing
// it, and a shorter pattern is the start of a longer one. The byte comes from bits 16 to 23
// because the low bits of such a sequence repeat after a short run. The arithmetic is unsigned, so
// overflow simply wraps.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

// A stream over a byte vector that counts what reaches the device.
class DeviceStream : public CXStream, public CXStreamCacheHelper
{
public:
    // CXStream is listed first among the bases and is therefore complete when the helper receives
    // this. The device and the counters are built after both bases.
    explicit DeviceStream(std::vector<uint8_t> bytes = {})
        : CXStream(0x0BF | CXStreamOpen), CXStreamCacheHelper(this), device(std::move(bytes))
    {
    }

    using CXStream::Write;
    CXResult Flush() override { return CXStreamCacheHelper::Flush() ? CXResultOK : CXResultLimitExceeded; }
    bool SetOption(uint32_t code, int32_t value) override { return CXStreamCacheHelper::SetOption(code, value); }

    // This is the device's own position. It can differ from GetPosition(), which also counts bytes
    // that are still in the buffer.
    int64_t RawTell() override { return at; }
    uint64_t RawWrite(const void* bytes, uint64_t n, bool) override
    {
        writes.push_back(n);
        // A write past the end makes the device grow, and any gap before it is filled with zeros.
        if (device.size() < size_t(at) + n)
            device.resize(size_t(at) + n);
        std::memcpy(device.data() + at, bytes, n);
        at += int64_t(n);
        return n;
    }
    uint64_t RawRead(void* buffer, uint64_t n, bool report) override
    {
        reads.push_back(n);
        // At or past the end nothing is left; without the test the unsigned subtraction would wrap
        // to a huge count.
        const uint64_t left = at < int64_t(device.size()) ? device.size() - size_t(at) : 0;
        const uint64_t got = std::min(n, left);
        std::memcpy(buffer, device.data() + at, got);
        at += int64_t(got);
        // A short read counts as an error only when the caller asks for a report, so a refill can
        // come back part full without ending the stream.
        if (got < n && report) {
            SetError(CXResultEndOfData);
            m_flags |= CXStreamEndReached;
        }
        return got;
    }
    void RawSeek(int64_t position) override
    {
        // Counted so that a test can show that a seek was served from the window alone.
        ++seeks;
        at = position;
    }

    std::vector<uint8_t> device;
    int64_t at = 0;
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    int seeks = 0;

protected:
    uint64_t ReadRaw(void* buffer, uint64_t n) override { return Read(buffer, n); }
    // The qualified name picks the helper's Write; plain Write means CXStream's here, because of
    // the using-declaration above.
    uint64_t WriteRaw(const void* bytes, uint64_t n) override { return CXStreamCacheHelper::Write(bytes, n); }
    int64_t SeekRaw(int64_t position) override
    {
        // Buffering is ended in both directions before the offset changes, because what the buffer
        // holds belongs to the old position.
        EndWrite();
        EndRead();
        m_windowOffset = position;
        return position;
    }
};

TEST(CXStreamCacheHelper, LargeWritesBypassTheBufferAndSmallOnesWait)
{
    DeviceStream stream;
    const std::vector<uint8_t> big = Pattern(3000, 1), small = Pattern(2000, 2);
    EXPECT_EQ(stream.Write(big.data(), big.size()), 3000u);
    EXPECT_EQ(stream.writes, std::vector<uint64_t>{3000});
    EXPECT_EQ(stream.Write(small.data(), small.size()), 2000u);
    EXPECT_EQ(stream.writes.size(), 1u) << "2,000 bytes stay in the buffer";
    // The position includes the waiting bytes: the device has 3,000, the stream stands at 5,000.
    EXPECT_EQ(stream.GetPosition(), 5000);
    EXPECT_EQ(stream.Flush(), CXResultOK);
    EXPECT_EQ(stream.writes, (std::vector<uint64_t>{3000, 2000}));

    std::vector<uint8_t> expected = big;
    expected.insert(expected.end(), small.begin(), small.end());
    EXPECT_EQ(stream.device, expected);
}

TEST(CXStreamCacheHelper, ByteReadsRefillKeepingTheLastBytes)
{
    const std::vector<uint8_t> content = Pattern(10000, 3);
    DeviceStream stream(content);
    std::vector<uint8_t> back;
    uint8_t byte;
    while (stream.ReadBytes(&byte, 1) == 1) {
        back.push_back(byte);
        // The first fill covers bytes 0 to 4095, and the refill keeps the last 128 of them, so the
        // window reaches back to 3968 and position 4100 lies inside it. Reading the 100 bytes
        // again returns the stream to 4200, so the outer loop carries on undisturbed.
        if (back.size() == 4200) {
            // Just after the first refill: 100 bytes back stay in the window.
            const int seeks = stream.seeks;
            EXPECT_EQ(stream.Seek(-100, 1), 4100);
            EXPECT_EQ(stream.seeks, seeks);
            uint8_t again[100];
            ASSERT_EQ(stream.ReadBytes(again, 100), 100u);
            EXPECT_TRUE(std::equal(again, again + 100, content.begin() + 4100));
        }
    }
    EXPECT_EQ(back, content);
    // The first fill, then refills of the buffer less the 128 kept bytes.
    ASSERT_GE(stream.reads.size(), 3u);
    EXPECT_EQ(stream.reads[0], 4096u);
    EXPECT_EQ(stream.reads[1], 4096u - 128u);
    EXPECT_EQ(stream.reads[2], 4096u - 128u);
    // The first two requests bring 4096 + 3968 = 8064 bytes, the third the remaining 1936 of the
    // 10,000, and the fourth finds nothing. Requests for a single byte are left out of the count.
    EXPECT_EQ(std::count_if(stream.reads.begin(), stream.reads.end(), [](uint64_t n) { return n > 1; }), 4);
    EXPECT_TRUE(stream.GetFlags() & CXStreamEndReached);
}

TEST(CXStreamCacheHelper, ZeroSizesSendEveryTransferToTheDevice)
{
    DeviceStream stream(Pattern(64, 4));
    EXPECT_TRUE(stream.SetOption(CXStreamCacheHelper::kOptionReadBufferSize, 0));
    EXPECT_TRUE(stream.SetOption(CXStreamCacheHelper::kOptionWriteBufferSize, 0));
    // A code that the helper does not know is refused.
    EXPECT_FALSE(stream.SetOption(0x41424344, 1));
    uint8_t byte;
    stream.ReadBytes(&byte, 1);
    stream.ReadBytes(&byte, 1);
    EXPECT_EQ(stream.reads, (std::vector<uint64_t>{1, 1}));
    stream.Write(&byte, 1);
    EXPECT_EQ(stream.writes, std::vector<uint64_t>{1});
    // The two reads moved the device to index 2, so the unbuffered write lands there.
    EXPECT_EQ(stream.device[2], byte);
}

TEST(CXStreamCacheHelper, DirectionChangesFlushFirst)
{
    DeviceStream stream(Pattern(100, 5));
    const uint8_t patch[4] = {1, 2, 3, 4};
    stream.Seek(10, 0);
    stream.Write(patch, 4);
    uint8_t next = 0;
    // Four bytes for positions 10 to 13 are still waiting when this read starts. They have to be
    // written first, and the read then goes on at 14, a byte the patch did not touch.
    ASSERT_EQ(stream.ReadBytes(&next, 1), 1u);
    EXPECT_EQ(stream.device[10], 1u);
    EXPECT_EQ(stream.device[13], 4u);
    EXPECT_EQ(next, Pattern(100, 5)[14]);
    EXPECT_EQ(stream.GetPosition(), 15);

    // A seek back inside the written part of the buffer rewrites in place.
    stream.Seek(50, 0);
    stream.Write(patch, 4);
    // Position 51 lies within the four waiting bytes, so the 2 there is replaced by 1 and the
    // result is 1, 1, 3, 4.
    stream.Seek(51, 0);
    stream.Write(patch, 1);
    EXPECT_EQ(stream.Flush(), CXResultOK);
    EXPECT_EQ(std::vector<uint8_t>(stream.device.begin() + 50, stream.device.begin() + 54),
              (std::vector<uint8_t>{1, 1, 3, 4}));
    // Flushing writes all four bytes up to 54, yet the stream stays at 52, just after the last
    // write.
    EXPECT_EQ(stream.GetPosition(), 52);
}

class CXStreamFileTest : public ::testing::Test
{
protected:
    // The folder is made here rather than in a constructor so that a failed ASSERT keeps the test
    // body from running.
    void SetUp() override
    {
        m_temp.emplace("streamfile");
        ASSERT_FALSE(m_temp->Path().empty());
        m_folder = m_temp->Path();
    }
    // Also runs after a failed SetUp; m_folder is then empty, and removing an empty path does
    // nothing.
    void TearDown() override { fs::remove_all(m_folder); }

    std::string PathOf(const char* name) const { return m_folder + "/" + name; }

    // Opens the file separately, so it sees only what the stream under test has already passed to
    // the system. A missing file reads as empty.
    std::vector<uint8_t> Contents(const char* name) const
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::optional<vosktest::TempFolder> m_temp;
    std::string m_folder;
};

TEST_F(CXStreamFileTest, DirectAndCachedWritesReadBackByteByByte)
{
    const std::vector<uint8_t> direct = Pattern(3000, 7), cached = Pattern(2000, 8);
    {
        CXStreamFile file;
        ASSERT_TRUE(file.Open(PathOf("data.bin").c_str(), CXStreamFile::kModeWriteNew));
        EXPECT_EQ(file.Write(direct.data(), direct.size()), 3000u);
        EXPECT_EQ(Contents("data.bin").size(), 3000u) << "3,000 bytes go straight to the file";
        EXPECT_EQ(file.Write(cached.data(), cached.size()), 2000u);
        EXPECT_EQ(Contents("data.bin").size(), 3000u) << "2,000 bytes wait in the buffer";
        // The size counts the 2,000 waiting bytes although the file on disk has only 3,000.
        EXPECT_EQ(file.GetSize(), 5000u);
        EXPECT_EQ(file.Close(), CXResultOK);
    }
    CXStreamFile file;
    ASSERT_TRUE(file.Open(PathOf("data.bin").c_str(), CXStreamFile::kModeRead));
    EXPECT_EQ(file.GetSize(), 5000u);
    std::vector<uint8_t> back;
    uint8_t byte;
    while (file.ReadBytes(&byte, 1) == 1)
        back.push_back(byte);
    std::vector<uint8_t> expected = direct;
    expected.insert(expected.end(), cached.begin(), cached.end());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(file.GetError(), CXResultEndOfData);
    EXPECT_TRUE(file.GetFlags() & CXStreamEndReached);
    // Reaching the end does not finish the stream: after a seek back it can be read again.
    EXPECT_EQ(file.Seek(4999, 0), 4999);
    ASSERT_EQ(file.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, expected.back());
}

TEST_F(CXStreamFileTest, SecondExclusiveClaimIsBusy)
{
    const CXString path(PathOf("claimed.dat").c_str());
    CXStreamFile first, second;
    ASSERT_TRUE(first.Open(path, CXStreamFile::kModeWriteNewExclusive));
    first.Write("abc", 3);
    // Opening for new writing would empty the file, so the claim has to be checked before the file
    // is touched. The contents compared below show that it was.
    EXPECT_FALSE(second.Open(path, CXStreamFile::kModeWriteNewExclusive));
    EXPECT_EQ(second.GetError(), CXResultBusy);
    EXPECT_EQ(first.Close(), CXResultOK);
    EXPECT_EQ(Contents("claimed.dat"), (std::vector<uint8_t>{'a', 'b', 'c'})) << "the refused open left the file";
    // Closing the first stream released the path, and the stream that was refused can be used for
    // another attempt.
    EXPECT_TRUE(second.Open(path, CXStreamFile::kModeWriteNewExclusive));
    EXPECT_EQ(second.ClaimedPath().View(), path.View());
    second.Close();
    EXPECT_TRUE(second.ClaimedPath().IsEmpty());

    // A failed exclusive open gives its claim back at once.
    CXStreamFile missing, again;
    const CXString nowhere(PathOf("no/such/folder.dat").c_str());
    EXPECT_FALSE(missing.Open(nowhere, CXStreamFile::kModeWriteNewExclusive));
    EXPECT_EQ(missing.GetError(), CXResultNotFound);
    EXPECT_TRUE(again.ClaimPath(nowhere));
}

TEST_F(CXStreamFileTest, OpenResults)
{
    CXStreamFile file;
    EXPECT_FALSE(file.Open(PathOf("missing").c_str(), CXStreamFile::kModeRead));
    EXPECT_EQ(file.GetError(), CXResultNotFound);
    // The file is missing as well, but the result is about the mode, so the mode is checked first.
    EXPECT_FALSE(file.Open(PathOf("missing").c_str(), 0x08));
    EXPECT_EQ(file.GetError(), CXResultInvalidArgument);
    EXPECT_FALSE(file.Open(m_folder.c_str(), CXStreamFile::kModeRead));
    EXPECT_EQ(file.GetError(), CXResultFailed) << "a folder is refused as on Windows";

    ASSERT_TRUE(file.Open(PathOf("created").c_str(), CXStreamFile::kModeUpdateOrCreate));
    // A successful open clears the error left by the refused one before it.
    EXPECT_EQ(file.GetError(), CXResultOK);
    EXPECT_EQ(file.OpenMode(), 0x0Au);
    // A stream that is already open refuses a second open but keeps its file, as the writes that
    // follow show.
    EXPECT_FALSE(file.Open(PathOf("created").c_str(), CXStreamFile::kModeRead));
    EXPECT_EQ(file.GetError(), CXResultWrongState);
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetSize(), 10u) << "size before any flush";
    EXPECT_EQ(file.Close(), CXResultOK);
    EXPECT_EQ(Contents("created").size(), 10u) << "closing writes what was buffered";

    // Update keeps the contents and writes over them.
    ASSERT_TRUE(file.Open(PathOf("created").c_str(), CXStreamFile::kModeUpdate));
    file.Seek(2, 0);
    file.Write("ab", 2);
    file.Close();
    const std::vector<uint8_t> updated = Contents("created");
    // Only positions 2 and 3 change: "01", then "ab" in place of "23", then "456789".
    EXPECT_EQ(std::string(updated.begin(), updated.end()), "01ab456789");

    uint8_t byte;
    // After Close a read gives nothing and sets an error, and the size is zero.
    EXPECT_EQ(file.ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(file.GetError(), CXResultNotAvailable);
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST_F(CXStreamFileTest, CloseReportsAFullDisk)
{
    // On Linux this device can be opened, but every write to it fails for lack of space.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    CXStreamFile file;
    ASSERT_TRUE(file.Open("/dev/full", CXStreamFile::kModeUpdate));
    // Ten bytes fit in the buffer, so the write reports success and the failure first shows when
    // Close writes them out.
    EXPECT_EQ(file.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.Close(), CXResultLimitExceeded);
    EXPECT_EQ(file.GetError(), CXResultLimitExceeded);

    ASSERT_TRUE(file.Open("/dev/full", CXStreamFile::kModeUpdate));
    file.Write("x", 1);
    // A failed flush does not keep the byte for another try, so Close below has nothing to report.
    EXPECT_EQ(file.Flush(), CXResultLimitExceeded);
    EXPECT_EQ(file.Close(), CXResultOK) << "nothing was left to write";

    const std::vector<uint8_t> big = Pattern(3000, 9);
    ASSERT_TRUE(file.Open("/dev/full", CXStreamFile::kModeUpdate));
    // 3,000 bytes bypass the buffer, so here the write itself meets the failure and returns 0.
    EXPECT_EQ(file.Write(big.data(), big.size()), 0u);
    EXPECT_EQ(file.GetError(), CXResultLimitExceeded);
}

} // namespace
