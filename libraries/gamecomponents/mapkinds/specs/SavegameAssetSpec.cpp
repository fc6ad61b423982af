/*
 * Ties a saved game to the session or route it came from, writes its configuration and compares
 * its recorded assets with the installed ones. Route, lock state and lock reason are not stored
 * here: each call looks the parent up again from m_parent and forwards to the session's spec.
 * WriteConfig and CheckDependencies work on different files of the asset and do not depend on each
 * other.
 */
#include "specs/SavegameAssetSpec.h"
#include "specs/MapAssetSpec.h"
#include "specs/ProfileAssetSpec.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetInfo.h"
#include "files/HolvarAssetAccessor.h"
#include "kuid/KUIDSet.h"
#include "manager/KOBSpecLookup.h"
#include "results/VoskLogContext.h"
#include "streams/CXStream.h"
#include "strings/InterfaceTextDB.h"
#include "text/CXTextBuilder.h"
#include "time/TTimeDate.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace SavegameAssetSpecLocal {

Zel::PString Tag(const char* name)
{
    return TagContainer::MakeTagName(name);
}

// The first occurrence of a placeholder replaced.
void ReplaceFirst(std::string& text, const char* placeholder, const std::string& by)
{
    // A text without the placeholder stays as it is, so a translation may leave any of them out.
    const size_t at = text.find(placeholder);
    if (at != std::string::npos)
        text.replace(at, std::char_traits<char>::length(placeholder), by);
}

} // namespace SavegameAssetSpecLocal

bool IsSavegameSpec(const MarrowinSpec* spec)
{
    return dynamic_cast<const SavegameAssetSpec*>(spec) != nullptr;
}

SavegameAssetSpec::SavegameAssetSpec(const KUID& kuid, HolvarAssetAccessor* accessor, const TagContainer& config)
    : SavegameSpec(kuid, accessor, config)
{
    // Every later lookup uses the resolved id, which can differ from the one in the tag; a missing
    // tag gives the null id as input.
    m_parent = KOBResolveLocalObsoletion(config.GetAsKUID(SavegameAssetSpecLocal::Tag("parent-asset"), KUID::Null()));
}

SpecReference SavegameAssetSpec::GetParentProfileSpec() const
{
    return m_parent.IsNull() ? SpecReference() : FindProfileSpec(m_parent);
}

SpecReference SavegameAssetSpec::GetMapSpec() const
{
    if (m_parent.IsNull())
        return SpecReference();
    const SpecReference session = GetParentProfileSpec();
    // The parent's kind is not recorded, so it is tried as a session first. Once a session is
    // found its answer is final, even an empty one; only otherwise is the parent looked up as a
    // route.
    if (const ProfileAssetSpec* profile = session.As<ProfileAssetSpec>())
        return profile->GetMapSpec();
    return FindMapSpec(m_parent);
}

bool SavegameAssetSpec::LinkSpecs()
{
    // The base class links first, and its failure skips the route lookup.
    return SavegameSpec::LinkSpecs() && static_cast<bool>(GetMapSpec());
}

bool SavegameAssetSpec::IsLockedByPrerequisites(void* world)
{
    const SpecReference session = GetParentProfileSpec();
    ProfileAssetSpec* profile = session.As<ProfileAssetSpec>();
    // A parent that is a route, or that is not found, has no prerequisites to forward, so the game
    // counts as unlocked.
    return profile && profile->IsLockedByPrerequisites(world);
}

std::string SavegameAssetSpec::GetLockedReasonText(void* world)
{
    const SpecReference session = GetParentProfileSpec();
    ProfileAssetSpec* profile = session.As<ProfileAssetSpec>();
    return profile ? profile->GetLockedReasonText(world) : std::string();
}

std::string SavegameAssetSpec::PlayTimeText(double seconds)
{
    // The range is tested before the cast because converting a double that does not fit an int64_t
    // is undefined. Negative values and NaN fail the test and become 0. For example 3725.9 gives
    // 3725 whole seconds and the text 01:02:05; hours are not wrapped at 24, so 360000 gives
    // 100:00:00.
    const int64_t s = seconds > 0.0 && seconds < 1.0e15 ? int64_t(seconds) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", int(s / 3600), int((s / 60) % 60), int(s % 60));
    return text;
}

bool SavegameAssetSpec::WriteConfig(HolvarAssetAccessor& asset, const SavegameWorldInfo& world, const char* userName,
                                    bool thumbnail)
{
    using SavegameAssetSpecLocal::Tag;
    TagContainer config = TagContainer::MakeNew();
    // Starting from an existing configuration keeps the tags that are not set below.
    if (asset.FileExists(CXString("config.txt")))
        config.LoadFromFile(&asset, CXString("config.txt"));
    // The session wins when the world has both, and the same choice picks the description text
    // further down.
    const SpecReference& parent = world.session ? world.session : world.route;
    if (!parent)
        return false;
    const char* key = world.session ? "$savegame_description_session" : "$savegame_description_route";
    std::string text = InterfaceTextDB::GetString(key, true).TextOrEmpty();
    TTimeDate now;
    now.SetNow();
    char date[64];
    std::snprintf(date, sizeof date, "%02u:%02u, %04u-%02u-%02u", now.Hour(), now.Minute(), now.Year(), now.Month(),
                  now.Day());
    const std::string played = PlayTimeText(world.playTime);
    // The name is checked for null because a std::string must not be built from a null pointer.
    SavegameAssetSpecLocal::ReplaceFirst(text, "$(ASSET_NAME)", KOBGetAssetName(parent->GetKUID()).Text()
                                                                    ? KOBGetAssetName(parent->GetKUID()).Text()
                                                                    : "");
    SavegameAssetSpecLocal::ReplaceFirst(text, "$(DATE_SAVED)", date);
    SavegameAssetSpecLocal::ReplaceFirst(text, "$(TIME_PLAYED)", played);
    config.SetString(Tag("kind"), Zel::PString("savegame"));
    config.SetFloat(Tag("holvar-build"), 4.2f);
    config.SetString(Tag("username"), Zel::PString(userName ? userName : ""));
    config.SetString(Tag("category-class"), Zel::PString("SG"));
    config.SetKUID(Tag("parent-asset"), parent->GetKUID());
    config.SetString(Tag("time-played"), Zel::PString(played.c_str()));
    config.SetString(Tag("description"), Zel::PString(text.c_str()));
    TagContainer thumbnails = TagContainer::MakeNew();
    if (thumbnail) {
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Tag("image"), Zel::PString("thumbnail.jpg"));
        entry.SetInt(Tag("width"), 240);
        entry.SetInt(Tag("height"), 180);
        thumbnails.SetSoup(Tag("thumbnail"), entry);
    }
    // Set even when empty, so a thumbnail entry from the loaded configuration does not outlast a
    // save made without a picture.
    config.SetSoup(Tag("thumbnails"), thumbnails);
    if (!config.SaveToFile(&asset, CXString("config.txt"))) {
        VoskLogContext::LogToCurrent(3, "SavegameSpec::WriteConfig> the saved game's config.txt could not be written",
                                     KUID::Null());
        return false;
    }
    return true;
}

bool SavegameAssetSpec::CheckDependencies(KUIDSet& absent, KUIDSet& notLocal, KUIDSet& changed) const
{
    HolvarAssetAccessor* accessor = GetAccessor();
    std::unique_ptr<CXStream> file = accessor ? accessor->OpenForReading(CXString("data.save"), 0) : nullptr;
    if (!file)
        return false;
    uint32_t version = 0, count = 0;
    if (file->ReadBytes(&version, 4) != 4 || version < 1 || version > 4)
        return false;
    if (file->ReadBytes(&count, 4) != 4)
        count = 0;
    const uint64_t left = (file->GetFlags() & CXStreamHasSize) ? file->GetBytesLeft() : std::numeric_limits<uint64_t>::max();
    // With 30 bytes left, 30 / 13 allows 2 records, so a count of 3 is refused before the loop. A
    // stream of unknown size passes here and is caught by the short read instead.
    if (uint64_t(count) > left / kDependencyRecordSize) {
        VoskLogContext::LogToCurrent(3, "SavegameSpec::CheckDependencies> the dependency table runs past data.save's end",
                                     GetKUID());
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t record[kDependencyRecordSize];
        // Records sorted before a failed read remain in the caller's sets, so their contents are
        // partial when the result is false.
        if (file->ReadBytes(record, sizeof record) != sizeof record)
            return false;
        uint32_t packed = 0;
        int32_t content = 0;
        int32_t stamp = 0;
        // The fields lie at offsets 0, 4, 8 and 9. The stamp is unaligned, hence the copies
        // instead of a cast.
        std::memcpy(&content, record, 4);
        std::memcpy(&packed, record + 4, 4);
        std::memcpy(&stamp, record + 9, 4);
        // The arguments are in the reverse of the record's order: packed word first, content id
        // second.
        const KUID kuid = KUID::Unpack(packed, content);
        const bool storedFlag = record[8] != 0;
        KOBAssetInfo info;
        // The tests run from unknown to not installed to changed, and each record enters at most
        // one set.
        if (!KOBGetAssetInfo(kuid, info, 0)) {
            absent.Insert(kuid);
            continue;
        }
        if (!info.IsLocal()) {
            notLocal.Insert(kuid);
            continue;
        }
        const bool currentFlag = !info.IsLocallyModified() && info.IsPristine();
        // Two set flags mean unchanged whatever the stamps say. Two clear flags need equal stamps,
        // and differing flags always count as a change, even with the same stamp.
        if ((storedFlag && currentFlag) || (storedFlag == currentFlag && stamp == info.localStamp))
            continue;
        changed.Insert(kuid);
    }
    return true;
}
