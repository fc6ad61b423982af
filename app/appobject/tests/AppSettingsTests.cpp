/*
 * Checks the settings from two sides: the raw store, reached through KOBGetSettingInt and the
 * KOBSetSetting calls, and the AppSettings getters and setters, several of which answer from a
 * cached copy. A test either sets through AppSettings and inspects the store, or writes the store
 * directly and sees what the getters make of it. Store and copies are shared by the whole process,
 * so the fixture empties both around its tests. A direct write reaches a cached getter only after
 * a cache reset or a re-read, and several tests turn on that difference.
 */
#include "settings/AppSettings.h"

#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "index/AssetIndex.h"

#include <gtest/gtest.h>

namespace {

class AppSettingsTest : public ::testing::Test
{
protected:
    // The copies are dropped as well as the store, so the first getter of a test has to read the
    // empty store. With the copies left in place, a value cached by an earlier test would hide the
    // defaults.
    void SetUp() override
    {
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
        AppSettings::ResetCachesForTests();
    }
    // Leaves a started but empty store behind, so nothing set here reaches a later test of the
    // same process.
    void TearDown() override
    {
        AppSettings::ResetCachesForTests();
        AssetIndex::Global().Reset();
        AssetIndex::Global().StartEmptySettings();
    }
    // What the store holds, -999 when the key is absent.
    static int32_t Stored(const char* section, const char* key) { return KOBGetSettingInt(section, key, -999); }
};

// One row of the clamping table: the setter is called with the given number, then the store must
// hold the expected one under section and key. The name only labels a failure.
struct ClampCase
{
    const char* name;
    const char* section;
    const char* key;
    std::function<void(int32_t)> set;
    int32_t given;
    int32_t stored;
};

// Limits treat negative input in two ways. Texture detail, render API, shadow quality and size,
// and speedtree send it to their top value (-1 becomes 2 for texture detail), while draw distance,
// compass and backups send it to their lowest (-1 becomes 1500 for draw distance).
TEST_F(AppSettingsTest, SettersStoreTheClampedValue)
{
    // Rows on both sides of an edge pin the exact limit: autosave keeps 119 but turns 120 into -1,
    // and shadow size keeps 2048 but turns 2049 into 4096. Speedtree has a separate floor, as 0
    // becomes 1 while -1 becomes 4.
    const std::vector<ClampCase> cases = {
        {"draw distance high", "render", "overall_draw_distance", AppSettings::SetOverallDrawDistance, 20000, 15000},
        {"draw distance low", "render", "overall_draw_distance", AppSettings::SetOverallDrawDistance, 100, 1500},
        {"draw distance inside", "render", "overall_draw_distance", AppSettings::SetOverallDrawDistance, 4000, 4000},
        {"draw distance negative", "render", "overall_draw_distance", AppSettings::SetOverallDrawDistance, -1, 1500},
        {"texture detail negative", "render", "texture_detail", AppSettings::SetTextureDetail, -1, 2},
        {"texture detail high", "render", "texture_detail", AppSettings::SetTextureDetail, 9, 2},
        {"texture detail inside", "render", "texture_detail", AppSettings::SetTextureDetail, 0, 0},
        {"post processing", "render", "post_processing", AppSettings::SetPostProcessing, 3, 2},
        {"render api high", "render", "render_api", AppSettings::SetRenderAPI, 5, 1},
        {"render api negative", "render", "render_api", AppSettings::SetRenderAPI, -1, 1},
        {"render api zero", "render", "render_api", AppSettings::SetRenderAPI, 0, 0},
        {"scenery detail", "render", "scenery_detail", AppSettings::SetSceneryDetail, 4, 3},
        {"shadow quality", "render", "shadow_quality", AppSettings::SetShadowQuality, -2, 3},
        {"shadow size above", "render", "shadow_size", AppSettings::SetShadowSize, 2049, 4096},
        {"shadow size at", "render", "shadow_size", AppSettings::SetShadowSize, 2048, 2048},
        {"shadow size small", "render", "shadow_size", AppSettings::SetShadowSize, 512, 2048},
        {"shadow size negative", "render", "shadow_size", AppSettings::SetShadowSize, -1, 4096},
        {"speedtree zero", "render", "speedtree_detail", AppSettings::SetSpeedtreeDetail, 0, 1},
        {"speedtree one", "render", "speedtree_detail", AppSettings::SetSpeedtreeDetail, 1, 1},
        {"speedtree negative", "render", "speedtree_detail", AppSettings::SetSpeedtreeDetail, -1, 4},
        {"speedtree inside", "render", "speedtree_detail", AppSettings::SetSpeedtreeDetail, 3, 3},
        {"water quality", "render", "water_quality", AppSettings::SetWaterQuality, 7, 2},
        {"antialiasing as given", "render", "antialising_detail", AppSettings::SetAntialiasingDetail, 16, 16},
        {"autosave 120", "interface", "autosave_interval", AppSettings::SetAutosaveInterval, 120, -1},
        {"autosave negative", "interface", "autosave_interval", AppSettings::SetAutosaveInterval, -5, -1},
        {"autosave 119", "interface", "autosave_interval", AppSettings::SetAutosaveInterval, 119, 119},
        {"autosave 0", "interface", "autosave_interval", AppSettings::SetAutosaveInterval, 0, 0},
        {"compass style", "interface", "compass_movement_style", AppSettings::SetCompassMovementStyle, 2, 1},
        {"compass style negative", "interface", "compass_movement_style", AppSettings::SetCompassMovementStyle, -3, 0},
        {"compass speed", "interface", "compass_speed", AppSettings::SetCompassSpeed, 101, 100},
        {"compass speed negative", "interface", "compass_speed", AppSettings::SetCompassSpeed, -1, 0},
        {"roaming camera", "interface", "roaming_camera_behaviour", AppSettings::SetRoamingCameraBehaviour, 9, 1},
        {"backups zero", "developer", "max_backup_folders", AppSettings::SetMaxBackupFolders, 0, 1},
        {"backups negative", "developer", "max_backup_folders", AppSettings::SetMaxBackupFolders, -1, 1},
        {"backups inside", "developer", "max_backup_folders", AppSettings::SetMaxBackupFolders, 12, 12},
    };
    // All rows share one store, so rows with the same key overwrite each other; each is checked
    // right after its own call.
    for (const ClampCase& c : cases) {
        c.set(c.given);
        // No row expects -999, so that number in a failure means the setter wrote nothing under
        // this key.
        EXPECT_EQ(Stored(c.section, c.key), c.stored) << c.name;
    }
}

// Zero or fewer backups would make trashing delete and thinning remove every
// backup day; text that is no number leaves the count as it was.
TEST(AppSettingsBackups, ATypedCountIsAtLeastOneAndTextThatIsNoNumberKeepsTheCurrent)
{
    // The whole text has to be a number: a leading blank or a trailing letter makes it count as
    // none, and 5 stays. "-3" is a number, so it is raised to 1 instead of keeping 5. 2147483647
    // is the largest int32_t and is accepted, while 99999999999 does not fit and keeps 5.
    const struct
    {
        const char* text;
        int32_t stored;
    } cases[] = {{"12", 12},  {"1", 1},    {"0", 1},     {"-3", 1},          {"-", 5},       {"", 5},
                 {"abc", 5},  {"12a", 5},  {" 12", 5},   {"99999999999", 5}, {"2147483647", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(AppSettings::ParseMaxBackupFolders(c.text, 5), c.stored) << "'" << c.text << "'";
    // A null text is treated like an empty one.
    EXPECT_EQ(AppSettings::ParseMaxBackupFolders(nullptr, 5), 5);
}

TEST_F(AppSettingsTest, AFreshStoreGivesTheDefaultsAndCachedGettersKeepThem)
{
    // These reads also fill the cached copies, which the second half of the test depends on.
    EXPECT_TRUE(AppSettings::GetMultithreadedMode());
    EXPECT_TRUE(AppSettings::GetTextureStreaming());
    EXPECT_EQ(AppSettings::GetAntialiasingDetail(), 2);
    EXPECT_EQ(AppSettings::GetOverallDrawDistance(), 3500);
    EXPECT_EQ(AppSettings::GetTextureDetail(), 1);
    EXPECT_EQ(AppSettings::GetRenderAPI(), 0);
    EXPECT_EQ(AppSettings::GetShadowSize(), 2048);
    EXPECT_EQ(AppSettings::GetSpeedtreeDetail(), 2);
    EXPECT_EQ(AppSettings::GetFullScreenWidth(), 1024);
    EXPECT_EQ(AppSettings::GetFullScreenHeight(), 768);
    EXPECT_EQ(AppSettings::GetFullScreenRefreshRate(), 60);
    EXPECT_EQ(AppSettings::GetAutosaveInterval(), 15);
    EXPECT_EQ(AppSettings::GetCompassSpeed(), 50);
    EXPECT_TRUE(AppSettings::GetShowCompass());
    EXPECT_FALSE(AppSettings::GetDebugMode());
    EXPECT_EQ(AppSettings::GetMaxBackupFolders(), 7);
    EXPECT_FLOAT_EQ(AppSettings::GetMasterVolume(), 1.0f);
    // With no language stored the getter hands back a null string, not a fallback code.
    EXPECT_TRUE(AppSettings::GetLanguage().IsNull());

    // The copies hold the defaults: a value written behind the getters' back
    // shows only to a getter that re-reads.
    KOBSetSettingInt("render", "overall_draw_distance", 9000);
    KOBSetSettingInt("render", "render_api", 1);
    // The order of these three reads matters. The first still answers 3500 from the copy, the
    // second reads 9000 from the store and replaces the copy, and the third shows that the
    // replaced copy is now in use.
    EXPECT_EQ(AppSettings::GetOverallDrawDistance(true), 3500);
    EXPECT_EQ(AppSettings::GetOverallDrawDistance(false), 9000);
    EXPECT_EQ(AppSettings::GetOverallDrawDistance(true), 9000);
    // Uncached getters always read the store.
    EXPECT_EQ(AppSettings::GetRenderAPI(true), 1);
}

TEST_F(AppSettingsTest, CachedSettersUpdateTheCopy)
{
    // 20000 is cut to 15000 on its way in, and a cached read must give the cut value, not the
    // number passed.
    AppSettings::SetOverallDrawDistance(20000);
    EXPECT_EQ(AppSettings::GetOverallDrawDistance(true), 15000);
    AppSettings::SetAutosaveInterval(200);
    EXPECT_EQ(AppSettings::GetAutosaveInterval(true), -1);
    // Antialiasing: the store keeps the value, the copy is limited to 8.
    AppSettings::SetAntialiasingDetail(16);
    // The cached read has to come first: a re-read can replace the copy, as it does for the draw
    // distance, and the limit of 8 would then go unchecked.
    EXPECT_EQ(AppSettings::GetAntialiasingDetail(true), 8);
    EXPECT_EQ(AppSettings::GetAntialiasingDetail(false), 16);
    AppSettings::SetDebugMode(true);
    EXPECT_TRUE(AppSettings::GetDebugMode(true));
    // The flag is kept in the interface section, not in developer, and reads back as the integer
    // 1.
    EXPECT_EQ(Stored("interface", "debug_mode"), 1);
}

TEST_F(AppSettingsTest, ShadowSizeReadsBackAsOneOfTheTwoSizes)
{
    // Written past the setter, so the getter itself has to bring the number to 2048 or 4096: above
    // 2048 or negative gives 4096, the rest 2048. No cache is reset between rows, so a getter that
    // held on to 4096 from the first row would fail on the second.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{3000, 4096}, {1024, 2048}, {2048, 2048}, {-1, 4096}};
    for (const auto& [stored, read] : cases) {
        KOBSetSettingInt("render", "shadow_size", stored);
        EXPECT_EQ(AppSettings::GetShadowSize(), read) << stored;
    }
}

// The percentage is cut, not rounded: 0.999 gives 99. NaN counts as silence, and the limits must
// be applied before the conversion to an integer, because converting NaN or an out-of-range float
// is undefined in C++. 3.0e38 is finite, but a hundred times that overflows a float.
TEST_F(AppSettingsTest, MasterVolumeIsAWholePercentage)
{
    const std::vector<std::pair<float, int32_t>> cases = {
        {0.999f, 99}, {1.5f, 100}, {0.5f, 50}, {-0.3f, 0}, {0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 100},
        {-std::numeric_limits<float>::infinity(), 0}, {3.0e38f, 100}};
    for (const auto& [given, stored] : cases) {
        AppSettings::SetMasterVolume(given);
        EXPECT_EQ(Stored("sound", "master_volume"), stored) << given;
        // Reading back gives the stored percentage, so 0.999 returns as 0.99.
        EXPECT_FLOAT_EQ(AppSettings::GetMasterVolume(true), static_cast<float>(stored / 100.0)) << given;
    }
}

// The exponent is 10 plus the detail, with the detail held to 2: a stored 7 gives 12.
TEST_F(AppSettingsTest, TextureSizeExponentFollowsTheDetail)
{
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 10}, {1, 11}, {2, 12}, {7, 12}};
    for (const auto& [detail, exponent] : cases) {
        KOBSetSettingInt("render", "texture_detail", detail);
        // Called for its effect, with the result dropped: it re-reads the store, so a copy of the
        // previous row's detail cannot linger.
        AppSettings::GetTextureDetail(false);
        EXPECT_EQ(AppSettings::GetTextureSizeExponent(), exponent) << detail;
    }
}

TEST_F(AppSettingsTest, MultisampleLevelIsFixedByTheFirstCall)
{
    const std::vector<std::pair<int32_t, int32_t>> cases = {{2, 1}, {4, 2}, {8, 3}, {0, 1}};
    for (const auto& [detail, level] : cases) {
        // The level is fixed by the first call after a reset, so without this each row would see
        // the 1 of the first row.
        AppSettings::ResetCachesForTests();
        KOBSetSettingInt("render", "antialising_detail", detail);
        EXPECT_EQ(AppSettings::GetMultisampleLevel(), level) << detail;
    }
    // The last row fixed the level at 1. A detail of 4 would give 2 if it were worked out again.
    AppSettings::SetAntialiasingDetail(4);
    EXPECT_EQ(AppSettings::GetMultisampleLevel(), 1);
}

TEST_F(AppSettingsTest, ShadowOptionsFollowTheQualityReadOnce)
{
    struct Case
    {
        int32_t quality;
        uint8_t on;
        int32_t splits;
        float distance;
        bool ultra;
        float range;
    };
    // Quality 0 differs from 1 in the on flag alone; splits and distance are still filled in. Only
    // quality 3 counts as ultra and widens the view range from 1000 to 5000.
    const std::vector<Case> cases = {{0, 0, 3, 500.0f, false, 1000.0f},
                                     {1, 1, 3, 500.0f, false, 1000.0f},
                                     {2, 1, 4, 2000.0f, false, 1000.0f},
                                     {3, 1, 6, 5000.0f, true, 5000.0f}};
    for (const Case& c : cases) {
        AppSettings::ResetCachesForTests();
        KOBSetSettingInt("render", "shadow_quality", c.quality);
        // 4000 is not one of the two sizes, so the record must show 4096.
        KOBSetSettingInt("render", "shadow_size", 4000);
        AppSettings::ShadowOptions options;
        // Marks placed before the call: they must come through unchanged, which shows that the
        // record is filled field by field and not cleared first.
        options.trailing[2] = 7;
        options.flag1 = 5;
        AppSettings::FillShadowOptions(options);
        EXPECT_EQ(options.shadowsOn, c.on) << c.quality;
        EXPECT_EQ(options.splitCount, c.splits) << c.quality;
        EXPECT_FLOAT_EQ(options.shadowDistance, c.distance) << c.quality;
        EXPECT_FLOAT_EQ(options.splitWeight, 0.95f);
        EXPECT_EQ(options.flag4, 1);
        EXPECT_EQ(options.option, 1);
        EXPECT_EQ(options.shadowMapSize, 4096);
        EXPECT_EQ(options.trailing[0], 0);
        EXPECT_EQ(options.trailing[1], 1);
        // Fields the settings do not own keep the server's values.
        EXPECT_EQ(options.trailing[2], 7);
        EXPECT_EQ(options.flag1, 5);
        EXPECT_EQ(AppSettings::IsUltraShadows(), c.ultra);
        EXPECT_FLOAT_EQ(AppSettings::GetShadowViewRange(), c.range);
    }
    // A later change of the quality takes effect only after a restart.
    KOBSetSettingInt("render", "shadow_quality", 0);
    AppSettings::ShadowOptions options;
    AppSettings::FillShadowOptions(options);
    // 6 splits belong to quality 3, the last row of the loop; a fresh read of quality 0 would give
    // 3.
    EXPECT_EQ(options.splitCount, 6);
}

// The answer follows each direct write without a cache reset, so the language code is read from
// the store every time. A store with no language gives false.
TEST_F(AppSettingsTest, KeyDisplayLanguageIsTheCodeZeroZero)
{
    EXPECT_FALSE(AppSettings::IsKeyDisplayLanguage());
    KOBSetSettingString("interface", "language", Zel::PString("00"));
    EXPECT_TRUE(AppSettings::IsKeyDisplayLanguage());
    KOBSetSettingString("interface", "language", Zel::PString("DE"));
    EXPECT_FALSE(AppSettings::IsKeyDisplayLanguage());
}

TEST_F(AppSettingsTest, CachedCopiesAreSafeAcrossThreads)
{
    // A setter on one thread, cached readers on others: each read is a
    // value some setter stored.
    std::thread writer([] {
        // Both numbers lie within 1500 to 15000, so the setter stores them unchanged.
        for (int i = 0; i < 200; ++i)
            AppSettings::SetOverallDrawDistance(i % 2 ? 2000 : 3000);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([] {
            for (int i = 0; i < 500; ++i) {
                const int32_t value = AppSettings::GetOverallDrawDistance(true);
                // 3500 is the default, seen by a reader that runs before the writer's first call.
                EXPECT_TRUE(value == 3500 || value == 2000 || value == 3000) << value;
            }
        });
    // Every thread has to be joined before the test ends: destroying a joinable std::thread
    // terminates the program, and TearDown clears the store and copies the threads use.
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
}

} // namespace
