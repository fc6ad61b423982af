#pragma once

#include "kinds/SpecKinds.h"

#include <string>
#include <vector>

class KUIDSet;

// What a session's prerequisites ask of the world's script context: the
// achievements library (<kuid:447264:1000>) and its two methods,
// "$float@Achievements::GetAchievementProgress(KUID,string)" and
// "$string@Achievements::GetAchievementDisplayName(KUID,string)". The world
// that owns the script context installs it; without one nothing is locked.
// Called on the thread of the world's script context.
class ProfileAchievements
{
public:
    virtual ~ProfileAchievements() = default;
    // False when the world has no achievements library with a script instance.
    virtual bool HasLibrary(void* world) = 0;
    // False when the call fails.
    virtual bool GetProgress(void* world, const KUID& asset, const char* name, float& progress) = 0;
    virtual bool GetDisplayName(void* world, const KUID& asset, const char* name, std::string& text) = 0;

    static void Install(ProfileAchievements* achievements);
    static ProfileAchievements* Get();
};

// The spec of a session ("profile"): its route ("map-kuid", replaced by its
// installed successor), whether achievements the player has not reached
// lock it ("prerequisites": children with a "name" and a "kuid"), and why.
// It links when its route's spec is found.
class ProfileAssetSpec final : public ProfileSpec
{
public:
    static constexpr KUID kAchievementsLibrary{447264, 1000, 0};

    ProfileAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config);

    const KUID& GetRouteKUID() const { return m_route; }
    SpecReference GetMapSpec() const;
    bool LinkSpecs() override;
    // world: the world state (may be null: then never locked).
    bool IsLockedByPrerequisites(void* world) override;
    // The display names of the prerequisites not yet reached, one a line.
    std::string GetLockedReasonText(void* world);

private:
    KUID m_route;
};

bool IsProfileSpec(const MarrowinSpec* spec);
SpecReference FindProfileSpec(const KUID& kuid);
// The sessions of a route (and its saved games with includeSaved) among the
// available assets, appended to out.
void ListSessionsOfRoute(const KUID& route, std::vector<KUID>& out, bool includeSaved);
