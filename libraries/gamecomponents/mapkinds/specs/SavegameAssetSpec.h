#pragma once

#include "kinds/SpecKinds.h"
#include "spec/SpecReference.h"

#include <string>

class HolvarAssetAccessor;
class KUIDSet;

// What saving a game reads of the world: its session (null without one),
// its route and the seconds played.
struct SavegameWorldInfo
{
    SpecReference session;
    SpecReference route;
    double playTime = 0.0;
    // For the date text (the current local time when 0).
    int64_t savedAt = 0;
};

// The spec of a saved game ("savegame"): the asset it was saved from
// ("parent-asset", a session, or a route when the world had none), whose
// lock it forwards, the configuration written when a game is saved, and the
// check of the assets its "data.save" used.
//
// "data.save" begins (little-endian): version u32 (1 to 4), count u32, then
// count records of 13 bytes: the KUID as the world's saver writes it (the
// content id, then the packed word (version << 25) | user id), a flag byte
// (1: unmodified and original at save time) and a 32-bit stamp. A count the
// file cannot hold is refused.
class SavegameAssetSpec final : public SavegameSpec
{
public:
    static constexpr uint32_t kDependencyRecordSize = 13;

    SavegameAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    const KUID& GetParentKUID() const { return m_parent; }
    SpecReference GetParentProfileSpec() const;
    SpecReference GetMapSpec() const;
    bool LinkSpecs() override;
    bool IsLockedByPrerequisites(void* world) override;
    std::string GetLockedReasonText(void* world);

    // Composes the saved game's "config.txt" in the new asset; false when the
    // world has neither session nor route, or the file could not be saved.
    static bool WriteConfig(HolvarAssetAccessor& asset, const SavegameWorldInfo& world, const char* userName,
                            bool thumbnail);
    // "%.2d:%.2d:%.2d" of the whole seconds played.
    static std::string PlayTimeText(double seconds);
    // Sorts the recorded assets into those the database does not know,
    // those not installed here, and those changed since the save. False when
    // "data.save" does not open, its version is not 1 to 4, or it is cut short.
    bool CheckDependencies(KUIDSet& absent, KUIDSet& notLocal, KUIDSet& changed) const;

private:
    KUID m_parent;
};

bool IsSavegameSpec(const MarrowinSpec* spec);
