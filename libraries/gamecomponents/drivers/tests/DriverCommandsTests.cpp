/*
 * Checks the driver's order queue from outside: the tests fill queues with fake orders, change
 * them, and compare the entry numbers, the indexes of positions and the sequence of observer
 * calls. An order's number stays with it when the queue is reordered, so lists of numbers show
 * both what is left and in which order. The last two tests pass a queue through a byte stream into
 * another queue, which matches entries by number and asks a maker for those it lacks. The stream
 * has one cursor for writing and reading, so it is rewound before each read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/DriverCommands.h"
#include "containers/TagContainer.h"
#include "streams/CXStreamDynamicBuffer.h"

namespace {

// An order made by a test: its command's KUID and a properties container.
class FakeOrder : public DriverScheduleCommand
{
public:
    explicit FakeOrder(KUID command, std::string text = "") : label(std::move(text)), m_command(command)
    {
        // Each order gets a container of its own, so setting properties on one cannot show up in
        // another.
        m_properties = TagContainer::MakeNew();
    }
    KUID GetCommandKUID() const override { return m_command; }
    TagContainer GetProperties() const override { return m_properties; }
    void SetProperties(const TagContainer& p) override
    {
        m_properties = p;
        ++propertiesSet;
    }

    std::string label;
    int propertiesSet = 0;

private:
    KUID m_command;
    TagContainer m_properties;
};

// Maker below builds an order for this KUID alone, so an order written by one queue can be made
// again in another.
constexpr KUID kDriveTo{700001, 900, 0};

struct Counting : DriverCommandsObserver
{
    // All four callbacks write to one list, so a test can check their order as well as their
    // number. Tests clear it between steps to see one change at a time.
    std::vector<std::string> calls;
    void OnChanged(DriverCommands&) override { calls.push_back("changed"); }
    void OnBeforeChange(DriverCommands&) override { calls.push_back("before"); }
    void OnAfterChange(DriverCommands&) override { calls.push_back("after"); }
    void OnCommandsAvailable(DriverCommands&) override { calls.push_back("available"); }
};

// A queue of n orders numbered 1..n (labels "1".."n").
void Fill(DriverCommands& q, int n)
{
    // On a fresh queue numbering starts at 1, so order i gets number i + 1, the same as its label,
    // and stands at index i.
    for (int i = 0; i < n; ++i)
        q.QueueNew(std::make_shared<FakeOrder>(kDriveTo, std::to_string(i + 1)));
}

std::vector<uint32_t> Numbers(const DriverCommands& q)
{
    std::vector<uint32_t> n;
    for (const DriverScheduleEntry& e : q.GetEntries())
        n.push_back(e.number);
    return n;
}

// Positions stay on their entries, and become none when theirs goes.
TEST(DriverCommands, PositionsFollowTheirEntriesThroughPopAndRotate)
{
    struct Case
    {
        const char* what;
        int size;
        std::vector<int32_t> before;
        // A pointer to member lets one table drive both operations.
        void (DriverCommands::*op)();
        std::vector<int32_t> after; // -1: none
        std::vector<uint32_t> numbers;
    };
    // In "rotate four" entry 1 moves from the front to the back, so index 0 becomes 3, while 1
    // becomes 0 and 3 becomes 2. Each value in the after list belongs to the position at the same
    // place in the before list, so both need the same length.
    const Case cases[] = {
        {"pop three", 3, {0, 2}, &DriverCommands::PopFront, {-1, 1}, {2, 3}},
        {"rotate four", 4, {0, 1, 3}, &DriverCommands::RotateFront, {3, 0, 2}, {2, 3, 4, 1}},
        {"pop one", 1, {0}, &DriverCommands::PopFront, {-1}, {}},
        {"rotate one", 1, {0}, &DriverCommands::RotateFront, {0}, {1}},
    };
    for (const Case& c : cases) {
        DriverCommands q;
        Fill(q, c.size);
        std::vector<std::unique_ptr<DriverCommandsPosition>> positions;
        std::vector<const DriverScheduleCommand*> named;
        for (int32_t i : c.before) {
            positions.push_back(std::make_unique<DriverCommandsPosition>(q, i));
            // The order is noted before the change, because a right index alone would not prove
            // that the position still names the same order.
            named.push_back(positions.back()->GetEntry()->command.get());
        }
        (q.*c.op)();
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(positions[i]->GetIndex(), c.after[i]) << c.what << " " << i;
            EXPECT_EQ(positions[i]->IsValid(), c.after[i] >= 0) << c.what << " " << i;
            if (c.after[i] >= 0) {
                EXPECT_EQ(positions[i]->GetEntry()->command.get(), named[i]) << c.what << " " << i;
            }
        }
        EXPECT_EQ(Numbers(q), c.numbers) << c.what;
    }
    // A position is attached only to an existing entry.
    DriverCommands q;
    // Two entries have the indexes 0 and 1, so 2 is the first one past the end.
    Fill(q, 2);
    EXPECT_FALSE(DriverCommandsPosition(q, 2).IsValid());
    EXPECT_FALSE(DriverCommandsPosition(q, -1).IsValid());
}

TEST(DriverCommands, ObserversHearTheFrontChangeAroundIt)
{
    DriverCommands q;
    Counting o;
    q.AddObserver(o);
    // The queue was empty, so this order becomes the front: the change is framed by "before" and
    // "after", and a command becomes available.
    q.AddCommand(DriverScheduleEntry(std::make_shared<FakeOrder>(kDriveTo), q.TakeNumber()));
    EXPECT_EQ(o.calls, (std::vector<std::string>{"before", "after", "available", "changed"}));
    o.calls.clear();
    // This order goes behind the front one, so only the general change is heard. Removing it again
    // at index 1 also leaves the front alone.
    q.AddCommand(DriverScheduleEntry(std::make_shared<FakeOrder>(kDriveTo), q.TakeNumber()));
    EXPECT_EQ(o.calls, (std::vector<std::string>{"changed"}));
    o.calls.clear();
    q.RemoveCommand(DriverCommandsPosition(q, 1));
    EXPECT_EQ(o.calls, (std::vector<std::string>{"changed"}));
    o.calls.clear();
    // The front goes and nothing takes its place, hence no "available".
    q.Clear();
    EXPECT_EQ(o.calls, (std::vector<std::string>{"before", "after", "changed"}));
    o.calls.clear();
    q.Clear(); // empty: nothing
    q.PopFront();
    q.RotateFront();
    EXPECT_TRUE(o.calls.empty());
    // An observer that goes leaves its queue.
    {
        // This observer is destroyed at the end of the block. If the queue still held it, the next
        // AddCommand would call a dead object.
        Counting gone;
        q.AddObserver(gone);
    }
    q.AddCommand(DriverScheduleEntry(std::make_shared<FakeOrder>(kDriveTo), q.TakeNumber()));
    EXPECT_EQ(o.calls.size(), 4u);
}

TEST(DriverCommands, NewOrdersGoToTheInsertPositionOnceAndProceedRepeats)
{
    DriverCommands q;
    Fill(q, 3);
    q.SetInsertPosition(DriverCommandsPosition(q, 1));
    // The insert position is on entry 2, so the new order, number 4, goes in before it. That uses
    // the position up, and the next order, number 5, goes to the end.
    q.QueueNew(std::make_shared<FakeOrder>(kDriveTo, "new"));
    EXPECT_EQ(Numbers(q), (std::vector<uint32_t>{1, 4, 2, 3}));
    EXPECT_FALSE(q.GetInsertPosition().IsValid());
    q.QueueNew(std::make_shared<FakeOrder>(kDriveTo, "later"));
    EXPECT_EQ(Numbers(q), (std::vector<uint32_t>{1, 4, 2, 3, 5}));
    q.SetRepeat(true);
    // With repeat on, the finished front order 1 goes to the back. With repeat off, below, order 4
    // is dropped instead.
    q.ProceedToNextCommand();
    EXPECT_EQ(Numbers(q), (std::vector<uint32_t>{4, 2, 3, 5, 1}));
    q.SetRepeat(false);
    q.ProceedToNextCommand();
    EXPECT_EQ(Numbers(q), (std::vector<uint32_t>{2, 3, 5, 1}));
}

struct Maker : DriverCommandMaker
{
    // Counts the requests, which tells entries that were kept from entries that were made anew.
    int made = 0;
    DriverScheduleCommandRef CreateScheduleCommand(const KUID& command, const TagContainer&) override
    {
        ++made;
        return command == kDriveTo ? std::make_shared<FakeOrder>(command, "made") : nullptr;
    }
};

// The record of one queue applied to another: entries not sent go, those sent
// are put in the sent order, new ones are made; one OnChanged for it all.
TEST(DriverCommands, AReplicatedQueueTakesTheSendersOrder)
{
    DriverCommands sender, local;
    Fill(sender, 5);
    Fill(local, 5);
    // sender: 5, 3  (1, 2, 4 done);  local: 3, 4, 5
    sender.RemoveCommand(DriverCommandsPosition(sender, 0));
    // With order 1 gone, index 0 is now order 2. That leaves 3, 4, 5, where index 1 is order 4,
    // and rotating 3, 5 gives 5, 3.
    sender.RemoveCommand(DriverCommandsPosition(sender, 0));
    sender.RemoveCommand(DriverCommandsPosition(sender, 1));
    sender.RotateFront();
    ASSERT_EQ(Numbers(sender), (std::vector<uint32_t>{5, 3}));
    local.PopFront();
    local.PopFront();
    ASSERT_EQ(Numbers(local), (std::vector<uint32_t>{3, 4, 5}));
    // Keeps the address of order 5 to show later that the entry was moved and not replaced by a
    // copy.
    const DriverScheduleCommand* five = local.GetEntries()[2].command.get();
    Counting o;
    local.AddObserver(o);
    CXStreamDynamicBuffer wire;
    ASSERT_TRUE(sender.WriteReplicationData(6, wire));
    wire.Seek(0, 0);
    Maker maker;
    ASSERT_TRUE(local.SetReplicationData(6, wire, maker));
    EXPECT_EQ(Numbers(local), (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(local.GetEntries()[0].command.get(), five);
    // The front changes from 3 to 5, yet neither "before" nor "after" is heard: applying a record
    // reports one change for the whole.
    EXPECT_EQ(o.calls, (std::vector<std::string>{"changed"}));
    EXPECT_EQ(maker.made, 0);
    EXPECT_EQ(local.GetNextNumber(), sender.GetNextNumber());

    // An order the receiver lacks is made from its command; count 0 empties.
    DriverCommands fresh;
    wire.Seek(0, 0);
    // The same record is read by a queue without entries, so both orders have to be made and the
    // count goes from 0 to 2.
    ASSERT_TRUE(fresh.SetReplicationData(0, wire, maker));
    EXPECT_EQ(Numbers(fresh), (std::vector<uint32_t>{5, 3}));
    EXPECT_EQ(maker.made, 2);
    CXStreamDynamicBuffer empty;
    // The next number is 9 and the count of entries is 0.
    const uint32_t words[2] = {9, 0};
    empty.Write(words, sizeof words);
    empty.Seek(0, 0);
    o.calls.clear();
    ASSERT_TRUE(local.SetReplicationData(6, empty, maker));
    EXPECT_TRUE(local.IsEmpty());
    EXPECT_EQ(o.calls, (std::vector<std::string>{"changed"}));
    // Other levels carry nothing.
    EXPECT_FALSE(local.WriteReplicationData(3, empty));
}

TEST(DriverCommands, ABrokenRecordLeavesTheEntriesAsTheyWere)
{
    DriverCommands local;
    Fill(local, 3);
    CXStreamDynamicBuffer wire;
    // next 9, two entries: number 2 with a null command, then number 0.
    const uint32_t words[] = {9, 2, 2, uint32_t(-1), (127u << 25) | 0x1FFFFFFu, 0};
    wire.Write(words, sizeof words);
    wire.Seek(0, 0);
    Maker maker;
    EXPECT_FALSE(local.SetReplicationData(0, wire, maker));
    // Number 2 exists in this queue, so a reader that applied entries as it went could already
    // have lost 1 and 3. The queue may change only once the whole record has been read.
    EXPECT_EQ(Numbers(local), (std::vector<uint32_t>{1, 2, 3}));
    // A count far beyond the record is a record that ends early.
    CXStreamDynamicBuffer huge;
    // The count claims 1,073,741,824 entries and no word follows it. At four bytes each, that
    // product wraps to 0 in 32 bits, so a size check done that way would let it pass.
    const uint32_t lie[] = {9, 0x40000000};
    huge.Write(lie, sizeof lie);
    huge.Seek(0, 0);
    EXPECT_FALSE(local.SetReplicationData(0, huge, maker));
    EXPECT_EQ(Numbers(local), (std::vector<uint32_t>{1, 2, 3}));
}

} // namespace
