/*
 * Writes trees as text, reads text into trees, and checks that the two agree. Most tests go
 * through Write and Read and compare with ExpectSameTree, which walks both trees in step and
 * compares keys, kinds and data. The rest fix the exact layout, the reading of hand-made and
 * damaged text, the depth limit, the messages a folder sends while it is filled, and reading from
 * streams.
 */
#include "datanode/DNTextReader.h"
#include "datanode/DNTextWriter.h"

#include "LogCapture.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "text/CXValueKind.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

DNValueHandle NewFolder()
{
    return DNValueHandle::Adopt(new DNMemoryValue());
}

// The string is made from pointer and size, so zero bytes would not cut it short.
std::string Write(DNValue* node)
{
    CXStreamDynamicBuffer stream;
    EXPECT_TRUE(DNTextWriteToStream(node, stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetSize());
}

// Whatever was read before an error stays in the folder, so damaged text gives a tree too.
DNValueHandle Read(const std::string& text)
{
    DNValueHandle folder = NewFolder();
    DNTextParse(folder.Get(), text.data(), text.size());
    return folder;
}

std::string Str(const CXString& s)
{
    return std::string(s.View());
}

// Gives the bytes in hex, so that data which prints alike can be told apart in a failure message.
std::string Describe(const DNData& d)
{
    std::string hex;
    // Two digits, a blank and the terminator.
    char pair[4];
    for (uint64_t i = 0; i < d.Length(); ++i) {
        // The cast to uint8_t keeps a byte such as AB from being sign-extended to FFFFFFAB, which
        // would not fit.
        std::snprintf(pair, sizeof pair, "%02X ", unsigned(uint8_t(d.Data()[i])));
        hex += pair;
    }
    return "kind " + std::to_string(d.Kind()) + " [" + hex + "]";
}

// Same shape, same key texts, same data kind by kind.
void ExpectSameTree(DNValue* expected, DNValue* actual, const std::string& path = "")
{
    // The counts must agree first: the loop below tests only the expected iterator for its end and
    // moves the other along with it. A failed ASSERT leaves just this call, so folders further up
    // are still compared.
    ASSERT_EQ(expected->Count(), actual->Count()) << path;
    DNIteratorHandle a = actual->Begin();
    for (DNIteratorHandle e = expected->Begin(); !e->IsEnd(); e->Next(), a->Next()) {
        // The path grows with each level, so a failure names the entry as in "/sub/int".
        const std::string key = Str(e->GetKey()->GetString());
        const std::string where = path + "/" + key;
        EXPECT_EQ(Str(a->GetKey()->GetString()), key) << where;
        DNValueHandle ev = e->GetValue();
        DNValueHandle av = a->GetValue();
        ASSERT_EQ(ev->GetKind(), av->GetKind()) << where;
        if (ev->GetKind() == DNKindFolder)
            ExpectSameTree(ev.Get(), av.Get(), where);
        else
            EXPECT_TRUE(ev->GetData().Equals(av->GetData()))
                << where << ": wrote " << Describe(ev->GetData()) << ", read " << Describe(av->GetData());
    }
}

DNData Floats(std::vector<float> v)
{
    return DNData::FromFloats(v.data(), v.size());
}

DNData Ints(std::vector<int32_t> v)
{
    return DNData::FromInts(v.data(), v.size());
}

// The length comes from the string, so bytes with zeros inside must be passed as a std::string
// built with an explicit length.
DNData Bytes(const std::string& b, int32_t kind)
{
    return DNData::FromBytes(b.data(), b.size(), kind);
}

TEST(DNTextFormatTests, WritesTheDocumentedLayout)
{
    DNValueHandle folder = NewFolder();
    folder->SetChild(DNData::FromText("a"), DNData::FromInt(5));
    folder->SetChild(DNData::FromText("b"), DNData::FromText("x y"));
    folder->SetChild(DNData::FromText("e"), DNData::FromFloat(1.5f));
    folder->SetChild(DNData::FromText("q"), DNData::FromText("say \"hi\""));
    // Each entry ends with a carriage return. Text with a blank or a quote is quoted, and a quote
    // inside is doubled.
    EXPECT_EQ(Write(folder.Get()), "a 5\rb \"x y\"\re 1.5\rq \"say \"\"hi\"\"\"\r");

    DNValueHandle nested = NewFolder();
    DNValueHandle inner = nested->CreateFolder();
    inner->SetChild(DNData::FromText("raw"), Bytes(std::string("\x01\xAB\x00", 3), DNKindRaw));
    // Twenty bytes are more than one line of hex holds: 16 go on the first line and 4 on the next.
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(char(i));
    inner->SetChild(DNData::FromText("long"), Bytes(twenty, DNKindRaw));
    nested->SetChildValue(DNData::FromText("f"), inner);
    // A folder's name, its braces and its entries each take a line, with entries indented by two
    // blanks. Three raw bytes fit beside their name; the longer run begins on a line of its own.
    EXPECT_EQ(Write(nested.Get()),
              "f\r{\r  raw `01 AB 00`\r  long\r  `00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r"
              "   10 11 12 13`\r}\r\r");
}

// Text is written bare only where it reads back as the same text. The empty string needs its
// quotes too, since a name with nothing after it reads as an entry without a value.
TEST(DNTextFormatTests, StringsAreQuotedWhenTheirBareSpellingWouldChange)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"plain_name-1#", "plain_name-1#"},
        {"123", "\"123\""}, // bare would read as int 123
        {"007", "\"007\""}, // the identifier rule
        {"-5", "\"-5\""},
        {"-0", "\"-0\""},
        {"0", "0"}, // reads back as the text "0"
        {"", "\"\""},
        {"$abc", "$abc"},
        {"True", "True"},
    };
    for (const Case& c : cases) {
        DNValueHandle folder = NewFolder();
        folder->SetChild(DNData::FromText("k"), DNData::FromText(c.text));
        const std::string text = Write(folder.Get());
        EXPECT_EQ(text, std::string("k ") + c.written + "\r") << c.text;
        DNValueHandle back = Read(text);
        // The spelling alone is not enough: reading it must give back a string, not an int.
        ExpectSameTree(folder.Get(), back.Get(), c.text);
    }
}

TEST(DNTextFormatTests, EveryKindReadsBackEqual)
{
    const float inf = std::numeric_limits<float>::infinity();
    float nan;
    // The bits are copied in as they stand. A NaN does not equal itself as a float, so its case
    // can pass only if the data is compared by its bytes.
    const uint32_t nanBits = 0x7FC01234u;
    std::memcpy(&nan, &nanBits, 4);
    std::string twenty(20, '\x5A');
    // These codes go through the typed form, as their values would otherwise read back as plain
    // float or int lists.
    const int32_t vector2 = CXValueKind::Vector2().Code();
    const int32_t vector2i = CXValueKind::Vector2i().Code();
    const int32_t box = CXValueKind::Box2i().Code();
    const int32_t colour = CXValueKind::Color().Code();
    float v2[2] = {1.0f, 0.1f};
    float col[4] = {0.5f, 0.25f, 0.123456789f, 1.0f};
    int32_t v2i[2] = {-3, 4};
    int32_t bx[4] = {0, 0, 640, 480};

    struct Case
    {
        const char* name;
        DNData datum;
    };
    // Many texts here look like something else the format knows: a number, a list, a typed value,
    // a brace, a hex run. They must come back as text. Zero, minus zero, one-element and empty
    // lists, and data whose length does not suit its kind, are the values whose kind or bytes a
    // plain spelling would lose.
    const std::vector<Case> cases = {
        {"int", DNData::FromInt(5)},
        {"int zero", DNData::FromInt(0)},
        {"int min", DNData::FromInt(INT32_MIN)},
        {"float", DNData::FromFloat(1.5f)},
        {"float half", DNData::FromFloat(0.5f)},
        {"float neg", DNData::FromFloat(-0.25f)},
        {"float whole", DNData::FromFloat(3.0f)},
        {"float zero", DNData::FromFloat(0.0f)},
        {"float minus zero", DNData::FromFloat(-0.0f)},
        {"float tenth", DNData::FromFloat(0.1f)},
        {"float digits", DNData::FromFloat(0.123456789f)},
        {"float big", DNData::FromFloat(1e30f)},
        {"float small", DNData::FromFloat(1e-30f)},
        {"float million", DNData::FromFloat(1234567.0f)},
        {"float inf", DNData::FromFloat(-inf)},
        {"float nan", DNData::FromFloat(nan)},
        {"string", DNData::FromText("x y")},
        {"string empty", DNData::FromText("")},
        {"string digits", DNData::FromText("123")},
        {"string decimal", DNData::FromText("1.5")},
        {"string list", DNData::FromText("1, 2")},
        {"string dollar", DNData::FromText("$meta")},
        {"string typed", DNData::FromText("$float:3")},
        {"string braces", DNData::FromText("{{{ } ` \"")},
        {"string lines", DNData::FromText("one\rtwo\n  ")},
        {"string utf8", DNData::FromText("Gr\xC3\xBC\xC3\x9F"
                                         "e")},
        {"string nul", Bytes(std::string("a\0b", 3), DNKindString)},
        {"raw", Bytes("abc", DNKindRaw)},
        {"raw long", Bytes(twenty, DNKindRaw)},
        {"raw empty", DNData(CXString(), DNKindRaw)},
        {"compressed", Bytes(std::string("\x78\x9C\x00\xFF", 4), DNKindCompressed)},
        {"compressed empty", DNData(CXString(), DNKindCompressed)},
        {"floats", Floats({1.5f, 2.0f, -0.125f})},
        {"floats fine", Floats({0.123456789f, 1e-7f})},
        {"floats whole", Floats({1.0f, 2.0f})},
        {"floats one", Floats({0.5f})},
        {"floats none", Floats({})},
        {"bool true", DNData::FromBool(true)},
        {"bool false", DNData::FromBool(false)},
        {"bool seven", Bytes("\x07", DNKindBool)},
        {"ints", Ints({1, -2, 3})},
        {"ints one", Ints({42})},
        {"ints none", Ints({})},
        {"int64", DNData::FromInt64(5)},
        {"int64 big", DNData::FromInt64(int64_t(1) << 40)},
        {"int64 min", DNData::FromInt64(INT64_MIN)},
        {"vector2", DNData::FromBytes(v2, sizeof v2, vector2)},
        {"vector2i", DNData::FromBytes(v2i, sizeof v2i, vector2i)},
        {"box2i", DNData::FromBytes(bx, sizeof bx, box)},
        {"colour", DNData::FromBytes(col, sizeof col, colour)},
        {"other kind", Bytes("zz", 77)},
        {"bad int length", Bytes("abc", DNKindInt)},
    };

    // Each case is stored twice, at the top and one folder down, because nested entries are
    // written with an indent that must not leak into the values.
    DNValueHandle tree = NewFolder();
    DNValueHandle sub = tree->CreateFolder();
    for (const Case& c : cases) {
        tree->SetChild(DNData::FromText(c.name), c.datum);
        sub->SetChild(DNData::FromText(c.name), c.datum);
    }
    // Names that are not identifiers, and an entry without a value.
    sub->SetChild(DNData::FromText("$meta"), DNData::FromInt(1));
    sub->SetChild(DNData::FromText("; not a comment"), DNData::FromInt(2));
    sub->SetChild(DNData::FromText("}"), DNData::FromInt(3));
    sub->SetChild(DNData::FromText(""), DNData::FromInt(4));
    // Only the key is set, so the value stays empty and must not take up the next entry as its
    // own.
    sub->Append()->SetKeyData(DNData::FromText("no value"));
    DNValueHandle empty = tree->CreateFolder();
    // A folder without entries has to come back as a folder, not as an entry without a value.
    sub->SetChildValue(DNData::FromText("empty folder"), empty);
    // Attached last, after all its entries are in place.
    tree->SetChildValue(DNData::FromText("sub"), sub);

    const std::string text = Write(tree.Get());
    DNValueHandle back = Read(text);
    ExpectSameTree(tree.Get(), back.Get());
    // Written again, the text is the same.
    EXPECT_EQ(Write(back.Get()), text);
}

TEST(DNTextFormatTests, TypedFormsTakeOnlyTheKindsStoredDataHolds)
{
    // The form is a dollar sign, the kind, a colon and the bytes in hex: $5:41 is the single raw
    // byte 41, the letter A. Digits of either case are taken.
    DNValueHandle tree = Read("a $1:\rb $0:41\rc $0:\rd $5:41\re $77:7a\r");
    auto datum = [&](const char* name) { return tree->Find(DNData::FromText(name))->GetValue()->GetData(); };
    // A folder is never stored data, and an empty datum has no bytes: both
    // stay the text they are.
    EXPECT_EQ(datum("a").Kind(), DNKindString);
    EXPECT_STREQ(datum("a").Bytes().Text(), "$1:");
    EXPECT_EQ(datum("b").Kind(), DNKindString);
    EXPECT_STREQ(datum("b").Bytes().Text(), "$0:41");
    EXPECT_EQ(datum("c").Kind(), DNKindEmpty);
    EXPECT_EQ(datum("c").Length(), 0u);
    EXPECT_EQ(datum("d").Kind(), DNKindRaw);
    EXPECT_EQ(std::string(datum("d").Bytes().View()), "A");
    // A kind the format has no spelling for is kept with its number.
    EXPECT_EQ(datum("e").Kind(), 77);
    // What was read is written back and read again as it was.
    DNValueHandle back = Read(Write(tree.Get()));
    // The text "$1:" now has to be written so that it reads as text again, and not as a typed
    // value.
    ExpectSameTree(tree.Get(), back.Get());
}

TEST(DNTextFormatTests, FilesOfThePlainWriterReadAsBefore)
{
    // What the writer without typed values produced for int 0, a bool, a
    // 64-bit 5, a one-element float list, a vector, an exponent float and an
    // empty string.
    const std::string text = "zero 0\rflag True\rbig 5\rone 0.500000\r"
                             "vec 1.000000, 2.000000\rexp 1.23457e+06\rstr \"\"\r"
                             "list 1,2,3\rseven 7\rmixed 1.5,2\rodd 1.50\r";
    // Untyped text leaves the reader to infer the kind from the spelling alone.
    DNValueHandle tree = Read(text);
    struct Case
    {
        const char* name;
        DNData datum;
    };
    // Whole numbers such as 7 give an int, but 0 stays text. A list gives ints if all items are
    // whole, as 1,2,3 does, and floats once one has a decimal point, so 1.5,2 becomes 1.5 and 2.0.
    // The single decimals 0.500000 and 1.50 stay text, as does the one with an exponent.
    const Case cases[] = {
        {"zero", DNData::FromText("0")},   {"flag", DNData::FromText("True")},
        {"big", DNData::FromInt(5)},       {"one", DNData::FromText("0.500000")},
        {"vec", Floats({1.0f, 2.0f})},     {"exp", DNData::FromText("1.23457e+06")},
        {"str", DNData::FromText("")},     {"list", Ints({1, 2, 3})},
        {"seven", DNData::FromInt(7)},     {"mixed", Floats({1.5f, 2.0f})},
        {"odd", DNData::FromText("1.50")},
    };
    ASSERT_EQ(tree->Count(), std::size(cases));
    for (const Case& c : cases) {
        DNValueHandle v = tree->Find(DNData::FromText(c.name))->GetValue();
        EXPECT_TRUE(v->GetData().Equals(c.datum)) << c.name << ": " << Describe(v->GetData());
    }
    // Typed reads give the intended values either way.
    EXPECT_EQ(tree->Find(DNData::FromText("flag"))->GetValue()->GetBool(false), true);
    // The default 9 would show if the text "0" were not converted.
    EXPECT_EQ(tree->Find(DNData::FromText("zero"))->GetValue()->GetInt(9), 0);
}

TEST(DNTextFormatTests, ReaderItems)
{
    const std::string text = "; a comment\n\n"
                             "folder\n  {\n    x 1\n  }\n"
                             "bare\r\nnext \"n\"\n"
                             "hex\n`0a 0B`\n"
                             "$other {\n lost 1\n}\n"
                             "$meta\n{\n gone 1\n}\n"
                             "raw {{{ a } b }} }}}\n"
                             "cut `01 zz\n"
                             "\"quoted name\" v\n";
    // Comments and blank lines are skipped, all line ends are accepted, and a value may stand on
    // the line after its name, as with hex and folder.
    DNValueHandle tree = Read(text);
    std::vector<std::string> keys;
    for (DNIteratorHandle it = tree->Begin(); !it->IsEnd(); it->Next())
        keys.push_back(Str(it->GetKey()->GetString()));
    // The two names with a dollar sign are missing together with their blocks: neither they nor
    // the entries lost and gone reach the tree.
    EXPECT_EQ(keys, (std::vector<std::string>{"folder", "bare", "next", "hex", "raw", "cut", "zz", "quoted name"}));
    DNValueHandle folder = tree->Find(DNData::FromText("folder"))->GetValue();
    EXPECT_EQ(folder->GetKind(), DNKindFolder);
    EXPECT_EQ(folder->Find(DNData::FromText("x"))->GetValue()->GetInt(0), 1);
    // The next line begins with an ordinary name, so bare is left without a value.
    EXPECT_EQ(tree->Find(DNData::FromText("bare"))->GetValue()->GetKind(), DNKindEmpty);
    EXPECT_TRUE(tree->Find(DNData::FromText("hex"))->GetValue()->GetData().Equals(Bytes("\x0A\x0B", DNKindRaw)));
    // Single and double closing braces belong to the text; only three in a row end it. The blanks
    // at both ends are kept.
    EXPECT_TRUE(tree->Find(DNData::FromText("raw"))->GetValue()->GetData().Equals(DNData::FromText(" a } b }} ")));
    // A bad hex digit ends the run; the rest of the line is read as items.
    EXPECT_TRUE(tree->Find(DNData::FromText("cut"))->GetValue()->GetData().Equals(Bytes("\x01", DNKindRaw)));
    EXPECT_STREQ(tree->Find(DNData::FromText("quoted name"))->GetValue()->GetString().Text(), "v");
}

TEST(DNTextFormatTests, MalformedTextIsReadAsFarAsItGoes)
{
    struct Case
    {
        const char* text;
        // Entries expected at the top level.
        uint32_t count;
    };
    // A lone quote opens a name that never closes, which still counts as an entry, while a lone
    // dollar sign gives none.
    const Case cases[] = {
        {"", 0},
        {"a \"unterminated", 1},
        {"a `0102", 1},
        {"a {{{ never closed", 1},
        {"a 1\r}\rb 2\r", 1}, // a stray brace ends the read
        {"f {\r a 1\r", 1},   // a folder left open still gets its key
        {"$", 0},
        {"\"", 1},
    };
    // None of these may crash or loop, and what came before the damage must be kept.
    for (const Case& c : cases) {
        DNValueHandle tree = Read(c.text);
        EXPECT_EQ(tree->Count(), c.count) << c.text;
    }
    // The folder has no closing brace, yet the entry read into it must be there.
    DNValueHandle open = Read("f {\r a 1\r");
    EXPECT_EQ(open->Find(DNData::FromText("f"))->GetValue()->Count(), 1u);
    // An unclosed quote takes everything up to the end of the text. The temporary tree lives until
    // the comparison is done, so the pointer from Text stays valid.
    EXPECT_STREQ(Read("a \"unterminated")->Begin()->GetValue()->GetString().Text(), "unterminated");
}

TEST(DNTextFormatTests, DeepNestingIsBoundedAndLogged)
{
    LogCapture log;
    std::string text;
    // Far more levels than are kept, so a reader that recursed for each one would risk running out
    // of stack.
    for (int i = 0; i < 100000; ++i)
        text += "f {\r";
    text += "deep 1\r";
    for (int i = 0; i < 100000; ++i)
        text += "}\r";
    text += "after 2\r";
    DNValueHandle tree = Read(text);
    // The root holds the outermost f and after. That after lands here shows that the closing
    // braces of the levels left out are still matched.
    EXPECT_EQ(tree->Count(), 2u);
    EXPECT_EQ(tree->Find(DNData::FromText("after"))->GetValue()->GetInt(0), 2);
    uint32_t depth = 0;
    // Follows the first child down and counts folders that have entries, the root included, so it
    // ends at the deepest level kept.
    for (DNValueHandle v = tree; v->GetKind() == DNKindFolder && v->Count() > 0; v = v->Begin()->GetValue())
        ++depth;
    EXPECT_EQ(depth, DNTextReader::kMaxDepth);
    const auto lines = log.Take();
    // One line in all, not one for each level left out.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.rfind("DNTextReader::ReadFolder> ", 0), 0u);
}

// Hears what a folder announces.
class Listener : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        names.push_back(std::string(message.Name().View()));
        result = CXResultOK;
    }
    std::vector<std::string> names;
};

TEST(DNTextFormatTests, AFolderWithListenersHearsEveryEntryRead)
{
    DNValueHandle folder = NewFolder();
    Listener listener;
    // Attached before the parse, so that each entry is announced as it is added.
    CXMessagePipe pipe(&listener, folder.Get());
    const std::string text = "a 1\rf\r{\r  b 2\r}\r";
    DNTextParse(folder.Get(), text.data(), text.size());
    // Two messages for the two entries a and f. The entry b goes into the inner folder and is not
    // announced by this one.
    EXPECT_EQ(listener.names, (std::vector<std::string>{"DNValue::addChild", "DNValue::addChild"}));
    ASSERT_EQ(folder->Count(), 2u);
    EXPECT_STREQ(folder->At(1)->GetKey()->GetString().Text(), "f");
    EXPECT_EQ(folder->At(1)->GetValue()->Find(DNData::FromText("b"))->GetValue()->GetInt(0), 2);
}

// Claims more bytes than it delivers.
class ShortStream : public CXStream
{
public:
    // The flags say that the stream can be read and knows its size, so the reader has a size to
    // rely on.
    ShortStream() : CXStream(CXStreamCanRead | CXStreamHasSize | CXStreamSizeIsLeft) {}
    uint64_t GetSize() override { return 100; }

protected:
    // Delivers nothing, as a stream does that ends before its stated size.
    uint64_t ReadRaw(void*, uint64_t) override { return 0; }
};

TEST(DNTextFormatTests, ReadingFromStreams)
{
    CXStreamStaticBuffer stream;
    stream.AttachString(CXString("a 1\rb two\r"));
    DNValueHandle tree = DNTextReadFromStream(stream);
    EXPECT_EQ(tree->Count(), 2u);

    CXStreamStaticBuffer empty;
    empty.AttachString(CXString());
    DNValueHandle none = DNTextReadFromStream(empty);
    // An empty stream is valid text without entries, so it gives an empty folder and not the null
    // value.
    EXPECT_EQ(none->GetKind(), DNKindFolder);
    EXPECT_EQ(none->Count(), 0u);

    ShortStream shortStream;
    // A stream that ends early gives the null value instead of a partly read folder, so a caller
    // can tell the two cases apart.
    EXPECT_EQ(DNTextReadFromStream(shortStream).Get(), DNValue::NullValue().Get());
}

} // namespace
