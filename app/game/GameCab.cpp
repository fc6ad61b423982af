/*
 * Builds a vehicle's cab from its interior asset and serves as host to the object that runs the
 * cab's controls. Make reads the mesh table into a list of entries, and an entry's index is the
 * mesh number by which the control object names it. That object exists only while the cab is
 * viewed; it moves, turns and hides meshes by writing to the entries. Meshes, Eye and Point read
 * the entries back, placing them by the vehicle's current front and rear, so what is drawn and
 * what the pointer meets share one state. Follow carries the train's values into the controls, and
 * CallUserSetControl carries the user's changes out.
 */
#include "GameCab.h"

#include "assetapi/KOBAssetData.h"
#include "assetapi/KOBAssetHandle.h"
#include "chunks/IndexedMeshFile.h"
#include "controls/TrainControlsBase.h"
#include "files/HolvarAssetAccessor.h"
#include "io/ZelMemoryBuffer.h"
#include "log/ZelLogChannel.h"
#include "persistence/W2WorldFileIO.h"
#include "specs/MOVehicleAssetSpec.h"
#include "streams/CXStreamHolvarAsset.h"

#include <algorithm>
#include <cmath>

namespace game {

// The vehicle's place: its middle in metres of cell (0, 0)'s frame and the
// turn about the upright that takes its frame's +y to its rear.
struct GameCab::Place
{
    float origin[3] = {0, 0, 0};
    float yaw = 0.0f;
};

namespace {

Zel::PString Tag(const char* name)
{
    return Zel::PString(name);
}

std::string Text(const TagContainer& config, const char* tag)
{
    return config.GetString(Tag(tag)).TextOrEmpty();
}

// A mesh file of the asset (false when it does not load).
bool ReadMesh(GameCabAssets& assets, const KUID& kuid, const std::string& file, IndexedMeshFile& mesh)
{
    // Declared before the buffer that wraps it, so it is destroyed after it.
    std::vector<uint8_t> bytes;
    // An empty name fails without touching the asset, which lets callers pass on a mesh name they
    // did not find. A file of no bytes counts as not loaded.
    if (file.empty() || !assets.ReadFile(kuid, file, bytes) || bytes.empty())
        return false;
    Zel::MemoryBuffer buffer;
    buffer.Wrap(bytes.data(), uint32_t(bytes.size()));
    buffer.SetName(Zel::String(file.c_str()));
    return ReadIndexedMeshFile(buffer, mesh);
}

// The points of a mesh file of the asset (none when it does not load).
std::vector<MeshAttachmentPoint> PointsOf(GameCabAssets& assets, const KUID& kuid, const std::string& file)
{
    // Reads and parses the file anew on each call; nothing is cached.
    IndexedMeshFile mesh;
    return ReadMesh(assets, kuid, file, mesh) ? mesh.attachmentPoints : std::vector<MeshAttachmentPoint>{};
}

// The box round a mesh's vertices, in its own frame; false without vertices.
bool BoundsOf(GameCabAssets& assets, const KUID& kuid, const std::string& file, float (&lo)[3], float (&hi)[3])
{
    // Leaves lo and hi unwritten when it returns false, so they mean something only together with
    // the result.
    IndexedMeshFile mesh;
    if (!ReadMesh(assets, kuid, file, mesh))
        return false;
    bool any = false;
    // Positions are a flat run of x, y, z. An incomplete triple at the end is left out: 7 floats
    // give 2 vertices.
    for (const IndexedMeshChunk& chunk : mesh.chunks)
        for (size_t i = 0; i + 2 < chunk.geometry.positions.size(); i += 3)
            for (int k = 0; k < 3; ++k) {
                const float v = chunk.geometry.positions[i + size_t(k)];
                lo[k] = any ? std::min(lo[k], v) : v;
                hi[k] = any ? std::max(hi[k], v) : v;
                // Set after the third axis, so that the first vertex fills lo and hi on all three
                // axes instead of being compared with unset values. Vertices (1, 2, 3) and (-1, 5,
                // 3) give lo (-1, 2, 3) and hi (1, 5, 3).
                if (k == 2)
                    any = true;
            }
    return any;
}

using Place = GameCab::Place;

bool PlaceOf(const drive::DriveVehicleView& vehicle, Place& place)
{
    // Joins the cell number and the offset within the cell into one length, so a vehicle whose
    // ends stand in different cells still gets a true middle and direction.
    auto metres = [](const WorldCoordinate& c, int axis) {
        return axis == 0 ? float(c.cellX) * WorldCoordinate::kCellSize + c.x
                         : float(c.cellY) * WorldCoordinate::kCellSize + c.y;
    };
    const float fx = metres(vehicle.front, 0), fy = metres(vehicle.front, 1);
    const float rx = metres(vehicle.rear, 0), ry = metres(vehicle.rear, 1);
    const float ax = rx - fx, ay = ry - fy;
    // Front and rear within 1 mm of each other in plan give no direction. Written as a negated
    // "greater than", the test also turns away NaN.
    if (!(ax * ax + ay * ay > 1e-6f))
        return false;
    place.origin[0] = (fx + rx) * 0.5f;
    place.origin[1] = (fy + ry) * 0.5f;
    place.origin[2] = (vehicle.front.z + vehicle.rear.z) * 0.5f;
    // Turning +y by yaw gives (-sin yaw, cos yaw), which has to point from front to rear; hence
    // the minus on ax. With the front at (0, 0) and the rear at (10, 0) this is atan2(-10, 0), a
    // quarter turn clockwise, which takes +y to +x. Slope is not kept: the height is the mean of
    // both ends and the cab stays level.
    place.yaw = std::atan2(-ax, ay);
    return true;
}

// A point of the vehicle's frame in cell (0, 0)'s frame.
void Placed(const Place& place, const float (&p)[3], float (&out)[3])
{
    // Turns first, then moves; Hit undoes the two in the opposite order. At a yaw of minus a
    // quarter turn, the point (0, 2, 1) lands 2 m along +x and 1 m above the origin.
    const float c = std::cos(place.yaw), s = std::sin(place.yaw);
    out[0] = place.origin[0] + c * p[0] - s * p[1];
    out[1] = place.origin[1] + s * p[0] + c * p[1];
    out[2] = place.origin[2] + p[2];
}

} // namespace

TagContainer GameInstalledCabAssets::Config(const KUID& kuid)
{
    return KOBGetAssetConfig(kuid);
}

bool GameInstalledCabAssets::ReadFile(const KUID& kuid, const std::string& name, std::vector<uint8_t>& bytes)
{
    KOBAssetHandle handle;
    if (!KOBAssetHandle::Open(handle, kuid, kKOBOpenQuiet, nullptr))
        return false;
    const CXAutoReference<HolvarAssetAccessor> accessor = handle.GetAccessor();
    if (!accessor)
        return false;
    return W2WorldFileIO::ReadWhole(*accessor, name.c_str(), bytes);
}

// Null has two meanings, told apart by missing. It stays false when the vehicle has no
// configuration or names no interior, and is true when an interior is named but cannot be used.
std::unique_ptr<GameCab> GameCab::Make(GameCabAssets& assets, const KUID& vehicle, bool& missing)
{
    missing = false;
    const TagContainer vehicleConfig = assets.Config(vehicle);
    if (!vehicleConfig.IsAssigned())
        return nullptr;
    // A locomotive that names no interior is driven from the built-in cab.
    const KUID interior = MOVehicleAssetSpec::CabInteriorOf(vehicleConfig);
    // An interior tag that is there but gives no valid KUID does not return here. It goes on with
    // an empty configuration and ends up reported as missing.
    if (interior.IsNull() && !vehicleConfig.HasTag(Tag("interior")))
        return nullptr;
    // Each step falls back to an empty container, so the one test below covers a missing asset,
    // table, default entry and mesh name.
    const TagContainer config = interior.IsNull() ? TagContainer() : assets.Config(interior);
    const TagContainer table = config.IsAssigned() ? config.GetSoup(Tag("mesh-table")) : TagContainer();
    const TagContainer own = table.IsAssigned() ? table.GetSoup(Tag("default")) : TagContainer();
    if (!own.IsAssigned() || Text(own, "mesh").empty()) {
        Zel::LogWarning("GameCab::Make> the interior %s of %s is not installed or has no default mesh",
                        interior.ToString().TextOrEmpty(), vehicle.ToString().TextOrEmpty());
        missing = true;
        return nullptr;
    }
    // Entry 0 is the cab's own mesh; the others follow in the table's order.
    std::vector<Entry> entries;
    // Must be first: the loops below start at 1 to leave it out, and indexes handed to the control
    // object count from it.
    entries.push_back(Entry{"default", own, Text(own, "mesh")});
    for (uint64_t i = 0; i < table.GetTagCount(); ++i) {
        const std::string name = table.GetTagName(i).TextOrEmpty();
        const TagContainer entry = table.GetSoupAt(i);
        // The default entry is already in the list, and a tag that is no container has no mesh to
        // describe. Indexes therefore differ from table positions: a table of a, default, b gives
        // default 0, a 1, b 2.
        if (name == "default" || !entry.IsAssigned())
            continue;
        entries.push_back(Entry{name, entry, Text(entry, "mesh")});
    }
    // Each mesh hangs at its point of its parent's mesh.
    std::vector<std::string> ownPoints;
    for (const MeshAttachmentPoint& point : PointsOf(assets, interior, entries[0].mesh))
        ownPoints.push_back(point.name.TextOrEmpty());
    for (size_t i = 1; i < entries.size(); ++i) {
        Entry& entry = entries[i];
        const std::string point = Text(entry.config, "att");
        // Without a named point the entry stays unattached, and no warning is given.
        if (point.empty())
            continue;
        std::string parent = Text(entry.config, "att-parent");
        if (parent.empty())
            parent = "default";
        // Stays empty when no entry bears the parent's name. PointsOf then returns no points, and
        // the warning below is given.
        std::string parentMesh;
        for (const Entry& other : entries)
            if (other.name == parent)
                parentMesh = other.mesh;
        for (const MeshAttachmentPoint& p : PointsOf(assets, interior, parentMesh))
            if (p.name == Zel::PString(point.c_str())) {
                entry.attached = true;
                for (int k = 0; k < 3; ++k)
                    entry.at[k] = p.position[k];
            }
        if (!entry.attached)
            Zel::LogWarning("GameCab::Make> the cab %s has no point '%s' for its mesh '%s'",
                            interior.ToString().TextOrEmpty(), point.c_str(), entry.name.c_str());
    }
    // What the pointer can meet of each control's mesh.
    for (size_t i = 1; i < entries.size(); ++i)
        entries[i].hasBounds = BoundsOf(assets, interior, entries[i].mesh, entries[i].lo, entries[i].hi);
    return std::unique_ptr<GameCab>(new GameCab(interior, config, std::move(entries), std::move(ownPoints)));
}

GameCab::GameCab(const KUID& interior, const TagContainer& config, std::vector<Entry> entries,
                 std::vector<std::string> ownPoints)
    : m_interior(interior), m_params(InteriorSpecParams::Read(config)), m_entries(std::move(entries)),
      m_ownPoints(std::move(ownPoints))
{
}

// Members are destroyed after this body has run, so the entries and the callback that the object
// may reach are still alive during the reset.
GameCab::~GameCab()
{
    // The object calls back into this host as it goes.
    m_object.reset();
}

// Ignored while the cab is not viewed, as are the other inputs below that need the control object.
void GameCab::UserPressKey(const std::string& event)
{
    if (m_object)
        m_object->UserPressKey(event);
}

// Knows the points of the cab's own mesh, not those of the other meshes in the table.
bool GameCab::HasAttachment(const std::string& name) const
{
    for (const std::string& point : m_ownPoints)
        if (point == name)
            return true;
    return false;
}

// Repeating the current state does nothing, so a running cab is not rebuilt. Leaving the view
// destroys the control object and with it the control values.
void GameCab::SetViewed(bool viewed)
{
    if (viewed == IsViewed())
        return;
    Zel::LogProgress("GameCab> %s the cab %s", viewed ? "in" : "out of", m_interior.ToString().TextOrEmpty());
    if (!viewed) {
        m_object.reset();
        return;
    }
    // The entries outlive this object, so they still hold the shifts, turns and visibility of the
    // last view until the new object sets them.
    m_object = std::make_unique<CabInteriorObject>(static_cast<CabInteriorHost&>(*this), m_params);
    m_object->Initialise();
    m_object->SetActive(true);
    // Each control's mesh shows the value it starts with.
    CabinControlSet& controls = m_object->GetControlSet();
    for (size_t i = 0; i < controls.Count(); ++i)
        if (CabinControl* control = controls.GetControl(uint32_t(i)))
            control->ApplyValue(control->GetValue());
}

// Hands the train's state to the controls that bear these names; a cab without one of them skips
// it. Update comes last so that it runs with the new values in place.
void GameCab::Follow(const TrainControlsBase& controls)
{
    if (!m_object)
        return;
    const std::pair<const char*, float> values[] = {{"throttle", controls.throttle},
                                                    {"reverser", float(controls.reverser)},
                                                    {"trainbrake", controls.trainBrakeSetting}};
    for (const auto& [name, value] : values)
        if (CabinControl* control = m_object->GetNamedControl(name))
            control->SetValue(value);
    m_object->Update();
}

std::vector<drive::DriveMeshView> GameCab::Meshes(const drive::DriveVehicleView& vehicle) const
{
    std::vector<drive::DriveMeshView> out;
    Place place;
    if (!PlaceOf(vehicle, place))
        return out;
    for (const Entry& entry : m_entries) {
        // Skipped entries make the result shorter than the list, so a position in it is not a mesh
        // index.
        if (!entry.visible || entry.mesh.empty())
            continue;
        drive::DriveMeshView view;
        view.kuid = m_interior;
        view.mesh = entry.name;
        // The shift is added to the attachment point along the vehicle's axes; the entry's own
        // turn does not bend it.
        const float local[3] = {entry.at[0] + entry.shift[0], entry.at[1] + entry.shift[1],
                                entry.at[2] + entry.shift[2]};
        Placed(place, local, view.position);
        // Turned about the upright by the vehicle's heading and the control's turn.
        const float half = (place.yaw + entry.turn) * 0.5f;
        view.orientation[0] = 0.0f;
        view.orientation[1] = 0.0f;
        view.orientation[2] = std::sin(half);
        view.orientation[3] = std::cos(half);
        out.push_back(view);
    }
    return out;
}

// Returns false with view untouched when the vehicle gives no direction.
bool GameCab::Eye(const drive::DriveVehicleView& vehicle, drive::DriveView& view, float extraTurn,
                  float extraPitch) const
{
    Place place;
    if (!PlaceOf(vehicle, place))
        return false;
    const InteriorCameras& cameras = m_params.cameras;
    InteriorCameras::Entry camera;
    // A default camera outside the list falls back to the first; a negative number becomes huge in
    // the cast and does the same. With no cameras at all, a default-made entry is used.
    if (!cameras.cameras.empty())
        camera = cameras.cameras[size_t(cameras.defaultCamera) < cameras.cameras.size() ? cameras.defaultCamera : 0];
    const float at[3] = {camera.values[0], camera.values[1], camera.values[2]};
    const float turn = camera.values[3] + extraTurn;
    // In radians, and just short of straight up or down (about 1.571). The cosine stays at 0.07 or
    // more, so the target keeps a heading and is not directly above or below the eye. A camera at
    // 1.2 with 0.5 added gives 1.5, not 1.7.
    const float pitch = std::clamp(camera.values[4] + extraPitch, -1.5f, 1.5f);
    // Straight ahead is the vehicle's front (-y), turned towards +x.
    const float ahead[3] = {at[0] + std::sin(turn) * std::cos(pitch) * kLookAhead,
                            at[1] - std::cos(turn) * std::cos(pitch) * kLookAhead,
                            at[2] + std::sin(pitch) * kLookAhead};
    float eye[3], target[3];
    Placed(place, at, eye);
    Placed(place, ahead, target);
    // Built in cell (0, 0) with the whole distance as its offset; Normalise then carries it over
    // into the right cell.
    view.eye = WorldCoordinate(0, 0, eye[0], eye[1], eye[2]);
    view.eye.Normalise();
    view.target = WorldCoordinate(0, 0, target[0], target[1], target[2]);
    view.target.Normalise();
    view.nearest = kNearest;
    // Placed from the same vehicle view as the eye, so cab and camera move together.
    view.cab = Meshes(vehicle);
    return true;
}

// Tests a ray against an entry's box. best comes in as the farthest distance of interest and goes
// out as the distance of this hit, so testing one mesh after another with the same best leaves the
// nearest. Distances are in lengths of along, which need not be 1.
bool GameCab::Hit(const Place& place, uint32_t index, const float (&from)[3], const float (&along)[3],
                  float& best) const
{
    // Make measures boxes from entry 1 on, so the cab's own mesh does not take the pointer.
    if (index >= m_entries.size() || !m_entries[index].hasBounds || !m_entries[index].visible)
        return false;
    const Entry& entry = m_entries[index];
    // The ray in the mesh's own frame: moved to its place, turned back by its heading and turn.
    const float local[3] = {entry.at[0] + entry.shift[0], entry.at[1] + entry.shift[1],
                            entry.at[2] + entry.shift[2]};
    float origin[3];
    Placed(place, local, origin);
    const float angle = -(place.yaw + entry.turn);
    const float c = std::cos(angle), s = std::sin(angle);
    // The start is moved and turned, the direction only turned. Turning keeps lengths, so
    // distances along the ray compare between meshes of different headings.
    const float d[3] = {from[0] - origin[0], from[1] - origin[1], from[2] - origin[2]};
    const float p[3] = {c * d[0] - s * d[1], s * d[0] + c * d[1], d[2]};
    const float v[3] = {c * along[0] - s * along[1], s * along[0] + c * along[1], along[2]};
    // The slabs of the box.
    float enter = 0.0f, leave = best;
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to these two faces would divide by almost zero. It can meet the box only
        // if it starts between them, and then this axis sets no limit.
        if (std::fabs(v[k]) < 1e-9f) {
            if (p[k] < entry.lo[k] || p[k] > entry.hi[k])
                return false;
            continue;
        }
        // Where the ray crosses the two faces. From 5 towards -1 with faces at -1 and 1, t0 is 6
        // and t1 is 4; the swap makes it enter at 4 and leave at 6.
        float t0 = (entry.lo[k] - p[k]) / v[k], t1 = (entry.hi[k] - p[k]) / v[k];
        if (t0 > t1)
            std::swap(t0, t1);
        // enter starts at 0, so nothing behind the start is met and a start inside the box counts
        // as a hit at 0. leave starts at best, which drops a box lying beyond the nearest hit so
        // far.
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return false;
    }
    // Strictly nearer: at equal distance the mesh found first keeps the hover.
    if (!(enter < best))
        return false;
    best = enter;
    return true;
}

// from and along are in cell (0, 0)'s frame, like the place worked out here. Without a direction
// for the vehicle, the hover stays as it was.
void GameCab::Point(const drive::DriveVehicleView& vehicle, const float (&from)[3], const float (&along)[3])
{
    Place place;
    if (!m_object || !PlaceOf(vehicle, place))
        return;
    m_object->UpdateHover([&](uint32_t mesh, float& best) { return Hit(place, mesh, from, along, best); });
}

// The control belongs to the control object, so the pointer must not be kept past
// SetViewed(false).
CabinControl* GameCab::GetHovered() const
{
    return m_object ? m_object->GetControlSet().GetHovered() : nullptr;
}

void GameCab::Press()
{
    if (m_object)
        m_object->MouseDown();
}

void GameCab::Release()
{
    if (m_object)
        m_object->MouseUp();
}

void GameCab::Drag(int32_t dx, int32_t dy)
{
    if (m_object)
        m_object->Drag(dx, dy);
}

// The control object's way back to the host when the user moves a control. The change goes out by
// name and is dropped when no callback is set.
void GameCab::CallUserSetControl(CabinControl& control, float value)
{
    if (m_userChange)
        m_userChange(control.GetName(), value);
}

std::string GameCab::GetMeshName(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].name : std::string();
}

TagContainer GameCab::GetMeshConfig(uint32_t index) const
{
    return index < m_entries.size() ? m_entries[index].config : TagContainer();
}

// Replaces the last shift and turn; nothing adds up over calls. The shift is measured from the
// attachment point and the turn is in radians. Meshes and Hit both read them, so a moved lever is
// also met by the pointer where it is drawn.
void GameCab::SetMeshTransform(uint32_t index, float x, float y, float z, float zTurn)
{
    if (index >= m_entries.size())
        return;
    Entry& entry = m_entries[index];
    entry.shift[0] = x;
    entry.shift[1] = y;
    entry.shift[2] = z;
    entry.turn = zTurn;
}

// The third argument is not used, so the change takes effect at once. A hidden mesh is neither
// drawn nor met by the pointer.
void GameCab::SetMeshVisible(uint32_t index, bool visible, float)
{
    if (index < m_entries.size())
        m_entries[index].visible = visible;
}

bool GameCab::IsMeshVisible(uint32_t index) const
{
    return index < m_entries.size() && m_entries[index].visible;
}

// True for an entry whose named point was found in its parent's mesh when the cab was made.
bool GameCab::IsMeshAttached(uint32_t index) const
{
    return index < m_entries.size() && m_entries[index].attached;
}

} // namespace game
