/*
 * Checks the text helpers on fixed strings and GSSourceFile on real files. The file tests write
 * raw bytes into a temporary folder, load them by name through a folder accessor, and compare the
 * text or the bytes stored by Save. The file extension picks the form: ".gs" is plain text, ".gse"
 * has a 16-byte header and a packed block. Loading and unpacking can fail separately, so the tests
 * look at Load's result and at the text.
 */
#include "source/GSSourceFile.h"
#include "source/GSTextUtils.h"

#include "TestSupport.h"
#include "files/TagFolderAccessor.h"
#include "text/ZelString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Binary mode keeps "\r\n" as two bytes on Windows. The unnamed stream closes at the end of the
// statement, so the file is complete before a Load follows.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The order of the members matters: accessor is built from temp.Path(), so temp must come first.
// The destructor body releases the accessor before temp itself is destroyed.
struct Folder
{
    vosktest::TempFolder temp{"gs-source"};
    TagFolderAccessor* accessor = new TagFolderAccessor(CXString(temp.Path().c_str()), CXString("t"));
    ~Folder() { accessor->Release(); }
};

} // namespace

TEST(GSCrc32, MatchesTheZlibChecksumAndIgnoresCaseInTheNameForm)
{
    EXPECT_EQ(GSCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(GSCrc32("", 0), 0u);
    EXPECT_EQ(GSCrc32NoCase("GS.GS"), GSCrc32NoCase("gs.gs"));
    // Pins the direction of the folding: the name form equals the plain checksum of the lower-case
    // spelling, not of the upper-case one.
    EXPECT_EQ(GSCrc32NoCase("Train.GS"), GSCrc32("train.gs", 8));
}

TEST(GSStripPath, KeepsTheFileName)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"scripts/lib/gs.gs", "gs.gs"}, {"c:\\x\\y\\gs.gs", "gs.gs"}, {"gs.gs", "gs.gs"}, {"a:b", "b"}, {"dir/", ""}};
    for (const Case& c : cases) {
        Zel::String s(c.in);
        GSStripPath(s);
        EXPECT_STREQ(s.Text(), c.out) << c.in;
    }
}

TEST(GSUnquoteStringLiteral, ResolvesEscapesAndRefusesUnquotedTokens)
{
    struct Case
    {
        const char* token;
        bool resolve;
        std::string out;
    } cases[] = {
        {"\"a\\n\"", true, "a\n"},
        {"\"a\\n\"", false, "a\\n"},
        {"L\"wide\"", true, "wide"},
        {"'x'", true, "x"},
        {"\"q\\\"\\'\\\\\\z\"", true, "q\"'\\z"},
        {"\"ab\\0cd\"", true, "ab"},
        {"\"\\a\\b\\f\\r\\t\\v\"", true, "\a\b\f\r\t\v"},
        {"\"end\\", true, "end"},
        {"plain", true, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        // Starting from "junk" shows that the result is replaced even when the token is refused:
        // "plain" has to give an empty string, not the old text.
        Zel::String s("junk");
        GSUnquoteStringLiteral(s, c.token, c.resolve);
        EXPECT_EQ(std::string(s.Text(), s.Length()), c.out) << c.token;
    }
    // A token far longer than the copy is cut, never overrun.
    std::string longToken = "\"" + std::string(5000, 'x') + "\"";
    Zel::String s;
    GSUnquoteStringLiteral(s, longToken.c_str(), true);
    EXPECT_EQ(s.Length(), 2046u);
}

TEST(GSSourceFile, PlainFilesGetLineFeedsOnly)
{
    Folder folder;
    // Holds each kind of line end: "\r\n", "\n", a lone "\r" and "\n\r". A pair in either order
    // counts as one break, so no empty lines appear.
    WriteFile(folder.temp / "a.gs", "one\r\ntwo\nthree\rfour\n\rfive");
    GSSourceFile file;
    ASSERT_TRUE(file.Load(folder.accessor, CXString("a.gs")));
    EXPECT_FALSE(file.IsProtected());
    const std::string text(file.GetText(), file.GetLength());
    EXPECT_EQ(text, "one\ntwo\nthree\nfour\nfive");
    EXPECT_FALSE(file.Load(folder.accessor, CXString("missing.gs")));
    EXPECT_FALSE(file.Load(folder.accessor, CXString("a.txt")));
}

TEST(GSSourceFile, ProtectedFilesRoundTripAndWriteTheirHeader)
{
    Folder folder;
    std::string source;
    for (int i = 0; i < 200; ++i)
        source +=
            "class Thing" + std::to_string(i) + " isclass GameObject { int x = " + std::to_string(i * 7) + "; };\n";
    WriteFile(folder.temp / "lib.gs", source);
    GSSourceFile file;
    ASSERT_TRUE(file.Load(folder.accessor, CXString("lib.gs")));
    ASSERT_EQ(file.Save(CXString("lib.gse")), CXResultOK);
    EXPECT_TRUE(file.IsProtected());
    const std::string stored = ReadFile(folder.temp / "lib.gse");
    ASSERT_GE(stored.size(), 16u);
    uint32_t n = 0;
    // The word at offset 8 counts the bytes after the 16-byte header, so a file of 116 bytes would
    // hold 100 there.
    std::memcpy(&n, stored.data() + 8, 4);
    EXPECT_EQ(n + 16, stored.size());
    EXPECT_LT(stored.size(), source.size()); // compressed
    EXPECT_EQ(stored.find("class Thing"), std::string::npos);

    GSSourceFile back;
    ASSERT_TRUE(back.Load(folder.accessor, CXString("lib.gse")));
    EXPECT_TRUE(back.IsProtected());
    EXPECT_EQ(back.GetLength(), source.size());
    EXPECT_EQ(std::string(back.GetText(), back.GetLength()), source);
    ASSERT_EQ(back.Save(CXString("copy.gs")), CXResultOK);
    EXPECT_EQ(ReadFile(folder.temp / "copy.gs"), source);
    EXPECT_EQ(back.Save(CXString("copy.txt")), CXResultInvalidArgument);
}

TEST(GSSourceFile, IncompressibleTextsStillProtect)
{
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        // Unsigned arithmetic wraps, so the sequence is the same on each run. The top byte modulo
        // 90 gives 0 to 89, hence characters from '!' to 'z'.
        x = x * 1103515245u + 12345u;
        noise.push_back(char('!' + (x >> 24) % 90));
    }
    GSSourceFile file;
    file.SetText(noise.data(), uint32_t(noise.size()));
    EXPECT_EQ(file.Protect(), CXResultOK);
    EXPECT_TRUE(file.IsProtected());
    EXPECT_EQ(std::string(file.GetText(), file.GetLength()), noise);
}

TEST(GSSourceFile, MalformedProtectedFilesAreRefused)
{
    Folder folder;
    std::string header(16, '\0');
    WriteFile(folder.temp / "zero.gse", header); // N = 0
    std::string big = header;
    const uint32_t tooBig = 0x2000001;
    std::memcpy(big.data() + 8, &tooBig, 4);
    WriteFile(folder.temp / "big.gse", big);
    std::string shortFile = header;
    const uint32_t ten = 10;
    std::memcpy(shortFile.data() + 8, &ten, 4);
    WriteFile(folder.temp / "short.gse", shortFile + "abc");
    GSSourceFile file;
    EXPECT_FALSE(file.Load(folder.accessor, CXString("zero.gse")));
    EXPECT_FALSE(file.Load(folder.accessor, CXString("big.gse")));
    EXPECT_FALSE(file.Load(folder.accessor, CXString("short.gse")));

    // A block whose length word says 0, and one whose data does not decompress.
    std::string garbage = shortFile + std::string(10, '\x5A');
    WriteFile(folder.temp / "garbage.gse", garbage);
    // Ten bytes now follow a length word of ten, so Load accepts the file. The failed unpacking
    // shows only as a null text of length 0, which callers have to check after a successful Load.
    ASSERT_TRUE(file.Load(folder.accessor, CXString("garbage.gse")));
    EXPECT_EQ(file.GetText(), nullptr);
    EXPECT_EQ(file.GetLength(), 0u);
}
