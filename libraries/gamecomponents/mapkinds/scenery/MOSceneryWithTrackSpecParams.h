#pragma once

#include "kuid/KUID.h"
#include "objects/MapKindSpec.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class MeshObjectSpecMixin;
class MeshPrecacheSubject;
class PrecacheInstance;
class TagContainer;

// The scenery-with-track part of a spec: the tracks the asset lays at the
// attachment points of its meshes, its triggers, the junctions of its track
// and their mutexes.
//
//   attached-track    { <name> { vertices { 0 "a.v0" 1 "a.v1" ... } track <kuid> useadjoiningtracktype 1 } ... }
//   attached-trigger  { <name> { att "a.t0" track "<track name>" radius 2 } ... }
//   junction-vertices { <n> { junction-vertex "a.v1" junction-lever-mesh "lever" junction-mutex "m"
//                             junction-mutex-sharing-left 0 ... } }          (build 2.5 and later)
//   mutexes           { <name> ... }                                          (the first 127)
//   use-gradient-track 1, track-attachment-threshold 0.1
//
// A track with fewer than two vertices is dropped. Each vertex name weighs
// as many of its track's stretches as meet there (1 at the ends, 2 inside).
// Objects of the spec carry attached track (bit 20) and own the vertices
// they attach to (bit 21).
//
// An asset whose configuration lays no track takes the "attached-track" of
// its cached data ("moswt"); an asset older than 2.5 without either asks
// for a precache, in which kinds that can (crossings, turntables) derive the
// track from the attachment points of their meshes and cache it. The
// precache rewrites the track tables on the precache thread while the spec
// manager still initialises the spec, before anything else reads them.
class MOSceneryWithTrackSpecParams : public MapKindSpec
{
public:
    // The editor may set the object's height (bit 0x4 of the flag word).
    static constexpr int kBitHeightEditable = 2;
    static constexpr int kBitCarriesTrack = 20;
    static constexpr int kBitOwnsVertices = 21;
    static constexpr size_t kMaxMutexes = 127;
    static constexpr size_t kMaxJunctions = 63;

    struct Track
    {
        std::string name;
        KUID kuid = KUID(-1, -1, 127);
        bool useAdjoiningTrackType = true;
        int32_t firstVertex = 0;
        int32_t vertexCount = 0;
    };
    struct VertexName
    {
        std::string name;
        int32_t weight = 1;
    };
    struct Trigger
    {
        std::string name;
        std::string attachment;
        std::string track;
        float radius = 2.0f;
    };
    struct JunctionVertex
    {
        std::string vertex;
        int32_t leverMesh = -1;
        int32_t mutex = -1;
        int32_t sharing[3] = {0, 0, 0};
    };

    MOSceneryWithTrackSpecParams();

    // All of it, in order: mutexes, tracks and triggers, the map-object tags,
    // junction vertices (from build 2.5), the gradient and threshold tags.
    // precache is the spec's, asked for when an older asset has no track.
    void ReadSceneryTrackTags(const TagContainer& config, float build, PrecacheInstance* precache);

    // The precache-time cached data of every scenery kind: a spec without
    // stretches reads its track again, now finding what the precache cached.
    bool BuildSceneryCachedData();
    // What the precache of a kind that derives its track does first: when
    // the configuration lays no track, generate's container of tracks (from
    // the names of the meshes' attachment points) is cached as the asset's
    // "attached-track". Nothing is cached when a mesh did not load: a partial
    // track cached would never be derived again. kind names the log line.
    void CacheTrackFromMeshes(MeshObjectSpecMixin& meshes, MeshPrecacheSubject& subject, const char* kind,
                              const std::function<TagContainer(const std::set<std::string>&)>& generate);
    // A generated track between two attachment points.
    static TagContainer MakeTrack(const std::string& from, const std::string& to, const KUID& track,
                                  bool useAdjoiningTrackType);

    const std::vector<Track>& GetTracks() const { return m_tracks; }
    const std::vector<VertexName>& GetVertexNames() const { return m_vertexNames; }
    int32_t GetStretchTotal() const { return m_stretchTotal; }
    const std::vector<Trigger>& GetTriggers() const { return m_triggers; }
    const std::vector<JunctionVertex>& GetJunctionVertices() const { return m_junctionVertices; }
    const std::vector<std::string>& GetMutexNames() const { return m_mutexNames; }
    bool UsesGradientTrack() const { return m_useGradientTrack; }
    float GetThreshold() const { return m_threshold; }
    float GetThresholdSquared() const { return m_thresholdSquared; }
    // The track of stretch k (in track order), or null.
    const Track* TrackOfStretch(int32_t stretch, int32_t* first = nullptr) const;

protected:
    // The kinds' defaults, changed by their constructors before Init reads.
    bool m_useGradientTrack = true;
    bool m_keepTrackNames = true;
    bool m_defaultUseAdjoining = true;

private:
    void ReadAttachedTrack(const TagContainer& config, float build, PrecacheInstance* precache);

    std::vector<Track> m_tracks;
    std::vector<VertexName> m_vertexNames;
    int32_t m_stretchTotal = 0;
    std::vector<Trigger> m_triggers;
    std::vector<JunctionVertex> m_junctionVertices;
    std::vector<std::string> m_mutexNames;
    float m_threshold = 0.1f;
    float m_thresholdSquared = 0.01f;
    float m_build = 0.0f;
};
