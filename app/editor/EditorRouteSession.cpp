/*
 * Builds a world for editing around a route and hands out the editor's tools and dialogs over it.
 * Open and OpenNew both go through Build, which makes the world, loads it on the world's own
 * thread by way of Run and then fills Parts with the module, tools and services that the later
 * Open... methods draw on. The dialogs talk to small host classes instead of windows: their texts
 * gather in Window's message list, while a pending question, layer merge or chosen route waits for
 * a Take... call. A merge loads a second world beside the first. Teardown closes the merge first,
 * then drops dialogs, services, tools and module on the world's thread, and last the world and its
 * kinds.
 */
#include "EditorRouteSession.h"

#include "EditorWorldJobs.h"

#include "AppEditorPropertyScripts.h"
#include "AppMapObjects.h"
#include "Objects.h"
#include "clock/AppClock.h"
#include "files/HolvarAssetAccessor.h"
#include "graph/LayerTable.h"
#include "graph/TrackStretch.h"
#include "graph/TrackUndoItems.h"
#include "graph/TrackVertex.h"
#include "graph/WorldCel.h"
#include "ground/GroundTrackShaper.h"
#include "stretchmesh/TrackMeshSpecServices.h"
#include "stretchmesh/TrackMeshWorldMembers.h"
#include "groundedit/EditorGroundEffectors.h"
#include "image/ZelBitmap.h"
#include "graph/TrackWorldFiles.h"
#include "graph/TrackWorldMembers.h"
#include "ground/GroundWorldFiles.h"
#include "ground/Ground.h"
#include "ground/GroundBookmarks.h"
#include "ground/GroundWorldMember.h"
#include "vertices/GroundVertexAccessor.h"
#include "persistence/W2TrackFiles.h"
#include "kinds/SpecKinds.h"
#include "layers/LayerDialogs.h"
#include "layers/LayerPanel.h"
#include "layers/WorldLayerServices.h"
#include "merge/DlgMap.h"
#include "merge/DlgMergeRoute.h"
#include "merge/WorldRouteChooserServices.h"
#include "find/DlgFindObject.h"
#include "origin/DlgOrigin.h"
#include "origin/WorldOriginServices.h"
#include "world/DlgEditWorld.h"
#include "EditorWorldSettings.h"
#include "objects/MapKindBase.h"
#include "objects/MapKindWorld.h"
#include "properties/DlgProperties.h"
#include "properties/MapObjectSubject.h"
#include "properties/VertexSubject.h"
#include "properties/WorldPropertiesServices.h"
#include "undo/UndoItemRef.h"
#include "merge/MergeGroundCopy.h"
#include "merge/WorldMergeRouteServices.h"
#include "log/ZelLogChannel.h"
#include "module/Planner.h"
#include "persistence/W2AssetServices.h"
#include "persistence/W2WorldStateLoadSave.h"
#include "index/AssetIndex.h"
#include "results/ResultsLog.h"
#include "results/ResultsLogEntry.h"
#include "save/SaveDialogs.h"
#include "save/WorldRouteSave.h"
#include "save/WorldSaveDialogServices.h"
#include "replace/WorldReplaceServices.h"
#include "route/DlgNewMap.h"
#include "route/UnlockRouteOpener.h"
#include "route/WorldNewMapServices.h"
#include "route/WorldUnlockRouteServices.h"
#include "rules/BehaviorList.h"
#include "rules/WorldProfileEditServices.h"
#include "world/GSOWorldDriverLists.h"
#include "context/HolvarScriptContext.h"
#include "exceptions/GSOWorldScriptMembers.h"
#include "router/GSRouter.h"
#include "search/EditorSearchPanelServices.h"
#include "state/W2WorldState.h"
#include "graph/TrackPicking.h"
#include "tools/EditorTools.h"
#include "tools/EditorWaterTools.h"
#include "undo/UndoHistory.h"
#include "graph/TrackEditorQueries.h"

#include <cmath>
#include <mutex>

namespace editorsession {

// The ground part of an edited world; every other part to the services
// installed before.
class GroundMembers final : public W2ChainedMemberServices
{
public:
    using W2ChainedMemberServices::W2ChainedMemberServices;

protected:
    // Null tells the chain that this kind is not made here, so the services passed to the
    // constructor are asked next. A new member is handed over with plain new; this class keeps no
    // pointer to it.
    W2WorldMember* CreateOwnMember(W2WorldMemberKind kind, W2WorldState&) override
    {
        return kind == W2WorldMemberKind::Ground ? new GroundWorldMember() : nullptr;
    }
};


} // namespace editorsession

// Build calls this before it makes a world, because a world gets its members from the services
// installed here. Later calls do nothing, and a second thread arriving during the first call waits
// in call_once until the installation is done.
void InstallEditorWorldServices()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The edited track builds its meshes with the specs' own services.
        TrackMeshWorldMembers::InstallForProgram();
        InstallMapObjectServices();
        // The adapters are static because the installed pointers must stay valid for the rest of
        // the program. Get has to be read before Install below: ground then wraps the earlier
        // services and track wraps ground. Read afterwards, it would return track itself and the
        // chain would run in a circle.
        static editorsession::GroundMembers ground(W2WorldMemberServices::Get());
        static TrackWorldMembers track(&ground, nullptr);
        W2WorldMemberServices::Install(&track);
        static TrackWorldFiles trackFiles;
        // A program that has installed its own track files keeps them; the same goes for the
        // ground files below.
        if (!W2TrackFiles::IsInstalled())
            W2TrackFiles::Install(&trackFiles);
        static GroundWorldFiles groundFiles;
        if (!W2GroundFiles::IsInstalled())
            W2GroundFiles::Install(&groundFiles);
        TrackUndoItems::Install();
    });
}

// The window side of the adapters until the editor has windows: messages are
// kept and logged, merges into a layer are not started.
class EditorRouteSession::Window final : public LayerDialogWindow
{
public:
    // The localiser is held by reference, so it must outlive the window. Build passes the
    // session's own m_localise; a temporary would dangle.
    explicit Window(const Localiser& localise) : m_localise(localise) {}

    // The delete question's merge: its layer waits for the owner's prompt (TakeMergeIntoLayer).
    void StartMergeIntoLayer(uint8_t id) override { mergeFrom = id; }
    // Layer ids are uint8_t, 0 to 255, so -1 can stand for "no request". A second request made
    // before the first is taken replaces it.
    int32_t mergeFrom = -1;
    void ShowMessage(const std::string& text, int32_t) override { Keep(text); }
    double Now() const override { return AppClock::Get(); }
    // Without a localiser the key itself serves as the text, so messages can still be told apart.
    std::string Localise(const std::string& key) const override { return m_localise ? m_localise(key) : key; }

    // Hands out a copy made under the lock, so a caller on another thread can read it while the
    // world's thread goes on adding messages.
    std::vector<std::string> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_messages;
    }

    // The common end of the hosts' messages. The log line is written before the lock is taken, so
    // logging does not hold up a reader. The list keeps its messages as long as the window lives.
    void Keep(const std::string& text)
    {
        Zel::LogProgress("EditorRouteSession::ShowMessage> %s", text.c_str());
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.push_back(text);
    }

private:
    const Localiser& m_localise;
    // Mutable so that the const Messages can lock it too.
    mutable std::mutex m_lock;
    std::vector<std::string> m_messages;
};

// The merge dialog's window side: warnings are kept (a question is answered
// "cancel", as there is no window to ask), the ground copy runs over both
// worlds' grounds, and a merge marks the route modified and refreshes the
// editor's layer lists.
class EditorRouteSession::MergeHost final : public MergeRouteHost
{
public:
    // Both worlds, the editor and the window are held by reference, so this host has to go before
    // any of them; CloseMerge drops it ahead of the source world.
    MergeHost(W2WorldState& destination, W2WorldState& source, Planner& editor, Window& window)
        : m_destination(destination), m_source(source), m_editor(editor), m_window(window)
    {
    }
    // The confirm callback is left uncalled, which is what makes the answer a "cancel". A warning
    // id is added in brackets: the text "Layers differ" with the id "w1" is kept as "Layers differ
    // (w1)".
    void ShowWarning(const std::string& text, const std::string& warningId, MergeRouteServices::Confirm) override
    {
        m_window.Keep(warningId.empty() ? text : text + " (" + warningId + ")");
    }
    void CopyGround(int16_t offsetX, int16_t offsetY) override
    {
        // Either world may lack a ground. Then nothing is copied and the merge goes on without it.
        Ground* from = GroundWorldMember::FindGround(m_source);
        Ground* into = GroundWorldMember::FindGround(m_destination);
        if (!from || !into)
            return;
        const int32_t copied = CopyMergeGround(*from, *into, offsetX, offsetY);
        Zel::LogProgress("EditorRouteSession::CopyGround> %d of %d sections at (%d, %d)", copied,
                         from->CountSections(), int(offsetX), int(offsetY));
    }
    void OnMerged() override
    {
        // The flag goes on the destination's history, as that is the route the merge has changed;
        // the source world is thrown away by CloseMerge. A world without a history simply skips
        // this step.
        if (UndoHistory* history = m_destination.GetUndoHistory())
            history->SetRouteModified(true);
        m_editor.OnLayersChanged();
    }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void CloseWindow() override {}

private:
    W2WorldState& m_destination;
    W2WorldState& m_source;
    Planner& m_editor;
    Window& m_window;
};

// The save dialogs' window side: the thumbnail from the source's picture
// (none without one), a cancelled save calls off the editor's pending quit,
// and closing drops the dialog later.
class EditorRouteSession::SaveHost final : public SaveDialogHost
{
public:
    SaveHost(Planner& editor, Window& window, const ThumbnailSource& thumbnails)
        : m_editor(editor), m_window(window), m_thumbnails(thumbnails)
    {
    }
    // Answers at once, inside the call. The picture is a local, so the pointer given to the
    // callback is valid just until the callback returns; whoever wants to keep the image must copy
    // it.
    void CaptureThumbnail(SaveDialogServices::CaptureCallback callback) override
    {
        if (!callback)
            return;
        Zel::Bitmap picture;
        // The order of the tests matters: the source has to be set before it is called, and that
        // call fills the picture, so its pixels can be checked only afterwards. If any test fails,
        // the callback still runs and gets null.
        callback(m_thumbnails && m_thumbnails(picture) && picture.Pixels() ? &picture : nullptr);
    }
    void CancelPendingExit() override { m_editor.SetExitPending(false); }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void SetHidden(bool) override {}
    void TakeFocus() override {}
    // Takes note and no more, because the dialog itself may be the caller and must not be
    // destroyed in the middle of its own method. OpenSaveRoute drops it the next time it runs.
    void CloseWindow() override { closed = true; }

    // While this is false, OpenSaveRoute refuses to open a second save dialog.
    bool closed = false;

private:
    Planner& m_editor;
    Window& m_window;
    const ThumbnailSource& m_thumbnails;
};

// The search panel's application side: the interface clock, messages kept,
// the editor's named commands its owner offers (SetEditorCommand), and the
// ground's bookmarks through the editor's camera (none without one).
class EditorRouteSession::SearchHost final : public SearchPanelHost
{
public:
    SearchHost(Window& window, W2WorldState& world) : m_window(window), m_world(world) {}
    // Borrowed, and set through SetEditorCamera. Without it Bookmark reports a message instead of
    // acting, while IsBookmarkSet needs just the ground.
    GroundEditorCamera* camera = nullptr;
    double Now() override { return AppClock::Get(); }
    void RefreshAssetLists() override {}
    void ShowMessage(const std::string& text, int32_t) override { m_window.Keep(text); }
    // Looks the command up by name and runs it here and now. A null name, an unknown name and an
    // empty body all end in the same "not offered" message.
    void RunEditorCommand(const char* command) override
    {
        // The null test comes first because find would build a std::string from the pointer, which
        // is undefined for null.
        const auto found = command ? commands.find(command) : commands.end();
        // Calling an empty std::function throws, so an entry without a body counts as not offered.
        if (found == commands.end() || !found->second) {
            m_window.Keep(std::string("EditorRouteSession::RunEditorCommand> not offered: ") + (command ? command : ""));
            return;
        }
        // A copy: the body may take its own name away.
        const std::function<void()> body = found->second;
        body();
    }
    // Filled and emptied by SetEditorCommand.
    std::map<std::string, std::function<void()>> commands;
    bool IsBookmarkSet(int32_t bookmark) override
    {
        Ground* ground = GroundWorldMember::FindGround(m_world);
        return ground && ground->GetBookmark(bookmark).set;
    }
    // One message covers three cases: no ground, no camera, or an index outside 0 to
    // kBookmarkCount - 1.
    void Bookmark(int32_t bookmark, SearchPanelServices::BookmarkOp op) override
    {
        Ground* ground = GroundWorldMember::FindGround(m_world);
        if (!ground || !camera || bookmark < 0 || bookmark >= Ground::kBookmarkCount) {
            m_window.Keep("EditorRouteSession::Bookmark> no camera for bookmark " + std::to_string(bookmark));
            return;
        }
        // This is a local copy, so a change to it reaches the ground only when SetBookmark stores
        // it.
        GroundBookmark mark = ground->GetBookmark(bookmark);
        switch (op) {
        // Going to a bookmark that was not set leaves the camera where it is, without a message.
        case SearchPanelServices::BookmarkOp::Go:
            if (mark.set)
                camera->PlaceCamera(mark.position, mark.values);
            break;
        case SearchPanelServices::BookmarkOp::Set:
            // The camera writes its place and values into the copy, which is then marked as set
            // and stored. Without the mark, Go would later ignore it.
            camera->GetCamera(mark.position, mark.values);
            mark.set = true;
            ground->SetBookmark(bookmark, mark);
            break;
        case SearchPanelServices::BookmarkOp::Clear:
            ground->SetBookmark(bookmark, GroundBookmark());
            break;
        }
    }
    void FocusEditorLayer() override {}

private:
    Window& m_window;
    W2WorldState& m_world;
};

// The replace dialog's window side: texts, the clock and messages; a
// question is answered "no", as there is no window to ask.
class EditorRouteSession::ReplaceWindow final : public ReplaceHost
{
public:
    ReplaceWindow(Window& window, Planner& editor) : m_window(window), m_editor(editor) {}
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    double Now() const override { return AppClock::Get(); }
    void ShowMessage(const std::string& text) override { m_window.Keep(text); }
    // The answer comes before this method returns, so the asker must be ready for its callback to
    // run inside the call.
    void AskYesNo(const std::string& text, std::function<void(bool)> onAnswer) override
    {
        m_window.Keep(text);
        if (onAnswer)
            onAnswer(false);
    }
    void SetBusyCursor(bool) override {}
    // The area button pressed chooses the area tool; let go, the marked area goes.
    void SelectAreaTool(bool on) override
    {
        // Releasing the button clears the marked area, and the editor's area-cleared watcher, set
        // in OpenReplace, passes a cleared area on to the dialog.
        if (on)
            m_editor.SelectTool(EditorToolIds::kTopologyTab, EditorToolIds::kAreaSelect);
        else
            m_editor.ClearSelectedArea();
    }

private:
    Window& m_window;
    Planner& m_editor;
};

// The properties dialog's window side: the world made ready as the dialog
// opens (its preparation), a script name is taken when the world's script
// router knows a node of it, warnings and questions are kept, the last
// question waits for the module's window (TakePropertiesQuestion), and a
// close noted.
class EditorRouteSession::PropertiesWindow final : public PropertiesHost
{
public:
    // The preparation is passed in as a function, so this class needs no knowledge of the session;
    // ShowProperties hands over a call to PrepareForProperties.
    PropertiesWindow(Window& window, GSRouter* router, std::function<void()> prepare)
        : m_window(window), m_router(router), m_prepare(std::move(prepare))
    {
    }
    void PrepareWorld() override
    {
        if (m_prepare)
            m_prepare();
    }
    // Without a router there are no nodes to clash with, so a name then counts as free.
    bool IsScriptNameTaken(const std::string& name) const override
    {
        return m_router && m_router->FindNodeByName(name.c_str()) != nullptr;
    }
    void ShowWarning(const std::string& text) override { m_window.Keep(text); }
    // The text goes to the message list and the whole question, with its confirm callback, is held
    // for TakePropertiesQuestion. There is room for one: a further question replaces one not yet
    // taken, and the earlier callback is then dropped without being called.
    void ShowMessageBox(const std::string& text, int32_t flags, PropertiesServices::Confirm confirm) override
    {
        m_window.Keep(text);
        question = PropertiesQuestion{text, flags, std::move(confirm)};
        asked = true;
    }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void CloseWindow() override { closed = true; }

    bool closed = false;
    // True while question holds one that has not been taken. TakePropertiesQuestion lowers it.
    bool asked = false;
    PropertiesQuestion question;

private:
    Window& m_window;
    // Borrowed from the world. ShowProperties fetches it anew for each page.
    GSRouter* m_router;
    std::function<void()> m_prepare;
};

// The unlock question's window side: the results of a failed clone are kept.
class EditorRouteSession::UnlockWindow final : public UnlockRouteWindow
{
public:
    explicit UnlockWindow(Window& window) : m_window(window) {}
    // Each entry's text is copied into a string of its own, since the log belongs to the caller
    // and the messages stay longer.
    void ShowResults(ResultsLog& log) override
    {
        for (uint32_t i = 0; i < log.GetEntryCount(); ++i)
            m_window.Keep(std::string(log.GetEntry(i).text.View()));
    }
    void PlaySound(const std::string&) override {}
    void CloseWindow() override {}

private:
    Window& m_window;
};

// The route properties dialog's window side: the thumbnail is the source's
// picture (none without one), the route info keeps it for the next save.
class EditorRouteSession::RoutePropertiesHost final : public NewMapHost
{
public:
    RoutePropertiesHost(Window& window, const ThumbnailSource& thumbnails) : m_window(window), m_thumbnails(thumbnails)
    {
    }
    void CaptureThumbnail(NewMapServices::CaptureCallback callback) override
    {
        if (!callback)
            return;
        Zel::Bitmap picture;
        // As in SaveHost, the pointer lasts for the length of the callback, and a missing source,
        // a failed capture or a picture without pixels gives null.
        callback(m_thumbnails && m_thumbnails(picture) && picture.Pixels() ? &picture : nullptr);
    }
    void SetSaveThumbnail(const RouteInfo&) override {}
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void SetHidden(bool) override {}
    void CloseWindow() override {}

private:
    Window& m_window;
    const ThumbnailSource& m_thumbnails;
};

// The session rules dialog's host in the editor: its texts; no driver runs.
class EditorRouteSession::ProfileHost final : public ProfileEditHost
{
public:
    explicit ProfileHost(Window& window) : m_window(window) {}
    bool IsDriving() const override { return false; }
    std::string Localise(const std::string& key) const override { return m_window.Localise(key); }
    void CloseWindow() override {}

private:
    Window& m_window;
};

// The find-object dialog's world: the object list's slots by id, each
// placed object a map object with its own kind flags; no trains.
class EditorRouteSession::FindWorld final : public FindObjectWorld
{
public:
    explicit FindWorld(W2WorldState& world) : m_world(world) {}
    // An upper bound on the ids, not a count of objects: slots in between may be empty, and
    // GetObjectAt answers false for those. A world without an object list gives 0.
    size_t GetObjectCount() const override
    {
        Objects* objects = Objects::Find(&m_world);
        return objects ? objects->GetList().GetIdBound() : 0;
    }
    // The slot index doubles as the object's id, so the id put in here can be passed to HasObject
    // and reaches the callback of OpenFindObject unchanged. On false the output is left untouched.
    bool GetObjectAt(size_t index, Object& object) const override
    {
        const MapKindBase* item = At(index);
        if (!item)
            return false;
        object.id = uint32_t(index);
        // The object's own flags stay in place; the map object bit is added to them.
        object.flags = item->GetFlags() | DlgFindObject::kMapObjectBit;
        object.displayName = item->GetDisplayName();
        return true;
    }
    size_t GetTrainCount() const override { return 0; }
    bool GetTrainAt(size_t, Train&) const override { return false; }
    bool HasObject(uint32_t id) const override { return At(id) != nullptr; }
    bool HasTrain(uint32_t) const override { return false; }

private:
    // The list is looked up on each call rather than remembered. The bound is checked before the
    // slot is read: with a bound of 5, index 4 is read and index 5 gives null. The cast also gives
    // null for an empty slot or an item that is not a MapKindBase.
    const MapKindBase* At(size_t index) const
    {
        Objects* objects = Objects::Find(&m_world);
        return objects && index < objects->GetList().GetIdBound()
                   ? dynamic_cast<const MapKindBase*>(objects->GetList().GetItem(uint32_t(index)))
                   : nullptr;
    }
    W2WorldState& m_world;
};

// A merge's world and dialog; the world outlives the dialog's services.
struct EditorRouteSession::Merge
{
    // The source's kinds, so that its trackside objects load; gone after the world.
    std::unique_ptr<MapKindWorld> kinds;
    // Members are destroyed in reverse order of declaration: dialog, services, host, world and
    // last the kinds. Moving a line here changes that order.
    std::unique_ptr<W2WorldState> world;
    // The host, services and dialog are made on the edited world's thread, not on the source's,
    // and CloseMerge drops them there.
    std::unique_ptr<MergeHost> host;
    std::unique_ptr<WorldMergeRouteServices> services;
    std::unique_ptr<DlgMergeRoute> dialog;
};

// The world thread's parts, made and dropped there (tools before the module).
struct EditorRouteSession::Parts
{
    // Declared first so that it is destroyed last among the parts; the hosts below hold references
    // to it.
    std::unique_ptr<Window> window;
    // The world's interface module (the world owns it), set down before the session's world goes.
    Planner* editor = nullptr;
    // Owns a tool whose bare pointer the editor was given by AddTool. The tab is stored beside it
    // because GetTool matches on tab and id together.
    struct Offered
    {
        int32_t tab;
        std::unique_ptr<WorldEditorTool> tool;
    };
    std::vector<Offered> tools;
    std::unique_ptr<WorldLayerServices> layers;
    std::unique_ptr<DlgAddLayer> addLayer;
    std::unique_ptr<LayerPanel> layerPanel;
    // The unlock request (installed in the editor) and its services.
    std::unique_ptr<UnlockWindow> unlockWindow;
    std::unique_ptr<WorldUnlockRouteServices> unlockServices;
    std::unique_ptr<UnlockRouteOpener> unlock;
    // The open route properties dialog, its services and host (dialog first to go).
    std::unique_ptr<RoutePropertiesHost> routeHost;
    std::unique_ptr<WorldNewMapServices> routeServices;
    std::unique_ptr<DlgNewMap> routeProperties;
    std::unique_ptr<FindWorld> findWorld;
    std::unique_ptr<ProfileHost> profileHost;
    std::unique_ptr<WorldProfileEditServices> profile;
    std::unique_ptr<DlgFindObject> find;
    // The open origin dialog and its services (dialog first to go).
    std::unique_ptr<WorldOriginServices> originServices;
    std::unique_ptr<DlgOrigin> origin;
    // The open edit world dialog and its services (dialog first to go).
    std::unique_ptr<WorldEditWorldServices> editWorldServices;
    std::unique_ptr<DlgEditWorld> editWorld;
    // The open route chooser and its services (dialog first to go); the route it chose.
    std::unique_ptr<WorldRouteChooserServices> chooserServices;
    std::unique_ptr<DlgMap> chooser;
    // Null until the chooser's callback fills it in; TakeChosenMergeRoute empties it again.
    KUID chosenRoute;
    void DropRouteProperties()
    {
        // A dialog still open gets this event first, so that it closes while its services and host
        // exist. After that the order is fixed by who refers to whom: dialog to services, services
        // to host.
        if (routeProperties && !routeProperties->IsClosed())
            routeProperties->OnChildEvent("VW_R", 1);
        routeProperties.reset();
        routeServices.reset();
        routeHost.reset();
    }
    // The flatten tool's ground shaper, installed in the track cell.
    std::unique_ptr<GroundTrackShaper> shaper;
    // The heights the track cell's vertices follow, from the world's ground.
    std::unique_ptr<GroundTrackHeights> trackGround;
    // What the track and spline tools learn of their assets' specs, installed
    // in the track cell when it has no lookup of its own (meshes stay unbuilt).
    std::unique_ptr<TrackMeshSpecServices> trackSpecs;
    // The object behind GetRouteSave. The save dialog does not use it: its callback makes a
    // WorldRouteSave of its own.
    std::unique_ptr<WorldRouteSave> save;
    // The open save dialog, its host and services.
    std::unique_ptr<SaveHost> saveHost;
    std::unique_ptr<WorldSaveDialogServices> saveServices;
    std::unique_ptr<DlgSaveRoute> saveDialog;
    // The route written by the latest confirmed save, or null when that save failed.
    KUID lastSaved;
    std::unique_ptr<SearchHost> searchHost;
    std::unique_ptr<EditorSearchPanelServices> search;
    std::unique_ptr<ReplaceWindow> replaceWindow;
    std::unique_ptr<WorldReplaceServices> replace;
    std::unique_ptr<DlgReplace> replaceDialog;
    // The open properties dialog, its subject, services and host (dialog first to go).
    std::unique_ptr<PropertiesWindow> propertiesHost;
    std::unique_ptr<PropertiesSubject> propertiesSubject;
    std::unique_ptr<WorldPropertiesServices> propertiesServices;
    std::unique_ptr<DlgProperties> properties;
    // Ends the open page, if there is one. Close runs while the subject, services and host are all
    // still there, and the resets then go from the user to what it uses. It can be called with no
    // page open, as the openers do before they make a new one.
    void DropProperties()
    {
        if (properties)
            properties->Close();
        properties.reset();
        propertiesServices.reset();
        propertiesSubject.reset();
        propertiesHost.reset();
    }
};

EditorRouteSession::EditorRouteSession(Localiser localise) : m_localise(std::move(localise)) {}

EditorRouteSession::~EditorRouteSession()
{
    // No world means Build did not get as far as making one, so there is nothing to take apart and
    // no thread to do it on.
    if (!m_world)
        return;
    // The merge has to go first: its host and services refer to this world, its editor and its
    // window, and they are dropped through Run, which needs m_world.
    CloseMerge();
    // The parts were made on the world's thread and are dropped there too.
    Run([this] {
        // The camera belongs to the caller and may not live as long as the ground, so the ground
        // lets go of it first.
        if (Ground* ground = GroundWorldMember::FindGround(*m_world))
            ground->SetEditorCamera(nullptr);
        if (m_parts) {
            // From here each user goes before what it uses: a dialog before its services, the
            // services before their host, and the layer dialogs before the layer services they
            // share.
            m_parts->DropProperties();
            m_parts->DropRouteProperties();
            m_parts->find.reset();
            m_parts->findWorld.reset();
            m_parts->profile.reset();
            m_parts->profileHost.reset();
            m_parts->chooser.reset();
            m_parts->chooserServices.reset();
            m_parts->addLayer.reset();
            m_parts->layerPanel.reset();
            m_parts->unlock.reset();
            m_parts->unlockServices.reset();
            m_parts->unlockWindow.reset();
            // The watcher holds a bare pointer to the replace dialog. It is removed before the
            // dialog, or clearing an area afterwards would call into a destroyed object.
            if (m_parts->editor)
                m_parts->editor->SetAreaClearedWatcher(nullptr);
            m_parts->replaceDialog.reset();
            m_parts->replace.reset();
            m_parts->search.reset();
            m_parts->saveDialog.reset();
            m_parts->saveServices.reset();
            m_parts->saveHost.reset();
            m_parts->layers.reset();
            m_parts->save.reset();
            m_parts->tools.clear();
            // The cell is told to forget the shaper before the shaper is destroyed. There is no
            // comparison with the installed one here, because Build sets the shaper whatever the
            // cell had before.
            if (WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world); cel && m_parts->shaper)
                cel->SetGroundShaper(nullptr);
            m_parts->shaper.reset();
            // Build installs these heights only in a cell without any, so the pointers are
            // compared first: heights that came from elsewhere stay in place. The track spec
            // lookup below follows the same rule.
            if (WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
                cel && m_parts->trackGround && cel->GetGround() == m_parts->trackGround.get())
                cel->SetGround(nullptr);
            m_parts->trackGround.reset();
            if (WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
                cel && m_parts->trackSpecs && cel->GetTrackSpecLookup() == m_parts->trackSpecs.get())
                cel->SetTrackSpecLookup(nullptr);
            m_parts->trackSpecs.reset();
            // The world lets its editor module go: it is the world's no longer.
            if (m_world->GetInterfaceModule() == m_parts->editor)
                m_world->SetInterfaceModule(nullptr);
            // The world owned the module, so after it is let go this pointer must not be used;
            // GetEditor now gives null.
            m_parts->editor = nullptr;
        }
        m_world->GetLoadSave()->ClearRoute(true);
        m_world->GetLoadSave()->SetSessionSpec(SpecReference());
    });
    // The kinds outlive the world, since the world's objects may still need them while they are
    // being destroyed.
    m_world.reset();
    m_kinds.reset();
}

// Without a world the body is not run and the answer is false, so callers that depend on the body
// must look at the result.
bool EditorRouteSession::Run(const std::function<void()>& body, std::chrono::seconds limit)
{
    return m_world && RunOn(*m_world, body, limit);
}

// The form for a given world. OpenMerge and CloseMerge use it for the source world, which has a
// thread of its own.
bool EditorRouteSession::RunOn(W2WorldState& world, const std::function<void()>& body, std::chrono::seconds limit)
{
    return RunOnWorld(world, body, limit);
}

// Loads the route and, unless its id is null, the session on top of it. The lambda runs inside
// Build on the world's thread and leaves its reason in error before it returns false.
bool EditorRouteSession::Open(const KUID& route, const KUID& session, std::string& error)
{
    return Build(
        [&](W2WorldStateLoadSave& files) {
            if (!files.LoadRoute(W2AssetServices::Get().GetSpec(route, &SpecTypeTestFor<MapSpec>))) {
                error = "the route " + std::string(route.ToString().TextOrEmpty()) + " does not load";
                return false;
            }
            if (!session.IsNull()) {
                // The spec is checked before it is set, so that a session that cannot be found
                // ends the load instead of opening the route without it.
                const SpecReference spec = W2AssetServices::Get().GetSpec(session, &SpecTypeTestFor<ProfileSpec>);
                if (!spec) {
                    error = "the session " + std::string(session.ToString().TextOrEmpty()) + " does not load";
                    return false;
                }
                files.SetSessionSpec(spec);
            }
            return true;
        },
        error);
}

// Starts from an empty route instead of an asset. The final true makes Build mark the editor's map
// as new.
bool EditorRouteSession::OpenNew(std::string& error)
{
    return Build(
        [&](W2WorldStateLoadSave& files) {
            // No route asset yet: a map info of its own, the route's default
            // layer and one flat section at the origin.
            files.ClearRoute(true);
            files.GetRouteInfo(true);
            W2TrackFiles::Get().LoadLayers(*m_world, nullptr, 1);
            Ground* ground = GroundWorldMember::FindGround(*m_world);
            // Without a ground, or if the first section cannot be made, the load counts as failed
            // and Build sets up no editor.
            if (!ground || !ground->InitEmpty()) {
                error = "the new route has no ground";
                return false;
            }
            // The texture is painted only when its asset is there. If it is missing, the new route
            // still opens, with the ground as InitEmpty left it.
            if (W2AssetServices::Get().GetSpec(kNewRouteGround, nullptr))
                ground->PaintAllWithTexture(kNewRouteGround);
            return true;
        },
        error, true);
}

// Makes the world and its parts, then on the world's thread the kinds, the load, the module, the
// tools and the services, in that order. If load returns false the rest is skipped: the editor
// pointer stays null and the Open... methods refuse.
bool EditorRouteSession::Build(const std::function<bool(W2WorldStateLoadSave& files)>& load, std::string& error,
                               bool newMap)
{
    // A session builds one world. A failed load leaves m_world in place too, so another attempt
    // needs a new session.
    if (m_world) {
        error = "the editor has a route open";
        return false;
    }
    InstallEditorWorldServices();
    m_world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("Planner"));
    m_parts = std::make_unique<Parts>();
    bool loaded = false;
    const bool ran = Run([&] {
        // The world's thread makes its members as it starts: the kinds read its track cell there.
        m_kinds = std::make_unique<MapKindWorld>(m_world.get(), TrackWorldMembers::GetWorldCel(*m_world), nullptr);
        // Editing and label options are set before load runs, so the objects it creates find them
        // already in force.
        m_kinds->SetEditing(true);
        // The editor names its triggers, track marks, junction levers and vehicles.
        m_kinds->SetLabelOptions(MapKindLabelOptions{true, true, true});
        loaded = load(*m_world->GetLoadSave());
        if (!loaded)
            return;
        Parts& p = *m_parts;
        // First of the parts, as the services and hosts made below take a reference to it.
        p.window = std::make_unique<Window>(m_localise);
        // The editor is its world's interface module, as a world loaded for
        // editing has it: the world's parts and scripts know it is edited.
        auto planner = std::make_unique<Planner>(*m_world, m_closePoster);
        // The bare pointer is taken before the move, because the unique_ptr is empty afterwards.
        // From the next line on the world owns the module and Parts just points to it.
        p.editor = planner.get();
        m_world->SetInterfaceModule(std::move(planner));
        Planner& editor = *p.editor;
        if (newMap)
            editor.SetNewMap();
        // The layer table comes before the tools and dialogs: the properties and picking methods
        // later ask the editor for it, not the world.
        editor.SetLayerTable(TrackWorldMembers::GetLayerTable(*m_world));
        // The objects read their layers' hidden and locked bits from the same table.
        if (MapKindWorld* kinds = MapKindWorld::Find(m_world.get()))
            kinds->SetLayers(TrackWorldMembers::GetLayerTable(*m_world));
        // What the tools work on. The ground and the object list are looked up and may be null,
        // hence the tests on them further down.
        const EditorToolWorld on{editor, GroundWorldMember::FindGround(*m_world), Objects::Find(m_world.get()),
                                 editor.GetUndo()};
        // The editor gets a bare pointer and Parts keeps the tool alive. The tool sits on the
        // heap, so its address stays the same when the vector grows and moves its entries.
        const auto offer = [&](int32_t tab, std::unique_ptr<WorldEditorTool> tool) {
            editor.AddTool(tab, tool.get());
            p.tools.push_back({tab, std::move(tool)});
        };
        using namespace EditorToolIds;
        // One class serves both directions: the sign of the last argument raises or lowers the
        // ground.
        offer(kTopologyTab, std::make_unique<GroundHeightTool>(on, kRaiseGround, 1.0f));
        offer(kTopologyTab, std::make_unique<GroundHeightTool>(on, kLowerGround, -1.0f));
        offer(kTopologyTab, std::make_unique<SetHeightTool>(on));
        offer(kTopologyTab, std::make_unique<WaterBrushTool>(on, false));
        offer(kTopologyTab, std::make_unique<WaterBrushTool>(on, true));
        offer(kTopologyTab, std::make_unique<FloodWaterTool>(on));
        offer(kTopologyTab, std::make_unique<AreaSelectTool>(editor));
        offer(kTopologyTab, std::make_unique<SectionDeleteTool>(on));
        offer(kPaintTab, std::make_unique<PaintDrawTool>(on));
        offer(kPaintTab, std::make_unique<PaintSetTool>(on));
        offer(kObjectsTab, std::make_unique<ObjectAddTool>(on));
        offer(kObjectsTab, std::make_unique<ObjectDeleteTool>(on));
        WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
        offer(kObjectsTab, std::make_unique<ObjectMoveTool>(on, cel));
        // Laying ground under track needs both a track cell and a ground. Without either, the
        // shaper stays null and the destructor leaves the cell's shaper alone.
        if (cel && on.ground) {
            // The track lays the ground through the editor's track-height effector.
            p.shaper = std::make_unique<GroundTrackShaper>(
                *on.ground, [](Ground& ground, GroundUndoHistory* undo, const GroundTrackShaper::Stroke& stroke) {
                    // A fresh effector for each stroke, so nothing carries over from the one
                    // before. Setup gives it direction, half length and target height, Init binds
                    // it to the ground and the undo history, and Apply then works around the
                    // centre.
                    GETrackHeight effector;
                    const float forward[3] = {stroke.forward.x, stroke.forward.y, stroke.forward.z};
                    effector.Setup(forward, stroke.halfLength, stroke.targetHeight);
                    effector.Init(ground, undo);
                    return effector.Apply(stroke.centre, stroke.radius);
                },
                // The objects on the laid ground stand on it again.
                [objects = on.objects](const WorldBox& changed) {
                    if (objects)
                        objects->RefreshInBox(changed);
                });
            cel->SetGroundShaper(p.shaper.get());
            // Heights already in the cell are kept. trackGround then stays null, which the
            // destructor takes as "not ours to remove".
            if (!cel->GetGround()) {
                p.trackGround = std::make_unique<GroundTrackHeights>(*on.ground);
                cel->SetGround(p.trackGround.get());
            }
        }
        // Again only where there is none: a lookup the cell already has stays in use.
        if (cel && !cel->GetTrackSpecLookup()) {
            p.trackSpecs = std::make_unique<TrackMeshSpecServices>();
            cel->SetTrackSpecLookup(p.trackSpecs.get());
        }
        // The same class serves two tabs; the last argument tells the spline tool from the track
        // tool on the next line.
        offer(kSplineTab, std::make_unique<SplineAddTool>(on, cel, false));
        offer(kTrackTab, std::make_unique<SplineAddTool>(on, cel, true));
        offer(kTrackTab, std::make_unique<TrackFlattenTool>(on, cel));
        offer(kTrackTab, std::make_unique<TrackSplitTool>(on, cel));
        offer(kTrackTab, std::make_unique<TrackVertexMoveTool>(on, cel));
        offer(kTrackTab, std::make_unique<TrackVertexDeleteTool>(on, cel));
        offer(kTrackTab, std::make_unique<TrackVertexSeparateTool>(on, cel));
        offer(kTracksideTab, std::make_unique<TracksideAddTool>(on, cel));
        offer(kTracksideTab, std::make_unique<CameraAddTool>(on));
        // A single class stands for these four buttons of the colour tab, told apart by the id it
        // is given.
        for (const int32_t id : {kNoColourTool, kKeyframeAdd, kKeyframeMove, kKeyframeDelete})
            offer(kColourTab, std::make_unique<ColourTabTool>(id));
        offer(kColourTab, std::make_unique<WorldOriginAddTool>(on));
        // The window is passed as the layer dialogs' window, so a merge asked for when a layer is
        // deleted arrives in its StartMergeIntoLayer and waits for TakeMergeIntoLayer.
        p.layers = std::make_unique<WorldLayerServices>(*m_world, *p.window);
        p.layerPanel = std::make_unique<LayerPanel>(editor, *p.layers);
        // A flag changed in the panel has to reach the objects and the track as well, not just the
        // layer table; OnLayerFlagsChanged sees to that.
        p.layerPanel->SetFlagsChanged([this](uint8_t id) { OnLayerFlagsChanged(id); });
        p.unlockWindow = std::make_unique<UnlockWindow>(*p.window);
        p.unlockServices = std::make_unique<WorldUnlockRouteServices>(*m_world, *p.unlockWindow);
        p.unlock = std::make_unique<UnlockRouteOpener>(editor, *p.unlockServices);
        p.save = std::make_unique<WorldRouteSave>(*m_world);
        p.searchHost = std::make_unique<SearchHost>(*p.window, *m_world);
        p.search = std::make_unique<EditorSearchPanelServices>(editor, AssetIndex::Global(), *p.searchHost);
        p.replaceWindow = std::make_unique<ReplaceWindow>(*p.window, editor);
        p.replace = std::make_unique<WorldReplaceServices>(editor, *p.replaceWindow);
        p.profileHost = std::make_unique<ProfileHost>(*p.window);
        p.profile = std::make_unique<WorldProfileEditServices>(*m_world, *p.profileHost);
    });
    // If the body did not run, load had no chance to give a reason, so one is set here. If it ran
    // and failed, error already holds load's own text.
    if (!ran)
        error = "the editor's world did not answer";
    if (!ran || !loaded) {
        Zel::LogError("EditorRouteSession::Open> %s", error.c_str());
        return false;
    }
    return true;
}

// Null before Build, after a failed load and once the destructor has let the module go. The other
// methods use the same pointer to tell whether a route is open.
Planner* EditorRouteSession::GetEditor() const
{
    return m_parts ? m_parts->editor : nullptr;
}

WorldLayerServices* EditorRouteSession::GetLayerServices() const
{
    return m_parts ? m_parts->layers.get() : nullptr;
}

WorldRouteSave* EditorRouteSession::GetRouteSave() const
{
    return m_parts ? m_parts->save.get() : nullptr;
}

// Compares tab and id together, as an id by itself is not taken to be unique across tabs. The
// session keeps ownership of the tool; null means no such tool was offered.
WorldEditorTool* EditorRouteSession::GetTool(int32_t tab, int32_t id) const
{
    if (!m_parts)
        return nullptr;
    for (const Parts::Offered& offered : m_parts->tools)
        if (offered.tab == tab && offered.tool->GetID() == id)
            return offered.tool.get();
    return nullptr;
}

// The window is made only after a successful load, so a failed Open gives its reason through error
// and this list stays empty.
std::vector<std::string> EditorRouteSession::GetMessages() const
{
    return m_parts && m_parts->window ? m_parts->window->Messages() : std::vector<std::string>();
}

// Loads the source route into a world of its own, then builds the dialog over both worlds. One
// merge can be open at a time; the session keeps the dialog until CloseMerge.
DlgMergeRoute* EditorRouteSession::OpenMerge(const KUID& source, std::string& error)
{
    if (!m_world || !GetEditor()) {
        error = "the editor has no route open";
        return nullptr;
    }
    if (m_merge) {
        error = "a merge is open";
        return nullptr;
    }
    // Kept in a local until the load has succeeded, so that a failure does not leave m_merge set
    // and block the next attempt.
    auto merge = std::make_unique<Merge>();
    merge->world = std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("Merge"));
    // The merge reads this world from the edited world's thread: its own loop runs no frames.
    merge->world->SetRunMode(true, 1000);
    merge->world->SetSpeedFactor(0.0f);
    // This reference stays valid after merge is moved below: the move passes on the pointer, while
    // the world itself stays where it is on the heap.
    W2WorldState& from = *merge->world;
    bool loaded = false;
    // The load runs on the source world's own thread. No answer within 20 seconds and a load that
    // fails are treated alike and give the same error.
    if (!RunOn(
            from,
            [&] {
                // The kinds must exist before LoadRoute, which creates the trackside objects from
                // them.
                merge->kinds = std::make_unique<MapKindWorld>(&from, TrackWorldMembers::GetWorldCel(from), nullptr);
                loaded = from.GetLoadSave()->LoadRoute(W2AssetServices::Get().GetSpec(source, &SpecTypeTestFor<MapSpec>));
            },
            std::chrono::seconds(20)) ||
        !loaded) {
        error = "the route " + std::string(source.ToString().TextOrEmpty()) + " does not load for a merge";
        Zel::LogError("EditorRouteSession::OpenMerge> %s", error.c_str());
        // The half-loaded route is cleared on its own thread before the local merge, and the world
        // with it, is destroyed on return.
        RunOn(from, [&] { from.GetLoadSave()->ClearRoute(true); }, std::chrono::seconds(20));
        return nullptr;
    }
    m_merge = std::move(merge);
    // Back on the edited world's thread, because the dialog and its services change that world.
    // Each object takes a reference to the one made before it.
    Run([&] {
        m_merge->host = std::make_unique<MergeHost>(*m_world, from, *m_parts->editor, *m_parts->window);
        m_merge->services = std::make_unique<WorldMergeRouteServices>(*m_world, from, *m_merge->host);
        m_merge->dialog = std::make_unique<DlgMergeRoute>(*m_merge->services);
    });
    return m_merge->dialog.get();
}

// Works on two threads in turn: the dialog, services and host go on the edited world's thread,
// then the route is cleared on the source's. Only then is the source world destroyed. Does nothing
// when no merge is open.
void EditorRouteSession::CloseMerge()
{
    if (!m_merge)
        return;
    Run([&] {
        m_merge->dialog.reset();
        m_merge->services.reset();
        m_merge->host.reset();
    });
    W2WorldState& from = *m_merge->world;
    RunOn(from, [&] { from.GetLoadSave()->ClearRoute(true); }, std::chrono::seconds(20));
    m_merge.reset();
}

// Gives null while an earlier save dialog is still open, unlike OpenRouteChooser, which returns
// the open one.
DlgSaveRoute* EditorRouteSession::OpenSaveRoute()
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    // The host is made together with the dialog, so it exists whenever the dialog does.
    if (p.saveDialog && !p.saveHost->closed)
        return nullptr;
    // The closed dialog and its services go now, since the assignment to saveHost below destroys
    // the host they refer to.
    p.saveDialog.reset();
    p.saveServices.reset();
    p.saveHost = std::make_unique<SaveHost>(*p.editor, *p.window, m_thumbnails);
    p.saveServices = std::make_unique<WorldSaveDialogServices>(*m_world, AssetIndex::Global(), *p.saveHost);
    // Runs when the dialog is confirmed: it turns the dialog's state into an answer and saves. On
    // success the route's id is read back from the world after the save, so it is the one the
    // world holds at that point.
    p.saveDialog = std::make_unique<DlgSaveRoute>(*p.saveServices, [this](DlgSaveRoute& dialog) {
        Parts& parts = *m_parts;
        ResultsLog log;
        const bool saved = WorldRouteSave(*m_world).Apply(RouteSaveAnswer::Of(dialog), log);
        parts.lastSaved = saved ? m_world->GetLoadSave()->GetRouteKUID() : KUID::Null();
        // The log's entries become messages only if the save failed; after a success the loop ends
        // before its first round.
        for (uint32_t i = 0; !saved && i < log.GetEntryCount(); ++i)
            parts.window->Keep(std::string(log.GetEntry(i).text.View()));
    });
    return p.saveDialog.get();
}

// Null stands for three cases: no route built, nothing saved yet, or the latest save failed.
KUID EditorRouteSession::GetLastSavedRoute() const
{
    return m_parts ? m_parts->lastSaved : KUID::Null();
}

EditorSearchPanelServices* EditorRouteSession::GetSearchPanelServices() const
{
    return m_parts ? m_parts->search.get() : nullptr;
}

ProfileEditServices* EditorRouteSession::GetProfileEditServices() const
{
    return m_parts ? m_parts->profile.get() : nullptr;
}

// A source set on the session takes precedence over the world's own rule list. The result may be
// null, and PrepareForProperties allows for that.
BehaviorList* EditorRouteSession::GetSessionRules() const
{
    if (!m_world)
        return nullptr;
    return m_rulesSource ? m_rulesSource(*m_world) : GSOWorldDriverLists::GetRuleList(*m_world);
}

// A source set on the session goes first here too. Otherwise the router comes from the world's
// script context, and a world without one has no router.
GSRouter* EditorRouteSession::GetScriptRouter() const
{
    if (!m_world)
        return nullptr;
    if (m_routerSource)
        return m_routerSource(*m_world);
    HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(*m_world);
    return context ? context->Router() : nullptr;
}

WorldReplaceServices* EditorRouteSession::GetReplaceServices() const
{
    return m_parts ? m_parts->replace.get() : nullptr;
}

// The page already open is dropped before the search, so a miss leaves no page rather than a stale
// one.
DlgProperties* EditorRouteSession::OpenProperties(const WorldCoordinate& at, float radius, std::string& error)
{
    if (!m_parts || !m_parts->editor) {
        error = "the editor has no route open";
        return nullptr;
    }
    Parts& p = *m_parts;
    p.DropProperties();
    Objects* objects = Objects::Find(m_world.get());
    MapKindBase* object = objects ? editortools::NearestObject(*objects, nullptr, at, radius) : nullptr;
    if (!object) {
        error = "no object stands there";
        return nullptr;
    }
    return ShowObjectProperties(*object);
}

// Expects an open route and the previous page already dropped; OpenProperties and
// OpenPropertiesNearest see to both.
DlgProperties* EditorRouteSession::ShowObjectProperties(MapKindBase& object)
{
    // The page is the object's script's, when it has one.
    return ShowProperties(std::make_unique<MapObjectSubject>(object, TrackWorldMembers::GetWorldCel(*m_world),
                                                             MakeEditorPropertyScript(object)),
                          UndoItemRef::ForItem(UndoItemRef::kMapObject, &object, false), object.GetName());
}

// Callers must have run DropProperties first. The members are filled here from the host upwards,
// so an old dialog still in place would lose its host while it refers to it. The order host,
// subject, services, dialog is the reverse of the one in DropProperties.
DlgProperties* EditorRouteSession::ShowProperties(std::unique_ptr<PropertiesSubject> subject, const UndoItemRef& item,
                                                  const std::string& name)
{
    Parts& p = *m_parts;
    p.propertiesHost =
        std::make_unique<PropertiesWindow>(*p.window, GetScriptRouter(), [this] { PrepareForProperties(); });
    p.propertiesSubject = std::move(subject);
    p.propertiesServices = std::make_unique<WorldPropertiesServices>(*m_world, item, *p.propertiesHost);
    p.properties = std::make_unique<DlgProperties>(p.editor, p.editor->GetLayerTable(), *p.propertiesSubject,
                                                   *p.propertiesServices, name, nullptr, false);
    return p.properties.get();
}

DlgProperties* EditorRouteSession::OpenVertexProperties(const WorldCoordinate& at, std::string& error)
{
    WorldCel* cel = m_world ? TrackWorldMembers::GetWorldCel(*m_world) : nullptr;
    const int32_t id = cel ? TrackPicking::PickVertex(*cel, at, nullptr, -1, false, nullptr) : -1;
    // A negative id means that no vertex was picked, so the cast to unsigned further down comes
    // after this test. The old page is closed on a miss as well.
    if (id < 0) {
        if (m_parts && m_parts->editor)
            m_parts->DropProperties();
        error = m_parts && m_parts->editor ? "no track vertex lies there" : "the editor has no route open";
        return nullptr;
    }
    return OpenVertexPropertiesOf(uint32_t(id), error);
}

// Takes an id instead of a place. The id is looked up again after the old page has gone, and a
// vertex that is no longer there gives the same error as a miss.
DlgProperties* EditorRouteSession::OpenVertexPropertiesOf(uint32_t vertexId, std::string& error)
{
    if (!m_parts || !m_parts->editor) {
        error = "the editor has no route open";
        return nullptr;
    }
    Parts& p = *m_parts;
    p.DropProperties();
    WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
    TrackVertex* vertex = cel ? cel->GetTrackVertex(vertexId) : nullptr;
    if (!vertex) {
        error = "no track vertex lies there";
        return nullptr;
    }
    const KUID library = VertexSubject::kVertexLibrary;
    return ShowProperties(
        std::make_unique<VertexSubject>(*vertex, cel,
                                        m_librarySource ? m_librarySource(*m_world, library)
                                                        : MakeEditorLibraryScript(*m_world, library)),
        UndoItemRef::ForItem(UndoItemRef::kTrackVertex, vertex, false), std::string());
}

namespace
{
// Plan distance in metres between two points of the world.
float PlanDistance(WorldCoordinate a, WorldCoordinate b)
{
    // Both points are passed by value, so normalising them leaves the caller's coordinates alone.
    a.NormaliseIfNeeded();
    b.NormaliseIfNeeded();
    // The cell difference is added so that points in different cells compare correctly. Height is
    // left out: offsets of 3 and 4 metres give a distance of 5 whatever the difference in height.
    const float dx = a.x + CellDifferenceMetres(a.cellX, b.cellX) - b.x;
    const float dy = a.y + CellDifferenceMetres(a.cellY, b.cellY) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The stretch that shows nearest the point on the screen (any shown layer,
// bridges and carried track too) and the plan distance of its picked point.
TrackStretch* PickedStretch(WorldCel& cel, const LayerTable* layers, const WorldCoordinate& at, float& distance)
{
    Trackpos picked;
    if (!editortools::PickTrackUnderPointer(cel, layers, at, true, true, false, picked))
        return nullptr;
    TrackStretch* stretch = picked.GetStretch();
    if (!stretch)
        return nullptr;
    // Written only when a stretch is returned, so callers set a starting value of their own.
    distance = PlanDistance(picked.GetSplineCoordinate(), at);
    return stretch;
}
} // namespace

// Called through PropertiesWindow::PrepareWorld as the dialog opens. It reads the world without a
// check, so it needs an open route.
void EditorRouteSession::PrepareForProperties()
{
    // A session without rules gets the default ones; every script object
    // still waiting for its delayed initialisation is made ready, so the
    // page is that of a running script.
    if (BehaviorList* rules = GetSessionRules(); rules && !rules->GetFirstRule())
        rules->AddDefaultRules();
    if (HolvarScriptContext* context = GSOWorldScriptMembers::GetScriptContext(*m_world))
        context->InitAll();
}

// Hands the question over once, along with its confirm callback, which the caller then has to
// answer. A question not taken before the page is dropped goes with the page's host.
bool EditorRouteSession::TakePropertiesQuestion(PropertiesQuestion& out)
{
    if (!m_parts || !m_parts->propertiesHost || !m_parts->propertiesHost->asked)
        return false;
    out = std::move(m_parts->propertiesHost->question);
    // A moved-from question may still hold remains, so it is replaced with an empty one.
    m_parts->propertiesHost->question = PropertiesQuestion();
    m_parts->propertiesHost->asked = false;
    return true;
}

DlgProperties* EditorRouteSession::OpenStretchProperties(const WorldCoordinate& at, std::string& error)
{
    if (!m_parts || !m_parts->editor) {
        error = "the editor has no route open";
        return nullptr;
    }
    Parts& p = *m_parts;
    p.DropProperties();
    WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
    // Required by PickedStretch but not used further here; OpenPropertiesNearest is the caller
    // that compares distances.
    float distance = 0.0f;
    TrackStretch* stretch = cel ? PickedStretch(*cel, p.editor->GetLayerTable(), at, distance) : nullptr;
    if (!stretch) {
        error = "no track stretch lies there";
        return nullptr;
    }
    // Only track with a condition of its own has the library's page.
    std::unique_ptr<PropertyScriptCalls> library;
    if (StretchSubject::SpecHasTrackCondition(*stretch)) {
        const KUID kuid = StretchSubject::kTrackLibrary;
        library = m_librarySource ? m_librarySource(*m_world, kuid) : MakeEditorLibraryScript(*m_world, kuid);
    }
    return ShowProperties(std::make_unique<StretchSubject>(*stretch, std::move(library)),
                          UndoItemRef::ForItem(UndoItemRef::kTrackStretch, stretch, false), stretch->GetName());
}

// Tries an object under the pointer first, then weighs the nearest vertex against the nearest
// stretch. If nothing is found, a page that was open stays open, as the old one is dropped only on
// the way to a new one.
DlgProperties* EditorRouteSession::OpenPropertiesNearest(const WorldCoordinate& at, std::string& error)
{
    if (!m_parts || !m_parts->editor) {
        error = "the editor has no route open";
        return nullptr;
    }
    Parts& p = *m_parts;
    // An object whose meshes show under the pointer hides the ground there;
    // the track's picks take what shows near the pointer on the screen.
    float along = 0.0f;
    Objects* objects = Objects::Find(m_world.get());
    if (MapKindBase* object = objects ? editortools::ObjectUnderPointer(*objects, p.editor->GetLayerTable(),
                                                                        m_world->GetFocusCoordinate(), at, along)
                                      : nullptr) {
        // ShowObjectProperties does not drop the old page itself, so it is done here.
        p.DropProperties();
        return ShowObjectProperties(*object);
    }
    // Stands for "nothing picked" and is far larger than any distance expected from a pick near
    // the pointer.
    constexpr float kNone = 1e9f;
    float vertexDistance = kNone, stretchDistance = kNone;
    WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world);
    const int32_t vertexId = cel ? TrackPicking::PickVertex(*cel, at, nullptr, -1, false, nullptr) : -1;
    // A picked id whose vertex cannot be found leaves the distance at kNone, so it counts as no
    // vertex.
    if (TrackVertex* vertex = vertexId >= 0 ? cel->GetTrackVertex(uint32_t(vertexId)) : nullptr)
        vertexDistance = PlanDistance(vertex->GetPosition(), at);
    if (!cel || !PickedStretch(*cel, p.editor->GetLayerTable(), at, stretchDistance))
        stretchDistance = kNone;
    // At equal distance the vertex wins, since a vertex lies on its stretch: 2 m against 2 m opens
    // the vertex, 3 m against 1 m the stretch. The first test is needed for the case of no pick at
    // all, where kNone <= kNone would hold.
    if (vertexDistance < kNone && vertexDistance <= stretchDistance)
        return OpenVertexPropertiesOf(uint32_t(vertexId), error);
    // The stretch is picked a second time by the method called here, from the same point.
    if (stretchDistance < kNone)
        return OpenStretchProperties(at, error);
    error = "nothing stands there";
    return nullptr;
}

DlgAddLayer* EditorRouteSession::OpenAddLayer()
{
    if (!m_parts || !m_parts->editor || !m_parts->layers)
        return nullptr;
    Parts& p = *m_parts;
    // The old dialog is told to close before it is replaced, because the new one is constructed
    // while the old one still exists.
    if (p.addLayer)
        p.addLayer->OnChildEvent("VW_R", 1);
    p.addLayer = std::make_unique<DlgAddLayer>(*p.editor, *p.layers, nullptr);
    return p.addLayer.get();
}

LayerPanel* EditorRouteSession::GetLayerPanel() const
{
    return m_parts ? m_parts->layerPanel.get() : nullptr;
}

// Carries a change of a layer's flags into the world. LayerPanel calls it for the layer changed,
// and RefreshLayerStates for the whole table.
void EditorRouteSession::OnLayerFlagsChanged(uint8_t id)
{
    if (Objects* objects = Objects::Find(m_world.get()))
        objects->GetList().ForEach([id](WorldListItem* item) {
            auto* object = dynamic_cast<MapKindBase*>(item);
            // An object can belong to two layers, and a change to either one can alter its state.
            if (object && (object->GetLayer() == id || object->GetSecondaryLayer() == id))
                object->UpdateLayerState();
        });
    // The layer's track joins or leaves the spatial hierarchy.
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world))
        cel->OnLayerVisibilityChanged(id);
}

// Removes objects with missing assets and track that uses the default track asset, and returns the
// sum of both. A world without objects or without a track cell adds 0 for that part.
uint32_t EditorRouteSession::DeleteMissingAssets()
{
    if (!m_parts || !m_parts->editor)
        return 0;
    uint32_t deleted = 0;
    if (Objects* objects = Objects::Find(m_world.get()))
        deleted += objects->DeleteMissingAssets();
    if (WorldCel* cel = TrackWorldMembers::GetWorldCel(*m_world))
        deleted += TrackEditorQueries::DeleteDefaultTrack(*cel, TrackStretch::kDefaultTrackKUID);
    // What was deleted outside any step cannot come back: no step may undo around it.
    m_parts->editor->GetUndo().Clear();
    if (UndoHistory* history = m_world->GetUndoHistory())
        history->SetRouteModified(true);
    Zel::LogProgress("EditorRouteSession::DeleteMissingAssets> %u objects and stretches deleted", deleted);
    return deleted;
}

DlgReplace* EditorRouteSession::OpenReplace()
{
    if (!m_parts || !m_parts->editor || !m_parts->replace)
        return nullptr;
    Parts& p = *m_parts;
    // The watcher points at the old dialog, which the next assignment destroys, so it is taken off
    // first and set again for the new one.
    p.editor->SetAreaClearedWatcher(nullptr);
    p.replaceDialog = std::make_unique<DlgReplace>(*p.replace);
    p.editor->SetAreaClearedWatcher([dialog = p.replaceDialog.get()] { dialog->ReleaseAreaSelection(); });
    return p.replaceDialog.get();
}

DlgNewMap* EditorRouteSession::OpenRouteProperties(bool isNew, std::function<void()> confirmed)
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    p.DropRouteProperties();
    p.routeHost = std::make_unique<RoutePropertiesHost>(*p.window, m_thumbnails);
    p.routeServices = std::make_unique<WorldNewMapServices>(*m_world, AssetIndex::Global(), *p.routeHost);
    DlgNewMap::Callback callback;
    // Wrapped only when there is something to call. Wrapping an empty function would give a
    // callback that looks set but throws when the dialog runs it.
    if (confirmed)
        callback = [confirmed = std::move(confirmed)](DlgNewMap&) { confirmed(); };
    p.routeProperties = std::make_unique<DlgNewMap>(*p.editor, *p.routeServices, std::move(callback), isNew);
    return p.routeProperties.get();
}

DlgFindObject* EditorRouteSession::OpenFindObject(FindObjectCamera* camera, FoundObject found)
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    p.find.reset();
    // The adapter holds nothing but the world, so it is made once and used again by later dialogs.
    if (!p.findWorld)
        p.findWorld = std::make_unique<FindWorld>(*m_world);
    p.find = std::make_unique<DlgFindObject>(
        *p.findWorld, camera,
        [found](const DlgFindObject::Choice& choice) {
            // The choice is passed on only for an object, as its id means an object slot to the
            // caller.
            if (choice.kind == DlgFindObject::Kind::Object && found)
                found(choice.id);
        },
        m_localise);
    return p.find.get();
}

DlgOrigin* EditorRouteSession::OpenOrigin()
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    p.origin.reset();
    // Made at the first opening and kept for later ones; just the dialog is new each time.
    if (!p.originServices)
        p.originServices = std::make_unique<WorldOriginServices>(*m_world, m_localise);
    p.origin = std::make_unique<DlgOrigin>(*p.originServices);
    return p.origin.get();
}

DlgEditWorld* EditorRouteSession::OpenEditWorld()
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    p.editWorld.reset();
    if (!p.editWorldServices)
        p.editWorldServices =
            std::make_unique<WorldEditWorldServices>(*m_world, *p.editor, AssetIndex::Global(), m_localise);
    p.editWorld = std::make_unique<DlgEditWorld>(*p.editWorldServices);
    return p.editWorld.get();
}

// Null until OpenEditWorld has run for the first time, since the services are made there and not
// in Build.
WorldEditWorldServices* EditorRouteSession::GetEditWorldServices() const
{
    return m_parts ? m_parts->editWorldServices.get() : nullptr;
}

DlgMergeRoute* EditorRouteSession::GetMerge() const
{
    return m_merge ? m_merge->dialog.get() : nullptr;
}

DlgMap* EditorRouteSession::OpenRouteChooser()
{
    if (!m_parts || !m_parts->editor)
        return nullptr;
    Parts& p = *m_parts;
    // A chooser still open is returned as it is, so asking twice neither loses its state nor makes
    // a second one.
    if (p.chooser && !p.chooser->IsClosed())
        return p.chooser.get();
    p.chooser.reset();
    p.chooserServices = std::make_unique<WorldRouteChooserServices>(
        *m_world, AssetIndex::Global(),
        WorldRouteChooserServices::Host{[this](const std::string& key) { return m_localise ? m_localise(key) : key; },
                                        nullptr});
    // A choice left over from an earlier chooser is forgotten, so closing this one without
    // choosing leaves null.
    p.chosenRoute = KUID::Null();
    // The callback reads the dialog it belongs to, which outlives the call.
    p.chooser = std::make_unique<DlgMap>(*p.chooserServices, [&p] {
        if (p.chooser)
            p.chosenRoute = p.chooser->GetChosenRoute();
    });
    return p.chooser.get();
}

// Reads and clears in one step, so a request is seen once. -1 means there is none, also when no
// route is open.
int32_t EditorRouteSession::TakeMergeIntoLayer()
{
    if (!m_parts || !m_parts->window)
        return -1;
    const int32_t from = m_parts->window->mergeFrom;
    m_parts->window->mergeFrom = -1;
    return from;
}

// Gives the chooser's route once and then null until another is chosen, so an owner that asks
// repeatedly does not start the same merge twice.
KUID EditorRouteSession::TakeChosenMergeRoute()
{
    if (!m_parts)
        return KUID::Null();
    const KUID chosen = m_parts->chosenRoute;
    m_parts->chosenRoute = KUID::Null();
    return chosen;
}

DlgUnlockRoute* EditorRouteSession::GetOpenUnlock() const
{
    return m_parts && m_parts->unlock ? m_parts->unlock->GetOpen() : nullptr;
}

void EditorRouteSession::RefreshLayerStates()
{
    const LayerTable* table = GetEditor() ? GetEditor()->GetLayerTable() : nullptr;
    if (!table)
        return;
    // The counter is an int on purpose: a uint8_t would wrap from 255 back to 0 and the loop would
    // not end. Ids the table does not have are skipped.
    for (int i = 0; i < 256; ++i)
        if (table->HasLayer(uint8_t(i)))
            OnLayerFlagsChanged(uint8_t(i));
}

// An empty body withdraws the command, after which RunEditorCommand reports it as not offered.
// Before a successful Build there is no place to store it and the call has no effect, so commands
// are to be set after opening.
void EditorRouteSession::SetEditorCommand(const std::string& name, std::function<void()> body)
{
    if (!m_parts || !m_parts->searchHost)
        return;
    if (body)
        m_parts->searchHost->commands[name] = std::move(body);
    else
        m_parts->searchHost->commands.erase(name);
}

// Two places keep the pointer, the bookmarks' host and the ground, and neither owns it. The camera
// must stay alive until null is passed here or the session ends; the destructor takes it from the
// ground itself.
void EditorRouteSession::SetEditorCamera(GroundEditorCamera* camera)
{
    if (!m_parts || !m_parts->searchHost)
        return;
    m_parts->searchHost->camera = camera;
    if (Ground* ground = GroundWorldMember::FindGround(*m_world))
        ground->SetEditorCamera(camera);
}
