/*
 * Compares pairs of asset folders and configurations and checks the reported warnings word for
 * word. Both sides are written to disk from maps of path to bytes, and binary configurations are
 * produced by TagContainer itself from their text form. The expected messages are built from the
 * same text tags the reports use, so the fixture must first point InterfaceTextDB at the source
 * tree's data folder and install the tag lookup. Most checks then read the log back through
 * Warnings, where order matters.
 */
#include "TestSupport.h"

#include "containers/TagContainer.h"
#include "maintenance/KOBFolderDiff.h"
#include "results/ResultsLog.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Creates missing parent folders, so "art/notes/readme.txt" needs no preparation. Existing files
// are overwritten and others are left alone.
void Write(const std::string& folder, const Files& files)
{
    fs::create_directories(folder);
    for (const auto& [path, bytes] : files) {
        fs::create_directories(fs::path(folder + "/" + path).parent_path());
        // The stream is a temporary and closes at the end of the statement, so the bytes are on
        // disk before anything compares them.
        std::ofstream(folder + "/" + path, std::ios::binary) << bytes;
    }
}

// The configuration in its binary form, from its text form.
std::string Chump(const std::string& text)
{
    vosktest::TempFolder temp("vosk-folderdiff-chump");
    std::ofstream(temp / "config.txt", std::ios::binary) << text;
    const CXAutoReference<HolvarAssetAccessor> folder = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString()));
    TagContainer config = TagContainer::MakeNew();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(config.LoadFromFile(folder.Get(), CXString("config.txt")));
    EXPECT_TRUE(config.SaveToFile(folder.Get(), CXString("config.chump")));
    std::ifstream in(temp / "config.chump", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Looks up the tag's text and fills in its fields, for instance notes.txt for $(PATH). It needs
// the lookup that the fixture's SetUp installs, so it can be called only inside a FolderDiff test.
std::string Text(const char* key, std::initializer_list<std::pair<const char*, const char*>> fields)
{
    CXTextBuilder text = CXTextBuilder::InitFromTextTag(key);
    for (const auto& [field, value] : fields)
        ResultsLog::ReplaceAll(text, field, value);
    return std::string(text.ToCXString().View());
}

std::vector<std::string> Warnings(ResultsLog& log)
{
    std::vector<std::string> out;
    log.Lock();
    for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
        // Every use of this helper also checks that the diff reports nothing but level 2 entries.
        EXPECT_EQ(log.GetEntry(i).level, 2);
        out.push_back(std::string(log.GetEntry(i).text.View()));
    }
    log.Unlock();
    return out;
}

class FolderDiff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InterfaceTextDB::SetFolder(CXString(VOSK_SOURCE_DIR "/data"));
        InterfaceTextDB::Invalidate();
        // The lookup that was in place is kept and put back in TearDown, as it is shared by the
        // process.
        m_lookup = CXTextBuilder::SetTextTagLookup(&InterfaceTextDB::LookupTextTag);
    }
    void TearDown() override
    {
        CXTextBuilder::SetTextTagLookup(m_lookup);
        InterfaceTextDB::SetFolder(CXString());
        InterfaceTextDB::Invalidate();
    }

    // The running number keeps folders apart (old1, new2, new3, ...), so each side starts empty
    // and files of an earlier case cannot leak in.
    CXAutoReference<HolvarAssetAccessor> Side(const std::string& name, const Files& files)
    {
        const std::string folder = m_temp / (name + std::to_string(++m_made));
        Write(folder, files);
        return CXAutoReference<HolvarAssetAccessor>::Adopt(
            new HolvarAssetAccessorFolder(CXString(folder.c_str()), CXString()));
    }

    CXTextBuilder::TextTagLookup m_lookup = nullptr;
    vosktest::TempFolder m_temp{"vosk-folderdiff"};
    int m_made = 0;
};

TEST_F(FolderDiff, ReportsAddedChangedAndRemovedFiles)
{
    const std::string config = "kuid <kuid:400:1>\nkind \"scenery\"\nname \"Shed\"\n";
    // The two textures differ on purpose: roof.texture has a roof.texture.txt source beside it,
    // wall.texture has none. Recompiling the first is no change, while different bytes in the
    // second are reported.
    const Files base = {{"config.chump", Chump(config)},
                        {"shed.im", "mesh bytes"},
                        {"art/roof.texture", "compiled"},
                        {"art/roof.texture.txt", "Primary=roof.png\n"},
                        {"art/wall.texture", "compiled wall"},
                        {"art/notes/readme.txt", "old notes"},
                        {".hidden", "x"}};
    // Each row starts from an exact copy of the base. Messages carry only the last part of a path,
    // so art/extra.txt appears as "extra.txt", and a removed folder gives one line for "notes" and
    // none for the readme.txt inside it. Files beginning with a dot are ignored, and so is a
    // config.txt added beside config.chump or standing in for it with the same content.
    const struct
    {
        const char* name;
        Files change;                      // written over the new side
        std::vector<std::string> removals; // taken from the new side
        std::vector<std::string> expected;
    } cases[] = {
        {"identical", {}, {}, {}},
        {"a new file", {{"notes.txt", "n"}}, {}, {Text("$folderdiff_file_added", {{"$(PATH)", "notes.txt"}})}},
        {"a new file in a sub-folder",
         {{"art/extra.txt", "e"}},
         {},
         {Text("$folderdiff_file_added", {{"$(PATH)", "extra.txt"}})}},
        {"a compiled texture or the text config added", {{"new.texture", "t"}, {"config.txt", config}}, {}, {}},
        {"a compiled texture with its source changed", {{"art/roof.texture", "recompiled"}}, {}, {}},
        {"a compiled texture without a source changed",
         {{"art/wall.texture", "recompiled wall"}},
         {},
         {Text("$folderdiff_file_differs", {{"$(PATH)", "wall.texture"}})}},
        {"a changed file",
         {{"shed.im", "other mesh"}},
         {},
         {Text("$folderdiff_file_differs", {{"$(PATH)", "shed.im"}})}},
        {"a changed dot file", {{".hidden", "y"}, {".new", "z"}}, {}, {}},
        {"a removed file", {}, {"shed.im"}, {Text("$folderdiff_file_removed", {{"$(PATH)", "shed.im"}})}},
        {"a removed file in a sub-folder",
         {},
         {"art/notes/readme.txt"},
         {Text("$folderdiff_file_removed", {{"$(PATH)", "readme.txt"}})}},
        {"a removed folder", {}, {"art/notes"}, {Text("$folderdiff_file_removed", {{"$(PATH)", "notes"}})}},
        {"the config kept in its text form", {{"config.txt", config}}, {"config.chump"}, {}},
    };
    // One old side serves all rows, because changes and removals are made only to the new side.
    const CXAutoReference<HolvarAssetAccessor> old = Side("old", base);
    for (const auto& c : cases) {
        Files files = base;
        // An existing path is replaced and a new one is added, so one map covers both kinds of
        // change.
        for (const auto& [path, bytes] : c.change)
            files[path] = bytes;
        const CXAutoReference<HolvarAssetAccessor> edited = Side("new", files);
        CXString native;
        // The removals work on the disk directly and need the real folder behind the accessor.
        ASSERT_TRUE(edited->GetNativePath(native, CXString()));
        // remove_all takes a single file as well as a whole folder; the rows use both.
        for (const std::string& path : c.removals)
            fs::remove_all(std::string(native.View()) + "/" + path);
        ResultsLog log;
        bool changed = false;
        // The return value says that the comparison could be made; whether the folders differ is
        // told by changed alone.
        EXPECT_TRUE(KOBDiffFolders(edited.Get(), CXString(), old.Get(), CXString(), &log, changed)) << c.name;
        EXPECT_EQ(Warnings(log), c.expected) << c.name;
        EXPECT_EQ(changed, !c.expected.empty()) << c.name;
        // The same verdict must come out without a log to write to.
        EXPECT_EQ(KOBIsFolderUnchanged(edited.Get(), CXString(), old.Get(), CXString(), nullptr), c.expected.empty())
            << c.name;
    }
}

TEST_F(FolderDiff, AChangedConfigurationIsComparedTagByTag)
{
    // Each line of the old text except kuid and kind has its own fate in the new one: name gets
    // another value, level turns from the number 5 into the string "5", old-tag disappears and the
    // nested mesh changes. The new text also brings new-tag.
    const std::string before = "kuid <kuid:400:1>\nkind \"scenery\"\nname \"Shed\"\nlevel 5\nold-tag 1\n"
                               "mesh-table\n{\n  default\n  {\n    mesh \"shed.im\"\n  }\n}\n";
    const std::string after = "kuid <kuid:400:1>\nkind \"scenery\"\nname \"Big Shed\"\nlevel \"5\"\n"
                              "mesh-table\n{\n  default\n  {\n    mesh \"big.im\"\n  }\n}\nnew-tag 2\n";
    const CXAutoReference<HolvarAssetAccessor> old = Side("old", {{"config.chump", Chump(before)}});
    const CXAutoReference<HolvarAssetAccessor> edited = Side("new", {{"config.chump", Chump(after)}});
    ResultsLog log;
    EXPECT_FALSE(KOBIsFolderUnchanged(edited.Get(), CXString(), old.Get(), CXString(), &log));
    // The file itself is reported first, then its tags in the order of the old configuration, with
    // the added tag last. Equal text of another type, as in level, is a format difference and not
    // a value difference. Nested tags are named by their path, here mesh-table/default/mesh.
    const std::vector<std::string> expected = {
        Text("$folderdiff_file_differs", {{"$(PATH)", "config.chump"}}),
        Text("$folderdiff_tag_value_differs", {{"$(TAG)", "name"}, {"$(WAS)", "Shed"}, {"$(NOW)", "Big Shed"}}),
        Text("$folderdiff_tag_format_differs2", {{"$(TAG)", "level"}}),
        Text("$folderdiff_tag_removed", {{"$(TAG)", "old-tag"}}),
        Text("$folderdiff_tag_value_differs",
             {{"$(TAG)", "mesh-table/default/mesh"}, {"$(WAS)", "shed.im"}, {"$(NOW)", "big.im"}}),
        Text("$folderdiff_tag_added", {{"$(TAG)", "new-tag"}}),
    };
    EXPECT_EQ(Warnings(log), expected);
}

// A tag that changes from a string to a container is reported once, without its inner tags. An
// added container is likewise one line for "extra", with no mention of the image within.
TEST_F(FolderDiff, ContainersAgainstValuesAndUnreadableConfigurations)
{
    TagContainer oldConfig = TagContainer::MakeNew();
    TagContainer newConfig = TagContainer::MakeNew();
    oldConfig.SetString(TagContainer::MakeTagName("thumbnails"), Zel::PString("none"));
    TagContainer inner = TagContainer::MakeNew();
    inner.SetString(TagContainer::MakeTagName("image"), Zel::PString("a.jpg"));
    newConfig.SetSoup(TagContainer::MakeTagName("thumbnails"), inner);
    newConfig.SetSoup(TagContainer::MakeTagName("extra"), inner);
    ResultsLog log;
    KOBDiffConfigs(newConfig, oldConfig, CXString(), &log);
    EXPECT_EQ(Warnings(log),
              (std::vector<std::string>{Text("$folderdiff_tag_format_differs", {{"$(TAG)", "thumbnails"}}),
                                        Text("$folderdiff_tag_added", {{"$(TAG)", "extra"}})}));

    // An unreadable side compares as empty: every tag of the other is reported.
    const CXAutoReference<HolvarAssetAccessor> old = Side("old", {{"config.chump", "not a container"}});
    const CXAutoReference<HolvarAssetAccessor> edited = Side("new", {{"config.chump", Chump("kuid <kuid:400:1>\n")}});
    ResultsLog second;
    KOBDiffConfigFiles(edited.Get(), CXString("config.chump"), old.Get(), CXString("config.chump"), &second);
    EXPECT_EQ(Warnings(second), (std::vector<std::string>{Text("$folderdiff_tag_added", {{"$(TAG)", "kuid"}})}));
}

TEST_F(FolderDiff, ANullOldSideMakesEverythingAddedAndAnUnlistableNewSideFails)
{
    // The folder sub is reported as a single added entry, so sub/b.txt does not appear by name.
    const CXAutoReference<HolvarAssetAccessor> edited = Side("new", {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    ResultsLog log;
    bool changed = false;
    EXPECT_TRUE(KOBDiffFolders(edited.Get(), CXString(), nullptr, CXString(), &log, changed));
    EXPECT_TRUE(changed);
    std::vector<std::string> warnings = Warnings(log);
    // Sorted so that the check does not depend on the order in which the folder is listed.
    std::sort(warnings.begin(), warnings.end());
    EXPECT_EQ(warnings, (std::vector<std::string>{Text("$folderdiff_file_added", {{"$(PATH)", "a.txt"}}),
                                                  Text("$folderdiff_file_added", {{"$(PATH)", "sub"}})}));

    ResultsLog missing;
    // Cleared because the call before left it true; the failing call must set it again by itself.
    changed = false;
    // Neither side has this folder, yet there is only one message. A failed listing counts as
    // changed, so KOBIsFolderUnchanged also answers false below.
    EXPECT_FALSE(
        KOBDiffFolders(edited.Get(), CXString("nowhere"), edited.Get(), CXString("nowhere"), &missing, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(Warnings(missing),
              (std::vector<std::string>{Text("$folderdiff_invalid_path", {{"$(PATH)", "nowhere"}})}));
    EXPECT_FALSE(KOBIsFolderUnchanged(edited.Get(), CXString("nowhere"), edited.Get(), CXString("nowhere"), nullptr));
}

TEST(FolderDiffFiles, FilesAreEqualOnlyWithTheSameBytes)
{
    vosktest::TempFolder temp("vosk-folderdiff-files");
    const std::string big(10000, 'q');
    std::string bigOther = big;
    // The difference lies at offset 9000, far into the file, so a comparison that looked only at
    // the beginning or the length would wrongly call big1 and big3 equal.
    bigOther[9000] = 'r';
    Write(temp.Path(), {{"empty1", ""},
                        {"empty2", ""},
                        {"big1", big},
                        {"big2", big},
                        {"big3", bigOther},
                        {"short", big.substr(0, 4096)}});
    const CXAutoReference<HolvarAssetAccessor> side = CXAutoReference<HolvarAssetAccessor>::Adopt(
        new HolvarAssetAccessorFolder(CXString(temp.Path().c_str()), CXString()));
    const struct
    {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"empty1", "empty2", true}, {"big1", "big2", true},    {"big1", "big3", false},
                 {"big1", "short", false},   {"big1", "absent", false}, {"absent", "absent", false}};
    for (const auto& c : cases)
        EXPECT_EQ(KOBFilesEqual(side.Get(), CXString(c.a), side.Get(), CXString(c.b)), c.equal) << c.a << " " << c.b;
}

} // namespace
