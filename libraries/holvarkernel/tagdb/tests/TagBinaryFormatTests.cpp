/*
 * Checks the binary form of tag containers: the exact bytes written, the files accepted or
 * refused, and how a loaded tree behaves when it is changed. Trees are built in memory or bytes
 * are assembled record by record, then passed through Write and Read and compared. A loaded tree
 * stays backed by its file's records, and later changes lie over them, so order, identity and
 * lifetime get tests of their own. Log lines are captured where a refusal or an omission must be
 * reported.
 */
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "containers/BCSRawData.h"
#include "files/TDBBinaryFile.h"
#include "files/TDBBinarySoup.h"
#include "containers/TDBDataTag.h"
#include "files/TDBMappedView.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace tagbinary;
using Zel::PString;

// Gives the child names in their stored order. An unassigned container has no chunk and yields an
// empty list, and a null name becomes empty text.
std::vector<std::string> Names(const TagContainer& c)
{
    std::vector<PString> names;
    if (c.GetChunk())
        c.GetChunk()->GetChildren(&names, nullptr);
    std::vector<std::string> out;
    for (auto& n : names)
        out.push_back(n.TextOrEmpty());
    return out;
}

TEST(TagBinaryFormat, OneIntIsTwentyEightBytes)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("a", 5);
    // The 16-byte header holds the magic, version 1 and an 8-byte body length of 12. The record's
    // size field says 8 and does not count itself: name length 1, "a" with NUL 2, type 1, value 4.
    // With the 4-byte size field that makes 12, and 16 + 12 = 28.
    const Bytes expected = {'B', 'C', 'S', '$', 1, 0, 0, 0,   0, 0, 0, 0, 12, 0,
                            0,   0,   8,   0,   0, 0, 2, 'a', 0, 1, 5, 0, 0,  0};
    EXPECT_EQ(Write(c), expected);

    CXStreamDynamicBuffer stream;
    TagDatabaseFile::WriteBinary(c, stream);
    EXPECT_EQ(Bytes(stream.GetData(), stream.GetData() + stream.GetSize()), expected);

    TagContainer back;
    ASSERT_TRUE(Read(expected, back));
    EXPECT_EQ(back.GetInt("a", 0), 5);
}

TEST(TagBinaryFormat, EveryKindRoundTrips)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("i", -7);
    c.SetFloat("f", 2.5f);
    c.SetFloatArray("fa", std::vector<float>{1, 2, 3});
    c.SetString("s", "text");
    c.SetKUID("k", KUID(3, 4, 5));
    c.SetRawData("r", BCSRawData::CreateCopy("\0\1\2", 3));
    c.SetNull("n");
    c.SetString("e", PString());
    TagContainer inner = c.GetOrAddSoup("inner");
    inner.SetInt("deep", 1);
    inner.GetOrAddSoup("empty");
    const Bytes bytes = Write(c);

    TagContainer back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_TRUE(back.Equals(c, false));
    // Comparing bytes is stricter than comparing trees, since it also fixes the order of the tags
    // and their encoding.
    EXPECT_EQ(Write(back), bytes) << "a loaded tree writes the same bytes";
    // A written text keeps its NUL and reads back as a view of the file.
    BCSChunkPtr s = back.GetChunk()->FindChild("s");
    // Four letters and the stored NUL make 5 bytes.
    EXPECT_EQ(s->GetDataSize(), 5u);

    TagContainer copy;
    copy.CopyFrom(back);
    EXPECT_TRUE(copy.Equals(c, false));
}

TEST(TagBinaryFormat, EmptyAndHeaderOnlyFiles)
{
    // An unassigned container and an empty one both write the bare header, so the file does not
    // keep the difference.
    EXPECT_EQ(Write(TagContainer()).size(), 16u);
    EXPECT_EQ(Write(TagContainer::MakeNew()).size(), 16u);
    TagContainer c = TagContainer::MakeNew();
    // Reading a file without records succeeds but leaves the handle unassigned, so a caller must
    // not take success as proof of a root.
    EXPECT_TRUE(Read(File({}), c));
    EXPECT_FALSE(c.IsAssigned());

    // No stream data, or a wrong magic, fails.
    EXPECT_FALSE(Read({}, c));
    Bytes wrong = File(Record("a", 1, IntBytes(1)));
    wrong[3] = '#';
    EXPECT_FALSE(Read(wrong, c));
}

TEST(TagBinaryFormat, VersionsZeroAndTwo)
{
    // The byte 0xE9 is not valid UTF-8 on its own, so it shows whether a conversion took place;
    // the ASCII text must come out the same either way.
    const Bytes body = Cat({Record("name", 3, Text("caf\xE9")), Record("plain", 3, Text("ascii"))});
    TagContainer c;
    ASSERT_TRUE(Read(File(body, 0), c));
    EXPECT_STREQ(c.GetString("name").Text(), "caf\xC3\xA9") << "Windows-1252 to UTF-8";
    EXPECT_STREQ(c.GetString("plain").Text(), "ascii");
    // Converted texts are still records of the file and can be removed.
    c.RemoveTag("name");
    EXPECT_FALSE(c.HasTag("name"));
    EXPECT_EQ(c.GetTagCount(), 1u);

    // The handle starts out assigned, to show that a successful read without a root also clears
    // it.
    TagContainer two = TagContainer::MakeNew();
    EXPECT_TRUE(Read(File(body, 2), two));
    EXPECT_FALSE(two.IsAssigned()) << "no root from version 2 on";
    TagContainer one;
    ASSERT_TRUE(Read(File(body, 1), one));
    EXPECT_STREQ(one.GetString("name").Text(), "caf\xE9") << "version 1 text is taken as it is";
}

// Hand-made records cover what a reader must still accept. Type 12 is raw data with alignment
// padding, type 7 is unknown and type 5 is null with a payload that is ignored. A tag of unknown
// type keeps its name and reads as null, so it does not make the file fail.
TEST(TagBinaryFormat, TypesTheWriterNeverProduces)
{
    // A padded value starts 16-aligned from the body's start.
    // The payload starts at 4 + 1 + 2 + 1 = 8 from the body: 8 bytes of padding.
    const Bytes padded = Record("p", 12, Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 'D', 'A', 'T', 'A'});
    // At 20 + 9 = 29 the padding would be 3 bytes, more than the payload holds.
    const Bytes body =
        Cat({padded, Record("sh", 12, Bytes{1, 2}), Record("unknown", 7, Bytes{1, 2, 3}),
             Record("null", 5, Bytes{9, 9}), Record("bare", 3, Text("no nul", false)), Bytes{0, 0, 0, 0, 0}});
    TagContainer c;
    ASSERT_TRUE(Read(File(body), c)) << "five trailing bytes are ignored";
    BCSRawDataPtr p = c.GetDataBlock("p");
    ASSERT_TRUE(p);
    // The block has no terminator, so the text is built from pointer and length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->GetBytes()), size_t(p->GetLength())), "DATA");
    EXPECT_EQ(c.GetTagKind("p"), BCSKindRaw);
    EXPECT_EQ(c.GetTagKind("sh"), BCSKindRaw);
    // Padding of 3 bytes exceeds the payload of 2, so the value becomes empty raw data and the
    // file still loads.
    EXPECT_EQ(c.GetChunk()->FindChild("sh")->GetDataSize(), 0u);
    EXPECT_EQ(c.GetTagKind("unknown"), BCSKindNull);
    EXPECT_TRUE(c.HasTag("unknown"));
    EXPECT_EQ(c.GetTagKind("null"), BCSKindNull);
    EXPECT_STREQ(c.GetString("bare").Text(), "no nul");
    // Six characters plus a NUL added in the copy, because callers read the text as a C string.
    EXPECT_EQ(c.GetChunk()->FindChild("bare")->GetDataSize(), 7u);
    c.RemoveTag("bare");
    EXPECT_FALSE(c.HasTag("bare")) << "a copied text can still be removed";
}

TEST(TagBinaryFormat, BrokenBodiesFail)
{
    TagLogCapture log;
    // The undamaged body, with one value and one nested container, from which several broken files
    // are derived. It is read at the end to show that the damage alone causes the failures.
    const Bytes good = Cat({Record("a", 1, IntBytes(1)), Record("b", 0, Record("c", 1, IntBytes(2)))});
    struct Case
    {
        const char* what;
        Bytes file;
    };
    Bytes sizePastEnd = Record("a", 1, IntBytes(1));
    // The true size is 8, so 40 reaches beyond the end of the body.
    sizePastEnd[0] = 40;
    Bytes noNul = Record("a", 1, IntBytes(1));
    // Offset 6 is the name's terminator: 4 bytes of size, 1 of name length, then "a" at offset 5.
    noNul[6] = 'x';
    Bytes zeroNameLength = Record("a", 1, IntBytes(1));
    // The name length counts the NUL, so 0 is impossible even for an empty name.
    zeroNameLength[4] = 0;
    // The outer record is sound and only the nested body is damaged, so reading must check child
    // containers before it reports success.
    Bytes badChild = Record("b", 0, Cat({Record("c", 1, IntBytes(2)), Bytes{0xFF, 0, 0, 0, 1, 0, 0}}));
    Bytes cut = File(good);
    // The header still states the full body length, which is now 3 bytes more than the data holds.
    cut.resize(cut.size() - 3);
    const Case cases[] = {
        {"cut short", cut},
        {"body length past the end", File(good, 1, int64_t(good.size()) + 1)},
        {"negative body length", File(good, 1, 0x80000000ll)},
        {"record size past the body", File(sizePastEnd)},
        {"name without NUL", File(noNul)},
        {"name length 0", File(zeroNameLength)},
        {"bad record inside a child", File(badChild)},
        {"six trailing bytes", File(Cat({good, Bytes{0, 0, 0, 0, 0, 0}}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an assigned handle shows that a failed read clears it and does not leave
        // the old tree in place.
        TagContainer handle = TagContainer::MakeNew();
        EXPECT_FALSE(Read(c.file, handle));
        EXPECT_FALSE(handle.IsAssigned());
        // Taking the lines also empties the capture, so each case can expect exactly one line of
        // its own.
        const auto lines = log.TakeTexts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("TDBBinaryFile::Read> body of ", 0), 0u) << lines[0];
    }
    TagContainer handle;
    EXPECT_TRUE(Read(File(good), handle));
    EXPECT_EQ(handle.GetSoup("b").GetInt("c", 0), 2);
}

TEST(TagBinaryFormat, NamesTheFormCannotHoldAreLeftOut)
{
    TagLogCapture log;
    TagContainer c = TagContainer::MakeNew();
    // The name length is one byte and includes the NUL: 254 + 1 = 255 just fits, while 255 + 1 =
    // 256 does not.
    c.SetInt(PString(std::string(254, 'a').c_str()), 1);
    c.SetInt(PString(std::string(255, 'b').c_str()), 2);
    c.GetChunk()->AddChild(PString(), c.GetChunk()->CreateChunk(BCSKindInt, BCSRawData::CreateCopy("\3\0\0\0", 4)));
    // A tag after the two omitted ones proves that the writer skips them and goes on.
    c.SetInt("last", 4);
    const Bytes bytes = Write(c);
    const auto lines = log.TakeTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("TagDatabaseFile::WriteRecord> tag name of 255 bytes is too long", 0), 0u);
    EXPECT_EQ(lines[1], "TagDatabaseFile::WriteRecord> a tag without a name cannot be stored in binary form; left out");

    TagContainer back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(Names(back), (std::vector<std::string>{std::string(254, 'a'), "last"}));
}

TEST(TagBinaryFormat, KindsAndTypes)
{
    // Kinds are not kept exactly: characters are written as type 3 and come back as text, while
    // the user kind 9 is written as type 5 with its payload and comes back as null.
    TagContainer c = TagContainer::MakeNew();
    c.GetChunk()->AddChild("chars", c.GetChunk()->CreateChunk(BCSKindChars, BCSRawData::CreateText("ch", 2)));
    c.GetChunk()->AddChild("user", c.GetChunk()->CreateChunk(9, BCSRawData::CreateCopy("uk", 2)));
    const Bytes bytes = Write(c);
    const Bytes expected = File(Cat({Record("chars", 3, Text("ch")), Record("user", 5, Bytes{'u', 'k'})}));
    EXPECT_EQ(bytes, expected);
    TagContainer back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.GetTagKind("chars"), BCSKindText);
    EXPECT_EQ(back.GetTagKind("user"), BCSKindNull);
}

TEST(TagBinaryFormat, OverlayChangesALoadedTree)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("a", 1);
    c.SetInt("b", 2);
    c.SetInt("c", 3);
    c.GetOrAddSoup("s").SetInt("x", 1);
    TagContainer loaded;
    ASSERT_TRUE(Read(Write(c), loaded));
    // Taken before the first change, since later writes include the overlay.
    const Bytes before = Write(loaded);

    BCSChunkPtr oldB = loaded.GetChunk()->FindChild("b");
    loaded.GetChunk()->RemoveChild(oldB);
    BCSChunkPtr newB = loaded.GetChunk()->CreateChunk(BCSKindInt, BCSRawData::CreateCopy("\x09\0\0\0", 4));
    loaded.GetChunk()->AddChild("b", newB);
    // The new child has the old name but not its place: children added later follow the file's own
    // records.
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a", "c", "s", "b"}));
    EXPECT_EQ(loaded.GetChunk()->FindChild("b").Get(), newB.Get());
    EXPECT_EQ(loaded.GetTagCount(), 4u);
    EXPECT_EQ(loaded.GetTagName(3).TextOrEmpty(), std::string("b"));

    // Setters work through the overlay; nested containers share it.
    loaded.SetInt("a", 10);
    loaded.GetSoup("s").SetInt("x", 20);
    loaded.GetSoup("s").SetInt("y", 30);
    EXPECT_EQ(loaded.GetInt("a", 0), 10);
    EXPECT_EQ(loaded.GetSoup("s").GetInt("x", 0), 20);
    EXPECT_EQ(loaded.GetSoup("s").GetTagCount(), 2u);
    // Setting "a" replaces its record, so the tag moves to the end. "s" keeps its place because
    // only its content changed.
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"c", "s", "b", "a"}));
    loaded.RemoveTag("b");
    EXPECT_FALSE(loaded.HasTag("b"));

    loaded.SortTags();
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"c", "s", "a"})) << "sorting a loaded container does nothing";

    TagContainer again;
    // Writing merges records and overlay, so the reloaded file must hold the changes without an
    // overlay.
    ASSERT_TRUE(Read(Write(loaded), again));
    EXPECT_TRUE(again.Equals(loaded, false));
    EXPECT_EQ(again.GetSoup("s").GetInt("y", 0), 30);
    EXPECT_EQ(before, Write(c)) << "an unchanged loaded tree writes the bytes it was read from";
}

TEST(TagBinaryFormat, ContainersOfALoadedFileAddedBackIntoIt)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("a", 1);
    TagContainer inner = c.GetOrAddSoup("inner");
    inner.SetInt("x", 2);
    inner.GetOrAddSoup("deep").SetInt("y", 3);
    TagContainer loaded;
    ASSERT_TRUE(Read(Write(c), loaded));
    auto* root = dynamic_cast<TDBBinarySoup*>(loaded.GetChunk());
    ASSERT_NE(root, nullptr);
    // Kept as the only reference from outside the tree, so that the count at the end shows whether
    // the file is held by its own content.
    TDBBinaryFilePtr file = root->GetFile();
    {
        // A sub-container shared under a second name: changes show through both.
        TagContainer part = loaded.GetSoup("inner");
        // Shares the container instead of copying it, which is why "z", set through one handle,
        // appears under the second name.
        ASSERT_TRUE(loaded.SetSoup("copy", part));
        part.SetInt("z", 4);
        EXPECT_EQ(loaded.GetSoup("copy").GetInt("x", 0), 2);
        EXPECT_EQ(loaded.GetSoup("copy").GetInt("z", 0), 4);

        // A value of the file, added and removed by identity.
        BCSChunkPtr a = loaded.GetChunk()->FindChild("a");
        loaded.GetChunk()->AddChild("a-again", a);
        // Adding the same chunk under the same name again has no effect: the list below shows it
        // once.
        loaded.GetChunk()->AddChild("a-again", a);
        EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a", "inner", "copy", "a-again"}));
        EXPECT_EQ(loaded.GetInt("a-again", 0), 1);
        // "a" and "a-again" share one value, yet removing the chunk found under the second name
        // takes away that entry and leaves "a" in place.
        loaded.GetChunk()->RemoveChild(loaded.GetChunk()->FindChild("a-again"));
        EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a", "inner", "copy"}));
        loaded.GetChunk()->AddChild("a-again", a);
        loaded.RemoveTag("a");
        EXPECT_EQ(Names(loaded), (std::vector<std::string>{"inner", "copy", "a-again"}))
            << "by name, the record itself goes";
        EXPECT_EQ(loaded.GetInt("a-again", 0), 1);
        // The record "a" is gone, so this adds a new tag at the end, after "a-again".
        loaded.SetInt("a", 1);

        // Cycles are refused, however the container is reached.
        TagContainer memory = TagContainer::MakeNew();
        // A container created in memory becomes part of the loaded tree, giving the cycle check a
        // path that passes through chunks not backed by the file.
        ASSERT_TRUE(loaded.SetSoup("memory", memory));
        TagLogCapture log;
        EXPECT_FALSE(part.SetSoup("up", loaded)) << "the root into its child";
        EXPECT_FALSE(part.SetSoup("up", part)) << "a container into itself";
        EXPECT_FALSE(loaded.GetSoup("inner").GetSoup("deep").SetSoup("up", loaded.GetSoup("inner")))
            << "the same records through other chunk objects";
        EXPECT_FALSE(loaded.GetSoup("copy").GetSoup("deep").SetSoup("up", loaded)) << "through the shared copy";
        EXPECT_FALSE(memory.SetSoup("up", loaded)) << "through a child added in memory";
        // One line for each of the five refusals; the two checks after it confirm that a refused
        // container is not left behind.
        EXPECT_EQ(log.Take().size(), 5u);
        EXPECT_FALSE(part.HasTag("up"));
        EXPECT_FALSE(memory.HasTag("up"));

        // Builds the same tree purely in memory, as a reference for both the changed tree and its
        // reloaded copy.
        TagContainer expected = TagContainer::MakeNew();
        TagContainer changed = expected.GetOrAddSoup("inner");
        changed.SetInt("x", 2);
        changed.GetOrAddSoup("deep").SetInt("y", 3);
        changed.SetInt("z", 4);
        expected.SetSoup("copy", changed);
        expected.SetInt("a-again", 1);
        expected.SetInt("a", 1);
        expected.GetOrAddSoup("memory");
        TagContainer again;
        ASSERT_TRUE(Read(Write(loaded), again));
        EXPECT_TRUE(again.Equals(expected, false));
        EXPECT_TRUE(loaded.Equals(expected, false));
    }
    // Nothing the file holds refers back to it: the last outside reference frees it.
    loaded.Reset();
    // The handles of the block above are gone and the root is reset, so only the local reference
    // remains. A higher count would mean that an overlay child still holds the file, which would
    // then not be freed.
    EXPECT_EQ(file->GetRefCount(), 1);
}

TEST(TagBinaryFormat, ChildrenInOrderAndByIndex)
{
    TagContainer c = TagContainer::MakeNew();
    for (int i = 0; i < 50; ++i)
        c.SetInt(PString(std::to_string(i).c_str()), i);
    TagContainer loaded;
    ASSERT_TRUE(Read(Write(c), loaded));
    loaded.RemoveTag("10");
    for (uint64_t i = 0; i < loaded.GetTagCount(); ++i) {
        // With "10" removed, indexes from 10 on refer to the next number: index 19 is "20".
        // Forty-nine tags remain, so index 49 is past the end and gives a null name.
        const int expected = int(i < 10 ? i : i + 1);
        EXPECT_EQ(loaded.GetTagName(i).TextOrEmpty(), std::to_string(expected));
    }
    EXPECT_EQ(loaded.GetTagName(3).TextOrEmpty(), std::string("3")) << "back to an earlier index";
    EXPECT_TRUE(loaded.GetTagName(49).IsNull());
    EXPECT_EQ(loaded.GetTagIndex("20"), 19);
}

// Names go through the file's small cache: thousands of names that share its
// slots, read twice, must each come back as the pool's own entry.
TEST(TagBinaryFormat, RecordNamesAreThePoolsEntriesThroughTheNameCache)
{
    TagContainer c = TagContainer::MakeNew();
    constexpr int kTags = 3000;
    for (int i = 0; i < kTags; ++i) {
        TagContainer child = c.GetOrAddSoup(PString(("asset-" + std::to_string(i)).c_str()));
        child.SetInt("light", i);
        child.SetInt("mass", i);
    }
    TagContainer loaded;
    ASSERT_TRUE(Read(Write(c), loaded));
    // The second round meets a cache already filled by the first, so an entry left by another name
    // would show up as a wrong name.
    for (int round = 0; round < 2; ++round) {
        std::vector<PString> names;
        std::vector<BCSChunkPtr> chunks;
        loaded.GetChunk()->GetChildren(&names, &chunks);
        ASSERT_EQ(names.size(), size_t(kTags));
        for (int i = 0; i < kTags; ++i) {
            const std::string expected = "asset-" + std::to_string(i);
            ASSERT_EQ(names[size_t(i)], PString(expected.c_str())) << expected;
            std::vector<PString> inner;
            chunks[size_t(i)]->GetChildren(&inner, nullptr);
            ASSERT_EQ(inner.size(), 2u);
            EXPECT_EQ(inner[0], PString("light"));
            EXPECT_EQ(inner[1], PString("mass"));
        }
    }
}

TEST(TagBinaryFormat, EveryViewOfAFileLeavesRecordsWithoutANameOut)
{
    // An empty name still has its NUL and makes a valid record, unlike a name length of 0.
    // Skipping it must be consistent: "d" is the fifth record but has index 2, and the nameless
    // container hides its child "c" as well.
    const Bytes file = File(Cat({Record("a", 1, IntBytes(1)), Record("", 1, IntBytes(2)), Record("b", 1, IntBytes(3)),
                                 Record("", 0, Record("c", 1, IntBytes(4))), Record("d", 1, IntBytes(5))}));
    TagContainer loaded;
    ASSERT_TRUE(Read(file, loaded));
    EXPECT_EQ(loaded.GetTagCount(), 3u);
    EXPECT_EQ(Names(loaded), (std::vector<std::string>{"a", "b", "d"}));
    for (uint64_t i = 0; i < loaded.GetTagCount(); ++i)
        EXPECT_EQ(loaded.GetTagName(i).TextOrEmpty(), Names(loaded)[i]) << i;
    EXPECT_TRUE(loaded.GetTagName(3).IsNull());
    EXPECT_EQ(loaded.GetTagIndex("b"), 1);
    EXPECT_EQ(loaded.GetTagIndex("d"), 2);
    EXPECT_EQ(loaded.GetInt("d", 0), 5);
    // The tree equals its own copy and reloads as itself.
    TagContainer copy;
    // The writer drops nameless records too, so the copy has fewer records than the source and
    // must still compare equal in both directions.
    ASSERT_TRUE(Read(Write(loaded), copy));
    EXPECT_TRUE(loaded.Equals(copy, false));
    EXPECT_TRUE(copy.Equals(loaded, false));
}

TEST(TDBBinaryFile, AttachesAMappedFile)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetString("mapped", "yes");
    c.GetOrAddSoup("inner").SetFloat("f", 1.5f);
    const Bytes bytes = Write(c);
    // The process id keeps test programs running at the same time from using each other's file.
    const std::string path = testing::TempDir() + "tagdb_attach_" + std::to_string(getpid()) + ".chump";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::unique_ptr<TDBMappedView> view = TDBMappedView::MapFile(CXString(path.c_str()));
    ASSERT_TRUE(view);
    // Read before the call, because the view is moved into Attach and the order in which arguments
    // are evaluated is not fixed.
    const uint64_t size = view->GetSize();
    TDBBinaryFilePtr file = TDBBinaryFilePtr::Adopt(new TDBBinaryFile());
    ASSERT_TRUE(file->Attach(std::move(view), size));
    TagContainer root(file->GetRoot());
    // The root must keep the file and its mapping in use after the last direct handle is dropped.
    file.Reset();
    EXPECT_TRUE(root.Equals(c, false));

    // A mapped file that is not a whole container is refused.
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // One byte short, so the body length in the header reaches past the mapped data.
        std::fwrite(bytes.data(), 1, bytes.size() - 1, f);
        std::fclose(f);
    }
    TagLogCapture log;
    view = TDBMappedView::MapFile(CXString(path.c_str()));
    ASSERT_TRUE(view);
    TDBBinaryFilePtr cut = TDBBinaryFilePtr::Adopt(new TDBBinaryFile());
    EXPECT_FALSE(cut->Attach(std::move(view), bytes.size() - 1));
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_FALSE(cut->Attach(nullptr, 0));
    std::remove(path.c_str());

    // A named shared-memory section holding a file.
    const CXString name(("tagdb-test-" + std::to_string(getpid())).c_str());
    std::unique_ptr<TDBMappedView> section = TDBMappedView::MapNamed(name, bytes.size(), true, true);
    ASSERT_TRUE(section);
    // The section must hold the bytes before Attach, which checks the content.
    std::memcpy(section->GetWritableBase(), bytes.data(), bytes.size());
    TDBBinaryFilePtr shared = TDBBinaryFilePtr::Adopt(new TDBBinaryFile());
    ASSERT_TRUE(shared->Attach(std::move(section), bytes.size()));
    EXPECT_STREQ(TagContainer(shared->GetRoot()).GetString("mapped").Text(), "yes");
    // A POSIX shared-memory name outlives its mappings until it is unlinked, and it begins with a
    // slash that the name passed to MapNamed lacks.
    shm_unlink((std::string("/") + name.Text()).c_str());
}

TEST(TDBBinaryFile, ValueChunksKeepTheFileAlive)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetString("s", "survives");
    BCSChunkPtr value;
    {
        // The inner scope destroys the container, leaving the value chunk as the only holder of
        // the file's bytes.
        TagContainer loaded;
        ASSERT_TRUE(Read(Write(c), loaded));
        value = loaded.GetChunk()->FindChild("s");
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(value->GetData()), "survives");
    // The raw data view must in turn keep those bytes in use once the chunk is released. Otherwise
    // the last comparison would read freed memory.
    BCSRawDataPtr view = BCSRawData::OfChunk(value.Get());
    value.Reset();
    EXPECT_STREQ(reinterpret_cast<const char*>(view->GetBytes()), "survives");
}

} // namespace
