/*
 * Checks a stream that shows a byte range of an archive as a file of its own: where reads and
 * seeks stop, which errors they leave, and how members sharing one archive stream behave across
 * threads. Each byte of the test archive equals its offset, so a member's byte k must read as the
 * member's start plus k.
 */
#include "AccessorTestSupport.h"
#include "TestSupport.h"
#include "streams/CXStreamHolvarAssetArchived.h"
#include "streams/CXStreamHolvarAssetFile.h"
#include "text/CXString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace accessortest;

namespace {

// A member of 10 bytes at offset 20 of a 100-byte archive.
struct Member
{
    explicit Member(const std::string& path)
    {
        std::string bytes(100, '\0');
        // Offsets stop at 99, so each value fits a char whether or not char is signed.
        for (int i = 0; i < 100; ++i)
            bytes[size_t(i)] = char(i);
        WriteFile(path, bytes);
        archive = new CXStreamHolvarAssetFile(CXString(path.c_str()), 1);
        member = new CXStreamHolvarAssetArchived(archive, 20, 10);
    }
    ~Member()
    {
        member->Release();
        archive->Release();
    }
    CXStreamHolvarAssetFile* archive;
    CXStreamHolvarAssetArchived* member;
};

} // namespace

TEST(ArchivedMemberStream, AReadPastTheMemberStopsAtItsEndWithMinus3)
{
    // Declared before the member: destruction runs in reverse, so the streams are released before
    // the folder object goes.
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    char buffer[16] = {};
    // 16 bytes are asked for and the member has 10, so the read gives archive bytes 20 to 29 and
    // not the ones that follow them.
    EXPECT_EQ(m.member->ReadBytes(buffer, 16), 10u);
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(buffer[9], 29);
    EXPECT_FALSE(m.member->IsReadable()) << "end bit";
    EXPECT_EQ(m.member->GetError(), CXResultEndOfData);
    EXPECT_EQ(m.member->ReadBytes(buffer, 1), 0u);
    EXPECT_EQ(m.member->GetError(), CXResultEndOfData);
}

TEST(ArchivedMemberStream, SeekingToTheSizeSetsTheEndBitAndBackClearsIt)
{
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    EXPECT_EQ(m.member->Seek(10, 0), 10);
    EXPECT_FALSE(m.member->IsReadable());
    EXPECT_EQ(m.member->Seek(50, 0), 10) << "never past the size";
    EXPECT_FALSE(m.member->IsReadable());
    EXPECT_EQ(m.member->Seek(4, 0), 4);
    EXPECT_TRUE(m.member->IsReadable());
    char byte = 0;
    // The seek to 4 must move the read position as well as clear the end bit: member byte 4 is
    // archive byte 24.
    EXPECT_EQ(m.member->ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, 24);
}

TEST(ArchivedMemberStream, WritingWritesNothingAndIsNotHandled)
{
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    EXPECT_EQ(m.member->Write("x", 1), 0u);
    EXPECT_EQ(m.member->GetError(), CXResultNotHandled);
}

TEST(ArchivedMemberStream, AMemberPastTheArchiveEndReadsShortWithMinus17)
{
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    // The member claims bytes 95 to 104, but the archive ends after 99, so 5 of the 10 exist. The
    // error differs from the one for a member's own end.
    auto* beyond = new CXStreamHolvarAssetArchived(m.archive, 95, 10);
    char buffer[10];
    EXPECT_EQ(beyond->ReadBytes(buffer, 10), 5u);
    EXPECT_EQ(beyond->GetError(), CXResultOtherFailure);
    CXString text;
    beyond->GetDescription(text);
    EXPECT_STREQ(text.Text(), CXString::Format("CXStreamHolvarAssetArchived{CXStreamHolvarAssetFile{%s}}",
                                               (temp / "archive.hvarc").c_str())
                                  .Text());
    beyond->Release();
}

TEST(ArchivedMemberStream, ReadsWaitForTheArchiveReadLock)
{
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    std::atomic<bool> done{false};
    char buffer[4] = {};
    std::thread reader;
    {
        // Taken before the thread starts, so the reader cannot get in first.
        std::lock_guard<std::mutex> hold(ArchiveReadLock);
        reader = std::thread([&] {
            m.member->ReadBytes(buffer, 4);
            done.store(true);
        });
        // Gives the reader time to reach the lock. A thread that starts late cannot fail the
        // check, since done is still false then.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(done.load()) << "a read while another holds the lock";
    }
    // Must stay outside the block above: joining with the lock still held would wait forever for a
    // reader that is waiting for the lock.
    reader.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(buffer[0], 20);
    EXPECT_EQ(buffer[3], 23);
}

TEST(ArchivedMemberStream, MembersOfOneArchiveReadOnTwoThreadsEachGetTheirOwnBytes)
{
    vosktest::TempFolder temp("vosk-member");
    Member m(temp / "archive.hvarc");
    // A second member over the same archive stream, further on.
    CXStreamHolvarAssetArchived* other = new CXStreamHolvarAssetArchived(m.archive, 60, 30);
    std::atomic<int> wrong{0};
    const auto readMany = [&wrong](CXStreamHolvarAssetArchived* member, int first, int size) {
        for (int turn = 0; turn < 300; ++turn) {
            // Wraps inside the member: turn 37 with size 10 gives 7, so the first member expects
            // 27. The ranges 20 to 29 and 60 to 89 do not overlap, so a byte taken at the other
            // member's position counts as wrong.
            const int at = turn % size;
            member->Seek(at, 0);
            char byte = 0;
            if (member->ReadBytes(&byte, 1) != 1 || byte != char(first + at))
                ++wrong;
        }
    };
    std::thread a(readMany, m.member, 20, 10);
    std::thread b(readMany, other, 60, 30);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    other->Release();
}
