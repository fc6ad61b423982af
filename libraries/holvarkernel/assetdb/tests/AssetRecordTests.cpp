/*
 * Exercises the asset index record: how records are allocated and share texts, how a stored body
 * is read back, how the storage fields open, and what is derived from names, kinds, files and
 * configurations. OldBody builds the bytes that ReadFromStream takes, and Config turns text into
 * the TagContainer that other tests pass on. The record pool, the text table, the index and the
 * relation table are reached through static accessors, so tests share that state. Those that
 * depend on it compare counts around a step, or reset the index before filling it. The storage
 * tests work on folders created under the fixture's roots.
 */
#include "index/AssetIndexRec.h"

#include "files/HolvarAssetAccessor.h"
#include "folders/KOBAccessorServices.h"
#include "folders/KOBLocation.h"
#include "helpers/KOBTextHelpers.h"
#include "index/AssetCategoryLists.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexTextTable.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"
#include "memory/PackedHeap.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "time/CXTestClock.h"

#include "AssetDBTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A record body in the oldest layout the reader takes (version 20): every
// text in the stream's long form, no bits added by later versions.
class OldBody
{
public:
    void Kuid(const KUID& kuid) { WriteKUIDToStream(m_stream, kuid); }
    // The length comes from strlen, so a text written through here ends at its first NUL.
    void Long(const char* text) { m_stream.WriteString(text, std::strlen(text)); }
    void Bool(bool value) { m_stream.WriteByte(value ? 1 : 0); }
    void Raw(const void* bytes, uint64_t n) { m_stream.Write(bytes, n); }
    void U64(uint64_t value) { m_stream.WriteU64(value); }
    // Writing and reading share one stream position, so this goes after the last Write and before
    // the first read. The reference points into this object, which has to outlive the reading.
    CXStreamDynamicBuffer& Rewound()
    {
        m_stream.Seek(0, 0);
        return m_stream;
    }

    // kuid, kind codes, name, region, era, keywords, four storage texts,
    // related KUID, rating, 6 + 2 + 5 + 1 status bools, 3 privileges, size,
    // build, rating byte, times, description, localised name.
    void Write(const KUID& kuid, const char* kinds, const char* name, const char* localPath)
    {
        // Nothing in the body names its fields, so the order of these calls is the format: one
        // value more or less shifts whatever is read after it.
        Kuid(kuid);
        // The keywords are the same in each body written here, which lets a test look for two
        // records sharing one buffer.
        for (const char* text : {kinds, name, "", "", "steam;red"})
            Long(text);
        for (const char* text : {"", "", "", localPath})
            Long(text);
        Kuid(KUID::Null());
        // Competes with the rating byte of 2 further down: a reader that preferred the later byte
        // would end up with 2 instead of 5.
        Bool(true); // old rating: 5
        for (int i = 0; i < 6; ++i)
            Bool(i == 0);
        Bool(false); // pristine
        Bool(false); // built in
        Bool(false); // missing dependencies
        Bool(false); // ... known
        Bool(true);  // faulty: warnings copy it before 28
        Bool(false); // faulty dependencies
        Bool(false); // ... known
        for (int i = 0; i < 3; ++i)
            Bool(true);
        // Size and build go out as the four bytes they occupy in memory, so both types must stay
        // four bytes wide.
        const int32_t size = 1234;
        const float build = 3.5f;
        Raw(&size, 4);
        Raw(&build, 4);
        const uint8_t rating = 2;
        Raw(&rating, 1);
        // The first of the two times is the one a test later expects as installTime.
        U64(1700000000);
        U64(0);
        Long("a description");
        Long("");
    }

private:
    CXStreamDynamicBuffer m_stream;
};

TEST(AssetRecordPool, RecordsComeFromTheirOwnPool)
{
    auto record = std::make_unique<AssetIndexRec>(KUID(1, 2, 0));
    EXPECT_STREQ(AssetIndexRec::Pool().GetName(), "AssetIndexRec");
    // BlockUsedFor gives a non-zero answer for memory the pool handed out and 0 for an address it
    // does not own, such as the stack variable below.
    EXPECT_GT(AssetIndexRec::Pool().BlockUsedFor(record.get()), 0u);
    int onStack = 0;
    EXPECT_EQ(AssetIndexRec::Pool().BlockUsedFor(&onStack), 0u);
}

// A batch for three records places them in one block at an even spacing and returns null from the
// fourth New. Each record is still owned and freed by itself. The block goes back once the last of
// them is gone, whether or not the batch object still exists.
TEST(AssetRecordPool, BatchedRecordsShareOneChunkUntilTheLastIsFreed)
{
    PackedHeap& pool = AssetIndexRec::Pool();
    auto batch = std::make_unique<AssetIndexRec::Batch>(3);
    std::unique_ptr<AssetIndexRec> made[3];
    for (auto& record : made) {
        record = batch->New();
        ASSERT_TRUE(record);
        EXPECT_GT(pool.BlockUsedFor(record.get()), 0u);
        // Records placed side by side must each start on a boundary fit for the standard types, so
        // the spacing has to be a multiple of that alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record.get()) % alignof(std::max_align_t), 0u);
    }
    EXPECT_FALSE(batch->New());
    const ptrdiff_t stride = reinterpret_cast<uint8_t*>(made[1].get()) - reinterpret_cast<uint8_t*>(made[0].get());
    EXPECT_GE(stride, ptrdiff_t(sizeof(AssetIndexRec)));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(made[2].get()) - reinterpret_cast<uint8_t*>(made[1].get()), stride);
    // The middle record gets a text so that freeing its neighbours on both sides can be seen to
    // leave it intact.
    made[1]->name = CXString("kept after the batch");
    // Records outlive their batch and are freed in any order.
    batch.reset();
    // Kept as a bare address because the record is about to be destroyed; it is compared later but
    // not dereferenced.
    void* first = made[0].get();
    made[0].reset();
    made[2].reset();
    EXPECT_STREQ(made[1]->name.Text(), "kept after the batch");
    made[1].reset();
    // The chunk went back to the pool: the next batch of that size gets it.
    AssetIndexRec::Batch again(3);
    EXPECT_EQ(static_cast<void*>(again.New().get()), first);

    EXPECT_GT(AssetIndexRec::Batch::MostRecords(), 4096u);
    // A batch asked for zero records still has room for one: the first New succeeds and the second
    // returns null.
    AssetIndexRec::Batch none(0);
    EXPECT_TRUE(none.New());
    EXPECT_FALSE(none.New());
}

// Equal texts alone would not show sharing, so the buffers are compared by address: the kind codes
// and keywords of both records point at the same one, while each name has its own.
TEST(AssetRecordPool, LoadedRecordsShareTheirVocabularyButNotTheirNames)
{
    OldBody body;
    body.Write(KUID(7, 1, 0), "TR;LOCO", "First engine", "local/one");
    body.Write(KUID(7, 2, 0), "TR;LOCO", "Second engine", "local/two");
    CXStreamDynamicBuffer& stream = body.Rewound();
    AssetIndexRec first, second;
    // Both bodies lie back to back in one stream, so the second read depends on the first stopping
    // exactly at the end of its own body.
    ASSERT_TRUE(first.ReadFromStream(stream, 20, 1));
    ASSERT_TRUE(second.ReadFromStream(stream, 20, 1));

    EXPECT_STREQ(first.kindCodes.Text(), "TR;LOCO");
    EXPECT_EQ(first.kindCodes.Buffer(), second.kindCodes.Buffer());
    EXPECT_EQ(first.keywords.Buffer(), second.keywords.Buffer());
    EXPECT_STREQ(first.name.Text(), "First engine");
    EXPECT_STREQ(second.name.Text(), "Second engine");
    EXPECT_NE(first.name.Buffer(), second.name.Buffer());
    EXPECT_STREQ(first.localPath.Text(), "local/one");
    EXPECT_STREQ(second.localPath.Text(), "local/two");
    EXPECT_STREQ(first.description.Text(), "a description");
    EXPECT_TRUE(first.localisedName.IsEmpty());
    EXPECT_TRUE(first.regionList.IsEmpty());
    // Version 20 rules: the old rating byte wins, warnings copy faulty.
    EXPECT_EQ(first.localRating, 5);
    EXPECT_EQ(first.totalSize, 1234);
    EXPECT_FLOAT_EQ(first.build, 3.5f);
    EXPECT_TRUE(first.status1 & AssetIndexRec::kWarnings);
    EXPECT_EQ(first.installTime, 1700000000u);
}

// The table does not keep a text alive by itself: a Purge drops what no CXString holds any more.
// One text is held throughout and the other only inside a block, and the count tells them apart.
TEST(AssetRecordPool, TheTextTableDropsWhatNoRecordHolds)
{
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    // The lengths are given by hand, without the terminating NUL, and have to change with the
    // literals.
    CXString held = table.Intern("held-only-here", 14);
    {
        CXString passing = table.Intern("passing-through", 15);
        EXPECT_EQ(passing.Buffer(), table.Intern(CXString("passing-through")).Buffer());
    }
    // Runs after the block has released its text. The count is taken after the purge because the
    // table is global and may hold texts from elsewhere, so only differences from it mean
    // anything.
    table.Purge();
    const uint64_t before = table.GetCount();
    EXPECT_EQ(held.Buffer(), table.Intern("held-only-here", 14).Buffer());
    EXPECT_EQ(table.GetCount(), before);
    CXString again = table.Intern("passing-through", 15);
    // One more entry means that the text had really been dropped, since looking up the held one
    // just before left the count alone.
    EXPECT_EQ(table.GetCount(), before + 1);
    EXPECT_TRUE(table.Intern("", 0).IsEmpty());
}

// Works on 3302 texts: 3000 numbered ones, 300 that differ in their last two characters, and two
// that differ only behind a NUL. Each is interned and found again after the table has grown; then
// half are released and the rest must still be found after a purge.
TEST(AssetRecordPool, TheTextTableFindsEveryTextAgainAcrossGrowthAndPurges)
{
    AssetIndexTextTable& table = AssetIndexTextTable::Global();
    // Texts alike in length and in their first eight bytes, texts that differ
    // only in a tail byte, and texts with a NUL inside: every one its own.
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back("text-table-" + std::to_string(i));
    // The two end letters come from i % 26 and i / 26, so no pair repeats: i = 27 gives
    // "abcdefghbb" and i = 299 gives "abcdefghnl".
    for (int i = 0; i < 300; ++i)
        texts.push_back(std::string("abcdefgh") + char('a' + i % 26) + char('a' + i / 26));
    // The explicit length of 7 is needed: built from the bare literal, both strings would stop at
    // the NUL and become the same "nul".
    texts.push_back(std::string("nul\0one", 7));
    texts.push_back(std::string("nul\0two", 7));
    // These references are what keeps the entries from being purged further down.
    std::vector<CXString> held;
    for (const std::string& text : texts)
        held.push_back(table.Intern(text.data(), text.size()));
    // Room made at once for many more (as a load does) files every text
    // again where a look-up finds it, and adds none.
    const uint64_t count = table.GetCount();
    table.Reserve(200000);
    EXPECT_EQ(table.GetCount(), count);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(held[i].Length(), texts[i].size());
        EXPECT_EQ(std::string(held[i].View()), texts[i]);
        EXPECT_EQ(table.Intern(texts[i].data(), texts[i].size()).Buffer(), held[i].Buffer());
        // The copy holds the same bytes at another address, so the hash has to come from the
        // content and not from where it lies.
        EXPECT_EQ(AssetIndexTextTable::HashOf(texts[i].data(), texts[i].size()),
                  AssetIndexTextTable::HashOf(std::string(texts[i]).data(), texts[i].size()));
    }
    // Half are let go: a purge drops them and files the others again.
    for (size_t i = 0; i < held.size(); i += 2)
        held[i] = CXString();
    // Purge returns how many texts remain. The even indexes were released, so at least 1651 of the
    // 3302 survive; the global table may hold others, hence no exact number.
    const uint64_t kept = table.Purge();
    EXPECT_GE(kept, texts.size() / 2);
    for (size_t i = 1; i < texts.size(); i += 2)
        EXPECT_EQ(table.Intern(texts[i].data(), texts[i].size()).Buffer(), held[i].Buffer()) << i;
    // An unchanged count shows that the survivors were found and not entered a second time.
    EXPECT_EQ(table.GetCount(), kept);
    // A dropped text comes back as a new entry with the same bytes.
    const CXString again = table.Intern(texts[0].data(), texts[0].size());
    EXPECT_EQ(std::string(again.View()), texts[0]);
    EXPECT_EQ(table.GetCount(), kept + 1);
}

// The first text after the KUID claims more bytes than the stream can give. Only the five bytes of
// "short" follow the length, so 200 runs past the end, while 70000 is turned down as beyond the
// limit. Both must fail the read, leave the field empty and log the claimed length.
TEST(AssetRecordPool, TextsBeyondTheStreamAreRefused)
{
    struct Case
    {
        const char* what;
        uint32_t field;
    };
    for (const Case& c : {Case{"past the end", 200}, Case{"beyond the limit", 70000}}) {
        CXStreamDynamicBuffer stream;
        WriteKUIDToStream(stream, KUID(3, 4, 0));
        stream.Write(&c.field, 4);
        stream.Write("short", 5);
        stream.Seek(0, 0);
        // Has to exist before the read, or the line logged by the reader would be missed.
        LogCapture log;
        AssetIndexRec record;
        EXPECT_FALSE(record.ReadFromStream(stream, 20, 1)) << c.what;
        EXPECT_TRUE(record.kindCodes.IsEmpty()) << c.what;
        const std::string line =
            "AssetIndexRec::ReadFromStream> text length " + std::to_string(c.field) + " is out of range";
        EXPECT_TRUE(assetdbtest::HasLine(log.Take(), line)) << c.what;
    }
}

// Parses configuration text into a TagContainer. A failure is reported with EXPECT, since gtest's
// fatal ASSERT macros return without a value and do not compile in a function that returns one;
// the caller goes on with whatever was loaded.
TagContainer Config(const std::string& text)
{
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer config = TagContainer::MakeNew();
    EXPECT_TRUE(config.LoadFromStream(stream, false)) << text;
    return config;
}

// Adds nothing to its base; it gives these tests a suite name of their own together with the
// User() and Resources() roots.
class AssetRecordStorage : public assetdbtest::DatabaseRoots
{};

// The three storage fields are resolved in different ways. The edit folder is given relative to
// the user root, the local path uses the "!fld:...|" form around a full path, and the original
// path is looked up below the folder named by originalRoot, here "builtin" under the resources
// root.
TEST_F(AssetRecordStorage, FieldsOpenTheirStorages)
{
    std::filesystem::create_directories(User() + "/editing/e1");
    std::filesystem::create_directories(User() + "/local/l1");
    std::filesystem::create_directories(Resources() + "/builtin/b1");
    AssetIndexRec record(KUID(5, 6, 0));
    // The folders exist on disk already, so these fail because the record's fields are still
    // empty.
    EXPECT_FALSE(record.OpenEditFolderStorage());
    EXPECT_FALSE(record.OpenLocalStorage());
    EXPECT_FALSE(record.OpenOriginalStorage());
    record.editFolder = Zel::String("editing/e1");
    record.localPath = Zel::String(("!fld:" + User() + "/local/l1|").c_str());
    record.originalPath = Zel::String("b1");
    record.originalRoot = Zel::PString("builtin");
    KOBAccessorServices& services = KOBAccessorServices::Get();
    EXPECT_EQ(std::string(services.StoragePath(record.OpenEditFolderStorage().Get()).Text()), User() + "/editing/e1");
    EXPECT_EQ(std::string(services.StoragePath(record.OpenLocalStorage().Get()).Text()), User() + "/local/l1");
    EXPECT_EQ(std::string(services.StoragePath(record.OpenOriginalStorage().Get()).Text()),
              Resources() + "/builtin/b1");
    // Paths that climb out of their folder, or a missing tag, open nothing.
    LogCapture log;
    // Each half of the original storage is spoiled on its own: first the root climbs while the
    // path is good, then the path climbs (one step down, three up) while the root is good, and
    // last the root is missing.
    record.originalRoot = Zel::PString("../builtin");
    EXPECT_FALSE(record.OpenOriginalStorage());
    record.originalRoot = Zel::PString("builtin");
    record.originalPath = Zel::String("b1/../../..");
    EXPECT_FALSE(record.OpenOriginalStorage());
    record.originalRoot = Zel::PString();
    EXPECT_FALSE(record.OpenOriginalStorage());
    // A climb right at the start, a climb hidden behind an existing first folder, and an absolute
    // path.
    for (const char* path : {"../outside", "editing/../../x", "/etc"}) {
        record.editFolder = Zel::String(path);
        EXPECT_FALSE(record.OpenEditFolderStorage()) << path;
    }
    EXPECT_TRUE(assetdbtest::HasLine(log.Take(), "AssetIndexRec::OpenStorage> path leaves the user data folder: /etc"));
}

// Follows one record through gaining and losing storages and watches the side effects on the
// change signature, install time, flags and privileges. Later steps build on the state left by
// earlier ones, so their order matters.
TEST_F(AssetRecordStorage, SettingAndClearingStorages)
{
    CXTestClock clock;
    // One factor is widened to int64_t because the product, 1.7e18, does not fit in 32 bits.
    clock.SetRealtimeNanos(int64_t(1700000000) * 1000000000);
    clock.Install();
    std::filesystem::create_directories(User() + "/local/l2");
    auto folder = GetHolvarAssetAccessorForLocalFolder(CXString((User() + "/local/l2").c_str()), CXString());
    const std::string location = std::string(KOBAccessorServices::Get().LocationString(folder.Get()).Text());
    ASSERT_FALSE(location.empty());

    AssetIndexRec record(KUID(5, 7, 0));
    // The flags start at zero so that those found set later must come from the calls below; the
    // signature starts non-zero so that its reset to 0 shows.
    record.status2 = 0;
    record.changeSignature = 99;
    record.SetLocalStorage(folder.Get());
    EXPECT_EQ(std::string(record.localPath.Text()), "!" + location);
    EXPECT_EQ(record.changeSignature, 0u);
    EXPECT_EQ(record.installTime, 1700000000u);
    EXPECT_TRUE(record.status2 & AssetIndexRec::kNewlyInstalled);
    // The same storage again changes nothing, the signature stays.
    record.changeSignature = 5;
    record.SetLocalStorage(folder.Get());
    EXPECT_EQ(record.changeSignature, 5u);

    // The original storage keeps marker and location apart: "!" goes into originalRoot and
    // originalPath holds the bare location, whereas localPath has the "!" in front of its text.
    record.SetOriginalStorage(folder.Get());
    EXPECT_EQ(std::string(record.originalPath.Text()), location);
    EXPECT_STREQ(record.originalRoot.Text(), "!");
    // Set by hand so that ClearOriginalStorage has something to take away: these flags describe
    // the original and must go with it.
    record.status0 |= AssetIndexRec::kPristine;
    record.status1 |= AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet;
    record.ClearOriginalStorage();
    EXPECT_TRUE(record.originalPath.IsEmpty());
    EXPECT_EQ(record.originalRoot.Text(), nullptr);
    EXPECT_EQ(record.status0 & AssetIndexRec::kPristine, 0);
    EXPECT_EQ(record.status1 & (AssetIndexRec::kBuiltIn | AssetIndexRec::kInBaseContentSet), 0);
    EXPECT_EQ(record.changeSignature, 5u) << "the local copy still stands";
    EXPECT_EQ(record.status2 & AssetIndexRec::kCommitPrivilege, 0) << "storage left: privileges stay";

    // This was the last storage, so the record falls back to its bare state: signature 0, and the
    // commit and edit privileges set again.
    record.ClearLocalStorage();
    EXPECT_EQ(record.changeSignature, 0u);
    EXPECT_FALSE(record.HasStorage());
    EXPECT_TRUE(record.status2 & AssetIndexRec::kCommitPrivilege);
    EXPECT_TRUE(record.status2 & AssetIndexRec::kEditPrivilege);
    // A null accessor clears as well.
    record.SetEditFolder(folder.Get());
    EXPECT_FALSE(record.editFolder.IsEmpty());
    record.SetEditFolder(nullptr);
    EXPECT_TRUE(record.editFolder.IsEmpty());
    clock.Uninstall();
}

// Gives a record stale cached results and a dependant, then lets Refresh derive it again from the
// folder on disk. Checked are the derived fields, the release of the caller's lock, and the
// dropping of cached results on the record and on the one that depends on it.
TEST_F(AssetRecordStorage, RefreshWorksTheRecordOutAgainFromItsFiles)
{
    CXTestClock clock;
    clock.SetRealtimeNanos(int64_t(1800000000) * 1000000000);
    clock.Install();
    AssetIndex& index = AssetIndex::Global();
    index.Reset();
    index.StartEmptySettings();
    assetdbtest::WriteFile(User() + "/local/r1/config.txt", "kind scenery\n");
    // Must be found as script source although it sits in a subfolder and has an upper-case
    // extension.
    assetdbtest::WriteFile(User() + "/local/r1/scripts/Crane.GS", "include \"x.gs\"\n");
    const KUID kuid(80, 1, 0), user(80, 2, 0);
    AssetIndexRec scanned(kuid);
    scanned.name = CXString("Dock Crane");
    scanned.kindCodes = CXString("ACTV");
    scanned.localPath = Zel::String("local/r1");
    ASSERT_TRUE(index.AddOrMergeRecord(scanned, nullptr));
    AssetIndexRec dependant(user);
    ASSERT_TRUE(index.AddOrMergeRecord(dependant, nullptr));
    KUIDSet needs;
    needs.Insert(kuid);
    // The relation runs from the dependant to what it needs, so a refresh of kuid has to be traced
    // backwards to reach user.
    AssetRelationTable::Dependencies().SetRelations(user, needs);
    {
        // Both flags mark results as already worked out. The block releases this lock before
        // Refresh runs, which has to reach this record as well.
        AssetRecordLock other = index.LockRecord(user, true);
        other->status1 |= AssetIndexRec::kMissingDependenciesKnown;
        other->cacheFlags |= AssetIndexRec::kValidated;
    }
    // Clears what adding the records left behind, so the later check sees only what Refresh
    // marked.
    index.TakeDirtyFlags();

    AssetRecordLock holder = index.LockRecord(kuid, true);
    // To be used only while holder has the lock. Refresh gives it up, so the record is looked up
    // afresh afterwards.
    AssetIndexRec* record = holder.Record();
    record->status1 |= AssetIndexRec::kMissingDependenciesKnown;
    record->cacheFlags |= AssetIndexRec::kValidated | AssetIndexRec::kBuiltInClosureKnown;
    const TagContainer config = Config("kuid <kuid:80:1>\nkind scenery\n");
    record->Refresh(true, holder, &config);
    EXPECT_FALSE(holder.HoldsLock()) << "Refresh lets the record go";
    {
        AssetRecordLock again = index.LockRecord(kuid, false);
        // The plain folder accessor has no signature: 0, not computed.
        EXPECT_EQ(again->changeSignature, 0u);
        EXPECT_TRUE(again->status3 & AssetIndexRec::kHasScriptSource);
        EXPECT_EQ(again->modifyTime, 1800000000u);
        EXPECT_EQ(again->installTime, 1800000000u);
        // The words of the name come first, then "interactive" for the kind code ACTV.
        EXPECT_STREQ(again->SearchTags().Text(), "dock;crane;interactive");
        EXPECT_EQ(again->status1 & AssetIndexRec::kMissingDependenciesKnown, 0);
        EXPECT_EQ(again->cacheFlags & (AssetIndexRec::kValidated | AssetIndexRec::kBuiltInClosureKnown), 0);
    }
    EXPECT_TRUE(index.TakeDirtyFlags() & AssetIndex::kDirtyRecordsAdded);
    {
        // The dependant's cached results were dropped when its lock was free.
        AssetRecordLock other = index.LockRecord(user, false);
        EXPECT_EQ(other->status1 & AssetIndexRec::kMissingDependenciesKnown, 0);
        EXPECT_EQ(other->cacheFlags & AssetIndexRec::kValidated, 0);
    }
    // The relation table and the index are global, so the entries made here are removed again.
    AssetRelationTable::Dependencies().Clear();
    index.Reset();
    clock.Uninstall();
}

// Builds small dependency graphs in the global index. Add files a record with its relations, and
// Missing and Closure put a question to the record under a lock. The index is emptied before and
// after each test, so records from elsewhere cannot change an answer.
class DependencyRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        index.Reset();
        index.StartEmptySettings();
    }
    void TearDown() override
    {
        AssetRelationTable::Dependencies().Clear();
        index.Reset();
    }
    // A needed KUID does not have to be in the index yet, which lets a cycle be built one record
    // at a time.
    void Add(const KUID& kuid, const char* original, bool builtIn, std::initializer_list<KUID> needs)
    {
        AssetIndexRec record(kuid);
        record.originalPath = Zel::String(original);
        if (builtIn)
            record.status1 |= AssetIndexRec::kBuiltIn;
        ASSERT_TRUE(index.AddOrMergeRecord(record, nullptr));
        KUIDSet set;
        for (const KUID& need : needs)
            set.Insert(need);
        AssetRelationTable::Dependencies().SetRelations(kuid, set);
    }
    // The temporary lock lives until the whole expression has been evaluated, so the record stays
    // locked while the method runs.
    bool Missing(const KUID& kuid) { return index.LockRecord(kuid, true)->HasMissingDependencies(); }
    bool Closure(const KUID& kuid) { return index.LockRecord(kuid, true)->IsBuiltInClosure(); }

    AssetIndex& index = AssetIndex::Global();
    const KUID a{85, 1, 0}, b{85, 2, 0}, c{85, 3, 0}, gone{85, 9, 0}, listed{85, 8, 0};
};

// The first two records need each other, so a walk over the dependencies comes back to where it
// began. It has to end there and must not count the record already being visited as an obstacle,
// or neither could be a closure.
TEST_F(DependencyRules, DependencyCyclesEnd)
{
    Add(a, "a", true, {b});
    Add(b, "b", true, {a});
    EXPECT_FALSE(Missing(a));
    EXPECT_TRUE(Closure(a));
    EXPECT_TRUE(Closure(b));
    // Not built in, or a local copy, breaks the closure of what needs it.
    Add(c, "c", false, {});
    // This record is built in itself, but it needs one that is not, so the answer is false for
    // both.
    Add(gone, "g", true, {c});
    EXPECT_FALSE(Closure(c));
    EXPECT_FALSE(Closure(gone));
    Add(listed, "l", true, {KUID(85, 50, 0)});
    EXPECT_FALSE(Closure(listed)) << "a dependency without a record";
}

// The search goes down into subfolders and looks at the last extension without regard to case:
// "rule.GSE" three levels down counts, "readme.gs.txt" does not. It can also start in a subfolder,
// and a null accessor gives false.
TEST(AssetRecordState, ScriptSourceIsFoundAtAnyDepth)
{
    vosktest::TempFolder temp("vosk-script-source");
    assetdbtest::WriteFile(temp / "plain/a/b/mesh.im", "M");
    assetdbtest::WriteFile(temp / "plain/readme.gs.txt", "T");
    assetdbtest::WriteFile(temp / "deep/a/b/c/rule.GSE", "S");
    auto plain = GetHolvarAssetAccessorForLocalFolder(CXString((temp / "plain").c_str()), CXString());
    auto deep = GetHolvarAssetAccessorForLocalFolder(CXString((temp / "deep").c_str()), CXString());
    EXPECT_FALSE(KOBFolderHasScriptSource(plain.Get(), CXString()));
    EXPECT_TRUE(KOBFolderHasScriptSource(deep.Get(), CXString()));
    EXPECT_TRUE(KOBFolderHasScriptSource(deep.Get(), CXString("a/b")));
    EXPECT_FALSE(KOBFolderHasScriptSource(nullptr, CXString()));
}

TEST(AssetRecordState, LocallyModifiedAndAvailable)
{
    struct Case
    {
        const char* what;
        const char* local;
        const char* original;
        const char* edit;
        uint8_t status0;
        uint8_t status1;
        bool modified;
        bool available;
    };
    const uint8_t on = AssetIndexRec::kLocallyEnabled;
    // A local copy makes a record modified even beside a built-in original, and so does a lone
    // edit folder; an original alone does so only when it is neither pristine nor built in. Being
    // available takes the enabled flag and a local or original storage, so an edit folder by
    // itself is not enough.
    const Case cases[] = {
        {"no storage", "", "", "", on, 0, false, false},
        {"local copy", "l", "", "", on, 0, true, true},
        {"pristine original", "", "o", "", uint8_t(on | AssetIndexRec::kPristine), 0, false, true},
        {"built-in original", "", "o", "", on, AssetIndexRec::kBuiltIn, false, true},
        {"changed original", "", "o", "", on, 0, true, true},
        {"built in with local copy", "l", "o", "", on, AssetIndexRec::kBuiltIn, true, true},
        {"edit folder only", "", "", "e", on, 0, true, false},
        {"disabled", "l", "", "", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        AssetIndexRec record(KUID(1, 1, 0));
        record.localPath = Zel::String(c.local);
        record.originalPath = Zel::String(c.original);
        record.editFolder = Zel::String(c.edit);
        record.status0 = c.status0;
        record.status1 = c.status1;
        EXPECT_EQ(record.IsLocallyModified(), c.modified) << c.what;
        EXPECT_EQ(record.IsLocallyAvailable(), c.available) << c.what;
    }
}

TEST(AssetRecordState, SearchTagsFromKeywordsNameAndKinds)
{
    struct Case
    {
        const char* keywords;
        const char* name;
        const char* localised;
        const char* kinds;
        const char* tags;
    };
    // Keywords come first and stay as written, even the empty entry in "a;;b". Then follow the
    // words of the localised name, or of the plain name if there is none, in lower case, and last
    // the words for known kind codes. Words already present are skipped, so "red;steam" with "Big
    // Red Engine" gains only big and engine from the name. Codes match as a whole: LOCOMOTIVE is
    // not LOCO and yields nothing.
    const Case cases[] = {
        {"", "Big Red Engine", "", "TR;LOCO", "big;red;engine;locomotive"},
        {"red;steam", "Big Red Engine", "", "TR;TEND", "red;steam;big;engine;tender"},
        {"", "Plain Name", "Nom (local)", "ACTV;ROLL", "nom;local;interactive;rollingstock"},
        {"locomotive", "", "", "LOCO", "locomotive"},
        {"", "", "", "LOCOMOTIVE", ""},
        {"a;;b", "A b, \"C\" (d)|e\tf", "", "", "a;;b;c;d;e;f"},
        {"", "Red red RED", "", ";LOCO;;LOCO;", "red;locomotive"},
        {"tender;x", "X Tender", "", "TEND", "tender;x"},
    };
    for (const Case& c : cases) {
        AssetIndexRec record(KUID(1, 2, 0));
        record.name = CXString(c.name);
        record.kindCodes = CXString(c.kinds);
        record.SetLocalisedName(CXString(c.localised));
        record.SetKeywords(CXString(c.keywords));
        EXPECT_STREQ(record.SearchTags().Text(), c.tags) << c.name;
    }
}

TEST(AssetRecordState, ConfigurationFillsNameRegionsErasAndTags)
{
    AssetIndexRec record;
    ASSERT_TRUE(record.ReadFromConfig(Config("kuid <kuid:11:22>\nkind traincar\nengine 1\ncategory-class \"AS\"\n"
                                             "username \"  Class   5  \"\ncategory-region-0 gb\n"
                                             "category-region-1 de\ncategory-era-0 1950\n"
                                             "category-era-1 1960s\n"),
                                      true, false));
    // Runs of spaces collapse and the outer ones go, region codes become upper case, and the year
    // 1950 gains an "s" while 1960s stays as it is. The tags use the cleaned name.
    EXPECT_STREQ(record.name.Text(), "Class 5");
    EXPECT_STREQ(record.regionList.Text(), "GB;DE");
    EXPECT_STREQ(record.eraList.Text(), "1950s;1960s");
    EXPECT_STREQ(record.SearchTags().Text(), "class;5;locomotive");
}

TEST(AssetCategoryLists, RegionsAndEras)
{
    struct Case
    {
        const char* config;
        const char* regions;
        const char* eras;
    };
    // Numbered tags are read from 0 up to the first gap: with 0, 1 and 3 present, 3 is not
    // reached, and the second gb is dropped as a duplicate. "to" becomes "00" for build 2.4 but TO
    // for 2.6. Without category tags the plain region is used, and origin steps in when region
    // holds a KUID instead of a code.
    const Case cases[] = {
        {"category-region \"GB;FR\"\ncategory-era \"1920s\"\n", "GB;FR", "1920s"},
        {"category-region-0 gb\ncategory-region-1 gb\ncategory-region-3 us\n", "GB", ""},
        {"category-region-0 \"\"\ncategory-era-0 1900\ncategory-era-2 2000\n", "", "1900s"},
        {"holvar-build 2.4\ncategory-region-0 to\n", "00", ""},
        {"holvar-build 2.6\ncategory-region-0 to\n", "TO", ""},
        {"region \"<kuid:1:2>\"\norigin au\n", "AU", ""},
        {"region nl\norigin au\n", "NL", ""},
        {"kind scenery\n", "", ""},
    };
    for (const Case& c : cases) {
        const TagContainer config = Config(c.config);
        EXPECT_STREQ(AssetCategoryLists::Regions(config).Text(), c.regions) << c.config;
        EXPECT_STREQ(AssetCategoryLists::Eras(config).Text(), c.eras) << c.config;
    }
}

TEST(AssetRecordState, NamesAndTagListsNormalise)
{
    // Names keep their case and only have white space folded. Tag lists are lowered as well, and
    // brackets, quotes, commas and bars act as separators.
    EXPECT_STREQ(KOBNormaliseAssetName("  Big\t\tRed \r\n Engine ").Text(), "Big Red Engine");
    EXPECT_STREQ(KOBNormaliseAssetName("").Text(), "");
    EXPECT_STREQ(KOBNormaliseTagList("The (Big) \"Red\", engine|GB").Text(), "the;big;red;engine;gb");
    EXPECT_STREQ(KOBNormaliseTagList("   ").Text(), "");
}

} // namespace
