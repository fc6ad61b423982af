#pragma once

#include "ground/GroundEditing.h"
#include "items/WorldListItem.h"
#include "module/WorldEditor.h"

#include <cstdint>
#include <functional>
#include <vector>

class EditorUndo;
class Ground;
class LayerTable;
class MapKindBase;
class MOSceneryWithTrack;
class Objects;
class TrackStretch;
class TrackVertex;
struct Trackpos;
class UndoStateBuffer;
class W2WorldState;
class WorldCel;

// The mode tabs and tool ids of the editor's tools (the search panel picks
// ground painting, object, spline and track placing by these).
namespace EditorToolIds
{
inline constexpr int32_t kTopologyTab = 1;
inline constexpr int32_t kRaiseGround = 10;
inline constexpr int32_t kLowerGround = 11;
inline constexpr int32_t kAreaSelect = 15;
inline constexpr int32_t kSectionDelete = 19;
inline constexpr int32_t kPaintTab = 2;
inline constexpr int32_t kPaintDraw = 17;
inline constexpr int32_t kPaintSet = 18;
inline constexpr int32_t kObjectsTab = 3;
inline constexpr int32_t kObjectAdd = 21;
inline constexpr int32_t kObjectDelete = 22;
inline constexpr int32_t kObjectMove = 23;
inline constexpr int32_t kSplineTab = 4;
inline constexpr int32_t kSplineAdd = 28;
inline constexpr int32_t kTrackTab = 5;
inline constexpr int32_t kTrackAdd = 43;
inline constexpr int32_t kTrackSplit = 44;
inline constexpr int32_t kTrackVertexMove = 45;
inline constexpr int32_t kTrackVertexDelete = 46;
inline constexpr int32_t kTrackFlatten = 47;
inline constexpr int32_t kTrackVertexSeparate = 48;
inline constexpr int32_t kTracksideTab = 6;
inline constexpr int32_t kTracksideAdd = 61;
inline constexpr int32_t kCameraAdd = 62;
inline constexpr int32_t kColourTab = 9;
inline constexpr int32_t kNoColourTool = 86;
inline constexpr int32_t kKeyframeAdd = 87;
inline constexpr int32_t kKeyframeMove = 88;
inline constexpr int32_t kKeyframeDelete = 89;
inline constexpr int32_t kWorldOriginAdd = 90;
} // namespace EditorToolIds

// What the editor's tools work on: the module (pointer target, tab assets,
// current layer, route lock), the world's ground and object list (either may
// be missing) and the editor's undo.
struct EditorToolWorld
{
    WorldEditor& editor;
    Ground* ground = nullptr;
    Objects* objects = nullptr;
    EditorUndo& undo;
};

// The image of a ground-brush asset as a grey height image; false (and the
// image empty) when the asset is no ground brush or its image does not read.
using GroundBrushImageSource = std::function<bool(const KUID& brush, GroundHeightBitmap& out)>;

// A brush over the ground: a press opens one undo step and dabs at the
// pointer target, each drag dabs again where the pointer is, the release
// closes the step, so a stroke undoes at once. The ground is the route's: on
// a locked route a press asks to unlock and the stroke does nothing.
class GroundBrushTool : public WorldEditorTool
{
public:
    GroundBrushTool(EditorToolWorld world, int32_t id);
    int32_t GetID() const override { return m_id; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

    float radius = 40.0f; // metres
    bool IsStroking() const { return m_stroke; }
    // Vertices the last stroke changed.
    int32_t GetStrokeVertices() const { return m_vertices; }

    // Where the brush images come from (the asset database's ground
    // brushes by default).
    void SetBrushImageSource(GroundBrushImageSource source) { m_brushSource = std::move(source); }

protected:
    // Vertices changed.
    virtual int32_t Dab(const WorldCoordinate& at) = 0;
    // The height tools' brush image: the topology tab's asset when it is a
    // ground brush whose image reads (read once an asset), else null, and
    // the radial brush serves.
    const GroundHeightBitmap* BrushImage();
    // The brush image stamped through the displacement brush over the
    // square the radius spans around the point (mode and strength as the
    // ground's displacement takes them, strength in hundredths); the
    // objects there stand on the ground again. Vertices changed.
    int32_t StampBrushImage(const WorldCoordinate& at, int32_t mode, float strength, float height);
    // The ground within reach of the point changed: the objects and the
    // track there stand on it again.
    void GroundChangedAround(const WorldCoordinate& at, float reach);
    EditorToolWorld m_w;

private:
    int32_t m_id;
    bool m_stroke = false;
    int32_t m_vertices = 0;
    GroundBrushImageSource m_brushSource;
    KUID m_brushAsset;
    bool m_brushRead = false;
    GroundHeightBitmap m_brushImage;
};

// Raises (a negative amount lowers) the ground by amount x weight per dab,
// within the ground's edit limits; with a brush image the weight is the
// image's grey / 255 over the brush's square.
class GroundHeightTool final : public GroundBrushTool
{
public:
    GroundHeightTool(EditorToolWorld world, int32_t id, float amount) : GroundBrushTool(world, id), m_amount(amount) {}

protected:
    int32_t Dab(const WorldCoordinate& at) override;

private:
    float m_amount;
};

// Paints the paint tab's asset (a ground texture) into the ground; nothing
// without one.
class PaintDrawTool final : public GroundBrushTool
{
public:
    explicit PaintDrawTool(EditorToolWorld world) : GroundBrushTool(world, EditorToolIds::kPaintDraw) {}

    float strength = 1.0f;
    int32_t rotation = 0; // sixteenths of a turn
    int32_t scale = 0;

protected:
    int32_t Dab(const WorldCoordinate& at) override;
};

// Sets the paint tab's ground texture outright under the brush: each vertex
// keeps that texture alone at full weight, whatever the brush weight.
class PaintSetTool final : public GroundBrushTool
{
public:
    explicit PaintSetTool(EditorToolWorld world) : GroundBrushTool(world, EditorToolIds::kPaintSet) {}

    int32_t rotation = 0; // sixteenths of a turn
    int32_t scale = 0;

protected:
    int32_t Dab(const WorldCoordinate& at) override;
};

// Places the objects tab's asset at the pointer target on the current layer,
// one undo step an object. Nothing for an asset that is no map object, on a
// locked or hidden layer or without a target.
class ObjectAddTool final : public WorldEditorTool
{
public:
    explicit ObjectAddTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kObjectAdd; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    float yaw = 0.0f; // radians
    // The id of the object the last press placed (kWorldNoId when none).
    uint32_t GetLastPlaced() const { return m_last; }

private:
    EditorToolWorld m_w;
    uint32_t m_last = kWorldNoId;
};

// Places the trackside tab's asset on the track under the pointer
// (editortools::PickTrackUnderPointer over the layers the table shows),
// facing along the stretch. The object goes on the current
// layer, one undo step an object. A track mark ("trackmark") is made as the
// list makes marks (Objects::CreateTrackMark: layered as it is made, not
// named automatically); other assets as trackside objects. Nothing for an asset that makes no
// trackside object, on a locked or hidden current layer (a locked route asks
// to unlock), or without track near the target.
class TracksideAddTool final : public WorldEditorTool
{
public:
    TracksideAddTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTracksideAdd; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}
    // The id of the object the last press placed (kWorldNoId when none).
    uint32_t GetLastPlaced() const { return m_last; }

private:
    EditorToolWorld m_w;
    WorldCel* m_cel;
    uint32_t m_last = kWorldNoId;
};

// Places a camera (Objects::AddCamera, the built-in camera asset) standing
// height metres over the press, on the current layer: the press makes it
// looking at the ground 20 m north of it, each drag turns it to look at the
// pointer, and the release closes its one undo step. Nothing on a locked or
// hidden current layer (a locked route asks to unlock) or without a target.
class CameraAddTool final : public WorldEditorTool
{
public:
    static constexpr float kFirstLook = 20.0f;

    explicit CameraAddTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kCameraAdd; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

    float height = 5.0f; // metres
    int32_t mode = 0;    // 0 static, otherwise following the trains
    // The id of the camera the last press placed (kWorldNoId when none).
    uint32_t GetLastPlaced() const { return m_last; }

private:
    EditorToolWorld m_w;
    uint32_t m_last = kWorldNoId;
    bool m_stepOpen = false;
};

// Removes the ground section under the pointer; the objects standing in its
// cell go with it (the world's objects list is bound to the ground's
// sections, Objects::BindSections). The ground keeps no undo of a section
// that goes, so the press clears the editor's undo (no step may bring back
// objects or track over ground that is no longer there) and marks the route
// modified. Nothing on a locked route (a press asks to unlock), off the
// ground, or for the ground's last section.
class SectionDeleteTool final : public WorldEditorTool
{
public:
    explicit SectionDeleteTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kSectionDelete; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}
    // The objects that went with the last press's section, and whether it removed one.
    uint32_t GetLastDeletedObjects() const { return m_objects; }
    bool RemovedSection() const { return m_removed; }

private:
    EditorToolWorld m_w;
    uint32_t m_objects = 0;
    bool m_removed = false;
};

namespace editortools {
// The placed object nearest the point within the radius (metres, on the
// ground plane), not on a layer the table locks or hides (null: any layer);
// null when none.
MapKindBase* NearestObject(Objects& objects, const LayerTable* layers, WorldCoordinate at, float radius);
// Whether the table hides the object's layer or its secondary layer (a layer
// the table does not hold hides nothing).
bool IsOnHiddenLayer(const MapKindBase& object, const LayerTable* layers);
// The placed object whose meshes show under the pointer: the first that the
// ray from the eye through the pointer target (the ground point under the
// pointer) meets, by its mesh object's pick (MapKindBase::IntersectPickRay:
// its spec's box and collision data, or the meshes it shows) in the render
// space of its mesh world, no farther than the target (the ground hides what
// stands behind it). An object without a mesh object is not seen; nor one
// hidden, or on a layer the table hides (null: any layer). Null when the ray
// meets none; along is then untouched, else the metres from the eye to the hit.
MapKindBase* ObjectUnderPointer(Objects& objects, const LayerTable* layers, WorldCoordinate eye, WorldCoordinate at,
                                float& along);
// The track tools pick under the pointer on the screen, not by metres on the
// ground: far off, a pixel spans metres, and what the user sees under the
// pointer is what a click takes. The pointer target is the ground point
// under the pointer, so its projection is the pointer's place in the
// world's camera (TrackPicking).
//
// The track point tools' pick: the vertex whose point shows nearest the
// pointer (TrackPicking::PickVertex) and the stretches at it, in link order;
// false when there is none or a stretch there is carried by a bridge (its
// points move and go with the bridge), lies on a locked layer or, with
// refuseSceneryTrack, is a scenery object's own track.
bool PickEditableVertex(WorldCel& cel, const LayerTable* layers, const WorldCoordinate& at, bool refuseSceneryTrack,
                        int32_t& vertexId, std::vector<TrackStretch*>& stretches);
// A track point tool's press: the pointer target and the editable vertex
// there (PickEditableVertex with the editor's layers), its id and stretches;
// null without a cel or a pointer target, on a route the editor keeps locked
// (it asks to unlock), or where there is none.
TrackVertex* PressedVertex(const EditorToolWorld& w, WorldCel* cel, bool refuseSceneryTrack, WorldCoordinate& at,
                           int32_t& vertexId, std::vector<TrackStretch*>& stretches);
// The track position that shows nearest the pointer target
// (TrackPicking::PickTrackpos, refined to the point of its stretch nearest
// the target) on a stretch of a layer the table shows and, with
// refuseLocked, does not lock; bridges and the tracks they carry when asked.
// False when no stretch shows near the pointer.
bool PickTrackUnderPointer(WorldCel& cel, const LayerTable* layers, const WorldCoordinate& at, bool includeBridges,
                           bool includeCarried, bool refuseLocked, Trackpos& out);
// The end of another chain that a chain's end (a vertex of one link) was
// dropped onto joins (-1 for none): the vertex that shows nearest the end on
// the screen, within the picks' screen distance (TrackPicking::PickVertex),
// of one link, of a stretch that is not the end's own, no carried track, on
// no locked layer and of a track the end's may join (TrackKUIDsCompatible),
// where neither vertex holds a scenery object.
int32_t EndToJoin(WorldCel& cel, const LayerTable* layers, uint32_t end);
// How near another vertex a scenery object's end comes to join it.
constexpr float kSceneryJoinMetres = 1.0f;
// A scenery object's track dropped by other track joins it: each end of the
// object's tracks that nothing else links (CollectEndVertices) joins the
// nearest vertex within kSceneryJoinMetres (in space) that takes it
// (MOSceneryWithTrack::MergeVertex), of track on no locked or hidden layer
// and carried by no bridge. With a recorder, what a join changes is recorded
// before it: the end's own stretches, the other vertex and the stretches
// there modified, the end's vertex (which goes) deleted. The ends joined.
int32_t JoinSceneryEnds(WorldCel& cel, MOSceneryWithTrack& object, const LayerTable* layers, UndoStateBuffer* undo);
} // namespace editortools

// The colour tab's tools: the edit world window's clock adds, moves and
// deletes the day cycle's keyframes by which of them is chosen. They do
// nothing in the 3-D view.
class ColourTabTool final : public WorldEditorTool
{
public:
    explicit ColourTabTool(int32_t id) : m_id(id) {}
    int32_t GetID() const override { return m_id; }
    void Update(float) override {}
    void Press() override {}
    void Drag() override {}
    void Release() override {}

private:
    int32_t m_id;
};

// Places the world's origin marker (the <kuid:44179:60014> object) at the
// pointer target: the route's marker moves there, or, on a route without one,
// one is made there on the current layer; one undo step. Nothing on a locked
// route (a press asks to unlock) or while the marker is not installed.
class WorldOriginAddTool final : public WorldEditorTool
{
public:
    static constexpr KUID kMarker{44179, 60014, 0};

    explicit WorldOriginAddTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kWorldOriginAdd; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

private:
    EditorToolWorld m_w;
};

// Marks an area of the ground (the replace dialog's custom area): a press
// anchors a corner at the pointer target, each drag spans the box from it to
// the pointer (heights unbounded), the release keeps it; a press and release
// on one spot (within kClickMetres) clears the marked area. Marking records
// no undo: it changes no route.
class AreaSelectTool final : public WorldEditorTool
{
public:
    static constexpr float kClickMetres = 1.0f;

    explicit AreaSelectTool(WorldEditor& editor) : m_editor(editor) {}
    int32_t GetID() const override { return EditorToolIds::kAreaSelect; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

private:
    // The box from the anchor to the pointer target; false without a target.
    bool Span(WorldBox& box);

    WorldEditor& m_editor;
    WorldCoordinate m_anchor;
    bool m_pressed = false;
};

// Deletes the object nearest the pointer target within the radius, in one
// undo step; objects on locked layers stay.
class ObjectDeleteTool final : public WorldEditorTool
{
public:
    explicit ObjectDeleteTool(EditorToolWorld world) : m_w(world) {}
    int32_t GetID() const override { return EditorToolIds::kObjectDelete; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    float radius = 10.0f; // metres
    uint32_t GetLastDeleted() const { return m_last; }

private:
    EditorToolWorld m_w;
    uint32_t m_last = kWorldNoId;
};

// Moves the object nearest the press (within the radius, not on a locked
// layer) with the pointer, keeping where it was grabbed; the move is one undo
// step, recorded before the object first moves (a press without a drag
// records nothing). A scenery object with track lets go of the track its
// ends join as it starts to move (DetachSharedEnds), and on the release its
// ends join the track they were dropped by (editortools::JoinSceneryEnds on
// the cel, in the same step).
class ObjectMoveTool final : public WorldEditorTool
{
public:
    explicit ObjectMoveTool(EditorToolWorld world, WorldCel* cel = nullptr) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kObjectMove; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

    float radius = 10.0f; // metres
    // The object being moved (kWorldNoId when none).
    uint32_t GetMoving() const { return m_moving; }
    // The ends the last release joined to other track.
    int32_t GetLastJoined() const { return m_joined; }

private:
    EditorToolWorld m_w;
    WorldCel* m_cel;
    int32_t m_joined = 0;
    uint32_t m_moving = kWorldNoId;
    WorldCoordinate m_grab; // the pointer at the press
    WorldCoordinate m_from; // the object's position at the press
    bool m_recorded = false;
};

// Lays the ground along the track stretch under the pointer
// (editortools::PickTrackUnderPointer) to the track's own height, in one ground
// undo step (TrackStretch::FlattenGround through the cell's ground shaper).
// Nothing on a locked route (a press asks to unlock), for a stretch on a
// locked or hidden layer, or without a shaper.
class TrackFlattenTool final : public WorldEditorTool
{
public:
    TrackFlattenTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTrackFlatten; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    // The samples the last press changed the ground at (0: none).
    int32_t GetLastSamples() const { return m_samples; }

private:

    EditorToolWorld m_w;
    WorldCel* m_cel;
    int32_t m_samples = 0;
};

// Splits the track stretch or bridge under the pointer
// (editortools::PickTrackUnderPointer) at its point nearest the target, half
// a metre or more from its ends, in one undo
// step: a bridge splits with the tracks it carries (TrackStretch::SplitAt).
// A track a bridge carries is split only with its bridge. Nothing on a locked
// route (a press asks to unlock) or for a stretch on a locked or hidden layer.
class TrackSplitTool final : public WorldEditorTool
{
public:
    TrackSplitTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTrackSplit; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    // The vertex the last press made where it split (kWorldNoId: none).
    uint32_t GetLastSplitVertex() const { return m_vertex; }

private:
    EditorToolWorld m_w;
    WorldCel* m_cel;
    uint32_t m_vertex = kWorldNoId;
};

// Drags the track vertex under the pointer (editortools::PickEditableVertex) with
// the pointer, as far as the pointer has moved since the press, the ground's
// height kept under a vertex that follows it; one undo step a drag. The
// vertex moves as a whole, with every stretch it joins: a bridge ending there
// places its carried tracks' vertices beside it again (TrackVertex::SetPosition),
// so they stay joined to what they join. A vertex of carried track only moves
// with its bridge. Nothing on a locked route (a press asks to unlock) or for
// a vertex of a stretch on a locked layer.
//
// A chain's end let go where another chain's end shows under it on the
// screen (editortools::EndToJoin) joins it in the same undo step: the two are one
// point where the other end stood (TrackVertex::MergeWith), and the tracks
// two bridges carry join there too (TrackBridgeEdits::JoinTrackEntries).
class TrackVertexMoveTool final : public WorldEditorTool
{
public:
    TrackVertexMoveTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTrackVertexMove; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

    // The vertex being dragged (-1 when none).
    int32_t GetMoving() const { return m_moving; }
    // The point the last drag's end joined (-1 when it joined none).
    int32_t GetLastJoined() const { return m_joined; }

private:
    // The dragged end joins the end it was let go on; the point kept (-1 for none).
    int32_t JoinDroppedEnd(uint32_t end, UndoStateBuffer* step);

    EditorToolWorld m_w;
    WorldCel* m_cel;
    int32_t m_moving = -1;
    int32_t m_joined = -1;
    WorldCoordinate m_grab; // the pointer at the press
    WorldCoordinate m_from; // the vertex's position at the press
    bool m_stepOpen = false;
    UndoStateBuffer* m_step = nullptr; // the drag's, while open (null without a history)
};

// Pulls one stretch's end off a joint: at the press the vertex under the
// pointer where two or more stretches meet gives the one
// of them that runs nearest the pointer (its point a few metres from the
// joint) a vertex of its own at the same place, and the drag then moves that
// new end with the pointer as the move tool moves a vertex; one undo step.
// A bridge pulled off first gives its carried tracks vertices of their own
// there (TrackBridgeEdits::DetachTrackEntries), so they leave the tracks of
// the bridge it met and go with it. At a joint where a scenery object's
// track meets other track, the object's track takes a vertex of its own
// there (MOSceneryWithTrack::DetachFromVertex), in one undo step of the
// press, and stays on the object's point (nothing is dragged). Nothing on a
// locked route (a press asks to unlock), at a vertex of carried track, a
// stretch on a locked layer or a vertex only scenery track uses.
class TrackVertexSeparateTool final : public WorldEditorTool
{
public:
    TrackVertexSeparateTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTrackVertexSeparate; }
    void Update(float) override {}
    void Press() override;
    void Drag() override;
    void Release() override;

    // The stretch the last press pulled off its joint (-1 when none) and the
    // end it was given.
    int32_t GetLastSeparated() const { return m_stretch; }
    int32_t GetNewEnd() const { return m_end; }

private:
    // The press at a joint that holds a scenery object.
    void SeparateSceneryTrack(TrackVertex& joint);

    EditorToolWorld m_w;
    WorldCel* m_cel;
    int32_t m_stretch = -1;
    int32_t m_end = -1;
    WorldCoordinate m_grab;
    WorldCoordinate m_from;
    bool m_stepOpen = false;
};

// Deletes the track vertex under the pointer (editortools::PickEditableVertex),
// in one undo step. A point between two stretches of the same track that
// could be one goes and they become one (TrackStretch::JoinAt), so the line
// stays whole; any other point goes with the stretches that meet there (a
// bridge with the tracks it carries) and every far point they leave alone
// (TrackVertex::DeleteWithStretches). A point of carried track only goes with
// its bridge, one a scenery object uses or of its track stays. Nothing on a
// locked route (a press asks to unlock) or at a stretch on a locked layer.
class TrackVertexDeleteTool final : public WorldEditorTool
{
public:
    TrackVertexDeleteTool(EditorToolWorld world, WorldCel* cel) : m_w(world), m_cel(cel) {}
    int32_t GetID() const override { return EditorToolIds::kTrackVertexDelete; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    // The vertex the last press deleted (-1 when none); joined tells whether
    // its two stretches became one.
    int32_t GetLastDeleted() const { return m_last; }
    bool LastJoined() const { return m_joined; }

private:
    EditorToolWorld m_w;
    WorldCel* m_cel;
    int32_t m_last = -1;
    bool m_joined = false;
};

// Lays a chain of stretches of its tab's asset (the track tab's track, or the
// spline tab's road, fence or other spline), a point a click. The first
// click starts the chain: at the vertex under the pointer whose track the
// asset may join (TrackPicking::PickVertex with the asset as filter), else at
// the point pressed. Each next click adds a point
// there (or at such a vertex) and joins it to the chain's last one with a new
// stretch of the asset on the current layer, in one undo step a stretch
// (the new vertices, the stretch, the links of the vertices it joins). A
// click back on the chain's last point ends the chain; the next click starts
// a new one. A bridge asset lays a bridge with the tracks its spec carries, in
// the same step; a bridge that is track or carries track is the track tab's.
// Nothing is laid for an asset that is not of the tool's kind (track on the
// spline tab, a road on the track tab), on a locked or hidden layer (a press on
// a locked route asks to unlock), or without a target.
class SplineAddTool final : public WorldEditorTool
{
public:
    // track: the track tab's tool (tool 43), else the spline tab's (28).
    SplineAddTool(EditorToolWorld world, WorldCel* cel, bool track) : m_w(world), m_cel(cel), m_track(track) {}
    int32_t GetID() const override { return m_track ? EditorToolIds::kTrackAdd : EditorToolIds::kSplineAdd; }
    void Update(float) override {}
    void Press() override;
    void Drag() override {}
    void Release() override {}

    // Points closer than this to the chain's last one add nothing.
    static constexpr float kShortest = 1.0f;
    // The next click starts a new chain.
    void EndChain();
    bool HasChain() const { return m_started; }
    // The stretch the last press laid (kWorldNoId when none).
    uint32_t GetLastStretch() const { return m_lastStretch; }

private:
    int32_t Tab() const { return m_track ? EditorToolIds::kTrackTab : EditorToolIds::kSplineTab; }
    // Whether the asset is one this tool lays; logs why not.
    bool Lays(const KUID& kuid) const;
    // The vertex under the pointer that a stretch of the asset may join (-1 none).
    int32_t JoinableVertex(const WorldCoordinate& at, const KUID& kuid) const;
    // A new bridge on the layer from one vertex to the other (kWorldNoId when none could be).
    uint32_t ConnectBridge(uint32_t from, uint32_t to, uint8_t layer);

    EditorToolWorld m_w;
    WorldCel* m_cel;
    bool m_track;
    bool m_started = false;
    int32_t m_fromVertex = -1; // the chain's last vertex (-1: its first point, not yet a vertex)
    WorldCoordinate m_from;    // the chain's last point
    uint32_t m_lastStretch = kWorldNoId;
};
