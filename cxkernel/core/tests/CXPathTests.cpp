/*
 * Checks path editing done on text alone, and the lookup that turns a stored path, possibly with
 * backslashes and different letter case, into the name that exists on disk. The editing calls come
 * in forms for std::string, CXString and CXTextBuilder, and many change their path in place. The
 * CXPathDisk tests build small trees in a temporary folder and compare ToNative's answers with
 * them. They need a case-sensitive file system, as names that differ only by case must exist side
 * by side.
 */
#include "paths/CXPath.h"
#include "text/CXString.h"
#include "text/CXTextBuilder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Case
{
    const char* in;
    const char* out;
};

TEST(CXPath, NormalizeFollowsPosixRoots)
{
    // A parent step cancels the name before it, is kept at the front of a relative path and is
    // dropped at the root. In "a/b/../../.." the first two cancel b and a, and the third stays as
    // "..". A path that cancels out entirely becomes empty, not ".".
    const Case cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"a//b", "a/b"},
        {"../x", "../x"},
        {"a/../../x", "../x"},
        {"../../x", "../../x"},
        {"a/b/../../..", ".."},
        {"/../x", "/x"},
        {"/..", "/"},
        {"//a///b/", "/a/b"},
        {"/", "/"},
        {"", ""},
        {"a/..", ""},
        {"./a/.", "a"},
        // A stored "..\" is a parent step, never part of a name.
        {"a\\..\\..\\etc", "../etc"},
        {"Data\\Textures\\a.tga", "Data/Textures/a.tga"},
    };
    for (const Case& c : cases) {
        std::string path = c.in;
        CXPath::NormalizePath(path);
        EXPECT_EQ(path, c.out) << "input " << c.in;
    }
}

TEST(CXPath, RootsAndComponentCounts)
{
    EXPECT_TRUE(CXPath::IsAbsolutePath("/x"));
    EXPECT_FALSE(CXPath::IsAbsolutePath("x/y"));
    // Drive letters mean nothing here: only a leading slash makes a path absolute.
    EXPECT_FALSE(CXPath::IsAbsolutePath("C:/x"));
    EXPECT_FALSE(CXPath::IsAbsolutePath(""));
    EXPECT_TRUE(CXPath::IsRootPath("/"));
    EXPECT_TRUE(CXPath::IsRootPath("//"));
    EXPECT_FALSE(CXPath::IsRootPath("/a"));
    EXPECT_FALSE(CXPath::IsRootPath(""));

    EXPECT_EQ(CXPath::ComponentCount("/"), 0u);
    EXPECT_EQ(CXPath::ComponentCount("/tmp"), 1u);
    // The count is that of the normalized path: "tmp" is cancelled and one name is left. In the
    // next line both parent steps vanish at the root, leaving two.
    EXPECT_EQ(CXPath::ComponentCount("/tmp/../home"), 1u);
    EXPECT_EQ(CXPath::ComponentCount("/../../tmp/x"), 2u);
    EXPECT_EQ(CXPath::ComponentCount("/tmp//x/"), 2u);

    std::string path = "//a/b";
    // Takes all the leading slashes off the path but returns them as a single "/". A relative path
    // gives an empty root and stays as it was.
    EXPECT_EQ(CXPath::SplitPathRoot(path), "/");
    EXPECT_EQ(path, "a/b");
    path = "a/b";
    EXPECT_EQ(CXPath::SplitPathRoot(path), "");
    EXPECT_EQ(path, "a/b");
}

TEST(CXPath, ComponentEditing)
{
    struct Append
    {
        const char* path;
        const char* component;
        const char* out;
    };
    // The join has exactly one slash whichever side brings it, and none after an empty path. A
    // component that starts with a slash is still appended and does not restart at the root.
    for (const Append& c : {Append{"a", "b", "a/b"}, Append{"a/", "b", "a/b"}, Append{"", "b", "b"},
                            Append{"a", "/b", "a/b"}, Append{"/", "b", "/b"}}) {
        std::string path = c.path;
        CXPath::AppendPathComponent(path, c.component);
        EXPECT_EQ(path, c.out);
    }

    struct Remove
    {
        const char* path;
        const char* left;
        const char* removed;
    };
    // A trailing slash counts as an empty last component, so "a/b/" first becomes "a/b" with
    // nothing removed, and a second call would be needed to take off b. Removing from "/a" keeps
    // the root.
    for (const Remove& c : {Remove{"/a", "/", "a"}, Remove{"a/b/", "a/b", ""}, Remove{"a/b", "a", "b"},
                            Remove{"a", "", "a"}, Remove{"", "", ""}}) {
        std::string path = c.path;
        EXPECT_EQ(CXPath::RemoveLastPathComponent(path), c.removed) << c.path;
        EXPECT_EQ(path, c.left) << c.path;
    }

    std::string path = "/usr//lib/x";
    // The root comes off as a component of its own. The next call takes "usr" together with both
    // slashes after it.
    EXPECT_EQ(CXPath::PopFirstPathComponent(path, true), "/");
    EXPECT_EQ(path, "usr//lib/x");
    EXPECT_EQ(CXPath::PopFirstPathComponent(path, true), "usr");
    EXPECT_EQ(path, "lib/x");
    path = "file";
    // The flag decides whether a sole remaining component may be taken: with false "file" stays in
    // place, with true the path ends up empty.
    EXPECT_EQ(CXPath::PopFirstPathComponent(path, false), "");
    EXPECT_EQ(path, "file");
    EXPECT_EQ(CXPath::PopFirstPathComponent(path, true), "file");
    EXPECT_EQ(path, "");

    path = "";
    CXPath::EnsureTrailingSlash(path);
    // An empty path becomes the root, so a caller for whom empty means the current folder has to
    // test for it first.
    EXPECT_EQ(path, "/");
    path = "a//";
    CXPath::RemoveTrailingSlashes(path);
    EXPECT_EQ(path, "a");
    EXPECT_EQ(CXPath::LastPathComponent("a/b.c"), "b.c");
    EXPECT_EQ(CXPath::LastPathComponent("b"), "b");
    // The space is not percent-encoded, and a relative path gives an empty URL.
    EXPECT_EQ(CXPath::ToFileURL("/a b"), "file:///a b");
    EXPECT_EQ(CXPath::ToFileURL("a"), "");

    EXPECT_EQ(CXPath::RelativeTo("/data/a/b", "/data"), "a/b");
    EXPECT_EQ(CXPath::RelativeTo("/data/a/b", "/data/"), "a/b");
    // The base must match whole names, so "/database" is not under "/data". An empty result also
    // stands for the base itself, so it does not tell "outside" from "same folder".
    EXPECT_EQ(CXPath::RelativeTo("/database/a", "/data"), "");
    EXPECT_EQ(CXPath::RelativeTo("/data", "/data"), "");
    EXPECT_EQ(CXPath::RelativeTo("x", ""), "x");
    EXPECT_EQ(CXPath::RelativeTo("", "/data"), "");
}

TEST(CXPath, Extensions)
{
    EXPECT_EQ(CXPath::GetPathExtensionLower("dir.x/File.TGA"), "tga");
    // Only the last component is searched, so the dot in "dir.x" does not count as an extension.
    EXPECT_EQ(CXPath::GetPathExtensionLower("dir.x/file"), "");
    EXPECT_TRUE(CXPath::HasPathExtension("a/b.TGA", ".tga"));
    EXPECT_TRUE(CXPath::HasPathExtension("a/b.tga", "TGA"));
    // The dot is required even when the extension is passed without one: "btga" ends in the right
    // letters but has no extension.
    EXPECT_FALSE(CXPath::HasPathExtension("a/btga", "tga"));
    EXPECT_FALSE(CXPath::HasPathExtension("ga", "tga"));

    struct Set
    {
        const char* path;
        const char* extension;
        const char* out;
    };
    // An existing extension is replaced, an empty one removes it along with its dot, and an empty
    // path stays empty, as there is no name to extend.
    for (const Set& c : {Set{"a.b/c", "x", "a.b/c.x"}, Set{"d/e.txt", ".png", "d/e.png"}, Set{"d/e.txt", "", "d/e"},
                         Set{"", "x", ""}}) {
        std::string path = c.path;
        CXPath::SetPathExtension(path, c.extension);
        EXPECT_EQ(path, c.out);
    }

    EXPECT_EQ(CXPath::MakeSafeFileName("a:b/c"), "a_b_c");
    EXPECT_EQ(CXPath::MakeSafeFileName(".cfg"), "_cfg");
    EXPECT_EQ(CXPath::MakeSafeFileName(""), "Untitled");
    // The control byte and the byte above ASCII each become one underscore, like the backslash.
    EXPECT_EQ(CXPath::MakeSafeFileName("x\\y\x01\xC3"), "x_y__");
}

TEST(CXPath, KernelStringAndBuilderForms)
{
    CXString path("/a/./b/../c");
    // These forms edit the object itself, so each check below depends on the path left by the
    // calls before it.
    path.NormalizePath();
    EXPECT_TRUE(path.EqualsText("/a/c"));
    // A null component leaves the path unchanged.
    path.AppendPathComponent(nullptr);
    EXPECT_TRUE(path.EqualsText("/a/c"));
    EXPECT_TRUE(path.IsAbsolutePath());
    EXPECT_FALSE(path.IsRootPath());
    path.SetPathExtension("txt");
    EXPECT_TRUE(path.EqualsText("/a/c.txt"));
    EXPECT_TRUE(path.GetPathExtensionLower().EqualsText("txt"));
    EXPECT_TRUE(path.HasPathExtension(".TXT"));
    EXPECT_TRUE(path.ToFileURL().EqualsText("file:///a/c.txt"));
    EXPECT_TRUE(path.RelativeTo(CXString("/a")).EqualsText("c.txt"));
    EXPECT_TRUE(path.LastPathComponent().EqualsText("c.txt"));
    CXString removed;
    path.RemoveLastPathComponent(removed);
    EXPECT_TRUE(path.EqualsText("/a"));
    EXPECT_TRUE(removed.EqualsText("c.txt"));
    path.EnsureTrailingSlash();
    EXPECT_TRUE(path.EndsWithSlash());
    path.RemoveTrailingSlashes();
    EXPECT_TRUE(path.EqualsText("/a"));
    CXString root;
    path.SplitPathRoot(root);
    EXPECT_TRUE(root.EqualsText("/"));
    EXPECT_TRUE(path.EqualsText("a"));
    EXPECT_TRUE(CXMakeSafeFileName(CXString()).EqualsText("Untitled"));

    CXTextBuilder builder = CXTextBuilder::InitFromText("x\\..\\y/./z");
    // The backslashes become separators before the steps are resolved, so "x" is cancelled by the
    // ".." after it.
    builder.NormalizePath();
    EXPECT_EQ(builder.View(), "y/z");
    EXPECT_FALSE(builder.IsAbsolutePath());
    builder.AppendPathComponent("w.gs");
    EXPECT_TRUE(builder.HasPathExtension("gs"));
    CXTextBuilder first;
    builder.PopFirstPathComponent(first, true);
    EXPECT_EQ(first.View(), "y");
    EXPECT_EQ(builder.View(), "z/w.gs");
    CXTextBuilder last;
    builder.RemoveLastPathComponent(last);
    EXPECT_EQ(last.View(), "w.gs");
    EXPECT_EQ(builder.View(), "z");
}

class CXPathDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_temp.emplace("cxpath");
        // A fatal failure in SetUp keeps the test body from running. With an empty root, names
        // such as "/Data" would be created at the top of the real file system.
        ASSERT_FALSE(m_temp->Path().empty());
        m_root = m_temp->Path();
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::optional<vosktest::TempFolder> m_temp;
    std::string m_root;
};

TEST_F(CXPathDisk, StoredWindowsPathOpensTheFileOnDisk)
{
    fs::create_directories(m_root + "/Data/Textures");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is looked up.
    std::ofstream(m_root + "/Data/Textures/Rail.tga") << "rail";

    const CXString stored(("" + m_root + "/data\\TEXTURES\\rail.TGA").c_str());
    const CXString native = CXPathToNative(stored);
    EXPECT_EQ(std::string(native.View()), m_root + "/Data/Textures/Rail.tga");
    std::ifstream in(native.Text());
    std::string text;
    in >> text;
    EXPECT_EQ(text, "rail");

    // An exact name wins over a case variant, and a missing tail is kept as
    // written so that a new file is created under the matched folder.
    std::ofstream(m_root + "/Data/Textures/rail.tga") << "exact";
    EXPECT_EQ(CXPath::ToNative(m_root + "/DATA/textures/rail.tga"), m_root + "/Data/Textures/rail.tga");
    EXPECT_EQ(CXPath::ToNative(m_root + "/data/Textures/New/File.txt"), m_root + "/Data/Textures/New/File.txt");
    // A trailing slash survives the lookup.
    EXPECT_EQ(CXPath::ToNative(m_root + "/data/"), m_root + "/Data/");
}

// A name not found as written matches the folder's entries by letter case,
// however many there are (a listing is read in pieces); of several matches
// the first in byte order wins, wherever the folder lists it.
TEST_F(CXPathDisk, ACaseMatchIsFoundAmongManyEntriesAndTheFirstInByteOrderWins)
{
    fs::create_directories(m_root + "/Many");
    for (int i = 0; i < 400; ++i)
        std::ofstream(m_root + "/Many/entry-with-a-long-name-to-fill-the-listing-" + std::to_string(i) + ".bin");
    struct Case
    {
        std::vector<const char*> variants;
        const char* asked;
        const char* found;
    };
    // Capitals sort before small letters in ASCII, so RAIL.tga wins over Rail.tga and rail.TGA
    // even though it is created last. The rows share one folder, and no asked name matches another
    // row's files.
    const Case cases[] = {
        {{"Zeta.TXT"}, "zeta.txt", "Zeta.TXT"},
        {{"rail.TGA", "Rail.tga", "RAIL.tga"}, "rail.tga", "RAIL.tga"},
        {{"b.dat", "B.DAT"}, "b.Dat", "B.DAT"},
        {{}, "none.txt", "none.txt"},
    };
    for (const Case& c : cases) {
        for (const char* v : c.variants)
            std::ofstream(m_root + "/Many/" + v);
        EXPECT_EQ(CXPath::ToNative(m_root + "/many/" + c.asked), m_root + "/Many/" + c.found) << c.asked;
    }
    // Here both the folder and the file differ by case, and the file is one of the 400 long
    // entries.
    EXPECT_EQ(CXPath::ToNative(m_root + "/MANY/ENTRY-WITH-A-LONG-NAME-TO-FILL-THE-LISTING-399.BIN"),
              m_root + "/Many/entry-with-a-long-name-to-fill-the-listing-399.bin");
}

// A name not found under a folder that exists as written is matched in that
// folder alone; paths with empty, "." or ".." names, or whose folder differs
// by case, are walked name by name. Either way the answer is the same.
TEST_F(CXPathDisk, ANameMissingUnderAnExactFolderResolvesAsTheWalkDoes)
{
    fs::create_directories(m_root + "/Dir/Sub");
    std::ofstream(m_root + "/Dir/Leaf.txt") << "leaf";
    // Doubled slashes are collapsed, but "." and ".." are kept as written. Once a name is missing,
    // the rest is left alone: "none" does not exist, so the leaf.txt after "none/.." is not
    // corrected to Leaf.txt.
    const struct
    {
        const char* asked;
        const char* found;
    } cases[] = {
        {"/Dir/leaf.txt", "/Dir/Leaf.txt"},
        {"/Dir/LEAF.TXT", "/Dir/Leaf.txt"},
        {"/Dir/new.txt", "/Dir/new.txt"},
        {"/Dir/Leaf.txt/inside", "/Dir/Leaf.txt/inside"}, // not a folder: kept as written
        {"/Dir/sub", "/Dir/Sub"},
        {"/Dir//leaf.txt", "/Dir/Leaf.txt"},
        {"/Dir/./leaf.txt", "/Dir/./Leaf.txt"},
        {"/Dir/Sub/../leaf.txt", "/Dir/Sub/../Leaf.txt"},
        {"/Dir/none/../leaf.txt", "/Dir/none/../leaf.txt"},
        {"/dir/leaf.txt", "/Dir/Leaf.txt"},
        {"/dir/new/leaf.txt", "/Dir/new/leaf.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CXPath::ToNative(m_root + c.asked), m_root + c.found) << c.asked;
    const fs::path previous = fs::current_path();
    fs::current_path(m_root);
    const std::string relative = CXPath::ToNative("Dir/leaf.txt");
    const std::string dotted = CXPath::ToNative("./Dir/leaf.txt");
    // The current folder belongs to the whole process and has to be put back before TearDown
    // deletes the tree it points to. That is why the results are stored first and compared
    // afterwards.
    fs::current_path(previous);
    EXPECT_EQ(relative, "Dir/Leaf.txt");
    EXPECT_EQ(dotted, "./Dir/Leaf.txt");
}

TEST_F(CXPathDisk, RelativeStoredPathResolvesFromTheCurrentFolder)
{
    fs::create_directories(m_root + "/Route/Tiles");
    std::ofstream(m_root + "/Route/Tiles/T1.bin") << "t";
    const fs::path previous = fs::current_path();
    fs::current_path(m_root);
    const std::string native = CXPath::ToNative("route\\tiles\\t1.BIN");
    fs::current_path(previous);
    // The answer stays relative: the names are corrected against the current folder, but that
    // folder is not put in front.
    EXPECT_EQ(native, "Route/Tiles/T1.bin");
}

TEST(CXPath, WidePathsComeBackAsUTF8)
{
    // The input is UTF-16, where U+1F682 takes two units. They must come back as one four-byte
    // sequence, not as two separately encoded halves.
    EXPECT_EQ(std::string(CXPathFromNative(u"/tmp/h\u00e9 \U0001F682/x").View()), "/tmp/h\xC3\xA9 \xF0\x9F\x9A\x82/x");
    EXPECT_EQ(std::string(CXPathFromNative(u"relative/dir").View()), "relative/dir");
    EXPECT_TRUE(CXPathFromNative(u"").IsEmpty());
    EXPECT_TRUE(CXPathFromNative(nullptr).IsEmpty());
}

} // namespace
