#include "streams/CXStreamDynamicBuffer.h"
#include "streams/CXStreamStaticBuffer.h"
#include "containers/BCSRawData.h"
#include "containers/TagContainer.h"
#include "convert/BCSConvert.h"
#include "convert/BCSConverter_FloatText.h"
#include "files/TagDatabaseFile.h"
#include "TagTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Zel::PString;

std::string ReadFixture(const char* name)
{
    std::ifstream in(FixturePath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TagContainer Load(const std::string& bytes, bool* utf8 = nullptr)
{
    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<char*>(bytes.data()), bytes.size(), bytes.size());
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("previous", 1);
    TagDatabaseFile::ReadText(c, stream, utf8, false);
    return c;
}

std::string Written(const TagContainer& c)
{
    std::string text;
    TagDatabaseFile::WriteTextToString(c, text);
    return text;
}

std::string Str(const PString& s)
{
    return s.TextOrEmpty();
}

// The sample container: every fixture of it must load to this tree.
TagContainer SampleTree()
{
    TagContainer c = TagContainer::MakeNew();
    c.SetKUID("kuid", KUID(1, 2, 0));
    c.SetString("username", "Red Box");
    c.SetFloat("mass", 2.5f);
    TagContainer meshTable = c.GetOrAddSoup("mesh-table");
    TagContainer mesh = meshTable.GetOrAddSoup("default");
    mesh.SetString("mesh", "box.im");
    mesh.SetInt("auto-create", 1);
    c.SetString("category-class", "BR");
    return c;
}

TEST(TagTextFormat, WriterLayoutIsByteExact)
{
    EXPECT_EQ(Written(SampleTree()), ReadFixture("config_written.txt"));
    EXPECT_EQ(Written(TagContainer()), "");
    EXPECT_EQ(Written(TagContainer::MakeNew()), "\xEF\xBB\xBF\r\n");
}

TEST(TagTextFormat, EveryLayoutOfTheSampleLoadsTheSameTree)
{
    const TagContainer expected = SampleTree();
    for (const char* name : {"config_written.txt", "config_lf.txt", "config_cr.txt", "config_mixed.txt"}) {
        SCOPED_TRACE(name);
        TagLogCapture log;
        bool utf8 = false;
        const TagContainer loaded = Load(ReadFixture(name), &utf8);
        EXPECT_TRUE(loaded.Equals(expected, false)) << Written(loaded);
        EXPECT_EQ(utf8, ReadFixture(name).rfind("\xEF\xBB\xBF", 0) == 0);
        EXPECT_TRUE(log.Take().empty());
    }
}

TEST(TagTextFormat, ReaderLeniency)
{
    TagLogCapture log;
    const TagContainer c = Load(ReadFixture("leniency.txt"));
    EXPECT_EQ(log.Take(), (std::vector<TagLogCapture::Line>{
                              {0, "TagDatabaseFile::ReadFloatArray> failed to parse float array: \"1 2.5\""}}));

    EXPECT_FALSE(c.HasTag("previous")) << "the handle is reset first";
    EXPECT_TRUE(c.HasTag("name-only"));
    EXPECT_EQ(c.GetTagKind("name-only"), BCSKindNull);
    EXPECT_EQ(c.GetTagKind("next"), BCSKindInt);
    EXPECT_EQ(c.GetInt("next", 0), 7);
    EXPECT_EQ(c.GetTagKind("multi-dot"), BCSKindFloat);
    EXPECT_FLOAT_EQ(c.GetFloat("multi-dot", 0), 1.2f);
    EXPECT_EQ(c.GetInt("neg", 0), -4);
    EXPECT_EQ(c.GetInt("tabbed", 0), 42);

    std::vector<float> floats;
    EXPECT_TRUE(c.GetFloatArray("floats", floats));
    EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.5f, 3.0f}));
    EXPECT_FALSE(c.HasTag("spaced"));

    EXPECT_EQ(c.GetTagKind("kuids"), BCSKindText);
    EXPECT_EQ(Str(c.GetString("kuids")), "<kuid:3:4>,<kuid:5:6>");
    EXPECT_EQ(c.GetTagKind("upper"), BCSKindKUID);
    EXPECT_EQ(c.GetAsKUID("upper", KUID()), KUID(3, 4, 5));
    EXPECT_EQ(c.GetTagKind("nullkuid"), BCSKindKUID);
    EXPECT_TRUE(c.GetAsKUID("nullkuid", KUID(1, 1, 0)).IsNull());

    EXPECT_EQ(Str(c.GetString("escaped")), "line\r\nbreak");
    EXPECT_EQ(Str(c.GetString("a")), "x");
    EXPECT_EQ(c.GetTagKind("b"), BCSKindNull) << "text after a closing quote is the next name";
    EXPECT_EQ(c.GetTagKind("exponent"), BCSKindText);
    EXPECT_EQ(c.GetTagKind("numtext"), BCSKindText) << "a quoted number is text";
    EXPECT_EQ(Str(c.GetString("numtext")), "5");
    EXPECT_EQ(c.GetTagKind("emptyq"), BCSKindText);
    EXPECT_EQ(c.GetChunk()->FindChild("emptyq")->GetDataSize(), 0u);
    EXPECT_EQ(Str(c.GetString("trailing")), "foo\\");
    EXPECT_EQ(c.GetInt("camelname", 0), 3);
    EXPECT_FALSE(c.HasTag("CamelName"));

    // The repeated value replaced the first and moved to the end; "5}" closed the block.
    const uint64_t count = c.GetTagCount();
    EXPECT_EQ(Str(c.GetTagName(count - 1)), "after");
    EXPECT_EQ(Str(c.GetTagName(count - 2)), "block");
    EXPECT_EQ(c.GetInt("dup", 0), 2);
    EXPECT_GT(c.GetTagIndex("dup"), c.GetTagIndex("other"));
    const TagContainer block = c.GetSoup("block");
    EXPECT_EQ(block.GetTagCount(), 2u);
    EXPECT_EQ(Str(block.GetString("inner")), "one");
    EXPECT_EQ(block.GetTagKind("x"), BCSKindText);
    EXPECT_EQ(Str(block.GetString("x")), "5");
    EXPECT_EQ(c.GetInt("after", 0), 1);
}

TEST(TagTextFormat, EndsOfTheData)
{
    // A top-level '}' stops the reading; "5}" is text whose '}' is that stop.
    const TagContainer top = Load(ReadFixture("top_level_close.txt"));
    EXPECT_EQ(top.GetTagCount(), 2u);
    EXPECT_EQ(top.GetInt("a", 0), 1);
    EXPECT_EQ(Str(top.GetString("y")), "5");
    EXPECT_FALSE(top.HasTag("b"));

    // An unclosed quote takes every later line, each line end as CR LF.
    const TagContainer unclosed = Load(ReadFixture("unclosed_quote.txt"));
    EXPECT_EQ(Str(unclosed.GetString("b")), "runs\r\nto the end\r\nc 3\r\n");
    EXPECT_FALSE(unclosed.HasTag("c"));

    // A block whose '}' never comes ends with the data.
    const TagContainer open = Load("outer\n{\n  inner 1\n");
    EXPECT_EQ(open.GetSoup("outer").GetInt("inner", 0), 1);

    // A stream that is not open leaves the handle null; an empty one gives an empty container.
    CXStreamStaticBuffer closed;
    TagContainer c = TagContainer::MakeNew();
    TagDatabaseFile::ReadText(c, closed, nullptr, false);
    EXPECT_FALSE(c.IsAssigned());
    const TagContainer empty = Load("");
    EXPECT_TRUE(empty.IsAssigned());
    EXPECT_EQ(empty.GetTagCount(), 0u);
}

TEST(TagTextFormat, LongNamesAreCutLongFloatListsReadWhole)
{
    const TagContainer c = Load(ReadFixture("long_values.txt"));
    ASSERT_EQ(c.GetTagCount(), 2u);
    EXPECT_EQ(c.GetTagName(0).Length(), 511u);
    EXPECT_EQ(c.GetInt(PString(std::string(511, 'n').c_str()), 0), 9);
    std::vector<float> floats;
    ASSERT_TRUE(c.GetFloatArray("list", floats));
    // All 100 numbers of the 489-character list, the last one unchanged.
    ASSERT_EQ(floats.size(), 100u);
    EXPECT_FLOAT_EQ(floats.front(), 0.5f);
    EXPECT_FLOAT_EQ(floats.back(), 99.5f);
}

TEST(TagTextFormat, DuplicateBlocksCanBeKept)
{
    const std::string text = "group\n{\n  a 1\n}\ngroup\n{\n  b 2\n}\n";
    EXPECT_EQ(Load(text).GetTagCount(), 1u);
    EXPECT_EQ(Load(text).GetSoup("group").GetInt("b", 0), 2);

    CXStreamStaticBuffer stream;
    stream.Attach(const_cast<char*>(text.data()), text.size(), text.size());
    TagContainer kept;
    TagDatabaseFile::ReadText(kept, stream, nullptr, true);
    ASSERT_EQ(kept.GetTagCount(), 2u);
    EXPECT_EQ(kept.GetSoupAt(0).GetInt("a", 0), 1);
    EXPECT_EQ(kept.GetSoupAt(1).GetInt("b", 0), 2);

    // A value of the same name takes the place of every kept block, so the
    // written text reads back to the same container.
    const std::string mixed = text + "group 7\nafter 1\n";
    TagContainer first;
    TagDatabaseFile::ReadTextFromMemory(first, mixed.data(), mixed.size(), nullptr, true);
    ASSERT_EQ(first.GetTagCount(), 2u);
    EXPECT_EQ(first.GetInt("group", 0), 7);
    std::string written;
    TagDatabaseFile::WriteTextToString(first, written);
    TagContainer second;
    TagDatabaseFile::ReadTextFromMemory(second, written.data(), written.size(), nullptr, true);
    std::string again;
    TagDatabaseFile::WriteTextToString(second, again);
    EXPECT_EQ(again, written);
}

TEST(TagTextFormat, WrittenTextReloadsToAnEqualTree)
{
    TagContainer c = SampleTree();
    c.SetString("lines", "first\r\nsecond");
    c.SetString("spaced", "a\tb c");
    c.SetFloat("small", 0.125f);
    c.SetFloat("negative", -3.75f);
    c.SetInt("zero", 0);
    c.SetInt("min", INT32_MIN);
    c.SetKUID("long", KUID(12, 34, 5));
    c.SetKUID("local", KUID(-2, 9, 127));
    c.SetFloatArray("list", std::vector<float>{1.5f, -2.25f, 3.5f});
    c.SetNull("nothing");
    TagContainer deep = c.GetOrAddSoup("a").GetOrAddSoup("b").GetOrAddSoup("c");
    deep.SetString("leaf", "{braces} and \\n stay");
    c.GetOrAddSoup("empty-block");

    const TagContainer reloaded = Load(Written(c));
    EXPECT_TRUE(reloaded.Equals(c, false)) << Written(reloaded);
    EXPECT_EQ(Written(reloaded), Written(c));
}

TEST(TagTextFormat, ValuesThatChangeOnTheWayThrough)
{
    TagLogCapture log;
    TagContainer c = TagContainer::MakeNew();
    c.SetFloat("whole", 2.0f);
    const int32_t two[2] = {1, 2};
    c.GetChunk()->AddChild("ints", c.GetChunk()->CreateChunk(BCSKindInt, BCSRawData::CreateCopy(two, 8)));
    c.SetString("quote", "say \"hi\"");
    c.SetRawData("raw", BCSRawData::CreateCopy("\x01\x02", 2));
    c.SetString("empty", PString());
    const std::string text = Written(c);
    EXPECT_EQ(log.TakeTexts(),
              (std::vector<std::string>{
                  "BCSConvert::Convert> Unable to find a conversion from 2 (raw) to 4 (text) (from 'raw')"}));
    EXPECT_NE(text.find("\r\nints" + std::string(36, ' ') + "1,2\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nraw" + std::string(37, ' ') + "\r\n"), std::string::npos) << "the name alone";

    const TagContainer back = Load(text);
    EXPECT_EQ(back.GetTagKind("whole"), BCSKindInt);
    EXPECT_EQ(back.GetInt("whole", 0), 2);
    std::vector<float> floats;
    EXPECT_TRUE(back.GetFloatArray("ints", floats));
    EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(Str(back.GetString("quote")), "say 'hi'");
    EXPECT_EQ(back.GetTagKind("raw"), BCSKindNull);
    EXPECT_EQ(back.GetTagKind("empty"), BCSKindNull);

    // A negative zero, alone or in a list: the text read back writes the same
    // text again.
    for (const std::string input : {"zero -0.\n", "zero -0.0,1\n", "zero -0\n", "zero -.0\n"}) {
        SCOPED_TRACE(input);
        const std::string once = Written(Load(input));
        EXPECT_EQ(Written(Load(once)), once);
    }
    TagContainer negative = TagContainer::MakeNew();
    negative.SetFloat("zero", -0.0f);
    EXPECT_NE(Written(negative).find("\r\nzero" + std::string(36, ' ') + "0\r\n"), std::string::npos);
}

TEST(TagTextFormat, WriterNamesAndPadding)
{
    TagContainer c = TagContainer::MakeNew();
    c.SetInt("Mixed Case", 1);
    c.SetInt(PString(std::string(45, 'w').c_str()), 2);
    TagContainer inner = c.GetOrAddSoup("inner");
    inner.SetInt("x", 3);
    const std::string text = Written(c);
    EXPECT_NE(text.find("\r\nmixed_case" + std::string(30, ' ') + "1\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string(45, 'w') + " 2\r\n"), std::string::npos) << "at least one space";
    EXPECT_NE(text.find("\r\n\r\ninner\r\n{\r\n  x" + std::string(37, ' ') + "3\r\n}\r\n"), std::string::npos);
}

// Blank runs, line ends and texts of every length up to several scan steps,
// each line also as the last of the data, where fewer bytes than a step are left.
TEST(TagTextFormat, RunsOfEveryLengthReadAlike)
{
    for (const bool last : {false, true}) {
        for (size_t run = 1; run <= 140; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run << (last ? ", at the end" : ""));
            // Blanks with a tab at a place that moves with the length; the
            // lines begin with line ends and indents as long.
            std::string blanks(run, ' ');
            blanks[run / 3] = '\t';
            std::string lead;
            for (size_t i = 0; i < run; ++i)
                lead += i % 5 == 0 ? '\n' : i % 7 == 0 ? '\r' : i % 2 ? ' ' : '\t';
            const std::string word(run, 'w');
            const std::string quoted = std::string(run - 1, 'q') + "}";
            std::string text = lead + "number" + blanks + "-" + std::to_string(run) + blanks + "\r\n" + lead + "bare" +
                               blanks + word + "\n" + lead + "quoted" + blanks + '"' + quoted + '"' + "\n" + lead +
                               "escaped" + blanks + word + "\\n" + word + "\n" + lead + "block" + lead + "{" + lead +
                               "inner" + blanks + "7" + lead + "}";
            if (!last)
                text += lead + "tail 1\n";
            const TagContainer c = Load(text);
            EXPECT_EQ(c.GetTagCount(), last ? 5u : 6u);
            EXPECT_EQ(c.GetInt("number", 0), -int32_t(run));
            EXPECT_EQ(Str(c.GetString("bare")), word);
            EXPECT_EQ(Str(c.GetString("quoted")), quoted);
            EXPECT_EQ(Str(c.GetString("escaped")), word + "\r\n" + word);
            EXPECT_EQ(c.GetSoup("block").GetInt("inner", 0), 7);
            EXPECT_EQ(c.GetInt("tail", 0), last ? 0 : 1);
        }
    }
}

// Names of every length up to well past a scan step, told apart by their last
// byte, read in both cases and in turn with many other names: each comes
// back as itself, and a name in other case is the same tag.
TEST(TagTextFormat, NamesOfEveryLengthAreToldApart)
{
    std::string text;
    std::vector<std::string> names;
    for (size_t length = 1; length <= 60; ++length) {
        for (const char last : {'a', 'b'}) {
            std::string name(length - 1, char('c' + length % 20));
            name += last;
            names.push_back(name);
        }
    }
    // Each name twice, the second time in upper case with the value that
    // stays; between them, enough others to fill any small cache.
    for (size_t round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string name = names[i];
            if (round == 1)
                std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            text += name + " " + std::to_string(round * 1000 + i) + "\n";
        }
        for (int other = 0; other < 5000; ++other)
            text += "other-" + std::to_string(other) + " 0\n";
    }
    // The last line, with fewer bytes left than a name takes at once, names
    // a tag read before.
    text += "other-12 5";
    const TagContainer c = Load(text);
    EXPECT_EQ(c.GetTagCount(), names.size() + 5000);
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(c.GetInt(PString(names[i].c_str()), -1), int32_t(1000 + i)) << names[i];
    EXPECT_EQ(c.GetInt("other-12", -1), 5);
    EXPECT_EQ(Str(c.GetTagName(c.GetTagCount() - 1)), "other-12");
}

// A short text's names fill the smallest name table more than twice over:
// each repeat still finds the tag it names.
TEST(TagTextFormat, AShortTextOfManyNamesFindsEveryRepeat)
{
    std::string text;
    for (const char* value : {"1", "2"})
        for (int i = 10; i < 90; ++i)
            text += (value[0] == '1' ? "n" : "N") + std::to_string(i) + " " + value + "\n";
    ASSERT_LT(text.size(), 1024u);
    const TagContainer c = Load(text);
    EXPECT_EQ(c.GetTagCount(), 80u);
    for (int i = 10; i < 90; ++i)
        EXPECT_EQ(c.GetInt(PString(("n" + std::to_string(i)).c_str()), -1), 2) << i;
}

// Every byte in names of every length up to several words, and in texts
// around a scan step: a name is written lower case with '_' for a byte up to
// a space or from 0x80 on; a text is quoted, its '"' turned to '\''.
TEST(TagTextFormat, WriterFormsEveryByteAlike)
{
    const auto nameForm = [](const std::string& name) {
        std::string form;
        for (const char c : name)
            form += static_cast<signed char>(c) <= 32 ? '_' : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        return form;
    };
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '}')
            continue;
        for (size_t length = 1; length <= 26; length += 5) {
            SCOPED_TRACE(testing::Message() << "byte " << byte << ", length " << length);
            // The byte at the end and, in a second name, at a place inside.
            const std::string atEnd = std::string(length, 'N') + char(byte);
            const std::string inside = "x" + std::string(length / 2, 'm') + char(byte) + std::string(length, 'Q');
            TagContainer c = TagContainer::MakeNew();
            c.SetInt(PString(atEnd.c_str(), uint32_t(atEnd.size())), 1);
            c.GetOrAddSoup(PString(inside.c_str(), uint32_t(inside.size())));
            const std::string text = Written(c);
            const std::string first = nameForm(atEnd);
            EXPECT_EQ(text.substr(0, 5 + first.size()), "\xEF\xBB\xBF\r\n" + first);
            EXPECT_NE(text.find("\r\n\r\n" + nameForm(inside) + "\r\n{\r\n}\r\n"), std::string::npos);

            const std::string value = std::string(length, 'v') + char(byte) + std::string(length, 'w');
            TagContainer t = TagContainer::MakeNew();
            t.SetString("t", value.c_str());
            // A text value is always quoted; a '"' in it becomes a '\''.
            const std::string shown = byte == '"' ? std::string(length, 'v') + "'" + std::string(length, 'w') : value;
            EXPECT_EQ(Written(t), "\xEF\xBB\xBF\r\nt" + std::string(39, ' ') + "\"" + shown + "\"\r\n");
        }
    }
}

// A name that one byte anywhere makes written like an earlier name of its
// block (upper case, a blank, a control or a byte from 0x80 on), in names
// shorter and longer than a word: the later is left out with a line, and
// the same names without that byte are both written.
TEST(TagTextFormat, NamesWrittenAlikeAreFoundAtEveryPlace)
{
    const std::pair<char, char> changes[] = {{'Q', 'q'}, {' ', '_'}, {'\t', '_'}, {'\x81', '_'}};
    for (size_t length = 1; length <= 26; ++length) {
        for (size_t at = 0; at < length; ++at) {
            for (const auto& [changed, formed] : changes) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(uint8_t(changed))
                                                << " at " << at);
                std::string plain(length, 'k');
                plain[at] = formed;
                std::string variant = plain;
                variant[at] = changed;
                TagLogCapture log;
                TagContainer c = TagContainer::MakeNew();
                c.SetInt(PString(plain.c_str(), uint32_t(plain.size())), 1);
                c.SetInt(PString(variant.c_str(), uint32_t(variant.size())), 2);
                const TagContainer back = Load(Written(c));
                EXPECT_EQ(back.GetTagCount(), 1u);
                EXPECT_EQ(back.GetInt(PString(plain.c_str(), uint32_t(plain.size())), -1), 1);
                EXPECT_EQ(log.Take().size(), 1u);

                std::string other = plain;
                other[at] = formed == 'q' ? 'r' : 'x';
                TagContainer both = TagContainer::MakeNew();
                both.SetInt(PString(plain.c_str(), uint32_t(plain.size())), 1);
                both.SetInt(PString(other.c_str(), uint32_t(other.size())), 2);
                const TagContainer again = Load(Written(both));
                EXPECT_EQ(again.GetTagCount(), 2u);
                EXPECT_EQ(again.GetInt(PString(other.c_str(), uint32_t(other.size())), -1), 2);
                EXPECT_TRUE(log.Take().empty());
            }
        }
    }
}

// KUID texts in and around the forms the writer gives read as the lenient
// parse reads them: as the KUID where the stored form holds it, else as text.
TEST(TagTextFormat, KUIDTextsReadAsTheParseReadsThem)
{
    std::vector<std::string> texts = {"<kuid:1:2>",
                                      "<kuid2:1:2:3>",
                                      "<kuid:-2:9>",
                                      "<kuid2:-2:9:127>",
                                      "<kuid:0:0>",
                                      "<kuid:-0:-0>",
                                      "<kuid:123456789:987654321>",
                                      "<kuid:1234567890:1>",
                                      "<kuid:1:-2147483648>",
                                      "<kuid2:33554431:5:127>",
                                      "<kuid2:33554432:5:1>",
                                      "<kuid2:-1:5:3>",
                                      "<kuid2:1:2:128>",
                                      "<kuid2:1:2:-1>",
                                      "<kuid2:1:2>",
                                      "<kuid:1>",
                                      "<kuid:1:2:3>",
                                      "<kuid:1:2>x",
                                      "<kuid:1:2",
                                      "<kuid::2>",
                                      "<kuid:+1:2>",
                                      "<kuid: 1:2>",
                                      "<KUID:1:2>",
                                      "<Kuid2:1:2:3>",
                                      "<kuid:01:002>",
                                      "<kuid:1:2><kuid:3:4>",
                                      "<kuid2:1:2:3> ",
                                      "<null>",
                                      "<kuid:--1:2>",
                                      "<kuid:-:2>",
                                      "<kuid2:1:2:3:4>",
                                      "<kuid:1:2>>",
                                      "<kuid:-33554432:1>",
                                      "<kuid:-33554433:1>"};
    std::mt19937 random(5);
    for (int i = 0; i < 400; ++i) {
        // Numbers of one to eleven digits, either sign, in both forms.
        const auto number = [&] {
            std::string digits = random() % 4 == 0 ? "-" : "";
            const int count = 1 + int(random() % 11);
            for (int d = 0; d < count; ++d)
                digits += char('0' + random() % 10);
            return digits;
        };
        texts.push_back(i % 2 ? "<kuid:" + number() + ":" + number() + ">"
                              : "<kuid2:" + number() + ":" + number() + ":" + std::to_string(random() % 130) + ">");
    }
    for (const bool quoted : {false, true}) {
        std::string file;
        for (size_t i = 0; i < texts.size(); ++i)
            file += "k" + std::to_string(i) + " " + (quoted ? "\"" + texts[i] + "\"" : texts[i]) + "\r\n";
        TagLogCapture log;
        const TagContainer c = Load(file);
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(texts[i]);
            const PString name(("k" + std::to_string(i)).c_str());
            const KUID parsed = KUID::Parse(texts[i].c_str(), false);
            const size_t forms = texts[i].find("<kuid", 1) == std::string::npos ? 1 : 2;
            const bool looks = (texts[i].rfind("<kuid", 0) == 0 || texts[i].rfind("<KUID", 0) == 0 ||
                                texts[i].rfind("<Kuid", 0) == 0 || texts[i] == "<null>") &&
                               forms == 1;
            if (looks && parsed.FitsPacked()) {
                EXPECT_EQ(c.GetTagKind(name), BCSKindKUID);
                EXPECT_EQ(c.GetAsKUID(name, KUID(7, 7, 7)), parsed);
            } else {
                EXPECT_EQ(c.GetTagKind(name), BCSKindText);
                EXPECT_EQ(Str(c.GetString(name)), texts[i]);
            }
        }
    }
}

// Whole numbers of every length read as ints where they fit and as floats
// beyond; a lone '-' is 0.
TEST(TagTextFormat, WholeNumbersOfEveryLength)
{
    std::vector<std::string> numbers = {
        "-",          "0",           "-0",        "007",        "-007",       "2147483647",          "-2147483648",
        "2147483648", "-2147483649", "999999999", "-999999999", "1000000000", "99999999999999999999"};
    for (size_t digits = 1; digits <= 12; ++digits) {
        for (const char first : {'1', '9'}) {
            const std::string number = first + std::string(digits - 1, char('0' + digits % 10));
            numbers.push_back(number);
            numbers.push_back("-" + number);
        }
    }
    std::string file;
    for (size_t i = 0; i < numbers.size(); ++i)
        file += "n" + std::to_string(i) + " " + numbers[i] + (i % 2 ? "  \t" : "") + "\r\n";
    const TagContainer c = Load(file);
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(numbers[i]);
        const PString name(("n" + std::to_string(i)).c_str());
        int64_t whole = 0;
        const char* text = numbers[i].c_str();
        const auto scanned = std::from_chars(text, text + numbers[i].size(), whole);
        if (scanned.ec == std::errc() && whole >= INT32_MIN && whole <= INT32_MAX) {
            EXPECT_EQ(c.GetTagKind(name), BCSKindInt);
            EXPECT_EQ(c.GetInt(name, 7), int32_t(whole));
        } else if (numbers[i] == "-") {
            EXPECT_EQ(c.GetTagKind(name), BCSKindInt);
            EXPECT_EQ(c.GetInt(name, 7), 0);
        } else {
            EXPECT_EQ(c.GetTagKind(name), BCSKindFloat);
            EXPECT_EQ(c.GetFloat(name, 0), std::strtof(text, nullptr));
        }
    }
}

// Ints as "%d" and KUIDs in their text form, each on its line after the column.
TEST(TagTextFormat, IntsAndKUIDsAreWrittenAsTheirTexts)
{
    const std::vector<int32_t> ints = {INT32_MIN, INT32_MIN + 1, -1000000000, -999999999, -10, -1, 0, 1, 9,
                                       10,        999999999,     1000000000,  INT32_MAX};
    const std::vector<KUID> kuids = {
        KUID(1, 2, 0),         KUID(-2, 9, 127),         KUID(12, 34, 5), KUID(16777215, -1, 1),
        KUID(0, INT32_MIN, 0), KUID(-1, INT32_MAX, 127), KUID()};
    TagContainer c = TagContainer::MakeNew();
    std::string expected = "\xEF\xBB\xBF\r\n";
    const auto line = [&](const std::string& name, const std::string& text) {
        expected += name + std::string(40 - name.size(), ' ') + text + "\r\n";
    };
    for (size_t i = 0; i < ints.size(); ++i) {
        const std::string name = "i" + std::to_string(i);
        c.SetInt(PString(name.c_str()), ints[i]);
        char text[16];
        std::snprintf(text, sizeof text, "%d", ints[i]);
        line(name, text);
    }
    for (size_t i = 0; i < kuids.size(); ++i) {
        const std::string name = "k" + std::to_string(i);
        c.SetKUID(PString(name.c_str()), kuids[i]);
        // As the tree holds it (the stored form keeps 25 bits of the user).
        char text[48];
        c.GetAsKUID(PString(name.c_str()), KUID(7, 7, 7)).FormatText(text, sizeof text);
        line(name, text);
    }
    EXPECT_EQ(Written(c), expected);
}

TEST(TagTextFormat, StreamIsLeftAfterTheTopLevelClose)
{
    const std::string text = "a 1\n}\nrest";
    CXStreamDynamicBuffer stream;
    stream.Write(text.data(), text.size());
    stream.Seek(0, 0);
    TagContainer c;
    TagDatabaseFile::ReadText(c, stream, nullptr, false);
    EXPECT_EQ(c.GetInt("a", 0), 1);
    EXPECT_EQ(stream.GetPosition(), 4);
}

TEST(TagTextFormat, NestingIsBounded)
{
    TagLogCapture log;
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "a {\n";
    const TagContainer c = Load(text);
    TagContainer walk = c;
    uint32_t depth = 0;
    while (walk.GetSoup("a").IsAssigned()) {
        walk = walk.GetSoup("a");
        ++depth;
    }
    EXPECT_EQ(depth, TagDatabaseFile::kMaxTextDepth);
    EXPECT_EQ(log.TakeTexts(),
              (std::vector<std::string>{
                  "TagDatabaseFile::ReadText> blocks nested deeper than 256; the rest of the text is ignored"}));
}

} // namespace

namespace {

// A loaded tree keeps its chunks in one block of memory; handles into it
// stay good after the root is gone, on any thread, and the tree can be changed.
TEST(TagTextFormat, LoadedTreesAreOrdinaryTrees)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "tag" + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "block\n{\n  inner \"kept\"\n  z 1\n  a 2\n}\n";
    TagContainer root = Load(text);
    TagContainer block = root.GetSoup("block");
    BCSChunkPtr value = root.GetChunk()->FindChild("tag7");
    Zel::PString name = root.GetTagName(3);
    root.Reset();
    EXPECT_EQ(Str(block.GetString("inner")), "kept");
    EXPECT_EQ(value->GetDataSize(), 4u);
    EXPECT_EQ(Str(name), "tag3");

    // Changes: removals from the middle, additions past the loaded room, sorting.
    TagContainer again = Load(text);
    again.RemoveTag("tag5");
    again.SetInt("tag0", 100);
    for (int i = 0; i < 40; ++i)
        again.SetString(PString(("new" + std::to_string(i)).c_str()), "x");
    EXPECT_EQ(again.GetTagCount(), 40u + 1 + 40 - 1);
    EXPECT_EQ(again.GetInt("tag0", 0), 100);
    EXPECT_EQ(Str(again.GetTagName(again.GetTagCount() - 41)), "tag0");
    EXPECT_FALSE(again.HasTag("tag5"));
    TagContainer sorted = again.GetSoup("block");
    sorted.SortTags();
    EXPECT_EQ(Str(sorted.GetTagName(0)), "a");
    EXPECT_EQ(Str(sorted.GetTagName(2)), "z");

    // The last reference may go on another thread.
    TagContainer moved = Load(text);
    std::thread([held = std::move(moved)]() mutable { held.Reset(); }).join();
    TagContainer copy;
    copy.CopyFrom(again);
    again.Reset();
    EXPECT_EQ(copy.GetInt("tag39", 0), 39);
}

} // namespace

namespace {

// Texts of a few megabytes load into one large block, and go on into
// ordinary blocks when the tree outgrows it.
TEST(TagTextFormat, LargeTextsLoadWhole)
{
    TagContainer c = TagContainer::MakeNew();
    for (int i = 0; i < 12000; ++i) {
        TagContainer asset = c.GetOrAddSoup(PString(("asset-" + std::to_string(i)).c_str()));
        asset.SetInt("index", i);
        asset.SetFloat("mass", float(i) + 0.5f);
        asset.SetString("username", "An asset with a longer name to fill the line");
        asset.GetOrAddSoup("mesh-table").GetOrAddSoup("default").SetString("mesh", "body.im");
    }
    const std::string text = Written(c);
    ASSERT_GT(text.size(), size_t(2) << 20);
    const TagContainer reloaded = Load(text);
    EXPECT_TRUE(reloaded.Equals(c, false));
    EXPECT_EQ(Written(reloaded), text);

    // Empty blocks, kept side by side, take more memory than their text.
    std::string blocks;
    for (int i = 0; i < 800000; ++i)
        blocks += "b {}\n";
    blocks += "last 7\n";
    CXStreamStaticBuffer stream;
    stream.Attach(blocks.data(), blocks.size(), blocks.size());
    TagContainer kept;
    TagDatabaseFile::ReadText(kept, stream, nullptr, true);
    ASSERT_EQ(kept.GetTagCount(), 800001u);
    EXPECT_EQ(kept.GetSoupAt(799999).GetTagCount(), 0u);
    EXPECT_EQ(kept.GetInt("last", 0), 7);
}

} // namespace

namespace {

void AddTag(TagContainer& c, const std::string& name, uint32_t kind, const void* bytes, uint64_t length)
{
    c.GetChunk()->AddChild(PString(name.c_str(), uint32_t(name.size())),
                           c.GetChunk()->CreateChunk(kind, BCSRawData::CreateCopy(bytes, length)));
}

void AddFloat(TagContainer& c, const std::string& name, float value)
{
    AddTag(c, name, BCSKindFloat, &value, sizeof value);
}

void AddText(TagContainer& c, const std::string& name, const std::string& text)
{
    AddTag(c, name, BCSKindText, text.c_str(), text.size() + 1);
}

// A tag the writer leaves out leaves no trace: the text is what the same
// container without it writes, so a second save gives the same bytes.
TEST(TagTextFormat, ATagLeftOutLeavesNoBlankLineBeforeTheNextBlock)
{
    struct Case
    {
        const char* what;
        std::function<void(TagContainer&)> before; // tags written ahead of the refused one
    };
    const Case cases[] = {
        {"a refused first tag", nullptr},
        {"a refused tag after a written one", [](TagContainer& c) { c.SetInt("a", 1); }},
        {"a refused tag after a block", [](TagContainer& c) { c.GetOrAddSoup("first").SetInt("x", 2); }},
    };
    for (const Case& row : cases) {
        TagContainer full = TagContainer::MakeNew();
        TagContainer expected = TagContainer::MakeNew();
        for (TagContainer* c : {&full, &expected}) {
            if (row.before)
                row.before(*c);
            if (c == &full)
                c->SetInt("a}b", 3);
            TagContainer block = c->GetOrAddSoup("block");
            block.SetInt("{inner", 5);
            block.GetOrAddSoup("nested").SetInt("y", 4);
        }
        const std::string first = Written(full);
        EXPECT_EQ(first, Written(expected)) << row.what;
        TagContainer again = TagContainer::MakeNew();
        CXStreamStaticBuffer stream;
        stream.Attach(const_cast<char*>(first.data()), first.size(), first.size());
        TagDatabaseFile::ReadText(again, stream, nullptr, false);
        EXPECT_EQ(Written(again), first) << row.what;
    }
}

// Every case the text form used to get wrong: written and read back, what
// the writer keeps comes back equal, and what it cannot spell is left out
// with a line saying so, never read back as something else.
TEST(TagTextFormat, RoundTripTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(float(i) * 1.25f + 0.1f);
    struct Case
    {
        const char* what;
        std::function<void(TagContainer&)> kept;
        std::function<void(TagContainer&)> refused;
    };
    const Case cases[] = {
        {"a name holding '}'", nullptr, [](TagContainer& c) { c.SetInt("a}b", 3); }},
        {"a name-only line, then a name beginning with '{'", [](TagContainer& c) { c.SetNull("a"); },
         [](TagContainer& c) { c.SetInt("{b", 4); }},
        {"an empty name", nullptr, [](TagContainer& c) { AddText(c, "", "x"); }},
        {"a name of 600 bytes", nullptr, [](TagContainer& c) { c.SetInt(PString(std::string(600, 'n').c_str()), 1); }},
        {"a name of 511 bytes", [](TagContainer& c) { c.SetInt(PString(std::string(511, 'm').c_str()), 1); }, nullptr},
        {"100 floats", [&](TagContainer& c) { c.SetFloatArray("list", hundred); }, nullptr},
        {"3e9", [](TagContainer& c) { AddFloat(c, "f", 3e9f); }, nullptr},
        {"1e20", [](TagContainer& c) { AddFloat(c, "f", 1e20f); }, nullptr},
        {"-1e20", [](TagContainer& c) { AddFloat(c, "f", -1e20f); }, nullptr},
        {"1e-7", [](TagContainer& c) { AddFloat(c, "f", 1e-7f); }, nullptr},
        {"the smallest float", [](TagContainer& c) { AddFloat(c, "f", 1e-45f); }, nullptr},
        {"the largest float", [](TagContainer& c) { AddFloat(c, "f", 3.4028235e38f); }, nullptr},
        {"small floats in a list",
         [](TagContainer& c) {
             c.SetFloatArray("l", std::vector<float>{1e-7f, 2e-9f});
         },
         nullptr},
        {"NaN", nullptr, [&](TagContainer& c) { AddFloat(c, "f", nan); }},
        {"infinity", nullptr, [&](TagContainer& c) { AddFloat(c, "f", inf); }},
        {"minus infinity", nullptr, [&](TagContainer& c) { AddFloat(c, "f", -inf); }},
        {"NaN in a list", nullptr,
         [&](TagContainer& c) {
             c.SetFloatArray("l", std::vector<float>{1.0f, nan});
         }},
        {"a text beginning with a KUID", nullptr, [](TagContainer& c) { AddText(c, "t", "<kuid:1:2> is the loco"); }},
        {"a text that is a KUID", nullptr, [](TagContainer& c) { AddText(c, "t", "<kuid2:1:2:3>"); }},
        {"a text that is the null KUID", nullptr, [](TagContainer& c) { AddText(c, "t", "<NULL>"); }},
        {"a KUID text no KUID can hold", [](TagContainer& c) { AddText(c, "t", "<kuid:20000000:5>"); }, nullptr},
        {"a text naming two KUIDs", [](TagContainer& c) { AddText(c, "t", "<kuid:1:2><kuid:3:4>"); }, nullptr},
        {"texts with a '}' or a backslash",
         [](TagContainer& c) {
             AddText(c, "brace", "a}b");
             AddText(c, "slash", "c:\\path\\n");
         },
         nullptr},
        {"a name with a byte from 0x80 on, written like an earlier name",
         [](TagContainer& c) { c.SetInt("caf_", 1); }, [](TagContainer& c) { c.SetInt("caf\xe9", 2); }},
        {"a name with a blank, written like an earlier block's",
         [](TagContainer& c) { c.GetOrAddSoup("a_b").SetInt("x", 1); },
         [](TagContainer& c) { c.SetInt("a b", 2); }},
        {"blocks 256 deep",
         [](TagContainer& c) {
             TagContainer walk = c;
             for (uint32_t i = 0; i < TagDatabaseFile::kMaxTextDepth; ++i)
                 walk = walk.GetOrAddSoup("a");
             walk.SetInt("leaf", 7);
         },
         nullptr},
    };
    for (const Case& row : cases) {
        TagContainer full = TagContainer::MakeNew();
        TagContainer expected = TagContainer::MakeNew();
        for (TagContainer* c : {&full, &expected}) {
            c->SetInt("before", 1);
            if (row.kept)
                row.kept(*c);
        }
        if (row.refused)
            row.refused(full);
        for (TagContainer* c : {&full, &expected})
            c->SetInt("after", 2);

        TagLogCapture log;
        const std::string text = Written(full);
        const std::vector<std::string> lines = log.TakeTexts();
        const TagContainer back = Load(text);
        log.Take();
        EXPECT_TRUE(back.Equals(expected, false)) << row.what << "\n" << text;
        EXPECT_EQ(Written(back), Written(expected)) << row.what;
        bool leftOut = false;
        for (const std::string& line : lines)
            leftOut = leftOut || line.find("TagDatabaseFile::WriteText> ") == 0;
        EXPECT_EQ(leftOut, bool(row.refused)) << row.what;
    }
}

// A '}' anywhere in a name, at any length (the writer looks names through
// eight bytes at a time), leaves the tag out with a line saying so; the same
// name without it is written.
TEST(TagTextFormat, ABraceAnywhereInANameLeavesItOut)
{
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            std::string name(length, 'n');
            name[length - 1] = char('a' + length % 26);
            if (at < length)
                name[at] = '}';
            TagContainer c = TagContainer::MakeNew();
            c.SetInt(PString(name.c_str()), 1);
            c.SetInt("after", 2);
            TagLogCapture log;
            const std::string text = Written(c);
            const std::vector<std::string> lines = log.TakeTexts();
            const bool refused = at < length;
            SCOPED_TRACE(name);
            EXPECT_EQ(text.find(name) != std::string::npos, !refused) << text;
            EXPECT_NE(text.find("after"), std::string::npos);
            ASSERT_EQ(lines.size(), refused ? 1u : 0u);
            if (refused) {
                EXPECT_NE(lines[0].find("cannot hold a '}' in a name"), std::string::npos) << lines[0];
            }
        }
    }
}

// A '"' anywhere in a text of any length (the writer looks texts through
// sixteen, eight or four bytes at a time, the last step overlapping) is
// written as a '\'', and the text is quoted.
TEST(TagTextFormat, AQuoteAnywhereInATextIsWrittenAsAnApostrophe)
{
    for (size_t length = 1; length <= 40; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            std::string value(length, 'v');
            value[length - 1] = char('a' + length % 26);
            if (at < length)
                value[at] = '"';
            TagContainer c = TagContainer::MakeNew();
            AddText(c, "t", value);
            std::string expected = value;
            std::replace(expected.begin(), expected.end(), '"', '\'');
            const std::string text = Written(c);
            SCOPED_TRACE(value);
            EXPECT_NE(text.find(std::string(39, ' ') + '"' + expected + "\"\r\n"), std::string::npos) << text;
            EXPECT_EQ(Str(Load(text).GetString("t")), expected);
        }
    }
}

// A float is written as the conversion writes it where that reads back as
// the float, otherwise as the shortest fixed text that does; alone or in a
// list, it loads back as the very float.
TEST(TagTextFormat, FloatsAreWrittenAsTheConversionOrExactly)
{
    std::mt19937 random(5);
    std::vector<float> values = {0.1f, 1e-7f, 1e-45f, -2e-9f, 0.0078125f, 0.0234375f, 4.7683716e-7f,
                                 31.999998f, 32.0f, 1.17549435e-38f, 3.4028235e38f, -0.0f, 8796093022208.0f};
    for (int i = 0; i < 3000; ++i) {
        const uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, 4);
        if (std::isfinite(f))
            values.push_back(f);
        values.push_back(std::ldexp(float(random() % 100000) - 50000.0f, -int(random() % 30)));
    }
    size_t exact = 0;
    for (const float f : values) {
        char conversion[BCSConverter_FloatText::kMaxText];
        std::string expected(conversion, BCSConverter_FloatText::FormatOne(f, conversion));
        if (BCSConvert::ScanFloat(expected.data(), expected.size()) != f) {
            char shortest[64];
            expected.assign(shortest, size_t(std::to_chars(shortest, shortest + 64, f, std::chars_format::fixed).ptr -
                                             shortest));
            ++exact;
        }
        TagContainer c = TagContainer::MakeNew();
        AddFloat(c, "f", f);
        c.SetFloatArray("l", std::vector<float>{f, 1.5f, f});
        const std::string text = Written(c);
        const std::string lone = f == 0.0f ? "0" : expected;
        ASSERT_NE(text.find(std::string(39, ' ') + lone + "\r\n"), std::string::npos) << text;
        ASSERT_NE(text.find(std::string(39, ' ') + expected + ",1.5," + expected + "\r\n"), std::string::npos)
            << text;
        const TagContainer back = Load(text);
        std::vector<float> list;
        ASSERT_TRUE(back.GetFloatArray("l", list));
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(std::memcmp(&list[0], &f, 4), 0) << text;
        EXPECT_EQ(std::memcmp(&list[2], &f, 4), 0) << text;
        EXPECT_EQ(back.GetFloat("f", 7.0f), f) << text;
    }
    EXPECT_GT(exact, 100u);
    EXPECT_LT(exact, values.size() - 100);
}

// Files of other writers read as they always did, except where the old
// reading lost data: long float lists and whole numbers beyond the int range.
TEST(TagTextFormat, FilesOfOtherWritersReadAsBefore)
{
    TagLogCapture log;
    const TagContainer brace = Load("x 1\na}b 2\nc 3\n");
    ASSERT_EQ(brace.GetTagCount(), 2u) << "a '}' ends the name and the read";
    EXPECT_EQ(brace.GetTagKind("a"), BCSKindNull);
    const TagContainer block = Load("a\n{b 1\n}\n");
    EXPECT_EQ(block.GetSoup("a").GetInt("{b", 0), 0);
    EXPECT_EQ(block.GetSoup("a").GetInt("b", 0), 1);
    const TagContainer numbers = Load("big 3000000000\nhuge 100000000000000000000\nint -2147483648\n"
                                      "long 123456789012345678901234567890123456789\nminus -\n");
    EXPECT_EQ(numbers.GetTagKind("big"), BCSKindFloat);
    EXPECT_EQ(numbers.GetFloat("big", 0), 3e9f);
    EXPECT_EQ(numbers.GetFloat("huge", 0), 1e20f);
    EXPECT_EQ(numbers.GetTagKind("int"), BCSKindInt);
    EXPECT_EQ(numbers.GetInt("int", 0), INT32_MIN);
    EXPECT_EQ(numbers.GetFloat("long", 0), 1.2345679e38f);
    EXPECT_EQ(numbers.GetTagKind("minus"), BCSKindInt);
    const TagContainer kuids = Load("loco <kuid:1:2> is the loco\nwide <kuid:20000000:5>\n");
    EXPECT_EQ(kuids.GetAsKUID("loco", KUID()), KUID(1, 2, 0));
    EXPECT_EQ(kuids.GetTagKind("wide"), BCSKindText);
    EXPECT_EQ(Str(kuids.GetString("wide")), "<kuid:20000000:5>");
    EXPECT_EQ(log.TakeTexts(),
              (std::vector<std::string>{
                  "TagDatabaseFile::ReadText> <kuid:20000000:5> cannot be held as a KUID; kept as text"}));
}

} // namespace
