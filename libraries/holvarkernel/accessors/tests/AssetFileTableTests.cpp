/*
 * Checks the process-wide limit on files that asset file streams hold open at once. A stream can
 * lose its descriptor while its reader still counts it as open, and its next access reopens the
 * file at the saved position. The tests drive this by opening more files than the limit, by
 * tracking which file was used longest ago, and by calling CloseFile directly. Most then check
 * that the open count is back to zero, so a stream left unreleased by one test would upset later
 * ones.
 */
#include "AccessorTestSupport.h"
#include "TestSupport.h"
#include "streams/CXStreamHolvarAssetFile.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace accessortest;

namespace {

// Counts the entries Linux lists for this process under /proc/self/fd. Names starting with a dot
// are the directory's own entries, not descriptors.
uint32_t OpenDescriptors()
{
    uint32_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count - 1; // the listing's own
}

// Gives each test file bytes that tell both file and offset: file 2 at offset 500 holds (14 + 500)
// % 251 = 12. As 251 is prime, the 40 files all start at different values, so a read from the
// wrong file or place shows up.
std::string Pattern(uint32_t file, uint32_t size)
{
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = char((file * 7 + i) % 251);
    return bytes;
}

// Must stay above kMaxOpenFiles, or the rotation below would never force a file closed. The thread
// test also relies on 40, as 4 threads of 10 files.
constexpr uint32_t kFiles = 40;
constexpr uint32_t kSize = 6000;
// Must divide kSize evenly, since each read is expected in full: 6000 / 500 gives 12 rounds.
constexpr uint32_t kPiece = 500;

} // namespace

TEST(AssetFileTable, FortyFilesReadInRotationHoldAtMost33DescriptorsAndResumeAtTheirByte)
{
    vosktest::TempFolder temp("vosk-filetable");
    for (uint32_t f = 0; f < kFiles; ++f)
        WriteFile(temp / ("asset/f" + std::to_string(f) + ".bin"), Pattern(f, kSize));
    // Taken before the accessor exists, so the differences below count what the accessor and its
    // streams add.
    const uint32_t before = OpenDescriptors();
    // No preload: every read goes to the file.
    auto accessor = Folder(temp / "asset");
    std::vector<CXAutoReference<CXStreamHolvarAsset>> streams(kFiles);
    uint32_t highest = 0;
    for (uint32_t f = 0; f < kFiles; ++f) {
        ASSERT_TRUE(
            accessor->OpenAssetFileForReading(streams[f], CXString(("f" + std::to_string(f) + ".bin").c_str()), 2));
        highest = std::max(highest, OpenDescriptors() - before);
    }
    // One piece from every file per round: 39 other files are read between two reads of the same
    // one, more than the table keeps open, so each read has to resume after a close.
    for (uint32_t round = 0; round * kPiece < kSize; ++round)
        for (uint32_t f = 0; f < kFiles; ++f) {
            std::string got(kPiece, '\0');
            ASSERT_EQ(streams[f]->ReadBytes(got.data(), kPiece), kPiece) << "file " << f << " round " << round;
            EXPECT_EQ(got, Pattern(f, kSize).substr(round * kPiece, kPiece)) << "file " << f << " round " << round;
            highest = std::max(highest, OpenDescriptors() - before);
        }
    EXPECT_LE(highest, CXStreamHolvarAssetFile::kMaxOpenFiles);
    EXPECT_GE(highest, CXStreamHolvarAssetFile::kMaxOpenFiles - 1) << "the table lets files stay open up to its limit";
    EXPECT_LE(CXStreamHolvarAssetFile::OpenFileCount(), CXStreamHolvarAssetFile::kMaxOpenFiles);
    // Drops the streams' references first; the counts below hold only once the files are closed.
    streams.clear();
    EXPECT_EQ(CXStreamHolvarAssetFile::OpenFileCount(), 0u);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(AssetFileTable, TheLeastRecentlyUsedFileIsClosedAndReopensAtItsPosition)
{
    vosktest::TempFolder temp("vosk-filetable");
    std::vector<CXStreamHolvarAssetFile*> streams;
    // Fills the table exactly to its limit, so the one extra open further down has to close a
    // file.
    for (uint32_t f = 0; f < CXStreamHolvarAssetFile::kMaxOpenFiles; ++f) {
        WriteFile(temp / ("f" + std::to_string(f)), Pattern(f, 64));
        streams.push_back(new CXStreamHolvarAssetFile(CXString((temp / ("f" + std::to_string(f))).c_str()), 1));
        ASSERT_TRUE(streams.back()->IsOpen());
    }
    char byte = 0;
    // File 0 read last of all but file 1: file 1 is the oldest.
    ASSERT_EQ(streams[0]->ReadBytes(&byte, 1), 1u);
    for (uint32_t f = 2; f < streams.size(); ++f)
        ASSERT_EQ(streams[f]->ReadBytes(&byte, 1), 1u);
    // From oldest to newest the order here is 1, 0, 2, 3 and up. Reading 1, then 3, then all the
    // others from 2 up leaves 0, 1, 3, 2, 4 and up.
    ASSERT_EQ(streams[1]->ReadBytes(&byte, 1), 1u);
    ASSERT_EQ(streams[3]->ReadBytes(&byte, 1), 1u);
    for (uint32_t f = 2; f < streams.size(); ++f) {
        if (f != 3) {
            ASSERT_EQ(streams[f]->ReadBytes(&byte, 1), 1u);
        }
    }
    // Now 0 is the oldest, then 1, then 3.
    WriteFile(temp / "extra", Pattern(99, 64));
    auto* extra = new CXStreamHolvarAssetFile(CXString((temp / "extra").c_str()), 1);
    EXPECT_TRUE(extra->IsOpen());
    EXPECT_FALSE(streams[0]->HoldsFile());
    EXPECT_TRUE(streams[1]->HoldsFile());
    EXPECT_TRUE(streams[3]->HoldsFile());
    EXPECT_TRUE(streams[0]->IsOpen()) << "closed behind its back, still open for its reader";
    // Reopening file 0 needs a place in a full table, which pushes out file 1, by now the oldest.
    ASSERT_EQ(streams[0]->ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, Pattern(0, 64)[1]) << "the second byte, after the reopen";
    EXPECT_TRUE(streams[0]->HoldsFile());
    EXPECT_FALSE(streams[1]->HoldsFile()) << "next oldest made room";
    extra->Release();
    for (auto* s : streams)
        s->Release();
    EXPECT_EQ(CXStreamHolvarAssetFile::OpenFileCount(), 0u);
}

TEST(AssetFileTable, AFileDeletedWhileClosedByTheTableFailsItsNextReadWithMinus6)
{
    vosktest::TempFolder temp("vosk-filetable");
    WriteFile(temp / "gone", Pattern(1, 64));
    auto* stream = new CXStreamHolvarAssetFile(CXString((temp / "gone").c_str()), 1);
    char byte = 0;
    ASSERT_EQ(stream->ReadBytes(&byte, 1), 1u);
    // Closes the file the way the table would, without having to fill the table; the position, 1,
    // is kept.
    stream->CloseFile();
    std::filesystem::remove(temp / "gone");
    EXPECT_EQ(stream->ReadBytes(&byte, 1), 0u);
    EXPECT_EQ(stream->GetError(), CXResultLimitExceeded);
    EXPECT_FALSE(stream->IsOpen());
    EXPECT_EQ(CXStreamHolvarAssetFile::OpenFileCount(), 0u);
    // Back again: the next access reopens and goes on from the saved byte.
    WriteFile(temp / "gone", Pattern(1, 64));
    // No ClearError comes before this read, so the earlier failure must not block it. The expected
    // byte is (7 + 1) % 251 = 8.
    EXPECT_EQ(stream->ReadBytes(&byte, 1), 1u);
    EXPECT_EQ(byte, Pattern(1, 64)[1]);
    stream->Release();
}

TEST(AssetFileTable, AWriterClosedByTheTableKeepsWhatItWroteAndAppendsAfterIt)
{
    vosktest::TempFolder temp("vosk-filetable");
    const std::string path = temp / "written";
    auto* stream = new CXStreamHolvarAssetFile(CXString(path.c_str()), 0x1A);
    ASSERT_TRUE(stream->IsOpen());
    EXPECT_EQ(stream->Write("abc", 3), 3u);
    stream->CloseFile();
    // The reopen must neither empty the file nor start at its beginning: "def" belongs at offset
    // 3.
    EXPECT_EQ(stream->Write("def", 3), 3u);
    stream->Release();
    EXPECT_EQ(ReadFile(path), "abcdef");
}

TEST(AssetFileTable, ReadersOnManyThreadsShareTheTable)
{
    vosktest::TempFolder temp("vosk-filetable");
    for (uint32_t f = 0; f < kFiles; ++f)
        WriteFile(temp / ("f" + std::to_string(f)), Pattern(f, 2000));
    std::vector<std::thread> threads;
    std::atomic<uint32_t> wrong{0};
    // Thread t owns files t * 10 to t * 10 + 9, so thread 2 has 20 to 29. No stream is shared,
    // only the table, and the 40 files together exceed its limit.
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<CXStreamHolvarAssetFile*> mine;
            for (uint32_t f = t * 10; f < t * 10 + 10; ++f)
                mine.push_back(new CXStreamHolvarAssetFile(CXString((temp / ("f" + std::to_string(f))).c_str()), 1));
            // 20 rounds of 100 bytes read each 2000-byte file exactly to its end.
            for (uint32_t round = 0; round < 20; ++round)
                for (uint32_t i = 0; i < mine.size(); ++i) {
                    char got[100];
                    if (mine[i]->ReadBytes(got, 100) != 100 ||
                        std::string(got, 100) != Pattern(t * 10 + i, 2000).substr(round * 100, 100))
                        ++wrong;
                }
            for (auto* s : mine)
                s->Release();
        });
    // The threads release their own streams, so the open count is final only after all have
    // joined.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(CXStreamHolvarAssetFile::OpenFileCount(), 0u);
}
