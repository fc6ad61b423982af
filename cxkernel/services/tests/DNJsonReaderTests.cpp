/*
 * Parses JSON texts and compares the resulting trees with short pictures made by Show. Parse wraps
 * the reader, checks that its two results agree and that cursor and remaining length move
 * together, and hands back the node, the bytes consumed and the log. The tests cover accepted
 * documents, names and texts of many lengths, malformed input with its offset, the nesting limit,
 * and where nodes and texts live in memory. The block counts are compared with values taken at the
 * start of the test, since other trees may hold blocks.
 */
#include "datanode/DNJsonReader.h"

#include "LogCapture.h"
#include "tasks/CXMessage.h"
#include "tasks/CXMessagePipe.h"
#include "text/CXString.h"
#include "text/CXStringArena.h"
#include "datanode/DNMemoryValue.h"
#include "datanode/DNNodeArena.h"
#include "datanode/DNValue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// On failure consumed is the offset at which reading stopped, and node is the shared null value.
struct Parsed
{
    CXResult result;
    DNValueHandle node;
    uint64_t consumed;
    std::vector<LogCapture::Line> log;
};

Parsed Parse(const std::string& text)
{
    LogCapture capture;
    Parsed p;
    const char* cursor = text.data();
    uint64_t left = text.size();
    // A value no case expects, so the comparison below shows that the reader sets the result on
    // success and failure alike.
    CXResult out = 99;
    p.result = DNJsonParse(out, p.node, cursor, left);
    EXPECT_EQ(out, p.result);
    p.consumed = text.size() - left;
    // The pointer and the count left are advanced separately by the reader; a mismatch would let a
    // caller read past the end.
    EXPECT_EQ(cursor, text.data() + p.consumed);
    p.log = capture.Take();
    return p;
}

// A compact picture of a tree: {key:value,...} for objects, [..] for
// keyless folders, s"text", b1/b0, n for an empty node.
std::string Show(DNValue* v)
{
    // A folder counts as an object as soon as one child has a key. An empty object has none, so {}
    // and [] both show as [].
    if (v->GetKind() == DNKindFolder) {
        bool keyed = false;
        std::string items;
        for (DNIteratorHandle it = v->Begin(); !it->IsEnd(); it->Next()) {
            if (!items.empty())
                items += ",";
            DNValueHandle key = it->GetKey();
            // Tests the key's kind, not its length: the empty name is still a key and shows as a
            // bare colon.
            if (key->GetKind() != DNKindEmpty) {
                keyed = true;
                items += std::string(key->GetString().View()) + ":";
            }
            items += Show(it->GetValue().Get());
        }
        return keyed ? "{" + items + "}" : "[" + items + "]";
    }
    const DNData d = v->GetData();
    switch (d.Kind()) {
    case DNKindString:
        return "s\"" + std::string(d.Bytes().View()) + "\"";
    case DNKindBool:
        return d.Data()[0] ? "b1" : "b0";
    case DNKindEmpty:
        return "n";
    // Numbers from JSON are kept as text and show as s"1"; a stored int has its own kind and ends
    // up here.
    default:
        return "?";
    }
}

TEST(DNJsonReaderTests, DocumentsGiveTheirTrees)
{
    constexpr uint64_t kAll = ~uint64_t(0); // the whole text
    struct Case
    {
        const char* json;
        const char* tree;
        // Bytes read up to the end of the value. What follows is left to the caller, be it a blank
        // or more text.
        uint64_t consumed;
    };
    // The offsets show where a value ends: " TRUE " takes the leading blank and four letters, 5
    // bytes; "01" ends after the 0, since a number may not go on after a leading zero; "1." ends
    // before the dot, which has no digit after it; "-0.5E+2x" ends before the x, after 7.
    const Case cases[] = {
        {R"({"a": [1, -2.5e3, true, null], "b": "x\u00e9"})", "{a:[s\"1\",s\"-2.5e3\",b1,n],b:s\"x\xC3\xA9\"}", kAll},
        {" TRUE ", "b1", 5},
        {"False", "b0", 5},
        {"NULL", "n", 4},
        {"01", "s\"0\"", 1},
        {"1.", "s\"1\"", 1},
        {"-0.5E+2x", "s\"-0.5E+2\"", 7},
        {"[]", "[]", 2},
        {"{}", "[]", 2},
        {"[[], {}, [[1]]]", "[[],[],[[s\"1\"]]]", 15},
        {R"({"k": 1, "k": 2})", "{k:s\"1\",k:s\"2\"}", 16},
        // Names with escapes, and the empty name.
        {R"({"a\"b": 1, "\u0041": 2, "": 3})", "{a\"b:s\"1\",A:s\"2\",:s\"3\"}", kAll},
        {R"("tab\t quote\" slash\/ back\\ nl\n")", "s\"tab\t quote\" slash/ back\\ nl\n\"", kAll},
        {R"("\ud83d\ude00")", "s\"\xF0\x9F\x98\x80\"", 14}, // a surrogate pair is one character
        {R"("\ud83d!")", "s\"\xEF\xBF\xBD!\"", kAll},       // a lone surrogate is U+FFFD
        {"[1,]", "[s\"1\"]", 4},
        {"\"raw\x01"
         "control\"",
         "s\"raw\x01"
         "control\"",
         kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Parsed p = Parse(c.json);
        // Stops here on failure, because the tree picture below would only describe the null
        // value.
        ASSERT_EQ(p.result, CXResultOK);
        EXPECT_EQ(Show(p.node.Get()), c.tree);
        EXPECT_EQ(p.consumed, c.consumed == kAll ? std::string(c.json).size() : c.consumed);
        EXPECT_TRUE(p.log.empty());
    }
    // The text passed in is a temporary that is gone after this line, so the tree must hold its
    // own copies. GetInt then converts the stored text "42".
    const Parsed number = Parse("[42]");
    EXPECT_EQ(number.node->Begin()->GetValue()->GetInt(0), 42);
}

// Names that repeat and thousands of different names and values each read
// as themselves; each name's text lies beside its key node, and a text held
// outlives the tree it was read from.
TEST(DNJsonReaderTests, RepeatedAndManyDifferentShortTextsReadAsThemselves)
{
    std::string json = "[";
    std::string expected = "[";
    // With 3000 objects and 1500 names, each name occurs in two objects and twice within each.
    // Object 1517, for example, is {"k17": 10619, "k17": "k17"}.
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "k" + std::to_string(i % 1500);
        const std::string value = std::to_string(i * 7);
        json += (i ? "," : "") + ("{\"" + key + "\": " + value + ", \"" + key + "\": \"" + key + "\"}");
        expected += (i ? "," : "") + ("{" + key + ":s\"" + value + "\"," + key + ":s\"" + key + "\"}");
    }
    json += "]";
    expected += "]";
    CXString kept;
    {
        const Parsed p = Parse(json);
        ASSERT_EQ(p.result, CXResultOK);
        EXPECT_EQ(Show(p.node.Get()), expected);
        // 2999 % 1500 is 1499, so the name kept is k1499. It is taken from the last object and
        // read again after the tree is gone.
        kept = p.node->At(2999)->GetValue()->Begin()->GetKey()->GetString();
        DNValueHandle record = p.node->At(17)->GetValue();
        // Both entries of one object carry the same name, and each key node must have the text in
        // its own block, even for the repeat.
        for (uint32_t i = 0; i < 2; ++i) {
            DNValueHandle key = record->At(i)->GetKey();
            const CXString name = key->GetString();
            EXPECT_EQ(name.View(), "k17");
            EXPECT_EQ(BlockArena::BlockOf(key.Get()), BlockArena::BlockOf(name.Buffer()));
        }
    }
    EXPECT_EQ(kept.View(), "k1499");
}

// Names of every length around the word steps, some alike in their first 16
// bytes and different after, each repeated: each reads as itself, every time.
TEST(DNJsonReaderTests, NamesOfEveryLengthReadAsThemselves)
{
    // Holds 35 names in the end: 15 plain ones, two variants for each of the nine lengths above
    // 16, and the two made of q.
    std::vector<std::string> names;
    for (uint64_t n : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 63, 64}) {
        std::string name;
        for (uint64_t i = 0; i < n; ++i)
            name.push_back(char('a' + i % 26));
        names.push_back(name);
        if (n > 16) {
            name.back() = 'Z';
            names.push_back(name); // alike in the first n - 1 bytes
            // Differs from the names before it at byte 16, directly after the 16 they share. At
            // length 17 this is also the last byte, so the Z becomes a Y.
            name[16] = 'Y';
            names.push_back(name);
        }
    }
    names.push_back(std::string(16, 'q') + "r"); // alike in 16 bytes, one longer
    names.push_back(std::string(16, 'q'));
    std::string json = "[";
    std::string expected = "[";
    // The first round meets each name as new, the later ones as already seen.
    for (int round = 0; round < 3; ++round) {
        for (size_t k = 0; k < names.size(); ++k) {
            const std::string& name = names[k];
            const std::string first = json.size() > 1 ? "," : "";
            json += first + "{\"" + name + "\": " + std::to_string(k) + ", \"" + name + "\": 0}";
            expected += first + "{" + name + ":s\"" + std::to_string(k) + "\"," + name + ":s\"0\"}";
        }
    }
    json += "]";
    expected += "]";
    const Parsed p = Parse(json);
    ASSERT_EQ(p.result, CXResultOK);
    EXPECT_EQ(Show(p.node.Get()), expected);
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        // Looks at the third round, which begins after 2 * 35 = 70 objects.
        DNValueHandle last = p.node->At(uint32_t(2 * names.size() + k))->GetValue();
        const CXString a = last->At(0)->GetKey()->GetString();
        const CXString b = last->At(1)->GetKey()->GetString();
        EXPECT_EQ(a.View(), names[k]);
        EXPECT_EQ(b.View(), names[k]);
    }
}

// Texts past the shared short ones, up to and past the size that gets a heap
// block of its own, as values and as names.
TEST(DNJsonReaderTests, LongTextsReadAsThemselves)
{
    // The lengths come in pairs on both sides of 64 and 1024, with one well past each.
    const uint64_t lengths[] = {64, 65, 1000, 1024, 1025, 5000};
    for (uint64_t n : lengths) {
        SCOPED_TRACE(n);
        std::string text;
        for (uint64_t i = 0; i < n; ++i)
            text.push_back(char('a' + i % 26));
        // The same text serves as a name and as two values, so both ways of storing it are met in
        // one document.
        const Parsed p = Parse("{\"" + text + "\": [\"" + text + "\", \"" + text + "\"]}");
        ASSERT_EQ(p.result, CXResultOK);
        EXPECT_EQ(Show(p.node.Get()), "{" + text + ":[s\"" + text + "\",s\"" + text + "\"]}");
    }
}

TEST(DNJsonReaderTests, MalformedInputFailsWithALogLine)
{
    struct Case
    {
        const char* json;
        CXResult result;
        // The offset of the offending byte, or just past it when the byte had been read: in "[1
        // 2]" the 2 is at 3, while the bad escape letter x at 2 gives 3. A misspelt word such as
        // tru gives its beginning, 0.
        uint64_t at;
    };
    const Case cases[] = {
        {"", CXResultEndOfData, 0},
        {"  \r\n\t", CXResultEndOfData, 5},
        {"1e+", CXResultBadFormat, 3},
        {"-", CXResultBadFormat, 1},
        {"\"\\x\"", CXResultBadFormat, 3},
        {"\"\\u12g4\"", CXResultBadFormat, 3},
        {"\"open", CXResultBadFormat, 5},
        {"[1 2]", CXResultBadFormat, 3},
        {"[1,", CXResultEndOfData, 3},
        {"{\"a\" 1}", CXResultBadFormat, 5},
        {"{a: 1}", CXResultBadFormat, 1},
        {"{\"a\": 1", CXResultEndOfData, 7},
        {"tru", CXResultBadFormat, 0},
        {"nul", CXResultBadFormat, 0},
        {"{\"a\": [true, {\"b\": }]}", CXResultBadFormat, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const Parsed p = Parse(c.json);
        EXPECT_EQ(p.result, c.result);
        // A failed parse hands out none of what it had built.
        EXPECT_EQ(p.node.Get(), DNValue::NullValue().Get());
        EXPECT_EQ(p.consumed, c.at);
        // One line however deep the error lies; the levels above pass the result on without
        // logging again.
        ASSERT_EQ(p.log.size(), 1u);
        // rfind with position 0 tests whether the line begins with this text.
        EXPECT_EQ(p.log[0].text.rfind("DNJsonParse> malformed JSON at byte " + std::to_string(c.at), 0), 0u)
            << p.log[0].text;
    }
}

TEST(DNJsonReaderTests, NestingIsBounded)
{
    // Exactly the permitted depth must pass, and one level more must fail.
    std::string ok(kDNJsonMaxDepth, '[');
    ok += std::string(kDNJsonMaxDepth, ']');
    EXPECT_EQ(Parse(ok).result, CXResultOK);

    std::string deep(kDNJsonMaxDepth + 1, '[');
    deep += std::string(kDNJsonMaxDepth + 1, ']');
    const Parsed p = Parse(deep);
    EXPECT_EQ(p.result, CXResultBadFormat);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_NE(p.log[0].text.find("nest"), std::string::npos);

    // A million open brackets neither crash nor recurse past the limit.
    EXPECT_EQ(Parse(std::string(1000000, '[')).result, CXResultBadFormat);
}

// Records message names in the order of arrival.
class NameRecorder : public CXMessageTarget
{
public:
    void HandleMessage(CXResult& result, const CXMessage& message) override
    {
        names.emplace_back(message.Name().View());
        result = CXResultOK;
    }
    std::vector<std::string> names;
};

// A parsed tree's nodes and texts are made in blocks of their own, each text
// beside its node; its folders are sized as their
// appends would size them, change and announce as any folder, and the tree
// gives every block back when freed, or when the parse fails half-way.
TEST(DNJsonReaderTests, ParsedTreesChangeAsAnyAndGiveTheirBlocksBack)
{
    const uint64_t before = DNNodeArena::LiveBlocks();
    const uint64_t textBlocksBefore = CXStringArena::LiveBlocks();
    std::string json = "{";
    for (int i = 0; i < 2000; ++i)
        json += (i ? ",\"r" : "\"r") + std::to_string(i) + "\": [" + std::to_string(i) + ", \"x\", {\"a\": null}]";
    json += "}";
    {
        const Parsed p = Parse(json);
        ASSERT_EQ(p.result, CXResultOK);
        EXPECT_GT(DNNodeArena::LiveBlocks(), before);
        // The texts share the nodes' blocks.
        EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocksBefore);
        DNValue* x = p.node->Find(DNData::FromText("r5"))->GetValue()->At(1)->GetValue().Get();
        EXPECT_EQ(BlockArena::BlockOf(x), BlockArena::BlockOf(x->GetString().Buffer()));
        auto* root = dynamic_cast<DNMemoryValue*>(p.node.Get());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Count(), 2000u);
        // The capacity must be what 2000 single appends would have led to, though the parser need
        // not have grown the folder that way.
        EXPECT_EQ(root->Capacity(), DNMemoryValue::CapacityAfter(2000));

        DNValueHandle record = p.node->Find(DNData::FromText("r1234"))->GetValue();
        auto* list = dynamic_cast<DNMemoryValue*>(record.Get());
        ASSERT_NE(list, nullptr);
        // Three items in room for four; three appends make six and need eight, and the removal
        // gives no room back.
        EXPECT_EQ(list->Capacity(), 4u);
        NameRecorder recorder;
        // Attached after the parse, so only the changes below are heard.
        CXMessagePipe pipe(&recorder, record.Get());
        for (int i = 0; i < 3; ++i)
            record->Append()->SetValueData(DNData::FromInt(i));
        // Takes out the "x", so the object moves to position 1 and the last int, 2, to position 4.
        record->Remove(record->At(1));
        EXPECT_EQ(list->Capacity(), 8u);
        EXPECT_EQ(recorder.names, (std::vector<std::string>{"DNValue::addChild", "DNValue::addChild",
                                                            "DNValue::addChild", "DNValue::removeChild"}));
        EXPECT_EQ(Show(record.Get()), "[s\"1234\",{a:n},?,?,?]"); // the ints show as ?
        EXPECT_EQ(record->At(1)->GetValue()->Count(), 1u);
        EXPECT_EQ(record->At(4)->GetValue()->GetInt(-1), 2);
    }
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
    EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocksBefore);

    // A node held past its tree keeps its own block and text, and only those.
    DNValueHandle survivor;
    {
        const Parsed p = Parse(json);
        ASSERT_EQ(p.result, CXResultOK);
        // The survivor keeps a node of the tree alive after p and all the rest are gone.
        survivor = p.node->Find(DNData::FromText("r777"))->GetValue()->At(1)->GetValue();
    }
    // Its text lies beside it, in the same block unless the node began the next one.
    const uint64_t held =
        BlockArena::BlockOf(survivor.Get()) == BlockArena::BlockOf(survivor->GetString().Buffer()) ? 1 : 2;
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before + held);
    EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocksBefore);
    EXPECT_STREQ(survivor->GetString().Text(), "x");
    survivor.Reset();
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
    EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocksBefore);

    // Replaces the closing brace, so the text breaks off inside an array after 2000 complete
    // records that must all be freed again.
    json.back() = ',';
    json += "\"broken\": [1, 2";
    const Parsed failed = Parse(json);
    EXPECT_EQ(failed.result, CXResultEndOfData);
    // The failed result is still in scope here, so it must not hold any of the blocks.
    EXPECT_EQ(DNNodeArena::LiveBlocks(), before);
    EXPECT_EQ(CXStringArena::LiveBlocks(), textBlocksBefore);
}

TEST(DNJsonReaderTests, PartsReadOnTheirOwn)
{
    const std::string text = "  \"name\" rest";
    const char* cursor = text.data();
    uint64_t left = text.size();
    CXString name;
    EXPECT_EQ(DNJsonReadString(name, cursor, left), CXResultOK);
    EXPECT_STREQ(name.Text(), "name");
    // The blanks in front are skipped and the closing quote is taken, which leaves " rest", 5
    // bytes.
    EXPECT_EQ(left, 5u);

    const std::string number = "-12.5e-1,";
    cursor = number.data();
    left = number.size();
    DNValueHandle node;
    // Ends at the comma without taking it, and keeps the number as it was spelled.
    EXPECT_EQ(DNJsonParseNumber(node, cursor, left), CXResultOK);
    EXPECT_STREQ(node->GetString().Text(), "-12.5e-1");
    EXPECT_EQ(*cursor, ',');
}

} // namespace
