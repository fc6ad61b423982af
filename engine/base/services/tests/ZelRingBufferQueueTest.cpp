/*
 * Drives the ring queue as producer and consumer, first on one thread with a 64-byte ring whose
 * offsets can be worked out by hand, then with threads that have to wait for records or for room.
 * Reserve takes the producer lock and Commit gives it back, so a successful Reserve must be
 * committed on the same thread before another one is made. Peek leaves a record in place and Pop
 * frees its bytes, so a record's contents must be read before its Pop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log/ZelLogChannel.h"
#include "threads/ZelRingBufferQueue.h"

namespace {

// Returns null for a record larger than the ring allows, and blocks while the ring has no room.
// The pointer comes back after the commit, so its bytes hold only until the consumer pops the
// record.
uint8_t* ReserveAndCommit(Zel::RingBufferQueue& q, uint32_t length, uint8_t fill)
{
    uint8_t* p = q.Reserve(length);
    if (p) {
        std::memset(p, fill, length);
        q.Commit(p);
    }
    return p;
}

TEST(ZelRingBufferQueue, InitAndRecordSizeLimits)
{
    Zel::RingBufferQueue q;
    EXPECT_EQ(q.Reserve(8), nullptr); // not initialised
    // Init wants the largest record to equal the capacity, so 32 against 64 is refused before
    // anything is allocated and the next Init can still succeed.
    EXPECT_FALSE(q.Init(64, 32, false, false));
    ASSERT_TRUE(q.Init(64, 64, false, false));
    EXPECT_FALSE(q.Init(64, 64, false, false));
    EXPECT_EQ(q.GetDataEvent(), nullptr);
    EXPECT_EQ(q.Peek(), nullptr);

    // The refusal gives the producer lock back before returning null; otherwise the next Reserve
    // would hang.
    EXPECT_EQ(q.Reserve(57), nullptr); // 65 bytes with its header
    uint8_t* p = q.Reserve(56);        // exactly the capacity
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Zel::RingBufferQueue::PayloadLength(p), 56u);
    q.Commit(p);
    EXPECT_EQ(q.Peek(), p);
    // The tail moves to the end of the ring, where the head already is, and the count drops to 0,
    // which is what Peek looks at first.
    q.Pop(p);
    EXPECT_EQ(q.GetCommittedCount(), 0);
    EXPECT_EQ(q.Peek(), nullptr);
}

TEST(ZelRingBufferQueue, RecordThatDoesNotFitBeforeTheEndWrapsToTheStart)
{
    Zel::RingBufferQueue q;
    ASSERT_TRUE(q.Init(64, 64, false, false));
    uint8_t* first = ReserveAndCommit(q, 24, 'a');  // bytes 0..31
    uint8_t* second = ReserveAndCommit(q, 16, 'b'); // bytes 32..55
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second, first + 32);
    ASSERT_EQ(q.Peek(), first);
    q.Pop(first);

    // The head is at 56 and only 8 bytes are left, so the record goes to byte 0 and the wrap mark
    // is set to 56. The tail is at 32, more than the 24 bytes needed, so there is no wait.
    uint8_t* wrapped = ReserveAndCommit(q, 16, 'c'); // 24 bytes do not fit in 56..63
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped, first); // at the start of the ring

    ASSERT_EQ(q.Peek(), second);
    EXPECT_EQ(second[0], 'b');
    q.Pop(second);
    // Popping the second record brought the tail to 56, the wrap mark, so Peek answers from the
    // start of the ring instead of reading the unused bytes 56..63.
    ASSERT_EQ(q.Peek(), wrapped);
    EXPECT_EQ(wrapped[15], 'c');
    // This Pop also puts the wrap mark back to the end, so a later tail at 56 is not taken for a
    // wrap.
    q.Pop(wrapped);
    EXPECT_EQ(q.Peek(), nullptr);
    EXPECT_EQ(q.GetCommittedCount(), 0);

    // After the wrap the ring goes on from there.
    uint8_t* next = ReserveAndCommit(q, 8, 'd');
    // The wrapped record ended at byte 24; the new header takes 24..31 and the payload starts at
    // 32, which is 24 past the wrapped payload at 8.
    EXPECT_EQ(next, wrapped + 16 + 8);
    EXPECT_EQ(q.Peek(), next);
}

TEST(ZelRingBufferQueue, SemaphoreCountsCommitsAndDataEventWakesAnAnnouncedWaiter)
{
    Zel::RingBufferQueue q;
    ASSERT_TRUE(q.Init(256, 256, true, true));
    ASSERT_NE(q.GetRecordSemaphore(), nullptr);
    ASSERT_NE(q.GetDataEvent(), nullptr);
    EXPECT_FALSE(q.WaitForRecord(0));

    ReserveAndCommit(q, 8, 1);
    ReserveAndCommit(q, 8, 2);
    // Taking the semaphore only lowers its count. Both records stay in the ring and still have to
    // be popped below.
    EXPECT_TRUE(q.GetRecordSemaphore()->Lock(0));
    EXPECT_TRUE(q.GetRecordSemaphore()->Lock(0));
    EXPECT_FALSE(q.GetRecordSemaphore()->Lock(0));
    // Nobody announced a wait, so the commits did not set the data event.
    EXPECT_FALSE(q.GetDataEvent()->Lock(0));
    q.Pop(q.Peek());
    q.Pop(q.Peek());

    // The commit is held back until WaitForRecord has raised the waiter count, because Commit sets
    // the data event only when it finds a waiter.
    std::thread producer([&] {
        while (q.GetDataEvent()->WaiterCount().load() == 0)
            std::this_thread::yield();
        ReserveAndCommit(q, 16, 3);
    });
    // The 5000 ms are only an upper limit; the wait ends as soon as the commit sets the event.
    EXPECT_TRUE(q.WaitForRecord(5000));
    producer.join();
    ASSERT_NE(q.Peek(), nullptr);
    EXPECT_EQ(q.Peek()[0], 3);
}

TEST(ZelRingBufferQueue, ProducerOnAFullRingWaitsUntilThePop)
{
    Zel::RingBufferQueue q;
    ASSERT_TRUE(q.Init(64, 64, false, false));
    // The two records fill bytes 0..31 and 32..55. The third needs 24 bytes, finds 8 at the end
    // and must wait for byte 0, where the unread tail still is.
    uint8_t* a = ReserveAndCommit(q, 24, 'a');
    ReserveAndCommit(q, 16, 'b');
    std::atomic<bool> reserved{false};
    std::thread producer([&] {
        ReserveAndCommit(q, 16, 'c'); // wraps into the first record's room
        reserved = true;
    });
    // The producer announces itself on the space event once it has to wait.
    while (q.GetSpaceEvent().WaiterCount().load() == 0)
        std::this_thread::yield();
    // Nothing has been popped yet, so the producer must still be inside Reserve.
    EXPECT_FALSE(reserved.load());
    // The tail moves to 32, which leaves more than the 24 bytes wanted at the start, and the
    // waiting producer is woken through the space event.
    q.Pop(a);
    producer.join();
    EXPECT_TRUE(reserved.load());
    EXPECT_EQ(q.GetSpaceEvent().WaiterCount().load(), 0);
    EXPECT_EQ(q.GetCommittedCount(), 2);
    uint8_t* b = q.Peek();
    EXPECT_EQ(b[0], 'b');
    q.Pop(b);
    // Order is kept across the wrap: the tail has reached the wrap mark at 56, so the record at
    // the start comes next.
    EXPECT_EQ(q.Peek()[0], 'c');
}

TEST(ZelRingBufferQueue, RenderRequestRing)
{
    // Static, so that the sink, a lambda without captures, can reach it. It is cleared because it
    // outlives a single run of the test.
    static std::vector<std::string> lines;
    lines.clear();
    Zel::LogSetSink([](const char* text, uint32_t length) {
        if (text)
            lines.emplace_back(text, length);
    });
    const uint8_t outputs = Zel::HolvarChannel()->GetOutputs();
    Zel::HolvarChannel()->SetOutputs(Zel::LogChannel::OutputFile);

    Zel::RingBufferQueue q;
    ASSERT_TRUE(q.InitRenderRequestRing());
    EXPECT_EQ(q.GetCapacity(), 8388608u);
    EXPECT_NE(q.GetDataEvent(), nullptr);
    EXPECT_EQ(q.GetRecordSemaphore(), nullptr);
    // 8388600 payload bytes and the 8-byte header make exactly 8388608.
    uint8_t* whole = q.Reserve(8388608 - 8); // a record may take the whole ring
    ASSERT_NE(whole, nullptr);
    q.Commit(whole);
    EXPECT_EQ(q.Peek(), whole);
    EXPECT_TRUE(lines.empty());

    EXPECT_FALSE(q.InitRenderRequestRing()); // already set up
    Zel::LogSetSink(nullptr);
    Zel::HolvarChannel()->SetOutputs(outputs);
    // An ASSERT, since the next check reads lines[0] and must not run on an empty list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Initialize: Could not initalize the requestQueue."), std::string::npos);
}

// A record carries its producer, its sequence number and a fill that depends
// on both, so a torn, reordered or overwritten record is noticed.
struct RecordHead
{
    uint32_t producer;
    uint32_t sequence;
};

// The smallest length is the 8 bytes a RecordHead needs. Producer 1 at sequence 0 gives 8 + 13 =
// 21, which leaves the next header at an odd address.
uint32_t LengthFor(uint32_t producer, uint32_t sequence)
{
    // 8 to 248 bytes, not always a multiple of 8.
    return 8 + (sequence * 7 + producer * 13) % 241;
}

// Only the low 8 bits are kept: producer 2, sequence 250, offset 10 gives 62 + 250 + 10 = 322,
// stored as 66.
uint8_t FillFor(uint32_t producer, uint32_t sequence, uint32_t offset)
{
    return static_cast<uint8_t>(producer * 31 + sequence + offset);
}

TEST(ZelRingBufferQueue, ManyProducersDeliverEveryRecordInOrder)
{
    constexpr uint32_t kProducers = 8;
    constexpr uint32_t kRecords = 100000;
    Zel::RingBufferQueue q;
    // The ring is far smaller than the 800000 records sent through it, so it wraps many times and
    // a record's bytes are soon used again.
    ASSERT_TRUE(q.Init(64 * 1024, 64 * 1024, false, true));

    std::vector<std::thread> producers;
    for (uint32_t id = 0; id < kProducers; ++id) {
        producers.emplace_back([&q, id] {
            for (uint32_t seq = 0; seq < kRecords; ++seq) {
                const uint32_t length = LengthFor(id, seq);
                uint8_t* p = q.Reserve(length);
                if (!p)
                    return;
                const RecordHead head{id, seq};
                // Copied rather than written through a RecordHead pointer, because records are
                // packed without padding and the payload may be unaligned.
                std::memcpy(p, &head, sizeof head);
                for (uint32_t i = sizeof head; i < length; ++i)
                    p[i] = FillFor(id, seq, i);
                q.Commit(p);
            }
        });
    }

    // The next sequence number due from each producer. Records of different producers may mix
    // freely; only the order within one producer is fixed.
    std::vector<uint32_t> expected(kProducers, 0);
    uint64_t received = 0;
    uint64_t bad = 0;
    while (received < uint64_t{kProducers} * kRecords) {
        uint8_t* p = q.Peek();
        if (!p) {
            // The result is not needed: after a wake or a time-out the loop simply peeks again.
            q.WaitForRecord(100);
            continue;
        }
        RecordHead head;
        std::memcpy(&head, p, sizeof head);
        const uint32_t length = Zel::RingBufferQueue::PayloadLength(p);
        // The producer is checked first, since it is the index into expected and a damaged head
        // could hold any number.
        bool ok = head.producer < kProducers && head.sequence == expected[head.producer] &&
                  length == LengthFor(head.producer, head.sequence);
        for (uint32_t i = sizeof head; ok && i < length; ++i)
            ok = p[i] == FillFor(head.producer, head.sequence, i);
        // Every bad record is counted, but only the first five are printed.
        if (!ok && bad++ < 5)
            ADD_FAILURE() << "record " << received << ": producer " << head.producer << " sequence " << head.sequence
                          << " length " << length;
        // Goes on from the number just seen, so one lost record is reported once and not again for
        // each record after it.
        if (head.producer < kProducers)
            expected[head.producer] = head.sequence + 1;
        // Popped only after all checks, because from here on a producer may overwrite the bytes.
        q.Pop(p);
        ++received;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(bad, 0u);
    for (uint32_t id = 0; id < kProducers; ++id)
        EXPECT_EQ(expected[id], kRecords) << "producer " << id;
    EXPECT_EQ(q.Peek(), nullptr);
    EXPECT_EQ(q.GetCommittedCount(), 0);
}

} // namespace
