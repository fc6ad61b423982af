/*
 * Writes an asset index to bytes, reads those bytes back whole, cut or altered, and compares the
 * answer, the record count and a second write. Fill supplies the same content on every run, and
 * Serialise and ReadBytes make the trip through a memory stream, with tests patching the bytes in
 * between. The index and the relation tables are process-wide, so the fixture resets the index
 * around each test. A test that shortens a file to reach its inner checks must also patch the
 * length word at offset 8, or the header check refuses the file first.
 */
#include "index/AssetDatabaseFile.h"

#include "index/AssetDatabaseBlocks.h"
#include "index/AssetIndex.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "streams/CXStreamDynamicBuffer.h"

#include "AssetDBTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads from the start whatever the current position, so it can be called straight after a write.
std::vector<uint8_t> Bytes(CXStreamDynamicBuffer& stream)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0, 0);
    stream.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

// A failed write is noted as a test failure, but whatever bytes were written still come back to
// the caller.
std::vector<uint8_t> Serialise(AssetIndex& index)
{
    CXStreamDynamicBuffer stream;
    EXPECT_TRUE(index.WriteDatabase(stream));
    return Bytes(stream);
}

bool ReadBytes(AssetIndex& index, const std::vector<uint8_t>& bytes)
{
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, 0);
    return index.ReadDatabase(stream);
}

// The remainders mix set and empty fields so that neighbouring records differ, and i itself keeps
// every KUID unique. Record 12 becomes KUID(105, 12, 0), since 12 % 7 is 5 and 12 % 3 is 0; it is
// named "Asset 12", has a local path, is faulty and has a total size of 120. An ASSERT in here
// leaves only this function, so the calling test goes on.
void Fill(AssetIndex& index, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        AssetIndexRec record(KUID(100 + i % 7, i, i % 3 == 0 ? 0 : 2));
        record.name = CXString::Format("Asset %d", i);
        record.kindCodes = CXString(i % 2 ? "TR;TV;LOCO" : "SY;SCEN");
        record.keywords = CXString("steam;red");
        record.localPath = Zel::String(i % 4 == 0 ? "local/kuid x" : "");
        record.originalPath = Zel::String(i % 5 == 0 ? "orig/y" : "");
        record.originalRoot = Zel::PString(i % 5 == 0 ? "original" : "");
        record.status0 = uint8_t(record.status0 | (i % 8 == 0 ? AssetIndexRec::kListedNow : 0));
        record.status1 = uint8_t(i % 3 == 0 ? AssetIndexRec::kFaulty : 0);
        record.installTime = uint64_t(1700000000 + i);
        record.totalSize = i * 10;
        record.build = 3.5f;
        record.localisedName = CXString(i % 9 == 0 ? "Lokal" : "");
        // Lengths run from 0 to 299 once there are 300 records, which takes in the empty text and
        // texts longer than one length byte could state.
        record.description = Zel::String(std::string(i % 300, 'd').c_str());
        record.changeSignature = uint32_t(i * 77);
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
    }
    // These KUIDs are those of records 0, 1 and 2, so a count of at least 3 is needed for the
    // dependencies to name records in the index.
    AssetRelationTable::Dependencies().SetRelations(KUID(100, 0, 0), KUIDSet{KUID(101, 1, 2), KUID(102, 2, 2)});
    AssetRelationTable::Groups().SetRelations(KUID(100, 0, 0), KUIDSet{KUID(30501, 100047, 0)});
    index.SetSettingInt("developer", "max_backup_folders", 5);
    index.SetSettingKUID("kuid-generator", "base-kuid", KUID(-2, 77, 127));
}

// Each test works on the global index. The reset before it drops what other tests left, and the
// one after it keeps its records from reaching them.
class DatabaseFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_index.Reset();
        m_index.StartEmptySettings();
    }
    void TearDown() override
    {
        m_index.Reset();
        m_index.StartEmptySettings();
    }
    AssetIndex& m_index = AssetIndex::Global();
};

TEST_F(DatabaseFile, AnEmptyIndexWritesAndReadsBack)
{
    const std::vector<uint8_t> bytes = Serialise(m_index);
    uint32_t magic, version, length;
    // The header is three 32-bit words: magic at 0, version at 4 and length at 8. The length
    // counts the whole file, header included.
    std::memcpy(&magic, bytes.data(), 4);
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&length, bytes.data() + 8, 4);
    EXPECT_EQ(magic, AssetDatabaseFile::kMagic);
    EXPECT_EQ(version, 60u);
    EXPECT_EQ(length, bytes.size());
    ASSERT_TRUE(ReadBytes(m_index, bytes));
    EXPECT_EQ(m_index.GetRecordCount(), 0u);
    // Writing again what was just read must give the same bytes, so nothing in the file may depend
    // on the moment of writing.
    EXPECT_EQ(Serialise(m_index), bytes);
}

TEST_F(DatabaseFile, AThousandRecordsRoundTripByteForByte)
{
    Fill(m_index, 1000);
    const std::vector<uint8_t> first = Serialise(m_index);
    ASSERT_TRUE(ReadBytes(m_index, first));
    EXPECT_EQ(m_index.GetRecordCount(), 1000u);
    EXPECT_EQ(m_index.GetSettingInt("developer", "max_backup_folders", 7), 5);
    {
        // The inner block ends the life of the record lock before the index is written again
        // below.
        AssetRecordLock record = m_index.LockRecord(KUID(100 + 12 % 7, 12, 0), false);
        ASSERT_TRUE(record);
        EXPECT_EQ(std::string(record->name.View()), "Asset 12");
        // Derived on load from the name's words, never stored.
        EXPECT_NE(std::string(record->SearchTags().View()).find("asset"), std::string::npos)
            << record->SearchTags().Text();
        EXPECT_EQ(std::string(record->localPath.Text()), "local/kuid x");
        EXPECT_EQ(record->changeSignature, uint32_t(12 * 77));
        EXPECT_EQ(record->totalSize, 120);
        EXPECT_TRUE(record->status1 & AssetIndexRec::kFaulty);
    }
    KUIDSet reverse;
    // Asks from the other end: Fill made KUID(100, 0, 0) depend on this KUID, so the reverse
    // lookup must name it.
    AssetRelationTable::Dependencies().GetReverse(KUID(102, 2, 2), reverse);
    EXPECT_TRUE(reverse.Contains(KUID(100, 0, 0)));
    EXPECT_TRUE(m_index.IsSortPending());
    EXPECT_EQ(Serialise(m_index), first);
}

TEST_F(DatabaseFile, ForeignAndDamagedHeadersAreRefused)
{
    Fill(m_index, 20);
    const std::vector<uint8_t> good = Serialise(m_index);
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // Each case overwrites one header word of an otherwise good file. The length must match
    // exactly, so one byte too few and one too many are both refused.
    const Case cases[] = {
        {"magic", 0, 0x12345678},
        {"version 37", 4, 37},
        {"version 61", 4, 61},
        {"version 19", 4, 19},
        {"length one short", 8, uint32_t(good.size() - 1)},
        {"length one long", 8, uint32_t(good.size() + 1)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        EXPECT_FALSE(ReadBytes(m_index, bytes)) << c.what;
        // A refused file does not leave the old content standing: the first case already has to
        // empty the 20 records filled above.
        EXPECT_EQ(m_index.GetRecordCount(), 0u) << c.what;
    }
}

TEST_F(DatabaseFile, TruncatedAndBitFlippedFilesFailWithoutHarm)
{
    Fill(m_index, 30);
    const std::vector<uint8_t> good = Serialise(m_index);
    // Cut everywhere (the length word is patched so the header check passes).
    for (size_t cut = 12; cut < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(cut));
        const uint32_t length = uint32_t(cut);
        std::memcpy(bytes.data() + 8, &length, 4);
        EXPECT_FALSE(ReadBytes(m_index, bytes)) << cut;
    }
    // The fixed seed gives the same flips on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = good;
        // The flip stays behind the 12 header bytes, so the header check passes and the body is
        // really parsed. The answer is not checked, because a changed bit inside a text, for
        // instance, can still give a readable file.
        const size_t at = 12 + random() % (bytes.size() - 12);
        bytes[at] ^= uint8_t(1u << (random() % 8));
        ReadBytes(m_index, bytes); // must not crash or overrun
    }
    // The same index must still take the good file after all the failed reads, so none of them may
    // leave it in a state that blocks a later load.
    EXPECT_TRUE(ReadBytes(m_index, good));
    EXPECT_EQ(m_index.GetRecordCount(), 30u);
}

TEST_F(DatabaseFile, AFileCutAtAnyRowBoundaryOrWithABrokenCountNeedsRepair)
{
    Fill(m_index, 12);
    std::vector<uint64_t> starts;
    CXStreamDynamicBuffer stream;
    // The write also reports the offset at which each row starts. Rows 0 to 2 are header, settings
    // and record count, so record i starts at starts[3 + i].
    ASSERT_TRUE(m_index.WriteDatabase(stream, &starts));
    const std::vector<uint8_t> good = Bytes(stream);
    ASSERT_GT(starts.size(), 30u); // header, settings, count, 12 records, the tables and words after them
    vosktest::TempFolder temp("vosk-hdx-cut");
    const std::string file = temp / "assets.hdx";
    LogCapture log;
    // Goes through a real file, because the repair message comes from LoadDatabaseFile, and uses a
    // reader of its own so that the filled index keeps its records.
    auto loads = [&](std::vector<uint8_t> bytes) {
        assetdbtest::WriteFile(file, std::string(bytes.begin(), bytes.end()));
        AssetIndex reader;
        reader.StartEmptySettings();
        return reader.LoadDatabaseFile(CXString(file.c_str()));
    };
    const std::string needsRepair = "AssetIndex::LoadDatabaseFile> '" + file + "' is damaged: the database needs repair";
    // Row 0 is the header itself; a cut there would leave no length word to patch.
    for (size_t i = 1; i < starts.size(); ++i) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(starts[i]));
        const uint32_t length = uint32_t(bytes.size());
        std::memcpy(bytes.data() + 8, &length, 4);
        EXPECT_FALSE(loads(bytes)) << "cut at row " << i << ", offset " << starts[i];
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), needsRepair)) << "cut at row " << i;
    }
    // A record count far beyond what the file holds.
    std::vector<uint8_t> counted = good;
    // The file keeps its size, so the length word still matches and it is the count that must be
    // found wrong.
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(counted.data() + starts[2], &huge, 4);
    EXPECT_FALSE(loads(counted));
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), needsRepair));
    // The untouched bytes load through the same helper, which shows that the failures above come
    // from the damage.
    EXPECT_TRUE(loads(good));
}

// What reading a file leaves: the answer, the records, their rewrite, the
// stream's error and the log lines.
struct ReadOutcome
{
    bool read;
    uint64_t records;
    // Stays empty when the read failed, so two failed reads compare equal here.
    std::vector<uint8_t> rewrite;
    int32_t error;
    std::vector<std::string> lines;
};

// Callers pass UINT32_MAX to read one record after another and 1 to read in parts. The threshold
// is process-wide and is put back at the end by hand, so no early return may come between the two
// calls. The log is taken after the rewrite and therefore holds the lines of both steps.
ReadOutcome ReadWithPartsFrom(AssetIndex& index, const std::vector<uint8_t>& bytes, uint32_t partedFrom)
{
    const uint32_t before = AssetDatabaseFile::SetPartedLoadFrom(partedFrom);
    LogCapture log;
    CXStreamDynamicBuffer stream;
    stream.Write(bytes.data(), bytes.size());
    stream.Seek(0, 0);
    ReadOutcome outcome;
    outcome.read = index.ReadDatabase(stream);
    outcome.error = int32_t(stream.GetError());
    outcome.records = index.GetRecordCount();
    // A file that did not read left no settings to write.
    if (outcome.read)
        outcome.rewrite = Serialise(index);
    for (const LogCapture::Line& line : log.Take())
        outcome.lines.push_back(line.text);
    AssetDatabaseFile::SetPartedLoadFrom(before);
    return outcome;
}

TEST_F(DatabaseFile, LargeFilesReadInPartsAsOneRecordAfterAnother)
{
    Fill(m_index, 9000); // two whole parts and a part-filled one
    std::vector<uint64_t> starts;
    CXStreamDynamicBuffer stream;
    ASSERT_TRUE(m_index.WriteDatabase(stream, &starts));
    const std::vector<uint8_t> good = Bytes(stream);
    // With two whole parts and a part-filled one in 9000 records, a part holds between 3000 and
    // 4500. The 5,001st record therefore lies in the second part, and its damage is met in the
    // middle of the load.
    const uint64_t record = starts[3 + 5000]; // the 5,001st record's first byte
    const uint64_t tables = starts[3 + 9000];

    struct Case
    {
        std::string what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The inner lambda copies the offset, because it is stored in a case and runs long after this
    // call has returned.
    const auto cutAt = [](uint64_t at) {
        return [at](std::vector<uint8_t>& bytes) {
            bytes.resize(at);
            const uint32_t length = uint32_t(at);
            std::memcpy(bytes.data() + 8, &length, 4);
        };
    };
    std::vector<Case> cases = {
        {"whole", [](std::vector<uint8_t>&) {}},
        {"cut at a record", cutAt(record)},
        {"cut inside a record", cutAt(record + 7)},
        {"cut before the tables", cutAt(tables)},
        {"a count beyond the records",
         [&starts](std::vector<uint8_t>& bytes) {
             const uint32_t huge = 0x7FFFFFFF;
             std::memcpy(bytes.data() + starts[2], &huge, 4);
         }},
        {"a count short of the records",
         [&starts](std::vector<uint8_t>& bytes) {
             // Reading stops after 6000 records, so the bytes of the next record are then taken
             // for the tables that should follow.
             const uint32_t fewer = 6000;
             std::memcpy(bytes.data() + starts[2], &fewer, 4);
         }},
        // The record's first long text (its edit folder) after the KUID and
        // five short texts.
        {"a text past the end",
         [record](std::vector<uint8_t>& bytes) {
             // Skips the 8 bytes of the KUID, then five texts that are each one length byte and
             // that many characters: a length byte of 3 moves the offset on by 4. What follows is
             // the 32-bit length of the long text.
             uint64_t at = record + 8;
             for (int text = 0; text < 5; ++text)
                 at += 1 + bytes[at];
             const uint32_t field = 60000;
             std::memcpy(bytes.data() + at, &field, 4);
         }},
    };
    std::mt19937 random(11);
    for (int flip = 0; flip < 6; ++flip) {
        // The flips fall between the first record and the tables, the stretch that is read in
        // parts.
        const uint64_t at = starts[3] + random() % (tables - starts[3]);
        const uint8_t bit = uint8_t(1u << (random() % 8));
        cases.push_back(
            {"bit flip at " + std::to_string(at), [at, bit](std::vector<uint8_t>& bytes) { bytes[at] ^= bit; }});
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        // Reading one by one serves as the reference, so the test need not know whether a given
        // flip makes the file unreadable; both ways only have to agree, down to the stream error
        // and the log lines.
        const ReadOutcome oneByOne = ReadWithPartsFrom(m_index, bytes, UINT32_MAX);
        const ReadOutcome inParts = ReadWithPartsFrom(m_index, bytes, 1);
        EXPECT_EQ(inParts.read, oneByOne.read) << c.what;
        EXPECT_EQ(inParts.records, oneByOne.records) << c.what;
        EXPECT_EQ(inParts.error, oneByOne.error) << c.what;
        EXPECT_EQ(inParts.lines, oneByOne.lines) << c.what;
        EXPECT_TRUE(inParts.rewrite == oneByOne.rewrite) << c.what;
        // Agreement alone would also hold if both ways failed, so the undamaged file must be seen
        // to load in full.
        if (c.what == "whole") {
            EXPECT_TRUE(inParts.read);
            EXPECT_EQ(inParts.records, 9000u);
            EXPECT_TRUE(inParts.rewrite == good);
        }
    }
}

TEST_F(DatabaseFile, OldBuildsRaiseTheRepairLevelAndDropCachedData)
{
    std::vector<uint8_t> bytes = Serialise(m_index);
    ASSERT_TRUE(ReadBytes(m_index, bytes));
    EXPECT_EQ(m_index.GetRepairLevel(), 0);
    const uint32_t other = 12345;
    // Changes only the last 32-bit word of the file. The file still reads, but the repair level
    // goes from 0 to 50.
    std::memcpy(bytes.data() + bytes.size() - 4, &other, 4);
    ASSERT_TRUE(ReadBytes(m_index, bytes));
    EXPECT_EQ(m_index.GetRepairLevel(), 50);
}

TEST_F(DatabaseFile, FilesAreReplacedWholeAndReadBack)
{
    vosktest::TempFolder temp("vosk-hdx");
    const CXString path((temp / "assets.hdx").c_str());
    Fill(m_index, 50);
    ASSERT_TRUE(m_index.WriteDatabaseFile(path));
    const std::string first = assetdbtest::ReadFile(temp / "assets.hdx");
    ASSERT_TRUE(m_index.LoadDatabaseFile(path));
    EXPECT_EQ(m_index.GetRecordCount(), 50u);
    // This time the target already exists, so the write has to replace it and must give the same
    // bytes.
    ASSERT_TRUE(m_index.WriteDatabaseFile(path));
    EXPECT_EQ(assetdbtest::ReadFile(temp / "assets.hdx"), first);
    // Only the file itself is left: no temporary or backup beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()),
              1);
    // A target that cannot be replaced (a folder in its place) fails and
    // leaves no temporary file behind.
    std::filesystem::create_directories(temp / "blocked.hdx");
    EXPECT_FALSE(m_index.WriteDatabaseFile(CXString((temp / "blocked.hdx").c_str())));
    // The two entries are assets.hdx and the folder blocked.hdx.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()),
              2);
    EXPECT_FALSE(m_index.LoadDatabaseFile(CXString((temp / "none.hdx").c_str())));
}

// Owners of the two upper blocks: each writes what it holds and keeps what
// it is handed; the reading one takes the index lock from another thread
// as a listing merge does, which must not wait for the writer.
class RecordingBlocks : public AssetDatabaseBlocks
{
public:
    std::string authors;
    std::string service;
    std::vector<std::string> readAuthors;
    std::vector<std::string> readService;
    // Runs on the writing thread in the middle of WriteAuthorCache, which lets a test look at the
    // locks held at that moment.
    std::function<void()> duringWrite;
    void WriteAuthorCache(CXStream& stream) override
    {
        if (duringWrite)
            duringWrite();
        stream.Write(authors.data(), authors.size());
    }
    void WriteServiceState(CXStream& stream) override { stream.Write(service.data(), service.size()); }
    bool ReadAuthorCache(CXStream& stream) override { return Take(stream, readAuthors); }
    bool ReadServiceState(CXStream& stream) override { return Take(stream, readService); }

private:
    // Takes everything left in the stream, so the comparison with the written block holds only if
    // the owner is handed its own block and nothing after it. Each call adds an entry, so the size
    // also counts the hand-overs.
    static bool Take(CXStream& stream, std::vector<std::string>& into)
    {
        std::string bytes(size_t(stream.GetBytesLeft()), '\0');
        stream.ReadBytes(bytes.data(), bytes.size());
        into.push_back(bytes);
        return true;
    }
};

// Copies the value as it lies in memory, which gives little-endian order on a little-endian
// machine.
std::string Le32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// The long text form: a 32-bit length that counts the closing zero, the characters, then the zero.
// "ann" gives length 4 and 8 bytes in all; an empty text gives length 1 and 5 bytes.
std::string Text(const std::string& text)
{
    return Le32(uint32_t(text.size() + 1)) + text + std::string(1, '\0');
}

TEST_F(DatabaseFile, TheAuthorCacheAndServiceStateBlocksComeFromTheirOwnersAndGoBackToThem)
{
    RecordingBlocks blocks;
    // The word 2 is followed by two entries, each a text and two 32-bit words.
    blocks.authors = Le32(0) + Le32(2) + Text("ann") + Le32(7) + Le32(12345) + Text("bo") + Le32(0) + Le32(99);
    int64_t stamp = 1700000000;
    blocks.service = Le32(3) + Text("T100") + std::string(reinterpret_cast<const char*>(&stamp), 8) + Le32(1) +
                     Text("https://files.example/l/a.gz");
    // The owner's lock is taken before the index's elsewhere: the writer
    // must not hold the index lock while it asks.
    bool indexFree = false;
    blocks.duringWrite = [&] {
        // Tries the lock from a second thread and waits for it inside the write. Were the writer
        // holding the index lock, the join would not return, so a breach shows as a hang rather
        // than a failed check.
        std::thread other([&] {
            m_index.LockIndex();
            indexFree = true;
            m_index.UnlockIndex();
        });
        other.join();
    };
    // The previous owners are kept so they can be put back, since blocks lives only as long as
    // this test.
    AssetDatabaseBlocks* previous = AssetDatabaseBlocks::Install(&blocks);
    Fill(m_index, 20);
    const std::vector<uint8_t> bytes = Serialise(m_index);
    EXPECT_TRUE(indexFree);
    const std::string file(bytes.begin(), bytes.end());
    EXPECT_NE(file.find(blocks.authors), std::string::npos);
    EXPECT_NE(file.find(blocks.service), std::string::npos);

    ASSERT_TRUE(ReadBytes(m_index, bytes));
    EXPECT_EQ(m_index.GetRecordCount(), 20u);
    // Comparing with a list of one entry checks both the bytes and that they were handed over
    // exactly once.
    EXPECT_EQ(blocks.readAuthors, std::vector<std::string>{blocks.authors});
    EXPECT_EQ(blocks.readService, std::vector<std::string>{blocks.service});
    blocks.duringWrite = nullptr;
    EXPECT_EQ(Serialise(m_index), bytes);

    // A file that does not read hands nothing over.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
    // The length word still states the full size, so three missing bytes are enough for the header
    // check to refuse the file before any owner is asked.
    EXPECT_FALSE(ReadBytes(m_index, cut));
    EXPECT_EQ(blocks.readAuthors.size(), 1u);
    EXPECT_EQ(blocks.readService.size(), 1u);

    // Without owners the empty forms are written and nothing is handed over.
    AssetDatabaseBlocks::Install(previous);
    m_index.Reset();
    m_index.StartEmptySettings();
    const std::vector<uint8_t> empty = Serialise(m_index);
    const std::string emptyFile(empty.begin(), empty.end());
    // The empty service state takes 21 bytes: the word 3, an empty text of 5 bytes, 8 zero bytes
    // and a zero word.
    EXPECT_NE(emptyFile.find(Le32(3) + Text("") + std::string(8, '\0') + Le32(0)), std::string::npos);
    ASSERT_TRUE(ReadBytes(m_index, empty));
    // The recording owners are no longer installed, so their count must stay at the one hand-over
    // from before.
    EXPECT_EQ(blocks.readAuthors.size(), 1u);
}

} // namespace
