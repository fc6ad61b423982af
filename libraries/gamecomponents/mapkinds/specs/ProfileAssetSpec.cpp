/*
 * Ties a session to its route and works out whether achievements still lock it. The route's KUID
 * is fixed at construction, and GetMapSpec looks the route spec up on each call. The lock state
 * comes from the installed ProfileAchievements object, asked about each entry of "prerequisites".
 * ListSessionsOfRoute goes the other way and finds the sessions that descend from a route.
 */
#include "specs/ProfileAssetSpec.h"
#include "specs/MapAssetSpec.h"

#include "assetapi/KOBAssetData.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"

#include <atomic>

namespace ProfileAssetSpecLocal {

// Atomic so that installing and reading may happen on different threads. Only the pointer is
// covered: the object is not owned and must outlive its use.
std::atomic<ProfileAchievements*> g_achievements{nullptr};

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

} // namespace ProfileAssetSpecLocal

void ProfileAchievements::Install(ProfileAchievements* achievements)
{
    ProfileAssetSpecLocal::g_achievements.store(achievements);
}

ProfileAchievements* ProfileAchievements::Get()
{
    return ProfileAssetSpecLocal::g_achievements.load();
}

bool IsProfileSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const ProfileAssetSpec*>(spec) != nullptr;
}

SpecReference FindProfileSpec(const KUID& kuid)
{
    SpecReference spec;
    KUID wanted = kuid;
    KOBGetSpecFromAsset(spec, nullptr, wanted, &IsProfileSpec, false, false);
    return spec;
}

ProfileAssetSpec::ProfileAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : ProfileSpec(kuid, accessor, config)
{
    m_route = KOBResolveLocalObsoletion(config.GetAsKUID(ProfileAssetSpecLocal::Tag("map-kuid"), KUID::Null()));
}

SpecReference ProfileAssetSpec::GetMapSpec() const
{
    return m_route.IsNull() ? SpecReference() : FindMapSpec(m_route);
}

// The base class links first, and a failure there skips the route lookup. The reference found is
// dropped at once, so success shows that the route can be found but does not keep it loaded.
bool ProfileAssetSpec::LinkSpecs()
{
    return ProfileSpec::LinkSpecs() && static_cast<bool>(GetMapSpec());
}

// Locked as soon as one prerequisite reports progress below 1.0: values of 1.0 and 0.4 lock the
// session, 1.0 and 1.0 do not. Without a world, an installed object or its library nothing is
// locked, and a prerequisite whose progress cannot be read does not lock either.
bool ProfileAssetSpec::IsLockedByPrerequisites(void* world)
{
    ProfileAchievements* achievements = ProfileAchievements::Get();
    if (!world || !achievements || !achievements->HasLibrary(world))
        return false;
    const TagContainer list = GetConfig().GetSoup(ProfileAssetSpecLocal::Tag("prerequisites"));
    const uint64_t count = list.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer p = list.GetSoupAt(i);
        const KUID asset = p.GetAsKUID(ProfileAssetSpecLocal::Tag("kuid"), KUID::Null());
        float progress = 0.0f;
        if (achievements->GetProgress(world, asset, p.GetString(ProfileAssetSpecLocal::Tag("name")).TextOrEmpty(),
                                      progress) &&
            progress < 1.0f)
            return true;
    }
    return false;
}

// Applies the same tests as IsLockedByPrerequisites but collects every unmet entry, one name per
// line, each ending in a newline. The two have to change together. An entry without a display name
// adds no line, so the text can be empty for a locked session.
std::string ProfileAssetSpec::GetLockedReasonText(void* world)
{
    std::string text;
    ProfileAchievements* achievements = ProfileAchievements::Get();
    if (!world || !achievements || !achievements->HasLibrary(world))
        return text;
    const TagContainer list = GetConfig().GetSoup(ProfileAssetSpecLocal::Tag("prerequisites"));
    const uint64_t count = list.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer p = list.GetSoupAt(i);
        const KUID asset = p.GetAsKUID(ProfileAssetSpecLocal::Tag("kuid"), KUID::Null());
        const Zel::PString name = p.GetString(ProfileAssetSpecLocal::Tag("name"));
        float progress = 0.0f;
        std::string shown;
        if (achievements->GetProgress(world, asset, name.TextOrEmpty(), progress) && progress < 1.0f &&
            achievements->GetDisplayName(world, asset, name.TextOrEmpty(), shown))
            text += shown + "\n";
    }
    return text;
}

// Appends to out without clearing it, so results of several calls can be gathered in one list.
void ListSessionsOfRoute(const KUID& route, std::vector<KUID>& out, bool includeSaved)
{
    KUIDSet found;
    FindAvailableAssets(includeSaved ? "SS|SG" : "SS", &route, true, found);
    for (const KUID& kuid : found)
        out.push_back(kuid);
}
