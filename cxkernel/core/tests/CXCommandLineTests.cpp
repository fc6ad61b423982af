/*
 * Checks the command-line table from definitions through parsing to queries. A definition list
 * ended by a null name is set first, Parse then turns arguments into entries in their given order,
 * and HasOption, GetValue and FindDefinition read the outcome. A parse that fails still keeps the
 * entries it could make, so the tests compare both the result and the entries. ParseWith runs one
 * such pass on a new table and flattens the entries to name=value text.
 */
#include "system/CXCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Def = CXCommandLineOptionDef;

// The row with the null name ends the list and is not counted, hence the 7 expected of
// Definitions(). QueriesAfterParse also addresses "" as row 2 and "out" as row 5, so a row
// inserted or moved here means changing those numbers too.
const Def kDefinitions[] = {
    {"echo", Def::kValue, "Echo text."},
    {"quit", Def::kSwitch, "Quit."},
    {"", Def::kSwitch | Def::kRepeatable, "Files."},
    {"o", Def::kValue, "Output file."},
    {"q", Def::kSwitch, "Quiet."},
    {"out", Def::kPositional, "Output named by the next plain argument."},
    {"D", Def::kValue | Def::kRepeatable, "A define."},
    {nullptr, 0, nullptr},
};

struct Parsed
{
    bool ok;
    // name=value for every entry, in order.
    std::vector<std::string> entries;
};

// Entries are copied out as strings because the table ends with this function. An entry for a
// plain argument has the empty name, so "a.txt" shows up as "=a.txt".
Parsed ParseWith(const Def* definitions, std::vector<const char*> args)
{
    // Parse takes a vector in the manner of main, where the first element is the program name and
    // gives no entry.
    args.insert(args.begin(), "vosk");
    CXCommandLine table;
    table.SetDefinitions(definitions);
    Parsed parsed;
    parsed.ok = table.Parse(int(args.size()), args.data());
    for (const CXCommandLine::Entry& entry : table.Entries())
        parsed.entries.push_back(std::string(entry.definition->name) + "=" + entry.value.Text());
    return parsed;
}

TEST(CXCommandLine, ParseTable)
{
    using Entries = std::vector<std::string>;
    struct Case
    {
        std::vector<const char*> args;
        bool ok;
        Entries entries;
    };
    // In "--out --quit a.txt b.txt" the "out" entry is made at once and left open, "quit" follows,
    // then a.txt fills the open entry and b.txt goes to the unnamed definition. So "out" stays
    // ahead of "quit" although its value came later. A switch with text attached, "-qx", fails but
    // keeps the text as "q=x".
    const Case cases[] = {
        {{}, true, {}},
        {{"--echo", "hello", "--quit"}, true, {"echo=hello", "quit="}},
        {{"--echo"}, false, {"echo="}},
        {{"--quit", "--quit"}, false, {"quit="}},
        {{"--bogus", "--quit"}, false, {"quit="}},
        {{"-"}, true, {}},
        {{"readme.txt"}, true, {"=readme.txt"}},
        {{"a.txt", "-", "b.txt"}, true, {"=a.txt", "=b.txt"}},
        {{"-ofile"}, true, {"o=file"}},
        {{"-o", "file"}, true, {"o=file"}},
        {{"-o"}, false, {"o="}},
        {{"-qx"}, false, {"q=x"}},
        {{"-q"}, true, {"q="}},
        {{"-z"}, false, {}},
        {{"--out", "a.txt"}, true, {"out=a.txt"}},
        {{"--out"}, false, {"out="}},
        {{"--out", "--quit", "a.txt", "b.txt"}, true, {"out=a.txt", "quit=", "=b.txt"}},
        {{"a.txt", "--out", "b.txt"}, true, {"=a.txt", "out=b.txt"}},
        // A value is taken as it stands, even when it looks like an option.
        {{"--echo", "--quit"}, true, {"echo=--quit"}},
        {{"--echo", "hello world"}, true, {"echo=hello world"}},
        {{"--echo", "\"unterminated"}, true, {"echo=\"unterminated"}},
        {{"--echo", ""}, true, {"echo="}},
        // The first value wins; the repeated option and its value are dropped.
        {{"--echo", "one", "--echo", "two", "--quit"}, false, {"echo=one", "quit="}},
        {{"-Da=1", "-D", "b=2", "--D", "c=3"}, true, {"D=a=1", "D=b=2", "D=c=3"}},
        // Names are case-sensitive and need their dashes.
        {{"--Echo", "x"}, false, {"=x"}},
        {{"echo"}, true, {"=echo"}},
        // A bare "--" names no option, not even the positional one.
        {{"--"}, false, {}},
    };
    for (const Case& c : cases) {
        const Parsed parsed = ParseWith(kDefinitions, c.args);
        std::string args;
        for (const char* a : c.args)
            args += std::string(" ") + a;
        EXPECT_EQ(parsed.ok, c.ok) << args;
        EXPECT_EQ(parsed.entries, c.entries) << args;
    }
}

TEST(CXCommandLine, QueriesAfterParse)
{
    CXCommandLine table;
    table.SetDefinitions(kDefinitions);
    // "--echo" comes last and so lacks its value: Parse fails, yet the entry exists and HasOption
    // finds it.
    const char* args[] = {"vosk", "--quit", "--echo"};
    EXPECT_FALSE(table.Parse(3, args));

    EXPECT_TRUE(table.HasOption("quit"));
    EXPECT_TRUE(table.HasOption("echo"));
    EXPECT_FALSE(table.HasOption("Quit"));
    EXPECT_FALSE(table.HasOption("o"));
    EXPECT_FALSE(table.HasOption(nullptr));

    // Given without a value: empty, not the default.
    EXPECT_TRUE(table.GetValue("echo", CXString("default")).IsEmpty());
    EXPECT_TRUE(table.GetValue("o", CXString("default")).EqualsText("default"));

    // The pointers returned lead into the caller's own array, so that array must outlive the
    // table's use of it.
    EXPECT_EQ(table.FindDefinition("out"), &kDefinitions[5]);
    EXPECT_EQ(table.FindDefinition(""), &kDefinitions[2]);
    EXPECT_EQ(table.FindDefinition("ou"), nullptr);
    EXPECT_EQ(table.FindDefinition(nullptr), nullptr);
    EXPECT_EQ(table.Definitions().size(), 7u);
}

TEST(CXCommandLine, RequiredOptions)
{
    const Def definitions[] = {
        {"input", Def::kValue | Def::kRequired, "Input."},
        {"verbose", Def::kSwitch, "Verbose."},
        {nullptr, 0, nullptr},
    };
    // The one argument is valid here; the parse fails solely because "input" was never given.
    EXPECT_FALSE(ParseWith(definitions, {"--verbose"}).ok);
    EXPECT_TRUE(ParseWith(definitions, {"--input", "x", "--verbose"}).ok);
    // Given without its value still counts as given, but the missing value fails.
    EXPECT_FALSE(ParseWith(definitions, {"--input"}).ok);
}

TEST(CXCommandLine, PositionalWithoutUnnamedDefinitionFails)
{
    const Def definitions[] = {
        {"quit", Def::kSwitch, "Quit."},
        {nullptr, 0, nullptr},
    };
    // With no unnamed definition "stray" has nowhere to go and fails the parse, but "--quit" after
    // it is still read.
    const Parsed parsed = ParseWith(definitions, {"stray", "--quit"});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.entries, std::vector<std::string>{"quit="});

    // A non-repeatable unnamed definition takes one positional argument.
    const Def single[] = {
        {"", Def::kSwitch, "File."},
        {nullptr, 0, nullptr},
    };
    const Parsed two = ParseWith(single, {"a", "b"});
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(two.entries, std::vector<std::string>{"=a"});
}

TEST(CXCommandLine, SecondParseAppendsAndSetDefinitionsResets)
{
    // One table is used throughout, since the test is about what survives between calls: Parse
    // adds to the entries, SetDefinitions empties them.
    CXCommandLine table;
    table.SetDefinitions(kDefinitions);
    const char* first[] = {"vosk", "--out"};
    EXPECT_FALSE(table.Parse(2, first));
    // The earlier unfilled "out" lies before the new call's cursor.
    const char* second[] = {"vosk", "a.txt"};
    EXPECT_TRUE(table.Parse(2, second));
    ASSERT_EQ(table.Entries().size(), 2u);
    EXPECT_TRUE(table.Entries()[0].value.IsEmpty());
    EXPECT_TRUE(table.Entries()[1].value.EqualsText("a.txt"));

    table.SetDefinitions(kDefinitions);
    EXPECT_TRUE(table.Entries().empty());
    table.SetDefinitions(nullptr);
    EXPECT_TRUE(table.Definitions().empty());
    const char* any[] = {"vosk", "--quit"};
    // With the definitions gone, even "--quit" is an unknown name.
    EXPECT_FALSE(table.Parse(2, any));
}

TEST(CXCommandLine, OddArgumentVectors)
{
    CXCommandLine table;
    table.SetDefinitions(kDefinitions);
    EXPECT_TRUE(table.Parse(0, nullptr));
    const char* nameOnly[] = {"vosk"};
    EXPECT_TRUE(table.Parse(1, nameOnly));
    // A null in the middle is stepped over and does not end the scan, so "--quit" behind it is
    // still found.
    const char* withNull[] = {"vosk", nullptr, "--quit"};
    EXPECT_TRUE(table.Parse(3, withNull));
    EXPECT_TRUE(table.HasOption("quit"));
}

TEST(CXCommandLine, GlobalIsOneTable)
{
    EXPECT_EQ(&CXCommandLine::Global(), &CXCommandLine::Global());
}

} // namespace
