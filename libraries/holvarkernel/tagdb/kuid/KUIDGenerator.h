#pragma once

#include "kuid/KUID.h"

#include <cstdint>

// Hands out KUIDs for assets made on this machine that no known asset uses.
// The last KUID handed out is the base; it lives in the user setting
// "kuid-generator"/"base-kuid" so that KUIDs are not handed out twice across
// runs. Without an author base the generator makes local KUIDs {-2, n, 127}.
//
// The generator sits below the asset database, so it reaches the index, the
// obsoletion tables and the settings store through Services, which the
// database installs. Until then a process-local stand-in is used: its own
// recursive lock, no known assets, the base kept in memory.
class KUIDGenerator
{
public:
    static constexpr const char* kSettingsSection = "kuid-generator";
    static constexpr const char* kSettingsKey = "base-kuid";

    class Services
    {
    public:
        virtual ~Services() = default;
        // The index lock (recursive): every generator operation runs under it.
        virtual void LockIndex() = 0;
        virtual void UnlockIndex() = 0;
        // The index has a record for the KUID.
        virtual bool HasRecord(const KUID& kuid) = 0;
        // The newest KUID replacing it among all known assets, or the KUID itself.
        virtual KUID ResolveObsoletion(const KUID& kuid) = 0;
        // The stored base; the null KUID when none.
        virtual KUID ReadBaseSetting() = 0;
        // Stores the base (the store writes only a changed value).
        virtual void WriteBaseSetting(const KUID& base) = 0;
    };

    // Installs the services (null puts the stand-in back) and returns the
    // previous ones. The base is forgotten, so the next use reads it again.
    static Services* SetServices(Services* services);

    // A KUID no known asset uses; it becomes the new base.
    static KUID NewKUID();
    // Reads the base from the settings.
    static void LoadBase();
    // False for the null KUID; true (doing nothing) when it is the base;
    // otherwise makes it the base, stores it and returns true.
    static bool SetBase(const KUID& base);
    static KUID GetBase();
    // The base's user id, -2 while there is no base.
    static int32_t GetUserId();
    // For n > 0 and a base user id in 1..0x1FFFFFF: the base becomes
    // {user id, n, 0}, so the next KUID has content id n + 1.
    static void SetNextContentId(int32_t n);
    // After a login: when the account's user id differs from the base's, the
    // base becomes {user id, 100000, version by sign}.
    static void OnAccountUserId(int32_t userId);

    // The version a KUID of that user id gets: 0 for user ids >= 0, 127 else;
    // the null KUID for a user id outside -0x2000000..0x1FFFFFF.
    static KUID MakeKUID(int32_t userId, int32_t contentId);
};
