#pragma once

#include "coordinates/WorldCoordinate.h"
#include "graph/TrackTypes.h"
#include "items/WorldListItem.h"

#include <cstdint>
#include <memory>
#include <vector>

// A node of the track graph: up to four stretches, named by id, meet at a
// point. The vertex divides its links into two sides (track runs from one
// side across to the other), finds the trunk of a junction, keeps the links
// in angular order and maps the stored setting onto the link a train takes.
// Sides and order are computed lazily behind two stale markers.
//
// Belongs to the world thread of its cell; no lock.
class TrackGraphLine;
class TrackVertex;

// Told when a vertex it watches leaves its list (or is destroyed outside
// one); the vertex has already dropped it by then.
class TrackVertexObserver
{
public:
    virtual ~TrackVertexObserver() = default;
    virtual void OnTrackVertexDeleted(TrackVertex* vertex) = 0;
};

// The switch geometry a three-link vertex keeps for its track meshes. The
// track geometry library makes it (installed as the maker); the vertex owns
// it, and drops it when its links or place change or it goes, releasing the
// legs first so that no stretch keeps a path that is being destroyed.
class TrackJunctionGeometryRecord
{
public:
    virtual ~TrackJunctionGeometryRecord() = default;
    virtual void ReleaseLegs() = 0;
};
// Makes the record of a vertex (null when it has no switch geometry; the
// flag set when the vertex's legs rule one out rather than something missing).
using TrackJunctionGeometryMaker = std::unique_ptr<TrackJunctionGeometryRecord> (*)(TrackVertex& vertex, bool& unsuitable);

class TrackVertex : public WorldListItem
{
public:
    static constexpr uint32_t kSaveVersion = 4;
    static constexpr uint8_t kFlagConnectable = 0x01;
    static constexpr uint8_t kFlagRaised = 0x02;
    static constexpr uint8_t kFlagHeld = 0x04;

    TrackVertex(WorldCel* cel, const WorldCoordinate& position);
    ~TrackVertex() override;

    uint32_t GetClassId() const override;
    uint32_t GetCategoryMask() const override;
    KUID GetAssetKUID() const override { return KUID(-1, -2, 127); }
    void GetBounds(WorldBox& box) const override;
    void Load(CXStream& stream) override;
    void Save(CXStream& stream) override;
    void CheckReferences() override;
    void OnAddToList() override;
    void OnRemoveFromList() override;

    WorldCel* GetWorldCel() const { return m_cel; }
    const WorldCoordinate& GetPosition() const { return m_position; }
    // 0 when it moved, 1 when the position was already that.
    int SetPosition(const WorldCoordinate& position);

    // Ground. The vertex takes the terrain height at its position unless it
    // is held (flags raised and held both set), a linked bridge's spec is
    // missing or a structure, more than one linked stretch is on a bridge, or
    // a linked stretch is of fixed height; missing links are dropped first.
    // Nothing without ground.
    void FollowGround();
    // Held above the ground: flags raised and held both set, a linked bridge
    // whose spec is missing or a structure, or more than one linked stretch
    // on a bridge (raised ones only when strict). Missing links are dropped.
    bool IsRaised(bool strict);
    bool HasFixedHeightLink() const;
    // The editor's snap. Stretches only: every linked stretch keeps its
    // height (fixed). Otherwise the stretches follow the ground again: each
    // far vertex not held and without a fixed-height link, and this vertex,
    // take the terrain height. Always false (nothing refuses it here).
    bool SnapToGround(bool stretchesOnly);
    // The editor drops this vertex onto another: one of the two survives (the
    // one scenery objects use; -1 when both have them; else a raised one,
    // else one without scenery track) and takes the other's stretches (a stretch joining the two goes, as it
    // would be a loop on one point); with deleteLoser the other goes. The
    // survivor's id; -1, nothing changed, when the other is missing or
    // itself, or the survivor has no room for the stretches it would take.
    int32_t MergeWith(TrackVertex* other, bool deleteLoser);
    // The editor's area delete: every stretch here that is not the track of a
    // scenery object goes, with each far vertex it leaves without links;
    // then this vertex goes when it has no link left. Vertices that scenery
    // objects use stay. May delete this vertex.
    void DeleteWithStretches();
    bool IsFreeOfSceneryTrack() const;
    // The ground-vertex grid column and row of the position.
    void GetGridIndex(int32_t& x, int32_t& y) const;

    int CountLinks() const;
    int32_t GetLink(int n) const;
    int32_t GetSlot(int slot) const { return m_links[slot & 3]; }
    bool HasLink(int32_t id) const;
    uint8_t GetLinkSide(int32_t id);
    // 0 linked; -1 refused (no such stretch, it already ends here, both its
    // ends are set, or no slot is free); -2 for id -1. A refused link changes nothing.
    int AddLink(int32_t id);
    // 0 unlinked; -1 not linked; -2 for id -1.
    int RemoveLink(int32_t id);
    int CompactLinks();
    void DropInvalidLinks();

    int8_t GetSetting() const { return m_setting; }
    void SetSetting(int8_t setting) { m_setting = setting; }
    float GetSuperelevationDegree() const { return m_superDegree; }
    float GetSuperelevationLimit() const { return m_superLimit; }
    void SetSuperelevation(float degree, float limit)
    {
        m_superDegree = degree;
        m_superLimit = limit;
    }
    uint8_t GetFlags() const { return m_flags; }
    // Scenery track clears it at vertices inside its own track (no place to join).
    void SetConnectable(bool connectable)
    {
        m_flags = uint8_t(connectable ? (m_flags | kFlagConnectable) : (m_flags & ~kFlagConnectable));
    }
    // The "istrack" flag of the first linked stretch's spec, cached; a new
    // link whose spec resolves sets it. Unknown and not resolvable: true.
    static constexpr uint8_t kIsTrackUnknown = 255;
    uint8_t GetIsTrackCache() const { return m_isTrack; }
    bool IsTrack();
    // False (cache unchanged) when the first link or its spec is missing.
    bool RefreshIsTrack();
    // The raised mark follows whether a linked stretch is carried by a
    // bridge; every linked stretch's bridge mode is worked out again.
    void UpdateRaisedMark();
    // Every linked stretch's raised flag follows the marks of its ends.
    void RefreshStretchEnds();
    // Some linked stretch is a bridge and none of the linked bridges is a
    // trackless one (a bridge whose spec does not resolve counts as carrying).
    bool HasTrackCarryingBridge() const;
    // No link, or the first link's track asset resolves.
    bool IsTrackAssetAvailable() const;
    // The track asset of the first link (slot order) whose stretch exists;
    // null when none.
    const KUID* GetFirstTrackKUID() const;
    // Whether a stretch of the asset may be linked here: every linked
    // stretch's asset must be compatible with it; a full vertex takes no
    // more; a junction (two links or more before the new one) is refused to
    // structures and at vertices that scenery objects use.
    bool CanConnectTrack(const KUID& kuid) const;
    // The marks bridges set: raised, and held at its height (with raised).
    void SetRaisedMark(bool raised, bool held)
    {
        m_flags = uint8_t((m_flags & ~(kFlagRaised | kFlagHeld)) | (raised ? kFlagRaised : 0) |
                          (raised && held ? kFlagHeld : 0));
    }

    // Switch geometry: made once for a vertex of three links through the
    // installed maker (none for other link counts or without a maker) and
    // kept, with the unsuitable flag, until dropped; a request that made
    // nothing is not made again until the vertex changes.
    static void SetJunctionGeometryMaker(TrackJunctionGeometryMaker maker);
    TrackJunctionGeometryRecord* EnsureJunctionGeometry();
    TrackJunctionGeometryRecord* GetJunctionGeometry() const { return m_junctionGeometry.get(); }
    bool IsJunctionGeometryUnsuitable() const { return m_junctionUnsuitable; }
    void DropJunctionGeometry();

    // Junction geometry.
    int GetBranchSide();
    int GetBranchCount();
    int StepLink(int slot, int n);
    int32_t GetTrunk();
    int GetDirection();
    int GetDirectionOfStretch(int32_t id);
    int32_t GetStretchInDirection(int direction);
    int8_t GetNextSetting();
    void ToggleSetting();
    // The link a movement arriving over "from" leaves by. Flags bit 0: the
    // best-ranked candidate in place of the setting (all rank alike here).
    int32_t GetNextLink(int32_t from, uint32_t flags = 0);
    // As GetNextLink over the other side, preferring the link whose stretch
    // belongs to the line; else the last usable candidate (-1 when none).
    int32_t GetNextLinkOnLine(int32_t from, const TrackGraphLine* line);
    // Whether a link of line a lies on the side opposite a link of line b
    // (any side of b's when b has none here): a train crosses from b into a.
    bool LinesMeetAcross(const TrackGraphLine* a, const TrackGraphLine* b);
    bool IsPassageSet(int32_t a, int32_t b);
    int32_t FindLinkTowards(int32_t target, int32_t from);
    int32_t FindLinkToVertex(uint32_t vertexId);
    // Writes up to room usable links on the side opposite "from", in slot
    // order; the count written (0 for -1 or a stretch not linked here).
    int CollectOnwardLinks(int32_t from, int32_t* out, int room);
    // The direction the track runs through the vertex for the link's
    // stretch (the chord from the far vertex behind its side to the one
    // ahead at a plain joint), unit when longer than 0.1.
    WorldCoordinate::Vector GetTangent(int32_t id);
    // The mean of the far vertices linked on the other side of the link
    // (those ranking with or above reference, when given); the vertex's own
    // position when there are none.
    WorldCoordinate GetOppositeAverage(int32_t id, const TrackStretch* reference);
    // |2 / tan a| for the smallest angle a from the link to a link on the
    // other side; 0 without one or below 0.01 rad.
    float GetDivergenceLength(int32_t id);
    // Whether a linked stretch keeps the track from banking here.
    bool ExcludesSuperelevation() const;
    float GetChordAngle(int32_t a, int32_t b);
    float GetSignedAngle(int32_t a, int32_t b, float distance);
    float GetShortestLinkLength();

    // Observers in order of arrival, told (last first) when the vertex goes.
    // The first junction among them controls the vertex; when it leaves, the
    // next junction in the list takes over.
    void AddObserver(TrackVertexObserver* observer);
    void RemoveObserver(TrackVertexObserver* observer);
    size_t CountObservers() const { return m_observers.size(); }
    class JunctionBase* GetControllingJunction() const { return m_controller; }

    // Scenery objects whose own track uses the vertex (at most four); the
    // first with the primary bit is reported by searches passing it.
    // Attaching one listed already answers true; a fifth is refused.
    bool AttachSceneryObject(TrackObject* object);
    bool DetachSceneryObject(TrackObject* object);
    TrackObject* GetSceneryObject(int index) const
    {
        return index >= 0 && size_t(index) < m_scenery.size() ? m_scenery[size_t(index)] : nullptr;
    }
    bool HasSceneryObjects() const { return !m_scenery.empty(); }
    bool SharesSceneryObjectWith(const TrackVertex* other) const;
    TrackObject* GetPrimaryObject() const { return m_primary; }

    // The objects of the vertex a search reports: the junction's lever.
    void SetJunctionObject(TrackObject* object) { m_junctionObject = object; }
    TrackObject* GetJunctionObject() const { return m_junctionObject; }

    // Moves the vertex to another id of its list, its stretches following;
    // false (nothing changed) when the id is taken or out of range.
    bool MoveToId(uint32_t id);
    // Renumbers its links and itself through a layer operation; false (it
    // has let go of its links and observers, the caller deletes it) when it
    // cannot take its new id.
    bool RemapIds(const struct LayerOperation& operation);

    // Called by the stretches and the cell when links or positions change.
    void MarkLinksChanged();
    // Tells the cell that the links or their sides changed (route searches
    // drop what they read of them).
    void NoteGraphChange();

private:
    bool IsUsable(int32_t id) const;
    TrackStretch* StretchOf(int32_t id) const;
    void ClassifyLinks();
    void OrderLinks();
    void EnsureOrder()
    {
        if (m_classificationStale || m_orderStale)
            OrderLinks();
    }
    void EnsureSides()
    {
        if (m_classificationStale)
            ClassifyLinks();
    }
    int SlotOf(int32_t id) const;
    // Scenery track keeps one track type per group: a stretch about to be
    // linked here retypes the groups it joins (or is retyped by them).
    void RetypeTrackGroups(TrackStretch& joining);
    // The graph lines at the vertex after a stretch joined it: a joint
    // extends the line of the other stretch, a junction ends every line here.
    void UpdateLinesAfterLink(TrackStretch& joined);
    int CountBranchSideLinks(int branchSide) const;
    void DropMissingLinks();
    bool HasUnsettledBridge() const;
    // After the links changed: bridge modes unknown, raised flags refreshed.
    void RefreshLinkedBridgeState();
    void InvalidateLinkedGeometry();
    // Empties the observer list, telling each, last first.
    void TellObserversGone();

    WorldCel* m_cel;
    uint8_t m_flags = kFlagConnectable;
    float m_superDegree = 0.0f;
    float m_superLimit = 0.0f;
    int8_t m_setting = 0;
    uint8_t m_isTrack = kIsTrackUnknown;
    WorldCoordinate m_position;
    int32_t m_links[4] = {-1, -1, -1, -1};
    uint8_t m_sides[4] = {0, 0, 0, 0};
    bool m_classificationStale = false;
    bool m_orderStale = false;
    TrackObject* m_junctionObject = nullptr;
    std::vector<TrackVertexObserver*> m_observers;
    std::vector<TrackObject*> m_scenery;
    TrackObject* m_primary = nullptr;
    // Set while the vertex changes id: leaving the old id unlinks nothing.
    bool m_changingId = false;
    class JunctionBase* m_controller = nullptr;
    std::unique_ptr<TrackJunctionGeometryRecord> m_junctionGeometry;
    bool m_junctionRequested = false;
    bool m_junctionUnsuitable = false;
};
