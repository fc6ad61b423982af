#pragma once

#include "kuid/KUID.h"
#include "module/ModuleClosePoster.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Zel {
class Bitmap;
}
class BehaviorList;
class DlgAddLayer;
class MapKindBase;
class MapKindWorld;
class ProfileEditServices;
class GroundEditorCamera;
class DlgMap;
class DlgMergeRoute;
class DlgProperties;
class DlgReplace;
struct WorldCoordinate;
class DlgSaveRoute;
class DlgUnlockRoute;
class DlgNewMap;
class DlgFindObject;
class DlgOrigin;
class DlgEditWorld;
class WorldEditWorldServices;
class FindObjectCamera;
class GSRouter;
class PropertyScriptCalls;
class PropertiesSubject;
struct UndoItemRef;
class EditorSearchPanelServices;
class EditorUndo;
class WorldReplaceServices;
class GroundBrushTool;
class LayerDialogWindow;
class LayerPanel;
class ObjectAddTool;
class ObjectDeleteTool;
class PaintDrawTool;
class Planner;
class W2WorldState;
class W2WorldStateLoadSave;
class WorldEditorTool;
class WorldLayerServices;
class WorldRouteSave;

// Switches on, once, what an edited world needs beyond the program's own
// services: its ground and track parts (wrapping the member services installed
// before), the route's track and ground files, the undo records of track
// items, and the map objects' part, files and undo records.
void InstallEditorWorldServices();

// The route editor's composition root: a world of its own (on its thread)
// with the route (and session) loaded by the world's loader, the editor module
// over it, the editor's tools offered on their tabs, and the dialogs' adapters
// over the same world. Messages that would go to a window are kept (and
// logged) until the editor has windows.
//
// Threads: construct, Open and destroy on one thread; everything the world
// holds is touched only inside Run, on the world's thread.
class EditorRouteSession
{
public:
    // The interface text of a "$" key (the key itself when none is given).
    using Localiser = std::function<std::string(const std::string& key)>;

    explicit EditorRouteSession(Localiser localise = nullptr);
    ~EditorRouteSession();
    EditorRouteSession(const EditorRouteSession&) = delete;
    EditorRouteSession& operator=(const EditorRouteSession&) = delete;

    // Where the editor's close goes ("close-holvar-interface-module"; none:
    // the editor's module cannot close). Before Open.
    void SetClosePoster(ModuleClosePoster::Poster poster) { m_closePoster = std::move(poster); }
    // Where the save dialogs' route thumbnail is captured from: fills the
    // bitmap with the 3-D view's picture (32-bit), false without one (none:
    // no thumbnail). Called on the world's thread. Before Open.
    using ThumbnailSource = std::function<bool(Zel::Bitmap& picture)>;
    void SetThumbnailSource(ThumbnailSource source) { m_thumbnails = std::move(source); }
    // Loads the route (and the session, unless null) and makes the editor;
    // false with the reason when the route does not load. Once per session.
    bool Open(const KUID& route, const KUID& session, std::string& error);
    // A new route instead: no route asset (the save makes one), its own map
    // info, the route's default layer and one flat section at the origin,
    // painted with kNewRouteGround when that is installed. Once per session.
    bool OpenNew(std::string& error);
    // The ground texture a new route starts with: the installation's grass.
    static constexpr KUID kNewRouteGround{-1, 990008, 127};

    // Runs the body on the world's thread and waits for it (at most the
    // limit); false when it was refused or did not end in time.
    bool Run(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(20));

    // Null before Open; the editor's parts are the world thread's.
    W2WorldState* GetWorld() const { return m_world.get(); }
    Planner* GetEditor() const;
    WorldLayerServices* GetLayerServices() const;
    WorldRouteSave* GetRouteSave() const;
    // The tool a tab offers by id, null when none.
    WorldEditorTool* GetTool(int32_t tab, int32_t id) const;
    // The merge dialog over a second world of its own holding the source
    // route (the route chooser's pick); its clicks, and so the merge, run
    // inside Run. Null with the reason when the source does not load or a
    // merge dialog is open. A confirmed merge copies the source's ground
    // through the terrain's section records, marks the route modified and
    // refreshes the layer lists.
    DlgMergeRoute* OpenMerge(const KUID& source, std::string& error);
    // Drops the merge dialog and its world (also when the session ends).
    void CloseMerge();
    DlgMergeRoute* GetMerge() const;
    // The route chooser a merge starts with: the installed routes, the open
    // one selected; an accepted route is kept for TakeChosenMergeRoute. The
    // open one again while it is open. World thread.
    DlgMap* OpenRouteChooser();
    // The route the last chooser accepted (null when none), forgotten once
    // taken. World thread.
    KUID TakeChosenMergeRoute();
    // The layer whose contents the layer panel's delete question chose to
    // merge into another (-1 when none), forgotten once taken. World thread.
    int32_t TakeMergeIntoLayer();
    // The route save dialog over the edited world and the asset index; its
    // answer is carried out by WorldRouteSave (a new asset under the typed
    // name, or one the user owns). A route without a thumbnail gets one from
    // the thumbnail source. Null before Open or while one is open. World thread.
    DlgSaveRoute* OpenSaveRoute();
    // The route the last confirmed save dialog left the world holding (null
    // when it failed, with the reasons among the messages). World thread.
    KUID GetLastSavedRoute() const;
    // The editor's camera (null: none): the ground writes the bookmark file
    // with it after each save, and the search panel's bookmarks go to, set and
    // clear the ground's ten bookmarks with it. World thread.
    void SetEditorCamera(GroundEditorCamera* camera);
    // One of the editor's named commands the search panel runs
    // (SearchPanelHost::RunEditorCommand: "com_menu_search_panel" ...): the
    // body runs on the world thread; a null body takes the name away. A name
    // that has no body is logged as not offered. Nothing before Open.
    void SetEditorCommand(const std::string& name, std::function<void()> body);
    // The properties dialog of the placed object nearest the point (within
    // the radius, any layer): its name, layer and bound layer, accepted in one
    // undo step (a change that touches a locked route asks to unlock first);
    // warnings are kept, and a new name that the script router knows already
    // is asked about (TakePropertiesQuestion). Null with the reason
    // when no object is there. An open one is closed (cancelled) first. World thread.
    DlgProperties* OpenProperties(const WorldCoordinate& at, float radius, std::string& error);
    // The properties dialog of the track vertex that shows nearest the point
    // (the pointer's target) on the world camera's screen, as the track tools
    // pick it (TrackPicking::PickVertex): its superelevation through the page
    // of the world's vertex properties library (disabled without it), a
    // changed page accepted in one undo step. Null with the reason when no
    // vertex shows there. An open properties dialog is closed (cancelled)
    // first. World thread.
    DlgProperties* OpenVertexProperties(const WorldCoordinate& at, std::string& error);
    // The same for the vertex of the id (one a pick found).
    DlgProperties* OpenVertexPropertiesOf(uint32_t vertexId, std::string& error);
    // The properties dialog of the track stretch that shows nearest the point
    // on the screen (editortools::PickTrackUnderPointer over the shown
    // layers, bridges and carried track too): its name, layer and bound
    // layer, and for rail track whose spec reads a track condition the page
    // of the world's track properties library (none for other track, or
    // without the library). Null with the reason when no stretch shows there.
    // An open properties dialog is closed (cancelled) first. World thread.
    DlgProperties* OpenStretchProperties(const WorldCoordinate& at, std::string& error);
    // The properties dialog of what shows at the point (the pointer's
    // target: the ground under it) from the world camera's eye (its focus):
    // the placed object whose meshes the ray from the eye through the point
    // meets first (editortools::ObjectUnderPointer, on the shown layers), else
    // the nearer in plan of the track vertex and the stretch that show at the
    // point on the screen (the vertex at the same distance). Null with the
    // reason when nothing is there. World thread.
    DlgProperties* OpenPropertiesNearest(const WorldCoordinate& at, std::string& error);
    // The new-layer dialog over the layer services: a named layer of the
    // chosen container in one undo step, which becomes the current layer.
    // An open one is closed first. Null before Open. World thread.
    DlgAddLayer* OpenAddLayer();
    // The layer panel's world side over the editor and the layer services
    // (null before Open). World thread.
    LayerPanel* GetLayerPanel() const;
    // The open route's properties dialog (name, session name, description,
    // region, scale, units, thumbnail from the thumbnail source): accepted
    // they stay and mark the route modified, cancelled the names, region,
    // scale and units go back. An open one is cancelled first. Null before
    // Open. World thread.
    // isNew: the new-route dialog ("planner/NewMap.txt") of a route opened
    // by OpenNew, whose every close confirms; confirmed runs (on the world's
    // thread) once the values are written.
    DlgNewMap* OpenRouteProperties(bool isNew = false, std::function<void()> confirmed = nullptr);
    // The find-object dialog over the world's placed objects (the editor's
    // world holds no trains), the camera it puts back on cancel, and where a
    // choice goes (the placed object's id). An open one is closed first.
    // Null before Open. World thread.
    using FoundObject = std::function<void(uint32_t id)>;
    DlgFindObject* OpenFindObject(FindObjectCamera* camera, FoundObject found);
    // The origin dialog over the world's geographic origin (the ground's) and
    // the route's region: written on confirm, which marks the route modified
    // and moves the season to the new latitude. An open one is dropped first.
    // Null before Open. World thread.
    DlgOrigin* OpenOrigin();
    // The edit world dialog over the world's environment, the ground's water,
    // road traffic and the world origin (WorldEditWorldServices); its changes
    // take effect at once. An open one is dropped first. Null before Open.
    // World thread.
    DlgEditWorld* OpenEditWorld();
    // Its services (null until the first OpenEditWorld): the origin window
    // and the reset question it asks for. World thread.
    WorldEditWorldServices* GetEditWorldServices() const;
    // The unlock question the editor opened when a change touched the locked
    // route (null when none is open). World thread.
    DlgUnlockRoute* GetOpenUnlock() const;
    // The question the open properties dialog asked last (before taking a
    // name another object holds): its text, its button flags and what its
    // first button does (applies the dialog's changes; nothing once that
    // dialog has gone). False when none waits; taking it clears it. World thread.
    struct PropertiesQuestion
    {
        std::string text;
        int32_t flags = 0;
        std::function<void()> confirm;
    };
    bool TakePropertiesQuestion(PropertiesQuestion& out);
    // The placed objects and the track take their layers' hidden and locked
    // bits as the table now holds them (after an undo or redo). World thread.
    void RefreshLayerStates();
    // The asset search panel's services over the editor and the global asset
    // index (null before Open): a chosen asset selects its tab's tool with the
    // asset on the tab; bookmarks need the editor's camera (SetEditorCamera).
    EditorSearchPanelServices* GetSearchPanelServices() const;
    // The replace dialog's services over the edited world (null before Open);
    // its yes/no questions are answered "no" (no window to ask).
    WorldReplaceServices* GetReplaceServices() const;
    // The replace dialog over the replace services (an open one is dropped
    // first); the editor's area-cleared watcher lets its area button go.
    // Null before Open. World thread.
    DlgReplace* OpenReplace();
    // The delete-missing-assets command, once confirmed (world thread): map
    // objects whose asset is missing go, then track whose asset is missing
    // or is the built-in default track, with the vertices left without links
    // or objects; the undo history of both kinds is cleared and the route
    // counts as modified. The objects and stretches deleted.
    uint32_t DeleteMissingAssets();
    // The session rules dialog's services over the edited world (null before
    // Open): the session's name and description, and its changed flag set on
    // accept; the editor drives nothing.
    ProfileEditServices* GetProfileEditServices() const;
    // The edited session's rules: the world's rules part (null when it has
    // none), or what the source set gives. World thread.
    BehaviorList* GetSessionRules() const;
    using RulesSource = std::function<BehaviorList*(W2WorldState& world)>;
    void SetSessionRulesSource(RulesSource source) { m_rulesSource = std::move(source); }
    // The router whose name table says which script names are taken (the
    // properties dialog's name check): the world's script router, or what
    // the source gives. Called on the world's thread.
    using RouterSource = std::function<GSRouter*(W2WorldState& world)>;
    void SetScriptRouterSource(RouterSource source) { m_routerSource = std::move(source); }
    GSRouter* GetScriptRouter() const;
    // Where the vertex and stretch dialogs' library scripts come from: the
    // world's script library of the KUID, or what the source gives. World thread.
    using LibrarySource = std::function<std::unique_ptr<PropertyScriptCalls>(W2WorldState& world, const KUID& library)>;
    void SetLibraryScriptSource(LibrarySource source) { m_librarySource = std::move(source); }
    // The messages the adapters showed, in order.
    std::vector<std::string> GetMessages() const;

private:
    // What the properties dialog asks of the world as it opens. World thread.
    void PrepareForProperties();
    // The placed object's properties dialog (its script's page, when it has one).
    DlgProperties* ShowObjectProperties(MapKindBase& object);
    // The properties dialog over a subject found by one of the Open calls:
    // its window, its undo step's item and the name it starts with.
    DlgProperties* ShowProperties(std::unique_ptr<PropertiesSubject> subject, const UndoItemRef& item,
                                  const std::string& name);

    struct Parts;
    struct Merge;
    class Window;
    class MergeHost;
    class SaveHost;
    class SearchHost;
    class ReplaceWindow;
    class PropertiesWindow;
    class UnlockWindow;
    class RoutePropertiesHost;
    class FindWorld;
    class ProfileHost;

    // Makes the world, runs load on its thread (false with the reason:
    // nothing more is made), then the editor and its parts over it.
    // newMap: the editor is told its route is new (WorldEditor::SetNewMap).
    bool Build(const std::function<bool(W2WorldStateLoadSave& files)>& load, std::string& error, bool newMap = false);
    // One layer's objects and track after its hidden or locked bit changed.
    void OnLayerFlagsChanged(uint8_t id);
    static bool RunOn(W2WorldState& world, const std::function<void()>& body, std::chrono::seconds limit);

    Localiser m_localise;
    ModuleClosePoster::Poster m_closePoster;
    ThumbnailSource m_thumbnails;
    RulesSource m_rulesSource;
    RouterSource m_routerSource;
    LibrarySource m_librarySource;
    // The kinds' part of the edited world, before the world so that it goes
    // after it: without it a route's trackside objects, signals, junction
    // levers, crossings and turntables would not load (nor be saved again).
    std::unique_ptr<MapKindWorld> m_kinds;
    std::unique_ptr<W2WorldState> m_world;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<Merge> m_merge;
};
