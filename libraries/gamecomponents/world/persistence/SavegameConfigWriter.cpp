/*
 * Builds a saved game's configuration on top of the tags already in the accessor's file and saves
 * it back. The session or route that the world has loaded supplies the parent asset and picks the
 * description's wording. Game time is turned into text once and goes into both its own tag and the
 * description, so the two agree.
 */
#include "persistence/SavegameConfigWriter.h"

#include "containers/TagContainer.h"
#include "files/HolvarAssetAccessor.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldFileIO.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "state/W2WorldServices.h"
#include "state/WorldClock.h"

#include <cmath>
#include <cstdio>
#include <string>

// Fractions are dropped, and zero or negative input gives "00:00:00". Hours are not wrapped at a
// day: 3725.9 becomes 3725 and "01:02:05", and 360000 becomes "100:00:00".
CXString SavegameConfigWriter::TimePlayedText(double seconds)
{
    const long long whole = seconds > 0.0 ? static_cast<long long>(std::floor(seconds)) : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", int(whole / 3600), int((whole / 60) % 60), int(whole % 60));
    return CXString(text);
}

bool SavegameConfigWriter::Write(HolvarAssetAccessor& accessor, W2WorldState& world, const CXString& name,
                                 bool hasPicture)
{
    W2WorldStateLoadSave* loadSave = world.GetLoadSave();
    if (!loadSave)
        return false;
    const SpecReference& session = loadSave->GetSessionSpec();
    const SpecReference& route = loadSave->GetRouteSpec();
    if (!session && !route)
        return false;
    // The session wins when both are loaded; otherwise the check above ensures that the route is
    // there.
    const KUID parent = session ? session->GetKUID() : route->GetKUID();

    TagContainer config = TagContainer::MakeNew();
    const CXString file("config.txt");
    // Loaded before the tags are set, so that the new values replace the old ones and tags not set
    // below survive.
    if (accessor.FileExists(file))
        config.LoadFromFile(&accessor, file, "txt");
    config.EnsureCreated();
    auto tag = [](const char* text) { return Zel::PString(text); };
    config.SetString(tag("kind"), tag("savegame"));
    config.SetFloat(tag("holvar-build"), 4.2f);
    config.SetString(tag("username"), Zel::PString(name.Text() ? name.Text() : ""));
    config.SetString(tag("category-class"), tag("SG"));
    config.SetKUID(tag("parent-asset"), parent);
    WorldClock* clock = world.GetWorldClock();
    const CXString played = TimePlayedText(clock ? clock->GetGameTime() : 0.0);
    config.SetString(tag("time-played"), Zel::PString(played.Text()));

    const char* key = session ? "$savegame_description_session" : "$savegame_description_route";
    std::string description = W2WorldFileIO::Localised(key);
    const CXString parentName = W2AssetServices::Get().GetAssetName(parent);
    W2WorldFileIO::ReplaceAll(description, "$(ASSET_NAME)", parentName.Text() ? parentName.Text() : "");
    W2WorldFileIO::ReplaceAll(description, "$(DATE_SAVED)", W2WorldShellServices::Get().TodayText());
    W2WorldFileIO::ReplaceAll(description, "$(TIME_PLAYED)", played.Text());
    config.SetString(tag("description"), Zel::PString(description.c_str()));

    TagContainer thumbnails = TagContainer::MakeNew();
    if (hasPicture) {
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(tag("image"), tag("thumbnail.jpg"));
        entry.SetInt(tag("width"), 240);
        entry.SetInt(tag("height"), 180);
        thumbnails.SetSoup(tag("thumbnail"), entry);
    }
    // Set even without a picture, so that the empty container replaces an entry left from the
    // existing file.
    config.SetSoup(tag("thumbnails"), thumbnails);
    return config.SaveToFile(&accessor, file, "txt");
}
