/*
 * Tests readers that share one in-memory block of a source stream: reads inside the block are
 * served from memory without the payload's lock, and others go to the source. An in-memory source
 * counts its device reads, so comparing the count before and after shows which way a read took.
 * The fixture holds one payload over 3000 known bytes, and block loads run between the payload's
 * Lock and Unlock. Two tests hold a load inside its device read to see what another reader gets
 * meanwhile, and the last one opens readers by path through the payload table.
 */
#include "streams/CXStreamSharedReadCache.h"
#include "streams/CXStreamSharedReadCachePayload.h"
#include "streams/CXStreamSharedReadCachePayloadTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// i * 7 alone would repeat every 256 bytes. Adding i >> 8 shifts each stretch of 256, so byte 0 is
// 0 and byte 256 is 1, and data read from an offset wrong by 256 does not match.
std::vector<uint8_t> Bytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 8));
    return bytes;
}

// A windowless source over memory that counts its device calls; it can be
// told to fail after a number of bytes.
class CountingSource : public CXStream, public DynamicReferenceCount
{
public:
    explicit CountingSource(std::vector<uint8_t> bytes) : CXStream(0x13D), data(std::move(bytes)) {}

    uint64_t GetSize() override { return data.size(); }
    void SetOpen(bool open) { m_flags = open ? (m_flags | CXStreamOpen) : (m_flags & ~uint32_t(CXStreamOpen)); }

    std::vector<uint8_t> data;
    std::atomic<int> reads{0};
    std::atomic<int> seeks{0};
    // A position in the source, not a count for each read; the default never takes effect.
    uint64_t failAfter = UINT64_MAX;
    // Called at the start of each device read (a test holds a read there).
    std::function<void()> beforeRead;

protected:
    // Cuts the count first to the size and then to failAfter. With failAfter at 2000, asking for
    // 1500 bytes at 1000 gives 1000. The failure shows only as a short count.
    uint64_t ReadRaw(void* buffer, uint64_t n) override
    {
        ++reads;
        if (beforeRead)
            beforeRead();
        const uint64_t at = uint64_t(m_windowOffset);
        uint64_t got = at < data.size() ? std::min<uint64_t>(n, data.size() - at) : 0;
        if (at + got > failAfter)
            got = failAfter > at ? failAfter - at : 0;
        std::memcpy(buffer, data.data() + at, got);
        m_windowOffset += int64_t(got);
        return got;
    }
    // Takes any position, even one past the end, where ReadRaw then returns 0.
    int64_t SeekRaw(int64_t position) override
    {
        ++seeks;
        m_windowOffset = position;
        return position;
    }
};

class SharedReadCacheTest : public ::testing::Test
{
protected:
    // After the Release below, the payload alone keeps the source alive. m_source is a plain
    // pointer that stays usable as long as m_payload does.
    SharedReadCacheTest()
        : m_content(Bytes(3000)), m_source(new CountingSource(m_content)),
          m_payload(new CXStreamSharedReadCachePayload(m_source, m_source))
    {
        m_source->Release(); // the payload holds it now
    }
    ~SharedReadCacheTest() override { m_payload->Release(); }

    // LoadBlock may rewrite the offset and length it is given. Here these are the parameters' own
    // copies, so the caller's values stay as they were.
    void Load(int64_t offset, uint64_t length)
    {
        const uint8_t* bytes = nullptr;
        m_payload->Lock();
        m_payload->LoadBlock(offset, length, bytes);
        m_payload->Unlock();
    }

    std::vector<uint8_t> m_content;
    CountingSource* m_source;
    CXStreamSharedReadCachePayload* m_payload;
};

TEST_F(SharedReadCacheTest, ReadersShareTheBlockWithoutTheLock)
{
    Load(0, 1024);
    CXStreamSharedReadCache a(m_payload), b(m_payload);
    const int readsAfterLoad = m_source->reads;

    // Another thread holds the payload's lock all along: block reads must not
    // need it.
    std::promise<void> release;
    std::promise<void> held;
    // Signals through held once it has the lock, so the readers cannot start before the lock is
    // taken.
    std::thread holder([&] {
        m_payload->Lock();
        held.set_value();
        release.get_future().wait();
        m_payload->Unlock();
    });
    held.get_future().wait();
    auto readers = std::async(std::launch::async, [&] {
        std::vector<uint8_t> first(1024), second(1024);
        a.ReadBytes(first.data(), 1024);
        b.Seek(100, 0);
        b.ReadBytes(second.data(), 900);
        return std::equal(first.begin(), first.end(), m_content.begin()) &&
               std::equal(second.begin(), second.begin() + 900, m_content.begin() + 100);
    });
    // The result is kept and checked only after the lock is released and the holder joined. An
    // ASSERT before that would return with a joinable thread, which terminates the process, and a
    // reader stuck on the lock would never end.
    const bool finished = readers.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(finished) << "a block read waited for the payload's lock";
    EXPECT_TRUE(readers.get());
    EXPECT_EQ(m_source->reads, readsAfterLoad);
    // Each reader has its own position: b has moved to 1000 meanwhile.
    EXPECT_EQ(a.GetPosition(), 1024);
}

TEST_F(SharedReadCacheTest, ReadsOutsideTheBlockGoToTheSource)
{
    Load(0, 1024);
    CXStreamSharedReadCache reader(m_payload);
    EXPECT_EQ(reader.GetSize(), 3000u);
    std::vector<uint8_t> out(200);
    // Across the block's end, then wholly past it.
    reader.Seek(1000, 0);
    // The block ends at 1024, so 24 of these bytes lie inside it and 176 beyond.
    ASSERT_EQ(reader.ReadBytes(out.data(), 200), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_content.begin() + 1000));
    ASSERT_EQ(reader.ReadBytes(out.data(), 200), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_content.begin() + 1200));
    EXPECT_EQ(reader.GetPosition(), 1400);
    // Back into the block: served from memory again.
    const int reads = m_source->reads;
    reader.Seek(10, 0);
    ASSERT_EQ(reader.ReadBytes(out.data(), 50), 50u);
    EXPECT_EQ(m_source->reads, reads);

    // Up to the end and past it.
    reader.Seek(2950, 0);
    // Only 3000 - 2950 = 50 bytes are left. The short read reports the end of data at once, not
    // only on the next read.
    EXPECT_EQ(reader.ReadBytes(out.data(), 100), 50u);
    EXPECT_EQ(reader.GetError(), CXResultEndOfData);
    EXPECT_TRUE(reader.GetFlags() & CXStreamEndReached);
    // A seek past the end is kept as asked and sets the end flag. A negative target becomes 0 and
    // clears the flag again.
    EXPECT_EQ(reader.Seek(5000, 0), 5000);
    EXPECT_TRUE(reader.GetFlags() & CXStreamEndReached);
    EXPECT_EQ(reader.ReadBytes(out.data(), 1), 0u);
    EXPECT_EQ(reader.Seek(-20, 0), 0);
    EXPECT_FALSE(reader.GetFlags() & CXStreamEndReached);

    EXPECT_EQ(reader.Write("x", 1), 0u);
    EXPECT_EQ(reader.GetError(), CXResultNotHandled);
    EXPECT_EQ(reader.Close(), CXResultNotHandled);
}

TEST_F(SharedReadCacheTest, SourceFailingBeforeTheEndIsALimit)
{
    // The source claims 3000 bytes but stops at 2000, so a read from 1000 gets 1000. The error has
    // to differ from a regular end, since the data is incomplete.
    m_source->failAfter = 2000;
    CXStreamSharedReadCache reader(m_payload);
    std::vector<uint8_t> out(1500);
    reader.Seek(1000, 0);
    EXPECT_EQ(reader.ReadBytes(out.data(), 1500), 1000u);
    EXPECT_EQ(reader.GetError(), CXResultLimitExceeded);
    EXPECT_FALSE(reader.GetFlags() & CXStreamEndReached);
}

TEST_F(SharedReadCacheTest, BlockLoadsOnceAndNeverChanges)
{
    const uint8_t* bytes = nullptr;
    int64_t offset = 0;
    uint64_t length = 0;
    m_payload->Lock();
    // A length of 0 loads nothing and leaves the pointer null. The payload can still load a block
    // later, as the next attempts show.
    m_payload->LoadBlock(offset, length, bytes);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_FALSE(m_payload->HasBlock());
    offset = 4000;
    length = 10;
    m_payload->LoadBlock(offset, length, bytes);
    EXPECT_FALSE(m_payload->HasBlock()) << "past the size";
    offset = 2500;
    length = 1000;
    // 2500 + 1000 goes past the size of 3000, so the length is cut to 500. Offset and length are
    // written back to describe the real block.
    m_payload->LoadBlock(offset, length, bytes);
    EXPECT_EQ(offset, 2500);
    EXPECT_EQ(length, 500u) << "cut to the size";
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], m_content[2500]);
    int64_t otherOffset = 0;
    uint64_t otherLength = 100;
    const uint8_t* other = nullptr;
    // Once there is a block, a request for another range gets that same block, and the caller's
    // offset and length are overwritten with its range. Callers therefore have to use the values
    // returned, not those they asked for.
    m_payload->LoadBlock(otherOffset, otherLength, other);
    EXPECT_EQ(other, bytes);
    EXPECT_EQ(otherOffset, 2500);
    EXPECT_EQ(otherLength, 500u);
    m_payload->Unlock();

    // A reader made later takes that block, keeping its own position.
    CXStreamSharedReadCache reader(m_payload);
    reader.Seek(2600, 0);
    const int reads = m_source->reads;
    uint8_t byte;
    ASSERT_EQ(reader.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, m_content[2600]);
    EXPECT_EQ(m_source->reads, reads);
}

// A block load held inside its device read while another reader moves: the
// mover neither waits for the read nor sees a block whose bytes are not in,
// whether the load then fails (and the block never was) or succeeds.
class HeldLoad
{
public:
    explicit HeldLoad(CountingSource* source) : m_source(source)
    {
        m_source->beforeRead = [this] {
            m_source->beforeRead = nullptr; // only the load's read is held
            m_entered.set_value();
            m_release.get_future().wait_for(std::chrono::seconds(5));
        };
    }
    // Returns only once the loader is inside the device read, which is also while it holds the
    // payload's lock.
    void Start(CXStreamSharedReadCachePayload* payload)
    {
        m_loader = std::thread([this, payload] {
            int64_t offset = 0;
            uint64_t length = 1000;
            const uint8_t* bytes = nullptr;
            payload->Lock();
            payload->LoadBlock(offset, length, bytes);
            payload->Unlock();
            // Set after the unlock, so while Done() is false the load has not returned.
            m_done = true;
        });
        m_entered.get_future().wait();
    }
    bool Done() const { return m_done; }
    // Has to be called exactly once after Start: a second set_value would throw, and a thread left
    // unjoined would terminate the process.
    void Finish()
    {
        m_release.set_value();
        m_loader.join();
    }

private:
    CountingSource* m_source;
    std::promise<void> m_entered;
    std::promise<void> m_release;
    std::atomic<bool> m_done{false};
    std::thread m_loader;
};

TEST_F(SharedReadCacheTest, AFailedLoadIsNeverSeenByAReaderMovingMeanwhile)
{
    CXStreamSharedReadCache reader(m_payload);
    EXPECT_EQ(reader.GetSize(), 3000u);
    // The held read will deliver nothing, so this load has to fail.
    m_source->failAfter = 0;
    HeldLoad load(m_source);
    load.Start(m_payload);
    EXPECT_EQ(reader.Seek(10, 0), 10);
    // A seek that waited for the load would return only after it, when Done() could already be
    // true.
    EXPECT_FALSE(load.Done()) << "the seek waited for another reader's device read";
    load.Finish();
    EXPECT_FALSE(m_payload->HasBlock());

    // With the source working again, the reader has to get the right bytes from position 10, so
    // the failed load has left no trace in it.
    m_source->failAfter = UINT64_MAX;
    uint8_t out[4] = {};
    ASSERT_EQ(reader.ReadBytes(out, 4), 4u);
    EXPECT_TRUE(std::equal(out, out + 4, m_content.begin() + 10));
}

TEST_F(SharedReadCacheTest, ABlockIsSeenOnlyOnceItsBytesAreIn)
{
    CXStreamSharedReadCache reader(m_payload);
    EXPECT_EQ(reader.GetSize(), 3000u);
    HeldLoad load(m_source);
    load.Start(m_payload);
    EXPECT_EQ(reader.Seek(10, 0), 10);
    // Runs on another thread because the read may wait for the held load; on this thread it would
    // keep Finish from being reached.
    auto read = std::async(std::launch::async, [&] {
        std::vector<uint8_t> out(4);
        reader.ReadBytes(out.data(), 4);
        return out;
    });
    // The read may finish first (through the source) or wait for the load.
    read.wait_for(std::chrono::milliseconds(50));
    load.Finish();
    const std::vector<uint8_t> out = read.get();
    // The bytes have to be right whichever way the read took.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), m_content.begin() + 10));
    EXPECT_TRUE(m_payload->HasBlock());
    // A reader made now takes the block.
    CXStreamSharedReadCache later(m_payload);
    later.Seek(500, 0);
    const int reads = m_source->reads;
    uint8_t byte = 0;
    ASSERT_EQ(later.ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, m_content[500]);
    EXPECT_EQ(m_source->reads, reads);
}

TEST(SharedReadCachePayloadTable, OpensReadersOverRegisteredPayloads)
{
    // Larger than the block expected below, so a length of 1048576 cannot simply be the size of
    // the source.
    auto* source = new CountingSource(Bytes(1500000));
    auto* payload = new CXStreamSharedReadCachePayload(source, source);
    source->Release();
    const CXString path("assets/x/route.gnd");
    CXStreamSharedReadCachePayloadTable::Register(path, payload);

    source->SetOpen(false);
    EXPECT_EQ(CXStreamSharedReadCachePayloadTable::OpenReader(path, 0), nullptr) << "source not open";
    source->SetOpen(true);

    CXStreamSharedReadCache* noBlock =
        CXStreamSharedReadCachePayloadTable::OpenReader(path, CXStreamSharedReadCachePayloadTable::kNoBlock);
    ASSERT_NE(noBlock, nullptr);
    EXPECT_FALSE(payload->HasBlock());
    delete noBlock;

    CXStreamSharedReadCache* reader = CXStreamSharedReadCachePayloadTable::OpenReader(path, 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(payload->BlockLength(), 1048576u);
    EXPECT_EQ(CXStreamSharedReadCachePayloadTable::OpenReader(CXString("other"), 0), nullptr);

    // Unregistering under another path must leave the entry for this path in place, even though
    // the payload is the same.
    CXStreamSharedReadCachePayloadTable::Unregister(CXString("other"), payload);
    CXStreamSharedReadCachePayload* found = CXStreamSharedReadCachePayloadTable::Find(path);
    EXPECT_EQ(found, payload);
    // Find hands out a reference that the caller has to release.
    found->Release();

    // The reader keeps the payload, and the payload its source, alive.
    CXStreamSharedReadCachePayloadTable::Unregister(path, payload);
    // With the table entry and this reference gone, the open reader is what still holds the
    // payload, and the read below has to work all the same.
    payload->Release();
    uint8_t byte;
    EXPECT_EQ(reader->ReadBytes(&byte, 1), 1u);
    delete reader;
    EXPECT_EQ(CXStreamSharedReadCachePayloadTable::Find(path), nullptr);
}

} // namespace
