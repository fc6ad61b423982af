/*
 * Merges a found record into an existing one with AssetIndexRec::MergeInto and checks three
 * things: the returned verdict, the changed flag and what the existing record holds afterwards.
 * The call is made on the found record and writes to its argument, so the existing record is the
 * one inspected. Most tests work on storage texts and status bits in memory; the last one makes
 * real folders, because there two different texts have to be recognised as one place.
 */
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

#include "AssetDBTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const KUID kAsset(44, 1, 0);

// The table rows fill this by position, so the order of the members is part of the tests. The
// defaults give a record without storage that is enabled and has both privileges; a row names the
// statuses only where they matter.
struct Storage
{
    const char* edit = "";
    const char* local = "";
    const char* root = "";
    const char* original = "";
    uint8_t status0 = AssetIndexRec::kLocallyEnabled | AssetIndexRec::kInArchiveKnown;
    uint8_t status1 = 0;
    uint8_t status2 = AssetIndexRec::kCommitPrivilege | AssetIndexRec::kEditPrivilege;
};

// Both sides get kAsset unless told otherwise, since records with different KUIDs are refused
// before their storages matter.
AssetIndexRec Make(const Storage& storage, const KUID& kuid = kAsset)
{
    AssetIndexRec record(kuid);
    record.editFolder = Zel::String(storage.edit);
    record.localPath = Zel::String(storage.local);
    record.originalRoot = Zel::PString(storage.root);
    record.originalPath = Zel::String(storage.original);
    record.status0 = storage.status0;
    record.status1 = storage.status1;
    record.status2 = storage.status2;
    return record;
}

// Building a std::string from a null pointer is undefined, so a null text is turned into "" and
// compares equal to an empty one.
std::string Text(const Zel::String& text)
{
    return text.Text() ? text.Text() : "";
}

std::string Text(const Zel::PString& text)
{
    return text.Text() ? text.Text() : "";
}

struct Case
{
    const char* what;
    Storage found;
    Storage existing;
    bool merges;
    // Separate from merges: a merge can be accepted and leave the record as it was, as with two
    // identical records.
    bool changed;
    // Expected storages of the existing record afterwards.
    const char* edit;
    const char* local;
    const char* root;
    const char* original;
};

TEST(RecordMerge, StorageTextsFollowTheMergeRules)
{
    const uint8_t builtIn = AssetIndexRec::kBuiltIn;
    // A row reads found, existing, merges, changed, then the expected edit, local, root and
    // original. For example, found "!fld:/x|" replaces "local/a" and reports a change, while the
    // reverse pair keeps "!fld:/x|" and reports none; two of the same sort with different texts
    // are refused. Taking a found edit folder is not reported as a change, unlike taking a local
    // copy.
    const Case cases[] = {
        {"identical", {"", "local/a"}, {"", "local/a"}, true, false, "", "local/a", "", ""},
        {"an empty local copy takes the found one", {"", "local/a"}, {}, true, true, "", "local/a", "", ""},
        {"a found empty local copy keeps the record's", {}, {"", "local/a"}, true, false, "", "local/a", "", ""},
        {"absolute wins over relative", {"", "!fld:/x|"}, {"", "local/a"}, true, true, "", "!fld:/x|", "", ""},
        {"relative loses to absolute", {"", "local/a"}, {"", "!fld:/x|"}, true, false, "", "!fld:/x|", "", ""},
        {"two absolute local copies", {"", "!fld:/x|"}, {"", "!fld:/y|"}, false, false, "", "!fld:/y|", "", ""},
        {"two relative local copies", {"", "local/a"}, {"", "local/b"}, false, false, "", "local/b", "", ""},
        {"edit folders by the same rule", {"editing/e"}, {}, true, false, "editing/e", "", "", ""},
        {"two edit folders", {"editing/e"}, {"editing/f"}, false, false, "editing/f", "", "", ""},
        {"no found original keeps the record's",
         {},
         {"", "", "original", "o/1"},
         true,
         false,
         "",
         "",
         "original",
         "o/1"},
        {"an empty original takes the found one",
         {"", "", "original", "o/1"},
         {},
         true,
         true,
         "",
         "",
         "original",
         "o/1"},
        {"same root and path",
         {"", "", "original", "o/1"},
         {"", "", "original", "o/1"},
         true,
         false,
         "",
         "",
         "original",
         "o/1"},
        {"different roots",
         {"", "", "original", "o/1"},
         {"", "", "packages", "p/1"},
         false,
         false,
         "",
         "",
         "packages",
         "p/1"},
        {"a built-in record takes no plain original",
         {"", "", "original", "o/1"},
         {"", "", "original", "o/2", 0x11, builtIn},
         false,
         false,
         "",
         "",
         "original",
         "o/2"},
        {"a package copy beside a built-in record is accepted",
         {"", "", "packages", "p/2"},
         {"", "", "builtin", "b/1", 0x11, builtIn},
         true,
         false,
         "",
         "",
         "builtin",
         "b/1"},
        {"a local copy without commit privilege",
         {"", "local/a"},
         {"", "", "", "", 0x11, 0, AssetIndexRec::kEditPrivilege},
         false,
         false,
         "",
         "",
         "",
         ""},
    };
    for (const Case& c : cases) {
        AssetIndexRec existing = Make(c.existing);
        // The found record has no name, so this shows that taking its storage does not blank the
        // rest of the record.
        existing.name = CXString("kept");
        // Starts as true so that a merge which forgot to set the flag would fail in the rows that
        // expect false.
        bool changed = true;
        EXPECT_EQ(Make(c.found).MergeInto(existing, changed), c.merges) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(Text(existing.editFolder), c.edit) << c.what;
        EXPECT_EQ(Text(existing.localPath), c.local) << c.what;
        EXPECT_EQ(Text(existing.originalRoot), c.root) << c.what;
        EXPECT_EQ(Text(existing.originalPath), c.original) << c.what;
        EXPECT_EQ(std::string(existing.name.View()), "kept") << c.what;
    }
}

TEST(RecordMerge, DifferentKUIDsNeverMerge)
{
    // The existing record has no local copy and would take "local/a" if the KUIDs matched, so the
    // refusal can come from nothing but the KUID.
    AssetIndexRec existing = Make({}, KUID(44, 2, 0));
    bool changed = true;
    EXPECT_FALSE(Make({"", "local/a"}).MergeInto(existing, changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(existing.localPath.IsEmpty());
}

TEST(RecordMerge, OriginFlagsAndListingsAreJoinedAndTheArchiveBitIsAskedAgain)
{
    Storage found;
    found.status0 = AssetIndexRec::kLocallyEnabled | AssetIndexRec::kListedOnce | AssetIndexRec::kPristine;
    found.status1 = AssetIndexRec::kInBaseContentSet;
    Storage kept;
    kept.status0 = AssetIndexRec::kLocallyEnabled | AssetIndexRec::kInArchiveKnown | AssetIndexRec::kListedNow;
    AssetIndexRec existing = Make(kept);
    bool changed = false;
    ASSERT_TRUE(Make(found).MergeInto(existing, changed));
    // The listing and origin bits of both sides are present, but kInArchiveKnown is not, although
    // the existing record had it: it has to be found out anew after the merge.
    EXPECT_EQ(existing.status0, AssetIndexRec::kLocallyEnabled | AssetIndexRec::kListedNow |
                                    AssetIndexRec::kListedOnce | AssetIndexRec::kPristine);
    EXPECT_EQ(existing.status1, AssetIndexRec::kInBaseContentSet);
}

TEST(RecordMerge, AReadOnlyCopyReadAgainReplacesTheRecordButKeepsItsListing)
{
    // Same root and path on both sides, with the found record built-in. This is the case where the
    // found record's name wins, in contrast to the storage table above, where "kept" stays.
    Storage found{"", "local/x", "packages", "pkg/a"};
    found.status1 = AssetIndexRec::kBuiltIn;
    Storage kept{"", "", "packages", "pkg/a"};
    kept.status0 = AssetIndexRec::kLocallyEnabled | AssetIndexRec::kListedNow;
    AssetIndexRec scanned = Make(found);
    scanned.name = CXString("scanned");
    AssetIndexRec existing = Make(kept);
    existing.name = CXString("kept");
    bool changed = false;
    ASSERT_TRUE(scanned.MergeInto(existing, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(std::string(existing.name.View()), "scanned");
    EXPECT_EQ(Text(existing.localPath), "local/x");
    EXPECT_TRUE(existing.status1 & AssetIndexRec::kBuiltIn);
    // The scanned record does not carry this bit, so it can only have come from the record that
    // was replaced.
    EXPECT_TRUE(existing.status0 & AssetIndexRec::kListedNow);
}

class RecordMergeOnDisk : public assetdbtest::DatabaseRoots
{};

TEST_F(RecordMergeOnDisk, OriginalsNamingOneFolderTwoWaysMerge)
{
    KOBSetupDatabaseFolders();
    std::filesystem::create_directories(User() + "/original/a");
    std::filesystem::create_directories(User() + "/original/b");
    AssetIndexRec existing = Make({"", "", "original", "a"});
    bool changed = true;
    // The texts differ, but both lead to the folder original/a, so the merge is accepted and the
    // existing spelling stays. Storage merely borrows the pointer of the joined text, which lives
    // until the end of this statement.
    EXPECT_TRUE(Make({"", "", "!", ("fld:" + User() + "/original/a|").c_str()}).MergeInto(existing, changed));
    EXPECT_EQ(Text(existing.originalRoot), "original");
    EXPECT_FALSE(changed);
    // Folder b exists too, so the refusal is due to the place being a different one and not to a
    // missing folder.
    EXPECT_FALSE(Make({"", "", "!", ("fld:" + User() + "/original/b|").c_str()}).MergeInto(existing, changed));
    EXPECT_EQ(Text(existing.originalPath), "a");
}

} // namespace
