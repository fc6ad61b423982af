/*
 * Writes small configurations below the fixture's local, editing and builtin folders, points
 * records at them and checks what the records and the index take over from the files.
 * AssetIndex::Global() is shared by the whole process, so the fixture empties it before and after
 * a test. Records in the index are reached through an AssetRecordLock, mostly in short inner
 * blocks so that one lock is released before the index is asked again or the next lock is taken.
 * Several tests are sequences in which a step starts from the state the one before it left.
 */
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "index/AssetRelationTable.h"
#include "kuid/KUIDSet.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using assetdbtest::WriteFile;

const KUID kA(90, 1, 0);
const KUID kOld1(90, 11, 0);
const KUID kOld2(90, 12, 0);
const KUID kOld3(90, 13, 0);

// The result's size is used for the expected sizes on disk, so the text written and the text
// measured must come from the same arguments. extra goes behind the name as further top-level
// tags.
std::string Config(const KUID& kuid, const std::string& name, const std::string& extra = "")
{
    return "kuid " + std::string(kuid.ToString().Text()) + "\nkind \"scenery\"\nusername \"" + name + "\"\n" + extra;
}

// Entries are numbered from 0 in the order given, so two KUIDs give the lines "  0 ..." and "  1
// ..." between the braces.
std::string ObsoleteTable(std::initializer_list<KUID> kuids)
{
    std::string text = "obsolete-table\n{\n";
    int i = 0;
    for (const KUID& kuid : kuids)
        text += "  " + std::to_string(i++) + " " + std::string(kuid.ToString().Text()) + "\n";
    return text + "}\n";
}

class RecordRefresh : public assetdbtest::DatabaseRoots
{
protected:
    void SetUp() override
    {
        // The base class comes first because the folders set up next lie below the roots it
        // provides.
        DatabaseRoots::SetUp();
        KOBSetupDatabaseFolders();
        index.Reset();
        index.StartEmptySettings();
    }
    void TearDown() override
    {
        // The index outlives the fixture, and records left in it would point at files of a test
        // that is over.
        index.Reset();
        index.StartEmptySettings();
    }

    // Files of a copy below U ("local/...") or below R/builtin.
    void Files(const std::string& folder, const std::string& config, size_t extraBytes = 0)
    {
        WriteFile(folder + "/config.txt", config);
        // Without extra bytes no second file is made, and the size of the copy is that of its
        // configuration alone.
        if (extraBytes)
            WriteFile(folder + "/art/body.im", std::string(extraBytes, 'm'));
    }
    std::string Local(const std::string& name) const { return User() + "/local/" + name; }
    std::string Editing(const std::string& name) const { return User() + "/editing/" + name; }
    std::string Builtin(const std::string& name) const { return Resources() + "/builtin/" + name; }

    // A null argument leaves that storage empty. "a" becomes "local/a", the relative form of the
    // path Local("a") gives, and no file needs to exist, which is how the tests name missing
    // copies.
    AssetIndexRec Record(const KUID& kuid, const char* local, const char* original = nullptr,
                         const char* edit = nullptr)
    {
        AssetIndexRec record(kuid);
        if (local)
            record.localPath = Zel::String((std::string("local/") + local).c_str());
        if (original) {
            record.originalRoot = Zel::PString("builtin");
            record.originalPath = Zel::String(original);
        }
        if (edit)
            record.editFolder = Zel::String((std::string("editing/") + edit).c_str());
        return record;
    }

    // Looks into one table alone, so the installed and the all-known obsoletions can be checked
    // apart from each other.
    KUIDSet Direct(ObsoleteAssetHash& table, const KUID& kuid)
    {
        KUIDSet out;
        table.CollectReplacedDirectly(kuid, out);
        return out;
    }

    AssetIndex& index = AssetIndex::Global();
};

// The three copies differ in their username, so the name that is read tells which of them was
// used.
TEST_F(RecordRefresh, LoadConfigReadsTheLocalCopyThenTheOriginalThenTheEditFolder)
{
    Files(Local("a"), Config(kA, "From Local"));
    Files(Builtin("a"), Config(kA, "From Original"));
    Files(Editing("a"), Config(kA, "From Editing"));
    struct Case
    {
        const char* local;
        const char* original;
        const char* edit;
        const char* expected; // null: no configuration
    };
    const Case cases[] = {
        {"a", "a", "a", "From Local"},
        {nullptr, "a", "a", "From Original"},
        {nullptr, nullptr, "a", "From Editing"},
        {nullptr, nullptr, nullptr, nullptr},
        // A named copy that is missing is not passed over for another.
        {"missing", "a", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const AssetIndexRec record = Record(kA, c.local, c.original, c.edit);
        TagContainer config;
        const bool read = record.LoadConfig(config);
        EXPECT_EQ(read, c.expected != nullptr) << (c.expected ? c.expected : "none");
        if (c.expected) {
            EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).Text(), c.expected);
        }
    }
}

TEST_F(RecordRefresh, TheConfigurationCacheReadsTheRecordsFilesOnAMiss)
{
    Files(Local("a"), Config(kA, "Cached"));
    ASSERT_TRUE(index.AddOrMergeRecord(Record(kA, "a"), nullptr));
    AssetRecordLock holder = index.LockRecord(kA, true);
    const TagContainer config = index.GetCachedConfig(holder.Record());
    EXPECT_STREQ(config.GetString(TagContainer::MakeTagName("username")).Text(), "Cached");
    // A hit is the same container, not read again.
    WriteFile(Local("a") + "/config.txt", Config(kA, "Changed"));
    const TagContainer again = index.GetCachedConfig(holder.Record());
    EXPECT_STREQ(again.GetString(TagContainer::MakeTagName("username")).Text(), "Cached");
    // The cache does not notice the changed file by itself; the new name is seen only once the
    // entry has been dropped.
    index.DropConfigCacheEntry(holder.Record());
    EXPECT_STREQ(index.GetCachedConfig(holder.Record()).GetString(TagContainer::MakeTagName("username")).Text(),
                 "Changed");
}

TEST_F(RecordRefresh, SizeOnDiskCountsTheFilesOfTheCopyThatCounts)
{
    Files(Local("a"), Config(kA, "A"), 1000);
    Files(Builtin("b"), Config(kA, "B"), 300);
    // The configuration and the body are the only files of a copy, so the expected size is the sum
    // of the two. The body sizes 1000 and 300 keep the copies apart.
    const int32_t local = int32_t(Config(kA, "A").size() + 1000);
    const int32_t original = int32_t(Config(kA, "B").size() + 300);
    struct Case
    {
        const char* what;
        std::function<AssetIndexRec()> make;
        int32_t expected;
    };
    // The copies are not added up: the local one counts if it is named, even when an original
    // exists. A named copy that is missing gives -1 instead of falling back, whereas 0 is the
    // answer for a built-in record that has no local copy.
    const Case cases[] = {
        {"the local copy first", [&] { return Record(kA, "a", "b"); }, local},
        {"else the original copy", [&] { return Record(kA, nullptr, "b"); }, original},
        {"a built-in record without a local copy",
         [&] {
             AssetIndexRec r = Record(kA, nullptr, "b");
             r.status1 |= AssetIndexRec::kBuiltIn;
             return r;
         },
         0},
        {"a built-in record with a local copy",
         [&] {
             AssetIndexRec r = Record(kA, "a", "b");
             r.status1 |= AssetIndexRec::kBuiltIn;
             return r;
         },
         local},
        {"an original copy that is not there", [&] { return Record(kA, nullptr, "missing"); }, -1},
        {"a local copy that is not there", [&] { return Record(kA, "missing", "b"); }, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.make().ComputeSizeOnDisk(), c.expected) << c.what;

    // Filling from the configuration measures a size not known yet, and
    // keeps one that is.
    AssetIndexRec fresh = Record(kA, "a");
    // The configuration is passed in as text, but the size comes from the folder named by
    // localPath, so the 1000 bytes of the body are included.
    ASSERT_TRUE(fresh.ReadFromConfig(assetdbtest::Text(Config(kA, "A")), false, false));
    EXPECT_EQ(fresh.totalSize, local);
    AssetIndexRec known = Record(kA, "a");
    // Deliberately unlike the real size, so that measuring again would show.
    known.totalSize = 5;
    ASSERT_TRUE(known.ReadFromConfig(assetdbtest::Text(Config(kA, "A")), false, false));
    EXPECT_EQ(known.totalSize, 5);
    // With no storage there is nothing to measure, and the size stays at -1, not known.
    AssetIndexRec bare(kA);
    ASSERT_TRUE(bare.ReadFromConfig(assetdbtest::Text(Config(kA, "A")), false, false));
    EXPECT_EQ(bare.totalSize, -1);
}

TEST_F(RecordRefresh, RefreshNameTakesTheNameFromTheFilesAgain)
{
    Files(Local("a"), Config(kA, "Old_Name"));
    ASSERT_TRUE(index.AddOrMergeRecord(Record(kA, "a"), nullptr));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        // This configuration names no build, and its underscore is turned into a space; the one
        // written below states 3.5 and keeps it.
        ASSERT_TRUE(holder->ReadFromConfig(assetdbtest::Text(Config(kA, "Old_Name")), false, true));
        EXPECT_STREQ(holder->name.Text(), "Old Name");
    }
    WriteFile(Local("a") + "/config.txt", Config(kA, "Fresh_Name", "holvar-build 3.5\n"));
    AssetRecordLock holder = index.LockRecord(kA, true);
    EXPECT_TRUE(holder->RefreshName());
    // From build 2.90 on "_" stays.
    EXPECT_STREQ(holder->name.Text(), "Fresh_Name");
    // The tags hold the name in lower case, so finding it there shows that RefreshName renewed
    // them along with the name.
    EXPECT_NE(std::string(holder->SearchTags().View()).find("fresh_name"), std::string::npos)
        << holder->SearchTags().Text();
    // Nothing to read: unchanged, false.
    fs::remove(Local("a") + "/config.txt");
    EXPECT_FALSE(holder->RefreshName());
    EXPECT_STREQ(holder->name.Text(), "Fresh_Name");
}

TEST_F(RecordRefresh, ObsoletionsChangedComparesWithBothTables)
{
    Files(Local("a"), Config(kA, "A", ObsoleteTable({kOld1, kOld2})));
    ASSERT_TRUE(index.AddOrMergeRecord(Record(kA, "a"), nullptr));
    AssetRecordLock holder = index.LockRecord(kA, true);
    const TagContainer declares = assetdbtest::Text(Config(kA, "A", ObsoleteTable({kOld1, kOld2})));
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        bool changed;
    };
    // The rows run in order on the same tables. The second makes both tables match the declared
    // list, the third takes kOld2 out of the installed one, and the fourth puts it back so that
    // kOld3 in the all-known table is the single difference left.
    const Case cases[] = {
        {"nothing recorded yet", [] {}, true},
        {"both tables hold the list",
         [&] {
             KUIDSet ignored;
             KUIDSet list;
             list.Insert(kOld1);
             list.Insert(kOld2);
             index.SetObsoletedAssets(holder, ignored, &list);
         },
         false},
        {"the installed table lacks one", [&] { index.InstalledObsoletions().RemoveObsoletion(kOld2); }, true},
        {"the all-known table holds one more",
         [&] {
             index.InstalledObsoletions().AddObsoletion(kOld2, kA);
             index.AllKnownObsoletions().AddObsoletion(kOld3, kA);
         },
         true},
    };
    for (const Case& c : cases) {
        c.arrange();
        // Filled with what the configuration declares whether or not the answer is true, hence the
        // same two KUIDs in all rows.
        KUIDSet declared;
        EXPECT_EQ(index.ObsoletionsChanged(holder, declared, &declares), c.changed) << c.what;
        EXPECT_EQ(declared.Size(), 2u) << c.what;
        EXPECT_TRUE(declared.Contains(kOld1) && declared.Contains(kOld2)) << c.what;
    }
    // A record that is not installed must have nothing in the installed table.
    index.AllKnownObsoletions().RemoveObsoletion(kOld3);
    // Both tables match the declared list again at this point, so clearing this bit is what turns
    // the answer to true: the installed table still holds two entries for an asset no longer
    // enabled.
    holder->status0 &= uint8_t(~AssetIndexRec::kLocallyEnabled);
    KUIDSet declared;
    EXPECT_TRUE(index.ObsoletionsChanged(holder, declared, &declares));
    KUIDSet concerned;
    index.WithdrawObsoletions(kA, concerned);
    EXPECT_TRUE(Direct(index.InstalledObsoletions(), kA).IsEmpty());
    EXPECT_TRUE(Direct(index.AllKnownObsoletions(), kA).IsEmpty());
    // The caller learns both sides of the withdrawn pairs, the replaced assets and the one that
    // replaced them.
    EXPECT_TRUE(concerned.Contains(kOld1) && concerned.Contains(kOld2) && concerned.Contains(kA));
    index.AllKnownObsoletions().AddObsoletion(kOld1, kA);
    index.AllKnownObsoletions().AddObsoletion(kOld2, kA);
    // The all-known table has the full list and the installed one is empty, which is the settled
    // state for a record that is not enabled.
    EXPECT_FALSE(index.ObsoletionsChanged(holder, declared, &declares));
}

TEST_F(RecordRefresh, ARefreshWithdrawsObsoletionsTheAssetNoLongerDeclares)
{
    Files(Local("a"), Config(kA, "A", ObsoleteTable({kOld1, kOld2})));
    ASSERT_TRUE(index.AddOrMergeRecord(Record(kA, "a"), nullptr));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        holder->Refresh(true, holder, nullptr);
    }
    EXPECT_EQ(index.ResolveObsoletion(kOld2), kA);
    WriteFile(Local("a") + "/config.txt", Config(kA, "A", ObsoleteTable({kOld1, kOld3})));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        holder->Refresh(true, holder, nullptr);
    }
    // The new list takes the place of the old one: kOld1 stays, kOld3 comes in and kOld2 goes, so
    // the count is two and not three.
    EXPECT_EQ(Direct(index.AllKnownObsoletions(), kA).Size(), 2u);
    EXPECT_EQ(index.ResolveObsoletion(kOld1), kA);
    EXPECT_EQ(index.ResolveObsoletion(kOld3), kA);
    EXPECT_NE(index.ResolveObsoletion(kOld2), kA);
    EXPECT_FALSE(Direct(index.InstalledObsoletions(), kA).Contains(kOld2));
}

TEST_F(RecordRefresh, RefreshRecordFollowsTheFiles)
{
    Files(Local("a"), Config(kA, "First", ObsoleteTable({kOld1})), 10);
    ASSERT_TRUE(index.AddOrMergeRecord(Record(kA, "a"), nullptr));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        EXPECT_TRUE(index.RefreshRecord(holder));
    }
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        EXPECT_STREQ(holder->name.Text(), "First");
        EXPECT_NE(holder->changeSignature, 0u);
    }
    EXPECT_EQ(index.ResolveObsoletion(kOld1), kA);
    // Nothing changed: true, and the record is as it was.
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        // A marker no measurement would give; if the unchanged record were filled again, it would
        // be overwritten.
        holder->totalSize = 77;
        // Clears the flags left by earlier steps, so that the check below sees what this refresh
        // alone has set.
        index.TakeDirtyFlags();
        EXPECT_TRUE(index.RefreshRecord(holder));
        ASSERT_TRUE(holder);
        EXPECT_EQ(holder->totalSize, 77);
        EXPECT_EQ(index.GetDirtyFlags(), 0u);
    }
    // Changed files: filled again, the size measured anew.
    WriteFile(Local("a") + "/config.txt", Config(kA, "Second", ObsoleteTable({kOld1})));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        EXPECT_TRUE(index.RefreshRecord(holder));
    }
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        EXPECT_STREQ(holder->name.Text(), "Second");
        // The body of 10 bytes was not rewritten, so just the configuration's part of the size
        // differs. This also shows that the marker 77 was given up.
        EXPECT_EQ(holder->totalSize, int32_t(Config(kA, "Second", ObsoleteTable({kOld1})).size() + 10));
        EXPECT_TRUE(index.GetDirtyFlags() & AssetIndex::kDirtyRecords);
    }
    // Open for editing beside its local copy: left to the editor.
    Files(Editing("a"), Config(kA, "Edited"));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        holder->editFolder = Zel::String("editing/a");
        // Changes the files of the local copy on purpose: without the edit folder this would call
        // for a refresh, so the refusal comes from the open edit.
        WriteFile(Local("a") + "/art/body.im", "changed again");
        EXPECT_FALSE(index.RefreshRecord(holder));
        EXPECT_STREQ(holder->name.Text(), "Second");
        // Cleared again, as otherwise the record would still have storage after the local files
        // are removed below.
        holder->editFolder = Zel::String();
    }
    // The files are gone: the storage goes, and with it the obsoletions.
    fs::remove_all(Local("a"));
    {
        AssetRecordLock holder = index.LockRecord(kA, true);
        // Missing files count as a successful refresh; false is kept for cases such as an open
        // edit or a configuration that does not read.
        EXPECT_TRUE(index.RefreshRecord(holder));
        ASSERT_TRUE(holder);
        EXPECT_TRUE(holder->localPath.IsEmpty());
        EXPECT_FALSE(holder->HasStorage());
    }
    EXPECT_TRUE(Direct(index.AllKnownObsoletions(), kA).IsEmpty());
    EXPECT_NE(index.ResolveObsoletion(kOld1), kA);
    // A configuration that no longer reads: false.
    Files(Local("b"), "this is { not a configuration");
    // A second KUID keeps this step apart from the first record, which has lost its storage by
    // now.
    ASSERT_TRUE(index.AddOrMergeRecord(Record(KUID(90, 2, 0), "b"), nullptr));
    AssetRecordLock holder = index.LockRecord(KUID(90, 2, 0), true);
    EXPECT_FALSE(index.RefreshRecord(holder));
}

} // namespace
