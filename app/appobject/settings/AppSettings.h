#pragma once

#include <cstdint>

#include "index/HolvarSettings.h"

// The user's preferences as small getters and setters over the settings store
// (KOBGetSetting* / KOBSetSetting*). Each setter clamps to the range the
// program supports and the store writes only a real change. Settings read
// every frame keep a process-wide copy (-1: not read yet) so the store's lock
// is not taken again; a cached getter with useCached false re-reads it.
//
// Getters and setters run on the main thread, the world-state thread and
// render set-up, so every process copy is atomic: a reader racing a setter
// sees the old or the new value, never a torn one.
//
// The interface language comes from the base (SetLanguage,
// ApplyStoredLanguage).
class AppSettings : public HolvarSettings
{
public:
    // "render"
    static bool GetMultithreadedMode(bool useCached = true);
    static void SetMultithreadedMode(bool value);
    static bool GetTextureStreaming(bool useCached = true);
    static void SetTextureStreaming(bool value);
    static int32_t GetAntialiasingDetail(bool useCached = true);
    // Stores the value as given; the copy gets it limited to 8.
    static void SetAntialiasingDetail(int32_t value);
    static int32_t GetOverallDrawDistance(bool useCached = true);
    static void SetOverallDrawDistance(int32_t value);
    static int32_t GetTextureDetail(bool useCached = true);
    static void SetTextureDetail(int32_t value);
    static int32_t GetPostProcessing(bool useCached = true);
    static void SetPostProcessing(int32_t value);
    // 0 or 1; this program renders with GL whatever it holds.
    static int32_t GetRenderAPI(bool useCached = true);
    static void SetRenderAPI(int32_t value);
    static int32_t GetSceneryDetail(bool useCached = true);
    static void SetSceneryDetail(int32_t value);
    // 0 off, 1 low, 2 high, 3 ultra.
    static int32_t GetShadowQuality(bool useCached = true);
    static void SetShadowQuality(int32_t value);
    // 2048 or 4096.
    static int32_t GetShadowSize(bool useCached = true);
    static void SetShadowSize(int32_t value);
    static int32_t GetSpeedtreeDetail(bool useCached = true);
    static void SetSpeedtreeDetail(int32_t value);
    static int32_t GetWaterQuality(bool useCached = true);
    static void SetWaterQuality(int32_t value);
    static int32_t GetFullScreenDisplay(bool useCached = true);
    static int32_t GetFullScreenWidth(bool useCached = true);
    static int32_t GetFullScreenHeight(bool useCached = true);
    static int32_t GetFullScreenRefreshRate(bool useCached = true);
    static bool GetFullScreenResolutionStretched(bool useCached = true);
    static bool GetStartFullScreen(bool useCached = true);
    static void SetStartFullScreen(bool value);
    static void SetFullScreenDisplay(int32_t value);
    // The four values of one full-screen mode, written together.
    static void SetFullScreenMode(int32_t width, int32_t height, bool stretched, int32_t refreshRate);

    // "interface"
    // 0..119 minutes; anything else is stored as -1 (off).
    static int32_t GetAutosaveInterval(bool useCached = true);
    static void SetAutosaveInterval(int32_t value);
    static int32_t GetCompassMovementStyle(bool useCached = true);
    static void SetCompassMovementStyle(int32_t value);
    static int32_t GetCompassSpeed(bool useCached = true);
    static void SetCompassSpeed(int32_t value);
    static bool GetDebugMode(bool useCached = true);
    static void SetDebugMode(bool value);
    static bool GetDefaultToLastUsedAssets(bool useCached = true);
    static void SetDefaultToLastUsedAssets(bool value);
    static bool GetAutoJunctionPlacement(bool useCached = true);
    static void SetAutoJunctionPlacement(bool value);
    static bool GetContextualOSI(bool useCached = true);
    static void SetContextualOSI(bool value);
    static bool GetRandomSceneryRotation(bool useCached = true);
    static void SetRandomSceneryRotation(bool value);
    static int32_t GetRoamingCameraBehaviour(bool useCached = true);
    static void SetRoamingCameraBehaviour(int32_t value);
    static bool GetShowCompass(bool useCached = true);
    static void SetShowCompass(bool value);
    static bool GetSplinePointRotation(bool useCached = true);
    static void SetSplinePointRotation(bool value);
    static bool GetUseFixedVertexHeight(bool useCached = true);
    static void SetUseFixedVertexHeight(bool value);
    // Null when absent.
    static Zel::PString GetLanguage(bool useCached = true);
    // The language "00" shows "$" keys in place of texts.
    static bool IsKeyDisplayLanguage(bool useCached = true);

    // "performance"
    static bool GetPhysxSimulation(bool useCached = true);
    static void SetPhysxSimulation(bool value);
    static bool GetProcessObjectsBehindCamera(bool useCached = true);
    static void SetProcessObjectsBehindCamera(bool value);

    // "sound"
    static bool Get3DSoundEnabled(bool useCached = true);
    static void Set3DSoundEnabled(bool value);
    static bool GetMenuMusicEnabled(bool useCached = true);
    static void SetMenuMusicEnabled(bool value);
    // 0.0 to 1.0; stored as a whole percentage.
    static float GetMasterVolume(bool useCached = true);
    static void SetMasterVolume(float value);

    // "developer"
    static int32_t GetMaxBackupFolders(bool useCached = true);
    // At least 1: with none kept, trashing would delete and thinning would
    // remove every backup day, the newest too.
    static void SetMaxBackupFolders(int32_t value);
    // The count a user typed: decimal digits with an optional "-", limited to
    // at least 1; an empty, non-numeric or overflowing text keeps current.
    static int32_t ParseMaxBackupFolders(const char* text, int32_t current);
    static bool GetEnableDeveloperTools(bool useCached = true);
    static void SetEnableDeveloperTools(bool value);

    // "holvarcontent"
    static bool GetManageContentAsThumbnails(bool useCached = true);
    static void SetManageContentAsThumbnails(bool value);

    // Derived values.
    // Largest texture side as a power of two: 10, 11 or 12.
    static int32_t GetTextureSizeExponent();
    // Fixed by the first call in the process: 2 for 4x, 3 for 8x, else 1.
    static int32_t GetMultisampleLevel();

    // The shadow fields of the render server's options, from the shadow
    // quality read once per process.
    struct ShadowOptions
    {
        uint8_t shadowsOn = 0;
        uint8_t flag1 = 0;
        uint8_t flag2 = 0;
        int32_t splitCount = 0;
        float splitWeight = 0.0f;
        uint8_t flag3 = 0;
        uint8_t flag4 = 0;
        int32_t option = 0;
        int32_t shadowMapSize = 0;
        float shadowDistance = 0.0f;
        uint8_t trailing[3] = {0, 0, 0};
    };
    static void FillShadowOptions(ShadowOptions& options);
    // Set by FillShadowOptions: 5000 for ultra shadows, else 1000.
    static float GetShadowViewRange();
    static bool IsUltraShadows();

    // For tests: every process copy and once-per-process value back to unread.
    static void ResetCachesForTests();
};
