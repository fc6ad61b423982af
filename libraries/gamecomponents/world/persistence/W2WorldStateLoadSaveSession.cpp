// Session files: the "profile" set of a session asset, "profile.dat"
// (SessionData) and the layer bindings of block 6:
//
//   0  4       format (1; any other is refused)
//   4  4       object count n
//   8  5n      u32 object id, u8 layer
//   .. 4       stretch count m (absent: 0)
//   .. 5m      u32 stretch id, u8 layer
// Counts are bounded by the bytes left; reads past the end give 0.

#include "persistence/W2WorldStateLoadSave.h"

#include "files/HolvarAssetAccessor.h"
#include "image/ZelBitmap.h"
#include "image/ZelImageFile.h"
#include "io/ZelMemoryBuffer.h"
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
#include "persistence/W2RulerFiles.h"
#include "persistence/W2SessionRules.h"
#include "persistence/W2Thumbnails.h"
#include "persistence/W2TrackFiles.h"
#include "persistence/W2TrainFiles.h"
#include "persistence/W2WorldFileIO.h"
#include "spec/HolvarBaseSpec.h"
#include "state/W2WorldServices.h"
#include "streams/CXStreamHolvarAsset.h"

#include <algorithm>
#include <string>
#include <vector>

namespace W2SessionFiles {

constexpr uint32_t kBindingsFormat = 1;
// One binding is a 4-byte id followed by a 1-byte layer.
constexpr uint32_t kBindingBytes = 5;
// This size selects the picture to load from the thumbnails table and is the size written into its
// "default" entry.
constexpr int32_t kThumbnailWidth = 240;
constexpr int32_t kThumbnailHeight = 180;
constexpr uint32_t kScriptLoadFlags = 193;
constexpr float kBuild = 4.2f;

using W2WorldFileIO::BusyCursor;
using W2WorldFileIO::Chars;
using W2WorldFileIO::KUIDText;
using W2WorldFileIO::OpenForReading;
using W2WorldFileIO::ReadByte;
using W2WorldFileIO::ReadWord;
using W2WorldFileIO::Tag;
using W2WorldFileIO::WithName;

// How many 5-byte bindings the stream can still hold.
uint32_t BoundedCount(CXStream& stream, uint32_t count)
{
    // The division rounds down, so 23 bytes left hold 4 bindings and a stated count of 1000
    // becomes 4. The narrowing cast loses nothing, because fit is used only when it is no larger
    // than the 32-bit count.
    const uint64_t fit = stream.GetBytesLeft() / kBindingBytes;
    return count < fit ? count : uint32_t(fit);
}

} // namespace W2SessionFiles

// Returns null when there is no data and create is false. The member keeps ownership, so callers
// must not delete the result.
SessionData* W2WorldStateLoadSave::GetSessionData(bool create)
{
    if (!m_sessionData && create)
        m_sessionData = std::make_unique<SessionData>();
    return m_sessionData.get();
}

void W2WorldStateLoadSave::SetSessionSpec(const SpecReference& spec)
{
    m_sessionSpec = spec;
}

// Assigns layers to objects and stretches that already exist in the world, looked up by id.
// ApplySessionBlocks runs it twice over the same block, so it has to stay repeatable: it sets
// layers and creates nothing.
void W2WorldStateLoadSave::LoadLayerBindings(CXStream& stream)
{
    using namespace W2SessionFiles;
    const uint32_t format = ReadWord(stream);
    // An empty stream ends here too, since its format reads as 0.
    if (format != kBindingsFormat) {
        WorldLogScope::Log(kWorldLogError,
                           "W2WorldStateLoadSave::LoadLayerBindings> ERROR: Unsupported layer bindings file format %d",
                           int32_t(format));
        return;
    }
    W2ObjectFiles& objects = W2ObjectFiles::Get();
    WorldList* list = objects.GetObjectList(m_world);
    // The count is read before BoundedCount looks at the stream, so the bytes left are those after
    // the count.
    const uint32_t objectCount = BoundedCount(stream, ReadWord(stream));
    for (uint32_t i = 0; i < objectCount; ++i) {
        // Both fields are read before the lookup, so an id that no longer exists is skipped
        // without putting the next binding out of step.
        const uint32_t id = ReadWord(stream);
        const uint8_t layer = ReadByte(stream);
        if (WorldListItem* item = list ? list->GetItem(id) : nullptr)
            objects.SetLayer(item, layer);
    }
    // SaveLayerBindings writes no stretch part. For its blocks this count reads as 0 and the loop
    // does not run.
    const uint32_t stretchCount = BoundedCount(stream, ReadWord(stream));
    for (uint32_t i = 0; i < stretchCount; ++i) {
        const uint32_t id = ReadWord(stream);
        const uint8_t layer = ReadByte(stream);
        W2TrackFiles::Get().SetStretchLayer(m_world, id, layer);
    }
}

// Writes the object part of the block in one pass. The number of bindings is known only at the
// end, so a zero count is written first and replaced afterwards.
void W2WorldStateLoadSave::SaveLayerBindings(CXStream& stream)
{
    const uint32_t format = W2SessionFiles::kBindingsFormat;
    stream.Write(&format, 4);
    const int64_t countAt = stream.GetPosition();
    uint32_t count = 0;
    stream.Write(&count, 4);
    W2ObjectFiles& objects = W2ObjectFiles::Get();
    if (WorldList* list = objects.GetObjectList(m_world)) {
        list->ForEach([&](WorldListItem* item) {
            const uint8_t layer = objects.GetLayer(item);
            // An object on its own layer needs no binding, so just the differences are stored.
            if (layer == objects.GetOwnLayer(item))
                return;
            const uint32_t id = item->GetId();
            stream.Write(&id, 4);
            stream.WriteByte(layer);
            ++count;
        });
    }
    // With 3 bindings in an empty block the count sits at 4 and the entries fill 8 to 23. The
    // stream goes back to 4, writes 3 and returns to 23, so that a later write would not land on
    // the entries.
    const int64_t end = stream.GetPosition();
    stream.Seek(countAt, 0);
    stream.Write(&count, 4);
    stream.Seek(end, 0);
}

// Copies the names of session-named objects into the given string table. SaveSession calls it just
// before that table goes into the configuration.
void W2WorldStateLoadSave::SyncObjectNamesToStringTable(TagContainer& target)
{
    W2ObjectFiles& objects = W2ObjectFiles::Get();
    WorldList* list = objects.GetObjectList(m_world);
    if (!list)
        return;
    constexpr uint32_t both = W2ObjectFiles::kFlagNamed | W2ObjectFiles::kFlagSessionNamed;
    list->ForEach([&](WorldListItem* item) {
        // Both flags must be set; an object with one of them is skipped.
        if ((objects.GetStateFlags(item) & both) != both)
            return;
        Zel::PString key, text;
        if (NamedObjectEntry(item, 3, key, text))
            target.SetString(key, text);
    });
}

// Fills the blocks of the session data from the present state of the world, the reverse of
// ApplySessionBlocks. It creates no session data itself, so a caller that needs the blocks must
// have made it first.
void W2WorldStateLoadSave::CollectSessionData()
{
    SessionData* data = m_sessionData.get();
    if (!data)
        return;
    // Old contents go first, because some blocks below are written conditionally and would
    // otherwise keep stale data.
    data->ClearBlocks();
    W2SessionRules::Get().Save(m_world, data->BlockAt(SessionData::kRules));
    SaveLayerBindings(data->BlockAt(SessionData::kLayerBindings));
    WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world);
    if (objects)
        objects->SaveJunctionDirectionData(data->BlockAt(SessionData::kJunctions));
    WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world);
    // Without trains the block stays empty, and ApplySessionBlocks then skips it.
    if (trains && trains->CountItems() > 0)
        trains->SaveItems(data->BlockAt(SessionData::kConsists), 17, 0xFFFFFFFFu);
    if (objects)
        objects->SaveProfileData(data->BlockAt(SessionData::kObjects), 4, 0xFFFFFFFFu);
    if (WorldList* scripts = W2WorldScriptServices::Get().GetScriptObjectList(m_world))
        scripts->SaveItems(data->BlockAt(SessionData::kScripts), 1, 0xFFFFFFFFu);
    W2EnvironmentFiles::Get().SaveState(m_world, data->BlockAt(SessionData::kEnvironment));
}

// Keeps a copy of the picture's first rows and columns, cropped and not scaled. A picture without
// pixels, or a size that comes to zero or less, leaves the present thumbnail as it was.
void W2WorldStateLoadSave::SetThumbnailImage(const Picture& picture, float width, float height)
{
    // The size is limited to what the picture holds: asking for 240 by 180 from a 200 by 300
    // picture gives 200 by 180.
    const int32_t w = std::min(int32_t(width), picture.width);
    const int32_t h = std::min(int32_t(height), picture.height);
    if (!picture.pixels || w <= 0 || h <= 0)
        return;
    m_thumbnailWidth = w;
    m_thumbnailHeight = h;
    m_thumbnailPixels.assign(size_t(w) * size_t(h), 0);
    // Source rows are picture.width apart and copied rows w apart. Cropping 1024 to 240 reads row
    // 2 from pixel 2048 and writes it at pixel 480.
    for (int32_t y = 0; y < h; ++y)
        std::copy(picture.pixels + size_t(y) * size_t(picture.width),
                  picture.pixels + size_t(y) * size_t(picture.width) + size_t(w),
                  m_thumbnailPixels.data() + size_t(y) * size_t(w));
    // This makes SaveSession write the picture even when the asset already has thumbnail entries.
    m_thumbnailSet = true;
}

// Takes the first thumbnail entry that has the expected size and can be read. Entries that fail
// either test are passed over, and an asset without an accessor has no picture to read.
void W2WorldStateLoadSave::LoadSessionThumbnail(const MarrowinSpec& spec)
{
    HolvarAssetAccessor* accessor = spec.GetAccessor();
    if (!accessor)
        return;
    const TagContainer thumbnails = spec.GetConfig().GetSoup(W2SessionFiles::Tag("thumbnails"));
    const uint64_t count = thumbnails.GetTagCount();
    for (uint64_t i = 0; i < count; ++i) {
        const TagContainer entry = thumbnails.GetSoupAt(i);
        if (entry.GetInt(W2SessionFiles::Tag("width"), 0) != W2SessionFiles::kThumbnailWidth ||
            entry.GetInt(W2SessionFiles::Tag("height"), 0) != W2SessionFiles::kThumbnailHeight)
            continue;
        W2Thumbnails::PixelImage picture;
        if (!W2Thumbnails::ReadEntryPicture(*accessor, entry, picture))
            continue;
        // The size is copied before the pixels are moved out of the local picture.
        m_thumbnailWidth = picture.width;
        m_thumbnailHeight = picture.height;
        m_thumbnailPixels = std::move(picture.pixels);
        m_thumbnailSet = true;
        return;
    }
}

// Puts the stored blocks back into the world. The order matters: LoadSession has already loaded
// track and objects, which bindings and junction directions refer to, and scripts and trains are
// in place before delayed inits run and the rules load.
void W2WorldStateLoadSave::ApplySessionBlocks(SessionData& data)
{
    // Gives null for an empty block, so its step is skipped. The rewind is needed because a
    // block's position is wherever the last read or write left it, and the layer bindings are read
    // twice.
    auto block = [&](int index) -> CXStreamDynamicBuffer* {
        CXStreamDynamicBuffer& b = data.BlockAt(index);
        if (b.GetSize() == 0)
            return nullptr;
        b.Seek(0, 0);
        return &b;
    };
    W2WorldScriptServices& script = W2WorldScriptServices::Get();
    WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world);
    if (CXStreamDynamicBuffer* b = block(SessionData::kScripts))
        if (WorldList* scripts = script.GetScriptObjectList(m_world)) {
            // The begin and end calls must stay paired around the load.
            script.BeginScriptLoading(m_world);
            scripts->Load(*b, false, W2SessionFiles::kScriptLoadFlags);
            script.EndScriptLoading(m_world);
        }
    if (CXStreamDynamicBuffer* b = block(SessionData::kEnvironment))
        W2EnvironmentFiles::Get().LoadState(m_world, *b);
    if (CXStreamDynamicBuffer* b = block(SessionData::kLayerBindings))
        LoadLayerBindings(*b);
    if (CXStreamDynamicBuffer* b = block(SessionData::kJunctions))
        if (objects)
            objects->LoadJunctionDirectionData(*b);
    if (CXStreamDynamicBuffer* b = block(SessionData::kConsists))
        if (WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world)) {
            // The pushed version applies to this load alone and must be popped again, or it would
            // still be in force for later reads from this list.
            trains->PushDataVersion(W2TrainFiles::kConsistDataVersion);
            trains->Load(*b, false, kMaskSession);
            trains->PopDataVersion();
        }
    // Delayed inits run once the scripts and trains are loaded and before the rules are.
    script.RunDelayedInits(m_world);
    script.UpdateContext(m_world, 0.0f);
    // A session without a rules block resets the rules instead of leaving the earlier ones in
    // place.
    if (CXStreamDynamicBuffer* b = block(SessionData::kRules))
        W2SessionRules::Get().Load(m_world, *b);
    else
        W2SessionRules::Get().Reset(m_world);
    if (CXStreamDynamicBuffer* b = block(SessionData::kObjects))
        if (objects)
            objects->LoadProfileData(*b, WorldList::kLoadProfileData);
    // Objects the steps above made get their bindings too.
    if (CXStreamDynamicBuffer* b = block(SessionData::kLayerBindings))
        LoadLayerBindings(*b);
}

// Brings a session onto the loaded route. It returns false, with nothing changed, for a null spec,
// an uninitialised world or a missing route. Files that cannot be opened are not failures: the
// rest still loads and the result is true.
bool W2WorldStateLoadSave::LoadSession(const SpecReference& spec)
{
    using W2SessionFiles::Tag;
    if (!spec)
        return false;
    WorldLogScope scope("W2WorldStateLoadSave::LoadSession> " + W2SessionFiles::KUIDText(spec->GetKUID()));
    if (!m_world.IsInitialised() || !m_routeSpec)
        return false;
    m_interfaceReady = false;
    // A session comes onto the route alone: nothing of a session loaded
    // before may stay behind its files. The route's items stay.
    DeleteItemsOfMask(kMaskSession);
    SetSessionSpec(spec);
    SessionData& data = *GetSessionData(true);
    // The data object is reused from one session to the next, so it is reset before the new values
    // go in.
    data.Reset();
    W2AssetServices& assets = W2AssetServices::Get();
    const TagContainer& config = spec->GetConfig();
    data.name = assets.GetAssetName(spec->GetKUID());
    data.description = assets.GetAssetDescription(spec->GetKUID());
    // An asset the database does not hold (a folder of its own) has its
    // name and description in its configuration.
    const auto configText = [&](const char* tag) {
        const Zel::PString text = config.GetString(Tag(tag));
        return CXString(text.Text() ? text.Text() : "");
    };
    if (data.name.IsEmpty())
        data.name = configText("username");
    if (data.description.IsEmpty())
        data.description = configText("description");
    data.mapKUID = config.GetAsKUID(Tag("map-kuid"), KUID::Null());
    HolvarAssetAccessor* accessor = spec->GetAccessor();
    // This fills the blocks only. They are applied further down, once the files holding track and
    // objects have been loaded.
    if (accessor)
        if (CXAutoReference<CXStreamHolvarAsset> file = W2SessionFiles::OpenForReading(*accessor, "profile.dat"))
            data.Read(*file);

    // Slot 2 holds the session's strings; SaveSession writes the same slot back. It is filled
    // before the objects are loaded.
    if (W2WorldState::StringTables* tables = m_world.GetStringTables())
        tables->tables[2] = config.GetSoup(Tag("string-table"));

    if (accessor) {
        // Layers come first, then track, then objects and rulers. The mask given to the loads is
        // the one the save functions and DeleteItemsOfMask use to pick out the session's items.
        W2TrackFiles& track = W2TrackFiles::Get();
        {
            // Unlike the other files, this one is passed on even when it could not be opened, so
            // LoadLayers runs for each session that has an accessor.
            CXAutoReference<CXStreamHolvarAsset> layers = W2SessionFiles::OpenForReading(*accessor, "profile.lyr");
            track.LoadLayers(m_world, layers.Get(), 2);
        }
        if (CXAutoReference<CXStreamHolvarAsset> file = W2SessionFiles::OpenForReading(*accessor, "profile.trk"))
            track.LoadTrack(m_world, *file, kMaskSession);
        W2ObjectFiles::Get().LoadFile(m_world, *accessor, "profile", kMaskSession);
        if (CXAutoReference<CXStreamHolvarAsset> file = W2SessionFiles::OpenForReading(*accessor, "profile.rlr"))
            W2RulerFiles::Get().Load(m_world, *file, kMaskSession);
    }
    LoadSessionThumbnail(*spec.Get());
    ApplySessionBlocks(data);
    // The world now holds this state, so the copies are dropped; CollectSessionData makes new ones
    // for a save.
    data.ClearBlocks();
    W2TrackFiles::Get().BuildMissingGraphLines(m_world);

    const TagContainer rules = config.GetSoup(Tag("rule-data"));
    // The rule table is keyed by rule KUID, so the presence of this one key turns the restriction
    // on.
    if (rules.HasTag(kRestrictionRule.ToString())) {
        Zel::LogWarning("Enforcing asset restrictions for Session Asset %s",
                        W2SessionFiles::KUIDText(spec->GetKUID()).c_str());
        assets.BeginAssetRestriction(m_world, spec->GetKUID());
    }
    return true;
}

// Wraps the handle so that both overloads share one save path.
bool W2WorldStateLoadSave::SaveSession(KOBAssetHandle& handle, bool autosave, KUID& route)
{
    KOBEditedAsset asset(handle);
    return SaveSession(asset, autosave, route);
}

// Writes the session's data files in turn and stops at the first failure, which SaveSession
// answers by reverting the asset. The session data must exist and its blocks must have been
// collected beforehand.
bool W2WorldStateLoadSave::SaveSessionFiles(HolvarAssetAccessor& accessor, bool)
{
    SessionData& data = *m_sessionData;
    // The environment state is written straight after the session data, into the same file.
    const bool datWritten = WriteWholeFile(accessor, "profile.dat", kModeWriteNew, [&](CXStream& s) {
        data.Write(s);
        W2EnvironmentFiles::Get().SaveState(m_world, s);
    });
    // The blocks are dropped whether or not the write succeeded.
    data.ClearBlocks();
    if (!datWritten)
        return false;
    // Two things can fail here: writing the file, and SaveLayers inside it. The flag carries the
    // second result out of the callback, and it is read after WriteWholeFile has run because ||
    // evaluates its left side first.
    bool layersWritten = true;
    if (!WriteWholeFile(accessor, "profile.lyr", kModeWriteNew,
                        [&](CXStream& s) { layersWritten = W2TrackFiles::Get().SaveLayers(m_world, s, 2); }) ||
        !layersWritten)
        return false;
    if (!W2ObjectFiles::Get().SaveFile(m_world, accessor, "profile", kMaskSession))
        return false;
    if (!WriteWholeFile(accessor, "profile.rlr", kModeWriteNew,
                        [&](CXStream& s) { W2RulerFiles::Get().Save(m_world, s, kMaskSession); }))
        return false;
    return WriteWholeFile(accessor, "profile.trk", kModeWriteNew,
                          [&](CXStream& s) { W2TrackFiles::Get().SaveTrack(m_world, s, kMaskSession); });
}

// Collects the world's state, writes the configuration and data files into the open asset and
// commits it. It returns false when there is nothing to save or a step fails. A null route is
// replaced by the current route's KUID, which the caller receives through the reference.
bool W2WorldStateLoadSave::SaveSession(W2EditedAsset& asset, bool autosave, KUID& route)
{
    using W2SessionFiles::Tag;
    if (!asset.IsValid() || !asset.IsOpenForEdit()) {
        Zel::LogWarning("W2WorldStateLoadSave::SaveSession> Invalid asset reference");
        return false;
    }
    W2SessionFiles::BusyCursor busy;
    // Pending inits run first so that whatever they change is part of the collected state.
    W2WorldScriptServices::Get().RunDelayedInits(m_world);
    // A changed session is always collected afresh, with its data created if needed. An unchanged
    // one is collected only if its data exists but holds nothing.
    if (m_sessionChanged) {
        GetSessionData(true);
        CollectSessionData();
    } else if (m_sessionData && !m_sessionData->HasData()) {
        CollectSessionData();
    }
    // Data equal to a newly constructed SessionData means there is nothing to save.
    SessionData fresh;
    if (!m_sessionData || m_sessionData->Equals(fresh))
        return false;
    CXAutoReference<HolvarAssetAccessor> accessor = asset.GetAccessor();
    // A failed save leaves no edit open behind it.
    ResultsLog revertLog;
    // Used for each failure from here on. It relies on m_sessionData being non-null, which the
    // check above ensures.
    auto fail = [&] {
        m_sessionData->ClearBlocks();
        asset.Revert(revertLog);
        return false;
    };
    if (!accessor)
        return fail();
    RouteInfo& info = *GetRouteInfo(true);
    SessionData& data = *m_sessionData;

    W2AssetServices& assets = W2AssetServices::Get();
    // Starting from the asset's present configuration keeps the tags that are not rewritten below.
    TagContainer config = assets.GetAssetConfig(asset.GetKUID());
    config.EnsureCreated();
    // This must be read before the tag is set or removed below. An asset already marked as an
    // autosave gets the name as it stands, without the prefix being added.
    const bool wasAutosave = config.GetBool(Tag("autosave"), false);
    const CXString name = autosave && !wasAutosave ? W2SessionFiles::WithName("$plnr_autosave", data.name) : data.name;
    if (route.IsNull())
        route = GetRouteKUID();
    config.SetKUID(Tag("kuid"), asset.GetKUID());
    config.SetString(Tag("kind"), Zel::PString("profile"));
    config.SetString(Tag("username"), Zel::PString(W2SessionFiles::Chars(name)));
    config.SetFloat(Tag("holvar-build"), W2SessionFiles::kBuild);
    config.SetKUID(Tag("map-kuid"), route);
    if (autosave)
        config.SetInt(Tag("autosave"), 1);
    else
        config.RemoveTag(Tag("autosave"));
    // One of the three listed classes is kept; an empty or different one becomes "YP".
    const Zel::PString kept = config.GetString(Tag("category-class"));
    const std::string keptClass = kept.Text() ? kept.Text() : "";
    config.SetString(
        Tag("category-class"),
        Zel::PString(keptClass == "YP" || keptClass == "YA" || keptClass == "YT" ? keptClass.c_str() : "YP"));
    // Takes the value from the route's configuration, with the fallback when it is missing or
    // empty. A route without a region gives "00".
    auto routeText = [&](const char* tag, const char* fallback) {
        const Zel::PString text = info.config.GetString(Tag(tag));
        return Zel::PString(text.Text() && *text.Text() ? text.Text() : fallback);
    };
    config.SetString(Tag("category-region"), routeText("category-region", "00"));
    config.SetString(Tag("category-era"), routeText("category-era", "2010s"));
    config.SetString(Tag("description"), Zel::PString(W2SessionFiles::Chars(data.description)));
    TagContainer thumbnails = config.GetSoup(Tag("thumbnails"));
    if (!thumbnails.IsAssigned())
        thumbnails = TagContainer::MakeNew();
    {
        // The session's picture: written when there is none yet or a new one
        // was set; "default" names it only once every byte is written.
        const auto setDefault = [&] {
            TagContainer entry = TagContainer::MakeNew();
            entry.SetString(Tag("image"), Zel::PString("thumbnail.jpg"));
            entry.SetInt(Tag("width"), W2SessionFiles::kThumbnailWidth);
            entry.SetInt(Tag("height"), W2SessionFiles::kThumbnailHeight);
            thumbnails.SetSoup(Tag("default"), entry);
        };
        const bool hasChildren = thumbnails.GetTagCount() > 0;
        // If encoding gives no bytes or the file cannot be written, the entry is left alone and
        // the save goes on, so a missing picture does not fail it.
        const auto writePicture = [&](int32_t width, int32_t height, const uint32_t* pixels) {
            const std::vector<uint8_t> jpeg = W2Thumbnails::EncodeJPEG(width, height, pixels);
            if (!jpeg.empty() && WriteWholeFile(*accessor, "thumbnail.jpg", kModeWriteCreate,
                                                [&](CXStream& out) { out.Write(jpeg.data(), jpeg.size()); }))
                setDefault();
        };
        if (m_thumbnailPixels.empty()) {
            // Without a picture of its own a new session shows its route's.
            if (hasChildren)
                setDefault();
            else if (!info.thumbnailPixels.empty())
                writePicture(info.thumbnailWidth, info.thumbnailHeight, info.thumbnailPixels.data());
        } else if (!hasChildren || m_thumbnailSet) {
            // The session's own picture is written when the table was empty or the picture was
            // set. Otherwise the existing file stays and only its entry is renewed.
            writePicture(m_thumbnailWidth, m_thumbnailHeight, m_thumbnailPixels.data());
        } else {
            setDefault();
        }
    }
    config.SetSoup(Tag("thumbnails"), thumbnails);

    KUIDSet dependencies;
    CollectDependencies(dependencies, kMaskSession);
    TagContainer table = TagContainer::MakeNew();
    // The index advances only for KUIDs that are not null, so the keys have no gaps: two valid
    // members and one null give "0" and "1".
    int index = 0;
    for (const KUID& member : dependencies)
        if (!member.IsNull())
            table.SetKUID(Zel::PString(std::to_string(index++).c_str()), member);
    config.SetSoup(Tag("kuid-table"), table);
    if (W2WorldState::StringTables* tables = m_world.GetStringTables()) {
        // The table may not exist yet, and the names need somewhere to go. They are added to the
        // world's own table, which is then put into the configuration.
        tables->tables[2].EnsureCreated();
        SyncObjectNamesToStringTable(tables->tables[2]);
        config.SetSoup(Tag("string-table"), tables->tables[2]);
    }
    config.SetSoup(Tag("rule-data"), W2SessionRules::Get().GenerateRuleDataTableForSave(m_world));
    // The configuration is saved before the data files, and the commit comes last, so a failure at
    // any of these steps can still revert the edit.
    if (!config.SaveToFile(accessor.Get(), CXString("config.txt"), "txt"))
        return fail();
    if (!SaveSessionFiles(*accessor, autosave))
        return fail();
    ResultsLog commitLog;
    if (!asset.Commit(commitLog))
        return fail();
    // An autosave leaves the session spec and the changed flag as they were, so the next ordinary
    // save still collects the changes.
    if (!autosave) {
        SetSessionSpec(asset.GetCommittedSpec(&SpecTypeTestFor<ProfileSpec>));
        m_sessionChanged = false;
    }
    return true;
}

// Empties the world of route and session contents alike. Objects and trains go before the track,
// and lists that do not exist are skipped. The session data and session spec kept by this class
// are not touched here.
void W2WorldStateLoadSave::ClearWorldContents()
{
    if (WorldList* objects = W2ObjectFiles::Get().GetObjectList(m_world))
        objects->DeleteItems(0, 0);
    if (WorldList* trains = W2TrainFiles::Get().GetTrainList(m_world))
        trains->RemoveAll();
    W2TrackFiles& track = W2TrackFiles::Get();
    track.DeleteTrack(m_world, 0);
    W2RulerFiles::Get().DeleteRulers(m_world, 0);
    W2GroundFiles::Get().Clear(m_world);
    // Both layer sets are cleared; set 2 is the one that session files load and save.
    track.ClearLayers(m_world, 1);
    track.ClearLayers(m_world, 2);
    W2SessionRules& rules = W2SessionRules::Get();
    rules.ClearNavPoints(m_world);
    W2WorldScriptServices::Get().DropLibraries(m_world, false);
    if (WorldList* drivers = rules.GetDriverList(m_world))
        drivers->RemoveAll();
    rules.ClearDriverCommands(m_world);
}
