// The container validators, each bound by a definition written for the test
// and run by the second pass of a whole asset.

#include "AssetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nimtest::FixtureAsset;
using nimtest::Show;
using Findings = std::vector<std::pair<std::string, int32_t>>;

// "name" { kind value type T } for each name.
std::string Values(std::initializer_list<std::pair<const char*, const char*>> values)
{
    // Entries are indented four spaces, as in Element, so the two texts can be joined in either
    // order inside one subpossibilities block.
    std::string text;
    for (const auto& [name, type] : values)
        text += std::string("    ") + name + "\n    {\n      kind \"value\"\n      type \"" + type + "\"\n    }\n";
    return text;
}

// An element tag takes its rules from a container definition: Element("noise", "soundbox") lets an
// asset write a noise block that is checked as a soundbox. The second name must therefore match a
// block in the containers text of the same test.
std::string Element(const char* name, const char* type)
{
    return std::string("    ") + name + "\n    {\n      kind \"element\"\n      element-type \"" + type + "\"\n    }\n";
}

// Binds one validator by name, with an empty body. The two-space indent lets the block sit
// directly inside a kind or a container, beside subpossibilities and not within it.
std::string Validation(const char* validator)
{
    return std::string("  validation\n  {\n    ") + validator + "\n    {\n    }\n  }\n";
}

// A top-level kind "k" with the common tags, more subpossibilities and
// validators of its own.
std::string Kind(const std::string& subs, const char* validator, const char* name = "k")
{
    // The three common tags are the ones RunCases writes into every config.txt, so each kind has
    // to define them. A null validator leaves the validation block out, for tests that hang the
    // validator on a container instead.
    return std::string(name) + "\n{\n  top-level 1\n  subpossibilities\n  {\n" +
           Values({{"kuid", "kuid"}, {"kind", "string"}, {"holvar-build", "float"}}) + subs + "  }\n" +
           (validator ? Validation(validator) : "") + "}\n";
}

// One asset and what the second pass should make of it. The build is part of the case because
// several validators change their level, or whether they look at all, with the holvar-build of the
// asset.
struct Case
{
    const char* what;
    const char* build;
    // Text added at top level after the common tags, so it has to be complete lines with their own
    // line ends.
    std::string tags;
    FixtureAsset files;
    // Stated apart from the findings because neither follows from the other: a level 3 finding can
    // go with a pass that succeeds, as with a sound file that is not there, and a level 2 finding
    // with one that fails, as with a mesh table without a visible mesh.
    bool secondPass;
    Findings findings;
};

// The kind argument must name one of the definitions in kinds. A test can so install two kinds and
// choose which validator judges the asset, as MeshTables does with "k" and "s".
void RunCases(const std::string& kinds, const std::string& containers, const std::vector<Case>& cases,
              const char* kind = "k")
{
    for (const Case& c : cases) {
        // Built anew for each case, so no definition carries over from the one before, and
        // declared ahead of the run, so it is destroyed after it.
        nimtest::Installation installation("", kinds, containers);
        // The cases are const, so the files are copied before config.txt is put in front of them.
        // A case lists only its extra files and never config.txt itself.
        FixtureAsset files = c.files;
        files.insert(files.begin(), {"config.txt", std::string("kuid <kuid:12:70>\nkind \"") + kind +
                                                       "\"\nholvar-build " + c.build + "\n" + c.tags});
        nimtest::Run run(files);
        // A case must get through the first pass, or its second-pass result would say little about
        // the validator. EXPECT lets the remaining cases run after a mismatch, and c.what tells
        // which one it was.
        EXPECT_TRUE(run.firstPass) << c.what;
        EXPECT_EQ(run.secondPass, c.secondPass) << c.what;
        // The names select families of findings: "$nim_val" covers "$nim_val_file_dne", for
        // example. Findings outside these four are not compared, so a case can expect a failed
        // pass and still list no findings.
        EXPECT_EQ(Show(run.FindingsOf({"$nim_val", "$nim_container", "$nim_lod", "$nim_procedural"})), Show(c.findings))
            << c.what;
    }
}

// The tag's extension decides the path. A plain image is a level 2 finding at 3.4 if the file
// exists and level 3 if not, while at 3.5 it is level 3 even when present. For other names the
// extension gives way to .texture or .texture.txt, so "foo.bar" is met by foo.texture. "Foo.BMP"
// shows that an upper-case extension still counts as a plain image.
TEST(NIMContainerValidators, TextureFiles)
{
    const std::string kinds =
        Kind(Values({{"texture", "string"}, {"asset-filename", "string"}}), "hasvalidtexturefile");
    RunCases(kinds, "",
             {
                 {"a plain image at 3.4",
                  "3.4",
                  "texture \"foo.tga\"\n",
                  {{"foo.tga", "x"}},
                  true,
                  {{"$nim_val_texturefilewrongformat", 2}}},
                 {"a missing plain image at 3.4",
                  "3.4",
                  "texture \"foo.tga\"\n",
                  {},
                  false,
                  {{"$nim_val_texturefilewrongformat", 3}}},
                 {"a plain image at 3.5",
                  "3.5",
                  "texture \"Foo.BMP\"\n",
                  {{"foo.bmp", "x"}},
                  false,
                  {{"$nim_val_texturefilewrongformat", 3}}},
                 // Passes here; the texture checks refuse a compiled texture without its description.
                 {"a compiled texture", "3.5", "texture \"foo.bar\"\n", {{"foo.texture", "x"}}, false, {}},
                 {"a texture description",
                  "3.5",
                  "texture \"foo\"\n",
                  {{"foo.texture.txt", "primary=foo.tga\n"}, {"foo.tga", nimtest::Tga(4, 4)}},
                  true,
                  {}},
                 {"neither", "3.5", "texture \"foo.bar\"\n", {}, false, {{"$nim_val_texturefiledne", 3}}},
                 {"no texture tag", "3.5", "", {}, false, {{"$nim_val_texturefilenotspecified", 3}}},
             });
}

TEST(NIMContainerValidators, MeshTables)
{
    // Each entry of a mesh-table is checked as an m, whatever its name, so the tests are free to
    // call entries default, other or shadow.
    const std::string containers = "mesh-table\n{\n  array-element\n  {\n    container-type0 \"m\"\n  }\n}\n"
                                   "m\n{\n  subpossibilities\n  {\n" +
                                   Values({{"auto-create", "string"}}) + "  }\n}\n";
    // Two kinds with the same tags but different validators, so the same table can be judged once
    // for a visible mesh and once for a shadow.
    const std::string kinds = Kind(Element("mesh-table", "mesh-table"), "meshtablehasvisiblemesh") +
                              Kind(Element("mesh-table", "mesh-table"), "meshtablehasshadow", "s");
    // The second entry has no auto-create at all, so with "0" the table holds both ways of not
    // being visible, and with "1" a single visible mesh is enough.
    const std::string table = "mesh-table\n{\n  default\n  {\n    auto-create \"%A\"\n  }\n  other\n  {\n  }\n}\n";
    const auto with = [&table](const char* autoCreate) {
        // Works on a copy, so the %A marker is still there for the next call. The 2 is the length
        // of the marker, not of the value put in.
        std::string t = table;
        t.replace(t.find("%A"), 2, autoCreate);
        return t;
    };
    RunCases(kinds, containers,
             {
                 {"auto-create 0 and none", "3.5", with("0"), {}, false, {{"$nim_val_no_visible_mesh", 2}}},
                 {"auto-create 1", "3.5", with("1"), {}, true, {}},
                 {"no mesh table", "3.5", "", {}, true, {}},
             });
    // With auto-create 1 the table satisfied the other validator; here it fails because no entry
    // is named shadow. The shadow entry passes without any auto-create.
    RunCases(kinds, containers,
             {
                 {"no shadow", "3.5", with("1"), {}, false, {{"$nim_val_shadow_missing", 2}}},
                 {"a shadow", "3.5", "mesh-table\n{\n  shadow\n  {\n  }\n}\n", {}, true, {}},
             },
             "s");
}

// Makes ten digit files per font and can leave one out. The skip index counts through all fonts,
// font times ten plus digit: 15 with two fonts drops alphanumber_5b.tga, and 59 with six drops
// alphanumber_9f.tga. The default -1 matches no index. More than 26 fonts would run past the
// letter z.
FixtureAsset FontFiles(int fonts, int skip = -1)
{
    FixtureAsset files;
    int n = 0;
    for (int f = 0; f < fonts; ++f) {
        // The running index goes up in the loop header, so the continue below still advances it
        // and only one file is left out.
        for (int d = 0; d <= 9; ++d, ++n) {
            if (n == skip)
                continue;
            // A single font has no letter in its file names; with two or more, even the first gets
            // one, as in alphanumber_0a.tga. The cast to char is needed because 'a' + f is an int,
            // which cannot be joined to a string.
            const std::string name = fonts == 1 ? "alphanumber_" + std::to_string(d) + ".tga"
                                                : "alphanumber_" + std::to_string(d) + char('a' + f) + ".tga";
            // The folder is the fonts-path value with _alpha_numbers added, so this "nums" has to
            // agree with the path in the test below.
            files.emplace_back("nums_alpha_numbers/" + name, "x");
        }
    }
    return files;
}

// Too many fonts is only a level 2 finding and does not end the search: six fonts with all 60
// files pass, and with the last file gone both findings appear. An absent fonts tag passes without
// a look at the folder, while a count without fonts-path fails.
TEST(NIMContainerValidators, RunningNumberFonts)
{
    const std::string kinds = Kind(Values({{"fonts", "int"}, {"fonts-path", "string"}}), "validaterunningnumberfonts");
    const std::string path = "fonts-path \"nums\"\n";
    RunCases(
        kinds, "",
        {
            {"one font, ten files", "3.6", "fonts 1\n" + path, FontFiles(1), true, {}},
            {"one font, a file missing",
             "3.6",
             "fonts 1\n" + path,
             FontFiles(1, 4),
             false,
             {{"$nim_val_missing_font_file", 3}}},
            {"two fonts", "3.6", "fonts 2\n" + path, FontFiles(2), true, {}},
            {"two fonts, one of them short",
             "3.6",
             "fonts 2\n" + path,
             FontFiles(2, 15),
             false,
             {{"$nim_val_missing_font_file", 3}}},
            {"six fonts warn and are looked for",
             "3.6",
             "fonts 6\n" + path,
             FontFiles(6),
             true,
             {{"$nim_val_too_many_fonts", 2}}},
            {"six fonts, a file missing",
             "3.6",
             "fonts 6\n" + path,
             FontFiles(6, 59),
             false,
             {{"$nim_val_too_many_fonts", 2}, {"$nim_val_missing_font_file", 3}}},
            // The letters end at 'z': a negative or huge count asks for 26 fonts.
            {"a negative count", "3.6", "fonts -1\n" + path, FontFiles(26), true, {{"$nim_val_too_many_fonts", 2}}},
            {"27 fonts", "3.6", "fonts 27\n" + path, FontFiles(26), true, {{"$nim_val_too_many_fonts", 2}}},
            {"below 3.59 nothing is looked for", "3.5", "fonts 1\n", {}, true, {}},
            {"no folder", "3.6", "fonts 1\n", {}, false, {{"$nim_val_missing_font_dir", 3}}},
            {"no fonts", "3.6", "", {}, true, {}},
        });
}

TEST(NIMContainerValidators, DuplicateStretches)
{
    // The validator is bound to tracks, the parent, and not to stretch, because a duplicate can
    // only be seen by comparing the entries with each other.
    const std::string containers =
        "tracks\n{\n  array-element\n  {\n    container-type0 \"stretch\"\n  }\n" + Validation("noduplicatestretches") +
        "}\nstretch\n{\n  subpossibilities\n  {\n" + Element("vertices", "vertices") +
        "  }\n}\nvertices\n{\n  tagarray\n  {\n    kind \"value\"\n    type \"string\"\n  }\n}\n";
    const std::string kinds = Kind(Element("tracks", "tracks"), nullptr);
    // Stretch 1 is always a then b; the arguments set only stretch 0. Vertices are compared in
    // order, so ("a", "b") is a duplicate and ("b", "a") is not.
    const auto tracks = [](const char* first, const char* second) {
        return std::string("tracks\n{\n  0\n  {\n    vertices\n    {\n      0 \"") + first + "\"\n      1 \"" + second +
               "\"\n    }\n  }\n  1\n  {\n    vertices\n    {\n      0 \"a\"\n      1 \"b\"\n    }\n  }\n}\n";
    };
    RunCases(kinds, containers,
             {
                 {"a then b twice", "3.5", tracks("a", "b"), {}, false, {{"$nim_container_duplicate_stretch", 3}}},
                 {"b then a is another stretch", "3.5", tracks("b", "a"), {}, true, {}},
             });
}

TEST(NIMContainerValidators, SoundsAndTheirFiles)
{
    // The length is given because the literal contains zero bytes, and without it the string would
    // end at the first one, after 5 bytes. The sizes inside agree with it: 0x28 is 40, the 48
    // bytes less the first 8, and the data size 4 covers "abcd". Changing the sound data means
    // changing all three.
    const std::string wave =
        std::string("RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
                    "data\x04\0\0\0abcd",
                    48);
    const std::string containers = "soundbox\n{\n  subpossibilities\n  {\n" +
                                   Values({{"distance", "string"}, {"ambient", "string"}}) + Element("sound", "files") +
                                   "  }\n" + Validation("soundisvalid") +
                                   "}\nfiles\n{\n  tagarray\n  {\n    kind \"value\"\n    type \"string\"\n  }\n}\n";
    const std::string kinds = Kind(Element("noise", "soundbox"), nullptr);
    // The tags go in as they are, so they need their own indent and line end; an empty string
    // leaves out both distance and ambient.
    const auto noise = [](const char* tags, const char* file) {
        return std::string("noise\n{\n") + tags + "  sound\n  {\n    0 \"" + file + "\"\n  }\n}\n";
    };
    // The file gone.wav is never supplied, so a file finding shows that the validator got as far
    // as the files. At 3.4 the absent distance is level 3 and ends the check before that; at 3.3
    // it is level 2 and the file is reported too. A file that is absent or does not read gives
    // level 3 at 3.8, yet the pass succeeds.
    RunCases(
        kinds, containers,
        {
            {"a wave that reads", "3.8", noise("  distance \"1,2\"\n", "a.wav"), {{"a.wav", wave}}, true, {}},
            {"an ambient sound needs no distance",
             "3.8",
             noise("  ambient \"1\"\n", "a.wav"),
             {{"a.wav", wave}},
             true,
             {}},
            {"no distance at 3.4 stops", "3.4", noise("", "gone.wav"), {}, false, {{"$nim_container_missingtag", 3}}},
            {"no distance at 3.3 goes on",
             "3.3",
             noise("", "gone.wav"),
             {},
             true,
             {{"$nim_container_missingtag", 2}, {"$nim_val_file_dne", 2}}},
            {"a missing file at 3.8",
             "3.8",
             noise("  distance \"1\"\n", "gone.wav"),
             {},
             true,
             {{"$nim_val_file_dne", 3}}},
            {"a file that is no wave",
             "3.8",
             noise("  distance \"1\"\n", "a.wav"),
             {{"a.wav", "RIFF junk"}},
             true,
             {{"$nim_val_sound_file_load_failed", 3}}},
            {"an empty file name",
             "3.8",
             noise("  distance \"1\"\n", ""),
             {},
             false,
             {{"$nim_container_emptystringerr", 3}, {"$nim_container_emptystringwarn", 3}}},
        });
}

TEST(NIMContainerValidators, LevelsOfDetail)
{
    // Sets the polygon count reported for each mesh name. The object is not handed to RunCases, so
    // it has to stay alive in this scope until all cases have run.
    nimtest::StubMeshes meshes({{"l0.im", 1000}, {"l1.im", 900}, {"l2.im", 400}, {"big2.im", 600}});
    // validlod is bound to the single mesh, not to the table, which is why its findings repeat:
    // three meshes give three rounds. The table has no definition for mesh-detail-level-count, and
    // every case expects one nodefinition finding.
    const std::string containers =
        "mesh-table\n{\n  array-element\n  {\n    container-type0 \"m\"\n  }\n}\n"
        "m\n{\n  subpossibilities\n  {\n    mesh\n    {\n      kind \"value\"\n      type \"filepath\"\n"
        "      datatype \"mesh\"\n    }\n" +
        Values({{"lod-level", "int"}, {"mesh-season", "int"}}) + "  }\n" + Validation("validlod") + "}\n";
    const std::string kinds = Kind(Element("mesh-table", "mesh-table"), nullptr);
    // Levels 0 and 1 are fixed at 1000 and 900 polygons, too small a drop, so the incorrect_poly
    // finding comes up whenever the levels are examined. The arguments vary the declared count and
    // the mesh at level 2.
    const auto table = [](const char* levels, const char* last) {
        return std::string("mesh-table\n{\n  mesh-detail-level-count ") + levels +
               "\n  a\n  {\n    mesh \"l0.im\"\n    lod-level 0\n  }\n  b\n  {\n    mesh \"l1.im\"\n    lod-level 1\n"
               "  }\n  c\n  {\n    mesh \"" +
               last + "\"\n    lod-level 2\n  }\n}\n";
    };
    // The contents are only placeholders, since the polygon counts come from the stub. A name used
    // here must also be listed there.
    const FixtureAsset files = {{"l0.im", "m"}, {"l1.im", "m"}, {"l2.im", "m"}, {"big2.im", "m"}};
    // At the last level 400 polygons are accepted and 600 are not. That finding is level 2 at 3.5
    // and level 3 at 3.8, but the pass succeeds in both. The expected lists add up as 1 + 3 × 1 =
    // 4 findings for l2.im and 1 + 3 × 2 = 7 for big2.im. A count of 9 fails the pass and brings
    // no polygon findings.
    RunCases(
        kinds, containers,
        {
            // Each mesh runs the validator over all meshes of the asset: once per mesh.
            {"900 after 1000",
             "3.5",
             table("3", "l2.im"),
             files,
             true,
             {{"$nim_container_nodefinition", 3},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_incorrect_poly", 3}}},
            {"600 at the last level",
             "3.5",
             table("3", "big2.im"),
             files,
             true,
             {{"$nim_container_nodefinition", 3},
              {"$nim_lod_performance_high_poly", 2},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_high_poly", 2},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_high_poly", 2},
              {"$nim_lod_performance_incorrect_poly", 3}}},
            {"600 at the last level from 3.8",
             "3.8",
             table("3", "big2.im"),
             files,
             true,
             {{"$nim_container_nodefinition", 3},
              {"$nim_lod_performance_high_poly", 3},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_high_poly", 3},
              {"$nim_lod_performance_incorrect_poly", 3},
              {"$nim_lod_performance_high_poly", 3},
              {"$nim_lod_performance_incorrect_poly", 3}}},
            {"a count outside 1 to 8", "3.5", table("9", "l2.im"), files, false, {{"$nim_container_nodefinition", 3}}},
        });
}

TEST(NIMContainerValidators, ProceduralTrack)
{
    // The m container is empty because this validator goes by the names of the mesh entries, such
    // as checkrail or sleeper_single, and not by what they hold.
    const std::string containers = "mesh-table\n{\n  array-element\n  {\n    container-type0 \"m\"\n  }\n}\nm\n{\n}\n";
    const std::string kinds = Kind(Values({{"track-type", "string"},
                                           {"track-gauge", "float"},
                                           {"check-gauge", "float"},
                                           {"rail-width", "float"},
                                           {"checkrail-body-length", "float"}}) +
                                       Element("mesh-table", "mesh-table"),
                                   "proceduraltrackassetchecks", "procedural-track");
    // The track-type selects the rules. Ballast wants the two gauges and objects to rail-width; a
    // rail wants rail-width and objects to sleepers; the default type accepts rail-width without a
    // finding. Only a checkrail mesh without checkrail-body-length fails the pass. That case also
    // leaves out rail-width, which adds the level 2 finding.
    RunCases(kinds, containers,
             {
                 {"the default type", "3.5", "track-type \"default\"\nrail-width 1\n", {}, true, {}},
                 {"ballast without gauges",
                  "3.5",
                  "track-type \"ballast\"\n",
                  {},
                  true,
                  {{"$nim_proceduralasset_missing_tags", 2}}},
                 {"ballast with a rail tag",
                  "3.5",
                  "track-type \"ballast\"\ntrack-gauge 1\ncheck-gauge 1\nrail-width 1\n",
                  {},
                  true,
                  {{"$nim_proceduralasset_tags_misplaced", 2}}},
                 {"a rail with a checkrail and no length",
                  "3.5",
                  "track-type \"rail-left\"\nmesh-table\n{\n  checkrail\n  {\n  }\n}\n",
                  {},
                  false,
                  {{"$nim_proceduralasset_mesh_present_tag_missing", 3}, {"$nim_proceduralasset_missing_tag", 2}}},
                 {"a rail in order",
                  "3.5",
                  "track-type \"rail-right\"\nrail-width 1\ncheckrail-body-length 3\nmesh-table\n{\n  checkrail\n  {\n"
                  "  }\n}\n",
                  {},
                  true,
                  {}},
                 {"sleepers in a rail",
                  "3.5",
                  "track-type \"rail-right\"\nrail-width 1\nmesh-table\n{\n  sleeper_single\n  {\n  }\n}\n",
                  {},
                  true,
                  {{"$nim_proceduralasset_mesh_misplaced", 2}}},
             },
             "procedural-track");
}

TEST(NIMContainerValidators, TargetsPreviewsAndAncestors)
{
    // Written out by hand because Validation binds a single validator and this box needs two in
    // one block.
    const std::string containers = "box\n{\n  subpossibilities\n  {\n" + Values({{"track", "string"}}) + "  }\n" +
                                   "  validation\n  {\n    tracksoundhastarget\n    {\n    }\n"
                                   "    validpropertybindings\n    {\n    }\n  }\n}\n";
    const std::string kinds = Kind(Element("box", "box"), nullptr);
    // Both cases fail because of the bindings, so the target check shows only in the findings: the
    // empty track adds a level 2 notarget, and "t" adds none.
    RunCases(kinds, containers,
             {
                 // Bindings need a container three levels up: this one has none.
                 {"no target",
                  "3.5",
                  "box\n{\n  track \"\"\n}\n",
                  {},
                  false,
                  {{"$nim_container_emptystringerr", 3}, {"$nim_val_tracksound_notarget", 2}}},
                 {"a target", "3.5", "box\n{\n  track \"t\"\n}\n", {}, false, {}},
             });
    // The alias and parent-asset tags are defined so that the cases can set them. Either one makes
    // the validator skip its search, so no preview finding is expected although the asset has no
    // mesh.
    const std::string preview = Kind(Values({{"alias", "kuid"}, {"parent-asset", "kuid"}}), "hasvalidpreviewmesh");
    // An absent preview mesh is level 3 but does not fail the pass. A file named default.im is
    // enough without any mesh table, so no container definitions are needed.
    RunCases(preview, "",
             {
                 {"no preview mesh", "3.5", "", {}, true, {{"$nim_val_preview_mesh_missing", 3}}},
                 {"the default mesh", "3.5", "", {{"default.im", "m"}}, true, {}},
                 {"an alias is not looked at", "3.5", "alias <kuid:1:1>\n", {}, true, {{"$nim_container_alias", 2}}},
                 {"nor a parent asset", "3.5", "parent-asset <kuid:1:1>\n", {}, true, {}},
             });
}

} // namespace
