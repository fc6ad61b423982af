#include "GameTestTrack.h"
#include "GameToolTip.h"
#include "GameDriverPointer.h"

#include "GameInterfaceLayer.h"
#include "GameSessionWorld.h"
#include "GameTestTrackPicture.h"
#include "Win32.h"

#include "bus/NuMessageData.h"
#include "bus/NuMessageRecipient.h"
#include "dialogwindows/DialogWindows.h"
#include "display/IGraphDisplay.h"
#include "draw/DisplayInterface.h"
#include "draw/DrawTarget2DImage.h"
#include "element/IElement.h"
#include "controls/IEditBox.h"
#include "keymap/KeyboardMap.h"
#include "element/UIWindowSystem.h"
#include "fonts/TTFontTexture.h"
#include "hud/TestTrackAssetEdits.h"
#include "hud/TestTrackHUDPanels.h"
#include "menu/MenuSoup.h"
#include "menubar/DlgMenuBar.h"
#include "module/lyrTestTrackHUD.h"
#include "strings/InterfaceTextDB.h"

#include "DriveSession.h"
#include "graph/WorldCel.h"
#include "log/ZelLogChannel.h"
#include "state/W2WorldState.h"
#include "train/TrainControls.h"
#include "train/TrainList.h"
#include "train/TrainVehicle.h"
#include "hud/TestTrackHUD.h"
#include "windows/DlgNewTestTrackTestWindow.h"
#include "windows/DlgSaveTestTrackTestResultsWindow.h"
#include "windows/TestTrackSaveCourseWindow.h"
#include "save/SaveDialogs.h"
#include "world/TestTrackCourseMarks.h"
#include "world/TestTrackInstalledCourses.h"
#include "assetapi/KOBAssetInfo.h"
#include "folders/KOBDatabaseFolders.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "manager/KOBSpecLookup.h"
#include "world/TestTrackEngineEditing.h"
#include "world/TestTrackWorldModule.h"
#include "world/VehicleTrainWorld.h"
#include "world/VehicleWorld.h"
#include "world/GSOWorldDriverLists.h"
#include "Objects.h"
#include "AppKeyEvent.h"

#include <future>

namespace game {

namespace {

constexpr uint32_t kTitleColour = 0xE8E8E8, kTextColour = 0x8FDBFF, kPromptColour = 0xFBC927, kWarningColour = 0xFF7060;

std::string KUIDText(const KUID& kuid)
{
    return std::string(kuid.ToString().TextOrEmpty());
}

// A world's driver command: the one its scripts make (the world's
// "DriverCommands" part); none in a world without scripts.
std::shared_ptr<DriverCommand> ScriptedDriverCommand(W2WorldState& world, const KUID& kuid)
{
    DriverCommandList* list = GSOWorldDriverLists::GetCommandList(world);
    return list ? list->AddCommand(kuid) : nullptr;
}

// The world's scripts reach the drivers of the list while it is registered.
void RegisterDrivers(W2WorldState& world, DriverCharacterList* list)
{
    if (list)
        GSOWorldDriverLists::SetDriverList(world, list);
    else if (GSOWorldDriverLists::GetDriverList(world))
        GSOWorldDriverLists::SetDriverList(world, nullptr);
}

std::string Localised(const char* key)
{
    const Zel::PString text = InterfaceTextDB::GetString(key, true);
    return text.Text() ? text.Text() : key;
}

// The element tree's bits of the pointer: each button now, and whether it was down at the last report.
uint32_t PointerFlags(uint32_t buttons, uint32_t before)
{
    uint32_t flags = 0;
    if (buttons & GameInterfaceLayer::kLeftButton)
        flags |= UIMouse::kLeftDown;
    if (before & GameInterfaceLayer::kLeftButton)
        flags |= UIMouse::kLeftWasDown;
    if (buttons & GameInterfaceLayer::kRightButton)
        flags |= UIMouse::kRightDown;
    if (before & GameInterfaceLayer::kRightButton)
        flags |= UIMouse::kRightWasDown;
    return flags;
}

} // namespace

// The test track world's vehicles' part: its trains in one list, its vehicles
// kept (and deleted) by the train world.
struct GameTestTrackModule::Inside
{
    struct ListedTrains final : VehicleTrainWorld
    {
        TrainList* list = nullptr;
        WorldCel* cel = nullptr;
        TrainList* GetTrainList() const override { return list; }
        WorldCel* GetTrackCell() const override { return cel; }
    };

    explicit Inside(W2WorldState& world)
        : vehicles(&world, &cel, nullptr, &trains), objects(&world), list(trains, &world)
    {
        trains.list = &list;
        trains.cel = &cel;
        trains.SetVehicleWorld(&vehicles);
    }
    // The vehicles go while their trains and world stand.
    ~Inside() { trains.DeleteVehicles(); }

    WorldCel cel;
    ListedTrains trains;
    VehicleWorld vehicles;
    // The world's objects (the course's track marks): gone before the world's
    // kinds' part they were made in and the track they stand on.
    Objects objects;
    TrainList list;
};

// The worker's copy of the test train: a vehicles' part of its own in the
// worker world, where the seed lays the course and makes the trains, and
// the drivers that run the course's orders there.
struct GameTestTrackModule::WorkerTrain final : TestTrackTrainState
{
    explicit WorkerTrain(W2WorldState& world)
        : parts(world), drivers(parts.list, MakeCommands(world), true),
          state(parts.list, parts.cel, TestTrackCourseMarks::For(world),
                [&world] { TestTrackCourseMarks::ClearObjects(world); }),
          world(world)
    {
        state.SetDrivers(&drivers);
        RegisterDrivers(world, &drivers.GetDriverList());
    }
    ~WorkerTrain() override
    {
        if (GSOWorldDriverLists::GetDriverList(world) == &drivers.GetDriverList())
            RegisterDrivers(world, nullptr);
    }
    static DriverCommandFactory MakeCommands(W2WorldState& world)
    {
        TestTrackWorldModuleParts::MakeDriverCommand make = TestTrackModuleJobs::Install().GetDriverCommandMaker();
        return [&world, make](const KUID& kuid) { return make ? make(world, kuid) : nullptr; };
    }
    void Save(CXStream& stream) override { state.Save(stream); }
    bool Load(CXStream& stream) override { return state.Load(stream); }
    void Step(float dt) override { state.Step(dt); }
    void Sample(TestTrackWorldSample& sample) override { state.Sample(sample); }

    Inside parts;
    // Before the trains go.
    TestTrackDrivers drivers;
    TestTrackWorldTrainState state;
    W2WorldState& world;
};

// The test-track HUD's parts in the game window, made, used and dropped on
// the test track world's thread: the window system its panels and their
// menus stand in (the window's size), the graph display its graphs are attached to and its
// panel shows, the course saver over the asset database, and the 2-D
// display the panels are drawn through. Its questions are the module's
// (shown by the game module, answered with Y or N); the new-test window
// (offering the installed courses), the course's save-as-asset window, the
// save-results window and the engine editor open in its window system.
struct GameTestTrackModule::Hud final : TestTrackHUDWindows, TestTrackCourseSaveUI, NewTestServices, TestTrackResults
{
    explicit Hud(float height) : saver(assets, *this), parts{*this, saver, graph, height} {}

    // TestTrackHUDWindows
    std::string Localise(const char* key) override { return Localised(key); }
    NewTestServices& GetNewTestServices() override { return *this; }
    // The new-test dialog's window in the HUD's window system (one at a time).
    bool OpenNewTestWindow(DlgNewTestTrackTest::Callback onChosen,
                           const std::function<void(DlgNewTestTrackTest&)>& fill) override
    {
        if (DlgNewTestTrackTestWindow* open = GetNewTestWindow())
            open->Close();
        newTest = new DlgNewTestTrackTestWindow(&root, *this, std::move(onChosen));
        fill(newTest->GetDialog());
        newTest->Sync();
        return true;
    }
    // The open window of the kind (null once it closed).
    template <typename Window>
    Window* Shown(Window*& window)
    {
        for (const IElement* child = root.FirstChild(); child; child = child->NextSibling())
            if (child == window && window->IsShown() && !window->IsWindowClosed())
                return window;
        window = nullptr;
        return nullptr;
    }
    DlgNewTestTrackTestWindow* GetNewTestWindow() { return Shown(newTest); }
    DlgWarningWindow* GetQuestionWindow() { return Shown(question); }
    // The module's question as a warning window (OK and Cancel) over the
    // picture; its answer waits in answer (1 OK, 0 Cancel) for the game
    // module to give it to the module. One at a time.
    void OpenQuestion(const std::string& text)
    {
        if (GetQuestionWindow())
            return;
        answer = -1;
        question = new DlgWarningWindow(
            &root, text, [this](DlgWarning& warning) { answer = warning.IsAccepted() ? 1 : 0; }, false,
            std::string(), true);
    }
    // Closed without an answer of its own (the keys answered).
    void CloseQuestion()
    {
        if (DlgWarningWindow* open = GetQuestionWindow())
            open->GetWarning().Close();
        question = nullptr;
        answer = -1;
    }
    TestTrackSaveCourseWindow* GetSaveCourseWindow() { return Shown(saveCourse); }
    DlgSaveTestTrackTestResultsWindow* GetSaveResultsWindow() { return Shown(saveResults); }
    // The course's save-as-asset window: over the course asset only where the user may write.
    void OpenSaveAsset(const KUID& course, std::function<void(const TestTrackCourseSaver::Request&)> onSave) override
    {
        if (TestTrackSaveCourseWindow* open = GetSaveCourseWindow())
            open->Close();
        uint8_t status[2] = {0, 0};
        if (!course.IsNull()) {
            AssetIndex& index = AssetIndex::Global();
            AssetIndexHold hold(index);
            if (const AssetIndexRec* record = index.FindRecordIfIndexLockHeld(course)) {
                status[0] = record->status0.Load();
                status[1] = record->status1.Load();
            }
        }
        saveCourse = new TestTrackSaveCourseWindow(&root, course, KOBGetLocalUserId(), status[0], std::move(onSave));
    }
    // The save-results window over the module's recorded graphs.
    void OpenSaveResults() override
    {
        if (DlgSaveTestTrackTestResultsWindow* open = GetSaveResultsWindow())
            open->Close();
        saveResults = new DlgSaveTestTrackTestResultsWindow(&root, *this, KOBGetResourcesFolder());
    }
    void Confirm(const std::string& text, std::function<void()> onOK) override
    {
        if (module)
            module->GetDialogs().Ask(text, [onOK = std::move(onOK)](bool ok) {
                if (ok && onOK)
                    onOK();
            });
    }
    // The engine editor in the HUD's window system, over the running test.
    void EditEngine(const KUID& vehicle) override
    {
        if (!module)
            return;
        if (!engine)
            engine = std::make_unique<TestTrackEngineEditing>(*module, root);
        engine->Open(vehicle);
    }
    // The layer keeps its pause registry itself.
    void PauseRegister(const std::string&, bool) override {}
    bool IsPauseRegistered(const std::string&) override { return false; }
    // The graph display draws no grid or anchors of its own.
    void SetGridHidden(bool) override {}
    void ClearGraphAnchors() override {}

    // TestTrackCourseSaveUI
    void ShowWarning(const std::string& text) override
    {
        if (module)
            module->GetDialogs().OpenWarning(text);
    }
    void ShowResults(const std::string& title, const std::string& log) override { ShowWarning(title + "\n" + log); }
    // A committed course closes its save window.
    void CloseSaveDialog() override
    {
        if (TestTrackSaveCourseWindow* open = GetSaveCourseWindow())
            open->GetDialog().Close();
    }
    // The order bar's commands (the test train's driver's orders); the
    // driver's own before the panels are laid.
    TagContainer WriteDriverCommands() override
    {
        if (lyrTestTrackHUD* layer = Layer(); layer && layer->GetOrderBar())
            return layer->WriteOrderBarCommands();
        return module ? module->WriteDriverCommands() : TagContainer::MakeNew();
    }

    // NewTestServices (the window closes itself): the installed courses.
    std::vector<Course> FindCourses() override { return TestTrackInstalledCourses::Find(AssetIndex::Global()); }
    bool GetCourse(const KUID& kuid, int32_t& duration, std::vector<TestTrackTrackSection>& sections) override
    {
        return TestTrackInstalledCourses::Read(kuid, duration, sections);
    }
    void ShowNotice(const std::string& text) override { ShowWarning(text); }
    void CloseDialog() override {}

    // TestTrackResults: the module's recorded graphs (none before its first run).
    std::string GetTestName() override { return module ? module->GetTestName() : std::string(); }
    bool GetFocusVehicle(uint32_t& id, std::string& assetName) override
    {
        DrivingVehicle* focus = module ? module->GetFocusVehicle() : nullptr;
        if (!focus)
            return false;
        const KUID kuid = module->GetVehicleKUID(*focus);
        // The recorded vehicles are named by their KUIDs.
        std::map<std::string, int32_t> vehicles;
        ListVehicles(vehicles);
        const auto found = vehicles.find(KUIDText(kuid));
        if (found == vehicles.end())
            return false;
        id = uint32_t(found->second);
        const CXString name = KOBGetAssetName(kuid);
        assetName = name.Length() ? std::string(name.View()) : KUIDText(kuid);
        return true;
    }
    void ListTrains(std::map<std::string, int32_t>& out) override
    {
        out.clear();
        if (TestTrackPhysicsBuffers* buffers = Buffers())
            buffers->ListTrains(out);
    }
    void ListVehicles(std::map<std::string, int32_t>& out) override
    {
        out.clear();
        if (TestTrackPhysicsBuffers* buffers = Buffers())
            buffers->ListVehicles(out);
    }
    bool WriteTrainResults(uint32_t id, CXStream& stream) override
    {
        TestTrackPhysicsBuffers* buffers = Buffers();
        return buffers && buffers->WriteTrainResults(id, stream);
    }
    bool WriteVehicleResults(uint32_t id, CXStream& stream) override
    {
        TestTrackPhysicsBuffers* buffers = Buffers();
        return buffers && buffers->WriteVehicleResults(id, stream);
    }
    TestTrackPhysicsBuffers* Buffers() const { return module ? module->GetBuffers() : nullptr; }

    lyrTestTrackHUD* Layer() const { return module ? module->GetTestTrackHUD() : nullptr; }
    // Menus the HUD left open go with it.
    ~Hud()
    {
        root.TearDown();
        root.Update();
    }
    // Lays the panels for a window of the size.
    void Lay(int32_t width, int32_t height)
    {
        root.SetScreenSize(float(width), float(height));
        look.SetWindowSize(width, height);
        if (lyrTestTrackHUD* layer = Layer()) {
            layer->SetScreenHeight(float(height));
            layer->BuildPanels(root, float(width));
        }
    }
    // The panels over the picture, in place.
    void DrawOver(drive::DrivePicture& picture)
    {
        DrawTarget2DImage target(picture.rgb.data(), picture.width, picture.height);
        display.Begin(0, 0, picture.width, picture.height, &target);
        root.SetDisplay(&display);
        root.Draw();
        root.SetDisplay(nullptr);
        // The atlas is given back before the target goes, whatever mode the last element left.
        display.SetTextureMode(true);
        TTFontTexture::Get().Unbind(&target);
        display.End();
    }

    // The HUD's own window system: its panels and the menus they open.
    UIWindowSystem root;
    // The tooltip over them (the window system owns it).
    GameToolTipWindow* toolTip = nullptr;
    IGraphDisplay graph;
    TestTrackAssetEdits assets;
    TestTrackCourseSaver saver;
    TestTrackHUDParts parts;
    DisplayInterface display;
    TestTrackWorldModule* module = nullptr;
    DlgNewTestTrackTestWindow* newTest = nullptr;
    TestTrackSaveCourseWindow* saveCourse = nullptr;
    DlgSaveTestTrackTestResultsWindow* saveResults = nullptr;
    DlgWarningWindow* question = nullptr;
    int32_t answer = -1;
    // The pointer over the picture where no panel took it: a right drag
    // turns the module's camera, which the rig names while a report is read.
    DrivingCameraRig* rig = nullptr;
    GameDriverPointer look{[this] { return rig; }, GameDriverPointer::Cab{}};
    // The press under way began on a panel or a window of the HUD.
    bool pressTaken = false;
    // Goes before the module (its windows use the module).
    std::unique_ptr<TestTrackEngineEditing> engine;
};

// The test's items in the game window's menu bar: a selection goes to the
// test-track HUD on its world's thread (a question it asks is then shown).
class GameTestTrackModule::MenuOwner final : public IElement, public NuMessageRecipient
{
public:
    explicit MenuOwner(GameTestTrackModule& module) : m_module(module) {}
    int HandleMessage(NuMessageData& message) override
    {
        const auto* selection = dynamic_cast<const MenuSelectMessageData*>(&message);
        if (!selection)
            return 1;
        const std::string id = MenuSoup::GetID(selection->item);
        m_module.OnMenuItem(id);
        return 0;
    }

private:
    GameTestTrackModule& m_module;
};

GameTestTrackModule::GameTestTrackModule(GameSessionWorld& world)
    : GameModule(world),
      m_picture(std::make_unique<GameTestTrackPicture>([this](const std::function<void()>& body) { return OnWorld(body); })),
      m_world(std::make_unique<W2WorldState>(nullptr, nullptr, nullptr, CXString("TestTrack")))
{
}

bool GameTestTrackModule::OnWorld(const std::function<void()>& body)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    if (!m_world->PostJob([body, done] {
            body();
            done->set_value();
        }))
        return false;
    finished.wait();
    return true;
}

void GameTestTrackModule::ApplySettingsChange(uint32_t flags)
{
    W2WorldState* world = m_world.get();
    if (!world->PostJob([world, flags] { world->OnSettingsChanged(flags); }))
        Zel::LogWarning("GameTestTrackModule::ApplySettingsChange> the test track world took no more jobs");
}

std::unique_ptr<GameTestTrackModule> GameTestTrackModule::Open(GameSessionWorld& world,
                                                               const drive::DriveOptions& options,
                                                               const GameTestTrackRequest& request, std::string& error,
                                                               const std::vector<KeyboardMap::KeyBinding>& keys)
{
    // The session's train is the one tried when neither the launch nor a previous test names one.
    std::vector<TrainConsistEntry> sample;
    {
        drive::DriveSession session;
        drive::DriveRequest load;
        load.route = options.route;
        load.session = options.session;
        if (!session.Load(load, error))
            return nullptr;
        for (const drive::DriveVehicleView& vehicle : session.TrainVehicles())
            sample.push_back({vehicle.kuid, std::string(), true});
    }
    TestTrackModuleJobs& jobs = TestTrackModuleJobs::Install();
    jobs.SetDefaultConsist(std::move(sample));
    jobs.SetDefaultSections({TestTrackTrackSection{}}, kDefaultDuration);
    jobs.SetWorkerTrainMaker([](W2WorldState& worker) { return std::make_unique<WorkerTrain>(worker); });
    // The worlds' driver commands are their scripts' unless another maker is installed.
    if (!jobs.GetDriverCommandMaker())
        jobs.SetDriverCommandMaker(&ScriptedDriverCommand);
    std::unique_ptr<GameTestTrackModule> module(new GameTestTrackModule(world));
    W2WorldState& state = *module->m_world;
    bool made = false;
    // The course is laid on the picture's ground.
    jobs.SetCourseGround(state, &module->m_picture->GetGround());
    // The module's messages for the main thread (its confirmed close among
    // them) go to the game window, as the driving module's do: the test
    // track's world has no window of its own.
    jobs.SetMainThreadPoster(state, [&world](const std::string& message, const std::string& argument) {
        world.PostToOwner(message, argument);
    });
    jobs.SetDriverKeys(state, keys);
    const bool ran = module->OnWorld([&] {
        // The HUD's parts before the module its job makes with them.
        module->m_hud = std::make_unique<Hud>(float(module->m_height));
        new GameToolTipWindow(module->m_hud->root, &module->m_hud->toolTip);
        jobs.SetHUDParts(state, &module->m_hud->parts);
        module->m_inside = std::make_unique<Inside>(state);
        module->m_picture->SetCel(&module->m_inside->cel, &state);
        jobs.SetNextVehicle(state, request.vehicle);
        state.LoadTestTrackCourse(request.course, nullptr);
        state.LoadTestTrackUserInterface();
        auto* testTrack = dynamic_cast<TestTrackWorldModule*>(state.GetInterfaceModule());
        if (!testTrack) {
            error = "the world made no test-track module";
            return;
        }
        // A refused course leaves the world as it was: no course.
        if (testTrack->GetCourse().sections.empty()) {
            error = "the course " + KUIDText(request.course) + " did not load";
        } else if (testTrack->GetDrivingWorld().GetTrainCount() == 0) {
            const std::vector<std::string>& problems = testTrack->GetServices().GetLoadProblems();
            error = problems.empty() ? "no train could be made" : problems.front();
            if (!request.vehicle.IsNull() && error.find(KUIDText(request.vehicle)) == std::string::npos)
                error += " " + KUIDText(request.vehicle);
        } else {
            DrivingTrain* train = testTrack->GetDrivingWorld().GetTrainAt(0);
            for (DrivingVehicle* vehicle : train->GetVehicles())
                module->m_consist.push_back(testTrack->GetVehicleKUID(*vehicle));
            for (const TestTrackTrackSection& section : testTrack->GetCourse().sections)
                module->m_courseLength += section.length;
            // What the load met and the module warned of, shown under the train.
            module->m_warnings = testTrack->GetDialogs().GetWarnings();
            module->m_hud->module = testTrack;
            module->m_hud->Lay(module->m_width, module->m_height);
            RegisterDrivers(state, &testTrack->GetDrivers().GetDriverList());
            made = true;
            return;
        }
        state.SetInterfaceModule(nullptr);
    });
    if (!ran)
        error = "the route's world is gone";
    if (!made)
        return nullptr;
    // The test's items in the game window's menu bar, in order.
    if (GameInterfaceLayer* layer = world.GetInterfaceLayer(); layer && layer->GetMenuBar()) {
        module->m_menuBar = layer->GetMenuBar();
        module->m_menuOwner = std::make_unique<MenuOwner>(*module);
        for (const TestTrackHUD::MenuItem& item : TestTrackHUD::kMenuItems) {
            if (std::string(item.id) == "-")
                module->m_menuBar->AddMenuSeparator(module->m_menuOwner.get());
            else
                module->m_menuBar->AddMenuItem(world.Localise()(item.text), item.id, module->m_menuOwner.get());
        }
    }
    module->m_shaderFolder = options.shaderFolder;
    std::string why;
    module->m_drawing = module->m_picture->Start(module->m_width, module->m_height, options.shaderFolder, why);
    if (!module->m_drawing)
        Zel::LogError("GameTestTrackModule::Open> the course is not drawn: %s", why.c_str());
    Zel::LogProgress("GameTestTrackModule::Open> %zu vehicles on a %.0f m course", module->m_consist.size(),
                     double(module->m_courseLength));
    return module;
}

GameTestTrackModule::~GameTestTrackModule()
{
    // On the world's thread: the test track's module goes, then the vehicles'
    // part; the world's own parts go with it.
    // The menu bar's items go with the module (while the bar is still the world's).
    if (m_menuBar && World().GetInterfaceLayer() && World().GetInterfaceLayer()->GetMenuBar() == m_menuBar) {
        m_menuBar->RemoveOwnerItems(m_menuOwner.get());
        // The main menu that follows has its bar.
        if (!m_barShown)
            m_menuBar->SetBarVisible(true);
    }
    OnWorld([this] {
        if (m_hud)
            m_hud->engine.reset();
        RegisterDrivers(*m_world, nullptr);
        m_world->SetInterfaceModule(nullptr);
        m_picture->SetCel(nullptr);
        m_inside.reset();
        m_hud.reset();
    });
    TestTrackModuleJobs::Install().SetHUDParts(*m_world, nullptr);
    TestTrackModuleJobs::Install().SetCourseGround(*m_world, nullptr);
    TestTrackModuleJobs::Install().SetMainThreadPoster(*m_world, {});
    TestTrackModuleJobs::Install().SetDriverKeys(*m_world, {});
    m_world.reset();
    m_picture.reset();
}

std::vector<drive::DriveMeshView> GameTestTrackModule::GetWorldMeshes() const
{
    return m_picture && m_drawing ? m_picture->GetWorldMeshes() : std::vector<drive::DriveMeshView>();
}

AppWorldRenderPlugins* GameTestTrackModule::GetRenderPlugins() const
{
    return m_picture ? m_picture->GetRenderPlugins() : nullptr;
}

bool GameTestTrackModule::WithModule(const std::function<void(TestTrackWorldModule&, W2WorldState&)>& body)
{
    bool found = false;
    OnWorld([&] {
        if (auto* testTrack = dynamic_cast<TestTrackWorldModule*>(m_world->GetInterfaceModule())) {
            found = true;
            body(*testTrack, *m_world);
        }
    });
    return found;
}

void GameTestTrackModule::OnKey(int32_t key, bool down, uint32_t modifiers)
{
    if (m_leaving)
        return;
    if (!m_question.empty()) {
        if (!down)
            return;
        // The module's question: Y or Enter confirms, N or Esc cancels, as its window's buttons do.
        const bool yes = key == 'Y' || key == VK_RETURN;
        if (!yes && key != 'N' && key != VK_ESCAPE)
            return;
        Resolve(yes);
        return;
    }
    if (down && OnWindowKey(key, modifiers))
        return;
    // The driver's keys: the module's key map (presses, holds and releases)
    // and its cameras' keys.
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        testTrack.OnWindowKey(key, down, (modifiers & KeyboardMap::kShift) != 0);
        testTrack.OnShortcut(KeyboardMap::KeyEvent{key, down, modifiers});
    });
    m_dirty = true;
}

bool GameTestTrackModule::OnWindowKey(int32_t key, uint32_t modifiers)
{
    // A key goes first to the HUD's window that holds the focus (Esc closes an open menu).
    // Space and the other typing keys in an entry are its text, which comes as characters
    // (OnChar): neither the window's accept key nor the play toggle.
    bool taken = false;
    WithModule([&](TestTrackWorldModule&, W2WorldState&) {
        UIWindowSystem& root = m_hud->root;
        if (!root.GetFocusChild())
            return;
        const IElement* focus = root.GetFocusChild();
        while (focus->GetFocusChild())
            focus = focus->GetFocusChild();
        const bool typingKey = !(modifiers & (KeyboardMap::kControl | KeyboardMap::kAlt)) &&
                               (key == VK_SPACE || (key >= '0' && key <= 'Z'));
        if (typingKey && dynamic_cast<const IEditBox*>(focus)) {
            taken = true;
            return;
        }
        const UIKeyEvent event = AppKeyEvent(key, true, modifiers);
        taken = root.IElement::OnKey(event);
    });
    if (taken) {
        m_dirty = true;
        return true;
    }
    if (key == VK_SPACE) {
        // The HUD's play toggle: the test plays or pauses.
        WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            if (lyrTestTrackHUD* layer = testTrack.GetTestTrackHUD()) {
                TestTrackHUD& hud = layer->GetTestHUD();
                hud.SetPaused(!hud.IsPaused());
                m_paused = hud.IsPaused();
            }
        });
        m_dirty = true;
        return true;
    }
    if (key != VK_ESCAPE)
        return false;
    // Leaving asks first: the module keeps the test when it is confirmed.
    OnMenuItem("QTEN");
    return true;
}

void GameTestTrackModule::Ask(const std::string& text)
{
    m_question = text;
    m_dirty = true;
    WithModule([&](TestTrackWorldModule&, W2WorldState&) { m_hud->OpenQuestion(text); });
}

void GameTestTrackModule::Resolve(bool yes)
{
    // Only a confirmed exit leaves; another question's answer goes to whoever asked.
    bool exit = false;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        exit = testTrack.IsExitPromptOpen();
        testTrack.GetDialogs().Answer(yes);
        m_hud->CloseQuestion();
    });
    m_question.clear();
    m_dirty = true;
    // A confirmed exit closed the module: its close went to the game window,
    // which replaces the world with the main menu's, as after a drive.
    if (yes && exit) {
        m_leaving = true;
        Zel::LogProgress("GameTestTrackModule::Resolve> the test is kept; back to the main menu");
    }
}

DlgWarningWindow* GameTestTrackModule::GetQuestionWindow() const
{
    return m_hud ? m_hud->GetQuestionWindow() : nullptr;
}

void GameTestTrackModule::OnMenuItem(const std::string& id)
{
    if (m_leaving || !m_question.empty())
        return;
    // The HUD's item on its world's thread; a question it asks is shown here.
    std::string asked;
    bool handled = false;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        if (lyrTestTrackHUD* layer = testTrack.GetTestTrackHUD())
            handled = layer->HandleTestMessage("menu-item-selected", id);
        else if (id == "QTEN") {
            testTrack.RequestExit();
            handled = true;
        }
        if (testTrack.GetDialogs().HasQuestion())
            asked = testTrack.GetDialogs().GetQuestion();
    });
    Zel::LogProgress("GameTestTrackModule::OnMenuItem> %s%s", id.c_str(), handled ? "" : " (not the test's)");
    m_dirty = true;
    if (!asked.empty()) {
        Ask(asked);
        return;
    }
    // An exit that asks nothing leaves at once.
    if (id == "QTEN" && handled)
        Leave();
}

void GameTestTrackModule::OnPointer(float x, float y, uint32_t buttons)
{
    const uint32_t before = m_pointerButtons;
    const float dx = x - m_pointerX, dy = y - m_pointerY;
    m_pointerButtons = buttons;
    m_pointerX = x;
    m_pointerY = y;
    if (m_leaving || !m_hud)
        return;
    const uint32_t flags = PointerFlags(buttons, before);
    int32_t answered = -1;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        UIWindowSystem& root = m_hud->root;
        GameToolTipWindow* tip = m_hud->toolTip;
        if (tip)
            tip->BeginPointerReport();
        if ((flags & UIMouse::kAnyDownNow) && !(flags & UIMouse::kAnyDownBefore)) {
            // A menu that closed (its choice, Esc) takes no more presses; one a
            // press closes stays until the release, so its button's click only closes it.
            root.Update();
            // A press comes after a report of the pointer there with no button,
            // as a hover gives one: a repeating button (rewind, fast forward)
            // then clicks on its release, and again only while it is held.
            root.IElement::OnMouseButton(0, UIPoint{x, y}, 0);
        }
        root.OnMouseButton(0, x, y, flags);
        // A move is a report with no button too: what lies under it shows its tooltip.
        if (!(flags & (UIMouse::kAnyDownNow | UIMouse::kAnyDownBefore)))
            root.IElement::OnMouseButton(0, UIPoint{x, y}, flags);
        if (tip) {
            tip->EndPointerReport(x, y);
            m_toolTipShown = !tip->GetText().empty();
        }
        // A held button drags what it pressed (the seek bar's slider).
        if ((flags & UIMouse::kAnyDownNow) && (flags & UIMouse::kAnyDownBefore))
            root.OnPointerMotion(0, dx, dy, flags);
        if (m_hud->answer >= 0)
            answered = m_hud->answer;
        // What no panel or window took is the picture's: a press is read from
        // the element it left routed, its drag and release follow it, a move
        // from the element it left hovered.
        bool taken = false;
        if (buttons && !before)
            taken = m_hud->pressTaken = root.FindPointerTarget(0) != nullptr;
        else if (buttons || before)
            taken = m_hud->pressTaken;
        else
            taken = root.GetHoverChild() != nullptr;
        if (!buttons)
            m_hud->pressTaken = false;
        if (!taken) {
            m_hud->rig = &testTrack.GetCameras();
            m_hud->look.Report(x, y, buttons);
            m_hud->rig = nullptr;
        }
    });
    m_dirty = true;
    // The question window's button answered it.
    if (!m_question.empty() && answered >= 0)
        Resolve(answered == 1);
}

void GameTestTrackModule::Leave()
{
    // The menu replaces this module in a job of its own: a module never ends inside its own call.
    m_leaving = true;
    Zel::LogProgress("GameTestTrackModule::OnKey> back to the main menu");
    World().Post([](GameWorld& w) { static_cast<GameSessionWorld&>(w).ShowMainMenu(); });
}

void GameTestTrackModule::Step(float seconds)
{
    // Render plug-ins step with the frames and change what they draw on
    // their own: while one runs, every step is drawn.
    if (m_drawing && m_picture->HasStartedPlugins())
        m_dirty = true;
    // A tooltip fading out is drawn again every tick until it has gone.
    if (m_toolTipShown && m_hud)
        WithModule([&](TestTrackWorldModule&, W2WorldState&) {
            const GameToolTipWindow* tip = m_hud->toolTip;
            m_toolTipShown = tip && !tip->GetText().empty();
            if (tip && tip->IsFading())
                m_dirty = true;
        });
    // The HUD is read a few times a second; the frame is drawn again when what its panels show changed.
    m_sinceClock += seconds;
    if (m_sinceClock < 0.25f)
        return;
    m_sinceClock = 0.0f;
    std::string shown = m_shown;
    bool barShown = m_barShown, windowShown = m_windowShown;
    WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
        // Closed menus go (not while a press is held: its release may be on a menu's button);
        // one coming or going is drawn.
        const IElement* first = m_hud->root.FirstChild();
        if (!m_pointerButtons)
            m_hud->root.Update();
        if (m_hud->root.FirstChild() != first)
            m_dirty = true;
        lyrTestTrackHUD* layer = testTrack.GetTestTrackHUD();
        if (!layer)
            return;
        // Questions and notices the HUD's windows gave since.
        if (m_question.empty() && testTrack.GetDialogs().HasQuestion()) {
            m_question = testTrack.GetDialogs().GetQuestion();
            m_hud->OpenQuestion(m_question);
            m_dirty = true;
        }
        if (testTrack.GetDialogs().GetWarnings().size() != m_warnings.size()) {
            m_warnings = testTrack.GetDialogs().GetWarnings();
            m_dirty = true;
        }
        // The interface the user hid or showed (the driver's key): the bar and the module's texts.
        barShown = testTrack.GetDialogs().IsMenuBarVisible();
        windowShown = testTrack.GetDialogs().IsModuleWindowVisible();
        const TestTrackHUD& hud = layer->GetTestHUD();
        m_clock = hud.GetClockText();
        m_paused = hud.IsPaused();
        shown = m_clock + (m_paused ? " paused " : " playing ") + std::to_string(int32_t(hud.GetProgress() * 1000.0f)) +
                " " + std::to_string(int32_t(hud.GetSeekValue() * 1000.0f)) + " " +
                std::to_string(int32_t(hud.GetGraphPanelHeight())) + " " + std::to_string(hud.GetGraphRows().size());
    });
    if (shown != m_shown) {
        m_shown = shown;
        m_dirty = true;
    }
    if (barShown != m_barShown && m_menuBar && World().GetInterfaceLayer() &&
        World().GetInterfaceLayer()->GetMenuBar() == m_menuBar) {
        m_menuBar->SetBarVisible(barShown);
        m_barShown = barShown;
        m_dirty = true;
    }
    if (windowShown != m_windowShown) {
        m_windowShown = windowShown;
        m_dirty = true;
    }
}

void GameTestTrackModule::OnResize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (m_drawing) {
        // The pictures are the window's size.
        std::string error;
        m_drawing = m_picture->Start(width, height, m_shaderFolder, error);
        if (!m_drawing)
            Zel::LogError("GameTestTrackModule::OnResize> %s", error.c_str());
    }
    WithModule([&](TestTrackWorldModule&, W2WorldState&) { m_hud->Lay(width, height); });
    m_dirty = true;
}

bool GameTestTrackModule::Draw(GameFrame& frame)
{
    if (!m_dirty)
        return false;
    m_dirty = false;
    if (m_drawing) {
        // The train under test as it stands, read on the test track world's thread.
        std::vector<drive::DriveVehicleView> vehicles;
        // Through the module's own camera when it has one.
        drive::DriveView view;
        bool viewed = false;
        WithModule([&](TestTrackWorldModule& testTrack, W2WorldState&) {
            viewed = testTrack.GetView(view.eye, view.target);
            if (testTrack.GetDrivingWorld().GetTrainCount() == 0)
                return;
            if (TrainControls* train = testTrack.GetDrivingWorld().TrainOf(*testTrack.GetDrivingWorld().GetTrainAt(0)))
                for (TrainVehicle* vehicle : train->GetVehicles())
                    vehicles.push_back(
                        {vehicle->GetVehicleKUID(), vehicle->GetFrontEndPosition(), vehicle->GetRearEndPosition()});
        });
        std::string error;
        if (!m_picture->Draw(vehicles, frame.picture, error, viewed ? &view : nullptr) && error != m_drawFailure)
            Zel::LogError("GameTestTrackModule::Draw> %s", error.c_str());
        m_drawFailure = error;
    }
    // The HUD's panels over the picture (one of the background's colour without a renderer).
    drive::DrivePicture& picture = frame.picture;
    if (picture.width != m_width || picture.height != m_height ||
        picture.rgb.size() != size_t(m_width) * size_t(m_height) * 3) {
        picture.width = m_width;
        picture.height = m_height;
        picture.rgb.assign(size_t(m_width) * size_t(m_height) * 3, 0);
        for (size_t i = 0; i < picture.rgb.size(); i += 3) {
            picture.rgb[i] = uint8_t(frame.background >> 16);
            picture.rgb[i + 1] = uint8_t(frame.background >> 8);
            picture.rgb[i + 2] = uint8_t(frame.background);
        }
    }
    WithModule([&](TestTrackWorldModule&, W2WorldState&) { m_hud->DrawOver(picture); });
    const GameLocaliser& localise = World().Localise();
    // The module's own texts go with the interface the user hid.
    if (m_windowShown) {
        const int32_t top =
            World().GetInterfaceLayer() ? int32_t(World().GetInterfaceLayer()->GetReservedHeight()) : 0;
        frame.lines.push_back({localise("$gamewindow_testtrack_title"), 24, top + 14, 28, kTitleColour});
        frame.lines.push_back({localise("$gamewindow_testtrack_course") + " " +
                                   std::to_string(int32_t(m_courseLength)) + " m",
                               24, top + 56, 16, kTextColour});
        int32_t y = top + 80;
        for (const KUID& vehicle : m_consist) {
            frame.lines.push_back({KUIDText(vehicle), 40, y, 16, kTextColour});
            y += 22;
        }
        for (const std::string& warning : m_warnings) {
            frame.lines.push_back({warning, 40, y, 14, kWarningColour});
            y += 20;
        }
        frame.lines.push_back({localise("$gamewindow_testtrack_keys"), 24, y + 8, 14, kTextColour});
    }
    // The question is its window's (drawn with the HUD's windows); its keys are told under it.
    if (!m_question.empty())
        frame.lines.push_back({localise("$gamewindow_prompt_keys"), 24, m_height - 100, 16, kPromptColour});
    return true;
}

} // namespace game

namespace game {

GameToolTipWindow* GameTestTrackModule::GetToolTip() const
{
    return m_hud ? m_hud->toolTip : nullptr;
}

TestTrackEngineEditing* GameTestTrackModule::GetEngineEditing() const
{
    return m_hud ? m_hud->engine.get() : nullptr;
}

} // namespace game

namespace game {

DlgNewTestTrackTestWindow* GameTestTrackModule::GetNewTestWindow() const
{
    return m_hud ? m_hud->GetNewTestWindow() : nullptr;
}

} // namespace game

namespace game {

TestTrackSaveCourseWindow* GameTestTrackModule::GetSaveCourseWindow() const
{
    return m_hud ? m_hud->GetSaveCourseWindow() : nullptr;
}

DlgSaveTestTrackTestResultsWindow* GameTestTrackModule::GetSaveResultsWindow() const
{
    return m_hud ? m_hud->GetSaveResultsWindow() : nullptr;
}

void GameTestTrackModule::OnChar(uint32_t codePoint)
{
    if (m_leaving || !m_question.empty() || !m_hud)
        return;
    bool taken = false;
    WithModule([&](TestTrackWorldModule&, W2WorldState&) {
        if (m_hud->root.GetFocusChild())
            taken = m_hud->root.IElement::OnChar(codePoint);
    });
    if (taken)
        m_dirty = true;
}

} // namespace game
