/*
 * Checks the packed archive accessor from both sides: MoveFrom packs real folders that are then
 * listed and read back, and hand-built byte strings feed the header reader good, odd and damaged
 * input. The Archive helper spells out the file format independently of the accessor, so a change
 * to the layout shows up here. Replacing an archive follows a fixed order: MoveAside, then
 * MoveFrom, then DiscardAside on success or RestoreAside on failure. LogCapture objects are
 * created before the call under test because refusals are also checked by their log lines.
 */
#include "AccessorTestSupport.h"
#include "LogCapture.h"
#include "math/ZelCRC32.h"
#include "storage/HolvarAssetAccessorArchived.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

using namespace accessortest;

namespace {

// Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04. Each cast keeps the low
// eight bits of the shifted value.
std::string U32BE(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// High half first, so a size of 5 is written as seven zero bytes and then 05.
std::string U64BE(uint64_t v)
{
    return U32BE(uint32_t(v >> 32)) + U32BE(uint32_t(v));
}

// One archive entry. The name's length is written as a single byte, so names given here must not
// exceed 255 characters.
struct Item
{
    std::string name;
    std::string data;
};

// Builds an archive image: magic, version, entry count, then for each entry a length byte, the
// name and a 64-bit size, then the content value, and last the data of all entries in the same
// order. {"a", "12345"} takes 12 + (1 + 1 + 8) + 4 + 5 = 31 bytes.
std::string Archive(const std::vector<Item>& items, uint32_t version = 1, uint32_t contentValue = 0x01020304)
{
    std::string head = "HVac" + U32BE(version) + U32BE(uint32_t(items.size()));
    std::string body;
    for (const Item& item : items) {
        head += char(item.name.size()) + item.name + U64BE(item.data.size());
        body += item.data;
    }
    // A version 0 header ends right after the entry table, so its data starts four bytes earlier.
    if (version == 1)
        head += U32BE(contentValue);
    return head + body;
}

CXAutoReference<HolvarAssetAccessor> Open(HolvarAssetAccessor& parent, const char* sub, const char* label = "")
{
    return GetArchivedAccessor(&parent, CXString(sub), CXString(label));
}

} // namespace

TEST(HolvarAssetAccessorArchived, MoveFromPacksAFolderThatListsAndReadsBack)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::vector<Item> files = {
        {"a.txt", "A"}, {"b/c.txt", "CC"}, {"b/d.txt", "DDD"}, {"b/e/f.txt", "FFFF"}, {"c.txt", "c"}};
    for (const Item& item : files)
        WriteFile(temp / ("source/" + item.name), item.data);
    auto parent = Folder(temp / "store");
    parent->PrepareStorage();
    auto archive = Open(*parent, "asset.hvarc");
    auto root = Folder("/");
    ASSERT_TRUE(archive->MoveFrom(root.Get(), CXString((temp / "source").c_str())));
    // Folders are not stored as entries; "b" is derived from the names that start with "b/" and is
    // listed once.
    EXPECT_EQ(List(*archive, ""), (std::vector<std::string>{"a.txt", "b", "c.txt"}));
    // Listed names are paths from the archive's root, not from the folder asked for, and the
    // deeper b/e/f.txt is folded into "b/e".
    EXPECT_EQ(List(*archive, "b"), (std::vector<std::string>{"b/c.txt", "b/d.txt", "b/e"}));
    for (const Item& item : files)
        EXPECT_EQ(ReadAll(*archive, item.name.c_str()), item.data);
    // FileExists also answers true for a derived folder, names are compared with case, and the
    // empty path does not count as a folder.
    EXPECT_TRUE(archive->FileExists(CXString("b")));
    EXPECT_FALSE(archive->FileExists(CXString("B/c.txt")));
    EXPECT_FALSE(archive->IsFolder(CXString()));
    // The stored content value is the source folder's checksum.
    uint32_t expected = 0, got = 0;
    auto source = Folder(temp / "source");
    source->AccumulateContentHash(CXString(), expected);
    uint32_t fromArchive = 0;
    ASSERT_TRUE(archive->AccumulateContentHash(CXString(), fromArchive));
    // The archive's hash is the CRC32, started at 0, of the stored value's four bytes. They are
    // fed least significant first, the reverse of the order used in the file's header.
    const uint8_t bytes[4] = {uint8_t(expected), uint8_t(expected >> 8), uint8_t(expected >> 16),
                              uint8_t(expected >> 24)};
    got = Zel::CRC32(bytes, 4, 0);
    EXPECT_EQ(fromArchive, got);
    // Same parent, path and label: the same object; another label: another.
    auto again = Open(*parent, "asset.hvarc");
    EXPECT_EQ(again.Get(), archive.Get());
    auto labelled = Open(*parent, "asset.hvarc", "other");
    EXPECT_NE(labelled.Get(), archive.Get());
    EXPECT_EQ(ReadAll(*labelled, "b/d.txt"), "DDD");
}

TEST(HolvarAssetAccessorArchived, MoveFromRefusesALinkThatLeadsOutOfTheSource)
{
    vosktest::TempFolder temp("vosk-archives");
    WriteFile(temp / "source/config.txt", "kind x");
    WriteFile(temp / "elsewhere/private/key.txt", "private");
    WriteFile(temp / "elsewhere/file.txt", "private too");
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a linked folder",
         [&] { std::filesystem::create_directory_symlink(temp / "elsewhere/private", temp / "source/linked"); }},
        {"a linked file",
         [&] { std::filesystem::create_symlink(temp / "elsewhere/file.txt", temp / "source/art/file.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not its target, so "elsewhere" survives for the
        // next case.
        std::filesystem::remove_all(temp / "source");
        WriteFile(temp / "source/config.txt", "kind x");
        // Creating a link does not create its parent folder, so the second case needs "art" to be
        // there already.
        std::filesystem::create_directories(temp / "source/art");
        c.plant();
        auto parent = Folder(temp / "store");
        parent->PrepareStorage();
        // The label differs from case to case, so a case does not get the accessor of the one
        // before it.
        auto archive = Open(*parent, "asset.hvarc", c.what);
        auto root = Folder("/");
        LogCapture capture;
        EXPECT_FALSE(archive->MoveFrom(root.Get(), CXString((temp / "source").c_str())));
        // A refused move must leave no partial archive, and the source and the link's target must
        // keep their contents.
        EXPECT_FALSE(parent->FileExists(CXString("asset.hvarc")));
        EXPECT_EQ(ReadFile(temp / "source/config.txt"), "kind x");
        EXPECT_EQ(ReadFile(temp / "elsewhere/private/key.txt"), "private");
        bool said = false;
        for (const auto& line : capture.Take())
            said |= line.text.find("HolvarAssetAccessorArchived::MoveFrom> a link leads out of the source: '") == 0;
        EXPECT_TRUE(said);
    }
    // A link to a folder inside the source is packed as that folder.
    std::filesystem::remove_all(temp / "source");
    WriteFile(temp / "source/art/body.im", "mesh");
    std::filesystem::create_directory_symlink(temp / "source/art", temp / "source/again");
    auto parent = Folder(temp / "store");
    auto archive = Open(*parent, "inside.hvarc");
    auto root = Folder("/");
    // The decision depends on where the link leads, not on its being a link. The same file is
    // therefore packed twice, under "again" and under "art".
    ASSERT_TRUE(archive->MoveFrom(root.Get(), CXString((temp / "source").c_str())));
    EXPECT_EQ(ReadAll(*archive, "again/body.im"), "mesh");
    EXPECT_EQ(ReadAll(*archive, "art/body.im"), "mesh");
}

TEST(HolvarAssetAccessorArchived, ListsWithSimilarPrefixes)
{
    vosktest::TempFolder temp("vosk-archives");
    // '-' sorts before '/', so "b-x.txt" comes ahead of the entries of folder "b". The listing of
    // "b" has to match the prefix with its separator, or "b-x.txt" would slip in.
    WriteFile(temp / "asset.hvarc", Archive({{"b-x.txt", "1"}, {"b/c.txt", "2"}}));
    auto parent = Folder(temp.Path());
    auto archive = Open(*parent, "asset.hvarc");
    EXPECT_EQ(List(*archive, ""), (std::vector<std::string>{"b-x.txt", "b"}));
    EXPECT_EQ(List(*archive, "b"), (std::vector<std::string>{"b/c.txt"}));
}

TEST(HolvarAssetAccessorArchived, MoveAsideRefusesWhileAnEntryIsReadAndRestoresByteForByte)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::string bytes = Archive({{"config.txt", "kind x"}, {"art/body.im", std::string(5000, 'm')}});
    WriteFile(temp / "asset.hvarc", bytes);
    auto parent = Folder(temp.Path());
    auto archive = Open(*parent, "asset.hvarc");
    CXAutoReference<CXStreamHolvarAsset> entry;
    // The open entry stream holds the archive in use. MoveAside must then fail, leave the aside
    // name empty and log one line.
    ASSERT_TRUE(archive->OpenAssetFileForReading(entry, CXString("config.txt"), 0));
    LogCapture capture;
    CXString aside;
    EXPECT_FALSE(archive->MoveAside(aside));
    EXPECT_TRUE(aside.IsEmpty());
    EXPECT_EQ(capture.Take().size(), 1u);
    // Releasing the stream is what lets the second MoveAside succeed.
    entry.Reset();
    ASSERT_TRUE(archive->MoveAside(aside));
    ASSERT_FALSE(aside.IsEmpty());
    // Until a new archive is renamed over it, the old one keeps its name.
    EXPECT_TRUE(archive->Exists());
    EXPECT_EQ(ReadFile(temp / "asset.hvarc"), bytes);
    ASSERT_TRUE(archive->RestoreAside(aside));
    EXPECT_EQ(ReadFile(temp / "asset.hvarc"), bytes);
    EXPECT_EQ(ReadAll(*archive, "config.txt"), "kind x");
}

TEST(HolvarAssetAccessorArchived, EmptyAndVersionZeroArchives)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::string empty = Archive({});
    // Four bytes each for the magic, the version, the entry count and the content value.
    EXPECT_EQ(empty.size(), 16u);
    WriteFile(temp / "empty.hvarc", empty);
    // Reading "xyz" back shows that the data is looked for directly after the table in version 0.
    // With no stored content value, the accessor reports 0.
    WriteFile(temp / "old.hvarc", Archive({{"a", "xyz"}}, 0));
    auto parent = Folder(temp.Path());
    EXPECT_TRUE(Open(*parent, "empty.hvarc")->IsEmpty());
    auto old = Open(*parent, "old.hvarc");
    EXPECT_EQ(ReadAll(*old, "a"), "xyz");
    EXPECT_EQ(static_cast<HolvarAssetAccessorArchived*>(old.Get())->GetContentValue(), 0u);
}

TEST(HolvarAssetAccessorArchived, DamagedArchivesReadAsEmptyWithALogLine)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::string good = Archive({{"config.txt", "kind x"}, {"b.txt", "bb"}});
    // Every cut inside the header and the data, and a few corruptions.
    std::vector<std::pair<std::string, std::string>> cases;
    // The good image is 57 bytes long, so the cuts run from an empty file to one that lacks its
    // last byte.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.emplace_back("cut at " + std::to_string(cut), good.substr(0, cut));
    cases.emplace_back("wrong magic", "HVad" + good.substr(4));
    cases.emplace_back("version 2", "HVac" + U32BE(2) + good.substr(8));
    // The count promises far more entries than the two that follow, so reading has to stop at the
    // end of the file instead of relying on the count.
    cases.emplace_back("huge count", "HVac" + U32BE(1) + U32BE(0xFFFFFFFF) + good.substr(12));
    std::string hugeSize = good;
    // The size field of "config.txt" starts at offset 23: 12 bytes of fixed header, the length
    // byte and the 10-character name. With all 64 bits set, adding almost anything to it wraps
    // around.
    hugeSize.replace(12 + 1 + 10, 8, U64BE(~0ULL));
    cases.emplace_back("huge size", hugeSize);
    cases.emplace_back("one byte long", good + "x");
    auto parent = Folder(temp.Path());
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // A fresh name for each case gives a fresh accessor. Reusing one name could return the
        // shared object with the state of an earlier case.
        const std::string name = "damaged" + std::to_string(index++) + ".hvarc";
        WriteFile(temp / name, c.second);
        LogCapture capture;
        auto archive = Open(*parent, name.c_str());
        EXPECT_TRUE(archive->IsEmpty());
        EXPECT_FALSE(archive->FileExists(CXString("config.txt")));
        EXPECT_EQ(ReadAll(*archive, "config.txt"), "<none>");
        EXPECT_FALSE(capture.Take().empty());
    }
}

TEST(HolvarAssetAccessorArchived, ALastEntryOneByteShortFailsTheSizeCheck)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::string good = Archive({{"a", "12345"}});
    // The header is complete at 26 bytes and only the data is cut, to 4 of its 5 bytes. The damage
    // therefore shows in the total size alone, and the log line must read expected=31 actual=30.
    WriteFile(temp / "short.hvarc", good.substr(0, good.size() - 1));
    auto parent = Folder(temp.Path());
    LogCapture capture;
    EXPECT_TRUE(Open(*parent, "short.hvarc")->IsEmpty());
    const auto lines = capture.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(
        lines[0].text.find("expected=" + std::to_string(good.size()) + " actual=" + std::to_string(good.size() - 1)),
        std::string::npos);
}

TEST(HolvarAssetAccessorArchived, EntryNamesEndingInASeparatorOrHoldingANulAreLeftOut)
{
    vosktest::TempFolder temp("vosk-archives");
    // Five of the seven entries must be refused: two end in a separator, one is empty and two hold
    // a NUL. The explicit lengths 10 and 6 keep the NUL inside the string, which would otherwise
    // end at it.
    WriteFile(temp / "asset.hvarc", Archive({{"config.tx/", "XX"},
                                             {"a.txt", "A"},
                                             {"b\\", "BBB"},
                                             {"", "E"},
                                             {std::string("confi/\0txt", 10), "NN"},
                                             {std::string("e.txt\0", 6), "Z"},
                                             {"c/d.txt", "D"}}));
    auto parent = Folder(temp.Path());
    LogCapture capture;
    auto archive = Open(*parent, "asset.hvarc");
    EXPECT_EQ(List(*archive, ""), (std::vector<std::string>{"a.txt", "c"}));
    // A refused name must not leave a folder behind either: "config.tx/" would otherwise make
    // "config.tx" look like an empty folder.
    EXPECT_FALSE(archive->IsFolder(CXString("config.tx")));
    EXPECT_FALSE(archive->FileExists(CXString("config.tx/")));
    EXPECT_TRUE(List(*archive, "config.tx").empty());
    EXPECT_FALSE(archive->IsFolder(CXString("confi")));
    EXPECT_TRUE(List(*archive, "confi").empty());
    EXPECT_FALSE(archive->FileExists(CXString("e.txt")));
    // The entries after a refused one keep their bytes.
    EXPECT_EQ(ReadAll(*archive, "a.txt"), "A");
    // The sizes of refused entries still count towards the data offsets. Skipping them would make
    // "a.txt" read the first "X" of the entry before it.
    EXPECT_EQ(ReadAll(*archive, "c/d.txt"), "D");
    size_t refusals = 0;
    for (const auto& line : capture.Take())
        refusals += line.text.find("HolvarAssetAccessorArchived::ReadArchiveHeader> entry '") == 0 &&
                    line.text.find("' left out: not a file name") != std::string::npos;
    EXPECT_EQ(refusals, 5u);
}

TEST(HolvarAssetAccessorArchived, OverLongNamesLeaveNoArchive)
{
    vosktest::TempFolder temp("vosk-archives");
    // The path inside the source is 200 + 1 + 60 = 261 characters, more than the 255 that the
    // length byte can express, while each part by itself is short enough for a file name.
    WriteFile(temp / ("source/" + std::string(200, 'd') + "/" + std::string(60, 'f')), "x");
    auto parent = Folder(temp / "store");
    parent->PrepareStorage();
    auto archive = Open(*parent, "asset.hvarc");
    auto root = Folder("/");
    LogCapture capture;
    EXPECT_FALSE(archive->MoveFrom(root.Get(), CXString((temp / "source").c_str())));
    EXPECT_FALSE(parent->FileExists(CXString("asset.hvarc")));
    bool logged = false;
    for (const auto& line : capture.Take())
        logged = logged || line.text == "HolvarAssetAccessorArchived::MoveFrom> over-long subpath";
    EXPECT_TRUE(logged);
}

// A new archive replaces the old one only whole: a failed write leaves the
// old bytes and nothing beside them, a good one leaves only the new archive.
TEST(HolvarAssetAccessorArchived, AReplacementIsWrittenBesideAndRenamedOverTheOldArchive)
{
    vosktest::TempFolder temp("vosk-archives");
    const std::string old = Archive({{"config.txt", "kind old"}});
    WriteFile(temp / "store/asset.hvarc", old);
    // The 261-character path cannot be stored in an archive entry, which makes the move from "bad"
    // fail.
    WriteFile(temp / ("bad/" + std::string(200, 'd') + "/" + std::string(60, 'f')), "x");
    WriteFile(temp / "good/config.txt", "kind new");
    auto parent = Folder(temp / "store");
    auto archive = Open(*parent, "asset.hvarc");
    auto root = Folder("/");
    // The order of a directory walk is unspecified. Comparing with a one-name list works because a
    // single file is expected, and any leftover beside the archive breaks the match.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(temp / "store"))
            out.push_back(entry.path().filename().string());
        return out;
    };
    // The order matters: the failing source runs first and must restore the old archive, which the
    // good source then replaces through the same accessor.
    const struct
    {
        const char* source;
        bool moved;
        std::string bytes;
        const char* config;
    } cases[] = {
        {"bad", false, old, "kind old"},
        {"good", true, Archive({{"config.txt", "kind new"}}, 1, 0), "kind new"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        CXString aside;
        ASSERT_TRUE(archive->MoveAside(aside)) << c.source;
        const bool moved = archive->MoveFrom(root.Get(), CXString((temp / c.source).c_str()));
        EXPECT_EQ(moved, c.moved) << c.source;
        // Each successful MoveAside is closed by exactly one of these two calls, depending on
        // whether the new archive was written.
        if (moved)
            archive->DiscardAside(aside);
        else
            EXPECT_TRUE(archive->RestoreAside(aside)) << c.source;
        EXPECT_EQ(names(), std::vector<std::string>{"asset.hvarc"}) << c.source;
        const std::string bytes = ReadFile(temp / "store/asset.hvarc");
        // The content value is the source's checksum: compare the rest.
        ASSERT_EQ(bytes.size(), c.bytes.size()) << c.source;
        // The first 12 bytes are the magic, version and entry count, and the last 8 are the config
        // text in both cases. The content value lies between them and is left out of the
        // comparison.
        EXPECT_EQ(bytes.substr(0, 12), c.bytes.substr(0, 12)) << c.source;
        EXPECT_EQ(bytes.substr(bytes.size() - 8), c.bytes.substr(c.bytes.size() - 8)) << c.source;
        // Read through the accessor that was open all along, so it must have dropped what it knew
        // of the replaced archive.
        EXPECT_EQ(ReadAll(*archive, "config.txt"), c.config) << c.source;
    }
}

TEST(HolvarAssetAccessorArchived, DeleteThenPrepare)
{
    vosktest::TempFolder temp("vosk-archives");
    WriteFile(temp / "asset.hvarc", Archive({{"a", "1"}}));
    auto parent = Folder(temp.Path());
    auto archive = Open(*parent, "asset.hvarc");
    // This loads the one entry before the deletion, so the last check shows that the same accessor
    // forgets it and is usable again once storage is prepared.
    EXPECT_FALSE(archive->IsEmpty());
    EXPECT_TRUE(archive->DeleteStorage(false));
    EXPECT_TRUE(archive->PrepareStorage());
    EXPECT_TRUE(archive->IsEmpty());
}
