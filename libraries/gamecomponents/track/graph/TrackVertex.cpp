/*
 * Holds a node of the track graph with four slots for stretch ids, a side bit per slot, a position
 * and a switch setting. Links are kept as ids and looked up in the cell when used, so link and
 * stretch end must be changed together, which AddLink and RemoveLink do. Moving the vertex or
 * changing its links marks sides and order stale; ClassifyLinks then splits the links into two
 * sides and OrderLinks sorts them by angle. Direction, setting and route queries read that slot
 * order, so they first call EnsureSides or EnsureOrder, after which a slot index taken earlier may
 * be wrong. Leaving the world list unlinks the stretches and tells the observers, except while the
 * id is being changed.
 */
#include "graph/TrackVertex.h"

#include "coordinates/WorldBox.h"
#include "graph/GroundVertexRect.h"
#include "graph/JunctionBase.h"
#include "graph/LayerOperation.h"
#include "graph/TrackBridge.h"
#include "graph/TrackGraphLine.h"
#include "graph/TrackSpecLookup.h"
#include "graph/TrackStretch.h"
#include "graph/WorldCel.h"
#include "items/WorldList.h"
#include "streams/CXStream.h"
#include "system/WorldItemFactory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// Layers 0 to 63 and 128 to 191 have a category; a layer between or above them, such as 64 or 200,
// adds no bit to the mask.
uint32_t LayerCategory(uint8_t layer)
{
    if (layer < 64)
        return kWorldCategoryRouteLayer;
    if (layer >= 128 && layer < 192)
        return kWorldCategorySessionLayer;
    return 0;
}

// A zero vector comes back unchanged instead of being divided by zero. Its dot product with
// another vector is then 0, which SafeAcos turns into a quarter turn.
WorldCoordinate::Vector Normalised(WorldCoordinate::Vector v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len > 0.0f) {
        v.x /= len;
        v.y /= len;
        v.z /= len;
    }
    return v;
}

float Dot(const WorldCoordinate::Vector& a, const WorldCoordinate::Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos gives
// NaN. The first test is written as a negation so that a NaN input also ends there and yields kPi.
float SafeAcos(float d)
{
    if (!(d > -1.0f))
        return kPi;
    if (d >= 1.0f)
        return 0.0f;
    return std::acos(d);
}

// A short read sets the value to zero and drops the bytes that did arrive, so a truncated record
// loads as zeros and not as half-filled numbers.
template <typename T>
bool ReadValue(CXStream& stream, T& value)
{
    T v{};
    if (stream.ReadBytes(&v, sizeof v) != sizeof v) {
        value = T{};
        return false;
    }
    value = v;
    return true;
}

} // namespace

TrackVertex::TrackVertex(WorldCel* cel, const WorldCoordinate& position) : m_cel(cel), m_position(position) {}

TrackVertex::~TrackVertex()
{
    // Leave the list while still this class, so that its removal hook runs.
    if (WorldList* list = GetList())
        list->Remove(this);
    // After the removal hook has run, both calls find nothing left to do; they matter for a vertex
    // that was in no list.
    TellObserversGone();
    DropJunctionGeometry();
}

namespace {
// Atomic, so the maker can be replaced while another thread loads it. Null means that no junction
// geometry is made.
std::atomic<TrackJunctionGeometryMaker> g_junctionGeometryMaker{nullptr};
}

void TrackVertex::SetJunctionGeometryMaker(TrackJunctionGeometryMaker maker)
{
    g_junctionGeometryMaker.store(maker);
}

// Makes the record on first demand and then hands out the same one. A failed attempt is remembered
// too, so the maker is not asked again until DropJunctionGeometry clears the request.
TrackJunctionGeometryRecord* TrackVertex::EnsureJunctionGeometry()
{
    if (m_junctionGeometry || m_junctionRequested)
        return m_junctionGeometry.get();
    m_junctionUnsuitable = false;
    const TrackJunctionGeometryMaker maker = g_junctionGeometryMaker.load();
    // Leaves before the request is marked, so a later call tries again once a maker is set or the
    // third link has come.
    if (!maker || CountLinks() != 3)
        return nullptr;
    // Set before the maker runs: if the maker asks this vertex for its geometry, it gets null and
    // does not start a second build.
    m_junctionRequested = true;
    bool unsuitable = false;
    m_junctionGeometry = maker(*this, unsuitable);
    m_junctionUnsuitable = !m_junctionGeometry && unsuitable;
    return m_junctionGeometry.get();
}

void TrackVertex::DropJunctionGeometry()
{
    // Cleared even when there is no record, so that a vertex whose last attempt failed is tried
    // again after a change.
    m_junctionRequested = false;
    m_junctionUnsuitable = false;
    if (!m_junctionGeometry)
        return;
    // The record may reach back here while it goes: take it out first.
    std::unique_ptr<TrackJunctionGeometryRecord> record = std::move(m_junctionGeometry);
    // By now the member is null, so a nested call to DropJunctionGeometry during the release
    // returns early and cannot delete the record twice.
    record->ReleaseLegs();
    record.reset();
}

// Null and repeated observers are ignored. The first observer that is a JunctionBase also becomes
// the controller; later ones are told of the deletion but do not replace it.
void TrackVertex::AddObserver(TrackVertexObserver* observer)
{
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    m_observers.push_back(observer);
    if (!m_controller)
        m_controller = dynamic_cast<JunctionBase*>(observer);
}

void TrackVertex::RemoveObserver(TrackVertexObserver* observer)
{
    const auto it = std::find(m_observers.begin(), m_observers.end(), observer);
    if (it == m_observers.end())
        return;
    m_observers.erase(it);
    // Compared as the observer base, since a JunctionBase pointer and its observer part may differ
    // in address.
    if (m_controller && static_cast<TrackVertexObserver*>(m_controller) == observer) {
        m_controller = nullptr;
        // The role passes to the earliest added junction still observing. The removed one is
        // already out of the list and cannot be picked again.
        for (TrackVertexObserver* o : m_observers)
            if ((m_controller = dynamic_cast<JunctionBase*>(o)) != nullptr)
                break;
    }
}

// Returns whether the object is attached afterwards, so attaching it twice succeeds and changes
// nothing. A fifth object is refused.
bool TrackVertex::AttachSceneryObject(TrackObject* object)
{
    if (!object)
        return false;
    if (std::find(m_scenery.begin(), m_scenery.end(), object) != m_scenery.end())
        return true;
    if (m_scenery.size() >= 4)
        return false;
    m_scenery.push_back(object);
    // A primary object attached later takes the place of an earlier one.
    if (object->GetTrackKindBits() & kTrackObjectPrimary)
        m_primary = object;
    return true;
}

bool TrackVertex::DetachSceneryObject(TrackObject* object)
{
    if (!object || m_scenery.empty())
        return false;
    // No other attached object is promoted; the vertex has no primary until one is attached.
    if (m_primary == object)
        m_primary = nullptr;
    const auto it = std::find(m_scenery.begin(), m_scenery.end(), object);
    if (it == m_scenery.end())
        return false;
    m_scenery.erase(it);
    return true;
}

bool TrackVertex::SharesSceneryObjectWith(const TrackVertex* other) const
{
    if (!other)
        return false;
    for (TrackObject* o : m_scenery)
        if (std::find(other->m_scenery.begin(), other->m_scenery.end(), o) != other->m_scenery.end())
            return true;
    return false;
}

// Tells the latest observer first. Each is taken out before it is called, and the loop tests the
// list afresh, so an observer may remove itself or others from within the call.
void TrackVertex::TellObserversGone()
{
    m_controller = nullptr;
    while (!m_observers.empty()) {
        TrackVertexObserver* last = m_observers.back();
        m_observers.pop_back();
        last->OnTrackVertexDeleted(this);
    }
}

uint32_t TrackVertex::GetClassId() const
{
    return kClassIdTrackVertex;
}

// Joins the categories of the linked stretches' layers. With stretches on layers 3 and 130 the
// vertex has both the route and the session bit; without stretches it has just the item bit.
uint32_t TrackVertex::GetCategoryMask() const
{
    uint32_t mask = kWorldCategoryItem;
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            mask |= LayerCategory(s->GetLayer());
    return mask;
}

void TrackVertex::GetBounds(WorldBox& box) const
{
    WorldCoordinate at = m_position;
    box.InitAtPosition(at);
}

void TrackVertex::NoteGraphChange()
{
    if (m_cel)
        m_cel->NoteGraphChange();
}

void TrackVertex::OnAddToList()
{
    NoteGraphChange();
}

void TrackVertex::OnRemoveFromList()
{
    NoteGraphChange();
    // While the id changes, the vertex leaves its list for a moment but lives on, so its
    // observers, scenery and junction record must stay.
    if (m_changingId)
        return;
    // The id is a copy, so RemoveLink can empty the slot it came from while the loop goes on.
    for (int32_t id : m_links)
        if (id != -1)
            RemoveLink(id);
    TellObserversGone();
    DropJunctionGeometry();
    m_scenery.clear();
    m_primary = nullptr;
}

// Reads versions 1 to 4: version 2 added the setting, 3 the cell numbers and 4 the two super
// values. For another version the body is not read and the fields keep their values, though the
// flags and the spatial index are still refreshed. The link ids are taken unchecked;
// CheckReferences tests them against the stretches.
void TrackVertex::Load(CXStream& stream)
{
    uint32_t version = 0;
    ReadValue(stream, version);
    if (version >= 1 && version <= 4) {
        int16_t cells[2] = {0, 0};
        // Versions 1 and 2 store no cell, so their coordinates count from cell 0, 0.
        if (version >= 3) {
            ReadValue(stream, cells[0]);
            ReadValue(stream, cells[1]);
        }
        float xyz[3] = {0, 0, 0};
        for (float& f : xyz)
            ReadValue(stream, f);
        // A position already inside its cell stays as it was read: normalising
        // near a cell's edge is not stable, so a saved vertex must not move on
        // every save.
        const bool inside = xyz[0] >= 0.0f && xyz[0] < WorldCoordinate::kCellSize && xyz[1] >= 0.0f &&
                            xyz[1] < WorldCoordinate::kCellSize;
        m_position = WorldCoordinate(cells[0], cells[1], xyz[0], xyz[1], xyz[2], inside);
        for (int i = 0; i < 4; ++i) {
            int32_t id = 0;
            uint8_t side = 0;
            ReadValue(stream, id);
            ReadValue(stream, side);
            m_links[i] = id;
            m_sides[i] = side ? 1 : 0;
        }
        NoteGraphChange();
        m_setting = 0;
        if (version >= 2)
            ReadValue(stream, m_setting);
        if (version >= 4) {
            ReadValue(stream, m_superDegree);
            ReadValue(stream, m_superLimit);
        }
    }
    // The mark follows from the linked stretches and is not part of the record; UpdateRaisedMark
    // works it out again.
    m_flags &= uint8_t(~kFlagRaised);
    m_classificationStale = true;
    m_orderStale = true;
    UpdateSpatialIndex();
}

// Writes 49 bytes in the order in which Load reads a version 4 record, so the two must change
// together. Saving may also rewrite the vertex's own position, moving it into its cell.
void TrackVertex::Save(CXStream& stream)
{
    // Into the cell, where the load above keeps it.
    for (int pass = 0; pass < 4 && !m_position.normalised; ++pass) {
        m_position.Normalise();
        // The range is checked here again because rounding can leave a coordinate on the cell's
        // edge after one pass; four passes are the limit.
        m_position.normalised = m_position.x >= 0.0f && m_position.x < WorldCoordinate::kCellSize &&
                                m_position.y >= 0.0f && m_position.y < WorldCoordinate::kCellSize;
    }
    m_position.normalised = true;
    const uint32_t version = kSaveVersion;
    stream.Write(&version, 4);
    stream.Write(&m_position.cellX, 2);
    stream.Write(&m_position.cellY, 2);
    stream.Write(&m_position.x, 4);
    stream.Write(&m_position.y, 4);
    stream.Write(&m_position.z, 4);
    for (int i = 0; i < 4; ++i) {
        stream.Write(&m_links[i], 4);
        stream.WriteByte(m_sides[i] ? 1 : 0);
    }
    stream.Write(&m_setting, 1);
    stream.Write(&m_superDegree, 4);
    stream.Write(&m_superLimit, 4);
}

// Keeps a link only if its stretch exists and names this vertex as an end. A vertex in no list has
// no id that a stretch could name, so it loses its links. The stretches themselves are not
// changed.
void TrackVertex::DropInvalidLinks()
{
    NoteGraphChange();
    const int32_t self = GetList() ? int32_t(GetId()) : -1;
    for (int32_t& id : m_links) {
        if (id == -1)
            continue;
        TrackStretch* s = StretchOf(id);
        if (!s || self == -1 || (s->GetStartVertexId() != self && s->GetEndVertexId() != self)) {
            id = -1;
            m_classificationStale = true;
        }
    }
    // A stretch listed twice would make the sides meaningless.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (m_links[i] != -1 && m_links[i] == m_links[j])
                m_links[j] = -1;
}

// The links are sorted out first, so that just the stretches which really end here are refreshed.
void TrackVertex::CheckReferences()
{
    DropInvalidLinks();
    if (GetList() && m_cel)
        for (int32_t link : m_links)
            if (TrackStretch* s = StretchOf(link))
                s->RefreshRaisedFlag();
}

// Resolves a link id, giving null for an empty slot or a vertex without a cell. The loops over the
// links rely on this to skip empty slots.
TrackStretch* TrackVertex::StretchOf(int32_t id) const
{
    return id != -1 && m_cel ? m_cel->GetTrackStretch(uint32_t(id)) : nullptr;
}

bool TrackVertex::IsUsable(int32_t id) const
{
    return StretchOf(id) != nullptr;
}

int TrackVertex::SlotOf(int32_t id) const
{
    // Without this test -1 would match the first empty slot and look like a link.
    if (id == -1)
        return -1;
    for (int i = 0; i < 4; ++i)
        if (m_links[i] == id)
            return i;
    return -1;
}

// Returns 1 when the vertex stays where it is and 0 when it moved. Height changes made by
// FollowGround and SnapToGround come through here too, so bridges have their say in them.
int TrackVertex::SetPosition(const WorldCoordinate& wanted)
{
    // A tunnel's end keeps to its grid: its bridge says where it may go.
    WorldCoordinate position = wanted;
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            s->OnVertexMoving(position, int32_t(GetId()));
    // Compared after the stretches had their say, so a move that a bridge takes back in full
    // counts as none and disturbs nothing.
    if (position.Equals(m_position))
        return 1;
    m_position = position;
    MarkLinksChanged();
    // Needed besides the line above, which resets geometry only if the classification was not
    // stale yet.
    InvalidateLinkedGeometry();
    // The far vertices sort their links by the angle towards this one, so their sides and order
    // are out of date as well.
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            if (TrackVertex* far = s->GetOtherVertex(this))
                far->MarkLinksChanged();
    UpdateSpatialIndex();
    // A bridge ending here takes the tracks it carries with it. Their
    // vertices link only the carried stretches, so this goes no deeper.
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            s->PlaceTrackEntries();
    return 0;
}

namespace {

// False without a cell, a ground or a height at that place; the caller must then leave the height
// unused.
bool GroundHeight(const WorldCel* cel, const WorldCoordinate& at, float& height)
{
    const TrackGround* ground = cel ? cel->GetGround() : nullptr;
    return ground && ground->GetHeightAt(at, height);
}

} // namespace

bool TrackVertex::HasFixedHeightLink() const
{
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id); s && (s->GetStateFlags() & TrackStretch::kFlagFixedHeight))
            return true;
    return false;
}

// Clears links whose stretch is gone. Unlike DropInvalidLinks it does not check that the stretch
// ends here, so it also works for a vertex outside a list.
void TrackVertex::DropMissingLinks()
{
    for (int32_t& id : m_links)
        if (id != -1 && !StretchOf(id)) {
            id = -1;
            m_classificationStale = true;
        }
}

bool TrackVertex::HasUnsettledBridge() const
{
    for (int32_t id : m_links) {
        const TrackStretch* s = StretchOf(id);
        if (!s || s->GetClassId() != kClassIdTrackBridge)
            continue;
        if (!s->SpecHasNoHeightMark())
            return true;
    }
    return false;
}

// Tells whether the vertex is up on a bridge and not on the ground. One bridge link is not enough,
// since a bridge's end meets plain track there: two are needed. With links in modes 1 and 2 the
// plain test counts two and says yes, while the strict one counts just the mode 2 link and says
// no.
bool TrackVertex::IsRaised(bool strict)
{
    // Both bits are needed to settle it here; a raised vertex that is not held goes through the
    // tests below.
    if ((m_flags & (kFlagRaised | kFlagHeld)) == (kFlagRaised | kFlagHeld))
        return true;
    DropMissingLinks();
    if (HasUnsettledBridge())
        return true;
    int counted = 0;
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id)) {
            const int32_t mode = s->EnsureBridgeMode();
            if (strict ? mode == 2 : mode != 0)
                ++counted;
        }
    return counted > 1;
}

// Puts the vertex at ground height unless it is raised or a link has a fixed height. The tests
// match those of IsRaised without strict, so a change to one belongs in both.
void TrackVertex::FollowGround()
{
    if ((m_flags & (kFlagRaised | kFlagHeld)) == (kFlagRaised | kFlagHeld))
        return;
    DropMissingLinks();
    // A bridge whose spec is missing or that is a structure keeps its ends.
    if (HasUnsettledBridge())
        return;
    int onBridge = 0;
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id); s && s->EnsureBridgeMode() != 0)
            ++onBridge;
    if (onBridge > 1 || HasFixedHeightLink())
        return;
    float height = 0.0f;
    if (!GroundHeight(m_cel, m_position, height))
        return;
    WorldCoordinate at = m_position;
    at.z = height;
    SetPosition(at);
}

// With stretchesOnly the linked stretches get their height fixed and no vertex moves. Otherwise
// their heights are released and the far vertices, then this one, are set down on the ground.
bool TrackVertex::SnapToGround(bool stretchesOnly)
{
    for (int32_t id : m_links) {
        TrackStretch* s = StretchOf(id);
        if (!s)
            continue;
        if (stretchesOnly) {
            s->SetFixedHeight();
            continue;
        }
        // Released before the far vertex is tested, or this very stretch would count as its fixed
        // link and hold it up.
        s->ClearFixedHeight();
        TrackVertex* far = s->GetOtherVertex(this);
        float height = 0.0f;
        if (far && !far->HasFixedHeightLink() && !(far->m_flags & kFlagRaised) &&
            GroundHeight(m_cel, far->m_position, height)) {
            WorldCoordinate at = far->m_position;
            at.z = height;
            far->SetPosition(at);
        }
        s->ResetGeometry();
    }
    if (stretchesOnly)
        return false;
    float height = 0.0f;
    if (GroundHeight(m_cel, m_position, height)) {
        WorldCoordinate at = m_position;
        at.z = height;
        SetPosition(at);
    }
    return false;
}

bool TrackVertex::IsFreeOfSceneryTrack() const
{
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id); s && (s->GetStateFlags() & TrackStretch::kFlagSceneryTrack))
            return false;
    return true;
}

// Moves the links of one vertex to the other and returns the id of the one that stays, or -1 if
// nothing was done. The survivor is the one with scenery objects, failing that the one marked
// raised, then the one with scenery track, and this vertex when they are equal.
int32_t TrackVertex::MergeWith(TrackVertex* other, bool deleteLoser)
{
    if (!other || other == this || !m_cel || other->m_cel != m_cel || !GetList() || !other->GetList())
        return -1;
    // A vertex with scenery objects must stay with them, so of two such vertices neither can give
    // way.
    if (HasSceneryObjects() && other->HasSceneryObjects())
        return -1;
    TrackVertex* survivor = this;
    if (HasSceneryObjects() != other->HasSceneryObjects())
        survivor = HasSceneryObjects() ? this : other;
    else if ((other->m_flags & kFlagRaised) && !(m_flags & kFlagRaised))
        survivor = other;
    else if (!other->IsFreeOfSceneryTrack() && IsFreeOfSceneryTrack())
        survivor = other;
    TrackVertex* loser = survivor == this ? other : this;
    // The survivor must have room for every stretch it takes, or nothing moves.
    int taking = 0;
    // Stretches that run between the two vertices. After the merge both their ends would be the
    // same vertex, so they are deleted and not moved.
    std::vector<uint32_t> between;
    for (int32_t id : loser->m_links) {
        TrackStretch* s = StretchOf(id);
        if (!s)
            continue;
        if (survivor->HasLink(id))
            between.push_back(uint32_t(id));
        else
            ++taking;
    }
    // The stretches between them free slots first. A survivor with 3 links, 1 of them shared, can
    // take 2 more, as 3 - 1 + 2 = 4; with none shared it would need 5 and the merge is refused.
    if (survivor->CountLinks() - int(between.size()) + taking > 4)
        return -1;
    for (uint32_t id : between)
        m_cel->DeleteTrackStretch(id);
    // Copied after the shared stretches are deleted, because RemoveLink empties the loser's slots
    // during the loop.
    int32_t moving[4];
    for (int i = 0; i < 4; ++i)
        moving[i] = loser->m_links[i];
    for (int32_t id : moving) {
        if (!StretchOf(id))
            continue;
        // Must come before AddLink, which refuses a stretch whose two ends are both taken.
        loser->RemoveLink(id);
        survivor->AddLink(id);
    }
    const int32_t kept = int32_t(survivor->GetId());
    if (deleteLoser)
        m_cel->DeleteTrackVertex(loser->GetId());
    return kept;
}

// Deletes the linked stretches, then far vertices left with neither links nor scenery objects,
// then this vertex by the same test. Scenery track is left alone, and its link keeps the vertex
// alive.
void TrackVertex::DeleteWithStretches()
{
    WorldCel* cel = m_cel;
    if (!cel || !GetList())
        return;
    const uint32_t self = GetId();
    // Deleting a stretch may empty its slot here, so the loop runs over a copy.
    int32_t links[4];
    for (int i = 0; i < 4; ++i)
        links[i] = m_links[i];
    for (int32_t id : links) {
        TrackStretch* s = StretchOf(id);
        if (!s || (s->GetStateFlags() & TrackStretch::kFlagSceneryTrack))
            continue;
        // The carried tracks go while the bridge still exists to name them.
        if (auto* bridge = dynamic_cast<TrackBridge*>(s))
            bridge->DeleteTrackEntries();
        // Read now, because the stretch cannot be asked once it is deleted.
        const int32_t ends[2] = {s->GetStartVertexId(), s->GetEndVertexId()};
        // The stretch first: its far vertex is left without links only once it has gone.
        cel->DeleteTrackStretch(uint32_t(id));
        for (int32_t end : ends)
            if (end != -1 && uint32_t(end) != self)
                if (TrackVertex* far = cel->GetTrackVertex(uint32_t(end));
                    far && far->CountLinks() == 0 && !far->HasSceneryObjects())
                    cel->DeleteTrackVertex(uint32_t(end));
    }
    // A vertex that scenery objects use stays with them.
    if (CountLinks() == 0 && !HasSceneryObjects())
        cel->DeleteTrackVertex(self);
}

void TrackVertex::GetGridIndex(int32_t& x, int32_t& y) const
{
    // Works on a copy, so that asking for the index does not move the stored position into another
    // cell.
    WorldCoordinate at = m_position;
    at.NormaliseIfNeeded();
    x = GroundVertexRect::IndexOf(at.cellX, at.x);
    y = GroundVertexRect::IndexOf(at.cellY, at.y);
}

// Gives the vertex and its links the ids that a layer operation assigns. The stretches' end ids
// are not rewritten here, unlike in MoveToId. False means the vertex got no new id and has been
// let go.
bool TrackVertex::RemapIds(const LayerOperation& operation)
{
    int32_t mapped[4];
    for (int i = 0; i < 4; ++i) {
        mapped[i] = operation.Map(LayerOperation::kStretch, m_links[i]);
        // Emptied during the id change, so that leaving the old id finds no stretch to unlink.
        m_links[i] = -1;
    }
    const int32_t to = GetList() ? operation.Map(LayerOperation::kVertex, int32_t(GetId())) : -1;
    m_changingId = true;
    const bool moved = to != -1 && ChangeId(uint32_t(to));
    m_changingId = false;
    // Put back even if the vertex did not move, because the removal below needs the links to let
    // go of the stretches.
    for (int i = 0; i < 4; ++i)
        m_links[i] = mapped[i];
    NoteGraphChange();
    m_classificationStale = true;
    m_orderStale = true;
    if (!moved) {
        // Out of its list or about to be: let go of its stretches and observers now.
        if (WorldList* list = GetList())
            list->Remove(this);
        else
            OnRemoveFromList();
    }
    return moved;
}

// Changes the id and keeps links, observers and scenery. A taken or too large id is refused before
// anything changes; the present id counts as success if the vertex is in a list.
bool TrackVertex::MoveToId(uint32_t id)
{
    WorldList* list = GetList();
    const uint32_t from = GetId();
    if (!list || id == from)
        return list != nullptr;
    if (list->GetItem(id) || id >= WorldList::kMaxId)
        return false;
    // The links are set aside so that leaving the old id unlinks nothing.
    int32_t links[4];
    for (int i = 0; i < 4; ++i) {
        links[i] = m_links[i];
        m_links[i] = -1;
    }
    m_changingId = true;
    bool moved = ChangeId(id);
    // The failed change took the vertex out of its list, so it goes back to its old id. The flag
    // is still set, so the list hooks leave its state alone.
    if (!moved && !GetList())
        list->AddWithId(this, from);
    m_changingId = false;
    for (int i = 0; i < 4; ++i)
        m_links[i] = links[i];
    NoteGraphChange();
    // The id it really has now: after a failed change that is the old one, and the stretches are
    // left naming the right vertex.
    const int32_t now = int32_t(GetId());
    for (int32_t link : m_links)
        if (TrackStretch* s = StretchOf(link)) {
            // The two ends are tested one by one, so a stretch with both ends here has both
            // rewritten.
            if (s->GetStartVertexId() == int32_t(from))
                s->SetEndVertexId(0, now);
            if (s->GetEndVertexId() == int32_t(from))
                s->SetEndVertexId(1, now);
        }
    return moved;
}

// Counts filled slots, including ids whose stretch no longer exists; IsUsable is the stricter
// test.
int TrackVertex::CountLinks() const
{
    int n = 0;
    for (int32_t id : m_links)
        n += id != -1;
    return n;
}

// Finds the n-th filled slot, counting from 0 and passing over gaps. With slots -1, 7, -1, 9,
// asking for 1 gives 9.
int32_t TrackVertex::GetLink(int n) const
{
    for (int32_t id : m_links)
        if (id != -1 && n-- == 0)
            return id;
    return -1;
}

bool TrackVertex::HasLink(int32_t id) const
{
    return SlotOf(id) != -1;
}

// Gives 0 for a stretch that is not linked too, so use HasLink to tell the two apart.
uint8_t TrackVertex::GetLinkSide(int32_t id)
{
    EnsureSides();
    // Looked up after EnsureSides, since classifying moves links between slots.
    const int slot = SlotOf(id);
    return slot == -1 ? 0 : m_sides[slot];
}

// Links a stretch by its free end and returns 0, or -2 for no id and -1 when refused. The vertex
// must be in a list and the stretch must have a free end and not already end here, so a loop onto
// one vertex cannot arise.
int TrackVertex::AddLink(int32_t id)
{
    if (id == -1)
        return -2;
    TrackStretch* s = StretchOf(id);
    const int32_t self = GetList() ? int32_t(GetId()) : -1;
    if (!s || self == -1)
        return -1;
    if (s->GetStartVertexId() == self || s->GetEndVertexId() == self)
        return -1;
    if (s->GetStartVertexId() != -1 && s->GetEndVertexId() != -1)
        return -1;
    // The free slot is tested before anything changes, so a refused link
    // leaves the stretch and its neighbours as they were.
    int slot = -1;
    // Runs downwards, so the lowest free slot is the one kept.
    for (int i = 3; i >= 0; --i)
        if (m_links[i] == -1)
            slot = i;
    if (slot == -1)
        return -1;
    // Before the link is stored, so that the walk over this vertex's group does not cross the
    // joining stretch.
    if (CountLinks() > 0)
        RetypeTrackGroups(*s);
    m_links[slot] = id;
    m_sides[slot] = 0;
    // The start is filled first; the stretch's other end may already belong to a vertex.
    s->SetEndVertexId(s->GetStartVertexId() == -1 ? 0 : 1, self);
    MarkLinksChanged();
    if (TrackVertex* far = s->GetOtherVertex(this))
        far->MarkLinksChanged();
    InvalidateLinkedGeometry();
    TrackSpecMarks marks;
    // The latest stretch decides; if its spec is missing, the earlier value stays.
    if (s->GetTrackSpecMarks(marks))
        m_isTrack = marks.isTrack ? 1 : 0;
    // After the link is stored, because it chooses its case by the new number of links.
    UpdateLinesAfterLink(*s);
    RefreshLinkedBridgeState();
    return 0;
}

// Resets the modes of all linked stretches before refreshing one of them, so that no refresh meets
// a neighbour's old mode.
void TrackVertex::RefreshLinkedBridgeState()
{
    for (int32_t link : m_links)
        if (TrackStretch* s = StretchOf(link))
            s->ResetBridgeMode();
    if (!GetList() || !m_cel)
        return;
    for (int32_t link : m_links)
        if (TrackStretch* s = StretchOf(link))
            s->RefreshRaisedFlag();
}

bool TrackVertex::RefreshIsTrack()
{
    TrackStretch* s = StretchOf(GetLink(0));
    TrackSpecMarks marks;
    if (!s || !s->GetTrackSpecMarks(marks))
        return false;
    m_isTrack = marks.isTrack ? 1 : 0;
    return true;
}

// While no linked stretch has a known spec the answer is true, but it is not stored, so the next
// call looks again.
bool TrackVertex::IsTrack()
{
    if (m_isTrack == kIsTrackUnknown && !RefreshIsTrack())
        return true;
    return m_isTrack != 0;
}

// One bridge marked trackless decides against it. A bridge whose spec is missing counts as
// carrying track, and without a bridge the answer is false.
bool TrackVertex::HasTrackCarryingBridge() const
{
    bool seen = false;
    for (int32_t id : m_links) {
        const TrackStretch* s = StretchOf(id);
        if (!s || s->GetClassId() != kClassIdTrackBridge)
            continue;
        TrackSpecMarks marks;
        if (s->GetTrackSpecMarks(marks) && marks.trackless)
            return false;
        seen = true;
    }
    return seen;
}

bool TrackVertex::IsTrackAssetAvailable() const
{
    const int32_t first = GetLink(0);
    if (first == -1)
        return true;
    const TrackStretch* s = StretchOf(first);
    TrackSpecMarks marks;
    return s && s->GetTrackSpecMarks(marks);
}

// Points at what the stretch hands out by reference, not at a copy, so it should not be kept once
// the stretch changes or goes.
const KUID* TrackVertex::GetFirstTrackKUID() const
{
    for (int32_t link : m_links)
        if (const TrackStretch* s = link != -1 ? StretchOf(link) : nullptr)
            return &s->GetTrackKUID();
    return nullptr;
}

// Says whether a stretch of this type may be linked here. It must suit the linked types and find a
// free slot. As third or fourth link it makes a junction, which is refused for structure types and
// at vertices with scenery objects.
bool TrackVertex::CanConnectTrack(const KUID& kuid) const
{
    const TrackSpecLookup* specs = m_cel ? m_cel->GetTrackSpecLookup() : nullptr;
    int links = 0;
    for (int32_t link : m_links) {
        if (link == -1)
            continue;
        // A link whose stretch is missing still takes up a slot, though it has no type to compare.
        ++links;
        const TrackStretch* s = StretchOf(link);
        if (s && !TrackKUIDsCompatible(specs, s->GetTrackKUID(), kuid))
            return false;
    }
    if (links >= 4)
        return false;
    if (links < 2)
        return true;
    TrackSpecMarks marks;
    if (specs && specs->FindTrackSpec(kuid, marks) && TrackStretch::IsStructureSpec(marks))
        return false;
    return !HasSceneryObjects();
}

void TrackVertex::RefreshStretchEnds()
{
    for (int32_t link : m_links)
        if (TrackStretch* s = StretchOf(link))
            s->RefreshRaisedFlag();
}

// The vertex is raised exactly when one of its stretches is carried by a bridge, so the flag is
// cleared and worked out from nothing.
void TrackVertex::UpdateRaisedMark()
{
    m_flags &= uint8_t(~kFlagRaised);
    for (int32_t link : m_links)
        if (TrackStretch* s = StretchOf(link)) {
            if (s->GetParentBridge())
                m_flags |= kFlagRaised;
            s->ResetBridgeMode();
        }
}

// Brings the graph lines up to date after a link was added. Lines run through a vertex with two
// links and stop at one with three or more.
void TrackVertex::UpdateLinesAfterLink(TrackStretch& joined)
{
    const int links = CountLinks();
    TrackGraphLine* joinedLine = joined.GetGraphLine();
    if (links == 2) {
        // A plain joint: the other stretch's line runs on into the new one.
        TrackStretch* other = nullptr;
        for (int32_t link : m_links)
            if (link != -1 && link != int32_t(joined.GetId()))
                other = StretchOf(link);
        TrackGraphLine* line = other ? other->GetGraphLine() : nullptr;
        // Neither of two existing lines is extended into the other; both are cleared.
        if (line && joinedLine) {
            line->Clear();
            joinedLine->Clear();
        } else if (line) {
            const int32_t self = int32_t(GetId());
            // True if the stretches run head to tail here. If the other goes from vertex 5 to 8
            // and the joined one from 8 to 12, then at 8 both point the same way. The answer is
            // turned round when the other runs against its own line.
            bool same = (joined.GetEndVertexId() == self && other->GetStartVertexId() == self) ||
                        (joined.GetStartVertexId() == self && other->GetEndVertexId() == self);
            if (!other->RunsWithLine())
                same = !same;
            if (!line->AddStretch(&joined, same))
                line->Clear();
        } else if (joinedLine) {
            // Its ends were worked out while this end was unset.
            joinedLine->Clear();
        }
        return;
    }
    if (links >= 3) {
        // A junction now: no line runs through the vertex any more.
        for (int32_t link : m_links)
            if (TrackStretch* s = StretchOf(link))
                s->ClearGraphLine();
        return;
    }
    if (joinedLine)
        joinedLine->Clear();
}

namespace {

constexpr uint32_t kGroupFlags = TrackStretch::kFlagGroupTrack | TrackStretch::kFlagGroupMember;

// The vertices reached from one over the track of scenery objects; pure
// while no other track is linked at them.
struct TrackGroup
{
    // Serves as both the result and the queue of the walk.
    std::vector<TrackVertex*> vertices;
    std::set<const TrackVertex*> seen;
    bool pure = true;

    bool Has(const TrackVertex* v) const { return seen.count(v) != 0; }
};

// The group track takes the type of the first group stretch met, kept over
// walks while it is set.
void WalkTrackGroup(WorldCel* cel, TrackVertex* from, TrackGroup& group, KUID& kuid)
{
    group.vertices.push_back(from);
    group.seen.insert(from);
    // Goes by index because the vector grows during the loop, which would break iterators.
    for (size_t i = 0; i < group.vertices.size(); ++i) {
        TrackVertex* v = group.vertices[i];
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t id = v->GetSlot(slot);
            TrackStretch* s = id != -1 && cel ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
            if (!s)
                continue;
            if (!(s->GetStateFlags() & kGroupFlags)) {
                group.pure = false;
                continue;
            }
            if (kuid.IsNull() && (s->GetStateFlags() & TrackStretch::kFlagGroupTrack))
                kuid = s->GetTrackKUID();
            TrackVertex* far = s->GetOtherVertex(v);
            // Queued only on first sight, so the walk ends even where the track forms a ring.
            if (far && group.seen.insert(far).second)
                group.vertices.push_back(far);
        }
    }
}

// Changes just stretches with the group track flag; group members without it keep their type, and
// those already of the type are left alone.
void RetypeGroup(WorldCel* cel, const TrackGroup& group, const KUID& kuid)
{
    for (TrackVertex* v : group.vertices)
        for (int slot = 0; slot < 4; ++slot) {
            const int32_t id = v->GetSlot(slot);
            TrackStretch* s = id != -1 && cel ? cel->GetTrackStretch(uint32_t(id)) : nullptr;
            if (s && (s->GetStateFlags() & TrackStretch::kFlagGroupTrack) && !(s->GetTrackKUID() == kuid))
                s->SetTrackAsset(kuid);
        }
}

} // namespace

// Settles which type scenery track takes when a stretch joins. A group that touches other track is
// impure and sets the type, a pure one gives way: if this group is impure and the far one pure,
// the far one takes this one's type, and the other way round. Two pure or two impure groups stay
// as they are.
void TrackVertex::RetypeTrackGroups(TrackStretch& joining)
{
    KUID kuid = KUID::Null();
    TrackGroup here;
    WalkTrackGroup(m_cel, this, here, kuid);
    // A pure group has no claim on the type, so what it found is dropped and the far group may
    // supply one.
    if (here.pure)
        kuid = KUID::Null();
    const uint32_t flags = joining.GetStateFlags();
    if (!(flags & kGroupFlags)) {
        // Plain track joining scenery track alone: the scenery takes its type.
        if (here.pure)
            RetypeGroup(m_cel, here, joining.GetTrackKUID());
        return;
    }
    // AddLink calls this while the stretch still has a free end, so whichever end is set is the
    // far one.
    const int32_t farId = joining.GetStartVertexId() != -1 ? joining.GetStartVertexId() : joining.GetEndVertexId();
    TrackVertex* far = farId != -1 && m_cel ? m_cel->GetTrackVertex(uint32_t(farId)) : nullptr;
    if (!far) {
        if ((flags & TrackStretch::kFlagGroupTrack) && !kuid.IsNull())
            joining.SetTrackAsset(kuid);
        return;
    }
    // Both ends are already in the same group, so there are no two types to reconcile.
    if (here.Has(far))
        return;
    TrackGroup there;
    WalkTrackGroup(m_cel, far, there, kuid);
    if ((here.pure && there.pure) || kuid.IsNull())
        return;
    if (!here.pure && there.pure)
        RetypeGroup(m_cel, there, kuid);
    else if (here.pure)
        RetypeGroup(m_cel, here, kuid);
}

// Undoes the link on both sides and returns 0, or -1 if the id was not linked here and -2 for no
// id. A slot is emptied even when its stretch no longer exists.
int TrackVertex::RemoveLink(int32_t id)
{
    if (id == -1)
        return -2;
    const int32_t self = GetList() ? int32_t(GetId()) : -1;
    if (TrackStretch* s = StretchOf(id)) {
        // Done while the stretch is still in its slot, so that it loses its graph line and
        // geometry along with its neighbours.
        for (int32_t link : m_links)
            if (TrackStretch* other = StretchOf(link))
                other->ClearGraphLine();
        InvalidateLinkedGeometry();
        // The end is cleared only if it names this vertex; an end held by another vertex is left
        // alone.
        if (s->GetStartVertexId() == self && self != -1)
            s->SetEndVertexId(0, -1);
        else if (s->GetEndVertexId() == self && self != -1)
            s->SetEndVertexId(1, -1);
    }
    bool found = false;
    for (int32_t& link : m_links) {
        if (link == id) {
            link = -1;
            found = true;
            MarkLinksChanged();
        }
    }
    for (int32_t link : m_links)
        if (TrackStretch* other = StretchOf(link))
            other->ResetBridgeMode();
    if (!found)
        return -1;
    if (GetList() && m_cel)
        for (int32_t link : m_links)
            if (TrackStretch* other = StretchOf(link))
                other->RefreshRaisedFlag();
    return 0;
}

// Closes gaps and keeps the order, each side moving with its link: slots -1, 7, -1, 9 become 7, 9,
// -1, -1 and the result is 2.
int TrackVertex::CompactLinks()
{
    NoteGraphChange();
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_links[i] == -1)
            continue;
        if (i != n) {
            m_links[n] = m_links[i];
            m_sides[n] = m_sides[i];
            m_links[i] = -1;
            m_sides[i] = 0;
        }
        ++n;
    }
    return n;
}

void TrackVertex::MarkLinksChanged()
{
    NoteGraphChange();
    // Geometry is dropped only on the first change since the last classification. A caller that
    // must be sure of it calls InvalidateLinkedGeometry itself, as SetPosition and AddLink do.
    if (!m_classificationStale) {
        m_classificationStale = true;
        InvalidateLinkedGeometry();
    }
    m_orderStale = true;
}

void TrackVertex::InvalidateLinkedGeometry()
{
    DropJunctionGeometry();
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            s->ResetGeometry();
}

// Measures between the straight lines to the far vertices, ignoring curves. The result is in
// radians: near pi for track running straight through, near 0 for two stretches leaving together,
// and 0 if a stretch or far vertex is missing.
float TrackVertex::GetChordAngle(int32_t a, int32_t b)
{
    TrackStretch* sa = StretchOf(a);
    TrackStretch* sb = StretchOf(b);
    if (!sa || !sb)
        return 0.0f;
    TrackVertex* fa = sa->GetOtherVertex(this);
    TrackVertex* fb = sb->GetOtherVertex(this);
    if (!fa || !fb)
        return 0.0f;
    const auto va = Normalised(fa->GetPosition().Difference(m_position));
    const auto vb = Normalised(fb->GetPosition().Difference(m_position));
    return SafeAcos(Dot(va, vb));
}

// The angle from a to b seen from above, in radians, using points on the track at the given
// distance and so following its curves. With a along +x, b along +y gives -pi/2 and b along -y
// gives +pi/2; exactly opposite gives +pi.
float TrackVertex::GetSignedAngle(int32_t a, int32_t b, float distance)
{
    TrackStretch* sa = StretchOf(a);
    TrackStretch* sb = StretchOf(b);
    if (!sa || !sb)
        return 0.0f;
    auto offsetAlong = [&](TrackStretch* s) {
        // Distances count from the stretch's start, so at its other end they are taken back from
        // the full length.
        const bool atStart = s->GetStartVertexId() == int32_t(GetId());
        const float len = s->GetLength();
        const float d = std::fmin(distance, len);
        const WorldCoordinate p = s->PointAtDistanceFromStart(atStart ? d : len - d);
        return Normalised(p.Difference(m_position));
    };
    const auto A = offsetAlong(sa);
    const auto B = offsetAlong(sb);
    // N is a turned a quarter in the plane and P is perpendicular to both. Taking b's part along P
    // away leaves the turn without the slope.
    const WorldCoordinate::Vector N{-A.y, A.x, 0.0f};
    const WorldCoordinate::Vector P{A.y * N.z - A.z * N.y, A.z * N.x - A.x * N.z, A.x * N.y - A.y * N.x};
    const float bp = Dot(B, P);
    const auto Bp = Normalised({B.x - P.x * bp, B.y - P.y * bp, B.z - P.z * bp});
    const float angle = SafeAcos(Dot(A, Bp));
    return Dot(N, Bp) > 0.0f ? -angle : angle;
}

float TrackVertex::GetShortestLinkLength()
{
    // Starts at the largest float, which is also the result if there is no stretch.
    float best = 3.4028235e38f;
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            best = std::fmin(best, s->GetLength());
    return best;
}

// Splits the links into sides 0 and 1; a train crosses from one side to the other. With three or
// more, the trunk is the link with the largest sum of angles to the rest. For links at 180, 0 and
// 10 degrees the sums are 350, 190 and 180, so the one at 180 is the trunk.
void TrackVertex::ClassifyLinks()
{
    m_classificationStale = false;
    const int n = CompactLinks();
    if (n == 1) {
        m_sides[0] = 0;
    } else if (n == 2) {
        m_sides[0] = 0;
        m_sides[1] = 1;
    } else if (n >= 3) {
        float best = -1.0f;
        int trunk = 0;
        for (int i = 0; i < n; ++i) {
            float sum = 0.0f;
            for (int j = 0; j < n; ++j)
                if (j != i)
                    sum += GetChordAngle(m_links[i], m_links[j]);
            // Equal sums go to the lower id, so the choice does not depend on the slots the links
            // happened to be in.
            if (sum > best || (sum == best && uint32_t(m_links[i]) < uint32_t(m_links[trunk]))) {
                best = sum;
                trunk = i;
            }
        }
        // The sides need not be swapped here, since the lines below set them afresh for all used
        // slots.
        std::swap(m_links[0], m_links[trunk]);
        float value[4] = {0, 0, 0, 0};
        for (int i = 1; i < n; ++i)
            value[i] = GetChordAngle(m_links[0], m_links[i]);
        // Sorts by angle from the trunk. The trunk's own value is 0, so it stays in front, and the
        // link most nearly opposite comes last.
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (value[j] < value[i]) {
                    std::swap(value[i], value[j]);
                    std::swap(m_links[i], m_links[j]);
                    std::swap(m_sides[i], m_sides[j]);
                }
        m_sides[0] = 0;
        m_sides[n - 1] = 1;
        // A middle link joins the side it faces less. In the example the link at 10 degrees is 170
        // from the trunk and 10 from the last link, so it goes to side 1.
        for (int i = 1; i < n - 1; ++i)
            m_sides[i] = value[i] > GetChordAngle(m_links[i], m_links[n - 1]) ? 1 : 0;
    }
    m_orderStale = true;
}

void TrackVertex::OrderLinks()
{
    // ClassifyLinks notes the change.
    ClassifyLinks();
    // Cleared after ClassifyLinks, which marks the order stale itself.
    m_orderStale = false;
    const int n = CountLinks();
    if (n <= 2)
        return;
    // The shortest length is used so that the sample point lies on every stretch.
    const float x = GetShortestLinkLength();
    float value[4];
    int reference = -1;
    for (int i = 0; i < 4; ++i) {
        if (m_links[i] == -1) {
            // Larger than an angle can be, so empty slots sort last.
            value[i] = 10.0f;
        } else if (reference == -1) {
            reference = i;
            value[i] = 0.0f;
        } else {
            value[i] = GetSignedAngle(m_links[reference], m_links[i], x);
        }
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (value[j] < value[i]) {
                std::swap(value[i], value[j]);
                std::swap(m_links[i], m_links[j]);
                std::swap(m_sides[i], m_sides[j]);
            }
    // Turns the ring until the first and last links lie on different sides, which puts a lone
    // trunk at one end. Sides 1, 0, 1 become 0, 1, 1 after one turn. The count stops the loop if
    // the sides never differ.
    for (int turns = 0; turns < n && m_sides[n - 1] == m_sides[0]; ++turns) {
        const int32_t id = m_links[0];
        const uint8_t side = m_sides[0];
        for (int i = 0; i < n - 1; ++i) {
            m_links[i] = m_links[i + 1];
            m_sides[i] = m_sides[i + 1];
        }
        m_links[n - 1] = id;
        m_sides[n - 1] = side;
    }
}

// The side with two or more usable links, or -1 on plain track. At a crossing with two on both
// sides it is side 1.
int TrackVertex::GetBranchSide()
{
    EnsureSides();
    int c[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
        if (IsUsable(m_links[i]))
            ++c[m_sides[i] & 1];
    if (c[1] >= 2)
        return 1;
    return c[0] < 2 ? -1 : 0;
}

// Reads the sides as they stand, so the caller runs EnsureSides first.
int TrackVertex::GetBranchCount()
{
    int c[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
        if (IsUsable(m_links[i]))
            ++c[m_sides[i] & 1];
    return c[0] > c[1] ? c[0] : c[1];
}

// Goes n usable links round the ring of four slots, backwards for a negative n. With slots 5, 7,
// 9, -1, three steps from slot 0 pass over the empty slot and end at slot 0 again.
int TrackVertex::StepLink(int slot, int n)
{
    int s = slot & 3;
    const int dir = n > 0 ? 1 : -1;
    for (int steps = n > 0 ? n : -n; steps > 0;) {
        bool any = false;
        for (int i = 0; i < 4; ++i)
            any = any || IsUsable(m_links[i]);
        // With no usable link the count would never go down and the loop would not end.
        if (!any)
            return s;
        s = (s + dir + 4) & 3;
        if (IsUsable(m_links[s]))
            --steps;
    }
    return s;
}

int TrackVertex::CountBranchSideLinks(int branchSide) const
{
    int k = 0;
    for (int i = 0; i < 4; ++i)
        if (m_links[i] != -1 && m_sides[i] == branchSide)
            ++k;
    return k;
}

// The link opposite the branch side. If there are several, as at a crossing, the one in the last
// slot is taken.
int32_t TrackVertex::GetTrunk()
{
    const int side = GetBranchSide();
    if (side < 0)
        return -1;
    int32_t trunk = -1;
    for (int i = 0; i < 4; ++i)
        if (m_links[i] != -1 && m_sides[i] != side)
            trunk = m_links[i];
    return trunk;
}

int TrackVertex::GetDirection()
{
    EnsureOrder();
    const int side = GetBranchSide();
    if (side < 0)
        return kDirectionNone;
    const int k = CountBranchSideLinks(side);
    // With two branches the settings 0 and 1 stand for directions 0 and 2; direction 1 is the
    // middle one of three.
    if (k == 2)
        return m_setting == 0 ? 0 : m_setting == 1 ? 2 : kDirectionNone;
    return m_setting >= 0 && m_setting <= 2 ? m_setting : kDirectionNone;
}

// Directions are counted round the ring from the trunk: the next link is 0, and the one after it
// is 2 with two branches or 1 with three. GetStretchInDirection is the reverse and must keep the
// same numbering.
int TrackVertex::GetDirectionOfStretch(int32_t id)
{
    EnsureOrder();
    const int side = GetBranchSide();
    const int trunkSlot = SlotOf(GetTrunk());
    if (side < 0 || trunkSlot < 0 || id == -1)
        return kDirectionNone;
    const int k = CountBranchSideLinks(side);
    if (k >= 4)
        return kDirectionNone;
    if (id == m_links[trunkSlot])
        return kDirectionTrunk;
    if (k == 2) {
        if (id == m_links[StepLink(trunkSlot, 1)])
            return 0;
        if (id == m_links[StepLink(trunkSlot, 2)])
            return 2;
        return kDirectionNone;
    }
    for (int d = 0; d < 3; ++d)
        if (id == m_links[StepLink(trunkSlot, d + 1)])
            return d;
    return kDirectionNone;
}

int32_t TrackVertex::GetStretchInDirection(int direction)
{
    EnsureOrder();
    const int side = GetBranchSide();
    const int trunkSlot = SlotOf(GetTrunk());
    if (side < 0 || trunkSlot < 0)
        return -1;
    const int k = CountBranchSideLinks(side);
    if (k >= 4)
        return -1;
    if (direction == kDirectionTrunk)
        return m_links[trunkSlot];
    if (k == 2) {
        if (direction == 0)
            return m_links[StepLink(trunkSlot, 1)];
        if (direction == 2)
            return m_links[StepLink(trunkSlot, 2)];
        return -1;
    }
    if (direction >= 0 && direction <= 2)
        return m_links[StepLink(trunkSlot, direction + 1)];
    return -1;
}

// With two branches the setting goes between 0 and 1, and a stray 2 goes back to 0. Otherwise it
// runs 0, 1, 2 and round again.
int8_t TrackVertex::GetNextSetting()
{
    EnsureSides();
    if (GetBranchCount() == 2)
        return m_setting == 0 ? 1 : 0;
    return int8_t((m_setting + 1) % 3);
}

void TrackVertex::ToggleSetting()
{
    m_setting = GetNextSetting();
}

// Where a train coming from one link goes next. From a branch of a simple junction just the trunk
// lies across, so the setting matters only when coming from the trunk.
int32_t TrackVertex::GetNextLink(int32_t from, uint32_t flags)
{
    EnsureOrder();
    if (from == -1)
        return -1;
    // A linked stretch in the cell's path set wins over both the sides and the setting.
    if (const std::set<uint32_t>* path = m_cel ? m_cel->GetTrainPathSet() : nullptr)
        for (int32_t id : m_links)
            if (id != -1 && id != from && path->count(uint32_t(id)))
                return id;
    const int slot = SlotOf(from);
    if (slot == -1)
        return -1;
    int32_t candidates[4];
    int count = 0;
    for (int i = 0; i < 4; ++i)
        if (i != slot && m_sides[i] != m_sides[slot] && IsUsable(m_links[i]))
            candidates[count++] = m_links[i];
    if (count == 0)
        return -1;
    // Bit 0 asks for the first link across, whatever the setting.
    if (flags & 1)
        return candidates[0];
    // A setting beyond the candidates takes the last one, so 2 with two candidates gives the
    // second. A negative setting becomes a large number and ends there too.
    const unsigned n = uint8_t(m_setting);
    return n < unsigned(count) ? candidates[n] : candidates[count - 1];
}

// Gives the usable links across from one, without regard to the setting or path set, and stops
// when the room is used up.
int TrackVertex::CollectOnwardLinks(int32_t from, int32_t* out, int room)
{
    EnsureSides();
    const int slot = SlotOf(from);
    if (slot == -1)
        return 0;
    int n = 0;
    for (int i = 0; i < 4 && n < room; ++i)
        if (i != slot && m_sides[i] != m_sides[slot] && IsUsable(m_links[i]))
            out[n++] = m_links[i];
    return n;
}

// Prefers the link across that belongs to the line. Without such a link, or with a null line, it
// gives the last usable one across.
int32_t TrackVertex::GetNextLinkOnLine(int32_t from, const TrackGraphLine* line)
{
    EnsureOrder();
    const int slot = SlotOf(from);
    if (slot == -1)
        return -1;
    int32_t last = -1;
    for (int i = 0; i < 4; ++i) {
        if (i == slot || m_sides[i] == m_sides[slot] || !IsUsable(m_links[i]))
            continue;
        if (line && StretchOf(m_links[i])->GetGraphLine() == line)
            return m_links[i];
        last = m_links[i];
    }
    return last;
}

bool TrackVertex::LinesMeetAcross(const TrackGraphLine* a, const TrackGraphLine* b)
{
    EnsureSides();
    bool noted[2] = {false, false};
    for (int i = 0; i < 4; ++i)
        if (TrackStretch* s = StretchOf(m_links[i]); s && b && s->GetGraphLine() == b)
            noted[m_sides[i] & 1] = true;
    // Line b does not touch this vertex, so a stretch of line a on either side is enough.
    if (!noted[0] && !noted[1])
        noted[0] = noted[1] = true;
    for (int i = 0; i < 4; ++i)
        if (TrackStretch* s = StretchOf(m_links[i]); s && a && s->GetGraphLine() == a && noted[(m_sides[i] & 1) ^ 1])
            return true;
    return false;
}

// Tested both ways because a branch that is not set still leads to the trunk, while the trunk does
// not lead back to it.
bool TrackVertex::IsPassageSet(int32_t a, int32_t b)
{
    return a != -1 && b != -1 && GetNextLink(a, 0) == b && GetNextLink(b, 0) == a;
}

int32_t TrackVertex::FindLinkToVertex(uint32_t vertexId)
{
    for (int32_t id : m_links)
        if (TrackStretch* s = StretchOf(id))
            if (TrackVertex* far = s->GetOtherVertex(this))
                if (far->GetId() == vertexId)
                    return id;
    return -1;
}

// Finds which link to leave by to reach the target stretch. Up to four walks go out side by side,
// one stretch per round, following the switches as they are set. Of those that meet the target,
// the one that ran through the fewest switches set against it wins; -1 means none did.
int32_t TrackVertex::FindLinkTowards(int32_t target, int32_t from)
{
    if (target == -1)
        return -1;
    struct Walk
    {
        int32_t start;
        int32_t front;
        TrackVertex* previous;
        int turns;
    };
    Walk walks[4];
    const uint8_t fromSide = from != -1 ? GetLinkSide(from) : 0;
    for (int i = 0; i < 4; ++i) {
        walks[i] = Walk{m_links[i], m_links[i], this, 0};
        // Links on the side of the stretch we come from, that stretch included, cannot be taken
        // from it.
        if ((from != -1 && GetLinkSide(m_links[i]) == fromSide) || !IsUsable(m_links[i]))
            walks[i].front = -1;
        if (walks[i].front != -1 && walks[i].front == target)
            return target;
    }
    int best = 10000;
    int32_t answer = -1;
    bool advanced = true;
    // The limit ends walks caught in a ring of track that does not pass this vertex.
    for (int round = 0; advanced && round < 1000; ++round) {
        advanced = false;
        for (Walk& w : walks) {
            if (w.front == -1)
                continue;
            TrackStretch* front = StretchOf(w.front);
            TrackVertex* far = front ? front->GetOtherVertex(w.previous) : nullptr;
            if (!far) {
                w.front = -1;
                continue;
            }
            const int32_t next = far->GetNextLink(w.front, 0);
            TrackStretch* ns = StretchOf(next);
            if (!ns) {
                w.front = -1;
                continue;
            }
            // The walk has come back to where it began, so going on would only repeat another
            // walk's way.
            if (ns->GetStartVertexId() == int32_t(GetId()) || ns->GetEndVertexId() == int32_t(GetId())) {
                w.front = -1;
                continue;
            }
            advanced = true;
            // If the way back does not lead to the stretch we came from, the switch is set against
            // this walk.
            if (far->GetNextLink(next, 0) != w.front)
                ++w.turns;
            // On equal counts the walk that got there first is kept.
            if (next == target && w.turns < best) {
                best = w.turns;
                answer = w.start;
            }
            w.front = next;
            w.previous = far;
        }
    }
    return answer;
}
