/*
 * Checks how a folder of files becomes a container of data blocks and comes back to disk, together
 * with the rules on names, extensions and path lengths. The folder tests write real files under a
 * temporary source folder, import them, then read the container directly or extract it into a
 * target folder and compare the two trees. Containers built by hand cover what an import would not
 * produce, such as a folder named ".." or a block with a changed length. Results logs are passed
 * along, and their entries are checked as well as the returned bool.
 */
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "packages/KOBPackageFileTree.h"
#include "packages/KOBPackageFormat.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAccessorServices.h"
#include "streams/CXStreamStaticBuffer.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace packagetest;

namespace {

// Gives each test its own temporary folder, as gtest builds a new fixture object per test. Source
// and Target are only paths: nothing exists at either until a test puts something there.
class PackageFileTree : public ::testing::Test
{
protected:
    void SetUp() override { HolvarAccessorServices::Install(); }

    std::string Source() const { return m_temp / "source"; }
    std::string Target() const { return m_temp / "target"; }

    vosktest::TempFolder m_temp{"vosk-package-tree"};
};

// A missing block and a block of no bytes both come back as an empty string, so a test that must
// tell them apart has to check the tag itself. The length is passed on, so zero bytes inside a
// block are kept.
std::string BlockText(const TagContainer& files, const char* name)
{
    const BCSRawDataPtr block = files.GetDataBlock(Zel::PString(name));
    return block ? std::string(reinterpret_cast<const char*>(block->GetBytes()), block->GetLength()) : std::string();
}

} // namespace

TEST(PackageNames, NameRuleExtensionsAndIgnoredNames)
{
    struct Case
    {
        std::string name;
        bool valid;
    };
    // The rule is given a pointer and a length, so the name with a zero byte is built with its
    // length of 3; from the literal alone it would end after the a. Spaces are fine inside a name
    // but not at either end, and a tilde is refused only in front.
    const Case names[] = {
        {"my file (2).txt", true}, {"a$&'()+,-._~.txt", true}, {"~temp.txt", false}, {".hidden.txt", false},
        {"a#b.txt", false},        {"caf\xc3\xa9.txt", false}, {"ends-in-space ", false}, {" lead.txt", false},
        {"", false},               {"..", false},               {"a/b.txt", false},       {"a\\b.txt", false},
        {std::string("a\0b", 3), false}, {"tab\t.txt", false},
    };
    for (const Case& c : names)
        EXPECT_EQ(KOBIsValidPackageFileName(c.name.data(), c.name.size()), c.valid) << c.name;

    // Case does not matter, and what counts is the text after the last dot: a.txt.bak is refused
    // for bak, and txt without a dot has no extension at all.
    for (const char* name : {"a.TXT", "b.Texture", "c.jpeg", "d.save", "e.gse", "f.chump"})
        EXPECT_TRUE(KOBIsPackageFileExtension(name)) << name;
    for (const char* name : {"readme.doc", "txt", "a.txt.bak", "a.png", "a."})
        EXPECT_FALSE(KOBIsPackageFileExtension(name)) << name;

    // The name thumbs.db is matched whole and without regard to case, so athumbs.db is not
    // ignored. An ending of .imw is not enough either: desktop.imw is ignored, x.IMW is not.
    for (const char* name : {"thumbs.db", "Thumbs.DB", "pspbrwse.jbf", ".DS_Store", "desktop.imw", "x.gmw"})
        EXPECT_TRUE(KOBIsIgnoredFile(name)) << name;
    for (const char* name : {"athumbs.db", "imw", "x.IMW.txt", "x.IMW"})
        EXPECT_FALSE(KOBIsIgnoredFile(name)) << name;
}

TEST_F(PackageFileTree, ImportLowerCasesNamesAndLeavesIgnoredFilesOutQuietly)
{
    WriteFile(Source() + "/Textures/Body.IM", "mesh");
    WriteFile(Source() + "/Thumbs.db", "x");
    WriteFile(Source() + "/Desktop.IMW", "x");
    WriteFile(Source() + "/.DS_Store", "x");
    WriteFile(Source() + "/notes.txt", "hello");
    WriteFile(Source() + "/My File (2).txt", "spaced");
    const auto source = Folder(Source());
    ResultsLog log;
    TagContainer files;
    ASSERT_TRUE(KOBImportFileTree(files, source.Get(), CXString(), "", &log, 0)) << Dump(log);
    EXPECT_EQ(log.GetEntryCount(), 0u);
    EXPECT_EQ(files.GetTagCount(), 3u);
    EXPECT_EQ(BlockText(files, "my file (2).txt"), "spaced");
    const TagContainer textures = files.GetSoup(N("textures"));
    EXPECT_EQ(BlockText(textures, "body.im"), "mesh");
    EXPECT_EQ(BlockText(files, "notes.txt"), "hello");
}

TEST_F(PackageFileTree, UnacceptedExtensionsWarnSkipOrPassByFlags)
{
    WriteFile(Source() + "/readme.doc", "doc");
    WriteFile(Source() + "/a.txt", "a");
    const auto source = Folder(Source());
    struct Case
    {
        int32_t flags;
        bool ok;
        bool hasDoc;
        int32_t warnings;
    };
    // The import goes on past the unaccepted file in each case, so a.txt arrives even when the
    // result is false. Skipping drops readme.doc without a log entry, while accepting any type
    // stores it.
    const Case cases[] = {{0, false, false, 1}, {kKOBTreeSkipUnknownTypes, true, false, 0}, {kKOBTreeAnyType, true, true, 0}};
    for (const Case& c : cases) {
        ResultsLog log;
        TagContainer files;
        EXPECT_EQ(KOBImportFileTree(files, source.Get(), CXString(), "", &log, c.flags), c.ok) << c.flags;
        EXPECT_EQ(files.HasTag(N("readme.doc")), c.hasDoc) << c.flags;
        EXPECT_TRUE(files.HasTag(N("a.txt"))) << c.flags;
        EXPECT_EQ(CountEntries(log, ResultsLevelWarning, "$kob_package_file_bad_ext"), c.warnings) << Dump(log);
    }
}

TEST_F(PackageFileTree, BadNamesAndOverlongPathsFailTheImport)
{
    WriteFile(Source() + "/abc/a#b.txt", "x");
    // With abc/ in front, the first path has 4 + 127 = 131 characters and fits; the next has 4 +
    // 124 + 4 = 132 and is refused. The first has no extension, which kKOBTreeAnyType lets
    // through.
    WriteFile(Source() + "/abc/" + std::string(127, 'n'), "fits");
    WriteFile(Source() + "/abc/" + std::string(124, 'm') + ".txt", "too long");
    const auto source = Folder(Source());
    ResultsLog log;
    TagContainer files;
    // The import starts at the subfolder abc, whose files land at the top of the container without
    // the abc level. It does not stop at the first bad file, so both errors turn up in one run.
    EXPECT_FALSE(KOBImportFileTree(files, source.Get(), CXString("abc"), "", &log, kKOBTreeAnyType));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_file_bad_name"), 1) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_filepath_too_long"), 1) << Dump(log);
    EXPECT_TRUE(files.HasTag(N(std::string(127, 'n').c_str())));
    EXPECT_EQ(files.GetTagCount(), 1u);
}

TEST_F(PackageFileTree, EveryCompressionRoundTripsTheBytes)
{
    const std::string big = Patterned(70000, 3);
    WriteFile(Source() + "/art/body.im", big);
    WriteFile(Source() + "/empty.txt", "");
    WriteFile(Source() + "/small.txt", "abc");
    const auto source = Folder(Source());
    for (const char* compression : {"", "LZSS", "filepath"}) {
        ResultsLog log;
        TagContainer files;
        ASSERT_TRUE(KOBImportFileTree(files, source.Get(), CXString(), compression, &log, 0)) << compression;
        // A compressed block starts with the four-byte length of the original, so an empty file
        // becomes four zero bytes rather than an empty block.
        if (std::string(compression) == "LZSS") {
            const BCSRawDataPtr block = files.GetSoup(N("art")).GetDataBlock(N("body.im"));
            ASSERT_TRUE(block);
            EXPECT_LT(block->GetLength(), big.size());
            EXPECT_EQ(BlockText(files, "empty.txt"), std::string(4, '\0'));
        }
        const std::string target = Target() + "-" + (compression[0] ? compression : "raw");
        const auto out = Folder(target);
        // Blocks made with filepath hold a reference to the source file instead of its bytes, so
        // extracting them needs the flag that lets references be followed.
        const int32_t flags = std::string(compression) == "filepath" ? kKOBTreeReferencesAllowed : 0;
        ASSERT_TRUE(KOBExtractFileTree(files, out.Get(), CXString(), compression, &log, flags)) << Dump(log);
        EXPECT_EQ(Tree(target), Tree(Source())) << compression;
    }
}

TEST_F(PackageFileTree, ReferencesAreFollowedOnlyWhenAllowed)
{
    WriteFile(Source() + "/secret.txt", "local file");
    const auto source = Folder(Source());
    CXString location;
    source->GetLocationString(location);
    TagContainer files = TagContainer::MakeNew();
    const std::string block = KOBMakeFilePathBlock(location, CXString("secret.txt"));
    files.SetRawData(N("copy.txt"), BCSRawData::CreateCopy(block.data(), block.size()));

    ResultsLog log;
    const auto out = Folder(Target());
    EXPECT_FALSE(KOBExtractFileTree(files, out.Get(), CXString(), "filepath", &log, 0));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_reference_refused"), 1);
    EXPECT_FALSE(fs::exists(Target() + "/copy.txt"));
    EXPECT_FALSE(KOBCheckPackageFileTree(files, "filepath", 0, &log));

    EXPECT_TRUE(KOBCheckPackageFileTree(files, "filepath", kKOBTreeReferencesAllowed, &log));
    EXPECT_TRUE(KOBExtractFileTree(files, out.Get(), CXString(), "filepath", &log, kKOBTreeReferencesAllowed));
    // The extracted file holds what the reference points at, not the reference block.
    EXPECT_EQ(ReadFile(Target() + "/copy.txt"), "local file");
}

TEST_F(PackageFileTree, LZSSBlocksMustDecodeToExactlyTheirStoredLength)
{
    const std::string bytes = Patterned(5000, 9);
    WriteFile(Source() + "/a.txt", bytes);
    const auto source = Folder(Source());
    TagContainer files;
    ASSERT_TRUE(KOBImportFileTree(files, source.Get(), CXString(), "LZSS", nullptr, 0));
    std::string block = BlockText(files, "a.txt");
    // Writes a new length into the first four bytes, lowest byte first, and leaves the packed data
    // as it was. For the true length of 5000, or 0x1388, those bytes are 88 13 00 00; claiming one
    // more makes the first 89.
    auto withStored = [&](uint32_t stored) {
        std::string changed = block;
        for (int i = 0; i < 4; ++i)
            changed[i] = char(uint8_t(stored >> (8 * i)));
        return changed;
    };
    struct Case
    {
        const char* name;
        std::string block;
    };
    // A length that is wrong by a single byte is enough to fail, in either direction, and three
    // bytes are too few to hold the length at all.
    const Case cases[] = {
        {"claims more", withStored(uint32_t(bytes.size() + 1))},
        {"claims less", withStored(uint32_t(bytes.size() - 1))},
        {"claims far more than it can hold", withStored(0xFFFFFFF0u)},
        {"cut short", block.substr(0, block.size() / 2)},
        {"no length", block.substr(0, 3)},
        {"length zero with data", withStored(0)},
    };
    for (const Case& c : cases) {
        TagContainer hostile = TagContainer::MakeNew();
        hostile.SetRawData(N("a.txt"), BCSRawData::CreateCopy(c.block.data(), c.block.size()));
        ResultsLog log;
        const std::string target = Target() + "/" + c.name;
        const auto out = Folder(target);
        EXPECT_FALSE(KOBExtractFileTree(hostile, out.Get(), CXString(), "LZSS", &log, 0)) << c.name;
        EXPECT_EQ(CountLevel(log, ResultsLevelError), 1) << c.name << "\n" << Dump(log);
        EXPECT_FALSE(fs::exists(target + "/a.txt")) << c.name;
    }
}

TEST_F(PackageFileTree, ExtractionSkipsUnsafeNamesAndReportsUnknownMethods)
{
    TagContainer files = TagContainer::MakeNew();
    TagContainer up = TagContainer::MakeNew();
    up.SetRawData(N("evil.txt"), BCSRawData::CreateCopy("x", 1));
    files.SetSoup(Zel::PString(".."), up);
    files.SetSoup(Zel::PString("~x"), up);
    TagContainer art = TagContainer::MakeNew();
    art.SetRawData(N("a.txt"), BCSRawData::CreateCopy("abc", 3));
    files.SetSoup(N("art"), art);
    files.SetRawData(N("b.doc"), BCSRawData::CreateCopy("doc", 3));
    files.SetInt(N("c.txt"), 4);

    ResultsLog log;
    fs::create_directories(Target());
    // Extracting into a folder below the target means that a write through ".." would land in
    // Target itself, where the tree comparison would show it.
    const auto out = Folder(Target() + "/inner");
    EXPECT_FALSE(KOBExtractFileTree(files, out.Get(), CXString(), "", &log, 0));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_unknown_format"), 1) << Dump(log);
    // Only the integer under c.txt is reported. The two unsafe folder names and the unaccepted
    // b.doc are passed over without an entry.
    EXPECT_EQ(log.GetEntryCount(), 1u) << Dump(log);
    EXPECT_EQ(Tree(Target()), (std::map<std::string, std::string>{{"inner/art/a.txt", "abc"}}));

    ResultsLog zip;
    files.RemoveTag(N("c.txt"));
    EXPECT_FALSE(KOBExtractFileTree(files, out.Get(), CXString(), "zip", &zip, 0));
    EXPECT_EQ(CountEntries(zip, ResultsLevelError, "$kob_package_compression_err"), 1) << Dump(zip);
    EXPECT_TRUE(fs::is_directory(Target() + "/inner/art"));

    ResultsLog check;
    EXPECT_FALSE(KOBCheckPackageFileTree(files, "", 0, &check));
    // Unlike extraction, the check reports the unsafe names: one error for ".." and one for "~x".
    EXPECT_EQ(CountEntries(check, ResultsLevelError, "$kob_package_file_bad_name"), 2) << Dump(check);
}

TEST(PackageShortText, ReadsBothLengthFormsAndRefusesWhatIsNotThere)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string text;
        bool failed;
    };
    const std::string long300(300, 'q');
    // A first byte of ff announces a four-byte length, lowest byte first, so ff 2c 01 00 00 means
    // 0x12c or 300. The literals are split after \x03 and \x09 because a hex escape would
    // otherwise take in the letters that follow.
    const Case cases[] = {
        {"short", std::string("\x03" "abcrest", 7), "abc", false},
        {"empty", std::string("\x00", 1), "", false},
        {"long form", std::string("\xff\x2c\x01\x00\x00", 5) + long300, long300, false},
        {"longer than what remains", std::string("\x09" "abc", 4), "", true},
        {"all ones", std::string("\xff\xff\xff\xff\xff", 5), "", true},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        CXStreamStaticBuffer stream;
        stream.Attach(bytes.data(), bytes.size(), bytes.size());
        EXPECT_EQ(std::string(KOBReadShortText(stream).View()), c.text) << c.name;
        EXPECT_EQ(stream.HasFailed(), c.failed) << c.name;
    }

    CXString location, path;
    const std::string block = KOBMakeFilePathBlock(CXString("fld:/x|"), CXString("a/b.txt"));
    EXPECT_TRUE(KOBParseFilePathBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), location, path));
    EXPECT_EQ(std::string(location.View()), "fld:/x|");
    EXPECT_EQ(std::string(path.View()), "a/b.txt");
    // Each shorter prefix of the block, from no bytes up to all but the last, has to be refused.
    for (size_t cut = 0; cut < block.size(); ++cut)
        EXPECT_FALSE(KOBParseFilePathBlock(reinterpret_cast<const uint8_t*>(block.data()), cut, location, path)) << cut;
}

TEST_F(PackageFileTree, CommitCheckRefusesBadNamesAndTypesAsErrors)
{
    WriteFile(Source() + "/good/a.txt", "a");
    WriteFile(Source() + "/Thumbs.db", "ignored");
    const auto source = Folder(Source());
    ResultsLog clean;
    EXPECT_TRUE(KOBCheckCommitFolderNames(source.Get(), &clean));
    EXPECT_EQ(clean.GetEntryCount(), 0u);

    // Written after source was opened: the second check has to see files added since the first. An
    // unaccepted extension is an error here, where the import logs a warning.
    WriteFile(Source() + "/good/readme.doc", "doc");
    WriteFile(Source() + "/a#b.txt", "x");
    ResultsLog log;
    EXPECT_FALSE(KOBCheckCommitFolderNames(source.Get(), &log));
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_file_bad_ext"), 1) << Dump(log);
    EXPECT_EQ(CountEntries(log, ResultsLevelError, "$kob_package_file_bad_name"), 1) << Dump(log);
}
