/*
 * Reads and writes typed preferences in the settings store, keeping atomic process copies of some
 * of them. ReadInt and ReadBool answer from a copy if the caller allows it and it isn't -1;
 * otherwise they read the store and refresh the copy. StoreInt and StoreBool write the copy, where
 * there is one, and the store. Getters with an unnamed parameter ignore it and go to the store.
 * GetMultisampleLevel and FillShadowOptions fix their setting on first use, so later setter calls
 * don't reach them until ResetCachesForTests.
 */
#include "settings/AppSettings.h"

#include <atomic>
#include <climits>
#include <cmath>

#include "index/AssetIndex.h"

namespace {

constexpr const char* kRender = "render";
constexpr const char* kInterface = "interface";
constexpr const char* kPerformance = "performance";
constexpr const char* kSound = "sound";
constexpr const char* kDeveloper = "developer";
constexpr const char* kContent = "holvarcontent";

// A process copy of one setting; -1 means not read yet.
struct Cached
{
    // Because -1 marks an unread copy, a setting whose real value is -1 is read from the store
    // again on each call.
    std::atomic<int32_t> value{-1};
};

Cached g_antialiasing;
Cached g_drawDistance;
Cached g_textureDetail;
Cached g_postProcessing;
Cached g_sceneryDetail;
Cached g_speedtreeDetail;
Cached g_waterQuality;
Cached g_autosaveInterval;
Cached g_debugMode;
Cached g_showCompass;
Cached g_physx;
Cached g_behindCamera;
Cached g_masterVolume;

// Once-per-process values: -1 until fixed.
std::atomic<int32_t> g_multisampleLevel{-1};
// Separate from the stored setting: SetShadowQuality doesn't touch it, so a new quality reaches
// FillShadowOptions only in the next process.
std::atomic<int32_t> g_shadowQualityForOptions{-1};
// The starting values of these two equal what FillShadowOptions sets for a quality below ultra, so
// readers that come before it get a usable answer.
std::atomic<float> g_shadowViewRange{1000.0f};
std::atomic<bool> g_ultraShadows{false};

// With useCached false the copy is skipped for reading but still refreshed, so one forced read
// also updates what later cached callers get. Relaxed order is enough because a copy stands alone
// and publishes no other data.
int32_t ReadInt(Cached& cache, bool useCached, const char* section, const char* key, int32_t defaultValue)
{
    if (useCached) {
        const int32_t copy = cache.value.load(std::memory_order_relaxed);
        if (copy != -1)
            return copy;
    }
    // The value is kept as the store gives it, without a range check; callers that switch on it
    // need a default branch.
    const int32_t value = KOBGetSettingInt(section, key, defaultValue);
    cache.value.store(value, std::memory_order_relaxed);
    return value;
}

// Booleans are held as 0 or 1, which leaves -1 free as the unread mark. The read goes through the
// integer getter although StoreBool writes with the boolean setter, so the store has to give a
// stored boolean back as an integer.
bool ReadBool(Cached& cache, bool useCached, const char* section, const char* key, bool defaultValue)
{
    return ReadInt(cache, useCached, section, key, defaultValue ? 1 : 0) != 0;
}

// Limits as an unsigned comparison, so a negative value gives the limit.
int32_t LimitUnsigned(int32_t value, uint32_t limit)
{
    // With limit 2, -1 turns into 4294967295 and gives 2, while 0, 1 and 2 pass unchanged. The
    // limit itself must fit in int32_t.
    return static_cast<uint32_t>(value) > limit ? static_cast<int32_t>(limit) : value;
}

int32_t ClampSigned(int32_t value, int32_t low, int32_t high)
{
    // Here a negative value goes to the low end: -5 in the range 0 to 100 gives 0, where
    // LimitUnsigned would give 100. Choosing between the two helpers therefore decides what
    // negative input means.
    return value < low ? low : (value > high ? high : value);
}

// Passing null as cache is for settings whose getter reads the store directly. For the others the
// copy has to be written too, or cached getters would go on returning the old value.
void StoreInt(Cached* cache, const char* section, const char* key, int32_t value)
{
    if (cache)
        cache->value.store(value, std::memory_order_relaxed);
    KOBSetSettingInt(section, key, value);
}

void StoreBool(Cached* cache, const char* section, const char* key, bool value)
{
    // Uses the same 0 and 1 that ReadBool expects in the copy.
    if (cache)
        cache->value.store(value ? 1 : 0, std::memory_order_relaxed);
    KOBSetSettingBool(section, key, value);
}

} // namespace

// "render"

bool AppSettings::GetMultithreadedMode(bool) { return KOBGetSettingBool(kRender, "multithreaded_mode", true); }
void AppSettings::SetMultithreadedMode(bool value) { StoreBool(nullptr, kRender, "multithreaded_mode", value); }
bool AppSettings::GetTextureStreaming(bool) { return KOBGetSettingBool(kRender, "texture_streaming", true); }
void AppSettings::SetTextureStreaming(bool value) { StoreBool(nullptr, kRender, "texture_streaming", value); }

int32_t AppSettings::GetAntialiasingDetail(bool useCached)
{
    return ReadInt(g_antialiasing, useCached, kRender, "antialising_detail", 2);
}

void AppSettings::SetAntialiasingDetail(int32_t value)
{
    // For 16 the copy gets 8 and the store 16. A cached read then gives 8, and a read with
    // useCached false gives the stored number and puts it in the copy.
    g_antialiasing.value.store(LimitUnsigned(value, 8), std::memory_order_relaxed);
    KOBSetSettingInt(kRender, "antialising_detail", value);
}

int32_t AppSettings::GetOverallDrawDistance(bool useCached)
{
    return ReadInt(g_drawDistance, useCached, kRender, "overall_draw_distance", 3500);
}

void AppSettings::SetOverallDrawDistance(int32_t value)
{
    // Signed limits: 1000 and negative values become 1500, 20000 becomes 15000.
    StoreInt(&g_drawDistance, kRender, "overall_draw_distance", ClampSigned(value, 1500, 15000));
}

int32_t AppSettings::GetTextureDetail(bool useCached) { return ReadInt(g_textureDetail, useCached, kRender, "texture_detail", 1); }
void AppSettings::SetTextureDetail(int32_t value) { StoreInt(&g_textureDetail, kRender, "texture_detail", LimitUnsigned(value, 2)); }
int32_t AppSettings::GetPostProcessing(bool useCached) { return ReadInt(g_postProcessing, useCached, kRender, "post_processing", 1); }
void AppSettings::SetPostProcessing(int32_t value) { StoreInt(&g_postProcessing, kRender, "post_processing", LimitUnsigned(value, 2)); }
int32_t AppSettings::GetRenderAPI(bool) { return KOBGetSettingInt(kRender, "render_api", 0); }
// 0 stays 0 and every other value, negative ones included, is stored as 1. AppRunRendererTest
// relies on 0 passing through unchanged.
void AppSettings::SetRenderAPI(int32_t value) { StoreInt(nullptr, kRender, "render_api", LimitUnsigned(value, 1)); }
int32_t AppSettings::GetSceneryDetail(bool useCached) { return ReadInt(g_sceneryDetail, useCached, kRender, "scenery_detail", 1); }
void AppSettings::SetSceneryDetail(int32_t value) { StoreInt(&g_sceneryDetail, kRender, "scenery_detail", LimitUnsigned(value, 3)); }
int32_t AppSettings::GetShadowQuality(bool) { return KOBGetSettingInt(kRender, "shadow_quality", 0); }
void AppSettings::SetShadowQuality(int32_t value) { StoreInt(nullptr, kRender, "shadow_quality", LimitUnsigned(value, 3)); }

int32_t AppSettings::GetShadowSize(bool)
{
    const int32_t stored = KOBGetSettingInt(kRender, "shadow_size", 2048);
    // Rounds whatever is stored to one of two sizes: 1024 gives 2048, 2049 gives 4096, and a
    // negative number, huge when taken as unsigned, gives 4096 too.
    return static_cast<uint32_t>(stored) <= 2048u ? 2048 : 4096;
}

void AppSettings::SetShadowSize(int32_t value)
{
    // The same threshold as in GetShadowSize, so a size written here reads back unchanged.
    StoreInt(nullptr, kRender, "shadow_size", static_cast<uint32_t>(value) > 2048u ? 4096 : 2048);
}

int32_t AppSettings::GetSpeedtreeDetail(bool useCached)
{
    return ReadInt(g_speedtreeDetail, useCached, kRender, "speedtree_detail", 2);
}

void AppSettings::SetSpeedtreeDetail(int32_t value)
{
    int32_t stored = value;
    // Zero is raised before the upper limit is applied, which makes the stored range 1 to 4. A
    // negative value isn't caught here and ends at 4 through LimitUnsigned.
    if (stored == 0)
        stored = 1;
    stored = LimitUnsigned(stored, 4);
    StoreInt(&g_speedtreeDetail, kRender, "speedtree_detail", stored);
}

int32_t AppSettings::GetWaterQuality(bool useCached) { return ReadInt(g_waterQuality, useCached, kRender, "water_quality", 1); }
void AppSettings::SetWaterQuality(int32_t value) { StoreInt(&g_waterQuality, kRender, "water_quality", LimitUnsigned(value, 2)); }
int32_t AppSettings::GetFullScreenDisplay(bool) { return KOBGetSettingInt(kRender, "full_screen_display", 0); }
int32_t AppSettings::GetFullScreenWidth(bool) { return KOBGetSettingInt(kRender, "full_screen_width", 1024); }
int32_t AppSettings::GetFullScreenHeight(bool) { return KOBGetSettingInt(kRender, "full_screen_height", 768); }
int32_t AppSettings::GetFullScreenRefreshRate(bool) { return KOBGetSettingInt(kRender, "full_screen_refresh_rate", 60); }
bool AppSettings::GetFullScreenResolutionStretched(bool) { return KOBGetSettingBool(kRender, "full_screen_resolution_stretched", false); }
bool AppSettings::GetStartFullScreen(bool) { return KOBGetSettingBool(kRender, "start_full_screen", false); }
void AppSettings::SetStartFullScreen(bool value) { StoreBool(nullptr, kRender, "start_full_screen", value); }
void AppSettings::SetFullScreenDisplay(int32_t value) { StoreInt(nullptr, kRender, "full_screen_display", value); }

// The values go to the store unclamped and in four separate writes. No process copy needs
// updating, since the matching getters read the store directly.
void AppSettings::SetFullScreenMode(int32_t width, int32_t height, bool stretched, int32_t refreshRate)
{
    StoreInt(nullptr, kRender, "full_screen_width", width);
    StoreInt(nullptr, kRender, "full_screen_height", height);
    StoreBool(nullptr, kRender, "full_screen_resolution_stretched", stretched);
    StoreInt(nullptr, kRender, "full_screen_refresh_rate", refreshRate);
}

// "interface"

int32_t AppSettings::GetAutosaveInterval(bool useCached)
{
    return ReadInt(g_autosaveInterval, useCached, kInterface, "autosave_interval", 15);
}

void AppSettings::SetAutosaveInterval(int32_t value)
{
    // 0 and 119 are kept; -5 and 120 become -1. That is also the unread mark of the copy, so while
    // autosave is off the cached getter goes to the store on each call.
    StoreInt(&g_autosaveInterval, kInterface, "autosave_interval", value >= 0 && value <= 119 ? value : -1);
}

int32_t AppSettings::GetCompassMovementStyle(bool) { return KOBGetSettingInt(kInterface, "compass_movement_style", 0); }
void AppSettings::SetCompassMovementStyle(int32_t value) { StoreInt(nullptr, kInterface, "compass_movement_style", ClampSigned(value, 0, 1)); }
int32_t AppSettings::GetCompassSpeed(bool) { return KOBGetSettingInt(kInterface, "compass_speed", 50); }
void AppSettings::SetCompassSpeed(int32_t value) { StoreInt(nullptr, kInterface, "compass_speed", ClampSigned(value, 0, 100)); }
bool AppSettings::GetDebugMode(bool useCached) { return ReadBool(g_debugMode, useCached, kInterface, "debug_mode", false); }
void AppSettings::SetDebugMode(bool value) { StoreBool(&g_debugMode, kInterface, "debug_mode", value); }
bool AppSettings::GetDefaultToLastUsedAssets(bool) { return KOBGetSettingBool(kInterface, "default_to_last_used_assets", true); }
void AppSettings::SetDefaultToLastUsedAssets(bool value) { StoreBool(nullptr, kInterface, "default_to_last_used_assets", value); }
bool AppSettings::GetAutoJunctionPlacement(bool) { return KOBGetSettingBool(kInterface, "auto_junction_placement", true); }
void AppSettings::SetAutoJunctionPlacement(bool value) { StoreBool(nullptr, kInterface, "auto_junction_placement", value); }
bool AppSettings::GetContextualOSI(bool) { return KOBGetSettingBool(kInterface, "contextual_osi", false); }
void AppSettings::SetContextualOSI(bool value) { StoreBool(nullptr, kInterface, "contextual_osi", value); }
bool AppSettings::GetRandomSceneryRotation(bool) { return KOBGetSettingBool(kInterface, "random_scenery_rotation", false); }
void AppSettings::SetRandomSceneryRotation(bool value) { StoreBool(nullptr, kInterface, "random_scenery_rotation", value); }
int32_t AppSettings::GetRoamingCameraBehaviour(bool) { return KOBGetSettingInt(kInterface, "roaming_camera_behaviour", 0); }
void AppSettings::SetRoamingCameraBehaviour(int32_t value) { StoreInt(nullptr, kInterface, "roaming_camera_behaviour", ClampSigned(value, 0, 1)); }
bool AppSettings::GetShowCompass(bool useCached) { return ReadBool(g_showCompass, useCached, kInterface, "show_compass", true); }
void AppSettings::SetShowCompass(bool value) { StoreBool(&g_showCompass, kInterface, "show_compass", value); }
bool AppSettings::GetSplinePointRotation(bool) { return KOBGetSettingBool(kInterface, "spline_point_rotation", true); }
void AppSettings::SetSplinePointRotation(bool value) { StoreBool(nullptr, kInterface, "spline_point_rotation", value); }
bool AppSettings::GetUseFixedVertexHeight(bool) { return KOBGetSettingBool(kInterface, "use_fixed_vertex_height", false); }
void AppSettings::SetUseFixedVertexHeight(bool value) { StoreBool(nullptr, kInterface, "use_fixed_vertex_height", value); }
Zel::PString AppSettings::GetLanguage(bool) { return KOBGetSettingString(kInterface, "language"); }
bool AppSettings::IsKeyDisplayLanguage(bool) { return GetLanguage() == Zel::PString("00"); }

// "performance"

bool AppSettings::GetPhysxSimulation(bool useCached) { return ReadBool(g_physx, useCached, kPerformance, "physx_simulation", false); }
void AppSettings::SetPhysxSimulation(bool value) { StoreBool(&g_physx, kPerformance, "physx_simulation", value); }
bool AppSettings::GetProcessObjectsBehindCamera(bool useCached)
{
    return ReadBool(g_behindCamera, useCached, kPerformance, "process_objects_behind_camera", false);
}
void AppSettings::SetProcessObjectsBehindCamera(bool value) { StoreBool(&g_behindCamera, kPerformance, "process_objects_behind_camera", value); }

// "sound"

bool AppSettings::Get3DSoundEnabled(bool) { return KOBGetSettingBool(kSound, "3d_sound_enabled", true); }
void AppSettings::Set3DSoundEnabled(bool value) { StoreBool(nullptr, kSound, "3d_sound_enabled", value); }
bool AppSettings::GetMenuMusicEnabled(bool) { return KOBGetSettingBool(kSound, "menu_music_enabled", true); }
void AppSettings::SetMenuMusicEnabled(bool value) { StoreBool(nullptr, kSound, "menu_music_enabled", value); }

float AppSettings::GetMasterVolume(bool useCached)
{
    // Dividing by 100.0 rather than 100 keeps the fraction: 75 gives 0.75, where an integer
    // division would give 0.
    return static_cast<float>(ReadInt(g_masterVolume, useCached, kSound, "master_volume", 100) / 100.0);
}

void AppSettings::SetMasterVolume(float value)
{
    // NaN and huge values would make the conversion undefined: they count as 0
    // and 100.
    const double scaled = static_cast<double>(value) * 100.0;
    // The range is tested on the double before the cast, so the cast sees only numbers between 0
    // and 100. Negative input matches no branch and stays 0.
    int32_t percent = 0;
    if (std::isnan(scaled))
        percent = 0;
    else if (scaled >= 100.0)
        percent = 100;
    else if (scaled > 0.0)
        percent = static_cast<int32_t>(scaled);
    // The cast has cut the fraction, not rounded it: 0.756 is stored as 75.
    StoreInt(&g_masterVolume, kSound, "master_volume", percent);
}

// "developer" and "holvarcontent"

int32_t AppSettings::GetMaxBackupFolders(bool) { return KOBGetSettingInt(kDeveloper, "max_backup_folders", 7); }
void AppSettings::SetMaxBackupFolders(int32_t value) { StoreInt(nullptr, kDeveloper, "max_backup_folders", value < 1 ? 1 : value); }

// Returns current for text it can't use and otherwise a count of at least 1. "12" gives 12, "0"
// and "-5" give 1, and "", "-", "+5" and "12a" keep current.
int32_t AppSettings::ParseMaxBackupFolders(const char* text, int32_t current)
{
    if (!text || !*text)
        return current;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // A lone minus sign has no digits; without this test it would pass the loop with value 0 and
    // give 1.
    if (!*p)
        return current;
    int64_t value = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return current;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value is at most INT32_MAX before the next multiplication
        // and the 64-bit sum can't overflow however long the text is. "2147483648" keeps current,
        // and so does the same number with a minus sign.
        if (value > INT32_MAX)
            return current;
    }
    // The sign matters only here: a negative number that passed the digit checks gives 1, whatever
    // its size.
    return negative || value < 1 ? 1 : static_cast<int32_t>(value);
}
bool AppSettings::GetEnableDeveloperTools(bool) { return KOBGetSettingBool(kDeveloper, "enable_developer_tools", false); }
void AppSettings::SetEnableDeveloperTools(bool value) { StoreBool(nullptr, kDeveloper, "enable_developer_tools", value); }
bool AppSettings::GetManageContentAsThumbnails(bool) { return KOBGetSettingBool(kContent, "manage_content_as_thumbnails", false); }
void AppSettings::SetManageContentAsThumbnails(bool value) { StoreBool(nullptr, kContent, "manage_content_as_thumbnails", value); }

// Derived values.

int32_t AppSettings::GetTextureSizeExponent()
{
    // The results stand for sides of 1024, 2048 and 4096. The default branch takes detail 2 and
    // also any out-of-range number read from the store.
    switch (GetTextureDetail(true)) {
    case 0:
        return 10;
    case 1:
        return 11;
    default:
        return 12;
    }
}

int32_t AppSettings::GetMultisampleLevel()
{
    int32_t level = g_multisampleLevel.load();
    if (level != -1)
        return level;
    const int32_t detail = GetAntialiasingDetail(true);
    // Only 4 and 8 raise the level; the default detail of 2 gives 1, as do 0 and unlisted values
    // such as 6.
    const int32_t computed = detail == 4 ? 2 : (detail == 8 ? 3 : 1);
    // The first value fixed wins, also between racing first calls.
    if (g_multisampleLevel.compare_exchange_strong(level, computed))
        return computed;
    // A failed exchange has loaded the winner's value into level, so every racing caller returns
    // the same one.
    return level;
}

// Fills the caller's structure from the quality fixed on first use and, as a side effect, sets the
// values behind GetShadowViewRange and IsUltraShadows. It may be called again: the quality then
// stays the same, while the shadow map size is read anew.
void AppSettings::FillShadowOptions(ShadowOptions& options)
{
    int32_t quality = g_shadowQualityForOptions.load();
    if (quality == -1) {
        const int32_t read = KOBGetSettingInt(kRender, "shadow_quality", 0);
        // -1 read from the store must still fix the value: keep it as "off".
        const int32_t fixed = read == -1 ? 0 : read;
        // When another thread was first, the failed exchange puts that thread's quality into the
        // local variable, so both continue with the same number.
        if (g_shadowQualityForOptions.compare_exchange_strong(quality, fixed))
            quality = fixed;
    }
    // Any quality other than 0 turns shadows on, also an unlisted one such as 7, which then takes
    // the values of the last branch.
    options.shadowsOn = quality != 0 ? 1 : 0;
    options.flag4 = 1;
    options.option = 1;
    // The last branch serves quality 0 as well as 1, so the split and distance fields are filled
    // even with shadows off. At quality 2 the shadow distance is 2000 but the view range stays
    // 1000; only quality 3 raises the view range.
    if (quality == 2) {
        options.splitCount = 4;
        options.shadowDistance = 2000.0f;
        // This flag and the view range are two independent atomics, so a reader on another thread
        // may see one changed before the other.
        g_ultraShadows.store(false);
        g_shadowViewRange.store(1000.0f);
    } else if (quality == 3) {
        options.splitCount = 6;
        options.shadowDistance = 5000.0f;
        g_ultraShadows.store(true);
        g_shadowViewRange.store(5000.0f);
    } else {
        options.splitCount = 3;
        options.shadowDistance = 500.0f;
        g_ultraShadows.store(false);
        g_shadowViewRange.store(1000.0f);
    }
    options.splitWeight = 0.95f;
    options.shadowMapSize = GetShadowSize(false);
    // The third trailing byte and flag1 to flag3 aren't written here and keep what the caller's
    // structure held, which is 0 in a fresh one.
    options.trailing[0] = 0;
    options.trailing[1] = 1;
}

float AppSettings::GetShadowViewRange() { return g_shadowViewRange.load(); }
bool AppSettings::IsUltraShadows() { return g_ultraShadows.load(); }

// Clears only what this process remembers; the settings store is left as it is. A new Cached
// variable has to be added to this list, or its value would carry over from one test to the next.
void AppSettings::ResetCachesForTests()
{
    for (Cached* cache : {&g_antialiasing, &g_drawDistance, &g_textureDetail, &g_postProcessing, &g_sceneryDetail,
                          &g_speedtreeDetail, &g_waterQuality, &g_autosaveInterval, &g_debugMode, &g_showCompass,
                          &g_physx, &g_behindCamera, &g_masterVolume})
        cache->value.store(-1);
    g_multisampleLevel.store(-1);
    g_shadowQualityForOptions.store(-1);
    g_shadowViewRange.store(1000.0f);
    g_ultraShadows.store(false);
}
