#include "MeshFixtures.h"
#include "TestSupport.h"
#include "textures/TextureFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The test car's files, made field by field: three levels whose bone tables
// differ, and an animation of its arm and wheel.
void WriteTestCar(const std::filesystem::path& asset)
{
    using namespace meshtest;
    for (const auto& [name, alpha] :
         {std::pair<const char*, uint32_t>{"paint.texture", 2}, {"bump.texture", 1}, {"plain.texture", 1}}) {
        texturefile::TextureImage image = texturefile::MakeTextureImage(6, texturefile::kFormatRGBA, 4, 4, 1);
        image.alphaKind = alpha;
        WriteFile(asset / name, texturefile::WriteTextureFile(image));
        WriteFile(asset / "Parts" / name, texturefile::WriteTextureFile(image));
    }
    Chunk body;
    body.material.name = "body.tbumptex";
    body.material.textures = {{1, "Maps\\PAINT.texture", 1.0f}, {8, "bump.texture", 1.0f}};
    body.geometry = Quad(0.0f, 2.0f);
    body.geometry.flags = 1;
    Chunk glass;
    glass.material.name = "glass.m";
    glass.material.opacity = 0.5f;
    glass.material.doubleSided = true;
    glass.geometry = Quad(1.0f);
    glass.geometry.bone = "b.arm";

    const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    Bone root{"b.root", "", {0, 0, 0}, identity, {{0, {{0, 1.0f}, {1, 0.5f}}}}};
    Bone arm{"b.arm", "b.root", {1, 0, 0}, identity, {{0, {{1, 0.5f}, {2, 1.0f}}}}};
    Bytes high = InfluenceChunk({root, arm});
    high.Append(AttachmentChunk({{"a.root/a.lamp:cull", {0.5f, 0, 1}}}));
    WriteFile(asset / "high.im", MeshFile({body, glass}, high).Data());

    Bone wheel{"b.wheel", "b.root", {0, 1, 0}, identity, {{0, {{3, 1.0f}}}}};
    Bone midArm{"b.arm", "b.root", {1, 0, 0}, identity, {{0, {{2, 1.0f}}}}};
    Bone midRoot{"b.root", "", {0, 0, 0}, identity, {{0, {{0, 1.0f}}}}};
    WriteFile(asset / "mid.im", MeshFile({body}, InfluenceChunk({midArm, wheel, midRoot})).Data());

    Chunk plain;
    plain.material.name = "plain.m";
    plain.material.textures = {{1, "plain.texture", 1.0f}};
    plain.geometry = Quad(0.0f, 4.0f);
    WriteFile(asset / "Parts/Low.im", MeshFile({plain}, InfluenceChunk({midRoot})).Data());

    Kin kin;
    kin.root = AnimBone{"b.root", {AnimBone{"b.arm", {}}, AnimBone{"b.wheel", {}}}};
    kin.events = {{2, 1, "lamp-on"}, {5, 7, "horn"}, {9, 0, "lamp-off"}};
    const float quarter = float(M_PI / 4);
    for (uint32_t f = 0; f < 11; ++f) {
        const float s = float(f) / 10.0f;
        Key root, arm, wheel;
        root.position = {0, s, 0};
        arm.position = {1, 0, s};
        arm.rotation = {0, 0, std::sin(quarter * s), std::cos(quarter * s)};
        wheel.position = {0, 1, 0};
        wheel.rotation = {std::sin(2 * quarter * s), 0, 0, std::cos(2 * quarter * s)};
        kin.frames.push_back(Frame{f, {root, arm, wheel}});
    }
    WriteFile(asset / "wave.kin", kin.File().Data());
}

std::string RunMeshReport(const std::string& arguments, int& status)
{
    return vosktest::RunCapturing(std::string(MESHREPORT_TOOL) + " " + arguments + " 2>&1", status);
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(MeshReport, TheTestCarsLevelsAndAnimationMatchTheGoldenReport)
{
    vosktest::TempFolder temp("vosk-meshreport");
    const std::filesystem::path asset = std::filesystem::path(temp.Path()) / "car";
    WriteTestCar(asset);
    std::filesystem::copy_file(std::filesystem::path(RESOURCES_FIXTURES) / "meshreport/car.lm.txt",
                               asset / "car.lm.txt");
    int status = 0;
    const std::string report = RunMeshReport(
        "--asset " + asset.string() + " --mesh car.lm.txt --skinned --animation wave.kin --times 4.5,10,12.5,-1",
        status);
    const std::filesystem::path golden = std::filesystem::path(RESOURCES_FIXTURES) / "meshreport.golden";
    if (std::getenv("VOSK_WRITE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << report;
    }
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, ReadWhole(golden));
}
