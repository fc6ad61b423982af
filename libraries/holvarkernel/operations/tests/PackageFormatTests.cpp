/*
 * Checks the package format: opening and saving a package file, adding assets to a package, the
 * digest over an asset's files, and the configuration made from an entry. Helpers build small
 * entries and file containers in memory, which are added to a package and then read back from it
 * or from a saved file. Adding an asset also keeps the package's tables of contents, dependencies
 * and obsoleted KUIDs up to date, and opening compares the contents table with the assets held.
 * Open, add and save return a message when they fail.
 */
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "kuid/KUIDSet.h"
#include "packages/KOBPackageFormat.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace packagetest;

namespace {

TagContainer Entry(const KUID& kuid, const char* kind = "scenery")
{
    TagContainer entry = TagContainer::MakeNew();
    entry.SetKUID(N("kuid"), kuid);
    entry.SetString(N("kind"), Zel::PString(kind));
    return entry;
}

TagContainer FilesWith(std::initializer_list<std::pair<const char*, std::string>> files)
{
    TagContainer container = TagContainer::MakeNew();
    for (const auto& [name, bytes] : files)
        container.SetRawData(N(name), BCSRawData::CreateCopy(bytes.data(), bytes.size()));
    return container;
}

// A null string from open, add or save means success, and printing it as (null) keeps that apart
// from an empty message.
std::string Text(const Zel::PString& text)
{
    return text.IsNull() ? std::string("(null)") : std::string(text.TextOrEmpty());
}

} // namespace

TEST(PackageFormat, OpenRefusesWhatIsNotAWholeCurrentPackage)
{
    vosktest::TempFolder temp("vosk-package-format");
    struct Case
    {
        const char* name;
        const char* kind;
        int32_t version; // -1: no tag
        int32_t contentsChildren;
        int32_t assetChildren;
        const char* expected;
    };
    // A missing version is answered like a version that is too new, and the case of the kind does
    // not matter. For the damaged one, three KUIDs are listed in the contents table but two assets
    // are held.
    const Case cases[] = {
        {"plain", "archive", 1, 2, 2, "(null)"},
        {"upper-case kind", "ARCHIVE", 1, 0, 0, "(null)"},
        {"other kind", "package", 1, 0, 0, "Content could not be read, as the file is not a valid CDP"},
        {"tables differ", "archive", 1, 3, 2, "Content could not be read, as the CDP file is damaged"},
        {"no version", "archive", -1, 0, 0, "This content requires a newer Holvar version"},
        {"version 2", "archive", 2, 0, 0, "This content requires a newer Holvar version"},
    };
    const auto root = Root();
    for (const Case& c : cases) {
        TagContainer package = TagContainer::MakeNew();
        TagContainer assets = TagContainer::MakeNew();
        for (int32_t i = 0; i < c.assetChildren; ++i)
            assets.SetSoup(N(KUID(10, i, 0).ToString().TextOrEmpty()), Entry(KUID(10, i, 0)));
        TagContainer contents = TagContainer::MakeNew();
        for (int32_t i = 0; i < c.contentsChildren; ++i)
            contents.SetKUID(N(std::to_string(i).c_str()), KUID(10, i, 0));
        package.SetSoup(N("assets"), assets);
        package.SetSoup(N("contents-table"), contents);
        package.SetString(N("kind"), Zel::PString(c.kind));
        if (c.version >= 0)
            package.SetInt(N("package-version"), c.version);
        // Saved as cdp under a name ending in .txt: opening goes by the content, not by the
        // extension.
        const std::string path = temp / (std::string(c.name) + ".txt");
        ASSERT_TRUE(package.SaveToFile(root.Get(), CXString(path.c_str()), "cdp")) << c.name;

        TagContainer opened = TagContainer::MakeNew();
        EXPECT_EQ(Text(KOBPackageOpen(opened, root.Get(), CXString(path.c_str()))), c.expected) << c.name;
        // A refused open must also leave the container unassigned, so that no half-read package
        // can be used by mistake.
        EXPECT_EQ(opened.IsAssigned(), std::string(c.expected) == "(null)") << c.name;
    }

    TagContainer opened;
    EXPECT_EQ(Text(KOBPackageOpen(opened, root.Get(), CXString((temp / "missing.cdp").c_str()))),
              "Requested file does not exist.");
    // The kind and version are right here, but text is refused even under a .cdp name.
    WriteFile(temp / "text.cdp", "kind \"archive\"\npackage-version 1\n");
    EXPECT_EQ(Text(KOBPackageOpen(opened, root.Get(), CXString((temp / "text.cdp").c_str()))),
              "Content could not be read, as the file is not a valid CDP");
    EXPECT_FALSE(opened.IsAssigned());
}

TEST(PackageFormat, AddAssetRefusesNullAndDuplicateKUIDsAndLeavesThePackage)
{
    // The package starts without a kind or version: adding assets sets both, as the last checks
    // show.
    TagContainer package = TagContainer::MakeNew();
    KOBPackageEntry first{Entry(KUID(100, 200, 0))};
    EXPECT_TRUE(KOBPackageAddAsset(package, first).IsNull());
    EXPECT_EQ(KOBPackageGetAssetCount(package), 1u);

    KOBPackageEntry again{Entry(KUID(100, 200, 0))};
    again.config.SetString(N("name"), Zel::PString("second"));
    EXPECT_EQ(Text(KOBPackageAddAsset(package, again)),
              "Unable to add content as an item with KUID <kuid:100:200> is already present");
    KOBPackageEntry nameless;
    EXPECT_EQ(Text(KOBPackageAddAsset(package, nameless)),
              "Unable to add content as it doesnt not contain a valid KUID");
    EXPECT_EQ(KOBPackageGetAssetCount(package), 1u);
    // The refused duplicate carried a name, so finding none here shows that the first entry was
    // not overwritten.
    EXPECT_TRUE(KOBPackageGetAsset(package, 0).config.GetString(N("name")).IsNull());

    KOBPackageEntry other{Entry(KUID(100, 200, 3))};
    EXPECT_TRUE(KOBPackageAddAsset(package, other).IsNull());
    // A KUID that differs in its third number is a different asset, and the lookup is exact:
    // asking for 4 is not answered with 3 but gives -1.
    EXPECT_EQ(KOBPackageFindAsset(package, KUID(100, 200, 3)), 1);
    EXPECT_EQ(KOBPackageFindAsset(package, KUID(100, 200, 4)), -1);
    EXPECT_EQ(package.GetString(N("kind")).TextOrEmpty(), std::string("archive"));
    EXPECT_EQ(package.GetInt(N("package-version"), 0), 1);
}

TEST(PackageFormat, DigestCountsWholeWordsOfEveryBlock)
{
    struct Case
    {
        const char* name;
        TagContainer files;
        uint32_t length;
    };
    TagContainer nested = TagContainer::MakeNew();
    nested.SetSoup(N("art"), FilesWith({{"a.im", std::string(10, 'x')}}));
    nested.SetRawData(N("b.txt"), BCSRawData::CreateCopy("12345678", 8));
    nested.SetString(N("note"), Zel::PString("text is not counted"));
    // Four bytes count for nothing, and of ten only eight count. The nested case adds 8 for the
    // ten bytes in art and 8 for b.txt, which makes 16; the string tag adds nothing.
    const Case cases[] = {
        {"empty", TagContainer::MakeNew(), 0},
        {"four bytes", FilesWith({{"a.txt", "1234"}}), 0},
        {"ten bytes", FilesWith({{"a.txt", std::string(10, 'y')}}), 8},
        {"nested", nested, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KOBFilesDigest(c.files).first, c.length) << c.name;
    EXPECT_EQ(Text(KOBFilesDigestText(TagContainer::MakeNew())), "0:0");
    EXPECT_NE(KOBFilesDigest(cases[2].files).second, 0u);

    // A changed byte of a whole word changes the checksum; one past the last
    // whole word does not count.
    TagContainer changed = FilesWith({{"a.txt", "z" + std::string(9, 'y')}});
    // Here the tenth byte differs, past the eight that count; in the container above it is the
    // first.
    TagContainer tail = FilesWith({{"a.txt", std::string(9, 'y') + "z"}});
    EXPECT_EQ(KOBFilesDigest(cases[2].files), KOBFilesDigest(tail));
    EXPECT_NE(KOBFilesDigest(cases[2].files).second, KOBFilesDigest(changed).second);

    KOBPackageEntry entry{Entry(KUID(5, 6, 0))};
    entry.SetFiles(FilesWith({{"a.txt", std::string(10, 'y')}}));
    // An entry without a dsid tag has no valid digest. The text stored next is taken from the
    // files as they are now, so replacing the files makes it wrong again.
    EXPECT_FALSE(entry.IsDigestValid());
    entry.config.SetString(N("dsid"), KOBFilesDigestText(entry.GetFiles()));
    EXPECT_TRUE(entry.IsDigestValid());
    entry.SetFiles(changed);
    EXPECT_FALSE(entry.IsDigestValid());
}

TEST(PackageFormat, MakeConfigDropsPackageTagsAndNumbersNewDependenciesAfterTheHighest)
{
    KOBPackageEntry entry{Entry(KUID(1, 2, 0), "Traincar")};
    TagContainer table = TagContainer::MakeNew();
    table.SetKUID(N("0"), KUID(7, 1, 0));
    table.SetKUID(N("1"), KUID(7, 2, 0));
    // The gap from 1 to 7 shows how numbering works: the KUID found in mesh-table goes in as 8,
    // one past the highest number, and not as 3, the count, or 2, the first free one.
    table.SetKUID(N("7"), KUID(7, 3, 0));
    entry.config.SetSoup(N("kuid-table"), table);
    TagContainer mesh = TagContainer::MakeNew();
    mesh.SetKUID(N("texture"), KUID(8, 1, 0));
    entry.config.SetSoup(N("mesh-table"), mesh);
    entry.SetFiles(FilesWith({{"a.txt", "abc"}}));
    entry.config.SetString(N("dsid"), Zel::PString("1:2"));
    entry.config.SetString(N(".cache"), Zel::PString("x"));
    // Cleared so that a true value below can only come from MakeConfig. The plain entry further
    // down gets an empty kuid-table and stays unmodified.
    entry.modified = false;

    TagContainer config = entry.MakeConfig();
    EXPECT_TRUE(entry.modified);
    for (const char* gone : {"files", "dsid", "compression", "folder-icon", ".cache"})
        EXPECT_FALSE(config.HasTag(N(gone))) << gone;
    EXPECT_EQ(std::string(config.GetString(N("kind")).TextOrEmpty()), "traincar");
    const TagContainer merged = config.GetSoup(N("kuid-table"));
    EXPECT_EQ(merged.GetAsKUID(N("7"), KUID::Null()), KUID(7, 3, 0));
    EXPECT_EQ(merged.GetAsKUID(N("8"), KUID::Null()), KUID(8, 1, 0));
    EXPECT_EQ(merged.GetTagCount(), 4u);
    // The entry itself keeps its tags.
    EXPECT_TRUE(entry.config.HasTag(N("files")));
    EXPECT_EQ(std::string(entry.config.GetString(N("kind")).TextOrEmpty()), "Traincar");

    KOBPackageEntry plain{Entry(KUID(1, 3, 0))};
    plain.modified = false;
    const TagContainer empty = plain.MakeConfig();
    EXPECT_FALSE(plain.modified);
    EXPECT_TRUE(empty.HasTag(N("kuid-table")));
    EXPECT_EQ(empty.GetSoup(N("kuid-table")).GetTagCount(), 0u);
}

TEST(PackageFormat, TablesListDependenciesOutsideThePackageOnly)
{
    TagContainer package = TagContainer::MakeNew();
    KOBPackageEntry a{Entry(KUID(1, 1, 0))};
    // The first entry is added while the second is not yet in the package, so its need for 1:2 has
    // to be gone from the dependency table once that asset is there. Only 9:9 stays.
    TagContainer needs = TagContainer::MakeNew();
    needs.SetKUID(N("0"), KUID(1, 2, 0));
    needs.SetKUID(N("1"), KUID(9, 9, 0));
    a.config.SetSoup(N("kuid-table"), needs);
    TagContainer obsoletes = TagContainer::MakeNew();
    obsoletes.SetKUID(N("0"), KUID(1, 0, 0));
    a.config.SetSoup(N("obsolete-table"), obsoletes);
    KOBPackageEntry b{Entry(KUID(1, 2, 0))};
    ASSERT_TRUE(KOBPackageAddAsset(package, a).IsNull());
    ASSERT_TRUE(KOBPackageAddAsset(package, b).IsNull());

    // Compared as sets, as neither the order nor the tag numbers of the tables matter here.
    KUIDSet contents, dependencies, obsolete;
    KOBKUIDListToSet(package.GetSoup(N("contents-table")), contents);
    KOBKUIDListToSet(package.GetSoup(N("kuid-table")), dependencies);
    KOBKUIDListToSet(package.GetSoup(N("obsolete-table")), obsolete);
    EXPECT_EQ(contents, (KUIDSet{KUID(1, 1, 0), KUID(1, 2, 0)}));
    EXPECT_EQ(dependencies, (KUIDSet{KUID(9, 9, 0)}));
    EXPECT_EQ(obsolete, (KUIDSet{KUID(1, 0, 0)}));
}

TEST(PackageFormat, SavedPackageOpensWithItsEntriesAndFiles)
{
    vosktest::TempFolder temp("vosk-package-format");
    const auto root = Root();
    TagContainer package = TagContainer::MakeNew();
    KOBPackageEntry entry{Entry(KUID(3, 4, 5))};
    const std::string bytes = Patterned(3000, 1);
    entry.SetFiles(FilesWith({{"body.im", bytes}, {"empty.txt", ""}}));
    ASSERT_TRUE(KOBPackageAddAsset(package, entry).IsNull());
    const CXString path((temp / "out.bin").c_str());
    ASSERT_TRUE(KOBPackageSave(package, root.Get(), path).IsNull());

    TagContainer opened;
    ASSERT_TRUE(KOBPackageOpen(opened, root.Get(), path).IsNull());
    ASSERT_EQ(KOBPackageGetAssetCount(opened), 1u);
    const KOBPackageEntry read = KOBPackageGetAsset(opened, 0);
    EXPECT_EQ(read.GetKUID(), KUID(3, 4, 5));
    EXPECT_FALSE(read.IsBuiltInProcess());
    const BCSRawDataPtr block = read.GetFiles().GetDataBlock(N("body.im"));
    ASSERT_TRUE(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->GetBytes()), block->GetLength()), bytes);
    // Asks for the kind of the tag, since the empty file has to come back as a raw block of its
    // own and not just be absent.
    EXPECT_EQ(read.GetFiles().GetTagKind(N("empty.txt")), uint32_t(BCSKindRaw));
    EXPECT_EQ(KOBFilesDigest(read.GetFiles()), KOBFilesDigest(entry.GetFiles()));

    // Saving does not create the folders of its path: it fails with a message when they are
    // missing.
    EXPECT_EQ(Text(KOBPackageSave(package, root.Get(), CXString((temp / "no/such/folder/x.cdp").c_str()))),
              "Unable to write archive file.");
}
