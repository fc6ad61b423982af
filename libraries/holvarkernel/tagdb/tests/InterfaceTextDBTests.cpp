/*
 * Exercises the look-up of interface texts by key, language and folder, against small tables
 * written to a temporary folder and once against the installed one. The look-up's state is static
 * and shared by all tests, so a guard object sets language and folder at the start of each test
 * and resets them at its end.
 */
#include "strings/InterfaceTextDB.h"
#include "EngineLogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Points the texts at a folder of string tables for one test.
class TextsIn
{
public:
    explicit TextsIn(const std::string& folder)
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString(folder.c_str()));
    }
    // In the tests with a temporary folder the guard is declared after it and so destroyed before
    // it; the texts let go of the folder first.
    ~TextsIn()
    {
        InterfaceTextDB::SetLanguage("US");
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Clear();
    }
};

// With warn set, a missing or empty text comes back as its key; without it, as an empty string. A
// null text is turned into "", which std::string can take.
std::string Text(const char* key, bool warn)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, warn);
    return std::string(text.Text() ? text.Text() : "", text.Length());
}

TEST(InterfaceTextDB, LooksUpKeysAndShowsTheKeyWhenATextIsMissing)
{
    vosktest::TempFolder folder("vosk-texts");
    std::filesystem::create_directories(folder / "strings");
    std::ofstream(folder / "strings/core.txt") << "$greeting \"Hello, world\"\n$empty \"\"\n";
    TextsIn texts(folder.Path());
    EngineLogCapture log;
    EXPECT_EQ(Text("$greeting", true), "Hello, world");
    EXPECT_EQ(Text("$GREETING", false), "Hello, world"); // tag names ignore case
    EXPECT_EQ(Text("$missing", false), "");
    EXPECT_EQ(log.Count("not found"), 0u);
    EXPECT_EQ(Text("$missing", true), "$missing");
    EXPECT_EQ(Text("$empty", true), "$empty");
    EXPECT_EQ(log.Count("InterfaceTextDB::GetString> Tag '$missing' not found in 'core'"), 1u);
    EXPECT_EQ(Text("", true), "");
    // A null key gives a null text, where the empty key above was only checked through the helper.
    EXPECT_EQ(InterfaceTextDB::GetString(nullptr, true).Text(), nullptr);

    // Installed as the kernel's look-up, "$" texts built anywhere come from here.
    const CXTextBuilder::TextTagLookup previous = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    EXPECT_EQ(CXTextBuilder::InitFromTextTag("$greeting").View(), "Hello, world");
    EXPECT_EQ(CXTextBuilder::InitFromTextTag("$missing").View(), "$missing");
    // The hook is shared too, so the former one is put back for later tests.
    CXTextBuilder::SetTextTagLookup(previous);
}

TEST(InterfaceTextDB, ALanguageReadsItsOwnTableAndAMissingTableIsReadOnce)
{
    vosktest::TempFolder folder("vosk-texts");
    std::filesystem::create_directories(folder / "strings");
    std::ofstream(folder / "strings/core.txt") << "$word \"word\"\n";
    std::ofstream(folder / "strings/core_german.txt") << "$word \"Wort\"\n";
    TextsIn texts(folder.Path());
    EXPECT_EQ(Text("$word", true), "word");
    InterfaceTextDB::SetLanguage("de");
    EXPECT_EQ(InterfaceTextDB::GetTableName(), CXString("core_german"));
    EXPECT_EQ(Text("$word", true), "Wort");
    InterfaceTextDB::SetLanguage("xx"); // unknown: nothing changes
    EXPECT_EQ(Text("$word", true), "Wort");

    // Created only now, so it counts just the messages of the language without a file.
    EngineLogCapture log;
    InterfaceTextDB::SetLanguage("PL"); // no file for it
    EXPECT_EQ(Text("$word", true), "$word");
    EXPECT_EQ(Text("$word", false), "");
    // Two look-ups but one message: the failed read is remembered and not repeated.
    EXPECT_EQ(log.Count("InterfaceTextDB> Unable to read interface file 'core_polish'"), 1u);
    // The file appears: it is read only once the texts are invalidated.
    std::ofstream(folder / "strings/core_polish.txt") << "$word \"slowo\"\n";
    EXPECT_EQ(Text("$word", false), "");
    InterfaceTextDB::Invalidate();
    EXPECT_EQ(Text("$word", false), "slowo");

    const InterfaceTextDB::Language* table = InterfaceTextDB::GetLanguageTable();
    // The table begins with the default language, and its fifth entry is the "END" marker.
    ASSERT_STREQ(table[0].countryCode, "US");
    EXPECT_STREQ(table[4].tableName, "END");
}

// The installation's own table holds every key the program asks for.
TEST(InterfaceTextDB, TheInstalledEnglishTableReads)
{
    // Reads from the source tree, which must exist where the test runs.
    TextsIn texts(std::string(VOSK_SOURCE_DIR) + "/data");
    EXPECT_EQ(Text("$uninstall_userdata_title", true), "Uninstall user data");
    EXPECT_NE(Text("$uninstall_userdata_prompt", true).find("Delete them now?"), std::string::npos);
}

} // namespace
