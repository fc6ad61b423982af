// The typed checks of tags: at set-up (first pass) and in the export of the
// second pass, against definitions written for the test.

#include "AssetFixtures.h"
#include "findings/NIMErrorHandler.h"
#include "tags/NIMTag.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nimtest::Show;
using Findings = std::vector<std::pair<std::string, int32_t>>;

// Writes one definition entry of kind "value". The extra text lands inside the braces after the
// type and has to bring its own indentation and final newline, such as a source or datatype line.
std::string Value(const char* name, const char* type, const char* extra = "")
{
    return std::string("    ") + name + "\n    {\n      kind \"value\"\n      type \"" + type + "\"\n" + extra +
           "    }\n";
}

// One kind with a tag for each type under test. The tags kuid, kind and holvar-build are defined
// as well because TypedRun writes them into each configuration; without an entry they would add a
// $nim_container_nodefinition finding to the rows, as the tag "stray" does.
std::string Kinds()
{
    return "typed\n{\n  top-level 1\n  subpossibilities\n  {\n" + Value("kuid", "kuid") + Value("kind", "string") +
           Value("holvar-build", "float") + Value("count", "int") + Value("ratio", "float") +
           Value("limited", "float",
                 "      validation\n      {\n        range\n        {\n          max 1\n"
                 "        }\n      }\n") +
           Value("flag", "bool") + Value("pick", "listbox", "      source \"colours.txt\"\n") +
           Value("choice", "combobox", "      source \"colours.txt\"\n") +
           Value("level", "intcombobox", "      source \"levels.txt\"\n") + Value("ref", "kuid") +
           Value("browse", "kuidbrowser") + Value("image", "filepath", "      datatype \"image\"\n") +
           Value("model", "filepath", "      datatype \"meshes\"\n") +
           Value("anim", "filepath", "      datatype \"animation\"\n") + Value("doc", "filepath") +
           Value("pos", "vector3") + Value("word", "string-token") + Value("label", "string") +
           Value("note", "doublestring") +
           "    sound\n    {\n      kind \"element\"\n      element-type \"soundbox\"\n    }\n"
           "    string-table\n    {\n      kind \"element\"\n      element-type \"strings\"\n    }\n  }\n}\n";
}

// The soundbox has one fixed tag, file. The strings container uses a tagarray instead, so it takes
// tags under names of the asset's choosing, such as "hello", which the string-token rows need.
const char* const kContainers =
    "soundbox\n{\n  subpossibilities\n  {\n    file\n    {\n      kind \"value\"\n"
    "      type \"string\"\n    }\n  }\n}\nstrings\n{\n  tagarray\n  {\n    kind \"value\"\n"
    "    type \"string\"\n  }\n}\n";

// Runs one configuration through both passes as soon as it is constructed. The installation is
// declared before run, so the definitions exist first and are still there when the run is
// destroyed.
struct TypedRun
{
    explicit TypedRun(const std::string& build, const std::string& tags, nimtest::FixtureAsset files = {})
    {
        // The lists have to be on disk before the Run below is made, since the listbox and
        // combobox tags look up their items in them. The mixed case of "Green" lets a row show
        // that "GREEN" matches.
        nimtest::Write(installation.Folder() / "validation/colours.txt", "red\nGreen\nblue\n");
        nimtest::Write(installation.Folder() / "validation/levels.txt", "1\n2\n");
        // The configuration goes in front of the files of the case. The parameter is a copy, so
        // the caller's list stays as it was.
        files.insert(files.begin(),
                     {"config.txt", "kuid <kuid:12:60>\nkind \"typed\"\nholvar-build " + build + "\n" + tags});
        run = std::make_unique<nimtest::Run>(files);
    }
    nimtest::Installation installation{"", Kinds(), kContainers};
    std::unique_ptr<nimtest::Run> run;
};

TEST(NIMTypedTags, SetUpAndExportFindings)
{
    // The result of the second pass and the level of a finding are separate matters: count 1.5
    // gives a level 3 finding and still expects true, while an empty label gives level 3 and
    // expects false.
    struct Case
    {
        const char* build;
        const char* tags;
        bool secondPass;
        Findings findings;
    };
    // Rows with a build of 3.4 or lower also expect the $nim_obsolete_asset warning, which comes
    // from the build and not from the tag. The build can change the level too: "pink;;grey" is
    // refused at level 3 and fails the second pass at 3.5, but is a level 2 warning that passes at
    // 3.4.
    const Case cases[] = {
        {"3.5", "count -12\nratio -1.5e3\nflag 1\n", true, {}},
        {"3.5", "count 007\n", true, {}},
        {"3.5", "count 1.5\n", true, {{"$nim_container_notinteger", 3}}},
        {"3.5", "count \"-\"\n", true, {{"$nim_container_notinteger", 3}}},
        {"3.5", "ratio \"1.2.3\"\n", true, {{"$nim_container_notfloat", 3}}},
        {"3.5", "flag true\n", true, {{"$nim_container_notboolean", 2}}},
        // List values: a;;b passes when b is listed; a value of no item is emptied.
        {"3.5", "pick \"pink;;blue\"\n", true, {}},
        {"3.5", "pick \"GREEN\"\n", true, {}},
        {"3.5", "pick \"pink;;grey\"\n", false, {{"$nim_container_emptylistbox", 3}}},
        {"3.4", "pick \"pink;;grey\"\n", true, {{"$nim_obsolete_asset", 2}, {"$nim_container_emptylistbox", 2}}},
        {"3.5", "choice \"pink\"\n", true, {{"$nim_container_emptycombobox", 3}}},
        {"3.5", "level 3\n", false, {{"$nim_container_emptycombobox", 3}}},
        {"3.5", "level 2\n", true, {}},
        // KUID texts: "null" until 4.1, the bare form until 3.9, "<NULL>" always.
        {"4.0", "ref null\n", true, {}},
        {"4.1", "ref null\n", true, {{"$nim_strict_kuid", 3}}},
        {"4.1", "ref \"<NULL>\"\n", true, {}},
        {"3.8", "ref 12345:678\n", true, {}},
        {"3.9", "ref 12345:678\n", true, {{"$nim_strict_kuid", 3}}},
        {"3.9", "ref <kuid:12345:678>\n", true, {}},
        {"3.5", "browse <kuid:1:2>\n", true, {}},
        {"3.5", "browse \"\"\n", true, {{"$nim_val_nullkuidwarn", 2}}},
        // File paths by category.
        {"3.5", "image \"Pics\\\\X.texture\"\n", true, {}},
        {"3.5", "image \"y.texture\"\n", true, {{"$nim_container_filenotfound", 3}}},
        {"3.5", "image \"x.png\"\n", true, {{"$nim_container_nopictureext", 3}}},
        {"3.5", "model \"model.obj\"\n", true, {{"$nim_container_nomeshext", 3}}},
        // A mesh is loaded at set-up; the export does not look for it again.
        {"3.5", "model \"absent.im\"\n", true, {{"$nim_mesh_load_mesh", 3}}},
        {"3.5", "anim \"walk.kin\"\n", true, {}},
        {"3.5", "anim \"walk.bvh\"\n", true, {{"$nim_container_noanimationext", 3}}},
        {"3.5", "doc \"readme.txt\"\n", true, {}},
        {"3.5", "doc \"sub/../readme.txt\"\n", true, {}},
        {"3.5", "doc \"missing.txt\"\n", true, {{"$nim_container_filenotfound", 3}}},
        {"3.5", "doc \"\"\n", false, {{"$nim_container_emptystringwarn", 3}}},
        // Vectors count their numbers from build 3.49 on.
        {"3.5", "pos 1,2,3\n", true, {}},
        {"3.5", "pos 1,2\n", false, {{"$nim_val_arraywrongsize", 3}}},
        {"3.4", "pos 1,2\n", true, {{"$nim_obsolete_asset", 2}}},
        // String tokens name a string of the asset's string table.
        {"3.5", "word \"hello\"\nstring-table\n{\n  hello \"Hello\"\n}\n", true, {}},
        {"3.5",
         "word \"bye\"\nstring-table\n{\n  hello \"Hello\"\n}\n",
         false,
         {{"$nim_container_invalid_string_token", 3}}},
        // An empty string of a "sound" container passed before build 3.1.
        {"3.0", "sound\n{\n  file \"\"\n}\n", true, {{"$nim_obsolete_asset", 2}}},
        {"3.1",
         "sound\n{\n  file \"\"\n}\n",
         false,
         {{"$nim_obsolete_asset", 2}, {"$nim_container_emptystringerr", 3}}},
        {"3.5", "label \"\"\n", false, {{"$nim_container_emptystringerr", 3}}},
        {"3.5", "note \"\"\n", true, {{"$nim_container_emptystringwarn", 2}}},
        {"3.5", "stray 1\n", true, {{"$nim_container_nodefinition", 3}}},
        // Every export runs: after a failed float, a later empty string is
        // still reported.
        {"3.5",
         "limited 5\nlabel \"\"\n",
         false,
         {{"$nim_val_notwithinrange", 3}, {"$nim_container_emptystringerr", 3}}},
    };
    for (const Case& c : cases) {
        // The same files serve each row. The path Pics\X.texture is met by pics/x.texture.txt, so
        // case, kind of slash and the .txt ending do not count, and that file names x.tga as its
        // image. There is no walk.kin here, yet its row expects no finding.
        TypedRun typed(
            c.build, c.tags,
            {{"pics/x.texture.txt", "primary=x.tga\n"}, {"pics/x.tga", nimtest::Tga(8, 4)}, {"readme.txt", "hi"}});
        // Holds for each row, including those whose findings arise at set-up: an error there does
        // not stop the first pass.
        EXPECT_TRUE(typed.run->firstPass) << c.tags;
        EXPECT_EQ(typed.run->secondPass, c.secondPass) << c.tags;
        // Compares the complete lists as text, so an additional finding fails the row as much as a
        // missing one.
        EXPECT_EQ(Show(typed.run->Findings()), Show(c.findings)) << c.build << " " << c.tags;
    }
}

// The walk of one level without the upgrade that runs before it (which
// removes these words from old configurations anyway).
TEST(NIMTypedTags, CommentWordsAndObsoleteCategoryTags)
{
    // The findings are written as key/level with a blank after each, and that final blank is part
    // of the expected text.
    struct Case
    {
        float build;
        const char* tags;
        const char* findings;
    };
    const Case cases[] = {
        {2.4f, "rem \"old\"\n! 1\n", ""},
        {2.5f, "rem \"old\"\n", "$nim_container_nodefinition/3 "},
        {2.4f, "other 1\n", "$nim_container_nodefinition/3 "},
        {2.8f, "category-region-1 \"x\"\n", "$nim_container_obsoletetag/2 "},
        {2.9f, "category-era-3 \"x\"\n", "$nim_container_obsoletetag/3 "},
    };
    nimtest::Installation installation{"", Kinds(), kContainers};
    for (const Case& c : cases) {
        NIMLib::DataManager manager;
        // The small addition keeps a build such as 2.9, which a float cannot hold exactly, on the
        // upper side of its limit. The sum 2.901 counts as 2.9 and is far from the next one
        // tested.
        manager.SetBuild(c.build + 0.001f);
        NIMLib::Container root(&manager);
        TagContainer definition;
        ASSERT_TRUE(manager.GetDefinition(Zel::PString("typed"), definition, true));
        // The result stays true for the rows with a level 3 finding, so the findings have to be
        // read from the manager.
        EXPECT_TRUE(root.ValidateContainer(nimtest::Soup(c.tags), definition, &root));
        std::string found;
        for (const NIMLib::ErrorHandlerEntry* entry : manager.GetErrors().GetEntries())
            found += std::string(entry->text.View()) + "/" + std::to_string(entry->level) + " ";
        EXPECT_EQ(found, c.findings) << c.build << " " << c.tags;
    }
}

TEST(NIMTypedTags, TheExportWritesKindsBackAndLowerCasesNames)
{
    // The installation defines "tunnel" but no "bridge", so the asset below, of kind "Bridge", can
    // validate just because the old kind is mapped to the new one.
    nimtest::Installation installation{
        "",
        "tunnel\n{\n  top-level 1\n  subpossibilities\n  {\n" + Value("kind", "string") + Value("height", "float") +
            Value("count", "int") + Value("label", "string") +
            "    names\n    {\n      kind \"element\"\n"
            "      element-type \"names\"\n    }\n  }\n}\n",
        "names\n{\n  tagarray\n  {\n    kind \"value\"\n    type \"stringkuid\"\n  }\n}\n"};
    // Declared before the manager that uses its accessor, and the manager before the root that
    // points to it, so each is destroyed after its user.
    nimtest::AssetFolder folder;
    NIMLib::DataManager manager;
    NIMLib::Container root(&manager);
    // The value 1.5x is neither an int nor a float, and ValidateRoot still has to accept the
    // configuration so that the export can be seen to cope with it.
    TagContainer config = nimtest::Soup("kind \"Bridge\"\nholvar-build 3.5\nheight 3\ncount 1.5x\nlabel \"l\"\n"
                                        "names\n{\n  MyLoco <kuid:1:2>\n}\n");
    manager.SetAccessor(folder.Accessor());
    ASSERT_TRUE(root.ValidateRoot(config));
    // The container works under the mapped kind, while the export below writes the asset's own
    // kind again, in lower case.
    EXPECT_EQ(std::string(root.GetName().TextOrEmpty()), "tunnel");
    TagContainer out = TagContainer::MakeNew();
    root.Export(out);
    EXPECT_EQ(std::string(out.GetString("kind").TextOrEmpty()), "bridge");
    EXPECT_EQ(out.GetInt("count", -1), 1) << "written as its decimal prefix";
    EXPECT_EQ(std::string(out.GetString("label").TextOrEmpty()), "l");
    const TagContainer names = out.GetSoup("names");
    ASSERT_TRUE(names.IsAssigned());
    // The name MyLoco is lower-cased on the way out and its KUID is kept.
    EXPECT_TRUE(names.HasTag("myloco"));
    EXPECT_EQ(names.GetAsKUID("myloco", KUID::Null()), KUID(1, 2, 0));
}

} // namespace
