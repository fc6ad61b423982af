/*
 * Runs the gscompile tool on small sources in a temporary folder and judges it by its exit code
 * and by whether a library file is left behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"

namespace {

TEST(GSCompileToolTest, CompilesASourceAndAnswersWithItsExitCode)
{
    vosktest::TempFolder folder("gscompile");
    std::ofstream(folder / "lib.gs") << "class Lib { public int v; };\n";
    std::ofstream(folder / "Good.gs") << "include \"lib.gs\"\nclass Good isclass Lib { int Get() { return v; } };\n";
    std::ofstream(folder / "bad.gs") << "class Bad { void f() { int x = \"s\"; } };\n";
    EXPECT_EQ(vosktest::RunQuiet({GSCOMPILE_PATH, folder / "Good.gs"}), 0);
    // No -o was given, so the library lands beside the source with .gs replaced by .gsl.
    EXPECT_TRUE(std::filesystem::exists(folder / "Good.gsl"));
    EXPECT_EQ(vosktest::RunQuiet({GSCOMPILE_PATH, folder / "bad.gs", "-o", folder / "bad.gsl"}), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "bad.gsl"));
    EXPECT_EQ(vosktest::RunQuiet({GSCOMPILE_PATH}), 1);
    EXPECT_EQ(vosktest::RunQuiet({GSCOMPILE_PATH, folder / "missing.gs"}), 1);
}

} // namespace
