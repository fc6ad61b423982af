#pragma once

#include "persistence/RouteInfo.h"
#include "persistence/W2PreviewServices.h"
#include "persistence/W2ScreenCapture.h"
#include "persistence/SessionData.h"
#include "results/ResultsLog.h"
#include "spec/SpecReference.h"
#include "state/W2WorldState.h"
#include "streams/CXStreamDynamicBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CXStream;
class HolvarAssetAccessor;
class KOBAssetHandle;
class KUIDSet;
class W2EditedAsset;
class WorldListItem;

// The part of a world that turns its routes, sessions and saved games into
// world contents and back. The route's file set ("mapfile.*"), the session's
// ("profile.*" with "profile.dat") and "data.save" are framed here; what
// lies inside each file belongs to the part of the world that writes it
// (ground, layers, track, objects, rulers, trains, session rules), reached
// through its narrow file service.
//
// Route, session and saved-game files are outside input: every reader bounds
// what it takes by the bytes it has. A save commits the edited asset only
// when every file was written whole; a failed commit reverts the edit and
// leaves the world's contents, its ground included, as they were.
//
// Its own results log collects the messages of test-track loading.
//
// World thread only: every operation runs inside a world job or command; it
// takes no lock of its own (spec references count under the spec lock).
class W2WorldStateLoadSave : public ResultsLog
{
public:
    static constexpr uint32_t kMaskRoute = 8;
    static constexpr uint32_t kMaskSession = 16;
    static constexpr uint32_t kSavedGameVersion = 4;
    // Stream open modes.
    static constexpr uint32_t kModeWrite = 2;
    static constexpr uint32_t kModeWriteCreate = 10;
    static constexpr uint32_t kModeWriteNew = 26;
    // The session rule whose data turns asset restriction on.
    static constexpr KUID kRestrictionRule{447264, 1045, 0};
    // A region KUID that names no region.
    static constexpr KUID kNoRegion{-1, -2, 127};

    explicit W2WorldStateLoadSave(W2WorldState& world);
    ~W2WorldStateLoadSave() override;

    // Routes.
    bool LoadRoute(const SpecReference& spec);
    bool SaveRoute(KOBAssetHandle& handle, bool autosave);
    bool SaveRoute(W2EditedAsset& asset, bool autosave);
    void ApplyRouteSpec(const SpecReference& spec);
    // full: also forgets the route info and origin, empties string tables 0
    // and 1 and sets game time to 0.
    void ClearRoute(bool full);
    bool IsRouteWriteProtected(HolvarAssetAccessor& accessor);
    RouteInfo* GetRouteInfo(bool create);
    SpecReference GetRegionSpec();
    void SetRegion(const KUID& region);
    void ApplyRegion();
    bool IsAutosave() const;
    const SpecReference& GetRouteSpec() const { return m_routeSpec; }
    KUID GetRouteKUID() const;
    // The localised text of a name through the tables, newest first.
    static bool LookupStringTable(const W2WorldState::StringTables& tables, const char* name, CXString& out);

    // Sessions.
    bool LoadSession(const SpecReference& spec);
    // route is in and out: the null KUID becomes the loaded route's.
    bool SaveSession(KOBAssetHandle& handle, bool autosave, KUID& route);
    bool SaveSession(W2EditedAsset& asset, bool autosave, KUID& route);
    void SetSessionSpec(const SpecReference& spec);
    const SpecReference& GetSessionSpec() const { return m_sessionSpec; }
    void CollectSessionData();
    void LoadLayerBindings(CXStream& stream);
    void SaveLayerBindings(CXStream& stream);
    void SyncObjectNamesToStringTable(TagContainer& target);
    void ClearWorldContents();
    SessionData* GetSessionData(bool create);
    bool IsSessionChanged() const { return m_sessionChanged; }
    void SetSessionChanged(bool changed) { m_sessionChanged = changed; }

    // Saved games. The asset is the saved game open for editing (a new one,
    // or the one to overwrite); its KUID, or the null KUID on any failure.
    struct Picture
    {
        int32_t width = 0;
        int32_t height = 0;
        const uint32_t* pixels = nullptr; // 0xAARRGGBB, row-major
    };
    KUID SaveGame(W2EditedAsset& asset, const CXString& name, const Picture* picture);
    void LoadSavedSession(const SpecReference& spec);
    // The rest of the last saved game read, rewound; null when none.
    CXStream* GetSavedGameStream();
    uint32_t GetSavedGameVersion() const { return m_savedGameVersion; }
    bool IsResumedFromSavedGame() const { return m_resumed; }

    // The world's dependencies of a category mask (8 route, 16 session).
    void CollectDependencies(KUIDSet& set, uint32_t mask);

    // Cleared by every load; set again once an interface module is loaded.
    bool IsInterfaceReady() const { return m_interfaceReady; }
    void SetInterfaceReady(bool ready) { m_interfaceReady = ready; }

    W2WorldState& GetWorld() const { return m_world; }

    // Screen captures: a picture of the view, read back a few frames later.
    void CaptureThumbnail(W2WindowSystem* windows, W2ScreenCapture::Callback callback, bool playSound)
    {
        m_capture.CaptureThumbnail(windows, std::move(callback), playSound);
    }
    // The session's thumbnail becomes a copy of the picture's top-left
    // rectangle of that size (whole pixels) and is written at the next save.
    void SetThumbnailImage(const Picture& picture, float width, float height);
    bool IsThumbnailSet() const { return m_thumbnailSet; }
    // Each out-of-fence frame: advances and completes a capture.
    void Update() { m_capture.Update(); }

    // Asset previews: the asset placed as suits its kind, at the preview
    // centre (cell 0, 0; 360, 360, 0), after the previous one is cleared.
    static constexpr KUID kPreviewTrack{401543, 3122, 0};
    static constexpr KUID kAlternativePreviewTrack{30501, 1001, 0};
    static constexpr KUID kDefaultGroundTexture{-1, 710, 0};
    static WorldCoordinate PreviewCentre() { return WorldCoordinate(0, 0, 360.0f, 360.0f, 0.0f, true); }
    void LoadObjectPreview(const KUID& asset);
    void ClearPreview();
    // A stretch of the spec, length metres long, centred on the preview
    // centre (a bridge's vertices its height below it); false when none.
    bool BuildPreviewTrack(const SpecReference& spline, float length);
    void SetAllGroundTexture(const KUID& texture);
    W2PreviewState* GetPreviewState(bool create);

private:
    bool SaveRouteFiles(HolvarAssetAccessor& accessor);
    void PrepareRouteConfig(HolvarAssetAccessor& accessor, RouteInfo& info, const KUID& kuid, bool autosave);
    // Writes "thumbnail.jpg" when the route has a picture and no entry names
    // one yet (the entry "default" then names it), or rewrites the current
    // entry's file when a new picture was given; the entry is set only once
    // its file was written whole.
    void SaveRouteThumbnail(HolvarAssetAccessor& accessor, RouteInfo& info, TagContainer& thumbnails);
    // Opens the file, lets the writer fill it and closes it; false when it
    // could not be opened or any byte was not written.
    bool WriteWholeFile(HolvarAssetAccessor& accessor, const char* name, uint32_t mode,
                        const std::function<void(CXStream&)>& write);
    TagContainer BuildRouteStringTable();
    // The entry a saved string table keeps for a named object: the key of
    // the name its record keeps (its script name, else its shown name) and
    // the name it shows, found under that key in the renames table given,
    // else in the route's names table, else its shown name. False for an
    // object without a name.
    bool NamedObjectEntry(WorldListItem* item, size_t renames, Zel::PString& key, Zel::PString& text);
    void LoadSessionThumbnail(const MarrowinSpec& spec);
    bool SaveSessionFiles(HolvarAssetAccessor& accessor, bool autosave);
    void ApplySessionBlocks(SessionData& data);
    void DeleteItemsOfMask(uint32_t mask);
    void ReportToUser(const char* key, const char* details);

    W2WorldState& m_world;
    SpecReference m_routeSpec;
    std::unique_ptr<RouteInfo> m_routeInfo;
    SpecReference m_sessionSpec;
    std::unique_ptr<SessionData> m_sessionData;
    bool m_sessionChanged = false;
    SpecReference m_courseSpec;
    uint32_t m_savedGameVersion = kSavedGameVersion;
    std::unique_ptr<CXStreamDynamicBuffer> m_savedGameStream;
    bool m_interfaceReady = true;
    bool m_resumed = false;
    bool m_thumbnailSet = false;
    int32_t m_thumbnailWidth = 0;
    int32_t m_thumbnailHeight = 0;
    std::vector<uint32_t> m_thumbnailPixels;
    W2ScreenCapture m_capture{m_world};
    std::unique_ptr<W2PreviewState> m_preview;
};
