/*
 * Runs the mesh report tool on a generated test car and compares its whole output with a stored
 * golden text.
 */
#include "MeshFixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// "2>&1" joins the error output to the report, so a failing run shows its messages in the check.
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
    meshtest::WriteTestCar(asset);
    std::filesystem::copy_file(std::filesystem::path(RESOURCES_FIXTURES) / "meshreport/car.lm.txt",
                               asset / "car.lm.txt");
    int status = 0;
    const std::string report = RunMeshReport(
        "--asset " + asset.string() + " --mesh car.lm.txt --skinned --animation wave.kin --times 4.5,10,12.5,-1",
        status);
    const std::filesystem::path golden = std::filesystem::path(RESOURCES_FIXTURES) / "meshreport.golden";
    if (std::getenv("VOSK_WRITE_GOLDEN")) {
        // Setting the variable rewrites the golden text. The temporary stream closes at the end of
        // this statement, so the read below sees the whole file.
        std::ofstream(golden, std::ios::binary) << report;
    }
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, ReadWhole(golden));
}
