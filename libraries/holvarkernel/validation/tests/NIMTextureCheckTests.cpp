// The texture files of an asset, checked in the second pass: descriptions,
// their images and compiled textures, through the installation's definitions.

#include "AssetFixtures.h"
#include "entry/NIMValidationServices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using nimtest::FixtureAsset;
using nimtest::Show;
using nimtest::Tga;
using Findings = std::vector<std::pair<std::string, int32_t>>;

// Makes a complete asset out of the few files a case is about, so that the build and those files
// are what varies between cases.
FixtureAsset Scenery(const char* build, FixtureAsset files)
{
    // The list is taken by value, so the two common files go in front of a copy and the caller's
    // own list is left alone.
    files.insert(files.begin(), {{"config.txt", nimtest::SceneryConfig(build, nimtest::kEra)}, {"model.im", "mesh"}});
    return files;
}

// These are beginnings of keys, not whole ones: "$nim_missingcube" stands for
// "$nim_missingcubemapimages", for example. A new texture finding that starts differently needs an
// entry here, or these tests will not see it.
const char* const kTextureKeys[] = {"$nim_texture",   "$nim_duplicatetexture", "$nim_non_ansi",      "$nim_missingcube",
                                    "$nim_noprimary", "$nim_primaryalpha",     "$nim_binary_texture"};

// The keys are passed one by one, so an entry added to the array must be added here too.
Findings TextureFindings(const nimtest::Run& run)
{
    return run.FindingsOf({kTextureKeys[0], kTextureKeys[1], kTextureKeys[2], kTextureKeys[3], kTextureKeys[4],
                           kTextureKeys[5], kTextureKeys[6]});
}

TEST(NIMTextureChecks, DescriptionsAndTheirImages)
{
    // Declared outside the loop, so it is in place for every run below.
    nimtest::InstalledDefinitions definitions;
    // Five faces, with back left out; the next line adds the sixth to make a full set.
    const std::string cube = "cubemap=1\nleft=l.tga\nright=r.tga\ntop=t.tga\nbottom=b.tga\nfront=f.tga\n";
    const std::string faces = cube + "back=k.tga\n";
    struct Case
    {
        const char* what;
        FixtureAsset asset;
        // In these cases the second pass holds exactly where no finding is expected, so a finding
        // of level 2 goes with a failed pass just as one of level 3 does.
        bool secondPass;
        Findings findings;
    };
    // Sides must be powers of two, so 100 x 64 and 256 x 100 are reported, while 64 x 32 passes
    // because a plain texture need not be square. A one-colour image of 16 x 16 rises from level 2
    // at 3.5 to level 3 at 3.6, but one of 8 x 8 is still level 2 at 4.0. In the case of the face
    // that is not square only l.tga exists, and the five absent faces add no findings.
    const Case cases[] = {
        {"a compiled texture alone at 2.8",
         Scenery("2.8", {{"x.texture", "compiled"}}),
         false,
         {{"$nim_duplicatetexture", 2}}},
        {"a compiled texture alone at 2.9",
         Scenery("2.9", {{"x.texture", "compiled"}}),
         false,
         {{"$nim_duplicatetexture", 3}}},
        {"a compiled texture with its description",
         Scenery("3.5", {{"x.texture", "compiled"}, {"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(64, 32)}}),
         true,
         {}},
        {"in a subfolder",
         Scenery("3.5", {{"sub/x.texture.txt", "Primary=X.TGA\n"}, {"sub/x.tga", Tga(100, 64)}}),
         false,
         {{"$nim_texture_notpower2", 3}}},
        {"one colour, 8 x 8, at 4.0",
         Scenery("4.0", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(8, 8, true)}}),
         false,
         {{"$nim_texture_uniformcolor", 2}}},
        {"one colour, 16 x 16, at 3.6",
         Scenery("3.6", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(16, 16, true)}}),
         false,
         {{"$nim_texture_uniformcolor", 3}}},
        {"one colour, 16 x 16, at 3.5",
         Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(16, 16, true)}}),
         false,
         {{"$nim_texture_uniformcolor", 2}}},
        {"a cube map of five faces at 4.2",
         Scenery("4.2", {{"c.texture.txt", cube}}),
         false,
         {{"$nim_missingcubemapimages", 3}}},
        {"the same file at 4.1 is a plain texture",
         Scenery("4.1", {{"c.texture.txt", cube}}),
         false,
         {{"$nim_noprimarytexture", 3}}},
        {"a cube face missing from the asset",
         Scenery("4.2", {{"c.texture.txt", faces},
                         {"l.tga", Tga(32, 32)},
                         {"r.tga", Tga(32, 32)},
                         {"t.tga", Tga(32, 32)},
                         {"f.tga", Tga(32, 32)},
                         {"k.tga", Tga(32, 32)}}),
         false,
         {{"$nim_texture_missing_alpha", 3}}},
        {"cube faces of two sizes",
         Scenery("4.2", {{"c.texture.txt", faces},
                         {"l.tga", Tga(32, 32)},
                         {"r.tga", Tga(32, 32)},
                         {"t.tga", Tga(64, 64)},
                         {"b.tga", Tga(32, 32)},
                         {"f.tga", Tga(32, 32)},
                         {"k.tga", Tga(32, 32)}}),
         false,
         {{"$nim_texture_notsamedimensions", 3}}},
        {"a cube face that is not square",
         Scenery("4.2", {{"c.texture.txt", faces}, {"l.tga", Tga(32, 16)}}),
         false,
         {{"$nim_texture_notsquare", 3}}},
        {"a non-ANSI line, and the images are still looked at",
         Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n# caf\xE9\n"}, {"x.tga", Tga(256, 100)}}),
         false,
         {{"$nim_non_ansi_texture", 3}, {"$nim_texture_notpower2", 3}}},
        {"primary and alpha of two sizes",
         Scenery("3.5",
                 {{"x.texture.txt", "primary=x.tga\nalpha=a.tga\n"}, {"x.tga", Tga(64, 64)}, {"a.tga", Tga(32, 64)}}),
         false,
         {{"$nim_primaryalpha_notsamesize", 3}}},
        {"a png is not read",
         Scenery("3.5", {{"x.texture.txt", "primary=x.png\n"}, {"x.png", "\x89PNG"}}),
         false,
         {{"$nim_texture_failedload", 3}}},
        {"a tga that does not decode",
         Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", "not an image"}}),
         false,
         {{"$nim_texture_failedload", 3}}},
        {"a missing primary",
         Scenery("3.5", {{"x.texture.txt", "primary=gone.tga\n"}}),
         false,
         {{"$nim_texture_missing_primary", 3}}},
        // Image paths are the description's folder joined with the canonical value.
        {"a path with backslashes",
         Scenery("3.5", {{"t/x.texture.txt", "primary=\\Sub\\X.TGA\n"}, {"t/sub/x.tga", Tga(16, 16)}}),
         true,
         {}},
        {"a description too large to be one",
         Scenery("3.5", {{"x.texture.txt", std::string(1100000, 'a')}}),
         false,
         {{"$nim_texture_failedload", 3}}},
    };
    for (const Case& c : cases) {
        nimtest::Run run(c.asset);
        // The first pass holds for all cases, broken images included; what is wrong with a texture
        // shows only in the second.
        EXPECT_TRUE(run.firstPass) << c.what;
        EXPECT_EQ(run.secondPass, c.secondPass) << c.what;
        // Both sides are turned into text by Show before they are compared.
        EXPECT_EQ(Show(TextureFindings(run)), Show(c.findings)) << c.what;
    }
}

TEST(NIMTextureChecks, ACommittedAssetCarriesItsCompiledTextures)
{
    nimtest::InstalledDefinitions definitions;
    struct Case
    {
        const char* what;
        // Passed to Run as its second argument; the first two cases hold the same files and differ
        // only in this.
        bool committed;
        FixtureAsset asset;
        Findings findings;
    };
    // The image is 8 x 4, both powers of two, so its size adds no finding. What decides is whether
    // x.texture lies beside the description, and that is asked only of a committed asset.
    const Case cases[] = {
        {"committed, not compiled",
         true,
         Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(8, 4)}}),
         {{"$nim_binary_texture_conversion_failed", 3}}},
        {"open for editing", false, Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(8, 4)}}), {}},
        {"committed and compiled",
         true,
         Scenery("3.5", {{"x.texture.txt", "primary=x.tga\n"}, {"x.tga", Tga(8, 4)}, {"x.texture", "compiled"}}),
         {}},
        // A description that fails is not looked at further.
        {"committed, the description fails",
         true,
         Scenery("3.5", {{"x.texture.txt", "primary=gone.tga\n"}}),
         {{"$nim_texture_missing_primary", 3}}},
    };
    for (const Case& c : cases) {
        nimtest::Run run(c.asset, c.committed);
        EXPECT_EQ(Show(TextureFindings(run)), Show(c.findings)) << c.what;
    }
}

} // namespace

namespace {

// Installed assets by KUID, each a folder of its own; one replaces another.
class InstalledMeshAssets : public NIMLib::ValidationServices
{
public:
    // Installs itself for as long as it lives. The destructor installs null, not whatever was
    // there before, so two of these should not overlap.
    InstalledMeshAssets() { NIMLib::ValidationServices::Install(this); }
    ~InstalledMeshAssets() override { NIMLib::ValidationServices::Install(nullptr); }
    // Compares the whole KUID, so asking for one version does not open the folder of another.
    CXAutoReference<HolvarAssetAccessor> OpenAssetAccessor(const KUID& kuid) override
    {
        for (auto& [k, folder] : assets) {
            if (k == kuid)
                return folder->Accessor();
        }
        // An asset that is not installed gives an empty reference; the case with 9:9 depends on
        // this.
        return CXAutoReference<HolvarAssetAccessor>();
    }
    // Only 7:1:0 has a replacement, 7:1:2; any other KUID comes back unchanged.
    KUID ResolveReplacement(const KUID& kuid) override { return kuid == KUID(7, 1, 0) ? KUID(7, 1, 2) : kuid; }
    // Each folder is held by pointer, so it stays where it is when the vector grows.
    std::vector<std::pair<KUID, std::unique_ptr<nimtest::AssetFolder>>> assets;
};

TEST(NIMAliasMeshes, FilePathsNameFilesOfTheMeshAsset)
{
    // A kind with just the tags this test needs. The mesh tag is a file path of datatype "meshes",
    // and mesh-asset names the asset in which that file is looked for.
    const std::string kinds =
        "k\n{\n  top-level 1\n  subpossibilities\n  {\n    kuid\n    {\n      kind \"value\"\n"
        "      type \"kuid\"\n    }\n    kind\n    {\n      kind \"value\"\n      type \"string\"\n"
        "    }\n    holvar-build\n    {\n      kind \"value\"\n      type \"float\"\n    }\n"
        "    mesh-asset\n    {\n      kind \"value\"\n      type \"kuid\"\n    }\n"
        "    mesh\n    {\n      kind \"value\"\n      type \"filepath\"\n"
        "      datatype \"meshes\"\n    }\n  }\n}\n";
    // Must be declared before the runs in the loop, which look up the mesh assets through it.
    InstalledMeshAssets installed;
    installed.assets.emplace_back(KUID(7, 1, 0), std::make_unique<nimtest::AssetFolder>());
    installed.assets.back().second->Put("body.im", "m");
    // The tag value "cab.lm" is matched by this file with .txt at its end. It exists only in the
    // replaced version, so the finding is about the latest version and not a plain "not found".
    installed.assets.back().second->Put("cab.lm.txt", "m");
    installed.assets.emplace_back(KUID(7, 1, 2), std::make_unique<nimtest::AssetFolder>());
    installed.assets.back().second->Put("body.im", "m");
    // Installed but empty: the asset can be opened and the mesh is missing from it, unlike 9:9,
    // which is not installed at all.
    installed.assets.emplace_back(KUID(7, 2, 0), std::make_unique<nimtest::AssetFolder>());
    struct Case
    {
        const char* tags;
        const char* findings;
    };
    // "Body.im" finds body.im in both versions of 7:1, so letter case does not matter. With 9:9
    // there is nothing to look in, and no finding is made about the mesh. An empty mesh-asset is
    // reported as not specified, although body.im exists in other assets.
    const Case cases[] = {
        {"mesh-asset <kuid:7:1>\nmesh \"Body.im\"\n", ""},
        {"mesh-asset <kuid:7:2>\nmesh \"body.im\"\n", "$nim_alias_mesh_not_found/3 "},
        // The replacement of 7:1 lacks cab.lm.txt.
        {"mesh-asset <kuid:7:1>\nmesh \"cab.lm\"\n", "$nim_alias_mesh_not_found_latest_vers/3 "},
        {"mesh-asset <kuid:9:9>\nmesh \"anything.im\"\n", ""},
        {"mesh-asset \"\"\nmesh \"body.im\"\n", "$nim_alias_mesh_not_specified/3 "},
    };
    for (const Case& c : cases) {
        // Built before the run in each case, because the run needs the kind "k" from it.
        nimtest::Installation installation("", kinds, "");
        nimtest::Run run({{"config.txt", std::string("kuid <kuid:12:80>\nkind \"k\"\nholvar-build 3.5\n") + c.tags}});
        EXPECT_TRUE(run.firstPass) << c.tags;
        EXPECT_EQ(Show(run.Findings()), c.findings) << c.tags;
        // Set in every case, even when the mesh asset is empty, not installed or lacks the file.
        EXPECT_TRUE(run.manager.meshesFromOtherAsset) << c.tags;
    }
}

} // namespace
