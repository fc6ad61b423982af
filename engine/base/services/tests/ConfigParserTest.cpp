/*
 * Tests the configuration parser from text to finished node tree, together with the node class and
 * the block pool that holds the nodes. Most parser tests build a Parsed from a text, check its
 * result and then inspect the tree or the error message; the larger ones run tables of accepted
 * and rejected texts. Others cover very long tokens, deep nesting, repeated parsing with one
 * parser and random damage. The last two tests use the pool and a node directly, without the
 * parser.
 */
#include "config/ConfigGrammerNew.h"
#include "config/ConfigNode.h"
#include "config/ConfigParser.h"
#include "alloc/FixedBlockPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies the representation so that floats can be compared bit for bit, which also works for NaN,
// where == is false even against itself. 5.0f gives 40A00000.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::string Text(const Zel::PString& s)
{
    return s.TextOrEmpty();
}

// Parses on construction and keeps the parser, so the tree can be inspected as long as this object
// lives. The fixed source name "test.cfg" comes back as the root's name and at the front of error
// messages.
struct Parsed
{
    ConfigParser parser;
    int32_t result = -1;
    explicit Parsed(const std::string& text)
    {
        result = parser.ParseText("test.cfg", text.data(), uint32_t(text.size()));
    }
    ConfigNode* Root() const { return parser.GetRoot(); }
    // Yields null for a missing root instead of calling through it. The tests use the returned
    // node without a check, so they assert the parse result first.
    ConfigNode* Node(const char* name) const { return Root() ? Root()->FindChild(name) : nullptr; }
};

TEST(ConfigParser, ExampleTextGivesTheTree)
{
    const std::string text = "/* an engine configuration */\n"
                             "VERSION 1.0\n"
                             "count = 3;          # how many\n"
                             "scale = 0.5;\n"
                             "title = `A title`;\n"
                             "flags =: 0A FF 10;\n"
                             "sizes = (1, 2, 3);\n"
                             "mesh(model) { lod = 2; }\n";
    Parsed p(text);
    // Fatal on purpose: the lines below go through the root and its children, which a failed parse
    // would not supply.
    ASSERT_EQ(p.result, ConfigParser::ResultOK) << p.parser.GetError();
    EXPECT_DOUBLE_EQ(p.parser.GetVersion(), 1.0);
    ConfigNode* root = p.Root();
    EXPECT_EQ(Text(root->GetName()), "test.cfg");
    // The version header adds no node, and lod counts under mesh, so the six are the top-level
    // statements in the order of the text.
    ASSERT_EQ(root->GetChildCount(), 6u);
    const char* order[] = {"count", "scale", "title", "flags", "sizes", "mesh"};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Text(root->GetChild(i)->GetName()), order[i]);

    EXPECT_EQ(p.Node("count")->GetKind(), ConfigNode::KindInt);
    EXPECT_EQ(p.Node("count")->GetInt(), 3);
    EXPECT_EQ(p.Node("scale")->GetKind(), ConfigNode::KindFloat);
    EXPECT_FLOAT_EQ(p.Node("scale")->GetFloat(), 0.5f);
    EXPECT_EQ(p.Node("title")->GetKind(), ConfigNode::KindString);
    EXPECT_EQ(Text(p.Node("title")->GetString()), "A title");
    ConfigNode* flags = p.Node("flags");
    ASSERT_EQ(flags->GetKind(), ConfigNode::KindBytes);
    ASSERT_EQ(flags->GetCount(), 3);
    // The digits after =: are read as hexadecimal pairs, so the 10 in the text is expected as
    // 0x10, which is 16.
    EXPECT_EQ(flags->GetBytes()[0], 0x0A);
    EXPECT_EQ(flags->GetBytes()[1], 0xFF);
    EXPECT_EQ(flags->GetBytes()[2], 0x10);
    ConfigNode* sizes = p.Node("sizes");
    ASSERT_EQ(sizes->GetKind(), ConfigNode::KindIntArray);
    ASSERT_EQ(sizes->GetCount(), 3);
    EXPECT_EQ(sizes->GetIntArray()[2], 3);
    // A compound node carries both parts: the word in parentheses is its own string value, and the
    // statements in braces are its children.
    ConfigNode* mesh = p.Node("mesh");
    EXPECT_EQ(mesh->GetKind(), ConfigNode::KindString);
    EXPECT_EQ(Text(mesh->GetString()), "model");
    ASSERT_EQ(mesh->GetChildCount(), 1u);
    EXPECT_EQ(Text(mesh->GetChild(0)->GetName()), "lod");
    EXPECT_EQ(mesh->GetChild(0)->GetInt(), 2);
}

// Texts that parse, with the value of their node x (or the first node).
struct Accepted
{
    const char* text;
    int32_t kind;
    const char* expected; // the value written out, see Describe
};

// Turns a node's value into one line, so that the case table can hold expected values of different
// kinds as text. A float appears as a readable number and as its bits, since %g alone would hide
// rounding and the NaN pattern: 100000 gives "100000/47C35000". Float arrays show the bits only.
std::string Describe(const ConfigNode* node)
{
    char buffer[64];
    switch (node->GetKind()) {
    case ConfigNode::KindNone:
        return "none";
    case ConfigNode::KindInt:
        return std::to_string(node->GetInt());
    case ConfigNode::KindFloat:
        std::snprintf(buffer, sizeof buffer, "%g/%08X", double(node->GetFloat()), Bits(node->GetFloat()));
        return buffer;
    case ConfigNode::KindString:
        return std::string("'").append(Text(node->GetString())).append("'");
    case ConfigNode::KindBytes: {
        std::string out = "bytes";
        for (int32_t i = 0; i < node->GetCount(); ++i) {
            std::snprintf(buffer, sizeof buffer, " %02X", node->GetBytes()[i]);
            out += buffer;
        }
        return out;
    }
    case ConfigNode::KindIntArray: {
        std::string out = "ints";
        for (int32_t i = 0; i < node->GetCount(); ++i)
            out.append(" ").append(std::to_string(node->GetIntArray()[i]));
        return out;
    }
    case ConfigNode::KindFloatArray: {
        std::string out = "floats";
        for (int32_t i = 0; i < node->GetCount(); ++i) {
            std::snprintf(buffer, sizeof buffer, " %08X", Bits(node->GetFloatArray()[i]));
            out += buffer;
        }
        return out;
    }
    // Reached for string arrays, the remaining kind the tests use. The items are quoted so that
    // spaces and empty strings stay visible.
    default: {
        std::string out = "strings";
        for (int32_t i = 0; i < node->GetCount(); ++i)
            out += " '" + Text(node->GetStringArrayItem(i)) + "'";
        return out;
    }
    }
}

TEST(ConfigParser, ValuesAndWords)
{
    // Scalars first: a leading 0 means octal (0777 = 7*64 + 7*8 + 7 = 511), too large an integer
    // stops at 2147483647, and 1e5 without a point stays a word. Unquoted words lose the blanks
    // between them. In arrays, the first item that is not an integer decides the kind: (1, 2.5, y)
    // gives floats with y as 0, while (1, y, 2.5) gives strings with 2.5 written as '2.500000'.
    const Accepted cases[] = {
        {"x = 0777;", ConfigNode::KindInt, "511"},
        {"x = 0x1F;", ConfigNode::KindInt, "31"},
        {"x = -12;", ConfigNode::KindInt, "-12"},
        {"x = 99999999999;", ConfigNode::KindInt, "2147483647"},
        {"x = 1e5;", ConfigNode::KindString, "'1e5'"},
        {"x = 1.e5;", ConfigNode::KindFloat, "100000/47C35000"},
        {"x = 5.;", ConfigNode::KindFloat, "5/40A00000"},
        {"x = 12abc;", ConfigNode::KindString, "'12abc'"},
        {"x = 1.5.2;", ConfigNode::KindString, "'1.5.2'"},
        {"x = 0x;", ConfigNode::KindString, "'0x'"},
        {"x = 1.#INF;", ConfigNode::KindFloat, "inf/7F800000"},
        {"x = -1.#INF;", ConfigNode::KindFloat, "-inf/FF800000"},
        {"x = 1.#QNAN;", ConfigNode::KindFloat, "nan/7FE00000"},
        {"x = -1.#ind;", ConfigNode::KindFloat, "-nan/FFC00000"},
        {"x = hello world;", ConfigNode::KindString, "'helloworld'"},
        {"x = \"hello world\";", ConfigNode::KindString, "'hello world'"},
        {"x = \"a\\tb\";", ConfigNode::KindString, "'a\tb'"},
        {"x = a\\;b;", ConfigNode::KindString, "'a;b'"},
        {"x = \"line\nnext\";", ConfigNode::KindString, "'linenext'"},
        {"x = \"say \\\"hi\\\"\";", ConfigNode::KindString, "'say \"hi\"'"},
        {"x = pre\"quoted part\"post;", ConfigNode::KindString, "'prequoted partpost'"},
        {"x = `a b`c;", ConfigNode::KindString, "'a bc'"},
        {"x = `ab`c;", ConfigNode::KindString, "'`ab`c'"},
        {"a bc = 1;", ConfigNode::KindInt, "1"},
        {"x = 1; # a comment\n", ConfigNode::KindInt, "1"},
        {"x = 1;\n#", ConfigNode::KindInt, "1"},
        {"x = /* inside */ 4;", ConfigNode::KindInt, "4"},
        {"x =: 0a ff;", ConfigNode::KindBytes, "bytes 0A FF"},
        {"x =: ;", ConfigNode::KindBytes, "bytes"},
        {"x = ;", ConfigNode::KindNone, "none"},
        {"x = (1, 2, 3);", ConfigNode::KindIntArray, "ints 1 2 3"},
        {"x = 1, 2;", ConfigNode::KindIntArray, "ints 1 2"},
        {"x = (7);", ConfigNode::KindIntArray, "ints 7"},
        {"x = (1), 2;", ConfigNode::KindIntArray, "ints 1 2"},
        {"x = ((1), 2);", ConfigNode::KindIntArray, "ints 1 2"},
        {"x = (1.#IND, 2.0);", ConfigNode::KindFloatArray, "floats 7FC00000 40000000"},
        {"x = 1.#IND, 2.0;", ConfigNode::KindFloatArray, "floats 7FC00000 40000000"},
        {"x = (1, 2.5, 3);", ConfigNode::KindFloatArray, "floats 3F800000 40200000 40400000"},
        {"x = (1, 2.5, y);", ConfigNode::KindFloatArray, "floats 3F800000 40200000 00000000"},
        {"x = (1, y, 2.5);", ConfigNode::KindStringArray, "strings '1' 'y' '2.500000'"},
        {"x = (ab, cd);", ConfigNode::KindStringArray, "strings 'ab' 'cd'"},
        {"x = (2.9, 7, 010);", ConfigNode::KindFloatArray, "floats 4039999A 40E00000 41000000"},
        {"x = (7, 0x10, 2.9);", ConfigNode::KindFloatArray, "floats 40E00000 41800000 4039999A"},
        {"x = (3, 010, 0x10);", ConfigNode::KindIntArray, "ints 3 8 16"},
    };
    for (const Accepted& c : cases) {
        // Adds the case's text to a failure message, which would otherwise show only the shared
        // check.
        SCOPED_TRACE(c.text);
        // The table leaves out the header, which the parser requires, so it is put in front here.
        Parsed p(std::string("VERSION 1.0\n") + c.text);
        ASSERT_EQ(p.result, ConfigParser::ResultOK) << p.parser.GetError();
        ASSERT_EQ(p.Root()->GetChildCount(), 1u);
        // Taken by position, because not every case names its node x.
        const ConfigNode* node = p.Root()->GetChild(0);
        EXPECT_EQ(node->GetKind(), c.kind);
        EXPECT_EQ(Describe(node), c.expected);
    }
}

// The header is expected to work as VER or in lower case, with digits after the point optional,
// and after leading comments. What follows it on the same line is already a statement: "= 4;"
// gives an integer node without a name, and "words here;" a string node without one.
TEST(ConfigParser, HeaderAndUnnamedNodes)
{
    Parsed ver("VER 2.\nx = 1;");
    ASSERT_EQ(ver.result, 0);
    EXPECT_DOUBLE_EQ(ver.parser.GetVersion(), 2.0);
    Parsed lower("  # lead\n/* c */ version 3.5 = 4; words here;");
    ASSERT_EQ(lower.result, 0) << lower.parser.GetError();
    EXPECT_DOUBLE_EQ(lower.parser.GetVersion(), 3.5);
    ASSERT_EQ(lower.Root()->GetChildCount(), 2u);
    // A missing name is a null handle, which is checked as such rather than by comparing text.
    EXPECT_TRUE(lower.Root()->GetChild(0)->GetName().IsNull());
    EXPECT_EQ(lower.Root()->GetChild(0)->GetInt(), 4);
    EXPECT_TRUE(lower.Root()->GetChild(1)->GetName().IsNull());
    EXPECT_EQ(Text(lower.Root()->GetChild(1)->GetString()), "wordshere");
}

// Checks that closing a brace returns to the right level: after follows three nested blocks inside
// outer, and tail follows outer itself, so a level closed too early or too late changes the child
// counts.
TEST(ConfigParser, NestedCompoundNodes)
{
    Parsed p("VERSION 1.0\n"
             "outer {\n"
             "  inner { leaf = 1; other = two; }\n"
             "  empty { }\n"
             "  named(value) { }\n"
             "  after = 2.5;\n"
             "}\n"
             "tail = 3;\n");
    ASSERT_EQ(p.result, 0) << p.parser.GetError();
    ASSERT_EQ(p.Root()->GetChildCount(), 2u);
    ConfigNode* outer = p.Node("outer");
    ASSERT_EQ(outer->GetChildCount(), 4u);
    // Without a word in parentheses a compound node has children but no value of its own.
    EXPECT_EQ(outer->GetKind(), ConfigNode::KindNone);
    ConfigNode* inner = outer->FindChild("inner");
    ASSERT_EQ(inner->GetChildCount(), 2u);
    EXPECT_EQ(Text(inner->FindChild("other")->GetString()), "two");
    EXPECT_EQ(outer->FindChild("empty")->GetChildCount(), 0u);
    EXPECT_EQ(Text(outer->FindChild("named")->GetString()), "value");
    EXPECT_FLOAT_EQ(outer->FindChild("after")->GetFloat(), 2.5f);
    EXPECT_EQ(p.Node("tail")->GetInt(), 3);
}

// Tokens and lists far longer than a table scanner's 16 KiB input buffer.
TEST(ConfigParser, LongValuesAndListsParseWhole)
{
    // Both strings exceed 16,384 characters, one inside quotes and one as a bare word, since the
    // two forms are written differently in the text.
    const std::string quoted(40000, 'q');
    const std::string word(20000, 'w');
    std::string bytes;
    std::string list;
    for (int i = 0; i < 20000; ++i) {
        bytes += "A5 ";
        // The separator goes before each number except the first, so the list has no trailing
        // comma. Each number equals its position.
        list += (i ? ", " : "") + std::to_string(i);
    }
    Parsed p("VERSION 1.0\nquoted = \"" + quoted + "\";\nword = " + word + ";\nbytes =: " + bytes + ";\nlist = (" +
             list + ");\n");
    ASSERT_EQ(p.result, ConfigParser::ResultOK) << p.parser.GetError();
    EXPECT_EQ(Text(p.Node("quoted")->GetString()), quoted);
    EXPECT_EQ(Text(p.Node("word")->GetString()), word);
    ASSERT_EQ(p.Node("bytes")->GetCount(), 20000);
    EXPECT_EQ(p.Node("bytes")->GetBytes()[19999], 0xA5);
    ConfigNode* numbers = p.Node("list");
    ASSERT_EQ(numbers->GetKind(), ConfigNode::KindIntArray);
    ASSERT_EQ(numbers->GetCount(), 20000);
    // Because value and position agree, an item lost or doubled earlier in the list would show up
    // here as a shifted number.
    EXPECT_EQ(numbers->GetIntArray()[12345], 12345);

    // Left open, the same long text is a parse failure, not an end of the process.
    Parsed open("VERSION 1.0\nquoted = \"" + quoted);
    // The closing quote is missing, so the string runs to the end of the input; the parser must
    // report that through its result and a message.
    EXPECT_EQ(open.result, ConfigParser::ResultFailed);
    EXPECT_FALSE(open.parser.GetError().empty());
}

struct Rejected
{
    const char* text;
    const char* message; // the message, or null when any failure will do
};

// The expected messages carry the line where parsing stopped. Those that end at "Syntax error."
// belong to characters that form no token; the others name the token that did not fit, with ASSIGN
// for =, SC for ; and END for a closing brace.
TEST(ConfigParser, MalformedTextsFailCleanly)
{
    // These texts bring their own header, because some cases are about a missing or incomplete
    // one. Note that "a b = 1;" is expected to fail although "a bc = 1;" is among the accepted
    // texts, so the two tables must not be aligned by hand.
    const Rejected cases[] = {
        {"x = 1;", "test.cfg(1): Syntax error."}, // no header: a bad character
        {"VERSION 1\nx = 1;", "test.cfg(1): Syntax error at 1."},
        {"VERSION 1.0", "test.cfg(1): Syntax error at end of file."},
        {"VERSION 1.0\n\nx = 1", "test.cfg(3): Syntax error at end of file."},
        {"VERSION 1.0\na b = 1;", "test.cfg(2): Syntax error at ASSIGN."},
        {"VERSION 1.0\nx =: 0A0;", "test.cfg(2): Syntax error."}, // an odd digit is no pair
        {"VERSION 1.0\nx =: 0G;", "test.cfg(2): Syntax error."},
        {"VERSION 1.0\nx = a\\q;", "test.cfg(2): Syntax error."},
        {"VERSION 1.0\nx = \"a\\q\";", "test.cfg(2): Syntax error."},
        {"VERSION 1.0\nx = (1, 2;", "test.cfg(2): Syntax error at SC."},
        {"VERSION 1.0\nx = (a b, c);", "test.cfg(2): Syntax error at b."},
        {"VERSION 1.0\nx = 1;\n}", "test.cfg(3): Syntax error at END."},
        {"VERSION 1.0\na { b = 1;", "test.cfg(2): Syntax error at end of file."},
        {"VERSION 1.0\nx = 1 2;", "test.cfg(2): Syntax error at 2."},
        {"VERSION 1.0\nm(a b) { }", nullptr},
        {"VERSION 1.0\nx = ((1, 2), 3);", nullptr},
        {"VERSION 1.0\n= ;", nullptr},
        {"", nullptr},
    };
    for (const Rejected& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p(c.text);
        EXPECT_EQ(p.result, ConfigParser::ResultFailed);
        // A root must exist even after a failure, and the next check goes through it.
        ASSERT_NE(p.Root(), nullptr);
        EXPECT_EQ(p.Root()->GetChildCount(), 0u); // nothing half-built reaches the root
        if (c.message)
            EXPECT_EQ(p.parser.GetError(), c.message);
        else
            EXPECT_FALSE(p.parser.GetError().empty());
    }
}

// Builds a text with the given number of blocks inside one another and one leaf in the innermost:
// a depth of 2 gives the header line and then "n {n { leaf = 1; }}".
std::string Nested(int depth)
{
    std::string text = "VERSION 1.0\n";
    for (int i = 0; i < depth; ++i)
        text += "n {";
    text += " leaf = 1; ";
    for (int i = 0; i < depth; ++i)
        text += "}";
    return text;
}

// A depth of 100 must parse and 5000 must be refused with an ordinary failure, so the parser's
// limit may lie anywhere between the two.
TEST(ConfigParser, DeepNestingFailsWithoutHarm)
{
    Parsed ok(Nested(100));
    ASSERT_EQ(ok.result, 0) << ok.parser.GetError();
    const ConfigNode* node = ok.Root();
    // Each step checks for a single child before going down, so after 100 steps the node is the
    // innermost block, which holds the leaf.
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(node->GetChildCount(), 1u);
        node = node->GetChild(0);
    }
    EXPECT_EQ(node->FindChild("leaf")->GetInt(), 1);
    Parsed deep(Nested(5000));
    EXPECT_EQ(deep.result, ConfigParser::ResultFailed);
    EXPECT_EQ(deep.Root()->GetChildCount(), 0u);
}

// Parses twice with the same parser and counts pool slots to see that the first tree is given
// back. The first text makes 50 nested nodes, leaf, more and the root, 53 in all; the items of the
// array take no nodes of their own.
TEST(ConfigParser, ReparsingReleasesTheFirstTree)
{
    FixedBlockPool& pool = ConfigNode::Pool();
    ConfigParser parser;
    const std::string first = Nested(50) + " more = (a, b, c);";
    ASSERT_EQ(parser.ParseText("one", first.data(), uint32_t(first.size())), 0);
    // Only the difference between two counts is compared, so nodes alive elsewhere in the process
    // do not disturb the result.
    const uint64_t liveAfterFirst = pool.LiveSlotCount();
    const std::string second = "VERSION 1.0\nx = 1;";
    ASSERT_EQ(parser.ParseText("two", second.data(), uint32_t(second.size())), 0);
    EXPECT_EQ(Text(parser.GetRoot()->GetName()), "two");
    EXPECT_EQ(parser.GetRoot()->GetChildCount(), 1u);
    // The first tree's 53 nodes went back to the pool; the second has 2.
    EXPECT_EQ(liveAfterFirst - pool.LiveSlotCount(), 51u);
}

// Random damage to a valid text must end in success or a parse failure, never
// in a crash, a leak or an end of the process.
TEST(ConfigParser, DamagedTextsNeverCrash)
{
    // The base text holds a comment, scalars, a mixed list, bytes, a compound node and both kinds
    // of quotes, so that an edit can land in many different constructs.
    const std::string base = "VERSION 1.0\n/* c */ a = 1; b = (1, 2.5, x); c =: 0A 0B;\n"
                             "d(e) { f = \"q\\t\"; g = `h i`; }\n# end\n";
    // The fixed seed makes each run produce the same texts, so a failing round can be repeated.
    std::mt19937 random(11);
    const char alphabet[] = "{}();,=:\"\\#`/*\n \t0xA1.-e";
    int failures = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text = base;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                // The subtraction keeps the terminating zero of the array out of the choice.
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                // Removes one to three characters; near the end of the text erase stops at the
                // last one.
                text.erase(at, 1 + random() % 3);
                break;
            default:
                // Inserts any byte value, including zero and those above 127, which the alphabet
                // does not offer.
                text.insert(at, 1, char(random() % 256));
                break;
            }
            // The next edit takes a remainder by the text's size, so an empty text would divide by
            // zero.
            if (text.empty())
                text.push_back('V');
        }
        Parsed p(text);
        ASSERT_TRUE(p.result == 0 || p.result == 3);
        failures += p.result == 3;
    }
    // Guards the test itself: if the damage hardly ever broke a text, the 1500 rounds would prove
    // little about error handling.
    EXPECT_GT(failures, 50);
}

// Follows a pool of 512 slots per chunk through filling, reuse and emptying: 1024 allocations need
// exactly two chunks, and a chunk is expected to go away as soon as its last slot is freed.
TEST(FixedBlockPool, ChunksAreReleasedAndReused)
{
    FixedBlockPool pool(32, 512, 4);
    // A slot is expected to be larger than the 32 bytes asked for: 40, which also keeps
    // neighbouring slots on 8-byte boundaries.
    EXPECT_EQ(pool.SlotSize(), 40u);
    std::vector<void*> slots;
    for (int i = 0; i < 1024; ++i) {
        void* p = pool.Allocate();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        // Fills the whole requested size, so that the later frees would go wrong if the pool kept
        // its own data inside those bytes.
        std::memset(p, 0xAB, 32);
        slots.push_back(p);
    }
    EXPECT_EQ(pool.ChunkCount(), 2u);
    // One freed slot of a full chunk is the first one handed out again.
    pool.Free(slots[100]);
    // This also takes the slot back into use, so the loop below can free slots[100] along with the
    // rest without freeing it twice.
    EXPECT_EQ(pool.Allocate(), slots[100]);
    // Freeing all 512 slots of the first chunk releases it.
    for (int i = 0; i < 512; ++i)
        pool.Free(slots[size_t(i)]);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    // The chunk that remains is still fully in use, so no free slot may be left over from the
    // released one.
    EXPECT_EQ(pool.FreeSlotCount(), 0u);
    for (int i = 512; i < 1024; ++i)
        pool.Free(slots[size_t(i)]);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_EQ(pool.LiveSlotCount(), 0u);
    pool.Free(nullptr);

    // Neither 6 nor 0 is a usable alignment, and both are expected to become 8.
    EXPECT_EQ(FixedBlockPool(32, 16, 6).Alignment(), 8u);
    EXPECT_EQ(FixedBlockPool(32, 16, 0).Alignment(), 8u);
    FixedBlockPool wide(24, 4, 64);
    void* a = wide.Allocate();
    void* b = wide.Allocate();
    EXPECT_EQ(wide.SlotSize() % 64, 0u);
    // Two allocations in a row from a new chunk lie exactly one slot apart, so with a slot size
    // that is a multiple of 64 both keep the same alignment.
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), ptrdiff_t(wide.SlotSize()));
    // Neither slot was freed on its own: FreeAll must drop the chunk although two slots are live.
    wide.FreeAll();
    EXPECT_EQ(wide.ChunkCount(), 0u);
}

// Works on a node made with Create, outside a parser, so the test has to release it itself at the
// end.
TEST(ConfigNode, ValuesOwnTheirStorage)
{
    ConfigNode* node = ConfigNode::Create("n");
    ASSERT_NE(node, nullptr);
    const Zel::PString strings[2] = {"alpha", "beta"};
    ASSERT_TRUE(node->SetStringArray(strings, 2));
    EXPECT_EQ(Text(node->GetStringArrayItem(1)), "beta");
    // An index just past the two items gives a null handle instead of reading beyond the array.
    EXPECT_TRUE(node->GetStringArrayItem(2).IsNull());
    // Read while the node's array still holds its reference, so that replacing the value must
    // lower the count by exactly one.
    const int32_t refs = strings[0].RefCount();
    node->SetInt(5); // the array's references go
    EXPECT_EQ(strings[0].RefCount(), refs - 1);
    ConfigItemList items(3);
    items[0].kind = ConfigItem::KindString;
    items[0].stringValue = "0x20";
    items[1].kind = ConfigItem::KindFloat;
    items[1].floatValue = -2.75f;
    items[2].kind = ConfigItem::KindString;
    items[2].stringValue = "w";
    // One string item makes the whole array strings. "0x20" keeps its spelling instead of turning
    // into 32, and the float is written with six decimals as -2.750000. The call also empties the
    // list it was given.
    ASSERT_TRUE(node->SetArrayFromItems(items));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(Describe(node), "strings '0x20' '-2.750000' 'w'");
    ConfigNode* child = ConfigNode::Create("c");
    ASSERT_TRUE(node->AddChild(child));
    // The first swap moves the node's child list into none and leaves the node without children;
    // the second puts it back. Without that second swap the list would still be held by none when
    // the node is destroyed.
    PtrBlockList* none = nullptr;
    node->SwapChildren(none);
    EXPECT_EQ(node->GetChildCount(), 0u);
    node->SwapChildren(none);
    EXPECT_EQ(node->GetChild(0), child);
    node->Destroy();
    ConfigNode::Free(node);
}

} // namespace
