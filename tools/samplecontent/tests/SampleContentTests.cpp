#include "IndexedMeshWriter.h"
#include "LogCapture.h"
#include "MapObjectItemServices.h"
#include "Objects.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindItemServices.h"
#include "objects/MapKindSpec.h"
#include "objects/MapKindSpecFactories.h"
#include "objects/MapKindWorld.h"
#include "junctions/MOJunction.h"
#include "manager/SpecsManager.h"
#include "scenery/MOCrossing.h"
#include "signals/MOSignal.h"
#include "streams/CXStreamDynamicBuffer.h"
#include "trackside/MOTrackside.h"
#include "trackside/MOTracksideSpecParams.h"
#include "SampleContent.h"
#include "SampleHUD.h"
#include "TestSupport.h"
#include "chunks/IndexedMeshFile.h"
#include "graph/TrackItemServices.h"
#include "graph/TrackStretch.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/Ground.h"
#include "ground/GroundHost.h"
#include "SampleRoute.h"
#include "storage/HolvarAssetAccessorFolder.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string CommittedFolder()
{
    return std::string(VOSK_SOURCE_DIR) + "/data/sample";
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file below a folder, by its path relative to the folder.
std::map<std::string, std::vector<uint8_t>> Tree(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).generic_string()] = ReadBytes(entry.path());
    return files;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return v;
}

// A compiled texture of the sample: 16 by 16, uncompressed, five levels; its
// level 0 holds the asset's colour inside a darker frame.
void CheckCompiledTexture(const std::vector<uint8_t>& t, const samplecontent::SampleAsset& asset,
                          const std::string& named)
{
    ASSERT_GE(t.size(), 44u) << named;
    EXPECT_EQ(U32At(t, 0), texturefile::kMagic) << named;
    EXPECT_EQ(U32At(t, 4), 6u) << named;
    const uint32_t width = U32At(t, 8), height = U32At(t, 12);
    ASSERT_EQ(width, 16u) << named;
    ASSERT_EQ(height, 16u) << named;
    EXPECT_EQ(U32At(t, 20), 5u) << named;
    EXPECT_EQ(U32At(t, 36), texturefile::kFormatRGBA) << named;
    // Level 0 comes last: blue, green, red, alpha a pixel.
    const uint64_t level0 = texturefile::ImageBytes(texturefile::kFormatRGBA, width, height);
    ASSERT_GE(t.size(), level0) << named;
    const size_t base = t.size() - size_t(level0);
    const std::vector<uint8_t> inside = {asset.colour[2], asset.colour[1], asset.colour[0], 255};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &t[base + (size_t(y) * width + x) * 4];
            const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const std::vector<uint8_t> pixel(p, p + 4);
            if (frame)
                EXPECT_NE(pixel, inside) << named << " at " << x << ", " << y << ": no frame";
            else
                EXPECT_EQ(pixel, inside) << named << " at " << x << ", " << y;
        }
    }
}

const std::vector<samplecontent::SampleFile>& Built()
{
    static const std::vector<samplecontent::SampleFile> files = [] {
        std::vector<samplecontent::SampleFile> out;
        std::string error;
        EXPECT_TRUE(samplecontent::BuildSampleContent(out, error)) << error;
        return out;
    }();
    return files;
}

TEST(SampleContent, TheCommittedFoldersAreWhatTheGeneratorWrites)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    std::string error;
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    const auto generated = Tree(temp / "sample");
    const auto committed = Tree(CommittedFolder());
    ASSERT_FALSE(generated.empty());
    for (const auto& [path, bytes] : generated) {
        const auto found = committed.find(path);
        ASSERT_NE(found, committed.end()) << path << " is not committed: run vosk-samplecontent data/sample";
        EXPECT_TRUE(found->second == bytes)
            << path << " differs from the generator's: run vosk-samplecontent data/sample";
    }
    for (const auto& [path, bytes] : committed)
        EXPECT_TRUE(generated.count(path)) << path << " is committed but no longer generated";
    // No temporary file is left beside the written ones.
    for (const auto& [path, bytes] : generated)
        EXPECT_EQ(path.find(".partial"), std::string::npos) << path;
    // A second run gives the same bytes.
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    EXPECT_TRUE(Tree(temp / "sample") == generated);
}

TEST(SampleContent, WritingWhereNoFolderCanBeMadeFailsWithTheReasonAndWritesNothing)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    // A file where the content's folder would go.
    std::ofstream(temp / "blocked", std::ios::binary) << "x";
    std::string error;
    EXPECT_FALSE(samplecontent::WriteSampleContent(temp / "blocked", error));
    EXPECT_NE(error.find(temp / "blocked"), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(temp / "blocked"), std::vector<uint8_t>{'x'});
}

TEST(SampleContent, EveryAssetHasItsOwnKuidColourAndConfiguration)
{
    const auto& assets = samplecontent::SampleAssets();
    std::set<std::string> kuids, folders, colours;
    for (const samplecontent::SampleAsset& asset : assets) {
        // The default track keeps the KUID stretches fall back to, the default
        // cab the one cabless locomotives fall back to, the
        // built-in sounds the one the world's sounds name, the built-in
        // coronas the one signals name, the occlusion noise the one the
        // ambient-occlusion effects name.
        if (asset.folder == "default-track")
            EXPECT_EQ(asset.kuid, (KUID{523, 1124, 0}));
        else if (asset.folder == "built-in-sounds")
            EXPECT_EQ(asset.kuid, (KUID{570470, 100003, 0}));
        else if (asset.folder == "coronas")
            EXPECT_EQ(asset.kuid, (KUID{570470, 100004, 0}));
        else if (asset.folder == "occlusion-noise")
            EXPECT_EQ(asset.kuid, (KUID{570470, 100070, 0}));
        else if (asset.folder == "world-origin")
            EXPECT_EQ(asset.kuid, (KUID{44179, 60014, 0}));
        else if (asset.folder == "default-cab")
            EXPECT_EQ(asset.kuid, (KUID{-10, 172, 127}));
        else
            EXPECT_EQ(asset.kuid.userId, samplecontent::kSampleUserId) << asset.folder;
        EXPECT_TRUE(asset.kuid.IsWellFormed()) << asset.folder;
        EXPECT_TRUE(kuids.insert(asset.kuid.ToString().TextOrEmpty()).second) << asset.folder;
        EXPECT_TRUE(folders.insert(asset.folder).second) << asset.folder;
        EXPECT_TRUE(colours.insert(std::string(reinterpret_cast<const char*>(asset.colour), 3)).second)
            << asset.folder << " shares its colour";
        // The configuration names the asset's KUID, kind and name.
        const samplecontent::SampleFile* config = nullptr;
        for (const auto& file : Built())
            if (file.path == asset.folder + "/config.txt")
                config = &file;
        ASSERT_NE(config, nullptr) << asset.folder;
        const std::string text(config->bytes.begin(), config->bytes.end());
        EXPECT_EQ(text.rfind("kuid " + std::string(asset.kuid.ToString().TextOrEmpty()) + "\n", 0), 0u) << text;
        EXPECT_NE(text.find("kind \"" + asset.kind + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("username \"" + asset.name + "\"\n"), std::string::npos) << text;
    }
    // What the kinds of the train set need.
    std::map<std::string, int> kinds;
    for (const samplecontent::SampleAsset& asset : assets)
        ++kinds[asset.kind];
    EXPECT_EQ(kinds["traincar"], 5);
    EXPECT_EQ(kinds["interior"], 3);
    EXPECT_EQ(kinds["drivercharacter"], 1);
    EXPECT_EQ(kinds["groundtexture"], 2);
    EXPECT_EQ(kinds["track"], 3);
    EXPECT_EQ(kinds["map"], 1);
    // The sample session and the same behind the tank engine.
    EXPECT_EQ(kinds["profile"], 2);
    // The diesel's engine, the wagons' brakes and the tank engine's steam plant.
    EXPECT_EQ(kinds["engine"], 3);
    // The hut, the tree, the platform, the road car, the plug-in triangle, the track mark, the trigger
    // and the world-origin marker.
    EXPECT_EQ(kinds["scenery"], 8);
    EXPECT_EQ(kinds["behavior"], 1);
    EXPECT_EQ(kinds["oru-render-plugin"], 1);
    EXPECT_EQ(kinds["mosignal"], 1);
    EXPECT_EQ(kinds["mojunction"], 1);
    EXPECT_EQ(kinds["mocrossing"], 1);
    // The wagons' bogey and the tank engine's driving one.
    EXPECT_EQ(kinds["bogey"], 2);
    // The built-in sounds, the diesel's horn and the steam locomotive's whistle.
    EXPECT_EQ(kinds["hornsound"], 3);
    // The diesel's notches and the tank engine's exhaust.
    EXPECT_EQ(kinds["enginesound"], 2);
    // The open wagon's crates and their category.
    EXPECT_EQ(kinds["product"], 1);
    EXPECT_EQ(kinds["product-category"], 1);
}

TEST(SampleContent, EveryMeshLoadsAndEveryTextureItNamesIsCompiledInTheColourOfItsAsset)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    std::string error;
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    const auto tree = Tree(temp / "sample");
    size_t meshes = 0;
    std::set<std::string> textures;
    for (const auto& [path, bytes] : tree) {
        if (path.size() < 3 || path.compare(path.size() - 3, 3, ".im") != 0)
            continue;
        ++meshes;
        LogCapture capture;
        Zel::MemoryBuffer buffer;
        buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
        buffer.SetName(Zel::String(path.c_str()));
        IndexedMeshFile mesh;
        ASSERT_TRUE(ReadIndexedMeshFile(buffer, mesh)) << path;
        EXPECT_TRUE(capture.Take().empty()) << path;
        EXPECT_FALSE(mesh.trailingData) << path;
        ASSERT_FALSE(mesh.chunks.empty()) << path;
        const std::string folder = path.substr(0, path.find('/'));
        const samplecontent::SampleAsset* asset = nullptr;
        for (const auto& a : samplecontent::SampleAssets())
            if (a.folder == folder)
                asset = &a;
        ASSERT_NE(asset, nullptr) << path;
        for (const IndexedMeshChunk& chunk : mesh.chunks) {
            for (const IndexedMeshTexture& texture : chunk.material.textures) {
                const std::string named = folder + "/" + texture.fileName.TextOrEmpty();
                textures.insert(named);
                const auto found = tree.find(named);
                ASSERT_NE(found, tree.end()) << path << " names " << named;
                EXPECT_TRUE(tree.count(named + ".txt")) << named << " has no description";
                CheckCompiledTexture(found->second, *asset, named);
            }
        }
    }
    // A ground texture names its compiled texture in its configuration.
    for (const samplecontent::SampleAsset& asset : samplecontent::SampleAssets()) {
        if (asset.kind != "groundtexture")
            continue;
        const auto config = tree.find(asset.folder + "/config.txt");
        ASSERT_NE(config, tree.end()) << asset.folder;
        const std::string text(config->second.begin(), config->second.end());
        EXPECT_NE(text.find("texture \"ground.texture\"\n"), std::string::npos) << text;
        const auto texture = tree.find(asset.folder + "/ground.texture");
        ASSERT_NE(texture, tree.end()) << asset.folder;
        CheckCompiledTexture(texture->second, asset, texture->first);
    }
    // Three wagons and two locomotives with body and shadow, the crate, three cabs (the
    // default one too) and the diesel cab's throttle, the track and the default track, two scenery assets, the signal, the
    // lever's two ways, the platform, the road, the level crossing and its
    // arm's lamp, the road car, the two bogeys, the track mark, the trigger,
    // the world-origin marker and the turntable's pit and deck; every mesh
    // but the shadows is textured.
    EXPECT_EQ(meshes, 34u);
    EXPECT_EQ(textures.size(), 25u);
}

// The driving HUD's pictures: the driver's face and each order's icon are
// compiled texel for texel as drawn (the texture compiler keeps an
// uncompressed 32-bit image as it is), and their configurations name them.
TEST(SampleContent, TheHUDsFaceAndOrderIconsAreCompiledAsDrawn)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    std::string error;
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    const auto tree = Tree(temp / "sample");
    struct Case
    {
        std::string folder;
        std::string file;
        std::string tag;
        samplecontent::HUDPicture picture;
    };
    std::vector<Case> cases;
    for (const samplecontent::SampleAsset& asset : samplecontent::SampleAssets()) {
        if (asset.folder == "driver")
            cases.push_back({asset.folder, "face.texture", "face-texture", samplecontent::DriverFace(asset.colour)});
        for (const std::string& order : samplecontent::HUDOrders())
            if (asset.folder == "hud-order-" + order) {
                EXPECT_EQ(asset.kind, "texture");
                cases.push_back({asset.folder, "icon.texture", "texture", samplecontent::OrderIcon(order, asset.colour)});
            }
    }
    ASSERT_EQ(cases.size(), 1 + samplecontent::HUDOrders().size());
    std::set<std::vector<uint32_t>> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto config = tree.find(c.folder + "/config.txt");
        ASSERT_NE(config, tree.end());
        const std::string text(config->second.begin(), config->second.end());
        EXPECT_NE(text.find(c.tag + " \"" + c.file + "\"\n"), std::string::npos) << text;
        const auto compiled = tree.find(c.folder + "/" + c.file);
        ASSERT_NE(compiled, tree.end());
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> texels;
        ASSERT_TRUE(texturefile::DecodeFullLevel(compiled->second, width, height, texels));
        EXPECT_EQ(width, uint32_t(c.picture.side));
        EXPECT_EQ(height, uint32_t(c.picture.side));
        EXPECT_TRUE(texels == c.picture.texels) << "rows top down, as drawn";
        // More than one colour: a sign on its ground, a face on its.
        EXPECT_GT(std::set<uint32_t>(texels.begin(), texels.end()).size(), 2u);
        distinct.insert(texels);
    }
    EXPECT_EQ(distinct.size(), cases.size()) << "each picture its own";
}

// The built-in coronas: a texture group whose entries are glows, each full
// in its colour at its centre and clear at its rim; a three-light signal's
// green, orange and red at entries 3, 4 and 5.
TEST(SampleContent, TheBuiltInCoronasAreGlowsOfTheirColoursAtTheEntriesSignalsName)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    std::string error;
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    const auto tree = Tree(temp / "sample");
    const auto config = tree.find("coronas/config.txt");
    ASSERT_NE(config, tree.end());
    const std::string text(config->second.begin(), config->second.end());
    EXPECT_NE(text.find("kind \"texture-group\"\n"), std::string::npos) << text;
    struct Lamp
    {
        int32_t entry;
        int red, green, blue; // which channel leads: 1 the largest, 0 not
    };
    const Lamp lamps[] = {{3, 0, 1, 0}, {4, 1, 0, 0}, {5, 1, 0, 0}};
    for (int32_t entry = 0; entry < samplecontent::kCoronaCount; ++entry) {
        SCOPED_TRACE(entry);
        const std::string file = "corona" + std::to_string(entry) + ".texture";
        EXPECT_NE(text.find("  " + std::to_string(entry) + " \"" + file + "\"\n"), std::string::npos) << text;
        const auto compiled = tree.find("coronas/" + file);
        ASSERT_NE(compiled, tree.end());
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> texels;
        ASSERT_TRUE(texturefile::DecodeFullLevel(compiled->second, width, height, texels));
        ASSERT_EQ(width, 32u);
        ASSERT_EQ(height, 32u);
        EXPECT_EQ(texels[16 * 32 + 16], samplecontent::kCoronaColour[entry]) << "full at the centre";
        EXPECT_EQ(texels[0] >> 24, 0u) << "clear at the corner";
        EXPECT_EQ(texels[16 * 32 + 0] >> 24, 0u) << "clear at the rim";
        const uint32_t halfway = texels[16 * 32 + 8] >> 24;
        EXPECT_GT(halfway, 0u);
        EXPECT_LT(halfway, 255u) << "fading between";
    }
    for (const Lamp& lamp : lamps) {
        const uint32_t c = samplecontent::kCoronaColour[lamp.entry];
        const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
        const int lead = std::max(r, std::max(g, b));
        EXPECT_EQ(r == lead, lamp.red == 1) << lamp.entry;
        EXPECT_EQ(g == lead, lamp.green == 1) << lamp.entry;
        EXPECT_LT(b, lead) << lamp.entry;
    }
    EXPECT_GT(samplecontent::kCoronaColour[4] >> 8 & 0xFF, samplecontent::kCoronaColour[5] >> 8 & 0xFF)
        << "orange holds more green than red does";
}

// The built-in occlusion noise: one entry of 64 by 64 opaque texels,
// compiled as drawn, whose channels take values all over their range and
// hardly repeat (a pattern would show as bands in the occlusion).
TEST(SampleContent, TheOcclusionNoiseIsOneOpaqueEntryOfUnrepeatedTexels)
{
    vosktest::TempFolder temp("vosk-sample");
    ASSERT_FALSE(temp.Path().empty());
    std::string error;
    ASSERT_TRUE(samplecontent::WriteSampleContent(temp / "sample", error)) << error;
    const auto tree = Tree(temp / "sample");
    const auto config = tree.find("occlusion-noise/config.txt");
    ASSERT_NE(config, tree.end());
    const std::string text(config->second.begin(), config->second.end());
    EXPECT_NE(text.find("kind \"texture-group\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("textures\n{\n  0 \"noise0.texture\"\n}\n"), std::string::npos) << text;
    const auto compiled = tree.find("occlusion-noise/noise0.texture");
    ASSERT_NE(compiled, tree.end());
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> texels;
    ASSERT_TRUE(texturefile::DecodeFullLevel(compiled->second, width, height, texels));
    ASSERT_EQ(width, uint32_t(samplecontent::kNoiseSide));
    ASSERT_EQ(height, uint32_t(samplecontent::kNoiseSide));
    EXPECT_EQ(texels, samplecontent::OcclusionNoise(0).texels) << "compiled as drawn";
    std::set<uint32_t> distinct;
    std::set<uint32_t> reds;
    for (uint32_t t : texels) {
        EXPECT_EQ(t >> 24, 0xFFu);
        distinct.insert(t);
        reds.insert(t >> 16 & 0xFF);
    }
    EXPECT_GT(distinct.size(), texels.size() * 99 / 100);
    EXPECT_GT(reds.size(), 200u) << "the red channel, which the passes turn by, spans its range";
}

namespace sampleroutetest {

KUID SampleKuid(const char* folder)
{
    for (const samplecontent::SampleAsset& asset : samplecontent::SampleAssets())
        if (asset.folder == folder)
            return asset.kuid;
    return KUID::Null();
}

// The committed route reads back through the track's and the ground's own
// loaders: an oval of about 2 km with a passing loop between two junctions,
// a hill inside it and a pond with water beside it.
TEST(SampleRoute, TheRouteLoadsThroughTheTrackAndGroundReaders)
{
    const std::string folder = CommittedFolder() + "/sample-route";
    // Track items read from a file are made by the track's item services.
    WorldLinkItemFactories();
    TrackItemServices services;
    WorldItemKindServices::Install(&services);
    struct Restore
    {
        ~Restore() { WorldItemKindServices::Install(nullptr); }
    } restore;
    WorldCel cel;
    ASSERT_TRUE(cel.LoadFile(CXString((folder + "/mapfile.trk").c_str()), WorldCel::kMaskRoute));
    // 36 round the oval (one of them the level crossing's), 4 along the
    // loop, the crossing's road and the road beyond it on either side, and
    // the turntable's deck and two radial tracks.
    EXPECT_EQ(cel.CountStretches(), 46u);
    int junctions = 0, railEnds = 0, roadEnds = 0, turntableEnds = 0;
    for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit(); ++id)
        if (TrackVertex* v = cel.GetTrackVertex(id)) {
            junctions += v->CountLinks() == 3 ? 1 : 0;
            if (v->CountLinks() == 1) {
                TrackStretch* s = cel.GetTrackStretch(uint32_t(v->GetLink(0)));
                const WorldCoordinate at = v->GetPosition();
                const float x = at.x + float(at.cellX) * WorldCoordinate::kCellSize;
                const float y = at.y + float(at.cellY) * WorldCoordinate::kCellSize;
                if (std::hypot(x - 880.0f, y - 470.0f) < 30.5f)
                    ++turntableEnds;
                else
                    (s && s->GetTrackKUID() == SampleKuid("road") ? roadEnds : railEnds) += 1;
            }
        }
    // The deck's free end, the northern radial's two and the eastern one's
    // outer end (its inner one is the deck's other end at rest).
    EXPECT_EQ(turntableEnds, 4);
    EXPECT_EQ(junctions, 2);
    // Each junction is set for the main line: from its trunk a train runs on
    // along the southern straight, not into the loop outside it.
    const float southY = samplecontent::kRouteCentreY - samplecontent::kRouteCurveRadius;
    for (uint32_t id = 0; id < cel.GetTrackVertexIdLimit(); ++id) {
        TrackVertex* v = cel.GetTrackVertex(id);
        if (!v || v->CountLinks() != 3)
            continue;
        TrackStretch* next = cel.GetTrackStretch(uint32_t(v->GetNextLink(v->GetTrunk())));
        ASSERT_NE(next, nullptr);
        for (const int32_t end : {next->GetStartVertexId(), next->GetEndVertexId()}) {
            TrackVertex* e = cel.GetTrackVertex(uint32_t(end));
            ASSERT_NE(e, nullptr);
            EXPECT_NEAR(e->GetPosition().y, southY, 0.01f) << "the junction at x " << v->GetPosition().x;
        }
    }
    EXPECT_EQ(railEnds, 0) << "the oval is closed";
    EXPECT_EQ(roadEnds, 2) << "the road runs on 85 m either side of the crossing";
    float length = 0.0f, road = 0.0f;
    for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id)
        if (TrackStretch* s = cel.GetTrackStretch(id)) {
            const bool isRoad = s->GetTrackKUID() == SampleKuid("road");
            EXPECT_TRUE(isRoad || s->GetTrackKUID() == SampleKuid("track")) << id;
            (isRoad ? road : length) += s->GetLength();
        }
    // The main line (2 x 300 m and two half circles of 230 m), the loop's
    // 200 m and the turntable's three tracks of 20 m.
    EXPECT_NEAR(length, 600.0f + 2.0f * 3.14159f * 230.0f + 200.0f + 60.0f, 40.0f);
    EXPECT_NEAR(road, 180.0f, 1.0f);

    GroundWorkerHost host;
    Ground ground(host);
    const CXAutoReference<HolvarAssetAccessor> accessor =
        HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
    ASSERT_TRUE(accessor);
    ASSERT_EQ(ground.OpenForLoad(*accessor, CXString("mapfile.gnd")), GroundLoadStatus::Loaded);
    EXPECT_EQ(ground.CountSections(), 2);
    using samplecontent::kRouteCentreX;
    using samplecontent::kRouteCentreY;
    EXPECT_NEAR(ground.GetHeightAt(WorldCoordinate(1, 0, kRouteCentreX - 720.0f, kRouteCentreY, 0.0f)),
                samplecontent::kHillHeight, 0.5f);
    EXPECT_EQ(ground.GetHeightAt(WorldCoordinate(0, 0, 600.0f, 130.0f, 0.0f)), 0.0f) << "the track's ground is level";
    float water = 0.0f;
    ground.GetHeightAt(WorldCoordinate(0, 0, 250.0f, 550.0f, 0.0f)); // loads the section
    EXPECT_TRUE(ground.GetWaterHeightAt(WorldCoordinate(0, 0, 250.0f, 550.0f, 0.0f), water));
    EXPECT_LT(ground.GetHeightAt(WorldCoordinate(0, 0, 260.0f, 560.0f, 0.0f)), water) << "the pond is under water";
    KUID texture;
    int32_t rotation = 0, scale = 0;
    ASSERT_TRUE(ground.PickTexture(WorldCoordinate(0, 0, 100.0f, 700.0f, 0.0f), texture, rotation, scale));
    EXPECT_EQ(texture, SampleKuid("ground-grass")) << "grass";
    ASSERT_TRUE(ground.PickTexture(WorldCoordinate(0, 0, 640.0f, 130.0f, 0.0f), texture, rotation, scale));
    EXPECT_EQ(texture, SampleKuid("ground-gravel")) << "gravel under the track";
}

// The route's kinds beside the track made from the committed assets'
// configurations, for one world of map-object kinds on the route's track;
// everything else as the object list's and the track's services make it.
class RouteKinds final : public MapKindItemServices
{
public:
    RouteKinds(WorldItemKindServices* inner, MapKindWorld& kinds)
        : MapKindItemServices(inner), m_inner(inner), m_kinds(kinds)
    {
        if (!SpecsManager::Get()) {
            m_specs = std::make_unique<SpecsManager>();
            RegisterMapKindSpecFactories(*m_specs);
        }
    }
    ~RouteKinds() override
    {
        m_made.clear();
        if (m_specs)
            m_specs->Clear();
    }
    WorldListItem* Construct(const WorldItemKind& kind, W2WorldState* world, const KUID& kuid,
                             uint32_t cameraMode) override
    {
        if (kind.createsClass != MOTrackside::kClassId && kind.createsClass != MOSignal::kClassId &&
            kind.createsClass != MOJunction::kClassId && kind.createsClass != MOCrossing::kClassId)
            return m_inner->Construct(kind, world, kuid, cameraMode);
        for (const samplecontent::SampleAsset& asset : samplecontent::SampleAssets()) {
            if (asset.kuid != kuid)
                continue;
            const std::vector<uint8_t> text = ReadBytes(CommittedFolder() + "/" + asset.folder + "/config.txt");
            CXStreamDynamicBuffer stream;
            stream.Write(text.data(), text.size());
            stream.Seek(0, 0);
            TagContainer config = TagContainer::MakeNew();
            EXPECT_TRUE(config.LoadFromStream(stream, false)) << asset.folder;
            SpecReference spec = SpecsManager::Get()->CreateSpec(kuid, nullptr, config);
            EXPECT_TRUE(MarrowinSpec::EnsureInitialised(spec.Get())) << asset.folder;
            m_made.push_back(spec);
            MapKindSpec* part = MapKindSpec::Of(spec);
            return part ? part->ConstructObject(&m_kinds) : nullptr;
        }
        ADD_FAILURE() << "a record on the track names " << kuid.ToString().TextOrEmpty();
        return nullptr;
    }

private:
    WorldItemKindServices* m_inner;
    MapKindWorld& m_kinds;
    std::unique_ptr<SpecsManager> m_specs;
    std::vector<SpecReference> m_made;
};

// The route's objects read back through the object list: a hut and seven
// trees of the sample's scenery assets and the world-origin marker, on the
// ground and off the track, and
// the railway beside the track as their kinds, on the route's own track: a
// signal each way at the ends of the passing loop and one on the northern
// straight, a lever at each of the loop's junctions, the platform inside the
// main line between them, and the level crossing on the northern straight
// whose own line and road join the route's.
TEST(SampleRoute, TheRoutesObjectsLoadThroughTheObjectListAsTheirKinds)
{
    const std::string folder = CommittedFolder() + "/sample-route";
    WorldLinkItemFactories();
    TrackItemServices track;
    MapObjectItemServices stubs(&track);
    WorldCel cel;
    MapKindWorld kinds(nullptr, &cel, nullptr);
    RouteKinds services(&stubs, kinds);
    WorldItemKindServices::Install(&services);
    struct Restore
    {
        ~Restore() { WorldItemKindServices::Install(nullptr); }
    } restore;
    ASSERT_TRUE(cel.LoadFile(CXString((folder + "/mapfile.trk").c_str()), WorldCel::kMaskRoute));
    const CXAutoReference<HolvarAssetAccessor> accessor =
        HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
    ASSERT_TRUE(accessor);
    const float southY = samplecontent::kRouteCentreY - samplecontent::kRouteCurveRadius;
    const float northY = samplecontent::kRouteCentreY + samplecontent::kRouteCurveRadius;
    auto metres = [](const WorldCoordinate& p) {
        return std::pair<float, float>{float(p.cellX) * WorldCoordinate::kCellSize + p.x,
                                       float(p.cellY) * WorldCoordinate::kCellSize + p.y};
    };
    {
        Objects objects(nullptr);
        ASSERT_TRUE(objects.LoadFile(*accessor, CXString("mapfile.obs"), 8));
        std::map<std::string, int> counts;
        std::vector<std::pair<float, bool>> signals; // x, facing the way round the main line runs
        std::vector<float> levers;                   // x of the junction worked
        int platforms = 0, crossings = 0;
        std::string markName;
        objects.GetList().ForEach([&](WorldListItem* item) {
            const auto* object = dynamic_cast<const MapKindBase*>(item);
            ASSERT_NE(object, nullptr);
            ++counts[object->GetAssetKUID().ToString().TextOrEmpty()];
            const auto [x, y] = metres(object->GetPosition());
            if (auto* signal = dynamic_cast<MOSignal*>(item)) {
                ASSERT_TRUE(signal->GetTrackpos().IsValid());
                // 3 m to the right of the way it faces.
                const bool round = signal->GetTrackpos().forward == 1;
                signals.push_back({x, round});
                if (y < samplecontent::kRouteCentreY)
                    EXPECT_NEAR(y, round ? southY - 3.0f : southY + 3.0f, 0.3f) << x;
                else
                    EXPECT_NEAR(y, northY + 3.0f, 0.3f) << x;
                EXPECT_NE(signal->GetAttachedStretch(), nullptr);
            } else if (auto* lever = dynamic_cast<MOJunction*>(item)) {
                const int32_t vertex = lever->FindVertex();
                ASSERT_GE(vertex, 0) << "the lever at " << x << " works no junction";
                TrackVertex* v = cel.GetTrackVertex(uint32_t(vertex));
                ASSERT_NE(v, nullptr);
                EXPECT_EQ(v->CountLinks(), 3) << x;
                levers.push_back(metres(v->GetPosition()).first);
                EXPECT_NEAR(y, southY + 3.2f, 0.3f) << "inside the oval";
            } else if (auto* crossing = dynamic_cast<MOCrossing*>(item)) {
                ++crossings;
                EXPECT_NEAR(x, 695.0f, 0.1f);
                EXPECT_NEAR(y, northY, 0.1f) << "on the northern straight";
                // Its own line fills the main line's gap, its road joins the route's road.
                ASSERT_EQ(crossing->CountStretches(), 2u);
                for (size_t i = 0; i < 2; ++i) {
                    TrackStretch* s = cel.GetTrackStretch(uint32_t(crossing->GetStretchId(i)));
                    ASSERT_NE(s, nullptr) << i;
                    TrackVertex* a = cel.GetTrackVertex(uint32_t(s->GetStartVertexId()));
                    TrackVertex* b = cel.GetTrackVertex(uint32_t(s->GetEndVertexId()));
                    ASSERT_TRUE(a && b) << i;
                    EXPECT_EQ(a->CountLinks(), 2) << "joined at " << metres(a->GetPosition()).first;
                    EXPECT_EQ(b->CountLinks(), 2) << "joined at " << metres(b->GetPosition()).first;
                    if (s->GetTrackKUID() == SampleKuid("road"))
                        EXPECT_NEAR(s->GetLength(), 10.0f, 0.1f);
                    else
                        EXPECT_NEAR(s->GetLength(), 50.0f, 0.1f);
                }
            } else if (auto* onTrack = dynamic_cast<MOTrackside*>(item)) {
                EXPECT_NE(onTrack->GetAttachedStretch(), nullptr);
                const KUID asset = onTrack->GetAssetKUID();
                if (asset == SampleKuid("platform")) {
                    ++platforms;
                    EXPECT_NEAR(x, 695.0f, 1.0f);
                    EXPECT_NEAR(y, southY + 4.5f, 0.3f) << "inside the main line, clear of the loop";
                } else if (asset == SampleKuid("track-mark")) {
                    // On the main line by the platform's eastern half: the halt.
                    EXPECT_NEAR(x, 705.0f, 1.0f);
                    EXPECT_NEAR(y, southY, 0.3f);
                    EXPECT_TRUE(onTrack->HasFlagBit(MOTracksideSpecParams::kBitTrackMark));
                    EXPECT_TRUE(onTrack->GetName().empty()) << "objects on the track keep no name of their own";
                    markName = onTrack->GetDisplayName();
                } else {
                    EXPECT_EQ(asset, SampleKuid("trigger"));
                    // East of the platform, inside the oval.
                    EXPECT_NEAR(x, 750.0f, 1.0f);
                    EXPECT_NEAR(y, southY + 2.4f, 0.3f);
                    EXPECT_TRUE(onTrack->HasFlagBit(MapKindBase::kBitTrigger));
                    EXPECT_FALSE(onTrack->HasFlagBit(MOTracksideSpecParams::kBitTrackMark));
                }
            } else {
                // Clear of the southern straight and its loop, where the train runs.
                EXPECT_GT(std::abs(y - southY), 12.0f) << x;
            }
        });
        EXPECT_EQ(counts[SampleKuid("scenery-hut").ToString().TextOrEmpty()], 1);
        EXPECT_EQ(counts[SampleKuid("scenery-tree").ToString().TextOrEmpty()], 7);
        // One world-origin marker, which the list keeps as its origin.
        EXPECT_EQ(counts[SampleKuid("world-origin").ToString().TextOrEmpty()], 1);
        const auto* origin = dynamic_cast<const MapKindBase*>(objects.GetList().GetItem(uint32_t(objects.GetWorldOriginId())));
        ASSERT_NE(origin, nullptr);
        EXPECT_EQ(origin->GetAssetKUID(), (KUID{44179, 60014, 0}));
        EXPECT_EQ(metres(origin->GetPosition()), (std::pair<float, float>{620.0f, southY - 30.0f}));
        EXPECT_EQ(counts[SampleKuid("signal").ToString().TextOrEmpty()], 3);
        EXPECT_EQ(counts[SampleKuid("junction-lever").ToString().TextOrEmpty()], 2);
        EXPECT_EQ(counts[SampleKuid("platform").ToString().TextOrEmpty()], 1);
        EXPECT_EQ(counts[SampleKuid("track-mark").ToString().TextOrEmpty()], 1);
        EXPECT_EQ(counts[SampleKuid("trigger").ToString().TextOrEmpty()], 1);
        EXPECT_EQ(platforms, 1);
        // The session's rule aims at the mark by the name it goes by once loaded.
        EXPECT_EQ(markName.rfind("Trackmark ", 0), 0u) << markName;
        const std::vector<uint8_t> script = ReadBytes(CommittedFolder() + "/rule-halt/haltrule.gs");
        EXPECT_NE(std::string(script.begin(), script.end()).find("point.SetNamedTag(\"tobj\", \"" + markName + "\");"),
                  std::string::npos)
            << markName;
        EXPECT_EQ(crossings, 1);
        EXPECT_EQ(counts[SampleKuid("level-crossing").ToString().TextOrEmpty()], 1);
        std::sort(signals.begin(), signals.end());
        ASSERT_EQ(signals.size(), 3u);
        EXPECT_NEAR(signals[0].first, 615.0f, 1.0f);
        EXPECT_TRUE(signals[0].second) << "the western signal faces east, ahead of the train";
        EXPECT_NEAR(signals[1].first, 745.0f, 1.0f);
        EXPECT_TRUE(signals[1].second) << "the northern signal faces west, the way round";
        EXPECT_NEAR(signals[2].first, 825.0f, 1.0f);
        EXPECT_FALSE(signals[2].second) << "the eastern signal faces west, against the way round";
        std::sort(levers.begin(), levers.end());
        EXPECT_EQ(levers, (std::vector<float>{620.0f, 820.0f}));
    }
}

} // namespace sampleroutetest

} // namespace

namespace {

// The kinds' world of a route's track whose level crossing finds the points
// its mesh is written with, as a world that shows its meshes does.
class CrossingPointKinds final : public MapKindWorld
{
public:
    explicit CrossingPointKinds(WorldCel* cel) : MapKindWorld(nullptr, cel, nullptr) {}
    bool AreMeshesReady(const MapKindBase& object) const override
    {
        return dynamic_cast<const MOCrossing*>(&object) != nullptr;
    }
    bool FindAttachmentPoint(const MapKindBase& object, const std::string& name, float local[3]) const override
    {
        if (!dynamic_cast<const MOCrossing*>(&object))
            return false;
        for (const meshwriter::MeshPoint& p : samplecontent::CrossingPoints())
            if (p.name == name) {
                for (int i = 0; i < 3; ++i)
                    local[i] = p.position[i];
                return true;
            }
        return false;
    }
};

} // namespace

// A loaded crossing whose points are found lays its track on them again
// (as when it moves, or its meshes come after the load) and stays joined
// to the route's line and road.
TEST(SampleRoute, TheLoadedLevelCrossingLaysItsTrackAgainOnItsPointsAndStaysJoined)
{
    const std::string folder = CommittedFolder() + "/sample-route";
    WorldLinkItemFactories();
    TrackItemServices track;
    MapObjectItemServices stubs(&track);
    WorldCel cel;
    CrossingPointKinds kinds(&cel);
    sampleroutetest::RouteKinds services(&stubs, kinds);
    WorldItemKindServices::Install(&services);
    struct Restore
    {
        ~Restore() { WorldItemKindServices::Install(nullptr); }
    } restore;
    ASSERT_TRUE(cel.LoadFile(CXString((folder + "/mapfile.trk").c_str()), WorldCel::kMaskRoute));
    const CXAutoReference<HolvarAssetAccessor> accessor =
        HolvarAssetAccessorFolder::Make(CXString(folder.c_str()), CXString("route"));
    ASSERT_TRUE(accessor);
    Objects objects(nullptr);
    ASSERT_TRUE(objects.LoadFile(*accessor, CXString("mapfile.obs"), 8));
    MOCrossing* crossing = nullptr;
    objects.GetList().ForEach([&](WorldListItem* item) {
        if (auto* c = dynamic_cast<MOCrossing*>(item))
            crossing = c;
    });
    ASSERT_NE(crossing, nullptr);
    const size_t vertices = cel.CountVertices(), stretches = cel.CountStretches();
    std::vector<int32_t> before;
    for (size_t i = 0; i < crossing->CountStretches(); ++i)
        before.push_back(crossing->GetStretchId(i));

    crossing->UpdateTrackAttachments();
    for (size_t i = 0; i < crossing->CountStretches(); ++i) {
        EXPECT_EQ(crossing->GetStretchId(i), before[i]) << "the same stretch " << i;
        TrackStretch* s = cel.GetTrackStretch(uint32_t(crossing->GetStretchId(i)));
        ASSERT_NE(s, nullptr) << i;
        TrackVertex* a = cel.GetTrackVertex(uint32_t(s->GetStartVertexId()));
        TrackVertex* b = cel.GetTrackVertex(uint32_t(s->GetEndVertexId()));
        ASSERT_TRUE(a && b) << i;
        EXPECT_EQ(a->CountLinks(), 2) << "still joined at its start, stretch " << i;
        EXPECT_EQ(b->CountLinks(), 2) << "still joined at its end, stretch " << i;
    }
    EXPECT_EQ(cel.CountVertices(), vertices) << "no vertex made or lost";
    EXPECT_EQ(cel.CountStretches(), stretches);
}
