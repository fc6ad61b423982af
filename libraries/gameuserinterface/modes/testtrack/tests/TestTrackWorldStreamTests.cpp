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
    bool Take(CXStream& stream, uint64_t length, const std::string& what)
    {
        std::string text(size_t(length), '\0');
        stream.ReadBytes(text.data(), length);
        calls.push_back(what + "=" + text);
        return true;
    }

    const char* names[kSectionCount] = {"track", "objects", "trains", "drivers"};
    std::vector<std::string> calls;
};

uint64_t U64At(const CXStreamDynamicBuffer& buffer, size_t at)
{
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
    EXPECT_EQ(other.calls, (std::vector<std::string>{"empty", "ground=ground", "track=track", "objects=objects",
                                                     "trains=train", "scripts", "drivers=drivers"}));
}

TEST(TestTrackWorldStream, LengthsBeyondTheStreamAreRefused)
{
    WorldPartsFake world;
    CXStreamDynamicBuffer whole;
    ASSERT_TRUE(TestTrackSaveWorldState(world, whole));
    const std::string bytes(reinterpret_cast<const char*>(whole.GetData()), size_t(whole.GetSize()));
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

} // namespace
