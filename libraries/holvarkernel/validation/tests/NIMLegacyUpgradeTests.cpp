// The in-memory upgrade of old configurations, step by step.

#include "AssetFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The configuration after the upgrade at the build, in text form.
std::string Upgraded(float build, const char* config, const nimtest::FixtureAsset& files = {},
                     TagContainer* out = nullptr)
{
    // Has to live through the upgrade, which asks the definitions which tag names belong to a top
    // level. It ends with this function, so a test that queries the definitions itself needs its
    // own.
    nimtest::InstalledDefinitions definitions;
    nimtest::AssetFolder folder;
    for (const auto& [name, bytes] : files)
        folder.Put(name, bytes);
    NIMLib::DataManager manager;
    manager.SetAccessor(folder.Accessor());
    // The upgrade goes by the build set here; several configurations below carry no holvar-build
    // tag at all. The small addition keeps 2.9 at or above its limit, while 2.89 becomes 2.891 and
    // stays below it.
    manager.SetBuild(build + 0.001f);
    NIMLib::Container root(&manager);
    TagContainer soup = nimtest::Soup(config);
    // Runs the upgrade alone, without validation, so what the tests see is not touched by any
    // later step.
    root.UpgradeLegacyConfig(soup);
    if (out)
        *out = soup;
    CXStreamDynamicBuffer stream;
    soup.SaveTextToStream(stream);
    std::string text(size_t(stream.GetSize()), '\0');
    // Writing leaves the position at the end of the text; without going back to the start, the
    // read would find nothing.
    stream.Seek(0, 0);
    stream.ReadBytes(text.data(), text.size());
    return text;
}

TEST(NIMLegacyUpgrade, OnlyOldBuildsAreRewritten)
{
    TagContainer soup;
    Upgraded(2.9f, "kind \"scenery\"\nholvar-build 2.9\nrem \"x\"\n", {}, &soup);
    EXPECT_TRUE(soup.HasTag("rem")) << "2.9 is not upgraded";
    Upgraded(2.89f, "kind \"scenery\"\nholvar-build 2.89\nrem \"x\"\n", {}, &soup);
    EXPECT_FALSE(soup.HasTag("rem"));
    // The stored build is raised along with the rewriting, from 2.89 to 2.9, the first build at
    // which the rem tag stays.
    EXPECT_FLOAT_EQ(soup.GetFloat("holvar-build", 0.0f), 2.9f);
    // Empty category tags go up to 3.49.
    Upgraded(3.4f, "kind \"scenery\"\ncategory-region \"\"\ncategory-era \"\"\n", {}, &soup);
    EXPECT_FALSE(soup.HasTag("category-region"));
    EXPECT_FALSE(soup.HasTag("category-era"));
    Upgraded(3.5f, "kind \"scenery\"\ncategory-region \"\"\n", {}, &soup);
    EXPECT_TRUE(soup.HasTag("category-region"));
}

// Numbered regions and eras are gathered from 0 upwards until a number is absent. Regions 0 and 1
// give "AU;NZ", in upper case; region 1 alone is not reached, so the default "00" is set; with 0
// and 2 the walk ends at 1 and category-region-2 stays behind. An era of bare digits gets an "s",
// as 1950 becomes 1950s.
TEST(NIMLegacyUpgrade, TagsOfTheTopLevel)
{
    struct Case
    {
        const char* config;
        const char* tag;
        const char* value; // null: the tag is gone
    };
    // Where an old and a new spelling meet, the winner differs: auteur replaces author, but
    // organisation keeps its value against organization. A script name gets .gs when the file name
    // has no extension; the dot in the folder "sub.d" does not count as one. Names without a
    // letter, such as 123 and __, are dropped, while a_1 stays.
    const Case cases[] = {
        {"category-region-1 \"eu\"\n", "category-region", "00"},
        {"category-region-0 \"au\"\ncategory-region-1 \"nz\"\n", "category-region", "AU;NZ"},
        {"category-region-0 \"au\"\ncategory-region-2 \"nz\"\n", "category-region-2", "nz"},
        {"category-era-0 \"1950\"\ncategory-era-1 \"1960s\"\n", "category-era", "1950s;1960s"},
        {"", "category-era", "1800s"},
        {"rgb \"1,2\"\n", "rgb", nullptr},
        {"rgb \"1,2,3\"\n", "rgb", "1,2,3"},
        {"license \"\"\n", "license", nullptr},
        {"scriptlibrary \"lib\"\n", "script", "lib.gs"},
        {"script \"sub.d/run\"\n", "script", "sub.d/run.gs"},
        {"script \"run.gse\"\n", "script", "run.gse"},
        {"name \"Jo\"\n", "username", "Jo"},
        {"username \"Jo\r\nsecond line\"\n", "username", "Jo"},
        {"auteur \"A\"\nauthor \"B\"\n", "author", "A"},
        {"organization \"O\"\norganisation \"P\"\n", "organisation", "P"},
        {"123 \"x\"\n", "123", nullptr},
        {"__ \"x\"\n", "__", nullptr},
        {"a_1 \"x\"\n", "a_1", "x"},
        {"copyright \"me\"\n", "copyright", nullptr},
        {"asset-thing \"x\"\n", "asset-thing", nullptr},
        {"type \"x\"\n", "type", nullptr},
        {"region \"x\"\n", "region", nullptr},
        {"icon-texture \"i.tga\"\n", "icon-texture", nullptr},
    };
    for (const Case& c : cases) {
        TagContainer soup;
        Upgraded(2.4f, (std::string("kind \"scenery\"\n") + c.config).c_str(), {}, &soup);
        if (!c.value) {
            EXPECT_FALSE(soup.HasTag(c.tag)) << c.config;
            // There is no value to compare, and a std::string must not be compared with a null
            // pointer.
            continue;
        }
        EXPECT_EQ(std::string(soup.GetString(c.tag).TextOrEmpty()), c.value) << c.config;
    }
}

TEST(NIMLegacyUpgrade, StrayWordsAfterTheDescription)
{
    // The walk begins at the tag after the description and ends at the first known one. In the
    // first case made and with go, light ends the walk, and late stays although it is as unknown
    // as the two that went.
    TagContainer soup;
    // "light" is a tag of a top-level definition; "late" is not.
    Upgraded(2.4f, "kind \"scenery\"\ndescription \"A shed\"\nmade \"1\"\nwith \"1\"\nlight 1\nlate 1\n", {}, &soup);
    EXPECT_FALSE(soup.HasTag("made"));
    EXPECT_FALSE(soup.HasTag("with"));
    EXPECT_TRUE(soup.HasTag("light"));
    EXPECT_TRUE(soup.HasTag("late")) << "only the words right after the description";
    // A tag that the top-level definitions share through inheritance is one
    // of theirs: the stray words end there.
    Upgraded(2.4f, "kind \"scenery\"\ndescription \"A shed\"\nmade \"1\"\nauthor \"Jo\"\nlate 1\n", {}, &soup);
    EXPECT_FALSE(soup.HasTag("made"));
    EXPECT_TRUE(soup.HasTag("author"));
    EXPECT_TRUE(soup.HasTag("late"));
    // The definitions that Upgraded installed are gone by now, so the lookups below need an
    // installation of their own.
    nimtest::InstalledDefinitions definitions;
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(Zel::PString("author")));
    EXPECT_TRUE(ValidationDefinitions::IsTopLevelTagName(Zel::PString("light")));
    EXPECT_FALSE(ValidationDefinitions::IsTopLevelTagName(Zel::PString("late")));
}

TEST(NIMLegacyUpgrade, LayoutsOfOldKinds)
{
    TagContainer soup;
    Upgraded(2.4f,
             "kind \"traincar\"\nasset-filename \"loco\"\nbogey <kuid:1:2>\nbogey-2 <kuid:1:3>\n"
             "running-numbers\n{\n}\n",
             {}, &soup);
    // The plain bogey is moved into the container. With no bogey-1, nothing leads on to bogey-2,
    // which therefore stays at the top level.
    const TagContainer bogeys = soup.GetSoup("bogeys");
    ASSERT_TRUE(bogeys.IsAssigned());
    EXPECT_EQ(bogeys.GetTagCount(), 1u) << "the numbered walk starts at 1 and stops there";
    EXPECT_TRUE(soup.HasTag("bogey-2"));
    EXPECT_FALSE(soup.HasTag("running-numbers"));
    // The path is built from asset-filename alone; no such file is in the folder of this test.
    EXPECT_EQ(std::string(soup.GetSoup("mesh-table").GetSoup("shadow").GetString("mesh").TextOrEmpty()),
              "loco_shadow/loco_shadow.pm");

    // Each call hands over a new configuration, so nothing from the case before is left in soup.
    Upgraded(2.4f, "kind \"traincar\"\nrunning-numbers \"1-5\"\n", {}, &soup);
    EXPECT_TRUE(soup.HasTag("running-numbers")) << "a tag, not a container";
    EXPECT_TRUE(soup.GetSoup("bogeys").IsAssigned()) << "set also when empty";
    EXPECT_FALSE(soup.HasTag("mesh-table")) << "no base file name";

    // This kind gets a default mesh of the base name with .pm, where the traincar got a shadow
    // mesh, and it loses its light tag.
    Upgraded(2.4f, "kind \"bogey\"\nasset-filename \"b\"\nlight 1\n", {}, &soup);
    EXPECT_EQ(std::string(soup.GetSoup("mesh-table").GetSoup("default").GetString("mesh").TextOrEmpty()), "b.pm");
    EXPECT_FALSE(soup.HasTag("light"));

    // The kind is recognised in spite of its capital letter. The rgb value is a valid triple,
    // which a scenery asset keeps, but a texture loses it.
    Upgraded(2.4f, "kind \"Texture\"\nasset-filename \"t\"\nrgb \"1,2,3\"\n", {}, &soup);
    EXPECT_EQ(std::string(soup.GetString("texture").TextOrEmpty()), "t.texture");
    EXPECT_FALSE(soup.HasTag("rgb"));

    // The mode's name is lower-cased for the container but keeps its case in the path: "Left"
    // becomes the container left with the mesh Left/Left.im.
    Upgraded(2.4f, "kind \"mojunction\"\nasset-filename \"j\"\nmode0 \"Left\"\nmode1 \"right\"\n", {}, &soup);
    const TagContainer junction = soup.GetSoup("mesh-table");
    EXPECT_EQ(std::string(junction.GetSoup("left").GetString("mesh").TextOrEmpty()), "Left/Left.im");
    EXPECT_EQ(std::string(junction.GetSoup("right").GetString("auto-create").TextOrEmpty()), "0");
    EXPECT_FALSE(soup.HasTag("mode0"));

    // An explicit mesh tag wins over the base name "i". The three camera numbers are filled up
    // with zeros to five and become camera0, which is also made the default.
    Upgraded(2.4f, "kind \"interior\"\nasset-filename \"i\"\nmesh \"cab.im\"\ncamera 1,2,3\n", {}, &soup);
    EXPECT_EQ(std::string(soup.GetSoup("mesh-table").GetSoup("default").GetString("mesh").TextOrEmpty()), "cab.im");
    std::vector<float> camera;
    EXPECT_TRUE(soup.GetSoup("cameralist").GetFloatArray("camera0", camera));
    EXPECT_EQ(camera, (std::vector<float>{1, 2, 3, 0, 0}));
    EXPECT_EQ(soup.GetInt("cameradefault", -1), 0);
}

TEST(NIMLegacyUpgrade, SceneryEffectsAndCrossingTracksFromAttachmentPoints)
{
    std::map<std::string, nimtest::StubMesh> meshes;
    meshes["shed.im"].attachments = {"a.name0", "a.name1", "a.name3"};
    // A track needs both its ends. The pairs road0 and track0 are complete, but track1a has no
    // track1b, so two containers result below.
    meshes["x/cross.im"].attachments = {"a.road0a", "a.road0b", "a.track0a", "a.track0b", "a.track1a"};
    // Has to exist before the upgrade runs, because that opens the meshes to read their attachment
    // points. The map keys are the paths it will ask for: shed.im from the base name, x/cross.im
    // from the base name as folder and the mode as file.
    nimtest::StubMeshes reader(meshes);
    TagContainer soup;
    Upgraded(2.4f, "kind \"scenery\"\nasset-filename \"shed\"\nfontsize 0.3\n", {{"shed.im", "m"}}, &soup);
    const TagContainer effects = soup.GetSoup("mesh-table").GetSoup("default").GetSoup("effects");
    ASSERT_TRUE(effects.IsAssigned());
    EXPECT_EQ(effects.GetTagCount(), 2u) << "a.name0 and a.name1; the count stops at the first gap";
    // Effects are numbered from 0, so "1" is the second name. The font size moves from the top
    // level into the effect.
    EXPECT_EQ(std::string(effects.GetSoup("1").GetString("att").TextOrEmpty()), "a.name1");
    EXPECT_EQ(std::string(effects.GetSoup("1").GetString("fontsize").TextOrEmpty()), "0.3");
    EXPECT_FALSE(soup.HasTag("fontsize"));

    Upgraded(2.4f, "kind \"mocrossing\"\nasset-filename \"x\"\nmode0 \"cross\"\ntrack <kuid:5:6>\nroad <kuid:5:7>\n",
             {{"x/cross.im", "m"}}, &soup);
    const TagContainer attached = soup.GetSoup("attached-track");
    ASSERT_TRUE(attached.IsAssigned());
    EXPECT_EQ(attached.GetTagCount(), 2u);
    // The name of the point decides which tag supplies the KUID: road0 takes 5:7 from road, track0
    // takes 5:6 from track. Vertex 1 is the end with the letter b.
    EXPECT_EQ(attached.GetSoup("road0").GetAsKUID("track", KUID::Null()), KUID(5, 7, 0));
    EXPECT_EQ(attached.GetSoup("track0").GetAsKUID("track", KUID::Null()), KUID(5, 6, 0));
    EXPECT_EQ(std::string(attached.GetSoup("track0").GetSoup("vertices").GetString("1").TextOrEmpty()), "a.track0b");
    EXPECT_FALSE(soup.HasTag("track"));
    EXPECT_FALSE(soup.HasTag("road"));
}

} // namespace
