/*
 * Runs one drive by putting a loaded session, a renderer and the render side that joins them
 * behind the game's drive interface. Open loads the session first, then starts the renderer and
 * makes the render side, and stepping and drawing build on them. Much of the rest hands its
 * arguments straight to the session, while work on script windows or world state goes through
 * WithWorld as a callback. The source at the end builds a new drive for a fresh start or a saved
 * game, gives it out only when it opened, and reads the driver's keys from a text file.
 */
#include "GameSampleDrive.h"

#include "train/TrainControls.h"

#include "DrivePick.h"

#include "GameAchievements.h"
#include "GameCab.h"
#include "GameTestTrack.h"

#include "AppDriveWindows.h"
#include "AppInterfaceParts.h"
#include "AppWorldScripts.h"
#include "DriveRenderer.h"
#include "DriveSession.h"
#include "graph/TrackStretch.h"
#include "interface/GSOInterfaceWorldHost.h"
#include "graph/WorldCel.h"
#include "log/ZelLogChannel.h"

#include <fstream>
#include <iterator>

namespace game {

namespace {

// Keeps the session, renderer and render side for the whole life of a drive, plus two small pieces
// of state of its own: the view to draw from and the camera focus the last click asked for.
// Nothing here reopens a drive; the source makes a new object each time.
class SampleDrive final : public GameDrive
{
public:
    // Must succeed before any other call, because stepping and drawing use what it sets up. On
    // failure it returns false with the reason left to the failing call's error, and the object is
    // meant to be dropped, as both callers in the source do.
    bool Open(const drive::DriveOptions& options, const KUID& savedGame, int32_t width, int32_t height,
              std::string& error)
    {
        drive::DriveRequest request;
        request.route = options.route;
        request.session = options.session;
        request.consist = options.consist;
        request.savedGame = savedGame;
        // Its scripts' browser windows open in its world and show in its frames.
        request.windows = &AppDriveWindows::Make;
        // The driving module's HUD shows it: its rules' first messages wait for it.
        request.hud = true;
        // Its frames are drawn on the program's server, where its world makes
        // its texts while it loads.
        if (!m_session.Load(request, error) ||
            !m_renderer.StartOnRunning(width, height, options.shaderFolder, error))
            return false;
        // The world's render plug-ins draw into the drive's frames.
        m_side = drive::MakeDriveRenderSide(m_session);
        // Its scripts' windows are placed in the frames' size from the start.
        m_session.WithWorld([width, height](W2WorldState& world, WorldList*) {
            // A world may have no script windows, so each use of AppDriveWindows::Of checks for
            // null first.
            if (AppDriveWindows* windows = AppDriveWindows::Of(world))
                windows->SetScreenSize(float(width), float(height));
        });
        return true;
    }

    // Steps the session together with the render side made in Open, the same one Draw passes on,
    // so the plug-ins that are stepped are the ones that are drawn. StepScripts below goes to the
    // session alone.
    void Step(float seconds) override { drive::StepDrive(m_session, m_side.get(), seconds); }
    void StepScripts(float seconds) override { m_session.StepScripts(seconds); }
    void RespawnTraffic() override { m_session.RespawnTraffic(); }
    void SetThrottle(float throttle) override { m_session.SetThrottle(throttle); }
    void SetReverser(int32_t reverser) override { m_session.SetReverser(reverser); }
    void SetBrake(bool on) override { m_session.SetBrake(on); }
    void SetRegulator(float opening) override { m_session.SetRegulator(opening); }
    void SetSteamReverser(float position) override { m_session.SetSteamReverser(position); }
    void SetCabView(int32_t train, int32_t place) override { m_session.SetCabView(train, place); }
    void SetObjectCabView(uint32_t object, const KUID& interior) override
    {
        m_session.SetObjectCabView(object, interior);
    }
    void SoundHorn(bool on) override { m_session.SoundHorn(on); }
    void SetHeadlights(bool on) override { m_session.SetHeadlights(on); }
    double TrackDistance() const override { return m_session.TrackDistance(); }
    float Speed() const override { return m_session.Speed(); }
    bool Derailed() const override { return m_session.Derailed(); }
    std::vector<drive::DriveVehicleView> Vehicles() const override { return m_session.TrainVehicles(); }
    // Points at a member, so the result is good only as long as this drive lives.
    GameCabAssets* CabAssets() override { return &m_cabAssets; }
    std::vector<drive::DriveDriverView> Drivers() const override { return m_session.Drivers(); }
    bool GiveOrder(const std::string& order, bool now) override { return m_session.GiveOrder(order, now); }
    bool ArrangeOrders(const std::vector<uint32_t>& numbers) override { return m_session.ArrangeOrders(numbers); }
    std::vector<std::vector<drive::DriveVehicleView>> StandingTrains() const override
    {
        return m_session.StandingTrains();
    }
    std::vector<uint32_t> StandingTrainIds() const override { return m_session.StandingTrainIds(); }
    bool MoveDriver(uint32_t driver, int32_t train, int32_t place) override
    {
        return m_session.MoveDriver(driver, train, place);
    }
    std::vector<drive::DriveDestinationView> Destinations() const override { return m_session.Destinations(); }
    bool GiveDriveTo(uint32_t id, bool now) override { return m_session.GiveDriveToObject(id, now); }
    bool SetRepeat(bool on) override { return m_session.SetRepeat(on); }
    std::vector<drive::DriveCommandItem> CommandMenu(uint32_t driver) override { return m_session.CommandMenu(driver); }
    bool PostCommandMessage(uint32_t driver, uint32_t node, const std::string& major, const std::string& minor) override
    {
        return m_session.PostCommandMessage(driver, node, major, minor);
    }
    bool ShowAchievements() override { return GameAchievements::ShowMainWindow(m_session); }
    // Narrows the session's callback to the world state and drops the world list. The body is
    // captured by reference, so it has to be finished with by the time WithWorld returns.
    bool WithWorldState(const std::function<void(W2WorldState&)>& body) override
    {
        return m_session.WithWorld([&body](W2WorldState& world, WorldList*) { body(world); });
    }
    bool DisableAchievementTracking() override { return GameAchievements::DisableTracking(m_session); }
    std::vector<ScriptExceptionRecord> ScriptExceptions() override
    {
        // Filled inside the callback and read after it; the list stays empty when the callback
        // does not run.
        std::vector<ScriptExceptionRecord> records;
        m_session.WithWorld([&records](W2WorldState& world, WorldList*) { records = ReadWorldScriptExceptions(world); });
        return records;
    }
    void SetScriptExceptionDialogOpen(bool open) override
    {
        m_session.WithWorld([open](W2WorldState& world, WorldList*) { SetWorldExceptionDialogOpen(world, open); });
    }
    void SetMetricMode(bool metric) override
    {
        // The unit choice goes straight to the world's interface object and is not kept here, so
        // in a world without one the call has no effect.
        m_session.WithWorld([metric](W2WorldState& world, WorldList*) {
            if (GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world))
                face->SetMetric(metric);
        });
    }
    void SetVehicleLabels(bool on) override { m_session.SetVehicleLabels(on); }
    bool GetOnScreenHelp() override { return m_session.GetOnScreenHelp(); }
    void SetOnScreenHelp(bool on) override { m_session.SetOnScreenHelp(on); }
    void PostLayoutChanged() override
    {
        m_session.WithWorld([](W2WorldState& world, WorldList*) {
            if (GSOInterface* face = GSOInterfaceWorldHost::InterfaceOf(world))
                face->PostLayoutChanged();
        });
    }
    void DispatchControlSetKey(uint32_t contextMask, const KeyboardMap::KeyEvent& event) override
    {
        // Mask and event are captured by reference, which relies on the callback being over before
        // this call returns.
        m_session.WithWorld(
            [&](W2WorldState& world, WorldList*) { DispatchWorldControlSetKey(world, contextMask, event); });
    }
    std::vector<drive::DriveSceneryView> Scenery() const override { return m_session.Scenery(); }
    bool ChoosePlacedCamera(size_t focus, drive::DrivePlacedCameraView& out) override
    {
        return m_session.ChoosePlacedCamera(focus, out);
    }
    void ReleasePlacedCamera() override { m_session.ReleasePlacedCamera(); }
    bool NavigationPoints(drive::DriveNavView& view) const override
    {
        // The view is overwritten in either case; the result repeats its present flag, so a false
        // answer still replaces what the caller had in it.
        view = m_session.NavigationPoints();
        return view.present;
    }
    bool Handles(drive::DriveHandlesView& handles) const override
    {
        // Answers true whatever the handles hold, so the caller has to look into them to learn
        // what there is.
        handles = m_session.Handles();
        return true;
    }
    // Collects the curves of the whole track in one visit to the world, so the list is a copy of
    // the layout at that moment and later track changes need a new call.
    std::vector<GameTrackPiece> TrackPieces() override
    {
        std::vector<GameTrackPiece> pieces;
        m_session.WithTrackAndGround([&pieces](WorldCel& cel, Ground&) {
            // The limit is exclusive and ids may have gaps: with a limit of 5, ids 0 to 4 are
            // asked for, and an id with no stretch gives null and is skipped.
            for (uint32_t id = 0; id < cel.GetTrackStretchIdLimit(); ++id) {
                TrackStretch* stretch = cel.GetTrackStretch(id);
                // A stretch missing an end has no curve to show.
                if (!stretch || stretch->GetLength() <= 0.0f)
                    continue;
                // The curve and the cell are taken from the same stretch and travel together in
                // one piece, so a reader can place the curve.
                const WorldCoordinate::CellPair cell = stretch->GetReferenceCell();
                pieces.push_back(GameTrackPiece{stretch->GetCurve(), cell.x, cell.y});
            }
        });
        return pieces;
    }
    // Draws the world first and the script windows second, since the windows are painted into the
    // finished picture. When the world fails to draw, the windows are left out and error tells
    // why.
    bool Draw(drive::DrivePicture& picture, std::string& error) override
    {
        // A null view stands for no view set through SetView; the stored m_view is passed only
        // while m_hasView is true, as it may hold an old one.
        if (!drive::DrawDrive(m_renderer, m_session, m_side.get(), picture, error, m_hasView ? &m_view : nullptr))
            return false;
        // The world's script windows stand over its picture.
        m_session.WithWorld([&picture](W2WorldState& world, WorldList*) {
            if (AppDriveWindows* windows = AppDriveWindows::Of(world))
                windows->DrawOver(picture);
        });
        return true;
    }
    // Sends the click into the world and remembers any camera focus it asked for, to be fetched
    // later by TakeClickTarget or TakeClickFocus. The result says only whether the click was
    // taken; the focus is kept apart from it, so callers should check both.
    bool ClickAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y) override
    {
        drive::DriveClicked clicked;
        const bool taken = drive::DriveClickAtScreen(m_session, view, width, height, x, y, clicked);
        const drive::DrivePicked& picked = clicked.picked;
        // An id of zero means nothing was picked, and such clicks are not logged. The temporary
        // string made for the log lives until the logging call ends, so its text can be passed
        // directly.
        if (picked.id)
            Zel::LogProgress("GameSampleDrive::ClickAt> %s %s the click", picked.kuid.ToString().TextOrEmpty(),
                             taken ? "took" : "did not take");
        // Each click replaces the whole request, even one that asks for no focus. If click A
        // focuses and click B does not, and nobody fetched in between, A's request is gone.
        m_clickFocused = clicked.focused;
        m_clickFocus = clicked.focus;
        m_clickFocusId = clicked.focusId;
        return taken;
    }
    bool PointAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y, bool& found,
                 drive::DrivePicked& picked) override
    {
        // Cleared first, so a miss does not leave the previous object in the caller's hands.
        // Whether something was hit is told by found; the return value is true for hit and miss
        // alike.
        picked = drive::DrivePicked{};
        found = drive::DrivePickAtScreen(m_session, view, width, height, x, y, picked, true);
        return true;
    }
    bool RequestNameLabel(uint32_t id) override { return m_session.RequestNameLabel(id); }
    bool PlacedObject(uint32_t id, KUID& asset, WorldCoordinate& at, float& yaw) override
    {
        return m_session.PlacedObject(id, asset, at, yaw);
    }
    std::vector<std::pair<std::string, std::string>> ObjectContextMenu(uint32_t id) override
    {
        return m_session.ObjectContextMenu(id);
    }
    bool ChooseObjectMenuItem(uint32_t id, const std::string& item) override
    {
        return m_session.ChooseObjectMenuItem(id, item);
    }
    bool GroundAt(const drive::DriveView* view, int32_t width, int32_t height, float x, float y,
                  WorldCoordinate& at) override
    {
        return drive::DriveGroundAtScreen(m_session, view, width, height, x, y, at);
    }
    bool PostObjectMessage(int32_t vehicle, uint32_t object, const std::string& major,
                           const std::string& minor) override
    {
        return m_session.PostObjectMessage(vehicle, object, major, minor);
    }
    bool HasClickObserver() override { return m_session.HasClickObserver(); }
    bool PostLeftClick(int32_t vehicle, uint32_t object) override
    {
        return m_session.PostLeftClickToObserver(vehicle, object);
    }
    bool ClickTrack(const drive::DriveView* view, int32_t width, int32_t height, float x, float y) override
    {
        return drive::DriveTrackClickAtScreen(m_session, view, width, height, x, y);
    }
    // Fetches the focus request once: the flag is cleared, so a second call returns false until
    // another click sets it. TakeClickFocus clears the same flag, so whichever of the two is
    // called first uses the request up. On false the outputs are left as they were.
    bool TakeClickTarget(uint32_t& object, WorldCoordinate& at) override
    {
        if (!m_clickFocused)
            return false;
        m_clickFocused = false;
        object = m_clickFocusId;
        at = m_clickFocus;
        return true;
    }
    // The same one-time fetch without the object id, for a caller that needs just the place.
    bool TakeClickFocus(WorldCoordinate& at) override
    {
        if (!m_clickFocused)
            return false;
        m_clickFocused = false;
        at = m_clickFocus;
        return true;
    }
    bool OnWindowPointer(float x, float y, uint32_t buttons) override
    {
        // The window calls return what the windows answer, and false also when the world has none,
        // so the input can then go on to the rest of the game.
        return WithWindows([&](AppDriveWindows& windows) { return windows.OnPointer(x, y, buttons); });
    }
    bool OnWindowKey(int32_t key, bool down, uint32_t modifiers) override
    {
        return WithWindows([&](AppDriveWindows& windows) { return windows.TakeKey(key, down, modifiers); });
    }
    bool OnWindowChar(uint32_t codePoint) override
    {
        return WithWindows([&](AppDriveWindows& windows) { return windows.TakeChar(codePoint); });
    }
    bool OnWindowWheel(float notches) override
    {
        return WithWindows([&](AppDriveWindows& windows) { return windows.TakeWheel(notches); });
    }
    // The address of something the session owns; it must not be used after the drive is gone.
    drive::DriveInterfaceLink* InterfaceLink() override { return &m_session.InterfaceLink(); }
    bool CanSaveGames() const override { return true; }
    std::vector<drive::DriveSession::SavedGame> SavedGames() const override { return m_session.SavedGames(); }
    KUID SaveGame(const std::string& name, const KUID& overwrite, const drive::DriveSavePicture* picture,
                  std::string& error) override
    {
        return m_session.SaveGame(name, overwrite, picture, error);
    }
    void LinkWindowButtons(WindowButtonPost post) override
    {
        // The callable is moved into the windows, so post is empty afterwards. The lambda returns
        // true only because WithWindows stores its result in a bool; the value is not used.
        WithWindows([&](AppDriveWindows& windows) {
            windows.LinkButtons(std::move(post));
            return true;
        });
    }
    void OnWindowRestore(uintptr_t id) override
    {
        WithWindows([&](AppDriveWindows& windows) { return windows.RestoreMinimised(id); });
    }
    // Copies the view, so the caller's object need not outlive the call. Null ends the use of a
    // set view but leaves the old values in m_view unused.
    void SetView(const drive::DriveView* view) override
    {
        m_hasView = view != nullptr;
        if (view)
            m_view = *view;
    }

private:
    // Runs on the drive world's thread with its script windows; false when it has none.
    template <typename Take>
    bool WithWindows(Take&& take)
    {
        // Starts false, so a world without windows, or a callback that does not run, counts as not
        // taken. The lambda writes it by reference and it is read after WithWorld is done.
        bool taken = false;
        m_session.WithWorld([&](W2WorldState& world, WorldList*) {
            if (AppDriveWindows* windows = AppDriveWindows::Of(world))
                taken = take(*windows);
        });
        return taken;
    }

    // Meaningful only while m_hasView is true.
    drive::DriveView m_view;
    bool m_hasView = false;
    // What the last click asked of the driver's camera.
    bool m_clickFocused = false;
    // Place and object id belong to the request flagged by m_clickFocused and are left stale once
    // it has been fetched.
    WorldCoordinate m_clickFocus;
    uint32_t m_clickFocusId = 0;
    GameInstalledCabAssets m_cabAssets;
    // The renderer goes first: it drew the session's world.
    drive::DriveSession m_session;
    drive::DriveRenderer m_renderer;
    // Goes before the renderer and the session: its scene and world are theirs.
    std::unique_ptr<drive::DriveRenderSide> m_side;
};

} // namespace

// The null saved game marks a fresh start and is the one difference from Resume. The options are
// read at the time of the call, so content chosen through LoadContent counts from the next drive
// on.
std::unique_ptr<GameDrive> GameSampleDriveSource::Open(int32_t width, int32_t height, std::string& error)
{
    auto drive = std::make_unique<SampleDrive>();
    if (!drive->Open(m_options, KUID::Null(), width, height, error))
        return nullptr;
    return drive;
}

std::unique_ptr<GameDrive> GameSampleDriveSource::Resume(const KUID& savedGame, int32_t width, int32_t height,
                                                         std::string& error)
{
    auto drive = std::make_unique<SampleDrive>();
    if (!drive->Open(m_options, savedGame, width, height, error))
        return nullptr;
    return drive;
}

std::unique_ptr<GameModule> GameSampleDriveSource::OpenTestTrack(GameSessionWorld& world,
                                                                 const GameTestTrackRequest& request,
                                                                 std::string& error)
{
    // Reads the key file anew for each test track, so a changed file takes effect without a
    // restart. An unreadable file gives an empty list here and does not stop the track from
    // opening.
    return GameTestTrackModule::Open(world, m_options, request, error, DriverKeys());
}

std::vector<KeyboardMap::KeyBinding> GameSampleDriveSource::DriverKeys()
{
    const std::string path = m_options.shaderFolder + "/Interface/DriverKeys.txt";
    std::ifstream in(path, std::ios::binary);
    // A missing file is logged but not fatal: the drive goes on with no key bindings.
    if (!in) {
        Zel::LogError("GameSampleDriveSource::DriverKeys> cannot read '%s': the driver has no keys", path.c_str());
        return {};
    }
    // Stream buffer iterators keep blanks and line breaks, which formatted reading would skip. The
    // extra parentheses around the first argument keep the line from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Counted by the parser; lines it could not use give one warning with the total, and the good
    // bindings are still returned.
    int32_t rejected = 0;
    std::vector<KeyboardMap::KeyBinding> keys = ParseKeyBindings(text, &rejected);
    if (rejected)
        Zel::LogWarning("GameSampleDriveSource::DriverKeys> %d lines of '%s' bind no key", rejected, path.c_str());
    return keys;
}

} // namespace game
