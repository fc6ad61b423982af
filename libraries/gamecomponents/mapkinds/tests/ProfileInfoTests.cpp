/*
 * Checks how ProfileInfo reads, writes and compares its seven data blocks. The files are built by
 * hand so that the length and the digits of a block both tell its index, which makes a block read
 * into the wrong place show at once. The tests read such files, whole or damaged, and compare the
 * blocks as text.
 */
#include "MapKindsTestSupport.h"

#include "specs/ProfileInfo.h"

using namespace kindstest;

namespace {

// A "profile.dat" of a version whose blocks hold "0", "11", "222", ... (block i: i + 1 bytes of digit i).
std::vector<uint8_t> ProfileFile(uint32_t version)
{
    std::vector<uint8_t> out;
    PutU32(out, version);
    for (uint32_t b = 0; b < ProfileInfo::kBlockCount; ++b) {
        // A block the version does not have leaves nothing in the file, not even a length of zero.
        if (!ProfileInfo::VersionHasBlock(version, b))
            continue;
        // The length goes before the bytes: block 2 is the word 3 followed by "222".
        PutU32(out, b + 1);
        out.insert(out.end(), b + 1, uint8_t('0' + b));
    }
    return out;
}

std::string BlockText(ProfileInfo& info, uint32_t b)
{
    CXStreamDynamicBuffer& block = info.Block(b);
    return std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize());
}

} // namespace

TEST(ProfileInfo, EmptyBlocksAreWrittenAsThirtyTwoBytes)
{
    ProfileInfo info;
    EXPECT_FALSE(info.HasData());
    CXStreamDynamicBuffer out;
    info.WriteData(out);
    std::vector<uint8_t> expected;
    // The version and seven zero lengths make eight words, 32 bytes.
    PutU32(expected, 4);
    for (int i = 0; i < 7; ++i)
        PutU32(expected, 0);
    EXPECT_EQ(Bytes(out), expected);
    ProfileInfo fresh;
    EXPECT_TRUE(info.Equals(fresh));
}

TEST(ProfileInfo, EachVersionHoldsItsOwnBlocks)
{
    struct Case
    {
        uint32_t version;
        std::vector<uint32_t> blocks;
    };
    // Blocks did not join in index order: version 1 has block 4, but block 1 comes with version 2.
    // A reader therefore has to ask for each block whether the version holds it, and cannot go by
    // a count.
    const Case cases[] = {
        {0, {0, 2, 3}}, {1, {0, 2, 3, 4}}, {2, {0, 1, 2, 3, 4}}, {3, {0, 1, 2, 3, 4, 5}}, {4, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ProfileInfo info;
        ReadStream in(ProfileFile(c.version));
        ASSERT_TRUE(info.ReadData(in.stream));
        for (uint32_t b = 0; b < ProfileInfo::kBlockCount; ++b) {
            // The expected blocks come from the list written out above, because ProfileFile itself
            // asks VersionHasBlock and would agree with a wrong answer.
            const bool present = std::find(c.blocks.begin(), c.blocks.end(), b) != c.blocks.end();
            EXPECT_EQ(BlockText(info, b), present ? std::string(b + 1, char('0' + b)) : std::string()) << b;
        }
        EXPECT_TRUE(info.HasData());
    }
    // Version 4 written back is the file read.
    ProfileInfo info;
    const std::vector<uint8_t> v4 = ProfileFile(4);
    ReadStream in(v4);
    ASSERT_TRUE(info.ReadData(in.stream));
    CXStreamDynamicBuffer out;
    info.WriteData(out);
    EXPECT_EQ(Bytes(out), v4);
}

TEST(ProfileInfo, LaterVersionsAndDamagedFilesAreRefusedAndChangeNothing)
{
    CapturedLog log;
    std::vector<uint8_t> v5 = ProfileFile(4);
    v5[0] = 5;
    std::vector<uint8_t> huge = ProfileFile(4);
    const uint32_t big = 0xFFFFFFF0u; // the first block's length
    // Bytes 4 to 7 are the length of block 0, right after the version.
    std::memcpy(huge.data() + 4, &big, 4);
    std::vector<uint8_t> cut = ProfileFile(4);
    // This cuts into block 6, so the six blocks before it are whole when the read fails. None of
    // them may be kept, which the check for an empty block 0 shows.
    cut.resize(cut.size() - 3);
    std::vector<uint8_t> noVersion = {1, 0};
    for (const std::vector<uint8_t>* file : {&v5, &huge, &cut, &noVersion}) {
        ProfileInfo info;
        info.Block(2).Write("kept", 4);
        ReadStream in(*file);
        EXPECT_FALSE(info.ReadData(in.stream));
        EXPECT_EQ(BlockText(info, 2), "kept");
        EXPECT_EQ(BlockText(info, 0), "");
    }
    EXPECT_TRUE(log.Has("ProfileInfo::ReadData>"));
}

TEST(ProfileInfo, ReadsAppendAndEqualityWeighsEveryBlock)
{
    ProfileInfo a, b;
    a.Block(3).Write("xy", 2);
    ReadStream in(ProfileFile(0));
    ASSERT_TRUE(a.ReadData(in.stream));
    // Reading adds to what a block already holds, so a caller that wants just the file's data has
    // to clear the blocks first.
    EXPECT_EQ(BlockText(a, 3), "xy3333");
    EXPECT_FALSE(a.Equals(b));
    a.ClearBlocks();
    EXPECT_TRUE(a.Equals(b));
    a.SetName(Zel::PString("Session"));
    EXPECT_FALSE(a.Equals(b));
    b.SetName(Zel::PString("Session"));
    EXPECT_TRUE(a.Equals(b));
    a.Block(6).Write("a", 1);
    b.Block(6).Write("b", 1);
    EXPECT_FALSE(a.Equals(b));
    // Reset drops the name as well as the blocks.
    a.Reset();
    EXPECT_FALSE(a.HasData());
    EXPECT_TRUE(a.GetName().IsNull());
}
