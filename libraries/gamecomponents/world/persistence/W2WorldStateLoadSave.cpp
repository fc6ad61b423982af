// Route files: the "mapfile" set of a route asset and its "config.txt".
//
//   mapfile.gnd  ground (W2GroundFiles)           mapfile.lyr  route layers (kind 1)
//   mapfile.trk  track, mask 8                     mapfile.obs  map objects (.obj read when absent)
//   mapfile.rlr  rulers, mask 8                    mapfile.trc  the train list's stream, mask 8
//   mapfile.bmk, mapfile.ref: only tested for write protection.

#include "persistence/W2WorldStateLoadSave.h"

#include "files/HolvarAssetAccessor.h"
#include "items/WorldList.h"
#include "items/WorldLogScope.h"
#include "kinds/SpecKinds.h"
#include "kuid/KUIDSet.h"
#include "log/ZelLogChannel.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2EditedAsset.h"
#include "persistence/W2EnvironmentFiles.h"
#include "persistence/W2GroundFiles.h"
#include "persistence/W2ObjectFiles.h"
#include "persistence/W2RoadTraffic.h"
#include "persistence/W2RulerFiles.h"
#include "persistence/W2SessionRules.h"
#include "persistence/W2Thumbnails.h"
#include "persistence/W2TrackFiles.h"
#include "persistence/W2TrainFiles.h"
#include "persistence/W2WorldFileIO.h"
#include "state/W2WorldServices.h"
#include "state/WorldClock.h"
#include "streams/CXStreamHolvarAsset.h"
#include "undo/UndoHistory.h"

#include <cstdio>
#include <string>

namespace W2RouteFiles {

// The files a route save must be able to write, in the order they are tested.
const char* const kProtectedFiles[] = {"mapfile.ref", "mapfile.bmk", "mapfile.obs",
                                       "mapfile.rlr", "mapfile.trk", "mapfile.gnd"};
// PrepareRouteConfig takes these tags out of the config in memory just before it is written, so
// whatever was held under them does not reach config.txt.
const char* const kRemovedTags[] = {"__dir", "__filename", "asset-filename", "category-era-0", "category-region-0"};
constexpr float kBuild = 4.2f;

using W2WorldFileIO::BusyCursor;
using W2WorldFileIO::Chars;
using W2WorldFileIO::KUIDText;
using W2WorldFileIO::OpenForReading;
using W2WorldFileIO::Tag;
using W2WorldFileIO::WithName;

} // namespace W2RouteFiles

// Only a reference is kept, so the world must outlive this object. m_capture is initialised from
// m_world and relies on m_world being declared before it.
W2WorldStateLoadSave::W2WorldStateLoadSave(W2WorldState& world) : m_world(world) {}

W2WorldStateLoadSave::~W2WorldStateLoadSave() = default;

// Returns null when no route info exists and create is false. The pointer stays valid only until
// ClearRoute(true) destroys the info, so do not hold it across ApplyRouteSpec with an empty spec.
RouteInfo* W2WorldStateLoadSave::GetRouteInfo(bool create)
{
    if (!m_routeInfo && create) {
        m_routeInfo = std::make_unique<RouteInfo>();
        m_routeInfo->Reset();
    }
    return m_routeInfo.get();
}

KUID W2WorldStateLoadSave::GetRouteKUID() const
{
    return m_routeSpec ? m_routeSpec->GetKUID() : KUID::Null();
}

// The presence of the tag counts, not its value. PrepareRouteConfig sets and removes the tag in
// this same config, so during a save the answer depends on when it is asked.
bool W2WorldStateLoadSave::IsAutosave() const
{
    return m_routeInfo && m_routeInfo->config.HasTag(W2RouteFiles::Tag("autosave"));
}

// Resolves the region KUID to its spec and caches the result in the route info. The result is
// empty without route info, with a null region KUID or when the lookup finds no spec; a failed
// lookup is tried again at the next call.
SpecReference W2WorldStateLoadSave::GetRegionSpec()
{
    RouteInfo* info = m_routeInfo.get();
    if (!info || info->region.IsNull())
        return SpecReference();
    // The cached spec is checked against the KUID because the region can change underneath it, for
    // example when FillFromSpec replaces the route's values.
    if (!info->regionSpec || !(info->regionSpec->GetKUID() == info->region))
        info->regionSpec = W2AssetServices::Get().GetSpec(info->region, &SpecTypeTestFor<RegionSpec>);
    return info->regionSpec;
}

// Creates the route info when there is none yet. Setting the region it already has does nothing,
// so the ground, traffic and season are not refreshed again.
void W2WorldStateLoadSave::SetRegion(const KUID& region)
{
    RouteInfo* info = GetRouteInfo(true);
    if (info->region == region)
        return;
    info->region = region;
    // With a null region GetRegionSpec returns before it touches the cache, so without this
    // release the old spec would stay referenced.
    info->regionSpec.Release();
    ApplyRegion();
}

// Brings ground, road traffic, world origin and season in line with the current region. With
// kNoRegion, or a region whose spec cannot be found, only the season is updated.
void W2WorldStateLoadSave::ApplyRegion()
{
    W2GroundFiles& ground = W2GroundFiles::Get();
    RouteInfo* info = m_routeInfo.get();
    if (info && !(info->region == kNoRegion)) {
        const SpecReference region = GetRegionSpec();
        if (region) {
            ground.RefreshRegion(m_world);
            const bool named = !info->region.IsNull();
            W2RoadTraffic::Get().ApplyRegion(m_world, region->GetConfig(), named);
            if (named)
                if (UndoHistory* history = m_world.GetUndoHistory())
                    history->SetRouteModified(true);
            // The region supplies the world origin only while the origin object id is -1; with any
            // other id the present origin is kept.
            if (W2ObjectFiles::Get().GetOriginObjectId(m_world) == -1)
                ground.SetWorldOriginFromRegion(m_world, region->GetConfig());
        }
    }
    // This comes last because the season follows from the latitude, which the region's origin may
    // just have changed.
    W2EnvironmentFiles::Get().UpdateSeason(m_world, ground.GetWorldOriginLatitude(m_world));
}

// Without full only the spec reference goes: GetRouteKUID then returns the null KUID, while the
// route info with its region and config stays readable.
void W2WorldStateLoadSave::ClearRoute(bool full)
{
    if (full) {
        m_routeInfo.reset();
        W2GroundFiles::Get().ResetWorldOrigin(m_world);
        // Only tables 0 and 1 are emptied. Tables 2 and 3 keep their entries, and
        // LookupStringTable searches those first.
        if (W2WorldState::StringTables* tables = m_world.GetStringTables()) {
            tables->tables[0] = TagContainer();
            tables->tables[1] = TagContainer();
        }
        if (WorldClock* clock = m_world.GetWorldClock())
            clock->ResetGameTime();
    }
    m_routeSpec.Release();
}

// Makes the spec the world's current route: info, origin, names and region, but none of the
// mapfile contents. An empty spec means a full clear. LoadRoute calls this before reading files,
// SaveRoute after a commit.
void W2WorldStateLoadSave::ApplyRouteSpec(const SpecReference& spec)
{
    // Taken before FillFromSpec overwrites the region, for the comparison at the end. Holding the
    // reference keeps the old spec alive, so comparing the two addresses is meaningful.
    const SpecReference before = GetRegionSpec();
    if (!spec) {
        ClearRoute(true);
        return;
    }
    RouteInfo* info = GetRouteInfo(true);
    info->FillFromSpec(*spec.Get());
    m_routeSpec = spec;

    W2GroundFiles& ground = W2GroundFiles::Get();
    ground.LoadWorldOrigin(m_world, info->config.GetSoup(W2RouteFiles::Tag("world-origin")));
    const SpecReference region = GetRegionSpec();
    // A route whose stored origin is zero takes the region's origin instead, if it has a region.
    if (region && ground.IsWorldOriginZero(m_world))
        ground.SetWorldOriginFromRegion(m_world, region->GetConfig());

    if (W2WorldState::StringTables* tables = m_world.GetStringTables()) {
        TagContainer& table0 = tables->tables[0];
        const TagContainer strings = info->config.GetSoup(W2RouteFiles::Tag("string-table"));
        strings.ForEachTag([&](const TagView& tag) {
            const Zel::PString name = tag.Name();
            // A name already in table 0 wins over the route's text. If the table holds a = X and
            // the route brings a = Y and b = Z, the result is a = X and b = Z.
            if (!table0.HasTag(name))
                table0.SetString(name, strings.GetString(name));
            return true;
        });
        // Table 1 holds the renames that BuildRouteStringTable puts ahead of table 0; they start
        // out empty for the newly applied route.
        tables->tables[1] = TagContainer();
    }
    // The specs are compared, not the KUIDs, so a region that still resolves to the same spec is
    // not applied twice. After a full clear the earlier spec is empty, and any region that
    // resolves is applied.
    if (region.Get() != before.Get())
        ApplyRegion();
}

// Searches from table 3 down to table 0 and stops at the first that has the key, even if its text
// is empty. A key in tables 3 and 0 therefore gives the text of table 3. When the result is false,
// out is left unchanged.
bool W2WorldStateLoadSave::LookupStringTable(const W2WorldState::StringTables& tables, const char* name, CXString& out)
{
    const Zel::PString key = TagContainer::MakeTagName(name ? name : "");
    if (!key.Text() || !*key.Text())
        return false;
    for (int i = 3; i >= 0; --i) {
        const TagContainer& table = tables.tables[size_t(i)];
        if (table.HasTag(key)) {
            const Zel::PString text = table.GetString(key);
            out = CXString(text.Text() ? text.Text() : "");
            return true;
        }
    }
    return false;
}

// Removes the track, objects, rulers and trains of one mask and leaves items of other masks to
// their owners. A missing object or train list is skipped. Ground and layers are not touched here.
void W2WorldStateLoadSave::DeleteItemsOfMask(uint32_t mask)
{
    W2TrackFiles::Get().DeleteTrack(m_world, mask);
    if (WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world))
        objects->DeleteItems(mask, mask);
    W2RulerFiles::Get().DeleteRulers(m_world, mask);
    if (WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world))
        trains->DeleteItems(mask, mask);
}

// Returns false only for an empty spec. A file that cannot be opened does not stop the load, so
// true does not mean that every part of the route was found.
bool W2WorldStateLoadSave::LoadRoute(const SpecReference& spec)
{
    if (!spec)
        return false;
    WorldLogScope scope("W2WorldStateLoadSave::LoadRoute> " + W2RouteFiles::KUIDText(spec->GetKUID()));
    m_interfaceReady = false;
    // The reference is held for the whole load, because every file below is opened through this
    // accessor.
    CXAutoReference<HolvarAssetAccessor> accessor = CXAutoReference<HolvarAssetAccessor>::Share(spec->GetAccessor());
    ApplyRouteSpec(spec);
    // A route comes into an empty route part: nothing of a route loaded
    // before may stay behind its files.
    DeleteItemsOfMask(kMaskRoute);
    if (!accessor)
        return true;

    W2TrackFiles& track = W2TrackFiles::Get();
    {
        CXAutoReference<CXStreamHolvarAsset> layers = W2RouteFiles::OpenForReading(*accessor, "mapfile.lyr");
        // Called even when the layer file could not be opened, then with a null stream; the track,
        // ruler and train loads below are skipped in that case. The enclosing block closes the
        // layer file before the ground is opened.
        track.LoadLayers(m_world, layers.Get(), 1);
    }
    W2GroundFiles::Get().OpenForLoad(m_world, *accessor, CXString("mapfile.gnd"));
    if (CXAutoReference<CXStreamHolvarAsset> file = W2RouteFiles::OpenForReading(*accessor, "mapfile.trk"))
        track.LoadTrack(m_world, *file, kMaskRoute);
    W2ObjectFiles::Get().LoadFile(m_world, *accessor, "mapfile", kMaskRoute);
    // Missing rulers are logged as an error, but the route still loads with its trains.
    if (CXAutoReference<CXStreamHolvarAsset> file = W2RouteFiles::OpenForReading(*accessor, "mapfile.rlr"))
        W2RulerFiles::Get().Load(m_world, *file, kMaskRoute);
    else
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::LoadRoute> Failed to load rulers");
    if (WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world)) {
        // The train list is read under the consist data version. Push and pop must stay paired, so
        // the pop stands outside the test for the file and also runs when mapfile.trc is absent.
        trains->PushDataVersion(W2TrainFiles::kConsistDataVersion);
        if (CXAutoReference<CXStreamHolvarAsset> file = W2RouteFiles::OpenForReading(*accessor, "mapfile.trc"))
            trains->Load(*file, true, kMaskRoute);
        trains->PopDataVersion();
    }
    return true;
}

// Finds out by opening each file for writing rather than by reading attributes. A file that does
// not exist yet counts as writable. SaveRoute asks before its first write, so a refusal leaves the
// whole file set as it was.
bool W2WorldStateLoadSave::IsRouteWriteProtected(HolvarAssetAccessor& accessor)
{
    for (const char* name : W2RouteFiles::kProtectedFiles) {
        const CXString sub(name);
        if (!accessor.FileExists(sub))
            continue;
        // Write, no create, no truncate: the file keeps its bytes.
        CXAutoReference<CXStreamHolvarAsset> stream;
        if (!accessor.OpenAssetFileForWriting(stream, sub, kModeWrite) || !stream)
            return true;
        stream->Close();
    }
    return false;
}

// When the file cannot be opened the writer is not called at all, so anything it would set through
// its captures keeps its initial value.
bool W2WorldStateLoadSave::WriteWholeFile(HolvarAssetAccessor& accessor, const char* name, uint32_t mode,
                                          const std::function<void(CXStream&)>& write)
{
    CXAutoReference<CXStreamHolvarAsset> stream;
    if (!accessor.OpenAssetFileForWriting(stream, CXString(name), mode) || !stream)
        return false;
    write(*stream);
    // Failure is read while the stream is still open, and the close runs whatever the answer, so a
    // failed write does not leave the file open. An error reported by the close itself also counts
    // as a failure.
    const bool failed = stream->HasFailed();
    const bool closed = stream->Close() == CXResultOK;
    return !failed && closed;
}

// Writes the files one after another and stops at the first that fails. Those already written stay
// in the edited asset, but SaveRoute returns before its commit.
bool W2WorldStateLoadSave::SaveRouteFiles(HolvarAssetAccessor& accessor)
{
    auto fail = [](const char* text) {
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::SaveRoute> %s", text);
        return false;
    };
    if (!W2GroundFiles::Get().SaveToAsset(m_world, accessor, CXString("mapfile.gnd")))
        return fail("Failed to save ground");
    // The writer callback returns nothing, so the result of SaveLayers is carried out through this
    // variable. The file counts as saved only when both the stream and SaveLayers succeeded.
    bool layersWritten = true;
    if (!WriteWholeFile(accessor, "mapfile.lyr", kModeWriteNew,
                        [&](CXStream& s) { layersWritten = W2TrackFiles::Get().SaveLayers(m_world, s, 1); }) ||
        !layersWritten)
        return fail("Failed to save layer table");
    if (!W2ObjectFiles::Get().SaveFile(m_world, accessor, "mapfile", kMaskRoute))
        return fail("Failed to save object data");
    if (!WriteWholeFile(accessor, "mapfile.rlr", kModeWriteNew,
                        [&](CXStream& s) { W2RulerFiles::Get().Save(m_world, s, kMaskRoute); }))
        return fail("Failed to save rulers");
    if (!WriteWholeFile(accessor, "mapfile.trk", kModeWriteNew,
                        [&](CXStream& s) { W2TrackFiles::Get().SaveTrack(m_world, s, kMaskRoute); }))
        return fail("Failed to save track");
    if (!WriteWholeFile(accessor, "mapfile.trc", kModeWriteNew, [&](CXStream& s) {
            if (WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world)) {
                trains->SaveItems(s, kMaskRoute, 0xFFFFFFFFu);
            } else {
                // No trains: still a list stream a later load can read.
                WorldList empty(&m_world, W2TrainFiles::kConsistDataVersion, 2);
                empty.SaveItems(s, kMaskRoute, 0xFFFFFFFFu);
            }
        }))
        return fail("Failed to save splines");
    return true;
}

bool W2WorldStateLoadSave::NamedObjectEntry(WorldListItem* item, size_t renames, Zel::PString& key, Zel::PString& text)
{
    W2ObjectFiles& objects = W2ObjectFiles::Get();
    const CXString shown = objects.GetName(item);
    const CXString script = objects.GetScriptName(item);
    // The script name decides the key when there is one, otherwise the shown name does. An object
    // with neither has no entry.
    const CXString& kept = script.IsEmpty() ? shown : script;
    if (kept.IsEmpty())
        return false;
    key = TagContainer::MakeTagName(W2RouteFiles::Chars(kept));
    if (!key.Text() || !*key.Text())
        return false;
    // A shown name other than the script name lives in the tables; the
    // record keeps only the script name, so the table carries the other.
    if (const W2WorldState::StringTables* tables = m_world.GetStringTables())
        for (const size_t table : {renames, size_t(0)})
            if (tables->tables[table].HasTag(key)) {
                // The renames table is asked before table 0. If the key stands for "North Yard" in
                // the renames and "Yard" in table 0, the saved text is "North Yard".
                text = tables->tables[table].GetString(key);
                return true;
            }
    // Neither table knows the key, so the object's own name is used. The two names cannot both be
    // empty here, because kept was not.
    text = Zel::PString(W2RouteFiles::Chars(shown.IsEmpty() ? script : shown));
    return true;
}

// Builds the table afresh from the objects in the world, so a name that no object carries any
// longer drops out at the next save. Without an object list the result is an empty but created
// container.
TagContainer W2WorldStateLoadSave::BuildRouteStringTable()
{
    TagContainer strings = TagContainer::MakeNew();
    W2ObjectFiles& objects = W2ObjectFiles::Get();
    WorldList* list = objects.GetObjectList(m_world);
    if (!list)
        return strings;
    list->ForEach([&](WorldListItem* item) {
        if (!(objects.GetStateFlags(item) & W2ObjectFiles::kFlagNamed))
            return;
        Zel::PString key, text;
        if (NamedObjectEntry(item, 1, key, text))
            strings.SetString(key, text);
    });
    return strings;
}

// Works in two ways. With an empty thumbnailKey it makes sure the "default" entry names an
// existing file, or removes the entry. With a key it rewrites that entry's file, but only after
// the picture changed.
void W2WorldStateLoadSave::SaveRouteThumbnail(HolvarAssetAccessor& accessor, RouteInfo& info, TagContainer& thumbnails)
{
    using W2RouteFiles::Tag;
    const auto setSize = [&](TagContainer& entry) {
        entry.SetInt(Tag("width"), info.thumbnailWidth);
        entry.SetInt(Tag("height"), info.thumbnailHeight);
    };
    if (info.thumbnailKey.IsEmpty()) {
        TagContainer current = thumbnails.GetSoup(Tag("default"));
        if (current.IsAssigned()) {
            // An entry is worth keeping only if its file is in the asset. A stale one is dropped
            // here, so the code below can build a new one or leave the route without any.
            const CXString file = W2Thumbnails::EntryFileName(current);
            if (file.IsEmpty() || !accessor.FileExists(file)) {
                thumbnails.RemoveTag(Tag("default"));
                current = TagContainer();
            }
        }
        if (current.IsAssigned())
            return;
        // A route without a picture names no file that is not there.
        bool written = accessor.FileExists(CXString("thumbnail.jpg"));
        // A thumbnail.jpg already in the asset is used as it is; the pixels are encoded only when
        // that file is absent.
        if (!written && !info.thumbnailPixels.empty()) {
            const std::vector<uint8_t> jpeg =
                W2Thumbnails::EncodeJPEG(info.thumbnailWidth, info.thumbnailHeight, info.thumbnailPixels.data());
            written = !jpeg.empty() && WriteWholeFile(accessor, "thumbnail.jpg", kModeWriteCreate,
                                                      [&](CXStream& s) { s.Write(jpeg.data(), jpeg.size()); });
        }
        if (!written)
            return;
        TagContainer entry = TagContainer::MakeNew();
        entry.SetString(Tag("image"), Zel::PString("thumbnail.jpg"));
        setSize(entry);
        thumbnails.SetSoup(Tag("default"), entry);
        // From now on the route has a current entry, so later saves take the second way and write
        // only when the picture has changed.
        info.thumbnailKey = CXString("default");
        info.thumbnailChanged = false;
        return;
    }
    if (!info.thumbnailChanged)
        return;
    const Zel::PString key(W2RouteFiles::Chars(info.thumbnailKey));
    TagContainer entry = thumbnails.GetSoup(key);
    const CXString file = entry.IsAssigned() ? W2Thumbnails::EntryFileName(entry) : CXString();
    // Without a file name there is nothing to rewrite. thumbnailChanged stays set, so the next
    // save tries again.
    if (file.IsEmpty()) {
        WorldLogScope::Log(kWorldLogError,
                           "W2WorldStateLoadSave::SaveRoute> Thumbnail entry names no file in the asset");
        return;
    }
    const std::vector<uint8_t> jpeg =
        W2Thumbnails::EncodeJPEG(info.thumbnailWidth, info.thumbnailHeight, info.thumbnailPixels.data());
    if (jpeg.empty() ||
        !WriteWholeFile(accessor, file.Text(), kModeWriteNew, [&](CXStream& s) { s.Write(jpeg.data(), jpeg.size()); }))
        return;
    setSize(entry);
    thumbnails.SetSoup(key, entry);
    info.thumbnailChanged = false;
}

// Brings the config in memory up to date for writing: identity, names, region, thumbnails, origin,
// string table and dependencies. It changes info.config itself, not a copy, which is why SaveRoute
// has to put values back after an autosave.
void W2WorldStateLoadSave::PrepareRouteConfig(HolvarAssetAccessor& accessor, RouteInfo& info, const KUID& kuid,
                                              bool autosave)
{
    using W2RouteFiles::Tag;
    TagContainer& config = info.config;
    config.EnsureCreated();
    // This is the KUID of the asset being written, which can differ from that of the loaded route.
    config.SetKUID(Tag("kuid"), kuid);
    config.SetString(Tag("kind"), Zel::PString("map"));
    config.SetString(Tag("username"), Zel::PString(W2RouteFiles::Chars(info.name)));
    config.SetFloat(Tag("workingscale"), float(info.workingScale));
    config.SetFloat(Tag("workingunits"), float(info.workingUnits));
    config.SetKUID(Tag("water"), info.water);
    config.SetFloat(Tag("holvar-build"), W2RouteFiles::kBuild);
    config.SetString(Tag("category-class"), Zel::PString("YM"));
    config.SetKUID(Tag("region"), info.region);
    config.SetString(Tag("description"), Zel::PString(W2RouteFiles::Chars(info.description)));
    if (autosave)
        config.SetInt(Tag("autosave"), 1);
    else
        config.RemoveTag(Tag("autosave"));
    TagContainer thumbnails = config.GetSoup(Tag("thumbnails"));
    if (!thumbnails.IsAssigned())
        thumbnails = TagContainer::MakeNew();
    SaveRouteThumbnail(accessor, info, thumbnails);
    // The container is stored back after SaveRouteThumbnail has edited it, so the config holds the
    // new entries whether GetSoup shares its data or copies it.
    config.SetSoup(Tag("thumbnails"), thumbnails);
    config.SetSoup(Tag("world-origin"), W2GroundFiles::Get().SaveWorldOrigin(m_world));
    config.SetSoup(Tag("string-table"), BuildRouteStringTable());
    for (const char* tag : W2RouteFiles::kRemovedTags)
        config.RemoveTag(Tag(tag));
    KUIDSet dependencies;
    CollectDependencies(dependencies, kMaskRoute);
    // The table is rebuilt with running numbers as tag names: three dependencies give the tags 0,
    // 1 and 2. Starting from a new container keeps entries of an earlier, longer table from
    // surviving.
    TagContainer table = TagContainer::MakeNew();
    int index = 0;
    for (const KUID& member : dependencies)
        table.SetKUID(Zel::PString(std::to_string(index++).c_str()), member);
    config.SetSoup(Tag("kuid-table"), table);
}

bool W2WorldStateLoadSave::SaveRoute(KOBAssetHandle& handle, bool autosave)
{
    KOBEditedAsset asset(handle);
    return SaveRoute(asset, autosave);
}

// Writes the map files and then the config, commits the asset and finally turns the world over to
// the committed copy. The order matters: nothing is committed before every file is written, and no
// ground section is dropped before the commit succeeded.
bool W2WorldStateLoadSave::SaveRoute(W2EditedAsset& asset, bool autosave)
{
    using W2RouteFiles::Tag;
    if (!asset.IsValid() || !asset.IsOpenForEdit()) {
        Zel::LogWarning("W2WorldStateLoadSave::SaveRoute> Invalid asset reference");
        return false;
    }
    W2RouteFiles::BusyCursor busy;
    CXAutoReference<HolvarAssetAccessor> accessor = asset.GetAccessor();
    if (!accessor) {
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::SaveRoute> Failed to get asset accessor");
        return false;
    }
    if (IsRouteWriteProtected(*accessor)) {
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::SaveRoute> Map files are write protected");
        return false;
    }
    if (!SaveRouteFiles(*accessor))
        return false;

    // The reference is valid until the full clear near the end destroys the route info; nothing
    // may use it after that.
    RouteInfo& info = *GetRouteInfo(true);
    // Asked now, because PrepareRouteConfig sets or removes the tag this reads.
    const bool wasAutosave = IsAutosave();
    const CXString keptName = info.name;
    // A route that already is an autosave keeps its name, otherwise each further autosave would
    // wrap the name once more.
    if (autosave && !wasAutosave)
        info.name = W2RouteFiles::WithName("$plnr_autosave", keptName);
    W2GroundFiles& ground = W2GroundFiles::Get();
    // The ground holds the current water; it is copied here because the config is written from the
    // route info.
    info.water = ground.GetWaterKUID(m_world);
    const KUID keptKUID = GetRouteKUID();
    PrepareRouteConfig(*accessor, info, asset.GetKUID(), autosave);
    const bool configWritten = info.config.SaveToFile(accessor.Get(), CXString("config.txt"), "txt");
    if (autosave) {
        // The world's route stays what it was; only the saved copy is the autosave.
        if (!wasAutosave)
            info.config.RemoveTag(Tag("autosave"));
        if (!keptKUID.IsNull())
            info.config.SetKUID(Tag("kuid"), keptKUID);
        info.name = keptName;
    }
    // Tested only after the name, KUID and tag were put back, so a failed write does not leave the
    // autosave's values in the world.
    if (!configWritten) {
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::SaveRoute> Failed to save config file");
        return false;
    }

    // The ground's sections stay loaded until the commit has succeeded: a
    // failed commit must keep every unsaved edit.
    CXAutoReference<HolvarAssetAccessor> groundFile = ground.GetFileAccessor(m_world);
    // The accessor above must be fetched before this close: after a failed commit it is what the
    // ground is reopened with.
    ground.CloseFile(m_world);
    W2EnvironmentFiles& environment = W2EnvironmentFiles::Get();
    // Both ways out below, the failed commit and the normal end, must resume the streaming
    // suspended here.
    environment.SuspendStreaming(m_world);
    ResultsLog commitLog;
    if (!asset.Commit(commitLog)) {
        const Zel::PString text = commitLog.GetText();
        WorldLogScope::Log(kWorldLogError, "W2WorldStateLoadSave::SaveRoute> Failed to commit asset edits \r\n %s",
                           text.Text() ? text.Text() : "");
        ResultsLog revertLog;
        asset.Revert(revertLog);
        // The ground goes back to the file it had before the close, with its loaded sections and
        // their edits still in memory.
        ground.ResumeGroundFile(m_world, groundFile.Get());
        environment.ResumeStreaming(m_world);
        return false;
    }
    ground.UnloadAllSections(m_world);
    // The accessor is asked for again after the commit, so that the ground reads its sections from
    // the committed asset.
    CXAutoReference<HolvarAssetAccessor> committed = asset.GetAccessor();
    ground.ResumeGroundFile(m_world, committed.Get());
    bool result = true;
    if (!autosave) {
        // The full clear has to come first, because ApplyRouteSpec keeps names already in table 0.
        // If table 0 held "Yard" and a rename "North Yard" was just saved, applying the spec alone
        // would keep "Yard" and empty the renames table.
        ApplyRouteSpec(SpecReference());
        const SpecReference spec = asset.GetCommittedSpec(&SpecTypeTestFor<MapSpec>);
        // The commit has already succeeded here, so false means that the route could not be taken
        // up again, not that the files were not saved.
        if (!spec) {
            Zel::LogWarning("W2WorldStateLoadSave::SaveRoute> KOBGetSpecFromAsset() returned null");
            result = false;
        } else {
            ApplyRouteSpec(spec);
        }
    }
    environment.ResumeStreaming(m_world);
    return result;
}

// Ground has no mask of its own and counts as route content, so it joins only when bit 8 is set. A
// mask of 24 (8 + 16) gathers route and session together. Lists that do not exist are skipped.
void W2WorldStateLoadSave::CollectDependencies(KUIDSet& set, uint32_t mask)
{
    if (mask & kMaskRoute)
        W2GroundFiles::Get().CollectDependencies(m_world, set);
    W2TrackFiles::Get().CollectDependencies(m_world, set, mask);
    for (WorldList* list :
         {W2ObjectFiles::Get().GetObjectList(m_world), W2TrainFiles::Get().GetTrainList(m_world),
          W2SessionRules::Get().GetDriverList(m_world), W2WorldScriptServices::Get().GetScriptObjectList(m_world)})
        if (list)
            list->CollectDependencies(set, mask);
}
