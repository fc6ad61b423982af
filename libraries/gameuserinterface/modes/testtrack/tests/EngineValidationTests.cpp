/*
 * Runs the engine validator on small configurations parsed from text, checking where it finds its
 * definitions and how it counts the errors in a curve. The first test compares two error counts
 * instead of expecting a fixed number, so whatever the shared base text raises by itself cancels
 * out. The current folder and the definitions' base path belong to the whole process, so that test
 * puts the one back and frees the other before its final check.
 */
#include "engine/TestTrackEngineValidation.h"

#include "definitions/ValidationDefinitions.h"
#include "files/TagDatabaseFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TagContainer ValidationConfig(const std::string& text)
{
    TagContainer config;
    TagDatabaseFile::ReadTextFromMemory(config, text.data(), text.size(), nullptr, false);
    return config;
}

// The definitions come from the installation even when the current folder
// holds definition files of its own.
TEST(TestTrackEngineValidation, DefinitionsComeFromTheInstallationNotTheCurrentFolder)
{
    vosktest::TempFolder cwd{"vosk-testtrack-cwd"};
    std::filesystem::create_directories(cwd.Path() + "/validation");
    std::ofstream(cwd.Path() + "/validation/kind.txt") << "engine\n{\n  top-level 1\n}\n";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(cwd.Path());
    ValidationDefinitions::SetBasePath(CXString(VOSK_RESOURCES_DIR));

    const TestTrackEngineValidation validation{CXString(VOSK_RESOURCES_DIR)};
    EXPECT_STREQ(validation.GetFolder().Text(), VOSK_RESOURCES_DIR);
    const std::string base = "kuid <kuid:12:34>\nkind \"engine\"\nholvar-build 3.8\nusername \"Test\"\n";
    const EngineFindings good = validation.Validate(CXAutoReference<HolvarAssetAccessor>(),
                                                    ValidationConfig(base + "motor\n{\n  maxvoltage 600\n}\n"));
    const EngineFindings bad = validation.Validate(
        CXAutoReference<HolvarAssetAccessor>(),
        ValidationConfig(base + "motor\n{\n  maxvoltage 600\n}\nthrottle-power\n{\n  0 \"fast\"\n}\n"));
    // Later tests run in the same process and would otherwise resolve their relative paths against
    // the temporary folder.
    std::filesystem::current_path(before);
    ValidationDefinitions::Free();
    EXPECT_GT(bad.errors, good.errors) << bad.log << "\n--\n" << good.log;
}

TEST(TestTrackEngineValidation, CurvesAreNumberedSeriesOfSpeedSamples)
{
    struct Case
    {
        const char* text;
        int32_t errors;
    } cases[] = {
        {"0\n{\n  0 200\n  12.5 100\n}\n", 0},
        {"0\n{\n  0 200\n}\n1\n{\n  5 1\n}\n", 0},
        {"0 5\n", 1},
        {"0\n{\n  fast 200\n}\n", 1},
        {"0\n{\n  0 \"x\"\n  10 1,2\n}\n", 2},
        {"", 0},
    };
    // Each bad sample counts once: "x" and the pair 1,2 make two errors. A series that is a plain
    // value, as in "0 5", is one error, and an empty curve has none.
    for (const Case& c : cases)
        EXPECT_EQ(TestTrackEngineValidation::ValidateCurve("throttle-power", ValidationConfig(c.text)).errors, c.errors)
            << c.text;
}

} // namespace
