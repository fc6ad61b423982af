/*
 * Checks that walking a container's tags with ForEachTag gives the same names, kinds and bytes as
 * listing its chunks, and that typed reads through a TagView agree with the container's own
 * getters. The trees come from a table of builders: built in memory, loaded from binary bytes,
 * changed after loading, made of hand-written records, or parsed from text. Each tree is flattened
 * to text lines twice, once by the walk and once by the listing, and the two lists must be equal.
 * Further tests end a walk early, keep or change tags during one, look names up in large loaded
 * containers, and let several threads read one loaded file.
 */
#include "streams/CXStreamStaticBuffer.h"
#include "containers/BCSRawData.h"
#include "files/TDBBinaryFile.h"
#include "files/TDBBinarySoup.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace tagbinary;
using Zel::PString;

// A failed read marks the test as failed but does not stop it, so the container comes back either
// way and callers that need a tree assert on it themselves.
TagContainer Load(const Bytes& file)
{
    TagContainer c;
    EXPECT_TRUE(Read(file, c));
    return c;
}

// Puts path, kind and bytes into one string, so comparing two strings compares all three, and a
// mismatch prints readably. The bytes 0x01 0xAB become "01ab". With a size of 0 the data pointer
// is never read, so it may be null.
std::string Line(const std::string& path, uint32_t kind, const uint8_t* data, uint64_t size)
{
    std::string line = path + " " + BCSChunk::KindName(kind) + " ";
    for (uint64_t i = 0; i < size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", data[i]);
        line += hex;
    }
    return line;
}

// Every tag of a tree, one line each, read through the visit.
template <typename Container>
void VisitAll(const Container& container, const std::string& path, std::vector<std::string>& out)
{
    // The container is a template parameter because the recursion passes a TagView, while the
    // first call passes a TagContainer.
    container.ForEachTag([&](const TagView& tag) {
        const std::string name(tag.NameText(), tag.NameLength());
        const std::string at = path + "/" + name;
        EXPECT_EQ(std::strlen(tag.NameText()), tag.NameLength()) << at << ": the name ends in its terminator";
        EXPECT_EQ(tag.Name(), PString(name.c_str())) << at;
        EXPECT_TRUE(tag.NameIs(PString(name.c_str()))) << at;
        // A longer name must not match, which catches a comparison that stops at the end of the
        // stored name.
        EXPECT_FALSE(tag.NameIs(PString((name + "-").c_str()))) << at;
        out.push_back(Line(at, tag.GetKind(), tag.GetData(), tag.GetDataSize()));
        if (tag.IsSoup())
            VisitAll(tag, at, out);
    });
}

// The same through the chunks a listing makes.
void Listed(BCSChunk* container, const std::string& path, std::vector<std::string>& out)
{
    // The two vectors run in parallel: names[i] belongs to chunks[i]. The chunk pointers live
    // until the loop ends, so the raw pointer taken from them stays good through the recursion.
    std::vector<PString> names;
    std::vector<BCSChunkPtr> chunks;
    container->GetChildren(&names, &chunks);
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string at = path + "/" + names[i].TextOrEmpty();
        BCSChunk* chunk = chunks[i].Get();
        out.push_back(Line(at, chunk->GetKind(), chunk->GetData(), chunk->GetDataSize()));
        if (chunk->GetKind() == BCSKindSoup)
            Listed(chunk, at, out);
    }
}

// Gives 14 tags in all: ten at the top, counting the second "i", then "x", "deep" and "empty" in
// "inner", and "y" in "deep". A test below counts on that total, so adding a tag here means
// changing it there.
TagContainer EveryKind()
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("i", -7);
    c.SetFloat("f", 2.5f);
    c.SetFloatArray("fa", std::vector<float>{1, 2, 3});
    c.SetString("s", "text");
    c.SetString("e", PString());
    c.SetKUID("k", KUID(3, 4, 5));
    // The length is passed because the data starts with a zero byte and would be empty as a C
    // string.
    c.SetRawData("r", BCSRawData::CreateCopy("\0\1\2", 3));
    c.SetNull("n");
    TagContainer inner = c.GetOrAddSoup("inner");
    inner.SetInt("x", 1);
    inner.GetOrAddSoup("deep").SetString("y", "z");
    inner.GetOrAddSoup("empty");
    // Two children of one name: the walk gives both.
    c.GetChunk()->AddChild("i", c.GetChunk()->CreateChunk(BCSKindInt, BCSRawData::CreateCopy("\x08\0\0\0", 4)));
    return c;
}

// Mixes records that still lie in the file with tags set in memory, at the top and two levels
// down, so a walk has to handle both kinds side by side in one tree.
TagContainer LoadedAndChanged()
{
    TagContainer loaded = Load(Write(EveryKind()));
    loaded.RemoveTag("f");
    loaded.SetInt("added", 9);
    // GetSoup hands out a handle to the container inside the tree, so a change made through the
    // temporary stays in the tree.
    loaded.GetSoup("inner").SetInt("x", 2);
    loaded.GetSoup("inner").GetSoup("deep").SetFloat("w", 0.5f);
    // A record of the file added back under a second name.
    loaded.GetChunk()->AddChild("k-again", loaded.GetChunk()->FindChild("k"));
    // Taken after "x" and "w" were set, so the container stored under the second name is one that
    // has already been changed.
    TagContainer part = loaded.GetSoup("inner");
    loaded.SetSoup("inner-again", part);
    return loaded;
}

// The records are put together by hand to reach cases the setters do not: an empty name, an empty
// body, a text without its terminator. "bare" occurs at the top and again inside "box", so a walk
// of the top level meets it once.
TagContainer TypesTheWriterNeverProduces()
{
    // At 8 from the body the padded value has 8 bytes of padding; "sh" too few.
    const Bytes padded = Record("p", 12, Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 'D', 'A', 'T', 'A'});
    return Load(File(Cat({padded, Record("sh", 12, Bytes{1, 2}), Record("unknown", 7, Bytes{1, 2, 3}),
                          Record("", 1, IntBytes(2)), Record("bare", 3, Text("no nul", false)),
                          Record("blank", 3, Bytes{}), Record("box", 0, Record("bare", 3, Text("in", false)))})));
}

// The byte 0xE9 as placed here is not valid UTF-8, so these texts differ from plain ASCII ones in
// how they can be read. One lies at the top and one inside "box", so nested records are covered
// too.
TagContainer VersionZero()
{
    return Load(File(Cat({Record("name", 3, Text("caf\xE9")), Record("plain", 3, Text("ascii")),
                          Record("box", 0, Record("high", 3, Text("\xE9t\xE9")))}),
                     0));
}

struct Tree
{
    const char* label;
    // A function rather than a finished tree, so each test gets a fresh one that it may change
    // without affecting the next.
    std::function<TagContainer()> make;
};

// The order matters: tests below pick entries 0 to 2 by index and rely on those holding "inner",
// "r" and "s". New trees belong at the end.
const Tree kTrees[] = {
    {"in memory", EveryKind},
    {"loaded", [] { return Load(Write(EveryKind())); }},
    {"loaded and changed", LoadedAndChanged},
    {"types the writer never produces", TypesTheWriterNeverProduces},
    {"version 0", VersionZero},
    {"text form",
     [] {
         TagContainer c;
         // Six tags, counting "d" and "e" inside "block". The result of the parse is not looked at
         // here; a text that failed to parse would give too few tags for the size check in the
         // first test.
         const std::string text = "a 1\nb 2.5\nc \"t\"\nblock\n{\n  d 1,2\n  e <kuid:1:2>\n}\n";
         TagDatabaseFile::ReadTextFromMemory(c, text.data(), text.size(), nullptr, false);
         return c;
     }},
};

TEST(TagWalk, EveryTreeWalksAsItsChunksList)
{
    for (const Tree& tree : kTrees) {
        SCOPED_TRACE(tree.label);
        const TagContainer c = tree.make();
        std::vector<std::string> visited;
        std::vector<std::string> listed;
        VisitAll(c, "", visited);
        Listed(c.GetChunk(), "", listed);
        // Two empty lists would also be equal, so this makes sure there was something to compare.
        // The smallest tree, version 0, has four tags.
        EXPECT_GT(visited.size(), 3u);
        EXPECT_EQ(visited, listed);
    }
    // A null handle has no tags.
    EXPECT_TRUE(TagContainer().ForEachTag([](const TagView&) { ADD_FAILURE(); }));
}

TEST(TagWalk, AWalkOfALoadedFileMakesNothingAndChangesNothing)
{
    const Bytes saved = Write(EveryKind());
    TagContainer loaded = Load(saved);
    auto* root = dynamic_cast<TDBBinarySoup*>(loaded.GetChunk());
    ASSERT_NE(root, nullptr);
    TDBBinaryFile* file = root->GetFile().Get();
    // Taken once the statement above has ended, so a temporary handle from GetFile is no longer
    // counted. The raw file pointer stays good because the loaded tree is alive for the whole
    // test.
    const int32_t references = file->GetRefCount();
    const uint8_t* begin = file->GetBody();
    const uint8_t* end = begin + file->GetBodyLength();
    int visits = 0;
    // A std::function, because the visit passes itself on to nested containers and a plain lambda
    // cannot name itself.
    std::function<void(const TagView&)> visit = [&](const TagView& tag) {
        ++visits;
        // Every chunk made from the file would hold a reference to it.
        EXPECT_EQ(file->GetRefCount(), references) << tag.NameText();
        EXPECT_TRUE(tag.NameText() >= reinterpret_cast<const char*>(begin) &&
                    tag.NameText() < reinterpret_cast<const char*>(end))
            << tag.NameText() << ": the name where it lies";
        // A tag may have no data pointer, and then there is no place to check.
        if (tag.GetData()) {
            EXPECT_TRUE(tag.GetData() >= begin && tag.GetData() < end) << tag.NameText() << ": the value where it lies";
        }
        if (tag.IsSoup())
            tag.ForEachTag(visit);
    };
    loaded.ForEachTag(visit);
    EXPECT_EQ(visits, 14);
    EXPECT_EQ(Write(loaded), saved) << "saving what was loaded byte for byte";
}

TEST(TagWalk, AVisitThatReturnsFalseEndsTheWalk)
{
    // These three trees all have a container "inner" with at least one tag, which the second half
    // needs; without it the flag would stay true and the test would fail.
    for (const Tree& tree : {kTrees[0], kTrees[1], kTrees[2]}) {
        SCOPED_TRACE(tree.label);
        const TagContainer c = tree.make();
        std::vector<std::string> seen;
        EXPECT_FALSE(c.ForEachTag([&](const TagView& tag) {
            seen.emplace_back(tag.NameText(), tag.NameLength());
            // Gives true for the first and second tag and false for the third, so exactly three
            // names are collected.
            return seen.size() < 3;
        }));
        EXPECT_EQ(seen.size(), 3u);
        // Ended inside a container, the walk of the container reports it.
        bool inner = true;
        c.ForEachTag([&](const TagView& tag) {
            if (tag.NameIs("inner"))
                inner = tag.ForEachTag([](const TagView&) { return false; });
        });
        EXPECT_FALSE(inner);
        EXPECT_TRUE(c.ForEachTag([](const TagView&) { return true; }));
    }
}

// Each typed read of a tag gives what the container's getter gives for its
// name, with the same log lines, for values stored in every kind.
TEST(TagWalk, TypedReadsAreTheContainersGetters)
{
    // Each name is used once, so a look-up by name is sure to reach the same tag as the view.
    TagContainer source = TagContainer::MakeNew();
    source.SetInt("int", 12);
    source.SetFloat("float", 2.75f);
    source.SetFloatArray("floats", std::vector<float>{1.5f, 2, 3});
    source.SetString("number", "42");
    source.SetString("word", "abc");
    source.SetString("kuid-text", "<kuid:7:8>");
    source.SetKUID("kuid", KUID(1, 2, 3));
    source.SetNull("null");
    source.SetRawData("raw", BCSRawData::CreateCopy("\x05\0\0\0", 4));
    source.GetOrAddSoup("soup").SetInt("x", 1);

    for (const TagContainer& c : {source, Load(Write(source))}) {
        int tags = 0;
        c.ForEachTag([&](const TagView& tag) {
            ++tags;
            const PString name = tag.Name();
            SCOPED_TRACE(name.TextOrEmpty());
            TagLogCapture log;
            // The fallback values here and below differ from the stored ones, so a read that falls
            // back can be told from one that succeeds. The view is always asked before the
            // container, so its log lines make up the first half of each list.
            EXPECT_EQ(tag.GetInt(-1), c.GetInt(name, -1));
            const auto intLines = log.TakeTexts();
            EXPECT_EQ(tag.GetFloat(-1), c.GetFloat(name, -1));
            const auto floatLines = log.TakeTexts();
            EXPECT_EQ(tag.GetAsKUID(KUID(9, 9, 9)), c.GetAsKUID(name, KUID(9, 9, 9)));
            const auto kuidLines = log.TakeTexts();
            EXPECT_EQ(tag.GetString(), c.GetString(name));
            const auto stringLines = log.TakeTexts();
            // Each getter logs a failed conversion once for the view and once for the name.
            for (const auto* lines : {&intLines, &floatLines, &kuidLines, &stringLines}) {
                ASSERT_EQ(lines->size() % 2, 0u);
                for (size_t i = 0; i < lines->size() / 2; ++i)
                    EXPECT_EQ((*lines)[i], (*lines)[i + lines->size() / 2]);
            }
            if (tag.NameIs("int") || tag.NameIs("number")) {
                EXPECT_TRUE(intLines.empty());
            }
            if (tag.NameIs("word")) {
                EXPECT_FALSE(intLines.empty());
            }

            std::vector<float> floats;
            c.GetFloatArray(name, floats);
            if (tag.GetKind() == BCSKindFloat) {
                ASSERT_EQ(tag.GetFloatCount(), floats.size());
                for (size_t i = 0; i < floats.size(); ++i)
                    EXPECT_EQ(tag.GetFloatAt(i), floats[i]);
            } else {
                EXPECT_EQ(tag.GetFloatCount(), 0u);
            }
            EXPECT_EQ(tag.GetFloatAt(99), 0.0f) << "past the end";

            // Starts at a value no text here has, so the zero expected below for other kinds shows
            // that GetText wrote it.
            uint64_t length = 99;
            const char* text = tag.GetText(length);
            if (tag.GetKind() == BCSKindText) {
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(std::string(text, length), c.GetString(name).TextOrEmpty());
            } else {
                EXPECT_EQ(text, nullptr);
                EXPECT_EQ(length, 0u);
            }
        });
        // The walk does not go into "soup", so its "x" is not counted. The count also shows that
        // the checks in the visitor ran at all.
        EXPECT_EQ(tags, 10);
    }
}

TEST(TagWalk, TextsWithoutTheirTerminatorAreReadToTheirEnd)
{
    const TagContainer c = TypesTheWriterNeverProduces();
    int texts = 0;
    c.ForEachTag([&](const TagView& tag) {
        uint64_t length = 99;
        const char* text = tag.GetText(length);
        if (tag.NameIs("bare")) {
            ++texts;
            EXPECT_EQ(std::string(text, length), "no nul");
        } else if (tag.NameIs("blank")) {
            ++texts;
            ASSERT_NE(text, nullptr) << "an empty text is a text";
            EXPECT_EQ(length, 0u);
        }
    });
    // Only the top level is walked: one "bare" and one "blank". The "bare" inside "box" holds
    // another text and is not met.
    EXPECT_EQ(texts, 2);
}

// What a walk keeps is what a look-up by name gives: changes through it show
// in the tree, and removing it removes the tag.
TEST(TagWalk, KeptTagsAreTheTreesOwn)
{
    for (const Tree& tree : {kTrees[0], kTrees[1], kTrees[2]}) {
        SCOPED_TRACE(tree.label);
        TagContainer c = tree.make();
        TagContainer inner;
        // Starts out assigned, so the check after the walk passes only if GetSoup on the text tag
        // really gave an empty handle.
        TagContainer notSoup = TagContainer::MakeNew();
        BCSChunkPtr raw;
        c.ForEachTag([&](const TagView& tag) {
            if (tag.NameIs("inner"))
                inner = tag.GetSoup();
            if (tag.NameIs("r"))
                raw = tag.Keep();
            if (tag.NameIs("s"))
                notSoup = tag.GetSoup();
        });
        EXPECT_FALSE(notSoup.IsAssigned()) << "a value is no container";
        ASSERT_TRUE(inner.IsAssigned());
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->GetKind(), BCSKindRaw);
        ASSERT_EQ(raw->GetDataSize(), 3u);
        EXPECT_EQ(std::memcmp(raw->GetData(), "\0\1\2", 3), 0);

        inner.SetInt("kept", 5);
        EXPECT_EQ(c.GetSoup("inner").GetInt("kept", 0), 5);
        // The pointer kept from the walk names the chunk to remove, so this works only if the walk
        // handed out the tree's own child and not a copy.
        c.RemoveChild(raw);
        EXPECT_FALSE(c.HasTag("r"));

        // A walk after the changes sees them.
        bool sawKept = false;
        bool sawRaw = false;
        c.ForEachTag([&](const TagView& tag) {
            sawRaw |= tag.NameIs("r");
            if (tag.NameIs("inner"))
                tag.ForEachTag([&](const TagView& child) { sawKept |= child.NameIs("kept"); });
        });
        EXPECT_TRUE(sawKept);
        EXPECT_FALSE(sawRaw);
    }
}

// A visitor may change the container it walks: the walk neither crashes nor
// runs past the end.
TEST(TagWalk, AVisitorThatChangesTheContainer)
{
    for (const Tree& tree : {kTrees[0], kTrees[1]}) {
        SCOPED_TRACE(tree.label);
        TagContainer c = tree.make();
        const uint64_t count = c.GetTagCount();
        int visits = 0;
        c.ForEachTag([&](const TagView&) {
            ++visits;
            // The first two visits add "new1" and "new2"; the third removes "s", the fourth tag,
            // just before the walk would reach it.
            if (visits < 3)
                c.SetInt(PString(("new" + std::to_string(visits)).c_str()), visits);
            else if (visits == 3)
                c.RemoveTag("s");
        });
        // Whether a walk meets tags added or removed while it runs is left open. With ten tags at
        // the start, 9 to 12 visits pass: "s" may be missed and the two new ones may be seen.
        EXPECT_GE(visits, int(count) - 1);
        EXPECT_LE(visits, int(count) + 2);
        EXPECT_EQ(c.GetInt("new2", 0), 2);
        EXPECT_FALSE(c.HasTag("s"));
    }
}

} // namespace

namespace {

// Look-ups by name in a large loaded container go through the file's table of
// names: each gives what the same container in memory gives, before and after
// changes (the first child of a name, the next once it is removed).
TEST(TagWalk, LookUpsInALargeLoadedContainerAreTheInMemoryOnes)
{
    TagContainer memory = TagContainer::MakeNew();
    BCSChunk* root = memory.GetChunk();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            const PString name(("n" + std::to_string(i)).c_str());
            const int32_t value = round * 1000 + i;
            // AddChild keeps earlier children of the same name, so each name ends up with three:
            // "n1" holds 1, 1001 and 2001. The value tells which of them a look-up found.
            root->AddChild(name, root->CreateChunk(BCSKindInt, BCSRawData::CreateCopy(&value, 4)));
        }
    }
    memory.GetOrAddSoup("soup").SetInt("x", 1);
    TagContainer loaded = Load(Write(memory));
    auto* soup = dynamic_cast<TDBBinarySoup*>(loaded.GetChunk());
    ASSERT_NE(soup, nullptr);
    // A smaller container would pass the rest without touching the table, so this fails if the
    // limit is ever raised above the size built here.
    ASSERT_GE(soup->GetLength(), TDBBinaryFile::kIndexedRunBytes) << "the test needs a container with a table";

    auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        // Besides names that exist, these are near misses: "n100" is one past the last, "n" is a
        // prefix of many, and "added" is absent until a later step sets it.
        for (const char* name : {"n0", "n1", "n50", "n99", "n100", "soup", "absent", "", "n", "added"}) {
            EXPECT_EQ(loaded.HasTag(name), memory.HasTag(name)) << name;
            EXPECT_EQ(loaded.GetInt(name, -1), memory.GetInt(name, -1)) << name;
            EXPECT_EQ(loaded.GetTagKind(name), memory.GetTagKind(name)) << name;
        }
        EXPECT_EQ(loaded.GetSoup("soup").GetInt("x", 0), 1);
        ASSERT_EQ(loaded.GetTagCount(), memory.GetTagCount());
        for (uint64_t i = 0; i < memory.GetTagCount(); ++i)
            EXPECT_EQ(loaded.GetTagName(i), memory.GetTagName(i)) << i;
    };
    same("as loaded");
    // Each change is made to both containers before they are compared again. After this one "n1"
    // must read 1001 in both, and after the next removal 2001.
    for (TagContainer* c : {&memory, &loaded})
        c->RemoveTag("n1");
    same("first of a name removed");
    for (TagContainer* c : {&memory, &loaded}) {
        c->RemoveTag("n1");
        c->RemoveTag("n50");
        c->RemoveChild(c->GetChunk()->FindChild("n99"));
        c->SetInt("added", 5);
        c->SetInt("n0", 7);
    }
    same("more removed, set and added");
    for (TagContainer* c : {&memory, &loaded})
        c->RemoveTag("n1");
    same("every n1 removed");
    EXPECT_FALSE(loaded.HasTag("n1"));
}

// A package's assets are parsed side by side: threads that each read their own
// container of one loaded file fill the file's name tables and interned names
// together (ThreadSanitizer runs this too), and each reads what one thread
// alone reads.
TEST(TagWalk, ThreadsReadingTheirOwnContainersOfOneLoadedFileEachSeeTheirsWhole)
{
    constexpr int kReaders = 4;
    TagContainer memory = TagContainer::MakeNew();
    for (int t = 0; t < kReaders; ++t) {
        TagContainer asset = memory.GetOrAddSoup(("asset" + std::to_string(t)).c_str());
        // The numbers stay below 1000, so no value occurs in two assets: "n5" of asset 2 is 2005.
        // A reader that got a neighbour's record would see a wrong value.
        for (int i = 0; i < 300; ++i)
            asset.SetInt(("n" + std::to_string(i)).c_str(), t * 1000 + i);
    }
    const Bytes bytes = Write(memory);
    for (int round = 0; round < 5; ++round) {
        // Loaded anew each round, so the readers start on a file whose names have not been looked
        // up by earlier readers.
        TagContainer loaded = Load(bytes);
        std::vector<TagContainer> assets;
        for (int t = 0; t < kReaders; ++t) {
            assets.push_back(loaded.GetSoup(("asset" + std::to_string(t)).c_str()));
            auto* soup = dynamic_cast<TDBBinarySoup*>(assets.back().GetChunk());
            ASSERT_NE(soup, nullptr);
            ASSERT_GE(soup->GetLength(), TDBBinaryFile::kIndexedRunBytes) << "the test needs containers with tables";
        }
        // One int for each reader, so threads write to separate objects and need no lock. A vector
        // of bool would pack them together and make the writes race.
        std::vector<int> wrong(kReaders, 0);
        std::vector<std::thread> readers;
        // The index is captured by value because the loop moves on while the thread runs. The rest
        // is captured by reference and outlives the threads, which are joined before the round
        // ends.
        for (int t = 0; t < kReaders; ++t)
            readers.emplace_back([&, t] {
                TagContainer& asset = assets[size_t(t)];
                for (uint64_t i = 0; i < asset.GetTagCount(); ++i) {
                    const PString name = asset.GetTagName(i);
                    wrong[size_t(t)] += name != PString(("n" + std::to_string(i)).c_str());
                    wrong[size_t(t)] += asset.GetInt(name.Text(), -1) != int32_t(t * 1000 + int(i));
                }
            });
        // Joining comes before the counts are read, which makes the readers' writes visible here,
        // and before the containers go away.
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(wrong, std::vector<int>(kReaders, 0)) << "round " << round;
    }
}

} // namespace
