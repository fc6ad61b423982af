/*
 * Pins down how tag containers behave in memory: lookup and order of equal names, copying and
 * comparing, conversions in the getters, sharing of nested containers, and the lifetime of loaded
 * values. Most tests build a tree through TagContainer's setters and drop to the chunk below it
 * where a setter cannot produce the wanted state, such as two tags of one name. Failures are
 * observed twice, by the default or false that comes back and by the exact log lines, so taking
 * the captured lines between steps is part of the checks. The lifetime tests read their trees from
 * text, because those values live in an arena; they rely on a leak checker for what assertions
 * cannot see.
 */
#include "containers/BCSRawData.h"
#include "containers/TDBContainerTag.h"
#include "containers/TDBDataTag.h"
#include "containers/TagContainer.h"
#include "files/TagDatabaseFile.h"
#include "containers/TagLocalisedNames.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

using Zel::PString;

// Null and empty strings both come out as "", so tests that must tell them apart ask IsNull
// instead.
std::string Text(const PString& s)
{
    return s.TextOrEmpty();
}

// Lists names in stored order, with repeated names repeated, so one comparison covers order, count
// and duplicates.
std::vector<std::string> Names(const TagContainer& c)
{
    std::vector<std::string> names;
    for (uint64_t i = 0; i < c.GetTagCount(); ++i)
        names.push_back(Text(c.GetTagName(i)));
    return names;
}

TEST(TDBContainerTag, FirstOfEqualNamesIsFoundAndRemovedFirst)
{
    // Large enough that lookups go through the name index as well.
    for (int extra : {0, 20}) {
        TagContainer c;
        for (int i = 0; i < extra; ++i)
            c.SetInt(PString(("pad" + std::to_string(i)).c_str()), i);
        // With no padding tags nothing has been written yet, so the handle would still have no
        // container to take the chunks.
        c.EnsureCreated();
        BCSChunk* root = c.GetChunk();
        // Added at chunk level because SetInt would replace the first "x" instead of adding a
        // second. The four bytes are the integer 1 in little-endian order.
        root->AddChild("x", root->CreateChunk(BCSKindInt, BCSRawData::CreateCopy("\x01\0\0\0", 4)));
        root->AddChild("y", root->CreateChunk(BCSKindNull, nullptr));
        root->AddChild("x", root->CreateChunk(BCSKindInt, BCSRawData::CreateCopy("\x02\0\0\0", 4)));
        EXPECT_EQ(c.GetInt("x", 0), 1);
        // With 20 padding tags the first "x" sits at index 20, "y" at 21 and the second "x" at 22.
        EXPECT_EQ(c.GetTagIndex("x"), extra);
        c.RemoveTag("x");
        EXPECT_EQ(c.GetInt("x", 0), 2);
        // Removing the first "x" moves "y" to 20 and the other "x" to 21, which is extra + 1. A
        // name index that was not updated along with the list would give the wrong place here.
        EXPECT_EQ(c.GetTagIndex("x"), extra + 1);
        EXPECT_TRUE(c.HasTag("y"));
        EXPECT_EQ(c.GetTagKind("y"), BCSKindNull);
    }
}

TEST(TDBContainerTag, ChildAtPastTheEndAndNullAdds)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("a", 1);
    // Starts with a value so that the test can see it cleared.
    PString name("stale");
    BCSChunkPtr chunk;
    // One child means index 0 is the last valid one. Past the end both outputs are overwritten:
    // the name becomes null and the chunk becomes the shared null chunk, not a null pointer.
    EXPECT_FALSE(c.GetChunk()->GetChildAt(1, name, chunk));
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(chunk.Get(), BCSChunk::GetNullChunk());

    // Adding a null pointer is ignored, so the count stays at 1 and the name "b" does not appear.
    c.GetChunk()->AddChild("b", nullptr);
    EXPECT_EQ(c.GetTagCount(), 1u);
    EXPECT_EQ(c.GetChunk()->FindChild("missing").Get(), BCSChunk::GetNullChunk());
}

TEST(TDBContainerTag, SwapExchangesChunksNotNames)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetString("0", "A");
    c.SetString("1", "B");
    c.SetString("2", "C");
    // These handles stay with their chunks, not with the names: after the swap, a is found under
    // "1" and b under "0".
    BCSChunkPtr a = c.GetChunk()->FindChild("0");
    BCSChunkPtr b = c.GetChunk()->FindChild("1");
    c.GetChunk()->SwapChildren(a, b);
    EXPECT_EQ(Text(c.GetString("0")), "B");
    EXPECT_EQ(Text(c.GetString("1")), "A");
    EXPECT_EQ(Names(c), (std::vector<std::string>{"0", "1", "2"}));
    // A chunk that is not a child changes nothing.
    c.GetChunk()->SwapChildren(a, BCSChunkPtr::Adopt(new TDBDataTag()));
    EXPECT_EQ(Text(c.GetString("1")), "A");
}

// "\xC3\xA9" has to come last, as 0xC3 is above 'b' (0x62). Where char is signed, a plain char
// comparison would make it negative and put it first.
TEST(TDBContainerTag, SortOrdersByUnsignedBytes)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("b", 1);
    c.SetInt("\xC3\xA9", 2);
    c.SetInt("a", 3);
    c.SetInt("B", 4);
    c.SortTags();
    EXPECT_EQ(Names(c), (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
    // The values travel with their names through the sort.
    EXPECT_EQ(c.GetInt("a", 0), 3);
}

TEST(BCSChunk, CopyTreeReplacesChildrenAndSharesBytes)
{
    TagContainer source = TagContainer::MakeNew();
    source.SetString("s", "text");
    source.GetOrAddSoup("inner").SetInt("i", 7);

    TagContainer destination = TagContainer::MakeNew();
    destination.SetInt("old", 1);
    destination.SetInt("older", 2);
    // The destination's own tags "old" and "older" are dropped, not merged with the copied ones.
    BCSChunk::CopyTreeFrom(destination.GetChunk(), source.GetChunkHandle());
    EXPECT_EQ(Names(destination), (std::vector<std::string>{"s", "inner"}));
    EXPECT_TRUE(destination.Equals(source, false));
    // Containers are new, value bytes are shared.
    EXPECT_NE(destination.GetSoup("inner").GetChunk(), source.GetSoup("inner").GetChunk());
    // The same address on both sides shows that the bytes were not duplicated.
    EXPECT_EQ(destination.GetChunk()->FindChild("s")->GetData(), source.GetChunk()->FindChild("s")->GetData());

    TagContainer copy;
    copy.CopyFrom(source);
    // SetInt replaces the value in the copy's own container and does not write into the shared
    // bytes, which is why the source still reads 7.
    copy.GetSoup("inner").SetInt("i", 8);
    EXPECT_EQ(source.GetSoup("inner").GetInt("i", 0), 7);
}

TEST(TagContainer, EqualsComparesKindsUnlessAsText)
{
    TagContainer a = TagContainer::MakeNew();
    TagContainer b = TagContainer::MakeNew();
    a.SetInt("v", 5);
    b.SetString("v", "5");
    EXPECT_FALSE(a.Equals(b, false));
    // As text the integer 5 and the string "5" read the same, so only the strict comparison tells
    // them apart.
    EXPECT_TRUE(a.Equals(b, true));
    b.SetString("v", "6");
    EXPECT_FALSE(a.Equals(b, true));

    TagContainer none;
    // Two unassigned handles are equal, while an unassigned one and a filled one differ whichever
    // side is asked.
    EXPECT_TRUE(none.Equals(TagContainer(), false));
    EXPECT_FALSE(none.Equals(a, false));
    EXPECT_FALSE(a.Equals(none, false));
    // Order and names matter.
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("x", 1);
    c.SetInt("y", 2);
    TagContainer d = TagContainer::MakeNew();
    d.SetInt("y", 2);
    d.SetInt("x", 1);
    EXPECT_FALSE(c.Equals(d, false));
}

TEST(TDBDataTag, UserKindsAreCarried)
{
    TagContainer c = TagContainer::MakeNew();
    // CreateChunk makes a chunk without adding it, so the container stays empty. A kind without a
    // name of its own is kept as given, with its bytes.
    BCSChunkPtr chunk = c.GetChunk()->CreateChunk(9, BCSRawData::CreateCopy("abc", 3));
    EXPECT_EQ(chunk->GetKind(), 9u);
    EXPECT_STREQ(BCSChunk::KindName(9), "user type");
    EXPECT_STREQ(BCSChunk::KindName(BCSKindSoup), "Soup");
    EXPECT_EQ(chunk->GetDataSize(), 3u);
}

TEST(BCSRawData, EmptyInputGivesNoBlockAndViewsKeepTheirOwner)
{
    // No length or no source gives a null pointer instead of an empty block, so callers have to
    // test the result.
    EXPECT_FALSE(BCSRawData::CreateCopy("x", 0));
    EXPECT_FALSE(BCSRawData::CreateCopy(nullptr, 4));
    EXPECT_FALSE(BCSRawData::Create(new uint8_t[1], 0));

    BCSRawDataPtr view;
    {
        BCSChunkPtr value = BCSChunkPtr::Adopt(new TDBDataTag(BCSKindText, BCSRawData::CreateText("kept", 4)));
        // The view copies nothing and holds a reference to the chunk instead. The count of 2 is
        // the handle and the view.
        view = BCSRawData::OfChunk(value.Get());
        EXPECT_EQ(value->GetRefCount(), 2);
    }
    // The handle is gone by now, so the view alone keeps the chunk and its bytes alive. It reports
    // the bytes as not its own, because they belong to the chunk.
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->IsOwned());
    EXPECT_STREQ(reinterpret_cast<const char*>(view->GetBytes()), "kept");
}

TEST(TagContainer, NullHandleReadsAsEmptyAndFirstWriteCreates)
{
    // Every read on an unassigned handle has to answer as an empty container would, without
    // creating one; the first write does create it.
    TagContainer c;
    EXPECT_TRUE(c.IsNull());
    EXPECT_EQ(c.GetTagCount(), 0u);
    EXPECT_EQ(c.GetTagIndex("a"), -1);
    EXPECT_FALSE(c.HasTag("a"));
    EXPECT_EQ(c.GetInt("a", 3), 3);
    EXPECT_TRUE(c.GetString("a").IsNull());
    EXPECT_FALSE(c.GetSoup("a").IsAssigned());
    EXPECT_EQ(Text(c.GetUnusedNumericName()), "0");
    c.SetInt("a", 1);
    EXPECT_FALSE(c.IsNull());
    EXPECT_EQ(c.GetInt("a", 3), 1);
    EXPECT_EQ(static_cast<TDBContainerTag*>(c.GetChunk())->GetMarker(), 0);

    TagContainer marked;
    marked.EnsureCreated(1);
    EXPECT_EQ(static_cast<TDBContainerTag*>(marked.GetChunk())->GetMarker(), 1);
    // A handle placed on the null chunk counts as null too, so the null chunk never passes for a
    // real container.
    TagContainer onNull(BCSChunk::NullChunk());
    EXPECT_TRUE(onNull.IsNull());
}

TEST(TagContainer, GettersConvertAndLog)
{
    TagLogCapture log;
    TagContainer c = TagContainer::MakeNew();
    c.SetFloat("f", 2.7f);
    c.SetString("abc", "abc");
    const int32_t two[2] = {1, 2};
    // Eight bytes hold two integers, a state SetInt cannot make. A single integer cannot be read
    // from it, so GetInt has to fail on the size.
    c.GetChunk()->AddChild("two", c.GetChunk()->CreateChunk(BCSKindInt, BCSRawData::CreateCopy(two, 8)));
    c.SetNull("nothing");

    // The fraction is cut off, not rounded: 2.7 gives 2. Losing it counts as a normal conversion,
    // so nothing is logged.
    EXPECT_EQ(c.GetInt("f", -1), 2);
    EXPECT_TRUE(log.Take().empty());

    EXPECT_EQ(c.GetInt("abc", -1), -1);
    // Two lines are due: the converter names the text it could not read, then the getter names the
    // tag. Take empties the capture, so each check sees only the lines since the one before.
    EXPECT_EQ(log.Take(),
              (std::vector<TagLogCapture::Line>{{3, "BCSConverter_TextInt> Not a number? 'abc'"},
                                                {3, "TagContainer::GetInt> Failed to convert tag 'abc' to int"}}));

    // Only the getter speaks here, unlike the text case above, where the converter logs as well.
    EXPECT_EQ(c.GetInt("two", -1), -1);
    EXPECT_EQ(log.TakeTexts(), (std::vector<std::string>{"TagContainer::GetInt> Failed to convert tag 'two' to int"}));

    // Absent tags and kind-0 tags give the default without a line.
    EXPECT_EQ(c.GetInt("nothing", 9), 9);
    EXPECT_EQ(c.GetFloat("absent", 1.5f), 1.5f);
    EXPECT_TRUE(c.GetBool("missing", true));
    EXPECT_TRUE(log.Take().empty());

    EXPECT_EQ(c.GetFloat("abc", 4.0f), 4.0f);
    EXPECT_EQ(log.TakeTexts(),
              (std::vector<std::string>{"BCSConverter_TextFloat::Convert> Not a number or number array: 'abc'",
                                        "TagContainer::GetFloat> Failed to convert the tag named 'abc' to float"}));
    // Float to KUID passes through text, and a text that is no KUID reads as the null KUID.
    EXPECT_TRUE(c.GetAsKUID("f", KUID(1, 1, 0)).IsNull());
    EXPECT_TRUE(log.Take().empty());
}

TEST(TagContainer, FloatArraysAndColours)
{
    TagLogCapture log;
    TagContainer c = TagContainer::MakeNew();
    c.SetString("list", "1, 2.5,3");
    c.SetString("broken", "1,,2");
    c.SetString("colour", "255,128,0");
    c.SetString("rgba", "0,0,255,51");

    // The 9 must be gone afterwards: a successful read replaces the vector and does not append to
    // it.
    std::vector<float> floats{9.0f};
    EXPECT_TRUE(c.GetFloatArray("list", floats));
    EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.5f, 3.0f}));
    // A failed read empties the vector, so callers cannot count on keeping earlier values as a
    // fallback.
    EXPECT_FALSE(c.GetFloatArray("broken", floats));
    EXPECT_TRUE(floats.empty());
    // The converter's line has level 3 and the getter's level 2, so the level is checked along
    // with the text.
    EXPECT_EQ(log.Take(),
              (std::vector<TagLogCapture::Line>{
                  {3, "BCSConverter_TextFloat::Convert> Not a number or number array: '1,,2'"},
                  {2, "! TagContainer::GetFloatArray> tag 'broken' does not contain a valid Float Array"}}));
    // An absent tag also returns false, but it is no error and logs nothing.
    EXPECT_FALSE(c.GetFloatArray("absent", floats));
    EXPECT_TRUE(log.Take().empty());

    const TagContainer::RGBA fallback{0.1f, 0.2f, 0.3f, 0.4f};
    // Text colours run from 0 to 255 and are divided by 255, so 128 gives about 0.502. With three
    // numbers alpha becomes 1, not the fallback's 0.4.
    const TagContainer::RGBA colour = c.GetColor("colour", fallback);
    EXPECT_FLOAT_EQ(colour.red, 1.0f);
    EXPECT_FLOAT_EQ(colour.green, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.blue, 0.0f);
    EXPECT_FLOAT_EQ(colour.alpha, 1.0f);
    // The fourth number is scaled in the same way: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(c.GetColor("rgba", fallback).alpha, 0.2f);
    // Two numbers are too few for a colour, so the fallback's red of 0.1 comes back instead of the
    // stored 1.0.
    c.SetFloatArray("short", std::vector<float>{1.0f, 2.0f});
    EXPECT_FLOAT_EQ(c.GetColor("short", fallback).red, 0.1f);

    // Setting an empty array removes the tag that was there instead of storing an empty value.
    c.SetFloatArray("short", std::vector<float>{});
    EXPECT_FALSE(c.HasTag("short"));
}

TEST(TagContainer, SettersReplaceTheFirstAndMoveItLast)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("a", 1);
    c.SetInt("b", 2);
    // Setting "a" again takes out the first "a" and appends the new one, so the order turns from
    // a, b into b, a. Code that depends on tag order has to allow for this.
    c.SetInt("a", 3);
    EXPECT_EQ(Names(c), (std::vector<std::string>{"b", "a"}));

    // A null string is stored as a text tag of zero bytes. It reads back as null, yet the tag
    // exists and its chunk is not the null chunk.
    c.SetString("empty", PString());
    EXPECT_EQ(c.GetTagKind("empty"), BCSKindText);
    EXPECT_EQ(c.GetChunk()->FindChild("empty")->GetDataSize(), 0u);
    EXPECT_TRUE(c.GetString("empty").IsNull());
    EXPECT_FALSE(TagContainer(c.GetChunk()->FindChild("empty")).IsNull());

    c.SetString("s", "hello");
    // Five letters and the terminator make 6 bytes.
    EXPECT_EQ(c.GetChunk()->FindChild("s")->GetDataSize(), 6u) << "the NUL is stored";
    c.SetKUID("k", KUID(5, 7, 2));
    EXPECT_EQ(c.GetAsKUID("k", KUID()), KUID(5, 7, 2));
    // The text form puts the version first and then repeats it last: <kuid2:5:7:2> stands for
    // KUID(5, 7, 2).
    EXPECT_EQ(Text(c.GetString("k")), "<kuid2:5:7:2>");
    c.SetPointer("p", 0x1122334455667788ull);
    EXPECT_EQ(c.GetPointer("p"), 0x1122334455667788ull);
    EXPECT_EQ(c.GetTagKind("p"), BCSKindRaw);
    c.SetBool("yes", true);
    EXPECT_EQ(c.GetInt("yes", 0), 1);

    BCSRawDataPtr block = BCSRawData::CreateCopy("raw!", 4);
    c.SetRawData("r", block);
    // Equal addresses show that the block is shared and not copied, on the way in and on the way
    // out.
    EXPECT_EQ(c.GetDataBlock("r")->GetBytes(), block->GetBytes());
    EXPECT_FALSE(c.GetDataBlock("missing"));
}

TEST(TagContainer, SoupsAreSharedAndNavigated)
{
    TagContainer root = TagContainer::MakeNew();
    TagContainer child;
    // SetSoup takes the handle by reference and fills it when it is null, so the caller can go on
    // writing through the same handle.
    root.SetSoup("child", child);
    ASSERT_TRUE(child.IsAssigned()) << "a null child is given a container";
    child.SetInt("seen", 1);
    // The write through child shows up under root, because both refer to one container.
    EXPECT_EQ(root.GetSoup("child").GetInt("seen", 0), 1);
    EXPECT_EQ(root.GetSoupAt(0).GetChunk(), child.GetChunk());
    EXPECT_EQ(root.GetSoupAtIndex(0).GetChunk(), child.GetChunk());

    root.SetInt("x", 1);
    // The name is taken by an integer. The call returns an unassigned handle and leaves the
    // integer alone, so callers must check the result before they write to it; a write to the null
    // handle would create a container outside the tree.
    EXPECT_FALSE(root.GetOrAddSoup("x").IsAssigned());
    EXPECT_EQ(root.GetTagKind("x"), BCSKindInt);
    EXPECT_FALSE(root.GetSoup("x").IsAssigned());
    EXPECT_FALSE(root.GetSoupAt(1).IsAssigned());
    EXPECT_EQ(root.GetOrAddSoup("child").GetChunk(), child.GetChunk());

    // A kind-0 tag stays and the new container goes after it.
    root.SetNull("n");
    TagContainer added = root.GetOrAddSoup("n");
    ASSERT_TRUE(added.IsAssigned());
    EXPECT_EQ(Names(root), (std::vector<std::string>{"child", "x", "n", "n"}));
    // Lookup finds the first "n", the null tag, even though a container of that name follows it.
    EXPECT_EQ(root.GetTagKind("n"), BCSKindNull);

    TagContainer list = TagContainer::MakeNew();
    list.SetInt("0", 0);
    list.SetInt("1", 0);
    list.SetInt("3", 0);
    // The names 0, 1 and 3 are taken, so the lowest free number is 2 and not the tag count 3.
    EXPECT_EQ(Text(list.GetUnusedNumericName()), "2");
}

TEST(TagContainer, SetSoupRefusesToPutAContainerInsideItself)
{
    // a holds b, b holds c; c is also shared under a second name of a.
    TagContainer a = TagContainer::MakeNew();
    TagContainer b = a.GetOrAddSoup("b");
    TagContainer c = b.GetOrAddSoup("c");
    c.SetInt("v", 1);
    ASSERT_TRUE(a.SetSoup("shared", c)) << "sharing a container in two places is no cycle";
    TagContainer kept = TagContainer::MakeNew();
    // From here on c holds two tags, "v" and "slot". The refused calls below aim at this very
    // slot, so one that cleared it before checking would be noticed.
    ASSERT_TRUE(c.SetSoup("slot", kept));
    // Held by its handle alone, in no tree.
    TagContainer lone = TagContainer::MakeNew();
    // The containers now form the chain lone, a, b, c, kept, with c also directly under a. Putting
    // any of them into itself or into one further down would close a loop.
    ASSERT_TRUE(lone.SetSoup("tree", a)) << "a lone container takes a tree of containers";

    TagLogCapture log;
    struct Case
    {
        // Printed on failure, so the message says which relation was let through.
        const char* what;
        TagContainer* parent;
        TagContainer* child;
    } cases[] = {
        {"itself", &c, &c},
        {"its parent", &c, &b},
        {"its grandparent", &c, &a},
        {"a container below the shared one", &kept, &a},
        {"its parent, from the middle", &b, &a},
        {"itself, held by its handle alone", &lone, &lone},
        {"its parent, held by a tree and a handle", &a, &lone},
    };
    for (const Case& test : cases) {
        EXPECT_FALSE(test.parent->SetSoup("slot", *test.child)) << test.what;
        EXPECT_EQ(log.Take().size(), 1u) << test.what;
        // Only c had a "slot" before; for the other parents the lookup must still find nothing,
        // which gives a null chunk pointer.
        EXPECT_EQ(test.parent->GetSoup("slot").GetChunk(), test.parent == &c ? kept.GetChunk() : nullptr)
            << test.what << ": the container is left as it was";
    }
    EXPECT_EQ(c.GetTagCount(), 2u);

    // The tree still writes and compares: nothing of the refused calls is in it.
    TagContainer copy;
    // Copying and comparing walk the whole tree and would not end on a cycle.
    copy.CopyFrom(a);
    EXPECT_TRUE(copy.Equals(a, false));
}

TEST(TagContainer, SharedSoupsOfALoadedTextFreeTheirArena)
{
    // Sharing containers inside one loaded tree forms no reference cycle: the
    // leak checker of the sanitizer build sees the arena freed.
    TagContainer loaded;
    const std::string text = "a\r\n{\r\n  x 1\r\n}\r\nb\r\n{\r\n}\r\n";
    TagDatabaseFile::ReadTextFromMemory(loaded, text.data(), text.size(), nullptr, false);
    TagContainer inner = loaded.GetSoup("a");
    // One container now hangs under both "a" and "b". References run only downwards, so counting
    // them still frees everything.
    ASSERT_TRUE(loaded.GetSoup("b").SetSoup("a-again", inner));
    EXPECT_EQ(loaded.GetSoup("b").GetSoup("a-again").GetInt("x", 0), 1);
    TagLogCapture log;
    // The opposite direction would make the root a child of its own child, and the two would keep
    // each other alive. It is refused with one log line.
    EXPECT_FALSE(inner.SetSoup("up", loaded));
    EXPECT_EQ(log.Take().size(), 1u);
}

// Freeing a loaded tree destroys the values only it holds in place; a value
// held elsewhere in any way outlives the tree, and every way ends with the
// arena freed (the sanitizer build's leak checker sees it).
TEST(TagContainer, ValuesOfALoadedTextOutliveTheirTreeWhereverTheyAreHeld)
{
    const std::string text = "a 1\nb \"two\"\nc 3.5\nblock\n{\n  d 4\n  e \"five\"\n}\n";
    // Reads a new tree at each call, so the cases can destroy theirs without touching one another.
    auto load = [&] {
        TagContainer loaded;
        TagDatabaseFile::ReadTextFromMemory(loaded, text.data(), text.size(), nullptr, false);
        return loaded;
    };
    struct Case
    {
        const char* label;
        // Takes some hold on the tree's values, frees the tree, then reads them.
        std::function<void(TagContainer&)> run;
    };
    const Case cases[] = {
        {"a kept chunk",
         [](TagContainer& tree) {
             BCSChunkPtr b = tree.GetChunk()->FindChild("b");
             BCSChunkPtr d = tree.GetSoup("block").GetChunk()->FindChild("d");
             // Frees the tree while b and d are still held. The reads below then have to find
             // their bytes intact, for a top-level value as well as a nested one.
             tree.Reset();
             EXPECT_STREQ(reinterpret_cast<const char*>(b->GetData()), "two");
             int32_t value;
             std::memcpy(&value, d->GetData(), 4);
             EXPECT_EQ(value, 4);
         }},
        {"a view of its bytes",
         [](TagContainer& tree) {
             BCSRawDataPtr e = tree.GetSoup("block").GetDataBlock("e");
             // Here just the view of the bytes is left; neither the chunk nor its container is
             // held by the test.
             tree.Reset();
             EXPECT_STREQ(reinterpret_cast<const char*>(e->GetBytes()), "five");
         }},
        {"a copy that shares the bytes",
         [](TagContainer& tree) {
             TagContainer copy;
             // The copy has containers of its own but shares the value bytes, so those must last
             // longer than the tree they were loaded with.
             copy.CopyFrom(tree);
             tree.Reset();
             EXPECT_EQ(copy.GetSoup("block").GetInt("d", 0), 4);
             EXPECT_STREQ(copy.GetString("b").Text(), "two");
         }},
        {"another loaded tree",
         [&](TagContainer& tree) {
             // The two trees take a value from each other, so each holds something of the other's
             // when one is freed. A third tree then does the same with the second, to show that
             // the hold can be passed along a chain.
             TagContainer other = load();
             other.GetChunk()->AddChild("from-tree", tree.GetChunk()->FindChild("c"));
             tree.GetChunk()->AddChild("from-other", other.GetChunk()->FindChild("a"));
             tree.Reset();
             EXPECT_FLOAT_EQ(other.GetFloat("from-tree", 0), 3.5f);
             TagContainer again = load();
             again.GetChunk()->AddChild("from-other", other.GetChunk()->FindChild("b"));
             other.Reset();
             EXPECT_STREQ(again.GetString("from-other").Text(), "two");
         }},
        {"a value given new bytes",
         [](TagContainer& tree) {
             // The value belongs to the loaded tree, but its new bytes are allocated separately.
             // Freeing the tree has to release those bytes too, and not treat everything in it as
             // part of the arena.
             tree.GetChunk()->FindChild("a")->SetData(BCSKindInt, BCSRawData::CreateCopy("\x07\0\0\0", 4));
             EXPECT_EQ(tree.GetInt("a", 0), 7);
             tree.Reset();
         }},
        {"another thread",
         [](TagContainer& tree) {
             BCSChunkPtr d = tree.GetSoup("block").GetChunk()->FindChild("d");
             // Moving the handle into the closure makes the other thread free the tree, while this
             // thread still holds one value. The join comes first, so the read below happens after
             // the tree is gone.
             std::thread([held = std::move(tree)]() mutable { held.Reset(); }).join();
             int32_t value;
             std::memcpy(&value, d->GetData(), 4);
             EXPECT_EQ(value, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TagContainer tree = load();
        // Stops the test if the text did not load, because the cases dereference what they find.
        ASSERT_EQ(tree.GetInt("a", 0), 1);
        c.run(tree);
    }
}

TEST(TagContainer, GetNumberTakesPlainDecimals)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("i", 3);
    c.SetFloat("f", 1.25f);
    c.SetString("t", "-12.5");
    c.SetString("e", "1e+5");
    c.SetString("dots", "1.2.3");
    c.SetString("minus", "-");
    c.SetKUID("k", KUID(1, 2, 0));
    EXPECT_FLOAT_EQ(c.GetNumber("i", 0), 3.0f);
    EXPECT_FLOAT_EQ(c.GetNumber("f", 0), 1.25f);
    EXPECT_FLOAT_EQ(c.GetNumber("t", 0), -12.5f);
    // An exponent is refused outright: "1e+5" gives the default 7, not 100000 and not the leading
    // 1.
    EXPECT_FLOAT_EQ(c.GetNumber("e", 7), 7.0f);
    EXPECT_FLOAT_EQ(c.GetNumber("dots", 7), 7.0f);
    EXPECT_FLOAT_EQ(c.GetNumber("minus", 7), 7.0f);
    // A KUID holds digits as well but does not count as a number, so the default is returned.
    EXPECT_FLOAT_EQ(c.GetNumber("k", 7), 7.0f);
    EXPECT_FLOAT_EQ(c.GetNumber("absent", 7), 7.0f);
}

TEST(TagContainer, MakeTagNameReplacesControlSpacesAndHighBytes)
{
    // Letters turn to lower case and the space becomes "_". The three underscores at the end stand
    // for the control byte and the two bytes of the accented letter, as each high byte is replaced
    // by itself.
    EXPECT_EQ(Text(TagContainer::MakeTagName("Grand Central\x01\xC3\xA9")), "grand_central___");
    EXPECT_TRUE(TagContainer::MakeTagName("").IsNull());
    const std::string longText(2000, 'A');
    // Names are cut at 1024 characters, so two long texts that differ only after that give the
    // same name.
    EXPECT_EQ(TagContainer::MakeTagName(longText.c_str()).Length(), 1024u);
    // Braces and quotes pass through unchanged.
    EXPECT_EQ(Text(TagContainer::MakeTagName("{Mesh}\"x\"")), "{mesh}\"x\"");
}

TEST(TagLocalisedNames, LoadsFromTheStringTable)
{
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::UserNameTag)), "username");
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::LanguageWord)), "english");
    // The lookup returns a key it does not know as its own text, so a missing translation gives a
    // visible name instead of a null one.
    TagLocalisedNames::LoadLocalisedTagNames([](const char* key) -> PString {
        if (std::strcmp(key, "$main_username_language") == 0)
            return PString("UserName-FR");
        if (std::strcmp(key, "$misc_default") == 0)
            return PString("Par Défaut");
        return PString(key); // a missing key reads as itself
    });
    // The tag name is turned to lower case, "UserName-FR" into "username-fr", while the default
    // text below keeps its capitals.
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::UserNameTag)), "username-fr");
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::DefaultText)), "Par Défaut");
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::LanguageWord)), "$main_language");
    // The names are shared by the whole process, so the translated ones would otherwise carry over
    // into later tests.
    TagLocalisedNames::ResetToDefaults();
    EXPECT_EQ(Text(TagLocalisedNames::Get(TagLocalisedNames::StringTableTag)), "string-table");
}

} // namespace
