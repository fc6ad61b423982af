/*
 * Checks the byte framing of saved worlds and snapshots, using fakes in place of the real world
 * parts. The fakes write short known texts or bytes, so offsets in the stream can be worked out by
 * hand, and they log their load calls, so the order of loading can be compared as a list. A world
 * is saved, then loaded back whole or cut short; a snapshot held in memory gets the same
 * treatment.
 */
#include "worker/TestTrackWorldStream.h"

#include "streams/CXStreamDynamicBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each part writes its name; a loader reads only as much as it is told.
class WorldPartsFake : public TestTrackWorldParts
{
public:
    bool SaveGround(CXStream& stream) override { return Put(stream, "ground"); }
    bool LoadGround(CXStream& stream, uint64_t length) override { return Take(stream, length, "ground"); }
    bool SaveSection(Section section, CXStream& stream) override { return Put(stream, names[section]); }
    bool LoadSection(Section section, CXStream& stream, uint64_t length) override
    {
        // The train list reads one byte less than its section.
        return Take(stream, section == kTrains ? length - 1 : length, names[section]);
    }
    void Empty() override { calls.push_back("empty"); }
    void RunScriptsOnce() override { calls.push_back("scripts"); }

    bool Put(CXStream& stream, const std::string& text)
    {
        return stream.Write(text.data(), text.size()) == text.size();
    }
    // The text is sized by the length passed in, so the log shows how many bytes the loader
    // granted: 5 gives "track=track", while the train list's 6 less 1 gives "trains=train".
    bool Take(CXStream& stream, uint64_t length, const std::string& what)
    {
        std::string text(size_t(length), '\0');
        stream.ReadBytes(text.data(), length);
        calls.push_back(what + "=" + text);
        return true;
    }

    // Indexed by Section, so the order here must follow that enum's values.
    const char* names[kSectionCount] = {"track", "objects", "trains", "drivers"};
    std::vector<std::string> calls;
};

uint64_t U64At(const CXStreamDynamicBuffer& buffer, size_t at)
{
    // Copied as bytes because the offset need not be a multiple of 8: the first section's length
    // starts at 14.
    uint64_t value = 0;
    std::memcpy(&value, buffer.GetData() + at, 8);
    return value;
}

TEST(TestTrackWorldStream, SectionsAreFramedByTheirLengthsAndReadInOrder)
{
    WorldPartsFake world;
    CXStreamDynamicBuffer stream;
    ASSERT_TRUE(TestTrackSaveWorldState(world, stream));
    // The ground's length counts its data, a section's its own 8 bytes too.
    EXPECT_EQ(U64At(stream, 0), 6u);
    EXPECT_EQ(U64At(stream, 14), 8u + 5u);
    EXPECT_EQ(stream.GetSize(), 8u + 6u + (8u + 5u) + (8u + 7u) + (8u + 6u) + (8u + 7u));

    stream.Seek(0, 0);
    WorldPartsFake other;
    ASSERT_TRUE(TestTrackLoadWorldState(other, stream));
    // The byte the train list leaves unread must not shift what follows: "drivers" comes out whole
    // because loading goes on from the section's stated end. The scripts run after the trains and
    // before the drivers.
    EXPECT_EQ(other.calls, (std::vector<std::string>{"empty", "ground=ground", "track=track", "objects=objects",
                                                     "trains=train", "scripts", "drivers=drivers"}));
}

TEST(TestTrackWorldStream, LengthsBeyondTheStreamAreRefused)
{
    WorldPartsFake world;
    CXStreamDynamicBuffer whole;
    ASSERT_TRUE(TestTrackSaveWorldState(world, whole));
    const std::string bytes(reinterpret_cast<const char*>(whole.GetData()), size_t(whole.GetSize()));
    // "keep" is how many bytes remain, "calls" the size of the log afterwards. With 10, the ground
    // claims 6 bytes but 2 are there, so just "empty" is logged; 14 ends right after the ground
    // and 20 inside the track's length, so the ground is logged too. One byte short of the end,
    // everything but the drivers has run: 6 calls, counting the scripts.
    struct Case
    {
        size_t keep;
        size_t calls;
    } cases[] = {{0, 1}, {4, 1}, {10, 1}, {14, 2}, {20, 2}, {bytes.size() - 1, 6}};
    for (const Case& c : cases) {
        CXStreamDynamicBuffer cut;
        cut.Write(bytes.data(), c.keep);
        cut.Seek(0, 0);
        WorldPartsFake reader;
        EXPECT_FALSE(TestTrackLoadWorldState(reader, cut)) << c.keep;
        EXPECT_EQ(reader.calls.size(), c.calls) << c.keep;
    }
}

class SnapshotPartsFake : public TestTrackSnapshotParts
{
public:
    void SaveNodeList(CXStream& stream, uint8_t kind) override
    {
        // The first byte carries the kind, so a list saved as kind 1 (0xA1) is refused when loaded
        // as kind 0, which expects 0xA0.
        const uint8_t bytes[2] = {uint8_t(0xA0 + kind), nodes};
        stream.Write(bytes, 2);
    }
    bool LoadNodeList(CXStream& stream, uint8_t kind) override
    {
        uint8_t bytes[2] = {0, 0};
        const bool whole = stream.ReadBytes(bytes, 2) == 2 && bytes[0] == 0xA0 + kind;
        nodes = bytes[1];
        calls.push_back("nodes " + std::to_string(kind));
        return whole;
    }
    void SaveObjects(CXStream& stream) override { stream.WriteByte(objects); }
    bool LoadObjects(CXStream& stream) override
    {
        calls.push_back("objects");
        return stream.ReadBytes(&objects, 1) == 1;
    }
    void RunScriptsOnce() override { calls.push_back("scripts"); }
    float GetClockTime() override { return clock; }
    void SetClockTime(float t) override { clock = t; }

    uint8_t nodes = 0, objects = 0;
    float clock = 0.0f;
    std::vector<std::string> calls;
};

TEST(TestTrackSnapshotFraming, ASnapshotCarriesItsKindStateAndTime)
{
    SnapshotPartsFake world;
    world.nodes = 7;
    world.objects = 9;
    world.clock = 12.5f;
    const std::unique_ptr<TestTrackSnapshot> restart = TestTrackTakeSnapshot(world, 0);
    // The kind comes first, then the node list's marker and count, then the objects. The time is
    // kept beside the bytes, in its own field.
    EXPECT_EQ(restart->data, (std::vector<uint8_t>{0, 0xA0, 7, 9}));
    EXPECT_FLOAT_EQ(restart->time, 12.5f);

    SnapshotPartsFake other;
    ASSERT_TRUE(TestTrackApplySnapshot(other, *restart));
    EXPECT_EQ(other.nodes, 7);
    EXPECT_EQ(other.objects, 9);
    EXPECT_FLOAT_EQ(other.clock, 12.5f);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"nodes 0", "scripts", "objects"}));

    TestTrackSnapshot empty;
    EXPECT_FALSE(TestTrackApplySnapshot(other, empty));
    TestTrackSnapshot cut = *TestTrackTakeSnapshot(world, 1);
    // Drops the node count and the objects, so the two-byte read in LoadNodeList comes up short.
    cut.data.resize(2);
    EXPECT_FALSE(TestTrackApplySnapshot(other, cut));
}

} // namespace
